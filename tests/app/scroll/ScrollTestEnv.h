#pragma once
// Each test is a fresh run on the headless host (768 x 1366 unless a test sets width and height
// before set-up; surface pixels = design units, a virtual clock) with the touch controls back at
// their start.
#include "tests/support/AppTestEnv.h"

#include <memory>
#include <string>

#include "platform/artwork/Artwork.h"
#include "platform/display/Clip.h"

class ScrollTest : public AppTest {
  protected:
    ScrollTest() : AppTest("scroll", false) {}

    // The app's own artwork (Data/velandra.xml and the files it includes).
    static std::shared_ptr<platform::Artwork> appArtwork() {
        return platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/Data/velandra.xml");
    }

    static std::shared_ptr<platform::Clip> framedClip(int frames) {
        auto t = std::make_shared<platform::Timeline>();
        t->totalFrames = frames;
        auto c = platform::Clip::create();
        c->setTimeline(t);
        return c;
    }
};
