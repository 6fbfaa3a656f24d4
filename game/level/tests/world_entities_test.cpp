/*
 * Exercises level entities with GoogleTest: switching by screen size, surface materials, timers,
 * visibility zones, ambient sound, player damage and markers. Where loading matters, a test
 * declares the record classes, writes a folder of records, loads it and looks the entities up by
 * name; then it drives them by direct calls or frames and compares flags, lists, counters and call
 * logs. The material registry, the visibility map and the timer counter are reached through static
 * access, so the order in which objects are built and destroyed inside a test is part of what is
 * tested.
 */
#include "game/level/world_entities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/level/auto_activated_entity.h"
#include "game/level/physics_material.h"
#include "game/level/timer_entity.h"
#include "game/level/visibility_zone.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"

namespace {

using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FakeSoundLink;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::RecordingScriptHost;
using level_test::TestApplication;
using level_test::TestLevel;
using orlet::test::kTFloat;
using orlet::test::kTInt32;
using orlet::test::kTScript;
using orlet::test::kTString;
using orlet::test::kTVec4;
namespace element = orlet::test::element;

// Classification ---------------------------------------------------------------------------------

TEST(ActivationClass, ScreenSizeAgainstTheThresholds) {
  // With fov = pi / 2, tan(fov / 2) = 1 and the size is (r / d)^2.
  const float fov = kovo::math::kHalfPi;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* why;
    float radius, distance, fov;
    uint32_t activationClass;
  };
  // Each threshold is approached from both sides: at distance 9.99 the size is about 0.01002, at
  // 10.01 about 0.00998. The narrow lens has tan(fov / 2) = 0.5, which halves the effective
  // distance, so 50.01 behaves like 25.005 and gives about 0.0016, class 1 instead of 2. In the
  // last row the formula becomes 0 / 0, which is not a number, and so it must land in class 0 like
  // the NaN radius.
  const Case cases[] = {
      {"just above 0.01", 1.0f, 9.99f, fov, 0},
      {"just below 0.01", 1.0f, 10.01f, fov, 1},
      {"just above 0.0004", 1.0f, 49.99f, fov, 1},
      {"just below 0.0004", 1.0f, 50.01f, fov, 2},
      {"just above 0.0001", 1.0f, 99.99f, fov, 2},
      {"just below 0.0001", 1.0f, 100.01f, fov, 3},
      {"a narrow lens makes things larger", 1.0f, 50.01f, 2.0f * std::atan(0.5f), 1},
      {"a camera at the centre is inside", 3.0f, 0.0f, fov, 0},
      {"a point at the camera is inside too", 0.0f, 0.0f, fov, 0},
      {"a point away from the camera is out", 0.0f, 5.0f, fov, 3},
      {"an infinite radius is near", inf, 5.0f, fov, 0},
      {"a radius that is not a number is near", nan, 5.0f, fov, 0},
      {"a zero field of view with a zero radius is near", 0.0f, 5.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyActivation(c.radius, c.distance, c.fov), c.activationClass) << c.why;
  }
}

TEST(ActivationClass, WhatEachClassSwitches) {
  struct Case {
    uint32_t activationClass;
    bool inside;
    bool visible, render, active;
  };
  // The inside flag makes a difference for class 1 only, where it decides whether the entity is
  // active. Class 2 stays drawn but inactive even from inside, and class 3 switches everything
  // off. The row with 7 fixes that numbers beyond 3 behave like 3.
  const Case cases[] = {
      {0, false, true, true, true},  {1, true, true, true, true},   {1, false, true, true, false},
      {2, true, true, true, false},  {3, true, false, false, false}, {7, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activationClass);
    const ActivationSwitches s = GetActivationSwitches(c.activationClass, c.inside);
    EXPECT_EQ(s.visible, c.visible);
    EXPECT_EQ(s.wantsRender, c.render);
    EXPECT_EQ(s.active, c.active);
  }
}

// Smallest concrete auto-activated entity: it has no record behind it, and its radius is a
// constant, so the tests can apply classes directly without any geometry.
class Sized : public AutoActivatedEntity {
 public:
  Sized() : AutoActivatedEntity(nullptr) { SetName("sized"); }
  void UpdateActivationRadius() override { SetActivationRadius(2.0f); }
};

TEST(ActivationClass, ApplyingAClassSwitchesTheEntityAndItsLists) {
  // The level is declared before the entity so that it is destroyed after it; an entity being
  // destroyed still has to take itself off the level's lists.
  TestLevel level;
  Sized entity;
  entity.ApplyActivationClass(0, false);
  EXPECT_EQ(level.updateList.size(), 1u);
  EXPECT_EQ(level.renderList.size(), 1u);
  // Class 2 takes the entity off the update list but leaves it on the render list; class 3 then
  // removes it from there too and clears the visible flag. Going through the classes in this order
  // shows that the two lists are handled independently.
  entity.ApplyActivationClass(2, false);
  EXPECT_TRUE(level.updateList.empty());
  EXPECT_EQ(level.renderList.size(), 1u);
  entity.ApplyActivationClass(3, false);
  EXPECT_TRUE(level.renderList.empty());
  EXPECT_FALSE(entity.HasFlag(orlet::DataEntity::FlagVisible));
  EXPECT_EQ(entity.GetActivationClass(), 3u);
}

TEST(ActivationClass, ADestroyedEntityLeavesTheAutoActivatedList) {
  TestLevel level;
  auto entity = std::make_unique<Sized>();
  Sized other;
  level.AddAutoActivated(entity.get(), true);
  level.AddAutoActivated(&other, true);
  // The destructor itself must remove the entity, as nothing else tells the level; a pointer left
  // in the list would dangle. The second entity shows that only the destroyed one goes.
  entity.reset();
  ASSERT_EQ(level.autoList.size(), 1u);
  EXPECT_EQ(level.autoList[0], &other);
}

TEST(ActivationClass, TheTriggerRadiusFeedsTheClassification) {
  TestLevel level;
  class Volume : public TriggerBase {
   public:
    Volume() : TriggerBase(nullptr) {}
    void OnEnter(GameEntity*) override {}
    void OnExit(GameEntity*) override {}
  } volume;
  volume.CreateVolume(TriggerBase::kShapeSphere, Vec3(2, 2, 2));
  // Bounds of a sphere of radius 1: a diagonal of 2 sqrt(3), half of it sqrt(3).
  const float radius = volume.GetActivationRadius();
  EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5f);
  // The distance is a multiple of the radius, so the size depends on the factor alone: 1 / 9.9² is
  // about 0.0102, above 0.01, and 1 / 10.1² is about 0.0098, below it. A radius taken from
  // anything but the bounds' half diagonal would already fail the check before.
  EXPECT_EQ(ClassifyActivation(radius, radius * 9.9f, kovo::math::kHalfPi), 0u);
  EXPECT_EQ(ClassifyActivation(radius, radius * 10.1f, kovo::math::kHalfPi), 1u);
}

// Surface materials --------------------------------------------------------------------------------

std::vector<orlet::test::LibraryFileWriter::Def> MaterialDefs() {
  std::vector<orlet::test::LibraryFileWriter::Def> defs = {
      {"CollisionMaterial", kTInt32}, {"FrictionChassis", kTFloat},     {"FrictionWheels", kTFloat},
      {"VibrationStrengthPrct", kTFloat}, {"SpeedMax0", kTFloat},        {"SpeedMax2", kTFloat},
      {"DirEffectStart0", kTVec4},     {"TireMarksColor", kTVec4},       {"DirtPerSecond", kTFloat},
      {"DamagePoints", kTInt32},
  };
  for (const char* prefix : {"TyreParticle", "DriftParticle", "SwitchingLane", "ChassisGroundParticle"}) {
    for (int band = 0; band < 3; ++band) {
      for (int variant = 0; variant < 2; ++variant) {
        defs.push_back({std::string(prefix) + "V" + std::to_string(band) + "E" + std::to_string(variant), kTString});
      }
    }
  }
  return defs;
}

// A material record of an id with every particle name set to "<prefix>V<b>E<v>" except where
// empty is asked for.
EntityWriter MaterialRecord(const char* name, int32_t id) {
  EntityWriter record(name);
  record.Param(ParamWriter().Int32(id))
      .Param(ParamWriter().Float(0.5f))
      .Param(ParamWriter().Float(1.25f))
      .Param(ParamWriter().Float(40.0f))
      .Param(ParamWriter().Float(30.0f))
      .Param(ParamWriter().Float(90.0f))
      .Param(ParamWriter().Element(element::Floats({1, 2, 3})))
      .Param(ParamWriter().Element(element::Floats({0.1f, 0.2f, 0.3f})))
      .Param(ParamWriter().Float(50.0f))
      .Param(ParamWriter().Int32(12));
  for (const char* prefix : {"TyreParticle", "DriftParticle", "SwitchingLane", "ChassisGroundParticle"}) {
    for (int band = 0; band < 3; ++band) {
      for (int variant = 0; variant < 2; ++variant) {
        // Leaves the second variant of the last band empty for each prefix, so that band 2 must
        // come back with one name and not with two, one of them blank.
        const bool empty = band == 2 && variant == 1;
        // The value is the prefix followed by the band and variant digits, for example
        // "DriftParticle10" for band 1, variant 0, so an expected string tells exactly which
        // parameter it came from.
        record.Param(ParamWriter().Str(empty ? "" : std::string(prefix) + std::to_string(band) + std::to_string(variant)));
      }
    }
  }
  return record;
}

// Turns the engine's strings into standard ones so that whole lists can be compared, order and
// length included, with readable output on failure.
std::vector<std::string> Names(const std::vector<kovo::String>& names) {
  std::vector<std::string> out;
  for (const kovo::String& name : names) out.push_back(name.ToStdString());
  return out;
}

TEST(PhysicsMaterials, IdsAndParticleNames) {
  struct Case {
    int32_t given;
    int32_t id;
    bool groundNames;  // all 24 names read, else the tyre names as chassis-ground names
  };
  // The rows sit on the edges of the id ranges. Ids 0 to 19 fill all four effects, 20 to 32 keep
  // their id but use only the tyre names, as chassis-ground particles, and anything outside 0 to
  // 32 is stored as -1 and treated like the second group.
  const Case cases[] = {{-1, -1, false}, {0, 0, true}, {19, 19, true}, {20, 20, false},
                        {21, 21, false}, {32, 32, false}, {33, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // A new level, registry and record set for each row, so that no material from an earlier id is
    // still registered or found under the name "m".
    TestLevel level;
    PhysicsMaterialRegistry registry;
    RecordFixture records;
    records.library.AddClass("PhysicsMaterialDef", 0, MaterialDefs());
    FolderWriter top("Top");
    top.AddEntity("PhysicsMaterialDef", MaterialRecord("m", c.given));
    ASSERT_TRUE(records.Load(top));
    PhysicsMaterialDef* def = static_cast<PhysicsMaterialDef*>(records.Find("m"));
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->GetTypeName(), "GameEntity");
    EXPECT_EQ(def->GetCollisionMaterial(), c.id);
    EXPECT_FLOAT_EQ(def->GetChassisFriction(), 0.5f);
    EXPECT_FLOAT_EQ(def->GetWheelFriction(), 1.25f);
    // The record holds percentages and the entity fractions: 40 becomes 0.4 here, the speeds 30
    // and 90 become 0.3 and 0.9, and 50 dirt per second becomes 0.5. Friction and damage points
    // are taken over unscaled.
    EXPECT_FLOAT_EQ(def->GetVibrationStrength(), 0.4f);
    EXPECT_EQ(def->GetSpeedBands(), (std::vector<float>{0.3f, 0.9f}));
    ASSERT_EQ(def->GetDirEffectStarts().size(), 1u);
    EXPECT_EQ(def->GetDirEffectStarts()[0], Vec3(1, 2, 3));
    // No end vector is declared in the class, so the start vector alone must be read without
    // inventing a matching end.
    EXPECT_TRUE(def->GetDirEffectEnds().empty());
    EXPECT_FLOAT_EQ(def->GetTyreMarkColor().z, 0.3f);
    EXPECT_FLOAT_EQ(def->GetDirtPerSecond(), 0.5f);
    EXPECT_EQ(def->GetDamagePoints(), 12u);
    using Effect = PhysicsMaterialDef::Effect;
    if (c.groundNames) {
      EXPECT_EQ(Names(def->GetParticles(Effect::kTyre, 0)), (std::vector<std::string>{"TyreParticle00", "TyreParticle01"}));
      EXPECT_EQ(Names(def->GetParticles(Effect::kDrift, 1)), (std::vector<std::string>{"DriftParticle10", "DriftParticle11"}));
      EXPECT_EQ(Names(def->GetParticles(Effect::kLaneChange, 2)), (std::vector<std::string>{"SwitchingLane20"}));
      EXPECT_EQ(Names(def->GetParticles(Effect::kChassisGround, 0)),
                (std::vector<std::string>{"ChassisGroundParticle00", "ChassisGroundParticle01"}));
    } else {
      EXPECT_EQ(Names(def->GetParticles(Effect::kChassisGround, 0)), (std::vector<std::string>{"TyreParticle00", "TyreParticle01"}));
      EXPECT_EQ(Names(def->GetParticles(Effect::kChassisGround, 2)), (std::vector<std::string>{"TyreParticle20"}));
      EXPECT_TRUE(def->GetParticles(Effect::kTyre, 0).empty());
      EXPECT_TRUE(def->GetParticles(Effect::kDrift, 0).empty()) << "the drift names are ignored";
      EXPECT_TRUE(def->GetParticles(Effect::kLaneChange, 1).empty());
    }
  }
}

TEST(PhysicsMaterials, TheRegistryFindsByIdWithoutFlagBits) {
  TestLevel level;
  PhysicsMaterialRegistry registry;
  RecordFixture records;
  records.library.AddClass("PhysicsMaterialDef", 0, MaterialDefs());
  FolderWriter top("Top");
  top.AddEntity("PhysicsMaterialDef", MaterialRecord("first5", 5))
      .AddEntity("PhysicsMaterialDef", MaterialRecord("second5", 5))
      .AddEntity("PhysicsMaterialDef", MaterialRecord("wall", 21))
      .AddEntity("PhysicsMaterialDef", MaterialRecord("unset", 40));
  ASSERT_TRUE(records.Load(top));
  struct Case {
    int32_t id;
    const char* found;
  };
  // Bits 8 to 13 of the asked id are ignored: 0x1205 becomes 5 and 0x3F15 becomes 0x15 = 21, the
  // wall. Bit 14 is not, so 0x4005 finds nothing. Of two materials with id 5 the first in the
  // folder wins. The record with 40 is out of range, and asking for -1 must not return it.
  const Case cases[] = {{0x1205, "first5"}, {5, "first5"}, {0x4005, nullptr}, {0x3F15, "wall"}, {-1, nullptr}, {6, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    PhysicsMaterialDef* def = registry.Find(c.id);
    if (c.found == nullptr) {
      EXPECT_EQ(def, nullptr);
    } else {
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->GetName(), c.found);
    }
  }
}

TEST(PhysicsMaterials, MaterialsAndRegistryForgetEachOther) {
  TestLevel level;
  auto registry = std::make_unique<PhysicsMaterialRegistry>();
  {
    PhysicsMaterialDef def(nullptr);
    registry->Register(&def);
    EXPECT_EQ(registry->GetCount(), 1u);
  }
  EXPECT_EQ(registry->GetCount(), 0u) << "a destroyed material leaves the registry";
  EXPECT_EQ(registry->Find(-1), nullptr);
  registry.reset();
  EXPECT_EQ(PhysicsMaterialRegistry::GetInstance(), nullptr);
  PhysicsMaterialDef late(nullptr);
  late.Init();  // without a registry: nothing to register with
  // Two registries alive at once: the later one takes over the static pointer, and destroying it
  // sets the pointer to null instead of handing it back to the earlier one, which still exists.
  PhysicsMaterialRegistry other;
  {
    PhysicsMaterialRegistry replaced;
    EXPECT_EQ(PhysicsMaterialRegistry::GetInstance(), &replaced);
  }
  EXPECT_EQ(PhysicsMaterialRegistry::GetInstance(), nullptr) << "the pointer was the later registry's";
}

// Timer entity -------------------------------------------------------------------------------------

struct TimerWorld {
  explicit TimerWorld(bool withHost, bool withScript) {
    app.SetStepUs(20000);
    if (withHost) level.scriptHost = &host;
    // Assigning replaces the contents of the member in place, so the pointer already given to the
    // level stays valid.
    if (!withScript) host = RecordingScriptHost(std::vector<std::string>());
    records.library.AddClass("timer", 0, {{"OnTimer", kTScript}});
    FolderWriter top("Top");
    top.AddEntity("timer", EntityWriter("clock").Param(ParamWriter().Element(element::Script("x = 1"))));
    loaded = records.Load(top);
    timer = records.Find("clock");
  }
  void Frames(int n) {
    // Passes the same 20 ms as the application step set in the constructor; the two have to agree
    // for the timer arithmetic in the tests to hold.
    for (int i = 0; i < n; ++i) level.Frame(20);
  }
  TestApplication app;
  TestLevel level;
  RecordingScriptHost host;
  RecordFixture records;
  bool loaded = false;
  GameEntity* timer = nullptr;
};

TEST(TimerEntity, ArmedItRunsOnTimerOnce) {
  TimerWorld world(true, true);
  ASSERT_TRUE(world.loaded);
  ASSERT_NE(world.timer, nullptr);
  EXPECT_STREQ(world.timer->GetTypeName(), "GameEntity");
  EXPECT_FALSE(world.timer->HasFlag(orlet::DataEntity::FlagEnabled)) << "unarmed after Init: disabled";
  EXPECT_TRUE(world.level.updateList.empty());
  // 50 ms run out during the third 20 ms frame (30, 10, -10). The seven frames after that must not
  // call OnTimer again. The StopAll in the expected log comes from the load, which leaves an
  // unarmed timer disabled.
  world.timer->SetTimer(50);
  world.timer->SetEnabled(true);
  world.Frames(10);
  EXPECT_EQ(world.host.log.calls, (std::vector<std::string>{"clock.Compile()", "clock.StopAll()", "clock.OnTimer()"}));
}

TEST(TimerEntity, DisablingDisarmsAndStopsTheScripts) {
  TimerWorld world(true, true);
  world.timer->SetTimer(50);
  world.timer->SetEnabled(true);
  world.Frames(1);
  world.timer->SetEnabled(false);
  EXPECT_EQ(world.timer->GetTimer(), 0);
  // Enabling again does not bring the old time back: disabling has set it to 0, so ten more frames
  // pass without OnTimer. The second StopAll in the log is from the disabling.
  world.timer->SetEnabled(true);
  world.Frames(10);
  EXPECT_EQ(world.host.log.calls,
            (std::vector<std::string>{"clock.Compile()", "clock.StopAll()", "clock.StopAll()"}));
}

TEST(TimerEntity, WithoutAScriptOrAHostNothingRuns) {
  for (const bool withHost : {false, true}) {
    SCOPED_TRACE(withHost);
    TimerWorld world(withHost, false);
    ASSERT_NE(world.timer, nullptr);
    EXPECT_EQ(world.timer->GetScriptComponent() != nullptr, withHost);
    world.timer->SetTimer(10);
    world.timer->SetEnabled(true);
    world.Frames(3);
    // One step takes 10 to 10 - 20 = -10, and the two later frames leave it there: the countdown
    // stops once it has expired, even when there is nothing to run.
    EXPECT_EQ(world.timer->GetTimer(), -10);
    // A call mentioning OnTimer is accepted only if its text also contains "missing"; any other
    // OnTimer entry fails.
    for (const std::string& call : world.host.log.calls) EXPECT_EQ(call.find("OnTimer") == std::string::npos || call.find("missing") != std::string::npos, true) << call;
  }
}

TEST(TimerEntity, TheSharedCounterCountsExpiriesUntilTheLevelsStep) {
  struct Case {
    const char* why;
    int32_t start;
    int32_t afterExpiry;
    int32_t afterStep;
  };
  const Case cases[] = {
      {"an expiry counts one, the step clears it", 0, 1, 0},
      {"counting on from an earlier expiry", 4, 5, 0},
      {"a negative counter stays through both", -3, -3, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TimerWorld world(true, true);
    ASSERT_NE(world.timer, nullptr);
    TimerEntity::SetSharedCounter(c.start);
    world.timer->SetTimer(30);
    world.timer->SetEnabled(true);
    // The 30 ms timer expires in the second frame (10, then -10). The count survives the third
    // frame and is cleared only by the level's own Update below, so others can read it in between.
    world.Frames(3);
    EXPECT_EQ(TimerEntity::GetSharedCounter(), c.afterExpiry);
    world.level.Update(20);
    EXPECT_EQ(TimerEntity::GetSharedCounter(), c.afterStep);
    // The counter is static and outlives the world, so it is put back for the next case and for
    // other tests.
    TimerEntity::SetSharedCounter(0);
  }
}

// Visibility zones ---------------------------------------------------------------------------------

// Zones za and zb over groups g1 and g2: za wants g1, zb wants g1 and g2.
struct ZoneWorld {
  explicit ZoneWorld(bool withMap, std::vector<std::string> extraMultilayer = {}) {
    if (withMap) {
      map = std::make_unique<VisibilityZoneMap>();
    } else {
      // A map made and destroyed after the level's leaves none current.
      VisibilityZoneMap gone;
    }
    records.library.AddClass("visibilityzone", 0, {{"Shape", kTInt32}}).AddClass("group", LevelEntityFactory::kPlainEntityKind, {});
    FolderWriter top("Top");
    top.AddEntity("visibilityzone", EntityWriter("za").Param(ParamWriter().Int32(0)))
        .AddEntity("visibilityzone", EntityWriter("zb").Param(ParamWriter().Int32(0)))
        .AddEntity("visibilityzone", EntityWriter("lonely").Param(ParamWriter().Int32(0)))
        .AddEntity("group", EntityWriter("g1"))
        .AddEntity("group", EntityWriter("g2"))
        .AddMultilayer(orlet::test::MultilayerRecord("Zones", {"za", "zb"}, {"g1", "g2", "nowhere"}, {{1, 0, 1}, {1, 1, 1}}));
    if (!extraMultilayer.empty()) {
      top.AddMultilayer(orlet::test::MultilayerRecord("Again", extraMultilayer, {"g2"}, {{1}}));
    }
    loaded = records.Load(top);
    za = records.FindAs<VisibilityZone>("za");
    zb = records.FindAs<VisibilityZone>("zb");
    lonely = records.FindAs<VisibilityZone>("lonely");
    g1 = static_cast<orlet::Entity*>(records.database.FindEntityByName("g1"));
    g2 = static_cast<orlet::Entity*>(records.database.FindEntityByName("g2"));
  }
  bool Shown(orlet::Entity* e) const { return e->HasFlag(orlet::DataEntity::FlagVisible); }

  TestLevel level;
  // Declared after the level, so this map is the later of the two to become current, and it is
  // destroyed before the level.
  std::unique_ptr<VisibilityZoneMap> map;
  RecordFixture records;
  bool loaded = false;
  VisibilityZone* za = nullptr;
  VisibilityZone* zb = nullptr;
  VisibilityZone* lonely = nullptr;
  orlet::Entity* g1 = nullptr;
  orlet::Entity* g2 = nullptr;
};

TEST(VisibilityZones, OverlappingZonesCountTheirWantedGroups) {
  ZoneWorld world(true);
  ASSERT_TRUE(world.loaded);
  ASSERT_NE(world.za, nullptr);
  EXPECT_EQ(world.za->GetClassName(), "triggerBase");
  EXPECT_EQ(world.za->GetClientMask(), 5u);
  EXPECT_FALSE(world.Shown(world.g1)) << "Start hides the groups";
  EXPECT_FALSE(world.Shown(world.g2));
  GameEntity player(nullptr);
  world.za->OnEnter(&player);
  EXPECT_TRUE(world.Shown(world.g1));
  EXPECT_FALSE(world.Shown(world.g2));
  world.zb->OnEnter(&player);
  EXPECT_TRUE(world.Shown(world.g2));
  // Both zones are on, so g1 counts 2 and g2 counts 1. Leaving za brings g1 to 1, still shown, and
  // leaving zb brings both to 0 and hides them. The extra exit at the end must not push a count
  // below 0, or the next enter would no longer show the group.
  EXPECT_EQ(world.map->GetCount(world.g1), 2);
  world.za->OnExit(&player);
  EXPECT_TRUE(world.Shown(world.g1)) << "zb still wants g1";
  world.zb->OnExit(&player);
  EXPECT_FALSE(world.Shown(world.g1));
  EXPECT_FALSE(world.Shown(world.g2));
  world.zb->OnExit(&player);
  EXPECT_EQ(world.map->GetCount(world.g2), 0) << "an off without an on is ignored";
}

TEST(VisibilityZones, ThePlayerAndACameraInOneZoneNeedTwoExits) {
  ZoneWorld world(true);
  ASSERT_TRUE(world.loaded);
  world.za->SetEnabled(true);
  GameEntity player(nullptr), camera(nullptr);
  // Contacts are gathered between updates, and Update turns the differences into enters and exits.
  // The first update sees two newcomers, the second misses the player, the third misses the camera
  // as well. Each occupant counts for itself, so g1 is hidden only after the third.
  world.za->OnContact(&player, nullptr);
  world.za->OnContact(&camera, nullptr);
  world.za->Update();
  world.za->OnContact(&camera, nullptr);
  world.za->Update();
  EXPECT_TRUE(world.Shown(world.g1)) << "the camera is still inside";
  world.za->Update();
  EXPECT_FALSE(world.Shown(world.g1));
}

TEST(VisibilityZones, ZonesInNoneOrSeveralMultilayersSwitchNothing) {
  ZoneWorld world(true, {"zb"});
  ASSERT_TRUE(world.loaded);
  EXPECT_EQ(world.lonely->GetMultilayer(), nullptr);
  EXPECT_EQ(world.zb->GetMultilayer(), nullptr) << "zb is in two multilayers";
  EXPECT_NE(world.za->GetMultilayer(), nullptr);
  GameEntity player(nullptr);
  world.lonely->OnEnter(&player);
  world.zb->OnEnter(&player);
  // g2 is wanted by zb alone, so it would be visible if zb still switched its groups while
  // belonging to two multilayers.
  EXPECT_FALSE(world.Shown(world.g2));
}

TEST(VisibilityZones, WithoutAMapZonesDoNothing) {
  ZoneWorld world(false);
  ASSERT_TRUE(world.loaded);
  GameEntity player(nullptr);
  world.za->OnEnter(&player);
  EXPECT_FALSE(world.Shown(world.g1));
  {
    VisibilityZoneMap map;
    EXPECT_EQ(VisibilityZoneMap::GetInstance(), &map);
  }
  EXPECT_EQ(VisibilityZoneMap::GetInstance(), nullptr);
}

// Ambient sound, player damage ---------------------------------------------------------------------

TEST(AmbientSound, OneSoundAtATimeWithItsFades) {
  TestLevel level;
  FakeSoundLink sounds;
  RecordFixture records;
  records.library.AddClass("AmbientSound", 0, {{"Shape", kTInt32}, {"AmbientSound", kTString}, {"FadeIn", kTInt32}, {"FadeOut", kTInt32}});
  FolderWriter top("Top");
  top.AddEntity("AmbientSound", EntityWriter("birds")
                                    .Param(ParamWriter().Int32(1))
                                    .Param(ParamWriter().Str("amb_birds"))
                                    .Param(ParamWriter().Int32(300))
                                    .Param(ParamWriter().Int32(1500)));
  ASSERT_TRUE(records.Load(top));
  AmbientSoundEntity* ambient = records.FindAs<AmbientSoundEntity>("birds");
  ASSERT_NE(ambient, nullptr);
  EXPECT_EQ(ambient->GetClientMask(), 4u);
  EXPECT_EQ(ambient->GetClassName(), "triggerBase");
  GameEntity camera(nullptr);

  ambient->OnEnter(&camera);
  ambient->OnEnter(&camera);  // playing: nothing
  EXPECT_EQ(ambient->GetSoundId(), 100);
  ambient->OnExit(&camera);
  EXPECT_EQ(ambient->GetSoundId(), -1);
  ambient->OnExit(&camera);  // nothing playing: nothing
  ambient->OnEnter(&camera);
  // The fake numbers its sounds from 100, so 101 is the second one. A sound that ended by itself
  // keeps its id in the entity; the exit sends no stop, and the next enter may start a new one
  // because this one no longer plays.
  sounds.sounds[101].playing = false;  // it ended by itself
  ambient->OnExit(&camera);
  EXPECT_EQ(ambient->GetSoundId(), 101) << "an ended sound is not stopped";
  sounds.failPlays = true;
  ambient->OnEnter(&camera);
  EXPECT_EQ(ambient->GetSoundId(), -1);
  sounds.failPlays = false;
  ambient->OnEnter(&camera);
  EXPECT_EQ(ambient->GetSoundId(), 102) << "a failed start is tried again at the next enter";
  // One line per request that reached the sound link: 100 started and stopped, 101 started, the
  // failed start, then 102. The failed start is logged but uses up no id. The fade-in is passed on
  // as 300, while the fade-out of 1500 arrives as 1.5.
  const std::vector<std::string> expected = {"play amb_birds fade 300", "stop 100 fade 1.500000", "play amb_birds fade 300",
                                             "play amb_birds fade 300", "play amb_birds fade 300"};
  EXPECT_EQ(sounds.log, expected);
}

TEST(PlayerDamage, TheFlagLapsesAfterHalfASecondUnlessHeld) {
  TestApplication app;
  app.SetStepUs(30000);
  PlayerDamager damager;
  damager.SetDamaging(true, false);
  for (int i = 0; i < 16; ++i) damager.Update();
  EXPECT_TRUE(damager.IsDamaging()) << "480 ms keep it, and asking restarts the count";
  // The IsDamaging call above set the count back to 0, so these 16 steps of 30 ms reach 480 again
  // and not 960. GetElapsedMs reads without restarting, which is why it is used wherever the count
  // itself matters.
  for (int i = 0; i < 16; ++i) damager.Update();
  EXPECT_EQ(damager.GetElapsedMs(), 480u);
  damager.Update();
  EXPECT_FALSE(damager.IsDamaging()) << "the 17th step, 510 ms, clears it";

  app.SetStepUs(25000);
  damager.SetDamaging(true, false);
  for (int i = 0; i < 20; ++i) damager.Update();
  EXPECT_EQ(damager.GetElapsedMs(), 500u) << "exactly 500 ms does not exceed the lapse";
  damager.Update();
  EXPECT_FALSE(damager.IsDamaging());

  // Holding alone is enough to count as damaging, even with the first argument false, and 40 steps
  // of 25 ms, a full second, do not end it. Only Reset does so below, clearing the hold together
  // with the flag.
  damager.SetDamaging(false, true);
  for (int i = 0; i < 40; ++i) damager.Update();
  EXPECT_TRUE(damager.IsDamaging()) << "held";
  damager.SetDamaging(true, true);
  for (int i = 0; i < 40; ++i) damager.Update();
  EXPECT_EQ(damager.GetElapsedMs(), 0u) << "held does not count";
  damager.Reset();
  EXPECT_FALSE(damager.IsDamaging());
  EXPECT_EQ(damager.GetPlayerDamager(), &damager);
  EXPECT_STREQ(damager.GetTypeName(), "PlayerDamager");
}

TEST(Marker, IsAGameEntityOfItsOwnType) {
  TestLevel level;
  RecordFixture records;
  records.library.AddClass("marker", 0, {});
  FolderWriter top("Top");
  top.AddEntity("marker", EntityWriter("spawn").Position({1, 2, 3}));
  ASSERT_TRUE(records.Load(top));
  Marker* marker = records.FindAs<Marker>("spawn");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetPosition(), Vec3(1, 2, 3));
  // The marker is found as its own type and still has to pass as a GameEntity, so code that
  // handles entities in general accepts it.
  EXPECT_TRUE(marker->IsKindOf(GameEntity::GetStaticTypeId()));
}

}  // namespace
