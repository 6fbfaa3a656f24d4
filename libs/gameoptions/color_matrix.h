#pragma once

// Colour-correction effects: a 4x4 colour matrix per effect, rebuilt from option values named
// after the effect (effect + "_" + factor).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/gameoptions/content_provider.h"

namespace gameoptions::Utils {

struct CVector3f {
  float v[3] = {0.0f, 0.0f, 0.0f};
  CVector3f() = default;
  CVector3f(float a, float b, float c) : v{a, b, c} {}
  float& operator[](int i) { return v[i]; }
  float operator[](int i) const { return v[i]; }
};

// Names a component of one of the matrix's vectors.
struct ColorFactors {
  std::string vectorName;
  int32_t component = 0;
  ColorFactors(char const* name, int component);
};

class CColorMatrix {
 public:
  // The component vectors and factors at their construction values; the identity matrix.
  CColorMatrix();
  // Row i (0..2): p[i] * w[i] in columns 0..2, plus s[i] on the diagonal, 0 in column 3;
  // row 3 is (0, 0, 0, 1).
  CColorMatrix(const CVector3f& p, const CVector3f& w, const CVector3f& s);
  CColorMatrix(const CColorMatrix&) = delete;
  CColorMatrix& operator=(const CColorMatrix&) = delete;

  // Copies the 16 floats and the scalar, not the vectors.
  void CopyFrom(const CColorMatrix& other);
  // Columns 0..2 of every row multiplied by v[column].
  void ScaleColumns(const CVector3f& v);
  // Row 3, columns 0..2 := v.
  void SetOffsets(const CVector3f& v);
  // The vector of that name; an unknown name gets a null entry and yields null.
  CVector3f* GetVector(const std::string& name);
  const ColorFactors* GetFactor(const std::string& name) const;

  // Rebuilds the matrix from the vectors (saturation, contrast, brightness, offsets).
  void Rebuild();

  const std::array<float, 16>& GetMatrix() const { return matrix_; }
  float GetScalar() const { return scalar_; }

 private:
  void BuildVectors();

  std::array<float, 16> matrix_{};
  std::map<std::string, std::unique_ptr<CVector3f>> vectors_;
  std::map<std::string, std::unique_ptr<ColorFactors>> factors_;
  float scalar_ = 1.0f;
};

// The set of effects, each read from the option values it is given.
class CColorMatrixManager {
 public:
  explicit CColorMatrixManager(const CContentProvider& optionValues) : optionValues_(optionValues) {}

  // Adds an effect with a default matrix; false when the name is taken.
  bool AddEffect(const std::string& name);
  // Null when the manager has no effect of that name.
  const CColorMatrix* GetMatrix(const std::string& name) const;

  // Prints "UpdateMatrix <name>"; reads the effect's factors from the option values and rebuilds
  // its matrix. An unknown name only prints.
  void UpdateMatrix(const std::string& name);
  // UpdateMatrix for every effect in the order they were added.
  void UpdateAll();

 private:
  const CContentProvider& optionValues_;
  std::vector<std::string> names_;
  std::map<std::string, std::unique_ptr<CColorMatrix>> matrices_;
};

// The default matrix, built before main and kept at the identity.
const CColorMatrix& DefaultColorMatrix();

}  // namespace gameoptions::Utils
