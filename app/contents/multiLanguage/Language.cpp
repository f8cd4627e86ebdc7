/*
 * Loads the language table, applies one language at a time and re-skins the display to match.
 * setUp parses the file, keeps nodes of its sections and calls changeLanguage, which records the
 * choice, refills t, sets the flags and has manageAll send ADDED through the display tree. The
 * stage listener passes those events, and the ones from newly added objects, to itemAdded, which
 * sets the frame of listed clips and hands text fields to skinText. handled_ holds the objects
 * done for the current language, so a repeated ADDED does not skin them twice.
 */
#include "app/contents/multiLanguage/Language.h"

#include <algorithm>
#include <cmath>

#include "app/FarsiInputCorrection.h"
#include "app/UnicodeStatic.h"
#include "app/contents/DataXml.h"
#include "app/contents/TextFile.h"
#include "app/contents/multiLanguage/TextManager.h"
#include "app/orvessaEvents/LanguageEvent.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/PlatformInfo.h"

namespace contents::multiLanguage {

using platform::String;
using platform::trace;

namespace {

// "0", empty or absent is false; any other value is true.
bool flagAttr(const pugi::xml_node& node, const char* name) {
    String v = dataXml::attrOf(node, name);
    return !(v.empty() || v == u"0");
}

// Gives the flag the spelling that skinText compares with the file's bold attribute; a format that
// leaves bold unset becomes "null".
String boldText(const std::optional<bool>& bold) {
    if (!bold) return u"null";
    return *bold ? u"true" : u"false";
}

std::string utf8Name(const String& id) {
    return platform::toUtf8(id);
}

}  // namespace

Language::Language()
    : langDispatcher(std::make_shared<platform::EventDispatcher>()),
      savedChoice_(platform::PersistentObject::getLocal(savedChoiceName, String(u"/"))) {}

Language::~Language() {
    // The stage and the timer can outlive this object, and their listeners capture this.
    if (auto st = stage_.lock()) st->removeEventListener(addedListener_);
    if (pruneTimer_) pruneTimer_->stop();
}

void Language::setUp(const String& languageFile, platform::Stage* stage) {
    const auto path =
        platform::PlatformInfo::applicationDirectory() / std::filesystem::path(utf8Name(languageFile));
    std::optional<String> text = TextFile::load(path, platform::files::FileKind::Language);
    if (!text) throw platform::TextError(u"The language file is missing: " + languageFile);
    pugi::xml_document doc;
    if (!dataXml::parse(doc, platform::toUtf8(*text), utf8Name(languageFile)))
        throw platform::TextError(u"The language file is not well-formed XML: " + languageFile);
    // Copied in after a successful parse, so a file that fails to load leaves the earlier table in
    // use. The copy destroys the old tree, so the section nodes must be fetched again right after
    // it.
    file_.reset(doc);
    pugi::xml_node root = file_.document_element();
    movieclips_ = root.child("movieclips");
    texts_ = root.child("texts");
    fontsSwitch_ = root.child("fonts_switch");
    loaded_ = true;

    // A repeated setUp must not leave a second listener behind, and one without a stage turns
    // re-skinning off.
    if (auto old = stage_.lock()) old->removeEventListener(addedListener_);
    addedListener_ = {};
    stage_.reset();
    if (stage) stage_ = stage->sharedAs<platform::Stage>();

    // Listening first, so that what is already on the stage is re-skinned by the first switch.
    if (stage) {
        addedListener_ = stage->addEventListener(
            platform::Event::ADDED,
            [this](platform::Event& e) { itemAdded(dynamic_cast<platform::DisplayObject*>(e.target())); },
            false, 1);
    } else {
        trace("**languagesAuto Convert is disabled");
    }

    platform::Value saved = savedChoice_ ? savedChoice_->data.get(u"lang") : platform::Value();
    // The user's saved choice goes before the file's: with "fa" saved and "en" in currentlang, the
    // app starts in "fa".
    if (saved.isString() && !saved.asString().empty())
        changeLanguage(saved.asString());
    else
        changeLanguage(dataXml::textOf(root.child("currentlang")));

    // Sent after the first switch, so listeners already find t filled and the flags set.
    platform::Event ready(IM_READY_EVENT);
    langDispatcher->dispatchEvent(ready);

    // Prepared only: the list holds weak references, so items that are gone cost nothing.
    if (!pruneTimer_) {
        pruneTimer_ = platform::Timer::create(1000);
        pruneTimer_->addEventListener(u"timer", [this](platform::Event&) { prune(); });
    }
}

void Language::changeLanguage(const String& langID) {
    // Objects skinned for the former language have to be open to skinning again before the walk
    // below reaches them.
    handled_.clear();
    id_ = langID;
    pugi::xml_node root = file_.document_element();
    if (root) {
        pugi::xml_node current = root.child("currentlang");
        // This changes the tree in memory; what lasts across runs is the choice flushed below.
        if (!current) current = root.append_child("currentlang");
        dataXml::setText(current, langID);
    }
    if (savedChoice_) {
        savedChoice_->data[u"lang"] = platform::Value(langID);
        savedChoice_->flush();
    }

    const std::string idName = utf8Name(langID);
    // An id without an entry for this language is saved too, so that it does not keep the text of
    // the former language.
    for (pugi::xml_node item = texts_.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element) continue;
        pugi::xml_node entry = idName.empty() ? pugi::xml_node() : item.child(idName.c_str());
        t.saveValue(platform::fromUtf8(item.name()), dataXml::textOf(entry));
    }
    t.saveForCompiler();

    // Lookups on a null pugixml node give null nodes again, so a language without an entry here
    // ends up with both flags false.
    pugi::xml_node info =
        idName.empty() ? pugi::xml_node() : root.child("language_info").child(idName.c_str());
    isArabic_ = info && flagAttr(info, "arabic");
    rtl_ = info && flagAttr(info, "rtl");

    if (auto st = stage_.lock()) {
        // These switches are static and affect the whole app, so a Language without a stage leaves
        // them alone.
        UnicodeStatic::deactiveConvertor = !isArabic_;
        FarsiInputCorrection::preventConvertor = !isArabic_;
        FarsiInputCorrection::detectArabic = isArabic_;
        manageAll(st.get());
        orvessaEvents::LanguageEvent onStage(orvessaEvents::LanguageEvent::LANGUAGE_CHANGED);
        st->dispatchEvent(onStage);
    } else {
        trace("**Auto language switch is disabled");
    }
    orvessaEvents::LanguageEvent changed(orvessaEvents::LanguageEvent::LANGUAGE_CHANGED);
    dispatchEvent(changed);
}

bool Language::hasThisLangID(const String& langID) const {
    if (!loaded_ || langID.empty()) return false;
    return bool(file_.document_element().child("language_info").child(utf8Name(langID).c_str()));
}

void Language::manageAll(platform::Container* container) {
    // The ADDED sent to a child clip reaches itemAdded through the stage, and itemAdded walks that
    // clip itself. The direct call that follows then finds the clip in walked_ and returns.
    // Containers that are not clips are walked by the direct call alone.
    if (!container || walked_.contains(container)) return;
    walked_.insert(container);
    ++walkDepth_;
    auto children = container->children();  // handlers may change the list
    for (const auto& child : children) {
        // One failing child is logged and its siblings are still visited. Catching inside the loop
        // also means the decrement of walkDepth_ below is reached.
        try {
            if (auto* inner = dynamic_cast<platform::Container*>(child.get())) {
                platform::Event added(platform::Event::ADDED, true);
                child->dispatchEvent(added);
                manageAll(inner);
            } else if (dynamic_cast<platform::TextField*>(child.get())) {
                // The event bubbles, so the stage listener treats the field as if it had just been
                // added.
                platform::Event added(platform::Event::ADDED, true);
                child->dispatchEvent(added);
            }
        } catch (...) {
            trace("manageAll Error : " + platform::describeCurrentException());
        }
    }
    // Cleared when the outermost call ends, so that the next pass walks the same containers again.
    if (--walkDepth_ == 0) walked_.clear();
}

void Language::MangeItem(platform::DisplayObject* item) {
    itemAdded(item);
}

void Language::itemAdded(platform::DisplayObject* item) {
    if (!item) return;
    auto isHandled = [this](const platform::DisplayObject* o) {
        std::erase_if(handled_, [](const auto& w) { return w.expired(); });
        // Compared through lock(), so a new object at the address of a destroyed one is not
        // mistaken for it.
        return std::any_of(handled_.begin(), handled_.end(),
                           [o](const auto& w) { return w.lock().get() == o; });
    };
    if (auto* clip = dynamic_cast<platform::Clip*>(item)) {
        if (!isHandled(clip) && !clip->name().empty()) {
            pugi::xml_node listed = movieclips_.child(utf8Name(clip->name()).c_str());
            if (listed) {
                pugi::xml_node entry = id_ ? listed.child(utf8Name(*id_).c_str()) : pugi::xml_node();
                const double frame = platform::number::toNumber(dataXml::textOf(entry));
                // Frames count from 1, so anything below that or not finite moves nothing; 2.9
                // goes to frame 2.
                if (std::isfinite(frame) && frame >= 1)
                    clip->gotoAndStop(static_cast<int>(frame));
                else
                    trace(u"The clip " + clip->name() + u" has no frame for this language");
                // Marked with or without a usable frame, so a repeated ADDED neither moves the
                // clip again nor repeats the trace.
                handled_.push_back(clip->sharedAs<platform::DisplayObject>());
            }
        }
        // Children are visited even if the clip itself was handled, since a frame change can bring
        // in new ones.
        manageAll(clip);
        return;
    }
    if (auto* field = dynamic_cast<platform::TextField*>(item)) {
        if (!isHandled(field)) skinText(*field);
    }
}

void Language::skinText(platform::TextField& field) {
    auto shared = field.sharedAs<platform::TextField>();
    auto manager = TextManager::addThis(shared);
    if (!manager) return;
    platform::TextFormat format = manager->format();
    if (id_) {
        const std::string idName = utf8Name(*id_);
        // Taken once before the loop, so a replaced font is not matched again: with rules A to B
        // and B to C, a field in A ends in B. If several rules match, the last one sets font and
        // bold.
        const String fontName = platform::toLower(format.font.value_or(String()));
        const String bold = boldText(format.bold);
        for (pugi::xml_node font = fontsSwitch_.child("font"); font; font = font.next_sibling("font")) {
            pugi::xml_node forLang = idName.empty() ? pugi::xml_node() : font.child(idName.c_str());
            if (!forLang) continue;
            pugi::xml_node from = forLang.child("from");
            pugi::xml_node to = forLang.child("to");
            if (platform::toLower(dataXml::attrOf(from, "name")) != fontName) continue;
            if (dataXml::attrOf(from, "bold") != bold) continue;
            // Left and right are swapped just for fields whose font has a rule; other alignments
            // stay as they are.
            if (isArabic_ && format.align == platform::TextFormatAlign::Left)
                format.align = platform::TextFormatAlign::Right;
            else if (!isArabic_ && format.align == platform::TextFormatAlign::Right)
                format.align = platform::TextFormatAlign::Left;
            format.font = dataXml::attrOf(to, "name");
            format.bold = dataXml::attrOf(to, "bold") == u"true";
            field.setEmbedFonts(true);
        }
    }
    // Marked before the event below, so a listener that sends the field through itemAdded again
    // does not start a second skinning.
    handled_.push_back(shared);
    field.setDefaultTextFormat(format);
    if (field.text().empty()) {
        // setTextFormat works on characters that are present, so an empty field gets one for a
        // moment to take the format.
        field.setText(u"-");
        field.setTextFormat(format);
        field.setText(u"");
    } else {
        field.setTextFormat(format);
    }
    platform::Event resized(EVENT_TEXT_RESIZED);
    field.dispatchEvent(resized);
}

void Language::prune() {
    // An object off the stage is forgotten as well, and is skinned anew if it comes back.
    std::erase_if(handled_, [](const auto& w) {
        auto o = w.lock();
        return !o || !o->stage();
    });
}

}  // namespace contents::multiLanguage
