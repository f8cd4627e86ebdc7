#pragma once
// The application descriptor, Data/velandra-app.xml in the application folder: the app's id,
// file name, name, version, window wishes, and the additions for the Android manifest and the
// iOS property list that the start-up checks read. It is parsed as XML, never cut as text.
//
//   <application xmlns="...">
//     <id/> <filename/> <name/> <versionNumber/> <versionLabel/>
//     <initialWindow> <aspectRatio/> <fullScreen/> <depthAndStencil/> ... </initialWindow>
//     <android> <containsVideo/> <manifestAdditions><![CDATA[ manifest ]]></manifestAdditions> </android>
//     <iPhone> <InfoAdditions><![CDATA[ plist keys ]]></InfoAdditions> <requestedDisplayResolution/>
//     </iPhone> <extensions> <extensionID/>... </extensions>
//   </application>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/String.h"

namespace pugi {
class xml_document;
}

namespace platform {

class ApplicationDescriptor {
  public:
    // The descriptor of the running app, read once from defaultPath(). A missing or
    // ill-formed file is logged and gives an empty descriptor (loaded false).
    static const ApplicationDescriptor& current();
    static void setCurrent(ApplicationDescriptor descriptor);
    static void resetCurrent();                  // read again on next use
    static std::filesystem::path defaultPath();  // <application folder>/Data/velandra-app.xml

    static std::expected<ApplicationDescriptor, String> parse(std::string_view utf8);
    static std::expected<ApplicationDescriptor, String> load(const std::filesystem::path& file);

    bool loaded = false;
    // The file's text, as the runtime hands the descriptor to the app.
    String markup;
    // The root element serialised by the XML layer: the root start tag without attributes
    // (so without the namespace), comments left out, text trimmed, two-space indents, an
    // element holding only text written on one line.
    String textForm;

    String id;
    String filename;
    String name;
    String versionNumber;
    String versionLabel;
    String aspectRatio;  // "portrait", "landscape", "any" or empty
    bool fullScreen = false;
    bool depthAndStencil = false;
    struct Android {
        bool present = false;
        bool containsVideo = false;
        String manifestAdditions;  // the manifest markup inside the CDATA section
    } android;
    struct IPhone {
        bool present = false;
        String infoAdditions;  // property-list keys inside the CDATA section
        String requestedDisplayResolution;
    } iPhone;
    std::vector<String> extensionIDs;

    // Trimmed text of the element at a path of plain names below the root
    // ("initialWindow/aspectRatio"); empty when absent.
    String text(std::string_view path) const;

  private:
    std::shared_ptr<const pugi::xml_document> doc_;
};

}  // namespace platform
