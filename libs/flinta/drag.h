#pragma once

// Dragging: the root's drag record and the per-frame step that moves the dragged character after
// the mouse.

#include "libs/flinta/character.h"

namespace flinta {

// Rectangle and offset in pixels of the dragged character's parent space.
struct DragState {
  weak_ptr<Character> character;
  bool offsetComputed = false;
  bool lockCentre = false;
  bool constrain = false;
  float xMin = 0;
  float yMin = 0;
  float xMax = 0;
  float yMax = 0;
  float offsetX = 0;
  float offsetY = 0;
};

// Moves c after the mouse when it is the dragged character (else leaves it untouched): onto the
// mouse with lock-centre, otherwise keeping the grab offset of the first step, inside the
// constraint rectangle when there is one.
void dragUpdate(Character* c);

}  // namespace flinta
