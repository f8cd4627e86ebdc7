// The form model, and a form filled through the scripted native text input: text, password,
// number steps, phone, multi-line, option, tap, date, time and check box, with their errors.
#include <optional>
#include <vector>

#include "PopformTestEnv.h"
#include "app/Shamsi.h"
#include "app/popForm/PopField.h"
#include "app/popForm/PopFieldBoolean.h"
#include "app/popForm/PopFieldDate.h"
#include "app/popForm/PopFieldTime.h"
#include "app/popForm/PopMenuEvent.h"
#include "app/popForm/PopMenuFieldTypes.h"
#include "app/popForm/PopMenuFields.h"
#include "platform/core/Error.h"
#include "platform/system/Clock.h"

using platform::Date;
using platform::String;
using platform::Value;
using popForm::PopField;
using popForm::PopFieldBoolean;
using popForm::PopFieldDate;
using popForm::PopFieldTime;
using popForm::PopMenu;
using popForm::PopMenuContent;
using popForm::PopMenuEntry;
using popForm::PopMenuEvent;
using popForm::PopMenuFields;
using T = popForm::PopMenuFieldTypes;

namespace {

// Wraps a form in a content with empty text and the single entry "ok", so that buttons()[0] is the
// button that answers in the tests below.
std::shared_ptr<PopMenuContent> formContent(std::shared_ptr<PopMenuFields> form) {
    return std::make_shared<PopMenuContent>(u"", form, std::vector<PopMenuEntry>{PopMenuEntry(u"ok")});
}

}  // namespace

// The form model keeps one list per property, and a field is the same index in all of them. An add
// method that skipped one list would shift the properties of later rows, so the test adds seven
// fields of different kinds and compares the lengths before it reads single cells.
TEST(PopMenuFieldsModel, EachAddStoresItsRowInEveryList) {
    PopMenuFields f;
    // The arguments here are the ones the model converts: a number as default, no keyboard name
    // and direction 0. They are stored as the text "5", the keyboard "default" and direction 1.
    f.addField(u"n", Value(5), std::nullopt, false, true, true, 1, 0);
    f.addRadioListField(u"r", {u"a", u"b"}, Value());
    f.addPhoneField(u"p", std::nullopt);
    f.addClickField(u"c");
    f.addDateField(u"d");
    f.addTimeField(u"t");
    f.addBooleanField(u"b", true, 2, 3, false);
    // An assertion that ends the test, since the checks below index up to row 6.
    ASSERT_EQ(f.size(), 7u);
    for (size_t n :
         {f.fieldDefaults.size(), f.fieldDefaultDate.size(), f.fieldDefaultBooleans.size(),
          f.multiLineTag.size(), f.justify.size(), f.keyBoards.size(), f.isPassWorld.size(),
          f.editable.size(), f.isArabic.size(), f.booleanValues.size(), f.numLines.size(),
          f.languageDirection.size(), f.backColor.size(), f.popFieldType.size(), f.maxCharacters.size()})
        EXPECT_EQ(n, 7u);
    EXPECT_EQ(f.popFieldType, (std::vector<unsigned>{T::STRING, T::RadioButton, T::PHONE, T::CLICK, T::DATE,
                                                     T::TIME, T::BOOLEAN}));
    EXPECT_EQ(f.fieldDefaults[0], String(u"5")) << "a number default is kept as text";
    EXPECT_EQ(f.languageDirection[0], 1u) << "direction 0 becomes 1";
    EXPECT_EQ(f.keyBoards[0], String(u"default"));
    EXPECT_EQ(f.fieldDefaults[1], String()) << "a missing default becomes the empty text";
    EXPECT_FALSE(f.fieldDefaults[2].has_value()) << "a phone default is kept as given";
    EXPECT_EQ(f.keyBoards[2], String(u"number"));
    EXPECT_EQ(f.maxCharacters[2], 50u);
    EXPECT_FALSE(f.fieldDefaults[6].has_value());
    EXPECT_TRUE(f.booleanValues[6]);
    EXPECT_FALSE(f.isArabic[6]) << "the check box's Persian flag comes last";
    EXPECT_EQ(f.backColor[6], 3u);
    EXPECT_EQ(T::dateType().type, T::DATE);
}

// Fills five kinds of row through the native text input and then presses the only button, so the
// values are checked twice: in the widget while it is edited, and in the answer, where they are
// looked up by tag.
TEST_F(PopformTest, TypedTextPasswordPhoneAndStepsComeBackKeyedByTag) {
    auto form = std::make_shared<PopMenuFields>();
    form->addField(u"name", Value(u"old"));
    form->addField(u"pass", Value(u""), String(u"default"), true);
    form->addField(u"age", Value(u""), String(u"number"));
    form->addPhoneField(u"phone", String(u"0912 123 4567"));
    form->addPhoneField(u"bad", String(u"12"));
    // This row has the same tag as row 0. Row 0 will be edited to "Ava", yet the answer must hold
    // "second", because values are gathered in form order under their tags.
    form->addField(u"name", Value(u"second"));  // the later widget of a tag wins
    std::optional<PopMenuEvent> answer;
    // The event reaches the callback by reference, so its parts are copied into an event the test
    // owns and can still read after the callback has returned.
    PopMenu1::popUp(u"", nullptr, formContent(form), 0,
                    [&](PopMenuEvent& e) { answer.emplace(e.type(), e.buttonID, e.field, e.buttonTitle); });
    auto fields = body().getFields();
    ASSERT_EQ(fields.size(), 6u);
    // Six frames are enough for the window's opening to reach its last frame; the taps below need
    // the rows in their final places.
    frames(6);
    // The rows stand 10 units apart, in form order.
    EXPECT_NEAR(fields[1]->y(), fields[0]->y() + fields[0]->height() + 10, 1e-9);

    auto& name = static_cast<PopField&>(*fields[0]);
    ASSERT_TRUE(name.nativeKeyBoard);
    // Two counters, because the field reports on two occasions: RENDER while the text is being
    // typed, and change once, when the input loses its focus.
    int renders = 0, changes = 0;
    name.addEventListener(PopField::RENDER, [&](platform::Event&) { ++renders; });
    name.addEventListener(u"change", [&](platform::Event&) { ++changes; });
    name.nativeKeyBoard->focuseOnStageText();
    auto native = nativeOf(*name.nativeKeyBoard);
    ASSERT_TRUE(native && native->hasFocus());
    native->replaceAll(u"Ava");
    EXPECT_GE(renders, 1);
    EXPECT_EQ(changes, 0) << "the widget's change waits for the end of editing";
    native->blur();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(name.text(), u"Ava");

    auto& pass = static_cast<PopField&>(*fields[1]);
    EXPECT_TRUE(pass.isPassword());
    pass.nativeKeyBoard->focuseOnStageText();
    nativeOf(*pass.nativeKeyBoard)->type(u"s3cret");
    nativeOf(*pass.nativeKeyBoard)->blur();
    // Held down, the eye shows the characters; any release hides them again.
    auto eye = Obj::get(u"show_pass_mc", &pass);
    ASSERT_TRUE(eye && eye->visible());
    EXPECT_FALSE(Obj::get(u"show_pass_mc", &name)->visible());
    // The press goes to the middle of the eye in stage coordinates. The release is sent to a fixed
    // point near the stage's corner instead, to show that the password is hidden again without the
    // pointer coming back to the eye.
    const auto at = eye->getBounds(&host->stage());
    host->pointerDown(at.x + at.width / 2, at.y + at.height / 2);
    frames(1);
    EXPECT_FALSE(pass.nativeKeyBoard->newTextField()->displayAsPassword());
    host->pointerUp(10, 10);
    frames(1);
    EXPECT_TRUE(pass.nativeKeyBoard->newTextField()->displayAsPassword());

    // Steps read strictly: an empty box counts as 0, text or an exponent is no number.
    auto& age = static_cast<PopField&>(*fields[2]);
    // The step clips are searched for below this field only, since other rows are built from the
    // same kind of clip.
    auto inc = Obj::getAllChilds(u"increase_mc", &age, true).front();
    auto dec = Obj::getAllChilds(u"decrease_mc", &age, true).front();
    tapObject(*inc);
    EXPECT_EQ(age.text(), u"1");
    // The minimum is set after the first step, when the text is "1": the first tap down gives 0,
    // the second would give -1 and is held at 0.
    age.min = 0;
    tapObject(*dec);
    tapObject(*dec);
    EXPECT_EQ(age.text(), u"0") << "stops at the minimum";
    // A loose conversion would read "1e3" as 1000 and "0x10" as 16 and step on from there. The
    // field must leave such a text exactly as it is.
    for (const char16_t* notNumber : {u"abc", u"1e3", u"0x10"}) {
        age.setText(String(notNumber));
        tapObject(*inc);
        EXPECT_EQ(age.text(), notNumber);
    }
    age.nativeKeyBoard->focuseOnStageText();
    // Typing may pass the minimum for a while; the bound is applied when the input is left. With
    // min at 0 the typed -5 turns into 0, which is also the age the answer holds further down.
    nativeOf(*age.nativeKeyBoard)->replaceAll(u"-5");
    nativeOf(*age.nativeKeyBoard)->blur();
    EXPECT_EQ(age.text(), u"0") << "the minimum holds when editing ends";

    // The answer is collected at this tap, so all edits have to be finished, and each input left,
    // before it.
    tapObject(*body().buttons()[0]);
    ASSERT_TRUE(answer);
    const Value& v = answer->field;
    EXPECT_EQ(v.get(u"pass").toString(), u"s3cret");
    EXPECT_EQ(v.get(u"age").toString(), u"0");
    // The blanks are dropped and the leading 0 gives way to 0098: "0912 123 4567" becomes
    // 00989121234567. The row "bad" has too few digits for that and keeps its text.
    EXPECT_EQ(v.get(u"phone").toString(), u"00989121234567");
    EXPECT_EQ(v.get(u"bad").toString(), u"12") << "a rejected number is given as typed";
    EXPECT_EQ(v.get(u"name").toString(), u"second");
    // Besides the tags the answer holds a key "0" with a fixed marker, so code that walks over all
    // keys meets one entry that is no field.
    EXPECT_EQ(v.get(u"0").toString(), PopMenuEvent::FIELD_MARKER);
}

// Backspace has two roles: it edits a focused field, and otherwise it acts as a back key. The back
// name is set to "ok", the title of the only button, so a key that got past the field would answer
// the form and show up in the count.
TEST_F(PopformTest, BackspaceInAFocusedFieldEditsItAndNeverAnswers) {
    PopMenu::backEnable(Value(u"ok"));
    auto form = std::make_shared<PopMenuFields>();
    form->addField(u"name", Value(u""));
    int answered = 0;
    PopMenu1::popUp(u"", nullptr, formContent(form), 0, [&](PopMenuEvent&) { ++answered; });
    frames(6);
    auto& name = static_cast<PopField&>(*body().getFields()[0]);
    name.nativeKeyBoard->focuseOnStageText();
    auto native = nativeOf(*name.nativeKeyBoard);
    // The keys go through the host like real ones: a, then b, then backspace, which leaves "a" in
    // the native view and the window open.
    key('A', 'a');
    key('B', 'b');
    key(platform::Keyboard::BACKSPACE);
    EXPECT_EQ(native->text(), u"a");
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(PopMenu1::isOpen);
    native->blur();
    key(platform::Keyboard::BACKSPACE);
    EXPECT_EQ(answered, 1) << "with the field left, backspace is the back key again";
}

// Five rows of different behaviour in one form. The last argument of addField is the number of
// lines, here 3, 1 and 0; the rows are addressed below by their place in the form, 0 to 4.
TEST_F(PopformTest, MultiLineReadOnlyOptionAndTapFields) {
    auto form = std::make_shared<PopMenuFields>();
    form->addField(u"notes", Value(u""), String(u"default"), false, true, true, 3);
    form->addField(u"fixed", Value(u"read only"), String(u"default"), false, false, false, 1);
    form->addRadioListField(u"size", {u"a", u"b", u"c"}, Value(u"c"));
    form->addClickField(u"city", String(u"here"));
    form->addField(u"grow", Value(u""), String(u"default"), false, true, true, 0);
    PopMenu1::popUp(u"", nullptr, formContent(form));
    frames(6);
    auto fields = body().getFields();
    ASSERT_EQ(fields.size(), 5u);

    // Three lines: a box as tall as two lines of its format, plus 10.
    auto& notes = static_cast<PopField&>(*fields[0]);
    // The expected height is measured instead of written down: a second text field takes over the
    // row's format and holds two lines, so the check follows the font. One unit of difference is
    // allowed.
    auto probe = texttest::monoField(300, 30);
    probe->setDefaultTextFormat(notes.textField()->defaultTextFormat());
    probe->setMultiline(true);
    probe->setText(u"a\na");
    EXPECT_NEAR(notes.textField()->height(), probe->textHeight() + 10, 1.0);
    EXPECT_TRUE(notes.textField()->multiline());
    // Row "grow" asked for 0 lines. As it is editable, that is stored as 1.
    EXPECT_EQ(static_cast<PopField&>(*fields[4]).fieldNumLines, 1u) << "editable fields cannot grow";

    auto& fixed = static_cast<PopField&>(*fields[1]);
    EXPECT_FALSE(fixed.nativeKeyBoard);
    // Read twice on purpose: asking a read-only field for its data must not alter what the next
    // reading gives.
    EXPECT_EQ(fixed.data().toString(), u"read only");
    EXPECT_EQ(fixed.data().toString(), u"read only");

    auto& size = static_cast<PopField&>(*fields[2]);
    int changes = 0;
    size.addEventListener(u"change", [&](platform::Event&) { ++changes; });
    // The default "c" is the last of three options, so one tap has to wrap around to "a" and send
    // one change.
    tapObject(size);
    EXPECT_EQ(size.text(), u"a") << "after the last option comes the first";
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(size.nativeKeyBoard->editing()) << "an option field opens no keyboard";
    // A text that is not among the options has no next one. The switch then returns false and
    // falls back to the first option; the call after it moves normally from "a" to "b" and returns
    // true.
    size.setText(String(u"x"));
    EXPECT_FALSE(size.switchRadioButton());
    EXPECT_EQ(size.text(), u"a");
    EXPECT_TRUE(size.switchRadioButton());
    EXPECT_EQ(size.text(), u"b");

    std::optional<PopMenuEvent> selected;
    // The listener sits on the document, far above the field, so it hears the event only if that
    // bubbles. The parts are copied out because the event belongs to the sender.
    document->addEventListener(PopMenuEvent::FIELD_SELECTED, [&](platform::Event& e) {
        auto* p = e.as<PopMenuEvent>();
        selected.emplace(p->type(), p->buttonID, p->field, p->buttonTitle);
    });
    tapObject(*fields[3]);
    ASSERT_TRUE(selected) << "the tap bubbles up from the body";
    // For a tap field the event's title is the field's tag, and its data maps that tag to the
    // value given when the field was added.
    EXPECT_EQ(selected->buttonTitle, String(u"city"));
    EXPECT_EQ(selected->field.get(u"city").toString(), u"here");
    EXPECT_TRUE(PopMenu1::isOpen) << "a tap field does not answer";
}

// Follows a date from the typed digits to the value read back. The first field starts empty and is
// driven through its three inputs, then through its text fields directly; the second starts with a
// Persian date and is driven by its step clips.
TEST_F(PopformTest, DateFieldsTypeAcrossTheBoxesAndReadTheYearsCalendar) {
    auto form = std::make_shared<PopMenuFields>();
    form->addDateField(u"born");
    // Months count from 0 in fromLocal, so (2021, 2, 21) is 21 March 2021.
    form->addDateField(u"persian", Date::fromLocal(2021, 2, 21), true, true);  // 1 Farvardin 1400
    PopMenu1::popUp(u"", nullptr, formContent(form));
    frames(6);
    auto& born = static_cast<PopFieldDate&>(*body().getFields()[0]);
    EXPECT_TRUE(born.data().isNull()) << "no default: hints only";
    EXPECT_EQ(born.yearTF->text(), u"");
    int changes = 0;
    born.addEventListener(u"change", [&](platform::Event&) { ++changes; });
    tapObject(*Obj::get(u"up_dat_mc", &born));
    EXPECT_EQ(changes, 0) << "steps do nothing without a date";

    int typed = 0;
    // The field is set up a second time, now with a callback for the end of typing; the form's own
    // rows offer no place to hand one in. The variable typed counts its calls.
    born.setUp(u"born", std::nullopt, false, 1, 1, String(u"done"), [&] { ++typed; });
    born.yearInput()->focuseOnStageText();
    // A full box hands the focus to the next one: four digits for the year, two for the month, and
    // the second digit of the day ends the editing. Digits in Persian script count like any
    // others, so the month here reads as 2.
    nativeOf(*born.yearInput())->type(u"2019");
    EXPECT_TRUE(born.monthInput()->editing()) << "four digits move on to the month";
    nativeOf(*born.monthInput())->type(u"\u06F0\u06F2");  // Persian digits
    EXPECT_TRUE(born.dayInput()->editing());
    nativeOf(*born.dayInput())->type(u"31");
    EXPECT_FALSE(born.dayInput()->editing());
    EXPECT_EQ(typed, 1) << "the second digit of the day calls back at once";
    // The keyboard's done call may come a frame or two later. Waiting here shows that it does not
    // add a second call to the one made by the last digit.
    frames(2);
    EXPECT_EQ(typed, 1) << "and the keyboard's done call does not call again";
    // February 2019 has 28 days, so day 31 lands on 31 - 28 = 3 March, written with month index 2.
    EXPECT_EQ(*born.date(), Date::fromLocal(2019, 2, 3)) << "31 February counts on into March";

    // The done key after one digit of the day calls back through the input layer, once.
    born.dayInput()->focuseOnStageText();
    nativeOf(*born.dayInput())->replaceAll(u"4");
    EXPECT_TRUE(born.dayInput()->editing());
    EXPECT_EQ(typed, 1);
    nativeOf(*born.dayInput())->pressKey(platform::TextInputView::ACTION_KEY);
    frames(2);
    EXPECT_EQ(typed, 2);
    // Only the day was typed anew. Year 2019 and month 2 still stand in their boxes, which gives 4
    // February, month index 1.
    EXPECT_EQ(*born.date(), Date::fromLocal(2019, 1, 4));

    struct Case {
        const char16_t *y, *m, *d;
        std::optional<Date> expected;
    };
    // ShamsiToMiladi gives the month counted from 1 while fromLocal counts from 0, hence the minus
    // one.
    auto persian = [](double y, double m, double d) {
        auto g = Shamsi::ShamsiToMiladi(y, m, d);
        return Date::fromLocal(g[0], g[1] - 1, g[2]);
    };
    // The year alone decides the calendar: 2 is short for 1302, 1499 is still Persian, 1500 and
    // 1850 are Gregorian, while 1199, 1600 and 2101 give no date. Unlike the 31st of February, a
    // month 13 or a day 0 is not carried over but refused, as are a fraction, an empty box and an
    // exponent.
    const Case cases[] = {{u"2", u"1", u"1", persian(1302, 1, 1)},
                          {u"1499", u"1", u"1", persian(1499, 1, 1)},
                          {u"1500", u"1", u"1", Date::fromLocal(1500, 0, 1)},
                          {u"1600", u"1", u"1", std::nullopt},
                          {u"1850", u"1", u"1", Date::fromLocal(1850, 0, 1)},
                          {u"2101", u"1", u"1", std::nullopt},
                          {u"1199", u"1", u"1", std::nullopt},
                          {u"2020", u"13", u"1", std::nullopt},
                          {u"2020", u"1", u"0", std::nullopt},
                          {u"2020", u"1.5", u"1", std::nullopt},
                          {u"2020", u"", u"1", std::nullopt},
                          {u"2e3", u"1", u"1", std::nullopt}};
    // The texts are written straight into the boxes, past the input layer with its jumps and
    // callbacks, so that only the reading of the date is tested.
    for (const auto& c : cases) {
        born.yearTF->setText(c.y);
        born.monthTF->setText(c.m);
        born.dayTF->setText(c.d);
        EXPECT_EQ(born.date(), c.expected)
            << platform::toUtf8(String(c.y)) << "/" << platform::toUtf8(String(c.m));
    }

    // Persian steps: one month back from Farvardin 1400 is Esfand 1399; from 31 Shahrivar one
    // month on is clamped to 30 Mehr.
    auto& fa = static_cast<PopFieldDate&>(*body().getFields()[1]);
    EXPECT_EQ(fa.yearTF->text(), u"1400");
    EXPECT_EQ(fa.monthTF->text(), u"1");
    tapObject(*Obj::get(u"dw_mon_mc", &fa));
    EXPECT_EQ(fa.yearTF->text(), u"1399");
    EXPECT_EQ(fa.monthTF->text(), u"12");
    fa.showDate(persian(1400, 6, 31));
    tapObject(*Obj::get(u"up_mon_mc", &fa));
    EXPECT_EQ(fa.monthTF->text(), u"7");
    EXPECT_EQ(fa.dayTF->text(), u"30");
    // Mehr has 30 days, so one day after the 30th is the first of month 8.
    tapObject(*Obj::get(u"up_dat_mc", &fa));
    EXPECT_EQ(fa.monthTF->text(), u"8");
    EXPECT_EQ(fa.dayTF->text(), u"1");
}

// A time field holds only an hour and a minute; the date it gives is today's date with that time.
// The check box in the second row is tested for who may change it silently and who may not.
TEST_F(PopformTest, TimeAndCheckBoxFields) {
    platform::Clock::advance(0);
    auto form = std::make_shared<PopMenuFields>();
    form->addTimeField(u"at");
    form->addBooleanField(u"yes", true);
    PopMenu1::popUp(u"", nullptr, formContent(form));
    frames(6);
    auto& at = static_cast<PopFieldTime&>(*body().getFields()[0]);
    EXPECT_TRUE(at.data().isNull());
    // Today is taken from the platform's clock, the one the tests run on, and not from the system,
    // so the expected dates lie on the same day as the field's.
    const Date now(platform::Clock::epochMs());
    struct Case {
        const char16_t *h, *m;
        std::optional<Date> expected;
    };
    // The last valid minute is 23:59. Hour 24 and minute 60 are refused and not carried into the
    // next day or hour; a sign, a fraction or an empty box gives no time either.
    const Case cases[] = {{u"7", u"5", Date::fromLocal(now.fullYear(), now.month(), now.date(), 7, 5)},
                          {u"23", u"59", Date::fromLocal(now.fullYear(), now.month(), now.date(), 23, 59)},
                          {u"24", u"0", std::nullopt},
                          {u"0", u"60", std::nullopt},
                          {u"25", u"0", std::nullopt},
                          {u"-1", u"0", std::nullopt},
                          {u"7.5", u"0", std::nullopt},
                          {u"", u"5", std::nullopt}};
    for (const auto& c : cases) {
        at.houreTF->setText(c.h);
        at.minutesTF->setText(c.m);
        EXPECT_EQ(at.date(), c.expected)
            << platform::toUtf8(String(c.h)) << ":" << platform::toUtf8(String(c.m));
    }
    at.hourInput()->focuseOnStageText();
    // A Persian digit nine, typed through the native view. Together with the 30 set below it makes
    // 9:30, and the hour box later shows a plain "9".
    nativeOf(*at.hourInput())->replaceAll(u"\u06F9");
    nativeOf(*at.hourInput())->blur();
    at.minutesTF->setText(u"30");
    EXPECT_EQ(at.date(), Date::fromLocal(now.fullYear(), now.month(), now.date(), 9, 30));

    auto& yes = static_cast<PopFieldBoolean&>(*body().getFields()[1]);
    int changes = 0;
    yes.addEventListener(u"change", [&](platform::Event&) { ++changes; });
    EXPECT_TRUE(yes.data().asBool());
    // A tap is the user's own change: it flips the value and sends one event. The counter stays at
    // 1 below when code sets the value.
    tapObject(yes);
    EXPECT_FALSE(yes.data().asBool());
    EXPECT_EQ(changes, 1);
    yes.setData(true);
    EXPECT_EQ(changes, 1) << "setting the value sends nothing";
    // Here any text stands for a ticked box and null for an empty one; "x" checks it, null clears
    // it again.
    yes.update(Value(u"x"));
    EXPECT_TRUE(yes.checked());
    yes.update(Value::null());
    EXPECT_FALSE(yes.checked());

    // A body update gives new values by tag; the time field keeps its own.
    auto again = std::make_shared<PopMenuFields>();
    again.get()->addTimeField(u"at", Date::fromLocal(2020, 0, 1, 1, 1));
    again->addBooleanField(u"yes", true);
    // Both rows find their new value by tag. The box was cleared just before and is ticked again,
    // while the time keeps its hour 9 although the new form says 1:01.
    body().update(*again);
    EXPECT_EQ(at.houreTF->text(), u"9");
    EXPECT_TRUE(yes.checked());
}

// Setting up the body stops with an exception at the first row whose type it does not know. The
// rows before it stay in place; nothing after it is built, the buttons included.
TEST_F(PopformTest, AnUnknownFieldTypeStopsTheLayout) {
    auto form = std::make_shared<PopMenuFields>();
    form->addField(u"a");
    form->addField(u"b");
    // The type is overwritten in the list after the adds, since each add method stores a known
    // type by itself. The body is then set up directly, without opening a window.
    form->popFieldType[1] = 7;
    try {
        body().setUp(formContent(form), false);
        FAIL() << "no throw";
    } catch (const platform::TextError& e) {
        EXPECT_EQ(e.text(), u"This is undefined type of PopMenuField");
    }
    // Row 0 was laid out before row 1 stopped the work, so one field is left.
    EXPECT_EQ(body().getFields().size(), 1u);
    EXPECT_TRUE(body().buttons().empty() || !body().buttons()[0]) << "no entry after it is laid out";
}
