/*
 * Fills the panel once its artwork exists: it finds the named parts, connects the two buttons,
 * then sets the name and version texts. The class registers itself by name through a static
 * constant, so it can be created from the registry. Closing is passed on to the pop-up classes,
 * and the store button opens a link supplied by the probes.
 */
#include "app/DeveloperPage.h"

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/PopMenu1.h"
#include "app/PopMenu2.h"
#include "app/TextPutter.h"
#include "app/UnicodeStatic.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "app/nativeClasses/StoreProbes.h"
#include "app/popForm/PopMenu.h"
#include "app/wrokersJob/WorkerFunctions.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/UrlOpener.h"

using platform::String;

namespace {

const bool registered = [] {
    DeveloperPage::registerClass();
    return true;
}();

}  // namespace

void DeveloperPage::registerClass() {
    auto& registry = platform::ClassRegistry::instance();
    // The static constant above already calls this, so a later explicit call finds the name taken
    // and does nothing.
    if (!registry.has(u"DeveloperPage")) registry.add<DeveloperPage>(u"DeveloperPage");
}

void DeveloperPage::onConstructed() {
    (void)registered;
    store_ = Obj::get<platform::Clip>(u"store_mc", this);
    close_ = Obj::get<platform::Clip>(u"close_mc", this);
    name_ = Obj::get<platform::TextField>(u"app_name_txt", this);
    version_ = Obj::get<platform::TextField>(u"version_txt", this);
    // Collects the names of all the required parts that are absent, so one error reports them
    // together, before any button is connected.
    String missing;
    if (!store_) missing += u" store_mc";
    if (!close_) missing += u" close_mc";
    if (!name_) missing += u" app_name_txt";
    if (!missing.empty()) throw platform::TextError(u"DeveloperPage: the artwork has no" + missing);

    // The handlers hold the panel weakly; a strong pointer would form a cycle from panel to button
    // to handler and keep the panel alive.
    std::weak_ptr<DeveloperPage> weak = sharedAs<DeveloperPage>();
    Obj::setButton(store_.get(), Obj::handler([weak](platform::Event& e) {
                       if (auto me = weak.lock()) me->openTheStore(&e);
                   }));
    Obj::setButton(close_.get(), Obj::handler([weak](platform::Event& e) {
                       if (auto me = weak.lock()) me->justClosePopMenu(&e);
                   }));

    // The field moves into a container of its own, where its bitmap copy can replace it.
    auto holder = platform::Container::create();
    holder->setX(name_->x());
    holder->setY(name_->y());
    // The holder goes in at the field's own index, so the stacking order among the siblings is
    // kept.
    addChildAt(holder, getChildIndex(name_.get()));
    holder->addChild(name_);
    // The holder now carries the position, so the field sits at its origin and appears where it
    // was.
    name_->setX(0);
    name_->setY(0);

    String appName = DevicePrefrence::appName();
    if (com::dravixapp::StringFunctions::isPersian(appName)) appName = UnicodeStatic::convert(appName, false);
    TextPutter::OnButton(name_, appName, false, true, false, false);

    if (version_) {
        String version = DevicePrefrence::appVersion();
        if (wrokersJob::WorkerFunctions::isDebugMode()) version += u"-w";
        version_->setText(version);
    }
}

void DeveloperPage::justClosePopMenu(platform::Event*) {
    platform::trace("Closethe popUP");
    // The event is not used, so a direct call with null works too.
    if (popForm::PopMenu::isAvailable()) popForm::PopMenu::close();
    PopMenu1::close();
    PopMenu2::close();
}

void DeveloperPage::openTheStore(platform::Event*) {
    using nativeClasses::StoreProbes;
    String address;
    if (DevicePrefrence::isIOS()) {
        address = StoreProbes::downloadLink_iOS();
    } else {
        // The order is the preference: the first link that is not empty wins. On iOS there is no
        // such fallback, and an empty link ends in the trace below.
        for (const String& link :
             {StoreProbes::downloadLink_playStore(), StoreProbes::downloadLink_cafeBazar(),
              StoreProbes::downloadLink_myketStore()})
            if (!link.empty()) {
                address = link;
                break;
            }
    }
    if (address.empty()) {
        platform::trace("No store has the app yet: the store button does nothing");
        return;
    }
    platform::UrlOpener::open(address);
}
