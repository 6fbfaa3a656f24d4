#pragma once

// Shapes drawn by scripts: the drawing operations of both ActionScript versions edit working
// arrays of fill styles, line styles and paths, which replace the shape's own arrays whenever the
// shape is tessellated, tested or measured. Coordinates are twips like file shapes'; a
// coordinate that is not a finite number is stored as 0.

#include "libs/flinta/shape.h"

namespace flinta {

class Canvas : public ShapeCharacterDef {
 public:
  explicit Canvas(Player* player);

  bool is(int classId) const override { return classId == kClassCanvas || ShapeCharacterDef::is(classId); }
  void display(Character* instance) override;
  bool pointTestLocal(float x, float y) override;
  void getBound(Rect* bound) override;
  MeshSet* createMeshSet(float tolerance) override;

  void clear();
  // Takes over another canvas's drawing (styles, paths, pen and current indexes).
  void copyFrom(const Canvas& other);
  void beginFill(RGBA color);
  void beginBitmapFill(BitmapInfo* bitmap, const Matrix& matrix, bool repeat);
  void lineStyle(float width, RGBA color);
  // No line for what follows: the current line becomes none and a new path starts.
  void clearLineStyle();
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void curveTo(float cx, float cy, float ax, float ay);
  void endFill();
  // Lines of this canvas are tessellated as polygons (the module switch is on while it builds);
  // a change drops the meshes built the other way.
  void setDrawLinesAsPolygons(bool on);
  bool drawsLinesAsPolygons() const { return linesAsPolygons_; }

  const array<FillStyle>& workingFillStyles() const { return workFills_; }
  const array<LineStyle>& workingLineStyles() const { return workLines_; }
  const array<Path>& workingPaths() const { return workPaths_; }
  Point pen() const { return {penX_, penY_}; }
  int currentFill() const { return currentFill_; }
  int currentLine() const { return currentLine_; }
  int currentPath() const { return currentPath_; }

 private:
  void startPath(bool newShape);
  void closePath();
  void addEdge(const Edge& edge);
  void changed();
  // Copies the working arrays into the shape part and recomputes its bounds when they changed.
  void sync();

  float penX_ = 0;
  float penY_ = 0;
  int32_t currentFill_ = 0;
  int32_t currentLine_ = 0;
  int32_t currentPath_ = -1;
  array<FillStyle> workFills_;
  array<LineStyle> workLines_;
  array<Path> workPaths_;
  bool dirty_ = true;
  bool linesAsPolygons_ = false;
};

}  // namespace flinta
