// Input correction over the scripted native view: typed Persian shown shaped and saved
// normalised, the number keyboards' characters, password privacy, the placeholder, one editor
// typing at a time, the done key and its callback, attaching and detaching, and the native view's
// place, size and visibility.
#include <algorithm>

#include "AnchorsTestEnv.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"

using platform::Container;
using platform::Event;
using platform::ScriptedTextInputView;
using platform::String;
using platform::TextField;
using State = FarsiInputCorrection::State;

namespace {

// Counts the CHANGE and CLOSE events that a field sends, whether the editor or the test causes
// them.
struct Notices {
    int change = 0, close = 0;
};

// The fields sit in a container of their own, so a test can take one off the stage and count what
// an editor adds beside it.
class InputTest : public AnchorsTest {
  protected:
    // The base set-up resets the platform, so it has to run before start() makes the host. The
    // surface is 400 x 600, one pixel a design unit.
    void SetUp() override {
        AnchorsTest::SetUp();
        start();
        box = Container::create();
        host->stage().addChild(box);
    }
    // A field of the test font at (20, 40), 200 x 30, on the stage.
    std::shared_ptr<TextField> field(const String& text = u"", bool onStage = true) {
        auto f = texttest::monoField(200, 30);
        f->setText(text);
        f->setX(20);
        f->setY(40);
        if (onStage) box->addChild(f);
        return f;
    }
    // The listeners hold the counters by shared pointer, so these stay valid however long the
    // field keeps the listeners.
    static std::shared_ptr<Notices> count(TextField& f) {
        auto n = std::make_shared<Notices>();
        f.addEventListener(Event::CHANGE, [n](Event&) { ++n->change; });
        f.addEventListener(Event::CLOSE, [n](Event&) { ++n->close; });
        return n;
    }
    // Gives nullptr if the editor has no native view. The fixture sets no view factory, so the
    // views made are scripted ones.
    static std::shared_ptr<ScriptedTextInputView> nativeOf(const FarsiInputCorrection& e) {
        return std::dynamic_pointer_cast<ScriptedTextInputView>(e.nativeView());
    }
    // What the display copy shows for a text: the field's lines shaped by the facade.
    static String shownAs(const TextField& copy, const String& text) {
        // The reference field takes the copy's size and format, so that the text falls into the
        // same lines. The expected text comes from the same facade the copy is compared with: this
        // shows that the right text was shaped, not that the shaping itself is right.
        auto ref = texttest::monoField(copy.boxWidth(), copy.boxHeight());
        ref->setDefaultTextFormat(copy.defaultTextFormat());
        UnicodeStatic::fastUnicodeOnLines(*ref, text);
        return ref->text();
    }
    std::shared_ptr<Container> box;
};

// One whole edit. At rest the field is transparent and the copy stands in for it; focus empties
// the copy and shows the native view; losing focus saves, hides and empties the view and puts the
// shaped text into the copy.
TEST_F(InputTest, TypedPersianIsShownShapedAndSavedNormalised) {
    auto f = field();
    auto n = count(*f);
    auto editor = FarsiInputCorrection::setUp(f);
    ASSERT_EQ(editor->state(), State::Idle);
    EXPECT_EQ(f->alpha(), 0);
    ASSERT_TRUE(editor->newTextField());
    EXPECT_EQ(editor->newTextField()->parent(), box.get());
    auto native = nativeOf(*editor);
    ASSERT_TRUE(native);
    EXPECT_FALSE(native->onStage());

    // Sent to the field itself, this event opens the editor; the later tests call
    // focuseOnStageText instead.
    Event open(FarsiInputCorrection::FOCUS_IN);
    f->dispatchEvent(open);
    ASSERT_TRUE(editor->editing());
    EXPECT_TRUE(native->shown());
    EXPECT_TRUE(native->hasFocus());
    EXPECT_EQ(editor->newTextField()->text(), u"");

    // Keheh, Persian yeh, Persian and Arabic-Indic digits, alef maksura.
    const String typed = u"\u06A9\u06CC\u06A9 \u06F1\u06F2 \u0663\u0664 \u0649";
    // Keheh becomes kaf (0643), Persian yeh and alef maksura become Arabic yeh (064A), and both
    // sets of digits become 12 and 34.
    const String saved = u"\u0643\u064A\u0643 12 34 \u064A";
    native->type(typed);
    // Live: the field follows each keystroke; the desktop view's own letters become Arabic.
    EXPECT_EQ(f->text(), saved);
    // Letters are replaced in the view as well, but its digits stay as typed; they are converted
    // in the field alone.
    EXPECT_EQ(native->text(), u"\u0643\u064A\u0643 \u06F1\u06F2 \u0663\u0664 \u064A");
    // One type() call makes one change, however many characters it brings.
    EXPECT_EQ(n->change, 1);
    EXPECT_EQ(editor->newTextField()->text(), u"");  // the copy waits for the save

    native->blur();
    EXPECT_FALSE(editor->editing());
    EXPECT_EQ(editor->state(), State::Idle);
    EXPECT_EQ(f->text(), saved);
    // The save sends a CHANGE of its own, although the live changes had already given the field
    // this text.
    EXPECT_EQ(n->change, 2);
    EXPECT_EQ(n->close, 1);
    EXPECT_FALSE(native->visible());
    EXPECT_EQ(native->text(), u"");
    const TextField& copy = *editor->newTextField();
    EXPECT_EQ(copy.text(), shownAs(copy, saved));
    // Backs the check above, which would also hold if shaping left the text as it was.
    EXPECT_NE(copy.text(), saved);
}

// The false at the end of the setUp arguments turns the live changes off: typing leaves the field
// and its count of changes alone, and closing the keyboard then brings text and CHANGE together.
TEST_F(InputTest, WithoutLiveChangesTheFieldWaitsForTheSave) {
    auto f = field(u"\u0633\u0644\u0627\u0645");
    auto n = count(*f);
    auto editor = FarsiInputCorrection::setUp(f, String(u"default"), true, true, false, false, true, false);
    editor->focuseOnStageText();
    auto native = nativeOf(*editor);
    EXPECT_EQ(native->text(), f->text());
    // The text has four letters, so index 4 is behind the last one and the typed yeh is appended.
    EXPECT_EQ(native->selectionActiveIndex(), 4);  // caret at the end
    native->type(u"\u06CC");
    EXPECT_EQ(f->text(), u"\u0633\u0644\u0627\u0645");
    EXPECT_EQ(n->change, 0);
    native->closeSoftKeyboard();
    // Closing the keyboard saves as a blur does, and the save normalises too: the typed 06CC
    // arrives as 064A.
    EXPECT_EQ(f->text(), u"\u0633\u0644\u0627\u0645\u064A");
    EXPECT_EQ(n->change, 1);
}

TEST_F(InputTest, NumberKeyboardsTakeDigitsAndSignsOnly) {
    auto f = field();
    auto editor = FarsiInputCorrection::setUp(f, String(u"number"));
    EXPECT_EQ(f->restrict, FarsiInputCorrection::NUMBER_RESTRICTION);
    auto native = nativeOf(*editor);
    // The restriction is set on the field and passed on to the view, so both refuse the same
    // characters.
    EXPECT_EQ(native->restrict(), f->restrict);
    EXPECT_EQ(native->softKeyboardType(), u"number");
    editor->focuseOnStageText();
    native->type(u"a\u06F1\u06623.+-x");
    native->blur();
    EXPECT_EQ(f->text(), u"123.+-");

    // A given restriction replaces the field's own in every case; none given, none is kept.
    auto g = field();
    g->restrict = u"abc";
    FarsiInputCorrection::setUp(g, String(u"phone"), true, true, false, false, true, true, String(u"default"),
                                nullptr, String(u"0-5"));
    EXPECT_EQ(g->restrict, u"0-5");
    auto h = field();
    h->restrict = u"abc";
    FarsiInputCorrection::setUp(h, std::nullopt);
    EXPECT_EQ(h->restrict, u"");
}

TEST_F(InputTest, APasswordFieldLogsNothingOfWhatIsTyped) {
    platform::TraceCapture log;
    auto plain = field();
    auto plainEditor = FarsiInputCorrection::setUp(plain);
    plainEditor->focuseOnStageText();
    nativeOf(*plainEditor)->type(u"ab");
    nativeOf(*plainEditor)->pressKey(65);
    // Shows that keys are reported and captured at all; without it the searches below could pass
    // on an empty log.
    EXPECT_TRUE(log.contains("key up : 65"));  // other fields do report their keys

    // The plain field's key reports would otherwise fail the searches below.
    log.clear();
    auto secret = field();
    // Set before setUp, which hands the setting on to the native view.
    secret->setDisplayAsPassword(true);
    auto editor = FarsiInputCorrection::setUp(secret);
    auto native = nativeOf(*editor);
    EXPECT_TRUE(native->displayAsPassword());
    editor->focuseOnStageText();
    native->type(u"\u0631\u0645\u0632\u06F1\u06F2");
    native->pressKey(66);
    native->pressKey(platform::Keyboard::ENTER);
    EXPECT_FALSE(editor->editing());
    // The field holds the real text, with its digits normalised; masking concerns the display
    // alone.
    EXPECT_EQ(secret->text(),
              u"\u0631\u0645\u0632"
              u"12");
    EXPECT_TRUE(editor->newTextField()->displayAsPassword());
    // The report's wording, the key's number and the typed letters are searched for separately, so
    // a line phrased in another way is caught as well.
    for (const std::string& line : log.lines()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("key up"), std::string::npos);
        EXPECT_EQ(line.find("66"), std::string::npos);
        EXPECT_EQ(line.find(platform::toUtf8(u"\u0631\u0645\u0632")), std::string::npos);
    }
    editor->showPass();
    EXPECT_FALSE(editor->newTextField()->displayAsPassword());
    editor->hidePass();
    EXPECT_TRUE(editor->newTextField()->displayAsPassword());
}

// The fifth argument makes the field's first text its placeholder: setUp moves "yyyy" out of the
// field, which becomes empty, and the copy shows it in a paler colour.
TEST_F(InputTest, PlaceholderWhileTheFieldIsEmpty) {
    auto f = field(u"yyyy");
    auto editor = FarsiInputCorrection::setUp(f, String(u"number"), true, true, true);
    const TextField& copy = *editor->newTextField();
    EXPECT_EQ(f->text(), u"");
    EXPECT_EQ(editor->inputLableText(), u"yyyy");
    // The letters show although the number keyboard would refuse them: the restriction concerns
    // typing.
    EXPECT_EQ(copy.text(), shownAs(copy, u"yyyy"));
    EXPECT_EQ(copy.textColor(), 0x7F7F7Fu);

    editor->focuseOnStageText();
    auto native = nativeOf(*editor);
    // The view opens empty, so the placeholder cannot be saved as if it had been typed.
    EXPECT_EQ(native->text(), u"");
    native->type(u"\u06F1\u06F4\u06F0\u06F3");
    native->blur();
    EXPECT_EQ(f->text(), u"1403");
    EXPECT_EQ(copy.text(), shownAs(copy, u"1403"));
    EXPECT_EQ(copy.textColor(), 0x000000u);

    editor->focuseOnStageText();
    // Saving an empty text brings back both the placeholder and its colour.
    native->replaceAll(u"");
    native->blur();
    EXPECT_EQ(copy.text(), shownAs(copy, u"yyyy"));
    EXPECT_EQ(copy.textColor(), 0x7F7F7Fu);
    // Each channel lies halfway to white, rounded down: (0x20 + 0xFF) / 2 = 0x8F, 0x40 gives 0x9F
    // and 0x60 gives 0xAF. Black gives the 0x7F7F7F seen above.
    EXPECT_EQ(FarsiInputCorrection::placeholderColor(0x204060), 0x8F9FAFu);
}

TEST_F(InputTest, OneEditorTypesAtATime) {
    auto fa = field(), fb = field();
    auto na = count(*fa);
    auto a = FarsiInputCorrection::setUp(fa), b = FarsiInputCorrection::setUp(fb);
    a->focuseOnStageText();
    nativeOf(*a)->type(u"x");
    a->focuseOnStageText();  // already editing: nothing
    EXPECT_EQ(na->change, 1);
    // Focusing b saves a first: its CHANGE count goes from 1 for the typing to 2, CLOSE is sent
    // once and its view is hidden.
    b->focuseOnStageText();
    EXPECT_FALSE(a->editing());
    EXPECT_EQ(na->change, 2);
    EXPECT_EQ(na->close, 1);
    EXPECT_FALSE(nativeOf(*a)->visible());
    EXPECT_TRUE(b->editing());
    EXPECT_TRUE(nativeOf(*b)->hasFocus());
}

TEST_F(InputTest, TheDoneKeyEndsEditingAndCallsBackAMillisecondLater) {
    int plainCalls = 0;
    auto single = field();
    auto a = FarsiInputCorrection::setUp(single, String(u"default"), true, true, false, false, true, true,
                                         String(u"done"), [&plainCalls] { ++plainCalls; });
    EXPECT_EQ(nativeOf(*a)->returnKeyLabel(), u"done");
    a->focuseOnStageText();
    nativeOf(*a)->type(u"a");
    nativeOf(*a)->pressKey(platform::Keyboard::ENTER);
    EXPECT_FALSE(a->editing());
    EXPECT_EQ(single->text(), u"a");
    // The callback is not run inside the key press but waits on the virtual clock, so nothing is
    // called before the host steps.
    EXPECT_EQ(plainCalls, 0);
    host->step();
    EXPECT_EQ(plainCalls, 1);

    // In a multi-line field Enter is a new line; the keyboard's action key ends the editing,
    // and a callback that takes one argument gets the field.
    auto multi = field();
    multi->setMultiline(true);
    std::shared_ptr<TextField> got;
    auto b =
        FarsiInputCorrection::setUp(multi, String(u"default"), true, true, false, false, true, true,
                                    String(u"default"), [&got](std::shared_ptr<TextField> t) { got = t; });
    b->focuseOnStageText();
    nativeOf(*b)->type(u"a");
    nativeOf(*b)->pressKey(platform::Keyboard::ENTER);
    EXPECT_TRUE(b->editing());
    nativeOf(*b)->pressKey(platform::TextInputView::ACTION_KEY);
    EXPECT_FALSE(b->editing());
    // Enter added the "\r" and left the editor open; the action key ended the editing without
    // adding anything.
    EXPECT_EQ(multi->text(), u"a\r");
    host->step();
    EXPECT_EQ(got, multi);

    // closeKeyBoard does the same; a newer done action cancels the pending call.
    a->focuseOnStageText();
    a->closeKeyBoard();
    a->closeKeyBoard();
    host->step(2);
    // One call came from the Enter key above. The two closings add one, not two, because the
    // second cancels the call still pending from the first.
    EXPECT_EQ(plainCalls, 2);
}

TEST_F(InputTest, AttachingAndDetaching) {
    // A second editor on a field detaches the first.
    auto f = field(u"ab");
    auto first = FarsiInputCorrection::setUp(f);
    // Taken before the second setUp, so that the copy's parent can still be checked once its
    // editor is detached.
    auto firstCopy = first->newTextField();
    auto second = FarsiInputCorrection::setUp(f);
    EXPECT_EQ(first->state(), State::Detached);
    EXPECT_EQ(firstCopy->parent(), nullptr);
    EXPECT_EQ(second->state(), State::Idle);

    // Removing the field while typing saves nothing and leaves the field opaque.
    auto g = field(u"old");
    // Live changes are off: with them the field would take the typed text at once, and "old" could
    // not show that removal saves nothing.
    auto typing = FarsiInputCorrection::setUp(g, String(u"default"), true, true, false, false, true, false);
    typing->focuseOnStageText();
    nativeOf(*typing)->type(u"new");
    box->removeChild(g);
    EXPECT_EQ(typing->state(), State::Detached);
    // With the editor and its copy gone, the field has to be visible itself again.
    EXPECT_EQ(g->alpha(), 1);
    EXPECT_EQ(g->text(), u"old");
    EXPECT_FALSE(typing->nativeView());
    second->focuseOnStageText();  // its "hideOtherTexts" leaves the detached editor alone
    EXPECT_EQ(g->text(), u"old");
    // An editor made on the stage stays detached for good.
    box->addChild(g);
    EXPECT_EQ(typing->state(), State::Detached);

    // clear() detaches too.
    FarsiInputCorrection::clear(f);
    EXPECT_EQ(second->state(), State::Detached);
}

// Unlike an editor made on the stage, this one follows its field: it waits, attaches on arrival,
// detaches on removal and attaches again on return.
TEST_F(InputTest, AnEditorMadeOffTheStageAttachesWhenTheFieldArrives) {
    auto f = field(u"ab", false);
    std::weak_ptr<FarsiInputCorrection> weak;
    {
        // The inner scope drops the test's own strong pointer, so the weak one survives only if
        // something else owns the editor.
        auto editor = FarsiInputCorrection::setUp(f, String(u"decimal"));
        EXPECT_EQ(editor->state(), State::Waiting);
        // The restriction applies while the editor still waits; the copy is not made before the
        // field arrives.
        EXPECT_EQ(f->restrict, FarsiInputCorrection::NUMBER_RESTRICTION);
        EXPECT_FALSE(editor->newTextField());
        weak = editor;
    }
    // The field holds its editor.
    ASSERT_FALSE(weak.expired());
    box->addChild(f);
    auto editor = weak.lock();
    EXPECT_EQ(editor->state(), State::Idle);
    // Both are held until the end, so a new copy or view cannot reuse their addresses and the
    // inequality checks below mean something.
    auto copy = editor->newTextField();
    auto native = editor->nativeView();
    // The field and its copy; the native view is not a child of the container.
    EXPECT_EQ(box->numChildren(), 2);

    box->removeChild(f);
    EXPECT_EQ(editor->state(), State::Detached);
    box->addChild(f);
    EXPECT_EQ(editor->state(), State::Idle);
    EXPECT_NE(editor->newTextField(), copy);
    EXPECT_NE(editor->nativeView(), native);
    EXPECT_EQ(box->numChildren(), 2);  // the old copy is gone
}

TEST_F(InputTest, TheNativeViewLiesOverTheFieldInTheFieldsLook) {
    host->setSurfaceSize(800, 1200);  // two pixels a design unit
    auto f = field(u"ab");
    platform::TextFormat format = f->defaultTextFormat();
    format.size = 24;
    format.font = u"Velandra Test Mono Bold";
    format.color = 0x336699;
    f->setDefaultTextFormat(format);
    f->setText(u"ab");
    f->maxChars = 12;
    auto editor = FarsiInputCorrection::setUp(f);
    auto native = nativeOf(*editor);
    // The size stays at 24 although a unit is two pixels here; the next test covers the scale that
    // does change it.
    EXPECT_EQ(native->fontSize(), 24);
    // The style word at the end of the font's name is not part of the family given to the view.
    EXPECT_EQ(native->fontFamily(), u"Velandra Test Mono");
    EXPECT_EQ(native->color(), 0x336699u);
    EXPECT_EQ(native->maxChars(), 12);
    EXPECT_FALSE(native->autoCorrect());
    EXPECT_EQ(native->autoCapitalize(), u"none");
    EXPECT_EQ(native->textAlign(), platform::TextFormatAlign::Left);  // a character's own format
    editor->focuseOnStageText();
    // The viewport is in surface pixels: the field at (20, 40), 200 x 30, doubled.
    const platform::Rect v = native->viewport();
    EXPECT_DOUBLE_EQ(v.x, 40);
    EXPECT_DOUBLE_EQ(v.y, 80);
    EXPECT_DOUBLE_EQ(v.width, 400);
    EXPECT_DOUBLE_EQ(v.height, 60);
    // It follows the field on each frame.
    f->setY(50);
    host->step();
    EXPECT_DOUBLE_EQ(native->viewport().y, 100);

    auto right = field();
    format.align = platform::TextFormatAlign::Right;
    right->setDefaultTextFormat(format);
    EXPECT_EQ(nativeOf(*FarsiInputCorrection::setUp(right))->textAlign(), platform::TextFormatAlign::Right);
}

TEST_F(InputTest, TheFontSizeFollowsTheDesktopWindowsScale) {
    platform::PlatformInfo::setDebugger(true);
    host->stage().fullScreenWidth = 2000;
    host->stage().fullScreenHeight = 2000;
    DevicePrefrence::setUp();
    // Has to come before the resize: the window's size at this moment is the base of the scale, so
    // 600 / 400 = 900 / 600 = 1.5 and a size of 24 becomes 36.
    platform::Application::instance().activate();
    host->setSurfaceSize(600, 900);  // the window was 400 x 600 at the first activation
    ASSERT_DOUBLE_EQ(DevicePrefrence::StageScaleFactor(), 1.5);
    auto f = field();
    platform::TextFormat format = f->defaultTextFormat();
    format.size = 24;
    f->setDefaultTextFormat(format);
    EXPECT_EQ(nativeOf(*FarsiInputCorrection::setUp(f))->fontSize(), 36);
}

TEST_F(InputTest, NativeOnlyShowsTheTextAndHidesWhileCovered) {
    auto f = field(u"\u0633\u0644\u0627\u0645\n\u062F\u0646\u06CC\u0627");
    f->setMultiline(true);
    auto n = count(*f);
    // With these arguments no copy is made: the native view shows the text itself, before any
    // focus, and cannot be edited yet.
    auto editor = FarsiInputCorrection::setUp(f, String(u"default"), true, true, false, true, false);
    EXPECT_FALSE(editor->newTextField());
    auto native = nativeOf(*editor);
    EXPECT_TRUE(native->onStage());
    EXPECT_TRUE(native->visible());
    EXPECT_FALSE(native->editable());
    // The line feed arrives as "\r", but the Persian yeh keeps its code: showing a text does not
    // normalise it.
    EXPECT_EQ(native->text(), u"\u0633\u0644\u0627\u0645\r\u062F\u0646\u06CC\u0627");
    EXPECT_EQ(f->alpha(), 0);

    auto cover = Container::create();
    // An opaque shape over the whole stage, added after the container and so above it. The view's
    // visibility is checked after a step, once covered and once uncovered.
    cover->graphics().beginFill(0xFFFFFF);
    cover->graphics().drawRect(0, 0, 400, 600);
    cover->graphics().endFill();
    host->stage().addChild(cover);
    host->step();
    EXPECT_FALSE(native->visible());
    host->stage().removeChild(cover);
    host->step();
    EXPECT_TRUE(native->visible());

    // A change of the field shows in the view; the view losing focus writes back.
    f->setText(u"\u0628");
    Event change(Event::CHANGE);
    f->dispatchEvent(change);
    EXPECT_EQ(native->text(), u"\u0628");
    // The focus goes to the view directly, not through the editor; losing it still closes the edit
    // and sends CLOSE.
    native->assignFocus();
    native->blur();
    EXPECT_EQ(n->close, 1);
    EXPECT_EQ(f->text(), u"\u0628");
}

TEST_F(InputTest, TheClipboardIsEmptiedOnFocusWhenAsked) {
    // A static switch, which would carry over into later tests if the fixture did not put the
    // editors' switches back.
    FarsiInputCorrection::clearClipBoardsBeforInsert = true;
    auto clipboard = std::make_shared<platform::MemoryClipboard>();
    platform::Clipboard::setInstance(clipboard);
    // Gives the clipboard something to lose; on an empty one the check below would prove nothing.
    clipboard->writeText(u"copied");
    auto editor = FarsiInputCorrection::setUp(field());
    editor->focuseOnStageText();
    EXPECT_FALSE(clipboard->contents().has_value());
}

}  // namespace
