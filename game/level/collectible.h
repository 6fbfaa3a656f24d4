#pragma once

// Pickups on the road. A Collectible is a trigger volume that takes everything from the
// CollectibleDef its "Def" names: kind, volume shape and size, particles and pickup sound. The
// player's car driving into it applies the effect of its kind once and the pickup stops being
// drawn (a speed trap stays). Collectibles placed in chunks are templates: spawning makes copies.
// With the car-effects option the pickup shows a constant particle while it waits, a pickup
// particle that rides with the car (or along its lane), and fuel shows a ring at the car.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/interned_string.h"
#include "game/level/deco.h"
#include "game/level/trigger_base.h"

class RacerEntity;

namespace Json {
class Value;
}  // namespace Json

// The definition of a kind of pickup (data only; it answers GameEntity's type).
class CollectibleDef : public GameEntity {
 public:
  // Pickup kinds ("Type").
  enum Kind : int32_t {
    kCoins = 0,
    kNitro = 1,
    kWrench = 3,
    kPulse = 4,
    kRage = 5,
    kRandom = 6,
    kFuel = 8,
    kFuelHook = 9,
    kGold = 10,
    kCounted = 11,
    kSpeedLoss = 12,
    kBigNitro = 13,
    kSmallNitro = 14,
    kPoints = 15,
    kSpeedTrap = 16,
  };

  explicit CollectibleDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Init() override;
  void OnParamChanged(const kovo::String& name) override;

  const kovo::String& GetModelName() const { return model_; }
  int32_t GetKind() const { return kind_; }
  uint32_t GetShape() const { return shape_; }
  float GetCollectionSize() const { return collectionSize_; }
  const kovo::String& GetCollectParticle() const { return collectParticle_; }
  const kovo::String& GetAttachNode() const { return attachNode_; }
  const kovo::String& GetPickupSound() const { return pickupSound_; }
  const kovo::String& GetConstantParticle() const { return constantParticle_; }
  bool FollowsLane() const { return followLane_; }

 private:
  kovo::String model_;
  kovo::String collectParticle_;
  kovo::String attachNode_;
  kovo::String pickupSound_;
  kovo::String constantParticle_;
  int32_t kind_ = 0;
  uint32_t shape_ = 0;
  float collectionSize_ = 0.0f;
  bool useMultiMaterials_ = false;
  bool hasConstantParticle_ = false;
  bool followLane_ = false;
};

class Collectible : public TriggerBase {
 public:
  KOVO_TYPE(Collectible, TriggerBase)

  explicit Collectible(const orlet::RecordClass* recordClass) : TriggerBase(recordClass) {}
  ~Collectible() override;

  // The volume is built on activation, not here.
  void Init() override {}
  // Resolves "Def" unless one was given.
  void Start() override;
  kovo::String GetClassName() const override { return kovo::String("Collectible"); }
  // Activation: the volume of the definition (kinds 9 and 16 a unit box), clients the player and
  // the racers, updated and drawn. A collectible without a definition stays inactive.
  void SetHeld() override;
  void ClearHeld() override;
  // Enabling sets up the particles; disabling stops them.
  void SetEnabled(bool enabled) override;
  // Enter and exit events, the model's animation, the particles following the car.
  void Update() override;
  // The model (and its reflection with "RenderRfx") until collected; the fuel ring while it plays.
  void Render() override;
  void OnAnimationChanged() override;
  void OnTransformChanged(int32_t what) override;
  // The pickup: only the race's player car, once, not while its nitro ladder waits.
  void OnEnter(GameEntity* partner) override;
  void OnExit(GameEntity*) override {}

  void SetDefinition(CollectibleDef* definition) { definition_ = definition; }
  CollectibleDef* GetDefinition() const { return definition_; }
  const kovo::String& GetTemplateName() const { return templateName_; }
  void SetTemplateName(const kovo::String& name) { templateName_ = name; }
  bool IsCollected() const { return collected_; }
  // Drawn until collected; a speed trap always.
  bool IsDrawn() const;
  uint32_t GetRenderCount() const { return renderCount_; }
  kovo::scene::Model* GetModel() const { return model_.Get(); }
  ps::ParticleSystem* GetPickupParticle() const { return pickupParticle_.get(); }
  ps::ParticleSystem* GetConstantParticle() const { return constantParticle_.get(); }
  bool IsPickupParticleRunning() const { return pickupParticleRunning_; }
  kovo::scene::Model* GetFuelRing() const { return fuelRing_.Get(); }
  bool IsFuelRingPlaying() const { return fuelRingPlaying_; }

  // The record the fuel ring is made from, the coin particle under the fourth boost flag (a
  // global parameter naming it) and the pickup model's node a beaten speed trap's particle sits on.
  static constexpr const char* kFuelRingRecord = "Ring_Fuel";
  static constexpr const char* kFreemiumCoinParticle = "FreemiumCoinPickupPS";
  static constexpr const char* kSpeedometerNode = "prop_speedometer_fx";

  // The online configuration's "stuntsIncomes" reward of a kind ("coinSmall" "softCurrency",
  // "gold" "hardCurrency"); 0 when missing or not a number.
  static double ReadIncome(const char* item, const char* currency);
  // The same read from a configuration root (outside data): a value that is not a finite number,
  // or any level of the path that is missing or of another shape, gives 0.
  static double ReadIncomeFromRoot(const Json::Value& root, std::string_view item, std::string_view currency);

 private:
  // Where the pickup particle sits while it runs.
  enum class ParticleAnchor { kCar, kOwnModel };

  void ApplyEffect(RacerEntity* car);
  void SetUpParticles();
  void StopParticles();
  void UpdateParticles();
  // Starts the pickup particle at the car's attach node (or the model's speedometer node).
  void StartPickupParticle(RacerEntity* car, ParticleAnchor anchor);
  // The world position of the particle's anchor; false when the node is not there.
  bool GetAnchorPosition(RacerEntity* car, kovo::math::Vec3* position, kovo::math::Quaternion* rotation);
  void MakeFuelRing();
  void StartFuelRing();
  void RenderFuelRing();

  CollectibleDef* definition_ = nullptr;
  kovo::String templateName_;
  DecoModel model_;
  DecoModel fuelRing_;
  std::shared_ptr<ps::ParticleSystem> pickupParticle_;
  std::shared_ptr<ps::ParticleSystem> constantParticle_;
  kovo::String pickupParticleName_;
  kovo::String constantParticleName_;
  ParticleAnchor anchor_ = ParticleAnchor::kCar;
  float pickupHeight_ = 0.0f;
  int32_t pickupLane_ = 0;
  uint32_t renderCount_ = 0;
  bool collected_ = false;
  bool pickupParticleRunning_ = false;
  bool followsLane_ = false;
  bool fuelRingPlaying_ = false;
  bool renderReflection_ = false;
};
