/*
 * Builds messages, questions, wait forms, lists and picture views and hands them to PopMenu1, the
 * one window that shows them. Callers' callbacks are kept in one shared State, and the handler
 * given to popUp finds them there when a button is answered. Because the slots are shared, a later
 * call that uses the same slot replaces the earlier callback. Labels are looked up when a form is
 * opened, and where they are absent the handlers tell buttons apart by a mark or by position.
 */
#include "app/Hints.h"

#include "app/PopMenu1.h"
#include "app/appManager/displayContentElemets/LightImage.h"
#include "app/contents/Contents.h"
#include "app/contents/multiLanguage/Language.h"
#include "app/popForm/PopButtonData.h"
#include "app/popForm/PopMenuContent.h"
#include "app/popForm/PopMenuFields.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

using platform::String;
using popForm::PopButtonData;
using popForm::PopMenuContent;
using popForm::PopMenuEntry;
using popForm::PopMenuEvent;

namespace {

// onCanseled serves both show and selector, so opening one replaces the callback left by the
// other. The clips stay held here between forms.
struct State {
    Hints::Done onCanseled;
    Hints::Done onQuestionAccepted;
    Hints::WaitCallback _onClosed;
    std::shared_ptr<platform::Clip> myPreLoader;
    std::shared_ptr<platform::Clip> ownPreLoader;
    Hints::Searched onSearched;
    Hints::Selected onSelected;
};

State& state() {
    static auto* s = new State();
    return *s;
}

constexpr const char16_t* kPreLoaderClass = u"brimlow.ui.elements.PreLoader";
constexpr const char16_t* kYesMark = u"Hints.yes";

std::shared_ptr<platform::DisplayObject> makeByClass(const String& cls) {
    std::shared_ptr<platform::DisplayObject> made;
    // The artwork is asked first; the registry is the fallback when there is no artwork or it does
    // not make the class. onConstructed is called here only for an object from the registry.
    if (auto& art = platform::Artwork::current()) made = art->createByClass(cls);
    if (!made) {
        made = platform::ClassRegistry::instance().create(cls);
        if (made) made->onConstructed();
    }
    return made;
}

// The form's busy clip: the caller's, else one indicator of the artwork's, made once.
std::shared_ptr<platform::Clip> busyClip() {
    if (state().myPreLoader) return state().myPreLoader;
    if (!state().ownPreLoader) {
        auto busy = makeByClass(kPreLoaderClass);
        if (!busy) {
            platform::trace("Hints: the artwork has no busy indicator; the wait form shows none");
            return nullptr;
        }
        // The body stacks by origin: the holder puts the indicator's top at 0, with a margin.
        auto holder = platform::Clip::create();
        const auto b = busy->getBounds(busy.get());
        // Bounds are in the indicator's own coordinates. With b.x = -10, b.y = -15, width 40 and
        // height 30, x becomes -10 and y becomes 35: the indicator spans -20 to 20 across and 20
        // to 50 down, inside a rectangle 70 high.
        busy->setX(-(b.x + b.width / 2));
        busy->setY(20 - b.y);
        holder->graphics().beginFill(0xFFFFFF, 0);
        holder->graphics().drawRect(-b.width / 2, 0, b.width, b.height + 40);
        holder->graphics().endFill();
        holder->addChild(busy);
        state().ownPreLoader = holder;
    }
    return state().ownPreLoader;
}

// A button entry for a language text; an absent one remembers its key.
PopMenuEntry textEntry(const String& key, const std::optional<String>& t) {
    return t ? PopMenuEntry(*t) : PopMenuEntry::absent(key);
}

std::shared_ptr<PopButtonData> keyed(std::shared_ptr<PopButtonData> record, const String& key) {
    if (!record->title) record->textKey = key;
    return record;
}

String orEmpty(const std::optional<String>& t) {
    return t ? *t : String();
}

}  // namespace

const Hints::OpenState Hints::isOpen{};

Hints::OpenState::operator bool() const {
    return static_cast<bool>(PopMenu1::isOpen);
}

std::optional<String> Hints::text(const String& key) {
    if (!contents::Contents::langEnabled || !contents::Contents::langTexts) return std::nullopt;
    return contents::Contents::langTexts(key);
}

void Hints::show(const String& str, bool canselable, int32_t delyTime, Done OnDone) {
    state().onCanseled = std::move(OnDone);
    std::vector<PopMenuEntry> buttons;
    if (canselable) buttons.push_back(textEntry(u"back", text(u"back")));
    // Only -1 means the default. Other negatives become 0 before the cast, since -5 as an unsigned
    // number would be over four billion ms. So -1 gives showTimer, -5 gives 0 and 1500 stays 1500.
    const uint32_t time = delyTime == -1 ? showTimer : static_cast<uint32_t>(delyTime < 0 ? 0 : delyTime);
    auto content = std::make_shared<PopMenuContent>(str, nullptr, buttons);
    PopMenu1::popUp(String(), nullptr, content, time, [](PopMenuEvent&) {
        // The window has closed already; a time-out never comes here.
        auto done = std::move(state().onCanseled);
        state().onCanseled = nullptr;
        if (done) done();
    });
}

void Hints::noInternet() {
    show(orEmpty(text(u"no_internet")));
}

void Hints::hide() {
    PopMenu1::close();
}

void Hints::ask(const String& title, const String& question, Done onDone,
                std::shared_ptr<platform::DisplayObject> innerDisplayObject) {
    state().onQuestionAccepted = std::move(onDone);
    auto yes = text(u"yes");
    // Without language texts both titles are absent and alike: the yes button also carries a
    // mark of its own, so a tap on no never accepts.
    std::vector<PopMenuEntry> buttons{
        PopMenuEntry(keyed(std::make_shared<PopButtonData>(yes, 1, platform::Value(), true, true, true,
                                                           String(), platform::Value(kYesMark)),
                           u"yes")),
        PopMenuEntry(
            keyed(std::make_shared<PopButtonData>(text(u"no"), 1, platform::Value(), true, true), u"no"))};
    auto content =
        std::make_shared<PopMenuContent>(question, nullptr, buttons, std::move(innerDisplayObject));
    PopMenu1::popUp(title, nullptr, content, 0, [yes](PopMenuEvent& e) {
        // With a text for yes, the title alone decides. Without one, an absent title equals the
        // absent `yes`, so the mark must match too. `yes` is captured by value, so the label
        // compared is the one the form was opened with.
        const bool accepted =
            e.buttonTitle == yes && (yes || (e.buttonData.isString() && e.buttonData.asString() == kYesMark));
        if (accepted && state().onQuestionAccepted) {
            // Runs a copy, because a callback that asks another question overwrites the slot while
            // it is still executing.
            auto callback = state().onQuestionAccepted;
            callback();
        }
    });
}

// The callback decides the form. Without one there is no button and a limit of 40000 ms; with one
// there is no limit and a single button, titled canselLabel or else the back text.
void Hints::pleaseWait(WaitCallback onClosed, std::optional<String> canselLabel) {
    std::optional<String> label = canselLabel ? canselLabel : text(u"back");
    std::vector<PopMenuEntry> buttons;
    uint32_t time = 0;
    if (!onClosed) {
        time = 40000;
        state()._onClosed = [] {};
    } else {
        state()._onClosed = std::move(onClosed);
        buttons.push_back(canselLabel ? PopMenuEntry(canselLabel) : textEntry(u"back", label));
    }
    auto content =
        std::make_shared<PopMenuContent>(orEmpty(text(u"please_wait")), nullptr, buttons, busyClip());
    PopMenu1::popUp(String(), nullptr, content, time, [](PopMenuEvent& e) {
        auto callback = state()._onClosed;
        if (callback) callback(e);
    });
}

void Hints::setPreLoader(std::shared_ptr<platform::Clip> preLoaderMC) {
    state().myPreLoader = std::move(preLoaderMC);
}

void Hints::selector(const String& title, const String& text, const std::vector<PopMenuEntry>& buttonsList,
                     Selected onButtonSelected, Searched onSearchButton, unsigned defButtonFrame,
                     unsigned itemFrame, bool backEnabled, Done OnCanseled) {
    // 1.
    const bool search = static_cast<bool>(onSearchButton);
    // `search` is read before this move, after which onSearchButton can no longer be relied on.
    state().onSearched = std::move(onSearchButton);
    state().onSelected = std::move(onButtonSelected);
    state().onCanseled = std::move(OnCanseled);
    const auto searchText = Hints::text(u"search");
    const auto backText = Hints::text(u"back");
    // 2.
    std::vector<PopMenuEntry> buttons;
    // The order matters to the handler, which finds untitled buttons by position: search at 0,
    // then back at 1, or back at 0 when there is no search. The caller's items follow.
    if (search) buttons.push_back(textEntry(u"search", searchText));
    if (backEnabled) {
        buttons.push_back(textEntry(u"back", backText));
        buttons.push_back(PopMenuEntry(u""));
    } else if (search) {
        buttons.push_back(PopMenuEntry(u""));
    }
    buttons.insert(buttons.end(), buttonsList.begin(), buttonsList.end());
    // 4.
    String message = text;
    if (search && buttonsList.empty()) message = orEmpty(Hints::text(u"no_matches_found")) + u"\n" + text;
    // 5.
    auto form = std::make_shared<popForm::PopMenuFields>();
    if (search) {
        const bool rtl =
            contents::Contents::langEnabled && contents::Contents::lang && contents::Contents::lang->rtl();
        // The field is added under the search text, the same string the handler uses to read what
        // was typed.
        form->addField(orEmpty(searchText), platform::Value(String()), String(u"default"), false, true, true,
                       1, rtl ? 1 : 2, 1, 0, false, true);
    }
    // 3. / 6.
    auto content = std::make_shared<PopMenuContent>(
        message, form, buttons, nullptr, std::vector<unsigned>{defButtonFrame, defButtonFrame, itemFrame});
    // Without language texts the search and back titles are both absent: those two buttons are
    // then told apart by their place in the list.
    const double searchIndex = 0, backIndex = search ? 1 : 0;
    // A label that exists is compared by title. For an absent one, the button must have been
    // added, the answer must be untitled and its numeric buttonID must equal the position, so a
    // caller's untitled item still reaches onSelected.
    auto isEntry = [](const PopMenuEvent& e, const std::optional<String>& t, bool present, double index) {
        if (t) return e.buttonTitle == t;
        return present && !e.buttonTitle && e.buttonID.isNumber() && e.buttonID.asNumber() == index;
    };
    PopMenu1::popUp(
        title, nullptr, content, 0,
        [backText, searchText, isEntry, backEnabled, search, backIndex, searchIndex](PopMenuEvent& e) {
            // 7.
            if (isEntry(e, backText, backEnabled, backIndex)) {
                platform::trace("let this menu close");
                if (auto cancel = state().onCanseled) cancel();
            } else if (state().onSearched && isEntry(e, searchText, search, searchIndex)) {
                auto searched = state().onSearched;
                const platform::Value typed = e.field.get(orEmpty(searchText));
                searched(typed.isNullish() ? String() : typed.toString());
            } else if (auto selected = state().onSelected) {
                selected(e);
            }
        });
}

void Hints::showImage(const String& title, const String& imageURL, bool showBack) {
    // 1.
    const double W = PopMenu1::width(), H = PopMenu1::height();
    // 2.
    auto view = platform::Clip::create();
    // The transparent rectangle gives the view its full size before the picture arrives. It is
    // centred on x = 0: for W = 600 it runs from -300 to 300.
    view->graphics().beginFill(0xFFFFFF, 0);
    view->graphics().drawRect(-W / 2, 0, W, H);
    view->graphics().endFill();
    if (auto busy = makeByClass(kPreLoaderClass)) {
        // Centred whatever the indicator's own origin.
        const auto b = busy->getBounds(busy.get());
        busy->setX(-(b.x + b.width / 2));
        busy->setY(H / 2 - (b.y + b.height / 2));
        view->addChild(busy);
    }
    auto image = std::make_shared<appManager::displayContentElemets::LightImage>();
    image->setX(-W / 2);
    image->setY(0);
    view->addChild(image);
    image->setUp(imageURL, true, W, H, 0, 0, true);
    // 3.
    std::vector<PopMenuEntry> buttons{
        PopMenuEntry(keyed(std::make_shared<PopButtonData>(text(u"back"), showBack ? 1u : 0u), u"back"))};
    // 4.
    auto content = std::make_shared<PopMenuContent>(String(), nullptr, buttons, view);
    PopMenu1::popUp(title, nullptr, content, 0);
}

void Hints::resetForTests() {
    // Drops the busy clips too, so the next wait form builds its indicator anew. showTimer lies
    // outside State and keeps its value.
    state() = State{};
}
