#include "game/missions/lua_game_api.h"

#include <cmath>
#include <deque>
#include <string_view>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/stream/type_id.h"
#include "game/cars/car_entity.h"
#include "game/level/game_entity.h"
#include "game/level/level_lua.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/race_manager.h"
#include "game/race/race_session.h"
#include "libs/orlet/database.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/path.h"
#include "libs/orlet/record_class.h"

namespace {

// The functions the level scripts call that do nothing in this game; they exist so that the
// scripts calling them run on.
int NoOp(lua_State*) { return 0; }

// "AddPreferredChunk"(entity): hands a track chunk to the running race's sequencer for its debug
// list; anything else, or no running race, does nothing.
int AddPreferredChunk(lua_State* state) {
  TrackChunk* chunk = kovo::TypeCast<TrackChunk>(LuaGameApi::EntityArg(state, 1));
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (chunk != nullptr && sequencer != nullptr) sequencer->AddDebugChunk(chunk);
  return 0;
}

constexpr const char kPrelude[] = R"lua(
local yield = coroutine.yield
function Wait(time)
  OnWait(time)
  yield(time)
  return GetWaitTime(time)
end
function ShowDialog(text, type, time)
  StartDialog(text, type, time)
  while IsDialogOpen() do Wait(0) end
end
function StartSlowMotion(ratio, transitionTime, waitForNewSpeed)
  _StartSlowMotion(ratio, transitionTime)
  if waitForNewSpeed == true then
    while IsTimeSpeedChanging() do Wait(0) end
  end
end
function StopSlowMotion(transitionTime, waitForNewSpeed)
  _StopSlowMotion(transitionTime)
  if waitForNewSpeed == true then
    while IsTimeSpeedChanging() do Wait(0) end
  end
end
)lua";

GameEntity* AsGameEntity(orlet::DataEntity* entity) { return dynamic_cast<GameEntity*>(entity); }

// The first instance of a live chunk made from a record named text, or named so itself: chunks
// from the oldest to the newest, each chunk's instances in order.
GameEntity* FindInLiveChunks(const kovo::String& text) {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (sequencer == nullptr) return nullptr;
  for (size_t position = 0; position < sequencer->GetLiveCount(); ++position) {
    const TrackChunk* chunk = sequencer->GetRingChunk(position);
    if (chunk == nullptr) continue;
    for (const auto& [record, instance] : chunk->GetSpawnedCopies()) {
      if (instance == nullptr) continue;
      if (instance->GetName() == text || (record != nullptr && record->GetName() == text)) {
        return AsGameEntity(instance);
      }
    }
  }
  return nullptr;
}

GameEntity* EntityById(int32_t id) {
  if (RaceSession* session = RaceSession::GetCurrent()) {
    const RaceManager& race = session->GetRaceManager();
    for (uint32_t i = 0; i < race.GetRacerCount(); ++i) {
      const Racer* racer = race.GetRacer(static_cast<int32_t>(i));
      if (racer != nullptr && racer->car != nullptr && racer->car->GetId() == id) return racer->car;
    }
  }
  orlet::Database* database = orlet::Database::GetInstance();
  return database != nullptr ? AsGameEntity(database->FindEntityById(id)) : nullptr;
}

}  // namespace

namespace LuaGameApi {

const std::vector<LuaApiFunction>& FunctionTable() {
  static const std::vector<LuaApiFunction> table = {
      {"Print", NoOp},
      {"StopScript", LuaEntityApi::StopScript},
      {"GetEntityId", LuaEntityApi::GetEntityId},
      {"GetFolderContents", LuaEntityApi::GetFolderContents},
      {"GetGroupContents", LuaEntityApi::GetGroupContents},
      {"GetEntityPosition", LuaEntityApi::GetEntityPosition},
      {"SetEntityPosition", LuaEntityApi::SetEntityPosition},
      {"SetEntityRotation", LuaEntityApi::SetEntityRotation},
      {"SetMovieRotation", LuaApiUntilRestOfScripting::NoValues},
      {"Enable", LuaEntityApi::Enable},
      {"Disable", LuaEntityApi::Disable},
      {"IsEnabled", LuaEntityApi::IsEnabled},
      {"Show", LuaEntityApi::Show},
      {"Hide", LuaEntityApi::Hide},
      {"IsVisible", LuaEntityApi::IsVisible},
      {"SetCamera", LuaApiUntilRestOfScripting::NoValues},
      {"SetMenuCamera", LuaApiUntilRestOfScripting::NoValues},
      {"SetCameraNear", LuaApiUntilRestOfScripting::NoValues},
      {"SetCameraFar", LuaApiUntilRestOfScripting::NoValues},
      {"SetCameraFov", LuaApiUntilRestOfScripting::NoValues},
      {"ShakeCamera", LuaApiUntilRestOfScripting::NoValues},
      {"ShakeCamera2", LuaApiUntilRestOfScripting::NoValues},
      {"SwayCamera", NoOp},
      {"GetWaitTime", LuaApiUntilRestOfScripting::NoValues},
      {"GetDistance", LuaEntityApi::GetDistance},
      {"GetDistanceToCamera", LuaEntityApi::GetDistanceToCamera},
      {"SetShadowEnabled", LuaEntityApi::SetShadowEnabled},
      {"HideGUI", NoOp},
      {"ShowGUI", NoOp},
      {"HideButtons", NoOp},
      {"ShowButtons", NoOp},
      {"SetMaterial", LuaEntityApi::SetMaterial},
      {"SetAllMaterials", LuaEntityApi::SetAllMaterials},
      {"PlayTexAnim", LuaApiUntilRestOfScripting::NoValues},
      {"PlayAnim", LuaApiUntilRestOfScripting::NoValues},
      {"PlayAnimI", LuaApiUntilRestOfScripting::NoValues},
      {"PlayAnimNI", LuaApiUntilRestOfScripting::NoValues},
      {"PlayAnimOnTraffic", LuaApiUntilRestOfScripting::NoValues},
      {"ChangeAnim", LuaApiUntilRestOfScripting::NoValues},
      {"ChangeAnimI", LuaApiUntilRestOfScripting::NoValues},
      {"ChangeAnimNI", LuaApiUntilRestOfScripting::NoValues},
      {"PauseAnim", LuaApiUntilRestOfScripting::NoValues},
      {"ResumeAnim", LuaApiUntilRestOfScripting::NoValues},
      {"SetAnimSpeed", LuaApiUntilRestOfScripting::NoValues},
      {"SetAnimTime", LuaApiUntilRestOfScripting::NoValues},
      {"GetAnimDuration", LuaApiUntilRestOfScripting::NoValues},
      {"Rotate", LuaEntityApi::Rotate},
      {"Align", LuaEntityApi::Align},
      {"IsLookingAt", LuaEntityApi::IsLookingAt},
      {"StartTutorial", LuaApiUntilRestOfScripting::NoValues},
      {"ForceStartPoliceChase", LuaApiUntilRestOfScripting::NoValues},
      {"StopPoliceChase", LuaApiUntilRestOfScripting::NoValues},
      {"PlayMusic", LevelLuaFunctions::PlayMusic},
      {"StopMusic", LuaApiUntilRestOfScripting::NoValues},
      {"PlaySound", LuaApiUntilRestOfScripting::NoValues},
      {"Play3DSound", LuaApiUntilRestOfScripting::NoValues},
      {"PlayWooshSound", LuaApiUntilRestOfScripting::NoValues},
      {"PlayVoiceOverSound", LuaApiUntilRestOfScripting::NoValues},
      {"StopSound", LuaApiUntilRestOfScripting::NoValues},
      {"GetSoundDuration", LuaApiUntilRestOfScripting::NoValues},
      {"GetMusicDuration", LuaApiUntilRestOfScripting::NoValues},
      {"PlayMovie", LuaApiUntilRestOfScripting::NoValues},
      {"PlayCinematic", LuaApiUntilRestOfScripting::NoValues},
      {"FinishCinematic", LuaApiUntilRestOfScripting::NoValues},
      {"PlayIntroMovie", LuaApiUntilRestOfScripting::NoValues},
      {"SetIntroCamera", LuaApiUntilRestOfScripting::NoValues},
      {"SetIntroMovieParams", LuaApiUntilRestOfScripting::NoValues},
      {"SetOutroMovieParams", LuaApiUntilRestOfScripting::NoValues},
      {"SetBackgroundOutroChunks", LuaApiUntilRestOfScripting::NoValues},
      {"SetNoOutro", LuaApiUntilRestOfScripting::NoValues},
      {"SetEndingTransitionTime", LuaApiUntilRestOfScripting::NoValues},
      {"SetMoviePosition", LuaApiUntilRestOfScripting::NoValues},
      {"PauseMovie", LuaApiUntilRestOfScripting::NoValues},
      {"SetMovieTime", LuaApiUntilRestOfScripting::NoValues},
      {"SetMovieLoop", LuaApiUntilRestOfScripting::NoValues},
      {"OnWait", NoOp},
      {"StartDialog", LuaApiUntilRestOfScripting::NoValues},
      {"IsDialogOpen", LuaApiUntilRestOfScripting::NoValues},
      {"ShowMessage", NoOp},
      {"HideMessage", NoOp},
      {"SetTimer", LuaEntityApi::SetTimer},
      {"LookAt", LuaApiUntilRestOfScripting::NoValues},
      {"StartLookAt", LuaApiUntilRestOfScripting::NoValues},
      {"StopLookAt", LuaApiUntilRestOfScripting::NoValues},
      {"EndLevel", LuaApiUntilRestOfScripting::NoValues},
      {"CheckAnimTime", LuaApiUntilRestOfScripting::NoValues},
      {"CheckMovieTime", LuaApiUntilRestOfScripting::NoValues},
      {"EnableCinematicSoundVolumes", LuaApiUntilRestOfScripting::NoValues},
      {"RestoreSoundVolumes", LuaApiUntilRestOfScripting::NoValues},
      {"EnableMotionDevice", LuaApiUntilRestOfScripting::NoValues},
      {"IsTimeSpeedChanging", LuaApiUntilRestOfScripting::NoValues},
      {"AttachLightToCamera", LuaApiUntilRestOfScripting::NoValues},
      {"SetLightFrontColor", LuaApiUntilRestOfScripting::NoValues},
      {"SetLightBackColor", LuaApiUntilRestOfScripting::NoValues},
      {"AttachLightShaftToCamera", LuaApiUntilRestOfScripting::NoValues},
      {"AttachFlareToCamera", LuaApiUntilRestOfScripting::NoValues},
      {"AttachEntity", LuaEntityApi::AttachEntity},
      {"DetachEntity", LuaEntityApi::DetachEntity},
      {"EnableDOF", NoOp},
      {"DisableDOF", NoOp},
      {"SetupDOF", NoOp},
      {"SetupDOF2", NoOp},
      {"_StartSlowMotion", LuaApiUntilRestOfScripting::NoValues},
      {"_StopSlowMotion", LuaApiUntilRestOfScripting::NoValues},
      {"SetFogColor", LuaApiUntilRestOfScripting::NoValues},
      {"SetFogDepth", LuaApiUntilRestOfScripting::NoValues},
      {"EnableFog", LuaApiUntilRestOfScripting::NoValues},
      {"EnableLensFlare", LevelLuaFunctions::EnableLensFlare},
      {"SetCinematicAsWIP", NoOp},
      {"SetPersistentValue", LuaApiUntilRestOfScripting::NoValues},
      {"GetPersistentValue", LuaApiUntilRestOfScripting::NoValues},
      {"SetDistanceCulling", LuaApiUntilRestOfScripting::NoValues},
      {"SetScreenRadiusCulling", LuaApiUntilRestOfScripting::NoValues},
      {"SetUniformFloat", LuaEntityApi::SetUniformFloat},
      {"SetPostFX", LuaApiUntilRestOfScripting::NoValues},
      {"EnableRoadReflections", LuaApiUntilRestOfScripting::NoValues},
      {"StartRace", NoOp},
      {"GetFocusedRacer", LuaApiUntilRestOfScripting::NoValues},
      {"GetPlayerRacer", LuaApiUntilRestOfScripting::NoValues},
      {"GetRacerByGridPosition", LuaApiUntilRestOfScripting::NoValues},
      {"GetRacerByRacePosition", LuaApiUntilRestOfScripting::NoValues},
      {"GetPlayerGridSpot", LuaApiUntilRestOfScripting::NoValues},
      {"SetAdditionalDriftFrictionMultiplier", LuaApiUntilRestOfScripting::NoValues},
      {"SetCameraTarget", LuaApiUntilRestOfScripting::NoValues},
      {"SetFocusedCar", LuaApiUntilRestOfScripting::NoValues},
      {"ShowHUD", LuaApiUntilRestOfScripting::NoValues},
      {"HideHUD", LuaApiUntilRestOfScripting::NoValues},
      {"ShowHUDMap", NoOp},
      {"HideHUDMap", NoOp},
      {"SetIntenseLightshafts", LuaApiUntilRestOfScripting::NoValues},
      {"RespawnCar", LuaApiUntilRestOfScripting::NoValues},
      {"ChangeLUT", LuaApiUntilRestOfScripting::NoValues},
      {"GetLUTTextureName", LuaApiUntilRestOfScripting::NoValues},
      {"AIConstrainedUpdateTrack", NoOp},
      {"AIUpdateTrack", NoOp},
      {"Autopilot", LuaApiUntilRestOfScripting::NoValues},
      {"ShowSkipEndRaceButton", NoOp},
      {"EnableRacersLights", LuaApiUntilRestOfScripting::NoValues},
      {"DisableRacersLights", LuaApiUntilRestOfScripting::NoValues},
      {"AddPreferredChunk", AddPreferredChunk},
      {"IsUserRacerInStunts", LuaApiUntilRestOfScripting::NoValues},
      {"StartIntroEngineSound", LuaApiUntilRestOfScripting::NoValues},
      {"NotifyAmbianceParticles", LuaApiUntilRestOfScripting::NoValues},
      {"EndQte", LuaApiUntilRestOfScripting::NoValues},
      {"KillBossEnemy", LuaApiUntilRestOfScripting::NoValues},
      {"NotifyBossTakedown", LuaApiUntilRestOfScripting::NoValues},
      {"SetPlayerOutOfFuel", LuaApiUntilRestOfScripting::NoValues},
      {"RefillPlayerFuel", LuaApiUntilRestOfScripting::NoValues},
      {"IsCurrentMissionCompleted", LuaApiUntilRestOfScripting::NoValues},
      {"GetCurrentMissionObjectiveType", LuaApiUntilRestOfScripting::NoValues},
      {"IsCurrentMissionGetAwayBossFight", LuaApiUntilRestOfScripting::NoValues},
      {"GetCurrentMissionID", LuaApiUntilRestOfScripting::NoValues},
      {"GetCurrentMissionStartingBackgroundChunk", LuaApiUntilRestOfScripting::NoValues},
      {"GetCurrentMissionCurrentBackgroundChunk", LuaApiUntilRestOfScripting::NoValues},
      {"GetCurrentMissionTimeOfTheDay", LuaApiUntilRestOfScripting::NoValues},
      {"IsQteSuccess", LuaApiUntilRestOfScripting::NoValues},
      {"SetInputLock", LuaApiUntilRestOfScripting::NoValues},
      {"CompleteCurrentMission", LuaApiUntilRestOfScripting::NoValues},
      {"StopUserCar", LuaApiUntilRestOfScripting::NoValues},
      {"GetUserCarSpeedMS", LuaApiUntilRestOfScripting::NoValues},
      {"GetUserCarPosition", LuaApiUntilRestOfScripting::NoValues},
      {"StartIntroQTE", LuaApiUntilRestOfScripting::NoValues},
      {"StartAnnouncement", LuaApiUntilRestOfScripting::NoValues},
      {"StartRadialExplosion", LuaApiUntilRestOfScripting::NoValues},
      {"StartSkateJump", LuaApiUntilRestOfScripting::NoValues},
      {"SetPreSplineJump", LuaApiUntilRestOfScripting::NoValues},
      {"StartSplineJump", LuaApiUntilRestOfScripting::NoValues},
      {"ActivateReverb", LuaApiUntilRestOfScripting::NoValues},
      {"StartCarsEngineUpdate", LuaApiUntilRestOfScripting::NoValues},
      {"SetCarOnAir", LuaApiUntilRestOfScripting::NoValues},
      {"SetCarAsHit", LuaApiUntilRestOfScripting::NoValues},
      {"CanPlayCopsVoice", LuaApiUntilRestOfScripting::NoValues},
      {"StartEmitting", LuaEntityApi::StartEmitting},
      {"StopEmitting", LuaEntityApi::StopEmitting},
      {"ShowPosition", NoOp},
      {"StartIntroMotionBlur", LuaApiUntilRestOfScripting::NoValues},
      {"SetEnabledPlayerCarLights", LuaApiUntilRestOfScripting::NoValues},
      {"SetAirTimeBeforeRespawn", LuaApiUntilRestOfScripting::NoValues},
      {"ResetAirTimeBeforeRespawn", LuaApiUntilRestOfScripting::NoValues},
      {"EndStunt", LuaApiUntilRestOfScripting::NoValues},
      {"StartAutoDrift", LuaApiUntilRestOfScripting::NoValues},
      {"StopAutoDrift", LuaApiUntilRestOfScripting::NoValues},
      {"SwitchLeft", LuaApiUntilRestOfScripting::NoValues},
      {"SwitchRight", LuaApiUntilRestOfScripting::NoValues},
      {"WreckPlayerCar", LuaApiUntilRestOfScripting::NoValues},
      {"StartTunnelAmbience", LuaApiUntilRestOfScripting::NoValues},
      {"StopTunnelAmbience", LuaApiUntilRestOfScripting::NoValues},
      {"TrafficChangeLane", LuaApiUntilRestOfScripting::NoValues},
      {"SetGlobalShaderUniform", LuaApiUntilRestOfScripting::NoValues},
      {"MultiplyGlobalShaderUniform", LuaApiUntilRestOfScripting::NoValues},
      {"ResetGlobalShaderUniform", LuaApiUntilRestOfScripting::NoValues},
      {"EnableHollywoodCamera", LuaApiUntilRestOfScripting::NoValues},
      {"DisableHollywoodCamera", LuaApiUntilRestOfScripting::NoValues},
      {"SetBasicReflectionTexture", LevelLuaFunctions::SetBasicReflectionTexture},
      {"SetStartingPoint", LuaApiUntilRestOfScripting::NoValues},
      {"GetPlayerLane", LuaApiUntilRestOfScripting::NoValues},
      {"IntroMinimapInit", LuaApiUntilRestOfScripting::NoValues},
      {"IntroMinimapStart", LuaApiUntilRestOfScripting::NoValues},
      {"IntroMinimapEnd", LuaApiUntilRestOfScripting::NoValues},
      {"SetPoliceDistanceAndSpeed", LuaApiUntilRestOfScripting::NoValues},
      {"LoadExtraChunk", LuaApiUntilRestOfScripting::NoValues},
      {"SetOutroTrails", LuaApiUntilRestOfScripting::NoValues},
      {"FlashScreen", LuaApiUntilRestOfScripting::NoValues},
      {"ShowCurrentCarLogo", LuaEntityApi::ShowCurrentCarLogo},
      {"SetPlayerMeshVisible", LuaApiUntilRestOfScripting::NoValues},
  };
  return table;
}

const char* Prelude() { return kPrelude; }

void Register(GameLuaVM* vm) {
  if (vm == nullptr) return;
  for (const LuaApiFunction& entry : FunctionTable()) vm->Register(kovo::String(entry.name), entry.function);
  vm->DoNamedString(kPrelude, "prelude");
}

bool ReadInteger(lua_State* state, int index, int32_t* out) {
  *out = 0;
  if (!lua_isnumber(state, index)) return false;
  const double value = lua_tonumber(state, index);
  if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0) return false;
  *out = static_cast<int32_t>(std::trunc(value));
  return true;
}

int32_t IntegerArg(lua_State* state, int index) {
  int32_t value = 0;
  ReadInteger(state, index, &value);
  return value;
}

double NumberArg(lua_State* state, int index, double fallback) {
  return lua_isnumber(state, index) ? lua_tonumber(state, index) : fallback;
}

bool FlagArg(lua_State* state, int index) {
  if (lua_type(state, index) == LUA_TBOOLEAN) return lua_toboolean(state, index) != 0;
  if (lua_type(state, index) == LUA_TNUMBER) return lua_tonumber(state, index) != 0;
  return false;
}

kovo::String TextArg(lua_State* state, int index) {
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return kovo::String();
  size_t length = 0;
  const char* text = lua_tolstring(state, index, &length);
  return kovo::String(std::string_view(text, length));
}

GameEntity* EntityArg(lua_State* state, int index) {
  if (lua_type(state, index) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    const orlet::Path path(text, static_cast<uint32_t>(length));
    if (path.IsEmpty()) return nullptr;
    const kovo::String joined = path.ToString();
    if (GameEntity* instance = FindInLiveChunks(joined)) return instance;
    orlet::Database* database = orlet::Database::GetInstance();
    if (database == nullptr) return nullptr;
    if (orlet::DataEntity* found = database->FindEntityByPath(path)) return AsGameEntity(found);
    return AsGameEntity(database->FindEntityByName(joined));
  }
  int32_t code = 0;
  if (!ReadInteger(state, index, &code)) return nullptr;
  if (code == -1 || code == -3) {
    GameLuaVM* vm = GameLuaVM::FromState(state);
    const ScriptThread* thread = vm != nullptr ? vm->GetCurrentThread() : nullptr;
    if (thread == nullptr) return nullptr;
    return code == -1 ? thread->owner : thread->other;
  }
  if (code == -2 || code == -4 || code == -5) return nullptr;
  return EntityById(code);
}

orlet::Group* GroupArg(lua_State* state, int index) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return nullptr;
  if (lua_type(state, index) == LUA_TSTRING) return database->FindGroupByName(TextArg(state, index));
  int32_t id = 0;
  return ReadInteger(state, index, &id) ? database->FindGroupById(id) : nullptr;
}

orlet::Folder* FolderArg(lua_State* state, int index) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return nullptr;
  if (lua_type(state, index) == LUA_TSTRING) {
    const kovo::String name = TextArg(state, index);
    if (orlet::Folder* folder = database->FindFolderByName(name)) return folder;
    return database->FindLibrary(name);
  }
  int32_t id = 0;
  return ReadInteger(state, index, &id) ? database->FindFolderById(id) : nullptr;
}

void WalkFolder(orlet::Folder* folder, bool recursive, bool groups, std::vector<GameEntity*>* out) {
  // Each walk keeps its own queue: a walk's entity operations may start scripts that walk too.
  std::deque<orlet::Folder*> queue;
  if (folder != nullptr) queue.push_back(folder);
  while (!queue.empty()) {
    orlet::Folder* current = queue.front();
    queue.pop_front();
    if (recursive) {
      for (uint32_t i = 0; i < current->GetFolderCount(); ++i) queue.push_back(current->GetFolder(i));
    }
    if (groups) {
      for (uint32_t g = 0; g < current->GetGroupCount(); ++g) {
        const orlet::Group* group = current->GetGroup(g);
        for (uint32_t i = 0; i < group->GetEntityCount(); ++i) {
          if (GameEntity* entity = AsGameEntity(group->GetEntity(i))) out->push_back(entity);
        }
      }
    }
    for (uint32_t i = 0; i < current->GetEntityCount(); ++i) {
      if (GameEntity* entity = AsGameEntity(current->GetEntity(i))) out->push_back(entity);
    }
  }
}

bool PassesClassFilter(const GameEntity* entity, const kovo::String& filter) {
  if (filter.IsNull() || filter.ToStdString().empty()) return true;
  const orlet::RecordClass* recordClass = entity->GetClassDef();
  if (recordClass == nullptr || recordClass->GetName().IsNull()) return false;
  const std::string name = recordClass->GetName().ToStdString();
  const std::string wanted = filter.ToStdString();
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t start = 0; start + wanted.size() <= name.size(); ++start) {
    size_t i = 0;
    while (i < wanted.size() && lower(name[start + i]) == lower(wanted[i])) ++i;
    if (i == wanted.size()) return true;
  }
  return false;
}

void PushPosition(lua_State* state, float x, float y, float z) {
  lua_createtable(state, 3, 0);
  const float values[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    lua_pushnumber(state, values[i]);
    lua_rawseti(state, -2, i + 1);
  }
}

void PushIdList(lua_State* state, const std::vector<GameEntity*>& entities) {
  lua_createtable(state, static_cast<int>(entities.size()), 0);
  for (size_t i = 0; i < entities.size(); ++i) {
    lua_pushinteger(state, entities[i]->GetId());
    lua_rawseti(state, -2, static_cast<int>(i + 1));
  }
}

void EulerQuaternion(float ax, float ay, float az, float out[4]) {
  constexpr float kDegrees = 3.1415927f / 180.0f;
  const float sx = std::sin(ax * kDegrees / 2.0f), cx = std::cos(ax * kDegrees / 2.0f);
  const float sy = std::sin(ay * kDegrees / 2.0f), cy = std::cos(ay * kDegrees / 2.0f);
  const float sz = std::sin(az * kDegrees / 2.0f), cz = std::cos(az * kDegrees / 2.0f);
  out[0] = sx * cz * cy + sy * cx * sz;
  out[1] = sy * cx * cz - cy * sx * sz;
  out[2] = cy * cx * sz - sy * sx * cz;
  out[3] = cy * cx * cz + sy * sx * sz;
}

}  // namespace LuaGameApi

int LuaApiUntilRestOfScripting::NoValues(lua_State*) { return 0; }
