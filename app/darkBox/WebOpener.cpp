/*
 * Routes each target handed to show to one of three ways of opening it, and keeps an embedded web
 * view lined up with the box while that view is in use. setUp draws the white backing and defers
 * placeNow, which gives the web view its area and may create the reader that show prefers.
 * stageVewIsOpened links the rest: show sets it when the web view takes the target, frameStep acts
 * only while it is set, and hide reads it before clearing it.
 */
#include "app/darkBox/WebOpener.h"

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/darkBox/DarkBox.h"
#include "app/darkBox/NativePDF.h"
#include "app/nativeClasses/pdfReader/NexaroPDFReader.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/storage/Files.h"
#include "platform/system/Timer.h"
#include "platform/system/UrlOpener.h"

namespace darkBox {

using nativeClasses::pdfReader::NexaroPDFReader;
using platform::Event;
using platform::Rect;
using platform::String;

WebOpener::WebOpener() {
    makeWeb();
}

WebOpener::~WebOpener() {
    if (web_) platform::runGuarded("WebOpener dispose", [&] { web_->dispose(); });
}

void WebOpener::makeWeb() {
    web_ = platform::WebView::create();
    if (web_) web_->setVisible(true);
}

// Maps the box's stage bounds to surface pixels and clips them to the surface. On a surface 800
// wide, a box mapped to x 700 with width 200 comes back 100 wide. Off the stage the result is an
// empty rectangle.
Rect WebOpener::viewport() const {
    platform::Stage* s = stage();
    if (!s) return {};
    const Rect r = s->stageToSurface().applyBounds(getBounds(s));
    return r.intersection({0, 0, double(s->surfaceWidth()), double(s->surfaceHeight())});
}

void WebOpener::setUp(const Rect& area) {
    DefaultImage::setUp(area);
    graphics().clear();
    graphics().beginFill(0xFFFFFF, 1);
    graphics().drawRect(0, 0, rect.width, rect.height);
    graphics().endFill();
    std::weak_ptr<WebOpener> weak = sharedAs<WebOpener>();
    // The callback holds only a weak pointer, so a box destroyed before it runs is skipped instead
    // of being kept alive.
    platform::setTimeout(
        [weak] {
            if (auto self = weak.lock()) self->placeNow();
        },
        0);
}

void WebOpener::placeNow() {
    if (!stage()) {
        // added_ stops repeated calls from stacking listeners while the box is off the stage. The
        // listener removes itself and then runs placeNow again.
        if (!added_)
            added_ = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
                removeEventListener(added_);
                added_ = {};
                placeNow();
            });
        return;
    }
    try {
        if (web_) web_->setViewport(viewport());
    } catch (...) {
        platform::trace("WebOpener : " + platform::describeCurrentException());
    }
    if (NexaroPDFReader::isSupport && !reader) {
        reader = std::make_shared<NexaroPDFReader>(width(), height());
        addChild(reader);
    }
}

void WebOpener::show(const String& target) {
    setVisible(true);
    const bool online = target.find(u"http") != String::npos;
    mouseEnabled = !online;
    mouseChildren = !online;
    pdftarget.reset();
    if (!online) {
        pdftarget = platform::startsWith(platform::toLower(target), u"file:")
                        ? platform::files::pathFromUrl(target)
                        : platform::files::toPath(target);
    }
    // The reader exists only once placeNow has run on the stage; a show before that falls through
    // to the branches below.
    if (NexaroPDFReader::isSupport && reader) {
        reader->openPDF(online ? target
                               : platform::files::toString(pdftarget.value_or(std::filesystem::path())));
    } else if (!online && DevicePrefrence::isAndroid()) {
        if (NativePDF::isSupports()) {
            platform::trace("******* Open pdf with native");
            platform::runGuarded("WebOpener open PDF",
                                 [&] { NativePDF::openPDFReader(pdftarget.value_or("")); });
        } else {
            platform::trace("******* Navigate to open pdf");
            openTarget();
        }
        DarkBox::hide();
    } else if (web_) {
        stageVewIsOpened = true;
        web_->attach();
        if (online)
            web_->loadUrl(target);
        else if (pdftarget)
            web_->loadUrl(platform::files::fileUrl(*pdftarget));
    }
}

void WebOpener::openTarget() {
    if (!pdftarget) return;
    const String address = platform::files::fileUrl(*pdftarget);
    platform::trace(u"PDF target is : " + address);
    platform::UrlOpener::open(address);
}

void WebOpener::hide() {
    DefaultImage::hide();
    if (reader) reader->dispose();
    // Must run before the flag is cleared below. A view that was never opened is kept, and the
    // replacement gets its area at once because it starts without one.
    if (stageVewIsOpened && stage()) {
        // A used web view is replaced by a fresh one, so nothing of the document plays on.
        if (web_) platform::runGuarded("WebOpener dispose", [&] { web_->dispose(); });
        makeWeb();
        if (web_) web_->setViewport(viewport());
    }
    if (web_) platform::runGuarded("WebOpener detach", [&] { web_->detach(); });
    stageVewIsOpened = false;
    setVisible(false);
    // These listeners are registered once, at the first hide, so later hides don't add duplicates.
    if (!hiddenOnce_) {
        hiddenOnce_ = true;
        press_ = addEventListener(platform::MouseEvent::MOUSE_DOWN, [this](Event&) { openTarget(); });
        frame_ = addEventListener(Event::ENTER_FRAME, [this](Event&) { frameStep(); });
        removed_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event&) {
            removeEventListener(press_);
            removeEventListener(frame_);
            removeEventListener(removed_);
            press_ = frame_ = removed_ = {};
        });
    }
}

void WebOpener::frameStep() {
    if (!stageVewIsOpened || !web_) return;
    // Placed again as the window changes; out of sight without an area or under the app.
    const Rect r = viewport();
    // The area is worked out on each frame but passed on only when it differs from the view's
    // current one.
    if (r != web_->viewport()) web_->setViewport(r);
    if (!r.isEmpty() && Obj::isAreaAccesibleByMouse(this))
        web_->attach();
    else
        web_->detach();
}

}  // namespace darkBox
