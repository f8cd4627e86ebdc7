#pragma once
// The Android gallery video picker, over another vendor's native extension looked up by name at
// first use, so the app runs without the feature wherever the extension is missing.
//
// What it uses of the extension: the manager class `managerClassName` (made without arguments;
// its call "browseForVideo" opens the gallery; its call "selectedVideo" answers the last pick as
// an object with id, url, rawPath, resultCode and title) and the selection-event class
// `eventClassName`, whose class-level call "VIDEO_SELECTED" answers the type of the event the
// manager sends after a pick.
#include <cstdint>
#include <functional>

#include "platform/core/String.h"

class VideoManaerAsist {
  public:
    static inline platform::String managerClassName = u"com.galleryvideo.extensions.VideoGallery";
    static inline platform::String eventClassName = u"com.galleryvideo.extensions.VideoGalleryEvent";

    // The last picked video, kept until the next pick.
    static inline double id = 0;
    static inline platform::String url;
    static inline platform::String rawPath;
    static inline int32_t resultCode = 0;
    static inline platform::String title;

    static bool isSupports();
    // OnDone is called after a pick, once the fields are set; a cancelled pick calls nothing.
    static void loadVideoFromGallery(std::function<void()> OnDone);

    static void resetForTests();

  private:
    static void setUp();
};
