#pragma once
// What the benchmarks of the whole app share: an application folder like the shipped one
// whose settings skip the animations, the app's class state back at its start between runs,
// and a run of the app on the headless host.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/Velandra.h"
#include "app/appManager/mains/AppWithContent.h"
#include "app/appManager/mains/History.h"
#include "app/contents/Contents.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/system/Application.h"
#include "platform/system/Timer.h"

namespace benchapp {

// Made once per benchmark program under the temporary folder, named after the program; the
// user data goes inside it.
inline const std::filesystem::path& appFolder(const std::string& name) {
    namespace fs = std::filesystem;
    static fs::path dir = [&name] {
        fs::path d = fs::temp_directory_path() / name;
        fs::create_directories(d / "Data");
        fs::path src = fs::path(VELANDRA_SOURCE_DIR) / "Data";
        // Every data and artwork file (the artwork includes files beside it); config.xml below.
        for (const auto& entry : fs::directory_iterator(src))
            if (entry.path().extension() == ".xml" && entry.path().filename() != "config.xml")
                fs::copy_file(entry.path(), d / "Data" / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        std::ifstream in(src / "config.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string config = text.str();
        auto at = config.find("<skipAnimations>false</skipAnimations>");
        if (at != std::string::npos) config.replace(at, 38, "<skipAnimations>true</skipAnimations>");
        std::ofstream(d / "Data" / "config.xml") << config;
        platform::files::setDataDirectory(d / "userdata");
        return d;
    }();
    return dir;
}

inline void resetRun() {
    appManager::mains::AppWithContent::resetForTests();
    appManager::mains::History::resetForTests();
    contents::Contents::resetForTests();
    sliderMenu::SliderManager::resetForTests();
    stageManager::StageManager::resetForTests();
    Obj::resetForTests();
    dataManager::GlobalStorage::resetForTests();
    DevicePrefrence::resetForTests();
    platform::timers::clearAll();
    platform::Application::instance().reset();
}

struct Run {
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<Velandra> app;
    bool homeReady = false;
};

}  // namespace benchapp
