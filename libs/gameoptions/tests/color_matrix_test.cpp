/*
 * Checks the colour matrices built from named option values against a formula written out
 * independently here. Each test fills a CContentProvider, registers an effect with a
 * CColorMatrixManager and asks for an update, since changed values reach a matrix only then.
 * Matrices are flat arrays of 16 floats, with element [i][j] at i * 4 + j and the offsets in
 * elements 12 to 14.
 */
#include "libs/gameoptions/color_matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace gameoptions::Utils {
namespace {

// The closed form: M[i][j] = (p[i] w[i] + (i == j ? s[i] : 0)) b[j], M[i][3] = 0, row 3 = (o, 1).
std::array<float, 16> ClosedForm(const std::map<std::string, float>& options) {
  // Stands in for an absent option with its default, so a case needs to list only what it changes.
  auto get = [&](const char* name, float fallback) {
    const auto found = options.find(name);
    return found != options.end() ? found->second : fallback;
  };
  const float w[3] = {0.3086f, 0.6094f, 0.0820f};
  const float saturation[3] = {get("SaturationRed", 1.0f), get("SaturationGreen", 1.0f), get("SaturationBlue", 1.0f)};
  const float brightness[3] = {get("BrightnessRed", 0.0f), get("BrightnessGreen", 0.0f), get("BrightnessBlue", 0.0f)};
  const float offset[3] = {get("ColorOffsetRed", 0.0f), get("ColorOffsetGreen", 0.0f), get("ColorOffsetBlue", 0.0f)};
  const float global = get("Saturation", 1.0f);
  const float contrast = get("Contrast", 1.0f);
  const float overall = get("Brightness", 1.0f);
  std::array<float, 16> m{};
  for (int i = 0; i < 3; ++i) {
    // With the defaults s is 1 * (1 + 1) = 2 and p is -1, so the first row starts 2 - 0.3086 =
    // 1.6914 and its next element is -0.6094 or -0.3086 according to how the weight is indexed;
    // here it goes by row, giving -0.3086. A saturation of 0 gives s = 1 and p = 0, which leaves
    // an identity row.
    const float s = global * (saturation[i] + 1.0f);
    const float p = 1.0f - s;
    // Weight and saturation go by row, brightness by column; swapping the indices would change
    // every case with unequal channels.
    for (int j = 0; j < 3; ++j) m[i * 4 + j] = (p * w[i] + (i == j ? s : 0.0f)) * (brightness[j] + overall);
    m[i * 4 + 3] = 0.0f;
  }
  // A contrast of 1.5 adds 0.5 to each offset, and the default of 1 adds nothing.
  for (int j = 0; j < 3; ++j) m[12 + j] = (contrast - 1.0f) + offset[j];
  m[15] = 1.0f;
  return m;
}

TEST(ColorMatrixTest, OptionValuesGiveTheClosedForm) {
  struct Case {
    const char* why;
    std::map<std::string, float> floats;
  };
  // The brightness case scales the columns by 1.3, 0.8 and 0.55. In the last case red has s = 0.5
  // * 3 = 1.5 and p = -0.5, so element 0 is 1.3457, while green and blue have s = 1 and keep
  // identity rows.
  const Case cases[] = {
      {"all absent: -w off the diagonal, 2 - w on it", {}},
      {"saturations 0: identity rows", {{"SaturationRed", 0.0f}, {"SaturationGreen", 0.0f}, {"SaturationBlue", 0.0f}}},
      {"contrast 1.5: offsets 0.5", {{"Contrast", 1.5f}}},
      {"brightness scales columns", {{"BrightnessRed", 0.5f}, {"BrightnessBlue", -0.25f}, {"Brightness", 0.8f}}},
      {"offsets and global saturation", {{"ColorOffsetGreen", 0.1f}, {"Saturation", 0.5f}, {"SaturationRed", 2.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CContentProvider values;
    // Option names are the effect's name, an underscore and the factor.
    for (const auto& [factor, value] : c.floats) values.SetFloat("fx_" + factor, value);
    values.SetFloat("other_Contrast", 9.0f);  // another effect's values are not read
    CColorMatrixManager manager(values);
    ASSERT_TRUE(manager.AddEffect("fx"));
    manager.UpdateMatrix("fx");
    const std::array<float, 16> expected = ClosedForm(c.floats);
    const std::array<float, 16>& actual = manager.GetMatrix("fx")->GetMatrix();
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(actual[k], expected[k]) << "element " << k;
  }
}

TEST(ColorMatrixTest, DefaultsAreNotTheIdentityAndSaturationZeroIs) {
  CContentProvider values;
  CColorMatrixManager manager(values);
  manager.AddEffect("fx");
  manager.UpdateMatrix("fx");
  // Held by reference across UpdateAll below, so the later checks also need the matrix to be
  // updated in place.
  const auto& m = manager.GetMatrix("fx")->GetMatrix();
  EXPECT_FLOAT_EQ(m[0], 2.0f - 0.3086f);
  EXPECT_FLOAT_EQ(m[1], -0.3086f);
  EXPECT_FLOAT_EQ(m[12], 0.0f);

  values.SetFloat("fx_SaturationRed", 0.0f);
  values.SetFloat("fx_SaturationGreen", 0.0f);
  values.SetFloat("fx_SaturationBlue", 0.0f);
  manager.UpdateAll();
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(ColorMatrixTest, HueIsReadAsAnIntegerAndDoesNotEnterTheMatrix) {
  CContentProvider values;
  CColorMatrixManager manager(values);
  manager.AddEffect("fx");
  manager.UpdateMatrix("fx");
  // A copy on purpose: a reference would compare the matrix with itself after the update.
  const std::array<float, 16> before = manager.GetMatrix("fx")->GetMatrix();
  // Set in both the float and the integer table, so neither value may alter the matrix.
  values.SetFloat("fx_Hue", 12.0f);
  values.SetInt("fx_Hue", 90);
  manager.UpdateMatrix("fx");
  EXPECT_EQ(manager.GetMatrix("fx")->GetMatrix(), before);
}

TEST(ColorMatrixTest, UnknownEffectOnlyPrintsAndMatricesKeepTheirLastValue) {
  CContentProvider values;
  CColorMatrixManager manager(values);
  manager.AddEffect("fx");
  // A second registration under the same name is refused.
  EXPECT_FALSE(manager.AddEffect("fx"));
  testing::internal::CaptureStdout();
  manager.UpdateMatrix("missing");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UpdateMatrix missing\n");
  EXPECT_EQ(manager.GetMatrix("missing"), nullptr);
  const auto& m = manager.GetMatrix("fx")->GetMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "identity until the first update";
  EXPECT_EQ(DefaultColorMatrix().GetMatrix(), m);
}

TEST(ColorMatrixTest, ThreeVectorConstructorAndVectors) {
  // The expected values are the first vector times the second, plus the third on the diagonal: 1 *
  // 0.5 + 10 = 10.5, 2 * 0.5 + 20 = 21 and 3 * 0.5 + 30 = 31.5.
  const CColorMatrix matrix(CVector3f(1, 2, 3), CVector3f(0.5f, 0.5f, 0.5f), CVector3f(10, 20, 30));
  const auto& m = matrix.GetMatrix();
  EXPECT_FLOAT_EQ(m[0], 10.5f);
  EXPECT_FLOAT_EQ(m[1], 0.5f);
  EXPECT_FLOAT_EQ(m[5], 21.0f);
  EXPECT_FLOAT_EQ(m[10], 31.5f);
  EXPECT_FLOAT_EQ(m[3], 0.0f);
  EXPECT_FLOAT_EQ(m[15], 1.0f);
  EXPECT_FLOAT_EQ(matrix.GetScalar(), 1.0f);
  CColorMatrix other;
  EXPECT_FLOAT_EQ((*other.GetVector("HSL"))[0], 360.0f);
  EXPECT_EQ(other.GetVector("Nope"), nullptr);
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(other.GetFactor("Brightness"), nullptr);
  // The factor's name and the name of the vector it belongs to may differ.
  EXPECT_EQ(other.GetFactor("Brightness")->vectorName, "OverallBrightness");
}

}  // namespace
}  // namespace gameoptions::Utils
