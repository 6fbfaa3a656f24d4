/*
 * Tests the stunt initiator, a ramp entity with two static bodies: a main body that follows
 * enabling, and a lane block that fills the stretch before the stunt start. Each fixture test
 * writes definition and ramp records, loads them into a SolidWorld and holds the ramp, which is
 * the step that builds the bodies. It then switches the bodies in and out and checks the count of
 * collision objects and their bounds. Contacts are fed straight into OnCollision, with no
 * simulation step, and take effect at the following Update.
 */
#include "game/level/stunt_initiator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "game/level/race_links.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/tests/neutral_race_links.h"

namespace {

using kovo::physics::PhysicsRigidBody;
using solid_test::Aabb;
using solid_test::BulletAabb;
using solid_test::Float;
using solid_test::Int;
using solid_test::PathTo;
using solid_test::Quaternion;
using solid_test::Record;
using solid_test::SolidWorld;
using solid_test::Text;
using solid_test::Vec3;
using solid_test::Vectors;

// Slack for each face of a box read back from the physics world. Where a test compares an extent,
// both faces may be off, so it allows twice this.
constexpr float kMargin = 0.1f;

// Compares the six faces one by one and without aborting, so a failure names the axis and side
// that is wrong.
void ExpectBox(const Aabb& box, const Vec3& lo, const Vec3& hi) {
  EXPECT_NEAR(box.min.x, lo.x, kMargin);
  EXPECT_NEAR(box.min.y, lo.y, kMargin);
  EXPECT_NEAR(box.min.z, lo.z, kMargin);
  EXPECT_NEAR(box.max.x, hi.x, kMargin);
  EXPECT_NEAR(box.max.y, hi.y, kMargin);
  EXPECT_NEAR(box.max.z, hi.z, kMargin);
}

// A race whose player car is a racer with a chassis body of its own.
class PlayerRace : public level_test::NeutralRaceManagerLink {
 public:
  // Registers itself as the global race link and the destructor resets that link to null, not to
  // an earlier one, so only one such race may live at a time.
  PlayerRace() { RaceManagerLink::Set(this); }
  ~PlayerRace() override { RaceManagerLink::Set(nullptr); }
  // The cast gives null for an entity that is not a racer, so such an entity cannot pass as a car.
  GameEntity* AsRacer(GameEntity* entity) override { return kovo::TypeCast<RacerEntity>(entity); }
  void OnCheckpoint(Checkpoint*, GameEntity*) override {}
  GameEntity* GetPlayerCar() override { return player; }
  // Null until a test assigns it, which stands for a race without a player car. The race does not
  // own it.
  GameEntity* player = nullptr;
};

class BodyRacer : public level_test::StubRacer {
 public:
  kovo::physics::PhysicsRigidBody* GetRigidBody() const override { return body; }
  float GetSpeed() const override { return speed; }
  // Borrowed: the test creates the body with the physics factory and destroys it there, and the
  // racer frees nothing.
  kovo::physics::PhysicsRigidBody* body = nullptr;
  float speed = 0.0f;
};

class StuntInitiatorTest : public ::testing::Test {
 protected:
  // Two models that differ in one thing: ramp.pig has a stunt_start node 10 along x, plain.pig has
  // none. The lane block and stunt start figures below come from that 10.
  void SetUp() override {
    world_.WriteFile("ramp.pig", solid_test::WriteModel(solid_test::ModelLayout({{"stunt_start", Vec3(10, 0, 0)}})));
    world_.WriteFile("plain.pig", solid_test::WriteModel(solid_test::ModelLayout()));
  }
  // The caller's fields go in first and the defaults after them, so a record may name a field
  // twice. The tests count on the first one winning: with CollisionMaterial 40 given before the
  // default 3, the expected material is -1, not the one 3 would give.
  static Record Def(const char* name, std::vector<solid_test::Field> more = {}) {
    Record record{"StuntInitiatorDef", name, more};
    for (solid_test::Field& field : std::vector<solid_test::Field>{
             Text("Model", "ramp.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 3)}) {
      record.fields.push_back(field);
    }
    // Makes the main body 4 by 4 by 1, as the enabling test measures it. The stunt start is not
    // scaled and stays 10 from the ramp.
    record.scale = Vec3(4, 4, 1);
    return record;
  }
  // The definition is linked by path, so def may name a record that does not exist; the last test
  // uses this.
  static Record Ramp(const char* name, const char* def, std::vector<solid_test::Field> more = {}) {
    Record record{"StuntInitiator", name, more};
    record.fields.push_back(PathTo("Def", def));
    return record;
  }
  // Bodies exist only while the entity is held, so tests call this before they ask for one. The
  // name must be among the loaded records, since the result of Find is used unchecked.
  StuntInitiator* Hold(const char* name) {
    StuntInitiator* entity = world_.Find<StuntInitiator>(name);
    entity->SetHeld();
    return entity;
  }
  SolidWorld world_;
};

// The value is the percentage over 100, so 50 gives 0.5, and a missing parameter counts as a full
// 1.0.
TEST(StuntValueTest, FromTwisterPercent) {
  struct Case {
    const char* why;
    std::vector<solid_test::Field> fields;
    float expected;
  } cases[] = {
      {"half a twist", {Float("TwisterPerc", 50.0f)}, 0.5f},
      {"the class has no such parameter", {}, 1.0f},
  };
  for (const Case& c : cases) {
    // A world for each case keeps the TwisterPerc of the first record away from the second, which
    // needs a class without it.
    SolidWorld world;
    world.WriteFile("ramp.pig", solid_test::WriteModel(solid_test::ModelLayout()));
    Record ramp{"StuntInitiator", "r", c.fields};
    ramp.fields.push_back(PathTo("Def", "D"));
    ASSERT_TRUE(world.Load({Record("StuntInitiatorDef", "D", {Text("Model", "ramp.pig")}), ramp}));
    StuntInitiator* entity = world.Find<StuntInitiator>("r");
    entity->SetHeld();
    EXPECT_FLOAT_EQ(entity->GetStuntValue(), c.expected) << c.why;
  }
}

// Types 0, 1 and 2 add 0x400, 0x1000 and 0x2000 to the material and type 3 adds nothing: type 0
// with material 3 gives 0x3 | 0x400 = 0x403. Materials 40 and -1 end as a bare -1 whatever the
// type.
TEST_F(StuntInitiatorTest, TypeFlagsJoinTheShapeMaterial) {
  struct Case {
    int32_t type;
    int32_t material;
    int32_t expected;
  } cases[] = {
      {0, 3, 0x403}, {1, 3, 0x1003}, {2, 3, 0x2003}, {3, 3, 3},
      {0, 40, -1},   {1, 40, -1},    {2, 40, -1},    {3, 40, -1},
      {0, -1, -1},   {1, -1, -1},    {2, -1, -1},    {3, -1, -1},
  };
  std::vector<Record> records;
  for (const Case& c : cases) {
    const std::string name = "D" + std::to_string(c.type) + "_" + std::to_string(c.material);
    records.push_back(Def(name.c_str(), {Int("Type", c.type), Int("CollisionMaterial", c.material)}));
  }
  ASSERT_TRUE(world_.Load(records));
  for (const Case& c : cases) {
    const std::string name = "D" + std::to_string(c.type) + "_" + std::to_string(c.material);
    StuntInitiatorDef* def = world_.Find<StuntInitiatorDef>(name.c_str());
    ASSERT_NE(def, nullptr) << name;
    ASSERT_NE(def->GetShape(), nullptr) << name;
    EXPECT_EQ(def->GetShape()->GetMaterial(-1, -1), c.expected) << name;
    // The type survives even where the material was turned into -1.
    EXPECT_EQ(def->GetType(), static_cast<uint32_t>(c.type)) << name;
  }
}

TEST_F(StuntInitiatorTest, LaneBlockSpansTheBlockLaneDistanceBeforeTheStuntStart) {
  ASSERT_TRUE(world_.Load({Def("D", {Vectors("BlockLaneDist", {{0, 0}, {200, 20}, {400, 40}})}), Ramp("r", "D")}));
  StuntInitiator* ramp = Hold("r");
  ASSERT_NE(ramp->GetLaneBlockBody(), nullptr);
  ramp->SetLaneBlockInWorld(true);
  ramp->SetLaneBlockInWorld(true);
  // The count also shows that holding a ramp does not by itself put its main body into the world.
  EXPECT_EQ(world_.NumCollisionObjects(), 1) << "added once";
  EXPECT_EQ(ramp->GetLaneBlockBody()->GetCollisionGroup(), 1);
  EXPECT_EQ(ramp->GetLaneBlockBody()->GetCollisionMask(), 2);
  // The block ends at the stunt start, x = 10, and reaches back by the curve's value at 200, which
  // is 20: 10 - 20 = -10. It is 6.5 wide about the ramp's axis and 3 high from its base.
  ExpectBox(BulletAabb(ramp->GetLaneBlockBody()), Vec3(-10, -3.25f, 0), Vec3(10, 3.25f, 3));
  // A quarter turn about z takes the box with it, and the move takes the block out of the world.
  ramp->SetPositionRotation(Vec3(), Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f));
  EXPECT_FALSE(ramp->IsLaneBlockInWorld());
  ramp->SetLaneBlockInWorld(true);
  const Aabb turned = BulletAabb(ramp->GetLaneBlockBody());
  // The 20 by 6.5 footprint swaps its sides after the quarter turn, while the height about the
  // turning axis stays 3.
  EXPECT_NEAR(turned.max.x - turned.min.x, 6.5f, 2 * kMargin);
  EXPECT_NEAR(turned.max.y - turned.min.y, 20.0f, 2 * kMargin);
  EXPECT_NEAR(turned.max.z - turned.min.z, 3.0f, 2 * kMargin);
}

TEST_F(StuntInitiatorTest, ATurnedRampsLaneBlockEndsAtItsStuntStart) {
  // A ramp placed turned a quarter about z: its block still runs 20 back from the stunt start
  // along the ramp, not along the world's x.
  Record placed = Ramp("r", "D");
  placed.position = Vec3(5, 0, 0);
  placed.rotation = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f);
  ASSERT_TRUE(world_.Load({Def("D", {Vectors("BlockLaneDist", {{0, 0}, {200, 20}})}), placed}));
  StuntInitiator* ramp = Hold("r");
  ASSERT_NE(ramp->GetLaneBlockBody(), nullptr);
  ramp->SetLaneBlockInWorld(true);
  // Halfway between -10 and 10 along the ramp and at half the height of 3, this is the block's
  // middle in ramp space; turned and moved it becomes (5, 0, 1.5).
  const Vec3 centre = placed.position + Quaternion::Rotate(placed.rotation, Vec3(0, 0, 1.5f));
  const Vec3 stuntEnd = placed.position + Quaternion::Rotate(placed.rotation, Vec3(10, 0, 1.5f));
  const Aabb box = BulletAabb(ramp->GetLaneBlockBody());
  EXPECT_NEAR((box.min.x + box.max.x) * 0.5f, centre.x, kMargin);
  EXPECT_NEAR((box.min.y + box.max.y) * 0.5f, centre.y, kMargin);
  // A block laid along the world's x would measure only 6.5 here.
  EXPECT_NEAR(box.max.y - box.min.y, 20.0f, 2 * kMargin);
  EXPECT_NEAR(std::fabs(stuntEnd.y - centre.y), 10.0f, 1e-3f) << "the stunt start is one end of the block";
}

TEST_F(StuntInitiatorTest, EmptyCurvesGiveNoLaneBlock) {
  ASSERT_TRUE(world_.Load({Def("D"), Ramp("r", "D")}));
  StuntInitiator* ramp = Hold("r");
  EXPECT_EQ(ramp->GetLaneBlockBody(), nullptr);
  // Without a block the request is ignored, and IsLaneBlockInWorld() stays false instead of
  // recording the wish.
  ramp->SetLaneBlockInWorld(true);
  EXPECT_FALSE(ramp->IsLaneBlockInWorld());
  ramp->SetEnabled(true);
  ramp->Update();
  EXPECT_EQ(world_.NumCollisionObjects(), 1) << "the main body alone";
}

TEST_F(StuntInitiatorTest, MainBodyFollowsEnablingWithItsFilter) {
  ASSERT_TRUE(world_.Load({Def("D"), Ramp("r", "D")}));
  StuntInitiator* ramp = Hold("r");
  ASSERT_NE(ramp->GetMainBody(), nullptr);
  EXPECT_EQ(ramp->GetMainBody()->GetCollisionGroup(), 1);
  // 0x8B is the bits 0x80, 8, 2 and 1, so the main body meets more groups than the lane block with
  // its mask of 2.
  EXPECT_EQ(ramp->GetMainBody()->GetCollisionMask(), 0x8B);
  EXPECT_EQ(ramp->GetMainBody()->GetMotionType(), PhysicsRigidBody::kStatic);
  EXPECT_EQ(ramp->GetMainBody()->GetUserData(), static_cast<GameEntity*>(ramp));
  ramp->SetEnabled(false);
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
  ramp->SetEnabled(true);
  ramp->SetEnabled(true);
  EXPECT_EQ(world_.NumCollisionObjects(), 1);
  // Unlike the lane block, which a move leaves out of the world, an enabled main body goes back in
  // at its new place.
  ramp->SetPosition(Vec3(0, 100, 0));
  EXPECT_TRUE(ramp->IsMainBodyInWorld()) << "moved and added again";
  ExpectBox(BulletAabb(ramp->GetMainBody()), Vec3(-2, 98, -0.5f), Vec3(2, 102, 0.5f));
}

TEST_F(StuntInitiatorTest, StuntStartFromTheNodeOrTheEntity) {
  Record plain = Def("Plain", {Text("Model", "plain.pig")});
  Record withNode = Def("WithNode");
  Record a = Ramp("with node", "WithNode");
  a.position = Vec3(1, 2, 3);
  Record b = Ramp("without", "Plain");
  b.position = Vec3(4, 5, 6);
  ASSERT_TRUE(world_.Load({plain, withNode, a, b}));
  StuntInitiator* first = Hold("with node");
  StuntInitiator* second = Hold("without");
  // Switching off first makes the next SetEnabled(true) a real change, whatever state holding left
  // behind.
  first->SetEnabled(false);
  first->SetEnabled(true);
  second->SetEnabled(false);
  second->SetEnabled(true);
  // The node's offset is added to the ramp's position: (1, 2, 3) + (10, 0, 0). The plain model has
  // no node, so the entity's own position is used.
  EXPECT_EQ(first->GetStuntStart(), Vec3(11, 2, 3));
  EXPECT_EQ(second->GetStuntStart(), Vec3(4, 5, 6));
}

TEST_F(StuntInitiatorTest, OnlyThePlayerCarTouchingTheLaneBlockTakesItOut) {
  ASSERT_TRUE(world_.Load({Def("D", {Vectors("BlockLaneDist", {{200, 20}})}), Ramp("r", "D")}));
  StuntInitiator* ramp = Hold("r");
  PlayerRace race;
  kovo::physics::PhysicsFactory& factory = world_.level.physics;
  kovo::physics::ShapeDef def;
  kovo::physics::ShapeDef::Box box;
  box.width = box.length = box.height = 2.0f;
  def.AddShape(box);
  kovo::physics::PhysicsShape* shape = factory.CreateShape(&def, -1);
  BodyRacer player;
  BodyRacer other;
  player.body = factory.CreateRigidBody(shape);
  other.body = factory.CreateRigidBody(shape);
  // Stored as a GameEntity pointer, the same type the main body test expects in user data; the
  // address of a derived object may differ from that of its base part.
  player.body->SetUserData(static_cast<GameEntity*>(&player));
  other.body->SetUserData(static_cast<GameEntity*>(&other));

  ramp->SetLaneBlockInWorld(true);
  ramp->OnCollision(ramp->GetLaneBlockBody(), player.body);
  ramp->Update();
  EXPECT_TRUE(ramp->IsLaneBlockInWorld()) << "without a player car nothing counts";

  race.player = &player;
  // The block comes second here and first in the call above: contacts arrive in either order.
  ramp->OnCollision(other.body, ramp->GetLaneBlockBody());
  ramp->Update();
  EXPECT_TRUE(ramp->IsLaneBlockInWorld()) << "another car does nothing";
  ramp->OnCollision(ramp->GetMainBody(), player.body);
  ramp->Update();
  EXPECT_TRUE(ramp->IsLaneBlockInWorld()) << "the main body does nothing";
  ramp->OnCollision(player.body, ramp->GetLaneBlockBody());
  EXPECT_TRUE(ramp->IsLaneBlockInWorld()) << "leaves only at the next update";
  ramp->Update();
  EXPECT_FALSE(ramp->IsLaneBlockInWorld());
  // Bodies go before the shape they share, which they still refer to.
  factory.DestroyRigidBody(player.body);
  factory.DestroyRigidBody(other.body);
  factory.DestroyShape(shape);
}

TEST_F(StuntInitiatorTest, ClearedInitiatorForgetsItsBodies) {
  ASSERT_TRUE(world_.Load({Def("D", {Vectors("BlockLaneDist", {{200, 20}})}), Ramp("r", "D")}));
  StuntInitiator* ramp = Hold("r");
  ramp->SetEnabled(true);
  ramp->SetLaneBlockInWorld(true);
  ASSERT_EQ(world_.NumCollisionObjects(), 2);
  ramp->ClearHeld();
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
  EXPECT_EQ(ramp->GetMainBody(), nullptr);
  EXPECT_EQ(ramp->GetLaneBlockBody(), nullptr);
  // Under ASan any touch of a freed body shows here.
  ramp->SetEnabled(false);
  ramp->SetEnabled(true);
  ramp->SetPosition(Vec3(5, 0, 0));
  ramp->SetRotation(Quaternion::FromAxisAngle(Vec3(0, 0, 1), 0.5f));
  ramp->SetLaneBlockInWorld(true);
  // A cleared ramp's own body pointers are null as well, so a bare comparison would take these
  // arguments for a hit on the lane block.
  ramp->OnCollision(nullptr, nullptr);
  ramp->Update();
  ramp->Render();
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
  ramp->SetHeld();
  EXPECT_NE(ramp->GetMainBody(), nullptr) << "held again, it builds anew";
}

TEST_F(StuntInitiatorTest, MissingDefinitionBuildsNoBody) {
  ASSERT_TRUE(world_.Load({Ramp("r", "Nothing")}));
  StuntInitiator* ramp = Hold("r");
  EXPECT_EQ(ramp->GetMainBody(), nullptr);
  EXPECT_EQ(ramp->GetLaneBlockBody(), nullptr);
  ramp->SetEnabled(true);
  ramp->Update();
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
  // 0 is also a valid type, so this answer alone does not tell a missing definition from a real
  // one.
  EXPECT_EQ(ramp->GetType(), 0u);
}

}  // namespace
