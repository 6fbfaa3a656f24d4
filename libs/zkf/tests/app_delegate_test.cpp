/*
 * Drives AppDelegate through a scripted host: the tests queue host events, run a bounded number of
 * loop turns, then check frames, framework events, views and log lines. The application comes from
 * a creation hook and counts its frames, while Recorder listens to events and Queued takes those
 * still waiting. The Framework object and the hooks are shared by the tests, so DelegateTest sets
 * them up before each one and puts them back afterwards. A stepping clock makes timers due without
 * sleeping.
 */
#include "libs/zkf/app_delegate.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkf/file_stream.h"
#include "libs/zkf/log.h"
#include "host/scripted_host.h"
#include "host/system_info.h"

namespace zkf {
namespace {

using kovo::host::Event;
using kovo::host::EventType;

// A clock that moves 20 ms every time it is read: every timer is due at the next look.
std::atomic<uint64_t> g_fakeNow{1000};
// fetch_add returns the old value, so the reads give 1000, 1020, 1040 and so on. The count is not
// reset, so time keeps moving forward from one test to the next.
uint64_t StepClock() { return g_fakeNow.fetch_add(20); }

// Waits for work on another thread: tests the condition at least once and gives up after 20
// seconds of real time, not of the stepping clock. Yielding lets the other thread get on.
template <typename Condition>
bool Eventually(Condition condition) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// The host's application: counts its frames and, when asked, clears the screen and shows it.
class TestApp : public App {
 public:
  // The answer is static because a test must choose it before the application object exists.
  bool OnInit(const CreationSettings&) override { return initResult; }
  void OnFrame() override {
    frames.fetch_add(1);
    // Off at first, so most tests count frames without touching the drawable. Present shows the
    // screen with index 0, the main one.
    if (clear.load()) {
      glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      AppDelegate::GetShared()->Present(0);
    }
    // With a limit of 3 the third frame switches the pump off, which lets a pump-driven run come
    // back to the test. A limit of 0 leaves the pump alone.
    if (stopPumpAfter > 0 && frames.load() >= stopPumpAfter) AppDelegate::GetShared()->SetUseEventPump(false);
  }
  static inline std::atomic<int> created{0};
  static inline bool initResult = true;
  // Atomic, like clear, because in update-thread mode frames run on another thread while the test
  // reads and writes these.
  std::atomic<int> frames{0};
  std::atomic<bool> clear{false};
  // Taken from the static default at construction, so changing the default later does not affect a
  // live application.
  int stopPumpAfter = stopPumpDefault;
  static inline int stopPumpDefault = 0;
};

// The count lets a test prove that repeated activations do not make a second application.
App* MakeTestApp() {
  TestApp::created.fetch_add(1);
  return new TestApp;
}

// Records the framework events sent to it; answers display requests as told.
class Recorder : public EventListener {
 public:
  // The event is recorded before it is changed, so the list keeps the delegate's proposal and not
  // the answer. Only a display request can return true; everything else is just noted.
  bool OnEvent(CoreEvent::DataType& event) override {
    events.push_back(event);
    if (event.type == kEventDisplay) {
      DisplayEvent display;
      // The generic event is copied into its specific layout and back; the second copy is what
      // carries the chosen mode to the sender.
      std::memcpy(&display, &event, sizeof(display));
      if (display.state != kDisplayRequest) return false;
      // The range starts at -1 so a test can also answer with an index that names no mode; the
      // default of -2 leaves the proposal as it came.
      if (chooseMode >= -1) display.modeIndex = chooseMode;
      std::memcpy(&event, &display, sizeof(display));
      return acceptDisplay;
    }
    return false;
  }
  // Collects, in order of arrival, the first four payload bytes of each event of the type, read as
  // a signed code.
  std::vector<int32_t> Codes(uint16_t type) const {
    std::vector<int32_t> codes;
    for (const CoreEvent::DataType& event : events) {
      if (event.type != type) continue;
      int32_t code;
      std::memcpy(&code, event.payload, sizeof(code));
      codes.push_back(code);
    }
    return codes;
  }
  std::vector<CoreEvent::DataType> events;
  bool acceptDisplay = false;
  int32_t chooseMode = -2;  // below -1: keep the proposal
};

// Collects the framework log's console lines.
class LogLines {
 public:
  // The sink is in place before logging starts, and the destructor stops logging before it takes
  // the sink away. The log holds this object's address in between, so it must not be moved or
  // outlived by that registration.
  LogLines() {
    SetConsoleSink(&LogLines::Sink, this);
    SetLogEnabled(true);
  }
  ~LogLines() {
    SetLogEnabled(false);
    SetConsoleSink(nullptr, nullptr);
  }
  // The search goes on one character after each hit, so overlapping matches count separately. All
  // text since construction is searched, which is why tests that need fresh counts make a new
  // object.
  int Count(const std::string& part) const {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  std::string text;

 private:
  // Static so that it fits a plain function pointer; the object comes back through the second
  // argument.
  static void Sink(const char* piece, void* self) { static_cast<LogLines*>(self)->text += piece; }
};

// Gives each test a host, creation settings and a listener. The delegate is made only by Launch,
// so a test can adjust hook, host and settings first.
class DelegateTest : public ::testing::Test {
 protected:
  DelegateTest() {
    settings_.windowWidth = 320;
    settings_.windowHeight = 480;
  }
  void SetUp() override {
    ThreadRegistry::Get();
    SetCreateAppHook(&MakeTestApp);
    // Statics keep their values from earlier tests, so each one is set again here.
    TestApp::created = 0;
    TestApp::initResult = true;
    TestApp::stopPumpDefault = 3;  // the pump of mode 4 otherwise runs while in the foreground
    SetEventClock(&StepClock);
    // Keeps the tests from writing a properties file; the one test about the file switches saving
    // on and off again.
    Framework::Get().GetProperties().SetSaving(false);
    Framework::Get().GetEventManager().AddListener(&recorder_);
    // Events left in the shared queue by earlier tests would otherwise turn up in this test's
    // Queued.
    Drain();
  }
  void TearDown() override {
    // The delegate goes first, while the listener, hook and clock are still in place; whatever it
    // posts on its way out is then drained.
    delegate_.reset();
    // The framework holds the recorder's address, so it has to be removed before the fixture's
    // members are destroyed.
    Framework::Get().GetEventManager().RemoveListener(&recorder_);
    Drain();
    SetCreateAppHook(nullptr);
    SetEventClock(nullptr);
  }
  void Drain() {
    CoreEvent::DataType event;
    while (Framework::Get().GetEventManager().PopEvent(&event)) {}
  }
  // Takes the events out of the queue, so a second call returns only what was posted in between.
  std::vector<CoreEvent::DataType> Queued() {
    std::vector<CoreEvent::DataType> queued;
    CoreEvent::DataType event;
    while (Framework::Get().GetEventManager().PopEvent(&event)) queued.push_back(event);
    return queued;
  }
  // Sets only the mode and orientations; other creation settings keep what the test put there
  // before.
  AppDelegate& Launch(int32_t mode, uint32_t orientations = 0) {
    creation_.updateMode = mode;
    creation_.orientations = orientations;
    // The new delegate is built before the assignment destroys the old one. Tests that launch in a
    // loop therefore reset delegate_ first, so that two never exist at once.
    delegate_ = std::make_unique<AppDelegate>(host_, creation_);
    EXPECT_TRUE(delegate_->LaunchFinished());
    return *delegate_;
  }
  // The cast is right because the only hook installed here makes a TestApp. Before the first
  // activation the result is null.
  TestApp* Application() { return static_cast<TestApp*>(delegate_->GetApp()); }
  // Only queues: the delegate sees the event during the next Run. The key carries what the type
  // needs, such as an orientation, a screen index or a key code.
  void Queue(EventType type, int key = 0) {
    Event event;
    event.type = type;
    event.key = key;
    host_.QueueEvent(event);
  }
  // The limit makes the loop return by itself; the result is the number of turns it ran.
  int64_t Run(int64_t frames) {
    kovo::host::LoopOptions options;
    options.maxFrames = frames;
    return kovo::host::RunHostLoop(host_, *delegate_, options);
  }

  kovo::host::HostSettings settings_;
  kovo::host::ScriptedHost host_{settings_};
  CreationSettings creation_;
  std::unique_ptr<AppDelegate> delegate_;
  Recorder recorder_;
};

// A host whose screen has a pixel scale.
class ScaledHost : public kovo::host::ScriptedHost {
 public:
  ScaledHost(const kovo::host::HostSettings& settings, float scale) : ScriptedHost(settings), scale_(scale) {}
  float GetScreenScale() const override { return scale_; }

 private:
  float scale_;
};

// The screen's scale counts only for a high-resolution mode: a long side of at least 960 pixels
// with sides in the ratio 1.5, or a long side above 1024; otherwise, and below 1, the scale is 1.
TEST(DelegateScaleTest, OnlyAHighResolutionModeTakesTheScreensScale) {
  // Sizes are in points and the rule looks at pixels. 320 x 480 at 2 gives 640 x 960, long enough
  // and 1.5 in ratio; 400 x 480 at 2 gives 800 x 960, a ratio of only 1.2. At 1.5 the ratio of 480
  // x 720 fits, but 720 is below 960.
  struct Case {
    const char* why;
    int width;
    int height;
    float scale;
    float expected;
  } cases[] = {
      {"640 x 960: ratio 1.5", 320, 480, 2.0f, 2.0f},
      {"960 x 640 in landscape", 480, 320, 2.0f, 2.0f},
      {"640 x 1136: long side above 1024", 320, 568, 2.0f, 2.0f},
      {"800 x 960: neither", 400, 480, 2.0f, 1.0f},
      {"480 x 720: too small", 320, 480, 1.5f, 1.0f},
      {"below 1", 320, 480, 0.5f, 1.0f},
  };
  // This test does without the fixture, so it has to switch saving off itself.
  ThreadRegistry::Get();
  Framework::Get().GetProperties().SetSaving(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kovo::host::HostSettings settings;
    settings.windowWidth = c.width;
    settings.windowHeight = c.height;
    ScaledHost host(settings, c.scale);
    AppDelegate delegate(host, CreationSettings());
    delegate.LaunchFinished();  // the settings are completed whether or not a context is made
    EXPECT_FLOAT_EQ(delegate.GetCreationSettings().contentScale, c.expected);
    // The size follows the accepted scale, not the screen's: 400 x 480 stays as it is because its
    // scale of 2 falls back to 1.
    EXPECT_EQ(delegate.GetCreationSettings().width, static_cast<int32_t>(static_cast<float>(c.width) * c.expected));
    EXPECT_EQ(delegate.GetCreationSettings().height, static_cast<int32_t>(static_cast<float>(c.height) * c.expected));
  }
}

TEST_F(DelegateTest, LifeCycleEventsGiveTheirCodes) {
  Launch(AppDelegate::kDisplayLink);
  const EventType sequence[] = {EventType::BecomeActive, EventType::ResignActive, EventType::EnterBackground,
                                EventType::EnterForeground, EventType::MemoryWarning, EventType::Terminate};
  for (EventType type : sequence) Queue(type);
  Run(5);
  // The codes do not follow the order of the sequence: termination comes last but has code 3,
  // while background, foreground and memory warning have 4, 5 and 6.
  EXPECT_EQ(recorder_.Codes(kEventLifeCycle), (std::vector<int32_t>{1, 2, 4, 5, 6, 3}));
  // The default of -1 tells a missing property from the stored level 0.
  EXPECT_EQ(Framework::Get().GetProperties().GetInt("session.memoryWarningLevel", -1), 0);
}

TEST_F(DelegateTest, FirstActivationCreatesTheApplicationOnce) {
  Launch(AppDelegate::kDisplayLink);
  EXPECT_EQ(delegate_->GetContextVersion(), 2);
  Queue(EventType::BecomeActive);
  Run(3);
  Queue(EventType::ResignActive);
  Queue(EventType::BecomeActive);
  Run(3);
  EXPECT_EQ(TestApp::created.load(), 1);
  ASSERT_NE(Application(), nullptr);
  // Six turns in all were run; the bound of 4 leaves room for two that draw nothing, such as those
  // busy with activation.
  EXPECT_GE(Application()->frames.load(), 4);
}

TEST_F(DelegateTest, NullHookRunsNothing) {
  SetCreateAppHook(nullptr);
  Launch(AppDelegate::kDisplayLink);
  Queue(EventType::BecomeActive);
  // The loop still makes its three turns; only the application and its frames are absent.
  EXPECT_EQ(Run(3), 3);
  EXPECT_EQ(delegate_->GetApp(), nullptr);
  EXPECT_EQ(delegate_->GetFrameCount(), 0u);
}

TEST_F(DelegateTest, FailedInitialisationGetsNoFrames) {
  TestApp::initResult = false;
  Launch(AppDelegate::kDisplayLink);
  Queue(EventType::BecomeActive);
  Run(3);
  // The object must exist, which shows that the zero frames come from the failed OnInit and not
  // from a missing application.
  ASSERT_NE(Application(), nullptr);
  EXPECT_EQ(Application()->frames.load(), 0);
}

TEST_F(DelegateTest, TimerAndPumpModesRunFrames) {
  for (int32_t mode : {AppDelegate::kRepeatingTimer, AppDelegate::kEventPump}) {
    SCOPED_TRACE(mode);
    Launch(mode);
    Queue(EventType::BecomeActive);
    Run(6);
    ASSERT_NE(Application(), nullptr);
    // Three is also where the fixture's limit switches the pump off, so the pump mode cannot be
    // asked for more.
    EXPECT_GE(Application()->frames.load(), 3);
    delegate_.reset();
  }
}

TEST_F(DelegateTest, UpdateThreadClearsTheDrawableAndRestarts) {
  LogLines log;
  Launch(AppDelegate::kUpdateThread);
  Queue(EventType::BecomeActive);
  Run(1);
  ASSERT_NE(Application(), nullptr);
  Application()->clear = true;
  delegate_->StartAnimation();  // running already: nothing
  // Launch, and after the initialisation: the platform becomes multithreaded once per process.
  EXPECT_EQ(log.Count("Multithreaded mode is now enabled") + log.Count("Multithreaded mode is already enabled"), 2);
  EXPECT_GE(log.Count("Multithreaded mode is already enabled"), 1);
  EXPECT_LE(log.Count("cocoaThread"), 1);
  // Frames come from the update thread and not from Run, so the test waits for the count instead
  // of running turns.
  ASSERT_TRUE(Eventually([&] { return Application()->frames.load() >= 3; }));
  delegate_->StopAnimation();
  EXPECT_TRUE(Application()->IsRunning());  // stopping the driver keeps the application
  uint8_t pixel[4] = {};
  // Read after the driver has stopped; the values match the clear colour of 0, 1, 0, which is full
  // green.
  ASSERT_TRUE(host_.ReadDrawablePixel(10, 10, pixel));
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[2], 0);

  // Taken while stopped; the three further frames then show that the driver runs again after both
  // the start and the change of interval.
  int before = Application()->frames.load();
  delegate_->StartAnimation();
  delegate_->SetAnimationFrameInterval(2);  // a restart while animating
  ASSERT_TRUE(Eventually([&] { return Application()->frames.load() >= before + 3; }));
  delegate_->StopAnimation();
}

TEST_F(DelegateTest, DisplayLinkDrawsOnEveryFrameIntervalthRefresh) {
  Launch(AppDelegate::kDisplayLink);
  Queue(EventType::BecomeActive);
  Run(1);
  ASSERT_NE(Application(), nullptr);
  // Seven refreshes at interval 3 give three frames only if the first, fourth and seventh draw, so
  // a new interval starts with a frame. The cases share one delegate: the last relies on the
  // interval of 3 set before it.
  const struct {
    int32_t interval;
    int64_t refreshes;
    int frames;
  } cases[] = {{1, 6, 6}, {2, 6, 3}, {3, 7, 3}, {0, 6, 2}};  // 0 is refused: every third refresh still
  for (const auto& c : cases) {
    delegate_->SetAnimationFrameInterval(c.interval);
    int before = Application()->frames.load();
    Run(c.refreshes);
    EXPECT_EQ(Application()->frames.load() - before, c.frames) << "interval " << c.interval;
  }
}

TEST_F(DelegateTest, NoFramesWhileAnAlertShows) {
  Launch(AppDelegate::kDisplayLink);
  Queue(EventType::BecomeActive);
  Run(1);
  int before = Application()->frames.load();
  delegate_->SetShowingModal(true);
  Run(3);
  EXPECT_EQ(Application()->frames.load(), before);
  delegate_->SetShowingModal(false);
  Run(1);
  // Exactly one more: refreshes that passed while the alert showed are not made up for.
  EXPECT_EQ(Application()->frames.load(), before + 1);
}

TEST_F(DelegateTest, Orientations) {
  struct Case {
    const char* why;
    uint32_t allowed;    // creation settings
    uint32_t supported;  // the bundle's list
    int device;          // host orientation
    std::vector<int32_t> codes;
  };
  // The code is the host's orientation less one, and bit n of a mask allows code n: 8 is 1 << 3,
  // so it allows host orientation 4, code 3. A mask of 0 restricts nothing. Unknown becomes -1,
  // which has no bit, and passes even with both masks set to 1.
  const Case cases[] = {
      {"face up passes with code 4", 0, 0, 5, {4}},
      {"settings 0 allow portrait", 0, 0, 1, {0}},
      {"settings 0 allow landscape right", 0, 0, 4, {3}},
      {"only landscape right allowed refuses portrait", 8, 0, 1, {}},
      {"only landscape right allowed passes it", 8, 0, 4, {3}},
      {"the bundle's list refuses upside down", 0, 1, 2, {}},
      {"unknown passes with -1", 1, 1, 0, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Cleared for each case, or the codes of earlier cases would be compared again.
    recorder_.events.clear();
    Launch(AppDelegate::kDisplayLink, c.allowed);
    delegate_->SetSupportedOrientations(c.supported);
    Queue(EventType::OrientationChanged, c.device);
    Run(1);
    EXPECT_EQ(recorder_.Codes(kEventOrientation), c.codes);
    delegate_.reset();
  }
}

TEST_F(DelegateTest, SystemVersionChoosesTheDriverAndExternalScreens) {
  host_.SetDisplayModes(1, {{80, 64}});
  // Versions compare part by part as numbers: 3.10 comes after 3.2, though as a decimal it would
  // equal 3.1. The display link needs 3.1 and external screens need 3.2; below 3.1 the requested
  // mode falls back to the timer.
  const struct {
    const char* version;
    int32_t mode;
    bool multipleScreens;
  } cases[] = {
      {"", AppDelegate::kDisplayLink, true},  // the host names none: past every version
      {"3.0", AppDelegate::kRepeatingTimer, false},
      {"3.1", AppDelegate::kDisplayLink, false},
      {"3.2", AppDelegate::kDisplayLink, true},
      {"3.10", AppDelegate::kDisplayLink, true},
      {"6.1.3", AppDelegate::kDisplayLink, true},
      {"2.2.1", AppDelegate::kRepeatingTimer, false},
  };
  for (const auto& c : cases) {
    // A new collector for each case makes its count start at zero.
    LogLines log;
    host_.SetSocialServices(false, c.version, false, false);
    Launch(AppDelegate::kDisplayLink);
    EXPECT_EQ(delegate_->GetUpdateMode(), c.mode) << c.version;
    // The second screen has a mode throughout, so a status of 0 comes from the version and not
    // from a missing screen.
    EXPECT_EQ(delegate_->GetDisplayStatus(1), c.multipleScreens ? 1 : 0) << c.version;
    EXPECT_EQ(log.Count(c.multipleScreens ? "Multiple screen supported: 1" : "Multiple screen supported: 0"), 1)
        << c.version;
    delegate_.reset();
  }
  host_.SetSocialServices(false, "", false, false);
}

TEST_F(DelegateTest, TerminationEndsTheOrientationWatch) {
  Launch(AppDelegate::kDisplayLink);
  Event rotation;
  rotation.type = EventType::OrientationChanged;
  rotation.key = static_cast<int>(kovo::host::DeviceOrientation::FaceUp);
  // Handed straight to the delegate, so no loop turn is needed. Face up was chosen because it
  // gives code 4 without any orientation being allowed first.
  delegate_->OnEvent(rotation);
  EXPECT_EQ(recorder_.Codes(kEventOrientation), (std::vector<int32_t>{4}));
  Event terminate;
  terminate.type = EventType::Terminate;
  delegate_->OnEvent(terminate);
  delegate_->OnEvent(rotation);
  // Still a single 4: the rotation sent after termination left no event.
  EXPECT_EQ(recorder_.Codes(kEventOrientation), (std::vector<int32_t>{4}));
}

TEST_F(DelegateTest, SessionCountersPersistInTheDocumentsFolder) {
  // A writable array, since mkdtemp puts the real name in place of the X characters.
  char pattern[] = "/tmp/zkf_properties_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  kovo::platform::SetDocumentsPath(folder.c_str());
  Framework::Get().GetProperties().SetSaving(true);
  Launch(AppDelegate::kDisplayLink);
  Queue(EventType::MemoryWarning);
  Run(1);
  std::ifstream file(folder + "/properties.bin");
  std::stringstream text;
  text << file.rdbuf();
  // The fields are name, type, flags and value. Bit 0 is dropped on writing, so flags 4 in the
  // file are 5 in memory, and the level is 0.
  EXPECT_NE(text.str().find("session.memoryWarningLevel int32 4 0\n"), std::string::npos) << text.str();
  // The file layer resolves with the framework's folders: the same file by its bare name.
  FileStream stream(kPropertiesFile, kLocationDocuments | kFileRead);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.GetPath(), folder + "/properties.bin");
  EXPECT_EQ(stream.GetSize(), text.str().size());
  stream.Close();
  // The property map outlives this test; without this, later changes would still try to write into
  // the removed folder.
  Framework::Get().GetProperties().SetSaving(false);
  Framework::Get().GetProperties().SetFilePath("");
  kovo::platform::SetDocumentsPath(nullptr);
  // The file goes first because rmdir removes only an empty folder.
  std::remove((folder + "/properties.bin").c_str());
  rmdir(folder.c_str());
}

TEST_F(DelegateTest, AccelerometerSamplesPostWhileSwitchedOn) {
  InputDevice& accelerometer = Framework::Get().GetInputManager().GetAccelerometer();
  host_.SetMotion(true, 0.5f, -0.25f, 1.0f);
  Launch(AppDelegate::kDisplayLink);
  // Gathers samples from both the recorder and the queue, as an event may be found in either, and
  // empties both so that each call returns only new ones.
  auto samples = [&] {
    std::vector<AccelerometerEvent> found;
    std::vector<CoreEvent::DataType> seen = recorder_.events;
    for (const CoreEvent::DataType& event : Queued()) seen.push_back(event);
    for (const CoreEvent::DataType& event : seen) {
      if (event.type != kEventAccelerometer) continue;
      AccelerometerEvent sample;
      std::memcpy(&sample, &event, sizeof(sample));
      found.push_back(sample);
    }
    recorder_.events.clear();
    return found;
  };
  ASSERT_FALSE(accelerometer.IsEnabled());
  Run(2);
  EXPECT_TRUE(samples().empty());

  accelerometer.SetEnabled(true);
  Run(2);
  std::vector<AccelerometerEvent> posted = samples();
  // Switched off before the assertion, which would leave the test on failure with the shared
  // device still on.
  accelerometer.SetEnabled(false);
  // Two turns, two samples: one for each turn of the loop.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].device, &accelerometer);
  // These values are exact in binary floating point, so plain equality works.
  EXPECT_EQ(posted[0].x, 0.5f);
  EXPECT_EQ(posted[0].y, -0.25f);
  EXPECT_EQ(posted[0].z, 1.0f);

  // No sensor: nothing, even when switched on.
  host_.SetMotion(false, 0, 0, 0);
  accelerometer.SetEnabled(true);
  Run(2);
  accelerometer.SetEnabled(false);
  EXPECT_TRUE(samples().empty());
}

TEST_F(DelegateTest, DisplayChangesAskedOffTheMainThreadWaitForIt) {
  Launch(AppDelegate::kDisplayLink);
  host_.SetDisplayModes(1, {{80, 64}});
  // Without this the listener would refuse the display and no view would ever appear.
  recorder_.acceptDisplay = true;
  // Joined at once, so the request is complete when the view is checked; that it is still null
  // shows the work waits for the main loop's next turn.
  std::thread([&] { delegate_->ConnectDisplay(1); }).join();
  EXPECT_EQ(delegate_->GetView(1), nullptr);  // not made on the asking thread
  Run(1);
  ASSERT_NE(delegate_->GetView(1), nullptr);
  EXPECT_EQ(delegate_->GetDisplayStatus(1), 2);

  std::thread([&] { delegate_->DisconnectDisplay(1); }).join();
  // The view stays until the main loop runs, just as for connecting.
  EXPECT_NE(delegate_->GetView(1), nullptr);
  Run(1);
  EXPECT_EQ(delegate_->GetView(1), nullptr);

  // On the main thread the change is made at once; other indexes are not external displays.
  delegate_->ConnectDisplay(1);
  EXPECT_NE(delegate_->GetView(1), nullptr);
  delegate_->DisconnectDisplay(2);
  EXPECT_NE(delegate_->GetView(1), nullptr);
  delegate_->DisconnectDisplay(1);
  EXPECT_EQ(delegate_->GetView(1), nullptr);
}

TEST_F(DelegateTest, ExternalDisplays) {
  LogLines log;
  Launch(AppDelegate::kDisplayLink);
  // Status 2 is a screen in use, 1 one that is present but not used, and 0 one that is absent.
  EXPECT_EQ(delegate_->GetDisplayStatus(0), 2);
  EXPECT_EQ(delegate_->GetDisplayStatus(1), 0);

  // No modes: not used, nobody asked.
  host_.SetDisplayModes(1, {});
  EXPECT_EQ(delegate_->GetDisplayStatus(1), 1);
  Queue(EventType::ScreenConnected, 1);
  Run(1);
  EXPECT_TRUE(recorder_.Codes(kEventDisplay).empty());
  EXPECT_EQ(delegate_->GetView(1), nullptr);

  // 17 modes: the 17th, the smallest, is not among the 16 recorded.
  std::vector<kovo::host::DisplayMode> modes;
  // Mode i is 64 + 8i by 48 + 8i, from 64 x 48 up to 184 x 168 for i = 15.
  for (int i = 0; i < 16; ++i) modes.push_back({64 + 8 * i, 48 + 8 * i});
  modes.push_back({16, 16});
  host_.SetDisplayModes(1, modes);
  Queue(EventType::ScreenConnected, 1);
  Run(1);  // the listener refuses
  ASSERT_EQ(recorder_.events.size(), 1u);
  DisplayEvent request;
  // The recorder stores the request before answering, so this is the proposal itself: mode 0, 64
  // wide.
  std::memcpy(&request, &recorder_.events[0], sizeof(request));
  EXPECT_EQ(request.state, kDisplayRequest);
  EXPECT_EQ(request.modeIndex, 0);
  EXPECT_EQ(request.width, 64);
  EXPECT_EQ(log.Count("User abort usage of second display"), 1);
  EXPECT_EQ(delegate_->GetView(1), nullptr);

  recorder_.acceptDisplay = true;
  // The recorded indexes run from 0 to 15. An acceptance with 16 is treated like a refusal, hence
  // the second abort line.
  recorder_.chooseMode = 16;  // accepted, but no such recorded mode
  Queue(EventType::ScreenConnected, 1);
  Run(1);
  EXPECT_EQ(delegate_->GetView(1), nullptr);
  EXPECT_EQ(log.Count("User abort usage of second display"), 2);

  // Mode 2 is 64 + 16 by 48 + 16, the 80 x 64 checked below.
  recorder_.chooseMode = 2;
  Queue(EventType::ScreenConnected, 1);
  Run(1);
  ASSERT_NE(delegate_->GetView(1), nullptr);
  EXPECT_EQ(delegate_->GetDisplayStatus(1), 2);
  int32_t width = 0, height = 0;
  delegate_->GetWindowSizeAtScreenIndex(1, &width, &height);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 64);
  EXPECT_GE(delegate_->GetFrameBufferAtScreenIndex(1), 0);
  EXPECT_TRUE(delegate_->Prepare(1));
  EXPECT_TRUE(delegate_->Present(1));
  EXPECT_FALSE(delegate_->Prepare(2));

  Queue(EventType::ScreenDisconnected, 1);
  Run(1);
  EXPECT_EQ(delegate_->GetView(1), nullptr);
  EXPECT_EQ(delegate_->GetFrameBufferAtScreenIndex(1), -1);
  // Posted: connected with the size, then removed.
  std::vector<int32_t> states;
  // No request shows up here although three were made: the queue holds only the two notices, and
  // the recorder got the requests.
  for (const CoreEvent::DataType& event : Queued()) {
    if (event.type != kEventDisplay) continue;
    DisplayEvent display;
    std::memcpy(&display, &event, sizeof(display));
    states.push_back(display.state);
    if (display.state == kDisplayConnected) {
      EXPECT_EQ(display.width, 80);
    }
  }
  EXPECT_EQ(states, (std::vector<int32_t>{kDisplayConnected, kDisplayRemoved}));
}

TEST_F(DelegateTest, KeyboardPostsEraseKeysThenTheText) {
  SetCreateAppHook(nullptr);  // nothing drains the queue
  Launch(AppDelegate::kDisplayLink);
  delegate_->UpdateKeyboard(true, U"", 7);
  EXPECT_TRUE(host_.IsTextInputActive());
  Event text;
  text.type = EventType::TextInput;
  // The four escaped bytes are one character in UTF-8, so the text has three characters and not
  // six.
  text.text = "a\xF0\x9F\x98\x80!";  // a, U+1F600, !
  host_.QueueEvent(text);
  Run(1);
  EXPECT_EQ(delegate_->GetFieldText(), U"a\U0001F600!");
  std::vector<int32_t> keys;
  std::vector<uint32_t> characters;
  for (const CoreEvent::DataType& event : Queued()) {
    TextInputEvent input;
    std::memcpy(&input, &event, sizeof(input));
    keys.push_back(input.keyCode);
    // Erase keys are left out, so this list can be compared with the typed text alone.
    if (input.keyCode != kKeyErase) characters.push_back(input.character);
  }
  // Eight erase keys lead, then one key for each character: its code less 0x20, so 'a' gives 0x41
  // and '!' gives 1. U+1F600 gets -1 and is known only by its character field.
  std::vector<int32_t> expected(8, kKeyErase);
  expected.push_back('a' - 0x20);
  expected.push_back(-1);
  expected.push_back('!' - 0x20);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(characters, (std::vector<uint32_t>{'a', 0x1F600, '!'}));

  Queue(EventType::Key, kovo::host::kKeyReturn);
  Run(1);
  std::vector<CoreEvent::DataType> queued = Queued();
  // Queued emptied the queue above, so the return key has to be the only event.
  ASSERT_EQ(queued.size(), 1u);
  TextInputEvent input;
  std::memcpy(&input, &queued[0], sizeof(input));
  EXPECT_EQ(input.keyCode, kKeyReturn);
  delegate_->UpdateKeyboard(false, U"", 0);
  EXPECT_FALSE(host_.IsTextInputActive());
}

TEST_F(DelegateTest, WifiNameChangeCountsInTheProperties) {
  Launch(AppDelegate::kDisplayLink);
  PropertyMap& properties = Framework::Get().GetProperties();
  // The counter lives in the shared properties and may already have been raised by another test,
  // so only differences are checked.
  int before = properties.GetInt("session.wifiChanges", 0);
  Run(1);
  // The first look at the name sets the starting point and does not count as a change.
  EXPECT_EQ(properties.GetInt("session.wifiChanges", 0), before);
  host_.SetWifiName("home");
  // Two turns but one change: the second sees the same name again. Losing the name below counts as
  // a change too.
  Run(2);
  EXPECT_EQ(properties.GetInt("session.wifiChanges", 0), before + 1);
  host_.SetWifiName("");
  Run(1);
  EXPECT_EQ(properties.GetInt("session.wifiChanges", 0), before + 2);
  // 11 is binary 1011: bit 0 is set, so the counter is persistent.
  EXPECT_EQ(properties.GetProperty("session.wifiChanges", PropertyMap::kInt32).value.flags, 11u);
}

TEST_F(DelegateTest, TouchesBecomeEvents) {
  // With no application nothing takes the events out of the queue before the test does.
  SetCreateAppHook(nullptr);
  Launch(AppDelegate::kDisplayLink);
  for (auto phase : {kovo::host::TouchPhase::Began, kovo::host::TouchPhase::Moved, kovo::host::TouchPhase::Cancelled}) {
    Event touch;
    touch.type = EventType::Touch;
    touch.phase = phase;
    touch.touchId = 3;
    touch.x = 10;
    touch.y = 20;
    host_.QueueEvent(touch);
  }
  Run(1);
  std::vector<uint16_t> types;
  for (const CoreEvent::DataType& event : Queued()) {
    types.push_back(event.type);
    TouchEvent touch;
    std::memcpy(&touch, &event, sizeof(touch));
    EXPECT_EQ(touch.identity, 3u);
    // The position packs y into the upper and x into the lower 16 bits: 20 * 65536 + 10 = 1310730.
    EXPECT_EQ(touch.position, 20u << 16 | 10u);  // hosted by the controller: not rotated
  }
  EXPECT_EQ(types, (std::vector<uint16_t>{216, 217, 218}));
}

TEST_F(DelegateTest, AlertsFromTheMainThreadAndFromAWorker) {
  Launch(AppDelegate::kDisplayLink);
  EXPECT_EQ(ModalAlert::ShowModal("t", "m", "", {}), -1);  // no buttons
  host_.AnswerNextAlert(1);
  // The answer is a button index: Cancel is 0, so 1 is OK. It has to be set before the call, which
  // returns only once the alert is answered.
  EXPECT_EQ(ModalAlert::ShowModal("t", "m", "Cancel", {"OK"}), 1);

  // -2 marks "not answered yet"; it differs from the -1 returned for an alert without buttons.
  std::atomic<int32_t> answer{-2};
  host_.AnswerNextAlert(0);
  std::thread worker([&] { answer = ModalAlert::ShowModal("from", "worker", "Cancel", {"OK"}); });
  // The main thread keeps running its loop (and shows its own alert meanwhile); a deadlock
  // would leave the answer unset until the watchdog's limit.
  host_.AnswerNextAlert(1);
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool ownShown = false;
  while (answer.load() == -2 && std::chrono::steady_clock::now() < limit) {
    Run(1);
    if (!ownShown) ownShown = ModalAlert::ShowModal("main", "m", "A", {"B"}) >= 0;
  }
  // Joined only after the loop, because the worker's alert needs the main thread to keep running
  // turns.
  worker.join();
  // Which alert takes which prepared answer depends on timing, so any button index will do.
  EXPECT_GE(answer.load(), 0);
  EXPECT_TRUE(ownShown);
  // Three were shown: the first on the main thread, the worker's, and the one from the loop. The
  // call without buttons showed none.
  EXPECT_EQ(host_.GetShownAlerts().size(), 3u);
}

TEST_F(DelegateTest, SharedContextsAreClampedToThePool) {
  creation_.sharedContexts = 3;
  Launch(AppDelegate::kDisplayLink);
  Queue(EventType::BecomeActive);
  Run(1);
  ASSERT_NE(Application(), nullptr);
  // Three shared contexts were asked for, but the application is told of one.
  EXPECT_EQ(Application()->GetPlatformInfo().sharedCount, 1u);
}

TEST_F(DelegateTest, OnlyEs1AllowedGetsNoContext) {
  LogLines log;
  creation_.contextVersions = 1;
  Launch(AppDelegate::kDisplayLink);
  // Version 0 means no context was made. Launch still expects LaunchFinished to succeed, so the
  // failure shows only here, in the log line and in Prepare.
  EXPECT_EQ(delegate_->GetContextVersion(), 0);
  EXPECT_EQ(log.Count("Error while creating OpenGL context...."), 1);
  EXPECT_FALSE(delegate_->Prepare(0));
}

}  // namespace
}  // namespace zkf
