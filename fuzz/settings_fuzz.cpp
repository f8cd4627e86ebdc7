// The settings file: any file leaves the settings usable and never throws.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/contents/Config.h"
#include "platform/core/Trace.h"
#include "platform/system/PlatformInfo.h"

// Writes each input over the same config file, loads it into a fresh Config and reads back every
// custom value and the stage rectangle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once, on the first call. The process id keeps parallel runs out of each other's folder.
    static const std::filesystem::path dir = [] {
        platform::setTraceQuiet(true);
        auto d = std::filesystem::temp_directory_path() / ("velandra-fuzz-settings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "Data");
        platform::PlatformInfo::setApplicationDirectory(d);
        return d;
    }();
    {
        // The inner scope closes the stream, so the bytes are written out before load opens the
        // file.
        std::ofstream out(dir / "Data" / "config.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    contents::Config config;
    config.load("Data/config.xml");
    for (auto& [key, value] : config.customValues()) (void)config.get(key).toString();
    (void)config.stageRect();
    return 0;
}
