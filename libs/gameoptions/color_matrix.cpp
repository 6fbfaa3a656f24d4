/*
 * Computes a 4x4 colour matrix for each named effect from its option values. The manager's
 * UpdateMatrix copies the options into the matrix's named vectors, and Rebuild combines those
 * vectors into the 16 floats. The tables at the top tie factor names to vector components and
 * supply the defaults. The matrix is stored row by row, with the colour offsets in row 3.
 */
#include "libs/gameoptions/color_matrix.h"

#include <cstdio>

namespace gameoptions::Utils {

namespace {

struct VectorDefault {
  const char* name;
  CVector3f value;
};

constexpr const char* kHsl = "HSL";
constexpr const char* kSaturation = "Saturation";
constexpr const char* kColourOffset = "Colar";  // the vector's name is spelled so
constexpr const char* kBrightness = "Brightness";
constexpr const char* kOverallBrightness = "OverallBrightness";

const VectorDefault kVectorDefaults[] = {
    {kHsl, {360.0f, 1.0f, 1.0f}},       {kSaturation, {1.0f, 1.0f, 1.0f}},
    {kColourOffset, {0.0f, 0.0f, 0.0f}}, {kBrightness, {0.0f, 0.0f, 0.0f}},
    {kOverallBrightness, {1.0f, 1.0f, 1.0f}},
};

struct FactorRow {
  const char* factor;
  const char* vector;
  int component;
};

const FactorRow kFactorTable[] = {
    {"Hue", kHsl, 0},
    {"Saturation", kHsl, 1},
    {"Contrast", kHsl, 2},
    {"BrightnessRed", kBrightness, 0},
    {"BrightnessGreen", kBrightness, 1},
    {"BrightnessBlue", kBrightness, 2},
    {"ColorOffsetRed", kColourOffset, 0},
    {"ColorOffsetGreen", kColourOffset, 1},
    {"ColorOffsetBlue", kColourOffset, 2},
    {"SaturationRed", kSaturation, 0},
    {"SaturationGreen", kSaturation, 1},
    {"SaturationBlue", kSaturation, 2},
    {"Brightness", kOverallBrightness, 0},
};

// Single-precision luminance weights of red, green and blue.
const CVector3f kLuminanceWeights(0.3086f, 0.6094f, 0.0820f);

// A row's vector must also appear in kVectorDefaults, because UpdateMatrix dereferences the result
// of GetVector without a check.
struct FloatOption {
  const char* vector;
  int component;
  const char* factor;
  float defaultValue;
};

// Every factor except the hue, which is read from the integer table.
const FloatOption kFloatOptions[] = {
    {kHsl, 1, "Saturation", 1.0f},
    {kHsl, 2, "Contrast", 1.0f},
    {kBrightness, 0, "BrightnessRed", 0.0f},
    {kBrightness, 1, "BrightnessGreen", 0.0f},
    {kBrightness, 2, "BrightnessBlue", 0.0f},
    {kColourOffset, 0, "ColorOffsetRed", 0.0f},
    {kColourOffset, 1, "ColorOffsetGreen", 0.0f},
    {kColourOffset, 2, "ColorOffsetBlue", 0.0f},
    {kSaturation, 0, "SaturationRed", 1.0f},
    {kSaturation, 1, "SaturationGreen", 1.0f},
    {kSaturation, 2, "SaturationBlue", 1.0f},
    {kOverallBrightness, 0, "Brightness", 1.0f},
    {kOverallBrightness, 1, "Brightness", 1.0f},
    {kOverallBrightness, 2, "Brightness", 1.0f},
};

// Has to stay below the tables: its constructor reads them, and objects in one source file are
// initialised in the order they are defined.
const CColorMatrix gDefaultMatrix;

}  // namespace

ColorFactors::ColorFactors(char const* name, int componentIndex)
    : vectorName(name != nullptr ? name : ""), component(componentIndex) {}

CColorMatrix::CColorMatrix() {
  BuildVectors();
  for (int i = 0; i < 4; ++i) matrix_[i * 4 + i] = 1.0f;
}

CColorMatrix::CColorMatrix(const CVector3f& p, const CVector3f& w, const CVector3f& s) {
  BuildVectors();
  for (int i = 0; i < 3; ++i) {
    // The weights add up to 1, so with the same p and s in every row, where p is 1 - s, each of
    // these columns sums to 1 and equal red, green and blue inputs stay as they are.
    for (int j = 0; j < 3; ++j) matrix_[i * 4 + j] = p[i] * w[i];
    matrix_[i * 4 + i] += s[i];
    matrix_[i * 4 + 3] = 0.0f;
  }
  matrix_[12] = 0.0f;
  matrix_[13] = 0.0f;
  matrix_[14] = 0.0f;
  matrix_[15] = 1.0f;
}

void CColorMatrix::BuildVectors() {
  for (const VectorDefault& row : kVectorDefaults) vectors_[row.name] = std::make_unique<CVector3f>(row.value);
  for (const FactorRow& row : kFactorTable) factors_[row.factor] = std::make_unique<ColorFactors>(row.vector, row.component);
}

void CColorMatrix::CopyFrom(const CColorMatrix& other) {
  matrix_ = other.matrix_;
  scalar_ = other.scalar_;
}

void CColorMatrix::ScaleColumns(const CVector3f& v) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) matrix_[row * 4 + column] *= v[column];
  }
}

void CColorMatrix::SetOffsets(const CVector3f& v) {
  for (int column = 0; column < 3; ++column) matrix_[12 + column] = v[column];
}

CVector3f* CColorMatrix::GetVector(const std::string& name) { return vectors_[name].get(); }

const ColorFactors* CColorMatrix::GetFactor(const std::string& name) const {
  const auto found = factors_.find(name);
  return found != factors_.end() ? found->second.get() : nullptr;
}

// Derives per-channel terms from the vectors, builds a temporary matrix from them and takes over
// its floats.
void CColorMatrix::Rebuild() {
  const CVector3f& hsl = *vectors_[kHsl];
  const CVector3f& saturation = *vectors_[kSaturation];
  const CVector3f& offsets = *vectors_[kColourOffset];
  const CVector3f& brightness = *vectors_[kBrightness];
  const CVector3f& overall = *vectors_[kOverallBrightness];
  const float globalSaturation = hsl[1];
  const float contrast = hsl[2];

  CVector3f s;
  CVector3f p;
  CVector3f b;
  CVector3f o;
  for (int i = 0; i < 3; ++i) {
    // With the default factors s is 1 * (1 + 1) = 2 and p is -1, so a rebuild from defaults gives
    // 1.6914 in the first cell, not the identity a new matrix starts with.
    s[i] = globalSaturation * (saturation[i] + 1.0f);
    p[i] = 1.0f - s[i];
    // Component 0 is enough, as UpdateMatrix writes the same "Brightness" option to all three. A
    // red brightness of 0.1 with an overall 1 scales the red column by 1.1.
    b[i] = brightness[i] + overall[0];
    // Contrast acts as a shift around 1: contrast 1.2 with an offset of 0.1 gives 0.3.
    o[i] = (contrast - 1.0f) + offsets[i];
  }
  CColorMatrix rebuilt(p, kLuminanceWeights, s);
  // Scaling covers row 3 as well, so it comes before SetOffsets; the other way round, brightness
  // would multiply the offsets.
  rebuilt.ScaleColumns(b);
  rebuilt.SetOffsets(o);
  // Copies no vectors, so this matrix keeps the option values it was rebuilt from.
  CopyFrom(rebuilt);
}

bool CColorMatrixManager::AddEffect(const std::string& name) {
  // Refusing a taken name also keeps names_ free of duplicates, so UpdateAll handles each effect
  // once.
  if (matrices_.count(name) != 0) return false;
  matrices_[name] = std::make_unique<CColorMatrix>();
  names_.push_back(name);
  return true;
}

const CColorMatrix* CColorMatrixManager::GetMatrix(const std::string& name) const {
  const auto found = matrices_.find(name);
  // The pointer stays valid while effects are added, and UpdateMatrix changes the matrix in place,
  // so a holder sees the new values.
  return found != matrices_.end() ? found->second.get() : nullptr;
}

void CColorMatrixManager::UpdateMatrix(const std::string& name) {
  std::printf("UpdateMatrix %s\n", name.c_str());
  const auto found = matrices_.find(name);
  if (found == matrices_.end()) return;
  CColorMatrix& matrix = *found->second;
  // An effect "Night" reads "Night_Hue", "Night_Contrast" and so on.
  const std::string prefix = name + "_";
  (*matrix.GetVector(kHsl))[0] = static_cast<float>(optionValues_.GetInt(prefix + "Hue", 360));
  // Every component is written on each update, so an absent option returns to its default instead
  // of keeping its last value. GetFloat looks only in the float table, whereas the hue has to be
  // stored as an integer.
  for (const FloatOption& option : kFloatOptions) {
    (*matrix.GetVector(option.vector))[option.component] =
        optionValues_.GetFloat(prefix + option.factor, option.defaultValue);
  }
  matrix.Rebuild();
}

void CColorMatrixManager::UpdateAll() {
  for (const std::string& name : names_) UpdateMatrix(name);
}

const CColorMatrix& DefaultColorMatrix() { return gDefaultMatrix; }

}  // namespace gameoptions::Utils
