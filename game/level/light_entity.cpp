/*
 * Keeps one light manager record in step with the position, colours and flags of a placed light,
 * and does the per-frame work in Render. Init fills the record from the entity's parameters and
 * registers it; later setters write into it, and those that alter colours or the active state also
 * call MarkChanged. Render reports the global light, aims the shadow camera and moves an attached
 * light, reaching the level through LightLevelLink so that an installed link can answer instead of
 * the running game. Light shafts own no record and only move themselves after the level camera.
 */
#include "game/level/light_entity.h"

#include <algorithm>

#include "engine/ext/camera_controller.h"
#include "engine/scene/camera.h"
#include "engine/video/driver.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/level/camera_director.h"
#include "game/level/car_camera.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// Not owned: whoever installs a link keeps it alive until another link or null is set.
LightLevelLink* g_link = nullptr;

// The running game's answers, used while no other link is installed: the current level, the
// game's shadow camera and the level's camera director.
class CurrentLevelLink : public LightLevelLink {
 public:
  void SetGlobalLightPosition(const Vec3& position) override {
    if (GameLevel* level = GameLevel::GetCurrent()) level->SetGlobalLightPosition(position);
  }
  kovo::scene::Camera* GetShadowCamera() override {
    Game* game = Game::Get();
    return game != nullptr ? game->GetShadowCamera() : nullptr;
  }
  int32_t GetShadowSetting() override { return GetLevelSettings().shadowQuality; }
  GameEntity* GetFocusedCar() override {
    GameLevel* level = GameLevel::GetCurrent();
    return level != nullptr ? level->GetFocusedCarEntity() : nullptr;
  }
  bool HasPlayerCar() override {
    // Only the success of the call counts; the fetched value is dropped.
    uint32_t value = 0;
    LevelRaceLink* race = GameLevel::GetRaceLink();
    return race != nullptr && race->GetPlayerCarValue(&value);
  }
  int32_t GetGameplaySubState() override {
    LevelRaceLink* race = GameLevel::GetRaceLink();
    LevelGameplayView* gameplay = race != nullptr ? race->GetGameplay() : nullptr;
    return gameplay != nullptr ? gameplay->GetSubState() : -1;
  }
  bool GetCarCameraPosition(Vec3* position) override {
    CameraDirector* director = CameraDirector::GetCurrent();
    CameraCarEntity* carCamera = director != nullptr ? director->GetCarCameraEntity() : nullptr;
    kovo::CameraController* controller = carCamera != nullptr ? carCamera->GetController() : nullptr;
    if (controller == nullptr) return false;
    *position = controller->GetPosition();
    return true;
  }
  void SetLightPalette(const kovo::video::TexturePtr& texture) override {
    if (kovo::video::Driver* driver = kovo::video::GetCurrentDriver()) {
      driver->SetGlobalTexture(kovo::String("LightPalette"), texture);
    }
  }
};
CurrentLevelLink g_levelLink;

// The function-local static is built on first use, so the list exists even for a light created
// during static initialisation.
std::vector<LightEntity*>& Lights() {
  static std::vector<LightEntity*> lights;
  return lights;
}

void CopyInto(float out[3], const Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The gameplay sub-states that bring the shadow camera close to the car.
bool IsCloseShadowSubState(int32_t subState) { return subState == 1 || subState == 3 || subState == 6; }

}  // namespace

LightLevelLink* LightLevelLink::Get() { return g_link != nullptr ? g_link : &g_levelLink; }
void LightLevelLink::Set(LightLevelLink* link) { g_link = link; }

// Normalised so that kShadowDistance is a true length: (0, 0.7, -1) is about 1.22 long and becomes
// about (0, 0.57, -0.82).
const Vec3 LightEntity::kShadowDirection = Vec3(0.0f, 0.7f, -1.0f).Normalized();
const Vec3 LightEntity::kShadowSideAxis{1.0f, 0.0f, 0.0f};

LightEntity::LightEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

LightEntity::~LightEntity() {
  // The manager was given the address of light_, so it must let go before the member is destroyed.
  if (kovo::ext::LightMgr* manager = kovo::ext::LightMgr::Get()) manager->RemoveLight(&light_);
  std::vector<LightEntity*>& lights = Lights();
  lights.erase(std::remove(lights.begin(), lights.end(), this), lights.end());
}

const std::vector<LightEntity*>& LightEntity::GetAll() { return Lights(); }

void LightEntity::Init() {
  GameEntity::Init();
  bool global = false;
  GetParamBool("GlobalLight", global);
  Vec3 front, back;
  GetParamVec3("FrontColor", front);
  GetParamVec3("BackColor", back);
  kovo::String palette;
  if (GetParamString("PaletteTexture", palette) && !palette.IsEmpty()) {
    palette_ = kovo::video::TextureLoader::GetInstance().Get(palette);
  }

  light_ = kovo::ext::Light();
  light_.record.kind = kKindSettingUp;
  CopyInto(light_.record.ambient, back);
  CopyInto(light_.record.diffuse, front);
  CopyInto(light_.record.specular, Vec3(1.0f, 1.0f, 1.0f));
  light_.active = 1;
  light_.global = global ? 1 : 0;
  light_.position = GetPosition();
  CopyInto(light_.record.position, GetPosition());
  // Only the x scale counts: a light scaled to 8 in x gets a radius of 4.
  light_.radius = 0.5f * GetScale().x;
  light_.record.kind = kKindPoint;
  if (kovo::ext::LightMgr* manager = kovo::ext::LightMgr::Get()) manager->AddLight(&light_);
  // A second Init must not list the same entity again, or GetAll would return it twice.
  if (!listed_) {
    Lights().push_back(this);
    listed_ = true;
  }
  SetRenderEnabled(true);
  // The placed position doubles as the default offset for an attached light until SetOffset
  // replaces it.
  offset_ = GetPosition();
}

void LightEntity::MarkChanged() {
  ++changeCount_;
  if (kovo::ext::LightMgr* manager = kovo::ext::LightMgr::Get()) manager->SetLightsChanged();
}

void LightEntity::SetEnabled(bool enabled) {
  GameEntity::SetEnabled(enabled);
  // Read after the base call, which updates the flags. Both flags are needed, so enabling a hidden
  // light leaves active at 0 and counts no change.
  const uint8_t active = HasFlag(FlagEnabled) && HasFlag(FlagVisible) ? 1 : 0;
  if (active == light_.active) return;
  light_.active = active;
  MarkChanged();
}

void LightEntity::SetVisible(bool visible) {
  GameEntity::SetVisible(visible);
  const uint8_t active = HasFlag(FlagEnabled) && HasFlag(FlagVisible) ? 1 : 0;
  if (active == light_.active) return;
  light_.active = active;
  MarkChanged();
}

void LightEntity::SetPosition(const Vec3& position) {
  GameEntity::SetPosition(position);
  // The position is held twice, beside the record and inside it, and both copies have to be
  // written together.
  light_.position = position;
  CopyInto(light_.record.position, position);
}

void LightEntity::SetFrontColor(const Vec3& rgb) {
  CopyInto(light_.record.diffuse, rgb);
  MarkChanged();
}

void LightEntity::SetBackColor(const Vec3& rgb) {
  CopyInto(light_.record.ambient, rgb);
  MarkChanged();
}

Quaternion LightEntity::ShadowOrientation() {
  const Vec3 d = kShadowDirection;
  // The direction has no x part, so it is perpendicular to the side axis and neither cross product
  // can vanish; a direction along x would give a zero vector here. With the current one, up is
  // about (0, -0.82, -0.57) and side comes back as (1, 0, 0).
  const Vec3 up = kovo::math::Cross(d, kShadowSideAxis).Normalized();
  const Vec3 side = kovo::math::Cross(up, d).Normalized();
  // Rows as the engine's look rotations lay them out: side, back along the view, up.
  const float rows[9] = {side.x, side.y, side.z, -d.x, -d.y, -d.z, up.x, up.y, up.z};
  return Quaternion::FromMatrix(rows);
}

void LightEntity::AimShadowCamera(LightLevelLink& link) {
  kovo::scene::Camera* camera = link.GetShadowCamera();
  if (camera == nullptr) return;
  GameEntity* car = link.GetFocusedCar();
  Vec3 target;
  Quaternion carRotation;
  if (car != nullptr) {
    Quaternion nodeRotation;
    // Without a model or its "Car" node the car's own position stands in.
    if (!car->GetNodeTransform(kovo::String("Car"), &target, &nodeRotation)) target = car->GetPosition();
    carRotation = car->GetRotation();
  }
  if (link.HasPlayerCar()) {
    Vec3 offset(0.0f, kShadowOffsetY, 0.0f);
    const int32_t subState = link.GetGameplaySubState();
    if (subState >= 0) {
      // Sub-states 1, 3 and 6 aim at the car itself with a far plane of 40; the others keep the
      // shift of -21 along the car's own Y and use 26. A sub-state of -1 keeps the shift and
      // leaves the far plane alone. The maximum stops the far plane from falling in front of the
      // near plane.
      const bool close = IsCloseShadowSubState(subState);
      if (close) offset = Vec3();
      camera->SetFarPlane(std::max(camera->GetNearPlane(), close ? kShadowFarClose : kShadowFarWide));
    }
    target = target + Quaternion::Rotate(carRotation, offset);
  }
  // Steps back against the light: 200 units put the camera about -115 in y and +164 in z from the
  // target.
  const Vec3 position = target - kShadowDirection * kShadowDistance;
  const Quaternion orientation = ShadowOrientation();
  if (camera->GetPosition() != position) camera->SetPosition(position);
  if (camera->GetRotation() != orientation) camera->SetRotation(orientation);
}

void LightEntity::Render() {
  GameEntity::Render();
  LightLevelLink* link = LightLevelLink::Get();
  // Comes before the active test, so a switched-off global light still reports its position.
  if (light_.global && link != nullptr) link->SetGlobalLightPosition(GetPosition());
  if (!light_.active) return;
  if (link != nullptr && link->GetShadowSetting() > 0) AimShadowCamera(*link);
  if (attached_) {
    Vec3 camera;
    // Without a car camera (a garage level) the light stays where it was.
    if (link != nullptr && link->GetCarCameraPosition(&camera)) {
      // x and z are relative to the car camera but offset_.y is an absolute height: camera (100,
      // 5, 40) with offset (10, 50, -20) gives (110, 50, 20). Only the light moves; the entity's
      // own position stays.
      light_.position = Vec3(camera.x + offset_.x, offset_.y, camera.z + offset_.z);
      CopyInto(light_.record.position, light_.position);
      CopyInto(light_.record.direction, directionValues_);
      MarkChanged();
      if (kovo::ext::LightMgr* manager = kovo::ext::LightMgr::Get()) manager->SetDirty(1);
    }
  }
  if (palette_ != nullptr && link != nullptr) link->SetLightPalette(palette_);
}

// --- LightShaftEntity ---

void LightShaftEntity::Init() {
  GameEntity::Init();
  GetParamFloat("ScreenRadius", screenRadius_);
  GetParamVec3("ColorFrom", colourFrom_);
  GetParamVec3("ColorTo", colourTo_);
  SetUpdateEnabled(true);
  // Kept separately because FollowCamera overwrites the entity's position.
  initialPosition_ = GetPosition();
}

void LightShaftEntity::FollowCamera() {
  GameLevel* level = GameLevel::GetCurrent();
  kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr;
  if (camera == nullptr) return;
  const Vec3& c = camera->GetPosition();
  SetPosition(Vec3(c.x + offset_.x, offset_.y, c.z + offset_.z));
}

void LightShaftEntity::SetAttachedToCamera(bool attached) {
  attached_ = attached;
  // Uses offset_ at once, so SetOffset belongs before this call; otherwise the old offset holds
  // until the next Update.
  if (attached_) FollowCamera();
}

void LightShaftEntity::Update() {
  GameEntity::Update();
  if (attached_) FollowCamera();
}
