#pragma once

// One transform of a model instance's hierarchy. A node keeps its local pose and builds its local
// and world matrices on demand: every pose change only raises the node's counter and its tree's
// transform counter, and a child's world stamp is its own counter plus its parent's stamp, so a
// change anywhere above a node forces its rebuild on the next query without a pass over the tree.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/model_base.h"

namespace kovo::scene {

class Node;

// The owner of a set of nodes (a model instance): the nodes in file order and the counter raised
// by every pose change of any of them.
class NodeTree {
 public:
  // Null past the end.
  Node* GetNode(int32_t index);
  const Node* GetNode(int32_t index) const;
  size_t GetNodeCount() const { return nodes_.size(); }
  uint32_t GetTransformChangeCount() const { return transformChangeCount_; }
  void RaiseTransformChange() { ++transformChangeCount_; }

 protected:
  NodeTree() = default;
  ~NodeTree();
  // Makes one node per record, owned by this tree, and initialises them in order.
  void BuildNodes(const std::vector<NodeRecord>& records);

  std::vector<std::unique_ptr<Node>> nodes_;
  uint32_t transformChangeCount_ = 0;
};

class Node {
 public:
  static constexpr uint32_t kNumberedFlag = 0x01;
  static constexpr uint32_t kWorldBlendFlag = 0x04;
  static constexpr uint32_t kCameraFlag = 0x80;
  static constexpr uint32_t kNotAnimatedFlag = 0x10000;
  // Work-list entries of UpdateHierarchy kept on the stack.
  static constexpr size_t kInlineWorkList = 256;

  Node() = default;
  explicit Node(NodeTree* owner) : owner_(owner) {}
  ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Takes the record's flags and pose, and the owner's node at its parent index as parent.
  void Init(const NodeRecord* record);

  // Each setter compares bit for bit and does nothing when nothing changes.
  void SetTransform(const math::Vec3& position, const math::Quaternion& rotation, const math::Vec3& scale);
  void SetPositionRotation(const math::Vec3& position, const math::Quaternion& rotation);
  void SetPosition(const math::Vec3& position);
  void SetRotation(const math::Quaternion& rotation);
  void SetScale(const math::Vec3& scale);

  math::Vec3 GetPosition() const { return localMatrix_.GetTranslation(); }
  const math::Quaternion& GetRotation() const { return rotation_; }
  const math::Vec3& GetScale() const { return scale_; }
  // The local matrix, rebuilt when stale.
  const math::Matrix4& GetLocalTransform();

  // Brings the world matrix and rotation up to date and returns the matrix.
  const math::Matrix4& GetWorldTransform();
  void UpdateWorldTransform() { GetWorldTransform(); }
  math::Vec3 GetWorldPosition() { return GetWorldTransform().GetTranslation(); }
  const math::Quaternion& GetWorldRotation() {
    GetWorldTransform();
    return worldRotation_;
  }
  // The inverse world matrix. ok (when given) is false when the world matrix is singular; the
  // block then holds the identity.
  const math::Matrix4& GetInverseWorldTransform(bool* ok = nullptr);
  // This node and every node below it, brought up to date breadth first.
  void UpdateHierarchy();

  void DetachFromParent();
  void RestoreParent();
  Node* GetParent() const { return parent_; }
  // The owner's node at the record's i-th child index, or null.
  Node* GetChild(size_t index);
  const Node* GetChildConst(size_t index) const;
  size_t GetChildCount() const { return record_ != nullptr ? record_->children.size() : 0; }

  const NodeRecord* GetRecord() const { return record_; }
  NodeTree* GetOwner() const { return owner_; }
  uint32_t flags = 0;

  bool HasRotation() const { return hasRotation_; }
  bool HasScale() const { return hasScale_; }
  uint32_t GetChangeCount() const { return changeCount_; }
  uint32_t GetWorldStamp() const { return worldMatrixStamp_; }

  // The rotation test: not identity unless x, y, z and w - 1 are all within 2^-23.
  static bool DiffersFromIdentity(const math::Quaternion& q);
  static bool DiffersFromUnit(const math::Vec3& s);
  // Writes the rotation of q into the upper 3x3 block of m (rows as the local matrix has them).
  static void WriteRotationBlock(const math::Quaternion& q, math::Matrix4* m);

 private:
  void Changed();
  void RebuildLocal();
  // Brings only this node up to date, its parent being current.
  void UpdateSelf();

  NodeTree* owner_ = nullptr;
  math::Quaternion rotation_;
  math::Vec3 scale_{1.0f, 1.0f, 1.0f};
  uint32_t changeCount_ = 81;
  uint32_t localMatrixStamp_ = 8123;
  uint32_t worldMatrixStamp_ = 81234;
  uint32_t inverseStamp_ = 81235;
  math::Matrix4 localMatrix_;
  math::Matrix4 worldMatrix_;
  math::Quaternion worldRotation_;
  std::unique_ptr<math::Matrix4> inverseWorld_;
  bool inverseOk_ = true;
  const NodeRecord* record_ = nullptr;
  Node* parent_ = nullptr;
  bool hasRotation_ = false;
  bool hasScale_ = false;
};

}  // namespace kovo::scene
