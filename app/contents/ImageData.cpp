#include "app/contents/ImageData.h"

#include <system_error>
#include <vector>

#include "app/contents/DataXml.h"
#include "platform/codec/Image.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/Files.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"

namespace contents {

namespace {
double optionalNumber(const pugi::xml_node& node, const char* attr, std::string_view what) {
    // Empty text has to be caught before the conversion, which would turn it into 0. NaN stands
    // for "not given", so x="0" and a missing x stay distinct.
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
    // An unset number is written as NaN rather than left out; the constructor reads that text back
    // as NaN.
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

// Keeps the current load alive and doubles as its token. The entry holds the one lasting strong
// reference, so assigning a new Load expires the token of the load before it.
struct ImageData::Load {
    std::shared_ptr<platform::HttpRequest> request;
};

namespace {

void notFound(const String& url, const std::string& why) {
    platform::trace(u"target " + url + u" not found");
    if (!why.empty()) platform::trace("  " + why);
}

// Only ever decoded as a picture; whatever else arrives is refused.
void show(const std::weak_ptr<platform::Container>& target, const String& url,
          std::span<const uint8_t> bytes) {
    // The callbacks do not keep the container alive: once its owners have let it go, the bytes are
    // dropped without being decoded.
    auto container = target.lock();
    if (!container) return;
    auto bitmap = platform::codec::decodeImage(bytes);
    if (!bitmap) {
        notFound(url, bitmap.error());
        return;
    }
    container->addChild(platform::Bitmap::create(*bitmap, true));
}

std::filesystem::path localPath(const String& url) {
    String path = platform::startsWith(url, u"file://") ? url.substr(7) : url;
    std::filesystem::path p(platform::toUtf8(path));
    return p.is_absolute() ? p : platform::PlatformInfo::applicationDirectory() / p;
}

}  // namespace

std::shared_ptr<platform::Container> ImageData::loadTarget() {
    if (!container_) container_ = platform::Container::create();
    container_->removeChildren();
    // A new load replaces the one before; its answer is dropped with it.
    load_ = std::make_shared<Load>();
    std::weak_ptr<platform::Container> target = container_;
    const String url = targURL;

    if (platform::HttpRequest::isWebAddress(url)) {
        auto request = platform::HttpRequest::create();
        std::weak_ptr<platform::HttpRequest> weak = request;
        request->addEventListener(platform::HttpRequest::COMPLETE, [weak, target, url](platform::Event&) {
            if (auto r = weak.lock()) show(target, url, r->bytes());
        });
        request->addEventListener(platform::HttpRequest::IO_ERROR, [url](platform::Event& e) {
            auto* error = e.as<platform::ErrorEvent>();
            notFound(url, error ? platform::toUtf8(error->text) : std::string());
        });
        auto data = platform::HttpRequestData::get(url);
        data.dataFormat = platform::HttpDataFormat::Binary;
        request->load(std::move(data));
        load_->request = std::move(request);
        return container_;
    }

    // A local picture arrives on the next frame, like a download.
    std::weak_ptr<Load> token = load_;
    platform::FrameLoop::instance().post([token, target, url] {
        if (token.expired()) return;
        if (url.empty()) {
            notFound(url, "no such file");
            return;
        }
        // The one way files are read: no FIFO blocks the frame, no huge file fills memory.
        auto bytes = platform::files::readFile(localPath(url), platform::files::FileKind::Picture);
        if (!bytes) {
            notFound(url, bytes.error().notFound() ? "no such file" : bytes.error().message);
            return;
        }
        show(target, url, *bytes);
    });
    return container_;
}

}  // namespace contents
