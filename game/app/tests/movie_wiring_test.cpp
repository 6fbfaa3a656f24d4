// A movie played by the shell in the running game: the real application delegate, the game's
// services and its OpenGL ES 2.0 driver on a headless surface. The pictures land full screen in
// the game's window (read back from the screen), the subtitle and its shadow and the skip button
// are drawn over them, a tap on the button skips, and the window goes back to the game after.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "engine/video/gles20_driver.h"
#include "game/app/driver_video.h"
#include "game/app/game.h"
#include "host/host_loop.h"
#include "host/native_ui.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/movie_player.h"
#include "source/platform/ios/tests/movie_fixtures.h"

namespace {

namespace fs = std::filesystem;
using kovo::host::Event;
using kovo::host::EventType;
using kovo::host::TouchPhase;

constexpr int kWidth = 320;  // a portrait window: the landscape screen is turned a quarter
constexpr int kHeight = 480;

class StepClock : public MovieClock {
 public:
  double NowSeconds() override { return now; }
  void WaitUntil(double seconds) override { now = std::max(now, seconds); }
  double now = 50.0;
};

struct Pixel {
  int r, g, b;
};

class MovieWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/game_movie_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_oldFolder = fs::current_path();
    fs::create_directories(m_root / "bundle");
    kovo::platform::SetDocumentsPath((m_root / "documents").c_str());
    kovo::platform::SetCachesPath((m_root / "caches").c_str());
    kovo::platform::SetDeviceModel("x86_64");
    kovo::ios::test::MovieSpec spec;
    spec.segments = {{"red", 9.0}, {"blue", 1.0}};
    ASSERT_TRUE(kovo::ios::test::WriteTestMovie((m_root / "bundle" / "intro.mp4").string(), spec));
    settings.windowWidth = kWidth;
    settings.windowHeight = kHeight;
    settings.resourcesFolder = (m_root / "bundle").string();
    host = std::make_unique<kovo::host::ScriptedHost>(settings);
    if (!host->CreateWindow()) GTEST_SKIP() << "no headless OpenGL ES context";
    host->SetFreeDiskSpace(uint64_t{1} << 30);
    controller = std::make_unique<AppController>(*host, services);
    controller->SetMovieClock(&clock);
    controller->didFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_NE(controller->GetGame(), nullptr);
    static_cast<Game*>(controller->GetGame())->SetPacing(false);
    // The game's first frame makes its fonts, whose bold face the subtitles use.
    RunFrames(1);
  }
  void TearDown() override {
    controller.reset();
    Game::SetVideo(nullptr);
    kovo::stream::StreamMgr::DestroyInstance();
    host.reset();
    if (!m_oldFolder.empty()) fs::current_path(m_oldFolder);
    if (!m_root.empty()) fs::remove_all(m_root);
  }
  void RunFrames(int64_t frames) {
    kovo::host::LoopOptions options;
    options.maxFrames = frames;
    kovo::host::RunHostLoop(*host, *controller, options);
  }
  // Frames of 1/30 s (the movie's pacing) until the movie has played that long.
  void RunUntil(double seconds) {
    while (controller->GetMoviePlayer() != nullptr && clock.now < startedAt + seconds) RunFrames(1);
  }
  void Touch(TouchPhase phase, float x, float y) {
    Event event;
    event.type = EventType::Touch;
    event.phase = phase;
    event.touchId = 3;
    event.x = x;
    event.y = y;
    host->QueueEvent(event);
  }
  void Start() {
    startedAt = clock.now;
    ASSERT_TRUE(controller->PlayMovie("intro.mp4", "", [this](MovieEnd how) { ends.push_back(how); }));
  }
  std::vector<uint8_t> Screen() {
    kovo::video::GLES20Driver* driver = GetDriverVideo().GetDriver();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    EXPECT_TRUE(driver != nullptr && driver->ReadScreenPixels(pixels.data()));
    return pixels;
  }
  static Pixel At(const std::vector<uint8_t>& pixels, int x, int row) {
    const size_t at = (static_cast<size_t>(row) * kWidth + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }

  kovo::host::HostSettings settings;
  std::unique_ptr<kovo::host::ScriptedHost> host;
  GameShellServices services;
  std::unique_ptr<AppController> controller;
  StepClock clock;
  double startedAt = 0.0;
  std::vector<MovieEnd> ends;
  fs::path m_root;
  fs::path m_oldFolder;
};

bool IsRed(Pixel p) { return p.r > 230 && p.g < 30 && p.b < 30; }
bool IsBlue(Pixel p) { return p.b > 230 && p.r < 30 && p.g < 30; }
bool IsBlack(Pixel p) { return p.r < 8 && p.g < 8 && p.b < 8; }
bool IsWhite(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }

TEST_F(MovieWiringTest, PicturesFillTheWindowAndTheGameGetsItBackAtTheEnd) {
  ShellViewController* gameController = controller->GetMainWindow().rootViewController;
  Start();
  EXPECT_NE(controller->GetMainWindow().rootViewController, gameController);
  RunUntil(0.5);
  std::vector<uint8_t> screen = Screen();
  // The 4:3 picture on the 3:2 landscape screen leaves bars at both short ends, which a portrait
  // window has at its top and bottom: 480 * (1 - 320 * 4 / 3 / 480) / 2 = 26.7 rows each.
  struct Probe {
    int x, row;
    bool (*expect)(Pixel);
    const char* why;
  } probes[] = {
      {160, 240, IsRed, "centre"},         {2, 100, IsRed, "left edge: the picture's bottom"},
      {317, 100, IsRed, "right edge: its top"}, {160, 10, IsBlack, "bar at one end"},
      {160, 470, IsBlack, "bar at the other end"}, {160, 30, IsRed, "just inside the bar"},
  };
  for (const Probe& probe : probes) {
    const Pixel p = At(screen, probe.x, probe.row);
    EXPECT_TRUE(probe.expect(p)) << probe.why << ": " << p.r << "," << p.g << "," << p.b;
  }
  RunUntil(9.5);
  EXPECT_TRUE(IsBlue(At(Screen(), 160, 240))) << "the second colour follows at its time";
  EXPECT_TRUE(ends.empty());
  RunUntil(10.5);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], MovieEnd::Finished);
  EXPECT_EQ(controller->GetMoviePlayer(), nullptr);
  EXPECT_EQ(controller->GetMainWindow().rootViewController, gameController);
}

// The subtitle strip runs along the picture's bottom edge, which the turned screen puts at the
// window's left: 40 columns, white letters with black shadows 2 pixels off.
TEST_F(MovieWiringTest, SubtitleDrawsWhiteOverItsBlackShadow) {
  Start();
  RunUntil(0.2);
  auto count = [&](const std::vector<uint8_t>& screen, bool (*test)(Pixel)) {
    int found = 0;
    for (int row = 40; row < 440; ++row) {
      for (int x = 0; x < 40; ++x) found += test(At(screen, x, row)) ? 1 : 0;
    }
    return found;
  };
  const std::vector<uint8_t> plain = Screen();
  EXPECT_EQ(count(plain, IsWhite), 0);
  EXPECT_EQ(count(plain, IsBlack), 0);
  controller->GetMoviePlayer()->GetOverlay().SetSubstText("The race starts at midnight. Bring your fastest car.");
  RunUntil(0.3);
  const std::vector<uint8_t> titled = Screen();
  EXPECT_GT(count(titled, IsWhite), 100);
  EXPECT_GT(count(titled, IsBlack), 100);
  // Nothing of the subtitle outside its strip.
  for (int row = 0; row < kHeight; row += 7) {
    EXPECT_FALSE(IsWhite(At(titled, 200, row))) << row;
  }
  controller->GetMoviePlayer()->GetOverlay().BtnTapped_Subtitles();
  RunUntil(0.4);
  EXPECT_EQ(count(Screen(), IsWhite), 0) << "the subtitles button hides them";
}

// The skip button sits at the picture's top left: window columns 275-315, rows 5-75.
TEST_F(MovieWiringTest, SkipButtonShowsOnATouchAfterEightSecondsAndSkips) {
  Start();
  RunUntil(1.0);
  Touch(TouchPhase::Began, 160, 240);
  Touch(TouchPhase::Ended, 160, 240);
  RunUntil(1.1);
  const Pixel before = At(Screen(), 300, 40);
  EXPECT_TRUE(IsRed(before)) << "a touch in the first 8 seconds shows nothing";
  RunUntil(8.1);
  Touch(TouchPhase::Began, 160, 240);
  Touch(TouchPhase::Ended, 160, 240);
  RunUntil(8.2);
  const Pixel shown = At(Screen(), 300, 40);
  EXPECT_FALSE(IsRed(shown)) << "the button is drawn: " << shown.r << "," << shown.g << "," << shown.b;
  EXPECT_TRUE(ends.empty());
  Touch(TouchPhase::Began, 300, 40);
  Touch(TouchPhase::Ended, 300, 40);
  RunFrames(1);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], MovieEnd::Skipped);
  EXPECT_EQ(controller->GetMoviePlayer(), nullptr);
}

TEST_F(MovieWiringTest, MovieThatCannotPlayEndsAtOnceAndTheGameRunsOn) {
  ASSERT_TRUE(kovo::ios::test::WriteTestFile((m_root / "bundle" / "broken.mp4").string(), {1, 2, 3, 4}));
  ShellViewController* gameController = controller->GetMainWindow().rootViewController;
  struct Case {
    const char* file;
    const char* directory;
  } cases[] = {{"broken.mp4", ""}, {"missing.mp4", ""}, {"intro.mp4", "../bundle"}};
  for (const Case& c : cases) {
    ends.clear();
    EXPECT_FALSE(controller->PlayMovie(c.file, c.directory, [this](MovieEnd how) { ends.push_back(how); }));
    ASSERT_EQ(ends.size(), 1u) << c.file;
    EXPECT_EQ(ends[0], MovieEnd::Failed);
    EXPECT_EQ(controller->GetMoviePlayer(), nullptr);
    EXPECT_EQ(controller->GetMainWindow().rootViewController, gameController);
  }
  const int presents = host->GetPresentCount();
  RunFrames(2);
  EXPECT_GT(host->GetPresentCount(), presents) << "the game's frames go on";
}

}  // namespace
