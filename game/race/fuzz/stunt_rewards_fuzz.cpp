// Fuzz target: any configuration text, once parsed, must give stunt rewards without crashing or
// throwing, whatever the shape of its values.

#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/race/stunt_rewards.h"

namespace {

// JsonCpp throws past its stack limit, and this program is built without exceptions: texts nested
// deeper than the limit are left out before they reach the parser (brackets inside strings are
// counted too, which only ever leaves out more).
bool NestingWithin(const uint8_t* data, size_t size, int limit) {
  int depth = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '[' || data[i] == '{') {
      if (++depth > limit) return false;
    } else if ((data[i] == ']' || data[i] == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!NestingWithin(data, size, 32)) return 0;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  static const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const char* text = reinterpret_cast<const char*>(data);
  if (!reader->parse(text, text + size, &root, &errors)) return 0;
  StuntRewards rewards;
  rewards.ReadFrom(root);
  return 0;
}
