/*
 * Exercises the vdraw path machinery through its public calls and a recording driver that turns
 * each device request into a text line. The Paths fixture binds a window to that driver, syncs
 * once and throws the log away, so each test sees only what its own drawing sends. Tests build
 * paths in user coordinates and then check one of two things: the stored elements, which are 16.16
 * fixed point with the first moveto absolute and later points relative, or the logged driver calls
 * and points. PathClips also registers the driver for images, so mask creation shows up in the
 * log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fw/gui/graphics/draw.h"
#include "fw/gui/graphics/draw_internal.h"
#include "tests/fw/gui/raises.h"
#include "tests/support/recording_driver.h"

namespace {

using Log = std::vector<std::string>;
using vdrawint::FixedPoint;

// Only the address matters: it is the window handle that SetUp names "W" and binds to the device.
int window = 0;
// One device unit in fixed point, so 40 * F is forty whole units and F / 2 is half a unit.
constexpr vfixed F = vfixedONE;

// Fixture shared by most tests; the global draw state persists between calls, so each test relies
// on SetUp for a fresh start.
class Paths : public ::testing::Test {
 public:
  // Shutting down first drops any state left by an earlier test, and the driver is reset before
  // binding so its names and log start empty.
  void SetUp() override {
    _vdrawShutdown();
    RecordingDriver& d = recordingDriver();
    d.reset();
    d.name(&window, "W");
    _vdrawBindDevice(vdrawBIND_WINDOW, &window, nullptr, &vdrawDefaultDeviceTable, &d.record);
    // Syncing once with every bit set and then taking the log means the first expected line of a
    // test is its own drawing, not this setup.
    vdrawSyncState(0xFFFF);
    d.take();
  }
  void TearDown() override { _vdrawShutdown(); }
  // Drops every sync line, and cuts the target part out of open lines, so "open#2 target=...
  // flags=8192" compares as "open#2 flags=8192".
  static Log take() {
    Log all = recordingDriver().take(), out;
    for (std::string s : all) {
      if (s.rfind("sync", 0) == 0) continue;  // what reaches the driver apart from syncing
      // Mask images are new each time: their addresses name nothing.
      if (s.rfind("open", 0) == 0) s = s.substr(0, s.find(" target=")) + s.substr(s.find(" flags="));
      out.push_back(s);
    }
    return out;
  }
  // The current path of the draw state, which vdrawNewPath, stroking, filling and clipping
  // replace.
  static vdrawPath* path() { return vdrawGetState()->path; }
  // The path's elements as "kind x y" in whole device units where exact.
  static std::vector<vdrawElement> elements() {
    // The elements are copied, so later changes to the path do not alter the vector; linetos in it
    // hold offsets from the point before, which is why tests sum them.
    vdrawPath* p = path();
    return {vdrawPathElements(p), vdrawPathElements(p) + p->used};
  }
};

// Cubic Bezier in Bernstein form on one coordinate: t = 0 gives a and t = 1 gives d, with b and c
// pulling the curve in between.
double bezier(double a, double b, double c, double d, double t) {
  double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// The distance from (x, y) to a densely sampled cubic, in device units.
double distanceToCurve(const FixedPoint* p, vfixed x, vfixed y) {
  // Takes the minimum over 2001 evenly spaced values of t; the coordinates stay in fixed-point
  // units until the final divide turns them into device units.
  double best = 1e300;
  for (int i = 0; i <= 2000; ++i) {
    double t = i / 2000.0;
    double cx = bezier(p[0].x, p[1].x, p[2].x, p[3].x, t), cy = bezier(p[0].y, p[1].y, p[2].y, p[3].y, t);
    best = std::min(best, std::hypot(cx - x, cy - y));
  }
  return best / 65536;
}

// flattenCurve must end exactly on the last point, emit whole pieces of three points, and keep
// every emitted point within three tolerances of the true curve.
TEST(PathFlattening, PointsStayNearTheCurveAndEndOnIt) {
  struct Case {
    const char* what;
    FixedPoint p[4];
    vfixed tolerance;
  };
  // Tolerances are in fixed point: F / 2 allows half a unit and F / 16 a sixteenth.
  const Case cases[] = {
      {"s-curve", {{0, 0}, {40 * F, 0}, {-20 * F, 60 * F}, {30 * F, 60 * F}}, F / 2},
      {"loop", {{0, 0}, {100 * F, 100 * F}, {100 * F, -100 * F}, {0, 0}}, F / 4},
      {"tight tolerance", {{5 * F, 5 * F}, {5 * F, 80 * F}, {80 * F, 80 * F}, {80 * F, 5 * F}}, F / 16},
      // 32-bit midpoints of these values would overflow.
      {"far out", {{20000 * F, 20000 * F}, {20100 * F, 20000 * F}, {20100 * F, 20100 * F}, {20000 * F, 20100 * F}}, F},
      {"far negative", {{-20000 * F, -20000 * F}, {-20100 * F, -20000 * F}, {-20000 * F, -20100 * F}, {-20050 * F, -20050 * F}}, F},
      {"straight", {{0, 0}, {F, F}, {2 * F, 2 * F}, {3 * F, 3 * F}}, F},
  };
  for (const Case& c : cases) {
    std::vector<FixedPoint> out;
    vdrawint::flattenCurve(c.p[0], c.p[1], c.p[2], c.p[3], c.tolerance, &out);
    ASSERT_EQ(out.size() % 3, 0u) << c.what << ": each flat piece adds its two control points and its end";
    ASSERT_FALSE(out.empty()) << c.what;
    EXPECT_EQ(out.back().x, c.p[3].x) << c.what;
    EXPECT_EQ(out.back().y, c.p[3].y) << c.what;
    double worst = 0;
    for (FixedPoint q : out) worst = std::max(worst, distanceToCurve(c.p, q.x, q.y));
    // Example: the s-curve's tolerance of F / 2 allows up to 1.5 units of distance.
    EXPECT_LT(worst, 3 * c.tolerance / 65536.0) << c.what;
  }
  std::vector<FixedPoint> straight;
  // The control points lie on the line from start to end, so no split is needed.
  vdrawint::flattenCurve({0, 0}, {F, F}, {2 * F, 2 * F}, {3 * F, 3 * F}, F, &straight);
  EXPECT_EQ(straight.size(), 3u) << "a flat curve is one piece: its control points and its end";
  std::vector<FixedPoint> zero;
  // A zero tolerance could never be met by splitting, so this checks that flattening still
  // terminates and reaches the end point.
  vdrawint::flattenCurve({0, 0}, {0, 40 * F}, {40 * F, 40 * F}, {40 * F, 0}, 0, &zero);
  EXPECT_EQ(zero.back().x, 40 * F) << "a tolerance of 0 still ends";
}

// An arc under an axis-aligned matrix stays one arc: a moveto plus four ARC elements, where the
// third holds the device radii and the fourth holds start and sweep in 16.16 degrees. Mirroring
// reflects the angles: with y mirrored, 90 becomes 360 - 90 = 270 and the sweep is negated; with x
// mirrored, 200 becomes 180 - 200 = -20, which is normalized to 340.
TEST_F(Paths, ArcsAreEncodedWithMirroredAnglesAndExactPoints) {
  struct Case {
    const char* what;
    vmatrix m;
    double a1, a2;
    int direction;
    vfixed start, sweep;  // degrees, 16.16
    vfixed rx, ry;
  };
  // Clockwise from 90 to 180 sweeps the long way, -270 degrees; -90 is normalized to 270; scaling
  // by 2 and 3 turns the radius 10 into 20 and 30.
  const Case cases[] = {
      {"quarter", {1, 0, 0, 1, 0, 0}, 90, 180, 1, 90 * F, 90 * F, 10 * F, 10 * F},
      {"clockwise", {1, 0, 0, 1, 0, 0}, 90, 180, 0, 90 * F, -270 * F, 10 * F, 10 * F},
      {"equal angles: whole circle", {1, 0, 0, 1, 0, 0}, 0, 360, 1, 0, 360 * F, 10 * F, 10 * F},
      {"negative first angle", {1, 0, 0, 1, 0, 0}, -90, 0, 1, 270 * F, 90 * F, 10 * F, 10 * F},
      {"y mirrored", {1, 0, 0, -1, 0, 100}, 90, 180, 1, 270 * F, -90 * F, 10 * F, 10 * F},
      {"x mirrored", {-1, 0, 0, 1, 100, 0}, 90, 180, 1, 90 * F, -90 * F, 10 * F, 10 * F},
      {"x mirrored beyond 180", {-1, 0, 0, 1, 100, 0}, 200, 250, 1, 340 * F, -50 * F, 10 * F, 10 * F},
      {"scaled", {2, 0, 0, 3, 0, 0}, 0, 90, 1, 0, 90 * F, 20 * F, 30 * F},
  };
  for (const Case& c : cases) {
    vdrawSetMatrix(&c.m);
    vdrawNewPath();
    // Arguments are centre x, centre y, radius, first angle, second angle and direction, with 1
    // meaning counter-clockwise.
    vdrawArc(50, 50, 10, c.a1, c.a2, c.direction);
    std::vector<vdrawElement> e = elements();
    ASSERT_EQ(e.size(), 5u) << c.what;
    EXPECT_EQ(e[0].kind, vdrawMOVETO) << c.what;
    for (int i = 1; i < 5; ++i) EXPECT_EQ(e[std::size_t(i)].kind, vdrawARC) << c.what;
    EXPECT_EQ(e[2].x, c.rx) << c.what;
    EXPECT_EQ(e[2].y, c.ry) << c.what;
    EXPECT_EQ(e[3].x, c.start) << c.what;
    EXPECT_EQ(e[3].y, c.sweep) << c.what;
    EXPECT_TRUE(path()->flags & vdrawPathARCS) << c.what;
  }
  // At 45 degrees the points are exact; the moved current point is the arc's end.
  vmatrix identity = vmatrixIdentity;
  vdrawSetMatrix(&identity);
  vdrawNewPath();
  vdrawArc(0, 0, 100, 45, 135, 1);
  std::vector<vdrawElement> e = elements();
  // 100 * cos 45 in fixed point is the start x; the current point afterwards is (100 cos 135, 100
  // sin 135), so its x is -h within one fixed step.
  vfixed h = vfixedFromDouble(100 * std::sqrt(0.5));
  EXPECT_EQ(e[0].x, h);
  EXPECT_EQ(e[4].y, 0) << "sin 45 and sin 135 agree exactly";
  EXPECT_NEAR(path()->x, -h, 1);
  // A start point within half a unit of the current point adds no lineto.
  vdrawNewPath();
  // The arc starts at (110, 50), so the current point is 0.3 units away and no joining line is
  // added.
  vdrawPathMoveToF(110.3, 50);
  vdrawArc(100, 50, 10, 0, 90, 1);
  EXPECT_EQ(elements()[1].kind, vdrawARC);
  vdrawNewPath();
  // Here the gap is a whole unit, so a lineto is inserted before the arc.
  vdrawPathMoveToF(111, 50);
  vdrawArc(100, 50, 10, 0, 90, 1);
  EXPECT_EQ(elements()[1].kind, vdrawLINETO);
  vdrawNewPath();
  vdrawArc(100, 50, 0, 0, 90, 1);
  EXPECT_EQ(path()->used, 1) << "radius 0: only the moveto";
  EXPECT_EQ(raised([] { vdrawArc(0, 0, -1, 0, 90, 1); }), &vexArgRangeClass);
  // Under a rotation the arc becomes curves: two quarter turns, then the rest.
  vdrawRotate(30);
  vdrawNewPath();
  vdrawArc(0, 0, 10, 0, 200, 1);
  e = elements();
  ASSERT_EQ(e.size(), 1u + 9u);
  for (std::size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].kind, vdrawCURVETO);
  double x, y;
  // The current point is read back in user coordinates, so it matches the untransformed circle.
  vdrawGetCurrentPoint(&x, &y);
  EXPECT_NEAR(x, 10 * std::cos(200 * M_PI / 180), 1e-3);
  EXPECT_NEAR(y, 10 * std::sin(200 * M_PI / 180), 1e-3);
}

TEST_F(Paths, PointsBeyondTheDeviceRangeKeepTheirCourse) {
  // Device coordinates beyond plus or minus this many units are clamped here.
  constexpr vfixed kEdge = 16000 * vfixedONE;  // where device values are pulled in to
  // Far points are pulled in, never wrapped round to the other side.
  for (double far : {40000.0, 70000.0, 1e9}) {
    vdrawNewPath();
    vdrawPathMoveTo(10, 10);
    vdrawLineToF(far, 10);
    EXPECT_EQ(path()->x, kEdge) << far;
    EXPECT_EQ(path()->y, 10 * vfixedONE) << far;
    for (const vdrawElement& e : elements()) EXPECT_GE(e.x, 0) << far;
  }
  // A slanting line is cut where it leaves the range: the part inside is exact.
  vdrawNewPath();
  vdrawPathMoveTo(0, 0);
  // The line's slope is 0.1, so it leaves the range at x 16000 where y is 1600, and that point is
  // stored exactly.
  vdrawLineTo(64000, 6400);
  std::vector<vdrawElement> e = elements();
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[1].kind, vdrawLINETO);
  EXPECT_EQ(e[1].x, kEdge);
  EXPECT_EQ(e[1].y, 1600 * vfixedONE);
  // Where the point truly is stays known: a relative line back comes home,
  // and the current point reads where it was put.
  vdrawRLineTo(-64000, -6400);
  EXPECT_EQ(path()->x, 0);
  EXPECT_EQ(path()->y, 0);
  vdrawNewPath();
  // The moveto lands at device 40005, beyond the range, yet the user-space current point still
  // reads (5, 5).
  vdrawTranslate(40000, 0);
  vdrawPathMoveTo(5, 5);
  double x, y;
  vdrawGetCurrentPoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  vdrawRLineTo(-40000, 0);
  EXPECT_EQ(path()->x, 5 * vfixedONE);
  // Rectangles are cut at the range too.
  vdrawTranslate(-40000, 0);
  take();
  vrect far{10, 10, 30000, 5};
  // At device x 10010 the 30000-wide rectangle would reach 40010; cut at 16000 it is 5990 wide.
  vdrawTranslate(10000, 0);
  vdrawFillRects(&far, 1);
  Log log = take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "fillRects#1 (10010,10,5990,5)");
}

// From (0,0) to the corner (10,0) and on toward (10,10) with radius 2, the tangent points are
// (8,0) on the first leg and (10,2) on the second. The path gets a lineto to the first point and
// four tangent-arc elements, and the current point ends at the second.
TEST_F(Paths, ArcToMeetsBothLegs) {
  double t[4];
  vdrawPathMoveTo(0, 0);
  vdrawArcTo(10, 0, 10, 10, 2, &t[0], &t[1], &t[2], &t[3]);
  EXPECT_NEAR(t[0], 8, 1e-9);
  EXPECT_NEAR(t[1], 0, 1e-9);
  EXPECT_NEAR(t[2], 10, 1e-9);
  EXPECT_NEAR(t[3], 2, 1e-9);
  std::vector<vdrawElement> e = elements();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[1].kind, vdrawLINETO);
  EXPECT_EQ(e[1].x, 8 * F);
  const vfixed arc[4][3] = {{vdrawTANGENT_ARC, 0, 2 * F}, {vdrawTANGENT_ARC, 2 * F, 2 * F},
                            {vdrawTANGENT_ARC, 2 * F, 0}, {vdrawTANGENT_ARC, 0, 2 * F}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e[std::size_t(2 + i)].kind, arc[i][0]);
    EXPECT_EQ(e[std::size_t(2 + i)].x, arc[i][1]) << i;
    EXPECT_EQ(e[std::size_t(2 + i)].y, arc[i][2]) << i;
  }
  EXPECT_EQ(path()->x, 10 * F);
  EXPECT_EQ(path()->y, 2 * F);
  // Turning the other way puts the centre on the other side.
  vdrawNewPath();
  vdrawPathMoveTo(0, 0);
  // The second leg turns downward, so the arc's y value changes sign.
  vdrawArcTo(10, 0, 10, -10, 2);
  EXPECT_EQ(elements()[2].y, -2 * F);
  // A zero-length leg: no arc, only the lineto to the corner.
  vdrawNewPath();
  vdrawPathMoveTo(0, 0);
  // The current point is already the corner, so the first leg has no direction; only the lineto is
  // added and the first tangent point comes back as the corner. Passing only two outputs shows the
  // other two pointers may be omitted.
  vdrawArcTo(0, 0, 10, 10, 2, &t[0], &t[1]);
  EXPECT_EQ(path()->used, 2);
  EXPECT_EQ(t[0], 0);
  // Under a rotation one curve.
  vdrawRotate(90);
  vdrawNewPath();
  vdrawPathMoveTo(0, 0);
  vdrawArcTo(10, 0, 10, 10, 2);
  e = elements();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[2].kind, vdrawCURVETO);
  vdrawNewPath();
  // A new path has no current point to start the first leg from.
  EXPECT_EQ(raised([] { vdrawArcTo(1, 1, 2, 2, 1); }), &vdrawNoCurrentPointClass);
  vdrawPathMoveTo(0, 0);
  EXPECT_EQ(raised([] { vdrawArcTo(1, 1, 2, 2, -1); }), &vexArgRangeClass);
}

// A path goes on from the second tangent point whichever way the corner
// turns and whether the matrix keeps the tangent arc or makes it a curve.
TEST_F(Paths, AfterArcToThePathGoesOnFromTheSecondTangentPoint) {
  // Identity, scale with translation, x mirror, y mirror and a quarter-turn rotation, to cover
  // every way the device orientation can differ from the user's.
  const vmatrix matrices[] = {
      {1, 0, 0, 1, 0, 0}, {2, 0, 0, 3, 5, 0}, {-1, 0, 0, 1, 200, 0}, {1, 0, 0, -1, 0, 200}, {0, 1, -1, 0, 200, 0}};
  // Each incoming direction is paired with a left and a right turn, so all eight corner shapes are
  // tried.
  const int legs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  // Maps a user point to device space and rounds it, the same rounding the driver's integer points
  // go through.
  auto device = [](double x, double y) {
    double dx, dy;
    vdrawTransformPoint(x, y, &dx, &dy);
    return vpoint{std::int16_t(std::lround(dx)), std::int16_t(std::lround(dy))};
  };
  for (const vmatrix& mx : matrices) {
    for (const auto& leg : legs) {
      for (int sense : {1, -1}) {
        // In along leg to the corner (60, 60), out along leg turned by sense.
        const double cx = 60, cy = 60, ox = -leg[1] * sense, oy = leg[0] * sense;
        const double sx = cx - 40 * leg[0], sy = cy - 40 * leg[1];
        const double ex = cx + 30 * ox, ey = cy + 30 * oy;
        std::string where = "in (" + std::to_string(leg[0]) + "," + std::to_string(leg[1]) + ") turning " +
                            std::to_string(sense) + " under " + std::to_string(mx.a) + " " + std::to_string(mx.b) +
                            " " + std::to_string(mx.d);
        vdrawSetMatrix(&mx);
        vdrawNewPath();
        vdrawPathMoveTo(int(sx), int(sy));
        double t[4], px, py;
        vdrawArcTo(cx, cy, cx + 20 * ox, cy + 20 * oy, 10, &t[0], &t[1], &t[2], &t[3]);
        vdrawGetCurrentPoint(&px, &py);
        EXPECT_NEAR(t[2], cx + 10 * ox, 1e-3) << where;
        EXPECT_NEAR(t[3], cy + 10 * oy, 1e-3) << where;
        EXPECT_NEAR(px, t[2], 1e-3) << where;
        EXPECT_NEAR(py, t[3], 1e-3) << where;
        vdrawLineTo(int(ex), int(ey));
        // The bounds hold the start, the corner and the end: nothing beyond.
        vrect* r;
        int n;
        // The arc lies inside the corner, so the single bounding rectangle is set by the start,
        // the corner and the end alone.
        vdrawPathRects(path(), &r, &n);
        vpoint a = device(sx, sy), b = device(cx, cy), c = device(ex, ey);
        ASSERT_EQ(n, 1) << where;
        EXPECT_EQ(r[0].x, std::min({a.x, b.x, c.x})) << where;
        EXPECT_EQ(r[0].y, std::min({a.y, b.y, c.y})) << where;
        EXPECT_EQ(r[0].x + r[0].width, std::max({a.x, b.x, c.x})) << where;
        EXPECT_EQ(r[0].y + r[0].height, std::max({a.y, b.y, c.y})) << where;
        // The stroke's last line runs from the second tangent point to the end.
        vdrawStroke();
        take();
        // Points of the last stroked polyline as the driver saw them; the final two must be the
        // second tangent point and the line's end.
        const std::vector<vpoint>& p = recordingDriver().points;
        ASSERT_GE(p.size(), 2u) << where;
        vpoint t2 = device(t[2], t[3]), end = device(ex, ey);
        EXPECT_EQ(p[p.size() - 2].x, t2.x) << where;
        EXPECT_EQ(p[p.size() - 2].y, t2.y) << where;
        EXPECT_EQ(p.back().x, end.x) << where;
        EXPECT_EQ(p.back().y, end.y) << where;
      }
    }
  }
}

// Thin lines stroke arcs with the driver's arc calls, whose angles are 16.16 degrees: 23592960 is
// 360 * 65536, 17694720 is 270 * 65536 and 5898240 is 90 * 65536.
TEST_F(Paths, StrokingSendsThinArcsNativelyAndFlattensTheRest) {
  vdrawSetLineWidth(2);
  vdrawArc(50, 50, 10, 0, 360, 1);
  vdrawStroke();
  EXPECT_EQ(take(), (Log{"frameArcs#1 (40,40,20,20) 0 23592960"})) << "a full circle as one arc";
  EXPECT_EQ(path()->used, 0) << "stroking ends the path";
  vdrawPathMoveTo(0, 0);
  vdrawLineTo(10, 0);
  // This arc starts at (10, 0), exactly at the current point, so the stroke splits into a
  // two-point line, the arc, and another two-point line.
  vdrawArc(10, 10, 10, 270, 0, 1);
  vdrawLineTo(20, 30);
  vdrawStroke();
  EXPECT_EQ(take(), (Log{"strokePolyline#1 2", "frameArcs#1 (0,0,20,20) 17694720 5898240", "strokePolyline#1 2"}));
  EXPECT_EQ(recordingDriver().points.back().y, 30);
  // At width 8 the arc is flattened into a polyline instead; every point stays within a unit of
  // radius 10, and the last one is the 90-degree end (50, 60).
  vdrawSetLineWidth(8);
  vdrawArc(50, 50, 10, 0, 90, 1);
  vdrawStroke();
  Log wide = take();
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].rfind("strokePolyline#1", 0), 0u) << "a wide line flattens its arcs";
  vpoint last = recordingDriver().points.back();
  EXPECT_EQ(last.x, 50);
  EXPECT_EQ(last.y, 60);
  for (vpoint p : recordingDriver().points)
    EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 10, 1.0) << p.x << "," << p.y;
  vdrawPathMoveTo(0, 0);
  vdrawCurveTo(0, 40, 40, 40, 40, 0);
  vdrawClosePath();
  vdrawStroke();
  EXPECT_EQ(take().size(), 1u);
  EXPECT_EQ(recordingDriver().points.back().x, 0) << "the close returns to the start";
  vrect two[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  // A rectangle-list path is put in place of the current one, and the old one released; primitives
  // are then reselected so that stroking uses the rectangle calls.
  vdrawPath* rects = vdrawPathNewRects(two, 2);
  vdrawPathRelease(vdrawGetState()->path);
  vdrawGetState()->path = rects;
  _vdrawSelectPrimitives();
  vdrawStroke();
  EXPECT_EQ(take(), (Log{"frameRects#1 (1,2,3,4) (5,6,7,8)"}));
}

TEST_F(Paths, FillingSendsPolygonsChordsAndPies) {
  // Equal angles with direction 1 make a full circle, and a filled lone arc goes out as a chord.
  vdrawArc(50, 50, 10, 0, 0, 1);
  vdrawFill(0);
  EXPECT_EQ(take(), (Log{"fillChords#1 (40,40,20,20) 0 23592960"}));
  // A wedge: a lineto of at most one unit, then the arc.
  vdrawPathMoveToF(50, 50);
  vdrawRLineToF(0.5, 0);
  vdrawArc(50, 50, 0.5, 0, 90, 1);
  vdrawFill(0);
  EXPECT_EQ(take(), (Log{"fillPies#1 (50,50,1,1) 0 5898240"}));
  // In a longer sub-path an arc is flattened, or a chord under arc mode 192.
  vdrawPathMoveTo(0, 0);
  vdrawLineTo(20, 0);
  vdrawArc(20, 10, 10, 270, 90, 1);
  vdrawClosePath();
  vdrawFill(0);
  Log flat = take();
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].rfind("fillPolygon#1", 0), 0u);
  EXPECT_GT(recordingDriver().points.size(), 4u);
  // Under this arc mode the same shape goes out as a chord plus a three-point polygon. Filling
  // with 4096 leaves the even-odd flag set in the state.
  vdrawSetArcMode(192);
  vdrawPathMoveTo(0, 0);
  vdrawLineTo(20, 0);
  vdrawArc(20, 10, 10, 270, 90, 1);
  vdrawClosePath();
  vdrawFill(4096);
  EXPECT_EQ(take(), (Log{"fillChords#1 (10,0,20,20) 17694720 11796480", "fillPolygon#1 3"}));
  EXPECT_TRUE(vdrawGetState()->flags & vdrawEVEN_ODD) << "the rule is kept";
  // Two sub-paths apart are filled directly in any mode; overlapping ones only where overlaps do not matter.
  auto twoSquares = [](int second) {
    vdrawPathMoveTo(0, 0);
    vdrawLineTo(10, 0);
    vdrawLineTo(10, 10);
    vdrawClosePath();
    vdrawPathMoveTo(second, 0);
    vdrawLineTo(second + 10, 0);
    vdrawLineTo(second + 10, 10);
    vdrawClosePath();
  };
  twoSquares(20);
  vdrawFill(0);
  EXPECT_EQ(take(), (Log{"fillPolygon#1 3", "fillPolygon#1 3"}));
  vdrawSetDrawMode(10);
  twoSquares(5);
  vdrawFill(0);
  EXPECT_EQ(take(), (Log{"fillPolygon#1 3", "fillPolygon#1 3"})) << "exclusive-or fills directly";
}

// Flattening replaces the current path with a new one that has no arc flag but keeps the current
// point and the closed flag.
TEST_F(Paths, FlatteningTheCurrentPathKeepsItsShape) {
  vdrawPathMoveTo(10, 10);
  vdrawLineTo(30, 10);
  vdrawArc(30, 30, 20, 270, 90, 1);
  vdrawRCurveTo(-5, 0, -10, -5, -10, -10);
  vdrawClosePath();
  vdrawPath* before = path();
  vfixed x = before->x, y = before->y;
  vdrawFlattenPath();
  vdrawPath* p = path();
  EXPECT_NE(p, before);
  EXPECT_EQ(p->flags, vdrawPathELEMENTS | vdrawPathCURRENT_POINT | vdrawPathCLOSED);
  EXPECT_EQ(p->x, x);
  EXPECT_EQ(p->y, y);
  // Walking the linetos: the arc ends exactly on its end point, (30, 50).
  std::vector<vdrawElement> e = elements();
  // The first element is absolute and the rest are offsets, so summing them walks the device
  // points in order.
  vfixed px = e[0].x, py = e[0].y;
  bool reachedEnd = false;
  for (std::size_t i = 1; i < e.size(); ++i) {
    ASSERT_TRUE(e[i].kind == vdrawLINETO || e[i].kind == vdrawCLOSEPATH) << i;
    px += e[i].x, py += e[i].y;
    if (px == 30 * F && py == 50 * F) reachedEnd = true;
  }
  EXPECT_TRUE(reachedEnd);
  EXPECT_EQ(px, 10 * F) << "closed back at the start";
  EXPECT_EQ(py, 10 * F);
  // With no arcs or curves left, the path object is kept as it is.
  vdrawFlattenPath();
  EXPECT_EQ(path(), p) << "nothing left to flatten";
}

TEST_F(Paths, SubPathBoundsCountControlPointsAndArcExtremes) {
  vrect* r;
  int n;
  // Even an empty path yields one rectangle, of width 0.
  vdrawPathRects(path(), &r, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(r[0].width, 0) << "no sub-path: one empty rectangle";
  vdrawPathMoveToF(0.5, 0.5);
  vdrawCurveTo(0.5, 20, 10, 20.25, 10, 0.5);
  // The arc starts at (60, 50), which joins the first sub-path; from 0 to 100 degrees it passes
  // 90, so its top at y 60 counts, but it stops before reaching x 40.
  vdrawArc(50, 50, 10, 0, 100, 1);  // reaches 90 degrees, not 180
  vdrawPathMoveTo(70, 70);
  vdrawLineTo(80, 75);
  vdrawPathRects(path(), &r, &n);
  ASSERT_EQ(n, 2);
  // 0.5 floors to 0; the curve's control point at y 20.25 is included but lies below the arc's
  // top.
  EXPECT_EQ(r[0].x, 0) << "origin by floor";
  EXPECT_EQ(r[0].y, 0);
  EXPECT_EQ(r[0].width, 60) << "to the arc's start at x 60";
  EXPECT_EQ(r[0].height, 60) << "to the arc's top at 90 degrees";
  EXPECT_EQ(r[1].x, 70);
  EXPECT_EQ(r[1].width, 10);
  EXPECT_EQ(r[1].height, 5);
}

}  // namespace

namespace {

// Also registers the recording driver for images, so mask images appear in the log as target #2
// and above.
class PathClips : public Paths {
 public:
  void SetUp() override {
    Paths::SetUp();
    vdrawRegisterImageDriver(&recordingDriver().record, 0);
  }
  // Three corners, (x,y), (x+10,y) and (x+10,y+10), closed back to the start.
  static void triangle(int x, int y) {
    vdrawPathMoveTo(x, y);
    vdrawLineTo(x + 10, y);
    vdrawLineTo(x + 10, y + 10);
    vdrawClosePath();
  }
};

TEST_F(PathClips, ClipsFromRectanglesNeedNoMaskAndOthersArePaintedIntoOne) {
  // The device clip is the whole window; the path is the inner rectangle, given an extra reference
  // so the test can still compare and release it after clipping consumes the path.
  vrect window = {0, 0, 100, 100}, inside = {10, 10, 5, 5};
  vdrawState* s = vdrawGetState();
  vdrawPathRelease(s->clip);
  s->clip = vdrawPathNewRects(&window, 1);
  vdrawPath* rects = vdrawPathNewRects(&inside, 1);
  vdrawPathRelease(s->path);
  s->path = rects;
  ++rects->refs;
  _vdrawSelectPrimitives();
  vdrawClip(0);
  EXPECT_EQ(vdrawGetState()->clip, rects) << "the path itself";
  EXPECT_EQ(take(), Log{}) << "no mask image";
  EXPECT_EQ(path()->used, 0) << "a new path follows";
  vdrawPathRelease(rects);
  // A triangle: cleared, inverted, the old clip shifted, the path shifted and filled.
  triangle(12, 12);
  vdrawClip(4096);
  EXPECT_EQ(take(), (Log{"end#1", "open#2 flags=8192", "begin#2", "setClipRects#2 (0,0,100,100)",
                         "fillRects#2 (0,0,3,3)", "setClipRects#2 (-2,-2,5,5)", "fillPolygon#2 3", "end#2",
                         "close#2", "begin#1"}));
  vdrawPath* clip = vdrawGetState()->clip;
  EXPECT_EQ(clip->flags & vdrawPathKIND, vdrawPathMASK);
  EXPECT_EQ(clip->bounds.x, 12);
  EXPECT_EQ(clip->bounds.width, 3) << "(12,12,10,10) within the old clip (10,10,5,5)";
  EXPECT_TRUE(vdrawGetState()->flags & vdrawEVEN_ODD);
}

TEST_F(PathClips, TheMaskIsClearedThenInvertedUnderTheOldClip) {
  vrect old = {0, 0, 50, 50};
  // The old clip is (0,0,50,50); the triangle at (20,30) needs a 10 by 10 mask, and the old clip
  // shifted into it is (-20,-30,50,50).
  vdrawClipRects(&old, 1);
  triangle(20, 30);
  vdrawClip(4096);
  Log raw;
  // Only sync lines for the window are dropped, so the mask target's syncs stay in the expected
  // log.
  for (std::string line : recordingDriver().take())
    if (line.rfind("sync#1", 0) != 0 && line.rfind("open", 0) != 0) raw.push_back(line);
  // The new target takes every attribute (the even-odd rule among them) with mode 0 for the clear; then
  // mode 10 and the old clip for the fill.
  EXPECT_EQ(raw, (Log{"end#1", "begin#2", "sync#2 0x9025", "setClipRects#2 (0,0,100,100)", "fillRects#2 (0,0,10,10)",
                      "sync#2 0x8020", "setClipRects#2 (-20,-30,50,50)", "fillPolygon#2 3", "end#2", "close#2",
                      "begin#1"}));
  EXPECT_TRUE(vdrawGetState()->flags & vdrawEVEN_ODD);
}

TEST_F(PathClips, MaskClipsAndEmptyIntersections) {
  // A triangle inside the window becomes a mask clip bounded by its own 10 by 10 box.
  triangle(20, 30);
  vdrawClip(0);
  vdrawPath* clip = vdrawGetState()->clip;
  ASSERT_EQ(clip->flags & vdrawPathKIND, vdrawPathMASK);
  EXPECT_EQ(clip->bounds.x, 20);
  EXPECT_EQ(clip->bounds.y, 30);
  EXPECT_EQ(clip->bounds.width, 10);
  take();
  // The current clip is that mask, covering x 20 to 30; a triangle at (60,60) misses it, so the
  // clip becomes an empty rectangle list.
  triangle(60, 60);
  vdrawClip(0);
  EXPECT_EQ(take(), Log{"setClipRects#1 (0,0,0,0)"}) << "apart from the clip: no mask, the old one let go";
  clip = vdrawGetState()->clip;
  EXPECT_EQ(clip->flags & vdrawPathKIND, vdrawPathRECTS);
  EXPECT_EQ(clip->bounds.width, 0);
  // The device clip region is made the same way, without the state's clip.
  triangle(5, 5);
  vdrawSetDeviceClipToPath(0);
  EXPECT_EQ(vdrawGetDeviceClip()->flags & vdrawPathKIND, vdrawPathMASK);
  EXPECT_EQ(vdrawGetDeviceClip()->bounds.x, 5);
}

TEST_F(PathClips, OverlappingSubPathsAreFilledOnceThroughAMask) {
  // Under the winding rule the two go to the mask as one polygon (each
  // closed, the second joined to the first's start and back), so that
  // their windings add up; even-odd inverts each on its own.
  triangle(0, 0);
  // The two triangles overlap, so filling them directly would paint the shared part twice; they
  // are painted once into a mask covering (0,0,15,10), which is then drawn.
  triangle(5, 0);
  vdrawFill(0);
  EXPECT_EQ(take(), (Log{"end#1", "open#2 flags=8192", "begin#2", "setClipRects#2 (0,0,100,100)",
                         "fillRects#2 (0,0,15,10)", "fillPolygon#2 9", "end#2", "close#2",
                         "begin#1", "setClipRects#1 (0,0,100,100)", "drawMask#1 0,0"}));
  triangle(0, 0);
  triangle(5, 0);
  // With 0x1000 the rule is even-odd, and each triangle goes to the mask as its own three-point
  // polygon.
  vdrawFill(0x1000);
  EXPECT_EQ(take(), (Log{"end#1", "open#3 flags=8192", "begin#3", "setClipRects#3 (0,0,100,100)",
                         "fillRects#3 (0,0,15,10)", "fillPolygon#3 3", "fillPolygon#3 3", "end#3", "close#3",
                         "begin#1", "setClipRects#1 (0,0,100,100)", "drawMask#1 0,0"}));
  triangle(40, 20);
  triangle(45, 20);
  vdrawFill(0);
  Log log = take();
  // The mask sits at the triangles' corner (40,20), and the expected drawMask line carries that
  // offset negated and in fixed point.
  EXPECT_EQ(log.back(), "drawMask#1 " + std::to_string(-40 * F) + "," + std::to_string(-20 * F));
}

TEST_F(PathClips, OffsettingMovesOnlyWhatIsAbsolute) {
  triangle(1, 2);
  vdrawCurveTo(0, 0, 5, 5, 6, 6);
  // A clone is offset so that the current path stays as the reference for comparison.
  vdrawPath* p = vdrawPathClone(path(), 0);
  vdrawPathOffset(p, 10, 20);
  std::vector<vdrawElement> before = elements();
  for (int i = 0; i < p->used; ++i) {
    const vdrawElement& e = vdrawPathElements(p)[i];
    // Only the first element, the sub-path's moveto, is absolute; the rest are offsets, and
    // offsetting them would shift the shape.
    bool absolute = i == 0;
    EXPECT_EQ(e.x, before[std::size_t(i)].x + (absolute ? 10 * F : 0)) << i;
    EXPECT_EQ(e.y, before[std::size_t(i)].y + (absolute ? 20 * F : 0)) << i;
  }
  EXPECT_EQ(p->x, path()->x + 10 * F);
  vdrawPathRelease(p);
  vdrawPath* points = vdrawPathNewElements(2);
  const vfixed xy[] = {3 * F, 4 * F, 5 * F, 1 * F};
  // Starting at (1,1), the points (3,4) and (5,1) become the offsets (2,3) and (2,-3).
  vdrawint::pathAppendPoints(points, F, F, xy, 2);
  ASSERT_EQ(points->used, 2);
  EXPECT_EQ(vdrawPathElements(points)[0].x, 2 * F) << "linetos relative to the point before";
  EXPECT_EQ(vdrawPathElements(points)[1].y, -3 * F);
  vdrawPathRelease(points);
  vrect r[] = {{1, 1, 2, 2}};
  vdrawPath* list = vdrawPathNewRects(r, 1);
  // A rectangle list has no relative parts, so both each rectangle and the bounds move.
  vdrawPathOffset(list, -1, 3);
  EXPECT_EQ(vdrawPathRectangles(list)[0].x, 0);
  EXPECT_EQ(vdrawPathRectangles(list)[0].y, 4);
  EXPECT_EQ(list->bounds.y, 4);
  vdrawPathRelease(list);
}

}  // namespace

namespace {

// One step of iteration: the kind, the end point, and, for a curve, its two control points.
struct Delivered {
  int kind;
  double x, y, x1, y1, x2, y2;
};

// Iteration goes through begin, next and end on the current path, and the fields are read between
// next calls.
std::vector<Delivered> iterate() {
  std::vector<Delivered> out;
  vdrawPathIter it;
  vdrawPathIterBegin(&it);
  while (vdrawPathIterNext(&it)) out.push_back({it.kind, it.x, it.y, it.x1, it.y1, it.x2, it.y2});
  vdrawPathIterEnd(&it);
  return out;
}

// Whatever matrix was in force while the path was built, iteration maps the stored device values
// back to the user coordinates given. A closepath reports the sub-path's start point.
TEST_F(Paths, IterationGivesBackTheUserCoordinates) {
  const vmatrix matrices[] = {
      {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 7, 9}, {1, 0, 0, -1, 0, 100}, {2, 0, 0, -3, 10, 200}, {0, 1, -1, 0, 50, 0}};
  for (const vmatrix& mx : matrices) {
    vdrawSetMatrix(&mx);
    vdrawNewPath();
    vdrawPathMoveToF(10, 20);
    vdrawLineToF(30, 40);
    vdrawCurveTo(35, 45, 40, 50, 45, 40);
    vdrawClosePath();
    std::vector<Delivered> got = iterate();
    const Delivered want[] = {{vdrawMOVETO, 10, 20, 0, 0, 0, 0},
                              {vdrawLINETO, 30, 40, 0, 0, 0, 0},
                              {vdrawCURVETO, 45, 40, 35, 45, 40, 50},
                              {vdrawCLOSEPATH, 10, 20, 0, 0, 0, 0}};
    ASSERT_EQ(got.size(), 4u) << mx.a << "," << mx.d;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i].kind, want[i].kind) << i;
      EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << i << " under " << mx.a << "," << mx.b << "," << mx.d;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << i << " under " << mx.a << "," << mx.b << "," << mx.d;
      if (want[i].kind == vdrawCURVETO) {
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-3);
        EXPECT_NEAR(got[i].y2, want[i].y2, 1e-3);
      }
    }
  }
  // An arc comes as curves of at most 90 degrees, a tangent arc as one.
  vmatrix identity = vmatrixIdentity;
  vdrawSetMatrix(&identity);
  vdrawNewPath();
  // The half circle splits into two quarter curves. The tangent arc from (-10,0) through the
  // corner (-10,20) toward (0,20) with radius 2 adds a lineto to (-10,18) and one curve ending at
  // (-8,20).
  vdrawArc(0, 0, 10, 0, 180, 1);
  vdrawArcTo(-10, 20, 0, 20, 2);
  std::vector<Delivered> arc = iterate();
  ASSERT_EQ(arc.size(), 5u) << "moveto, two quarter curves, lineto, the tangent curve";
  // The usual control distance for a quarter circle of radius 10, 40(sqrt 2 - 1)/3, about 5.52.
  const double k = 10 * 4 * (std::sqrt(2.0) - 1) / 3;
  EXPECT_EQ(arc[1].kind, vdrawCURVETO);
  EXPECT_NEAR(arc[1].x, 0, 1e-4);
  EXPECT_NEAR(arc[1].y, 10, 1e-4);
  EXPECT_NEAR(arc[1].x1, 10, 1e-4);
  EXPECT_NEAR(arc[1].y1, k, 1e-3);
  EXPECT_NEAR(arc[2].x, -10, 1e-4);
  EXPECT_EQ(arc[3].kind, vdrawLINETO);
  EXPECT_EQ(arc[4].kind, vdrawCURVETO);
  EXPECT_NEAR(arc[4].x, -8, 1e-3);
  EXPECT_NEAR(arc[4].y, 20, 1e-3);
  vrect r = {0, 0, 5, 5};
  // A rectangle-list path has no elements, so iteration raises with the message checked below.
  vdrawPath* rects = vdrawPathNewRects(&r, 1);
  vdrawPathRelease(vdrawGetState()->path);
  vdrawGetState()->path = rects;
  std::string message;
  EXPECT_EQ(raised([] { iterate(); }, &message), &vexModuleUnimplementedClass);
  EXPECT_EQ(message, "unable to iterate non-element paths");
}

TEST_F(Paths, SavedPathsAreRealizedUnderTheCurrentMatrix) {
  vdrawPathMoveTo(10, 10);
  vdrawLineTo(20, 10);
  vdrawLineTo(20, 20);
  vdrawClosePath();
  // The saved path holds the path object itself, which is why its reference count is checked at
  // the end.
  vdrawSavedPath* saved = vdrawSavePath();
  vdrawPath* original = path();
  vdrawNewPath();
  // Filling a saved path draws it without touching the current path, which stays empty.
  vdrawFillSavedPath(saved, 0);
  EXPECT_EQ(take(), Log{"fillPolygon#1 3"});
  EXPECT_EQ(recordingDriver().points[0].x, 10);
  EXPECT_EQ(path()->used, 0) << "the current path is left as it was";
  // Appending under a new matrix moves only the movetos: (10,10) becomes (15,17), while the
  // offsets (10,0) and (0,10) are unchanged.
  vdrawTranslate(5, 7);
  vdrawAppendPath(saved);
  std::vector<vdrawElement> e = elements();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].x, 15 * F) << "only the movetos move";
  EXPECT_EQ(e[0].y, 17 * F);
  EXPECT_EQ(e[1].x, 10 * F);
  EXPECT_EQ(path()->x, 15 * F);
  vdrawNewPath();
  // The scale is applied after the translation, so x = 2 * 10 + 5 = 25 and y = 7 - 10 = -3; the
  // offsets become (20,0) and (0,-10).
  vdrawScale(2, -1);
  vdrawAppendPath(saved);
  e = elements();
  EXPECT_EQ(e[0].x, 2 * 10 * F + 5 * F);
  EXPECT_EQ(e[0].y, 7 * F - 10 * F);
  EXPECT_EQ(e[1].x, 20 * F) << "distances through the change of matrix";
  EXPECT_EQ(e[2].y, -10 * F);
  vdrawNewPath();
  // Stroking a saved path also uses the current matrix, so the first point is at x 25.
  vdrawStrokeSavedPath(saved);
  EXPECT_EQ(take(), Log{"strokePolyline#1 4"});
  EXPECT_EQ(recordingDriver().points[0].x, 25);
  EXPECT_EQ(original->refs, 1) << "only the saved path holds it";
  vdrawFreePath(saved);
}

TEST_F(Paths, GettersGiveUserRectangles) {
  // The clip is a device rectangle; the getters return it mapped back through the inverse of the
  // current matrix.
  vrect device = {10, 10, 20, 6};
  vdrawPath* clip = vdrawPathNewRects(&device, 1);
  vdrawPathRelease(vdrawGetState()->clip);
  vdrawGetState()->clip = clip;
  struct Case {
    const char* what;
    vmatrix m;
    vrect user;
    vrectFloat userF;
  };
  // Under translation (3,4), (10,10) becomes (7,6); mirrored about y 100, the rectangle spans user
  // y 84 to 90; at scale 2 every value halves.
  const Case cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, {10, 10, 20, 6}, {10, 10, 20, 6}},
      {"translation", {1, 0, 0, 1, 3, 4}, {7, 6, 20, 6}, {7, 6, 20, 6}},
      {"y mirrored", {1, 0, 0, -1, 0, 100}, {10, 84, 20, 6}, {10, 84, 20, 6}},
      {"scale", {2, 0, 0, 2, 0, 0}, {5, 5, 10, 3}, {5, 5, 10, 3}},
  };
  for (const Case& c : cases) {
    vdrawSetMatrix(&c.m);
    vrect* r;
    vrectFloat* f;
    int n;
    vdrawGetClipRects(&r, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(r[0].x, c.user.x) << c.what;
    EXPECT_EQ(r[0].y, c.user.y) << c.what;
    EXPECT_EQ(r[0].width, c.user.width) << c.what;
    EXPECT_EQ(r[0].height, c.user.height) << c.what;
    vdrawGetClipRectsFloat(&f, &n);
    EXPECT_FLOAT_EQ(f[0].x, c.userF.x) << c.what;
    EXPECT_FLOAT_EQ(f[0].y, c.userF.y) << c.what;
    EXPECT_FLOAT_EQ(f[0].height, c.userF.height) << c.what;
  }
  vmatrix identity = vmatrixIdentity;
  vdrawSetMatrix(&identity);
  vdrawPathMoveTo(1, 2);
  vdrawLineTo(5, 9);
  vrect* r;
  int n;
  // The path's user bounds run from (1,2) to (5,9), giving 4 by 7.
  vdrawGetPathRects(&r, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(r[0].width, 4);
  EXPECT_EQ(r[0].height, 7);
  vdrawGetDeviceClipRects(&r, &n);
  EXPECT_EQ(n, 1);
}

}  // namespace
