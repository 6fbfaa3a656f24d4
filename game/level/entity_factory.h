#pragma once

// The level's factory of game entities: creates the class of a record by its type key (the
// record class name). A record class of the plain kind (1) gets a plain GameEntity; a key it
// does not know gets nothing (the database decides what to do with the record). Later
// subsystems add keys.

#include <functional>
#include <string>
#include <unordered_map>

#include "libs/orlet/database.h"

class GameEntity;

class LevelEntityFactory : public orlet::EntityFactory {
 public:
  using Maker = std::function<orlet::DataEntity*(const orlet::RecordClass*)>;
  // The record-class kind of plain entities.
  static constexpr uint8_t kPlainEntityKind = 1;

  // With the keys of the world entities.
  LevelEntityFactory();

  orlet::DataEntity* Create(const orlet::RecordClass* recordClass) override;
  // Adds or replaces the class made for a type key (letter case ignored).
  void AddKey(const kovo::String& key, Maker maker);
  bool HasKey(const kovo::String& key) const;

 private:
  std::unordered_map<kovo::String, Maker> makers_;
};

// The type key's entity of the world-entity keys, or null for another key.
GameEntity* CreateWorldEntity(const kovo::String& key, const orlet::RecordClass* recordClass);
