// The shipped app on the headless host: the document's layout rules move the artwork's named
// parts when the window grows taller, and a wider window moves none of them. The side menu is
// left out: its manager eases it back to the rest position it took when it was registered.
#include <functional>
#include <map>

#include "tests/app/shell/ShellTestEnv.h"

using platform::DisplayObject;
using platform::Point;
using platform::String;

namespace {

struct Expect {
    int32_t vertical;
    bool stretch;
};

// The document's rules by name: vertical anchor and vertical stretch (none anchors sideways).
const std::map<String, Expect>& rules() {
    static const std::map<String, Expect> r = {
        {u"b_mc", {-1, false}},         {u"wate", {-1, false}},          {u"gallery", {-1, false}},
        {u"paeen_css", {1, false}},     {u"slider_mc", {-1, false}},     {u"titleline", {-1, false}},
        {u"scroll_mc", {-1, false}},    {u"sliderMenu_mc", {-1, false}}, {u"PageManager_mc", {-1, false}},
        {u"introback_css", {-1, true}}, {u"title_css", {-1, false}},     {u"backanim_css", {-1, true}},
        {u"back_Color", {0, true}},     {u"background", {0, true}},      {u"button_mc", {0, false}},
        {u"scrollrtl_css", {1, false}}, {u"close_css", {-1, false}},     {u"menu_css", {1, false}},
        {u"Item_css", {1, false}},      {u"tas_css", {1, false}},        {u"back_css", {1, true}},
        {u"colorback_css", {1, true}},  {u"color_css", {1, true}},       {u"hand_css", {1, false}},
    };
    return r;
}

struct Seen {
    std::weak_ptr<DisplayObject> object;
    Expect rule;
    Point at;
    double scaleY;
};

void collect(const std::shared_ptr<DisplayObject>& o, std::vector<Seen>& out) {
    auto* c = dynamic_cast<platform::Container*>(o.get());
    if (!c) return;
    if (auto it = rules().find(o->name());
        it != rules().end() && o->parent() && o->name() != u"sliderMenu_mc")
        out.push_back({o, it->second, o->parent()->localToGlobal({o->x(), o->y()}), o->scaleY()});
    for (const auto& child : c->children()) collect(child, out);
}

class AppAnchoringTest : public ShellTest {
  protected:
    void resize(int w, int h) {
        host->setSurfaceSize(w, h);
        host->stage().fullScreenWidth = w;
        host->stage().fullScreenHeight = h;
        host->step(5);
    }
};

TEST_F(AppAnchoringTest, TheDocumentsRulesPlaceTheArtworksParts) {
    const auto& art = artwork();
    const int w = static_cast<int>(art->width), h = static_cast<int>(art->height);
    startApp(true, w, h);
    std::vector<Seen> seen;
    collect(host->stagePtr(), seen);
    int top = 0, centre = 0, bottom = 0;
    for (const Seen& s : seen) (s.rule.vertical == -1 ? top : s.rule.vertical == 1 ? bottom : centre)++;
    ASSERT_GE(top + centre + bottom, 15);  // most of the 24 names are drawn in the artwork
    ASSERT_GT(top, 0);
    ASSERT_GT(centre, 0);
    ASSERT_GT(bottom, 0);

    struct Screen {
        int w, h;
        double heightDelta;
    };
    for (const Screen& screen : {Screen{w, h + 400, 400}, Screen{w + 300, h, 0}}) {
        SCOPED_TRACE(screen.heightDelta);
        resize(screen.w, screen.h);
        ASSERT_DOUBLE_EQ(stageManager::StageManager::stageDelta().height, screen.heightDelta);
        const double heightScale = (art->height + screen.heightDelta) / art->height;
        for (const Seen& s : seen) {
            auto o = s.object.lock();
            if (!o || !o->stage()) continue;
            SCOPED_TRACE(platform::toUtf8(o->name()));
            const Point now = o->parent()->localToGlobal({o->x(), o->y()});
            const double shift = s.rule.vertical * screen.heightDelta / 2;
            EXPECT_NEAR(now.y, s.at.y + shift, 1e-6);
            EXPECT_NEAR(now.x, s.at.x, 1e-6);
            EXPECT_NEAR(o->scaleY(), s.rule.stretch ? s.scaleY * heightScale : s.scaleY, 1e-9);
        }
    }
}

}  // namespace
