#include "app/contents/LinkData.h"

#include "app/appManager/event/AppEventContent.h"
#include "app/contents/DataXml.h"
#include "app/contents/PageData.h"
#include "platform/core/Number.h"

namespace contents {

LinkData::LinkData(const pugi::xml_node& link) {
    name = dataXml::attrOf(link, "name");
    id = dataXml::attrOf(link, "id");
    iconURL = dataXml::attrOf(link, "icon");
    // An absent or empty size reads as 0 here, unlike a link built in code.
    w = dataXml::numberOf(dataXml::attrOf(link, "w"), "link w");
    h = dataXml::numberOf(dataXml::attrOf(link, "h"), "link h");
    x = dataXml::numberOf(dataXml::attrOf(link, "x"), "link x");
    y = dataXml::numberOf(dataXml::attrOf(link, "y"), "link y");
    String levelText = dataXml::attrOf(link, "level");
    if (!levelText.empty()) level = platform::number::toInt32(dataXml::numberOf(levelText, "link level"));
    for (pugi::xml_node sub = link.child("link"); sub; sub = sub.next_sibling("link"))
        subLinks.push_back(std::make_shared<LinkData>(sub));
}

std::shared_ptr<appManager::event::AppEventContent> LinkData::event(bool skipHistory, bool reload) const {
    return std::make_shared<appManager::event::AppEventContent>(clone(), skipHistory, reload);
}

LinkData& LinkData::createLinkFor(const PageData& page, platform::Value data, int32_t lvl, String label) {
    id = page.id;
    dynamicData = std::move(data);
    level = lvl;
    name = std::move(label);
    return *this;
}

LinkData& LinkData::createLinkFor(const platform::Value& page, platform::Value data, int32_t lvl,
                                  String label) {
    id = page.toString();
    dynamicData = std::move(data);
    level = lvl;
    name = std::move(label);
    return *this;
}

pugi::xml_node LinkData::export_(pugi::xml_node parent) const {
    pugi::xml_node node = parent.append_child("link");
    dataXml::setNumberAttr(node, "level", static_cast<double>(level));
    dataXml::setAttr(node, "name", name);
    dataXml::setAttr(node, "id", id);
    dataXml::setAttr(node, "icon", iconURL);
    dataXml::setNumberAttr(node, "w", w);
    dataXml::setNumberAttr(node, "h", h);
    dataXml::setNumberAttr(node, "x", x);
    dataXml::setNumberAttr(node, "y", y);
    for (const auto& sub : subLinks)
        if (sub) sub->export_(node);
    return node;
}

std::shared_ptr<LinkData> LinkData::clone() const {
    auto copy = std::make_shared<LinkData>();
    for (const auto& sub : subLinks) copy->subLinks.push_back(sub ? sub->clone() : nullptr);
    copy->dynamicData = dynamicData;
    copy->name = name;
    copy->id = id;
    copy->iconURL = iconURL;
    copy->level = level;
    copy->w = w;
    copy->h = h;
    copy->x = x;
    copy->y = y;
    return copy;
}

}  // namespace contents
