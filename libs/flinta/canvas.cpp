/*
 * Records script drawing into working arrays and hands them to the base shape when it is needed.
 * Drawing calls change the working arrays, the pen and the current style indexes, and changed()
 * then drops the built meshes and marks the copy as stale. Drawing, hit testing, measuring and
 * tessellating call sync() before the base class reads its own arrays. Style indexes count from 1,
 * with 0 for none, while the path index counts from 0, with -1 for no open path.
 */
#include "libs/flinta/canvas.h"

#include "libs/flinta/mesh_set.h"

namespace flinta {

Canvas::Canvas(Player* player) : ShapeCharacterDef(player) { clear(); }

void Canvas::changed() {
  clearMeshCache();
  dirty_ = true;
}

// Many edits cost one copy, made at the next use. The bounds are computed after the paths are in
// place, and the flag is cleared last.
void Canvas::sync() {
  if (!dirty_) return;
  fillStyles() = workFills_;
  lineStyles() = workLines_;
  paths() = workPaths_;
  setBounds(boundsFromPaths());
  dirty_ = false;
}

void Canvas::display(Character* instance) {
  sync();
  ShapeCharacterDef::display(instance);
}

bool Canvas::pointTestLocal(float x, float y) {
  sync();
  return ShapeCharacterDef::pointTestLocal(x, y);
}

void Canvas::getBound(Rect* bound) {
  sync();
  ShapeCharacterDef::getBound(bound);
}

MeshSet* Canvas::createMeshSet(float tolerance) {
  sync();
  // The polygon switch is shared by all shapes, so it is turned on for this build alone and then
  // put back to what it was.
  const bool saved = linesAsPolygons();
  if (linesAsPolygons_) flinta::setLinesAsPolygons(true);
  MeshSet* set = ShapeCharacterDef::createMeshSet(tolerance);
  flinta::setLinesAsPolygons(saved);
  return set;
}

void Canvas::setDrawLinesAsPolygons(bool on) {
  // The geometry stays the same, so dropping the meshes is enough and no copy is needed.
  if (on == linesAsPolygons_) return;
  linesAsPolygons_ = on;
  clearMeshCache();
}

void Canvas::copyFrom(const Canvas& other) {
  if (&other == this) return;
  workFills_ = other.workFills_;
  workLines_ = other.workLines_;
  workPaths_ = other.workPaths_;
  penX_ = other.penX_;
  penY_ = other.penY_;
  currentFill_ = other.currentFill_;
  currentLine_ = other.currentLine_;
  currentPath_ = other.currentPath_;
  linesAsPolygons_ = other.linesAsPolygons_;
  changed();
  sync();
}

void Canvas::clear() {
  workFills_.clear();
  workLines_.clear();
  workPaths_.clear();
  penX_ = penY_ = 0;
  currentFill_ = currentLine_ = 0;
  currentPath_ = -1;
  changed();
  sync();
}

void Canvas::startPath(bool newShape) {
  if (currentPath_ >= 0 && currentFill_ > 0) closePath();
  Path path;
  path.ax = penX_;
  path.ay = penY_;
  path.fill0 = currentFill_;
  path.fill1 = 0;
  path.line = currentLine_;
  path.newShape = newShape;
  // A path that could not be stored leaves the previous index in place, so the index does not
  // point past the array.
  if (!workPaths_.push_back(path)) return;
  currentPath_ = workPaths_.size() - 1;
  changed();
}

// A path starting at (0, 0) whose last edge ends at (100, 50) gets a straight edge back to (0, 0);
// one already back at its start gets nothing.
void Canvas::closePath() {
  if (currentPath_ < 0 || currentPath_ >= workPaths_.size()) return;
  Path& path = workPaths_[currentPath_];
  if (path.edges.empty()) return;
  const Edge& last = path.edges.back();
  if (last.ax == path.ax && last.ay == path.ay) return;
  const float x = finiteOrZero(path.ax);
  const float y = finiteOrZero(path.ay);
  path.edges.push_back(Edge{x, y, x, y});
  changed();
}

void Canvas::beginFill(RGBA color) {
  FillStyle style;
  style.type = FillStyle::kSolid;
  style.color = color;
  if (!workFills_.push_back(style)) return;
  // The size after the push is the 1-based index of the new style: the first fill gets 1.
  currentFill_ = workFills_.size();
  startPath(true);
}

void Canvas::beginBitmapFill(BitmapInfo* bitmap, const Matrix& matrix, bool repeat) {
  FillStyle style;
  style.type = repeat ? FillStyle::kBitmapRepeatHard : FillStyle::kBitmapClipHard;
  style.gradientBitmap = bitmap;
  // The caller's matrix maps bitmap to shape, while a fill style holds the inverse, from shape
  // coordinates to texels.
  style.bitmapMatrix.setInverse(matrix);
  if (!workFills_.push_back(style)) return;
  currentFill_ = workFills_.size();
  startPath(true);
}

void Canvas::lineStyle(float width, RGBA color) {
  LineStyle style;
  style.width = finiteOrZero(width);
  style.color = color;
  if (!workLines_.push_back(style)) return;
  currentLine_ = workLines_.size();
  startPath(true);
}

void Canvas::clearLineStyle() {
  currentLine_ = 0;
  startPath(true);
}

void Canvas::moveTo(float x, float y) {
  x = finiteOrZero(x);
  y = finiteOrZero(y);
  // A move to the pen's own place starts no path, so the current one simply continues.
  if (x == penX_ && y == penY_) return;
  penX_ = x;
  penY_ = y;
  startPath(false);
}

void Canvas::addEdge(const Edge& edge) {
  // After endFill or clear no path is open, so the first edge starts one with the current styles.
  // The path is fetched afterwards, because adding it may move the array.
  if (currentPath_ < 0) startPath(true);
  if (currentPath_ < 0) return;
  Path& path = workPaths_[currentPath_];
  // The first entry is a zero-length edge at the pen, which marks the start: from (10, 20),
  // lineTo(50, 20) stores (10, 20) and then (50, 20).
  if (path.edges.empty()) path.edges.push_back(Edge{penX_, penY_, penX_, penY_});
  path.edges.push_back(edge);
  penX_ = edge.ax;
  penY_ = edge.ay;
  changed();
}

void Canvas::lineTo(float x, float y) {
  x = finiteOrZero(x);
  y = finiteOrZero(y);
  // A straight line is a curve whose control point equals its end point.
  addEdge(Edge{x, y, x, y});
}

void Canvas::curveTo(float cx, float cy, float ax, float ay) {
  addEdge(Edge{finiteOrZero(cx), finiteOrZero(cy), finiteOrZero(ax), finiteOrZero(ay)});
}

void Canvas::endFill() {
  if (currentPath_ >= 0) closePath();
  // The line style survives, so later edges are drawn as unfilled lines on a new path.
  currentPath_ = -1;
  currentFill_ = 0;
  changed();
}

}  // namespace flinta
