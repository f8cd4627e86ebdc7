#pragma once
// The main animation: holds the home screen and moves between its home frame and the frame
// that frames internal pages (its first and second frame labels), one frame per displayed
// frame, and says when it has arrived.
#include <cstdint>

#include "platform/display/Clip.h"

namespace appManager::animatedPages {

class MainAnim : public platform::Clip {
  public:
    ~MainAnim() override;
    void onConstructed() override;

    static inline MainAnim* ME = nullptr;

    void goHome();
    // With instantMove the animation jumps there and its notice goes out within the call.
    void goInternalPage(bool instantMove = false);
    // Sent somewhere since start.
    bool isOpened() const { return targetFrame != 1; }

    uint32_t targetFrame = 1;
    uint32_t homeFrame = 1;
    uint32_t internalFrame = 1;
    // No notice is owed before the first move.
    bool noticeSent = true;

  private:
    void step(bool instant);
};

}  // namespace appManager::animatedPages
