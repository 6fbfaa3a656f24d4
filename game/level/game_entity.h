#pragma once

// The base of every entity a level places in the world. On top of the placeable record entity it
// keeps the level's update and render lists in step with its enabled and visible flags and two
// wishes (wants-update, wants-render), runs a millisecond timer, keeps attached sounds and
// particle systems in place each frame, applies material records to a model's materials, reads
// material-list and curve parameters, and offers a moving-body view of itself.
//
// The level calls PrePhysicsUpdate, Update and Render on the entities of its lists. The frame
// step and the game clock come from the application (kovo::GetApplication).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/stream/type_id.h"
#include "libs/orlet/entity.h"

namespace kovo::scene {
class Model;
class Node;
}  // namespace kovo::scene

namespace kovo::video {
class Painter;
}  // namespace kovo::video

namespace ps {
class ParticleSystem;
}  // namespace ps

class ScriptComponent;
class GameEntity;
class MaterialEntity;

// The entity seen as a moving body: where it is, how it turns, how big it is and how it moves.
class MovingBody {
 public:
  virtual bool IsKindOf(kovo::TypeId id) const = 0;
  // The entity itself through this view, or null when it is not of that type.
  virtual MovingBody* CastTo(kovo::TypeId id) = 0;
  virtual const char* GetTypeName() const = 0;
  virtual kovo::TypeId GetTypeId() const = 0;
  virtual kovo::math::Vec3 GetPositionValue() const = 0;
  virtual kovo::math::Quaternion GetRotationValue() const = 0;
  virtual kovo::math::Quaternion GetAuxRotation() const = 0;
  virtual float GetBoundingRadius() const = 0;
  virtual kovo::math::Vec3 GetCenter() const = 0;
  virtual kovo::math::Vec3 GetVelocity() const = 0;
  virtual ~MovingBody() = default;
};

// What the sound manager does for the sounds attached to entities. The sound manager installs
// one; without it attached sounds are dropped at the next update.
class EntitySoundLink {
 public:
  virtual ~EntitySoundLink() = default;
  // Whether the manager still lists the sound id among its playing sounds.
  virtual bool IsListed(int32_t soundId) = 0;
  // Whether the listed sound's emitter handle is valid.
  virtual bool HasEmitter(int32_t soundId) = 0;
  // Marks the playing sound stopped and stops its emitter with fade 0.
  virtual void Stop(int32_t soundId) = 0;
  virtual void SetPosition(int32_t soundId, const kovo::math::Vec3& position) = 0;
  virtual void SetParameter(int32_t soundId, int32_t index, float value) = 0;
  // Starts a sound event at a position with a fade-in; the new id, -1 when it cannot be played.
  virtual int32_t Play(const kovo::String& event, const kovo::math::Vec3& position, uint32_t fadeInMs) = 0;
  // Whether the listed sound's emitter is playing.
  virtual bool IsPlaying(int32_t soundId) = 0;
  // Marks the playing sound stopped and stops its emitter with a fade of that many seconds.
  virtual void StopWithFade(int32_t soundId, float fadeSeconds) = 0;

  // The installed link, or null.
  static EntitySoundLink* Get();
  static void Set(EntitySoundLink* link);
};

// A material record for a model material slot (the slot name is the model's material name).
using MaterialSlot = std::pair<kovo::String, MaterialEntity*>;
using MaterialList = std::vector<MaterialSlot>;

class GameEntity : public orlet::Entity, public MovingBody {
 public:
  KOVO_TYPE(GameEntity, orlet::Entity)

  // A sound kept at the entity's position until its end time (game clock, ms).
  struct AttachedSound {
    int32_t soundId = -1;
    int64_t endTimeMs = 0;
  };
  // A particle system, optionally following a node at an offset and local rotation.
  struct AttachedParticles {
    std::shared_ptr<ps::ParticleSystem> system;
    kovo::scene::Node* node = nullptr;
    uint32_t word = 0;
    kovo::math::Vec3 offset;
    kovo::math::Quaternion localRotation{0.0f, 0.0f, 0.0f, 1.0f};
  };

  // The visibility distance of entities that do not limit it.
  static constexpr float kUnlimitedVisibility = 100000.0f;

  explicit GameEntity(const orlet::RecordClass* recordClass);
  ~GameEntity() override;

  GameEntity* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  bool SaveSnapshot(kovo::stream::IWriteStream& stream) override;
  bool LoadSnapshot(kovo::stream::IStream& stream) override;
  void Update() override;

  // The slots after those of the record entity.
  virtual void PrePhysicsUpdate() {}
  virtual void Render() {}
  virtual void DebugDraw(int32_t mode) { (void)mode; }
  // The painter DebugDraw draws with: set by the level for its debug pass, null outside it.
  static kovo::video::Painter* GetDebugPainter();
  static void SetDebugPainter(kovo::video::Painter* painter);
  virtual void SetHeld() { held_ = true; }
  virtual void ClearHeld() { held_ = false; }
  virtual void CloneFrom(const orlet::Entity& source) { InitFromTemplate(source); }
  virtual float GetVisibilityDistance() const { return kUnlimitedVisibility; }
  virtual ScriptComponent* GetScriptComponent() { return nullptr; }
  virtual void SetTimer(int32_t ms) { timerMs_ = ms; }
  virtual void OnTimer() {}
  virtual void SetCastShadows(bool cast) { castShadows_ = cast; }
  // 0 leaves the materials' own setting, 1 receives, 2 does not (applied by ApplyMaterials).
  virtual void SetReceiveShadows(int32_t mode) { receiveShadows_ = mode; }
  kovo::math::Vec3 GetPositionValue() const override { return GetPosition(); }
  kovo::math::Quaternion GetRotationValue() const override { return GetRotation(); }
  // Half the length of the scale vector.
  float GetBoundingRadius() const override;
  kovo::math::Vec3 GetCenter() const override { return GetPosition(); }
  kovo::math::Vec3 GetVelocity() const override { return {}; }
  kovo::math::Quaternion GetAuxRotation() const override { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  virtual int32_t GetQueryValue() const { return 0; }
  // The name of the entity's record class (the null string without one).
  virtual kovo::String GetClassName() const;

  // The wishes to be updated and rendered; the lists follow at once (with the enabled and
  // visible flags) and only on a real change.
  void SetUpdateEnabled(bool wanted);
  void SetRenderEnabled(bool wanted);
  bool WantsUpdate() const { return wantsUpdate_; }
  bool WantsRender() const { return wantsRender_; }
  // Sets the update-list membership through the current level.
  void RefreshUpdateRegistration(bool listed);
  bool IsUpdateListed() const { return updateListed_; }
  // The level sorts its lists by these, highest first (camera entities that update use -500).
  int32_t GetUpdatePriority() const { return updatePriority_; }
  void SetUpdatePriority(int32_t priority) { updatePriority_ = priority; }
  int32_t GetRenderPriority() const { return renderPriority_; }
  void SetRenderPriority(int32_t priority) { renderPriority_ = priority; }
  bool IsRenderListed() const { return renderListed_; }

  bool IsHeld() const { return held_; }
  int32_t GetTimer() const { return timerMs_; }
  bool GetCastShadows() const { return castShadows_; }
  int32_t GetReceiveShadows() const { return receiveShadows_; }
  bool HasLocalLight() const { return hasLocalLight_; }

  // Attachments, kept until they end, vanish or the entity is hidden.
  void AttachSound(int32_t soundId, int64_t endTimeMs);
  void AttachParticles(const AttachedParticles& entry);
  const std::vector<AttachedSound>& GetAttachedSounds() const { return sounds_; }
  const std::vector<AttachedParticles>& GetAttachedParticles() const { return particles_; }

  // Applies material records to the model's materials: one pair goes to every material, more
  // pairs go to the materials of their slot names, in order.
  void ApplyMaterials(kovo::scene::Model* model, const MaterialList& list);
  // The same for a model made ahead of the entity that will hold it: the materials an entity of
  // the default shadow mode gives it (that entity applies them again when it takes the model).
  static void ApplyMaterialsToModel(kovo::scene::Model* model, const MaterialList& list);
  // The model-file texture slot a pass binding takes: one of the twelve exported slot names
  // ("<Diffuse>" 0 ... "<Displacement>" 11, letter case ignored), else the binding's position.
  static size_t TextureSlotNumber(const kovo::String& slotName, size_t position);
  // Fills list from a parameter: a labelled list of paths (listMode 1) or one path. A path that
  // does not resolve gives a null record.
  static void ReadMaterialsParam(const orlet::DataEntity& record, MaterialList& list, const kovo::String& name,
                                 int32_t listMode);
  // Replaces the keys of curve by the (x, y) elements of a parameter; a missing parameter leaves
  // the curve unchanged.
  static void ReadCurveParam(const orlet::DataEntity& record, const kovo::String& name, kovo::math::Curve& curve);

  // Called with every entity being destroyed (while it is still a GameEntity), so that code
  // holding entities across frames (a car's near-miss list) can forget them. Null: none.
  static void SetDestroyedHook(void (*hook)(GameEntity*));

  // The frame step in whole milliseconds and the game clock, from the application (0 without).
  static int32_t GetFrameStepMs();
  static int64_t GetGameTimeMs();

 protected:
  // Stops every attachment (particles without killing their particles, sounds with fade 0).
  void StopAttachments();

 private:
  void SetRenderListed(bool listed);
  // One record onto the model's material of that name: the pass parameters of receiveShadows
  // (0: left alone), and *hasLocalLight set once a material of the model has a local light.
  static void ApplyMaterial(kovo::scene::Model* model, const kovo::String& name, MaterialEntity* record,
                            int32_t receiveShadows, bool* hasLocalLight);
  static void ApplyMaterialList(kovo::scene::Model* model, const MaterialList& list, int32_t receiveShadows,
                                bool* hasLocalLight);

  std::vector<AttachedSound> sounds_;
  std::vector<AttachedParticles> particles_;
  int32_t timerMs_ = 0;
  int32_t receiveShadows_ = 0;
  int32_t updatePriority_ = 0;
  int32_t renderPriority_ = 0;
  bool wantsUpdate_ = false;
  bool wantsRender_ = false;
  bool updateListed_ = false;
  bool renderListed_ = false;
  bool held_ = false;
  bool castShadows_ = false;
  bool hasLocalLight_ = false;
};
