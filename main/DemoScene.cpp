/*
 * Builds the demonstration from an artwork file and puts it on the given stage. The button class
 * and the text hook are registered first, then the file is loaded, its document created and the
 * button tied to the scene. A tap flips the button's frame and raises the scene's count.
 */
#include "main/DemoScene.h"

#include "app/Unicode.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/PlatformInfo.h"

namespace velandra {

namespace {

// The button of the demonstration: frame 1 and 2 are its two colours.
class DemoButton : public platform::Clip {
public:
    // Weak because the scene owns the root that holds this button; a strong pointer would form a
    // cycle.
    std::weak_ptr<DemoScene> scene;
    void onConstructed() override {
        buttonMode = true;
        mouseChildren = false;
        addEventListener(platform::MouseEvent::CLICK, [this](platform::Event&) {
            gotoAndStop(currentFrame() == 1 ? 2 : 1);
            if (auto s = scene.lock()) ++s->taps;
            platform::trace("demo: button tapped");
        });
    }
};

}  // namespace

std::shared_ptr<DemoScene> buildDemoScene(platform::Stage& stage) {
    using namespace platform;
    ClassRegistry::instance().add<DemoButton>(u"demo.DemoButton");
    auto shaper = std::make_shared<Unicode>();
    // The hook's copy of the pointer keeps the shaper alive after this function returns.
    Artwork::setTextHook([shaper](StringView text) { return shaper->toUnicode(String(text)); });
    auto file = (PlatformInfo::applicationDirectory() / "Data" / "demo.xml").string();
    std::shared_ptr<Artwork> art;
    try {
        art = Artwork::load(file);
    } catch (const ArtworkError& e) {
        error(std::string("velandra: ") + e.what());
        return nullptr;
    }
    Artwork::setCurrent(art);
    auto scene = std::make_shared<DemoScene>();
    stage.color = art->background;
    stage.frameRate = art->frameRate;
    scene->root = art->createDocument();
    if (!scene->root) return nullptr;
    // A document without such a button is accepted; taps then have nothing to count them.
    if (auto* box = dynamic_cast<Container*>(scene->root.get()))
        if (auto b = std::dynamic_pointer_cast<DemoButton>(box->getChildByName(u"button"))) b->scene = scene;
    stage.addChild(scene->root);
    return scene;
}

}  // namespace velandra
