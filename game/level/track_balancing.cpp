// The tier's balancing table read from the online configuration's JSON (outside data): only
// whole counts are taken, never through JsonCpp's throwing conversions.

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

#include "game/level/track_chunk_sequencer.h"

namespace {

// An integer >= 0 that fits 32 bits.
bool ReadCount(const Json::Value& value, uint32_t* out) {
  if (value.isUInt()) {
    *out = value.asUInt();
    return true;
  }
  if (value.isInt() && value.asInt() >= 0) {
    *out = static_cast<uint32_t>(value.asInt());
    return true;
  }
  return false;
}

constexpr std::string_view kBalancing = "tournamentBalancing";

}  // namespace

std::vector<TrackChunkSequencer::Balancing> TrackChunkSequencer::ReadBalancing(const Json::Value& tournamentBalancing,
                                                                               int32_t tier) {
  std::vector<Balancing> table;
  if (!tournamentBalancing.isObject()) return table;
  const std::string key = "tier" + std::to_string(tier >= 1 && tier <= 8 ? tier : 1);
  const Json::Value* entries = tournamentBalancing.find(key.data(), key.data() + key.size());
  if (entries == nullptr || !entries->isArray()) return table;
  for (Json::ArrayIndex i = 0; i < entries->size(); ++i) {
    const Json::Value& element = (*entries)[i];
    if (!element.isObject()) continue;
    Balancing entry;
    if (!ReadCount(element["distance"], &entry.distance) || !ReadCount(element["time"], &entry.time)) continue;
    // A checkpoint 0 further than the last would never move the cursors.
    if (entry.distance == 0) continue;
    table.push_back(entry);
  }
  return table;
}

std::vector<TrackChunkSequencer::Balancing> TrackChunkSequencer::ReadBalancingFromRoot(const Json::Value& root,
                                                                                       int32_t tier) {
  if (!root.isObject()) return {};
  const Json::Value* balancing = root.find(kBalancing.data(), kBalancing.data() + kBalancing.size());
  return balancing != nullptr ? ReadBalancing(*balancing, tier) : std::vector<Balancing>{};
}

