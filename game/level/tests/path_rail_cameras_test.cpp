// The path and rail cameras on straight and bent lines with a moving target, their saved state,
// and the camera entities built from level records.

#include "game/level/path_rail_cameras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "game/level/camera_entities.h"
#include "game/level/car_camera.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"

namespace {

using camera_test::RecordKey;
using kovo::math::Quaternion;
using kovo::math::Vec3;

// Level records give angles in degrees while the controllers hand them back in radians, so
// expected values are scaled by this: a field of view of 50 becomes about 0.873.
constexpr float kDeg = kovo::math::kPi / 180.0f;

// A target that moves with a velocity.
struct MovingTarget : camera_test::StillTarget {
  // The camera holds a pointer to the target, so a test changes velocity or position in place and
  // the next Update sees it. Nothing here integrates velocity into position: a target with a
  // velocity still stays put until the test moves it.
  Vec3 GetTargetVelocity() const override { return velocity; }
  Vec3 velocity;
};

// A single segment of 100 units along x, so a place on the path can be read straight from its x
// coordinate.
kovo::ext::SplinePath StraightPath(float width) {
  return kovo::ext::SplinePath({{0, 0, 0}, {100, 0, 0}}, {}, {}, width, 1, 0, 0.0f, 0.0f, 0);
}

// Gives the point on the path itself, found from the camera's segment and parameter. The camera
// may stand beside that point by up to the path width, so GetPosition can't be used to measure
// progress along the path.
Vec3 PlaceOf(const PathCamera& camera, const kovo::ext::SplinePath& path) {
  Vec3 p;
  path.GetPosition(&p, camera.GetSegment(), camera.GetParameter());
  return p;
}

// The expected step per frame is speed times time times share: 30 units a second over 20 ms is
// 0.6, and the 50 percent passed to the constructor leaves 0.3.
TEST(PathCameraTest, AdvancesByTheTargetsSpeedShareAndKeepsWithinThePathWidth) {
  camera_test::TestClocks clocks;
  kovo::ext::SplinePath path = StraightPath(2.0f);
  MovingTarget target;
  target.position = Vec3(10, 10, 0);
  target.velocity = Vec3(30, 0, 0);
  PathCamera camera(50.0f, 0.8f, &target, Vec3());
  camera.SetPath(&path);
  camera.Update(20);
  EXPECT_NEAR(PlaceOf(camera, path).x, 10.3f, 1e-4f) << "restarted at the nearest point, then 0.3 along";
  EXPECT_NEAR(camera.GetPosition().y, 2.0f, 1e-4f) << "10 units off the path, held at the width of 2";
  // The target's position stays at x = 10 while its velocity is 30, so progress comes from the
  // velocity alone: 10.6 after frame 2 and 11.5 after frame 5. Restarting at the nearest point
  // each frame would hold the camera at 10.3.
  for (int frame = 2; frame <= 5; ++frame) {
    camera.Update(20);
    EXPECT_NEAR(PlaceOf(camera, path).x, 10.0f + 0.3f * static_cast<float>(frame), 1e-4f) << "frame " << frame;
  }
  // The camera looks at the target.
  const Vec3 view = Quaternion::Rotate(camera.GetRotation(), Vec3::Forward);
  // Both vectors have length 1 when multiplied, so a dot product of 1 means they point the same
  // way.
  const Vec3 toward = target.position - camera.GetPosition();
  EXPECT_NEAR(Dot(view, toward * (1.0f / toward.Length())), 1.0f, 1e-4f);
  // The camera manager resets a camera it pushes: it starts again at the nearest point.
  kovo::scene::Camera sceneCamera;
  kovo::CameraManager manager(&sceneCamera);
  // Without the reset made by this push, the next update would carry on from 11.5 to 11.8 and
  // ignore that the target has jumped to x = 70.
  manager.PushController(&camera, 0);
  target.position = Vec3(70, 0, 0);
  camera.Update(20);
  EXPECT_NEAR(PlaceOf(camera, path).x, 70.3f, 1e-4f) << "a push starts again at the nearest point";
  // A target on the camera's own place: the view keeps its rotation.
  const Quaternion before = camera.GetRotation();
  // The velocity has to be zero here, or the camera would advance along the path and leave the
  // place where the target is put. With both at one place, the direction to look in has no length
  // and can't be normalised.
  target.velocity = Vec3();
  target.position = camera.GetPosition();
  camera.Update(20);
  EXPECT_TRUE(std::isfinite(camera.GetRotation().w));
  // Exact equality, not a tolerance: the rotation has to be kept as it was, not worked out again
  // to something close.
  EXPECT_EQ(camera.GetRotation(), before);
}

TEST(PathCameraTest, ACurvedPathCarriesTheOffsetAlongItsRotation) {
  camera_test::TestClocks clocks;
  // A quarter turn: the path's rotation turns 90 degrees about the up axis along it.
  kovo::ext::SplinePath path({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {Quaternion(), kovo::RotationZ(0.0f), kovo::RotationZ(kovo::math::kHalfPi)},
                             {}, 100.0f, 1, 0, 0.0f, 0.0f, 0);
  // The target is 1 unit above the path's plane, and the path width of 100 is far more than that,
  // so the offset isn't cut. A turn about z leaves the z part of an offset alone, which gives the
  // expected height of 1.
  MovingTarget target;
  target.position = Vec3(10, 5, 1);
  target.velocity = Vec3(0, 1000, 0);
  PathCamera camera(100.0f, 0.8f, &target, Vec3());
  camera.SetPath(&path);
  // One millisecond at 1000 units a second with a share of 100 percent is a step of 1 unit, small
  // enough to stay on the bent part of a path about 20 units long.
  camera.Update(1);
  EXPECT_TRUE(std::isfinite(camera.GetPosition().x));
  EXPECT_NEAR(camera.GetPosition().z, 1.0f, 1e-4f) << "the up offset survives the turn about up";
}

std::vector<Vec3> StraightRail() { return {{0, 0, 0}, {100, 0, 0}}; }

// The camera wants to be 10 units from the target, so its place is where a sphere of that radius
// around the target cuts the rail. For a target at x = 50 on the rail the two roots are 40 and 60,
// and the mode picks one. With the target 30 units to the side the sphere misses the rail, and the
// nearest rail point is used instead, limited to the rail's ends.
TEST(RailCameraTest, ModesPickTheSphereRootAheadOrBehind) {
  struct Case {
    const char* why;
    uint32_t mode;
    Vec3 target;
    float width;
    Vec3 expected;
  };
  const Case cases[] = {
      {"mode 3 keeps the distance ahead", 3, {50, 0, 0}, 0.0f, {60, 0, 0}},
      {"mode 2 keeps it behind", 2, {50, 0, 0}, 0.0f, {40, 0, 0}},
      {"mode 0 starts at the rail's start: the root behind", 0, {50, 0, 0}, 0.0f, {40, 0, 0}},
      {"mode 1 starts at the end: the root ahead", 1, {50, 0, 0}, 0.0f, {60, 0, 0}},
      {"out of reach: the rail point nearest the target", 0, {50, 30, 0}, 0.0f, {50, 0, 0}},
      {"out of reach past the end: the end", 3, {130, 30, 0}, 0.0f, {100, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    camera_test::TestClocks clocks;
    camera_test::StillTarget target;
    target.position = c.target;
    RailCamera camera(Vec3(), 0.8f, &target, Vec3(), c.mode, 10.0f, c.width, StraightRail());
    // The target stands still over both updates, so the second one starts from the camera's own
    // earlier result and has to arrive at the expected place from there.
    camera.Update(20);
    camera.Update(20);
    EXPECT_TRUE(kovo::math::NearlyEqual(camera.GetPosition(), c.expected))
        << camera.GetPosition().x << " " << camera.GetPosition().y;
  }
}

// No update is run, so this checks what the constructor alone sets up. The rail parameter is the
// distance along the whole rail, not within a segment: the lengths 10 and 20 add up to 30, which
// lies at the end of segment 1.
TEST(RailCameraTest, ModesOneAndThreeStartAtTheRailsEnd) {
  camera_test::StillTarget target;
  const std::vector<Vec3> rail = {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}};
  const struct {
    uint32_t mode;
    float parameter;
    int32_t segment;
  } cases[] = {{0, 0.0f, 0}, {1, 30.0f, 1}, {2, 0.0f, 0}, {3, 30.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const RailCamera camera(Vec3(), 0.8f, &target, Vec3(), c.mode, 5.0f, 0.0f, rail);
    EXPECT_FLOAT_EQ(camera.GetRailParameter(), c.parameter);
    EXPECT_EQ(camera.GetSegment(), c.segment);
  }
}

// A width of 4 allows 2 units to either side of the rail point. The target is 6 units off the
// rail, still within the distance of 10, so the sphere cuts the rail at 50 - 8 and 50 + 8.
TEST(RailCameraTest, AWidthLetsTheCameraLeaveTheRailByHalfOfIt) {
  camera_test::TestClocks clocks;
  camera_test::StillTarget target;
  target.position = Vec3(50, 6, 0);
  for (uint32_t mode = 0; mode < 4; ++mode) {
    RailCamera camera(Vec3(), 0.8f, &target, Vec3(), mode, 10.0f, 4.0f, StraightRail());
    // The camera's previous place feeds into the next one when the rail has a width, so several
    // updates are run before the limits are checked.
    for (int i = 0; i < 5; ++i) camera.Update(20);
    const Vec3 offRail = camera.GetPosition() - camera.GetRailPoint();
    EXPECT_LE(offRail.Length(), 2.0f + 1e-4f) << "mode " << mode;
    EXPECT_NEAR(camera.GetPosition().z, camera.GetRailPoint().z, 1e-5f);
    // The rail runs along +x, so the x part of the offset is the signed distance ahead of the rail
    // point.
    const float along = offRail.x;
    if (mode == 2) {
      EXPECT_LE(along, 1e-4f) << "mode 2: never ahead of the rail point";
    }
    if (mode == 3) {
      EXPECT_GE(along, -1e-4f) << "mode 3: never behind it";
    }
  }
  // The previous camera straight above the look point: the camera stands at the rail point.
  RailCamera camera(Vec3(), 0.8f, &target, Vec3(), 0, 10.0f, 4.0f, StraightRail());
  camera.Update(20);
  // The target now shares the camera's x and y and differs only in height, so the horizontal
  // direction between them has no length and can't be used to push the camera off the rail.
  target.position = Vec3(camera.GetPosition().x, camera.GetPosition().y, 5.0f);
  camera.Update(20);
  EXPECT_TRUE(kovo::math::NearlyEqual(camera.GetPosition(), camera.GetRailPoint()));
}

// One camera goes through the steps in order, so each step starts from the segment and parameter
// the last one left. Reordering the steps changes what is tested.
TEST(RailCameraTest, ABentRailIsWalkedSegmentBySegment) {
  camera_test::TestClocks clocks;
  camera_test::StillTarget target;
  const std::vector<Vec3> rail = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  RailCamera camera(Vec3(), 0.8f, &target, Vec3(), 3, 3.0f, 0.0f, rail);
  ASSERT_EQ(camera.GetSegments().size(), 3u);
  // Three segments meet at two inner corners, and there is one plane for each of these; the rail's
  // two ends have none.
  ASSERT_EQ(camera.GetPlanes().size(), 2u);
  struct Step {
    Vec3 target;
    int32_t segment;
    float parameter;
  };
  // The parameter is the length of the segments already passed plus the way into the current one.
  // For the target at (9, 0) the root ahead would be x = 12, past the corner at 10, so segment 1
  // is used: 1 across and sqrt(8) up make the distance of 3, giving about 12.83. For (10, 8) the
  // root on segment 1 would be y = 11, so segment 2 is used: 2 up and sqrt(5) across. The corner
  // at (10, 10) belongs to segments 1 and 2, and the camera reports 2.
  const Step steps[] = {
      {{2, 0, 0}, 0, 5.0f},
      {{9, 0, 0}, 1, 10.0f + std::sqrt(8.0f)},  // past segment 0's end: the next segment's root
      {{10, 8, 0}, 2, 20.0f + std::sqrt(5.0f)},
      {{50, 50, 0}, 2, 20.0f},  // out of reach: the rail point nearest it, the corner at (10, 10)
  };
  for (const Step& s : steps) {
    target.position = s.target;
    camera.Update(20);
    EXPECT_EQ(camera.GetSegment(), s.segment) << s.target.x << "," << s.target.y;
    EXPECT_NEAR(camera.GetRailParameter(), s.parameter, 1e-3f) << s.target.x << "," << s.target.y;
  }
}

// A repeated point would make a segment of length 0, which has no direction, so four points with
// two repeats leave one segment. A rail with fewer than two points has no segment at all, and
// updates must still leave a finite pose.
TEST(RailCameraTest, RepeatedFewAndTurningPoints) {
  struct Case {
    const char* why;
    std::vector<Vec3> points;
    size_t segments;
    Vec3 expected;
  };
  // The target at x = 50 with a distance of 10 puts the mode 0 camera at 40. On the rail that
  // turns back both segments cover the same places, so the count of 2 is what shows that the
  // second one was kept.
  const Case cases[] = {
      {"a repeated point is dropped", {{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}}, 1, {40, 0, 0}},
      {"one point: the camera stands on it", {{5, 5, 0}}, 0, {5, 5, 0}},
      {"no point: the camera stays where it was made", {}, 0, {1, 2, 3}},
      {"a rail turning back on itself", {{0, 0, 0}, {100, 0, 0}, {0, 0, 0}}, 2, {40, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    camera_test::TestClocks clocks;
    camera_test::StillTarget target;
    target.position = Vec3(50, 0, 0);
    RailCamera camera(Vec3(1, 2, 3), 0.8f, &target, Vec3(), 0, 10.0f, 0.0f, c.points);
    EXPECT_EQ(camera.GetSegments().size(), c.segments);
    for (int i = 0; i < 3; ++i) camera.Update(20);
    EXPECT_TRUE(kovo::math::NearlyEqual(camera.GetPosition(), c.expected))
        << camera.GetPosition().x << " " << camera.GetPosition().y;
    EXPECT_TRUE(std::isfinite(camera.GetRotation().w));
  }
}

TEST(RailCameraTest, StateRoundTripsAndCutOrBadStatesChangeNothing) {
  camera_test::TestClocks clocks;
  camera_test::StillTarget target;
  const std::vector<Vec3> rail = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  RailCamera saved(Vec3(), 0.8f, &target, Vec3(), 3, 3.0f, 0.0f, rail);
  // In mode 3 with a distance of 3 this target puts the camera on segment 2, the last one. The
  // case of a segment past the table depends on that: a rail of two points has only segment 0.
  target.position = Vec3(10, 8, 0);
  for (int i = 0; i < 3; ++i) saved.Update(20);
  kovo::stream::MemoryStream stream;
  saved.SaveState(stream);
  ASSERT_EQ(stream.GetSize(), RailCamera::kStateSize);
  // The saved bytes are copied out so that each case can load, cut or alter a record of its own.
  const std::vector<uint8_t> bytes(stream.GetBuffer().GetData(), stream.GetBuffer().GetData() + RailCamera::kStateSize);

  struct Case {
    const char* why;
    std::vector<uint8_t> record;
    size_t railPoints;
    bool loads;
  };
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  RailCameraState negative;
  ASSERT_TRUE(ReadRailCameraState(bytes.data(), bytes.size(), 3, &negative));
  // Only the segment of an otherwise good record is changed, so a refusal can have no other cause.
  negative.segment = -1;
  const Case cases[] = {
      {"the whole record", bytes, rail.size(), true},
      {"a record cut short", cut, rail.size(), false},
      {"a segment past the table", bytes, 2, false},
      {"a negative segment", WriteRailCameraState(negative), rail.size(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RailCamera loaded(Vec3(7, 7, 7), 0.8f, &target, Vec3(), 3, 3.0f, 0.0f,
                      std::vector<Vec3>(rail.begin(), rail.begin() + static_cast<std::ptrdiff_t>(c.railPoints)));
    // The stream takes a pointer to writable bytes, which the const case can't give. The copy is
    // declared before the stream and so outlives it.
    std::vector<uint8_t> record = c.record;
    kovo::stream::MemoryStream in(record.data(), static_cast<uint32_t>(record.size()));
    loaded.LoadState(in);
    if (c.loads) {
      EXPECT_EQ(loaded.GetPosition(), saved.GetPosition());
      EXPECT_EQ(loaded.GetRotation(), saved.GetRotation());
      EXPECT_EQ(loaded.GetSegment(), saved.GetSegment());
      EXPECT_EQ(loaded.GetRailParameter(), saved.GetRailParameter());
    } else {
      // Nothing updates the loaded camera, so a refused record must leave the values from the
      // constructor: the place (7, 7, 7), and the last segment, since mode 3 starts at the rail's
      // end. That is segment 2 for four points and 0 for two. The position is the stronger check,
      // as the saved camera is on segment 2 as well.
      EXPECT_EQ(loaded.GetPosition(), Vec3(7, 7, 7));
      EXPECT_EQ(loaded.GetSegment(), c.railPoints == 2 ? 0 : 2);
    }
  }
}

// Camera entities from records.

struct EntityFixture {
  // Members are built in this order and destroyed in reverse, so the test clocks are there before
  // the level and the records and outlast both.
  camera_test::TestClocks clocks;
  level_test::TestLevel level;
  level_test::RecordFixture records;
};

// The key lists below are complete: each builds a controller as it stands, and tests take keys
// away or replace them one at a time. RelativeToTarget has to be true for RotationDelay to be
// read.
std::vector<RecordKey> FixedKeys() {
  return {camera_test::FloatKey("Distance", 6.0f),     camera_test::FloatKey("Height", 2.0f),
          camera_test::FloatKey("Fov", 50.0f),         camera_test::FloatKey("Angle", 30.0f),
          camera_test::BoolKey("RelativeToTarget", true), camera_test::UIntKey("RotationDelay", 250),
          camera_test::PathKey("FocusTarget", "car"),  camera_test::Vec3Key("FocusOffset", 0, 0, 1),
          camera_test::BoolKey("TestCollisions", true)};
}
std::vector<RecordKey> FollowKeys() {
  return {camera_test::FloatKey("Distance", 6.0f),          camera_test::FloatKey("Height", 2.0f),
          camera_test::FloatKey("Fov", 50.0f),              camera_test::FloatKey("HorizontalDelayTime", 100.0f),
          camera_test::FloatKey("VerticalDelayTime", 200.0f), camera_test::PathKey("FocusTarget", "car"),
          camera_test::Vec3Key("FocusOffset", 0, 0, 1),     camera_test::BoolKey("AllowFreeRotation", true),
          camera_test::UIntKey("FreeRotationResetTime", 900), camera_test::BoolKey("TestCollisions", true)};
}
std::vector<RecordKey> StaticKeys() {
  return {camera_test::FloatKey("Fov", 50.0f), camera_test::PathKey("FocusTarget", "car"),
          camera_test::Vec3Key("FocusOffset", 0, 0, 1), camera_test::UIntKey("ZoomSpeed", 400),
          camera_test::FloatKey("ZoomIn", 0.5f)};
}
// InterpType 1 needs no NumSamples key. The path "nowhere" matches no entity that LoadCamera adds,
// so this rail has two usable points out of three.
std::vector<RecordKey> RailKeys() {
  return {camera_test::FloatKey("Fov", 50.0f),       camera_test::PathKey("FocusTarget", "car"),
          camera_test::Vec3Key("FocusOffset", 0, 0, 1), camera_test::UIntKey("RailMode", 2),
          camera_test::FloatKey("Distance", 8.0f),   camera_test::FloatKey("RailWidth", 0.0f),
          {"InterpType", orlet::test::kTInt32, {orlet::test::element::Int32(1)}},
          {"RailPoints", orlet::test::kTPath, {orlet::test::element::Path("p0"), orlet::test::element::Path("p1"),
                                               orlet::test::element::Path("nowhere")}}};
}

// Loads one camera entity of class key with keys, beside a car marker and two points.
CameraEntity* LoadCamera(EntityFixture& f, const char* key, const std::vector<RecordKey>& keys) {
  // The same keys go into the class and into the entity, so a key taken out by a test is absent
  // from both and no class default can stand in for it.
  camera_test::AddClass(f.records, key, keys);
  f.records.library.AddClass("marker", 0, {});
  level_test::FolderWriter top("Top");
  top.AddEntity("marker", level_test::EntityWriter("car"))
      .AddEntity("marker", level_test::EntityWriter("p0").Position({0, 0, 0}))
      .AddEntity("marker", level_test::EntityWriter("p1").Position({0, 50, 0}))
      .AddEntity(key, camera_test::Entity("camera", keys).Position({1, 2, 3}));
  // An ASSERT can't be used in a function that returns a value, so a failed load is only recorded
  // here and callers check the pointer for null. They also keep the fixture alive for as long as
  // they use the entity.
  EXPECT_TRUE(f.records.Load(top));
  return f.records.FindAs<CameraEntity>("camera");
}

// Each chain is loaded once whole and then once for each key left out. A missing required key
// doesn't stop the entity from loading; it only leaves it without a controller.
TEST(CameraEntitiesTest, ControllersAreBuiltOnlyFromCompleteChains) {
  struct Chain {
    const char* key;
    std::vector<RecordKey> keys;
    std::vector<std::string> optional;  // keys whose absence still builds
  };
  const Chain chains[] = {
      {"CameraFixed", FixedKeys(), {}},
      {"CameraFollow", FollowKeys(), {}},
      {"CameraStatic", StaticKeys(), {}},
      {"CameraRail", RailKeys(), {"InterpType", "RailPoints"}},
  };
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.key);
    {
      EntityFixture f;
      CameraEntity* entity = LoadCamera(f, chain.key, chain.keys);
      ASSERT_NE(entity, nullptr);
      ASSERT_NE(entity->GetController(), nullptr);
      EXPECT_NEAR(entity->GetController()->GetFov(), 50.0f * kDeg, 1e-5f) << "degrees stored as radians";
    }
    for (const RecordKey& key : chain.keys) {
      if (key.name == "RotationDelay") continue;  // read only for relative cameras
      // A new fixture for each key keeps the classes and entities of one load out of the next.
      EntityFixture f;
      CameraEntity* entity = LoadCamera(f, chain.key, camera_test::Without(chain.keys, key.name));
      ASSERT_NE(entity, nullptr);
      const bool optional =
          std::find(chain.optional.begin(), chain.optional.end(), key.name) != chain.optional.end();
      EXPECT_EQ(entity->GetController() != nullptr, optional) << "without " << key.name;
    }
  }
}

// The entity itself still loads in these cases and has a null controller, so code that uses a
// camera entity has to check GetController first.
TEST(CameraEntitiesTest, RecordValuesThatBuildUnusableCamerasAreRefused) {
  struct Case {
    const char* why;
    const char* key;
    std::vector<RecordKey> keys;
  };
  // The two sample count cases first change InterpType from the 1 in RailKeys, which builds
  // without a sample count, to 2 or 3. A count of -1 read as unsigned is the largest value there
  // is, 4294967295 in 32 bits, so multiplying it by the number of segments must not be allowed to
  // wrap to a small number.
  const Case cases[] = {
      {"a field of view of 0", "CameraFixed", camera_test::With(FixedKeys(), camera_test::FloatKey("Fov", 0.0f))},
      {"a field of view of 180", "CameraFollow", camera_test::With(FollowKeys(), camera_test::FloatKey("Fov", 180.0f))},
      {"the path's default field of view of 0", "CameraPath", {}},
      {"a rail mode of 4", "CameraRail", camera_test::With(RailKeys(), camera_test::UIntKey("RailMode", 4))},
      {"an unknown interpolation type", "CameraRail",
       camera_test::With(RailKeys(), {"InterpType", orlet::test::kTInt32, {orlet::test::element::Int32(9)}})},
      {"a sample count of 0", "CameraRail",
       camera_test::With(camera_test::With(RailKeys(), {"InterpType", orlet::test::kTInt32, {orlet::test::element::Int32(2)}}),
                         camera_test::UIntKey("NumSamples", 0))},
      {"samples times segments past the limit", "CameraRail",
       camera_test::With(camera_test::With(RailKeys(), {"InterpType", orlet::test::kTInt32, {orlet::test::element::Int32(3)}}),
                         camera_test::UIntKey("NumSamples", -1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EntityFixture f;
    CameraEntity* entity = LoadCamera(f, c.key, c.keys);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetController(), nullptr);
  }
}

TEST(CameraEntitiesTest, FixedFollowAndStaticValues) {
  {
    EntityFixture f;
    // The cast gives null both for an entity of another type and for one that wasn't found, so the
    // one check after it covers both.
    auto* fixed = dynamic_cast<CameraFixedEntity*>(LoadCamera(f, "CameraFixed", FixedKeys()));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetRotationDelay(), 250u);
    EXPECT_TRUE(fixed->GetFixed()->GetTestCollisions());
    EXPECT_NEAR(fixed->GetFixed()->GetYaw(), 30.0f * kDeg, 1e-5f);
  }
  {
    EntityFixture f;
    auto* follow = dynamic_cast<CameraFollowEntity*>(LoadCamera(f, "CameraFollow", FollowKeys()));
    ASSERT_NE(follow, nullptr);
    EXPECT_TRUE(follow->GetFollow()->IsFreeRotationAllowed());
    EXPECT_FLOAT_EQ(follow->GetFollow()->GetFreeRotationResetTime(), 900.0f);
    EXPECT_FLOAT_EQ(follow->GetFollow()->GetDistance(), 6.0f);
  }
  {
    EntityFixture f;
    auto* still = dynamic_cast<CameraStaticEntity*>(LoadCamera(f, "CameraStatic", StaticKeys()));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->GetStatic()->GetZoomSpeed(), 400);
    // The static camera has no position key; its place comes from the entity, which LoadCamera
    // puts at (1, 2, 3).
    EXPECT_EQ(still->GetStatic()->GetPosition(), Vec3(1, 2, 3));
  }
}

// Only "p1" resolves, and one point gives a path no length or direction. Its position (0, 50, 0)
// is taken relative to the entity at (1, 2, 3), giving (1, 52, 3), and the added point lies at y =
// 51.
TEST(CameraEntitiesTest, APathOfOnePointGetsASecondOneUnitAlongMinusY) {
  EntityFixture f;
  const std::vector<RecordKey> keys = {
      camera_test::FloatKey("Fov", 40.0f), camera_test::FloatKey("SpeedPerc", 50.0f),
      camera_test::FloatKey("PathWidth", 1.0f),
      {"PathPoints", orlet::test::kTPath, {orlet::test::element::Path("p1"), orlet::test::element::Path("nowhere")}}};
  auto* entity = dynamic_cast<CameraPathEntity*>(LoadCamera(f, "CameraPath", keys));
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(entity->GetPathCamera(), nullptr);
  kovo::ext::SplinePath* path = entity->GetPathCamera()->GetPath();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->GetPoints().size(), 2u);
  EXPECT_TRUE(kovo::math::NearlyEqual(path->GetPoints()[0], Vec3(1, 52, 3))) << "the point in the entity's frame";
  EXPECT_TRUE(kovo::math::NearlyEqual(path->GetPoints()[1], Vec3(1, 51, 3)));
}

TEST(CameraEntitiesTest, MovingARailMovesItsPoints) {
  EntityFixture f;
  auto* entity = dynamic_cast<CameraRailEntity*>(LoadCamera(f, "CameraRail", RailKeys()));
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(entity->GetRailCamera(), nullptr);
  // This has to be a copy. A reference would show the moved points as well, and the comparison
  // below would then have no old values to work with.
  const std::vector<Vec3> before = entity->GetRailCamera()->GetPoints();
  ASSERT_EQ(before.size(), 2u) << "the unresolved point is skipped";
  entity->MoveTo(entity->GetPosition() + Vec3(1, 0, 0));
  const std::vector<Vec3>& after = entity->GetRailCamera()->GetPoints();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] + Vec3(1, 0, 0));
  EXPECT_EQ(entity->GetPosition(), Vec3(2, 2, 3));
}

// A car's update moves it; the camera entities that place their controller at their own pose run
// after it in the same frame, so the controller shows this frame's pose, not the last one's.
TEST(CameraEntitiesTest, PlacedCamerasUpdateAfterTheEntitiesThatMoveThem) {
  struct Mover : GameEntity {
    Mover() : GameEntity(nullptr) {}
    // Moves the camera entity, not its controller: the controller gets the new pose only when the
    // camera entity's own update passes it on or the entity is moved in a way that does so.
    void Update() override {
      if (camera != nullptr) camera->SetPosition(camera->GetPosition() + Vec3(0, 10, 0));
    }
    GameEntity* camera = nullptr;
  };
  const struct {
    const char* key;
    std::vector<RecordKey> keys;
  } cases[] = {{"CameraStatic", StaticKeys()}, {"CameraDirect", {camera_test::FloatKey("Fov", 50.0f)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    level_test::TestApplication app;
    EntityFixture f;
    // The level asks this source whether it is paused; the answer false lets the update run the
    // entities.
    f.level.SetPauseSource([] { return false; });
    CameraEntity* camera = LoadCamera(f, c.key, c.keys);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->GetController(), nullptr);
    EXPECT_EQ(camera->GetUpdatePriority(), CameraEntity::kUpdateOrder);
    Mover mover;
    mover.camera = camera;
    // The mover is listed after the camera has loaded, so the result can't come from the mover
    // having been listed first; the update priority has to bring it about.
    f.level.SetEntityUpdateListed(&mover, true);
    f.level.Update(20);
    // The mover raises y from 2 to 12 in this single update. A camera entity that ran before the
    // mover would leave its controller at y = 2.
    EXPECT_EQ(camera->GetController()->GetPosition(), Vec3(1, 12, 3));
    // The mover is a local that dies at the end of this pass, before the level in the fixture
    // does, so it has to leave the level's list first.
    f.level.SetEntityUpdateListed(&mover, false);
  }
}

TEST(CameraEntitiesTest, ADirectCameraFollowsItsEntityWhenItIsMoved) {
  EntityFixture f;
  CameraEntity* camera = LoadCamera(f, "CameraDirect", {camera_test::FloatKey("Fov", 50.0f)});
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera->GetController(), nullptr);
  const Quaternion turned = kovo::RotationZ(0.5f);
  // No update follows, so the move itself has to pass the pose on to the controller.
  camera->SetPositionRotation(Vec3(4, 5, 6), turned);
  EXPECT_EQ(camera->GetController()->GetPosition(), Vec3(4, 5, 6)) << "without waiting for an update";
  // A turn of 0.5 about z has its whole vector part in z, sin(0.25) or about 0.247, so comparing
  // that one component is enough to see the turn arrive.
  EXPECT_TRUE(kovo::math::NearlyEqual(camera->GetController()->GetRotation().z, turned.z));
}

// Both objects are made without a record or definition, so the priority has to be in place from
// construction and not depend on loading.
TEST(CameraEntitiesTest, ChaseCamerasUpdateInTheCameraOrder) {
  EntityFixture f;
  CameraCarDef def(nullptr);
  CameraCarEntity entity(nullptr);
  EXPECT_EQ(def.GetUpdatePriority(), CameraEntity::kUpdateOrder);
  EXPECT_EQ(entity.GetUpdatePriority(), CameraEntity::kUpdateOrder);
}

}  // namespace
