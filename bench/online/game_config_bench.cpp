// The online game configuration: Parse of a 500 KB configuration (the merge over the built-in
// tree included) against JsonCpp's parse of the same text alone.
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <memory>
#include <sstream>
#include <string>

#include "game/online/online_game_config.h"

namespace {

struct BenchConfig : OnlineGameConfig {};

// About 500 KB: cars with their perk sentences, prices and stat lists, and quests.
const std::string& ServerConfiguration() {
  // Built on the first call and shared by reference afterwards. A car takes about 140 bytes and a
  // quest about 70, so 2300 of each give roughly 480 KB.
  static const std::string text = [] {
    std::ostringstream out;
    // Leaves four objects open: the root, "game", "_gameConfig" and "cars". The text before the
    // quests closes "cars", and the final "]}}}" closes the quest list and the other three.
    out << R"({"expiry":"2030-01-01 00:00:00","tags":["bench"],"game":{"init":{"cash":100},"_gameConfig":{"cars":{)";
    for (int car = 0; car < 2300; ++car) {
      if (car != 0) out << ',';
      // Car 21 gets "1% more coins", price 5000000021 and stats 21, 42, 63 and 0.5; the prices
      // don't fit in 32 bits, so the parser has to handle wide integers as well as fractions.
      out << "\"Car " << car << R"(":{"perks":")" << (car % 20) << R"(% more coins","price":)"
          << (5000000000LL + car) << R"(,"stats":[)" << car << ',' << car * 2 << ',' << car * 3
          << R"(,0.5],"name":"A car of the benchmark fleet","unlocked":false})";
    }
    out << R"(},"quests":[)";
    for (int quest = 0; quest < 2300; ++quest) {
      if (quest != 0) out << ',';
      out << R"({"id":"quest)" << quest << R"(","reward":{"coins":)" << quest << R"(,"xp":10},"text":"Drive far"})";
    }
    out << "]}}}";
    return out.str();
  }();
  return text;
}

void BM_OnlineGameConfigParse500KB(benchmark::State& state) {
  BenchConfig config;
  OnlineGameConfig::Sources sources;
  sources.configCount = [] { return 1; };
  // The lambda returns a std::string by value, so each call copies the whole text.
  sources.configText = [] { return ServerConfiguration(); };
  sources.fastCacheText = [] { return std::string(R"({"energy":{"notInAGang":{"energyAmount":5}}})"); };
  config.SetSources(sources);
  // One config object serves all iterations, so later parses run on an object that has already
  // been parsed into.
  for (auto _ : state) benchmark::DoNotOptimize(config.Parse());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ServerConfiguration().size()));
}
BENCHMARK(BM_OnlineGameConfigParse500KB)->Unit(benchmark::kMillisecond);

void BM_JsonCppParse500KBAlone(benchmark::State& state) {
  const std::string& text = ServerConfiguration();
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    // A fresh value for each iteration, so freeing the parsed tree is timed along with building
    // it.
    Json::Value value;
    std::string errors;
    benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &value, &errors));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonCppParse500KBAlone)->Unit(benchmark::kMillisecond);

}  // namespace
