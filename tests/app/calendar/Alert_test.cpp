// The alert box of the app: values joined, one line, the text as data; and the screen debugger.
#include <gtest/gtest.h>

#include "app/contents/alert/Alert.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/system/AlertBox.h"

using contents::alert::Alert;
using platform::AlertBox;
using platform::String;

namespace {

// Passes values to the app's alert and reads back what came out, either from AlertBox's recorded
// list or, once a screen debugger is set, from a text field on the stage. Alert and AlertBox both
// keep static state, so the fixture resets them before and after a test, and it turns recording on
// only after the reset.
class AlertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Alert::resetForTests();
        AlertBox::reset();
        AlertBox::setRecording(true);
    }
    void TearDown() override {
        Alert::resetForTests();
        AlertBox::reset();
    }
};

}  // namespace

TEST_F(AlertTest, JoinsValuesOnOneLine) {
    platform::TraceCapture log;
    Alert::show(u"a", 1, true);
    Alert(String(u"x"), 2.5);
    // A lone line feed and a carriage return with line feed are both dropped with nothing in their
    // place, so the three words run together.
    Alert::show(String(u"first\nsecond\r\nthird"));
    const std::vector<String> expected = {u"a,1,true", u"x,2.5", u"firstsecondthird"};
    EXPECT_EQ(AlertBox::recorded(), expected);
    EXPECT_TRUE(log.contains("Alert:a,1,true"));
}

TEST_F(AlertTest, TextIsShownAsWritten) {
    const char16_t* hostile[] = {
        u"\"); alert('x'); //",
        u"%s%n%x %% %1$s",
        u"<script>alert(1)</script><b>bold</b>",
        u"back\\slash \\\" quote",
        u"javascript:alert(document.cookie)",
        u"&lt;b&gt; &amp; _mnemonic",
    };
    for (const char16_t* text : hostile) {
        // Without this the list would grow each round and the size check of one would fail from
        // the second text on.
        AlertBox::clearRecorded();
        Alert::show(String(text));
        ASSERT_EQ(AlertBox::recorded().size(), 1u);
        EXPECT_EQ(AlertBox::recorded()[0], String(text));
    }
}

TEST_F(AlertTest, ScreenDebuggerCollectsTextsInsteadOfABox) {
    auto stage = platform::Stage::create(800, 600);
    Alert::setScreenDebugger(*stage);
    Alert::show(u"one");
    Alert::show(u"two", 2);
    EXPECT_TRUE(AlertBox::recorded().empty());
    ASSERT_EQ(stage->numChildren(), 1);
    auto field = std::dynamic_pointer_cast<platform::TextField>(stage->getChildAt(0));
    ASSERT_TRUE(field);
    // A carriage return ends each alert, and values are joined by commas as in the box.
    EXPECT_EQ(field->text(), u"one\rtwo,2\r");
    EXPECT_FALSE(field->mouseEnabled);
    EXPECT_EQ(field->textColor(), 0xFF0000u);
    EXPECT_EQ(field->x(), 1);
    EXPECT_EQ(field->y(), 1);
}
