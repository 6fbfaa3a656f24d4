#include "game/level/level_lua.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/core/log.h"
#include "game/level/lens_flare.h"

namespace {

// "EnableLensFlare"(flag): the level's lens-flare pass on or off (a flag is a boolean or a number).
int EnableLensFlare(lua_State* state) {
  const bool on = lua_isboolean(state, 1) ? lua_toboolean(state, 1) != 0 : lua_tonumber(state, 1) != 0;
  if (LensFlareMgr* flares = LensFlareMgr::GetInstance()) flares->SetEnabled(on);
  return 0;
}

}  // namespace

LevelLuaState::LevelLuaState() : state_(luaL_newstate()) {
  if (state_ == nullptr) {
    kovo::log::Print("LevelLuaState: no Lua state (out of memory)");
    return;
  }
  luaL_openlibs(state_);
  lua_register(state_, "EnableLensFlare", EnableLensFlare);
}

LevelLuaState::~LevelLuaState() {
  if (state_ != nullptr) lua_close(state_);
}

bool LevelLuaState::DoString(const char* text) {
  if (state_ == nullptr || text == nullptr) return false;
  std::string reply;
  if (RunChunkForReply(state_, text, "level_chunk", &reply)) return true;
  kovo::log::Print("LevelLuaState: %s", reply.c_str());
  return false;
}

void LevelLuaState::CollectGarbage() {
  if (state_ != nullptr) lua_gc(state_, LUA_GCCOLLECT, 0);
}

bool RunChunkForReply(lua_State* state, const char* text, const char* chunkName, std::string* reply) {
  reply->clear();
  if (state == nullptr || text == nullptr) return false;
  const int base = lua_gettop(state);
  const auto message = [&](int index) {
    size_t length = 0;
    const char* bytes = lua_tolstring(state, index, &length);
    if (bytes != nullptr) reply->assign(bytes, length);
  };
  bool ok = false;
  if (luaL_loadbuffer(state, text, std::strlen(text), chunkName) != 0) {
    message(-1);
  } else if (lua_pcall(state, 0, 1, 0) != 0) {
    message(-1);
  } else {
    if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) message(-1);
    ok = true;
  }
  lua_settop(state, base);
  return ok;
}
