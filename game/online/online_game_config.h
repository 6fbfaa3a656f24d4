#pragma once

// The online game configuration as the race tuning reads it: one JSON root for the process,
// null until the online layer has fetched and parsed a configuration.

#include <json/value.h>

#include <cstdint>

class OnlineGameConfig {
 public:
  static const Json::Value& GetRoot();
  static void SetRoot(Json::Value root);
  // A perk value of the current car, else the fallback; the online layer sets the car's perks.
  static float GetCurrentCarPerkValue(int32_t perk, float fallback);
  static void SetCurrentCarPerk(int32_t perk, float value);
  static void ClearCurrentCarPerks();
};
