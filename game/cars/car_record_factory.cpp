/*
 * Turns a record class into a new car object by comparing the class's name with a fixed list of
 * keys. AddCarRecordKeys and CarRecordFactory both go through CreateCarRecord, so the two routes
 * agree on those keys. The key "CarVisual" is registered with the level only: CarRecordFactory
 * passes it to its fallback.
 */
#include "game/cars/car_record_factory.h"

#include "game/cars/ai_input_def.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/player_input.h"
#include "game/level/entity_factory.h"
#include "libs/orlet/record_class.h"

namespace kovo::cars {

orlet::DataEntity* CreateCarRecord(const orlet::RecordClass* recordClass) {
  if (recordClass == nullptr) return nullptr;
  const String& key = recordClass->GetName();
  if (key == "CarDef") return new CarDefEntity(recordClass);
  if (key == "CarChassisDef") return new CarChassisDef(recordClass);
  if (key == "CarPhysicsDef") return new CarPhysicsDef(recordClass);
  if (key == "CarVisualDef") return new CarVisualDef(recordClass);
  if (key == "AiInputDef") return new AiInputDef(recordClass);
  if (key == "PlayerInputDef") return new PlayerInputDef(recordClass);
  return nullptr;
}

void AddCarRecordKeys(LevelEntityFactory& factory) {
  for (const char* key : {"CarDef", "CarChassisDef", "CarPhysicsDef", "CarVisualDef", "AiInputDef", "PlayerInputDef"}) {
    // A key listed here needs its own branch in CreateCarRecord, or the level would get null for
    // it.
    factory.AddKey(key, [](const orlet::RecordClass* recordClass) { return CreateCarRecord(recordClass); });
  }
  // The class of every car the race spawns.
  factory.AddKey("CarVisual", [](const orlet::RecordClass* recordClass) -> orlet::DataEntity* {
    return new CarVisualEntity(recordClass);
  });
}

orlet::DataEntity* CarRecordFactory::Create(const orlet::RecordClass* recordClass) {
  if (orlet::DataEntity* record = CreateCarRecord(recordClass)) return record;
  // Also reached for a null class, which the fallback then receives as it is.
  return fallback_ != nullptr ? fallback_->Create(recordClass) : nullptr;
}

}  // namespace kovo::cars
