#pragma once
// The application object, root clip of the artwork: finds the animated containers, runs the
// intro, and decides every navigation request that reaches it (they bubble up the display
// tree), as well as title requests, menu notices and the hardware back key.
//
// C++ runs a base constructor before the artwork's children exist, so the start-up runs in
// phases from the document class once the artwork is built (appConstruct here).
#include <cstdint>
#include <memory>

#include "platform/core/Value.h"
#include "platform/display/Clip.h"
#include "platform/events/InputEvents.h"

namespace appManager::event {
class AppEvent;
class MenuEvent;
class TitleEvent;
}  // namespace appManager::event
namespace appManager::animatedPages {
class Shiner;
class MenuManager;
class TitleManager;
class Intro;
class MainAnim;
namespace pageManager {
class PageManager;
}
}  // namespace appManager::animatedPages

namespace appManager::mains {

using platform::String;

class App : public platform::Clip {
  public:
    App() = default;
    ~App() override;

    static inline App* ME = nullptr;
    static inline std::shared_ptr<animatedPages::Shiner> shineAreaMC;
    // The request now shown; null until the app starts.
    static inline std::shared_ptr<event::AppEvent> currentAppEvent;
    static inline bool skipAnimations = false;
    static inline bool haveShiner = false;
    static inline bool AutoPlayThePageMusics = false;
    static inline std::shared_ptr<platform::DisplayObject> _currentMenu;
    static inline bool is_in_home = true;
    // Titles are laid out as right-to-left script.
    static inline bool isArabic = true;

    std::shared_ptr<animatedPages::pageManager::PageManager> pageManagerObject;
    std::shared_ptr<animatedPages::MenuManager> menuManagerObject;
    std::shared_ptr<animatedPages::TitleManager> titleManager;
    std::shared_ptr<animatedPages::Intro> introMC;
    std::shared_ptr<animatedPages::MainAnim> mainAnim;
    bool playSounOnBackGroundTo = false;

    static std::shared_ptr<platform::DisplayObject> currentMenu() { return _currentMenu; }
    static void showShineEffect(platform::DisplayObject* element);
    bool appIsReady() const { return _appIsReady; }

    // The intro and the start.
    void stopIntro();
    void resetIntro();
    void playIntro();
    void skipIntro();
    void intoIsOver();
    void appIsStarts();

    void changeTheTitle(const event::TitleEvent& request);
    void setTheCurrentMenu(const event::MenuEvent& notice);
    void removeCurrentMenu(const event::MenuEvent& notice);

    virtual void setPageId(const String& pageId);
    virtual void hopePageOppened(bool inHome);

    // The decision on one request; true when it is accepted.
    virtual bool managePages(const std::shared_ptr<event::AppEvent>& request);
    // The main animation reached its label: the containers take the current request.
    void changePage();
    void backToHomePage();
    void showExternalPages();
    void controllBackButton(platform::KeyboardEvent& key);
    void manageAllAnimatedPaged(const std::shared_ptr<event::AppEvent>& request);

    static void changePage(const String& pageId, int32_t level = -1, platform::Value dynamicData = {},
                           bool forceRefresh = false);
    static void refresh();
    static bool isInHome() { return is_in_home; }

    // A request heard as an event, kept as its own copy (listeners only see a reference).
    static std::shared_ptr<event::AppEvent> keep(platform::Event& request);

    // Statics back to their state before the first start (tests).
    static void resetForTests();

  protected:
    void appConstruct(bool autoPlayThePageMusics = false, bool skipAllAnimations = false,
                      uint32_t activateShineEffect = 0, bool PlaySounOnBackGroundTo = false);

    bool _appIsReady = false;
    // The object that sent the request being decided (its ripple is started on it).
    std::weak_ptr<platform::EventDispatcher> requestSender_;

  private:
    platform::ListenerHandle keyListener_;
};

}  // namespace appManager::mains
