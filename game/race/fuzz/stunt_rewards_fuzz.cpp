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
  if (!kovo::fuzz::JsonNestingWithin(data, size, 32)) return 0;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  builder["allowComments"] = false;
  static const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const char* text = reinterpret_cast<const char*>(data);
  if (!reader->parse(text, text + size, &root, &errors)) return 0;
  StuntRewards rewards;
  rewards.ReadFrom(root);
  return 0;
}
