// The level scripts' sound, light, rendering and game-speed functions: music, sounds and voices
// through the game's sound manager, the cinematic volumes, the level's lights, flares, shafts,
// fog, reflections, colour grading, post effect, shader values and culling, slow motion and the
// motion device.

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/log.h"
#include "engine/ext/device_motion.h"
#include "engine/ext/sound_mgr.h"
#include "engine/scene/scene_mgr.h"
#include "engine/stream/type_id.h"
#include "engine/video/texture.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/app/local_store.h"
#include "game/cars/car_sound_set.h"
#include "game/level/color_grading.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"
#include "game/level/level_lua.h"
#include "game/level/light_entity.h"
#include "game/level/material_entity.h"
#include "game/missions/lua_api_links.h"
#include "game/missions/lua_game_api.h"
#include "game/race/global_sound_params.h"

using kovo::math::Vec3;
using namespace LuaGameApi;

namespace {

// Turns the level scripts' calls into calls on the sound manager, the current level, its scene and
// the game clock. A function reads its arguments from the Lua stack, looks up the object it needs
// and returns how many values it pushed; where that object is missing, the call mostly ends
// quietly with none. A script knows a sound by the integer handle it got when the sound started,
// and uses it later to stop or measure that sound. No state is kept here between calls, so the
// restoring volume call reads the player's settings instead of saved values.
constexpr int32_t kDefaultFadeMs = 2000;
constexpr int32_t kLutSlot = 0;
const char* const kMusicGroup = "music";
const char* const kSfxGroup = "sfx";
const char* const kVoiceGroup = "voice";

// Milliseconds read as an integer (the fallback when not a number), negatives 0.
uint32_t MsArg(lua_State* state, int index, int32_t fallback) {
  // lua_isnumber also takes a text that reads as a number, unlike the type test in HandleArg. The
  // clamp comes before the cast, which would turn -1 into 4294967295 ms.
  const int32_t ms = lua_isnumber(state, index) ? IntegerArg(state, index) : fallback;
  return static_cast<uint32_t>(std::max(ms, 0));
}

// Only a real true counts. Lua itself treats 0 as true, so the type is tested first, and a script
// that passes 1 gets false.
bool BooleanArg(lua_State* state, int index) {
  return lua_type(state, index) == LUA_TBOOLEAN && lua_toboolean(state, index) != 0;
}

Vec3 VectorArg(lua_State* state, int first) {
  return {static_cast<float>(NumberArg(state, first)), static_cast<float>(NumberArg(state, first + 1)),
          static_cast<float>(NumberArg(state, first + 2))};
}

void PushHandle(lua_State* state, int32_t handle) { lua_pushinteger(state, handle); }

// A handle argument: only a number counts.
bool HandleArg(lua_State* state, int index, int32_t* handle) {
  return lua_type(state, index) == LUA_TNUMBER && ReadInteger(state, index, handle);
}

float SettingsVolume(const char* key) {
  LocalStore* store = LocalStore::GetInstance();
  return store != nullptr ? store->GetSettings().Get(kovo::String(key)).GetFloat(1.0f) : 1.0f;
}

GameLevel* Level() { return GameLevel::GetCurrent(); }

}  // namespace

namespace LuaSoundApi {

// --- Sound ---

int PlayMusic(lua_State* state) {
  Game* game = Game::Get();
  // Blocked music starts nothing and gives no value. Otherwise the level's function reads the
  // stack itself and its count of pushed values is passed on, so nothing may be pushed here before
  // it.
  if (game == nullptr || game->IsMusicBlocked()) return 0;
  return LevelLuaFunctions::PlayMusic(state);
}

int StopMusic(lua_State* state) {
  if (kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance()) {
    sounds->PauseGroup(kovo::String(kMusicGroup), MsArg(state, 2, kDefaultFadeMs));
  }
  return 0;
}

int PlaySound(lua_State* state) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  const kovo::String name = TextArg(state, 1);
  if (sounds == nullptr || name.IsNull()) return 0;
  // The volume is a percentage: 40 becomes 0.4, and 150 is held at 100 and becomes 1.0.
  const int32_t percent = lua_isnumber(state, 3) ? std::clamp(IntegerArg(state, 3), 0, 100) : 100;
  const int32_t handle = sounds->PlaySound(name, Vec3{}, MsArg(state, 4, 0));
  // The volume is set only while the manager lists the handle. The handle is pushed either way, so
  // a returned number does not prove that the sound plays.
  if (sounds->IsListed(handle)) sounds->SetSoundVolume(handle, static_cast<float>(percent) / 100.0f);
  PushHandle(state, handle);
  return 1;
}

int Play3DSound(lua_State* state) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  const kovo::String name = TextArg(state, 1);
  const GameEntity* entity = EntityArg(state, 2);
  if (sounds == nullptr || name.IsNull() || entity == nullptr) return 0;
  // The entity's position is read once, at the start; nothing here moves the sound along with the
  // entity.
  PushHandle(state, sounds->PlaySound(name, entity->GetPosition(), MsArg(state, 3, 0)));
  return 1;
}

int PlayWooshSound(lua_State* state) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  const kovo::String name = TextArg(state, 1);
  const ScriptMainMenu* menu = LuaApiLinks::MainMenu();
  if (sounds == nullptr || name.IsNull() || (menu != nullptr && menu->IsMenuCameraLocked())) return 0;
  const int32_t handle = sounds->PlaySound(name, Vec3{}, 0);
  if (sounds->IsListed(handle)) sounds->SetSoundVolume(handle, 1.0f);
  PushHandle(state, handle);
  return 1;
}

int PlayVoiceOverSound(lua_State* state) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  const kovo::String name = TextArg(state, 1);
  if (sounds == nullptr || name.IsNull()) return 0;
  PushHandle(state, sounds->PlayVoice(name, BooleanArg(state, 2), Vec3{}, MsArg(state, 3, 0)));
  return 1;
}

int StopSound(lua_State* state) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  int32_t handle = 0;
  // A handle that is no number, such as the nil left by a refused PlaySound, is ignored. Without a
  // number at argument 2 the fade is 2000 ms.
  if (sounds != nullptr && HandleArg(state, 1, &handle)) sounds->StopSound(handle, MsArg(state, 2, kDefaultFadeMs));
  return 0;
}

int GetSoundDuration(lua_State* state) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  if (sounds == nullptr) return 0;
  int32_t handle = 0;
  // The type decides how argument 1 is read: the number 12 is a handle, the text "12" an event
  // name. A negative number fits neither case and gives the script no value.
  if (HandleArg(state, 1, &handle) && handle >= 0) {
    lua_pushinteger(state, sounds->GetSoundDurationMs(handle));
    return 1;
  }
  if (lua_type(state, 1) != LUA_TSTRING) return 0;
  lua_pushinteger(state, sounds->GetEventDurationMs(TextArg(state, 1)));
  return 1;
}

int GetMusicDuration(lua_State* state) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  const kovo::String name = TextArg(state, 1);
  if (sounds == nullptr || name.IsNull()) return 0;
  lua_pushinteger(state, sounds->GetEventDurationMs(name));
  return 1;
}

int EnableCinematicSoundVolumes(lua_State*) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  if (params != nullptr && sounds != nullptr) {
    // The parameters hold percentages and the manager takes fractions, so 60 becomes 0.6. The
    // voice group is not touched.
    sounds->SetGroupVolume(kovo::String(kMusicGroup), params->GetCinematicVolumes().music / 100.0f, 0);
    sounds->SetGroupVolume(kovo::String(kSfxGroup), params->GetCinematicVolumes().sfx / 100.0f, 0);
  }
  // The car sounds switch even when the manager or the parameters are missing, and
  // RestoreSoundVolumes switches them back in the same way.
  kovo::cars::CarSoundSet::UseCinematicVolumes();
  return 0;
}

int RestoreSoundVolumes(lua_State*) {
  if (kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance()) {
    // Reading the settings again, rather than values saved when the cinematic began, lets a change
    // made by the player in between take effect.
    sounds->SetGroupVolume(kovo::String(kMusicGroup), SettingsVolume("MusicVolume"), 0);
    sounds->SetGroupVolume(kovo::String(kSfxGroup), SettingsVolume("SoundVolume"), 0);
    sounds->SetGroupVolume(kovo::String(kVoiceGroup), SettingsVolume("VoiceOverVolume"), 0);
  }
  kovo::cars::CarSoundSet::UseNormalVolumes();
  return 0;
}

// --- Lights, shafts and flares ---

int AttachLightToCamera(lua_State* state) {
  LightEntity* light = kovo::TypeCast<LightEntity>(EntityArg(state, 1));
  if (light == nullptr) return 0;
  if (FlagArg(state, 2)) {
    // The offset at arguments 3 to 5 and the direction at 6 to 8 are set before the light is
    // attached, so it does not start out with those of an earlier attachment. Detaching reads
    // neither.
    light->SetOffset(VectorArg(state, 3));
    light->SetDirectionValues(VectorArg(state, 6));
    light->SetAttachedToCamera(true);
  } else {
    light->SetAttachedToCamera(false);
  }
  return 0;
}

int SetLightFrontColor(lua_State* state) {
  if (LightEntity* light = kovo::TypeCast<LightEntity>(EntityArg(state, 1))) light->SetFrontColor(VectorArg(state, 2));
  return 0;
}

int SetLightBackColor(lua_State* state) {
  if (LightEntity* light = kovo::TypeCast<LightEntity>(EntityArg(state, 1))) light->SetBackColor(VectorArg(state, 2));
  return 0;
}

int AttachLightShaftToCamera(lua_State* state) {
  LightShaftEntity* shaft = kovo::TypeCast<LightShaftEntity>(EntityArg(state, 1));
  if (shaft == nullptr) return 0;
  const bool attach = FlagArg(state, 2);
  // Only attaching reads the offset, so two arguments are enough to detach. The flare function
  // follows the same order.
  if (attach) shaft->SetOffset(VectorArg(state, 3));
  shaft->SetAttachedToCamera(attach);
  return 0;
}

int AttachFlareToCamera(lua_State* state) {
  LensFlareEntity* flare = kovo::TypeCast<LensFlareEntity>(EntityArg(state, 1));
  if (flare == nullptr) return 0;
  const bool attach = FlagArg(state, 2);
  if (attach) flare->SetOffset(VectorArg(state, 3));
  flare->SetAttached(attach);
  return 0;
}

int SetIntenseLightshafts(lua_State* state) {
  if (GameLevel* level = Level()) level->SetLightShaftIntensity(FlagArg(state, 1));
  return 0;
}

// --- Fog, reflections, post effects, colour grading, shader values and culling ---

// A channel taken as unsigned and kept at 255 at most (-1 is 255).
uint32_t Channel(lua_State* state, int index, int32_t fallback) {
  const int32_t value = lua_isnumber(state, index) ? IntegerArg(state, index) : fallback;
  return std::min<uint32_t>(static_cast<uint32_t>(value), 255u);
}

int SetFogColor(lua_State* state) {
  GameLevel* level = Level();
  if (level == nullptr) return 0;
  // Arguments 1, 2 and 3 fill the bits from 16, 8 and 0, and argument 4 the top byte: 255, 128, 0
  // without a fourth gives 0xFFFF8000. Channel holds each part to 8 bits, so they cannot run into
  // each other.
  const uint32_t colour = Channel(state, 4, 255) << 24 | Channel(state, 1, 0) << 16 | Channel(state, 2, 0) << 8 |
                          Channel(state, 3, 0);
  const int32_t ms = IntegerArg(state, 5);
  // A time of 0 takes the overload without a time instead of a change over 0 ms. SetFogDepth and
  // EnableFog choose in the same way.
  if (ms == 0) {
    level->SetFogColor(colour);
  } else {
    level->SetFogColor(colour, ms);
  }
  return 0;
}

int SetFogDepth(lua_State* state) {
  GameLevel* level = Level();
  if (level == nullptr) return 0;
  const float start = static_cast<float>(NumberArg(state, 1, 10.0));
  const float end = static_cast<float>(NumberArg(state, 2, 50.0));
  const int32_t ms = IntegerArg(state, 3);
  if (ms == 0) {
    level->SetFogRange(start, end);
  } else {
    level->SetFogRange(start, end, ms);
  }
  return 0;
}

int EnableFog(lua_State* state) {
  GameLevel* level = Level();
  if (level == nullptr) return 0;
  const int32_t ms = IntegerArg(state, 2);
  if (ms == 0) {
    level->SetFogEnabled(FlagArg(state, 1));
  } else {
    level->SetFog(FlagArg(state, 1), ms);
  }
  return 0;
}

int EnableRoadReflections(lua_State* state) {
  GameLevel* level = Level();
  if (level == nullptr) return 0;
  const Game* game = Game::Get();
  // The performance setting can veto the reflections a script asks for but does not switch them
  // on. The second flag is passed on whatever the setting says.
  const bool allowed = game == nullptr || game->GetPerformanceSettings().roadReflection;
  level->SetReflectionMode(FlagArg(state, 1) && allowed, FlagArg(state, 2));
  return 0;
}

int SetPostFX(lua_State* state) {
  // An argument that is no material entity reaches the level as null, where the light functions
  // would skip the call.
  if (GameLevel* level = Level()) level->SetCustomPostEffect(kovo::TypeCast<MaterialEntity>(EntityArg(state, 1)));
  return 0;
}

int ChangeLUT(lua_State* state) {
  GameLevel* level = Level();
  const kovo::String name = TextArg(state, 1);
  if (level == nullptr || name.IsNull()) return 0;
  ColorGradingStack& grading = level->GetColorGrading();
  // While the slot is on, a new name is dropped and the present texture stays; the call takes
  // effect only when the slot is off.
  if (grading.IsSlotEnabled(kLutSlot)) return 0;
  const uint32_t blend = MsArg(state, 2, 0);
  grading.SetSlotEnabled(kLutSlot, true, blend);
  grading.SetSlotTexture(kLutSlot, kovo::video::TextureLoader::GetInstance().Get(name), blend);
  return 0;
}

int GetLUTTextureName(lua_State* state) {
  GameLevel* level = Level();
  const kovo::video::TexturePtr texture = level != nullptr ? level->GetColorGrading().GetSlotTexture(kLutSlot) : nullptr;
  // The name is held in a local string until Lua has copied its bytes. Without a level or a
  // texture the script still gets one value, an empty text.
  const std::string name = texture != nullptr ? texture->GetName().ToStdString() : std::string();
  lua_pushlstring(state, name.data(), name.size());
  return 1;
}

int SetGlobalShaderUniform(lua_State* state) {
  GameLevel* level = Level();
  const kovo::String name = TextArg(state, 1);
  if (level != nullptr && !name.IsNull()) level->SetGlobalShaderUniform(name, static_cast<float>(NumberArg(state, 2)));
  return 0;
}

int MultiplyGlobalShaderUniform(lua_State* state) {
  GameLevel* level = Level();
  const kovo::String name = TextArg(state, 1);
  if (level != nullptr && !name.IsNull()) {
    level->MultiplyGlobalShaderUniform(name, static_cast<float>(NumberArg(state, 2)));
  }
  return 0;
}

int ResetGlobalShaderUniform(lua_State* state) {
  GameLevel* level = Level();
  const kovo::String name = TextArg(state, 1);
  if (level != nullptr && !name.IsNull()) level->ResetGlobalShaderUniform(name);
  return 0;
}

int SetDistanceCulling(lua_State* state) {
  constexpr double kDefaultFactor = 0.5;
  GameLevel* level = Level();
  kovo::scene::SceneMgr* scene = level != nullptr ? level->GetSceneMgr() : nullptr;
  if (scene == nullptr || lua_type(state, 1) != LUA_TNUMBER) return 0;
  double factor = kDefaultFactor;
  if (lua_type(state, 2) == LUA_TNUMBER) {
    const double given = lua_tonumber(state, 2);
    // The factor must lie strictly between 0.5 and 100: 0.6 is kept, while 0.5, 100 and 250 all
    // give 0.5.
    factor = given > 0.5 && given < 100.0 ? given : kDefaultFactor;
  } else if (!lua_isnone(state, 2)) {
    // A second argument that is present but no number refuses the whole call, and an explicit nil
    // counts as present. Leaving it out gives the default factor.
    return 0;
  }
  scene->SetDistanceCulling(static_cast<float>(std::max(lua_tonumber(state, 1), 30.0)), static_cast<float>(factor));
  return 0;
}

int SetScreenRadiusCulling(lua_State* state) {
  GameLevel* level = Level();
  kovo::scene::SceneMgr* scene = level != nullptr ? level->GetSceneMgr() : nullptr;
  if (scene != nullptr && lua_type(state, 1) == LUA_TNUMBER) {
    scene->SetMinScreenSize(static_cast<float>(std::max(lua_tonumber(state, 1), 1.0)));
  }
  return 0;
}

// --- Game speed and devices ---

int StartSlowMotionRaw(lua_State* state) {
  Game* game = Game::Get();
  if (game == nullptr) return 0;
  // The script gives a percentage of normal speed, so 50 becomes 0.5. StopSlowMotionRaw returns to
  // 1.0 through the same call.
  const double ratio = NumberArg(state, 1) * 0.01;
  // The clock's fixed step is an unsigned product with the factor: no negative or endless ratio.
  if (!std::isfinite(ratio) || ratio < 0.0) {
    kovo::log::Print("lua: _StartSlowMotion refuses the ratio %g", NumberArg(state, 1));
    return 0;
  }
  game->StartSlowMotion(static_cast<float>(ratio), MsArg(state, 2, 0), 0);
  return 0;
}

int StopSlowMotionRaw(lua_State* state) {
  if (Game* game = Game::Get()) game->StartSlowMotion(1.0f, MsArg(state, 1, 0), -1);
  return 0;
}

int IsTimeSpeedChanging(lua_State* state) {
  const Game* game = Game::Get();
  lua_pushboolean(state, game != nullptr && game->IsTimeFactorMoving());
  return 1;
}

int GetWaitTime(lua_State* state) {
  const GameLuaVM* vm = GameLuaVM::FromState(state);
  // The step is at least 1, so the modulo below cannot divide by zero when there is no machine or
  // it reports 0.
  const int64_t step = std::max<int64_t>(vm != nullptr ? vm->GetStepMs() : 0, 1);
  const int64_t time = IntegerArg(state, 1);
  // For a time of 0 or more this is the next multiple of the step above it: with a step of 33, 100
  // becomes 100 + 33 - 1 = 132. A time already on a multiple moves on by a whole step, so 99 gives
  // 132 too.
  const int64_t wait = time + step - time % step;
  lua_pushinteger(state, static_cast<lua_Integer>(std::clamp<int64_t>(wait, INT32_MIN, INT32_MAX)));
  return 1;
}

int EnableMotionDevice(lua_State* state) {
  if (kovo::DeviceMotion::Exists()) kovo::DeviceMotion::Get()->SetActive(BooleanArg(state, 1));
  return 0;
}

}  // namespace LuaSoundApi
