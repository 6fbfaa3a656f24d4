// Writes the seeds of the video fuzz target: a video stream body with frame numbers, and the
// start of an FLV file.

#include "cmake/fuzz_seeds.h"
#include "data/writers/swf_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  flinta::testing::SwfBitWriter body;
  // 10 frames of 64 by 48, deblocking 1 and smoothing, codec 2 (Sorenson H.263), frames 0 to 3.
  body.u16(10).u16(64).u16(48).u8(0x03).u8(2);
  for (uint32_t frame = 0; frame < 4; ++frame) body.u16(frame);
  folder.Write("video_stream.bin", body.bytes());
  folder.Write("header.flv", {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0});
}

}  // namespace kovo::fuzz
