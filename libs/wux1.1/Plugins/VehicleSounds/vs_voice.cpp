/*
 * Plays mono 16-bit recordings from a sound package by decoding them into a ring of buffers,
 * resampling them and adding them to a shared mix. Refilling decodes into buffers marked empty.
 * Rendering consumes the filled ones and hands them back, so the empty flag decides which side may
 * touch a buffer. The decoder lock covers decoding and rewinding, the flag lock covers the flags
 * and the end mark, and where both are needed the decoder lock is taken first. The RPM and event
 * voices turn each block's record into a state, a pitch and a target gain before they render. A
 * start sound short enough for its ring is decoded whole and needs no refilling.
 */
#include "libs/wux1.1/Plugins/VehicleSounds/vs_voice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/wux1.1/src/wux_decoder_mpc8.h"
#include "libs/wux1.1/src/wux_decoder_mswav.h"
#include "libs/wux1.1/src/wux_decoder_native.h"
#include "libs/wux1.1/src/wux_decoder_raw.h"
#include "libs/wux1.1/src/wux_decoder_stbvorbis.h"
#include "libs/wux1.1/src/wux_kernels.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace wux::vs {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Gains are ramped as 32.32 fixed point: the Q14 gain sits in the high 32 bits, so a slow ramp
// still moves by fractions of a gain unit per sample.
constexpr int64_t kAccumulatorUnit = int64_t{1} << 32;
// The highest pitch and gain a voice is driven with (Q14 8.0 and 16.0).
constexpr double kMaxPitch = 8.0;
constexpr int32_t kMaxGain = 16 * kUnityQ14;
// A buffer of the ring never exceeds this (far above any real block).
constexpr double kMaxRingBytes = 16.0 * 1024 * 1024;

VSBufferPool* g_pool = nullptr;
Mutex g_poolGuard;

int32_t ToQ14Gain(double gain) {
  if (!(gain > 0.0)) return 0;
  return static_cast<int32_t>(std::min(gain, static_cast<double>(kMaxGain) / kUnityQ14) * kUnityQ14);
}

}  // namespace

// ---- buffer pool ------------------------------------------------------------------------------

VSBufferPool& VSBufferPool::GetInstance() {
  MutexLock lock(g_poolGuard);
  if (!g_pool) g_pool = new VSBufferPool();
  return *g_pool;
}

// Pointers handed out by Acquire die with the pool, so its users have to be done with them before
// this call.
void VSBufferPool::DestroyInstance() {
  MutexLock lock(g_poolGuard);
  delete g_pool;
  g_pool = nullptr;
}

// Frees every remaining buffer whatever its reference count.
VSBufferPool::~VSBufferPool() {
  for (auto& entry : buffers_) HostFree(entry.second.data);
}

// Returns the id of a zeroed buffer that already carries one reference, which the caller gives
// back with Release. A size of zero or less, or a failed allocation, gives -1.
int32_t VSBufferPool::CreateBuffer(int32_t bytes) {
  if (bytes <= 0) return -1;
  uint8_t* data = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(bytes), __FILE__, "VSBufferPool"));
  if (!data) return -1;
  std::memset(data, 0, static_cast<size_t>(bytes));
  MutexLock lock(lock_);
  const int32_t id = nextId_++;
  buffers_[id] = Buffer{data, 1};
  return id;
}

// Adds a reference, so the pointer stays valid until the matching Release. An unknown id returns
// null and changes nothing.
uint8_t* VSBufferPool::Acquire(int32_t id) {
  MutexLock lock(lock_);
  auto found = buffers_.find(id);
  if (found == buffers_.end()) return nullptr;
  ++found->second.references;
  return found->second.data;
}

// The last reference removes the entry under the lock, but the memory is freed after the lock is
// dropped, which keeps the allocator out of the locked section. Unknown ids are ignored.
void VSBufferPool::Release(int32_t id) {
  uint8_t* freed = nullptr;
  {
    MutexLock lock(lock_);
    auto found = buffers_.find(id);
    if (found == buffers_.end()) return;
    if (--found->second.references <= 0) {
      freed = found->second.data;
      buffers_.erase(found);
    }
  }
  HostFree(freed);
}

int32_t VSBufferPool::GetBufferCount() {
  MutexLock lock(lock_);
  return static_cast<int32_t>(buffers_.size());
}

int32_t VSBufferPool::GetReferenceCount(int32_t id) {
  MutexLock lock(lock_);
  auto found = buffers_.find(id);
  return found == buffers_.end() ? 0 : found->second.references;
}

// ---- segment cursors --------------------------------------------------------------------------

VSSegmentCursor::VSSegmentCursor(VSPackageReader* reader, const VSAudioSegment& segment, bool buffered)
    : reader_(reader), buffered_(buffered) {
  // Segment offsets count from the end of the package's description, so its length is added to get
  // a position in the file.
  base_ = static_cast<int64_t>(reader ? reader->GetDescriptionLength() : 0) + segment.dataOffset;
  size_ = segment.dataSize;
}

VSSegmentCursor::~VSSegmentCursor() { Close(); }

// Loads the whole segment into a pool buffer for a buffered cursor; an unbuffered one reads the
// file on demand and needs nothing here. If a step fails the cursor keeps no buffer, and Read then
// returns 0.
void VSSegmentCursor::Open() {
  if (!buffered_ || bufferId_ >= 0 || !reader_) return;
  const int32_t id = VSBufferPool::GetInstance().CreateBuffer(size_);
  if (id < 0) return;
  uint8_t* data = VSBufferPool::GetInstance().Acquire(id);
  VSBufferPool::GetInstance().Release(id);  // Acquire's extra reference; CreateBuffer's stays ours
  if (!data || reader_->ReadFileAt(base_, data, size_) != size_) {
    VSBufferPool::GetInstance().Release(id);
    return;
  }
  bufferId_ = id;
  buffer_ = data;
}

void VSSegmentCursor::Close() {
  if (bufferId_ >= 0) VSBufferPool::GetInstance().Release(bufferId_);
  bufferId_ = -1;
  buffer_ = nullptr;
}

int VSSegmentCursor::Seek(int32_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(position_) + offset; break;
    // A positive offset counts back from the end: with a size of 100, an offset of 10 lands on 90.
    case 2: target = static_cast<int64_t>(size_) - offset; break;  // as every stream of the engine
    default: return -1;
  }
  // The end itself is a valid position, from which Read returns 0. A rejected seek leaves the
  // position as it was.
  if (target < 0 || target > size_) return -1;
  position_ = static_cast<int32_t>(target);
  return 0;
}

int32_t VSSegmentCursor::Read(void* buffer, int32_t bytes) {
  if (!reader_ || bytes <= 0 || position_ >= size_) return 0;
  const int32_t count = std::min(bytes, size_ - position_);
  int32_t read;
  if (buffered_) {
    if (!buffer_) return 0;
    std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(count));
    read = count;
  } else {
    read = reader_->ReadFileAt(base_ + position_, buffer, count);
  }
  position_ += read;
  return read;
}

// Shares the other cursor's pool buffer by taking a further reference instead of loading the bytes
// again, and starts at position 0. The self check matters because Close would drop the buffer that
// is about to be acquired.
void VSSegmentCursor::CopyFrom(const VSSegmentCursor& other) {
  if (&other == this) return;
  Close();
  reader_ = other.reader_;
  base_ = other.base_;
  size_ = other.size_;
  buffered_ = other.buffered_;
  if (other.bufferId_ >= 0) {
    buffer_ = VSBufferPool::GetInstance().Acquire(other.bufferId_);
    if (buffer_) bufferId_ = other.bufferId_;
  }
  position_ = 0;
}

// ---- decoders ---------------------------------------------------------------------------------

DecoderInterface* CreateSegmentDecoder(const VSAudioSegment& segment) {
  switch (segment.codec) {
    case 0: {
      const AudioFormat format{1, segment.sampleRate, 16, segment.sampleCount};
      return CreateDecoderRaw(&format);
    }
    case 1:
    case 2:
    case 3: return CreateDecoderMSWav(nullptr);
    case 4: return CreateDecoderMPC8(nullptr);
    case 5: return CreateDecoderStbVorbis();
    case 6: return CreateDecoderNative(nullptr);
    default: return nullptr;
  }
}

void DestroyDecoder(DecoderInterface* decoder) { HostDelete(decoder); }

// ---- ring size --------------------------------------------------------------------------------

RingSize ComputeRingSize(const VoiceDescription& d) {
  const int64_t io = std::clamp<int64_t>(d.timing.ioDurationQ14, 0, kUnityQ14);
  const int64_t mixRate = std::max<int64_t>(1, d.timing.mixRate);
  const double ratio = static_cast<double>(d.segment.sampleRate) / static_cast<double>(mixRate);
  const int64_t samplesPerIo = ((io + 1) * mixRate) / kUnityQ14;
  const double blockBytes = 2.0 * static_cast<double>(samplesPerIo) + 2.0;
  double bytes;
  if (d.ownerKind == kOwnerRpmVoice) {
    double x = 1.0;
    if (d.pitchFollowsRpm) {
      // The highest pitch is taken at the top of the window plus the RPM gained in one io duration
      // at 7000 RPM per second. A window maximum of 3000, a base of 2000 and 0.1 s give about 3700
      // / 2000 = 1.85.
      x = (static_cast<double>(d.windowMaximum) + static_cast<double>(io + 1) / kUnityQ14 * 7000.0) /
          static_cast<double>(std::max(1, d.baseRpm));
    }
    // Pitches are clamped to 8 when played, so no ring needs more.
    x = std::clamp(x, 0.0, kMaxPitch);
    const double factor = std::clamp(static_cast<double>(d.maxPitchFactor), 0.0, kMaxPitch);
    bytes = blockBytes * ratio * 2.4 * x * factor;
  } else {
    bytes = blockBytes * ratio * (d.ownerKind == kOwnerStartSound ? 1.0 : 2.4);
  }
  RingSize ring;
  ring.bytes = static_cast<int32_t>(std::min(bytes, kMaxRingBytes)) + 7;
  ring.bytes += ring.bytes & 1;
  // A ring given by the description is used when its total is at least the computed one and within
  // the byte limit. For 8 buffers of 4096 against a computed size of 8832, the total of 32768
  // needs 4 buffers, less one is 3, and each grows to 10923, then 10924 to stay even.
  if (d.ringBufferCount > 0 && d.ringBufferSize > 0) {
    const int64_t total = static_cast<int64_t>(d.ringBufferCount) * d.ringBufferSize;
    if (total >= static_cast<int64_t>(ring.count) * ring.bytes && total <= static_cast<int64_t>(kMaxRingBytes)) {
      if (ring.bytes >= d.ringBufferSize) {
        // Fewer buffers of the computed size; a ring needs two to stream.
        ring.count = static_cast<int32_t>(std::max<int64_t>(2, (total + ring.bytes - 1) / ring.bytes - 1));
        ring.bytes = static_cast<int32_t>((total + ring.count - 1) / ring.count);
      } else {
        ring.count = d.ringBufferCount;
        ring.bytes = d.ringBufferSize;
      }
      ring.bytes += ring.bytes & 1;
    }
  }
  return ring;
}

// Rising fades follow a sine and falling ones a cosine, so two voices crossing over the same range
// keep constant power: halfway, both stand at about 0.707. The clamp keeps rounding from passing
// either end value.
float QuarterSineFade(float a, float b, float t) {
  if (a == b) return a;
  double value = a < b ? a + (b - a) * std::sin(t * kPi / 2.0) : b + (a - b) * std::cos(t * kPi / 2.0);
  return static_cast<float>(std::clamp(value, static_cast<double>(std::min(a, b)), static_cast<double>(std::max(a, b))));
}

// ---- segment voice ----------------------------------------------------------------------------

VSSegmentVoice::VSSegmentVoice(const VoiceDescription& d)
    : name_(d.name), ownerKind_(d.ownerKind), loop_(d.loop), reader_(d.reader), segment_(d.segment) {
  // The mode in the description is not kept; the constructor chooses between streaming (0) and
  // whole decoding (2) itself.
  segment_.mode = 0;
  ring_ = ComputeRingSize(d);
  // A start sound that fits its ring is decoded once and played from memory.
  const int64_t total = static_cast<int64_t>(ring_.count) * ring_.bytes;
  if (ownerKind_ == kOwnerStartSound && segment_.sampleCount > 0 && total >= 2 * int64_t{segment_.sampleCount}) {
    segment_.mode = 2;
  }
  // Whole decoding needs the decoder just once, so it is closed again and Refill later returns at
  // once. If nothing was decoded the single buffer stays marked empty and Fetch delivers silence.
  if (segment_.mode == 2) {
    ring_.count = 1;
    OpenDecoder();
    const int32_t bytes = decoderCursor_ ? DecodeSegment() : 0;
    CloseDecoder();
    buffers_.resize(1);
    buffers_[0].data = memory_;
    buffers_[0].filled = bytes;
    buffers_[0].capacity = bytes;
    buffers_[0].empty = bytes <= 0;
    return;
  }
  // One allocation is cut into equal buffers. If it fails, buffers_ stays empty, which Render and
  // Refill both test before they do anything.
  memory_ = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(ring_.count) * ring_.bytes, __FILE__, "Init"));
  if (!memory_) return;
  buffers_.resize(static_cast<size_t>(ring_.count));
  for (int32_t i = 0; i < ring_.count; ++i) {
    buffers_[i].data = memory_ + static_cast<size_t>(i) * ring_.bytes;
    buffers_[i].capacity = ring_.bytes;
  }
  OpenDecoder();
}

VSSegmentVoice::~VSSegmentVoice() {
  CloseDecoder();
  HostFree(memory_);
}

void VSSegmentVoice::OpenDecoder() {
  segmentCursor_ = HostNew<VSSegmentCursor>(__FILE__, "CreateNewCursor", reader_, segment_, (segment_.mode & 1) != 0);
  if (!segmentCursor_) return;
  segmentCursor_->Open();
  decoder_ = CreateSegmentDecoder(segment_);
  decoderCursor_ = decoder_ ? decoder_->CreateNewCursor(segmentCursor_) : nullptr;
  // Fetch and Render treat every two bytes as one sample of a single channel, so other formats are
  // refused here.
  if (decoderCursor_ && (decoderCursor_->GetChannels() != 1 || decoderCursor_->GetBitsPerSample() != 16)) {
    std::fprintf(stderr, "VehicleSounds: segment %d of %s is not 16-bit mono; it stays silent\n", segment_.id,
                 reader_ ? reader_->GetName().c_str() : "?");
    decoder_->DestroyCursor(decoderCursor_);
    decoderCursor_ = nullptr;
  }
  // A streamed loop is wrapped by the decoder. A whole segment must be decoded just once, since
  // Fetch wraps it in memory.
  if (decoderCursor_) decoderCursor_->SetLoop(loop_ && segment_.mode != 2);
}

// The order matters: the decoder cursor reads through the segment cursor and is destroyed by its
// decoder, so it goes first and the segment cursor last.
void VSSegmentVoice::CloseDecoder() {
  if (decoder_ && decoderCursor_) decoder_->DestroyCursor(decoderCursor_);
  decoderCursor_ = nullptr;
  DestroyDecoder(decoder_);
  decoder_ = nullptr;
  HostDelete(segmentCursor_);
  segmentCursor_ = nullptr;
}

// Takes the smaller of the segment's and the decoder's frame counts, when the decoder reports one.
// Returns the bytes decoded, rounded down to whole samples; with 0 the memory is released again.
int32_t VSSegmentVoice::DecodeSegment() {
  AudioFormat format = decoderCursor_->GetFormat();
  int64_t frames = segment_.sampleCount;
  if (format.frames > 0) frames = std::min<int64_t>(frames, format.frames);
  const int64_t bytes = frames * 2;
  if (bytes <= 0 || bytes > INT32_MAX) return 0;
  memory_ = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(bytes), __FILE__, "DecodeSegment"));
  if (!memory_) return 0;
  const int32_t decoded = std::clamp(decoderCursor_->Decode(memory_, static_cast<int32_t>(bytes)), 0,
                                     static_cast<int32_t>(bytes)) & ~1;
  if (decoded == 0) {
    HostFree(memory_);
    memory_ = nullptr;
  }
  return decoded;
}

bool VSSegmentVoice::IsEmpty(int32_t index) {
  MutexLock lock(flagLock_);
  return buffers_[index].empty;
}

void VSSegmentVoice::MarkEmpty(int32_t index) {
  MutexLock lock(flagLock_);
  buffers_[index].empty = true;
}

// Fills buffers in ring order until it meets one not yet played, the end of the recording, or a
// full round. The decoding itself runs without the flag lock, so Fetch can check flags meanwhile.
void VSSegmentVoice::Refill() {
  MutexLock lock(decoderLock_);
  if (!decoderCursor_ || segment_.mode == 2 || buffers_.empty()) return;
  for (int32_t i = 0; i < ring_.count; ++i) {
    if (endDecoded_ || !IsEmpty(writeIndex_)) return;
    Buffer& buffer = buffers_[writeIndex_];
    int32_t bytes = buffer.capacity & ~1;
    bool last = false;
    const int64_t count = segment_.sampleCount;
    // The last buffer of a one-shot recording is cut to what is left. With 10000 samples and
    // buffers of 4416, the third starts at 8832, so 8832 + 4416 passes the end and 2 * 1168 = 2336
    // bytes are decoded.
    if (!loop_ && count > 0 && decodedPosition_ + buffer.capacity / 2 >= count) {
      last = true;
      bytes = static_cast<int32_t>(std::max<int64_t>(0, 2 * (count - decodedPosition_)));
    }
    const int32_t got = bytes > 0 ? std::clamp(decoderCursor_->Decode(buffer.data, bytes), 0, bytes) & ~1 : 0;
    if (!loop_ && got < bytes) last = true;  // the decoder ended before the sample count
    buffer.filled = got;
    decodedPosition_ += got / 2;
    if (count > 0 && decodedPosition_ >= count) decodedPosition_ = static_cast<int32_t>(decodedPosition_ % count);
    buffer.fraction = 0;
    buffer.position = 0;
    {
      // Fill size and read position are set before the flag is cleared, because from then on the
      // buffer belongs to Fetch.
      MutexLock flags(flagLock_);
      if (last) {
        endIndex_ = writeIndex_;
        endDecoded_ = true;
      }
      buffer.empty = false;
    }
    writeIndex_ = (writeIndex_ + 1) % ring_.count;
  }
}

// Copies and advances separately: Render asks for a few samples more than it consumes, and those
// stay in the ring for the next block. Returns the samples really copied, with the rest of out
// zeroed. *startFraction is the Q14 offset of the first output within the first sample.
int32_t VSSegmentVoice::Fetch(int16_t* out, int32_t samples, int64_t advance, int32_t* startFraction) {
  *startFraction = 0;
  int32_t copied = 0;
  const int32_t count = static_cast<int32_t>(buffers_.size());
  const bool whole = segment_.mode == 2;
  if (count == 0 || IsEmpty(readIndex_)) {
    std::memset(out, 0, static_cast<size_t>(samples) * 2);
    return 0;
  }
  int32_t endIndex;
  {
    MutexLock flags(flagLock_);
    endIndex = endIndex_;
  }
  // Copy: from the read position on, through the following filled buffers (the look-ahead).
  int32_t index = readIndex_;
  *startFraction = buffers_[index].fraction;
  int32_t position = buffers_[index].position;
  int32_t visited = 0;
  while (copied < samples) {
    const Buffer& buffer = buffers_[index];
    const int32_t available = buffer.filled / 2 - position;
    if (available > 0) {
      const int32_t take = std::min(available, samples - copied);
      std::memcpy(out + copied, buffer.data + 2 * static_cast<size_t>(position), static_cast<size_t>(take) * 2);
      copied += take;
      position += take;
      continue;
    }
    if (whole) {
      if (!loop_ || buffer.filled == 0) break;
      position = 0;
      continue;
    }
    // Nothing after the final buffer belongs to this playback, so the look-ahead stops here even
    // if further buffers exist.
    if (index == endIndex) break;
    index = (index + 1) % count;
    position = 0;
    if (++visited >= count || IsEmpty(index)) break;
  }
  std::memset(out + copied, 0, static_cast<size_t>(samples - copied) * 2);
  // Advance: buffers passed are handed back to the refill thread.
  int64_t remaining = advance;
  while (true) {
    Buffer& buffer = buffers_[readIndex_];
    const int64_t total = buffer.fraction + remaining;
    const int64_t next = buffer.position + (total >> 14);
    const int32_t fraction = static_cast<int32_t>(total & 0x3FFF);
    const int32_t length = buffer.filled / 2;
    if (next < length) {
      buffer.position = static_cast<int32_t>(next);
      buffer.fraction = fraction;
      break;
    }
    // The part of the advance that passes this buffer is carried on in Q14. At position 4410 of
    // 4416, an advance of 10.5 samples leaves 4.5, or 73728, for the next buffer.
    remaining = ((next - length) << 14) + fraction;
    if (whole) {
      if (!loop_ || length == 0) {
        buffer.position = length;
        buffer.fraction = 0;
        finished_ = true;
        break;
      }
      // Drops whole passes, so a loop much shorter than the advance wraps once instead of going
      // round again and again.
      remaining %= static_cast<int64_t>(length) << 14;
      buffer.position = 0;
      buffer.fraction = 0;
      continue;
    }
    const bool wasEnd = readIndex_ == endIndex;
    buffer.position = length;
    buffer.fraction = 0;
    MarkEmpty(readIndex_);
    readIndex_ = (readIndex_ + 1) % count;
    if (wasEnd) {
      finished_ = true;
      MutexLock flags(flagLock_);
      endIndex_ = -1;
      break;
    }
    if (IsEmpty(readIndex_)) break;  // starved: the rest of the advance is lost
  }
  return copied;
}

// Does nothing while the voice is playing. A voice that was reset but not rendered since keeps its
// refilled ring, so it can sound at once; rewinding it here would empty that ring.
void VSSegmentVoice::Start() {
  if (!finished_) return;
  if (rendered_) Reset();
  finished_ = false;
}

// Resamples by linear interpolation and adds to r.scratch, so voices sharing the scratch sum up.
// Pitch and target gain must be set beforehand; the gain reached is kept for the next block.
void VSSegmentVoice::Render(const VoiceRecord& r) {
  if (r.frames <= 0 || r.rate <= 0 || !r.scratch || !r.input || buffers_.empty()) return;
  const bool ownStart = ownerKind_ == kOwnerStartSound;
  // A voice waiting for the start sound begins inside the block where the countdown ends: with a
  // countdown of 100 in 256 frames it writes the last 156.
  const bool behindStart = !ownStart && countdown_ >= 0 && countdown_ < r.frames;
  const int32_t offset = behindStart ? countdown_ : 0;
  const int32_t n = r.frames - offset;
  if (n <= 0) return;
  // The step is the distance in source samples per output frame, in Q14. A 22050 Hz recording
  // mixed at 44100 Hz has a ratio of 8192, and a pitch of 1.5 (24576) makes the step 12288, or
  // 0.75 samples. The lower bound of 1 also keeps the division by step below valid.
  const int64_t ratio = (static_cast<int64_t>(segment_.sampleRate) << 14) / r.rate;
  const int64_t step = std::max<int64_t>(1, (static_cast<int64_t>(pitch_) * ratio) >> 14);
  const int64_t advance = step * n;
  // The start fraction can push the last index one further and interpolation reads the sample
  // after it, hence three more than the whole samples advanced.
  const int64_t wanted = (advance >> 14) + 3;
  if (wanted > (int64_t{1} << 26)) return;  // beyond any real block
  std::vector<int16_t>& input = *r.input;
  if (input.size() < static_cast<size_t>(wanted)) input.resize(static_cast<size_t>(wanted));
  int32_t fraction = 0;
  const int32_t got = Fetch(input.data(), static_cast<int32_t>(wanted), advance, &fraction);
  int64_t producible = 0;
  if (got >= 2) {
    // Counts the outputs whose right-hand neighbour still lies within the samples fetched. With
    // 100 samples, no fraction and a step of 12288, it is 99 * 16384 / 12288 = 132; the last one
    // reads samples 98 and 99.
    producible = ((static_cast<int64_t>(got - 1) << 14) - fraction + step - 1) / step;
    producible = std::clamp<int64_t>(producible, 0, n);
  }
  // With no input the gain drops to 0, so a voice that is fed again ramps from silence.
  if (producible == 0) {
    currentGain_ = 0;
    ramp_ = Ramp{};
    return;
  }
  const int32_t rampLength = static_cast<int32_t>(r.rate * 0.003);
  const bool ownEnding = ownStart && countdown_ >= 0 && countdown_ < r.frames;
  // A ramp still heading for the same target goes on across blocks with its old step; a new one is
  // set up when the target changed or none is running.
  if (targetGain_ != ramp_.target || ramp_.remaining <= 0) {
    ramp_ = Ramp{};
    if (targetGain_ != currentGain_) {
      int32_t length;
      if (targetGain_ > currentGain_) {
        // Without a rise ramp the gain jumps to its target, which keeps a recording's attack
        // intact. The start sound's ending falls over the same fadeInSamples_ that the voices
        // behind it use to rise, so the two cross over.
        length = riseRampEnabled_ ? (behindStart ? fadeInSamples_ : rampLength) : 0;
      } else {
        length = ownEnding ? fadeInSamples_ : rampLength;
      }
      if (length <= 0) {
        currentGain_ = targetGain_;
      } else {
        ramp_.target = targetGain_;
        ramp_.remaining = length;
        ramp_.step = (static_cast<int64_t>(targetGain_) - currentGain_) * kAccumulatorUnit / length;
      }
    }
  }
  // The ending start sound keeps its gain until the countdown runs out inside the block, the frame
  // at which the waiting voices begin.
  const int64_t hold = ownEnding && ramp_.remaining > 0 ? std::min<int64_t>(countdown_, producible) : 0;
  // When the input ends before the block does, the last outputs fade to zero to avoid a click. At
  // 44100 Hz the ramp is 132 samples, so with 200 producible of 256 the fade starts at 68.
  const int64_t endStart = producible < n ? producible - std::min<int64_t>(producible, rampLength) : n;
  int64_t accumulator = static_cast<int64_t>(currentGain_) * kAccumulatorUnit;
  int64_t endStep = 0;
  int64_t p = fraction;
  const int16_t* s = input.data();
  int32_t* out = r.scratch + offset;
  // Stretches of constant gain go through the vector kernel in multiples of 16 samples from an
  // aligned output; its sums are the per-sample ones bit for bit.
  const bool vector = IsNeonAvailable() && step <= INT32_MAX;
  for (int64_t k = 0; k < producible; ++k) {
    if (vector && k < endStart && reinterpret_cast<uintptr_t>(out + k) % 16 == 0) {
      const int64_t constantEnd = ramp_.remaining > 0 ? std::min<int64_t>(hold, endStart) : endStart;
      const int64_t gain = accumulator >> 32;
      // A run stops at endStart at the latest, so the loop still meets k == endStart exactly and
      // sets up the final fade there.
      const int64_t run = (constantEnd - k) & ~int64_t{15};
      if (run > 0 && run <= INT32_MAX && gain >= 0 && gain < 65536) {
        int32_t kernelGain = static_cast<int32_t>(gain);
        MixInterpolatedKernel(out + k, static_cast<int>(run), s, &p, static_cast<int32_t>(step), &kernelGain, 0);
        k += run - 1;
        continue;
      }
    }
    if (k == endStart) {
      endStep = -accumulator / std::max<int64_t>(1, producible - endStart);
      ramp_ = Ramp{};
    }
    if (k >= endStart) {
      accumulator += endStep;
    } else if (k >= hold && ramp_.remaining > 0) {
      accumulator += ramp_.step;
      if (--ramp_.remaining == 0) {
        // The ramp step was truncated by an integer division, so the last step sets the target
        // exactly instead of trusting the sum.
        accumulator = static_cast<int64_t>(ramp_.target) * kAccumulatorUnit;
        ramp_.target = -1;
      }
    }
    const int64_t gain = accumulator >> 32;
    const int64_t i = p >> 14;
    const int64_t a = s[i];
    // With a fraction of 4096 between 1000 and 2000 the value is 1250; a gain of 8192 then adds
    // 625 to the mix.
    const int64_t value = a + (((p & 0x3FFF) * (s[i + 1] - a)) >> 14);
    out[k] += static_cast<int32_t>((gain * value) >> 14);
    p += step;
  }
  if (endStart < n) {
    currentGain_ = 0;
    targetGain_ = 0;
  } else {
    currentGain_ = static_cast<int32_t>(accumulator >> 32);
  }
  rendered_ = true;
}

// Holding the decoder lock keeps Refill from writing into buffers while they are emptied and the
// decoder is rewound.
void VSSegmentVoice::Reset() {
  MutexLock lock(decoderLock_);
  ResetLocked();
}

void VSSegmentVoice::ResetLocked() {
  const bool whole = segment_.mode == 2;
  {
    MutexLock flags(flagLock_);
    for (Buffer& buffer : buffers_) {
      buffer.fraction = 0;
      buffer.position = 0;
      // A whole segment keeps its samples and is just rewound; ring buffers are marked empty so
      // that Refill decodes them again from the start.
      if (!whole) {
        buffer.filled = 0;
        buffer.empty = true;
      }
    }
    endIndex_ = -1;
  }
  readIndex_ = 0;
  writeIndex_ = 0;
  decodedPosition_ = 0;
  endDecoded_ = false;
  if (decoderCursor_) decoderCursor_->Reset();
  fading_ = false;
  ramp_ = Ramp{};
  countdown_ = -1;
  targetGain_ = 0;
  currentGain_ = 0;
  pitch_ = kUnityQ14;
  previousState_ = 0;
  finished_ = true;
  rendered_ = false;
}

// Switches the voice to another recording while keeping its own ring memory and buffer sizes. Old
// samples are dropped by the reset, which uses the locked form because the decoder lock is already
// held.
void VSSegmentVoice::TakeOver(const VSSegmentVoice& other) {
  if (&other == this) return;
  MutexLock lock(decoderLock_);
  CloseDecoder();
  name_ = other.name_;
  reader_ = other.reader_;
  segment_ = other.segment_;
  segment_.mode = 0;
  OpenDecoder();
  riseRampEnabled_ = false;
  ResetLocked();
}

// ---- RPM voice --------------------------------------------------------------------------------

namespace {

// Values outside 0 to 2 fall back to 1, the quarter-sine curve. Curve 2 has no slope: WindowGain
// returns 0 throughout its fade range.
int32_t CleanCurve(int32_t curve) { return curve >= 0 && curve <= 2 ? curve : 1; }

int32_t PitchQ14(double pitch) { return static_cast<int32_t>(std::clamp(pitch, 0.0, kMaxPitch) * kUnityQ14); }

}  // namespace

VSRpmVoice::VSRpmVoice(const VoiceDescription& d)
    : VSSegmentVoice(d),
      baseRpm_(std::max(1, d.baseRpm)),
      windowMinimum_(d.windowMinimum),
      windowMaximum_(d.windowMaximum),
      fadeInEnd_(d.fadeInEnd),
      fadeOutStart_(d.fadeOutStart),
      fadeInCurve_(CleanCurve(d.fadeInCurve)),
      fadeOutCurve_(CleanCurve(d.fadeOutCurve)),
      stopOutsideWindow_(d.stopOutsideWindow),
      pitchFollowsRpm_(d.pitchFollowsRpm) {
  riseRampEnabled_ = true;
}

// Scales x by the place of rpm in the window. With a minimum of 1000 and a fade-in end of 2000,
// 1250 RPM on the linear curve gives a quarter of x. The fade-in divisor cannot be zero, since the
// branch needs rpm at or above the minimum and below the fade-in end.
float VSRpmVoice::WindowGain(int32_t rpm, float x) const {
  if (rpm < windowMinimum_) return 0.0f;
  if (rpm < fadeInEnd_) {
    // Window fields come from the file: differences in double, beyond the int32 range.
    const float t = static_cast<float>((static_cast<double>(rpm) - windowMinimum_) /
                                       (static_cast<double>(fadeInEnd_) - windowMinimum_));
    switch (fadeInCurve_) {
      case 0: return x * t;
      case 1: return QuarterSineFade(0.0f, x, t);
      default: return 0.0f;
    }
  }
  if (rpm > fadeOutStart_) {
    if (rpm > windowMaximum_) return 0.0f;
    if (windowMaximum_ == fadeOutStart_) return x;
    const float t = static_cast<float>((static_cast<double>(rpm) - fadeOutStart_) /
                                       (static_cast<double>(windowMaximum_) - fadeOutStart_));
    switch (fadeOutCurve_) {
      case 0: return x - x * t;
      case 1: return QuarterSineFade(x, 0.0f, t);
      default: return 0.0f;
    }
  }
  return x;
}

void VSRpmVoice::Update(const VoiceRecord& r) {
  int32_t state = r.state;
  const bool outside = r.rpm < windowMinimum_ || r.rpm > windowMaximum_;
  const bool behindStart = r.start.countdown >= 0 && r.start.countdown < r.frames;
  // Leaving the window turns a playing voice to state 2, which fades it out; a voice that was not
  // playing keeps its former state and does not start.
  if (state == 1 && outside) state = previousState_ == 1 ? 2 : previousState_;
  if (state == 1) {
    Start();
    if (behindStart) currentGain_ = 0;  // it starts silent behind the start sound
  }
  fadeInSamples_ = r.start.fadeInSamples;
  countdown_ = r.start.countdown;
  // A voice no longer in state 1 goes on rendering toward gain 0 until it is silent or finished;
  // after that its position stands still.
  fading_ = !finished_ && currentGain_ != 0 && state != 1;
  if (state == 1 || fading_) {
    const double pitch = pitchFollowsRpm_ ? static_cast<double>(r.rpm) / baseRpm_ : 1.0;
    // Both factors are Q14: 3000 RPM over a base of 2000 gives 24576, and a block pitch of 16384
    // leaves it at 24576. The result is clamped to 8.0 once more after the product.
    pitch_ = PitchQ14(static_cast<double>(PitchQ14(pitch)) * r.pitch / (double{kUnityQ14} * kUnityQ14));
    targetGain_ = fading_ ? 0 : ToQ14Gain(WindowGain(r.rpm, r.gain));
    Render(r);
  }
  previousState_ = state;
  // With stopOutsideWindow_ the recording starts over at the next entry into the window; without
  // it, a voice that has not ended resumes where it fell silent.
  if (stopOutsideWindow_ && outside && rendered_ && currentGain_ == 0) Reset();
}

// ---- event voice ------------------------------------------------------------------------------

void VSEventVoice::Reset() {
  VSSegmentVoice::Reset();
  riseRampEnabled_ = false;
}

void VSEventVoice::Update(const VoiceRecord& r) {
  const bool own = ownerKind_ == kOwnerStartSound;
  const int32_t countdown = r.start.countdown;
  int32_t state = r.state;
  bool startsInBlock = false;
  // The countdown decides who may sound. Below 0 the start sound fades out and the others follow
  // their own state. While it lasts beyond the block the others are held in state 2. When it ends
  // within the block, the start sound fades from that frame and the others may start there.
  if (countdown < 0) {
    if (own) state = 2;
  } else if (countdown >= r.frames) {
    if (!own) state = 2;  // held behind the start sound
  } else if (own) {
    state = 2;  // fades out from the countdown on
  } else {
    startsInBlock = true;
  }
  // State 0 cuts the sound at once without a ramp, while state 2 lets it fade. The test avoids
  // resetting a voice that is already rewound, which would throw away its refilled ring.
  if (state == 0) {
    if (rendered_ || !finished_) Reset();
    previousState_ = 0;
    return;
  }
  if (state == 1) {
    Start();
    if (startsInBlock) currentGain_ = 0;
  }
  fadeInSamples_ = r.start.fadeInSamples;
  countdown_ = countdown;
  riseRampEnabled_ = r.fadeIn;
  fading_ = !finished_ && currentGain_ != 0 && state != 1;
  if (state == 1 || fading_) {
    pitch_ = std::max(1, r.pitch);
    targetGain_ = fading_ ? 0 : ToQ14Gain(r.gain);
    Render(r);
  }
  previousState_ = state;
  // A voice that ended, or was stopped and is silent, rewinds now so that its ring is refilled
  // before it is played again.
  if (rendered_ && (finished_ || (state == 2 && currentGain_ == 0))) Reset();
}

}  // namespace wux::vs
