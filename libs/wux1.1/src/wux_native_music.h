#pragma once

// The layer engine of interactive music: up to three segments of one ".wxn" file sounding at once
// in layers A (oldest outgoing), B (outgoing) and C (current). The engine picks the next segment
// from the playlists, applies the transition rules with their delays and fades (gains in Q30), and
// mixes the layers sample-accurately. Its concrete classes are the segment readers of the file's
// format (PCM, IMA ADPCM, Microsoft ADPCM, Musepack), which turn a layer's position into 16-bit
// frames. The engine holds its own mixing scratch, so engines of several cursors may run on
// different threads at once.

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/wux1.1/src/wux_native_format.h"
#include "libs/wux1.1/src/wux_native_playlists.h"

namespace wux {

class StreamCursorInterface;

constexpr int32_t kNativeUnityGain = 0x40000000;

enum NativeLayerStatus : int32_t {
  kLayerDropped = 0,
  kLayerFinished = 1,
  kLayerIdle = 2,
  kLayerPlaying = 3,
  kLayerLastPass = 4,  // stops after its end
};

enum NativeLayerRole : int32_t { kRoleCurrent = 1, kRoleOutgoing = 2, kRoleOldest = 3 };

struct NativeSegmentLayer {
  int32_t segment = -1;
  int32_t role = kRoleCurrent;  // fixed per layer slot; kept when contents move
  int64_t bytePosition = 0;     // in the segment, of the next byte to read
  int32_t position = 0;         // frames in the segment
  int32_t loopStart = 0;
  int32_t end = 0;  // the last frame to play, inclusive
  int32_t loops = 1;
  int32_t loopsRemaining = 1;
  bool tail = false;
  int32_t status = kLayerIdle;
  int32_t delay = 0;  // frames before the fade starts
  int32_t fadeLength = 0;
  int32_t fadeRemaining = 0;
  int32_t fadeStep = 0;
  int32_t gain = 0;
  int32_t slot = -1;  // ADPCM buffer slot
  bool resync = false;
  bool needsDecoder = false;
};

enum NativeLayerIndex { kLayerA = 0, kLayerB = 1, kLayerC = 2 };

// Everything a rollback snapshot restores besides the playlists.
struct NativeEngineState {
  int32_t previousState = -1;
  int32_t currentState = -1;
  int32_t requestedState = -1;
  int32_t previousPlaylist = -1;
  int32_t currentPlaylist = -1;
  int32_t nextPlaylist = -1;
  bool restart = true;
  NativePlaylistElement previousElement;
  NativePlaylistElement currentElement;
  NativePlaylistElement nextElement;
  int32_t previousRule = -1;
  int32_t currentRule = -1;
  int32_t activeLayers = 0;
  NativeSegmentLayer layers[3];
  int32_t transitionPoint = -1;  // frame of C's segment at which the next segment starts
  int32_t leadIn = 0;            // silent frames before C in the next output; negative: frames to skip
  bool playing = true;
  bool slotInUse[3] = {false, false, false};
};

// A rollback snapshot of a layer engine.
struct NativeSubDecoderState {
  NativeEngineState engine;
  std::unique_ptr<NativePlaylistsManager> playlists;
};

class WuxNativeSubDecoder {
 public:
  // The reader for the tables' format tag over the cursor's stream (not owned) and the cursor's
  // playlists (not owned); null for an unknown tag.
  static std::unique_ptr<WuxNativeSubDecoder> Create(StreamCursorInterface* stream, const NativeTables& tables,
                                                     NativePlaylistsManager* playlists);
  virtual ~WuxNativeSubDecoder() = default;

  // Mixes the sounding layers into whole 16-bit frames; bytes filled.
  int32_t Decode(void* buffer, int32_t bytes);
  // Advances as Decode would, producing nothing.
  void Skip(int64_t bytes);
  bool IsPlaying() const { return state_.playing; }
  // Back to the start: playlists restarted, no state, every layer idle.
  void Reset();

  // Takes a request for a state: schedules its transition by the rule from the current state, or
  // starts the first state at once. False, and nothing changed, when there is a current state and
  // no rule leads from it to the requested one.
  bool RequestState(int32_t state);

  void Save(NativeSubDecoderState* snapshot) const;
  // Restores a snapshot of this engine; every playing layer re-reads its position.
  void Restore(const NativeSubDecoderState& snapshot);

  const NativeEngineState& GetState() const { return state_; }
  const NativeTables& GetTables() const { return tables_; }

 protected:
  WuxNativeSubDecoder(StreamCursorInterface* stream, const NativeTables& tables, NativePlaylistsManager* playlists);

  // Reads up to `frames` frames of the layer from its position into `out` without passing its
  // end frame (unless the format reads whole requests); frames delivered, 0 at a failure. The
  // caller advances the position.
  virtual int32_t ReadFrames(NativeSegmentLayer& layer, int16_t* out, int32_t frames) = 0;
  // Makes the next read deliver the frame at the layer's position.
  virtual void Resync(NativeSegmentLayer& layer) = 0;
  // Whether a read stops at the layer's end frame (Musepack reads whole requests).
  virtual bool ReadsStopAtEnd() const { return true; }
  virtual bool UsesSlots() const { return false; }
  virtual void EmptySlot(int32_t) {}

  int32_t AllocateSlot();
  void ReleaseSlot(int32_t slot);
  bool SeekStream(int64_t offset);
  int64_t SegmentStart(int32_t segment) const;

  StreamCursorInterface* stream_;
  const NativeTables& tables_;
  int32_t channels_;
  int32_t rate_;
  int32_t blockAlign_;
  NativeEngineState state_;

 private:
  NativeSegmentLayer& C() { return state_.layers[kLayerC]; }
  NativeSegmentLayer& B() { return state_.layers[kLayerB]; }
  NativeSegmentLayer& A() { return state_.layers[kLayerA]; }
  const NativeTransitionRule* Rule(int32_t rule) const;
  NativePlaylist* Playlist(int32_t playlist) const;
  NativePlaylist* StatePlaylist(int32_t state) const;
  int32_t Cue(int32_t segment, int index) const;
  int32_t LastFrame(int32_t segment) const;
  int32_t Frames(float seconds) const;

  // Reads a layer through its loops and ends; frames delivered.
  int32_t ReadLayer(int index, int16_t* out, int32_t frames);
  // The current layer, after the pending lead-in of silence.
  int32_t DecodeMain(int16_t* out, int32_t frames);
  int32_t MixMultipleSegments(int16_t* out, int32_t frames);
  void MixLayer(NativeSegmentLayer& layer, const int16_t* samples, int32_t frames);
  void SeekLayer(NativeSegmentLayer& layer, int32_t frame);
  void ReleaseFinishedLayers();
  void ResetLayer(NativeSegmentLayer& layer);
  void CopyContent(NativeSegmentLayer& to, const NativeSegmentLayer& from);

  void AdvanceSegment();
  void ApplyRule(const NativeTransitionRule& rule);
  void StartNext(const NativeTransitionRule* rule);
  void PushToOutgoing(const NativeTransitionRule* rule);
  void PushToOldest(const NativeTransitionRule* rule);
  void ScheduleTransition(const NativeTransitionRule& rule);
  // The transition point for C from the next element its state's playlist would hand out.
  void PlaceTransitionPoint();

  NativePlaylistsManager* playlists_;
  std::vector<int32_t> scratch_;     // mixing accumulators, grown to the largest request
  std::vector<int16_t> skipBuffer_;  // what Skip decodes and drops
};

}  // namespace wux
