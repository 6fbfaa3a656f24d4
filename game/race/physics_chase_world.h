#pragma once

// The police chase's world over a level, the sound manager, the gameplay state and the race HUD:
// the ground under the police car comes from a vertical ray through the level's physics world,
// the camera shake and the return to the default car camera from the level's camera manager and
// camera director, voices and the siren from the game's sound manager, the busted flag from the
// current gameplay state. The level's race code makes one per level, hands it the player's car
// and the police decorations, and removes it from the chase before the level goes.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/race/police_chase.h"

namespace kovo::physics {
class PhysicsWorld;
}
namespace kovo::cars {
class CarEntity;
}
namespace orlet {
class Database;
}
class GameEntity;
class GameLevel;

// A decoration entity of the level as the chase shows and moves it. Showing activates the
// entity and its attached children and makes them visible; hiding deactivates and hides them.
class EntityChaseDecoration : public ChaseDecoration {
 public:
  // entity is not owned unless owned is set (then it is destroyed with the adapter).
  EntityChaseDecoration(GameEntity* entity, bool owned) : entity_(entity), owned_(owned) {}
  ~EntityChaseDecoration() override;
  EntityChaseDecoration(const EntityChaseDecoration&) = delete;
  EntityChaseDecoration& operator=(const EntityChaseDecoration&) = delete;
  GameEntity* GetEntity() const { return entity_; }
  void SetShown(bool shown) override;
  void Place(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation) override;

 private:
  GameEntity* entity_;
  bool owned_;
};

class PhysicsChaseWorld : public ChaseWorld {
 public:
  // Metres below the start point the ground ray reaches.
  static constexpr float kRayLength = 100.0f;

  // Neither is owned. physics may be null (no ground: the player's plane); level may be null (no
  // camera calls reach a camera).
  PhysicsChaseWorld(kovo::physics::PhysicsWorld* physics, GameLevel* level) : physics_(physics), level_(level) {}
  // Leaves the game's chase when it is installed there, so nothing of the level stays behind.
  ~PhysicsChaseWorld() override;
  PhysicsChaseWorld(const PhysicsChaseWorld&) = delete;
  PhysicsChaseWorld& operator=(const PhysicsChaseWorld&) = delete;
  void SetPlayerCar(ChaseCar* car) { car_ = car; }
  // The boss car whose model the getaway boss decoration takes; not owned, null: none.
  void SetBossCar(kovo::cars::CarEntity* car) { bossCar_ = car; }
  // A placed decoration of the level by name, not owned.
  void AddDecoration(const std::string& name, ChaseDecoration* decoration) { decorations_[name] = decoration; }
  // The police decorations "DECO_policeCar_*" the database holds, each through an adapter the
  // world owns (the entities stay the level's). Answers how many were found.
  int32_t AddLevelDecorations(orlet::Database* database);
  // A new entity of the record class "deco" with the boss car's model, its reflective materials
  // given the paraboloid reflection; the caller owns it (destroying it destroys the entity).
  ChaseDecoration* BuildBossDecoration() override;

  ChaseCar* GetPlayerCar() override { return car_; }
  ChaseDecoration* FindDecoration(const char* name) override;
  bool CastGround(const kovo::math::Vec3& from, kovo::math::Vec3* hit) override;
  void PlayVoice(const char* line, bool chase) override;
  void PlayVoiceAt(const char* line, const kovo::math::Vec3& position) override;
  int32_t PlaySound(const char* name, const kovo::math::Vec3& position, uint32_t fadeInMs) override;
  void StopSound(int32_t id, uint32_t fadeMs) override;
  bool IsSoundPlaying(int32_t id) override;
  void MoveSound(int32_t id, const kovo::math::Vec3& position) override;
  void StartCameraShake(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB, int32_t ms) override;
  void SetDefaultCarCamera(int32_t ms) override;
  void SetPoliceCarCamera(int32_t ms) override;
  void SetBusted() override;
  void CallHud(const char* function) override;

 private:
  kovo::physics::PhysicsWorld* physics_;
  GameLevel* level_;
  ChaseCar* car_ = nullptr;
  kovo::cars::CarEntity* bossCar_ = nullptr;
  std::map<std::string, ChaseDecoration*> decorations_;
  std::vector<std::unique_ptr<EntityChaseDecoration>> levelDecorations_;
};
