#pragma once
// A second pop-up window class with a smaller interface. No instance is placed in this app, so
// its operations find no window and do nothing. Artwork parts: those of popForm::PopMenu.
#include <memory>

#include "app/popForm/PopMenu.h"

class PopMenu2 : public popForm::PopMenu {
  public:
    PopMenu2();
    ~PopMenu2() override;
    void onConstructed() override;

    static void popUp(platform::String title = platform::String(),
                      std::shared_ptr<popForm::PopMenuTypes> type = nullptr,
                      std::shared_ptr<popForm::PopMenuContent> content = nullptr, uint32_t closeOnTime = 0,
                      AnswerCallback onButtonSelects = nullptr);
    static std::shared_ptr<popForm::PopMenuDispatcher> popDispatcher();
    static void close();
    struct OpenState {
        operator bool() const;
        bool operator()() const { return static_cast<bool>(*this); }
    };
    static const OpenState isOpen;

    static PopMenu2* ME();
};
