/*
 * Runs the level object through its whole life with fakes around it: entity lists, the factory,
 * loading and teardown, the focused car, distance-based activation, the update step, contacts from
 * Bullet, colour grading, the debugger's Lua hook, fog and rendering. Fakes for the race, gameplay
 * and listeners write into one shared call log, so a comparison of logs checks the order of calls
 * as well as the calls. The usual order is SetDatabase, loading the records, OnLevelLoaded,
 * FinishLoading and StartRace, after which Update and Render drive the frames. Objects that the
 * level points to are taken out again before they go out of scope. Matrix, size and script results
 * are compared with GLM and the Lua C API instead of stored numbers.
 */
#include "game/level/game_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/core/application.h"
#include "engine/core/game_random.h"
#include "engine/core/stat_server.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/physics_world.h"
#include "engine/ps/particle_mgr.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/app/performance_settings.h"
#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "game/level/auto_activated_entity.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/track_chunk.h"
#include <typeinfo>
#include "game/level/deco.h"
#include "game/missions/script_component.h"
#include "game/level/level_records.h"
#include "game/level/script_host.h"
#include "game/level/tests/level_fakes.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/trigger_base.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using level_test::CallLog;
using level_test::EntityWriter;
using level_test::FakeGameplay;
using level_test::FolderWriter;
using level_test::LoggingEntity;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::RecordingFocusListener;
using level_test::RecordingRaceLink;
using level_test::TestApplication;
using orlet::test::kTFloat;
using orlet::test::kTInt8;
using orlet::test::kTPath;
using orlet::test::kTString;

// A fixed picture of 640 by 480. Tests that measure against the view need a known size, and
// ScreenScope installs this function for the length of a test.
kovo::scene::ScreenInfo TestScreen() {
  kovo::scene::ScreenInfo info;
  info.width = 640;
  info.height = 480;
  return info;
}

// A screen for the cameras while a test runs.
struct ScreenScope {
  ScreenScope() { kovo::scene::SetScreenSource(TestScreen); }
  ~ScreenScope() { kovo::scene::SetScreenSource(nullptr); }
};

// An auto-activated entity of a fixed radius.
class Sphere : public AutoActivatedEntity {
 public:
  Sphere(const char* name, float radius) : AutoActivatedEntity(nullptr) {
    SetName(kovo::String(name));
    SetActivationRadius(radius);
  }
  // Does nothing, so the radius given to the constructor stays in force. The distance limits in
  // the activation tests are worked out for that radius.
  void UpdateActivationRadius() override {}
};

// A trigger that only keeps its contacts.
class ProbeTrigger : public TriggerBase {
 public:
  explicit ProbeTrigger(const char* name) : TriggerBase(nullptr) { SetName(kovo::String(name)); }
  void OnEnter(GameEntity*) override {}
  void OnExit(GameEntity*) override {}
  // Compares addresses and not names. A null partner matches a contact that was stored without an
  // entity.
  bool Touches(const GameEntity* partner) const {
    for (const Contact& contact : GetContacts()) {
      if (contact.partner == partner) return true;
    }
    return false;
  }
};

class Plain : public GameEntity {
 public:
  explicit Plain(const char* name) : GameEntity(nullptr) { SetName(kovo::String(name)); }
};

// Two conditions make an entity active: the enabled flag and the wish to be updated. Having just
// one of them does not count.
bool IsActive(const GameEntity& entity) { return entity.HasFlag(orlet::DataEntity::FlagEnabled) && entity.WantsUpdate(); }

// Lists -------------------------------------------------------------------------------------------

TEST(GameLevelLists, MembershipAndDirtyBytes) {
  // The dirty flag tells UpdateEntities to sort before it runs the list. Listing an entity that is
  // already there still sets the flag, while unlisting one that is not there does not.
  TestApplication app;
  GameLevel level;
  Plain a("a"), b("b");

  level.SetEntityUpdateListed(&a, true);
  level.UpdateEntities();  // sorts and clears the dirty byte
  EXPECT_FALSE(level.IsUpdateListDirty());
  level.SetEntityUpdateListed(&a, true);
  EXPECT_EQ(level.GetUpdateList(), std::vector<GameEntity*>{&a}) << "listing twice keeps one entry";
  EXPECT_TRUE(level.IsUpdateListDirty()) << "but marks the list dirty";

  level.UpdateEntities();
  // The entity b has never been listed. The list was cleaned by the update just before, so any
  // dirty mark seen below would come from this call.
  level.SetEntityUpdateListed(&b, false);
  EXPECT_EQ(level.GetUpdateList(), std::vector<GameEntity*>{&a}) << "unlisting an absent entity changes nothing";
  EXPECT_FALSE(level.IsUpdateListDirty()) << "and does not mark the list";

  level.SetEntityRenderListed(&a, true);
  level.SetEntityRenderListed(&b, true);
  level.SetEntityRenderListed(&a, false);
  EXPECT_EQ(level.GetRenderList(), std::vector<GameEntity*>{&b});
  EXPECT_TRUE(level.IsRenderListDirty());
  level.SetEntityUpdateListed(&a, false);
}

// All forty entities share the name "e", so the list must tell them apart by address. A check by
// name would keep only the first one.
TEST(GameLevelLists, TheEntityArraysGrowFromNothing) {
  TestApplication app;
  GameLevel level;
  std::vector<std::unique_ptr<Plain>> entities;
  for (int i = 0; i < 40; ++i) {
    entities.push_back(std::make_unique<Plain>("e"));
    level.SetEntityUpdateListed(entities.back().get(), true);
  }
  EXPECT_EQ(level.GetUpdateList().size(), 40u);
  EXPECT_GE(level.GetUpdateList().capacity(), 40u);
  for (auto& entity : entities) level.SetEntityUpdateListed(entity.get(), false);
}

// The second argument says whether the entity is classified on entry. Adding a listed entity again
// is ignored completely: after the move to 1000 units away its class is still near. Null is
// ignored too.
TEST(GameLevelLists, AutoActivatedOnceAndRemovedWithItsHook) {
  TestApplication app;
  ScreenScope screen;
  GameLevel level;
  Sphere sphere("s", 1.0f);
  sphere.SetPosition(Vec3(0, -5, 0));
  level.AddAutoActivated(&sphere, true);
  EXPECT_EQ(sphere.GetActivationClass(), kActivationNear);
  sphere.SetPosition(Vec3(0, -1000, 0));
  level.AddAutoActivated(&sphere, true);
  EXPECT_EQ(level.GetAutoActivated().size(), 1u);
  EXPECT_EQ(sphere.GetActivationClass(), kActivationNear) << "adding a listed entity does not classify it again";
  level.AddAutoActivated(nullptr, true);
  EXPECT_EQ(level.GetAutoActivated().size(), 1u);
  level.RemoveAutoActivated(&sphere);
  EXPECT_TRUE(level.GetAutoActivated().empty());

  Sphere later("later", 1.0f);
  later.SetEnabled(true);
  later.SetVisible(true);
  later.SetRenderEnabled(true);
  later.SetUpdateEnabled(true);
  // All four states are switched on beforehand, so the checks below show that adding without
  // classification turns them off. The entity then waits for a later pass to wake it.
  level.AddAutoActivated(&later, false);
  EXPECT_FALSE(IsActive(later)) << "without classifying the entity starts inactive";
  EXPECT_FALSE(later.WantsRender());
  EXPECT_FALSE(later.HasFlag(orlet::DataEntity::FlagVisible));
}

// The mode is 0 until the first request for the world, which builds the world and fixes the mode:
// 2 with the option set, 1 without. Later requests return the same world, and the factory works on
// it too.
TEST(GameLevelLists, PhysicsOnFirstUseAndModeOnce) {
  TestApplication app;
  PerformanceSettings settings;
  settings.optionBytes[PerformanceSettings::kPhysicsModeOption] = true;
  GameLevel level(&settings);
  EXPECT_EQ(level.GetPhysicsMode(), 0);
  kovo::physics::PhysicsWorld* world = level.GetPhysicsWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(level.GetPhysicsMode(), 2);
  EXPECT_EQ(world->GetSubsteps(), 2u) << "the mode is the world's substep count";
  EXPECT_EQ(level.GetPhysicsWorld(), world) << "the same world twice";
  EXPECT_EQ(level.GetPhysicsFactory()->GetWorld(), world);

  settings.optionBytes[PerformanceSettings::kPhysicsModeOption] = false;
  GameLevel second(&settings);
  ASSERT_NE(second.GetPhysicsWorld(), nullptr);
  EXPECT_EQ(second.GetPhysicsMode(), 1);
  EXPECT_EQ(second.GetPhysicsWorld()->GetSubsteps(), 1u);
}

// Factory ----------------------------------------------------------------------------------------

TEST(GameLevelFactory, KeysToClasses) {
  // A class of kind 1 gives a plain GameEntity whatever its key, which is why "deco" appears twice
  // with different results. For kind 0 the key selects the class, and a key the factory does not
  // know yields null.
  struct Case {
    const char* key;
    uint8_t kind;
    const char* expected;  // "GameEntity", a type name or null
  };
  const Case cases[] = {
      {"AnyName", 1, "GameEntity"},
      {"deco", 0, "Deco"},
      {"TrackChunk", 0, "TrackChunk"},
      {"ChunkLane", 0, "ChunkLane"},
      {"leveldef", 0, "LevelDef"},
      {"trigger", 0, "TriggerEntity"},
      {"Checkpoint", 0, "Checkpoint"},
      {"deco", 1, "GameEntity"},
      {"SkyBox", 0, "Deco"},
      {"TrafficCar", 0, nullptr},
      {"CameraCar", 0, "CameraCarEntity"},
      {"NoSuchKey", 0, nullptr},
  };
  LevelEntityFactory factory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    orlet::test::LibraryFileWriter library;
    orlet::test::StandardTypes(library);
    library.AddClass(c.key, c.kind, {});
    orlet::Database database;
    ASSERT_TRUE(orlet::test::LoadLibraryBytes(database, library.Bytes(), &factory));
    const orlet::RecordClass* recordClass = database.FindRecordClass(kovo::String(c.key));
    ASSERT_NE(recordClass, nullptr);
    // Create hands over ownership. The entity is declared after the database and so is destroyed
    // before the record class it was made from.
    std::unique_ptr<orlet::DataEntity> entity(factory.Create(recordClass));
    if (c.expected == nullptr) {
      EXPECT_EQ(entity, nullptr);
      continue;
    }
    ASSERT_NE(entity, nullptr);
    const std::string expected = c.expected;
    GameEntity* game = dynamic_cast<GameEntity*>(entity.get());
    ASSERT_NE(game, nullptr);
    if (expected == "GameEntity") {
      // typeid demands exactly the base class. The dynamic_cast checks that follow would also
      // accept a class derived from the expected one.
      EXPECT_EQ(typeid(*game), typeid(GameEntity));
    }
    if (expected == "Deco") {
      EXPECT_NE(dynamic_cast<Deco*>(game), nullptr);
    }
    if (expected == "TrackChunk") {
      EXPECT_NE(dynamic_cast<TrackChunk*>(game), nullptr);
    }
    if (expected == "ChunkLane") {
      EXPECT_NE(dynamic_cast<ChunkLane*>(game), nullptr);
    }
    if (expected == "LevelDef") {
      EXPECT_NE(dynamic_cast<LevelDef*>(game), nullptr);
    }
    if (expected == "TriggerEntity") {
      EXPECT_NE(dynamic_cast<TriggerEntity*>(game), nullptr);
    }
    if (expected == "Checkpoint") {
      EXPECT_NE(dynamic_cast<Checkpoint*>(game), nullptr);
    }
  }
}

// Life cycle -------------------------------------------------------------------------------------

// A level's records: the definition pointing to a race event, the global parameters and a few
// decorations, one of them a nitro decoration the level hides.
void AddLevelClasses(RecordFixture& records) {
  // The parameters are listed in the order in which LevelTop writes them. A record carries its
  // values by position, so the two functions have to change together.
  records.library.AddClass("leveldef", 0,
                           {{"LevelName", kTString}, {"FogEnabled", kTInt8}, {"DefaultRaceEvent", kTPath}});
  records.library.AddClass("RaceEvent", 0, {});
  records.library.AddClass("GlobalParams", 1, {{"Gravity", kTFloat}});
  records.library.AddClass("GlobalSoundParams", 1, {{"MusicVolume", kTFloat}, {"SfxVolume", kTFloat}});
  records.library.AddClass("Thing", 1, {});
}

// The race event is always present, even without a definition pointing to it, and so are the two
// plain decorations. Leaving out the definition or the globals gives the faulty levels for the
// loading test.
FolderWriter LevelTop(bool withDefinition, bool withGlobals, float gravity = -25.0f) {
  FolderWriter top("Top");
  top.AddEntity("RaceEvent", EntityWriter("race"));
  if (withDefinition) {
    top.AddEntity("leveldef", EntityWriter("def")
                                  .Param(ParamWriter().Str("Harbour"))
                                  .Param(ParamWriter().Int8(0))
                                  .Param(ParamWriter().Element(orlet::test::element::Path("race"))));
  }
  if (withGlobals) top.AddEntity("GlobalParams", EntityWriter("globals").Param(ParamWriter().Float(gravity)));
  top.AddEntity("Thing", EntityWriter("Nitro2"));
  top.AddEntity("Thing", EntityWriter("Plain"));
  return top;
}

// Everything runs twice in one process. Whatever the first level left in a global instance or a
// registered option would disturb the second round or fail the checks after the block.
TEST(GameLevelLife, BuildLoadStartResetAndGo) {
  TestApplication app;
  kovo::StatServer::Create();
  CallLog log;
  RecordingRaceLink race(log);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    log.clear();
    RecordFixture records;
    AddLevelClasses(records);
    {
      LevelScriptHost host;  // outlives the level, which closes its state
      GameLevel level;
      level.SetScriptHost(&host);
      EXPECT_EQ(GameLevel::GetCurrent(), &level);
      EXPECT_TRUE(kovo::StatServer::GetInstance()->HasOption(kovo::String("DisableParticles")));
      EXPECT_TRUE(kovo::StatServer::GetInstance()->HasOption(kovo::String("DisableHUD")));
      EXPECT_NE(ps::ParticleMgr::GetInstance(), nullptr);
      // The level is given the database before the records are loaded into it, and OnLevelLoaded
      // comes after the loading.
      level.SetDatabase(&records.database);
      ASSERT_TRUE(records.Load(LevelTop(true, true)));
      level.OnLevelLoaded();
      EXPECT_NE(level.GetSceneMgr(), nullptr);
      EXPECT_NE(level.GetLuaVM(), nullptr);
      EXPECT_EQ(level.GetGlobalParams(), records.Find("globals"));
      ASSERT_TRUE(level.FinishLoading());
      EXPECT_FALSE(records.Find("Nitro2")->HasFlag(orlet::DataEntity::FlagVisible)) << "nitro decorations hidden";
      EXPECT_TRUE(records.Find("Plain")->HasFlag(orlet::DataEntity::FlagVisible));
      level.StartRace();
      // A repeated start must not upset the level: the design entity is still the race event and a
      // camera controller is active.
      level.StartRace();
      EXPECT_EQ(level.GetLevelDesign(), records.Find("race"));
      ASSERT_NE(level.GetCameraManager()->GetActiveController(), nullptr) << "the default camera";
      for (int frame = 0; frame < 3; ++frame) {
        level.Update(20);
        level.Render();
      }
      // Resetting drops the level-design entity, and the start that follows has to find it again
      // from the definition.
      level.ResetRace();
      EXPECT_EQ(level.GetLevelDesign(), nullptr);
      level.StartRace();
      level.Update(20);
    }
    // The level's own instances must be gone after the block. The stat server was created by the
    // test and stays, so it can be asked whether the two options were withdrawn.
    EXPECT_EQ(GameLevel::GetCurrent(), nullptr);
    EXPECT_EQ(ps::ParticleMgr::GetInstance(), nullptr);
    EXPECT_EQ(kovo::CameraManager::GetInstance(), nullptr);
    EXPECT_FALSE(kovo::StatServer::GetInstance()->HasOption(kovo::String("DisableParticles")));
    EXPECT_FALSE(kovo::StatServer::GetInstance()->HasOption(kovo::String("DisableHUD")));
    const CallLog expected = {"filter install", "spawner enable", "spawn race", "score reset", "race reset"};
    // The size is asserted first, because the next line builds a range of five entries from the
    // log. Later entries, from the second start and the reset, are not compared.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(CallLog(log.begin(), log.begin() + 5), expected) << "the loading and the first start, in order";
  }
  kovo::StatServer::Destroy();
}

// A missing definition makes FinishLoading return false, and missing global parameters do not: the
// level then runs with the gravity its world came with. A level that is given up keeps that
// gravity as well, although the globals with -25 are there.
TEST(GameLevelLife, FinishLoadingFaultsAreAnswered) {
  struct Case {
    const char* why;
    bool definition, globals;
    bool finished;
    float gravityZ;
  };
  // The world's own gravity when "GlobalParams" is absent.
  float defaultGravity = 0.0f;
  {
    // The default is measured on a fresh world instead of written down, so the table follows the
    // physics library.
    kovo::physics::PhysicsFactory factory;
    defaultGravity = factory.GetWorld()->GetGravity().z;
  }
  const Case cases[] = {
      {"a full level", true, true, true, -25.0f},
      {"no leveldef: the level is given up", false, true, false, defaultGravity},
      {"no GlobalParams: gravity kept", true, false, true, defaultGravity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestApplication app;
    RecordFixture records;
    AddLevelClasses(records);
    GameLevel level;
    level.SetDatabase(&records.database);
    level.SetLevelName(kovo::String("qf_track.borlet"));
    ASSERT_TRUE(records.Load(LevelTop(c.definition, c.globals)));
    level.OnLevelLoaded();
    EXPECT_EQ(level.FinishLoading(), c.finished);
    EXPECT_EQ(level.IsLoadingFinished(), c.finished);
    // Read from Bullet directly, which shows that the value arrived there and was not just stored
    // in a wrapper.
    const btVector3 gravity = level.GetPhysicsWorld()->GetBulletWorld()->getGravity();
    EXPECT_FLOAT_EQ(gravity.z(), c.gravityZ) << "as Bullet reports it";
  }
}

// What an entity dying in the level's teardown gets from the level.
struct DyingLook {
  bool sawLevel = false;
  // Both pointers start at the impossible address 1, which is never dereferenced. A null found
  // later must therefore have been written by the destructor, not left from the start.
  kovo::physics::PhysicsWorld* world = reinterpret_cast<kovo::physics::PhysicsWorld*>(1);
  kovo::physics::PhysicsFactory* factory = reinterpret_cast<kovo::physics::PhysicsFactory*>(1);
};
// Global because the entity is deleted inside the level's destructor, when the test holds nothing
// through which the entity could report.
DyingLook g_dyingLook;

class DyingEntity : public GameEntity {
 public:
  explicit DyingEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
  // Asks the level for its physics from within the teardown. In normal running the same calls
  // would create the world on first use.
  ~DyingEntity() override {
    if (GameLevel* level = GameLevel::GetCurrent()) {
      g_dyingLook.sawLevel = true;
      g_dyingLook.world = level->GetPhysicsWorld();
      g_dyingLook.factory = level->GetPhysicsFactory();
    }
  }
};

// The record fixture outlives the level, yet the level empties the database while it shuts down,
// so the entity dies at that moment. The level must still be reachable then but answer null for
// the world and the factory, as a world built so late would have nobody to free it.
TEST(GameLevelLife, TeardownBuildsNoNewWorld) {
  TestApplication app;
  RecordFixture records;
  records.library.AddClass("Dying", 0, {});
  records.factory.AddKey(kovo::String("Dying"),
                         [](const orlet::RecordClass* c) -> orlet::DataEntity* { return new DyingEntity(c); });
  g_dyingLook = DyingLook();
  {
    GameLevel level;
    level.SetDatabase(&records.database);
    FolderWriter top("Top");
    top.AddEntity("Dying", EntityWriter("dying"));
    ASSERT_TRUE(records.Load(top));
    ASSERT_NE(records.Find("dying"), nullptr);
  }
  EXPECT_TRUE(g_dyingLook.sawLevel) << "the database is cleared inside the teardown";
  EXPECT_EQ(g_dyingLook.world, nullptr);
  EXPECT_EQ(g_dyingLook.factory, nullptr);
}

// Without StartRace there is no design entity, so the three calls have nothing to act on. The
// gameplay's sub-state staying at 2 shows that nothing was restarted behind it.
TEST(GameLevelLife, LevelDesignCallsBeforeAnyRaceAreSkipped) {
  TestApplication app;
  CallLog log;
  RecordingRaceLink race(log);
  FakeGameplay gameplay;
  race.gameplay = &gameplay;
  GameLevel level;
  level.StartLevelDesign();
  level.StartLevelDesignGameplay();
  level.RestartLevelDesign();
  EXPECT_EQ(gameplay.GetSubState(), 2) << "no level-design entity: nothing restarts";
  race.carFound = false;
  level.StartRace();
  EXPECT_EQ(level.GetPlayerCarValue(), 0u) << "a car definition that is not found gives 0";
}

// Focus ------------------------------------------------------------------------------------------

TEST(GameLevelFocus, ListenersHearEveryChangeAndSurviveChangesMidDispatch) {
  // A change of focus runs in a fixed order: the takedown move, the engine sound, the filter, then
  // the listeners in the order they were added. Setting the same car again skips the first two
  // steps and still does the rest. Adding a listener twice counts as one membership.
  TestApplication app;
  CallLog log;
  RecordingRaceLink race(log);
  GameLevel level;
  RecordingFocusListener first(log, "first"), second(log, "second"), late(log, "late");
  level.AddFocusListener(&first);
  level.AddFocusListener(&first);
  level.AddFocusListener(&second);
  EXPECT_EQ(first.GetMembershipCount(), 1);
  level_test::StubRacer stub;
  RacerEntity* car = &stub;

  log.clear();
  level.SetFocusedCar(car);
  EXPECT_EQ(log, (CallLog{"takedown move none -> car", "engine car on", "filter car car", "first none -> car",
                          "second none -> car"}));
  EXPECT_EQ(level.GetFocusedCar(), car);

  log.clear();
  level.SetFocusedCar(car);
  EXPECT_EQ(log, (CallLog{"filter car car", "first car -> car", "second car -> car"}))
      << "the same car still updates the filter and calls every listener";

  // The first listener removes the second and adds a late one during the dispatch.
  first.action = [&] {
    level.RemoveFocusListener(&second);
    level.AddFocusListener(&late);
  };
  log.clear();
  level.SetFocusedCar(nullptr);
  EXPECT_EQ(log, (CallLog{"takedown move car -> none", "engine car off", "filter car none", "first car -> none"}));
  EXPECT_EQ(second.GetMembershipCount(), 0);
  log.clear();
  level.SetFocusedCar(car);
  EXPECT_EQ(log, (CallLog{"takedown move none -> car", "engine car on", "filter car car", "first none -> car",
                          "late none -> car"}))
      << "an added listener is first called at the next change";
  // The listeners and the car are declared after the level and are destroyed before it, so the
  // level must let go of them first.
  level.RemoveFocusListener(&first);
  level.RemoveFocusListener(&late);
  level.SetFocusedCar(nullptr);
}

// Auto-activation --------------------------------------------------------------------------------

struct ActivationFixture {
  // Finds the viewing direction by testing instead of assuming it: a tiny sphere 60 units away is
  // tried along four axes, and the first one inside the frustum wins. The camera is updated first,
  // as the frustum follows its position only then.
  ActivationFixture() {
    kovo::scene::Camera* camera = level.GetCamera();
    camera->SetPosition(Vec3());
    camera->Update();
    // The direction the frustum holds: the camera's forward.
    for (const Vec3& direction : {Vec3(0, 0, -1), Vec3(0, -1, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
      if (camera->GetFrustum().TestSphere(direction * 60.0f, 0.1f) == kovo::scene::Frustum::kInside) {
        ahead = direction;
        break;
      }
    }
  }
  // A negative distance gives the point just as far behind the camera.
  Vec3 At(float distance) const { return ahead * distance; }
  TestApplication app;
  ScreenScope screen;
  // Declared after the application and the screen, so the level is built when both are in place
  // and destroyed while they still exist.
  GameLevel level;
  Vec3 ahead;
};

// The draw the next change of level will take.
uint32_t PeekDraw() {
  const kovo::GameRandom::State state = kovo::GameRandom::GetState();
  const uint32_t draw = kovo::GameRandom::Draw();
  kovo::GameRandom::SetState(state);
  return draw;
}

// Level 0 is near and 3 is out of range. Near entities are active, middle ones only while they are
// in view, and far ones are drawn but not updated. Out of range everything is off.
TEST(GameLevelActivation, RowsOfTheTable) {
  // The camera looks along -y with fov pi / 4: with radius 1, level 0 below a distance of 24.1,
  // 1 below 120.7, 2 below 241.4.
  struct Case {
    const char* why;
    float distance;
    bool behind;
    uint32_t previous;
    uint32_t level;
    bool render, visible, active;
  };
  const Case cases[] = {
      {"near", 10.0f, false, 3, 0, true, true, true},
      {"middle in view", 60.0f, false, 3, 1, true, true, true},
      {"middle behind the camera", 60.0f, true, 3, 1, true, true, false},
      {"far", 200.0f, false, 0, 2, true, true, false},
      {"out of range", 400.0f, false, 0, 3, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ActivationFixture f;
    EXPECT_EQ(f.ahead, f.level.GetCamera()->GetForward()) << "the picture looks where the camera faces";
    Sphere sphere("s", 1.0f);
    sphere.SetPosition(f.At(c.behind ? -c.distance : c.distance));
    sphere.SetActivationClass(c.previous);
    f.level.AddAutoActivated(&sphere, false);
    // Adding without classification changes the entity's state, so the wanted starting class is
    // set once more. A countdown of 0 makes the entity due at the very next step.
    sphere.SetActivationClass(c.previous);
    sphere.SetCheckCountdown(0);
    const uint32_t draw = PeekDraw();
    f.level.UpdateAutoActivated();
    EXPECT_EQ(sphere.GetActivationClass(), c.level);
    // When the level changes, the next check is spread over 0 to 7 steps so that entities do not
    // all fall due together. The sum wraps around and equals draw - 1 modulo 8: a draw of 5 gives
    // 4, a draw of 0 gives 7.
    EXPECT_EQ(sphere.GetCheckCountdown(), static_cast<int32_t>((0xFFFFFFFFu + draw) & 7u)) << "the stagger";
    EXPECT_EQ(sphere.WantsRender(), c.render);
    EXPECT_EQ(sphere.HasFlag(orlet::DataEntity::FlagVisible), c.visible);
    EXPECT_EQ(IsActive(sphere), c.active);
  }
}

// Each step counts down and leaves the entity alone until the countdown has reached 0. Five steps
// use up the 5, and the sixth does the check, so a countdown of n means n steps skipped.
TEST(GameLevelActivation, CountdownFiveIsCheckedOnTheSixthStep) {
  ActivationFixture f;
  Sphere sphere("s", 1.0f);
  sphere.SetPosition(f.At(10));
  f.level.AddAutoActivated(&sphere, false);
  sphere.SetActivationClass(kActivationOut);
  sphere.SetCheckCountdown(5);
  for (int step = 1; step <= 5; ++step) {
    f.level.UpdateAutoActivated();
    EXPECT_EQ(sphere.GetActivationClass(), kActivationOut) << "step " << step;
  }
  f.level.UpdateAutoActivated();
  EXPECT_EQ(sphere.GetActivationClass(), kActivationNear);
}

// Within the middle level only the activity depends on the view. Turning from in front to behind
// stops the updates, but the entity stays visible and keeps its wish to be rendered, so it is
// there at once when the camera turns.
TEST(GameLevelActivation, StayingAtLevelOneFollowsTheFrustumOnly) {
  ActivationFixture f;
  Sphere sphere("s", 1.0f);
  sphere.SetPosition(f.At(60));
  f.level.AddAutoActivated(&sphere, false);
  f.level.RefreshAutoActivated();
  ASSERT_EQ(sphere.GetActivationClass(), kActivationMiddle);
  ASSERT_TRUE(IsActive(sphere));
  sphere.SetPosition(f.At(-60));  // behind: same level
  sphere.SetCheckCountdown(0);
  f.level.UpdateAutoActivated();
  EXPECT_EQ(sphere.GetActivationClass(), kActivationMiddle);
  EXPECT_EQ(sphere.GetCheckCountdown(), 2) << "same level: the level's frame count";
  EXPECT_FALSE(IsActive(sphere));
  EXPECT_TRUE(sphere.WantsRender());
  EXPECT_TRUE(sphere.HasFlag(orlet::DataEntity::FlagVisible));
  sphere.SetPosition(f.At(60));
  sphere.SetCheckCountdown(0);
  f.level.UpdateAutoActivated();
  EXPECT_TRUE(IsActive(sphere));
}

TEST(GameLevelActivation, AnEntityStayingAtItsLevelWaitsThatLevelsFrameCount) {
  // Far entities are checked rarely: every step near, every 3rd in the middle, every 8th far and
  // every 16th out of range.
  const struct {
    float distance;
    uint32_t level;
    int32_t countdown;
  } cases[] = {{10.0f, kActivationNear, 0},
               {60.0f, kActivationMiddle, 2},
               {200.0f, kActivationFar, 7},
               {400.0f, kActivationOut, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    ActivationFixture f;
    Sphere sphere("s", 1.0f);
    sphere.SetPosition(f.At(c.distance));
    f.level.AddAutoActivated(&sphere, false);
    f.level.RefreshAutoActivated();
    ASSERT_EQ(sphere.GetActivationClass(), c.level);
    sphere.SetCheckCountdown(0);
    f.level.UpdateAutoActivated();
    EXPECT_EQ(sphere.GetCheckCountdown(), c.countdown);
  }
}

// A refresh classifies all entities whatever their countdowns say, and does not touch those
// either. Both stay at 9, so the regular rhythm goes on unchanged.
TEST(GameLevelActivation, RefreshClassifiesAllAtOnce) {
  ActivationFixture f;
  Sphere near("near", 1.0f), far("far", 1.0f);
  near.SetPosition(f.At(10));
  far.SetPosition(f.At(200));
  f.level.AddAutoActivated(&near, false);
  f.level.AddAutoActivated(&far, false);
  near.SetCheckCountdown(9);
  far.SetCheckCountdown(9);
  f.level.RefreshAutoActivated();
  EXPECT_EQ(near.GetActivationClass(), kActivationNear);
  EXPECT_EQ(far.GetActivationClass(), kActivationFar);
  EXPECT_EQ(near.GetCheckCountdown(), 9) << "no countdowns";
}

// The step -----------------------------------------------------------------------------------------

TEST(GameLevelUpdate, ThePauseFlagIsReadAtEachTest) {
  // The tests read the flag in this order: database, world, after the pre-physics pass, entities,
  // race, trails. "from" is the first test that sees the pause.
  struct Case {
    // A case gives the number of the first read that answers "paused", so 99 means never. The HUD
    // runs in all rows, even when the rest of the step is skipped.
    const char* why;
    int from;
    bool pauseInPrePhysics;
    CallLog calls;
    uint32_t physicsSteps;
  };
  const Case cases[] = {
      {"running", 99, false, {"pre e", "takedown 20", "update e", "race 20", "police 20", "hud 20"}, 1},
      {"paused before the step", 0, false, {"hud 20"}, 0},
      {"paused after the database", 1, false, {"hud 20"}, 0},
      {"paused between 4a and 4b still runs the late part", 99, true, {"pre e", "hud 20"}, 0},
      {"paused before the entities", 3, false, {"pre e", "takedown 20", "hud 20"}, 1},
      {"paused before the race", 4, false, {"pre e", "takedown 20", "update e", "hud 20"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestApplication app;
    CallLog log;
    RecordingRaceLink race(log);
    GameLevel level;
    int reads = 0;
    bool paused = false;
    // Counts the reads, so the pause begins at an exact point inside a single step. With from = 3
    // the reads 0, 1 and 2 answer no and the fourth one, before the entities, answers yes. Once
    // the hook has set paused, the answer is yes regardless of the count.
    level.SetPauseSource([&] { return paused || reads++ >= c.from; });
    LoggingEntity entity(log, "e");
    level.SetEntityUpdateListed(&entity, true);
    // An entity whose pre-physics hook pauses the game.
    struct PauseOnPre : GameEntity {
      explicit PauseOnPre(bool* flag) : GameEntity(nullptr), flag_(flag) {}
      void PrePhysicsUpdate() override { *flag_ = true; }
      bool* flag_;
    } pauser(&paused);
    // Listed after the logging entity. The pre-physics pass still reaches "pre e", but the world
    // is not stepped: the flag is read again between the pass and the physics.
    if (c.pauseInPrePhysics) level.SetEntityUpdateListed(&pauser, true);
    level.Update(20);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(level.GetAccumulators().physicsSteps, c.physicsSteps);
    level.SetEntityUpdateListed(&entity, false);
    level.SetEntityUpdateListed(&pauser, false);
  }
}

// The clock's value lives outside the test so that the plain function below can return it and the
// entities can turn it back.
int64_t g_clockMs = 0;
int64_t TestClock() { return g_clockMs; }

// A timed section that ends before it began would give a negative difference. Such a difference
// must count as 0 and must not shrink the sums. The step itself is still counted.
TEST(GameLevelUpdate, AccumulatorsNeverGoDown) {
  TestApplication app;
  ScreenScope screen;
  GameLevel level;
  level.SetPauseSource([] { return false; });
  level.SetClock(TestClock);
  // Each reading of the clock steps it back.
  struct Backwards : GameEntity {
    Backwards() : GameEntity(nullptr) {}
    void Update() override { g_clockMs -= 1000; }
    void PrePhysicsUpdate() override { g_clockMs -= 1000; }
    void Render() override { g_clockMs -= 1000; }
  } backwards;
  level.SetEntityUpdateListed(&backwards, true);
  level.SetEntityRenderListed(&backwards, true);
  g_clockMs = 100000;
  level.Update(20);
  level.Render();
  const GameLevel::Accumulators& a = level.GetAccumulators();
  EXPECT_EQ(a.physicsMs, 0);
  EXPECT_EQ(a.entityUpdateMs, 0);
  EXPECT_EQ(a.lateUpdateMs, 0);
  EXPECT_EQ(a.renderMs, 0);
  EXPECT_EQ(a.physicsSteps, 1u);
  // Forwards they add.
  backwards.SetUpdatePriority(0);
  struct Forwards : GameEntity {
    Forwards() : GameEntity(nullptr) {}
    // The clock moves by exactly 7 ms inside the entity pass, so the sum must rise by 7 and not by
    // the time of the whole step.
    void Update() override { g_clockMs += 7; }
  } forwards;
  level.SetEntityUpdateListed(&backwards, false);
  level.SetEntityRenderListed(&backwards, false);
  level.SetEntityUpdateListed(&forwards, true);
  level.Update(20);
  EXPECT_EQ(level.GetAccumulators().entityUpdateMs, 7);
  level.SetEntityUpdateListed(&forwards, false);
}

// The physics step does not depend on listed entities: two updates of an empty level count two
// steps.
TEST(GameLevelUpdate, AnEmptyListStillStepsThePhysics) {
  TestApplication app;
  GameLevel level;
  level.SetPauseSource([] { return false; });
  level.Update(20);
  level.Update(20);
  EXPECT_EQ(level.GetAccumulators().physicsSteps, 2u);
}

// Higher priority runs first, so the pass starts as high, quitter, low. "high" appends "added" at
// the end, then "quitter" at index 1 takes itself out and "low" moves into its place. The pass
// goes on with index 2, which is now "added", so "low" misses this pass.
TEST(GameLevelUpdate, EntitiesAppendedInTheirUpdateRunInTheSamePass) {
  TestApplication app;
  CallLog log;
  GameLevel level;
  LoggingEntity low(log, "low", -500), high(log, "high", 10), added(log, "added", 50), quitter(log, "quitter", 0);
  level.SetEntityUpdateListed(&low, true);
  level.SetEntityUpdateListed(&quitter, true);
  level.SetEntityUpdateListed(&high, true);
  high.onUpdate = [&] { level.SetEntityUpdateListed(&added, true); };
  quitter.onUpdate = [&] { level.SetEntityUpdateListed(&quitter, false); };
  level.UpdateEntities();
  EXPECT_EQ(log, (CallLog{"update high", "update quitter", "update added"}))
      << "sorted by priority; the appended one runs in the same pass; the leaving one shifts the rest";
  log.clear();
  // With the callback gone the list stays as it is, and the sorting before this pass puts "added"
  // with 50 in front of "high" with 10.
  high.onUpdate = nullptr;
  level.UpdateEntities();
  EXPECT_EQ(log, (CallLog{"update added", "update high", "update low"})) << "a dirty list is sorted again";
  for (GameEntity* e : std::vector<GameEntity*>{&low, &high, &added}) level.SetEntityUpdateListed(e, false);
}

// A rendered frame asks for one set of timing rows, and the next entity pass writes them. Steps
// without a frame in between write nothing, even with the page subscribed.
TEST(GameLevelUpdate, TimingRowsOnlyAfterARenderedFrame) {
  TestApplication app;
  ScreenScope screen;
  CallLog log;
  GameLevel level;
  level.OnLevelLoaded();
  LoggingEntity entity(log, "e");
  level.SetEntityUpdateListed(&entity, true);
  kovo::StatPage& page = level.GetUpdatePage();
  page.SetSubscribed(true);
  level.UpdateEntities();
  EXPECT_TRUE(page.GetData().IsEmpty()) << "no rendered frame yet";
  level.Render();
  level.UpdateEntities();
  EXPECT_FALSE(page.GetData().IsEmpty()) << "rows on the step after a frame";
  // The buffer is emptied by hand, so anything found after the next pass would be newly written
  // rows.
  page.GetData() = kovo::StatBuffer();
  level.UpdateEntities();
  EXPECT_TRUE(page.GetData().IsEmpty()) << "the request is used up";
  level.SetEntityUpdateListed(&entity, false);
}

// Contacts through Bullet ------------------------------------------------------------------------

struct ContactScene {
  // All bodies share one sphere shape of radius 1. Gravity is switched off so that the spheres
  // stay where the test puts them.
  explicit ContactScene(GameLevel& level) : level_(level) {
    def.LoadFromText(kSphere, sizeof(kSphere) - 1);
    level.GetPhysicsWorld()->SetGravity(Vec3());
  }
  // A sphere at position owned by owner (null: the static world).
  kovo::physics::PhysicsRigidBody* Add(GameEntity* owner, const Vec3& position, bool dynamic) {
    kovo::physics::PhysicsShape* shape = level_.GetPhysicsFactory()->CreateShape(&def, 1);
    kovo::physics::PhysicsRigidBody* body = level_.GetPhysicsFactory()->CreateRigidBody(shape);
    body->SetMotionType(dynamic ? kovo::physics::PhysicsRigidBody::kDynamic : kovo::physics::PhysicsRigidBody::kStatic);
    if (dynamic) body->SetMass(1.0f);
    body->SetCollisionFilter(1, 0xFFFF);
    // The owner stored here is what ties a Bullet contact back to an entity. A body with a null
    // owner stands for the static world.
    body->SetUserData(owner);
    body->SetTransform(position, kovo::math::Quaternion());
    level_.GetPhysicsWorld()->AddObject(body);
    return body;
  }
  // An array and not a pointer, so sizeof gives its length; the constructor subtracts 1 for the
  // terminating zero.
  static constexpr char kSphere[] = R"(<def><shape type="sphere" radius="1.0"/></def>)";
  GameLevel& level_;
  kovo::physics::ShapeDef def;
};

// The spheres have radius 1 and centres 1.5 apart, so they overlap by 0.5 and a single step
// reports the contact. A trigger takes the contact for itself and the car gets no collision call.
// Between two cars or two triggers both sides hear of it.
TEST(GameLevelContacts, RealContactsReachTriggersAndCars) {
  struct Case {
    const char* why;
    const char* a;
    const char* b;
    CallLog calls;
    std::vector<std::pair<const char*, const char*>> touches;  // trigger, partner
  };
  const Case cases[] = {
      {"a trigger and a car: only the trigger", "trigger1", "car1", {}, {{"trigger1", "car1"}}},
      {"two cars: both cars", "car1", "car2", {"car car1 hit car2", "car car2 hit car1"}, {}},
      {"two triggers: both triggers", "trigger1", "trigger2", {}, {{"trigger1", "trigger2"}, {"trigger2", "trigger1"}}},
      {"a car on the ownerless static world", "car1", nullptr, {"car car1 hit none"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestApplication app;
    CallLog log;
    RecordingRaceLink race(log);
    Plain car1("car1"), car2("car2");
    ProbeTrigger trigger1("trigger1"), trigger2("trigger2");
    race.cars = {&car1, &car2};
    std::map<std::string, GameEntity*> byName = {
        {"car1", &car1}, {"car2", &car2}, {"trigger1", &trigger1}, {"trigger2", &trigger2}};
    GameLevel level;
    level.SetPauseSource([] { return false; });
    ContactScene scene(level);
    scene.Add(byName[c.a], Vec3(0, 0, 0), true);
    // A row without a second name adds a static body with no owner, which the car sees as a hit
    // with "none".
    scene.Add(c.b != nullptr ? byName[c.b] : nullptr, Vec3(0, 0, 1.5f), c.b != nullptr);
    level.Update(20);
    CallLog carCalls;
    for (const std::string& call : log) {
      // The race fake logs the other parts of the step too. Collision lines begin with "car ", so
      // they can be picked out by that prefix.
      if (call.rfind("car ", 0) == 0) carCalls.push_back(call);
    }
    EXPECT_EQ(carCalls, c.calls);
    for (const auto& [trigger, partner] : c.touches) {
      EXPECT_TRUE(static_cast<ProbeTrigger*>(byName[trigger])->Touches(byName[partner])) << trigger << " " << partner;
    }
  }
}

// car1 lies in the middle and touches both others, while car2 and car3 are 3 units apart and do
// not meet. The contacts are gathered before they are dispatched, so records naming car2 may still
// be waiting when its body is destroyed.
TEST(GameLevelContacts, AnObjectDestroyedByAHandlerIsSkipped) {
  TestApplication app;
  CallLog log;
  RecordingRaceLink race(log);
  Plain car1("car1"), car2("car2"), car3("car3");
  race.cars = {&car1, &car2, &car3};
  GameLevel level;
  level.SetPauseSource([] { return false; });
  ContactScene scene(level);
  scene.Add(&car1, Vec3(0, 0, 0), true);
  kovo::physics::PhysicsRigidBody* doomed = scene.Add(&car2, Vec3(0, 0, 1.5f), true);
  scene.Add(&car3, Vec3(0, 0, -1.5f), true);
  race.onCollision = [&](GameEntity*, GameEntity*) {
    // The handler runs for later contacts as well, and the body may be destroyed only once.
    if (doomed == nullptr) return;
    // The handler removes car2's body: records naming it are not dispatched any more.
    level.GetPhysicsFactory()->DestroyRigidBody(doomed);
    doomed = nullptr;
  };
  level.Update(20);
  // The first record's handler destroyed car2's body: no later call names car2.
  CallLog carCalls;
  for (const std::string& call : log) {
    if (call.rfind("car ", 0) == 0) carCalls.push_back(call);
  }
  ASSERT_FALSE(carCalls.empty());
  // Starts at the second call, because the first one may rightly name car2: its handler is what
  // removes the body.
  for (size_t i = 1; i < carCalls.size(); ++i) {
    EXPECT_EQ(carCalls[i].find("car2"), std::string::npos) << carCalls[i];
  }
}

// Colour grading ------------------------------------------------------------------------------------

class FakeTexture : public kovo::video::Texture {
 public:
  // The grading stack merely stores and compares these textures, so fixed answers are enough, and
  // two fakes differ by their address alone.
  bool Create(const kovo::String&, uint32_t, int32_t, int32_t) override { return true; }
  void Unload() override {}
  void Release() override {}
  uint32_t GetGLName() const override { return 0; }
  int32_t GetWidth() const override { return 512; }
  int32_t GetHeight() const override { return 16; }
  uint32_t GetFormat() const override { return 0; }
  void SetUnloadable(bool) override {}
  bool IsUnloadable() const override { return false; }
  const kovo::String& GetName() const override { return name_; }

 private:
  kovo::String name_;
};

// The slots are ranked by number and the highest enabled one decides the output. The steps build
// on each other, so the order of the blocks matters.
TEST(ColorGrading, SelectorSequences) {
  const auto lut0 = std::make_shared<FakeTexture>();
  const auto lut6 = std::make_shared<FakeTexture>();
  const auto lut3 = std::make_shared<FakeTexture>();
  ColorGradingStack stack;
  EXPECT_EQ(ColorGradingStack::GetInstance(), &stack);

  // With nothing enabled, slot 0 is the top: enabling it only sets its byte.
  EXPECT_TRUE(stack.SetSlotEnabled(0, true, 0));
  EXPECT_TRUE(stack.IsSlotEnabled(0));
  EXPECT_EQ(stack.GetBlendCount(), 0u);

  // Enabling slot 6 clears slot 0 and blends to slot 6's table.
  stack.SetSlotTexture(6, lut6, 0);
  EXPECT_EQ(stack.GetBlendCount(), 0u) << "another slot's texture starts no blend";
  // Enabling a higher slot clears the lower one and starts a blend to the table that was stored
  // before without any effect.
  stack.SetSlotEnabled(6, true, 300);
  EXPECT_FALSE(stack.IsSlotEnabled(0));
  EXPECT_TRUE(stack.IsSlotEnabled(6));
  EXPECT_EQ(stack.GetBlendTarget(), lut6);
  EXPECT_EQ(stack.GetBlendMs(), 300u);

  // The script slot's texture blends at once; a null one changes nothing.
  stack.SetSlotTexture(0, lut0, 150);
  EXPECT_EQ(stack.GetBlendTarget(), lut0);
  stack.SetSlotTexture(0, nullptr, 150);
  EXPECT_EQ(stack.GetSlotTexture(0), lut0);

  // Disabling the top slot goes back to the highest enabled one below, here none: output kept.
  const uint32_t blends = stack.GetBlendCount();
  stack.SetSlotEnabled(6, false, 100);
  EXPECT_FALSE(stack.IsSlotEnabled(6));
  EXPECT_EQ(stack.GetBlendCount(), blends);
  stack.SetSlotTexture(3, lut3, 0);
  // Slot 3 already has its table, so enabling it blends there. Disabling it finds no enabled slot
  // below, and the target does not fall back to an older table.
  stack.SetSlotEnabled(3, true, 0);
  stack.SetSlotEnabled(3, false, 50);
  EXPECT_EQ(stack.GetBlendTarget(), lut3) << "nothing enabled below: the output stays";
}

// Valid slots run from 0 to 6. The numbers -1, 7 and 100 lie just outside and far outside, and
// neither setter nor getter may index with them.
TEST(ColorGrading, EdgeCasesAreRefused) {
  ColorGradingStack stack;
  const auto lut = std::make_shared<FakeTexture>();
  for (int32_t slot : {-1, 7, 100}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(stack.SetSlotEnabled(slot, true, 0));
    EXPECT_FALSE(stack.IsSlotEnabled(slot));
    EXPECT_FALSE(stack.SetSlotTexture(slot, lut, 0));
    EXPECT_EQ(stack.GetSlotTexture(slot), nullptr);
  }
  // An empty slot enabled: no blend starts, the output stays.
  stack.SetSlotEnabled(0, true, 0);
  // The slot counts as enabled although it holds no texture, but there is nothing to blend to, so
  // the target stays null.
  stack.SetSlotEnabled(4, true, 100);
  EXPECT_TRUE(stack.IsSlotEnabled(4));
  EXPECT_EQ(stack.GetBlendCount(), 0u);
  EXPECT_EQ(stack.GetBlendTarget(), nullptr);
}

// The debugger hook --------------------------------------------------------------------------------

// What the Lua C API gives for the text under the debugger's chunk name.
bool LuaReference(const char* text, std::string* reply) {
  // Runs the text in a fresh state of its own. The chunk name must equal the debugger's, since Lua
  // writes it into its error messages and the replies are compared word for word.
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  bool ok = false;
  if (luaL_loadbuffer(state, text, std::strlen(text), "debugger_test_func") != 0) {
    *reply = lua_tostring(state, -1);
  } else if (lua_pcall(state, 0, 1, 0) != 0) {
    *reply = lua_tostring(state, -1);
  } else {
    // Exactly one result is requested, so a chunk that returns nothing leaves nil and the reply is
    // empty. lua_isstring also accepts numbers, so "return 42" gives "42".
    ok = true;
    *reply = lua_isstring(state, -1) ? lua_tostring(state, -1) : "";
  }
  lua_close(state);
  return ok;
}

// The level's reply and success value must match what plain Lua gives for the same text. The stack
// height is compared after each chunk, since a value left behind each time would fill the stack
// over a long session.
TEST(GameLevelDebugger, RepliesEqualLuaAndTheStackStays) {
  TestApplication app;
  LevelScriptHost host;  // outlives the level, which closes its state
  GameLevel level;
  level.SetScriptHost(&host);
  level.OnLevelLoaded();
  lua_State* state = level.GetLuaVM()->GetState();
  ASSERT_NE(state, nullptr);
  const int top = lua_gettop(state);
  struct Case {
    const char* why;
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"a syntax error", "x = = 1", false},
      {"a run error", "error('boom')", false},
      {"a chunk returning a string", "return 'hello'", true},
      {"a chunk returning a number", "return 42", true},
      {"a chunk returning nothing", "local a = 1", true},
      {"an empty chunk after a failure", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string reply, expected;
    EXPECT_EQ(LuaReference(c.text, &expected), c.ok);
    EXPECT_EQ(level.RunDebuggerChunk(c.text, &reply), c.ok);
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(lua_gettop(state), top);
  }
  // A hundred failures, half from running and half from compiling, would show even a single slot
  // leaked by either path.
  for (int i = 0; i < 100; ++i) {
    std::string reply;
    level.RunDebuggerChunk(i % 2 == 0 ? "error('x')" : "x = = 1", &reply);
  }
  EXPECT_EQ(lua_gettop(state), top) << "failed calls leave nothing on the stack";
}

// The level installs its command handler in OnLevelLoaded, and only with the server setting at
// "1". The setting is therefore made before the level is built.
TEST(GameLevelDebugger, InstalledOnlyWhileTheServerRuns) {
  for (bool server : {false, true}) {
    SCOPED_TRACE(server);
    TestApplication app;
    if (server) app.SetSetting(kovo::String(kovo::Application::kServerSetting), kovo::String("1"));
    kovo::StatServer& stats = kovo::StatServer::Create();
    {
      GameLevel level;
      level.OnLevelLoaded();
      // Loading may have written to the console, so the text is emptied first. Whatever is there
      // afterwards is the answer to the command.
      stats.GetConsoleText() = kovo::StatBuffer();
      stats.RunCommand(kovo::String("return 'pong'"));
      EXPECT_EQ(stats.GetConsoleText().IsEmpty(), !server);
    }
    stats.GetConsoleText() = kovo::StatBuffer();
    // The stat server lives on after the level. A handler still registered would now call into a
    // destroyed object, so the command must find none.
    stats.RunCommand(kovo::String("return 'pong'"));
    EXPECT_TRUE(stats.GetConsoleText().IsEmpty()) << "gone with the level";
    kovo::StatServer::Destroy();
  }
}

// Fog ----------------------------------------------------------------------------------------------

TEST(GameLevelFog, PackingAndSwitch) {
  // The packed colour keeps red, green and blue and carries alpha times the fog factor in its top
  // byte. Factor 0 turns 0xFF804020 into 0x00804020. Fog counts as on when that top byte is not 0,
  // so a colour with alpha 0 switches it off as well.
  struct Case {
    const char* why;
    bool on;
    uint32_t colour;
    bool fogOn;
    uint32_t packed;
  };
  const Case cases[] = {
      {"on, opaque", true, 0xFF804020u, true, 0xFF804020u},
      {"alpha 0 switches fog off with the factor at 1", true, 0x00804020u, false, 0x00804020u},
      {"factor 0 is off", false, 0xFF804020u, false, 0x00804020u},
      {"half alpha", true, 0x80FFFFFFu, true, 0x80FFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestApplication app;
    GameLevel level;
    // A time of 0 applies the value at once, so no frame has to be rendered before the checks.
    level.SetFog(c.on, 0);
    level.SetFogColor(c.colour, 0);
    EXPECT_EQ(level.IsFogOn(), c.fogOn);
    EXPECT_EQ(level.GetPackedFogColor(), c.packed);
  }
}

// The factor moves on in Render by the time of the frame. At half the time smoothstep gives 3 *
// 0.25 - 2 * 0.125 = 0.5. The next 600 ms bring the sum to 1100 of 1000 ms, and the factor must
// stop at 1.
TEST(GameLevelFog, BlendsOverTheirTime) {
  TestApplication app;
  ScreenScope screen;
  GameLevel level;
  level.SetFog(true, 1000);
  EXPECT_FLOAT_EQ(level.GetFogFactor(), 0.0f);
  app.SetElapsedTimeMs(500);
  level.Render();
  EXPECT_NEAR(level.GetFogFactor(), 0.5f, 1e-6f) << "smoothstep at the half";
  app.SetElapsedTimeMs(600);
  level.Render();
  EXPECT_FLOAT_EQ(level.GetFogFactor(), 1.0f);
}

// Accumulators -------------------------------------------------------------------------------------

TEST(GameLevelRender, EveryFrameSubmitsAndDrawsParticles) {
  // "high" is listed second but has render priority 5, so it must be drawn first. Two frames show
  // that the order holds and that the particles are drawn once per frame.
  TestApplication app;
  ScreenScope screen;
  CallLog log;
  GameLevel level;
  level.OnLevelLoaded();
  LoggingEntity low(log, "low"), high(log, "high");
  high.SetRenderPriority(5);
  level.SetEntityRenderListed(&low, true);
  level.SetEntityRenderListed(&high, true);
  level.Render();
  level.Render();
  EXPECT_EQ(log, (CallLog{"render high", "render low", "render high", "render low"})) << "by render priority";
  EXPECT_EQ(level.GetParticleFrames(), 2u) << "particles drawn each frame";
  level.SetEntityRenderListed(&low, false);
  level.SetEntityRenderListed(&high, false);
}

// The car has the highest priority of the three. With shadows it is drawn in its place in the
// list, and not at all when unlisted. Without them it is held back and drawn once after all
// others, whether it is listed or not.
TEST(GameLevelRender, WithoutShadowsTheFocusedCarGoesLastEvenUnlisted) {
  struct LoggingRacer : level_test::StubRacer {
    explicit LoggingRacer(CallLog& log) : log_(log) {}
    void Render() override { log_.push_back("render car"); }
    CallLog& log_;
  };
  for (bool shadows : {false, true}) {
    SCOPED_TRACE(shadows);
    TestApplication app;
    ScreenScope screen;
    CallLog log;
    PerformanceSettings settings;
    settings.shadowQuality = shadows ? 1 : 0;
    GameLevel level(&settings);
    level.OnLevelLoaded();
    LoggingRacer car(log);
    LoggingEntity low(log, "low"), high(log, "high");
    high.SetRenderPriority(5);
    car.SetRenderPriority(9);
    level.SetEntityRenderListed(&low, true);
    level.SetEntityRenderListed(&car, true);
    level.SetEntityRenderListed(&high, true);
    level.SetFocusedCar(&car);
    level.Render();
    EXPECT_EQ(log, shadows ? (CallLog{"render car", "render high", "render low"})
                           : (CallLog{"render high", "render low", "render car"}));
    log.clear();
    level.SetEntityRenderListed(&car, false);
    level.Render();
    EXPECT_EQ(log, shadows ? (CallLog{"render high", "render low"})
                           : (CallLog{"render high", "render low", "render car"}));
    level.SetFocusedCar(nullptr);
    level.SetEntityRenderListed(&low, false);
    level.SetEntityRenderListed(&high, false);
  }
}

// The switch reacts to the text becoming the code, whatever its letter case. While the code stays
// on screen nothing more happens, and it has to disappear and be typed again to switch back. Most
// of the code is not enough.
TEST(GameLevelRender, ThePixelatedCodeTogglesOncePerTyping) {
  TestApplication app;
  ScreenScope screen;
  GameLevel level;
  std::string typed;
  level.SetTypedTextSource([&] { return typed; });
  const std::pair<const char*, bool> frames[] = {
      {"", false}, {"5KOPHAN", false}, {"5kophane", true}, {"5KOPHANE", true}, {"", true}, {"5KOPHANE", false},
  };
  for (const auto& [text, pixelated] : frames) {
    typed = text;
    level.Render();
    EXPECT_EQ(level.IsPixelated(), pixelated) << text;
  }
}

// "Draw Collisions": the frame draws the physics world's shapes through the line view's painter,
// and nothing once the item is off again.
TEST(GameLevelRender, TheFrameDrawsThePhysicsWorldWhileCollisionsAreDrawn) {
  TestApplication app;
  ScreenScope screen;
  kovo::video::testing::RecordingDriver driver;
  GameLevel level;
  ContactScene scene(level);
  kovo::scene::Camera* camera = level.GetCamera();
  ASSERT_NE(camera, nullptr);
  // The body stands 20 units ahead along the camera's own forward direction, so its wire lines lie
  // in the picture wherever the camera looks.
  scene.Add(nullptr, camera->GetPosition() + camera->GetForward() * 20.0f, false);
  kovo::video::Painter painter{5000, 4, 4};
  // On, off and on again: the second "on" shows that hiding does not lose the connection to the
  // painter.
  const bool steps[] = {true, false, true};
  for (bool draw : steps) {
    SCOPED_TRACE(draw ? "collisions drawn" : "collisions hidden");
    level.ApplyDebugSettings(false, draw, &painter);
    driver.jobs.clear();
    level.Render();
    uint32_t lines = 0;
    for (const auto& job : driver.jobs) {
      // A line has two vertices, so half the job's vertex count is the number of lines.
      if (job.name == kovo::String("Painter Lines")) lines += job.count / 2;
    }
    if (draw) {
      EXPECT_GT(lines, 0u) << "the sphere's wire lines";
    } else {
      EXPECT_EQ(lines, 0u);
    }
    EXPECT_EQ(painter.GetCommandLength(), 0u) << "flushed within the frame";
  }
  // The painter is declared after the level and goes first, so drawing is switched off while it
  // still exists.
  level.ApplyDebugSettings(false, false, &painter);
}

// The second argument chooses day or night and with it the tag name. At a scale of 0.0001 the
// target would be 640 * 0.0001 = 0.064 pixels wide, so creating it turns the reflections off, and
// a later request for the mode must not turn them on again.
TEST(GameLevelRender, ReflectionModeAndTargets) {
  TestApplication app;
  PerformanceSettings settings;
  settings.roadReflection = true;
  settings.garageHighQualityReflections = true;
  settings.roadReflectionScale = 0.0001f;
  GameLevel level(&settings);
  level.SetReflectionMode(true, false);
  EXPECT_TRUE(level.AreReflectionsOn());
  EXPECT_EQ(level.GetRoadReflectionTagName(), kovo::String("RoadReflectionsNight"));
  level.SetReflectionMode(true, true);
  EXPECT_EQ(level.GetRoadReflectionTagName(), kovo::String("RoadReflectionsDay"));
  {
    ScreenScope screen;
    level.CreateRaceReflectionTarget();
  }
  EXPECT_FALSE(level.AreReflectionsOn()) << "a reflection below a pixel turns them off";
  level.SetReflectionMode(true, true);
  EXPECT_FALSE(level.AreReflectionsOn()) << "and they stay off";
}

// Frame matrices and sizes against GLM -------------------------------------------------------------

glm::mat4 ToGlm(const kovo::math::Matrix4& m) { return glm::make_mat4(m.m); }

// The level writes its products out by hand, so they are checked against the same products built
// with GLM.
TEST(GameLevelFrameMath, ProjectedTextureMatricesAreTheGlmProducts) {
  kovo::math::Matrix4 vp;
  // Gives varied, unsymmetrical entries, -4.5, 2.5, -1.5 and so on, so a transposed matrix or a
  // swapped product cannot pass by accident.
  for (int i = 0; i < 16; ++i) vp.m[i] = static_cast<float>((i * 7) % 11) - 4.5f;
  // Halves and then shifts by 0.5, which takes clip coordinates from -1..1 to texture coordinates
  // 0..1: -1 becomes 0 and 1 becomes 1. The scale has to act first, so it stands on the right.
  const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
  const float aspect = 640.0f / 480.0f;
  // The light's picture is also stretched in x by the aspect, after the projection and before the
  // bias. The road reflection below has no such factor.
  const glm::mat4 light = bias * glm::scale(glm::mat4(1.0f), glm::vec3(aspect, 1.0f, 1.0f)) * ToGlm(vp);
  const glm::mat4 road = bias * ToGlm(vp);
  const glm::mat4 oursLight = ToGlm(GameLevel::ComputeLightTextureMatrix(vp, aspect));
  const glm::mat4 oursRoad = ToGlm(GameLevel::ComputeRoadReflectionMatrix(vp));
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(oursLight[c][r], light[c][r], 1e-5f) << "LightTextureMatrix " << c << "," << r;
      EXPECT_NEAR(oursRoad[c][r], road[c][r], 1e-5f) << "RoadReflectionMatrix " << c << "," << r;
    }
  }
}

// The field of view is the horizontal one, so it is converted before GLM's vertical version can be
// used. For the portrait row, tan(fov / 2) * 960 / 640 is about 0.621, the sphere's top projects
// to 5 / (40 * 0.621) = 0.201, and times 960 that is about 193 pixels.
TEST(GameLevelFrameMath, OccluderSizeIsItsSpheresProjectedTop) {
  struct Case {
    const char* why;
    float fov, width, height, distance, radius;
  };
  const Case cases[] = {
      {"portrait", 0.7853982f, 640, 960, 40, 5},
      {"landscape", 1.2f, 1024, 768, 80, 12},
      {"near", 0.9f, 480, 800, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const float size = GameLevel::ComputeOccluderSize(Vec3(), c.fov, c.width, c.height, Vec3(0, 0, -c.distance), c.radius);
    const float vfov = 2.0f * std::atan(std::tan(c.fov / 2) * c.height / c.width);
    const glm::mat4 projection = glm::perspective(vfov, c.width / c.height, 0.5f, 10000.0f);
    const glm::vec4 top = projection * glm::vec4(0.0f, c.radius, -c.distance, 1.0f);
    const float topPixels = top.y / top.w * c.height;  // twice the distance from the centre, in pixels
    EXPECT_NEAR(size, topPixels, 1e-2f);
  }
  // These inputs have no sensible size, and -1 marks them. In the first row the distance 4 is less
  // than the radius 5, so the camera is inside the sphere; the others would divide by or multiply
  // with an empty screen side.
  const struct {
    const char* why;
    float width, height, distance, radius;
  } refused[] = {
      {"a sphere that holds the camera", 640, 960, 4, 5},
      {"a screen without area", 0, 960, 40, 5},
      {"no height", 640, 0, 40, 5},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(GameLevel::ComputeOccluderSize(Vec3(), 0.8f, c.width, c.height, Vec3(0, 0, -c.distance), c.radius), -1.0f)
        << c.why;
  }
}

// The goal is speed / 250, at most 1. Each call raises the factor by a thirtieth of the goal while
// it is below it, and drops it to the goal directly when it is above. The steps here give 0.0333,
// 0.0667, 0.07 and then 0.02.
TEST(GameLevelRender, RadialBlurFollowsTheFocusedCarsSpeedWhileRacing) {
  struct FastRacer : level_test::StubRacer {
    float GetSpeed() const override { return speed; }
    float speed = 0.0f;
  };
  TestApplication app;
  ScreenScope screen;
  CallLog log;
  RecordingRaceLink race(log);
  FakeGameplay gameplay;
  race.gameplay = &gameplay;
  PerformanceSettings settings;
  settings.optionBytes[PerformanceSettings::kPostEffectsOption] = true;
  settings.optionBytes[PerformanceSettings::kRadialBlurOption] = true;
  GameLevel level(&settings);
  FastRacer car;
  level.SetFocusedCar(&car);
  car.speed = 500.0f;  // past 250 km/h: full blur, reached a thirtieth at a time
  level.UpdateRadialBlur();
  EXPECT_NEAR(level.GetRadialBlurFactor(), 1.0f / 30.0f, 1e-6f);
  level.UpdateRadialBlur();
  EXPECT_NEAR(level.GetRadialBlurFactor(), 2.0f / 30.0f, 1e-6f);
  car.speed = 25.0f;  // 0.1, still above: rises by a thirtieth of it
  level.UpdateRadialBlur();
  EXPECT_NEAR(level.GetRadialBlurFactor(), 2.0f / 30.0f + 0.1f / 30.0f, 1e-6f);
  car.speed = 5.0f;  // 0.02, below: falls at once
  level.UpdateRadialBlur();
  EXPECT_NEAR(level.GetRadialBlurFactor(), 0.02f, 1e-6f);
  // Outside racing the blur is cleared at once, although the car is still focused and moving.
  gameplay.subState = 3;  // not racing
  level.UpdateRadialBlur();
  EXPECT_EQ(level.GetRadialBlurFactor(), 0.0f);
  // In gear at the best boost (no global parameters: 0).
  EXPECT_EQ(level.GetRadialBlurMask().z, 1.0f);
  level.SetFocusedCar(nullptr);
}

// The stored factor and the value handed to the shader are separate: late in a gear change the
// stored one keeps rising while the uniform is already 0. Exactly one mask component is 1 in each
// row, chosen by gear, boost and HDR particles.
TEST(GameLevelRender, RadialBlurAsksTheCarForSuppressionGearAndBoost) {
  struct QueriedRacer : level_test::StubRacer {
    float GetSpeed() const override { return 500.0f; }
    bool IsRadialBlurSuppressed() const override { return suppressed; }
    bool IsInGear() const override { return inGear; }
    float GetGearShiftValue() const override { return shift; }
    float GetCurrentBoost() const override { return boost; }
    bool suppressed = false;
    bool inGear = true;
    float shift = 0.0f;
    float boost = 0.0f;
  };
  struct Case {
    const char* why;
    bool withCar, suppressed, inGear;
    float shift, boost;
    bool hdrParticles;
    float stored, uniform;
    Quaternion mask;
  };
  constexpr float kFirst = 1.0f / 30.0f;  // one rising step at full speed
  const Case cases[] = {
      {"no car: no blur, the plain mask", false, false, true, 0, 0, false, 0, 0, {1, 0, 0, 0}},
      {"no car, HDR with particles", false, false, true, 0, 0, true, 0, 0, {0, 0, 0, 1}},
      {"in gear below the best boost", true, false, true, 0, 1.0f, false, kFirst, kFirst, {0, 1, 0, 0}},
      {"in gear at the best boost", true, false, true, 0, 2.5f, false, kFirst, kFirst, {0, 0, 1, 0}},
      {"suppressed", true, true, true, 0, 1.0f, false, 0, 0, {0, 1, 0, 0}},
      {"out of gear early in the change", true, false, false, 0.5f, 1.0f, false, kFirst, kFirst, {1, 0, 0, 0}},
      {"out of gear late: faded out", true, false, false, 1.2f, 1.0f, true, kFirst, 0, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestApplication app;
    ScreenScope screen;
    CallLog log;
    RecordingRaceLink race(log);
    FakeGameplay gameplay;
    gameplay.particleEffects = c.hdrParticles;
    race.gameplay = &gameplay;
    RecordFixture records;
    records.library.AddClass("GlobalParams", 1, {{"Nitro_Best_Boost", kTFloat}});
    PerformanceSettings settings;
    settings.optionBytes[PerformanceSettings::kPostEffectsOption] = true;
    settings.optionBytes[PerformanceSettings::kRadialBlurOption] = true;
    settings.hdr = c.hdrParticles;
    GameLevel level(&settings);
    level.SetDatabase(&records.database);
    FolderWriter top("Top");
    // The best boost comes from the level's records. A car boost of 2.5 equals it and selects the
    // third mask component, while 1.0 stays below and selects the second.
    top.AddEntity("GlobalParams", EntityWriter("globals").Param(ParamWriter().Float(2.5f)));
    ASSERT_TRUE(records.Load(top));
    level.SetGlobalParams(records.Find("globals"));
    QueriedRacer car;
    car.suppressed = c.suppressed;
    car.inGear = c.inGear;
    car.shift = c.shift;
    car.boost = c.boost;
    if (c.withCar) level.SetFocusedCar(&car);
    level.UpdateRadialBlur();
    EXPECT_NEAR(level.GetRadialBlurFactor(), c.stored, 1e-6f);
    EXPECT_NEAR(level.GetRadialBlurUniform(), c.uniform, 1e-6f);
    const Quaternion mask = level.GetRadialBlurMask();
    EXPECT_EQ(mask.x, c.mask.x);
    EXPECT_EQ(mask.y, c.mask.y);
    EXPECT_EQ(mask.z, c.mask.z);
    EXPECT_EQ(mask.w, c.mask.w);
    // The car is destroyed before the level, so the focus is cleared while it is still alive.
    level.SetFocusedCar(nullptr);
    level.SetGlobalParams(nullptr);
  }
}

}  // namespace
