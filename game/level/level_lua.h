#pragma once

// The level's side of its Lua state (the installed script host's): the debugger's chunks and the
// level functions the level scripting registers among its own.

#include <string>

struct lua_State;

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
