/*
 * Draws laid-out text: each record is a run of glyphs sharing font, size and colour, and every run
 * becomes textured quads, outline boxes and line strips on the render handler. A pen position runs
 * through the records; a run's matrices come from the character's world matrix, the pen and the
 * run's scale, and glyph cells are looked up in the device font or bitmap font atlases. Quads can
 * also be recorded, already transformed, into a render cache. The helpers overwrite the handler's
 * shared draw state before submitting and do not restore it. A separate routine looks up glyph
 * cells without drawing.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"

#include "libs/flinta/character.h"
#include "libs/flinta/font.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_cache.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/text_glyph_record.h"

namespace flinta {

namespace {

constexpr int kLineFeed = 10;
constexpr int kSpace = 32;
// The placeholder box of a glyph that cannot be shown, in glyph units.
constexpr float kBoxPoints[] = {32, 32, 480, 32, 480, -656, 32, -656, 32, 32};
// Added to the pen's y in the space of the base matrix, not in glyph units, so the distance does
// not grow with the text height.
constexpr float kUnderlineDrop = 2.5f;

// The offset goes through m before snapping, so it is the final translation that is floored, not x
// and y. With a scale of 2, a translation of 10.25 and x = 3.2 the result is 16.65, snapped to 16.
// GlyphPlacement::at must keep the same order.
Matrix translated(const Matrix& m, float x, float y, bool snap) {
  Matrix t;
  t.m[0][2] = x;
  t.m[1][2] = y;
  Matrix out = m;
  out.concatenate(t);
  if (snap) {
    out.m[0][2] = std::floor(out.m[0][2]);
    out.m[1][2] = std::floor(out.m[1][2]);
  }
  return out;
}

// The matrices of a record's glyphs: scaled(translated(base, x, y, snap), scale) for each pen
// position, with the parts that do not move along the line worked out once. The arithmetic is
// that of the two concatenations, term for term, so the matrices are the same to the bit.
class GlyphPlacement {
 public:
  GlyphPlacement(const Matrix& base, float scale, bool snap) : base_(base), snap_(snap) {
    // The products with 1.0f and 0.0f are not idle: infinity times 0.0f is NaN, and adding +0
    // turns -0 into +0. Simplifying them could change the result for such input and break the
    // bitwise match with the concatenations.
    const auto& b = base.m;
    // translated(): base times a translation.
    t00_ = finiteOrZero(b[0][0] * 1.0f + b[0][1] * 0.0f);
    t10_ = finiteOrZero(b[1][0] * 1.0f + b[1][1] * 0.0f);
    t01_ = finiteOrZero(b[0][0] * 0.0f + b[0][1] * 1.0f);
    t11_ = finiteOrZero(b[1][0] * 0.0f + b[1][1] * 1.0f);
    // scaled(): that times a scale.
    linear_.m[0][0] = finiteOrZero(t00_ * scale + t01_ * 0.0f);
    linear_.m[1][0] = finiteOrZero(t10_ * scale + t11_ * 0.0f);
    linear_.m[0][1] = finiteOrZero(t00_ * 0.0f + t01_ * scale);
    linear_.m[1][1] = finiteOrZero(t10_ * 0.0f + t11_ * scale);
  }

  // The position is multiplied by the base matrix alone, because the translation comes before the
  // record's scale. So x and y are pen positions in the base's space, and the scale affects just
  // the linear part.
  Matrix at(float x, float y) const {
    const auto& b = base_.m;
    float t02 = finiteOrZero(b[0][0] * x + b[0][1] * y + b[0][2]);
    float t12 = finiteOrZero(b[1][0] * x + b[1][1] * y + b[1][2]);
    if (snap_) {
      t02 = std::floor(t02);
      t12 = std::floor(t12);
    }
    Matrix out = linear_;
    out.m[0][2] = finiteOrZero(t00_ * 0.0f + t01_ * 0.0f + t02);
    out.m[1][2] = finiteOrZero(t10_ * 0.0f + t11_ * 0.0f + t12);
    return out;
  }

 private:
  Matrix base_;
  bool snap_;
  float t00_;
  float t10_;
  float t01_;
  float t11_;
  Matrix linear_;
};

// points holds count pairs of x and y, and count must be at least 1 because the first pair seeds
// the bounds.
void drawLineStrip(RenderHandler* handler, const Matrix& matrix, RGBA color, const float* points, int count) {
  DrawState& state = handler->state();
  state.matrix = matrix;
  // The colour transform is reset because displayGlyphRecords has already put the colour through
  // the world transform; leaving one set here would apply it on top.
  state.cxform = CxForm();
  state.color = color;
  state.lineWidth = 1.0f;
  state.fillBitmap = nullptr;
  state.wrapMode = 0;
  DrawRequest request;
  request.kind = DrawRequest::kLineStrip;
  // Drawn at once, as the glyph quads are: the points may not outlive this call.
  request.immediate = 1;
  request.vertices = points;
  request.vertexCount = count;
  // Rect takes its fields as x_min, x_max, y_min, y_max, hence each coordinate of the first point
  // twice.
  Rect bounds{points[0], points[0], points[1], points[1]};
  for (int i = 1; i < count; ++i) {
    bounds.x_min = std::fmin(bounds.x_min, points[2 * i]);
    bounds.x_max = std::fmax(bounds.x_max, points[2 * i]);
    bounds.y_min = std::fmin(bounds.y_min, points[2 * i + 1]);
    bounds.y_max = std::fmax(bounds.y_max, points[2 * i + 1]);
  }
  request.bounds = bounds;
  handler->submit(request);
}

// A filled rectangle in the matrix's space, drawn at once.
void drawMarkRect(RenderHandler* handler, const Matrix& matrix, RGBA color, float x0, float y0, float x1, float y1) {
  DrawState& state = handler->state();
  state.matrix = matrix;
  state.cxform = CxForm();
  state.color = color;
  state.fillBitmap = nullptr;
  // The corners run around the rectangle, so the two triangles share the diagonal from (x0, y0) to
  // (x1, y1). Indices and corner order must change together.
  const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  DrawRequest request;
  request.kind = DrawRequest::kTriangles;
  request.immediate = 1;
  request.vertices = corners;
  request.vertexCount = 4;
  request.indices = kIndices;
  request.indexCount = 6;
  // The corners may come in reversed: a line height smaller than the ascent puts y1 above y0, and
  // a negative advance puts x1 left of x0.
  request.bounds = {std::fmin(x0, x1), std::fmax(x0, x1), std::fmin(y0, y1), std::fmax(y0, y1)};
  handler->submit(request);
}

constexpr uint8_t kMarkAlpha = 96;

// The debug marks of a glyph at its pen position (pixels): its ascent in blue and the rest of the
// line below the baseline in red over its advance; an inline image a line along its baseline.
void drawGlyphMarks(RenderHandler* handler, const Matrix& base, const TextGlyphRecord& record, Font* font,
                    const Glyph& glyph, float x, float y, RGBA color) {
  if (glyph.kind != Glyph::kFontGlyph) {
    const float line[4] = {x, y, x + glyph.advance, y};
    drawLineStrip(handler, base, color, line, 2);
    return;
  }
  const float unitsPerEm = font ? font->getUnitsPerEm() : 1.0f;
  // Ascender units are scaled by text height over units per em: an ascender of 1600 in a 2048-unit
  // em at height 20 gives 15.625 pixels. The text height stands in when there is no font, which
  // can happen for a font glyph in a record accepted because its first glyph is an image.
  const float ascent = font && unitsPerEm > 0 ? font->getAscender() * record.textHeight / unitsPerEm : record.textHeight;
  drawMarkRect(handler, base, RGBA{0, 0, 255, kMarkAlpha}, x, y - ascent, x + glyph.advance, y);
  drawMarkRect(handler, base, RGBA{255, 0, 0, kMarkAlpha}, x, y, x + glyph.advance, y + record.lineHeight - ascent);
}

uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// A recorded vertex: x and y as float bits, then the colour as R, G, B, A bytes.
RenderCache::Vertex cacheVertex(float x, float y, RGBA color) {
  RenderCache::Vertex v;
  v.words[0] = floatBits(x);
  v.words[1] = floatBits(y);
  // Each channel is widened before shifting, so an alpha of 128 or more does not shift into the
  // sign bit of an int. Red 255 with alpha 96 and no green or blue packs to 0x600000FF.
  v.words[2] = uint32_t{color.r} | uint32_t{color.g} << 8 | uint32_t{color.b} << 16 | uint32_t{color.a} << 24;
  return v;
}

// The matrix is applied here, so the cache receives finished positions and needs no matrix per
// glyph.
void recordQuad(RenderCache* cache, const Matrix& matrix, BitmapInfo* bitmap, const Rect& quad, const Rect& texture,
                RGBA color, bool snap) {
  const Point corners[4] = {{quad.x_min, quad.y_min}, {quad.x_max, quad.y_min}, {quad.x_min, quad.y_max}, {quad.x_max, quad.y_max}};
  const RenderCache::TexCoord uv[4] = {{texture.x_min, texture.y_min}, {texture.x_max, texture.y_min},
                                       {texture.x_min, texture.y_max}, {texture.x_max, texture.y_max}};
  RenderCache::Vertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    Point p = matrix.transform(corners[i]);
    if (snap) {
      // Snapping here rounds each corner to the nearest whole number, 2.4 to 2 and 2.5 to 3, while
      // translated() rounds the origin down.
      p.x = std::floor(p.x + 0.5f);
      p.y = std::floor(p.y + 0.5f);
    }
    vertices[i] = cacheVertex(p.x, p.y, color);
  }
  // These corners run row by row, not around the edge as in drawMarkRect, so the shared diagonal
  // joins corners 1 and 2. The index list of the other helper would not cover this quad.
  static constexpr uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
  cache->append(bitmap, vertices, uv, 0, 4, kIndices, 6);
}

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// What one glyph's transform object changes from the defaults.
struct GlyphTransform {
  float x = 0;
  float y = 0;
  float scaleX = 1;
  float scaleY = 1;
  float alpha = 1;
  float rotation = 0;
  float z = 0;
  float rotationX = 0;
  float rotationY = 0;
  // Alpha is left out on purpose of the test: a glyph that merely fades keeps the matrix already
  // worked out by GlyphPlacement.
  bool moves() const { return x != 0 || y != 0 || scaleX != 1 || scaleY != 1 || rotation != 0; }
  bool is3D() const { return z != 0 || rotationX != 0 || rotationY != 0; }
};

// The transform object at a glyph's number, when the array holds an object there.
bool readGlyphTransform(ASObject* transforms, int number, GlyphTransform* out) {
  // Sixteen characters hold any 32-bit int: at most ten digits, a sign and the terminator.
  char name[16];
  std::snprintf(name, sizeof(name), "%d", number);
  ASValue element;
  if (!transforms->getMember(StringI(name), &element)) return false;
  ASObject* object = element.toObject();
  if (!object) return false;
  auto read = [object](const char* member, float* field) {
    ASValue value;
    // A missing or undefined member, and below a NaN or infinite one, leaves the field at its
    // default, so an object with just alpha set neither moves nor scales the glyph.
    if (!object->getMember(StringI(member), &value) || value.isUndefined()) return;
    const double number = value.toNumber();
    if (std::isfinite(number)) *field = static_cast<float>(number);
  };
  read("x", &out->x);
  read("y", &out->y);
  read("scaleX", &out->scaleX);
  read("scaleY", &out->scaleY);
  read("alpha", &out->alpha);
  read("rotation", &out->rotation);
  read("z", &out->z);
  read("rotationX", &out->rotationX);
  read("rotationY", &out->rotationY);
  return true;
}

// The glyph's matrix under its transform: scale and rotation about the glyph's position, then its
// translation (pixels).
Matrix transformedGlyphMatrix(const Matrix& atPen, const GlyphTransform& t, float recordScale) {
  // atPen must not contain the record's scale, since it is applied last here. Read from the glyph
  // outwards, points are scaled to text size, then scaled and turned about the glyph's origin,
  // then shifted; so the glyph's own rotation does not turn its x and y offset.
  Matrix moved = atPen;
  Matrix turn;
  turn.setScaleRotation(t.scaleX, t.scaleY, t.rotation * kDegreesToRadians);
  Matrix shift;
  shift.m[0][2] = t.x;
  shift.m[1][2] = t.y;
  moved.concatenate(shift);
  moved.concatenate(turn);
  Matrix scale;
  scale.m[0][0] = scale.m[1][1] = recordScale;
  moved.concatenate(scale);
  return moved;
}

// The 3D part of a glyph transform, about the glyph's drawing matrix, on the handler's stack.
Matrix4 glyphMatrix3D(RenderHandler* handler, const Matrix& glyphMatrix, const GlyphTransform& t) {
  // The result already includes glyphMatrix. The caller must then draw with an identity matrix, or
  // the glyph would be placed twice.
  Matrix4 composite;
  handler->getCompositeTransform(&composite);
  composite.multiply(Matrix4::fromMatrix(glyphMatrix));
  Matrix4 depth;
  depth.translate(0, 0, t.z);
  composite.multiply(depth);
  if (t.rotationX != 0) composite.rotate(Quaternion::fromAxisAngle({1, 0, 0}, t.rotationX));
  if (t.rotationY != 0) composite.rotate(Quaternion::fromAxisAngle({0, 1, 0}, t.rotationY));
  return composite;
}

// The record's own font wins over the movie's font table. The class is checked before the cast
// because the id comes from the record and the lookup returns a general character. The pointer is
// borrowed; null means that no font was found.
Font* recordFont(const TextGlyphRecord& record, MovieDefinitionSub* movie) {
  if (record.font) return record.font.get();
  if (!movie || record.fontId < 0) return nullptr;
  CharacterDef* found = movie->getFont(record.fontId);
  return found && found->is(kClassFont) ? static_cast<Font*>(found) : nullptr;
}

// Spaces and line feeds count too, just as they move the pen, so the line is as long as the pen's
// travel over the record.
float underlineWidth(const TextGlyphRecord& record) {
  float width = 0;
  for (const Glyph& glyph : record.glyphs) width += glyph.advance;
  return width;
}

// One glyph at its matrix: an atlas quad, or the box of a glyph that cannot be shown.
// face and bitmapFont are the font's device fonts, resolved for the record.
void drawGlyph(RenderHandler* handler, const Glyph& stored, Font* font, face_entity* face,
               bitmap_font_entity* bitmapFont, const TextGlyphRecord& record, GlyphProvider* faces,
               BitmapGlyphProvider* bitmaps, const Matrix& glyphMatrix, RGBA color,
               const GlyphDrawOptions& options, uint32_t effect, bool blurred, float providerScale,
               float unitsPerAtlasPixel, bool snap) {
  if (stored.kind == Glyph::kInlineObject && !stored.bitmap) return;

  // A glyph laid out without its texture (no device font then) is looked up again.
  Glyph fetched;
  // The lookup works on a copy because the record is const. Nothing is written back, so a glyph
  // stored without its bitmap is looked up again at each draw.
  const Glyph* found = &stored;
  if (stored.kind == Glyph::kFontGlyph && !stored.bitmap && font && font->hasDeviceFont()) {
    fetched = stored;
    font->getGlyph(&fetched, stored.code, false, static_cast<float>(record.nominalSize), record.glyphTextureIndex);
    found = &fetched;
  }
  const Glyph& glyph = *found;
  if (!glyph.bitmap) {
    // The box is in glyph units and shrinks with the matrix: at text height 16 and provider scale
    // 1 the scale is 1/64, so its 448 by 688 units become 7 by 10.75 pixels.
    drawLineStrip(handler, glyphMatrix, color, kBoxPoints, 5);
    return;
  }
  Rect quad;
  Rect texture;
  if (stored.kind == Glyph::kInlineBitmap) {
    quad = {glyph.bounds[0], glyph.bounds[1], glyph.bounds[2], glyph.bounds[3]};
    texture = {0, 1, 0, 1};
  } else {
    const float xMin = glyph.bounds[0];
    const float xMax = glyph.bounds[1];
    const float yMin = glyph.bounds[2];
    const float yMax = glyph.bounds[3];
    // Written as a negated comparison so that NaN bounds are rejected along with empty ones.
    if (!(xMax > 0) || !(yMax > 0)) return;
    TextureCache::Rect rect;
    TextureCache* atlas = nullptr;
    bool placed = false;
    const bool bitmapFontGlyph =
        bitmaps && bitmapFont && bitmaps->cache() && glyph.bitmap.get() == bitmaps->cache()->texture();
    if (bitmapFontGlyph) {
      atlas = bitmaps->cache();
      placed = bitmaps->getGlyphRect(stored.code, bitmapFont, record.nominalSize, &rect);
    } else if (faces && face) {
      atlas = faces->cache(record.glyphTextureIndex);
      // The plain cell, effect 0, is fetched even in a blur pass, because its size gives the w and
      // h that the blurred quad is built from.
      placed = atlas && faces->getGlyphRect(record.glyphTextureIndex, glyph.index, face, record.nominalSize, 0, &rect);
    }
    // Without atlases the glyph's own bitmap is its cell.
    const bool ownBitmap = !atlas && !bitmapFontGlyph && faces && face;
    if (ownBitmap) {
      rect = {0, glyph.bitmap->getWidth(), 0, glyph.bitmap->getHeight()};
    } else if (!placed || !atlas) {
      // A glyph whose cell cannot be had is left out of this draw altogether; the box is for
      // glyphs without a bitmap.
      return;
    }
    const float w = static_cast<float>(rect.x1 - rect.x0);
    const float h = static_cast<float>(rect.y1 - rect.y0);
    float u0 = static_cast<float>(rect.x0);
    float v0 = static_cast<float>(rect.y0);
    float u1 = u0 + xMax * w;
    float v1 = v0 + yMax * h;
    // Bounds are fractions of the cell, with the minimums giving the origin's distance from its
    // edge. In a cell 20 wide with xMin 0.1 and xMax 0.8 the quad runs from -2 to 14, 16 pixels,
    // the same width as u0 to u1.
    quad = {-xMin * w, (xMax - xMin) * w, -yMin * h, (yMax - yMin) * h};
    if (blurred && !bitmapFontGlyph && !ownBitmap) {
      TextureCache::Rect blurredRect;
      if (!faces->getGlyphRect(record.glyphTextureIndex, glyph.index, face, record.nominalSize, effect, &blurredRect)) {
        return;
      }
      // The blurred glyph sits blur + 1 atlas pixels further in on every side of its cell.
      const float marginX = std::lround(providerScale * options.blurX) + 1.0f;
      // The texture span grows by two margins and the quad by one on each side, so both stay the
      // same size. With provider scale 2 and blur 3 the margin is 7 and both grow by 14.
      const float marginY = std::lround(providerScale * options.blurY) + 1.0f;
      u0 = static_cast<float>(blurredRect.x0);
      v0 = static_cast<float>(blurredRect.y0);
      u1 = u0 + xMax * w + 2 * marginX;
      v1 = v0 + yMax * h + 2 * marginY;
      quad = {quad.x_min - marginX, quad.x_max + marginX, quad.y_min - marginY, quad.y_max + marginY};
    }
    // Atlas pixels become glyph units here, to suit the record scale in the matrix; this must come
    // after the margins, which are in atlas pixels.
    quad = {quad.x_min * unitsPerAtlasPixel, quad.x_max * unitsPerAtlasPixel, quad.y_min * unitsPerAtlasPixel,
            quad.y_max * unitsPerAtlasPixel};
    const float textureWidth = ownBitmap ? w : static_cast<float>(atlas->width());
    const float textureHeight = ownBitmap ? h : static_cast<float>(atlas->height());
    texture = {u0 / textureWidth, u1 / textureWidth, v0 / textureHeight, v1 / textureHeight};
  }
  handler->drawBitmapQuad(glyphMatrix, glyph.bitmap.get(), quad, texture, color);
  // Boxes, underlines and debug marks go to the handler without being recorded.
  if (options.cache) recordQuad(options.cache, glyphMatrix, glyph.bitmap.get(), quad, texture, color, snap);
}

}  // namespace

void TextGlyphRecord::read(Stream* in, int glyphCount, int glyphBits, int advanceBits) {
  for (int i = 0; i < glyphCount; ++i) {
    Glyph glyph;
    glyph.index = static_cast<int32_t>(in->readUInt(glyphBits));
    glyph.code = static_cast<uint16_t>(glyph.index);
    // Advances are stored in twips.
    glyph.advance = static_cast<float>(in->readSInt(advanceBits)) / 20.0f;
    // When the array cannot grow, the glyphs read so far are kept and the stream stays just after
    // the one that failed, with the rest unread.
    if (!glyphs.push_back(glyph)) return;
  }
}

void displayGlyphRecords(Character* character, const array<TextGlyphRecord>& records, MovieDefinitionSub* movie,
                         const GlyphDrawOptions& options) {
  RenderHandler* handler = getRenderHandler();
  if (!handler || !character) return;
  Player* player = character->getPlayer();
  PlayerContext* context = player ? player->getContext() : playerContext();
  GlyphProvider* faces = context ? context->deviceGlyphProvider : nullptr;
  BitmapGlyphProvider* bitmaps = context ? context->bitmapFonts : nullptr;
  const float providerScale = faces ? faces->scale() : 1.0f;
  const bool snap = handler->pixelSnapping();
  Matrix base = character->getWorldMatrix();
  if (options.originX != 0 || options.originY != 0) base = translated(base, options.originX, options.originY, snap);
  const CxForm worldCxForm = character->getWorldCxForm();
  // A blur pass draws the records' own colours blurred; other effect passes draw in their colour.
  const bool blurred = options.blurX > 0 || options.blurY > 0;
  // An override colour without blur also yields effect bits, but drawGlyph uses them just when
  // blurred, so such a pass draws the plain cell in the override colour.
  const uint32_t effect =
      options.colorOverride || blurred ? glyphEffectBits(options.strength, options.blurX, options.blurY) : 0;

  ASObject* transforms = options.transforms && player && player->isAS3() ? options.transforms : nullptr;
  const bool debugMarks = context && context->textDebugMarks;
  // The pen and the glyph number live outside the loop: a record without its own offset goes on
  // where the last drawn one left off.
  float penX = 0;
  float penY = 0;
  int glyphNumber = -1;
  for (const TextGlyphRecord& record : records) {
    Font* font = recordFont(record, movie);
    const bool imageRecord = !font && !record.glyphs.empty() && record.glyphs[0].kind != Glyph::kFontGlyph;
    if (!font && !imageRecord) continue;
    // Offsets are taken before the size test, so a record too small to draw still moves the pen
    // for those after it.
    if (record.hasXOffset) penX = record.xOffset;
    if (record.hasYOffset) penY = record.yOffset;
    // A size below one pixel has no glyphs to show (and would divide by zero below).
    if (font && (record.nominalSize < 1 || !(record.textHeight > 0))) continue;
    // Resolved before face() and bitmapFont() are read, as both are kept for the whole record.
    if (font) font->resolveDeviceFont();
    face_entity* face = font ? font->face() : nullptr;
    bitmap_font_entity* bitmapFont = font ? font->bitmapFont() : nullptr;
    // This and the next value work as a pair: for text height 16, nominal size 32 and provider
    // scale 2 they are 1/128 and 32, so 20 atlas pixels become 640 units and then 5 pixels.
    const float recordScale = font ? record.textHeight / (1024.0f * providerScale) : 1.0f;
    const float unitsPerAtlasPixel = font ? 1024.0f / record.nominalSize : 1.0f;
    RGBA color = options.colorOverride ? *options.colorOverride : record.color;
    color = worldCxForm.transform(color);
    const bool mirrored = !record.leftToRight && options.mirrorWidth > 0;
    const GlyphPlacement placement(base, recordScale, snap);

    if (record.underline && !record.glyphs.empty()) {
      const float width = underlineWidth(record);
      // Must run before the glyph loop moves penX. Mirroring measures from the right: with width
      // 200, penX 10 and a 50-wide line, it spans 140 to 190.
      const float x = mirrored ? options.mirrorWidth - penX - width : penX;
      const float line[4] = {x, penY + kUnderlineDrop, x + width, penY + kUnderlineDrop};
      drawLineStrip(handler, base, color, line, 2);
    }

    for (const Glyph& stored : record.glyphs) {
      // Counted before the space test, so spaces take a number too: in "a b" the b is number 2
      // when the a is 0.
      ++glyphNumber;
      const float advance = stored.advance;
      if (stored.code == kLineFeed || stored.code == kSpace) {
        penX += advance;
        continue;
      }
      // The glyph's own offset is added after mirroring, so a positive one moves it right in both
      // directions of text.
      const float x = (mirrored ? options.mirrorWidth - penX - advance : penX) + stored.xOffset;
      const float y = penY + stored.yOffset;
      Matrix glyphMatrix = placement.at(x, y);
      penX += advance;
      GlyphTransform transform;
      const bool transformed = transforms && readGlyphTransform(transforms, glyphNumber, &transform);
      RGBA glyphColor = color;
      if (transformed) {
        // Starts again from base, since glyphMatrix already holds the record's scale and
        // transformedGlyphMatrix applies it itself.
        if (transform.moves()) glyphMatrix = transformedGlyphMatrix(translated(base, x, y, snap), transform, recordScale);
        // The clamp keeps the product within a byte: alpha 200 with a factor of 1.5 stays 200, and
        // with 0.5 becomes 100.
        glyphColor.a = static_cast<uint8_t>(std::lround(glyphColor.a * std::clamp(transform.alpha, 0.0f, 1.0f)));
      }
      const bool pushed3D = transformed && transform.is3D();
      if (pushed3D) {
        handler->push3DMatrix(glyphMatrix3D(handler, glyphMatrix, transform), character);
        glyphMatrix = Matrix();
      }
      if (debugMarks) drawGlyphMarks(handler, base, record, font, stored, x, y, glyphColor);
      drawGlyph(handler, stored, font, face, bitmapFont, record, faces, bitmaps, glyphMatrix, glyphColor, options,
                effect, blurred, providerScale, unitsPerAtlasPixel, snap);
      // drawGlyph's early returns all come back here, which keeps pushes and pops paired.
      if (pushed3D) handler->pop3DMatrix();
    }
  }
}


// The return value is count in every case, so it does not tell how many glyphs were found or
// placed.
int placeGlyphs(const uint16_t* codes, int count, bool codesAreIndices, Font* font, int size, int textureIndex,
                uint32_t effect) {
  if (!font || size < 1) return count;
  Player* player = font->getPlayer();
  PlayerContext* context = player ? player->getContext() : playerContext();
  if (!context) return count;
  for (int i = 0; i < count; ++i) {
    Glyph glyph;
    if (!font->getGlyph(&glyph, codes[i], codesAreIndices, static_cast<float>(size), textureIndex)) continue;
    TextureCache::Rect rect;
    GlyphProvider* faces = context->deviceGlyphProvider;
    BitmapGlyphProvider* bitmaps = context->bitmapFonts;
    // The face path is taken when the glyph's bitmap is the atlas texture itself. The rectangles
    // filled in here are discarded; the lookups are made for their effect on the providers.
    if (faces && font->face() && faces->cache(textureIndex) && glyph.bitmap.get() == faces->cache(textureIndex)->texture()) {
      faces->getGlyphRect(textureIndex, glyph.index, font->face(), size, effect, &rect);
    } else if (bitmaps && font->bitmapFont()) {
      bitmaps->getGlyphRect(codes[i], font->bitmapFont(), size, &rect);
    }
  }
  return count;
}

}  // namespace flinta
