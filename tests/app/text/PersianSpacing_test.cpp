// Blanks after word-final letters survive shaping, line breaking and justification, and the
// isolated heh is drawn as such: the app's fonts give the plain letter their initial heh,
// whose stroke runs on into the blank and joins the two words on the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/UnicodeStatic.h"
#include "platform/display/BitmapData.h"
#include "platform/display/TextField.h"
#include "platform/render/Renderer.h"
#include "tests/app/text/LayoutTestUtil.h"

using namespace platform;

namespace {

class PersianSpacingTest : public texttest::CacheTest {
  protected:
    static std::shared_ptr<TextField> field(double width) {
        auto f = TextField::create();
        f->setEmbedFonts(true);
        TextFormat format;
        format.font = u"Nazli";
        format.size = 18;
        f->setDefaultTextFormat(format);
        f->setWidth(width);
        f->setHeight(40);
        f->setMultiline(true);
        return f;
    }
    static std::shared_ptr<BitmapData> draw(const TextField& f) {
        auto shot = BitmapData::create(static_cast<int>(f.width()) + 4, static_cast<int>(f.textHeight()) + 8,
                                       false, 0xFFFFFFFF);
        drawInto(*shot, f, Matrix{});
        return shot;
    }
    static size_t wordCount(StringView text) {
        size_t n = 0;
        for (const String& w : platform::split(String(text), u" "))
            for (const String& part : platform::split(w, u"\r")) n += part.empty() ? 0 : 1;
        return n;
    }
};

TEST_F(PersianSpacingTest, WordFinalLettersKeepTheirBlankOnEveryLine) {
    // Word-final heh after a letter that does not join (isolated) and after one that does
    // (final), yeh and noon, mid-line and where the lines end.
    const char* phrases[] = {
        "دستگاه را روشن کنید",
        "این دستگاه را با دقت و حوصله نگه دارید و سپس در خانه بمانید",
        "کودک ساده و آزاده به خانه ی من آمد",
        "همین کتاب را بخوانید تا ذهن فرزندتان روشن شود",
        "راه دور و کوه بلند پیش روی ماست",
    };
    for (const char* phrase : phrases) {
        const String logical = S(phrase);
        for (const bool justify : {false, true}) {
            for (const double width : {400.0, 120.0}) {
                SCOPED_TRACE(std::string(phrase) + (justify ? " justified" : "") +
                             " width " + std::to_string(int(width)));
                auto f = field(width);
                UnicodeStatic::htmlText(*f, logical, false, false, justify);
                if (width < 200) {
                    EXPECT_GT(texttest::linesOf(*f).size(), 1u);
                }
                EXPECT_EQ(wordCount(f->text()), wordCount(logical)) << "two words ran together";

                // The plain heh draws exactly as the isolated form would.
                auto twin = field(width);
                String markup = f->htmlText();
                std::replace(markup.begin(), markup.end(), u'\u0647', u'\uFEE9');
                twin->setWordWrap(f->wordWrap());
                twin->setHtmlText(markup);
                auto a = draw(*f), b = draw(*twin);
                ASSERT_EQ(a->width(), b->width());
                ASSERT_EQ(a->height(), b->height());
                int differing = 0;
                for (int y = 0; y < a->height(); ++y)
                    for (int x = 0; x < a->width(); ++x) differing += a->getPixel32(x, y) != b->getPixel32(x, y);
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

}  // namespace
