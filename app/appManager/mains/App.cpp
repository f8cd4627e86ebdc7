/*
 * Runs the application's start-up and navigation. appConstruct finds the managers, the intro and
 * the main animation and adds the listeners. A PAGE_CHANGES request is copied by keep, filtered by
 * managePages and stored in currentAppEvent, from which changePage() hands it to the managers once
 * the main animation is ready. The back key and the static changePage and refresh dispatch the
 * same kind of request and so pass the same filters. The two statics act on ME, so appConstruct
 * has to run first.
 */
#include "app/appManager/mains/App.h"

#include "app/AnimData.h"
#include "app/Obj.h"
#include "app/appManager/animatedPages/Intro.h"
#include "app/appManager/animatedPages/MainAnim.h"
#include "app/appManager/animatedPages/MenuManager.h"
#include "app/appManager/animatedPages/Shiner.h"
#include "app/appManager/animatedPages/TitleManager.h"
#include "app/appManager/animatedPages/pageManager/PageManager.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/appManager/event/TitleEvent.h"
#include "app/appManager/mains/History.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "app/contents/Contents.h"
#include "app/contents/LinkData.h"
#include "app/contents/soundControll/ContentSoundManager.h"
#include "app/soundPlayer/SoundPlayer.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/system/Application.h"
#include "platform/system/UrlOpener.h"

namespace appManager::mains {

using animatedPages::Intro;
using animatedPages::MainAnim;
using animatedPages::MenuManager;
using animatedPages::Shiner;
using animatedPages::TitleManager;
using animatedPages::pageManager::PageManager;
using event::AppEvent;
using event::AppEventContent;
using event::MenuEvent;
using event::TitleEvent;
using platform::toUtf8;
using platform::trace;

namespace {

std::string describe(const AppEvent* e) {
    if (!e) return "null";
    std::string text = "[AppEvent type=\"" + toUtf8(e->type()) + "\" myType=\"" +
                       (e->myType ? toUtf8(*e->myType) : std::string("undefined")) + "\" myID=\"" +
                       (e->myID ? toUtf8(*e->myID) : std::string("undefined")) +
                       "\" reload=" + (e->reload ? "true" : "false") + "]";
    return text;
}

}  // namespace

// The key listener sits on the application singleton and captures this, so it must not outlive the
// object. ME is cleared only while it points here, because a later App may have taken it over.
App::~App() {
    platform::Application::instance().removeEventListener(keyListener_);
    if (ME == this) ME = nullptr;
}

void App::resetForTests() {
    ME = nullptr;
    shineAreaMC.reset();
    currentAppEvent.reset();
    skipAnimations = false;
    haveShiner = false;
    AutoPlayThePageMusics = false;
    _currentMenu.reset();
    is_in_home = true;
    isArabic = true;
}

// The event belongs to its sender, so a copy is made that can outlive the dispatch as
// currentAppEvent. AppEventContent is tested first because it is also an AppEvent: the other order
// would cut off its link and page data.
std::shared_ptr<AppEvent> App::keep(platform::Event& request) {
    if (auto* content = request.as<AppEventContent>()) return std::make_shared<AppEventContent>(*content);
    if (auto* plain = request.as<AppEvent>()) return std::make_shared<AppEvent>(*plain);
    return nullptr;
}

void App::appConstruct(bool autoPlayThePageMusics, bool skipAllAnimations, uint32_t activateShineEffect,
                       bool PlaySounOnBackGroundTo) {
    // A new document starts a new run: nothing is shown yet.
    currentAppEvent.reset();
    _currentMenu.reset();

    playSounOnBackGroundTo = PlaySounOnBackGroundTo;
    haveShiner = activateShineEffect != 0;
    if (haveShiner) {
        // The ripple clip is static and can outlast an earlier App, so the old one leaves its
        // parent before it is replaced.
        if (shineAreaMC && shineAreaMC->parent()) shineAreaMC->parent()->removeChild(shineAreaMC.get());
        shineAreaMC = Shiner::create();
        if (auto* st = stage())
            st->addChild(shineAreaMC);
        else
            trace("App: the touch ripples need the stage; the application object is not on it");
    }

    ME = this;
    skipAnimations = skipAllAnimations;
    AutoPlayThePageMusics = autoPlayThePageMusics;

    pageManagerObject = Obj::findThisClass<PageManager>(this, true);
    menuManagerObject = Obj::findThisClass<MenuManager>(this, true);
    titleManager = Obj::findThisClass<TitleManager>(this, true);
    introMC = Obj::findThisClass<Intro>(this, true);
    mainAnim = Obj::findThisClass<MainAnim>(this, true);
    if (mainAnim)
        mainAnim->addEventListener(AppEvent::MAIN_ANIM_IS_READY, [this](platform::Event&) { changePage(); });

    trace(std::string("introMC : ") + (introMC ? toUtf8(introMC->name()) : std::string("null")));
    // Without an intro the start runs inside this call, so APP_STARTS and HOME_IS_READY go out
    // before the listeners below are added.
    if (introMC)
        introMC->addEventListener(Intro::FINISHED, [this](platform::Event&) { intoIsOver(); });
    else
        appIsStarts();

    addEventListener(AppEvent::PAGE_CHANGES, [this](platform::Event& e) {
        auto request = keep(e);
        if (!request) return;
        // Held weakly, and only while managePages runs, which uses it for the ripple.
        requestSender_ =
            e.target() ? e.target()->weak_from_this() : std::weak_ptr<platform::EventDispatcher>();
        managePages(request);
        requestSender_.reset();
    });
    addEventListener(TitleEvent::CHANGE_TITLE, [this](platform::Event& e) {
        if (auto* title = e.as<TitleEvent>()) changeTheTitle(*title);
    });
    // Dropping the old registration first keeps a second appConstruct from handling each key press
    // twice.
    platform::Application::instance().removeEventListener(keyListener_);
    keyListener_ = platform::Application::instance().addEventListener(
        platform::KeyboardEvent::KEY_DOWN, [this](platform::Event& e) {
            if (auto* key = e.as<platform::KeyboardEvent>()) controllBackButton(*key);
        });

    soundPlayer::SoundPlayer::preventExitHandler();

    is_in_home = true;
    hopePageOppened(true);

    addEventListener(MenuEvent::MENU_READY, [this](platform::Event& e) {
        if (auto* menu = e.as<MenuEvent>()) setTheCurrentMenu(*menu);
    });
    addEventListener(MenuEvent::MENU_DELETED, [this](platform::Event& e) {
        if (auto* menu = e.as<MenuEvent>()) removeCurrentMenu(*menu);
    });
}

void App::showShineEffect(platform::DisplayObject* element) {
    if (haveShiner && shineAreaMC)
        shineAreaMC->add(element);
    else
        trace("Shiner is not activated on project");
}

void App::stopIntro() {
    if (introMC) introMC->stop();
}

void App::playIntro() {
    if (introMC)
        introMC->play();
    else
        appIsStarts();
}

void App::skipIntro() {
    if (!introMC) return;
    // Goes to the last frame but one, frame 49 of 50; the lower bound covers an intro of a single
    // frame.
    introMC->gotoAndPlay(std::max(1, introMC->totalFrames() - 1));
}

void App::resetIntro() {
    if (!introMC) return;
    // An intro that was taken off the display list fades in from transparent; one still on it
    // keeps its alpha.
    if (!introMC->parent()) introMC->setAlpha(0);
    addChild(introMC);
    AnimData::rewind(introMC);
    AnimData::fadeIn(introMC);
}

void App::intoIsOver() {
    Obj::remove(introMC.get());
    appIsStarts();
}

// currentAppEvent becomes the home request between the two notices, so listeners of HOME_IS_READY
// already find it set, and a refresh is refused until another page opens.
void App::appIsStarts() {
    contents::soundControll::ContentSoundManager::setUp(stage(), playSounOnBackGroundTo);
    AppEvent starts(std::nullopt, AppEvent::APP_STARTS, std::nullopt);
    dispatchEvent(starts);
    currentAppEvent = std::make_shared<AppEvent>();
    if (!mainAnim || !mainAnim->isOpened()) backToHomePage();
    AppEvent homeReady(std::nullopt, AppEvent::HOME_IS_READY, std::nullopt);
    dispatchEvent(homeReady);
}

// The request goes straight to the title manager and is not dispatched, so no page changes and
// currentAppEvent stays as it is.
void App::changeTheTitle(const TitleEvent& request) {
    if (!titleManager) return;
    auto blank = std::make_shared<contents::PageData>();
    blank->title = request.title;
    auto titleRequest = std::make_shared<AppEventContent>(std::make_shared<contents::LinkData>(), true, true);
    titleRequest->pageData = blank;
    titleManager->isArabic = isArabic;
    titleManager->setUp(titleRequest, true);
}

void App::setTheCurrentMenu(const MenuEvent& notice) {
    trace("New menu is ready");
    _currentMenu = notice.menuTarget;
}

void App::removeCurrentMenu(const MenuEvent&) {
    _currentMenu.reset();
}

void App::setPageId(const String&) {}

void App::hopePageOppened(bool) {}

// Returns true when the request becomes the current one. A refused request leaves currentAppEvent
// untouched, so the next duplicate test still compares with the page shown before.
bool App::managePages(const std::shared_ptr<AppEvent>& request) {
    if (!request) return false;
    // The ripple comes before the checks, so a link to the page already shown still answers the
    // touch.
    if (auto sender = std::dynamic_pointer_cast<platform::Container>(requestSender_.lock()))
        showShineEffect(sender.get());

    const String id = request->myID.value_or(String());
    trace("page changes to : " + toUtf8(id));
    // Home needs no row in the page table: without one its request would count as an empty
    // internal page, and the back key could never bring the home screen back.
    if (id == AppEvent::home && request->myType.value_or(String()).empty())
        request->myType = String(AppEvent::home);

    if (com::dravixapp::StringFunctions::isURL(id)) {
        platform::UrlOpener::open(id);
        return false;
    }
    // With "news" current, another request for "news" stops here unless it sets reload. A current
    // refresh is exempt because refresh requests share one reserved id: otherwise a second refresh
    // in a row would count as a duplicate.
    if (currentAppEvent && currentAppEvent->myID == request->myID && id != AppEvent::home &&
        currentAppEvent->myType != String(AppEvent::refresh) && !request->reload) {
        trace("Duplicated page id : " + toUtf8(id));
        return false;
    }
    trace("currentAppEvent : " + describe(currentAppEvent.get()));
    trace("event : " + describe(request.get()));
    if (request->myType == String(AppEvent::refresh) &&
        (!currentAppEvent || currentAppEvent->myType == String(AppEvent::home))) {
        trace("refresh is not works on home page");
        return false;
    }
    // Stored before the main animation is started, because changePage() reads it from here when
    // that animation reports ready; if several requests come in before then, the latest is shown.
    currentAppEvent = request;

    auto* content = dynamic_cast<AppEventContent*>(request.get());
    if (AutoPlayThePageMusics && content && content->pageData)
        contents::soundControll::ContentSoundManager::changeMainMusic(content->pageData->musicURL,
                                                                      content->pageData->musicVolume);

    if (!mainAnim) {
        trace("*************** page change 1");
        manageAllAnimatedPaged(request);
    }
    if (request->myType == String(AppEvent::home)) {
        trace("show homw page");
        backToHomePage();
        is_in_home = true;
        changePage();
        hopePageOppened(true);
    } else {
        trace("close home page");
        showExternalPages();
        is_in_home = false;
        hopePageOppened(false);
    }
    if (auto* current = dynamic_cast<AppEventContent*>(currentAppEvent.get()))
        setPageId(current->myID.value_or(String()));
    return true;
}

void App::changePage() {
    trace("Main anim is ready");
    _appIsReady = true;
    manageAllAnimatedPaged(currentAppEvent);
}

// The page manager is required, the other two are optional. A refresh stops after the page
// manager, so menu and title stay as they are. The menu manager gets null for a plain AppEvent,
// since the cast then fails.
void App::manageAllAnimatedPaged(const std::shared_ptr<AppEvent>& request) {
    if (!pageManagerObject)
        throw platform::TextError(
            u"You forgot to add appManager.animatedPages.pageManager.PageManager to your project.\n\n");
    pageManagerObject->setUp(request);
    if (AppEvent::isRefereshEvent(request.get())) return;
    if (menuManagerObject) menuManagerObject->setUp(std::dynamic_pointer_cast<AppEventContent>(request));
    if (titleManager) titleManager->setUp(request);
}

void App::backToHomePage() {
    if (mainAnim) mainAnim->goHome();
}

void App::showExternalPages() {
    if (mainAnim) mainAnim->goInternalPage();
}

// With nothing to go back to, the key keeps its default action. Otherwise that action is cancelled
// and the earlier page is dispatched as an ordinary request.
void App::controllBackButton(platform::KeyboardEvent& key) {
    if (key.keyCode != platform::Keyboard::BACK && key.keyCode != platform::Keyboard::PAGE_UP) return;
    if (!AppEventContent::backAvailable()) return;
    key.preventDefault();
    auto back = AppEventContent::lastPage();
    dispatchEvent(*back);
}

void App::changePage(const String& pageId, int32_t level, platform::Value dynamicData, bool forceRefresh) {
    if (!ME) {
        trace("App.changePage: there is no application object");
        return;
    }
    auto link = std::make_shared<contents::LinkData>();
    link->createLinkFor(platform::Value(pageId), std::move(dynamicData), level);
    // forceRefresh becomes the reload flag, which lets a request for the page already shown pass
    // the duplicate test.
    auto request = std::make_shared<AppEventContent>(link, false, forceRefresh);
    ME->dispatchEvent(*request);
}

void App::refresh() {
    if (!ME) {
        trace("App.refresh: there is no application object");
        return;
    }
    auto request = AppEvent::refreshEvent();
    ME->dispatchEvent(*request);
}

}  // namespace appManager::mains
