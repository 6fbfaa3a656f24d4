// The ActionScript 3 virtual machine against plain baselines: a Float loop and fib(27) run by
// the interpreter against the same code in C++; reading a program of 2,000 classes against CRC-32
// of its bytes; a member read by name id from an instance's slot against a named read from a
// plain object and std::unordered_map<std::string, double>; sorting 100,000 numbers (NUMERIC) and
// 100,000 strings against std::sort of doubles and std::string.
//
// And against its peer, the Lua 5.1 interpreter (BM_LuaPeer_*): the same programs written in each
// language as its compiler or its writer would put them (a numeric loop of 2 million iterations,
// recursive fib(27), property reads and writes on an object, string building, filling and sorting
// an array), run in the same rounds; ours_ns is ActionScript, base_ns Lua, ratio ours / Lua. Both
// answers are compared, so that neither side skips work.

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/abc_samples.h"

namespace {

using namespace flinta;
namespace op = flinta::testing::op;
using flinta::testing::AbcCode;
using flinta::testing::AbcFile;
using flinta::testing::AbcMethod;

// KOVO_BENCH_HEAP_PAD=N: N bytes taken from the heap before the runtime and Lua's state are made,
// which moves every object both sides allocate after it, so that a scan of N shows how the rows
// depend on the heap's layout (the environment's size moves the stack the same way).
void PadHeap() {
  static void* pad = nullptr;
  if (const char* n = std::getenv("KOVO_BENCH_HEAP_PAD"); n && !pad) pad = std::malloc(std::strtoul(n, nullptr, 10) + 1);
}

struct Runtime {
  Runtime() {
    PadHeap();
    initialize(nullptr);
    player = new Player(playerContext());
    player->setAS3(true);
  }
  ~Runtime() {
    blocks.clear();
    player = nullptr;
    shutdown();
  }
  abc_def* load(const AbcFile& f) {
    const flinta::testing::Bytes bytes = flinta::testing::writeAbc(f);
    smart_ptr<abc_def> block = new abc_def(player.get(), "bench.swf", bytes.data(), static_cast<int>(bytes.size()), false);
    block->read();
    blocks.push_back(block);
    return block.get();
  }
  double call(abc_def* abc, uint32_t method, ASObject* self, double arg) {
    ASEnvironment env(player.get());
    env.push(ASValue(arg));
    ASValue result;
    call_method(&result, ASValue(static_cast<ASObject*>(abc->method(method))), &env, self, 1, env.topIndex(), "bench");
    return result.toNumber();
  }
  smart_ptr<Player> player;
  std::vector<smart_ptr<abc_def>> blocks;
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

// s = 0; for (i = 0; i < n; i++) s += i * 0.5; return s   (registers: 1 n, 2 i, 3 s)
uint32_t floatLoop(AbcFile& f) {
  f.doubles.push_back(0.5);
  AbcCode c;
  c.op(op::kPushByte).u8(0).op(op::kConvertD).op(op::kSetLocal, 3);
  c.op(op::kPushByte).u8(0).op(op::kConvertD).op(op::kSetLocal2);
  const int test = c.branch(op::kJump);
  const int body = c.here();
  c.op(op::kGetLocal, 3).op(op::kGetLocal2).op(op::kPushDouble, 1).op(op::kMultiply).op(op::kAdd).op(op::kSetLocal, 3);
  c.op(op::kIncLocalI, 2);
  c.bind(test);
  c.op(op::kGetLocal2).op(op::kGetLocal1).branchTo(op::kIfLt, body);
  c.op(op::kGetLocal, 3).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 4, one);
}

// fib(n) = n < 2 ? n : this.fib(n - 1) + this.fib(n - 2), through the receiver's member "fib".
uint32_t fibMethod(AbcFile& f) {
  const uint32_t fib = f.publicName("fib");
  AbcCode c;
  c.op(op::kGetLocal1).op(op::kPushByte).u8(2);
  const int recurse = c.branch(op::kIfNlt);
  c.op(op::kGetLocal1).op(op::kReturnValue);
  c.bind(recurse);
  c.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kSubtract).op(op::kCallProperty, fib, 1);
  c.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kPushByte).u8(2).op(op::kSubtract).op(op::kCallProperty, fib, 1);
  c.op(op::kAdd).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 2, one);
}

double cppFib(double n) { return n < 2 ? n : cppFib(n - 1) + cppFib(n - 2); }

void BM_FloatLoop(benchmark::State& state) {
  Runtime& r = runtime();
  AbcFile f;
  const uint32_t method = floatLoop(f);
  abc_def* abc = r.load(f);
  const double n = 1e7;
  volatile double sink = 0;
  kovo::bench::RunPaired(state, 1, kovo::bench::Timed([&] { sink = r.call(abc, method, nullptr, n); }),
                         kovo::bench::Timed([&] {
                           double s = 0;
                           // The loop variable is kept in memory, as the interpreter keeps its registers.
                           volatile double i = 0;
                           while (i < n) {
                             s += i * 0.5;
                             i = i + 1;
                           }
                           sink = s;
                         }));
  state.counters["iterations"] = n;
}

void BM_Fib27(benchmark::State& state) {
  Runtime& r = runtime();
  AbcFile f;
  const uint32_t method = fibMethod(f);
  abc_def* abc = r.load(f);
  smart_ptr<ASObject> self(new ASObject(r.player.get()));
  self->setMember(StringI("fib"), ASValue(static_cast<ASObject*>(abc->method(method))));
  volatile double sink = 0;
  volatile double n = 27;
  kovo::bench::RunPaired(state, 1, kovo::bench::Timed([&] { sink = r.call(abc, method, self.get(), n); }),
                         kovo::bench::Timed([&] { sink = cppFib(n); }));
}

// A program of 2,000 classes with a method, a constructor and a variable each.
flinta::testing::Bytes manyClasses() {
  AbcFile f;
  const uint32_t pkg = f.packageNs("");
  const uint32_t object = f.qname(pkg, "Object");
  const uint32_t intName = f.qname(pkg, "int");
  for (int i = 0; i < 2000; ++i) {
    std::string name("C");
    name += std::to_string(i);
    AbcCode body;
    body.op(op::kGetLocal0).op(op::kPushScope).op(op::kGetLocal0).op(op::kConstructSuper, 0).op(op::kReturnVoid);
    flinta::testing::AbcInstance instance;
    instance.name = f.qname(pkg, name);
    instance.superName = object;
    instance.init = f.methodWithBody(body);
    AbcCode method;
    method.op(op::kGetLocal0).op(op::kGetProperty, f.qname(pkg, std::string("v").append(name))).op(op::kReturnValue);
    instance.traits.push_back({f.qname(pkg, std::string("m").append(name)), 1, 1, f.methodWithBody(method), 0, 0, {}});
    instance.traits.push_back({f.qname(pkg, std::string("v").append(name)), 0, 0, intName, 0, 0, {}});
    f.instances.push_back(instance);
    f.classes.push_back({0, {}});
  }
  return flinta::testing::writeAbc(f);
}

void BM_ReadProgram(benchmark::State& state) {
  const flinta::testing::Bytes bytes = manyClasses();
  volatile uLong sink = 0;
  kovo::bench::RunPaired(state, 1,
                         [&](int calls) {
                           uint64_t total = 0;
                           for (int i = 0; i < calls; ++i) {
                             smart_ptr<Player> player = new Player(playerContext());
                             const uint64_t start = kovo::bench::ThreadCpuNs();
                             {
                               smart_ptr<abc_def> block =
                                   new abc_def(player.get(), "bench.swf", bytes.data(), static_cast<int>(bytes.size()), false);
                               block->read();
                             }
                             total += kovo::bench::ThreadCpuNs() - start;
                           }
                           return total;
                         },
                         kovo::bench::Timed([&] { sink = crc32(0, bytes.data(), static_cast<uInt>(bytes.size())); }));
  state.counters["abc_bytes"] = static_cast<double>(bytes.size());
}

void BM_SlotMemberRead(benchmark::State& state) {
  Runtime& r = runtime();
  AbcFile f;
  const uint32_t pkg = f.packageNs("");
  flinta::testing::AbcInstance instance;
  instance.name = f.qname(pkg, "Holder");
  instance.superName = f.qname(pkg, "Object");
  AbcCode ctor;
  ctor.op(op::kReturnVoid);
  instance.init = f.methodWithBody(ctor);
  for (int i = 0; i < 16; ++i) {
    std::string field("field");
    field += std::to_string(i);
    instance.traits.push_back({f.qname(pkg, field), 0, 0, f.qname(pkg, "Number"), 0, 0, {}});
  }
  f.instances.push_back(instance);
  f.classes.push_back({0, {}});
  r.load(f);
  smart_ptr<ASObject> holder(r.player->as3Engine().createObject("", "Holder"));
  smart_ptr<ASObject> plain(new ASObject(r.player.get()));
  std::unordered_map<std::string, double> map;
  for (int i = 0; i < 16; ++i) {
    std::string field("field");
    field += std::to_string(i);
    plain->setMember(StringI(field.c_str()), ASValue(1.0));
    map[field] = 1.0;
  }
  const int id = r.player->as3Engine().getStringId("field7", true);
  const StringI name("field7");
  const std::string key = "field7";
  const int mode = static_cast<int>(state.range(0));
  volatile double sink = 0;
  auto slot = kovo::bench::Timed([&] {
    ASValue v;
    holder->getMemberBySlot(id, name, &v);
    sink = v.rawNumber();
  });
  if (mode == 0) {
    kovo::bench::RunPaired(state, 10000, slot, kovo::bench::Timed([&] {
                             ASValue v;
                             plain->getMember(name, &v);
                             sink = v.rawNumber();
                           }));
  } else {
    kovo::bench::RunPaired(state, 10000, slot, kovo::bench::Timed([&] { sink = map.find(key)->second; }));
  }
}

void BM_Sort(benchmark::State& state) {
  Runtime& r = runtime();
  const bool strings = state.range(0) == 1;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  uint32_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    numbers.push_back(seed / 65536.0);
    std::string text("item");
    text += std::to_string(seed % 1000003);
    texts.push_back(text);
  }
  kovo::bench::RunPaired(
      state, 1,
      [&](int calls) {
        uint64_t total = 0;
        for (int c = 0; c < calls; ++c) {
          smart_ptr<ASArray> a(createArray(r.player.get()));
          for (int i = 0; i < 100000; ++i) {
            if (strings) {
              a->push(ASValue(texts[i].c_str()));
            } else {
              a->push(ASValue(numbers[i]));
            }
          }
          ASValue sort;
          a->getMember(StringI("sort"), &sort);
          ASEnvironment env(r.player.get());
          if (!strings) env.push(ASValue(16.0));
          ASValue result;
          const uint64_t start = kovo::bench::ThreadCpuNs();
          call_method(&result, sort, &env, a.get(), strings ? 0 : 1, env.topIndex(), "sort");
          total += kovo::bench::ThreadCpuNs() - start;
        }
        return total;
      },
      [&](int calls) {
        uint64_t total = 0;
        for (int c = 0; c < calls; ++c) {
          std::vector<double> n = numbers;
          std::vector<std::string> t = texts;
          const uint64_t start = kovo::bench::ThreadCpuNs();
          if (strings) {
            std::sort(t.begin(), t.end());
          } else {
            std::sort(n.begin(), n.end());
          }
          total += kovo::bench::ThreadCpuNs() - start;
        }
        return total;
      });
}

// The Lua side: one state with the programs loaded; call runs a global function on a number.
struct LuaPeer {
  LuaPeer() {
    state = luaL_newstate();
    luaL_openlibs(state);
    const char* programs = R"lua(
      function loop(n) local s = 0 for i = 0, n - 1 do s = s + i * 0.5 end return s end
      function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
      function props(n)
        local p = {x = 0, y = 1}
        for i = 0, n - 1 do p.x = p.x + p.y p.y = p.y + 1 end
        return p.x
      end
      function strings(n) local s = "" for i = 0, n - 1 do s = s .. "x" .. i end return #s end
      function display(n)
        local p = {x = 0, alpha = 1, y = 0}
        local s = 0
        for i = 0, n - 1 do p.x = p.x + 1 s = s + p.alpha + p.y end
        return s + p.x
      end
      local item = {title = "menu", step = function(self, v) return v + 1 end}
      function menu(n)
        local a = 0 local k = 0
        for i = 0, n - 1 do a = item:step(a) local t = item.title .. i k = k + #t end
        return k + a
      end
      function sorting(n)
        local t = {} local x = 12345
        for i = 1, n do x = (x * 16807) % 2147483647 t[i] = x end
        table.sort(t)
        return t[1]
      end
    )lua";
    if (luaL_dostring(state, programs) != 0) std::abort();
  }
  ~LuaPeer() { lua_close(state); }
  double call(const char* function, double arg) {
    lua_getglobal(state, function);
    lua_pushnumber(state, arg);
    if (lua_pcall(state, 1, 1, 0) != 0) std::abort();
    const double result = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return result;
  }
  lua_State* state;
};

LuaPeer& lua() {
  static LuaPeer peer;
  return peer;
}

// The loop over register 2 (i) from 0 while i < register 1 (n), around the body.
template <class Body>
void countedLoop(AbcCode& c, Body body) {
  c.op(op::kPushByte).u8(0).op(op::kConvertD).op(op::kSetLocal2);
  const int test = c.branch(op::kJump);
  const int start = c.here();
  body();
  c.op(op::kIncLocalI, 2);
  c.bind(test);
  c.op(op::kGetLocal2).op(op::kGetLocal1).branchTo(op::kIfLt, start);
}

// var p = {x: 0, y: 1}; for (i = 0; i < n; i++) { p.x = p.x + p.y; p.y = p.y + 1; } return p.x
uint32_t propsMethod(AbcFile& f) {
  const uint32_t x = f.publicName("x");
  const uint32_t y = f.publicName("y");
  AbcCode c;
  c.op(op::kPushString, f.string("x")).op(op::kPushByte).u8(0).op(op::kPushString, f.string("y")).op(op::kPushByte).u8(1);
  c.op(op::kNewObject, 2).op(op::kSetLocal, 3);
  countedLoop(c, [&] {
    c.op(op::kGetLocal, 3).op(op::kGetLocal, 3).op(op::kGetProperty, x).op(op::kGetLocal, 3).op(op::kGetProperty, y);
    c.op(op::kAdd).op(op::kSetProperty, x);
    c.op(op::kGetLocal, 3).op(op::kGetLocal, 3).op(op::kGetProperty, y).op(op::kIncrement).op(op::kSetProperty, y);
  });
  c.op(op::kGetLocal, 3).op(op::kGetProperty, x).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 4, one);
}

// var s = ""; for (i = 0; i < n; i++) s = s + ("x" + i); return s.length
uint32_t stringsMethod(AbcFile& f) {
  AbcCode c;
  c.op(op::kPushString, f.string("")).op(op::kSetLocal, 3);
  countedLoop(c, [&] {
    c.op(op::kGetLocal, 3).op(op::kPushString, f.string("x")).op(op::kGetLocal2).op(op::kAdd).op(op::kAdd);
    c.op(op::kSetLocal, 3);
  });
  c.op(op::kGetLocal, 3).op(op::kGetProperty, f.publicName("length")).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 4, one);
}

// this.x = 0; var s = 0; for (i = 0; i < n; i++) { this.x = this.x + 1; s = s + this.alpha + this.y; }
// return s + this.x; on a Sprite, whose x, alpha and y are standard members of a display object.
uint32_t displayMethod(AbcFile& f) {
  const uint32_t x = f.publicName("x");
  const uint32_t alpha = f.publicName("alpha");
  const uint32_t y = f.publicName("y");
  AbcCode c;
  c.op(op::kGetLocal0).op(op::kPushByte).u8(0).op(op::kSetProperty, x);
  c.op(op::kPushByte).u8(0).op(op::kConvertD).op(op::kSetLocal, 3);
  countedLoop(c, [&] {
    c.op(op::kGetLocal0).op(op::kGetLocal0).op(op::kGetProperty, x).op(op::kIncrement).op(op::kSetProperty, x);
    c.op(op::kGetLocal, 3).op(op::kGetLocal0).op(op::kGetProperty, alpha).op(op::kAdd);
    c.op(op::kGetLocal0).op(op::kGetProperty, y).op(op::kAdd).op(op::kSetLocal, 3);
  });
  c.op(op::kGetLocal, 3).op(op::kGetLocal0).op(op::kGetProperty, x).op(op::kAdd).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 4, one);
}

// A menu script's mix: var a = 0, k = 0; for (i = 0; i < n; i++) { a = this.step(a);
// var t = this.title + i; k = k + t.length; } return k + a; where step(v) returns v + 1.
uint32_t stepMethod(AbcFile& f) {
  AbcCode c;
  c.op(op::kGetLocal1).op(op::kIncrement).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 2, one);
}

uint32_t menuMethod(AbcFile& f) {
  const uint32_t step = f.publicName("step");
  const uint32_t title = f.publicName("title");
  const uint32_t length = f.publicName("length");
  AbcCode c;
  c.op(op::kPushByte).u8(0).op(op::kConvertD).op(op::kSetLocal, 3);
  c.op(op::kPushByte).u8(0).op(op::kConvertD).op(op::kSetLocal, 4);
  countedLoop(c, [&] {
    c.op(op::kGetLocal0).op(op::kGetLocal, 3).op(op::kCallProperty, step, 1).op(op::kSetLocal, 3);
    c.op(op::kGetLocal0).op(op::kGetProperty, title).op(op::kGetLocal2).op(op::kAdd).op(op::kSetLocal, 5);
    c.op(op::kGetLocal, 4).op(op::kGetLocal, 5).op(op::kGetProperty, length).op(op::kAdd).op(op::kSetLocal, 4);
  });
  c.op(op::kGetLocal, 4).op(op::kGetLocal, 3).op(op::kAdd).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 6, one);
}

// var a = []; var x = 12345; for (i = 0; i < n; i++) { x = (x * 16807) % 2147483647; a.push(x); }
// a.sort(Array.NUMERIC); return a[0]
uint32_t sortingMethod(AbcFile& f) {
  f.ints.push_back(12345);
  f.ints.push_back(16807);
  f.ints.push_back(2147483647);
  AbcCode c;
  c.op(op::kNewArray, 0).op(op::kSetLocal, 3);
  c.op(op::kPushInt, 1).op(op::kSetLocal, 4);
  countedLoop(c, [&] {
    c.op(op::kGetLocal, 4).op(op::kPushInt, 2).op(op::kMultiply).op(op::kPushInt, 3).op(op::kModulo).op(op::kSetLocal, 4);
    c.op(op::kGetLocal, 3).op(op::kGetLocal, 4).op(op::kCallPropVoid, f.publicName("push"), 1);
  });
  c.op(op::kGetLocal, 3).op(op::kPushByte).u8(16).op(op::kCallPropVoid, f.publicName("sort"), 1);
  c.op(op::kGetLocal, 3).op(op::kPushByte).u8(0).op(op::kGetProperty, f.runtimeName()).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 5, one);
}

// One program on both sides with the same argument; the answers must agree.
// KOVO_BENCH_LAYOUT: where the receiver, the stack, our code, Lua's code and the heap lie, for
// relating a process's layout to its figure.
void PrintLayout(const void* receiver) {
  if (!std::getenv("KOVO_BENCH_LAYOUT")) return;
  int local = 0;
  void* heap = std::malloc(64);
  std::fprintf(stderr, "layout receiver=%p stack=%p code=%p lua=%p heap=%p\n", receiver, static_cast<void*>(&local),
               reinterpret_cast<void*>(&call_method), reinterpret_cast<void*>(&lua_pcall), heap);
  std::free(heap);
}

// Times the method on the receiver against the Lua function of the same work, after checking
// that both give the same result.
void RunOnReceiverAgainstLua(benchmark::State& state, abc_def* abc, uint32_t method, ASObject* receiver,
                             const char* luaFunction, double n) {
  Runtime& r = runtime();
  PrintLayout(receiver);
  const double ours = r.call(abc, method, receiver, n);
  const double theirs = lua().call(luaFunction, n);
  if (ours != theirs) {
    std::fprintf(stderr, "ours %.17g theirs %.17g\n", ours, theirs);
    state.SkipWithError("the two interpreters disagree");
    return;
  }
  volatile double sink = 0;
  kovo::bench::RunPaired(state, 1, kovo::bench::Timed([&] { sink = r.call(abc, method, receiver, n); }),
                         kovo::bench::Timed([&] { sink = lua().call(luaFunction, n); }));
  state.counters["n"] = n;
  state.SetLabel("ours = ActionScript 3, base = Lua 5.1");
}

void RunAgainstLua(benchmark::State& state, uint32_t (*write)(AbcFile&), const char* luaFunction, double n,
                   bool withSelf) {
  Runtime& r = runtime();
  AbcFile f;
  const uint32_t method = write(f);
  abc_def* abc = r.load(f);
  smart_ptr<ASObject> self(new ASObject(r.player.get()));
  // fib reads itself from its receiver, as Lua's reads its global.
  self->setMember(StringI(luaFunction), ASValue(static_cast<ASObject*>(abc->method(method))));
  RunOnReceiverAgainstLua(state, abc, method, withSelf ? self.get() : nullptr, luaFunction, n);
}

void BM_LuaPeer_DisplayObjectProperties(benchmark::State& state) {
  Runtime& r = runtime();
  AbcFile f;
  const uint32_t method = displayMethod(f);
  abc_def* abc = r.load(f);
  smart_ptr<ASObject> sprite(r.player->as3Engine().createObject("flash.display", "Sprite"));
  if (!sprite) {
    state.SkipWithError("no Sprite class");
    return;
  }
  RunOnReceiverAgainstLua(state, abc, method, sprite.get(), "display", 1e6);
}

void BM_LuaPeer_MenuScript(benchmark::State& state) {
  Runtime& r = runtime();
  AbcFile f;
  const uint32_t step = stepMethod(f);
  const uint32_t method = menuMethod(f);
  abc_def* abc = r.load(f);
  smart_ptr<ASObject> item(new ASObject(r.player.get()));
  item->setMember(StringI("step"), ASValue(static_cast<ASObject*>(abc->method(step))));
  item->setMember(StringI("title"), ASValue("menu"));
  RunOnReceiverAgainstLua(state, abc, method, item.get(), "menu", 2e5);
}

void BM_LuaPeer_NumericLoop(benchmark::State& state) { RunAgainstLua(state, floatLoop, "loop", 2e6, false); }
void BM_LuaPeer_RecursiveFib(benchmark::State& state) { RunAgainstLua(state, fibMethod, "fib", 27, true); }
void BM_LuaPeer_PropertyReadsAndWrites(benchmark::State& state) {
  RunAgainstLua(state, propsMethod, "props", 1e6, false);
}
void BM_LuaPeer_StringBuilding(benchmark::State& state) { RunAgainstLua(state, stringsMethod, "strings", 5000, false); }
void BM_LuaPeer_ArraySorting(benchmark::State& state) { RunAgainstLua(state, sortingMethod, "sorting", 1e5, false); }

}  // namespace

BENCHMARK(BM_FloatLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib27)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProgram)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotMemberRead)->Arg(0)->Arg(1);
BENCHMARK(BM_Sort)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaPeer_NumericLoop)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaPeer_RecursiveFib)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaPeer_PropertyReadsAndWrites)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaPeer_StringBuilding)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaPeer_ArraySorting)->Iterations(9)->Unit(benchmark::kMillisecond);
// 31 rounds: the row's rounds are short (a tenth of a second a pair), and a burst of other work on the
// machine that lasted five of nine rounds set the median (2.4 in one run, 1.1-1.3 in the others).
BENCHMARK(BM_LuaPeer_DisplayObjectProperties)->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaPeer_MenuScript)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
