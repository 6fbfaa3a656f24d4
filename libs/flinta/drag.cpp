/*
 * Moves the dragged character by rewriting only the translation of its matrix. The mouse position
 * is taken into the parent's space, shifted by the grab offset, clamped to the rectangle and
 * written back.
 */
#include "libs/flinta/drag.h"

namespace flinta {

void dragUpdate(Character* c) {
  if (!c) return;
  DragState state;
  c->getDragState(&state);
  if (state.character.get() != c) return;
  c->setNeedsAdvance(true);

  int mouseX = 0;
  int mouseY = 0;
  int buttons = 0;
  if (Character* root = c->getRootMovie()) {
    root->getMouseState(&mouseX, &mouseY, &buttons);
  } else {
    c->getMouseState(&mouseX, &mouseY, &buttons);
  }
  Point mouse{static_cast<float>(mouseX), static_cast<float>(mouseY)};
  if (Character* parent = c->getParent()) {
    Matrix inverse;
    inverse.setInverse(parent->getWorldMatrix());
    mouse = inverse.transform(mouse);
  }

  const Matrix& current = c->getMatrix();
  float x = mouse.x;
  float y = mouse.y;
  // The offset is taken on the first step and stored back, since state is a local copy. A grab
  // with the mouse at 50 and the character at 30 stores 20; a mouse at 70 then gives 50.
  if (!state.lockCentre) {
    if (!state.offsetComputed) {
      state.offsetX = mouse.x - current.m[0][2];
      state.offsetY = mouse.y - current.m[1][2];
      state.offsetComputed = true;
      c->setDragState(state);
    }
    x = mouse.x - state.offsetX;
    y = mouse.y - state.offsetY;
  }
  if (state.constrain) {
    if (x <= state.xMin) {
      x = state.xMin;
    } else if (x >= state.xMax) {
      x = state.xMax;
    }
    if (y <= state.yMin) {
      y = state.yMin;
    } else if (y >= state.yMax) {
      y = state.yMax;
    }
  }
  Matrix moved = current;
  moved.m[0][2] = finiteOrZero(x);
  moved.m[1][2] = finiteOrZero(y);
  c->setMatrix(moved);
}

}  // namespace flinta
