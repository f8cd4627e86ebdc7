/*
 * Converts one page between its XML element and a record holding its texts, content box, scroll
 * area, two link lists and images. The constructor finds child elements by name, export writes a
 * form that the constructor can read, and clone makes a separate record with its own links and
 * images. The field lists in these three are kept by hand, so a new stored field has to be added
 * to each of them. Dynamic data is carried by clone but is not written to XML.
 */
#include "app/contents/PageData.h"

#include <algorithm>
#include <cmath>

#include "app/contents/DataXml.h"
#include "platform/core/Number.h"
#include "platform/system/Clock.h"

namespace contents {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A position or size given only when its text is not empty; NaN otherwise.
double optionalNumber(const pugi::xml_node& node, const char* attr, std::string_view what) {
    // Without this test an absent position would convert to 0 and look like a deliberate placement
    // at the origin.
    String text = dataXml::attrOf(node, attr);
    return text.empty() ? kNaN : dataXml::numberOf(text, what);
}

double wholeSize(const pugi::xml_node& node, const char* attr, std::string_view what) {
    // Unlike the content box, a scroll size has no unset state: absent or empty text gives 0, and
    // the unsigned conversion leaves neither a fraction nor NaN.
    return platform::number::toUint32(dataXml::numberOf(dataXml::attrOf(node, attr), what));
}

void readLinks(const pugi::xml_node& links, std::vector<std::shared_ptr<LinkData>>& out) {
    for (pugi::xml_node l = links.child("link"); l; l = l.next_sibling("link"))
        out.push_back(std::make_shared<LinkData>(l));
}
}  // namespace

PageData::PageData(const pugi::xml_node& page) {
    id = dataXml::attrOf(page, "id");

    // A missing child gives a null node, which pugixml lets callers query; texts then come out
    // empty and optional numbers NaN, so the elements below need no presence checks.
    pugi::xml_node music = page.child("music");
    musicURL = dataXml::textOf(music);
    if (dataXml::hasAttr(music, "v")) {
        double v = dataXml::numberOf(dataXml::attrOf(music, "v"), "music v");
        // NaN is tested first because clamp would pass it through. A volume of "0.4" stays 0.4,
        // "3" becomes 1, "-1" becomes 0, and "abc" is logged and becomes 1. A present but empty
        // attribute converts to 0, which is silence.
        musicVolume = std::isnan(v) ? 1 : std::clamp(v, 0.0, 1.0);
    }

    type = dataXml::textOf(page.child("type"));
    menuType = dataXml::textOf(page.child("menutype"));
    title = dataXml::textOf(page.child("title"));
    imageTarget = dataXml::textOf(page.child("image"));

    pugi::xml_node contentNode = page.child("content");
    content = dataXml::textOf(contentNode);
    contentAlign = dataXml::attrOf(contentNode, "align");
    contentX = optionalNumber(contentNode, "x", "content x");
    contentY = optionalNumber(contentNode, "y", "content y");
    contentW = optionalNumber(contentNode, "w", "content w");
    contentH = optionalNumber(contentNode, "h", "content h");

    // The element's presence alone turns scrolling on, even without sizes. The effect needs the
    // exact text "true"; "True" or "1" leaves it off.
    if (pugi::xml_node scroll = page.child("scroll")) {
        scrollAble = true;
        scrollWidth = wholeSize(scroll, "w", "scroll w");
        scrollHeight = wholeSize(scroll, "h", "scroll h");
        scrollEffect = dataXml::attrOf(scroll, "effect") == u"true";
    }

    // Only the first two "links" and the first "images" count.
    pugi::xml_node first = page.child("links");
    if (first) {
        readLinks(first, links1);
        // The search goes by name among the later siblings, so other elements may stand between
        // the two lists.
        if (pugi::xml_node second = first.next_sibling("links")) readLinks(second, links2);
    }
    if (pugi::xml_node imgs = page.child("images"))
        for (pugi::xml_node img = imgs.child("img"); img; img = img.next_sibling("img"))
            images.push_back(std::make_shared<ImageData>(img));
}

PageData& PageData::createPageFor(const String& pageType, const String& pageContent, platform::Value data,
                                  std::optional<String> pageId) {
    type = pageType;
    content = pageContent;
    dynamicData = std::move(data);
    // Without a given id, the clock reading rounded down becomes the id's text. An id passed as an
    // empty string counts as given and is kept empty. Title, links, images and other fields are
    // left as they were.
    id = pageId ? *pageId : platform::number::toString(std::floor(platform::Clock::now()));
    return *this;
}

pugi::xml_node PageData::export_(pugi::xml_node parent) const {
    pugi::xml_node node = parent.append_child("page");
    dataXml::setAttr(node, "id", id);
    // Both link elements are written even when empty, because the reader tells them apart by order
    // alone. For a page with nothing in links1, leaving out the first element would bring links2
    // back as links1.
    pugi::xml_node l1 = node.append_child("links");
    for (const auto& l : links1)
        if (l) l->export_(l1);
    pugi::xml_node l2 = node.append_child("links");
    for (const auto& l : links2)
        if (l) l->export_(l2);
    pugi::xml_node music = node.append_child("music");
    dataXml::setText(music, musicURL);
    // Written only when it differs from 1, so full volume leaves the music element without the
    // attribute.
    if (musicVolume != 1) dataXml::setNumberAttr(music, "v", musicVolume);
    dataXml::setText(node.append_child("type"), type);
    dataXml::setText(node.append_child("menutype"), menuType);
    dataXml::setText(node.append_child("title"), title);
    dataXml::setText(node.append_child("image"), imageTarget);
    pugi::xml_node c = node.append_child("content");
    dataXml::setText(c, content);
    dataXml::setNumberAttr(c, "x", contentX);
    dataXml::setNumberAttr(c, "y", contentY);
    dataXml::setNumberAttr(c, "w", contentW);
    dataXml::setNumberAttr(c, "h", contentH);
    dataXml::setAttr(c, "align", contentAlign);
    // Left out when scrolling is off, since even an empty element would turn it on when read back.
    if (scrollAble) {
        pugi::xml_node s = node.append_child("scroll");
        dataXml::setNumberAttr(s, "w", scrollWidth);
        dataXml::setNumberAttr(s, "h", scrollHeight);
        dataXml::setFlagAttr(s, "effect", scrollEffect);
    }
    pugi::xml_node imgs = node.append_child("images");
    for (const auto& img : images)
        if (img) img->export_(imgs);
    return node;
}

std::shared_ptr<PageData> PageData::clone() const {
    auto copy = std::make_shared<PageData>();
    copy->id = id;
    copy->musicURL = musicURL;
    copy->type = type;
    copy->title = title;
    copy->imageTarget = imageTarget;
    copy->content = content;
    copy->menuType = menuType;
    copy->musicVolume = musicVolume;
    copy->contentX = contentX;
    copy->contentAlign = contentAlign;
    copy->contentY = contentY;
    copy->contentW = contentW;
    copy->contentH = contentH;
    // Links and images are cloned one by one, so editing the copy's entries does not reach this
    // page. Null entries are copied as null, which keeps indexes equal in both records; export
    // skips them.
    for (const auto& l : links1) copy->links1.push_back(l ? l->clone() : nullptr);
    for (const auto& l : links2) copy->links2.push_back(l ? l->clone() : nullptr);
    for (const auto& i : images) copy->images.push_back(i ? i->clone() : nullptr);
    copy->scrollAble = scrollAble;
    copy->scrollWidth = scrollWidth;
    copy->scrollHeight = scrollHeight;
    copy->scrollEffect = scrollEffect;
    // Assigned as it is rather than cloned, unlike the lists above.
    copy->dynamicData = dynamicData;
    return copy;
}

}  // namespace contents
