/*
 * Keeps the table of pages and hands them out by id. setUp() loads the settings, then the language
 * texts, then the page table, after which the caller's start callback runs. getPage() works on a
 * clone of the row, translates its texts and removes links to blocked pages. Pages can also be
 * added at run time, replacing one of the same id, but each reading of the table drops them, so
 * they have to be added after setUp(). A private static record holds the table, beside the public
 * statics for settings and language.
 */
#include "app/contents/Contents.h"

#include <algorithm>

#include "app/appManager/event/ContentEventDispatcher.h"
#include "app/appManager/event/ContentsEvent.h"
#include "app/com/dravixapp/sanction/SanctionControl.h"
#include "app/contents/DataXml.h"
#include "app/contents/TextFile.h"
#include "app/contents/multiLanguage/Language.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/PlatformInfo.h"

namespace contents {

namespace {
struct State {
    std::vector<std::shared_ptr<PageData>> pages;
    // Stays true after the first successful reading, even if a later one fails.
    bool documentRead = false;
    bool debugMode = false;
    bool readOnce = false;
    std::function<void()> onLoaded;
    // Not owned; the caller of setUp() has to keep the stage alive while it is used here.
    platform::Stage* stage = nullptr;
    // Unset until a block applies; then the ids that getPage() answers with a blank page.
    std::optional<std::vector<String>> blocked;
};
State& state() {
    static State s;
    return s;
}

bool isBlocked(const String& id) {
    const auto& b = state().blocked;
    return b && std::find(b->begin(), b->end(), id) != b->end();
}

// Called before a page is added, so the new one takes over the id. It goes to the end of the
// table, not to the old place.
void dropFirstWithId(const String& id) {
    auto& pages = state().pages;
    auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p && p->id == id; });
    if (it != pages.end()) pages.erase(it);
}
}  // namespace

const std::shared_ptr<appManager::event::ContentEventDispatcher>& Contents::eventDispatcher() {
    // Never destroyed: listeners may still be removed from it while the program exits.
    static auto* d = new std::shared_ptr<appManager::event::ContentEventDispatcher>(
        std::make_shared<appManager::event::ContentEventDispatcher>());
    return *d;
}

void Contents::setUp(std::function<void()> OnLoaded, bool supportsMultiLanguage,
                     bool autoConvertFontsAndContentTextsByLanguage, platform::Stage* stage,
                     bool loadConfigFile) {
    State& s = state();
    s.onLoaded = std::move(OnLoaded);
    // A copy, so changes made through config do not reach the shared settings that other readers
    // hold.
    config = loadConfigFile ? std::make_shared<Config>(*Config::shared("Data/config.xml")) : std::make_shared<Config>();
    lang = std::make_shared<multiLanguage::Language>();
    langEnabled = supportsMultiLanguage;
    autoLangUpdate = supportsMultiLanguage && autoConvertFontsAndContentTextsByLanguage;
    s.stage = stage;
    // The language comes first because readPageTable() runs the start callback, which may already
    // ask for translated pages.
    readLanguage();
    readPageTable();
}

void Contents::readLanguage() {
    if (!langEnabled || !lang) return;
    try {
        lang->setUp(langFile, autoLangUpdate ? state().stage : nullptr);
    } catch (...) {
        // The app still starts; texts stay as the page table gives them.
        platform::warn("Language texts are not available: " + platform::describeCurrentException() +
                       "; texts stay as the page table gives them");
        return;
    }
    // Looks up lang at each call instead of capturing it, so it follows a replaced object and
    // finds no text once lang is reset.
    langTexts = [](const String& key) -> std::optional<String> {
        return lang ? lang->t.get(key) : std::nullopt;
    };
}

void Contents::readPageTable() {
    State& s = state();
    // Gathered in a local and moved in at the end, also when reading failed: a failed second
    // reading leaves an empty table, not the old rows.
    std::vector<std::shared_ptr<PageData>> pages;
    bool debugMode = false;
    bool read = false;
    std::optional<String> text =
        TextFile::load(platform::PlatformInfo::applicationDirectory() / std::filesystem::path(dataFile),
                       platform::files::FileKind::PageTable);
    if (text) {
        pugi::xml_document doc;
        if (dataXml::parse(doc, platform::toUtf8(*text), platform::toUtf8(dataFile),
                           "every page id gives a blank page")) {
            pugi::xml_node root = doc.document_element();
            // The mere presence of a debug element switches the mode on, whatever it contains.
            debugMode = bool(root.child("debug"));
            for (pugi::xml_node page = root.child("page"); page; page = page.next_sibling("page"))
                pages.push_back(std::make_shared<PageData>(page));
            read = true;
        }
    }
    if (!read) {
        if (!text) platform::warn(platform::toUtf8(dataFile) + " is missing or unreadable; every page id gives a blank page");
        platform::trace("The page table is empty: every page id gives a blank page");
    }
    s.pages = std::move(pages);
    s.debugMode = debugMode;
    s.documentRead = s.documentRead || read;

    // The app starts even without a page table: home needs no row.
    if (s.onLoaded) {
        // Taken out before the call: in debug mode the callback may come back here through
        // getPage(), and it would otherwise run a second time.
        auto callback = std::move(s.onLoaded);
        s.onLoaded = nullptr;
        platform::runGuarded("Contents start callback", callback);
    }
    if (!s.readOnce) {
        appManager::event::ContentsEvent ready;
        eventDispatcher()->dispatchEvent(ready);
        s.readOnce = true;
    }
}

bool Contents::isReady() {
    return state().documentRead;
}

std::shared_ptr<PageData> Contents::getPage(const String& pageID, bool dontUseLanguage) {
    State& s = state();
    // Tested before the table is touched. The caller gets a blank page, just as for an unknown id,
    // and never null.
    if (isBlocked(pageID)) {
        platform::trace("This user cannot see this page!!!!!!!!!!!!!!");
        return std::make_shared<PageData>();
    }
    if (s.debugMode) {
        platform::trace(
            "Debug mode. Warning: Debug mode will remove all pages that added dynamicaly like News nad "
            "webGalleries!");
        // Debug mode reads the files again for each page asked for, so edits show without a
        // restart. It has to finish before the search, as it replaces the list the loop walks.
        readLanguage();
        readPageTable();
    }
    std::shared_ptr<PageData> result;
    // With duplicate ids in the file the first row wins.
    for (const auto& page : s.pages)
        if (page && page->id == pageID) {
            result = page->clone();
            break;
        }
    if (!result) result = std::make_shared<PageData>();
    // Applied to the clone, so the table keeps its original texts and a later change of language
    // translates from those.
    if (langEnabled && !dontUseLanguage) substituteLanguage(*result);
    // Runs after the translation, which may change a link's id, so the id that counts is the one
    // the caller will see.
    if (s.blocked) {
        auto drop = [](std::vector<std::shared_ptr<LinkData>>& links) {
            std::erase_if(links, [](const auto& l) { return l && isBlocked(l->id); });
        };
        drop(result->links1);
        drop(result->links2);
    }
    return result;
}

void Contents::substituteLanguage(PageData& page) {
    if (!langTexts) return;
    // Each text is its own lookup key; without a translation it stays as it is.
    auto sub = [](String& value) {
        if (std::optional<String> t = langTexts(value)) value = *t;
    };
    sub(page.musicURL);
    sub(page.imageTarget);
    sub(page.title);
    sub(page.content);
    for (auto* list : {&page.links1, &page.links2})
        for (auto& link : *list)
            if (link) {
                sub(link->name);
                sub(link->id);
            }
    for (auto& img : page.images)
        if (img) sub(img->text);
}

std::shared_ptr<LinkData> Contents::homeLink() {
    auto link = std::make_shared<LinkData>();
    link->id = u"home";
    link->level = 0;
    return link;
}

std::shared_ptr<PageData> Contents::homePage() {
    return getPage(u"home");
}

void Contents::addMoreData(const String& morePageDataOnXML) {
    pugi::xml_document doc;
    // The text may hold several pages side by side without a common root. If it cannot be parsed,
    // nothing is added.
    if (!dataXml::parseFragment(doc, platform::toUtf8(morePageDataOnXML), "added page data")) return;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        auto page = std::make_shared<PageData>(node);
        dropFirstWithId(page->id);
        state().pages.push_back(std::move(page));
    }
}

void Contents::addSinglePageData(std::shared_ptr<PageData> page) {
    if (!page) {
        platform::trace("addSinglePageData: no page given");
        return;
    }
    dropFirstWithId(page->id);
    state().pages.push_back(std::move(page));
}

String Contents::exportAll() {
    String out;
    for (const auto& page : state().pages) {
        if (!page) continue;
        // The document owns the nodes that export_() makes, so it must live until toText() has
        // written them.
        pugi::xml_document doc;
        out += dataXml::toText(page->export_(doc));
        out += u"\n";
    }
    return out;
}

bool Contents::hasThisLanguage(const String& languageID) {
    if (!langEnabled || !lang) return false;
    return lang->hasThisLangID(languageID);
}

void Contents::changeLanguage(const String& languageID) {
    // Throws here, while hasThisLanguage() just answers false when languages are off.
    if (!langEnabled) throw platform::TextError(u"Lanuage is not enabled yet.");
    platform::trace(u"languageID  : " + languageID);
    if (lang) lang->changeLanguage(languageID);
}

void Contents::activateSanctionForThesePages(std::initializer_list<String> pageIds) {
    activateSanctionForThesePages(std::vector<String>(pageIds));
}

void Contents::activateSanctionForThesePages(const std::vector<String>& pageIds) {
    // The time zone is judged once, at this call. A further call that applies replaces the whole
    // list; one that does not leaves it unchanged.
    if (com::dravixapp::sanction::SanctionControl::isForeign()) state().blocked = pageIds;
}

void Contents::resetForTests() {
    state() = State{};
    config.reset();
    // Without this the next setUp() would copy the settings read earlier instead of reading the
    // file.
    Config::forgetShared();
    lang.reset();
    langEnabled = false;
    autoLangUpdate = false;
    langTexts = nullptr;
}

}  // namespace contents
