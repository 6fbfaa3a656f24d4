#pragma once

// The part of a playing movie that the player and the object heap reach: the count of objects
// made since the last collection and the frame size of its movie. The movie's display and
// advance build on it.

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

 private:
  int newObjectCount_ = 0;
  int widthPixels_ = 0;
  int heightPixels_ = 0;
};

}  // namespace flinta
