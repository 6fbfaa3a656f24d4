// Entity transforms, attachment to parents and snapshots of both.

#include <algorithm>

#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/read_util.h"

namespace orlet {

using kovo::math::Matrix4;
using kovo::math::NearlyEqual;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// Anything but the full count is a failure, so a short write and a negative result both give
// false.
bool WriteBytes(kovo::stream::IWriteStream& stream, const void* data, uint32_t count) {
  return stream.Write(data, count) == static_cast<int32_t>(count);
}
bool WriteU8(kovo::stream::IWriteStream& stream, uint8_t value) { return WriteBytes(stream, &value, 1); }
// Writes the lowest byte first whatever the byte order of the machine: 0x11223344 goes out as 44
// 33 22 11.
bool WriteU32(kovo::stream::IWriteStream& stream, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteBytes(stream, bytes, 4);
}
// Sends the bit pattern of each float, so no rounding takes place. It stops at the first failed
// write, and the values before it stay in the stream.
bool WriteFloats(kovo::stream::IWriteStream& stream, const float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!WriteU32(stream, std::bit_cast<uint32_t>(values[i]))) return false;
  }
  return true;
}

}  // namespace

// Only stores: on true the caller still has to place the entity, call the hook and update the
// children, as the setters below do. The choice depends on the attachment record and not on its
// parent, so while a record has no parent yet the value waits in localOffset and position_ does
// not move.
bool Entity::StorePosition(const Vec3& position) {
  Vec3& stored = attachment_ != nullptr ? attachment_->localOffset : position_;
  // The comparison is with the stored value, not with the last one passed in. A slow series of
  // tiny steps therefore takes effect as soon as its distance from the stored value leaves the
  // tolerance.
  if (NearlyEqual(stored, position)) return false;
  stored = position;
  return true;
}

bool Entity::StoreRotation(const Quaternion& rotation) {
  Quaternion& stored = attachment_ != nullptr ? attachment_->localRotation : rotation_;
  if (NearlyEqual(stored, rotation)) return false;
  stored = rotation;
  return true;
}

void Entity::SetPosition(const Vec3& position) {
  if (!StorePosition(position)) return;
  // The order matters: PlaceOnParent turns the new local offset into position_, and both the hook
  // and the children then work from that world value. For an unattached entity it returns at once,
  // since StorePosition has already written position_.
  PlaceOnParent();
  OnTransformChanged(0);
  UpdateAttachedChildren(2);
}

void Entity::SetRotation(const Quaternion& rotation) {
  if (!StoreRotation(rotation)) return;
  PlaceOnParent();
  OnTransformChanged(0);
  UpdateAttachedChildren(2);
}

void Entity::SetPositionRotation(const Vec3& position, const Quaternion& rotation) {
  // Both stores run before the test, because joining the calls with || would skip the rotation
  // whenever the position changed. A combined change gives one hook call and one pass over the
  // children instead of two.
  const bool positionChanged = StorePosition(position);
  const bool rotationChanged = StoreRotation(rotation);
  if (!positionChanged && !rotationChanged) return;
  PlaceOnParent();
  OnTransformChanged(0);
  UpdateAttachedChildren(2);
}

// The scale belongs to the entity even while it is attached, and PlaceOnParent does not read it,
// so the entity is not placed again. The children are left alone here too, whereas a scale change
// made through SetTransform does place them again.
void Entity::SetScale(const Vec3& scale) {
  if (NearlyEqual(scale_, scale)) return;
  scale_ = scale;
  OnTransformChanged(0);
}

void Entity::SetTransform(const Vec3& position, const Quaternion& rotation, const Vec3& scale) {
  const bool positionChanged = StorePosition(position);
  const bool rotationChanged = StoreRotation(rotation);
  const bool scaleChanged = !NearlyEqual(scale_, scale);
  if (scaleChanged) scale_ = scale;
  if (!positionChanged && !rotationChanged && !scaleChanged) return;
  PlaceOnParent();
  OnTransformChanged(0);
  UpdateAttachedChildren(2);
}

// Reads through the virtual getters, so a derived class that overrides GetPosition or GetRotation
// is followed by its children as well. Either output may be null when the caller does not need it.
// False leaves both untouched.
bool Entity::GetNodeTransform(const kovo::String& nodeName, Vec3* position, Quaternion* rotation) {
  if (!nodeName.IsEmpty()) return false;
  if (position != nullptr) *position = GetPosition();
  if (rotation != nullptr) *rotation = GetRotation();
  return true;
}

// Climbs the parent links from entity up to the root. With A holding B and B holding C, asking A
// about C visits C, B and A and answers true, which is why A cannot be attached to C. A null
// entity gives false.
bool Entity::IsSelfOrAncestorOf(const Entity* entity) const {
  for (const Entity* at = entity; at != nullptr; at = at->GetAttachParent()) {
    if (at == this) return true;
  }
  return false;
}

void Entity::AttachTo(Entity* parent, const kovo::String& nodeName, uint32_t flags) {
  // Attaching to itself or to a descendant would make the children updates recurse forever.
  if (parent != nullptr && IsSelfOrAncestorOf(parent)) parent = nullptr;
  // The old parent must forget this entity before the link is replaced; otherwise it would go on
  // placing a child that now follows something else. This also runs for a refused parent, so a
  // refusal ends the existing attachment.
  if (attachment_ != nullptr && attachment_->parent != nullptr) {
    attachment_->parent->RemoveAttachedChild(this);
    attachment_->parent = nullptr;
  }
  if (parent == nullptr) {
    // position_ and rotation_ still hold the last world values, so the entity stays where it is.
    // With the record gone, the setters write those world values directly again.
    attachment_.reset();
    return;
  }
  // An existing record is reused, so its local offset and rotation carry over to the new parent. A
  // fresh record starts with default ones; the entity's world position is not converted into an
  // offset.
  if (attachment_ == nullptr) attachment_ = std::make_unique<Attachment>();
  Attachment& record = *attachment_;
  record.flags = flags;
  record.nodeName = nodeName;
  record.parent = parent;
  record.followFactors = Vec3((flags & AttachFollowX) ? 1.0f : 0.0f, (flags & AttachFollowY) ? 1.0f : 0.0f,
                              (flags & AttachFollowZ) ? 1.0f : 0.0f);
  // Starting values for the incremental rule: movement is measured from the parent's own position,
  // and the followed base begins there too. LoadSnapshot replaces both after attaching.
  record.lastNodePosition = parent->GetPosition();
  record.accumulatedBase = record.lastNodePosition;
  parent->AddAttachedChild(this, nodeName.IsEmpty() ? 0 : 1);
}

// Derives the world position_ and rotation_ from the node and the local values. If the parent does
// not know the node, the last world values stay as they are.
void Entity::PlaceOnParent() {
  if (attachment_ == nullptr || attachment_->parent == nullptr) return;
  Attachment& record = *attachment_;
  Vec3 nodePosition;
  Quaternion nodeRotation;
  if (!record.parent->GetNodeTransform(record.nodeName, &nodePosition, &nodeRotation)) return;

  if ((record.flags & AttachIncremental) == 0) {
    // Rigid rule: with an unturned node at (10, 0, 0) and a local offset of (0, 2, 0) the entity
    // lands at (10, 2, 0). Nothing is accumulated, so the result depends only on the current node
    // and the local values.
    position_ = nodePosition + Quaternion::Rotate(nodeRotation, record.localOffset);
    rotation_ = Quaternion::Multiply(nodeRotation, record.localRotation);
    return;
  }
  Vec3 delta = nodePosition - record.lastNodePosition;
  // Updated before the factors are applied, so movement on an axis that is not followed is dropped
  // for good. A repeated call without node movement gets a zero delta and adds nothing, which lets
  // the setters call this freely.
  record.lastNodePosition = nodePosition;
  const Vec3& follow = record.followFactors;
  if ((record.flags & AttachRawDelta) != 0) {
    // The factors are 0 or 1 per world axis: a move of (3, 4, 0) with only AttachFollowX set adds
    // (3, 0, 0) to the base.
    delta = Vec3(delta.x * follow.x, delta.y * follow.y, delta.z * follow.z);
  } else {
    // The conjugate undoes the node's rotation for a unit quaternion, so here the factors select
    // the node's own axes instead of the world's. The remaining movement is then turned by the
    // entity's local rotation.
    const Vec3 inNode = Quaternion::Rotate(Quaternion::Conjugate(nodeRotation), delta);
    delta = Quaternion::Rotate(record.localRotation, Vec3(inNode.x * follow.x, inNode.y * follow.y, inNode.z * follow.z));
  }
  record.accumulatedBase += delta;
  position_ = record.accumulatedBase + record.localOffset;
  rotation_ = (record.flags & AttachFollowRotation) != 0 ? Quaternion::Multiply(nodeRotation, record.localRotation)
                                                         : record.localRotation;
}

void Entity::AddAttachedChild(Entity* child, uint32_t onNode) {
  if (children_ == nullptr) children_ = std::make_unique<std::vector<ChildEntry>>();
  // Keeps at most one entry per child; a second one would place the child and call its hook twice
  // in each update.
  RemoveAttachedChild(child);
  children_->push_back({child, onNode});
}

void Entity::RemoveAttachedChild(Entity* child) {
  if (children_ == nullptr) return;
  const auto found = std::find_if(children_->begin(), children_->end(),
                                  [child](const ChildEntry& entry) { return entry.child == child; });
  if (found != children_->end()) children_->erase(found);
}

void Entity::UpdateAttachedChildren(int32_t kind) {
  if (children_ == nullptr) return;
  // Index loop: a child's hook may attach or detach entities while the list is walked.
  for (size_t i = 0; i < children_->size(); ++i) {
    // Copied rather than referenced, because a hook that attaches another child can make the
    // vector move its storage. The child is placed before its hook and its own children, so each
    // level works from the finished position of the level above.
    const ChildEntry entry = (*children_)[i];
    if (kind != 2 && entry.onNode != static_cast<uint32_t>(kind)) continue;
    entry.child->PlaceOnParent();
    entry.child->OnTransformChanged(0);
    // The whole subtree below a moved child follows, whichever kind was asked for at this level.
    // The recursion ends because AttachTo lets no loop arise.
    entry.child->UpdateAttachedChildren(2);
  }
}

kovo::String Entity::GetAttachNodeName() const {
  return attachment_ != nullptr && attachment_->parent != nullptr ? attachment_->nodeName : kovo::String();
}

Entity* Entity::GetAttachedChild(uint32_t index) const {
  // The count is 0 while there is no list, so this test also keeps children_ from being used when
  // it is null.
  return index < GetAttachedChildCount() ? (*children_)[index].child : nullptr;
}

uint32_t Entity::GetAttachedChildOnNode(uint32_t index) const {
  return index < GetAttachedChildCount() ? (*children_)[index].onNode : 0;
}

Quaternion Entity::ToLocalRotation(const Quaternion& rotation) {
  if (attachment_ == nullptr || attachment_->parent == nullptr) return rotation;
  Vec3 nodePosition;
  Quaternion nodeRotation;
  if (!attachment_->parent->GetNodeTransform(attachment_->nodeName, &nodePosition, &nodeRotation)) return rotation;
  // Inverts the rigid rule, where world = node * local. With the node turned 90 degrees about z, a
  // wanted world rotation of 120 degrees about z gives a local one of 30.
  return Quaternion::Multiply(Quaternion::Conjugate(nodeRotation), rotation);
}

// Each of the first three rows is a rotation row times one scale component, and the translation
// fills m[12] to m[14]. Without rotation, scale (2, 3, 4) and position (5, 6, 7) take the point
// (1, 0, 0) to (7, 6, 7). The rotation terms expect a unit quaternion.
Matrix4 Entity::GetTransformMatrix() const {
  const Quaternion q = GetRotation();
  const Vec3 s = GetScale();
  const Vec3 p = GetPosition();
  Matrix4 matrix;
  float* m = matrix.m;
  m[0] = s.x * (1 - 2 * q.y * q.y - 2 * q.z * q.z);
  m[1] = s.x * (2 * q.x * q.y - 2 * q.z * q.w);
  m[2] = s.x * (2 * q.x * q.z + 2 * q.y * q.w);
  m[3] = 0;
  m[4] = s.y * (2 * q.x * q.y + 2 * q.z * q.w);
  m[5] = s.y * (1 - 2 * q.x * q.x - 2 * q.z * q.z);
  m[6] = s.y * (2 * q.y * q.z - 2 * q.x * q.w);
  m[7] = 0;
  m[8] = s.z * (2 * q.x * q.z - 2 * q.y * q.w);
  m[9] = s.z * (2 * q.y * q.z + 2 * q.x * q.w);
  m[10] = s.z * (1 - 2 * q.x * q.x - 2 * q.y * q.y);
  m[11] = 0;
  m[12] = p.x;
  m[13] = p.y;
  m[14] = p.z;
  m[15] = 1;
  return matrix;
}

// Writes flags, mask, then only the parts whose bit is set; a part left out is read back as its
// default. An unattached entity at (1, 0, 0) with default rotation and scale gets mask 0x04 and
// takes 2 + 12 = 14 bytes. LoadSnapshot reads in this same order, so the two must change together.
bool Entity::SaveSnapshot(kovo::stream::IWriteStream& stream) {
  const Attachment* record = GetAttachParent() != nullptr ? attachment_.get() : nullptr;
  const Vec3 position = record != nullptr ? record->localOffset : position_;
  const Quaternion rotation = record != nullptr ? record->localRotation : rotation_;
  uint8_t mask = 0;
  if (scale_ != Vec3(1.0f, 1.0f, 1.0f)) mask |= SnapScale;
  if (record != nullptr) {
    if (!NearlyEqual(position, Vec3())) mask |= SnapPosition;
    if (!NearlyEqual(rotation, Quaternion())) mask |= SnapRotation;
    mask |= SnapAttachment;
  } else {
    if (position != Vec3()) mask |= SnapPosition;
    if (rotation != Quaternion()) mask |= SnapRotation;
  }
  bool ok = WriteU8(stream, flags_) && WriteU8(stream, mask);
  if (ok && (mask & SnapPosition)) ok = WriteFloats(stream, position.Data(), 3);
  if (ok && (mask & SnapRotation)) ok = WriteFloats(stream, &rotation.x, 4);
  if (ok && (mask & SnapScale)) ok = WriteFloats(stream, scale_.Data(), 3);
  if (ok && record != nullptr) {
    // The parent is recorded by name and looked up again on loading. The world position and
    // rotation go along for the case that it is not found then.
    ok = kovo::stream::WriteString(stream, record->parent->GetName()) && WriteU32(stream, record->flags) &&
         kovo::stream::WriteString(stream, record->nodeName) &&
         WriteFloats(stream, record->lastNodePosition.Data(), 3) &&
         WriteFloats(stream, record->accumulatedBase.Data(), 3) && WriteFloats(stream, position_.Data(), 3) &&
         WriteFloats(stream, &rotation_.x, 4);
  }
  return ok;
}

bool Entity::LoadSnapshot(kovo::stream::IStream& stream) {
  uint8_t savedFlags = 0;
  uint8_t mask = 0;
  if (!detail::ReadU8(stream, savedFlags) || !detail::ReadU8(stream, mask)) return false;
  // The entity counts as initialised and started whatever was saved. Of the saved flags only
  // enabled and visible are taken over, through the virtual setters.
  flags_ |= FlagInitialised | FlagStarted;
  SetEnabled((savedFlags & FlagEnabled) != 0);
  SetVisible((savedFlags & FlagVisible) != 0);

  // The defaults stand in for parts the mask leaves out. All reading is done before the attachment
  // or the transform is touched, so a cut snapshot leaves those two as they were, though the flags
  // have already changed.
  Vec3 position;
  Quaternion rotation;
  Vec3 scale(1.0f, 1.0f, 1.0f);
  if ((mask & SnapPosition) && !detail::ReadVec3(stream, position)) return false;
  if ((mask & SnapRotation) && !detail::ReadQuaternion(stream, rotation)) return false;
  if ((mask & SnapScale) && !detail::ReadVec3(stream, scale)) return false;
  if ((mask & SnapAttachment) == 0) {
    // Saved unattached: the values are world values.
    AttachTo(nullptr, kovo::String(), 0);
    SetTransform(position, rotation, scale);
    return true;
  }

  kovo::String parentName;
  kovo::String nodeName;
  uint32_t attachFlags = 0;
  Vec3 lastNodePosition;
  Vec3 accumulatedBase;
  Vec3 worldPosition;
  Quaternion worldRotation;
  if (!detail::ReadString(stream, parentName) || !detail::ReadU32(stream, attachFlags) ||
      !detail::ReadString(stream, nodeName) || !detail::ReadVec3(stream, lastNodePosition) ||
      !detail::ReadVec3(stream, accumulatedBase) || !detail::ReadVec3(stream, worldPosition) ||
      !detail::ReadQuaternion(stream, worldRotation)) {
    return false;
  }
  Database* database = Database::GetInstance();
  Entity* parent = database != nullptr ? kovo::TypeCast<Entity>(database->FindEntityByName(parentName)) : nullptr;
  AttachTo(parent, nodeName, attachFlags);
  if (GetAttachParent() == nullptr) {
    // The parent is gone: stay where the entity was when it was saved.
    SetTransform(worldPosition, worldRotation, scale);
    return true;
  }
  // AttachTo has just set these to the parent's present position. With the saved values back, the
  // next incremental placement adds only what the node has moved since the snapshot.
  attachment_->lastNodePosition = lastNodePosition;
  attachment_->accumulatedBase = accumulatedBase;
  // Set directly because SetTransform now writes the local values, and it skips the placement when
  // nothing differs from what is stored.
  position_ = worldPosition;
  rotation_ = worldRotation;
  SetTransform(position, rotation, scale);
  return true;
}

}  // namespace orlet
