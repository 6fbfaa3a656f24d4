/*
 * Steps a Bullet world through PhysicsWorld and checks what happens inside and around a step:
 * action calls per substep, the contact listener's say over pairs and friction, changes requested
 * mid-step, and contacts on a triangle mesh. Step takes milliseconds while actions receive
 * seconds. Body builds, places and adds a body, and small listeners and actions record what they
 * see for comparison with the state afterwards. These helpers live on a test's stack and are
 * unregistered before they go, since the fixture's world outlives them.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

const char* kSphere = R"(<def><shape type="sphere" radius="1"/></def>)";
// The tests place it at z = -1, so its top is at 0 and a sphere of radius 1 touches it at z = 1.
// Starting at 0.99 or 0.95 makes the two overlap at once.
const char* kFloor = R"(<def><shape type="box" width="40" length="40" height="2"/></def>)";

class StepTest : public ::testing::Test {
 protected:
  // Mass 0 gives a static body, a larger one a dynamic body. Pose and filter are set before
  // AddObject, so the body enters the world with its final values.
  PhysicsRigidBody* Body(const char* xml, float mass, const Vec3& position, uint16_t group = 0xFFFF,
                         uint16_t mask = 0xFFFF) {
    auto def = std::make_unique<ShapeDef>();
    EXPECT_TRUE(def->LoadFromText(xml, std::strlen(xml)));
    defs_.push_back(std::move(def));
    PhysicsRigidBody* body = factory_.CreateRigidBody(factory_.CreateShape(defs_.back().get(), 1));
    body->SetMotionType(mass > 0 ? PhysicsRigidBody::kDynamic : PhysicsRigidBody::kStatic);
    if (mass > 0) body->SetMass(mass);
    body->SetTransform(position, Quaternion(0, 0, 0, 1));
    body->SetCollisionFilter(group, mask);
    world()->AddObject(body);
    return body;
  }
  PhysicsWorld* world() { return factory_.GetWorld(); }
  // Held by pointer, so that growth of the vector does not move a definition a shape was created
  // from. Declared before the factory and so destroyed after it.
  std::vector<std::unique_ptr<ShapeDef>> defs_;
  PhysicsFactory factory_;
};

struct CountingAction : PhysicsAction {
  void UpdateAction(PhysicsWorld*, float seconds) override { steps.push_back(seconds); }
  std::vector<float> steps;
};

TEST_F(StepTest, SubstepsCallEveryActionOncePerSubstep) {
  CountingAction action;
  world()->AddAction(&action);
  // Two substeps split 20 ms into 0.01 s each, giving 2 calls; the later step with one substep
  // brings the total to 3.
  world()->SetSubsteps(2);
  world()->Step(20);
  ASSERT_EQ(action.steps.size(), 2u);
  EXPECT_FLOAT_EQ(action.steps[0], 0.01f);
  world()->SetSubsteps(1);
  world()->Step(20);
  EXPECT_EQ(action.steps.size(), 3u);
  world()->RemoveAction(&action);
  world()->RemoveAction(&action);  // never added now: nothing happens
  world()->Step(20);
  EXPECT_EQ(action.steps.size(), 3u);
}

// Lets every pair through the broadphase, records what dynamic bodies report during contacts,
// halves friction and may change a filter from inside the step.
struct Listener : PhysicsContactListener {
  bool ShouldPairCollide(PhysicsObject*, PhysicsObject*) override { return true; }
  bool ShouldCollide(PhysicsObject*, PhysicsObject*) override { return true; }
  void OnContactAdded(PhysicsContactInfo& info) override {
    ++contacts;
    for (PhysicsObject* object : {info.objectA, info.objectB}) {
      if (object == watched) reported.push_back(object->GetPosition());
    }
    info.friction *= 0.5f;
    // Cleared after use, so only the first contact changes the filter.
    if (refilter != nullptr) {
      refilter->SetCollisionFilter(4, 4);
      refilter = nullptr;
    }
    // The absolute value makes the result independent of which body is B, since the normal flips
    // with the order.
    minNormalZ = std::min(minNormalZ, std::fabs(info.normalOnB.z));
  }
  int contacts = 0;
  PhysicsObject* watched = nullptr;
  PhysicsObject* refilter = nullptr;
  std::vector<Vec3> reported;
  float minNormalZ = 1.0f;
};

TEST_F(StepTest, ListenerOverridesGroupsUntilRemoved) {
  Body(kFloor, 0, {0, 0, -1}, 1, 1);
  PhysicsRigidBody* ball = Body(kSphere, 1, {0, 0, 0.95f}, 2, 2);
  // Pairs are filtered when boxes begin to overlap: each round drops the ball in from far away.
  auto dropIn = [&] {
    // The step at height 50 ends the old overlap, so the pair is filtered afresh on the way back.
    // At 0.95 the ball is 0.05 deep in the floor, so a pair that is let through gives a contact.
    ball->SetTransform({0, 0, 50}, Quaternion(0, 0, 0, 1));
    world()->Step(20);
    ball->SetTransform({0, 0, 0.95f}, Quaternion(0, 0, 0, 1));
    ball->SetLinearVelocity({0, 0, 0});
    world()->Step(20);
    return !world()->GetContacts().empty();
  };
  EXPECT_FALSE(dropIn()) << "groups exclude each other";
  Listener listener;
  world()->SetContactListener(&listener);
  EXPECT_TRUE(dropIn()) << "the listener alone decides";
  world()->SetContactListener(nullptr);
  EXPECT_FALSE(dropIn()) << "the group test is back";
}

TEST_F(StepTest, ContactsReportSavedTransformAndListenerFriction) {
  Body(kFloor, 0, {0, 0, -1});
  PhysicsRigidBody* ball = Body(kSphere, 1, {0, 0, 0.99f});
  // Without a contact, 20 ms at this speed would take the ball to about 0.97, which can be told
  // apart from the starting 0.99.
  ball->SetLinearVelocity({0, 0, -1});
  Listener listener;
  listener.watched = ball;
  world()->SetContactListener(&listener);
  // With one substep, the substep starts from the position set above.
  world()->SetSubsteps(1);
  world()->Step(20);
  ASSERT_FALSE(listener.reported.empty());
  EXPECT_NEAR(listener.reported[0].z, 0.99f, 1e-5f) << "the position at the start of the substep";
  EXPECT_NE(ball->GetPosition().z, 0.99f);
  btPersistentManifold* manifold = world()->GetBulletWorld()->getDispatcher()->getManifoldByIndexInternal(0);
  ASSERT_GT(manifold->getNumContacts(), 0);
  // Bullet multiplies the two bodies' frictions, 0.5 * 0.5 = 0.25, and the listener's halving
  // makes 0.125. Halving twice would show as 0.0625.
  EXPECT_NEAR(manifold->getContactPoint(0).m_combinedFriction, 0.5f * 0.5f * 0.5f, 1e-6f);
  world()->SetContactListener(nullptr);
}

TEST_F(StepTest, FilterChangeFromTheListenerWaitsForTheStepsEnd) {
  Body(kFloor, 0, {0, 0, -1});
  PhysicsRigidBody* ball = Body(kSphere, 1, {0, 0, 0.99f});
  btBroadphaseProxy* before = ball->GetBulletObject()->getBroadphaseHandle();
  // Body's default filter already has these values. Registering an object again gives it a new
  // proxy, so the handle shows whether that happened.
  ball->SetCollisionFilter(0xFFFF, 0xFFFF);
  EXPECT_EQ(ball->GetBulletObject()->getBroadphaseHandle(), before) << "an unchanged filter is not registered again";
  Listener listener;
  listener.refilter = ball;
  world()->SetContactListener(&listener);
  // The listener asks for filter 4, 4 during contact handling, while Bullet still uses the ball's
  // proxy and pairs. The change is held back and has reached the proxy by the time Step returns.
  world()->Step(20);
  EXPECT_EQ(ball->GetBulletObject()->getBroadphaseHandle()->m_collisionFilterGroup, 4);
  EXPECT_EQ(ball->GetCollisionMask(), 4);
  world()->SetContactListener(nullptr);
}

// Adds a body (and, when asked, takes it out again) from inside the step, noting what Bullet holds then.
struct AddingAction : PhysicsAction {
  void UpdateAction(PhysicsWorld* world, float) override {
    if (body == nullptr) return;
    world->AddObject(body);
    if (removeToo) world->RemoveObject(body);
    // Counted after the add and the optional removal but still inside the step, so a change made
    // at once would show here.
    objectsDuringStep = world->GetBulletWorld()->getNumCollisionObjects();
    body = nullptr;
  }
  PhysicsRigidBody* body = nullptr;
  bool removeToo = false;
  // No real count is -1, so an action that never ran fails the comparison.
  int objectsDuringStep = -1;
};

// Bullet's lists may not change while it steps: a body added then waits for the step's end.
TEST_F(StepTest, BodyAddedDuringTheStepJoinsWhenTheStepEnds) {
  struct Case {
    const char* why;
    bool removeToo;
    bool inWorldAfter;
  } const cases[] = {
      {"an add waits for the step's end", false, true},
      {"an add taken back in the same step never happens", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PhysicsRigidBody* ball = Body(kSphere, 1, {0, 0, 5});
    // Body has already added the ball. Taking it out leaves a body without a world, and the count
    // below is taken without it.
    world()->RemoveObject(ball);
    const int before = world()->GetBulletWorld()->getNumCollisionObjects();
    AddingAction action;
    action.body = ball;
    action.removeToo = c.removeToo;
    world()->AddAction(&action);
    world()->Step(20);
    world()->RemoveAction(&action);
    EXPECT_EQ(action.objectsDuringStep, before) << "Bullet's list unchanged inside the step";
    EXPECT_EQ(world()->GetBulletWorld()->getNumCollisionObjects(), before + (c.inWorldAfter ? 1 : 0));
    EXPECT_EQ(ball->GetWorld(), c.inWorldAfter ? world() : nullptr);
    // Puts the world back as it was, so the next case starts from the same count.
    if (c.inWorldAfter) world()->RemoveObject(ball);
  }
}

TEST_F(StepTest, SphereRollsOverAnInternalEdgeWithAnUpwardNormal) {
  fixtures::MeshFile square = fixtures::FlatSquare(10.0f);
  CollisionMesh mesh;
  const std::vector<uint8_t> bytes = fixtures::WriteCollisionMesh(square);
  ASSERT_TRUE(mesh.LoadFromBytes(bytes.data(), bytes.size()));
  PhysicsRigidBody* ground = factory_.CreateRigidBody(factory_.CreateMeshShape(&mesh, {1, 1, 1}));
  world()->AddObject(ground);
  // Rolls across the diagonal shared by the two triangles.
  PhysicsRigidBody* ball = Body(R"(<def><shape type="sphere" radius="0.5"/></def>)", 1, {-3, 2, 0.5f});
  // From (-3, 2) this heading passes through the origin after about 3 / 6 = 0.5 s, a little later
  // if friction slows the ball. The 60 steps last 1.2 s, which leaves time on both sides of the
  // edge.
  ball->SetLinearVelocity({6, -4, 0});
  ball->SetDeactivationAllowed(false);
  Listener listener;
  world()->SetContactListener(&listener);
  std::vector<int32_t> materials;
  for (int i = 0; i < 60; ++i) {
    world()->Step(20);
    for (const PhysicsContactManifold& m : world()->GetContacts()) {
      // The ground can be either object of a manifold, so the material is taken from its side.
      materials.push_back(m.objectA == ground ? m.points[0].materialA : m.points[0].materialB);
    }
  }
  world()->SetContactListener(nullptr);
  // Needed before the next check: without contacts minNormalZ keeps its starting value of 1 and
  // would pass.
  EXPECT_GT(listener.contacts, 0);
  EXPECT_GT(listener.minNormalZ, 0.99f) << "no bump on the shared edge";
  EXPECT_GT(ball->GetPosition().x, 0.0f) << "it crossed";
  EXPECT_NE(std::find(materials.begin(), materials.end(), 5), materials.end());
  EXPECT_NE(std::find(materials.begin(), materials.end(), 9), materials.end());
}

}  // namespace
