/*
 * Tests that drive the artwork loader from XML to a live display tree: markup goes in through load
 * (a file) or parse (a string with a file name for messages and a base folder), and createDocument
 * builds the objects that are then examined. Well-formed input is checked by walking the tree by
 * child names and moving the playhead; bad input is checked by the text of the ArtworkError it
 * raises. The cases share two pieces of global state, the class registry and the text hook, so
 * whatever a test sets there has to be taken back. Tests that need several files write them into a
 * temporary folder first and delete it at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/TextField.h"
#include "platform/events/EventDispatcher.h"
#include "platform/system/ClassRegistry.h"
#include "tests/support/HugeJpeg.h"

using namespace platform;

namespace {

// Stands in for an application class linked to a symbol, and records how much of the tree existed
// at the moment the construction hook ran.
class MainClip : public Clip {
public:
    // Starts at -1 so that a hook that never ran can be told from one that ran and found 0
    // children.
    int constructedChildren = -1;
    void onConstructed() override { constructedChildren = numChildren(); }
};

// Gives the full path of a fixture. With an empty name it gives the fixture folder itself, which
// some tests pass to parse as the base folder for picture names.
std::string fixture(const char* name) { return std::string(VELANDRA_SOURCE_DIR) + "/tests/fixtures/artwork/" + name; }

// The registry is one shared instance, so the class is added before each test and removed after
// it. googletest runs TearDown even when an ASSERT has ended the test body early, so the name does
// not leak into other tests.
struct ArtworkTest : ::testing::Test {
    void SetUp() override { ClassRegistry::instance().add<MainClip>(u"test.MainClip"); }
    void TearDown() override { ClassRegistry::instance().remove(u"test.MainClip"); }
};

// Covers frame 1 only: the document is examined as createDocument leaves it, with no move of the
// playhead.
TEST_F(ArtworkTest, LoadsTheSceneIntoTheExpectedTree) {
    // Has to exist before load, because the line about the skipped element is written during the
    // load.
    TraceCapture log;
    auto art = Artwork::load(fixture("scene.xml"));
    EXPECT_EQ(art->width, 750);
    EXPECT_EQ(art->height, 1334);
    EXPECT_EQ(art->frameRate, 24);
    EXPECT_EQ(art->background, 0xF7F4EEu);
    EXPECT_TRUE(log.contains("skipped unknown element <unknownThing>"));

    auto doc = art->createDocument();
    auto* main = dynamic_cast<MainClip*>(doc.get());
    // ASSERT rather than EXPECT, since the pointer is dereferenced right below; a plain Clip would
    // make the cast give null.
    ASSERT_NE(main, nullptr) << "a symbol linked to a registered class is built as that class";
    // onConstructed runs after frame 1's children exist: bg, mask shape, ball, title.
    EXPECT_EQ(main->constructedChildren, 4);
    EXPECT_EQ(main->totalFrames(), 20);
    EXPECT_EQ(main->frameOfLabel(u"home"), 10);

    auto ball = main->getChildByName(u"ball_mc");
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->mask(), nullptr) << "the masked layer's item is masked by the mask layer's item";
    // These are the values of the tween's first frame; the timeline test below measures its
    // halfway point from them.
    EXPECT_EQ(ball->x(), 0);
    EXPECT_EQ(ball->y(), 100);

    auto title = std::dynamic_pointer_cast<TextField>(main->getChildByName(u"title_txt"));
    ASSERT_NE(title, nullptr);
    // Strings compare by code unit, and the expected word is spelled in Arabic presentation forms.
    // The same word typed in ordinary Arabic letters looks alike but would not be equal.
    EXPECT_EQ(title->text(), u"ﺳﻼﻡ");
    // A format without a size yields 0 here, so a missing size fails the comparison instead of
    // reading an empty value.
    EXPECT_EQ(title->defaultTextFormat().size.value_or(0), 32);
    EXPECT_EQ(title->defaultTextFormat().align, TextFormatAlign::Right);
    EXPECT_EQ(title->x(), 40);
}

TEST_F(ArtworkTest, TimelineTweensSpansActionsAndUnknownClasses) {
    TraceCapture log;
    auto art = Artwork::load(fixture("scene.xml"));
    auto doc = std::dynamic_pointer_cast<Clip>(art->createDocument());
    ASSERT_TRUE(doc);
    int reachedHome = 0;
    // Must be attached before the playhead reaches the labelled frame, as an event sent with no
    // listener is not repeated. The lambda holds a reference to the local counter, which is enough
    // because the document is used only in this test.
    doc->addEventListener(u"REACHED_HOME", [&](Event&) { ++reachedHome; });

    // Fetched before the jump, so that the lookup on frame 6 can be compared with the very same
    // object.
    auto ball = doc->getChildByName(u"ball_mc");
    // (6 - 1) / (11 - 1) = 0.5, so x has gone from 0 to 50 and y from 100 to 150. Frame 6 also
    // lies within frames 5-8, so this one jump serves the checks on late_mc too.
    doc->gotoAndStop(6);  // halfway through the tween 1 -> 11
    EXPECT_EQ(doc->getChildByName(u"ball_mc"), ball) << "a placed child keeps its identity over its span";
    EXPECT_NEAR(ball->x(), 50, 1e-9);
    EXPECT_NEAR(ball->y(), 150, 1e-9);
    EXPECT_NEAR(ball->alpha(), 0.75, 1e-9);

    auto late = doc->getChildByName(u"late_mc");
    ASSERT_NE(late, nullptr) << "the item of frames 5-8 is there on frame 6";
    EXPECT_TRUE(log.contains("test.Unregistered")) << "an unknown linked class is logged";
    auto lateClip = std::dynamic_pointer_cast<Clip>(late);
    ASSERT_TRUE(lateClip) << "and built as a plain clip";
    EXPECT_NE(lateClip->getChildByName(u"inner_mc"), nullptr) << "nested symbols are built";

    // The label stands for frame 10, which is past the last frame of late_mc. The local pointers
    // still hold that object, so the null lookup below shows that it left the child list, not that
    // it was destroyed.
    doc->gotoAndStop(u"home");
    EXPECT_EQ(reachedHome, 1) << "the frame's dispatch action ran";
    EXPECT_EQ(doc->getChildByName(u"late_mc"), nullptr) << "removed when the playhead leaves its span";
}

TEST_F(ArtworkTest, MalformedFilesNameFileLineAndElement) {
    struct Case {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<artwork><symbol id='A'><frame n='x'/></symbol></artwork>", "bad.xml:1: <frame>: attribute n is not a number"},
        {"<artwork>\n<symbol id='A'>\n<clip symbol='Nope'/></symbol></artwork>", "bad.xml:3: <clip>: unknown symbol \"Nope\""},
        {"<artwork><symbol/></artwork>", "<symbol>: a symbol needs an id"},
        {"<artwork document='Gone'></artwork>", "the document symbol \"Gone\" is not defined"},
        {"<artwork><symbol id='A'>\n\n<shape><rect fill='blue'/></shape></symbol></artwork>", "bad.xml:3: <rect>: attribute fill is not a colour"},
        {"<artwork><symbol id='A'></artwork>", "bad.xml:1: <>: not well-formed XML"},
        {"<art/>", "the root element must be <artwork>"},
        {"<artwork><symbol id='A'><frame n='1e12'/></symbol></artwork>", "bad.xml:1: <frame>: attribute n is no frame number"},
        {"<artwork><symbol id='A'><clip symbol='A' to='-1e300'/></symbol></artwork>", "attribute to is no frame number"},
    };
    for (auto& c : cases) {
        try {
            Artwork::parse(c.xml, "bad.xml", ".");
            // Records the failure and lets the loop go on, so one accepted file does not hide the
            // results of the cases after it.
            ADD_FAILURE() << "no error for " << c.xml;
        } catch (const ArtworkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Two ways for a picture name to fail: a path that climbs out of the base folder, and a plain name
// with no file behind it. Both must already be refused by parse, before a document is asked for.
TEST_F(ArtworkTest, BitmapsMustStayBesideTheFile) {
    EXPECT_THROW(Artwork::parse("<artwork><symbol id='A'><bitmap src='../secret.png'/></symbol></artwork>", "a.xml", "."),
                 ArtworkError);
    EXPECT_THROW(Artwork::parse("<artwork><symbol id='A'><bitmap src='missing.png'/></symbol></artwork>", "a.xml", "."),
                 ArtworkError);
}

}  // namespace

namespace {

TEST_F(ArtworkTest, BitmapsLoadAndTextsPassTheTextHook) {
    // The hook is static and thus applies to every artwork; it stays set over both parse and
    // createDocument. The brackets make its effect visible in the text.
    Artwork::setTextHook([](StringView t) { return u"[" + String(t) + u"]"; });
    auto art = Artwork::parse(
        "<artwork document='A'><symbol id='A'><bitmap name='pic' src='red.png' x='5'/>"
        "<text name='t'>abc</text></symbol></artwork>",
        "inline.xml", fixture(""));
    auto doc = std::dynamic_pointer_cast<Clip>(art->createDocument());
    // Cleared before the first ASSERT, which would leave the function at once and pass the hook on
    // to later tests.
    Artwork::setTextHook(nullptr);
    auto pic = std::dynamic_pointer_cast<Bitmap>(doc->getChildByName(u"pic"));
    // Both the object and its pixels are needed: the lines below read through the two pointers.
    ASSERT_TRUE(pic && pic->bitmapData);
    EXPECT_EQ(pic->bitmapData->width(), 4);
    EXPECT_EQ(pic->bitmapData->height(), 2);
    // The high byte is alpha, so this is opaque red. (1, 1) lies in the second of the picture's
    // two rows.
    EXPECT_EQ(pic->bitmapData->getPixel32(1, 1), 0xFFFF0000u);
    EXPECT_EQ(pic->x(), 5);
    auto t = std::dynamic_pointer_cast<TextField>(doc->getChildByName(u"t"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(), u"[abc]");
}

}  // namespace

namespace {

TEST_F(ArtworkTest, IncludedFilesShareOneSetOfSymbols) {
    // The process id keeps test processes running at the same time out of each other's folders.
    auto dir = std::filesystem::temp_directory_path() / ("artwork-include-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so each file is complete
    // on disk before anything loads it.
    auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
    // Part refers to Leaf before Leaf is defined, so references have to be resolved after the
    // symbols are read.
    write("parts.xml",
          "<artwork><symbol id='Part' class='test.MainClip'><clip symbol='Leaf' name='leaf_mc'/></symbol>"
          "<symbol id='Leaf'><shape><rect width='4' height='4' fill='#123'/></shape></symbol></artwork>");
    // Including one file twice must not count as defining its symbols twice; compare clash.xml,
    // where a second definition of Leaf is an error.
    write("main.xml",
          "<artwork width='300' document='Main'><include src='parts.xml'/><include src='parts.xml'/>"
          "<symbol id='Main'><clip symbol='Part' name='part_mc'/></symbol></artwork>");
    write("clash.xml", "<artwork><include src='parts.xml'/><symbol id='Leaf'/></artwork>");
    write("broken.xml", "<artwork><include src='bad.xml'/></artwork>");
    write("bad.xml", "<artwork>\n<symbol id='B'><clip symbol='Nope'/></symbol></artwork>");

    auto art = Artwork::load((dir / "main.xml").string());
    EXPECT_EQ(art->width, 300);
    // The lookup from class to symbol has to cover symbols that came from an included file.
    EXPECT_EQ(art->symbolForClass(u"test.MainClip"), u"Part");
    auto doc = std::dynamic_pointer_cast<Container>(art->createDocument());
    ASSERT_TRUE(doc);
    auto part = std::dynamic_pointer_cast<Container>(doc->getChildByName(u"part_mc"));
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->getChildByName(u"leaf_mc"));

    struct Case {
        std::string xml;
        const char* expected;
    } cases[] = {
        {"<artwork><include src='../x.xml'/></artwork>", "must lie beside the artwork file"},
        {"<artwork><include/></artwork>", "an include needs a src"},
        {"<artwork><include src='gone.xml'/></artwork>", "m.xml:1: <include>: the included file \"gone.xml\" cannot be opened"},
    };
    for (auto& c : cases) {
        try {
            // m.xml is never written: the name serves the messages only, while includes are looked
            // up in the folder given last.
            Artwork::parse(c.xml, "m.xml", dir.string());
            ADD_FAILURE() << "no error for " << c.xml;
        } catch (const ArtworkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    try {
        Artwork::load((dir / "clash.xml").string());
        ADD_FAILURE() << "a symbol defined twice across files";
    } catch (const ArtworkError& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate symbol id \"Leaf\""), std::string::npos) << e.what();
    }
    try {
        Artwork::load((dir / "broken.xml").string());
        ADD_FAILURE() << "an error inside an included file";
    } catch (const ArtworkError& e) {
        // The fault is named in the included file, at its own line.
        EXPECT_NE(std::string(e.what()).find("bad.xml:2: <clip>: unknown symbol"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A symbol holding itself would be built without end; the file is refused where the loop closes.
TEST_F(ArtworkTest, SymbolsThatContainThemselvesAreRefused) {
    struct Case {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<artwork>\n<symbol id='TitleBand'><clip symbol='TitleBand'/></symbol></artwork>",
         "loop.xml:2: <clip>: symbol \"TitleBand\" contains itself"},
        {"<artwork><symbol id='A'><clip symbol='B'/></symbol>\n<symbol id='B'>\n"
         "<layer><clip symbol='A' from='5'/></layer></symbol></artwork>",
         "loop.xml:3: <clip>: symbol \"A\" contains itself: A > B > A"},
        {"<artwork><symbol id='Top'><clip symbol='A'/></symbol><symbol id='A'><clip symbol='B'/></symbol>"
         "<symbol id='B'><clip symbol='C'/></symbol><symbol id='C'><clip symbol='A'/></symbol></artwork>",
         "symbol \"A\" contains itself: A > B > C > A"},
    };
    for (auto& c : cases) {
        try {
            Artwork::parse(c.xml, "loop.xml", ".");
            ADD_FAILURE() << "no error for " << c.xml;
        } catch (const ArtworkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // A symbol used twice, or by many, is no loop.
    EXPECT_NO_THROW(Artwork::parse("<artwork><symbol id='L'/><symbol id='M'><clip symbol='L'/><clip symbol='L'/>"
                                   "</symbol><symbol id='N'><clip symbol='M'/><clip symbol='L'/></symbol></artwork>",
                                   "ok.xml", "."));

    auto dir = std::filesystem::temp_directory_path() / ("artwork-loop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The loop A > B > A spans two files. It closes at the clip in other.xml, so the message must
    // carry that file's name and line, not those of main.xml.
    std::ofstream(dir / "main.xml") << "<artwork document='A'><include src='other.xml'/>"
                                       "<symbol id='A'><clip symbol='B'/></symbol></artwork>";
    std::ofstream(dir / "other.xml") << "<artwork>\n<symbol id='B'><clip symbol='A'/></symbol></artwork>";
    try {
        Artwork::load((dir / "main.xml").string());
        ADD_FAILURE() << "a loop across included files";
    } catch (const ArtworkError& e) {
        EXPECT_NE(std::string(e.what()).find("other.xml:2: <clip>: symbol \"A\" contains itself"), std::string::npos)
            << e.what();
    }
    std::filesystem::remove_all(dir);
}

// s0 > s1 > ... : each symbol holds the next; the innermost draws a square.
std::string chain(int levels) {
    std::string xml = "<artwork document='s0'>\n";
    for (int i = 0; i < levels; ++i) {
        xml += "<symbol id='s" + std::to_string(i) + "'>";
        if (i + 1 < levels) xml += "<clip name='c' symbol='s" + std::to_string(i + 1) + "'/>";
        else xml += "<shape name='leaf'><rect width='4' height='4' fill='#123'/></shape>";
        xml += "</symbol>\n";
    }
    return xml + "</artwork>\n";
}

// Symbols nested past the limit would exhaust the stack while built and drawn: the file is
// refused at the clip where the limit is passed, before anything is built.
TEST_F(ArtworkTest, SymbolsNestedPastTheLimitAreRefused) {
    // Exactly at the limit, the chain must still be accepted and built in full.
    auto art = Artwork::parse(chain(Artwork::kMaxNesting), "deep.xml", ".");
    auto doc = std::dynamic_pointer_cast<Container>(art->createDocument());
    // Starts at 1 for the document itself. The walk ends at the innermost symbol, whose only child
    // is named leaf, so the lookup of c finds nothing there.
    int levels = 1;
    for (auto c = doc; c && c->getChildByName(u"c"); c = std::dynamic_pointer_cast<Container>(c->getChildByName(u"c")))
        ++levels;
    EXPECT_EQ(levels, Artwork::kMaxNesting);

    // The first depth is just one level too many. The second shows that the check itself gets
    // through a very long chain and still reports it as an ordinary error.
    for (int depth : {Artwork::kMaxNesting + 1, 50000}) {
        try {
            Artwork::parse(chain(depth), "deep.xml", ".");
            ADD_FAILURE() << "no error at " << depth << " levels";
        } catch (const ArtworkError& e) {
            // The symbol whose clip makes the chain one level too deep, on its own line.
            int holder = depth - Artwork::kMaxNesting - 1;
            std::string want = "deep.xml:" + std::to_string(holder + 2) + ": <clip>: symbol \"s" +
                               std::to_string(holder) + "\" nests symbols more than " +
                               std::to_string(Artwork::kMaxNesting) + " levels deep";
            EXPECT_EQ(std::string(e.what()), want);
        }
    }
}

// What cannot be read says which file and why, on one line.
TEST_F(ArtworkTest, UnreadableFilesAndMisplacedIncludesSayWhichFileAndWhy) {
    auto dir = std::filesystem::temp_directory_path() / ("artwork-messages-" + std::to_string(::getpid()));
    // Folders that bear file names: they exist, so a mere test for existence would let them
    // through to the reader.
    std::filesystem::create_directories(dir / "velandra.xml");
    std::filesystem::create_directories(dir / "pic.png");
    auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
    write("self.xml", "<artwork document='Main'>\n<include src='self.xml'/><symbol id='Main'/></artwork>");
    write("folderpic.xml", "<artwork>\n<symbol id='A'>\n<bitmap src='pic.png'/></symbol></artwork>");
    write("main.xml", "<artwork document='A'><include src='part.xml'/><symbol id='A'><clip symbol='B'/></symbol></artwork>");
    write("part.xml", "<artwork>\n<include src='more.xml'/><symbol id='B'/></artwork>");
    write("more.xml", "<artwork><symbol id='C'/></artwork>");

    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {"velandra.xml", (dir / "velandra.xml").string() + ":0: <>: the artwork file is a folder, not a file"},
        {"self.xml", (dir / "self.xml").string() + ":2: <include>: the file includes itself"},
        {"folderpic.xml", (dir / "folderpic.xml").string() +
                              ":3: <bitmap>: cannot read bitmap \"pic.png\": it is a folder, not a file"},
    };
    for (auto& c : cases) {
        try {
            Artwork::load((dir / c.file).string());
            ADD_FAILURE() << "no error for " << c.file;
        } catch (const ArtworkError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }

    // An include in an included file stays unread, and one line says so.
    TraceCapture log;
    auto art = Artwork::load((dir / "main.xml").string());
    EXPECT_TRUE(art->hasSymbol(u"B"));
    // C is defined only in more.xml, so its absence shows that the nested include was not
    // followed. The load succeeds all the same: this is a warning, not an error.
    EXPECT_FALSE(art->hasSymbol(u"C"));
    auto warnings = log.lines(TraceLevel::warning);
    // The capture began after the failing cases, so the count covers this one load. It has to be
    // an ASSERT because element 0 is read next.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "artwork: " + (dir / "part.xml").string() +
                               ":2: <include> is read from the main artwork file only; \"more.xml\" is not included");
    std::filesystem::remove_all(dir);
}

// A picture named by many items is decoded once; all pictures together stay under the bound.
TEST_F(ArtworkTest, PicturesAreDecodedOnceAndBoundedTogether) {
    std::string items;
    // Alternates two spellings of one path, so sharing has to go by the file meant and not by the
    // text of the attribute.
    for (int i = 0; i < 20; ++i) items += i % 2 ? "<bitmap src='red.png'/>" : "<bitmap src='./red.png'/>";
    auto art = Artwork::parse("<artwork document='A'><symbol id='A'>" + items + "</symbol></artwork>", "many.xml",
                              fixture(""));
    auto doc = std::dynamic_pointer_cast<Container>(art->createDocument());
    ASSERT_EQ(doc->numChildren(), 20);
    std::set<const BitmapData*> pixels;
    // Collects the addresses of the pixel objects. All the items are alive at once, so equal
    // addresses mean one shared object: 20 items must leave one entry.
    for (auto& c : doc->children()) pixels.insert(std::dynamic_pointer_cast<Bitmap>(c)->bitmapData.get().get());
    EXPECT_EQ(pixels.size(), 1u);

    // Two copies of one 291-byte file of 6000 x 6600 pixels: the second is over the bound.
    auto dir = std::filesystem::temp_directory_path() / ("artwork-pixels-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Binary mode keeps the JPEG bytes from being altered by line-end translation on platforms
    // that do it.
    for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(dir / name, std::ios::binary) << testjpeg::hugeJpeg(6000, 6600);
    const std::string twice = "<artwork>\n<symbol id='A'>\n<bitmap src='a.jpg'/><bitmap src='a.jpg'/>\n<bitmap src='b.jpg'/></symbol></artwork>";
    try {
        Artwork::parse(twice, "two.xml", dir.string());
        ADD_FAILURE() << "no error for two pictures past the bound";
    } catch (const ArtworkError& e) {
        EXPECT_EQ(std::string(e.what()), "two.xml:4: <bitmap>: cannot read bitmap \"b.jpg\": its 39600000 pixels would "
                                         "bring the artwork's pictures past 64000000 pixels in all");
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ArtworkTest, DesignSizeAndFrameRateMustBeUsable) {
    // Zero, negative, infinite and not-a-number values are all unusable. 1e400 is beyond the range
    // of a double, so it cannot be taken as a finite size or rate.
    for (const char* attrs : {"width='0'", "width='-10'", "width='1e400'", "height='0'", "height='NaN'",
                              "height='1e400'", "frameRate='0'", "frameRate='-1'", "frameRate='1e400'"}) {
        std::string xml = std::string("<artwork ") + attrs + "/>";
        try {
            Artwork::parse(xml, "size.xml", ".");
            ADD_FAILURE() << "no error for " << xml;
        } catch (const ArtworkError& e) {
            // Stops at the word attribute, leaving the name and the reason open, since the same
            // check serves all three attributes.
            EXPECT_NE(std::string(e.what()).find("size.xml:1: <artwork>: attribute "), std::string::npos) << e.what();
        }
    }
    // The accepted side: a fraction and a height of 1 are fine. 375.5 is exact in binary, so it
    // can be compared for equality.
    auto art = Artwork::parse("<artwork width='375.5' height='1' frameRate='60'/>", "size.xml", ".");
    EXPECT_EQ(art->width, 375.5);
    EXPECT_EQ(art->frameRate, 60);
}

}  // namespace
