// The page table: every page of any file reads, writes back and copies.
#include <cstddef>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "app/contents/DataXml.h"
#include "app/contents/PageData.h"
#include "platform/core/Trace.h"

// Parses the bytes and, for each page directly under the root, builds the page data, clones it,
// exports the clone and reads the export again, so a field lost in either step shows up as a
// mismatch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (platform::setTraceQuiet(true), true);
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    pugi::xml_document doc;
    if (!contents::dataXml::parse(doc, text, "data.xml", "fuzz")) return 0;
    pugi::xml_document out;
    pugi::xml_node root = out.append_child("data");
    for (pugi::xml_node page = doc.document_element().child("page"); page; page = page.next_sibling("page")) {
        contents::PageData p(page);
        auto copy = p.clone();
        pugi::xml_node written = copy->export_(root);
        contents::PageData back(written);
        // Links and images are compared by count; id and title by value.
        if (back.id != p.id || back.title != p.title || back.links1.size() != p.links1.size() ||
            back.images.size() != p.images.size())
            __builtin_trap();
    }
    (void)contents::dataXml::toText(root);
    return 0;
}
