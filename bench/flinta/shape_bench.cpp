// Shapes against plain baselines: building mesh sets for 1,000 shapes (rectangles, ellipses of
// eight quadratic edges and curved paths, as FreeHEP writes them) against GLU tessellating the same
// flattened outlines directly; a display from the mesh-set cache against one that builds at a new
// tolerance band; a morph at a new ratio every frame against a fixed ratio; the point test of a
// 500-edge shape against its bounding-box rejection.

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/generic_character.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/morph_shape.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace {

using namespace flinta;

constexpr double kPi = 3.14159265358979;

// The player is created in the constructor's body because initialize has to run first. The
// destructor clears it by hand for the matching reason: members are destroyed after the
// destructor's body, so the player would otherwise outlive shutdown.
struct Runtime {
  Runtime() {
    initialize(nullptr);
    player = new Player(playerContext());
    // Switched off so that records of drawing do not accumulate over the many displays of a run.
    handler.keepRecords = false;
  }
  ~Runtime() {
    player = nullptr;
    shutdown();
  }
  smart_ptr<Player> player;
  testing::RecordingRenderHandler handler;
};

// A straight edge is an Edge whose control point equals its end point; flattened tells the two
// kinds apart through isStraight.
Edge straight(float x, float y) { return Edge{x, y, x, y}; }

// Shape i of the set: a rectangle, an ellipse or a curved blob (twips).
smart_ptr<ShapeCharacterDef> makeShape(Player* player, int i) {
  smart_ptr<ShapeCharacterDef> s = new ShapeCharacterDef(player);
  FillStyle fill;
  fill.color = {static_cast<uint8_t>(i), 0, 0, 255};
  s->fillStyles().push_back(fill);
  Path path;
  // Fill indices in a path count from 1, so this selects the style just pushed; 0 would mean no
  // fill.
  path.fill0 = 1;
  const float x = static_cast<float>((i * 97) % 4000);
  const float y = static_cast<float>((i * 61) % 3000);
  // Position and size depend on i alone, so every run builds the same set. The radius takes seven
  // values from 200 to 1100: shape 1 is an ellipse at (97, 61) with r = 350, and shape 4 an
  // ellipse at (388, 244) with r = 800.
  const float r = 200.0f + static_cast<float>(i % 7) * 150.0f;
  switch (i % 3) {
    case 0:
      path.ax = x;
      path.ay = y;
      for (Edge e : {straight(x + 2 * r, y), straight(x + 2 * r, y + r), straight(x, y + r), straight(x, y)}) path.edges.push_back(e);
      break;
    case 1: {
      // Eight quadratic arcs; the control points lie on the tangents' crossings.
      const double k = 1.0 / std::cos(kPi / 8);
      path.ax = x + r;
      path.ay = y;
      for (int a = 1; a <= 8; ++a) {
        const double mid = (a - 0.5) * kPi / 4, end = a * kPi / 4;
        path.edges.push_back(Edge{static_cast<float>(x + r * k * std::cos(mid)), static_cast<float>(y + r * 0.6 * k * std::sin(mid)),
                                  static_cast<float>(x + r * std::cos(end)), static_cast<float>(y + r * 0.6 * std::sin(end))});
      }
      break;
    }
    default:
      path.ax = x;
      path.ay = y;
      // Four curves join the corners of a square of side 2r. Each control point lies r outside its
      // side, so a curve bulges r / 2 at its middle, and the last one ends on the starting point.
      path.edges.push_back(Edge{x + r, y - r, x + 2 * r, y});
      path.edges.push_back(Edge{x + 3 * r, y + r, x + 2 * r, y + 2 * r});
      path.edges.push_back(Edge{x + r, y + 3 * r, x, y + 2 * r});
      path.edges.push_back(Edge{x - r, y + r, x, y});
      break;
  }
  s->paths().push_back(path);
  // The bounds are computed from the paths, so this has to follow the push of the finished path.
  s->setBounds(s->boundsFromPaths());
  return s;
}

// The outline the mesh set would tessellate: the path flattened at the tolerance.
std::vector<double> flattened(const ShapeCharacterDef& shape, float tolerance) {
  FinalShape fill(false, 0, tolerance);
  const Path& path = shape.paths()[0];
  fill.beginSegment(true, path.ax, path.ay);
  // An edge stores only its control and end points; its start is the end of the edge before. x and
  // y carry that point along, on straight edges too, since a curve may follow one.
  float x = path.ax, y = path.ay;
  for (const Edge& e : path.edges) {
    if (e.isStraight()) {
      fill.addPoint(e.ax, e.ay);
    } else {
      fill.addCurve(x, y, e.cx, e.cy, e.ax, e.ay);
    }
    x = e.ax;
    y = e.ay;
  }
  fill.endPath();
  std::vector<double> out;
  // The path is opened and closed once, so its outline is segment 0. GLU reads three doubles per
  // vertex, hence the zero after each pair.
  for (const Point& p : fill.segments()[0].points) {
    out.push_back(p.x);
    out.push_back(p.y);
    out.push_back(0);
  }
  return out;
}

// GLU alone: the triangles counted, nothing kept.
struct PlainTess {
  PlainTess() : tess(gluNewTess()) {
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // The DATA forms of the callbacks receive the pointer given to gluTessBeginPolygon. That is
    // how these static functions reach the vertex count of their own object.
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&vertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&combine));
  }
  ~PlainTess() { gluDeleteTess(tess); }
  static void vertex(void*, void* self) { ++static_cast<PlainTess*>(self)->vertices; }
  // GLU calls this when it needs a new vertex, for instance where edges cross. Handing back the
  // data of the first source vertex avoids allocating one, and its position does not matter
  // because vertex only counts.
  static void combine(GLdouble*, void* in[4], GLfloat*, void** out, void*) { *out = in[0]; }
  void run(std::vector<double>& points) {
    gluTessBeginPolygon(tess, this);
    gluTessBeginContour(tess);
    // Each point serves both as coordinates and as the vertex data. GLU may keep the data pointers
    // until gluTessEndPolygon, so the vector must not be resized during a run.
    for (size_t i = 0; i + 2 < points.size(); i += 3) gluTessVertex(tess, &points[i], &points[i]);
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
  }
  GLUtesselator* tess;
  long vertices = 0;
};

void BM_BuildMeshSets(benchmark::State& state) {
  Runtime runtime;
  std::vector<smart_ptr<ShapeCharacterDef>> shapes;
  std::vector<std::vector<double>> outlines;
  for (int i = 0; i < 1000; ++i) {
    shapes.push_back(makeShape(runtime.player.get(), i));
    // Flattening is done ahead of the timing at the same 0.75 tolerance the mesh sets get, so the
    // baseline is charged for tessellation alone.
    outlines.push_back(flattened(*shapes.back(), 0.75f));
  }
  PlainTess plain;
  kovo::bench::RunPaired(
      state, 1,
      kovo::bench::Timed([&] {
        for (const auto& s : shapes) {
          MeshSet set(*s, 0.75f);
          benchmark::DoNotOptimize(set.layers().size());
        }
      }),
      kovo::bench::Timed([&] {
        for (auto& outline : outlines) plain.run(outline);
      }));
  // Must come after RunPaired, which supplies ours_ns, the time of one pass over the 1,000 shapes.
  // A pass of 5,000,000 ns is 5 ms and gives 200 shapes per ms.
  state.counters["shapes_per_ms"] = 1000.0 / (state.counters["ours_ns"] / 1e6);
}
BENCHMARK(BM_BuildMeshSets)->Unit(benchmark::kMillisecond);

void BM_DisplayCachedAgainstNewBand(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<ShapeCharacterDef> shape = makeShape(runtime.player.get(), 1);
  smart_ptr<Character> instance = shape->createCharacterInstance(nullptr, 1);
  kovo::bench::RunPaired(
      state, 64, kovo::bench::Timed([&] {
        instance->display();
        runtime.handler.flush();
      }),
      kovo::bench::Timed([&] {
        // Emptying the cache forces the next display to build its mesh, as a new tolerance band
        // would. That display fills the cache again, so the cached side finds a mesh ready
        // whenever it runs afterwards.
        shape->clearMeshCache();
        instance->display();
        runtime.handler.flush();
      }));
}
BENCHMARK(BM_DisplayCachedAgainstNewBand)->Unit(benchmark::kMicrosecond);

void BM_MorphNewRatioAgainstFixed(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<MorphShapeDef> morph = new MorphShapeDef(runtime.player.get());
  smart_ptr<ShapeCharacterDef> start = makeShape(runtime.player.get(), 1);
  // Shapes 1 and 4 are both ellipses of eight curves, so the start and end outlines have matching
  // edges. They differ in place and in radius, 350 against 800.
  smart_ptr<ShapeCharacterDef> end = makeShape(runtime.player.get(), 4);
  morph->startShape()->copyFrom(*start);
  morph->endShape()->copyFrom(*end);
  morph->copyFrom(*start);
  smart_ptr<Character> instance = morph->createCharacterInstance(nullptr, 1);
  int frame = 0;
  kovo::bench::RunPaired(
      state, 16, kovo::bench::Timed([&] {
        // The ratio moves by 0.001 on each pass, from 0.001 up to 0.999 and then 0, so it differs
        // from the previous pass every time and repeats only after 1,000 passes.
        instance->setRatio(static_cast<float>(++frame % 1000) / 1000.0f);
        instance->display();
        runtime.handler.flush();
      }),
      kovo::bench::Timed([&] {
        instance->setRatio(0.5f);
        instance->display();
        runtime.handler.flush();
      }));
}
BENCHMARK(BM_MorphNewRatioAgainstFixed)->Unit(benchmark::kMillisecond);

void BM_PointTestAgainstBounds(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<ShapeCharacterDef> shape = new ShapeCharacterDef(runtime.player.get());
  shape->fillStyles().push_back(FillStyle());
  Path path;
  path.fill0 = 1;
  path.ax = 20000;
  // 500 chords around a circle of radius 20000 twips, which is 1,000 pixels. The path starts at
  // angle 0, and edge 500 comes back there.
  for (int i = 1; i <= 500; ++i) {
    const double a = 2 * kPi * i / 500;
    path.edges.push_back(straight(static_cast<float>(20000 * std::cos(a)), static_cast<float>(20000 * std::sin(a))));
  }
  shape->paths().push_back(path);
  shape->setBounds(shape->boundsFromPaths());
  const Rect bounds = shape->bounds();
  int i = 0;
  kovo::bench::RunPaired(
      state, 256, kovo::bench::Timed([&] {
        // x runs from -500 to 499 and y from -350 to 349, far inside the circle. The bounding box
        // therefore cannot reject a point, and the test has to look at the edges.
        ++i;
        benchmark::DoNotOptimize(shape->pointTestLocal(static_cast<float>(i % 1000) - 500, static_cast<float>(i % 700) - 350));
      }),
      kovo::bench::Timed([&] {
        ++i;
        // The same point formula as the other side, on the shared counter, so both sides draw from
        // one sequence that repeats after 7,000 points.
        const float x = static_cast<float>(i % 1000) - 500, y = static_cast<float>(i % 700) - 350;
        benchmark::DoNotOptimize(x >= bounds.x_min && x <= bounds.x_max && y >= bounds.y_min && y <= bounds.y_max);
      }));
}
BENCHMARK(BM_PointTestAgainstBounds);

}  // namespace

BENCHMARK_MAIN();
