/*
 * Fetches the version file through MovieClip4, keeps the two store addresses from it and, on a
 * tap, passes the one for the running platform to the share sheet. The request and the tap are
 * independent, so the addresses stay unset until a readable reply arrives.
 */
#include "app/classFolder/ShareClass.h"

#include "app/DevicePrefrence.h"
#include "app/Hints.h"
#include "app/Obj.h"
#include "app/Velandra.h"
#include "app/classFolder/MovieClip4.h"
#include "app/nativeClasses/Sharing.h"
#include "platform/core/Trace.h"
#include "platform/net/HttpRequest.h"

namespace classFolder {

using platform::String;

ShareClass::~ShareClass() {
    if (request_) request_->close();
}

void ShareClass::onConstructed() {
    std::weak_ptr<ShareClass> weak = sharedAs<ShareClass>();
    // Keeping the request in request_ keeps the fetch going; the destructor closes it.
    request_ = MovieClip4::requestVersionFile([weak](std::optional<MovieClip4::VersionFile> file) {
        auto me = weak.lock();
        if (!me || !file) return;
        me->android_ = file->Android;
        me->ios_ = file->IOS;
    });
    if (auto button = Obj::get(u"close_mc", this)) {
        Obj::setButton(button.get(), Obj::handler([weak](platform::Event&) {
                           if (auto me = weak.lock()) me->share();
                       }));
    } else {
        platform::trace("ShareClass: the artwork has no close_mc");
    }
}

void ShareClass::setUp(std::shared_ptr<contents::PageData>) {}

void ShareClass::share() {
    std::optional<String> address;
    if (DevicePrefrence::isAndroid())
        address = android_;
    else if (DevicePrefrence::isIOS())
        address = ios_;
    // Empty before the reply, after a failed fetch and on other platforms: the tap then does
    // nothing, not even the notice.
    if (!address) return;
    if (Velandra::share) Velandra::share->shareText(*address);
    Hints::show(waitText, false, waitMs);
}

}  // namespace classFolder
