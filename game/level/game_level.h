#pragma once

// What the level entities need of the running level: the per-frame update and render lists,
// the auto-activated list, the physics world and factory, the camera, the road-reflection
// render tag, the script host and the default material tier. The level of the game implements
// it; exactly one level is current at a time, and entities do nothing with the lists without one.

#include <cstdint>

#include "engine/core/interned_string.h"

namespace kovo::physics {
class PhysicsWorld;
class PhysicsFactory;
}  // namespace kovo::physics

namespace kovo::scene {
class Camera;
}  // namespace kovo::scene

class AutoActivatedEntity;
class GameEntity;
class ScriptHost;

class GameLevel {
 public:
  virtual ~GameLevel();

  // The current level, or null between levels.
  static GameLevel* GetCurrent();
  // Makes level current (null: none). A level that is destroyed while current stops being it.
  static void SetCurrent(GameLevel* level);

  // List membership; listing a listed entity or delisting an unlisted one changes nothing.
  virtual void SetEntityUpdateListed(GameEntity* entity, bool listed) = 0;
  virtual void SetEntityRenderListed(GameEntity* entity, bool listed) = 0;
  // The entities the auto-activation pass visits each frame. Adding registers once; classifyNow
  // classifies and applies at once, else the entity starts inactive, not rendering and hidden.
  // Removing leaves the list and deactivates the entity.
  virtual void AddAutoActivated(AutoActivatedEntity* entity, bool classifyNow) = 0;
  virtual void RemoveAutoActivated(AutoActivatedEntity* entity) = 0;
  // Leaves the list without touching the entity: the entity is being destroyed.
  virtual void ForgetAutoActivated(AutoActivatedEntity* entity) = 0;

  // Null when the level has none.
  virtual kovo::physics::PhysicsWorld* GetPhysicsWorld() = 0;
  virtual kovo::physics::PhysicsFactory* GetPhysicsFactory() = 0;
  virtual kovo::scene::Camera* GetCamera() = 0;
  // The car the cameras follow (the player's car in a race), or null.
  virtual GameEntity* GetFocusedCar() { return nullptr; }
  virtual ScriptHost* GetScriptHost() = 0;
  // The render tag of the road-reflection pass.
  virtual uint32_t GetRoadReflectionTag() const = 0;
  // The material tier used where an entity names none.
  virtual kovo::String GetDefaultTier() const = 0;

  // The fog of the level definition, applied at once (no transition). The level's renderer
  // takes them; a level without fog ignores them.
  virtual void SetFogRange(float startDepth, float endDepth) { (void)startDepth, (void)endDepth; }
  // 0xAARRGGBB.
  virtual void SetFogColor(uint32_t colour) { (void)colour; }
  virtual void SetFogEnabled(bool enabled) { (void)enabled; }
};
