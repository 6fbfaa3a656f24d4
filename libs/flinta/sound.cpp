/*
 * Reads a movie's sound tags while it loads, hands their data to the installed handler, and later
 * starts or stops those sounds from the timeline. An event sound goes through defineSoundLoader,
 * which decodes ADPCM itself, and is looked up by id when a start tag is loaded. A streamed sound
 * is created empty by its head tag and filled block by block, with its handle, format and start
 * frame kept on the movie definition. Without an enabled handler no sound is registered, and the
 * stream loaders leave the definition unchanged.
 */
#include "libs/flinta/sound.h"

#include <algorithm>
#include <cstring>

#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

SoundHandler* installedHandler = nullptr;

// The largest decoded sound a DefineSound tag may ask for.
constexpr int64_t kMaxDecodedBytes = int64_t{64} << 20;
constexpr int kAdpcmBlockSamples = 4096;

// Indexed by ChannelState::index, which the block header and decodeCode both keep within 0 to 88.
constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndex2[2] = {-1, 2};
constexpr int kIndex3[4] = {-1, -1, 2, 4};
constexpr int kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Indexed by code size minus 2. A table needs half as many entries as there are codes, because the
// sign bit is masked off first: 3-bit codes use 4 entries.
constexpr const int* kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

// Most significant bit first; reads past the end give zeros and set the exhausted flag.
class BitReader {
 public:
  BitReader(const uint8_t* data, int size) : data_(data), bitCount_(int64_t{size} * 8) {}
  uint32_t read(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
      value <<= 1;
      if (position_ < bitCount_) value |= (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
      // Advances past the end too, so exhausted() can tell a short read from data used up exactly,
      // and left() can turn negative.
      ++position_;
    }
    return value;
  }
  bool exhausted() const { return position_ > bitCount_; }
  int64_t left() const { return bitCount_ - position_; }

 private:
  const uint8_t* data_;
  int64_t bitCount_;
  int64_t position_ = 0;
};

struct ChannelState {
  int sample = 0;
  int index = 0;
};

// Each magnitude bit that is set adds the step, which is halved after every bit, and what remains
// of the step is added whatever the code. With 4 bits, index 0 and sample 0, code 5 adds 7, then
// 1, then 0: the sample becomes 8 and the index moves up by 4. Code 13 is the same with the sign
// bit set and gives -8.
int decodeCode(ChannelState* state, uint32_t code, int bits) {
  const uint32_t signMask = 1u << (bits - 1);
  int step = kStepTable[state->index];
  int difference = 0;
  for (uint32_t mask = signMask >> 1; mask; mask >>= 1) {
    if (code & mask) difference += step;
    step >>= 1;
  }
  difference += step;
  state->sample += (code & signMask) ? -difference : difference;
  state->sample = std::clamp(state->sample, -32768, 32767);
  state->index = std::clamp(state->index + kIndexTables[bits - 2][code & (signMask - 1)], 0, 88);
  return state->sample;
}

}  // namespace

void setSoundHandler(SoundHandler* handler) { installedHandler = handler; }
SoundHandler* soundHandler() { return installedHandler; }
SoundHandler* enabledSoundHandler() { return installedHandler && installedHandler->isEnabled() ? installedHandler : nullptr; }

SoundSample::~SoundSample() {
  // A negative handle stands for a sound the handler could not create, so there is nothing to
  // delete.
  if (installedHandler && handle_ >= 0) installedHandler->deleteSound(handle_);
}

bool SoundSample::is(int classId) const { return classId == kClassSoundSample || CharacterDef::is(classId); }

void start_sound_tag::execute(Character* sprite) {
  (void)sprite;
  SoundHandler* handler = soundHandler();
  if (!handler) return;
  if (stop) {
    handler->stopSound(handle);
  } else {
    handler->playSound(handle, loopCount);
  }
}

int soundSampleRate(int rateCode) {
  static constexpr int kRates[4] = {5512, 11025, 22050, 44100};
  return kRates[rateCode & 3];
}

// The result is an upper bound, since a block's first sample is counted as 2 bits as well: 100
// bytes of mono data give 798 / 2 + 1 = 400. defineSoundLoader limits the claimed count with it
// before memory is sized.
int64_t maxAdpcmSamples(int64_t size, bool stereo) {
  // Every sample takes at least 2 bits, the first of each block 22.
  const int64_t bits = size * 8 - 2;
  return bits <= 0 ? 0 : bits / (stereo ? 4 : 2) + 1;
}

bool decodeSwfAdpcm(const uint8_t* data, int size, int sampleCount, bool stereo, membuf* out) {
  const int channels = stereo ? 2 : 1;
  const int64_t bytes = int64_t{sampleCount} * channels * 2;
  // The size is compared in 64 bits, before it is narrowed to the int that resize takes.
  if (sampleCount < 0 || bytes > kMaxBlockBytes || !out->resize(static_cast<int>(bytes))) return false;
  if (bytes == 0) return true;
  // Data that ends early still counts as success, so whatever the loops below do not reach must
  // already be silence.
  std::memset(out->data(), 0, static_cast<size_t>(bytes));
  auto* samples = reinterpret_cast<int16_t*>(out->data());
  BitReader reader(data, size);
  const int bits = static_cast<int>(reader.read(2)) + 2;
  ChannelState state[2];
  int done = 0;
  while (done < sampleCount && reader.left() > 0) {
    for (int c = 0; c < channels; ++c) {
      state[c].sample = static_cast<int16_t>(reader.read(16));
      state[c].index = static_cast<int>(reader.read(6));
      state[c].index = std::min(state[c].index, 88);
      samples[done * channels + c] = static_cast<int16_t>(state[c].sample);
    }
    // A header cut short, such as padding bits after the last block, does not count as a sample.
    if (reader.exhausted()) break;
    ++done;
    for (int i = 1; i < kAdpcmBlockSamples && done < sampleCount; ++i) {
      // Stops unless a code for each channel is left, so a stereo pair is not half decoded.
      if (reader.left() < bits * channels) return true;
      for (int c = 0; c < channels; ++c) {
        samples[done * channels + c] = static_cast<int16_t>(decodeCode(&state[c], reader.read(bits), bits));
      }
      ++done;
    }
  }
  return true;
}


void defineSoundLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  int format = static_cast<int>(stream->readUInt(4));
  const int rate = soundSampleRate(static_cast<int>(stream->readUInt(2)));
  const bool sixteenBits = stream->readUInt(1) != 0;
  const bool stereo = stream->readUInt(1) != 0;
  uint32_t sampleCount = stream->readU32();
  SoundHandler* handler = enabledSoundHandler();
  // The id stays undefined in this case, which is why startSoundLoader reports a missing sound
  // only while a handler is enabled.
  if (!handler) return;
  membuf data;
  if (!readTagRest(stream, &data)) {
    logError("define_sound_loader: sound %d of %d bytes cannot be held\n", id, stream->getTagEndPosition());
    return;
  }
  membuf decoded;
  membuf* handed = &data;
  if (format == SoundHandler::kFormatAdpcm) {
    // The cap is in samples per channel: 64 MiB at 4 bytes a pair is 16777216 for stereo and twice
    // that for mono. Both fit the int that the decoder takes.
    const int64_t cap = kMaxDecodedBytes / ((stereo ? 2 : 1) * 2);
    const int64_t bound = std::min(maxAdpcmSamples(data.size(), stereo), cap);
    if (int64_t{sampleCount} > bound) {
      logError("define_sound_loader: sound %d claims %u samples; its data holds at most %lld\n", id, sampleCount,
               static_cast<long long>(bound));
      sampleCount = static_cast<uint32_t>(bound);
    }
    if (!decodeSwfAdpcm(data.data(), data.size(), static_cast<int>(sampleCount), stereo, &decoded)) {
      logError("define_sound_loader: sound %d cannot be decoded\n", id);
      return;
    }
    handed = &decoded;
    format = SoundHandler::kFormatNative16;
  } else if (format == SoundHandler::kFormatLittleEndian && sixteenBits) {
    format = SoundHandler::kFormatNative16;
  }
  // The data lies in one of the two local buffers, so the handler has to copy it during this call.
  const int handle = handler->createSound(handed->data(), handed->size(), static_cast<int>(std::min<uint32_t>(sampleCount, INT32_MAX)),
                                          format, rate, stereo);
  smart_ptr<SoundSample> sample = new SoundSample(definition->getPlayer(), handle);
  definition->addSoundSample(id, sample.get());
}

void startSoundLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  SoundSample* sample = definition->getSoundSample(id);
  if (!sample) {
    if (enabledSoundHandler()) logError("start_sound_loader: sound_id %d is not defined\n", id);
    return;
  }
  Player* player = definition->getPlayer();
  if (!player) return;
  start_sound_tag* tag = newPermanent<start_sound_tag>(player->permanentAllocator());
  if (!tag) return;
  // The flags come in the reverse order of their fields: the in point is read first and the
  // envelope last. The in and out points are not kept, but they must be read to reach the loop
  // count.
  stream->readUInt(2);
  tag->stop = stream->readUInt(1) != 0;
  stream->readUInt(1);
  const bool hasEnvelope = stream->readUInt(1) != 0;
  const bool hasLoops = stream->readUInt(1) != 0;
  const bool hasOutPoint = stream->readUInt(1) != 0;
  const bool hasInPoint = stream->readUInt(1) != 0;
  if (hasInPoint) stream->readU32();
  if (hasOutPoint) stream->readU32();
  if (hasLoops) tag->loopCount = stream->readU16();
  if (hasEnvelope) {
    const int points = stream->readU8();
    // The count byte can claim up to 255 points, so the end of the tag bounds the loop as well.
    for (int i = 0; i < points && stream->getPosition() < stream->getTagEndPosition(); ++i) {
      sound_envelope point;
      point.mark44 = stream->readU32();
      point.level0 = stream->readU16();
      point.level1 = stream->readU16();
      tag->envelope.push_back(point);
    }
  }
  tag->handle = sample->handle();
  definition->addExecuteTag(tag);
}

void soundStreamHeadLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  stream->readU8();
  const int format = static_cast<int>(stream->readUInt(4));
  const int rate = soundSampleRate(static_cast<int>(stream->readUInt(2)));
  stream->readUInt(1);
  const bool stereo = stream->readUInt(1) != 0;
  const int sampleCount = stream->readU16();
  if (format == SoundHandler::kFormatMp3) stream->readS16();
  SoundHandler* handler = enabledSoundHandler();
  if (!handler) return;
  // The sound starts without data, which soundStreamBlockLoader appends. A negative handle makes
  // that loader skip its blocks.
  definition->streamSoundHandle = handler->createSound(nullptr, 0, sampleCount, format, rate, stereo);
  definition->streamSoundFormat = format;
}

void soundStreamBlockLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  if (definition->streamSoundHandle < 0) return;
  SoundHandler* handler = enabledSoundHandler();
  if (!handler) return;
  // Set by the first block alone. Sprite::executeFrameTags restarts the stream when the timeline
  // runs that frame.
  if (definition->streamSoundStartFrame < 0) definition->streamSoundStartFrame = definition->loadingFrame();
  // MP3 blocks open with two 16-bit fields that are not audio data, so they are kept from the
  // handler.
  if (definition->streamSoundFormat == SoundHandler::kFormatMp3) {
    stream->readU16();
    stream->readU16();
  }
  membuf data;
  if (!readTagRest(stream, &data)) return;
  if (data.size() > 0) handler->appendSound(definition->streamSoundHandle, data.data(), data.size());
}

}  // namespace flinta
