// The level's frame: fog, submission, shadows, reflections, the post-effect chain, scene,
// trails, particles and the statistics pages.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/ext/light_mgr.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/trail_mgr.h"
#include "engine/ps/particle_mgr.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"
#include "engine/text/text_input.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/app/performance_settings.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/light_entity.h"
#include "game/level/material_entity.h"
#include "game/level/racer_entity.h"
#include "libs/orlet/database.h"

namespace {

constexpr const char* kHdrFile = "postfx_HDR.xml";
constexpr const char* kHdrDirectionalFile = "postfx_HDR_Directional_LightShafts.xml";
constexpr const char* kHdrRadialFile = "postfx_HDR_Radial_LightShafts.xml";
constexpr const char* kRadialBlurFile = "postfx_radialblur.xml";
constexpr const char* kFxaaFile = "postfx_fxaa.xml";
constexpr const char* kPixelatedFile = "qf_postfx_pixelated.xml";
constexpr float kColourByteFactor = 0.00392157f;  // 1 / 255
constexpr float kIntenseShafts = 1.0f;
constexpr float kDimShafts = 0.3f;
constexpr int32_t kVignettePass = 9;
constexpr int32_t kVignetteDirectionalPass = 11;
constexpr float kRadialBlurSpeed = 250.0f;  // km/h at full blur
constexpr float kRadialBlurRise = 30.0f;     // a rising blur gains a thirtieth per frame
// Out of gear the blur loses clamp((v - start) / span, 0, 1) of the gear change's value v.
constexpr float kGearFadeStart = 0.5f;
constexpr float kGearFadeSpan = 0.65f;
// The shadow pass's blur target and the full-screen quad drawn after the shadow map.
constexpr const char* kShadowBlurBuffer = "shadowBlurBuffer";
constexpr const char* kShadowBlurFormat = "T565";
constexpr const char* kShadowQuadTechnique = "_postfx_shadow";
// UpdateRadialBlur takes the car's speed into account only while the gameplay view reports this
// sub-state. In any other the target blur is 0.
constexpr int32_t kRacingSubState = 2;
// The paraboloid pass: its target, tag and camera, looking up from 1 unit above the car's node.
constexpr const char* kParaboloidTarget = "ParaboloidReflectionMap";
constexpr const char* kParaboloidTag = "ParaboloidReflection";
constexpr const char* kCarNode = "Car";
// Just under pi, about 179 degrees. The tangent of half the angle stays finite, which it would not
// at a full half turn.
constexpr float kParaboloidFov = 3.1241393f;
constexpr float kParaboloidCullRadius = 5000.0f;
// The garage mirror: its target, and the light whose height it turns under the floor.
constexpr const char* kRoadReflectionTarget = "roadReflectionTarget";
constexpr const char* kGarageLight = "Global_light";
constexpr float kParaboloidClear[4] = {0.15f, 0.15f, 0.15f, 0.0f};
constexpr const char* kGpuParticlesTag = "GPU_Particles";
constexpr float kNightLensDirt = 2.5f;
constexpr float kGameplayLensDirt = 2.0f;
constexpr float kMenuLensDirt = 1.0f;
constexpr float kAmbientOcclusionFactor = 0.5f;

// The names of the category and frustum values the statistics rows show; others show "?".
const char* const kCategoryNames[] = {"Enviroment", "Cars", "Props", "HUD"};
const char* const kCullNames[] = {"INSIDE", "OUTSIDE", "INTERSECTING"};

// N is deduced from the array, so adding a name to a table widens its range without another edit.
// A value at or past the end gives "?" instead of reading out of bounds.
template <size_t N>
const char* NameOf(const char* const (&names)[N], uint32_t value) {
  return value < N ? names[value] : "?";
}

// The scale-0.5, offset-0.5 matrix of projected textures.
kovo::math::Matrix4 BiasMatrix() {
  // Maps clip coordinates from -1..1 to texture coordinates 0..1 by x * 0.5 + 0.5, so -1 gives 0
  // and 1 gives 1. The offsets sit in the translation column and are multiplied by w, so the
  // mapping still holds after the perspective divide.
  kovo::math::Matrix4 bias;
  bias.m[0] = bias.m[5] = bias.m[10] = 0.5f;
  bias.m[12] = bias.m[13] = bias.m[14] = 0.5f;
  return bias;
}

void SetGlobalMatrix(kovo::video::Driver* driver, const kovo::String& name, const kovo::math::Matrix4& matrix) {
  float values[16];
  std::copy(std::begin(matrix.m), std::end(matrix.m), values);
  driver->SetGlobalParameter(name, kovo::video::ShaderParameter(kovo::video::kUniformMat4, 1, values));
}

void SetGlobalFloat(kovo::video::Driver* driver, const kovo::String& name, float value) {
  driver->SetGlobalParameter(name, kovo::video::ShaderParameter(kovo::video::kUniformFloat, 1, &value));
}

// Eases in and out as 3e² - 2e³. With 250 of 1000 ms, e is 0.25 and the result 0.0625 * 2.5 =
// 0.156. The duration must not be zero, and elapsed must lie within it; StepFog checks the end of
// the blend before it calls this.
float Smoothstep(int32_t elapsed, int32_t duration) {
  const float e = static_cast<float>(elapsed) / static_cast<float>(duration);
  return e * e * (3.0f - 2.0f * e);
}

// Truncates rather than rounds, so 0.5 gives 127. A byte scaled by kColourByteFactor still comes
// back unchanged, because that factor lies slightly above 1 / 255: 128 becomes about 128.00004 and
// then 128.
uint32_t ColourByte(float component) {
  const float scaled = component * 255.0f;
  // Written as a negated comparison so that NaN also ends as 0; converting NaN to an integer would
  // be undefined.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// The lengths are compared first, so a prefix does not match. The casts to unsigned char are
// needed because tolower is undefined for the negative values a plain char can hold.
bool EqualsNoCase(const std::string& a, const char* b) {
  const size_t length = std::char_traits<char>::length(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// A post-effect material of a technique file; null (logged) when the technique does not load.
std::unique_ptr<kovo::video::Material> LoadPostEffectMaterial(const char* file) {
  if (kovo::video::GetCurrentDriver() == nullptr) return nullptr;
  auto material = std::make_unique<kovo::video::Material>();
  material->SetTechnique(kovo::String(file));
  // A technique without passes counts as a failed load, so a non-null result has at least one
  // pass. Callers take null as "this effect is absent".
  if (material->GetTechnique() == nullptr || material->GetPassCount() == 0) {
    kovo::log::Print("GameLevel: post effect %s does not load", file);
    return nullptr;
  }
  return material;
}

}  // namespace

bool SetPostEffectParameter(kovo::video::Material* material, int32_t pass, const char* name,
                            const kovo::video::ShaderParameter& value) {
  // A missing material or a pass beyond the technique's last one is refused with false. Callers
  // can therefore set parameters without first checking that the effect was loaded.
  if (material == nullptr || pass < 0 || static_cast<size_t>(pass) >= material->GetPassCount()) return false;
  return material->SetParameter(static_cast<uint32_t>(pass), kovo::String(name), value);
}

void GameLevel::LoadPostEffects(const PerformanceSettings& settings) {
  if (settings.Fxaa()) postEffects_[kPostFxaa] = LoadPostEffectMaterial(kFxaaFile);
  // Loaded whatever the settings say, since the typed code can switch the effect on at any frame
  // through UpdatePixelatedCode.
  postEffects_[kPostPixelated] = LoadPostEffectMaterial(kPixelatedFile);
  if (settings.RadialBlur()) postEffects_[kPostRadialBlur] = LoadPostEffectMaterial(kRadialBlurFile);
  if (settings.hdr) {
    const char* file = settings.DirectionalLightShafts() ? kHdrDirectionalFile : kHdrFile;
    postEffects_[kPostHdr] = LoadPostEffectMaterial(file);
    // Recorded only after a successful load, because SwapHdrTechnique compares against this name
    // to decide whether the wanted technique is already in place.
    if (postEffects_[kPostHdr] != nullptr) hdrFile_ = kovo::String(file);
  }
  directionalShafts_ = settings.DirectionalLightShafts();
  shadowsOn_ = settings.Shadows();
  // Loaded with the level, so that the loading's warm-up links its program and the first frame of
  // shadows does not.
  if (shadowsOn_ && shadowQuadMaterial_ == nullptr && kovo::video::GetCurrentDriver() != nullptr) {
    shadowQuadMaterial_ = LoadPostEffectMaterial(kShadowQuadTechnique);
    // Remembers a failure, so that DrawShadowQuad does not try to load the technique again on each
    // frame.
    shadowQuadFailed_ = shadowQuadMaterial_ == nullptr;
  }
  fogSetting_ = settings.fog;
  roadReflectionSetting_ = settings.roadReflection;
  paraboloidSetting_ = settings.paraboloidReflection;
  garageHighQuality_ = settings.garageHighQualityReflections;
  roadReflectionScale_ = settings.roadReflectionScale;
  plateSize_ = settings.licenseTargetWidth;
  lensFlareSetting_ = settings.LensFlaresAndShafts();
}

// Returns true when the wanted technique is in place afterwards, whether it was already loaded or
// has just been swapped in. On false the previous material and its name are untouched, so the
// frame goes on with the old look.
bool GameLevel::SwapHdrTechnique(const char* file) {
  // A null name, as it is before the first successful load, is turned into an empty string first;
  // building a std::string from a null pointer is undefined.
  if (EqualsNoCase(hdrFile_.IsNull() ? std::string() : std::string(hdrFile_.c_str()), file)) return true;
  const kovo::String name(file);
  if (std::find(failedTechniques_.begin(), failedTechniques_.end(), name) != failedTechniques_.end()) return false;
  std::unique_ptr<kovo::video::Material> material = LoadPostEffectMaterial(file);
  if (material == nullptr) {
    // Keep the loaded one; the file is not tried again every frame.
    failedTechniques_.push_back(name);
    return false;
  }
  // This destroys the old material, to which chain_ may still hold a raw pointer from the last
  // frame. Render therefore runs the swap before BuildChain, which collects the pointers anew.
  postEffects_[kPostHdr] = std::move(material);
  hdrFile_ = kovo::String(file);
  return true;
}

// --- Frame helpers ---

kovo::math::Matrix4 GameLevel::ComputeLightTextureMatrix(const kovo::math::Matrix4& viewProjection, float aspect) {
  // Multiply (a, b) is the column-vector product b a.
  const kovo::math::Matrix4 scale = kovo::math::Matrix4::FromScale(kovo::math::Vec3(aspect, 1.0f, 1.0f));
  // A point goes through the view-projection first, then its x is multiplied by the aspect, and
  // the bias comes last. With an aspect of 2, a clip x of 0.25 becomes 0.5 and then 0.75, while
  // the centre stays at 0.5.
  return kovo::math::Matrix4::Multiply(viewProjection, kovo::math::Matrix4::Multiply(scale, BiasMatrix()));
}

kovo::math::Matrix4 GameLevel::ComputeRoadReflectionMatrix(const kovo::math::Matrix4& viewProjection) {
  // The same projection and bias as for the light texture, without the aspect scale, so the
  // target's full width and height map to 0..1 across the camera's view.
  return kovo::math::Matrix4::Multiply(viewProjection, BiasMatrix());
}

float GameLevel::ComputeOccluderSize(const kovo::math::Vec3& cameraPosition, float fov, float width, float height,
                                     const kovo::math::Vec3& centre, float radius) {
  // The conditions are negated so that NaN is rejected too. The result -1 marks a sphere without a
  // usable size, as opposed to a small positive one.
  if (!(width > 0.0f && height > 0.0f) || !(fov > 0.0f && fov < kovo::math::kPi)) return -1.0f;
  const float distance = (centre - cameraPosition).Length();
  // A sphere that holds the camera hides nothing behind a front face.
  if (!(distance > radius)) return -1.0f;
  // The vertical field of view of the horizontal one over the screen's width / height.
  const float vfov = 2.0f * std::atan(std::tan(fov * 0.5f) * height / width);
  // The sphere's approximate diameter on screen in pixels. On a 1000 x 500 screen with a 90 degree
  // horizontal field of view, tan(vfov / 2) is 0.5, so a radius of 1 at distance 10 gives 500 * 1
  // / (0.5 * 10) = 100.
  return height * radius / (std::tan(vfov * 0.5f) * distance);
}

// --- Fog ---

void GameLevel::SetFog(bool on, int32_t blendMs) {
  // The factor runs between 0 and 1 and scales the alpha of the fog colour. Fog that is being
  // switched off thus stays enabled in the driver until the factor has reached 0.
  fogFactor_.duration = blendMs;
  if (blendMs <= 0) {
    fogFactor_.Snap(on ? 1.0f : 0.0f);
    return;
  }
  fogFactor_.SetTarget(on ? 1.0f : 0.0f);
}

void GameLevel::SetFogColor(uint32_t colour, int32_t blendMs) {
  // Bits 16-23 go to x, 8-15 to y, 0-7 to z and the top byte to w, the same layout
  // GetPackedFogColor writes. 0xFF804000 gives x = 0.502, y = 0.251, z = 0 and w = 1.
  const kovo::math::Quaternion target{static_cast<float>((colour >> 16) & 0xFF) * kColourByteFactor,
                                      static_cast<float>((colour >> 8) & 0xFF) * kColourByteFactor,
                                      static_cast<float>(colour & 0xFF) * kColourByteFactor,
                                      static_cast<float>((colour >> 24) & 0xFF) * kColourByteFactor};
  fogColor_.target = target;
  if (blendMs <= 0) {
    fogColor_.start = fogColor_.current = target;
    fogColor_.running = false;
    return;
  }
  // A new blend starts from the colour shown now, not from the old target, so interrupting a
  // running blend causes no jump.
  fogColor_.start = fogColor_.current;
  fogColor_.duration = blendMs;
  fogColor_.elapsed = 0;
  fogColor_.running = true;
}

// Index 0 holds the near depth and index 1 the far depth. A blend time of zero or less sets both
// at once and stops a running blend, which would otherwise overwrite them in the next StepFog.
void GameLevel::SetFogRange(float nearDepth, float farDepth, int32_t blendMs) {
  fogRange_.target[0] = nearDepth;
  fogRange_.target[1] = farDepth;
  if (blendMs <= 0) {
    for (int i = 0; i < 2; ++i) fogRange_.start[i] = fogRange_.current[i] = fogRange_.target[i];
    fogRange_.running = false;
    return;
  }
  for (int i = 0; i < 2; ++i) fogRange_.start[i] = fogRange_.current[i];
  fogRange_.duration = blendMs;
  fogRange_.elapsed = 0;
  fogRange_.running = true;
}

// Moves three independent blends on by the frame's time: the on/off factor, the colour and the
// range. Render calls it before it reads any of them, so the driver gets this frame's values.
void GameLevel::StepFog(int32_t ms) {
  fogFactor_.StepSmooth(ms);
  if (fogColor_.running) {
    fogColor_.elapsed += ms;
    // Past the end the exact target is assigned. Smoothstep turns back down for ratios above 1, so
    // a long frame must not reach it.
    if (fogColor_.elapsed >= fogColor_.duration) {
      fogColor_.current = fogColor_.target;
      fogColor_.running = false;
    } else if (fogColor_.elapsed > 0) {
      const float s = Smoothstep(fogColor_.elapsed, fogColor_.duration);
      fogColor_.current = {fogColor_.start.x * (1 - s) + fogColor_.target.x * s,
                           fogColor_.start.y * (1 - s) + fogColor_.target.y * s,
                           fogColor_.start.z * (1 - s) + fogColor_.target.z * s,
                           fogColor_.start.w * (1 - s) + fogColor_.target.w * s};
    }
  }
  if (fogRange_.running) {
    fogRange_.elapsed += ms;
    if (fogRange_.elapsed >= fogRange_.duration) {
      for (int i = 0; i < 2; ++i) fogRange_.current[i] = fogRange_.target[i];
      fogRange_.running = false;
    } else if (fogRange_.elapsed > 0) {
      const float s = Smoothstep(fogRange_.elapsed, fogRange_.duration);
      for (int i = 0; i < 2; ++i) fogRange_.current[i] = fogRange_.start[i] * (1 - s) + fogRange_.target[i] * s;
    }
  }
}

// Either part can switch fog off: the blend factor at 0, or a colour whose own alpha is 0.
bool GameLevel::IsFogOn() const { return fogFactor_.current > 0.0f && fogColor_.current.w > 0.0f; }

uint32_t GameLevel::GetPackedFogColor() const {
  // The colour's alpha byte is scaled by the fog factor and truncated: a full alpha of 255 at a
  // factor of 0.5 gives 127. The clamp keeps the product within a byte, so it cannot spill out of
  // the top eight bits.
  const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(ColourByte(fogColor_.current.w)) *
                                               std::clamp(fogFactor_.current, 0.0f, 1.0f));
  return (alpha << 24) | (ColourByte(fogColor_.current.x) << 16) | (ColourByte(fogColor_.current.y) << 8) |
         ColourByte(fogColor_.current.z);
}

// --- Post-effect and reflection setters ---

void GameLevel::SetLightShaftIntensity(bool intense) { lightShaftTarget_ = intense ? kIntenseShafts : kDimShafts; }

void GameLevel::SetCustomPostEffect(MaterialEntity* material) {
  // Cleared first, so a null entity or one without a technique leaves no custom effect rather than
  // the previous one. chain_ may point at the destroyed material until the next BuildChain, so
  // this must not run between the start and end of the frame's post effects.
  postEffects_[kPostCustom].reset();
  if (material == nullptr) return;
  if (!material->ArePassesLoaded()) material->LoadPasses();
  const kovo::video::RenderTechniquePtr& technique = material->GetMaterial().GetTechniquePtr();
  if (technique == nullptr) {
    kovo::log::Print("GameLevel: custom post effect %s has no technique", material->GetName().c_str());
    return;
  }
  // The slot owns a separate Material on the entity's technique. SetVignette writes to this one
  // when HDR is off.
  auto custom = std::make_unique<kovo::video::Material>();
  custom->SetTechnique(technique);
  postEffects_[kPostCustom] = std::move(custom);
}

void GameLevel::SetVignette(float x, float y, const kovo::math::Vec3& colour) {
  float params[2] = {x, y};
  float rgb[3] = {colour.x, colour.y, colour.z};
  const kovo::video::ShaderParameter vignette(kovo::video::kUniformVec2, 1, params);
  const kovo::video::ShaderParameter tint(kovo::video::kUniformVec3, 1, rgb);
  // With HDR on, the vignette goes to the HDR material alone, even if that material is missing;
  // the custom effect is tried only when HDR is off. Without either, the call does nothing.
  if (hdrOn_) {
    kovo::video::Material* hdr = postEffects_[kPostHdr].get();
    const int32_t pass = directionalShafts_ ? kVignetteDirectionalPass : kVignettePass;
    SetPostEffectParameter(hdr, pass, "vignetting_params", vignette);
    SetPostEffectParameter(hdr, pass, "vignetteColor", tint);
  } else if (kovo::video::Material* custom = postEffects_[kPostCustom].get()) {
    SetPostEffectParameter(custom, 0, "vignetting_params", vignette);
    SetPostEffectParameter(custom, 0, "vignetteColor", tint);
  }
}

void GameLevel::SetReflectionMode(bool on, bool day) {
  // The setting has the last word. CreateReflectionTarget clears it when the target would be
  // smaller than a pixel, and after that a request to turn reflections on has no effect.
  reflectionsOn_ = on && roadReflectionSetting_;
  reflectionTagName_ = kovo::String(day ? kDayReflectionTag : kNightReflectionTag);
  if (sceneMgr_ != nullptr) {
    // Both tags are emptied, since nodes submitted under the mode being left would otherwise stay
    // behind in the scene manager.
    sceneMgr_->Clear(kovo::String(kDayReflectionTag));
    sceneMgr_->Clear(kovo::String(kNightReflectionTag));
  }
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  // 0 stands for "not resolved yet". A missing driver or a negative id ends as 0, and
  // RenderRoadReflections then looks the tag up again.
  reflectionTagId_ = driver != nullptr ? static_cast<uint32_t>(std::max(driver->GetTagId(reflectionTagName_), 0)) : 0;
}

bool GameLevel::LoadBasicReflectionTexture(const kovo::String& name) {
  Game* game = Game::Get();
  if (game == nullptr) return false;
  kovo::video::TexturePtr texture = kovo::video::TextureLoader::GetInstance().Get(name);
  // On failure the game keeps the texture it had, as the setter is reached only with a valid one.
  if (texture == nullptr) {
    kovo::log::Print("GameLevel: basic reflection texture %s not found", name.c_str());
    return false;
  }
  game->SetBasicReflectionTexture(std::move(texture));
  return true;
}

void GameLevel::CreateGarageReflectionTarget() {
  // The garage does not use the tagged road reflection pass. Its mirror image is drawn by
  // RenderGarageMirror into the target of the same name, here at full screen size.
  SetReflectionMode(false, true);
  if (!garageHighQuality_) return;
  const kovo::scene::ScreenInfo screen = kovo::scene::GetScreenInfo();
  CreateReflectionTarget("T888 D16", screen.width, screen.height);
}

void GameLevel::CreateRaceReflectionTarget() {
  if (!garageHighQuality_) return;
  const kovo::scene::ScreenInfo screen = kovo::scene::GetScreenInfo();
  // The fraction is cut off: a width of 1285 at a scale of 0.5 gives 642. A scale small enough to
  // bring either side below 1 makes CreateReflectionTarget turn reflections off.
  const int64_t width = static_cast<int64_t>(static_cast<float>(screen.width) * roadReflectionScale_);
  const int64_t height = static_cast<int64_t>(static_cast<float>(screen.height) * roadReflectionScale_);
  CreateReflectionTarget("T565 D16", width, height);
}

bool GameLevel::CreateReflectionTarget(const char* format, int64_t width, int64_t height) {
  // Below a pixel there is nothing to reflect into: road reflections go off.
  if (width < 1 || height < 1) {
    kovo::log::Print("GameLevel: road reflection target of %lldx%lld; road reflections off",
                     static_cast<long long>(width), static_cast<long long>(height));
    reflectionsOn_ = false;
    // Clearing the setting as well as the current state keeps a later SetReflectionMode from
    // turning the pass on again. LoadPostEffects reads the setting afresh.
    roadReflectionSetting_ = false;
    return false;
  }
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  if (driver == nullptr) return false;
  kovo::video::RenderTargetPtr target = driver->CreateRenderTarget();
  if (target == nullptr ||
      !target->Setup(kovo::String("roadReflectionTarget"), kovo::String(format),
                     {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})) {
    kovo::log::Print("GameLevel: road reflection target %s not made", format);
    return false;
  }
  // The garage and the race share one target name. An existing entry is replaced instead of
  // registered a second time, so look-ups by name find the new size and format.
  if (driver->FindRenderTarget(kovo::String("roadReflectionTarget")) >= 0) {
    driver->ReplaceRenderTarget(target);
  } else {
    driver->RegisterRenderTarget(target);
  }
  return true;
}

// --- The frame ---

void GameLevel::Render() {
  const int64_t start = NowMs();
  renderStats_.clear();
  kovo::scene::Camera* camera = camera_.get();
  // A camera without a field of view draws nothing.
  if (camera == nullptr || !(camera->GetFov() > 0.0f && camera->GetFov() < kovo::math::kPi)) return;
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  kovo::Application* application = kovo::GetApplication();
  // Without an application the frame counts as 0 ms: everything is still drawn, but the blends and
  // effects do not advance.
  const int32_t frameMs = application != nullptr ? static_cast<int32_t>(application->GetElapsedTime().value) : 0;

  // 3. Fog.
  StepFog(frameMs);
  const bool fog = IsFogOn();
  if (driver != nullptr) {
    driver->SetFogEnabled(fog);
    if (fog) {
      const uint32_t packed = GetPackedFogColor();
      driver->SetFog(&packed, fogRange_.current[0], fogRange_.current[1]);
    }
  }
  // 4. The garage mirror.
  RenderGarageMirror(GetRaceLink() != nullptr ? GetRaceLink()->GetGameplay() : nullptr);
  // 5. Lights.
  if (lightMgr_ != nullptr) lightMgr_->Update();
  // 6, 7. Submission.
  if (renderListDirty_) {
    // Sorted only after a change, with the highest priority first. The sort is stable, so entities
    // of equal priority keep their order in the list from one frame to the next.
    renderListDirty_ = false;
    std::stable_sort(renderList_.begin(), renderList_.end(), [](const GameEntity* a, const GameEntity* b) {
      return a->GetRenderPriority() > b->GetRenderPriority();
    });
  }
  SubmitEntities();
  if (driver != nullptr) driver->FlushJobs();
  // 8. Shadows.
  RenderShadows();
  // 9. The licence plate, once per request.
  if (plateRefreshRequested_) {
    // Cleared before the call, so a request raised while the plate is being drawn is kept for the
    // next frame.
    plateRefreshRequested_ = false;
    RenderLicensePlate();
  }
  // 10. Road reflections.
  RenderRoadReflections();
  // 11. Paraboloid reflection.
  RenderParaboloidReflection(GetRaceLink() != nullptr ? GetRaceLink()->GetGameplay() : nullptr);
  // 12. The pixelated code.
  UpdatePixelatedCode();
  // 13. Colour grading, radial blur and the HDR technique.
  LevelGameplayView* gameplay = GetRaceLink() != nullptr ? GetRaceLink()->GetGameplay() : nullptr;
  // This block must come before BuildChain, because UpdateHdrTechnique can replace the HDR
  // material the chain will point to.
  if (postEffectsOn_) {
    // A negative frame time is raised to 0 before the cast; as an unsigned number it would become
    // a huge step.
    colorGrading_.Update(static_cast<uint32_t>(std::max(frameMs, 0)));
    if (radialBlurOn_ && gameplay != nullptr) UpdateRadialBlur();
    UpdateHdrTechnique(gameplay != nullptr, static_cast<uint32_t>(std::max(frameMs, 0)));
  }
  // 14, 15. The post-effect chain.
  BuildChain();
  if (driver != nullptr && !chain_.empty()) driver->BeginPostEffects(chain_, 1);
  // 16. Occluders.
  AddOccluders();
  // 17. Scene and trails.
  if (sceneMgr_ != nullptr) sceneMgr_->Render(0);
  // The occluders are in place only for the main scene's rendering and are taken out straight
  // after it, before the trails and particles.
  RemoveOccluders();
  if (driver != nullptr) driver->FlushJobs();
  if (kovo::TrailMgr* trails = kovo::TrailMgr::GetInstance()) trails->Draw(camera);
  // 18. GPU particles.
  RenderGpuParticles(gameplay);
  // 19. The entities' and the physics world's debug drawing.
  DrawEntityDebug();
  DrawPhysicsDebug();
  // 20. Particles.
  RenderParticles(IsPaused() ? 0 : static_cast<uint32_t>(std::max(frameMs, 0)));
  // 21. Lens flares.
  RenderLensFlares(static_cast<uint32_t>(std::max(frameMs, 0)));
  // 22. Present.
  if (sceneMgr_ != nullptr) {
    // Interned once: the pool look-up would otherwise run every frame.
    static const kovo::String kLod1Tag("lod1");
    sceneMgr_->Clear(kLod1Tag);
  }
  // The same test as at BeginPostEffects, so the two calls stay paired. Nothing between them may
  // change chain_, or a begun chain would be left open.
  if (driver != nullptr && !chain_.empty()) {
    const kovo::math::Matrix4 identity;
    driver->EndPostEffects(&identity);
    driver->FlushJobs();
  }
  // 23, 24. Statistics and time.
  FillRenderPages();
  const int64_t end = NowMs();
  if (end > start) accumulators_.renderMs += end - start;
  timingRequested_ = true;
}

void GameLevel::SubmitEntities() {
  // renderTimes_ runs parallel to the sorted renderList_: entry i is the time in microseconds of
  // entity i. FillRenderPages relies on the same order at the end of the frame.
  renderTimes_.resize(renderList_.size());
  // Without shadows the focused car goes last, even when it has left the list.
  GameEntity* last = !shadowsOn_ ? FocusedCarEntity() : nullptr;
  for (size_t i = 0; i < renderList_.size(); ++i) {
    GameEntity* entity = renderList_[i];
    // Skipped here because it is rendered after the loop; without this the car would be submitted
    // twice.
    if (entity == last) continue;
    const int64_t t0 = kovo::GetTimeUs();
    entity->Render();
    // An entity's Render may add to the list, and the loop then runs past the size renderTimes_
    // was given before it. The check drops those times instead of writing out of bounds.
    if (i < renderTimes_.size()) renderTimes_[i] = kovo::GetTimeUs() - t0;
  }
  if (last != nullptr) last->Render();
}

void GameLevel::RenderShadows() {
  if (sceneMgr_ == nullptr) return;
  // Interned once: the pass runs every frame.
  static const kovo::String tag("shadowmap");
  static const kovo::String kShadowMapTarget("shadowMap");
  static const kovo::String kLightTextureMatrix("LightTextureMatrix");
  static const kovo::String kAmbientOcclusionFactorName("AmbientOcclusionFactor");
  static const kovo::String kAmbientOcclusionPlane("AmbientOcclusionPlane");
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  Game* game = Game::Get();
  kovo::scene::Camera* shadowCamera = game != nullptr ? game->GetShadowCamera() : nullptr;
  // A copy: making the blur buffer below may move the driver's table of targets.
  const kovo::video::RenderTargetPtr target =
      driver != nullptr ? driver->GetRenderTarget(kShadowMapTarget) : nullptr;
  // Without shadows, or without the shadow map and its camera, the pass is skipped.
  if (!shadowsOn_ || shadowCamera == nullptr || target == nullptr) {
    // The nodes submitted for the shadow map are dropped even when the pass is skipped; otherwise
    // they would pile up frame after frame.
    sceneMgr_->Clear(tag);
    return;
  }
  // The camera must be up to date before its view-projection is read below, or the light matrix
  // would not match the shadow map that is about to be drawn.
  if (shadowCamera->IsDirty()) shadowCamera->Update();
  const kovo::scene::ScreenInfo screen = kovo::scene::GetScreenInfo();
  const float aspect = screen.height > 0 ? static_cast<float>(screen.width) / static_cast<float>(screen.height) : 1.0f;
  SetGlobalMatrix(driver, kLightTextureMatrix, ComputeLightTextureMatrix(shadowCamera->GetViewProjection(), aspect));
  SetGlobalFloat(driver, kAmbientOcclusionFactorName, kAmbientOcclusionFactor);
  EnsureShadowBlurBuffer(driver);
  // Starts as the flat ground z = 0 with its normal upwards. The global parameter is written only
  // if the focused car supplies a plane; otherwise it keeps its last value.
  float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  if (focusedCar_ != nullptr && focusedCar_->GetGroundPlane(plane)) {
    driver->SetGlobalParameter(kAmbientOcclusionPlane,
                               kovo::video::ShaderParameter(kovo::video::kUniformVec4, 1, plane));
  }
  // The shadow pass borrows the shared scene manager with culling flags at 0 and the light's
  // camera. Both must be put back at the end, since the later passes of the frame use the same
  // manager.
  const uint32_t flags = sceneMgr_->GetCullFlags();
  sceneMgr_->SetCullFlags(0);
  sceneMgr_->SetCamera(shadowCamera);
  driver->SetRenderTarget(target);
  sceneMgr_->Render(tag);
  sceneMgr_->Clear(tag);
  // Flushed while the shadow map is still the render target, so that the queued work is finished
  // before the target is switched.
  driver->FlushJobs();
  driver->SetRenderTarget(nullptr);
  DrawShadowQuad();
  sceneMgr_->SetCamera(camera_.get());
  sceneMgr_->SetCullFlags(flags);
}

void GameLevel::EnsureShadowBlurBuffer(kovo::video::Driver* driver) {
  static const kovo::String name(kShadowBlurBuffer);
  // Needs both a registered name and a live target, and then does nothing. The call in each shadow
  // pass therefore creates the buffer at most once as long as it stays registered.
  if (driver->FindRenderTarget(name) >= 0 && driver->GetRenderTarget(name) != nullptr) return;
  const PerformanceSettings& settings = GetLevelSettings();
  if (settings.shadowMapWidth < 1 || settings.shadowMapHeight < 1) return;
  kovo::video::RenderTargetPtr target = driver->CreateRenderTarget();
  const kovo::video::RenderTargetSize size{static_cast<uint32_t>(settings.shadowMapWidth),
                                           static_cast<uint32_t>(settings.shadowMapHeight)};
  if (target == nullptr || !target->Setup(name, kovo::String(kShadowBlurFormat), size)) {
    // Creation is tried again with each shadow pass after a failure, but the message is printed
    // only the first time.
    if (!shadowBlurBufferFailed_) kovo::log::Print("GameLevel: %s not made", kShadowBlurBuffer);
    shadowBlurBufferFailed_ = true;
    return;
  }
  driver->RegisterRenderTarget(target);
}

void GameLevel::DrawShadowQuad() {
  Game* game = Game::Get();
  kovo::video::Painter* painter = game != nullptr ? game->GetVertexColourPainter() : nullptr;
  if (painter == nullptr) return;
  // Normally loaded by LoadPostEffects already. This covers a level where that did not happen, and
  // the failed flag limits it to a single attempt.
  if (shadowQuadMaterial_ == nullptr && !shadowQuadFailed_) {
    shadowQuadMaterial_ = LoadPostEffectMaterial(kShadowQuadTechnique);
    shadowQuadFailed_ = shadowQuadMaterial_ == nullptr;
  }
  if (shadowQuadMaterial_ == nullptr) return;
  painter->SetMaterial(*shadowQuadMaterial_);
  // With the identity transform the corners (-1, -1) and (1, 1) are used as they stand and span
  // the whole target, with texture coordinates from 0 to 1.
  painter->SetTransform(kovo::math::Matrix4());
  kovo::video::PainterVertex first, last;
  first.x = -1.0f, first.y = -1.0f, first.u = 0.0f, first.v = 0.0f;
  last.x = 1.0f, last.y = 1.0f, last.u = 1.0f, last.v = 1.0f;
  painter->DrawRect(first, last);
  painter->Flush();
}

void GameLevel::UpdateHdrTechnique(bool gameplay, uint32_t frameMs) {
  kovo::video::Material* hdr = postEffects_[kPostHdr].get();
  if (hdr != nullptr) {
    const bool night = reflectionTagName_ == kNightReflectionTag;
    // Night takes precedence over gameplay: 2.5 at night, otherwise 2 during gameplay and 1
    // outside it. The value goes to the technique's last pass, whichever HDR file is loaded.
    const float dirt = night ? kNightLensDirt : (gameplay ? kGameplayLensDirt : kMenuLensDirt);
    SetPostEffectParameter(hdr, static_cast<int32_t>(hdr->GetPassCount()) - 1, "lensdirtMultiplier",
                           kovo::video::ShaderParameter(kovo::video::kUniformFloat, 1, const_cast<float*>(&dirt)));
  }
  // Without directional shafts the HDR technique chosen at loading stays for good. With them it
  // follows the situation: plain HDR for gameplay at night, radial shafts for gameplay by day, and
  // directional shafts outside gameplay.
  if (!directionalShafts_ || !hdrOn_) return;
  const bool night = reflectionTagName_ == kNightReflectionTag;
  // Each branch swaps only when the file differs (ASCII case ignored).
  if (gameplay && night) {
    SwapHdrTechnique(kHdrFile);
  } else if (gameplay) {
    SwapHdrTechnique(kHdrRadialFile);
    UpdateRadialShafts(frameMs);
  } else {
    SwapHdrTechnique(kHdrDirectionalFile);
    UpdateDirectionalShafts();
  }
}

void GameLevel::UpdateRadialBlur() {
  RacerEntity* car = focusedCar_;
  LevelGameplayView* gameplay = GetRaceLink() != nullptr ? GetRaceLink()->GetGameplay() : nullptr;
  float f = 0.0f;
  if (car != nullptr && gameplay != nullptr && gameplay->GetSubState() == kRacingSubState) {
    // The target is proportional to speed, so 125 km/h gives 0.5 and anything from 250 km/h
    // upwards gives 1.
    f = std::clamp(car->GetSpeed() / kRadialBlurSpeed, 0.0f, 1.0f);
  }
  // A rise is spread out while a fall takes effect at once. At full speed the value grows by 1 /
  // 30 per frame, from 0 to 1 in about 30 frames. A small overshoot corrects itself on the next
  // frame, where the target is the lower value again.
  if (f > radialBlurValue_) f = radialBlurValue_ + f / kRadialBlurRise;
  radialBlurValue_ = f;
  if (car != nullptr && car->IsRadialBlurSuppressed()) f = 0.0f;
  f = std::clamp(f, 0.0f, 1.0f);
  // The suppressed value is stored too, so after a suppression the blur climbs again from 0
  // instead of jumping back.
  radialBlurValue_ = f;
  // Out of gear the blur fades with the gear change.
  const bool inGear = car == nullptr || car->IsInGear();
  if (!inGear) {
    // Only the value sent to the shader is reduced, not the stored one, so the blur returns to its
    // level when the car is back in gear. A gear value of 0.825 takes away 0.5, which turns a blur
    // of 0.8 into 0.3.
    const float fade = std::clamp((car->GetGearShiftValue() - kGearFadeStart) / kGearFadeSpan, 0.0f, 1.0f);
    f = std::clamp(f - fade, 0.0f, 1.0f);
  }
  // One component of the mask is 1 and the later cases override the earlier: x by default, w with
  // particle effects under HDR, then y or z for a car in gear.
  radialBlurMask_ = {1.0f, 0.0f, 0.0f, 0.0f};
  if (gameplay != nullptr && gameplay->HasParticleEffects() && hdrOn_) radialBlurMask_ = {0.0f, 0.0f, 0.0f, 1.0f};
  if (car != nullptr && inGear) {
    float bestBoost = 0.0f;
    if (globalParams_ != nullptr) globalParams_->GetParamFloat(kovo::String("Nitro_Best_Boost"), bestBoost);
    // An exact comparison: z is chosen only when the current boost equals the parameter to the
    // last bit. If the parameter is absent, the boost is compared with 0.
    radialBlurMask_ = car->GetCurrentBoost() != bestBoost ? kovo::math::Quaternion{0.0f, 1.0f, 0.0f, 0.0f}
                                                                : kovo::math::Quaternion{0.0f, 0.0f, 1.0f, 0.0f};
  }
  kovo::video::Material* blur = postEffects_[kPostRadialBlur].get();
  radialBlurUniform_ = f;
  float factor = f;
  float mask[4] = {radialBlurMask_.x, radialBlurMask_.y, radialBlurMask_.z, radialBlurMask_.w};
  // Both passes take the strength but only the second takes the mask. Without the radial blur
  // material these calls do nothing.
  SetPostEffectParameter(blur, 0, "factor", kovo::video::ShaderParameter(kovo::video::kUniformFloat, 1, &factor));
  SetPostEffectParameter(blur, 1, "factor", kovo::video::ShaderParameter(kovo::video::kUniformFloat, 1, &factor));
  SetPostEffectParameter(blur, 1, "mask", kovo::video::ShaderParameter(kovo::video::kUniformVec4, 1, mask));
}

void GameLevel::RenderRoadReflections() {
  if (sceneMgr_ == nullptr) return;
  if (!reflectionsOn_) {
    // What was submitted for the reflection this frame is thrown away, as with the shadow map, so
    // that it does not build up while the pass is off.
    sceneMgr_->Clear(reflectionTagName_);
    return;
  }
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  const kovo::video::RenderTargetPtr* target =
      driver != nullptr ? &driver->GetRenderTarget(kovo::String("roadReflectionTarget")) : nullptr;
  // Without its target the pass is skipped.
  if (target == nullptr || *target == nullptr) {
    sceneMgr_->Clear(reflectionTagName_);
    return;
  }
  // The id is looked up by name once and kept, for the case where SetReflectionMode ran before the
  // driver could supply it.
  if (reflectionTagId_ == 0) reflectionTagId_ = static_cast<uint32_t>(std::max(driver->GetTagId(reflectionTagName_), 0));
  // Brought up to date before the matrix is taken, so that the projected reflection and the scene
  // drawn into the target share one view.
  if (camera_->IsDirty()) camera_->Update();
  driver->SetRenderTarget(*target);
  static const kovo::String kRoadReflectionMatrix("RoadReflectionMatrix");
  SetGlobalMatrix(driver, kRoadReflectionMatrix, ComputeRoadReflectionMatrix(camera_->GetViewProjection()));
  sceneMgr_->Render(static_cast<int32_t>(reflectionTagId_));
  sceneMgr_->Clear(static_cast<int32_t>(reflectionTagId_));
  driver->FlushJobs();
  driver->SetRenderTarget(nullptr);
}

void GameLevel::RenderGarageMirror(LevelGameplayView* gameplay) {
  RacerEntity* car = garageCar_;
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  // Only for the high-quality garage, with a car and outside gameplay; in a race the same target
  // belongs to RenderRoadReflections.
  if (!garageHighQuality_ || gameplay != nullptr || car == nullptr || sceneMgr_ == nullptr || driver == nullptr) return;
  kovo::scene::Model* model = car->GetRenderModel();
  kovo::scene::Node* root = model != nullptr ? model->GetNode(0) : nullptr;
  float plane[4];
  if (root == nullptr || !car->GetGroundPlane(plane)) return;
  const kovo::video::RenderTargetPtr target = driver->GetRenderTarget(kovo::String(kRoadReflectionTarget));
  if (target == nullptr) return;

  // The image across the plane n·x + d = 0: the position reflected, the rotation turned by the
  // shortest arc from n to the up axis, and the model flipped along its own z.
  const kovo::math::Vec3 normal(plane[0], plane[1], plane[2]);
  const kovo::math::Vec3 position = root->GetPosition();
  const kovo::math::Quaternion rotation = root->GetRotation();
  const kovo::math::Vec3 scale = root->GetScale();
  // The point is moved by twice its signed distance along the normal, which must have unit length.
  // For the floor z = 0, a car origin at z = 1 lands at z = -1.
  const kovo::math::Vec3 mirrored = position - normal * (2.0f * (kovo::math::Dot(normal, position) + plane[3]));
  const kovo::math::Quaternion turned =
      kovo::math::Quaternion::Multiply(rotation, kovo::math::Quaternion::FromTo(normal, kovo::math::Vec3::Up));
  // The scale is replaced, not multiplied, so a root scaled otherwise is drawn at size 1 in the
  // mirror. The saved scale comes back with the old position and rotation below.
  root->SetTransform(mirrored, turned, kovo::math::Vec3(1.0f, 1.0f, -1.0f));
  model->UpdateWorldTransforms();

  LightEntity* light = kovo::TypeCast<LightEntity>(
      GetDatabase() != nullptr ? GetDatabase()->FindEntityByName(kovo::String(kGarageLight)) : nullptr);
  const kovo::math::Vec3 lightPosition = light != nullptr ? light->GetPosition() : kovo::math::Vec3();
  // The light is mirrored about z = 0 and not about the car's ground plane. The light manager is
  // then updated so that the mirrored car is lit from the moved position.
  if (light != nullptr) light->SetPosition({lightPosition.x, lightPosition.y, -lightPosition.z});
  if (lightMgr_ != nullptr) lightMgr_->Update();

  if (camera_->IsDirty()) camera_->Update();
  driver->SetRenderTarget(target);
  sceneMgr_->Add(model);
  sceneMgr_->Render(0);
  // This empties the default list of the scene manager, so the mirror must run before
  // SubmitEntities; run later, it would throw away the frame's submitted entities.
  sceneMgr_->Clear(0);
  driver->FlushJobs();
  driver->SetRenderTarget(nullptr);

  // Undoes everything changed for the mirror: the light, the root's transform and the model's
  // world transforms. Render updates the light manager again right after this method, which brings
  // the restored light into effect.
  if (light != nullptr) light->SetPosition(lightPosition);
  root->SetTransform(position, rotation, scale);
  model->UpdateWorldTransforms();
  sceneMgr_->SetCamera(camera_.get());
}

void GameLevel::RenderParaboloidReflection(LevelGameplayView* gameplay) {
  RacerEntity* car = focusedCar_;
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  if (!paraboloidSetting_ || sceneMgr_ == nullptr || gameplay == nullptr || car == nullptr || driver == nullptr) return;
  const kovo::video::RenderTargetPtr target = driver->GetRenderTarget(kovo::String(kParaboloidTarget));
  if (target == nullptr) return;
  // The view point is the car model's "Car" node: without a model or that node there is none.
  kovo::scene::Model* model = car->GetRenderModel();
  // -1 covers both a car without a model and a model without the node, so the test below needs
  // only one check before it uses the model.
  const int32_t node = model != nullptr ? model->FindNodeIndex(kovo::String(kCarNode)) : -1;
  if (node < 0 || model->GetNode(node) == nullptr) {
    if (!paraboloidSkipLogged_) kovo::log::Print("GameLevel: the focused car has no \"%s\" node; no paraboloid pass", kCarNode);
    paraboloidSkipLogged_ = true;
    return;
  }
  const kovo::math::Vec3 eye = model->GetNode(node)->GetWorldPosition() + kovo::math::Vec3(0.0f, 0.0f, 1.0f);
  target->SetClearColor(kParaboloidClear);
  driver->SetRenderTarget(target);
  static const kovo::String kParaboloidViewMatrix("ParaboloidViewMatrix");
  // The inverse of a pure translation moves the eye to the origin without turning anything: an eye
  // at (10, 5, 2) shifts the world by (-10, -5, -2).
  SetGlobalMatrix(driver, kParaboloidViewMatrix,
                  kovo::math::Matrix4::Inverse(kovo::math::Matrix4::FromTranslation(eye)));
  // Looking up (0, 0, 1) with x as the side axis: the engine's forward axis (-y) turned onto +z.
  kovo::scene::Camera up(eye, kovo::math::Quaternion::FromTo(kovo::math::Vec3(0.0f, -1.0f, 0.0f),
                                                               kovo::math::Vec3(0.0f, 0.0f, 1.0f)));
  up.SetFov(kParaboloidFov);
  const kovo::video::RenderTargetSize size = target->GetSize();
  // The viewport takes the target's own size, since it need not match the screen's.
  up.SetViewport(0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
  up.Update();
  const uint32_t flags = sceneMgr_->GetCullFlags();
  float distance = 0.0f;
  if (globalParams_ != nullptr) globalParams_->GetParamFloat("ParaboloidDistance", distance);
  // Only occlusion culling is switched off, the other flags stay. The distance culling is widened
  // for this pass and is 0 in its second value if the parameter is missing.
  sceneMgr_->SetCullFlags(flags & ~kovo::scene::SceneMgr::kCullOcclusion);
  sceneMgr_->SetDistanceCulling(kParaboloidCullRadius, distance);
  sceneMgr_->SetCamera(&up);
  sceneMgr_->Render(kovo::String(kParaboloidTag));
  driver->FlushJobs();
  // The scene manager has been holding a pointer to the local camera, so the level's camera must
  // be set again before this method returns.
  sceneMgr_->SetCamera(camera_.get());
  sceneMgr_->SetCullFlags(flags);
  // Restores the level's fixed constants, not the values found on entry. Code that sets other
  // distance limits would lose them after this pass.
  sceneMgr_->SetDistanceCulling(kSmallObjectCullRadius, kSmallObjectCullDistance);
  driver->SetRenderTarget(nullptr);
  ++paraboloidPasses_;
}

void GameLevel::RenderGpuParticles(LevelGameplayView* gameplay) {
  if (sceneMgr_ == nullptr || gameplay == nullptr || !gameplay->HasParticleEffects() || !hdrOn_) return;
  kovo::scene::Model* model = focusedCar_ != nullptr ? focusedCar_->GetRenderModel() : nullptr;
  if (model == nullptr) return;
  const kovo::String tag(kGpuParticlesTag);
  // The car's model is put under the tag for this one draw and removed again, so the pass holds a
  // single model each frame. Render calls this between the start and end of the post effects, so
  // the particles go through the chain.
  sceneMgr_->AddToTag(tag, model);
  sceneMgr_->Render(tag);
  sceneMgr_->Clear(tag);
  ++gpuParticlePasses_;
}

void GameLevel::UseTextInput() {
  // The source is read anew on each frame, so an input created later is picked up. A missing input
  // or a null text counts as an empty string.
  SetTypedTextSource([] {
    const kovo::text::TextInput* input = kovo::text::TextInput::GetInstance();
    const kovo::String text = input != nullptr ? input->GetText() : kovo::String();
    return text.IsNull() ? std::string() : text.ToStdString();
  });
}

void GameLevel::UpdatePixelatedCode() {
  const std::string text = typedTextSource_ ? typedTextSource_() : std::string();
  const bool now = EqualsNoCase(text, kPixelatedCode);
  const bool before = EqualsNoCase(lastTypedText_, kPixelatedCode);
  // Toggles only on the frame in which the text becomes the code. While the text stays there
  // nothing more happens; it has to change and be entered again to toggle back.
  if (now && !before) SetPixelated(!IsPixelated());
  lastTypedText_ = text;
}

void GameLevel::BuildChain() {
  // Holds raw pointers to the materials postEffects_ owns, in the order the effects are passed to
  // the driver: HDR, radial blur, custom, FXAA, pixelated. If it stays empty, Render begins no
  // post effects at all.
  chain_.clear();
  if (!postEffectsMaster_ || !postEffectsOn_) return;
  const bool gameplay = GetRaceLink() != nullptr && GetRaceLink()->GetGameplay() != nullptr;
  if (postEffects_[kPostHdr] != nullptr && hdrOn_) chain_.push_back(postEffects_[kPostHdr].get());
  // Radial blur and the custom effect need a running gameplay view, whereas the others can also
  // appear outside it.
  if (postEffects_[kPostRadialBlur] != nullptr && radialBlurOn_ && gameplay) {
    chain_.push_back(postEffects_[kPostRadialBlur].get());
  }
  if (postEffects_[kPostCustom] != nullptr && customPostEffectAllowed_ && gameplay) {
    chain_.push_back(postEffects_[kPostCustom].get());
  }
  if (postEffects_[kPostFxaa] != nullptr && fxaaOn_) chain_.push_back(postEffects_[kPostFxaa].get());
  if (postEffects_[kPostPixelated] != nullptr && (pixelatedOverride_ || IsPixelated())) {
    chain_.push_back(postEffects_[kPostPixelated].get());
  }
}

void GameLevel::RenderParticles(uint32_t frameMs) {
  if (particleMgr_ == nullptr || disableParticles_ != 0) return;
  // Render passes 0 ms while the game is paused. The particles are then still drawn, from the
  // current camera, but do not move on in time.
  particleMgr_->Update(frameMs);
  ps::ParticleRenderParams params;
  const kovo::math::Vec3& position = camera_->GetPosition();
  params.position = {position.x, position.y, position.z};
  const kovo::math::Vec3& forward = camera_->GetForward();
  params.front = {forward.x, forward.y, forward.z};
  const kovo::math::Vec3& up = camera_->GetUp();
  params.up = {up.x, up.y, up.z};
  const kovo::math::Vec3& side = camera_->GetSide();
  params.right = {side.x, side.y, side.z};
  camera_->GetViewportSize(&params.viewportWidth, &params.viewportHeight);
  params.fieldOfView = camera_->GetFov();
  params.orthographic = camera_->IsOrthographic();
  particleMgr_->Render(params);
  ++particleFrames_;
}

void GameLevel::FillCategoryPage(kovo::StatPage& page, uint8_t category) {
  uint32_t visible = 0;
  // Counted in a pass of its own, because both the row count and the summary row come before the
  // detail rows. The detail loop uses the same filter, so the numbers agree.
  for (const RenderStat& stat : renderStats_) visible += stat.category == category && stat.shown != 0 ? 1 : 0;
  page.BeginFrame();
  // Capped at 65535, as the count is a 16-bit number; 65536 would wrap to 0.
  page.SetRowCount(static_cast<uint16_t>(std::min<uint32_t>(visible, 0xFFFF)));
  // The summary row: the category's name, draw calls, triangles, visible instances.
  page.NewRow().WriteCString(NameOf(kCategoryNames, category)).WriteUInt(0).WriteUInt(0).WriteUInt(visible);
  for (const RenderStat& stat : renderStats_) {
    if (stat.category != category || stat.shown == 0) continue;
    page.NewRow()
        .WriteString(stat.name)
        .WriteEmpty()
        .WriteUInt(0)
        .WriteUInt(0)
        .WriteCString(NameOf(kCullNames, stat.cull))
        .WriteFloat(0.0f)
        .WriteEmpty();
  }
  page.EndFrame();
}

void GameLevel::FillRenderPages() {
  for (uint32_t category = 0; category < kRenderPage; ++category) {
    if (pages_[category].IsSubscribed()) {
      FillCategoryPage(pages_[category], static_cast<uint8_t>(category));
      // At most one page is filled per frame. The first subscribed category wins, and the page of
      // entity times is reached only when no category page is subscribed.
      return;
    }
  }
  kovo::StatPage& page = pages_[kRenderPage];
  if (!page.IsSubscribed()) return;
  page.BeginFrame();
  page.SetRowCount(static_cast<uint16_t>(std::min<size_t>(renderList_.size(), 0xFFFF)));
  // Bounded by both lists, since renderList_ can have changed after SubmitEntities set the size of
  // renderTimes_.
  for (size_t i = 0; i < renderList_.size() && i < renderTimes_.size(); ++i) {
    const kovo::String className = renderList_[i]->GetClassName();
    page.NewRow()
        .WriteString(renderList_[i]->GetName())
        .WriteString(className.IsNull() ? kovo::String("") : className)
        .WriteInt64(renderTimes_[i]);
  }
  page.EndFrame();
}


GameEntity* GameLevel::FocusedCarEntity() const { return focusedCar_; }

bool GameLevel::IsPixelated() const {
  // The game's flag is the one that counts when there is a game; pixelated_ is used only without
  // one. SetPixelated writes both, so they agree after a change made through it.
  const Game* game = Game::Get();
  return game != nullptr ? game->IsPixelated() : pixelated_;
}

void GameLevel::SetPixelated(bool on) {
  if (Game* game = Game::Get()) game->SetPixelated(on);
  pixelated_ = on;
}
