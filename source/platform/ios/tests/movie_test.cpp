// The movie facility without drawing: the decoder over movies made by ffmpeg (pictures in order
// with their colours, the tone resampled to the output's rate), files it must refuse, and the
// player's timing, end, skip and names on a clock the test steps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_output.h"
#include "host/scripted_host.h"
#include "source/platform/ios/movie_decoder.h"
#include "source/platform/ios/movie_player.h"
#include "source/platform/ios/tests/movie_fixtures.h"

namespace {

namespace fs = std::filesystem;
using kovo::host::AudioFormat;
using kovo::host::NullAudioOutput;
using kovo::host::TouchPhase;
using kovo::ios::MovieDecoder;
using kovo::ios::MovieFrame;
using kovo::ios::test::MovieSpec;
using kovo::ios::test::WriteTestMovie;

// A clock that moves only when the test (or the frame's pacing) moves it.
class StepClock : public MovieClock {
 public:
  double NowSeconds() override { return now; }
  // Waiting jumps straight to the wanted time instead of sleeping. Taking the larger value keeps
  // the clock from running backwards when that time has already passed.
  void WaitUntil(double seconds) override { now = std::max(now, seconds); }
  // The start is far from zero, so playback time has to be measured from the moment playing began
  // and cannot be read straight off the clock.
  double now = 1000.0;
};

struct Rgb {
  int r, g, b;
};

Rgb CentreOf(const MovieFrame& frame) {
  // Rows are packed with four bytes a pixel. For 64 x 48 the centre is row 24, column 32: (24 * 64
  // + 32) * 4 = 6272. The frame must not be empty, as nothing here checks it.
  const size_t at = (static_cast<size_t>(frame.height / 2) * frame.width + frame.width / 2) * 4;
  return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2]};
}

// Within the rounding of a YUV 4:2:0 round trip.
bool Near(Rgb got, Rgb want) {
  // The wanted colours differ by 255 in two channels, so a tolerance of 16 cannot take one for
  // another.
  return std::abs(got.r - want.r) <= 16 && std::abs(got.g - want.g) <= 16 && std::abs(got.b - want.b) <= 16;
}

const Rgb kRed{255, 0, 0};
const Rgb kLime{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// The movies are written once and shared by the whole suite, while each test gets its own clock
// and its own list of ends. Tests that add files must use other names, or they would change the
// input of the tests after them.
class MovieTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // the path can be built only after the call.
    char pattern[] = "/tmp/movie_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    s_folder = new fs::path(pattern);
    ASSERT_TRUE(WriteTestMovie((*s_folder / "colours.mp4").string())) << "ffmpeg is needed for the test movies";
    MovieSpec longSpec;
    // Twelve seconds in all, which leaves room to play past the 8 seconds before the skip button
    // becomes available.
    longSpec.segments = {{"red", 6.0}, {"blue", 6.0}};
    longSpec.width = 32;
    longSpec.height = 24;
    longSpec.framesPerSecond = 5;
    ASSERT_TRUE(WriteTestMovie((*s_folder / "long.mp4").string(), longSpec));
    MovieSpec silent;
    silent.toneHz = 0;
    ASSERT_TRUE(WriteTestMovie((*s_folder / "silent.mp4").string(), silent));
    // The same pictures and tone in another container, for the check that the decoder refuses it
    // although nothing in it is damaged.
    MovieSpec matroska;
    matroska.container = "matroska";
    ASSERT_TRUE(WriteTestMovie((*s_folder / "colours.mkv").string(), matroska));
  }
  static void TearDownTestSuite() {
    // The pointer is still null when making the folder failed, and then there is nothing to
    // remove.
    if (s_folder != nullptr) fs::remove_all(*s_folder);
    delete s_folder;
    s_folder = nullptr;
  }
  static std::string PathOf(const char* name) { return (*s_folder / name).string(); }
  static std::string DataFolder() { return s_folder->string() + "/"; }

  // Gives null when the player refuses the file. The pointer stored in sink is not owned by the
  // caller: it is taken before the output moves into the setup, and may be used only while the
  // player keeps that output.
  std::unique_ptr<MoviePlayer> MakePlayer(const char* file, ShellWindow* window = nullptr,
                                          NullAudioOutput** sink = nullptr) {
    MovieSetup setup;
    setup.window = window;
    setup.resourcesFolder = DataFolder();
    auto output = std::make_unique<NullAudioOutput>();
    EXPECT_TRUE(output->Open(AudioFormat{44100, 2}));
    if (sink != nullptr) *sink = output.get();
    setup.audio = std::move(output);
    setup.clock = &clock;
    auto player = MoviePlayer::Create(std::move(setup), file, "", false);
    if (player != nullptr) {
      // The callback writes into the fixture, so a player must not outlive its test. Each end adds
      // an entry, which lets the tests see an end told twice.
      player->SetOnEnd([this](MovieEnd how) { ends.push_back(how); });
    }
    return player;
  }
  // Steps the clock and the player in 50 ms ticks until the time is reached or the movie ends.
  void RunUntil(MoviePlayer& player, double seconds) {
    // The time counts from Play, not from the previous call: RunUntil 0.45 after RunUntil 0.2
    // steps 0.25 s more. A time already reached runs no tick. The small slack in the loop stops
    // rounding from leaving a tiny extra tick at the end.
    const double stop = startedAt + seconds;
    while (clock.now < stop && !player.HasEnded()) {
      // The last tick lands on the time exactly.
      clock.now = stop - clock.now > 0.05 + 1e-6 ? clock.now + 0.05 : stop;
      player.Update();
    }
  }
  void Play(MoviePlayer& player) {
    // Taken before playMovie so that both count from the same instant. The Update that follows
    // passes no time; it brings up the first picture.
    startedAt = clock.now;
    player.playMovie();
    player.Update();
  }
  // Touch at a point of the landscape screen of a 480 x 320 window (not turned).
  void Tap(MoviePlayer& player, float x, float y, int id = 1) {
    // Both phases carry the same id and point, which makes them one press and release. The last
    // two arguments are the screen size that the point refers to.
    player.OnTouch(TouchPhase::Began, id, x, y, 480, 320);
    player.OnTouch(TouchPhase::Ended, id, x, y, 480, 320);
  }

  StepClock clock;
  double startedAt = 0.0;
  std::vector<MovieEnd> ends;
  static fs::path* s_folder;
};

fs::path* MovieTest::s_folder = nullptr;

TEST_F(MovieTest, DecoderGivesEveryPictureInOrderWithItsColour) {
  MovieDecoder decoder;
  ASSERT_TRUE(decoder.Open(PathOf("colours.mp4"))) << decoder.GetError();
  EXPECT_TRUE(decoder.HasVideo());
  EXPECT_TRUE(decoder.HasAudio());
  EXPECT_EQ(decoder.GetWidth(), 64);
  EXPECT_EQ(decoder.GetHeight(), 48);
  // AAC stores sound in blocks of 1024 samples, so the length of the file need not be exactly 1.5
  // s.
  EXPECT_NEAR(decoder.GetDuration(), 1.5, 0.1);
  std::vector<MovieFrame> frames;
  MovieFrame frame;
  while (decoder.NextVideoFrame(&frame)) frames.push_back(frame);
  EXPECT_FALSE(decoder.HasFailed()) << decoder.GetError();
  EXPECT_TRUE(decoder.IsFinished());
  // Three segments of 0.5 s at 10 pictures a second make 15.
  ASSERT_EQ(frames.size(), 15u);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "picture " << i);
    EXPECT_EQ(frames[i].width, 64);
    EXPECT_EQ(frames[i].rgba.size(), 64u * 48u * 4u);
    EXPECT_NEAR(frames[i].time, 0.1 * static_cast<double>(i), 1e-6);
    EXPECT_NEAR(frames[i].duration, 0.1, 1e-6);
    // Five pictures belong to each colour: 0 to 4 are red, 5 to 9 lime and 10 to 14 blue.
    const Rgb want = i < 5 ? kRed : (i < 10 ? kLime : kBlue);
    const Rgb got = CentreOf(frames[i]);
    EXPECT_TRUE(Near(got, want)) << got.r << "," << got.g << "," << got.b;
    EXPECT_EQ(frames[i].rgba[3], 255);
  }
}

// The 440 Hz tone at 48 kHz comes out at the output's rate: as many frames as the movie is long,
// and as many zero crossings as the tone has half waves.
TEST_F(MovieTest, DecoderResamplesTheToneToTheOutputFormat) {
  struct Case {
    AudioFormat format;
    const char* why;
  } cases[] = {
      {{44100, 2}, "down to CD rate, stereo"},
      {{22050, 1}, "a quarter of the rate, mono"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MovieDecoder decoder;
    // The format is given before Open, so the sound is converted to it from the first sample.
    decoder.SetAudioFormat(c.format);
    ASSERT_TRUE(decoder.Open(PathOf("colours.mp4")));
    // 100 s lies far beyond the 1.5 s of the movie, so all of the tone is decoded. The loop below
    // then drains the pictures as well.
    decoder.DecodeAudioUntil(100.0);
    MovieFrame frame;
    while (decoder.NextVideoFrame(&frame)) {
    }
    std::vector<int16_t> samples;
    // The result counts frames, not samples: a stereo frame adds two values to the vector, a mono
    // frame one.
    const size_t frames = decoder.TakeAudio(&samples);
    ASSERT_EQ(samples.size(), frames * static_cast<size_t>(c.format.channels));
    // At 44100 Hz this expects 66150 frames, give or take 2205, which is 0.05 s of sound.
    EXPECT_NEAR(static_cast<double>(frames), 1.5 * c.format.sampleRate, 0.05 * c.format.sampleRate);
    int crossings = 0;
    int16_t peak = 0;
    for (size_t i = 1; i < frames; ++i) {
      const int16_t a = samples[(i - 1) * c.format.channels];
      const int16_t b = samples[i * c.format.channels];
      // Zero counts as positive, so a wave that touches zero on its way down is counted once. Only
      // the first channel is looked at.
      if ((a < 0) != (b < 0)) ++crossings;
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(b)));
    }
    // Each wave crosses zero twice: 2 * 440 * 1.5 = 1320, whatever the output rate. Samples passed
    // on without resampling would change the pitch or the length.
    EXPECT_NEAR(crossings, 2 * 440 * 1.5, 40);
    EXPECT_GT(peak, 2000) << "the tone is heard";
    EXPECT_EQ(decoder.TakeAudio(&samples), 0u) << "taken sound is forgotten";
  }
}

TEST_F(MovieTest, DecoderRefusesWhatIsNotAMovie) {
  const std::vector<uint8_t> movie = kovo::ios::test::ReadTestFile(PathOf("colours.mp4"));
  // ReadTestFile returns an empty vector when it cannot read, so this catches a failed read and
  // also makes taking the first 64 bytes below valid.
  ASSERT_GT(movie.size(), 1000u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"empty.mp4", {}, "an empty file"},
      {"text.mp4", {'h', 'e', 'l', 'l', 'o', '\n'}, "text"},
      {"head.mp4", std::vector<uint8_t>(movie.begin(), movie.begin() + 64), "only the first 64 bytes"},
      {"colours-copy.mkv", kovo::ios::test::ReadTestFile(PathOf("colours.mkv")), "another container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string path = PathOf(c.name);
    ASSERT_TRUE(kovo::ios::test::WriteTestFile(path, c.bytes));
    MovieDecoder decoder;
    EXPECT_FALSE(decoder.Open(path));
    EXPECT_TRUE(decoder.HasFailed());
    EXPECT_FALSE(decoder.GetError().empty());
    // Asking for a picture after a failed Open has to answer false, with no stream to read from.
    MovieFrame frame;
    EXPECT_FALSE(decoder.NextVideoFrame(&frame));
    // The same bytes must be refused from memory too; for the empty case the length is 0 and the
    // data pointer may be null.
    MovieDecoder fromMemory;
    EXPECT_FALSE(fromMemory.OpenMemory(c.bytes.data(), c.bytes.size(), c.name));
  }
  MovieDecoder missing;
  EXPECT_FALSE(missing.Open(PathOf("missing.mp4")));
}

// Damage past the header: the movie opens, and whatever it decodes, it ends, failed or finished.
TEST_F(MovieTest, DamagedMovieEndsWithoutHanging) {
  const std::vector<uint8_t> movie = kovo::ios::test::ReadTestFile(PathOf("colours.mp4"));
  struct Case {
    size_t keep;
    bool flip;
    const char* why;
  } cases[] = {
      {movie.size() / 2, false, "cut in half"},
      {movie.size(), true, "every 7th byte of the second half flipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> bytes(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(c.keep));
    if (c.flip) {
      // XOR with 0xFF turns every bit of the byte, so each byte touched is certain to change. The
      // first half is left intact.
      for (size_t i = bytes.size() / 2; i < bytes.size(); i += 7) bytes[i] ^= 0xFF;
    }
    MovieDecoder decoder;
    // Refusing the damaged bytes outright is an accepted result as well; only a movie that opens
    // has to reach its end.
    if (!decoder.OpenMemory(bytes.data(), bytes.size(), c.why)) continue;
    MovieFrame frame;
    // The undamaged movie has 15 pictures. The limit of 1000 turns a decoder that never stops into
    // a failed check instead of a hanging test.
    int pictures = 0;
    while (decoder.NextVideoFrame(&frame) && pictures < 1000) ++pictures;
    EXPECT_LT(pictures, 1000);
    // This has to hold for a movie broken off by an error too, so a caller can wait on it alone.
    EXPECT_TRUE(decoder.IsFinished());
  }
}

TEST_F(MovieTest, PlayerShowsEachPictureAtItsTimeAndFinishesAtTheEnd) {
  // The window and the game's controller are declared before the player, so they outlive it; the
  // player puts the controller back into the window when it goes.
  ShellWindow window;
  ShellViewController game;
  window.rootViewController = &game;
  NullAudioOutput* sink = nullptr;
  auto player = MakePlayer("colours.mp4", &window, &sink);
  ASSERT_NE(player, nullptr);
  EXPECT_NE(window.rootViewController, &game) << "the movie controller takes the window";
  // Narrower than the 30 that the base controller returns.
  EXPECT_EQ(window.rootViewController->SupportedInterfaceOrientations(), 24);
  Play(*player);
  EXPECT_TRUE(player->isPlaying());
  ASSERT_FALSE(player->GetCurrentFrame().rgba.empty()) << "the first picture shows from the start";
  struct Step {
    double seconds;
    Rgb colour;
  } steps[] = {{0.2, kRed}, {0.45, kRed}, {0.55, kLime}, {0.95, kLime}, {1.05, kBlue}, {1.45, kBlue}};
  // The steps lie 0.05 s either side of the colour changes at 0.5 s and 1.0 s. At 0.55 the picture
  // that started at 0.5 is due: it is not early, and it lasts until 0.6.
  for (const Step& step : steps) {
    RunUntil(*player, step.seconds);
    SCOPED_TRACE(::testing::Message() << "at " << step.seconds << " s");
    EXPECT_TRUE(Near(CentreOf(player->GetCurrentFrame()), step.colour));
    EXPECT_LE(player->GetCurrentFrame().time, step.seconds + 1e-9) << "no picture before its time";
    EXPECT_GT(player->GetCurrentFrame().time + 0.1, step.seconds - 1e-9) << "no picture kept past its time";
    // Sound runs ahead of the picture by a quarter second at most.
    EXPECT_LE(static_cast<double>(sink->GetPushedFrames()), (step.seconds + 0.3) * 44100.0);
    // The sound must never fall behind the clock, or the output would run dry. At 0.2 s this asks
    // for at least 8820 frames, and the line above allows at most 22050.
    EXPECT_GE(static_cast<double>(sink->GetPushedFrames()), step.seconds * 44100.0);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(player->isPlaying());
  }
  RunUntil(*player, 1.6);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], MovieEnd::Finished);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_GT(sink->GetPushedEnergy(), 0.0);
  // The whole tone was handed over: about 66150 frames for 1.5 s, neither cut off at the end nor
  // pushed twice.
  EXPECT_NEAR(static_cast<double>(sink->GetPushedFrames()), 1.5 * 44100.0, 0.05 * 44100.0);
  RunUntil(*player, 3.0);
  EXPECT_EQ(ends.size(), 1u) << "the end is told once";
  player->freeMovie();
  EXPECT_EQ(window.rootViewController, &game) << "freeing gives the window back";
}

TEST_F(MovieTest, SilentMovieEndsAfterItsLastPicture) {
  // No window is passed, so this also shows that a player works without one.
  auto player = MakePlayer("silent.mp4");
  ASSERT_NE(player, nullptr);
  Play(*player);
  // The last picture starts at 1.4 s and lasts 0.1 s, so the movie still plays at 1.45 and has
  // ended by 1.55. With no sound, the end has to come from the duration of that picture.
  RunUntil(*player, 1.45);
  EXPECT_TRUE(ends.empty());
  RunUntil(*player, 1.55);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], MovieEnd::Finished);
  // An open output was supplied, yet a movie without sound pushes nothing into it.
  EXPECT_EQ(player->GetSoundFramesPushed(), 0u);
}

// The skip button's screen rectangle is (5, 5, 70, 40) of the 480 x 320 landscape screen.
TEST_F(MovieTest, SkipWaitsEightSecondsThenATapOnTheButtonSkips) {
  auto player = MakePlayer("long.mp4");
  ASSERT_NE(player, nullptr);
  Play(*player);
  // A reference into the player, so the checks below read the current state each time; it is valid
  // as long as the player lives.
  const substView& overlay = player->GetOverlay();
  RunUntil(*player, 7.9);
  // The middle of the screen, well off the button. The other point used, (40, 25), is the centre
  // of the button, which covers x 5 to 75 and y 5 to 45.
  Tap(*player, 240, 160);
  EXPECT_FALSE(overlay.IsSkipEnabled());
  EXPECT_EQ(overlay.GetSkipAlpha(), 0.0f) << "a touch in the first 8 seconds does nothing";
  Tap(*player, 40, 25);
  EXPECT_TRUE(ends.empty()) << "the hidden button cannot be tapped";

  RunUntil(*player, 8.05);
  EXPECT_TRUE(overlay.IsSkipEnabled());
  Tap(*player, 240, 160);
  EXPECT_EQ(overlay.GetSkipAlpha(), 1.0f) << "a touch shows the button";
  Tap(*player, 240, 160);
  EXPECT_EQ(overlay.GetSkipAlpha(), 0.0f) << "a touch off the button hides it";
  Tap(*player, 240, 160);
  EXPECT_EQ(overlay.GetSkipAlpha(), 1.0f);
  // Pressed on the button and let go off it: no skip.
  player->OnTouch(TouchPhase::Began, 2, 40, 25, 480, 320);
  // The release carries the id of the press, so it is matched to the button that was pressed,
  // though it lands outside it.
  player->OnTouch(TouchPhase::Ended, 2, 300, 200, 480, 320);
  EXPECT_TRUE(ends.empty());
  EXPECT_EQ(overlay.GetSkipAlpha(), 1.0f) << "a press on the button is the button's, not the view's";
  Tap(*player, 40, 25);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], MovieEnd::Skipped);
  EXPECT_FALSE(player->isPlaying());
  // The movie would have run out at 12 s, so going on to 13 s gives it the chance to report a
  // second end.
  RunUntil(*player, 13.0);
  EXPECT_EQ(ends.size(), 1u) << "a skipped movie does not finish as well";
}

TEST_F(MovieTest, ShownSkipButtonFadesOutAfterTwoSeconds) {
  auto player = MakePlayer("long.mp4");
  ASSERT_NE(player, nullptr);
  Play(*player);
  // The wait is over at exactly 8 s, so the tap that follows already shows the button.
  RunUntil(*player, 8.0);
  Tap(*player, 240, 160);
  ASSERT_EQ(player->GetOverlay().GetSkipAlpha(), 1.0f);
  struct Step {
    double seconds;
    float alpha;
  } steps[] = {{8.95, 1.0f}, {9.5, 0.55f}, {10.05, 0.0f}};
  // The button keeps its full alpha for about a second after the tap at 8.0, then fades over about
  // another. The tolerance of 0.051 allows for one 50 ms tick, which changes the alpha by about
  // 0.05.
  for (const Step& step : steps) {
    RunUntil(*player, step.seconds);
    EXPECT_NEAR(player->GetOverlay().GetSkipAlpha(), step.alpha, 0.051f) << "at " << step.seconds;
  }
  EXPECT_FALSE(player->GetOverlay().IsSkipButtonEnabled());
  Tap(*player, 40, 25);
  EXPECT_TRUE(ends.empty()) << "a faded button skips nothing";
}

TEST_F(MovieTest, StopEndsTheMovieAsStopped) {
  auto player = MakePlayer("colours.mp4");
  ASSERT_NE(player, nullptr);
  Play(*player);
  RunUntil(*player, 0.3);
  // The end is reported from within the call: the list is checked below with no Update in between.
  player->stopMovie();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], MovieEnd::Stopped);
  RunUntil(*player, 2.0);
  EXPECT_EQ(ends.size(), 1u);
}

TEST_F(MovieTest, PreloadFinishedPlaysUnlessItCarriesAnError) {
  const struct {
    bool hasError;
    int code;
    bool plays;
    const char* why;
  } cases[] = {
      {false, 0, true, "no error entry"},
      {true, 0, true, "an error entry with code 0"},
      {true, -11800, false, "a real error"},
  };
  for (const auto& c : cases) {
    auto player = MakePlayer("colours.mp4");
    ASSERT_NE(player, nullptr);
    player->moviePlayBackLoadStateChanged(0);  // nothing playable yet
    // Playback starts from this call alone; playMovie is never called here. An error entry counts
    // only when its code is not 0.
    player->moviePreloadDidFinish(c.hasError, c.code);
    EXPECT_EQ(player->isPlaying(), c.plays) << c.why;
    // The loading state is asked of the class, not of one player, so it has to be cleared after a
    // failed preload too, or it would carry over to the next player.
    EXPECT_FALSE(MoviePlayer::isLoading()) << c.why;
  }
}

TEST_F(MovieTest, NamesThatLeaveTheDataFolderOrAreNoMovieMakeNoPlayer) {
  struct Case {
    const char* file;
    const char* directory;
    const char* why;
  } cases[] = {
      {"../colours.mp4", "", "file climbs up"},
      {"sub/colours.mp4", "a", "file names a folder"},
      {"colours.mp4", "..", "directory climbs up"},
      {"colours.mp4", "a/../..", "directory climbs up inside"},
      {"colours.mp4", (*s_folder).c_str(), "absolute directory"},
      {"", "", "no name"},
      {"missing.mp4", "", "not in the data"},
      {"text.mp4", "", "not a movie"},
  };
  // The data folder sits beside the test movies, so every escape would find a real movie.
  const fs::path data = *s_folder / "data";
  fs::create_directories(data / "a" / "sub");
  // The only movie inside the data folder is a/sub/colours.mp4. The file name "sub/colours.mp4" in
  // directory "a" would lead straight to it, so that case fails only because a file name may not
  // contain a folder.
  fs::copy_file(PathOf("colours.mp4"), data / "a" / "sub" / "colours.mp4", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(kovo::ios::test::WriteTestFile((data / "text.mp4").string(), {'n', 'o'}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ShellWindow window;
    ShellViewController game;
    window.rootViewController = &game;
    MovieSetup setup;
    setup.window = &window;
    setup.resourcesFolder = data.string() + "/";
    setup.clock = &clock;
    EXPECT_EQ(MoviePlayer::Create(std::move(setup), c.file, c.directory, false), nullptr);
    EXPECT_EQ(window.rootViewController, &game) << "the window is left alone";
  }
  struct PathCase {
    const char* path;
    bool safe;
  } paths[] = {{"movies", true}, {"movies/intro/", true}, {"", true}, {"movies//x", false}, {"/tmp", false},
               {"./movies", false}, {"movies\\..", false}};
  // An empty path and one slash at the end are accepted. An empty part in the middle, a leading
  // slash, a "." part and a backslash are refused, even where the path would stay inside the
  // folder.
  for (const PathCase& p : paths) EXPECT_EQ(IsSafeMoviePath(p.path, true), p.safe) << p.path;
  MovieSetup inside;
  inside.resourcesFolder = data.string() + "/";
  inside.clock = &clock;
  // The setup is like the refused ones apart from its names and its missing window, so a player
  // here shows that the refusals above are not caused by the folder or the clock.
  EXPECT_NE(MoviePlayer::Create(std::move(inside), "colours.mp4", "a/sub", false), nullptr)
      << "a folder inside the data is fine";
}

TEST_F(MovieTest, PlayerMadeFromTheHandedWindowAndHostFindsTheHostsData) {
  kovo::host::HostSettings settings;
  // Given without a slash at the end, unlike the folder that MakePlayer hands to the setup.
  settings.resourcesFolder = s_folder->string();
  kovo::host::ScriptedHost host(settings);
  ShellWindow window;
  ShellViewController game;
  window.rootViewController = &game;
  EXPECT_EQ(MoviePlayer::initWithFile(window, host, "../colours.mp4", "", false), nullptr);
  EXPECT_EQ(window.rootViewController, &game) << "no player: the window is left alone";
  // initWithFile returns a plain pointer that the caller owns, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<MoviePlayer> player(MoviePlayer::initWithFile(window, host, "colours.mp4", "", false));
  ASSERT_NE(player, nullptr) << "the movie is found in the host's data folder";
  EXPECT_NE(window.rootViewController, &game) << "the movie's controller is shown in the handed window";
  // Deleting the player is enough to restore the controller; freeMovie is not called first.
  player.reset();
  EXPECT_EQ(window.rootViewController, &game) << "and gives the window back when it goes";
}

TEST(AudioOutputTest, NullSinkQueuesWhatIsPushedUntilPlayed) {
  NullAudioOutput sink;
  // Eight values are four stereo frames, and Push takes the count in frames.
  const int16_t samples[8] = {100, -100, 200, -200, 300, -300, 400, -400};
  EXPECT_FALSE(sink.Push(samples, 4)) << "closed";
  struct Case {
    AudioFormat format;
    bool opens;
  } formats[] = {{{44100, 2}, true}, {{8000, 1}, true}, {{7999, 1}, false}, {{44100, 3}, false}, {{44100, 0}, false}};
  // The edges of what is accepted: 8000 Hz opens and 7999 does not, one or two channels open and
  // none or three do not. All rows use the same sink, so Open may be called again on one that is
  // already open.
  for (const Case& c : formats) {
    EXPECT_EQ(sink.Open(c.format), c.opens) << c.format.sampleRate << " Hz " << c.format.channels;
  }
  // The last formats tried were refused, so the sink is opened again before anything is pushed.
  ASSERT_TRUE(sink.Open({44100, 2}));
  EXPECT_TRUE(sink.Push(samples, 4));
  EXPECT_EQ(sink.GetQueuedFrames(), 4u);
  EXPECT_EQ(sink.Play(3), 3u);
  // Play returns the frames it really took: after 3 of the 4, only 1 is left. The pushed count
  // below is a running total that playing does not reduce.
  EXPECT_EQ(sink.Play(3), 1u);
  EXPECT_EQ(sink.GetQueuedFrames(), 0u);
  EXPECT_EQ(sink.GetPushedFrames(), 4u);
  EXPECT_GT(sink.GetPushedEnergy(), 0.0);
}

// SDL's device through its "dummy" driver, which needs no sound card.
TEST(AudioOutputTest, SdlDeviceOpensOnTheDummyDriver) {
  // SDL reads this variable when its audio starts, so it must be set before the output is opened.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<kovo::host::AudioOutput> output = kovo::host::CreateSdlAudioOutput();
  EXPECT_FALSE(output->IsOpen());
  EXPECT_FALSE(output->Open({1000, 2})) << "a rate below 8 kHz is refused";
  ASSERT_TRUE(output->Open({44100, 2}));
  EXPECT_EQ(output->GetFormat().sampleRate, 44100);
  // 4410 frames are a tenth of a second at 44100 Hz, with two values for each frame.
  std::vector<int16_t> samples(2 * 4410, 1000);
  EXPECT_TRUE(output->Push(samples.data(), 4410));
  // The queue must be empty after this, however much the device has already taken from it.
  output->Clear();
  EXPECT_EQ(output->GetQueuedFrames(), 0u);
  output->Close();
  EXPECT_FALSE(output->IsOpen());
  EXPECT_FALSE(output->Push(samples.data(), 1));
  // The environment belongs to the whole process, so the variable is removed to keep it from
  // reaching later tests.
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
