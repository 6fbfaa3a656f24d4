#include "game/level/level_lua.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"

namespace LevelLuaFunctions {

// "EnableLensFlare"(flag): the level's lens-flare pass on or off (a flag is a boolean or a number).
int EnableLensFlare(lua_State* state) {
  const bool on = lua_isboolean(state, 1) ? lua_toboolean(state, 1) != 0 : lua_tonumber(state, 1) != 0;
  if (LensFlareMgr* flares = LensFlareMgr::GetInstance()) flares->SetEnabled(on);
  return 0;
}

}  // namespace LevelLuaFunctions


namespace LevelLuaFunctions {

// "SetBasicReflectionTexture"(name): the texture of that name becomes the game's basic reflection
// texture (the current level loads it; a name that does not load keeps the one before).
int SetBasicReflectionTexture(lua_State* state) {
  size_t length = 0;
  const char* name = lua_tolstring(state, 1, &length);
  GameLevel* level = GameLevel::GetCurrent();
  if (name != nullptr && length > 0 && level != nullptr) {
    level->LoadBasicReflectionTexture(kovo::String(std::string_view(name, length)));
  }
  return 0;
}

// "PlayMusic"(name, loop, fade ms): the game's music (Game::PlayMusic) and its sound handle; the
// loop flag counts only as a boolean, the fade is 2000 ms unless given (negatives are 0). No
// values without a name or a game.
int PlayMusic(lua_State* state) {
  constexpr double kDefaultFadeMs = 2000.0;
  size_t length = 0;
  const char* name = lua_type(state, 1) == LUA_TSTRING ? lua_tolstring(state, 1, &length) : nullptr;
  Game* game = Game::Get();
  if (name == nullptr || game == nullptr) return 0;
  const bool loop = lua_isboolean(state, 2) && lua_toboolean(state, 2) != 0;
  double fadeMs = lua_type(state, 3) == LUA_TNUMBER ? lua_tonumber(state, 3) : kDefaultFadeMs;
  // NaN and negatives are no fade; the whole milliseconds, saturated.
  fadeMs = fadeMs > 0.0 ? (fadeMs < 2147483647.0 ? fadeMs : 2147483647.0) : 0.0;
  const int32_t handle = game->PlayMusic(kovo::String(std::string_view(name, length)), static_cast<uint32_t>(fadeMs), loop);
  lua_pushnumber(state, handle);
  return 1;
}

}  // namespace LevelLuaFunctions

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
