// The level's simulation step: database, auto-activation, physics, contacts, entities, race,
// cameras, trails and scripts.

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/game_random.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/trail_mgr.h"
#include "engine/scene/camera.h"
#include "game/app/game.h"
#include "game/level/auto_activated_entity.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"
#include "game/level/script_host.h"
#include "game/level/timer_entity.h"
#include "game/level/trigger_base.h"
#include "libs/orlet/database.h"
#include "libs/orlet/record_class.h"

namespace {

// Frames until the next check at each activation level.
constexpr int32_t kCheckFrames[4] = {0, 2, 7, 15};

int64_t Elapsed(int64_t from, int64_t to) { return to > from ? to - from : 0; }

GameEntity* OwnerOf(const kovo::physics::PhysicsObject* object) {
  return object != nullptr ? static_cast<GameEntity*>(object->GetUserData()) : nullptr;
}

}  // namespace

int64_t GameLevel::NowMs() const { return clock_ != nullptr ? clock_() : kovo::GetLogicTimeMs(); }

bool GameLevel::IsPaused() const {
  if (pauseSource_) return pauseSource_();
  const Game* game = Game::Get();
  return game != nullptr && game->IsGamePaused();
}

void GameLevel::Update(uint32_t stepMs) {
  // 1. Database: editor link and movie tracks.
  if (!IsPaused()) UpdateDatabase(stepMs);
  // 2. Wake and put to sleep.
  UpdateAutoActivated();
  // 3. The timers' shared counter.
  TimerEntity::ResetSharedCounter();
  // 4. The world.
  if (!IsPaused()) {
    bool paused = false;
    if (!updateList_.empty()) {
      for (size_t i = 0; i < updateList_.size(); ++i) updateList_[i]->PrePhysicsUpdate();
      paused = IsPaused();
    }
    if (!paused) {
      const int64_t start = NowMs();
      if (kovo::physics::PhysicsWorld* world = GetPhysicsWorld()) world->Step(stepMs);
      accumulators_.physicsMs += Elapsed(start, NowMs());
      ++accumulators_.physicsSteps;
      DispatchContacts();
      if (GetRaceLink() != nullptr) GetRaceLink()->UpdateTakedown(stepMs);
      if (!IsPaused()) {
        const int64_t entitiesStart = NowMs();
        UpdateEntities();
        accumulators_.entityUpdateMs += Elapsed(entitiesStart, NowMs());
      }
      if (!IsPaused() && GetRaceLink() != nullptr) {
        GetRaceLink()->UpdateRaceManager(stepMs);
        GetRaceLink()->UpdatePoliceChase(stepMs);
      }
    }
  }
  // 5. The late part runs while paused too.
  const int64_t lateStart = NowMs();
  if (cameras_ != nullptr) cameras_->UpdateDirector(stepMs);
  UpdateCameras(stepMs);
  if (GetRaceLink() != nullptr) GetRaceLink()->UpdateHudCombo(stepMs);
  if (!IsPaused()) {
    if (kovo::TrailMgr* trails = kovo::TrailMgr::GetInstance()) trails->Render(stepMs);
  }
  if (luaVM_ != nullptr) luaVM_->Update(stepMs);
  accumulators_.lateUpdateMs += Elapsed(lateStart, NowMs());
}

void GameLevel::UpdateDatabase(uint32_t stepMs) {
  if (orlet::Database* database = GetDatabase()) database->Update(stepMs);
}

void GameLevel::UpdateAutoActivated() {
  kovo::scene::Camera* camera = camera_.get();
  if (camera == nullptr) return;
  if (camera->IsDirty() || camera->IsScreenSizeChanged()) camera->Update();
  // A camera without a usable field of view sees nothing: sizes would be infinite or 0 / 0.
  const float fov = camera->GetFov();
  if (!(fov > 0.0f && fov < kovo::math::kPi)) return;
  for (size_t i = 0; i < autoActivated_.size(); ++i) {
    AutoActivatedEntity* entity = autoActivated_[i];
    const int32_t countdown = entity->GetCheckCountdown();
    entity->SetCheckCountdown(countdown - 1);
    if (countdown >= 1) continue;
    const float distance = (entity->GetPosition() - camera->GetPosition()).Length();
    const uint32_t level = ClassifyActivation(entity->GetActivationRadius(), distance, fov);
    entity->SetCheckCountdown(kCheckFrames[level]);
    if (level == entity->GetActivationClass()) {
      if (level == kActivationMiddle) {
        const bool inside = camera->GetFrustum().TestSphere(entity->GetPosition(), entity->GetActivationRadius()) !=
                            kovo::scene::Frustum::kOutside;
        SetEntityActive(entity, inside);
      }
      continue;
    }
    // Spread the changes of level over the next frames.
    const uint32_t draw = kovo::GameRandom::Draw();
    entity->SetCheckCountdown(static_cast<int32_t>((static_cast<uint32_t>(countdown - 1) + draw) & 7u));
    entity->SetActivationClass(level);
    ApplyActivationLevel(entity);
  }
}

void GameLevel::RefreshAutoActivated() {
  for (size_t i = 0; i < autoActivated_.size(); ++i) ClassifyNow(autoActivated_[i]);
}

void GameLevel::ApplyActivationLevel(AutoActivatedEntity* entity) {
  if (entity == nullptr) return;
  const uint32_t level = entity->GetActivationClass();
  if (level > kActivationOut) return;
  if (level == kActivationOut) {
    entity->SetRenderEnabled(false);
    entity->SetVisible(false);
    SetEntityActive(entity, false);
    return;
  }
  entity->SetRenderEnabled(true);
  entity->SetVisible(true);
  bool active = level == kActivationNear;
  if (level == kActivationMiddle && camera_ != nullptr) {
    active = camera_->GetFrustum().TestSphere(entity->GetPosition(), entity->GetActivationRadius()) !=
             kovo::scene::Frustum::kOutside;
  }
  SetEntityActive(entity, active);
}

void GameLevel::DispatchContacts() {
  // The world the step just ran (the level's own, or the one a derived level supplies).
  kovo::physics::PhysicsWorld* world = GetPhysicsWorld();
  if (world == nullptr) return;
  // A handler may destroy an entity that later records name: the world drops the records of an
  // object that leaves it, so walk a copy and skip records whose objects are gone.
  const std::vector<kovo::physics::PhysicsContactManifold> contacts = world->GetContacts();
  for (size_t i = 0; i < contacts.size(); ++i) {
    const kovo::physics::PhysicsContactManifold& contact = contacts[i];
    if (!IsContactLive(world, contact)) continue;
    GameEntity* a = OwnerOf(contact.objectA);
    GameEntity* b = OwnerOf(contact.objectB);
    TriggerBase* triggerA = a != nullptr ? kovo::TypeCast<TriggerBase>(a) : nullptr;
    TriggerBase* triggerB = b != nullptr ? kovo::TypeCast<TriggerBase>(b) : nullptr;
    if (triggerA != nullptr || triggerB != nullptr) {
      if (triggerA != nullptr) triggerA->OnContact(b, &contact);
      if (triggerB != nullptr && IsContactLive(world, contact)) triggerB->OnContact(a, &contact);
      continue;
    }
    // The static world has no owner: neither a trigger nor a car.
    if (LevelRaceLink* race = GetRaceLink()) {
      if (a != nullptr && race->IsCar(a)) race->OnCarCollision(a, b, contact);
      if (b != nullptr && IsContactLive(world, contact) && race->IsCar(b)) race->OnCarCollision(b, a, contact);
    }
  }
}

bool GameLevel::IsContactLive(kovo::physics::PhysicsWorld* world, const kovo::physics::PhysicsContactManifold& contact) {
  for (const kovo::physics::PhysicsContactManifold& live : world->GetContacts()) {
    if (live.objectA == contact.objectA && live.objectB == contact.objectB) return true;
  }
  return false;
}

void GameLevel::UpdateEntities() {
  if (updateListDirty_) {
    updateListDirty_ = false;
    std::stable_sort(updateList_.begin(), updateList_.end(), [](const GameEntity* a, const GameEntity* b) {
      return a->GetUpdatePriority() > b->GetUpdatePriority();
    });
  }
  kovo::StatPage& page = pages_[kUpdatePage];
  const bool rows = timingRequested_ && page.IsSubscribed();
  if (rows) page.BeginFrame();
  // The length is read again after each entity: one appended during the pass is updated too.
  for (size_t i = 0; i < updateList_.size(); ++i) {
    GameEntity* entity = updateList_[i];
    // The clock is read only for the rows: the pass stays near the cost of its virtual calls.
    const int64_t start = rows ? kovo::GetTimeUs() : 0;
    entity->Update();
    if (rows) {
      const kovo::String className = entity->GetClassName();
      page.NewRow()
          .WriteString(entity->GetName())
          .WriteString(className.IsNull() ? kovo::String("") : className)
          .WriteInt64(Elapsed(start, kovo::GetTimeUs()));
    }
  }
  if (rows) page.EndFrame();
  timingRequested_ = false;
}

void GameLevel::UpdateCameras(uint32_t stepMs) {
  if (cameras_ != nullptr) cameras_->UpdateFreeCamera(stepMs);
  if (cameraManager_ != nullptr) cameraManager_->Update(stepMs);
}
