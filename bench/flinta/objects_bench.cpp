// ActionScript objects and the player's collector against plain baselines: member reads and
// writes by interned name against std::unordered_map (side by side, "ratio" is ours / map, see
// paired.h); one collection cycle and one 1024-entry slice over 100,000 registered objects
// against a walk over the heap that does nothing; a native function called by name through
// getMember and call against a direct call of its callback.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/player.h"

namespace {

using namespace flinta;

struct Runtime {
  Runtime() { initialize(nullptr); }
  ~Runtime() { shutdown(); }
};

std::vector<std::string> memberNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("member" + std::to_string(i));
  return names;
}

// Reading a number member and writing it back, over count members, against the same on a
// std::unordered_map from std::string to double.
void BM_ObjectMemberReadWriteAgainstUnorderedMap(benchmark::State& state) {
  Runtime runtime;
  const int count = static_cast<int>(state.range(0));
  smart_ptr<Player> player = new Player(playerContext());
  smart_ptr<ASObject> object = new ASObject(player.get());
  // Callers hold interned names, as bytecode and tag data do.
  std::vector<const StringI*> interned;
  for (const std::string& n : memberNames(count)) {
    interned.push_back(static_cast<const StringI*>(player->permanentStrings().get(n.c_str())));
    object->setMember(*interned.back(), ASValue(1.0));
  }
  std::unordered_map<std::string, double> map;
  const std::vector<std::string> names = memberNames(count);
  for (const std::string& n : names) map[n] = 1.0;
  ASValue value;
  double sum = 0;
  double baseSum = 0;
  kovo::bench::RunPaired(
      state, 64,
      kovo::bench::Timed([&] {
        for (const StringI* name : interned) {
          object->getMember(*name, &value);
          sum += value.rawNumber();
          value.setNumber(sum);
          object->setMember(*name, value);
        }
      }),
      kovo::bench::Timed([&] {
        for (const std::string& name : names) {
          baseSum += map.find(name)->second;
          map[name] = baseSum;
        }
      }));
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(baseSum);
  state.counters["members"] = count;
}

constexpr int kHeapObjects = 100000;

// 100,000 registered objects: nine tenths reached from the global object through chains of ten,
// one tenth in unreachable pairs, remade before every cycle.
void buildHeap(Player* player) {
  ASObject* global = player->getGlobal();
  for (int i = 0; i < kHeapObjects * 9 / 10; i += 10) {
    ASObject* head = new ASObject(player);
    global->setMember(StringI(("chain" + std::to_string(i)).c_str()), ASValue(head));
    for (int j = 1; j < 10; ++j) {
      ASObject* next = new ASObject(player);
      head->setMember(StringI("next"), ASValue(next));
      head = next;
    }
  }
}

void addGarbage(Player* player) {
  for (int i = 0; i < kHeapObjects / 10; i += 2) {
    ASObject* a = new ASObject(player);
    ASObject* b = new ASObject(player);
    a->setMember(StringI("other"), ASValue(b));
    b->setMember(StringI("other"), ASValue(a));
  }
}

void BM_CollectionCycle(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<Player> player = new Player(playerContext());
  buildHeap(player.get());
  for (auto _ : state) {
    state.PauseTiming();
    addGarbage(player.get());
    state.ResumeTiming();
    player->startCollection();
    player->markRoots();
    player->advanceCollection(Player::kNoDeadline);
  }
  state.counters["heap"] = player->heapSize();
}

void BM_CollectionSlice(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<Player> player = new Player(playerContext());
  buildHeap(player.get());
  addGarbage(player.get());
  player->startCollection();
  player->markRoots();
  for (auto _ : state) {
    // A deadline in the past: one batch of 1024 entries per call.
    player->advanceCollection(0);
    if (player->collectionState() == Player::kIdle) {
      state.PauseTiming();
      addGarbage(player.get());
      player->startCollection();
      player->markRoots();
      state.ResumeTiming();
    }
  }
}

void BM_HeapWalkBaseline(benchmark::State& state) {
  std::vector<smart_ptr<ASObject>> heap;
  for (int i = 0; i < kHeapObjects; ++i) heap.push_back(new ASObject(nullptr));
  for (auto _ : state) {
    int32_t sum = 0;
    for (int i = static_cast<int>(heap.size()) - 1; i >= 0; --i) sum += heap[i]->stamp();
    benchmark::DoNotOptimize(sum);
  }
}

void addOne(const FunctionCall& call) { call.result->setNumber(call.arg(0).rawNumber() + 1); }

void BM_NativeCallByName(benchmark::State& state) {
  Runtime runtime;
  registerNativeFunction("addOne", addOne);
  smart_ptr<Player> player = new Player(playerContext());
  smart_ptr<ASObject> object = new ASObject(player.get());
  const StringI name("addOne");
  ASEnvironment env(player.get());
  env.push(ASValue(1.0));
  ASValue function;
  ASValue result;
  for (auto _ : state) {
    object->getMember(name, &function);
    function.toFunction()->call(FunctionCall(&result, object.get(), &env, 1, env.topIndex(), "addOne"));
    benchmark::DoNotOptimize(result.rawNumber());
  }
}

void BM_DirectCallbackBaseline(benchmark::State& state) {
  ASEnvironment env(nullptr);
  env.push(ASValue(1.0));
  ASValue result;
  NativeCallback callback = addOne;
  benchmark::DoNotOptimize(callback);
  for (auto _ : state) {
    callback(FunctionCall(&result, nullptr, &env, 1, env.topIndex(), "addOne"));
    benchmark::DoNotOptimize(result.rawNumber());
  }
}

}  // namespace

BENCHMARK(BM_ObjectMemberReadWriteAgainstUnorderedMap)->Arg(8)->Arg(64);
BENCHMARK(BM_CollectionCycle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionSlice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeapWalkBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCallByName);
BENCHMARK(BM_DirectCallbackBaseline);
BENCHMARK_MAIN();
