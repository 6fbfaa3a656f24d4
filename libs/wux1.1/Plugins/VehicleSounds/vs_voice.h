#pragma once

// Segment voices: one audio segment of a package decoded into a small ring of buffers on the
// shared thread and, on the audio thread, resampled by linear interpolation into a mono int32
// block with Q14 gain and short linear ramps, so that starts, stops, gain changes and underruns
// never click. Also the segment cursors over the package file or a pool buffer, and the pool.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/vs_package_reader.h"
#include "libs/wux1.1/src/wux_decoder.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_stream.h"

namespace wux::vs {

inline constexpr int32_t kUnityQ14 = 16384;
inline constexpr int32_t kOwnerRpmVoice = -1;
inline constexpr int32_t kOwnerGearShift = 0;
inline constexpr int32_t kOwnerTurboDump = 1;
inline constexpr int32_t kOwnerStartSound = 2;

// The mix timing a voice sizes its ring for.
struct VSTiming {
  int32_t mixRate = 44100;
  int32_t ioDurationQ14 = 380;  // the output's I/O buffer duration in 1/16384 s
};

// Shared memory buffers of buffered segments, by id, reference counted. Thread-safe.
class VSBufferPool {
 public:
  // The pool, created on first use.
  static VSBufferPool& GetInstance();
  // Frees every buffer (ReleaseSharedBuffers).
  static void DestroyInstance();

  // A new zeroed buffer of `bytes` and its id (one reference), or -1.
  int32_t CreateBuffer(int32_t bytes);
  // The buffer's data with one more reference, or null.
  uint8_t* Acquire(int32_t id);
  // One reference less; the buffer is freed at zero.
  void Release(int32_t id);
  int32_t GetBufferCount();
  int32_t GetReferenceCount(int32_t id);

 private:
  struct Buffer {
    uint8_t* data = nullptr;
    int32_t references = 0;
  };
  ~VSBufferPool();
  Mutex lock_;
  std::map<int32_t, Buffer> buffers_;
  int32_t nextId_ = 0;
};

// A read cursor over one segment's encoded bytes, from the package file or from a pool buffer.
class VSSegmentCursor : public StreamCursorInterface {
 public:
  VSSegmentCursor(VSPackageReader* reader, const VSAudioSegment& segment, bool buffered);
  ~VSSegmentCursor() override;

  // A buffered cursor loads its segment into a pool buffer (none on a short read).
  void Open() override;
  void Close() override;
  // origin 0 absolute, 1 relative, 2 from the end (size - offset, as the decoders expect); -1
  // outside [0, size].
  int Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return reader_ ? position_ : -1; }
  int32_t Read(void* buffer, int32_t bytes) override;
  int32_t ReadRef(void** buffer, int32_t bytes) override { return Read(*buffer, bytes); }
  bool EndOfStream() override { return position_ >= size_; }
  int32_t GetSize() override { return size_; }
  int GetDebugInfo(JsonWriter&, uint64_t) override { return -1; }

  // Takes over another cursor's segment (a buffered one shares its pool buffer) and rewinds.
  void CopyFrom(const VSSegmentCursor& other);
  int32_t GetBufferId() const { return bufferId_; }
  bool IsBuffered() const { return buffered_; }

 private:
  VSPackageReader* reader_;
  int32_t position_ = 0;
  int64_t base_ = 0;  // file offset: description length + data offset
  int32_t size_ = 0;
  bool buffered_;
  int32_t bufferId_ = -1;
  uint8_t* buffer_ = nullptr;
};

// The decoder of a segment's codec (null for codecs without one); destroy with DestroyDecoder.
DecoderInterface* CreateSegmentDecoder(const VSAudioSegment& segment);
void DestroyDecoder(DecoderInterface* decoder);

// The engine start sound's countdown as handed from the instance to its voices.
struct StartRecord {
  uint8_t flag = 1;
  int32_t fadeInSamples = 0;
  int32_t countdown = -1;
};

// What a layer or an event sound hands a voice for one block.
struct VoiceRecord {
  int32_t state = 0;  // 0 idle, 1 play, 2 stop, 3 pause
  int32_t rpm = 0;
  float gain = 0.0f;
  bool fadeIn = true;  // event voices: the rise ramp is allowed
  int32_t* scratch = nullptr;
  int32_t frames = 0;
  int32_t rate = 44100;
  int32_t pitch = kUnityQ14;
  StartRecord start;
  std::vector<int16_t>* input = nullptr;  // the resampling scratch of the instance
};

// A voice's description from the package.
struct VoiceDescription {
  std::string name;
  VSAudioSegment segment;
  bool loop = false;
  int32_t ownerKind = kOwnerRpmVoice;
  VSPackageReader* reader = nullptr;
  int32_t ringBufferCount = 0;  // both positive: the options' ring
  int32_t ringBufferSize = 0;
  VSTiming timing;
  // RPM voices only.
  int32_t baseRpm = 1;
  int32_t windowMinimum = 0;
  int32_t windowMaximum = 0;
  int32_t fadeInEnd = 0;
  int32_t fadeOutStart = 0;
  int32_t fadeInCurve = 0;
  int32_t fadeOutCurve = 0;
  bool stopOutsideWindow = false;
  bool pitchFollowsRpm = true;
  float maxPitchFactor = 1.04f;
};

// The ring of a voice: buffer count and bytes per buffer.
struct RingSize {
  int32_t count = 3;
  int32_t bytes = 0;
};
RingSize ComputeRingSize(const VoiceDescription& description);

class VSSegmentVoice {
 public:
  explicit VSSegmentVoice(const VoiceDescription& description);
  virtual ~VSSegmentVoice();
  VSSegmentVoice(const VSSegmentVoice&) = delete;
  VSSegmentVoice& operator=(const VSSegmentVoice&) = delete;

  // Rewinds the segment and silences the voice (takes the decoder lock).
  virtual void Reset();
  virtual void Update(const VoiceRecord& record) = 0;

  // Shared thread: fills every empty buffer of the ring.
  void Refill();
  // Takes over another voice's segment (a variant moving to a free slot), rewound.
  void TakeOver(const VSSegmentVoice& other);

  bool IsFinished() const { return finished_; }
  bool IsSounding() const { return !finished_ && (currentGain_ != 0 || targetGain_ != 0); }
  int32_t GetCurrentGain() const { return currentGain_; }
  int32_t GetTargetGain() const { return targetGain_; }
  bool HasDecoder() const { return decoderCursor_ != nullptr; }
  int32_t GetMode() const { return segment_.mode; }
  const RingSize& GetRing() const { return ring_; }
  const VSAudioSegment& GetSegment() const { return segment_; }
  const std::string& GetName() const { return name_; }
  int32_t GetOwnerKind() const { return ownerKind_; }

 protected:
  // Mixes the block into the record's scratch at the current pitch towards the target gain.
  void Render(const VoiceRecord& record);
  // Puts the voice in play: a voice that was not sounding starts afresh.
  void Start();
  void ResetLocked();

  std::string name_;
  int32_t ownerKind_;
  bool loop_;
  bool riseRampEnabled_ = true;
  bool fading_ = false;
  int32_t fadeInSamples_ = 0;
  int32_t countdown_ = -1;
  int32_t targetGain_ = 0;
  int32_t currentGain_ = 0;
  int32_t pitch_ = kUnityQ14;
  int32_t previousState_ = 0;
  bool finished_ = true;
  bool rendered_ = false;

 private:
  struct Buffer {
    uint8_t* data = nullptr;
    int32_t filled = 0;  // bytes
    int32_t capacity = 0;
    int32_t fraction = 0;  // Q14
    int32_t position = 0;  // samples
    bool empty = true;
  };
  // The gain ramp in progress: the accumulator holds the gain in its upper 32 bits.
  struct Ramp {
    int32_t target = -1;  // -1 idle
    int32_t remaining = 0;
    int64_t step = 0;
  };

  void OpenDecoder();
  void CloseDecoder();
  bool IsEmpty(int32_t index);
  void MarkEmpty(int32_t index);
  // Copies `samples` samples from the read position into `out` (zeros after a non-looping end)
  // and advances by `advance` (Q14); the samples of real data copied.
  int32_t Fetch(int16_t* out, int32_t samples, int64_t advance, int32_t* startFraction);
  int32_t DecodeSegment();

  VSPackageReader* reader_;
  VSSegmentCursor* segmentCursor_ = nullptr;
  DecoderInterface* decoder_ = nullptr;
  DecoderCursorInterface* decoderCursor_ = nullptr;
  int32_t decodedPosition_ = 0;
  VSAudioSegment segment_;
  RingSize ring_;
  std::vector<Buffer> buffers_;
  uint8_t* memory_ = nullptr;
  int32_t readIndex_ = 0;
  int32_t writeIndex_ = 0;
  int32_t endIndex_ = -1;
  bool endDecoded_ = false;  // the end buffer of a non-looping segment is in the ring
  Ramp ramp_;
  Mutex flagLock_;
  Mutex decoderLock_;
};

class VSRpmVoice : public VSSegmentVoice {
 public:
  explicit VSRpmVoice(const VoiceDescription& description);
  void Update(const VoiceRecord& record) override;
  // The window gain at this RPM for a record gain.
  float WindowGain(int32_t rpm, float gain) const;

 private:
  int32_t baseRpm_, windowMinimum_, windowMaximum_, fadeInEnd_, fadeOutStart_;
  int32_t fadeInCurve_, fadeOutCurve_;
  bool stopOutsideWindow_, pitchFollowsRpm_;
};

class VSEventVoice : public VSSegmentVoice {
 public:
  explicit VSEventVoice(const VoiceDescription& description) : VSSegmentVoice(description) {}
  void Reset() override;
  void Update(const VoiceRecord& record) override;
};

// The quarter-sine fade between gains a (at lo) and b (at hi), clamped between them.
float QuarterSineFade(float a, float b, float t);

}  // namespace wux::vs
