#include "game/missions/lua_vm.h"

#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/core/log.h"
#include "engine/core/memory.h"

namespace {

// The count hook fires every this many instructions and adds them to the running total.
constexpr int kBudgetStep = 100'000;
// A start pushes its arguments onto the coroutine's first stack, which holds 40 slots without
// growing (growing it could fail outside any protected call).
constexpr size_t kMaxThreadArgs = 32;

// The global names of the base library that reach files.
constexpr const char* kRemovedBaseFunctions[] = {"dofile", "loadfile"};

// The message of a failed call at the top of state, without converting (converting a number
// allocates outside any protected call).
std::string ErrorText(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TSTRING) return "(error object is not a string)";
  size_t length = 0;
  const char* text = lua_tolstring(state, index, &length);
  return std::string(text, length);
}

// A yielded wait: the number truncated toward zero, clamped to 0..INT32_MAX; 0 for anything else.
int32_t WaitFromValue(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TNUMBER) return 0;
  const double value = lua_tonumber(state, index);
  if (!(value > 0.0)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// What a protected start hands to its body.
struct StartRequest {
  int32_t function = -1;
  const std::vector<ScriptArg>* args = nullptr;
  lua_State* thread = nullptr;
  int32_t threadReference = LUA_NOREF;
  bool functionFound = false;
};

// The allocating part of a start, run in protected mode on the main state: the coroutine, its
// registry reference, the function and the arguments (pushed on the main state, then moved).
int PrepareStart(lua_State* state) {
  StartRequest& request = *static_cast<StartRequest*>(lua_touserdata(state, 1));
  lua_settop(state, 0);
  lua_State* thread = lua_newthread(state);
  request.threadReference = luaL_ref(state, LUA_REGISTRYINDEX);
  request.thread = thread;
  lua_rawgeti(state, LUA_REGISTRYINDEX, request.function);
  if (lua_isnil(state, -1)) return 0;
  request.functionFound = true;
  for (const ScriptArg& arg : *request.args) {
    switch (arg.kind) {
      case ScriptArg::kInteger:
        lua_pushinteger(state, arg.integer);
        break;
      case ScriptArg::kFloat:
        lua_pushnumber(state, static_cast<lua_Number>(arg.number));
        break;
      case ScriptArg::kString:
        if (arg.text.IsNull()) {
          lua_pushstring(state, "");
        } else {
          lua_pushstring(state, arg.text.c_str());
        }
        break;
    }
  }
  lua_xmove(state, thread, lua_gettop(state));
  return 0;
}

struct RegisterRequest {
  const char* name = "";
  LuaCFunction function = nullptr;
};

int RegisterProtected(lua_State* state) {
  const RegisterRequest& request = *static_cast<RegisterRequest*>(lua_touserdata(state, 1));
  lua_pushcfunction(state, request.function);
  lua_setglobal(state, request.name);
  return 0;
}

struct RefRequest {
  const char* name = "";
  int32_t reference = -1;
};

int FunctionRefProtected(lua_State* state) {
  RefRequest& request = *static_cast<RefRequest*>(lua_touserdata(state, 1));
  lua_getglobal(state, request.name);
  if (lua_isnil(state, -1)) return 0;
  request.reference = luaL_ref(state, LUA_REGISTRYINDEX);
  return 0;
}

int ReleaseProtected(lua_State* state) {
  const int32_t reference = *static_cast<int32_t*>(lua_touserdata(state, 1));
  luaL_unref(state, LUA_REGISTRYINDEX, reference);
  return 0;
}

// Releasing a registry reference may grow the registry's free list: protected, so that a refused
// allocation only keeps the reference (logged).
void ReleaseReference(lua_State* state, int32_t reference) {
  if (reference < 0) return;
  if (lua_cpcall(state, ReleaseProtected, &reference) != 0) {
    kovo::log::Print("lua: a reference could not be released: %s", ErrorText(state, -1).c_str());
    lua_pop(state, 1);
  }
}

struct ReleaseRequest {
  int32_t function;
  const char* globalName;
};

// Clears the global when it still holds the referenced function, then releases the reference.
int ReleaseFunctionProtected(lua_State* state) {
  const ReleaseRequest* request = static_cast<const ReleaseRequest*>(lua_touserdata(state, 1));
  if (request->globalName != nullptr) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, request->function);
    lua_getglobal(state, request->globalName);
    if (lua_rawequal(state, -1, -2) != 0) {
      lua_pushnil(state);
      lua_setglobal(state, request->globalName);
    }
    lua_pop(state, 2);
  }
  luaL_unref(state, LUA_REGISTRYINDEX, request->function);
  return 0;
}

}  // namespace

GameLuaVM::GameLuaVM() : threads_(kThreadCount) {
  for (ScriptThread& slot : threads_) slot.vm = this;
  state_ = lua_newstate(&GameLuaVM::LuaAlloc, this);
  if (state_ == nullptr) {
    kovo::log::Print("lua: no state (out of memory)");
    return;
  }
  lua_atpanic(state_, &GameLuaVM::LuaPanic);
  if (lua_cpcall(state_, &GameLuaVM::PrepareState, nullptr) != 0) {
    kovo::log::Print("lua: the state could not be prepared: %s", ErrorText(state_, -1).c_str());
    lua_close(state_);
    state_ = nullptr;
    return;
  }
  InstallHooks();
}

GameLuaVM::~GameLuaVM() {
  if (state_ != nullptr) {
    for (int i = kThreadCount - 1; i >= 0; --i) {
      if (threads_[i].thread != nullptr) ReleaseReference(state_, threads_[i].threadReference);
    }
    lua_close(state_);
  }
}

// Only base (with coroutine), table, string and math: no files, programs, native modules or
// debug access for what is level data.
int GameLuaVM::PrepareState(lua_State* state) {
  const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
  for (lua_CFunction open : libraries) {
    lua_pushcfunction(state, open);
    lua_pushstring(state, "");
    lua_call(state, 1, 0);
  }
  for (const char* name : kRemovedBaseFunctions) {
    lua_pushnil(state);
    lua_setglobal(state, name);
  }
  lua_pushcfunction(state, &GameLuaVM::LuaPrint);
  lua_setglobal(state, "print");
  return 0;
}

GameLuaVM* GameLuaVM::FromState(lua_State* state) {
  if (state == nullptr) return nullptr;
  void* user = nullptr;
  if (lua_getallocf(state, &user) != &GameLuaVM::LuaAlloc) return nullptr;
  return static_cast<GameLuaVM*>(user);
}

void* GameLuaVM::LuaAlloc(void* user, void* block, size_t oldSize, size_t newSize) {
  GameLuaVM* vm = static_cast<GameLuaVM*>(user);
  kovo::MemTagScope tag("Lua");
  if (newSize == 0) {
    if (block != nullptr) {
      kovo::Free(block);
      vm->memoryUsed_ -= oldSize;
    }
    return nullptr;
  }
  const size_t held = block != nullptr ? oldSize : 0;
  if (newSize > held) {
    if (vm->failAfter_ > 0 && --vm->failAfter_ == 0) return nullptr;
    if (vm->memoryUsed_ - held + newSize > kMemoryCap) return nullptr;
  }
  void* result = kovo::Realloc(block, newSize);
  if (result != nullptr) vm->memoryUsed_ = vm->memoryUsed_ - held + newSize;
  return result;
}

int GameLuaVM::LuaPrint(lua_State* state) {
  const int count = lua_gettop(state);
  lua_getglobal(state, "tostring");
  lua_pushliteral(state, "");  // the line so far, kept on the stack so that an error frees it
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(state, count + 1);
    lua_pushvalue(state, i);
    lua_call(state, 1, 1);
    if (lua_type(state, -1) != LUA_TSTRING) return luaL_error(state, "'tostring' must return a string to 'print'");
    if (i > 1) {
      lua_pushliteral(state, "\t");
      lua_insert(state, -2);
    }
    lua_concat(state, i > 1 ? 3 : 2);
  }
  size_t length = 0;
  const char* text = lua_tolstring(state, -1, &length);
  GameLuaVM* vm = FromState(state);
  const std::string_view joined(text, length);
  if (vm != nullptr && vm->debugOutput_) {
    vm->debugOutput_(joined);
  } else {
    kovo::log::Print("lua: %.*s", static_cast<int>(length), text);
  }
  return 0;
}

int GameLuaVM::LuaPanic(lua_State* state) {
  if (GameLuaVM* vm = FromState(state)) ++vm->panics_;
  kovo::log::Print("lua: unprotected error: %s", ErrorText(state, -1).c_str());
  lua_pop(state, 1);
  return 0;
}

void GameLuaVM::LuaCallHook(lua_State* state, lua_Debug* record) {
  if (record->event == LUA_HOOKCOUNT) {
    GameLuaVM* vm = FromState(state);
    if (vm == nullptr) return;
    vm->instructionsRun_ += kBudgetStep;
    if (vm->instructionsRun_ > kInstructionBudget) {
      vm->instructionsRun_ = 0;
      luaL_error(state, "script ran %d instructions without waiting", kInstructionBudget);
    }
    return;
  }
  if (record->event != LUA_HOOKCALL) return;
  // Walks every active level of the stack, as a debugger's call trace would; records nothing.
  lua_Debug level;
  for (int depth = 0; lua_getstack(state, depth, &level) != 0; ++depth) lua_getinfo(state, "Sln", &level);
}

void GameLuaVM::InstallHooks() {
  if (state_ == nullptr) return;
  const int mask = LUA_MASKCOUNT | (callHook_ ? LUA_MASKCALL : 0);
  lua_sethook(state_, &GameLuaVM::LuaCallHook, mask, kBudgetStep);
  for (ScriptThread& slot : threads_) {
    if (slot.thread != nullptr) lua_sethook(slot.thread, &GameLuaVM::LuaCallHook, mask, kBudgetStep);
  }
}

void GameLuaVM::SetCallHook(bool on) {
  callHook_ = on;
  InstallHooks();
}

void GameLuaVM::ClearStack() {
  if (state_ != nullptr) lua_settop(state_, 0);
}

bool GameLuaVM::Register(const kovo::String& name, LuaCFunction function) {
  if (state_ == nullptr) return false;
  RegisterRequest request{name.IsNull() ? "" : name.c_str(), function};
  if (lua_cpcall(state_, RegisterProtected, &request) != 0) {
    kovo::log::Print("lua: %s not registered: %s", request.name, ErrorText(state_, -1).c_str());
    lua_pop(state_, 1);
    return false;
  }
  return true;
}

bool GameLuaVM::DoString(const char* text) { return DoNamedString(text, "level_chunk"); }

bool GameLuaVM::DoNamedString(const char* text, const char* chunkName) {
  if (state_ == nullptr || text == nullptr) return false;
  instructionsRun_ = 0;
  if (luaL_loadbuffer(state_, text, std::strlen(text), chunkName) != 0 || lua_pcall(state_, 0, LUA_MULTRET, 0) != 0) {
    kovo::log::Print("lua: %s: %s", chunkName, ErrorText(state_, -1).c_str());
    return false;
  }
  ClearStack();
  return true;
}

int32_t GameLuaVM::GetFunctionRef(const kovo::String& name) {
  if (state_ == nullptr) return -1;
  RefRequest request{name.IsNull() ? "" : name.c_str(), -1};
  if (lua_cpcall(state_, FunctionRefProtected, &request) != 0) {
    kovo::log::Print("lua: no reference to %s: %s", request.name, ErrorText(state_, -1).c_str());
    request.reference = -1;
  }
  ClearStack();
  return request.reference;
}

int32_t GameLuaVM::StartThread(int32_t function, const std::vector<ScriptArg>& args) {
  if (state_ == nullptr) return kStarted;
  ScriptThread* free = nullptr;
  for (ScriptThread& slot : threads_) {
    if (slot.thread == nullptr) {
      if (free == nullptr) free = &slot;
    } else if (slot.function == function) {
      return kAlreadyRunning;
    }
  }
  if (free == nullptr) {
    ClearStack();
    return kNoFreeSlot;
  }
  if (args.size() > kMaxThreadArgs) {
    kovo::log::Print("lua: a script start with %zu arguments is refused", args.size());
    ClearStack();
    return kNoFreeSlot;
  }
  StartRequest request;
  request.function = function;
  request.args = &args;
  if (lua_cpcall(state_, PrepareStart, &request) != 0) {
    kovo::log::Print("lua: a script could not start: %s", ErrorText(state_, -1).c_str());
    ReleaseReference(state_, request.threadReference);
    ClearStack();
    return kNoFreeSlot;
  }
  ClearStack();
  if (!request.functionFound) {
    ReleaseReference(state_, request.threadReference);
    return kStarted;
  }
  ScriptThread& slot = *free;
  slot.owner = ownerEntity_;
  slot.other = otherEntity_;
  slot.thread = request.thread;
  slot.threadReference = request.threadReference;
  slot.function = function;
  slot.wait = 0;
  Resume(slot, static_cast<int>(args.size()));
  ClearStack();
  return kStarted;
}

void GameLuaVM::Resume(ScriptThread& slot, int argumentCount) {
  lua_State* thread = slot.thread;
  const int32_t threadReference = slot.threadReference;
  running_.push_back(&slot);
  slot.resuming = 1;
  instructionsRun_ = 0;
  const int status = lua_resume(thread, argumentCount);
  running_.pop_back();
  if (slot.thread != thread) {
    // Stopped by a script during its resume: the reference that kept the coroutine alive while
    // it ran goes now; the slot may already hold a thread started since.
    ReleaseReference(state_, threadReference);
    return;
  }
  slot.resuming = 0;
  if (status == LUA_YIELD) {
    slot.wait = lua_gettop(thread) > 0 ? WaitFromValue(thread, 1) : 0;
    lua_settop(thread, 0);
    return;
  }
  if (status != 0) kovo::log::Print("lua: a script thread ended with an error: %s", ErrorText(thread, -1).c_str());
  EndSlot(slot);
}

void GameLuaVM::EndSlot(ScriptThread& slot) {
  if (slot.thread == nullptr) return;
  if (slot.resuming != 0) {
    // Its resume still runs on the coroutine: the resume releases the reference when it returns.
    slot.resuming = 0;
  } else {
    ReleaseReference(state_, slot.threadReference);
  }
  slot.thread = nullptr;
  slot.threadReference = -1;
}

void GameLuaVM::Update(uint32_t ms) {
  if (state_ == nullptr) return;
  const int32_t elapsed = ms > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms);
  stepMs_ = elapsed;
  for (ScriptThread& slot : threads_) {
    if (slot.thread == nullptr) continue;
    if (slot.wait > 0) {
      slot.wait -= elapsed;
      if (slot.wait > 0) continue;
    }
    Resume(slot, 0);
  }
  ClearStack();
}

bool GameLuaVM::StopThread(GameEntity* owner, int32_t function) {
  bool stopped = false;
  for (ScriptThread& slot : threads_) {
    if (slot.thread == nullptr || slot.owner != owner) continue;
    if (function >= 0 && slot.function != function) continue;
    EndSlot(slot);
    stopped = true;
  }
  return stopped;
}

void GameLuaVM::ForgetEntity(GameEntity* entity) {
  if (entity == nullptr) return;
  StopThread(entity, -1);
  for (ScriptThread& slot : threads_) {
    if (slot.other == entity) slot.other = nullptr;
    // A stopped slot still being resumed keeps running to its next wait: it must not see it either.
    if (slot.owner == entity) slot.owner = nullptr;
  }
  if (ownerEntity_ == entity) ownerEntity_ = nullptr;
  if (otherEntity_ == entity) otherEntity_ = nullptr;
}

void GameLuaVM::ReleaseFunction(int32_t function, const char* globalName) {
  if (state_ == nullptr || function < 0) return;
  for (ScriptThread& slot : threads_) {
    if (slot.thread != nullptr && slot.function == function) EndSlot(slot);
  }
  ReleaseRequest request{function, globalName};
  if (lua_cpcall(state_, ReleaseFunctionProtected, &request) != 0) {
    kovo::log::Print("lua: %s could not be released: %s", globalName != nullptr ? globalName : "a function",
                     ErrorText(state_, -1).c_str());
  }
  ClearStack();
}

void GameLuaVM::CollectGarbage() {
  if (state_ != nullptr) lua_gc(state_, LUA_GCCOLLECT, 0);
}
