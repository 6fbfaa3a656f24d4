#pragma once

// The one sandboxed Lua 5.1 state of a loaded level and its table of 50 script threads:
// coroutines that wait in milliseconds and are resumed by the level's update. Every Lua
// allocation is tagged "Lua" and capped; every resume and chunk runs under an instruction budget,
// so a script that loops or grows without end fails alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/level/script_host.h"

struct lua_State;
struct lua_Debug;

class GameLuaVM;

// One slot of the thread table.
struct ScriptThread {
  int32_t wait = 0;               // ms left before the next resume; 0 or less: the next update
  lua_State* thread = nullptr;    // null when the slot is free
  uint8_t resuming = 0;           // 1 while the coroutine is being resumed
  GameLuaVM* vm = nullptr;
  GameEntity* owner = nullptr;    // the entity whose script runs (code -1)
  GameEntity* other = nullptr;    // e.g. the entity that entered the trigger (code -3)
  int32_t function = -1;          // registry reference of the function the slot runs
  int32_t threadReference = -1;   // keeps the coroutine alive in the registry
};

using LuaCFunction = int (*)(lua_State*);

class GameLuaVM : public LuaVM {
 public:
  static constexpr int kThreadCount = 50;
  static constexpr int32_t kStarted = 1;
  static constexpr int32_t kAlreadyRunning = 2;
  static constexpr int32_t kNoFreeSlot = 3;
  // Lua memory beyond this is refused (a memory error in the script that asked).
  static constexpr size_t kMemoryCap = size_t{64} << 20;
  // VM instructions one resume or one chunk may run before it is ended with a run error.
  static constexpr int32_t kInstructionBudget = 50'000'000;

  // Where "print" writes its joined line (text, length); the engine log without one.
  using DebugOutput = std::function<void(std::string_view)>;

  GameLuaVM();
  ~GameLuaVM() override;
  GameLuaVM(const GameLuaVM&) = delete;
  GameLuaVM& operator=(const GameLuaVM&) = delete;

  // False when the state could not be made (out of memory); every operation then does nothing.
  bool IsOpen() const { return state_ != nullptr; }

  // Stores the C function as the global of that name; false (logged) when memory ran out.
  bool Register(const kovo::String& name, LuaCFunction function);
  // Runs the text as one chunk: false on a load or run error, whose message is logged with the
  // chunk name and left on the main stack until the next clear.
  bool DoString(const char* text) override;
  bool DoNamedString(const char* text, const char* chunkName);
  // The global's registry reference, or -1 for nil (the value is not checked to be a function).
  int32_t GetFunctionRef(const kovo::String& name);
  // kStarted (also when there was nothing to start), kAlreadyRunning or kNoFreeSlot.
  int32_t StartThread(int32_t function, const std::vector<ScriptArg>& args);
  // Resumes every due slot, in index order (ms saturates at INT32_MAX).
  void Update(uint32_t ms) override;
  // The ms of the last update (0 before the first).
  int32_t GetStepMs() const { return stepMs_; }
  // Stops every live slot of owner running function (any function when negative); true when one
  // was stopped.
  bool StopThread(GameEntity* owner, int32_t function);
  // The entity is going: its threads stop, threads that saw it as their other entity see none,
  // and the next starts do not take it as owner or other.
  void ForgetEntity(GameEntity* entity) override;
  // A compiled function is no longer wanted: the threads running it stop, its registry reference
  // goes and so does the global of that name while it still holds the function.
  void ReleaseFunction(int32_t function, const char* globalName);
  // Expires when the machine goes: its script sets may outlive it.
  std::weak_ptr<const GameLuaVM*> GetLife() const { return life_; }
  void CollectGarbage() override;
  lua_State* GetState() override { return state_; }

  void SetOwnerEntity(GameEntity* entity) { ownerEntity_ = entity; }
  void SetOtherEntity(GameEntity* entity) override { otherEntity_ = entity; }
  GameEntity* GetOwnerEntity() const { return ownerEntity_; }
  GameEntity* GetOtherEntity() const override { return otherEntity_; }
  // The slot on top of the running stack, null when none is being resumed.
  ScriptThread* GetCurrentThread() const { return running_.empty() ? nullptr : running_.back(); }
  const ScriptThread& GetSlot(int index) const { return threads_[index]; }

  void SetDebugOutput(DebugOutput output) { debugOutput_ = std::move(output); }
  // The call hook walks the stack on every Lua call; installed only while asked for.
  void SetCallHook(bool on);
  bool IsCallHookOn() const { return callHook_; }
  // Bytes the state holds now.
  size_t GetMemoryUsed() const { return memoryUsed_; }
  // Test hook: the n-th allocation from now (1 the next) is refused; 0 refuses none.
  void FailAllocationAfter(uint32_t count) { failAfter_ = count; }
  uint32_t GetAllocationsUntilFailure() const { return failAfter_; }
  // Times the panic function ran.
  uint32_t GetPanicCount() const { return panics_; }

  // The VM of a Lua state made by this class, or null.
  static GameLuaVM* FromState(lua_State* state);

 private:
  static void* LuaAlloc(void* user, void* block, size_t oldSize, size_t newSize);
  static int LuaPrint(lua_State* state);
  static int LuaPanic(lua_State* state);
  static void LuaCallHook(lua_State* state, lua_Debug* record);
  static int PrepareState(lua_State* state);

  void Resume(ScriptThread& slot, int argumentCount);
  void EndSlot(ScriptThread& slot);
  void InstallHooks();
  void StartSlot(ScriptThread& slot, int32_t function, const std::vector<ScriptArg>& args);
  void ClearStack();

  std::vector<ScriptThread*> running_;
  lua_State* state_ = nullptr;
  std::vector<ScriptThread> threads_;
  GameEntity* ownerEntity_ = nullptr;
  GameEntity* otherEntity_ = nullptr;
  DebugOutput debugOutput_;
  bool callHook_ = false;
  size_t memoryUsed_ = 0;
  uint32_t failAfter_ = 0;
  uint32_t panics_ = 0;
  int64_t instructionsRun_ = 0;
  int32_t stepMs_ = 0;
  std::shared_ptr<const GameLuaVM*> life_ = std::make_shared<const GameLuaVM*>(this);
};
