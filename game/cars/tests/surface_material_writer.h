#pragma once

// Surface materials for the car tests: physics material records with their vibration values,
// speed-band limits (percent) and effect lists, loaded into a database of their own (they register
// in the level's material registry by id).

#include <string>
#include <vector>

#include "game/level/physics_material.h"
#include "game/level/tests/record_fixture.h"

namespace kovo::cars::test {

struct SurfaceRecord {
  std::string name;
  int32_t id = 0;
  float vibrationStartPercent = 0.0f;
  float vibrationStrengthPercent = 0.0f;
  std::vector<float> speedLimitsPercent = {30.0f, 60.0f, 90.0f};
  // Effect names: "<prefix>V<band>E<variant>" of the record's name, for every band and variant.
  bool effects = true;
};

class SurfaceMaterials {
 public:
  static constexpr const char* kPrefixes[4] = {"TyreParticle", "DriftParticle", "SwitchingLane",
                                               "ChassisGroundParticle"};

  // The effect name a record carries for a prefix, band and variant.
  static std::string EffectName(const std::string& record, const char* prefix, int band, int variant) {
    return record + "_" + prefix + "V" + std::to_string(band) + "E" + std::to_string(variant) + ".ps";
  }

  bool Load(const std::vector<SurfaceRecord>& surfaces) {
    std::vector<orlet::test::LibraryFileWriter::Def> defs = {{"CollisionMaterial", orlet::test::kTInt32},
                                                             {"VibrationStartSpeedPrct", orlet::test::kTFloat},
                                                             {"VibrationStrengthPrct", orlet::test::kTFloat},
                                                             {"SpeedMax0", orlet::test::kTFloat},
                                                             {"SpeedMax1", orlet::test::kTFloat},
                                                             {"SpeedMax2", orlet::test::kTFloat}};
    for (const char* prefix : kPrefixes) {
      for (int band = 0; band < 3; ++band) {
        for (int variant = 0; variant < 2; ++variant) {
          defs.push_back({std::string(prefix) + "V" + std::to_string(band) + "E" + std::to_string(variant),
                          orlet::test::kTString});
        }
      }
    }
    records.library.AddClass("PhysicsMaterialDef", 0, defs);
    level_test::FolderWriter top("Surfaces");
    for (const SurfaceRecord& surface : surfaces) {
      level_test::EntityWriter record(surface.name);
      record.Param(orlet::test::ParamWriter().Int32(surface.id))
          .Param(orlet::test::ParamWriter().Float(surface.vibrationStartPercent))
          .Param(orlet::test::ParamWriter().Float(surface.vibrationStrengthPercent));
      for (size_t i = 0; i < 3; ++i) {
        orlet::test::ParamWriter limit;
        if (i < surface.speedLimitsPercent.size()) limit.Float(surface.speedLimitsPercent[i]);
        record.Param(limit);
      }
      for (const char* prefix : kPrefixes) {
        for (int band = 0; band < 3; ++band) {
          for (int variant = 0; variant < 2; ++variant) {
            record.Param(orlet::test::ParamWriter().Str(surface.effects ? EffectName(surface.name, prefix, band, variant)
                                                                        : std::string()));
          }
        }
      }
      top.AddEntity("PhysicsMaterialDef", record);
    }
    return records.Load(top);
  }

  level_test::RecordFixture records;
};

}  // namespace kovo::cars::test
