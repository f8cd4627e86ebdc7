/*
 * Shows a video through an embedded web view, or leaves a local file to the system.
 * loadThiwVideo() sizes the container, cuts the address and picks the way; the web ways then go
 * through makeWeb() and startPlacement(), which has place() run on every frame. They share web_,
 * and an empty web_ means there is nothing to place. Leaving the stage calls unLoad(), which gives
 * up the view, so a new load is needed to show it again.
 */
#include "app/videoShow/StageVideo.h"

#include <algorithm>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/storage/Files.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/UrlOpener.h"

namespace videoShow {

using platform::Event;
using platform::Rect;
using platform::String;

namespace {

// Works on one source character at a time, so the ampersand of an entity just written is not
// escaped again. Quotes are replaced because the result stands inside a quoted src attribute.
String escapeAttribute(const String& text) {
    String out;
    for (char16_t c : text) {
        switch (c) {
            case u'&':
                out += u"&amp;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            case u'\'':
                out += u"&#39;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The address token must read exactly as STAGE_VIDEO_URL in the header, or pageFor() would replace
// nothing. The script sets the height in pixels because the style gives the element only a width.
const String kTemplate =
    u"<!DOCTYPE html>\n<html> "
    u"<meta name=\"viewport\" content=\"width=device-width, user-scalable=no, target-densitydpi=device-dpi\">"
    u"<style>*{margin:0;overflow:hidden;}.showVideo{width:100%;}</style>"
    u"<style>body {background-color: black}</style>"
    u"<body>"
    u"<video class=\"showVideo\" id=\"showVideo1\" controls>"
    u"<source src=\"STAGE_VIDEO_URL\" type=\"video/mp4\">"
    u"Your browser does not support the video tag."
    u"</video>"
    u"<script>document.getElementById(\"showVideo1\").style.height = window.innerHeight + \"px\";</script>"
    u"</body>\n</html>";

bool isWebAddress(const String& address) {
    const String lower = platform::toLower(address);
    return platform::startsWith(lower, u"http://") || platform::startsWith(lower, u"https://");
}

// The existing local file an address names, as a path or a file: address.
std::optional<std::filesystem::path> localFile(const String& address) {
    auto path = platform::startsWith(platform::toLower(address), u"file:")
                    ? platform::files::pathFromUrl(address)
                    : std::optional(platform::files::toPath(address));
    // With the error code, is_regular_file reports a failed lookup as false instead of throwing; a
    // directory gives no file either.
    std::error_code ec;
    if (!path || path->empty() || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

}  // namespace

StageVideo::StageVideo(double Width, double Height) : W(Width), H(Height) {
    // One flag picks both the web engine in makeWeb() and the coordinates in place(), so the two
    // must change together.
    userNativeStageWiew = DevicePrefrence::isItPC();
    videoHTML = kTemplate;
    removed_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event&) { unLoad(); });
}

StageVideo::~StageVideo() {
    if (web_) platform::runGuarded("StageVideo dispose", [&] { web_->dispose(); });
}

String StageVideo::pageFor(const String& address) {
    return platform::replaceAll(kTemplate, STAGE_VIDEO_URL, escapeAttribute(address));
}

// Scales evenly by the tighter side and centres the rest. A 1000 x 500 stage in a 2000 x 1200
// window gives s = 2 and a 100 pixel band above, so (10, 20, 100, 50) becomes (20, 140, 200, 100).
// The stage sizes are divisors and must not be zero.
Rect StageVideo::toWindow(const Rect& b, double stageW, double stageH, double windowW, double windowH) {
    const double s = std::min(windowW / stageW, windowH / stageH);
    return {std::max(0.0, (windowW - stageW * s) / 2) + b.x * s,
            std::max(0.0, (windowH - stageH * s) / 2) + b.y * s, b.width * s, b.height * s};
}

void StageVideo::makeWeb() {
    platform::WebViewOptions options;
    options.systemEngine = userNativeStageWiew;
    options.background = 0x000000;
    web_ = platform::WebView::create(options);
    if (web_) web_->setVisible(true);
}

void StageVideo::loadThiwVideo(const String& videoURL, bool autoPlay, double Width, double Height,
                               std::optional<String> videoExtention) {
    (void)autoPlay;
    (void)videoExtention;
    platform::trace(u"loadThiwVideo : " + videoURL);
    if (!platform::number::isNaN(Width)) W = Width;
    if (!platform::number::isNaN(Height)) H = Height;
    graphics().clear();
    // Fully transparent, but it gives the container the W x H extent that getBounds() measures in
    // place().
    graphics().beginFill(0x000000, 0);
    graphics().drawRect(0, 0, W, H);
    graphics().endFill();
    const size_t bar = videoURL.find(u'|');
    correctedURL = bar == String::npos ? videoURL : videoURL.substr(0, bar);

    if (correctedURL.find(u"http") == String::npos) {
        if (DevicePrefrence::isItPC() || DevicePrefrence::isAndroid()) {
            // The system's player plays local files.
            buttonMode = true;
            // Dropped first so that repeated loads leave one listener, and one press opens the
            // file once. The listener reads correctedURL at the press, so it opens the latest
            // address.
            removeEventListener(press_);
            press_ = addEventListener(platform::MouseEvent::MOUSE_DOWN, [this](Event&) { openLocal(); });
            return;
        }
        auto file = localFile(correctedURL);
        if (!file) {
            platform::trace(u"StageVideo : no such video file: " + correctedURL);
            return;
        }
        makeWeb();
        if (web_) web_->loadUrl(platform::files::fileUrl(*file));
    } else {
        // The test above finds http anywhere in the text; this one demands it as the scheme before
        // the address is put into a page.
        if (!isWebAddress(correctedURL)) {
            platform::trace(u"StageVideo : not a web address: " + correctedURL);
            return;
        }
        makeWeb();
        videoHTML = pageFor(correctedURL);
        platform::trace(videoHTML);
        if (web_) web_->loadHtml(videoHTML);
    }
    if (!web_) return;
    if (stage()) {
        startPlacement();
    } else if (!added_) {
        added_ = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
            removeEventListener(added_);
            added_ = {};
            startPlacement();
        });
    }
}

void StageVideo::openLocal() {
    platform::trace(u"Open corrected video targer: " + correctedURL);
    auto file = localFile(correctedURL);
    if (!file) {
        platform::trace(u"StageVideo : no such video file: " + correctedURL);
        return;
    }
    platform::UrlOpener::open(platform::files::fileUrl(*file));
}

void StageVideo::startPlacement() {
    if (!web_) return;
    web_->attach();
    // unLoad() clears the handle, so a load after it starts placing again, while repeated calls do
    // not add a second listener.
    if (!frame_) frame_ = addEventListener(Event::ENTER_FRAME, [this](Event&) { place(); });
    place();
}

void StageVideo::place() {
    if (!web_) return;
    platform::Stage* s = stage();
    if (!s) return;
    Rect r = getBounds(s);
    double areaW = s->stageWidth(), areaH = s->stageHeight();
    if (userNativeStageWiew) {
        const double winW = platform::PlatformInfo::nativeWindowWidth(),
                     winH = platform::PlatformInfo::nativeWindowHeight();
        // The system engine is placed in window pixels, so the area compared below must switch to
        // the window's size too.
        r = toWindow(r, s->stageWidth(), s->stageHeight(), winW, winH);
        areaW = winW;
        areaH = winH;
    }
    web_->setViewport(r);
    // Nothing of the place on the screen, or something of the app over it: out of sight.
    const bool onScreen = !r.isEmpty() && r.right() > 0 && r.bottom() > 0 && r.x < areaW && r.y < areaH;
    if (onScreen && Obj::isAreaAccesibleByMouse(this))
        web_->attach();
    else
        web_->detach();
}

void StageVideo::unLoad() {
    removeEventListener(frame_);
    frame_ = {};
    if (web_) {
        // web_ is emptied before the calls, so code they reach finds no view, and a throw cannot
        // leave a half-disposed one in the member.
        auto web = std::move(web_);
        web_.reset();
        try {
            web->detach();
            web->dispose();
        } catch (...) {
        }
    }
}

}  // namespace videoShow
