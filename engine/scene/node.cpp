/*
 * Keeps the local and world matrices of a node tree up to date on demand. Setters store new values
 * and raise a change count; the getters compare counts with stamps and rebuild only what is out of
 * date. UpdateSelf takes the parent's world matrix as current, so GetWorldTransform and
 * UpdateHierarchy call it on parents before children. The tree owns its nodes, but each node keeps
 * a pointer to its record and reads its parent and children there, so the records must outlive the
 * nodes and stay in place.
 */
#include "engine/scene/node.h"

#include <cstring>

#include "engine/video/frame_counters.h"

namespace kovo::scene {

namespace {

// Compares bits, not values: 0.0 and -0.0 count as a change, while a NaN equals the same NaN.
bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The Hamilton product local (x) parent: the local rotation followed by the parent's.
math::Quaternion Compose(const math::Quaternion& l, const math::Quaternion& p) {
  return {l.w * p.x + l.x * p.w + l.y * p.z - l.z * p.y, l.w * p.y - l.x * p.z + l.y * p.w + l.z * p.x,
          l.w * p.z + l.x * p.y - l.y * p.x + l.z * p.w, l.w * p.w - l.x * p.x - l.y * p.y - l.z * p.z};
}

}  // namespace

NodeTree::~NodeTree() = default;

Node* NodeTree::GetNode(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < nodes_.size() ? nodes_[index].get() : nullptr;
}

const Node* NodeTree::GetNode(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < nodes_.size() ? nodes_[index].get() : nullptr;
}

void NodeTree::BuildNodes(const std::vector<NodeRecord>& records) {
  nodes_.clear();
  nodes_.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) nodes_.push_back(std::make_unique<Node>(this));
  // Runs only after all the nodes exist, because a record may name a parent that comes later in
  // the table.
  for (size_t i = 0; i < records.size(); ++i) nodes_[i]->Init(&records[i]);
}

// The quaternion (0, 0, 0, -1) is the same rotation as the identity but counts as different here;
// it merely takes the full path in RebuildLocal.
bool Node::DiffersFromIdentity(const math::Quaternion& q) {
  const float e = math::kFloatEpsilon;
  return !(std::fabs(q.x) <= e && std::fabs(q.y) <= e && std::fabs(q.z) <= e && std::fabs(q.w - 1.0f) <= e);
}

bool Node::DiffersFromUnit(const math::Vec3& s) {
  const float e = math::kFloatEpsilon;
  return std::fabs(s.x - 1.0f) > e || std::fabs(s.y - 1.0f) > e || std::fabs(s.z - 1.0f) > e;
}

// Writes only the upper 3x3 elements. A quarter turn about z, with z = w = 0.7071, gives m[0] = 0,
// m[1] = -1, m[4] = 1 and m[5] = 0, so the first row becomes (0, -1, 0).
void Node::WriteRotationBlock(const math::Quaternion& q, math::Matrix4* matrix) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  float* m = matrix->m;
  m[0] = 1.0f - 2.0f * (y * y + z * z);
  m[1] = 2.0f * (x * y - w * z);
  m[2] = 2.0f * (x * z + w * y);
  m[4] = 2.0f * (x * y + w * z);
  m[5] = 1.0f - 2.0f * (x * x + z * z);
  m[6] = 2.0f * (y * z - w * x);
  m[8] = 2.0f * (x * z - w * y);
  m[9] = 2.0f * (y * z + w * x);
  m[10] = 1.0f - 2.0f * (x * x + y * y);
}

void Node::Init(const NodeRecord* record) {
  record_ = record;
  flags = record->flags;
  parent_ = owner_ != nullptr && record->parent >= 0 ? owner_->GetNode(record->parent) : nullptr;
  // A node that names itself becomes a root; otherwise the walk up the parents in
  // GetWorldTransform would not end.
  if (parent_ == this) parent_ = nullptr;
  SetTransform(record->position, record->rotation, record->scale);
}

void Node::Changed() {
  ++changeCount_;
  if (owner_ != nullptr) owner_->RaiseTransformChange();
}

// The position has no field of its own: it is kept in the translation of localMatrix_, while
// rotation and scale wait in fields until RebuildLocal. Returning early on equal values leaves the
// change count alone, so nothing below this node is rebuilt.
void Node::SetTransform(const math::Vec3& position, const math::Quaternion& rotation, const math::Vec3& scale) {
  const math::Vec3 current = GetPosition();
  if (SameBits(&current, &position, sizeof(position)) && SameBits(&rotation_, &rotation, sizeof(rotation)) &&
      SameBits(&scale_, &scale, sizeof(scale))) {
    return;
  }
  localMatrix_.SetTranslation(position);
  rotation_ = rotation;
  scale_ = scale;
  hasRotation_ = DiffersFromIdentity(rotation);
  hasScale_ = DiffersFromUnit(scale);
  Changed();
}

void Node::SetPositionRotation(const math::Vec3& position, const math::Quaternion& rotation) {
  const math::Vec3 current = GetPosition();
  if (SameBits(&current, &position, sizeof(position)) && SameBits(&rotation_, &rotation, sizeof(rotation))) return;
  localMatrix_.SetTranslation(position);
  rotation_ = rotation;
  hasRotation_ = DiffersFromIdentity(rotation);
  Changed();
}

void Node::SetPosition(const math::Vec3& position) {
  const math::Vec3 current = GetPosition();
  if (SameBits(&current, &position, sizeof(position))) return;
  localMatrix_.SetTranslation(position);
  Changed();
}

void Node::SetRotation(const math::Quaternion& rotation) {
  if (SameBits(&rotation_, &rotation, sizeof(rotation))) return;
  rotation_ = rotation;
  hasRotation_ = DiffersFromIdentity(rotation);
  Changed();
}

void Node::SetScale(const math::Vec3& scale) {
  if (SameBits(&scale_, &scale, sizeof(scale))) return;
  scale_ = scale;
  hasScale_ = DiffersFromUnit(scale);
  Changed();
}

void Node::RebuildLocal() {
  if (changeCount_ == localMatrixStamp_) return;
  localMatrixStamp_ = changeCount_;
  video::AddFrameCount(video::kCounterNodeTransforms);
  float* m = localMatrix_.m;
  if (hasRotation_) {
    WriteRotationBlock(rotation_, &localMatrix_);
  } else {
    m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f;
    m[4] = 0.0f, m[5] = 1.0f, m[6] = 0.0f;
    m[8] = 0.0f, m[9] = 0.0f, m[10] = 1.0f;
  }
  // Elements 12 to 14 are the only ones not written in this function, so the translation stored by
  // the setters survives the rebuild.
  m[3] = 0.0f, m[7] = 0.0f, m[11] = 0.0f, m[15] = 1.0f;
  if (hasScale_) {
    const float s[3] = {scale_.x, scale_.y, scale_.z};
    for (int row = 0; row < 3; ++row) {
      // Scales whole rows, so the scale acts along the node's own axes, before the rotation: a
      // first row of (0, -1, 0) with an x scale of 2 becomes (0, -2, 0).
      for (int column = 0; column < 3; ++column) m[row * 4 + column] *= s[row];
    }
  }
}

const math::Matrix4& Node::GetLocalTransform() {
  RebuildLocal();
  return localMatrix_;
}

void Node::UpdateSelf() {
  if (parent_ == nullptr) {
    if (changeCount_ == worldMatrixStamp_) return;
    worldMatrixStamp_ = changeCount_;
    RebuildLocal();
    worldMatrix_ = localMatrix_;
    worldRotation_ = rotation_;
    return;
  }
  // The sum makes a parent's change visible here. With an own count of 3 and a parent stamp of 5
  // the stamp is 8; when the parent moves on to 6, the sum is 9 and this node is rebuilt although
  // it did not change itself.
  const uint32_t stamp = changeCount_ + parent_->worldMatrixStamp_;
  if (stamp == worldMatrixStamp_) return;
  worldMatrixStamp_ = stamp;
  video::AddFrameCount(video::kCounterNodeAbsTransforms);
  RebuildLocal();
  worldMatrix_ = math::Matrix4::Multiply(localMatrix_, parent_->worldMatrix_);
  worldMatrix_.m[3] = 0.0f, worldMatrix_.m[7] = 0.0f, worldMatrix_.m[11] = 0.0f, worldMatrix_.m[15] = 1.0f;
  worldRotation_ = Compose(rotation_, parent_->worldRotation_);
}

const math::Matrix4& Node::GetWorldTransform() {
  // Walk up iteratively (a file allows very deep chains), then update from the root down.
  Node* inlineChain[64];
  std::vector<Node*> heapChain;
  size_t depth = 0;
  for (Node* node = this; node != nullptr; node = node->parent_) {
    if (depth < 64) {
      inlineChain[depth] = node;
    } else {
      // At the 65th node the first 64 pointers are copied over, so the heap list holds the whole
      // chain in the same order.
      if (heapChain.empty()) heapChain.assign(inlineChain, inlineChain + 64);
      heapChain.push_back(node);
    }
    ++depth;
  }
  Node** chain = heapChain.empty() ? inlineChain : heapChain.data();
  // The chain runs from this node up to the root, so counting down visits the root first.
  for (size_t i = depth; i-- > 0;) chain[i]->UpdateSelf();
  return worldMatrix_;
}

const math::Matrix4& Node::GetInverseWorldTransform(bool* ok) {
  if (inverseWorld_ == nullptr) inverseWorld_ = std::make_unique<math::Matrix4>();
  GetWorldTransform();
  if (inverseStamp_ != worldMatrixStamp_) {
    // The stamp is stored before the outcome is known, so a failed inversion is remembered too and
    // is not tried again until the world matrix changes. The result is then a default-constructed
    // matrix, with ok false.
    inverseStamp_ = worldMatrixStamp_;
    math::Matrix4 inverse = worldMatrix_;
    inverseOk_ = inverse.Invert();
    *inverseWorld_ = inverseOk_ ? inverse : math::Matrix4();
  }
  if (ok != nullptr) *ok = inverseOk_;
  return *inverseWorld_;
}

void Node::UpdateHierarchy() {
  Node* inlineList[kInlineWorkList];
  std::vector<Node*> heapList;
  Node** list = inlineList;
  size_t capacity = kInlineWorkList;
  size_t count = 0;
  list[count++] = this;
  // The list grows while the loop walks it, which visits the subtree level by level without
  // recursion.
  for (size_t i = 0; i < count; ++i) {
    Node* node = list[i];
    video::AddFrameCount(video::kCounterNodeDeepTransform);
    // Entries after the first follow their parent in the list, which is already current.
    if (i == 0) {
      node->GetWorldTransform();
    } else {
      node->UpdateSelf();
    }
    for (size_t c = 0; c < node->GetChildCount(); ++c) {
      Node* child = node->GetChild(c);
      // Only children that still hang below this node (a detached one is its own root).
      if (child == nullptr || child->parent_ != node) continue;
      if (count == capacity) {
        const size_t grown = capacity * 4;
        // Only the first growth copies from the inline array; later ones resize the heap list,
        // which may move it, so the list pointer is fetched again each time.
        if (heapList.empty()) {
          heapList.assign(list, list + count);
        }
        heapList.resize(grown);
        list = heapList.data();
        capacity = grown;
      }
      list[count++] = child;
    }
  }
}

// Only the pointer is cleared. The record keeps the file's parent, from which RestoreParent finds
// it again, and the old parent's record still lists this node as a child.
void Node::DetachFromParent() {
  if (parent_ == nullptr) return;
  parent_ = nullptr;
  worldMatrixStamp_ = changeCount_ + 1;  // forces the rebuild as a root
}

void Node::RestoreParent() {
  if (record_ == nullptr || record_->parent < 0 || owner_ == nullptr) return;
  Node* parent = owner_->GetNode(record_->parent);
  if (parent == nullptr || parent == this || parent == parent_) return;
  parent_ = parent;
  worldMatrixStamp_ = changeCount_ + parent->worldMatrixStamp_ + 1;
}

Node* Node::GetChild(size_t index) {
  if (record_ == nullptr || owner_ == nullptr || index >= record_->children.size()) return nullptr;
  return owner_->GetNode(record_->children[index]);
}

const Node* Node::GetChildConst(size_t index) const {
  if (record_ == nullptr || owner_ == nullptr || index >= record_->children.size()) return nullptr;
  return static_cast<const NodeTree*>(owner_)->GetNode(record_->children[index]);
}

}  // namespace kovo::scene
