/*
 * Packs a size, an image or a byte buffer into a descriptor and passes it to the installed
 * creator, with one shared fallback when that gives nothing.
 */
#include "libs/flinta/bitmap_info.h"

#include <cstring>

#include "libs/flinta/image.h"

namespace flinta {
namespace {

BitmapCreator bitmapCreator = nullptr;

BitmapInfo* create(const BitmapDescriptor& descriptor) {
  BitmapInfo* made = bitmapCreator ? bitmapCreator(descriptor) : nullptr;
  return made ? made : new BitmapInfo(0, 0);
}

}  // namespace

void setBitmapCreator(BitmapCreator creator) { bitmapCreator = creator; }

BitmapInfo* createEmptyBitmap(int width, int height) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kImage;
  // The descriptor carries the requested size while the image stays 8 x 8: for 640 x 480 the
  // creator gets those numbers and a small fill.
  descriptor.width = width;
  descriptor.height = height;
  ImageAlpha* fill = createImageAlpha(8, 8);
  // Sized by pitch rather than width, so padding at the end of the 8 rows is filled too.
  if (fill) std::memset(fill->pixels(), 255, static_cast<size_t>(fill->pitch()) * 8);
  descriptor.image = fill;
  BitmapInfo* made = create(descriptor);
  delete fill;
  return made;
}

BitmapInfo* createBitmapFromImage(const ImageBase* image, const char* name) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kImage;
  descriptor.width = image ? image->width() : 0;
  descriptor.height = image ? image->height() : 0;
  descriptor.image = image;
  descriptor.name = name ? name : "";
  return create(descriptor);
}

BitmapInfo* createBitmapFromObject(int width, int height, membuf* object, const char* name) {
  BitmapDescriptor descriptor;
  descriptor.kind = BitmapDescriptor::kSizeAndObject;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.object = object;
  descriptor.name = name ? name : "";
  return create(descriptor);
}

}  // namespace flinta
