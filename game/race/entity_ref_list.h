#pragma once

// The entities the level spawns at run time on the chunks of the endless track: traffic cars and
// the other dynamic objects of the chunks, in the order they were added. The list owns every
// entry that is not an Unbreakable: removing such an entry destroys the entity.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"

class GameEntity;
class TrafficCar;

class EntityRefList {
 public:
  // How Add treats the entity.
  enum AddMode : int32_t {
    kListAndActivate = 0,  // listed once; auto-activated unless a traffic car
    kListOnly = 1,
    kActivateOnly = 2,
  };

  EntityRefList() = default;
  ~EntityRefList();
  EntityRefList(const EntityRefList&) = delete;
  EntityRefList& operator=(const EntityRefList&) = delete;

  void Add(GameEntity* entity, int32_t mode);
  // Takes the entity out of the list and destroys it; an entity that is not listed is destroyed
  // too (the track hands back what it spawned). An Unbreakable is only taken out: its owner
  // frees it.
  void Remove(GameEntity* entity);
  // Destroys every owned entry, drops the Unbreakable ones; the list ends empty.
  void Purge();
  // Destroys and unlists every traffic car on that lane.
  void RemoveOnLane(int32_t lane);
  // Destroys and unlists every traffic car spawned on that chunk.
  void RemoveTrafficOfChunk(int32_t chunkIndex);
  // Hides every listed traffic car (off the level's render list with it); it stays listed.
  void HideTraffic();
  // The first traffic car of that name (the interned string itself), or null.
  TrafficCar* FindTrafficCar(const kovo::String& name) const;
  // Hands the blast to every listed traffic car.
  void ApplyBlast(const kovo::math::Vec3& position, bool flag);

  const std::vector<GameEntity*>& GetEntries() const { return entries_; }
  bool Contains(const GameEntity* entity) const;

  // Off the level's render, update and auto-activated lists, hidden, disabled, parameters
  // cleared, deleted.
  static void DestroyEntity(GameEntity* entity);

 private:
  template <class Pred>
  void DestroyWhere(Pred pred);

  std::vector<GameEntity*> entries_;
};
