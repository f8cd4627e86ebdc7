#pragma once
// A text field: plain or rich text laid out strictly left to right as given (the app hands
// it shaped, visual-order text), with the runtime's 2-unit gutter on every side. Glyphs,
// layout and drawing live in platform/text (link platform_text).
//
// Text positions and lengths are in 16-bit code units. Line breaks are stored as "\r":
// "\n" and "\r\n" in what is set become "\r", as the runtime does.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/TextFormat.h"

namespace platform {

namespace text {
struct Layout;
}

enum class TextFieldAutoSize { None, Left, Right, Center };
enum class TextFieldType { Dynamic, Input };

class TextField : public InteractiveObject {
  public:
    static constexpr double GUTTER = 2;
    // The runtime's defaults for a new field.
    static constexpr double DEFAULT_WIDTH = 100;
    static constexpr double DEFAULT_HEIGHT = 100;

    TextField();
    ~TextField() override;
    static std::shared_ptr<TextField> create() { return std::make_shared<TextField>(); }

    // ---- content
    const String& text() const { return text_; }
    // The whole text takes the default format.
    void setText(StringView t);
    void appendText(StringView t);
    // Replaces [begin, end) by t, in the default format.
    void replaceText(int begin, int end, StringView t);
    int length() const { return static_cast<int>(text_.size()); }

    // Rich text: FONT (FACE, SIZE, COLOR), B, I, U, A (HREF, TARGET), P (ALIGN), BR and
    // TEXTFORMAT (LEFTMARGIN, RIGHTMARGIN, INDENT, LEADING); other tags are skipped, their
    // content kept. Reading gives upper-case markup that reads back to the same markup.
    String htmlText() const;
    void setHtmlText(StringView html);
    bool condenseWhite = false;  // collapse white space of markup as HTML does

    // Format of text set from now on; setting merges the given properties into it.
    TextFormat defaultTextFormat() const { return defaultFormat_; }
    void setDefaultTextFormat(const TextFormat& f);
    // Format of [begin, end) (-1 = from the start / to the end); properties that vary across
    // the range are absent. An empty range reads the character at begin (the default format
    // when there is none).
    TextFormat getTextFormat(int begin = -1, int end = -1) const;
    // Sets the given properties on [begin, end); paragraph properties go to whole paragraphs.
    void setTextFormat(const TextFormat& f, int begin = -1, int end = -1);

    // The range as runs of equally formatted text, each with its complete format.
    std::vector<TextRun> getTextRuns(int begin = -1, int end = -1) const;
    // Replaces [begin, end) by the runs, each in its own format (missing properties from the
    // default format).
    void replaceTextRuns(int begin, int end, const std::vector<TextRun>& runs);
    void insertTextRuns(int index, const std::vector<TextRun>& runs) { replaceTextRuns(index, index, runs); }

    // Colour of all text and of the default format.
    uint32_t textColor() const;
    void setTextColor(uint32_t rgb);

    // ---- box and layout flags
    // The box in the field's own units (before its scale). width()/height() of DisplayObject
    // report the box as the parent sees it.
    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }
    // A field's width and height set its box (the text reflows), not its scale; the value is
    // what width()/height() then report.
    void setWidth(double w);
    void setHeight(double h) override;

    bool multiline() const { return multiline_; }
    void setMultiline(bool v) { changeTo(multiline_, v); }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool v);
    TextFieldAutoSize autoSize() const { return autoSize_; }
    void setAutoSize(TextFieldAutoSize a);
    // Glyphs from the app's own font files (true) or the installed device fonts (false).
    // An embedded field whose font is not among the app's fonts shows nothing and gives no
    // glyph rectangles, as the runtime does.
    bool embedFonts() const { return embedFonts_; }
    void setEmbedFonts(bool v);
    bool displayAsPassword() const { return displayAsPassword_; }
    void setDisplayAsPassword(bool v);

    TextFieldType type = TextFieldType::Dynamic;
    bool selectable = true;
    Watched<bool> border = false;
    Watched<uint32_t> borderColor = 0x000000u;
    Watched<bool> background = false;
    Watched<uint32_t> backgroundColor = 0xFFFFFFu;
    int maxChars = 0;  // 0 = no limit (applies to typing)
    String restrict;   // the runtime's restriction syntax; empty = none (applies to typing)
    bool mouseWheelEnabled = true;

    // ---- measurement (field coordinates include the gutter)
    double textWidth() const;
    double textHeight() const;
    int numLines() const;
    // Out-of-range lines give zeroed metrics (and a trace line).
    TextLineMetrics getLineMetrics(int lineIndex) const;
    // The glyph rectangle of a code unit; none for line breaks, characters without a glyph,
    // the second half of a surrogate pair, and every character of an embedded field whose
    // font is not embedded.
    std::optional<Rect> getCharBoundaries(int charIndex) const;
    int getLineIndexOfChar(int charIndex) const;  // -1 when out of range
    int getLineOffset(int lineIndex) const;       // first code unit of the line, -1 out of range
    int getLineLength(int lineIndex) const;       // with its line break, -1 out of range
    String getLineText(int lineIndex) const;      // without its line break
    // Field coordinates (scroll taken into account); -1 when no character is there.
    int getCharIndexAtPoint(double x, double y) const;
    int getLineIndexAtPoint(double x, double y) const;

    // ---- scrolling (lines counted from 1)
    int scrollV() const;
    void setScrollV(int line);
    int maxScrollV() const;
    int bottomScrollV() const;
    double scrollH() const;
    void setScrollH(double px);
    double maxScrollH() const;

    // ---- links
    // A click on linked text sends a TextEvent "link" (bubbling) from the field carrying the
    // address ("event:" prefix removed). Addresses other than "event:..." are then opened
    // through the opener, only for http, https, mailto and tel; anything else is logged and
    // left alone.
    using LinkOpener = std::function<void(const String& url, const String& target)>;
    static void setLinkOpener(LinkOpener opener);
    static bool isOpenableLink(StringView url);
    // What a click at a field point does (the click listener calls it); true when a link
    // was hit.
    bool activateLinkAt(double x, double y);

    // ---- display object
    Rect contentBounds() const override { return {0, 0, boxW_, boxH_}; }
    bool hitContent(double x, double y) const override { return contentBounds().contains(x, y); }
    bool drawsItself() const override { return true; }
    void drawSelf(cairo_t* cr) const override;

  private:
    const text::Layout& layout() const;
    void changed();  // text, formats or flags changed: relayout, auto size, clamp scroll
    void applyAutoSize();
    void normalizeParagraphs();
    int formatIndex(const TextFormat& complete);
    TextFormat completeFormat(const TextFormat& f) const;
    void setContent(String t, std::vector<uint32_t> fmt);
    void clampRange(int& begin, int& end) const;

    String text_;
    std::vector<uint32_t> charFormat_;  // one index into formats_ per code unit
    std::vector<TextFormat> formats_;   // complete formats, interned
    TextFormat defaultFormat_;

    double boxW_ = DEFAULT_WIDTH, boxH_ = DEFAULT_HEIGHT;
    bool multiline_ = false;
    bool wordWrap_ = false;
    TextFieldAutoSize autoSize_ = TextFieldAutoSize::None;
    bool embedFonts_ = false;
    bool displayAsPassword_ = false;
    int scrollV_ = 1;
    double scrollH_ = 0;

    mutable std::unique_ptr<text::Layout> layout_;
};

}  // namespace platform
