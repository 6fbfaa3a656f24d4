#include "game/race/physics_chase_world.h"

#include "engine/ext/physics_world.h"
#include "engine/ext/sound_mgr.h"
#include "game/race/main_hud.h"

PhysicsChaseWorld::~PhysicsChaseWorld() {
  PoliceChase* chase = PoliceChase::Get();
  if (chase != nullptr && chase->GetWorld() == this) chase->SetWorld(nullptr);
}

ChaseDecoration* PhysicsChaseWorld::FindDecoration(const char* name) {
  const auto found = decorations_.find(name != nullptr ? name : "");
  return found != decorations_.end() ? found->second : nullptr;
}

bool PhysicsChaseWorld::CastGround(const kovo::math::Vec3& from, kovo::math::Vec3* hit) {
  if (physics_ == nullptr) return false;
  kovo::physics::PhysicsRayHit result;
  const kovo::math::Vec3 to = from - kovo::math::Vec3(0.0f, 0.0f, kRayLength);
  if (!physics_->RayTest(from, to, 0xFFFF, 0xFFFF, result, kovo::math::Vec3(), kovo::math::Vec3())) return false;
  *hit = result.point;
  return true;
}

void PhysicsChaseWorld::PlayVoice(const char* line, bool chase) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  const kovo::math::Vec3 at = car_ != nullptr ? car_->GetPosition() : kovo::math::Vec3();
  if (sounds != nullptr) sounds->PlayVoice(kovo::String(line), chase, at, 0);
}

void PhysicsChaseWorld::PlayVoiceAt(const char* line, const kovo::math::Vec3& position) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  if (sounds != nullptr) sounds->PlayVoice(kovo::String(line), true, position, 0);
}

int32_t PhysicsChaseWorld::PlaySound(const char* name, const kovo::math::Vec3& position, uint32_t fadeInMs) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  return sounds != nullptr ? sounds->PlaySound(kovo::String(name), position, fadeInMs) : -1;
}

void PhysicsChaseWorld::StopSound(int32_t id, uint32_t fadeMs) {
  if (kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance()) sounds->StopSound(id, fadeMs);
}

bool PhysicsChaseWorld::IsSoundPlaying(int32_t id) {
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  return sounds != nullptr && sounds->IsSoundPlaying(id);
}

void PhysicsChaseWorld::CallHud(const char* function) {
  if (MainHud* hud = MainHud::Get()) hud->Call(function);
}
