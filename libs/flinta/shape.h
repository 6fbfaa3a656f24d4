#pragma once

// Vector shapes: the definition behind DefineShape 1 to 4 with its fill and line styles and its
// paths of straight and quadratic edges, kept in twips as the file gives them, and a cache of
// tessellations of itself (mesh sets) by curve tolerance. Bounds, matrix translations and line
// widths are in pixels. Gradient fills draw through small generated gradient bitmaps.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/stream.h"

namespace flinta {

class MeshSet;
class MovieDefinitionSub;

inline constexpr int kClassShapeCharacterDef = 13;
inline constexpr int kClassCanvas = 23;

// Control point then anchor, in twips; a straight edge has both equal.
struct Edge {
  float cx = 0;
  float cy = 0;
  float ax = 0;
  float ay = 0;
  bool isStraight() const { return cx == ax && cy == ay; }
};

// Style indices are 1-based into the shape's arrays; 0 and -1 mean none.
struct Path {
  int32_t fill0 = 0;
  int32_t fill1 = 0;
  int32_t line = 0;
  float ax = 0;
  float ay = 0;
  array<Edge> edges;
  // The empty marker path at each new-styles record: the start of a new style group.
  bool newShape = false;
};

class FillStyle {
 public:
  enum Type : int32_t {
    kSolid = 0x00,
    kLinearGradient = 0x10,
    kRadialGradient = 0x12,
    kFocalGradient = 0x13,
    kBitmapRepeat = 0x40,
    kBitmapClip = 0x41,
    kBitmapRepeatHard = 0x42,
    kBitmapClipHard = 0x43,
  };
  static constexpr int kLinearWidth = 256;
  static constexpr int kLinearHeight = 8;
  static constexpr int kRadialSide = 64;

  bool isBitmapFill() const { return type >= kBitmapRepeat && type <= kBitmapClipHard; }
  bool isGradient() const { return type == kLinearGradient || type == kRadialGradient; }
  // Reads the style body after the type byte has been read into type.
  void readBody(Stream* stream, int tagType, MovieDefinitionSub* movie);
  // The gradient's colour at a ratio 0..255.
  RGBA sampleGradient(int ratio) const;
  // Builds the gradient bitmap of a linear or radial gradient (a 1 x 1 placeholder when the
  // movie skips bitmap data); false for other types.
  bool buildGradientBitmap(bool placeholder = false);
  // Sets the render handler's fill state from this style.
  void apply() const;

  int32_t type = kSolid;
  RGBA color;
  // Shape pixels to texels of the gradient bitmap.
  Matrix gradientMatrix;
  array<gradientRecord> gradients;
  // mutable: built on the first apply when missing.
  mutable smart_ptr<BitmapInfo> gradientBitmap;
  smart_ptr<BitmapCharacterDef> bitmapCharacter;
  // Shape pixels to bitmap pixels.
  Matrix bitmapMatrix;
};

class LineStyle {
 public:
  void read(Stream* stream, int tagType, MovieDefinitionSub* movie);
  // Sets the render handler's line colour and width from this style.
  void apply() const;

  float width = 0;
  RGBA color;
  FillStyle fill;
  uint8_t startCap = 0;
  uint8_t join = 0;
  uint8_t hasFill = 0;
  uint8_t noHScale = 0;
  uint8_t noVScale = 0;
  uint8_t pixelHinting = 0;
  uint8_t noClose = 0;
  uint8_t endCap = 0;
  uint16_t miterLimit = 0;
};

// The gradient matrix G x inverse(m) of a linear or radial style, m mapping the gradient square
// (+-16384) to shape pixels.
Matrix gradientMatrixFor(int type, const Matrix& m);
// m's scale and rotation from gradient twips to pixels (x 0.05); non-finite values become 0.
Matrix scaledToPixels(const Matrix& m);

class ShapeCharacterDef : public CharacterDef {
 public:
  // The module-wide factor on every wanted curve tolerance.
  static constexpr float kCurveToleranceFactor = 1.0f;
  // The bounds of a shape without paths: an inverted, empty rectangle.
  static constexpr float kEmptyBound = 5e8f;

  explicit ShapeCharacterDef(Player* player);
  ~ShapeCharacterDef() override;

  bool is(int classId) const override { return classId == kClassShapeCharacterDef || CharacterDef::is(classId); }
  void display(Character* instance) override;
  bool pointTestLocal(float x, float y) override;
  void getBound(Rect* bound) override { *bound = bounds_; }
  virtual MeshSet* createMeshSet(float tolerance);

  // Reads a shape body (after the id); without styles for the start and end of a morph.
  void read(Stream* stream, int tagType, bool withStyles, MovieDefinitionSub* movie);
  // Replaces styles, paths, both bounds and the stroke flags by copies of other's.
  void copyFrom(const ShapeCharacterDef& other);
  // Anchors and start points (not control points), in pixels; the empty rectangle without paths.
  Rect boundsFromPaths() const;
  void clearMeshCache();

  const array<FillStyle>& fillStyles() const { return fillStyles_; }
  const array<LineStyle>& lineStyles() const { return lineStyles_; }
  const array<Path>& paths() const { return paths_; }
  array<FillStyle>& fillStyles() { return fillStyles_; }
  array<LineStyle>& lineStyles() { return lineStyles_; }
  array<Path>& paths() { return paths_; }
  const Rect& bounds() const { return bounds_; }
  void setBounds(const Rect& bounds) { bounds_ = bounds; }
  const Rect& edgeBounds() const { return edgeBounds_; }
  void setEdgeBounds(const Rect& bounds) { edgeBounds_ = bounds; }
  bool usesNonScalingStrokes() const { return usesNonScalingStrokes_; }
  bool usesScalingStrokes() const { return usesScalingStrokes_; }
  void setStrokeFlags(bool nonScaling, bool scaling) {
    usesNonScalingStrokes_ = nonScaling;
    usesScalingStrokes_ = scaling;
  }
  const array<MeshSet*>& meshCache() const { return meshCache_; }

  // The largest of the two axis scales of a matrix.
  static float maxScale(const Matrix& m);

 protected:
  // The mesh set that suits a tolerance: a cached one, else a new one added to the cache.
  MeshSet* meshSetFor(float tolerance);

 private:
  void readStyles(Stream* stream, int tagType, MovieDefinitionSub* movie);
  void readRecords(Stream* stream, int tagType, MovieDefinitionSub* movie);

  array<FillStyle> fillStyles_;
  array<LineStyle> lineStyles_;
  array<Path> paths_;
  Rect bounds_;
  Rect edgeBounds_;
  uint8_t usesNonScalingStrokes_ = 0;
  uint8_t usesScalingStrokes_ = 0;
  // Owned, largest tolerance first.
  array<MeshSet*> meshCache_;
};

// A quadratic edge's crossing count of the ray from (x, y) towards +x; also straight edges.
int edgeCrossings(float x0, float y0, const Edge& edge, float x, float y);


}  // namespace flinta
