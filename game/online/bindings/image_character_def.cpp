/*
 * Turns a buffer of raw square pixels into a display object for script, and draws it.
 * MakeImageObject checks the buffer, copies it into an image, makes a named bitmap from that,
 * wraps the bitmap in an ImageCharacterDef and has the player create a character on that
 * definition. The definition then does the work for its characters: display submits the rectangle
 * prepared by the constructor, and pointTestLocal tests points against its bounds.
 */
#include "game/online/bindings/image_character_def.h"

#include <cstdio>
#include <cstring>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/character.h"
#include "libs/flinta/image.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/render_handler.h"

ImageCharacterDef::ImageCharacterDef(flinta::Player* player, flinta::BitmapInfo* bitmap)
    : BitmapCharacterDef(player, bitmap) {
  // With width and height 64 the corners are (0,0), (64,0), (0,64) and (64,64). display relies on
  // this order: its triangles 0-1-2 and 1-2-3 share the diagonal between corners 1 and 2.
  const float corners[8] = {0, 0, width(), 0, 0, height(), width(), height()};
  std::memcpy(corners_, corners, sizeof(corners_));
}

void ImageCharacterDef::display(flinta::Character* instance) {
  flinta::RenderHandler* handler = flinta::getRenderHandler();
  if (handler == nullptr || instance == nullptr) return;
  static const uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
  flinta::DrawRequest request;
  request.kind = flinta::DrawRequest::kTriangles;
  request.vertices = corners_;
  request.indices = kIndices;
  request.vertexCount = 4;
  request.indexCount = 6;
  getBound(&request.bounds);
  // Has to be a copy: the handler's own state is overwritten below and put back after submit, so
  // that later draws do not inherit this bitmap and matrix.
  const flinta::DrawState saved = handler->state();
  flinta::DrawState& state = handler->state();
  state.matrix = instance->getWorldMatrix();
  state.cxform = instance->getWorldCxForm();
  state.fillBitmap = getBitmapInfo();
  state.fillBitmapMatrix = flinta::Matrix();
  state.wrapMode = 0;
  handler->submit(request);
  handler->state() = saved;
}

// Points on the edges count as hits, and so do transparent pixels, since only the bounds are
// compared.
bool ImageCharacterDef::pointTestLocal(float x, float y) {
  flinta::Rect bounds;
  getBound(&bounds);
  return x >= bounds.x_min && x <= bounds.x_max && y >= bounds.y_min && y <= bounds.y_max;
}

void MakeImageObject(flinta::ASValue* result, flinta::Player* player, const uint8_t* pixels, int64_t pixelBytes,
                     int32_t side, int32_t components, int32_t name) {
  if (player == nullptr || pixels == nullptr || side < 1 || side > ImageCharacterDef::kMaxSide) return;
  if (components != 3 && components != 4) return;
  const int64_t rowBytes = static_cast<int64_t>(side) * components;
  // For side 64 and 3 components a row is 192 bytes and 12288 are needed; bytes beyond that are
  // ignored.
  if (pixelBytes < rowBytes * side) return;
  flinta::ImageBase* image = components == 3 ? static_cast<flinta::ImageBase*>(flinta::createImageRGB(side, side))
                                             : static_cast<flinta::ImageBase*>(flinta::createImageRGBA(side, side));
  if (image == nullptr) return;
  // Image rows may be padded: copied row by row.
  for (int32_t y = 0; y < side; ++y) std::memcpy(image->row(y), pixels + rowBytes * y, static_cast<size_t>(rowBytes));
  // Enough for the longest number, -2147483648, and its terminator.
  char text[16];
  std::snprintf(text, sizeof(text), "%d", name);
  flinta::smart_ptr<flinta::BitmapInfo> bitmap = flinta::render::createNamedBitmap(image, flinta::String(text));
  // Deleted before the null test, so that a failed bitmap does not leak the image.
  delete image;
  if (bitmap == nullptr) return;
  flinta::smart_ptr<ImageCharacterDef> definition = new ImageCharacterDef(player, bitmap.get());
  flinta::smart_ptr<flinta::Character> character = player->createGenericCharacter(definition.get(), nullptr, 0);
  if (character == nullptr) return;
  // If the class is not found, the character is still returned, without this initialisation.
  if (flinta::ASClass* cls =
          player->as3Engine().getClass(flinta::String("flash.display"), flinta::String("DisplayObjectContainer"), true)) {
    cls->initializeInstance(character.get());
  }
  result->setObject(character.get());
}
