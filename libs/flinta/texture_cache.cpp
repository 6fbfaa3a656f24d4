/*
 * Packs rectangles of pixels, each filed under a key, into one texture divided into square cells
 * of kCell pixels. A region is described by the entry of regions_ at its top left cell, and its
 * index gives its position. After a miss in find(), a region comes from findAvailableRegion() or,
 * by evicting an older key, from findUsedRegion(), and place() files it. Pixels are written into
 * the memory copy that lock() returns, and flush() uploads that copy whole.
 */
#include "libs/flinta/texture_cache.h"

#include <cstring>

#include "libs/flinta/log.h"
#include "libs/flinta/render_handler.h"

namespace flinta {

namespace {

// A slot of the found-region memo: a multiplicative mix of the key's fields.
int foundSlot(const TextureCache::key& k, int bits) {
  // Taking the top bits keeps the slot below 2^bits; bits must be at least 1, since a shift by 64
  // is undefined.
  const uint64_t font = reinterpret_cast<uintptr_t>(k.font);
  uint64_t h = (uint64_t{k.code} << 32 | static_cast<uint32_t>(k.size)) * 0x9E3779B97F4A7C15ull;
  h ^= (font ^ uint64_t{k.effect} << 40) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<int>(h >> (64 - bits));
}

// Sizes below one pixel still take a cell, so a region is never empty; kCell + 1 pixels take two.
int roundUpToCells(int pixels) {
  if (pixels < 1) return 1;
  return (pixels + TextureCache::kCell - 1) / TextureCache::kCell;
}

}  // namespace

// Over the key's bytes as stored little-endian (code, size, font, effect), from the last byte to
// the first: h = 5381, then h = byte + h * 65599.
void TextureCache::roundSize(int& width, int& height) {
  width = roundUpToCells(width) * kCell;
  height = roundUpToCells(height) * kCell;
}

uint32_t TextureCache::key_hash::operator()(const key& k) const {
  uint8_t bytes[20];
  const uint64_t font = reinterpret_cast<uintptr_t>(k.font);
  const uint32_t size = static_cast<uint32_t>(k.size);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(k.code >> (8 * i));
    bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    bytes[16 + i] = static_cast<uint8_t>(k.effect >> (8 * i));
  }
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<uint8_t>(font >> (8 * i));
  uint32_t h = 5381;
  for (int i = 19; i >= 0; --i) h = bytes[i] + h * 65599u;
  return h;
}

TextureCache::TextureCache(int width, int height, int format, bool renderTarget)
    : width_(width), height_(height), bytesPerPixel_(format == kFormatAlpha ? 1 : 4) {
  roundSize(width_, height_);
  const char* name = format == kFormatAlpha ? "TextureCacheAlpha" : renderTarget ? "TextureCacheTarget" : "TextureCacheRGBA";
  BitmapInfo* made = format != kFormatAlpha && renderTarget ? render::createRenderTarget(width_, height_, name)
                                                           : render::createObjectBitmap(width_, height_, nullptr, name);
  texture_ = made;
  // The check gets a 64-bit product and comes first, so the int products after it are not
  // evaluated for a size it rejects.
  if (!fitsInBlock(int64_t{width_} * height_, bytesPerPixel_) || !pixels_.resize(width_ * height_ * bytesPerPixel_) ||
      !regions_.resize(cols() * (height_ / kCell))) {
    logError("glyph texture cache %dx%d: out of memory\n", width_, height_);
    pixels_.release_buffer();
    regions_.release_buffer();
    // With a height of zero fits() refuses any size, and with no pixels lock() returns null.
    width_ = height_ = 0;
    return;
  }
  reset();
  resets_ = 0;
}

TextureCache::~TextureCache() {
  if (locked_ && texture_) texture_->unlock();
  texture_ = nullptr;
  regions_.release_buffer();
  free_.release_buffer();
  used_.clear();
}

// Forgets all keys and makes the whole texture one free region again. Region pointers obtained
// earlier no longer describe their images.
void TextureCache::reset() {
  used_.clear();
  newGeneration();
  free_.clear();
  ++useCounter_;
  ++resets_;
  if (!pixels_.empty()) std::memset(pixels_.data(), 0, pixels_.size());
  changed_ = true;
  if (regions_.empty()) return;
  for (region& r : regions_) r = region();
  regions_[0].width = cols();
  regions_[0].height = height_ / kCell;
  free_.push_back(0);
}

bool TextureCache::fits(int width, int height) const {
  return roundUpToCells(width) <= cols() && roundUpToCells(height) <= height_ / kCell;
}

// Cuts w by h cells from the region's top left corner and frees the rest. From 8 by 6 cells, a 3
// by 2 request leaves 5 by 2 on the right and the full-width 8 by 4 below. The result is in
// neither free_ nor used_ until place() files it.
TextureCache::region* TextureCache::splitRegion(int index, int w, int h) {
  region& r = regions_[index];
  const int col = index % cols();
  const int row = index / cols();
  if (r.width > w) {
    region& right = regions_[row * cols() + col + w];
    right.width = r.width - w;
    right.height = h;
    right.stamp = 0;
    free_.push_back(row * cols() + col + w);
  }
  if (r.height > h) {
    region& below = regions_[(row + h) * cols() + col];
    below.width = r.width;
    below.height = r.height - h;
    below.stamp = 0;
    free_.push_back((row + h) * cols() + col);
  }
  r.width = w;
  r.height = h;
  return &r;
}

TextureCache::region* TextureCache::findAvailableRegion(int width, int height) {
  const int w = roundUpToCells(width);
  const int h = roundUpToCells(height);
  int chosen = -1;
  for (int i = 0; i < free_.size(); ++i) {
    const region& candidate = regions_[free_[i]];
    if (candidate.width < w || candidate.height < h) continue;
    if (chosen < 0) {
      chosen = i;
      continue;
    }
    const region& choice = regions_[free_[chosen]];
    // A later candidate wins unless it is at least as large both ways, so area does not decide:
    // for 2 by 2 cells, free regions of 8 by 8, 4 by 3 and 3 by 9 in that order yield 3 by 9.
    if (!(candidate.width >= choice.width && candidate.height >= choice.height)) chosen = i;
  }
  if (chosen < 0) return nullptr;
  const int index = free_[chosen];
  free_.remove(chosen);
  return splitRegion(index, w, h);
}

// Evicts the key with the lowest stamp among regions that are large enough alone; neighbours are
// not merged. Lookups here leave stamps unchanged.
TextureCache::region* TextureCache::findUsedRegion(int width, int height) {
  const int w = roundUpToCells(width);
  const int h = roundUpToCells(height);
  auto oldest = used_.end();
  for (auto it = used_.begin(); it != used_.end(); ++it) {
    const region& candidate = regions_[it.value()];
    if (candidate.width < w || candidate.height < h) continue;
    if (oldest == used_.end() || candidate.stamp < regions_[oldest.value()].stamp) oldest = it;
  }
  if (oldest == used_.end()) return nullptr;
  const int index = oldest.value();
  used_.erase(oldest);
  // Without this the memo would still find the evicted key.
  newGeneration();
  lastEviction_ = useCounter_;
  return splitRegion(index, w, h);
}

void TextureCache::place(const key& k, region* r) {
  r->stamp = useCounter_++;
  used_.set(k, indexOf(r));
  newGeneration();
}

// Makes all memo entries stale at once, without visiting them.
void TextureCache::newGeneration() {
  if (++generation_ != 0) return;
  // Wrapped: entries found long ago must not pass for current ones.
  for (Found& found : found_) found = Found();
  generation_ = 1;
}

TextureCache::region* TextureCache::find(const key& k) const {
  Found& found = found_[foundSlot(k, kFoundBits)];
  // Different keys can share a slot, so the key is compared as well as the generation.
  if (found.generation == generation_ && found.k == k) return const_cast<region*>(&regions_[found.index]);
  int32_t index = -1;
  if (!used_.get(k, &index)) return nullptr;
  found.k = k;
  found.index = index;
  found.generation = generation_;
  found.rect = rectOf(&regions_[index]);
  return const_cast<region*>(&regions_[index]);
}

bool TextureCache::findRect(const key& k, Rect* out) const {
  const Found& found = found_[foundSlot(k, kFoundBits)];
  // On a stale slot find() refills the very entry that found refers to, so its rectangle is
  // current afterwards. On a miss out stays untouched.
  if (!(found.generation == generation_ && found.k == k) && !find(k)) return false;
  *out = found.rect;
  return true;
}

// With 16 columns, index 35 is column 3, row 2; a region 2 cells wide spans x from 3 to 5 times
// kCell, the end being exclusive.
TextureCache::Rect TextureCache::rectOf(const region* r) const {
  const int index = indexOf(r);
  Rect out;
  out.x0 = (index % cols()) * kCell;
  out.x1 = out.x0 + r->width * kCell;
  out.y0 = (index / cols()) * kCell;
  out.y1 = out.y0 + r->height * kCell;
  return out;
}

uint8_t* TextureCache::lock() {
  if (pixels_.empty()) return nullptr;
  if (!locked_) {
    if (texture_) texture_->lock();
    locked_ = true;
    // Old pixels are cleared only while no key is placed, as placed images must survive.
    if (used_.empty()) std::memset(pixels_.data(), 0, pixels_.size());
  }
  changed_ = true;
  return pixels_.data();
}

void TextureCache::flush() {
  if (!changed_) return;
  if (texture_) {
    // The upload precedes the unlock, and also happens without a lock, as after reset().
    texture_->upload(pixels_.data(), width_, height_, bytesPerPixel_);
    if (locked_) texture_->unlock();
  }
  locked_ = false;
  changed_ = false;
}

}  // namespace flinta
