// The real shell driving the real game: the application delegate with the game's shell services on a
// headless host. Text typed into the host's field reaches the engine's text input, the keyboard's
// notifications hide it, the stored music volume stops the user's music, and the host's language
// becomes the game's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/ext/device_motion.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/text/text_input.h"
#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/input_map.h"
#include "game/app/language.h"
#include "game/app/local_store.h"
#include "game/app/standard_game_hooks.h"
#include "libs/orlet/record_db.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "game/app/promo_glue.h"
#include "game/profile/player_profile.h"
#include "promo/alerts.h"
#include "promo/game_online_link.h"
#include "promo/language.h"
#include "promo/bridge.h"
#include "promo/promo_frame.h"
#include "promo/vexmoor_interstitial.h"
#include "host/web_view.h"
#include "host/host_loop.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "source/platform/ios/alert_texts.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/view_controller.h"

namespace {

namespace fs = std::filesystem;
using kovo::host::Event;
using kovo::host::EventType;
using kovo::text::TextInput;

constexpr uint64_t kPlentyOfSpace = uint64_t{1} << 32;

class ShellWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Also removed when the binary ends: the process's keychain stays beside the documents folder of
    // the first game made ("<documents>-keychain"), and the games after it write there.
    m_root = zkwebtools::testing::MakeTemporaryFolder("/tmp/game_shell_wiring_XXXXXX");
    ASSERT_FALSE(m_root.empty());
    m_oldFolder = fs::current_path();
    fs::create_directories(m_root / "bundle");
    kovo::platform::SetDocumentsPath((m_root / "documents").c_str());
    kovo::platform::SetCachesPath((m_root / "caches").c_str());
    kovo::platform::SetDeviceModel("x86_64");
    kovo::platform::SetLanguage("en");
    settings.windowWidth = 64;
    settings.windowHeight = 96;
    settings.resourcesFolder = (m_root / "bundle").string();
  }
  void TearDown() override {
    controller.reset();
    host.reset();
    Game::SetVideo(nullptr);
    kovo::stream::StreamMgr::DestroyInstance();
    TextInput::SetKeyboardFrameChanging(false);
    kovo::platform::SetLanguage(nullptr);
    unsetenv(kovo::platform::kLanguageVariable);
    fs::current_path(m_oldFolder);
    // The settings and tracking files are written behind the test: they land before the folder goes.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    fs::remove_all(m_root);
  }
  // Launches and runs the first frames; false (the test skips) without a headless context. One
  // host serves every launch of a test, as one machine would.
  bool Launch(uint64_t freeBytes = kPlentyOfSpace) {
    if (host == nullptr) {
      host = std::make_unique<kovo::host::ScriptedHost>(settings);
      if (!host->CreateWindow()) return false;
    }
    host->SetFreeDiskSpace(freeBytes);
    host->SetMusicPlaybackState(musicStateAtLaunch);
    controller = std::make_unique<AppController>(*host, services);
    controller->didFinishLaunchingWithOptions(LaunchOptions{});
    if (Game* game = Game::Get()) game->SetPacing(false);
    RunFrames(2);
    return true;
  }
  // Ends the application; the host stays for the next launch.
  void Quit() {
    controller.reset();
    Game::SetVideo(nullptr);
    kovo::stream::StreamMgr::DestroyInstance();
    fs::current_path(m_oldFolder);
  }
  void RunFrames(int64_t frames) {
    kovo::host::LoopOptions options;
    options.maxFrames = frames;
    kovo::host::RunHostLoop(*host, *controller, options);
  }
  void Type(const std::string& text) {
    Event event;
    event.type = EventType::TextInput;
    event.text = text;
    host->QueueEvent(event);
  }
  void Press(int key) {
    Event event;
    event.type = EventType::Key;
    event.key = key;
    host->QueueEvent(event);
  }
  // Stores the settings section the game loads at its set-up.
  void StoreMusicVolume(float volume) {
    LocalStore store;
    store.GetSettings().Set("MusicVolume", orlet::RecordDB::Value::MakeFloat(volume));
    ASSERT_TRUE(store.SaveSettings());
  }
  std::string Typed() { return TextInput::GetInstance()->GetText().ToStdString(); }

  kovo::host::HostSettings settings;
  int musicStateAtLaunch = 0;
  GameShellServices services;
  std::unique_ptr<kovo::host::ScriptedHost> host;
  std::unique_ptr<AppController> controller;
  fs::path m_root;
  fs::path m_oldFolder;
};

#define LAUNCH_OR_SKIP(...) \
  if (!Launch(__VA_ARGS__)) GTEST_SKIP() << "no headless OpenGL ES context"

TEST_F(ShellWiringTest, TypedTextReachesTextInputAndReturnHidesIt) {
  LAUNCH_OR_SKIP();
  ASSERT_TRUE(Game::Get() != nullptr && Game::Get()->IsInitialised());
  TextInput* input = TextInput::GetInstance();
  ASSERT_NE(input, nullptr);
  input->Show(0, 0, 64, 16, 0);
  EXPECT_TRUE(HasHiddenTextField());
  EXPECT_TRUE(host->IsTextInputActive());

  Type("ab");
  Type("c");
  RunFrames(1);
  EXPECT_EQ(Typed(), "abc");
  Press(kovo::host::kKeyBackspace);
  RunFrames(1);
  EXPECT_EQ(Typed(), "ab");

  Press(kovo::host::kKeyReturn);
  RunFrames(1);
  EXPECT_FALSE(input->IsActive());
  EXPECT_EQ(Typed(), "");
  EXPECT_FALSE(HasHiddenTextField());
  EXPECT_FALSE(host->IsTextInputActive());
}

TEST_F(ShellWiringTest, TheInputMapsFilterGuardsTextInput) {
  LAUNCH_OR_SKIP();
  TextInput* input = TextInput::GetInstance();
  ASSERT_NE(input, nullptr);
  InputMap::SetTextMaxLength(4);
  struct Case {
    const char* text;
    const char* kept;
    const char* why;
  } cases[] = {
      {"abcdef", "abcd", "cut at the maximum length"},
      {"a\x01" "b", "ab", "control characters refused"},
      {"ab\x08", "a", "backspace removes the last code point"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "Latin-1 letters allowed"},
  };
  for (const Case& c : cases) {
    input->SetText(kovo::String(c.text));
    EXPECT_EQ(Typed(), c.kept) << c.why;
  }
  InputMap::SetTextMaxLength(8);
  controller.reset();  // the game shuts down: its filter leaves with it
  EXPECT_EQ(TextInput::GetInstance(), nullptr);
}

TEST_F(ShellWiringTest, KeyboardHidingWaitsWhileItsFrameChanges) {
  LAUNCH_OR_SKIP();
  TextInput* input = TextInput::GetInstance();
  ASSERT_NE(input, nullptr);
  input->Show(0, 0, 64, 16, 0);
  Type("xyz");
  RunFrames(1);
  ASSERT_EQ(Typed(), "xyz");

  controller->keyboardWillChangeFrame();
  EXPECT_TRUE(TextInput::IsKeyboardFrameChanging());
  controller->keyboardWillHide();  // without force: held while the frame changes
  EXPECT_TRUE(input->IsActive());
  EXPECT_EQ(Typed(), "xyz");
  EXPECT_TRUE(HasHiddenTextField());
  controller->keyboardDidChangeFrame();
  EXPECT_FALSE(TextInput::IsKeyboardFrameChanging());

  controller->keyboardWillHide();  // now it hides
  EXPECT_FALSE(input->IsActive());
  EXPECT_FALSE(HasHiddenTextField());

  input->Show(0, 0, 64, 16, 0);
  Type("q");
  RunFrames(1);
  controller->keyboardWillChangeFrame();
  controller->keyboardDidHide();  // with force: hides even while the frame changes
  EXPECT_FALSE(input->IsActive());
  EXPECT_EQ(Typed(), "");
  controller->keyboardDidChangeFrame();
}

TEST_F(ShellWiringTest, TheHostsAccelerometerTiltsTheInputMap) {
  // With the fake accelerometer the host's tilt reaches the input map through the motion manager
  // and the game's motion filter; without it there is no sensor, no tilt and no tilt gesture.
  struct Case {
    const char* why;
    bool fakeAccelerometer;
    float acceleration[3];
    float tilt;
  } cases[] = {
      {"tilted right by 30 degrees", true, {0.5f, -0.8f, 0.3f}, 1.0f / 3.0f},
      {"held upright", true, {0.0f, -1.0f, 0.0f}, 0.0f},
      {"no accelerometer", false, {0.5f, -0.8f, 0.3f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    settings.fakeAccelerometer = c.fakeAccelerometer;
    for (int i = 0; i < 3; ++i) settings.fakeAcceleration[i] = c.acceleration[i];
    host.reset();
    LAUNCH_OR_SKIP();
    kovo::DeviceMotion* motion = kovo::DeviceMotion::Get();
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->IsAccelerometerEnabled(), c.fakeAccelerometer);
    motion->SetActive(true);  // gameplay asks for motion input
    RunFrames(2);             // each frame the filter pulls the host's reading
    InputMap* input = Game::Get()->GetInputMap();
    ASSERT_NE(input, nullptr);
    input->Update(33);  // one input step, whether or not the frames' real time ran one
    EXPECT_NEAR(input->GetListenerTouches().tilt, c.tilt, 1e-5f);
    EXPECT_NEAR(input->GetGestureTouches().tilt, c.tilt, 1e-5f);
    bool tiltGesture = false;
    for (const GestureRecord& gesture : input->GetGestureEvents()) tiltGesture |= gesture.kind == kGestureTilt;
    EXPECT_EQ(tiltGesture, c.fakeAccelerometer);

    if (c.fakeAccelerometer) {
      host->SetMotion(true, -1.0f, 0.0f, 0.0f);  // turned fully left while running
      RunFrames(1);
      input->Update(33);
      EXPECT_NEAR(input->GetListenerTouches().tilt, -1.0f, 1e-5f);
    }
    motion->SetActive(false);
    Quit();
  }
}

// The game hands a touch's beginning and end to the input map only while the motion filter
// exists; its moves and cancels whenever there is an input map.
TEST_F(ShellWiringTest, TouchesBeginAndEndOnlyWithTheMotionFilter) {
  LAUNCH_OR_SKIP();
  Game* game = Game::Get();
  ASSERT_NE(game, nullptr);
  InputMap* input = game->GetInputMap();
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(kovo::DeviceMotion::Exists());
  struct Case {
    const char* why;
    bool motionFilter;
    size_t queued;  // of began, moved, ended and cancelled
  } cases[] = {{"with the motion filter", true, 4}, {"without it", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (!c.motionFilter) kovo::DeviceMotion::Destroy();
    const size_t before = input->GetListenerTouches().queue.size();
    game->OnTouchBegan(1, 10.0f, 20.0f);
    game->OnTouchMoved(1, 12.0f, 20.0f);
    game->OnTouchEnded(1, 12.0f, 20.0f);
    game->OnTouchCancelled(2, 5.0f, 5.0f);
    EXPECT_EQ(input->GetListenerTouches().queue.size() - before, c.queued);
  }
  kovo::DeviceMotion::Create();
}

// The game's hooks with an online layer whose menu phase the test sets.
class MenuPhaseHooks : public StandardGameHooks {
 public:
  bool IsOnlineMenuPhase() override { return menuPhase; }
  bool menuPhase = false;
};

// A push payload queued before the online layer is ready waits until the game's online layer is in
// its menu phase, then one is replayed each frame.
TEST_F(ShellWiringTest, QueuedPushPayloadsWaitForTheOnlineMenuPhase) {
  MenuPhaseHooks hooks;
  services.SetGameHooks(&hooks);
  LAUNCH_OR_SKIP();
  NotificationPayload payload;
  ASSERT_TRUE(payload.Parse(R"({"type":"play"})"));
  controller->QueueRemoteNotification(payload);
  controller->QueueRemoteNotification(payload);
  RunFrames(2);
  EXPECT_EQ(controller->GetPendingNotificationCount(), 2u) << "outside the menu phase";
  hooks.menuPhase = true;
  RunFrames(1);
  EXPECT_EQ(controller->GetPendingNotificationCount(), 1u);
  RunFrames(1);
  EXPECT_EQ(controller->GetPendingNotificationCount(), 0u);
  Quit();
  services.SetGameHooks(nullptr);
}

TEST_F(ShellWiringTest, StoredMusicVolumeStopsTheUsersMusic) {
  constexpr int kPlaying = 1;
  struct Case {
    bool stored;
    float volume;
    int stateAfter;
    const char* why;
  } cases[] = {
      {false, 0.0f, 0, "the default volume is on"},
      {true, 0.5f, 0, "a volume above 0"},
      {true, 0.0f, kPlaying, "music off: the user's player goes on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.stored) StoreMusicVolume(c.volume);
    musicStateAtLaunch = kPlaying;
    LAUNCH_OR_SKIP();
    ASSERT_TRUE(Game::Get() != nullptr && Game::Get()->IsInitialised());
    EXPECT_EQ(host->GetMusicPlaybackState(), c.stateAfter);
    Quit();
  }
}

TEST_F(ShellWiringTest, TheHostsLanguageIsTheGamesLanguage) {
  struct Case {
    const char* variable;  // KOVO_LANGUAGE
    int index;
  } cases[] = {{"fr-CA", 1}, {"pt-BR", 5}, {"zh-Hans", 8}, {"zh-Hant", 14}, {"de", 4}, {"tr", 10}, {"xx", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    setenv(kovo::platform::kLanguageVariable, c.variable, 1);
    kovo::platform::SetLanguage(nullptr);  // forget the setting: the variable decides
    LAUNCH_OR_SKIP();
    ASSERT_TRUE(Game::Get() != nullptr && Game::Get()->IsInitialised());
    EXPECT_EQ(Game::Get()->GetSettingInt("language", -1), c.index);
    EXPECT_EQ(services.GetDeviceLanguageIndex(), c.index);
    Quit();
  }
}

TEST_F(ShellWiringTest, TheFreeSpaceAlertSpeaksTheHostsLanguage) {
  setenv(kovo::platform::kLanguageVariable, "de-AT", 1);
  kovo::platform::SetLanguage(nullptr);
  LAUNCH_OR_SKIP(kRequiredFreeBytes);
  EXPECT_EQ(Game::Get(), nullptr);
  ASSERT_GE(host->GetShownAlerts().size(), 1u);  // shown again after each dismissal
  EXPECT_EQ(host->GetShownAlerts()[0].message, GetFreeSpaceMessage(kovo::TextMgr::kGerman));
  EXPECT_NE(host->GetShownAlerts()[0].message, GetFreeSpaceMessage(0));
}

// Settings stored with the game's earlier 16-language list keep their language.
TEST(StoredLanguageTest, EarlierIndicesMeanTheSameLanguage) {
  using kovo::TextMgr;
  struct Case {
    int earlier;
    int language;
  } cases[] = {{0, TextMgr::kEnglish},   {1, TextMgr::kFrench},    {2, TextMgr::kGerman},
               {3, TextMgr::kItalian},   {4, TextMgr::kSpanish},   {5, TextMgr::kJapanese},
               {6, TextMgr::kKorean},    {7, TextMgr::kChinese},   {8, TextMgr::kPortuguese},
               {9, TextMgr::kRussian},   {10, TextMgr::kTurkish},  {11, TextMgr::kArabic},
               {12, TextMgr::kThai},     {13, TextMgr::kIndonesian}, {14, TextMgr::kEnglish},  // Vietnamese: no texts
               {15, TextMgr::kTraditionalChinese}, {16, -1},       {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(LanguageFromEarlierIndex(c.earlier), c.language) << c.earlier;
  // And back: every language reaches the first index that names it.
  for (const Case& c : cases) {
    if (c.language >= 0 && c.earlier != 14) {
      EXPECT_EQ(EarlierIndexFromLanguage(c.language), c.earlier) << c.earlier;
    }
  }
  EXPECT_EQ(EarlierIndexFromLanguage(-1), -1);
}

// The bridge's native alerts are answered through the shell: the button's functor runs, the
// other is destroyed unrun; an answer of another alert leaves the bridge's functors alone.
TEST_F(ShellWiringTest, TheBridgesAlertAnswerRunsItsButtonsFunctor) {
  if (!Launch()) GTEST_SKIP() << "no headless GL context";
  struct Recorded : promo::AlertFunctor {
    Recorded(std::vector<std::string>* log, const char* name) : log(log), name(name) {}
    ~Recorded() override { log->push_back(std::string("destroyed ") + name); }
    void Invoke() override { log->push_back(std::string("ran ") + name); }
    std::vector<std::string>* log;
    const char* name;
  };
  std::vector<std::string> log;
  host->AnswerNextAlert(1);
  promo::ShowNativeAlertTwoButtons("Rate the game?", "Later", "Now", new Recorded(&log, "later"),
                                   new Recorded(&log, "now"));
  RunFrames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"ran now", "destroyed later", "destroyed now"}));

  // The shell's own alert answered: the bridge's pending functors stay for their alert.
  log.clear();
  promo::SetAlertFunctors(new Recorded(&log, "kept"), nullptr, nullptr);
  controller->OnAlertAnswered(promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().GetShownAlert() + 1000, 0);
  EXPECT_TRUE(log.empty());
  promo::SetAlertFunctors(nullptr, nullptr, nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"destroyed kept"});
}

// The device's rotations reach the bridge: its status-bar orientation follows the upright and
// landscape ones; lying flat changes nothing.
TEST_F(ShellWiringTest, DeviceRotationsReachTheBridge) {
  if (!Launch()) GTEST_SKIP() << "no headless GL context";
  const struct {
    int device;
    int statusBar;
  } rotations[] = {{4, 4}, {6, 4}, {3, 3}, {0, 3}, {1, 1}};
  for (const auto& rotation : rotations) {
    Event event;
    event.type = EventType::OrientationChanged;
    event.key = rotation.device;
    host->QueueEvent(event);
    RunFrames(1);
    EXPECT_EQ(promo::GetStatusBarOrientation(), rotation.statusBar) << "device orientation " << rotation.device;
  }
}

// A page that never loads and keeps the scripts it is given.
class ScriptRecordingView : public kovo::host::WebView {
 public:
  explicit ScriptRecordingView(std::vector<std::string>* scripts) : m_scripts(scripts) {}
  void LoadRequest(const kovo::host::WebRequest&) override {}
  void LoadFileUrl(const std::string&) override {}
  void StopLoading() override {}
  std::string EvaluateScript(const std::string& script) override {
    m_scripts->push_back(script);
    return std::string();
  }

 private:
  std::vector<std::string>* m_scripts;
};

// The application's trips to the background and back reach the open in-house page over the game.
TEST_F(ShellWiringTest, BackgroundAndForegroundReachTheInHousePage) {
  if (!Launch()) GTEST_SKIP() << "no headless GL context";
  std::vector<std::string> scripts;
  promo::SetWebViewFactory([&scripts] { return std::make_unique<ScriptRecordingView>(&scripts); });
  promo::VexmoorInterstitial& page = promo::VexmoorInterstitial::sharedVexmoorInterstitial();
  page.showOnView(0, "QXNP", "1.0.2a", 0);
  ASSERT_TRUE(page.isInInterstitial());
  for (EventType type : {EventType::EnterBackground, EventType::EnterForeground}) {
    Event event;
    event.type = type;
    host->QueueEvent(event);
  }
  RunFrames(1);
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), "onPause();"), scripts.end());
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), "onResume();"), scripts.end());
  page.quitInterstitial(false);
  RunFrames(1);
  promo::SetWebViewFactory(nullptr);
}

// The promotion layer's link back into the running game: free currency is credited to the
// player's cash (only amounts above 0), and the chosen language is stored under the secure key.
TEST_F(ShellWiringTest, ThePromotionLayerReachesTheGame) {
  if (!Launch()) GTEST_SKIP() << "no headless GL context";
  ASSERT_EQ(&promo::GetGameOnlineLink(), &PromoGlue::GameLink());
  // The player's profile (the game makes none without its data).
  kovo::profile::PlayerProfile player;
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  ASSERT_EQ(profile, &player);
  const struct {
    int amount;
    const char* provider;
    int added;
  } credits[] = {{25, "tapjoy", 25}, {3, "someone", 3}, {0, "flurry", 0}, {-5, "adcolony", 0}};
  for (const auto& credit : credits) {
    const int32_t before = profile->GetInventory().GetCash();
    promo::GetGameOnlineLink().FreeCashRewardCredit(credit.amount, credit.provider);
    EXPECT_EQ(profile->GetInventory().GetCash() - before, credit.added) << credit.amount << " from " << credit.provider;
  }
  promo::GetGameOnlineLink().SetGameLanguage(4);
  std::string stored;
  promo::GetSecureValue(stored, "language");
  EXPECT_EQ(stored, promo::GetLanguageRow(4).deviceCode);
  promo::GetGameOnlineLink().SetGameLanguage(promo::kLanguageCount);
  promo::GetSecureValue(stored, "language");
  EXPECT_EQ(stored, promo::GetLanguageRow(4).deviceCode) << "an index outside the table stores nothing";
}

// The token the shell hands over reaches the promotion bridge.
TEST(ShellServicesTest, ThePushTokenReachesThePromotionBridge) {
  GameShellServices services;
  services.SetPushNotificationToken("a1b2c3");
  EXPECT_STREQ(promo::GetPushNotificationToken(), "a1b2c3");
  services.SetPushNotificationToken(nullptr);
  EXPECT_STREQ(promo::GetPushNotificationToken(), "");
}

// A page's command reaches the top game state while it is active; purchase commands (any letter
// case) are the store's and never reach it.
TEST(PromoGameLinkTest, CommandsGoToTheActiveTopState) {
  struct Listening : GameState {
    void Enter() override {}
    void Exit() override {}
    void UpdateState() override {}
    void Draw() override {}
    const char* GetName() const override { return "GS_Listening"; }
    int IsActive() const override { return active; }
    void OnCommand(const char* command) override { heard.emplace_back(command); }
    int active = 1;
    std::vector<std::string> heard;
  };
  auto state = std::make_shared<Listening>();
  GameStateStack::Get().Push(state);
  const struct {
    const char* command;
    int active;
    bool reaches;
  } cases[] = {
      {"shop", 1, true},          {"quitWS", 1, true},          {"goto:IAP:gold_pack", 1, false},
      {"GOTO:iap:gold", 1, false}, {"goto:IAP", 1, true},         {"garage", 0, false},
  };
  for (const auto& c : cases) {
    state->heard.clear();
    state->active = c.active;
    PromoGlue::GameLink().HandleGameCommand(c.command);
    EXPECT_EQ(state->heard, c.reaches ? std::vector<std::string>{c.command} : std::vector<std::string>{})
        << c.command;
  }
  GameStateStack::Get().TakeTop();
}

TEST(StoredLanguageTest, ReadConvertsOnceAndMarks) {
  struct Case {
    const char* why;
    int stored;       // -1: no language stored
    bool marked;      // stored as a text-manager index
    int read;
    int storedAfter;  // -1: no language stored
  } cases[] = {
      {"nothing stored: the default", -1, false, 3, -1},
      {"an earlier German is German, stored anew", 2, false, kovo::TextMgr::kGerman, kovo::TextMgr::kGerman},
      {"an earlier Thai", 12, false, kovo::TextMgr::kThai, kovo::TextMgr::kThai},
      {"a marked index is read as it is", 2, true, kovo::TextMgr::kSpanish, kovo::TextMgr::kSpanish},
      {"a marked index out of range: the default", 15, true, 3, 15},
      {"an earlier index out of range: the default, left as it is", 40, false, 3, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    orlet::RecordDB settings;
    if (c.stored >= 0) settings.Set(kStoredLanguageKey, orlet::RecordDB::Value::MakeInt(c.stored));
    if (c.marked) settings.Set(kStoredLanguageTableKey, orlet::RecordDB::Value::MakeInt(kStoredLanguageTable));
    EXPECT_EQ(ReadStoredLanguage(settings, 3), c.read);
    EXPECT_EQ(settings.Has(kStoredLanguageKey) ? settings.Get(kStoredLanguageKey).GetInt(-1) : -1, c.storedAfter);
    EXPECT_EQ(ReadStoredLanguage(settings, 3), c.read);  // read again: the same language
  }
}

}  // namespace
