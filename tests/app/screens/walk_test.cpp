// A walk through the app rather than a pose: a seeded random session of taps on the home
// buttons, the side menu's items, its tab and close cross, the title band's back and home, the
// back key and window resizes among five shapes. On every frame no control of the app lies
// under a shown web view and a shown view stays inside the page area between the header and
// the footer; once the app has come to rest after a step, no two controls overlap, none
// covers the footer's banner, and a web page that nothing covers shows its view. The checks
// read the layout account of --dump-layout. A failure names the seed and the step;
// VELANDRA_WALK_SEED and VELANDRA_WALK_STEPS run another walk.
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/Skyvane/Pages/WebViewPage.h"
#include "app/darkBox/DarkBox.h"
#include "app/sliderMenu/SliderManager.h"
#include "main/LayoutDump.h"
#include "platform/display/DisplayVersion.h"
#include "platform/media/WebView.h"
#include "tests/app/screens/ScreensTestEnv.h"

namespace {

using platform::DisplayObject;
using platform::ScriptedWebView;

struct Box {
    std::string kind, name;
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

// Overlap of more than a pixel each way.
bool over(const Box& a, const Box& b) {
    return a.x + 1 < b.right() && b.x + 1 < a.right() && a.y + 1 < b.bottom() && b.y + 1 < a.bottom();
}

std::string text(const Box& b) {
    std::ostringstream out;
    out << b.name << " (" << b.x << "," << b.y << " " << b.w << "x" << b.h << ")";
    return out.str();
}

struct Layout {
    int width = 0, height = 0;
    std::vector<Box> boxes;
    std::string raw;

    static Layout of(const platform::Stage& stage) {
        std::ostringstream out;
        velandra::dumpLayout(stage, out);
        Layout l;
        l.raw = out.str();
        std::istringstream in(l.raw);
        std::string kind;
        while (in >> kind) {
            if (kind == "surface") {
                in >> l.width >> l.height;
                continue;
            }
            Box b;
            b.kind = kind;
            in >> b.name >> b.x >> b.y >> b.w >> b.h;
            l.boxes.push_back(b);
        }
        return l;
    }
    const Box* part(const std::string& name) const {
        for (const auto& b : boxes)
            if (b.kind == "part" && b.name == name) return &b;
        return nullptr;
    }
    std::vector<const Box*> all(const std::string& kind) const {
        std::vector<const Box*> out;
        for (const auto& b : boxes)
            if (b.kind == kind) out.push_back(&b);
        return out;
    }
};

// What any frame must hold: no control under a view, every view between header and footer.
std::vector<std::string> viewProblems(const Layout& l) {
    std::vector<std::string> out;
    const auto views = l.all("view");
    if (views.empty()) return out;
    const Box *header = l.part("b_mc"), *footer = l.part("paeen_css");
    for (const Box* v : views) {
        for (const auto& c : l.boxes)
            if ((c.kind == "control" || c.kind == "hidden") && over(c, *v))
                out.push_back("control " + text(c) + " under the web view " + text(*v));
        if (!header || !footer) {
            out.push_back("a web view shown without the header and footer");
            continue;
        }
        if (v->y < header->bottom() - 1) out.push_back("the web view reaches into the header");
        if (v->bottom() > footer->y + 1) out.push_back("the web view reaches into the footer strip");
        if (v->x < header->x - 1 || v->right() > header->right() + 1)
            out.push_back("the web view leaves the header's column");
    }
    return out;
}

// What the app at rest must hold besides: controls apart, the bands across the window.
std::vector<std::string> restProblems(const Layout& l) {
    std::vector<std::string> out;
    std::vector<Box> controls;
    for (const auto& b : l.boxes)
        if (b.kind == "control") controls.push_back(b);
    // With the menu open, a control partly behind its panel is out of reach: a press there
    // closes the menu.
    if (const Box* panel = l.part("panel_mc"))
        std::erase_if(controls, [&](const Box& c) {
            return over(c, *panel) && (c.x < panel->x || c.right() > panel->right());
        });
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (over(controls[i], controls[j]))
                out.push_back("controls " + text(controls[i]) + " and " + text(controls[j]) + " overlap");
    // The footer's banner is the maker's message: no control hides a part of it.
    if (const Box* banner = l.part("banner_mc"))
        for (const auto& b : l.boxes)
            if ((b.kind == "control" || b.kind == "hidden") && over(b, *banner))
                out.push_back("control " + text(b) + " covers the banner " + text(*banner));
    for (const char* band : {"b_mc", "paeen_css"}) {
        const Box* b = l.part(band);
        if (!b)
            out.push_back(std::string("no ") + band);
        else if (b->x > 0 || b->right() < l.width)
            out.push_back(std::string(band) + " does not span the window");
    }
    return out;
}

struct Shape {
    int w, h;
};
constexpr Shape kShapes[] = {{320, 480}, {500, 1380}, {955, 1700}, {1200, 500}, {1920, 1080}};

const char16_t* const kHomeButtons[] = {u"Videoamoozeshi_filter", u"Darbarema", u"ScrollerArzyabi", u"Shomarande",
                                        u"View", u"Musics", u"AmoozeshBaziha"};
const char16_t* const kMenuItems[] = {u"home", u"MatalebAmoozande_filter", u"Video_Angizeshi_filter",
                                      u"moarefi", u"TamasBama", u"SafheMan"};

unsigned envNumber(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const unsigned long n = std::strtoul(v, &end, 10);
    return end && *end == '\0' ? static_cast<unsigned>(n) : fallback;
}

class Walk : public ScriptedViewsTest {
  protected:

    // The first shown object of this name inside `in`, depth first.
    static DisplayObject* shown(const char16_t* name, const DisplayObject* in) {
        auto* box = dynamic_cast<const platform::Container*>(in);
        if (!box) return nullptr;
        for (const auto& child : box->children()) {
            if (!child->visible()) continue;
            if (child->name() == name) return child.get();
            if (auto* deeper = shown(name, child.get())) return deeper;
        }
        return nullptr;
    }
    // One that a tap on its centre reaches.
    static DisplayObject* reachable(const char16_t* name, const DisplayObject* in) {
        DisplayObject* found = in ? shown(name, in) : nullptr;
        return found && Obj::getVisible(found) && Obj::isAccesibleByMouse(found) ? found : nullptr;
    }
    const DisplayObject* titleBand() const { return shown(u"title_css", app.get()); }
    const DisplayObject* menuList() const { return shown(u"pageList_mc", app.get()); }
    void tapAt(const DisplayObject& o) {
        auto m = host->stage().stageToSurface();
        auto b = o.getBounds(&host->stage());
        host->tapAt(m.a * (b.x + b.width / 2) + m.tx, m.d * (b.y + b.height / 2) + m.ty);
    }

    bool onWebPage() const {
        return page<Skyvane::Pages::WebViewPage>() || page<iVOTRA::ui::pages::InlineURL>();
    }
    // Nothing of the app lies over the page: its view should show.
    bool pageUncovered(const Layout& l) const {
        return onWebPage() && pageOpen() && !l.part("panel_mc") && !PopMenu1::isOpen && !darkBox::DarkBox::isOpen();
    }

    // The scripted network answers every load that is waiting, now and then with a failure.
    void answerLoads() {
        for (const auto& v : ScriptedWebView::made()) {
            if (v->disposed() || !v->pendingLoad()) continue;
            if (std::uniform_int_distribution<int>(0, 11)(rng_) == 0)
                v->failLoad(-1, u"no route to the host");
            else
                v->completeLoad();
        }
    }

    // Runs frames, checking each, until the app rests: a page open with its title in place or
    // home, the side menu open or shut, and nothing drawn differently over a few frames.
    // Empty when every frame held, else the first problem.
    std::string runToRest() {
        constexpr int kStillFrames = 3, kMaxFrames = 900;
        uint64_t lastVersion = 0;
        int still = 0;
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            answerLoads();
            host->step();
            const Layout l = Layout::of(host->stage());
            for (const auto& p : viewProblems(l)) return "frame " + std::to_string(frame) + ": " + p + "\n" + l.raw;
            const uint64_t version = platform::displayVersion();
            still = version == lastVersion ? still + 1 : 0;
            lastVersion = version;
            const bool settled = app->appIsReady() && (atHome() || (pageOpen() && titleSettled()));
            if (settled && still >= kStillFrames) return {};
        }
        return "the app did not come to rest in " + std::to_string(kMaxFrames) + " frames";
    }

    struct Offer {
        std::string kind, what;
        std::function<void()> run;
    };
    // One random step of those the app offers now.
    Offer act() {
        std::vector<Offer> offers;
        auto tapOffer = [&](const char* kind, const std::string& what, DisplayObject* o) {
            if (o) offers.push_back({kind, "tap " + what, [this, o] { tapAt(*o); }});
        };
        if (atHome())
            for (const char16_t* name : kHomeButtons)
                tapOffer("home button", platform::toUtf8(name), reachable(name, app->mainAnim.get()));
        if (const DisplayObject* list = menuList())
            for (const char16_t* name : kMenuItems)
                tapOffer("menu item", "menu item " + platform::toUtf8(name), reachable(name, list));
        tapOffer("menu open", "the side menu's tab", reachable(u"tab_mc", app.get()));
        tapOffer("menu close", "the side menu's close cross", reachable(u"sideClose_mc", app.get()));
        if (const DisplayObject* bar = titleBand(); bar && !atHome()) {
            tapOffer("title band", "the title band's back", reachable(u"backButtonDispatcher", bar));
            tapOffer("title band", "the title band's home", reachable(u"home", bar));
        }
        offers.push_back({"back key", "the back key", [this] { host->key(platform::Keyboard::BACK); }});
        // About one step in five is a resize.
        const size_t others = offers.size();
        for (size_t i = 0; i < std::max<size_t>(1, others / 4); ++i) {
            const Shape s = kShapes[std::uniform_int_distribution<size_t>(0, std::size(kShapes) - 1)(rng_)];
            offers.push_back({"resize", "resize to " + std::to_string(s.w) + "x" + std::to_string(s.h),
                              [this, s] { host->setSurfaceSize(s.w, s.h); }});
        }
        Offer pick = offers[std::uniform_int_distribution<size_t>(0, offers.size() - 1)(rng_)];
        pick.run();
        return pick;
    }

    std::mt19937 rng_;
};

TEST_F(Walk, NoControlLiesUnderAViewAtAnyStepOfARandomSession) {
    const unsigned seed = envNumber("VELANDRA_WALK_SEED", 20250611);
    const unsigned steps = envNumber("VELANDRA_WALK_STEPS", 300);
    rng_.seed(seed);
    const Shape first = kShapes[seed % std::size(kShapes)];
    startApp(true, first.w, first.h);
    std::vector<std::string> done;
    std::map<std::string, int> kinds;
    int webRests = 0;
    for (unsigned step = 1; step <= steps; ++step) {
        const Offer taken = act();
        done.push_back(taken.what);
        kinds[taken.kind]++;
        std::string problem = runToRest();
        const Layout l = Layout::of(host->stage());
        if (problem.empty()) {
            auto rest = restProblems(l);
            if (pageUncovered(l) && l.all("view").size() != 1)
                rest.push_back(std::to_string(l.all("view").size()) + " web views shown on an uncovered web page");
            if (!onWebPage() && !l.all("view").empty()) rest.push_back("a web view shown off the web pages");
            if (!rest.empty()) problem = rest.front() + "\n" + l.raw;
        }
        if (!problem.empty()) {
            std::string trail;
            for (size_t i = done.size() > 12 ? done.size() - 12 : 0; i < done.size(); ++i)
                trail += "  " + std::to_string(i + 1) + ". " + done[i] + "\n";
            FAIL() << "walk seed " << seed << ", step " << step << " (" << done.back() << "): " << problem
                   << "\nthe last steps, from a start at " << first.w << "x" << first.h << ":\n"
                   << trail;
        }
        if (pageUncovered(l)) ++webRests;
    }
    // The walk went where it should: web pages seen at rest, and each kind of step taken (the
    // menu's close cross is a rare pick: the back key closes the menu too).
    EXPECT_GT(webRests, int(steps / 20)) << "the walk hardly saw a web page";
    for (const char* kind : {"home button", "menu item", "menu open", "title band", "back key", "resize"})
        EXPECT_GT(kinds[kind], 0) << "no step of the kind \"" << kind << "\"";
}

}  // namespace
