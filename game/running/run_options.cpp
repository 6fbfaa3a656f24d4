/*
 * Turns the words of argv into an Options in two stages. ParseOptions first walks the words from
 * left to right, and a branch that takes a value also moves the index past it; the small parsers
 * above it check the text of numbers, touches and frame lists. Rules that join several options
 * wait until the walk is over, so the order of the words does not matter to them. A mistake prints
 * one line and returns 2 at once, leaving the Options partly filled. ReadsBackFrame later answers
 * from the ranges that ParseFrameList stored.
 */
#include "game/running/run_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"

namespace kovo::running {
namespace {

// "FRAME:X0,Y0-X1,Y1"; false for anything else.
bool ParseTouch(const char* text, ScriptedTouch* touch) {
  long long frame = -1;
  // Receives from %n how many characters were read; %n is not counted in sscanf's result, so a
  // full match is 5.
  int used = 0;
  // The count is tested before used is relied on, since used is still 0 when a conversion failed
  // early. The check for the terminator then refuses trailing text: "120:160,400-160,100" passes
  // and "120:160,400-160,100x" does not. On failure some of the coordinates may already be
  // written.
  if (std::sscanf(text, "%lld:%f,%f-%f,%f%n", &frame, &touch->x0, &touch->y0, &touch->x1, &touch->y1, &used) != 5 ||
      text[used] != '\0' || frame < 0) {
    return false;
  }
  touch->frame = frame;
  return true;
}

// A whole number from minimum to maximum; a number too large for 64 bits is out of range too.
bool ParseInt(const char* text, int64_t minimum, int64_t maximum, int64_t* value) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  // An end that has not moved means there were no digits, and a character left at end means text
  // after the number, as in "12x". The output is written only once all the tests have passed.
  if (end == text || *end != '\0' || errno == ERANGE || parsed < minimum || parsed > maximum) {
    return false;
  }
  *value = parsed;
  return true;
}

// "800,2730-3000,4000-": frames and inclusive ranges of frames, a range without its end open.
bool ParseFrameList(const char* text, std::vector<std::pair<int64_t, int64_t>>* ranges) {
  // A second --read-back-frames replaces the first list rather than adding to it.
  ranges->clear();
  const char* at = text;
  // Each turn reads one item and leaves end on the character after it. The example above gives the
  // pairs 800 to 800, 2730 to 3000, and 4000 to INT64_MAX.
  for (;;) {
    char* end = nullptr;
    errno = 0;
    const long long first = std::strtoll(at, &end, 10);
    // strtoll would accept a sign, so the first character is tested as well: "+5" and "-0" are
    // refused. An empty list or a comma at the end, as in "800,", fails here too, because no
    // digits follow.
    if (end == at || errno == ERANGE || first < 0 || *at == '-' || *at == '+') return false;
    long long last = first;
    if (*end == '-') {
      at = end + 1;
      // Nothing between the dash and the next comma or the end of the text makes an open range.
      if (*at == ',' || *at == '\0') {
        last = INT64_MAX;
        // Puts end where strtoll would have left it, so the separator tests below work for both
        // kinds of range. The cast only fits the pointer's type; nothing is written through it.
        end = const_cast<char*>(at);
      } else {
        last = std::strtoll(at, &end, 10);
        // A range that runs backwards, such as 300-200, is refused, while 300-300 is a single
        // frame.
        if (end == at || errno == ERANGE || last < first || *at == '-' || *at == '+') return false;
      }
    }
    ranges->emplace_back(first, last);
    if (*end == '\0') return true;
    if (*end != ',') return false;
    // Steps over the comma; the next turn then insists on another item.
    at = end + 1;
  }
}

// The largest window side the options accept; a surface the driver cannot hold is refused later.
constexpr int64_t kMaxWindowSide = 8192;
// The highest button number that --alert-button accepts; counting starts at 0.
constexpr int64_t kMaxAlertButton = 16;
// The upper bound that needs uses when a branch names none, so such counts are limited only by
// their 64-bit type.
constexpr int64_t kMaxCount = INT64_MAX;
constexpr int64_t kMaxProbeKmh = 1000;

}  // namespace

// The whole text is a printf format whose one %s takes the program's name, so a percent sign added
// to it has to be doubled. ParseOptions does not read this text: a new option needs its entry here
// as well as its branch there.
void PrintUsage(const char* program) {
  std::printf(
      "usage: %s [options]\n"
      "  --headless            run without a window (OpenGL ES on EGL's surfaceless platform)\n"
      "  --frames N            stop after N frames\n"
      "  --width W --height H  window size in pixels (default 640 x 960)\n"
      "  --vsync               wait for the display's refresh when presenting\n"
      "  --resources DIR       folder of the game data (default: data next to the executable)\n"
      "  --launch-payload FILE launch as if opened from the push notification in FILE (JSON)\n"
      "  --open-url URL        hand URL to the game as if another application opened it\n"
      "  --alert-button N      the button headless alerts are answered with (default 0)\n"
      "  --fake-accelerometer  an accelerometer tilted with the arrow keys\n"
      "  --movie FILE          play FILE, a movie inside the game data folder, first\n"
      "  --level [NAME]        load and run the level NAME of the game data (default qf_track.borlet)\n"
      "  --libraries NAME      the level's libraries (default libraries.bliborlet)\n"
      "  --intro-movie NAME    the level's intro movie, played with the graded start\n"
      "  --flash-trace         the menu and HUD movies' script traces go to the game's log\n"
      "  --log-level LEVEL     what the log shows besides the stages of play: error, warning,\n"
      "                        info (the default: the errors and warnings) or debug (the engine's\n"
      "                        and the game's working detail too); KOVO_LOG_LEVEL sets the default\n"
      "  --offline             headless: the machine has no network\n"
      "  --unpaced             headless: each frame starts as soon as the last one ends, not at the\n"
      "                        device's 30 frames a second (the stepped clock gives the same frames;\n"
      "                        a run that plays sound or talks to services keeps their real time)\n"
      "  --win-after MS        end play after MS ms of racing as a won mission\n"
      "  --mission ID          the level's race plays the quest ID of the game configuration (without\n"
      "                        --level on the track level qf_track.borlet)\n"
      "  --read-back FILE      headless: write the last frame's pixels to FILE (binary PPM)\n"
      "  --read-back-each DIR  headless: write every frame's pixels to DIR/frame-NNNNNN.ppm.gz\n"
      "  --read-back-frames LIST\n"
      "                        only these frames of --read-back-each, e.g. 800,2730- (frames and\n"
      "                        ranges, a range without its end to the last frame; the first is 1)\n"
      "  --frame-times FILE    headless: write each frame's processor time of the whole process and its\n"
      "                        wall time, in milliseconds, one line a frame (each frame's drawing is\n"
      "                        waited for before its clock is read), then the game state on top, the\n"
      "                        main thread's processor time, the wall and processor time since the\n"
      "                        previous presented frame, the shader programs linked, the frame's\n"
      "                        moments (update phases, the pacer's wait, the drawing waited for) and\n"
      "                        the main and other threads' run-queue waits\n"
      "  --splash              the first loading of the garage leads to the splash screen in place\n"
      "                        of the main menu\n"
      "  --remote-level        start with the remote level loader: a level editor on this machine\n"
      "                        connects on 127.0.0.1:7940 and hands over the level it serves on 6511\n"
      "                        (the settings editor_link_port, file_host_port and\n"
      "                        editor_file_service_port name other ports; editor_link_port=0: a free one)\n"
      "  --setting KEY=VALUE   an application setting before the game starts (KEY alone: an empty\n"
      "                        value); e.g. --setting server=1 starts the statistics server\n"
      "  --touch FRAME:X0,Y0-X1,Y1\n"
      "                        headless: a finger down at X0,Y0 (points from the top left) on frame\n"
      "                        FRAME, moved to X1,Y1 on the next frame and lifted on the one after\n"
      "                        (a swipe; the same point twice: a tap); may be given more than once\n"
      "  --suspend-at FRAME    headless: the application goes inactive on frame FRAME and becomes\n"
      "                        active again on the next (a suspend and resume); may be given more\n"
      "                        than once\n"
      "  --probe-race          while playing, keep a barrel roll armed on the player's car (a swipe\n"
      "                        starts it); 200 frames on, the car takes itself down and wrecks; logged\n"
      "  --probe-drive KMH     give the player's car the top speed KMH when its statistics give less\n"
      "  --probe-reload MS     after MS ms of play, the level reloads once as for the editor (its\n"
      "                        mission begins again)\n"
      "Relative paths of files and folders are taken from the folder the game is started in.\n",
      program);
}


// 0 to go on, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    // Null when the option is the last word, which each branch that takes a value has to test
    // before using it.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    int64_t number = 0;
    // Reads the next word into number and steps over it. The index moves only on success, and a
    // branch that gets false returns 2 without going on.
    auto needs = [&](int64_t minimum, int64_t maximum = kMaxCount) {
      if (value == nullptr || !ParseInt(value, minimum, maximum, &number)) {
        std::fprintf(stderr, "%s needs a whole number from %lld to %lld\n", option, static_cast<long long>(minimum),
                     static_cast<long long>(maximum));
        return false;
      }
      ++i;
      return true;
    };
    // Takes the next word as it stands, even an empty one or one that begins with dashes; only a
    // missing word is a mistake.
    auto needsText = [&](std::string* out) {
      if (value == nullptr) {
        std::fprintf(stderr, "%s needs a value\n", option);
        return false;
      }
      *out = value;
      ++i;
      return true;
    };
    if (std::strcmp(option, "--headless") == 0) {
      options->headless = true;
      setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed; an explicit choice wins
    } else if (std::strcmp(option, "--frames") == 0) {
      // Zero is accepted, as the field's default of -1 already stands for an option that was not
      // given.
      if (!needs(0)) return 2;
      options->frames = number;
    } else if (std::strcmp(option, "--width") == 0) {
      if (!needs(16, kMaxWindowSide)) return 2;
      // The bounds of 16 to 8192 make the narrowing to int lossless.
      options->settings.windowWidth = static_cast<int>(number);
    } else if (std::strcmp(option, "--height") == 0) {
      if (!needs(16, kMaxWindowSide)) return 2;
      options->settings.windowHeight = static_cast<int>(number);
    } else if (std::strcmp(option, "--vsync") == 0) {
      options->settings.vsync = true;
    } else if (std::strcmp(option, "--resources") == 0) {
      if (!needsText(&options->settings.resourcesFolder)) return 2;
    } else if (std::strcmp(option, "--launch-payload") == 0) {
      if (!needsText(&options->settings.launchPayloadFile)) return 2;
    } else if (std::strcmp(option, "--open-url") == 0) {
      if (!needsText(&options->settings.openUrl)) return 2;
    } else if (std::strcmp(option, "--alert-button") == 0) {
      if (!needs(0, kMaxAlertButton)) return 2;
      options->settings.headlessAlertButton = static_cast<int>(number);
    } else if (std::strcmp(option, "--movie") == 0) {
      if (!needsText(&options->movie)) return 2;
    } else if (std::strcmp(option, "--log-level") == 0) {
      // ParseLevel has its own syntax, so this branch does without the helpers and has to test for
      // null and advance the index itself.
      if (value == nullptr || !kovo::log::ParseLevel(value, &options->logLevel)) {
        std::fprintf(stderr, "--log-level needs error, warning, info, debug or a level from 0 to %d\n", kovo::log::kNoLevel);
        return 2;
      }
      ++i;
    } else if (std::strcmp(option, "--setting") == 0) {
      std::string setting;
      if (!needsText(&setting)) return 2;
      // Only the first equals sign divides: "server=1" gives server and 1, and "a=b=c" gives a and
      // "b=c".
      const size_t equals = setting.find('=');
      // Nothing in front of the sign means there is no key. Without any sign, find returns npos,
      // and the substr below then takes the whole word as the key.
      if (equals == 0) {
        std::fprintf(stderr, "--setting needs KEY=VALUE\n");
        return 2;
      }
      options->appSettings.emplace_back(setting.substr(0, equals),
                                        equals == std::string::npos ? std::string() : setting.substr(equals + 1));
    } else if (std::strcmp(option, "--level") == 0) {
      // The name is optional: the track level when the next word is another option or missing.
      if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
        // The index advances before the read, so the loop does not meet the name again as an
        // option.
        options->level = argv[++i];
      } else {
        options->level = "qf_track.borlet";
      }
    } else if (std::strcmp(option, "--libraries") == 0) {
      if (!needsText(&options->libraries)) return 2;
    } else if (std::strcmp(option, "--intro-movie") == 0) {
      if (!needsText(&options->introMovie)) return 2;
    } else if (std::strcmp(option, "--flash-trace") == 0) {
      options->flashTrace = true;
    } else if (std::strcmp(option, "--offline") == 0) {
      options->offline = true;
    } else if (std::strcmp(option, "--unpaced") == 0) {
      options->unpaced = true;
    } else if (std::strcmp(option, "--win-after") == 0) {
      // Zero is a valid time here, since a negative winAfterMs marks the option as absent.
      if (!needs(0)) return 2;
      options->winAfterMs = number;
    } else if (std::strcmp(option, "--probe-reload") == 0) {
      if (!needs(0)) return 2;
      options->reloadProbeMs = number;
    } else if (std::strcmp(option, "--mission") == 0) {
      if (!needsText(&options->mission)) return 2;
    } else if (std::strcmp(option, "--read-back") == 0) {
      if (!needsText(&options->readBack)) return 2;
    } else if (std::strcmp(option, "--read-back-each") == 0) {
      if (!needsText(&options->readBackEach)) return 2;
    } else if (std::strcmp(option, "--read-back-frames") == 0) {
      if (value == nullptr || !ParseFrameList(value, &options->readBackFrames)) {
        std::fprintf(stderr, "--read-back-frames needs frames and ranges such as 800,2730-2900,4000-\n");
        return 2;
      }
      ++i;
    } else if (std::strcmp(option, "--frame-times") == 0) {
      if (!needsText(&options->frameTimes)) return 2;
    } else if (std::strcmp(option, "--touch") == 0 || std::strcmp(option, "--probe-race") == 0) {
      // The scripted input and the race probe (headless runs).
      if (std::strcmp(option, "--probe-race") == 0) {
        options->raceProbe = true;
        // This option has no value, so it leaves before the touch parsing that the rest of the
        // branch is for.
        continue;
      }
      // A fresh touch for each option: a failed parse leaves nothing in the list.
      ScriptedTouch touch;
      if (value == nullptr || !ParseTouch(value, &touch)) {
        std::fprintf(stderr, "--touch needs FRAME:X0,Y0-X1,Y1\n");
        return 2;
      }
      options->touches.push_back(touch);
      ++i;
    } else if (std::strcmp(option, "--suspend-at") == 0) {
      if (!needs(0, kMaxCount - 1)) return 2;  // the resume's frame follows
      options->suspends.push_back(number);
    } else if (std::strcmp(option, "--probe-drive") == 0) {
      // The range starts at 1 because a driveProbeKmh of 0 means the probe is off.
      if (!needs(1, kMaxProbeKmh)) return 2;
      options->driveProbeKmh = static_cast<float>(number);
    } else if (std::strcmp(option, "--remote-level") == 0) {
      options->remoteLevel = true;
    } else if (std::strcmp(option, "--splash") == 0) {
      options->splash = true;
    } else if (std::strcmp(option, "--fake-accelerometer") == 0) {
      options->settings.fakeAccelerometer = true;
    } else if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      PrintUsage(argv[0]);
      // Words after --help are not looked at, but a mistake before it has already ended the parse
      // with 2.
      return -1;
    } else {
      std::fprintf(stderr, "unknown option %s (try --help)\n", option);
      return 2;
    }
  }
  // Tested after the loop, so --headless may stand before or after these options. With several of
  // them at fault, the first in this order is the one named.
  for (const auto& [name, file] : {std::pair{"--read-back", &options->readBack},
                                   std::pair{"--read-back-each", &options->readBackEach},
                                   std::pair{"--frame-times", &options->frameTimes}}) {
    if (!file->empty() && !options->headless) {
      std::fprintf(stderr, "%s needs --headless\n", name);
      return 2;
    }
  }
  // On its own the list would have no effect, as ReadsBackFrame answers false without a folder.
  if (!options->readBackFrames.empty() && options->readBackEach.empty()) {
    std::fprintf(stderr, "--read-back-frames needs --read-back-each\n");
    return 2;
  }
  if (!options->suspends.empty() && !options->headless) {
    std::fprintf(stderr, "--suspend-at needs --headless\n");
    return 2;
  }
  // A window's frames keep the display's pace.
  if (options->unpaced && !options->headless) {
    std::fprintf(stderr, "--unpaced needs --headless\n");
    return 2;
  }
  // A quest is raced on a level: the track level unless --level names another.
  if (!options->mission.empty() && options->level.empty() && !options->remoteLevel) options->level = "qf_track.borlet";
  // By now a --mission given alone has its track level. CheckRunNames relies on that, because it
  // checks nothing while the level is empty.
  return 0;
}

bool ReadsBackFrame(const Options& options, int64_t frame) {
  // The folder is what turns the writing on; the list of frames only narrows it, and an empty list
  // lets every frame through.
  if (options.readBackEach.empty()) return false;
  if (options.readBackFrames.empty()) return true;
  // The ranges keep the order they were typed in and may overlap, so they are tried one by one
  // with both ends included. With 800,2730-3000,4000- frame 3000 is written, 3500 is not, and 5000
  // is.
  for (const auto& [first, last] : options.readBackFrames) {
    if (frame >= first && frame <= last) return true;
  }
  return false;
}

}  // namespace kovo::running
