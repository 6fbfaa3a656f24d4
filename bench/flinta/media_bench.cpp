// Listener and media paths of the ActionScript runtime against plain baselines, side by side
// ("ratio" is ours / baseline, see paired.h): a broadcastMessage to 10, 100 and 1,000 listeners
// against calling the listeners' native as often; processStatusEvents with 100 queued events and
// one listener against dispatching the cached status event 100 times directly.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as_net.h"
#include "libs/flinta/file.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"

namespace {

using namespace flinta;

// An empty one-frame movie: a header with an empty frame rectangle, then the End tag.
const uint8_t kEmptyMovie[] = {'F', 'W', 'S', 10, 17, 0, 0, 0, 0x00, 0, 30, 1, 0, 0, 0, 0, 0};

// Brings up a player with a movie instance as its root. The order matters: the context exists
// after initialize, the player is built on it, the definition needs the player, and the root is
// made from the definition once it has been read.
struct Runtime {
  Runtime() {
    initialize(nullptr);
    player = new Player(playerContext());
    definition = new MovieDefImpl(player.get(), false, false, "bench.swf");
    definition->read(createMemoryFile(kEmptyMovie, sizeof kEmptyMovie));
    root = definition->createInstance();
    player->setRoot(root.get());
  }
  ~Runtime() {
    // Members would normally be released after this body, which is too late because shutdown runs
    // inside it. They are cleared by hand in reverse order of creation.
    root = nullptr;
    definition = nullptr;
    player = nullptr;
    shutdown();
  }
  smart_ptr<Player> player;
  smart_ptr<MovieDefImpl> definition;
  smart_ptr<Root> root;
};

// Gives the native a visible effect. Both sides of each pair count here and it is never reset, so
// it is a running total.
int64_t gCalls = 0;
void countCall(const FunctionCall&) { ++gCalls; }

ASValue member(ASObject* object, const char* name) {
  ASValue value;
  object->getMember(StringI(name), &value);
  return value;
}

void BM_BroadcastAgainstDirectCalls(benchmark::State& state) {
  Runtime runtime;
  Player* player = runtime.player.get();
  const int listenerCount = static_cast<int>(state.range(0));
  smart_ptr<ASObject> broadcaster = new ASObject(player);
  ASEnvironment env(player);
  {
    // Arguments travel on the environment's stack: push, call with the count and the top index,
    // then drop the same number, so the stack is level again after each call.
    env.push(ASValue(broadcaster.get()));
    ASValue result;
    // Must run before addListener and broadcastMessage are looked up on the broadcaster, which
    // starts as a bare object.
    ASValue initialize = member(member(player->getGlobal(), "AsBroadcaster").toObject(), "initialize");
    initialize.toFunction()->call(FunctionCall(&result, nullptr, &env, 1, env.topIndex()));
    env.drop(1);
  }
  // All listeners share this one function object, so both sides end in the same native. With 100
  // listeners, a pass on either side calls it 100 times.
  smart_ptr<ASObject> handler = new ASCppFunction(player, countCall);
  std::vector<smart_ptr<ASObject>> listeners;
  const ASValue addListener = member(broadcaster.get(), "addListener");
  for (int i = 0; i < listenerCount; ++i) {
    listeners.push_back(new ASObject(player));
    listeners.back()->setMember(StringI("onTick"), ASValue(handler.get()));
    env.push(ASValue(listeners.back().get()));
    ASValue result;
    addListener.toFunction()->call(FunctionCall(&result, broadcaster.get(), &env, 1, env.topIndex()));
    env.drop(1);
  }
  ASFunction* broadcast = member(broadcaster.get(), "broadcastMessage").toFunction();
  ASFunction* direct = static_cast<ASFunction*>(handler.get());
  kovo::bench::RunPaired(
      state, 20,
      kovo::bench::Timed([&] {
        // The event name is pushed and dropped inside the timed part, so a broadcast pays for its
        // argument as well as for finding each listener's handler.
        env.push(ASValue("onTick"));
        ASValue result;
        broadcast->call(FunctionCall(&result, broadcaster.get(), &env, 1, env.topIndex()));
        env.drop(1);
      }),
      kovo::bench::Timed([&] {
        for (const smart_ptr<ASObject>& listener : listeners) {
          // A direct call passes no arguments and does no member lookup, leaving only the cost of
          // the call itself.
          ASValue result;
          direct->call(FunctionCall(&result, listener.get(), &env, 0, env.topIndex(), "???"));
        }
      }));
  state.counters["listeners"] = listenerCount;
  benchmark::DoNotOptimize(gCalls);
}
BENCHMARK(BM_BroadcastAgainstDirectCalls)->Arg(10)->Arg(100)->Arg(1000)->Repetitions(3);

void BM_StatusEventsAgainstDirectDispatch(benchmark::State& state) {
  Runtime runtime;
  Player* player = runtime.player.get();
  player->setAS3(true);
  smart_ptr<ASNetStream> stream = new ASNetStream(player);
  ASValue listener;
  listener.setCppFunction(countCall);
  stream->addEventListener(String("netStatus"), listener, false, 0, false);
  constexpr int kEvents = 100;
  AS3Engine& engine = player->as3Engine();
  kovo::bench::RunPaired(
      state, 20,
      [&](int calls) {
        // Timed by hand so that queueing stays off the clock. Each call queues its 100 events
        // first, and only processStatusEvents falls between the two thread CPU readings.
        uint64_t total = 0;
        for (int i = 0; i < calls; ++i) {
          for (int e = 0; e < kEvents; ++e) stream->queueStatusEvent("NetStream.Play.Start", "status");
          const uint64_t start = kovo::bench::ThreadCpuNs();
          stream->processStatusEvents();
          total += kovo::bench::ThreadCpuNs() - start;
        }
        return total;
      },
      kovo::bench::Timed([&] {
        for (int e = 0; e < kEvents; ++e) {
          // The event is fetched anew for each dispatch, so the baseline's time includes 100
          // fetches, and a null event is skipped.
          if (ASEvent* event = engine.getNetStatusEvent(String("netStatus"))) stream->dispatchHere(event);
        }
      }));
  benchmark::DoNotOptimize(gCalls);
}
BENCHMARK(BM_StatusEventsAgainstDirectDispatch)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
