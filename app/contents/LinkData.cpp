/*
 * Builds a link tree from XML or from a page in code, writes it back, and copies it for navigation
 * requests. Parsing walks the tree with an explicit work list and a depth limit, while export and
 * clone call themselves for each sub-link and so rely on trees staying shallow. Trees assembled in
 * code are not measured against that limit. Each link shares ownership of its sub-links through
 * its own list.
 */
#include "app/contents/LinkData.h"

#include "app/appManager/event/AppEventContent.h"
#include "app/contents/DataXml.h"
#include "app/contents/PageData.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"

namespace contents {

namespace {
void readAttributes(LinkData& l, const pugi::xml_node& link) {
    l.name = dataXml::attrOf(link, "name");
    l.id = dataXml::attrOf(link, "id");
    l.iconURL = dataXml::attrOf(link, "icon");
    // An absent or empty size reads as 0 here, unlike a link built in code.
    l.w = dataXml::numberOf(dataXml::attrOf(link, "w"), "link w");
    l.h = dataXml::numberOf(dataXml::attrOf(link, "h"), "link h");
    l.x = dataXml::numberOf(dataXml::attrOf(link, "x"), "link x");
    l.y = dataXml::numberOf(dataXml::attrOf(link, "y"), "link y");
    String levelText = dataXml::attrOf(link, "level");
    // The level is converted only when there is text, so a link without one keeps the initial -1
    // and is appended to the history.
    if (!levelText.empty()) l.level = platform::number::toInt32(dataXml::numberOf(levelText, "link level"));
}
}  // namespace

LinkData::LinkData(const pugi::xml_node& link) {
    readAttributes(*this, link);
    // Built without recursion, and no deeper than kMaxDepth: a hostile page table nesting links
    // by the thousand would otherwise exhaust the stack here and wherever links are walked.
    struct Pending {
        // A borrowed pointer. The child is already owned by its parent's list, and growing that
        // list moves the shared pointers, not the links they point to.
        LinkData* into;
        pugi::xml_node node;
        int depth;
    };
    std::vector<Pending> work{{this, link, 1}};
    bool cut = false;
    while (!work.empty()) {
        // Taken by value, since pushing children below may reallocate the work list. The last
        // sibling is expanded first, yet document order holds because a link's whole list is
        // filled in one pass of the inner loop.
        Pending p = work.back();
        work.pop_back();
        for (pugi::xml_node sub = p.node.child("link"); sub; sub = sub.next_sibling("link")) {
            // The link being built counts as level 1, so level 32 is still kept and its children
            // are not. The flag yields one warning for the whole tree, however many branches were
            // cut.
            if (p.depth >= kMaxDepth) {
                cut = true;
                break;
            }
            auto child = std::make_shared<LinkData>();
            readAttributes(*child, sub);
            p.into->subLinks.push_back(child);
            work.push_back({child.get(), sub, p.depth + 1});
        }
    }
    if (cut)
        platform::warn("data.xml: the link \"" + platform::toUtf8(id) + "\" nests links deeper than " +
                       std::to_string(kMaxDepth) + " levels; the deeper ones are left out");
}

std::shared_ptr<appManager::event::AppEventContent> LinkData::event(bool skipHistory, bool reload) const {
    // The request gets its own copy, so changing this link afterwards does not alter a navigation
    // already asked for.
    return std::make_shared<appManager::event::AppEventContent>(clone(), skipHistory, reload);
}

LinkData& LinkData::createLinkFor(const PageData& page, platform::Value data, int32_t lvl, String label) {
    // Only the id, data, level and label are replaced; icon, size, position and sub-links keep
    // what they had.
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
    // An unset size goes out as NaN and reads back as NaN, whereas leaving the attribute out would
    // make it read back as 0.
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
    // Null entries are kept so that positions match the source: a list of link, null, link copies
    // to three entries, though export writes two elements.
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
