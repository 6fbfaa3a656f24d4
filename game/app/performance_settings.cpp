/*
 * Picks the graphics settings for a device from its model identifier. SetupPerformanceSettings
 * resets the settings, ClassifyDeviceModel maps the identifier to a DeviceClass, and
 * ApplyDeviceClass writes the values of that class. The Apply helpers set only the fields their
 * class cares about, so the rest keep their defaults and the reset has to come first.
 * GetRenderQualityLevel later reads two of the resulting flags.
 */
#include "game/app/performance_settings.h"

#include <cstddef>
#include <string_view>

namespace {

// Changes only 'A' to 'Z' and does not depend on the locale, which suits plain ASCII identifiers.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

struct ExactModel {
  const char* model;
  DeviceClass deviceClass;
};

// Tablets known by their exact model; other tablets are the newest class.
const ExactModel kExactPads[] = {
    {"iPad2,1", DeviceClass::kPad2},    {"iPad2,2", DeviceClass::kPad2},    {"iPad2,3", DeviceClass::kPad2},
    {"iPad2,4", DeviceClass::kPad2},    {"iPad2,5", DeviceClass::kPadMini}, {"iPad2,6", DeviceClass::kPadMini},
    {"iPad2,7", DeviceClass::kPadMini}, {"iPad3,1", DeviceClass::kPad3},    {"iPad3,2", DeviceClass::kPad3},
    {"iPad3,3", DeviceClass::kPad3},    {"iPad3,4", DeviceClass::kPad4},    {"iPad3,5", DeviceClass::kPad4},
    {"iPad3,6", DeviceClass::kPad4},    {"iPad4,1", DeviceClass::kPadAir},  {"iPad4,2", DeviceClass::kPadAir},
    {"iPad4,4", DeviceClass::kPadMini2}, {"iPad4,5", DeviceClass::kPadMini2},
};

// The three budgets are 20, 50 and 150 MiB.
constexpr int32_t kLowBudgetBytes = 20971520;
constexpr int32_t kMiddleBudgetBytes = 52428800;
constexpr int32_t kHighBudgetBytes = 157286400;
constexpr int32_t kSmallMap = 128;
constexpr int32_t kMiddleShadowMap = 256;
constexpr int32_t kBigFlashCache = 2048;
constexpr float kFlashReferenceHeight = 1024.0f;

void SetTextures(PerformanceSettings& s, int32_t a, int32_t b, int32_t c, uint32_t budget, uint8_t flag) {
  s.textureSettingA = a;
  s.textureSettingB = b;
  s.textureSettingC = c;
  s.textureBudgetBytes = budget;
  s.textureFlag = flag;
}

void SetRenderSize(PerformanceSettings& s, int32_t width, int32_t height) {
  s.renderWidth = width;
  s.renderHeight = height;
}

// Shared by the two lowest classes.
void ApplyLowEnd(PerformanceSettings& s) {
  // This flag alone brings GetRenderQualityLevel down to 1 for these classes.
  s.lowEnd = true;
  s.fog = false;
  s.shadowQuality = 0;
  s.secondaryShadowSetting = 0;
  s.roadReflection = false;
  s.paraboloidReflection = false;
  s.buildingsReflections = false;
  s.detailSettingA = 2;
  s.detailSettingB = 3;
  s.detailSettingC = 2;
}

// Phone4S, Pod5, Pad2 and PadMini.
void ApplyMiddle(PerformanceSettings& s, int32_t density, int32_t width, int32_t height, bool smallMaps) {
  SetTextures(s, 1, 2, 0, kMiddleBudgetBytes, 2);
  s.renderPreset = PerformanceSettings::kPresetHigh;
  s.screenDensity = density;
  SetRenderSize(s, width, height);
  s.uiQuality = PerformanceSettings::kUiMedium;
  // The two tablet classes pass false and keep the default map sizes.
  if (smallMaps) {
    s.paraboloidMapWidth = s.paraboloidMapHeight = kSmallMap;
    s.shadowMapWidth = s.shadowMapHeight = kMiddleShadowMap;
  }
  s.optionBytes[8] = true;
  s.flashCacheWidth = s.flashCacheHeight = kBigFlashCache;
  s.flashScale = kFlashReferenceHeight / static_cast<float>(height);
  s.garageCubemapReflections = true;
  s.fog = true;
  s.shadowQuality = 1;
  s.optionBytes[11] = false;
  s.roadReflection = false;
  // Makes GetRenderQualityLevel answer 1 for these classes even though their preset is
  // kPresetHigh.
  s.lowEndPostEffects = true;
}

// Phone5 and the classes built on it.
void ApplyPhone5(PerformanceSettings& s) {
  // No render size is set here or in ApplyPhone5S, so the classes built on this keep the default
  // one.
  SetTextures(s, 0, 2, 2, kHighBudgetBytes, 2);
  s.renderPreset = PerformanceSettings::kPresetHigh;
  s.screenDensity = 326;
  s.uiQuality = PerformanceSettings::kUiHigh;
  s.optionBytes[1] = true;
  s.optionBytes[8] = true;
  s.garageCubemapReflections = true;
}

void ApplyPhone5S(PerformanceSettings& s) {
  // The base values go in first and the additions follow; a change in ApplyPhone5 therefore
  // reaches the newer phones and pods too.
  ApplyPhone5(s);
  s.hdr = true;
  s.hdrCompanion = true;
  s.garageHighQualityReflections = true;
}

void ApplyPad3(PerformanceSettings& s, int32_t width, int32_t height) {
  SetTextures(s, 0, 2, 2, kHighBudgetBytes, 2);
  s.renderPreset = PerformanceSettings::kPresetHigh;
  SetRenderSize(s, width, height);
  // Integer arithmetic, multiplied before dividing to keep precision: 921 * 33 / 256 gives 118 and
  // 1536 gives 198. Dividing first would turn 921 into 3 * 33 = 99.
  s.screenDensity = height * 33 / 256;
  s.uiQuality = PerformanceSettings::kUiHigh;
  s.optionBytes[8] = true;
  s.garageCubemapReflections = true;
  s.flashCacheWidth = s.flashCacheHeight = kBigFlashCache;
  // Height 1536 gives 1.5 and 921 about 0.9.
  s.flashScale = static_cast<float>(height) / kFlashReferenceHeight;
}

void ApplyPadAir(PerformanceSettings& s, int32_t density) {
  SetTextures(s, 0, 2, 2, kHighBudgetBytes, 2);
  s.renderPreset = PerformanceSettings::kPresetHigh;
  s.screenDensity = density;
  // The size is the same for each class that comes here; only the density differs between them.
  SetRenderSize(s, 864, 1152);
  s.uiQuality = PerformanceSettings::kUiHigh;
  s.optionBytes[1] = true;
  s.optionBytes[3] = true;
  s.optionBytes[8] = true;
  s.hdr = true;
  s.hdrCompanion = true;
  s.garageCubemapReflections = true;
  s.garageHighQualityReflections = true;
  s.flashCacheWidth = s.flashCacheHeight = kBigFlashCache;
  // Equals 1152 / 1024, the render height over kFlashReferenceHeight, so it has to change together
  // with the size above.
  s.flashScale = 1.125f;
}

}  // namespace

// The tests run from narrow to broad and the first hit decides, so their order matters. Each
// family ends with a "contains" test that takes the models not named before it: "iPhone7,2" passes
// the numbered prefixes and becomes kPhoneNew.
DeviceClass ClassifyDeviceModel(const char* modelText) {
  // A null identifier is treated as empty text, matches nothing below and ends as kGeneric.
  const std::string_view model = modelText != nullptr ? modelText : "";
  if (EqualsNoCase(model, "AppleTV2,1") || StartsWithNoCase(model, "AppleTV3") || ContainsNoCase(model, "AppleTV")) {
    return DeviceClass::kGeneric;
  }
  for (const char* prefix : {"iPhone1,1", "iPhone1,2", "iPhone2,1"}) {
    if (StartsWithNoCase(model, prefix)) return DeviceClass::kUnsupported;
  }
  // The comma belongs to the prefix: without it a model such as "iPhone30,1" would be taken for
  // this class.
  if (StartsWithNoCase(model, "iPhone3,")) return DeviceClass::kPhone4;
  if (StartsWithNoCase(model, "iPhone4,")) return DeviceClass::kPhone4S;
  // Must stand before the broader "iPhone5," test, which would otherwise claim these two as
  // kPhone5.
  if (StartsWithNoCase(model, "iPhone5,3") || StartsWithNoCase(model, "iPhone5,4")) return DeviceClass::kPhone5C;
  if (StartsWithNoCase(model, "iPhone5,")) return DeviceClass::kPhone5;
  if (StartsWithNoCase(model, "iPhone6,")) return DeviceClass::kPhone5S;
  if (ContainsNoCase(model, "iPhone")) return DeviceClass::kPhoneNew;
  for (const char* prefix : {"iPod1,", "iPod2,", "iPod3,", "iPod4,"}) {
    if (StartsWithNoCase(model, prefix)) return DeviceClass::kUnsupported;
  }
  if (StartsWithNoCase(model, "iPod5,")) return DeviceClass::kPod5;
  if (ContainsNoCase(model, "iPod")) return DeviceClass::kPodNew;
  if (StartsWithNoCase(model, "iPad1,")) return DeviceClass::kUnsupported;
  // Compared as whole identifiers, since models sharing a number can differ in class: "iPad2,4" is
  // kPad2 but "iPad2,5" is kPadMini.
  for (const ExactModel& pad : kExactPads) {
    if (EqualsNoCase(model, pad.model)) return pad.deviceClass;
  }
  if (ContainsNoCase(model, "iPad")) return DeviceClass::kPadNew;
  return DeviceClass::kGeneric;
}

// Expects settings that still hold their defaults, because fields a class does not mention are
// left alone. The highest option index written is 11, so optionBytes needs at least 12 entries.
void ApplyDeviceClass(PerformanceSettings& s, DeviceClass deviceClass) {
  switch (deviceClass) {
    case DeviceClass::kUnsupported:
      SetTextures(s, 2, 2, 0, kLowBudgetBytes, 2);
      s.renderPreset = PerformanceSettings::kPresetLow;
      s.screenDensity = 163;
      s.uiQuality = PerformanceSettings::kUiLow;
      s.deviceSupported = false;
      // Writes none of the fields set above it, so the order of the two does not matter here.
      ApplyLowEnd(s);
      s.paraboloidMapWidth = s.paraboloidMapHeight = kSmallMap;
      s.shadowMapWidth = s.shadowMapHeight = kSmallMap;
      for (int option = 2; option <= 7; ++option) s.optionBytes[option] = false;
      break;
    case DeviceClass::kPhone4:
      SetTextures(s, 1, 2, 0, kMiddleBudgetBytes, 1);
      s.renderPreset = PerformanceSettings::kPresetLow;
      s.screenDensity = 195;
      SetRenderSize(s, 384, 576);
      s.uiQuality = PerformanceSettings::kUiMedium;
      ApplyLowEnd(s);
      for (int option : {2, 5, 6, 7, 11}) s.optionBytes[option] = false;
      s.lastOption = false;
      break;
    case DeviceClass::kPhone4S: ApplyMiddle(s, 228, 448, 672, true); break;
    case DeviceClass::kPod5: ApplyMiddle(s, 211, 416, 738, true); break;
    case DeviceClass::kPad2: ApplyMiddle(s, 115, 672, 896, false); break;
    case DeviceClass::kPadMini: ApplyMiddle(s, 113, 537, 716, false); break;
    case DeviceClass::kPhone5:
    case DeviceClass::kPhone5C: ApplyPhone5(s); break;
    case DeviceClass::kPhone5S:
    case DeviceClass::kPodNew: ApplyPhone5S(s); break;
    case DeviceClass::kPhoneNew:
      // Everything of kPhone5S plus one more option.
      ApplyPhone5S(s);
      s.optionBytes[3] = true;
      break;
    case DeviceClass::kPad3: ApplyPad3(s, 691, 921); break;
    case DeviceClass::kPad4: ApplyPad3(s, 1152, 1536); break;
    case DeviceClass::kPadAir:
    case DeviceClass::kPadNew: ApplyPadAir(s, 148); break;
    case DeviceClass::kPadMini2: ApplyPadAir(s, 182); break;
    case DeviceClass::kGeneric:
      SetTextures(s, 0, 2, 2, kLowBudgetBytes, 2);
      s.renderPreset = PerformanceSettings::kPresetLow;
      s.screenDensity = 326;
      s.uiQuality = PerformanceSettings::kUiMedium;
      s.optionBytes[2] = false;
      break;
  }
  // These three classes switched option 2 off in their own case; all the others get it switched on
  // here. A new class that wants it off must be added to this test, or its value is overwritten.
  const bool keepsOptionTwo = deviceClass == DeviceClass::kUnsupported || deviceClass == DeviceClass::kPhone4 ||
                              deviceClass == DeviceClass::kGeneric;
  if (!keepsOptionTwo) s.optionBytes[2] = true;
}

void SetupPerformanceSettings(PerformanceSettings& settings, const char* model) {
  // Clears whatever an earlier call left, so the result depends on the model alone.
  settings = PerformanceSettings{};
  ApplyDeviceClass(settings, ClassifyDeviceModel(model));
}

int32_t GetRenderQualityLevel(const PerformanceSettings& settings) {
  // Either flag is enough for level 1: the two lowest classes set lowEnd, the middle ones
  // lowEndPostEffects. The only other answer is 4.
  return settings.lowEndPostEffects || settings.lowEnd ? 1 : 4;
}
