#pragma once

// Interactive-music files for tests and benchmarks: PCM segments whose every frame tells segment
// and frame apart, playlists of one sequential group each, states with a rule matrix, written as
// ".wxn"; and one cursor over such a file in memory.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/wxn_writer.h"
#include "libs/wux1.1/src/wux_decoder_native.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace testing {

constexpr int32_t kRate = 8000;

// The sample of frame i of PCM segment s (the same on every channel).
inline int16_t SegmentSample(int32_t s, int32_t i) { return static_cast<int16_t>(s * 5000 + i + 1); }

struct Element {
  int32_t segment = 0;
  bool start = false;
  bool tail = false;
  int32_t loops = 1;
};

struct Rule {
  int32_t mode = 0;
  int32_t sync = 0;
  bool start = false;
  bool tail = false;
  float fadeInLength = 0, fadeInEnd = 0, fadeOutLength = 0, fadeOutDelay = 0;
};

struct Cue {
  int32_t kind;  // 2 exit, else entry (first) or ordinary
  int32_t segment;
  int32_t frame;
};

// A file description: PCM segments of the given lengths, one sequential group per playlist, and
// states with a rule matrix (-1: no rule).
struct Music {
  int32_t channels = 1;
  int32_t rate = kRate;
  bool restart = false;  // every transition restarts the target state's playlist
  std::vector<int32_t> segmentFrames;
  std::vector<Cue> cues;
  std::vector<std::vector<Element>> playlists;
  std::vector<int32_t> playlistLoops;  // default 1
  std::vector<std::string> states;     // state i plays playlist i
  std::vector<Rule> rules;
  std::vector<std::vector<int32_t>> transitions;  // [from][to] -> rule

  std::string Pcm() const {
    std::string data;
    for (size_t s = 0; s < segmentFrames.size(); ++s) {
      for (int32_t i = 0; i < segmentFrames[s]; ++i) {
        for (int32_t c = 0; c < channels; ++c) WxnPut16(data, static_cast<uint16_t>(SegmentSample(static_cast<int32_t>(s), i)));
      }
    }
    return data;
  }

  std::string Write(uint16_t tag, uint16_t blockAlign, const std::string& data, const std::vector<int32_t>& sizes,
                    const std::string& extension = {}) const {
    std::vector<WxnChunk> chunks = {FormatChunk(tag, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), blockAlign)};
    if (!extension.empty()) chunks.push_back({"Msae", extension});
    std::vector<std::string> plst, grps, grpe, segm, cue, stat, trsn, rule;
    for (size_t p = 0; p < playlists.size(); ++p) {
      const int32_t pl = static_cast<int32_t>(p);
      plst.push_back(Fields({0, p < playlistLoops.size() ? playlistLoops[p] : 1}));
      grps.push_back(Fields({pl, 0, 0, 0, 1, -1}));
      for (size_t e = 0; e < playlists[p].size(); ++e) {
        const Element& el = playlists[p][e];
        grpe.push_back(Fields({pl, static_cast<int32_t>(e), 0, el.segment, el.start, el.tail, el.loops, 1}));
      }
    }
    int32_t offset = 0;
    for (size_t s = 0; s < segmentFrames.size(); ++s) {
      segm.push_back(Fields({offset, sizes[s], segmentFrames[s], 0, 0, 0}));
      offset += sizes[s];
    }
    for (const Cue& c : cues) cue.push_back(Fields({c.kind, c.segment, c.frame}));
    for (size_t s = 0; s < states.size(); ++s) stat.push_back(StateRecord(static_cast<int32_t>(s), states[s]));
    for (size_t from = 0; from < transitions.size(); ++from) {
      for (size_t to = 0; to < transitions[from].size(); ++to) {
        trsn.push_back(Fields({static_cast<int32_t>(from), static_cast<int32_t>(to), transitions[from][to], restart}));
      }
    }
    for (const Rule& r : rules) {
      rule.push_back(Fields({r.mode, r.sync, r.start, r.tail, FloatBits(r.fadeInLength), FloatBits(r.fadeInEnd),
                             FloatBits(r.fadeOutLength), FloatBits(r.fadeOutDelay), 0}));
    }
    chunks.push_back(RecordChunk("Plst", plst));
    chunks.push_back(RecordChunk("Grps", grps));
    chunks.push_back(RecordChunk("Grpe", grpe));
    chunks.push_back(RecordChunk("Segm", segm));
    if (!cue.empty()) chunks.push_back(RecordChunk("Cues", cue));
    chunks.push_back(RecordChunk("Stat", stat));
    if (!trsn.empty()) chunks.push_back(RecordChunk("Trsn", trsn));
    if (!rule.empty()) chunks.push_back(RecordChunk("Rule", rule));
    return WriteWxn(chunks, data);
  }

  std::string WritePcm() const {
    std::vector<int32_t> sizes;
    for (int32_t f : segmentFrames) sizes.push_back(f * channels * 2);
    return Write(1, static_cast<uint16_t>(channels * 2), Pcm(), sizes);
  }
};

// One cursor over a file in memory.
class Player {
 public:
  explicit Player(const std::string& file)
      : bytes_(file), memory_(MemoryBufferDescriptor{bytes_.data(), static_cast<int32_t>(bytes_.size()), false, false}) {
    stream_ = memory_.CreateNewCursor();
    cursor_ = static_cast<DecoderNativeCursor*>(factory_.CreateNewCursor(stream_));
  }
  ~Player() {
    factory_.DestroyCursor(cursor_);
    memory_.DestroyCursor(stream_);
  }
  DecoderNativeCursor* operator->() { return cursor_; }

  // Samples of up to `bytes` of output, in calls of `chunk` bytes.
  std::vector<int16_t> Decode(int64_t bytes, int32_t chunk) {
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(static_cast<size_t>(chunk) / 2 + 1);
    while (bytes > 0 && cursor_->HasData()) {
      const int32_t got = cursor_->Decode(buffer.data(), static_cast<int32_t>(std::min<int64_t>(chunk, bytes)));
      if (got <= 0) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
      bytes -= got;
    }
    return out;
  }

 private:
  std::string bytes_;
  StreamMemoryBuffer memory_;
  StreamCursorInterface* stream_ = nullptr;
  DecoderNativeFactory factory_;
  DecoderNativeCursor* cursor_ = nullptr;
};

}  // namespace testing
}  // namespace wux
