// The live events' readers beside plain baselines: the restrictions of 100 events of ten rules
// each beside JsonCpp parsing the same rule texts alone, HashTextNoCase beside plain MurmurHash2 on
// the same bytes (both as bytes per second), and the daily events' per-frame update with 20
// events (reported beside the 33 ms frame as "of_frame").

#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/profile/player_profile.h"

namespace {

using kovo::profile::LiveEvent;

// The pieces join into one JSON array. Rules differ in length, and their operands come both as
// strings and as numbers, so evaluating them covers both forms.
const char* kRules =
    R"([["stars", ">=", "10"], ["coins", ">=", 100], ["cash", "<", "5000"], ["league", ">=", 1],)"
    R"( ["car", "fox", "owned"], ["cars_of_brand", "Ford", ">=", 1], ["tier", ">=", 0],)"
    R"( ["total_transactions", "<=", "3"], ["league_points_week", ">=", 0], ["cash_spent", "<", 99]])";

std::vector<LiveEvent> Events(int count) {
  std::vector<LiveEvent> events(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    events[static_cast<size_t>(i)].id = "event_" + std::to_string(i);
    events[static_cast<size_t>(i)].end = 2'000'000'000;
    events[static_cast<size_t>(i)].status = "started";
    events[static_cast<size_t>(i)].attributes["_Restrictions"] = kRules;
    events[static_cast<size_t>(i)].attributes["_ChallengeObjective"] = "nearmiss|metersCovered";
  }
  return events;
}

void BM_GetFailedRestrictions(benchmark::State& state) {
  kovo::profile::PlayerProfile profile;
  // Gives the "car" rule for "fox" a car to find; the rest of the profile stays as constructed.
  profile.GetInventory().AddCar("fox");
  const std::vector<LiveEvent> events = Events(100);
  for (auto _ : state) {
    for (const LiveEvent& event : events) {
      benchmark::DoNotOptimize(profile.GetEventDefinition().GetFailedRestrictions(&event));
    }
  }
}
BENCHMARK(BM_GetFailedRestrictions);

void BM_JsonCppParseRulesAlone(benchmark::State& state) {
  const std::vector<LiveEvent> events = Events(100);
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  // The reader is built once, outside the loop, so the time is parsing alone. Each iteration
  // parses the same 100 texts that BM_GetFailedRestrictions handles, so the two times can be
  // compared directly.
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    for (const LiveEvent& event : events) {
      const std::string& text = event.attributes.at("_Restrictions");
      Json::Value value;
      std::string errors;
      benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &value, &errors));
    }
  }
}
BENCHMARK(BM_JsonCppParseRulesAlone);

std::string HashBytes() {
  std::string text(1 << 16, 'a');
  // Steps through all 52 characters from 'A' to 't', since 7 and 52 share no factor: 'A', 'H', 'O'
  // and so on. The text thus mixes upper case, lower case and the signs between them, which gives
  // the case folding real work.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + (i * 7) % 52);
  return text;
}

void BM_HashTextNoCase(benchmark::State& state) {
  const std::string text = HashBytes();
  for (auto _ : state) benchmark::DoNotOptimize(kovo::profile::HashTextNoCase(text, kovo::profile::kNameHashSeed));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HashTextNoCase);

// MurmurHash2 as published, without the case folding.
uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed) {
  constexpr uint32_t m = 0x5BD1E995;
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  const auto* data = static_cast<const unsigned char*>(key);
  while (length >= 4) {
    uint32_t k;
    // memcpy reads four bytes at any alignment, in the machine's own byte order.
    std::memcpy(&k, data, 4);
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = (h * m) ^ k;
    data += 4;
    length -= 4;
  }
  // Handles the 1 to 3 bytes left over; each case falls into the next, so the multiply in case 1
  // runs once for any tail. With no tail nothing happens, as with the 65,536 bytes of HashBytes.
  switch (length) {
    case 3: h ^= static_cast<uint32_t>(data[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint32_t>(data[1]) << 8; [[fallthrough]];
    case 1: h ^= data[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

void BM_PlainMurmurHash2(benchmark::State& state) {
  const std::string text = HashBytes();
  for (auto _ : state) benchmark::DoNotOptimize(MurmurHash2(text.data(), text.size(), kovo::profile::kNameHashSeed));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainMurmurHash2);

// An event service that loads every saved event at once as a running event.
class RunningEvents final : public kovo::profile::OfflineLiveOpsLinks {
 public:
  void LoadEvent(const std::string& id, LoadDone done) override {
    // Answers before returning, so the caller's callback runs inside its own LoadEvent call. The
    // event also carries the ten rules and the objective from Events.
    LiveEvent event = Events(1)[0];
    event.id = id;
    event.category = "dailyChallengeEvent_ALL";
    done(kovo::profile::kEventLoaded, event);
  }
  int32_t SearchPattern(const std::string&, const std::string&) override { return 0; }
};

void BM_DailyEventMgrUpdate20Events(benchmark::State& state) {
  // Declared before the profile, which keeps a pointer to it, so it is destroyed after the
  // profile.
  RunningEvents links;
  kovo::profile::PlayerProfile profile;
  profile.SetLiveOpsLinks(&links);
  Json::Value saved(Json::arrayValue);
  // Indexing past the end grows the JSON array, leaving 20 entries with distinct ids.
  for (int i = 0; i < 20; ++i) saved[i]["currentLeagueEventId"] = "saved_" + std::to_string(i);
  profile.GetDailyEvents().Load(saved);
  profile.GetDailyEvents().Update(33);  // the first update searches
  for (auto _ : state) profile.GetDailyEvents().Update(33);
  // The flags turn the value into time / (iterations * 0.033), the share of a frame one update
  // takes: 33 microseconds per update would show as 0.001.
  state.counters["of_frame"] =
      benchmark::Counter(0.033, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DailyEventMgrUpdate20Events);

}  // namespace

BENCHMARK_MAIN();
