// Image recognition, container headers and software decoding, against files made by ImageMagick,
// netpbm and etc1tool and against hand-built PVR headers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/video/etc1.h"
#include "engine/video/image_file.h"
#include "engine/video/pvrtc.h"
#include "image_fixtures.h"

namespace kovo::video {
namespace {

using testing::TempFolder;

// RGBA of a decoded image with 1, 3 or 4 components.
std::vector<uint8_t> ToRgba(const DecodedImage& image) {
  // Every return path of a decoder ends as four bytes a pixel here, so any component count can go
  // to CompareRgba, which needs equal sizes.
  const size_t pixels = size_t(image.GetWidth()) * image.GetHeight();
  std::vector<uint8_t> out(pixels * 4);
  const uint8_t* in = image.GetPixels();
  const int c = image.GetComponents();
  for (size_t p = 0; p < pixels; ++p) {
    // With fewer than three components the first one fills R, G and B, and alpha comes from the
    // second or is 255. A grey pixel 90 becomes 90, 90, 90, 255, and a grey-alpha pair 90, 128
    // becomes 90, 90, 90, 128.
    for (int i = 0; i < 3; ++i) out[p * 4 + i] = in[p * c + (c >= 3 ? i : 0)];
    out[p * 4 + 3] = c == 4 ? in[p * c + 3] : (c == 2 ? in[p * c + 1] : 255);
  }
  return out;
}

// The first level of a container as RGBA, through its layout and the software decoders.
std::vector<uint8_t> ContainerRgba(const std::vector<uint8_t>& file, const ImageLayout& layout) {
  // The first span is taken as level 0 of the first face. No spans means the data holds no whole
  // level, and the empty result then counts as a full mismatch against a non-empty reference.
  const std::vector<FaceSpan> spans = LayoutFaces(layout);
  if (spans.empty()) return {};
  std::vector<uint8_t> rgba;
  // Masked and block-compressed pixels must go through DecodeToRgba.
  if (layout.source == PixelSource::Masked || IsCompressedFormat(layout.format)) {
    if (!DecodeToRgba(layout, file.data() + spans[0].offset, spans[0].size, layout.width, layout.height, &rgba))
      return {};
    return rgba;
  }
  // The bytes are returned as they stand, so this path suits layouts whose pixels are already four
  // bytes in R, G, B, A order.
  return std::vector<uint8_t>(file.begin() + long(spans[0].offset), file.begin() + long(spans[0].offset + spans[0].size));
}

// One row of the table: how to make a file and what decoding it must give. makeCommand goes
// through snprintf as a format, so a literal percent sign has to be doubled, as in "50%%". The
// name becomes part of the test's name, so it must be unique and use letters, digits and
// underscores.
struct DecodedCase {
  const char* name;
  const char* file;
  const char* makeCommand;  // %s: the output file; run in the test folder
  ImageType type;
  int components;  // expected, 0 when the texture code must refuse it
  int tolerance;   // largest channel difference against the reference decode
};

// Lossless rows demand an exact match. The 16-bit PNG may differ by 1 from the narrowing to 8
// bits, and JPEG rows get more room because two decoders need not round alike, above all when the
// chroma is subsampled 2x2. PSD rows expect 4 components although the picture made for them is
// plain RGB.
const DecodedCase kDecodedCases[] = {
    {"png_rgb8", "a.png", "convert rose: -depth 8 %s", ImageType::PNG, 3, 0},
    {"png_rgb16", "a.png", "convert rose: -depth 16 %s", ImageType::PNG, 3, 1},
    {"png_grey8", "a.png", "convert rose: -colorspace Gray -depth 8 %s", ImageType::PNG, 1, 0},
    {"png_grey1", "a.png", "convert rose: -colorspace Gray -threshold 50%% -depth 1 -type Bilevel %s", ImageType::PNG, 1, 0},
    {"png_palette", "a.png", "convert rose: -colors 16 PNG8:%s", ImageType::PNG, 3, 0},
    {"png_rgba", "a.png", "convert logo: -resize 64x48 -alpha set -channel A -evaluate set 50%% +channel PNG32:%s",
     ImageType::PNG, 4, 0},
    {"png_interlaced", "a.png", "convert rose: -interlace PNG %s", ImageType::PNG, 3, 0},
    {"png_grey_alpha", "a.png", "convert rose: -colorspace Gray -alpha set -channel A -evaluate set 50%% +channel -type GrayscaleAlpha %s",
     ImageType::PNG, 0, 0},
    {"tga_rgb", "a.tga", "convert rose: %s", ImageType::TGA, 3, 0},
    {"tga_rgb_rle", "a.tga", "convert rose: -compress RLE %s", ImageType::TGA, 3, 0},
    {"tga_grey", "a.tga", "convert rose: -colorspace Gray %s", ImageType::TGA, 1, 0},
    {"tga_palette", "a.tga", "convert rose: -type Palette %s", ImageType::TGA, 3, 0},
    {"tga_rgba_rle", "a.tga", "convert logo: -resize 64x48 -alpha set -channel A -evaluate set 50%% +channel -compress RLE %s",
     ImageType::TGA, 4, 0},
    {"tga_netpbm", "a.tga", "convert rose: r.ppm && ppmtotga -rgb -norle r.ppm > %s", ImageType::TGA, 3, 0},
    {"bmp_core12", "a.bmp", "convert rose: BMP2:%s", ImageType::BMP, 3, 0},
    {"bmp_info40", "a.bmp", "convert rose: BMP3:%s", ImageType::BMP, 3, 0},
    {"bmp_v5_124", "a.bmp", "convert rose: BMP:%s", ImageType::BMP, 3, 0},
    {"bmp_v5_rgba", "a.bmp", "convert logo: -resize 64x48 -alpha set -channel A -evaluate set 50%% +channel BMP:%s",
     ImageType::BMP, 4, 0},
    {"jpeg_baseline", "a.jpg", "convert rose: -quality 95 -sampling-factor 1x1 %s", ImageType::JPEG, 3, 12},
    {"jpeg_progressive", "a.jpg", "convert rose: -quality 95 -sampling-factor 1x1 -interlace JPEG %s", ImageType::JPEG, 3, 12},
    {"jpeg_subsampled", "a.jpg", "convert rose: -quality 90 -sampling-factor 2x2 %s", ImageType::JPEG, 3, 40},
    {"jpeg_grey", "a.jpg", "convert rose: -colorspace Gray %s", ImageType::JPEG, 1, 12},
    {"psd_raw", "a.psd", "convert rose: -compress None %s", ImageType::PSD, 4, 0},
    {"psd_rle", "a.psd", "convert rose: -compress RLE %s", ImageType::PSD, 4, 0},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const DecodedCase& c, std::ostream* out) { *out << c.name; }

class DecodedImageFiles : public ::testing::TestWithParam<DecodedCase> {};

TEST_P(DecodedImageFiles, MatchImageMagick) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const DecodedCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.File(c.file);
  char command[512];
  // The path is put in single quotes so that a space in the temporary folder's name does not split
  // it into two arguments.
  std::snprintf(command, sizeof command, c.makeCommand, ("'" + path + "'").c_str());
  // Changing into the folder first matters for rows that write a side file by relative name, such
  // as r.ppm, which then goes away with the folder.
  ASSERT_TRUE(testing::Run("cd '" + folder.Path() + "' && " + command)) << command;
  const std::vector<uint8_t> file = testing::ReadFile(path);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(DetectImageType(file.data(), file.size()), c.type);

  int32_t w = 0, h = 0, components = 0;
  // The size is first read from the header alone, and the full decode must then agree with it,
  // since the two calls are separate ways to learn the same numbers.
  ASSERT_TRUE(ReadDecodedImageInfo(file.data(), file.size(), &w, &h, &components));
  DecodedImage image;
  ASSERT_TRUE(image.Decode(file.data(), file.size())) << GetImageLibraryError();
  EXPECT_EQ(image.GetWidth(), w);
  EXPECT_EQ(image.GetHeight(), h);
  // A row with 0 components stops here: the library does decode the file, to two components, and
  // no pixels are compared.
  if (c.components == 0) {
    EXPECT_EQ(image.GetComponents(), 2);  // grey with alpha: refused by the texture code
    return;
  }
  EXPECT_EQ(image.GetComponents(), c.components);

  // ImageMagick reads its own TGA files upside down (its rows are stored top-down under a
  // bottom-left origin), so TGA pictures are compared with netpbm's reading.
  int32_t rw = 0, rh = 0;
  const std::vector<uint8_t> reference = c.type == ImageType::TGA ? testing::ReferenceRgbaNetpbmTga(path, &rw, &rh)
                                                                 : testing::ReferenceRgba(path, &rw, &rh);
  // Sizes are asserted before the pixels, because 70 x 46 and 46 x 70 pictures have equally long
  // buffers and a swap would otherwise show up just as wrong colours.
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  int maxDifference;
  double meanDifference;
  // CompareRgba sets both results before it can return, so they need no initial value. Buffers of
  // different length give 255, which is above every tolerance in the table.
  testing::CompareRgba(ToRgba(image), reference, &maxDifference, &meanDifference);
  EXPECT_LE(maxDifference, c.tolerance) << "mean " << meanDifference;
  // The maximum alone would let a small shift of the whole picture pass. If R, G and B were all
  // off by 3 and alpha were right, the maximum of 3 would be within 12, but the mean would be 9 /
  // 4 = 2.25 and fail.
  if (c.tolerance > 0) {
    EXPECT_LT(meanDifference, 2.0);
  }
}

// The instantiated suite is named "Table/DecodedImageFiles", so the plain TEST cases that use
// DecodedImageFiles as their suite name form a separate suite and do not clash with this fixture
// class.
INSTANTIATE_TEST_SUITE_P(Table, DecodedImageFiles, ::testing::ValuesIn(kDecodedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 108-byte (version 4) BMP header is made from a version-5 file by dropping the 16 bytes the
// version 5 adds and moving the pixel offset back by as much.
TEST(DecodedImageFiles, BmpVersion4Header) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  const std::string path = folder.File("a.bmp");
  ASSERT_TRUE(testing::Run("convert rose: BMP:'" + path + "'"));
  std::vector<uint8_t> file = testing::ReadFile(path);
  // These checks pin down the layout that the edit relies on: a 14-byte file header, a 124-byte
  // info header whose size is at offset 14, and pixels at 14 + 124 = 138, the offset stored at
  // byte 10. If the tool wrote another header version, the erase would cut into pixel data.
  ASSERT_GT(file.size(), 138u);
  ASSERT_EQ(file[14], 124);
  ASSERT_EQ(file[10], 138);
  // Bytes 122 to 137 go, the tail of the info header. The new pixel offset is 122, which still
  // fits in the low byte, so the other bytes of both fields can stay as they are.
  file.erase(file.begin() + 14 + 108, file.begin() + 14 + 124);
  file[14] = 108;
  file[10] = 138 - 16;
  EXPECT_EQ(DetectImageType(file.data(), file.size()), ImageType::BMP);
  DecodedImage image;
  ASSERT_TRUE(image.Decode(file.data(), file.size())) << GetImageLibraryError();
  int32_t rw, rh;
  int maxDifference;
  double meanDifference;
  // The reference comes from the untouched version 5 file on disk; the edit was made in memory
  // only, so both sides must show the same picture.
  testing::CompareRgba(ToRgba(image), testing::ReferenceRgba(path, &rw, &rh), &maxDifference, &meanDifference);
  EXPECT_EQ(maxDifference, 0);
}

// A TGA stored from the top row down (origin bit set) decodes to the same picture.
TEST(DecodedImageFiles, TgaTopLeftOrigin) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  const std::string path = folder.File("a.tga");
  ASSERT_TRUE(testing::Run("convert rose: '" + path + "'"));
  std::vector<uint8_t> file = testing::ReadFile(path);
  // Width and height are little-endian 16-bit fields at offsets 12 and 14. The row length assumes
  // uncompressed 24-bit pixels: 70 pixels give 210 bytes.
  const size_t w = file[12] | (file[13] << 8), h = file[14] | (file[15] << 8), row = w * 3;
  ASSERT_EQ(file[0], 0);  // no image id
  // The row copies below index straight into the file, so a shorter file, for example a run-length
  // coded one, has to stop the test here.
  ASSERT_GE(file.size(), 18 + row * h);
  std::vector<uint8_t> flipped(file.begin(), file.begin() + 18);
  flipped[17] |= 0x20;
  // Rows are appended in reverse order. For the 46 rows of 210 bytes, y = 0 copies stored row 45,
  // bytes 9468 to 9677. Together with the origin bit set above, the two reversals cancel and both
  // files describe one picture.
  for (size_t y = 0; y < h; ++y)
    flipped.insert(flipped.end(), file.begin() + long(18 + (h - 1 - y) * row), file.begin() + long(18 + (h - y) * row));
  DecodedImage a, b;
  ASSERT_TRUE(a.Decode(file.data(), file.size()));
  ASSERT_TRUE(b.Decode(flipped.data(), flipped.size()));
  EXPECT_EQ(0, std::memcmp(a.GetPixels(), b.GetPixels(), w * h * 3));
}

// One DDS row. The options are joined to the command as plain text, not used as a format, so a
// percent sign is written once here, unlike in DecodedCase. The masked flag tells whether the
// layout must report PixelSource::Masked.
struct DdsCase {
  const char* name;
  const char* options;
  TextureFormat format;
  bool masked;
  int tolerance;
};

const DdsCase kDdsCases[] = {
    {"uncompressed", "-define dds:compression=none", kTexRGBA8888, true, 0},
    {"uncompressed_alpha", "-alpha set -channel A -evaluate set 50% +channel -define dds:compression=none", kTexRGBA8888, true, 0},
    {"dxt1", "-define dds:compression=dxt1", kTexDXT1, false, 6},
    {"dxt5", "-alpha set -channel A -evaluate set 50% +channel -define dds:compression=dxt5", kTexDXT5, false, 6},
};

void PrintTo(const DdsCase& c, std::ostream* out) { *out << c.name; }

class DdsFiles : public ::testing::TestWithParam<DdsCase> {};

TEST_P(DdsFiles, MatchImageMagick) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const DdsCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("a.dds");
  ASSERT_TRUE(testing::Run(std::string("convert logo: -resize 64x48 ") + c.options + " '" + path + "'"));
  const std::vector<uint8_t> file = testing::ReadFile(path);
  ASSERT_EQ(DetectImageType(file.data(), file.size()), ImageType::DDS);
  ImageLayout layout;
  const char* error = nullptr;
  ASSERT_TRUE(ReadDdsHeader(file.data(), file.size(), &layout, &error)) << error;
  EXPECT_EQ(layout.format, c.format);
  EXPECT_EQ(layout.source == PixelSource::Masked, c.masked);
  EXPECT_EQ(layout.width, 64);
  EXPECT_EQ(layout.height, 48);
  // There is one face, so the number of spans equals the number of levels; a smaller count would
  // mean that the file ends inside its level chain.
  EXPECT_EQ(LayoutFaces(layout).size(), layout.levels);  // every stored level is whole

  int32_t rw, rh;
  // The reference is ImageMagick's decode of the same DDS file, not the picture it was made from.
  // What DXT compression lost is therefore missing on both sides, and the tolerance covers just
  // the difference between two decoders.
  const std::vector<uint8_t> reference = testing::ReferenceRgba(path, &rw, &rh);
  int maxDifference;
  double meanDifference;
  testing::CompareRgba(ContainerRgba(file, layout), reference, &maxDifference, &meanDifference);
  EXPECT_LE(maxDifference, c.tolerance) << "mean " << meanDifference;
}

INSTANTIATE_TEST_SUITE_P(Table, DdsFiles, ::testing::ValuesIn(kDdsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ETC1 data made by etc1tool, wrapped in PVR containers of both versions, decodes as etc1tool
// decodes it.
TEST(Etc1Files, MatchEtc1Tool) {
  if (!testing::HaveImageMagick() || !testing::HaveEtc1Tool()) GTEST_SKIP() << "etc1tool is not installed";
  TempFolder folder;
  const std::string png = folder.File("a.png"), pkm = folder.File("a.pkm"), back = folder.File("b.png");
  ASSERT_TRUE(testing::Run("convert rose: -depth 8 PNG24:'" + png + "'"));
  ASSERT_TRUE(testing::Run("etc1tool '" + png + "' --encode -o '" + pkm + "'"));
  ASSERT_TRUE(testing::Run("etc1tool '" + pkm + "' --decode -o '" + back + "'"));
  ASSERT_FALSE(testing::ReadFile(back).empty()) << back;
  const std::vector<uint8_t> pkmBytes = testing::ReadFile(pkm);
  ASSERT_GT(pkmBytes.size(), 16u);
  // A PKM file is a 16-byte header followed by the ETC1 blocks, and only the blocks go into the
  // PVR containers.
  const std::vector<uint8_t> data(pkmBytes.begin() + 16, pkmBytes.end());
  int32_t rw, rh;
  const std::vector<uint8_t> reference = testing::ReferenceRgba(back, &rw, &rh);
  // Neither side is a multiple of 4, so the data holds 18 x 12 blocks, which cover 72 x 48 pixels,
  // and the decoder has to clip the last column and row of blocks.
  ASSERT_EQ(rw, 70);
  ASSERT_EQ(rh, 46);

  // The two makers count levels differently: MakePvr3 takes the total, 1, while MakePvr2 takes the
  // levels beyond the first, 0. The 16 metadata bytes put the version 3 pixels at offset 52 + 16 =
  // 68, so a reader that ignored the metadata size would decode the wrong bytes.
  const std::vector<uint8_t> files[] = {testing::MakePvr3(6, 70, 46, 1, 1, data, 16),
                                        testing::MakePvr2(0x36, 70, 46, 0, 1, data)};
  for (const std::vector<uint8_t>& file : files) {
    ImageLayout layout;
    const char* error = nullptr;
    ASSERT_TRUE(ReadPvrHeader(file.data(), file.size(), &layout, &error)) << error;
    EXPECT_EQ(layout.format, kTexETC);
    EXPECT_FALSE(layout.hasAlpha);
    int maxDifference;
    double meanDifference;
    testing::CompareRgba(ContainerRgba(file, layout), reference, &maxDifference, &meanDifference);
    EXPECT_EQ(maxDifference, 0);
  }
}

// Cut and poisoned containers are refused, never read outside the file.
struct PoisonCase {
  const char* name;
  std::vector<uint8_t> file;
};

// Builds a version 3 file of RGBA8888 pixels. The data size does not follow the other arguments:
// it stays at 1024 bytes, one 16 x 16 level, unless the caller passes its own, which lets a header
// claim more than the file holds.
std::vector<uint8_t> Rgba8888Pvr3(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                                  uint32_t metadata = 0, size_t dataBytes = 16 * 16 * 4) {
  // The low 32 bits name the channels, with 'r' in the lowest byte, and the high 32 bits give the
  // bits of each channel, 8 for all four.
  const uint64_t rgba = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x08080808ull << 32);
  return testing::MakePvr3(rgba, width, height, levels, faces, std::vector<uint8_t>(dataBytes, 7), metadata);
}

// Each entry starts from a valid file and spoils one thing, so a refusal points at one check. A 16
// x 16 picture has 5 levels (16, 8, 4, 2, 1), hence 6 is too many. The cube that is not square
// carries all its 16 * 8 * 4 * 6 = 3072 bytes, so its shape is the reason to refuse it and not
// missing data.
std::vector<PoisonCase> PoisonCases() {
  std::vector<PoisonCase> cases = {
      {"levels_all_ones", Rgba8888Pvr3(16, 16, 0xFFFFFFFF, 1)},
      {"levels_zero", Rgba8888Pvr3(16, 16, 0, 1)},
      {"levels_beyond_chain", Rgba8888Pvr3(16, 16, 6, 1)},
      {"width_65536", Rgba8888Pvr3(65536, 16, 1, 1)},
      {"width_zero", Rgba8888Pvr3(0, 16, 1, 1)},
      {"height_huge", Rgba8888Pvr3(16, 0x80000000u, 1, 1)},
      {"faces_2", Rgba8888Pvr3(16, 16, 1, 2)},
      {"faces_7", Rgba8888Pvr3(16, 16, 1, 7)},
      {"faces_0", Rgba8888Pvr3(16, 16, 1, 0)},
      {"unknown_format", testing::MakePvr3(99, 16, 16, 1, 1, std::vector<uint8_t>(1024))},
      {"v2_levels_all_ones", testing::MakePvr2(0x12, 16, 16, 0xFFFFFFFF, 1, std::vector<uint8_t>(1024))},
      {"v2_width_65536", testing::MakePvr2(0x12, 65536, 16, 0, 1, std::vector<uint8_t>(1024))},
      {"v2_surfaces_2", testing::MakePvr2(0x12, 16, 16, 0, 2, std::vector<uint8_t>(1024))},
      {"v2_cube_flag_one_surface", testing::MakePvr2(0x1012, 16, 16, 0, 1, std::vector<uint8_t>(1024))},
      {"v2_unknown_type", testing::MakePvr2(0x7F, 16, 16, 0, 1, std::vector<uint8_t>(1024))},
      {"cube_not_square", Rgba8888Pvr3(16, 8, 1, 6, 0, 16 * 8 * 4 * 6)},
  };
  // The values aim at different arithmetic slips. 52 + 0xFFFFFFF0 wraps to 36 in 32 bits,
  // 0x80000000 is negative as a signed number, and 1025 puts the pixels at 1077, one byte past the
  // end of a 1076-byte file.
  for (uint32_t metadata : {0xFFFFFFF0u, 0x80000000u, 16u * 16u * 4u + 1u}) {
    std::vector<uint8_t> file = Rgba8888Pvr3(16, 16, 1, 1);
    // The field at offset 48 is patched afterwards because MakePvr3 would really allocate and
    // append as much metadata as it is told.
    for (int i = 0; i < 4; ++i) file[48 + i] = uint8_t(metadata >> (8 * i));
    cases.push_back({"metadata_past_end", file});
  }
  std::vector<uint8_t> shortHeader = Rgba8888Pvr3(16, 16, 1, 1);
  // 40 bytes is less than the 52-byte header and ends just before the face and level counts.
  shortHeader.resize(40);
  cases.push_back({"header_cut", shortHeader});
  return cases;
}

TEST(PoisonedContainers, AreRefused) {
  for (const PoisonCase& c : PoisonCases()) {
    SCOPED_TRACE(c.name);
    // An exact-size heap copy, so the address sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[c.file.size()]);
    std::memcpy(copy.get(), c.file.data(), c.file.size());
    ImageLayout layout;
    const char* error = nullptr;
    // Refusing is half of the contract: the reader must also set the error text, which starts as
    // null for each case.
    EXPECT_FALSE(ReadPvrHeader(copy.get(), c.file.size(), &layout, &error));
    EXPECT_NE(error, nullptr);
  }
}

// A level container cut inside its data keeps only its whole levels; cut inside level 0 it has none.
TEST(PoisonedContainers, TruncatedDataKeepsWholeLevels) {
  // 16 x 16 RGBA8888 with 5 levels: 1024, 256, 64, 16, 4 bytes.
  const std::vector<uint8_t> full = Rgba8888Pvr3(16, 16, 5, 1, 0, 1024 + 256 + 64 + 16 + 4);
  struct Cut {
    size_t dataBytes;
    size_t wholeLevels;
  };
  // With 1300 bytes, levels 0 and 1 take 1280 and the 64-byte level 2 does not fit, so 2 remain.
  // 1363 loses just the last 4-byte level, and 1023 does not even fill level 0. The header itself
  // is intact, so reading it must succeed each time, also with no data behind it and with a null
  // error pointer.
  for (const Cut cut : {Cut{1364, 5}, Cut{1363, 4}, Cut{1300, 2}, Cut{1024, 1}, Cut{1023, 0}, Cut{0, 0}}) {
    std::vector<uint8_t> file(full.begin(), full.begin() + long(52 + cut.dataBytes));
    ImageLayout layout;
    ASSERT_TRUE(ReadPvrHeader(file.data(), file.size(), &layout, nullptr));
    EXPECT_EQ(LayoutFaces(layout).size(), cut.wholeLevels) << cut.dataBytes;
  }
}

// Every prefix of every kind of file is recognised without reading past it.
TEST(DetectImageType, ShortBuffersAreSafe) {
  std::vector<std::vector<uint8_t>> files = {
      Rgba8888Pvr3(16, 16, 1, 1),
      testing::MakePvr2(0x12, 16, 16, 0, 1, std::vector<uint8_t>(1024)),
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0},
      {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 124, 0, 0, 0, 0, 0},
      {'D', 'D', 'S', ' ', 124, 0, 0, 0},
      {'8', 'B', 'P', 'S'},
  };
  for (const std::vector<uint8_t>& file : files) {
    // Length 0 is tried with a null pointer as well as with a real one. The results are ignored on
    // purpose: the loop passes when no call crashes or trips the sanitizer.
    for (size_t length = 0; length <= file.size(); ++length) {
      std::unique_ptr<uint8_t[]> copy(new uint8_t[length + 1]);
      std::memcpy(copy.get(), file.data(), length);
      (void)DetectImageType(length ? copy.get() : nullptr, length);
      (void)DetectImageType(copy.get(), length);
    }
  }
  // A run of 0xFF bytes with no 0xD8 behind it is not a JPEG.
  const std::vector<uint8_t> ffs(4096, 0xFF);
  // The detector accepts more than one 0xFF before 0xD8, as the "jpeg" row of the next test shows,
  // so its search along the run has to stop at the end of the buffer.
  EXPECT_EQ(DetectImageType(ffs.data(), ffs.size()), ImageType::Unknown);
}

struct DetectCase {
  const char* name;
  std::vector<uint8_t> bytes;
  ImageType type;
};

TEST(DetectImageType, Table) {
  std::vector<uint8_t> pvr2Header = testing::MakePvr2(0x12, 16, 16, 0, 1, {});
  std::vector<uint8_t> pvr2WithData = testing::MakePvr2(0x12, 16, 16, 0, 1, {1});
  // Near misses stand beside their valid twins. A version 2 PVR needs at least one byte after its
  // 52-byte header, and BMP and DDS are told by their header size as well as by their letters. TGA
  // has no signature at its start, so its fields must be plausible: the same bytes with width 0 at
  // offset 12 are not taken as TGA.
  const DetectCase cases[] = {
      {"pvr2_header_only_is_not_pvr", pvr2Header, ImageType::Unknown},
      {"pvr2", pvr2WithData, ImageType::PVR2},
      {"pvr3", Rgba8888Pvr3(16, 16, 1, 1), ImageType::PVR3},
      {"bmp_124", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 124, 0, 0, 0}, ImageType::BMP},
      {"bmp_64_unknown", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0}, ImageType::Unknown},
      {"jpeg", {0xFF, 0xFF, 0xD8, 0xFF}, ImageType::JPEG},
      {"dds", {'D', 'D', 'S', ' ', 124, 0, 0, 0}, ImageType::DDS},
      {"dds_wrong_size", {'D', 'D', 'S', ' ', 123, 0, 0, 0}, ImageType::Unknown},
      {"psd", {'8', 'B', 'P', 'S', 0, 1}, ImageType::PSD},
      {"tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0}, ImageType::TGA},
      {"tga_zero_width", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 24, 0}, ImageType::Unknown},
  };
  for (const DetectCase& c : cases) EXPECT_EQ(DetectImageType(c.bytes.data(), c.bytes.size()), c.type) << c.name;
}

// A PNG header claiming a picture far above the maximum size is refused from its header, before
// anything is decoded.
TEST(DecodedImageFiles, OversizedHeaderIsRefused) {
  // Both sides are 0x000186A0 = 100000 in big-endian order. At 8 bits and four channels the
  // decoded picture would take 40,000,000,000 bytes, so the refusal has to come before any
  // allocation of that size.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  int32_t w, h, c;
  EXPECT_FALSE(ReadDecodedImageInfo(png.data(), png.size(), &w, &h, &c));
  DecodedImage image;
  EXPECT_FALSE(image.Decode(png.data(), png.size()));
}

// Cut library images fail or decode to their header's size; they never read outside the buffer.
TEST(DecodedImageFiles, CutFilesFailCleanly) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  for (const char* name : {"a.png", "a.jpg", "a.tga", "a.bmp", "a.psd"}) {
    const std::string path = folder.File(name);
    ASSERT_TRUE(testing::Run("convert rose: '" + path + "'"));
    const std::vector<uint8_t> file = testing::ReadFile(path);
    // The cuts range from nothing, through the headers, to a single missing byte. Some decoders
    // accept a file that lacks its tail, so success is allowed, but then the size must still be
    // that of the whole picture, 70 x 46.
    for (size_t length : {size_t(0), size_t(10), size_t(30), file.size() / 3, file.size() - 1}) {
      std::unique_ptr<uint8_t[]> copy(new uint8_t[length + 1]);
      std::memcpy(copy.get(), file.data(), length);
      DecodedImage image;
      if (image.Decode(copy.get(), length)) {
        EXPECT_EQ(image.GetWidth(), 70) << name << " " << length;
        EXPECT_EQ(image.GetHeight(), 46) << name << " " << length;
      }
    }
  }
}

// Software PVRTC: uniform words decode to their colours, punch-through pixels are transparent, and
// small images are the top-left part of the least decodable size.
std::vector<uint8_t> UniformWords(size_t count, uint32_t modulation, uint32_t colors) {
  // Each PVRTC word is 8 bytes: 32 bits of modulation and then 32 bits of colours, both
  // little-endian.
  std::vector<uint8_t> words(count * 8);
  for (size_t i = 0; i < count; ++i) {
    for (int b = 0; b < 4; ++b) {
      words[i * 8 + b] = uint8_t(modulation >> (8 * b));
      words[i * 8 + 4 + b] = uint8_t(colors >> (8 * b));
    }
  }
  return words;
}

TEST(SoftwarePvrtc, UniformWords) {
  // Colour B opaque 5-5-5 (31, 0, 0): red; colour A opaque 5-5-4 (0, 31, 15 -> 31): green-blue.
  const uint32_t colorB = 0x8000u | (31u << 10);
  // Blue of colour A has 4 bits, at bits 1 to 4, because bit 0 of the colour half is the
  // modulation mode. That is why the punch-through case below can switch modes with "colors | 1".
  const uint32_t colorA = 0x8000u | (31u << 5) | (15u << 1);
  const uint32_t colors = (colorB << 16) | colorA;
  struct Case {
    const char* name;
    bool twoBit;
    uint32_t modulation;
    uint32_t colors;
    uint8_t expected[4];
  };
  // In the 4-bit format each pixel has two modulation bits: 00 shows colour A and 11 colour B. In
  // punch-through mode 10 means halfway and transparent, so 0xAAAAAAAA gives (0 + 255) / 2 = 127
  // in each colour channel with alpha 0. Since all words are alike, interpolating between
  // neighbours changes nothing and every pixel must be equal.
  const Case cases[] = {
      {"4bit_all_a", false, 0x00000000, colors, {0, 255, 255, 255}},
      {"4bit_all_b", false, 0xFFFFFFFF, colors, {255, 0, 0, 255}},
      {"4bit_punch_through", false, 0xAAAAAAAA, colors | 1, {127, 127, 127, 0}},
      {"2bit_all_a", true, 0x00000000, colors, {0, 255, 255, 255}},
      {"2bit_all_b", true, 0xFFFFFFFF, colors, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t w = 32, h = 16;
    const std::vector<uint8_t> words = UniformWords(GetPVRTCByteSize(c.twoBit, w, h) / 8, c.modulation, c.colors);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    ASSERT_TRUE(DecompressPVRTC(words.data(), words.size(), c.twoBit, w, h, rgba.data()));
    for (size_t p = 0; p < size_t(w) * h; ++p) {
      // An ASSERT stops at the first wrong pixel, where an EXPECT could print 512 failures for one
      // mistake.
      ASSERT_EQ(0, std::memcmp(rgba.data() + p * 4, c.expected, 4)) << "pixel " << p << ": " << int(rgba[p * 4])
                                                                    << " " << int(rgba[p * 4 + 1]) << " "
                                                                    << int(rgba[p * 4 + 2]) << " " << int(rgba[p * 4 + 3]);
    }
  }
}

TEST(SoftwareDecoders, SmallImagesAreTopLeftOfLeastSize) {
  std::vector<uint8_t> words(GetPVRTCByteSize(false, 8, 8));
  // The bytes vary from word to word so that the pixels differ by position; with uniform words a
  // crop from the wrong corner would go unnoticed.
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint8_t(i * 37 + 11);
  std::vector<uint8_t> big(8 * 8 * 4), small(2 * 2 * 4);
  // A 2 x 2 picture takes as many bytes as an 8 x 8 one, so one source can serve both calls.
  ASSERT_EQ(GetPVRTCByteSize(false, 2, 2), words.size());
  ASSERT_TRUE(DecompressPVRTC(words.data(), words.size(), false, 8, 8, big.data()));
  ASSERT_TRUE(DecompressPVRTC(words.data(), words.size(), false, 2, 2, small.data()));
  // Eight bytes are two pixels, the full row of the small picture. The big one is 8 pixels wide,
  // so its rows start 32 bytes apart; the 4-pixel ETC1 block further down has rows of 16 bytes.
  for (int y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(small.data() + y * 8, big.data() + y * 32, 8));

  const uint8_t block[8] = {0x12, 0x34, 0x56, 0x03, 0x9A, 0xBC, 0xDE, 0xF0};
  std::vector<uint8_t> etcBig(4 * 4 * 4), etcSmall(2 * 2 * 4);
  ASSERT_TRUE(DecompressETC1(block, 8, 4, 4, etcBig.data()));
  ASSERT_TRUE(DecompressETC1(block, 8, 2, 2, etcSmall.data()));
  for (int y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(etcSmall.data() + y * 8, etcBig.data() + y * 16, 8));

  // Short sources are refused.
  EXPECT_FALSE(DecompressPVRTC(words.data(), words.size() - 1, false, 8, 8, big.data()));
  EXPECT_FALSE(DecompressETC1(block, 7, 4, 4, etcBig.data()));
}

// Compressed level sizes round partial blocks up.
TEST(SoftwareDecoders, LevelSizesRoundUp) {
  struct Case {
    TextureFormat format;
    int32_t w, h;
    uint64_t bytes;
  };
  // ETC 70 x 46 needs 18 x 12 blocks of 8 bytes. PVRTC has a floor of 2 x 2 words, so 1 x 1 still
  // takes 32 bytes, and 2-bit words are 8 pixels wide, so 20 x 8 takes 3 x 2 words. RGB888 rows
  // are not padded: 3 x 3 is 27. A zero side gives 0 bytes.
  const Case cases[] = {
      {kTexETC, 70, 46, 18 * 12 * 8}, {kTexETC, 1, 1, 8},         {kTexPVRTC4, 1, 1, 32},
      {kTexPVRTC4, 12, 8, 3 * 2 * 8}, {kTexPVRTC2, 20, 8, 3 * 2 * 8}, {kTexDXT1, 5, 5, 4 * 8},
      {kTexDXT5, 5, 4, 2 * 16},       {kTexRGB888, 3, 3, 27},     {kTexRGBA4444, 0, 3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLevelByteSize(c.format, c.w, c.h), c.bytes) << int(c.format) << " " << c.w;
}

}  // namespace
}  // namespace kovo::video

namespace kovo::video {
namespace {

// At the centre of each word its own colour A is shown unmixed: checks the twiddled word order
// (y in the lower bit) and the interpolation's placement.
TEST(SoftwarePvrtc, WordCentresShowTheirOwnColour) {
  const int32_t w = 16, h = 16;  // 4 x 4 words of 4 x 4 pixels
  // The modulation half of each word stays 0, which selects colour A everywhere, so colour B, also
  // left at 0, adds nothing.
  std::vector<uint8_t> words(size_t(16) * 8, 0);
  // Red encodes the word's column and green its row in steps of 8. The largest value is 24, which
  // fits the 5-bit fields, so each of the 16 words has its own colour.
  auto colorOf = [](uint32_t x, uint32_t y) { return 0x8000u | ((x * 8) << 10) | ((y * 8) << 5) | (2u << 1); };
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      uint32_t index = 0;
      // Bits of y go to the even places of the index and bits of x to the odd ones. Word (1, 0) is
      // stored at index 2, (0, 1) at index 1 and (2, 1) at 8 + 1 = 9. Swapping x and y would
      // transpose the picture.
      for (uint32_t bit = 0; bit < 2; ++bit) index |= ((y >> bit) & 1) << (2 * bit) | ((x >> bit) & 1) << (2 * bit + 1);
      const uint32_t colors = colorOf(x, y);
      for (int b = 0; b < 4; ++b) words[index * 8 + 4 + b] = uint8_t(colors >> (8 * b));
    }
  }
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  ASSERT_TRUE(DecompressPVRTC(words.data(), words.size(), false, w, h, rgba.data()));
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // The centre of word (x, y) is pixel (4x + 2, 4y + 2). For word (1, 2) that is column 6 of
      // row 10, at byte (10 * 16 + 6) * 4 = 664.
      const uint8_t* pixel = rgba.data() + ((size_t(y) * 4 + 2) * w + x * 4 + 2) * 4;
      const uint32_t r5 = x * 8, g5 = y * 8;
      // Five bits widen to eight by repeating the top three bits at the bottom: 8 becomes 64 | 2 =
      // 66 and 24 becomes 192 | 6 = 198.
      EXPECT_EQ(pixel[0], uint8_t((r5 << 3) | (r5 >> 2))) << x << "," << y;
      EXPECT_EQ(pixel[1], uint8_t((g5 << 3) | (g5 >> 2))) << x << "," << y;
      EXPECT_EQ(pixel[3], 255);
    }
  }
}

}  // namespace
}  // namespace kovo::video
