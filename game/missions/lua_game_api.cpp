/*
 * Fills a Lua VM with the functions that level scripts call and turns their loosely typed
 * arguments into engine objects. Register walks the function table and then runs a Lua prelude,
 * which builds the waiting functions on top of registered ones. The argument readers take a stack
 * slot and answer a bad argument with null, zero, false or a fallback, so callers test the result
 * instead of catching an error. Entity text is searched among the active sequencer's spawned
 * copies before the database, and an entity id among the racers' cars before the database. The
 * push helpers carry results back to the script as Lua tables.
 */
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
  // A Lua C function returns the count of results it left on the stack, so 0 gives the script
  // nothing back.
  return 0;
}

// Wait has to run inside a coroutine: it yields the time to whatever resumed the script, and once
// resumed it returns what GetWaitTime gives for that time. The loops poll through Wait(0), so the
// script yields between two checks; if the condition is already false, they return without
// yielding. The slow-motion wrappers wait only for the boolean true, so passing 1 starts the
// change but does not wait, unlike FlagArg, which accepts a non-zero number.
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

// The dynamic_cast gives null both for a null entity and for one that is not a GameEntity, so
// lookup results can be passed in unchecked.
GameEntity* AsGameEntity(orlet::DataEntity* entity) { return dynamic_cast<GameEntity*>(entity); }

// The first instance of a live chunk made from a record named text, or named so itself: chunks
// from the oldest to the newest, each chunk's instances in order.
GameEntity* FindInLiveChunks(const kovo::String& text) {
  // Without an active sequencer there are no live chunks to search, and EntityArg goes on to the
  // database.
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (sequencer == nullptr) return nullptr;
  for (size_t position = 0; position < sequencer->GetLiveCount(); ++position) {
    const TrackChunk* chunk = sequencer->GetRingChunk(position);
    if (chunk == nullptr) continue;
    for (const auto& [record, instance] : chunk->GetSpawnedCopies()) {
      if (instance == nullptr) continue;
      // Either name is enough: the copy's own, or that of the record it was made from, so a script
      // can use the record's name to reach the spawned copy.
      if (instance->GetName() == text || (record != nullptr && record->GetName() == text)) {
        // The first name match ends the search even if the cast gives null; a later copy with the
        // same name is then not tried, and EntityArg falls back to the database.
        return AsGameEntity(instance);
      }
    }
  }
  return nullptr;
}

// Looks through the cars of the current race session before asking the database, so a racer's car
// wins if both know the same id. Gives null when neither has it, or when the database's entity is
// not a GameEntity.
GameEntity* EntityById(int32_t id) {
  if (RaceSession* session = RaceSession::GetCurrent()) {
    const RaceManager& race = session->GetRaceManager();
    for (uint32_t i = 0; i < race.GetRacerCount(); ++i) {
      const Racer* racer = race.GetRacer(static_cast<int32_t>(i));
      // A racer slot may be empty or have no car yet, so both pointers are tested before the id is
      // read.
      if (racer != nullptr && racer->car != nullptr && racer->car->GetId() == id) return racer->car;
    }
  }
  orlet::Database* database = orlet::Database::GetInstance();
  return database != nullptr ? AsGameEntity(database->FindEntityById(id)) : nullptr;
}

}  // namespace

namespace LuaGameApi {

// The table is a function-local static: it is built on the first call and the same vector is
// returned from then on, so the reference stays valid between calls. The name on the left is what
// scripts see and may differ from the C++ function, as with _StartSlowMotion, which the prelude
// wraps as StartSlowMotion.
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
      {"SetMovieRotation", LuaStageApi::SetMovieRotation},
      {"Enable", LuaEntityApi::Enable},
      {"Disable", LuaEntityApi::Disable},
      {"IsEnabled", LuaEntityApi::IsEnabled},
      {"Show", LuaEntityApi::Show},
      {"Hide", LuaEntityApi::Hide},
      {"IsVisible", LuaEntityApi::IsVisible},
      {"SetCamera", LuaStageApi::SetCamera},
      {"SetMenuCamera", LuaStageApi::SetMenuCamera},
      {"SetCameraNear", LuaStageApi::SetCameraNear},
      {"SetCameraFar", LuaStageApi::SetCameraFar},
      {"SetCameraFov", LuaStageApi::SetCameraFov},
      {"ShakeCamera", LuaStageApi::ShakeCamera},
      {"ShakeCamera2", LuaStageApi::ShakeCamera2},
      {"SwayCamera", NoOp},
      {"GetWaitTime", LuaSoundApi::GetWaitTime},
      {"GetDistance", LuaEntityApi::GetDistance},
      {"GetDistanceToCamera", LuaEntityApi::GetDistanceToCamera},
      {"SetShadowEnabled", LuaEntityApi::SetShadowEnabled},
      {"HideGUI", NoOp},
      {"ShowGUI", NoOp},
      {"HideButtons", NoOp},
      {"ShowButtons", NoOp},
      {"SetMaterial", LuaEntityApi::SetMaterial},
      {"SetAllMaterials", LuaEntityApi::SetAllMaterials},
      {"PlayTexAnim", LuaStageApi::PlayTexAnim},
      {"PlayAnim", LuaStageApi::PlayAnim},
      {"PlayAnimI", LuaStageApi::PlayAnimI},
      {"PlayAnimNI", LuaStageApi::PlayAnimNI},
      {"PlayAnimOnTraffic", LuaStageApi::PlayAnimOnTraffic},
      {"ChangeAnim", LuaStageApi::ChangeAnim},
      {"ChangeAnimI", LuaStageApi::ChangeAnimI},
      {"ChangeAnimNI", LuaStageApi::ChangeAnimNI},
      {"PauseAnim", LuaStageApi::PauseAnim},
      {"ResumeAnim", LuaStageApi::ResumeAnim},
      {"SetAnimSpeed", LuaStageApi::SetAnimSpeed},
      {"SetAnimTime", LuaStageApi::SetAnimTime},
      {"GetAnimDuration", LuaStageApi::GetAnimDuration},
      {"Rotate", LuaEntityApi::Rotate},
      {"Align", LuaEntityApi::Align},
      {"IsLookingAt", LuaEntityApi::IsLookingAt},
      {"StartTutorial", LuaMissionApi::StartTutorial},
      {"ForceStartPoliceChase", LuaRaceApi::ForceStartPoliceChase},
      {"StopPoliceChase", LuaRaceApi::StopPoliceChase},
      {"PlayMusic", LuaSoundApi::PlayMusic},
      {"StopMusic", LuaSoundApi::StopMusic},
      {"PlaySound", LuaSoundApi::PlaySound},
      {"Play3DSound", LuaSoundApi::Play3DSound},
      {"PlayWooshSound", LuaSoundApi::PlayWooshSound},
      {"PlayVoiceOverSound", LuaSoundApi::PlayVoiceOverSound},
      {"StopSound", LuaSoundApi::StopSound},
      {"GetSoundDuration", LuaSoundApi::GetSoundDuration},
      {"GetMusicDuration", LuaSoundApi::GetMusicDuration},
      {"PlayMovie", LuaStageApi::PlayMovie},
      {"PlayCinematic", LuaStageApi::PlayCinematic},
      {"FinishCinematic", LuaStageApi::FinishCinematic},
      {"PlayIntroMovie", LuaStageApi::PlayIntroMovie},
      {"SetIntroCamera", LuaStageApi::SetIntroCamera},
      {"SetIntroMovieParams", LuaStageApi::SetIntroMovieParams},
      {"SetOutroMovieParams", LuaStageApi::SetOutroMovieParams},
      {"SetBackgroundOutroChunks", LuaStageApi::SetBackgroundOutroChunks},
      {"SetNoOutro", LuaStageApi::SetNoOutro},
      {"SetEndingTransitionTime", LuaStageApi::SetEndingTransitionTime},
      {"SetMoviePosition", LuaStageApi::SetMoviePosition},
      {"PauseMovie", LuaStageApi::PauseMovie},
      {"SetMovieTime", LuaStageApi::SetMovieTime},
      {"SetMovieLoop", LuaStageApi::SetMovieLoop},
      {"OnWait", NoOp},
      {"StartDialog", LuaMissionApi::StartDialog},
      {"IsDialogOpen", LuaMissionApi::IsDialogOpen},
      {"ShowMessage", NoOp},
      {"HideMessage", NoOp},
      {"SetTimer", LuaEntityApi::SetTimer},
      {"LookAt", LuaStageApi::LookAt},
      {"StartLookAt", LuaStageApi::StartLookAt},
      {"StopLookAt", LuaStageApi::StopLookAt},
      {"EndLevel", LuaMissionApi::EndLevel},
      {"CheckAnimTime", LuaStageApi::CheckAnimTime},
      {"CheckMovieTime", LuaStageApi::CheckMovieTime},
      {"EnableCinematicSoundVolumes", LuaSoundApi::EnableCinematicSoundVolumes},
      {"RestoreSoundVolumes", LuaSoundApi::RestoreSoundVolumes},
      {"EnableMotionDevice", LuaSoundApi::EnableMotionDevice},
      {"IsTimeSpeedChanging", LuaSoundApi::IsTimeSpeedChanging},
      {"AttachLightToCamera", LuaSoundApi::AttachLightToCamera},
      {"SetLightFrontColor", LuaSoundApi::SetLightFrontColor},
      {"SetLightBackColor", LuaSoundApi::SetLightBackColor},
      {"AttachLightShaftToCamera", LuaSoundApi::AttachLightShaftToCamera},
      {"AttachFlareToCamera", LuaSoundApi::AttachFlareToCamera},
      {"AttachEntity", LuaEntityApi::AttachEntity},
      {"DetachEntity", LuaEntityApi::DetachEntity},
      {"EnableDOF", NoOp},
      {"DisableDOF", NoOp},
      {"SetupDOF", NoOp},
      {"SetupDOF2", NoOp},
      {"_StartSlowMotion", LuaSoundApi::StartSlowMotionRaw},
      {"_StopSlowMotion", LuaSoundApi::StopSlowMotionRaw},
      {"SetFogColor", LuaSoundApi::SetFogColor},
      {"SetFogDepth", LuaSoundApi::SetFogDepth},
      {"EnableFog", LuaSoundApi::EnableFog},
      {"EnableLensFlare", LevelLuaFunctions::EnableLensFlare},
      {"SetCinematicAsWIP", NoOp},
      {"SetPersistentValue", LuaMissionApi::SetPersistentValue},
      {"GetPersistentValue", LuaMissionApi::GetPersistentValue},
      {"SetDistanceCulling", LuaSoundApi::SetDistanceCulling},
      {"SetScreenRadiusCulling", LuaSoundApi::SetScreenRadiusCulling},
      {"SetUniformFloat", LuaEntityApi::SetUniformFloat},
      {"SetPostFX", LuaSoundApi::SetPostFX},
      {"EnableRoadReflections", LuaSoundApi::EnableRoadReflections},
      {"StartRace", NoOp},
      {"GetFocusedRacer", LuaRaceApi::GetFocusedRacer},
      {"GetPlayerRacer", LuaRaceApi::GetPlayerRacer},
      {"GetRacerByGridPosition", LuaRaceApi::GetRacerByGridPosition},
      {"GetRacerByRacePosition", LuaRaceApi::GetRacerByRacePosition},
      {"GetPlayerGridSpot", LuaRaceApi::GetPlayerGridSpot},
      {"SetAdditionalDriftFrictionMultiplier", LuaRaceApi::SetAdditionalDriftFrictionMultiplier},
      {"SetCameraTarget", LuaStageApi::SetCameraTarget},
      {"SetFocusedCar", LuaRaceApi::SetFocusedCar},
      {"ShowHUD", LuaMissionApi::ShowHUD},
      {"HideHUD", LuaMissionApi::HideHUD},
      {"ShowHUDMap", NoOp},
      {"HideHUDMap", NoOp},
      {"SetIntenseLightshafts", LuaSoundApi::SetIntenseLightshafts},
      {"RespawnCar", LuaRaceApi::RespawnCar},
      {"ChangeLUT", LuaSoundApi::ChangeLUT},
      {"GetLUTTextureName", LuaSoundApi::GetLUTTextureName},
      {"AIConstrainedUpdateTrack", NoOp},
      {"AIUpdateTrack", NoOp},
      {"Autopilot", LuaRaceApi::Autopilot},
      {"ShowSkipEndRaceButton", NoOp},
      {"EnableRacersLights", LuaRaceApi::EnableRacersLights},
      {"DisableRacersLights", LuaRaceApi::DisableRacersLights},
      {"AddPreferredChunk", AddPreferredChunk},
      {"IsUserRacerInStunts", LuaRaceApi::IsUserRacerInStunts},
      {"StartIntroEngineSound", LuaRaceApi::StartIntroEngineSound},
      {"NotifyAmbianceParticles", LuaRaceApi::NotifyAmbianceParticles},
      {"EndQte", LuaRaceApi::EndQte},
      {"KillBossEnemy", LuaRaceApi::KillBossEnemy},
      {"NotifyBossTakedown", LuaMissionApi::NotifyBossTakedown},
      {"SetPlayerOutOfFuel", LuaRaceApi::SetPlayerOutOfFuel},
      {"RefillPlayerFuel", LuaRaceApi::RefillPlayerFuel},
      {"IsCurrentMissionCompleted", LuaMissionApi::IsCurrentMissionCompleted},
      {"GetCurrentMissionObjectiveType", LuaMissionApi::GetCurrentMissionObjectiveType},
      {"IsCurrentMissionGetAwayBossFight", LuaMissionApi::IsCurrentMissionGetAwayBossFight},
      {"GetCurrentMissionID", LuaMissionApi::GetCurrentMissionID},
      {"GetCurrentMissionStartingBackgroundChunk", LuaMissionApi::GetCurrentMissionStartingBackgroundChunk},
      {"GetCurrentMissionCurrentBackgroundChunk", LuaMissionApi::GetCurrentMissionCurrentBackgroundChunk},
      {"GetCurrentMissionTimeOfTheDay", LuaMissionApi::GetCurrentMissionTimeOfTheDay},
      {"IsQteSuccess", LuaRaceApi::IsQteSuccess},
      {"SetInputLock", LuaRaceApi::SetInputLock},
      {"CompleteCurrentMission", LuaMissionApi::CompleteCurrentMission},
      {"StopUserCar", LuaRaceApi::StopUserCar},
      {"GetUserCarSpeedMS", LuaRaceApi::GetUserCarSpeedMS},
      {"GetUserCarPosition", LuaRaceApi::GetUserCarPosition},
      {"StartIntroQTE", LuaMissionApi::StartIntroQTE},
      {"StartAnnouncement", LuaMissionApi::StartAnnouncement},
      {"StartRadialExplosion", LuaRaceApi::StartRadialExplosion},
      {"StartSkateJump", LuaRaceApi::StartSkateJump},
      {"SetPreSplineJump", LuaRaceApi::SetPreSplineJump},
      {"StartSplineJump", LuaRaceApi::StartSplineJump},
      {"ActivateReverb", LuaRaceApi::ActivateReverb},
      {"StartCarsEngineUpdate", LuaRaceApi::StartCarsEngineUpdate},
      {"SetCarOnAir", LuaRaceApi::SetCarOnAir},
      {"SetCarAsHit", LuaRaceApi::SetCarAsHit},
      {"CanPlayCopsVoice", LuaMissionApi::CanPlayCopsVoice},
      {"StartEmitting", LuaEntityApi::StartEmitting},
      {"StopEmitting", LuaEntityApi::StopEmitting},
      {"ShowPosition", NoOp},
      {"StartIntroMotionBlur", LuaStageApi::StartIntroMotionBlur},
      {"SetEnabledPlayerCarLights", LuaRaceApi::SetEnabledPlayerCarLights},
      {"SetAirTimeBeforeRespawn", LuaRaceApi::SetAirTimeBeforeRespawn},
      {"ResetAirTimeBeforeRespawn", LuaRaceApi::ResetAirTimeBeforeRespawn},
      {"EndStunt", LuaRaceApi::EndStunt},
      {"StartAutoDrift", LuaRaceApi::StartAutoDrift},
      {"StopAutoDrift", LuaRaceApi::StopAutoDrift},
      {"SwitchLeft", LuaRaceApi::SwitchLeft},
      {"SwitchRight", LuaRaceApi::SwitchRight},
      {"WreckPlayerCar", LuaRaceApi::WreckPlayerCar},
      {"StartTunnelAmbience", LuaRaceApi::StartTunnelAmbience},
      {"StopTunnelAmbience", LuaRaceApi::StopTunnelAmbience},
      {"TrafficChangeLane", LuaRaceApi::TrafficChangeLane},
      {"SetGlobalShaderUniform", LuaSoundApi::SetGlobalShaderUniform},
      {"MultiplyGlobalShaderUniform", LuaSoundApi::MultiplyGlobalShaderUniform},
      {"ResetGlobalShaderUniform", LuaSoundApi::ResetGlobalShaderUniform},
      {"EnableHollywoodCamera", LuaStageApi::EnableHollywoodCamera},
      {"DisableHollywoodCamera", LuaStageApi::DisableHollywoodCamera},
      {"SetBasicReflectionTexture", LevelLuaFunctions::SetBasicReflectionTexture},
      {"SetStartingPoint", LuaRaceApi::SetStartingPoint},
      {"GetPlayerLane", LuaRaceApi::GetPlayerLane},
      {"IntroMinimapInit", LuaMissionApi::IntroMinimapInit},
      {"IntroMinimapStart", LuaMissionApi::IntroMinimapStart},
      {"IntroMinimapEnd", LuaMissionApi::IntroMinimapEnd},
      {"SetPoliceDistanceAndSpeed", LuaRaceApi::SetPoliceDistanceAndSpeed},
      {"LoadExtraChunk", LuaRaceApi::LoadExtraChunk},
      {"SetOutroTrails", LuaStageApi::SetOutroTrails},
      {"FlashScreen", LuaStageApi::FlashScreen},
      {"ShowCurrentCarLogo", LuaEntityApi::ShowCurrentCarLogo},
      {"SetPlayerMeshVisible", LuaRaceApi::SetPlayerMeshVisible},
  };
  return table;
}

const char* Prelude() { return kPrelude; }

// The VM's coroutine library must be open before this call, because the prelude reads
// coroutine.yield as soon as it runs. The globals used inside the prelude's functions are looked
// up later, when a script calls them.
void Register(GameLuaVM* vm) {
  if (vm == nullptr) return;
  for (const LuaApiFunction& entry : FunctionTable()) vm->Register(kovo::String(entry.name), entry.function);
  // Running the prelude last means that a function it defines would replace a table entry of the
  // same name, not the other way round.
  vm->DoNamedString(kPrelude, "prelude");
}

// Sets the output to 0 before any test, so a caller that ignores the result still has a defined
// value. The result is what tells a real 0 from a failed read.
bool ReadInteger(lua_State* state, int index, int32_t* out) {
  *out = 0;
  // lua_isnumber also accepts a string that Lua can convert, so the text "12" reads as 12 here.
  if (!lua_isnumber(state, index)) return false;
  const double value = lua_tonumber(state, index);
  // The bounds are those of the truncated value: 2147483647.9 passes and becomes 2147483647, while
  // 2147483648.0 is refused. Casting a double outside the int32_t range would be undefined
  // behaviour. NaN needs the isfinite test because both comparisons are false for it.
  if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0) return false;
  *out = static_cast<int32_t>(std::trunc(value));
  return true;
}

int32_t IntegerArg(lua_State* state, int index) {
  int32_t value = 0;
  // The result can be ignored because ReadInteger has already stored 0 when it fails.
  ReadInteger(state, index, &value);
  return value;
}

double NumberArg(lua_State* state, int index, double fallback) {
  // Numeric strings are converted as well. There is no range or finiteness test here, so an
  // infinity or NaN reaches the caller as it is.
  return lua_isnumber(state, index) ? lua_tonumber(state, index) : fallback;
}

// Differs from Lua's own truth rule, in which the number 0 counts as true; here 0 is false. The
// test is on the exact type, so the string "1" is false too, although ReadInteger would read it as
// 1.
bool FlagArg(lua_State* state, int index) {
  if (lua_type(state, index) == LUA_TBOOLEAN) return lua_toboolean(state, index) != 0;
  if (lua_type(state, index) == LUA_TNUMBER) return lua_tonumber(state, index) != 0;
  return false;
}

kovo::String TextArg(lua_State* state, int index) {
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return kovo::String();
  size_t length = 0;
  // For a number, lua_tolstring changes the stack slot itself into a string. A later type test on
  // the same index then sees LUA_TSTRING, so a function that may take an id from that slot must
  // read it before calling TextArg.
  const char* text = lua_tolstring(state, index, &length);
  // The length comes from Lua, so the view covers the whole text even if it contains a zero byte.
  return kovo::String(std::string_view(text, length));
}

// Text is resolved as a path or name, a number as a special code or an id. The choice is made on
// the exact type, so the string "12" is searched as a name and is not taken as id 12. The result
// may be null on every route, and callers have to test it.
GameEntity* EntityArg(lua_State* state, int index) {
  if (lua_type(state, index) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    const orlet::Path path(text, static_cast<uint32_t>(length));
    if (path.IsEmpty()) return nullptr;
    const kovo::String joined = path.ToString();
    // Live copies come first, so that a script naming a record acts on the copy spawned in the
    // running track and not on the database's entity of the same name.
    if (GameEntity* instance = FindInLiveChunks(joined)) return instance;
    orlet::Database* database = orlet::Database::GetInstance();
    if (database == nullptr) return nullptr;
    // A path hit settles the matter: if the entity found is not a GameEntity, the result is null
    // and the search by name is not tried.
    if (orlet::DataEntity* found = database->FindEntityByPath(path)) return AsGameEntity(found);
    // The last resort treats the whole joined path as a plain entity name.
    return AsGameEntity(database->FindEntityByName(joined));
  }
  int32_t code = 0;
  // A missing argument, a table or a number out of range ends here, so a failed read is not
  // mistaken for id 0.
  if (!ReadInteger(state, index, &code)) return nullptr;
  // These two codes depend on the script thread running now: -1 gives its owner and -3 its other
  // entity. Outside such a thread both give null. Fractions are already truncated, so -1.5 counts
  // as -1.
  if (code == -1 || code == -3) {
    GameLuaVM* vm = GameLuaVM::FromState(state);
    const ScriptThread* thread = vm != nullptr ? vm->GetCurrentThread() : nullptr;
    if (thread == nullptr) return nullptr;
    return code == -1 ? thread->owner : thread->other;
  }
  // These codes name no entity here and must stop before the id search, which would otherwise
  // treat them as ordinary ids. Other negative numbers do go on to EntityById.
  if (code == -2 || code == -4 || code == -5) return nullptr;
  return EntityById(code);
}

// A string is searched as a group name and a number as a group id. Null means that there is no
// database, the argument is unusable or nothing was found.
orlet::Group* GroupArg(lua_State* state, int index) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return nullptr;
  if (lua_type(state, index) == LUA_TSTRING) return database->FindGroupByName(TextArg(state, index));
  int32_t id = 0;
  // The read has to succeed before the search; otherwise a nil argument would look up id 0.
  return ReadInteger(state, index, &id) ? database->FindGroupById(id) : nullptr;
}

// Follows the same name-or-id rule as GroupArg, with a second search for names.
orlet::Folder* FolderArg(lua_State* state, int index) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return nullptr;
  if (lua_type(state, index) == LUA_TSTRING) {
    const kovo::String name = TextArg(state, index);
    // A folder hides a library of the same name, because the library is tried only when no folder
    // matches.
    if (orlet::Folder* folder = database->FindFolderByName(name)) return folder;
    return database->FindLibrary(name);
  }
  int32_t id = 0;
  return ReadInteger(state, index, &id) ? database->FindFolderById(id) : nullptr;
}

// Appends to the output without clearing it, so several walks can gather into one list. Nothing
// removes duplicates: an entity that is both in a folder's group and among its own entities is
// added twice when groups is set. A null folder adds nothing.
void WalkFolder(orlet::Folder* folder, bool recursive, bool groups, std::vector<GameEntity*>* out) {
  // Each walk keeps its own queue: a walk's entity operations may start scripts that walk too.
  std::deque<orlet::Folder*> queue;
  if (folder != nullptr) queue.push_back(folder);
  while (!queue.empty()) {
    // Taking from the front while sub-folders join at the back gives the level order. For a root
    // holding A and B, with A1 inside A, the folders are visited as root, A, B, A1.
    orlet::Folder* current = queue.front();
    queue.pop_front();
    if (recursive) {
      for (uint32_t i = 0; i < current->GetFolderCount(); ++i) queue.push_back(current->GetFolder(i));
    }
    if (groups) {
      for (uint32_t g = 0; g < current->GetGroupCount(); ++g) {
        const orlet::Group* group = current->GetGroup(g);
        for (uint32_t i = 0; i < group->GetEntityCount(); ++i) {
          // Entities that are not GameEntity objects are dropped here, so the list holds no null
          // pointers and PushIdList can read each id directly.
          if (GameEntity* entity = AsGameEntity(group->GetEntity(i))) out->push_back(entity);
        }
      }
    }
    for (uint32_t i = 0; i < current->GetEntityCount(); ++i) {
      if (GameEntity* entity = AsGameEntity(current->GetEntity(i))) out->push_back(entity);
    }
  }
}

// The entity must not be null when the filter has text, since its class is read without a test.
bool PassesClassFilter(const GameEntity* entity, const kovo::String& filter) {
  if (filter.IsNull() || filter.ToStdString().empty()) return true;
  const orlet::RecordClass* recordClass = entity->GetClassDef();
  // An entity without a class, or whose class has no name, cannot match a filter that has text.
  if (recordClass == nullptr || recordClass->GetName().IsNull()) return false;
  const std::string name = recordClass->GetName().ToStdString();
  const std::string wanted = filter.ToStdString();
  // Folds only A to Z, so the result does not depend on the locale and other bytes must match
  // exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Tries each start at which the filter still fits. For the name "TrackChunk" and the filter
  // "chunk" these are 0 to 5, and the match comes at 5. Adding on the left instead of subtracting
  // on the right avoids unsigned wrap-around when the filter is longer than the name; the loop is
  // then skipped and the result is false.
  for (size_t start = 0; start + wanted.size() <= name.size(); ++start) {
    size_t i = 0;
    while (i < wanted.size() && lower(name[start + i]) == lower(wanted[i])) ++i;
    if (i == wanted.size()) return true;
  }
  return false;
}

// Leaves one new table on top of the stack, with x, y and z under the keys 1, 2 and 3. A bound
// function that calls this last can return 1 to hand the table to the script.
void PushPosition(lua_State* state, float x, float y, float z) {
  lua_createtable(state, 3, 0);
  const float values[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    lua_pushnumber(state, values[i]);
    // With the value on top, the table is at -2. lua_rawseti pops the value, so the table is on
    // top again for the next round.
    lua_rawseti(state, -2, i + 1);
  }
}

// Leaves one table of ids on the stack, in the order of the list; an empty list gives an empty
// table and not nil. The pointers must not be null. Scripts receive plain numbers, which EntityArg
// later resolves through EntityById.
void PushIdList(lua_State* state, const std::vector<GameEntity*>& entities) {
  lua_createtable(state, static_cast<int>(entities.size()), 0);
  for (size_t i = 0; i < entities.size(); ++i) {
    lua_pushinteger(state, entities[i]->GetId());
    // Lua arrays start at 1, so the entity at index 0 goes under key 1.
    lua_rawseti(state, -2, static_cast<int>(i + 1));
  }
}

// Writes x, y, z, w, with w in out[3]. The terms are the product qy * qx * qz of the three axis
// rotations, so a vector is turned about z first, then x, then y; changing a sign or the order
// changes the convention. Zero angles give (0, 0, 0, 1), and (0, 90, 0) gives about (0, 0.707, 0,
// 0.707).
void EulerQuaternion(float ax, float ay, float az, float out[4]) {
  constexpr float kDegrees = 3.1415927f / 180.0f;
  // A quaternion holds the sine and cosine of half the angle, hence the division by 2 after the
  // conversion to radians.
  const float sx = std::sin(ax * kDegrees / 2.0f), cx = std::cos(ax * kDegrees / 2.0f);
  const float sy = std::sin(ay * kDegrees / 2.0f), cy = std::cos(ay * kDegrees / 2.0f);
  const float sz = std::sin(az * kDegrees / 2.0f), cz = std::cos(az * kDegrees / 2.0f);
  out[0] = sx * cz * cy + sy * cx * sz;
  out[1] = sy * cx * cz - cy * sx * sz;
  out[2] = cy * cx * sz - sy * sx * cz;
  out[3] = cy * cx * cz + sy * sx * sz;
}

}  // namespace LuaGameApi

