#pragma once

// Small pieces of the level's world: the ambient sound volume, the plain marker and the
// player-damage flag that damaging objects embed.

#include <cstdint>

#include "engine/stream/type_id.h"
#include "game/level/trigger_base.h"

// A volume that plays one ambient sound event while a camera is inside it.
class AmbientSoundEntity : public TriggerBase {
 public:
  KOVO_TYPE(AmbientSoundEntity, TriggerBase)

  explicit AmbientSoundEntity(const orlet::RecordClass* recordClass) : TriggerBase(recordClass) {}

  void Init() override;
  void OnEnter(GameEntity* partner) override;
  void OnExit(GameEntity* partner) override;
  kovo::String GetClassName() const override { return kovo::String("triggerBase"); }

  int32_t GetSoundId() const { return soundId_; }
  const kovo::String& GetSoundEvent() const { return soundEvent_; }
  uint32_t GetFadeInMs() const { return fadeInMs_; }
  uint32_t GetFadeOutMs() const { return fadeOutMs_; }

 private:
  int32_t soundId_ = -1;
  kovo::String soundEvent_;
  uint32_t fadeInMs_ = 0;
  uint32_t fadeOutMs_ = 0;
};

// A named transform that scripts and other entities look up.
class Marker : public GameEntity {
 public:
  KOVO_TYPE(Marker, GameEntity)

  explicit Marker(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
};

// The damage flag of an object that hurts the player's car: set by the car's collision handling,
// it lapses 500 ms after the last set unless held.
class PlayerDamager {
 public:
  KOVO_TYPE_ROOT(PlayerDamager)

  static constexpr uint32_t kLapseMs = 500;

  virtual ~PlayerDamager() = default;

  void Reset();
  // Counts the frame step while damaging and not held.
  void Update();
  // Restarts the lapse while damaging; damaging or held.
  bool IsDamaging();
  void SetDamaging(bool damaging, bool held);
  PlayerDamager* GetPlayerDamager() { return this; }

  uint32_t GetElapsedMs() const { return elapsedMs_; }
  // The flags as they are, without restarting the lapse.
  bool IsActive() const { return damaging_ || held_; }
  bool IsHeld() const { return held_; }

 private:
  bool damaging_ = false;
  uint32_t elapsedMs_ = 0;
  bool held_ = false;
};
