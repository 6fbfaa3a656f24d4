// The sequence engine's costs: µs per SequenceManager::Update with 10, 100 and 1,000 running
// sequences (each a parallel of waitTime nodes that never run out) against an empty frame of the
// same manager; and µs to load a 500-node sequence file against pugixml's parse of the same text.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

#include "game/missions/sequence_manager.h"
#include "data/writers/sequence_writer.h"

namespace {

using sequence_test::Element;
using sequence_test::Node;

std::string WaitingSequence() {
  Element root = Node("parallel");
  for (int i = 0; i < 4; ++i) root.Child(Node("waitTime").Attr("time", "2000000000"));
  return sequence_test::SequenceXml("waiting", root);
}

// 500 nodes: serials of ten leaves of several kinds.
std::string LargeSequence() {
  Element root = Node("serial");
  int nodes = 1;
  while (nodes < 500) {
    Element group = Node("serial");
    ++nodes;
    for (int i = 0; i < 10 && nodes < 500; ++i, ++nodes) {
      group.Child(i % 2 == 0 ? Node("waitTime").Attr("time", "100")
                             : Node("openTutorialDialog").Attr("characterID", "1").Attr("text", "STR_T"));
    }
    root.Child(group);
  }
  return sequence_test::SequenceXml("large", root);
}

void BM_UpdateRunning(benchmark::State& state) {
  SequenceManager manager;
  const std::string text = WaitingSequence();
  for (int64_t i = 0; i < state.range(0); ++i) manager.LoadText(text, "waiting.xml");
  for (auto _ : state) manager.Update(20);
  state.counters["sequences"] = static_cast<double>(manager.GetCount());
}
BENCHMARK(BM_UpdateRunning)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_UpdateEmpty(benchmark::State& state) {
  SequenceManager manager;
  for (auto _ : state) manager.Update(20);
}
BENCHMARK(BM_UpdateEmpty)->Unit(benchmark::kMicrosecond);

void BM_LoadLargeFile(benchmark::State& state) {
  const std::string text = LargeSequence();
  for (auto _ : state) {
    SequenceManager manager;
    benchmark::DoNotOptimize(manager.LoadText(text, "large.xml"));
  }
}
BENCHMARK(BM_LoadLargeFile)->Unit(benchmark::kMicrosecond);

void BM_ParseLargeFileAlone(benchmark::State& state) {
  const std::string text = LargeSequence();
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
  }
}
BENCHMARK(BM_ParseLargeFileAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
