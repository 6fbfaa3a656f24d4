#pragma once

// The visual definition record: one paint or look of a car (model, materials for the normal,
// ghost and reflection passes, level-of-detail sizes, paint category, light and trail data and an
// optional fixed paint colour). The car's visual entity builds its model from it.

#include "engine/core/math.h"
#include "game/cars/car_definitions.h"
#include "libs/orlet/path.h"

namespace kovo::cars {

class CarVisualDef : public CarRecordBase {
 public:
  KOVO_TYPE(CarVisualDef, CarRecordBase)
  explicit CarVisualDef(const orlet::RecordClass* recordClass) : CarRecordBase(recordClass) {}

  void Init() override;
  // Live tuning: re-reads the group of the parameter named (ASCII case ignored).
  void OnParamChanged(const String& name) override;
  bool SaveSnapshot(stream::IWriteStream&) override { return false; }
  bool LoadSnapshot(stream::IStream&) override { return true; }

  void ReadParams(const orlet::DataEntity& record);
  // The colour that stands for this paint: the fixed colour when set, else the first three
  // components of "paintColor" in the first pass of the "exterior" material; (0, 0, 0) when there
  // is no such material, its record did not resolve, or it has no such parameter.
  math::Vec3 GetPaintColor() const;

  String model;
  String secondModel;
  MaterialList materials;
  MaterialList ghostMaterials;
  String reflectedModel;
  MaterialList reflectedMaterials;
  bool overrideLODs = false;
  float lodScreenSize[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  String colorCategory;
  bool overwriteRGBColor = false;
  math::Vec3 overwrittenRGBColor;
  orlet::Path frontLights;
  orlet::Path backLights;
  orlet::DataEntity* trailData = nullptr;

 private:
  void ReadMaterials(const orlet::DataEntity& record);
  void ReadReflectedMaterials(const orlet::DataEntity& record);
};

}  // namespace kovo::cars
