#pragma once

// The game's command line: what a run plays, how it is shown and what a headless run scripts.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace kovo::running {

// A finger put down at (x0, y0) on a frame, moved to (x1, y1) on the next and lifted on the one
// after: a swipe, or a tap when both points are the same. Points from the top left.
struct ScriptedTouch {
  int64_t frame = 0;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// What the command line asks of a run; each member names its option.
struct Options {
  kovo::host::HostSettings settings;
  bool headless = false;
  int64_t frames = -1;
  std::string movie;  // a movie of the game data played before the game starts
  std::string level;  // --level: a level run instead of the garage
  std::string libraries = "libraries.bliborlet";
  std::string introMovie;     // --intro-movie: the intro the mission script would name
  bool flashTrace = false;    // --flash-trace: the movies' script traces go to the log
  bool offline = false;       // --offline: the headless machine has no network
  bool unpaced = false;       // --unpaced: headless frames run back to back, not at the device's pace
  int64_t winAfterMs = -1;    // --win-after: play ends after N ms as a won mission
  std::string mission;        // --mission: the quest the run of --level plays
  std::string readBack;       // --read-back: the last frame's pixels written to this file (headless)
  std::string readBackEach;   // --read-back-each: every frame's pixels written into this folder (headless)
  // --read-back-frames: the frames --read-back-each writes, as inclusive ranges; none, every frame.
  std::vector<std::pair<int64_t, int64_t>> readBackFrames;
  std::string frameTimes;     // --frame-times: each frame's processor and wall milliseconds and more (headless)
  int32_t logLevel = -1;      // --log-level (else KOVO_LOG_LEVEL, else info)
  bool remoteLevel = false;   // --remote-level: the remote level loader first, waiting for an editor
  bool splash = false;        // --splash: the first loading state leads to the splash screen
  std::vector<std::pair<std::string, std::string>> appSettings;  // --setting KEY=VALUE, in order
  std::vector<ScriptedTouch> touches;  // --touch, in order
  std::vector<int64_t> suspends;       // --suspend-at, in order
  bool raceProbe = false;                     // --probe-race
  float driveProbeKmh = 0.0f;                 // --probe-drive: 0 leaves the car's own speeds
  int64_t reloadProbeMs = -1;                 // --probe-reload: the level reloads after N ms of play
};

// Whether --read-back-each writes the frame numbered frame (the first frame is 1).
bool ReadsBackFrame(const Options& options, int64_t frame);

// The usage text of the program named program, on standard output.
void PrintUsage(const char* program);

// The command line into options: 0 when the program runs, -1 when it has answered (--help), else
// the exit status of a mistake, which has been told on standard error.
int ParseOptions(int argc, char** argv, Options* options);

}  // namespace kovo::running
