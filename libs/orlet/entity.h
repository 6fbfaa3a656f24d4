#pragma once

// The records of the entity database. A DataEntity is a pure data record: a name, a record class
// listing its typed parameters, a byte of state flags and the parameter values. An Entity adds
// what a placeable object needs: a world transform, an optional attachment to a parent entity or
// to a named node of it, the children attached to it and an optional animation binding.
// The game's entity classes derive from Entity and extend its virtual interface, whose order is
// fixed: the four type operations, the destructor, then the operations in declaration order.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/stream/type_id.h"
#include "libs/orlet/param.h"
#include "libs/orlet/path.h"

namespace kovo::stream {
class IStream;
class IWriteStream;
}  // namespace kovo::stream

namespace orlet {

class Database;
class Document;
class RecordClass;

// The parameter values of an entity; shared by template instances with their template.
struct ParamArray {
  explicit ParamArray(uint32_t size) : params(new Param[size]), count(size) {}
  std::unique_ptr<Param[]> params;
  uint32_t count;
};

class DataEntity {
 public:
  KOVO_TYPE_ROOT(DataEntity)

  enum Flags : uint8_t {
    FlagInitialised = 0x01,
    FlagStarted = 0x02,
    FlagEnabled = 0x04,
    FlagVisible = 0x08,
    FlagAnimated = 0x10,  // accepts movie entity tracks and movie-driven animation
    FlagInLibrary = 0x20,
    FlagRegistered = 0x40,  // registered by id when held in an entity-kind parameter
  };

  // The animation name that means none.
  static constexpr const char* kNoAnimation = "- None -";

  // Takes a new object id; the flags start as FlagRegistered.
  explicit DataEntity(const RecordClass* recordClass);
  virtual ~DataEntity();
  DataEntity(const DataEntity&) = delete;
  DataEntity& operator=(const DataEntity&) = delete;

  // Runs the parameters' init hooks once.
  virtual void Init();
  // Runs the parameters' start hooks once.
  virtual void Start();
  virtual void SetEnabled(bool enabled);
  virtual void SetVisible(bool visible);
  virtual void SetRegistered(bool registered);
  // Reads one entity record (name, transform, animation, parent, parameters); the plain record
  // keeps only the name and the parameters. False, with the reason noted on the database, when
  // the record is cut short, its parameter count differs from the class's, or a parameter fails.
  virtual bool Load(kovo::stream::IStream& stream, Database& database);
  // Drops this entity's share of the parameter values.
  virtual void ClearParams();
  virtual bool SaveSnapshot(kovo::stream::IWriteStream& stream);
  virtual bool LoadSnapshot(kovo::stream::IStream& stream);
  virtual const RecordClass* GetRecordClass() const { return recordClass_; }

  const kovo::String& GetName() const { return name_; }
  void SetName(const kovo::String& name) { name_ = name; }
  int32_t GetId() const { return id_; }
  uint8_t GetFlags() const { return flags_; }
  bool HasFlag(uint8_t flag) const { return (flags_ & flag) != 0; }
  // Remembers the owning document and takes FlagInLibrary from it.
  void SetDocument(const Document* document);
  const Document* GetDocument() const { return document_; }
  const RecordClass* GetClass() const { return recordClass_; }
  const RecordClass* GetClassDef() const { return recordClass_; }

  uint32_t GetParamCount() const { return params_ != nullptr ? params_->count : 0; }
  Param* GetParamAt(uint32_t index) const;
  // The first parameter whose definition has that name (ASCII case ignored); null when none.
  Param* FindParam(const kovo::String& name) const;
  Param* GetParam(const kovo::String& name) const { return FindParam(name); }

  // Typed reads by parameter name. Each answers false, leaving out untouched, when there is no
  // such parameter, no such element, or the parameter's kind is not one the read understands:
  //   Int, UInt   numbers (UInt: the bits of Int), the value of kinds 4 and 2048
  //   Float, Bool numbers
  //   String      kinds 1024 and 4096, the name of kinds 4 and 2048, the second string of kind 64
  //   Path        kind 8
  //   Vec2..Vec4  the first floats of kind 128
  bool GetParamInt(const kovo::String& name, int32_t& out, uint32_t index = 0) const;
  bool GetParamUInt(const kovo::String& name, uint32_t& out, uint32_t index = 0) const;
  bool GetParamFloat(const kovo::String& name, float& out, uint32_t index = 0) const;
  bool GetParamBool(const kovo::String& name, bool& out, uint32_t index = 0) const;
  bool GetParamString(const kovo::String& name, kovo::String& out, uint32_t index = 0) const;
  bool GetParamPath(const kovo::String& name, Path& out, uint32_t index = 0) const;
  bool GetParamVec2(const kovo::String& name, std::array<float, 2>& out, uint32_t index = 0) const;
  bool GetParamVec3(const kovo::String& name, kovo::math::Vec3& out, uint32_t index = 0) const;
  bool GetParamVec4(const kovo::String& name, Vec4& out, uint32_t index = 0) const;
  bool HasParamElement(const kovo::String& name, uint32_t index = 0) const;

  // The entity a path reaches below this one through entity-kind parameters: parameter name,
  // then element ("[index]" or label), then the same again inside the element entity. Null for
  // fewer than two names, an unknown or non-entity parameter, or an element neither selects.
  DataEntity* FindEntityInParams(const Path& path) const;

 protected:
  // Reads the parameter count and the parameters of a record.
  bool ReadParams(kovo::stream::IStream& stream, Database& database);
  // The parameter array of another entity, shared.
  void ShareParams(const DataEntity& source);
  void SetRecordClass(const RecordClass* recordClass) { recordClass_ = recordClass; }

  kovo::String name_;
  const RecordClass* recordClass_ = nullptr;
  const Document* document_ = nullptr;
  int32_t id_ = 0;
  uint8_t flags_ = 0;
  std::shared_ptr<ParamArray> params_;
};

// How an entity plays its bound animation.
struct AnimationPlayback {
  uint32_t start = 0;
  uint32_t current = 0;
  int32_t end = -1;  // -1: none given
  uint8_t loop = 0;

  bool operator==(const AnimationPlayback&) const = default;
};

class Entity : public DataEntity {
 public:
  KOVO_TYPE(Entity, DataEntity)

  // Attachment flags.
  enum AttachFlags : uint32_t {
    AttachIncremental = 0x01,  // follow the node by its movements instead of sitting on it
    AttachFollowX = 0x02,
    AttachFollowY = 0x04,
    AttachFollowZ = 0x08,
    AttachRawDelta = 0x10,        // incremental: scale the world movement per axis, no rotation
    AttachFollowRotation = 0x20,  // incremental: take the node's rotation as well
  };
  // Snapshot mask bits.
  enum SnapshotMask : uint8_t {
    SnapPosition = 0x04,
    SnapRotation = 0x08,
    SnapScale = 0x10,
    SnapAttachment = 0x20,
  };

  struct Attachment {
    Path parentPath;  // as read from the file, until Init resolves it
    Entity* parent = nullptr;
    kovo::String nodeName;  // empty: the parent itself
    uint32_t flags = 0;
    kovo::math::Vec3 followFactors;
    kovo::math::Vec3 lastNodePosition;
    kovo::math::Vec3 accumulatedBase;
    kovo::math::Vec3 localOffset;
    kovo::math::Quaternion localRotation;
  };

  struct AnimationBinding {
    kovo::String name;
    AnimationPlayback playback;
    bool movieDriven = false;
  };

  struct ChildEntry {
    Entity* child = nullptr;
    uint32_t onNode = 0;  // 1 when attached to a named node of this entity
  };

  // Enabled, visible and animated; not registered.
  explicit Entity(const RecordClass* recordClass);
  ~Entity() override;

  void Init() override;
  void Start() override;
  bool Load(kovo::stream::IStream& stream, Database& database) override;
  void ClearParams() override;
  bool SaveSnapshot(kovo::stream::IWriteStream& stream) override;
  bool LoadSnapshot(kovo::stream::IStream& stream) override;
  const RecordClass* GetRecordClass() const override { return recordClass_; }

  virtual void Update() {}
  virtual kovo::math::Vec3 GetPosition() const { return position_; }
  virtual void SetPosition(const kovo::math::Vec3& position);
  virtual kovo::math::Quaternion GetRotation() const { return rotation_; }
  virtual void SetRotation(const kovo::math::Quaternion& rotation);
  virtual kovo::math::Vec3 GetScale() const { return scale_; }
  virtual void SetScale(const kovo::math::Vec3& scale);
  // Becomes an instance of source: named "<source>_<own id>", its transform, its parameters
  // (shared) and class; then Init and Start.
  virtual void InitFromTemplate(const Entity& source);
  virtual void OnParamChanged(const kovo::String&) {}
  virtual void OnAnimationChanged() {}
  virtual void OnMovieControlChanged() {}
  virtual void OnTransformChanged(int32_t) {}
  // The world transform of a named node; the base answers only the empty name, with its own.
  virtual bool GetNodeTransform(const kovo::String& nodeName, kovo::math::Vec3* position,
                                kovo::math::Quaternion* rotation);

  // Transform setters: nothing happens, and no hook is called, when the value is nearly equal
  // to the stored one. While attached the stored values are the local offset and rotation.
  void SetPositionRotation(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation);
  void SetTransform(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation,
                    const kovo::math::Vec3& scale);
  bool StorePosition(const kovo::math::Vec3& position);
  bool StoreRotation(const kovo::math::Quaternion& rotation);

  // Attaches to parent (or its named node), or detaches for null. A parent that is this entity
  // or attached below it is refused: the entity is left unattached. Does not place the entity.
  void AttachTo(Entity* parent, const kovo::String& nodeName, uint32_t flags);
  // Re-places children: 2 all, 0 those on the entity itself, 1 those on a named node.
  void UpdateAttachedChildren(int32_t kind);
  const Attachment* GetAttachment() const { return attachment_.get(); }
  Entity* GetAttachParent() const { return attachment_ != nullptr ? attachment_->parent : nullptr; }
  kovo::String GetAttachNodeName() const;
  uint32_t GetAttachedChildCount() const { return children_ != nullptr ? static_cast<uint32_t>(children_->size()) : 0; }
  Entity* GetAttachedChild(uint32_t index) const;
  // The on-node value of the child entry at index (0 past the end).
  uint32_t GetAttachedChildOnNode(uint32_t index) const;
  // rotation relative to the attachment node, or unchanged when not on one.
  kovo::math::Quaternion ToLocalRotation(const kovo::math::Quaternion& rotation);
  // Scale, then rotation, then translation, for points multiplied on the left.
  kovo::math::Matrix4 GetTransformMatrix() const;

  void SetAnimation(const kovo::String& name, const AnimationPlayback& playback);
  void SetAnimationName(const kovo::String& name) { SetAnimation(name, AnimationPlayback()); }
  kovo::String GetAnimationName() const;
  AnimationPlayback GetAnimationParams() const;
  void SetAnimationPlaying(bool playing);
  bool IsAnimationActive() const;
  void SetAnimationEnabled(bool enabled);

 private:
  // Places the entity on its parent by the rigid or the incremental rule.
  void PlaceOnParent();
  void AddAttachedChild(Entity* child, uint32_t onNode);
  void RemoveAttachedChild(Entity* child);
  // True when entity is this one or hangs below it.
  bool IsSelfOrAncestorOf(const Entity* entity) const;

  std::unique_ptr<std::vector<ChildEntry>> children_;
  std::unique_ptr<Attachment> attachment_;
  kovo::math::Vec3 position_;
  kovo::math::Quaternion rotation_;
  kovo::math::Vec3 scale_{1.0f, 1.0f, 1.0f};
  std::unique_ptr<AnimationBinding> animation_;
};

}  // namespace orlet
