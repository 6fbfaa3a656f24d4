#include "game/level/level_lua.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "libs/orlet/database.h"
#include "libs/orlet/path.h"

namespace LevelLuaFunctions {

// "EnableLensFlare"(flag): the level's lens-flare pass on or off (a flag is a boolean or a number).
int EnableLensFlare(lua_State* state) {
  const bool on = lua_isboolean(state, 1) ? lua_toboolean(state, 1) != 0 : lua_tonumber(state, 1) != 0;
  if (LensFlareMgr* flares = LensFlareMgr::GetInstance()) flares->SetEnabled(on);
  return 0;
}

}  // namespace LevelLuaFunctions

namespace {

// The level entity an entity argument names: a text is a path (then a name) in the level's
// database, a number an entity id. The codes of the running script thread's entities (-1 to -5)
// name none here: chunks run by DoString have no thread. Racer cars and the copies spawned in
// live chunks are not searched: the bindings here take track chunks, which are neither.
orlet::DataEntity* EntityArgument(lua_State* state, int index) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return nullptr;
  if (lua_type(state, index) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    const orlet::Path path(text, static_cast<uint32_t>(length));
    if (path.IsEmpty()) return nullptr;
    if (orlet::DataEntity* found = database->FindEntityByPath(path)) return found;
    return database->FindEntityByName(path.ToString());
  }
  const lua_Number number = lua_tonumber(state, index);
  if (!(number > -2147483648.0 && number < 2147483648.0)) return nullptr;
  const int32_t id = static_cast<int32_t>(number);
  return id >= -5 && id <= -1 ? nullptr : database->FindEntityById(id);
}

// "AddPreferredChunk"(entity): hands a track chunk to the running race's sequencer for its debug
// list, whose chunks come first while the debug setting asks for them. An argument that names no
// track chunk, or no running race, does nothing.
int AddPreferredChunk(lua_State* state) {
  TrackChunk* chunk = kovo::TypeCast<TrackChunk>(EntityArgument(state, 1));
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (chunk != nullptr && sequencer != nullptr) sequencer->AddDebugChunk(chunk);
  return 0;
}

}  // namespace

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

using namespace LevelLuaFunctions;

LevelLuaState::LevelLuaState() : state_(luaL_newstate()) {
  if (state_ == nullptr) {
    kovo::log::Print("LevelLuaState: no Lua state (out of memory)");
    return;
  }
  luaL_openlibs(state_);
  lua_register(state_, "EnableLensFlare", EnableLensFlare);
  lua_register(state_, "AddPreferredChunk", AddPreferredChunk);
  lua_register(state_, "SetBasicReflectionTexture", SetBasicReflectionTexture);
  lua_register(state_, "PlayMusic", PlayMusic);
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
