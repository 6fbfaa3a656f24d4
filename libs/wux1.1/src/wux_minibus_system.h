#pragma once

// The engine's fixed mixing graph: the master output and two auxiliary buses, "AUX1" and "AUX2".
// Generators (driver voices, plug-ins) are attached to one of the three; for every output buffer
// each generator adds itself into its bus, then AUX1 is mixed into its target (the master, or
// AUX2) and AUX2 into the master, each with a dry gain for the bus signal and a wet gain for the
// output of an optional effect.
//
// Threads and locks: rendering runs on the audio thread under the driver mutex and the graph
// mutex; `Generate` and `Process` are called there, so they must take no engine lock. Lock order:
// driver mutex, graph mutex, then the pending mutex or a bus mutex. Never call
// `DetachDataGenerator` or `SetBusDSP` while holding a lock that a generator or effect takes in
// `Generate` or `Process`: both wait for a buffer being rendered.

#include <cstdint>
#include <ostream>

#include "libs/wux1.1/src/wux_mutex_pthread.h"

namespace wux {

class JsonWriter;

// Anything that can be attached to a bus.
class DataGenerator {
 public:
  virtual ~DataGenerator() = default;
  // Adds `frames` stereo frames (left, right interleaved, 16-bit scaled) into `buffer`.
  virtual void Generate(int32_t* buffer, int frames, int sampleRate) = 0;
};

// The format code `Process` receives: 32-bit stereo interleaved buffers.
inline constexpr int kBusFormatStereoInt32 = 202;

// The base of bus effects (a reverb, a pass-through). Effects are owned by whoever installs them.
class DSP {
 public:
  DSP() = default;
  virtual ~DSP() = default;
  // Writes `frames` stereo frames of effect output into `out` from the bus signal `in`.
  virtual void Process(const int32_t* in, int32_t* out, int frames, int format) = 0;
  // Prepares the effect; 1 when it accepts the set-up. The base stores the rate and accepts only
  // 2 channels with flag 0.
  virtual int Setup(float sampleRate, int channels, int flag);
  // The effect is no longer installed.
  virtual void Release() {}
  // 1 when `Process` should run.
  virtual int IsActive(int /*query*/) { return 1; }
  // Writes a JSON text describing the effect; 0 or more when it wrote one, -1 (the base) when not.
  virtual int WriteDescription(std::ostream& /*out*/) { return -1; }

  float GetSampleRate() const { return sampleRate_; }

 protected:
  float sampleRate_ = -1.0f;  // -1 until set up
};

// Bus indices of an attachment.
enum BusIndex : int32_t { kBusAux1 = 0, kBusAux2 = 1, kBusMaster = 2 };

// Which gains a routing change fades.
enum RoutingKind : int32_t { kRouteDry = 0, kRouteWet = 1, kRouteDryAndWet = 2 };

// One routing change: fade a bus's dry and/or wet gain to new values. The caller owns the record.
struct BusRoutingChange {
  const char* busName = nullptr;  // "AUX1" or "AUX2"
  int32_t unused = 0;
  int32_t kind = kRouteDry;
  float dryGain = 1.0f;  // linear, 0..8
  float wetGain = 0.0f;
  float fadeTime = 0.0f;  // seconds
};

class MiniBusManager {
 public:
  // Creates the singleton unless it exists (the driver does, before its device starts); null when
  // it cannot be built. Safe from any thread.
  static MiniBusManager* Create();
  // The singleton, created on first use; null when it cannot be built (the next call tries again).
  static MiniBusManager* GetInstance();
  // The singleton when it exists; never creates (for detaching and shutting down).
  static MiniBusManager* GetExisting();
  // Deletes the singleton. Effects are not released; generators are forgotten.
  static void Destroy();

  // Sets the engine-wide output rate and the manager's rate (when it exists).
  static void SetSampleRate(int rate);

  // Queues the attachment; it takes effect at the next rendered buffer. Attaching an attached
  // generator moves it to the bus.
  void AttachDataGeneratorToBus(int bus, DataGenerator* generator);
  // Removes every attachment of the generator at once (waits for a buffer being rendered). Does
  // nothing when no manager exists.
  static void DetachDataGenerator(DataGenerator* generator);
  // Installs `dsp` on "AUX1" or "AUX2" (null clears); 1 on success (also when it is installed
  // already, or its Setup refuses it), 0 for an unknown bus or an effect the other bus uses.
  int SetBusDSP(const char* bus, DSP* dsp);
  // Starts the change's fades; other bus names are ignored, gains that are not finite are ignored
  // and the rest clamped to 0..8.
  void ApplyRoutingChange(const BusRoutingChange& change);

  // Renders one buffer into `master` (cleared by the caller): merges pending attachments,
  // advances the fades, lets every generator add itself and mixes the buses in. Audio thread.
  void _InitializeBusBuffers(int32_t* master, int frames);

  // The "buses" array of the driver's debug dump.
  void GetDebugJson(JsonWriter& writer);

  MiniBusManager(const MiniBusManager&) = delete;
  MiniBusManager& operator=(const MiniBusManager&) = delete;

 private:
  MiniBusManager();
  ~MiniBusManager();
  struct Impl;
  Impl* impl_ = nullptr;
};

}  // namespace wux
