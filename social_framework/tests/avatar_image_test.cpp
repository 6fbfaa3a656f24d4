/*
 * Checks how the bytes of a picture file become the square, power-of-two texture an avatar holds.
 * The first tests call the decoding and squaring functions directly and compare the result with a
 * known pixel pattern, so expected bytes can be computed instead of stored. The later ones hand
 * bytes or file paths to a minimal avatar and follow its load state, its events and its picture
 * buffer together. Refused input matters as much as good input here: outputs, or a picture already
 * shown, must stay as they were.
 */
#include "social_framework/avatar_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "social_framework/avatar.h"
#include "social_framework/tests/avatar_image_writer.h"
#include "social_framework/tests/cache_test_support.h"
#include "social_framework/tests/framework_test_support.h"

namespace socialframework {
namespace {

using testing::EventLog;
using testing::PatternPixels;
using testing::WritePatternJpeg;
using testing::WritePatternPng;
using testing::WritePngDeclaring;

// The result of one decode. The numbers start at -1, which no successful decode yields, so a test
// can tell an output left alone from one that was written.
struct Decoded {
  AvatarPixels pixels;
  int32_t width = -1;
  int32_t height = -1;
  int32_t texSize = -1;
  int32_t components = -1;
};

Decoded Decode(const std::vector<uint8_t>& file, int32_t limit = kDefaultAvatarSideLimit) {
  Decoded d;
  d.pixels = DecodeAvatarImage(file.data(), file.size(), &d.width, &d.height, &d.texSize, &d.components, limit);
  return d;
}

// The texture byte at (row, column, channel) of a square of side `side` with c components.
uint8_t At(const Decoded& d, int32_t row, int32_t column, int32_t ch) {
  // Rows are texSize pixels long, not width pixels, because the padding is part of the buffer.
  // With texSize 128 and 3 components, row 10, column 100, channel 0 is byte (10 * 128 + 100) * 3
  // = 4140.
  return d.pixels[(static_cast<size_t>(row) * static_cast<size_t>(d.texSize) + static_cast<size_t>(column)) *
                      static_cast<size_t>(d.components) +
                  static_cast<size_t>(ch)];
}

TEST(AvatarImageTest, PicturesBecomeSquarePowerOfTwoBuffers) {
  struct Case {
    const char* name;
    int32_t w, h, c;
    int32_t texSize;
  };
  // The larger side decides the texture's side: 64 is already a power of two and stays, 100 goes
  // up to 128 and 5 goes up to 8.
  const Case cases[] = {
      {"64x64 RGBA unchanged", 64, 64, 4, 64},
      {"64x32 RGB stretched", 64, 32, 3, 64},
      {"100x50 RGBA padded", 100, 50, 4, 128},
      {"100x50 RGB padded", 100, 50, 3, 128},
      {"1x1 unchanged", 1, 1, 4, 1},
      {"3x5 padded from two upwards", 3, 5, 3, 8},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Decoded d = Decode(WritePatternPng(test.w, test.h, test.c));
    // Fatal checks here and for texSize below, because the loops index the buffer with d.texSize
    // and would read through null or out of bounds otherwise.
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, test.w);
    EXPECT_EQ(d.height, test.h);
    EXPECT_EQ(d.components, test.c);
    ASSERT_EQ(d.texSize, test.texSize);
    const std::vector<uint8_t> source = PatternPixels(test.w, test.h, test.c);
    const int32_t s = std::max(test.w, test.h);
    // A power of two has a single bit set, so s & (s - 1) is 0 for it: 64 & 63 is 0, while 100 &
    // 99 is 96. A picture that isn't square is stretched in the first case and padded in the
    // second; a square such as 1x1 is never stretched.
    const bool stretched = !(test.w == test.h) && (s & (s - 1)) == 0;
    for (int32_t row = 0; row < d.texSize; ++row) {
      for (int32_t column = 0; column < d.texSize; ++column) {
        for (int32_t ch = 0; ch < test.c; ++ch) {
          int32_t fromRow = row;
          int32_t fromColumn = column;
          if (stretched) {
            // The same float arithmetic and truncation as expected of the stretch: for 64x32, row
            // 11 gives 32 / 64 * 11 = 5.5, so source row 5, while columns keep their place because
            // 64 / 64 is 1.
            fromRow = static_cast<int32_t>(static_cast<float>(test.h) / static_cast<float>(s) * static_cast<float>(row));
            fromColumn =
                static_cast<int32_t>(static_cast<float>(test.w) / static_cast<float>(s) * static_cast<float>(column));
          }
          // Only padding can fall outside the source, below or to the right of it, and its bytes
          // are 255 in every channel, alpha included.
          const bool inside = fromRow < test.h && fromColumn < test.w;
          const uint8_t expected =
              inside ? source[(static_cast<size_t>(fromRow) * test.w + fromColumn) * test.c + ch] : uint8_t{255};
          ASSERT_EQ(At(d, row, column, ch), expected) << "row " << row << " column " << column << " channel " << ch;
        }
      }
    }
  }
}

TEST(AvatarImageTest, StretchedRowTenRepeatsSourceRowFive) {
  const Decoded d = Decode(WritePatternPng(64, 32, 3));
  ASSERT_NE(d.pixels, nullptr);
  const std::vector<uint8_t> source = PatternPixels(64, 32, 3);
  // Whole rows are compared: 64 pixels of 3 bytes. Rows 10 and 11 halve to 5 and 5.5, and both
  // truncate to 5.
  EXPECT_EQ(0, std::memcmp(d.pixels.get() + 10 * 64 * 3, source.data() + 5 * 64 * 3, 64 * 3));
  EXPECT_EQ(0, std::memcmp(d.pixels.get() + 11 * 64 * 3, source.data() + 5 * 64 * 3, 64 * 3));
}

TEST(AvatarImageTest, JpegDecodesAndPads) {
  const Decoded d = Decode(WritePatternJpeg(100, 50, 3));
  ASSERT_NE(d.pixels, nullptr);
  EXPECT_EQ(d.texSize, 128);
  EXPECT_EQ(d.components, 3);
  // JPEG is lossy, so only the padding is compared exactly: columns 100 to 127 beside the picture,
  // then row 60, which lies below its 50 rows.
  for (int32_t column = 100; column < 128; ++column) EXPECT_EQ(At(d, 10, column, 0), 255);
  for (int32_t column = 0; column < 128; ++column) EXPECT_EQ(At(d, 60, column, 2), 255);
}

TEST(AvatarImageTest, RefusedBytesGiveNoBufferAndLeaveTheOutputs) {
  std::vector<uint8_t> truncated = WritePatternPng(64, 64, 4);
  truncated.resize(truncated.size() / 2);
  const std::vector<uint8_t> garbage(200, 0x5A);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t limit;
  };
  // One side over the limit is enough, as 30000 x 1 and the 64 wide picture under a limit of 32
  // show. The last case passes a size of 0, for which the empty vector's data pointer may be null.
  const Case cases[] = {
      {"header declaring 30000 x 30000", WritePngDeclaring(30000, 30000), kDefaultAvatarSideLimit},
      {"header declaring 30000 x 1", WritePngDeclaring(30000, 1), kDefaultAvatarSideLimit},
      {"picture over a lowered limit", WritePatternPng(64, 32, 4), 32},
      {"truncated PNG", truncated, kDefaultAvatarSideLimit},
      {"not a picture", garbage, kDefaultAvatarSideLimit},
      {"no bytes", {}, kDefaultAvatarSideLimit},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Decoded d = Decode(test.file, test.limit);
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_EQ(d.texSize, -1);
    EXPECT_EQ(d.components, -1);
  }
  // At the limit the picture is still taken.
  EXPECT_NE(Decode(WritePatternPng(64, 32, 4), 64).pixels, nullptr);
}

TEST(AvatarImageTest, SquaringRefusesWhatItCannotHold) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  int32_t side = -1;
  EXPECT_EQ(MakeSquareTexture(nullptr, 1, 1, 4, &side), nullptr);
  EXPECT_EQ(MakeSquareTexture(pixel, 0, 1, 4, &side), nullptr);
  EXPECT_EQ(MakeSquareTexture(pixel, 1, 1, 5, &side), nullptr);
  // One more than 32768, whose next power of two would be 65536. The array holds only four bytes,
  // so the refusal has to come before the pixels are read.
  EXPECT_EQ(MakeSquareTexture(pixel, 1, (1 << 15) + 1, 1, &side), nullptr);
  EXPECT_EQ(side, -1);
}

// An avatar whose only load path is the bytes the test hands it.
class BytesAvatar : public Avatar {
 public:
  BytesAvatar() : Avatar(nullptr) {}
  std::string GetUrl() override { return {}; }
  void SetUrl(const std::string&) override {}

 protected:
  // Does nothing, so no load started here can end by itself; the outcome comes from the bytes or
  // file given to the avatar.
  void DoLoad() override {}
  void DoCancelLoad() override {}
};

TEST(AvatarTest, SetImageEndsTheLoadByWhatTheBytesGive) {
  std::vector<uint8_t> truncated = WritePatternPng(64, 64, 4);
  // Takes off the 12-byte IEND chunk and the last 18 bytes of the chunk before it, so the header
  // is still whole.
  truncated.resize(truncated.size() - 30);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool loaded;
    int32_t texSize;
  };
  // One and two channel pictures fail the load yet leave a texSize of 16, unlike bytes that give
  // no buffer, which leave 0.
  const Case cases[] = {
      {"RGBA", WritePatternPng(64, 64, 4), true, 64},
      {"RGB", WritePatternPng(100, 50, 3), true, 128},
      {"greyscale", WritePatternPng(16, 16, 1), false, 16},
      {"grey-alpha", WritePatternPng(16, 16, 2), false, 16},
      {"30000 x 30000 header", WritePngDeclaring(30000, 30000), false, 0},
      {"truncated PNG", truncated, false, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    BytesAvatar avatar;
    EventLog log;
    // Listening for both events lets the size check below also prove that no EVENT_UNLOADED
    // accompanies the load's end.
    log.Listen<Loadable::EVENT_LOADED, Loadable::EVENT_UNLOADED>(avatar);
    avatar.SetImageFromBytes(test.file.data(), test.file.size());
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].event, Loadable::EVENT_LOADED);
    EXPECT_EQ(log.events[0].success, test.loaded ? 1 : 0);
    EXPECT_EQ(log.events[0].message, "avatar");
    EXPECT_EQ(avatar.GetTexSize(), test.texSize);
    if (test.loaded) {
      EXPECT_EQ(avatar.GetLoadState(), Loadable::LOADED);
      EXPECT_NE(avatar.GetImage(), nullptr);
    } else {
      EXPECT_EQ(avatar.GetLoadState(), Loadable::LOAD_ERROR);
      EXPECT_EQ(avatar.GetLoadStatus().errorText, Avatar::kCorruptAvatarData);
    }
  }
}

// A picture file on disk (a downloaded content file) fills the avatar; a file that gives no
// picture buffer leaves it as it was.
TEST(AvatarTest, APictureFileFillsTheAvatarOrLeavesItAlone) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/sf-avatar-file-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string base(folder);
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = base + "/" + name;
    EXPECT_TRUE(testing::WriteFile(path, std::string(bytes.begin(), bytes.end())));
    return path;
  };
  const std::string good = write("face.png", WritePatternPng(32, 16, 4));
  const std::string bad = write("bad.png", {'n', 'o', 't'});
  const std::string empty = write("empty.png", {});
  const std::string fifo = base + "/fifo.png";
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  BytesAvatar avatar;
  EventLog log;
  log.Listen<Loadable::EVENT_LOADED>(avatar);
  ASSERT_TRUE(avatar.SetImageFromFile(good));
  EXPECT_EQ(avatar.GetLoadState(), Loadable::LOADED);
  EXPECT_EQ(avatar.GetTexSize(), 32);
  EXPECT_EQ(avatar.GetComponents(), 4);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].success, 1);
  // Kept to compare addresses: a refused file must not even swap the buffer for an equal one.
  const uint8_t* shown = avatar.GetImage();
  for (const std::string& path : {bad, empty, fifo, base + "/missing.png", base}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(avatar.SetImageFromFile(path));
    EXPECT_EQ(avatar.GetImage(), shown) << "the picture stays";
    EXPECT_EQ(avatar.GetLoadState(), Loadable::LOADED);
  }
  EXPECT_EQ(log.events.size(), 1u) << "nothing reported for a file that gives no picture";
  const std::string remove = "rm -rf '" + base + "'";
  std::system(remove.c_str());
}

TEST(AvatarTest, UnloadFreesThePictureAndReports) {
  const std::vector<uint8_t> file = WritePatternPng(8, 8, 4);
  BytesAvatar avatar;
  avatar.SetImageFromBytes(file.data(), file.size());
  ASSERT_TRUE(avatar.IsLoaded());
  // Attached after the load, so the log holds only what Unload sends.
  EventLog log;
  log.Listen<Loadable::EVENT_UNLOADED>(avatar);
  avatar.Unload();
  EXPECT_EQ(avatar.GetImage(), nullptr);
  EXPECT_EQ(avatar.GetLoadState(), Loadable::UNLOADED);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].success, 1);
}

}  // namespace
}  // namespace socialframework
