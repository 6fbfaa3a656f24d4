// The gameplay state's cameras and actors: the intro's cameras and the pre-race carry, the boss
// and decoys on the movies' tracks, the outro's camera, background chunks and reveal, and the
// invincibility look of the player's car.

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/ext/camera_manager.h"
#include "engine/scene/model.h"
#include "engine/stream/type_id.h"
#include "game/app/game.h"
#include "game/app/model_utils.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/level/background_chunk.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entity.h"
#include "game/level/camera_rig.h"
#include "game/level/color_grading.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/level/material_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/entity_ref_list.h"
#include "game/race/global_params.h"
#include "game/race/police_chase.h"
#include "game/race/race_manager.h"
#include "game/race/race_session.h"
#include "game/states/gs_gameplay.h"
#include "game/states/thirty_frame.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/movie.h"

namespace kovo::states {
namespace {

// Entity track indices, the same in the intro and the outro movie. Track 2 takes the boss or the
// first decoy, track 3 the second decoy.
constexpr uint32_t kPlayerTrack = 1;
constexpr uint32_t kBossTrack = 2;
constexpr uint32_t kThirdTrack = 3;
constexpr int32_t kDecoyObjective = 10;
// Decoys appear from tier 3 up. Tiers 3 and 4 use the first pair of kDecoys and tier 5 the second;
// the choice tests for equality with kTopTier, so a higher tier would get the first pair again.
constexpr int32_t kDecoyMinTier = 3;
constexpr int32_t kTopTier = 5;
constexpr float kOutroFxDistance = 10.0f;
constexpr float kDefaultChunkOffsetX = -150.0f;
constexpr float kParticleEndRatio = 0.8f;
constexpr float kParticleRunLength = 1000.0f;

// Within a pair the first name goes to track 2 and the second to track 3.
const char* const kDecoys[][2] = {
    {"DECO_policeCar_fordMustangBoss302", "DECO_policeCar_fordMustangBoss302_2"},
    {"DECO_policeCar_lamborghiniCountach", "DECO_policeCar_lamborghiniCountach_2"},
};

// The model materials the invincibility look leaves as they are (the car's own effects).
bool KeepsOwnMaterial(const kovo::String& name) {
  // Names are compared whole and without regard to case, so "CAR_PARTICLE" is kept but
  // "car_particle2" is not. Both spellings, with and without ".xml", are therefore listed.
  static const char* const kKept[] = {"car_particle", "car_nitroParticle", "car_particle.xml", "car_nitroParticle.xml",
                                      "glows",        "shadow",            "fx_lensflares"};
  for (const char* kept : kKept) {
    if (strcasecmp(name.c_str(), kept) == 0) return true;
  }
  return false;
}

kovo::scene::Model* CarModel(RacerEntity* car) {
  auto* visual = dynamic_cast<cars::CarVisualEntity*>(car);
  return visual != nullptr ? visual->GetModel() : nullptr;
}

// A null database, an unknown name and an entity of another class all give null, so callers have
// one case to test.
GameEntity* FindGameEntity(orlet::Database* database, const char* name) {
  return database != nullptr ? dynamic_cast<GameEntity*>(database->FindEntityByName(kovo::String(name))) : nullptr;
}

// Decorations and visual cars are the two kinds of actor with a model here; anything else, null
// included, gives null.
kovo::scene::Model* EntityModel(orlet::Entity* entity) {
  if (auto* deco = dynamic_cast<Deco*>(entity)) return deco->GetModel();
  if (auto* visual = dynamic_cast<cars::CarVisualEntity*>(entity)) return visual->GetModel();
  return nullptr;
}

void StopModelAnimation(GameEntity* entity) {
  auto* deco = dynamic_cast<Deco*>(entity);
  kovo::scene::Model* model = deco != nullptr ? deco->GetModel() : nullptr;
  // The animation is halted at its present frame and not rewound.
  if (model != nullptr && model->GetPlayer() != nullptr) model->GetPlayer()->playing = 0;
}

}  // namespace

// Gives both ramps a full second by default. StartOutroFx overwrites these values before it sets
// started, and StepOutroFx does nothing until then.
OutroFx::OutroFx() {
  reveal.from = reveal.current = 0.0f;
  reveal.to = 1.0f;
  reveal.duration = 1000;
  reveal.active = true;
  fade.from = fade.current = 1.0f;
  fade.to = 0.0f;
  fade.duration = 1000;
  fade.active = true;
}

// Returns whether the value was written in this step. The step that finishes the ramp still
// returns true; later ones return false.
bool OutroFx::StepReveal(int32_t ms) {
  if (!reveal.active) return false;
  reveal.elapsed += ms;
  // The test for a duration of zero or less comes first, which also keeps the division below from
  // dividing by zero.
  if (reveal.duration <= 0 || reveal.elapsed >= reveal.duration) {
    reveal.current = reveal.to;
    reveal.active = false;
    return true;
  }
  // The ramp starts slowly: at 500 of 1000 ms t is 0.5 and the value from 0 to 1 stands at 0.25.
  const float t = static_cast<float>(reveal.elapsed) / static_cast<float>(reveal.duration);
  reveal.current = reveal.from + t * t * (reveal.to - reveal.from);
  return true;
}

// The three names run from low x to high x, as PlaceOutroChunks lays them out. The last field
// tells whether the default x offset applies; an unlisted environment, such as -1 for unknown,
// gets the beach set without it.
OutroChunkNames OutroChunkDefaults(int32_t environmentId) {
  switch (environmentId) {
    case 1:
      return {"chunk_trans_beach_tunnel_01_A", "chunk_tunnel_straight_01_A", "chunk_trans_tunnel_hills", true};
    case 3:
      return {"chunk_hills_split_01_B", "Chunk_Hills_Starting_Point_B", "chunk_hills_curve_rl_u_01_D", true};
    case 5:
      return {"chunk_beach_curve_rl_01_A", "chunk_trans_beach_tunnel_01_A", "chunk_tunnel_straight_01_A", true};
    case 11:
      return {"chunk_hills_container_01_A", "chunk_trans_hills_tunnel", "chunk_tunnel_straight_01_A", true};
    case 12:
      return {"chunk_tunnel_straight_01_A", "chunk_trans_tunnel_hills", "chunk_hills_container_01_A", true};
    case 14:
      return {"chunk_fin_straight_A", "chunk_fin_straight_B", "chunk_fin_straight_C", true};
    case 18:
    case 19:
    case 20:
    case 21:
      return {"chunk_night_beach_straight_A", "chunk_night_beach_straight_B", "chunk_night_beach_straight_C", true};
    default:
      return {"chunk_beach_curve_rl_01_A", "chunk_beach_straight_02_A", "chunk_beach_curve_rl_01_B", false};
  }
}

// The director of the level's own rig comes before the current one. The result can be null, so
// callers test it.
CameraDirector* GS_GamePlay::Director() const {
  GameLevel* level = Level();
  if (auto* rig = level != nullptr ? dynamic_cast<CameraRig*>(level->GetCameraRig()) : nullptr) {
    return &rig->GetDirector();
  }
  return CameraDirector::GetCurrent();
}

void GS_GamePlay::SetIntroCamera(CameraEntity* camera, GameEntity* decoCamera) {
  introCamera_ = camera;
  introDecoCamera_ = decoCamera;
  // From now on FindIntroCameras skips its lookup by name, even if null was passed here.
  introCamerasSet_ = true;
}

void GS_GamePlay::FindIntroCameras() {
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  if (!introCamerasSet_ && database != nullptr) {
    // A named entity of another class is as good as none.
    introCamera_ = kovo::TypeCast<CameraEntity>(database->FindEntityByName(kovo::String(kIntroCameraName)));
    introDecoCamera_ = FindGameEntity(database, kIntroDecoCameraName);
    if (introCamera_ == nullptr) kovo::log::Print("gameplay: no camera %s; the intro keeps the level's", kIntroCameraName);
  }
  if (introCamera_ != nullptr) {
    // The pose is saved before CarryIntroCamera starts to move the camera; taken later, it would
    // already hold part of the car's movement.
    introCameraPosition_ = introCamera_->GetPosition();
    introCameraRotation_ = introCamera_->GetRotation();
    introCameraPoseSaved_ = true;
  }
}

void GS_GamePlay::PutIntroCameraOnTop() {
  GameLevel* level = Level();
  CameraDirector* director = Director();
  const bool hasIntroCamera = introCamera_ != nullptr && introCamera_->GetController() != nullptr;
  // Without an intro camera the level's cameras stay: cleared, nothing would give the view back,
  // since play starts with a switch to car camera mode 0, which is current already.
  if (hasIntroCamera && level != nullptr && level->GetCameraManager() != nullptr) {
    level->GetCameraManager()->ClearControllers();
  }
  if (director == nullptr) return;
  if (hasIntroCamera) {
    // The director is brought up to date with a zero step before its gameplay slot changes hands.
    director->Update(0);
    director->SetSlotCamera(CameraDirector::kGameplaySlot, introCamera_->GetController(), 0);
    director->SetSlotActive(CameraDirector::kGameplaySlot, true, 0);
  }
  // The menu slot is switched off and emptied whether or not there is an intro camera, so the
  // menu's view does not stay on in the race.
  director->SetSlotActive(CameraDirector::kMenuSlot, false, 0);
  director->SetSlotCamera(CameraDirector::kMenuSlot, nullptr, 0);
}

// The camera moves by the same vector as the car and keeps its rotation, so the car stays at the
// same place in the picture.
void GS_GamePlay::CarryIntroCamera(const math::Vec3& carMoved) {
  if (introCamera_ == nullptr) return;
  introCamera_->SetPositionRotation(introCamera_->GetPosition() + carMoved, introCamera_->GetRotation());
}

void GS_GamePlay::StopDecoCameraAnimation() { StopModelAnimation(introDecoCamera_); }

// Puts the boss, or else a pair of decoys, on the intro movie's tracks. The entity that a track
// held is stored before BindMovieActor replaces it, because ReturnIntroActors needs it; the
// pointers are cleared first so that a binding left out is not undone with an old entity.
void GS_GamePlay::BindIntroActors(orlet::Movie* movie) {
  secondTrackEntity_ = nullptr;
  thirdTrackEntity_ = nullptr;
  if (services_->IsGetAwayBossFight()) {
    auto* session = dynamic_cast<RaceSession*>(GameLevel::GetRaceLink());
    Racer* boss = session != nullptr ? session->GetRaceManager().GetRacer(1) : nullptr;
    if (boss == nullptr || boss->car == nullptr || movie->GetEntityTrackEntity(kBossTrack) == nullptr) {
      kovo::log::Print("gameplay: a getaway boss fight without racer 1 or intro track 2; no boss in the intro");
      return;
    }
    secondTrackEntity_ = movie->GetEntityTrackEntity(kBossTrack);
    // Kept for the outro, where BindOutroActors uses this name to find the look of the boss car.
    bossCarName_ = boss->car->GetName();
    // The boss car takes over the placeholder's animation; the decoys below pass false and keep
    // their own.
    BindMovieActor(movie, kBossTrack, boss->car, true);
    return;
  }
  const int32_t tier = services_->GetTierLevel();
  if (!services_->HasObjectiveKind(kDecoyObjective) || tier < kDecoyMinTier) return;
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  const auto& names = kDecoys[tier == kTopTier ? 1 : 0];
  const uint32_t tracks[2] = {kBossTrack, kThirdTrack};
  for (int i = 0; i < 2; ++i) {
    GameEntity* decoy = FindGameEntity(database, names[i]);
    // The track index is checked against the count before the track is read, as a movie may have
    // fewer tracks. One missing decoy does not stop the other from being bound.
    if (decoy == nullptr || tracks[i] >= movie->GetEntityTrackCount() ||
        movie->GetEntityTrackEntity(tracks[i]) == nullptr) {
      kovo::log::Print("gameplay: decoy %s or its track %u missing; left out", names[i], tracks[i]);
      continue;
    }
    (i == 0 ? secondTrackEntity_ : thirdTrackEntity_) = movie->GetEntityTrackEntity(tracks[i]);
    BindMovieActor(movie, tracks[i], decoy, false);
  }
}

// Puts the original entities back on their tracks. A track whose entity was not stored is left as
// it is.
void GS_GamePlay::ReturnIntroActors(orlet::Movie* movie) {
  if (playerTrackEntity_ != nullptr) movie->SetEntityTrackEntity(kPlayerTrack, playerTrackEntity_);
  if (secondTrackEntity_ != nullptr) movie->SetEntityTrackEntity(kBossTrack, secondTrackEntity_);
  if (thirdTrackEntity_ != nullptr) movie->SetEntityTrackEntity(kThirdTrack, thirdTrackEntity_);
}

// Replaces a track's placeholder with the actor: the actor takes its pose, then its track, and
// last its attached children. Without a movie, an actor, a valid track or a placeholder nothing
// changes at all.
void GS_GamePlay::BindMovieActor(orlet::Movie* movie, uint32_t track, GameEntity* actor, bool takeAnimation) {
  if (movie == nullptr || actor == nullptr || track >= movie->GetEntityTrackCount()) return;
  orlet::Entity* placeholder = movie->GetEntityTrackEntity(track);
  if (placeholder == nullptr) return;
  // The actor may have been hidden or switched off in the level, so every switch is turned on
  // before the movie drives it.
  actor->SetVisible(true);
  actor->SetEnabled(true);
  actor->SetUpdateEnabled(true);
  actor->SetRenderEnabled(true);
  auto* placeholderDeco = dynamic_cast<Deco*>(placeholder);
  kovo::scene::Model* actorModel = EntityModel(actor);
  if (takeAnimation && actorModel != nullptr) {
    TakePlaceholderAnimation(actor, placeholder);
    // Rewound so that the animation just taken over begins together with the movie.
    if (actorModel->GetPlayer() != nullptr) actorModel->GetPlayer()->Rewind();
  }
  // The pose is copied before the track changes hands, so the actor starts exactly where the
  // placeholder stood.
  actor->SetPositionRotation(placeholder->GetPosition(), placeholder->GetRotation());
  ResetAnimationTime(actor);
  movie->SetEntityTrackEntity(track, actor);
  if (placeholderDeco != nullptr && placeholderDeco->GetModel() != nullptr &&
      placeholderDeco->GetModel()->GetPlayer() != nullptr) {
    placeholderDeco->GetModel()->GetPlayer()->SetFrame(0);
  }
  // Both now stand on the same spot, so the placeholder is hidden or they would be drawn over each
  // other.
  placeholder->SetVisible(false);
  if (actorModel != nullptr) ModelUtils::MarkMeshPassesSkippingFx(actorModel);
  // Each re-attachment takes the child off the placeholder's list: walk a copy.
  std::vector<std::pair<orlet::Entity*, kovo::String>> children;
  for (uint32_t i = 0; i < placeholder->GetAttachedChildCount(); ++i) {
    if (orlet::Entity* child = placeholder->GetAttachedChild(i)) children.emplace_back(child, child->GetAttachNodeName());
  }
  // Each child goes to the node of the same name on the actor, which is why the names were
  // collected along with the pointers.
  for (auto& [child, node] : children) child->AttachTo(actor, node, 0);
}

void GS_GamePlay::TakePlaceholderAnimation(orlet::Entity* actor, orlet::Entity* placeholder) {
  kovo::scene::Model* actorModel = EntityModel(actor);
  kovo::scene::Model* placeholderModel = EntityModel(placeholder);
  // If the placeholder has no animation, the actor keeps the one it has.
  if (actorModel == nullptr || placeholderModel == nullptr || placeholderModel->GetAnimation() == nullptr) return;
  actorModel->SetAnimation(placeholderModel->GetAnimation(), kActorBlendMs);
}

// A shorter form of BindMovieActor for a racer's car: children stay on the placeholder, and the
// car's visibility and update switches are not touched. The movie, the car and the placeholder
// must not be null.
void GS_GamePlay::TakeMoviePlace(orlet::Movie* movie, uint32_t track, RacerEntity* car, orlet::Entity* placeholder) {
  TakePlaceholderAnimation(car, placeholder);
  car->SetPositionRotation(placeholder->GetPosition(), placeholder->GetRotation());
  ResetAnimationTime(car);
  if (auto* visual = dynamic_cast<cars::CarVisualEntity*>(car)) visual->SetGhostMode(false);
  kovo::scene::Model* model = EntityModel(car);
  // Looping is switched off, so the animation plays through once and does not start over during
  // the movie.
  if (model != nullptr && model->GetPlayer() != nullptr) model->GetPlayer()->loop = 0;
  movie->SetEntityTrackEntity(track, car);
  placeholder->SetVisible(false);
}

// Makes a new decoration from the level's template and gives it the boss car's model and
// materials. The result belongs to the caller: BindOutroActors keeps it in bossDeco_ and destroys
// it when it binds the next outro.
Deco* GS_GamePlay::CreateBossDeco(const kovo::cars::CarVisualDef* look) {
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  auto* source = database != nullptr ? dynamic_cast<Deco*>(database->FindEntityByName(kovo::String(kBossDecoTemplate)))
                                     : nullptr;
  if (source == nullptr || look == nullptr || look->model.IsEmpty() || database->GetEntityFactory() == nullptr ||
      source->GetRecordClass() == nullptr) {
    kovo::log::Print("gameplay: no %s or no look of the boss car; no boss in the outro", kBossDecoTemplate);
    return nullptr;
  }
  auto* deco = dynamic_cast<Deco*>(database->GetEntityFactory()->Create(source->GetRecordClass()));
  if (deco == nullptr) return nullptr;
  // The template's values are copied first, so the model and materials of the look are then set on
  // top of them.
  deco->CloneFrom(*source);
  deco->SetModel(look->model);
  if (kovo::scene::Model* model = deco->GetModel()) deco->ApplyMaterials(model, look->materials);
  return deco;
}

void GS_GamePlay::PutOutroCameraOnTop(const kovo::String& cameraName) {
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  CameraDirector* director = Director();
  auto* camera = database != nullptr ? kovo::TypeCast<CameraEntity>(database->FindEntityByName(cameraName)) : nullptr;
  // Tested before the controllers are cleared, because a missing camera has to leave the present
  // view standing.
  if (camera == nullptr || camera->GetController() == nullptr) {
    kovo::log::Print("gameplay: no outro camera %s; the outro keeps the current view", cameraName.c_str());
    return;
  }
  // A camera was found, so there is a database and with it a level; no further null test of level
  // is needed here.
  if (level->GetCameraManager() != nullptr) level->GetCameraManager()->ClearControllers();
  if (director != nullptr) {
    director->SetSlotCamera(CameraDirector::kGameplaySlot, camera->GetController(), 0);
    director->SetSlotActive(CameraDirector::kGameplaySlot, true, 0);
  }
}

void GS_GamePlay::BindOutroActors(orlet::Movie* movie) {
  if (services_->IsGetAwayBossFight()) {
    if (bossDeco_ != nullptr) {
      // The boss of an earlier outro is removed before a new one is made, so there is at most one,
      // even if creating the new one fails.
      EntityRefList::DestroyEntity(bossDeco_);
      bossDeco_ = nullptr;
    }
    bossDeco_ = CreateBossDeco(services_->FindBossCarLook(bossCarName_));
    if (bossDeco_ != nullptr && kBossTrack < movie->GetEntityTrackCount()) {
      // The track's own entity is stored before BindMovieActor puts the boss in its place.
      bossTrackEntity_ = movie->GetEntityTrackEntity(kBossTrack);
      BindMovieActor(movie, kBossTrack, bossDeco_, false);
    }
    return;
  }
  const int32_t tier = services_->GetTierLevel();
  if (!services_->HasObjectiveKind(kDecoyObjective) || tier < kDecoyMinTier) return;
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  const auto& names = kDecoys[tier == kTopTier ? 1 : 0];
  const uint32_t tracks[2] = {kBossTrack, kThirdTrack};
  // BindMovieActor itself ignores a missing decoy or track, so this loop needs no tests.
  for (int i = 0; i < 2; ++i) BindMovieActor(movie, tracks[i], FindGameEntity(database, names[i]), false);
}

// Stores a level's own choice for an environment and replaces an earlier one. Without a first
// chunk the entry has no effect, since ChooseOutroChunks then takes the defaults.
void GS_GamePlay::SetBackgroundOutroChunks(int32_t environmentId, GameEntity* first, GameEntity* second,
                                           GameEntity* third, const math::Vec3& offset) {
  BackgroundChunks& chunks = backgroundChunks_[environmentId];
  chunks.chunks[0] = first;
  chunks.chunks[1] = second;
  chunks.chunks[2] = third;
  chunks.offset = offset;
}

GS_GamePlay::BackgroundChunks GS_GamePlay::ChooseOutroChunks() const {
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  // The environment is the chunk the player's car is on.
  int32_t environment = -1;
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  // Without a focused car, an active sequencer or a chunk under the car, environment stays -1.
  if (RacerEntity* car = FocusedCar(); car != nullptr && sequencer != nullptr) {
    if (TrackChunk* chunk = sequencer->GetChunk(car->GetTrackPosition().chunk)) environment = chunk->GetId();
  }
  BackgroundChunks chunks;
  if (auto it = backgroundChunks_.find(environment); it != backgroundChunks_.end()) chunks = it->second;
  // The first chunk decides for the whole entry: if it is null, the other two and the offset are
  // replaced by the defaults as well. In environment 14 that gives the three "chunk_fin_straight"
  // pieces and an x offset of -150.
  if (chunks.chunks[0] == nullptr) {
    const OutroChunkNames names = OutroChunkDefaults(environment);
    chunks.chunks[0] = FindGameEntity(database, names.first);
    chunks.chunks[1] = FindGameEntity(database, names.second);
    chunks.chunks[2] = FindGameEntity(database, names.third);
    chunks.offset = names.offset ? math::Vec3(kDefaultChunkOffsetX, 0.0f, 0.0f) : math::Vec3();
  }
  return chunks;
}

bool GS_GamePlay::HasOutroChunks() const {
  const BackgroundChunks chunks = ChooseOutroChunks();
  // One chunk that can be found is enough, as PlaceOutroChunks skips the missing ones.
  return chunks.chunks[0] != nullptr || chunks.chunks[1] != nullptr || chunks.chunks[2] != nullptr;
}

void GS_GamePlay::PlaceOutroChunks() {
  if (outroTrackEntity_ == nullptr) return;
  const BackgroundChunks chunks = ChooseOutroChunks();
  // A background chunk's size is its anchor's; a decoration's its model's.
  auto extentX = [](GameEntity* entity) {
    if (auto* background = kovo::TypeCast<BackgroundChunk>(entity)) return background->GetExtent().x;
    auto* deco = dynamic_cast<Deco*>(entity);
    return deco != nullptr ? deco->GetModelExtent().x : 0.0f;
  };
  // The middle chunk stands at the outro track's entity plus the offset, and all three share that
  // entity's rotation.
  const math::Quaternion rotation = outroTrackEntity_->GetRotation();
  const math::Vec3 middle = outroTrackEntity_->GetPosition() + chunks.offset;
  // The first chunk is moved back by its own length and the third forward by the middle one's, so
  // that the pieces join. With the middle at x 100 and lengths of 40 and 50, they stand at 60, 100
  // and 150.
  const math::Vec3 positions[3] = {math::Vec3(middle.x - extentX(chunks.chunks[0]), middle.y, middle.z), middle,
                                   math::Vec3(middle.x + extentX(chunks.chunks[1]), middle.y, middle.z)};
  for (int i = 0; i < 3; ++i) {
    GameEntity* chunk = chunks.chunks[i];
    if (chunk == nullptr) continue;
    chunk->SetEnabled(true);
    chunk->SetVisible(true);
    if (kovo::TypeCast<BackgroundChunk>(chunk) != nullptr) {
      // Its own moves carry its group along.
      chunk->SetPosition(positions[i]);
      chunk->SetRotation(rotation);
    } else {
      chunk->SetPositionRotation(positions[i], rotation);
    }
  }
}

void GS_GamePlay::StartOutroFx(int32_t revealMs, int32_t fadeMs, bool success) {
  // Later calls change nothing, so a reveal that is already running is not thrown back to its
  // start.
  if (outroFx_.started) return;
  outroFx_.reveal.from = outroFx_.reveal.current = 0.0f;
  outroFx_.reveal.to = 1.0f;
  outroFx_.reveal.duration = std::max(revealMs, 0);
  outroFx_.reveal.elapsed = 0;
  outroFx_.reveal.active = revealMs > 0;
  // Without a reveal time the value is complete at once and the ramp inactive, so the first
  // StepOutroFx goes straight to the fade.
  if (revealMs <= 0) outroFx_.reveal.current = 1.0f;
  outroFx_.fade.from = outroFx_.fade.current = 1.0f;
  outroFx_.fade.to = 0.0f;
  outroFx_.fade.duration = std::max(fadeMs, 0);
  outroFx_.fade.elapsed = 0;
  outroFx_.fade.active = fadeMs > 0;
  // In the same way, a fade time of zero or less puts the fade at its end value immediately.
  if (fadeMs <= 0) outroFx_.fade.current = 0.0f;
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  outroFx_.entity = FindGameEntity(database, kOutroFxName);
  auto* deco = dynamic_cast<Deco*>(outroFx_.entity);
  if (deco == nullptr) {
    kovo::log::Print("gameplay: %s missing or without a model; the reveal writes no materials", kOutroFxName);
  } else {
    auto* material = database != nullptr ? kovo::TypeCast<MaterialEntity>(database->FindEntityByName(
                                               kovo::String(success ? kOutroFxMaterial : kOutroFxFailMaterial)))
                                         : nullptr;
    // Without its material the entity keeps its own.
    if (material != nullptr) deco->SetAllMaterials(material);
    // The slots are collected after the material was changed, so they belong to the materials that
    // the entity now wears. Old ones are cleared first.
    outroFx_.revealLines.clear();
    outroFx_.revealText.clear();
    ModelUtils::CollectParameterSlots(deco->GetModel(), kovo::String("revealLines"), outroFx_.revealLines);
    ModelUtils::CollectParameterSlots(deco->GetModel(), kovo::String("revealText"), outroFx_.revealText);
  }
  // The HUD's trails start even when the effect entity is missing; only the writes to its
  // materials are lost.
  services_->HudStartOutroTrails();
  outroFx_.started = true;
}

void GS_GamePlay::StepOutroFx(uint32_t ms) {
  if (!outroFx_.started) return;
  if (outroFx_.entity != nullptr) {
    // Shown and placed anew in each step, so the effect stays in front of a moving camera.
    outroFx_.entity->SetVisible(true);
    GameLevel* level = Level();
    if (kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr) {
      // In front of the level camera, along the engine's forward axis.
      const math::Vec3 ahead =
          math::Quaternion::Rotate(camera->GetRotation(), math::Vec3(0.0f, -1.0f, 0.0f)) * kOutroFxDistance;
      outroFx_.entity->SetPosition(camera->GetPosition() + ahead);
    }
  }
  outroFx_.StepReveal(static_cast<int32_t>(ms));
  ModelUtils::SetParameterSlots(outroFx_.revealLines, outroFx_.reveal.current);
  // The fade waits for the reveal to end. The step that ends it also feeds the fade with its full
  // time: with 990 of 1000 ms done, a step of 16 ms finishes the reveal and moves the fade on by
  // 16 ms.
  if (!outroFx_.reveal.active) {
    outroFx_.fade.StepEaseOut(static_cast<int32_t>(ms));
    services_->HudUpdateOutroTrails(outroFx_.fade.current);
    ModelUtils::SetParameterSlots(outroFx_.revealText, outroFx_.fade.current);
  }
}

void GS_GamePlay::PlaceSlotLut(int32_t slot, MaterialEntity* material) {
  GameLevel* level = Level();
  if (level == nullptr) return;
  ColorGradingStack& grading = level->GetColorGrading();
  // A slot already in use keeps its texture, so repeated calls do not load or set it again.
  if (grading.IsSlotEnabled(slot)) return;
  if (material != nullptr) {
    // The passes have to be loaded before the sampler is looked up in them.
    if (!material->ArePassesLoaded()) material->LoadPasses();
    // The material's colour-grading texture is its "lut" sampler.
    if (video::SamplerBinding* lut = material->GetMaterial().FindSampler(0, kovo::String("lut"))) {
      if (lut->texture != nullptr) grading.SetSlotTexture(slot, lut->texture, 0);
    }
  }
  // The slot is switched on even if no texture was found; it then keeps the texture it had.
  grading.SetSlotEnabled(slot, true, 0);
}

// Meant to be called repeatedly while the look lasts. The first call with a material saves and
// replaces the car's materials; each call then holds down the lens flares and watches for the
// moment to move the particles' end.
void GS_GamePlay::ApplyInvincibilityLook(RacerEntity* car) {
  kovo::scene::Model* model = CarModel(car);
  if (model == nullptr) return;
  if (invincibilityMaterial_ != nullptr && !invincibilityApplied_) {
    invincibilityApplied_ = true;
    lookCar_ = car;
    if (!invincibilityMaterial_->ArePassesLoaded()) invincibilityMaterial_->LoadPasses();
    savedCarMaterials_.clear();
    for (size_t i = 0; i < model->GetMaterialCount(); ++i) {
      // Kept materials are saved too, so that position i in the list matches slot i when
      // RestoreCarLook writes them back.
      savedCarMaterials_.push_back(model->GetMaterial(i));
      if (!KeepsOwnMaterial(model->GetMaterialRecord(i).name)) model->SetMaterial(i, invincibilityMaterial_->GetMaterial());
    }
    ModelUtils::MarkMeshPassesSkippingFx(model);
    // The particles run over a stretch of the track from the car onwards: for a car at x 200, from
    // 200 to 1200.
    const float x = car->GetPosition().x;
    ModelUtils::SetMaterialFloat(model, kovo::String("particleCar"), kovo::String("carParticlePositionStart"), x);
    ModelUtils::SetMaterialFloat(model, kovo::String("particleCar"), kovo::String("carParticlePositionEnd"),
                                 x + kParticleRunLength);
    // Cleared with each new application, so each invincibility gets its own move of the end point.
    particleEndMoved_ = false;
  }
  if (!invincibilityApplied_) return;
  // Both scales are set to zero in each call, not just when the materials are replaced.
  ModelUtils::SetMaterialFloat(model, kovo::String("fx_lensflares"), kovo::String("backlight_uber_scale"), 0.0f);
  ModelUtils::SetMaterialFloat(model, kovo::String("fx_lensflares"), kovo::String("headlight_uber_scale"), 0.0f);
  // Near the end of the invincibility the particles stop running ahead of the car. A duration
  // that is not positive gives no ratio, so nothing moves.
  const GlobalParams* params = GlobalParams::GetInstance();
  const uint32_t duration = params != nullptr ? params->GetMagnetParams().invincibilityDuration : 0;
  auto* visual = dynamic_cast<cars::CarVisualEntity*>(car);
  Game* game = Game::Get();
  const bool postEffects = game != nullptr && game->GetPerformanceSettings().PostEffects();
  // With a duration of 5000, a timer at 4100 gives 0.82 and passes the limit of 0.8, while 3900
  // gives 0.78 and does not. The flag makes the move happen once.
  if (visual != nullptr && duration > 0 && postEffects && !particleEndMoved_ &&
      static_cast<float>(visual->GetInvincibilityTimer()) / static_cast<float>(duration) > kParticleEndRatio) {
    ModelUtils::SetMaterialFloat(model, kovo::String("particleCar"), kovo::String("carParticlePositionEnd"),
                                 car->GetPosition().x);
    particleEndMoved_ = true;
  }
}

void GS_GamePlay::RestoreCarLook(RacerEntity* car) {
  invincibilityApplied_ = false;
  // The saved materials go back only to the car they came from. For a different car they are
  // dropped, since its slots need not match.
  kovo::scene::Model* model = lookCar_ == car ? CarModel(car) : nullptr;
  lookCar_ = nullptr;
  if (model != nullptr) {
    // Bounded by both counts, in case the model now has fewer materials than were saved.
    for (size_t i = 0; i < savedCarMaterials_.size() && i < model->GetMaterialCount(); ++i) {
      model->SetMaterial(i, savedCarMaterials_[i]);
    }
    ModelUtils::MarkMeshPassesSkippingFx(model);
  }
  savedCarMaterials_.clear();
  // The lights are set to the state they already have, so whether they are on or off does not
  // change.
  if (auto* visual = dynamic_cast<cars::CarVisualEntity*>(car)) visual->SetLightsEnabled(visual->AreLightsEnabled());
}

void GS_GamePlay::SetIntroPaused(bool paused) {
  // A repeated call with the same state is ignored. Otherwise a second pause would read the
  // group's state again after muting it and start the pause sound twice.
  if (paused == introPaused_) return;
  introPaused_ = paused;
  if (paused) {
    // Remembered so that resuming unmutes the group only if this pause muted it.
    movieSoundsWerePlaying_ = services_->IsSoundGroupPlaying(kMovieSoundGroup) ? 1 : 0;
    if (movieSoundsWerePlaying_ != 0) services_->SetSoundGroupMuted(kMovieSoundGroup, true);
    introPauseSound_ = services_->PlaySound(kIntroPauseSound);
    return;
  }
  if (movieSoundsWerePlaying_ != 0) services_->SetSoundGroupMuted(kMovieSoundGroup, false);
  // A negative handle stands for no sound, so there is nothing to stop. It is reset afterwards so
  // that an old handle is not used again.
  if (introPauseSound_ >= 0) services_->StopSound(introPauseSound_);
  introPauseSound_ = -1;
}

// Sets up the ramp of one material parameter on the entity. The start value is put in place before
// the duration and the target, and the material is written at once instead of waiting for the next
// step. A negative frame count becomes 0.
void GS_GamePlay::SetOutroTrails(GameEntity* entity, const kovo::String& parameter, float from, float to,
                                 int32_t frames) {
  trailsEntity_ = entity;
  trailsParameter_ = parameter;
  outroTrails_.Snap(from);
  outroTrails_.duration = std::max(frames, 0);
  outroTrails_.SetTarget(to);
  WriteOutroTrails();
}

void GS_GamePlay::RewindAnimation(orlet::Entity* entity) {
  kovo::scene::Model* model = EntityModel(entity);
  if (model == nullptr || model->GetPlayer() == nullptr) return;
  model->GetPlayer()->Rewind();
  // The rewind is followed by a reset of the time, so that no part of a frame is left over.
  ResetAnimationTime(entity);
}

void GS_GamePlay::ResetAnimationTime(orlet::Entity* entity) {
  kovo::scene::Model* model = EntityModel(entity);
  kovo::scene::AnimationPlayer* player = model != nullptr ? model->GetPlayer() : nullptr;
  if (player == nullptr) return;
  player->SetFrame(0);
  // The part of a frame already elapsed is cleared with the frame number; left in place, it would
  // start the animation slightly after frame 0.
  player->fraction = 0;
}

void GS_GamePlay::MarkSpecialMeshes(orlet::Entity* entity) {
  if (kovo::scene::Model* model = EntityModel(entity)) ModelUtils::MarkMeshPassesSkippingFx(model);
}

void GS_GamePlay::WriteOutroTrails() {
  std::vector<ModelUtils::MaterialParameterSlot> slots;
  // The slots are looked up for each write and not stored, so a change of the entity's model or
  // materials between two writes is followed.
  ModelUtils::CollectParameterSlots(EntityModel(trailsEntity_), trailsParameter_, slots);
  ModelUtils::SetParameterSlots(slots, outroTrails_.current);
}

}  // namespace kovo::states
