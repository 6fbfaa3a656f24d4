/*
 * Runs the app shell against a scripted host and checks which calls reach the game and its
 * services, and in what order. Most tests launch a whole app controller, queue events or call
 * delegate methods, run a set number of frames and compare a log that the recording game and
 * services both write to. A second group builds the view controller, view and motion manager by
 * hand, so each sees just the host, services and game it was given. A third group draws on a small
 * surface and reads sizes and pixels back. The remaining tests check plain functions: payload
 * parsing, the text length rule, the language code and the window format.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/scripted_host.h"
#include "host/system_info.h"
#include "source/platform/ios/alert_texts.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/clear_colour_game.h"
#include "source/platform/ios/motion_manager.h"
#include "source/platform/ios/view_controller.h"

namespace {

using kovo::host::Event;
using kovo::host::EventType;
using kovo::host::ScriptedHost;

// A game that records the shell's calls in order.
class RecordingGame : public ShellGame {
 public:
  // Both pointers are turned into references and not copied, so the log and the results must
  // outlive the game.
  RecordingGame(std::vector<std::string>* log, const std::vector<bool>* initResults)
      : m_initResults(*initResults), m_log(*log) {}
  bool InitGame() override {
    m_log.push_back("Init");
    // The counter moves on just while scripted answers remain. With {false, false}, calls one and
    // two return false, and call three finds 2 >= 2 and returns true. An empty list succeeds at
    // once.
    return m_initCalls >= m_initResults.size() || m_initResults[m_initCalls++];
  }
  void Update() override { m_log.push_back("Update"); }
  // This answer does not follow InitGame, so a failed start reaches the shell through InitGame's
  // return value alone.
  bool IsInitialised() const override { return true; }
  void Pause() override { m_log.push_back("Pause"); }
  void Resume() override { m_log.push_back("Resume"); }
  void SaveStore() override { m_log.push_back("SaveStore"); }
  void OnBackground() override { m_log.push_back("OnBackground"); }
  void OnForeground() override { m_log.push_back("OnForeground"); }
  void OnTerminate() override { m_log.push_back("OnTerminate"); }
  void OnMemoryWarning() override { m_log.push_back("OnMemoryWarning"); }
  void OnUserMusicStarted() override { m_log.push_back("MusicStarted"); }
  void OnUserMusicStopped() override { m_log.push_back("MusicStopped"); }
  void OnTouchBegan(int id, float x, float y) override { Touch("Began", id, x, y); }
  void OnTouchMoved(int id, float x, float y) override { Touch("Moved", id, x, y); }
  void OnTouchEnded(int id, float x, float y) override { Touch("Ended", id, x, y); }
  void OnTouchCancelled(int id, float x, float y) override { Touch("Cancelled", id, x, y); }
  bool IsRaceActive() const override { return false; }


 private:
  // Held by reference, so what a test puts in the list after creating the game, but before the
  // first frame, still counts.
  const std::vector<bool>& m_initResults;
  size_t m_initCalls = 0;
  // Formats a touch as "Began 3 200,400". The casts drop any fraction, so the log shows whole
  // pixels whatever the shell passed in.
  void Touch(const char* phase, int id, float x, float y) {
    m_log.push_back(std::string(phase) + " " + std::to_string(id) + " " + std::to_string(static_cast<int>(x)) + "," +
                    std::to_string(static_cast<int>(y)));
  }
  std::vector<std::string>& m_log;
};

// The services side of the recorder. Tests set the plain fields as answers for the shell before an
// action, and read the lists afterwards to see what the shell reported.
class RecordingServices : public StandardShellServices {
 public:
  // The game is made with a raw new and receives pointers into this object, so the caller takes
  // ownership of it and these services must outlive it.
  ShellGame* CreateGame(const ShellContext& shell) override {
    handedOver = shell;
    ++gamesCreated;
    return new RecordingGame(&log, &initResults);
  }
  bool IsOnlineReady() override { return onlineReady; }
  int GetDeviceLanguageIndex() override { return language; }
  void OnVisitScreen(int screen) override { log.push_back("Visit " + std::to_string(screen)); }
  void EnterAppStore(const std::string& code, const std::string& push, const std::string& campaign) override {
    log.push_back("Store " + code + " " + push + " " + campaign);
  }
  bool HandleOpenUrl(const std::string& url) override {
    log.push_back("Url " + url);
    // Every URL is reported as handled; the log entry is what a test checks.
    return true;
  }
  // Just the button index is kept. The alert's id is dropped, and the cast to void marks it as
  // deliberately unused.
  void OnAlertAnswered(int alertId, int button) override { alertButtons.push_back(button), (void)alertId; }
  void OnDeviceRotated(int orientation) override { orientations.push_back(orientation); }
  uint32_t GetTextInputMaxLength() override { return maxLength; }
  void OnTextFieldChanged(const std::string& text) override { log.push_back("Text " + text); }
  void SetScreenRotation(int rotation) override { rotations.push_back(rotation); }
  void SetMotionAvailable(bool accelerometer, bool gyroscope) override {
    // Joins both flags into one text: "accelerometer", "none", "accelerometer+gyroscope" or
    // "none+gyroscope".
    motion.push_back(std::string(accelerometer ? "accelerometer" : "none") + (gyroscope ? "+gyroscope" : ""));
  }
  void HideTextInput(bool force) override { textInputHides.push_back(force); }

  // The game writes here as well, which is what lets a test check the order between a services
  // call and a game call, such as a store visit before an Update.
  std::vector<std::string> log;
  // The buttons of the answered alerts, the device orientations, in order.
  std::vector<int> alertButtons;
  std::vector<int> orientations;
  // The answers of the first InitGame calls; true after them.
  std::vector<bool> initResults;
  // Counts creations over the whole test, so a retried launch that made a second game would show
  // up.
  int gamesCreated = 0;
  // The screen rotations, the motion sensors heard of and the text input hides (force), in order.
  std::vector<int> rotations;
  std::vector<std::string> motion;
  std::vector<bool> textInputHides;
  // What the shell handed the last game it created.
  ShellContext handedOver;
  bool onlineReady = true;
  int language = 0;
  // Zero sets no limit, as the rows with a maximum of 0 in the text rule test show.
  uint32_t maxLength = 0;
};

// Fixture for the launched shell. SetUp prepares folders and settings but launches nothing, so a
// test can still change the settings, the services' answers or the launch options.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/platform_ios_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    m_folder = made;
    // Remembered so that TearDown can step back here before it deletes the temporary folder.
    m_oldFolder = std::filesystem::current_path();
    // Must come before the launch, so that documents go to this test's own folder and vanish with
    // it.
    kovo::platform::SetDocumentsPath((m_folder / "documents").c_str());
    // Most tests need no surface. Those that read sizes, scales or pixels switch this on before
    // they create the host.
    settings.withGraphics = false;
    settings.resourcesFolder = m_folder.string();
  }
  void TearDown() override {
    // The controller was built on a reference to the host, so it has to go first; the other order
    // would leave it referring to a destroyed host while it shuts down.
    controller.reset();
    host.reset();
    std::filesystem::current_path(m_oldFolder);
    std::filesystem::remove_all(m_folder);
  }
  // Replacing the host destroys the one an earlier controller refers to, so a test that launches
  // more than once must reset the controller between launches.
  void Launch(uint64_t freeBytes, const LaunchOptions& options = LaunchOptions{}) {
    host = std::make_unique<ScriptedHost>(settings);
    // The launch itself decides whether there is room to start, so the amount has to be set before
    // didFinishLaunchingWithOptions.
    host->SetFreeDiskSpace(freeBytes);
    host->CreateWindow();
    controller = std::make_unique<AppController>(*host, services);
    controller->didFinishLaunchingWithOptions(options);
  }
  // Runs the host loop on the same host and controller, so repeated calls carry on where the last
  // one stopped. It may end before the given count, as it does after a Terminate event.
  void RunFrames(int64_t frames) {
    kovo::host::LoopOptions options;
    options.maxFrames = frames;
    kovo::host::RunHostLoop(*host, *controller, options);
  }
  // The event waits in the host's queue; nothing reaches the controller until the next RunFrames.
  void Queue(EventType type) {
    Event event;
    event.type = type;
    host->QueueEvent(event);
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> log;
    // Swapping with an empty list hands over the entries and clears the services' log in one step,
    // so the next check sees just what happened since this call.
    log.swap(services.log);
    return log;
  }

  // Read when the host is constructed, so changes made after Launch have no effect on the running
  // host.
  kovo::host::HostSettings settings;
  // Declared before the controller and therefore destroyed after it; the game the controller runs
  // writes into this object.
  RecordingServices services;
  std::unique_ptr<ScriptedHost> host;
  std::unique_ptr<AppController> controller;
  std::filesystem::path m_folder;
  std::filesystem::path m_oldFolder;
};

TEST_F(ShellTest, FreeSpaceGateNeedsMoreThanOneMebibyte) {
  // Exactly the required amount is still too little: the shell needs strictly more, which is why
  // the other tests launch with one byte extra.
  Launch(kRequiredFreeBytes);
  EXPECT_EQ(controller->GetGame(), nullptr);
  RunFrames(1);
  ASSERT_EQ(host->GetShownAlerts().size(), 1u);
  EXPECT_EQ(host->GetShownAlerts()[0].message, GetFreeSpaceMessage(0));
  EXPECT_EQ(host->GetShownAlerts()[0].buttons, std::vector<std::string>{"RETRY"});
  // Still short: the dismissal retries and shows the alert again on the next tick.
  RunFrames(2);
  // One alert came from the first frame and one from each of the next two, so 1 + 2 = 3.
  EXPECT_EQ(host->GetShownAlerts().size(), 3u);
  EXPECT_EQ(services.gamesCreated, 0);
  host->SetFreeDiskSpace(kRequiredFreeBytes + 1);
  RunFrames(2);
  // Two ticks pass after the space is raised, yet the game is made once: a successful retry ends
  // the cycle.
  EXPECT_EQ(services.gamesCreated, 1);
  EXPECT_NE(controller->GetGame(), nullptr);
  EXPECT_TRUE(controller->GetMainWindow().visible);
}

TEST_F(ShellTest, UnknownFreeSpaceStartsTheGame) {
  Launch(kovo::platform::kFreeDiskSpaceUnknown);
  EXPECT_NE(controller->GetGame(), nullptr);
  // The shell adds the closing slash, so code that appends a file name to this folder needs none
  // of its own.
  EXPECT_EQ(controller->GetState().resourcesFolder, m_folder.string() + "/");
}

// The game gets what it reads of the shell when it is made, and never asks the shell for it.
TEST_F(ShellTest, CreatedGameIsHandedTheHostStateAndRootView) {
  Launch(kRequiredFreeBytes + 1);
  ASSERT_EQ(services.gamesCreated, 1);
  EXPECT_EQ(services.handedOver.host, host.get());
  // Comparing addresses shows that the game gets the live state, not a snapshot taken at creation.
  EXPECT_EQ(services.handedOver.state, &controller->GetState());
  EXPECT_EQ(services.handedOver.rootView, &controller->GetRootViewController());
}

TEST_F(ShellTest, FirstFrameInitialisesThenEveryFrameUpdates) {
  Launch(kRequiredFreeBytes + 1);
  RunFrames(3);
  // The frame that initialises also updates, so three frames give one Init and three Updates.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Init", "Update", "Update", "Update"}));
  EXPECT_TRUE(controller->GetState().firstFrameDone);
}

TEST_F(ShellTest, FailedInitialisationIsRetriedEachFrame) {
  services.initResults = {false, false};
  Launch(kRequiredFreeBytes + 1);
  RunFrames(2);
  EXPECT_FALSE(controller->GetState().firstFrameDone);
  RunFrames(2);
  // Frames one and two fail but still update, frame three initialises, and frame four just
  // updates: 2 + 2 + 2 + 1 = 7 entries.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Init", "Update", "Init", "Update", "Init", "Update", "Update"}));
  EXPECT_TRUE(controller->GetState().firstFrameDone);
}

TEST_F(ShellTest, LifecycleEventsMapToPauseResumeAndSaves) {
  Launch(kRequiredFreeBytes + 1);
  RunFrames(1);
  TakeLog();
  Queue(EventType::ResignActive);
  Queue(EventType::ResignActive);  // a second resign must not pause twice
  RunFrames(1);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Pause"})) << "no update while paused";
  Queue(EventType::BecomeActive);
  // The event is handled before the frame within the same tick, so one tick is enough to see both
  // Resume and Update.
  RunFrames(1);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Resume", "Update"}));
  Queue(EventType::BecomeActive);  // a resume without a pause pauses first
  Queue(EventType::EnterBackground);
  Queue(EventType::EnterForeground);
  Queue(EventType::MemoryWarning);
  RunFrames(1);
  // Becoming active while running gives the first Pause and Resume. Entering the background saves
  // before it pauses. Coming to the foreground does not resume, so the list ends without an
  // Update, while the memory warning still gets through.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Pause", "Resume", "SaveStore", "OnBackground", "Pause",
                                                 "OnForeground", "OnMemoryWarning"}));
  Queue(EventType::Terminate);
  // Five frames are allowed, but the loop stops by itself once the Terminate event has been
  // handled.
  RunFrames(5);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"OnTerminate"})) << "the loop ends after terminating";
}

TEST_F(ShellTest, BackgroundWithoutMultitaskingSavesNothing) {
  Launch(kRequiredFreeBytes + 1);
  RunFrames(1);
  TakeLog();
  // Switched off after the launch and before the delegate calls. The calls are made directly, so
  // no frame can add entries to the log.
  controller->GetState().multitaskingSupported = false;
  controller->applicationDidEnterBackground();
  controller->applicationWillTerminate();
  // With the flag off, entering the background neither saves, notifies nor pauses; termination is
  // reported all the same.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"OnTerminate"}));
}

TEST_F(ShellTest, TouchesAreTruncatedToPointsThenScaledAndStationaryDropped) {
  // A 320 x 480 point screen at 2 pixels a point.
  class RetinaHost : public ScriptedHost {
   public:
    using ScriptedHost::ScriptedHost;
    float GetScreenScale() const override { return 2.0f; }
  };
  settings.windowWidth = 320;
  settings.windowHeight = 480;
  // The content scale and the view's touch conversion are checked through a render window here, so
  // this host needs graphics.
  settings.withGraphics = true;
  host = std::make_unique<RetinaHost>(settings);
  host->SetFreeDiskSpace(kRequiredFreeBytes + 1);
  ASSERT_TRUE(host->CreateWindow());
  controller = std::make_unique<AppController>(*host, services);
  controller->didFinishLaunchingWithOptions(LaunchOptions{});
  kovo::video::WindowDesc desc;
  // A colour of 0 would be refused by SetDesc, so a non-zero one is needed to get a surface.
  desc.colour = 2;
  ASSERT_TRUE(controller->GetRenderWindow()->SetDesc(desc));
  EXPECT_FLOAT_EQ(controller->GetRenderWindow()->GetContentScale(), 2.0f);
  // Drops what the launch logged, so the comparison below covers the touches alone.
  TakeLog();
  EAGLView* view = EAGLView::sharedInstance();
  ASSERT_NE(view, nullptr);
  view->touchesChangedWithEvent({{3, kovo::host::TouchPhase::Began, 100.7f, 200.2f},
                                 {3, kovo::host::TouchPhase::Stationary, 100.7f, 200.2f},
                                 {3, kovo::host::TouchPhase::Ended, 10.0f, 20.0f}});
  // Truncation comes first: 100.7 becomes 100 and then 200. Scaling first would give 201.4 and log
  // 201. The stationary touch in the middle leaves no entry.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Began 3 200,400", "Ended 3 20,40"}));
}

// Text input's field reaches the shell through the engine's text-field call: laid out in points on
// the game view, with the keyboard of its kind, and fresh with the new text after a hide.
TEST_F(ShellTest, NativeTextFieldIsLaidOutInPointsWithTheKeyboardOfItsKind) {
  class RetinaHost : public ScriptedHost {
   public:
    using ScriptedHost::ScriptedHost;
    float GetScreenScale() const override { return 2.0f; }
  };
  settings.windowWidth = 320;
  settings.windowHeight = 480;
  settings.withGraphics = true;
  host = std::make_unique<RetinaHost>(settings);
  host->SetFreeDiskSpace(kRequiredFreeBytes + 1);
  ASSERT_TRUE(host->CreateWindow());
  controller = std::make_unique<AppController>(*host, services);
  controller->didFinishLaunchingWithOptions(LaunchOptions{});
  kovo::video::WindowDesc desc;
  desc.colour = 2;
  ASSERT_TRUE(controller->GetRenderWindow()->SetDesc(desc));
  ASSERT_FLOAT_EQ(controller->GetRenderWindow()->GetContentScale(), 2.0f);
  struct Case {
    int kind;
    KeyboardType keyboard;
  };
  // The last row uses a kind beyond the four that have a keyboard listed here and expects the
  // default one.
  for (const Case& c : {Case{0, KeyboardType::Default}, Case{1, KeyboardType::ASCIICapable},
                        Case{2, KeyboardType::NumberPad}, Case{3, KeyboardType::EmailAddress},
                        Case{7, KeyboardType::Default}}) {
    SCOPED_TRACE(c.kind);
    kovo::platform::TextFieldRequest request;
    request.text = "name" + std::to_string(c.kind);
    // The request is in pixels. At 2 pixels a point, 100, 40, 300 and 60 become the 50, 20, 150
    // and 30 checked below.
    request.x = 100.0f;
    request.y = 40.0f;
    request.width = 300.0f;
    request.height = 60.0f;
    request.keyboardKind = c.kind;
    kovo::platform::ShowTextField(request);
    ASSERT_TRUE(HasHiddenTextField());
    EXPECT_EQ(GetHiddenTextFieldText(), request.text);
    const TextFieldLayout& layout = GetHiddenTextFieldLayout();
    EXPECT_FLOAT_EQ(layout.x, 50.0f);
    EXPECT_FLOAT_EQ(layout.y, 20.0f);
    EXPECT_FLOAT_EQ(layout.width, 150.0f);
    EXPECT_FLOAT_EQ(layout.height, 30.0f);
    EXPECT_EQ(layout.keyboard, c.keyboard);
    EXPECT_EQ(layout.superview, EAGLView::sharedInstance());
    // Needed beside the comparison above, because two null pointers would also compare equal.
    EXPECT_NE(layout.superview, nullptr);
    // Ends each round without a field, so the next round's text and keyboard cannot come from the
    // previous one.
    kovo::platform::HideTextField();
    EXPECT_FALSE(HasHiddenTextField());
  }
}

// The surface is the window's size in either orientation, at one pixel a point and at two, and a
// touch reaches the game at the pixel under it.
TEST_F(ShellTest, SurfaceIsTheWindowSizeInEitherOrientation) {
  // The scale is a constructor argument because it changes from case to case.
  class ScaledHost : public ScriptedHost {
   public:
    ScaledHost(const kovo::host::HostSettings& settings, float scale) : ScriptedHost(settings), scale_(scale) {}
    float GetScreenScale() const override { return scale_; }

   private:
    float scale_;
  };
  struct Case {
    int width, height;
    float scale;
  };
  // A wide window, a tall one, one far larger than the others and one at double scale. The third
  // shows that the surface is not held to a fixed size.
  for (const Case& c : {Case{480, 320, 1.0f}, Case{320, 480, 1.0f}, Case{3000, 960, 1.0f}, Case{480, 320, 2.0f}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
    // Has to go before the host is replaced below, since it still refers to the host of the
    // previous round.
    controller.reset();
    settings.windowWidth = c.width;
    settings.windowHeight = c.height;
    settings.withGraphics = true;
    host = std::make_unique<ScaledHost>(settings, c.scale);
    host->SetFreeDiskSpace(kRequiredFreeBytes + 1);
    ASSERT_TRUE(host->CreateWindow());
    controller = std::make_unique<AppController>(*host, services);
    controller->didFinishLaunchingWithOptions(LaunchOptions{});
    kovo::video::WindowDesc desc;
    desc.colour = 2;
    ASSERT_TRUE(controller->GetRenderWindow()->SetDesc(desc));
    uint32_t width = 0;
    uint32_t height = 0;
    controller->GetRenderWindow()->GetSize(&width, &height);
    // The window size is in points: 480 x 320 at scale 2 must give a surface of 960 x 640 pixels.
    const uint32_t wantedWidth = static_cast<uint32_t>(static_cast<float>(c.width) * c.scale);
    const uint32_t wantedHeight = static_cast<uint32_t>(static_cast<float>(c.height) * c.scale);
    EXPECT_EQ(width, wantedWidth);
    EXPECT_EQ(height, wantedHeight);
    int drawnWidth = 0;
    int drawnHeight = 0;
    std::vector<uint8_t> pixels;
    // Asks the host for the drawable's own size, a second source beside the render window, so the
    // two cannot disagree unnoticed.
    ASSERT_TRUE(static_cast<ScriptedHost&>(*host).ReadDrawablePixels(&drawnWidth, &drawnHeight, &pixels));
    EXPECT_EQ(drawnWidth, static_cast<int>(wantedWidth));
    EXPECT_EQ(drawnHeight, static_cast<int>(wantedHeight));
    EXPECT_FLOAT_EQ(controller->GetRenderWindow()->GetContentScale(), c.scale);
    TakeLog();
    // The point 240, 160 lies inside every window listed. At scale 2 it must arrive as 480, 320.
    EAGLView::sharedInstance()->touchesChangedWithEvent({{1, kovo::host::TouchPhase::Began, 240.0f, 160.0f}});
    const int x = static_cast<int>(240.0f * c.scale);
    const int y = static_cast<int>(160.0f * c.scale);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Began 1 " + std::to_string(x) + "," + std::to_string(y)}));
  }
}

NotificationPayload Payload(const char* json) {
  NotificationPayload payload;
  // An EXPECT and not an ASSERT, because the fatal form works just in functions that return void.
  // A failed parse is reported with its text and the test goes on with the payload as it is.
  EXPECT_TRUE(payload.Parse(json)) << json;
  return payload;
}

TEST_F(ShellTest, NoFrameRunsWhileAnAlertIsOpenOrTheKeyboardFrameChanges) {
  // Each tick is the display link's drawView; an alert stays open until the host loop answers it.
  struct Case {
    const char* why;
    // Whether a frame runs before the block starts. Without one, the game's Init is still due when
    // the block ends.
    bool afterFirstFrame;
    std::function<void()> open;
    // Has to end the block and also run one frame, because afterClose is compared right after it.
    std::function<void()> close;
    std::vector<std::string> afterClose;
  };
  // The lambdas capture the fixture and look up its controller when called. That matters because
  // the table is built before any launch and each round has a controller of its own.
  const Case cases[] = {
      {"an alert of the delegate", true,
       [this] { controller->didReceiveRemoteNotification(Payload(R"({"aps":{"alert":{"body":"Hello"}}})")); },
       [this] { RunFrames(1); }, {"Update"}},
      {"an alert before the first frame", false,
       [this] { controller->didReceiveRemoteNotification(Payload(R"({"aps":{"alert":{"body":"Hello"}}})")); },
       [this] { RunFrames(1); }, {"Init", "Update"}},
      {"the keyboard frame changing", true, [this] { controller->keyboardWillChangeFrame(); },
       [this] {
         // The alert cases go on through the host loop, which answers the alert. Here nothing runs
         // the loop, so the frame is asked for by hand.
         controller->keyboardDidChangeFrame();
         controller->drawView();
       },
       {"Update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    services.log.clear();
    Launch(kRequiredFreeBytes + 1);
    if (c.afterFirstFrame) RunFrames(1);
    c.open();
    // Discards what the launch, the first frame and the opening itself logged; an empty log below
    // then means that no frame ran.
    TakeLog();
    controller->drawView();
    controller->drawView();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{}) << "a frame ran";
    c.close();
    EXPECT_EQ(TakeLog(), c.afterClose);
    // The next round's Launch replaces the host, so this controller has to be gone by then.
    controller.reset();
  }
}

TEST_F(ShellTest, PromotionAlertOpensTheStoreOnlyWithOk) {
  Launch(kRequiredFreeBytes + 1);
  RunFrames(1);
  TakeLog();
  controller->didReceiveRemoteNotification(
      Payload(R"({"type":"xpncode","xpncode":"C0DE","aps":{"alert":{"body":"Try this"}}})"));
  EXPECT_EQ(controller->GetState().openAlertCount, 1);
  // Prepared before the loop runs, since the loop answers the open alert. Index 1 is the second
  // button, "OK".
  host->AnswerNextAlert(1);
  RunFrames(1);
  ASSERT_EQ(host->GetShownAlerts().size(), 1u);
  EXPECT_EQ(host->GetShownAlerts()[0].title, "Corvane S");
  EXPECT_EQ(host->GetShownAlerts()[0].message, "Try this");
  EXPECT_EQ(host->GetShownAlerts()[0].buttons, (std::vector<std::string>{"Close", "OK"}));
  // The visit is logged on receipt, the store opens when the alert is answered, and the same tick
  // then updates. The payload carries no campaign source, so the fallback NOCTGSOURCE is passed.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Visit 111826", "Store C0DE PUSH NOCTGSOURCE", "Update"}));
  EXPECT_EQ(controller->GetState().openAlertCount, 0);
  EXPECT_EQ(services.alertButtons, std::vector<int>{1}) << "the game hears every answered alert";

  // Received in the background: the push source says so; the dismiss button opens nothing.
  controller->applicationWillResignActive();
  // No type and no message text here: the code alone makes it a promotion with two buttons, and
  // the payload's labels replace the default ones.
  controller->didReceiveRemoteNotification(
      Payload(R"({"xpncode":"X","button_ignore":"Later","button_ok":"Go","ctg_source":"camp"})"));
  EXPECT_EQ(controller->GetState().pendingPushSource, "PUSH_R");
  EXPECT_EQ(controller->GetState().pendingCampaignSource, "camp");
  host->AnswerNextAlert(0);
  RunFrames(1);
  EXPECT_EQ(host->GetShownAlerts()[1].buttons, (std::vector<std::string>{"Later", "Go"}));
  for (const std::string& line : TakeLog()) {
    // Searching backwards from position 0 can match just at the start of the line, so npos means
    // that the line does not begin with "Store".
    EXPECT_EQ(line.rfind("Store", 0), std::string::npos) << line;
  }
}

TEST_F(ShellTest, DeviceTurnsReachTheGameInOrder) {
  Launch(kRequiredFreeBytes + 1);
  for (int orientation : {3, 4, 1}) {
    Event event;
    event.type = EventType::OrientationChanged;
    // For this event type the key field carries the device orientation.
    event.key = orientation;
    host->QueueEvent(event);
  }
  // All three queued turns are delivered within a single frame.
  RunFrames(1);
  EXPECT_EQ(services.orientations, (std::vector<int>{3, 4, 1}));

  // Each turn applies the interface's orientation once more: forgotten, it comes back with the next.
  ResetLastAppliedOrientation();
  Event turn;
  turn.type = EventType::OrientationChanged;
  turn.key = 3;
  host->QueueEvent(turn);
  RunFrames(1);
  // The device reported 3, yet 1 is applied: a turn applies the orientation of the interface, not
  // the one the device sent.
  EXPECT_EQ(GetLastAppliedOrientation(), 1);
}

TEST_F(ShellTest, PlayPayloadShowsNothingAndOthersShowOneButton) {
  services.language = 15;  // an index without texts of its own falls back to English
  Launch(kRequiredFreeBytes + 1);
  controller->didReceiveRemoteNotification(Payload(R"({"type":"play"})"));
  EXPECT_EQ(controller->GetState().openAlertCount, 0);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Visit 111826"}));
  // Left over from an earlier promotion. A payload without a code has to clear it, or its alert
  // could act on the old one.
  controller->GetState().pendingPromotionCode = "old";
  controller->didReceiveRemoteNotification(Payload(R"({"aps":{"alert":{"body":"Hello"}}})"));
  RunFrames(1);
  ASSERT_EQ(host->GetShownAlerts().size(), 1u);
  EXPECT_EQ(host->GetShownAlerts()[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(controller->GetState().pendingPromotionCode, "");
  EXPECT_STREQ(GetFreeSpaceButton(15), "RETRY");
  // An index below or above the table falls back to the English text, so callers need no range
  // check.
  EXPECT_STREQ(GetDefaultDismissText(-1), "Close");
  EXPECT_STREQ(GetDefaultDismissText(99), "Close");
  // By the text manager's language index.
  EXPECT_STREQ(GetDefaultDismissText(4), "Schließen ");
  EXPECT_STREQ(GetDefaultDismissText(2), "Cerrar");
  EXPECT_STREQ(GetDefaultDismissText(12), "Tutup");
  EXPECT_STREQ(GetDefaultDismissText(13), "ปิด");
  EXPECT_STREQ(GetDefaultDismissText(14), "關閉");
}

TEST_F(ShellTest, QueuedPayloadsReplayOnePerFrameOnceOnline) {
  services.onlineReady = false;
  Launch(kRequiredFreeBytes + 1);
  controller->QueueRemoteNotification(Payload(R"({"type":"play"})"));
  controller->QueueRemoteNotification(Payload(R"({"type":"play"})"));
  RunFrames(2);
  // Two frames offline leave both payloads waiting; neither is dropped nor shown.
  EXPECT_EQ(controller->GetPendingNotificationCount(), 2u);
  services.onlineReady = true;
  // The online state is asked for again in each frame, so the change takes effect at once, and the
  // count goes from 2 to 1 to 0.
  RunFrames(1);
  EXPECT_EQ(controller->GetPendingNotificationCount(), 1u);
  RunFrames(1);
  EXPECT_EQ(controller->GetPendingNotificationCount(), 0u);
}

TEST_F(ShellTest, LaunchOptionsAndUrlAndToken) {
  LaunchOptions options;
  options.hasRemoteNotification = true;
  // Starting from a notification stores its code and campaign and uses the same source, PUSH_R, as
  // one received while inactive.
  options.remoteNotification = Payload(R"({"type":"xpncode","xpncode":"P1","ctg_source":"c7"})");
  options.openUrl = "corvane://open";
  Launch(kRequiredFreeBytes + 1, options);
  EXPECT_TRUE(IsStartedFromRemote());
  EXPECT_FALSE(IsStartedFromLocal());
  EXPECT_EQ(controller->GetState().pendingPromotionCode, "P1");
  EXPECT_EQ(controller->GetState().pendingPushSource, "PUSH_R");
  EXPECT_EQ(controller->GetState().pendingCampaignSource, "c7");
  // Launching from a payload logs no visit, unlike receiving one while running, so the URL is the
  // single entry.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Url corvane://open"}));
  // Each byte becomes two lower-case hex digits. 0x0A keeps its leading zero, so the two bytes
  // give "0aff".
  const uint8_t token[] = {0x0A, 0xFF};
  controller->didRegisterForRemoteNotificationsWithDeviceToken(token, sizeof(token));
  EXPECT_EQ(controller->GetState().pushToken, "0aff");
}

// A second screen already attached at launch counts as connected, as one attached later does.
TEST_F(ShellTest, LaunchWithASecondScreenMarksItConnected) {
  for (const int displays : {1, 2}) {
    SCOPED_TRACE(displays);
    controller.reset();
    host = std::make_unique<ScriptedHost>(settings);
    host->SetFreeDiskSpace(kRequiredFreeBytes + 1);
    // Display 1 is the second screen. It has to exist before the launch, because no connect event
    // is sent here.
    if (displays > 1) host->SetDisplayModes(1, {kovo::host::DisplayMode{1920, 1080}});
    host->CreateWindow();
    controller = std::make_unique<AppController>(*host, services);
    controller->didFinishLaunchingWithOptions(LaunchOptions{});
    EXPECT_EQ(IsExternalScreenConnected(), displays > 1);
  }
}

TEST_F(ShellTest, LocalLaunchAndResumeFlags) {
  LaunchOptions options;
  options.hasLocalNotification = true;
  Launch(kRequiredFreeBytes + 1, options);
  EXPECT_TRUE(IsStartedFromLocal());
  // The notification has to arrive while the app is inactive to count as the reason for resuming.
  controller->applicationWillResignActive();
  controller->didReceiveLocalNotification("x");
  EXPECT_TRUE(IsResumedFromLocal());
  // Entering the background forgets the reason, so the next resume starts from a clean flag.
  controller->applicationDidEnterBackground();
  EXPECT_FALSE(IsResumedFromLocal());
}

TEST(NotificationPayloadTest, RejectsWhatIsNotOneObject) {
  // In order: empty text, an array, an unclosed object, a missing value, half a surrogate pair,
  // text after the object and a raw control character inside a string.
  for (const char* bad : {"", "[]", "{", "{\"a\":}", "{\"a\":\"\\ud800\"}", "{\"a\":1} x", "{\"a\":\"\x01\"}"}) {
    NotificationPayload payload;
    EXPECT_FALSE(payload.Parse(bad)) << bad;
    EXPECT_TRUE(payload.IsEmpty());
  }
  NotificationPayload payload;
  ASSERT_TRUE(payload.Parse(R"({"a":{"b":{"c":"\u00e9\ud83d\ude00"}},"n":12,"x":[1,{"y":null}],"t":true})"));
  // Fatal on failure, because the next line dereferences the result.
  ASSERT_NE(payload.Find({"a", "b", "c"}), nullptr);
  EXPECT_EQ(*payload.Find({"a", "b", "c"}), "\xC3\xA9\xF0\x9F\x98\x80");
  // Numbers are handed out as text, in the form they had in the payload.
  EXPECT_EQ(*payload.Find({"n"}), "12");
  // A path with a missing step gives null, so callers must check before they dereference.
  EXPECT_EQ(payload.Find({"a", "c"}), nullptr);
  EXPECT_TRUE(payload.Has("x"));
}

TEST(TextFieldRule, CountsCodePointsAndKeepsOneLine) {
  struct Case {
    const char* name;
    const char* current;
    // Both count code points, not bytes. Three accented letters take six bytes but count as 3, so
    // one more fits a maximum of 4.
    size_t start, length;
    const char* replacement;
    uint32_t max;
    bool singleLine, allowed, expected;
  };
  // The new length is the old one minus the range plus the replacement: 3 + 3 = 6 exceeds 4, while
  // 4 - 2 + 2 = 4 fits. Deleting passes even when 6 - 1 = 5 is still too long. A range from 1 of
  // length 5 runs past a text of 2 and is refused.
  const Case cases[] = {
      {"typing within the maximum", "abc", 3, 0, "d", 4, true, true, true},
      {"a paste may not overshoot", "abc", 3, 0, "def", 4, true, true, false},
      {"replacing keeps the length", "abcd", 1, 2, "xy", 4, true, true, true},
      {"deleting is always fine", "abcdef", 5, 1, "", 4, true, true, true},
      {"code points, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9", 3, 0, "\xC3\xA9", 4, true, true, true},
      {"a line break in one line", "ab", 2, 0, "\n", 0, true, true, false},
      {"a line break in many lines", "ab", 2, 0, "\n", 0, false, true, true},
      {"refused characters", "ab", 2, 0, "c", 0, true, false, false},
      {"a range past the end", "ab", 1, 5, "c", 0, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldChangeCharacters(c.current, c.start, c.length, c.replacement, c.max, c.singleLine, c.allowed),
              c.expected)
        << c.name;
  }
}

TEST_F(ShellTest, HiddenTextFieldTakesTypingBackspaceAndReturn) {
  // Set before the field is shown, so typing is measured against three code points.
  services.maxLength = 3;
  Launch(kRequiredFreeBytes + 1);
  ShowHiddenTextField("a");
  EXPECT_TRUE(host->IsTextInputActive());
  Event text;
  text.type = EventType::TextInput;
  // One letter plus three makes 4, over the limit of 3. The whole insertion is refused and not cut
  // to fit.
  text.text = "bcd";  // would overshoot
  host->QueueEvent(text);
  text.text = "\xC3\xA9";
  host->QueueEvent(text);
  Event key;
  key.type = EventType::Key;
  // Removes the accented letter as one character although it takes two bytes, which brings the
  // text back to "a".
  key.key = kovo::host::kKeyBackspace;
  host->QueueEvent(key);
  RunFrames(1);
  EXPECT_EQ(GetHiddenTextFieldText(), "a");
  key.key = kovo::host::kKeyReturn;
  host->QueueEvent(key);
  RunFrames(1);
  EXPECT_FALSE(HasHiddenTextField());
  EXPECT_FALSE(host->IsTextInputActive());
  std::vector<std::string> texts;
  for (const std::string& line : TakeLog()) {
    // The frames also log Init and Update; just the text changes matter here.
    if (line.rfind("Text", 0) == 0) texts.push_back(line);
  }
  // The refused insertion is missing from the list: the game hears of a text after it has changed.
  EXPECT_EQ(texts, (std::vector<std::string>{"Text a\xC3\xA9", "Text a"}));
}

TEST(PreferredLanguage, StaysWithinTheBuffer) {
  kovo::platform::SetLanguage("pt-BR");
  // Filled with a visible character so that the check for '\0' shows the function wrote it.
  // "pt-BR" needs six bytes with its terminator, so three are too few.
  char small[3] = {'x', 'x', 'x'};
  EXPECT_FALSE(GetPreferredLanguageCode(small, sizeof(small)));
  EXPECT_EQ(small[0], '\0');
  char buffer[256];
  EXPECT_TRUE(GetPreferredLanguageCode(buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "pt-BR");
  // The language is not part of a fixture, so the test clears it itself; otherwise later tests
  // would run with it.
  kovo::platform::SetLanguage(nullptr);
}

TEST_F(ShellTest, OrientationAppliesOnlyPortraitsAndOnlyOnChange) {
  Launch(kRequiredFreeBytes + 1);
  EXPECT_EQ(GetLastAppliedOrientation(), 1);
  controller->GetRootViewController().SetStatusBarOrientation(3);
  EXPECT_EQ(GetLastAppliedOrientation(), 1);
  controller->GetRootViewController().SetStatusBarOrientation(2);
  EXPECT_EQ(GetLastAppliedOrientation(), 2);
  // The mask has one bit for each orientation: 1 << 1 for portrait and 1 << 2 for upside down, 2 +
  // 4 = 6.
  EXPECT_EQ(controller->GetRootViewController().SupportedInterfaceOrientations(), 6);
}

TEST_F(ShellTest, MotionHasNoSensorUnlessTheHostFakesOne) {
  Launch(kRequiredFreeBytes + 1);
  RunFrames(1);
  // Start values that no sensor gives here, so a zero afterwards shows that the call wrote it.
  float x = 9, y = 9, z = 9;
  GetMotionAcceleration(&x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  // The manager made so far belongs to a host without a sensor. Releasing it lets the next use
  // build one that sees the motion set below.
  MotionManager::releaseSharedInstance();
  host->SetMotion(true, 0.25f, -0.5f, 0.0f);
  EnableMotionUpdates();
  GetMotionAcceleration(&x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.25f);
  EXPECT_FLOAT_EQ(y, -0.5f);
  float w = 7;
  GetMotionAttitude(&x, &y, &z, &w);
  EXPECT_EQ(w, 7.0f) << "no device motion: the attitude is left untouched";
}

// The pieces of the shell read what the shell hands them, with no application delegate running.
class ShellHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    // A controller left over from an earlier test could answer in place of what is handed over
    // here, so the test stops if there is one.
    ASSERT_EQ(AppController::sharedInstance(), nullptr);
    ResetLastAppliedOrientation();
  }
  void TearDown() override {
    ResetLastAppliedOrientation();
    MotionManager::releaseSharedInstance();
    // The host and services are members of this fixture and are destroyed soon after; the motion
    // manager must not keep pointers to them.
    MotionManager::SetShell(nullptr, nullptr);
    kovo::platform::SetDeviceModel(nullptr);
  }
  kovo::host::HostSettings settings;
  ScriptedHost host{settings};
  RecordingServices services;
  ShellWindow window;
  // Left empty, so a game built on it initialises at the first try.
  std::vector<bool> initResults;
};

TEST_F(ShellHandOver, ViewControllerRoutesToTheGameItWasHandedAndTellsItsServices) {
  class RacingGame : public RecordingGame {
   public:
    using RecordingGame::RecordingGame;
    // Makes the race condition true throughout, so the device model alone decides about
    // autorotation.
    bool IsRaceActive() const override { return true; }
  };
  EAGLViewController controller(host, services, window);
  window.rootViewController = &controller;
  const ViewTouch touch{4, kovo::host::TouchPhase::Began, 0.0f, 0.0f};
  // The pixel position is passed beside the touch. The log later shows 5,6 and not the touch's own
  // 0,0.
  controller.RouteTouch(touch, 5, 6);
  controller.UpdateInterfaceOrientation();
  EXPECT_TRUE(services.log.empty()) << "no game handed yet: nothing is routed";
  EXPECT_TRUE(services.rotations.empty());
  EXPECT_TRUE(controller.ShouldAutorotate());

  kovo::platform::SetDeviceModel("iPhone5,2");
  RacingGame game(&services.log, &initResults);
  controller.SetGame(&game);
  controller.RouteTouch(touch, 5, 6);
  controller.RouteTouch({4, kovo::host::TouchPhase::Stationary, 0.0f, 0.0f}, 7, 8);
  controller.RouteTouch({4, kovo::host::TouchPhase::Cancelled, 0.0f, 0.0f}, 9, 10);
  EXPECT_EQ(services.log, (std::vector<std::string>{"Began 4 5,6", "Cancelled 4 9,10"}));
  EXPECT_FALSE(controller.ShouldAutorotate()) << "a phone keeps its orientation during a race";
  kovo::platform::SetDeviceModel("iPad");
  EXPECT_TRUE(controller.ShouldAutorotate());
  controller.UpdateInterfaceOrientation();
  controller.SetStatusBarOrientation(2);
  controller.SetStatusBarOrientation(2);
  // Orientation 1 is told to the services as rotation 0 and orientation 2 as rotation 2. The
  // repeated call changes nothing and is not reported.
  EXPECT_EQ(services.rotations, (std::vector<int>{0, 2})) << "portrait, then upside down once";

  controller.SetGame(nullptr);
  controller.RouteTouch(touch, 5, 6);
  EXPECT_EQ(services.log.size(), 2u) << "a game taken back gets no more touches";
}

TEST_F(ShellHandOver, HiddenTextFieldUsesTheHandedHostAndServicesRules) {
  // "ab" plus "cd" would make 4 characters, so that insertion is refused; "c" alone reaches the
  // limit of 3 exactly.
  services.maxLength = 3;
  EAGLViewController controller(host, services, window);
  controller.ShowHiddenTextField("ab");
  EXPECT_TRUE(host.IsTextInputActive());
  controller.TextFieldInsert("cd");  // would overshoot
  controller.TextFieldInsert("c");
  controller.TextFieldBackspace();
  EXPECT_EQ(services.log, (std::vector<std::string>{"Text abc", "Text ab"}));
  EXPECT_TRUE(controller.textFieldShouldReturn());
  EXPECT_FALSE(HasHiddenTextField());
  EXPECT_FALSE(host.IsTextInputActive());
  // Return hides the input with force set, while the keyboard's own disappearance, further down,
  // reports it without force.
  EXPECT_EQ(services.textInputHides, (std::vector<bool>{true}));
  EXPECT_FALSE(controller.textFieldShouldReturn()) << "no field: Return is not taken";

  // The view made for the controller hands it the keyboard's going away.
  EAGLView view(10.0f, 10.0f, &controller, nullptr);
  view.keyboardWillHide();
  EXPECT_EQ(services.textInputHides, (std::vector<bool>{true, false}));
}

TEST_F(ShellHandOver, ViewTouchesReachItsControllersGameOnlyOnceThereIsOne) {
  EAGLViewController controller(host, services, window);
  EAGLView view(10.0f, 10.0f, &controller, nullptr);
  // Sent while there is no game. The touch is dropped and not saved up, so it does not appear once
  // a game is set.
  view.touchesChangedWithEvent({{1, kovo::host::TouchPhase::Began, 2.9f, 3.1f}});
  RecordingGame game(&services.log, &initResults);
  controller.SetGame(&game);
  view.touchesChangedWithEvent({{1, kovo::host::TouchPhase::Moved, 2.9f, 3.1f}});
  EXPECT_EQ(services.log, (std::vector<std::string>{"Moved 1 2,3"})) << "no window: one pixel a point";
  // A view without a controller has nowhere to send touches and must ignore them; the log stays at
  // one entry.
  EAGLView orphan(10.0f, 10.0f, nullptr, nullptr);
  orphan.touchesChangedWithEvent({{1, kovo::host::TouchPhase::Ended, 1.0f, 1.0f}});
  EXPECT_EQ(services.log.size(), 1u);
}

TEST_F(ShellHandOver, MotionReadsTheHandedHostAndTellsTheHandedServices) {
  MotionManager::releaseSharedInstance();
  MotionManager::SetShell(nullptr, nullptr);
  EXPECT_EQ(MotionManager::getSharedInstance(), nullptr) << "nothing handed over: no manager";
  host.SetMotion(true, 0.5f, 0.25f, -1.0f);
  MotionManager::SetShell(&host, &services);
  MotionManager* manager = MotionManager::getSharedInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->HasAccelerometer());
  // Creating the manager is what reports the sensors, and it does so once. The host offers motion
  // but no gyroscope.
  EXPECT_EQ(services.motion, (std::vector<std::string>{"accelerometer"}));
  EnableMotionUpdates();
  float x = 0, y = 0, z = 0;
  GetMotionAcceleration(&x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(z, -1.0f);
}

TEST_F(ShellHandOver, StandInGameDrawsNothingWithoutAWindowHanded) {
  ClearColourServices clearColour(0x102030, false);
  // Just the host is given; the state and the root view are null. The game must still initialise,
  // but has no window to draw to.
  ShellGame* game = clearColour.CreateGame(ShellContext{&host, nullptr, nullptr});
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(game->InitGame());
  game->Update();
  // The services create their game behind the base type; the cast reaches the frame counter that
  // ShellGame does not offer.
  EXPECT_EQ(static_cast<ClearColourGame*>(game)->GetFramesDrawn(), 0);
  // CreateGame passes ownership to its caller, and with no controller here that is the test.
  delete game;
}

class HeadlessDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.windowWidth = 64;
    settings.windowHeight = 96;
    host = std::make_unique<ScriptedHost>(settings);
    // An unknown amount passes the free space check, so the controller starts its game straight
    // away.
    host->SetFreeDiskSpace(kovo::platform::kFreeDiskSpaceUnknown);
    ASSERT_TRUE(host->CreateWindow());
  }
  kovo::host::HostSettings settings;
  std::unique_ptr<ScriptedHost> host;
};

TEST_F(HeadlessDrawing, TheStandInFrameClearsToItsColour) {
  ClearColourServices services(0x336699, false);
  // Declared after the services and destroyed before them and before the fixture's host, both of
  // which it refers to.
  AppController controller(*host, services);
  controller.didFinishLaunchingWithOptions(LaunchOptions{});
  kovo::host::LoopOptions options;
  options.maxFrames = 3;
  kovo::host::RunHostLoop(*host, controller, options);
  // One present for each of the three frames.
  EXPECT_EQ(host->GetPresentCount(), 3);
  uint32_t width = 0, height = 0;
  controller.GetRenderWindow()->GetSize(&width, &height);
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(height, 96u);
  uint8_t pixel[4] = {};
  // The middle of the 64 x 96 surface. The colour 0x336699 splits into red 0x33, green 0x66 and
  // blue 0x99.
  ASSERT_TRUE(host->ReadDrawablePixel(32, 48, pixel));
  EXPECT_EQ(pixel[0], 0x33);
  EXPECT_EQ(pixel[1], 0x66);
  EXPECT_EQ(pixel[2], 0x99);
}

TEST_F(HeadlessDrawing, SetDescClampsRefusesAndReportsSurfaceFailure) {
  RecordingServices services;
  // This controller is not launched; it just supplies the main window that the GLWindow below is
  // built on.
  AppController controller(*host, services);
  kovo::ios::GLWindow window(*host, &controller.GetMainWindow(), nullptr);
  kovo::video::WindowDesc desc;
  EXPECT_FALSE(window.SetDesc(desc)) << "colour 0";
  desc.colour = 2;
  // Larger than the host's window in both directions, so the size is cut to 64 x 96.
  desc.width = 2048;
  desc.height = 2048;
  ASSERT_TRUE(window.SetDesc(desc));
  uint32_t width = 0, height = 0;
  window.GetSize(&width, &height);
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(height, 96u);
  // Turning the window swaps width and height, with no new SetDesc needed.
  window.SetOrientation(1);
  window.GetSize(&width, &height);
  EXPECT_EQ(width, 96u);
  EXPECT_EQ(height, 64u);
  desc.stencil = 1;  // refused by the surface
  EXPECT_FALSE(window.SetDesc(desc));
  EXPECT_TRUE(window.GetPostEffectTarget(3, 0) == nullptr);
}

TEST(WindowFormat, FollowsTheDescription) {
  struct Case {
    kovo::video::WindowDesc desc;
    const char* format;
  };
  // Values go in by position: the third picks the T part, the fourth D, the fifth S and the sixth
  // A. A zero in the last three leaves its part out, so {0, 0, 3, 0, 1, 2} has no D. Stencil 1 and
  // 2 both give S8.
  const Case cases[] = {
      {{0, 0, 2, 2, 2, 0}, "T8888 D32 S8"},
      {{0, 0, 1, 1, 0, 0}, "T565 D16"},
      {{0, 0, 3, 0, 1, 2}, "TRGBA_16F S8 A4"},
      {{0, 0, 4, 0, 0, 4}, "TRGBA_32F A16"},
  };
  for (const Case& c : cases) {
    std::string format;
    kovo::video::MakeWindowFormat(&format, c.desc);
    EXPECT_EQ(format, c.format);
  }
}

}  // namespace
