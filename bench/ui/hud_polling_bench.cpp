// The race HUD movie's polling: a menu's frame of a Haxe movie reading ten HUDManager members of
// "QF.HUD" (distance, speeds, skills, score, life, fuel, checkpoint, time left) from its
// enter-frame listener, against the same movie calling ten empty functions of its own, each pair
// timed side by side. No race runs: the members give their answers without one, so what is
// measured is the binding's cost per frame.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/paired.h"
#include "game/app/game.h"
#include "game/app/game_video.h"
#include "game/bindings/game_bindings.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/temp_folder.h"

namespace {

constexpr const char* kPolled[] = {"GetTotalDistance", "GetMissionAverageSpeed", "GetAerealSkill",
                                   "GetDestructionSkill", "GetTotalScore", "GetCurrentLife",
                                   "GetCurrentFuel", "GetCheckpointPercentage", "GetCurrentSpeed",
                                   "GetMissionTimeLeft"};

class Opener : public flinta::MovieOpener {
 public:
  flinta::Vistelle* open(const char* path) override { return OpenFlashMenuMovie(path); }
};

class BenchWindowVideo : public ShellWindowVideo {
 public:
  bool GetWindowSize(int, uint32_t* width, uint32_t* height) override {
    *width = 480;
    *height = 320;
    return true;
  }
};

// Every frame the movie reads the ten members, from HUDManager or from its own empty functions.
std::string PollingProgram(bool hud) {
  std::string externs = "@:native(\"QF.HUD.HUDManager\") extern class HUDManager {\n";
  std::string own, calls;
  for (const char* name : kPolled) {
    externs += std::string("  static function ") + name + "():Float;\n";
    own += std::string("  static function ") + name + "():Float { return 0; }\n";
    calls += std::string("    sum += ") + (hud ? "HUDManager." : "") + name + "();\n";
  }
  externs += "}\n";
  // The frames counted after their ten reads: a read that fails ends the frame before the count.
  return externs + "class Main {\n  static var sum = 0.0;\n  static var frames = 0;\n" + own +
         "  static function frame(e:flash.events.Event) {\n" + calls + "    frames++;\n  }\n"
         "  static function main() {\n"
         "    var root:Dynamic = flash.Lib.current;\n"
         "    root.polledFrames = function() { return frames; };\n"
         "    flash.Lib.current.addEventListener(flash.events.Event.ENTER_FRAME, frame);\n"
         "  }\n"
         "}\n";
}

// Three frames of the movie, then the frames it finished.
double PolledFrames(FlashMenu& menu) {
  for (int i = 0; i < 3; ++i) menu.Update(34);
  if (menu.GetMovieController() == nullptr) return 0.0;
  flinta::ASValue frames;
  flinta::CharacterHandle root(menu.GetMovieController()->getRootInstance()->getRootMovie());
  if (!root.invokeMethod("polledFrames", nullptr, 0, &frames)) return 0.0;
  return frames.toNumber();
}

void BM_HudPollingAgainstMovieCalls(benchmark::State& state) {
  if (!kovo::ui::test::HaveHaxe()) {
    state.SkipWithError("haxe is not installed");
    return;
  }
  BenchWindowVideo video;
  Game::SetVideo(&video);
  flinta::HostInterface host;
  const bool started = flinta::initialize(&host);
  kovo::bindings::InstallGameBindings();
  {
    flinta::testing::TempFolder hudFolder, plainFolder;
    if (!kovo::ui::test::CompileNativesMovie(hudFolder.path(), PollingProgram(true), "hud.fws") ||
        !kovo::ui::test::CompileNativesMovie(plainFolder.path(), PollingProgram(false), "hud.fws")) {
      state.SkipWithError("haxe failed");
    } else {
      Opener opener;
      flinta::setMovieOpener(&opener);
      FlashMenu polling, plain;
      polling.Load((hudFolder / "hud.swf").c_str());
      plain.Load((plainFolder / "hud.swf").c_str());
      if (PolledFrames(polling) < 1 || PolledFrames(plain) < 1) {
        state.SkipWithError("a movie's frame did not finish its reads");
        flinta::setMovieOpener(nullptr);
        kovo::bindings::UninstallGameBindings();
        if (started) flinta::shutdown();
        Game::SetVideo(nullptr);
        return;
      }
      // 34 ms a frame: one frame of the 30 frames-per-second movie each update.
      kovo::bench::RunPaired(state, 50, kovo::bench::Timed([&] { polling.Update(34); }),
                             kovo::bench::Timed([&] { plain.Update(34); }));
      state.counters["us_per_polling_frame"] = state.counters["ours_ns"] / 1000.0;
      state.counters["us_per_plain_frame"] = state.counters["base_ns"] / 1000.0;
      flinta::setMovieOpener(nullptr);
    }
  }
  kovo::bindings::UninstallGameBindings();
  if (started) flinta::shutdown();
  Game::SetVideo(nullptr);
}
BENCHMARK(BM_HudPollingAgainstMovieCalls)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
