/*
 * Stands in for an audio device so that playback can be tested frame by frame. The driver creates
 * and owns the sources; callers queue 16-bit PCM on them, and Render adds every source into one
 * buffer, moving each playing one through its queue. Queued data is held by pointer, so it must
 * stay alive until it is played or cleared. The mutex guards the driver's list of sources, while
 * the recorded calls sit in public fields that tests can read directly.
 */
#pragma once

// An output driver without a device: its sources keep the queued buffers and mix them into an
// int32 stereo buffer when a test asks for frames, and every 3D, routing, gain and pitch call is
// recorded. Mono sources play on both channels; the pitch steps through the PCM in Q14.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "libs/wux1.1/src/wux_driver_callback_template.h"

namespace wux::testing {

class OfflineSource : public DriverSource {
 public:
  struct Call3D {
    int32_t number;
    float values[3];
  };

  bool SetFormat(const DriverFormat& f, const DriverBufferOptions& b) override {
    format = f;
    // At least one, so that a buffer count of 0 or less still lets CanQueueBuffer accept one
    // buffer.
    queueLength = std::max(b.count, 1);
    return true;
  }
  void Play() override { state = kSourcePlaying; }
  void Pause() override { state = kSourcePaused; }
  void Stop() override {
    state = kSourceStopped;
    queue.clear();
  }
  void Reset() override {
    state = kSourceIdle;
    queue.clear();
    fraction = 0;
  }
  // A playing source whose queue is empty reports stopped, but the stored state stays playing, so
  // the next queued buffer sounds without another Play. A set failed flag outranks both.
  int GetState() override {
    if (failed) return kSourceError;
    return state == kSourcePlaying && queue.empty() ? int32_t{kSourceStopped} : state;
  }
  void SetGain(float g) override {
    gain = std::clamp(g, 0.0f, 1.0f);
    gainsSet.push_back(gain);
  }
  float GetGain() override { return gain; }
  void SetPitch(float p) override {
    // Zero and negative pitches become 1.5 / 16384, which MixInto rounds to a step of 2, so the
    // source creeps on instead of standing still. The upper end of 4 moves four source frames per
    // output frame.
    pitch = p <= 0.0f ? 1.5f / 16384.0f : std::min(p, 4.0f);
    pitchesSet.push_back(pitch);
  }
  float GetPitch() override { return pitch; }
  int GetBytesConsumed() override { return 0; }
  void SetBytesConsumed(int bytes) override { playPositions.push_back(bytes); }
  bool CanQueueBuffer() override { return static_cast<int32_t>(queue.size()) < queueLength; }
  void QueueBuffer(const int16_t* data, int bytes) override {
    queue.push_back({reinterpret_cast<const uint8_t*>(data), bytes, 0});
    queued.push_back(data);
  }
  int KeepsBufferQueue() override { return queueing ? 1 : 0; }
  int GetBufferCount() override { return queueLength; }
  void Set3DParameter(int number, const void* value) override {
    Call3D call{number, {0, 0, 0}};
    if (number == 0) {
      call.values[0] = static_cast<float>(*static_cast<const int32_t*>(value));
    } else {
      // Reads three floats from number 7 up and one otherwise, so the value must point to at least
      // that many.
      std::memcpy(call.values, value, sizeof(float) * (number >= 7 ? 3 : 1));
    }
    calls3D.push_back(call);
  }
  void AttachToBus(int, const char* name) override { bus = name ? name : ""; }
  void ReportUpdateInterval(float) override {}
  void TrimQueuedData(int, int* freed, int* removed) override {
    *freed = 0;
    *removed = 0;
  }
  int GetDebugJson(JsonWriter&, uint64_t) override { return -1; }
  void Reserved() override {}
  void ClearQueue() override { queue.clear(); }
  void Mix(int32_t* out, int frames) override { MixInto(out, frames); }

  // Adds `frames` frames of this source to the stereo buffer.
  void MixInto(int32_t* out, int32_t frames) {
    if (state != kSourcePlaying) return;
    const int32_t channels = format.channels;
    const int32_t frameBytes = channels * 2;
    // Step per output frame: pitch 1 gives 16384, 0.5 gives 8192 and plays each frame twice, 2
    // gives 32768 and skips every other frame.
    const auto step = static_cast<int64_t>(std::lround(pitch * 16384.0f));
    for (int32_t i = 0; i < frames && !queue.empty(); ++i) {
      Piece& piece = queue.front();
      int16_t left = 0;
      int16_t right = 0;
      std::memcpy(&left, piece.data + piece.offset, 2);
      if (channels > 1) {
        std::memcpy(&right, piece.data + piece.offset + 2, 2);
      } else {
        right = left;
      }
      out[2 * i] += static_cast<int32_t>(left * gain);
      out[2 * i + 1] += static_cast<int32_t>(right * gain);
      fraction += step;
      // Moves on one frame per 16384 and keeps the remainder for the next output frame, even in a
      // later call or buffer. The front is fetched anew each time because the pop may have removed
      // it.
      while (fraction >= 16384 && !queue.empty()) {
        fraction -= 16384;
        Piece& front = queue.front();
        front.offset += frameBytes;
        // A tail shorter than a frame is dropped: a 10-byte stereo buffer ends after its second
        // frame, the one at offset 4.
        if (front.offset + frameBytes > front.bytes) queue.pop_front();
      }
    }
  }

  struct Piece {
    const uint8_t* data;
    int32_t bytes;
    int32_t offset;
  };
  DriverFormat format;
  int32_t queueLength = 3;
  bool queueing = true;
  bool failed = false;
  int32_t state = kSourceIdle;
  float gain = 1.0f;
  float pitch = 1.0f;
  int64_t fraction = 0;
  std::deque<Piece> queue;
  std::vector<const void*> queued;
  std::vector<float> gainsSet;
  std::vector<float> pitchesSet;
  std::vector<int64_t> playPositions;
  std::vector<Call3D> calls3D;
  std::string bus;
};

class OfflineDriver : public DriverCallback {
 public:
  ~OfflineDriver() override {
    for (OfflineSource* source : sources) delete source;
  }
  void Shutdown() override {}
  void Suspend() override {}
  void Resume() override {}
  void _FakeFillBuffer(float dt) override { elapsed += dt; }
  void Set3DParameter(int number, const void* value) override {
    Global3DCall call{number, {}};
    if (number == 2 || number == 3) {
      call.values[0] = static_cast<float>(*static_cast<const int32_t*>(value));
    } else {
      // The length read depends on the number: six floats for 6, three for 4 and 5, one for the
      // rest.
      std::memcpy(call.values, value, sizeof(float) * (number == 6 ? 6 : number == 4 || number == 5 ? 3 : 1));
    }
    calls3D.push_back(call);
  }
  void SetBusRouting(int, const BusRoutingChange* change) override {
    routing.push_back(*change);
    // The copied change holds only a pointer to the name, so the text is saved here at the same
    // index.
    routingBuses.push_back(change->busName ? change->busName : "");
  }
  DriverSource* CreateDriverSource() override {
    std::lock_guard<std::mutex> lock(sourcesMutex);
    if (refuseSources) return nullptr;
    auto* source = new OfflineSource;
    // Taken at creation, so changing the driver's flag later affects only new sources.
    source->queueing = queueing;
    sources.push_back(source);
    return source;
  }
  void DestroyDriverSource(DriverSource* source) override {
    std::lock_guard<std::mutex> lock(sourcesMutex);
    auto it = std::find(sources.begin(), sources.end(), source);
    if (it != sources.end()) sources.erase(it);
    delete static_cast<OfflineSource*>(source);
    ++released;
  }

  // `frames` frames of every source mixed, interleaved left and right.
  std::vector<int32_t> Render(int32_t frames) {
    // Held for the whole mix so that DestroyDriverSource cannot delete a source while it is being
    // read.
    std::lock_guard<std::mutex> lock(sourcesMutex);
    std::vector<int32_t> out(static_cast<size_t>(frames) * 2, 0);
    for (OfflineSource* source : sources) source->MixInto(out.data(), frames);
    return out;
  }

  struct Global3DCall {
    int32_t number;
    float values[6];
  };
  std::mutex sourcesMutex;  // sources are made on callers' threads and destroyed by the emitter tick
  std::vector<OfflineSource*> sources;
  std::vector<Global3DCall> calls3D;
  std::vector<BusRoutingChange> routing;
  std::vector<std::string> routingBuses;
  bool refuseSources = false;
  bool queueing = true;
  int32_t released = 0;
  float elapsed = 0.0f;
};

}  // namespace wux::testing
