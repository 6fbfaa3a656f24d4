// The game's executable: reads the command line, makes the host (a window, or headless), and
// hands control to the application delegate, whose display ticks run the frames.
#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/bindings/game_bindings.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_record_factory.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/garage_scene.h"
#include "game/cars/garage_visual_builder.h"
#include "game/cars/player_input.h"
#include "game/level/camera_rig.h"
#include "game/level/game_level.h"
#include "game/level/racer_entity.h"
#include "game/level/level_game_hooks.h"
#include "game/missions/car_number_services.h"
#include "game/missions/mission_ui_links.h"
#include "game/missions/profile_race_link.h"
#include "game/missions/quest_manager.h"
#include "game/missions/running_quest_world.h"
#include "game/missions/sequence_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/achievements.h"
#include "game/online/crm_event_queue.h"
#include "game/online/framework_achievement_services.h"
#include "game/app/camel_case_id.h"
#include "game/app/pattern_match.h"
#include "game/profile/friend_profiles.h"
#include "game/profile/online/inventory_events.h"
#include "game/profile/online/online_profile_links.h"
#include "libs/ostrum/source/ostrum.h"
#include "game/profile/player_profile.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_params.h"
#include "game/online/online_game_config.h"
#include "game/race/main_hud.h"
#include "game/race/quest_link.h"
#include "game/race/race_session.h"
#include "game/race/race_entity_keys.h"
#include "game/race/game_scoring.h"
#include "game/race/main_hud_movie.h"
#include "game/race/race_services.h"
#include "game/app/flash_ui_bridge.h"
#include "game/online/game_online_manager.h"
#include "game/online/game_conflict_world.h"
#include "game/online/online_settings.h"
#include "game/online/bindings/game_clan_listener.h"
#include "game/online/clan_manager.h"
#include "game/online/running/running_clan_world.h"
#include "game/states/flash_overlay.h"
#include "game/states/gs_debug_screen.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_language_selection.h"
#include "game/states/gs_main_menu.h"
#include "game/states/gs_pause.h"
#include "game/states/gs_splash_screen.h"
#include "game/states/menu_garage_host.h"
#include "game/ui/flash_menu.h"
#include "game/ui/ui_links.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "social_framework/framework.h"
#include "game/states/gs_load_remote_level.h"
#include "game/states/gs_loading.h"
#include "game/ui/flash_host.h"
#include "game/ui/flash_player.h"
#include "game/ui/flash_render_handler.h"
#include "libs/flinta/player.h"
#include "game/states/tutorial_links.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/running/running_tracking_data.h"
#include "source/platform/host/host.h"
#include "source/platform/host/host_log.h"
#include "source/platform/host/host_loop.h"
#include "source/platform/host/scripted_host.h"
#include "source/platform/host/system_info.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/gl_window.h"

namespace {

// The date a headless run's clock starts from (2026-01-01 00:00 UTC).
constexpr int64_t kHeadlessStartTimeMs = 1767225600000;

// --- Scripted touches and the race probe (headless runs; the rest of it follows Options) ---
// A finger put down at (x0, y0) on a frame, moved to (x1, y1) on the next and lifted on the one
// after: a swipe, or a tap when both points are the same. Points from the top left.
struct ScriptedTouch {
  int64_t frame = 0;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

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
  int64_t winAfterMs = -1;    // --win-after: play ends after N ms as a won mission
  std::string mission;        // --mission: the quest the run of --level plays
  std::string readBack;       // --read-back: the last frame's pixels written to this file (headless)
  std::string readBackEach;   // --read-back-each: every frame's pixels written into this folder (headless)
  std::string frameTimes;     // --frame-times: each frame's processor and wall milliseconds (headless)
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

// "FRAME:X0,Y0-X1,Y1"; false for anything else.
bool ParseTouch(const char* text, ScriptedTouch* touch) {
  long long frame = -1;
  int used = 0;
  if (std::sscanf(text, "%lld:%f,%f-%f,%f%n", &frame, &touch->x0, &touch->y0, &touch->x1, &touch->y1, &used) != 5 ||
      text[used] != '\0' || frame < 0) {
    return false;
  }
  touch->frame = frame;
  return true;
}

// The application goes inactive on each frame and becomes active again on the next one.
void QueueSuspends(kovo::host::ScriptedHost& host, const std::vector<int64_t>& frames) {
  kovo::host::Event event;
  for (const int64_t frame : frames) {
    event.type = kovo::host::EventType::ResignActive;
    host.QueueEventAt(frame, event);
    event.type = kovo::host::EventType::BecomeActive;
    host.QueueEventAt(frame + 1, event);
  }
}

void QueueTouches(kovo::host::ScriptedHost& host, const std::vector<ScriptedTouch>& touches) {
  int id = 1;
  for (const ScriptedTouch& touch : touches) {
    kovo::host::Event event;
    event.type = kovo::host::EventType::Touch;
    event.touchId = id++;
    event.phase = kovo::host::TouchPhase::Began;
    event.x = touch.x0;
    event.y = touch.y0;
    host.QueueEventAt(touch.frame, event);
    event.phase = kovo::host::TouchPhase::Moved;
    event.x = touch.x1;
    event.y = touch.y1;
    host.QueueEventAt(touch.frame + 1, event);
    event.phase = kovo::host::TouchPhase::Ended;
    host.QueueEventAt(touch.frame + 2, event);
  }
}

// The probe of --probe-race: while play runs, the player's car is kept armed for a barrel roll
// with its takeoff point 40 m ahead (what a stunt initiator ahead does; the fixture's track has
// none), so that a swipe starts one. kTakedownAfterFrames after the first arming the car takes
// itself down and wrecks (what a breakable's explosion and a crash do), which runs the takedown
// cinematic and the crash camera. Each step is logged.
class RaceProbe {
 public:
  static constexpr int kTakedownAfterFrames = 200;
  void Update(kovo::cars::CarVisualEntity* car) {
    if (car == nullptr || done_) return;
    if (armedFrames_ >= 0 && ++armedFrames_ >= kTakedownAfterFrames) {
      kovo::host::LogLine("probe: the player's car takes itself down and wrecks\n");
      car->SetTakedownPartner(car);
      car->SetWrecked(true);
      done_ = true;
      return;
    }
    if (car->GetMotionState() == kovo::cars::kStuntNone && car->GetArmedStunt() == kovo::cars::kStuntNone) {
      car->SetStuntPathPoint(car->GetPosition() + car->GetLaneForward() * 40.0f, 40.0f * 40.0f);
      car->SetArmedStunt(kovo::cars::kStuntBarrelRollLeft);
      if (armedFrames_ < 0) {
        kovo::host::LogLine("probe: a barrel roll is armed on the player's car\n");
        armedFrames_ = 0;
      }
    }
  }

 private:
  int armedFrames_ = -1;
  bool done_ = false;
};

// The probe of --probe-drive KMH: the player's car gets the top speed KMH before play when its car
// statistics give it less (a car without a configuration entry stands).
class DriveProbe {
 public:
  // The statistic that brings the car from standing to its top speed within a tenth of a second.
  static constexpr float kQuickAcceleration = 100.0f;

  explicit DriveProbe(float topSpeedKmh) : topSpeedKmh_(topSpeedKmh) {}

  void Update(kovo::cars::CarEntity* car) {
    if (car == nullptr || car->GetMaxSpeed() >= topSpeedKmh_) return;
    car->ApplySpeeds(topSpeedKmh_, kQuickAcceleration);
    if (!logged_) kovo::host::LogFormat("probe: the player's car drives at up to %.0f km/h", topSpeedKmh_);
    logged_ = true;
  }

 private:
  float topSpeedKmh_;
  bool logged_ = false;
};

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
      "  --win-after MS        end play after MS ms of racing as a won mission\n"
      "  --mission ID          the level's race plays the quest ID of the game configuration\n"
      "  --read-back FILE      headless: write the last frame's pixels to FILE (binary PPM)\n"
      "  --read-back-each DIR  headless: write every frame's pixels to DIR/frame-NNNNNN.ppm\n"
      "  --frame-times FILE    headless: write each frame's processor time of the whole process and its\n"
      "                        wall time, in milliseconds, one line a frame\n"
      "  --splash              the first loading of the garage leads to the splash screen in place\n"
      "                        of the main menu\n"
      "  --remote-level        start with the remote level loader: a level editor on this machine\n"
      "                        connects on 127.0.0.1:7940 and hands over the level it serves on 6511\n"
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

// A whole number from minimum to maximum; a number too large for 64 bits is out of range too.
bool ParseInt(const char* text, int64_t minimum, int64_t maximum, int64_t* value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || parsed < minimum || parsed > maximum) {
    return false;
  }
  *value = parsed;
  return true;
}

// The largest window side the options accept; a surface the driver cannot hold is refused later.
constexpr int64_t kMaxWindowSide = 8192;
constexpr int64_t kMaxAlertButton = 16;
constexpr int64_t kMaxCount = INT64_MAX;
constexpr int64_t kMaxProbeKmh = 1000;

// 0 to go on, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    int64_t number = 0;
    auto needs = [&](int64_t minimum, int64_t maximum = kMaxCount) {
      if (value == nullptr || !ParseInt(value, minimum, maximum, &number)) {
        std::fprintf(stderr, "%s needs a whole number from %lld to %lld\n", option, static_cast<long long>(minimum),
                     static_cast<long long>(maximum));
        return false;
      }
      ++i;
      return true;
    };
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
      if (!needs(0)) return 2;
      options->frames = number;
    } else if (std::strcmp(option, "--width") == 0) {
      if (!needs(16, kMaxWindowSide)) return 2;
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
      if (value == nullptr || !kovo::log::ParseLevel(value, &options->logLevel)) {
        std::fprintf(stderr, "--log-level needs error, warning, info, debug or a level from 0 to %d\n", kovo::log::kNoLevel);
        return 2;
      }
      ++i;
    } else if (std::strcmp(option, "--setting") == 0) {
      std::string setting;
      if (!needsText(&setting)) return 2;
      const size_t equals = setting.find('=');
      if (equals == 0) {
        std::fprintf(stderr, "--setting needs KEY=VALUE\n");
        return 2;
      }
      options->appSettings.emplace_back(setting.substr(0, equals),
                                        equals == std::string::npos ? std::string() : setting.substr(equals + 1));
    } else if (std::strcmp(option, "--level") == 0) {
      // The name is optional: the track level when the next word is another option or missing.
      if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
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
    } else if (std::strcmp(option, "--win-after") == 0) {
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
    } else if (std::strcmp(option, "--frame-times") == 0) {
      if (!needsText(&options->frameTimes)) return 2;
    } else if (std::strcmp(option, "--touch") == 0 || std::strcmp(option, "--probe-race") == 0) {
      // The scripted input and the race probe (headless runs).
      if (std::strcmp(option, "--probe-race") == 0) {
        options->raceProbe = true;
        continue;
      }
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
      return -1;
    } else {
      std::fprintf(stderr, "unknown option %s (try --help)\n", option);
      return 2;
    }
  }
  for (const auto& [name, file] : {std::pair{"--read-back", &options->readBack},
                                   std::pair{"--read-back-each", &options->readBackEach},
                                   std::pair{"--frame-times", &options->frameTimes}}) {
    if (!file->empty() && !options->headless) {
      std::fprintf(stderr, "%s needs --headless\n", name);
      return 2;
    }
  }
  if (!options->suspends.empty() && !options->headless) {
    std::fprintf(stderr, "--suspend-at needs --headless\n");
    return 2;
  }
  return 0;
}

// One frame's cost: the processor and wall milliseconds it took and the game state on top after it.
struct FrameCost {
  double cpuMs = 0.0;
  double wallMs = 0.0;
  std::string state;
};

// One line a frame: its number, processor milliseconds, wall milliseconds and the state on top;
// false (logged) when the file cannot be written.
bool WriteFrameTimes(const std::string& path, const std::vector<FrameCost>& costs) {
  std::string text;
  char line[160];
  for (size_t i = 0; i < costs.size(); ++i) {
    std::snprintf(line, sizeof(line), "%zu %.3f %.3f %s\n", i + 1, costs[i].cpuMs, costs[i].wallMs,
                  costs[i].state.empty() ? "-" : costs[i].state.c_str());
    text += line;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "game: the frame times could not be written to %s\n", path.c_str());
  return written;
}

// The headless drawable's pixels, top row first, as a binary PPM; false (logged) when the frame
// cannot be read or the file not written.
bool WriteReadBack(kovo::host::ScriptedHost& host, const std::string& path) {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  if (!host.ReadDrawablePixels(&width, &height, &rgba)) {
    std::fprintf(stderr, "game: the frame cannot be read\n");
    return false;
  }
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bytes.reserve(bytes.size() + rgba.size() / 4 * 3);
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = &rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4];
    for (int x = 0; x < width; ++x) bytes.append(reinterpret_cast<const char*>(row + x * 4), 3);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "game: the frame could not be written to %s\n", path.c_str());
  return written;
}

// The file of frame number frame (from 1) in the folder of --read-back-each.
std::string EachFramePath(const std::string& folder, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%06lld.ppm", static_cast<long long>(frame));
  return folder + "/" + name;
}

// A path of the command line made absolute against the caller's working folder: the game works
// in its resources folder, so a relative path would otherwise name a file there.
void ResolveAgainstCaller(std::string* path) {
  if (path->empty() || path->front() == '/') return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
  if (!error) *path = absolute.lexically_normal().string();
}

void ResolveCommandLinePaths(Options* options) {
  for (std::string* path : {&options->readBack, &options->readBackEach, &options->frameTimes,
                            &options->settings.resourcesFolder,
                            &options->settings.launchPayloadFile, &options->movie}) {
    ResolveAgainstCaller(path);
  }
}

// The movie of --movie as the movie player names it: its folder inside the game data folder and
// its file name; false when the file lies outside that folder.
bool MovieInsideData(const std::string& movie, const std::string& resources, std::string* directory,
                     std::string* file) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::weakly_canonical(resources, error);
  if (error) return false;
  const std::filesystem::path inside =
      std::filesystem::weakly_canonical(movie, error).lexically_relative(root);
  if (error || inside.empty() || *inside.begin() == "..") return false;
  *directory = inside.parent_path().string();
  *file = inside.filename().string();
  return !file->empty();
}

// What the run needs around it, checked before anything starts: 0 to go on, else the exit code.
// A folder of game data named on the command line must exist (without one the game runs on no
// data), and the player's saves need a documents folder that takes files.
int CheckSurroundings(const Options& options) {
  const std::string& resources = options.settings.resourcesFolder;
  std::error_code error;
  if (!resources.empty() && !std::filesystem::is_directory(resources, error)) {
    const bool exists = std::filesystem::exists(resources, error);
    std::fprintf(stderr, "game: the game data folder %s (--resources) %s\n", resources.c_str(),
                 exists ? "is not a folder" : "does not exist");
    return 1;
  }
  if (!options.readBack.empty()) {
    const std::filesystem::path folder = std::filesystem::path(options.readBack).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
      std::fprintf(stderr, "game: the folder %s of the frame file (--read-back) does not exist\n", folder.c_str());
      return 1;
    }
  }
  if (!options.movie.empty() && !std::filesystem::is_regular_file(options.movie, error)) {
    std::fprintf(stderr, "game: the movie %s (--movie) does not exist\n", options.movie.c_str());
    return 1;
  }
  if (!options.readBackEach.empty()) {
    std::filesystem::create_directories(options.readBackEach, error);
    if (!std::filesystem::is_directory(options.readBackEach, error)) {
      std::fprintf(stderr, "game: the folder %s (--read-back-each) cannot be made\n", options.readBackEach.c_str());
      return 1;
    }
  }
  const char* documents = kovo::platform::GetDocumentsPath();
  std::string reason;
  if (!kovo::platform::CanWriteFolder(documents, &reason)) {
    std::fprintf(stderr, "game: the documents folder %s cannot be written (%s); saves and settings need one that "
                         "can (%s moves it)\n", documents, reason.c_str(), kovo::platform::kDocumentsDirVariable);
    return 1;
  }
  const char* caches = kovo::platform::GetCachesPath();
  if (!kovo::platform::CanWriteFolder(caches, &reason)) {
    std::fprintf(stderr, "game: the caches folder %s cannot be written (%s); nothing is cached (%s moves it)\n",
                 caches, reason.c_str(), kovo::platform::kCachesDirVariable);
  }
  return 0;
}

void LogExitBanner() { kovo::host::LogDebug("Corvane exit cb"); }

// The first file below the game data folder whose name passes the test (the game's mounts cover
// its sub-folders); empty when none does.
std::string FindDataFile(const std::string& resources, const std::function<bool(const std::string&)>& matches) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(resources, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && matches(it->path().filename().string())) return it->path().string();
  }
  return std::string();
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the game configuration's text lists the quest (ids compare without regard to case).
bool ConfigHasQuest(const std::string& configPath, const std::string& mission) {
  std::ifstream in(configPath, std::ios::binary);
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!in || !Json::parseFromStream(reader, in, &root, &errors) || !root.isObject()) return false;
  // The quests are a list or an object of named members.
  const Json::Value& quests = root["quests"];
  if (!quests.isArray() && !quests.isObject()) return false;
  for (const Json::Value& quest : quests) {
    const Json::Value& id = quest.isObject() ? quest["questId"] : Json::Value();
    if (id.isString() && Lowered(id.asString()) == Lowered(mission)) return true;
  }
  return false;
}

// The names of the command line's run that the game data must have, checked before the first
// frame: the level of --level, a library file for --libraries and, offline (where the built-in
// configuration is the only one the quests can come from), the quest of --mission. 0 to go on,
// else 1 with one line said.
int CheckRunNames(const Options& options, const std::string& resources) {
  if (options.level.empty() || options.remoteLevel) return 0;
  const std::string level = Lowered(options.level);
  if (FindDataFile(resources, [&](const std::string& name) { return Lowered(name) == level; }).empty()) {
    std::fprintf(stderr, "game: level %s could not be run: the game data %s has no level %s (--level)\n",
                 options.level.c_str(), resources.c_str(), options.level.c_str());
    return 1;
  }
  const std::string library = Lowered(options.libraries);
  const auto isLibrary = [&](const std::string& name) {
    const std::string lower = Lowered(name);
    return lower.ends_with("bliborlet") && lower.find(library) != std::string::npos;
  };
  if (!library.empty() && FindDataFile(resources, isLibrary).empty()) {
    std::fprintf(stderr, "game: level %s could not be run: the game data %s has no library file %s (--libraries)\n",
                 options.level.c_str(), resources.c_str(), options.libraries.c_str());
    return 1;
  }
  if (options.mission.empty() || !(options.offline || options.settings.offline)) return 0;
  const std::string config = FindDataFile(resources, [](const std::string& name) {
    return Lowered(name) == Lowered(OnlineGameConfig::kFastCacheName);
  });
  if (config.empty() || !ConfigHasQuest(config, options.mission)) {
    std::fprintf(stderr, "game: the game configuration has no quest %s (--mission)\n", options.mission.c_str());
    return 1;
  }
  return 0;
}

// The golden car parts of a tier are capped by the level's global parameters; without them, by
// nothing.
int32_t GoldenCarPartCap(int32_t tier) {
  const GlobalParams* params = GlobalParams::GetInstance();
  if (params == nullptr || tier < 1 || tier > 5) return INT32_MAX;
  const uint32_t cap = params->GetPickupParams().goldenCarPartsTiers[static_cast<size_t>(tier - 1)];
  return static_cast<int32_t>(std::min<uint32_t>(cap, INT32_MAX));
}

// The live events' services in the game: the social framework's, the online layer's and the
// tracking manager's, with the game's regular-expression search for the events aimed at one
// client build.
class GameLiveOpsLinks final : public kovo::profile::SocialLiveOpsLinks {
 public:
  int32_t SearchPattern(const std::string& pattern, const std::string& text) override {
    return MatchPattern(pattern.c_str(), text.c_str(), static_cast<int>(text.size()));
  }
};

// The tournaments' services in the game: the social framework's and the online layer's, with the
// missions' catalogue for the entry points.
class GameTournamentLinks final : public kovo::profile::SocialTournamentLinks {
 public:
  std::vector<kovo::profile::TournamentEntryPoint> GetEntryPoints() override {
    std::vector<kovo::profile::TournamentEntryPoint> entries;
    const QuestManager* quests = QuestManager::GetInstance();
    if (quests == nullptr) return entries;
    for (const auto& area : quests->GetMapAreas()) {
      for (const auto& entry : area->entryPoints) {
        kovo::profile::TournamentEntryPoint point;
        point.name = entry->name.ToStdString();
        point.areaName = area->areaName.ToStdString();
        point.tier = area->tierRelated;
        point.type = entry->leaderboardType == kLeaderboardWorld     ? kovo::profile::TournamentEntryPoint::kWorld
                     : entry->leaderboardType == kLeaderboardFriends ? kovo::profile::TournamentEntryPoint::kFriends
                                                                     : kovo::profile::TournamentEntryPoint::kOther;
        point.blocked = area->blocked;
        entries.push_back(std::move(point));
      }
    }
    return entries;
  }
};

}  // namespace

// The loading state's services in the running game: a failed load of the command line's level
// is remembered for the exit code, and the quests loaded, the command line's mission becomes the
// current quest of its race.
class RunLoadingServices : public kovo::states::RunningLoadingServices {
 public:
  void LoadQuests() override {
    RunningLoadingServices::LoadQuests();
    QuestManager* quests = QuestManager::GetInstance();
    if (mission.empty() || (quests != nullptr && quests->HasCurrentQuest())) return;
    Quest* quest = quests != nullptr ? quests->FindQuest(kovo::String(mission.c_str())) : nullptr;
    if (quest == nullptr) {
      // A mission that is not there is the command line's mistake: the run ends at once with it.
      if (!raceFailed) {
        raceFailed = true;
        raceFailure = "the game configuration has no quest " + mission + " (--mission)";
      }
      return;
    }
    // The command line's race plays it once: the loadings after that race (the garage's, the
    // menu's races) choose their own.
    quests->MakeQuestCurrent(quest);
    mission.clear();
  }
  std::string mission;  // --mission, until its race has taken it
  void OnLoadFailed(int32_t step, int32_t nextState, const std::string& what) override {
    (void)step;
    if (nextState != kovo::states::GS_Loading::kNextGamePlay || raceFailed) return;
    raceFailed = true;
    raceFailure = what;
  }
  bool raceFailed = false;
  std::string raceFailure;  // the loading state's words for what failed
};

// The level's hooks with the car layer's debug items, the race's score keeper and services, the
// garage scene, and the game states.
class RaceGameHooks : public LevelGameHooks {
 public:
  ~RaceGameHooks() override { DestroyRaceScoreKeeper(); }
  std::unique_ptr<GameDebugSettingsHooks> CreateDebugSettingsHooks() override {
    return kovo::cars::MakeCarDebugSettingsHooks();
  }
  void CreateScoreKeeper() override { CreateRaceScoreKeeper(); }
  // The game's Flash player, its host and its renderer over the engine, with the menus' movie
  // opener: the overlay opens its movies right after the start, before the race services are made
  // (they keep an opener already there).
  bool StartFlashPlayer(const FlashPlayerStart& start) override {
    if (flinta::movieOpener() == nullptr) movieOpener_ = std::make_unique<HudMovieOpener>();
    return kovo::ui::StartGameFlashPlayer(start, KOVO_PROJECT_DATA_DIR);
  }
  void StopFlashPlayer() override {
    kovo::ui::StopFlashPlayer();
    movieOpener_.reset();
  }
  void UpdateFlashGlyphTextures() override {
    if (kovo::ui::FlashRenderHandler* handler = kovo::ui::GetFlashRenderHandler()) handler->UpdateGlyphTextures();
  }
  void SetFlashRenderMode(int mode) override { flinta::setRenderHandlerMode(mode); }
  // The quest manager with the race's services; the built-in configuration of the game data when
  // the online layer has given none.
  std::unique_ptr<GameRaceServices> CreateRaceServices() override {
    std::unique_ptr<GameRaceServices> services = MakeRaceServices();
    if (quests_ == nullptr) {
      CreatePlayerProfile();
      // Until the online services deliver one, the missions play the configuration built into
      // the game data.
      if (!OnlineGameConfig::GetInstance().IsLoaded() && OnlineGameConfig::GetInstance().LoadFastCache()) {
        kovo::host::LogDebug("missions: the game configuration comes from %s", OnlineGameConfig::kFastCacheName);
      }
      questWorld_ = std::make_unique<RunningQuestWorld>(*profile_);
      quests_ = std::make_unique<QuestManager>(*questWorld_, *profile_);
    }
    return services;
  }
  // The profile, reached by the race and the cars through its link.
  void CreatePlayerProfile() override {
    if (profile_ != nullptr) return;
    profile_ = std::make_unique<kovo::profile::PlayerProfile>();
    profile_->SetLiveOpsLinks(&liveOps_);
    profile_->SetTournamentLinks(&tournaments_);
    profile_->SetOnlineCopy(&onlineCopy_);
    // An incompatible profile's alert offers the restart into the garage.
    profile_->SetAlertHook(&kovo::profile::ShowProfileAlert);
    InstallRestoreServices();
    profile_->GetInventory().SetGoldenCapSource(&GoldenCarPartCap);
    profile_->GetInventory().SetPerkSource(&OnlineGameConfig::GetCurrentCarPerkValue);
    profile_->GetInventory().SetAchievements(&achievements_);
    inventoryEvents_.Install(*profile_);
    // The profile's records read the online game configuration ("levels", "tournamentBalancing",
    // the cars' delivery and upgrade times).
    profile_->SetConfigSource([] { return &OnlineGameConfig::GetRoot(); });
    // Decals bought by their camel-case id match the configured names.
    profile_->GetInventory().SetIdForm(&kovo::ToCamelCaseId);
    // A new plate text is drawn into the current level's plate texture.
    profile_->SetPlateChangeHook([] {
      if (GameLevel* level = GameLevel::GetCurrent()) level->RequestPlateRefresh();
    });
    // The gift command's starting car: the race's global parameters name its entity and its car.
    profile_->SetStarterCarSource([](std::string* entity, std::string* carName) {
      const GlobalParams* params = GlobalParams::GetInstance();
      if (params == nullptr || params->GetDefaultCar()[0].IsEmpty()) return false;
      *entity = params->GetDefaultCar()[0].ToStdString();
      *carName = params->GetDefaultCar()[1].ToStdString();
      return true;
    });
    // Nothing starts the social framework before the online layer: the local save alone.
    profile_->Load();
    // Once the online layer has loaded the main player's standard profile, the profile loads again
    // with it as the online copy.
    onlineCopyLoads_ = std::make_unique<kovo::profile::OnlineCopyLoads>(*profile_);
    profileLink_ = std::make_unique<ProfileRaceLink>(*profile_, &achievements_);
  }
  // The customer-care restores ask and alert through the native dialogs; an applied one reloads
  // the quests from the configuration.
  void InstallRestoreServices() {
    restoreServices_.SetRestoredHook([] {
      if (QuestManager* quests = QuestManager::GetInstance()) quests->Load(1);
    });
    profile_->SetRestoreServices(&restoreServices_);
  }
  bool HasCurrentQuest() override { return quests_ != nullptr && quests_->HasCurrentQuest(); }
  void BeginCurrentQuest() override {
    if (quests_ != nullptr) quests_->BeginCurrentQuest();
  }
  bool SendHudMessage(const char* message) override { return SendRaceHudMessage(message); }
  // The tutorials and the sequences they run; the overlay is drawn over the states and sees input
  // after the Flash UI bridge.
  void CreateTutorials() override {
    if (TutorialManager::Get() == nullptr) tutorials_ = std::make_unique<TutorialManager>(tutorialLinks_);
    sequences_ = std::make_unique<SequenceManager>();
    sequences_->Init();
  }
  void UpdateManagers(uint32_t ms) override {
    TutorialManager* tutorials = TutorialManager::Get();
    SequenceManager* sequences = SequenceManager::Get();
    if (sequences != nullptr && (tutorials == nullptr || !tutorials->IsPopUpShown())) {
      sequences->Update(static_cast<int32_t>(ms));
    }
    if (tutorials != nullptr) tutorials->Update(static_cast<int32_t>(ms));
  }
  bool SequenceOnInput(const InputActionEvent& event) override {
    TutorialManager* tutorials = TutorialManager::Get();
    return tutorials != nullptr && tutorials->OnInput(event) != 0;
  }
  // A resume's pause screen: sequences run while one is listed or a tutorial is active; they are
  // busy while the tutorials' pause pop-up is up. Nothing of theirs keeps the pause menu closed.
  SequenceActivity GetSequenceActivity() override {
    const TutorialManager* tutorials = TutorialManager::Get();
    const SequenceManager* sequences = SequenceManager::Get();
    SequenceActivity activity;
    activity.running = (sequences != nullptr && sequences->GetCount() > 0) ||
                       (tutorials != nullptr && tutorials->HasActiveTutorials());
    activity.busy = tutorials != nullptr && tutorials->IsPopUpShown();
    return activity;
  }
  void ShowMiniPausePopUp() override {
    if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->ShowMiniPausePopUp();
  }
  bool GetGameplayProgress(int32_t* subState, uint32_t* framesDrawn) override {
    const GameplayState* gameplay = GameplayState::GetCurrent();
    if (gameplay == nullptr) return false;
    *subState = gameplay->GetSubState();
    *framesDrawn = gameplay->GetFramesDrawn();
    return true;
  }
  // Car packs come from the data's "packs" folder and are installed into the caches.
  void SetPackFolders(std::string source, std::string install) {
    packSource_ = std::move(source);
    packInstall_ = std::move(install);
  }
  void CreateGarageScene() override {
    garage_ = kovo::cars::CreateGarageScene(packSource_, packInstall_, GetEntityFactory(), &garageCars_, &garageHost_);
  }
  void DestroyGarageScene() override { garage_.reset(); }
  void DestroyTutorials() override {
    sequences_.reset();
    tutorials_.reset();
  }
  void OnLanguageApplied(int language) override {
    kovo::online::GameOnlineManager& online = kovo::online::GameOnlineManager::GetInstance();
    online.OnLanguageChanged(kovo::online::GameOnlineManager::ToOnlineLanguage(language));
    kovo::cars::RefreshContentPacks(language);
  }
  // The online side: its start on the first frame (the game never waits for it), its frame, pause
  // and resume, and its end with the task workers stopped.
  void StartOnline() override {
    kovo::online::GameOnlineManager& online = kovo::online::GameOnlineManager::GetInstance();
    if (networkHost_ != nullptr) online.SetReachabilitySource([host = networkHost_] { return host->IsNetworkReachable(); });
    online.SetNotificationHost(notificationHost_);
    // The running game as the clan records see it, kept for the process as the online side is.
    static kovo::online::RunningClanWorld clanWorld;
    online.SetClanWorld(&clanWorld);
    online.SetTutorialSource([] {
      const TutorialManager* tutorials = TutorialManager::Get();
      return tutorials != nullptr && tutorials->IsTutorialRunning();
    });
    // The account conflicts reach the profile, the main menu's movie and the quests' best scores.
    kovo::online::GameConflictResolverWorld& conflicts = online.GetGameConflictWorld();
    conflicts.SetProfileSource([this] { return profile_.get(); });
    conflicts.SetBestScorePoster([] {
      if (QuestManager* quests = QuestManager::GetInstance()) quests->PostBestScores();
    });
    // The menu host's root movie is the main menu's "Main.swf" wherever the main menu lies in the
    // stack (the pause menu may be over it); none before the menus load.
    online.SetRootMovieSource([]() -> flinta::Vistelle* {
      auto* menuState = dynamic_cast<FlashMenuState*>(GameStateStack::Get().Find(kStateMainMenu));
      FlashMenu* menu = menuState != nullptr ? menuState->GetFlashMenu() : nullptr;
      return menu != nullptr ? menu->GetController() : nullptr;
    });
    kovo::host::LogDebug("online: ShowBanned and the profile choice go to the main menu's root movie");
    // The restart into the garage forgets the current quest and replaces the states only where no
    // menu is inside its own update or input.
    kovo::online::GarageRestart& restart = *online.GetGarageRestart();
    restart.SetQuestClearer([] {
      QuestManager* quests = QuestManager::GetInstance();
      if (quests != nullptr && quests->HasCurrentQuest()) quests->ClearCurrentQuest();
    });
    restart.SetOutsideMenusRunner([](std::function<void()> work) { FlashMenu::RunAfterMenuWalk(std::move(work)); });
    online.SetRaceSubStateSource([] {
      const GameplayState* race = GameplayState::GetCurrent();
      return race != nullptr ? race->GetSubState() : -1;
    });
    if (Game* game = Game::Get()) kovo::online::ApplyConfigRecordKeySetting(game->GetSetting("config_record_key").c_str());
    online.Init("standard", kovo::platform::GetCachesPath(), "");
    // Only the main menu on top, with its movie, hears the clans and shows the gifts.
    const auto mainMenuMovie = []() -> flinta::Vistelle* {
      GameState* top = GameStateStack::Get().Top();
      if (top == nullptr || std::strcmp(top->GetName(), kStateMainMenu) != 0) return nullptr;
      auto* menuState = dynamic_cast<FlashMenuState*>(top);
      FlashMenu* menu = menuState != nullptr ? menuState->GetFlashMenu() : nullptr;
      return menu != nullptr ? menu->GetController() : nullptr;
    };
    kovo::online::GameOnlineManager::SetMainMenuMovieSource(mainMenuMovie);
    kovo::host::LogDebug("online: gifts show on the main menu's ShowGift");
    if (kovo::online::ClanManager* clans = online.GetClanManager()) {
      kovo::online_bindings::GameClanListener::Links links;
      links.mainMenuMovie = mainMenuMovie;
      clans->AddListener(new kovo::online_bindings::GameClanListener(links));
      kovo::host::LogDebug("online: clan events go to the main menu's CallBackClan");
    }
  }
  // The host whose reachability the online side follows.
  void SetNetworkHost(const kovo::host::Host* host) { networkHost_ = host; }
  // The host that schedules the local notifications.
  void SetNotificationHost(kovo::host::Host* host) { notificationHost_ = host; }
  void ShutdownOnline() override { kovo::online::GameOnlineManager::ShutdownInstance(); }
  void UpdateOnline(uint32_t ms) override {
    // The social framework's loads and saves follow the host's reachability ("Not Connected"
    // while it is away, cleared again once it is back).
    if (networkHost_ != nullptr) socialframework::Framework::SetConnected(networkHost_->IsNetworkReachable());
    kovo::online::GameOnlineManager::GetInstance().Update(ms);
    if (onlineCopyLoads_ != nullptr) onlineCopyLoads_->Update();
  }
  void PauseOnline() override { kovo::online::GameOnlineManager::GetInstance().OnPause(); }
  void ResumeOnline() override { kovo::online::GameOnlineManager::GetInstance().OnResume(); }

  // The command line's level replaces the first loading state's garage by a race.
  void SetRun(const Options& options) {
    runLibraries_ = options.libraries;
    runLevel_ = options.level;
    introMovie_ = options.introMovie;
    winAfterMs_ = options.winAfterMs;
    reloadAfterMs_ = options.reloadProbeMs;
    loading_.mission = options.mission;
  }
  // The first loading state gives way to the remote level loader; the level it receives is read
  // with these libraries.
  void SetRemoteLevelFirst(const std::string& libraries) {
    remoteLevelFirst_ = true;
    runLibraries_ = libraries;
  }
  // The first loading state of the garage leads to the splash screen (its next state 0).
  void SetSplashFirst() { splashFirst_ = true; }
  GameStatePtr CreateRemoteLevelLoaderState() override { return std::make_shared<kovo::states::GS_LoadRemoteLevel>(); }
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override {
    if (remoteLevelFirst_ && !runMade_) {
      runMade_ = true;
      return CreateRemoteLevelLoaderState();
    }
    if (!runLevel_.empty() && !runMade_) {
      runMade_ = true;
      return std::make_shared<kovo::states::GS_Loading>(&loading_, kovo::String(runLibraries_.c_str()),
                                                        kovo::String(runLevel_.c_str()),
                                                        kovo::states::GS_Loading::kNextGamePlay);
    }
    if (splashFirst_ && !runMade_ && nextState == kovo::states::GS_Loading::kNextMainMenu) {
      runMade_ = true;
      nextState = kovo::states::GS_Loading::kNextSplash;
    }
    return std::make_shared<kovo::states::GS_Loading>(&loading_, kovo::String(library), kovo::String(level), nextState);
  }
  GameStatePtr CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream> level, int nextState) override {
    return std::make_shared<kovo::states::GS_Loading>(&loading_, std::move(level), kovo::String(runLibraries_.c_str()),
                                                      nextState);
  }
  GameStatePtr CreateLoadingStateFromEditorLevel(
      std::unique_ptr<kovo::stream::MemoryStream> level,
      std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> files, int nextState) override {
    return std::make_shared<kovo::states::GS_Loading>(&loading_, std::move(level), std::move(files),
                                                      kovo::String(runLibraries_.c_str()), nextState);
  }
  GameStatePtr CreateGamePlayState() override {
    // Every race keeps the intro switch on, however it was started: the level's race script names
    // its intro movie (PlayIntroMovie) as the race starts, or the command line's --intro-movie does;
    // the graded start comes with it.
    auto gameplay = std::make_shared<kovo::states::GS_GamePlay>(&gameplayServices_);
    if (!introMovie_.empty()) gameplay->PlayIntroMovie(kovo::String(introMovie_.c_str()));
    gameplay->SetStartQteWithIntro(true);
    gameplay->SetWinAfterPlayMs(winAfterMs_);
    gameplay_ = gameplay;
    return gameplay;
  }
  void UpdateOverlays(uint32_t ms) override {
    FlashMenu::UpdateAll(static_cast<int>(ms));
    ReportCarNumbers();
    ReportDriving();
    ReportPlayTime(ms);
    ReportMissionRunning();
    if (raceProbe_ != nullptr) UpdateRaceProbe();
    if (driveProbe_ != nullptr) UpdateDriveProbe();
    if (reloadAfterMs_ >= 0 && playMs_ >= reloadAfterMs_) ReloadLevel();
  }
  void NotifyMenusOfLanguage() override { FlashMenu::NotifyLanguageChanged(); }
  // After the states: a main menu on top that is still loading shows its movie, then the
  // tutorials' overlay, then the Flash UI bridge's movies over everything (it takes input first).
  void RenderOverlays() override {
    GameStateStack& stack = GameStateStack::Get();
    if (stack.IsTop(kStateMainMenu) && !stack.Top()->IsLoaded()) {
      auto* menu = dynamic_cast<FlashMenuState*>(stack.Top());
      if (FlashMenu* movie = menu != nullptr ? menu->GetFlashMenu() : nullptr) movie->Render();
    }
    if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->Render();
    LevelGameHooks::RenderOverlays();
  }
  std::unique_ptr<FlashUIBridge> CreateFlashUIBridge() override { return std::make_unique<kovo::states::FlashOverlay>(); }
  GameStatePtr CreateMainMenuState() override { return std::make_shared<kovo::states::GS_MainMenu>(); }
  GameStatePtr CreateSplashScreenState() override { return std::make_shared<kovo::states::GS_SplashScreen>(); }
  GameStatePtr CreateLanguageSelectionState() override { return std::make_shared<kovo::states::GS_LanguageSelection>(); }
  GameStatePtr CreateDebugScreenState() override { return std::make_shared<kovo::states::GS_DebugScreen>(); }
  GameStatePtr CreatePauseState() override { return std::make_shared<kovo::states::GS_Pause>(); }
  void SetRaceProbe(RaceProbe* probe) { raceProbe_ = probe; }
  void SetDriveProbe(DriveProbe* probe) { driveProbe_ = probe; }
  bool IsLoadingScreenShown() override { return FlashUIBridge::Get().IsLoadingScreenShown(); }
  bool HasRunFailed() const { return loading_.raceFailed; }
  const std::string& GetRunFailure() const { return loading_.raceFailure; }

 private:
  // The run's sign that play drives the car: logged once, when the focused car is this far from
  // where it stood at the first frame of play.
  static constexpr float kDrivenReportMetres = 10.0f;
  // The run's sign that the car numbers reach the car: on the first frame of play, the top speed
  // the player's car's statistics give and the one it drives at.
  void ReportCarNumbers() {
    const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
    GameLevel* level = GameLevel::GetCurrent();
    auto* car = level != nullptr ? dynamic_cast<kovo::cars::CarEntity*>(level->GetFocusedCar()) : nullptr;
    if (carNumbersReported_ || gameplay == nullptr || car == nullptr || car->GetCarDef() == nullptr ||
        gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) {
      return;
    }
    carNumbersReported_ = true;
    const kovo::String& name = car->GetCarDef()->GetName();
    kovo::host::LogDebug("run: the statistics of car %s give a top speed of %.0f km/h; it drives at up to %.0f km/h",
                          name.c_str(), carNumbers_.ComputeCarStat(name, 0, 0, 3), car->GetMaxSpeed());
  }
  void ReportDriving() {
    const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
    GameLevel* level = GameLevel::GetCurrent();
    RacerEntity* car = level != nullptr ? level->GetFocusedCar() : nullptr;
    if (drivingReported_ || gameplay == nullptr || car == nullptr ||
        gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) {
      return;
    }
    if (!playStartKnown_) {
      playStart_ = car->GetPosition();
      playStartKnown_ = true;
      return;
    }
    if ((car->GetPosition() - playStart_).Length() < kDrivenReportMetres) return;
    drivingReported_ = true;
    kovo::host::LogDebug("run: the player's car drove %.0f m in play", kDrivenReportMetres);
  }
  // The run's sign that the cars see the mission run (their engine sounds and nitro follow it):
  // logged on the first frame of play, and again should it stop running while play goes on.
  void ReportMissionRunning() {
    const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
    kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
    if (missionStopReported_ || gameplay == nullptr || link == nullptr ||
        gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) {
      return;
    }
    const bool running = link->IsMissionRunning();
    if (!missionStartReported_) {
      missionStartReported_ = true;
      kovo::host::LogDebug("run: the mission %s on the first frame of play", running ? "runs" : "does not run");
    } else if (!running && !QuestLink::QuestEnded()) {
      missionStopReported_ = true;
      kovo::host::LogDebug("run: the mission stopped running during play");
    }
  }
  // The run's sign of the race's pace: once play ends, the frames it took and the game time they
  // ran (at 30 frames a second about 33 ms a frame; one 20 ms step a frame would be slow motion).
  void ReportPlayTime(uint32_t frameMs) {
    const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
    if (playTimeReported_ || gameplay == nullptr) return;
    if (gameplay->GetSubState() == kovo::states::GS_GamePlay::kPlaying) {
      ++playFrames_;
      playMs_ += frameMs;
    } else if (playFrames_ > 0) {
      playTimeReported_ = true;
      kovo::host::LogFormat("run: play ran %lld frames, %lld ms of game time", static_cast<long long>(playFrames_),
                            static_cast<long long>(playMs_));
    }
  }
  void UpdateRaceProbe() {
    const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
    GameLevel* level = GameLevel::GetCurrent();
    if (gameplay == nullptr || level == nullptr || gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) return;
    raceProbe_->Update(dynamic_cast<kovo::cars::CarVisualEntity*>(level->GetFocusedCar()));
  }
  // The probe of --probe-reload: the level reloads once, as the editor's level-load request makes it.
  void ReloadLevel() {
    reloadAfterMs_ = -1;
    Game* game = Game::Get();
    if (game == nullptr) return;
    kovo::host::LogFormat("probe: the level reloads after %lld ms of play", static_cast<long long>(playMs_));
    game->RequestEditorLevelLoad();
  }
  void UpdateDriveProbe() {
    GameLevel* level = GameLevel::GetCurrent();
    if (level != nullptr) driveProbe_->Update(dynamic_cast<kovo::cars::CarEntity*>(level->GetFocusedCar()));
  }
  RaceProbe* raceProbe_ = nullptr;
  DriveProbe* driveProbe_ = nullptr;
  int64_t reloadAfterMs_ = -1;
  std::weak_ptr<kovo::states::GS_GamePlay> gameplay_;
  int64_t playFrames_ = 0;
  int64_t playMs_ = 0;
  bool playTimeReported_ = false;
  bool missionStartReported_ = false;
  bool missionStopReported_ = false;
  bool remoteLevelFirst_ = false;
  bool splashFirst_ = false;
  kovo::math::Vec3 playStart_;
  bool playStartKnown_ = false;
  bool drivingReported_ = false;
  bool carNumbersReported_ = false;
  // The car numbers, installed for the cars from the start.
  CarNumberServices carNumbers_;
  std::string packSource_;
  std::string packInstall_;
  // Declared before the garage, which uses it until it goes.
  kovo::states::MenuGarageHost garageHost_;
  kovo::cars::CarVisualGarageBuilder garageCars_;
  std::unique_ptr<kovo::cars::Garage> garage_;
  std::string runLibraries_ = "libraries.bliborlet";
  std::string runLevel_;
  const kovo::host::Host* networkHost_ = nullptr;
  kovo::host::Host* notificationHost_ = nullptr;
  std::string introMovie_;
  int64_t winAfterMs_ = -1;
  bool runMade_ = false;
  RunLoadingServices loading_;
  kovo::states::RunningGameplayServices gameplayServices_;
  // The timers' server clock, installed while the hooks live (it outlives the profile).
  struct InstalledServerClock {
    InstalledServerClock() { kovo::profile::ServerClock::Set(&clock); }
    ~InstalledServerClock() { kovo::profile::ServerClock::Set(nullptr); }
    kovo::profile::OnlineServerClock clock;
  } serverClock_;
  GameLiveOpsLinks liveOps_;  // outlives the profile
  GameTournamentLinks tournaments_;
  kovo::profile::StorageOnlineCopy onlineCopy_;
  // The inventory's purchases, emptied balances and level-ups to the campaigns and the tracking.
  kovo::profile::OnlineInventoryEvents inventoryEvents_;
  kovo::profile::GameRestoreServices restoreServices_;  // outlives the profile
  // The game's achievements, unlocked through the profile (they outlive it).
  kovo::online::FrameworkAchievementServices achievementServices_;
  kovo::online::GameAchievements achievements_{achievementServices_, &kovo::online::CrmEventQueue::Get()};
  std::unique_ptr<kovo::profile::PlayerProfile> profile_;
  std::unique_ptr<kovo::profile::OnlineCopyLoads> onlineCopyLoads_;  // listens for the profile
  std::unique_ptr<ProfileRaceLink> profileLink_;
  std::unique_ptr<RunningQuestWorld> questWorld_;
  std::unique_ptr<HudMovieOpener> movieOpener_;
  std::unique_ptr<QuestManager> quests_;
  kovo::states::GameTutorialLinks tutorialLinks_;
  std::unique_ptr<TutorialManager> tutorials_;
  std::unique_ptr<SequenceManager> sequences_;
};

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseOptions(argc, argv, &options);
  if (parsed != 0) {
    return parsed < 0 ? 0 : parsed;
  }
  if (options.logLevel < 0) {
    const char* level = std::getenv("KOVO_LOG_LEVEL");
    if (level != nullptr && *level != '\0' && !kovo::log::ParseLevel(level, &options.logLevel)) {
      std::fprintf(stderr, "KOVO_LOG_LEVEL needs error, warning, info, debug or a level from 0 to %d\n",
                   kovo::log::kNoLevel);
      return 2;
    }
  }
  if (options.logLevel >= 0) kovo::log::SetShownLevel(options.logLevel);
  kovo::host::SetDebugShown(kovo::log::IsDebugShown());
  ResolveCommandLinePaths(&options);
  if (const int unfit = CheckSurroundings(options); unfit != 0) return unfit;
  kovo::ui::FlashHost::SetScriptTraces(options.flashTrace);
  kovo::host::LogDebug("Corvane startup");
  std::atexit(LogExitBanner);
  kovo::host::InstallTerminateSignal();

  // The maker's online services are outside this machine: only a deployment that names them
  // (KOVO_ONLINE_LOCATOR, the service locator) is online. Without it the game starts as a phone
  // without a network does, and nothing is looked up or sent.
  const char* locator = std::getenv("KOVO_ONLINE_LOCATOR");
  if (locator == nullptr || locator[0] == '\0') {
    options.settings.offline = true;
    kovo::host::LogLine("online: no online services are named (KOVO_ONLINE_LOCATOR); the game starts offline\n");
  }
  std::unique_ptr<kovo::host::Host> host;
  if (options.headless) {
    // A headless run is repeatable: its frames simulate fixed times from a fixed date.
    kovo::SetSteppedLogicClock(kHeadlessStartTimeMs);
    auto scripted = std::make_unique<kovo::host::ScriptedHost>(options.settings);
    scripted->SetNetworkReachable(!options.offline);
    host = std::move(scripted);
  } else {
    if (!kovo::host::HasDisplay()) {
      std::fprintf(stderr, "game: no display (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless "
                           "to play without a window\n");
      return 1;
    }
    std::string error;
    host = kovo::host::CreateSdlHost(options.settings, &error);
    if (!host) {
      std::fprintf(stderr, "game: the display cannot be opened (%s); run with --headless to play without a "
                           "window\n", error.c_str());
      return 1;
    }
  }
  std::string movieDirectory;
  std::string movieFile;
  if (const int unknown = CheckRunNames(options, host->GetResourcesFolder()); unknown != 0) return unknown;
  if (!options.movie.empty() && !MovieInsideData(options.movie, host->GetResourcesFolder(), &movieDirectory, &movieFile)) {
    std::fprintf(stderr, "game: the movie %s (--movie) is not inside the game data folder %s\n", options.movie.c_str(),
                 host->GetResourcesFolder().c_str());
    return 1;
  }
  if (!host->CreateWindow()) {
    std::fprintf(stderr, "game: no OpenGL ES 2.0 window or surface could be made\n");
    return 1;
  }

  RaceGameHooks hooks;
  // The map screens' classes of "QF.Game", in every menu's player and the HUD's.
  kovo::bindings::InstallGameBindings();
  MissionUiLinks uiLinks;
  UiGameLinks::Set(&uiLinks);
  hooks.SetNetworkHost(host.get());
  hooks.SetNotificationHost(host.get());
  // The social networks read the host's reachability, resources and device services; they let go
  // of it before it ends.
  sociallib::SetHost(host.get());
  struct SocialHostRelease {
    ~SocialHostRelease() { sociallib::SetHost(nullptr); }
  } socialHostRelease;
  hooks.SetPackFolders(host->GetResourcesFolder() + "/packs", std::string(kovo::platform::GetCachesPath()) + "packs");
  kovo::cars::AddCarRecordKeys(hooks.GetLevelFactory());
  AddRaceEntityKeys(hooks.GetLevelFactory());
  InstallCameraRig();
  // The race side of every level; the loading state runs the command line's level as a race.
  RaceSession race;
  if (!options.level.empty()) hooks.SetRun(options);
  if (options.remoteLevel) hooks.SetRemoteLevelFirst(options.libraries);
  if (options.splash) hooks.SetSplashFirst();
  RaceProbe raceProbe;
  if (options.raceProbe) hooks.SetRaceProbe(&raceProbe);
  DriveProbe driveProbe(options.driveProbeKmh);
  if (options.driveProbeKmh > 0.0f) hooks.SetDriveProbe(&driveProbe);
  if (!options.touches.empty()) {
    if (!options.headless) {
      std::fprintf(stderr, "game: --touch needs --headless\n");
      return 2;
    }
    QueueTouches(static_cast<kovo::host::ScriptedHost&>(*host), options.touches);
  }
  if (!options.suspends.empty()) QueueSuspends(static_cast<kovo::host::ScriptedHost&>(*host), options.suspends);
  GameShellServices services;
  services.SetGameHooks(&hooks);
  // The game's answers to event tracking, read from its start-up on.
  kovo::tracking::RunningTrackingData trackingData;
  kovo::tracking::InstallGameData(&trackingData);
  for (const auto& [key, value] : options.appSettings) services.AddApplicationSetting(key, value);
  int64_t frames = 0;
  bool readBackFailed = false;
  bool surfaceFailed = false;
  {
    AppController controller(*host, services);
    LaunchOptions launch;
    const std::string payload = host->ReadLaunchPayload();
    if (!payload.empty()) {
      launch.hasRemoteNotification = launch.remoteNotification.Parse(payload);
      if (!launch.hasRemoteNotification) {
        kovo::host::LogFormat("launch payload %s is not a JSON object; ignored",
                              options.settings.launchPayloadFile.c_str());
      }
    }
    launch.openUrl = options.settings.openUrl;
    controller.didFinishLaunchingWithOptions(launch);
    // A game whose drawing surface could not be made would run its frames drawing nothing.
    const kovo::ios::GLWindow* window = controller.GetRenderWindow();
    if (controller.GetGame() != nullptr && (window == nullptr || window->GetDefaultRenderTarget() == nullptr)) {
      std::fprintf(stderr, "game: no drawing surface of %d x %d pixels could be made (--width, --height)\n",
                   options.settings.windowWidth, options.settings.windowHeight);
      surfaceFailed = true;
    }
    if (!surfaceFailed && !options.movie.empty()) {
      controller.PlayMovie(movieFile, movieDirectory, [](MovieEnd how) {
        kovo::host::LogFormat("the movie ended: %s", GetMovieEndName(how));
      });
    }

    kovo::host::LoopOptions loop;
    loop.maxFrames = options.frames;
    loop.printFrameRate = true;
    // Each frame's cost, for the frame-time benchmark: the processor time of the whole process (the
    // rasteriser's threads included) and the wall time since the previous frame ended.
    std::vector<FrameCost> frameCosts;
    std::clock_t previousCpu = std::clock();
    auto previousWall = std::chrono::steady_clock::now();
    // A race that cannot be run ends the program at once; every frame may be read back.
    loop.afterTick = [&](int64_t tick) {
      if (!options.frameTimes.empty()) {
        const std::clock_t cpu = std::clock();
        const auto wall = std::chrono::steady_clock::now();
        const GameState* top = GameStateStack::Get().Top();
        frameCosts.push_back({1000.0 * static_cast<double>(cpu - previousCpu) / CLOCKS_PER_SEC,
                              std::chrono::duration<double, std::milli>(wall - previousWall).count(),
                              top != nullptr ? top->GetName() : ""});
        previousCpu = cpu;
        previousWall = wall;
      }
      if (hooks.HasRunFailed()) return false;
      if (!options.readBackEach.empty() &&
          !WriteReadBack(static_cast<kovo::host::ScriptedHost&>(*host), EachFramePath(options.readBackEach, tick))) {
        readBackFailed = true;
        return false;
      }
      return true;
    };
    const auto start = std::chrono::steady_clock::now();
    if (!surfaceFailed) frames = kovo::host::RunHostLoop(*host, controller, loop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!surfaceFailed) std::printf("ran %lld frames in %.2f s\n", static_cast<long long>(frames), seconds);
    if (!surfaceFailed && !options.readBack.empty()) {
      readBackFailed = !WriteReadBack(static_cast<kovo::host::ScriptedHost&>(*host), options.readBack);
    }
    if (!options.frameTimes.empty() && !WriteFrameTimes(options.frameTimes, frameCosts)) readBackFailed = true;
  }
  Game::SetHooks(nullptr);
  UiGameLinks::Set(nullptr);
  if (hooks.HasRunFailed()) {
    std::fprintf(stderr, "game: level %s could not be run: %s\n", options.level.c_str(), hooks.GetRunFailure().c_str());
    return 1;
  }
  return readBackFailed || surfaceFailed ? 1 : 0;
}
