#include <gtest/gtest.h>

#include "platform/display/Graphics.h"

using namespace platform;

namespace {
void expectRect(const Rect& r, Rect want, double tol = 1e-6) {
    EXPECT_NEAR(r.x, want.x, tol);
    EXPECT_NEAR(r.y, want.y, tol);
    EXPECT_NEAR(r.width, want.width, tol);
    EXPECT_NEAR(r.height, want.height, tol);
}
}  // namespace

TEST(Graphics, SvgPathBoundsTable) {
    struct Case {
        const char16_t* path;
        Rect bounds;
    };
    const Case cases[] = {
        {u"M0 0 L10 0 L10 10 Z", {0, 0, 10, 10}},
        {u"M10,10 l5,0 0,5 -5,0 z", {10, 10, 5, 5}},  // implicit relative line-tos
        {u"M0 0 H20 V30 H0 Z", {0, 0, 20, 30}},
        {u"M5 5 h10 v-20 h-10 z", {5, -15, 10, 20}},
        {u"M-1.5-2.5L.5.5", {-1.5, -2.5, 2, 3}},                     // numbers run together
        {u"M1e1 0 L2E1 1e0", {10, 0, 10, 1}},                        // exponents
        {u"M0 0 Q10 20 20 0", {0, 0, 20, 10}},                       // quadratic peak at half the control
        {u"M0 0 Q5 10 10 0 T20 0", {0, -5, 20, 10}},                 // reflected control dips below
        {u"M0 0 C0 10 10 10 10 0", {0, 0, 10, 7.5}},                 // cubic peak at 3/4 of the controls
        {u"M0 0 c0 10 10 10 10 0 s10 -10 10 0", {0, -7.5, 20, 15}},  // smooth cubic reflects
        {u"M0 0 A10 10 0 0 1 20 0", {0, -10, 20, 10}},               // upper half circle (sweep 1)
        {u"M0 0 A10 10 0 0 0 20 0", {0, 0, 20, 10}},                 // lower half circle
        {u"M0 0 a5 5 0 1 1 0 10", {0, 0, 5, 10}},                    // relative half circle, sweeping right
        {u"M0 0 A1 1 0 0 1 20 0", {0, -10, 20, 10}},                 // radius too small is scaled up
        {u"M0 0 A10 10 0 1,1 20,0", {0, -10, 20, 10}},
        {u"M0 0A10 10 0 1120 0", {0, -10, 20, 10}},  // flags packed without separators
        {u"M0 0 L10 10 Z L20 0", {0, 0, 20, 10}},    // after Z drawing resumes at the start
    };
    for (const Case& c : cases) {
        Graphics g;
        g.beginFill(0);
        EXPECT_TRUE(g.drawPath(c.path)) << toUtf8(c.path);
        SCOPED_TRACE(toUtf8(c.path));
        expectRect(g.bounds(), c.bounds, 0.05);
    }
}

TEST(Graphics, SvgSyntaxErrorsKeepWhatWasRead) {
    const char16_t* bad[] = {u"L10 10", u"M0 0 L10", u"M0 0 X5 5", u"M0 0 Z 5 5", u"M0 0 L10 10 #"};
    for (auto* p : bad) {
        Graphics g;
        g.beginFill(0);
        EXPECT_FALSE(g.drawPath(p)) << toUtf8(p);
    }
    Graphics g;
    g.beginFill(0);
    EXPECT_FALSE(g.drawPath(u"M0 0 L10 0 L10 10 L0 10 Z M0 0 L"));
    EXPECT_TRUE(g.hitFill(5, 5));
    expectRect(g.bounds(), {0, 0, 10, 10});
}

TEST(Graphics, SegmentsKeptForTheRenderer) {
    Graphics g;
    g.lineStyle(2, 0x123456);
    g.drawPath(u"M0 0 Q5 5 10 0 C1 2 3 4 5 6 Z");
    ASSERT_EQ(g.paths().size(), 1u);
    std::vector<PathSegment::Op> ops;
    for (auto& s : g.paths()[0].segments) ops.push_back(s.op);
    using Op = PathSegment::Op;
    // The first move is where the pen stood when the path began.
    EXPECT_EQ(ops, (std::vector<Op>{Op::MoveTo, Op::MoveTo, Op::CurveTo, Op::CubicTo, Op::Close}));
    EXPECT_EQ(g.paths()[0].segments[3].cx2, 3);
    EXPECT_EQ(g.paths()[0].line.color, 0x123456u);
    // Half the stroke width counts in the bounds.
    expectRect(g.bounds(), {-1, -1, 12, 8}, 0.05);
}

TEST(Graphics, NonZeroFillRule) {
    // Two squares drawn the same way round: the inner one stays filled.
    Graphics same;
    same.beginFill(0);
    same.drawPath(u"M0 0 H30 V30 H0 Z M10 10 H20 V20 H10 Z");
    EXPECT_TRUE(same.hitFill(15, 15));
    // The inner one drawn the other way round makes a hole.
    Graphics hole;
    hole.beginFill(0);
    hole.drawPath(u"M0 0 H30 V30 H0 Z M10 10 V20 H20 V10 Z");
    EXPECT_FALSE(hole.hitFill(15, 15));
    EXPECT_TRUE(hole.hitFill(5, 5));
    EXPECT_FALSE(hole.hitFill(35, 5));
}

TEST(Graphics, StylesSplitPathsAndOnlyFillsHit) {
    Graphics g;
    g.lineStyle(1, 0);
    g.drawRect(0, 0, 10, 10);  // stroke only
    EXPECT_FALSE(g.hitFill(5, 5));
    GradientFill grad;
    grad.colors = {0xFF0000, 0x0000FF};
    grad.alphas = {1, 0.5};
    grad.ratios = {0, 255};
    g.beginGradientFill(grad);
    g.drawRoundRect(20, 0, 10, 10, 4);
    g.endFill();
    g.beginFill(0x00FF00, 0);
    g.drawEllipse(40, 0, 20, 10);
    ASSERT_EQ(g.paths().size(), 3u);
    EXPECT_EQ(g.paths()[1].fill.kind, FillStyle::Kind::Gradient);
    EXPECT_EQ(g.paths()[1].fill.gradient.alphas[1], 0.5);
    EXPECT_TRUE(g.hitFill(25, 5));
    EXPECT_FALSE(g.hitFill(20.1, 0.1));  // the rounded corner is cut away
    EXPECT_TRUE(g.hitFill(50, 5));       // alpha 0 still hits
    EXPECT_FALSE(g.hitFill(40.5, 0.5));
    expectRect(g.bounds(), {-0.5, -0.5, 61, 11});
    g.clear();
    EXPECT_TRUE(g.empty());
    EXPECT_TRUE(g.bounds().isEmpty());
}

TEST(Graphics, LinesStartAtThePen) {
    Graphics g;
    g.beginFill(0);
    g.lineTo(10, 0);  // from (0,0)
    g.lineTo(10, 10);
    g.endFill();
    EXPECT_TRUE(g.hitFill(8, 2));
    expectRect(g.bounds(), {0, 0, 10, 10});
    g.drawCircle(100, 100, 5);  // no fill now: bounds grow, hit does not
    EXPECT_FALSE(g.hitFill(100, 100));
    EXPECT_NEAR(g.bounds().right(), 105, 1e-9);
}
