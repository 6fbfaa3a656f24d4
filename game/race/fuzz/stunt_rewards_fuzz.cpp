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
// deeper than the limit are left out before they reach the parser. Brackets inside strings do not
// count (the reader takes a string to its closing quote, skipping escaped characters); comments
// are switched off in the reader, so no bracket hides in one.
bool NestingWithin(const uint8_t* data, size_t size, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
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
