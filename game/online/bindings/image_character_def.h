#pragma once

// The pictures the menus get from avatars: a bitmap character over a square texture of raw pixels,
// drawn as two triangles with the instance's world matrix and colour transform.

#include <cstdint>

#include "libs/flinta/bitmap_character_def.h"

namespace flinta {
class ASValue;
class Player;
}  // namespace flinta

class ImageCharacterDef : public flinta::BitmapCharacterDef {
 public:
  static constexpr int kClassImageCharacterDef = 37;
  // The largest side a picture is made with.
  static constexpr int32_t kMaxSide = 2048;

  ImageCharacterDef(flinta::Player* player, flinta::BitmapInfo* bitmap);
  bool is(int classId) const override { return classId == kClassImageCharacterDef || BitmapCharacterDef::is(classId); }
  void display(flinta::Character* instance) override;
  bool pointTestLocal(float x, float y) override;

 private:
  float corners_[8];
};

// A new display object of class flash.display.DisplayObjectContainer showing side x side pixels
// of components bytes each (3: RGB, else RGBA), the bitmap named by the decimal text of name. The
// pixels must hold pixelBytes bytes: a shorter buffer, a side outside 1..kMaxSide or another
// component count makes nothing (the result stays undefined).
void MakeImageObject(flinta::ASValue* result, flinta::Player* player, const uint8_t* pixels, int64_t pixelBytes,
                     int32_t side, int32_t components, int32_t name);
