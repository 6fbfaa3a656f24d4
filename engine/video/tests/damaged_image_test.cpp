// Damaged PNG and JPEG files that the image library would mishandle: refused, or read as the
// undamaged picture, before the library sees them. Fixtures are ImageMagick files edited by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "engine/video/image_file.h"
#include "engine/video/image_png.h"
#include "image_fixtures.h"

namespace kovo::video {
namespace {

using testing::TempFolder;

std::vector<uint8_t> MakeImage(const TempFolder& folder, const std::string& name, const std::string& options) {
  const std::string path = folder.File(name);
  if (!testing::Run("convert rose: " + options + " '" + path + "'")) return {};
  return testing::ReadFile(path);
}

uint32_t SegmentLength(const std::vector<uint8_t>& jpeg, size_t marker) {
  return uint32_t(jpeg[marker + 2]) << 8 | jpeg[marker + 3];
}

// Both entry points refuse the file; the library is never left to write out of bounds.
void ExpectRefused(const std::vector<uint8_t>& file, const char* why) {
  int32_t w = 0, h = 0, c = 0;
  EXPECT_FALSE(ReadDecodedImageInfo(file.data(), file.size(), &w, &h, &c)) << why;
  DecodedImage image;
  EXPECT_FALSE(image.Decode(file.data(), file.size())) << why;
  EXPECT_EQ(image.GetPixels(), nullptr) << why;
}

struct JpegDamage {
  const char* name;
  const char* options;
  // Which Huffman table segment to edit: 0 the first, -1 the last (after a scan when progressive).
  int segment;
  // Edits the file; dht is the offset of the segment's FF byte.
  std::function<void(std::vector<uint8_t>& jpeg, size_t dht)> edit;
};

// The counts of the first table of a segment lie 5 bytes after its FF byte (marker, length, class).
constexpr size_t kFirstCounts = 5;

const JpegDamage kJpegDamage[] = {
    {"baseline_one_count_byte_raised", "-quality 95", 0,
     [](std::vector<uint8_t>& jpeg, size_t dht) { jpeg[dht + kFirstCounts + 10] = 0xFF; }},
    {"baseline_every_count_raised", "-quality 95", 0,
     [](std::vector<uint8_t>& jpeg, size_t dht) {
       for (size_t i = 0; i < 16; ++i) jpeg[dht + kFirstCounts + i] = 0x20;
     }},
    {"progressive_table_after_a_scan", "-quality 95 -interlace JPEG", -1,
     [](std::vector<uint8_t>& jpeg, size_t dht) { jpeg[dht + kFirstCounts + 15] = 0xFF; }},
    {"counts_above_256_with_the_values_inside_the_segment", "-quality 95", 0,
     [](std::vector<uint8_t>& jpeg, size_t dht) {
       for (size_t i = 0; i < 16; ++i) jpeg[dht + kFirstCounts + i] = i == 7 || i == 8 ? 150 : 0;
       const uint32_t length = 2 + 17 + 300;  // the following bytes become the table's values
       jpeg[dht + 2] = uint8_t(length >> 8);
       jpeg[dht + 3] = uint8_t(length);
     }},
    {"segment_shorter_than_its_values", "-quality 95", 0,
     [](std::vector<uint8_t>& jpeg, size_t dht) {
       const uint32_t length = SegmentLength(jpeg, dht) - 1;
       jpeg[dht + 2] = uint8_t(length >> 8);
       jpeg[dht + 3] = uint8_t(length);
     }},
    {"fill_bytes_before_soi", "-quality 95", 0,
     [](std::vector<uint8_t>& jpeg, size_t dht) {
       jpeg[dht + kFirstCounts + 10] = 0xFF;
       jpeg.insert(jpeg.begin(), {0xFF, 0xFF});
     }},
    {"garbage_between_segments", "-quality 95", 0,
     [](std::vector<uint8_t>& jpeg, size_t dht) {
       jpeg[dht + kFirstCounts + 10] = 0xFF;
       jpeg.insert(jpeg.begin() + long(dht), {0x12, 0x34});
     }},
};

void PrintTo(const JpegDamage& c, std::ostream* out) { *out << c.name; }

class DamagedJpeg : public ::testing::TestWithParam<JpegDamage> {};

TEST_P(DamagedJpeg, IsRefused) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const JpegDamage& c = GetParam();
  TempFolder folder;
  std::vector<uint8_t> jpeg = MakeImage(folder, "a.jpg", c.options);
  const std::vector<size_t> tables = testing::FindJpegMarkers(jpeg, 0xC4);
  ASSERT_GE(tables.size(), 1u);
  const size_t dht = c.segment < 0 ? tables.back() : tables[size_t(c.segment)];
  if (c.segment < 0) {
    ASSERT_GT(dht, testing::FindJpegMarkers(jpeg, 0xDA).front()) << "the table follows the first scan";
  }
  DecodedImage undamaged;
  ASSERT_TRUE(undamaged.Decode(jpeg.data(), jpeg.size())) << GetImageLibraryError();
  c.edit(jpeg, dht);
  ExpectRefused(jpeg, c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedJpeg, ::testing::ValuesIn(kJpegDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Valid files of each kind keep decoding through the walk.
TEST(DamagedJpeg, ValidFilesStillDecode) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  for (const char* options : {"-quality 95", "-quality 95 -interlace JPEG", "-quality 60 -sampling-factor 2x2",
                              "-colorspace Gray", "-colorspace Gray -interlace JPEG",
                              "-quality 90 -define jpeg:optimize-coding=false"}) {
    const std::vector<uint8_t> jpeg = MakeImage(folder, "a.jpg", options);
    ASSERT_FALSE(jpeg.empty()) << options;
    int32_t w = 0, h = 0, c = 0;
    EXPECT_TRUE(ReadDecodedImageInfo(jpeg.data(), jpeg.size(), &w, &h, &c)) << options;
    DecodedImage image;
    EXPECT_TRUE(image.Decode(jpeg.data(), jpeg.size())) << options << ": " << GetImageLibraryError();
    EXPECT_EQ(image.GetWidth(), 70) << options;
  }
}

// Entropy-coded data cut short by a marker (a restart, or the end of the image): the decoder runs
// out of bits in the middle of a block and must neither shift past its bit buffer nor read on.
// Whatever it makes of the rest, the answer is a picture of the header's size or a refusal.
TEST(DamagedJpeg, ScanCutShortByAMarker) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  for (const char* options : {"-quality 95", "-quality 95 -interlace JPEG", "-colorspace Gray"}) {
    const std::vector<uint8_t> jpeg = MakeImage(folder, "a.jpg", options);
    const std::vector<size_t> scans = testing::FindJpegMarkers(jpeg, 0xDA);
    ASSERT_FALSE(scans.empty()) << options;
    const size_t data = scans.front() + 2 + SegmentLength(jpeg, scans.front());
    for (const uint8_t marker : {uint8_t{0xD9}, uint8_t{0xD0}}) {
      for (size_t kept = 0; kept < 48 && data + kept < jpeg.size(); ++kept) {
        SCOPED_TRACE(std::string(options) + ", marker " + std::to_string(marker) + ", kept " + std::to_string(kept));
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + long(data + kept));
        // A lone FF at the cut would make the marker a fill byte: keep the data a whole byte.
        if (!cut.empty() && cut.back() == 0xFF) cut.back() = 0x00;
        cut.insert(cut.end(), {0xFF, marker, 0xFF, 0xD9});
        DecodedImage image;
        if (image.Decode(cut.data(), cut.size())) {
          EXPECT_EQ(image.GetWidth(), 70);
          EXPECT_EQ(image.GetHeight(), 46);
        }
      }
    }
  }
}

// Files the fuzzer found, kept with its seeds: scans that run out of bits inside a block, and a DC
// difference whose product with the quantiser overflows.
TEST(DamagedJpeg, FilesFoundByFuzzing) {
  for (int i = 1; i <= 3; ++i) {
    const std::string name = std::string(KOVO_TEST_SOURCE_DIR) + "/../fuzz/seeds/images/jpeg-scan-out-of-bits-" +
                             std::to_string(i) + ".jpg";
    const std::vector<uint8_t> jpeg = testing::ReadFile(name);
    ASSERT_FALSE(jpeg.empty()) << name;
    DecodedImage image;
    if (image.Decode(jpeg.data(), jpeg.size())) {
      int32_t w = 0, h = 0, c = 0;
      ASSERT_TRUE(ReadDecodedImageInfo(jpeg.data(), jpeg.size(), &w, &h, &c));
      EXPECT_EQ(image.GetWidth(), w) << name;
      EXPECT_EQ(image.GetHeight(), h) << name;
    }
  }
}

// CMYK and YCCK files come out as RGB, close to the same picture written as RGB.
TEST(DamagedJpeg, InkFilesDecodeAsRgb) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  const std::vector<uint8_t> rgb = MakeImage(folder, "rgb.jpg", "-quality 100 -sampling-factor 1x1");
  const std::vector<uint8_t> cmyk = MakeImage(folder, "cmyk.jpg", "-quality 100 -sampling-factor 1x1 -colorspace CMYK");
  DecodedImage reference, image;
  ASSERT_TRUE(reference.Decode(rgb.data(), rgb.size())) << GetImageLibraryError();
  ASSERT_TRUE(image.Decode(cmyk.data(), cmyk.size())) << GetImageLibraryError();
  ASSERT_EQ(image.GetComponents(), 3);
  ASSERT_EQ(image.GetWidth(), reference.GetWidth());
  ASSERT_EQ(image.GetHeight(), reference.GetHeight());
  const size_t count = size_t(image.GetWidth()) * image.GetHeight() * 3;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += std::abs(int(image.GetPixels()[i]) - int(reference.GetPixels()[i]));
  EXPECT_LT(sum / double(count), 12.0);
}

struct PngDamage {
  const char* name;
  const char* format;  // ImageMagick's output prefix
  bool beforeFirst;    // the empty chunk goes before the first IDAT, else after it
};

const PngDamage kPngDamage[] = {
    {"before_the_image_data", "PNG24:", true},
    {"before_the_image_data_of_a_palette_file", "PNG8:", true},
    {"after_the_first_image_data", "PNG24:", false},
};

// An empty IDAT chunk is dropped before the library reads the file: the picture is the same.
TEST(DamagedPng, EmptyImageDataChunksAreSkipped) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  for (const PngDamage& c : kPngDamage) {
    const std::string path = folder.File("a.png");
    ASSERT_TRUE(testing::Run(std::string("convert rose: ") + c.format + "'" + path + "'"));
    const std::vector<uint8_t> png = testing::ReadFile(path);
    const size_t idat = testing::FindPngChunk(png, "IDAT");
    ASSERT_LT(idat, png.size()) << c.name;
    const uint32_t idatLength = uint32_t(png[idat]) << 24 | uint32_t(png[idat + 1]) << 16 | uint32_t(png[idat + 2]) << 8 | png[idat + 3];
    const size_t at = c.beforeFirst ? idat : idat + 12 + idatLength;
    std::vector<uint8_t> damaged = png;
    const std::vector<uint8_t> empty = testing::MakePngChunk("IDAT", {});
    damaged.insert(damaged.begin() + long(at), empty.begin(), empty.end());

    DecodedImage reference, image;
    ASSERT_TRUE(reference.Decode(png.data(), png.size())) << c.name;
    int32_t w = 0, h = 0, components = 0;
    EXPECT_TRUE(ReadDecodedImageInfo(damaged.data(), damaged.size(), &w, &h, &components)) << c.name;
    ASSERT_TRUE(image.Decode(damaged.data(), damaged.size())) << c.name << ": " << GetImageLibraryError();
    ASSERT_EQ(image.GetComponents(), reference.GetComponents()) << c.name;
    EXPECT_EQ(0, std::memcmp(image.GetPixels(), reference.GetPixels(),
                             size_t(image.GetWidth()) * image.GetHeight() * image.GetComponents()))
        << c.name;
  }
}

// A file whose only image data is an empty chunk has no picture.
TEST(DamagedPng, OnlyEmptyImageDataIsRefused) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  const std::string path = folder.File("a.png");
  ASSERT_TRUE(testing::Run("convert rose: PNG24:'" + path + "'"));
  std::vector<uint8_t> png = testing::ReadFile(path);
  const size_t idat = testing::FindPngChunk(png, "IDAT");
  const size_t iend = testing::FindPngChunk(png, "IEND");
  ASSERT_LT(idat, iend);
  ASSERT_LT(iend, png.size());
  const std::vector<uint8_t> empty = testing::MakePngChunk("IDAT", {});
  png.erase(png.begin() + long(idat), png.begin() + long(iend));
  png.insert(png.begin() + long(idat), empty.begin(), empty.end());
  DecodedImage image;
  EXPECT_FALSE(image.Decode(png.data(), png.size()));
}

// A file that ends in the header of an empty IDAT chunk, its CRC cut short, loses that chunk too:
// the library would copy the chunk's no bytes to its still null image data.
TEST(DamagedPng, EmptyImageDataCutShortAtTheEndIsDropped) {
  for (const size_t crcBytes : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE("CRC bytes left: " + std::to_string(crcBytes));
    const std::vector<uint8_t> png = testing::MakePngEndingInCutEmptyIdat(crcBytes);
    const size_t idat = png.size() - 8 - crcBytes;
    std::vector<uint8_t> prepared;
    ASSERT_TRUE(PreparePngForLibrary(png.data(), png.size(), &prepared));
    EXPECT_EQ(prepared, std::vector<uint8_t>(png.begin(), png.begin() + long(idat))) << "signature and IHDR";
    DecodedImage image;
    EXPECT_FALSE(image.Decode(png.data(), png.size())) << "no image data";
  }
}

// An uncompressed TGA cut short is refused, said "cut short", where the library would give its rows
// past the cut black; the whole file and a run-length coded one still decode.
TEST(DamagedTga, AnUncompressedImageCutShortIsRefused) {
  // A 4 x 2 true-colour image of 24 bits a pixel, bottom row first.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
  for (int i = 0; i < 8 * 3; ++i) tga.push_back(uint8_t(40 + i));
  DecodedImage image;
  ASSERT_TRUE(image.Decode(tga.data(), tga.size()));
  EXPECT_EQ(image.GetWidth(), 4);
  for (size_t cut : {tga.size() - 1, tga.size() - 12, size_t(19)}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(image.Decode(tga.data(), cut));
    EXPECT_STREQ(GetImageLibraryError(), "cut short");
  }
  // The same picture run-length coded: two runs of four raw pixels.
  std::vector<uint8_t> rle(tga.begin(), tga.begin() + 18);
  rle[2] = 10;
  for (int row = 0; row < 2; ++row) {
    rle.push_back(0x03);
    rle.insert(rle.end(), tga.begin() + 18 + row * 12, tga.begin() + 30 + row * 12);
  }
  EXPECT_TRUE(image.Decode(rle.data(), rle.size()));
}

}  // namespace
}  // namespace kovo::video
