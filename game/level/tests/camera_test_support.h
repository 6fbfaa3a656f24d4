/*
 * Gives the camera tests surroundings they control completely. Time, target poses and car state
 * are plain members that a test writes and the cameras read back through clock callbacks and
 * overridden getters, so a test sets the values first and then updates the camera. Boxes go
 * through shape text, shape definition and rigid body into a physics world that BoxWorld owns. For
 * set-ups read from records, one list of keys is built, edited by value, and then handed both to
 * the class declaration and to the entity writer, which must agree on its order.
 */
#pragma once

// The pieces the camera tests run on: clocks the test sets, a car whose chase state the test
// scripts frame by frame, a listener that records what the camera manager is told, and the
// record writer of chase set-ups (every key with a value, any left out).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/scene/camera.h"
#include "game/level/chase_camera_car.h"
#include "game/level/game_entity.h"
#include "game/level/tests/record_fixture.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace camera_test {

// The cameras' game and wall clocks, set by the test.
struct TestClocks {
  // Both times restart at zero because they are static and would otherwise carry over from an
  // earlier test in the same process.
  TestClocks() {
    game = 0;
    wall = 0;
    // The lambdas capture nothing and so can reach only static members, which is why game and wall
    // are static.
    kovo::SetCameraClocks([]() -> uint64_t { return game; }, []() -> int64_t { return wall; });
  }
  // Takes the callbacks out again. With two instances alive at once, the first one destroyed would
  // remove the clocks for both.
  ~TestClocks() { kovo::SetCameraClocks(nullptr, nullptr); }
  void Advance(int64_t ms) {
    // Moves both clocks by the same amount; to move one alone, write its member directly. The cast
    // keeps a negative step working through unsigned wrap-around: from 100, a step of -20 gives
    // 80.
    game += static_cast<uint64_t>(ms);
    wall += ms;
  }
  static inline uint64_t game = 0;
  static inline int64_t wall = 0;
};

// A camera target standing where the test puts it.
class StillTarget : public kovo::CameraTarget {
 public:
  kovo::math::Vec3 GetTargetPosition() const override { return position; }
  kovo::math::Quaternion GetTargetRotation() const override { return rotation; }
  // Heading and rotation are the same value here, so a test with this target cannot make them
  // differ.
  kovo::math::Quaternion GetTargetHeading() const override { return rotation; }
  float GetTargetSize() const override { return 1.0f; }
  kovo::math::Vec3 position;
  kovo::math::Quaternion rotation;
};

// A car entity whose chase state the test writes.
class ScriptedCar : public GameEntity, public ChaseCameraCar {
 public:
  ScriptedCar() : GameEntity(nullptr) {}
  // Returned by value, so a change to the state shows up only at the next call.
  ChaseCarState GetChaseState() const override { return state; }
  // Points into this car, so the car has to outlive any user of the target.
  kovo::CameraTarget* GetCameraTarget() override { return &target; }
  ChaseCarState state;
  StillTarget target;
};

// Everything the camera manager tells its listeners, as "push <name>" and "pop <name>".
class RecordingListener : public kovo::CameraManagerListener {
 public:
  // Registers itself with the manager and unregisters in the destructor, so the manager must
  // outlive the listener.
  explicit RecordingListener(kovo::CameraManager& manager) : manager_(manager) { manager.GetListeners().Add(this); }
  ~RecordingListener() override { manager_.GetListeners().Remove(this); }
  // Names are looked up when an event is logged, not when the log is read, so name a controller
  // before pushing it; until then it appears as "?".
  void Name(const kovo::CameraController* controller, std::string name) { names_[controller] = std::move(name); }
  void OnControllerPushed(kovo::CameraController* controller) override {
    // A push also records the blend time the manager reports at that moment, for example "push
    // chase 500"; a pop carries no number.
    log.push_back("push " + NameOf(controller) + " " + std::to_string(manager_.GetActiveBlendMs()));
  }
  void OnControllerPopped(kovo::CameraController* controller) override { log.push_back("pop " + NameOf(controller)); }
  std::string NameOf(const kovo::CameraController* controller) const {
    auto found = names_.find(controller);
    return found != names_.end() ? found->second : std::string("?");
  }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    // The swap leaves the log empty, so each call returns only the events since the previous one.
    taken.swap(log);
    return taken;
  }
  std::vector<std::string> log;

 private:
  kovo::CameraManager& manager_;
  std::map<const kovo::CameraController*, std::string> names_;
};

// A world of static boxes.
struct BoxWorld {
  kovo::physics::PhysicsRigidBody* Box(const kovo::math::Vec3& centre, const kovo::math::Vec3& size) {
    auto def = std::make_unique<kovo::physics::ShapeDef>();
    // Size x, y and z become width, length and height. std::to_string writes six decimals, so 0.02
    // becomes 0.020000 and anything below half a millionth becomes zero.
    const std::string xml = "<def><shape type=\"box\" width=\"" + std::to_string(size.x) + "\" length=\"" +
                            std::to_string(size.y) + "\" height=\"" + std::to_string(size.z) + "\"/></def>";
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(def->LoadFromText(xml.data(), xml.size()));
    kovo::physics::PhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(def.get(), 0));
    body->SetMotionType(kovo::physics::PhysicsRigidBody::kStatic);
    body->SetTransform(centre, kovo::math::Quaternion());
    factory.GetWorld()->AddObject(body);
    defs.push_back(std::move(def));
    return body;
  }
  // Takes the body out of the world only; its shape definition stays in defs until the BoxWorld is
  // destroyed.
  void Remove(kovo::physics::PhysicsRigidBody* body) { factory.GetWorld()->RemoveObject(body); }
  kovo::physics::PhysicsWorld* World() { return factory.GetWorld(); }
  // Declared before the factory so that it is destroyed after it: the factory was given raw
  // pointers to these definitions.
  std::vector<std::unique_ptr<kovo::physics::ShapeDef>> defs;
  kovo::physics::PhysicsFactory factory;
};

// One record key: its library type and its elements.
struct RecordKey {
  std::string name;
  uint32_t type;
  std::vector<std::string> elements;
};

inline RecordKey UIntKey(std::string name, int32_t v) {
  // Stored as a signed 32-bit integer, despite the name.
  return {std::move(name), orlet::test::kTInt32, {orlet::test::element::Int32(v)}};
}
inline RecordKey FloatKey(std::string name, float v) {
  return {std::move(name), orlet::test::kTFloat, {orlet::test::element::Float(v)}};
}
inline RecordKey BoolKey(std::string name, bool v) {
  return {std::move(name), orlet::test::kTInt8, {orlet::test::element::Int8(v ? 1 : 0)}};
}
inline RecordKey Vec3Key(std::string name, float x, float y, float z) {
  // Declared with the four-component type, but the element holds just three floats.
  return {std::move(name), orlet::test::kTVec4, {orlet::test::element::Floats({x, y, z})}};
}
inline RecordKey CurveKey(std::string name, const std::vector<std::pair<float, float>>& keys) {
  RecordKey key{std::move(name), orlet::test::kTVec4, {}};
  // One element of two floats per curve point, so {0, 0}, {200, 10} gives two elements and an
  // empty curve gives none.
  for (const auto& [x, y] : keys) key.elements.push_back(orlet::test::element::Floats({x, y}));
  return key;
}
inline RecordKey PathKey(std::string name, const std::string& path) {
  return {std::move(name), orlet::test::kTPath, {orlet::test::element::Path(path)}};
}

// Every key of a chase set-up, in reading order, with plain values: no lag, no lean, no extras.
inline std::vector<RecordKey> ChaseKeys() {
  return {
      UIntKey("CameraLeaningDelay", 0),        FloatKey("LeaningMinSpeed", 0.0f),
      FloatKey("LeaningMaxSpeed", 100.0f),     BoolKey("MaintainHorizont", true),
      FloatKey("Distance", 8.0f),              FloatKey("Height", 2.0f),
      FloatKey("Right", 0.25f),                FloatKey("HorizontalOffset", 0.5f),
      FloatKey("HorizontalOffsetWhenDrifting", 1.5f), FloatKey("HorizontalDelayOffsetWhenDrifting", 400.0f),
      FloatKey("HeightOffset", 1.0f),          FloatKey("RightOffset", 0.75f),
      FloatKey("LeaningDistance", 0.0f),       UIntKey("YawCorrectionDelay", 0),
      UIntKey("DefaultConfigCameraDelay", 1000), Vec3Key("SpeedAdditionalParameters", 0.0f, 0.0f, 0.0f),
      BoolKey("EnableCameraDelayWhenDrifting", false), FloatKey("LeaningDistanceWhenDrifting", 0.0f),
      UIntKey("YawCorrectionDelayWhenDrifting", 0), UIntKey("DriftingDeltaFovDelay", 0),
      FloatKey("DriftingDeltaFov", 10.0f),     FloatKey("DistanceWhenNitroing", 12.0f),
      FloatKey("HeightWhenNitroing", 3.0f),    UIntKey("YawCorrectionDelayWhenNitroing", 0),
      UIntKey("NitroingConfigCameraDelay", 500), Vec3Key("VibrationDeltasWhenNitroing", 0.25f, 0.0f, 0.0f),
      FloatKey("JumpMaximumAdditionalFov", 0.0f), FloatKey("JumpMaximumAdditionalDistance", 2.0f),
      FloatKey("JumpDistanceIncreaseDelay", 500.0f), FloatKey("JumpDistanceIncreaseTime", 1000.0f),
      UIntKey("JumpDistanceDecreaseTime", 500), FloatKey("HorizontalDelayTime", 0.0f),
      FloatKey("VerticalDelayTime", 0.0f),     BoolKey("TestCollisions", false),
      FloatKey("Fov", 60.0f),                  CurveKey("SpeedDeltaFovCurve", {{0.0f, 0.0f}, {200.0f, 10.0f}}),
      CurveKey("RollingCurve", {{0.0f, 0.0f}, {2.0f, 1.0f}}), CurveKey("RollingCurveForDrift", {{0.0f, 0.0f}, {2.0f, 2.0f}}),
      Vec3Key("NitroDeltaFov", 6.0f, 9.0f, 12.0f), UIntKey("NitroFovDelay", 250),
      FloatKey("MinShakeAmplitude", 1.0f),     FloatKey("MaxShakeAmplitude", 3.0f),
      FloatKey("ShakeFrequency", 20.0f),       UIntKey("MinShakeDuration", 200),
      UIntKey("MaxShakeDuration", 600),        FloatKey("VibrationMaxPitchIntensity", 0.5f),
      FloatKey("VibrationMinSpeedPercent", 20.0f), FloatKey("VibrationMaxSpeedPercent", 80.0f),
      FloatKey("DraftingDeltaFov", 4.0f),      UIntKey("DraftingDeltaFovTransition", 300),
      UIntKey("DraftingDeltaFovTransitionBack", 600),
  };
}

// The keys with one value replaced (or added).
inline std::vector<RecordKey> With(std::vector<RecordKey> keys, RecordKey key) {
  for (RecordKey& existing : keys) {
    if (existing.name == key.name) {
      // Replacing in place keeps the key's position: a new "Distance" stays fifth in the chase
      // list. The return must follow at once, since key has been moved from and its name can no
      // longer be compared.
      existing = std::move(key);
      return keys;
    }
  }
  keys.push_back(std::move(key));
  return keys;
}
inline std::vector<RecordKey> Without(std::vector<RecordKey> keys, const std::string& name) {
  std::vector<RecordKey> kept;
  for (RecordKey& key : keys) {
    // Drops every key of that name and keeps the order of the rest; an unknown name leaves the
    // list as it was.
    if (key.name != name) kept.push_back(std::move(key));
  }
  return kept;
}

// Declares a class of these keys in the fixture's library.
inline void AddClass(level_test::RecordFixture& records, const std::string& className, const std::vector<RecordKey>& keys) {
  std::vector<orlet::test::LibraryFileWriter::Def> defs;
  for (const RecordKey& key : keys) defs.push_back({key.name, key.type});
  records.library.AddClass(className, 0, defs);
}
// An entity of such a class with the keys' values.
inline level_test::EntityWriter Entity(const std::string& name, const std::vector<RecordKey>& keys) {
  level_test::EntityWriter entity(name);
  for (const RecordKey& key : keys) {
    level_test::ParamWriter param;
    for (const std::string& element : key.elements) param.Element(element);
    // Only the elements are written, without key name or type, so position is the link to the
    // class. Pass the same list, in the same order, to AddClass.
    entity.Param(param);
  }
  return entity;
}

}  // namespace camera_test
