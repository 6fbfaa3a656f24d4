// Fuzz target: any configuration text, once parsed, must give stunt rewards without crashing or
// throwing, whatever the shape of its values.

#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cmake/fuzz_json.h"
#include "game/race/stunt_rewards.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value root;
  if (!kovo::fuzz::ParseFuzzJson(data, size, &root)) return 0;
  StuntRewards rewards;
  rewards.ReadFrom(root);
  return 0;
}
