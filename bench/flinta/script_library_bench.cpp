// The script library against plain baselines (side by side, "ratio" is ours / baseline, see
// paired.h): dispatchEvent to 1, 10 and 100 native listeners against calling the native as often;
// a bubbling dispatch through 20 ancestors with and without capture listeners against the same
// count of direct calls; an advance of 1,000 running timers against one of an empty timer list; a
// weak-keyed Dictionary storing and reading 10,000 objects against std::unordered_map; a million
// script Matrix concat calls against the same products of flinta::Matrix.

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/as_utils.h"
#include "libs/flinta/character.h"
#include "libs/flinta/player.h"

namespace {

using namespace flinta;

// Declared first in each benchmark, so it is destroyed last: the smart pointers declared after it
// let go of their players and objects before shutdown runs.
struct Runtime {
  Runtime() { initialize(nullptr); }
  ~Runtime() { shutdown(); }
};

int g_heard = 0;
// One increment is all a listener does, so the measured time is that of reaching the callback
// rather than of running it.
void countCall(const FunctionCall&) { ++g_heard; }

// The native the listeners are, called directly with a one-argument environment.
void callDirectly(Player* player, ASObject* function, ASObject* event, int times) {
  for (int i = 0; i < times; ++i) {
    // The environment is built anew for each call, so every direct call pays for setting up its
    // own argument. topIndex is taken after the push and so points at the event, the single
    // argument.
    ASEnvironment env(player, 1);
    env.push(ASValue(event));
    ASValue result;
    call_method(&result, ASValue(function), &env, nullptr, 1, env.topIndex(), "ping");
  }
}

void BM_DispatchToListenersAgainstDirectCalls(benchmark::State& state) {
  Runtime runtime;
  const int count = static_cast<int>(state.range(0));
  smart_ptr<Player> player = new Player(playerContext());
  player->setAS3(true);
  smart_ptr<ASEventDispatcher> dispatcher(new ASEventDispatcher(player.get()));
  std::vector<smart_ptr<ASObject>> functions;
  for (int i = 0; i < count; ++i) {
    // Each listener gets a function object of its own around the same callback, so the
    // registrations differ from one another. The vector keeps the objects referenced while the
    // benchmark runs.
    functions.push_back(smart_ptr<ASObject>(new ASCppFunction(player.get(), countCall)));
    dispatcher->addEventListener(String("ping"), ASValue(functions.back().get()), false, 0, false);
  }
  ASEvent* event = player->as3Engine().getEvent(String("ping"));
  kovo::bench::RunPaired(
      state, 64,
      kovo::bench::Timed([&] {
        // Both sides reuse the one event fetched above, so the flag is set again before each
        // dispatch.
        event->bubbles = true;  // the target phase of the full dispatch
        ASEventDispatcher::dispatchEvent(dispatcher.get(), event);
      }),
      kovo::bench::Timed([&] { callDirectly(player.get(), functions[0].get(), event, count); }));
  // The baseline calls the first function count times, one direct call for each registered
  // listener, so the ratio is the cost of dispatching per call made.
  state.counters["listeners"] = count;
}
BENCHMARK(BM_DispatchToListenersAgainstDirectCalls)->Arg(1)->Arg(10)->Arg(100);

// A character with no drawing of its own: the display base is enough for the walk.
class Node : public Character {
 public:
  Node(Player* player, Character* parent) : Character(player, parent, -1, kKindSprite) {}
};

void BM_BubblingThroughTwentyAncestors(benchmark::State& state) {
  Runtime runtime;
  const bool capture = state.range(0) != 0;
  smart_ptr<Player> player = new Player(playerContext());
  player->setAS3(true);
  smart_ptr<ASObject> function(new ASCppFunction(player.get(), countCall));
  std::vector<smart_ptr<Node>> chain;
  // Node 0 has no parent and each later one is the child of the node before it. That makes 21
  // nodes, the last being the target with 20 ancestors above it.
  for (int i = 0; i <= 20; ++i) {
    chain.push_back(smart_ptr<Node>(new Node(player.get(), i == 0 ? nullptr : chain.back().get())));
    chain.back()->addEventListener(String("ping"), ASValue(function.get()), false, 0, false);
    if (capture) chain.back()->addEventListener(String("ping"), ASValue(function.get()), true, 0, false);
  }
  // One direct call for each registration: 21 nodes with one listener each, or 42 when every node
  // also has a capture listener.
  const int calls = capture ? 42 : 21;
  kovo::bench::RunPaired(
      state, 16,
      kovo::bench::Timed([&] {
        // The event is fetched inside the timed part on both sides, so its lookup weighs on both
        // alike.
        ASEvent* event = player->as3Engine().getEvent(String("ping"));
        event->bubbles = true;
        ASEventDispatcher::dispatchEvent(chain.back().get(), event);
      }),
      kovo::bench::Timed([&] {
        callDirectly(player.get(), function.get(), player->as3Engine().getEvent(String("ping")), calls);
      }));
  state.counters["capture"] = capture;
}
BENCHMARK(BM_BubblingThroughTwentyAncestors)->Arg(0)->Arg(1);

void BM_AdvanceOfRunningTimersAgainstAnEmptyList(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<Player> player = new Player(playerContext());
  // No timer is ever created on this player, so advancing it shows the fixed cost of advanceAll
  // with nothing to visit.
  smart_ptr<Player> empty = new Player(playerContext());
  player->setAS3(true);
  for (int i = 0; i < 1000; ++i) {
    auto* timer = static_cast<ASTimer*>(player->as3Engine().createObject(String("flash.utils"), String("Timer")));
    timer->delay = 1000;  // counting, never firing
    // The fields are set directly, with no script call to start the timer, so the setup needs no
    // bytecode.
    timer->running = true;
  }
  kovo::bench::RunPaired(state, 16, kovo::bench::Timed([&] { player->timers().advanceAll(0.016f); }),
                         kovo::bench::Timed([&] { empty->timers().advanceAll(0.016f); }));
}
BENCHMARK(BM_AdvanceOfRunningTimersAgainstAnEmptyList);

void BM_WeakDictionaryAgainstUnorderedMap(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<Player> player = new Player(playerContext());
  std::vector<smart_ptr<ASObject>> keys;
  // The vector holds strong references to all keys for the whole benchmark. The dictionary's own
  // hold is weak, so without them the keys could die and the reads would miss.
  for (int i = 0; i < 10000; ++i) keys.push_back(smart_ptr<ASObject>(new ASObject(player.get())));
  double sum = 0;
  double baseSum = 0;
  kovo::bench::RunPaired(
      state, 1,
      kovo::bench::Timed([&] {
        // A new dictionary on each pass means every store inserts into an empty table; the
        // baseline builds its map anew for the same reason.
        smart_ptr<ASDictionary> dictionary(new ASDictionary(player.get(), true));
        ASValue value;
        for (size_t i = 0; i < keys.size(); ++i) dictionary->setMemberByKey(ASValue(keys[i].get()), ASValue(1.0));
        for (const smart_ptr<ASObject>& key : keys) {
          dictionary->getMemberByKey(ASValue(key.get()), &value);
          sum += value.rawNumber();
        }
        // Takes the dictionary off the player's registered objects before the last reference goes,
        // so that the dictionaries of earlier passes do not pile up there. This is part of the
        // timed work.
        player->unregisterObject(dictionary.get());
      }),
      kovo::bench::Timed([&] {
        std::unordered_map<const void*, double> map;
        for (const smart_ptr<ASObject>& key : keys) map[key.get()] = 1.0;
        for (const smart_ptr<ASObject>& key : keys) baseSum += map.find(key.get())->second;
      }));
  // Using both sums after the runs keeps the reads from being dropped as dead code.
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(baseSum);
}
BENCHMARK(BM_WeakDictionaryAgainstUnorderedMap);

void BM_MatrixConcatAgainstPlainProducts(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<Player> player = new Player(playerContext());
  player->setAS3(true);
  smart_ptr<ASMatrix> self(createMatrix(player.get(), Matrix()));
  Matrix step;
  step.m[0][0] = 1.0001f;
  step.m[0][2] = 0.5f;
  smart_ptr<ASMatrix> other(createMatrix(player.get(), step));
  ASValue concat;
  // The method is looked up once, outside the timed part, so the loop measures calls and not
  // member lookup.
  self->getMember(StringI("concat"), &concat);
  // One environment with one pushed argument serves all the calls, unlike callDirectly, which
  // builds one per call.
  ASEnvironment env(player.get(), 1);
  env.push(ASValue(other.get()));
  Matrix plain;
  constexpr int kCalls = 1000000;
  kovo::bench::RunPaired(
      state, 1,
      kovo::bench::Timed([&] {
        ASValue result;
        for (int i = 0; i < kCalls; ++i) call_method(&result, concat, &env, self.get(), 1, env.topIndex(), "concat");
        // concat accumulates into self, so the matrix goes back to its default after the loop and
        // the next pass repeats the same products. The baseline does the same with plain.
        self->matrix = Matrix();
      }),
      kovo::bench::Timed([&] {
        for (int i = 0; i < kCalls; ++i) {
          // concatenate changes the matrix it is called on, so it works on a copy and step stays
          // intact for the next product.
          Matrix product = step;
          product.concatenate(plain);
          plain = product;
        }
        // The result is used before it is reset; otherwise the compiler could discard the whole
        // loop.
        benchmark::DoNotOptimize(plain);
        plain = Matrix();
      }));
}
// A pass is a million calls on each side, so the iteration count is fixed at five and not left to
// the library to choose.
BENCHMARK(BM_MatrixConcatAgainstPlainProducts)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
