#include "app/footer.h"

#include <cmath>

#include "app/Obj.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/net/HttpRequest.h"
#include "platform/system/Clock.h"

using platform::String;

String footer::bannerAddress() {
    const auto& config = contents::Contents::config;
    String host = config ? config->makerHost : String(contents::Config::defaultMakerHost);
    while (!host.empty() && host.back() == u'/') host.pop_back();
    String path = defaultBanner;
    if (config && config->has(u"footerBanner")) {
        String set = config->get(u"footerBanner").toString();
        if (!set.empty()) path = set;
    }
    if (path.empty() || path.front() != u'/') path = u"/" + path;
    const String address = host + path;
    if (!platform::HttpRequest::isHttpsOrLoopback(address)) {
        platform::warn(u"footer: the banner address is not https; no banner is fetched: " + address);
        return {};
    }
    return address + u"?" + platform::number::toString(std::floor(platform::Clock::epochMs()));
}

void footer::onConstructed() {
    auto place = Obj::get(u"scrollMC", this);
    platform::Rect box{0, 0, 0, 0};
    if (place) {
        box = place->getBounds(this);
        place->setVisible(false);
    } else {
        platform::warn("footer: the artwork has no scrollMC; the banner takes its natural size");
    }
    view_ = platform::RemoteImageView::create(box.width, box.height);
    view_->setX(box.x);
    view_->setY(box.y);
    view_->mouseEnabled = false;
    // A redirect keeps to the rule the banner's own address keeps to.
    view_->redirectRule = platform::RedirectRule::Https;
    // On top of the strip's other children.
    addChild(view_);
    if (contents::Contents::config) {
        fetch();
        return;
    }
    // The main artwork's strip is built before the app has read its settings: it asks on the
    // first frame, once the maker's host is known.
    waiting_ = addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) {
        removeEventListener(waiting_);
        waiting_ = {};
        fetch();
    });
}

void footer::fetch() {
    const String address = bannerAddress();
    if (!address.empty()) view_->setSource(address);
}
