/*
 * Offers the same static access as PopMenu1 for a second window class, without the body placement
 * or the timer and close callbacks. onConstructed records the newest window, ME() finds it, and
 * the static functions forward to it or quietly do nothing.
 */
#include "app/PopMenu2.h"

#include "platform/system/ClassRegistry.h"

namespace {

const bool registered = [] {
    platform::ClassRegistry::instance().add<PopMenu2>(u"PopMenu2");
    return true;
}();

// Both are set together in onConstructed; once the weak one has expired, the raw one is not given
// out.
std::weak_ptr<PopMenu2> gInstance;
PopMenu2* gInstanceRaw = nullptr;

}  // namespace

const PopMenu2::OpenState PopMenu2::isOpen{};

PopMenu2::OpenState::operator bool() const {
    auto* me = ME();
    return me && me->shown();
}

PopMenu2::PopMenu2() = default;

PopMenu2::~PopMenu2() {
    // Leaves the slot alone when a newer window holds it.
    if (gInstanceRaw == this) gInstanceRaw = nullptr;
}

void PopMenu2::onConstructed() {
    PopMenu::onConstructed();
    gInstance = sharedAs<PopMenu2>();
    gInstanceRaw = this;
}

PopMenu2* PopMenu2::ME() {
    return gInstance.expired() ? nullptr : gInstanceRaw;
}

void PopMenu2::popUp(platform::String title, std::shared_ptr<popForm::PopMenuTypes> type,
                     std::shared_ptr<popForm::PopMenuContent> content, uint32_t closeOnTime,
                     AnswerCallback onButtonSelects) {
    if (auto* me = ME())
        me->popUp2(std::move(title), std::move(type), std::move(content), closeOnTime,
                   std::move(onButtonSelects));
}

std::shared_ptr<popForm::PopMenuDispatcher> PopMenu2::popDispatcher() {
    auto* me = ME();
    return me ? me->dispatcher() : nullptr;
}

void PopMenu2::close() {
    if (auto* me = ME()) me->closeWindow();
}
