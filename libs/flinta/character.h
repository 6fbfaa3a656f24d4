#pragma once

// The base of everything that sits on a display list (movie clips, buttons, text fields, shapes,
// bitmaps): its placement in the parent (depth, matrix, colour transform, effect, ratio, clip
// depth), its name and parent, the world matrix and colour transform cached with dirty flags,
// visibility and event flags, an optional bitmap cache, and an owned-data record made on demand
// for its own transforms, 3D placement, mask and custom display callback.
//
// Transforms point at shared constants (the identities, or a place tag's values) until a setter
// gives the character its own copy, so the many characters placed by tags cost no copies.

#include <atomic>
#include <cstdint>

#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/geometry.h"

namespace flinta {

class BitmapInfo;
class CharacterDef;
class ExecuteTag;
class GenericCharacter;
struct OwnData;

// A 3D box: x, y, z minimums then maximums; empty while a maximum is below its minimum.
struct BoundingBox {
  static constexpr float kLarge = 3.4028235e38f;
  vector3df min{kLarge, kLarge, kLarge};
  vector3df max{-kLarge, -kLarge, -kLarge};

  void expandTo(const vector3df& point);
  bool isEmpty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }
};

// The plane n·p + d = 0.
struct plane3d {
  vector3df normal{0, 0, 1};
  float distance = 0;

  // The point where the line through point along direction meets the plane; false when the line
  // is parallel to it.
  bool getIntersectionWithLine(const vector3df& point, const vector3df& direction, vector3df& out) const;
};

// What a custom display callback is handed: the character's world values.
struct DisplayCallbackInfo {
  const Matrix* worldMatrix = nullptr;
  const CxForm* worldCxForm = nullptr;
};
using DisplayCallback = void (*)(const DisplayCallbackInfo& info, void* userValue);

// The drag record of the root (the dragged character and its constraints).
struct DragState;

class Character : public ASEventDispatcher {
 public:
  enum Kind : uint8_t { kKindCharacter = 1, kKindSprite = 2, kKindGeneric = 3, kKindButton = 4, kKindEditText = 5 };
  // A character's colour and effect start at these; they live for the process.
  static const Matrix& identityMatrix();
  static const CxForm& identityCxForm();
  static const Effect& emptyEffect();
  static const String& emptyName();

  Character(Player* player, Character* parent, int id, int kind);
  ~Character() override;

  // ASObject slots the display base changes.
  bool is(int classId) const override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  // Position, scale, alpha, visibility, size and rotation.
  const StandardAccessor* standardAccessor(int memberId) const override;
  void clearRefs(int32_t stamp) override;
  void markReferences() override;
  void advance(float seconds) override;
  // Listeners of the event's type, then bubbling to the parent.
  void dispatchHere(ASEvent* event) override { dispatchEvent(event); }

  // Slots 29 to 96; the defaults are those of a character that shows nothing.
  virtual void dispatchEvent(ASEvent* event);
  virtual void handleEvent(ASEvent* event) { (void)event; }
  virtual Character* hitTestEntity(float x, float y);
  virtual Character* getTopmostMouseEntity(float x, float y) { return hitTestEntity(x, y); }
  virtual bool hitTest(float x, float y);
  virtual void getMouseState(int* x, int* y, int* buttons);
  virtual void setFocus() {}
  virtual void killFocus() {}
  virtual bool acceptsFocus() { return false; }
  virtual int query38() { return 0; }
  virtual float getPixelScale() { return 1.0f; }
  virtual int query40() { return 0; }
  virtual CharacterDef* getMovieDefinition();
  virtual CharacterDef* findExportedResource(const String& name);
  virtual void setPlayState(int state) { (void)state; }
  virtual int getPlayState() { return 1; }
  virtual bool gotoLabel(const String& label);
  virtual ExecuteTag* findPlaceTag(int frames, int depth, int id);
  virtual void clearDisplayList() {}
  virtual void removeDisplayObject(Character* character) { (void)character; }
  virtual Character* replaceWithDefinition(CharacterDef* definition);
  virtual Character* replaceWithMovie(CharacterDef* movieDefinition);
  virtual Character* addDisplayObject(int id, const String* name, int depth, const CxForm* cxform,
                                      const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth);
  // A clip depth of 0 leaves the child's as it is; another makes the child a mask up to that depth.
  virtual void moveDisplayObject(int depth, const CxForm* cxform, const Matrix* matrix, const Effect* effect,
                                 float ratio, uint16_t clipDepth);
  virtual void replaceDisplayObject(int id, const String* name, int depth, const CxForm* cxform,
                                    const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth);
  virtual void replaceDisplayObject(Character* character, const String* name, int depth, const CxForm* cxform,
                                    const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth);
  virtual void removeDisplayObject(int depth, int id);
  virtual void executeFrameTags(int frame, bool stateOnly);
  virtual void hook57() {}
  virtual void executeActionBuffers(void* list) { (void)list; }
  virtual Character* cloneDisplayObject(const String& name, int depth);
  virtual void removeDisplayObjectByName(const String& name) { (void)name; }
  virtual void getDragState(DragState* out);
  virtual void setDragState(const DragState& state);
  virtual void stopDrag() {}
  virtual void hook64() {}
  virtual void setBackgroundColor(const RGBA& color) { (void)color; }
  virtual void hook66() {}
  virtual float getBackgroundAlpha() { return 1.0f; }
  virtual void hook68() {}
  virtual void hook69() {}
  virtual int hook70() { return 0; }
  virtual int hook71() { return 0; }
  virtual void setDisplayCallbackByPath(const String& path, DisplayCallback callback, void* userValue);
  virtual void updateWorldMatrix();
  virtual void updateWorldCxForm();
  virtual void display() {}
  virtual float getHeight();
  virtual float getWidth();
  virtual void getBounds(Rect* out);
  virtual void expandBounds3D(const Matrix4& matrix, BoundingBox* box);
  virtual CharacterDef* getDefinition() { return nullptr; }
  virtual Character* getRootMovie();
  virtual int getCurrentFrame() { return -1; }
  virtual int getFrameCount() { return -1; }
  virtual int frameQuery84() { return -1; }
  virtual int query85() { return 0; }
  virtual bool gotoFrame(int frame);
  virtual bool acceptsTimelineMove() { return true; }
  virtual void setDisplayCallback(DisplayCallback callback, void* userValue);
  virtual bool hasKeyPressHandler() { return false; }
  virtual bool isButtonLike() { return false; }
  virtual void setOnStage(bool onStage);
  virtual int query92() { return 0; }
  virtual int query93() { return 0; }
  virtual int query94() { return 0; }
  virtual int query95() { return 0; }
  virtual bool isEnabled() { return true; }
  // Renders the character's glyphs into the glyph caches before its first display (text fields
  // do, once without a filter and once per filter of their effect); others have none.
  virtual void preloadGlyphs() {}

  // Placement setters: the copying forms give the character its own copy, the constant forms
  // point at a value that outlives the character. Both mark the character dirty and invalidate
  // the parent chain.
  void setMatrix(const Matrix& matrix);
  void setConstMatrix(const Matrix* matrix);
  void setCxForm(const CxForm& cxform);
  void setConstCxForm(const CxForm* cxform);
  void setEffect(const Effect& effect);
  void setConstEffect(const Effect* effect);
  void setVisible(bool visible);
  void setName(const String& name);
  // Bumped by every rename, so that name indexes notice renamed children.
  static uint32_t nameGeneration();

  const Matrix& getMatrix() const { return *matrix_; }
  const CxForm& getCxForm() const { return *cxform_; }
  const Effect& getEffect() const { return *effect_; }
  const String& getName() const { return *name_; }
  bool ownsMatrix() const;
  bool ownsCxForm() const;
  bool ownsEffect() const;
  bool isVisible() const { return visible_; }

  // The cached world values, refreshed from the outermost dirty ancestor first.
  const Matrix& getWorldMatrix();
  const CxForm& getWorldCxForm();
  // Refreshes this character's world values alone.
  void updateMatrices();

  // The slash path: "/" for a character without parent.
  String getTarget();
  // The bounds on screen (2D or through the projection of the current root).
  void getScreenBounds(Rect* out);
  void getWorldScreenBounds(Rect* out);
  // Whether the screen bounds of the two characters overlap; touching edges overlap.
  bool hitTestObject(Character* other);
  // A method call by name on the character when it is a movie clip, else on its parent clip
  // (native methods run; under ActionScript 2 nothing runs). False, with the result false, when
  // neither is a clip.
  bool callMethod(ASValue* result, const char* methodName, const ASValue* args, int argCount);
  // Stage coordinates to the character's local ones, in place.
  void globalToLocal(Point* point);
  // The point of the character's plane on the pick ray through a stage point (from the eye at the
  // frame centre, the root's focal length away), in local coordinates; false when the ray misses
  // the plane (seen edge-on).
  bool pickLocalPoint(const Point& stage, Point* out);
  // The local point a hit test at a point of the parent's space reaches: through the pick ray of
  // the root's current hit test for a character placed in 3D, else through the inverse matrix.
  // False when the pick ray misses the character's plane.
  bool hitTestLocalPoint(float x, float y, Point* out);

  // The 3D placement: switching gives the character its own data with the 3D flag, marks the
  // ancestors as holding 3D content and invalidates the bounds.
  void switchTo3D();
  bool has3D() const;
  bool contains3D() const { return contains3D_; }
  // The character's own 4x4 placement: its 3D matrix when it has one, else its 2D matrix.
  Matrix4 get3DMatrix() const;
  void set3DMatrix(const Matrix4& matrix);
  // The product of the 4x4 placements of the parent chain, outermost first, this one included.
  Matrix4 getConcatenated3DMatrix() const;

  // The mask that clips this character (standard member 97); refuses itself and its ancestors.
  Character* getMask() const;
  bool setMask(Character* mask);
  bool isMask() const { return isMask_; }

  // Bitmap cache: renders the character into its cached bitmap when something changed, and draws
  // the cached bitmap (mode 1: through its mask's cache).
  static constexpr int kBitmapCacheMaxSide = 4096;
  static constexpr int kBitmapCacheMinSide = 8;
  // False when the character cannot be cached (its size is above the cap or not finite).
  bool updateBitmapCache();
  void drawBitmapCache(int mode);
  BitmapInfo* bitmapCache() const { return bitmapCache_.get(); }
  const Rect& bitmapCacheRect() const { return cacheRect_; }
  bool cacheAsBitmap() const { return cacheAsBitmap_; }

  // Runs the custom display callback, when there is one, around the render handler's state.
  void runDisplayCallback();

  Character* getParent() const { return parent_.get(); }
  void setParent(Character* parent) { parent_ = parent; }
  bool isAncestorOrSelf(const Character* other) const;
  int getId() const { return id_; }
  int kind() const { return kind_; }
  uint16_t getDepth() const { return depth_; }
  void setDepth(uint16_t depth) { depth_ = depth; }
  uint16_t getClipDepth() const { return clipDepth_; }
  void setClipDepth(uint16_t clipDepth) { clipDepth_ = clipDepth; }
  float getRatio() const { return ratio_; }
  void setRatio(float ratio) { ratio_ = ratio; }

  bool worldMatrixDirty() const { return worldMatrixDirty_; }
  void setWorldMatrixDirty() { worldMatrixDirty_ = true; }
  bool worldCxFormDirty() const { return worldCxFormDirty_; }
  void setWorldCxFormDirty() { worldCxFormDirty_ = true; }
  bool boundsChanged() const { return boundsChanged_; }
  void setBoundsChanged(bool changed) { boundsChanged_ = changed; }
  bool needsAdvance() const { return needsAdvance_; }
  void setNeedsAdvance(bool needs) {
    if (needs && !needsAdvance_ && this != advancing_) advanceRequests_.fetch_add(1, std::memory_order_relaxed);
    needsAdvance_ = needs;
  }
  // Counts the times a character that did not ask to advance was asked to (its flag set while
  // clear), but for a character asking again during its own runAdvance, whose caller reads the
  // flag once it returns (a playing clip asks again every frame): a display list none of whose
  // characters asked at the end of its last advance walk skips the next ones while the count and
  // its entries stay unchanged.
  static uint64_t advanceRequests() { return advanceRequests_.load(std::memory_order_relaxed); }
  // Advances the character for a caller that reads its flag afterwards (a display list's walk)
  // or for the one thing that advances it, no display list holding it (the root's frame, a
  // button's state characters): the character asking again meanwhile counts no request.
  // One that moved to another parent meanwhile and asks counts one, for the list it is in now.
  void runAdvance(float seconds) {
    const Character* outer = advancing_;
    advancing_ = this;
    const Character* parent = getParent();
    advance(seconds);
    advancing_ = outer;
    if (needsAdvance_ && getParent() != parent) advanceRequests_.fetch_add(1, std::memory_order_relaxed);
  }
  bool needsRedraw() const { return needsRedraw_; }
  void setNeedsRedraw(bool needs) { needsRedraw_ = needs; }
  bool wantsMouse() const { return wantsMouse_; }
  void setWantsMouse(bool wants) { wantsMouse_ = wants; }
  bool onStage() const { return onStage_; }
  bool timelineRemovable() const { return timelineRemovable_; }
  void setTimelineRemovable(bool removable) { timelineRemovable_ = removable; }

  OwnData* ensureOwnData();
  OwnData* ownData() const { return ownData_; }

  // Hints for a pass over a long display list, whose characters lie apart in memory: fetch the
  // lines a display reads of this character's per-frame fields and a derived class's first ones,
  // and, once those are in, the others it reads: the first line, with the table of virtual
  // functions, unless the character is a generic one (whose display the pass calls directly, so
  // that a frame of many shapes reads only two or three lines of each), and its own data (mask,
  // display callback).
  void prefetchFields() const {
    const char* first = reinterpret_cast<const char*>(&kind_);
    const char* end = reinterpret_cast<const char*>(this) + sizeof(Character) + kPrefetchDerivedBytes;
    for (const char* line = first; line < end; line += kCacheLine) __builtin_prefetch(line);
    // The fields need not start a line: their last bytes may lie in one more.
    __builtin_prefetch(end - 1);
  }
  void prefetchDependentLines() const;
  // The line advanceAll reads of a character that does not ask: its needs-advance flag.
  void prefetchAdvanceFields() const { __builtin_prefetch(&needsAdvance_); }

 protected:
  // needs-redraw and bounds-changed on the parent and every ancestor above it.
  void invalidateParents();

  static constexpr size_t kCacheLine = 64;
  static constexpr size_t kPrefetchDerivedBytes = 16;

 private:
  // The placement members (position, scale, alpha, visibility, size, rotation) that
  // getStandardMember, setStandardMember and standardAccessor share.
  template <int kMember>
  static bool readPlacement(ASObject* object, ASValue* out);
  template <int kMember>
  static bool writePlacement(ASObject* object, const ASValue& value);

  static inline std::atomic<uint64_t> advanceRequests_{0};
  // The character this thread is advancing through runAdvance.
  static inline thread_local const Character* advancing_ = nullptr;

  // Read rarely: by name lookups, effects, bitmap caches and scripts.
  int32_t id_;
  float ratio_ = 0;
  const String* name_;
  const Effect* effect_;
  smart_ptr<BitmapInfo> bitmapCache_;
  Rect cacheRect_;
  // The cached image's corners in local coordinates: the vertices of its quad, which live as
  // long as a queued draw may read them.
  Point cacheQuad_[4];
  // Read by every frame's passes (advance, display, world values): kept together and last, next
  // to a derived class's first fields, so that a pass over a long list reads two or three lines
  // of each character besides the first.
  uint8_t kind_;
  bool needsAdvance_ = true;
  bool visible_ = true;
  bool isMask_ = false;
  bool cacheAsBitmap_ = false;
  bool worldMatrixDirty_ = true;
  bool worldCxFormDirty_ = true;
  bool boundsChanged_ = true;
  bool needsRedraw_ = true;
  bool contains3D_ = false;
  bool wantsMouse_ = false;
  bool onStage_ = false;
  bool timelineRemovable_ = false;
  // Set once the character was given a mask or a display callback (both kept in its own data):
  // only then does a display read its own data.
  bool displayHooks_ = false;
  uint16_t depth_ = 0;
  uint16_t clipDepth_ = 0;
  const CxForm* cxform_;
  const Matrix* matrix_;
  OwnData* ownData_ = nullptr;
  weak_ptr<Character> parent_;
  Matrix worldMatrix_;
  CxForm worldCxForm_;
};

// What a character owns once it needs more than shared constants. The mask and the display
// callback are set through the character (setMask, setDisplayCallback), which notes that it has
// them.
struct OwnData {
  CxForm cxform;
  Matrix matrix;
  Effect effect;
  String name;
  bool is3D = false;
  Matrix4 matrix3D;
  // 3D and reflection values of the display classes.
  bool cameraDistanceSort = false;
  bool reflection = false;
  float reflectionDistance = 0;
  float reflectionAlpha = 0;
  float z = 0;
  float scaleZ = 1;
  float xRotation = 0;
  float yRotation = 0;
  DisplayCallback displayCallback = nullptr;
  void* displayCallbackUser = nullptr;
  smart_ptr<Character> mask;
};

inline void Character::prefetchDependentLines() const {
  if (kind_ != kKindGeneric) __builtin_prefetch(this);
  if (!displayHooks_) return;
  __builtin_prefetch(&ownData_->mask);
  __builtin_prefetch(&ownData_->displayCallback);
}

}  // namespace flinta
