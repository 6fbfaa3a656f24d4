/*
 * Breaks Breakable objects inside a small loaded level and checks what becomes of their bodies,
 * nodes, sounds and rewards. A contact above the destruction speed only leaves a request; the next
 * Update swaps the whole body for fragments, and later updates follow the game clock through
 * flying, blinking and switching off. The placed object read from the records stays a template, so
 * the tests act on copies made with CloneFrom. Contacts are reported by calling OnContact
 * directly, and the clock and frame counter are set by hand. Car bodies are raw pointers,
 * destroyed by the test that creates them.
 */
#include "game/level/breakable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_world.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "game/level/game_level.h"
#include "game/level/race_links.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/tests/neutral_race_links.h"

namespace {

using kovo::physics::PhysicsRigidBody;
using solid_test::Aabb;
using solid_test::BoxLayout;
using solid_test::BulletAabb;
using solid_test::Float;
using solid_test::Int;
using solid_test::ModelLayout;
using solid_test::PathTo;
using solid_test::Record;
using solid_test::SolidWorld;
using solid_test::Text;
using solid_test::Vec3;

// Tolerance for bounds read back from a physics body. It is far below the gap of 2 between
// neighbouring bone boxes, so a wrong shape cannot hide in it.
constexpr float kMargin = 0.1f;
// More than ten bones are needed: with ten or fewer, no bone's name would be the beginning of
// another's.
constexpr int kBones = 12;
// Bone boxes are 1 wide, so boxes 3 apart never touch, and a fragment holding a second bone's box
// is at least 3 units too long.
constexpr float kBoneSpacing = 3.0f;

// Counts what reaches the main scene.
class CountingScene : public kovo::scene::SceneMgr {
 public:
  void Add(kovo::scene::Renderable*) override { ++drawn; }
  // Tagged additions are swallowed uncounted, so a rise in drawn comes from Add alone.
  void AddToTag(int32_t, kovo::scene::Renderable*) override {}
  void AddToTag(const kovo::String&, kovo::scene::Renderable*) override {}
  int drawn = 0;
};

// A race that knows which cars are still alive.
class LiveCars : public level_test::NeutralRaceManagerLink {
 public:
  // The object is the race link for as long as it lives. The destructor sets null and does not
  // bring back a former link, so two of these must not overlap.
  LiveCars() { RaceManagerLink::Set(this); }
  ~LiveCars() override { RaceManagerLink::Set(nullptr); }
  GameEntity* AsRacer(GameEntity* entity) override { return kovo::TypeCast<RacerEntity>(entity); }
  void OnCheckpoint(Checkpoint*, GameEntity*) override {}
  // Compares addresses and never reads through the pointer, so it can be asked about a car that
  // has already been deleted.
  bool IsLiveCar(const GameEntity* entity) override {
    return std::find(live.begin(), live.end(), entity) != live.end();
  }
  // Borrowed pointers; a test takes a car out of the list before deleting it.
  std::vector<const GameEntity*> live;
};

class RewardedRacer : public level_test::StubRacer {
 public:
  kovo::physics::PhysicsRigidBody* GetRigidBody() const override { return body; }
  void MarkHitByPlayer() override { log.push_back("hit"); }
  void ApplySpeedLoss(float fraction) override { log.push_back("loss " + std::to_string(fraction)); }
  void AddNitro(float amount, bool force) override {
    log.push_back("nitro " + std::to_string(amount) + (force ? " forced" : ""));
  }
  // No expected log holds a repair entry, so repair points given unasked would fail the
  // comparison.
  void AddRepairPoints(int32_t points) override { log.push_back("repair " + std::to_string(points)); }
  kovo::physics::PhysicsRigidBody* body = nullptr;
  std::vector<std::string> log;
};

class BreakableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<ModelLayout::NodeLayout> nodes;
    // Size 4 x 2 x 2 centred at height 1: x runs from -2 to 2, y from -1 to 1 and z from 0 to 2.
    // The whole-body test expects these bounds.
    std::vector<BoxLayout> boxes = {{"Total_COL", Vec3(0, 0, 1), Vec3(4, 2, 2)}};
    for (int i = 0; i < kBones; ++i) {
      const std::string name = "Bone" + std::to_string(i);
      // Bone0 stands at x = 3 and Bone11 at x = 36, all clear of the total shape, which ends at x
      // = 2. Each bone gets two boxes at the same place, one under its own name and one with the
      // _COL ending.
      const Vec3 at(kBoneSpacing * static_cast<float>(i + 1), 0, 0);
      nodes.push_back({name, at});
      boxes.push_back({name, at, Vec3(1, 1, 1)});
      boxes.push_back({name + "_COL", at, Vec3(1, 1, 1)});
    }
    // The two endings differ in letter case on purpose of the check that both are recognised. The
    // lamp is also named in the model's mesh list below, while the glow stays an empty node, so
    // both ways of hiding a node occur.
    nodes.push_back({"lamp_HideOnBreak", Vec3(0, 0, 5)});
    nodes.push_back({"glow_showonbreak", Vec3(0, 0, 6)});
    // Away from the origin, so that an offset applied to the shapes but not to the body, or the
    // reverse, shows up in the bounds.
    nodes.push_back({"Bone_CenterOfMass", Vec3(0.5f, 0, 0.25f)});
    world_.WriteFile("crate.pig", solid_test::WriteModel(ModelLayout(nodes, Vec3(2, 1, 1), {"lamp_HideOnBreak"})));
    // Has a node to show at the break but no bones, for the case of a break without fragments.
    world_.WriteFile("plank.pig", solid_test::WriteModel(ModelLayout({{"glow_ShowOnBreak", Vec3()}})));
    world_.WriteText("crate.def", solid_test::ShapeDefXml(boxes));
    // The copies break at this time, so with the durations in Def the fragments fly until 1100 ms
    // and blink until 1300 ms.
    world_.application.SetGameClockMs(1000);
  }
  // A test's own fields go in front of the defaults, and a default of the same name still follows
  // them. The overrides rely on the earlier field being the one taken: with "plank.pig" passed in,
  // the record holds Model twice, plank first.
  static Record Def(const char* name, std::vector<solid_test::Field> more = {}) {
    Record record{"BreakableDef", name, more};
    for (solid_test::Field& field : std::vector<solid_test::Field>{
             Text("Model", "crate.pig"), Text("ShapeDefName", "crate.def"), Float("DestructionSpeed", 36.0f),
             Int("FragmentsDuration", 100), Int("BlinkingDuration", 200), Float("TransferLinVelocity", 0.5f),
             Float("FragmentsMass", 1.0f), Float("Mass", 10.0f), Text("BreakSound", "crash")}) {
      record.fields.push_back(field);
    }
    return record;
  }
  // The template and a live copy of it, as spawning makes one.
  Breakable* Copy(const char* templateName) {
    Breakable* source = world_.Find<Breakable>(templateName);
    // The template flag is cleared before cloning, because a template gets neither model nor body.
    // After CloneFrom the copy has both, without a further call.
    auto copy = std::make_unique<Breakable>(source->GetRecordClass());
    copy->SetTemplate(false);
    copy->CloneFrom(*source);
    // The vector owns the copies through pointers, so the address returned stays valid when more
    // copies are added, until copies_ is cleared.
    copies_.push_back(std::move(copy));
    return copies_.back().get();
  }
  bool LoadOne(std::vector<solid_test::Field> defFields = {}) {
    return world_.Load({Def("D", std::move(defFields)), Record("Breakable", "b", {PathTo("Def", "D")})});
  }
  // A dynamic car body moving at velocity.
  PhysicsRigidBody* CarBody(const Vec3& velocity) {
    // The shape is made on first use and shared by later bodies, so destroying a car body must
    // leave the shape alone.
    if (carShape_ == nullptr) {
      kovo::physics::ShapeDef def;
      kovo::physics::ShapeDef::Box box;
      box.width = box.length = box.height = 1.0f;
      def.AddShape(box);
      carShape_ = world_.level.physics.CreateShape(&def, -1);
    }
    PhysicsRigidBody* body = world_.level.physics.CreateRigidBody(carShape_);
    body->SetMotionType(PhysicsRigidBody::kDynamic);
    body->SetMass(1000.0f);
    body->SetLinearVelocity(velocity);
    return body;
  }

  SolidWorld world_;
  // Declared after world_ and therefore destroyed before it, while the physics that made the
  // copies' bodies still exists.
  std::vector<std::unique_ptr<Breakable>> copies_;
  kovo::physics::PhysicsShape* carShape_ = nullptr;
  level_test::FakeSoundLink sounds_;
};

TEST_F(BreakableTest, BreakRequestAboveTheDestructionSpeed) {
  struct Case {
    // 36 km/h is 10 m/s, the edge around which the first three rows stand.
    float destructionKmh;
    float carSpeed;  // m/s
    bool breaks;
    const char* why;
  } cases[] = {
      {36.0f, 9.9f, false, "just below"},
      {36.0f, 10.0f, false, "equal is not above"},
      {36.0f, 10.1f, true, "just above"},
      {0.0f, 0.1f, true, "a destruction speed of 0 breaks at any motion"},
      {0.0f, 0.0f, false, "a car at rest never breaks it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    copies_.clear();
    // The speed belongs to the loaded definition, so each case loads a world of its own. The copy
    // below is declared later and is destroyed first, before the physics its body came from.
    SolidWorld world;
    world.WriteFile("crate.pig", solid_test::WriteModel(ModelLayout()));
    world.WriteText("crate.def", solid_test::ShapeDefXml({{"Total_COL", Vec3(), Vec3(1, 1, 1)}}));
    ASSERT_TRUE(world.Load({Def("D", {Float("DestructionSpeed", c.destructionKmh)}),
                            Record("Breakable", "b", {PathTo("Def", "D")})}));
    Breakable* source = world.Find<Breakable>("b");
    Breakable copy(source->GetRecordClass());
    copy.SetTemplate(false);
    copy.CloneFrom(*source);
    ASSERT_NE(copy.GetWholeBody(), nullptr);
    kovo::physics::ShapeDef def;
    // A default box will do: the contact is reported by hand, so the car need not touch anything,
    // and only its velocity differs between the cases.
    def.AddShape(kovo::physics::ShapeDef::Box());
    kovo::physics::PhysicsShape* shape = world.level.physics.CreateShape(&def, -1);
    PhysicsRigidBody* car = world.level.physics.CreateRigidBody(shape);
    car->SetMotionType(PhysicsRigidBody::kDynamic);
    car->SetMass(1.0f);
    car->SetLinearVelocity(Vec3(c.carSpeed, 0, 0));
    EXPECT_TRUE(copy.OnContact(copy.GetWholeBody(), car)) << "the requesting contact still collides";
    EXPECT_EQ(copy.IsBreakRequested(), c.breaks);
    // The whole body can still be used here, since a request leaves it in place until Update. The
    // same pair now gets the opposite answer if the first contact asked for the break.
    EXPECT_EQ(copy.OnContact(copy.GetWholeBody(), car), !c.breaks) << "after the request the car passes through";
    // The body goes before the shape it refers to.
    world.level.physics.DestroyRigidBody(car);
    world.level.physics.DestroyShape(shape);
  }
}

TEST_F(BreakableTest, EachFragmentTakesOnlyItsOwnShapes) {
  ASSERT_TRUE(LoadOne());
  Breakable* crate = Copy("b");
  ASSERT_EQ(crate->GetFragmentNodes().size(), static_cast<size_t>(kBones));
  // 20 m/s is twice the destruction speed of 10 m/s, and the transfer factor 0.5 turns it into the
  // 10 expected of each fragment.
  PhysicsRigidBody* car = CarBody(Vec3(20, 0, 0));
  ASSERT_TRUE(crate->OnContact(crate->GetWholeBody(), car));
  crate->Update();
  ASSERT_TRUE(crate->IsBroken());
  EXPECT_EQ(crate->GetWholeBody(), nullptr);
  const std::vector<PhysicsRigidBody*>& fragments = crate->GetFragmentBodies();
  ASSERT_EQ(fragments.size(), static_cast<size_t>(kBones));
  for (int i = 0; i < kBones; ++i) {
    SCOPED_TRACE("Bone" + std::to_string(i));
    PhysicsRigidBody* body = fragments[static_cast<size_t>(i)];
    // Its own two unit boxes at its node: "Bone1" takes none of "Bone10" and "Bone11".
    const Aabb box = BulletAabb(body);
    // For Bone1 this is 6, so its box runs from 5.5 to 6.5. Taking the shapes of Bone10 at 33 and
    // Bone11 at 36 as well would push the maximum to 36.5.
    const float x = kBoneSpacing * static_cast<float>(i + 1);
    EXPECT_NEAR(box.min.x, x - 0.5f, kMargin);
    EXPECT_NEAR(box.max.x, x + 0.5f, kMargin);
    // Group 32 has no bit in mask 1, so by these masks fragments do not select one another.
    EXPECT_EQ(body->GetCollisionGroup(), 32);
    EXPECT_EQ(body->GetCollisionMask(), 1);
    const Vec3 velocity = body->GetLinearVelocity();
    EXPECT_NEAR(velocity.x, 10.0f, 1e-3f) << "impact velocity times the transfer factor";
    // Fragment bodies and fragment nodes are parallel lists: entry i of one belongs to entry i of
    // the other.
    kovo::scene::Node* node = crate->GetFragmentNodes()[static_cast<size_t>(i)];
    EXPECT_NEAR(body->GetPosition().x, node->GetWorldPosition().x, 1e-4f);
  }
  // One sound for the whole break, not one for each of the twelve fragments.
  EXPECT_EQ(sounds_.log, std::vector<std::string>({"play crash fade 0"}));
  world_.level.physics.DestroyRigidBody(car);
}

TEST_F(BreakableTest, WholeBodyBoundsAreTheTotalShapesAtTheEntity) {
  ASSERT_TRUE(LoadOne());
  Breakable* crate = Copy("b");
  ASSERT_NE(crate->GetWholeBody(), nullptr);
  // Switching off, making visible and switching on again takes the body into the world, which the
  // assertion below makes sure of before the bounds are read.
  crate->SetEnabled(false);
  crate->SetVisible(true);
  crate->SetEnabled(true);
  ASSERT_TRUE(crate->IsWholeBodyInWorld());
  EXPECT_EQ(crate->GetWholeBody()->GetCollisionGroup(), 16);
  EXPECT_EQ(crate->GetWholeBody()->GetCollisionMask(), 2);
  // The shapes re-expressed at the centre of mass and the body's offset cancel.
  const Aabb box = BulletAabb(crate->GetWholeBody());
  // An offset that did not cancel would move x by 0.5 and z by 0.25, both beyond the margin.
  EXPECT_NEAR(box.min.x, -2.0f, kMargin);
  EXPECT_NEAR(box.max.x, 2.0f, kMargin);
  EXPECT_NEAR(box.min.z, 0.0f, kMargin);
  EXPECT_NEAR(box.max.z, 2.0f, kMargin);
  EXPECT_EQ(crate->GetBoundsMin(), Vec3(-2, -1, 0));
}

TEST_F(BreakableTest, HideAndShowNodesAtTheBreak) {
  ASSERT_TRUE(LoadOne());
  Breakable* crate = Copy("b");
  kovo::scene::Model* model = crate->GetModel();
  ASSERT_NE(model, nullptr);
  kovo::scene::Node* glow = model->FindNode(kovo::String("glow_showonbreak"));
  kovo::scene::Node* lamp = model->FindNode(kovo::String("lamp_HideOnBreak"));
  kovo::scene::MeshSlot* lampMesh = nullptr;
  // A mesh slot knows its node but is looked up by index, so the lamp's slot has to be searched
  // for. A node without a slot is what counts as empty.
  for (size_t i = 0; i < model->GetMeshSlotCount(); ++i) {
    if (model->GetMeshSlot(i)->GetNode() == lamp) lampMesh = model->GetMeshSlot(i);
  }
  ASSERT_NE(lampMesh, nullptr);
  // Tiny but not 0, which leaves the node's scale invertible.
  EXPECT_FLOAT_EQ(glow->GetScale().x, 0.0001f) << "an empty node is hidden by its scale";
  EXPECT_EQ(lampMesh->visible, 1);
  PhysicsRigidBody* car = CarBody(Vec3(20, 0, 0));
  crate->OnContact(crate->GetWholeBody(), car);
  crate->Update();
  EXPECT_FLOAT_EQ(glow->GetScale().x, 1.0f);
  EXPECT_EQ(lampMesh->visible, 0) << "a node with a mesh hides its mesh";
  // The lamp is hidden through its mesh alone; its scale stays as it was.
  EXPECT_FLOAT_EQ(lamp->GetScale().x, 1.0f);
  world_.level.physics.DestroyRigidBody(car);
}

TEST_F(BreakableTest, ModelWithoutBonesBreaksIntoNoFragments) {
  // Only the model changes. The shape file still has boxes for twelve bones, yet fragments follow
  // the bone nodes of the model, so none is made.
  ASSERT_TRUE(LoadOne({Text("Model", "plank.pig")}));
  Breakable* plank = Copy("b");
  PhysicsRigidBody* car = CarBody(Vec3(20, 0, 0));
  plank->OnContact(plank->GetWholeBody(), car);
  plank->Update();
  EXPECT_TRUE(plank->IsBroken());
  EXPECT_TRUE(plank->GetFragmentBodies().empty());
  EXPECT_EQ(sounds_.log, std::vector<std::string>({"play crash fade 0"}));
  world_.level.physics.DestroyRigidBody(car);
}

TEST_F(BreakableTest, TimelineOfTheBrokenObject) {
  ASSERT_TRUE(LoadOne());
  Breakable* crate = Copy("b");
  // The last row expects the visible flag to be gone, which proves something only if it was set
  // before.
  crate->SetVisible(true);
  PhysicsRigidBody* car = CarBody(Vec3(20, 0, 0));
  crate->OnContact(crate->GetWholeBody(), car);
  crate->Update();  // broken at 1000 ms
  // It is not handed to the crate: constructing it is enough for Render to reach it.
  CountingScene scene;
  struct Case {
    // Both ends are inclusive: the fragments fly up to 1000 + 100 = 1100, blink up to 1100 + 200 =
    // 1300, and the object switches off at 1301.
    uint64_t clockMs;
    // Bit 1 has the value 2. It is set in 2 and 3, which hides a blinking object, and clear in 0,
    // 4 and 5, which draws it.
    uint32_t frame;
    bool collides;
    bool drawn;
    bool off;
    const char* why;
  } cases[] = {
      {1000, 2, true, true, false, "fragments fly: drawn on every frame"},
      {1100, 2, true, true, false, "at the end of the fragments' time"},
      {1101, 0, false, true, false, "blinking: frame bit 1 clear"},
      {1150, 2, false, false, false, "blinking: frame bit 1 set"},
      {1150, 3, false, false, false, "frame 3 has bit 1 set too"},
      {1300, 5, false, true, false, "the last blinking millisecond"},
      {1301, 4, false, true, true, "switched off"},
  };
  // One crate lives through all rows, so they must stay in clock order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    world_.application.SetGameClockMs(c.clockMs);
    Breakable::SetFallbackFrameCounter(c.frame);
    crate->Update();
    EXPECT_EQ(crate->ShouldCollide(nullptr), c.collides);
    // The counter runs on through the rows, so a draw shows as a rise and not as a fixed value.
    const int before = scene.drawn;
    crate->Render();
    EXPECT_EQ(scene.drawn > before, c.drawn);
    EXPECT_EQ(!crate->HasFlag(orlet::DataEntity::FlagEnabled) && !crate->HasFlag(orlet::DataEntity::FlagVisible), c.off);
  }
  EXPECT_TRUE(crate->GetFragmentBodies().empty());
  // The counter is static and would carry the last row's value into later tests.
  Breakable::SetFallbackFrameCounter(0);
  world_.level.physics.DestroyRigidBody(car);
}

TEST_F(BreakableTest, BreakerThatDiesDuringTheBlinkingIsForgotten) {
  LiveCars race;
  // 25 percent reaches the racer as the fraction 0.25. The explosion is checked separately, in the
  // update after the fragments' time.
  ASSERT_TRUE(LoadOne({Float("Explosion", 2.0f), Float("SlowSpeedPercent", 25.0f), Float("BreakableNitroGain", 5.0f)}));
  Breakable* crate = Copy("b");
  auto traffic = std::make_unique<RewardedRacer>();
  traffic->body = CarBody(Vec3(20, 0, 0));
  // User data is an untyped pointer, so the base pointer is stored explicitly. A pointer to the
  // derived class read back as GameEntity could hold the wrong address.
  traffic->body->SetUserData(static_cast<GameEntity*>(traffic.get()));
  race.live.push_back(traffic.get());
  crate->OnContact(crate->GetWholeBody(), traffic->body);
  crate->Update();
  EXPECT_EQ(traffic->log, std::vector<std::string>({"hit", "loss 0.250000", "nitro 5.000000 forced"}));
  // Past the 100 ms of flying and inside the blinking, which lasts until 1300. The car started
  // with no upward velocity, so a positive z comes from the push.
  world_.application.SetGameClockMs(1150);
  crate->Update();
  EXPECT_GT(traffic->body->GetLinearVelocity().z, 0.0f) << "the explosion pushes the live breaker up";
  // The traffic car goes with its chunk.
  race.live.clear();
  world_.level.physics.DestroyRigidBody(traffic->body);
  traffic.reset();
  world_.application.SetGameClockMs(1200);
  // The breaker's memory is gone by now, so this update must ask the race whether the car is alive
  // before it touches it.
  crate->Update();
  EXPECT_EQ(crate->GetBreaker(), nullptr);
}

TEST_F(BreakableTest, TemplatesAndTheBreakablesOptionStayInert) {
  ASSERT_TRUE(LoadOne());
  Breakable* placed = world_.Find<Breakable>("b");
  EXPECT_TRUE(placed->IsTemplate());
  EXPECT_EQ(placed->GetWholeBody(), nullptr);
  EXPECT_EQ(placed->GetModel(), nullptr);
  EXPECT_FALSE(placed->WantsUpdate());
  // Switched off after loading, so it is the cloning that has to respect the option.
  GetFallbackLevelSettings().breakables = false;
  Breakable* copy = Copy("b");
  EXPECT_EQ(copy->GetWholeBody(), nullptr);
  EXPECT_EQ(copy->GetModel(), nullptr);
}

TEST_F(BreakableTest, TheAutoActivationSwitchesABreakableThroughItsOwnEnableOnly) {
  ASSERT_TRUE(LoadOne());
  Breakable* placed = world_.Find<Breakable>("b");
  ASSERT_FALSE(placed->WantsUpdate());
  // A template woken by the auto-activation stays out of the update list.
  GameLevel::SetEntityActive(placed, true);
  EXPECT_TRUE(placed->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_FALSE(placed->WantsUpdate());
  GameLevel::SetEntityActive(placed, false);
  EXPECT_FALSE(placed->HasFlag(orlet::DataEntity::FlagEnabled));
  // A live copy keeps wanting its updates across a switch off and on.
  Breakable* copy = Copy("b");
  ASSERT_TRUE(copy->WantsUpdate());
  GameLevel::SetEntityActive(copy, true);
  GameLevel::SetEntityActive(copy, false);
  EXPECT_TRUE(copy->WantsUpdate());
}

TEST_F(BreakableTest, RepeatedStartKeepsOneBody) {
  ASSERT_TRUE(LoadOne());
  Breakable* crate = Copy("b");
  crate->SetEnabled(false);
  crate->SetVisible(true);
  crate->SetEnabled(true);
  // The template adds no body, so the copy's whole body is the only object counted.
  ASSERT_EQ(world_.NumCollisionObjects(), 1);
  for (int i = 0; i < 3; ++i) {
    crate->Start();
  }
  EXPECT_EQ(world_.NumCollisionObjects(), 1);
  ASSERT_NE(crate->GetWholeBody(), nullptr);
}

// The entity set restarts its members on every move: the breakable's own scripts are compiled
// once, by its first start, and kept.
TEST_F(BreakableTest, RepeatedStartCompilesItsScriptsOnce) {
  level_test::RecordingScriptHost host({"OnBreak"});
  world_.level.scriptHost = &host;
  ASSERT_TRUE(LoadOne());
  // Drops what loading the template logged, so that the log compared below belongs to the copy.
  host.log.calls.clear();
  Breakable* crate = Copy("b");
  for (int i = 0; i < 3; ++i) crate->Start();
  EXPECT_EQ(host.log.calls, std::vector<std::string>{crate->GetName().ToStdString() + ".Compile()"});
  // The host is local to this test while the level lives on in the fixture, so the pointer is
  // taken back before the host goes.
  world_.level.scriptHost = nullptr;
}

}  // namespace
