#pragma once

// The part of a playing movie that the player and the object heap reach: the count of objects
// made since the last collection and the frame size of its movie. The movie's display and
// advance build on it.

#include "libs/flinta/geometry.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class Root : public RefCounted {
 public:
  Root() = default;

  void noteNewObject() { ++newObjectCount_; }
  int newObjectCount() const { return newObjectCount_; }
  void resetNewObjectCount() { newObjectCount_ = 0; }

  // The movie's frame size in whole pixels.
  int getWidthPixels() const { return widthPixels_; }
  int getHeightPixels() const { return heightPixels_; }
  void setFrameSizePixels(int width, int height) {
    widthPixels_ = width;
    heightPixels_ = height;
  }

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

 private:
  int newObjectCount_ = 0;
  float pixelScale_ = 1.0f;
  float focalLength_ = 1000.0f;
  Rect frameRect_;
  bool planeQueue_ = false;
  int widthPixels_ = 0;
  int heightPixels_ = 0;
};

}  // namespace flinta
