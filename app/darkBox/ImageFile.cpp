/*
 * Downloads one item through a URLSaver and reports the outcome as events on the item itself.
 * download fixes the address and handles the delay, start chooses between the copy already stored
 * and a new saver, and complete records the local copy and announces it. At most one timer and one
 * saver belong to the item at a time.
 */
#include "app/darkBox/ImageFile.h"

#include "app/netManager/urlSaver/URLSaver.h"
#include "platform/core/Trace.h"

namespace darkBox {

using netManager::urlSaver::URLSaver;
using netManager::urlSaver::URLSaverEvent;
using platform::String;

ImageFile::ImageFile(String Target, String Title, int Type, bool StoreOffline)
    : target(std::move(Target)),
      title(std::move(Title)),
      type(Type),
      storeOffline(Type == TYPE_PDF || StoreOffline) {}

ImageFile::~ImageFile() {
    platform::clearTimeout(delay_);
    if (saver_) saver_->cansel();
}

void ImageFile::download(uint32_t timeOut) {
    // The address as it stands now, also for a delayed start.
    String online = platform::split(target, u"|").front();
    platform::clearTimeout(delay_);
    delay_ = 0;
    if (timeOut > 0) {
        // The timer holds the item weakly, so a pending delay does not keep it alive, and a
        // callback that finds it gone does nothing.
        std::weak_ptr<EventDispatcher> weak = weak_from_this();
        delay_ = platform::setTimeout(
            [weak, online] {
                if (auto self = std::static_pointer_cast<ImageFile>(weak.lock())) {
                    self->delay_ = 0;
                    self->start(online);
                }
            },
            timeOut);
        return;
    }
    start(online);
}

void ImageFile::start(const String& online) {
    onlineTarget_ = online;
    // An empty address sends no event; the trace is the only sign of it.
    if (onlineTarget_.empty()) {
        platform::trace("NO File selected");
        return;
    }
    if (offlineTarget_) {
        // Downloaded before: the stored copy, and the bytes as they are.
        target = *offlineTarget_;
        complete();
        return;
    }
    // The saver of an earlier start is silenced before it is replaced, so it cannot complete the
    // item after the new one has begun.
    if (saver_) {
        saver_->cansel();
        saver_->removeAllEventListeners();
    }
    auto saver = URLSaver::create(false);
    saver_ = saver;
    // A plain pointer: the saver belongs to the item and goes with it.
    EventDispatcher* self = this;
    saver->addEventListener(URLSaverEvent::LOAD_COMPLETE, [self](platform::Event& e) {
        auto* item = static_cast<ImageFile*>(self);
        auto* done = e.as<URLSaverEvent>();
        if (!done) return;
        auto keepSaver = item->saver_;  // a listener may cancel the item meanwhile
        // Both results are set before complete sends its event, so a listener can read them from
        // the item.
        item->target = done->offlineTarget;
        item->targetBytes = done->loadedBytes;
        item->complete();
    });
    saver->addEventListener(URLSaverEvent::NO_INTERNET, [self](platform::Event& e) {
        auto* ev = e.as<URLSaverEvent>();
        // cansel drops the item's own reference to the saver; this one keeps the saver alive until
        // its callback returns.
        auto keepSaver = static_cast<ImageFile*>(self)->saver_;
        self->dispatchEvent(URLSaverEvent(URLSaverEvent::NO_INTERNET, ev ? ev->precent : 0));
    });
    saver->addEventListener(URLSaverEvent::LOADING, [self](platform::Event& e) {
        auto* ev = e.as<URLSaverEvent>();
        auto keepSaver = static_cast<ImageFile*>(self)->saver_;
        self->dispatchEvent(URLSaverEvent(URLSaverEvent::LOADING, ev ? ev->precent : 0));
    });
    std::optional<String> extension;
    if (type == TYPE_PDF) extension = u".pdf";
    saver->load(onlineTarget_, std::nullopt, extension);
}

void ImageFile::complete() {
    offlineTarget_ = target;
    // A listener may let go of the last outside reference to the item; this one holds it until the
    // dispatch is over.
    auto keep = weak_from_this().lock();
    dispatchEvent(URLSaverEvent(URLSaverEvent::LOAD_COMPLETE, 1));
}

void ImageFile::cansel() {
    platform::clearTimeout(delay_);
    delay_ = 0;
    if (saver_) {
        // Moved out first, so saver_ is already null while the saver is being cancelled.
        auto saver = std::move(saver_);
        saver->cansel();
        saver->removeAllEventListeners();
    }
}

void ImageFile::deleteFile() {
    cansel();
    // Before the first start there is no online address, and only the cancelling takes effect.
    if (!onlineTarget_.empty()) URLSaver::deletFileIfExists(onlineTarget_);
}

uint32_t ImageFile::qualityCount() const {
    return static_cast<uint32_t>(platform::split(target, u"|").size());
}

String ImageFile::fullTitle() const {
    String name = title;
    if (name.empty()) {
        const String online = onlineTarget_.empty() ? platform::split(target, u"|").front() : onlineTarget_;
        // The part after the last slash is the name: "a/b/pic" gives "pic", and an address without
        // a slash is used whole.
        const size_t slash = online.rfind(u'/');
        name = slash == String::npos ? online : online.substr(slash + 1);
    }
    if (type != TYPE_BINARY && type != TYPE_PDF) name += u".jpg";
    return name;
}

bool ImageFile::isYouTube() const {
    // The whole target is searched in lower case, so a match in one of several quality parts is
    // enough.
    const String lower = platform::toLower(target);
    return lower.find(u"youtube.com") != String::npos || lower.find(u"youtu.be") != String::npos;
}

}  // namespace darkBox
