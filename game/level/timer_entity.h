#pragma once

// A level entity that runs its "OnTimer" script when its timer, armed by the level scripts,
// runs out. Disabling disarms it and stops its script threads.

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
  EntityScriptSet* GetScriptSet() override { return scripts_.get(); }

 private:
  std::unique_ptr<EntityScriptSet> scripts_;
};
