#include "app/PopMenu1.h"

#include "app/popForm/PopMenuContenDisplay.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

namespace {

const bool registered = [] {
    platform::ClassRegistry::instance().add<PopMenu1>(u"PopMenu1");
    return true;
}();

std::weak_ptr<PopMenu1> gInstance;
PopMenu1* gInstanceRaw = nullptr;
double gPageHeight = 0;  // 0: the dynamic height is off
double gAppStageHeight = 1024;

}  // namespace

const PopMenu1::OpenState PopMenu1::isOpen{};

PopMenu1::OpenState::operator bool() const {
    auto* me = ME();
    return me && me->shown();
}

PopMenu1::PopMenu1() = default;

PopMenu1::~PopMenu1() {
    if (gInstanceRaw == this) gInstanceRaw = nullptr;
}

void PopMenu1::onConstructed() {
    PopMenu::onConstructed();
    gInstance = sharedAs<PopMenu1>();
    gInstanceRaw = this;
    if (body()) bodyDesignY_ = body()->y();
}

PopMenu1* PopMenu1::ME() {
    return gInstance.expired() ? nullptr : gInstanceRaw;
}

bool PopMenu1::isExists() {
    return ME() != nullptr;
}

void PopMenu1::popUp(platform::String title, std::shared_ptr<popForm::PopMenuTypes> type,
                     std::shared_ptr<popForm::PopMenuContent> content, uint32_t closeOnTime,
                     AnswerCallback onButtonSelects, TimeOutCallback onClosedByTimer,
                     std::function<void()> onClose) {
    PopMenu1* me = ME();
    if (!me) {
        platform::warn("PopMenu1.popUp: the pop-up window is not in the project");
        return;
    }
    auto keep = me->sharedAs<PopMenu1>();
    if (me->body()) me->body()->localHeight(0);
    me->popUp2(std::move(title), std::move(type), std::move(content), closeOnTime, std::move(onButtonSelects),
               std::move(onClosedByTimer), std::move(onClose));
    if (me->body()) me->body()->setY(me->bodyDesignY_);
    // (The body growing over the page while a page height is set comes with the pages that
    // set it; this app never does.)
    (void)gPageHeight;
    (void)gAppStageHeight;
}

std::shared_ptr<popForm::PopMenuDispatcher> PopMenu1::popDispatcher() {
    auto* me = ME();
    return me ? me->dispatcher() : nullptr;
}

void PopMenu1::close() {
    if (auto* me = ME()) me->closeWindow();
}

void PopMenu1::makeHeightDynamic(double newStageHieght, double applicationStageSize) {
    gPageHeight = newStageHieght;
    gAppStageHeight = applicationStageSize;
}
