#pragma once

// A level entity that runs its "OnTimer" script when its timer, armed by the level scripts,
// runs out. Disabling disarms it and stops its script threads.

#include <cstdint>
#include <memory>

#include "game/level/game_entity.h"

class TimerEntity : public GameEntity {
 public:
  // Keeps the GameEntity type identity.
  explicit TimerEntity(const orlet::RecordClass* recordClass);
  ~TimerEntity() override;

  void Init() override;
  void SetEnabled(bool enabled) override;
  void OnTimer() override;
  // Null when no script host existed at Init.
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }

  // The counter all timer entities share: each expiry adds one, the level's step sets it back to
  // 0 unless it is negative (a negative value, set by whoever holds it, stops the counting and
  // stays).
  static int32_t GetSharedCounter();
  static void SetSharedCounter(int32_t value);
  // The level's step: back to 0 unless negative.
  static void ResetSharedCounter();

 private:
  std::unique_ptr<ScriptComponent> scripts_;
};
