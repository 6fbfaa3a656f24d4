#pragma once

// The visual definition record: one paint or look of a car (model, materials, level-of-detail
// sizes, paint category, light and trail data, an optional fixed paint colour).

#include "game/cars/car_definitions.h"

namespace kovo::cars {

class CarVisualDef : public CarRecordBase {
 public:
  KOVO_TYPE(CarVisualDef, CarRecordBase)
  explicit CarVisualDef(const orlet::RecordClass* recordClass) : CarRecordBase(recordClass) {}
  bool SaveSnapshot(stream::IWriteStream&) override { return false; }
  bool LoadSnapshot(stream::IStream&) override { return true; }
};

}  // namespace kovo::cars
