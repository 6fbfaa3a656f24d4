// The level's frame steps over its render-side entities: the occluders offered to the scene
// manager, and the sun's lens flare placed at the sun light and drawn.

#include <algorithm>
#include <cmath>

#include "engine/scene/camera.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/painter.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"
#include "game/level/light_entity.h"
#include "game/level/render_entities.h"
#include "engine/video/material.h"
#include "engine/video/shader_parameter.h"
#include "libs/orlet/database.h"

namespace {

// Occluders smaller than this on screen (pixels) hide too little to be worth testing.
constexpr float kMinOccluderPixels = 150.0f;

// Order is preference: FindFirst takes the first name that yields an entity, so the MAIN light
// wins when both exist.
constexpr const char* kSunLights[] = {"Lightshaft_light_MAIN", "Lightshaft_light_HILLS"};
constexpr const char* kSunFlares[] = {"FX_LensFlare_MAIN", "FX_LensFlare_HILLS"};

// Tries the names in array order and returns the first entity that casts to T; a name that yields
// no T is passed over. A null database and a list without a match both give null, so callers need
// one check only.
template <class T, size_t N>
T* FindFirst(orlet::Database* database, const char* const (&names)[N]) {
  if (database == nullptr) return nullptr;
  for (const char* name : names) {
    if (T* found = kovo::TypeCast<T>(database->FindEntityByName(kovo::String(name)))) return found;
  }
  return nullptr;
}

// The shaft direction's scale from screen-space units.
constexpr float kShaftDirectionScale = 0.0125f;
// How far ahead of the camera, and towards the sun, the directional shafts' reference point lies.
constexpr float kShaftAhead = 30.0f;
constexpr float kShaftTowardsSun = 10.0f;
// How far along the light's direction the radial shafts' radius is measured.
constexpr float kShaftRadiusReach = 500.0f;
// The radial intensity's rate towards its target, per second of frame time.
constexpr float kShaftIntensityRate = 0.25f;
constexpr float kSmallW = 1.1920929e-7f;

// A projected point before the divide; w is kept so that ToScreen can decide whether dividing is
// possible.
struct Clip {
  float x, y, z, w;
};

// p * M with w = 1, keeping w (row vectors, as the engine's matrices).
Clip Project(const kovo::math::Matrix4& m, const kovo::math::Vec3& p) {
  const float* e = m.m;
  return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
          p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14], p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15]};
}

// Divided by w unless w is too close to 0 to divide by.
kovo::math::Vec3 ToScreen(const Clip& c) {
  // The test is on the magnitude, so a negative w is divided by as well, which flips the signs of
  // x and y. UpdateRadialShafts masks that case with its facing test.
  if (std::fabs(c.w) > kSmallW) return {c.x / c.w, c.y / c.w, c.z / c.w};
  return {c.x, c.y, c.z};
}

// The count both sizes the value and picks its type through kTypes[count - 1], so it must be 1 to
// 4: a count of 2 sends a vec2. The array must hold at least that many floats.
bool SetFloats(kovo::video::Material* material, int32_t pass, const char* name, float* values, int32_t count) {
  static const kovo::video::UniformType kTypes[] = {kovo::video::kUniformFloat, kovo::video::kUniformVec2,
                                                    kovo::video::kUniformVec3, kovo::video::kUniformVec4};
  return SetPostEffectParameter(material, pass, name, kovo::video::ShaderParameter(kTypes[count - 1], 1, values));
}

}  // namespace

LightEntity* GameLevel::FindSunLight() const { return FindFirst<LightEntity>(GetDatabase(), kSunLights); }

// Finds the shafts' screen direction by projecting two points and subtracting them. It reads
// lightShaftIntensity_ but does not advance it; UpdateRadialShafts does that. Without the
// material, camera or sun, the parameters keep their last values.
void GameLevel::UpdateDirectionalShafts() {
  kovo::video::Material* hdr = postEffects_[kPostHdr].get();
  kovo::scene::Camera* camera = GetCamera();
  LightEntity* sun = FindSunLight();
  if (hdr == nullptr || camera == nullptr || sun == nullptr) return;
  camera->Update();
  const kovo::math::Vec3 eye = camera->GetPosition();
  const kovo::math::Vec3 forward = camera->GetForward();
  // The light's own position: a light riding with the camera is not at its entity's.
  const kovo::math::Vec3 d = (eye - sun->GetLight().position).Normalized();
  const kovo::math::Matrix4& vp = camera->GetViewProjection();
  const kovo::math::Vec3 q = ToScreen(Project(vp, eye + forward * kShaftAhead + d * kShaftTowardsSun));
  // A point straight ahead projects to the same x and y at any depth, so subtracting this one
  // leaves only the sideways shift that d causes. A shift of 0.4 in x gives 0.4 * 0.0125 = 0.005
  // for passes 2 and 11, and 0.0025 for pass 1.
  const kovo::math::Vec3 look = ToScreen(Project(vp, eye + forward));
  float direction[2] = {(q.x - look.x) * kShaftDirectionScale, (q.y - look.y) * kShaftDirectionScale};
  float half[2] = {direction[0] * 0.5f, direction[1] * 0.5f};
  SetFloats(hdr, 1, "light_dir", half, 2);
  SetFloats(hdr, 2, "light_dir", direction, 2);
  SetFloats(hdr, 11, "light_dir", direction, 2);
  const float* front = sun->GetLight().record.diffuse;
  float color[3] = {front[0] * lightShaftIntensity_, front[1] * lightShaftIntensity_, front[2] * lightShaftIntensity_};
  SetFloats(hdr, 11, "light_color", color, 3);
  sun->MarkChanged();
}

// Moves the shaft intensity towards its target, then hands the sun's screen position, radius and
// colours to the material. The intensity moves before the early return, so it keeps its pace while
// the sun, camera or material is absent.
void GameLevel::UpdateRadialShafts(uint32_t frameMs) {
  // A 16 ms frame gives a step of 0.25 * 16 / 1000 = 0.004, so going from 0 to 1 takes four
  // seconds. The min and max below stop exactly at the target instead of swinging around it.
  const float step = kShaftIntensityRate * static_cast<float>(frameMs) / 1000.0f;
  if (lightShaftIntensity_ < lightShaftTarget_) {
    lightShaftIntensity_ = std::min(lightShaftIntensity_ + step, lightShaftTarget_);
  } else {
    lightShaftIntensity_ = std::max(lightShaftIntensity_ - step, lightShaftTarget_);
  }
  kovo::video::Material* hdr = postEffects_[kPostHdr].get();
  kovo::scene::Camera* camera = GetCamera();
  LightEntity* sun = FindSunLight();
  if (hdr == nullptr || camera == nullptr || sun == nullptr) return;
  camera->Update();
  const kovo::math::Matrix4& vp = camera->GetViewProjection();
  const kovo::math::Vec3 position = sun->GetLight().position;
  const float* along = sun->GetLight().record.direction;
  const kovo::math::Vec3 reach = position + kovo::math::Vec3(along[0], along[1], along[2]) * kShaftRadiusReach;
  const kovo::math::Vec3 light = ToScreen(Project(vp, position));
  const kovo::math::Vec3 moved = ToScreen(Project(vp, reach));
  // Halved because the position below is also scaled by 0.5 when it goes from -1..1 to 0..1:
  // points 0.8 apart give a radius of 0.4, and a light at x = 0.2 lands at 0.6. The light_pos
  // parameter takes the unmapped 0.2.
  const float radius = 0.5f * std::hypot(moved.x - light.x, moved.y - light.y);
  float posRadius[4] = {light.x * 0.5f + 0.5f, light.y * 0.5f + 0.5f, light.z, radius};
  SetFloats(hdr, 0, "light_pos_radius", posRadius, 4);
  float pos[2] = {light.x, light.y};
  for (int32_t pass : {1, 2, 11}) SetFloats(hdr, pass, "light_pos", pos, 2);
  // 1 only while the light is strictly in front of the camera's plane. Otherwise the colours and
  // the inner intensity are sent as zeros, which overwrites the last frame's values; skipping the
  // calls would leave the old glow in place.
  const float v = kovo::math::Dot(camera->GetForward(), position - camera->GetPosition()) > 0.0f ? 1.0f : 0.0f;
  const float* front = sun->GetLight().record.diffuse;
  const float* back = sun->GetLight().record.ambient;
  float inner[4] = {front[0] * v, front[1] * v, front[2] * v, lightShaftIntensity_ * v};
  float outer[3] = {back[0] * v, back[1] * v, back[2] * v};
  SetFloats(hdr, 11, "light_color_inner", inner, 4);
  SetFloats(hdr, 11, "light_color_outer", outer, 3);
  sun->MarkChanged();
}

// Offers the large enough, visible boxes to the scene manager and records each in frameOccluders_.
// RemoveOccluders must run before the next call: the clear here forgets the old shapes without
// taking them back from the manager.
void GameLevel::AddOccluders() {
  frameOccluders_.clear();
  kovo::scene::Camera* camera = GetCamera();
  if (sceneMgr_ == nullptr || camera == nullptr || !sceneMgr_->IsOcclusionCulling()) return;
  camera->Update();
  const float screenHeight = static_cast<float>(kovo::scene::GetScreenInfo().height);
  const float ratio = camera->GetViewRatio();
  // The field of view is treated as horizontal and turned into the vertical half angle, to match
  // the screen height used below. At 90 degrees and a 16:9 ratio, tanHalf is 1 / 1.778 = 0.5625. A
  // ratio of 0 or less counts as 1.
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
    // The size tested is the sphere's projected diameter. With height 720, radius 5 and tanHalf
    // 0.5625, a distance of 40 gives 160 pixels and is kept, while 50 gives 128 and is skipped.
    const float distance = (centre - camera->GetPosition()).Length();
    // A camera at the centre is inside the box: it covers the whole screen.
    const float pixels = distance > 0.0f && tanHalf > 0.0f ? screenHeight * radius / (tanHalf * distance)
                                                           : kMinOccluderPixels;
    // Written as a negated >= so that a NaN size is rejected too.
    if (!(pixels >= kMinOccluderPixels)) continue;
    sceneMgr_->AddOccluder(shape);
    frameOccluders_.push_back(shape);
  }
}

// Takes back exactly the shapes AddOccluders recorded, even if occluders_ has changed since. The
// record holds plain pointers, so the shapes must live until this runs.
void GameLevel::RemoveOccluders() {
  if (sceneMgr_ != nullptr) {
    for (kovo::scene::BoxOccluder* shape : frameOccluders_) sceneMgr_->RemoveOccluder(shape);
  }
  frameOccluders_.clear();
}

// Returns the sun light, not the flare: a level with a sun but no flare entity still lets the
// callers go on. Light and flare are looked up separately, so their names need not match in
// suffix.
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

// Creates the flare manager on the first step with the setting on, even if no sun is found.
// RenderLensFlares does not create it, so nothing is drawn before this has run once.
void GameLevel::UpdateLensFlares(uint32_t stepMs) {
  if (!lensFlareSetting_) return;
  if (lensFlares_ == nullptr) lensFlares_ = std::make_unique<LensFlareMgr>();
  if (PlaceSunFlare() == nullptr) return;
  lensFlares_->Update(stepMs);
}

// Places the flare again so that it follows a sun moved since the last step, then advances the
// manager by the frame time before drawing.
void GameLevel::RenderLensFlares(uint32_t frameMs) {
  if (!lensFlareSetting_ || lensFlares_ == nullptr || PlaceSunFlare() == nullptr) return;
  lensFlares_->Update(frameMs);
  lensFlares_->Draw();
  if (kovo::video::Painter* painter = lensFlares_->GetPainter()) painter->Flush();
}
