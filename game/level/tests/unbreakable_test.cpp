/*
 * Checks the solid things of a level against a real Bullet world: material names, collision
 * entities with a body of their own, and obstacles that borrow theirs from a shared pool. Each
 * test writes its records and files into a SolidWorld, loads them and then shows, enables, moves
 * or destroys entities. Results are read from Bullet or from the pool as well as from the entity,
 * so a body that was changed on one side alone is noticed. The pool is a singleton with one list
 * of bodies per definition name, and much of the obstacle part is about who holds a body when the
 * list is full.
 */
#include "game/level/unbreakable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/tests/anim_file_writer.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "game/level/collision_entity.h"
#include "game/level/tests/solid_fixture.h"

namespace {

using kovo::physics::PhysicsRigidBody;
using solid_test::Aabb;
using solid_test::Bool;
using solid_test::BulletAabb;
using solid_test::Float;
using solid_test::Int;
using solid_test::PathTo;
using solid_test::Record;
using solid_test::SolidWorld;
using solid_test::Text;
using solid_test::Vec3;
namespace mesh_test = kovo::physics::testing;

// Tolerance for box corners, since the bounds Bullet reports can include its collision margin and
// need not be exact.
constexpr float kMargin = 0.1f;

void ExpectBox(const Aabb& box, const Vec3& lo, const Vec3& hi, const char* why) {
  SCOPED_TRACE(why);
  EXPECT_NEAR(box.min.x, lo.x, kMargin);
  EXPECT_NEAR(box.min.y, lo.y, kMargin);
  EXPECT_NEAR(box.min.z, lo.z, kMargin);
  EXPECT_NEAR(box.max.x, hi.x, kMargin);
  EXPECT_NEAR(box.max.y, hi.y, kMargin);
  EXPECT_NEAR(box.max.z, hi.z, kMargin);
}

// --- Material names ---------------------------------------------------------------------------------

TEST(CollisionMaterialNameTest, TableAndFlagSuffixes) {
  struct Case {
    int32_t value;
    const char* name;
    const char* why;
  } cases[] = {
      {0, "coll_ground_asphaltnew", "first id"},
      {19, "coll_ground_concrete", "last ground id"},
      {20, "coll_wall_concrete", "first wall id"},
      {32, "coll_chassisPlayerCar", "last id"},
      {0x402, "coll_ground_asphaltwet_ramp", "an id with the ramp flag"},
      {0x100 | 5, "coll_ground_asphaltsnow_nowheels", "no wheels alone"},
      {0x200 | 5, "coll_ground_asphaltsnow_norain", "no rain alone"},
      {0x800 | 5, "coll_ground_asphaltsnow_magnet", "magnet alone"},
      {0x1000 | 3, "coll_ground_asphaltoil", "stunt kind bits are no flags and no part of the id"},
      {-1, "_nowheels_norain_ramp_magnet", "no material: all four suffixes, in order"},
      {40, "coll_invalid_material", "an id outside the table"},
      {33, "coll_invalid_material", "just past the table"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollisionMaterialName(c.value).ToStdString(), c.name) << c.why;
  }
}

// --- Collision entities -------------------------------------------------------------------------------

class CollisionEntityTest : public ::testing::Test {
 protected:
  // The wall is 4 x 2 x 2 and lifted by 1, so that its bounds show whether the offset inside the
  // definition is kept. The road is a flat square from -5 to 5 at height 1.
  void SetUp() override {
    world_.WriteText("wall.def", solid_test::ShapeDefXml({{"wall", Vec3(0, 0, 1), Vec3(4, 2, 2)}}));
    world_.WriteFile("road.col", mesh_test::WriteCollisionMesh(mesh_test::FlatSquare(5.0f, 1.0f)));
  }
  // All solids share this pose and scale, and the expected bounds in the tests are worked out from
  // them. The three scale values differ so that a mixed-up axis shows.
  static Record Solid(const char* name, int32_t shape, std::vector<solid_test::Field> more = {}) {
    Record record{"Collision", name, {Int("CollisionShape", shape)}};
    record.fields.insert(record.fields.end(), more.begin(), more.end());
    record.position = Vec3(10, 20, 0);
    record.scale = Vec3(2, 4, 6);
    return record;
  }
  SolidWorld world_;
};

TEST_F(CollisionEntityTest, BodiesHaveTheShapesBulletReports) {
  ASSERT_TRUE(world_.Load({
      Solid("box", 0, {Int("CollisionMaterial", 3)}),
      Solid("mesh", 1, {Text("MeshModel", "road.col")}),
      Solid("def", 2, {Text("ShapeDef", "wall.def"), Bool("IsDynamic", true), Float("Mass", 5.0f)}),
  }));
  // The definition's body takes the entity's position but not its scale: a width of 4 about x = 10
  // gives 8 to 12, where a scale of 2 would give 6 to 14. Its offset of 1 puts the height of 2 at
  // z from 0 to 2.
  struct Case {
    const char* name;
    Vec3 lo, hi;
    int32_t motion;
  } cases[] = {
      // A box of the entity's scale: half extents (1, 2, 3) about the entity.
      {"box", {9, 18, -3}, {11, 22, 3}, PhysicsRigidBody::kStatic},
      // The mesh scaled by the entity's scale: x 5*2, y 5*4, z 1*6.
      {"mesh", {0, 0, 6}, {20, 40, 6}, PhysicsRigidBody::kStatic},
      {"def", {8, 19, 0}, {12, 21, 2}, PhysicsRigidBody::kDynamic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collision* entity = world_.Find<Collision>(c.name);
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(entity->GetBody(), nullptr);
    EXPECT_FALSE(entity->IsInWorld()) << "starts disabled";
    entity->SetVisible(true);
    entity->SetEnabled(true);
    entity->SetEnabled(true);
    EXPECT_TRUE(entity->IsInWorld());
    ExpectBox(BulletAabb(entity->GetBody()), c.lo, c.hi, c.name);
    EXPECT_EQ(entity->GetBody()->GetMotionType(), c.motion);
    EXPECT_EQ(entity->GetBody()->GetCollisionGroup(), 1);
    EXPECT_EQ(entity->GetBody()->GetCollisionMask(), 2);
    EXPECT_EQ(entity->GetBody()->GetUserData(), static_cast<GameEntity*>(entity));
    entity->SetFlareFilter();
    // Read from the broadphase proxy, because Bullet keeps its own copy of the filter there for an
    // object in the world. Changing the wrapper's fields alone would leave the old filter in
    // force.
    EXPECT_EQ(entity->GetBody()->GetBulletObject()->getBroadphaseHandle()->m_collisionFilterGroup, 1024);
    EXPECT_EQ(entity->GetBody()->GetBulletObject()->getBroadphaseHandle()->m_collisionFilterMask, 1032);
  }
  EXPECT_EQ(world_.NumCollisionObjects(), 3) << "enabling twice adds once";
  world_.Find<Collision>("box")->SetEnabled(false);
  EXPECT_EQ(world_.NumCollisionObjects(), 2);
  // Boxes are asked with (-1, -1), as they have no parts to choose from; the meshes further down
  // are asked with real indices.
  EXPECT_EQ(world_.Find<Collision>("box")->GetShape()->GetMaterial(-1, -1), 3);
}

// An absent mesh file, an absent definition and an unknown shape kind all leave the body null
// while the entity still loads. Each call in the loop is one that would normally reach the body,
// so each needs its own null check.
TEST_F(CollisionEntityTest, MissingSourcesGiveNoBodyAndEveryOperationSkipsIt) {
  ASSERT_TRUE(world_.Load({
      Solid("no mesh", 1, {Text("MeshModel", "missing.col")}),
      Solid("no def", 2, {Text("ShapeDef", "missing.def")}),
      Solid("bad kind", 5),
  }));
  for (const char* name : {"no mesh", "no def", "bad kind"}) {
    Collision* entity = world_.Find<Collision>(name);
    ASSERT_NE(entity, nullptr) << name;
    EXPECT_EQ(entity->GetBody(), nullptr) << name;
    entity->SetVisible(true);
    entity->SetEnabled(true);
    entity->SetFlareFilter();
    entity->SetPositionRotation(Vec3(1, 2, 3), entity->GetRotation());
    entity->Update();
    EXPECT_FALSE(entity->IsInWorld()) << name;
  }
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
}

// Id 32 is the last one kept; 33 and -1 both come back as -1. The ramp switch is added to the id
// as a flag, so 2 becomes 0x402.
TEST_F(CollisionEntityTest, MaterialIdsAndTheMeshOverrideStayWithTheirEntity) {
  ASSERT_TRUE(world_.Load({
      Solid("id 32", 0, {Int("CollisionMaterial", 32)}),
      Solid("id 33", 0, {Int("CollisionMaterial", 33)}),
      Solid("id -1", 0, {Int("CollisionMaterial", -1)}),
      Solid("ramp", 0, {Int("CollisionMaterial", 2), Bool("IsRamp", true)}),
      Solid("plain mesh", 1, {Text("MeshModel", "road.col")}),
      Solid("own mesh", 1, {Text("MeshModel", "road.col"), Int("CollisionMaterial", 20), Bool("OverrideMeshMaterials", true)}),
  }));
  EXPECT_EQ(world_.Find<Collision>("id 32")->GetShape()->GetMaterial(-1, -1), 32);
  EXPECT_EQ(world_.Find<Collision>("id 33")->GetShape()->GetMaterial(-1, -1), -1);
  EXPECT_EQ(world_.Find<Collision>("id -1")->GetShape()->GetMaterial(-1, -1), -1);
  EXPECT_EQ(world_.Find<Collision>("ramp")->GetShape()->GetMaterial(-1, -1), 0x402);
  // The override reaches only its own entity: the other user of the file keeps the file's ids.
  EXPECT_EQ(world_.Find<Collision>("own mesh")->GetShape()->GetMaterial(0, 1), 20);
  // Both entities load road.col, and the one with the override was created from it too. The ids 9
  // and 5 are those of the file; reading 20 here would mean that the override was written into
  // data shared by both.
  EXPECT_EQ(world_.Find<Collision>("plain mesh")->GetShape()->GetMaterial(0, 1), 9);
  EXPECT_EQ(world_.Find<Collision>("plain mesh")->GetShape()->GetMaterial(0, 0), 5);
}

// Both boxes stand in the same place, yet don't push each other: bodies of this class have group 1
// and mask 2, and 1 & 2 is 0. Any movement of the dynamic one therefore comes from gravity.
TEST_F(CollisionEntityTest, OnlyADynamicBodyMovesItsEntity) {
  ASSERT_TRUE(world_.Load({
      Solid("static", 0),
      Solid("dynamic", 0, {Bool("IsDynamic", true), Float("Mass", 1.0f)}),
  }));
  for (const char* name : {"static", "dynamic"}) {
    Collision* entity = world_.Find<Collision>(name);
    entity->SetVisible(true);
    entity->SetEnabled(true);
  }
  for (int i = 0; i < 10; ++i) {
    world_.World()->Step(20);
    // Stepping moves the body alone; Update is what copies its pose to the entity. Ten steps of 20
    // ms are 0.2 s, enough for a fall of about 0.2 units under earth-like gravity, twice the limit
    // checked below.
    for (const char* name : {"static", "dynamic"}) world_.Find<Collision>(name)->Update();
  }
  EXPECT_FLOAT_EQ(world_.Find<Collision>("static")->GetPosition().z, 0.0f);
  EXPECT_LT(world_.Find<Collision>("dynamic")->GetPosition().z, -0.1f) << "falls under gravity";
}

// A static wall that a movie or the editor moves is met where it now stands: its body follows the
// entity and the world finds it there, not at its first place.
TEST_F(CollisionEntityTest, AMovedStaticWallIsFoundWhereItStands) {
  ASSERT_TRUE(world_.Load({Solid("wall", 0)}));
  Collision* wall = world_.Find<Collision>("wall");
  wall->SetVisible(true);
  wall->SetEnabled(true);
  // One step at the first place, so that the world has really taken the wall in there before it
  // moves.
  world_.World()->Step(20);
  wall->SetPosition(Vec3(60, 20, 0));
  world_.World()->Step(20);
  const Vec3 none(0, 0, 0);
  kovo::physics::PhysicsRayHit hit;
  // The wall is 2 wide in x, so after the move it covers 59 to 61. The vertical ray at x = 60 must
  // hit it, and the one at x = 10, the middle of its old place, must hit nothing. A static body
  // gets no motion from the step, so the move itself has to refresh Bullet's transform and bounds.
  EXPECT_TRUE(world_.World()->RayTest({60, 20, 10}, {60, 20, -10}, 0xFFFF, 0xFFFF, hit, none, none));
  EXPECT_EQ(hit.object, wall->GetBody());
  kovo::physics::PhysicsRayHit old;
  EXPECT_FALSE(world_.World()->RayTest({10, 20, 10}, {10, 20, -10}, 0xFFFF, 0xFFFF, old, none, none));
}

// --- Obstacles and the pool ------------------------------------------------------------------------------

class UnbreakableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model's size is (1, 2, 3); with the definition's scale of 2 an obstacle reports (2, 4,
    // 6). The node "top" is the one that the animation test moves.
    world_.WriteFile("rock.pig", solid_test::WriteModel(solid_test::ModelLayout({{"top", Vec3(0, 0, 2)}}, Vec3(1, 2, 3))));
  }
  // Builds a definition with working defaults: a box shape, material 21 and scale 2. It sets no
  // pool size, so a test that wants bodies has to pass RigidBodyPoolSize itself.
  static Record Def(const char* name, std::vector<solid_test::Field> more = {}) {
    // The extra fields come first: of two fields of one name the first is written.
    Record record{"UnbreakableDef", name, more};
    // Appended after the extra fields, so a default gives way to a field of the same name: passing
    // CollisionShape 7 wins over the 0 here.
    for (solid_test::Field& field : std::vector<solid_test::Field>{
             Text("Model", "rock.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 21)}) {
      record.fields.push_back(field);
    }
    record.scale = Vec3(2, 2, 2);
    return record;
  }
  // The obstacle names its definition by path and takes shape, material, scale and pool size from
  // there. A name that matches no definition is allowed and leaves the link unresolved.
  static Record Obstacle(const char* name, const char* def, Vec3 position = Vec3(), std::vector<solid_test::Field> more = {}) {
    Record record{"Unbreakable", name, {PathTo("Def", std::string(def))}};
    record.fields.insert(record.fields.end(), more.begin(), more.end());
    record.position = position;
    return record;
  }
  Unbreakable* Get(const char* name) { return world_.Find<Unbreakable>(name); }
  // Held as the chunk code holds it: switched off by the auto-activation first.
  Unbreakable* Hold(const char* name) {
    Unbreakable* entity = Get(name);
    entity->ApplyActivationClass(kActivationOut, false);
    entity->SetHeld();
    return entity;
  }
  // Counts the bodies listed for a definition, whether they are in the world or merely reserved,
  // which is why it can differ from NumCollisionObjects.
  size_t ListLength(const char* def) { return Unbreakable::RigidBodyPool::GetInstance().GetListLength(kovo::String(def)); }
  // Null when the pool has no body assigned to this obstacle, also when another obstacle has taken
  // it over.
  PhysicsRigidBody* BodyOf(const Unbreakable* entity) { return Unbreakable::RigidBodyPool::GetInstance().FindBody(entity); }
  SolidWorld world_;
};

// Holding reserves a body outside the world, and enabling a visible obstacle puts it in. Disabling
// after that destroys the body and shortens the list, while disabling one that was merely held
// leaves the reservation alone. Each case has a world of its own, so no body is carried over from
// the one before.
TEST_F(UnbreakableTest, LifecycleTable) {
  struct Case {
    const char* why;
    std::vector<std::string> steps;  // "visible", "hidden", "enable", "disable"
    bool inWorld;
    size_t listLength;
    bool ownsBody;
  } cases[] = {
      {"held: a reserved body out of the world", {}, false, 1, true},
      {"enabling while hidden changes nothing", {"enable"}, false, 1, true},
      {"shown then enabled: in the world", {"visible", "enable"}, true, 1, true},
      {"disabling one held but never enabled keeps its body", {"disable"}, false, 1, true},
      {"disabling an enabled one destroys its body", {"visible", "enable", "disable"}, false, 0, false},
      {"enabled again: a new body", {"visible", "enable", "disable", "enable"}, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SolidWorld world;
    world.WriteFile("rock.pig", solid_test::WriteModel(solid_test::ModelLayout({{"top", Vec3(0, 0, 2)}}, Vec3(1, 2, 3))));
    // With room for four bodies and a single obstacle the pool is never full, so no result here
    // comes from one user displacing another.
    ASSERT_TRUE(world.Load({Def("Rock", {Int("RigidBodyPoolSize", 4)}), Obstacle("a", "Rock", Vec3(5, 6, 7))}));
    Unbreakable* entity = world.Find<Unbreakable>("a");
    entity->ApplyActivationClass(kActivationOut, false);
    entity->SetHeld();
    for (const std::string& step : c.steps) {
      if (step == "visible") entity->SetVisible(true);
      if (step == "enable") entity->SetEnabled(true);
      if (step == "disable") entity->SetEnabled(false);
    }
    PhysicsRigidBody* body = Unbreakable::RigidBodyPool::GetInstance().FindBody(entity);
    EXPECT_EQ(body != nullptr, c.ownsBody);
    EXPECT_EQ(Unbreakable::RigidBodyPool::GetInstance().GetListLength(kovo::String("Rock")), c.listLength);
    EXPECT_EQ(world.NumCollisionObjects(), c.inWorld ? 1 : 0);
    // The body is kinematic: the obstacle places it, and impacts can't push it. The pool must
    // point the user data at the obstacle that holds the body now, since contacts find their
    // entity through it.
    if (body != nullptr) {
      EXPECT_EQ(body->GetUserData(), static_cast<GameEntity*>(entity));
      EXPECT_EQ(body->GetCollisionGroup(), 1);
      EXPECT_EQ(body->GetCollisionMask(), 0xEA);
      EXPECT_EQ(body->GetMotionType(), PhysicsRigidBody::kKinematic);
      EXPECT_EQ(entity->GetCollisionMaterial(), 21);
    }
    if (c.inWorld) {
      // A box of the definition's scale at the obstacle's pose.
      ExpectBox(BulletAabb(body), Vec3(4, 5, 6), Vec3(6, 7, 8), "placed at the pose");
    }
  }
}

TEST_F(UnbreakableTest, HiddenObstaclesHaveNoModelNoBodyAndNoSize) {
  // Set before loading, so that the records are read with the low-end setting already on.
  GetFallbackLevelSettings().lowEnd = true;
  ASSERT_TRUE(world_.Load({
      Def("LowEnd", {Bool("HideOnLowEnd", true), Int("RigidBodyPoolSize", 2)}),
      Def("Rock", {Int("RigidBodyPoolSize", 2)}),
      Obstacle("by definition", "LowEnd"),
      Obstacle("by itself", "Rock", Vec3(), {Bool("HideOnLowEnd", true)}),
      Obstacle("shown", "Rock"),
  }));
  // The flag works from either side, on the definition for all its obstacles or on a single
  // obstacle. Enabling has to be refused as well, not just the body, so the enabled flag stays
  // clear.
  for (const char* name : {"by definition", "by itself"}) {
    Unbreakable* entity = Hold(name);
    entity->SetVisible(true);
    entity->SetEnabled(true);
    EXPECT_TRUE(entity->IsHidden()) << name;
    EXPECT_EQ(entity->GetModel(), nullptr) << name;
    EXPECT_EQ(BodyOf(entity), nullptr) << name;
    EXPECT_EQ(entity->GetBoundsSize(), Vec3()) << name;
    EXPECT_FALSE(entity->HasFlag(orlet::DataEntity::FlagEnabled)) << name;
  }
  Unbreakable* shown = Hold("shown");
  EXPECT_FALSE(shown->IsHidden());
  ASSERT_NE(shown->GetModel(), nullptr);
  EXPECT_EQ(shown->GetBoundsSize(), Vec3(2, 4, 6));
  // Zero although one obstacle is shown: it is held but never enabled, so its body stays outside
  // the world.
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
}

// Two bodies for three obstacles. When c asks, the list is full, and the reservation of a, the
// first user, passes to c with the same body object. No third body is made, so the length stays 2.
TEST_F(UnbreakableTest, ThirdObstacleTakesTheReservedBodyOfTheFirst) {
  ASSERT_TRUE(world_.Load({Def("Rock", {Int("RigidBodyPoolSize", 2)}), Obstacle("a", "Rock"), Obstacle("b", "Rock"),
                           Obstacle("c", "Rock")}));
  Unbreakable* a = Hold("a");
  PhysicsRigidBody* reservedByA = BodyOf(a);
  Hold("b");
  Unbreakable* c = Hold("c");
  ASSERT_NE(reservedByA, nullptr);
  EXPECT_EQ(BodyOf(c), reservedByA);
  EXPECT_EQ(BodyOf(a), nullptr) << "the first user keeps no claim";
  EXPECT_EQ(ListLength("Rock"), 2u);
  a->SetVisible(true);
  // Enabling needs a body at once. As the list stays at 2 with three obstacles, one of the other
  // two must have lost its reservation to a.
  a->SetEnabled(true);
  ASSERT_NE(BodyOf(a), nullptr) << "takes one again when enabled";
  EXPECT_EQ(world_.NumCollisionObjects(), 1);
  EXPECT_EQ(ListLength("Rock"), 2u);
}

// Unlike the test above, both bodies are in the world, so there is no idle one to hand over. The
// first user is disabled, which destroys its body, and c gets a new one; list and world both stay
// at 2.
TEST_F(UnbreakableTest, WithEveryBodyInUseTheFirstUserGivesItsBodyUp) {
  ASSERT_TRUE(world_.Load({Def("Rock", {Int("RigidBodyPoolSize", 2)}), Obstacle("a", "Rock"), Obstacle("b", "Rock"),
                           Obstacle("c", "Rock")}));
  Unbreakable* a = Hold("a");
  Unbreakable* b = Hold("b");
  for (Unbreakable* entity : {a, b}) {
    entity->SetVisible(true);
    entity->SetEnabled(true);
  }
  // Not taken through Hold, so c reserves nothing beforehand and its first request for a body
  // comes from enabling.
  Unbreakable* c = Get("c");
  c->ApplyActivationClass(kActivationOut, false);
  c->SetVisible(true);
  c->SetEnabled(true);
  EXPECT_FALSE(a->HasFlag(orlet::DataEntity::FlagEnabled)) << "the first user is disabled";
  EXPECT_EQ(BodyOf(a), nullptr);
  EXPECT_NE(BodyOf(b), nullptr);
  ASSERT_NE(BodyOf(c), nullptr) << "the requester gets a new body";
  EXPECT_EQ(BodyOf(c)->GetUserData(), static_cast<GameEntity*>(c));
  EXPECT_EQ(ListLength("Rock"), 2u);
  EXPECT_EQ(world_.NumCollisionObjects(), 2);
}

// Without a pool size the definition allows no bodies at all. The obstacle still works as an
// entity: its material reads as -1, and moving or updating it must accept that there is no body.
TEST_F(UnbreakableTest, PoolSizeZeroGivesNoBodyAndEveryOperationGoesOn) {
  ASSERT_TRUE(world_.Load({Def("Rock"), Obstacle("a", "Rock")}));
  Unbreakable* a = Hold("a");
  EXPECT_EQ(BodyOf(a), nullptr);
  EXPECT_EQ(a->GetCollisionMaterial(), -1);
  a->SetVisible(true);
  a->SetEnabled(true);
  a->SetPosition(Vec3(1, 2, 3));
  a->SetPositionRotation(Vec3(3, 2, 1), a->GetRotation());
  a->Update();
  EXPECT_EQ(BodyOf(a), nullptr);
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
}

// The list is found by name without regard to case, so "Rock", "ROCK" and the "rock" asked for
// below are one key. With size 1 the two obstacles then compete for one body, although they belong
// to different definitions.
TEST_F(UnbreakableTest, DefinitionsDifferingOnlyInCaseShareOneList) {
  ASSERT_TRUE(world_.Load({Def("Rock", {Int("RigidBodyPoolSize", 1)}), Def("ROCK", {Int("RigidBodyPoolSize", 1)}),
                           Obstacle("a", "Rock"), Obstacle("b", "ROCK")}));
  Unbreakable* a = Hold("a");
  PhysicsRigidBody* body = BodyOf(a);
  Unbreakable* b = Hold("b");
  EXPECT_EQ(ListLength("rock"), 1u);
  EXPECT_EQ(BodyOf(b), body) << "the one listed body passes to the other definition's obstacle";
}

TEST_F(UnbreakableTest, DestroyedObstacleLeavesNoUserBehind) {
  ASSERT_TRUE(world_.Load({Def("Rock", {Int("RigidBodyPoolSize", 1)}), Obstacle("a", "Rock"), Obstacle("b", "Rock")}));
  // A spawned copy, destroyed as its chunk recycles it.
  Unbreakable* copy = new Unbreakable(Get("a")->GetRecordClass());
  copy->CloneFrom(*Get("a"));
  copy->ApplyActivationClass(kActivationOut, false);
  copy->SetHeld();
  copy->SetVisible(true);
  copy->SetEnabled(true);
  ASSERT_NE(BodyOf(copy), nullptr);
  ASSERT_EQ(world_.NumCollisionObjects(), 1);
  // The destructor has to give the body back: out of the world, out of the list and with no
  // pointer to the copy left. With size 1, the request of b below would otherwise run into that
  // old entry first.
  delete copy;
  EXPECT_EQ(ListLength("Rock"), 0u);
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
  // Under ASan a user left behind would be read here (steps 1, 4 and 5 of the pool).
  Unbreakable* b = Hold("b");
  b->SetVisible(true);
  b->SetEnabled(true);
  ASSERT_NE(BodyOf(b), nullptr);
  EXPECT_EQ(BodyOf(b)->GetUserData(), static_cast<GameEntity*>(b));
}

// One body is in the world and one merely reserved. Clear must take the first out of the world
// before destroying it, or Bullet would go on stepping a deleted object.
TEST_F(UnbreakableTest, ClearDestroysBodiesInTheWorld) {
  ASSERT_TRUE(world_.Load({Def("Rock", {Int("RigidBodyPoolSize", 3)}), Obstacle("a", "Rock"), Obstacle("b", "Rock")}));
  Unbreakable* a = Hold("a");
  Hold("b");
  a->SetVisible(true);
  a->SetEnabled(true);
  ASSERT_EQ(world_.NumCollisionObjects(), 1);
  Unbreakable::RigidBodyPool::GetInstance().Clear();
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
  EXPECT_EQ(ListLength("Rock"), 0u);
  EXPECT_EQ(BodyOf(a), nullptr);
  // Disabling comes first so that the next enable is a real change of state. It also runs on an
  // obstacle whose body Clear has already destroyed, and must accept that.
  a->SetEnabled(false);
  a->SetEnabled(true);
  EXPECT_EQ(world_.NumCollisionObjects(), 1) << "the pool serves again after being emptied";
}

TEST_F(UnbreakableTest, MovingAnEnabledObstacleMovesItsBody) {
  ASSERT_TRUE(world_.Load({Def("Rock", {Int("RigidBodyPoolSize", 2)}), Obstacle("a", "Rock")}));
  Unbreakable* a = Hold("a");
  a->SetVisible(true);
  a->SetEnabled(true);
  // A quarter turn about z maps the 2 x 2 x 2 box onto itself, so the bounds stay at 1 on each
  // side of the centre; at 45 degrees they would grow to about 1.41 in x and y.
  a->SetPositionRotation(Vec3(100, 0, 0), kovo::math::Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f));
  ExpectBox(BulletAabb(BodyOf(a)), Vec3(99, -1, -1), Vec3(101, 1, 1), "moved with the entity");
  a->SetPosition(Vec3(0, 50, 0));
  ExpectBox(BulletAabb(BodyOf(a)), Vec3(-1, 49, -1), Vec3(1, 51, 1), "moved by SetPosition");
}

// Three ways in which no shape can be made: no definition, an unknown shape kind, and a mesh kind
// whose file doesn't exist. The last two have room in their pool, so the null body comes from the
// shape and not from a full list.
TEST_F(UnbreakableTest, MissingDefinitionOrShapeReachesNoFactory) {
  ASSERT_TRUE(world_.Load({Def("Broken", {Int("RigidBodyPoolSize", 2), Int("CollisionShape", 7)}),
                           Def("NoMesh", {Int("RigidBodyPoolSize", 2), Int("CollisionShape", 1), Text("MeshModel", "none.col")}),
                           Obstacle("no def", "Nothing"), Obstacle("bad shape", "Broken"), Obstacle("no mesh", "NoMesh")}));
  for (const char* name : {"no def", "bad shape", "no mesh"}) {
    Unbreakable* entity = Hold(name);
    entity->SetVisible(true);
    entity->SetEnabled(true);
    entity->Update();
    EXPECT_EQ(BodyOf(entity), nullptr) << name;
    EXPECT_NE(entity->GetModel(), nullptr) << name << ": the fallback model";
  }
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
}

// An animated obstacle must collide where it is drawn, so its body follows node 1 of the model and
// not the entity's own position, which stays put here.
TEST_F(UnbreakableTest, AnimatedObstacleDrivesItsBodyFromNodeOne) {
  kovo::anim::test::AnimDesc move;
  // The track carries "top" ten units along x, starting from its rest place in the model so that
  // the first frame doesn't jump.
  move.nodeTracks.push_back(kovo::scene::test::PositionTrack("top", {0, 125}, {{0, 0, 2}, {10, 0, 2}}));
  world_.WriteFile("move.anim", kovo::anim::test::WriteAnimationFile(move).bytes);
  // Fetched before the load, because loading the record is what binds the animation to the model.
  kovo::anim::AnimationMgr::GetInstance();
  Record obstacle = Obstacle("a", "Rock", Vec3(0, 5, 0));
  obstacle.animation = "move.anim";
  ASSERT_TRUE(world_.Load({Def("Rock", {Int("RigidBodyPoolSize", 2)}), obstacle}));
  Unbreakable* a = Hold("a");
  ASSERT_NE(a->GetModel(), nullptr);
  ASSERT_NE(a->GetModel()->GetAnimation(), nullptr) << "the bound animation reached the model";
  a->SetVisible(true);
  a->SetEnabled(true);
  a->GetModel()->GetPlayer()->playing = 1;
  world_.application.SetStepUs(100000);
  kovo::scene::Node* node = a->GetModel()->GetNode(1);
  for (int frame = 1; frame <= 5; ++frame) {
    SCOPED_TRACE(frame);
    // The model samples its animation when drawn; the update then moves the body to the pose.
    a->Render();
    a->Update();
    // The expected place is read from the node and not calculated from the keys, so the check
    // holds whatever time the player has reached. The last check in the test makes sure that the
    // node did move, as a still one would pass this loop too.
    const Vec3 expected = node->GetWorldPosition();
    const Vec3 actual = BodyOf(a)->GetPosition();
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
    const btVector3 bullet = BodyOf(a)->GetBulletObject()->getWorldTransform().getOrigin();
    EXPECT_NEAR(bullet.x(), expected.x, 1e-4f) << "Bullet's own transform";
  }
  EXPECT_GT(node->GetWorldPosition().x, 1.0f) << "the node moved";
}

// A texture animation over the rock's one material.
std::vector<uint8_t> GreyAnimationFile() {
  kovo::anim::test::AnimDesc desc;
  kovo::anim::test::TextureChannelDesc channel;
  channel.offset.times = {0, 1000};
  channel.offset.values = {{0.0f, 0.0f}, {1.0f, 0.0f}};
  desc.materialTracks = {{"grey", {channel}}};
  return kovo::anim::test::WriteAnimationFile(desc).bytes;
}

TEST_F(UnbreakableTest, ATextureAnimationIsSetLooping) {
  // Two files with the same content: the name alone tells the two animations apart.
  world_.WriteFile("flow.anim", GreyAnimationFile());
  world_.WriteFile("ripple.anim", GreyAnimationFile());
  kovo::anim::AnimationMgr::GetInstance();
  ASSERT_TRUE(world_.Load({Def("Rock", {Text("TexAnimation", "flow.anim"), Int("RigidBodyPoolSize", 1)}),
                           Obstacle("a", "Rock")}));
  Unbreakable* a = Hold("a");
  ASSERT_NE(a->GetModel(), nullptr);
  kovo::scene::AnimationPlayer* player = a->GetModel()->GetMaterialPlayer();
  ASSERT_NE(player, nullptr) << "the definition's texture animation reached the model";
  EXPECT_EQ(player->loop, 1);
  // Another name binds the other animation and loops it again, whatever the player held.
  player->loop = 0;
  a->SetTextureAnimation(kovo::String("ripple.anim"));
  // The player is fetched from the model again instead of using the earlier pointer, since binding
  // another animation may replace it. The loop flag was cleared just before, so a 1 here can only
  // have been set by the new binding.
  EXPECT_EQ(a->GetModel()->GetMaterialPlayer()->loop, 1);
  kovo::anim::AnimationMgr::Destroy();
}

}  // namespace
