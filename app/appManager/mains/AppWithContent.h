#pragma once
// The application class with content: reads the settings and the page table, fits the
// design stage to the screen, starts the app from inside that read, guards navigation with a
// page's veto, opens the about pop-up for the developer page id and records the history.
#include <cstdint>
#include <memory>

#include "app/appManager/event/PageControllEvent.h"
#include "app/appManager/mains/App.h"
#include "platform/display/Geometry.h"

namespace appManager::mains {

class AppWithContent : public App {
  public:
    AppWithContent() = default;
    ~AppWithContent() override;

    // The rectangle scrolling pages use, grown by the stage's spare room.
    static platform::Rect contentRect();
    // A veto function and page are set and the page is on the stage.
    static bool permitionRequiredToChangePage();

    bool managePages(const std::shared_ptr<event::AppEvent>& request) override;
    void preventPageChanging(const event::PageControllEvent& notice);
    void letThePreventedAppEventRelease();
    void URICalled(const String& arguments);

    // Veto state.
    event::PageControllEvent::PermitionReceiver preventorFunction;
    std::weak_ptr<platform::DisplayObject> preventorPage;
    std::shared_ptr<event::AppEvent> preventedEvent;
    bool prventedPageWasLastPage = false;

    bool activeVersionControll = false;
    String URISchemId;
    uint32_t mouseClickCounter = 0;

    // Statics back to their state before the first start (tests).
    static void resetForTests();

  protected:
    // The start-up of this class, in the order of its flags; runs the App phase inside.
    void appWithContentConstruct(bool supportsMultiLanguage = false, bool autoLanguageConvertEnabled = true,
                                 bool animagePageContents = false, bool autoChangeMusics = false,
                                 bool skipAllAnimations = false, bool manageStageManager = false,
                                 bool loadConfig = false, bool addVersionControll = true,
                                 bool addTheDeveloperPage = false, uint32_t activateShineEffect = 1,
                                 bool PlaySounOnBackGroundTo = false, bool activateRankSystem = false,
                                 bool activateURLCaller = false, bool activateWorkers = true,
                                 bool activateBackSwap = false);
    void activateStageManager(double debugWidth = 0, double debugHeight = 0, bool listenToRotation = true);
    // The completion of the content read: starts the app and posts the version check.
    void startApp();

  private:
    static inline AppWithContent* ME = nullptr;
    static inline platform::Rect _contentRect;

    void startWorker();
    void postVersionCheck();
    void updateConfigRects();
    void openDeveloperPage();
    // The about panel, made from its class in the artwork; nullptr when the class is absent.
    static std::shared_ptr<platform::DisplayObject> createDeveloperPage();

    std::weak_ptr<platform::EventDispatcher> preventedSender_;
    platform::ListenerHandle pressListener_;
    platform::ListenerHandle deactivateListener_;
    platform::ListenerHandle resizeListener_;
};

}  // namespace appManager::mains
