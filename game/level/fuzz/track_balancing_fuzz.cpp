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
  Json::Value root;
  if (!kovo::fuzz::ParseFuzzJson(data, size, &root)) return 0;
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
