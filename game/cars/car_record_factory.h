#pragma once

// Makes the car records by their type keys ("CarDef", "CarChassisDef", "CarPhysicsDef",
// "CarVisualDef", "AiInputDef", "PlayerInputDef"), for the level's entity factory and for car libraries.

#include "libs/orlet/database.h"

class LevelEntityFactory;

namespace kovo::cars {

// A new record of the class's type key; null for any other key.
orlet::DataEntity* CreateCarRecord(const orlet::RecordClass* recordClass);

// Adds the car records' type keys to the level's entity factory.
void AddCarRecordKeys(LevelEntityFactory& factory);

// An entity factory of the car records that hands other keys to a fallback (null: skipped).
class CarRecordFactory : public orlet::EntityFactory {
 public:
  explicit CarRecordFactory(orlet::EntityFactory* fallback = nullptr) : fallback_(fallback) {}
  orlet::DataEntity* Create(const orlet::RecordClass* recordClass) override;

 private:
  orlet::EntityFactory* fallback_;
};

}  // namespace kovo::cars
