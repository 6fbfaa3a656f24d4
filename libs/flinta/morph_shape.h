#pragma once

// A morph: a start and an end shape of the same structure, drawn interpolated at an instance's
// ratio (0 start, 1 end). Its own styles and paths hold the interpolated shape, rebuilt with its
// mesh set whenever the ratio changes. Line widths are in pixels like shapes'.

#include "libs/flinta/shape.h"

namespace flinta {

class MorphShapeDef : public ShapeCharacterDef {
 public:
  explicit MorphShapeDef(Player* player);
  ~MorphShapeDef() override;

  void display(Character* instance) override;
  // Reads a DefineMorphShape (46) or DefineMorphShape2 (84) body after the id.
  void read(Stream* stream, int tagType, MovieDefinitionSub* movie);
  // Sets this shape's styles, paths and bounds to the interpolation at ratio.
  void interpolate(float ratio);

  ShapeCharacterDef* startShape() const { return start_.get(); }
  ShapeCharacterDef* endShape() const { return end_.get(); }
  float lastRatio() const { return lastRatio_; }
  const MeshSet* ratioMeshSet() const { return mesh_; }
  // How many mesh sets displays have built (a new one per new ratio).
  int meshBuilds() const { return meshBuilds_; }

 private:
  void readFillStyle(Stream* stream, MovieDefinitionSub* movie, FillStyle* start, FillStyle* end);

  smart_ptr<ShapeCharacterDef> start_;
  smart_ptr<ShapeCharacterDef> end_;
  uint32_t endEdgesOffset_ = 0;
  int32_t fillStyleCount_ = 0;
  int32_t lineStyleCount_ = 0;
  float lastRatio_ = -1.0f;
  MeshSet* mesh_ = nullptr;
  int meshBuilds_ = 0;
};

}  // namespace flinta
