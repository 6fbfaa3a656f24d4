/*
 * Draws lens flares as chains of sprites laid along the line from a light's screen position
 * through the screen centre. A definition entity holds the parsed sprite elements, a placed entity
 * refers to one definition and carries the on switch and range, and the manager keeps raw pointers
 * to the placed entities registered with it. At intervals Update sorts the flares and runs the
 * sight tests, while Draw advances the fades and paints in the order the last sort left. Elements
 * have to be loaded by the definition's Init before Draw or WarmUp has anything to paint.
 */
#include "game/level/lens_flare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "engine/core/log.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/sprite.h"
#include "engine/scene/camera.h"
#include "engine/video/painter.h"
#include "game/level/chunk_logic.h"
#include "game/level/game_level.h"
#include "game/level/light_entity.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

using kovo::math::Vec3;

namespace {

LensFlareMgr* g_flares = nullptr;

// A dirty camera is updated first, so that the position and forward vector read by Update and Draw
// are current. The result is null when there is no level or the level has no camera.
kovo::scene::Camera* LevelCamera() {
  GameLevel* level = GameLevel::GetCurrent();
  kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr;
  if (camera != nullptr && camera->IsDirty()) camera->Update();
  return camera;
}

bool FollowsCamera(const LensFlareEntity& entity) {
  return entity.GetDefinition() != nullptr && entity.GetDefinition()->FollowsCamera();
}

bool ShownAndEnabled(const LensFlareEntity& entity) { return entity.IsShown() && entity.IsFlareEnabled(); }

// The element records a definition lists: embedded records or paths to them.
const orlet::DataEntity* ElementRecord(const orlet::Param& param, uint32_t index) {
  if (const orlet::DataEntity* embedded = param.GetEntity(index)) return embedded;
  const orlet::Path* path = param.GetPathAt(index);
  orlet::Database* database = orlet::Database::GetInstance();
  return path != nullptr && database != nullptr ? database->FindEntityByPath(*path) : nullptr;
}

}  // namespace

// --- LensFlareDef ---

int32_t LensFlareDef::BlendingMode(const kovo::String& text) {
  if (SameNameIgnoringCase(text.c_str(), "Additive")) return kModeAdditive;
  if (SameNameIgnoringCase(text.c_str(), "Multiply")) return kModeMultiply;
  return kModeNormal;
}

// Splits at the last blank, so the name may itself contain blanks: "Big Glow 3" gives "Big Glow"
// and 3. Text with no blank, a trailing blank or a frame that is not a whole non-negative number
// fails, and the outputs are written only on success.
bool LensFlareDef::ParseSpriteText(const kovo::String& text, kovo::String* name, int32_t* frame) {
  const std::string whole = text.c_str();
  const size_t space = whole.find_last_of(" \t");
  if (space == std::string::npos || space == 0) return false;
  const std::string number = whole.substr(space + 1);
  if (number.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(number.c_str(), &end, 10);
  // The end pointer must reach the terminator, so "3x" is refused rather than read as 3.
  if (end == number.c_str() || *end != '\0' || value < 0 || value > INT32_MAX) return false;
  const size_t nameEnd = whole.find_last_not_of(" \t", space);
  *name = kovo::String(whole.substr(0, nameEnd + 1).c_str());
  *frame = static_cast<int32_t>(value);
  return true;
}

void LensFlareDef::Init() {
  GameEntity::Init();
  GetParamBool("FollowsCamera", followsCamera_);
  // Clearing first keeps a repeated Init from adding the same elements twice.
  elements_.clear();
  const orlet::Param* list = FindParam(kovo::String("Elements"));
  if (list == nullptr) return;
  kovo::SpriteMgr* sprites = kovo::SpriteMgr::GetInstance();
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const orlet::DataEntity* record = ElementRecord(*list, i);
    if (record == nullptr) continue;
    kovo::String spriteText, blending, spriteName;
    LensFlareElement element;
    record->GetParamString("Sprite", spriteText);
    const bool parsed = ParseSpriteText(spriteText, &spriteName, &element.frame);
    element.sprite = parsed && sprites != nullptr ? sprites->GetSprite(spriteName) : nullptr;
    // Draw uses the sprite and frame without checking them again, so this test is what keeps the
    // list valid. A sprite with 4 frames accepts 0 to 3. When parsing failed the sprite is null
    // and the frame is not looked at.
    if (element.sprite == nullptr ||
        static_cast<size_t>(element.frame) >= element.sprite->GetFrames().size()) {
      kovo::log::Print("%s: flare element %s has no drawable sprite frame \"%s\"; left out", GetName().c_str(),
                       record->GetName().c_str(), spriteText.c_str());
      continue;
    }
    if (record->GetParamString("Blending", blending)) element.blending = BlendingMode(blending);
    record->GetParamFloat("Distance", element.distance);
    record->GetParamFloat("Scale", element.scale);
    elements_.push_back(element);
  }
}

// --- LensFlareEntity ---

LensFlareEntity::~LensFlareEntity() {
  // The manager holds raw pointers and dereferences them in Update and Draw, so the entity has to
  // leave the list before it dies. The manager may already be gone by then.
  if (LensFlareMgr* manager = LensFlareMgr::GetInstance()) manager->RemoveFlare(this);
}

// A parameter that can't be read leaves the earlier value in place. The distance is stored squared
// so that Update can compare squared lengths without a root: 50 is kept as 2500, and flares at
// that distance or beyond fail the test.
void LensFlareEntity::ReadLiveParams() {
  bool enabled = true;
  if (GetParamBool("Enable", enabled)) flareEnabled_ = enabled;
  float distance = 0.0f;
  if (GetParamFloat("MinDist", distance)) maxDistanceSquared_ = distance * distance;
}

void LensFlareEntity::Init() {
  GameEntity::Init();
  ReadLiveParams();
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (GetParamPath("FlareDef", path) && database != nullptr) {
    definition_ = kovo::TypeCast<LensFlareDef>(database->FindEntityByPath(path));
  }
}

void LensFlareEntity::Start() {
  GameEntity::Start();
  SetUpdateEnabled(true);
  SetRenderEnabled(true);
}

// Only these two parameters are read again after a change; the definition is looked up in Init
// alone.
void LensFlareEntity::OnParamChanged(const kovo::String& name) {
  GameEntity::OnParamChanged(name);
  if (SameNameIgnoringCase(name.c_str(), "Enable") || SameNameIgnoringCase(name.c_str(), "MinDist")) ReadLiveParams();
}

// --- LensFlareMgr ---

namespace {

void RestartFade(kovo::EasedValue& fade) {
  fade.from = fade.current = 0.0f;
  fade.to = 1.0f;
  fade.elapsed = 0;
  fade.active = true;
}

}  // namespace

LensFlareMgr::LensFlareMgr() { g_flares = this; }

LensFlareMgr::~LensFlareMgr() {
  // Another manager may have registered itself since, and its pointer must survive this
  // destructor.
  if (g_flares == this) g_flares = nullptr;
}

LensFlareMgr* LensFlareMgr::GetInstance() { return g_flares; }

// Null and already registered entities are ignored, so an entity has at most one entry and one
// fade.
void LensFlareMgr::AddFlare(LensFlareEntity* entity) {
  if (entity == nullptr) return;
  for (const Flare& flare : flares_) {
    if (flare.entity == entity) return;
  }
  Flare flare;
  flare.entity = entity;
  flares_.push_back(flare);
  entity->SetFlareVisible(false);
}

void LensFlareMgr::RemoveFlare(LensFlareEntity* entity) {
  flares_.erase(std::remove_if(flares_.begin(), flares_.end(), [entity](const Flare& f) { return f.entity == entity; }),
                flares_.end());
}

void LensFlareMgr::Update(uint32_t frameMs) {
  // Calls before the interval is reached do nothing. With an interval of 3, the third, sixth and
  // ninth calls would do the work.
  if (++updateCounter_ < kTestInterval) return;
  updateCounter_ = 0;
  lastFrameMs_ = frameMs;
  visibleCount_ = 0;

  kovo::scene::Camera* camera = LevelCamera();
  const Vec3 eye = camera != nullptr ? camera->GetPosition() : Vec3();
  // Shown and enabled flares come first, nearest to the eye leading. The others compare as equal,
  // which keeps the ordering consistent, and the stable sort leaves them in their previous order.
  std::stable_sort(flares_.begin(), flares_.end(), [&eye](const Flare& a, const Flare& b) {
    const bool shownA = ShownAndEnabled(*a.entity), shownB = ShownAndEnabled(*b.entity);
    if (shownA != shownB) return shownA;
    if (!shownA) return false;
    return (a.entity->GetPosition() - eye).LengthSquared() < (b.entity->GetPosition() - eye).LengthSquared();
  });

  if (camera == nullptr || camera->GetFov() == 0.0f) return;
  GameLevel* level = GameLevel::GetCurrent();
  kovo::physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
  const Vec3 forward = camera->GetForward();
  const Vec3 nearPoint = eye + forward * camera->GetNearPlane();
  for (Flare& flare : flares_) {
    LensFlareEntity& entity = *flare.entity;
    // For a definition that follows the camera, the entity's position is already taken as an
    // offset from the eye.
    const Vec3 relative = FollowsCamera(entity) ? entity.GetPosition() : entity.GetPosition() - eye;
    entity.SetFlareVisible(false);
    // Zero or less means beside or behind the camera.
    if (kovo::math::Dot(relative, forward) <= 0.0f) continue;
    if (!(relative.LengthSquared() < entity.GetMaxDistanceSquared())) continue;
    kovo::physics::PhysicsRayHit hit;
    // The ray starts on the near plane instead of at the eye. Without a physics world nothing
    // counts as blocking.
    const bool blocked = world != nullptr && world->RayTest(nearPoint, eye + relative, kRayFilter, kRayFilter, hit,
                                                            Vec3(), Vec3());
    if (blocked) continue;
    entity.SetFlareVisible(true);
    ++visibleCount_;
  }
  for (Flare& flare : flares_) {
    // Hidden flares are held at the start of their fade, so they rise from zero once shown again.
    if (!flare.entity->IsShown()) RestartFade(flare.fade);
  }
}

void LensFlareMgr::Draw() {
  drawn_.clear();
  if (!enabled_ || painter_ == nullptr) return;
  kovo::scene::Camera* camera = LevelCamera();
  if (camera == nullptr || camera->GetFov() == 0.0f) return;
  const kovo::video::Material* current = painter_->GetMaterial();
  // Copied by value because the drawing below goes through the same painter; the copy is put back
  // at the end.
  const kovo::video::Material saved = current != nullptr ? *current : kovo::video::Material();

  LightLevelLink* link = LightLevelLink::Get();
  const bool inGameplay = link != nullptr && link->GetGameplaySubState() >= 0;
  const Vec3 eye = camera->GetPosition();
  const Vec3 forward = camera->GetForward();
  int32_t viewport[4];
  camera->GetViewport(viewport);
  // The screen centre, where the near-plane point ahead of the camera projects.
  const Vec3 centre(0.5f * static_cast<float>(viewport[0] + viewport[2] + 1),
                    0.5f * static_cast<float>(viewport[1] + viewport[3] + 1), 0.0f);

  for (Flare& flare : flares_) {
    LensFlareEntity& entity = *flare.entity;
    const LensFlareDef* definition = entity.GetDefinition();
    if (!entity.IsShown() || !entity.IsFlareEnabled() || definition == nullptr) continue;
    Vec3 position = entity.GetPosition();
    if (definition->FollowsCamera() && inGameplay) {
      // Only x and z move with the eye, while the height comes from the offset alone: eye (10, 2,
      // 5) with offset (100, 50, 0) gives (110, 50, 5).
      position = Vec3(eye.x + entity.GetOffset().x, entity.GetOffset().y, eye.z + entity.GetOffset().z);
    }
    flare.fade.Update(static_cast<int32_t>(lastFrameMs_));
    flare.fade.SetTarget(1.0f);
    // The dot product is the cosine of the angle off the view axis, so a fully faded-in flare 60
    // degrees off has intensity 0.5. The negated comparison below also rejects a NaN.
    const float intensity = flare.fade.current * kovo::math::Dot(forward, (position - eye).Normalized());
    if (!(intensity >= kMinIntensity)) {
      --visibleCount_;
      continue;
    }
    Vec3 point;
    const bool inFront = camera->Project(position, &point);
    const bool onScreen = inFront && point.x >= static_cast<float>(viewport[0]) &&
                          point.x <= static_cast<float>(viewport[2]) && point.y >= static_cast<float>(viewport[1]) &&
                          point.y <= static_cast<float>(viewport[3]) && point.z >= 0.0f && point.z <= 1.0f;
    if (!onScreen) {
      --visibleCount_;
      continue;
    }
    // Cubing makes the flare fall off quickly away from the view axis: 0.5 becomes 0.125, alpha 31
    // and colour 0x1F1F1F1F. The cap at 1 keeps the product within 255.
    const float cube = std::min(intensity, 1.0f) * std::min(intensity, 1.0f) * std::min(intensity, 1.0f);
    const uint32_t alpha = static_cast<uint32_t>(255.0f * cube) & 0xFF;
    const uint32_t colour = alpha << 24 | alpha << 16 | alpha << 8 | alpha;
    for (const LensFlareElement& element : definition->GetElements()) {
      kovo::Sprite::SetRenderMode(element.blending);
      element.sprite->SetColor(colour);
      const float scale = element.scale * kovo::Sprite::GetGlobalScale();
      // Distance 0 sits on the light, 0.5 on the screen centre and 1 at the mirrored point. With
      // the light at x 100 and the centre at 400, distance 1 gives 700.
      const float x = point.x + 2.0f * element.distance * (centre.x - point.x);
      const float y = point.y + 2.0f * element.distance * (centre.y - point.y);
      kovo::SpriteTransform placement;
      placement.m[0] = scale;
      placement.m[4] = scale;
      placement.m[6] = x;
      placement.m[7] = y;
      element.sprite->DrawFrame(*painter_, element.frame, placement);
      drawn_.push_back({&entity, x, y, scale, colour, element.blending});
    }
    // The render mode is set through a static call shared by all sprites, so it is returned to 0
    // after the last element.
    if (!definition->GetElements().empty()) kovo::Sprite::SetRenderMode(0);
  }
  painter_->SetMaterial(saved);
}

// Draws each distinct pair of sprite and blending mode once and returns the number of pairs.
// Elements that differ only in frame, scale or distance share one draw.
int LensFlareMgr::WarmUp() {
  if (painter_ == nullptr) return 0;
  // Far outside any screen: each element's quad covers no pixel.
  constexpr float kOffScreen = -100000.0f;
  const kovo::video::Material* current = painter_->GetMaterial();
  const kovo::video::Material saved = current != nullptr ? *current : kovo::video::Material();
  std::set<std::pair<const kovo::Sprite*, int32_t>> drawn;
  for (const Flare& flare : flares_) {
    const LensFlareDef* definition = flare.entity != nullptr ? flare.entity->GetDefinition() : nullptr;
    if (definition == nullptr) continue;
    for (const LensFlareElement& element : definition->GetElements()) {
      // The insert reports whether the pair is new, so one call both tests and records it.
      if (element.sprite == nullptr || !drawn.insert({element.sprite, element.blending}).second) continue;
      kovo::Sprite::SetRenderMode(element.blending);
      kovo::SpriteTransform placement;
      placement.m[0] = 1.0f;
      placement.m[4] = 1.0f;
      placement.m[6] = kOffScreen;
      placement.m[7] = kOffScreen;
      element.sprite->DrawFrame(*painter_, element.frame, placement);
    }
  }
  // Nothing was drawn, so there is no render mode or material to restore.
  if (drawn.empty()) return 0;
  kovo::Sprite::SetRenderMode(0);
  painter_->SetMaterial(saved);
  painter_->Flush();
  return static_cast<int>(drawn.size());
}
