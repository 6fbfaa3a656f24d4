/*
 * Reads entity records from a stream and brings entities to life in stages. Load takes the record
 * head and the parameters, Init runs the parameters' init hooks and turns a stored parent path
 * into an attachment, and Start places the entity on its parent, reports transform and animation
 * and runs the start hooks. Init and Start take effect once per entity, guarded by bits in flags_.
 * Parameters sit in a reference-counted array that an entity made from a template shares with its
 * source; the getters look them up by name and leave the output untouched on failure.
 */
#include "libs/orlet/entity.h"

#include <cstdlib>
#include <string>

#include "engine/core/memory.h"
#include "libs/orlet/database.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/read_util.h"
#include "libs/orlet/record_class.h"

namespace orlet {

namespace {

// The transform, animation and attachment fields of an entity record.
struct RecordHead {
  kovo::math::Vec3 position;
  kovo::math::Quaternion rotation;
  kovo::math::Vec3 scale;
  kovo::String animationName;
  AnimationPlayback playback;
  Path parentPath;
  kovo::String nodeName;
  uint32_t attachFlags = 0;
};

// The record has optional parts: playback follows only a non-empty animation name, node name and
// flags only a non-empty parent path. Reading them in any other case would shift everything behind
// them. On failure, name and head may be partly filled.
bool ReadRecordHead(kovo::stream::IStream& stream, kovo::String& name, RecordHead& head) {
  if (!detail::ReadString(stream, name) || !detail::ReadVec3(stream, head.position) ||
      !detail::ReadQuaternion(stream, head.rotation) || !detail::ReadVec3(stream, head.scale) ||
      !detail::ReadString(stream, head.animationName)) {
    return false;
  }
  if (!head.animationName.IsEmpty()) {
    int32_t end = 0;
    if (!detail::ReadU32(stream, head.playback.start) || !detail::ReadI32(stream, end) ||
        !detail::ReadU8(stream, head.playback.loop)) {
      return false;
    }
    head.playback.current = head.playback.start;
    head.playback.end = end;
  }
  if (!ReadPath(stream, head.parentPath)) return false;
  if (!head.parentPath.IsEmpty()) {
    if (!detail::ReadString(stream, head.nodeName) || !detail::ReadU32(stream, head.attachFlags)) return false;
  }
  return true;
}

}  // namespace

DataEntity::DataEntity(const RecordClass* recordClass) : recordClass_(recordClass), id_(Database::NewObjectId()) {
  SetRegistered(true);
}

DataEntity::~DataEntity() = default;

void DataEntity::Init() {
  // The flag is set after the hooks have run, so a hook still sees the entity as uninitialised.
  if (HasFlag(FlagInitialised)) return;
  for (uint32_t i = 0; i < GetParamCount(); ++i) params_->params[i].RunInitHooks();
  flags_ |= FlagInitialised;
}

void DataEntity::Start() {
  if (HasFlag(FlagStarted)) return;
  for (uint32_t i = 0; i < GetParamCount(); ++i) params_->params[i].RunStartHooks();
  flags_ |= FlagStarted;
}

void DataEntity::SetEnabled(bool enabled) {
  flags_ = enabled ? (flags_ | FlagEnabled) : (flags_ & ~FlagEnabled);
}

void DataEntity::SetVisible(bool visible) {
  flags_ = visible ? (flags_ | FlagVisible) : (flags_ & ~FlagVisible);
}

void DataEntity::SetRegistered(bool registered) {
  flags_ = registered ? (flags_ | FlagRegistered) : (flags_ & ~FlagRegistered);
}

bool DataEntity::Load(kovo::stream::IStream& stream, Database& database) {
  // The head is read only to bring the stream to the parameters; apart from the name its values
  // are dropped here, while Entity::Load keeps them.
  RecordHead head;
  if (!ReadRecordHead(stream, name_, head)) return false;
  return ReadParams(stream, database);
}

bool DataEntity::ReadParams(kovo::stream::IStream& stream, Database& database) {
  uint16_t count = 0;
  if (!detail::ReadU16(stream, count)) return false;
  const uint32_t defCount = recordClass_ != nullptr ? recordClass_->GetParamDefCount() : 0;
  // Parameters carry no names in this loop and are matched to the class definitions by position,
  // so the counts must agree. With 3 definitions and a count of 2 the read fails and the previous
  // params_ stay. Without a class only a count of 0 passes.
  if (count != defCount) {
    database.NoteReadError("entity '%s' has %u parameters, its class %u", name_.c_str(), count, defCount);
    return false;
  }
  // Drops this entity's hold alone; entities sharing the old array keep it. A failure further down
  // leaves the new array in place, partly read.
  params_.reset();
  if (count == 0) return true;
  params_ = std::make_shared<ParamArray>(count);
  for (uint32_t i = 0; i < count; ++i) {
    Param& param = params_->params[i];
    param.Bind(recordClass_->GetParamDef(i));
    if (!param.Read(stream, database)) return false;
  }
  return true;
}

void DataEntity::ClearParams() { params_.reset(); }

// Both entities now point at one array, so a change to a parameter through either shows in both. A
// later ReadParams gives the reading entity an array of its own.
void DataEntity::ShareParams(const DataEntity& source) { params_ = source.params_; }

// The base entity writes nothing and LoadSnapshot reads nothing; the two must stay matched, or the
// stream position would drift.
bool DataEntity::SaveSnapshot(kovo::stream::IWriteStream&) { return true; }

bool DataEntity::LoadSnapshot(kovo::stream::IStream&) { return true; }

void DataEntity::SetDocument(const Document* document) {
  document_ = document;
  // The library state is taken once, at this call, and kept as a flag; a null document clears it.
  const bool library = document != nullptr && document->IsLibrary();
  flags_ = library ? (flags_ | FlagInLibrary) : (flags_ & ~FlagInLibrary);
}

Param* DataEntity::GetParamAt(uint32_t index) const {
  return index < GetParamCount() ? &params_->params[index] : nullptr;
}

// A linear search in definition order; the first match wins, and parameters without a definition
// are passed over.
Param* DataEntity::FindParam(const kovo::String& name) const {
  for (uint32_t i = 0; i < GetParamCount(); ++i) {
    Param& param = params_->params[i];
    if (param.GetDef() != nullptr && param.GetDef()->name == name) return &param;
  }
  return nullptr;
}

bool DataEntity::GetParamInt(const kovo::String& name, int32_t& out, uint32_t index) const {
  const Param* param = FindParam(name);
  if (param == nullptr || index >= param->GetCount()) return false;
  if (param->GetKind() == ParamType::kNumber) {
    out = param->GetInt(index);
    return true;
  }
  // A value name yields its number here and its text in GetParamString.
  if (const ValueName* element = param->GetValueNameAt(index)) {
    out = static_cast<int32_t>(element->value);
    return true;
  }
  return false;
}

bool DataEntity::GetParamUInt(const kovo::String& name, uint32_t& out, uint32_t index) const {
  int32_t value = 0;
  if (!GetParamInt(name, value, index)) return false;
  // The bits are kept: a stored -1 comes out as 4294967295.
  out = static_cast<uint32_t>(value);
  return true;
}

bool DataEntity::GetParamFloat(const kovo::String& name, float& out, uint32_t index) const {
  // Stricter than GetParamInt: only numbers are accepted, and a value name gives false.
  const Param* param = FindParam(name);
  if (param == nullptr || index >= param->GetCount() || param->GetKind() != ParamType::kNumber) return false;
  out = param->GetFloat(index);
  return true;
}

bool DataEntity::GetParamBool(const kovo::String& name, bool& out, uint32_t index) const {
  const Param* param = FindParam(name);
  if (param == nullptr || index >= param->GetCount() || param->GetKind() != ParamType::kNumber) return false;
  out = param->GetBool(index);
  return true;
}

bool DataEntity::GetParamString(const kovo::String& name, kovo::String& out, uint32_t index) const {
  const Param* param = FindParam(name);
  if (param == nullptr) return false;
  // The kinds are tried in turn, each accessor giving null when it does not apply; a string pair
  // contributes its second string.
  if (const kovo::String* element = param->GetStringAt(index)) {
    out = *element;
    return true;
  }
  if (const ValueName* element = param->GetValueNameAt(index)) {
    out = element->name;
    return true;
  }
  if (const StringPair* element = param->GetStringPairAt(index)) {
    out = element->second;
    return true;
  }
  return false;
}

bool DataEntity::GetParamPath(const kovo::String& name, Path& out, uint32_t index) const {
  const Param* param = FindParam(name);
  const Path* element = param != nullptr ? param->GetPathAt(index) : nullptr;
  if (element == nullptr) return false;
  out = *element;
  return true;
}

namespace {

// Copies the first N components, so Out must begin with at least N contiguous floats: with N = 2,
// components 0 and 1 are written and the other two ignored.
template <size_t N, class Out>
bool CopyFloats(const Param* param, uint32_t index, Out& out) {
  const Vec4* element = param != nullptr ? param->GetVec4At(index) : nullptr;
  if (element == nullptr) return false;
  float* target = reinterpret_cast<float*>(&out);
  for (size_t i = 0; i < N; ++i) target[i] = (*element)[i];
  return true;
}

}  // namespace

bool DataEntity::GetParamVec2(const kovo::String& name, std::array<float, 2>& out, uint32_t index) const {
  return CopyFloats<2>(FindParam(name), index, out);
}

bool DataEntity::GetParamVec3(const kovo::String& name, kovo::math::Vec3& out, uint32_t index) const {
  const Param* param = FindParam(name);
  const Vec4* element = param != nullptr ? param->GetVec4At(index) : nullptr;
  if (element == nullptr) return false;
  out = kovo::math::Vec3((*element)[0], (*element)[1], (*element)[2]);
  return true;
}

bool DataEntity::GetParamVec4(const kovo::String& name, Vec4& out, uint32_t index) const {
  return CopyFloats<4>(FindParam(name), index, out);
}

bool DataEntity::HasParamElement(const kovo::String& name, uint32_t index) const {
  const Param* param = FindParam(name);
  return param != nullptr && index < param->GetCount();
}

// Path parts are taken in pairs, a parameter name and an element selector. For the parts weapons,
// [2], muzzle, left, element 2 of weapons is found first, and that entity then resolves muzzle and
// left among its own parameters.
DataEntity* DataEntity::FindEntityInParams(const Path& path) const {
  if (path.GetCount() < 2) return nullptr;
  const Param* param = FindParam(path.GetPart(0));
  if (param == nullptr || param->GetKind() != ParamType::kEntity) return nullptr;

  const kovo::String& selector = path.GetPart(1);
  int32_t element = -1;
  // An index needs at least three characters, so "[]" is treated as a label. An index outside the
  // array, such as [7] among 3 elements, leaves element at -1 and the whole selector is then
  // compared with the labels.
  if (selector.Length() > 2 && selector[0] == '[') {
    const std::string inner(selector.c_str() + 1, selector.Length() - 2);
    const int index = std::atoi(inner.c_str());
    if (index >= 0 && index < param->GetCount()) element = index;
  }
  if (element < 0) {
    // With duplicate labels the lowest index wins.
    for (uint32_t i = 0; i < param->GetCount(); ++i) {
      if (param->GetLabel(i) == selector) {
        element = static_cast<int32_t>(i);
        break;
      }
    }
  }
  if (element < 0) return nullptr;
  DataEntity* entity = param->GetEntity(static_cast<uint32_t>(element));
  if (path.GetCount() == 2 || entity == nullptr) return entity;
  return entity->FindEntityInParams(Path::SubPath(path, 2, 0));
}

Entity::Entity(const RecordClass* recordClass) : DataEntity(recordClass) {
  flags_ = FlagEnabled | FlagVisible | FlagAnimated;
}

Entity::~Entity() {
  // Both directions are unlinked, so neither the parent's child list nor a child's attachment
  // keeps a pointer to this entity. Resetting the child's attachment directly leaves children_
  // unchanged while it is being walked.
  if (attachment_ != nullptr && attachment_->parent != nullptr) attachment_->parent->RemoveAttachedChild(this);
  if (children_ != nullptr) {
    for (const ChildEntry& entry : *children_) entry.child->attachment_.reset();
  }
}

bool Entity::Load(kovo::stream::IStream& stream, Database& database) {
  kovo::MemTagScope tag("Orlet_entity");
  RecordHead head;
  if (!ReadRecordHead(stream, name_, head)) return false;
  position_ = head.position;
  rotation_ = head.rotation;
  scale_ = head.scale;
  // kNoAnimation counts as no animation, though its playback fields were still read from the
  // stream.
  if (!head.animationName.IsEmpty() && !(head.animationName == kNoAnimation)) {
    animation_ = std::make_unique<AnimationBinding>();
    animation_->name = head.animationName;
    animation_->playback = head.playback;
  }
  if (!head.parentPath.IsEmpty()) {
    // The old parent must drop its child entry before the attachment that names it is replaced.
    if (attachment_ != nullptr && attachment_->parent != nullptr) attachment_->parent->RemoveAttachedChild(this);
    attachment_ = std::make_unique<Attachment>();
    // Only the path is stored; the parent is looked up in Init. Until then attachment_->parentPath
    // is set, and the record's position and rotation serve both as the entity's own and as the
    // offset from the parent.
    attachment_->parentPath = head.parentPath;
    attachment_->nodeName = head.nodeName;
    attachment_->flags = head.attachFlags;
    attachment_->localOffset = head.position;
    attachment_->localRotation = head.rotation;
  }
  return ReadParams(stream, database);
}

void Entity::ClearParams() { DataEntity::ClearParams(); }

void Entity::Init() {
  if (HasFlag(FlagInitialised)) return;
  DataEntity::Init();
  if (attachment_ != nullptr && !attachment_->parentPath.IsEmpty()) {
    Database* database = Database::GetInstance();
    Entity* parent = database != nullptr ? kovo::TypeCast<Entity>(database->FindEntityByPath(attachment_->parentPath))
                                         : nullptr;
    // The path is used once, whether or not it led to an entity. The node name is copied so that
    // AttachTo is not handed a reference into the attachment it works on.
    attachment_->parentPath.Clear();
    const kovo::String nodeName = attachment_->nodeName;
    AttachTo(parent, nodeName, attachment_->flags);
    if (GetAttachParent() != nullptr) PlaceOnParent();
  }
  // After this an attachment exists only together with a parent; one whose path found nothing is
  // discarded.
  if (attachment_ != nullptr && attachment_->parent == nullptr) attachment_.reset();
}

void Entity::Start() {
  if (HasFlag(FlagStarted)) return;
  // The placement comes first, so the transform report, the children's update and the parameters'
  // start hooks all see the final position. DataEntity::Start sets FlagStarted, so it is still
  // clear during the steps before it.
  if (GetAttachParent() != nullptr) PlaceOnParent();
  OnTransformChanged(0);
  UpdateAttachedChildren(2);
  DataEntity::Start();
  if (animation_ != nullptr && !animation_->name.IsEmpty()) OnAnimationChanged();
}

void Entity::InitFromTemplate(const Entity& source) {
  kovo::MemTagScope tag("Orlet_entity");
  // The id makes the name distinct: a source named crate and an id of 57 give crate_57.
  name_ = kovo::String::Format("%s_%d", source.GetName().c_str(), id_);
  position_ = source.GetPosition();
  rotation_ = source.GetRotation();
  scale_ = source.GetScale();
  // The shared parameters are bound to the source class's definitions, so the class is taken over
  // with them, before Init and Start run the hooks. Animation and attachment are not taken over.
  ShareParams(source);
  SetRecordClass(source.GetRecordClass());
  Init();
  Start();
}

void Entity::SetAnimation(const kovo::String& name, const AnimationPlayback& playback) {
  // Setting the same name and playback again does nothing, so OnAnimationChanged runs only for a
  // real change.
  if (animation_ != nullptr && animation_->name == name && animation_->playback == playback) return;
  if (animation_ == nullptr) animation_ = std::make_unique<AnimationBinding>();
  animation_->name = name;
  animation_->playback = playback;
  OnAnimationChanged();
}

kovo::String Entity::GetAnimationName() const { return animation_ != nullptr ? animation_->name : kovo::String(); }

AnimationPlayback Entity::GetAnimationParams() const {
  return animation_ != nullptr ? animation_->playback : AnimationPlayback();
}

void Entity::SetAnimationPlaying(bool playing) {
  // Without a binding the request is lost; it is not remembered for an animation set later.
  if (animation_ != nullptr) animation_->movieDriven = playing;
}

bool Entity::IsAnimationActive() const {
  return animation_ != nullptr && animation_->movieDriven && HasFlag(FlagAnimated);
}

// Leaves movieDriven alone, so an animation that was playing counts as active again once
// re-enabled.
void Entity::SetAnimationEnabled(bool enabled) {
  flags_ = enabled ? (flags_ | FlagAnimated) : (flags_ & ~FlagAnimated);
}

}  // namespace orlet
