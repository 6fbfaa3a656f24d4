#pragma once

// The online game configuration as the race tuning reads it: one JSON root for the process,
// null until the online layer has fetched and parsed a configuration.

#include <json/value.h>

class OnlineGameConfig {
 public:
  static const Json::Value& GetRoot();
  static void SetRoot(Json::Value root);
};
