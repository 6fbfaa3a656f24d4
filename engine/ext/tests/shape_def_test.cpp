/*
 * Tests ShapeDef, which reads collision shapes from XML, keeps their combined bounds and
 * intersects them with lines, and ShapeDefMgr, which loads definitions by file name and counts
 * those handed out. Most tests parse a short text through Load and inspect the resulting shapes.
 * The manager tests write real files to a temporary folder mounted in StreamMgr, because the
 * manager finds its files there.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ext/shape_def.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream_mgr.h"

namespace {

using kovo::String;
using kovo::physics::Bounds;
using kovo::physics::ShapeDef;
using kovo::physics::ShapeDefMgr;
using kovo::math::Quaternion;
using kovo::math::Vec3;

constexpr float kPi = 3.14159265f;

bool Load(ShapeDef& def, const std::string& xml) { return def.LoadFromText(xml.data(), xml.size()); }

void ExpectVec(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(ShapeDefLoad, BoxGivesItsBounds) {
  ShapeDef def;
  ASSERT_TRUE(Load(def, R"(<def><shape type="box" width="2" length="4" height="6"/></def>)"));
  ASSERT_EQ(def.GetShapeCount(), 1u);
  EXPECT_EQ(def.GetShape(0)->GetKind(), ShapeDef::kBox);
  // Width, length and height run along X, Y and Z, and the box is centred on its origin, so each
  // bound is half a size.
  ExpectVec(def.GetBounds().min, {-1, -2, -3});
  ExpectVec(def.GetBounds().max, {1, 2, 3});
}

TEST(ShapeDefLoad, ReadingRules) {
  ShapeDef def;
  ASSERT_TRUE(Load(def, R"(<def>
      <shape type="sphere" name="Total_COL_a" rotation="0 0 1"/>
      <other type="sphere" radius="1"/>
      <shape type="triangle"/>
      <shape type="plane" plane_normal="0 0 1" plane_const="2.5"/>
      <shape type="convex hull"><vertices count="5">0 0 0 1 0 0 1 1 0 0 1 0 0.5 0.5 1</vertices>
        <poly count="5">0 1 2 3 4</poly><poly count="2">0 1</poly></shape>
    </def>)"));
  // Four of the five typed elements count: the unknown type triangle is skipped, while the element
  // named other is read by its type.
  ASSERT_EQ(def.GetShapeCount(), 4u);
  auto* sphere = static_cast<ShapeDef::Sphere*>(def.GetShape(0));
  EXPECT_EQ(sphere->radius, 0.0f) << "a missing radius reads as 0, not the preset 1";
  // The identity rotation has w = 1. The three values replace x, y and z only, and the result is
  // not normalized.
  EXPECT_EQ(sphere->rotation, Quaternion(0, 0, 1, 1)) << "three values keep w";
  EXPECT_STREQ(sphere->name.c_str(), "Total_COL_a");
  EXPECT_EQ(static_cast<ShapeDef::Sphere*>(def.GetShape(1))->radius, 1.0f) << "any element after the first shape";
  auto* plane = static_cast<ShapeDef::Plane*>(def.GetShape(2));
  EXPECT_EQ(plane->normal, Vec3(0, 0, 1));
  EXPECT_EQ(plane->constant, 2.5f);
  auto* hull = static_cast<ShapeDef::ConvexHull*>(def.GetShape(3));
  EXPECT_EQ(hull->vertices.size(), 15u);
  // A polygon becomes a fan around its first index: 0 1 2 3 4 gives (0,1,2), (0,2,3), (0,3,4). The
  // polygon with two indices adds no triangle.
  EXPECT_EQ(hull->triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
}

// Each document with a shape has just one, so dropping it leaves none and the load fails. Indices
// are stored in 16 bits, where 65536 would wrap to 0 and look valid; it has to be checked before
// it is narrowed. The same goes for -1, which would become 65535.
TEST(ShapeDefLoad, RejectsBadInput) {
  struct Case {
    const char* why;
    const char* xml;
  } cases[] = {
      {"malformed", "<def><shape type=\"box\"</def>"},
      {"no def", "<shapes><shape type=\"box\"/></shapes>"},
      {"no known shape", "<def><shape type=\"cone\"/></def>"},
      {"empty def", "<def/>"},
      {"hull without vertices", "<def><shape type=\"convex hull\"><vertices count=\"3\"></vertices></shape></def>"},
      {"index past the vertices",
       "<def><shape type=\"convex hull\"><vertices count=\"3\">0 0 0 1 0 0 0 1 0</vertices>"
       "<poly count=\"3\">0 1 3</poly></shape></def>"},
      {"index that wraps at 16 bits",
       "<def><shape type=\"convex hull\"><vertices count=\"3\">0 0 0 1 0 0 0 1 0</vertices>"
       "<poly count=\"3\">0 1 65536</poly></shape></def>"},
      {"negative index",
       "<def><shape type=\"convex hull\"><vertices count=\"3\">0 0 0 1 0 0 0 1 0</vertices>"
       "<poly count=\"3\">0 1 -1</poly></shape></def>"},
      {"negative radius", "<def><shape type=\"sphere\" radius=\"-1\"/></def>"},
      {"infinite size", "<def><shape type=\"box\" width=\"inf\" length=\"1\" height=\"1\"/></def>"},
      {"NaN height", "<def><shape type=\"cylinder\" radius=\"1\" height=\"nan\"/></def>"},
      {"NaN position", "<def><shape type=\"sphere\" radius=\"1\" position=\"nan 0 0\"/></def>"},
  };
  for (const Case& c : cases) {
    ShapeDef def;
    EXPECT_FALSE(Load(def, c.xml)) << c.why;
    EXPECT_EQ(def.GetShapeCount(), 0u) << c.why;
  }
}

TEST(ShapeDefLoad, ABadShapeIsSkippedAndTheOthersKept) {
  const char* bad[] = {
      R"(<shape type="sphere" radius="-1"/>)",
      R"(<shape type="box" width="inf" length="1" height="1"/>)",
      R"(<shape type="sphere" radius="1" position="nan 0 0"/>)",
      R"(<shape type="convex hull"><vertices count="3">0 0 0 1 0 0 0 1 0</vertices><poly count="3">0 1 3</poly></shape>)",
      R"(<shape type="convex hull"><vertices count="3"></vertices></shape>)",
      R"(<shape type="cone"/>)",
  };
  for (const char* shape : bad) {
    SCOPED_TRACE(shape);
    ShapeDef def;
    ASSERT_TRUE(Load(def, std::string(R"(<def><shape type="box" name="a" width="2" length="2" height="2"/>)") + shape +
                              R"(<shape type="sphere" name="b" radius="3"/></def>)"));
    ASSERT_EQ(def.GetShapeCount(), 2u);
    EXPECT_STREQ(def.GetShape(0)->name.c_str(), "a");
    EXPECT_STREQ(def.GetShape(1)->name.c_str(), "b");
    // The box reaches 1 and the sphere 3. An infinite or NaN size from the skipped shape would
    // show up in this union.
    ExpectVec(def.GetBounds().max, {3, 3, 3});
  }
}

// A shape file's text beyond the bound is refused before it is read; one of the bound loads.
TEST(ShapeDefLoad, AFileBeyondTheBoundIsNotRead) {
  const std::string box = R"(<def><shape type="box" width="2" length="4" height="6"/></def>)";
  struct Case {
    const char* why;
    size_t size;
    bool loads;
  };
  const Case cases[] = {{"the bound", ShapeDef::kMaxFileBytes, true}, {"one byte over", ShapeDef::kMaxFileBytes + 1, false}};
  for (const Case& c : cases) {
    // Spaces after the root element are legal XML, so the padding changes the size and nothing
    // else.
    std::string text = box + std::string(c.size - box.size(), ' ');
    ShapeDef def;
    def.SetStream(new kovo::stream::MemoryStream(text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_EQ(def.Load(), c.loads) << c.why;
    EXPECT_EQ(def.GetShapeCount(), c.loads ? 1u : 0u) << c.why;
  }
}

TEST(ShapeDefLoad, HugeHullCountTakesOnlyTheValuesPresent) {
  ShapeDef def;
  // Three coordinates per vertex would make 12 billion values, so the count cannot be used to size
  // the storage. The 9 numbers in the text decide.
  ASSERT_TRUE(Load(def, R"(<def><shape type="convex hull"><vertices count="4000000000">0 0 0 1 0 0 0 1 0</vertices>
      <poly count="3">0 1 2</poly></shape></def>)"));
  EXPECT_EQ(static_cast<ShapeDef::ConvexHull*>(def.GetShape(0))->vertices.size(), 9u);
}

TEST(ShapeDefLoad, NumbersIgnoreTheProcessLocale) {
  // Copied into a string, because the text setlocale returns may be overwritten by the next call.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no decimal-comma locale installed";
  ShapeDef def;
  const bool loaded = Load(def, R"(<def><shape type="sphere" radius="0.5" position="1.25 0 0"/></def>)");
  // Restored before any assertion can leave the test, so a failure does not leave the comma locale
  // on for later tests.
  std::setlocale(LC_ALL, old.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(static_cast<ShapeDef::Sphere*>(def.GetShape(0))->radius, 0.5f);
  EXPECT_EQ(def.GetShape(0)->position.x, 1.25f);
}

TEST(ShapeDefBounds, ScaledRotatedBoxGrowsAlongTheTurnedAxis) {
  ShapeDef def;
  ShapeDef::Box box;
  box.width = box.length = box.height = 2.0f;
  box.scale = {2, 1, 1};
  // Scale applies before rotation: 2 * 2 = 4 along X, and the quarter turn about Z moves that to
  // Y. Scaling after the turn would give 4 along X.
  box.rotation = Quaternion::FromAxisAngle({0, 0, 1}, kPi / 2);
  def.AddShape(box);
  const Bounds& b = def.GetBounds();
  ExpectVec(b.max - b.min, {2, 4, 2});
}

TEST(ShapeDefBounds, AddShapeAndPrefixCopyKeepTheUnion) {
  ShapeDef def;
  ShapeDef::Sphere a;
  a.radius = 1;
  a.name = "Total_COL_1";
  a.position = {10, 0, 0};
  ShapeDef::Sphere b;
  b.radius = 2;
  b.name = "Visual";
  def.AddShape(a);
  ExpectVec(def.GetBounds().min, {9, -1, -1});
  def.AddShape(b);
  ExpectVec(def.GetBounds().min, {-2, -2, -2});
  // Sphere a spans 9 to 11 on X and b spans -2 to 2, so the union runs from -2 to 11 there and is
  // set by b alone on Y and Z.
  ExpectVec(def.GetBounds().max, {11, 2, 2});

  std::shared_ptr<ShapeDef> copy;
  // The pointer is still null here, so the call creates the definition. The copy's bounds cover
  // sphere a alone, not the source's whole union.
  ShapeDef::CopyShapesWithPrefix(copy, def, "Total_COL");
  ASSERT_EQ(copy->GetShapeCount(), 1u);
  ExpectVec(copy->GetBounds().min, {9, -1, -1});
  ExpectVec(copy->GetBounds().max, {11, 1, 1});
  ShapeDef::CopyShapesWithPrefix(copy, def, "");
  // The copy already held one shape. A count of 2 and not 3 shows that it is refilled, not added
  // to.
  EXPECT_EQ(copy->GetShapeCount(), 2u) << "an empty prefix takes every shape";
  ShapeDef::CopyTo(copy, def);
  EXPECT_EQ(copy->GetShapeCount(), 2u);
  EXPECT_NE(copy->GetShape(0), def.GetShape(0)) << "clones, not shared shapes";
}

// One line against one shape. The direction need not have unit length, and point matters only when
// hit is true.
struct LineCase {
  const char* why;
  const char* xml;
  Vec3 origin, direction;
  bool hit;
  Vec3 point;
};

TEST(ShapeDefIntersectLine, PerKind) {
  const char* hull =
      "<def><shape type=\"convex hull\"><vertices count=\"3\">-1 -1 0 1 -1 0 0 1 0</vertices>"
      "<poly count=\"3\">0 1 2</poly></shape></def>";
  // The line extends both ways, and the hit is the one with the smallest parameter, even a
  // negative one: from z = -5 going down, the sphere is met at t = -6, z = 1. A capsule's height
  // leaves out its round ends, so its top is 2 / 2 + 1 = 2, while the cylinder's cap is at 1. The
  // slanted line reaches that cap at t = 2, x = 0.6, inside radius 1.
  const LineCase cases[] = {
      {"sphere from above", "<def><shape type=\"sphere\" radius=\"1\"/></def>", {0, 0, 5}, {0, 0, -1}, true, {0, 0, 1}},
      {"sphere: the whole line", "<def><shape type=\"sphere\" radius=\"1\"/></def>", {0, 0, -5}, {0, 0, -1}, true,
       {0, 0, 1}},
      {"sphere miss", "<def><shape type=\"sphere\" radius=\"1\"/></def>", {2, 0, 5}, {0, 0, -1}, false, {}},
      {"moved sphere", "<def><shape type=\"sphere\" radius=\"1\" position=\"0 3 0\"/></def>", {0, 3, 5}, {0, 0, -2},
       true, {0, 3, 1}},
      {"box side", "<def><shape type=\"box\" width=\"2\" length=\"4\" height=\"6\"/></def>", {5, 0, 0}, {-1, 0, 0},
       true, {1, 0, 0}},
      {"box miss", "<def><shape type=\"box\" width=\"2\" length=\"4\" height=\"6\"/></def>", {5, 3, 0}, {-1, 0, 0},
       false, {}},
      {"capsule top", "<def><shape type=\"capsule\" radius=\"1\" height=\"2\"/></def>", {0, 0, 9}, {0, 0, -1}, true,
       {0, 0, 2}},
      {"capsule side", "<def><shape type=\"capsule\" radius=\"1\" height=\"2\"/></def>", {-5, 0, 0.5f}, {1, 0, 0}, true,
       {-1, 0, 0.5f}},
      {"cylinder caps", "<def><shape type=\"cylinder\" radius=\"1\" height=\"2\"/></def>", {0.5f, 0, 9}, {0, 0, -1},
       true, {0.5f, 0, 1}},
      {"cylinder cap outside radius", "<def><shape type=\"cylinder\" radius=\"1\" height=\"2\"/></def>", {1.5f, 0, 9},
       {0, 0, -1}, false, {}},
      {"cylinder side", "<def><shape type=\"cylinder\" radius=\"1\" height=\"2\"/></def>", {-5, 0, 0}, {1, 0, 0}, true,
       {-1, 0, 0}},
      {"cylinder through a cap at a slant", "<def><shape type=\"cylinder\" radius=\"1\" height=\"2\"/></def>",
       {0, 0, 3}, {0.3f, 0, -1}, true, {0.6f, 0, 1}},
      {"hull front face", hull, {0, 0, 5}, {0, 0, -1}, true, {0, 0, 0}},
      {"hull back face culled", hull, {0, 0, -5}, {0, 0, 1}, false, {}},
      {"plane never", "<def><shape type=\"plane\" plane_normal=\"0 0 1\"/></def>", {0, 0, 5}, {0, 0, -1}, false, {}},
      {"zero scale", "<def><shape type=\"sphere\" radius=\"1\" scale=\"0 1 1\"/></def>", {0, 0, 5}, {0, 0, -1}, false,
       {}},
      {"zero direction", "<def><shape type=\"box\" width=\"2\" length=\"2\" height=\"2\"/></def>", {0, 0, 0},
       {0, 0, 0}, false, {}},
  };
  for (const LineCase& c : cases) {
    ShapeDef def;
    ASSERT_TRUE(Load(def, c.xml)) << c.why;
    // No case expects 7, so a hit that leaves the point unwritten fails.
    Vec3 point(7, 7, 7);
    EXPECT_EQ(def.GetShape(0)->IntersectLine(c.origin, c.direction, point), c.hit) << c.why;
    if (c.hit) ExpectVec(point, c.point);
  }
}

// Gives each test an empty folder as the only mount, so files from elsewhere cannot answer a
// lookup.
class ShapeDefMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
    // array.
    char pattern[] = "/tmp/shape_def_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
    kovo::stream::StreamMgr::GetInstance().Mount(String(folder_.c_str()), String());
  }
  void TearDown() override {
    kovo::stream::StreamMgr::DestroyInstance();
    std::filesystem::remove_all(folder_);
  }
  void Write(const char* name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // rescan.
    std::ofstream(folder_ / name) << text;
    kovo::stream::StreamMgr::GetInstance().RescanAll();
  }
  std::filesystem::path folder_;
};

TEST_F(ShapeDefMgrTest, CachesLoadsAndMissesButRetriesFailures) {
  Write("car.xml", R"(<def><shape type="box" width="2" length="4" height="1"/></def>)");
  Write("empty.xml", "<def/>");
  ShapeDefMgr mgr;
  EXPECT_EQ(ShapeDefMgr::GetInstance(), &mgr);
  ShapeDef* car = mgr.Get("car.xml");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(mgr.Get("car.xml"), car);
  // Both calls returned the same definition, but each counts as handed out and needs its own
  // Release.
  EXPECT_EQ(mgr.GetHandedOutCount(), 2u);
  mgr.Release(car);
  // Releasing null is accepted and leaves the count alone.
  mgr.Release(nullptr);
  EXPECT_EQ(mgr.GetHandedOutCount(), 1u);

  EXPECT_EQ(mgr.Get("missing.xml"), nullptr);
  Write("missing.xml", R"(<def><shape type="sphere" radius="1"/></def>)");
  // With the listing up to date, the null below comes from the manager's memory of the miss and
  // not from StreamMgr.
  kovo::stream::StreamMgr::GetInstance().RescanAll();
  EXPECT_EQ(mgr.Get("missing.xml"), nullptr) << "a missing file is asked for only once";

  // This file exists but holds no shape. Unlike a missing file, the failure is not remembered, so
  // a corrected file loads on the next Get.
  EXPECT_EQ(mgr.Get("empty.xml"), nullptr);
  Write("empty.xml", R"(<def><shape type="sphere" radius="1"/></def>)");
  EXPECT_NE(mgr.Get("empty.xml"), nullptr) << "a file that did not load is tried again";
}

}  // namespace
