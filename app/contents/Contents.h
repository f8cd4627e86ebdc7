#pragma once
// The content model: the settings, the page table of Data/data.xml and every lookup of a
// page by its id. Lookups hand out copies only; the table itself never leaves this class.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "app/contents/Config.h"
#include "app/contents/LinkData.h"
#include "app/contents/PageData.h"
#include "platform/core/String.h"

namespace platform {
class Stage;
}
namespace appManager::event {
class ContentEventDispatcher;
}
namespace contents::multiLanguage {
class Language;
}

namespace contents {

using platform::String;

class Contents {
  public:
    // Settings; a new object on every setUp.
    static inline std::shared_ptr<Config> config;
    // Carries the one ready notice ("contentsAreReady").
    static const std::shared_ptr<appManager::event::ContentEventDispatcher>& eventDispatcher();

    static inline String homeID = u"home";
    static inline String developer_static_page = u"developer_static_page";
    static inline uint32_t id_music = 1001;
    static inline uint32_t id_music2 = 1004;
    static inline uint32_t id_soundEffects = 1002;
    static inline const String dataFile = u"Data/data.xml";
    static inline String langFile = u"Data/language.xml";
    static inline bool langEnabled = false;
    static inline bool autoLangUpdate = false;

    // The language object: a new one on every setUp, set up only with language support on.
    // Off, its text table is empty and both its direction flags are false.
    static inline std::shared_ptr<multiLanguage::Language> lang;
    // The language object's text table, looked up by key when language support is on.
    // The language switcher installs it; until then texts are never substituted.
    using LanguageTexts = std::function<std::optional<String>(const String&)>;
    static inline LanguageTexts langTexts;

    // Creates the settings (reading Data/config.xml when asked), reads the page table and
    // calls OnLoaded before returning. A missing or malformed page table is logged and
    // leaves the table empty; the app still starts.
    static void setUp(std::function<void()> OnLoaded = {}, bool supportsMultiLanguage = false,
                      bool autoConvertFontsAndContentTextsByLanguage = true, platform::Stage* stage = nullptr,
                      bool loadConfigFile = false);
    static bool isReady();

    // A private copy of the first page with this id; a blank page when there is none.
    static std::shared_ptr<PageData> getPage(const String& pageID, bool dontUseLanguage = false);
    static std::shared_ptr<LinkData> homeLink();
    static std::shared_ptr<PageData> homePage();

    static void addMoreData(const String& morePageDataOnXML);
    static void addSinglePageData(std::shared_ptr<PageData> page);
    static String exportAll();

    static bool hasThisLanguage(const String& languageID);
    static void changeLanguage(const String& languageID);

    // Blocks these ids for users that count as foreign at the moment of the call.
    static void activateSanctionForThesePages(std::initializer_list<String> pageIds);
    static void activateSanctionForThesePages(const std::vector<String>& pageIds);

    // Back to the state before the first setUp (tests).
    static void resetForTests();

  private:
    static void readLanguage();
    static void readPageTable();
    static void substituteLanguage(PageData& page);
};

}  // namespace contents
