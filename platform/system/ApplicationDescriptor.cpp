/*
 * Reads the application's XML descriptor into plain fields and keeps one current copy for the
 * process. current() loads the default file on first use through load() and parse(), unless
 * setCurrent has already filled the slot. parse() keeps the parsed tree in doc_, so text() can
 * look up further elements by path later. Missing elements give empty strings or false, while an
 * unreadable file or malformed XML gives an error text.
 */
#include "platform/system/ApplicationDescriptor.h"

#include <pugixml.hpp>

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/core/FileRead.h"
#include "platform/core/Trace.h"
#include "platform/system/PlatformInfo.h"

namespace platform {

namespace {
std::optional<ApplicationDescriptor>& currentSlot() {
    static std::optional<ApplicationDescriptor> d;
    return d;
}

pugi::xml_node at(pugi::xml_node root, std::string_view path) {
    pugi::xml_node n = root;
    size_t start = 0;
    // For "initialWindow/aspectRatio" the first slash is at 13, so the part is "initialWindow" and
    // start becomes 14; the rest has no slash and ends the loop. A missing element gives a null
    // node, which ends it too. Empty parts are skipped, and an empty path gives root itself.
    while (n && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (!part.empty()) n = n.child(part.c_str());
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return n;
}

// Text of an element: its text and CDATA children joined, trimmed.
String textOf(pugi::xml_node n) {
    // Absent and empty elements both give an empty string. Only direct children are joined, so
    // text inside nested elements is left out; the text A followed by a CDATA section B gives
    // "AB".
    if (!n) return {};
    std::string s;
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
    return trim(fromUtf8(s));
}

bool isTrue(const String& s) {
    // Other words, "1" and "yes" included, count as false, and so does a missing element.
    return toLower(s) == u"true";
}
}  // namespace

std::filesystem::path ApplicationDescriptor::defaultPath() {
    return PlatformInfo::applicationDirectory() / "Data" / "velandra-app.xml";
}

const ApplicationDescriptor& ApplicationDescriptor::current() {
    auto& slot = currentSlot();
    if (!slot) {
        auto d = load(defaultPath());
        if (d) {
            slot = std::move(*d);
        } else {
            warn(u"Application descriptor not read: " + d.error());
            // The failure is kept as an empty descriptor, so the file is not tried again, nor the
            // warning repeated, until resetCurrent.
            slot = ApplicationDescriptor{};
        }
    }
    return *slot;
}

void ApplicationDescriptor::setCurrent(ApplicationDescriptor descriptor) {
    currentSlot() = std::move(descriptor);
}
void ApplicationDescriptor::resetCurrent() {
    currentSlot().reset();
}

std::expected<ApplicationDescriptor, String> ApplicationDescriptor::load(const std::filesystem::path& file) {
    auto text = files::readRegularTextFile(file, files::FileKind::Descriptor);
    if (!text) return std::unexpected(fromUtf8(text.error().message));
    auto d = parse(*text);
    if (!d) return std::unexpected(fromUtf8(file.string()) + u": " + d.error());
    return d;
}

std::expected<ApplicationDescriptor, String> ApplicationDescriptor::parse(std::string_view utf8) {
    // Held by shared_ptr so the tree outlives this call inside the descriptor. load_buffer copies
    // its input, so utf8 need not live that long.
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result r = doc->load_buffer(
        utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_trim_pcdata, pugi::encoding_utf8);
    if (!r) {
        return std::unexpected(
            fromUtf8(std::string(r.description()) + " at byte " + std::to_string(r.offset)));
    }
    pugi::xml_node root = doc->document_element();
    if (!root) return std::unexpected(String(u"no root element"));

    ApplicationDescriptor d;
    d.loaded = true;
    std::string_view raw = utf8;
    // markup is the input as given, less a three-byte UTF-8 mark at its start.
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    d.markup = fromUtf8(raw);

    // The text form is written from a copy whose root has lost its attributes.
    {
        // Removing attributes from the copy leaves the tree in doc as parsed. Only the root loses
        // them; elements inside it keep theirs.
        pugi::xml_document copy;
        pugi::xml_node r2 = copy.append_copy(root);
        while (r2.first_attribute()) r2.remove_attribute(r2.first_attribute());
        std::ostringstream out;
        r2.print(out, "  ", pugi::format_indent, pugi::encoding_utf8);
        std::string s = out.str();
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        d.textForm = fromUtf8(s);
    }

    // Must come before the d.text calls below, as text() gives an empty string while doc_ is null.
    d.doc_ = doc;
    d.id = d.text("id");
    d.filename = d.text("filename");
    d.name = d.text("name");
    d.versionNumber = d.text("versionNumber");
    d.versionLabel = d.text("versionLabel");
    d.aspectRatio = toLower(d.text("initialWindow/aspectRatio"));
    d.fullScreen = isTrue(d.text("initialWindow/fullScreen"));
    d.depthAndStencil = isTrue(d.text("initialWindow/depthAndStencil"));
    // present tells an android element with nothing in it from an absent one; the other fields
    // would look the same.
    if (pugi::xml_node a = root.child("android")) {
        d.android.present = true;
        d.android.containsVideo = isTrue(textOf(a.child("containsVideo")));
        d.android.manifestAdditions = textOf(a.child("manifestAdditions"));
    }
    if (pugi::xml_node i = root.child("iPhone")) {
        d.iPhone.present = true;
        d.iPhone.infoAdditions = textOf(i.child("InfoAdditions"));
        d.iPhone.requestedDisplayResolution = textOf(i.child("requestedDisplayResolution"));
    }
    // Without an extensions element the loop runs zero times. IDs keep the file's order, and
    // repeated ones stay.
    for (pugi::xml_node e : root.child("extensions").children("extensionID")) {
        String id = textOf(e);
        if (!id.empty()) d.extensionIDs.push_back(id);
    }
    return d;
}

String ApplicationDescriptor::text(std::string_view path) const {
    // A descriptor not made by parse(), such as the fallback in current(), has no tree to search.
    if (!doc_) return {};
    return textOf(at(doc_->document_element(), path));
}

}  // namespace platform
