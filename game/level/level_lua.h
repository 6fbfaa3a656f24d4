#pragma once

// The level's Lua 5.1 state: runs text chunks, collects garbage, and answers the debugger's
// chunks. The script bindings and threads of the level scripting register on it.

#include <string>

#include "game/level/script_host.h"

class LevelLuaState : public LuaVM {
 public:
  LevelLuaState();
  ~LevelLuaState() override;
  LevelLuaState(const LevelLuaState&) = delete;
  LevelLuaState& operator=(const LevelLuaState&) = delete;

  // False (Lua's message logged) on a load or run error.
  bool DoString(const char* text) override;
  void CollectGarbage() override;
  lua_State* GetState() override { return state_; }

 private:
  lua_State* state_ = nullptr;
};

// Runs text in state as a chunk of that name, keeping no result on the stack: true with the
// chunk's first result as text (empty when it gives none or one that is not text), false with
// Lua's message when the chunk does not load or fails. The stack is left as it was.
bool RunChunkForReply(lua_State* state, const char* text, const char* chunkName, std::string* reply);

// The level functions the level scripting registers among its own.
namespace LevelLuaFunctions {
int EnableLensFlare(lua_State* state);
int SetBasicReflectionTexture(lua_State* state);
int PlayMusic(lua_State* state);
}  // namespace LevelLuaFunctions
