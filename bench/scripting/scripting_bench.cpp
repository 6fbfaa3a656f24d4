// The level scripting's costs, each beside its plain Lua baseline (compare the ratios of one run).
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <optional>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/ext/sound_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/local_store.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/lua_vm.h"
#include "libs/orlet/tests/temp_folder.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace {

constexpr int kCalls = 1'000'000;

int Empty(lua_State*) { return 0; }

// GetEntityId(-1) a million times from one script thread.
void BM_ApiCallFromThread(benchmark::State& state) {
  GameLuaVM vm;
  LuaGameApi::Register(&vm);
  vm.DoString("function Calls() local f = GetEntityId for i = 1, 1000000 do f(-1) end end");
  const int32_t calls = vm.GetFunctionRef(kovo::String("Calls"));
  for (auto _ : state) benchmark::DoNotOptimize(vm.StartThread(calls, {}));
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// The baseline: lua_pcall of an empty C function as often.
void BM_BarePcall(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      lua_pushcfunction(lua, Empty);
      lua_pcall(lua, 0, 0, 0);
    }
  }
  lua_close(lua);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// A start with its first resume of a short function.
void BM_StartThread(benchmark::State& state) {
  GameLuaVM vm;
  vm.DoString("function Short() local x = 1 + 1 end");
  const int32_t function = vm.GetFunctionRef(kovo::String("Short"));
  for (auto _ : state) benchmark::DoNotOptimize(vm.StartThread(function, {}));
}

// The baseline: lua_newthread and lua_resume alone.
void BM_NewThreadAndResume(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  luaL_dostring(lua, "function Short() local x = 1 + 1 end");
  for (auto _ : state) {
    lua_State* thread = lua_newthread(lua);
    lua_getglobal(thread, "Short");
    benchmark::DoNotOptimize(lua_resume(thread, 0));
    lua_settop(lua, 0);
  }
  lua_close(lua);
}

// An update over 50 threads that wait on.
void BM_UpdateFiftyWaiting(benchmark::State& state) {
  GameLuaVM vm;
  for (int i = 0; i < GameLuaVM::kThreadCount; ++i) {
    const std::string name = "Wait" + std::to_string(i);
    vm.DoString(("function " + name + "() coroutine.yield(2147483647) end").c_str());
    vm.StartThread(vm.GetFunctionRef(kovo::String(name.c_str())), {});
  }
  for (auto _ : state) vm.Update(1);
}

// The baseline: a pass over free slots.
void BM_UpdateEmpty(benchmark::State& state) {
  GameLuaVM vm;
  for (auto _ : state) vm.Update(1);
}

// A million Lua calls with the call hook installed (1) or not (0).
void BM_LuaCalls(benchmark::State& state) {
  GameLuaVM vm;
  vm.SetCallHook(state.range(0) != 0);
  vm.DoString("local function f() end function Calls() for i = 1, 1000000 do f() end end");
  const int32_t calls = vm.GetFunctionRef(kovo::String("Calls"));
  for (auto _ : state) benchmark::DoNotOptimize(vm.StartThread(calls, {}));
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// The game's sound manager over the fake audio engine (the device), with one sound "x".
struct Sounds {
  Sounds() {
    wux::testing::SoundPackText pack;
    pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="sfx"/>)"};
    pack.banks.elements = {R"(<bank label="default"/>)"};
    pack.sounds.elements = {R"(<sound label="x" group="sfx" filename="x.ogg" format="ogg"/>)"};
    WriteWholeFile(folder.File("soundpack"), wux::testing::WriteSoundPack(pack));
    mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
    wux::testing::FakeEngine::Install(&log);
    manager.emplace();
    manager->LoadSoundPack();
  }
  ~Sounds() {
    manager.reset();
    wux::testing::FakeEngine::Uninstall();
    kovo::stream::StreamMgr::GetInstance().Unmount(mount);
  }
  // Stops what a batch started and forgets the device's record of it.
  void EndBatch() {
    manager->StopGroup(kovo::String("sfx"), 0);
    log.calls.clear();
  }
  TempFolder folder;
  std::shared_ptr<kovo::stream::IStreamFactory> mount;
  wux::testing::FakeEngineLog log;
  std::optional<kovo::SoundMgr> manager;
};

constexpr int kSoundBatch = 100;

// PlaySound("x", nil, 50) from a script thread, a batch of 100 per thread.
void BM_PlaySoundFromThread(benchmark::State& state) {
  Sounds sounds;
  GameLuaVM vm;
  LuaGameApi::Register(&vm);
  vm.DoString("function Plays() for i = 1, 100 do PlaySound('x', nil, 50) end end");
  const int32_t plays = vm.GetFunctionRef(kovo::String("Plays"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vm.StartThread(plays, {}));
    sounds.EndBatch();
  }
  state.SetItemsProcessed(state.iterations() * kSoundBatch);
}

// The baseline: what the binding asks of the sound manager, called directly as often.
void BM_PlaySoundDirect(benchmark::State& state) {
  Sounds sounds;
  const kovo::String name("x");
  for (auto _ : state) {
    for (int i = 0; i < kSoundBatch; ++i) {
      const int32_t handle = sounds.manager->PlaySound(name, kovo::math::Vec3{}, 0);
      if (sounds.manager->IsListed(handle)) sounds.manager->SetSoundVolume(handle, 0.5f);
      benchmark::DoNotOptimize(handle);
    }
    sounds.EndBatch();
  }
  state.SetItemsProcessed(state.iterations() * kSoundBatch);
}

// SetPersistentValue from a chunk with a new value each call (1) or the same one (0); the
// counter "writes" is the store's file writes per call (closed after writing, seen by inotify).
void BM_SetPersistentValue(benchmark::State& state) {
  TempFolder folder;
  LocalStore store;
  store.SetFolder(kovo::String((folder.Path() + "/").c_str()));
  GameLuaVM vm;
  LuaGameApi::Register(&vm);
  vm.DoString("n = 0 function Changed() n = n + 1 SetPersistentValue('k', n) end "
              "function Same() SetPersistentValue('k', 1) end");
  const int32_t function = vm.GetFunctionRef(kovo::String(state.range(0) != 0 ? "Changed" : "Same"));
  vm.StartThread(function, {});
  const int watcher = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(watcher, folder.Path().c_str(), IN_CLOSE_WRITE);
  int64_t writes = 0;
  alignas(inotify_event) char buffer[4096];
  for (auto _ : state) {
    vm.StartThread(function, {});
    for (ssize_t got; (got = read(watcher, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        ++writes;
        at += sizeof(inotify_event) + event->len;
      }
    }
  }
  close(watcher);
  state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_ApiCallFromThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePcall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartThread);
BENCHMARK(BM_NewThreadAndResume);
BENCHMARK(BM_UpdateFiftyWaiting);
BENCHMARK(BM_UpdateEmpty);
BENCHMARK(BM_LuaCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaySoundFromThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaySoundDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetPersistentValue)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
