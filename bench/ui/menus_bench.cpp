// Particles2D's update of 10,000 live particles against a memcpy of the vertex streams it rewrites,
// "HUD:Main/UpperBar.swf/root/upper_bar" resolved against one controller search of "upper_bar",
// and a menu's frame of a Haxe movie making 1,000 native calls against the same movie calling an
// empty function of its own 1,000 times, each pair timed side by side.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "game/app/game.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/flash_menu.h"
#include "game/ui/particles2d.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "game/app/game_video.h"
#include "game/ui/tests/quiet_ui_links.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/temp_folder.h"
#include "data/writers/touch_layout_movie.h"

namespace {

constexpr int kLiveParticles = 10000;

bool NormalSpeed() { return true; }

void BM_Particles2DUpdateAgainstStreamCopy(benchmark::State& state) {
  flinta::HostInterface host;
  // Remembers whether this call started the runtime, so that the end of the function shuts down
  // only what it started itself.
  const bool started = flinta::initialize(&host);
  {
    // The player and the particles live in an inner block, so they are released before the runtime
    // is shut down.
    flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
    Particles2D::SetNormalSpeedSource(NormalSpeed);
    flinta::smart_ptr<Particles2D> particles = new Particles2D(player.get());
    // The lifetime is huge beside the 0.016 of one step, so the particles stay live and each timed
    // step has the same number to update.
    particles->SetLifeTime(1.0e6f, 1.0e6f);
    particles->PlayEffect("bench", false, kLiveParticles);
    // One step before the timing, so the streams are filled when the buffers below take their
    // sizes from them.
    particles->Step(0.016f, 100.0f, 100.0f, 800.0f, 600.0f);
    std::vector<float> positions(particles->GetPositions().size());
    std::vector<float> corners(particles->GetCorners().size());
    kovo::bench::RunPaired(
        state, 20, kovo::bench::Timed([&] { particles->Step(0.016f, 100.0f, 100.0f, 800.0f, 600.0f); }),
        kovo::bench::Timed([&] {
          // The length comes from the buffer sized above, so the copy is valid only while the
          // stream does not become shorter than it was then. The source pointer is fetched anew on
          // each call, since the timed steps run in between.
          std::memcpy(positions.data(), particles->GetPositions().data(), positions.size() * sizeof(float));
          std::memcpy(corners.data(), particles->GetCorners().data(), corners.size() * sizeof(float));
          benchmark::DoNotOptimize(positions.data());
          benchmark::DoNotOptimize(corners.data());
        }));
    Particles2D::SetNormalSpeedSource(nullptr);
  }
  if (started) flinta::shutdown();
}
BENCHMARK(BM_Particles2DUpdateAgainstStreamCopy)->Iterations(50);

// Opens movies as menus' movies.
class Opener : public flinta::MovieOpener {
 public:
  flinta::Vistelle* open(const char* path) override { return OpenFlashMenuMovie(path); }
};

// Answers the request for the HUD menu with the menu built by the benchmark, which is how a path
// starting with "HUD:" finds it. The pointer is not owned and stays null until it is set.
class HudLinks : public QuietUiLinks {
 public:
  FlashMenu* GetHudMenu() override { return hud; }
  FlashMenu* hud = nullptr;
};

void BM_ElementPathAgainstOneSearch(benchmark::State& state) {
  flinta::HostInterface host;
  const bool started = flinta::initialize(&host);
  {
    flinta::testing::TempFolder folder;
    folder.write("hud.fws", flinta::testing::touchLayoutMovie({{"btn_ok", 1, 0, 0}, {"panel", 2, 40, 0}}, true));
    Opener opener;
    flinta::setMovieOpener(&opener);
    FlashMenu hud;
    hud.Load((folder / "Hud.swf").c_str());
    HudLinks links;
    links.hud = &hud;
    UiGameLinks::Set(&links);
    // Adds the clips of the path below the movie's root, each inside the one before, so
    // "UpperBar.swf", "root" and "upper_bar" can be followed step by step.
    auto* root = static_cast<flinta::Sprite*>(hud.GetMovieController()->getRootInstance()->getRootMovie());
    root->createEmptyMovieClip(flinta::String("UpperBar.swf"), 10)
        ->createEmptyMovieClip(flinta::String("root"), 1)
        ->createEmptyMovieClip(flinta::String("upper_bar"), 1);
    flinta::MovieController* controller = hud.GetMovieController();
    // The starting point is taken once outside the timed part, so the baseline is the search
    // alone.
    const flinta::CharacterHandle start = controller->getRoot();
    kovo::bench::RunPaired(state, 200, kovo::bench::Timed([&] {
                             // A new handle for each call, so the path is parsed and resolved
                             // every time and no earlier result held in a handle is reused.
                             FlashElementHandle handle("HUD:Main/UpperBar.swf/root/upper_bar");
                             benchmark::DoNotOptimize(handle.Get().getCharacter());
                           }),
                           kovo::bench::Timed([&] {
                             flinta::CharacterHandle found = controller->find("upper_bar", start);
                             benchmark::DoNotOptimize(found.getCharacter());
                           }));
    // The links and the opener are locals known to the rest of the program by address, so both are
    // unset before the block ends.
    UiGameLinks::Set(nullptr);
    flinta::setMovieOpener(nullptr);
  }
  if (started) flinta::shutdown();
}
BENCHMARK(BM_ElementPathAgainstOneSearch)->Iterations(50);

// The window the menus see.
class BenchWindowVideo : public ShellWindowVideo {
 public:
  // Gives a fixed size for any window index, so the menus see 480 x 320 without a real window.
  bool GetWindowSize(int, uint32_t* width, uint32_t* height) override {
    *width = 480;
    *height = 320;
    return true;
  }
};

// Every frame the movie calls `call` 1,000 times from its enter-frame listener.
std::string CallingProgram(const char* call) {
  // `call` is placed inside an if, so it has to be a Haxe expression of type Bool. Both programs
  // share everything else, including the unused `empty` in the native one, so their frames differ
  // only in the function called.
  return std::string("class Main {\n"
                     "  static var count = 0;\n"
                     "  static function empty(text:String):Bool { return false; }\n"
                     "  static function frame(e:flash.events.Event) {\n"
                     "    for (i in 0...1000) if (") +
         call +
         ") count++;\n"
         "  }\n"
         "  static function main() {\n"
         "    flash.Lib.current.addEventListener(flash.events.Event.ENTER_FRAME, frame);\n"
         "  }\n"
         "}\n";
}

void BM_NativeCallsAgainstMovieCalls(benchmark::State& state) {
  // Checked before anything is set up, so this early return has nothing to undo.
  if (!kovo::ui::test::HaveHaxe()) {
    state.SkipWithError("haxe is not installed");
    return;
  }
  BenchWindowVideo video;
  Game::SetVideo(&video);
  flinta::HostInterface host;
  const bool started = flinta::initialize(&host);
  {
    flinta::testing::TempFolder nativeFolder, plainFolder;
    // Both calls pass "x" and get false, so count++ runs in neither movie and the two loops do
    // equal work around the call.
    if (!kovo::ui::test::CompileNativesMovie(nativeFolder.path(), CallingProgram("StringUtils.isEmpty(\"x\")"),
                                             "calls.fws") ||
        !kovo::ui::test::CompileNativesMovie(plainFolder.path(), CallingProgram("empty(\"x\")"), "calls.fws")) {
      state.SkipWithError("haxe failed");
    } else {
      Opener opener;
      flinta::setMovieOpener(&opener);
      FlashMenu natives, plain;
      natives.Load((nativeFolder / "calls.swf").c_str());
      plain.Load((plainFolder / "calls.swf").c_str());
      // 34 ms a frame: one frame of the 30 frames-per-second movie each update.
      kovo::bench::RunPaired(state, 5, kovo::bench::Timed([&] { natives.Update(34); }),
                             kovo::bench::Timed([&] { plain.Update(34); }));
      // The first division turns a frame's time into that of one of its 1,000 calls, the second
      // turns nanoseconds into microseconds: a frame of 2,000,000 ns gives 2 us per call.
      state.counters["us_per_native_call"] = state.counters["ours_ns"] / 1000.0 / 1000.0;
      state.counters["us_per_movie_call"] = state.counters["base_ns"] / 1000.0 / 1000.0;
      // The opener is a local of this branch, so its address is withdrawn before it goes out of
      // scope.
      flinta::setMovieOpener(nullptr);
    }
  }
  if (started) flinta::shutdown();
  // `video` is a local too, so the game must not keep pointing at it after the return. The
  // failed-compile path comes through here as well.
  Game::SetVideo(nullptr);
}
BENCHMARK(BM_NativeCallsAgainstMovieCalls)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
