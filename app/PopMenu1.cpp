/*
 * Runs the app-wide pop-up through static functions that act on the window constructed last.
 * onConstructed records that window and the design positions of its artwork; popUp hands the
 * request to popUp2, puts the body back in place and, if a page height is set, shifts title and
 * body up and stretches the body. makeHeightDynamic has to run before the popUp it is meant to
 * affect.
 */
#include "app/PopMenu1.h"

#include <algorithm>

#include "app/popForm/PopMenuContenDisplay.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

namespace {

const bool registered = [] {
    platform::ClassRegistry::instance().add<PopMenu1>(u"PopMenu1");
    return true;
}();

// The weak pointer decides whether there is a window, and ME() gives out the raw one while it
// holds. A window constructed later replaces both.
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
    // A newer window may already have taken the slot, so an old one clears it only when it is its
    // own.
    if (gInstanceRaw == this) gInstanceRaw = nullptr;
}

void PopMenu1::onConstructed() {
    PopMenu::onConstructed();
    gInstance = sharedAs<PopMenu1>();
    gInstanceRaw = this;
    // Read before a pop-up moves anything: popUp measures growth from these values and returns to
    // them.
    if (body()) {
        bodyDesignY_ = body()->y();
        bodyDesignHeight_ = body()->height0();
    }
    if (titleContainer()) titleDesignY_ = titleContainer()->y();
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
    // Holds the window for the whole call, as its parts are still used after popUp2 returns.
    auto keep = me->sharedAs<PopMenu1>();
    if (me->body()) me->body()->localHeight(0);
    me->popUp2(std::move(title), std::move(type), std::move(content), closeOnTime, std::move(onButtonSelects),
               std::move(onClosedByTimer), std::move(onClose));
    auto body = me->body();
    if (!body) return;
    // The body itself: its scroll container puts a scrolled body back on its next step, so a
    // content that keeps the scroll keeps it. Only a window that a tall body moved comes back.
    if (body->scrollTop() == me->bodyDesignY_)
        body->platform::Clip::setY(me->bodyDesignY_);
    else
        body->setY(me->bodyDesignY_);
    // A page height lets a tall body grow over the page, up to the visible page's edges.
    const double H0 = me->bodyDesignHeight_;
    if (gPageHeight == 0 || body->height() <= H0) return;
    const double delta = body->height() - H0;
    const double S = gAppStageHeight;
    // The page is centred on the stage: height 1224 over a stage of 1024 gives top -100 and bottom
    // 1124.
    const double top = -(gPageHeight - S) / 2, bottom = S + (gPageHeight - S) / 2;
    if (auto title = me->titleContainer(); title && title->parent()) {
        auto* parent = title->parent();
        double y = me->titleDesignY_ - delta;
        const double stageY = parent->localToGlobal({0, y}).y;
        if (stageY < top) y = parent->globalToLocal({0, top}).y;
        title->setY(y);
        // The title has to be in its new place first, because the body may not start above the
        // title's bottom edge.
        if (auto* bodyParent = body->parent()) {
            const double titleBottom = title->localToGlobal({0, title->height()}).y;
            double by = me->bodyDesignY_ - delta;
            if (bodyParent->localToGlobal({0, by}).y < titleBottom)
                by = bodyParent->globalToLocal({0, titleBottom}).y;
            body->setY(by);
            // localHeight gets just the part beyond H0. With H0 400, a body 500 high and design y
            // 300, by is 200 and the limit 700, so 100 is passed, or less where the page's bottom
            // cuts in.
            const double limit = std::min(bodyParent->localToGlobal({0, by + H0 + delta}).y, bottom);
            body->localHeight(bodyParent->globalToLocal({0, limit}).y - by - H0);
            body->updateScrollheight();
        }
    }
}

double PopMenu1::width() {
    auto* me = ME();
    return me ? me->getContentWidth() : 0;
}

double PopMenu1::height() {
    auto* me = ME();
    return me ? me->getContentHeight() : 0;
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
