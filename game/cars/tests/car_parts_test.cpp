// The wheel and caliper bones, the detachable parts and the glass of the drawn car, on the test
// car model; the loose parts checked against Bullet's own view of their bodies and hinges.

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <memory>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/scene/model.h"
#include "game/cars/car_detachable_parts.h"
#include "game/cars/car_glass.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/car_wheel_bones.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars::test {
namespace {

// Components are compared one by one, so q and -q, which turn a body alike, count as different
// here; an expected value has to be built with the same factors in the same order as the code
// under test.
void ExpectRotation(const math::Quaternion& actual, const math::Quaternion& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
  EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

// GoogleTest makes a new fixture for each test, so each one starts with a fresh folder and no
// model manager from before. The tests never free what Load returns.
class WheelBonesTest : public ::testing::Test {
 protected:
  scene::Model* Load(const char* name) { return scene::ModelMgr::GetInstance().Create(String(name)); }

  // Four wheels each at its own place, spinning and steering by its own angle.
  static std::array<CarWheelBones::WheelState, 4> States() {
    // Angles grow with i + 1 rather than i, so even wheel 0 gets a turn that differs from the
    // identity and a bone that was not written shows up. Wheel 1, for example, spins by 0.6 about
    // x and steers by 0.2 about z.
    std::array<CarWheelBones::WheelState, 4> states;
    for (int i = 0; i < 4; ++i) {
      states[i].position = {static_cast<float>(i), 1.0f, 0.3f};
      states[i].spin = math::Quaternion::FromAxisAngle({1, 0, 0}, 0.3f * static_cast<float>(i + 1));
      states[i].steer = math::Quaternion::FromAxisAngle({0, 0, 1}, 0.1f * static_cast<float>(i + 1));
    }
    return states;
  }

  CarModelFolder models;
};

TEST_F(WheelBonesTest, SteerAndSpinBones) {
  scene::Model* model = Load("car.mdl");
  CarWheelBones bones(model);
  ASSERT_TRUE(bones.Init());
  const auto states = States();
  bones.Update(states);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The steer and spin nodes of successive wheels lie two apart in the test model, so kSteerFL +
    // 2 * i reaches each wheel in the order of the states. Reordering the model's nodes breaks
    // this arithmetic.
    scene::Node* steer = model->GetNode(static_cast<int32_t>(kSteerFL + 2 * i));
    scene::Node* spin = model->GetNode(static_cast<int32_t>(kSpinFL + 2 * i));
    // The steer bone carries the wheel's place. The comparison is exact because the position
    // should be handed on without arithmetic, while the rotations get a tolerance.
    EXPECT_EQ(steer->GetPosition().x, states[i].position.x);
    ExpectRotation(steer->GetRotation(), states[i].steer);
    ExpectRotation(spin->GetRotation(), states[i].spin);
  }
}

TEST_F(WheelBonesTest, WithoutSpinBonesTheSteerBoneCarriesBoth) {
  scene::test::ModelDesc desc;
  // A node's index is its place in this list: the root is 0, the steer bones FL, FR, BL and BR are
  // 1 to 4, and the only spin bone is 5. The lookups by number below depend on that order.
  desc.nodes = {Node("root", -1), Node("bone_wheel_FL_steer", 0), Node("bone_wheel_FR_steer", 0),
                Node("bone_wheel_BL_steer", 0), Node("bone_wheel_BR_steer", 0), Node("bone_wheel_FL_rotation", 0)};
  models.Add("steer_only.mdl", scene::test::WriteModelFile(desc).bytes);
  desc.nodes[1].name = "front_left";  // no FL steer bone, but its spin bone is there
  models.Add("no_fl.mdl", scene::test::WriteModelFile(desc).bytes);

  scene::Model* model = Load("steer_only.mdl");
  CarWheelBones bones(model);
  // Three of the four spin bones are absent and Init still succeeds, so only the steer bones are
  // required.
  EXPECT_TRUE(bones.Init());
  const auto states = States();
  bones.Update(states);
  // The spin applies first, then the steering.
  ExpectRotation(model->GetNode(2)->GetRotation(), math::Quaternion::Multiply(states[1].steer, states[1].spin));

  scene::Model* partial = Load("no_fl.mdl");
  CarWheelBones partialBones(partial);
  EXPECT_FALSE(partialBones.Init()) << "one steer bone is missing";
  // Update has to cope with a failed Init. Wheel 0 has a spin of 0.3 in the states, yet node 5
  // must keep the rotation it was loaded with.
  partialBones.Update(states);
  SCOPED_TRACE("a spin bone without its steer bone is skipped");
  ExpectRotation(partial->GetNode(5)->GetRotation(), math::Quaternion());
}

TEST_F(WheelBonesTest, LooseWheelsDrawnOnceAndTilted) {
  scene::Model* model = Load("car.mdl");
  CarWheelBones bones(model);
  ASSERT_TRUE(bones.Init());
  // Draws: all-ones low bits are drawn again; then 3 (loose), 4, 0x80000007 (7: not), 6 (loose).
  std::vector<uint32_t> draws = {0xFFFFFFFFu, 3, 4, 0x80000007u, 6, 9, 9, 9};
  // Counts the draws taken: two for wheel 0, whose first is rejected, and one for each of the
  // other three, which makes 5. The trailing 9s keep a surplus draw inside the vector, so that it
  // appears as a wrong count and not as a read past the end.
  size_t next = 0;
  auto draw = [&] { return draws[next++]; };
  bones.SetLoose(true, draw);
  EXPECT_EQ(next, 5u);
  EXPECT_TRUE(bones.IsLoose(0));
  EXPECT_FALSE(bones.IsLoose(1));
  EXPECT_FALSE(bones.IsLoose(2));
  EXPECT_TRUE(bones.IsLoose(3));
  bones.SetLoose(true, draw);
  EXPECT_EQ(next, 5u) << "a second wreck draws nothing";
  const auto states = States();
  bones.Update(states);
  // The tilt is the right-hand factor, so it is applied before the spin and the wheel wobbles as
  // it turns. Wheel 1 stayed fixed and must show its plain spin.
  ExpectRotation(model->GetNode(kSpinFL)->GetRotation(),
                 math::Quaternion::Multiply(states[0].spin, CarWheelBones::kLooseTilt));
  ExpectRotation(model->GetNode(kSpinFR)->GetRotation(), states[1].spin);
  bones.SetLoose(false, draw);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(bones.IsLoose(i));
}

// Calipers are hidden in two ways: FR has a mesh slot whose visible flag is switched, while BL is
// shrunk through its node's scale. The scale goes to 0.0001 and not to 0, which keeps the node's
// matrix invertible.
TEST_F(WheelBonesTest, CalipersByMeshOrScale) {
  scene::Model* model = Load("car.mdl");
  CarWheelBones bones(model);
  ASSERT_TRUE(bones.Init());
  bones.SetCalipersVisible(false);
  EXPECT_EQ(model->FindMeshSlot(String("bone_caliper_FR"))->visible, 0);
  EXPECT_FLOAT_EQ(model->GetNode(kCaliperBL)->GetScale().y, 0.0001f);
  bones.SetCalipersVisible(true);
  EXPECT_EQ(model->FindMeshSlot(String("bone_caliper_FR"))->visible, 1);
  EXPECT_FLOAT_EQ(model->GetNode(kCaliperBL)->GetScale().y, 1.0f);

  CarWheelBones bare(Load("bare.mdl"));
  EXPECT_FALSE(bare.Init());
  bare.SetCalipersVisible(false);
  EXPECT_FALSE(bare.AreCalipersVisible()) << "the flag is kept without calipers";
}

TEST_F(WheelBonesTest, GlassSwapsAndAWindowlessModelKeepsNothing) {
  scene::Model* model = Load("car.mdl");
  CarGlass glass(model);
  glass.Init();
  ASSERT_EQ(glass.GetPairs().size(), 1u);
  // Init itself hides the broken mesh, before any call of SetBroken; otherwise both panes would be
  // drawn on an undamaged car.
  EXPECT_EQ(model->FindMeshSlot(String("glasses_broken"))->visible, 0);
  glass.SetBroken(true);
  EXPECT_EQ(model->FindMeshSlot(String("glasses"))->visible, 0);
  EXPECT_EQ(model->FindMeshSlot(String("glasses_broken"))->visible, 1);
  glass.SetBroken(false);
  EXPECT_EQ(model->FindMeshSlot(String("glasses"))->visible, 1);
  CarGlass bare(Load("bare.mdl"));
  bare.Init();
  EXPECT_TRUE(bare.GetPairs().empty());
}

TEST(DetachablePartNamesTest, SwingAngleFromTheName) {
  struct Case {
    const char* name;
    float degrees;
  };
  // The angle is read from what follows the last underscore, and only if that is a number: "70"
  // gives 70, while "hood", "x12" and an empty ending give 0. Whole degrees this small are exact
  // as floats, so EXPECT_EQ is enough.
  const Case cases[] = {{"detach_door_L_70", 70.0f}, {"detach_hood", 0.0f}, {"detach_trunk_x12", 0.0f},
                        {"detach_bumper_F_", 0.0f}, {"detach_door_BR_45", 45.0f}};
  for (const Case& c : cases) EXPECT_EQ(CarDetachableParts::SwingAngleOf(String(c.name)), c.degrees) << c.name;
}

class DetachablePartsTest : public ::testing::Test {
 protected:
  // Setup gets the chassis shape as a pointer into the fixture's track. The returned car is a
  // local of the test, so it is destroyed before the track and the models it was built from.
  std::unique_ptr<CarVisualEntity> MakeCar() {
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
    car->Setup(*track.custom, false, &track.chassisShape);
    return car;
  }
  // The downcast is unchecked: the part must have a hinge, and its Bullet constraint must really
  // be a btHingeConstraint.
  static const btHingeConstraint* HingeOf(const CarDetachableParts::Part& part) {
    return static_cast<const btHingeConstraint*>(part.hinge->GetBulletConstraint());
  }

  // Members are destroyed in reverse order, so the link and the track with its physics world go
  // first and the model manager is dropped last.
  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  RecordingRaceLink link;
};

// SetWrecked is followed by parts->Update() in both directions before the parts are examined. The
// second round starts from the restored state, so a rest pose overwritten during the first one
// would show.
TEST_F(DetachablePartsTest, DetachAndReattachTwiceBackAtRest) {
  auto car = MakeCar();
  CarDetachableParts* parts = car->GetDetachableParts();
  ASSERT_EQ(parts->GetParts().size(), 2u);
  scene::Model* model = car->GetModel();
  const math::Vec3 rest = model->GetNode(kDoorL)->GetPosition();
  const math::Quaternion restRotation = model->GetNode(kDoorL)->GetRotation();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    car->SetWrecked(true);
    parts->Update();
    ASSERT_TRUE(parts->IsDetached());
    for (const CarDetachableParts::Part& part : parts->GetParts()) ASSERT_NE(part.body, nullptr);
    // A turn about the vertical axis flings the door outwards; without it the door could stay at
    // rest and the check that it moved would prove nothing.
    car->GetRigidBody()->SetAngularVelocity({0.0f, 0.0f, 3.0f});
    for (int i = 0; i < 30; ++i) {
      track.world()->Step(20);
      parts->Update();
    }
    EXPECT_NE(model->GetNode(kDoorL)->GetPosition().x, rest.x) << "the door follows its body";
    car->SetWrecked(false);
    parts->Update();
    EXPECT_FALSE(parts->IsDetached());
    // Exact equality is intended: reattaching has to put back the remembered pose, not one
    // computed back from the body, which would pick up rounding. The parent is checked as well,
    // since a local pose means nothing under another node.
    EXPECT_EQ(model->GetNode(kDoorL)->GetPosition().x, rest.x);
    EXPECT_EQ(model->GetNode(kDoorL)->GetPosition().y, rest.y);
    EXPECT_EQ(model->GetNode(kDoorL)->GetPosition().z, rest.z);
    EXPECT_EQ(model->GetNode(kDoorL)->GetRotation(), restRotation);
    EXPECT_EQ(model->GetNode(kDoorL)->GetParent(), model->GetNode(kCar));
    for (const CarDetachableParts::Part& part : parts->GetParts()) EXPECT_EQ(part.body, nullptr);
  }
}

TEST_F(DetachablePartsTest, BoxesFromMeshBoundsOrTheDefault) {
  auto car = MakeCar();
  car->SetWrecked(true);
  car->GetDetachableParts()->Update();
  const auto& parts = car->GetDetachableParts()->GetParts();
  ASSERT_EQ(parts.size(), 2u);
  // The door has its own mesh (0.1 x 1.2 x 0.6), the hood none.
  EXPECT_NEAR(parts[0].boxSize.x, 0.1f, 1e-5f);
  EXPECT_NEAR(parts[0].boxSize.z, 0.6f, 1e-5f);
  // A part without a mesh has no bounds to measure, so it takes the default box unchanged and
  // centred on its node.
  EXPECT_EQ(parts[1].boxSize.x, CarDetachableParts::kDefaultBox.x);
  EXPECT_EQ(parts[1].boxSize.y, CarDetachableParts::kDefaultBox.y);
  EXPECT_EQ(parts[1].centreOffset.x, 0.0f);
}

TEST_F(DetachablePartsTest, BulletSeesTheLooseParts) {
  auto car = MakeCar();
  // The car turns and moves: each part starts with the chassis's velocity at its node.
  btRigidBody* chassis = car->GetRigidBody()->GetBulletBody();
  car->GetRigidBody()->SetLinearVelocity({0.0f, -12.0f, 0.0f});
  car->GetRigidBody()->SetAngularVelocity({0.5f, 0.0f, 2.0f});
  // Bullet's body origin is its centre of mass. It is read before the wreck, and no step runs
  // until the velocities are compared, so it still fits.
  const btVector3 centre = chassis->getCenterOfMassPosition();
  car->SetWrecked(true);
  car->GetDetachableParts()->Update();
  for (const CarDetachableParts::Part& part : car->GetDetachableParts()->GetParts()) {
    const math::Vec3 node = part.node->GetWorldPosition();
    // getVelocityInLocalPoint wants an offset from the centre of mass in world axes, hence the
    // subtraction, and returns v + w x r. A node 1 m along x from the centre would get (0, -12, 0)
    // + (0, 2, 0) = (0, -10, 0).
    const btVector3 expected = chassis->getVelocityInLocalPoint(btVector3(node.x, node.y, node.z) - centre);
    const math::Vec3 actual = part.body->GetLinearVelocity();
    EXPECT_NEAR(actual.x, expected.x(), 1e-3f);
    EXPECT_NEAR(actual.y, expected.y(), 1e-3f);
    EXPECT_NEAR(actual.z, expected.z(), 1e-3f);
    // Under Bullet's group and mask rule, group 32 with mask 1 lets a part meet only bodies of
    // group 1 that accept group 32. The handle exists only for a body that has been added to a
    // world.
    EXPECT_EQ(part.body->GetBulletBody()->getBroadphaseHandle()->m_collisionFilterGroup, 32);
    EXPECT_EQ(part.body->GetBulletBody()->getBroadphaseHandle()->m_collisionFilterMask, 1);
  }
  // A tumble: every hinge stays within [-swing, 0] (soft limits: a couple of degrees).
  car->GetRigidBody()->SetAngularVelocity({4.0f, 1.0f, 6.0f});
  btDiscreteDynamicsWorld* world = track.world()->GetBulletWorld();
  for (int frame = 0; frame < 100; ++frame) {
    track.world()->Step(20);
    car->GetDetachableParts()->Update();
    for (const CarDetachableParts::Part& part : car->GetDetachableParts()->GetParts()) {
      // getHingeAngle has a non-const overload without arguments, which is why the const is cast
      // away; the radians become degrees. A swing of 70 allows -72 to 2, and a swing of 0 only -2
      // to 2.
      const float angle = const_cast<btHingeConstraint*>(HingeOf(part))->getHingeAngle() * 180.0f / math::kPi;
      EXPECT_GE(angle, -part.swingDegrees - 2.0f);
      EXPECT_LE(angle, 2.0f);
    }
    // No contact manifold joins a part and a car body.
    for (int m = 0; m < world->getDispatcher()->getNumManifolds(); ++m) {
      const btPersistentManifold* manifold = world->getDispatcher()->getManifoldByIndexInternal(m);
      for (const CarDetachableParts::Part& part : car->GetDetachableParts()->GetParts()) {
        const btCollisionObject* body = part.body->GetBulletBody();
        const bool touchesPart = manifold->getBody0() == body || manifold->getBody1() == body;
        // The car is two objects in the world, the chassis and the proxy box, so a part must be
        // kept apart from both.
        const bool touchesCar = manifold->getBody0() == chassis || manifold->getBody1() == chassis ||
                                manifold->getBody0() == car->GetProxyBody()->GetBulletObject() ||
                                manifold->getBody1() == car->GetProxyBody()->GetBulletObject();
        // A manifold can exist for a pair whose bounding boxes merely overlap, so only one with
        // contact points counts as a touch.
        EXPECT_FALSE(touchesPart && touchesCar && manifold->getNumContacts() > 0);
      }
    }
  }
}

TEST_F(DetachablePartsTest, TheProxyBoxIsTheCarsSizeAndFollowsIt) {
  auto car = MakeCar();
  physics::PhysicsRigidBody* proxy = car->GetProxyBody();
  ASSERT_NE(proxy, nullptr);
  math::Vec3 size;
  car->GetCarDimensions(&size);
  // The chassis record's CarWidth, CarLength and CarHeight (1900, 4500 and 1400 mm).
  EXPECT_NEAR(size.x, 1.9f, 1e-4f);
  EXPECT_NEAR(size.y, 4.5f, 1e-4f);
  EXPECT_NEAR(size.z, 1.4f, 1e-4f);
  btVector3 low, high;
  proxy->GetBulletObject()->getCollisionShape()->getAabb(proxy->GetBulletObject()->getWorldTransform(), low, high);
  const math::Vec3 position = car->GetPosition();
  // Bullet pads every box by its collision margin.
  const float margin = proxy->GetBulletObject()->getCollisionShape()->getMargin();
  EXPECT_NEAR(high.x() - low.x(), size.x + 2 * margin, 0.05f);
  EXPECT_NEAR(high.y() - low.y(), size.y + 2 * margin, 0.05f);
  EXPECT_NEAR(high.z() - low.z(), size.z + 2 * margin, 0.05f);
  // The car's position lies at the bottom of the box, so the centre is half a height above it: 0.7
  // m for a height of 1.4.
  EXPECT_NEAR((high.z() + low.z()) * 0.5f, position.z + size.z * 0.5f, 0.05f);
  // No world step or update follows, so SetPosition itself has to move the proxy.
  car->SetPosition({5.0f, -40.0f, 2.0f});
  proxy->GetBulletObject()->getCollisionShape()->getAabb(proxy->GetBulletObject()->getWorldTransform(), low, high);
  EXPECT_NEAR((high.x() + low.x()) * 0.5f, 5.0f, 0.05f);
  EXPECT_NEAR((high.y() + low.y()) * 0.5f, -40.0f, 0.05f);
}

}  // namespace
}  // namespace kovo::cars::test
