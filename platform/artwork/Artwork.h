#pragma once
// The artwork file: symbols with timelines, drawn shapes, bitmaps and text fields, as an
// authoring tool would have made them. The format is described in docs/artwork-format.md.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/display/Clip.h"

namespace platform {

class TextField;

// A fault in the file, with the place it was found.
class ArtworkError : public std::runtime_error {
public:
    ArtworkError(const std::string& file, int line, const std::string& element, const std::string& message);
    std::string file, element;
    int line;
};

class Artwork : public std::enable_shared_from_this<Artwork> {
public:
    // Throws ArtworkError for a file that cannot be read or is malformed.
    static std::shared_ptr<Artwork> load(const std::string& path);
    static std::shared_ptr<Artwork> parse(const std::string& xmlText, const std::string& fileName,
                                          const std::string& baseDir);

    // The artwork the app runs with: symbols linked to classes are built from it when code
    // creates those classes by name.
    static void setCurrent(std::shared_ptr<Artwork> a);
    static const std::shared_ptr<Artwork>& current();

    // Turns the logical text of an artwork text field into what the field shows (the app
    // registers its shaper here, so the file keeps texts in logical order).
    using TextHook = std::function<String(StringView text)>;
    static void setTextHook(TextHook hook);
    static const TextHook& textHook();
    // Lays the initial text of a word-wrapped multi-line field out (a paragraph needs its
    // lines broken by the app, not shaped as one line); without it the text hook serves.
    using ParagraphHook = std::function<void(TextField& field, StringView text)>;
    static void setParagraphHook(ParagraphHook hook);
    static const ParagraphHook& paragraphHook();

    // Symbols may hold symbols this many levels deep (the outermost counts); a deeper file is
    // refused, as its instances would exhaust the stack while they are built and drawn.
    static constexpr int kMaxNesting = 256;
    // All the pictures of an artwork hold at most this many pixels together (4 bytes each
    // once decoded); a picture named by several items is decoded once and counted once.
    static constexpr uint64_t kMaxBitmapPixels = 64'000'000;

    double width = 550, height = 400, frameRate = 30;
    uint32_t background = 0xFFFFFF;
    String documentSymbol;  // the symbol the stage shows

    bool hasSymbol(StringView id) const;
    // Builds an instance of a symbol: its linked class from the class registry (a class the
    // registry does not know gives a plain clip, with a log line), its timeline attached and
    // frame 1 placed, then onConstructed(). nullptr for an unknown symbol.
    std::shared_ptr<DisplayObject> instantiate(StringView symbolId) const;
    // The symbol linked to a class name ("a.b.C"); empty when none.
    String symbolForClass(StringView qualifiedName) const;
    // Creates an object of a linked class with its artwork; without artwork for it, the plain
    // registry object (or nullptr for an unknown class).
    std::shared_ptr<DisplayObject> createByClass(StringView qualifiedName) const;
    std::shared_ptr<DisplayObject> createDocument() const { return instantiate(documentSymbol); }

    struct Symbol;
    const Symbol* symbol(StringView id) const;

    Artwork();
    ~Artwork();

private:
    std::map<String, std::unique_ptr<Symbol>, std::less<>> symbols_;
    std::map<String, String, std::less<>> classToSymbol_;
    std::string baseDir_;
    friend struct ArtworkParser;
};

}  // namespace platform
