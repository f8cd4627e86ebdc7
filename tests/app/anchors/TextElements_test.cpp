// The title and paragraph elements: which field a title uses, its shaped text and re-layout on
// a new width, grouping, and a paragraph's three layouts (plain, scrolling, native) with its
// box, font sizes and the quiet move of its children. The test font: 10 units a glyph at
// size 20, lines 20 high.
#include "app/appManager/displayContentElemets/TextParag.h"
#include "app/appManager/displayContentElemets/TitleText.h"

#include "AnchorsTestEnv.h"
#include "app/ScrollDX.h"
#include "app/TextPutter.h"
#include "platform/core/Trace.h"

using appManager::displayContentElemets::TextParag;
using appManager::displayContentElemets::TitleText;
using platform::Container;
using platform::Event;
using platform::String;
using platform::TextField;

namespace {

// n Persian words of three letters.
String persianWords(int n) {
    String s;
    for (int i = 0; i < n; ++i) {
        if (i) s += u' ';
        s += String(3, i % 2 ? u'\u0628' : u'\u0633');
    }
    return s;
}

class ElementsTest : public AnchorsTest {
  protected:
    void SetUp() override {
        AnchorsTest::SetUp();
        start(400, 600);
    }
    // A title clip as the artwork builds it: its children first, then its constructor body.
    std::shared_ptr<TitleText> title(bool named, double w = 200) {
        auto t = std::make_shared<TitleText>();
        auto other = texttest::monoField(50, 30);
        other->setText(u"other");
        auto f = texttest::monoField(w, 30);
        f->setText(u"placeholder");
        if (named) f->setName(u"text_txt");
        t->addChild(other);
        t->addChild(f);
        t->onConstructed();
        host->stage().addChild(t);
        return t;
    }
    // A paragraph clip holding a field of w x h.
    std::shared_ptr<TextParag> paragraph(double w = 200, double h = 60) {
        auto p = std::make_shared<TextParag>();
        auto f = texttest::monoField(w, h);
        f->setText(u"from the artwork");
        p->addChild(f);
        p->onConstructed();
        host->stage().addChild(p);
        return p;
    }
};

TEST_F(ElementsTest, ATitleUsesItsNamedFieldOrElseItsFirst) {
    auto named = title(true);
    EXPECT_EQ(named->myText->name(), u"text_txt");
    EXPECT_FALSE(named->myText->multiline());
    EXPECT_EQ(named->myText->text(), u"");
    auto unnamed = title(false);
    EXPECT_EQ(unnamed->myText->boxWidth(), 50);  // the first text field
}

TEST_F(ElementsTest, ATitleIsShapedAndLaidOutAgainOnANewWidth) {
    auto t = title(true);
    const String persian = persianWords(2);
    t->setUp(persian);
    EXPECT_EQ(t->title, persian);
    EXPECT_NE(t->text(), persian);
    EXPECT_TRUE(t->arabicText);
    EXPECT_TRUE(t->replaceWithBitmap);
    t->setUp(u"abc", false, false, 0, false);
    EXPECT_EQ(t->text(), u"abc");

    // Forty glyphs do not fit 200: the field shrinks; a width of 300 is a box of 300 again,
    // with the stored title and options.
    t->setUp(String(40, u'a'), false, false, 0, false);
    EXPECT_LT(t->myText->scaleX(), 1);
    t->setWidth(300);
    EXPECT_EQ(t->title, String(40, u'a'));
    EXPECT_DOUBLE_EQ(t->myText->width(), 300);
    EXPECT_FALSE(t->arabicText);
    t->setText(u"xyz");  // every other option back to its default
    EXPECT_TRUE(t->arabicText);

    platform::TraceCapture log;
    t->color(0xFF0000);
    EXPECT_TRUE(log.contains("The color is : 16711680"));
    EXPECT_EQ(t->myText->textColor(), 0xFF0000u);
}

TEST_F(ElementsTest, WidthBeforeTheFirstSetUpLaysOutNothingWithEveryOptionOff) {
    auto t = title(true);
    t->setWidth(120);
    EXPECT_EQ(t->text(), u"");
    EXPECT_DOUBLE_EQ(t->myText->width(), 120);
}

TEST_F(ElementsTest, GroupingOfNumbers) {
    struct Case {
        const char16_t* title;
        int32_t range;
        const char16_t* direction;
        bool reverse;
        const char16_t* grouped;
    };
    const Case cases[] = {
        {u"123.5", 2, TitleText::RIGHT, false, u"1,23.5"},
        {u"123.5", 2, TitleText::LEFT, false, u"12,3.5"},
        {u"1234567", 3, TitleText::RIGHT, false, u"1,234,567"},
        {u"123.", 2, TitleText::RIGHT, false, u"1,23"},
        {u"123456", 2, TitleText::RIGHT, true, u"56,34,12"},
        {u"12", 5, TitleText::LEFT, false, u"12"},
        {u"12345", 2, u"UP", false, u"12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.title));
        EXPECT_EQ(TitleText::group(c.title, c.range, u",", c.direction, c.reverse), String(c.grouped));
    }
    // setUp2 shows the grouping but stores nothing.
    auto t = title(true);
    t->setUp2(u"1234.5", false, false, 0, false, 3);
    EXPECT_EQ(t->text(), u"1,234.5");
    EXPECT_EQ(t->title, u"");
}

TEST_F(ElementsTest, AParagraphTallerThanItsBoxScrolls) {
    auto p = paragraph(200, 60);
    EXPECT_DOUBLE_EQ(p->W, 200);
    EXPECT_DOUBLE_EQ(p->H, 60);
    EXPECT_EQ(p->myTextTF->text(), u"");
    EXPECT_EQ(p->myTextTF->parent(), p->forScrollContainer.get());
    EXPECT_EQ(p->fontSize0, 20);

    p->setUp(persianWords(40));
    ASSERT_GT(TextPutter::lastInfo_numLines, 3u);
    ASSERT_TRUE(p->scrollMC);
    EXPECT_EQ(p->scrollMC->target(), p->forScrollContainer);
    EXPECT_DOUBLE_EQ(p->scrollMC->maskRect().height, 60);
    EXPECT_DOUBLE_EQ(p->scrollMC->maskRect().width, 200);
    EXPECT_GT(p->scrollMC->targetRect().height, 60);
    EXPECT_TRUE(p->scrollMC->canMoveY());
    EXPECT_DOUBLE_EQ(p->height(), 60);

    // A drag upward moves the text.
    host->step(2);
    host->pointerDown(100, 50);
    for (int y = 45; y >= -35; y -= 10) {
        host->pointerMove(100, y);
        host->step();
    }
    host->pointerUp(100, -35);
    host->step(3);
    EXPECT_LT(p->forScrollContainer->y(), -20);

    // A short text afterwards: no scroller, the field's own height, back at the top.
    p->setUp(u"\u0633\u0644\u0627\u0645");
    EXPECT_FALSE(p->scrollMC);
    EXPECT_DOUBLE_EQ(p->forScrollContainer->y(), 0);
    EXPECT_DOUBLE_EQ(p->height(), p->myTextTF->height());
}

TEST_F(ElementsTest, WhenAParagraphNeverScrolls) {
    // One line, however small the box.
    auto tiny = paragraph(200, 5);
    tiny->setUp(u"\u0633\u0644\u0627\u0645");
    EXPECT_EQ(TextPutter::lastInfo_numLines, 1u);
    EXPECT_FALSE(tiny->scrollMC);
    // Long, but cut to its lines, or with the scroller switched off.
    auto cut = paragraph(200, 60);
    cut->setUp(persianWords(40), true, true, false, false, false, true, false, true, true, false, false, 0,
               true);
    EXPECT_FALSE(cut->scrollMC);
    auto off = paragraph(200, 60);
    off->setUp(persianWords(40), true, true, false, false, false, false);
    EXPECT_FALSE(off->scrollMC);
}

TEST_F(ElementsTest, LinksKeepTheParagraphALiveField) {
    // By default the paragraph is shown as strips over a hidden field.
    auto strips = paragraph(200, 200);
    strips->setUp(u"\u0633\u0644\u0627\u0645");
    EXPECT_FALSE(strips->myTextTF->visible());
    EXPECT_GT(strips->forScrollContainer->numChildren(), 1);
    // With live links the field stays, even with strips asked for.
    auto links = paragraph(200, 200);
    links->setUp(u"<a href=\"https://example.org\">link</a>", false, true, false, true);
    EXPECT_TRUE(links->myTextTF->visible());
    EXPECT_EQ(links->forScrollContainer->numChildren(), 1);
}

TEST_F(ElementsTest, FontSizesCountFromTheSizeAtCreation) {
    auto p = paragraph();
    p->increase(-100);
    EXPECT_EQ(p->myTextTF->defaultTextFormat().size, 0);
    p->increase(4);
    EXPECT_EQ(p->myTextTF->defaultTextFormat().size, 24);
    p->increase(4);
    EXPECT_EQ(p->myTextTF->defaultTextFormat().size, 24);
    p->changeFontSize(30, true);
    EXPECT_EQ(p->myTextTF->defaultTextFormat().size, 30);
}

TEST_F(ElementsTest, TheMoveIntoTheInnerContainerIsNotARemoval) {
    auto p = std::make_shared<TextParag>();
    auto f = texttest::monoField(100, 40);
    auto extra = Container::create();
    p->addChild(f);
    p->addChild(extra);
    host->stage().addChild(p);
    int removals = 0;
    f->addEventListener(Event::REMOVED, [&](Event&) { ++removals; });
    f->addEventListener(Event::REMOVED_FROM_STAGE, [&](Event&) { ++removals; });
    p->onConstructed();
    EXPECT_EQ(removals, 0);
    EXPECT_EQ(extra->parent(), p->forScrollContainer.get());
    EXPECT_EQ(p->getChildAt(0), p->forScrollContainer);
    // Later removals are heard as ever.
    p->forScrollContainer->removeChild(f);
    EXPECT_EQ(removals, 2);
}

TEST_F(ElementsTest, AParagraphMadeAroundAFieldOfTheCaller) {
    auto form = Container::create();
    host->stage().addChild(form);
    auto f = texttest::monoField(150, 80);
    f->setX(30);
    form->addChild(f);
    auto p = TextParag::create(10, f);
    EXPECT_EQ(f->parent(), p->forScrollContainer.get());
    EXPECT_EQ(f->x(), 0);
    EXPECT_DOUBLE_EQ(p->H, 90);
    EXPECT_DOUBLE_EQ(p->width(), 150);
    // Plain layout without a scroller, as the read-only form values ask.
    form->addChild(p);
    p->setUp(persianWords(30), true, true, false, false, false, false);
    EXPECT_FALSE(p->scrollMC);
}

TEST_F(ElementsTest, NativeModeShowsTheTextReadOnlyInTheNativeView) {
    platform::TraceCapture log;
    auto p = paragraph(200, 60);
    p->setUp(u"\u06A9\u06CC", true, true, false, false, true);
    ASSERT_TRUE(p->nativeText);
    EXPECT_TRUE(p->nativeText->onlyNativeText());
    auto native = p->nativeText->nativeView();
    ASSERT_TRUE(native);
    EXPECT_FALSE(native->editable());
    EXPECT_EQ(native->text(), u"\u0643\u064A");
    EXPECT_EQ(p->myTextTF->text(), u"\u0643\u064A");
    EXPECT_FALSE(p->scrollMC);
    EXPECT_TRUE(log.contains("Farsi input created for this text to make it native"));
    // The next layout takes the native view away.
    auto editor = p->nativeText;
    p->setUp(u"\u0633\u0644\u0627\u0645");
    EXPECT_FALSE(p->nativeText);
    EXPECT_EQ(editor->state(), FarsiInputCorrection::State::Detached);
}

}  // namespace
