#include "app/contents/ImageData.h"

#include "app/contents/DataXml.h"

namespace contents {

namespace {
double optionalNumber(const pugi::xml_node& node, const char* attr, std::string_view what) {
    String text = dataXml::attrOf(node, attr);
    return text.empty() ? std::numeric_limits<double>::quiet_NaN() : dataXml::numberOf(text, what);
}
}  // namespace

ImageData::ImageData(const pugi::xml_node& img) {
    text = dataXml::attrOf(img, "text");
    targURL = dataXml::attrOf(img, "targ");
    width = optionalNumber(img, "w", "img w");
    height = optionalNumber(img, "h", "img h");
    x = optionalNumber(img, "x", "img x");
    y = optionalNumber(img, "y", "img y");
}

pugi::xml_node ImageData::export_(pugi::xml_node parent) const {
    pugi::xml_node node = parent.append_child("img");
    dataXml::setAttr(node, "text", text);
    dataXml::setAttr(node, "targ", targURL);
    dataXml::setNumberAttr(node, "w", width);
    dataXml::setNumberAttr(node, "h", height);
    dataXml::setNumberAttr(node, "x", x);
    dataXml::setNumberAttr(node, "y", y);
    return node;
}

std::shared_ptr<ImageData> ImageData::clone() const {
    auto copy = std::make_shared<ImageData>();
    copy->targURL = targURL;
    copy->width = width;
    copy->height = height;
    copy->x = x;
    copy->y = y;
    copy->text = text;
    return copy;
}

}  // namespace contents
