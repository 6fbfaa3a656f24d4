/*
 * Turns draw requests into queued entries and replays them later in an order that groups equal
 * batch keys. submit snapshots the current state through record and queue; flushQueue orders the
 * batches and hands each entry to replay, which sets the state again and draws. Requests that
 * arrive during a replay, or are marked immediate, skip the queue and are replayed at once. Mask
 * and target changes flush first, because queued entries must be drawn under the mask and target
 * they were submitted for. The render functions at the end build bitmap descriptors and pass them
 * to the registered handler.
 */
#include "libs/flinta/render_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/flinta/character.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/image.h"
#include "libs/flinta/log.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/root.h"

namespace flinta {

namespace {

RenderHandler*& handlerHolder() {
  static RenderHandler* handler = nullptr;
  return handler;
}

constexpr float kLarge = RenderHandler::kLarge;
// Inverted on purpose, in the order x_min, x_max, y_min, y_max: widening it by a first rectangle
// yields exactly that rectangle.
constexpr Rect kEmptyRect{kLarge, -kLarge, kLarge, -kLarge};

// Inclusive: touching rectangles overlap.
bool overlaps(const Rect& a, const Rect& b) {
  return a.x_min <= b.x_max && b.x_min <= a.x_max && a.y_min <= b.y_max && b.y_min <= a.y_max;
}

void widen(Rect* r, const Rect& other) {
  r->x_min = std::min(r->x_min, other.x_min);
  r->x_max = std::max(r->x_max, other.x_max);
  r->y_min = std::min(r->y_min, other.y_min);
  r->y_max = std::max(r->y_max, other.y_max);
}

// A rectangle of zero width or height is not empty here; only inverted edges are.
bool isEmpty(const Rect& r) { return r.x_max < r.x_min || r.y_max < r.y_min; }

using QueueEntry = RenderHandler::QueueEntry;
using QueuedFill = RenderHandler::QueuedFill;

// Extras are whole words, copied in and out (they hold floats and a pointer).
template <class T>
constexpr int kWords = static_cast<int>(sizeof(T) / sizeof(uint32_t));
static_assert(sizeof(CxForm) % sizeof(uint32_t) == 0 && sizeof(QueuedFill) % sizeof(uint32_t) == 0 &&
              sizeof(Matrix4) % sizeof(uint32_t) == 0);
// The most an entry keeps in its extras.
constexpr int kMaxExtraWords = kWords<CxForm> + kWords<QueuedFill> + kWords<Matrix4>;

// Copied bytewise because word storage need not be aligned for the pointer inside a QueuedFill.
// Writers and readers must keep one order: colour transform, fill, 3D matrix.
template <class T>
void put(uint32_t** at, const T& value) {
  std::memcpy(*at, &value, sizeof(T));
  *at += kWords<T>;
}

template <class T>
T take(const uint32_t** at) {
  T value;
  std::memcpy(static_cast<void*>(&value), *at, sizeof(T));
  *at += kWords<T>;
  return value;
}

const CxForm kIdentityCxForm;

// Rebuilds the state that record saved. Parts missing from the entry keep DrawState's defaults,
// and projected is set so that requests recorded under this state carry the 3D matrix on.
DrawState stateFrom(const QueueEntry& entry, const uint32_t* extras) {
  DrawState s;
  s.matrix = entry.matrix;
  if (entry.parts & QueueEntry::kCxForm) s.cxform = take<CxForm>(&extras);
  if (entry.parts & QueueEntry::kFill) {
    const QueuedFill fill = take<QueuedFill>(&extras);
    s.fillBitmap = fill.bitmap;
    s.fillBitmapMatrix = fill.matrix;
    s.wrapMode = fill.wrapMode;
  }
  s.color = entry.color;
  s.lineWidth = entry.lineWidth;
  s.blendMode = entry.blendMode;
  if (entry.parts & QueueEntry::kMatrix3D) {
    s.matrix3D = take<Matrix4>(&extras);
    s.projected = true;
  }
  return s;
}

}  // namespace

DrawRequest RenderHandler::Queue::requestOf(const QueueEntry& entry) {
  DrawRequest request;
  request.kind = entry.kind;
  request.immediate = (entry.parts & QueueEntry::kImmediate) ? 1 : 0;
  request.vertices = entry.vertices;
  request.indices = entry.indices;
  request.vertexCount = entry.vertexCount;
  request.indexCount = entry.indexCount;
  request.extra = entry.extra;
  request.bounds = entry.bounds;
  request.character = entry.character;
  return request;
}

// An entry stores an offset into extras, not a pointer, because the array may move as it grows.
DrawState RenderHandler::Queue::stateOf(const QueueEntry& entry) const {
  return stateFrom(entry, extras.data() + entry.extras);
}

// Perspective about the screen centre, where a point at z 0 maps to itself. With width 640 and
// focal 640, x 480 at z 640 has depth 1280 and lands at 320 + 640 * 160 / 1280 = 400. The negated
// test also refuses a NaN depth.
bool projectToScreen(const vector3df& p, float width, float height, float focal, Point* out) {
  const float depth = p.z + focal;
  if (!(depth > 0)) return false;
  out->x = width / 2 + focal * ((p.x - width / 2) / depth);
  out->y = height / 2 + focal * ((p.y - height / 2) / depth);
  return std::isfinite(out->x) && std::isfinite(out->y);
}

RenderHandler* getRenderHandler() { return handlerHolder(); }
void setRenderHandler(RenderHandler* handler) { handlerHolder() = handler; }

RenderHandler::RenderHandler() { clipStack_.push_back(Rect{-kLarge, kLarge, -kLarge, kLarge}); }

RenderHandler::~RenderHandler() {
  // Only the registered handler clears the registration, so destroying an older one leaves its
  // replacement in place.
  if (handlerHolder() == this) handlerHolder() = nullptr;
  releaseRetiredMeshSets();
}

void RenderHandler::describeImage(BitmapDescriptor* out, void* imageHandle) {
  out->kind = BitmapDescriptor::kFileImage;
  out->object = imageHandle;
}

// The matrix is stored as given, not multiplied by the one below, so projection reads the top
// alone. The two stacks must grow and shrink together.
void RenderHandler::push3DMatrix(const Matrix4& matrix, Character* character) {
  stack3D_.push_back(matrix);
  stack3DCharacters_.push_back(character);
}

void RenderHandler::pop3DMatrix() {
  if (stack3D_.empty()) return;
  stack3D_.pop_back();
  stack3DCharacters_.pop_back();
}

void RenderHandler::setPerspective(float fieldOfView, int width, int height) {
  // Written as a negated comparison so that NaN also becomes the minimum.
  if (!(fieldOfView >= kMinFieldOfView)) fieldOfView = kMinFieldOfView;
  if (fieldOfView > kMaxFieldOfView) fieldOfView = kMaxFieldOfView;
  const double halfAngle = fieldOfView * M_PI / 360.0;
  // A 90-degree field of view gives a half angle of 45 degrees and a tangent of 1, so the focal
  // length equals the width.
  focalLength_ = static_cast<float>(width / std::tan(halfAngle));
  frameWidth_ = width;
  frameHeight_ = height;
  fieldOfView_ = fieldOfView;
  cosHalfFieldOfView_ = static_cast<float>(std::cos(halfAngle));
  stack3D_.clear();
  stack3DCharacters_.clear();
  // Replaces the top clip rectangle only. The constructor pushes one and endMasked never pops the
  // last, so there is a top to replace.
  clipStack_.back() = Rect{0, static_cast<float>(width), 0, static_cast<float>(height)};
}

void RenderHandler::setPixelScale(float x, float y) {
  pixelScaleX_ = x;
  pixelScaleY_ = y;
  const float larger = std::max(x, y);
  // The larger scale wins: 2 by 1 stores 0.5, which snapQuad turns back into 2 pixels per unit. A
  // scale that is not positive counts as 1.
  inversePixelScale_ = larger > 0 ? 1.0f / larger : 1.0f;
}

// The root is required because screenBoundsOf takes the frame size and focal length from it.
bool RenderHandler::projecting() const { return !only2D_ && !stack3D_.empty() && currentRoot_ != nullptr; }

// Maps the bounds by the 2D matrix, then projects the four corners at z 0 when a 3D matrix
// applies. One corner that can't be projected makes the whole result empty, which submit treats as
// a refusal.
Rect RenderHandler::screenBoundsOf(const Rect& bounds) const {
  const Rect flat = bounds.transformedBounds(state_.matrix);
  if (!projecting()) return flat;
  const Matrix4& top = stack3D_.back();
  const Rect& frame = currentRoot_->getFrameRect();
  const float focal = currentRoot_->getFocalLength();
  const vector3df corners[4] = {
      {flat.x_min, flat.y_min, 0}, {flat.x_max, flat.y_min, 0}, {flat.x_min, flat.y_max, 0}, {flat.x_max, flat.y_max, 0}};
  Rect result = kEmptyRect;
  for (const vector3df& corner : corners) {
    Point screen;
    if (!projectToScreen(transformPoint(top, corner), frame.x_max, frame.y_max, focal, &screen)) return kEmptyRect;
    widen(&result, Rect{screen.x, screen.x, screen.y, screen.y});
  }
  return result;
}

// Requests with equal keys may share a batch. The key only steers grouping: colour is left out of
// it, and replay sets the full state for each entry anyway.
uint64_t RenderHandler::batchKey(const DrawRequest& request, const DrawState& state) {
  switch (request.kind) {
    case DrawRequest::kTriangles:
    case DrawRequest::kTriangleStrip: {
      const uint64_t low = request.kind | (static_cast<uint32_t>(state.blendMode) << 8) |
                           (static_cast<uint32_t>(state.wrapMode) << 16);
      return low | (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state.fillBitmap)) << 32);
    }
    case DrawRequest::kLineStrip: {
      const uint64_t low = request.kind | (static_cast<uint32_t>(state.blendMode) << 8);
      // The limit keeps the conversion to 32 bits defined; NaN, negative and huge widths count as
      // 0. The fraction is dropped, so widths 2.0 and 2.5 share a key, yet each line is drawn with
      // its own width.
      const float width = state.lineWidth > 0 && state.lineWidth < 4e9f ? state.lineWidth : 0;
      return low | (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32);
    }
    default:
      return request.kind;
  }
}

bool RenderHandler::submit(const DrawRequest& request) {
  // record narrows both counts to 16 bits, so they are bounded here first.
  if (request.vertexCount < 0 || request.indexCount < 0 || request.vertexCount > DrawRequest::kMaxCount ||
      request.indexCount > DrawRequest::kMaxCount) {
    logError("RenderHandler::submit: refusing a request of %d vertices and %d indices\n", request.vertexCount,
             request.indexCount);
    return false;
  }
  const bool projected = projecting();
  const Rect screenBounds = screenBoundsOf(request.bounds);
  // A projected request with a corner behind the camera has no finite image.
  if (projected && isEmpty(screenBounds)) return false;
  // A depth above 0 means the request comes from inside a replay. Queued, it would be drawn after
  // batches that should cover it, so it is drawn now. This path does not test the clip rectangle.
  if (deferredDepth_ > 0 || flushDepth_ > 0 || request.immediate) {
    // What was queued before an immediate request lies under it.
    if (request.immediate) drawPendingRequests();
    QueueEntry entry;
    stack_array<uint32_t, kMaxExtraWords> extras;
    if (!record(&entry, &extras, request, projected)) return false;
    const DrawState saved = state_;
    replay(entry, extras.data());
    state_ = saved;
    return true;
  }
  if (!overlaps(screenBounds, clipRect())) return false;
  const bool toPlane = request.kind == DrawRequest::kDeferredCharacter && currentRoot_ && currentRoot_->planeQueue();
  // A single batch has no order left to decide, so a long one can be drawn early: later requests
  // lie over it in any case.
  if (!toPlane && main_.batches.size() == 1 && main_.entries.size() >= kQueueDrawLimit) drawPendingRequests();
  queue(toPlane ? &plane_ : &main_, request, screenBounds, projected);
  return true;
}

// Only the parts that differ from what replay assumes are stored, appended to extras. Replay puts
// back the identity colour transform, no bitmap and flat drawing for the absent ones.
bool RenderHandler::record(QueueEntry* entry, array<uint32_t>* extras, const DrawRequest& request,
                           bool projected) const {
  const DrawState& s = state_;
  // A deferred character draws under the whole state; the other replays read a fill's matrix and
  // wrap mode only with its bitmap. A state copied from a projected entry stays projected.
  uint8_t parts = request.immediate ? QueueEntry::kImmediate : 0;
  int words = 0;
  if (!(s.cxform == kIdentityCxForm)) {
    parts |= QueueEntry::kCxForm;
    words += kWords<CxForm>;
  }
  if (s.fillBitmap || request.kind == DrawRequest::kDeferredCharacter) {
    parts |= QueueEntry::kFill;
    words += kWords<QueuedFill>;
  }
  if (projected || s.projected) {
    parts |= QueueEntry::kMatrix3D;
    words += kWords<Matrix4>;
  }
  const int start = extras->size();
  if (words > 0 && !extras->resize(start + words)) return false;
  uint32_t* at = extras->data() + start;
  if (parts & QueueEntry::kCxForm) put(&at, s.cxform);
  if (parts & QueueEntry::kFill) put(&at, QueuedFill{s.fillBitmap, s.fillBitmapMatrix, s.wrapMode});
  // Inside a projected deferred character the state may carry the matrix although projecting() is
  // false; then the inherited one is kept.
  if (parts & QueueEntry::kMatrix3D) put(&at, projected ? stack3D_.back() : s.matrix3D);
  // Only the pointers are copied, so the vertex and index data must stay alive and unchanged until
  // the entry is replayed.
  entry->vertices = request.vertices;
  entry->indices = request.indices;
  entry->extra = request.extra;
  entry->character = request.character;
  entry->bounds = request.bounds;
  entry->matrix = s.matrix;
  entry->color = s.color;
  entry->lineWidth = s.lineWidth;
  entry->blendMode = s.blendMode;
  entry->extras = static_cast<uint32_t>(start);
  entry->vertexCount = static_cast<uint16_t>(request.vertexCount);
  entry->indexCount = static_cast<uint16_t>(request.indexCount);
  entry->kind = request.kind;
  entry->parts = parts;
  return true;
}

// Extras, entry and batch are added in that order, and a failure removes what was added before it.
void RenderHandler::queue(Queue* target, const DrawRequest& request, const Rect& screenBounds, bool projected) {
  const uint64_t key = batchKey(request, state_);
  const int extrasBefore = target->extras.size();
  QueueEntry entry;
  if (!record(&entry, &target->extras, request, projected)) return;
  if (!target->entries.push_back(entry)) {
    target->extras.resize(extrasBefore);
    return;
  }
  const int index = target->entries.size() - 1;
  // A deferred character opens a batch of its own, which lets flushQueue recognise one by its
  // batch's first entry.
  if (request.kind != DrawRequest::kDeferredCharacter && !target->batches.empty()) {
    Batch& last = target->batches.back();
    if (last.key == key) {
      ++last.count;
      // Bounds are a union, so they may claim gaps: quads spanning x 0 to 10 and 90 to 100 give 0
      // to 100, and something at 50 then counts as overlapping.
      widen(&last.bounds, screenBounds);
      return;
    }
  }
  Batch batch;
  batch.bounds = screenBounds;
  batch.key = key;
  batch.first = index;
  batch.count = 1;
  batch.open = 1;
  if (!target->batches.push_back(batch)) {
    // The ordered replay walks batches, so an entry without one would never be drawn there.
    target->entries.pop_back();
    target->extras.resize(extrasBefore);
  }
}

// The plane queue goes second and so lies over the main one. Called from inside a replay,
// flushDepth_ is above 0, hasQueuedRequests holds, and the retired mesh sets are kept for a later
// flush.
void RenderHandler::flush() {
  flushQueue(&main_);
  flushQueue(&plane_);
  onFlush();
  if (!hasQueuedRequests()) releaseRetiredMeshSets();
}

void RenderHandler::drawPendingRequests() {
  // While a mask is submitted the queue must stay, because endMask reads the mask's bounds from
  // its batches.
  if (submittingMask_ || flushDepth_ > 0 || deferredDepth_ > 0 || main_.entries.empty()) return;
  // The replay leaves the 2D-only flag clear; a bitmap cache being drawn keeps it set.
  const bool only2D = only2D_;
  flushQueue(&main_);
  only2D_ = only2D;
}

bool RenderHandler::hasQueuedRequests() const {
  return flushDepth_ > 0 || !main_.entries.empty() || !plane_.entries.empty();
}

void RenderHandler::flushQueue(Queue* target) {
  if (target->entries.empty()) return;
  // The queue is taken out first: whatever the replay submits or flushes meets an empty queue.
  Queue taken;
  taken.entries.swap(target->entries);
  taken.batches.swap(target->batches);
  taken.extras.swap(target->extras);
  // Stays valid throughout the replay, since nothing that replay calls can reach and grow the
  // local queue.
  const uint32_t* extras = taken.extras.data();
  const DrawState saved = state_;
  // The outermost flush orders through storage kept from frame to frame.
  array<OrderSlot> nestedOrder;
  // A nested flush gets its own slots; sharing order_ would overwrite the order the outer flush is
  // still walking.
  array<OrderSlot>& order = flushDepth_ == 0 ? order_ : nestedOrder;
  ++flushDepth_;

  const int count = taken.batches.size();
  if (!order.resize(count)) {
    // Without room to order the batches they are drawn as queued, which keeps what overlaps what.
    for (const QueueEntry& entry : taken.entries) replay(entry, extras + entry.extras);
    finishFlush(target, &taken, saved);
    return;
  }
  // Batches are placed from the last to the first; each moves later past the batches it does not
  // overlap, to join the last one of its key it reaches, or else to stand before the last open
  // batch it passed. The slots hold what the scan reads, in drawing order.
  OrderSlot* slots = order.data();
  // Take batches 0, 1 and 2 with keys A, B, A and no overlaps. Batches 2 and 1 stay put. Batch 0
  // passes 1, finds its key at slot 2 and goes there, while the others move down one: the drawing
  // order is 1, 2, 0, with both A batches side by side.
  for (int b = count - 1; b >= 0; --b) {
    const Batch& batch = taken.batches[b];
    const uint64_t key = batch.key;
    const bool deferred = taken.entries[batch.first].kind == DrawRequest::kDeferredCharacter;
    uint8_t open = batch.open;
    int sameKeyAt = -1;
    int beforeOpenAt = -1;
    // The scan is bounded: stopping early only gives up merges, never changes what overlaps what.
    const int scanEnd = std::min(count, b + 1 + kBatchScanLimit);
    for (int p = b + 1; p < scanEnd; ++p) {
      const OrderSlot& other = slots[p];
      // The first overlap ends the scan, because moving past it would change which of the two is
      // on top.
      if (overlaps(other.bounds, batch.bounds)) break;
      if (!deferred && other.key == key) {
        sameKeyAt = p;
        // A batch that joins another stands behind it and is closed. Others are placed only before
        // open slots, so they don't split a run of one key.
        open = 0;
      }
      // Taking the batch out of slot b shifts the slots after it down by one, so p - 1 is the
      // place just before slot p.
      if (other.open) beforeOpenAt = p - 1;
    }
    const int at = sameKeyAt >= 0 ? sameKeyAt : (beforeOpenAt >= 0 ? beforeOpenAt : b);
    if (at > b) std::memmove(slots + b, slots + b + 1, sizeof(OrderSlot) * static_cast<size_t>(at - b));
    slots[at] = OrderSlot{batch.bounds, key, b, open};
  }

  for (int position = 0; position < count; ++position) {
    const Batch& batch = taken.batches[slots[position].batch];
    // A batch's entries are contiguous, because queue only ever extends the last batch.
    for (int i = 0; i < batch.count; ++i) {
      const QueueEntry& entry = taken.entries[batch.first + i];
      replay(entry, extras + entry.extras);
    }
  }
  finishFlush(target, &taken, saved);
}

void RenderHandler::finishFlush(Queue* target, Queue* taken, const DrawState& saved) {
  --flushDepth_;
  state_ = saved;
  // The replayed storage goes back to the queue (which the replay left empty), so that the next
  // frame's requests fill the same blocks instead of growing new ones.
  taken->entries.clear();
  taken->batches.clear();
  taken->extras.clear();
  // If the replay did queue something, it stays in the target and the old storage goes with the
  // local queue.
  if (target->entries.empty() && target->batches.empty() && target->extras.empty()) {
    taken->entries.swap(target->entries);
    taken->batches.swap(target->batches);
    taken->extras.swap(target->extras);
  }
}

// Sets the entry's state, draws it, and leaves the 3D stack as deep as it was. The parts must be
// taken in the order record put them.
void RenderHandler::replay(const QueueEntry& entry, const uint32_t* extras) {
  const DrawRequest request = Queue::requestOf(entry);
  // A separate cursor, because the deferred case reads the extras again from their start.
  const uint32_t* at = extras;
  setBlendMode(entry.blendMode);
  setMatrix(entry.matrix);
  setCxForm((entry.parts & QueueEntry::kCxForm) ? take<CxForm>(&at) : kIdentityCxForm);
  const QueuedFill fill = (entry.parts & QueueEntry::kFill) ? take<QueuedFill>(&at) : QueuedFill{nullptr, Matrix(), 0};
  const bool projected = entry.parts & QueueEntry::kMatrix3D;
  if (projected) {
    push3DMatrix(take<Matrix4>(&at), nullptr);
  } else {
    // Keeps projecting() false for a flat entry even when the 3D stack holds matrices.
    set2DOnly(true);
  }
  switch (entry.kind) {
    case DrawRequest::kDeferredCharacter:
      if (entry.character) {
        // display() may release the character's other references; this one keeps it alive until
        // the call is over.
        smart_ptr<Character> keep(entry.character);
        const DrawState outer = state_;
        // Makes submit draw at once whatever display() submits. flushDepth_ alone would not do, as
        // an immediate request is replayed with it at 0.
        ++deferredDepth_;
        state_ = stateFrom(entry, extras);
        entry.character->display();
        --deferredDepth_;
        state_ = outer;
      }
      break;
    case DrawRequest::kLineStrip:
      setLineColor(entry.color);
      setLineWidth(entry.lineWidth);
      drawRequest(request);
      break;
    default:
      if (fill.bitmap) {
        setFillBitmap(0, fill.bitmap, fill.matrix, fill.wrapMode);
      } else {
        setFillColor(0, entry.color);
      }
      drawFill(request, entry.matrix, projected);
      break;
  }
  if (projected) {
    pop3DMatrix();
  } else {
    set2DOnly(false);
  }
}

namespace {

float cross(const Point& a, const Point& b, const Point& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Whether screen bounds have at least the clip rectangle's area.
bool coversClip(const Rect& bounds, const Rect& clip) {
  return (bounds.x_max - bounds.x_min) * (bounds.y_max - bounds.y_min) >= (clip.x_max - clip.x_min) * (clip.y_max - clip.y_min);
}

// Works for either winding, since only mixed signs reject, and a point on an edge counts as
// inside. For (0,0), (4,0), (0,4), the point (1,1) gives 4, 8, 4 and is inside; (3,3) gives 12,
// -8, 12 and is outside.
bool insideTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  const float d1 = cross(a, b, p);
  const float d2 = cross(b, c, p);
  const float d3 = cross(c, a, p);
  const bool hasNegative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool hasPositive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(hasNegative && hasPositive);
}

}  // namespace

void RenderHandler::drawFill(const DrawRequest& request, const Matrix& matrix, bool projected) {
  const bool quad = request.kind == DrawRequest::kTriangles && request.vertexCount == 4 && request.indexCount == 6 &&
                    request.vertices && request.indices;
  const Rect& clip = clipRect();
  // The screen bounds are those the request was queued with: it is flat.
  if (clipStack_.size() > 1 && !projected && quad && coversClip(request.bounds.transformedBounds(matrix), clip)) {
    // A large quad under a rectangular mask: when the clip rectangle lies wholly inside the
    // mapped quad, only the clip rectangle (mapped back) is drawn.
    Point mapped[4];
    for (int i = 0; i < 4; ++i) mapped[i] = matrix.transform(Point{request.vertices[2 * i], request.vertices[2 * i + 1]});
    const Point clipCorners[4] = {
        {clip.x_min, clip.y_min}, {clip.x_max, clip.y_min}, {clip.x_min, clip.y_max}, {clip.x_max, clip.y_max}};
    bool inside = true;
    for (const Point& corner : clipCorners) {
      bool found = false;
      for (int t = 0; t < 2 && !found; ++t) {
        const uint16_t* tri = request.indices + 3 * t;
        // An index above 3 would read past mapped; the corner then counts as not found and the
        // request is drawn whole.
        if (tri[0] > 3 || tri[1] > 3 || tri[2] > 3) break;
        found = insideTriangle(corner, mapped[tri[0]], mapped[tri[1]], mapped[tri[2]]);
      }
      inside = inside && found;
    }
    // A matrix with determinant 0 has no inverse, so such a quad is drawn whole.
    if (inside && matrix.determinant() != 0) {
      Matrix inverse;
      inverse.setInverse(matrix);
      float vertices[8];
      for (int i = 0; i < 4; ++i) {
        const Point local = inverse.transform(clipCorners[i]);
        vertices[2 * i] = local.x;
        vertices[2 * i + 1] = local.y;
      }
      // Both triangles share the diagonal from corner 1 to corner 2 and have the same winding.
      static const uint16_t kIndices[6] = {0, 1, 2, 1, 3, 2};
      DrawRequest clipped = request;
      // These vertices live in this call's frame, so drawRequest has to be done with them when it
      // returns.
      clipped.vertices = vertices;
      clipped.indices = kIndices;
      clipped.bounds = Rect{clip.x_min, clip.x_max, clip.y_min, clip.y_max}.transformedBounds(inverse);
      drawRequest(clipped);
      return;
    }
  }
  drawRequest(request);
}

// Drops the rectangles of any nested masks too, leaving this one as the base.
void RenderHandler::setClipRect(const Rect& rect) {
  clipStack_.clear();
  clipStack_.push_back(rect);
}

void RenderHandler::beginMask() {
  // What was queued before the mask must be drawn as ordinary content, before mask submission
  // begins.
  flush();
  submittingMask_ = true;
  beginSubmitMask();
}

void RenderHandler::endMask() {
  Rect bounds = kEmptyRect;
  // Has to come before flush, which empties the batches.
  for (const Batch& batch : main_.batches) widen(&bounds, batch.bounds);
  const Rect& clip = clipRect();
  // Mask bounds of x 50 to 300 under a clip of 0 to 200 give 50 to 200. A mask without batches
  // gives an inverted rectangle, so submit culls the content queued under it.
  const Rect clipped{std::max(bounds.x_min, clip.x_min), std::min(bounds.x_max, clip.x_max),
                     std::max(bounds.y_min, clip.y_min), std::min(bounds.y_max, clip.y_max)};
  flush();
  submittingMask_ = false;
  clipStack_.push_back(clipped);
  endSubmitMask();
}

void RenderHandler::endMasked() {
  // The masked content is drawn while the mask still applies; only then are its rectangle and the
  // mask removed.
  flush();
  submittingMask_ = false;
  if (clipStack_.size() > 1) clipStack_.pop_back();
  disableMask();
}

void RenderHandler::setTarget(BitmapInfo* bitmap) {
  // Queued requests belong to the old target and are drawn there before the switch.
  flush();
  renderTarget_ = bitmap;
  setRenderTarget(bitmap);
}

// A null result doesn't prove an empty stack: replay pushes its matrices with a null character.
Character* RenderHandler::getCompositeTransform(Matrix4* out) const {
  if (stack3D_.empty()) {
    *out = Matrix4::identity();
    return nullptr;
  }
  *out = stack3D_.back();
  return stack3DCharacters_.back();
}

// The stride counts floats: with a stride of 4, point 2 starts at float 8, and the floats after
// its x and y are left alone. An empty stack leaves the points unchanged.
void RenderHandler::projectPoints(float* points, int stride, int count) const {
  if (stack3D_.empty()) return;
  const Matrix4& top = stack3D_.back();
  for (int i = 0; i < count; ++i) {
    float* p = points + static_cast<int64_t>(i) * stride;
    const vector3df mapped = transformPoint(top, vector3df{p[0], p[1], 0});
    p[0] = finiteOrZero(mapped.x);
    p[1] = finiteOrZero(mapped.y);
  }
}

void RenderHandler::snapQuad(float* quad, bool bothAxes) const {
  const float scale = inversePixelScale_ > 0 ? 1.0f / inversePixelScale_ : 1.0f;
  auto offset = [scale](float first, float opposite) {
    const float a = std::floor(scale * first + 0.5f) / scale - first;
    const float b = std::floor(scale * opposite + 0.5f) / scale - opposite;
    return std::fabs(a) <= std::fabs(b) ? a : b;
  };
  // Corners 0 and 3 are opposite.
  const float dx = offset(quad[0], quad[6]);
  const float dy = bothAxes ? offset(quad[1], quad[7]) : 0.0f;
  for (int i = 0; i < 4; ++i) {
    quad[2 * i] += dx;
    quad[2 * i + 1] += dy;
  }
}

namespace render {

namespace {

// Falls back to a dummy when there is no handler or it returns null, so the creators built on it
// needn't handle either case.
BitmapInfo* create(const BitmapDescriptor& descriptor) {
  RenderHandler* handler = getRenderHandler();
  BitmapInfo* bitmap = handler ? handler->createBitmapInfo(descriptor) : nullptr;
  return bitmap ? bitmap : new DummyBitmapInfo();
}

}  // namespace

BitmapInfo* createEmptyBitmap(int width, int height) {
  // The placeholder content: an opaque 8 x 8 single-channel image.
  ImageAlpha* image = createImageAlpha(8, 8);
  if (image) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) image->row(y)[x] = 255;
    }
  }
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kImage;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.image = image;
  BitmapInfo* bitmap = create(descriptor);
  // Freed as soon as the bitmap is made, so a handler must take the pixels it needs during
  // createBitmapInfo.
  delete image;
  return bitmap;
}

BitmapInfo* createBitmap(const ImageBase* image) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kImage;
  descriptor.width = image ? image->width() : 0;
  descriptor.height = image ? image->height() : 0;
  descriptor.image = image;
  return create(descriptor);
}

BitmapInfo* createNamedBitmap(const ImageBase* image, const String& name) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kNamedImage;
  descriptor.width = image ? image->width() : 0;
  descriptor.height = image ? image->height() : 0;
  descriptor.image = image;
  descriptor.name = name;
  return create(descriptor);
}

BitmapInfo* createNamedBitmapB(const ImageBase* image, const String& name) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kNamedImageB;
  descriptor.width = image ? image->width() : 0;
  descriptor.height = image ? image->height() : 0;
  descriptor.image = image;
  descriptor.name = name;
  return create(descriptor);
}

BitmapInfo* createObjectBitmap(int width, int height, void* object, const String& name) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kObject;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.object = object;
  descriptor.name = name;
  return create(descriptor);
}

BitmapInfo* createRenderTarget(int width, int height, const String& name) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kRenderTarget;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.name = name;
  return create(descriptor);
}

BitmapInfo* createBitmapFromImage(void* image, int width, int height, const String& name) {
  RenderHandler* handler = getRenderHandler();
  if (!handler || !image) return nullptr;
  BitmapDescriptor descriptor;
  handler->describeImage(&descriptor, image);
  // Set after describeImage, so the kind is fixed whatever that call wrote; its size stands unless
  // both given dimensions are positive.
  descriptor.kind = BitmapDescriptor::kFileImage;
  if (width > 0 && height > 0) {
    descriptor.width = width;
    descriptor.height = height;
  }
  descriptor.name = name;
  return handler->createBitmapInfo(descriptor);
}

BitmapInfo* loadImageBitmap(const char* fileName) {
  HostInterface* host = hostInterface();
  if (!getRenderHandler() || !host || !fileName) return nullptr;
  int width = 0;
  int height = 0;
  void* image = host->findLoadedImage(fileName);
  // Only a fresh load can fill in the size. For an image already loaded both stay 0, which leaves
  // the size to describeImage.
  if (!image) image = host->loadImage(fileName, &width, &height);
  return image ? createBitmapFromImage(image, width, height, String(fileName)) : nullptr;
}

BitmapInfo* createBitmapFromFile(const char* fileName) {
  // Lacking a handler, host or name yields a dummy without a log line; only a failed load is
  // logged.
  if (!getRenderHandler() || !hostInterface() || !fileName) return new DummyBitmapInfo();
  BitmapInfo* bitmap = loadImageBitmap(fileName);
  if (!bitmap) {
    logError("createBitmapFromFile: can't load '%s'\n", fileName);
    return new DummyBitmapInfo();
  }
  return bitmap;
}

}  // namespace render

}  // namespace flinta
