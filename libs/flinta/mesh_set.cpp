/*
 * Turns a shape's paths into geometry for one curve tolerance and submits it to the render
 * handler. The MeshSet constructor flattens path edges into FinalShape segments per style and
 * flushes them through TesselatorAccepter objects, which run them through GLU or pass the outlines
 * on directly, and add the result to the last layer. Lines are flushed after each path, fills when
 * the next path opens a new shape or the paths end. The accepters of one build share a vertex
 * pool, so one flush must finish before the next begins. Draw requests hold pointers into the mesh
 * arrays, so a set with requests still queued is retired and deleted later.
 */
#include "libs/flinta/mesh_set.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "libs/flinta/log.h"
#include "libs/flinta/memory.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/shape.h"

namespace flinta {
namespace {

// The MeshSet constructor reads both switches while it builds; a set that already exists keeps its
// geometry when they change.
bool antialiasedEdges = false;
bool linePolygons = false;

// In twips and compared per axis, for path pieces that should meet but differ by rounding.
constexpr float kMatchDistance = 1e-4f;
constexpr float kPi = 3.14159265358979f;
// The factor on the tolerance while either switch is on.
constexpr float kSwitchedToleranceFactor = 0.8f;
// A turn whose offset would pass this many half-widths is bevelled.
constexpr float kMaxMiterHalfWidths = 4.0f;
// Multiplied by the set's tolerance this gives the ribbon's width in pixels: 1.8 pixels along a
// straight edge at tolerance 1.
constexpr float kRibbonOffsetFactor = 1.8f;

bool near(const Point& a, const Point& b) {
  return std::fabs(a.x - b.x) < kMatchDistance && std::fabs(a.y - b.y) < kMatchDistance;
}

bool same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

Point normalised(float x, float y) {
  const float length = std::sqrt(x * x + y * y);
  // Written as a negation so that a length that is not a number also gives the zero vector, which
  // stands for "no direction".
  if (!(length > 0)) return {0, 0};
  return {x / length, y / length};
}

// The points of an outline without repeats (consecutive equal points) and without a last point
// equal to the first.
array<Point> distinctRing(const array<Point>& points) {
  // getEdgeOffset takes neighbours by index and wraps round, so a repeated point would give it a
  // segment without direction. The outline a, b, b, c, a becomes a, b, c.
  array<Point> ring;
  for (const Point& p : points) {
    if (ring.empty() || !same(ring.back(), p)) ring.push_back(p);
  }
  while (ring.size() > 1 && same(ring.back(), ring[0])) ring.pop_back();
  return ring;
}

array<MeshSet*>& retiredSets() {
  static array<MeshSet*> sets;
  return sets;
}

}  // namespace

void retireMeshSet(MeshSet* set) {
  if (!set) return;
  // Queued requests hold raw pointers into the set's arrays, so the set must outlive them. With no
  // handler or an empty queue nothing refers to it and it goes at once.
  RenderHandler* handler = getRenderHandler();
  if (handler && handler->hasQueuedRequests() && retiredSets().push_back(set)) return;
  delete set;
}

void releaseRetiredMeshSets() {
  array<MeshSet*> sets;
  // The shared list is emptied before the deletes, so a set retired during the loop would not
  // change the array being walked.
  std::swap(sets, retiredSets());
  for (MeshSet* set : sets) delete set;
}

bool antialiasedFillEdges() { return antialiasedEdges; }
void setAntialiasedFillEdges(bool on) { antialiasedEdges = on; }
bool linesAsPolygons() { return linePolygons; }
void setLinesAsPolygons(bool on) { linePolygons = on; }

// The records of every point handed to GLU and every vertex it makes by combining: GLU keeps
// pointers to them until the polygon ends, so the pool grows in chunks that never move.
class VertexPool {
 public:
  // Three doubles because gluTessVertex reads x, y and z. The record's address also serves as the
  // vertex data, which is how the vertex callback gets the position back.
  struct Record {
    double xyz[3];
  };
  static constexpr int kChunkRecords = 4096;

  ~VertexPool() {
    for (Record* chunk : chunks_) freeMemory(chunk);
  }
  // Keeps the chunks for the next polygon, whose points overwrite the old records; call it only
  // while no GLU polygon is open.
  void reset() { used_ = 0; }
  // Null when memory ran out.
  Record* take(double x, double y) {
    const int chunk = used_ / kChunkRecords;
    // used_ grows by one at a time, so the chunk index is at most one past the end. With one chunk
    // and used_ at 4096 the index is 1 and a second chunk is allocated; after a reset the existing
    // chunks are filled again first.
    if (chunk == chunks_.size()) {
      auto* block = static_cast<Record*>(allocBuffer(sizeof(Record) * kChunkRecords));
      // used_ is not advanced on failure, so the pool stays consistent and the next call tries
      // again.
      if (!block || !chunks_.push_back(block)) {
        freeMemory(block);
        return nullptr;
      }
    }
    Record* record = chunks_[chunk] + used_ % kChunkRecords;
    ++used_;
    record->xyz[0] = x;
    record->xyz[1] = y;
    record->xyz[2] = 0;
    return record;
  }

 private:
  array<Record*> chunks_;
  int used_ = 0;
};

// Collects what GLU makes of an outline set (or, in boundary mode, the outlines themselves) and
// adds it to a mesh set: triangles to a style's mesh, outlines to line strips or edge ribbons.
class TesselatorAccepter {
 public:
  // strip counts only outside boundary mode and edgeQuads only inside it. absGeqTwo wins over
  // nonZero; with neither, the odd rule applies.
  struct Config {
    bool strip = false;
    bool boundary = false;
    bool absGeqTwo = false;
    bool edgeQuads = false;
    bool nonZero = false;
  };

  // The pool is borrowed and must outlive the accepter. In boundary mode, or when GLU gives no
  // tessellator, tess_ stays null and no GLU call is made.
  TesselatorAccepter(const Config& config, float width, VertexPool* pool)
      : strip_(config.strip), boundary_(config.boundary), edgeQuads_(config.edgeQuads), width_(width), pool_(pool) {
    if (boundary_) return;
    tess_ = gluNewTess();
    if (!tess_) {
      logError("flinta: the polygon tessellator could not be created\n");
      return;
    }
    // Under the odd rule an area enclosed twice is a hole. Under the nonzero rule it stays filled
    // when both turns run the same way, which a line polygon that overlaps itself needs.
    const double winding = config.absGeqTwo ? GLU_TESS_WINDING_ABS_GEQ_TWO
                           : config.nonZero ? GLU_TESS_WINDING_NONZERO
                                            : GLU_TESS_WINDING_ODD;
    gluTessProperty(tess_, GLU_TESS_WINDING_RULE, winding);
    gluTessProperty(tess_, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    // The _DATA callbacks receive the pointer given to gluTessBeginPolygon, which is how these
    // static functions find their accepter. No edge flag callback is set, so GLU may deliver
    // strips and fans as well as separate triangles.
    gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&callbackBegin));
    gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&callbackVertex));
    gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&callbackCombine));
    gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&callbackError));
    gluTessCallback(tess_, GLU_TESS_END_DATA,
                    strip_ ? reinterpret_cast<_GLUfuncptr>(&callbackEndStrip)
                           : reinterpret_cast<_GLUfuncptr>(&callbackEnd));
  }
  ~TesselatorAccepter() {
    if (tess_) gluDeleteTess(tess_);
  }
  TesselatorAccepter(const TesselatorAccepter&) = delete;
  TesselatorAccepter& operator=(const TesselatorAccepter&) = delete;

  bool boundary() const { return boundary_; }
  // endShape uses the side set last for the whole outline it adds, so set it before the shape
  // ends.
  void setSide(bool side) { side_ = side; }

  void init() {
    output_.clear();
    indices_.clear();
    // Recycles records that GLU may point to while a polygon is open, so init belongs before
    // beginShape.
    pool_->reset();
  }

  void beginShape() {
    primitive_.clear();
    if (boundary_) {
      // No GLU runs in this mode: addPoint fills primitive_ itself, and endShape hands it to
      // callbackEnd as one line strip.
      primitiveType_ = GL_LINE_STRIP;
      return;
    }
    if (tess_) {
      gluTessBeginPolygon(tess_, this);
      inPolygon_ = true;
    }
  }
  void beginContour() {
    // The two flags let flush begin and end contours without tracking the state. Without an open
    // polygon, as in boundary mode, this does nothing.
    if (inPolygon_ && !inContour_) {
      gluTessBeginContour(tess_);
      inContour_ = true;
    }
  }
  void endContour() {
    if (inContour_) {
      gluTessEndContour(tess_);
      inContour_ = false;
    }
  }

  // p in twips.
  void addPoint(const Point& p) {
    if (boundary_) {
      // 20 twips make a pixel. Outlines are converted here; tessellated points stay in twips until
      // callbackVertex.
      primitive_.push_back(Point{p.x / 20.0f, p.y / 20.0f});
      return;
    }
    // GLU sorts the vertices by coordinate, and a value that is not a number has no place in that
    // order, so such points are left out.
    if (!inContour_ || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    VertexPool::Record* record = pool_->take(p.x, p.y);
    if (record) gluTessVertex(tess_, record->xyz, record);
  }

  // The order matters: gluTessEndPolygon is where GLU runs the callbacks that complete output_, so
  // the contour and polygon are closed before the output is handed on. The buffers are emptied at
  // the end, ready for another beginShape.
  void endShape(MeshSet* meshSet, int style) {
    endContour();
    if (inPolygon_) {
      gluTessEndPolygon(tess_);
      inPolygon_ = false;
    }
    if (boundary_) {
      callbackEnd(this);
      // After a closed outline flush starts a new shape that may receive no points, and a single
      // point makes no line; both end here.
      if (output_.size() >= 2) {
        if (edgeQuads_) {
          addRibbon(meshSet, style);
        } else {
          addLineStrips(meshSet, style);
        }
      }
    } else if (strip_) {
      addStrip(meshSet, style);
    } else if (!output_.empty()) {
      addTriangles(meshSet, style);
    }
    output_.clear();
    indices_.clear();
  }

 private:
  static void callbackBegin(GLenum type, void* self) {
    auto* accepter = static_cast<TesselatorAccepter*>(self);
    accepter->primitiveType_ = type;
    accepter->primitive_.clear();
  }
  static void callbackVertex(void* vertex, void* self) {
    const auto* record = static_cast<const VertexPool::Record*>(vertex);
    static_cast<TesselatorAccepter*>(self)->primitive_.push_back(
        Point{static_cast<float>(record->xyz[0] / 20.0), static_cast<float>(record->xyz[1] / 20.0)});
  }
  // GLU asks for a new vertex where edges cross or points coincide. It must live until the polygon
  // ends, so it comes from the pool; only the position matters here, so the weights are unused.
  static void callbackCombine(GLdouble coords[3], void* vertices[4], GLfloat weights[4], void** out, void* self) {
    (void)weights;
    auto* accepter = static_cast<TesselatorAccepter*>(self);
    VertexPool::Record* record = accepter->pool_->take(coords[0], coords[1]);
    // Without memory the combined point falls on the first of its sources.
    *out = record ? static_cast<void*>(record) : vertices[0];
  }
  static void callbackError(GLenum error, void* self) {
    (void)error;
    (void)self;
  }
  // Appends the primitive to the output, as triangles (indices into the output) or as an outline.
  static void callbackEnd(void* self) {
    auto* a = static_cast<TesselatorAccepter*>(self);
    // Several primitives may arrive for one polygon, so the indices of each start at the current
    // output size.
    const int base = a->output_.size();
    const int count = a->primitive_.size();
    switch (a->primitiveType_) {
      case GL_TRIANGLES:
        a->output_.append(a->primitive_.data(), count);
        for (int i = 0; i < count; ++i) a->indices_.push_back(base + i);
        break;
      case GL_TRIANGLE_STRIP:
        a->output_.append(a->primitive_.data(), count);
        // With base 10 and four vertices this gives 10 11 12 and 11 12 13.
        for (int i = 2; i < count; ++i) {
          a->indices_.push_back(base + i - 2);
          a->indices_.push_back(base + i - 1);
          a->indices_.push_back(base + i);
        }
        break;
      case GL_TRIANGLE_FAN:
        a->output_.append(a->primitive_.data(), count);
        // With base 10 and four vertices this gives 10 11 12 and 10 12 13.
        for (int i = 2; i < count; ++i) {
          a->indices_.push_back(base);
          a->indices_.push_back(base + i - 1);
          a->indices_.push_back(base + i);
        }
        break;
      case GL_LINE_STRIP:
        a->output_.append(a->primitive_.data(), count);
        break;
      case GL_LINE_LOOP:
        a->output_.append(a->primitive_.data(), count);
        // A loop is closed implicitly, a strip is not, so the first point is repeated at the end.
        if (count > 0) a->output_.push_back(a->primitive_[0]);
        break;
      default:
        break;
    }
    a->primitive_.clear();
  }

  // Strip mode: the primitive joins the output strip. A strip stays as delivered; a fan
  // (c, v1, v2, ...) becomes v1, v2, c, v3, c, v4, ... and separate triangles become pieces of
  // three, so every triangle keeps the turning GLU gave it.
  static void callbackEndStrip(void* self) {
    auto* a = static_cast<TesselatorAccepter*>(self);
    const array<Point>& p = a->primitive_;
    const int count = p.size();
    switch (a->primitiveType_) {
      case GL_TRIANGLE_STRIP:
        if (count >= 3) appendStripPiece(&a->output_, p.data(), count);
        break;
      case GL_TRIANGLE_FAN:
        if (count >= 3) {
          array<Point> piece;
          piece.push_back(p[1]);
          piece.push_back(p[2]);
          piece.push_back(p[0]);
          for (int i = 3; i < count; ++i) {
            // The centre already ends the piece when i is 3, so it is repeated only from the next
            // vertex on. The fan c, v1, v2, v3, v4 becomes v1, v2, c, v3, c, v4, in which c, v3, c
            // is the one triangle without area.
            if (i > 3) piece.push_back(p[0]);
            piece.push_back(p[i]);
          }
          appendStripPiece(&a->output_, piece.data(), piece.size());
        }
        break;
      case GL_TRIANGLES:
        for (int i = 0; i + 2 < count; i += 3) appendStripPiece(&a->output_, p.data() + i, 3);
        break;
      default:
        break;
    }
    a->primitive_.clear();
  }

  // Appends a strip piece to a strip: the last vertex and the piece's first are repeated between
  // them (triangles of no area), and the piece starts on an even vertex so that the alternating
  // windings of its triangles stay as they were.
  static void appendStripPiece(array<Point>* strip, const Point* piece, int count) {
    if (!strip->empty()) {
      strip->push_back(strip->back());
      strip->push_back(piece[0]);
      // A strip of 4 vertices grows to 6 and the piece starts at index 6. A strip of 3 grows to 5,
      // so one more repeat is needed to reach 6.
      if (strip->size() % 2 != 0) strip->push_back(piece[0]);
    }
    strip->append(piece, count);
  }

  // The output strip goes to the style's mesh strips; one longer than a mesh holds continues in
  // the next mesh from its last two vertices, starting on an even vertex again.
  void addStrip(MeshSet* meshSet, int style) {
    const int total = output_.size();
    if (total < 3) return;
    Mesh* mesh = meshSet->lastMesh(style);
    // The bridge before a piece is at most three vertices.
    constexpr int kBridge = 3;
    int first = 0;
    while (mesh && first + 2 < total) {
      const int room = kMaxMeshCount - mesh->stripVertices.size() - (mesh->stripVertices.empty() ? 0 : kBridge);
      // The next piece starts two vertices before the end of this one, so a piece of two vertices
      // would not advance and the loop would not end. With room for at least four each round moves
      // on by two or more; a new mesh is empty and has ample room.
      if (room < 4) {
        mesh = MeshSet::continueMesh(mesh);
        continue;
      }
      int count = std::min(total - first, room);
      const bool ends = first + count == total;
      // An even count keeps first even, so each continuation begins on a triangle with the same
      // winding as in the whole strip. With 70000 vertices and an empty mesh, 65535 is cut to
      // 65534 and the next piece starts at 65532, so no triangle is lost or drawn twice.
      if (!ends) count &= ~1;
      const int start = mesh->stripVertices.size();
      appendStripPiece(&mesh->stripVertices, output_.data() + first, count);
      for (int i = start; i < mesh->stripVertices.size(); ++i) mesh->growBounds(mesh->stripVertices[i]);
      if (ends) break;
      first += count - 2;
    }
  }

  // The triangles go to the style's meshes; a mesh full to the 16-bit counts continues in the
  // next one, with the vertices the remaining triangles need copied there.
  void addTriangles(MeshSet* meshSet, int style) {
    Mesh* mesh = meshSet->lastMesh(style);
    if (!mesh) return;
    // Maps an index into output_ to the vertex's index in the current mesh, with -1 for vertices
    // not copied there yet. Shared vertices are thus stored once per mesh.
    array<int32_t> local;
    if (!local.resize(output_.size())) return;
    std::fill(local.begin(), local.end(), -1);
    for (int t = 0; t + 2 < indices_.size(); t += 3) {
      int fresh = 0;
      for (int k = 0; k < 3; ++k) fresh += local[indices_[t + k]] < 0;
      // Tested before any corner is added, so a triangle is never split between meshes. 65535 is 3
      // times 21845, so the index limit falls on a whole triangle.
      if (mesh->listVertices.size() + fresh > kMaxMeshCount || mesh->listIndices.size() + 3 > kMaxMeshCount) {
        mesh = MeshSet::continueMesh(mesh);
        // The recorded positions belong to the mesh just left; keeping them would index vertices
        // the new mesh does not have.
        std::fill(local.begin(), local.end(), -1);
      }
      for (int k = 0; k < 3; ++k) {
        const int global = indices_[t + k];
        if (local[global] < 0) {
          local[global] = mesh->listVertices.size();
          mesh->listVertices.push_back(output_[global]);
          mesh->growBounds(output_[global]);
        }
        // The cast loses nothing, since a mesh of at most 65535 vertices has 65534 as its highest
        // index.
        mesh->listIndices.push_back(static_cast<uint16_t>(local[global]));
      }
    }
  }

  // Outlines as line strips of at most 65535 points; a longer one continues from its last point.
  void addLineStrips(MeshSet* meshSet, int style) {
    int first = 0;
    while (first + 1 < output_.size()) {
      // With 100000 points the first strip takes points 0 to 65534, and the second starts again at
      // 65534 with 34466 points, so the line has no gap.
      const int count = std::min(output_.size() - first, kMaxMeshCount);
      auto* strip = new LineStrip;
      strip->style = style;
      strip->points.append(output_.data() + first, count);
      for (const Point& p : strip->points) {
        strip->bounds.x_min = std::min(strip->bounds.x_min, p.x);
        strip->bounds.x_max = std::max(strip->bounds.x_max, p.x);
        strip->bounds.y_min = std::min(strip->bounds.y_min, p.y);
        strip->bounds.y_max = std::max(strip->bounds.y_max, p.y);
      }
      // The layer now owns the strip; the MeshSet destructor deletes it.
      meshSet->currentLayer().lineStrips.push_back(strip);
      first += count - 1;
    }
  }

  // The offset partner of outline point i: outwards along the bisector of the two segments.
  Point getEdgeOffset(const array<Point>& ring, int i) const {
    const int n = ring.size();
    const Point& prev = ring[(i - 1 + n) % n];
    const Point& cur = ring[i % n];
    const Point& next = ring[(i + 1) % n];
    const Point d0 = normalised(cur.x - prev.x, cur.y - prev.y);
    const Point d1 = normalised(next.x - cur.x, next.y - cur.y);
    const float a0 = std::atan2(d0.y, d0.x);
    // As the mean of two unit vectors, b has the cosine of half the turn as its length, and it
    // shrinks to zero when the outline doubles back.
    const Point b{(d0.x + d1.x) / 2, (d0.y + d1.y) / 2};
    const float k = side_ ? -kPi / 2 : kPi / 2;
    const float theta = std::atan2(b.y, b.x) + k;
    float m = 1.0f;
    // Dividing by m lengthens the offset at corners so that the ribbon keeps its width along both
    // edges. For directions (1, 0) and (0, 1) m is 0.707 and the distance 2.55 widths, which with
    // side_ false puts the partner at (1.8, -1.8) widths from the corner. Near a reversal m stays
    // 1, as the quotient would grow without limit.
    if (d0.x * d0.x + d0.y * d0.y > 0 && b.x * b.x + b.y * b.y > 0.0005f) m = std::cos(std::fabs(theta - (a0 + k)));
    const float distance = -kRibbonOffsetFactor * width_ / m;
    return {cur.x + distance * std::cos(theta), cur.y + distance * std::sin(theta)};
  }

  void addRibbon(MeshSet* meshSet, int style) {
    const array<Point> ring = distinctRing(output_);
    const int n = ring.size();
    if (n < 2) return;
    Mesh* mesh = meshSet->lastMesh(style);
    if (!mesh) return;
    Point previous[2];
    // Runs one step past the last point, back to ring[0], so the last quad closes the ribbon: n
    // points give n quads.
    for (int i = 0; i <= n; ++i) {
      const Point outline = ring[i % n];
      const Point offset = getEdgeOffset(ring, i % n);
      if (i > 0 && (mesh->edgeVertices.size() + 2 > kMaxMeshCount || mesh->edgeIndices.size() + 6 > kMaxMeshCount)) {
        mesh = MeshSet::continueMesh(mesh);
        // A quad's indices must refer to one mesh, so the previous pair is copied into the new
        // mesh before the current one is added.
        pushPair(mesh, previous[0], previous[1]);
      }
      // Taken before the push, so it is the index of the previous pair. In the first round there
      // may be none, and the value is not used.
      const int a = mesh->edgeVertices.size() - 2;
      pushPair(mesh, outline, offset);
      if (i > 0) {
        // Even offsets from a lie on the outline, odd ones on the outer rim. With a equal to 4 the
        // triangles are 4 5 6 and 5 7 6.
        const uint16_t quad[6] = {static_cast<uint16_t>(a), static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                  static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)};
        mesh->edgeIndices.append(quad, 6);
      }
      previous[0] = outline;
      previous[1] = offset;
    }
  }

  // edgeFlags runs parallel to edgeVertices, one flag per vertex, so the two must grow together.
  static void pushPair(Mesh* mesh, const Point& outline, const Point& offset) {
    mesh->edgeVertices.push_back(outline);
    mesh->edgeFlags.push_back(true);
    mesh->edgeVertices.push_back(offset);
    mesh->edgeFlags.push_back(false);
  }

  array<Point> primitive_;
  // In pixels, gathered over all primitives of one shape until endShape passes them on.
  array<Point> output_;
  // 32-bit while collecting: one flush may pass 65535 vertices before it is split into meshes.
  array<int32_t> indices_;
  bool strip_;
  bool boundary_;
  bool edgeQuads_;
  bool side_ = false;
  // True only between gluTessBeginPolygon and gluTessEndPolygon. It stays false without a
  // tessellator, which turns contour and point calls into no-ops.
  bool inPolygon_ = false;
  bool inContour_ = false;
  float width_;
  GLUtesselator* tess_ = nullptr;
  GLenum primitiveType_ = GL_TRIANGLES;
  VertexPool* pool_;
};

// Meshes and strips.

Mesh::~Mesh() { delete next; }

// Bounds start inverted, with minima at 3.4e38 and maxima at -3.4e38, so the first point sets all
// four sides. A coordinate that is not a number fails the comparisons and changes nothing.
void Mesh::growBounds(const Point& p) {
  bounds.x_min = std::min(bounds.x_min, p.x);
  bounds.x_max = std::max(bounds.x_max, p.x);
  bounds.y_min = std::min(bounds.y_min, p.y);
  bounds.y_max = std::max(bounds.y_max, p.y);
}

void Mesh::display(const FillStyle& style) const {
  if (!getRenderHandler()) return;
  // The requests made by submit carry no style, so the style must be applied first. submit uses
  // the handler without a test, hence the check above.
  style.apply();
  submit();
}

void Mesh::display(const LineStyle& style) const {
  if (!getRenderHandler()) return;
  style.apply();
  submit();
}

void Mesh::submit() const {
  RenderHandler* handler = getRenderHandler();
  if (!stripVertices.empty()) {
    DrawRequest request;
    request.kind = DrawRequest::kTriangleStrip;
    // The request points into the mesh's own array, which must not change or be freed before the
    // handler has drawn it.
    request.vertices = &stripVertices.data()->x;
    request.vertexCount = stripVertices.size();
    request.bounds = bounds;
    handler->submit(request);
  }
  if (!listVertices.empty()) {
    DrawRequest request;
    request.kind = DrawRequest::kTriangles;
    request.vertices = &listVertices.data()->x;
    request.vertexCount = listVertices.size();
    request.indices = listIndices.data();
    request.indexCount = listIndices.size();
    request.bounds = bounds;
    handler->submit(request);
  }
  if (!edgeVertices.empty()) {
    DrawRequest request;
    request.kind = DrawRequest::kTriangles;
    request.vertices = &edgeVertices.data()->x;
    request.vertexCount = edgeVertices.size();
    request.indices = edgeIndices.data();
    request.indexCount = edgeIndices.size();
    // The fill's list and the ribbon are both plain triangle requests; only the ribbon passes this
    // per-vertex flag array.
    request.extra = edgeFlags.data();
    request.bounds = bounds;
    handler->submit(request);
  }
}

void LineStrip::display(const LineStyle& lineStyle) const {
  RenderHandler* handler = getRenderHandler();
  if (!handler || points.empty()) return;
  lineStyle.apply();
  DrawRequest request;
  request.kind = DrawRequest::kLineStrip;
  request.vertices = &points.data()->x;
  request.vertexCount = points.size();
  request.bounds = bounds;
  handler->submit(request);
}

// Building.

FinalShape::FinalShape(bool isLine, int style, float tolerance)
    : isLine_(isLine), style_(style), tolerance_(std::max(tolerance > 0 ? tolerance : 1.0f, kMinCurveTolerance)) {}

// The start point is stored at once, as the later calls add end points only. Points of a segment
// not finished with endPath are discarded.
void FinalShape::beginSegment(bool side, float x, float y) {
  current_.side = side;
  current_.points.clear();
  last_ = {x, y};
  current_.points.push_back(last_);
}

void FinalShape::addPoint(float x, float y) {
  last_ = {x, y};
  current_.points.push_back(last_);
}

// The start must be the segment's latest point: it shapes the curve but is not added again.
void FinalShape::addCurve(float x0, float y0, float cx, float cy, float x1, float y1) {
  addCurveRecursive(x0, y0, cx, cy, x1, y1, 0);
}

void FinalShape::addCurveRecursive(float x0, float y0, float cx, float cy, float x1, float y1, int depth) {
  const float chordX = (x0 + x1) / 2;
  const float chordY = (y0 + y1) / 2;
  const float midX = (chordX + cx) / 2;
  const float midY = (chordY + cy) / 2;
  // The distance, summed over both axes, between the middle of the curve and the middle of its
  // chord. Each halving divides it by four: from (0, 0) over (50, 100) to (100, 0) it is 50, then
  // 12.5, 3.125 and 0.78, so tolerance 1 is met after three levels, with eight points.
  const float deviation = std::fabs(chordX - midX) + std::fabs(chordY - midY);
  // The depth bound also ends curves whose deviation is not a number.
  if (!(deviation >= tolerance_) || depth >= kMaxCurveDepth) {
    addPoint(x1, y1);
    return;
  }
  // The first half goes before the second so that the points come out in order along the curve.
  // The depth bound of 16 limits one curve to 65536 points.
  addCurveRecursive(x0, y0, (x0 + cx) / 2, (y0 + cy) / 2, midX, midY, depth + 1);
  addCurveRecursive(midX, midY, (cx + x1) / 2, (cy + y1) / 2, x1, y1, depth + 1);
}

void FinalShape::endPath() {
  if (!current_.points.empty()) segments_.push_back(current_);
  current_.points.clear();
}

// Only the other segment changes: it takes in the points of s and keeps its own side. Segment s is
// left as it was, and the caller must remove it after true, or its points would be used twice.
bool FinalShape::mergeSegment(int s) {
  array<Point>& sp = segments_[s].points;
  if (sp.empty()) return false;
  const Point sFirst = sp[0];
  const Point sLast = sp.back();
  const int n = sp.size();
  for (int i = 0; i < segments_.size(); ++i) {
    if (i == s || segments_[i].points.empty()) continue;
    array<Point>& pp = segments_[i].points;
    array<Point> joined;
    // The four cases cover both directions, and the shared point is kept once. With s as A B, the
    // partner B C gives A B C, C B gives C B A, C A gives C A B and A C gives B A C.
    if (near(pp[0], sLast)) {
      joined.append(sp.data(), n - 1);
      joined.append(pp.data(), pp.size());
    } else if (near(pp.back(), sLast)) {
      joined = pp;
      for (int k = n - 2; k >= 0; --k) joined.push_back(sp[k]);
    } else if (near(pp.back(), sFirst)) {
      joined.append(pp.data(), pp.size() - 1);
      joined.append(sp.data(), n);
    } else if (near(pp[0], sFirst)) {
      for (int k = n - 1; k >= 1; --k) joined.push_back(sp[k]);
      joined.append(pp.data(), pp.size());
    } else {
      continue;
    }
    pp = joined;
    return true;
  }
  return false;
}

void FinalShape::makeLinePolygon(float widthPixels) {
  if (segments_.empty()) return;
  const array<Point> source = segments_.back().points;
  array<Point> points;
  for (const Point& p : source) {
    if (points.empty() || !same(points.back(), p)) points.push_back(p);
  }
  // Removed before the length test, so a line whose points all coincide leaves nothing to flush.
  segments_.pop_back();
  const int n = points.size();
  if (n < 2) return;
  // Half the width in twips, from whole pixels: a width of 3.7 counts as 3 and gives 30.
  const float h = std::trunc(widthPixels) * 20.0f * 0.5f;
  array<Point> sides[2];
  for (int i = 0; i < n; ++i) {
    const Point& p = points[i];
    const Point out = i + 1 < n ? normalised(points[i + 1].x - p.x, points[i + 1].y - p.y)
                                : normalised(p.x - points[i - 1].x, p.y - points[i - 1].y);
    // The first point has no incoming direction and the last no outgoing one. Each borrows the
    // other, so the line ends square at its end points.
    const Point in = i > 0 ? normalised(p.x - points[i - 1].x, p.y - points[i - 1].y) : out;
    const Point normalIn{-in.y, in.x};
    const Point normalOut{-out.y, out.x};
    const float cross = in.x * out.y - in.y * out.x;
    const bool turns = in.x * out.x + in.y * out.y < 1.0f - 1e-6f;
    // Side 0 lies at minus the normal. Turning from (1, 0) to (0, 1) gives a cross product of 1,
    // and the outer corner is on side 0.
    const int outer = cross < 0 ? 1 : 0;
    const Point bisector = normalised(normalIn.x + normalOut.x, normalIn.y + normalOut.y);
    const float cosHalf = bisector.x * normalIn.x + bisector.y * normalIn.y;
    for (int side = 0; side < 2; ++side) {
      const float d = side == 0 ? -h : h;
      // The outer side of a turn gets two points, one per segment, and the inner side one mitred
      // point. For that same turn with h at 10 they are (0, -10) and (10, 0) outside and (-10, 10)
      // inside. When cosHalf is under a quarter both sides get two points, which also avoids
      // dividing by zero on a reversal.
      if ((turns && side == outer) || cosHalf < 1.0f / kMaxMiterHalfWidths) {
        sides[side].push_back(Point{p.x + normalIn.x * d, p.y + normalIn.y * d});
        sides[side].push_back(Point{p.x + normalOut.x * d, p.y + normalOut.y * d});
      } else {
        sides[side].push_back(Point{p.x + bisector.x * d / cosHalf, p.y + bisector.y * d / cosHalf});
      }
    }
  }
  Segment polygon;
  polygon.side = false;
  polygon.points = sides[0];
  // Going out along side 0 and back along side 1 makes one ring. The first point is then repeated
  // exactly, because flush recognises a closed outline by equal ends.
  for (int i = sides[1].size() - 1; i >= 0; --i) polygon.points.push_back(sides[1][i]);
  polygon.points.push_back(polygon.points[0]);
  segments_.push_back(polygon);
}

// The segments stay until clear is called, so the same outlines can be flushed to a second
// accepter, as is done for ribbons.
void FinalShape::flush(MeshSet* meshSet, TesselatorAccepter* accepter, int meshStyle) {
  if (segments_.empty()) return;
  if (!isLine_) {
    // Walks backwards because remove shifts the later segments down; the indices still to visit
    // keep their meaning.
    for (int s = segments_.size() - 1; s >= 0; --s) {
      if (mergeSegment(s)) segments_.remove(s);
    }
  }
  accepter->init();
  accepter->beginShape();
  accepter->beginContour();
  for (const Segment& segment : segments_) {
    const array<Point>& points = segment.points;
    if (points.empty()) continue;
    const bool closed = points.size() > 1 && same(points[0], points.back());
    // GLU closes contours itself, so a fill drops the repeated last point. A line keeps it, as a
    // line strip is not closed on its own.
    const int count = !isLine_ && closed ? points.size() - 1 : points.size();
    accepter->setSide(segment.side);
    for (int i = 0; i < count; ++i) accepter->addPoint(points[i]);
    if (closed) {
      accepter->endContour();
      // In boundary mode each closed outline becomes its own strip or ribbon. For GLU all contours
      // must stay in one polygon, since the winding rule finds holes by comparing them.
      if (accepter->boundary()) {
        accepter->endShape(meshSet, meshStyle);
        accepter->beginShape();
      }
      accepter->beginContour();
    }
  }
  accepter->endContour();
  accepter->endShape(meshSet, meshStyle);
}

MeshSet::MeshSet(const ShapeCharacterDef& shape, float tolerance, Triangles fillTriangles) : tolerance_(tolerance) {
  float buildTolerance = tolerance > 0 ? tolerance : 1.0f;
  // Smaller steps while a switch is on: a tolerance of 2 builds with 1.6. tolerance_ keeps the
  // value that was passed in, and it sets the ribbon width.
  if (antialiasedEdges || linePolygons) buildTolerance *= kSwitchedToleranceFactor;
  const array<FillStyle>& fillStyles = shape.fillStyles();
  const array<LineStyle>& lineStyles = shape.lineStyles();
  const array<Path>& paths = shape.paths();

  array<FinalShape> fills;
  // At least one entry, so that fill index 1 is still collected when the shape has no fill styles.
  for (int i = 0; i < std::max(1, fillStyles.size()); ++i) fills.push_back(FinalShape(false, i, buildTolerance));
  array<FinalShape> lines;
  for (int i = 0; i < lineStyles.size(); ++i) lines.push_back(FinalShape(true, i, buildTolerance));

  // Declared before the accepters, so it is destroyed after them. Each flush resets it, which
  // works because flushes never overlap.
  VertexPool pool;
  TesselatorAccepter fillAccepter({fillTriangles == Triangles::kStrip, false, false, false, false}, tolerance_, &pool);
  TesselatorAccepter lineAccepter({false, true, false, false, false}, tolerance_, &pool);
  TesselatorAccepter linePolygonAccepter({false, false, false, false, true}, tolerance_, &pool);
  TesselatorAccepter ribbonAccepter({false, true, false, true, false}, tolerance_, &pool);

  // The styles that hold pieces, so that flushing costs what was drawn, not the style count.
  array<int> touchedFills;
  array<int> touchedLines;
  layers_.push_back(layer());
  for (int i = 0; i < paths.size(); ++i) {
    const Path& path = paths[i];
    if (!path.edges.empty()) {
      const int32_t indices[3] = {path.fill0, path.fill1, path.line};
      for (int k = 0; k < 3; ++k) {
        array<FinalShape>& shapes = k < 2 ? fills : lines;
        // Path indices count from 1 and 0 means no style, hence the minus one below.
        if (indices[k] <= 0 || indices[k] > shapes.size()) continue;
        FinalShape& target = shapes[indices[k] - 1];
        // Tested before the segment is added, so a style enters the list once even if fill0 and
        // fill1 name the same one.
        if (target.empty()) (k < 2 ? touchedFills : touchedLines).push_back(indices[k] - 1);
        // fill0 and fill1 lie on opposite sides of a path, and the flag later turns the ribbon's
        // offset to the matching side.
        target.beginSegment(k == 0, path.ax, path.ay);
        float x = path.ax;
        float y = path.ay;
        for (const Edge& edge : path.edges) {
          if (edge.isStraight()) {
            target.addPoint(edge.ax, edge.ay);
          } else {
            target.addCurve(x, y, edge.cx, edge.cy, edge.ax, edge.ay);
          }
          x = edge.ax;
          y = edge.ay;
        }
        target.endPath();
      }
      for (int index : touchedLines) {
        FinalShape& line = lines[index];
        if (line.empty()) continue;
        if (linePolygons) {
          line.makeLinePolygon(lineStyles[index].width);
          // Line polygons take the mesh slots after the fill styles: with 3 fill styles, line
          // style 1 goes to slot 4. MeshSet::display undoes this sum.
          const int meshStyle = fillStyles.size() + index;
          line.flush(this, &linePolygonAccepter, meshStyle);
          line.flush(this, &ribbonAccepter, meshStyle);
        } else {
          line.flush(this, &lineAccepter, index);
        }
        line.clear();
      }
      touchedLines.clear();
    }
    const bool last = i + 1 == paths.size();
    if (last || paths[i + 1].newShape) {
      // In style order, as the meshes of a layer are drawn.
      std::sort(touchedFills.begin(), touchedFills.end());
      for (int index : touchedFills) {
        FinalShape& fill = fills[index];
        if (fill.empty()) continue;
        fill.flush(this, &fillAccepter, index);
        // The range check is for the entry that exists even without fill styles.
        const bool bitmapFill = index < fillStyles.size() && fillStyles[index].isBitmapFill();
        if (antialiasedEdges && !bitmapFill) fill.flush(this, &ribbonAccepter, index);
        fill.clear();
      }
      touchedFills.clear();
      // Opened only when more paths follow, so no empty layer is left at the end. Flushes write to
      // the last layer, so this must come after the fills above.
      if (!last) layers_.push_back(layer());
    }
  }
}

MeshSet::~MeshSet() {
  for (layer& l : layers_) {
    // Deleting the first mesh frees its whole chain through ~Mesh; slots that were never used are
    // null.
    for (Mesh* mesh : l.meshes) delete mesh;
    for (LineStrip* strip : l.lineStrips) delete strip;
  }
}

Mesh* MeshSet::lastMesh(int style) {
  if (style < 0 || layers_.empty()) return nullptr;
  array<Mesh*>& meshes = layers_.back().meshes;
  if (meshes.size() <= style) {
    const int old = meshes.size();
    if (!meshes.resize(style + 1)) return nullptr;
    // Slots up to this style must be null, as both display and the destructor visit every one.
    for (int i = old; i <= style; ++i) meshes[i] = nullptr;
  }
  if (!meshes[style]) meshes[style] = new Mesh;
  Mesh* mesh = meshes[style];
  while (mesh->next) mesh = mesh->next;
  return mesh;
}

Mesh* MeshSet::continueMesh(Mesh* mesh) {
  // The pointer is overwritten, so mesh must be the last of its chain.
  mesh->next = new Mesh;
  return mesh->next;
}

void MeshSet::display(const Matrix& worldMatrix, const CxForm& worldCxForm, const array<FillStyle>& fillStyles,
                      const array<LineStyle>& lineStyles) const {
  RenderHandler* handler = getRenderHandler();
  if (!handler) return;
  handler->state().matrix = worldMatrix;
  handler->state().cxform = worldCxForm;
  for (const layer& l : layers_) {
    for (int j = 0; j < l.meshes.size(); ++j) {
      for (const Mesh* mesh = l.meshes[j]; mesh; mesh = mesh->next) {
        // The fill styles must be as many as at build time, because their count decides where the
        // slots of line polygons begin.
        if (j < fillStyles.size()) {
          mesh->display(fillStyles[j]);
        } else if (j - fillStyles.size() < lineStyles.size()) {
          mesh->display(lineStyles[j - fillStyles.size()]);
        }
      }
    }
    // Strips come after all meshes of their layer, so lines are submitted after the fills of the
    // same layer and before the next layer.
    for (const LineStrip* strip : l.lineStrips) {
      if (strip->style >= 0 && strip->style < lineStyles.size()) strip->display(lineStyles[strip->style]);
    }
  }
}

}  // namespace flinta
