#pragma once

// Scenery objects: one model instance at the entity's transform, with material records, optional
// level-of-detail thresholds, a node animation and a texture animation, drawn into the main scene
// and the reflection, LOD and shadow-map passes. Deco reads its parameters from its own record;
// DecoInstance (a separate class, not a Deco) reads the same ones from a shared definition
// record it names with "Def". A decoration whose model could not be made skips every model step.

#include <array>
#include <cstdint>

#include "game/level/auto_activated_entity.h"

namespace kovo::scene {
class Model;
}  // namespace kovo::scene

// Submits a model as solid world objects draw it: its deferred animation sampled, then the main
// scene, the road reflection and the tagged passes. Nothing for a null model.
void RenderSolidModel(GameEntity& owner, kovo::scene::Model* model);

// The model, materials and animation state both decoration classes share.
class DecoModel {
 public:
  // The road textures' sampler settings written for anisotropic filtering: the deepest mipmap
  // level sampled and the trilinear filter.
  static constexpr uint8_t kRoadMaxLevel = 5;
  static constexpr uint8_t kRoadFilterValue = 2;

  DecoModel() = default;
  ~DecoModel();
  DecoModel(const DecoModel&) = delete;
  DecoModel& operator=(const DecoModel&) = delete;

  kovo::scene::Model* Get() const { return model_; }
  // Releases the current model and makes one of the name (null on failure).
  bool Create(const kovo::String& name);
  void Release();

  // Reads the parameters of Init from record onto owner (steps shared by both classes).
  void ReadParameters(GameEntity& owner, const orlet::DataEntity& record);
  void ReadLodParameters(const orlet::DataEntity& record);
  // Materials, road samplers, LODs, registration, first sample, radius.
  void Start(AutoActivatedEntity& owner);
  void PlaceRoot(const GameEntity& owner);
  void Update(GameEntity& owner);
  void Render(GameEntity& owner);
  void SetTexAnimation(const kovo::String& name);
  void SetAnimationSpeed(float speed);
  void SetAnimationFrame(uint32_t frame);
  void OnAnimationChanged(GameEntity& owner, int32_t mode);
  bool GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position, kovo::math::Quaternion* rotation);
  kovo::math::Vec3 GetExtent() const;
  float GetRadius() const;
  // Anisotropy, wrap and filter settings of the road materials' samplers.
  void SetUpRoadSamplers(int32_t anisotropyLevel);

  kovo::String modelName;
  kovo::String texAnimationName;
  MaterialList materials;
  bool useMultiMaterials = false;
  bool materialModePreset = false;
  bool overrideLods = false;
  std::array<float, 4> lodScreenSizes{};
  bool hiddenOnLowEnd = false;

 private:
  bool HasNodeAnimation() const;

  kovo::scene::Model* model_ = nullptr;
};

class Deco : public AutoActivatedEntity {
 public:
  KOVO_TYPE(Deco, AutoActivatedEntity)

  // The model used when the named one cannot be made.
  static constexpr const char* kFallbackModel = "box.pig";
  // Bounds of SetAnimationSpeed.
  static constexpr float kMinAnimationSpeed = 0.1f;
  static constexpr float kMaxAnimationSpeed = 10.0f;

  explicit Deco(const orlet::RecordClass* recordClass);
  ~Deco() override;

  void Init() override;
  void Start() override;
  void SetVisible(bool visible) override;
  void Update() override;
  void OnParamChanged(const kovo::String& name) override;
  void OnAnimationChanged() override;
  void OnTransformChanged(int32_t what) override;
  bool GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position, kovo::math::Quaternion* rotation) override;
  void Render() override;
  float GetBoundingRadius() const override;
  void UpdateActivationRadius() override;

  void SetModel(const kovo::String& name);
  void SetTexAnimation(const kovo::String& name);
  void SetMaterial(const kovo::String& slotName, MaterialEntity* record);
  void SetAllMaterials(MaterialEntity* record);
  void PlayAnimation(const kovo::String& name, bool loop, int32_t mode);
  void SetAnimationSpeed(float speed);
  void SetAnimationFrame(uint32_t frame);
  kovo::math::Vec3 GetModelExtent() const;

  kovo::scene::Model* GetModel() const { return model_.Get(); }
  const DecoModel& GetDecoModel() const { return model_; }
  bool IsHiddenOnLowEnd() const { return model_.hiddenOnLowEnd; }
  int32_t GetAnimationMode() const { return animationMode_; }

 protected:
  // Derived classes that fix the list mode of "Materials" set this before Init.
  void PresetMaterialMode(bool useMultiMaterials);

  DecoModel model_;
  int32_t animationMode_ = 1;
};

class DecoInstance : public AutoActivatedEntity {
 public:
  KOVO_TYPE(DecoInstance, AutoActivatedEntity)

  explicit DecoInstance(const orlet::RecordClass* recordClass);
  ~DecoInstance() override;

  // Resolves "Def" once, then reads the definition's parameters and starts as a Deco does;
  // without a definition nothing is done.
  void Start() override;
  void SetVisible(bool visible) override;
  void Update() override;
  void OnAnimationChanged() override;
  void OnTransformChanged(int32_t what) override;
  bool GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position, kovo::math::Quaternion* rotation) override;
  void Render() override;
  float GetBoundingRadius() const override;
  void UpdateActivationRadius() override;

  void SetTexAnimation(const kovo::String& name);

  kovo::scene::Model* GetModel() const { return model_.Get(); }
  const DecoModel& GetDecoModel() const { return model_; }
  const orlet::DataEntity* GetDefinition() const { return definition_; }

 private:
  DecoModel model_;
  orlet::DataEntity* definition_ = nullptr;
  bool definitionResolved_ = false;
};

// A decoration that carries the entity holding its collision geometry along when it moves.
class SnapshotDeco : public Deco {
 public:
  KOVO_TYPE(SnapshotDeco, Deco)

  explicit SnapshotDeco(const orlet::RecordClass* recordClass) : Deco(recordClass) {}

  void Start() override;
  void SetPosition(const kovo::math::Vec3& position) override;
  void SetRotation(const kovo::math::Quaternion& rotation) override;

  orlet::Entity* GetCollisionEntity() const { return collision_; }

 private:
  orlet::Entity* collision_ = nullptr;
};
