// Writes the seed movies of the movie reader's fuzz target with the tests' SWF writer.

#include <cmath>

#include "cmake/fuzz_seeds.h"
#include "libs/flinta/tag_loaders.h"
#include "data/writers/swf_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using namespace flinta;
  using namespace flinta::testing;
  SwfBitWriter sprite;
  sprite.tag(kTagFrameLabel, SwfBitWriter().string("loop").bytes()).tag(kTagDoAction, {0x96, 1, 0, 7, 0});
  // A tag header holds the code above a six-bit length, so the shift alone writes a ShowFrame of
  // length 0. The two here match the frame count of 2 given to sprite 1 below, and the final zero
  // ends the tag list.
  sprite.u16(kTagShowFrame << 6).tag(kTagDefineSprite, spriteBody(9, 1, {})).u16(kTagShowFrame << 6).u16(0);
  std::vector<int16_t> samples;
  for (int i = 0; i < 300; ++i) samples.push_back(static_cast<int16_t>(9000 * std::sin(i * 0.2)));
  SwfAdpcmEncoder adpcm(samples, 4, true);

  SwfMovie movie;
  movie.frameCount = 2;
  SwfBitWriter& w = movie.tags;
  w.tag(kTagFileAttributes, {0x18, 0, 0, 0});
  w.tag(kTagDefineSprite, spriteBody(1, 2, sprite.bytes()));
  w.tag(kTagDefineBitsLossless2, losslessBody(2, 5, 2, 1, {0, 10, 10, 10, 128, 64, 64, 64}));
  // Two three-byte palette colours come first, then one row of indices 1, 0, 5 padded to four
  // bytes. Index 5 lies beyond the two colours.
  w.tag(kTagDefineBitsLossless, losslessBody(3, 3, 3, 1, {9, 8, 7, 1, 2, 3, 1, 0, 5, 0}, 2));
  // Each row is one two-byte pixel padded to four bytes, so two rows take eight.
  w.tag(kTagDefineBitsLossless, losslessBody(4, 4, 1, 2, {0xFF, 0xFF, 0, 0, 0x1F, 0xF8, 0, 0}));
  w.tag(kTagNativeBitmap, nativeBitmapBody(5, 2, 1, true, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
  w.tag(kTagDefineBitsJpeg2, {6, 0, 0xFF, 0xD8});
  // The 300 interleaved values are 150 stereo pairs, hence the count of 150.
  w.tag(kTagDefineSound, defineSoundBody(7, 1, 2, true, true, 150, adpcm.bytes()));
  w.tag(kTagDefineSound, defineSoundBody(8, 3, 3, true, false, 4, {1, 2, 3, 4, 5, 6, 7, 8}));
  SoundInfo info;
  info.loops = 2;
  info.envelope = {44, 0x00640064};
  w.tag(kTagStartSound, startSoundBody(7, info));
  // The bit fields take 4 + 2 + 1 + 1 bits, one whole byte, so the next u16 starts on a byte
  // boundary.
  w.tag(kTagSoundStreamHead2, SwfBitWriter().u8(0).ub(2, 4).ub(2, 2).ub(1, 1).ub(1, 1).u16(2205).u16(0).bytes());
  w.tag(kTagSoundStreamBlock, SwfBitWriter().u16(2205).u16(0).raw({0xFF, 0xFB, 1}).bytes());
  w.tag(kTagExportAssets, namedIdsBody({{1, "Clip"}, {2, "Picture"}, {7, "Beep"}}));
  w.tag(kTagImportAssets, importAssetsBody("Lib/Other.swf", {{20, "Button"}}));
  w.tag(kTagSymbolClass, namedIdsBody({{0, "boot_1"}, {2, "PictureClass"}}));
  // One scene at frame 0, then one label at frame 1; frames count from zero, so "go" marks the
  // second.
  w.tag(kTagDefineSceneAndFrameLabelData, SwfBitWriter().encodedU32(1).encodedU32(0).string("Scene1").encodedU32(1).encodedU32(1).string("go").bytes());
  w.tag(kTagDefineVideoStream, SwfBitWriter().u16(10).u16(4).u16(64).u16(48).u8(3).u8(2).bytes());
  // Stream id 10 and frame number 1, both little-endian, then a single data byte.
  w.tag(kTagVideoFrame, {10, 0, 1, 0, 9});
  // The block ends right after its four version bytes, with no constant pool.
  w.tag(kTagDoAbc, SwfBitWriter().u32(1).string("frame1").raw({0x10, 0x00, 0x2E, 0x00}).bytes());
  w.tag(kTagDoInitAction, {1, 0, 0x07, 0});
  w.tag(kTagFrameLabel, SwfBitWriter().string("first").bytes()).u16(kTagShowFrame << 6);
  w.tag(kTagDoAction, {0x07, 0}).u16(kTagShowFrame << 6);
  folder.Write("movie_fws.swf", movie.build(false));
  folder.Write("movie_cws.swf", movie.build(true));

  // A timeline of control tags: places (all three tags, clip actions), moves, a replace and
  // removes over three frames, and the background colour.
  SwfMovie timeline;
  timeline.frameCount = 3;
  SwfBitWriter& t = timeline.tags;
  SwfBitWriter inner;
  inner.u16(kTagShowFrame << 6).u16(0);
  t.tag(kTagDefineSprite, spriteBody(1, 1, inner.bytes())).tag(kTagDefineSprite, spriteBody(2, 1, inner.bytes()));
  t.tag(kTagSetBackgroundColor, setBackgroundColorBody(1, 2, 3));
  PlaceTag first;
  first.depth = 1;
  first.characterId = 1;
  first.hasMatrix = true;
  first.matrix.translateX = 40;
  first.hasName = true;
  first.name = "one";
  first.hasClipActions = true;
  // Bit 17 does not fit the 16-bit event flags of old movies, so the version passed is 10. That
  // key event also carries a key code, 65; -1 means none.
  first.clipActions = clipActionsBody(10, {{0x3, -1, {0x07, 0}, -1}, {1u << 17, 65, {0}, -1}});
  t.tag(26, placeObjectBody(first));
  PlaceTag old;
  old.type = 4;
  old.depth = 4096;
  old.characterId = 2;
  t.tag(4, placeObjectBody(old));
  PlaceTag third;
  third.type = 70;
  third.depth = 3;
  third.characterId = 2;
  third.className = "Clip";
  third.blendMode = 2;
  third.cacheAsBitmap = true;
  t.tag(70, placeObjectBody(third)).u16(kTagShowFrame << 6);
  // With the move flag and no character id, the tag changes what already stands at depth 1.
  PlaceTag move;
  move.move = true;
  move.depth = 1;
  move.hasMatrix = true;
  move.matrix.translateY = 20;
  move.ratio = 100;
  t.tag(26, placeObjectBody(move));
  // The copy keeps the move flag, matrix and ratio; adding a character id makes it a replace at
  // depth 3, which the first frame filled.
  PlaceTag replace = move;
  replace.characterId = 2;
  replace.depth = 3;
  t.tag(26, placeObjectBody(replace)).tag(28, removeObjectBody(4096)).u16(kTagShowFrame << 6);
  // Tag 5 names the character as well as the depth, tag 28 the depth alone. Depth 4096 went in the
  // frame before, so the last frame ends empty and a goto back to the first has to place
  // everything again.
  t.tag(5, removeObjectBody(3, 2)).tag(28, removeObjectBody(1)).u16(kTagShowFrame << 6);
  folder.Write("timeline_fws.swf", timeline.build(false));
}

}  // namespace kovo::fuzz
