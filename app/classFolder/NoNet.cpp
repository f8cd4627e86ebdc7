#include "app/classFolder/NoNet.h"

#include "app/Obj.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/contents/LinkData.h"
#include "platform/core/Trace.h"

namespace classFolder {

void NoNet::onConstructed() {
    close_ = Obj::get(u"close_mc", this);
    if (!close_) {
        platform::warn("NoNet: the artwork has no close_mc; the page has no way home but the home button");
        return;
    }
    std::weak_ptr<NoNet> weak = sharedAs<NoNet>();
    Obj::setButton(close_.get(), Obj::handler([weak](platform::Event&) {
                       if (auto me = weak.lock()) me->close();
                   }));
}

void NoNet::close() {
    // A recorded request for home rather than a back step: the history becomes [home] and no
    // page from before the failure comes back on the back key.
    auto link = std::make_shared<contents::LinkData>();
    link->id = u"home";
    link->level = 0;
    auto request = std::make_shared<appManager::event::AppEventContent>(link);
    dispatchEvent(*request);
}

}  // namespace classFolder
