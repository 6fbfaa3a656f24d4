// The once-a-frame upload of the first vector glyph atlas: the regions written since the upload
// target was last complete go up as tight copies, then the two textures change places, so that a
// texture the previous frame's drawing may still read is never written.

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "game/ui/flash_render_handler.h"
#include "libs/flinta/player.h"
#include "libs/flinta/texture_cache.h"

namespace kovo::ui {

namespace {

// Changes whenever the atlas was emptied or lost a region since the last full upload.
uint64_t ResetMarkOf(const flinta::TextureCache& atlas) {
  constexpr int kEvictionBits = 40;
  return (uint64_t(atlas.resetCount()) << kEvictionBits) ^ atlas.lastEviction();
}

void UploadWhole(const video::TextureResourcePtr& texture, const uint8_t* pixels) {
  if (texture != nullptr && pixels != nullptr) texture->UploadLevel(0, pixels);
}

}  // namespace

void FlashRenderHandler::FullGlyphReset(flinta::TextureCache& atlas, FlashBitmapInfo& bitmap) {
  flinta::clearGlyphTextureCaches(flinta::playerContext());
  std::memset(atlas.pixels(), 0, size_t(atlas.width()) * size_t(atlas.height()) * size_t(atlas.bytesPerPixel()));
  UploadWhole(bitmap.uploadTexture(), atlas.pixels());
  bitmap.swapGlyphTextures();
  bitmap.drawnStamp = bitmap.uploadStamp = 0;
  bitmap.resetMark = ResetMarkOf(atlas);
  UploadWhole(bitmap.uploadTexture(), atlas.pixels());
}

bool FlashRenderHandler::UpdateGlyphTextures() {
  lastUpload_.clear();
  if (flinta::playerContext() == nullptr) return false;
  flinta::TextureCache* atlas = GlyphAtlas();
  auto* bitmap = atlas != nullptr ? dynamic_cast<FlashBitmapInfo*>(atlas->texture()) : nullptr;
  if (bitmap == nullptr || atlas->width() <= 0) return false;
  if (bitmap->uploadTexture() == nullptr) bitmap->getTexture();
  if (bitmap->uploadTexture() == nullptr) return false;
  // The first upload made both textures whole: it counts as the last full upload.
  if (bitmap->resetMark == FlashBitmapInfo::kNoResetMark) bitmap->resetMark = ResetMarkOf(*atlas);
  if (ResetMarkOf(*atlas) != bitmap->resetMark) FullGlyphReset(*atlas, *bitmap);

  uint64_t newest = bitmap->uploadStamp;
  int64_t area = 0;
  atlas->forEachUsedRegion([&](const flinta::TextureCache::region& region) {
    if (region.stamp <= bitmap->uploadStamp) return;
    // The region's column is its block index modulo the blocks per row, whatever the width.
    const flinta::TextureCache::Rect rect = atlas->rectOf(&region);
    lastUpload_.push_back({rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0});
    area += int64_t{rect.x1 - rect.x0} * (rect.y1 - rect.y0);
    newest = std::max(newest, region.stamp);
  });
  if (lastUpload_.empty()) return false;
  if (kovo::log::IsDebugShown()) {
    std::printf("%d characters modified, total pixels = %d\n", static_cast<int>(lastUpload_.size()), static_cast<int>(area));
  }

  const int bytesPerPixel = atlas->bytesPerPixel();
  const size_t pitch = size_t(atlas->width()) * size_t(bytesPerPixel);
  std::vector<uint8_t> tight;
  for (const UploadRect& rect : lastUpload_) {
    const size_t rowBytes = size_t(rect.width) * size_t(bytesPerPixel);
    tight.resize(rowBytes * size_t(rect.height));
    for (int row = 0; row < rect.height; ++row) {
      std::memcpy(tight.data() + size_t(row) * rowBytes,
                  atlas->pixels() + size_t(rect.y + row) * pitch + size_t(rect.x) * size_t(bytesPerPixel), rowBytes);
    }
    bitmap->uploadTexture()->UploadRegion(0, tight.data(), rect.x, rect.y, rect.width, rect.height);
  }
  bitmap->uploadStamp = newest;
  bitmap->swapGlyphTextures();
  return true;
}

}  // namespace kovo::ui
