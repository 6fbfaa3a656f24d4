#pragma once

// A group of entities moved, restarted and shown together, and a way to turn a list of level
// records into a group of live breakables. The members collected from the record belong to the
// level; the breakables the set builds belong to the set.

#include <memory>
#include <vector>

#include "game/level/game_entity.h"

class Breakable;

class EntitySet : public GameEntity {
 public:
  KOVO_TYPE(EntitySet, GameEntity)

  explicit EntitySet(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
  // Destroys the breakables the set built (off the level's auto-activation first).
  ~EntitySet() override;

  // Collects "entities", each disabled and hidden, then disables the set.
  void Start() override;
  // Moves every member by the set's change of position, restarts it and makes it render.
  void SetPosition(const kovo::math::Vec3& position) override;
  // Names the set from the process-wide counter and builds a live breakable copy of each entity,
  // named "<set>_<next counter value>", registered with the level's auto-activation as inactive.
  void CloneFrom(const std::vector<GameEntity*>& list);
  using GameEntity::CloneFrom;

  const std::vector<GameEntity*>& GetMembers() const { return members_; }

 private:
  std::vector<GameEntity*> members_;
  std::vector<std::unique_ptr<Breakable>> owned_;
};
