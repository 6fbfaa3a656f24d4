/*
 * Checks how a device model string is sorted into a class and which settings that class then
 * receives. Each settings test fills one PerformanceSettings object several times over, so a value
 * left behind by the previous model would show up as a failure.
 */
#include <gtest/gtest.h>

#include "game/app/performance_settings.h"

namespace {

TEST(PerformanceSettingsTest, ModelsFallIntoTheirClasses) {
  struct Case {
    const char* model;
    DeviceClass expected;
  };
  // Letter case is ignored, as "ipad2,5" shows. An unlisted variant falls back to a class of its
  // family: "iPhone5,9" is kPhone5, while "iPhone5,3" has its own. Names outside the phone, pad
  // and pod families, and the empty string, are kGeneric rather than kUnsupported.
  const Case cases[] = {
      {"iPhone5,2", DeviceClass::kPhone5},     {"iPhone5,3", DeviceClass::kPhone5C},
      {"iPhone5,9", DeviceClass::kPhone5},     {"iPhone2,1", DeviceClass::kUnsupported},
      {"iPhone9,1", DeviceClass::kPhoneNew},   {"iphone3,1", DeviceClass::kPhone4},
      {"iPhone4,1", DeviceClass::kPhone4S},    {"iPhone6,2", DeviceClass::kPhone5S},
      {"ipad2,5", DeviceClass::kPadMini},      {"iPad2,50", DeviceClass::kPadNew},  // exact match only
      {"iPad2,1", DeviceClass::kPad2},         {"iPad3,3", DeviceClass::kPad3},
      {"iPad3,4", DeviceClass::kPad4},         {"iPad4,2", DeviceClass::kPadAir},
      {"iPad4,5", DeviceClass::kPadMini2},     {"iPad1,1", DeviceClass::kUnsupported},
      {"iPod4,1", DeviceClass::kUnsupported},  {"iPod5,1", DeviceClass::kPod5},
      {"iPod7,1", DeviceClass::kPodNew},       {"AppleTV3,2", DeviceClass::kGeneric},
      {"x86_64", DeviceClass::kGeneric},       {"", DeviceClass::kGeneric},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyDeviceModel(c.model), c.expected) << c.model;
  EXPECT_EQ(ClassifyDeviceModel(nullptr), DeviceClass::kGeneric);
}

TEST(PerformanceSettingsTest, MiddleClassSharesItsSettings) {
  PerformanceSettings s;
  SetupPerformanceSettings(s, "iPhone4,1");
  // 50 MiB; the generic class further down gets 20 MiB.
  EXPECT_EQ(s.textureBudgetBytes, 52428800u);
  EXPECT_EQ(s.renderPreset, PerformanceSettings::kPresetHigh);
  EXPECT_EQ(s.screenDensity, 228);
  EXPECT_EQ(s.renderWidth, 448);
  EXPECT_EQ(s.renderHeight, 672);
  EXPECT_EQ(s.paraboloidMapWidth, 128);
  EXPECT_EQ(s.shadowMapWidth, 256);
  EXPECT_EQ(s.shadowQuality, 1);
  EXPECT_TRUE(s.fog);
  EXPECT_TRUE(s.lowEndPostEffects);
  EXPECT_FALSE(s.roadReflection);
  EXPECT_FALSE(s.optionBytes[11]);
  EXPECT_TRUE(s.optionBytes[8]);
  EXPECT_TRUE(s.optionBytes[2]);
  EXPECT_EQ(s.flashCacheWidth, 2048);
  // 1024 over the render height, about 1.52.
  EXPECT_FLOAT_EQ(s.flashScale, 1024.0f / 672.0f);
  EXPECT_EQ(GetRenderQualityLevel(s), 1);

  SetupPerformanceSettings(s, "iPad2,1");
  EXPECT_EQ(s.paraboloidMapWidth, 512) << "the tablets keep the big maps";
  EXPECT_EQ(s.screenDensity, 115);
}

TEST(PerformanceSettingsTest, ClassesSetTheirOwnFields) {
  PerformanceSettings s;
  SetupPerformanceSettings(s, "iPad3,1");
  // Integer arithmetic: 30393 / 256 is cut to 118.
  EXPECT_EQ(s.screenDensity, 921 * 33 / 256);
  EXPECT_FLOAT_EQ(s.flashScale, 921.0f / 1024.0f);
  EXPECT_EQ(GetRenderQualityLevel(s), 4);

  // An unsupported model still gets a full set of low-end settings; only deviceSupported tells the
  // caller.
  SetupPerformanceSettings(s, "iPhone1,1");
  EXPECT_FALSE(s.deviceSupported);
  EXPECT_TRUE(s.lowEnd);
  EXPECT_EQ(s.uiQuality, PerformanceSettings::kUiLow);
  EXPECT_FALSE(s.optionBytes[2]);
  EXPECT_FALSE(s.optionBytes[7]);

  SetupPerformanceSettings(s, "iPhone7,1");
  EXPECT_TRUE(s.hdr);
  EXPECT_TRUE(s.optionBytes[3]);
  EXPECT_EQ(s.renderWidth, 0) << "the screen's own size";

  SetupPerformanceSettings(s, "x86_64");
  EXPECT_EQ(s.textureBudgetBytes, 20971520u);
  EXPECT_EQ(s.uiQuality, PerformanceSettings::kUiMedium);
  EXPECT_FALSE(s.optionBytes[2]);
  // The iPhone1,1 set-up above cleared this flag in the same object, so a later set-up has to turn
  // it back on.
  EXPECT_TRUE(s.deviceSupported);
}

}  // namespace
