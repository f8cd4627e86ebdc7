#pragma once
// A button of the pop-up body. Its timeline frames are the button styles (the entry's frame
// picks one); it shows a label of shaped text once it stands in the upper 1400 units of the
// stage, plays its tap sound, and carries the id, title and caller data that an answer reports.
//
// Artwork of the button symbol (linked to popForm.PopButton; each frame may hold its own parts):
//   txt_txt     optional; a clip holding the label text field, also named "txt_txt"
//   sound_mc    optional; a clip played on every tap
//   an image element (appManager.displayContentElemets.LightImage) at any depth   optional;
//               shows the entry's picture
#include <memory>
#include <optional>
#include <vector>

#include "app/popForm/PopMenuContent.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"

namespace popForm {

class PopButton : public platform::Clip {
  public:
    // Titles whose buttons the space and back keys press.
    static inline std::vector<platform::String> backTitles;
    static inline bool spaceKeyPressesButtons = true;
    static void addBackTitleTrigger(platform::String backTitle) {
        backTitles.push_back(std::move(backTitle));
    }
    // Labels and images are made only above this stage y.
    static constexpr double showLimit = 1400;

    PopButton();
    ~PopButton() override;
    void onConstructed() override;

    // str: the entry (its text is the title); a record as completeButtonObject gives the frame,
    // id, title and caller data instead.
    void setUp(const PopMenuEntry& str, platform::Value buttonID = platform::Value(0), unsigned type = 1,
               const PopMenuEntry& completeButtonObject = PopMenuEntry(),
               std::optional<platform::String> buttonImage = std::nullopt);

    platform::Value ID;
    std::optional<platform::String> title;
    platform::Value buttonData = platform::Value::null();
    platform::String myTitle;
    std::optional<platform::String> buttonImageURL;

    const std::shared_ptr<platform::TextField>& labelField() const { return label_; }
    const std::shared_ptr<platform::DisplayObject>& imageElement() const { return image_; }
    bool elementsCreated() const { return created_; }

  private:
    void positionTest();
    void createElements();
    void onKey(platform::Event& e);
    void stopTesting();

    std::shared_ptr<platform::TextField> label_;
    std::shared_ptr<platform::DisplayObject> image_;
    std::shared_ptr<platform::Clip> sound_;
    bool toCreate_ = false;
    bool created_ = false;
    bool keysStarted_ = false;
    platform::ListenerHandle frameTest_, addedTest_, keyHandle_, removedHandle_;
};

}  // namespace popForm
