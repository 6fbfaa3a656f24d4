#pragma once

// The placed-object kind that is part of a chunk's layout rather than spawned: the level's
// entity list keeps references to such objects but never destroys them.

#include "game/level/game_entity.h"

class Unbreakable : public GameEntity {
 public:
  KOVO_TYPE(Unbreakable, GameEntity)

  explicit Unbreakable(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
};
