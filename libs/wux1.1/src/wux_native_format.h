#pragma once

// The interactive-music container (".wxn", decoder type 4): its description chunks read once into
// the tables that playback uses. Every count, length and number is checked here, so that playback
// can index the tables without further checks; a file that breaks a rule is refused whole.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wux {

class StreamCursorInterface;

enum NativeFormatTag : uint16_t {
  kNativePcm = 1,
  kNativeMsAdpcm = 2,
  kNativeImaAdpcm = 17,
  kNativeMusepack = 2048,
};

struct NativeFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  int32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;  // always 16 once read
};

struct NativeMsExtension {
  uint16_t size = 0;  // the chunk's payload size
  uint16_t framesPerBlock = 0;
  uint16_t count = 0;
  int16_t coef1[256] = {};
  int16_t coef2[256] = {};
};

struct NativeSegmentInfo {
  int32_t offset = 0;  // from the data offset
  int32_t size = 0;
  int32_t frames = 0;
};

struct NativeElement {
  int32_t group = 0;
  int32_t segment = 0;
  bool startAtFirstSample = false;
  bool playTail = false;
  int32_t loopCount = 0;
  int32_t weight = 0;
};

struct NativeGroupInfo {
  bool random = false;
  int32_t avoidRepeats = 0;
  int32_t passes = 0;
  int32_t picks = 0;
  std::vector<int32_t> elements;  // element numbers of the playlist, in record order
};

struct NativePlaylistInfo {
  int32_t value = 0;
  int32_t loopCount = 1;
  std::vector<NativeGroupInfo> groups;
  std::vector<NativeElement> elements;
};

struct NativeStateInfo {
  int32_t playlist = -1;  // -1: none
  std::string name;
};

struct NativeTransition {
  int32_t rule = -1;  // -1: none
  bool restart = false;
};

struct NativeTransitionRule {
  int32_t mode = 0;
  int32_t sync = 0;
  bool startAtFirstSample = false;
  bool playTail = false;
  float fadeInLength = 0;
  float fadeInEnd = 0;
  float fadeOutLength = 0;
  float fadeOutDelay = 0;
};

// Cue-list entries: 0 the start, 1 the entry cue, 2 the exit cue, then the ordinary cues, and the
// last sample frame at the end.
enum NativeCueIndex { kCueStart = 0, kCueEntry = 1, kCueExit = 2, kCueFirstOrdinary = 3 };

struct NativeTables {
  uint8_t header[16] = {};
  int64_t dataOffset = 0;
  int64_t dataSize = 0;
  NativeFormat format;
  bool hasMsExtension = false;
  NativeMsExtension msExtension;
  std::vector<NativeSegmentInfo> segments;
  std::vector<std::vector<int32_t>> cues;  // per segment
  std::vector<NativePlaylistInfo> playlists;
  std::vector<NativeStateInfo> states;
  std::map<std::string, int32_t> stateByName;
  std::vector<std::vector<NativeTransition>> transitions;  // per from-state, indexed by to-state
  std::vector<NativeTransitionRule> rules;
};

// Reads the container from the stream's start; false (the tables cleared) for a file that breaks
// any of its rules. The stream position is left after the chunk area.
bool ParseNativeFile(StreamCursorInterface* stream, NativeTables* tables);

}  // namespace wux
