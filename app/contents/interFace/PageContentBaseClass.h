#pragma once
// A ready base for page classes: a timeline clip with the page contract, told when a menu is
// ready and when it leaves the stage.
#include "app/appManager/event/MenuEvent.h"
#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/display/Clip.h"

namespace contents::interFace {

class PageContentBaseClass : public platform::Clip, public DisplayPageInterface {
  public:
    PageContentBaseClass();

    void setUp(std::shared_ptr<contents::PageData> pageData) override;
    virtual void menuIsReady(const appManager::event::MenuEvent& event);
    virtual void UnLoad(platform::Event* event);

  private:
    platform::ListenerHandle menuListener_;
    platform::ListenerHandle removedListener_;
};

}  // namespace contents::interFace
