#pragma once

// A glyph texture atlas: one texture divided into 16-pixel cells, handed out as rectangular
// regions of whole cells under a key (glyph, size, font, effect). Regions come from a free list
// (split on use, never merged again); when none fits, the oldest placed region large enough is
// evicted; a reset empties the whole atlas. The pixels live in a CPU buffer that is uploaded to
// the texture when the atlas changed.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class BitmapInfo;

class TextureCache {
 public:
  static constexpr int kCell = 16;
  enum Format { kFormatRGBA = 0, kFormatAlpha = 1 };

  struct region {
    uint64_t stamp = 0;
    int32_t width = 0;   // cells
    int32_t height = 0;  // cells
  };
  // What a region holds: a glyph code at a pixel size of a font entity, with effect bits
  // (strength | blur x << 16 | blur y << 8). The size is kept whole, so sizes 256 apart differ.
  struct key {
    uint32_t code = 0;
    int32_t size = 0;
    const void* font = nullptr;
    uint32_t effect = 0;
    bool operator==(const key& other) const {
      return code == other.code && size == other.size && font == other.font && effect == other.effect;
    }
  };
  struct key_hash {
    uint32_t operator()(const key& k) const;
  };
  // A region's place in pixels.
  struct Rect {
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    int y1 = 0;
  };

  // Sides are rounded up to multiples of 16 (at least 16). The texture is made through the render
  // handler: an alpha texture "TextureCacheAlpha" (format 1), else a render target
  // "TextureCacheTarget" when asked, else an RGBA texture "TextureCacheRGBA".
  TextureCache(int width, int height, int format, bool renderTarget);
  // Rounds each side up to a multiple of 16, at least 16: the size a cache is built with.
  static void roundSize(int& width, int& height);
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;
  ~TextureCache();

  // Empties the keys and the free list, advances the use counter, clears the pixels and makes one
  // free region of the whole texture.
  void reset();
  // A free region of at least width x height pixels (rounded up to cells), split to that size;
  // null when none fits.
  region* findAvailableRegion(int width, int height);
  // The oldest placed region of at least that size, its key removed, split to that size; null
  // when none fits.
  region* findUsedRegion(int width, int height);
  // Stamps a region with the use counter and enters it under the key.
  void place(const key& k, region* r);
  // The region under the key, null when it holds none. Recent answers are remembered, so that
  // text drawn every frame skips the table.
  region* find(const key& k) const;
  // find and rectOf in one; false when the key holds no region.
  bool findRect(const key& k, Rect* out) const;
  Rect rectOf(const region* r) const;
  // Whether a region of that many pixels could ever be placed (it fits the empty atlas).
  bool fits(int width, int height) const;

  // The pixel buffer to write into (rows of width() x bytesPerPixel()), locking the texture on
  // the first call; marks the atlas changed. Null when the buffer could not be had.
  uint8_t* lock();
  // Uploads the pixels to the texture when the atlas changed, and unlocks it.
  void flush();

  BitmapInfo* texture() const { return texture_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerPixel() const { return bytesPerPixel_; }
  uint8_t* pixels() { return pixels_.data(); }
  const uint8_t* pixels() const { return pixels_.data(); }
  int usedCount() const { return used_.size(); }
  int freeCount() const { return free_.size(); }
  uint64_t useCounter() const { return useCounter_; }
  uint64_t lastEviction() const { return lastEviction_; }
  int resetCount() const { return resets_; }
  bool changed() const { return changed_; }
  // Calls visit(const region&) for every region that holds a glyph.
  template <typename Visit>
  void forEachUsedRegion(Visit visit) const {
    for (auto it = used_.begin(); it != used_.end(); ++it) visit(regions_[it.value()]);
  }
  // Whether the pixels were locked for writing since the last flush.
  bool locked() const { return locked_; }

 private:
  int cols() const { return width_ / kCell; }
  int indexOf(const region* r) const { return static_cast<int>(r - regions_.data()); }
  // Cuts the region at index to w x h cells, the rest to its right and below it becoming free.
  region* splitRegion(int index, int w, int h);
  // The keys changed: what find remembered no longer counts.
  void newGeneration();

  smart_ptr<BitmapInfo> texture_;
  int width_;
  int height_;
  int bytesPerPixel_;
  array<uint8_t> pixels_;
  uint64_t useCounter_ = 0;
  uint64_t lastEviction_ = 0;
  array<region> regions_;
  array<int32_t> free_;
  hash<key, int32_t, key_hash> used_;
  // The last regions found, by a quick hash of their key: an entry counts while the keys'
  // generation it was found under lasts (every place, eviction and reset starts a new one).
  struct Found {
    key k;
    int32_t index = -1;
    uint32_t generation = 0;
    Rect rect;
  };
  static constexpr int kFoundBits = 8;
  mutable Found found_[1 << kFoundBits];
  uint32_t generation_ = 1;
  bool locked_ = false;
  bool changed_ = false;
  int resets_ = 0;
};

}  // namespace flinta
