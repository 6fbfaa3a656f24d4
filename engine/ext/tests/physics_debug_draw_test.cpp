/*
 * Checks that debug drawing reaches a PhysicsDebugSink just as Bullet issues it. SetDebugSink puts
 * a drawer into the Bullet world, DebugDraw makes Bullet walk the world, and each line ends up as
 * text in a RecordingSink. A RecordingDrawer plugged straight into the same world supplies the
 * lines to compare with. Other tests swap sinks to check which one receives the calls, and drive
 * the adapter alone to see how shapes break down into lines.
 */
#include "engine/ext/physics_debug_draw.h"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_world.h"

namespace kovo::physics {
namespace {

// One drawn primitive as text, so that both recorders compare exactly.
std::string Line(float ax, float ay, float az, float bx, float by, float bz, float r, float g, float b) {
  char text[256];
  // The %a format prints the exact binary value, so equal text means equal floats, and even 0 and
  // -0 differ. A decimal format could round small differences away.
  snprintf(text, sizeof(text), "line %a %a %a > %a %a %a : %a %a %a", ax, ay, az, bx, by, bz, r, g, b);
  return text;
}

class RecordingSink : public PhysicsDebugSink {
 public:
  void DrawLine(const Vec3& from, const Vec3& to, const Vec3& colour) override {
    lines.push_back(Line(from.x, from.y, from.z, to.x, to.y, to.z, colour.x, colour.y, colour.z));
  }
  void DrawContactPoint(const Vec3& point, const Vec3&, float distance, int32_t lifeTime, const Vec3&) override {
    // Folds three arguments into one number, so a lost or swapped position, distance or life time
    // is likely to change the sum.
    contacts.push_back(point.x + distance + static_cast<float>(lifeTime));
  }
  void Draw3dText(const Vec3&, const String& text) override { texts.push_back(text.ToStdString()); }
  void ReportErrorWarning(const String& text) override { warnings.push_back(text.ToStdString()); }

  std::vector<std::string> lines;
  std::vector<float> contacts;
  std::vector<std::string> texts;
  std::vector<std::string> warnings;
};

// Bullet's own interface recorded directly: the reference the adapter must match.
class RecordingDrawer : public btIDebugDraw {
 public:
  void drawLine(const btVector3& a, const btVector3& b, const btVector3& c) override {
    lines.push_back(Line(a.x(), a.y(), a.z(), b.x(), b.y(), b.z(), c.x(), c.y(), c.z()));
  }
  void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
  void reportErrorWarning(const char*) override {}
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int) override {}
  // Must be the mode the adapter reports, since Bullet decides by it what to draw. With another
  // value the two line lists could not be compared.
  int getDebugMode() const override { return 2049; }
  std::vector<std::string> lines;
};

// A box, a sphere, a capsule, a cylinder and a plane, two of them joined by a hinge, in the
// Bullet world of a game physics world.
class DebugWorld {
 public:
  explicit DebugWorld(btDiscreteDynamicsWorld* world) : world_(world) {
    Add(new btBoxShape(btVector3(1, 2, 0.5f)), btVector3(0, 0, 5), 1.0f);
    Add(new btSphereShape(0.75f), btVector3(3, 0, 5), 1.0f);
    Add(new btCapsuleShapeZ(0.5f, 2.0f), btVector3(-3, 1, 4), 1.0f);
    Add(new btCylinderShapeZ(btVector3(0.5f, 0.5f, 1.0f)), btVector3(0, 4, 3), 2.0f);
    Add(new btStaticPlaneShape(btVector3(0, 0, 1), 0.0f), btVector3(0, 0, 0), 0.0f);
    // Joins the box and the sphere, the first two bodies added, so the order of the Add calls
    // matters. The pivots are local to each body and meet in the world: 0 + 1.5 and 3 - 1.5 are
    // both x = 1.5.
    hinge_ = std::make_unique<btHingeConstraint>(*bodies_[0], *bodies_[1], btVector3(1.5f, 0, 0),
                                                 btVector3(-1.5f, 0, 0), btVector3(0, 0, 1), btVector3(0, 0, 1));
    world_->addConstraint(hinge_.get());
    // Runs exactly one fixed substep. The scene is not stepped again, so both drawers see the same
    // state.
    world_->stepSimulation(1.0f / 30.0f, 1, 1.0f / 30.0f);
  }
  // The Bullet world does not own these objects, so they are taken out before they are freed, and
  // the hinge goes before the bodies it refers to. The world must outlive this object, which is
  // why the test declares it first.
  ~DebugWorld() {
    world_->removeConstraint(hinge_.get());
    for (auto& body : bodies_) world_->removeRigidBody(body.get());
  }

 private:
  void Add(btCollisionShape* shape, const btVector3& position, float mass) {
    shapes_.emplace_back(shape);
    btVector3 inertia(0, 0, 0);
    // Mass 0 makes a body static in Bullet, and its inertia stays zero.
    if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(position);
    states_.push_back(std::make_unique<btDefaultMotionState>(transform));
    bodies_.push_back(std::make_unique<btRigidBody>(mass, states_.back().get(), shape, inertia));
    world_->addRigidBody(bodies_.back().get());
  }

  btDiscreteDynamicsWorld* world_;
  // The order of these members matters. They are destroyed from the last to the first: the hinge
  // before its bodies, and the bodies before the motion states and shapes they point to.
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btDefaultMotionState>> states_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::unique_ptr<btHingeConstraint> hinge_;
};

TEST(PhysicsDebugDrawTest, WorldDrawsTheSameLinesAsBulletsOwnDrawer) {
  PhysicsWorld world;
  DebugWorld scene(world.GetBulletWorld());
  RecordingSink sink;
  EXPECT_FALSE(world.HasDebugSink());
  world.DebugDraw();  // no sink: nothing drawn, nothing crashes
  world.SetDebugSink(&sink);
  EXPECT_TRUE(world.HasDebugSink());
  world.DebugDraw();

  RecordingDrawer reference;
  // Replaces the drawer inside Bullet without telling the PhysicsWorld, so Bullet calls the
  // reference directly with no adapter in between.
  world.GetBulletWorld()->setDebugDrawer(&reference);
  world.GetBulletWorld()->debugDrawWorld();
  world.SetDebugSink(nullptr);  // hands Bullet null, so the reference is no longer held either
  EXPECT_EQ(world.GetBulletWorld()->getDebugDrawer(), nullptr);

  // Two empty lists would compare equal, so this makes sure that the scene really drew something.
  ASSERT_GT(reference.lines.size(), 50u);
  EXPECT_EQ(sink.lines, reference.lines);
}

TEST(PhysicsDebugDrawTest, ReplacingTheSinkNeverLeavesBulletADeletedDrawer) {
  PhysicsWorld world;
  RecordingSink first, second;
  world.SetDebugSink(&first);
  const btIDebugDraw* firstDrawer = world.GetBulletWorld()->getDebugDrawer();
  ASSERT_NE(firstDrawer, nullptr);
  world.SetDebugSink(&second);
  ASSERT_NE(world.GetBulletWorld()->getDebugDrawer(), nullptr);
  // Draws through the pointer Bullet holds at this moment. Had it stayed on the first drawer, the
  // line would go to the first sink or through a deleted object.
  world.GetBulletWorld()->getDebugDrawer()->drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 1, 1));
  EXPECT_TRUE(first.lines.empty());
  EXPECT_EQ(second.lines.size(), 1u);
}

TEST(PhysicsDebugDrawTest, ForwardsAndDecomposes) {
  RecordingSink sink;
  PhysicsDebugDrawAdapter adapter(&sink);
  // The request for mode 0 is ignored, and the adapter goes on reporting its fixed mode.
  adapter.setDebugMode(0);
  EXPECT_EQ(adapter.getDebugMode(), 2049);

  adapter.drawContactPoint(btVector3(1, 0, 0), btVector3(0, 0, 1), 0.25f, 3, btVector3(1, 1, 1));
  ASSERT_EQ(sink.contacts.size(), 1u);
  // The sum is x 1 + distance 0.25 + life time 3.
  EXPECT_FLOAT_EQ(sink.contacts[0], 4.25f);
  adapter.draw3dText(btVector3(0, 0, 0), "label");
  adapter.reportErrorWarning("too many");
  EXPECT_EQ(sink.texts, std::vector<std::string>{"label"});
  EXPECT_EQ(sink.warnings, std::vector<std::string>{"too many"});

  struct Case {
    const char* why;
    // Takes the base interface, because a class that overrides one drawLine hides the base's other
    // overloads of that name, such as the two-colour form used below.
    void (*draw)(btIDebugDraw&);
    size_t lines;
  } cases[] = {
      {"a box is twelve edges",
       [](btIDebugDraw& d) { d.drawBox(btVector3(-1, -1, -1), btVector3(1, 1, 1), btVector3(1, 0, 0)); }, 12},
      {"a triangle is three lines",
       [](btIDebugDraw& d) {
         d.drawTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(1, 1, 1), 1.0f);
       },
       3},
      {"a two-colour line is one line", [](btIDebugDraw& d) {
         d.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The sink is shared by all cases, so lines from the case before would be counted too.
    sink.lines.clear();
    c.draw(adapter);
    EXPECT_EQ(sink.lines.size(), c.lines);
  }
  sink.lines.clear();
  adapter.drawSphere(1.0f, btTransform::getIdentity(), btVector3(0, 1, 0));
  // Only a lower bound, since how finely a sphere is divided is left to the library.
  EXPECT_GT(sink.lines.size(), 12u);

  // A transform is three axis lines in the installed library's colours.
  sink.lines.clear();
  adapter.drawTransform(btTransform::getIdentity(), 2.0f);
  // Each axis starts at the origin and has the length 2 passed in. The lists are compared in
  // order, so x must come first, then y, then z.
  const std::vector<std::string> axes = {Line(0, 0, 0, 2, 0, 0, 1.0f, 0.3f, 0.3f), Line(0, 0, 0, 0, 2, 0, 0.3f, 1.0f, 0.3f),
                                         Line(0, 0, 0, 0, 0, 2, 0.3f, 0.3f, 1.0f)};
  EXPECT_EQ(sink.lines, axes);
}

}  // namespace
}  // namespace kovo::physics
