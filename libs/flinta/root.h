#pragma once

// One playing movie: it holds the movie definition and the root clip, maps the host's viewport
// onto the movie's frame by scale mode and alignment, turns elapsed time into whole frames,
// schedules the player's incremental collection and brackets every drawing pass with the render
// handler. The player counts the objects made while a root is its current one.

#include <cstdint>
#include <memory>

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/drag.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/local_connection.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class ASLoaderManager;
class ASObject;
class Character;
class MovieDefImpl;
class Player;
class Sprite;

class Root : public RefCounted {
 public:
  // Scale modes of the viewport.
  enum ScaleMode { kStretch = 0, kFill = 1, kFit = 2, kNoScale = 3 };
  // Alignment flags of the fit mode.
  enum Align : uint32_t { kAlignBottom = 1, kAlignTop = 2, kAlignLeft = 0x10, kAlignRight = 0x20 };
  static constexpr float kMinFrameRate = 1.0f;
  static constexpr float kMaxFrameRate = 120.0f;
  // One advance runs at most this many frames; further whole frames are dropped.
  static constexpr int kMaxFramesPerAdvance = 30;

  struct Viewport {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 1;
    int32_t height = 1;
    bool operator==(const Viewport& other) const = default;
  };

  // A root without a movie (the display code's tests); the frame size is set by hand.
  Root();
  // The playing instance of a movie: it becomes the player's current root.
  Root(Player* player, MovieDefImpl* definition);
  ~Root() override;

  void noteNewObject() { ++newObjectCount_; }
  int newObjectCount() const { return newObjectCount_; }
  void resetNewObjectCount() { newObjectCount_ = 0; }

  MovieDefImpl* getMovieDefinition() const;
  Sprite* getRootMovie() const;
  void setRootMovie(Sprite* movie);
  // What is advanced and displayed: the root clip under ActionScript 2; under ActionScript 3 the
  // stage when it is a display character, else null.
  Character* getRootCharacter() const;
  Player* getPlayer() const;

  // The movie's frame size in whole pixels.
  int getWidthPixels() const { return widthPixels_; }
  int getHeightPixels() const { return heightPixels_; }
  void setFrameSizePixels(int width, int height) {
    widthPixels_ = width;
    heightPixels_ = height;
  }
  int getVersion() const;

  // Viewports: the host's rectangle and the one the movie is drawn in.
  void setDisplayViewport(int x, int y, int width, int height, int scaleMode);
  void setAlign(uint32_t flags);
  const Viewport& displayViewport() const { return displayViewport_; }
  const Viewport& movieViewport() const { return movieViewport_; }
  int scaleMode() const { return scaleMode_; }
  uint32_t alignFlags() const { return alignFlags_; }
  const Matrix& stageMatrix() const { return stageMatrix_; }
  void screenToMovie(Point& point) const { point = stageMatrix_.transform(point); }
  void movieToScreen(Point& point) const { point = stageInverse_.transform(point); }
  // A point of the frame in the render handler's coordinates.
  void frameToDisplay(Point& point) const;
  void projectPoint(const vector3df& point, Point& out) const;

  // What the display reads of the playing movie: the scale from movie pixels to device pixels,
  // the focal length of its perspective, its frame rectangle in pixels, and whether deferred
  // characters go to the plane queue.
  float getPixelScale() const { return pixelScale_; }
  void setPixelScale(float scale) { pixelScale_ = scale; }
  float getFocalLength() const { return focalLength_; }
  void setFocalLength(float focal) { focalLength_ = focal; }
  const Rect& getFrameRect() const { return frameRect_; }
  void setFrameRect(const Rect& frame) { frameRect_ = frame; }
  bool planeQueue() const { return planeQueue_; }
  void setPlaneQueue(bool enabled) { planeQueue_ = enabled; }
  bool glyphPrePlacement() const { return glyphPrePlacement_; }
  void setGlyphPrePlacement(bool enabled) { glyphPrePlacement_ = enabled; }
  // The render handler batches this root's text draws apart from its other draws.
  bool textBatching() const { return textBatching_; }
  void setTextBatching(bool enabled) { textBatching_ = enabled; }
  // Degrees, kept within 1..179 (the ends give an infinite focal length).
  void setFieldOfView(float degrees);
  float getFieldOfView() const { return fieldOfView_; }

  // The clock. Rates outside 1..120 are ignored.
  void setFrameRate(float fps);
  float frameDuration() const { return frameDuration_; }
  float timeAccumulator() const { return timeAccumulator_; }
  bool firstFrameDone() const { return firstFrameDone_; }
  // Runs whole frames of the elapsed seconds: one at most, or with catchUp every whole frame (at
  // most kMaxFramesPerAdvance); the first advance of a fresh root runs one frame either way.
  // Times that are negative or not finite count as 0.
  void advance(float seconds, int catchUp);
  // Frames the last advance ran.
  int framesRunLastAdvance() const { return framesRun_; }

  // The collection schedule.
  int collectionStepBudget() const { return collectionStepBudget_; }
  void setCollectionStepBudget(int milliseconds) { collectionStepBudget_ = milliseconds; }
  int collectionInterval() const { return collectionInterval_; }
  int collectionThreshold() const { return collectionThreshold_; }
  float collectionCountdown() const { return collectionCountdown_; }
  // The next advance collects (when the root has a collection interval).
  void requestCollection() {
    collectionCountdown_ = 0;
    newObjectCount_ = collectionThreshold_;
  }

  // The pointer controller (0 to 3) that sent the latest pointer event, recorded by the movie
  // controller before it dispatches the event.
  int activeController() const { return activeController_; }
  void setActiveController(int index) { activeController_ = index; }

  // The stage point of the pointer hit test under way: characters placed in 3D test the pick ray
  // through it (from the eye at the frame centre) instead of the flat point.
  void beginPick(const Point& stage) {
    pickPoint_ = stage;
    picking_ = true;
  }
  void endPick() { picking_ = false; }
  bool picking() const { return picking_; }
  const Point& pickPoint() const { return pickPoint_; }

  // The text "name=value,name=value" set on the root clip before its first frame.
  void setFlashVars(const String& text) { flashVars_ = text; }

  // Drawing.
  void display();
  void beginDisplay();
  void endDisplay();
  void flushDisplay();

  void setBackgroundColor(const RGBA& color) { background_ = color; }
  const RGBA& getBackgroundColor() const { return background_; }
  float getBackgroundAlpha() const { return background_.a / 255.0f; }
  void setPointerState(int x, int y, int buttons) {
    pointerX_ = x;
    pointerY_ = y;
    pointerButtons_ = buttons;
  }
  void getPointerState(int& x, int& y, int& buttons) const {
    x = pointerX_;
    y = pointerY_;
    buttons = pointerButtons_;
  }

  // A movie loaded into the root clip plays in a new root, held here until the controller takes
  // it over.
  Root* successor() const { return successor_.get(); }
  void setSuccessor(Root* root) { successor_ = root; }

  // Dragging.
  void startDrag(Character* character, bool lockCenter, bool constrain, const Rect& bounds);
  void stopDrag();
  DragState& dragState() { return drag_; }

  // Objects advanced with the elapsed time on every advance (held weakly).
  ListenerList& advanceListeners() { return advanceListeners_; }
  // The local connections of this player and their queued messages, delivered every advance.
  LocalConnectionManager& localConnections() { return localConnections_; }
  // The pending load requests of the movie's Loader objects, delivered every advance.
  ASLoaderManager& loaderManager() { return *loaderManager_; }

  // A bitmap data object drawn into during this frame: held, and told that the frame's drawing
  // is over when the next display pass begins (it then renders its pending drawing into its
  // bitmap). Each object is held once.
  void notifyBitmapDataRendering(ASObject* bitmapData);
  int pendingBitmapDataCount() const { return bitmapDataDrawn_.size(); }
  // What a bitmap data object does at the end of its frame; the BitmapData class installs it.
  using BitmapDataFrameEnd = void (*)(ASObject* bitmapData);
  static void setBitmapDataFrameEnd(BitmapDataFrameEnd frameEnd);

 private:
  void recomputeMovieViewport(int x, int y, int width, int height);
  void storeViewportObject();
  void applyFlashVars();
  // An ActionScript 3 root clip joins the stage clip as "root1" before its first frame.
  void joinStage(Sprite* movie);
  void runFrames(float seconds, int catchUp);
  void markCollectionRoots();

  smart_ptr<MovieDefImpl> definition_;
  smart_ptr<Sprite> rootMovie_;
  smart_ptr<Root> successor_;
  std::unique_ptr<ASLoaderManager> loaderManager_;
  array<smart_ptr<ASObject>> bitmapDataDrawn_;
  Viewport displayViewport_;
  Viewport movieViewport_;
  float pixelScale_ = 1.0f;
  float fieldOfView_ = 55.0f;
  float focalLength_ = 1000.0f;
  Matrix stageMatrix_;
  Matrix stageInverse_;
  int32_t scaleMode_ = 0;
  uint32_t alignFlags_ = 0;
  RGBA background_{0, 0, 0, 255};
  int32_t pointerX_ = 0;
  int32_t pointerY_ = 0;
  int32_t pointerButtons_ = 0;
  DragState drag_;
  bool firstFrameDone_ = false;
  bool glyphPrePlacement_ = false;
  bool planeQueue_ = false;
  bool textBatching_ = false;
  float timeAccumulator_ = 1.0f;
  float frameDuration_ = 1.0f / 30.0f;
  float collectionCountdown_ = 0;
  int32_t collectionStepBudget_ = 10;
  int32_t collectionInterval_ = 2000;
  int32_t collectionThreshold_ = 256;
  int32_t newObjectCount_ = 0;
  int32_t framesRun_ = 0;
  ListenerList advanceListeners_;
  LocalConnectionManager localConnections_;
  String flashVars_;
  int activeController_ = 0;
  Point pickPoint_;
  bool picking_ = false;
  weak_ptr<Player> player_;
  Rect frameRect_;
  int widthPixels_ = 0;
  int heightPixels_ = 0;
};

}  // namespace flinta
