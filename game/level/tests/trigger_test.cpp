/*
 * Drives a trigger volume through its whole chain: contacts are reported with OnContact, and the
 * next Update compares them with the entries it holds and calls OnEnter or OnExit. The first tests
 * feed contacts by hand, so no physics is needed and one Update stands for one frame. Later ones
 * load trigger records from fixture libraries to check client masks, Bullet shapes and activation
 * radius, and then let a moving body make the contacts itself. The last two look at script calls.
 * Event lists are compared as ordered strings, so the order of events counts as much as their
 * number.
 */
#include "game/level/trigger_base.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/shape_def.h"
#include "engine/stream/stream_mgr.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"

namespace {

using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::RecordingScriptHost;
using level_test::TestApplication;
using level_test::TestLevel;
using orlet::test::kTInt32;
using orlet::test::kTString;

// A trigger that records its events by partner name.
class RecordingTrigger : public TriggerBase {
 public:
  RecordingTrigger() : TriggerBase(nullptr) { SetName("volume"); }
  // The name is copied into the string during the call, so the list stays readable after the
  // partner is gone. It also means that a partner being destroyed must still answer GetName when
  // its exit arrives.
  void OnEnter(GameEntity* partner) override { events.push_back("enter " + partner->GetName().ToStdString()); }
  void OnExit(GameEntity* partner) override { events.push_back("exit " + partner->GetName().ToStdString()); }
  std::vector<std::string> events;
};

// The smallest entity that can touch a trigger: no record class, just the name that the event
// strings are built from.
class Partner : public GameEntity {
 public:
  explicit Partner(const char* name) : GameEntity(nullptr) { SetName(name); }
};

// Feeds contacts frame by frame and compares the complete event list. For {"a", "ab", "b", ""} the
// first update enters a, the second enters b, the third sees no contact of a and exits it, and the
// fourth exits b. Repeated contacts of one frame, as in "aaa", must merge into one entry.
TEST(TriggerEvents, OneEnterAndOneExitPerStay) {
  // Frames of contacts of partners a and b: "ab" both touched in that frame.
  struct Case {
    const char* why;
    std::vector<std::string> frames;
    std::vector<std::string> events;
    // Entries still held after the last update: 1 where the partner was touched in the last frame,
    // 0 once its exit has run.
    size_t entriesLeft;
  };
  const std::vector<Case> cases = {
      {"staying inside enters once", {"a", "a", "a"}, {"enter a"}, 1},
      {"leaving exits in the first frame without contact", {"a", "a", "", ""}, {"enter a", "exit a"}, 0},
      {"two partners are independent", {"a", "ab", "b", ""}, {"enter a", "enter b", "exit a", "exit b"}, 0},
      {"several contacts in one frame count once", {"aaa", "aa"}, {"enter a"}, 1},
      {"coming back enters again", {"a", "", "a"}, {"enter a", "exit a", "enter a"}, 1},
      {"no contacts, no events", {"", ""}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingTrigger trigger;
    Partner a("a"), b("b");
    for (const std::string& frame : c.frames) {
      // An empty frame string reports nothing, but Update still runs below; that is what turns the
      // absence of contact into an exit.
      for (char partner : frame) trigger.OnContact(partner == 'a' ? &a : &b, nullptr);
      trigger.Update();
    }
    EXPECT_EQ(trigger.events, c.events);
    EXPECT_EQ(trigger.GetContacts().size(), c.entriesLeft);
  }
}

TEST(TriggerEvents, DisablingKeepsTheInsideStateUntilTheNextUpdate) {
  TestLevel level;
  RecordingTrigger trigger;
  trigger.CreateVolume(TriggerBase::kShapeBox, Vec3(2, 2, 2));
  trigger.SetEnabled(true);
  Partner a("a");
  trigger.OnContact(&a, nullptr);
  trigger.Update();
  trigger.SetEnabled(false);
  EXPECT_EQ(trigger.events, std::vector<std::string>{"enter a"}) << "disabling runs no exit by itself";
  // No contact was reported since the first update, so this one finds a gone and runs the exit,
  // although the trigger is already disabled. Code that disables a trigger therefore can't count
  // on the exit having happened yet.
  trigger.Update();
  EXPECT_EQ(trigger.events, (std::vector<std::string>{"enter a", "exit a"}));
}

// Destroying an entity has to reach each trigger that holds it, here two at once, and run their
// exits straight away without waiting for an update. The entry goes with it, while that of b in
// the first trigger must stay untouched.
TEST(TriggerPartners, ADestroyedPartnerLeavesWhileItStillExists) {
  RecordingTrigger first, second;
  auto a = std::make_unique<Partner>("a");
  Partner b("b");
  first.OnContact(a.get(), nullptr);
  first.OnContact(&b, nullptr);
  second.OnContact(a.get(), nullptr);
  first.Update();
  second.Update();
  a.reset();
  EXPECT_EQ(first.events, (std::vector<std::string>{"enter a", "enter b", "exit a"}));
  EXPECT_EQ(second.events, (std::vector<std::string>{"enter a", "exit a"}));
  ASSERT_EQ(first.GetContacts().size(), 1u);
  EXPECT_EQ(first.GetContacts()[0].partner, &b);
  EXPECT_TRUE(second.GetContacts().empty());
  // Nothing of the destroyed partner is left to reach later; b leaves as usual.
  first.Update();
  second.Update();
  EXPECT_EQ(first.events, (std::vector<std::string>{"enter a", "enter b", "exit a", "exit b"}));
  EXPECT_EQ(second.events.size(), 2u);
}

// The contact is recorded but no update has turned it into an enter. Destroying the partner now
// must drop the pending entry without an exit, since an exit without an enter would break the
// pairing that handlers rely on.
TEST(TriggerPartners, APartnerReportedButNotYetEnteredLeavesSilently) {
  RecordingTrigger trigger;
  auto a = std::make_unique<Partner>("a");
  trigger.OnContact(a.get(), nullptr);
  a.reset();
  trigger.Update();
  EXPECT_TRUE(trigger.events.empty());
  EXPECT_TRUE(trigger.GetContacts().empty());
}

// A trigger whose exit destroys another partner that has a pending event of the same update.
class DestroyingTrigger : public RecordingTrigger {
 public:
  // The exit of a is recorded before the victim is destroyed, which fixes the order "exit a",
  // "exit v". Destroying the victim calls this method again from inside itself. That nested call
  // finds victim already null, because unique_ptr::reset clears its pointer before deleting, so
  // the recursion ends there.
  void OnExit(GameEntity* partner) override {
    RecordingTrigger::OnExit(partner);
    victim.reset();
  }
  std::unique_ptr<Partner> victim;
};

// Update must cope with its entries changing under it: while it handles a, the entry of v
// disappears. If it went on with what it had gathered before, v would get a second exit or be
// reached after its destruction.
TEST(TriggerPartners, APartnerDestroyedDuringAnotherEventGetsItsExitOnce) {
  DestroyingTrigger trigger;
  Partner a("a");
  trigger.victim = std::make_unique<Partner>("v");
  trigger.OnContact(&a, nullptr);
  trigger.OnContact(trigger.victim.get(), nullptr);
  trigger.Update();
  // Both leave in the same update: a's exit destroys v before v's exit ran.
  trigger.Update();
  EXPECT_EQ(trigger.events, (std::vector<std::string>{"enter a", "enter v", "exit a", "exit v"}));
  EXPECT_TRUE(trigger.GetContacts().empty());
}

// Entries must not pile up with traffic. A car with an even index is destroyed after its enter and
// leaves at once; one with an odd index stays alive and leaves in the next update, when the
// following car enters. So at most one entry remains after each pass, and 1000 enters plus 1000
// exits make the 2000 events.
TEST(TriggerPartners, ManyPassingPartnersLeaveFewEntries) {
  RecordingTrigger trigger;
  std::vector<std::unique_ptr<Partner>> traffic;
  for (int i = 0; i < 1000; ++i) {
    traffic.push_back(std::make_unique<Partner>("car"));
    trigger.OnContact(traffic.back().get(), nullptr);
    trigger.Update();
    if (i % 2 == 0) traffic.back().reset();  // half of them are destroyed after passing
    EXPECT_LE(trigger.GetContacts().size(), 1u);
  }
  // The last car has index 999 and was not destroyed, so it needs this extra update without
  // contact to leave.
  trigger.Update();
  EXPECT_TRUE(trigger.GetContacts().empty());
  EXPECT_EQ(trigger.events.size(), 2000u);
}

// The two trigger classes share the parameter but not the whole table: value 4 gives mask 8 for
// the entity trigger and 0 for the snapshot trigger. Values past the table, 5 and 0xFFFFFFFF, must
// give 0 and not a shifted or wrapped mask.
TEST(TriggerClients, ClientValuesGiveMasksPerClass) {
  struct Case {
    uint32_t clients;
    uint32_t triggerEntityMask;
    uint32_t snapshotMask;
  };
  const Case cases[] = {{0, 1, 1}, {1, 3, 3}, {2, 2, 2}, {3, 4, 4}, {4, 8, 0}, {5, 0, 0}, {0xFFFFFFFF, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clients);
    TestLevel level;
    RecordFixture records;
    records.library.AddClass("trigger", 0, {{"Shape", kTInt32}, {"TriggerClients", kTInt32}})
        .AddClass("SnapshotTrigger", 0, {{"Shape", kTInt32}, {"TriggerClients", kTInt32}});
    // The record field is a signed 32-bit integer, so 0xFFFFFFFF is written as -1 and has to come
    // back as an out-of-range value.
    const int32_t value = static_cast<int32_t>(c.clients);
    FolderWriter top("Top");
    top.AddEntity("trigger", EntityWriter("t").Param(ParamWriter().Int32(0)).Param(ParamWriter().Int32(value)))
        .AddEntity("SnapshotTrigger", EntityWriter("s").Param(ParamWriter().Int32(0)).Param(ParamWriter().Int32(value)));
    ASSERT_TRUE(records.Load(top));
    EXPECT_EQ(records.FindAs<TriggerEntity>("t")->GetClientMask(), c.triggerEntityMask);
    EXPECT_EQ(records.FindAs<SnapshotTrigger>("s")->GetClientMask(), c.snapshotMask);
  }
}

// Shape definition files in a mounted folder of the test's own.
class TriggerVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a pointer to a literal, because mkdtemp writes the chosen name over
    // the six X characters.
    char pattern[] = "/tmp/trigger_volume_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ / "post.xml") << R"(<def><shape type="box" width="2" length="4" height="6"/></def>)";
    std::ofstream(folder_ / "empty.xml") << "<def></def>";
    // Earlier mounts are dropped first, so that a definition name can be resolved from this folder
    // alone.
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
    kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.c_str()), kovo::String());
  }
  void TearDown() override {
    kovo::stream::StreamMgr::DestroyInstance();
    std::filesystem::remove_all(folder_);
  }

  // A trigger record of shape kind and definition name, loaded, initialised and started.
  TriggerEntity* Load(RecordFixture& records, int32_t shape, const char* defName, const Vec3& scale) {
    // The parameter values below carry no names, so their order must match this field list: shape,
    // definition name, clients. The class is added to the library of the given fixture, and
    // callers pass a new fixture for each load.
    records.library.AddClass("trigger", 0, {{"Shape", kTInt32}, {"ShapeDefName", kTString}, {"TriggerClients", kTInt32}});
    FolderWriter top("Top");
    top.AddEntity("trigger", EntityWriter("t")
                                 .Position({1, 2, 3})
                                 .Scale(scale)
                                 .Param(ParamWriter().Int32(shape))
                                 .Param(ParamWriter().Str(defName))
                                 .Param(ParamWriter().Int32(0)));
    if (!records.Load(top)) return nullptr;
    return records.FindAs<TriggerEntity>("t");
  }

  std::filesystem::path folder_;
  kovo::physics::ShapeDefMgr shapes_;
};

// The three scale values differ so that swapped axes show up. With (2, 4, 3) the box has half
// extents 1, 2 and 1.5, the round shapes have radius 2, and capsule and cylinder stand along z
// with length 3.
TEST_F(TriggerVolumeTest, ShapesFromTheScaleAreTheBulletShapesOfTheirSize) {
  const Vec3 scale(2, 4, 3);
  TestLevel level;
  for (int32_t shape = 0; shape < 4; ++shape) {
    SCOPED_TRACE(shape);
    RecordFixture records;
    TriggerEntity* trigger = Load(records, shape, "", scale);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(trigger->GetVolume(), nullptr);
    EXPECT_EQ(trigger->GetVolume()->GetCollisionGroup(), 4);
    EXPECT_EQ(trigger->GetVolume()->GetCollisionMask(), 10);
    // The pointer is read back as GameEntity*, the same type DrivenBody stores for its owner.
    // Storing it as another class type would make the cast from the untyped user data wrong.
    EXPECT_EQ(static_cast<GameEntity*>(trigger->GetVolume()->GetUserData()), trigger);
    EXPECT_FALSE(trigger->IsVolumeInWorld()) << "a trigger starts disabled";
    const btCollisionShape* bullet = trigger->GetVolumeShape()->GetBulletShape();
    switch (shape) {
      case 0: {
        // The type is asserted before the downcast, here and in the other cases, because a
        // static_cast to the wrong Bullet class would read foreign memory.
        ASSERT_EQ(bullet->getShapeType(), BOX_SHAPE_PROXYTYPE);
        const btVector3 half = static_cast<const btBoxShape*>(bullet)->getHalfExtentsWithMargin();
        EXPECT_FLOAT_EQ(half.x(), 1.0f);
        EXPECT_FLOAT_EQ(half.y(), 2.0f);
        EXPECT_FLOAT_EQ(half.z(), 1.5f);
        break;
      }
      case 1:
        ASSERT_EQ(bullet->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
        EXPECT_FLOAT_EQ(static_cast<const btSphereShape*>(bullet)->getRadius(), 2.0f);
        break;
      case 2: {
        ASSERT_EQ(bullet->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
        const auto* capsule = static_cast<const btCapsuleShape*>(bullet);
        EXPECT_EQ(capsule->getUpAxis(), 2);
        EXPECT_FLOAT_EQ(capsule->getRadius(), 2.0f);
        // Bullet counts a capsule's height between the centres of its two caps, so 3 is the
        // straight part and the caps add a radius of 2 at each end.
        EXPECT_FLOAT_EQ(2.0f * capsule->getHalfHeight(), 3.0f);
        break;
      }
      case 3: {
        ASSERT_EQ(bullet->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
        const auto* cylinder = static_cast<const btCylinderShape*>(bullet);
        EXPECT_EQ(cylinder->getUpAxis(), 2);
        EXPECT_FLOAT_EQ(cylinder->getRadius(), 2.0f);
        EXPECT_FLOAT_EQ(cylinder->getHalfExtentsWithMargin().z(), 1.5f);
        break;
      }
    }
  }
}

// The radius is half the diagonal of the bounding box. Scale (2, 4, 3) gives sqrt(29) / 2, about
// 2.69; the sphere counts as a cube of side 4, about 3.46; post.xml uses its own 2 x 4 x 6 and
// ignores the scale, about 3.74.
TEST_F(TriggerVolumeTest, ActivationRadiusIsHalfTheDefinitionsDiagonal) {
  struct Case {
    int32_t shape;
    const char* def;
    float radius;
  };
  const Case cases[] = {
      {0, "", 0.5f * std::sqrt(4.0f + 16.0f + 9.0f)},
      {1, "", 0.5f * std::sqrt(3.0f * 16.0f)},
      {4, "post.xml", 0.5f * std::sqrt(4.0f + 16.0f + 36.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    TestLevel level;
    RecordFixture records;
    TriggerEntity* trigger = Load(records, c.shape, c.def, Vec3(2, 4, 3));
    ASSERT_NE(trigger, nullptr);
    EXPECT_NEAR(trigger->GetActivationRadius(), c.radius, 1e-5f);
  }
}

// Four ways to end up with a null volume. The entity itself must still load, and enabling, moving
// and disabling must each skip the volume they would otherwise touch.
TEST_F(TriggerVolumeTest, TriggersWithoutAVolumeAreEnabledMovedAndDestroyedSafely) {
  struct Case {
    const char* why;
    int32_t shape;
    const char* def;
  };
  const Case cases[] = {
      {"unknown shape", 7, ""},
      {"missing definition", 4, "missing.xml"},
      {"empty definition", 4, "empty.xml"},
      {"no definition name", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestLevel level;
    RecordFixture records;
    TriggerEntity* trigger = Load(records, c.shape, c.def, Vec3(1, 1, 1));
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->GetVolume(), nullptr);
    trigger->SetEnabled(true);
    trigger->SetPosition(Vec3(5, 5, 5));
    trigger->SetEnabled(false);
    EXPECT_FALSE(trigger->IsVolumeInWorld());
  }
}

TEST_F(TriggerVolumeTest, EnablingPutsTheVolumeInTheWorldOnceAndMovingMovesIt) {
  TestLevel level;
  RecordFixture records;
  TriggerEntity* trigger = Load(records, 4, "post.xml", Vec3(1, 1, 1));
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(trigger->GetVolume(), nullptr);
  trigger->SetEnabled(true);
  // The second enable must not add the volume again; the single disable at the end then has to be
  // enough to take it out.
  trigger->SetEnabled(true);
  EXPECT_EQ(trigger->GetVolume()->GetWorld(), level.GetPhysicsWorld());
  trigger->SetPosition(Vec3(7, 8, 9));
  EXPECT_EQ(trigger->GetVolume()->GetPosition(), Vec3(7, 8, 9));
  trigger->SetEnabled(false);
  EXPECT_EQ(trigger->GetVolume()->GetWorld(), nullptr);
}

// A body driven through a box volume in a real world, through the level's contact dispatch.
struct DrivenBody {
  DrivenBody(TestLevel& level, Partner& owner, uint16_t group, uint16_t mask) {
    // The size leaves out the terminating zero of the literal, so the parser gets the text alone.
    def.LoadFromText(kSphere, sizeof(kSphere) - 1);
    shape = level.physics.CreateShape(&def, 1);
    body = level.physics.CreateRigidBody(shape);
    body->SetMotionType(kovo::physics::PhysicsRigidBody::kDynamic);
    body->SetMass(1.0f);
    body->SetCollisionFilter(group, mask);
    body->SetUserData(static_cast<GameEntity*>(&owner));
    // Starts at x = -6, well outside the box, so that the enter comes from movement and not from
    // the first placement.
    body->SetTransform(Vec3(-6, 0, 0), kovo::math::Quaternion());
    level.GetPhysicsWorld()->AddObject(body);
    body->SetLinearVelocity(Vec3(10, 0, 0));
  }
  static constexpr char kSphere[] = R"(<def><shape type="sphere" radius="0.5"/></def>)";
  kovo::physics::ShapeDef def;
  kovo::physics::PhysicsShape* shape = nullptr;
  kovo::physics::PhysicsRigidBody* body = nullptr;
};

// Bullet pairs two objects when each one's group is in the other's mask. The volume has group 4
// and mask 10. The chassis passes: 2 & 10 is 2 and 0x147 & 4 is 4. Group 1 fails, as 1 & 10 is 0,
// even with its own mask fully open.
TEST(TriggerWorld, ABodyDrivenThroughGivesOneEnterAndOneExit) {
  struct Case {
    const char* why;
    uint16_t group, mask;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"a car chassis counts", 2, 0x147, {"enter car", "exit car"}},
      {"a group outside mask 10 does not", 1, 0xFFFF, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestLevel level;
    // Without gravity the body keeps to its straight line along x.
    level.GetPhysicsWorld()->SetGravity(Vec3());
    RecordingTrigger trigger;
    trigger.CreateVolume(TriggerBase::kShapeBox, Vec3(2, 2, 2));
    trigger.SetEnabled(true);
    // The test never calls Update itself; the level's frame has to do it, after its physics has
    // reported the contacts.
    trigger.SetUpdateEnabled(true);
    Partner car("car");
    DrivenBody driven(level, car, c.group, c.mask);
    // 80 frames of 20 ms are 1.6 s, which at speed 10 carries the body 16 units, from -6 to about
    // 10. Contact lasts about 3 units, or some 15 frames, and must still give a single enter.
    for (int frame = 0; frame < 80; ++frame) level.Frame(20);
    EXPECT_GT(driven.body->GetPosition().x, 6.0f) << "the body passed through";
    EXPECT_EQ(trigger.events, c.events);
    EXPECT_TRUE(trigger.GetContacts().empty());
  }
}

TEST(TriggerScripts, EnterAndExitRunTheScriptsWithThePartner) {
  TestLevel level;
  RecordingScriptHost host;
  // The host is in place before the record loads; the test after this one shows that a trigger
  // loaded without a host gets no script component.
  level.scriptHost = &host;
  RecordFixture records;
  records.library.AddClass("trigger", 0, {{"Shape", kTInt32}});
  FolderWriter top("Top");
  top.AddEntity("trigger", EntityWriter("gate").Param(ParamWriter().Int32(0)));
  ASSERT_TRUE(records.Load(top));
  TriggerEntity* trigger = records.FindAs<TriggerEntity>("gate");
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->GetClassName(), "triggerBase");
  EXPECT_STREQ(trigger->GetTypeName(), "TriggerEntity");
  ASSERT_NE(trigger->GetScriptComponent(), nullptr);
  auto car = std::make_unique<Partner>("car");
  trigger->OnContact(car.get(), nullptr);
  trigger->Update();
  // Destroying the car stands in for the second update: its exit script must run now, with the
  // same partner pointer as the enter.
  car.reset();
  const std::vector<std::string> calls = {"gate.Compile()", "gate.OnEnter()", "gate.OnExit()"};
  EXPECT_EQ(host.log.calls, calls);
  ASSERT_EQ(host.log.partners.size(), 2u);
  EXPECT_NE(host.log.partners[0], nullptr);
  EXPECT_EQ(host.log.partners[0], host.log.partners[1]);
  EXPECT_EQ(host.GetVM()->GetOtherEntity(), nullptr) << "the partner is not kept past its event";
}

TEST(TriggerScripts, WithoutAScriptHostThereIsNoScriptSet) {
  TestLevel level;
  RecordFixture records;
  records.library.AddClass("trigger", 0, {{"Shape", kTInt32}});
  FolderWriter top("Top");
  top.AddEntity("trigger", EntityWriter("gate").Param(ParamWriter().Int32(0)));
  ASSERT_TRUE(records.Load(top));
  TriggerEntity* trigger = records.FindAs<TriggerEntity>("gate");
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->GetScriptComponent(), nullptr);
  Partner car("car");
  // Enter and exit still run on a trigger without scripts, so the event path must accept the null
  // component.
  trigger->OnContact(&car, nullptr);
  trigger->Update();
}

}  // namespace
