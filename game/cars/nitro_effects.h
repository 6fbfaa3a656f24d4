#pragma once

// The boost effects of a car: one of five effect modes chosen from the car's state every frame
// (0 none, 1 nitro, 2 the nitro ladder waiting for its first step, 3 rage, 4 the start boost),
// cross-faded by an intensity and a blend, drawn on the model's exhaust points ("nitro_dummy_1",
// "nitro_dummy_2") and envelope point ("nitro_envelope"): particles, exhaust models turned to the
// camera, envelope models around the car, and for the best boost a change of the car's material.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "game/app/model_utils.h"

namespace ps {
class ParticleSystem;
}  // namespace ps

namespace kovo::scene {
class Model;
class Node;
}  // namespace kovo::scene

class Deco;

namespace kovo::cars {

class CarVisualEntity;
class NitroLadder;

class NitroEffects {
 public:
  enum Mode : int32_t { kNone = 0, kNitro = 1, kWaiting = 2, kRage = 3, kStartBoost = 4 };
  enum Variant : int32_t { kLow = 0, kMedium = 1, kBest = 2 };
  static constexpr int32_t kStartBoostMs = 2000;

  using ParticleSystemPtr = std::shared_ptr<ps::ParticleSystem>;
  // The particle systems of a mode's slot: the first and third follow exhaust point 1, the
  // second and fourth exhaust point 2, the fifth the envelope point.
  static constexpr int32_t kSlotSystems = 6;
  using SlotSystems = std::array<ParticleSystemPtr, kSlotSystems>;
  // The level entities that only serve as templates of the effects' models.
  static constexpr const char* kTemplateNames[7] = {"Envelope_RageTrails", "Nitro1", "Nitro2", "Nitro3",
                                                   "Nitro_envelope_1", "Nitro_envelope_2", "Nitro_envelope_3"};

  NitroEffects(scene::Model* model, NitroLadder* ladder, CarVisualEntity* car);
  ~NitroEffects();
  NitroEffects(const NitroEffects&) = delete;
  NitroEffects& operator=(const NitroEffects&) = delete;

  // The mode a car's state asks for, first match: rage, a waiting ladder, a nitro level, the
  // start boost, none.
  static int32_t ChooseMode(bool rage, bool ladderWaiting, int32_t ladderLevel, int32_t startBoostMs);
  // The flames of a boost factor, compared exactly with the two tuning values.
  static int32_t ChooseVariant(float boostFactor, float bestBoost, float mediumBoost);

  // Per frame: the mode and the drawing of its slot.
  void Update();
  // Per update of the focused car: the timer and the fades.
  void Step(int32_t dtMs);
  // The start quick-time event's boost: the start-boost mode for 2000 ms.
  void StartIntroBoost();
  // The speed lines ahead of the car (nitro's): on or off, started with the body's velocity.
  void SetSpeedLines(bool on);
  // Disables and hides the template entities of the current level, so they never show.
  static void HideTemplates();
  // The models of a mode's slot: the exhaust models at points 1 and 2, slot 1's envelope choices
  // (best, medium), the envelopes shown at envelope points 1 and 2, and the "AlphaScale"
  // parameters of its exhaust models (collected, not driven) and of its envelopes (set to the
  // slot's drawing value).
  struct SlotModels {
    std::array<scene::Model*, 2> exhaust{};
    std::array<scene::Model*, 2> choices{};
    std::array<scene::Model*, 2> envelopes{};
    std::vector<ModelUtils::MaterialParameterSlot> exhaustAlpha;
    std::vector<ModelUtils::MaterialParameterSlot> envelopeAlpha;
  };
  const SlotModels& GetSlotModels(int32_t mode) const { return models_[static_cast<size_t>(SlotIndex(mode))]; }
  bool IsMaterialSwitched() const { return materialSwitched_; }
  // The flare billboards at the two exhaust points (copies of the level's
  // "Nitro_Flare_GPUBillboard", owned), shown only while the nitro burns; null without that entity.
  Deco* GetFlare(int32_t side) const { return flares_[static_cast<size_t>(side)]; }

  const SlotSystems& GetSlotSystems(int32_t mode) const { return slots_[static_cast<size_t>(SlotIndex(mode))]; }
  ps::ParticleSystem* GetSpeedLines() const { return speedLines_.get(); }

  int32_t GetMode() const { return mode_; }
  int32_t GetVariant() const { return variant_; }
  bool IsBestBoost() const { return bestBoost_; }
  int32_t GetStartBoostTimer() const { return startBoostMs_; }
  float GetIntensity() const { return intensity_.current; }
  // The slots drawn by the last Update, with their values.
  const std::vector<std::pair<int32_t, float>>& GetDraws() const { return draws_; }
  scene::Node* GetExhaustNode(int32_t side) const { return exhaust_[static_cast<size_t>(side)]; }
  scene::Node* GetEnvelopeNode() const { return envelope_; }

 private:
  void Draw(int32_t mode, float value);
  void Enter(int32_t mode);
  // Modes 1 to 4 have slots 0 to 3; anything else reads slot 0.
  static int32_t SlotIndex(int32_t mode) { return mode >= kNitro && mode <= kStartBoost ? mode - 1 : 0; }
  void StartSlot(int32_t mode);
  void StopSlot(int32_t mode);
  void PlaceSpeedLines();
  void BuildModels();
  void DrawModels(int32_t mode, float value);
  void SwitchBestBoostMaterial();
  void RestoreMaterial();
  void BuildFlares();
  void ShowFlares(bool shown);
  scene::Model* MakeModel(const char* entityName);

  scene::Model* model_;
  NitroLadder* ladder_;
  CarVisualEntity* car_;
  std::array<scene::Node*, 2> exhaust_{};
  scene::Node* envelope_ = nullptr;
  kovo::SmoothedFloat intensity_{0.0f, 1200};
  kovo::SmoothedFloat blend_{0.0f, 200};
  kovo::SmoothedFloat scale_{1.0f, 200};
  int32_t mode_ = kNone;
  int32_t entered_ = kNone;
  int32_t variant_ = kLow;
  int32_t startBoostMs_ = 0;
  bool bestBoost_ = false;
  std::vector<std::pair<int32_t, float>> draws_;
  std::array<SlotSystems, 4> slots_{};
  // The nitro flames by variant (low, medium, high), one per exhaust point.
  std::array<std::array<ParticleSystemPtr, 2>, 3> flames_{};
  ParticleSystemPtr speedLines_;
  std::array<SlotModels, 4> models_{};
  // Every model instance made here, released to the model manager at the end.
  std::vector<scene::Model*> owned_;
  std::array<math::Quaternion, 2> facing_{};
  std::array<Deco*, 2> flares_{};
  bool materialSwitched_ = false;
};

}  // namespace kovo::cars
