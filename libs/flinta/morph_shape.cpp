/*
 * Reads a morph tag into two parallel shapes, blends them at a ratio and draws the blend. The read
 * fills the start and end shapes side by side, one pair of styles at a time, then copies the start
 * shape into this object, which gives its own arrays the sizes that interpolate later writes into.
 * Drawing interpolates and tessellates again only when the ratio differs from the last one drawn
 * or no mesh set exists. The read must therefore be complete before interpolate or display has
 * anything to work on.
 */
#include "libs/flinta/morph_shape.h"

#include <cmath>

#include "libs/flinta/character.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

float lerp(float a, float b, float t) { return finiteOrZero(a + t * (b - a)); }

}  // namespace

MorphShapeDef::MorphShapeDef(Player* player)
    : ShapeCharacterDef(player), start_(new ShapeCharacterDef(player)), end_(new ShapeCharacterDef(player)) {}

// The mesh set is a raw pointer owned by this object. It is still null here when no display has
// built one.
MorphShapeDef::~MorphShapeDef() { retireMeshSet(mesh_); }

// Reads one fill style pair. The fields of both ends are interleaved in the tag, so the two styles
// have to be filled in the same pass.
void MorphShapeDef::readFillStyle(Stream* stream, MovieDefinitionSub* movie, FillStyle* start, FillStyle* end) {
  // A single type byte serves both ends, so a pair never mixes, say, a solid start with a gradient
  // end.
  start->type = end->type = stream->readU8();
  if (start->type == FillStyle::kSolid) {
    stream->readRGBA(&start->color);
    stream->readRGBA(&end->color);
  } else if (start->isGradient()) {
    Matrix m0;
    Matrix m1;
    stream->readMatrix(&m0);
    stream->readMatrix(&m1);
    // Scaled to pixels as shape gradients are: the tessellated vertices are pixels for both.
    start->gradientMatrix = gradientMatrixFor(start->type, scaledToPixels(m0));
    end->gradientMatrix = gradientMatrixFor(end->type, scaledToPixels(m1));
    const int count = stream->readU8();
    // The position test stops a count larger than the tag can hold from reading on into the
    // following data.
    for (int i = 0; i < count && stream->getPosition() < stream->getTagEndPosition(); ++i) {
      gradientRecord a;
      gradientRecord b;
      a.ratio = stream->readU8();
      stream->readRGBA(&a.color);
      b.ratio = stream->readU8();
      stream->readRGBA(&b.color);
      start->gradients.push_back(a);
      end->gradients.push_back(b);
    }
    // The first stop also supplies the fill's plain color, and interpolate blends that color along
    // with the stops.
    if (!start->gradients.empty()) start->color = start->gradients[0].color;
    if (!end->gradients.empty()) end->color = end->gradients[0].color;
  } else if (start->isBitmapFill()) {
    // All four bitmap types carry the id and both matrices.
    const int id = stream->readU16();
    if (movie) start->bitmapCharacter = end->bitmapCharacter = movie->getBitmapCharacter(id);
    Matrix m0;
    Matrix m1;
    stream->readMatrix(&m0);
    stream->readMatrix(&m1);
    // The tag's matrix maps bitmap to shape. The style keeps the inverse, which takes a shape
    // position in pixels back to the bitmap.
    start->bitmapMatrix.setInverse(scaledToPixels(m0));
    end->bitmapMatrix.setInverse(scaledToPixels(m1));
  }
}

// Reads the body strictly in tag order: bounds, the extra fields of the second tag version, fill
// styles, line styles, then the two shape records. Each value skipped below still has to be
// consumed, or everything after it is misread.
void MorphShapeDef::read(Stream* stream, int tagType, MovieDefinitionSub* movie) {
  Rect bounds;
  stream->readRect(&bounds);
  start_->setBounds(bounds);
  stream->readRect(&bounds);
  end_->setBounds(bounds);
  if (tagType == kTagDefineMorphShape2) {
    stream->readRect(&bounds);
    start_->setEdgeBounds(bounds);
    stream->readRect(&bounds);
    end_->setEdgeBounds(bounds);
    // Six reserved bits come before the two stroke flags.
    stream->readUInt(6);
    const bool nonScaling = stream->readBool();
    const bool scaling = stream->readBool();
    setStrokeFlags(nonScaling, scaling);
  }
  endEdgesOffset_ = stream->readU32();

  fillStyleCount_ = stream->readVariableCount();
  for (int i = 0; i < fillStyleCount_ && stream->getPosition() < stream->getTagEndPosition(); ++i) {
    FillStyle a;
    FillStyle b;
    readFillStyle(stream, movie, &a, &b);
    start_->fillStyles().push_back(a);
    end_->fillStyles().push_back(b);
  }
  lineStyleCount_ = stream->readVariableCount();
  for (int i = 0; i < lineStyleCount_ && stream->getPosition() < stream->getTagEndPosition(); ++i) {
    LineStyle a;
    LineStyle b;
    // Twips in the tag, pixels in the styles, as for shapes.
    a.width = stream->readU16() / 20.0f;
    b.width = stream->readU16() / 20.0f;
    if (tagType == kTagDefineMorphShape2) {
      // The second tag version stores caps, joins and scaling flags once per pair. They go into
      // the start style only, and this object takes them over with the copy at the end of read.
      a.startCap = static_cast<uint8_t>(stream->readUInt(2));
      a.join = static_cast<uint8_t>(stream->readUInt(2));
      a.hasFill = static_cast<uint8_t>(stream->readUInt(1));
      a.noHScale = static_cast<uint8_t>(stream->readUInt(1));
      a.noVScale = static_cast<uint8_t>(stream->readUInt(1));
      a.pixelHinting = static_cast<uint8_t>(stream->readUInt(1));
      stream->readUInt(5);
      a.noClose = static_cast<uint8_t>(stream->readUInt(1));
      a.endCap = static_cast<uint8_t>(stream->readUInt(2));
      // A miter join (2) is followed by its 16-bit limit, which is read only to keep the stream in
      // step.
      if (a.join == 2) stream->readU16();
      if (a.hasFill) {
        FillStyle droppedStart;
        FillStyle droppedEnd;
        // A filled stroke has a fill style pair where the two colors would be. It is read to move
        // the stream past it, and neither line color is set.
        readFillStyle(stream, movie, &droppedStart, &droppedEnd);
      } else {
        stream->readRGBA(&a.color);
        stream->readRGBA(&b.color);
      }
    } else {
      stream->readRGBA(&a.color);
      stream->readRGBA(&b.color);
    }
    start_->lineStyles().push_back(a);
    end_->lineStyles().push_back(b);
  }
  start_->read(stream, tagType, false, movie);
  // The start record can end in the middle of a byte, while the end record begins on a byte
  // boundary.
  stream->align();
  end_->read(stream, tagType, false, movie);

  // These copies set the array sizes. interpolate overwrites elements but never adds any, and
  // whatever it does not write, such as caps and joins, stays as in the start shape.
  fillStyles() = start_->fillStyles();
  lineStyles() = start_->lineStyles();
  paths() = start_->paths();
  setBounds(start_->bounds());
}

// Works in place on the arrays copied by read. Where the end shape has fewer styles or stops than
// the start shape, the start value stands in for the missing one and stays constant over the
// morph.
void MorphShapeDef::interpolate(float r) {
  Rect bounds;
  bounds.setInterpolated(start_->bounds(), end_->bounds(), r);
  setBounds(bounds);

  const array<FillStyle>& startFills = start_->fillStyles();
  const array<FillStyle>& endFills = end_->fillStyles();
  array<FillStyle>& fills = fillStyles();
  for (int i = 0; i < fills.size() && i < startFills.size(); ++i) {
    const FillStyle& a = startFills[i];
    const FillStyle& b = i < endFills.size() ? endFills[i] : a;
    FillStyle& out = fills[i];
    out.type = a.type;
    out.color.setInterpolated(a.color, b.color, r);
    out.gradientMatrix.setInterpolated(a.gradientMatrix, b.gradientMatrix, r);
    out.bitmapMatrix.setInterpolated(a.bitmapMatrix, b.bitmapMatrix, r);
    for (int k = 0; k < out.gradients.size() && k < a.gradients.size(); ++k) {
      const gradientRecord& ga = a.gradients[k];
      const gradientRecord& gb = k < b.gradients.size() ? b.gradients[k] : ga;
      // Adding 0.5 before truncating rounds to the nearest ratio: halfway between 0 and 255 is
      // 127.5, which becomes 128.
      out.gradients[k].ratio = static_cast<uint8_t>(std::trunc(lerp(ga.ratio, gb.ratio, r) + 0.5f));
      out.gradients[k].color.setInterpolated(ga.color, gb.color, r);
    }
    out.bitmapCharacter = a.bitmapCharacter;
    // A bitmap made from the stops of an earlier ratio would no longer match the colors just
    // written.
    out.gradientBitmap = nullptr;
  }

  const array<LineStyle>& startLines = start_->lineStyles();
  const array<LineStyle>& endLines = end_->lineStyles();
  array<LineStyle>& lines = lineStyles();
  for (int i = 0; i < lines.size() && i < startLines.size(); ++i) {
    const LineStyle& a = startLines[i];
    const LineStyle& b = i < endLines.size() ? endLines[i] : a;
    // Whole twips, as the tag gives them.
    const float w0 = std::trunc(a.width * 20.0f + 0.5f);
    const float w1 = std::trunc(b.width * 20.0f + 0.5f);
    // Rounds the blend to whole twips as well: widths of 1 and 2 pixels at r = 0.25 are 20 and 40
    // twips, giving 25 twips or 1.25 pixels.
    const auto twips = static_cast<uint16_t>(std::trunc(finiteOrZero(w0 + r * (w1 - w0)) + 0.5f));
    lines[i].width = twips / 20.0f;
    lines[i].color.setInterpolated(a.color, b.color, r);
  }

  // The end shape's edges are walked by one cursor, however the start shape divides its paths;
  // past the end shape's last edge the start values stay as they are.
  const array<Path>& startPaths = start_->paths();
  const array<Path>& endPaths = end_->paths();
  int endPath = 0;
  int endEdge = 0;
  // Keeps the cursor valid: afterwards either endEdge indexes a real edge of endPath, or endPath
  // has reached the end of the array. It has to run again after each step of endEdge.
  auto skipEmpty = [&]() {
    while (endPath < endPaths.size() && endEdge >= endPaths[endPath].edges.size()) {
      ++endPath;
      endEdge = 0;
    }
  };
  skipEmpty();
  array<Path>& out = paths();
  for (int i = 0; i < out.size() && i < startPaths.size(); ++i) {
    const Path& a = startPaths[i];
    Path& p = out[i];
    p.fill0 = a.fill1;
    p.fill1 = a.fill0;
    p.line = a.line;
    if (endPath < endPaths.size()) {
      p.ax = lerp(a.ax, endPaths[endPath].ax, r);
      p.ay = lerp(a.ay, endPaths[endPath].ay, r);
    } else {
      p.ax = a.ax;
      p.ay = a.ay;
    }
    for (int k = 0; k < p.edges.size() && k < a.edges.size(); ++k) {
      const Edge& ea = a.edges[k];
      if (endPath >= endPaths.size()) {
        p.edges[k] = ea;
        continue;
      }
      // Edges pair up by running count. If the start shape has two paths of two edges and the end
      // shape one path of four, the second start path blends with end edges 2 and 3.
      const Edge& eb = endPaths[endPath].edges[endEdge];
      p.edges[k] = Edge{lerp(ea.cx, eb.cx, r), lerp(ea.cy, eb.cy, r), lerp(ea.ax, eb.ax, r), lerp(ea.ay, eb.ay, r)};
      ++endEdge;
      skipEmpty();
    }
  }
}

void MorphShapeDef::display(Character* instance) {
  const float r = instance->getRatio();
  const Matrix& world = instance->getWorldMatrix();
  const CxForm& cxform = instance->getWorldCxForm();
  Character* parent = instance->getParent();
  const float pixelScale = parent ? parent->getPixelScale() : 1.0f;
  // The tests below are written as negations so that a NaN scale is turned away too, since each
  // comparison with NaN is false.
  const float scale = maxScale(world);
  // A zero scale would divide the tolerance by 0: nothing is drawn, as for shapes.
  if (!(scale >= 1e-6f) || !(pixelScale > 0)) return;
  // Ratio and mesh set are kept per definition, not per instance. Two instances at ratios 0.2 and
  // 0.7 drawn in turn each cause a rebuild, while a change of scale alone reuses the set.
  if (r != lastRatio_ || !mesh_) {
    interpolate(r);
    // Requests of the old set may still wait in the handler's queue.
    retireMeshSet(mesh_);
    mesh_ = nullptr;
    lastRatio_ = r;
    // The tolerance shrinks as the shape is drawn larger: 15 at scale 1, 7.5 at scale 2, both with
    // a pixel scale of 1.
    const float tolerance = 20.0f / scale / pixelScale * 0.75f;
    // Returning here leaves mesh_ null, so the next display tries again even at the same ratio.
    if (!std::isfinite(tolerance)) return;
    mesh_ = createMeshSet(tolerance);
    ++meshBuilds_;
  }
  if (mesh_) mesh_->display(world, cxform, fillStyles(), lineStyles());
}

void defineMorphShapeLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  // The smart pointer keeps the new definition alive until the movie has been given it.
  smart_ptr<MorphShapeDef> morph = new MorphShapeDef(definition->getPlayer());
  morph->read(stream, tagType, definition);
  definition->addCharacter(id, morph.get());
}

}  // namespace flinta
