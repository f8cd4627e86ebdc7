#pragma once
// The app's settings: declared keys with defaults, filled from Data/config.xml, plus any
// further key the file names; and the stage rectangles with the page rectangle derived
// from them.
#include <filesystem>
#include <map>
#include <memory>

#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/display/Geometry.h"

namespace contents {

using platform::Rect;
using platform::String;
using platform::StringView;

class Config {
  public:
    Config();

    String domain;
    String wsdl;
    double maximomStageWidth = 0;
    double maximomStageHeight = 0;
    bool debug1 = false;
    bool debug2 = false;
    bool debug3 = false;
    bool debug4 = false;
    double debugStageHeight = 0;
    double debugStageWidth = 0;
    double internal_menu_height_top = 0;
    double internal_menu_height_bottom = 0;
    double internal_menu_width_left = 0;
    double internal_menu_width_right = 0;
    bool skipAnimations = false;
    String version_controll_url;
    bool createDownLoadLink = true;
    bool activateURLCaller = false;
    // Scheme and host of the maker's site; fixed addresses are this followed by their path.
    String makerHost = defaultMakerHost;

    static constexpr const char16_t* defaultMakerHost = u"https://velandra.example";

    // Reads a settings file, relative to the application folder. A missing or malformed
    // file is logged and leaves the settings as they are.
    void load(const std::filesystem::path& file);
    // The settings of the file as read once for the run (under the application folder) and shared
    // by its readers: the contents take a copy, the store probes read it before the contents exist.
    static std::shared_ptr<const Config> shared(const std::filesystem::path& file = "Data/config.xml");
    static void forgetShared();  // tests: the next shared() reads the file again

    // Any key, declared or added by the file or by set(); undefined when unknown.
    platform::Value get(StringView key) const;
    bool has(StringView key) const;
    // Declared keys take the value converted to their type; other keys are added as given.
    void set(const String& key, const platform::Value& value);
    const std::map<String, platform::Value>& customValues() const { return custom_; }

    Rect stageRect() const { return stageRect_; }
    void stageRect(const Rect& r);
    Rect stageOrgRect() const { return stageOrgRect_; }
    // Kept only while no first rectangle with a width is stored.
    void stageOrgRect(const Rect& r);
    Rect deltaStageRect() const;
    // The visible area less the menu margins.
    Rect pageRect() const;
    Rect stageMovedRect() const;

  private:
    void apply(const String& key, const String& text);

    Rect stageRect_;
    Rect stageOrgRect_;
    std::map<String, platform::Value> custom_;
};

}  // namespace contents
