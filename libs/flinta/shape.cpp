/*
 * Turns the shape tags of a movie into fill styles, line styles and paths, and later draws and
 * hit-tests them. Reading runs from the tag loader through the style arrays to the shape records,
 * whose edges are stored in twips (1/20 pixel) while bounds and line widths are in pixels. Drawing
 * picks a mesh set fine enough for the current scale from a cache sorted by tolerance and passes
 * it the style arrays. The styles' apply methods write into the render handler's shared draw
 * state, so what one style sets stays there for the next draw unless that draw overwrites it.
 */
#include "libs/flinta/shape.h"

#include <algorithm>
#include <cmath>

#include "libs/flinta/character.h"
#include "libs/flinta/image.h"
#include "libs/flinta/log.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

// Reading an edge record's bit count adds this to the stored value.
constexpr int kEdgeBitsBias = 2;

// The shape records' flag bits (after the non-edge bit).
constexpr uint32_t kNewStyles = 0x10;
constexpr uint32_t kLineStyleFlag = 0x08;
constexpr uint32_t kFillStyle1Flag = 0x04;
constexpr uint32_t kFillStyle0Flag = 0x02;
constexpr uint32_t kMoveTo = 0x01;

RGBA interpolate(const RGBA& a, const RGBA& b, float t) {
  RGBA out;
  out.setInterpolated(a, b, t);
  return out;
}

}  // namespace

// Only the 2x2 part is scaled from twips to pixels (1/20); the translation column is copied
// unchanged. A product that is not finite becomes 0, so bad matrix data cannot spread NaN into the
// fill matrices.
Matrix scaledToPixels(const Matrix& m) {
  Matrix out = m;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 2; ++col) out.m[row][col] = finiteOrZero(m.m[row][col] * 0.05f);
  }
  return out;
}

// Builds the mapping from shape pixels to gradient bitmap texels: m is inverted to get back to
// gradient space, then scaled and shifted. In gradient space -16384 lands on 0 (-16384 / 128 +
// 128) and 16384 on 256 for the linear case; the radial case gives 0 and 64 on both axes.
Matrix gradientMatrixFor(int type, const Matrix& m) {
  Matrix g;
  if (type == FillStyle::kRadialGradient) {
    g.m[0][0] = g.m[1][1] = 1.0f / 512.0f;
    g.m[0][2] = g.m[1][2] = 32.0f;
  } else {
    g.m[0][0] = g.m[1][1] = 1.0f / 128.0f;
    g.m[0][2] = 128.0f;
  }
  Matrix inverse;
  inverse.setInverse(m);
  g.concatenate(inverse);
  return g;
}

// Fill styles.

void FillStyle::readBody(Stream* stream, int tagType, MovieDefinitionSub* movie) {
  if (type == kSolid) {
    stream->readColor(&color, tagType);
  } else if (type == kLinearGradient || type == kRadialGradient || type == kFocalGradient) {
    Matrix m;
    stream->readMatrix(&m);
    // The low four bits hold the number of records, so at most 15 are read whatever the upper bits
    // contain.
    const int count = stream->readU8() & 0x0F;
    array<gradientRecord> records;
    for (int i = 0; i < count; ++i) {
      gradientRecord record;
      stream->readGradientRecord(&record, tagType);
      records.push_back(record);
    }
    if (type == kFocalGradient) {
      stream->readU16();
      return;
    }
    gradientMatrix = gradientMatrixFor(type, scaledToPixels(m));
    // The records must be in place before the bitmap is built, because buildGradientBitmap samples
    // them. The first record's color also becomes the plain color of the style.
    gradients = records;
    if (!gradients.empty()) color = gradients[0].color;
    const bool placeholder = movie && movie->skipBitmapData();
    buildGradientBitmap(placeholder);
    if (movie && gradientBitmap) movie->addBitmapInfo(gradientBitmap.get());
  } else if (isBitmapFill()) {
    // The id is read even without a movie, since the matrix follows it in the stream.
    const int id = stream->readU16();
    if (movie) bitmapCharacter = movie->getBitmapCharacter(id);
    Matrix m;
    stream->readMatrix(&m);
    // The stored matrix places the bitmap in the shape; drawing needs the opposite direction, from
    // shape pixels to bitmap texels, hence the inverse.
    bitmapMatrix.setInverse(scaledToPixels(m));
  }
}

// Finds the first record at or above the ratio and blends it with the one before. With records at
// 0 and 128, ratio 64 gives t = 0.5. Ratios outside the records take the nearest end color, a list
// without records gives the plain color, and two records with equal ratios avoid the division by
// keeping t at 0.
RGBA FillStyle::sampleGradient(int ratio) const {
  if (gradients.empty()) return color;
  if (ratio < gradients[0].ratio) return gradients[0].color;
  for (int i = 1; i < gradients.size(); ++i) {
    if (gradients[i].ratio >= ratio) {
      const gradientRecord& a = gradients[i - 1];
      const gradientRecord& b = gradients[i];
      float t = 0;
      if (b.ratio != a.ratio) t = static_cast<float>(ratio - a.ratio) / static_cast<float>(b.ratio - a.ratio);
      // Records out of order would give t outside 0..1.
      return interpolate(a.color, b.color, std::clamp(t, 0.0f, 1.0f));
    }
  }
  return gradients.back().color;
}

bool FillStyle::buildGradientBitmap(bool placeholder) {
  if (!isGradient()) return false;
  // A movie that skips bitmap data still gets a bitmap object, 1x1 in size, so that the style has
  // something to register and apply.
  if (placeholder) {
    gradientBitmap = render::createEmptyBitmap(1, 1);
    return gradientBitmap != nullptr;
  }
  const bool linear = type == kLinearGradient;
  const int width = linear ? kLinearWidth : kRadialSide;
  const int height = linear ? kLinearHeight : kRadialSide;
  ImageRGBA* image = createImageRGBA(width, height);
  if (!image) return false;
  if (linear) {
    for (int x = 0; x < width; ++x) {
      // The column number itself is the gradient ratio, so a column needs one sample for all its
      // rows.
      const RGBA c = sampleGradient(x);
      for (int y = 0; y < height; ++y) image->setPixel(x, y, c.r, c.g, c.b, c.a);
    }
  } else {
    const float centre = (kRadialSide - 1) / 2.0f;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const float dx = (x - centre) / centre;
        const float dy = (y - centre) / centre;
        // The distance from the centre is 1 at the middle of each side, which gives ratio 255.
        // Corners lie at about 1.41 and would give 361, so they are capped to the last ratio.
        const int ratio = std::min(255, static_cast<int>(std::floor(std::sqrt(dx * dx + dy * dy) * 255.5f)));
        const RGBA c = sampleGradient(ratio);
        image->setPixel(x, y, c.r, c.g, c.b, c.a);
      }
    }
  }
  gradientBitmap = render::createNamedBitmap(image, String(linear ? "GradientLinear" : "GradientRadial"));
  delete image;
  return gradientBitmap != nullptr;
}

void FillStyle::apply() const {
  RenderHandler* handler = getRenderHandler();
  if (!handler) return;
  DrawState& state = handler->state();
  if (isGradient()) {
    // A style that has no bitmap yet builds it on first use, which is why constness is cast away.
    // If that fails, the draw state is left untouched.
    if (!gradientBitmap && !const_cast<FillStyle*>(this)->buildGradientBitmap()) return;
    state.fillBitmap = gradientBitmap.get();
    state.fillBitmapMatrix = gradientMatrix;
    state.wrapMode = 1;
  } else if (type == kSolid) {
    state.color = color;
    // Clearing the bitmap matters: a bitmap left by an earlier fill would otherwise stay in the
    // state.
    state.fillBitmap = nullptr;
    state.wrapMode = 0;
  } else if (type != kFocalGradient) {
    // A bitmap character takes precedence; without one the style falls back to its own
    // gradientBitmap, and with neither it leaves the state as it was.
    BitmapInfo* bitmap = bitmapCharacter ? bitmapCharacter->getBitmapInfo() : gradientBitmap.get();
    if (!bitmap) return;
    state.fillBitmap = bitmap;
    state.fillBitmapMatrix = bitmapMatrix;
    state.wrapMode = type == kBitmapRepeatHard ? 0 : 1;
  }
}

// Line styles.

void LineStyle::read(Stream* stream, int tagType, MovieDefinitionSub* movie) {
  width = stream->readU16() / 20.0f;
  if (tagType != kTagDefineShape4) {
    stream->readColor(&color, tagType);
    return;
  }
  // From here to endCap the fields are packed bits, 16 in total including five that are skipped.
  // The reads must keep this order and these widths, or everything after them in the stream
  // shifts.
  startCap = static_cast<uint8_t>(stream->readUInt(2));
  join = static_cast<uint8_t>(stream->readUInt(2));
  hasFill = static_cast<uint8_t>(stream->readUInt(1));
  noHScale = static_cast<uint8_t>(stream->readUInt(1));
  noVScale = static_cast<uint8_t>(stream->readUInt(1));
  pixelHinting = static_cast<uint8_t>(stream->readUInt(1));
  stream->readUInt(5);
  noClose = static_cast<uint8_t>(stream->readUInt(1));
  endCap = static_cast<uint8_t>(stream->readUInt(2));
  // The miter limit is present in the stream only for join value 2.
  if (join == 2) miterLimit = stream->readU16();
  if (hasFill) {
    fill.type = stream->readU8();
    fill.readBody(stream, tagType, movie);
  } else {
    stream->readRGBA(&color);
  }
}

void LineStyle::apply() const {
  RenderHandler* handler = getRenderHandler();
  if (!handler) return;
  DrawState& state = handler->state();
  state.color = color;
  state.lineWidth = width;
  // Lines drawn as polygons are filled triangles: without this they would take the bitmap of
  // the fill drawn before them.
  state.fillBitmap = nullptr;
  state.wrapMode = 0;
}

// Shapes.

ShapeCharacterDef::ShapeCharacterDef(Player* player) : CharacterDef(player) {
  // There are no paths yet, so this gives an inverted rectangle (minimum above maximum) that
  // stands for empty. Reading with styles replaces both rectangles.
  bounds_ = boundsFromPaths();
  edgeBounds_ = bounds_;
}

ShapeCharacterDef::~ShapeCharacterDef() { clearMeshCache(); }

void ShapeCharacterDef::clearMeshCache() {
  // The cache holds raw pointers that belong to this definition. Emptying the array right after
  // retiring them keeps a later lookup from returning a retired set.
  for (MeshSet* set : meshCache_) retireMeshSet(set);
  meshCache_.clear();
}

MeshSet* ShapeCharacterDef::createMeshSet(float tolerance) { return new MeshSet(*this, tolerance); }

// Takes the longer of the two matrix rows as the scale. Rows (3, 4) and (0, 1) have squared
// lengths 25 and 1, so the result is 5.
float ShapeCharacterDef::maxScale(const Matrix& m) {
  const float a = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1];
  const float b = m.m[1][0] * m.m[1][0] + m.m[1][1] * m.m[1][1];
  return std::sqrt(std::max(a, b));
}

// A set with tolerance e serves requests above e and up to 3e: fine enough, yet not wastefully
// detailed. The cache runs from coarse to fine, so once a request exceeds 3e every later set is
// too fine as well and the search stops. A miss at tolerance 1 makes a set of 0.75, which then
// serves requests above 0.75 up to 2.25, including the same one again.
MeshSet* ShapeCharacterDef::meshSetFor(float tolerance) {
  for (MeshSet* set : meshCache_) {
    const float e = set->tolerance();
    if (tolerance > 3 * e) break;
    if (tolerance > e) return set;
  }
  MeshSet* set = createMeshSet(0.75f * tolerance);
  if (!set) return nullptr;
  // A set that could not be cached would have no owner, so it is deleted and the caller gets null,
  // which display takes as nothing to draw.
  if (!meshCache_.push_back(set)) {
    delete set;
    return nullptr;
  }
  // Keeps the coarse-to-fine order that the early break in the search above depends on.
  std::stable_sort(meshCache_.begin(), meshCache_.end(),
                   [](const MeshSet* a, const MeshSet* b) { return a->tolerance() > b->tolerance(); });
  return set;
}

void ShapeCharacterDef::display(Character* instance) {
  const Matrix& world = instance->getWorldMatrix();
  const CxForm& cxform = instance->getWorldCxForm();
  Character* parent = instance->getParent();
  const float pixelScale = parent ? parent->getPixelScale() : 1.0f;
  const float scale = maxScale(world);
  // The negated comparisons also reject NaN, and a collapsed matrix or zero pixel scale is stopped
  // before the divisions below.
  if (!(std::fabs(scale) >= 1e-6f) || !(pixelScale > 0)) return;
  // The tolerance is in the shape's own units, so it shrinks as the shape is drawn larger:
  // doubling either the world scale or the pixel scale halves it.
  const float tolerance = 1.0f / scale / pixelScale * kCurveToleranceFactor;
  if (!std::isfinite(tolerance)) return;
  MeshSet* set = meshSetFor(tolerance);
  if (set) set->display(world, cxform, fillStyles_, lineStyles_);
}

// Counts how often a ray from (x, y) towards larger x meets one edge that starts at (x0, y0). All
// coordinates must share one unit; pointTestLocal passes twips.
int edgeCrossings(float x0, float y0, const Edge& edge, float x, float y) {
  if (edge.isStraight()) {
    const float x1 = edge.ax;
    const float y1 = edge.ay;
    // A horizontal edge satisfies neither range, so the division by y1 - y0 below cannot be by
    // zero.
    if (!((y0 < y && y <= y1) || (y1 <= y && y < y0))) return 0;
    const float crossX = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
    return crossX > x ? 1 : 0;
  }
  const float cx = edge.cx, cy = edge.cy, x1 = edge.ax, y1 = edge.ay;
  // A quadratic curve stays within the triangle of its start, control and end points, so a ray
  // that misses all three on the same side can be dismissed without solving.
  if ((y < y0 && y < cy && y < y1) || (y > y0 && y > cy && y > y1)) return 0;
  if (x > x0 && x > cx && x > x1) return 0;
  // Solves a*t*t + b*t + c = 0 for the curve's height. For the curve (0,0), (5,10), (10,0) and the
  // point (5, 3.75): a = -20, b = 20, c = -3.75, q = -15, roots 0.75 and 0.25. These lie at x =
  // 7.5 and 2.5, so one crossing is to the right.
  const double a = double{y0} - 2.0 * cy + y1;
  const double b = 2.0 * (double{cy} - y0);
  const double c = double{y0} - y;
  const double discriminant = b * b - 4 * a * c;
  if (discriminant < 0) return 0;
  // Giving the root the sign of b avoids subtracting nearly equal numbers. It also covers a = 0,
  // where the curve's height is linear in t and c / q is the single root; q = 0 is skipped below
  // for the division's sake.
  const double q = -(b + (b < 0 ? -1.0 : 1.0) * std::sqrt(discriminant)) / 2;
  double roots[2];
  int rootCount = 0;
  if (a != 0) roots[rootCount++] = q / a;
  if (q != 0) roots[rootCount++] = c / q;
  int count = 0;
  for (int i = 0; i < rootCount; ++i) {
    const double t = roots[i];
    if (!(t >= 0 && t < 1)) continue;
    const double xt = x0 * (1 - t) * (1 - t) + 2 * cx * t * (1 - t) + x1 * t * t;
    if (xt > x) ++count;
  }
  return count;
}

bool ShapeCharacterDef::pointTestLocal(float x, float y) {
  // The bounds are in pixels, so this cheap rejection comes before the conversion to the twips of
  // the edges.
  if (x < bounds_.x_min || x > bounds_.x_max || y < bounds_.y_min || y > bounds_.y_max) return false;
  const float tx = x * 20.0f;
  const float ty = y * 20.0f;
  for (const Path& path : paths_) {
    if (path.fill0 < 0 || path.edges.empty()) continue;
    float px = path.ax;
    float py = path.ay;
    int crossings = 0;
    for (const Edge& edge : path.edges) {
      crossings += edgeCrossings(px, py, edge, tx, ty);
      px = edge.ax;
      py = edge.ay;
    }
    // An odd number of crossings means the point is inside this path. Crossings are not carried
    // from one path to the next.
    if (crossings & 1) return true;
  }
  return false;
}

Rect ShapeCharacterDef::boundsFromPaths() const {
  Rect r{kEmptyBound, -kEmptyBound, kEmptyBound, -kEmptyBound};
  auto grow = [&r](float x, float y) {
    r.x_min = std::min(r.x_min, x / 20.0f);
    r.x_max = std::max(r.x_max, x / 20.0f);
    r.y_min = std::min(r.y_min, y / 20.0f);
    r.y_max = std::max(r.y_max, y / 20.0f);
  };
  for (const Path& path : paths_) {
    grow(path.ax, path.ay);
    for (const Edge& edge : path.edges) grow(edge.ax, edge.ay);
  }
  return r;
}

// The mesh cache is deliberately left out: each definition retires its own sets, so shared
// pointers would be retired twice.
void ShapeCharacterDef::copyFrom(const ShapeCharacterDef& other) {
  fillStyles_ = other.fillStyles_;
  lineStyles_ = other.lineStyles_;
  paths_ = other.paths_;
  bounds_ = other.bounds_;
  edgeBounds_ = other.edgeBounds_;
  usesNonScalingStrokes_ = other.usesNonScalingStrokes_;
  usesScalingStrokes_ = other.usesScalingStrokes_;
}

void ShapeCharacterDef::read(Stream* stream, int tagType, bool withStyles, MovieDefinitionSub* movie) {
  if (withStyles) {
    stream->readRect(&bounds_);
    // Tags other than DefineShape4 carry no separate edge rectangle, so the full bounds serve for
    // both.
    edgeBounds_ = bounds_;
    if (tagType == kTagDefineShape4) {
      stream->readRect(&edgeBounds_);
      const uint8_t flags = stream->readU8();
      usesNonScalingStrokes_ = (flags >> 1) & 1;
      usesScalingStrokes_ = flags & 1;
    }
    readStyles(stream, tagType, movie);
  }
  readRecords(stream, tagType, movie);
}

void ShapeCharacterDef::readStyles(Stream* stream, int tagType, MovieDefinitionSub* movie) {
  int fillCount = stream->readU8();
  // A count byte of 255 announces a 16-bit count, except in the first shape tag, where 255 is
  // simply the count.
  if (fillCount == 255 && tagType > kTagDefineShape) fillCount = stream->readU16();
  // The count comes from the data, so the loop also ends at the tag's end. Styles are appended,
  // because readRecords calls this again for each further style group.
  for (int i = 0; i < fillCount && stream->getPosition() < stream->getTagEndPosition(); ++i) {
    FillStyle style;
    style.type = stream->readU8();
    style.readBody(stream, tagType, movie);
    if (!fillStyles_.push_back(style)) return;
  }
  const int lineCount = stream->readVariableCount();
  for (int i = 0; i < lineCount && stream->getPosition() < stream->getTagEndPosition(); ++i) {
    LineStyle style;
    style.read(stream, tagType, movie);
    if (!lineStyles_.push_back(style)) return;
  }
}

void ShapeCharacterDef::readRecords(Stream* stream, int tagType, MovieDefinitionSub* movie) {
  stream->align();
  int fillBits = static_cast<int>(stream->readUInt(4));
  int lineBits = static_cast<int>(stream->readUInt(4));
  // Records number styles from 1 within their own group, while all groups share the same arrays.
  // The base shifts them: with 3 earlier fills, index 2 is stored as 5.
  int fillBase = 0;
  int lineBase = 0;
  float x = 0;
  float y = 0;
  Path current;
  // An index beyond the style arrays names no style.
  auto styleIndex = [](int index, int base, int count) { return index > 0 && index + base <= count ? index + base : 0; };
  // Stores the edges gathered so far under the styles they were drawn with. The styles carry over
  // into the next path, which starts at the current pen position; a path without edges is not
  // stored.
  auto finishPath = [&]() {
    if (current.edges.empty()) return;
    paths_.push_back(current);
    current.edges.clear();
    current.ax = x;
    current.ay = y;
  };
  const int end = stream->getTagEndPosition();
  while (true) {
    // Data that ran out reads zeros, which end the records; a lying tag ends at its end.
    if (stream->getPosition() > end) break;
    if (stream->readUInt(1)) {
      const bool straight = stream->readBool();
      const int bits = static_cast<int>(stream->readUInt(4)) + kEdgeBitsBias;
      Edge edge;
      if (straight) {
        float dx = 0;
        float dy = 0;
        if (stream->readBool()) {
          dx = static_cast<float>(stream->readSInt(bits));
          dy = static_cast<float>(stream->readSInt(bits));
        } else if (stream->readBool()) {
          dy = static_cast<float>(stream->readSInt(bits));
        } else {
          dx = static_cast<float>(stream->readSInt(bits));
        }
        x += dx;
        y += dy;
        edge = Edge{x, y, x, y};
      } else {
        // The control point is relative to the pen, and the end point is relative to the control
        // point, not to the pen.
        const float cx = x + static_cast<float>(stream->readSInt(bits));
        const float cy = y + static_cast<float>(stream->readSInt(bits));
        x = cx + static_cast<float>(stream->readSInt(bits));
        y = cy + static_cast<float>(stream->readSInt(bits));
        edge = Edge{cx, cy, x, y};
      }
      // If the edge cannot be stored, reading stops, and the edges already gathered are still
      // saved after the loop.
      if (!current.edges.push_back(edge)) break;
      continue;
    }
    const uint32_t flags = stream->readUInt(5);
    if (flags == 0) break;
    // The optional fields follow in a fixed order: move, fill 0, fill 1, line, new styles. Each
    // one closes the running path before changing anything, so earlier edges keep their old
    // position and style.
    if (flags & kMoveTo) {
      finishPath();
      const int bits = static_cast<int>(stream->readUInt(5));
      x = static_cast<float>(stream->readSInt(bits));
      y = static_cast<float>(stream->readSInt(bits));
      current.ax = x;
      current.ay = y;
    }
    if ((flags & kFillStyle0Flag) && fillBits > 0) {
      finishPath();
      current.fill0 = styleIndex(static_cast<int>(stream->readUInt(fillBits)), fillBase, fillStyles_.size());
    }
    if ((flags & kFillStyle1Flag) && fillBits > 0) {
      finishPath();
      current.fill1 = styleIndex(static_cast<int>(stream->readUInt(fillBits)), fillBase, fillStyles_.size());
    }
    if ((flags & kLineStyleFlag) && lineBits > 0) {
      finishPath();
      current.line = styleIndex(static_cast<int>(stream->readUInt(lineBits)), lineBase, lineStyles_.size());
    }
    if (flags & kNewStyles) {
      finishPath();
      // Indices this record set stay; the others name no style of the new group.
      if (!(flags & kFillStyle0Flag) || fillBits == 0) current.fill0 = -1;
      if (!(flags & kFillStyle1Flag) || fillBits == 0) current.fill1 = -1;
      if (!(flags & kLineStyleFlag) || lineBits == 0) current.line = -1;
      // This path has no edges; it only marks in paths_ where a new style group begins. Hit
      // testing passes over it for that reason.
      Path marker;
      marker.newShape = true;
      paths_.push_back(marker);
      // The bases must be taken before readStyles appends the new group, so that its index 1
      // refers to the first added style.
      fillBase = fillStyles_.size();
      lineBase = lineStyles_.size();
      readStyles(stream, tagType, movie);
      // The new group brings its own index widths, which replace the old ones for all later
      // records.
      fillBits = static_cast<int>(stream->readUInt(4));
      lineBits = static_cast<int>(stream->readUInt(4));
    }
  }
  finishPath();
}

void defineShapeLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  // The smart pointer holds the shape while it is read, and it is added to the movie under its id
  // only after reading has finished.
  smart_ptr<ShapeCharacterDef> shape = new ShapeCharacterDef(definition->getPlayer());
  shape->read(stream, tagType, true, definition);
  definition->addCharacter(id, shape.get());
}

}  // namespace flinta
