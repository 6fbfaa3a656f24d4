/*
 * Drives a GameLuaVM with small Lua scripts and checks what its threads print, how long they wait
 * and what ends them. Thread tests mostly go through VmFixture, which turns step strings into
 * StartThread, Update and StopThread calls and gathers script output and results in one ordered
 * log, so an expected log fixes the order of events as well as their content. StartThread runs a
 * thread up to its first yield before it returns, which is why a script's first lines stand ahead
 * of the result of its start. Later tests cover arguments, references, print, the libraries
 * scripts can use, and the limits on instructions and memory.
 */
#include "game/missions/lua_vm.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/memory.h"
#include "game/level/game_entity.h"
#include "game/missions/lua_game_api.h"

namespace {

// A bare named entity to own threads. The fixture passes its address to the VM, so two Owners are
// two different owners whatever their names.
class Owner : public GameEntity {
 public:
  explicit Owner(const char* name) : GameEntity(nullptr) { SetName(name); }
};

// A VM whose "print" lines, start results and stops land in one log.
struct VmFixture {
  VmFixture() {
    // The callback captures this, so a fixture has to stay where it was built: a copy or a move
    // would leave the VM writing to the log of the first object.
    vm.SetDebugOutput([this](std::string_view line) { log.emplace_back(line); });
    vm.Register(kovo::String("StartByName"), StartByName);
    vm.Register(kovo::String("StopMine"), StopMine);
  }

  // StartByName(name): starts a global function as a thread of the running thread's owner.
  static int StartByName(lua_State* state) {
    GameLuaVM* vm = GameLuaVM::FromState(state);
    // Takes a new reference at each call instead of using the fixture's references map, so steps
    // cannot name a thread started this way by its function.
    const int32_t reference = vm->GetFunctionRef(kovo::String(lua_tostring(state, 1)));
    // The new thread runs to its own first yield inside this call, so its output comes before
    // anything the calling script prints next.
    lua_pushinteger(state, vm->StartThread(reference, {}));
    return 1;
  }
  // StopMine(): stops every thread of the running thread's owner, the running one too.
  static int StopMine(lua_State* state) {
    GameLuaVM* vm = GameLuaVM::FromState(state);
    // A reference of -1 stands for every function of the owner. The calling thread is stopped too,
    // but this C function still returns its result and the script runs on until it yields.
    lua_pushboolean(state, vm->StopThread(vm->GetCurrentThread()->owner, -1));
    return 1;
  }

  // Steps: "start F [A|B]", "update MS", "stop A|B F|*". Start and stop results go to the log.
  void Run(const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
      std::istringstream words(step);
      std::string verb, first, second;
      words >> verb >> first >> second;
      if (verb == "start") {
        // A missing second word leaves the string empty, so "start f" starts f for owner a.
        vm.SetOwnerEntity(second == "B" ? &b : &a);
        // The result is logged after the call: 1 for a start that was accepted, even if the thread
        // has already ended, and 2 when that function is already live.
        const int32_t result = vm.StartThread(Reference(first), {});
        log.push_back("start " + first + " " + std::to_string(result));
      } else if (verb == "update") {
        vm.Update(static_cast<uint32_t>(std::stoul(first)));
      } else if (verb == "stop") {
        // An undefined name also has the reference -1, so a step that stops one would act like
        // "*".
        const int32_t reference = second == "*" ? -1 : Reference(second);
        log.push_back(std::string("stop ") + (vm.StopThread(first == "B" ? &b : &a, reference) ? "1" : "0"));
      }
    }
  }

  // One reference per function name, as an entity's script component keeps them.
  int32_t Reference(const std::string& name) {
    // Two lookups of the same global can give different numbers, as the FunctionReferences test
    // expects for n. Keeping the first number lets a later stop or second start pass the one the
    // thread was started with.
    auto found = references.find(name);
    if (found == references.end()) found = references.emplace(name, vm.GetFunctionRef(kovo::String(name.c_str()))).first;
    return found->second;
  }

  int LiveCount() const {
    int live = 0;
    // A slot counts as live while its thread pointer is set, so a waiting thread counts and an
    // ended or failed one does not.
    for (int i = 0; i < GameLuaVM::kThreadCount; ++i) live += vm.GetSlot(i).thread != nullptr ? 1 : 0;
    return live;
  }

  // The owners are declared before the VM, so they are destroyed after it and the owner pointers
  // held by its threads stay valid during its teardown.
  Owner a{"a"};
  Owner b{"b"};
  GameLuaVM vm;
  std::vector<std::string> log;
  std::map<std::string, int32_t> references;
};

TEST(LuaThreads, StartsWaitsAndEnds) {
  struct Case {
    const char* why;
    const char* script;
    std::vector<std::string> steps;
    std::vector<std::string> log;
    // Threads still holding a slot after the last step. It tells a thread that ended from one that
    // merely printed nothing more.
    int liveAfter;
  };
  // Updates add up in milliseconds. For h, 1 + 98 leaves 1 of its 100 and the last update of 1
  // resumes it. For inner, the update of 10 that resumes w also reaches inner's slot and takes 10
  // off its 30, so 19 + 1 finishes the wait. The wait of 1e12 is far beyond the 2147483648 that
  // the last two updates add, yet "three" is expected, so a wait has to be cut to a bound within
  // that sum.
  const std::vector<Case> cases = {
      {"a function returning at once is free again when its start returns",
       "function f() print('f') end",
       {"start f", "start f"},
       {"f", "start f 1", "f", "start f 1"},
       0},
      {"a live function is not started twice, not even for another entity",
       "function f() print('f') coroutine.yield(100) print('f again') end",
       {"start f A", "start f B", "update 50", "update 50"},
       {"f", "start f 1", "start f 2", "f again"},
       0},
      {"yields of 0 and of a non-number resume at the next update; 100 once the sum reaches 100",
       "function z() coroutine.yield(0) print('z') end function s() coroutine.yield('x') print('s') end "
       "function h() coroutine.yield(100) print('h') end",
       {"start z", "start s", "start h", "update 1", "update 98", "update 1"},
       {"start z 1", "start s 1", "start h 1", "z", "s", "h"},
       0},
      {"an overdue wait resumes once; a negative yield is no wait",
       "function f() coroutine.yield(10) print('one') coroutine.yield(-5) print('two') coroutine.yield(1e12) "
       "print('three') end",
       {"start f", "update 1000", "update 0", "update 2147483647", "update 1"},
       {"start f 1", "one", "two", "three"},
       0},
      {"a thread started by another in a higher slot is reached in the same pass, its wait already run down",
       "function w() coroutine.yield(10) StartByName('inner') print('w done') end "
       "function inner() print('inner first') coroutine.yield(30) print('inner second') end",
       {"start w", "update 10", "update 19", "update 1"},
       {"start w 1", "inner first", "w done", "inner second"},
       0},
      {"stopping by entity stops every thread of that entity and no other",
       "function f() coroutine.yield(100) print('f') end function g() coroutine.yield(100) print('g') end "
       "function h() coroutine.yield(100) print('h') end",
       {"start f A", "start g B", "start h A", "stop A *", "stop A *", "update 100"},
       {"start f 1", "start g 1", "start h 1", "stop 1", "stop 0", "g"},
       0},
      {"stopping by function stops only that function's threads of that entity",
       "function f() coroutine.yield(100) print('f') end function g() coroutine.yield(100) print('g') end",
       {"start f A", "start g A", "stop B f", "stop A f", "update 100"},
       {"start f 1", "start g 1", "stop 0", "stop 1", "g"},
       0},
      {"a thread stopping itself runs on to its yield and is not resumed again; its slot is reused at once, and a "
       "collection in the thread it starts there leaves it alive",
       "function f() alive = setmetatable({}, {__mode = 'k'}) alive[coroutine.running()] = true "
       "StopMine() print('after stop') StartByName('g') local n = 0 for _ in pairs(alive) do n = n + 1 end "
       "print('alive', n) coroutine.yield(0) print('never') end "
       "function g() print('g') collectgarbage('collect') coroutine.yield(5) print('g again') end",
       {"start f", "update 5", "update 5"},
       {"after stop", "g", "alive\t1", "start f 1", "g again"},
       0},
      {"a run error ends only its own thread",
       "function bad() coroutine.yield(0) error('boom') end function good() coroutine.yield(0) print('good') end",
       {"start bad", "start good", "update 1"},
       {"start bad 1", "start good 1", "good"},
       0},
      {"a global table starts and ends at once with a run error",
       "t = {}",
       {"start t"},
       {"start t 1"},
       0},
      {"an undefined name starts nothing and counts as started",
       "",
       {"start nothing"},
       {"start nothing 1"},
       0},
      {"a waiting thread stays live",
       "function f() coroutine.yield(100) end",
       {"start f", "update 99"},
       {"start f 1"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new VM for each case keeps slots, references and Lua globals from leaking into the next
    // one.
    VmFixture fixture;
    ASSERT_TRUE(fixture.vm.DoString(c.script));
    fixture.Run(c.steps);
    EXPECT_EQ(fixture.log, c.log);
    EXPECT_EQ(fixture.LiveCount(), c.liveAfter);
    // Run errors in the cases have to be caught by a protected call; one that escaped would reach
    // the panic function and be counted here.
    EXPECT_EQ(fixture.vm.GetPanicCount(), 0u);
  }
}

TEST(LuaThreads, TheFiftyFirstThreadFindsNoSlot) {
  VmFixture fixture;
  std::string script;
  // The bound is inclusive, which gives one function more than there are slots: f0 to f50 for 50
  // slots. They must be different functions, since a live one is not started a second time.
  for (int i = 0; i <= GameLuaVM::kThreadCount; ++i) {
    script += "function f" + std::to_string(i) + "() coroutine.yield(100) end\n";
  }
  ASSERT_TRUE(fixture.vm.DoString(script.c_str()));
  for (int i = 0; i < GameLuaVM::kThreadCount; ++i) {
    EXPECT_EQ(fixture.vm.StartThread(fixture.vm.GetFunctionRef(kovo::String(("f" + std::to_string(i)).c_str())), {}),
              GameLuaVM::kStarted);
  }
  // The literal name holds only while kThreadCount is 50; change both together.
  const int32_t last = fixture.vm.GetFunctionRef(kovo::String("f50"));
  EXPECT_EQ(fixture.vm.StartThread(last, {}), GameLuaVM::kNoFreeSlot);
  EXPECT_EQ(fixture.LiveCount(), GameLuaVM::kThreadCount);
  // The update covers the whole wait of 100, so every thread runs to its end and frees its slot.
  // The start refused before then succeeds with the same reference.
  fixture.vm.Update(100);
  EXPECT_EQ(fixture.LiveCount(), 0);
  EXPECT_EQ(fixture.vm.StartThread(last, {}), GameLuaVM::kStarted);
}

// The function never yields, so its line is in the log as soon as StartThread returns. The integer
// argument keeps the default kind. The string without text must arrive as an empty string: joining
// nil with '[' would raise an error and log nothing.
TEST(LuaThreads, ArgumentsArriveInOrderWithTheirKinds) {
  VmFixture fixture;
  ASSERT_TRUE(fixture.vm.DoString("function f(i, x, s, n) print(i, type(i), x, s, '[' .. n .. ']') end"));
  ScriptArg integer;
  integer.integer = -7;
  ScriptArg number;
  number.kind = ScriptArg::kFloat;
  number.number = 0.5f;
  ScriptArg text;
  text.kind = ScriptArg::kString;
  text.text = kovo::String("go");
  ScriptArg none;
  none.kind = ScriptArg::kString;
  fixture.vm.StartThread(fixture.vm.GetFunctionRef(kovo::String("f")), {integer, number, text, none});
  EXPECT_EQ(fixture.log, std::vector<std::string>({"-7\tnumber\t0.5\tgo\t[]"}));
}

// Only an undefined global gives -1. A table or a number gets a valid reference, and the mistake
// shows up as a run error when the thread starts. The stack top of 0 at the end shows that lookups
// leave nothing behind on the main state.
TEST(LuaThreads, FunctionReferences) {
  VmFixture fixture;
  ASSERT_TRUE(fixture.vm.DoString("function f() end t = {} n = 5"));
  EXPECT_EQ(fixture.vm.GetFunctionRef(kovo::String("undefined")), -1);
  EXPECT_GE(fixture.vm.GetFunctionRef(kovo::String("f")), 0);
  EXPECT_GE(fixture.vm.GetFunctionRef(kovo::String("t")), 0) << "the value is not checked to be a function";
  EXPECT_NE(fixture.vm.GetFunctionRef(kovo::String("n")), fixture.vm.GetFunctionRef(kovo::String("n")));
  EXPECT_EQ(lua_gettop(fixture.vm.GetState()), 0);
}

// The last case replaces the global tostring, so print has to look it up when called rather than
// keep the function it had at registration.
TEST(LuaPrint, JoinsTheTextsOfItsArgumentsWithTabs) {
  struct Case {
    const char* why;
    const char* script;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"no arguments send an empty line", "print()", {""}},
      {"numbers, nil and strings", "print(1, nil, 'a')", {"1\tnil\ta"}},
      {"tostring decides the texts", "tostring = function(v) return 'x' end print(1, 2)", {"x\tx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    VmFixture fixture;
    fixture.vm.DoString(c.script);
    EXPECT_EQ(fixture.log, c.lines);
  }
}

TEST(LuaPrint, ARefusedTostringIsALuaErrorOfTheScript) {
  VmFixture fixture;
  // The real tostring is put back before the final print, which would otherwise fail in the same
  // way. The search runs in plain mode and is compared with nil, so that the log shows a single
  // boolean.
  EXPECT_TRUE(fixture.vm.DoString("local real = tostring tostring = function(v) return {} end "
                                  "local ok, message = pcall(print, 1) tostring = real "
                                  "print(ok, message:find(\"'tostring' must return a string to 'print'\", 1, true) ~= nil)"));
  EXPECT_EQ(fixture.log, std::vector<std::string>({"false\ttrue"}));
}

TEST(LuaSandbox, LevelDataReachesNoFilesProgramsOrNativeCode) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"no io library", "return io.open('/tmp/lua_sandbox_probe', 'w')"},
      {"no os library", "return os.getenv('HOME')"},
      {"no require", "return require('string')"},
      {"no package library", "return package.loadlib('libc.so.6', 'puts')"},
      {"no loadfile", "return loadfile('/etc/hostname')"},
      {"no dofile", "return dofile('/etc/hostname')"},
      {"no debug library", "return debug.getinfo(1)"},
  };
  for (const auto& [why, script] : cases) {
    SCOPED_TRACE(why);
    VmFixture fixture;
    // A library that is absent leaves its global nil, and indexing or calling nil raises an error
    // that DoString reports as false.
    EXPECT_FALSE(fixture.vm.DoString(script));
  }
  VmFixture fixture;
  EXPECT_TRUE(fixture.vm.DoString("return string.rep('a', 3), table.concat({1, 2}), math.floor(1.5), "
                                  "coroutine.create(function() end), loadstring('return 1')"))
      << "the libraries the level scripts use are there";
}

// The spinning thread uses up its instruction budget inside its start, before any yield. The start
// is still logged as 1, its slot is free afterwards, and the thread already waiting resumes as
// usual.
TEST(LuaLimits, EndlessLoopsEndWithARunErrorAndTheOthersGoOn) {
  VmFixture fixture;
  ASSERT_TRUE(fixture.vm.DoString("function spin() while true do end end "
                                  "function other() coroutine.yield(0) print('other') end"));
  fixture.Run({"start other", "start spin", "update 1"});
  EXPECT_EQ(fixture.log, std::vector<std::string>({"start other 1", "start spin 1", "other"}));
  EXPECT_EQ(fixture.LiveCount(), 0);
  EXPECT_FALSE(fixture.vm.DoString("while true do end")) << "a chunk is bounded too";
  EXPECT_TRUE(fixture.vm.DoString("for i = 1, 1000 do end")) << "the budget starts afresh";
}

TEST(LuaLimits, MemoryIsCappedAndTaggedLua) {
  // Tracking is switched on before the VM exists and off after the inner scope has destroyed it,
  // so both its allocations and its frees happen while it is on.
  kovo::MemSetTracking(true);
  {
    VmFixture fixture;
    EXPECT_GT(kovo::MemTagGetBytes(kovo::String("Lua")), 0);
    // Each run adds 1000 strings of a little over 4096 bytes, about 4 MB, and then yields, so the
    // growth is spread over many short runs instead of one long one.
    ASSERT_TRUE(fixture.vm.DoString("function grow() local t = {} local i = 0 while true do i = i + 1 "
                                    "t[i] = string.rep('x', 4096) .. i if i % 1000 == 0 then coroutine.yield(0) end "
                                    "end end function other() coroutine.yield(0) print('other') end"));
    fixture.Run({"start grow", "start other"});
    // The start and at most 20 updates add up to roughly 86 MB, so the cap has to lie below that
    // for the thread to end here.
    for (int i = 0; i < 20 && fixture.LiveCount() > 0; ++i) fixture.vm.Update(1);
    EXPECT_EQ(fixture.LiveCount(), 0) << "the growing thread ended with a memory error";
    EXPECT_EQ(fixture.log, std::vector<std::string>({"start grow 1", "start other 1", "other"}));
    fixture.vm.CollectGarbage();
    // The table was held only by the failed thread, so a full collection must bring the use back
    // under 1 MiB.
    EXPECT_LT(fixture.vm.GetMemoryUsed(), size_t{1} << 20);
    EXPECT_EQ(fixture.vm.GetPanicCount(), 0u);
    EXPECT_TRUE(fixture.vm.DoString("x = string.rep('y', 1000)")) << "the state goes on after the error";
  }
  kovo::MemSetTracking(false);
}

TEST(LuaLimits, FailingAllocationsNeverReachThePanicFunction) {
  // The n-th allocation after the state is made fails, for every n until a run needs no more.
  bool completed = false;
  for (uint32_t n = 1; n < 20000 && !completed; ++n) {
    SCOPED_TRACE(n);
    Owner owner("a");
    // Built without VmFixture so that registering the script functions falls inside the countdown
    // and its allocations fail in turn as well.
    GameLuaVM vm;
    ASSERT_TRUE(vm.IsOpen());
    vm.SetDebugOutput([](std::string_view) {});
    vm.FailAllocationAfter(n);
    LuaGameApi::Register(&vm);
    // The results of these calls go unchecked on purpose, because any of them may fail for some n.
    // What counts is that no failure reaches the panic function.
    vm.DoString("function f(a, b) local t = {a, b} Wait(10) print(t[1], t[2]) StopScript(-1) Wait(10) end "
                "function g() Wait(0) end");
    vm.SetOwnerEntity(&owner);
    ScriptArg text;
    text.kind = ScriptArg::kString;
    text.text = kovo::String("an argument long enough to need its own string");
    vm.StartThread(vm.GetFunctionRef(kovo::String("f")), {text, text});
    vm.StartThread(vm.GetFunctionRef(kovo::String("g")), {});
    vm.Update(10);
    vm.Update(10);
    vm.StopThread(&owner, -1);
    vm.CollectGarbage();
    EXPECT_EQ(vm.GetPanicCount(), 0u);
    // Still counting down: every allocation of the run succeeded, so every n has been tried.
    completed = vm.GetAllocationsUntilFailure() > 0;
    // Zero switches the forced failure off, so the next chunk shows that the state still works
    // after the failed allocation.
    vm.FailAllocationAfter(0);
    EXPECT_TRUE(vm.DoString("return 1"));
  }
}

// A Lua state has one hook function with one mask, so switching the call hook must keep the count
// bit set. Losing it would let endless loops run without a limit.
TEST(LuaCallHook, IsInstalledOnlyWhenAsked) {
  VmFixture fixture;
  ASSERT_TRUE(fixture.vm.DoString("function f(n) if n > 0 then return f(n - 1) end return 0 end"));
  EXPECT_EQ(lua_gethookmask(fixture.vm.GetState()) & LUA_MASKCALL, 0);
  fixture.vm.SetCallHook(true);
  EXPECT_NE(lua_gethookmask(fixture.vm.GetState()) & LUA_MASKCALL, 0);
  EXPECT_TRUE(fixture.vm.DoString("f(50)"));
  fixture.vm.SetCallHook(false);
  EXPECT_EQ(lua_gethookmask(fixture.vm.GetState()) & LUA_MASKCALL, 0);
  EXPECT_NE(lua_gethookmask(fixture.vm.GetState()) & LUA_MASKCOUNT, 0) << "the instruction budget stays";
}

}  // namespace
