/*
 * Turns the text and bitmap entries of an artwork into display objects. A text field gets its
 * format, flags and size first, then its text through one of the two hooks registered on Artwork.
 * A bitmap is read whole, measured from its header and only then decoded, with failures returned
 * as messages.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/artwork/Artwork.h"
#include "platform/artwork/ArtworkItems.h"
#include "platform/codec/Image.h"
#include "platform/core/FileRead.h"
#include "platform/core/Trace.h"
#include "platform/display/TextField.h"

namespace platform {

std::shared_ptr<DisplayObject> makeArtworkText(const TextSpec& s) {
    auto tf = TextField::create();
    tf->setName(s.name);
    TextFormat f;
    if (!s.font.empty()) f.font = s.font;
    f.size = s.size;
    f.color = s.color;
    f.bold = s.bold;
    f.italic = s.italic;
    if (!s.align.empty()) {
        if (auto a = parseAlign(s.align)) f.align = *a;
    }
    tf->setDefaultTextFormat(f);
    tf->setMultiline(s.multiline);
    tf->setWordWrap(s.wordWrap);
    tf->selectable = s.selectable;
    tf->setEmbedFonts(s.embedFonts);
    tf->setWidth(s.width);
    tf->setHeight(s.height);
    const auto& paragraph = Artwork::paragraphHook();
    // The paragraph hook fills the field itself, so it runs once format and width are set, and the
    // text hook is skipped. Empty text, or a field with only one of the two flags, takes the path
    // below.
    if (paragraph && s.multiline && s.wordWrap && !s.text.empty()) {
        paragraph(*tf, s.text);
        return tf;
    }
    const auto& hook = Artwork::textHook();
    tf->setText(hook ? hook(s.text) : s.text);
    return tf;
}

std::expected<std::shared_ptr<BitmapData>, std::string> loadArtworkBitmap(const std::string& path,
                                                                          uint64_t pixelsLeft) {
    auto bytes = files::readRegularFile(path, files::FileKind::ArtworkBitmap);
    if (!bytes) {
        if (bytes.error().code == std::errc::is_a_directory) return std::unexpected(std::string("it is a folder, not a file"));
        return std::unexpected(bytes.error().message);
    }
    if (auto info = codec::readImageInfo(*bytes)) {
        // Widening before the multiplication avoids int overflow: 50000 x 50000 is 2500000000,
        // above the 32-bit int maximum. A negative side counts as 0.
        const uint64_t pixels = uint64_t(std::max(info->width, 0)) * uint64_t(std::max(info->height, 0));
        if (pixels > pixelsLeft)
            return std::unexpected("its " + std::to_string(pixels) +
                                   " pixels would bring the artwork's pictures past " +
                                   std::to_string(Artwork::kMaxBitmapPixels) + " pixels in all");
    }
    auto img = codec::decodeImage(*bytes);
    if (!img) return std::unexpected(img.error());
    return *img;
}

}  // namespace platform
