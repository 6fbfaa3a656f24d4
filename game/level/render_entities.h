#pragma once

// Small entities that bring render resources into the level: an invisible box that hides what
// lies behind it (Occluder), a placed particle effect (ParticleSystemEntity) and the sky box, a
// decoration kept centred on the camera (SkyBox).

#include <cstdint>
#include <memory>

#include "engine/scene/scene_mgr.h"
#include "game/level/deco.h"
#include "game/level/game_entity.h"

namespace ps {
class ParticleSystem;
}  // namespace ps

class Occluder : public GameEntity {
 public:
  KOVO_TYPE(Occluder, GameEntity)

  explicit Occluder(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Makes the box of the entity's scale at its position and rotation.
  void Init() override;
  void OnTransformChanged(int32_t what) override;

  // The box the level offers the scene manager each frame; null before Init.
  kovo::scene::BoxOccluder* GetShape() const { return shape_.get(); }

 private:
  std::unique_ptr<kovo::scene::BoxOccluder> shape_;
};

// While the particles setting is off nothing is made and the entity stays disabled and hidden.
// An unknown "Template" leaves the entity without an instance: every operation then does only
// its entity part.
class ParticleSystemEntity : public GameEntity {
 public:
  KOVO_TYPE(ParticleSystemEntity, GameEntity)

  explicit ParticleSystemEntity(const orlet::RecordClass* recordClass);
  // Takes the instance out of the particle manager's lists and releases it.
  ~ParticleSystemEntity() override;

  // The instance of "Template", reset and listed, emitting and updated as "Enabled" says.
  void Start() override;
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  // The instance follows the entity; a finished effect disables its entity.
  void Update() override;
  void OnTransformChanged(int32_t what) override;

  // Resets the instance, enables the entity and hands value to the instance.
  void Restart(int32_t value);
  // Stops the instance (1 also ends its live particles).
  void Stop(int32_t value);

  const std::shared_ptr<ps::ParticleSystem>& GetSystem() const { return system_; }

 private:
  static bool ParticlesOn();
  // Reset, placed at the entity and listed for rendering and updates.
  void RestartSystem();
  void PlaceSystem();

  std::shared_ptr<ps::ParticleSystem> system_;
};

class SkyBox : public Deco {
 public:
  KOVO_TYPE(SkyBox, Deco)

  explicit SkyBox(const orlet::RecordClass* recordClass) : Deco(recordClass) {}

  void Init() override;
  // Moves to the level camera's position, then draws as a decoration.
  void Render() override;

  const kovo::math::Vec3& GetInitialPosition() const { return initialPosition_; }

 private:
  kovo::math::Vec3 initialPosition_;
};
