#pragma once

// The Musepack SV8 decoder (decoder type 3) over libmpcdec: interleaved signed 16-bit PCM, or
// floats when the cursor's sample width is 32. Streams of other than one or two channels open
// with a zero format.

#include <mpc/mpcdec.h>

#include <cstdint>

#include "libs/wux1.1/src/wux_decoder.h"

namespace wux {

class DecoderMPC8Factory : public DecoderInterface {
 public:
  // A rate of 1 or more replaces the stream's own sample rate; 0 or -1 keeps it.
  explicit DecoderMPC8Factory(int32_t rateOverride = -1) : rateOverride_(rateOverride) {}

  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  void DestroyCursor(DecoderCursorInterface* cursor) override;
  int32_t GetType() override { return kDecoderMusepack; }
  int32_t GetRateOverride() const { return rateOverride_; }

 private:
  int32_t rateOverride_;
};

// The decoder table's entry 3; the parameters are a pointer to the rate override, or null.
DecoderInterface* CreateDecoderMPC8(const void* parameters);

class DecoderMPC8Cursor : public DecoderCursorInterface {
 public:
  DecoderMPC8Cursor(DecoderMPC8Factory* factory, StreamCursorInterface* stream);
  ~DecoderMPC8Cursor() override;

  // Whole frames; a looping cursor goes on from frame 0 in the same call.
  int32_t Decode(void* buffer, int32_t bytes) override;
  // False once a library call has failed.
  bool HasData() override;
  int Seek(int64_t samplePosition) override;
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;

  // The last failed library call's status, 0 when none failed.
  int LastError() const { return error_; }

 private:
  int32_t DecodeShorts(int16_t* out, int32_t frames);

  mpc_reader reader_{};
  mpc_demux* demux_ = nullptr;
  mpc_streaminfo info_{};
  float* frame_ = nullptr;  // one decoded library frame, interleaved
  int32_t held_ = 0;
  int32_t readIndex_ = 0;
  uint32_t position_ = 0;
  int error_ = 0;
};

}  // namespace wux
