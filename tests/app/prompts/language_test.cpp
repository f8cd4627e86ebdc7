// The language switcher: off as this app ships it, and on with the shipped language file,
// re-skinning the stage, remembering the choice across runs.
#include <fstream>

#include "app/FarsiInputCorrection.h"
#include "app/contents/multiLanguage/Language.h"
#include "app/orvessaEvents/LanguageEvent.h"
#include "platform/core/Error.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "tests/app/prompts/PromptsTestEnv.h"

using contents::Contents;
using contents::multiLanguage::Language;
using platform::String;
using platform::TextField;
using platform::TextFormat;
using platform::TextFormatAlign;

// Puts a copy of the shipped language file into the test's own application folder, where a test
// can overwrite it. Tests then start Contents with or without language support and switch
// languages through it, reading the results from Contents::lang, the static switches and the
// fields on the stage.
class LanguageTest : public PromptsTest {
  protected:
    void SetUp() override {
        // Must come first, as it creates the application folder the file is copied into.
        PromptsTest::SetUp();
        shipLanguageFile();
    }
    void TearDown() override {
        // These switches are static and resetRun() does not touch them, so an English test would
        // leave them set for the next one.
        FarsiInputCorrection::preventConvertor = false;
        FarsiInputCorrection::detectArabic = false;
        PromptsTest::TearDown();
    }
    void shipLanguageFile() {
        // Read and written as binary, so the Persian text keeps its exact bytes.
        std::ifstream in(std::filesystem::path(VELANDRA_SOURCE_DIR) / "Data/language.xml", std::ios::binary);
        writeAppFile("Data/language.xml", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    static std::shared_ptr<TextField> field(const char16_t* font, TextFormatAlign align,
                                            const char16_t* text = u"x") {
        auto f = TextField::create();
        TextFormat format(font, 20, 0x000000, false);
        format.align = align;
        // Set before the text, so that the text takes on this format when it is assigned.
        f->setDefaultTextFormat(format);
        f->setText(text);
        return f;
    }
    // A clip of two frames with the instance name the shipped file lists.
    static std::shared_ptr<platform::Clip> listedClip() {
        auto t = std::make_shared<platform::Timeline>();
        t->totalFrames = 2;
        auto c = platform::Clip::create();
        c->setTimeline(t);
        c->setName(u"frame_on_lang");
        return c;
    }
};

// The language file is in place here too, so it is the support argument left out of setUp that
// keeps the switcher off. Lookups then answer nullopt.
TEST_F(LanguageTest, SwitchedOffAsThisAppShipsIt) {
    writeAppFile("Data/data.xml", "<app><page id=\"home\"><title>home_l</title></page></app>");
    Contents::setUp();
    ASSERT_TRUE(Contents::lang) << "the object exists so that callers can read it";
    EXPECT_EQ(Contents::lang->t.size(), 0u);
    EXPECT_EQ(Contents::lang->t.get(u"back"), std::nullopt);
    EXPECT_EQ(Contents::lang->t.about_lable, std::nullopt);
    EXPECT_FALSE(Contents::lang->rtl());
    EXPECT_FALSE(Contents::lang->isArabic());
    EXPECT_FALSE(Contents::lang->id());
    EXPECT_FALSE(UnicodeStatic::deactiveConvertor) << "texts are shaped as Persian";
    EXPECT_FALSE(Contents::hasThisLanguage(u"fa"));
    EXPECT_EQ(Contents::getPage(u"home")->title, u"home_l") << "no substitution";
    EXPECT_THROW(Contents::changeLanguage(u"en"), platform::TextError);
}

TEST_F(LanguageTest, FirstStartWithSupportOnGivesPersianFromTheShippedFile) {
    // The title is a key of the language file, not a text to show.
    writeAppFile("Data/data.xml", "<app><page id=\"home\"><title>home_l</title></page></app>");
    Contents::setUp({}, true, false);
    // One reference serves through both switches below, because changeLanguage alters this object
    // instead of putting another in its place.
    auto& lang = *Contents::lang;
    EXPECT_EQ(lang.id(), u"fa");
    EXPECT_TRUE(lang.rtl());
    EXPECT_TRUE(lang.isArabic());
    EXPECT_EQ(lang.t.get(u"home_l"), u"خانه");
    EXPECT_EQ(lang.t.get(u"back"), u"بازگشت");
    EXPECT_EQ(lang.t.get(u"no_internet"), u"ارتباط با اینترنت برقرار نشده است.");
    EXPECT_EQ(lang.t.get(u"no_matches_found"), u"هیچ موردی یافت نشد");
    EXPECT_EQ(lang.t.size(), 8u);
    EXPECT_EQ(lang.t.declarations().size(), 8u);
    EXPECT_EQ(Contents::getPage(u"home")->title, u"خانه") << "page texts follow the language";
    EXPECT_TRUE(Contents::hasThisLanguage(u"ch"));
    EXPECT_FALSE(Contents::hasThisLanguage(u"de"));
    EXPECT_FALSE(UnicodeStatic::deactiveConvertor) << "no stage: the switches keep their values";

    Contents::changeLanguage(u"ch");  // listed, but with no texts
    // The key is still known and only its text is missing, so the answer is an empty string and
    // not the nullopt of a switched-off language.
    EXPECT_EQ(lang.t.get(u"home_l"), u"");
    EXPECT_EQ(lang.t.get(u"yes"), u"");
    EXPECT_FALSE(lang.rtl());
    // With support on, an unlisted language is accepted without an exception, in contrast to the
    // switched-off case.
    Contents::changeLanguage(u"de");  // not listed at all
    EXPECT_FALSE(lang.isArabic());
    EXPECT_EQ(lang.t.get(u"back"), u"");
}

// The fields and the clip are on the stage before setUp, at different depths, so they have to be
// found by walking down the tree. The field added later covers the other way in.
TEST_F(LanguageTest, EnglishReSkinsTheStageAndIsKeptForTheNextRun) {
    auto& stage = host->stage();
    auto yekan = field(u"B Yekan", TextFormatAlign::Right);
    auto yekanBold = field(u"B Yekan Bold", TextFormatAlign::Right, u"");
    auto other = field(u"Nazli", TextFormatAlign::Right);
    auto box = platform::Container::create();
    auto clip = listedClip();
    box->addChild(yekanBold);
    clip->addChild(other);
    stage.addChild(yekan);
    stage.addChild(box);
    stage.addChild(clip);

    Contents::setUp({}, true, true, &stage);
    auto lang = Contents::lang;
    EXPECT_EQ(clip->currentFrame(), 1) << "Persian's frame";
    int onStage = 0, onLanguage = 0, resized = 0;
    // The counters are attached after setUp, so they see only the switch to English and not the
    // first skinning.
    stage.addEventListener(orvessaEvents::LanguageEvent::LANGUAGE_CHANGED,
                           [&](platform::Event&) { ++onStage; });
    lang->addEventListener(orvessaEvents::LanguageEvent::LANGUAGE_CHANGED,
                           [&](platform::Event&) { ++onLanguage; });
    yekan->addEventListener(Language::EVENT_TEXT_RESIZED, [&](platform::Event&) { ++resized; });

    Contents::changeLanguage(u"en");
    EXPECT_EQ(onStage, 1);
    EXPECT_EQ(onLanguage, 1);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(lang->t.get(u"home_l"), u"Home");
    EXPECT_EQ(yekan->defaultTextFormat().font, u"Calibri");
    EXPECT_EQ(yekan->defaultTextFormat().align, TextFormatAlign::Left);
    EXPECT_EQ(yekan->getTextFormat().font, u"Calibri") << "applied to the text too";
    EXPECT_TRUE(yekan->embedFonts());
    EXPECT_EQ(yekanBold->defaultTextFormat().font, u"Calibri") << "found inside a plain container";
    // The bold font is replaced by the same Calibri as the plain one, with the weight carried by
    // the bold flag.
    EXPECT_EQ(yekanBold->defaultTextFormat().bold, true);
    EXPECT_EQ(yekanBold->text(), u"") << "an empty field stays empty";
    EXPECT_EQ(other->defaultTextFormat().font, u"Nazli") << "a font the language does not list";
    EXPECT_EQ(other->defaultTextFormat().align, TextFormatAlign::Right);
    EXPECT_EQ(clip->currentFrame(), 2);
    EXPECT_TRUE(UnicodeStatic::deactiveConvertor) << "no Persian shaping in English";
    EXPECT_TRUE(FarsiInputCorrection::preventConvertor);
    EXPECT_FALSE(FarsiInputCorrection::detectArabic);

    // An item added after the switch is re-skinned as it arrives.
    auto late = field(u"b yekan", TextFormatAlign::Right);
    stage.addChild(late);
    // No frame has run since addChild, so the change happens during the adding itself.
    EXPECT_EQ(late->defaultTextFormat().font, u"Calibri") << "font names compare in any case";

    // Back to Persian: every field gets its first format back.
    Contents::changeLanguage(u"fa");
    // Two different fonts had become Calibri, so the name alone could not tell which to restore:
    // the first format has to be remembered for each field.
    EXPECT_EQ(yekan->defaultTextFormat().font, u"B Yekan");
    EXPECT_EQ(yekan->defaultTextFormat().align, TextFormatAlign::Right);
    EXPECT_EQ(yekanBold->defaultTextFormat().bold, false);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_FALSE(UnicodeStatic::deactiveConvertor);

    Contents::changeLanguage(u"en");
    stage.removeChild(yekan);
    // Writes the stored objects out, clears the run's state and builds a new host. The old stage
    // reference is dead from here on, hence stage2.
    restart();
    auto& stage2 = host->stage();
    auto again = field(u"B Yekan", TextFormatAlign::Right);
    stage2.addChild(again);
    Contents::setUp({}, true, true, &stage2);
    // Read through Contents again, since the local lang still points at the first run's object.
    EXPECT_EQ(Contents::lang->id(), u"en") << "the saved choice wins over the file's";
    EXPECT_EQ(again->defaultTextFormat().font, u"Calibri");
    EXPECT_EQ(again->defaultTextFormat().align, TextFormatAlign::Left);
}

// Language itself throws for unclosed XML and for a missing file. Contents::setUp turns the same
// failure into a log line and carries on with an empty language object.
TEST_F(LanguageTest, AMissingOrBrokenFileIsReportedAndTheAppGoesOn) {
    Language direct;
    writeAppFile("Data/language.xml", "<language><texts>");
    EXPECT_THROW(direct.setUp(u"Data/language.xml"), platform::TextError);
    EXPECT_THROW(direct.setUp(u"Data/none.xml"), platform::TextError);

    // Started after the direct calls, so the line looked for can come only from Contents::setUp.
    platform::TraceCapture log;
    Contents::setUp({}, true);
    EXPECT_TRUE(log.contains("Language texts are not available"));
    ASSERT_TRUE(Contents::lang);
    EXPECT_EQ(Contents::lang->t.size(), 0u);
    EXPECT_FALSE(Contents::hasThisLanguage(u"fa"));
}
