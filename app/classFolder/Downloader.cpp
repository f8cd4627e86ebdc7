/*
 * Turns a tap on one artwork button into a download of the address ClipboardDetector last put in
 * saveVideoURL. Construction wires the button to save, which shows a notice and passes the address
 * on to downloadInto.
 */
#include "app/classFolder/Downloader.h"

#include "app/Hints.h"
#include "app/Obj.h"
#include "app/classnew/ClipboardDetector.h"
#include "platform/core/Trace.h"

namespace classFolder {

void Downloader::onConstructed() {
    button_ = Obj::get(u"Video_downlode_mc", this);
    if (!button_) {
        platform::trace("Downloader: the artwork has no Video_downlode_mc");
        return;
    }
    // The clip owns button_, so a strong pointer in the handler could close a cycle and keep both
    // alive.
    std::weak_ptr<Downloader> weak = sharedAs<Downloader>();
    Obj::setButton(button_.get(), Obj::handler([weak](platform::Event&) {
                       if (auto me = weak.lock()) me->save();
                   }));
}

void Downloader::save() {
    using classnew::ClipboardDetector;
    // No video has come through the clipboard yet: nothing to save.
    if (!ClipboardDetector::saveVideoURL || ClipboardDetector::saveVideoURL->empty()) {
        platform::trace("Downloader: no video address to save yet");
        return;
    }
    Hints::show(u"در حال دانلود ...", true, 5000);
    ClipboardDetector::downloadInto(*ClipboardDetector::saveVideoURL, u"Zerimo/Movies",
                                    u"ویدیو در پوشه Zerimo ذخیره شد", 3500);
}

}  // namespace classFolder
