#pragma once

// What the level records need of the race code, which lives above this library: the race
// manager's checkpoint notice and the question whether an entity is a racer. The race manager
// installs its link; without one the notices are dropped.

class Checkpoint;
class GameEntity;

class RaceManagerLink {
 public:
  virtual ~RaceManagerLink() = default;
  // The entity as a racer, or null when it is not one.
  virtual GameEntity* AsRacer(GameEntity* entity) = 0;
  // A racer (null for a non-racer) passed the checkpoint.
  virtual void OnCheckpoint(Checkpoint* checkpoint, GameEntity* racer) = 0;
  // The player's car, null when there is no player racer.
  virtual GameEntity* GetPlayerCar() { return nullptr; }
  // Whether the entity is still a live car of the race: a racer, or a traffic car the level lists.
  virtual bool IsLiveCar(const GameEntity* entity) { (void)entity; return false; }

  // The installed link, or null.
  static RaceManagerLink* Get();
  static void Set(RaceManagerLink* link);
};
