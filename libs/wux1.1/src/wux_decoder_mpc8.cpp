/*
 * Decodes Musepack streams with the Musepack library: callbacks let its demuxer read from a stream
 * cursor, and a decoder cursor hands the samples on as 16-bit or float PCM. The constructor opens
 * the stream and fills in the format; Decode pulls frames through DecodeShorts, which keeps the
 * unread rest of a frame for the next call. position_, held_ and readIndex_ have to match the
 * demuxer's place, and Seek sets them together. A decoding error blocks further output until a
 * Seek succeeds.
 */
#include "libs/wux1.1/src/wux_decoder_mpc8.h"

#include <algorithm>
#include <cmath>

#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_decoder_mpc8";
constexpr size_t kFrameBufferBytes = MPC_DECODER_BUFFER_LENGTH * sizeof(MPC_SAMPLE_FORMAT);
// Frames of no samples in a row after which a stream counts as broken rather than slow.
constexpr int kMaxEmptyFrames = 64;

StreamCursorInterface* StreamOf(mpc_reader* reader) { return static_cast<StreamCursorInterface*>(reader->data); }

mpc_int32_t ReadCallback(mpc_reader* reader, void* buffer, mpc_int32_t size) {
  StreamCursorInterface* stream = StreamOf(reader);
  // The library expects a byte count, so a negative result from the stream becomes 0, which reads
  // as the end of the data.
  return stream && size > 0 ? std::max(0, stream->Read(buffer, size)) : 0;
}
mpc_bool_t SeekCallback(mpc_reader* reader, mpc_int32_t offset) {
  StreamCursorInterface* stream = StreamOf(reader);
  return stream && offset >= 0 && stream->Seek(offset, 0) == 0;
}
mpc_int32_t TellCallback(mpc_reader* reader) {
  StreamCursorInterface* stream = StreamOf(reader);
  return stream ? std::max(0, stream->Tell()) : 0;
}
mpc_int32_t SizeCallback(mpc_reader* reader) {
  StreamCursorInterface* stream = StreamOf(reader);
  return stream ? std::max(0, stream->GetSize()) : 0;
}
mpc_bool_t CanSeekCallback(mpc_reader*) { return 1; }

// The library's float samples (full scale at 1.0) to 16 bits, saturated.
int16_t ToShort(float sample) {
  // 0.5 becomes 16384, while 1.0 scales to 32768 and is held at 32767. The negated comparison
  // below is deliberate in form: NaN fails every comparison and so lands in that branch too.
  const float scaled = sample * 32768.0f;
  if (!(scaled > -32768.0f)) return scaled == scaled ? -32768 : 0;  // NaN is silence
  if (scaled >= 32767.0f) return 32767;
  return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace

// The parameter is an optional int32_t sample rate; null becomes -1, which leaves the stream's own
// rate in force.
DecoderInterface* CreateDecoderMPC8(const void* parameters) {
  const int32_t rate = parameters ? *static_cast<const int32_t*>(parameters) : -1;
  return HostNew<DecoderMPC8Factory>(kSource, "DecoderMPC8Factory", rate);
}

// A stream that the library rejects still yields a cursor, with a format of zeros; callers have to
// check the format and not just the pointer.
DecoderCursorInterface* DecoderMPC8Factory::CreateNewCursor(StreamCursorInterface* stream) {
  return HostNew<DecoderMPC8Cursor>(kSource, "CreateNewCursor", this, stream);
}

void DecoderMPC8Factory::DestroyCursor(DecoderCursorInterface* cursor) { HostDelete(cursor); }

DecoderMPC8Cursor::DecoderMPC8Cursor(DecoderMPC8Factory* factory, StreamCursorInterface* stream)
    : DecoderCursorInterface(factory, stream) {
  reader_.read = ReadCallback;
  reader_.seek = SeekCallback;
  reader_.tell = TellCallback;
  reader_.get_size = SizeCallback;
  reader_.canseek = CanSeekCallback;
  reader_.data = stream;
  if (!stream) return;
  frame_ = static_cast<float*>(HostAlloc(kFrameBufferBytes, kSource, "frame buffer"));
  if (!frame_) return;
  // Opening already reads through the callbacks, so reader_ must be complete by now. It is a
  // member because the demuxer goes on using it.
  demux_ = mpc_demux_init(&reader_);
  if (!demux_) return;
  mpc_demux_get_info(demux_, &info_);
  // The frame buffer and the conversion hold two channels at most.
  const int64_t frames = mpc_streaminfo_get_length_samples(&info_);
  // The length must also fit the 32-bit sampleCount_. Resetting demux_ to null makes Decode, Seek
  // and HasData refuse this cursor.
  if (info_.channels < 1 || info_.channels > 2 || info_.sample_freq < 1 || frames < 1 || frames > UINT32_MAX) {
    mpc_demux_exit(demux_);
    demux_ = nullptr;
    return;
  }
  channels_ = static_cast<int32_t>(info_.channels);
  const int32_t rateOverride = factory->GetRateOverride();
  // An override changes only the reported rate; the samples are not resampled.
  sampleRate_ = rateOverride >= 1 ? rateOverride : static_cast<int32_t>(info_.sample_freq);
  bitsPerSample_ = 16;
  sampleCount_ = static_cast<uint32_t>(frames);
}

DecoderMPC8Cursor::~DecoderMPC8Cursor() {
  if (demux_) mpc_demux_exit(demux_);
  HostFree(frame_);
}

// Counts in sample frames, not bytes. Each pass does one of three things: handle the end, fetch a
// frame or copy from the held one. With frames of 1152, a first call for 1000 leaves 152; a second
// call for 1000 takes those, fetches again and takes 848.
int32_t DecoderMPC8Cursor::DecodeShorts(int16_t* out, int32_t wanted) {
  int32_t delivered = 0;
  bool wrapped = false;  // nothing came since the last wrap: stop rather than spin
  int emptyFrames = 0;
  while (wanted > 0) {
    if (position_ >= sampleCount_) {
      if (!loop_ || wrapped || Seek(0) != 0) break;
      wrapped = true;
      continue;
    }
    if (readIndex_ >= held_) {
      mpc_frame_info frame{};
      frame.buffer = frame_;
      const mpc_status status = mpc_demux_decode(demux_, &frame);
      if (status != MPC_STATUS_OK) {
        error_ = status;
        break;
      }
      readIndex_ = 0;
      held_ = 0;
      // The library reports the end of the stream this way. Moving position_ to the end lets the
      // next pass stop or loop as usual.
      if (frame.bits == -1) {
        position_ = sampleCount_;  // the stream ended early: its end is the sound's end
        continue;
      }
      held_ = static_cast<int32_t>(std::min<mpc_uint32_t>(frame.samples, MPC_DECODER_BUFFER_LENGTH / 2));
      if (held_ == 0 && ++emptyFrames > kMaxEmptyFrames) {
        error_ = MPC_STATUS_FAIL;
        break;
      }
      continue;
    }
    // The third limit cuts off samples that the last frame holds beyond the sound's length.
    const int32_t take = static_cast<int32_t>(
        std::min<int64_t>({wanted, held_ - readIndex_, int64_t{sampleCount_} - position_}));
    const float* from = frame_ + int64_t{readIndex_} * channels_;
    for (int32_t i = 0; i < take * channels_; ++i) out[int64_t{delivered} * channels_ + i] = ToShort(from[i]);
    readIndex_ += take;
    position_ += static_cast<uint32_t>(take);
    delivered += take;
    wanted -= take;
    wrapped = false;
  }
  return delivered;
}

int32_t DecoderMPC8Cursor::Decode(void* buffer, int32_t bytes) {
  if (!demux_ || error_ || !buffer || bytes < 1) return 0;
  if (bitsPerSample_ != 32) return DecodeShorts(static_cast<int16_t*>(buffer), bytes / (channels_ * 2)) * channels_ * 2;
  // Floats: decoded as 16 bits into the buffer's upper half and widened in place, front to back.
  const int32_t frames = bytes / (channels_ * 4);
  auto* out = static_cast<float*>(buffer);
  // For 32 bytes of stereo, frames is 4 and the shorts start at byte 16. Float i is written at 4i
  // and short i read at 16 + 2i, so writing reaches only shorts already read, up to the last one
  // at byte 30.
  auto* in = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(buffer) + int64_t{frames} * channels_ * 2);
  const int32_t samples = DecodeShorts(in, frames) * channels_;
  for (int32_t i = 0; i < samples; ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
  return samples * 4;
}

bool DecoderMPC8Cursor::HasData() {
  if (!streamCursor_ || !demux_ || error_) return false;
  if (position_ < sampleCount_) return true;
  // For a looping sound this query moves the cursor back to the start.
  if (loop_ && sampleCount_ > 0) Seek(0);
  return !error_ && position_ < sampleCount_;
}

int DecoderMPC8Cursor::Seek(int64_t samplePosition) {
  if (!demux_) return -1;
  int64_t f = std::max<int64_t>(samplePosition, 0);
  // With 1000 samples, a seek to 2500 lands on 500 when looping and on 1000, the end, otherwise.
  if (f > sampleCount_) f = loop_ && sampleCount_ > 0 ? f % sampleCount_ : sampleCount_;
  const mpc_status status = mpc_demux_seek_sample(demux_, static_cast<mpc_uint64_t>(f));
  if (status != MPC_STATUS_OK) {
    error_ = status;
    return -1;
  }
  error_ = 0;
  position_ = static_cast<uint32_t>(f);
  // The held frame belongs to the old place, so it is dropped and the next decode fetches a new
  // one.
  held_ = 0;
  readIndex_ = 0;
  return 0;
}

int DecoderMPC8Cursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteStringValue("type", "MPC");
  // info_ is filled only when the stream was opened, hence the test of demux_.
  if (flags & kDebugCompression) writer.WriteStringValue("compression", demux_ ? info_.encoder : "none");
  if (flags & kDebugChannel) writer.WriteInt("channel", &channels_);
  if (flags & kDebugSampleRate) writer.WriteInt("sample_rate", &sampleRate_);
  if (flags & kDebugSampleCount) writer.WriteUInt("sample_count", &sampleCount_);
  if (flags & kDebugBitsPerSample) writer.WriteInt("bit_per_sample", &bitsPerSample_);
  writer.End();
  return 0;
}

}  // namespace wux
