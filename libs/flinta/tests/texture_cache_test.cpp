/*
 * Checks how a texture atlas hands out regions in 16-pixel cells, finds them again by key and
 * uploads its pixels. A region comes from the free space or from an eviction, and the caller then
 * binds it to a key with place, after which find returns it. The placement table runs its steps in
 * order on one cache, so an expected rectangle depends on the steps before it. The other tests
 * cover what eviction and reset forget, key comparison and hashing, texture choice and uploads.
 */
#include "libs/flinta/texture_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/tests/font_test_support.h"

namespace flinta::testing {
namespace {

// One step on a 64 x 64 atlas (4 x 4 cells): take a free region, evict one, or reset; the
// region got (or none) and what is left free afterwards.
struct Step {
  enum Op { kTake, kEvict, kReset } op;
  // Requested size in pixels, before rounding to cells: 17 x 1 is expected to occupy 32 x 16. A
  // reset ignores both sides.
  int width;
  int height;
  bool placed;
  // Listed as x0, x1, y0, y1, so a 32 x 16 region at x 16 reads {16, 48, 0, 16}. It is compared
  // only when a region was returned.
  TextureCache::Rect rect;
  int freeAfter;
};

// The steps share one cache and build on each other. In the eviction case, the second 16 x 16
// eviction gets x 48 to 64 because the region at x 0 was placed again one step earlier and is no
// longer the oldest.
struct PlacementCase {
  const char* why;
  std::vector<Step> steps;
};

const PlacementCase kPlacements[] = {
    {"first fit splits to the right and below; a later region that is not both wider and taller replaces the choice",
     {{Step::kTake, 16, 16, true, {0, 16, 0, 16}, 2},
      {Step::kTake, 32, 16, true, {16, 48, 0, 16}, 2},
      {Step::kTake, 16, 16, true, {48, 64, 0, 16}, 1},
      {Step::kTake, 64, 48, true, {0, 64, 16, 64}, 0},
      {Step::kTake, 16, 16, false, {}, 0}}},
    {"sizes round up to whole cells",
     {{Step::kTake, 17, 1, true, {0, 32, 0, 16}, 2}, {Step::kTake, 33, 33, true, {0, 48, 16, 64}, 2}}},
    {"eviction takes the oldest placed region large enough and splits it",
     {{Step::kTake, 16, 16, true, {0, 16, 0, 16}, 2},
      {Step::kTake, 32, 16, true, {16, 48, 0, 16}, 2},
      {Step::kTake, 16, 16, true, {48, 64, 0, 16}, 1},
      {Step::kTake, 64, 48, true, {0, 64, 16, 64}, 0},
      {Step::kEvict, 32, 16, true, {16, 48, 0, 16}, 0},
      {Step::kEvict, 16, 16, true, {0, 16, 0, 16}, 0},
      {Step::kEvict, 16, 16, true, {48, 64, 0, 16}, 0},
      {Step::kEvict, 32, 32, true, {0, 32, 16, 48}, 2},
      {Step::kEvict, 64, 64, false, {}, 2}}},
    {"an evicted whole atlas leaves its rest free",
     {{Step::kTake, 64, 64, true, {0, 64, 0, 64}, 0},
      {Step::kTake, 16, 16, false, {}, 0},
      {Step::kEvict, 16, 16, true, {0, 16, 0, 16}, 2},
      {Step::kTake, 48, 16, true, {16, 64, 0, 16}, 1}}},
    {"a reset undoes every split",
     {{Step::kTake, 16, 16, true, {0, 16, 0, 16}, 2},
      {Step::kReset, 0, 0, false, {}, 1},
      {Step::kTake, 64, 64, true, {0, 64, 0, 64}, 0}}},
    {"nothing larger than the atlas", {{Step::kTake, 80, 16, false, {}, 1}, {Step::kEvict, 16, 80, false, {}, 1}}},
};

class TextureCacheTest : public ::testing::Test {
 protected:
  // A member rather than a local, so it exists before a test body creates its caches and outlives
  // them.
  GlyphRecordingHandler handler;
};

TEST_F(TextureCacheTest, PlacementsEvictionsAndResets) {
  for (const PlacementCase& c : kPlacements) {
    SCOPED_TRACE(c.why);
    TextureCache cache(64, 64, TextureCache::kFormatAlpha, false);
    // Incremented for each region placed, so a region reused after an eviction gets a new key,
    // never the one it held before.
    uint32_t code = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      if (step.op == Step::kReset) {
        cache.reset();
        EXPECT_EQ(cache.usedCount(), 0);
      } else {
        TextureCache::region* region = step.op == Step::kTake ? cache.findAvailableRegion(step.width, step.height)
                                                              : cache.findUsedRegion(step.width, step.height);
        // Checked before the region is used. A mismatch ends the whole test, since the later steps
        // would start from a different layout.
        ASSERT_EQ(region != nullptr, step.placed);
        if (region) {
          TextureCache::key key;
          key.code = ++code;
          cache.place(key, region);
          const TextureCache::Rect rect = cache.rectOf(region);
          EXPECT_EQ(rect.x0, step.rect.x0);
          EXPECT_EQ(rect.x1, step.rect.x1);
          EXPECT_EQ(rect.y0, step.rect.y0);
          EXPECT_EQ(rect.y1, step.rect.y1);
          EXPECT_EQ(cache.find(key), region);
        }
      }
      // Counted after place, so the region just taken is not included. The first 16 x 16 take on
      // 64 x 64 leaves two: 48 x 16 to its right and 64 x 48 below.
      EXPECT_EQ(cache.freeCount(), step.freeAfter);
    }
  }
}

TEST_F(TextureCacheTest, EvictionForgetsTheKeyAndStampsTheEviction) {
  TextureCache cache(32, 16, TextureCache::kFormatAlpha, false);
  TextureCache::key first;
  first.code = 1;
  TextureCache::key second;
  second.code = 2;
  // The atlas is exactly two cells, so these two calls fill it, and their order makes first the
  // older region, the one the eviction below must pick.
  cache.place(first, cache.findAvailableRegion(16, 16));
  cache.place(second, cache.findAvailableRegion(16, 16));
  // Both found once, so that the atlas remembers them.
  ASSERT_NE(cache.find(first), nullptr);
  ASSERT_NE(cache.find(second), nullptr);
  // Read before the eviction, because the stamp is compared with the counter as it stood then,
  // whatever the later finds do to it.
  const uint64_t counter = cache.useCounter();
  TextureCache::region* region = cache.findUsedRegion(16, 16);
  ASSERT_NE(region, nullptr);
  // The old key is already gone once findUsedRegion returns, before anything is placed in the
  // region.
  EXPECT_EQ(cache.find(first), nullptr);
  TextureCache::Rect rect;
  EXPECT_FALSE(cache.findRect(first, &rect));
  EXPECT_NE(cache.find(second), nullptr);
  EXPECT_EQ(cache.lastEviction(), counter);
  // The evicted key placed again is found where it is now; after a reset nothing is found.
  cache.place(first, region);
  EXPECT_EQ(cache.find(first), region);
  ASSERT_TRUE(cache.findRect(first, &rect));
  // The two cells differ only in x, so x0 alone tells which one was returned.
  EXPECT_EQ(rect.x0, cache.rectOf(region).x0);
  cache.reset();
  EXPECT_EQ(cache.find(first), nullptr);
  EXPECT_EQ(cache.find(second), nullptr);
  EXPECT_FALSE(cache.findRect(second, &rect));
}

TEST_F(TextureCacheTest, KeysKeepTheWholeSize) {
  TextureCache cache(64, 64, TextureCache::kFormatAlpha, false);
  TextureCache::key small;
  small.code = 'A';
  small.size = 12;
  TextureCache::key large = small;
  // 268 has the same low byte as 12, so a key that kept only 8 bits of the size would take the two
  // for equal.
  large.size = 12 + 256;
  cache.place(small, cache.findAvailableRegion(16, 16));
  EXPECT_NE(cache.find(small), nullptr);
  EXPECT_EQ(cache.find(large), nullptr);
}

TEST_F(TextureCacheTest, TexturesByFormatAndRoundedSides) {
  struct Case {
    int width, height, format;
    bool target;
    const char* name;
    int bytes, roundedWidth, roundedHeight;
  };
  // Sides round up to a multiple of 16 with a minimum of one cell: 20 gives 32, 33 gives 48, and
  // both 0 and -5 give 16. The last row shows that the target flag leaves an alpha texture's name
  // and pixel size unchanged.
  const Case cases[] = {
      {10, 20, TextureCache::kFormatAlpha, false, "TextureCacheAlpha", 1, 16, 32},
      {64, 0, TextureCache::kFormatRGBA, false, "TextureCacheRGBA", 4, 64, 16},
      {-5, 33, TextureCache::kFormatRGBA, true, "TextureCacheTarget", 4, 16, 48},
      {32, 32, TextureCache::kFormatAlpha, true, "TextureCacheAlpha", 1, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureCache cache(c.width, c.height, c.format, c.target);
    ASSERT_NE(cache.texture(), nullptr);
    EXPECT_EQ(static_cast<RecordedBitmap*>(cache.texture())->name, c.name);
    EXPECT_EQ(cache.bytesPerPixel(), c.bytes);
    EXPECT_EQ(cache.width(), c.roundedWidth);
    EXPECT_EQ(cache.height(), c.roundedHeight);
  }
}

TEST_F(TextureCacheTest, FlushUploadsOnlyAChangedAtlas) {
  TextureCache cache(16, 16, TextureCache::kFormatAlpha, false);
  auto* texture = static_cast<UploadedBitmap*>(cache.texture());
  cache.flush();
  // The baseline is taken after a first flush, so an upload owed to the creation itself does not
  // count against the checks below.
  const int uploadsAfterCreation = texture->uploads;
  uint8_t* pixels = cache.lock();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(cache.lock(), pixels);
  // With one byte per pixel and 16 bytes per row, index 17 is column 1 of row 1. The upload is
  // expected to hold all 16 x 16 = 256 bytes.
  pixels[17] = 200;
  cache.flush();
  EXPECT_EQ(texture->uploads, uploadsAfterCreation + 1);
  ASSERT_EQ(texture->uploaded.size(), 256u);
  EXPECT_EQ(texture->uploaded[17], 200);
  cache.flush();
  EXPECT_EQ(texture->uploads, uploadsAfterCreation + 1);
}

}  // namespace
// The key hash against python3's evaluation of the same formula over the key's bytes, stored
// little-endian as code, size, font (8 bytes) and effect, from the last byte to the first:
// h = 5381, then h = (byte + h * 65599) mod 2^32.
TEST(TextureCacheKeyTest, TheHashRunsOverTheKeyBytesFromTheLast) {
  struct Case {
    // The rows fill the key by position, as code, size, font and effect, so reordering its members
    // changes what they mean. The rows with sizes 12 and 13 differ in one byte that four code
    // bytes follow, so their hashes differ by 65599^4 mod 2^32 = 0x43ec5f01.
    TextureCache::key key;
    uint32_t hash;
  };
  const Case cases[] = {
      {{0, 0, nullptr, 0}, 0xa7be5c05u},
      {{65, 12, nullptr, 0}, 0xd6d2d052u},
      {{65, 13, nullptr, 0}, 0x1abf2f53u},
      {{0x263a, 48, reinterpret_cast<const void*>(uintptr_t{0x7fff12345678}), 0x030201}, 0x173c1e4fu},
      {{0xffffffffu, -1, reinterpret_cast<const void*>(~uintptr_t{0}), 0xffffffffu}, 0x04e87985u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.code);
    EXPECT_EQ(TextureCache::key_hash()(c.key), c.hash);
  }
}

}  // namespace flinta::testing
