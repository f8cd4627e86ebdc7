#pragma once
// Where the app is published and the links to it. createDownloadLink asks the App Store's
// lookup service for the app's numeric id and loads the app's pages on Cafe Bazaar, Myket
// and Google Play; what they show is kept in the local object "myIdCode", so the links are
// at hand from the start of the next run. The getters answer from that object at once.
//
// Settings (keys of Data/config.xml, read at every createDownloadLink):
//   storeProbes              flag; when absent, on for phones, off on the desktop (the
//                            development machine) and in test runs, so those never reach
//                            the public stores
//   storeHostAppleLookup, storeHostApple, storeHostCafeBazar, storeHostMyket, storeHostPlay
//                            host[:port] of each store; addresses are always https, except an
//                            http address of this machine (127.0.0.1, localhost), which a
//                            local stand-in for the stores may serve
//   storeDeveloperPageApple  the maker's developer page in the App Store (https)
#include <functional>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace nativeClasses {

class StoreProbes {
  public:
    static constexpr double relodDelay = 10000;

    struct Settings {
        bool enabled = false;
        platform::String appleLookupHost = u"itunes.apple.com";
        platform::String appleHost = u"apps.apple.com";
        platform::String cafeBazarHost = u"cafebazaar.ir";
        platform::String myketHost = u"myket.ir";
        platform::String playHost = u"play.google.com";
        platform::String appleDeveloperPage;
    };
    // The settings in force: those of Contents when it has read them, else Data/config.xml
    // read once for the run (the first probes start before the content is set up).
    static Settings settings();

    // Starts the four probes, closing any still running; an App Store lookup that cannot
    // connect starts all four again after relodDelay, for as long as it keeps failing.
    static void createDownloadLink();

    static platform::String downloadLink_iOS();
    static platform::String downloadLink_Android();
    static platform::String downloadLink_cafeBazar();
    static platform::String downloadLink_myketStore();
    static platform::String downloadLink_playStore();
    // The application id made a valid Android package name ("-" to "_", "A" before parts
    // that begin with a digit); empty when nothing needed correcting.
    static platform::String appCorrectedID();

    // Sends the user to the store page to rate the app. Each callback is called at most once.
    static void rankThisApp(std::function<void()> onCanceled = {}, std::function<void()> onRedirected = {});
    static bool isRankedBefor();
    static void openDeveloperPageForIOS();

    // True while the Google Play probe loads the page of the corrected id.
    static bool secondCheck_play();

    // The store's address for a setting, or empty when the setting is no address the app
    // may load (only https, or http to this machine).
    static platform::String storeAddress(platform::StringView host);

    // Forgets the run's requests, timer, callbacks, corrected id and settings (tests).
    static void resetForTests();
};

}  // namespace nativeClasses
