#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/utils.h"
#include "libs/zkotv3/src/tests/manager_test_support.h"
#include "libs/zkotv3/src/tests/tracking_server_support.h"

namespace zkotv3 {
namespace {

using testing::LogCapture;
using testing::ManagerRig;
using testing::ReadEvents;
using testing::TestFolder;
using testing::TrackingServer;
using testing::WaitFor;

constexpr int kTicksPerNetworkTimer = 30;

// A manager whose timer is driven by hand, pointed at the test server (or at nothing).
struct SenderRig {
  SenderRig(const TestFolder& folder, uint16_t port) : rig(folder) {
    rig.tuneSettings = [](Settings& settings) { settings.timerPeriodSeconds = 0; };
    if (port != 0) rig.client.SetUrl("http://127.0.0.1:" + std::to_string(port));
    rig.Build();
  }
  SingletonMutexedProcessor& Processor() { return rig.manager->GetProcessor(); }
  void Start() {
    rig.Launch();
    rig.manager->OnResume();
    rig.client.Drain();
    rig.Settle();
  }
  // One network timer: the ticks, and the event loop's handling of the timer event.
  void NetworkTimer() {
    // A sender still busy with an earlier wake-up would hold the lock while this timer fires.
    WaitFor([this] {
      std::lock_guard<std::mutex> pass(Processor().NetworkLockForTests());
      return Processor().IsSenderWaitingLocked();
    });
    for (int i = 0; i < kTicksPerNetworkTimer; ++i) Processor().Tick();
    rig.Settle();
    WaitFor([this] { return !Processor().IsRecovering(); });
    // The sender's pass ends when it has removed the sending files. A pass that promotes a batch
    // fires the timer again, and that timer may start one more pass between the sender's release
    // of the lock and ours: wait until no pass is left started.
    for (int round = 0; round < 10; ++round) {
      WaitFor([this] { return !AnySending(); });
      std::lock_guard<std::mutex> pass(Processor().NetworkLockForTests());
      rig.Settle();
      if (!AnySending()) return;
    }
    ADD_FAILURE() << "the sender's passes never ended";
  }
  // The first timer's recovery alone, for a run that leaves its sending files in place.
  void RecoveryTimer() {
    WaitFor([this] {
      std::lock_guard<std::mutex> pass(Processor().NetworkLockForTests());
      return Processor().IsSenderWaitingLocked();
    });
    for (int i = 0; i < kTicksPerNetworkTimer; ++i) Processor().Tick();
    rig.Settle();
    EXPECT_TRUE(WaitFor([this] { return Processor().IsRecoveryStarted() && !Processor().IsRecovering(); }));
    std::lock_guard<std::mutex> pass(Processor().NetworkLockForTests());
    rig.Settle();
  }
  bool AnySending() {
    for (uint32_t i = 0; i < 3; ++i) {
      if (std::filesystem::exists(Processor().GetSendingPath(i))) return true;
    }
    return false;
  }
  bool AnyOf(const std::string& line, const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  ManagerRig rig;
};

std::vector<EventPtr> Queued(ManagerRig& rig) {
  std::vector<EventPtr> all;
  for (const char* name : {"Priority.bin", "Stream.bin", "Batched.bin"}) {
    for (const EventPtr& event : ReadEvents(rig.Data(name))) all.push_back(event);
  }
  return all;
}

TEST(SenderTest, NoUrlNoResolvedHostMovesNothing) {
  TestFolder folder;
  LogCapture log(folder);
  SenderRig sender(folder, 0);
  sender.rig.client.urlType = LookupAnswer::kTypeInteger;  // the URL never arrives
  sender.Start();
  sender.rig.manager->AddEvent(700, EventValue(1));
  sender.rig.Settle();
  sender.NetworkTimer();
  sender.NetworkTimer();
  const std::vector<std::string> lines = log.Take();
  EXPECT_TRUE(sender.AnyOf(msg::kManagerTimerNotNetwork, lines));
  EXPECT_TRUE(sender.AnyOf(std::string(msg::kManagerHasConnectivity) + "0", lines));
  EXPECT_TRUE(sender.AnyOf(std::string(msg::kManagerNotOverwhelmed) + "1", lines));
  EXPECT_TRUE(sender.AnyOf(std::string(msg::kManagerEtsRetrieved) + "0", lines));
  EXPECT_TRUE(sender.AnyOf(std::string(msg::kManagerNotRecovering) + "1", lines));
  EXPECT_TRUE(sender.AnyOf(std::string(msg::kManagerRecoveryTimerPending) + "1", lines));
  EXPECT_FALSE(folder.Exists("zv3/Priority.bin.Async"));
  EXPECT_TRUE(std::filesystem::exists(sender.rig.Data("Priority.bin")));
}

TEST(SenderTest, FirstTimerRecoversSecondSendsInPackagesOfHundred) {
  TestFolder folder;
  TrackingServer server(folder, "ets", R"([{"body": "200"}])");
  SenderRig sender(folder, server.Port());
  sender.Start();
  ASSERT_TRUE(WaitFor([&] { return sender.rig.manager->IsTrackingUrlObtained(); }));
  ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsHostResolved(); }));
  for (int i = 0; i < 250; ++i) sender.rig.manager->AddEvent(700, EventValue(i));
  sender.rig.Settle();
  sender.NetworkTimer();
  EXPECT_TRUE(sender.Processor().IsRecoveryStarted());
  EXPECT_TRUE(server.LogLines().empty());
  sender.NetworkTimer();
  ASSERT_TRUE(WaitFor([&] { return server.LogLines().size() >= 3; }));
  const std::vector<std::string> lines = server.LogLines();
  std::set<std::string> packages;
  size_t events = 0;
  for (const std::string& line : lines) {
    JsonDocument parsed;
    parsed.Parse(line.c_str());
    ASSERT_TRUE(parsed.IsObject()) << line;
    EXPECT_EQ(parsed["problems"].Size(), 0u) << line;
    EXPECT_FALSE(parsed["token"].GetBool());
    packages.insert(parsed["uuid"].GetString());
    events += parsed["events"].Size();
    EXPECT_LE(parsed["events"].Size(), 100u);
  }
  EXPECT_EQ(packages.size(), lines.size());
  EXPECT_GE(events, 250u);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& entry : std::filesystem::directory_iterator(sender.rig.manager->GetDataFolder())) {
      if (entry.path().extension() == ".sha1") return false;
    }
    return true;
  }));
  EXPECT_FALSE(folder.Exists("zv3/Priority.bin.Async"));
  for (const EventPtr& event : Queued(sender.rig)) EXPECT_NE(event->GetType(), 700u);
}

struct BackupRow {
  const char* name;
  std::string content;
  size_t stored;
};

TEST(SenderTest, RecoveryOfBackupsAndSendingFiles) {
  const std::string three =
      R"({"events":[{"type":702,"data":{},"uuid":"u-1"},{"type":702,"data":{},"uuid":"u-2"},)"
      R"({"type":702,"data":{},"uuid":"u-3"}]})";
  const BackupRow rows[] = {
      {"three events", three, 3},
      {"not JSON", "[", 0},
      {"events not an array", R"({"events": 5})", 0},
      {"elements that are not events", R"({"events":[7,{"type":"x"},{"type":702,"data":{},"uuid":"u-9"}]})", 1},
      {"9 MiB", "{\"events\":[\"" + std::string(9u << 20, 'a') + "\"]}", 0},
  };
  for (const BackupRow& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    LogCapture log(folder);
    SenderRig sender(folder, 0);
    sender.Start();
    const std::string backup = sender.rig.Data("0123456789abcdef0123456789abcdef01234567.sha1");
    std::ofstream(backup, std::ios::binary) << row.content;
    sender.NetworkTimer();
    EXPECT_FALSE(std::filesystem::exists(backup));
    size_t stored = 0;
    for (const EventPtr& event : Queued(sender.rig)) stored += event->GetUUID().rfind("u-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(stored, row.stored);
    const std::vector<std::string> lines = log.Take();
    size_t crash = 0;
    for (const std::string& line : lines) crash += line.rfind(msg::kRecoverCrash, 0) == 0 ? 1 : 0;
    EXPECT_EQ(crash, row.stored);
  }
}

TEST(SenderTest, RecoveryOfASendingFileLeftByACrash) {
  TestFolder folder;
  LogCapture log(folder);
  SenderRig sender(folder, 0);
  sender.Start();
  std::vector<EventPtr> events;
  for (int i = 0; i < 2; ++i) {
    EventPtr event = NewEvent();
    event->SetType(702);
    events.push_back(event);
  }
  {
    EventFileWriter writer(sender.rig.Data("Stream.bin.Async"));
    ASSERT_TRUE(writer.Open(sender.rig.Data("Stream.bin.Async")));
    ASSERT_TRUE(writer.WriteBatch(events));
  }
  std::ofstream(sender.rig.Data("Priority.bin.Async"), std::ios::binary) << "";
  sender.NetworkTimer();
  EXPECT_FALSE(std::filesystem::exists(sender.rig.Data("Stream.bin.Async")));
  EXPECT_FALSE(std::filesystem::exists(sender.rig.Data("Priority.bin.Async")));
  size_t resumed = 0;
  for (const std::string& line : log.Take()) resumed += line.rfind(msg::kRecoverResume, 0) == 0 ? 1 : 0;
  EXPECT_EQ(resumed, 2u);
  size_t back = 0;
  for (const EventPtr& event : ReadEvents(sender.rig.Data("Stream.bin"))) {
    back += (event->GetUUID() == events[0]->GetUUID() || event->GetUUID() == events[1]->GetUUID()) ? 1 : 0;
  }
  EXPECT_EQ(back, 2u);
}

// A pool that runs out while a sending file is taken back keeps the file for the next run, and
// none of its records is stored twice when that run takes it back.
TEST(SenderTest, ASendingFileGivenUpForWantOfMemoryIsTakenBackOnceLater) {
  TestFolder folder;
  LogCapture log(folder);
  SenderRig sender(folder, 0);
  sender.Start();
  std::vector<EventPtr> events;
  for (int i = 0; i < 8; ++i) {
    EventPtr event = NewEvent();
    event->SetType(702);
    events.push_back(event);
  }
  {
    EventFileWriter writer(sender.rig.Data("Stream.bin.Async"));
    ASSERT_TRUE(writer.Open(sender.rig.Data("Stream.bin.Async")));
    ASSERT_TRUE(writer.WriteBatch(events));
  }
  // The stored events are kept (as a busy sender would), and the pool has four slots left.
  std::mutex keptLock;
  std::vector<EventPtr> kept;
  sender.Processor().SetStoredListener([&](const std::vector<EventPtr>& stored) {
    std::lock_guard<std::mutex> lock(keptLock);
    kept.insert(kept.end(), stored.begin(), stored.end());
  });
  event_new_delete& pool = event_new_delete::Instance();
  pool.SetCapacityLimit(pool.Capacity());
  std::vector<EventPtr> held;
  while (pool.Capacity() - pool.InUse() > 4) held.push_back(NewEvent());
  sender.RecoveryTimer();
  const std::vector<std::string> first = log.Take();
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const std::string& line) {
    return line.rfind(msg::kManagerOutOfMemory, 0) == 0;
  }));
  EXPECT_TRUE(std::filesystem::exists(sender.rig.Data("Stream.bin.Async"))) << "kept for the next run";
  held.clear();
  pool.SetCapacityLimit(0);
  {
    std::lock_guard<std::mutex> lock(keptLock);
    kept.clear();
  }
  sender.Processor().SetStoredListener(nullptr);

  sender.rig.Build();
  sender.Start();
  sender.NetworkTimer();
  EXPECT_FALSE(std::filesystem::exists(sender.rig.Data("Stream.bin.Async")));
  for (const EventPtr& event : events) {
    size_t copies = 0;
    for (const EventPtr& stored : ReadEvents(sender.rig.Data("Stream.bin"))) copies += stored->GetUUID() == event->GetUUID();
    EXPECT_EQ(copies, 1u) << event->GetUUID();
  }
}

constexpr char kBatchSchema[] = R"({"events":{
  "705":{"batch_size":3,"params":[{"k":"id","p":"name"},{"k":"t","p":"time_spent","batching":"yes"}]}
}})";

TEST(SenderTest, CompactionMergesSaturatesAndPromotesFullBatches) {
  TestFolder folder;
  LogCapture log(folder);
  TrackingServer server(folder, "ets", R"([{"body": "200"}])");
  SenderRig sender(folder, server.Port());
  sender.rig.manager->OnLaunch(86042, "1.0.2a", kBatchSchema);
  sender.rig.manager->OnResume();
  sender.rig.client.Drain();
  sender.rig.Settle();
  ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsHostResolved(); }));
  auto batched = [&] { return ReadEvents(sender.rig.Data("Batched.bin")); };
  auto promotions = [&] {
    size_t count = 0;
    for (const std::string& line : log.Take()) count += line.rfind(msg::kNetworkBatchingUuid, 0) == 0 ? 1 : 0;
    return count;
  };
  // The first pass after a resume promotes every entry.
  sender.rig.manager->AddEvent(705, EventValue("w"), EventValue(1u));
  sender.rig.Settle();
  sender.NetworkTimer();
  sender.NetworkTimer();
  sender.rig.Settle();
  EXPECT_TRUE(batched().empty());
  EXPECT_EQ(promotions(), 1u);

  // Later in the session: the same identity merges with a saturated sum, another stays apart.
  sender.rig.manager->AddEvent(705, EventValue("a"), EventValue(4294967295u));
  sender.rig.manager->AddEvent(705, EventValue("a"), EventValue(1u));
  sender.rig.manager->AddEvent(705, EventValue("b"), EventValue(1u));
  sender.rig.Settle();
  sender.NetworkTimer();
  sender.rig.Settle();
  std::vector<EventPtr> back = batched();
  ASSERT_EQ(back.size(), 2u);
  for (const EventPtr& event : back) {
    if (event->GetDataString("id") == "a") {
      EXPECT_EQ(event->GetDataUint("t"), 4294967295u);
      EXPECT_EQ(event->GetCountSb(), 2u);
    } else {
      EXPECT_EQ(event->GetDataUint("t"), 1u);
      EXPECT_EQ(event->GetCountSb(), 1u);
    }
  }
  EXPECT_EQ(promotions(), 0u);

  // A third event of "a" fills its batch: the merged entry is promoted at once.
  sender.rig.manager->AddEvent(705, EventValue("a"), EventValue(1u));
  sender.rig.Settle();
  sender.NetworkTimer();
  sender.rig.Settle();
  back = batched();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->GetDataString("id"), "b");
  EXPECT_EQ(promotions(), 1u);
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.rfind(text, 0) == 0 ? 1 : 0;
  return count;
}

// The process-wide QA switches back off for the next test in this process.
void SwitchesOff() {
  TestFolder reset;
  reset.Write("QADEBUG.txt", R"({"ZKOT": {}})");
  ManagerRig off(reset);
}

TEST(SenderTest, NowRunsLookupsAndTheNetworkTimerEveryTwoTicks) {
  const struct {
    const char* name;
    const char* switches;
    size_t resyncs;
    size_t networkTimers;
    size_t bufferLines;
  } rows[] = {
      {"normal periods", R"({"ZKOT": {"LOG": 1}})", 1, 0, 2},
      {"NOW", R"({"ZKOT": {"LOG": 1, "NOW": 1}})", 6, 6, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    folder.Write("QADEBUG.txt", row.switches);
    LogCapture log(folder);
    SenderRig sender(folder, 0);
    sender.rig.client.urlType = LookupAnswer::kTypeInteger;  // the URL never arrives: every lookup tick asks again
    sender.Start();
    log.Take();
    sender.rig.clocks.Advance(7);
    for (int i = 0; i < 12; ++i) sender.Processor().Tick();
    sender.rig.client.Drain();
    sender.rig.Settle();
    const std::vector<std::string> lines = log.Take();
    EXPECT_EQ(CountStarting(lines, msg::kManagerTimerResync), row.resyncs);
    EXPECT_EQ(CountStarting(lines, msg::kManagerTimerNotNetwork), row.networkTimers);
    EXPECT_EQ(CountStarting(lines, msg::kManagerTimerBuffer), row.bufferLines);
    // Each network timer reads the foreground stopwatch; without one it was never read.
    EXPECT_DOUBLE_EQ(sender.rig.manager->GetForegroundSecondsAtLastTimer(), row.networkTimers > 0 ? 7.0 : 0.0);
  }
  SwitchesOff();
}

TEST(SenderTest, NowPromotesEveryBatchedEvent) {
  TestFolder folder;
  folder.Write("QADEBUG.txt", R"({"ZKOT": {"LOG": 1, "NOW": 1}})");
  {
    LogCapture log(folder);
    TrackingServer server(folder, "ets", R"([{"body": "200"}])");
    SenderRig sender(folder, server.Port());
    sender.rig.manager->OnLaunch(86042, "1.0.2a", kBatchSchema);
    sender.rig.manager->OnResume();
    sender.rig.client.Drain();
    sender.rig.Settle();
    ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsHostResolved(); }));
    // Past the first pass after the resume, where everything is promoted anyway.
    sender.NetworkTimer();
    sender.NetworkTimer();
    log.Take();
    sender.rig.manager->AddEvent(705, EventValue("a"), EventValue(1u));
    sender.rig.manager->AddEvent(705, EventValue("a"), EventValue(2u));
    sender.rig.manager->AddEvent(705, EventValue("b"), EventValue(1u));
    sender.rig.Settle();
    sender.NetworkTimer();
    sender.rig.Settle();
    EXPECT_TRUE(ReadEvents(sender.rig.Data("Batched.bin")).empty()) << "no entry waits for its batch";
    EXPECT_EQ(CountStarting(log.Take(), msg::kNetworkBatchingUuid), 3u) << "each one at once, none merged";
  }
  SwitchesOff();
}

TEST(SenderTest, FullPoolPushesBackAndWaitsWithoutSpinning) {
  TestFolder folder;
  LogCapture log(folder);
  TrackingServer server(folder, "ets", R"([{"mode": "none"}])");
  SenderRig sender(folder, server.Port());
  sender.Start();
  ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsHostResolved(); }));
  for (int i = 0; i < 1700; ++i) sender.rig.manager->AddEvent(700, EventValue(i));
  sender.rig.Settle();
  sender.NetworkTimer();
  // The second timer starts a pass that fills the pool; the pass then waits for a client.
  for (int i = 0; i < kTicksPerNetworkTimer; ++i) sender.Processor().Tick();
  ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsOverwhelmed(); }));
  EXPECT_EQ(sender.Processor().GetClientCount(), 16u);
  // What the full pool leaves over is pushed back and stored again (the timer path stays off while
  // overwhelmed, so it stays stored); the push-back runs on the sender's thread, so wait for it.
  size_t leftover = 0;
  size_t queued = 0;
  EXPECT_TRUE(WaitFor([&] {
    for (const std::string& line : log.Take()) leftover += line.rfind(msg::kRecoverLeftover, 0) == 0 ? 1 : 0;
    if (!sender.rig.Settle()) return false;
    queued = 0;
    for (const EventPtr& event : ReadEvents(sender.rig.Data("Priority.bin"))) queued += event->GetType() == 700 ? 1 : 0;
    return leftover > 0 && queued > 0;
  }, 60)) << leftover << " pushed back, " << queued << " stored again";
  // Then a full pool waits on a condition: a waiter starts a wait once a second, and a few more
  // when a client gives up on its post (sixteen clients), a spinning one thousands a second. The
  // bound is taken against the time that really passed, which a loaded machine may stretch well past
  // the two seconds asked for, and is far above a waiter's count and far below a spinner's.
  const uint32_t before = sender.Processor().GetPoolWaitCount();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const uint32_t waits = sender.Processor().GetPoolWaitCount() - before;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(waits, 20 + 50 * seconds) << waits << " waits in " << seconds << " s";
}

TEST(SenderTest, AFinishingClientClearsTheOverwhelmedFlag) {
  TestFolder folder;
  LogCapture log(folder);
  TrackingServer server(folder, "ets", R"([{"mode": "none"}])");
  SenderRig sender(folder, 0);
  // The stalled posts give up after two seconds of waiting for a status line.
  sender.rig.tuneSettings = [](Settings& settings) {
    settings.timerPeriodSeconds = 0;
    settings.posterLimits.status = 2;
  };
  sender.rig.client.SetUrl("http://127.0.0.1:" + std::to_string(server.Port()));
  sender.rig.Build();
  sender.Start();
  ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsHostResolved(); }));
  for (int i = 0; i < 1700; ++i) sender.rig.manager->AddEvent(700, EventValue(i));
  sender.rig.Settle();
  sender.NetworkTimer();
  for (int i = 0; i < kTicksPerNetworkTimer; ++i) sender.Processor().Tick();
  ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsOverwhelmed(); }));
  // The flag may be set again at once by the next post that finds the pool full, so the clearing
  // is watched in the log, which keeps it, not by polling the flag. The stalled posts' two seconds
  // stretch far on a loaded machine under the thread checker (a minute has been seen), so the wait
  // is long: the line comes once a post gives up, however late.
  size_t ended = 0;
  EXPECT_TRUE(WaitFor([&] {
    ended += CountStarting(log.Take(), msg::kManagerOverwhelmedEnded);
    return ended > 0;
  }, 600));
}

// What the server sees of the library's own members: a promoted batch loses "promoted_batch", a
// launch/resume event whose "previous_time" is more than a day ahead of the server time goes out
// marked as a clock set forwards, without "previous_time".
TEST(SenderTest, PromotedBatchesAndLaunchTimesAsTheServerSeesThem) {
  TestFolder folder;
  TrackingServer server(folder, "ets", R"([{"body": "200"}])");
  SenderRig sender(folder, server.Port());
  sender.rig.client.serverTime = static_cast<uint32_t>(Utils::GetUtcSeconds() - 2 * 86400);
  sender.rig.manager->OnLaunch(86042, "1.0.2a", kBatchSchema);
  sender.rig.manager->OnResume();
  sender.rig.client.Drain();
  sender.rig.Settle();
  ASSERT_TRUE(WaitFor([&] { return sender.rig.manager->IsServerTimeKnown(); }));
  ASSERT_TRUE(WaitFor([&] { return sender.Processor().IsHostResolved(); }));
  for (int i = 0; i < 3; ++i) sender.rig.manager->AddEvent(705, EventValue("a"), EventValue(1u));
  sender.rig.Settle();
  for (int i = 0; i < 4; ++i) sender.NetworkTimer();
  bool launchSeen = false;
  bool batchSeen = false;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& line : server.LogLines()) {
      JsonDocument parsed;
      parsed.Parse(line.c_str());
      if (!parsed.IsObject() || !parsed.HasMember("event_data")) continue;
      for (const auto& entry : parsed["event_data"].GetArray()) {
        if (!entry[0].IsUint() || !entry[1].IsObject()) continue;
        const auto& data = entry[1];
        if (entry[0].GetUint() == 51856) {
          launchSeen = true;
          EXPECT_FALSE(data.HasMember("previous_time")) << line;
          EXPECT_TRUE(data.HasMember("time_direction") && data["time_direction"].IsInt() &&
                      data["time_direction"].GetInt() == TrackingManager::kTimeForwards)
              << line;
        }
        if (entry[0].GetUint() == 705) {
          batchSeen = true;
          EXPECT_FALSE(data.HasMember("promoted_batch")) << line;
        }
      }
    }
    return launchSeen && batchSeen;
  })) << "launch/resume " << launchSeen << ", batch " << batchSeen;
}

}  // namespace
}  // namespace zkotv3
