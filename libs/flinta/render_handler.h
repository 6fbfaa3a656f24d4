#pragma once

// The render handler: the interface through which the player draws, implemented by the game.
// The base class keeps the current drawing state, culls requests against a clip-rectangle stack,
// projects them under the 3D transform stack, and queues them so that requests sharing a bitmap
// and blend mode are drawn next to each other without changing what overlaps what; a flush
// replays the queue through the handler's primitive operations.
//
// There is one handler for the process (setRenderHandler); callers tolerate none. Bitmaps are
// reference counted; the creation functions answer a dummy bitmap without a handler.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class Character;
class ImageBase;
class PlayerContext;
class RenderCache;
class Root;
struct Effect;

// A texture of the handler.
class BitmapInfo : public RefCounted {
 public:
  BitmapInfo(int width, int height) : width_(width), height_(height) {}
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }

  // The two texture values the host may replace by its own texture (an exported bitmap), and the
  // texture-coordinate scale of such a texture.
  uintptr_t texture[2] = {0, 0};
  float uScale = 1.0f;
  float vScale = 1.0f;

  // Writing into the texture from the CPU (the glyph atlases): lock before writing, upload hands
  // the whole pixel buffer (rows of width x bytesPerPixel) to the renderer, unlock ends the
  // writing. The defaults keep nothing (a texture the renderer does not let the player write).
  virtual bool lock() { return true; }
  virtual void upload(const uint8_t* pixels, int width, int height, int bytesPerPixel) {
    (void)pixels;
    (void)width;
    (void)height;
    (void)bytesPerPixel;
  }
  virtual void unlock() {}

  // The size the bitmap is shown at (an inline image's width and height).
  void setSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

 private:
  int width_;
  int height_;
};

namespace render {
// What the creation functions give without a handler: 0 x 0, draws nothing.
class DummyBitmapInfo : public BitmapInfo {
 public:
  DummyBitmapInfo() : BitmapInfo(0, 0) {}
};
}  // namespace render

// What a bitmap is made from.
struct BitmapDescriptor {
  enum Kind : int32_t {
    kImage = 1,
    kNamedImage = 2,
    kNamedImageB = 3,
    kFileImage = 4,
    kObject = 5,
    kRenderTarget = 6,
  };
  int32_t kind = kImage;
  int32_t width = 0;
  int32_t height = 0;
  const ImageBase* image = nullptr;
  // The host's image handle (kFileImage) or the object a bitmap shows (kObject).
  void* object = nullptr;
  String name;
};

// One piece of geometry to draw, in local coordinates.
struct DrawRequest {
  enum Kind : uint8_t { kTriangles = 0, kTriangleStrip = 1, kLineStrip = 2, kDeferredCharacter = 3 };
  // Counts travel as 16 bits to the handler; submit refuses larger requests.
  static constexpr int kMaxCount = 65535;

  uint8_t kind = kTriangles;
  uint8_t immediate = 0;
  const float* vertices = nullptr;
  const uint16_t* indices = nullptr;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  const void* extra = nullptr;
  Rect bounds;
  Character* character = nullptr;
};

// The drawing state copied into every queued request.
struct DrawState {
  Matrix matrix;
  CxForm cxform;
  BitmapInfo* fillBitmap = nullptr;
  Matrix fillBitmapMatrix;
  RGBA color;
  float lineWidth = 1.0f;
  int32_t wrapMode = 0;
  int32_t blendMode = 0;
  Matrix4 matrix3D;
  bool projected = false;
};

struct Batch {
  Rect bounds;
  // The key of its entries, kept here so that ordering the batches reads the batches alone.
  uint64_t key = 0;
  int32_t first = 0;
  int32_t count = 0;
  uint8_t open = 1;
};

class RenderHandler {
 public:
  // A queued request and the state it was submitted under, kept small so that a frame of many
  // shapes stays in the cache between its display pass and its flush: what most requests leave at
  // its default (a colour transform, a bitmap fill, a 3D matrix) lives in the queue's extras, and
  // parts names which of them follow, in the order of the flags.
  struct QueueEntry {
    enum Part : uint8_t {
      kCxForm = 1,
      // The fill bitmap, its matrix and wrap mode: kept for bitmap fills and deferred characters,
      // the only replays that read them.
      kFill = 2,
      kMatrix3D = 4,
      // Drawn at once rather than queued (the request's immediate flag).
      kImmediate = 8,
    };
    const float* vertices;
    const uint16_t* indices;
    const void* extra;
    Character* character;
    Rect bounds;
    Matrix matrix;
    RGBA color;
    float lineWidth;
    int32_t blendMode;
    // The first of the entry's extras, in words of the queue's extras.
    uint32_t extras;
    // Submit refuses counts above 16 bits.
    uint16_t vertexCount;
    uint16_t indexCount;
    uint8_t kind;
    uint8_t parts;
  };
  // The bitmap fill part of an entry's extras.
  struct QueuedFill {
    BitmapInfo* bitmap;
    Matrix matrix;
    int32_t wrapMode;
  };
  struct Queue {
    array<QueueEntry> entries;
    array<Batch> batches;
    // The entries' extras, whole words in the entries' order.
    array<uint32_t> extras;

    // What an entry was submitted as, and under which state (the extras it has not kept at their
    // defaults).
    static DrawRequest requestOf(const QueueEntry& entry);
    DrawState stateOf(const QueueEntry& entry) const;
  };
  static constexpr float kLarge = 3.4028235e38f;
  // Fields of view are clamped to this range (degrees): 0 and 180 have no finite focal length.
  static constexpr float kMinFieldOfView = 1.0f;
  static constexpr float kMaxFieldOfView = 179.0f;
  // How many later batches a batch looks through for one of its key when a queue is ordered.
  static constexpr int kBatchScanLimit = 256;
  // A main queue that is one batch of this many entries is drawn before the next request joins
  // it (as drawPendingRequests draws it), so that a frame of many shapes of one key replays their
  // entries while they are still in the cache, not after the whole display pass has pushed them
  // out. A single batch needs no ordering; drawing it early gives up at most its merge with a
  // later batch of its key past batches it does not overlap: one draw call per part.
  static constexpr int kQueueDrawLimit = 1024;

  RenderHandler();
  virtual ~RenderHandler();

  // Slots in the order of the interface; those without a body are the game's.
  virtual BitmapInfo* createBitmapInfo(const BitmapDescriptor& descriptor) = 0;
  virtual void describeImage(BitmapDescriptor* out, void* imageHandle);
  virtual void* passThrough(void* value) { return value; }
  virtual void beginDisplay(RGBA background, int x, int y, int width, int height, float x0, float x1, float y0,
                            float y1) = 0;
  virtual void endDisplay() = 0;
  virtual void beginFilterPass() {}
  virtual void applyFilters(const Effect& effect, const Rect& bounds) {
    (void)effect;
    (void)bounds;
  }
  virtual void setRenderTarget(BitmapInfo* bitmap) = 0;
  virtual void handlerOperation10() {}
  virtual void handlerOperation11() {}
  virtual void setHostMode(int mode) { (void)mode; }
  virtual void handlerOperation13() {}
  virtual void setPlayerContext(PlayerContext* context) { (void)context; }
  virtual void setCurrentRoot(Root* root) { currentRoot_ = root; }
  virtual void setBlendMode(int mode) = 0;
  virtual void setMatrix(const Matrix& matrix) = 0;
  virtual void setCxForm(const CxForm& cxform) = 0;
  virtual void setFillColor(int layer, RGBA color) = 0;
  virtual void setFillBitmap(int layer, BitmapInfo* bitmap, const Matrix& bitmapMatrix, int wrapMode) = 0;
  virtual void setLineColor(RGBA color) = 0;
  virtual void setLineWidth(float width) = 0;
  virtual void drawRequest(const DrawRequest& request) = 0;
  virtual void drawRenderCache(RenderCache* cache, Character* character) {
    (void)cache;
    (void)character;
  }
  virtual void push3DMatrix(const Matrix4& matrix, Character* character);
  virtual void pop3DMatrix();
  virtual void setPerspective(float fieldOfView, int width, int height);
  virtual void set2DOnly(bool only2D) { only2D_ = only2D; }
  virtual void drawBitmapQuad(const Matrix& matrix, BitmapInfo* bitmap, const Rect& quad, const Rect& texture,
                              RGBA color) {
    (void)matrix;
    (void)bitmap;
    (void)quad;
    (void)texture;
    (void)color;
  }
  virtual void slot30() {}
  virtual void drawMaskedBitmap(const DrawRequest& request, BitmapInfo* maskBitmap, const Rect& maskRect,
                                const Rect& rect, const Matrix& maskMatrix, const Matrix& matrix) {
    (void)request;
    (void)maskBitmap;
    (void)maskRect;
    (void)rect;
    (void)maskMatrix;
    (void)matrix;
  }
  virtual void beginSubmitMask() = 0;
  virtual void endSubmitMask() = 0;
  virtual void disableMask() = 0;
  virtual void onFlush() {}
  virtual void slot36() {}
  virtual void handlerOperation37() {}
  virtual void startUp() {}
  virtual void releaseResources() {}
  virtual void handlerOperation40() {}
  virtual int getOrientation() { return 0; }
  virtual void beginCustomDraw() {}
  virtual void endCustomDraw() {}

  // Queues a request (or draws it at once: immediate requests, and those submitted while a
  // queue is replayed). False when it was refused (counts above 65535) or culled.
  bool submit(const DrawRequest& request);
  // Replays the main queue, then the plane queue, then onFlush; then frees the mesh sets that
  // were retired while requests pointing into them waited.
  void flush();
  // Draws the main queue's requests now, so that a draw the handler makes at once (a glyph or
  // bitmap quad, a masked bitmap, drawing of its own) lands over what was submitted before it.
  // The plane queue stays for the flush (it draws over everything). Nothing while a mask's shapes
  // are submitted (their bounds make the clip) or a queue is replayed (its requests draw at once).
  void drawPendingRequests();
  // Whether queued requests (or a replay under way) may still read geometry they point at.
  bool hasQueuedRequests() const;

  // Masks: beginMask starts the mask's geometry, endMask clips what follows to the mask's
  // screen bounds, endMasked ends the masked content. The clip stack never loses its last
  // rectangle.
  void setClipRect(const Rect& rect);
  void beginMask();
  void endMask();
  void endMasked();
  const Rect& clipRect() const { return clipStack_.back(); }
  int clipDepth() const { return clipStack_.size(); }

  void setTarget(BitmapInfo* bitmap);
  BitmapInfo* getTarget() const { return renderTarget_; }

  // The top of the 3D stack (identity when empty) and the character pushed with it.
  Character* getCompositeTransform(Matrix4* out) const;
  // Points (x, y pairs, stride in floats) mapped in place by the 3D stack's top; z is dropped.
  void projectPoints(float* points, int stride, int count) const;
  // Moves a quad (x, y of four corners) by the sub-pixel offset that puts a corner on the pixel
  // grid; vertically too when bothAxes is set.
  void snapQuad(float* quad, bool bothAxes) const;
  // The screen bounds a request would get under the current state; empty when a corner lies at
  // or behind the camera plane.
  Rect screenBoundsOf(const Rect& bounds) const;

  DrawState& state() { return state_; }
  const DrawState& state() const { return state_; }
  bool is2DOnly() const { return only2D_; }
  float focalLength() const { return focalLength_; }
  float fieldOfView() const { return fieldOfView_; }
  int frameWidth() const { return frameWidth_; }
  int frameHeight() const { return frameHeight_; }
  void setPixelScale(float x, float y);
  float pixelScaleX() const { return pixelScaleX_; }
  float pixelScaleY() const { return pixelScaleY_; }
  float inversePixelScale() const { return inversePixelScale_; }
  Root* currentRoot() const { return currentRoot_; }
  bool deferredDrawing() const { return deferredDepth_ > 0; }
  bool pixelSnapping() const { return pixelSnapping_; }
  void setPixelSnapping(bool snapping) { pixelSnapping_ = snapping; }
  // The display viewport (x min, x max, y min, y max), saved and set by the bitmap cache.
  const Rect& viewport() const { return viewport_; }
  void setViewport(const Rect& viewport) { viewport_ = viewport; }
  // Whether characters may draw through their bitmap caches.
  bool bitmapCachingAllowed() const { return bitmapCaching_; }
  void setBitmapCachingAllowed(bool allowed) { bitmapCaching_ = allowed; }
  // The blend-mode stack of nested display lists; an empty stack reads 0.
  void pushBlendMode(int mode) { blendModes_.push_back(mode); }
  void popBlendMode() {
    if (!blendModes_.empty()) blendModes_.pop_back();
  }
  int topBlendMode() const { return blendModes_.empty() ? 0 : blendModes_.back(); }
  int stack3DSize() const { return stack3D_.size(); }
  const Queue& mainQueue() const { return main_; }

 private:
  static uint64_t batchKey(const DrawRequest& request, const DrawState& state);
  void queue(Queue* queue, const DrawRequest& request, const Rect& screenBounds, bool projected);
  void flushQueue(Queue* queue);
  void finishFlush(Queue* target, Queue* taken, const DrawState& saved);
  // Writes the request and the current state as an entry, its extras appended to extras; false
  // without room for the extras.
  bool record(QueueEntry* entry, array<uint32_t>* extras, const DrawRequest& request, bool projected) const;
  // Draws an entry whose extras start at extras.
  void replay(const QueueEntry& entry, const uint32_t* extras);
  void drawFill(const DrawRequest& request, const Matrix& matrix, bool projected);
  bool projecting() const;

  DrawState state_;
  array<Matrix4> stack3D_;
  array<Character*> stack3DCharacters_;
  bool only2D_ = true;
  float focalLength_ = 1000.0f;
  float fieldOfView_ = 90.0f;
  float cosHalfFieldOfView_ = 1.0f;
  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
  float pixelScaleX_ = 1.0f;
  float pixelScaleY_ = 1.0f;
  float inversePixelScale_ = 1.0f;
  BitmapInfo* renderTarget_ = nullptr;
  array<Rect> clipStack_;
  Queue main_;
  Queue plane_;
  // A batch as the ordering of a flush reads it, in drawing order.
  struct OrderSlot {
    Rect bounds;
    uint64_t key;
    int32_t batch;
    uint8_t open;
  };
  // The batch order of the outermost flush.
  array<OrderSlot> order_;
  // Nesting counts: deferred characters being drawn, queues being replayed.
  int deferredDepth_ = 0;
  int flushDepth_ = 0;
  // Between beginMask and endMask: the queued requests are the mask's shapes.
  bool submittingMask_ = false;
  bool pixelSnapping_ = true;
  bool bitmapCaching_ = true;
  Root* currentRoot_ = nullptr;
  Rect viewport_;
  array<int> blendModes_;
};

// p mapped by a 4x4 matrix (translation in the last column).
inline vector3df transformPoint(const Matrix4& m, const vector3df& p) {
  return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
          m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
          m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// The perspective of a root: a point (x, y, z) seen by a camera at (width / 2, height / 2,
// -focal) lands at x' = w/2 + f (x - w/2) / (z + f). False for a point at or behind the camera
// plane (z + f <= 0), which has no image.
bool projectToScreen(const vector3df& p, float width, float height, float focal, Point* out);

// The process-wide handler (not owned); null until set.
RenderHandler* getRenderHandler();
void setRenderHandler(RenderHandler* handler);

namespace render {
// Bitmap creation through the handler's createBitmapInfo; without a handler (or when it gives
// none) a DummyBitmapInfo. The caller holds the new bitmap with a smart_ptr.
BitmapInfo* createEmptyBitmap(int width, int height);
BitmapInfo* createBitmap(const ImageBase* image);
BitmapInfo* createNamedBitmap(const ImageBase* image, const String& name);
BitmapInfo* createNamedBitmapB(const ImageBase* image, const String& name);
BitmapInfo* createObjectBitmap(int width, int height, void* object, const String& name);
BitmapInfo* createRenderTarget(int width, int height, const String& name);
// An image the host has loaded already, else one it loads now.
BitmapInfo* createBitmapFromFile(const char* fileName);
// A bitmap of an image the host loaded (its size, when given, wins over the handler's
// description); null without a handler or image.
BitmapInfo* createBitmapFromImage(void* image, int width, int height, const String& name);
// The same for the image of a file the host has loaded already, else loads now; null when the
// host has none.
BitmapInfo* loadImageBitmap(const char* fileName);
}  // namespace render

}  // namespace flinta
