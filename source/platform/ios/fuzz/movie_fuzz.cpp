// Fuzz target: any bytes given to the movie decoder open and decode, or fail, without crashing,
// leaking or hanging. The work per input is bounded as the player bounds it: pictures are taken
// one at a time and sound only a little ahead.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/platform/ios/movie_decoder.h"

namespace {
constexpr int kMaxPictures = 48;
constexpr double kMaxSoundSeconds = 4.0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::ios::MovieDecoder decoder;
  decoder.SetAudioFormat({22050, 2});
  if (!decoder.OpenMemory(data, size, "fuzz input")) return 0;
  kovo::ios::MovieFrame frame;
  std::vector<int16_t> sound;
  for (int i = 0; i < kMaxPictures; ++i) {
    decoder.DecodeAudioUntil(static_cast<double>(i) * kMaxSoundSeconds / kMaxPictures);
    decoder.TakeAudio(&sound);
    sound.clear();
    if (!decoder.NextVideoFrame(&frame) && !decoder.HasAudio()) break;
    if (decoder.IsFinished()) break;
  }
  return 0;
}
