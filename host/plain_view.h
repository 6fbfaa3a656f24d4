#pragma once

// A plain view of the promotion layer (a banner container, a backdrop, a button, a spinner) as a
// record of where it lies: frame, centre, bounds and transform. Nothing draws these on this
// platform; they tell the pages and tests where each part sits.
#include <cmath>
#include <cstddef>

namespace kovo::host {

// A 2-D affine transform in the phone's form: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform Rotation(float angle) {
    AffineTransform t;
    t.a = std::cos(angle);
    t.b = std::sin(angle);
    t.c = -t.b;
    t.d = t.a;
    return t;
  }
  // The offset applied before this transform (in its rotated axes).
  AffineTransform Translated(float x, float y) const {
    AffineTransform t = *this;
    t.tx = a * x + c * y + tx;
    t.ty = b * x + d * y + ty;
    return t;
  }
  bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
};

struct PlainView {
  float x = 0, y = 0, width = 0, height = 0;  // frame
  float centreX = 0, centreY = 0;
  float boundsWidth = 0, boundsHeight = 0;
  AffineTransform transform;
  bool hidden = false;
  bool attached = false;      // in the window or its parent view
  size_t imageBytes = 0;      // a button's normal image, when it has one
  size_t highlightBytes = 0;  // its highlighted image

  void SetFrame(float fx, float fy, float w, float h) {
    x = fx;
    y = fy;
    width = w;
    height = h;
    boundsWidth = w;
    boundsHeight = h;
    centreX = fx + w / 2;
    centreY = fy + h / 2;
  }
  void SetBounds(float w, float h) {
    boundsWidth = w;
    boundsHeight = h;
  }
  void SetCentre(float cx, float cy) {
    centreX = cx;
    centreY = cy;
  }
};

}  // namespace kovo::host
