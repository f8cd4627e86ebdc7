#pragma once
// Picking a video from the Android gallery: an extension of another vendor, looked up in
// NativeExtensions by class name at first need; the desktop registers none. Two classes: the
// manager (instances from its factory; an event source that opens the gallery) and the
// selection-event class, whose class-level call "VIDEO_SELECTED" answers the type of the event
// a manager sends after a pick. ScriptedGalleryVideo is the double tests register.
//
// The manager also answers the named calls "browseForVideo" and "selectedVideo" (the last pick
// as an object with id, url, rawPath, resultCode and title), so callers may use either form.
#include <cstdint>
#include <memory>

#include "platform/events/Event.h"
#include "platform/system/NativeExtensions.h"

namespace platform {

struct GalleryVideo {
    double id = 0;
    String url;
    String rawPath;
    int32_t resultCode = 0;
    String title;
    Value toValue() const;
};

class GalleryVideoEvent : public Event {
  public:
    GalleryVideoEvent(String type, GalleryVideo data) : Event(std::move(type)), data(std::move(data)) {}
    GalleryVideo data;
};

class GalleryVideoExtension : public NativeExtension {
  public:
    static constexpr const char16_t* VIDEO_SELECTED = u"galleryVideoSelected";

    GalleryVideoExtension();
    // Opens the gallery for browsing videos; a pick sends a GalleryVideoEvent.
    virtual void browseForVideo() = 0;
    // The last pick (empty before the first).
    const GalleryVideo& selectedVideo() const { return selected_; }

    // A new manager of the class of that name, when it is one; nullptr otherwise.
    static std::shared_ptr<GalleryVideoExtension> create(StringView className);

  protected:
    // Records the pick and sends the selection event.
    void select(GalleryVideo video);

  private:
    GalleryVideo selected_;
};

class ScriptedGalleryVideo : public GalleryVideoExtension {
  public:
    void browseForVideo() override { ++browses; }
    // What the user picks in the gallery.
    void pick(GalleryVideo video) { select(std::move(video)); }
    int browses = 0;

    // Registers the manager class (its factory counts and keeps the managers it makes) and the
    // selection-event class.
    struct Installed {
        std::shared_ptr<std::vector<std::shared_ptr<ScriptedGalleryVideo>>> managers;
        std::shared_ptr<ScriptedGalleryVideo> last() const {
            return managers->empty() ? nullptr : managers->back();
        }
    };
    static Installed install(const String& managerClass, const String& eventClass);
};

}  // namespace platform
