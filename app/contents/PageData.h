#pragma once
// One page of the page table: what the page shows, its title, music, menu, content box,
// scrolling, link lists and images, and the data handed over by the link that opened it.
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include "app/contents/ImageData.h"
#include "app/contents/LinkData.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace contents {

using platform::String;

class PageData {
  public:
    // A blank page: every field at its default, empty lists.
    PageData() = default;
    // A "page" element of the page table.
    explicit PageData(const pugi::xml_node& page);
    PageData(const PageData&) = delete;
    PageData& operator=(const PageData&) = delete;

    String id;
    String musicURL;
    String type;  // qualified class name of the page object, or "home"
    String title;
    String imageTarget;
    String content;  // for web pages, the address that is loaded
    String menuType;
    double musicVolume = 1;
    double contentX = std::numeric_limits<double>::quiet_NaN();
    String contentAlign;
    double contentY = std::numeric_limits<double>::quiet_NaN();
    double contentW = std::numeric_limits<double>::quiet_NaN();
    double contentH = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::shared_ptr<LinkData>> links1;
    std::vector<std::shared_ptr<LinkData>> links2;
    std::vector<std::shared_ptr<ImageData>> images;
    bool scrollAble = false;
    double scrollWidth = 0;   // 0 = measured from the page
    double scrollHeight = 0;  // 0 = measured from the page
    bool scrollEffect = false;
    platform::Value dynamicData;  // shared with copies, never read from or written to XML

    // Makes this a page of the class named pageType, for classes without a row in the table.
    // Without an id the page gets the milliseconds since start as its id.
    PageData& createPageFor(const String& pageType, const String& pageContent = {},
                            platform::Value dynamicData = {}, std::optional<String> pageId = std::nullopt);

    // Appends a "page" element to parent and returns it.
    pugi::xml_node export_(pugi::xml_node parent) const;
    // Deep copy; dynamicData stays shared.
    std::shared_ptr<PageData> clone() const;
};

}  // namespace contents
