/*
 * Runs the app's start-up around the content read and puts a veto in front of every navigation
 * decision made by the base class. The constructor phase prepares the containers, reads the
 * content with startApp as its completion, then fits the stage and installs listeners. Each
 * request passes through managePages: a page on the stage may hold it, the developer id turns into
 * a pop-up, and the rest go to App::managePages and, when accepted, into History. A held request
 * waits in the prevented fields until LET_PAGE_CHANGE sends it through managePages again.
 */
#include "app/appManager/mains/AppWithContent.h"

#include <cmath>

#include "app/DevicePrefrence.h"
#include "app/PopMenu1.h"
#include "app/appManager/animatedPages/Intro.h"
#include "app/appManager/animatedPages/pageManager/PageManager.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/ContentsEvent.h"
#include "app/appManager/mains/History.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "app/com/dravixapp/VersionController.h"
#include "app/contents/Contents.h"
#include "app/contents/robot/RankingSystem.h"
#include "app/nativeClasses/StoreProbes.h"
#include "app/permissionControlManifestDiscriptor/PermissionControl.h"
#include "app/popForm/PopButtonData.h"
#include "app/popForm/PopMenu.h"
#include "app/popForm/PopMenuContent.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "app/stageManager/StageManagerEvent.h"
#include "app/wrokersJob/WorkerFunctions.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/system/Application.h"
#include "platform/system/ClassRegistry.h"

namespace appManager::mains {

using animatedPages::pageManager::PageManager;
using event::AppEvent;
using event::AppEventContent;
using event::PageControllEvent;
using platform::toUtf8;
using platform::trace;
using platform::warn;
using stageManager::StageManager;

namespace {

std::string rectText(const platform::Rect& r) {
    using platform::number::toString;
    return "(x=" + toUtf8(toString(r.x)) + ", y=" + toUtf8(toString(r.y)) +
           ", w=" + toUtf8(toString(r.width)) + ", h=" + toUtf8(toString(r.height)) + ")";
}

// The language text of a key, absent while language support is off.
std::optional<String> languageText(const String& key) {
    // The flag and the callable are separate, so both are tested before the call. Callers supply
    // their own fallback: an empty Value for the pop-up menus, a fixed word for the developer
    // pop-up.
    if (!contents::Contents::langEnabled || !contents::Contents::langTexts) return std::nullopt;
    return contents::Contents::langTexts(key);
}

}  // namespace

// The press and resize listeners capture this while their dispatchers belong to others, so they
// are taken off here. ME is cleared only if it still points at this object, which leaves a newer
// instance in place.
AppWithContent::~AppWithContent() {
    if (auto* st = stage()) st->removeEventListener(pressListener_);
    platform::Application::instance().removeEventListener(deactivateListener_);
    StageManager::eventDispatcher().removeEventListener(resizeListener_);
    if (ME == this) ME = nullptr;
}

void AppWithContent::resetForTests() {
    ME = nullptr;
    _contentRect = {};
    App::resetForTests();
}

void AppWithContent::appWithContentConstruct(bool supportsMultiLanguage, bool autoLanguageConvertEnabled,
                                             bool animagePageContents, bool autoChangeMusics,
                                             bool skipAllAnimations, bool manageStageManager, bool loadConfig,
                                             bool addVersionControll, bool addTheDeveloperPage,
                                             uint32_t activateShineEffect, bool PlaySounOnBackGroundTo,
                                             bool activateRankSystem, bool activateURLCaller,
                                             bool activateWorkers, bool activateBackSwap) {
    // Swipe-back depends on the fitted stage, so it overrides a false manageStageManager; this has
    // to happen before that flag is tested below.
    if (activateBackSwap) manageStageManager = true;
    // Comes first because it finds the containers: stopIntro, the back swap and the version check
    // all work on them.
    appConstruct(autoChangeMusics, skipAllAnimations, activateShineEffect, PlaySounOnBackGroundTo);

    DevicePrefrence::setUp();

    platform::Stage* st = stage();
    // The count matters only as zero or not: managePages hands over stage size control on non-PC
    // devices only once a press has been seen.
    if (st)
        pressListener_ = st->addEventListener(
            platform::MouseEvent::MOUSE_DOWN, [this](platform::Event&) { ++mouseClickCounter; }, true);

    if (activateWorkers && !DevicePrefrence::isAndroid()) startWorker();

    activeVersionControll = addVersionControll;
    // Set before the content read, because that read can start the app, and
    // permitionRequiredToChangePage reports no veto while ME is null.
    ME = this;

    if (animagePageContents) PageManager::activatePageAnimation();

    // Holds the intro until startApp plays it. It must precede setUp, which can call startApp
    // before it returns; the other way round, the intro would be stopped just after it began.
    stopIntro();

    contents::Contents::setUp([this] { startApp(); }, supportsMultiLanguage, autoLanguageConvertEnabled, st,
                              loadConfig);
    // Taken after setUp, which must leave a config here even when loadConfig is false, since the
    // steps below read through it.
    const auto& config = contents::Contents::config;

    if (supportsMultiLanguage && DevicePrefrence::isItPC()) {
        auto back = languageText(u"back");
        popForm::PopMenu::backEnable(back ? platform::Value(*back) : platform::Value());
        popForm::PopMenu::staticCanselEnabled({back ? platform::Value(*back) : platform::Value()});
    }

    if (manageStageManager) {
        trace("Contents.config.debugStageHeight : " +
              toUtf8(platform::number::toString(config->debugStageHeight)));
        StageManager::setUp(st ? st->sharedAs<platform::Stage>() : nullptr, config->debugStageWidth,
                            config->debugStageHeight);
        // The listener hears only later resizes, so updateConfigRects is also called once by hand
        // to copy the rectangles that setUp has just worked out.
        resizeListener_ = StageManager::eventDispatcher().addEventListener(
            stageManager::StageManagerEvent::STAGE_RESIZED,
            [this](platform::Event&) { updateConfigRects(); });
        updateConfigRects();
        trace("**** : " + rectText(StageManager::stageRect()));
    }

    if (activateBackSwap && pageManagerObject) pageManagerObject->activateSwapBack();

    {
        auto home = contents::Contents::homePage();
        double w = home->contentW, h = home->contentH;
        // NaN means the home entry gives no size for that axis, and each axis falls back alone.
        // With contentW NaN, contentH 900 and a 768 by 1024 stage, the result is 768 by 900.
        // Without a stage the clip's own size is used.
        if (std::isnan(w)) w = st ? st->stageWidth() : width();
        if (std::isnan(h)) h = st ? st->stageHeight() : height();
        _contentRect = platform::Rect{0, 0, w, h};
        trace(
            "Content page rectangle is ( You can change this value by adding w and h attributes to the "
            "home.content value on data.xml : " +
            rectText(_contentRect));
    }

    addEventListener(PageControllEvent::PREVENT_PAGE_CHANGING, [this](platform::Event& e) {
        if (auto* notice = e.as<PageControllEvent>()) preventPageChanging(*notice);
    });
    addEventListener(PageControllEvent::LET_PAGE_CHANGE,
                     [this](platform::Event&) { letThePreventedAppEventRelease(); });

    // Runs after the content read, so skipIntro also covers an intro that startApp has already set
    // going. The config flag can be tested only now, once the settings are loaded.
    if (skipAllAnimations || config->skipAnimations) {
        activeVersionControll = false;
        skipIntro();
        App::skipAnimations = true;
    }

    // With spaces and tabs removed, the searches below find a tag however the descriptor is
    // indented.
    const String descriptor =
        com::dravixapp::StringFunctions::clearSpacesAndTabs(DevicePrefrence::appDescriptor().markup);
    permissionControlManifestDiscriptor::PermissionControl::controlVideoProblem();

    if ((loadConfig && config->activateURLCaller) || activateURLCaller) {
        String id = DevicePrefrence::appID();
        // Takes the part after the last dot in lower case: "org.demo.MyApp" gives "myapp". An id
        // without a dot is used whole.
        auto dot = id.rfind(u'.');
        URISchemId = platform::toLower(dot == String::npos ? id : id.substr(dot + 1));
        permissionControlManifestDiscriptor::PermissionControl::controlURLShemePermission(URISchemId);
        // The desktop runtime hands the app no invocation notices; URICalled waits for them.
    }

    deactivateListener_ = platform::Application::instance().addEventListener(
        platform::Event::DEACTIVATE, [](platform::Event&) { sliderMenu::SliderManager::hide(true); });

    // Notices are gathered through the following steps and shown together at the end; an empty
    // string means no notice at all.
    String cautions;
    if (!DevicePrefrence::isAndroid() && descriptor.find(u"NSAllowsArbitraryLoads") == String::npos)
        cautions +=
            u"Add xml below to <InfoAdditions> of the <iPhone> tag of the application descriptor to make iOS "
            u"version able to connect the internet:\n\n<key>NSAppTransportSecurity</key>\n<dict>\n\t<key>"
            u"NSAllowsArbitraryLoads</key>\n\t<true/>\n</dict>\n\n";
    if (DevicePrefrence::isItPC() &&
        descriptor.find(u"<requestedDisplayResolution>high</requestedDisplayResolution>") == String::npos)
        cautions +=
            u"Add below code to the manifest xml in the <iPhone> tag to prevent bad resolution on iPhone:\n\n"
            u"<requestedDisplayResolution>high</requestedDisplayResolution>\n\n";
    if (addTheDeveloperPage) {
        String error;
        // A trial build: the page is made and dropped at once, only to learn whether it can be
        // made. A null result and an exception both end up as a caution, so a missing page does
        // not stop the start-up.
        try {
            if (!createDeveloperPage()) error = u"the class DeveloperPage is not in the project";
        } catch (...) {
            error = platform::fromUtf8(platform::describeCurrentException());
        }
        if (!error.empty()) cautions += u"You have to add DeveloperPage to your project.\n" + error + u"\n\n";
    }

    if (activateRankSystem) {
        // The exception leaves the start-up here, so the pop-up texts and the cautions below are
        // not reached.
        if (!PopMenu1::isExists())
            throw platform::TextError(u"You have to add pop menus to activate auto rank system");
        addEventListener(AppEvent::APP_STARTS,
                         [](platform::Event& e) { contents::robot::RankingSystem::start(&e); });
    }

    // The PC case was set above; this covers the other devices too, but only with a loaded config
    // and PopMenu1 present.
    if (loadConfig && supportsMultiLanguage && PopMenu1::isExists()) {
        auto back = languageText(u"back");
        popForm::PopMenu::backEnable(back ? platform::Value(*back) : platform::Value());
        popForm::PopMenu::staticCanselEnabled({back ? platform::Value(*back) : platform::Value()});
    }

    if (!cautions.empty()) permissionControlManifestDiscriptor::PermissionControl::Caution(cautions);
}

std::shared_ptr<platform::DisplayObject> AppWithContent::createDeveloperPage() {
    // Made by its class name, so the panel comes with its artwork.
    static constexpr const char16_t* kClass = u"DeveloperPage";
    if (const auto& art = platform::Artwork::current())
        if (auto page = art->createByClass(kClass)) return page;
    // Used when there is no current artwork or it has no such symbol. An object from the registry
    // is bare, so onConstructed is called by hand. Null goes back to the callers, and both test
    // for it.
    auto page = platform::ClassRegistry::instance().create(kClass);
    if (page) page->onConstructed();
    return page;
}

// Sets up the fitting alone: unlike the start-up path, it adds no resize listener and does not
// refresh the config rectangles.
void AppWithContent::activateStageManager(double debugWidth, double debugHeight, bool listenToRotation) {
    platform::Stage* st = stage();
    StageManager::setUp(st ? st->sharedAs<platform::Stage>() : nullptr, debugWidth, debugHeight,
                        listenToRotation);
}

void AppWithContent::startWorker() {
    wrokersJob::WorkerFunctions::setUp();
}

void AppWithContent::startApp() {
    platform::Stage* st = stage();
    // Listeners on the stage are told that the content is ready before the intro plays. With
    // animations skipped there is no intro to hold or replay, so the version check is not posted;
    // both flags are tested because this can run before the start-up sets App::skipAnimations.
    if (st) {
        event::ContentsEvent ready;
        st->dispatchEvent(ready);
    }
    playIntro();
    if (!App::skipAnimations && !(contents::Contents::config && contents::Contents::config->skipAnimations))
        postVersionCheck();
}

void AppWithContent::postVersionCheck() {
    com::dravixapp::VersionController::Shell shell;
    // The answer may come after the app is gone, so each callback tests the weak pointer before it
    // touches this, and does nothing or reports false once the app has been destroyed.
    std::weak_ptr<platform::EventDispatcher> weak = weak_from_this();
    shell.playIntro = [this, weak] {
        if (weak.lock()) playIntro();
    };
    shell.resetIntro = [this, weak] {
        if (weak.lock()) resetIntro();
    };
    // A current answer plays the intro on only while it still covers the app.
    shell.introCoversApp = [this, weak] { return weak.lock() && introMC && introMC->parent() != nullptr; };
    com::dravixapp::VersionController::startChecking(std::move(shell));
}

void AppWithContent::updateConfigRects() {
    if (!contents::Contents::config) return;
    contents::Contents::config->stageOrgRect(StageManager::stageOldRect());
    contents::Contents::config->stageRect(StageManager::stageRect());
}

platform::Rect AppWithContent::contentRect() {
    trace("AppWithContent.contentRect() >> Expired and moved to Config class");
    // Works on a copy, so repeated calls do not add the delta twice. Only the size grows: 768 by
    // 1024 with a delta of 0 by 200 gives 768 by 1224 at the same origin.
    platform::Rect r = _contentRect;
    platform::Rect delta = StageManager::isSatUp() ? StageManager::stageDelta() : platform::Rect{};
    trace("StageManager.stageDelta.height : " + toUtf8(platform::number::toString(delta.height)));
    r.width += delta.width;
    r.height += delta.height;
    trace("_contentRect : " + rectText(_contentRect) + " , contentRect : " + rectText(r));
    return r;
}

bool AppWithContent::permitionRequiredToChangePage() {
    if (!ME) return false;
    if (std::holds_alternative<std::monostate>(ME->preventorFunction)) return false;
    // The page is held weakly and must still be on the stage, so a veto lapses by itself when its
    // page is removed or destroyed, and navigation cannot stay locked by a page that never
    // released it.
    auto page = ME->preventorPage.lock();
    return page && page->stage() != nullptr;
}

bool AppWithContent::managePages(const std::shared_ptr<AppEvent>& request) {
    // Veto: the request is held while a page that asked for it is on the stage.
    preventedEvent = request;
    // Kept with the request so that a later release can restore the object on which the ripple is
    // started.
    preventedSender_ = requestSender_;
    if (permitionRequiredToChangePage()) {
        trace("The page changing needs a permition");
        // Called through a copy, because the receiver may send LET_PAGE_CHANGE at once, which
        // clears preventorFunction while it is still running.
        auto receiver = preventorFunction;
        if (auto* withRequest =
                std::get_if<std::function<void(const std::shared_ptr<AppEvent>&)>>(&receiver)) {
            if (*withRequest) platform::runGuarded("page veto", [&] { (*withRequest)(request); });
        } else if (auto* plain = std::get_if<std::function<void()>>(&receiver)) {
            if (*plain) platform::runGuarded("page veto", *plain);
        }
        // A back step drops its entry before its request arrives here. The list is put back to
        // match the page that stays on show, and the flag tells the release to take the step
        // again.
        prventedPageWasLastPage = History::undoLastPageHisotry();
        return false;
    }
    // A request that gets past the veto wipes all of its state, so nothing old can be released
    // later and a page has to ask again after each such request.
    preventorFunction = {};
    preventorPage.reset();
    preventedEvent.reset();
    preventedSender_.reset();
    prventedPageWasLastPage = false;

    // The developer id opens a pop-up over the current page. Returning false keeps it out of the
    // containers and the history.
    if (request->myID == String(AppEvent::developer_static_pageid)) {
        openDeveloperPage();
        return false;
    }

    sliderMenu::SliderManager::hide();

    bool accepted = App::managePages(request);

    if (accepted) {
        // Recorded only after acceptance, so the top entry stays the page on show. Plain AppEvents
        // carry no link and are not recorded; SkipHistory serves requests whose link is already in
        // the list.
        if (auto* content = dynamic_cast<AppEventContent*>(request.get())) {
            if (!content->SkipHistory) {
                trace("History changed");
                History::pushHistory(content->linkData);
            }
            // Passes true for a page other than home and false for home, so returning home
            // reverses what leaving it set.
            if (!DevicePrefrence::isItPC() && mouseClickCounter > 0)
                StageManager::StopControllStageSize(content->myID != contents::Contents::homeID);
        }
    }
    return accepted;
}

void AppWithContent::openDeveloperPage() {
    nativeClasses::StoreProbes::createDownloadLink();
    trace("Open the developer page");
    if (!popForm::PopMenu::isAvailable()) return;
    auto back = languageText(u"back");
    String title = back ? *back : String(u"بازگشت");
    std::shared_ptr<platform::DisplayObject> panel;
    // A panel that fails to build is logged and left null; the pop-up still opens, with its single
    // back button.
    try {
        panel = createDeveloperPage();
    } catch (...) {
        trace("DeveloperPage : " + platform::describeCurrentException());
    }
    if (!panel) warn("The about panel (DeveloperPage) is not in the project; the pop-up opens without it");
    std::vector<popForm::PopMenuEntry> buttons{std::make_shared<popForm::PopButtonData>(title, 0)};
    auto content = std::make_shared<popForm::PopMenuContent>(String(), nullptr, buttons, panel, std::nullopt,
                                                             false, false);
    PopMenu1::popUp(String(), nullptr, content);
}

// One veto exists at a time: a new notice replaces the last one, and a notice without a receiver
// leaves navigation free.
void AppWithContent::preventPageChanging(const PageControllEvent& notice) {
    trace("Permition sat");
    preventorFunction = notice.permitionReceiver;
    preventorPage = notice.preventerPage;
}

void AppWithContent::letThePreventedAppEventRelease() {
    // The veto is lifted first, otherwise managePages below would hold the same request again. The
    // held values move to locals because managePages overwrites those fields.
    preventorFunction = {};
    preventorPage.reset();
    auto held = std::move(preventedEvent);
    auto sender = std::move(preventedSender_);
    preventedEvent.reset();
    preventedSender_.reset();
    // Repeats the back step that the veto undid. The request it returns is dropped, since the held
    // one is already that navigation.
    if (prventedPageWasLastPage) History::lastPage();
    prventedPageWasLastPage = false;
    if (held) {
        trace("Prevented page event is released");
        // Set only for the length of this call, and before it, since managePages reads the sender
        // on entry.
        requestSender_ = sender;
        managePages(held);
        requestSender_.reset();
    } else {
        trace("No AppEvent was prevented to be release");
    }
}

void AppWithContent::URICalled(const String& arguments) {
    // The arguments are only logged; no navigation follows from them.
    trace("App is oppend from an other application : " + toUtf8(arguments));
}

}  // namespace appManager::mains
