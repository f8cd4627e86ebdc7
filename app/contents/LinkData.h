#pragma once
// One link to a page: the page id (or a web address), where it enters the history, and
// how a button showing it is labelled and placed.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace appManager::event {
class AppEventContent;
}

namespace contents {

using platform::String;
class PageData;

class LinkData {
  public:
    // An empty link: level -1, position and size NaN.
    LinkData() = default;
    // A "link" element of the page table, with its sub-links down to kMaxDepth levels (deeper
    // ones are left out with a log line).
    explicit LinkData(const pugi::xml_node& link);
    static constexpr int kMaxDepth = 32;
    // Records own their lists; copies are made with clone().
    LinkData(const LinkData&) = delete;
    LinkData& operator=(const LinkData&) = delete;

    std::vector<std::shared_ptr<LinkData>> subLinks;
    platform::Value dynamicData;  // shared with copies, never written to XML
    String name;
    String id;
    String iconURL;
    // -1 append, -2 replace the top entry, n >= 0 keep the first n entries and append.
    int32_t level = -1;
    double w = std::numeric_limits<double>::quiet_NaN();
    double h = std::numeric_limits<double>::quiet_NaN();
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();

    // A navigation request for this link.
    std::shared_ptr<appManager::event::AppEventContent> event(bool skipHistory = false,
                                                              bool reload = false) const;

    // Points this link at a page (its id) or at any value (its text form).
    LinkData& createLinkFor(const PageData& page, platform::Value dynamicData = {}, int32_t level = -1,
                            String name = {});
    LinkData& createLinkFor(const platform::Value& page, platform::Value dynamicData = {}, int32_t level = -1,
                            String name = {});

    // Appends a "link" element to parent and returns it.
    pugi::xml_node export_(pugi::xml_node parent) const;
    std::shared_ptr<LinkData> clone() const;
};

}  // namespace contents
