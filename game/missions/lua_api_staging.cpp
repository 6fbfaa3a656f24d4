// The level scripts' staging functions: cameras, animations of decorations, the entity database's
// movies, and the intro, cinematic and outro set-up of the gameplay state.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/anim/animation.h"
#include "engine/anim/animation_mgr.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/stream/type_id.h"
#include "game/app/game_state.h"
#include "game/level/background_chunk.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entities.h"
#include "game/level/camera_entity.h"
#include "game/level/car_camera.h"
#include "game/level/chase_camera_car.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/level/path_rail_cameras.h"
#include "game/missions/lua_api_links.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/quest_manager.h"
#include "game/race/entity_ref_list.h"
#include "game/race/gameplay_state.h"
#include "game/race/race_manager.h"
#include "game/race/race_session.h"
#include "game/race/traffic_car.h"
#include "libs/orlet/database.h"
#include "libs/orlet/movie.h"
#include "libs/orlet/path.h"
#include "libs/orlet/record_class.h"

using kovo::math::Vec3;
using namespace LuaGameApi;

namespace {

// Carries out the level scripts' staging calls by handing them to the camera director, the
// decorations' animation players, the movie database and the gameplay state. Small helpers turn
// Lua arguments into engine objects and give null for what they cannot find. Animation calls go
// through shared play and change routines that set up the player first and read the duration
// afterwards, because it depends on the player's end frame and speed. Movies are steered through
// their clock, whose playing flag decides when a movie takes or gives up control. Cinematics and
// outros name their movie and camera to the gameplay state by text.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr int32_t kGameSlot = 0;
constexpr int32_t kMenuSlot = 3;
constexpr double kDefaultNear = 0.5;
constexpr double kDefaultFar = 100.0;
constexpr int32_t kDefaultLookAtMs = 3000;
// The animation modes of the PlayAnim family (stored on the entity).
constexpr int32_t kModeNI = 0;
constexpr int32_t kModePlain = 1;
constexpr int32_t kModeI = 2;

CameraEntity* CameraArg(lua_State* state, int index) { return kovo::TypeCast<CameraEntity>(EntityArg(state, index)); }

kovo::CameraController* ControllerArg(lua_State* state, int index) {
  CameraEntity* camera = CameraArg(state, index);
  return camera != nullptr ? camera->GetController() : nullptr;
}

kovo::scene::Camera* LevelCamera() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetCamera() : nullptr;
}

kovo::CameraManager* LevelCameraManager() {
  GameLevel* level = GameLevel::GetCurrent();
  if (level != nullptr && level->GetCameraManager() != nullptr) return level->GetCameraManager();
  return kovo::CameraManager::GetInstance();
}

// What a camera aims at for an entity: a car's camera target, else the entity's own.
kovo::CameraTarget* TargetOf(GameEntity* entity) {
  if (entity == nullptr) return nullptr;
  // The car test must come first: a car that is itself a camera target would otherwise be aimed at
  // directly and not through the target it supplies.
  if (auto* car = dynamic_cast<ChaseCameraCar*>(entity)) return car->GetCameraTarget();
  return dynamic_cast<kovo::CameraTarget*>(entity);
}

// Milliseconds read as an integer, negatives 0.
uint32_t MsArg(lua_State* state, int index, int32_t fallback = 0) {
  const int32_t ms = lua_isnumber(state, index) ? IntegerArg(state, index) : fallback;
  return static_cast<uint32_t>(std::max(ms, 0));
}

// --- Animations ---

kovo::scene::AnimationPlayer* PlayerOf(Deco* deco) {
  // A decoration may lack a model, and a model a player, so null is a normal answer here. Duration
  // and Remaining turn it into 0.
  kovo::scene::Model* model = deco != nullptr ? deco->GetModel() : nullptr;
  return model != nullptr ? model->GetPlayer() : nullptr;
}

// frames / speed in whole ms of normal-speed time, truncated; 0 for a stopped player.
int32_t ScaledFrames(int64_t frames, int32_t speed) {
  if (speed <= 0) return 0;
  // The product is formed in double, so large frame counts do not overflow: 3000 frames at twice
  // the unit speed give 1500. The clamp comes before the cast because casting a double outside the
  // int range is undefined.
  const double value = static_cast<double>(frames) * kovo::scene::AnimationPlayer::kUnitSpeed / speed;
  return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

int32_t Duration(const kovo::scene::AnimationPlayer* player) {
  return player != nullptr ? ScaledFrames(int64_t{player->endFrame} - player->startFrame, player->speed) : 0;
}

// Counts from the current frame, so it shrinks as the animation runs and turns negative for a
// frame past the end. The playing flag has no part in it, and a paused player still reports the
// time left.
int32_t Remaining(const kovo::scene::AnimationPlayer* player) {
  return player != nullptr ? ScaledFrames(int64_t{player->endFrame} - player->frame, player->speed) : 0;
}

bool HasAnimationName(const kovo::String& name) {
  return !name.IsNull() && !name.IsEmpty() && !(name == orlet::Entity::kNoAnimation);
}

// Arguments 2 and 3 of the PlayAnim and ChangeAnim families: a text is the animation name, else a
// loop flag; a boolean or number third argument is the loop flag.
struct AnimArgs {
  kovo::String name;
  bool loop = false;
};

AnimArgs ReadAnimArgs(lua_State* state) {
  AnimArgs args;
  if (lua_type(state, 2) == LUA_TSTRING) {
    args.name = TextArg(state, 2);
  } else {
    args.loop = FlagArg(state, 2);
  }
  const int third = lua_type(state, 3);
  // The third argument overrides a loop flag taken from the second. After the entity, ("open",
  // true) is a name with a loop, (true) a loop without a name, and in (true, false) the false
  // wins. A text in third place leaves the flag alone.
  if (third == LUA_TBOOLEAN || third == LUA_TNUMBER) args.loop = FlagArg(state, 3);
  return args;
}

// Starts the animation (the entity's current one without a name); the player plays; its duration.
int32_t StartAnimation(Deco* deco, const AnimArgs& args, int32_t mode) {
  const kovo::String name = args.name.IsNull() ? deco->GetAnimationName() : args.name;
  deco->PlayAnimation(name, args.loop, mode);
  // The player is fetched after PlayAnimation, so the flag and the duration belong to the
  // animation just started and not to the one before it.
  kovo::scene::AnimationPlayer* player = PlayerOf(deco);
  if (player != nullptr) player->playing = 1;
  return Duration(player);
}

int PlayAnimation(lua_State* state, int32_t mode) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  if (deco == nullptr) return 0;
  lua_pushinteger(state, StartAnimation(deco, ReadAnimArgs(state), mode));
  return 1;
}

// A change keeps the time and the playing flag; the same name (or no name and no animation)
// changes nothing.
int ChangeAnimation(lua_State* state, int32_t mode) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  if (deco == nullptr) return 0;
  AnimArgs args = ReadAnimArgs(state);
  const kovo::String current = deco->GetAnimationName();
  // A call without a name is still a change as long as an animation is set: it starts the current
  // one again with the new loop flag and mode, at its old time.
  const bool unchanged = args.name.IsNull() ? !HasAnimationName(current) : args.name == current;
  if (unchanged) {
    lua_pushinteger(state, Duration(PlayerOf(deco)));
    lua_pushboolean(state, 0);
    return 2;
  }
  if (args.name.IsNull()) args.name = current;
  // Frame and flag are read before PlayAnimation, which may reset them. Without a player the new
  // animation begins at 0 and plays.
  kovo::scene::AnimationPlayer* before = PlayerOf(deco);
  const int32_t time = before != nullptr ? before->frame : 0;
  const uint8_t playing = before != nullptr ? before->playing : 1;
  deco->PlayAnimation(args.name, args.loop, mode);
  kovo::scene::AnimationPlayer* player = PlayerOf(deco);
  if (player != nullptr) {
    // The new animation may be shorter: a time of 900 against an end of 600 becomes 600. The outer
    // maximum keeps the frame from going below 0.
    player->frame = std::max(0, std::min(time, player->endFrame));
    player->playing = playing;
  }
  lua_pushinteger(state, Duration(player));
  lua_pushboolean(state, 1);
  return 2;
}

// Matches anywhere in the text and in either case, so "Door.ANIM" and "door.anim.bak" both count.
// Only A to Z are lowered, whatever the locale.
bool ContainsAnimSuffix(const kovo::String& text) {
  std::string lower = text.ToStdString();
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower.find(".anim") != std::string::npos;
}

// --- Movies ---

orlet::Movie* MovieArg(lua_State* state, int index) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return nullptr;
  // A text is looked up as a name, so "12" finds a movie called 12 and not the one with id 12,
  // which the number 12 finds.
  if (lua_type(state, index) == LUA_TSTRING) return database->FindMovieByName(TextArg(state, index));
  int32_t id = 0;
  return ReadInteger(state, index, &id) ? database->FindMovieById(id) : nullptr;
}

void StartControlling(orlet::Movie* movie) {
  orlet::MovieClock& clock = movie->GetClock();
  // A movie already playing is left alone, so SetControlling(true) runs once per start. PauseMovie
  // tests the same flag before the reverse step, and the two must stay paired.
  if (clock.playing != 0) return;
  clock.playing = 1;
  movie->SetControlling(true);
}

// The name the gameplay state finds a movie by: the movie's, else the text given.
kovo::String MovieNameArg(lua_State* state, int index) {
  // Going through the movie turns an id into a name. A text that matches no movie is still passed
  // on, and a missing one becomes an empty string instead of a null one.
  if (orlet::Movie* movie = MovieArg(state, index)) return movie->GetName();
  const kovo::String text = TextArg(state, index);
  return text.IsNull() ? kovo::String("") : text;
}

kovo::String EntityNameArg(lua_State* state, int index) {
  if (GameEntity* entity = EntityArg(state, index)) return entity->GetName();
  const kovo::String text = TextArg(state, index);
  return text.IsNull() ? kovo::String("") : text;
}

GameplayState::OutroDescription OutroArgs(lua_State* state, int first) {
  GameplayState::OutroDescription outro;
  // Reads four arguments in a row, which is why SetOutroMovieParams starts its outros at 1, 5 and
  // 9; a field added here would shift those.
  outro.movie = MovieNameArg(state, first);
  outro.camera = EntityNameArg(state, first + 1);
  outro.track = IntegerArg(state, first + 2);
  outro.group = GroupArg(state, first + 3);
  return outro;
}

}  // namespace

namespace LuaStageApi {

// --- Cameras ---

int SetCamera(lua_State* state) {
  CameraEntity* camera = CameraArg(state, 1);
  CameraDirector* director = CameraDirector::GetCurrent();
  if (camera == nullptr || director == nullptr) return 0;
  const int32_t blend = IntegerArg(state, 2);
  // The slot gets its camera before it is switched on, both with the same blend time, so it does
  // not come on with the camera it held earlier. SetMenuCamera does the same with slot 3.
  director->SetSlotCamera(kGameSlot, camera->GetController(), blend);
  director->SetSlotActive(kGameSlot, true, blend);
  if (CameraCarEntity* carCamera = kovo::TypeCast<CameraCarEntity>(camera)) director->SetCarCameraEntity(carCamera);
  return 0;
}

int SetMenuCamera(lua_State* state) {
  CameraEntity* camera = CameraArg(state, 1);
  CameraDirector* director = CameraDirector::GetCurrent();
  if (camera == nullptr || director == nullptr) return 0;
  const int32_t blend = IntegerArg(state, 2);
  director->SetSlotCamera(kMenuSlot, camera->GetController(), blend);
  director->SetSlotActive(kMenuSlot, true, blend);
  return 0;
}

int SetCameraNear(lua_State* state) {
  kovo::scene::Camera* camera = LevelCamera();
  const float value = static_cast<float>(NumberArg(state, 1, kDefaultNear));
  // The plane is written only when it differs from the current one. SetCameraFar works alike, with
  // 100 in place of 0.5 as its fallback.
  if (camera != nullptr && value != camera->GetNearPlane()) camera->SetNearPlane(value);
  return 0;
}

int SetCameraFar(lua_State* state) {
  kovo::scene::Camera* camera = LevelCamera();
  const float value = static_cast<float>(NumberArg(state, 1, kDefaultFar));
  if (camera != nullptr && value != camera->GetFarPlane()) camera->SetFarPlane(value);
  return 0;
}

int SetCameraFov(lua_State* state) {
  if (kovo::CameraController* controller = ControllerArg(state, 1)) {
    controller->SetFov(static_cast<float>(IntegerArg(state, 2)) * kDegreesToRadians, MsArg(state, 3));
  }
  return 0;
}

int ShakeCamera(lua_State* state) {
  orlet::Database* database = orlet::Database::GetInstance();
  // The index comes from the database's shakeType entries, so the switch below depends on their
  // order. Without that type nothing shakes, not even for a call that names none.
  const orlet::ParamType* types = database != nullptr ? database->FindParamType(kovo::String("shakeType")) : nullptr;
  kovo::CameraManager* manager = LevelCameraManager();
  if (types == nullptr || manager == nullptr) return 0;
  const kovo::String name = TextArg(state, 1);
  const int32_t index = name.IsNull() ? -1 : types->FindEntry(name);
  const float intensity = lua_isnumber(state, 3) ? static_cast<float>(IntegerArg(state, 3)) : 100.0f;
  // The amplitudes of the two shake axes by the type's index; an unknown type shakes both fully.
  float a = intensity, b = intensity;
  // With an intensity of 80, index 0 gives a = 0 and b = 40, index 1 b = 80, index 2 a = 40 and
  // index 3 a = 80. The -1 of a missing name leaves 80 on both.
  switch (index) {
    case 0: a = 0.0f, b = 0.5f * intensity; break;
    case 1: a = 0.0f, b = intensity; break;
    case 2: a = 0.5f * intensity, b = 0.0f; break;
    case 3: a = intensity, b = 0.0f; break;
    default: break;
  }
  manager->StartShake(a, 100.0f, b, 120.0f, IntegerArg(state, 2));
  return 0;
}

int ShakeCamera2(lua_State* state) {
  if (kovo::CameraManager* manager = LevelCameraManager()) {
    manager->StartShake(static_cast<float>(NumberArg(state, 1)), static_cast<float>(NumberArg(state, 2)),
                        static_cast<float>(NumberArg(state, 3)), static_cast<float>(NumberArg(state, 4)),
                        IntegerArg(state, 5));
  }
  return 0;
}

// The follow camera's look-at. A negative hold (a look-at started until it is stopped) holds for
// as long as the camera can count.
void SetLookAt(lua_State* state, GameEntity* target, int64_t holdMs, int32_t blendMs, bool keep) {
  CameraFollowEntity* camera = kovo::TypeCast<CameraFollowEntity>(EntityArg(state, 1));
  kovo::FollowCamera* follow = camera != nullptr ? camera->GetFollow() : nullptr;
  if (follow == nullptr) return;
  // The largest unsigned value is 4294967295 ms, about 49 days. The sign is tested before the
  // cast, which would hide it.
  const uint32_t hold = holdMs < 0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(holdMs);
  follow->StartLookAt(TargetOf(target), hold, static_cast<uint32_t>(std::max(blendMs, 0)), keep);
}

int LookAt(lua_State* state) {
  const int32_t blend = IntegerArg(state, 3);
  // A missing duration is 3000 ms. A negative one reaches SetLookAt as a negative hold and so
  // lasts as long as one from StartLookAt.
  const int32_t duration = lua_isnumber(state, 4) ? IntegerArg(state, 4) : kDefaultLookAtMs;
  const bool keep = lua_type(state, 5) == LUA_TBOOLEAN ? lua_toboolean(state, 5) != 0 : true;
  SetLookAt(state, EntityArg(state, 2), duration, blend, keep);
  return 0;
}

int StartLookAt(lua_State* state) {
  // A negative blend is none: -2 x blend - 1 must stay negative, the mark of a look-at held until
  // it is stopped. Worked out in 64 bits and kept within the int range.
  const int32_t blend = std::max(IntegerArg(state, 3), 0);
  // A blend of 500 gives -1001, and one of 2147483647 is held at the lower int limit. SetLookAt
  // goes by the sign alone, so both mean the same hold.
  const int64_t hold = std::clamp<int64_t>(-2 * int64_t{blend} - 1, INT32_MIN, INT32_MAX);
  SetLookAt(state, EntityArg(state, 2), hold, blend, true);
  return 0;
}

int StopLookAt(lua_State* state) {
  // Stopping is a look-at with no target and no hold, which leaves just the blend from argument 2;
  // SetLookAt turns a negative one into 0.
  SetLookAt(state, nullptr, 0, IntegerArg(state, 2), false);
  return 0;
}

int SetCameraTarget(lua_State* state) {
  kovo::CameraController* controller = ControllerArg(state, 1);
  if (controller == nullptr) return 0;
  kovo::CameraTarget* target = TargetOf(EntityArg(state, 2));
  const kovo::String kind = controller->GetName();
  // The controller's name picks the branch and the cast then confirms the class, so both must
  // agree before a target is set; a controller with another name is skipped. The target may be
  // null and is passed on as such.
  if (kind == "FixedCamera") {
    if (auto* fixed = dynamic_cast<kovo::FixedCamera*>(controller)) fixed->SetTarget(target);
  } else if (kind == "FollowCamera") {
    if (auto* follow = dynamic_cast<kovo::FollowCamera*>(controller)) follow->SetTarget(target);
  } else if (kind == "StaticCamera") {
    if (auto* still = dynamic_cast<kovo::StaticCamera*>(controller)) still->SetTarget(target);
  } else if (kind == "PathCamera") {
    if (auto* path = dynamic_cast<PathCamera*>(controller)) path->SetTarget(target);
  } else if (kind == "RailCamera") {
    if (auto* rail = dynamic_cast<RailCamera*>(controller)) rail->SetTarget(target);
  }
  return 0;
}

int EnableHollywoodCamera(lua_State* state) {
  const kovo::String name = TextArg(state, 1);
  CameraDirector* director = CameraDirector::GetCurrent();
  if (director != nullptr && !name.IsNull()) director->EnableHollywoodCamera(name, IntegerArg(state, 2));
  return 0;
}

int DisableHollywoodCamera(lua_State* state) {
  if (CameraDirector* director = CameraDirector::GetCurrent()) director->DisableHollywoodCamera(IntegerArg(state, 1));
  return 0;
}

// --- Animations ---

int PlayAnim(lua_State* state) { return PlayAnimation(state, kModePlain); }
int PlayAnimI(lua_State* state) { return PlayAnimation(state, kModeI); }
int PlayAnimNI(lua_State* state) { return PlayAnimation(state, kModeNI); }
// The change functions return two values, the duration and whether something changed, where the
// play functions return the duration alone.
int ChangeAnim(lua_State* state) { return ChangeAnimation(state, kModePlain); }
int ChangeAnimI(lua_State* state) { return ChangeAnimation(state, kModeI); }
int ChangeAnimNI(lua_State* state) { return ChangeAnimation(state, kModeNI); }

int PlayAnimOnTraffic(lua_State* state) {
  RaceSession* session = RaceSession::GetCurrent();
  const kovo::String text = TextArg(state, 1);
  if (session == nullptr || text.IsNull()) return 0;
  const std::string bytes = text.ToStdString();
  const orlet::Path path(bytes.data(), static_cast<uint32_t>(bytes.size()));
  TrafficCar* traffic = session->GetEntityRefs().FindTrafficCar(path.ToString());
  if (traffic == nullptr) return 0;
  // The traffic's animation runs with the player's speed: km/h / 200 within 0.5 ... 2.
  float speed = 1.0f;
  if (const kovo::cars::CarEntity* player = session->GetRaceManager().GetPlayerCar()) {
    // 300 km/h gives 1.5, while 50 would give 0.25 and is raised to 0.5. Without a player car the
    // factor stays 1.
    speed = std::clamp(player->GetSpeed() / 200.0f, 0.5f, 2.0f);
  }
  const int32_t duration = StartAnimation(traffic, ReadAnimArgs(state), kModePlain);
  kovo::scene::AnimationPlayer* player = PlayerOf(traffic);
  if (player == nullptr) {
    lua_pushinteger(state, duration);
    return 1;
  }
  // The speed is set after the start, when the player belongs to the new animation. The duration
  // above was worked out with the earlier speed, so it is worked out again: 3000 frames at 1.5
  // give 2000.
  player->speed = static_cast<int32_t>(std::lround(speed * kovo::scene::AnimationPlayer::kUnitSpeed));
  lua_pushinteger(state, Duration(player));
  return 1;
}

int PauseAnim(lua_State* state) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  if (deco == nullptr) return 0;
  kovo::scene::AnimationPlayer* player = PlayerOf(deco);
  // Only the flag changes here, so ResumeAnim can go on from the same frame. Both answer with the
  // time left at the player's speed, or 0 without a player.
  if (player != nullptr) player->playing = 0;
  lua_pushinteger(state, Remaining(player));
  return 1;
}

int ResumeAnim(lua_State* state) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  if (deco == nullptr) return 0;
  kovo::scene::AnimationPlayer* player = PlayerOf(deco);
  if (player != nullptr) player->playing = 1;
  lua_pushinteger(state, Remaining(player));
  return 1;
}

int SetAnimSpeed(lua_State* state) {
  if (Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1))) {
    // The script gives a percentage, held between normal and double speed: 150 becomes 1.5, 50
    // becomes 1.0 and 300 becomes 2.0.
    deco->SetAnimationSpeed(std::clamp(static_cast<float>(IntegerArg(state, 2)) * 0.01f, 1.0f, 2.0f));
  }
  return 0;
}

int SetAnimTime(lua_State* state) {
  if (Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1))) {
    deco->SetAnimationFrame(static_cast<uint32_t>(std::max(IntegerArg(state, 2), 0)));
  }
  return 0;
}

int GetAnimDuration(lua_State* state) {
  const kovo::String text = lua_type(state, 1) == LUA_TSTRING ? TextArg(state, 1) : kovo::String();
  // A text with .anim in it names an animation asset and needs no decoration; another text goes on
  // to the entity lookup. The asset's answer is its plain end frame, not scaled by a player's
  // speed, and 0 when it is not found.
  if (!text.IsNull() && ContainsAnimSuffix(text)) {
    const kovo::anim::Animation* animation =
        kovo::anim::AnimationMgr::HasInstance() ? kovo::anim::AnimationMgr::GetInstance().Get(text) : nullptr;
    lua_pushinteger(state, animation != nullptr ? static_cast<lua_Integer>(animation->GetEndFrame()) : 0);
    return 1;
  }
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  if (deco == nullptr) return 0;
  lua_pushinteger(state, Duration(PlayerOf(deco)));
  return 1;
}

int CheckAnimTime(lua_State* state) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  if (deco == nullptr) return 0;
  const kovo::scene::AnimationPlayer* player = PlayerOf(deco);
  const int32_t time = player != nullptr ? player->frame : 0;
  // The range includes its first time and leaves out its last: with 100 and 200, frame 100 passes
  // and 200 does not, so neighbouring ranges never both match. Without a player the frame counts
  // as 0.
  lua_pushboolean(state, IntegerArg(state, 2) <= time && time < IntegerArg(state, 3));
  return 1;
}

int PlayTexAnim(lua_State* state) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  if (deco == nullptr) return 0;
  const kovo::String name = lua_type(state, 2) == LUA_TSTRING ? TextArg(state, 2) : deco->GetAnimationName();
  deco->SetTexAnimation(name);
  kovo::scene::Model* model = deco->GetModel();
  // The duration comes from the model's material player, not from the player that PlayerOf gives
  // for the model's own animation.
  lua_pushinteger(state, Duration(model != nullptr ? model->GetMaterialPlayer() : nullptr));
  return 1;
}

// --- Movies ---

int PlayMovie(lua_State* state) {
  orlet::Movie* movie = MovieArg(state, 1);
  if (movie == nullptr) return 0;
  orlet::MovieClock& clock = movie->GetClock();
  // The rewind comes before the start, so a movie that is already playing also goes back to its
  // first frame, though StartControlling then leaves its control alone.
  clock.loopCount = 0;
  clock.fraction = 0;
  clock.SetFrame(clock.start);
  clock.finished = 0;
  clock.loop = FlagArg(state, 3) ? 1 : 0;
  StartControlling(movie);
  double speed = NumberArg(state, 2, 1.0);
  // NaN must be replaced before the clamp, which would let it through to the integer cast below,
  // where it is undefined. An infinite speed becomes 1.0 as well, not 2.0.
  if (!std::isfinite(speed)) speed = 1.0;
  speed = std::clamp(speed, 1.0, 2.0);
  clock.speed = static_cast<uint32_t>(std::floor(speed * orlet::MovieClock::kOne + 0.5));
  // The length is in frames and ignores the speed: a movie from 0 to 4000 answers 4000 even when
  // started at speed 2.
  lua_pushinteger(state, clock.end - clock.start);
  return 1;
}

int PauseMovie(lua_State* state) {
  orlet::Movie* movie = MovieArg(state, 1);
  if (movie == nullptr || movie->GetClock().playing == 0) return 0;
  movie->GetClock().playing = 0;
  movie->SetControlling(false);
  return 0;
}

int SetMovieTime(lua_State* state) {
  if (orlet::Movie* movie = MovieArg(state, 1)) movie->GetClock().SetFrame(IntegerArg(state, 2));
  return 0;
}

int SetMovieLoop(lua_State* state) {
  if (orlet::Movie* movie = MovieArg(state, 1)) movie->GetClock().loop = FlagArg(state, 2) ? 1 : 0;
  return 0;
}

int CheckMovieTime(lua_State* state) {
  const orlet::Movie* movie = MovieArg(state, 1);
  if (movie == nullptr) {
    lua_pushboolean(state, 0);
    return 1;
  }
  const orlet::MovieClock& clock = movie->GetClock();
  const int32_t current = clock.current;
  // A frame below the one before the last advance: the movie wrapped past its end since.
  const bool wrapped = current < clock.previous;
  // For a range of 900 to 1000 and a clock that went from 980 to 20, the frame is below 900 but
  // the wrap makes the answer true, so a script waiting for the end of a looping movie does not
  // miss it. Without the wrap, frame 20 gives false.
  lua_pushboolean(state, current < IntegerArg(state, 3) && (current >= IntegerArg(state, 2) || wrapped));
  return 1;
}

int SetMoviePosition(lua_State* state) {
  if (orlet::Movie* movie = MovieArg(state, 1)) {
    const Vec3 position{static_cast<float>(NumberArg(state, 2)), static_cast<float>(NumberArg(state, 3)),
                        static_cast<float>(NumberArg(state, 4))};
    // SetOrigin takes position and rotation together, so the present rotation is read back and
    // passed along. SetMovieRotation does the same with the position.
    movie->SetOrigin(position, movie->GetOriginRotation());
  }
  return 0;
}

int SetMovieRotation(lua_State* state) {
  if (orlet::Movie* movie = MovieArg(state, 1)) {
    float q[4];
    EulerQuaternion(static_cast<float>(NumberArg(state, 2)), static_cast<float>(NumberArg(state, 3)),
                    static_cast<float>(NumberArg(state, 4)), q);
    movie->SetOrigin(movie->GetOriginPosition(), {q[0], q[1], q[2], q[3]});
  }
  return 0;
}

// --- The gameplay state's intro, cinematics and outro ---

int PlayCinematic(lua_State* state) {
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr) return 0;
  gameplay->PlayCinematic(MovieNameArg(state, 1), EntityNameArg(state, 2), IntegerArg(state, 3), GroupArg(state, 4));
  return 0;
}

int FinishCinematic(lua_State*) {
  if (GameplayState* gameplay = GameplayState::GetCurrent()) gameplay->FinishCinematic();
  return 0;
}

int PlayIntroMovie(lua_State* state) {
  orlet::Movie* movie = MovieArg(state, 1);
  if (movie == nullptr) return 0;
  orlet::MovieClock& clock = movie->GetClock();
  // Unlike PlayMovie, this sets neither the loop flag nor the speed. The movie starts even when
  // there is no gameplay state to be told of it.
  clock.SetFrame(clock.start);
  StartControlling(movie);
  if (GameplayState* gameplay = GameplayState::GetCurrent()) gameplay->SetIntroMovie(movie);
  lua_pushinteger(state, clock.end - clock.start);
  return 1;
}

int SetIntroCamera(lua_State* state) {
  CameraEntity* camera = CameraArg(state, 1);
  GameEntity* decoCamera = EntityArg(state, 2);
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (camera != nullptr && decoCamera != nullptr && gameplay != nullptr) gameplay->SetIntroCamera(camera, decoCamera);
  return 0;
}

int SetIntroMovieParams(lua_State* state) {
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr) return 0;
  int32_t marks[7];
  for (int i = 0; i < 7; ++i) marks[i] = IntegerArg(state, i + 1);
  gameplay->SetIntroMarks(marks);
  return 0;
}

int SetOutroMovieParams(lua_State* state) {
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr) return 0;
  gameplay->SetOutroMovieParams(OutroArgs(state, 1), OutroArgs(state, 5));
  GameplayState::OutroDescription third{kovo::String(""), kovo::String(""), -1, nullptr};
  // When the third outro is left out, its empty form, with track -1 and no group, is set in its
  // place. An explicit nil at 9 counts as given and is read.
  if (!lua_isnone(state, 9)) third = OutroArgs(state, 9);
  gameplay->SetThirdOutro(third);
  return 0;
}

int SetBackgroundOutroChunks(lua_State* state) {
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr) return 0;
  GameEntity* chunks[3];
  // The chunks sit at arguments 2 to 4, between the integer and the offset. An entity of another
  // kind becomes null and is passed on, so the call goes ahead with fewer chunks.
  for (int i = 0; i < 3; ++i) chunks[i] = kovo::TypeCast<BackgroundChunk>(EntityArg(state, i + 2));
  const Vec3 offset{static_cast<float>(NumberArg(state, 5)), static_cast<float>(NumberArg(state, 6)),
                    static_cast<float>(NumberArg(state, 7))};
  gameplay->SetBackgroundOutroChunks(IntegerArg(state, 1), chunks[0], chunks[1], chunks[2], offset);
  return 0;
}

int SetOutroTrails(lua_State* state) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  const kovo::String name = TextArg(state, 2);
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (deco == nullptr || name.IsNull() || gameplay == nullptr) return 0;
  gameplay->SetOutroTrails(deco, name, static_cast<float>(NumberArg(state, 3)), static_cast<float>(NumberArg(state, 4)),
                           IntegerArg(state, 5));
  return 0;
}

int StartIntroMotionBlur(lua_State* state) {
  if (GameplayState* gameplay = GameplayState::GetCurrent()) {
    gameplay->StartMotionBlur(static_cast<float>(NumberArg(state, 1)), static_cast<float>(NumberArg(state, 2)),
                              MsArg(state, 3));
  }
  return 0;
}

// Only the top state flashes: a race under the pause or a menu made ahead by the loading state
// does not.
int FlashScreen(lua_State* state) {
  const uint32_t ms = MsArg(state, 1);
  if (ms == 0) return 0;
  const GameState* top = GameStateStack::Get().Top();
  // With no state on the stack the name is empty, so strcmp is not handed a null pointer and
  // neither branch matches.
  const char* name = top != nullptr ? top->GetName() : "";
  if (std::strcmp(name, kStateGamePlay) == 0) {
    if (GameplayState* gameplay = GameplayState::GetCurrent()) gameplay->FlashScreen(ms);
  } else if (std::strcmp(name, kStateMainMenu) == 0) {
    if (ScriptMainMenu* menu = LuaApiLinks::MainMenu()) menu->FlashScreen(ms);
  }
  return 0;
}

int SetNoOutro(lua_State*) {
  // Without a quest manager the request is dropped and not kept for later; the same goes for the
  // ending delay below.
  if (QuestManager* quests = QuestManager::GetInstance()) quests->SetNoOutro(true);
  return 0;
}

int SetEndingTransitionTime(lua_State* state) {
  // A negative time is no delay (unsigned, it would wait some 49 days).
  if (QuestManager* quests = QuestManager::GetInstance()) quests->SetEndingDelay(MsArg(state, 1));
  return 0;
}

}  // namespace LuaStageApi
