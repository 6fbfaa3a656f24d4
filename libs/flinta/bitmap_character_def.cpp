/*
 * Builds a bitmap character whose width and height come from the bitmap, or are 0 without one;
 * given bounds replace only the rectangle, never the size.
 */
#include "libs/flinta/bitmap_character_def.h"

namespace flinta {

BitmapCharacterDef::BitmapCharacterDef(Player* player, BitmapInfo* bitmap, const Rect* bounds)
    : CharacterDef(player), bitmap_(bitmap) {
  width_ = bitmap ? static_cast<float>(bitmap->getWidth()) : 0.0f;
  height_ = bitmap ? static_cast<float>(bitmap->getHeight()) : 0.0f;
  if (bounds) {
    bounds_ = *bounds;
  } else {
    bounds_.x_min = 0;
    bounds_.y_min = 0;
    bounds_.x_max = width_;
    bounds_.y_max = height_;
  }
}

}  // namespace flinta
