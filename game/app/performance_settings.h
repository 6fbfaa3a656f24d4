#pragma once

#include <array>
#include <cstdint>

// The device classes the performance settings are chosen by.
enum class DeviceClass {
  kGeneric,
  kUnsupported,
  kPhone4,
  kPhone4S,
  kPhone5,
  kPhone5C,
  kPhone5S,
  kPhoneNew,
  kPod5,
  kPodNew,
  kPad2,
  kPadMini,
  kPad3,
  kPad4,
  kPadAir,
  kPadMini2,
  kPadNew,
};

// The per-device settings record chosen from the device model at start; the renderers, the
// texture loader and the Flash player read their parts of it.
struct PerformanceSettings {
  static constexpr int32_t kPresetHigh = 27858;
  static constexpr int32_t kPresetLow = 27859;
  static constexpr int32_t kUiLow = 1;
  static constexpr int32_t kUiMedium = 2;
  static constexpr int32_t kUiHigh = 3;

  int32_t textureSettingA = 2;
  int32_t textureSettingB = 3;
  int32_t textureSettingC = 4;
  uint32_t textureBudgetBytes = 120;
  uint8_t textureFlag = 1;
  bool fog = true;
  int32_t shadowQuality = 3;
  int32_t paraboloidMapWidth = 512;
  int32_t paraboloidMapHeight = 512;
  int32_t shadowMapWidth = 512;
  int32_t shadowMapHeight = 512;
  float roadReflectionScale = 0.25f;
  int32_t licenseTargetWidth = 256;
  int32_t licenseTargetHeight = 256;
  int32_t driverOption = 0;
  int32_t secondaryShadowSetting = 2;
  // The renderers' switches by number: optionBytes[n] is option byte n (1 to 14; 0 is unused).
  std::array<bool, 15> optionBytes{false, false, true, false, true, true, true, true,
                                   false, true, true, true, false, false, false};
  int32_t renderPreset = 0;
  int32_t screenDensity = 163;
  // 0 x 0: the screen's own size.
  int32_t renderWidth = 0;
  int32_t renderHeight = 0;
  float flashScale = 1.0f;
  int32_t flashCacheWidth = 1024;
  int32_t flashCacheHeight = 1024;
  // The device classes whose Flash drawing samples one texture per batch.
  bool singleTextureUi = false;
  bool singleTextureDevice = false;
  int32_t uiQuality = kUiHigh;
  bool linearDepth = false;
  bool roadReflection = true;
  bool paraboloidReflection = true;
  int32_t detailSettingA = 3;
  bool hdr = false;
  bool hdrCompanion = false;
  bool buildingsReflections = true;
  bool garageCubemapReflections = false;
  bool garageHighQualityReflections = false;
  bool lowEnd = false;
  bool lowEndPostEffects = false;
  // The world objects' switches: shadow maps (decorations cast shadows only with them), car
  // effects, breakables, lens flares, and the anisotropy level of the road textures.
  bool shadowMaps = true;
  bool carEffects = true;
  bool breakables = true;
  bool lensFlares = true;
  // The best nitro boost switches the car's particle material to its nitro look.
  bool nitroMaterial = true;
  int32_t textureAnisotropy = 1;
  int32_t detailSettingB = 0;
  int32_t detailSettingC = 0;
  bool preloadSounds = true;
  bool deviceSupported = true;
  bool lastOption = true;

  // The renderers' switches by their option byte.
  static constexpr int kPostEffectsOption = 1;
  static constexpr int kPhysicsModeOption = 2;
  static constexpr int kFxaaOption = 3;
  static constexpr int kRadialBlurOption = 8;
  static constexpr int kLightShaftsOption = 9;
  static constexpr int kParticlesOption = 10;
  static constexpr int kDirectionalShaftsOption = 14;
  // Anti-aliased edges of the Flash player's shapes.
  static constexpr int kFlashShapeEdgesOption = 4;
  bool FlashShapeEdges() const { return optionBytes[kFlashShapeEdgesOption]; }
  // The textures one Flash batch may use: 1 when either single-texture setting is set, else 4.
  int32_t FlashTexturesPerBatch() const { return singleTextureUi || singleTextureDevice ? 1 : 4; }
  bool PostEffects() const { return optionBytes[kPostEffectsOption]; }
  bool Fxaa() const { return optionBytes[kFxaaOption]; }
  // The physics world's mode: 2 when set, else 1.
  int32_t PhysicsMode() const { return optionBytes[kPhysicsModeOption] ? 2 : 1; }
  bool RadialBlur() const { return optionBytes[kRadialBlurOption]; }
  bool LensFlaresAndShafts() const { return lensFlares && optionBytes[kLightShaftsOption]; }
  bool Particles() const { return optionBytes[kParticlesOption]; }
  bool DirectionalLightShafts() const { return optionBytes[kDirectionalShaftsOption]; }
  bool Shadows() const { return shadowQuality > 0; }
};

// The class of a device model text ("iPhone5,2", "iPad2,5", a machine name, ...).
DeviceClass ClassifyDeviceModel(const char* model);
// Defaults, then the settings of the model's class.
void SetupPerformanceSettings(PerformanceSettings& settings, const char* model);
void ApplyDeviceClass(PerformanceSettings& settings, DeviceClass deviceClass);
// The renderers' quality level: 1 on low-end devices, else 4.
int32_t GetRenderQualityLevel(const PerformanceSettings& settings);
