/*
 * Turns an XML artwork file, and the files it includes, into symbols with shared timelines, and
 * builds display objects from them on demand. Parsing goes in phases whose order matters: load the
 * sources, register the ids of all files, parse the symbols, then check nesting and the document
 * symbol. Each placement ends up with a factory closure; for a clip item that closure calls back
 * into instantiate, so a tree of symbols is built by recursion at run time. Errors in the input
 * are thrown as ArtworkError with file and line, before an artwork is returned.
 */
#include "platform/artwork/Artwork.h"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "platform/artwork/ArtworkItems.h"
#include "platform/core/FileRead.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

namespace platform {

ArtworkError::ArtworkError(const std::string& f, int l, const std::string& e, const std::string& m)
    : std::runtime_error(f + ":" + std::to_string(l) + ": <" + e + ">: " + m), file(f), element(e), line(l) {}

// One parsed symbol. An empty className means that instances are plain clips.
struct Artwork::Symbol {
    String id;
    String className;
    // Created empty when the id is registered and filled by parseSymbol. Clips made from the
    // symbol all point to this one timeline, so changing it later would change them together.
    std::shared_ptr<Timeline> timeline;
};

// Constructor and destructor are defined here, after Symbol, because destroying the owned symbols
// needs the complete type, which the header does not have.
Artwork::Artwork() = default;
Artwork::~Artwork() = default;

namespace {
// A function-local static is built on first use, so the slot does not depend on the order in which
// other globals are initialised.
std::shared_ptr<Artwork>& currentSlot() {
    static std::shared_ptr<Artwork> a;
    return a;
}
}  // namespace

namespace {
Artwork::TextHook& hookSlot() {
    static Artwork::TextHook h;
    return h;
}
}  // namespace

void Artwork::setTextHook(TextHook hook) { hookSlot() = std::move(hook); }
const Artwork::TextHook& Artwork::textHook() { return hookSlot(); }

Artwork::ParagraphHook& paragraphHookSlot() {
    static Artwork::ParagraphHook h;
    return h;
}
void Artwork::setParagraphHook(ParagraphHook hook) { paragraphHookSlot() = std::move(hook); }
const Artwork::ParagraphHook& Artwork::paragraphHook() { return paragraphHookSlot(); }

// The slot shares ownership. Replacing the artwork may free the old one, and from then on the clip
// factories of its placements return null.
void Artwork::setCurrent(std::shared_ptr<Artwork> a) { currentSlot() = std::move(a); }
const std::shared_ptr<Artwork>& Artwork::current() { return currentSlot(); }

struct ArtworkParser;

// The pictures of one artwork, by their name beside it.
struct ArtworkBitmaps {
    // Keyed by the normalised relative path, so two spellings of one path meet in one entry.
    std::map<std::string, std::shared_ptr<BitmapData>> decoded;
    // Running total over all files of the artwork, counted against Artwork::kMaxBitmapPixels.
    uint64_t pixels = 0;
};

// A clip item naming a symbol: the edges along which instances are built.
struct ClipRef {
    String from, to;
    // The parser of the file that holds the clip, so that an error found after parsing still names
    // the right file and line.
    const ArtworkParser* parser;
    pugi::xml_node node;
};

// Reads one file into the shared Artwork. It keeps references to the text and the file name, so
// both must outlive it; refs and bitmaps are set by Artwork::parse before parseSymbols, and
// bitmapFor relies on bitmaps being set.
struct ArtworkParser {
    const std::string& text;
    const std::string& file;
    Artwork& art;
    // Byte offset of the first character of each line, ascending as lineOf's binary search
    // requires. "ab\ncd" gives 0 and 3.
    std::vector<size_t> lineStarts;
    std::vector<ClipRef>* refs = nullptr;
    ArtworkBitmaps* bitmaps = nullptr;
    String currentSymbol;
    bool included = false;  // a file named by the main file's <include>

    ArtworkParser(const std::string& t, const std::string& f, Artwork& a) : text(t), file(f), art(a) {
        lineStarts.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') lineStarts.push_back(i + 1);
    }

    // The number of line starts at or before the offset is the line number counted from 1. With
    // starts 0 and 3, offset 2 gives 1 and offset 4 gives 2. A negative offset means an unknown
    // position and gives 0.
    int lineOf(ptrdiff_t offset) const {
        if (offset < 0) return 0;
        auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), static_cast<size_t>(offset));
        return static_cast<int>(it - lineStarts.begin());
    }
    int lineOf(const pugi::xml_node& n) const { return lineOf(n.offset_debug()); }

    // Does not return. Callers count on that: they go on to use values that are valid only if the
    // check before them passed.
    [[noreturn]] void fail(const pugi::xml_node& n, const std::string& msg) const {
        throw ArtworkError(file, lineOf(n), n.name(), msg);
    }
    void skip(const pugi::xml_node& n) const {
        warn("artwork: " + file + ":" + std::to_string(lineOf(n)) + ": skipped unknown element <" + n.name() +
              ">");
    }

    static String str(const pugi::xml_attribute& a) { return fromUtf8(a.as_string()); }
    // A missing attribute gives the default, but one that is present and not a number is an error,
    // so a typing mistake is not silently replaced by the default.
    double num(const pugi::xml_node& n, const char* name, double def) const {
        auto a = n.attribute(name);
        if (!a) return def;
        double v = number::toNumber(fromUtf8(a.as_string()));
        if (number::isNaN(v)) fail(n, std::string("attribute ") + name + " is not a number: \"" + a.as_string() + "\"");
        return v;
    }
    // The stage is sized from these; nothing sensible can be drawn outside the range.
    static constexpr double kMaxDesignSide = 100000;
    // Both ends are allowed. The default passes through the same test, so it has to lie in the
    // range as well.
    double within(const pugi::xml_node& n, const char* name, double def, double lo, double hi) const {
        double v = num(n, name, def);
        if (!(v >= lo && v <= hi))
            fail(n, std::string("attribute ") + name + " must be from " + toUtf8(number::toString(lo)) + " to " +
                        toUtf8(number::toString(hi)) + ": \"" + n.attribute(name).as_string() + "\"");
        return v;
    }
    // Frame numbers become ints: anything beyond this many frames is a damaged file.
    static constexpr double kMaxFrames = 1000000;
    // The limit keeps the cast to int defined. The cast drops the fraction: 2.7 becomes 2, and 0.5
    // becomes 0, which callers that need a frame from 1 refuse. Negative numbers pass here and are
    // left to the caller.
    int frameNumber(const pugi::xml_node& n, const char* name, int def) const {
        double v = num(n, name, def);
        if (!(v >= -kMaxFrames && v <= kMaxFrames))
            fail(n, std::string("attribute ") + name + " is no frame number: \"" + n.attribute(name).as_string() + "\"");
        return static_cast<int>(v);
    }
    // The default counts only when the attribute is missing. A value other than exactly "true",
    // "1" or "yes" gives false, even where the default is true.
    bool flag(const pugi::xml_node& n, const char* name, bool def) const {
        auto a = n.attribute(name);
        if (!a) return def;
        std::string v = a.as_string();
        return v == "true" || v == "1" || v == "yes";
    }
    uint32_t color(const pugi::xml_node& n, const char* name, uint32_t def) const {
        auto a = n.attribute(name);
        if (!a) return def;
        auto c = parseColor(a.as_string());
        if (!c) fail(n, std::string("attribute ") + name + " is not a colour: \"" + a.as_string() + "\"");
        return *c;
    }

    // The main file's root: design size, frame rate, background and document symbol.
    void parseHeader(const pugi::xml_node& root) {
        if (std::string(root.name()) != "artwork") fail(root, "the root element must be <artwork>");
        art.width = within(root, "width", 550, 1, kMaxDesignSide);
        art.height = within(root, "height", 400, 1, kMaxDesignSide);
        art.frameRate = within(root, "frameRate", 30, 0.01, 1000);
        art.background = color(root, "background", 0xFFFFFF);
        // Only recorded here, since no symbol is registered yet; checkDocument tests it once they
        // are.
        art.documentSymbol = str(root.attribute("document"));
    }

    // Symbols may refer to each other in any order and across included files: every file
    // registers its ids before any symbol is parsed.
    void registerSymbols(const pugi::xml_node& root) {
        if (std::string(root.name()) != "artwork") fail(root, "the root element must be <artwork>");
        for (auto s : root.children("symbol")) {
            String id = str(s.attribute("id"));
            if (id.empty()) fail(s, "a symbol needs an id");
            // The map belongs to the artwork, so ids must be unique across the main file and its
            // includes, not just within one file.
            if (art.symbols_.count(id)) fail(s, "duplicate symbol id \"" + toUtf8(id) + "\"");
            auto sym = std::make_unique<Artwork::Symbol>();
            sym->id = id;
            // Stored in the same normalised form that symbolForClass looks up, otherwise the link
            // would not be found.
            sym->className = ClassRegistry::normalise(str(s.attribute("class")));
            // The empty timeline lets other symbols refer to this one before its contents have
            // been read.
            sym->timeline = std::make_shared<Timeline>();
            // If several symbols name one class, the one registered last is found by class; the
            // others can still be reached by id.
            if (!sym->className.empty()) art.classToSymbol_[sym->className] = id;
            art.symbols_.emplace(id, std::move(sym));
        }
    }

    void parseSymbols(const pugi::xml_node& root) {
        for (auto n : root.children()) {
            if (n.type() != pugi::node_element) continue;
            std::string name = n.name();
            if (name == "symbol") {
                // makeFactory records this id as the holder of each clip it meets, which gives
                // checkNesting its edges.
                currentSymbol = str(n.attribute("id"));
                // The lookup succeeds because registerSymbols has already gone through the same
                // elements.
                parseSymbol(n, *art.symbols_.at(currentSymbol));
            }
            else if (name == "include" && included)
                warn("artwork: " + file + ":" + std::to_string(lineOf(n)) +
                     ": <include> is read from the main artwork file only; \"" + n.attribute("src").as_string() +
                     "\" is not included");
            else if (name != "include")
                skip(n);
        }
    }

    // <include src="name.xml"/>: a file beside the main one whose symbols join this artwork.
    std::string includeName(const pugi::xml_node& n) const {
        std::string src = n.attribute("src").as_string();
        if (src.empty()) fail(n, "an include needs a src");
        // Just a bare file name passes. The name is later compared and joined as written, so even
        // "./menu.xml" is refused.
        if (src.find('/') != std::string::npos || src.find('\\') != std::string::npos || src == "." ||
            src == "..")
            fail(n, "an included file must lie beside the artwork file: \"" + src + "\"");
        return src;
    }

    // An artwork without a document symbol is accepted. A wrong one is reported at the main file's
    // root, where the attribute stands.
    void checkDocument(const pugi::xml_node& root) const {
        if (!art.documentSymbol.empty() && !art.hasSymbol(art.documentSymbol))
            fail(root, "the document symbol \"" + toUtf8(art.documentSymbol) + "\" is not defined");
    }

    // On an unknown element ok becomes false and the returned action must be ignored; incomplete
    // known actions are errors instead.
    FrameAction parseAction(const pugi::xml_node& a, bool& ok) {
        FrameAction fa;
        ok = true;
        std::string k = a.name();
        if (k == "stop") {
            fa.kind = FrameAction::Kind::Stop;
        } else if (k == "play") {
            fa.kind = FrameAction::Kind::Play;
        } else if (k == "goto") {
            bool play = flag(a, "play", false);
            fa.kind = play ? FrameAction::Kind::GotoAndPlay : FrameAction::Kind::GotoAndStop;
            fa.frame = frameNumber(a, "frame", 0);
            fa.label = str(a.attribute("label"));
            // Frame 0 stands for "not given", so a goto by label leaves frame at 0. Giving both a
            // frame and a label is accepted, and both are stored.
            if (fa.frame <= 0 && fa.label.empty()) fail(a, "goto needs a frame or a label");
        } else if (k == "dispatch") {
            fa.kind = FrameAction::Kind::Dispatch;
            // The label field carries the event name for a dispatch.
            fa.label = str(a.attribute("event"));
            if (fa.label.empty()) fail(a, "dispatch needs an event name");
        } else {
            skip(a);
            ok = false;
        }
        return fa;
    }

    // Appends in document order, so a frame described by several elements collects the actions of
    // all of them. The map entry is made only for a known action, so a frame with none gets no
    // empty list.
    void addActions(Timeline& t, int frame, const pugi::xml_node& holder) {
        for (auto a : holder.children()) {
            if (a.type() != pugi::node_element) continue;
            bool ok;
            FrameAction fa = parseAction(a, ok);
            if (ok) t.actions[frame].push_back(fa);
        }
    }

    // Works in two passes. The first takes labels, actions and the list of layers; the second
    // collects the items. Placements are completed only afterwards, because the last frame and the
    // mask layers are known only when everything has been read.
    void parseSymbol(const pugi::xml_node& s, Artwork::Symbol& sym) {
        Timeline& t = *sym.timeline;
        // 0 means that the length is not declared and follows from the highest frame number used.
        int declared = frameNumber(s, "frames", 0);
        int maxFrame = std::max(1, declared);
        std::vector<std::pair<pugi::xml_node, int>> layers;  // node, layer index
        int layerIndex = 0;
        bool looseItems = false;
        for (auto n : s.children()) {
            if (n.type() != pugi::node_element) continue;
            std::string name = n.name();
            if (name == "label") {
                int f = frameNumber(n, "frame", 0);
                String label = str(n.attribute("name"));
                if (f < 1 || label.empty()) fail(n, "a label needs a frame (from 1) and a name");
                t.labels.emplace_back(label, f);
                maxFrame = std::max(maxFrame, f);
            } else if (name == "frame") {
                int f = frameNumber(n, "n", 0);
                if (f < 1) fail(n, "a frame needs n (from 1)");
                if (auto l = n.attribute("label")) t.labels.emplace_back(str(l), f);
                addActions(t, f, n);
                maxFrame = std::max(maxFrame, f);
            } else if (name == "action") {
                int f = frameNumber(n, "frame", 0);
                if (f < 1) fail(n, "an action needs a frame (from 1)");
                addActions(t, f, n);
                maxFrame = std::max(maxFrame, f);
            } else if (name == "layer") {
                layers.emplace_back(n, layerIndex++);
            } else if (isItem(name)) {
                // Only a note that such items exist; collectItems walks the symbol again to read
                // them.
                looseItems = true;
            } else {
                skip(n);
            }
        }
        // Items written straight in the symbol form one bottom layer.
        std::vector<PendingItem> pending;
        // Mask layer name to the depth of its mask. It is filled for all layers before any
        // maskedBy is resolved, so a layer may name a mask layer written after it.
        std::map<String, int> maskLayerDepth;
        // Base 0 puts these items at depths 1, 2 and so on, below the first layer, which starts at
        // 1001.
        if (looseItems) collectItems(s, 0, pending, maxFrame);
        for (auto& [node, idx] : layers) {
            // Layers get depth bands of 1000 in document order: the first layer's items start at
            // 1001, the second's at 2001. Later layers therefore lie on top.
            int base = (idx + 1) * 1000;
            if (flag(node, "mask", false)) {
                String lname = str(node.attribute("name"));
                if (lname.empty()) fail(node, "a mask layer needs a name");
                // The mask is the first item of its layer, the one to which collectItems gives
                // depth base + 1. For the second layer that is 2001.
                maskLayerDepth[lname] = base + 1;
            }
            collectItems(node, base, pending, maxFrame);
        }
        // A declared length wins even over content that reaches further: with frames="10" and a
        // label on frame 20 the symbol still has 10 frames.
        if (declared > 0) maxFrame = declared;
        t.totalFrames = maxFrame;
        // Labels come from both <label> and <frame> in any order. The stable sort keeps document
        // order among labels of the same frame.
        std::stable_sort(t.labels.begin(), t.labels.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        for (auto& p : pending) {
            // Resolves the -1 of an open end and cuts longer items to the symbol's length.
            if (p.placement.lastFrame < 0 || p.placement.lastFrame > maxFrame) p.placement.lastFrame = maxFrame;
            // Also catches an item that starts after a declared end: from="12" in a symbol of 10
            // frames gets last frame 10, and 12 > 10 fails.
            if (p.placement.firstFrame > p.placement.lastFrame)
                fail(p.node, "the item's frames run backwards (from > to)");
            // The attribute belongs to the layer and applies to each of its items. For loose items
            // the layer node is the symbol element itself.
            String maskedBy = str(p.layer.attribute("maskedBy"));
            if (!maskedBy.empty()) {
                auto it = maskLayerDepth.find(maskedBy);
                if (it == maskLayerDepth.end()) fail(p.layer, "no mask layer named \"" + toUtf8(maskedBy) + "\"");
                p.placement.maskDepth = it->second;
            }
            t.placements.push_back(std::move(p.placement));
        }
    }

    static bool isItem(const std::string& n) {
        return n == "clip" || n == "shape" || n == "bitmap" || n == "text";
    }

    // A placement waiting for its last frame and mask depth, with the nodes needed to report an
    // error at its own line.
    struct PendingItem {
        Placement placement;
        pugi::xml_node node;
        pugi::xml_node layer;
    };

    // Attributes left out take these fixed defaults, not the values of the key before, so a key
    // that gives only y has x = 0.
    KeyFrame readKey(const pugi::xml_node& n, int frame) const {
        KeyFrame k;
        k.frame = frame;
        k.x = num(n, "x", 0);
        k.y = num(n, "y", 0);
        // The common scale is the default for both axes: scale="2" scaleX="3" gives 3 and 2.
        double scale = num(n, "scale", 1);
        k.scaleX = num(n, "scaleX", scale);
        k.scaleY = num(n, "scaleY", scale);
        k.rotation = num(n, "rotation", 0);
        k.alpha = num(n, "alpha", 1);
        k.tween = flag(n, "tween", false);
        return k;
    }

    // Reads the items directly under a layer, or under the symbol for loose items, and raises
    // maxFrame to the highest frame they mention.
    void collectItems(const pugi::xml_node& layer, int base, std::vector<PendingItem>& out, int& maxFrame) {
        int index = 0;
        for (auto n : layer.children()) {
            if (n.type() != pugi::node_element) continue;
            std::string name = n.name();
            if (!isItem(name)) {
                // With loose items the parent is the symbol, whose other children parseSymbol has
                // already handled or reported; warning here would be wrong for its labels and
                // layers.
                if (std::string(layer.name()) == "layer") skip(n);
                continue;
            }
            PendingItem item;
            item.node = n;
            item.layer = layer;
            Placement& p = item.placement;
            // Only items are counted, so skipped elements leave no gap in the depths.
            p.depth = base + (++index);
            p.name = str(n.attribute("name"));
            p.firstFrame = frameNumber(n, "from", 1);
            // -1 marks an item that stays until the symbol's end, which is not known yet.
            p.lastFrame = n.attribute("to") ? frameNumber(n, "to", 1) : -1;
            if (p.firstFrame < 1) fail(n, "from must be 1 or more");
            maxFrame = std::max({maxFrame, p.firstFrame, p.lastFrame});
            // The item's own attributes are its first key, so keys is never empty and instantiate
            // can read its front.
            p.keys.push_back(readKey(n, p.firstFrame));
            for (auto k : n.children("key")) {
                int f = frameNumber(k, "frame", 0);
                if (f < p.firstFrame) fail(k, "a key frame must lie in its item's frames");
                maxFrame = std::max(maxFrame, f);
                // A key on the first frame replaces the one made from the item's attributes as a
                // whole; the two are not merged.
                if (f == p.firstFrame)
                    p.keys.front() = readKey(k, f);
                else
                    p.keys.push_back(readKey(k, f));
            }
            // Keys may be written in any order. Since none lies before firstFrame, the key of the
            // first frame stays in front.
            std::stable_sort(p.keys.begin(), p.keys.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
            p.make = makeFactory(n, name);
            out.push_back(std::move(item));
        }
    }

    // Checks the item now and returns a closure that makes a new object on each call. The closures
    // capture copies and shared data, never the parser or XML nodes, because those are gone when
    // parse returns.
    std::function<std::shared_ptr<DisplayObject>()> makeFactory(const pugi::xml_node& n, const std::string& kind) {
        // A strong pointer would form a cycle, as the artwork owns the timeline that owns this
        // closure. It needs an Artwork already held by a shared_ptr, which parse ensures.
        std::weak_ptr<Artwork> weakArt = art.weak_from_this();
        String name = str(n.attribute("name"));
        if (kind == "clip") {
            String ref = str(n.attribute("symbol"));
            if (ref.empty()) fail(n, "a clip needs the id of its symbol");
            // Possible because the ids of all files are registered by now, so a bad reference
            // fails at loading and not when the clip is first shown.
            if (!art.hasSymbol(ref)) fail(n, "unknown symbol \"" + toUtf8(ref) + "\"");
            if (refs) refs->push_back({currentSymbol, ref, this, n});
            return [weakArt, ref, name]() -> std::shared_ptr<DisplayObject> {
                auto a = weakArt.lock();
                if (!a) return nullptr;
                auto obj = a->instantiate(ref);
                if (obj) obj->setName(name);
                return obj;
            };
        }
        if (kind == "shape") {
            // The shape is parsed once; each instance replays the shared recipe into its own
            // graphics.
            auto recipe = std::make_shared<ShapeRecipe>(parseShape(n));
            return [recipe, name]() -> std::shared_ptr<DisplayObject> {
                auto s = Shape::create();
                recipe->drawInto(s->graphics());
                s->setName(name);
                return s;
            };
        }
        if (kind == "bitmap") {
            std::string src = n.attribute("src").as_string();
            if (src.empty()) fail(n, "a bitmap needs src");
            // A subfolder is allowed, as in "icons/a.png", but no absolute path and no step
            // upwards.
            if (src.find("..") != std::string::npos || src[0] == '/')
                fail(n, "a bitmap's src must be a file beside the artwork");
            // Decoded while parsing, so an unreadable picture stops the load with a line number.
            // The closure shares the pixels among its instances.
            auto data = bitmapFor(n, src);
            bool smoothing = flag(n, "smoothing", true);
            return [data, name, smoothing]() -> std::shared_ptr<DisplayObject> {
                auto b = Bitmap::create(data, smoothing);
                b->setName(name);
                return b;
            };
        }
        // text
        auto spec = std::make_shared<TextSpec>();
        spec->font = str(n.attribute("font"));
        spec->size = num(n, "size", 12);
        spec->color = color(n, "color", 0x000000);
        spec->bold = flag(n, "bold", false);
        spec->italic = flag(n, "italic", false);
        spec->align = str(n.attribute("align"));
        spec->width = num(n, "width", 100);
        spec->height = num(n, "height", 20);
        spec->multiline = flag(n, "multiline", false);
        // Wrapping follows multiline unless it is set explicitly.
        spec->wordWrap = flag(n, "wordWrap", spec->multiline);
        spec->selectable = flag(n, "selectable", false);
        spec->embedFonts = flag(n, "embed", true);
        spec->text = fromUtf8(n.text().get());
        spec->name = name;
        return [spec]() { return makeArtworkText(*spec); };
    }

    // Items naming one picture share its pixels.
    std::shared_ptr<BitmapData> bitmapFor(const pugi::xml_node& n, const std::string& src) {
        // "icons/./a.png" and "icons/a.png" give the same key and are decoded once.
        const std::string key = std::filesystem::path(src).lexically_normal().string();
        if (auto it = bitmaps->decoded.find(key); it != bitmaps->decoded.end()) return it->second;
        // The loader receives what is left of the pixel budget. The unsigned subtraction holds
        // only while no picture larger than that remainder is accepted.
        auto data = loadArtworkBitmap(art.baseDir_ + "/" + src, Artwork::kMaxBitmapPixels - bitmaps->pixels);
        if (!data) fail(n, "cannot read bitmap \"" + src + "\": " + data.error());
        // Widened before multiplying, so that large sides cannot overflow an int.
        bitmaps->pixels += uint64_t((*data)->width()) * uint64_t((*data)->height());
        bitmaps->decoded.emplace(key, *data);
        return *data;
    }

    ShapeRecipe parseShape(const pugi::xml_node& n) {
        ShapeRecipe r;
        for (auto c : n.children()) {
            if (c.type() != pugi::node_element) continue;
            std::string k = c.name();
            ShapeRecipe::Op op;
            if (k == "rect") {
                op.kind = ShapeRecipe::Op::Rect;
                op.a = num(c, "x", 0);
                op.b = num(c, "y", 0);
                op.c = num(c, "width", 0);
                op.d = num(c, "height", 0);
                double radius = num(c, "radius", 0);
                // e and f hold corner diameters, while the file gives radii. radius="4" makes e =
                // 8; ry then defaults to 8 / 2 = 4, so f = 8 as well.
                op.e = num(c, "rx", radius) * 2;
                op.f = num(c, "ry", op.e / 2) * 2;
            } else if (k == "ellipse" || k == "circle") {
                op.kind = ShapeRecipe::Op::Ellipse;
                double r0 = num(c, "r", 0);
                op.a = num(c, "cx", 0);
                op.b = num(c, "cy", 0);
                // r is the default for rx, and rx for ry: r="5" gives 5 and 5, rx="8" alone gives
                // 8 and 8.
                op.c = num(c, "rx", r0);
                op.d = num(c, "ry", op.c);
            } else if (k == "path") {
                op.kind = ShapeRecipe::Op::Path;
                op.path = fromUtf8(c.attribute("d").as_string());
                // A trial run on a throwaway Graphics finds bad path data here, where its line is
                // known, instead of inside the factory at run time.
                Graphics probe;
                probe.beginFill(0);
                if (!probe.drawPath(op.path)) fail(c, "bad path data");
            } else {
                skip(c);
                continue;
            }
            std::string fill = c.attribute("fill").as_string();
            // A gradient child takes precedence over the fill attribute. With neither, or with
            // fill="none", the op keeps its default fill.
            if (auto g = c.child("linearGradient")) {
                op.fill.kind = FillStyle::Kind::Gradient;
                op.fill.gradient = parseGradient(g);
            } else if (fill != "none" && !fill.empty()) {
                op.fill.kind = FillStyle::Kind::Solid;
                op.fill.color = color(c, "fill", 0);
                op.fill.alpha = num(c, "fillAlpha", 1);
            }
            if (c.attribute("stroke") && std::string(c.attribute("stroke").as_string()) != "none") {
                op.line.thickness = num(c, "strokeWidth", 1);
                op.line.color = color(c, "stroke", 0);
                op.line.alpha = num(c, "strokeAlpha", 1);
            }
            r.ops.push_back(std::move(op));
        }
        return r;
    }

    // Maps the unit gradient onto the line from (x1, y1) to (x2, y2). For 0 to 100 along x the
    // length is 100, so -819.2 to 819.2 shrinks to -50 to 50, and moving it by the midpoint 50
    // gives 0 to 100.
    GradientFill parseGradient(const pugi::xml_node& g) {
        GradientFill f;
        double x1 = num(g, "x1", 0), y1 = num(g, "y1", 0), x2 = num(g, "x2", 100), y2 = num(g, "y2", 0);
        double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
        // The unit gradient runs from -819.2 to 819.2 along x.
        Matrix m{len / 1638.4, 0, 0, len / 1638.4, 0, 0};
        // Turning must come before moving: the gradient is still centred on the origin here, and
        // afterwards its midpoint would swing away.
        m.rotate(std::atan2(dy, dx));
        m.translate((x1 + x2) / 2, (y1 + y2) / 2);
        f.matrix = m;
        for (auto s : g.children("stop")) {
            // Offsets are clamped to 0..1 and stored on a scale of 255: 0.5 becomes 127.5 and 1.7
            // becomes 255. Ratios, colours and alphas stay parallel, one entry per stop.
            f.ratios.push_back(std::clamp(num(s, "offset", 0), 0.0, 1.0) * 255);
            f.colors.push_back(color(s, "color", 0));
            f.alphas.push_back(num(s, "alpha", 1));
        }
        if (f.colors.size() < 2) fail(g, "a gradient needs two stops or more");
        return f;
    }
};

namespace {
// A symbol that holds itself, directly or through others, would be built without end; one
// that nests symbols deeper than Artwork::kMaxNesting would exhaust the stack while it is
// built and drawn. Both are refused at the clip that makes them so.
void checkNesting(const std::vector<ClipRef>& refs) {
    // Edges grouped by the symbol that holds the clip. The keys and pointers look into refs, so
    // refs must not change during the walk.
    std::map<StringView, std::vector<const ClipRef*>> out;
    for (auto& r : refs) out[r.from].push_back(&r);
    // Unseen is the zero value, so a symbol first looked up with [] counts as unseen. Open means
    // it is on the current path, and meeting an open symbol again is a loop.
    enum Mark { Unseen, Open, Done };
    std::map<StringView, Mark> mark;
    // Levels of symbols a finished symbol holds, itself included.
    std::map<StringView, int> levels;
    // The edges that led from the start to the top of the stack. It is one shorter than the stack,
    // as no edge leads to the start.
    std::vector<const ClipRef*> path;
    // Iterative depth-first walk: a deep chain of nested symbols must not exhaust the stack.
    struct Step {
        StringView id;
        // Index of the next edge to follow, so the walk resumes there when it returns to this
        // symbol.
        size_t next;
    };
    for (auto& [start, _] : out) {
        if (mark[start] != Unseen) continue;
        std::vector<Step> stack{{start, 0}};
        mark[start] = Open;
        while (!stack.empty()) {
            Step& top = stack.back();
            auto it = out.find(top.id);
            // A symbol that holds no clips has no entry in out and is finished at once.
            if (it == out.end() || top.next >= it->second.size()) {
                // Every symbol it holds is finished: its depth is known.
                int deepest = 0;
                const ClipRef* via = nullptr;
                if (it != out.end())
                    for (const ClipRef* edge : it->second)
                        if (int l = levels[edge->to]; l > deepest) {
                            deepest = l;
                            via = edge;
                        }
                // via is the clip leading to the deepest branch, and is set whenever deepest is
                // above 0.
                if (deepest + 1 > Artwork::kMaxNesting)
                    via->parser->fail(via->node, "symbol \"" + toUtf8(top.id) + "\" nests symbols more than " +
                                                     std::to_string(Artwork::kMaxNesting) + " levels deep");
                // In a chain A > B > C, C gets 1, B gets 2 and A gets 3.
                levels[top.id] = deepest + 1;
                mark[top.id] = Done;
                stack.pop_back();
                if (!path.empty()) path.pop_back();
                continue;
            }
            const ClipRef* edge = it->second[top.next++];
            Mark& m = mark[edge->to];
            if (m == Open) {
                std::string msg;
                if (edge->to == edge->from) {
                    msg = "symbol \"" + toUtf8(edge->from) + "\" contains itself";
                } else {
                    // The loop is the part of the path from where it re-enters.
                    std::string chain = toUtf8(edge->to);
                    size_t i = 0;
                    while (i < path.size() && path[i]->from != edge->to) ++i;
                    // Example: the path is A > B, B > C and the new edge is C > B. The search
                    // stops at the edge from B, and the chain reads "B > C > B", without A.
                    for (; i < path.size(); ++i) chain += " > " + toUtf8(path[i]->to);
                    chain += " > " + toUtf8(edge->to);
                    msg = "symbol \"" + toUtf8(edge->to) + "\" contains itself: " + chain;
                }
                edge->parser->fail(edge->node, msg);
            }
            // Its level is already stored, so a symbol used in many places is walked only once.
            if (m == Done) continue;
            m = Open;
            path.push_back(edge);
            // The push may move the stack's storage and leave top dangling, so top must not be
            // used after it.
            stack.push_back({edge->to, 0});
        }
    }
}

// A FIFO or a device in place of a file is refused before it could block, and a huge file
// before it is read (the limit of an artwork file). The error says what is wrong, after the
// file's own name: "is a folder, not a file" or "cannot be opened (why)".
std::expected<std::string, std::string> readWhole(const std::string& path) {
    auto text = files::readRegularTextFile(path, files::FileKind::Artwork);
    if (text) return std::move(*text);
    if (text.error().code == std::errc::is_a_directory) return std::unexpected(std::string("is a folder, not a file"));
    return std::unexpected("cannot be opened (" + text.error().message + ")");
}

// One parsed file of an artwork: its text, tree and the parser that names its lines.
struct ArtworkSource {
    // The parser refers to text and name, so a source must not move once built. The unique_ptr
    // that parseSource returns keeps it in place while the list of sources grows.
    std::string text, name;
    pugi::xml_document doc;
    std::unique_ptr<ArtworkParser> parser;
};

std::unique_ptr<ArtworkSource> parseSource(std::string text, std::string name, Artwork& art) {
    auto src = std::make_unique<ArtworkSource>();
    src->text = std::move(text);
    src->name = std::move(name);
    // load_buffer works on its own copy, so text stays as read. With UTF-8 fixed there is no
    // conversion, and node offsets match byte positions in text.
    auto res = src->doc.load_buffer(src->text.data(), src->text.size(), pugi::parse_default, pugi::encoding_utf8);
    // Created before the result is checked, because its line table is needed to place a syntax
    // error.
    src->parser = std::make_unique<ArtworkParser>(src->text, src->name, art);
    if (!res)
        throw ArtworkError(src->name, src->parser->lineOf(res.offset), "",
                           std::string("not well-formed XML: ") + res.description());
    return src;
}
}  // namespace

// The sources live until the end of this function, since the recorded clip references point to
// their parsers and nodes, which checkNesting still uses for its messages.
std::shared_ptr<Artwork> Artwork::parse(const std::string& xml, const std::string& fileName, const std::string& baseDir) {
    auto art = std::make_shared<Artwork>();
    art->baseDir_ = baseDir;
    std::vector<std::unique_ptr<ArtworkSource>> sources;
    sources.push_back(parseSource(xml, fileName, *art));
    auto root = sources[0]->doc.document_element();
    sources[0]->parser->parseHeader(root);
    // Includes are read from the main file only, each once.
    std::vector<std::string> seen;
    // "art/main.xml" gives "main.xml". Without a slash, npos + 1 wraps to 0 and the whole name is
    // kept.
    const std::string ownName = fileName.substr(fileName.find_last_of('/') + 1);
    for (auto inc : root.children("include")) {
        std::string name = sources[0]->parser->includeName(inc);
        if (name == ownName) sources[0]->parser->fail(inc, "the file includes itself");
        // A repeated include is passed over; reading it again would fail on duplicate symbol ids.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        std::string path = baseDir + "/" + name;
        auto text = readWhole(path);
        if (!text) sources[0]->parser->fail(inc, "the included file \"" + name + "\" " + text.error());
        // The full path becomes the source's name, so errors inside an included file point to that
        // file.
        sources.push_back(parseSource(std::move(*text), path, *art));
        sources.back()->parser->included = true;
    }
    // A separate loop over all sources, because makeFactory refuses a clip whose symbol is not
    // registered yet.
    for (auto& s : sources) s->parser->registerSymbols(s->doc.document_element());
    std::vector<ClipRef> refs;
    // One store for all files, so pictures are shared and the pixel budget is counted across
    // includes.
    ArtworkBitmaps bitmaps;
    for (auto& s : sources) {
        s->parser->refs = &refs;
        s->parser->bitmaps = &bitmaps;
        s->parser->parseSymbols(s->doc.document_element());
    }
    // Must come before anything is instantiated, as a loop of symbols would otherwise recurse
    // without end.
    checkNesting(refs);
    sources[0]->parser->checkDocument(root);
    return art;
}

std::shared_ptr<Artwork> Artwork::load(const std::string& path) {
    auto text = readWhole(path);
    if (!text) throw ArtworkError(path, 0, "", "the artwork file " + text.error());
    auto slash = path.find_last_of('/');
    // Includes and pictures are looked up beside the file: "art/main.xml" gives "art", a bare name
    // gives ".".
    return parse(*text, path, slash == std::string::npos ? "." : path.substr(0, slash));
}

bool Artwork::hasSymbol(StringView id) const { return symbols_.find(id) != symbols_.end(); }

const Artwork::Symbol* Artwork::symbol(StringView id) const {
    auto it = symbols_.find(id);
    return it == symbols_.end() ? nullptr : it->second.get();
}

// Returns an empty string when no symbol is linked to the class; createByClass takes that as the
// sign to ask the registry directly.
String Artwork::symbolForClass(StringView qualifiedName) const {
    auto it = classToSymbol_.find(ClassRegistry::normalise(qualifiedName));
    return it == classToSymbol_.end() ? String() : it->second;
}

// Builds one instance: the linked class or a plain clip, then its contents, then onConstructed. An
// unknown id gives null and a warning, so callers must check the result.
std::shared_ptr<DisplayObject> Artwork::instantiate(StringView symbolId) const {
    const Symbol* sym = symbol(symbolId);
    if (!sym) {
        warn("artwork: no symbol \"" + toUtf8(symbolId) + "\"; nothing is made");
        return nullptr;
    }
    std::shared_ptr<DisplayObject> obj;
    if (!sym->className.empty()) {
        obj = ClassRegistry::instance().create(sym->className);
        if (!obj)
            warn("artwork: symbol \"" + toUtf8(sym->id) + "\" is linked to the unknown class \"" +
                  toUtf8(sym->className) + "\"; it is shown as a plain clip");
    }
    if (!obj) obj = Clip::create();
    if (auto* clip = dynamic_cast<Clip*>(obj.get())) {
        // Only the timeline is handed over here; its placements carry the factories for the
        // children.
        clip->setTimeline(sym->timeline);
    } else if (auto* box = dynamic_cast<Container*>(obj.get())) {
        // A linked class that is not a clip keeps what frame 1 shows.
        for (auto& p : sym->timeline->placements) {
            // Later frames, tweens and masks play no part here. Placements are stored in ascending
            // depth, so adding the children in this order stacks them correctly.
            if (p.firstFrame != 1 || !p.make) continue;
            auto child = p.make();
            if (!child) continue;
            // The front key belongs to the item's first frame, which is frame 1 here; collectItems
            // keeps it in front.
            auto& k = p.keys.front();
            child->setTransformByTimeline(Matrix{}, k.alpha);
            child->setX(k.x);
            child->setY(k.y);
            child->setScaleX(k.scaleX);
            child->setScaleY(k.scaleY);
            child->setRotation(k.rotation);
            box->addChild(child);
        }
    }
    // Called last, so that the object's own code finds its timeline or its children already in
    // place.
    obj->onConstructed();
    return obj;
}

// Prefers the linked symbol, so the object comes with its artwork. A class without one is created
// bare, and onConstructed is called here because instantiate did not run.
std::shared_ptr<DisplayObject> Artwork::createByClass(StringView qualifiedName) const {
    String sym = symbolForClass(qualifiedName);
    if (!sym.empty()) return instantiate(sym);
    auto obj = ClassRegistry::instance().create(qualifiedName);
    if (obj) obj->onConstructed();
    return obj;
}

}  // namespace platform
