/*
 * Checks the behaviour that level entities share: entering and leaving the level's update and
 * render lists, the one-shot timer, attached sounds and particle systems, snapshots, the
 * moving-body interface and two parameter helpers. A small subclass counts timer calls, while a
 * test level, a test application and a fake sound link record what the entity asks of them. The
 * application supplies the step time and the game clock that Update reads, so the timer and sound
 * tests set those first. Many tests are tables in which one row is one starting state, one action
 * and the exact calls expected.
 */
#include "game/level/game_entity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ps/emitter.h"
#include "engine/ps/particle.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/node.h"
#include "engine/stream/memory_stream.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using level_test::FakeSoundLink;
using level_test::TestApplication;
using level_test::TestLevel;

// Has no record class behind it, so the entity starts without loaded parameters and the tests set
// everything through its setters.
class CountingEntity : public GameEntity {
 public:
  explicit CountingEntity(const char* name) : GameEntity(nullptr) { SetName(name); }
  void OnTimer() override { ++timerCalls; }
  int timerCalls = 0;
};

enum class Setter { kUpdate, kRender, kEnabled, kVisible };

// A row gives the four starting values, the one setter to call and its argument. The expected
// calls are those of that setter alone, while the two listed values describe the final state.
struct RegistrationCase {
  const char* why;
  bool wantsUpdate, wantsRender, enabled, visible;  // the state before
  Setter setter;
  bool value;
  std::vector<std::string> calls;  // the level's list calls of the setter
  bool updateListed, renderListed;
};

// An entity belongs in a list when it has both the wish and the matching flag: enabled for
// updates, visible for rendering. Changing a wish always tells the level the outcome, so a wish on
// a disabled entity logs "update- e" although it was never listed. Changing a flag calls the level
// only if the wish is there, and setting an unchanged value calls nothing.
TEST(GameEntityRegistration, ListsFollowTheWishesAndFlags) {
  const RegistrationCase cases[] = {
      {"enabling without the wish leaves the list", false, false, false, true, Setter::kEnabled, true, {}, false, false},
      {"the wish on a disabled entity is stored only", false, false, false, true, Setter::kUpdate, true, {"update- e"}, false, false},
      {"the wish on an enabled entity lists it", false, false, true, true, Setter::kUpdate, true, {"update+ e"}, true, false},
      {"enabling with the wish lists it", true, false, false, true, Setter::kEnabled, true, {"update+ e"}, true, false},
      {"disabling with the wish delists it", true, false, true, true, Setter::kEnabled, false, {"update- e"}, false, false},
      {"the same enabled value calls nothing", true, false, true, true, Setter::kEnabled, true, {}, true, false},
      {"the same update wish calls nothing", true, false, true, true, Setter::kUpdate, true, {}, true, false},
      {"dropping the wish delists it", true, false, true, true, Setter::kUpdate, false, {"update- e"}, false, false},
      {"the render wish on a visible entity lists it", false, false, true, true, Setter::kRender, true, {"render+ e"}, false, true},
      {"the render wish on a hidden entity is stored only", false, false, true, false, Setter::kRender, true, {"render- e"}, false, false},
      {"showing with the wish lists it", false, true, true, false, Setter::kVisible, true, {"render+ e"}, false, true},
      {"hiding with the wish delists it", false, true, true, true, Setter::kVisible, false, {"render- e"}, false, false},
      {"hiding without the wish leaves the list", false, false, true, true, Setter::kVisible, false, {}, false, false},
      {"the same visible value calls nothing", false, true, true, true, Setter::kVisible, true, {}, false, true},
      {"the same render wish calls nothing", false, true, true, true, Setter::kRender, true, {}, false, true},
  };
  for (const RegistrationCase& c : cases) {
    SCOPED_TRACE(c.why);
    TestLevel level;
    CountingEntity entity("e");
    entity.SetEnabled(c.enabled);
    entity.SetVisible(c.visible);
    entity.SetUpdateEnabled(c.wantsUpdate);
    entity.SetRenderEnabled(c.wantsRender);
    // Bringing the entity into its starting state logs calls of its own; they are dropped so that
    // the comparison sees the tested setter only.
    level.calls.clear();
    switch (c.setter) {
      case Setter::kUpdate: entity.SetUpdateEnabled(c.value); break;
      case Setter::kRender: entity.SetRenderEnabled(c.value); break;
      case Setter::kEnabled: entity.SetEnabled(c.value); break;
      case Setter::kVisible: entity.SetVisible(c.value); break;
    }
    EXPECT_EQ(level.calls, c.calls);
    EXPECT_EQ(level.updateList.size() == 1, c.updateListed);
    EXPECT_EQ(level.renderList.size() == 1, c.renderListed);
    EXPECT_EQ(entity.IsUpdateListed(), c.updateListed);
    EXPECT_EQ(entity.IsRenderListed(), c.renderListed);
  }
}

// No TestLevel exists here, so there is no list to join. The wishes and the flag must still be
// kept, and the entity must not claim to be listed.
TEST(GameEntityRegistration, WithoutALevelTheFlagsAreStillStored) {
  CountingEntity entity("e");
  entity.SetUpdateEnabled(true);
  entity.SetRenderEnabled(true);
  entity.SetEnabled(false);
  EXPECT_TRUE(entity.WantsUpdate());
  EXPECT_TRUE(entity.WantsRender());
  EXPECT_FALSE(entity.HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_FALSE(entity.IsUpdateListed());
}

// The inner block destroys the entity while the level is still alive. A pointer left in either
// list would dangle at the level's next pass.
TEST(GameEntityRegistration, DestructionLeavesBothLists) {
  TestLevel level;
  {
    CountingEntity entity("e");
    entity.SetUpdateEnabled(true);
    entity.SetRenderEnabled(true);
    ASSERT_EQ(level.updateList.size(), 1u);
    ASSERT_EQ(level.renderList.size(), 1u);
  }
  EXPECT_TRUE(level.updateList.empty());
  EXPECT_TRUE(level.renderList.empty());
}

// Each update takes the whole milliseconds of the step off a positive timer and fires when the
// result is 0 or less. From 10 a step of 33 ms leads to -23 and one call; from then on the timer
// is not positive and rests. A step of 1999 us counts as 1 ms, so a timer of 3 needs three steps,
// and 999 us counts as 0.
TEST(GameEntityTimer, FiresOncePerArming) {
  struct Case {
    const char* why;
    int32_t timer;
    uint32_t stepUs;
    int steps;
    int calls;
    int32_t left;
  };
  const Case cases[] = {
      {"10 ms with a 33 ms step fires in the first update", 10, 33000, 1, 1, -23},
      {"it does not fire again", 10, 33000, 5, 1, -23},
      {"steps below a millisecond count nothing", 5, 999, 100, 0, 5},
      {"an idle timer stays idle", 0, 33000, 3, 0, 0},
      {"a negative timer stays idle", -4, 33000, 3, 0, -4},
      {"reaching exactly 0 fires", 66, 33000, 2, 1, 0},
      {"1 ms left does not fire", 67, 33000, 2, 0, 1},
      {"fractions of a step are dropped", 3, 1999, 3, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestApplication app;
    app.SetStepUs(c.stepUs);
    CountingEntity entity("t");
    entity.SetTimer(c.timer);
    for (int i = 0; i < c.steps; ++i) entity.Update();
    EXPECT_EQ(entity.timerCalls, c.calls);
    EXPECT_EQ(entity.GetTimer(), c.left);
  }
}

// With 20 ms steps the first timer ends at exactly 0 and the second at 15 - 20 = -5. Both count as
// expired, and setting a new positive value is all it takes to arm the timer again.
TEST(GameEntityTimer, RearmingFiresAgain) {
  TestApplication app;
  app.SetStepUs(20000);
  CountingEntity entity("t");
  entity.SetTimer(20);
  entity.Update();
  entity.SetTimer(15);
  entity.Update();
  EXPECT_EQ(entity.timerCalls, 2);
}

// The second argument of AttachSound is an end time on the game clock, which stands at 1000. An
// end time equal to the clock has passed, so sound 2 is stopped, while 1001 still plays. Entries
// whose sound is no longer listed or whose emitter is invalid are dropped without a stop call.
TEST(GameEntitySounds, EntriesEndVanishOrFollowTheEntity) {
  TestApplication app;
  app.SetGameClockMs(1000);
  FakeSoundLink sounds;
  sounds.sounds[1] = {};                       // playing, ends later
  sounds.sounds[2] = {};                       // its end time has passed
  sounds.sounds[3] = {false, true, false};     // no longer listed
  sounds.sounds[4] = {true, false, true};      // invalid emitter handle
  sounds.sounds[6] = {};                       // playing, ends later
  CountingEntity entity("s");
  entity.SetPosition(Vec3(1, 2, 3));
  entity.AttachSound(1, 2000);
  entity.AttachSound(2, 1000);
  entity.AttachSound(3, 2000);
  entity.AttachSound(4, 2000);
  entity.AttachSound(5, 900);  // ended and already gone from the manager
  entity.AttachSound(6, 1001);
  entity.Update();
  const std::vector<std::string> expected = {
      "position 1 1.000000,2.000000,3.000000", "parameter 1 0=0.000000", "stop 2 fade 0",
      "position 6 1.000000,2.000000,3.000000", "parameter 6 0=0.000000",
  };
  // The log is compared as a whole, so it also fixes the order: entries are handled as they were
  // attached, and the surviving ones get a position and a parameter in the same update.
  EXPECT_EQ(sounds.log, expected);
  ASSERT_EQ(entity.GetAttachedSounds().size(), 2u);
  EXPECT_EQ(entity.GetAttachedSounds()[0].soundId, 1);
  EXPECT_EQ(entity.GetAttachedSounds()[1].soundId, 6);
}

// Both quaternions turn about skew axes, so a swapped product or a conjugate in the wrong place
// gives visibly different numbers. The second system has no node and must stay where it was put.
TEST(GameEntityParticles, NodeAttachedSystemsFollowTheNode) {
  TestApplication app;
  const Quaternion q = Quaternion::Normalized(Quaternion(0.2f, -0.4f, 0.5f, 0.7f));
  const Quaternion local = Quaternion::Normalized(Quaternion(-0.3f, 0.1f, 0.2f, 0.9f));
  const Vec3 p(4, -2, 7);
  const Vec3 d(1.5f, 0.5f, -2);
  kovo::scene::Node node;
  node.SetPositionRotation(p, q);

  CountingEntity entity("p");
  GameEntity::AttachedParticles follower;
  follower.system = ps::ParticleSystem::CreateShared();
  follower.node = &node;
  follower.offset = d;
  follower.localRotation = local;
  GameEntity::AttachedParticles free;
  free.system = ps::ParticleSystem::CreateShared();
  free.system->SetPosition(Vec3(9, 9, 9));
  entity.AttachParticles(follower);
  entity.AttachParticles(free);
  entity.Update();

  // P + d + 2 qw c + 2 (c x v), c = d x v: the offset turned the engine's way, conj(q) d q.
  const Vec3 v(q.x, q.y, q.z);
  const Vec3 c = kovo::math::Cross(d, v);
  // Worked example: for a quarter turn about z, v = (0, 0, 0.707) and w = 0.707. An offset d = (1,
  // 0, 0) gives c = (0, -0.707, 0), and the sum d + (0, -1, 0) + (-1, 0, 0) is (0, -1, 0). The
  // usual q d conj(q) would give (0, 1, 0), so the direction of the turn matters here.
  const Vec3 expected = p + d + c * (2.0f * q.w) + kovo::math::Cross(c, v) * 2.0f;
  const Vec3 got = follower.system->GetPosition();
  EXPECT_NEAR(got.x, expected.x, 1e-5f);
  EXPECT_NEAR(got.y, expected.y, 1e-5f);
  EXPECT_NEAR(got.z, expected.z, 1e-5f);
  // The Hamilton product l (x) q written out.
  const Quaternion& l = local;
  // The local rotation is the left factor and the node's rotation the right one. Exchanging them
  // would flip the sign of the cross terms.
  const Quaternion hamilton(l.w * q.x + l.x * q.w + l.y * q.z - l.z * q.y, l.w * q.y - l.x * q.z + l.y * q.w + l.z * q.x,
                            l.w * q.z + l.x * q.y - l.y * q.x + l.z * q.w, l.w * q.w - l.x * q.x - l.y * q.y - l.z * q.z);
  const Quaternion rotation = follower.system->GetRotation();
  EXPECT_NEAR(rotation.x, hamilton.x, 1e-6f);
  EXPECT_NEAR(rotation.y, hamilton.y, 1e-6f);
  EXPECT_NEAR(rotation.z, hamilton.z, 1e-6f);
  EXPECT_NEAR(rotation.w, hamilton.w, 1e-6f);
  EXPECT_EQ(free.system->GetPosition(), Vec3(9, 9, 9));
  EXPECT_EQ(entity.GetAttachedParticles().size(), 2u);
}

// The word field tags the entries 0 to 3, so the test can tell which ones survive. Systems 1 and 2
// are finished before the entity updates; taking them from the middle must leave 0 and 3 in their
// old order.
TEST(GameEntityParticles, FinishedSystemsAreDroppedInOrder) {
  TestApplication app;
  CountingEntity entity("p");
  std::vector<std::shared_ptr<ps::ParticleSystem>> systems;
  for (int i = 0; i < 4; ++i) {
    systems.push_back(ps::ParticleSystem::CreateShared());
    systems.back()->AddEmitter();
    GameEntity::AttachedParticles entry;
    entry.system = systems.back();
    entry.word = static_cast<uint32_t>(i);
    entity.AttachParticles(entry);
  }
  // A system without live emitters finishes at its next update.
  systems[0]->GetEmitter(0)->StopEmitting();
  systems[1]->Stop(0);
  systems[1]->Update(10);
  systems[2]->Stop(0);
  systems[2]->Update(10);
  ASSERT_TRUE(systems[1]->IsFinished());
  entity.Update();
  ASSERT_EQ(entity.GetAttachedParticles().size(), 2u);
  EXPECT_EQ(entity.GetAttachedParticles()[0].word, 0u);
  EXPECT_EQ(entity.GetAttachedParticles()[1].word, 3u);
}

// The first hiding stops everything and empties both lists, so the second one has nothing left to
// stop and the log holds a single line. Sound 2 is no longer listed by the manager and gets no
// stop call. Showing the entity again does not bring the attachments back.
TEST(GameEntityAttachments, HidingStopsThemOnceAndShowingRestartsNothing) {
  TestApplication app;
  FakeSoundLink sounds;
  sounds.sounds[1] = {};
  sounds.sounds[2] = {false, true, false};
  CountingEntity entity("h");
  auto system = ps::ParticleSystem::CreateShared();
  ps::Emitter* emitter = system->AddEmitter();
  emitter->GetParticles().emplace_back();
  GameEntity::AttachedParticles entry;
  entry.system = system;
  entity.AttachParticles(entry);
  entity.AttachSound(1, 5000);
  entity.AttachSound(2, 5000);
  entity.SetVisible(false);
  entity.SetVisible(false);
  entity.SetVisible(true);
  EXPECT_EQ(sounds.log, std::vector<std::string>{"stop 1 fade 0"});
  EXPECT_TRUE(emitter->IsStopped());
  EXPECT_EQ(emitter->GetParticles().size(), 1u) << "hiding does not kill live particles";
  EXPECT_TRUE(entity.GetAttachedParticles().empty());
  EXPECT_TRUE(entity.GetAttachedSounds().empty());
}

// The target has attachments of its own when the snapshot arrives. Its particle system is stopped
// and forgotten, though the live particle may run out, while its sound stays attached.
TEST(GameEntitySnapshot, CarriesTheTimerAndStopsParticlesKeepingSounds) {
  TestApplication app;
  CountingEntity saved("a");
  saved.SetTimer(1234);
  saved.SetEnabled(false);
  std::vector<char> buffer(256);
  kovo::stream::MemoryStream out(buffer.data(), static_cast<uint32_t>(buffer.size()));
  ASSERT_TRUE(saved.SaveSnapshot(out));
  const uint32_t written = static_cast<uint32_t>(out.Tell());

  FakeSoundLink sounds;
  sounds.sounds[7] = {};
  CountingEntity loaded("b");
  auto system = ps::ParticleSystem::CreateShared();
  ps::Emitter* emitter = system->AddEmitter();
  emitter->GetParticles().emplace_back();
  GameEntity::AttachedParticles entry;
  entry.system = system;
  loaded.AttachParticles(entry);
  loaded.AttachSound(7, 99999);
  // The stream gets the number of bytes actually written and not the buffer's 256, so reading past
  // the snapshot would fail.
  kovo::stream::MemoryStream in(buffer.data(), written);
  ASSERT_TRUE(loaded.LoadSnapshot(in));
  EXPECT_EQ(loaded.GetTimer(), 1234);
  EXPECT_FALSE(loaded.HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_TRUE(loaded.GetAttachedParticles().empty());
  EXPECT_TRUE(emitter->IsStopped());
  EXPECT_EQ(emitter->GetParticles().size(), 1u);
  EXPECT_EQ(loaded.GetAttachedSounds().size(), 1u);

  // Two bytes are missing at the end, and a short read has to be reported through the return
  // value.
  kovo::stream::MemoryStream cut(buffer.data(), written - 2);
  CountingEntity shortRead("c");
  EXPECT_FALSE(shortRead.LoadSnapshot(cut));
}

// The radius is half the length of the scale vector: (2, 3, 6) has length 7, which gives 3.5. The
// other values are what an entity answers when it has no motion of its own.
TEST(GameEntityBody, TheMovingBodyViewAnswersForTheEntity) {
  CountingEntity entity("m");
  entity.SetScale(Vec3(2, 3, 6));
  entity.SetPosition(Vec3(1, 1, 1));
  MovingBody* body = &entity;
  EXPECT_FLOAT_EQ(body->GetBoundingRadius(), 3.5f);
  EXPECT_EQ(body->GetCenter(), Vec3(1, 1, 1));
  EXPECT_EQ(body->GetVelocity(), Vec3());
  EXPECT_EQ(body->GetAuxRotation(), Quaternion(0, 0, 0, 0));
  EXPECT_STREQ(body->GetTypeName(), "GameEntity");
  // The entity has more than one base, so its MovingBody part may lie at another address than the
  // entity itself. Hence the cast before the pointers are compared.
  EXPECT_EQ(body->CastTo(GameEntity::GetStaticTypeId()), static_cast<MovingBody*>(&entity));
  EXPECT_TRUE(body->IsKindOf(orlet::DataEntity::GetStaticTypeId()));
  EXPECT_EQ(entity.CastTo(orlet::Entity::GetStaticTypeId()), &entity);
  EXPECT_EQ(entity.GetVisibilityDistance(), 100000.0f);
}

// A known name in angle brackets gives its fixed slot whatever its letter case, so "<BUMP>" at
// position 5 is slot 2. Any other name falls back to its position: "Diffuse" without brackets at
// position 3 stays 3.
TEST(GameEntityMaterials, TextureSlotNamesMapToTheirNumbers) {
  struct Case {
    const char* name;
    size_t position;
    size_t slot;
  };
  const Case cases[] = {
      {"<Diffuse>", 5, 0},     {"<ambient>", 5, 1},       {"<BUMP>", 5, 2},        {"<SpecularCol>", 0, 3},
      {"<specularlvl>", 0, 4}, {"<Glossiness>", 0, 5},    {"<SelfIllum>", 0, 6},   {"<Opacity>", 0, 7},
      {"<FilterCol>", 0, 8},   {"<reflection>", 0, 9},    {"<Refraction>", 0, 10}, {"<DISPLACEMENT>", 0, 11},
      {"Diffuse", 3, 3},       {"<Unknown>", 7, 7},       {"", 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(GameEntity::TextureSlotNumber(c.name, c.position), c.slot) << c.name;
}

// The keys are written as (10, 1), (0, 5), (5, 3) and must come out ordered by x. Halfway between
// x = 0 and x = 5 the value is then halfway between 5 and 3, which is 4. The key (99, 99) set
// beforehand must be gone, since reading replaces the curve.
TEST(GameEntityParams, CurvesAreReadSortedAndAMissingOneIsKept) {
  TestLevel level;
  level_test::RecordFixture records;
  records.library.AddClass("thing", LevelEntityFactory::kPlainEntityKind,
                           {{"Grip", orlet::test::kTVec4}, {"Other", orlet::test::kTVec4}});
  namespace element = orlet::test::element;
  level_test::FolderWriter top("Top");
  top.AddEntity("thing", level_test::EntityWriter("t")
                             .Param(level_test::ParamWriter()
                                        .Element(element::Floats({10, 1}))
                                        .Element(element::Floats({0, 5}))
                                        .Element(element::Floats({5, 3})))
                             .Param(level_test::ParamWriter()));
  ASSERT_TRUE(records.Load(top));
  GameEntity* entity = records.Find("t");
  ASSERT_NE(entity, nullptr);
  kovo::math::Curve curve;
  curve.AddKey(99, 99);
  GameEntity::ReadCurveParam(*entity, "Grip", curve);
  ASSERT_EQ(curve.GetKeyCount(), 3u);
  EXPECT_EQ(curve.GetKey(0).x, 0.0f);
  EXPECT_EQ(curve.GetKey(2).y, 1.0f);
  EXPECT_FLOAT_EQ(curve.Evaluate(2.5f), 4.0f);
  kovo::math::Curve kept;
  kept.AddKey(1, 7);
  // A parameter the record does not have leaves the caller's curve alone, so defaults can be set
  // before reading. With a single key the curve gives that key's value everywhere.
  GameEntity::ReadCurveParam(*entity, "Missing", kept);
  EXPECT_EQ(kept.GetKeyCount(), 1u);
  EXPECT_EQ(kept.Evaluate(3.0f), 7.0f);
}

}  // namespace
