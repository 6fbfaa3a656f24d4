// The level's frame steps over its render-side entities: the occluders offered to the scene
// manager, and the sun's lens flare placed at the sun light and drawn.

#include <cmath>

#include "engine/scene/camera.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/painter.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"
#include "game/level/light_entity.h"
#include "game/level/render_entities.h"
#include "libs/orlet/database.h"

namespace {

// Occluders smaller than this on screen (pixels) hide too little to be worth testing.
constexpr float kMinOccluderPixels = 150.0f;

constexpr const char* kSunLights[] = {"Lightshaft_light_MAIN", "Lightshaft_light_HILLS"};
constexpr const char* kSunFlares[] = {"FX_LensFlare_MAIN", "FX_LensFlare_HILLS"};

template <class T, size_t N>
T* FindFirst(orlet::Database* database, const char* const (&names)[N]) {
  if (database == nullptr) return nullptr;
  for (const char* name : names) {
    if (T* found = kovo::TypeCast<T>(database->FindEntityByName(kovo::String(name)))) return found;
  }
  return nullptr;
}

}  // namespace

void GameLevel::AddOccluders() {
  frameOccluders_.clear();
  kovo::scene::Camera* camera = GetCamera();
  if (sceneMgr_ == nullptr || camera == nullptr || !sceneMgr_->IsOcclusionCulling()) return;
  camera->Update();
  const float screenHeight = static_cast<float>(kovo::scene::GetScreenInfo().height);
  const float ratio = camera->GetViewRatio();
  const float halfVertical = std::atan(std::tan(0.5f * camera->GetFov()) / (ratio > 0.0f ? ratio : 1.0f));
  const float tanHalf = std::tan(halfVertical);
  for (GameEntity* entity : occluders_) {
    Occluder* occluder = kovo::TypeCast<Occluder>(entity);
    kovo::scene::BoxOccluder* shape = occluder != nullptr ? occluder->GetShape() : nullptr;
    if (shape == nullptr) continue;
    kovo::math::Vec3 centre;
    float radius = 0.0f;
    shape->GetBoundingSphere(&centre, &radius);
    if (camera->GetFrustum().TestSphere(centre, radius) == kovo::scene::Frustum::kOutside) continue;
    const float distance = (centre - camera->GetPosition()).Length();
    // A camera at the centre is inside the box: it covers the whole screen.
    const float pixels = distance > 0.0f && tanHalf > 0.0f ? screenHeight * radius / (tanHalf * distance)
                                                           : kMinOccluderPixels;
    if (!(pixels >= kMinOccluderPixels)) continue;
    sceneMgr_->AddOccluder(shape);
    frameOccluders_.push_back(shape);
  }
}

void GameLevel::RemoveOccluders() {
  if (sceneMgr_ != nullptr) {
    for (kovo::scene::BoxOccluder* shape : frameOccluders_) sceneMgr_->RemoveOccluder(shape);
  }
  frameOccluders_.clear();
}

LightEntity* GameLevel::PlaceSunFlare() {
  orlet::Database* database = GetDatabase();
  LightEntity* sun = FindFirst<LightEntity>(database, kSunLights);
  if (sun == nullptr) return nullptr;
  if (LensFlareEntity* flare = FindFirst<LensFlareEntity>(database, kSunFlares)) {
    flare->SetPosition(sun->GetPosition());
    flare->SetAttached(false);
  }
  return sun;
}

void GameLevel::UpdateLensFlares(uint32_t stepMs) {
  if (!lensFlareSetting_) return;
  if (lensFlares_ == nullptr) lensFlares_ = std::make_unique<LensFlareMgr>();
  if (PlaceSunFlare() == nullptr) return;
  lensFlares_->Update(stepMs);
}

void GameLevel::RenderLensFlares(uint32_t frameMs) {
  if (!lensFlareSetting_ || lensFlares_ == nullptr || PlaceSunFlare() == nullptr) return;
  lensFlares_->Update(frameMs);
  lensFlares_->Draw();
  if (kovo::video::Painter* painter = lensFlares_->GetPainter()) painter->Flush();
}
