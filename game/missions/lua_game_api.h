#pragma once

// The game's Lua functions for level scripts: their registration in order with the prelude that
// builds the waiting functions, and the argument conventions every function shares (entities,
// groups, folders, flags, numbers and texts). None of them raises a Lua error on bad arguments.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/missions/lua_vm.h"

class GameEntity;

namespace orlet {
class Folder;
class Group;
}  // namespace orlet

struct LuaApiFunction {
  const char* name;
  LuaCFunction function;
};

namespace LuaGameApi {

// Registers every function of FunctionTable in its order, then runs the prelude.
void Register(GameLuaVM* vm);
// The 205 functions in registration order.
const std::vector<LuaApiFunction>& FunctionTable();
// The Lua text run after the registration.
const char* Prelude();

// --- Argument conventions ---
// A number read as an integer: truncated toward zero; false for a non-number, a non-finite value
// or one beyond 32 bits.
bool ReadInteger(lua_State* state, int index, int32_t* out);
// The same reading 0 where ReadInteger fails.
int32_t IntegerArg(lua_State* state, int index);
// Lua's number conversion, or fallback for a missing or non-numeric argument.
double NumberArg(lua_State* state, int index, double fallback = 0.0);
// A boolean, or a number whose value is not 0; anything else is false.
bool FlagArg(lua_State* state, int index);
// A string, or a number as its text; the null string for anything else.
kovo::String TextArg(lua_State* state, int index);
GameEntity* EntityArg(lua_State* state, int index);
orlet::Group* GroupArg(lua_State* state, int index);
orlet::Folder* FolderArg(lua_State* state, int index);
// Walks folder breadth first (sub-folders only when recursive), each folder's group members (when
// groups) before its own entities.
void WalkFolder(orlet::Folder* folder, bool recursive, bool groups, std::vector<GameEntity*>* out);
// An empty filter passes everything; else the entity's record class name must contain it,
// ignoring ASCII case.
bool PassesClassFilter(const GameEntity* entity, const kovo::String& filter);
void PushPosition(lua_State* state, float x, float y, float z);
void PushIdList(lua_State* state, const std::vector<GameEntity*>& entities);

// The rotation of Euler angles in degrees.
void EulerQuaternion(float ax, float ay, float az, float out[4]);

}  // namespace LuaGameApi

// The entity, visibility and transform functions.
namespace LuaEntityApi {
int GetEntityId(lua_State* state);
int GetFolderContents(lua_State* state);
int GetGroupContents(lua_State* state);
int GetEntityPosition(lua_State* state);
int SetEntityPosition(lua_State* state);
int SetEntityRotation(lua_State* state);
int Enable(lua_State* state);
int Disable(lua_State* state);
int IsEnabled(lua_State* state);
int Show(lua_State* state);
int Hide(lua_State* state);
int IsVisible(lua_State* state);
int GetDistance(lua_State* state);
int GetDistanceToCamera(lua_State* state);
int SetShadowEnabled(lua_State* state);
int SetMaterial(lua_State* state);
int SetAllMaterials(lua_State* state);
int SetUniformFloat(lua_State* state);
int Rotate(lua_State* state);
int Align(lua_State* state);
int IsLookingAt(lua_State* state);
int AttachEntity(lua_State* state);
int DetachEntity(lua_State* state);
int SetTimer(lua_State* state);
int StartEmitting(lua_State* state);
int StopEmitting(lua_State* state);
int StopScript(lua_State* state);
int ShowCurrentCarLogo(lua_State* state);
}  // namespace LuaEntityApi

// The camera, animation, movie and cinematic functions.
namespace LuaStageApi {
int SetCamera(lua_State* state);
int SetMenuCamera(lua_State* state);
int SetCameraNear(lua_State* state);
int SetCameraFar(lua_State* state);
int SetCameraFov(lua_State* state);
int ShakeCamera(lua_State* state);
int ShakeCamera2(lua_State* state);
int LookAt(lua_State* state);
int StartLookAt(lua_State* state);
int StopLookAt(lua_State* state);
int SetCameraTarget(lua_State* state);
int EnableHollywoodCamera(lua_State* state);
int DisableHollywoodCamera(lua_State* state);
int PlayAnim(lua_State* state);
int PlayAnimI(lua_State* state);
int PlayAnimNI(lua_State* state);
int ChangeAnim(lua_State* state);
int ChangeAnimI(lua_State* state);
int ChangeAnimNI(lua_State* state);
int PlayAnimOnTraffic(lua_State* state);
int PauseAnim(lua_State* state);
int ResumeAnim(lua_State* state);
int SetAnimSpeed(lua_State* state);
int SetAnimTime(lua_State* state);
int GetAnimDuration(lua_State* state);
int CheckAnimTime(lua_State* state);
int PlayTexAnim(lua_State* state);
int PlayMovie(lua_State* state);
int PauseMovie(lua_State* state);
int SetMovieTime(lua_State* state);
int SetMovieLoop(lua_State* state);
int CheckMovieTime(lua_State* state);
int SetMoviePosition(lua_State* state);
int SetMovieRotation(lua_State* state);
int PlayCinematic(lua_State* state);
int FinishCinematic(lua_State* state);
int PlayIntroMovie(lua_State* state);
int SetIntroCamera(lua_State* state);
int SetIntroMovieParams(lua_State* state);
int SetOutroMovieParams(lua_State* state);
int SetBackgroundOutroChunks(lua_State* state);
int SetOutroTrails(lua_State* state);
int StartIntroMotionBlur(lua_State* state);
int FlashScreen(lua_State* state);
int SetNoOutro(lua_State* state);
int SetEndingTransitionTime(lua_State* state);
}  // namespace LuaStageApi

// The sound, light, rendering and game-speed functions.
namespace LuaSoundApi {
int PlayMusic(lua_State* state);
int StopMusic(lua_State* state);
int PlaySound(lua_State* state);
int Play3DSound(lua_State* state);
int PlayWooshSound(lua_State* state);
int PlayVoiceOverSound(lua_State* state);
int StopSound(lua_State* state);
int GetSoundDuration(lua_State* state);
int GetMusicDuration(lua_State* state);
int EnableCinematicSoundVolumes(lua_State* state);
int RestoreSoundVolumes(lua_State* state);
int AttachLightToCamera(lua_State* state);
int SetLightFrontColor(lua_State* state);
int SetLightBackColor(lua_State* state);
int AttachLightShaftToCamera(lua_State* state);
int AttachFlareToCamera(lua_State* state);
int SetIntenseLightshafts(lua_State* state);
int SetFogColor(lua_State* state);
int SetFogDepth(lua_State* state);
int EnableFog(lua_State* state);
int EnableRoadReflections(lua_State* state);
int SetPostFX(lua_State* state);
int ChangeLUT(lua_State* state);
int GetLUTTextureName(lua_State* state);
int SetGlobalShaderUniform(lua_State* state);
int MultiplyGlobalShaderUniform(lua_State* state);
int ResetGlobalShaderUniform(lua_State* state);
int SetDistanceCulling(lua_State* state);
int SetScreenRadiusCulling(lua_State* state);
int StartSlowMotionRaw(lua_State* state);
int StopSlowMotionRaw(lua_State* state);
int IsTimeSpeedChanging(lua_State* state);
int GetWaitTime(lua_State* state);
int EnableMotionDevice(lua_State* state);
}  // namespace LuaSoundApi

// The race, player car, traffic and police functions.
namespace LuaRaceApi {
int GetFocusedRacer(lua_State* state);
int GetPlayerRacer(lua_State* state);
int GetRacerByGridPosition(lua_State* state);
int GetRacerByRacePosition(lua_State* state);
int GetPlayerGridSpot(lua_State* state);
int SetFocusedCar(lua_State* state);
int SetAdditionalDriftFrictionMultiplier(lua_State* state);
int RespawnCar(lua_State* state);
int Autopilot(lua_State* state);
int EnableRacersLights(lua_State* state);
int DisableRacersLights(lua_State* state);
int SetEnabledPlayerCarLights(lua_State* state);
int StartCarsEngineUpdate(lua_State* state);
int SetPlayerMeshVisible(lua_State* state);
int GetUserCarSpeedMS(lua_State* state);
int GetUserCarPosition(lua_State* state);
int GetPlayerLane(lua_State* state);
int IsUserRacerInStunts(lua_State* state);
int StopUserCar(lua_State* state);
int WreckPlayerCar(lua_State* state);
int SetPlayerOutOfFuel(lua_State* state);
int RefillPlayerFuel(lua_State* state);
int SwitchLeft(lua_State* state);
int SwitchRight(lua_State* state);
int StartAutoDrift(lua_State* state);
int StopAutoDrift(lua_State* state);
int EndStunt(lua_State* state);
int StartSkateJump(lua_State* state);
int SetPreSplineJump(lua_State* state);
int StartSplineJump(lua_State* state);
int SetCarOnAir(lua_State* state);
int SetCarAsHit(lua_State* state);
int ActivateReverb(lua_State* state);
int StartTunnelAmbience(lua_State* state);
int StopTunnelAmbience(lua_State* state);
int NotifyAmbianceParticles(lua_State* state);
int SetAirTimeBeforeRespawn(lua_State* state);
int ResetAirTimeBeforeRespawn(lua_State* state);
int SetInputLock(lua_State* state);
int LoadExtraChunk(lua_State* state);
int StartRadialExplosion(lua_State* state);
int SetStartingPoint(lua_State* state);
int TrafficChangeLane(lua_State* state);
int ForceStartPoliceChase(lua_State* state);
int StopPoliceChase(lua_State* state);
int SetPoliceDistanceAndSpeed(lua_State* state);
int StartIntroEngineSound(lua_State* state);
int EndQte(lua_State* state);
int KillBossEnemy(lua_State* state);
int IsQteSuccess(lua_State* state);
}  // namespace LuaRaceApi

// The mission, HUD, dialog, tutorial and persistent-value functions.
namespace LuaMissionApi {
// The dialog switch: on by default; off, StartDialog reads no text.
void SetDialogsEnabled(bool enabled);
bool AreDialogsEnabled();
int IsCurrentMissionCompleted(lua_State* state);
int GetCurrentMissionObjectiveType(lua_State* state);
int IsCurrentMissionGetAwayBossFight(lua_State* state);
int GetCurrentMissionID(lua_State* state);
int GetCurrentMissionTimeOfTheDay(lua_State* state);
int GetCurrentMissionStartingBackgroundChunk(lua_State* state);
int GetCurrentMissionCurrentBackgroundChunk(lua_State* state);
int CompleteCurrentMission(lua_State* state);
int NotifyBossTakedown(lua_State* state);
int CanPlayCopsVoice(lua_State* state);
int EndLevel(lua_State* state);
int StartIntroQTE(lua_State* state);
int ShowHUD(lua_State* state);
int HideHUD(lua_State* state);
int StartAnnouncement(lua_State* state);
int IntroMinimapInit(lua_State* state);
int IntroMinimapStart(lua_State* state);
int IntroMinimapEnd(lua_State* state);
int StartTutorial(lua_State* state);
int StartDialog(lua_State* state);
int IsDialogOpen(lua_State* state);
int SetPersistentValue(lua_State* state);
int GetPersistentValue(lua_State* state);
}  // namespace LuaMissionApi
