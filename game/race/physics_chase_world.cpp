/*
 * Carries out what the police chase asks of the world around it: car decorations, ground rays,
 * voices, sounds, camera moves and HUD calls. The sound manager, the HUD and the gameplay state
 * are looked up anew on each request, and a request whose target is absent does nothing or returns
 * a neutral result. Placed police cars can be found by name once AddLevelDecorations has run,
 * while the boss's decoration is built on demand from the boss car's model. Wrappers of placed
 * cars leave their entity alone, but a built one destroys its entity with itself.
 */
#include "game/race/physics_chase_world.h"

#include "engine/core/log.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/sound_mgr.h"
#include "engine/scene/model.h"
#include "engine/video/material.h"
#include "engine/video/texture_loader.h"
#include "game/cars/car_visual_entity.h"
#include "game/level/camera_director.h"
#include "game/level/camera_rig.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/race/entity_ref_list.h"
#include "game/race/gameplay_state.h"
#include "game/race/main_hud.h"
#include "libs/orlet/database.h"

namespace {

// The placed police decorations the chase picks by the mission's tier.
constexpr const char* kPoliceDecorations[] = {"DECO_policeCar_lamborghiniCountach", "DECO_policeCar_fordMondeo",
                                              "DECO_policeCar_fordMustangBoss302"};
constexpr const char* kBossDecorationClass = "deco";
constexpr const char* kBossReflectionTexture = "menu_paraboloid.tga";

// Activity, visibility and rendering are separate switches; setting them together keeps an entity
// from ending up half shown.
void ShowEntity(GameEntity* entity, bool shown) {
  GameLevel::SetEntityActive(entity, shown);
  entity->SetVisible(shown);
  entity->SetRenderEnabled(shown);
}

// The reflective materials (those sampling a "reflectionMap") take the paraboloid reflection.
void BindBossReflection(kovo::scene::Model* model) {
  static const kovo::String kReflectionMap("reflectionMap");
  static const kovo::String kParaboloid("samplerParaboloidReflection");
  kovo::video::TexturePtr texture;
  bool loaded = false;
  for (size_t m = 0; m < model->GetMaterialCount(); ++m) {
    kovo::video::Material* material = model->GetMaterialPtr(m);
    // Samplers are looked up in pass 0, so a material without passes has to be skipped first.
    // "reflectionMap" only marks the material as reflective; the texture goes into the paraboloid
    // sampler, and a material lacking either is left as it is.
    if (material->GetPassCount() == 0 || material->GetSampler(0, kReflectionMap) == nullptr) continue;
    kovo::video::SamplerBinding* sampler = material->GetSampler(0, kParaboloid);
    if (sampler == nullptr) continue;
    // The texture is fetched at the first material that needs it. A flag is tested instead of the
    // pointer, so a fetch that gave nothing is not repeated for the remaining materials.
    if (!loaded) {
      texture = kovo::video::TextureLoader::GetInstance().Get(kovo::String(kBossReflectionTexture));
      loaded = true;
    }
    sampler->texture = texture;
  }
}

}  // namespace

EntityChaseDecoration::~EntityChaseDecoration() {
  if (owned_) EntityRefList::DestroyEntity(entity_);
}

void EntityChaseDecoration::SetShown(bool shown) {
  ShowEntity(entity_, shown);
  // Goes one level deep: attached children that are game entities follow the parent, and this loop
  // does not reach children of their own.
  for (uint32_t i = 0; i < entity_->GetAttachedChildCount(); ++i) {
    if (auto* child = dynamic_cast<GameEntity*>(entity_->GetAttachedChild(i))) ShowEntity(child, shown);
  }
}

void EntityChaseDecoration::Place(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation) {
  entity_->SetPosition(position);
  entity_->SetRotation(rotation);
}

PhysicsChaseWorld::~PhysicsChaseWorld() {
  PoliceChase* chase = PoliceChase::Get();
  // The chase holds a plain pointer to its world, which would dangle after this. A different world
  // installed in the meantime is left in place.
  if (chase != nullptr && chase->GetWorld() == this) chase->SetWorld(nullptr);
}

ChaseDecoration* PhysicsChaseWorld::FindDecoration(const char* name) {
  // A null name is searched as an empty one, so no string is ever built from a null pointer.
  const auto found = decorations_.find(name != nullptr ? name : "");
  return found != decorations_.end() ? found->second : nullptr;
}

int32_t PhysicsChaseWorld::AddLevelDecorations(orlet::Database* database) {
  if (database == nullptr) return 0;
  int32_t found = 0;
  for (const char* name : kPoliceDecorations) {
    auto* entity = dynamic_cast<GameEntity*>(database->FindEntityByName(kovo::String(name)));
    // A level need not place every car: with two of the three present the result is 2, and
    // FindDecoration gives null for the third.
    if (entity == nullptr) continue;
    levelDecorations_.push_back(std::make_unique<EntityChaseDecoration>(entity, false));
    // The list owns the wrapper and the map only points to it. Each wrapper is its own allocation,
    // so the pointer stays good as the list grows.
    decorations_[name] = levelDecorations_.back().get();
    ++found;
  }
  return found;
}

ChaseDecoration* PhysicsChaseWorld::BuildBossDecoration() {
  // The cast of a null boss car is null too, so having no boss and having one of another type both
  // end in the null return below.
  auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(bossCar_);
  kovo::scene::Model* bossModel = visual != nullptr ? visual->GetModel() : nullptr;
  if (bossModel == nullptr || bossModel->GetBase() == nullptr) return nullptr;
  orlet::Database* database = orlet::Database::GetInstance();
  const orlet::RecordClass* decoClass =
      database != nullptr ? database->FindRecordClass(kovo::String(kBossDecorationClass)) : nullptr;
  if (decoClass == nullptr || database->GetEntityFactory() == nullptr) {
    kovo::log::Print("police chase: no \"%s\" class, no boss decoration", kBossDecorationClass);
    return nullptr;
  }
  orlet::DataEntity* entity = database->GetEntityFactory()->Create(decoClass);
  auto* deco = dynamic_cast<Deco*>(entity);
  if (deco == nullptr) {
    kovo::log::Print("police chase: the \"%s\" class makes no decoration", kBossDecorationClass);
    // Nobody else holds the new entity yet, so one of the wrong type must be deleted here;
    // deleting null has no effect.
    delete entity;
    return nullptr;
  }
  deco->SetModel(bossModel->GetBase()->GetName());
  // Has to follow SetModel, since the reflection is bound to the decoration's own model, and that
  // can still be null.
  if (deco->GetModel() != nullptr) BindBossReflection(deco->GetModel());
  deco->SetPosition(visual->GetPosition());
  // Ownership passes to the caller: deleting the wrapper also destroys the decoration.
  return new EntityChaseDecoration(deco, true);
}

bool PhysicsChaseWorld::CastGround(const kovo::math::Vec3& from, kovo::math::Vec3* hit) {
  if (physics_ == nullptr) return false;
  kovo::physics::PhysicsRayHit result;
  // The ray runs straight down the z axis, so ground above the starting point is not found; from z
  // = 12 it ends at 12 - kRayLength. On a miss, hit keeps its old value.
  const kovo::math::Vec3 to = from - kovo::math::Vec3(0.0f, 0.0f, kRayLength);
  if (!physics_->RayTest(from, to, 0xFFFF, 0xFFFF, result, kovo::math::Vec3(), kovo::math::Vec3())) return false;
  *hit = result.point;
  return true;
}

void PhysicsChaseWorld::PlayVoice(const char* line, bool chase) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  // Without a car the voice still plays, at a default-constructed position.
  const kovo::math::Vec3 at = car_ != nullptr ? car_->GetPosition() : kovo::math::Vec3();
  if (sounds != nullptr) sounds->PlayVoice(kovo::String(line), chase, at, 0);
}

void PhysicsChaseWorld::PlayVoiceAt(const char* line, const kovo::math::Vec3& position) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  if (sounds != nullptr) sounds->PlayVoice(kovo::String(line), true, position, 0);
}

int32_t PhysicsChaseWorld::PlaySound(const char* name, const kovo::math::Vec3& position, uint32_t fadeInMs) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  // -1 means there was no sound manager to start the sound; otherwise the result is the id that
  // StopSound, IsSoundPlaying and MoveSound take.
  return sounds != nullptr ? sounds->PlaySound(kovo::String(name), position, fadeInMs) : -1;
}

void PhysicsChaseWorld::StopSound(int32_t id, uint32_t fadeMs) {
  if (kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance()) sounds->StopSound(id, fadeMs);
}

bool PhysicsChaseWorld::IsSoundPlaying(int32_t id) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  return sounds != nullptr && sounds->IsSoundPlaying(id);
}

void PhysicsChaseWorld::MoveSound(int32_t id, const kovo::math::Vec3& position) {
  if (kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance()) sounds->SetSoundPosition(id, position);
}

void PhysicsChaseWorld::StartCameraShake(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB,
                                         int32_t ms) {
  kovo::CameraManager* cameras = level_ != nullptr ? level_->GetCameraManager() : nullptr;
  if (cameras != nullptr) cameras->StartShake(amplitudeA, frequencyA, amplitudeB, frequencyB, ms);
}

void PhysicsChaseWorld::SetDefaultCarCamera(int32_t ms) {
  // The camera changes only if the level's rig is a CameraRig; with no level or another kind of
  // rig the request is dropped.
  auto* rig = level_ != nullptr ? dynamic_cast<CameraRig*>(level_->GetCameraRig()) : nullptr;
  if (rig != nullptr) rig->GetDirector().SetDefaultCarCamera(ms);
}

void PhysicsChaseWorld::SetPoliceCarCamera(int32_t ms) {
  auto* rig = level_ != nullptr ? dynamic_cast<CameraRig*>(level_->GetCameraRig()) : nullptr;
  if (rig != nullptr) rig->GetDirector().SetCarCameraMode(CameraDirector::kPoliceChaseMode, ms);
}

void PhysicsChaseWorld::SetBusted() {
  if (GameplayState* gameplay = GameplayState::GetCurrent()) gameplay->SetBusted(true);
}

void PhysicsChaseWorld::CallHud(const char* function) {
  // Call's result is ignored, so a function the movie lacks goes unnoticed here.
  if (MainHud* hud = MainHud::Get()) hud->Call(function);
}
