#pragma once

// Lights placed in the level ("light"), each owning one light of the light manager kept in step
// with its position, visibility and colours; the global light also tells the level where the sun
// is, and every rendered light aims the shadow camera at the focused car. Light-shaft markers
// ("LightShaftEntity") can ride with the camera at their own height.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/light_mgr.h"
#include "engine/video/texture.h"
#include "game/level/game_entity.h"

namespace kovo::scene {
class Camera;
}  // namespace kovo::scene

// What the lights ask of the running level and game. Without an installed link the running game
// answers: the current level, the game's shadow camera and the level's camera director.
class LightLevelLink {
 public:
  virtual ~LightLevelLink() = default;
  virtual void SetGlobalLightPosition(const kovo::math::Vec3& position) = 0;
  // The game's shadow camera, or null.
  virtual kovo::scene::Camera* GetShadowCamera() = 0;
  // Above 0: shadows are on.
  virtual int32_t GetShadowSetting() = 0;
  // The car the cameras follow, or null.
  virtual GameEntity* GetFocusedCar() = 0;
  virtual bool HasPlayerCar() = 0;
  // The gameplay state's sub-state, -1 outside the gameplay state.
  virtual int32_t GetGameplaySubState() = 0;
  // The position of the car camera entity's controller; false without entity or controller.
  virtual bool GetCarCameraPosition(kovo::math::Vec3* position) = 0;
  // Sets the driver's global texture "LightPalette".
  virtual void SetLightPalette(const kovo::video::TexturePtr& texture) = 0;

  // The installed link, else the running game's (never null).
  static LightLevelLink* Get();
  // Null goes back to the running game's.
  static void Set(LightLevelLink* link);
};

class LightEntity : public GameEntity {
 public:
  KOVO_TYPE(LightEntity, GameEntity)

  static constexpr int32_t kRenderPriority = 500;
  // The light record's kind while it is being set up, and afterwards.
  static constexpr int32_t kKindSettingUp = 3;
  static constexpr int32_t kKindPoint = 0;
  // The shadow camera: the offset from the car, the far values of the close and the wide
  // sub-states, the distance back along the light and the light's direction.
  static constexpr float kShadowOffsetY = -21.0f;
  static constexpr float kShadowFarClose = 40.0f;
  static constexpr float kShadowFarWide = 26.0f;
  static constexpr float kShadowDistance = 200.0f;
  static const kovo::math::Vec3 kShadowDirection;  // normalise(0, 0.7, -1)
  static const kovo::math::Vec3 kShadowSideAxis;   // (1, 0, 0)

  explicit LightEntity(const orlet::RecordClass* recordClass);
  // Takes the record out of the light manager and the entity out of the light list.
  ~LightEntity() override;

  void Init() override;
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  void SetPosition(const kovo::math::Vec3& position) override;
  void Render() override;

  void SetFrontColor(const kovo::math::Vec3& rgb);
  void SetBackColor(const kovo::math::Vec3& rgb);
  void SetAttachedToCamera(bool attached) { attached_ = attached; }
  void SetOffset(const kovo::math::Vec3& offset) { offset_ = offset; }
  void SetDirectionValues(const kovo::math::Vec3& direction) { directionValues_ = direction; }
  bool IsAttachedToCamera() const { return attached_; }
  const kovo::math::Vec3& GetOffset() const { return offset_; }

  const kovo::ext::Light& GetLight() const { return light_; }
  uint32_t GetChangeCount() const { return changeCount_; }
  const kovo::video::TexturePtr& GetPaletteTexture() const { return palette_; }

  // Every light entity alive, in creation order.
  static const std::vector<LightEntity*>& GetAll();

  // The shadow camera's orientation: axes built from the light's direction and the side axis.
  static kovo::math::Quaternion ShadowOrientation();

  // Counts a change (or a use by the light shafts) and tells the light manager to pair again.
  void MarkChanged();

 private:
  void AimShadowCamera(LightLevelLink& link);

  kovo::ext::Light light_;
  kovo::math::Vec3 offset_;
  kovo::math::Vec3 directionValues_;
  kovo::video::TexturePtr palette_;
  uint32_t changeCount_ = 0;
  bool attached_ = false;
  bool listed_ = false;
};

class LightShaftEntity : public GameEntity {
 public:
  KOVO_TYPE(LightShaftEntity, GameEntity)

  explicit LightShaftEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Init() override;
  // Follows the level camera in x and z while attached.
  void Update() override;

  // Only the enabled byte: the entity's own flags stay.
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsShaftEnabled() const { return enabled_; }
  void SetOffset(const kovo::math::Vec3& offset) { offset_ = offset; }
  // Attaching places the entity at once.
  void SetAttachedToCamera(bool attached);
  bool IsAttachedToCamera() const { return attached_; }

  float GetScreenRadius() const { return screenRadius_; }
  const kovo::math::Vec3& GetColorFrom() const { return colourFrom_; }
  const kovo::math::Vec3& GetColorTo() const { return colourTo_; }
  const kovo::math::Vec3& GetInitialPosition() const { return initialPosition_; }

 private:
  void FollowCamera();

  float screenRadius_ = 0.0f;
  kovo::math::Vec3 colourFrom_;
  kovo::math::Vec3 colourTo_;
  kovo::math::Vec3 offset_;
  kovo::math::Vec3 initialPosition_;
  bool enabled_ = true;
  bool attached_ = false;
};
