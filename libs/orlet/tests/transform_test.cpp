/*
 * Checks how entities are placed, how they follow the parent or node they are attached to, and how
 * they survive a snapshot. The transform tests build small trees of RecordingEntity objects, whose
 * transformChanges counter shows when the transform hook ran and whose nodes table supplies named
 * attachment points. A position set after attaching is an offset from the parent, one set on an
 * unattached entity is a world position, so the order of AttachTo and the setters matters. The
 * snapshot tests first load a library and a level into a Database, then pass entity state through
 * a byte string with Save and Restore.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using namespace orlet;
using namespace orlet::test;
using kovo::math::Quaternion;
using kovo::math::Vec3;

// A quarter turn about z under the engine's rotation rule.
const Quaternion kQuarterZ = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f);

// Compares each axis with an absolute tolerance of 1e-5, which leaves about two float steps at the
// largest coordinates used here: near 34, neighbouring floats are 3.8e-6 apart. A failed check
// does not stop the test, so one run reports every wrong axis with the case's text.
void ExpectNear(const Vec3& actual, const Vec3& expected, const char* why) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << why;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << why;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << why;
}

// Each test gets fresh entities. Members are destroyed in reverse order, so the child goes before
// the parent and the database outlives both.
class TransformTest : public ::testing::Test {
 protected:
  Database database;
  RecordingEntity parent{nullptr};
  RecordingEntity child{nullptr};
};

TEST_F(TransformTest, ChangeTestSkipsNearlyEqualValues) {
  child.SetPosition(Vec3(0.5f, 0, 0));
  EXPECT_EQ(child.transformChanges, 1);
  // Floats just above 0.5 are 2^-24 apart, so this sum rounds to the very next one, about 6e-8
  // away and under the tolerance of about 1.2e-7.
  child.SetPosition(Vec3(0.5f + 5e-8f, 0, 0));
  EXPECT_EQ(child.transformChanges, 1) << "within 2^-23 below magnitude 1";
  // The jump from 0.5 to 1000 is counted, the step after it is not. The two sums round to 1000 +
  // 2^-14 and 1000 + 2^-13, which are 6.1e-5 apart: far above 2^-23, but below 1000 times 2^-23,
  // about 1.2e-4.
  child.SetPosition(Vec3(1000.0f + 5e-5f, 0, 0));
  child.SetPosition(Vec3(1000.0f + 1e-4f, 0, 0));
  EXPECT_EQ(child.transformChanges, 2) << "the tolerance scales with the magnitude above 1";
  child.SetRotation(kQuarterZ);
  // Position and rotation both equal what the child already has, so the count stays at the 3
  // reached by the rotation before.
  child.SetPositionRotation(child.GetPosition(), kQuarterZ);
  EXPECT_EQ(child.transformChanges, 3);
}

TEST_F(TransformTest, ScaleChangesCallTheHookButDoNotMoveChildren) {
  RecordingEntity grandchild(nullptr);
  grandchild.AttachTo(&child, "", 0);
  // Read after attaching, so that a hook call made by AttachTo itself does not enter the
  // comparison.
  const int before = grandchild.transformChanges;
  child.SetScale(Vec3(2, 2, 2));
  EXPECT_EQ(child.transformChanges, 1);
  EXPECT_EQ(grandchild.transformChanges, before);
  child.SetPosition(Vec3(1, 0, 0));
  EXPECT_EQ(grandchild.transformChanges, before + 1);
}

// Without flags the entity keeps a fixed offset from the node. With AttachIncremental it adds the
// node's movement to its own place, limited to the axes named by the AttachFollow flags.
TEST_F(TransformTest, RigidAndIncrementalPlacement) {
  struct Case {
    const char* why;
    uint32_t flags;
    Quaternion nodeRotation;
    Vec3 offset;
    Quaternion localRotation;
    Vec3 nodeMove;
    Vec3 expected;
  };
  using E = Entity;
  // The node starts at (10, 20, 30) in each case. Moved by (1, 2, 3), it takes a rigid offset of
  // (1, 0, 0) to (12, 22, 33); following x and z from an offset of (0, 0, 1) gives (11, 20, 34),
  // with y left alone. The turned cases compute their result with Rotate, so they do not depend on
  // which way a positive angle turns.
  const Case cases[] = {
      {"rigid: node position plus the turned offset", 0, kQuarterZ, Vec3(1, 0, 0), Quaternion(), Vec3(0, 0, 0),
       Vec3(10, 20, 30) + Quaternion::Rotate(kQuarterZ, Vec3(1, 0, 0))},
      {"rigid follows a moved node", 0, Quaternion(), Vec3(1, 0, 0), Quaternion(), Vec3(1, 2, 3), Vec3(12, 22, 33)},
      {"raw delta along y only", E::AttachIncremental | E::AttachRawDelta | E::AttachFollowY, Quaternion(), Vec3(),
       Quaternion(), Vec3(1, 2, 3), Vec3(10, 22, 30)},
      {"incremental x and z", E::AttachIncremental | E::AttachFollowX | E::AttachFollowZ, Quaternion(), Vec3(0, 0, 1),
       Quaternion(), Vec3(1, 2, 3), Vec3(11, 20, 34)},
      {"incremental: delta in the node frame, then turned by the local rotation",
       E::AttachIncremental | E::AttachFollowX, kQuarterZ, Vec3(), kQuarterZ, Vec3(0, 1, 0),
       Vec3(10, 20, 30) +
           Quaternion::Rotate(kQuarterZ, Vec3(Quaternion::Rotate(Quaternion::Conjugate(kQuarterZ), Vec3(0, 1, 0)).x,
                                              0, 0))},
  };
  for (const Case& c : cases) {
    RecordingEntity p(nullptr);
    RecordingEntity e(nullptr);
    p.SetPosition(Vec3(10, 20, 30));
    p.nodes["hand"] = {Vec3(10, 20, 30), c.nodeRotation};
    // Attaching comes before the offset is set, because from then on SetPositionRotation takes
    // values relative to the node. The node moves last, which gives the incremental cases a
    // movement to pick up.
    e.AttachTo(&p, "hand", c.flags);
    e.SetPositionRotation(c.offset, c.localRotation);
    p.nodes["hand"].first = Vec3(10, 20, 30) + c.nodeMove;
    // Writing to the nodes table notifies nobody, so the update is requested by hand; kind 1
    // selects children attached to a node.
    p.UpdateAttachedChildren(1);
    ExpectNear(e.GetPosition(), c.expected, c.why);
  }
}

TEST_F(TransformTest, RigidRotationIsLocalThenNode) {
  parent.nodes["n"] = {Vec3(), kQuarterZ};
  const Quaternion local = Quaternion::FromAxisAngle(Vec3(1, 0, 0), 0.5f);
  child.AttachTo(&parent, "n", 0);
  child.SetRotation(local);
  // Turns about different axes give different results when swapped, and a probe with three unequal
  // components shows it. Comparing turned points also avoids a sign problem, since q and -q are
  // the same rotation.
  const Vec3 probe(0.3f, 0.7f, -0.2f);
  ExpectNear(Quaternion::Rotate(child.GetRotation(), probe), Quaternion::Rotate(kQuarterZ, Quaternion::Rotate(local, probe)),
             "local first, then the node");
  EXPECT_NEAR(child.ToLocalRotation(child.GetRotation()).x, local.x, 1e-6f);
}

// The selector goes by how a child is attached: 0 for those on the entity itself, 1 for those on a
// node, 2 for both.
TEST_F(TransformTest, UpdateAttachedChildrenBySelection) {
  RecordingEntity onEntity(nullptr);
  RecordingEntity onNode(nullptr);
  parent.nodes["n"] = {Vec3(), Quaternion()};
  onEntity.AttachTo(&parent, "", 0);
  onNode.AttachTo(&parent, "n", 0);
  EXPECT_EQ(parent.GetAttachedChildOnNode(0), 0u);
  EXPECT_EQ(parent.GetAttachedChildOnNode(1), 1u);
  struct Case {
    int32_t kind;
    int entityCalls;
    int nodeCalls;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 1, 1}}) {
    // The counters run on through the loop, so each round compares differences instead of totals.
    const int e0 = onEntity.transformChanges;
    const int n0 = onNode.transformChanges;
    parent.UpdateAttachedChildren(c.kind);
    EXPECT_EQ(onEntity.transformChanges - e0, c.entityCalls) << "kind " << c.kind;
    EXPECT_EQ(onNode.transformChanges - n0, c.nodeCalls) << "kind " << c.kind;
  }
}

// Attaching again to the same parent moves the entry instead of doubling it: child, other becomes
// other, child. An index equal to the count gives null.
TEST_F(TransformTest, AttachingTwiceKeepsOneEntryAtTheEnd) {
  RecordingEntity other(nullptr);
  child.AttachTo(&parent, "", 0);
  other.AttachTo(&parent, "", 0);
  child.AttachTo(&parent, "", 0);
  ASSERT_EQ(parent.GetAttachedChildCount(), 2u);
  EXPECT_EQ(parent.GetAttachedChild(0), &other);
  EXPECT_EQ(parent.GetAttachedChild(1), &child);
  EXPECT_EQ(parent.GetAttachedChild(2), nullptr);
}

TEST_F(TransformTest, DetachingKeepsTheWorldTransform) {
  parent.SetPosition(Vec3(5, 0, 0));
  child.AttachTo(&parent, "", 0);
  child.SetPosition(Vec3(1, 0, 0));
  ExpectNear(child.GetPosition(), Vec3(6, 0, 0), "placed");
  // Detaching has to turn the offset (1, 0, 0) into the world position (6, 0, 0), or the child
  // would jump.
  child.AttachTo(nullptr, "", 0);
  EXPECT_EQ(parent.GetAttachedChildCount(), 0u);
  EXPECT_EQ(child.GetAttachment(), nullptr);
  ExpectNear(child.GetPosition(), Vec3(6, 0, 0), "kept");
}

TEST_F(TransformTest, AttachmentCyclesAreRefused) {
  RecordingEntity grandchild(nullptr);
  child.AttachTo(&parent, "", 0);
  grandchild.AttachTo(&child, "", 0);
  struct Case {
    const char* why;
    Entity* entity;
    Entity* newParent;
  };
  // The cases close the loop at depth 0, 1 and 2, so a check of the direct parent alone would not
  // pass.
  const Case cases[] = {
      {"itself", &parent, &parent},
      {"its child", &parent, &child},
      {"its grandchild", &parent, &grandchild},
  };
  for (const Case& c : cases) {
    c.entity->AttachTo(c.newParent, "", 0);
    EXPECT_EQ(c.entity->GetAttachParent(), nullptr) << c.why;
  }
  parent.SetPosition(Vec3(1, 1, 1));  // would recurse forever with a cycle
  ExpectNear(grandchild.GetPosition(), Vec3(1, 1, 1), "the subtree follows");
  EXPECT_EQ(child.GetAttachParent(), &parent) << "the existing attachments stay";
}

TEST_F(TransformTest, DestroyingAParentFreesItsChildren) {
  // Allocated on the heap so that it can be destroyed before the child attached to it.
  auto* owner = new RecordingEntity(nullptr);
  owner->SetPosition(Vec3(3, 0, 0));
  child.AttachTo(owner, "", 0);
  child.SetPosition(Vec3(1, 0, 0));
  delete owner;
  EXPECT_EQ(child.GetAttachParent(), nullptr);
  ExpectNear(child.GetPosition(), Vec3(4, 0, 0), "stays where it was");
  // With the parent gone the value is a world position again: 9, not 3 + 9 = 12.
  child.SetPosition(Vec3(9, 0, 0));
  EXPECT_EQ(child.GetPosition(), Vec3(9, 0, 0));
}

TEST_F(TransformTest, TransformMatrixMapsPoints) {
  child.SetTransform(Vec3(1, 2, 3), kQuarterZ, Vec3(2, 3, 4));
  const kovo::math::Matrix4 m = child.GetTransformMatrix();
  const Vec3 v(0.5f, -1.0f, 2.0f);
  // Scale applies first: (0.5, -1, 2) times (2, 3, 4) is (1, -3, 8), which is then turned and
  // moved.
  const Vec3 expected = Quaternion::Rotate(kQuarterZ, Vec3(1.0f, -3.0f, 8.0f)) + Vec3(1, 2, 3);
  ExpectNear(m.TransformPoint(v), expected, "scale, rotation, translation");
}

std::string Save(Entity& entity) {
  kovo::stream::MemoryStream stream;
  EXPECT_TRUE(entity.SaveSnapshot(stream));
  const auto& buffer = stream.GetBuffer();
  // The length is passed explicitly because the bytes may contain zeros.
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), stream.GetSize());
}

// Takes the bytes by value: the stream gets a writable pointer, and this copy outlives it.
bool Restore(Entity& entity, std::string bytes) {
  kovo::stream::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return entity.LoadSnapshot(stream);
}

TEST(SnapshotTest, FormatAndRoundTrips) {
  Database database;
  LibraryFileWriter lib;
  lib.AddClass("Thing", 0, {});
  RecordingFactory factory;
  ASSERT_TRUE(LoadLibraryBytes(database, lib.Bytes(), &factory));
  const std::string level = DocumentWriter("L", FolderWriter("T")
                                                    .AddEntity("Thing", EntityWriter("base").Position({10, 0, 0}))
                                                    .AddEntity("Thing", EntityWriter("rider")))
                                .Bytes();
  ASSERT_TRUE(LoadLevelBytes(database, level, &factory));
  auto* base = kovo::TypeCast<Entity>(database.FindEntityByName("base"));
  auto* rider = kovo::TypeCast<Entity>(database.FindEntityByName("rider"));

  EXPECT_EQ(Save(*rider).size(), 2u) << "unattached at the origin, identity, unit scale";

  struct Case {
    const char* why;
    bool attached;
    bool parentGone;
    Vec3 expectedWorld;
  };
  // Values set on an attached source are offsets, so (4, 5, 6) on a base at x = 10 means (14, 5,
  // 6) in the world.
  const Case cases[] = {
      {"unattached", false, false, Vec3(4, 5, 6)},
      {"attached", true, false, Vec3(14, 5, 6)},
      {"attached, parent gone: the saved world transform", true, true, Vec3(14, 5, 6)},
  };
  for (const Case& c : cases) {
    RecordingEntity source(nullptr);
    if (c.attached) source.AttachTo(base, "", 0);
    source.SetTransform(Vec3(4, 5, 6), kQuarterZ, Vec3(1, 2, 1));
    source.SetEnabled(false);
    const std::string bytes = Save(source);
    RecordingEntity target(nullptr);
    // The base stays alive and merely leaves the database while Restore runs, so its lookup fails.
    // It is registered again straight afterwards.
    if (c.parentGone) database.UnregisterEntity(base);
    ASSERT_TRUE(Restore(target, bytes)) << c.why;
    if (c.parentGone) database.RegisterEntity(base, 3);
    EXPECT_EQ(target.GetAttachParent(), c.attached && !c.parentGone ? base : nullptr) << c.why;
    ExpectNear(target.GetPosition(), c.expectedWorld, c.why);
    EXPECT_NEAR(target.GetRotation().z, kQuarterZ.z, 1e-6f) << c.why;
    EXPECT_EQ(target.GetScale(), Vec3(1, 2, 1)) << c.why;
    EXPECT_FALSE(target.HasFlag(DataEntity::FlagEnabled)) << c.why;
    EXPECT_TRUE(target.HasFlag(DataEntity::FlagInitialised | DataEntity::FlagStarted)) << c.why;
  }
  RecordingEntity cut(nullptr);
  RecordingEntity attached(nullptr);
  attached.AttachTo(base, "", 0);
  const std::string bytes = Save(attached);
  // Tries every proper prefix, from no bytes at all up to one byte short.
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(Restore(cut, bytes.substr(0, length))) << "cut at " << length;
  }
}

TEST(SnapshotTest, SnapshotNamingItselfAsParentStaysUnattached) {
  Database database;
  LibraryFileWriter lib;
  lib.AddClass("Thing", 0, {});
  RecordingFactory factory;
  ASSERT_TRUE(LoadLibraryBytes(database, lib.Bytes(), &factory));
  ASSERT_TRUE(LoadLevelBytes(database, DocumentWriter("L", FolderWriter("T").AddEntity("Thing", EntityWriter("self"))).Bytes(),
                             &factory));
  auto* self = kovo::TypeCast<Entity>(database.FindEntityByName("self"));
  // The bytes come from an entity attached to another one named "self". Both are destroyed when
  // the lambda returns, so on restoring, the name can lead only to the loaded entity itself.
  const std::string bytes = [&] {
    RecordingEntity parentNamedSelf(nullptr);
    parentNamedSelf.SetName("self");
    RecordingEntity saved(nullptr);
    saved.AttachTo(&parentNamedSelf, "", 0);
    return Save(saved);
  }();
  ASSERT_TRUE(Restore(*self, bytes));
  EXPECT_EQ(self->GetAttachParent(), nullptr);
}

}  // namespace
