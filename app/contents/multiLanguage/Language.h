#pragma once
// One build of the app in several languages: the texts of Data/language.xml for the current
// language (t), its direction and script, the user's choice kept across runs
// ("lastSavedLanguage"), and, when given the stage, re-skinning of the display as items
// appear (fonts and alignment of text fields, frames of listed clips, the shaping switches).
// With language support off the object is only read: t is empty and both flags are false.
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <pugixml.hpp>

#include "app/contents/multiLanguage/SmartObject.h"
#include "platform/core/String.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/events/EventDispatcher.h"
#include "platform/system/Timer.h"

namespace platform {
class PersistentObject;
}

namespace contents::multiLanguage {

class Language : public platform::EventDispatcher {
  public:
    static constexpr const char16_t* EVENT_TEXT_RESIZED = u"EVENT_TEXT_RESIZED";
    static constexpr const char16_t* IM_READY_EVENT = u"IM_READY_EVENT";
    static constexpr const char16_t* savedChoiceName = u"lastSavedLanguage";

    Language();
    ~Language() override;

    SmartObject t;
    std::shared_ptr<platform::EventDispatcher> langDispatcher;

    // Reads the file from the application folder and applies the saved or the file's language.
    // A missing or ill-formed file throws a TextError (the project is incomplete).
    void setUp(const platform::String& languageFile = u"language.xml", platform::Stage* stage = nullptr);
    void changeLanguage(const platform::String& langID);
    bool hasThisLangID(const platform::String& langID) const;
    void manageAll(platform::Container* container);
    void MangeItem(platform::DisplayObject* item);

    bool isArabic() const { return isArabic_; }
    bool rtl() const { return rtl_; }
    const std::optional<platform::String>& id() const { return id_; }

  private:
    void itemAdded(platform::DisplayObject* item);
    void skinText(platform::TextField& field);
    void prune();

    pugi::xml_document file_;
    pugi::xml_node movieclips_, texts_, fontsSwitch_;
    bool loaded_ = false;
    bool isArabic_ = false;
    bool rtl_ = false;
    std::optional<platform::String> id_;
    std::weak_ptr<platform::Stage> stage_;
    platform::ListenerHandle addedListener_;
    std::vector<std::weak_ptr<platform::DisplayObject>> handled_;
    // Containers re-skinned in the running manageAll pass, so each is walked once.
    std::set<const platform::Container*> walked_;
    int walkDepth_ = 0;
    std::shared_ptr<platform::Timer> pruneTimer_;
    std::shared_ptr<platform::PersistentObject> savedChoice_;
};

}  // namespace contents::multiLanguage
