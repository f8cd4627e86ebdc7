#pragma once
// The app's pop-up window: one instance is placed in the document clip under the instance name
// "popMenu_interface2_mc" (a symbol linked to "PopMenu1"), and every pop-up of the app goes
// through the class-level popUp. The artwork parts are those of popForm::PopMenu.
#include <cstdint>
#include <memory>

#include "app/popForm/PopMenu.h"

class PopMenu1 : public popForm::PopMenu {
  public:
    PopMenu1();
    ~PopMenu1() override;
    void onConstructed() override;

    // The request, on this class's instance (nothing when there is none).
    static void popUp(platform::String title = platform::String(),
                      std::shared_ptr<popForm::PopMenuTypes> type = nullptr,
                      std::shared_ptr<popForm::PopMenuContent> content = nullptr, uint32_t closeOnTime = 0,
                      AnswerCallback onButtonSelects = nullptr, TimeOutCallback onClosedByTimer = {},
                      std::function<void()> onClose = nullptr);
    static std::shared_ptr<popForm::PopMenuDispatcher> popDispatcher();
    static void close();
    struct OpenState {
        operator bool() const;
        bool operator()() const { return static_cast<bool>(*this); }
    };
    static const OpenState isOpen;
    static bool isExists();
    // The body's content width and height; 0 without a window.
    static double width();
    static double height();
    // The page height that lets a tall body grow over the page (0, the start value: off).
    static void makeHeightDynamic(double newStageHieght = 1024, double applicationStageSize = 1024);

    static PopMenu1* ME();

  private:
    double bodyDesignY_ = 0;
    double titleDesignY_ = 0;
    double bodyDesignHeight_ = 0;
};
