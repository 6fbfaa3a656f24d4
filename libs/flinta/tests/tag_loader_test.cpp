// The bitmap, sound, sprite and action loaders, through whole movies read by the real classes.

#include <cmath>
#include <string>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "data/writers/abc_writer.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/video_stream_def.h"

namespace flinta {
namespace {

using testing::BitmapRecord;
using testing::bitmapRecords;
using testing::Bytes;
using testing::MovieTest;
using testing::SwfBitWriter;

// One row of the lossless and JPEG table. Two empty fields have their own meaning: an empty rgba
// skips the pixel comparison rather than expecting no pixels, and an empty message demands a log
// with no lines at all.
struct BitmapCase {
  const char* why;
  int tag;
  Bytes body;
  int width, height;
  std::string name;                 // "" : a placeholder (no image)
  std::vector<uint8_t> rgba;        // expected pixels, RGBA
  std::string message;              // a log line expected once, or ""
};

// Each case goes through a complete movie, so the tag reader, the bitmap loader and the creator
// that fills bitmapRecords are checked together. The row's text is repeated in the failure
// messages because the cases share one loop.
TEST_F(MovieTest, LosslessBitmapsDecodeToTheirPixels) {
  const Bytes zeros2x2(2 * 2 * 4, 0);
  // Only 1024 bytes inflate from this, while the 4000 x 4000 case that uses it declares 4000 *
  // 4000 * 4 = 64,000,000 bytes of pixels.
  const Bytes bombZlib = testing::zlibCompress(Bytes(1024, 0));
  // Sixteen bytes are the four pixels of a 2 x 2 image, alpha first. Halving the compressed stream
  // lets inflation start and deliver the first pixel but never reach the last.
  Bytes cutZlib = testing::zlibCompress(Bytes{1, 10, 20, 30, 2, 40, 50, 60, 3, 70, 80, 90, 4, 1, 2, 3});
  cutZlib.resize(cutZlib.size() / 2);
  // Expected values follow from the stored bytes. Colour 64 under alpha 128 gives 64 * 255 / 128 =
  // 127.5, kept as 127. The 5-6-5 bytes 0x1F, 0xF8 are 0xF81F in little-endian order: red 31,
  // green 0, blue 31, shifted up to 0xF8, 0, 0xF8. Palette entries come before the indices, and
  // each index row is padded to four bytes.
  const std::vector<BitmapCase> cases = {
      {"32-bit with alpha: premultiplied colours un-premultiplied, alpha 0 cleared", kTagDefineBitsLossless2,
       testing::losslessBody(1, 5, 2, 1, {0, 10, 10, 10, 128, 64, 64, 64}), 2, 1, "RGBA",
       {0, 0, 0, 0, 127, 127, 127, 128}, ""},
      {"32-bit without alpha: the reserved byte dropped", kTagDefineBitsLossless,
       testing::losslessBody(1, 5, 2, 1, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6}), 2, 1, "RGB", {1, 2, 3, 255, 4, 5, 6, 255}, ""},
      {"5-6-5 keeps the low bits clear; rows padded to 4 bytes", kTagDefineBitsLossless2,
       testing::losslessBody(1, 4, 1, 2, {0xFF, 0xFF, 0, 0, 0x1F, 0xF8, 0, 0}), 1, 2, "RGBA",
       {0xF8, 0xFC, 0xF8, 255, 0xF8, 0x00, 0xF8, 255}, ""},
      {"colour-mapped, an index past the palette is transparent black", kTagDefineBitsLossless2,
       testing::losslessBody(1, 3, 3, 1, {9, 8, 7, 200, 1, 2, 3, 100, /*indices*/ 1, 0, 5, /*pad*/ 0}, 2), 3, 1, "RGBA",
       {1, 2, 3, 100, 9, 8, 7, 200, 0, 0, 0, 0}, ""},
      {"colour-mapped RGB", kTagDefineBitsLossless,
       testing::losslessBody(1, 3, 2, 1, {9, 8, 7, /*indices*/ 0, 1, 0, 0}, 1), 2, 1, "RGB", {9, 8, 7, 255, 0, 0, 0, 255}, ""},
      {"data cut short: the rest is zero", kTagDefineBitsLossless2,
       testing::losslessBody(1, 5, 2, 2, {}, 0, &cutZlib), 2, 2, "RGBA", {}, ""},
      {"a 0 x 0 bitmap", kTagDefineBitsLossless2, testing::losslessBody(1, 5, 0, 0, {}), 0, 0, "RGBA", {}, ""},
      {"no data after the height: a placeholder of the declared size", kTagDefineBitsLossless,
       SwfBitWriter().u16(1).u8(5).u16(40).u16(30).bytes(), 40, 30, "", {}, ""},
      {"65535 x 65535 is refused", kTagDefineBitsLossless2, testing::losslessBody(1, 5, 65535, 65535, zeros2x2), 65535,
       65535, "", {}, "is refused; a placeholder stands in"},
      {"a compression bomb is refused", kTagDefineBitsLossless2, testing::losslessBody(1, 5, 4000, 4000, {}, 0, &bombZlib),
       4000, 4000, "", {}, "is refused"},
      {"JPEG data is not decoded", kTagDefineBitsJpeg2, SwfBitWriter().u16(1).raw({0xFF, 0xD8}).bytes(), 1, 1, "", {},
       "flinta is not linked to jpeglib -- can't load jpeg image data!\n"},
      {"JPEG with alpha", kTagDefineBitsJpeg3, SwfBitWriter().u16(1).u32(2).raw({0xFF, 0xD8}).bytes(), 1, 1, "", {},
       "flinta is not linked to jpeglib/zlib -- can't load jpeg/zipped image data!\n"},
  };
  for (const BitmapCase& c : cases) {
    // Records and log lines would otherwise add up over the cases, and the exact counts below
    // would fail from the second case on.
    bitmapRecords().clear();
    host.lines.clear();
    SwfBitWriter w;
    // The long header is forced because many of these bodies are shorter than 63 bytes and would
    // otherwise get the two-byte form.
    w.tag(c.tag, c.body, true);
    MovieDefImpl* def = readTags(w);
    BitmapCharacterDef* bitmap = def->getBitmapCharacter(1);
    ASSERT_NE(bitmap, nullptr) << c.why;
    // A refused bitmap still counts as one bitmap info, so code that walks the infos meets
    // placeholders too.
    EXPECT_EQ(def->getBitmapInfoCount(), 1) << c.why;
    ASSERT_EQ(bitmapRecords().size(), 1u) << c.why;
    const BitmapRecord& r = bitmapRecords()[0];
    EXPECT_EQ(r.width, c.width) << c.why;
    EXPECT_EQ(r.height, c.height) << c.why;
    EXPECT_EQ(r.name, c.name) << c.why;
    // Cases without listed pixels are the placeholders, the 0 x 0 bitmap and the cut stream; each
    // is covered by another check here or has nothing to compare.
    if (!c.rgba.empty()) {
      EXPECT_EQ(r.bytes, c.rgba) << c.why;
    }
    if (c.name.empty()) {
      EXPECT_EQ(r.bytes.size(), 0u) << c.why << ": a placeholder has no pixels";
    }
    // These conditions single out the cut stream: placeholders have no name, and the 0 x 0 bitmap
    // has no width. A new Lossless2 case with a name, a width and no expected pixels would land
    // here as well and has to be 2 x 2.
    if (c.tag == kTagDefineBitsLossless2 && c.rgba.empty() && !c.name.empty() && c.width > 0) {
      // The pixels that did not arrive read as zeros, never as old memory.
      ASSERT_EQ(r.bytes.size(), 16u);
      // The first pixel is stored as alpha 1, red 10. Un-premultiplying gives 10 * 255 / 1, which
      // is clamped to 255.
      EXPECT_EQ(r.bytes[0], 255) << c.why << ": the first pixel arrived";
      // Bytes 12 to 15 are the fourth pixel, which lies beyond the point where the stream was cut.
      EXPECT_EQ(Bytes(r.bytes.begin() + 12, r.bytes.end()), Bytes(4, 0)) << c.why;
    }
    if (!c.message.empty()) {
      EXPECT_EQ(countLogged(c.message), 1) << c.why << "\n" << log();
    }
    if (c.message.empty()) {
      EXPECT_EQ(host.lines.size(), 0u) << c.why << "\n" << log();
    }
  }
}

// The definition is built by hand instead of through readTags because the constructor's flags are
// what is being tested. The first bitmap has complete, valid pixels, so its missing name can come
// only from the skipping.
TEST_F(MovieTest, SkippedBitmapDataGivesPlaceholders) {
  SwfBitWriter w;
  w.tag(kTagDefineBitsLossless2, testing::losslessBody(1, 5, 2, 1, {255, 1, 2, 3, 255, 4, 5, 6}));
  w.tag(kTagDefineBits, SwfBitWriter().u16(2).raw({0xFF, 0xD8}).bytes());
  SwfBitWriter movieTags = w;
  testing::SwfMovie movie;
  movie.tags = movieTags;
  // The file's bytes are kept in the fixture's data, and the memory file is opened on that stored
  // element rather than on a temporary.
  data.push_back(movie.build(false));
  smart_ptr<MovieDefImpl> def = new MovieDefImpl(player.get(), true, true, "");
  def->read(createMemoryFile(data.back().data(), static_cast<int>(data.back().size())));
  ASSERT_EQ(bitmapRecords().size(), 2u);
  EXPECT_EQ(bitmapRecords()[0].name, "");
  // The width still comes from the tag's own fields although the pixels were not used.
  EXPECT_EQ(bitmapRecords()[0].width, 2);
  EXPECT_FALSE(logged("jpeglib")) << "skipping bitmap data says nothing of JPEG";
}

// A native bitmap carries a declared size next to its pixels. The rows compare that size with what
// really follows: equal, 12 declared against 8 present (four zeros fill the gap), nothing at all,
// and a claim near 4 GB.
TEST_F(MovieTest, NativeBitmapsReachTheHandlerAsTheyAre) {
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* why;
    Bytes body;
    Bytes expected;
    const char* message;
  };
  Bytes bigZlib = testing::zlibCompress(Bytes(4096, 7));
  const std::vector<Case> cases = {
      {"raw", testing::nativeBitmapBody(1, 2, 1, false, 8, pixels), pixels, nullptr},
      {"compressed", testing::nativeBitmapBody(1, 2, 1, true, 8, pixels), pixels, nullptr},
      {"raw, shorter than it claims: zeros", testing::nativeBitmapBody(1, 2, 1, false, 12, pixels),
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}, nullptr},
      {"no pixel data", testing::nativeBitmapBody(1, 0, 0, false, 0, {}), {}, nullptr},
      {"no pixel data, compressed", testing::nativeBitmapBody(1, 0, 0, true, 0, {}), {}, nullptr},
      {"a 4 GB claim is refused", testing::nativeBitmapBody(1, 2, 1, false, 0xFFFFFFF0u, pixels), {}, "are refused"},
  };
  for (const Case& c : cases) {
    bitmapRecords().clear();
    host.lines.clear();
    SwfBitWriter w;
    w.tag(kTagNativeBitmap, c.body, true);
    MovieDefImpl* def = readTags(w);
    ASSERT_NE(def->getBitmapCharacter(1), nullptr) << c.why;
    ASSERT_EQ(bitmapRecords().size(), 1u) << c.why;
    const BitmapRecord& r = bitmapRecords()[0];
    // A refused claim falls back to an ordinary image record, so the kind, name and pixel checks
    // for native objects below do not apply to it.
    if (c.message) {
      EXPECT_EQ(countLogged(c.message), 1) << c.why;
      EXPECT_EQ(r.kind, BitmapDescriptor::kImage) << c.why;
      continue;
    }
    // The creator must be told that this is an object with bytes for the host, not an image, and
    // must get the bytes unchanged after any inflation.
    EXPECT_EQ(r.kind, BitmapDescriptor::kObject) << c.why;
    EXPECT_EQ(r.name, "Native") << c.why;
    EXPECT_EQ(r.bytes, c.expected) << c.why;
    EXPECT_EQ(host.lines.size(), 0u) << c.why << log();
  }
}

// A host that answers every exported name with the same texture handle and a size of 64 x 32, and
// remembers the names in the order they were asked for.
class TextureHost : public testing::RecordingHost {
 public:
  uintptr_t exportedBitmap(const char* name, ExportedTexture* record) override {
    names.push_back(name);
    record->width = 64;
    record->height = 32;
    return 0x1234;
  }
  std::vector<std::string> names;
};

// The scale of a replaced bitmap is the host texture's size over the bitmap's own: 64 / 16 = 4
// across and 32 / 16 = 2 down. The second bitmap is 0 x 0, where that division must not happen and
// the scale stays 1.
TEST_F(MovieTest, ExportedBitmapsTakeTheHostsTexture) {
  TextureHost textures;
  SwfBitWriter w;
  w.tag(kTagDefineBitsLossless2, testing::losslessBody(1, 5, 16, 16, Bytes(16 * 16 * 4, 0)));
  w.tag(kTagDefineBitsLossless2, SwfBitWriter().u16(2).u8(5).u16(0).u16(0).bytes());
  w.tag(kTagExportAssets, testing::namedIdsBody({{1, "Photo"}, {2, "Empty"}}));
  w.tag(kTagSymbolClass, testing::namedIdsBody({{1, "PhotoClass"}}));
  // The creator gives sized bitmaps; the zero-size one must take no ratio.
  MovieDefImpl* def = readTags(w);
  // Names from both the export tag and the symbol class tag reach the host, in file order, so
  // bitmap 1 is asked for twice under different names.
  EXPECT_EQ(textures.names, (std::vector<std::string>{"Photo", "Empty", "PhotoClass"}));
  BitmapInfo* photo = def->getBitmapCharacter(1)->getBitmapInfo();
  EXPECT_EQ(photo->texture[0], 0x1234u);
  EXPECT_FLOAT_EQ(photo->uScale, 4.0f);
  EXPECT_FLOAT_EQ(photo->vScale, 2.0f);
  BitmapInfo* empty = def->getBitmapCharacter(2)->getBitmapInfo();
  EXPECT_EQ(empty->texture[0], 0x1234u);
  EXPECT_FLOAT_EQ(empty->uScale, 1.0f) << "a bitmap of width 0 takes no ratio";
  // textures is a local object, so the fixture's host has to be back in place before it is
  // destroyed. The checks above are all EXPECT, which carry on after a failure; an ASSERT would
  // return from the test before this line.
  setHostInterface(&host);
}

// ---- sprites

TEST_F(MovieTest, SpriteDefinitionsKeepTheirOwnTimeline) {
  // The sprite's body is written as its own tag stream and wrapped later. A type shifted left by
  // six with no length bits is a complete tag of length 0, which is how the ShowFrame tags are
  // written.
  SwfBitWriter inner;
  inner.tag(kTagFrameLabel, SwfBitWriter().string("loop").bytes()).tag(kTagDoAction, {0}).u16(kTagShowFrame << 6);
  inner.tag(kTagFrameLabel, SwfBitWriter().string("LOOP").bytes()).u16(kTagShowFrame << 6);
  // Refused inside a sprite: characters, bitmaps, sounds, exports, init actions and nested sprites.
  inner.tag(kTagDefineBitsLossless, SwfBitWriter().u16(7).u8(5).u16(1).u16(1).bytes());
  inner.tag(kTagDefineSound, testing::defineSoundBody(8, 0, 0, false, false, 1, {0}));
  inner.tag(kTagExportAssets, testing::namedIdsBody({{5, "Picture"}}));
  inner.tag(kTagDoInitAction, {1, 0, 0});
  SwfBitWriter nested;
  // Tag 87 acts as a tripwire: if the nested body were read, the missing loader for 87 would be
  // logged, and the last check of this test looks for that line.
  nested.tag(87, {1}).u16(kTagShowFrame << 6);
  inner.tag(kTagDefineSprite, testing::spriteBody(9, 1, nested.bytes()));
  // A zero word is the End tag. It closes the sprite even though the sprite's declared length
  // still covers the action tag after it.
  inner.u16(0);
  // After the End tag nothing is read.
  inner.tag(kTagDoAction, {0});
  SwfBitWriter w;
  // Character 5 exists in the movie, so the export inside the sprite names a real bitmap and is
  // turned down for where it stands, not for an unknown id.
  w.tag(kTagDefineBitsLossless, SwfBitWriter().u16(5).u8(5).u16(1).u16(1).bytes());
  // The declared frame count is 0 while the body shows two frames. It is raised to one, and what
  // belongs to the second frame is dropped.
  w.tag(kTagDefineSprite, testing::spriteBody(1, 0, inner.bytes()));
  MovieDefImpl* def = readTags(w);
  auto* sprite = static_cast<SpriteDefinition*>(def->getCharacterDef(1));
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(sprite->is(kClassSpriteDefinition) && sprite->is(kClassMovieDefinitionSub) && !sprite->is(kClassMovieDefImpl));
  EXPECT_EQ(sprite->getFrameCount(), 1) << "frame count 0 is one frame";
  EXPECT_EQ(sprite->getPlaylist(0)->size(), 1);
  int frame = -1;
  EXPECT_TRUE(sprite->getLabeledFrame("loop", &frame));
  EXPECT_EQ(frame, 0) << "the renaming in frame 1 lies past the declared frames";
  EXPECT_EQ(def->getCharacterDef(9), nullptr);
  EXPECT_EQ(def->getBitmapCharacter(7), nullptr);
  EXPECT_EQ(sprite->getWidthPixels(), 1.0f);
  // Each message is expected exactly once, so a tag that was refused twice or reported through the
  // wrong path fails too.
  for (const char* m : {"addCharacter tag appears in sprite tags!\n", "add_bc appears in sprite tags!\n",
                        "add sam appears in sprite tags!\n", "can't export from sprite\n",
                        "SpriteDefinition::addInitAction called!  Ignored.\n"}) {
    EXPECT_EQ(countLogged(m), 1) << m << log();
  }
  EXPECT_EQ(countLogged("declared frames are dropped"), 1);
  EXPECT_FALSE(logged("no tag loader for type 87")) << "a nested sprite's body is skipped, not read";
}

// Here the sprite declares two frames, so the second label falls inside the timeline and takes the
// name over, unlike in the test above where it lay past the end.
TEST_F(MovieTest, SpriteFrameNamesRenamedLogTheOverride) {
  SwfBitWriter inner;
  inner.tag(kTagFrameLabel, SwfBitWriter().string("go").bytes()).u16(kTagShowFrame << 6);
  inner.tag(kTagFrameLabel, SwfBitWriter().string("go").bytes()).u16(kTagShowFrame << 6);
  SwfBitWriter w;
  w.tag(kTagDefineSprite, testing::spriteBody(1, 2, inner.bytes()));
  MovieDefImpl* def = readTags(w);
  auto* sprite = static_cast<SpriteDefinition*>(def->getCharacterDef(1));
  int frame = -1;
  ASSERT_TRUE(sprite->getLabeledFrame("go", &frame));
  EXPECT_EQ(frame, 1) << "the last naming wins";
  EXPECT_TRUE(logged("addFrameName(1, 'go') -- frame name already assigned to frame 0; overriding\n")) << log();
}

TEST_F(MovieTest, SpriteBodiesThatRunPastTheirDataEnd) {
  // A sprite whose length claims far more than the file holds, in a plain and a compressed movie.
  for (bool compressed : {false, true}) {
    host.lines.clear();
    SwfBitWriter w;
    // The sprite has neither a ShowFrame nor an End tag, and the movie adds none, so nothing but
    // the end of the data can stop the reading loop.
    w.tagHeader(kTagDefineSprite, 0x7FFFFFF0u).u16(1).u16(1).tag(kTagDoAction, {0});
    testing::SwfMovie movie;
    movie.tags = w;
    movie.addEndTag = false;
    Bytes file = movie.build(compressed);
    MovieDefImpl* def = read(file);
    auto* sprite = static_cast<SpriteDefinition*>(def->getCharacterDef(1));
    ASSERT_NE(sprite, nullptr);
    // The action that came before the data ran out is kept in frame 0; the false length does not
    // discard it.
    EXPECT_EQ(sprite->getPlaylist(0)->size(), 1);
  }
  // A broken zlib stream under the sprite: inflation stops, the loop ends.
  SwfBitWriter w;
  // The declared length is far beyond the 51 short action tags that follow, so the reader is still
  // inside the sprite when the damaged bytes come.
  w.tagHeader(kTagDefineSprite, 100000).u16(1).u16(1).tag(kTagDoAction, {0});
  for (int i = 0; i < 50; ++i) w.tag(kTagDoAction, {0});
  testing::SwfMovie movie;
  movie.tags = w;
  Bytes file = movie.build(true);
  // Bytes 0 to 7 are the plain movie header. Starting at 30 leaves the beginning of the zlib
  // stream intact, so inflation starts properly and breaks in the middle.
  for (size_t i = 30; i < file.size(); ++i) file[i] ^= 0x5A;
  MovieDefImpl* def = read(file);
  // What counts is that read returns at all; how much of the sprite survives is left open.
  EXPECT_NE(def, nullptr);
}

TEST_F(MovieTest, TagsClaimingMoreThanTheFileHoldsEndWithTheData) {
  // Each tag's length claims about 2 GB in a compressed movie whose header claims as much: the
  // inflater runs dry long before, and loading ends in bounded time and memory.
  struct Case {
    const char* why;
    int tag;
    Bytes start;
  };
  const Bytes zlibStart = testing::zlibCompress(Bytes(64, 9));
  // The declared 4 x 4 image at four bytes a pixel needs 64 bytes, which is what zlibStart holds,
  // but only the first ten bytes of that stream are added.
  Bytes lossless = SwfBitWriter().u16(1).u8(5).u16(4).u16(4).bytes();
  lossless.insert(lossless.end(), zlibStart.begin(), zlibStart.begin() + 10);
  const std::vector<Case> cases = {
      {"a lossless bitmap", kTagDefineBitsLossless2, lossless},
      {"a sound", kTagDefineSound, testing::defineSoundBody(2, 3, 3, true, false, 4, {1, 2, 3, 4})},
      {"a bytecode block", kTagDoAbc, testing::abcTagBody(testing::writeAbc(testing::AbcFile{}), "x", 0)},
      {"an action block", kTagDoAction, {0x96, 0xFF, 0xFF, 1}},
      {"scene and label counts", kTagDefineSceneAndFrameLabelData, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 'a', 0}},
      {"an export count", kTagExportAssets, {0xFF, 0xFF, 1, 0, 'a', 0}},
      {"a symbol class count", kTagSymbolClass, {0xFF, 0xFF, 1, 0, 'a', 0}},
  };
  for (const Case& c : cases) {
    // The sound case expects exactly one sound, so those of earlier cases must be gone.
    sound.sounds.clear();
    SwfBitWriter w;
    w.tagHeader(c.tag, 0x7FFFFF00u).raw(c.start);
    testing::SwfMovie movie;
    movie.tags = w;
    movie.addEndTag = false;
    Bytes file = movie.build(true);
    // Bytes 4 to 7 hold the file length. This makes it 0x7F7F7F7F, or 2,139,062,143 bytes, so a
    // check of the tag against the header's length alone would let about 2 GB through.
    for (int i = 4; i < 8; ++i) file[i] = 0x7F;
    MovieDefImpl* def = read(file);
    EXPECT_EQ(def->getFrameCount(), 1) << c.why;
    if (c.tag == kTagDefineSound) {
      ASSERT_EQ(sound.sounds.size(), 1u) << c.why;
      EXPECT_EQ(sound.sounds[0].data, (Bytes{1, 2, 3, 4})) << c.why << ": what arrived";
    }
    // The block must be cut to the bytes that arrived. Its size is compared with a freshly written
    // empty block, so the check follows the writer when its output changes.
    if (c.tag == kTagDoAbc) {
      ASSERT_EQ(def->abcCount(), 1) << c.why;
      EXPECT_EQ(def->getAbc(0)->size(), static_cast<int>(testing::writeAbc(testing::AbcFile{}).size())) << c.why;
    }
  }
}

// A sprite made without a movie has no tags to read, yet its frame still holds one entry. That
// entry must run with a null argument and must not count as an action.
TEST_F(MovieTest, RunTimeSpritesHaveOneInertFrame) {
  smart_ptr<SpriteDefinition> sprite = new SpriteDefinition(player.get(), nullptr);
  EXPECT_EQ(sprite->getFrameCount(), 1);
  EXPECT_EQ(sprite->loadingFrame(), 1);
  ASSERT_EQ(sprite->getPlaylist(0)->size(), 1);
  ExecuteTag* tag = (*sprite->getPlaylist(0))[0];
  tag->execute(nullptr);
  EXPECT_FALSE(tag->isActionTag());
  smart_ptr<SpriteDefinition> other = new SpriteDefinition(player.get(), nullptr);
  EXPECT_EQ((*other->getPlaylist(0))[0], tag) << "one shared tag";
  // This releases the definition from which the shared tag was first taken, while the second one
  // stays alive.
  sprite = nullptr;
  EXPECT_EQ((*other->getPlaylist(0))[0], tag) << "and it outlives its definitions";
}

// ---- sounds

std::vector<int16_t> tone(int frames, bool stereo, double hz, int rate) {
  // Stereo samples are interleaved, and the second channel differs in pitch and loudness: for 440
  // Hz it runs at 660 Hz with peak 8000 against 12000. Swapped or duplicated channels therefore
  // cannot compare equal.
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    samples.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * t)));
    if (stereo) samples.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * 1.5 * t)));
  }
  return samples;
}

// Reads the bytes as 16-bit samples in the machine's own order. Copying avoids reading through a
// misaligned pointer, and an odd last byte is dropped: 7 bytes give 3 samples.
std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// SWF ADPCM comes in packets of 4096 samples per channel, so each length here crosses a packet
// border: 9000 needs three packets, and 4097 leaves a single sample for the second.
TEST_F(MovieTest, AdpcmSoundsDecodeToSixteenBitSamples) {
  struct Case {
    int bits;
    bool stereo;
    int frames;
  };
  for (const Case& c : std::vector<Case>{{2, false, 5000}, {3, false, 5000}, {4, false, 9000}, {5, false, 5000},
                                         {4, true, 5000}, {5, true, 4097}}) {
    sound.sounds.clear();
    const std::vector<int16_t> input = tone(c.frames, c.stereo, 440, 22050);
    // The encoder yields the packed bytes and also its own reconstruction of them in decoded. The
    // coding loses detail, so the loader is held to that reconstruction and not to the input.
    testing::SwfAdpcmEncoder encoder(input, c.bits, c.stereo);
    SwfBitWriter w;
    w.tag(kTagDefineSound, testing::defineSoundBody(3, 1, 2, true, c.stereo, static_cast<uint32_t>(c.frames), encoder.bytes()));
    MovieDefImpl* def = readTags(w);
    ASSERT_NE(def->getSoundSample(3), nullptr);
    ASSERT_EQ(sound.sounds.size(), 1u);
    const auto& made = sound.sounds[0];
    EXPECT_EQ(made.format, SoundHandler::kFormatNative16);
    EXPECT_EQ(made.sampleRate, 22050);
    EXPECT_EQ(made.stereo, c.stereo);
    EXPECT_EQ(made.sampleCount, c.frames);
    // Two bytes a sample and channel: 4097 stereo frames make 16,388 bytes.
    EXPECT_EQ(made.data.size(), static_cast<size_t>(c.frames) * (c.stereo ? 4 : 2));
    EXPECT_EQ(asSamples(made.data), encoder.decoded) << c.bits << " bits, stereo " << c.stereo;
    // Codes of two or three bits are too coarse to be held to this bound. The index below runs
    // over interleaved samples, so skipping 100 means 50 frames in stereo.
    if (c.bits >= 4) {
      double error = 0;
      // After the step size has grown to the tone's slope.
      for (size_t i = 100; i < input.size(); ++i) error = std::max(error, std::abs(double(input[i]) - encoder.decoded[i]));
      EXPECT_LT(error, 2000) << "the encoder follows the tone";
    }
  }
}

// The rows pin down which formats are converted and which pass through, and that the sample count
// handed on fits the data. In the last row ten bytes are 80 bits; at two bits for each of two
// channels that is at most 20 samples, or 80 bytes once decoded.
TEST_F(MovieTest, SoundFormatsAndBounds) {
  struct Case {
    const char* why;
    Bytes body;
    int format;
    int sampleCount;
    size_t bytes;
    const char* message;
  };
  const Bytes pcm = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<Case> cases = {
      {"16-bit little-endian becomes format 7", testing::defineSoundBody(3, 3, 3, true, false, 4, pcm), 7, 4, 8, nullptr},
      {"8-bit little-endian stays format 3", testing::defineSoundBody(3, 3, 1, false, false, 8, pcm), 3, 8, 8, nullptr},
      {"MP3 is passed on", testing::defineSoundBody(3, 2, 2, true, true, 1152, pcm), 2, 1152, 8, nullptr},
      {"ADPCM of no samples", testing::defineSoundBody(3, 1, 0, true, false, 0, {}), 7, 0, 0, nullptr},
      {"an ADPCM count the data cannot hold is bounded",
       testing::defineSoundBody(3, 1, 0, true, true, 0xFFFFFFFFu, Bytes{0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 7, 20, 80,
       "claims 4294967295 samples"},
  };
  for (const Case& c : cases) {
    sound.sounds.clear();
    host.lines.clear();
    SwfBitWriter w;
    w.tag(kTagDefineSound, c.body);
    readTags(w);
    ASSERT_EQ(sound.sounds.size(), 1u) << c.why;
    EXPECT_EQ(sound.sounds[0].format, c.format) << c.why;
    EXPECT_EQ(sound.sounds[0].sampleCount, c.sampleCount) << c.why;
    EXPECT_EQ(sound.sounds[0].data.size(), c.bytes) << c.why;
    // Rows without a message leave the log unchecked.
    if (c.message) {
      EXPECT_EQ(countLogged(c.message), 1) << c.why << log();
    }
  }
}

TEST_F(MovieTest, StartSoundsPlayAndStopWhenTheirFrameRuns) {
  SwfBitWriter w;
  w.tag(kTagDefineSound, testing::defineSoundBody(3, 3, 3, true, false, 1, {0, 0}));
  testing::SoundInfo looped;
  looped.loops = 3;
  looped.inPoint = looped.outPoint = true;
  // One envelope point: position 44 and both levels packed in a word. The low half, 200, is
  // expected as level1.
  looped.envelope = {44, (100u << 16) | 200u};
  testing::SoundInfo stop;
  stop.stop = true;
  w.tag(kTagStartSound, testing::startSoundBody(3, looped));
  w.tag(kTagStartSound, testing::startSoundBody(3, stop));
  // Sound 77 was never defined. The tag is reported and adds nothing to the frame, which is why
  // the frame holds two entries and not three.
  w.tag(kTagStartSound, testing::startSoundBody(77, stop));
  MovieDefImpl* def = readTags(w);
  EXPECT_TRUE(logged("start_sound_loader: sound_id 77 is not defined\n"));
  const array<ExecuteTag*>* frame = def->getPlaylist(0);
  ASSERT_EQ(frame->size(), 2);
  auto* first = static_cast<start_sound_tag*>((*frame)[0]);
  ASSERT_EQ(first->envelope.size(), 1);
  EXPECT_EQ(first->envelope[0].mark44, 44u);
  EXPECT_EQ(first->envelope[0].level1, 200);
  // Nothing is played while loading; the calls come only when the frame's tags are executed, in
  // file order.
  for (ExecuteTag* tag : *frame) tag->execute(nullptr);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"play 0 3", "stop 0"}));
  // Dropping the fixture's references frees the definition with its samples, so def, frame and
  // first must not be used after this.
  held.clear();
  EXPECT_EQ(sound.calls.back(), "delete 0") << "the sample releases its sound";
}

// The handler is removed before the movie is read, so every sound tag takes the path without one:
// no sample, no frame entry, no stream handle and not one log line.
TEST_F(MovieTest, WithoutASoundHandlerSoundsAreSkippedQuietly) {
  setSoundHandler(nullptr);
  SwfBitWriter w;
  w.tag(kTagDefineSound, testing::defineSoundBody(3, 3, 3, true, false, 1, {0, 0}));
  w.tag(kTagStartSound, testing::startSoundBody(3, {}));
  w.tag(kTagSoundStreamHead2, {0, 0x2E, 0x10, 0}).tag(kTagSoundStreamBlock, {1, 2});
  MovieDefImpl* def = readTags(w);
  EXPECT_EQ(def->getSoundSample(3), nullptr);
  EXPECT_EQ(def->getPlaylist(0)->size(), 0);
  EXPECT_EQ(def->streamSoundHandle, -1);
  EXPECT_EQ(host.lines.size(), 0u) << log();
}

TEST_F(MovieTest, StreamSoundsGatherTheirBlocks) {
  SwfBitWriter w;
  // MP3, 22050 Hz, stereo, 2205 samples a frame, a latency seek.
  w.tag(kTagSoundStreamHead2, SwfBitWriter().u8(0).ub(2, 4).ub(2, 2).ub(1, 1).ub(1, 1).u16(2205).u16(0).bytes());
  // The first frame is shown without a block, so the stream must be recorded as starting at frame
  // 1 and not at 0.
  w.u16(kTagShowFrame << 6);
  w.tag(kTagSoundStreamBlock, SwfBitWriter().u16(2205).u16(0).raw({0xFF, 0xFB, 1}).bytes()).u16(kTagShowFrame << 6);
  w.tag(kTagSoundStreamBlock, SwfBitWriter().u16(2205).u16(0).raw({2, 3}).bytes()).u16(kTagShowFrame << 6);
  MovieDefImpl* def = readTags(w, 3);
  ASSERT_EQ(sound.sounds.size(), 1u);
  EXPECT_EQ(sound.sounds[0].format, 2);
  EXPECT_EQ(sound.sounds[0].sampleRate, 22050);
  // This is the per-frame count from the stream head, not the 4410 samples that the two blocks add
  // up to.
  EXPECT_EQ(sound.sounds[0].sampleCount, 2205);
  EXPECT_TRUE(sound.sounds[0].stereo);
  // Each block starts with a sample count and a seek value, two bytes each. Those four bytes are
  // removed and the rest joined in order.
  EXPECT_EQ(sound.sounds[0].data, (std::vector<uint8_t>{0xFF, 0xFB, 1, 2, 3}));
  EXPECT_EQ(def->streamSoundStartFrame, 1);
}

// ---- actions and video

TEST_F(MovieTest, ActionBlocksAreKeptAsWritten) {
  struct Case {
    const char* why;
    Bytes body;
    Bytes kept;
  };
  const std::vector<Case> cases = {
      {"the end code alone", {0}, {0}},
      {"0x96 with length 0", {0x96, 0, 0, 0}, {0x96, 0, 0, 0}},
      {"a record with data", {0x96, 2, 0, 7, 8, 0x07, 0}, {0x96, 2, 0, 7, 8, 0x07, 0}},
      {"no end code: the block ends with its tag", {0x07, 0x06}, {0x07, 0x06}},
      {"a record longer than its tag", {0x96, 9, 0, 1}, {0x96, 9, 0, 1}},
  };
  for (const Case& c : cases) {
    SwfBitWriter w;
    // A second action tag follows every case. Finding it as the second entry shows that an
    // overlong record or a missing end code did not run into the next tag.
    w.tag(kTagDoAction, c.body).tag(kTagDoAction, {0x55, 0});
    MovieDefImpl* def = readTags(w);
    ASSERT_EQ(def->getPlaylist(0)->size(), 2) << c.why;
    auto* action = static_cast<do_action*>((*def->getPlaylist(0))[0]);
    const membuf& bytes = action->buffer.bytes();
    EXPECT_EQ(Bytes(bytes.data(), bytes.data() + bytes.size()), c.kept) << c.why;
    // The 8-byte file header, then 13 bytes of movie header, then a two-byte short tag header. The
    // 13 are a 9-byte rectangle (5 + 4 * 15 = 65 bits for a width of 9600 twips), the rate and the
    // frame count.
    EXPECT_EQ(action->numericQuery(), 8 + 13 + 2) << c.why << ": the file position of the block";
  }
  SwfBitWriter init;
  // The first two bytes are the sprite id, 5 in little-endian order; only the remaining two belong
  // to the action buffer.
  init.tag(kTagDoInitAction, {5, 0, 0x07, 0});
  MovieDefImpl* def = readTags(init, 1, true);
  EXPECT_TRUE(def->hasInitActions());
  ASSERT_EQ(def->getInitActions(0)->size(), 1);
  auto* action = static_cast<do_action*>((*def->getInitActions(0))[0]);
  EXPECT_EQ(action->spriteId, 5);
  EXPECT_EQ(action->buffer.bytes().size(), 2);
  // The extra 2 is the sprite id before the actions. The position counts uncompressed bytes, so it
  // does not depend on how well the movie packs.
  EXPECT_EQ(action->numericQuery(), 8 + 13 + 2 + 2) << "compressed movies count the header";
}

// Weighting the first argument by ten makes the order visible: 4 and 2 give 42, but 24 if they
// arrive swapped.
void answerSum(const FunctionCall& call) {
  call.result->setNumber(call.arg(0).toNumber() * 10 + call.arg(1).toNumber());
}

TEST_F(MovieTest, MethodsAreCalledByName) {
  smart_ptr<ASObject> object = new ASObject(player.get());
  ASValue native;
  native.setCppFunction(answerSum);
  object->setMember(StringI("sum"), native);
  object->setMember(StringI("notAFunction"), ASValue(3.0));
  ASEnvironment env(player.get());
  const ASValue args[2] = {ASValue(4.0), ASValue(2.0)};
  ASValue result;
  callMethodByName(&result, &env, object.get(), "sum", args, 2);
  EXPECT_EQ(result.toNumber(), 42) << "the first argument on top of the stack";
  EXPECT_EQ(env.stackSize(), 0) << "the arguments are popped";
  // The same result object is used again, so it still holds 42 here; a call that finds no function
  // must overwrite it with undefined.
  callMethodByName(&result, &env, object.get(), "notAFunction", args, 2);
  EXPECT_TRUE(result.isUndefined());
  callMethodByName(&result, &env, object.get(), "absent", nullptr, 0);
  EXPECT_TRUE(result.isUndefined());
}

TEST_F(MovieTest, VideoStreamsAndTheirFrames) {
  SwfBitWriter w;
  // The flag byte is 00000 10 1: five unused bits, deblocking 2, smoothing on. The codec number
  // follows in its own byte.
  w.tag(kTagDefineVideoStream, SwfBitWriter().u16(4).u16(10).u16(64).u16(48).ub(0, 5).ub(2, 2).ub(1, 1).u8(2).bytes());
  w.tag(kTagVideoFrame, SwfBitWriter().u16(4).u16(3).raw({1, 2, 3}).bytes());
  // Frame 60 lies past the ten declared frames, and the next tag names stream 99, which does not
  // exist. Both have to be passed over without harming stream 4.
  w.tag(kTagVideoFrame, SwfBitWriter().u16(4).u16(60).bytes());
  w.tag(kTagVideoFrame, SwfBitWriter().u16(99).u16(0).bytes());
  MovieDefImpl* def = readTags(w);
  CharacterDef* found = def->getCharacterDef(4);
  ASSERT_TRUE(found && found->is(kClassVideoStreamDef));
  auto* video = static_cast<VideoStreamDef*>(found);
  EXPECT_EQ(video->frameCount(), 10);
  EXPECT_EQ(video->width, 64);
  EXPECT_EQ(video->height, 48);
  EXPECT_EQ(video->deblocking, 2);
  EXPECT_TRUE(video->smoothing);
  EXPECT_EQ(video->codec, 2);
  // Frame 3 has its data and is no longer pending, while frame 4, which got none, still is.
  EXPECT_FALSE(video->framePending(3));
  EXPECT_TRUE(video->framePending(4));
}

}  // namespace
}  // namespace flinta
