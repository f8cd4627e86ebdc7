#include "app/Velandra.h"

#include "app/DeveloperPage.h"
#include "app/Obj.h"
#include "app/appManager/animatedPages/BackMenuManager.h"
#include "app/appManager/animatedPages/Intro.h"
#include "app/appManager/animatedPages/MainAnim.h"
#include "app/appManager/animatedPages/MenuContainer.h"
#include "app/appManager/animatedPages/MenuManager.h"
#include "app/appManager/animatedPages/TitleManager.h"
#include "app/appManager/animatedPages/pageManager/PageContainer.h"
#include "app/appManager/animatedPages/pageManager/PageManager.h"
#include "app/appManager/displayContentElemets/TextParag.h"
#include "app/appManager/displayContentElemets/TitleText.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/brimlow/ui/elements/PreLoader.h"
#include "app/classFolder/ScreenClasses.h"
#include "app/contents/LinkData.h"
#include "app/contents/displayElements/ContentNameDispatcher.h"
#include "app/contents/interFace/PageContentBaseClass.h"
#include "app/darkBox/DarkBox.h"
#include "app/darkBox/ViewerPlayersSetUp.h"
#include "app/nativeClasses/Sharing.h"
#include "platform/core/Error.h"
#include "app/nativeClasses/pdfReader/NexaroPDFReader.h"
#include "app/nativeClasses/player/NexaroMediaPlayer.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

namespace {

using stageManager::StageManager;

struct LayoutRule {
    const char16_t* name;
    int32_t horizontal;
    int32_t vertical;
    bool stretchX;
    bool stretchY;
};

// The instances that cling to an edge of the screen or stretch with it, in the order they
// are registered. The side menu and its tab cling to the right edge, so the open menu leaves
// no strip beside it and opens where the header and footer end.
constexpr LayoutRule kLayoutRules[] = {
    {u"b_mc", 0, -1, false, false},           {u"wate", 0, -1, false, false},
    {u"gallery", 0, -1, false, false},        {u"paeen_css", 0, 1, false, false},
    {u"slider_mc", 0, -1, false, false},      {u"titleline", 0, -1, false, false},
    {u"scroll_mc", 0, -1, false, false},      {u"sliderMenu_mc", 1, -1, false, false},
    {u"PageManager_mc", 0, -1, false, false}, {u"introback_css", 0, -1, false, true},
    {u"title_css", 0, -1, false, false},      {u"backanim_css", 0, -1, false, true},
    {u"back_Color", 0, 0, false, true},       {u"background", 0, 0, false, true},
    {u"button_mc", 0, 0, false, false},       {u"scrollrtl_css", 0, 1, false, false},
    {u"close_css", 0, -1, false, false},      {u"menu_css", 0, 1, false, false},
    {u"Item_css", 0, 1, false, false},        {u"tas_css", 0, 1, false, false},
    {u"back_css", 0, 1, false, true},         {u"colorback_css", 0, 1, false, true},
    {u"color_css", 0, 1, false, true},        {u"hand_css", 0, 1, false, false},
    // The side menu's tab: at the footer strip's right end, outside the page area.
    {u"tab_mc", 1, 1, false, false},
};

constexpr double kSideMenuSlide = 493;
// The page that shows a web address inside the app.
constexpr const char16_t* kWebPageId = u"GoWeb";

}  // namespace

Velandra::~Velandra() {
    removeEventListener(addedToStage_);
    if (ME == this) ME = nullptr;
}

std::vector<platform::String> Velandra::layoutRuleNames() {
    std::vector<platform::String> names;
    for (const auto& rule : kLayoutRules) names.emplace_back(rule.name);
    return names;
}

void Velandra::registerClasses() {
    using namespace appManager::animatedPages;
    using namespace contents::displayElements;
    auto& r = platform::ClassRegistry::instance();
    r.add<Velandra>(u"Velandra");
    r.add<pageManager::PageManager>(u"appManager.animatedPages.pageManager.PageManager");
    r.add<pageManager::PageContainer>(u"appManager.animatedPages.pageManager.PageContainer");
    r.add<MenuManager>(u"appManager.animatedPages.MenuManager");
    r.add<MenuContainer>(u"appManager.animatedPages.MenuContainer");
    r.add<MainAnim>(u"appManager.animatedPages.MainAnim");
    r.add<Intro>(u"appManager.animatedPages.Intro");
    r.add<TitleManager>(u"appManager.animatedPages.TitleManager");
    r.add<BackMenuManager>(u"appManager.animatedPages.BackMenuManager");
    r.add<ContentNameDispatcher>(u"contents.displayElements.ContentNameDispatcher");
    r.add<NextLevelContentNameDispatcher>(u"contents.displayElements.NextLevelContentNameDispatcher");
    // Button classes of the artwork that add nothing to their base.
    r.alias(u"NextLevelContentNameDispatcher1", u"contents.displayElements.NextLevelContentNameDispatcher");
    r.alias(u"NextLevelContentNameDispatcher3", u"contents.displayElements.NextLevelContentNameDispatcher");
    r.alias(u"NextLevelContentNameDispatcher26", u"contents.displayElements.NextLevelContentNameDispatcher");
    r.add<contents::interFace::PageContentBaseClass>(u"contents.interFace.PageContentBaseClass");
    DeveloperPage::registerClass();
    brimlow::ui::elements::PreLoader::registerClass();
    // The title bar's text elements, drawn in the artwork.
    r.add<appManager::displayContentElemets::TitleText>(u"appManager.displayContentElemets.TitleText");
    r.add<appManager::displayContentElemets::TextParag>(u"appManager.displayContentElemets.TextParag");
    classFolder::registerScreenClasses();
    // Before the artwork makes the viewer: its constructor makes the PDF and web box.
    darkBox::installViewerPlayers();
}

void Velandra::onConstructed() {
    if (stage()) {
        startUp();
        return;
    }
    addedToStage_ = addEventListener(platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
        if (e.target() == this) startUp();
    });
}

void Velandra::startUp() {
    if (started_) return;
    started_ = true;
    removeEventListener(addedToStage_);
    addedToStage_ = {};

    // Before the base classes.
    ME = this;
    platform::runGuarded("NexaroMediaPlayer.setUp", [] { nativeClasses::player::NexaroMediaPlayer::setUp(); });
    platform::runGuarded("NexaroPDFReader.setUp", [] { nativeClasses::pdfReader::NexaroPDFReader::setUp(); });
    share = std::make_shared<nativeClasses::Sharing>();
    share->setUp();

    appWithContentConstruct(false,  // supportsMultiLanguage
                            true,   // autoLanguageConvertEnabled
                            false,  // animagePageContents
                            false,  // autoChangeMusics
                            false,  // skipAllAnimations
                            true,   // manageStageManager
                            true,   // loadConfig
                            true,   // addVersionControll
                            false,  // addTheDeveloperPage
                            1,      // activateShineEffect
                            true);  // PlaySounOnBackGroundTo

    // After the base classes.
    darkBox::DarkBox::setUp(StageManager::stageVisibleArea());
    for (const auto& rule : kLayoutRules)
        StageManager::add(rule.name, rule.horizontal, rule.vertical, rule.stretchX, rule.stretchY);
    sliderMenu::SliderManager::setMenu(Obj::get(u"sliderMenu_mc", this), kSideMenuSlide,
                                       sliderMenu::SliderManager::RIGHT_MENU, true, false);
}

void Velandra::navigateToURL(const platform::String& request, const platform::Value&) {
    platform::trace("Requested web : " + platform::toUtf8(request));
    // A new address while "GoWeb" is shown reloads it; the same address stays a repeat.
    const auto& current = appManager::mains::App::currentAppEvent;
    const bool reload = current && current->myID == platform::String(kWebPageId) && Adres != request;
    Adres = request;
    auto link = std::make_shared<contents::LinkData>();
    link->id = kWebPageId;
    link->level = 1;
    auto navigation = std::make_shared<appManager::event::AppEventContent>(link, false, reload);
    if (ME)
        ME->dispatchEvent(*navigation);
    else
        platform::trace("Velandra.navigateToURL: the app has not started");
}
