/*
 * Checks the node hierarchy: poses set on nodes, world transforms derived through parents, and the
 * counters that show when work is done or skipped. Trees are built from lists of parent indices,
 * so a chain or a wide fan takes a few lines. World matrices and their inverses are compared with
 * GLM as an independent reference. The last part covers the type identity and start values shared
 * by renderable objects.
 */
#include "engine/scene/node.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "engine/scene/renderable.h"
#include "engine/video/frame_counters.h"

namespace kovo::scene {
namespace {

using math::Matrix4;
using math::Quaternion;
using math::Vec3;

// A tree of nodes from a list of parent indices.
class TestTree : public NodeTree {
 public:
  // A parent of -1 makes a root. Children are added in index order, and a parent index outside the
  // list is stored but gets no child entry.
  explicit TestTree(const std::vector<int32_t>& parents) {
    records_.resize(parents.size());
    for (size_t i = 0; i < parents.size(); ++i) {
      records_[i].parent = parents[i];
      if (parents[i] >= 0 && static_cast<size_t>(parents[i]) < parents.size()) {
        records_[parents[i]].children.push_back(static_cast<int32_t>(i));
      }
    }
    // Comes last, because the records must have all their parents and children before nodes are
    // made from them.
    BuildNodes(records_);
  }
  // GetNode returns null for an index out of range, so only valid indices may be used here.
  Node& operator[](int32_t i) { return *GetNode(i); }

 private:
  std::vector<NodeRecord> records_;
};

void ExpectMatrixNear(const Matrix4& a, const float* b, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b[i], tolerance) << "element " << i;
}

TEST(NodeTest, SettingTheSamePoseChangesNothing) {
  TestTree tree({-1});
  tree[0].SetPosition({1, 2, 3});
  // Builds the world matrix before the counters are noted, so this first build is not mistaken for
  // one caused by the calls below.
  tree[0].GetWorldTransform();
  const uint32_t counter = tree[0].GetChangeCount();
  const uint32_t treeCounter = tree.GetTransformChangeCount();
  const int32_t builds = video::GetFrameCount(video::kCounterNodeTransforms);
  tree[0].SetPosition({1, 2, 3});
  // Identity rotation and unit scale are what a new node starts with, so setting them is no change
  // either.
  tree[0].SetRotation(Quaternion());
  tree[0].SetScale({1, 1, 1});
  tree[0].SetTransform({1, 2, 3}, Quaternion(), {1, 1, 1});
  tree[0].GetWorldTransform();
  EXPECT_EQ(tree[0].GetChangeCount(), counter);
  EXPECT_EQ(tree.GetTransformChangeCount(), treeCounter);
  EXPECT_EQ(video::GetFrameCount(video::kCounterNodeTransforms), builds);
  // -0.0 differs from 0.0 bit for bit.
  tree[0].SetRotation(Quaternion(-0.0f, 0, 0, 1));
  // The setters compare bits, not values: -0.0f == 0.0f holds, and the pose still counts as
  // changed.
  EXPECT_EQ(tree[0].GetChangeCount(), counter + 1);
}

TEST(NodeTest, ParentMoveReachesTheChild) {
  TestTree tree({-1, 0, 1});
  tree[2].SetPosition({0, 0, 1});
  EXPECT_EQ(tree[2].GetWorldPosition(), Vec3(0, 0, 1));
  const uint32_t childCounter = tree[2].GetChangeCount();
  tree[0].SetPosition({5, 0, 0});
  // Moving the root leaves the grandchild's own counter alone. Its world position is still right
  // on the next line, so a cached world transform cannot be judged by the node's own counter; its
  // ancestors matter too.
  EXPECT_EQ(tree[2].GetChangeCount(), childCounter);
  EXPECT_EQ(tree[2].GetWorldPosition(), Vec3(5, 0, 1));
  tree[2].DetachFromParent();
  // While detached, the node ignores its ancestors, so world and local transform are equal.
  // Restoring the parent brings back the root's offset of 5.
  EXPECT_EQ(tree[2].GetWorldTransform(), tree[2].GetLocalTransform());
  tree[2].RestoreParent();
  EXPECT_EQ(tree[2].GetWorldPosition(), Vec3(5, 0, 1));
}

TEST(NodeTest, IdentityAndUnitTolerances) {
  struct Case {
    Quaternion rotation;
    bool differs;
    const char* why;
  } rotations[] = {
      {{0, 0, 0, 1}, false, "identity"},
      {{0, 0, 0, 1.0000001f}, false, "w within 2^-23"},
      {{0.0001f, 0, 0, 1}, true, "x beyond 2^-23"},
      {{0, 0, 1e-7f, 1}, false, "z within"},
  };
  for (const auto& c : rotations) EXPECT_EQ(Node::DiffersFromIdentity(c.rotation), c.differs) << c.why;
  struct ScaleCase {
    Vec3 scale;
    bool differs;
  } scales[] = {{{1, 1, 1}, false}, {{1, 1, 1.0000001f}, false}, {{1, 1, 1.0000003f}, true}, {{1, 1.001f, 1}, true}, {{0, 0, 0}, true}};
  for (const auto& c : scales) EXPECT_EQ(Node::DiffersFromUnit(c.scale), c.differs) << c.scale.y;
}

// GLM turns vectors by the quaternion itself with column vectors; the engine's row-major storage
// of its row-vector matrices is GLM's column-major storage of the column-vector one, and the engine
// turns by the conjugate.
TEST(NodeTest, MatricesAgreeWithGlm) {
  struct Pose {
    Vec3 position;
    Quaternion rotation;
    Vec3 scale;
  } poses[] = {
      {{1, 2, 3}, Quaternion::FromEuler(0.3f, -0.2f, 1.1f), {1, 1, 1}},
      {{-4, 0, 2}, Quaternion::FromEuler(1.5f, 0.7f, -2.0f), {2, 0.5f, 3}},
      {{0, 0, 0}, Quaternion(), {3, 3, 3}},
  };
  // Pairs each pose with each other and itself, nine trees in all. No pose has a zero scale, so
  // every world matrix has an inverse.
  for (const Pose& parentPose : poses) {
    for (const Pose& childPose : poses) {
      TestTree tree({-1, 0});
      tree[0].SetTransform(parentPose.position, parentPose.rotation, parentPose.scale);
      tree[1].SetTransform(childPose.position, childPose.rotation, childPose.scale);
      auto local = [](const Pose& p) {
        const Quaternion c = Quaternion::Conjugate(p.rotation);
        // GLM's quaternion constructor takes w first, unlike the engine's.
        const glm::mat4 rotation = glm::mat4_cast(glm::quat(c.w, c.x, c.y, c.z));
        const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(p.scale.x, p.scale.y, p.scale.z));
        const glm::mat4 move = glm::translate(glm::mat4(1.0f), glm::vec3(p.position.x, p.position.y, p.position.z));
        // Column vectors apply the rightmost factor first: scale, then rotation, then translation.
        // For the same reason the parent stands on the left in the product below.
        return move * rotation * scale;
      };
      const glm::mat4 parent = local(parentPose);
      const glm::mat4 world = parent * local(childPose);
      ExpectMatrixNear(tree[0].GetWorldTransform(), glm::value_ptr(parent), 1e-5f);
      ExpectMatrixNear(tree[1].GetWorldTransform(), glm::value_ptr(world), 1e-4f);
      const glm::mat4 inverse = glm::inverse(world);
      ExpectMatrixNear(tree[1].GetInverseWorldTransform(), glm::value_ptr(inverse), 1e-4f);
      // The world rotation turns vectors as the world matrix does (without scale).
      const Vec3 v(0.3f, -1.0f, 0.5f);
      const Vec3 byQuaternion = Quaternion::Rotate(tree[1].GetWorldRotation(), v);
      // Turns by the child first and then by the parent, the order in which the combined world
      // rotation has to act.
      const Vec3 childThenParent =
          Matrix4::FromQuaternion(parentPose.rotation)
              .TransformVector(Matrix4::FromQuaternion(childPose.rotation).TransformVector(v));
      EXPECT_NEAR(byQuaternion.x, childThenParent.x, 1e-5f);
      EXPECT_NEAR(byQuaternion.y, childThenParent.y, 1e-5f);
      EXPECT_NEAR(byQuaternion.z, childThenParent.z, 1e-5f);
    }
  }
}

TEST(NodeTest, SingularWorldReportsItsInverse) {
  TestTree tree({-1});
  tree[0].SetScale({0, 0, 0});
  // Starts as true so that the false below has to be written by the call; the second call must
  // likewise set it back to true.
  bool ok = true;
  const Matrix4& inverse = tree[0].GetInverseWorldTransform(&ok);
  EXPECT_FALSE(ok);
  // Without an inverse the result is a default matrix, not a leftover or a division by zero.
  EXPECT_EQ(inverse, Matrix4());
  tree[0].SetScale({2, 2, 2});
  tree[0].GetInverseWorldTransform(&ok);
  EXPECT_TRUE(ok);
}

TEST(NodeTest, DeepChainIsWalkedWithoutRecursion) {
  // Each node is the child of the one before it, since entry 0 becomes -1. One stack frame per
  // level could exhaust the stack at this depth.
  std::vector<int32_t> parents(65535);
  for (size_t i = 0; i < parents.size(); ++i) parents[i] = static_cast<int32_t>(i) - 1;
  TestTree tree(parents);
  for (int32_t i = 0; i < 65535; ++i) tree[i].SetPosition({0, 0, 1});
  // Adds 65535 steps of 1. Whole numbers this small are exact in a float, so plain equality works.
  EXPECT_EQ(tree[65534].GetWorldPosition().z, 65535.0f);
  tree[0].SetPosition({0, 0, 2});
  tree[0].UpdateHierarchy();
  EXPECT_EQ(tree[65534].GetWorldPosition().z, 65536.0f);
}

TEST(NodeTest, UpdateHierarchyGrowsPastTheInlineList) {
  // One root with 999 direct children: wide, not deep, so very many nodes wait to be visited at
  // once.
  std::vector<int32_t> parents(1000, 0);
  parents[0] = -1;
  TestTree tree(parents);
  tree[0].SetPosition({1, 0, 0});
  const int32_t before = video::GetFrameCount(video::kCounterNodeDeepTransform);
  tree[0].UpdateHierarchy();
  // Each node is counted once, the root included: 1 + 999.
  EXPECT_EQ(video::GetFrameCount(video::kCounterNodeDeepTransform) - before, 1000);
  EXPECT_EQ(tree[999].GetWorldPosition(), Vec3(1, 0, 0));
}

TEST(NodeTest, ChildAccessPastTheEndIsNull) {
  TestTree tree({-1, 0});
  EXPECT_EQ(tree[0].GetChild(0), &tree[1]);
  EXPECT_EQ(tree[0].GetChild(1), nullptr);
  EXPECT_EQ(tree.GetNode(2), nullptr);
  EXPECT_EQ(tree.GetNode(-1), nullptr);
}

// The family's type identity.
class TestRenderable : public Renderable {
 public:
  KOVO_TYPE(TestRenderable, Renderable)
  int32_t OnFrame() override { return 1; }
  void PrepareRender() override {}
  void Render() override {}
};
// A sibling with the same base and the same bodies, so that a type check can fail on identity
// alone.
class OtherRenderable : public Renderable {
 public:
  KOVO_TYPE(OtherRenderable, Renderable)
  int32_t OnFrame() override { return 1; }
  void PrepareRender() override {}
  void Render() override {}
};

TEST(RenderableTest, TypeIdentityAndStartValues) {
  TestRenderable object;
  // The checks go through the base pointer, so they have to find the object's real type at run
  // time.
  Renderable* base = &object;
  EXPECT_TRUE(base->IsKindOf(Renderable::GetStaticTypeId()));
  EXPECT_TRUE(base->IsKindOf(TestRenderable::GetStaticTypeId()));
  EXPECT_FALSE(base->IsKindOf(OtherRenderable::GetStaticTypeId()));
  // A cast to a sibling type gives null instead of a wrongly typed pointer.
  EXPECT_EQ(TypeCast<OtherRenderable>(base), nullptr);
  EXPECT_EQ(TypeCast<TestRenderable>(base), &object);
  EXPECT_STREQ(base->GetTypeName(), "TestRenderable");
  EXPECT_EQ(object.boxTest, 0);
  EXPECT_EQ(object.distanceTest, 1);
  EXPECT_EQ(object.boxMin, Vec3(-1, -1, -1));
}

}  // namespace
}  // namespace kovo::scene
