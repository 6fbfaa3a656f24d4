#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/video/image_file.h"
#include "engine/video/tests/image_fixtures.h"

namespace kovo::video {
namespace {

// Four pixels: colours below the matte of a partial alpha, colours above it, and colours under
// full and under zero alpha, which the matte removal leaves alone.
const std::vector<std::vector<uint8_t>> kRgba = {
    {10, 200, 10, 10},    // red
    {20, 127, 10, 10},    // green
    {30, 255, 10, 10},    // blue
    {128, 128, 255, 0},   // alpha
};
// Below the matte comes out as 0; above it as (c - (255 - a)) * 255 / a, truncated.
const std::vector<uint8_t> kRgbaDecoded = {0, 0, 0, 128, 145, 0, 255, 128, 10, 10, 10, 255, 10, 10, 10, 0};

TEST(PsdMatte, ColoursBelowTheMatteComeOutAsZeroInEveryStorage) {
  std::vector<std::vector<uint8_t>> fiveChannels = kRgba;
  fiveChannels.push_back({1, 2, 3, 4});
  const struct {
    const char* why;
    std::vector<uint8_t> file;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"raw 8-bit", testing::MakePsd(4, 1, kRgba, 8, false), kRgbaDecoded},
      {"PackBits runs", testing::MakePsd(4, 1, kRgba, 8, true), kRgbaDecoded},
      {"raw 16-bit, high bytes", testing::MakePsd(4, 1, kRgba, 16, false), kRgbaDecoded},
      {"a fifth channel is not read", testing::MakePsd(2, 2, fiveChannels, 8, false), kRgbaDecoded},
      {"no alpha channel: colours kept", testing::MakePsd(4, 1, {kRgba[0], kRgba[1], kRgba[2]}, 8, false),
       {10, 20, 30, 255, 200, 127, 255, 255, 10, 10, 10, 255, 10, 10, 10, 255}},
      {"nothing below the matte: the file as it is",
       testing::MakePsd(2, 1, {{200, 255}, {128, 0}, {255, 9}, {128, 255}}, 8, true),
       {145, 1, 255, 128, 255, 0, 9, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    DecodedImage image;
    ASSERT_TRUE(image.Decode(c.file.data(), c.file.size()));
    ASSERT_EQ(image.GetComponents(), 4);
    const size_t size = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 4;
    EXPECT_EQ(std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + size), c.pixels);
  }
}

TEST(PsdMatte, DamagedRunsAreStillRefused) {
  std::vector<uint8_t> file = testing::MakePsd(4, 1, kRgba, 8, true);
  // The first run of the red channel claims 128 bytes of a 4-pixel row.
  file[26 + 12 + 2 + 4 * 2] = 127;
  DecodedImage image;
  EXPECT_FALSE(image.Decode(file.data(), file.size()));
}

// IDAT chunks declaring more bytes than the file holds are refused before the image library
// grows its buffer to the declared length; files whose chunks fit decode as before.
TEST(PngChunkLengths, IdatLongerThanTheFileIsRefusedBeforeAnyAllocation) {
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0};
  const std::vector<uint8_t> good = testing::MakePng(2, 1, rgb);
  const size_t endChunk = good.size() - 12;
  const auto withChunk = [&](const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> file(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(endChunk));
    file.insert(file.end(), chunk.begin(), chunk.end());
    file.insert(file.end(), good.begin() + static_cast<std::ptrdiff_t>(endChunk), good.end());
    return file;
  };
  std::vector<uint8_t> hugeIdat = testing::MakePngChunk("IDAT", {1, 2, 3});
  hugeIdat[0] = 0x40;  // 1 GiB declared, 3 bytes present
  const struct {
    const char* why;
    std::vector<uint8_t> file;
    bool decodes;
  } cases[] = {
      {"chunks that fit", good, true},
      {"a second IDAT of 1 GiB", withChunk(hugeIdat), false},
      {"an IDAT one byte longer than the file", [&] {
         std::vector<uint8_t> file = good;
         const size_t idat = 8 + 25;
         const uint32_t length = static_cast<uint32_t>(good.size() - (idat + 8) + 1);
         for (int i = 0; i < 4; ++i) file[idat + i] = static_cast<uint8_t>(length >> (8 * (3 - i)));
         return file;
       }(), false},
      {"after the end chunk lengths are not read", [&] {
         std::vector<uint8_t> file = good;
         file.insert(file.end(), hugeIdat.begin(), hugeIdat.end());
         return file;
       }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    DecodedImage image;
    const uint32_t allocations = MemGetAllocCount();
    EXPECT_EQ(image.Decode(c.file.data(), c.file.size()), c.decodes);
    if (!c.decodes) {
      EXPECT_EQ(MemGetAllocCount(), allocations);
    }
  }
}

// Moves every Huffman table of a class to another id, so that scans naming the old id name an
// undefined table. Entropy-coded data stuffs each 0xFF with 0x00, so "FF C4" is always a marker.
std::vector<uint8_t> MoveHuffmanTables(std::vector<uint8_t> file, uint32_t tableClass, uint32_t id) {
  for (size_t at = 2; at + 4 <= file.size(); ++at) {
    if (file[at] != 0xFF || file[at + 1] != 0xC4) continue;
    const size_t end = std::min(file.size(), at + 2 + (size_t{file[at + 2]} << 8 | file[at + 3]));
    for (size_t table = at + 4; table + 17 <= end;) {
      if ((file[table] >> 4) == tableClass) file[table] = static_cast<uint8_t>(tableClass << 4 | id);
      size_t count = 0;
      for (int i = 1; i <= 16; ++i) count += file[table + i];
      table += 17 + count;
    }
  }
  return file;
}

TEST(JpegHuffmanTables, ScansNamingUndefinedTablesAreRefused) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  testing::TempFolder folder;
  ASSERT_TRUE(testing::Run("convert rose: -quality 90 '" + folder.File("baseline.jpg") + "'"));
  ASSERT_TRUE(testing::Run("convert rose: -quality 90 -interlace JPEG '" + folder.File("progressive.jpg") + "'"));
  const std::vector<uint8_t> baseline = testing::ReadFile(folder.File("baseline.jpg"));
  const std::vector<uint8_t> progressive = testing::ReadFile(folder.File("progressive.jpg"));
  const struct {
    const char* why;
    std::vector<uint8_t> file;
    bool decodes;
  } cases[] = {
      {"baseline as written", baseline, true},
      {"progressive as written", progressive, true},
      {"baseline, AC tables moved to id 3", MoveHuffmanTables(baseline, 1, 3), false},
      {"baseline, DC tables moved to id 3", MoveHuffmanTables(baseline, 0, 3), false},
      {"progressive, AC tables moved to id 3", MoveHuffmanTables(progressive, 1, 3), false},
      {"progressive, DC tables moved to id 3", MoveHuffmanTables(progressive, 0, 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    DecodedImage image;
    EXPECT_EQ(image.Decode(c.file.data(), c.file.size()), c.decodes);
    // Refused before decoding, not by chance of what the undefined tables hold.
    if (!c.decodes) {
      EXPECT_STREQ(GetImageLibraryError(), "undefined huffman table");
    }
  }
}

}  // namespace
}  // namespace kovo::video
