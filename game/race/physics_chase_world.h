#pragma once

// The police chase's world over a level's physics world, the sound manager and the race HUD: the
// ground under the police car comes from a vertical ray through the physics world, voices and
// the siren from the game's sound manager. The level's race code makes one per level, hands it
// the player's car and the police decorations, and removes it from the chase before the level
// goes.

#include <map>
#include <string>

#include "game/race/police_chase.h"

namespace kovo::physics {
class PhysicsWorld;
}

class PhysicsChaseWorld : public ChaseWorld {
 public:
  // Metres below the start point the ground ray reaches.
  static constexpr float kRayLength = 100.0f;

  // physics may be null (no ground: the player's plane); not owned.
  explicit PhysicsChaseWorld(kovo::physics::PhysicsWorld* physics) : physics_(physics) {}
  // Leaves the game's chase when it is installed there, so nothing of the level stays behind.
  ~PhysicsChaseWorld() override;
  PhysicsChaseWorld(const PhysicsChaseWorld&) = delete;
  PhysicsChaseWorld& operator=(const PhysicsChaseWorld&) = delete;
  void SetPlayerCar(ChaseCar* car) { car_ = car; }
  // A placed decoration of the level by name, not owned.
  void AddDecoration(const std::string& name, ChaseDecoration* decoration) { decorations_[name] = decoration; }

  ChaseCar* GetPlayerCar() override { return car_; }
  ChaseDecoration* FindDecoration(const char* name) override;
  bool CastGround(const kovo::math::Vec3& from, kovo::math::Vec3* hit) override;
  void PlayVoice(const char* line, bool chase) override;
  void PlayVoiceAt(const char* line, const kovo::math::Vec3& position) override;
  int32_t PlaySound(const char* name, const kovo::math::Vec3& position, uint32_t fadeInMs) override;
  void StopSound(int32_t id, uint32_t fadeMs) override;
  bool IsSoundPlaying(int32_t id) override;
  void CallHud(const char* function) override;

 private:
  kovo::physics::PhysicsWorld* physics_;
  ChaseCar* car_ = nullptr;
  std::map<std::string, ChaseDecoration*> decorations_;
};
