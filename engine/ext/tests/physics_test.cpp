/*
 * Exercises the physics layer on top of Bullet: shapes from XML definitions or collision meshes,
 * bodies in a world, stepping, ray and contact queries, contact callbacks and joints. The shape
 * tests build a PhysicsShape directly, while the world tests go through a factory that hands out
 * shapes, bodies and joints and supplies the current world. Expected values are mostly worked out
 * from the geometry, and the rotation and ray tests also compare with Bullet's own answer. Step
 * takes milliseconds, z is up and gravity is 10 downwards.
 */
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/bullet_convert.h"
#include "engine/ext/collision_mesh.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/tests/collision_mesh_writer.h"

namespace {

using namespace kovo::physics;
using kovo::math::Quaternion;
using kovo::math::Vec3;
namespace fixtures = kovo::physics::testing;

constexpr float kPi = 3.14159265f;
const Vec3 kNoExtent(0, 0, 0);

// A failed parse is reported with EXPECT because ASSERT works only in functions returning void;
// the test goes on with whatever was loaded.
std::unique_ptr<ShapeDef> Def(const std::string& xml) {
  auto def = std::make_unique<ShapeDef>();
  EXPECT_TRUE(def->LoadFromText(xml.data(), xml.size())) << xml;
  return def;
}

// The byte buffer is gone when this returns, so the loaded mesh must not point into it.
std::unique_ptr<CollisionMesh> Mesh(const fixtures::MeshFile& file) {
  auto mesh = std::make_unique<CollisionMesh>();
  const std::vector<uint8_t> bytes = fixtures::WriteCollisionMesh(file);
  EXPECT_TRUE(mesh->LoadFromBytes(bytes.data(), bytes.size()));
  return mesh;
}

void ExpectVec(const Vec3& actual, const Vec3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Sizes are full lengths: width 2, length 4 and height 6 give half extents 1, 2 and 3 along x, y
// and z. A capsule's height is only its straight part, so radius 1 and height 2 reach 1 + 1 = 2
// along z, while a cylinder's height of 4 is its whole length.
TEST(PhysicsShapeKinds, BulletShapeAndBounds) {
  // An offset of 0.005 still gives a bare box, while 0.02 wraps the box in a compound, because a
  // bare Bullet box is centred on its origin. The wrapped box then tops out at 1 + 0.02.
  struct Case {
    const char* why;
    const char* xml;
    int bulletType;
    Vec3 min, max;
  } cases[] = {
      {"box at the origin", "<def><shape type=\"box\" width=\"2\" length=\"4\" height=\"6\" position=\"0 0 0.005\"/></def>",
       BOX_SHAPE_PROXYTYPE, {-1, -2, -3.005f}, {1, 2, 3.005f}},
      {"box off the origin", "<def><shape type=\"box\" width=\"2\" length=\"2\" height=\"2\" position=\"0 0 0.02\"/></def>",
       COMPOUND_SHAPE_PROXYTYPE, {-1, -1, -0.98f}, {1, 1, 1.02f}},
      {"sphere", "<def><shape type=\"sphere\" radius=\"1.5\"/></def>", SPHERE_SHAPE_PROXYTYPE, {-1.5f, -1.5f, -1.5f},
       {1.5f, 1.5f, 1.5f}},
      {"capsule", "<def><shape type=\"capsule\" radius=\"1\" height=\"2\"/></def>", CAPSULE_SHAPE_PROXYTYPE, {-1, -1, -2},
       {1, 1, 2}},
      {"cylinder", "<def><shape type=\"cylinder\" radius=\"1\" height=\"4\"/></def>", CYLINDER_SHAPE_PROXYTYPE,
       {-1, -1, -2}, {1, 1, 2}},
      {"hull", "<def><shape type=\"convex hull\"><vertices count=\"4\">0 0 0 1 0 0 0 2 0 0 0 3</vertices></shape></def>",
       CONVEX_HULL_SHAPE_PROXYTYPE, {0, 0, 0}, {1, 2, 3}},
      {"scale is not applied", "<def><shape type=\"sphere\" radius=\"1\" scale=\"3 3 3\"/></def>",
       SPHERE_SHAPE_PROXYTYPE, {-1, -1, -1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    auto def = Def(c.xml);
    PhysicsShape shape(def.get(), 3);
    EXPECT_EQ(shape.GetBulletShape()->getShapeType(), c.bulletType) << c.why;
    EXPECT_EQ(shape.GetBulletShape()->getUserPointer(), &shape) << c.why;
    btVector3 min, max;
    shape.GetBulletShape()->getAabb(btTransform::getIdentity(), min, max);
    // Bullet pads convex shapes by their collision margin.
    const float margin = shape.GetBulletShape()->getShapeType() == COMPOUND_SHAPE_PROXYTYPE ||
                                 shape.GetBulletShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE ||
                                 shape.GetBulletShape()->getShapeType() == CAPSULE_SHAPE_PROXYTYPE
                             ? 0.0f
                             : shape.GetBulletShape()->getMargin();
    // The tolerance of 0.05 is wider than Bullet's default margin of 0.04, so bounds that already
    // count the margin in pass as well, and the 0.005 offset disappears in it.
    ExpectVec(FromBullet(min), c.min - Vec3(margin, margin, margin), 0.05f);
    ExpectVec(FromBullet(max), c.max + Vec3(margin, margin, margin), 0.05f);
    EXPECT_EQ(shape.GetMaterial(0, 0), 3) << c.why;
  }
}

// A lone sphere stays a sphere shape; a second one calls for a compound. Child 1 must be the
// second shape of the XML, with its position as the child transform.
TEST(PhysicsShapeKinds, TwoSpheresMakeACompoundInOrder) {
  auto def = Def(R"(<def><shape type="sphere" radius="1"/><shape type="sphere" radius="2" position="5 0 0"/></def>)");
  PhysicsShape shape(def.get(), -1);
  ASSERT_EQ(shape.GetBulletShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
  auto* compound = static_cast<btCompoundShape*>(shape.GetBulletShape());
  ASSERT_EQ(compound->getNumChildShapes(), 2);
  EXPECT_EQ(static_cast<btSphereShape*>(compound->getChildShape(1))->getRadius(), 2.0f);
  EXPECT_EQ(compound->getChildTransform(1).getOrigin().x(), 5.0f);
}

// A triangle holds an index into the mesh's material table, and the table gives the number.
// Triangle 3 has index 1 and yields 9; triangle 2 has index 0 and yields 7. A negative part, a
// negative triangle or triangle 8, one past the last, yields -1.
TEST(PhysicsShapeMesh, MaterialLookups) {
  fixtures::MeshFile file = fixtures::Grid(2, 1.0f);  // 8 triangles, materials alternate 0, 1
  file.materials = {{"a", 7}, {"b", 9}};
  auto mesh = Mesh(file);
  struct Case {
    const char* why;
    Vec3 scale;
    int type;
  } cases[] = {{"unscaled", {1, 1, 1}, MULTIMATERIAL_TRIANGLE_MESH_PROXYTYPE},
               {"scaled", {1, 1, 2}, SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE}};
  for (const Case& c : cases) {
    PhysicsShape shape(mesh.get(), c.scale);
    EXPECT_EQ(shape.GetBulletShape()->getShapeType(), c.type) << c.why;
    EXPECT_EQ(shape.GetMaterial(0, 3), 9) << c.why;
    EXPECT_EQ(shape.GetMaterial(0, 2), 7) << c.why;
    EXPECT_EQ(shape.GetMaterial(-1, 5), -1) << c.why;
    EXPECT_EQ(shape.GetMaterial(0, -1), -1) << c.why;
    EXPECT_EQ(shape.GetMaterial(0, 8), -1) << c.why << ": a triangle past the mesh";
    EXPECT_NE(shape.GetTriangleInfoMap(), nullptr);
  }
  // The table has no entry called ice, yet all eight triangles then answer 4: the call sets one
  // material for the whole mesh.
  mesh->SetMaterial("ice", 4);
  PhysicsShape iced(mesh.get(), {1, 1, 1});
  for (int t = 0; t < 8; ++t) EXPECT_EQ(iced.GetMaterial(0, t), 4);
}

// A world with a factory, a ground box and helpers to make bodies.
class WorldTest : public ::testing::Test {
 protected:
  // Mass 0 makes a static body, a positive mass a dynamic one, and the shape gets material 1.
  // Type, mass and transform are set before AddObject, so the body joins the world with its final
  // type and place.
  PhysicsRigidBody* Body(const char* xml, float mass, const Vec3& position) {
    defs_.push_back(Def(xml));
    PhysicsShape* shape = factory_.CreateShape(defs_.back().get(), 1);
    PhysicsRigidBody* body = factory_.CreateRigidBody(shape);
    body->SetMotionType(mass > 0 ? PhysicsRigidBody::kDynamic : PhysicsRigidBody::kStatic);
    if (mass > 0) body->SetMass(mass);
    body->SetTransform(position, Quaternion(0, 0, 0, 1));
    world()->AddObject(body);
    return body;
  }
  // Asks the factory on every call, because a test may destroy the world and the factory then
  // supplies a new one.
  PhysicsWorld* world() { return factory_.GetWorld(); }
  // Declared before the factory, so the definitions outlive it. Held by pointer, so a growing
  // vector does not move a definition whose address was handed to CreateShape.
  std::vector<std::unique_ptr<ShapeDef>> defs_;
  PhysicsFactory factory_;
};

TEST_F(WorldTest, RotationConventionMatchesBullet) {
  PhysicsRigidBody* box = Body(R"(<def><shape type="box" width="4" length="1" height="1"/></def>)", 0, {0, 0, 0});
  const Quaternion turn = Quaternion::FromAxisAngle({0, 0, 1}, kPi / 2);
  box->SetTransform({1, 2, 3}, turn);
  btVector3 min, max;
  box->GetBulletBody()->getAabb(min, max);
  // The quarter turn about z must bring the 4 unit side onto y and leave a 1 unit side along x;
  // the limits below leave room for the margin.
  const Vec3 size = FromBullet(max - min);
  const Vec3 along = Quaternion::Rotate(turn, {1, 0, 0});
  EXPECT_NEAR(std::fabs(along.y), 1.0f, 1e-5f);
  EXPECT_GT(size.y, 3.9f) << "the long axis lies where the engine's Rotate puts X";
  EXPECT_LT(size.x, 1.2f);
  // This catches a rotation passed to Bullet the wrong way round: X would land on -y instead of
  // +y, which the bounds alone cannot tell apart.
  ExpectVec(FromBullet(box->GetBulletBody()->getWorldTransform().getBasis() * btVector3(1, 0, 0)), along);
  const Quaternion back = box->GetRotation();
  // A quaternion and its negative are the same rotation, so only the magnitude of the dot product
  // counts.
  EXPECT_NEAR(std::fabs(kovo::math::Dot(back, turn)), 1.0f, 1e-5f);
}

TEST_F(WorldTest, CentreOfMassOffset) {
  PhysicsRigidBody* body = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 0, {0, 0, 0});
  // From here on the body's position and Bullet's transform differ: Bullet's sits at the centre of
  // mass, one unit above the position while the body is unturned.
  body->SetCenterOfMassOffset({0, 0, 1});
  const Vec3 p(3, 4, 5);
  body->SetTransform(p, Quaternion(0, 0, 0, 1));
  ExpectVec(body->GetPosition(), p);
  ExpectVec(body->GetCenterOfMassPosition(), p + Vec3(0, 0, 1));
  ExpectVec(FromBullet(body->GetBulletBody()->getWorldTransform().getOrigin()), p + Vec3(0, 0, 1));
  // Turning keeps the centre of mass at (3, 4, 6) and swings the offset round to (0, 0, -1). The
  // position is the centre minus the turned offset, so it moves to (3, 4, 7).
  body->SetRotation(Quaternion::FromAxisAngle({1, 0, 0}, kPi));
  ExpectVec(body->GetPosition(), p + Vec3(0, 0, 2));
}

TEST_F(WorldTest, FreshBodyIsStaticWithoutMass) {
  defs_.push_back(Def(R"(<def><shape type="sphere" radius="1"/></def>)"));
  // Neither type nor mass is set, so the checks see the defaults of a new body.
  PhysicsRigidBody* body = factory_.CreateRigidBody(factory_.CreateShape(defs_.back().get(), 0));
  EXPECT_EQ(body->GetMotionType(), PhysicsRigidBody::kStatic);
  EXPECT_EQ(body->GetMass(), 0.0f);
}

TEST_F(WorldTest, FallingSphereFollowsTheIntegrator) {
  const float z0 = 100.0f;
  PhysicsRigidBody* ball = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 1, {0, 0, z0});
  ball->SetDeactivationAllowed(false);
  world()->SetSubsteps(2);
  const int frames = 10;
  for (int i = 0; i < frames; ++i) world()->Step(20);
  const float h = 0.01f;
  const int n = frames * 2;
  // Bullet updates the velocity first and moves with the new one, so n substeps drop the ball by g
  // * h * h * (1 + 2 + ... + n). With n = 20 that is 10 * 0.0001 * 210 = 0.21, where the exact
  // parabola gives 0.20; the tolerance is tight enough to tell them apart.
  EXPECT_NEAR(ball->GetPosition().z, z0 - 10.0f * h * h * n * (n + 1) / 2.0f, 1e-3f);
}

// A body changes its motion type in every direction: one held static and then made dynamic (a
// prop knocked loose) falls, one made kinematic is simulated (its bounds follow it), and one made
// static again stays where it is.
TEST_F(WorldTest, MotionTypeChangesTakeEffect) {
  struct Case {
    const char* why;
    std::vector<int32_t> types;
    bool falls;
    bool simulated;
  } cases[] = {
      {"dynamic from the start", {PhysicsRigidBody::kDynamic}, true, true},
      {"static, then dynamic", {PhysicsRigidBody::kStatic, PhysicsRigidBody::kDynamic}, true, true},
      {"kinematic, then dynamic", {PhysicsRigidBody::kKinematic, PhysicsRigidBody::kDynamic}, true, true},
      {"static, then kinematic", {PhysicsRigidBody::kStatic, PhysicsRigidBody::kKinematic}, false, true},
      {"dynamic, then static", {PhysicsRigidBody::kDynamic, PhysicsRigidBody::kStatic}, false, false},
      {"static, dynamic, static", {PhysicsRigidBody::kStatic, PhysicsRigidBody::kDynamic, PhysicsRigidBody::kStatic},
       false, false},
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    defs_.push_back(Def(R"(<def><shape type="sphere" radius="1"/></def>)"));
    PhysicsRigidBody* ball = factory_.CreateRigidBody(factory_.CreateShape(defs_.back().get(), 0));
    // Set once, while the body is still static, so the mass has to survive the type changes and
    // take effect when the body becomes dynamic.
    ball->SetMass(1.0f);
    for (int32_t type : c.types) ball->SetMotionType(type);
    const Vec3 start(x += 10.0f, 0, 50);
    ball->SetTransform(start, Quaternion(0, 0, 0, 1));
    world()->AddObject(ball);
    for (int i = 0; i < 10; ++i) world()->Step(20);
    EXPECT_EQ(ball->GetBulletBody()->isActive(), c.simulated) << c.why;
    if (c.falls) {
      // Ten steps of 20 ms make 0.2 s and a fall of about 0.2, twice the limit.
      EXPECT_LT(ball->GetPosition().z, start.z - 0.1f) << c.why;
    } else {
      EXPECT_NEAR(ball->GetPosition().z, start.z, 1e-4f) << c.why;
    }
    world()->RemoveObject(ball);
  }
}

// The same changes made while the body is in the world: Bullet files bodies as static or moving
// when they join it, so the body is filed again.
TEST_F(WorldTest, MotionTypeChangesInTheWorldTakeEffect) {
  PhysicsRigidBody* prop = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 0, {0, 0, 50});
  world()->Step(20);
  // Here the type changes first and the mass follows, the reverse of the test above; the body has
  // to fall in either order.
  prop->SetMotionType(PhysicsRigidBody::kDynamic);
  prop->SetMass(1.0f);
  for (int i = 0; i < 10; ++i) world()->Step(20);
  EXPECT_LT(prop->GetPosition().z, 50.0f - 0.1f) << "a static prop made dynamic falls";
  EXPECT_EQ(prop->GetWorld(), world());

  prop->SetMotionType(PhysicsRigidBody::kStatic);
  // The ball is falling at about 2 units per second by now, so staying put also shows that its old
  // velocity no longer moves it.
  const float held = prop->GetPosition().z;
  for (int i = 0; i < 10; ++i) world()->Step(20);
  EXPECT_NEAR(prop->GetPosition().z, held, 1e-4f) << "made static again, it stays";
}

// Bullet refreshes the broadphase bounds of active bodies only: a static or sleeping body moved
// while in the world is found where it now stands, by rays and by the bodies that meet it.
TEST_F(WorldTest, MovedBodiesAreFoundWhereTheyStand) {
  struct Case {
    const char* why;
    float mass;
    bool sleeping;
    int how;  // 0 SetTransform, 1 SetPosition
  } cases[] = {
      {"static, placed", 0, false, 0},
      {"static, moved", 0, false, 1},
      {"sleeping dynamic, placed", 1, true, 0},
  };
  for (const Case& c : cases) {
    PhysicsRigidBody* box = Body(R"(<def><shape type="box" width="2" length="2" height="2"/></def>)", c.mass, {0, 0, 0});
    // Bullet gives a body the world's gravity when it joins, so this comes after Body has added
    // it; otherwise the box would start to fall in the step below.
    if (c.mass > 0) box->SetGravity({0, 0, 0});
    world()->Step(20);
    if (c.sleeping) box->SetAwake(false);
    const Vec3 there(40, 0, 0);
    if (c.how == 0) {
      box->SetTransform(there, Quaternion(0, 0, 0, 1));
    } else {
      box->SetPosition(there);
    }
    // No step runs between the move and the rays, so the move itself has to refresh the bounds.
    // With the old bounds the broadphase would reject this ray before the box itself is tested.
    PhysicsRayHit hit;
    EXPECT_TRUE(world()->RayTest({40, 0, 10}, {40, 0, -10}, 0xFFFF, 0xFFFF, hit, kNoExtent, kNoExtent)) << c.why;
    EXPECT_EQ(hit.object, box) << c.why;
    PhysicsRayHit old;
    EXPECT_FALSE(world()->RayTest({0, 0, 10}, {0, 0, -10}, 0xFFFF, 0xFFFF, old, kNoExtent, kNoExtent)) << c.why;
    // A box left at x = 40 could be hit in place of the next case's own.
    world()->RemoveObject(box);
  }
}

TEST_F(WorldTest, ZeroStepRunsNothingAndRebuildsContacts) {
  PhysicsRigidBody* ball = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 1, {0, 0, 10});
  world()->Step(0);
  ExpectVec(ball->GetPosition(), {0, 0, 10});
  // Dividing by a step length of zero would leave an infinity or NaN in the position.
  EXPECT_TRUE(std::isfinite(ball->GetPosition().z));
  EXPECT_TRUE(world()->GetContacts().empty());
}

TEST_F(WorldTest, ClearForcesTimeHoldsABodyStill) {
  PhysicsRigidBody* ball = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 1, {0, 0, 10});
  world()->SetClearForcesTime(0.5f);
  for (int i = 0; i < 10; ++i) world()->Step(50);  // 0.5 s: every substep clears
  EXPECT_NEAR(ball->GetPosition().z, 10.0f, 1e-4f);
  // The ten steps above use up the 0.5 s exactly, so this is the first step with gravity. It drops
  // the ball by 0.025 in one substep and by no less than 0.0125 however many there are, well over
  // the 1e-3 limit.
  world()->Step(50);
  EXPECT_LT(ball->GetPosition().z, 10.0f - 1e-3f);
}

TEST_F(WorldTest, RaysMatchBulletsOwnRayTest) {
  Body(R"(<def><shape type="sphere" radius="1"/></def>)", 0, {0, 0, 0});
  Body(R"(<def><shape type="box" width="2" length="2" height="2"/></def>)", 0, {5, 0, 0});
  fixtures::MeshFile square = fixtures::FlatSquare(2.0f, -3.0f);
  auto mesh = Mesh(square);
  PhysicsRigidBody* ground = factory_.CreateRigidBody(factory_.CreateMeshShape(mesh.get(), {1, 1, 1}));
  world()->AddObject(ground);
  // The box at x = 5 has a half width of 1, so the ray from x = 10 meets it at x = 6 after 4
  // units, and extents must not shift that point to 7. The mesh rays run 1.41 from the z axis and
  // so pass the sphere of radius 1. Point, normal and material count only for a hit.
  struct Case {
    const char* why;
    Vec3 from, to, extent;
    bool hit;
    Vec3 point, normal;
    int32_t material;
  } cases[] = {
      {"sphere top", {0, 0, 10}, {0, 0, 0}, kNoExtent, true, {0, 0, 1}, {0, 0, 1}, 1},
      {"box side", {10, 0, 0}, {4, 0, 0}, kNoExtent, true, {6, 0, 0}, {1, 0, 0}, 1},
      {"box side with extents", {10, 0, 0}, {4, 0, 0}, {1, 1, 1}, true, {6, 0, 0}, {1, 0, 0}, 1},
      {"mesh triangle 0", {1, -1, 0}, {1, -1, -10}, kNoExtent, true, {1, -1, -3}, {0, 0, 1}, 5},
      {"mesh triangle 1", {-1, 1, 0}, {-1, 1, -10}, kNoExtent, true, {-1, 1, -3}, {0, 0, 1}, 9},
      {"mesh with extents", {-1, 1, 0}, {-1, 1, -10}, {0.5f, 0.5f, 0.5f}, true, {-1, 1, -3}, {0, 0, 1}, 9},
      {"miss", {0, 10, 10}, {0, 10, -10}, kNoExtent, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    PhysicsRayHit hit;
    hit.distance = -7;
    ASSERT_EQ(world()->RayTest(c.from, c.to, 0xFFFF, 0xFFFF, hit, -c.extent, c.extent), c.hit) << c.why;
    // Bullet's own ray takes no extents, so for the widened cases this also checks that they
    // report the same point as a thin ray.
    btCollisionWorld::ClosestRayResultCallback reference(ToBullet(c.from), ToBullet(c.to));
    world()->GetBulletWorld()->rayTest(ToBullet(c.from), ToBullet(c.to), reference);
    EXPECT_EQ(reference.hasHit(), c.hit) << c.why;
    if (!c.hit) {
      EXPECT_EQ(hit.distance, -7.0f) << "a miss leaves the hit";
      continue;
    }
    ExpectVec(hit.point, c.point);
    ExpectVec(hit.normal, c.normal);
    ExpectVec(hit.point, FromBullet(reference.m_hitPointWorld));
    EXPECT_EQ(hit.object, PhysicsObject::Owner(reference.m_collisionObject)) << c.why;
    EXPECT_EQ(hit.material, c.material) << c.why;
    EXPECT_NEAR(hit.distance, (c.point - c.from).Length(), 1e-3f) << c.why;
  }
}

TEST_F(WorldTest, RayTestAllAppendsEachHitOnce) {
  Body(R"(<def><shape type="sphere" radius="1"/></def>)", 0, {0, 0, 0});
  Body(R"(<def><shape type="sphere" radius="1"/></def>)", 0, {0, 0, -5});
  btAlignedObjectArray<PhysicsRayHit> hits;
  ASSERT_TRUE(world()->RayTestAll({0, 0, 10}, {0, 0, -10}, 0xFFFF, 0xFFFF, hits, kNoExtent, kNoExtent));
  EXPECT_EQ(hits.size(), 2);
  // The array still holds the two hits, so the call has to recognise them; it returns true
  // although it adds nothing.
  ASSERT_TRUE(world()->RayTestAll({0, 0, 10}, {0, 0, -10}, 0xFFFF, 0xFFFF, hits, kNoExtent, kNoExtent));
  EXPECT_EQ(hits.size(), 2) << "the same ray appends nothing new";
}

TEST_F(WorldTest, ContactPairTest) {
  // Half widths of 1 + 1 against 1.9 between the centres overlap by 0.1 along x, the shortest way
  // out, hence a normal along x. Its sign is left open.
  PhysicsRigidBody* a = Body(R"(<def><shape type="box" width="2" length="2" height="2"/></def>)", 0, {0, 0, 0});
  PhysicsRigidBody* b = Body(R"(<def><shape type="box" width="2" length="2" height="2"/></def>)", 0, {1.9f, 0, 0});
  PhysicsRigidBody* far = Body(R"(<def><shape type="box" width="2" length="2" height="2"/></def>)", 0, {2.05f, 5, 0});
  Vec3 onA(9, 9, 9), onB(9, 9, 9), normal(9, 9, 9);
  EXPECT_TRUE(world()->ContactPairTest(a, b, onA, onB, normal));
  EXPECT_NEAR(std::fabs(normal.x), 1.0f, 1e-3f);
  // Preset to a value that lies on neither box, so the check below shows whether a failed query
  // wrote to its first result.
  Vec3 untouched(9, 9, 9), u2(9, 9, 9), u3(9, 9, 9);
  EXPECT_FALSE(world()->ContactPairTest(a, far, untouched, u2, u3));
  EXPECT_EQ(untouched, Vec3(9, 9, 9));
}

// Removes the other body from inside the contact callback and counts what it is told.
class RemovingListener : public PhysicsContactListener {
 public:
  bool ShouldPairCollide(PhysicsObject*, PhysicsObject*) override { return true; }
  bool ShouldCollide(PhysicsObject*, PhysicsObject*) override { return collide; }
  // Runs inside Step. The victim is cleared as soon as it is destroyed, since the callback can
  // come again for further contact points and must not destroy it twice. With factory or victim
  // null it only counts and halves the friction.
  void OnContactAdded(PhysicsContactInfo& info) override {
    ++contacts;
    info.friction *= 0.5f;
    if (factory != nullptr && victim != nullptr) {
      factory->DestroyRigidBody(victim);
      victim = nullptr;
    }
  }
  bool collide = true;
  int contacts = 0;
  PhysicsFactory* factory = nullptr;
  PhysicsObject* victim = nullptr;
};

TEST_F(WorldTest, ListenerMayDestroyABodyDuringTheStep) {
  Body(R"(<def><shape type="box" width="20" length="20" height="2"/></def>)", 0, {0, 0, -1});
  // The ground's top is at -1 + 1 = 0 and the ball's lowest point at 0.99 - 1 = -0.01, so they
  // already touch in the first step.
  PhysicsRigidBody* ball = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 1, {0, 0, 0.99f});
  RemovingListener listener;
  listener.factory = &factory_;
  listener.victim = ball;
  world()->SetContactListener(&listener);
  world()->Step(20);
  EXPECT_GT(listener.contacts, 0);
  // The destroyed ball is only compared by address here. A manifold that still named it would hand
  // its reader a dead body.
  for (const PhysicsContactManifold& m : world()->GetContacts()) {
    EXPECT_NE(m.objectA, ball);
    EXPECT_NE(m.objectB, ball);
  }
  world()->Step(20);
  // The ground is static, so zero dynamic bodies means the ball has left the world.
  EXPECT_EQ(factory_.GetLevelWorld()->GetDynamicCount(), 0);
  // The listener is a local and dies before the fixture's world, which must not be left pointing
  // to it.
  world()->SetContactListener(nullptr);
}

TEST_F(WorldTest, ShouldCollideFalseGivesNoContacts) {
  Body(R"(<def><shape type="box" width="20" length="20" height="2"/></def>)", 0, {0, 0, -1});
  Body(R"(<def><shape type="sphere" radius="1"/></def>)", 1, {0, 0, 0.99f});
  RemovingListener listener;
  // The bodies overlap just as in the test above, so the missing contacts come from this refusal.
  listener.collide = false;
  world()->SetContactListener(&listener);
  world()->Step(20);
  EXPECT_EQ(listener.contacts, 0);
  EXPECT_TRUE(world()->GetContacts().empty());
  world()->SetContactListener(nullptr);
}

TEST_F(WorldTest, DestroyingObjectsInUseIsSafe) {
  PhysicsRigidBody* a = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 1, {0, 0, 0});
  PhysicsRigidBody* b = Body(R"(<def><shape type="sphere" radius="1"/></def>)", 1, {3, 0, 0});
  PhysicsJoint* hinge = factory_.CreateHingeJoint(a, b, kovo::math::Matrix4::Identity(), kovo::math::Matrix4::Identity());
  world()->AddJoint(hinge);
  PhysicsShape* shape = a->GetShape();
  // Body a still uses the shape, so the call leaves it alive and the pointer may be read below.
  factory_.DestroyShape(shape);
  EXPECT_EQ(a->GetShape()->GetBulletShape(), shape->GetBulletShape()) << "a shape in use is kept";
  factory_.DestroyRigidBody(a);
  EXPECT_EQ(a->GetWorld(), world()) << "a body linked by a joint is kept";
  // The world lets go of its bodies and joints without freeing them, so b and the hinge can still
  // be asked for their world.
  factory_.DestroyWorld();
  EXPECT_EQ(b->GetWorld(), nullptr);
  EXPECT_EQ(hinge->GetWorld(), nullptr);
  // The joint goes before the body, because a body that a joint still links is kept, as checked
  // above.
  factory_.DestroyJoint(hinge);
  factory_.DestroyRigidBody(a);
  world()->Step(20);  // a new world
}

TEST_F(WorldTest, ContactCallbackDoesNotOutliveTheWorld) {
  RemovingListener listener;
  world()->SetContactListener(&listener);
  // This is a Bullet global, shared by all worlds in the process, so one left set would also be
  // called for contacts in a later world.
  EXPECT_NE(gContactAddedCallback, nullptr);
  // The listener is still registered, so destroying the world has to clear the callback by itself.
  factory_.DestroyWorld();
  EXPECT_EQ(gContactAddedCallback, nullptr);
}

TEST_F(WorldTest, HingeStaysInItsLimits) {
  PhysicsRigidBody* a = Body(R"(<def><shape type="box" width="1" length="1" height="1"/></def>)", 0, {0, 0, 0});
  PhysicsRigidBody* b = Body(R"(<def><shape type="box" width="1" length="1" height="1"/></def>)", 1, {2, 0, 0});
  // Both frames name the same point: 0 + 1 from a and 2 - 1 from b meet at x = 1. Bullet's hinge
  // turns about the frame's z axis, which is vertical here, so gravity does not swing b.
  kovo::math::Matrix4 frameA = kovo::math::Matrix4::Identity();
  frameA.SetTranslation({1, 0, 0});
  kovo::math::Matrix4 frameB = kovo::math::Matrix4::Identity();
  frameB.SetTranslation({-1, 0, 0});
  auto* hinge = static_cast<PhysicsHingeJoint*>(factory_.CreateHingeJoint(a, b, frameA, frameB));
  hinge->SetLimits(-0.5f, 0.5f);
  world()->AddJoint(hinge);
  b->SetDeactivationAllowed(false);
  b->SetAngularVelocity({0, 0, 5});
  for (int i = 0; i < 100; ++i) {
    world()->Step(20);
    // The solver pushes an overshoot back over several steps, so some slack is allowed: 0.1 rad is
    // what 5 rad/s covers in one 20 ms step. Checking after each step catches an overshoot that
    // the final angle would hide.
    EXPECT_LE(std::fabs(hinge->GetHinge()->getHingeAngle()), 0.5f + 0.1f);
  }
}

}  // namespace
