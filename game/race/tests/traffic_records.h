#pragma once

// A writer of traffic car definition records: every key of the definition class with its record
// type, set from a map of values; keys left out are absent from the record (and the class).

#include <map>
#include <string>
#include <vector>

#include "game/level/tests/level_test_support.h"
#include "game/race/tests/race_records.h"
#include "game/race/traffic_car_def.h"
#include "data/writers/orlet_file_writer.h"

namespace race_test {

inline const std::vector<KeyDef>& TrafficCarDefKeys() {
  using namespace orlet::test;
  static const std::vector<KeyDef> keys = {
      {"Model", kTString},           {"UseMultiMaterials", kTInt8},    {"Materials", kTPath},
      {"ReflectedModel", kTString},  {"ReflectedUseMultiMaterials", kTInt8}, {"ReflectedMaterials", kTPath},
      {"ShapeDefName", kTString},    {"Mass", kTFloat},                {"Speed", kTFloat},
      {"SpeedPercentage", kTFloat},  {"Friction", kTFloat},            {"IgnorePlayer", kTInt8},
      {"TimeAfterCrash", kTInt32},   {"BlinkingTime", kTInt32},        {"Unbreakable", kTInt8},
      {"UnbreakableCollision", kTInt32}, {"Landable", kTInt8},         {"FrontalCollision", kTInt32},
      {"SideCollision", kTInt32},    {"RearCollision", kTInt32},       {"RearSlowPercentage", kTFloat},
      {"WheelBase", kTFloat},        {"CenterOfMassOffsetFront", kTInt32}, {"CenterOfMassOffsetUp", kTInt32},
      {"HitEffectFrontBack", kTString}, {"HitEffectSides", kTString},  {"AlertArcRadius", kTFloat},
      {"AlertArcAngle", kTFloat},    {"AlertFlashTime", kTInt32},      {"AlertStartWithLightsOn", kTInt8},
      {"PassBySound", kTString},     {"PassByArcRadius", kTFloat},     {"PassByMinAngle", kTFloat},
      {"PassByMaxAngle", kTFloat},   {"PassByMinPlayerSpeed", kTFloat}, {"WheelDiameter", kTFloat},
      {"FrontalDecelaration", kTInt32}, {"FrontalDecelarationTime", kTInt32}, {"TakedownSpeedPerc", kTFloat},
      {"TakedownSpeedDistance", kTFloat}, {"TakedownTime", kTInt32},
      // Read by the car itself when it is activated.
      {"TexAnimation", kTString},    {"CastingShadows", kTInt8},       {"OverrideLODs", kTInt8},
      {"LOD1ScreenSize", kTFloat},   {"LOD2ScreenSize", kTFloat},      {"LOD3ScreenSize", kTFloat},
      {"LOD4ScreenSize", kTFloat},
  };
  return keys;
}

// A value of a definition key: numbers go by the key's type, text as a string.
struct DefValue {
  DefValue(double number) : number(number) {}  // NOLINT: table literals
  DefValue(const char* text) : text(text), isText(true) {}  // NOLINT
  double number = 0.0;
  std::string text;
  bool isText = false;
};
using DefValues = std::map<std::string, DefValue>;

inline void FillTrafficCarDef(TuningRecord& record, const DefValues& values) {
  for (const auto& [key, value] : values) {
    uint32_t type = 0;
    for (const KeyDef& def : TrafficCarDefKeys()) {
      if (def.name == key) type = def.type;
    }
    if (value.isText) {
      record.SetString(key, value.text);
    } else if (type == orlet::test::kTFloat) {
      record.SetFloat(key, static_cast<float>(value.number));
    } else if (type == orlet::test::kTInt8) {
      record.Set(key, ParamWriter().Int8(static_cast<int8_t>(value.number)));
    } else {
      // Unsigned keys above 2^31 keep their bits.
      const int64_t whole = static_cast<int64_t>(value.number);
      record.Set(key, ParamWriter().Int32(static_cast<int32_t>(static_cast<uint32_t>(whole))));
    }
  }
}

// A loaded definition named "tuning" of the values.
struct LoadedTrafficDef : LoadedRecord<TrafficCarDef> {
  explicit LoadedTrafficDef(const DefValues& values)
      : LoadedRecord<TrafficCarDef>("TrafficCarDef", TrafficCarDefKeys(),
                                    [&values](TuningRecord& record) { FillTrafficCarDef(record, values); }) {}
};

}  // namespace race_test
