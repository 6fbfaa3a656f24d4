// The level scripts' race functions: racers by grid and race position, the focused car, respawns,
// autopilot and lights, the player car's moves and queries, the input lock, the track sequencer,
// traffic lane changes, the police chase and the boss duel.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/log.h"
#include "engine/stream/type_id.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_visual_entity.h"
#include "game/level/chunk_lane.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"
#include "game/level/racer_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/level/trigger_base.h"
#include "game/missions/lua_game_api.h"
#include "game/race/entity_ref_list.h"
#include "game/race/global_sound_params.h"
#include "game/race/gameplay_state.h"
#include "game/race/police_chase.h"
#include "game/race/race_manager.h"
#include "game/race/race_session.h"
#include "game/race/racer_spawner.h"
#include "game/race/traffic_car.h"
#include "libs/orlet/path.h"
#include "libs/orlet/record_class.h"

using kovo::cars::CarEntity;
using kovo::cars::CarVisualEntity;
using kovo::math::Vec3;
using namespace LuaGameApi;

namespace {

// The middle of lanes 1 to 7. GetPlayerLane subtracts it, so scripts see lanes as -3 to 3.
constexpr int32_t kCentreLane = 4;
constexpr int32_t kAutopilotState = 2;
constexpr int32_t kDrivenState = 0;

// Null when no race session is current. The manager belongs to the session, so the pointer should
// be fetched anew for each script call and not kept.
RaceManager* Race() {
  RaceSession* session = RaceSession::GetCurrent();
  return session != nullptr ? &session->GetRaceManager() : nullptr;
}

CarEntity* PlayerCar() {
  RaceManager* race = Race();
  return race != nullptr ? race->GetPlayerCar() : nullptr;
}

// A dynamic_cast of null is null, so one test by the caller covers both having no player car and
// having one that is not a CarVisualEntity.
CarVisualEntity* PlayerVisual() { return dynamic_cast<CarVisualEntity*>(PlayerCar()); }

// Reads the entity without a check, so callers have to rule out null first.
void PushId(lua_State* state, const GameEntity* entity) { lua_pushinteger(state, entity->GetId()); }

// Switches every spawned racer's lights.
void SetRacersLights(bool on) {
  RaceSession* session = RaceSession::GetCurrent();
  if (session == nullptr) return;
  const RacerSpawner& spawner = session->GetSpawner();
  for (uint32_t i = 0; i < spawner.GetEntryCount(); ++i) {
    // An entry without a car, or whose car is not a CarVisualEntity, fails the cast and is
    // skipped; the remaining entries are still switched.
    if (auto* car = dynamic_cast<CarVisualEntity*>(spawner.GetEntryCar(i))) car->SetLightsEnabled(on);
  }
}

void ChangePlayerLane(int32_t direction) {
  // Direction 0 is left and 1 is right, as SwitchLeft and SwitchRight pass them. The span is the
  // car's own current one.
  if (CarEntity* car = PlayerCar()) car->ChangeLane(direction, car->GetLaneChangeSpan(), true);
}

// The input map's lock level of a script's index: 0 to 6 are the lock table's rows, anything
// else (negatives too) unlocks every input.
uint32_t LockLevel(int32_t index) {
  constexpr int32_t kRows = 7;
  // For example 0 gives 0 and 6 gives 6, while 7, 50 and -1 give 7. The range is tested while the
  // index is still signed, so a negative one cannot turn into a huge level.
  return index >= 0 && index < kRows ? static_cast<uint32_t>(index) : static_cast<uint32_t>(kRows);
}

// A number converted to 0 ... UINT32_MAX, saturating (NaN is 0).
uint32_t SaturatedUnsigned(double value) {
  // Written as a negated comparison because NaN fails every comparison: it ends up here with zero
  // and the negatives, where a test for value <= 0.0 would let it through.
  if (!(value > 0.0)) return 0;
  // Tested before the cast, since converting a double outside the target's range is undefined.
  // Below the limit the fraction is dropped, so 250.9 gives 250.
  if (value >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

// The player car after a script moved it, as the log shows the scripts' staging of a race.
void LogMove(const char* function, const CarEntity& car) {
  // The values are read back from the car, so the call belongs after the change it logs; made
  // earlier, it would print the old state.
  kovo::log::Print("lua: %s: the car's fuel %.0f of %.0f, drift %.2f for %u ms, stopped %d, damped %d, motion %d",
                   function, static_cast<double>(car.GetFuel()), static_cast<double>(car.GetMaxFuel()),
                   static_cast<double>(car.GetScriptedSteer()), car.GetScriptedHoldMs(), car.IsStopped() ? 1 : 0,
                   car.IsDamped() ? 1 : 0, car.GetMotionState());
}

// Goes by the name of the entity's record class. A null entity or one without a class is simply no
// lane, so script arguments can be passed in unchecked.
bool IsChunkLane(const GameEntity* entity) {
  const orlet::RecordClass* recordClass = entity != nullptr ? entity->GetClassDef() : nullptr;
  return recordClass != nullptr && recordClass->GetName() == "ChunkLane";
}

}  // namespace

namespace LuaRaceApi {

// --- Racers and focus ---

int GetFocusedRacer(lua_State* state) {
  GameLevel* level = GameLevel::GetCurrent();
  RacerEntity* car = level != nullptr ? level->GetFocusedCar() : nullptr;
  if (car == nullptr) return 0;
  PushId(state, car);
  return 1;
}

int GetPlayerRacer(lua_State* state) {
  CarEntity* car = PlayerCar();
  if (car == nullptr) return 0;
  PushId(state, car);
  return 1;
}

int GetRacerByGridPosition(lua_State* state) {
  RaceSession* session = RaceSession::GetCurrent();
  const int32_t n = IntegerArg(state, 1);
  // Scripts count grid positions from 1 and the spawner's entries count from 0, so position 1 is
  // entry 0. Zero has to be refused before the cast below, where 0 - 1 would wrap to 4294967295.
  if (session == nullptr || n <= 0) return 0;
  CarEntity* car = session->GetSpawner().GetEntryCar(static_cast<uint32_t>(n - 1));
  if (car == nullptr) return 0;
  PushId(state, car);
  return 1;
}

int GetRacerByRacePosition(lua_State* state) {
  RaceManager* race = Race();
  const int32_t n = IntegerArg(state, 1);
  if (race == nullptr || n <= 0) return 0;
  // Race positions also count from 1: the leader is position 1 and index 0. A racer can exist
  // without a car, which gives no value, just like a position with no racer.
  const Racer* racer = race->GetRacer(n - 1);
  if (racer == nullptr || racer->car == nullptr) return 0;
  PushId(state, racer->car);
  return 1;
}

int GetPlayerGridSpot(lua_State* state) {
  RaceSession* session = RaceSession::GetCurrent();
  GameEntity* spot = session != nullptr ? session->GetSpawner().GetPlayerGridSpot() : nullptr;
  if (spot == nullptr) return 0;
  PushId(state, spot);
  return 1;
}

int SetFocusedCar(lua_State* state) {
  if (GameLevel* level = GameLevel::GetCurrent()) level->SetFocusedCar(kovo::TypeCast<RacerEntity>(EntityArg(state, 1)));
  return 0;
}

int SetAdditionalDriftFrictionMultiplier(lua_State* state) {
  if (CarEntity* car = kovo::TypeCast<CarEntity>(EntityArg(state, 1))) {
    // The first number is a plain multiplier, 1.0 when left out. The second is a percentage: 25
    // from the script becomes 0.25.
    car->SetAdditionalDriftFriction(static_cast<float>(NumberArg(state, 2, 1.0)),
                                    static_cast<float>(NumberArg(state, 3) * 0.01));
  }
  return 0;
}

int RespawnCar(lua_State* state) {
  RaceManager* race = Race();
  const RacerEntity* car = kovo::TypeCast<RacerEntity>(EntityArg(state, 1));
  // A request is dropped, not postponed, while any respawn is queued, even one for another car. A
  // script that needs the respawn has to ask again.
  if (race == nullptr || car == nullptr || race->GetQueuedRespawnCount() != 0) return 0;
  if (Racer* racer = race->FindRacerByCar(car)) race->RequestRespawn(racer);
  return 0;
}

int Autopilot(lua_State* state) {
  RaceSession* session = RaceSession::GetCurrent();
  RaceManager* race = Race();
  const Racer* player = race != nullptr ? race->GetPlayerRacer() : nullptr;
  // The state is set through the racer's controller, so a player racer without one is left as it
  // is.
  if (session == nullptr || player == nullptr || player->controller == nullptr) return 0;
  // A true flag hands the car to the autopilot (state 2), a false one gives it back to the player
  // (state 0).
  session->GetRaceHooks().SetRaceState(player->controller, FlagArg(state, 1) ? kAutopilotState : kDrivenState);
  return 0;
}

int EnableRacersLights(lua_State*) {
  SetRacersLights(true);
  return 0;
}

int DisableRacersLights(lua_State*) {
  SetRacersLights(false);
  return 0;
}

int SetEnabledPlayerCarLights(lua_State* state) {
  const bool on = FlagArg(state, 1);
  // One of two things happens: a car that is there is switched at once and the stored wish is not
  // touched, otherwise the wish alone is stored.
  if (CarVisualEntity* car = PlayerVisual()) {
    car->SetLightsEnabled(on);
  } else if (RaceManager* race = Race()) {
    // Applied when the player's car is spawned.
    race->SetPlayerLightsWanted(on);
  }
  return 0;
}

int StartCarsEngineUpdate(lua_State*) {
  if (CarVisualEntity* car = PlayerVisual()) car->SetEngineActive(true);
  return 0;
}

int SetPlayerMeshVisible(lua_State* state) {
  const kovo::String name = TextArg(state, 1);
  CarEntity* car = PlayerCar();
  // A null name selects no node, so the call is dropped before the flag is read.
  if (car != nullptr && !name.IsNull()) car->SetNodeVisible(name, FlagArg(state, 2));
  return 0;
}

// --- The player car ---

int GetUserCarSpeedMS(lua_State* state) {
  const CarEntity* car = PlayerCar();
  if (car == nullptr) return 0;
  // The car's speed is in km/h and scripts get metres per second: 180 becomes 50.
  lua_pushnumber(state, car->GetSpeed() / 3.6);
  return 1;
}

int GetUserCarPosition(lua_State* state) {
  const CarEntity* car = PlayerCar();
  if (car == nullptr) return 0;
  const Vec3 position = car->GetPosition();
  PushPosition(state, position.x, position.y, position.z);
  return 1;
}

int GetPlayerLane(lua_State* state) {
  const CarEntity* car = PlayerCar();
  if (car == nullptr) return 0;
  const int32_t lane = car->GetTrackPosition().lane;
  // Lane 1 gives -3, lane 4 gives 0 and lane 7 gives 3. A lane number outside 1 to 7 also gives 0,
  // so a script sees that car as being in the centre.
  lua_pushinteger(state, lane >= 1 && lane <= 7 ? lane - kCentreLane : 0);
  return 1;
}

int IsUserRacerInStunts(lua_State* state) {
  const CarEntity* car = PlayerCar();
  if (car == nullptr) return 0;
  const int32_t motion = car->GetMotionState();
  // Motion states 0, 14 and 15 do not count as stunts and every other value does. A motion state
  // added later is a stunt for the scripts until it is listed here.
  lua_pushboolean(state, motion != 0 && motion != 14 && motion != 15);
  return 1;
}

int StopUserCar(lua_State*) {
  if (CarEntity* car = PlayerCar()) {
    car->SetStopped(true);
    LogMove("StopUserCar", *car);
  }
  return 0;
}

int WreckPlayerCar(lua_State*) {
  if (CarEntity* car = PlayerCar()) car->SetWrecked(true);
  return 0;
}

int SetPlayerOutOfFuel(lua_State*) {
  if (CarEntity* car = PlayerCar()) {
    car->SetOutOfFuel(true);
    LogMove("SetPlayerOutOfFuel", *car);
  }
  return 0;
}

int RefillPlayerFuel(lua_State*) {
  if (CarEntity* car = PlayerCar()) {
    car->RefillFuel();
    LogMove("RefillPlayerFuel", *car);
  }
  return 0;
}

int SwitchLeft(lua_State*) {
  ChangePlayerLane(0);
  return 0;
}

int SwitchRight(lua_State*) {
  ChangePlayerLane(1);
  return 0;
}

int StartAutoDrift(lua_State* state) {
  if (CarEntity* car = PlayerCar()) {
    // The scripted steer and hold time show up in the log line that follows, which is the quickest
    // way to see what a script's two arguments led to.
    car->StartAutoDrift(static_cast<float>(NumberArg(state, 1)), IntegerArg(state, 2));
    LogMove("StartAutoDrift", *car);
  }
  return 0;
}

int StopAutoDrift(lua_State*) {
  if (CarEntity* car = PlayerCar()) {
    car->StopAutoDrift();
    LogMove("StopAutoDrift", *car);
  }
  return 0;
}

// The end of a stunt is the drawn car's: its stunt path cleared and its motion state back to none.
int EndStunt(lua_State*) {
  // Needs the drawn car, unlike the stop and fuel functions above; for any other player car
  // nothing is cancelled or logged.
  if (CarVisualEntity* car = PlayerVisual()) {
    car->CancelStunt();
    LogMove("EndStunt", *car);
  }
  return 0;
}

// The skate jump is the drawn car's quick-time state: mode 1 (a high jump, a above 1) keeps both
// values.
int StartSkateJump(lua_State* state) {
  CarVisualEntity* car = PlayerVisual();
  if (car == nullptr) return 0;
  const float a = static_cast<float>(NumberArg(state, 1, -1.0));
  const float b = static_cast<float>(NumberArg(state, 2, -1.0));
  // Left-out arguments are -1, which selects mode 0. The comparison is strict: 1.0 is still mode 0
  // and 1.5 is mode 1.
  car->EnterQteState(a > 1.0f ? 1 : 0, a, b);
  return 0;
}

int SetPreSplineJump(lua_State*) {
  if (CarVisualEntity* car = PlayerVisual()) car->ShowQtePrompt();
  return 0;
}

// The spline jump is the drawn car's rail ride along the first lane (the second while the prompt
// shows).
int StartSplineJump(lua_State* state) {
  CarVisualEntity* car = PlayerVisual();
  GameEntity* lane = EntityArg(state, 1);
  GameEntity* otherLane = EntityArg(state, 2);
  // Both lanes are required even though one of them is ridden at a time, because the prompt
  // decides between them later. One wrong argument cancels the whole jump.
  if (car == nullptr || !IsChunkLane(lane) || !IsChunkLane(otherLane)) return 0;
  // The test above goes by the class name in the records, this cast by the C++ type. Both have to
  // hold before the car is given the pointers.
  auto* path = dynamic_cast<ChunkLane*>(lane);
  auto* otherPath = dynamic_cast<ChunkLane*>(otherLane);
  if (path == nullptr || otherPath == nullptr) return 0;
  const Vec3 point{static_cast<float>(NumberArg(state, 3)), static_cast<float>(NumberArg(state, 4)),
                   static_cast<float>(NumberArg(state, 5))};
  // The sixth argument passes through an unsigned integer before it becomes a float, so -5 gives 0
  // and 250.9 gives 250.
  car->EnterRailState(path, otherPath, point,
                      static_cast<float>(SaturatedUnsigned(NumberArg(state, 6))));
  return 0;
}

int SetCarOnAir(lua_State* state) {
  if (CarVisualEntity* car = PlayerVisual()) car->SetOnAir(FlagArg(state, 1));
  return 0;
}

int SetCarAsHit(lua_State*) {
  GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  // The hit is a value in the global sound parameters; the car itself is not changed. It is looked
  // up just to make sure there is a player car to be heard.
  if (PlayerCar() != nullptr && params != nullptr) params->SetCarHit(GlobalSoundParams::kScriptedCarHitValue);
  return 0;
}

int ActivateReverb(lua_State* state) {
  // Reverb follows the car's tunnel flag. The tunnel's ambience is started and stopped by the two
  // functions below, so a script has to handle both.
  if (CarVisualEntity* car = PlayerVisual()) car->SetInTunnel(FlagArg(state, 1));
  return 0;
}

int StartTunnelAmbience(lua_State*) {
  if (CarVisualEntity* car = PlayerVisual()) car->StartTunnelAmbience();
  return 0;
}

int StopTunnelAmbience(lua_State*) {
  if (CarVisualEntity* car = PlayerVisual()) car->StopTunnelAmbience();
  return 0;
}

int NotifyAmbianceParticles(lua_State* state) {
  CarEntity* car = PlayerCar();
  const kovo::String name = TextArg(state, 2);
  // A null name is passed as an empty string, so the flag still reaches the car when a script
  // gives no name, as when switching the particles off.
  if (car != nullptr) car->SetAmbianceParticles(FlagArg(state, 1), name.IsNull() ? "" : name.c_str());
  return 0;
}

int SetAirTimeBeforeRespawn(lua_State* state) {
  // Scripts give seconds and the race manager takes milliseconds: 2.5 becomes 2500. The value
  // holds until it is set again or ResetAirTimeBeforeRespawn is called.
  if (RaceManager* race = Race()) race->SetAirTimeBeforeRespawn(static_cast<float>(NumberArg(state, 1) * 1000.0));
  return 0;
}

int ResetAirTimeBeforeRespawn(lua_State*) {
  if (RaceManager* race = Race()) race->ResetAirTimeBeforeRespawn();
  return 0;
}

int SetInputLock(lua_State* state) {
  Game* game = Game::Get();
  InputMap* input = game != nullptr ? game->GetInputMap() : nullptr;
  // Goes through LockLevel because the script's number is used as a row of the lock table, so a
  // raw value could lie outside it.
  if (input != nullptr) input->SetInputLock(LockLevel(IntegerArg(state, 1)));
  return 0;
}

// --- Track, traffic and police ---

int LoadExtraChunk(lua_State*) {
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive()) {
    // Preparing comes first because showing works on the chunk prepared here. Both happen within
    // the one script call.
    sequencer->PrepareForcedNext();
    sequencer->ShowForcedNext();
  }
  return 0;
}

int StartRadialExplosion(lua_State* state) {
  RaceSession* session = RaceSession::GetCurrent();
  const GameEntity* entity = EntityArg(state, 1);
  // The entity only marks the centre of the blast; its position is read at the moment of the call.
  if (session != nullptr && entity != nullptr) session->GetEntityRefs().ApplyBlast(entity->GetPosition(), true);
  return 0;
}

int SetStartingPoint(lua_State* state) {
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive()) {
    sequencer->SetStartPosition({static_cast<float>(NumberArg(state, 1)), static_cast<float>(NumberArg(state, 2)),
                                 static_cast<float>(NumberArg(state, 3))});
  }
  return 0;
}

int TrafficChangeLane(lua_State* state) {
  GameLuaVM* vm = GameLuaVM::FromState(state);
  const ScriptThread* thread = vm != nullptr ? vm->GetCurrentThread() : nullptr;
  // Works for a script thread owned by a trigger, since the trigger's client mask decides how the
  // car is found. Called from a thread with another owner, it does nothing.
  const TriggerBase* trigger = thread != nullptr ? kovo::TypeCast<TriggerBase>(thread->owner) : nullptr;
  if (trigger == nullptr) return 0;
  TrafficCar* traffic = nullptr;
  if ((trigger->GetClientMask() & TriggerBase::kClientTraffic) != 0) {
    // A trigger that reacts to traffic already has its car: the other entity of the thread. The
    // path in argument 1 is then ignored, but the lane is still argument 2, so scripts have to
    // pass something in front of it.
    traffic = kovo::TypeCast<TrafficCar>(thread->other);
  } else if (RaceSession* session = RaceSession::GetCurrent()) {
    const kovo::String text = TextArg(state, 1);
    if (!text.IsNull()) {
      const std::string bytes = text.ToStdString();
      // The text is made into a path and written out again, so the search gets the path's own
      // spelling and not the script's.
      traffic = session->GetEntityRefs().FindTrafficCar(
          orlet::Path(bytes.data(), static_cast<uint32_t>(bytes.size())).ToString());
    }
  }
  int32_t lane = 0;
  // Lanes are 1 to 7 and 0 picks one; any other number (or none) does nothing.
  if (traffic == nullptr || !ReadInteger(state, 2, &lane)) return 0;
  if (lane >= 0 && lane <= TrafficCar::kHighestLane) traffic->ChangeLane(lane);
  return 0;
}

int ForceStartPoliceChase(lua_State*) {
  if (PoliceChase* chase = PoliceChase::Get()) {
    // The reset has to come first: done after the start, it would act on the chase that had just
    // begun. Calling this during a chase therefore starts it over.
    chase->Reset(true);
    chase->Start(false);
  }
  return 0;
}

int StopPoliceChase(lua_State*) {
  if (PoliceChase* chase = PoliceChase::Get()) chase->Stop();
  return 0;
}

int SetPoliceDistanceAndSpeed(lua_State* state) {
  if (PoliceChase* chase = PoliceChase::Get()) {
    // The distance is passed on as given, while the speed is converted from km/h to metres per
    // second: 90 becomes 25.
    chase->SetDistanceAndSpeed(static_cast<float>(NumberArg(state, 1)), static_cast<float>(NumberArg(state, 2) / 3.6));
  }
  return 0;
}

int StartIntroEngineSound(lua_State* state) {
  if (GameplayState* gameplay = GameplayState::GetCurrent()) gameplay->SetIntroEngineSound(FlagArg(state, 1));
  return 0;
}

int EndQte(lua_State*) {
  if (RaceManager* race = Race()) race->EndQTE();
  return 0;
}

int KillBossEnemy(lua_State*) {
  if (RaceManager* race = Race()) race->KillBossEnemy();
  return 0;
}

int IsQteSuccess(lua_State* state) {
  const RaceManager* race = Race();
  // Without a race this is false and not nil, so a script cannot tell a missing race from a
  // quick-time event that was not a success.
  lua_pushboolean(state, race != nullptr && race->IsQteSuccess());
  return 1;
}

}  // namespace LuaRaceApi
