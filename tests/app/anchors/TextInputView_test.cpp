// The native text-input face and its scripted double: the restriction syntax, the length
// limit, and typing only where a user could type.
#include "platform/system/TextInputView.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/events/InputEvents.h"

using platform::ScriptedTextInputView;
using platform::String;
using platform::TextInputView;

namespace {

struct RestrictCase {
    const char16_t* restriction;
    const char16_t* typed;
    const char16_t* admitted;
};

TEST(TextInputViewTest, RestrictionSyntax) {
    const RestrictCase cases[] = {
        {u"", u"abc ۱", u"abc ۱"},
        {u"0-9", u"a1b2", u"12"},
        // The number keyboards' set: ASCII, Arabic-Indic and Persian digits, point, plus, minus.
        {u"0-9.+\\-\u0660-\u0669\u06F0-\u06F9", u"x1.+-\u0663\u06F4/,a", u"1.+-\u0663\u06F4"},
        {u"^0-9", u"a1b2", u"ab"},
        {u"a-z^q", u"aqz", u"az"},
        {u"\\^\\\\", u"^\\a", u"^\\"},
        {u"-a", u"-ab", u"-a"},  // a hyphen that starts the pattern is itself
        {u"z-a", u"m", u"m"},    // a range written backwards still covers its span
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.restriction));
        EXPECT_EQ(TextInputView::admit(c.typed, c.restriction, 0, 0), String(c.admitted));
    }
}

TEST(TextInputViewTest, LengthLimitNeverSplitsASurrogatePair) {
    EXPECT_EQ(TextInputView::admit(u"abcdef", u"", 5, 2), u"abc");
    EXPECT_EQ(TextInputView::admit(u"abc", u"", 5, 7), u"");
    EXPECT_EQ(TextInputView::admit(u"a\U0001F600", u"", 2, 0), u"a");
}

TEST(TextInputViewTest, TheUserTypesOnlyIntoAShownFocusedEditableView) {
    auto view = ScriptedTextInputView::make();
    int changes = 0, focusIns = 0, focusOuts = 0;
    std::vector<uint32_t> keys;
    view->addEventListener(platform::Event::CHANGE, [&](platform::Event&) { ++changes; });
    view->addEventListener(platform::FocusEvent::FOCUS_IN, [&](platform::Event&) { ++focusIns; });
    view->addEventListener(platform::FocusEvent::FOCUS_OUT, [&](platform::Event&) { ++focusOuts; });
    view->addEventListener(platform::KeyboardEvent::KEY_UP, [&](platform::Event& e) {
        keys.push_back(e.as<platform::KeyboardEvent>()->keyCode);
    });

    view->setText(u"ab");  // the app's own writes are not changes
    EXPECT_EQ(changes, 0);
    view->assignFocus();
    EXPECT_FALSE(view->hasFocus());  // not shown yet
    EXPECT_EQ(view->type(u"x"), u"");

    view->setOnStage(true);
    view->setVisible(true);
    view->setViewport({0, 0, 100, 20});
    view->assignFocus();
    EXPECT_EQ(focusIns, 1);
    view->selectRange(1, 1);
    view->setMaxChars(4);
    EXPECT_EQ(view->type(u"123"), u"12");
    EXPECT_EQ(view->text(), u"a12b");
    EXPECT_EQ(view->selectionActiveIndex(), 3);
    EXPECT_TRUE(view->backspace());
    EXPECT_EQ(view->text(), u"a1b");
    EXPECT_EQ(changes, 2);

    view->setEditable(false);
    EXPECT_EQ(view->type(u"z"), u"");
    view->setEditable(true);

    // Enter types a line break only in a multi-line view; the key is reported either way.
    view->pressKey(platform::Keyboard::ENTER);
    EXPECT_EQ(view->text(), u"a1b");
    view->setMultiline(true);
    view->setMaxChars(0);
    view->pressKey(platform::Keyboard::ENTER);
    EXPECT_EQ(view->text(), u"a1\rb");
    EXPECT_EQ(keys, (std::vector<uint32_t>{13, 13}));

    // Leaving the stage takes the focus away.
    view->setOnStage(false);
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(focusOuts, 1);
}

TEST(TextInputViewTest, CreateUsesTheRegisteredFactory) {
    ScriptedTextInputView::forgetMade();
    auto plain = TextInputView::create();
    EXPECT_EQ(ScriptedTextInputView::last(), plain);
    int made = 0;
    TextInputView::setFactory([&] {
        ++made;
        return std::static_pointer_cast<TextInputView>(ScriptedTextInputView::make());
    });
    auto custom = TextInputView::create();
    EXPECT_EQ(made, 1);
    EXPECT_NE(ScriptedTextInputView::last(), custom);
    TextInputView::setFactory(nullptr);
    EXPECT_FALSE(TextInputView::hasFactory());
}

}  // namespace
