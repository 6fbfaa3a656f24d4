// The collectible's display: its model, the constant and pickup particles (on the car's node, along
// its lane, on a beaten speed trap's own node), the coin particle under the fourth boost flag, the
// fuel ring, and everything off but the effect and the sound without the car-effects option.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/particle_system.h"
#include "engine/ps/tests/effect_writer.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/level/collectible.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/track_fixture.h"

namespace {

using namespace track_test;

// Compares per axis with an absolute tolerance of 1e-4. The checks are EXPECTs, so one call can
// report up to three wrong axes and the test goes on.
void ExpectVec(const Vec3& got, const Vec3& want, const std::string& why) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << why;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << why;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << why;
}

// The player's car with a model node "hook" one unit above it, driving along +Y.
class NodeRacer : public TestRacer {
 public:
  // Answers for "hook" alone and leaves the outputs untouched otherwise. Either output may be
  // null. The position is worked out from the car's current one, so with the car at (4, -18, 0.5)
  // the node is at (4, -18, 1.5), and moving the car moves the node.
  bool GetNodeTransform(const kovo::String& name, Vec3* position, Quaternion* rotation) override {
    if (!(name == kovo::String("hook"))) return false;
    if (position != nullptr) *position = GetPosition() + Vec3(0, 0, 1);
    if (rotation != nullptr) *rotation = nodeRotation;
    return true;
  }
  bool HasBoostFlagD() const override { return boostD; }
  void GetLaneRotation(Quaternion* rotation) const override { *rotation = laneRotation; }
  // The velocity leans off the lane on purpose. Its part along the lane direction (0, 1, 0) is 3*0
  // + 40*1 + 2*0 = 40, so a particle given only that part gets (0, 40, 0), while one given the raw
  // velocity would keep the 3 and the 2.
  void GetLinearVelocity(Vec3* velocity) const override { *velocity = Vec3(3, 40, 2); }
  void GetLaneDirection(Vec3* direction) override { *direction = Vec3(0, 1, 0); }
  // The lane point ahead (relative to the car's chunk) and the lane's direction, for the lane asked.
  bool GetPointAhead(Vec3* point, int32_t lane, float distance, int32_t*) const override {
    // Refuses other lanes and a distance other than exactly zero, so a caller asking for the wrong
    // lane gets false and no point, not a plausible position.
    if (lane != laneAsked || distance != 0.0f) return false;
    *point = lanePoint;
    return true;
  }
  // Points along -Y by default, against the +Y of GetLaneDirection, so the sign of an offset shows
  // which of the two directions was used.
  bool ComputeLaneFrame(int32_t lane, Vec3* direction, int32_t* segment, float* t) override {
    if (lane != laneAsked) return false;
    *direction = laneDirection;
    *segment = 0;
    *t = 0.0f;
    return true;
  }

  // Rotations about Z of 45 degrees here and 90 degrees for the lane. Their z components, 0.383
  // and 0.707, are far enough apart that comparing z alone tells which one a particle took.
  Quaternion nodeRotation{0.0f, 0.0f, 0.38268343f, 0.92387953f};
  Quaternion laneRotation{0.0f, 0.0f, 0.70710677f, 0.70710677f};
  bool boostD = false;
  int32_t laneAsked = 4;
  Vec3 lanePoint{2, -10, 0};
  Vec3 laneDirection{0, -1, 0};
};

// The defaults describe a nitro pickup with car effects on, not following the lane, so a test sets
// only what it is about.
struct Options {
  int32_t kind = CollectibleDef::kNitro;
  bool carEffects = true;
  bool boostD = false;
  bool followLane = false;
  // When false, freemium.ps is not written, but the global parameters still name it, which gives
  // the case of an effect that cannot be loaded.
  bool withFreemium = true;
  bool renderReflection = false;
  std::string animation;
};

// A pickup with a model, a constant particle, a pickup particle on the car's node "hook", the
// coin particle in the global parameters and the fuel ring's record; on a track of the given
// chunks (none: no chunk is live). The pickup's animation is bound when the options name one.
class DisplayWorld {
 public:
  // The order matters. The option and the files come before the load, and the global parameters,
  // the player and its boost flag before the pickup is activated at the end, because tests read
  // the chosen model and particles straight after construction.
  explicit DisplayWorld(const Options& options, std::vector<ChunkSpec> chunks = {}) : track(std::move(chunks)) {
    GetFallbackLevelSettings().carEffects = options.carEffects;
    // A fixed seed makes the emitters draw the same random numbers on each run.
    ps::ParticleRandom::Seed(5);
    // The waiting particle loops, so it stops emitting only when the pickup stops it. The other
    // record does not loop and has a duration of 100, so a test can wait for its end.
    ps::test::EmitterRecord looping;
    looping.shape.loop = 1;
    looping.shape.count = 4;
    ps::test::EmitterRecord once;
    once.shape.loop = 0;
    once.shape.duration = 100;
    once.shape.windowB = 100;
    once.shape.count = 2;
    world.WriteFile("glow.ps", ps::test::WriteEffect({looping}));
    world.WriteFile("burst.ps", ps::test::WriteEffect({once}));
    if (options.withFreemium) world.WriteFile("freemium.ps", ps::test::WriteEffect({once}));
    // The node five units above the model's origin stands for the speedometer. With the pickup at
    // height 1.5 it ends up at 6.5, which no node of the car shares.
    world.WriteFile("pickup.pig", solid_test::WriteModel(solid_test::ModelLayout({{"prop_speedometer_fx", Vec3(0, 0, 5)}})));
    world.WriteFile("ring.pig", solid_test::WriteModel(solid_test::ModelLayout()));
    // Both files hold the same movement under different names, so the animation test can tell them
    // apart only by name and by pointer.
    for (const char* name : {"glint.anim", "spin.anim"}) {
      kovo::anim::test::AnimDesc turn;
      turn.nodeTracks.push_back(
          kovo::scene::test::PositionTrack("prop_speedometer_fx", {0, 125}, {{0, 0, 5}, {10, 0, 5}}));
      world.WriteFile(name, kovo::anim::test::WriteAnimationFile(turn).bytes);
    }
    if (!options.animation.empty()) kovo::anim::AnimationMgr::GetInstance();
    Record pickupRecord("Collectible", "pickup", {PathTo("Def", "def"), Bool("RenderRfx", options.renderReflection)});
    pickupRecord.animation = options.animation;
    records = {
        Record("CollectibleDef", "def",
               {Int("Type", options.kind), Float("CollectionSize", 2.0f), solid_test::Text("Model", "pickup.pig"),
                solid_test::Text("CollectParticle", "burst.ps"), solid_test::Text("CollectParticleAttachNode", "hook"),
                Bool("HasConstatParticle", true), solid_test::Text("ConstantParticle", "glow.ps"),
                Bool("PSFollowLane", options.followLane), solid_test::Text("PickupSound", "snd_pickup")}),
        Record("CollectibleDef", "Ring_Fuel", {solid_test::Text("Model", "ring.pig")}),
        // Not a marker: the track's lane definitions embed markers without parameters.
        Record("CollectibleDef", "globals", {solid_test::Text("FreemiumCoinPickupPS", "freemium.ps")}),
        At(pickupRecord, Vec3(4, -20, 1.5f)),
    };
    // The pickup's records join the track's own, so a single load creates the chunks and the
    // pickup in one level.
    track.records.insert(track.records.end(), records.begin(), records.end());
    loaded = track.Load();
    globals = world.Find<GameEntity>("globals");
    world.level.SetGlobalParams(globals);
    player.boostD = options.boostD;
    // Two units from the pickup along Y, so a particle placed at the car's node (4, -18, 1.5)
    // cannot be mistaken for one left at the pickup (4, -20, 1.5).
    player.SetPosition(Vec3(4, -18, 0.5f));
    race.player = &player;
    world.level.SetFocusedCar(&player);
    pickup = world.Find<Collectible>("pickup");
    // As the level's auto-activation does: off while out of range, then held and switched on.
    if (pickup != nullptr) {
      pickup->SetEnabled(false);
      pickup->SetHeld();
      pickup->SetEnabled(true);
    }
  }
  // The player is declared after the track and so is destroyed before the level inside it.
  // Clearing the focused car first keeps the level from holding a pointer to a dead car.
  ~DisplayWorld() { world.level.SetFocusedCar(nullptr); }

  kovo::video::testing::RecordingDriver driver;
  level_test::FakeSoundLink sounds;
  TrackWorld track;
  // Refers into the track, so it must stay declared after it. The driver and the sound link stand
  // before the track and therefore outlive the level.
  solid_test::SolidWorld& world = track.world;
  std::vector<Record> records;
  TestRace race;
  TestMission mission;
  NodeRacer player;
  GameEntity* globals = nullptr;
  Collectible* pickup = nullptr;
  bool loaded = false;
};

TEST(CollectibleDisplayTest, TheModelStandsAtThePickupAndFollowsIt) {
  DisplayWorld w({});
  ASSERT_TRUE(w.loaded);
  kovo::scene::Model* model = w.pickup->GetModel();
  ASSERT_NE(model, nullptr);
  ExpectVec(model->GetNode(0)->GetWorldPosition(), Vec3(4, -20, 1.5f), "placed at activation");
  w.pickup->SetPosition(Vec3(7, -30, 2));
  // The node's world position is read directly, without a render, so the transforms are brought up
  // to date by hand after the move.
  model->UpdateWorldTransforms();
  ExpectVec(model->GetNode(0)->GetWorldPosition(), Vec3(7, -30, 2), "moved with the pickup");
  w.pickup->ClearHeld();
  EXPECT_EQ(w.pickup->GetModel(), nullptr) << "given back on deactivation";
}

// A scene manager that records what is handed to it, in order.
class RecordingScene : public kovo::scene::SceneMgr {
 public:
  // Neither overload calls the base class, so the renderable goes no further and only the order
  // and the target of the calls are kept. The prefixes "tag" and "pass" tell which overload was
  // used.
  void AddToTag(int32_t tag, kovo::scene::Renderable*) override { calls.push_back("tag " + std::to_string(tag)); }
  void AddToTag(const kovo::String& tagName, kovo::scene::Renderable*) override {
    calls.push_back("pass " + tagName.ToStdString());
  }
  std::vector<std::string> calls;
};

TEST(CollectibleDisplayTest, RenderSubmitsTheModelUntilCollected) {
  struct Case {
    const char* why;
    int32_t kind;
    bool renderReflection;
    bool collected;
    std::vector<std::string> calls;
  };
  // Tag 0 is the scene and tag 9 the road reflection, as set on the level below. The lists are
  // compared whole, so an extra submission or a changed order fails too.
  const std::vector<Case> cases = {
      {"the scene only", CollectibleDef::kNitro, false, false, {"tag 0"}},
      {"and the road reflection with RenderRfx", CollectibleDef::kNitro, true, false, {"tag 0", "tag 9"}},
      {"nothing once collected", CollectibleDef::kNitro, true, true, {}},
      {"a speed trap stays drawn", CollectibleDef::kSpeedTrap, false, true, {"tag 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Options options;
    options.kind = c.kind;
    options.renderReflection = c.renderReflection;
    DisplayWorld w(options);
    ASSERT_TRUE(w.loaded);
    w.world.level.roadReflectionTag = 9;
    // The pickup is collected before the recorder exists, so the list holds only what Render
    // submits.
    if (c.collected) w.pickup->OnEnter(&w.player);
    // Not handed to anything: Render finds the scene manager by itself, so the recorder has to be
    // constructed before the call.
    RecordingScene scene;
    w.pickup->Render();
    EXPECT_EQ(scene.calls, c.calls);
  }
}

// Follows one pickup through its whole life: the constant particle emits while it waits, OnEnter
// swaps it for the pickup particle, Update moves that one with the car, and the end of the effect
// stops it. Each part relies on the state left by the one before.
TEST(CollectibleDisplayTest, TheConstantParticleWaitsAndThePickupParticleRidesWithTheCar) {
  DisplayWorld w({});
  ASSERT_TRUE(w.loaded);
  ps::ParticleSystem* constant = w.pickup->GetConstantParticle();
  ps::ParticleSystem* burst = w.pickup->GetPickupParticle();
  ASSERT_NE(constant, nullptr);
  ASSERT_NE(burst, nullptr);
  EXPECT_TRUE(constant->IsEmitting());
  ExpectVec(constant->GetPosition(), Vec3(4, -20, 1.5f), "the constant particle at the pickup");
  EXPECT_FALSE(burst->IsEmitting()) << "kept stopped until the pickup";

  w.pickup->OnEnter(&w.player);
  EXPECT_TRUE(w.pickup->IsPickupParticleRunning());
  EXPECT_TRUE(burst->IsEmitting());
  EXPECT_FALSE(constant->IsEmitting()) << "nothing waits on the road any more";
  ExpectVec(burst->GetPosition(), Vec3(4, -18, 1.5f), "at the car's node");
  ExpectVec(burst->GetVelocity(), Vec3(0, 40, 0), "the car's velocity along its lane");
  EXPECT_NEAR(burst->GetRotation().z, w.player.nodeRotation.z, 1e-5f) << "the node's rotation when not following the lane";

  // The car moves 42 units on and the node with it, to (4, -60, 1.5). The rotation changes source
  // here: OnEnter took the node's, and Update takes the lane's even though the particle is not
  // following the lane.
  w.player.SetPosition(Vec3(4, -60, 0.5f));
  w.pickup->Update();
  ExpectVec(burst->GetPosition(), Vec3(4, -60, 1.5f), "follows the node");
  EXPECT_NEAR(burst->GetRotation().z, w.player.laneRotation.z, 1e-5f) << "turned to the car's lane";
  EXPECT_FALSE(constant->IsEmitting()) << "not restarted after the pickup";

  // The particle manager advances first, so the pickup's Update in the same pass can see that the
  // effect has finished. The limit of 400 passes, 20000 in the manager's time against a duration
  // of 100, turns an effect that never ends into a failure instead of a hang.
  for (int frame = 0; frame < 400 && w.pickup->IsPickupParticleRunning(); ++frame) {
    ps::ParticleMgr::GetInstance()->Update(50);
    w.pickup->Update();
  }
  EXPECT_FALSE(w.pickup->IsPickupParticleRunning()) << "stops once finished";
  EXPECT_FALSE(burst->IsEmitting());
}

TEST(CollectibleDisplayTest, DisablingStopsBothParticles) {
  DisplayWorld w({});
  ASSERT_TRUE(w.loaded);
  w.pickup->SetEnabled(false);
  EXPECT_FALSE(w.pickup->GetConstantParticle()->IsEmitting());
  w.pickup->SetEnabled(true);
  // One Update runs before the check, so the test asks for the particle to be back after a frame
  // and not necessarily within SetEnabled itself.
  w.pickup->Update();
  EXPECT_TRUE(w.pickup->GetConstantParticle()->IsEmitting()) << "restarted while it waits";
}

TEST(CollectibleDisplayTest, CoinsUnderTheFourthBoostFlagUseTheFreemiumParticle) {
  struct Case {
    const char* why;
    int32_t kind;
    bool boostD;
    bool withFreemium;
    const char* particle;  // the effect the pickup particle was made from, "" none
  };
  // The freemium effect needs both the coin kind and the flag. In the last row its file is
  // missing, and the pickup then has no particle at all: it does not fall back to its own
  // burst.ps.
  const std::vector<Case> cases = {
      {"coins, no flag", CollectibleDef::kCoins, false, true, "burst"},
      {"coins with the flag", CollectibleDef::kCoins, true, true, "freemium"},
      {"the flag on another kind", CollectibleDef::kNitro, true, true, "burst"},
      {"the freemium effect missing", CollectibleDef::kCoins, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Options options;
    options.kind = c.kind;
    options.boostD = c.boostD;
    options.withFreemium = c.withFreemium;
    DisplayWorld w(options);
    ASSERT_TRUE(w.loaded);
    ps::ParticleSystem* particle = w.pickup->GetPickupParticle();
    if (std::string(c.particle).empty()) {
      EXPECT_EQ(particle, nullptr);
      continue;
    }
    ASSERT_NE(particle, nullptr);
    // The burst and the freemium effect are one file under two names: the name tells them apart.
    EXPECT_EQ(particle->GetName().ToStdString(), std::string(c.particle) + ".ps");
  }
}

TEST(CollectibleDisplayTest, ABeatenSpeedTrapShowsItsParticleOnItsOwnNode) {
  for (bool beaten : {false, true}) {
    SCOPED_TRACE(beaten);
    Options options;
    options.kind = CollectibleDef::kSpeedTrap;
    DisplayWorld w(options);
    ASSERT_TRUE(w.loaded);
    // Set before OnEnter, which decides there whether the particle starts.
    w.mission.speedTrapBeaten = beaten;
    w.pickup->OnEnter(&w.player);
    EXPECT_EQ(w.pickup->IsPickupParticleRunning(), beaten);
    // The pickup's height 1.5 plus the node's 5 gives 6.5. The car's "hook" would have given (4,
    // -18, 1.5).
    if (beaten) ExpectVec(w.pickup->GetPickupParticle()->GetPosition(), Vec3(4, -20, 6.5f), "the speedometer node");
    EXPECT_TRUE(w.pickup->IsDrawn());
    EXPECT_TRUE(w.pickup->GetConstantParticle()->IsEmitting()) << "a speed trap keeps waiting";
  }
}

// The world is built without chunks, so there is no lane to place the particle on. The car moves
// 72 units away and the particle must stay where it started, not jump to the car's node.
TEST(CollectibleDisplayTest, FollowingTheLaneLeavesTheParticleWhenTheCarsChunkIsNotLive) {
  Options options;
  options.followLane = true;
  DisplayWorld w(options);
  ASSERT_TRUE(w.loaded);
  w.pickup->OnEnter(&w.player);
  ps::ParticleSystem* burst = w.pickup->GetPickupParticle();
  ASSERT_TRUE(w.pickup->IsPickupParticleRunning());
  EXPECT_NEAR(burst->GetRotation().z, w.player.laneRotation.z, 1e-5f) << "the lane's rotation from the start";
  const Vec3 started = burst->GetPosition();
  w.player.SetPosition(Vec3(4, -90, 0.5f));
  w.pickup->Update();
  ExpectVec(burst->GetPosition(), started, "no sequencer holds the car's chunk");
}

TEST(CollectibleDisplayTest, TheFuelRingPlaysAtTheCarOnce) {
  Options options;
  options.kind = CollectibleDef::kFuel;
  DisplayWorld w(options);
  ASSERT_TRUE(w.loaded);
  ASSERT_NE(w.pickup->GetFuelRing(), nullptr) << "made from the record Ring_Fuel";
  EXPECT_FALSE(w.pickup->IsFuelRingPlaying());
  w.pickup->OnEnter(&w.player);
  EXPECT_EQ(w.player.calls, (std::vector<std::string>{"Fuel"}));
  EXPECT_TRUE(w.pickup->IsFuelRingPlaying());
  // A single Render shows the ring at the car and also ends it, since there is no animation to
  // wait for. The playing flag is therefore checked once before this call and once after.
  w.pickup->Render();
  kovo::scene::Model* ring = w.pickup->GetFuelRing();
  ring->UpdateWorldTransforms();
  ExpectVec(ring->GetNode(0)->GetWorldPosition(), Vec3(4, -18, 1.5f), "at the car's attach node");
  EXPECT_FALSE(w.pickup->IsFuelRingPlaying()) << "a ring without an animation shows once";
}

TEST(CollectibleDisplayTest, WithoutCarEffectsOnlyTheEffectAndTheSoundRemain) {
  for (int32_t kind : {CollectibleDef::kNitro, CollectibleDef::kFuel}) {
    SCOPED_TRACE(kind);
    Options options;
    options.kind = kind;
    options.carEffects = false;
    DisplayWorld w(options);
    ASSERT_TRUE(w.loaded);
    // The option is read before anything is made: the particles and the ring are absent, not
    // created and kept stopped. The fuel kind is run too because it is the one seen with a ring
    // above.
    EXPECT_EQ(w.pickup->GetConstantParticle(), nullptr);
    EXPECT_EQ(w.pickup->GetPickupParticle(), nullptr);
    EXPECT_EQ(w.pickup->GetFuelRing(), nullptr);
    w.pickup->OnEnter(&w.player);
    EXPECT_EQ(w.player.calls.size(), 1u) << "the effect applies";
    EXPECT_EQ(w.sounds.log, (std::vector<std::string>{"play snd_pickup fade 0"}));
    EXPECT_FALSE(w.pickup->IsPickupParticleRunning());
    EXPECT_NE(w.pickup->GetModel(), nullptr) << "the model is drawn all the same";
  }
}

// Places the car on chunk 1 of a running track, collects there, and checks that the particle is
// positioned from the chunk, the lane point and the lane's direction instead of from the car's
// node.
TEST(CollectibleDisplayTest, FollowingTheLaneRidesAlongThePickupLaneOfTheCarsChunk) {
  Options options;
  options.followLane = true;
  DisplayWorld w(options, Chunks(6));
  ASSERT_TRUE(w.loaded);
  ASSERT_TRUE(w.track.sequencer->Start(&w.track.track));
  TrackChunk* chunk = w.track.sequencer->GetChunk(1);
  ASSERT_NE(chunk, nullptr) << "chunk 1 is live";
  // At the origin, a particle that ignored the chunk's position would pass unnoticed.
  ASSERT_FALSE(chunk->GetPosition() == Vec3()) << "placed after chunk 0, so its position counts";
  w.player.PlaceOn(1, 10.0f);
  w.player.SetPosition(chunk->GetPosition() + Vec3(2, -10, 0.5f));
  // Must be set before OnEnter, since the pickup keeps the lane the car is on at that moment.
  w.player.GetTrackPosition().lane = 4;
  w.pickup->OnEnter(&w.player);
  ps::ParticleSystem* burst = w.pickup->GetPickupParticle();
  ASSERT_TRUE(w.pickup->IsPickupParticleRunning());
  w.pickup->Update();
  // The chunk's position, the lane point, then as far along the lane as the node is from the car
  // (one unit), at the pickup's height.
  const Vec3 along = chunk->GetPosition() + Vec3(2, -10, 0) + Vec3(0, -1, 0);
  // Relative to the chunk this is (2, -10, 0) + (0, -1, 0) = (2, -11, 0), with the height replaced
  // by the pickup's 1.5. The car's node would be at y -10, one unit off.
  ExpectVec(burst->GetPosition(), Vec3(along.x, along.y, 1.5f), "on the pickup lane");
  EXPECT_NEAR(burst->GetRotation().z, w.player.laneRotation.z, 1e-5f) << "turned to the car's lane";

  // The car changes lanes: the particle keeps to the lane of the pickup.
  w.player.GetTrackPosition().lane = 5;
  // The racer now answers for lane 5 only. A request for the pickup's lane 4 is refused and leaves
  // the particle in place, while a request for the car's new lane would move it to x 6, four units
  // aside.
  w.player.laneAsked = 5;
  w.player.lanePoint = Vec3(6, -10, 0);
  w.pickup->Update();
  ExpectVec(burst->GetPosition(), Vec3(along.x, along.y, 1.5f), "the lane of the pickup, not the car's new one");
}

TEST(CollectibleDisplayTest, TheModelsAnimationFollowsTheBoundOne) {
  Options options;
  options.animation = "glint.anim";
  DisplayWorld w(options);
  ASSERT_TRUE(w.loaded);
  kovo::scene::Model* model = w.pickup->GetModel();
  ASSERT_NE(model, nullptr);

  struct Step {
    const char* why;
    const char* name;
    uint32_t start;
    bool active;
    const char* modelAnimation;
    bool playing;
    int32_t frame;  // -1: not checked
  };
  // The steps run in order on one model, each starting from the animation and player state the
  // previous one left, so they cannot be reordered.
  const Step steps[] = {
      {"another animation, played by a movie: loaded and set to the entity's frame", "spin.anim", 40, true, "spin.anim",
       true, 40},
      {"the same animation at another frame", "spin.anim", 70, true, "spin.anim", true, 70},
      {"the movie stops driving it: paused", "spin.anim", 90, false, "spin.anim", false, -1},
  };
  w.pickup->SetAnimationEnabled(true);
  const kovo::anim::Animation* spin = nullptr;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    // Set before SetAnimation, which uses it to choose between playing the model's animation and
    // pausing it.
    w.pickup->SetAnimationPlaying(step.active);
    orlet::AnimationPlayback playback;
    playback.start = step.start;
    w.pickup->SetAnimation(kovo::String(step.name), playback);
    ASSERT_NE(model->GetAnimation(), nullptr);
    EXPECT_EQ(model->GetAnimation()->GetName(), kovo::String(step.modelAnimation));
    // Remembers the object loaded in the first step. Later steps compare pointers, because an
    // animation loaded a second time would carry the same name.
    if (spin == nullptr) spin = model->GetAnimation();
    EXPECT_EQ(model->GetAnimation(), spin) << "the same name is not loaded again";
    EXPECT_EQ(model->GetPlayer()->playing != 0, step.playing);
    if (step.frame >= 0) {
      EXPECT_EQ(model->GetPlayer()->frame, step.frame);
    }
  }

  // Not activated: the hook leaves everything alone.
  w.pickup->ClearHeld();
  w.pickup->SetAnimation(kovo::String("glint.anim"), orlet::AnimationPlayback());
  EXPECT_EQ(w.pickup->GetModel(), nullptr);
}

}  // namespace
