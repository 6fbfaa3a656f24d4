// The level scripting's costs, each beside its plain Lua baseline (compare the ratios of one run).
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "game/missions/lua_game_api.h"
#include "game/missions/lua_vm.h"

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

}  // namespace

BENCHMARK(BM_ApiCallFromThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePcall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartThread);
BENCHMARK(BM_NewThreadAndResume);
BENCHMARK(BM_UpdateFiftyWaiting);
BENCHMARK(BM_UpdateEmpty);
BENCHMARK(BM_LuaCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
