// Rendering element paths: curves and arcs flattened in fixed point into
// polygons and polylines for the driver, arcs handed over natively where the
// driver can draw them, and the per-sub-path bounds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fw/gui/graphics/draw_internal.h"
#include "fw/gui/graphics/image.h"

namespace vdrawint {

namespace {

// The fraction of the way from each end of a quarter circle toward its corner at which a cubic's
// control points make the cubic follow the circle closely, about 0.5523.
constexpr double kCurve = 4.0 * (1.4142135623730951 - 1.0) / 3.0;
// Each level halves the curve, so a curve ends in at most 2^12 = 4096 pieces.
constexpr int kDepthLimit = 12;  // bounds the pieces of a curve whatever the tolerance

// Sums in unsigned 32 bits so that an overflow wraps around instead of being signed overflow.
vfixed add(vfixed a, vfixed b) { return vfixed(std::uint32_t(a) + std::uint32_t(b)); }
// The midpoint in 64 bits: 32-bit sums overflow beyond 16,384 pixels.
vfixed mid(vfixed a, vfixed b) { return vfixed((std::int64_t(a) + b) >> 1); }
FixedPoint mid(FixedPoint a, FixedPoint b) { return {mid(a.x, b.x), mid(a.y, b.y)}; }
// Turns 16.16 into whole pixels, with halves rounded up: 98304 (1.5) gives 2, and -98304 (-1.5)
// gives -1.
std::int16_t round16(vfixed v) { return std::int16_t((std::int64_t(v) + 32768) >> 16); }
// The double already holds fixed units; clamping to the 32-bit range first keeps llround and the
// cast from overflowing.
vfixed toFixed(double v) { return vfixed(std::llround(std::clamp(v, -2147483648.0, 2147483647.0))); }

// Whether (dx, dy) is shorter than t. Outside the box of half-side t it cannot be; inside the box
// of half-side t/2 it must be, since its length is under t·0.71. Only the corners between the two
// boxes need squared lengths, taken in 64 bits and scaled back to 16.16.
bool small(vfixed dx, vfixed dy, vfixed t) {
  if (!(dx > -t && dx < t && dy > -t && dy < t)) return false;
  vfixed h = t / 2;
  if (dx > -h && dx < h && dy > -h && dy < h) return true;
  std::int64_t len = ((std::int64_t(dx) * dx) >> 16) + ((std::int64_t(dy) * dy) >> 16);
  return len < ((std::int64_t(t) * t) >> 16);
}

// Halves the cubic at its middle (de Casteljau): f lies on the curve, a-d-f are the left half's
// controls and e-c are the right half's. When both inner controls move less than t, the piece
// counts as flat. The left half recurses and the right half loops, so the stack stays within
// kDepthLimit.
void flatten(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, vfixed t, int depth,
             std::vector<FixedPoint>* out) {
  for (;;) {
    FixedPoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    FixedPoint d = mid(a, b), e = mid(b, c), f = mid(d, e);
    if (depth >= kDepthLimit ||
        (small(d.x - p1.x, d.y - p1.y, t) && small(e.x - p2.x, e.y - p2.y, t))) {
      // The piece's points after p0 go out in order; p0 is left out because the caller already
      // holds it as the previous point.
      out->push_back(p1);
      out->push_back(p2);
      out->push_back(p3);
      return;
    }
    flatten(p0, a, d, f, t, depth + 1, out);
    // The right half is f, e, c, p3 and goes round the loop at the next depth.
    p0 = f, p1 = e, p2 = c;
    ++depth;
  }
}

// An arc element read from its four records, at the current point.
struct ArcElement {
  double cx, cy, rx, ry;    // fixed units
  double start, sweep;      // degrees
  FixedPoint end;
};

// Records: e[0] is the centre from the current point, e[1] the radii, e[2] the start and sweep in
// 16.16 degrees (5898240 is 90 degrees), and e[3] the end from the current point.
ArcElement readArc(const vdrawElement* e, FixedPoint at) {
  return {double(at.x) + e[0].x, double(at.y) + e[0].y, double(e[1].x), double(e[1].y),
          e[2].x / 65536.0, e[2].y / 65536.0, {add(at.x, e[3].x), add(at.y, e[3].y)}};
}

// Its pieces of at most 90 degrees as cubics, each flattened.
void flattenArc(const ArcElement& a, FixedPoint at, vfixed t, std::vector<FixedPoint>* out) {
  // The small epsilon stops exact multiples of 90 from gaining a piece: a sweep of 180 gives 2
  // pieces and 270 gives 3. A sweep of 0 still gives 1 piece.
  int pieces = std::max(1, int(std::ceil(std::abs(a.sweep) / 90.0 - 1e-9)));
  double step = a.sweep / pieces;
  FixedPoint p0 = at;
  for (int i = 0; i < pieces; ++i) {
    // The last piece ends at exactly start + sweep, not at a sum of steps.
    double from = a.start + i * step, to = i + 1 == pieces ? a.start + a.sweep : from + step;
    double c, s, hc, hs;
    // The last piece ends at the stored end point, so the flattened arc meets the next element
    // where endOf places it.
    FixedPoint p1 = a.end;
    if (i + 1 < pieces) {
      degreesCosSin(to, &c, &s);
      p1 = {toFixed(a.cx + a.rx * c), toFixed(a.cy + a.ry * s)};
    }
    // The corner where the tangents at both ends meet lies along the middle angle at radius /
    // cos(half-angle). For 0 to 90 degrees on a unit circle, that is (0.707/0.707, 0.707/0.707) =
    // (1, 1).
    degreesCosSin((from + to) / 2, &c, &s);
    degreesCosSin((to - from) / 2, &hc, &hs);
    double v[4];
    arcPieceControls(p0.x, p0.y, a.cx + a.rx * c / hc, a.cy + a.ry * s / hc, p1.x, p1.y, v);
    flatten(p0, {toFixed(v[0]), toFixed(v[1])}, {toFixed(v[2]), toFixed(v[3])}, p1, t, 0, out);
    p0 = p1;
  }
}

// A tangent arc's one cubic: from the current point through its corner.
void flattenTangentArc(const vdrawElement* e, FixedPoint at, vfixed t, std::vector<FixedPoint>* out) {
  // e[2] runs from the current point to the corner and e[3] from the corner to the second tangent
  // point. The arc becomes a single cubic, whatever its angle.
  FixedPoint k = {add(at.x, e[2].x), add(at.y, e[2].y)}, p1 = {add(k.x, e[3].x), add(k.y, e[3].y)};
  double v[4];
  arcPieceControls(at.x, at.y, k.x, k.y, p1.x, p1.y, v);
  flatten(at, {toFixed(v[0]), toFixed(v[1])}, {toFixed(v[2]), toFixed(v[3])}, p1, t, 0, out);
}

// The driver's box of an arc, with its start and sweep in 16.16 degrees.
struct DriverArc {
  vrect box;
  vfixed start, sweep;
};

// Both edges are rounded to pixels and the size is their difference. A centre of 10 with a radius
// of 3 pixels gives x 7, width 6.
vrect boxAround(double cx, double cy, double rx, double ry) {
  auto r = [](double v) { return round16(toFixed(v)); };
  std::int16_t x0 = r(cx - rx), y0 = r(cy - ry);
  return {x0, y0, std::int16_t(r(cx + rx) - x0), std::int16_t(r(cy + ry) - y0)};
}

// A full arc passes its stored 16.16 start and sweep straight through. A tangent arc takes its
// angles from the current point and the end point around the centre e[0], with radius e[1].
DriverArc driverArc(const vdrawElement* e, FixedPoint at) {
  if (e[0].kind == vdrawARC) {
    ArcElement a = readArc(e, at);
    return {boxAround(a.cx, a.cy, a.rx, a.ry), e[2].x, e[2].y};
  }
  double cx = double(at.x) + e[0].x, cy = double(at.y) + e[0].y;
  double ex = double(at.x) + e[2].x + e[3].x, ey = double(at.y) + e[2].y + e[3].y;
  double start = std::atan2(at.y - cy, at.x - cx) * 180 / M_PI;
  // The sweep is brought into (-180, 180], the shorter way round: a start of 170 and an end of
  // -170 give -340, which becomes 20.
  double sweep = std::atan2(ey - cy, ex - cx) * 180 / M_PI - start;
  while (sweep <= -180) sweep += 360;
  while (sweep > 180) sweep -= 360;
  if (start < 0) start += 360;
  return {boxAround(cx, cy, e[1].x, e[1].y), vfixedFromDouble(start), vfixedFromDouble(sweep)};
}

FixedPoint endOf(const vdrawElement* e, FixedPoint at) {
  int n = elementRecords(e->kind);
  // A moveto holds an absolute point; every other kind holds offsets.
  if (e->kind == vdrawMOVETO) return {e->x, e->y};
  if (e->kind == vdrawARC) return {add(at.x, e[3].x), add(at.y, e[3].y)};
  // The second tangent point is held from the corner, not from the start.
  if (e->kind == vdrawTANGENT_ARC) return {add(add(at.x, e[2].x), e[3].x), add(add(at.y, e[2].y), e[3].y)};
  // A lineto or closepath moves by its one record. A curveto's three records are each relative to
  // the one before, so its end is their sum.
  for (int i = 0; i < n; ++i) at = {add(at.x, e[i].x), add(at.y, e[i].y)};
  return at;
}

// A sub-path: elements [begin, end) of the path, begin at its moveto (or not).
struct SubPath {
  const vdrawElement* begin;
  const vdrawElement* end;
};

// Cuts the path at each moveto except one at the very start. Elements before the first moveto form
// a sub-path of their own, and an empty path gives no sub-paths.
std::vector<SubPath> subPaths(vdrawPath* p) {
  std::vector<SubPath> out;
  const vdrawElement* e = vdrawPathElements(p);
  const vdrawElement* last = e + p->used;
  const vdrawElement* begin = e;
  for (; e < last; e += elementRecords(e->kind)) {
    if (e->kind == vdrawMOVETO && e != begin) {
      out.push_back({begin, e});
      begin = e;
    }
  }
  if (begin < last) out.push_back({begin, last});
  return out;
}

// Half the flatness, but never under one unit: a flatness of 0 would otherwise make small() always
// false.
vfixed tolerance() { return std::max<vfixed>(m.current->flatness / 2, 1); }

// Sends the gathered points and starts again at the last of them.
struct Gather {
  std::vector<FixedPoint> fixed;
  std::vector<vpoint> points;
  // Points are rounded to pixels and sent only if there are at least `least` of them (3 for
  // polygons, 2 for polylines). The last point is kept, or (0, 0) when there are none, so the next
  // run continues from it.
  void send(void (*op)(void*, const vpoint*, int), int least) {
    points.clear();
    for (FixedPoint f : fixed) points.push_back({round16(f.x), round16(f.y)});
    if (int(points.size()) >= least) op(m.data, points.data(), int(points.size()));
    FixedPoint keep = fixed.empty() ? FixedPoint{0, 0} : fixed.back();
    fixed.assign(1, keep);
  }
};

bool isArc(std::int32_t kind) { return kind == vdrawARC || kind == vdrawTANGENT_ARC; }

// What a sub-path of one arc (or a short lineto then an arc) is, if it is.
const vdrawElement* loneArc(const SubPath& s, bool* wedge) {
  const vdrawElement* e = s.begin;
  // The moveto is skipped here; the caller takes the start point from it.
  if (e < s.end && e->kind == vdrawMOVETO) ++e;
  *wedge = false;
  // A wedge: from the centre out to the arc, so the arc's centre is where the lineto began.
  if (e < s.end && e->kind == vdrawLINETO && e + 1 < s.end && isArc(e[1].kind) &&
      std::abs(std::int64_t(e->x) + e[1].x) <= vfixedONE && std::abs(std::int64_t(e->y) + e[1].y) <= vfixedONE) {
    *wedge = true;
    // The lineto's offset plus the arc's centre offset is within one pixel of zero. For example, a
    // lineto of (+10, 0) and a centre offset of (-10, 0) sum to 0.
    ++e;
  }
  if (e >= s.end || !isArc(e->kind)) return nullptr;
  // An arc spans four records; only an optional closepath may follow it.
  const vdrawElement* after = e + 4;
  if (after < s.end && after->kind == vdrawCLOSEPATH) ++after;
  return after == s.end ? e : nullptr;
}

}  // namespace

// Elements are walked by this count, so any kind not listed goes to _vexGenerate with
// vexValueClass.
int elementRecords(std::int32_t kind) {
  switch (kind) {
    case vdrawMOVETO: case vdrawLINETO: case vdrawCLOSEPATH: return 1;
    case vdrawCURVETO: return 3;
    case vdrawARC: case vdrawTANGENT_ARC: return 4;
    default: _vexGenerate(&vexValueClass, vexEnd);
  }
}

void degreesCosSin(double degrees, double* c, double* s) {
  // The angle is brought into [0, 360): -90 becomes 270.
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360;
  double q = a / 45;
  // Multiples of 45 degrees take exact values, so quarter points land exactly: 270 gives (0, -1)
  // rather than a cosine of about 1e-16.
  if (q == std::floor(q)) {
    constexpr double h = 0.70710678118654752440;
    static const double cs[8][2] = {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}};
    int i = int(q) % 8;
    *c = cs[i][0];
    *s = cs[i][1];
    return;
  }
  *c = std::cos(a * M_PI / 180);
  *s = std::sin(a * M_PI / 180);
}

// Places the two controls kCurve of the way from p0 and from p1 toward the corner k; out[2..3]
// equals p1 + kCurve·(k − p1).
void arcPieceControls(double p0x, double p0y, double kx, double ky, double p1x, double p1y, double* out) {
  out[0] = p0x + kCurve * (kx - p0x);
  out[1] = p0y + kCurve * (ky - p0y);
  out[2] = kx + (1 - kCurve) * (p1x - kx);
  out[3] = ky + (1 - kCurve) * (p1y - ky);
}

void flattenCurve(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, vfixed t,
                  std::vector<FixedPoint>* out) {
  flatten(p0, p1, p2, p3, t, 0, out);
}

// Appends to g what one element adds to a polygon; arcs flattened.
static FixedPoint gatherElement(const vdrawElement* e, FixedPoint at, vfixed t, Gather* g) {
  // Returns the new current point. A curveto's first control is relative to the current point and
  // its second is relative to the first.
  switch (e->kind) {
    case vdrawCURVETO: {
      FixedPoint p1 = endOf(e, at), c1 = {add(at.x, e[0].x), add(at.y, e[0].y)};
      FixedPoint c2 = {add(c1.x, e[1].x), add(c1.y, e[1].y)};
      flatten(at, c1, c2, p1, t, 0, &g->fixed);
      return p1;
    }
    case vdrawARC: flattenArc(readArc(e, at), at, t, &g->fixed); return endOf(e, at);
    case vdrawTANGENT_ARC: flattenTangentArc(e, at, t, &g->fixed); return endOf(e, at);
    default: {
      FixedPoint to = endOf(e, at);
      g->fixed.push_back(to);
      return to;
    }
  }
}

void fillElements(vdrawPath* p) {
  vdrawSyncState(vdrawSYNC_FILL);
  bool chords = (m.current->flags & vdrawARC_MASK) == 192;
  vfixed t = tolerance();
  Gather g;
  FixedPoint at = {p->x, p->y};
  for (const SubPath& s : subPaths(p)) {
    g.fixed.clear();
    bool wedge;
    if (const vdrawElement* arc = loneArc(s, &wedge)) {
      // For a lone arc, a wedge first moves past its lineto so the arc is read from its own start.
      // Then the driver fills a pie for a wedge or a chord otherwise.
      at = s.begin->kind == vdrawMOVETO ? FixedPoint{s.begin->x, s.begin->y} : at;
      if (wedge) at = endOf(arc - 1, at);
      DriverArc d = driverArc(arc, at);
      (wedge ? m.driver->fillPies : m.driver->fillChords)(m.data, &d.box, 1, d.start, d.sweep);
      at = endOf(arc, at);
      continue;
    }
    for (const vdrawElement* e = s.begin; e < s.end; e += elementRecords(e->kind)) {
      if (e->kind == vdrawMOVETO || e->kind == vdrawCLOSEPATH) {
        // A closepath fills what has been gathered so far. Because send keeps the last point, a
        // closepath at the very end leaves one point, and the final send passes nothing on.
        if (e->kind == vdrawCLOSEPATH) g.send(m.driver->fillPolygon, 3);
        at = endOf(e, at);
        g.fixed.assign(1, at);
        continue;
      }
      // In chord mode an arc is filled on its own; only its end point joins the polygon.
      if (chords && isArc(e->kind)) {
        DriverArc d = driverArc(e, at);
        m.driver->fillChords(m.data, &d.box, 1, d.start, d.sweep);
        at = endOf(e, at);
        g.fixed.push_back(at);
        continue;
      }
      at = gatherElement(e, at, t, &g);
    }
    g.send(m.driver->fillPolygon, 3);
  }
}

// Each sub-path closed and joined to the first one's start by a bridge
// drawn there and back, which adds nothing to any winding.
void fillElementsAsOne(vdrawPath* p) {
  vdrawSyncState(vdrawSYNC_FILL);
  vfixed t = tolerance();
  Gather g;
  std::vector<FixedPoint> ring;
  FixedPoint at = {p->x, p->y};
  for (const SubPath& s : subPaths(p)) {
    g.fixed.clear();
    for (const vdrawElement* e = s.begin; e < s.end; e += elementRecords(e->kind)) {
      if (e->kind == vdrawMOVETO) {
        at = endOf(e, at);
        g.fixed.assign(1, at);
        continue;
      }
      // Elements before any moveto start from the current point.
      if (g.fixed.empty()) g.fixed.push_back(at);
      at = gatherElement(e, at, t, &g);
    }
    // Sub-paths with fewer than three points add nothing.
    if (g.fixed.size() < 3) continue;
    FixedPoint anchor = ring.empty() ? g.fixed[0] : ring[0];
    ring.insert(ring.end(), g.fixed.begin(), g.fixed.end());
    // Each sub-path is closed on its own first point and then led back to the anchor. The next
    // sub-path begins with an edge from the anchor to its start, which the return edge later
    // cancels.
    if (!(ring.back().x == g.fixed[0].x && ring.back().y == g.fixed[0].y)) ring.push_back(g.fixed[0]);
    if (!(anchor.x == g.fixed[0].x && anchor.y == g.fixed[0].y)) ring.push_back(anchor);
  }
  g.fixed = ring;
  g.send(m.driver->fillPolygon, 3);
}

void strokeElements(vdrawPath* p) {
  vdrawSyncState(vdrawSYNC_STROKE);
  double wx, wy;
  m.selected->TransformDistance(m.current->lineWidth, m.current->lineWidth, &wx, &wy);
  // Below 3.5 each way, arcs are framed natively. The points gathered before each arc are drawn
  // first, so the strokes stay in path order.
  bool thin = wx > -3.5 && wx < 3.5 && wy > -3.5 && wy < 3.5;
  vfixed t = tolerance();
  Gather g;
  FixedPoint at = {p->x, p->y};
  for (const SubPath& s : subPaths(p)) {
    g.fixed.clear();
    for (const vdrawElement* e = s.begin; e < s.end; e += elementRecords(e->kind)) {
      if (e->kind == vdrawMOVETO) {
        at = endOf(e, at);
        g.fixed.assign(1, at);
        continue;
      }
      if (g.fixed.empty()) g.fixed.push_back(at);
      if (thin && isArc(e->kind)) {
        g.send(m.driver->strokePolyline, 2);
        DriverArc d = driverArc(e, at);
        m.driver->frameArcs(m.data, &d.box, 1, d.start, d.sweep);
        at = endOf(e, at);
        g.fixed.assign(1, at);
        continue;
      }
      at = gatherElement(e, at, t, &g);
    }
    g.send(m.driver->strokePolyline, 2);
  }
}

// Bounds gather in 64-bit fixed units, then become pixels with the low edges floored and the high
// edges ceiled.
void subPathBounds(vdrawPath* p, std::vector<vrect>* out) {
  out->clear();
  FixedPoint at = {p->x, p->y};
  for (const SubPath& s : subPaths(p)) {
    std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    auto take = [&](double x, double y) {
      x0 = std::min(x0, std::int64_t(std::floor(x))), y0 = std::min(y0, std::int64_t(std::floor(y)));
      x1 = std::max(x1, std::int64_t(std::ceil(x))), y1 = std::max(y1, std::int64_t(std::ceil(y)));
    };
    for (const vdrawElement* e = s.begin; e < s.end; e += elementRecords(e->kind)) {
      // The start of each drawing element counts, along with every end point.
      if (e->kind != vdrawMOVETO) take(at.x, at.y);
      if (e->kind == vdrawARC) {
        ArcElement a = readArc(e, at);
        double lo = std::min(a.start, a.start + a.sweep), hi = std::max(a.start, a.start + a.sweep);
        // Besides its ends, an arc reaches its extremes at each multiple of 90 degrees inside its
        // sweep. For a start of 45 and a sweep of 90, only 90 is taken.
        for (int q = int(std::ceil(lo / 90)); q * 90 <= hi; ++q) {
          double c, sn;
          degreesCosSin(q * 90, &c, &sn);
          take(a.cx + a.rx * c, a.cy + a.ry * sn);
        }
      } else if (e->kind == vdrawCURVETO) {
        // A cubic lies within its control points, so both controls are taken.
        FixedPoint c = at;
        for (int i = 0; i < 2; ++i) {
          c = {add(c.x, e[i].x), add(c.y, e[i].y)};
          take(c.x, c.y);
        }
      } else if (e->kind == vdrawTANGENT_ARC) {
        take(double(at.x) + e[2].x, double(at.y) + e[2].y);
      }
      at = endOf(e, at);
      take(at.x, at.y);
    }
    auto whole = [](std::int64_t v, bool up) {
      // -((-v) >> 16) divides by 65536 rounding up: 65537 gives 2.
      return std::int16_t(up ? -((-v) >> 16) : v >> 16);
    };
    std::int16_t x = whole(x0, false), y = whole(y0, false);
    out->push_back({x, y, std::int16_t(whole(x1, true) - x), std::int16_t(whole(y1, true) - y)});
  }
}

// Copies moves, lines and closes as they are and replaces each curve or arc by linetos, each
// relative to the point before. Unsigned subtraction lets the offsets wrap instead of overflowing.
// The new path keeps the old bounds and its current point, closed and sub-path flags, but not its
// curve or arc flags.
vdrawPath* flattenElements(vdrawPath* p, vfixed t) {
  Gather g;
  std::vector<vdrawElement> out;
  FixedPoint at = {p->x, p->y};
  for (const vdrawElement* e = vdrawPathElements(p); e < vdrawPathElements(p) + p->used; e += elementRecords(e->kind)) {
    if (e->kind == vdrawMOVETO || e->kind == vdrawLINETO || e->kind == vdrawCLOSEPATH) {
      out.push_back(*e);
      at = endOf(e, at);
      continue;
    }
    g.fixed.clear();
    FixedPoint from = at;
    at = gatherElement(e, at, t, &g);
    for (FixedPoint f : g.fixed) {
      out.push_back({vdrawLINETO, vfixed(std::uint32_t(f.x) - std::uint32_t(from.x)),
                     vfixed(std::uint32_t(f.y) - std::uint32_t(from.y))});
      from = f;
    }
  }
  vdrawPath* r = vdrawPathNewElements(int(out.size()));
  std::copy(out.begin(), out.end(), vdrawPathElements(r));
  r->used = std::int32_t(out.size());
  r->flags = std::uint16_t(vdrawPathELEMENTS |
                           (p->flags & (vdrawPathCURRENT_POINT | vdrawPathCLOSED | vdrawPathSUBPATHS)));
  r->bounds = p->bounds;
  r->x = p->x, r->y = p->y, r->startX = p->startX, r->startY = p->startY;
  return r;
}

}  // namespace vdrawint

using namespace vdrawint;

void vdrawPathRects(vdrawPath* path, vrect** rects, int* n) {
  // The returned pointer into this buffer stays valid only until the next call for a mask or
  // element path.
  static std::vector<vrect> buffer;
  switch (path->flags & vdrawPathKIND) {
    case vdrawPathRECTS: *rects = vdrawPathRectangles(path), *n = path->used; return;
    case vdrawPathMASK: buffer.assign(1, path->bounds); break;
    case vdrawPathELEMENTS:
      subPathBounds(path, &buffer);
      // An element path with no sub-paths still yields one empty rectangle, so n is at least 1.
      if (buffer.empty()) buffer.push_back({0, 0, 0, 0});
      break;
    default: _vexGenerate(&vexValueClass, vexEnd);
  }
  *rects = buffer.data();
  *n = int(buffer.size());
}

namespace vdrawint {

vdrawDeviceTransform maskPathPlacement(const vimage* mask, int x, int y) {
  // Shifting as unsigned keeps negative coordinates well defined.
  auto fixed = [](int v) { return vfixed(std::uint32_t(v) << 16); };
  // When the binding's transform flips y, the placement flips too and counts from the mask's
  // bottom edge, y + height.
  if (m.current->binding->transform.classBits & vmatrixNEGATIVE_D)
    return {vmatrixTX | vmatrixTY | vmatrixNEGATIVE_D, vfixedONE, 0, 0, -vfixedONE, fixed(-x), fixed(y + mask->height)};
  return {vmatrixTX | vmatrixTY, vfixedONE, 0, 0, vfixedONE, fixed(-x), fixed(-y)};
}

void paintMaskAt(vimage* mask, const vrect& at) {
  vdrawSyncState(vdrawSYNC_FILL);
  vdrawDeviceTransform toImage = maskPathPlacement(mask, at.x, at.y);
  m.driver->drawMask(m.data, mask, &toImage);
}

void pathFill(int rule) {
  vdrawState* s = privateState();
  setFillRule(s, rule);
  vdrawPath* p = s->path;
  switch (p->flags & vdrawPathKIND) {
    case vdrawPathRECTS:
      vdrawSyncState(vdrawSYNC_FILL);
      m.driver->fillRects(m.data, vdrawPathRectangles(p), p->used);
      break;
    case vdrawPathMASK: paintMaskAt(p->mask, p->bounds); break;
    default: {
      int mode = s->flags & vdrawMODE_MASK;
      bool readsDestination = mode == 5 || mode == 6 || mode == 10 || mode == 16 || mode == 17;
      std::vector<vrect> bounds;
      bool overlap = false;
      // fillElements fills each sub-path as its own polygon, which can follow the rule only if no
      // two sub-paths overlap. Paths with overlapping sub-path bounds are filled through a mask
      // instead. The modes listed above skip this check.
      if ((p->flags & vdrawPathSUBPATHS) && !readsDestination) {
        subPathBounds(p, &bounds);
        for (std::size_t i = 0; i < bounds.size() && !overlap; ++i)
          for (std::size_t j = i + 1; j < bounds.size() && !overlap; ++j)
            overlap = vrectIntersects(&bounds[i], &bounds[j]);
      }
      if (!overlap) {
        fillElements(p);
        break;
      }
      vrect b;
      vrectListGetBounds(bounds.data(), int(bounds.size()), &b);
      // The mask need not reach beyond the device: nothing shows there.
      vrectIntersect(&b, m.driver->deviceBounds(m.data), &b);
      if (vrectIsEmpty(&b)) break;
      // The mask is freed when painting fails as well as after it succeeds.
      vimage* mask = paintMask(p, nullptr, rule, b);
      vexGuard([&] { paintMaskAt(mask, b); },
               [&](vexHandler&) {
                 vimageDestroy(mask);
                 _vexGenerate(nullptr, vexEnd);
               });
      vimageDestroy(mask);
    }
  }
  // Every fill empties the path, whichever kind it was.
  pathNew();
}

void pathStroke() {
  vdrawPath* p = privateState()->path;
  switch (p->flags & vdrawPathKIND) {
    case vdrawPathRECTS:
      vdrawSyncState(vdrawSYNC_STROKE);
      m.driver->frameRects(m.data, vdrawPathRectangles(p), p->used);
      break;
    case vdrawPathMASK: vexGenerateMessage(&vexModuleUnimplementedClass, "unable to stroke mask paths");
    default: strokeElements(p);
  }
  pathNew();
}

void pathFlatten() {
  vdrawPath* p = m.current->path;
  // Only element paths holding curves or arcs change; any other path is left as it is.
  if ((p->flags & vdrawPathKIND) != vdrawPathELEMENTS || !(p->flags & (vdrawPathCURVES | vdrawPathARCS))) return;
  vdrawState* s = privateState();
  // The flattened copy replaces the state's path before the old one is released.
  s->path = flattenElements(p, std::max<vfixed>(s->flatness, 1));
  vdrawPathRelease(p);
}

}  // namespace vdrawint
