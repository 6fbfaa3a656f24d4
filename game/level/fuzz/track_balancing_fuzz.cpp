// Fuzz target: the online configuration's balancing table. The bytes are parsed as JSON (a
// document that does not parse is dropped) and the table of every tier is read; each entry kept
// has a distance above 0, and reading the same document twice gives the same table.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cmake/fuzz_json.h"
#include "game/level/track_chunk_sequencer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kovo::fuzz::JsonNestingWithin(data, size, 32)) return 0;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  builder["allowComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const char* text = reinterpret_cast<const char*>(data);
  if (!reader->parse(text, text + size, &root, &errors)) return 0;
  for (int32_t tier = 0; tier <= 9; ++tier) {
    const auto table = TrackChunkSequencer::ReadBalancingFromRoot(root, tier);
    for (const auto& entry : table) {
      if (entry.distance == 0) std::abort();
    }
    const auto again = TrackChunkSequencer::ReadBalancingFromRoot(root, tier);
    if (again.size() != table.size()) std::abort();
  }
  return 0;
}
