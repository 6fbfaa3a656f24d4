/*
 * Runs the CGameOptions state machine against a scripted asset service, a tracking manager and a
 * temporary folder. After the start flag is set, Update registers the device specifications, asks
 * for the document's entity tag, compares it with the saved one and downloads the document if they
 * differ. Answers reach OnAssetRequestDone on the fake's worker thread, so most tests drain the
 * fake between frames to fix the order, or hold its answers to stop in a waiting state. Tests
 * whose outcome depends on time set the shared clock gNowMs first.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "libs/gameoptions/device_specs_event.h"
#include "libs/gameoptions/game_options.h"
#include "libs/zkotv3/src/tests/manager_test_support.h"

namespace gameoptions {
namespace {

using zkotv3::testing::ManagerRig;
using zkotv3::testing::TestFolder;

// The asset service faked: scripted tags, bodies and results, answered on the fake's own thread
// after an optional delay (or held until Release).
class FakeAssetService : public AssetService {
 public:
  // A result of 0 is success and any other value a failure, whatever the text says.
  struct Script {
    int32_t result = 0;
    std::string text;
  };

  FakeAssetService() : worker_([this] { Run(); }) {}
  ~FakeAssetService() override {
    {
      // The flag is set under the lock so that the worker cannot check its condition, miss the
      // change and then sleep through the wake-up. Answers still queued at this point are dropped.
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  bool IsInitialized() override { return initialized.load(); }
  int32_t GetAssetETag(const std::string& name, Done done, void* userData) override {
    return Start(kOpGetAssetETag, name, etag, done, userData);
  }
  int32_t GetAsset(const std::string& name, Done done, void* userData) override {
    return Start(kOpGetAsset, name, asset, done, userData);
  }
  // Lets held answers go.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      hold = false;
    }
    wake_.notify_all();
  }
  // Waits until every started request has been answered.
  void Drain() {
    std::unique_lock<std::mutex> lock(lock_);
    // An answer leaves the queue before its completion runs, so an empty queue is not enough;
    // busy_ covers the time inside the completion. With a held answer in the queue this waits
    // forever, so Release has to come first.
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }
  void* LastUserData() const { return lastUserData_; }

  std::atomic<bool> initialized{true};
  Script etag{0, "tag-2"};
  Script asset{0, "{\"options\": 1}"};
  int32_t startResult = 0;
  // Set before a request starts, this keeps its answer in the queue until Release, which lets a
  // test look at a waiting state.
  bool hold = false;
  std::vector<std::string> names;
  std::vector<int32_t> started;

 private:
  struct Answer {
    int32_t operationCode;
    int32_t result;
    std::string text;
    Done done;
    void* userData;
  };
  // Records the request even when it is refused, so a test sees the attempt. A nonzero startResult
  // is returned at once and no completion will follow. The two lists take no lock, so requests
  // must be started on the thread that reads them.
  int32_t Start(int32_t operationCode, const std::string& name, const Script& script, Done done, void* userData) {
    names.push_back(name);
    started.push_back(operationCode);
    if (startResult != 0) return startResult;
    lastDone_ = done;
    lastUserData_ = userData;
    // The script is copied into the answer, so changing etag or asset later affects only requests
    // started afterwards.
    Queue({operationCode, script.result, script.text, done, userData});
    return 0;
  }
  void Queue(Answer answer) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      queue_.push_back(std::move(answer));
    }
    wake_.notify_all();
  }
  void Run() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
      // Stopping wins over hold, so a test may end with answers still held and the destructor's
      // join returns.
      wake_.wait(lock, [this] { return stop_ || (!queue_.empty() && !hold); });
      if (stop_) return;
      Answer answer = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      // The completion runs without the lock; otherwise a request started from inside it would
      // deadlock on this mutex, and the game thread would be blocked for as long as it runs.
      lock.unlock();
      answer.done(answer.operationCode, answer.result, answer.text, answer.userData);
      lock.lock();
      busy_ = false;
      drained_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<Answer> queue_;
  bool stop_ = false;
  bool busy_ = false;
  Done lastDone_ = nullptr;
  void* lastUserData_ = nullptr;
  // Declared last because members are initialised in order of declaration: the mutex, the
  // conditions, the queue and the flags must exist before the thread enters Run.
  std::thread worker_;
};

int64_t gNowMs = 0;
int64_t TestClock() { return gNowMs; }

// The usual setting: a launched and resumed tracking manager that accepts events, reports
// collected in posts instead of sent, and two specifications filled in. Members are destroyed in
// reverse order, so options goes before the service it points to and the folder goes last.
struct Rig {
  Rig() : tracking(folder) {
    tracking.Launch();
    tracking.manager->OnResume();
    // The provider holds its own shared pointer, so the manager lives at least as long as options
    // can ask for it.
    const auto manager = tracking.manager;
    options = std::make_unique<CGameOptions>(folder.Path(), folder.Path(), &assets, [manager] { return manager; },
                                             &TestClock);
    options->GetDebugReporter().SetReportPoster([this](const std::string& url, const std::string& body) {
      posts.push_back({url, body});
      return true;
    });
    options->Specs()[spec::kDeviceId] = TextSpec("dev-1");
    options->Specs()[spec::kCores] = IntSpec(8);
  }
  // Frames until the state stops changing on its own, draining the fake between them.
  void Frames(int count) {  // NOLINT
    // Runs exactly count frames without looking at the state. An answer to a request made in one
    // frame is in place before the next frame begins, so the number of frames bounds how far the
    // machine gets.
    for (int i = 0; i < count; ++i) {
      options->Update();
      assets.Drain();
    }
  }
  std::string Read(const char* name) const { return folder.Read(name); }

  TestFolder folder;
  ManagerRig tracking;
  FakeAssetService assets;
  std::unique_ptr<CGameOptions> options;
  std::vector<std::pair<std::string, std::string>> posts;
};

TEST(GameOptionsUpdate, StaysIdleUntilTheStartFlag) {
  Rig rig;
  rig.Frames(5);
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateWaitingForStart);
  EXPECT_TRUE(rig.assets.started.empty());
  // The marker is written only once the specifications are registered, so its absence shows that
  // not even the first step ran.
  EXPECT_FALSE(rig.folder.Exists(CGameOptions::kSpecsMarkerName));
}

// One pass per row: files before, the service's script, the state and files after.
TEST(GameOptionsUpdate, EntityTagTable) {
  struct Row {
    const char* what;
    const char* savedTag;  // null: no tag file
    FakeAssetService::Script etag;
    FakeAssetService::Script asset;
    int32_t startResult;
    // Whether the document was asked for at all, even if that request then fails.
    bool downloads;
    const char* tagAfter;
    const char* documentAfter;  // null: absent
    bool documentUnwritable;    // a folder stands where the document is written
  };
  // For example, with "tags differ" the saved tag-1 meets tag-2 from the service, the document
  // becomes "new" and only then is tag-2 saved. When a step fails the old tag stays, because a new
  // tag beside an old document would make the next comparison skip the download. The failing rows
  // still end in the done state.
  const Row rows[] = {
      {"tags equal", "tag-2", {0, "tag-2"}, {0, "new"}, 0, false, "tag-2", "old", false},
      {"tags differ", "tag-1", {0, "tag-2"}, {0, "new"}, 0, true, "tag-2", "new", false},
      {"tag file absent", nullptr, {0, "tag-2"}, {0, "new"}, 0, true, "tag-2", "new", false},
      {"tag request fails", "tag-1", {7, ""}, {0, "new"}, 0, false, "tag-1", "old", false},
      {"download fails", "tag-1", {0, "tag-2"}, {5, ""}, 0, true, "tag-1", "old", false},
      {"request not started", "tag-1", {0, "tag-2"}, {0, "new"}, -3, false, "tag-1", "old", false},
      // The old tag stays, so the next run downloads the document again.
      {"the document cannot be written", "tag-1", {0, "tag-2"}, {0, "new"}, 0, true, "tag-1", nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Rig rig;
    if (row.savedTag != nullptr) rig.folder.Write(CGameOptions::kETagFileName, row.savedTag);
    if (row.documentUnwritable) {
      std::filesystem::create_directories(rig.folder.File(CGameOptions::kSavedDocumentName));
      // With a file inside, the folder cannot be cleared away by a plain remove, so writing the
      // document has to fail.
      rig.folder.Write(std::string(CGameOptions::kSavedDocumentName) + "/keep", "a folder, not a file");
    } else {
      rig.folder.Write(CGameOptions::kSavedDocumentName, "old");
    }
    rig.assets.etag = row.etag;
    rig.assets.asset = row.asset;
    rig.assets.startResult = row.startResult;
    rig.options->SetStartFlag(true);
    rig.Frames(8);
    EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateDone);
    // The tag request is recorded in the same list, so the search is for the download's own code.
    const bool downloaded =
        std::find(rig.assets.started.begin(), rig.assets.started.end(), AssetService::kOpGetAsset) !=
        rig.assets.started.end();
    EXPECT_EQ(downloaded, row.downloads);
    EXPECT_EQ(rig.Read(CGameOptions::kETagFileName), row.tagAfter);
    if (row.documentAfter != nullptr) {
      EXPECT_EQ(rig.Read(CGameOptions::kSavedDocumentName), row.documentAfter);
    }
    if (row.documentUnwritable) {
      EXPECT_TRUE(std::filesystem::is_directory(rig.folder.File(CGameOptions::kSavedDocumentName)));
    }
    for (const std::string& name : rig.assets.names) EXPECT_EQ(name, "GameOptions");
  }
}

TEST(GameOptionsUpdate, MarkerPresentGoesOnInTheSameFrame) {
  Rig rig;
  rig.folder.Write(CGameOptions::kSpecsMarkerName, "sent");
  // Reporting is switched on so that the empty list of posts below is due to the marker and not to
  // a closed switch.
  rig.options->GetDebugReporter().Switches().SetBool(keys::kEnableDataTracking, true);
  // Without the hold the answer could arrive at any moment and move the state on before it is
  // checked.
  rig.assets.hold = true;
  rig.options->SetStartFlag(true);
  // The first frame only leaves the waiting state; the second finds the marker and runs through to
  // the tag request.
  rig.options->Update();
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateDeviceSpecs);
  rig.options->Update();
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateETagWaiting) << "the tag is asked in the same frame";
  EXPECT_TRUE(rig.posts.empty()) << "no report when the marker is there";
  rig.assets.Release();
}

TEST(GameOptionsUpdate, RegistersTheDeviceOnceAndReports) {
  Rig rig;
  rig.options->GetDebugReporter().Switches().SetBool(keys::kEnableDataTracking, true);
  rig.options->SetStartFlag(true);
  // The marker and the report appear together, and further frames add no second post.
  rig.Frames(3);
  EXPECT_EQ(rig.Read(CGameOptions::kSpecsMarkerName), "sent");
  ASSERT_EQ(rig.posts.size(), 1u);
  EXPECT_NE(rig.posts[0].second.find("devicespecs"), std::string::npos);
}

TEST(GameOptionsUpdate, ClientNotInitialisedWaitsInTheRequestStates) {
  Rig rig;
  rig.assets.initialized = false;
  rig.options->SetStartFlag(true);
  // The state stays where the request is made and nothing is started, so waiting uses up no
  // request and counts as no failure.
  rig.Frames(6);
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateETagRequest);
  EXPECT_TRUE(rig.assets.started.empty());
  rig.assets.initialized = true;
  rig.options->Update();
  EXPECT_EQ(rig.assets.started.size(), 1u) << "started on the first frame after";
  rig.assets.Drain();
  // The tag has been answered but not yet compared. No tag file exists, so the comparison leads to
  // a download, which must wait for the client in the same way.
  rig.assets.initialized = false;
  rig.Frames(4);
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateDownload);
  rig.assets.initialized = true;
  rig.Frames(4);
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateDone);
  EXPECT_EQ(rig.Read(CGameOptions::kSavedDocumentName), "{\"options\": 1}");
}

TEST(GameOptionsUpdate, AnotherOperationCodeKeepsTheState) {
  Rig rig;
  rig.assets.hold = true;
  rig.options->SetStartFlag(true);
  rig.options->Update();
  rig.options->Update();
  ASSERT_EQ(rig.options->GetState(), CGameOptions::kStateETagWaiting);
  void* userData = rig.assets.LastUserData();
  // The user data is that of the live request, so the instance is found and it is the operation
  // code alone that makes these two answers count for nothing.
  CGameOptions::OnAssetRequestDone(4502, 0, "x", userData);
  CGameOptions::OnAssetRequestDone(AssetService::kOpGetAsset, 0, "x", userData);  // not the one asked
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateETagWaiting);
  rig.assets.Release();
  rig.assets.Drain();
  // No Update ran in between: the completion itself moves the state, on the service's thread.
  EXPECT_EQ(rig.options->GetState(), CGameOptions::kStateCompare) << "the tag's own answer moves it";
}

TEST(GameOptionsUpdate, EventRefusedTooEarlyIsOfferedAgainAfterTheResume) {
  TestFolder folder;
  ManagerRig tracking(folder);
  tracking.Launch();  // not resumed: the library refuses the event as too early
  FakeAssetService assets;
  const auto manager = tracking.manager;
  gNowMs = 10'000;
  CGameOptions options(folder.Path(), folder.Path(), &assets, [manager] { return manager; }, &TestClock);
  std::vector<std::string> posts;
  options.GetDebugReporter().Switches().SetBool(keys::kEnableDataTracking, true);
  options.GetDebugReporter().SetReportPoster([&](const std::string&, const std::string& body) {
    posts.push_back(body);
    return true;
  });
  options.SetStartFlag(true);
  // The clock stands still here, so the refused attempt is dated 10000. The machine goes on
  // without the marker, and the registration stays open beside it.
  for (int i = 0; i < 6; ++i) {
    options.Update();
    assets.Drain();
  }
  EXPECT_FALSE(folder.Exists(CGameOptions::kSpecsMarkerName));
  EXPECT_TRUE(posts.empty());
  manager->OnResume();
  // 10500 is 500 ms after the attempt, too early for another; the later step to 11100 is past the
  // second.
  gNowMs += 500;
  options.Update();
  EXPECT_FALSE(folder.Exists(CGameOptions::kSpecsMarkerName)) << "at most once a second";
  gNowMs += 600;
  options.Update();
  EXPECT_EQ(folder.Read(CGameOptions::kSpecsMarkerName), "sent");
  EXPECT_EQ(posts.size(), 1u);
  // Time for several more attempts passes, but an accepted event is not offered again.
  gNowMs += 5000;
  options.Update();
  EXPECT_EQ(posts.size(), 1u) << "once";
}

// The registration's line is printed when a tracking manager is there to take the event, once.
TEST(GameOptionsUpdate, TheRegistrationIsAnnouncedOnlyWithATrackingManager) {
  TestFolder folder;
  ManagerRig tracking(folder);
  tracking.Launch();
  tracking.manager->OnResume();
  FakeAssetService assets;
  std::shared_ptr<zkotv3::TrackingManager> current;
  gNowMs = 50'000;
  // The pointer is captured by reference, so assigning current later changes what the provider
  // returns without touching options.
  CGameOptions options(folder.Path(), folder.Path(), &assets, [&current] { return current; }, &TestClock);
  options.GetDebugReporter().SetReportPoster([](const std::string&, const std::string&) { return true; });
  options.SetStartFlag(true);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) {
    options.Update();
    assets.Drain();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("TRACKING: Registering Device Specs"), std::string::npos)
      << "no tracking manager: nothing registered";
  current = tracking.manager;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    // Each step is longer than the one-second limit between attempts, so a repeated registration
    // would have had its chance to print.
    gNowMs += 1100;
    options.Update();
    assets.Drain();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const size_t at = out.find("TRACKING: Registering Device Specs\n");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("TRACKING: Registering Device Specs", at + 1), std::string::npos) << "once";
  EXPECT_EQ(folder.Read(CGameOptions::kSpecsMarkerName), "sent");
}

TEST(GameOptionsUpdate, AnswerForAnInstanceThatIsGoneDoesNothing) {
  TestFolder folder;
  FakeAssetService assets;
  assets.hold = true;
  auto options = std::make_unique<CGameOptions>(folder.Path(), folder.Path(), &assets,
                                                [] { return std::shared_ptr<zkotv3::TrackingManager>(); });
  options->SetStartFlag(true);
  options->Update();
  options->Update();
  ASSERT_EQ(options->GetState(), CGameOptions::kStateETagWaiting);
  // The request is still pending with this instance's user data. Its completion runs only after
  // the release below, so it has to find out that the instance is gone before it touches any
  // member.
  options.reset();
  assets.Release();
  assets.Drain();  // ASan and TSan watch the completion find nothing
  SUCCEED();
}

// The completions write on the fake's thread while the game thread updates (run under TSan too).
TEST(GameOptionsUpdate, AnswersOnTheServiceThreadWhileTheGameUpdates) {
  TestFolder folder;
  FakeAssetService assets;
  // Long texts make the completion spend more time storing its answer, which gives the two threads
  // more chance to overlap.
  assets.etag = {0, std::string(4096, 't')};
  assets.asset = {0, std::string(65536, 'a')};
  CGameOptions options(folder.Path(), folder.Path(), &assets,
                       [] { return std::shared_ptr<zkotv3::TrackingManager>(); });
  options.SetStartFlag(true);
  // There is no drain on purpose: the frames run freely against the worker. The bound makes a
  // stuck state fail the test instead of hanging it.
  for (int i = 0; i < 200000 && options.GetState() != CGameOptions::kStateDone; ++i) options.Update();
  EXPECT_EQ(options.GetState(), CGameOptions::kStateDone);
  EXPECT_EQ(folder.Read(CGameOptions::kSavedDocumentName), std::string(65536, 'a'));
  EXPECT_EQ(folder.Read(CGameOptions::kETagFileName), std::string(4096, 't'));
}

// Every frame ticks the tracker, in every state; the time in the background never becomes a frame.
TEST(GameOptionsUpdate, TracksFramesAndPausesInTheBackground) {
  TestFolder folder;
  FakeAssetService assets;
  // The tracker below is built at 1000, so the first frame is 16 ms long.
  gNowMs = 1000;
  CGameOptions options(folder.Path(), folder.Path(), &assets,
                       [] { return std::shared_ptr<zkotv3::TrackingManager>(); }, &TestClock);
  options.SetFpsTracker(std::make_unique<CFpsTracker>(&TestClock));
  options.GetFpsTracker()->AddCheckpoint("race", 0, 1000.0, 0.0);
  gNowMs += 16;
  options.Update();  // state 0: only the closing steps
  options.OnEnterBackground();
  // If this time were counted, the next frame would last 5020 ms and pull the minimum rate below
  // 1.
  gNowMs += 5000;
  options.Update();
  options.OnEnterForeground();
  gNowMs += 20;
  options.Update();
  const CFpsTracker::Checkpoint* race = options.GetFpsTracker()->GetCheckpoint("race");
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->frameCount, 2);
  // 16 + 20 = 36 ms; the rates are 1000 / 16 = 62.5 and 1000 / 20 = 50.
  EXPECT_DOUBLE_EQ(race->summedMs, 36.0);
  EXPECT_DOUBLE_EQ(race->maxFps, 62.5);
  EXPECT_DOUBLE_EQ(race->minFps, 50.0);
}

// The instance's reads see its option values, each type in its own table, and fall back to the
// caller's default.
TEST(GameOptionsValues, ReadsTheOptionValuesByType) {
  TestFolder folder;
  FakeAssetService assets;
  CGameOptions options(folder.Path(), folder.Path(), &assets,
                       [] { return std::shared_ptr<zkotv3::TrackingManager>(); }, &TestClock);
  options.OptionValues().SetInt("Night_Hue", 120);
  options.OptionValues().SetFloat("Night_Contrast", 1.5f);
  // The defaults differ from the stored values, so a read that fell back cannot pass for one that
  // found its entry.
  EXPECT_EQ(options.GetInt("Night_Hue", 360), 120);
  EXPECT_FLOAT_EQ(options.GetFloat("Night_Contrast", 1.0f), 1.5f);
  EXPECT_FLOAT_EQ(options.GetFloat("Night_Hue", 7.0f), 7.0f);  // an integer is not a float
  EXPECT_EQ(options.GetInt("Night_Contrast", -1), -1);
  EXPECT_EQ(options.GetInt("Day_Hue", 360), 360);
}

TEST(DeviceSpecsEvent, MembersAndMissingSpecifications) {
  DeviceSpecs specs;
  specs[spec::kDeviceId] = TextSpec("dev-1");
  specs[spec::kCores] = IntSpec(6);
  const std::shared_ptr<zkotv3::Event> event = MakeDeviceSpecsEvent(specs);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetType(), 119453u);
  EXPECT_EQ(event->GetStorageClass(), 1u);
  EXPECT_FALSE(event->IsInternal());
  EXPECT_EQ(event->GetDataString("device_id"), "dev-1");
  EXPECT_EQ(event->GetDataUint("no_cores"), 6u);
  // A specification that is absent gives empty text or 0. The member itself is still there, so the
  // event has the same shape on any device.
  EXPECT_EQ(event->GetDataString("gpu"), "");
  EXPECT_EQ(event->GetDataUint("total_mem"), 0u);
  EXPECT_TRUE(event->HasDataMember("width_px"));
}

}  // namespace
}  // namespace gameoptions
