// Particles2D's update of 10,000 live particles against a memcpy of the vertex streams it rewrites,
// and "HUD:Main/UpperBar.swf/root/upper_bar" resolved against one controller search of
// "upper_bar", each pair timed side by side.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "game/app/game.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/flash_menu.h"
#include "game/ui/particles2d.h"
#include "game/ui/ui_links.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/touch_layout_movie.h"

namespace {

constexpr int kLiveParticles = 10000;

bool NormalSpeed() { return true; }

void BM_Particles2DUpdateAgainstStreamCopy(benchmark::State& state) {
  flinta::HostInterface host;
  const bool started = flinta::initialize(&host);
  {
    flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
    Particles2D::SetNormalSpeedSource(NormalSpeed);
    flinta::smart_ptr<Particles2D> particles = new Particles2D(player.get());
    particles->SetLifeTime(1.0e6f, 1.0e6f);
    particles->PlayEffect("bench", false, kLiveParticles);
    particles->Step(0.016f, 100.0f, 100.0f, 800.0f, 600.0f);
    std::vector<float> positions(particles->GetPositions().size());
    std::vector<float> corners(particles->GetCorners().size());
    kovo::bench::RunPaired(
        state, 20, kovo::bench::Timed([&] { particles->Step(0.016f, 100.0f, 100.0f, 800.0f, 600.0f); }),
        kovo::bench::Timed([&] {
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

class HudLinks : public UiGameLinksUntilMissions {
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
    auto* root = static_cast<flinta::Sprite*>(hud.GetMovieController()->getRootInstance()->getRootMovie());
    root->createEmptyMovieClip(flinta::String("UpperBar.swf"), 10)
        ->createEmptyMovieClip(flinta::String("root"), 1)
        ->createEmptyMovieClip(flinta::String("upper_bar"), 1);
    flinta::MovieController* controller = hud.GetMovieController();
    const flinta::CharacterHandle start = controller->getRoot();
    kovo::bench::RunPaired(state, 200, kovo::bench::Timed([&] {
                             FlashElementHandle handle("HUD:Main/UpperBar.swf/root/upper_bar");
                             benchmark::DoNotOptimize(handle.Get().getCharacter());
                           }),
                           kovo::bench::Timed([&] {
                             flinta::CharacterHandle found = controller->find("upper_bar", start);
                             benchmark::DoNotOptimize(found.getCharacter());
                           }));
    UiGameLinks::Set(nullptr);
    flinta::setMovieOpener(nullptr);
  }
  if (started) flinta::shutdown();
}
BENCHMARK(BM_ElementPathAgainstOneSearch)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
