/*
 * Drives a tracking manager through a ManagerRig, whose clocks, device, identifiers and online
 * client the tests set by hand, and judges it by the record files in its data folder and by its
 * log lines. The usual path is launch, resume, add or push events, then Settle, so that the event
 * thread has written what it was given before a file is read back. The tests look for error,
 * launch and device events in "Priority.bin" and for most game events in "Stream.bin". For failing
 * or slow commits they steer the event thread through process-wide hooks of the atomic writer.
 * Those hooks and the QA switches outlive a rig, so a test that sets one puts it back before it
 * ends.
 */
#include "libs/zkotv3/src/tracking_manager.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <set>

#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"
#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/tests/manager_test_support.h"
#include "libs/zkotv3/src/tracking_endpoint.h"
#include "host/atomic_write.h"

namespace zkotv3 {
namespace {

using testing::EventsOfType;
using testing::LogCapture;
using testing::ManagerRig;
using testing::ReadEvents;
using testing::TestFolder;
using testing::WaitFor;

// Matches the start of a line, not its middle: a line that goes on after `text` counts, one that
// has something before it does not.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) == 0; });
}

// Filters twice, by the error event type and then by the code, so launch, device and other events
// in the same file do not disturb the count. A code that was not reported gives 0.
size_t CountErrors(const std::string& path, uint32_t code) {
  size_t count = 0;
  for (const EventPtr& event : EventsOfType(path, event_types::kError)) {
    if (event->GetDataUint(keys::kErrorTrackerId) == code) ++count;
  }
  return count;
}

// The rows fix both ends of the range: 0, 1 and 2 processors give three workers, 4 and 8 give
// four. The TCP switch adds one on top, so 2 processors give 4 and 8 give 5.
TEST(TrackingManagerConstruction, WorkerCountFollowsTheProcessors) {
  const struct {
    int processors;
    bool tcp;
    size_t workers;
  } cases[] = {{0, false, 3}, {1, false, 3}, {2, false, 3}, {4, false, 4}, {8, false, 4}, {2, true, 4}, {8, true, 5}};
  for (const auto& c : cases) {
    TestFolder folder;
    // The switch file has to be there before the rig is built, because the manager reads it while
    // it is constructed.
    if (c.tcp) folder.Write("QADEBUG.txt", R"({"ZKOT": {"TCP": 1}})");
    ManagerRig rig(folder, c.processors);
    EXPECT_EQ(rig.manager->GetWorkerCount(), c.workers) << c.processors << (c.tcp ? " with TCP" : "");
    EXPECT_EQ(TrackingManager::IsTcpSwitchOn(), c.tcp);
  }
  // The switches are static state and the last row leaves TCP on. Building one more manager on a
  // file without switches turns it off for the tests that follow.
  TestFolder reset;
  reset.Write("QADEBUG.txt", R"({"ZKOT": {}})");
  ManagerRig off(reset);
}

// The integer 1 turns the log on, and the text "1" does not. The MiB row is valid JSON, since JSON
// allows leading spaces, and holds the same switch as the first row, so its length alone is what
// keeps it from counting.
TEST(TrackingManagerConstruction, QaSwitchFileRows) {
  const struct {
    const char* name;
    std::string content;
    bool log;
  } cases[] = {
      {"integer one", R"({"ZKOT": {"LOG": 1}})", true},
      {"text one", R"({"ZKOT": {"LOG": "1"}})", false},
      {"not JSON", "LOG=1", false},
      {"empty", "", false},
      {"a MiB of text", std::string(1 << 20, ' ') + R"({"ZKOT": {"LOG": 1}})", false},
      {"no ZKOT", R"({"OTHER": {"LOG": 1}})", false},
      {"ZKOT not an object", R"({"ZKOT": [1]})", false},
  };
  for (const auto& c : cases) {
    TestFolder folder;
    folder.Write("QADEBUG.txt", c.content);
    ManagerRig rig(folder);
    EXPECT_EQ(TrackingManager::IsLogSwitchOn(), c.log) << c.name;
    const std::vector<std::string> lines = testing::LoggedMessages(folder);
    // Compared with the row's flag instead of expected true, so the rows with the log off also
    // prove that the line is absent.
    EXPECT_EQ(Contains(lines, "[Manager]: Using ETS version: ETSv1"), c.log) << c.name;
    if (c.log) {
      EXPECT_TRUE(Contains(lines, "[Manager]: Using data directory: " + folder.Path() + "/zv3/"));
      EXPECT_TRUE(Contains(lines, msg::kManagerRule));
    }
    // Logging is process-wide. Without this the first row would leave it on and the later rows
    // could log although their file asks for nothing.
    SetLogEnabled(false);
  }
  TestFolder reset;
  reset.Write("QADEBUG.txt", R"({"ZKOT": {}})");
  ManagerRig off(reset);
}

// A plain file named "zv3" makes it impossible to create a folder of that name, so the manager has
// to use the documents folder itself, with its closing slash.
TEST(TrackingManagerConstruction, UnwritableDataFolderFallsBackToTheDocuments) {
  TestFolder folder;
  folder.Write("zv3", "a file where the folder would be");
  folder.Write("QADEBUG.txt", R"({"ZKOT": {"LOG": 1}})");
  ManagerRig rig(folder);
  EXPECT_EQ(rig.manager->GetDataFolder(), folder.Path() + "/");
  EXPECT_TRUE(Contains(testing::LoggedMessages(folder), "[Manager]: Using data directory: " + folder.Path() + "/"));
  SetLogEnabled(false);
  // Rebuilding on a file without switches clears the log switch that this test turned on.
  folder.Write("QADEBUG.txt", R"({"ZKOT": {}})");
  rig.Build();
}

// The flag is taken from the disk at construction. Launching and resuming must first bring
// "Priority.bin" into being, and Settle makes sure that it is there before the second manager
// looks.
TEST(TrackingManagerConstruction, FreshFlagOnlyUntilPriorityFileExists) {
  TestFolder folder;
  ManagerRig rig(folder);
  EXPECT_TRUE(rig.manager->IsFreshDataFolder());
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  ASSERT_TRUE(folder.Exists("zv3/Priority.bin"));
  rig.Build();
  EXPECT_FALSE(rig.manager->IsFreshDataFolder());
}

// The clean-up happens during construction, as the rig is not launched here. It goes by the
// "_tmp." part after a library file name, so a foreign file in the same folder stays.
TEST(TrackingManagerConstruction, StaleTemporariesAreRemoved) {
  TestFolder folder;
  std::filesystem::create_directories(folder.File("zv3"));
  folder.Write("zv3/Stream.bin_tmp.abc123", "torn");
  folder.Write("zv3/Token.bin_tmp.zzzzzz", "torn");
  folder.Write("zv3/unrelated.txt", "kept");
  ManagerRig rig(folder);
  EXPECT_FALSE(folder.Exists("zv3/Stream.bin_tmp.abc123"));
  EXPECT_FALSE(folder.Exists("zv3/Token.bin_tmp.zzzzzz"));
  EXPECT_TRUE(folder.Exists("zv3/unrelated.txt"));
}

TEST(TrackingManagerSingleton, EightThreadsBuildOneManager) {
  // The threadsafe style starts the test program anew for the child, so the child does not inherit
  // a process in which threads of earlier tests have run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The singleton belongs to the process, and after Shutdown GetInstance gives null for good as
  // far as this test looks. Running it in a child keeps that from reaching the other tests. The
  // verdict travels as the exit code: 0 if the eight threads saw one non-null manager and it was
  // gone afterwards.
  EXPECT_EXIT(
      {
        TestFolder folder;
        Settings settings;
        settings.documentsFolder = folder.Path();
        TrackingManager::Configure(settings);
        std::vector<std::thread> threads;
        std::vector<TrackingManager*> seen(8);
        for (int i = 0; i < 8; ++i) {
          // Each thread writes its own slot of a vector that does not grow, so no lock is needed.
          // The joins that follow make the slots readable for the comparison.
          threads.emplace_back([&seen, i] { seen[i] = TrackingManager::GetInstance().get(); });
        }
        for (std::thread& thread : threads) thread.join();
        bool one = seen[0] != nullptr;
        for (TrackingManager* manager : seen) one = one && manager == seen[0];
        TrackingManager::Shutdown();
        const bool gone = TrackingManager::GetInstance() == nullptr;
        std::_Exit(one && gone ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Intake.

struct IntakeRow {
  const char* name;
  int type;
  // Passed from the first parameter on; the places after them are filled with the null value.
  std::vector<EventValue> values;
  TrackingManager::Statuses status;
  uint32_t error;  // error event queued, 0 for none
};

// Type 702 takes two parameters, stored as "x" and "y". Null values are skipped before counting,
// so {1, null, 2} counts as two and is queued with y = 2, while one or three real values are
// refused, each with its own error code.
TEST(TrackingManagerIntake, StatusAndErrorEventTable) {
  const EventValue one(1), two(2), three(3), text("t");
  const std::vector<IntakeRow> rows = {
      {"the schema's count", 702, {one, two}, TrackingManager::kQueued, 0},
      {"one fewer", 702, {one}, TrackingManager::kWrongParameterCount, 131767},
      {"one more", 702, {one, two, three}, TrackingManager::kWrongParameterCount, 131766},
      {"null in the middle", 702, {one, NullEventValue(), two}, TrackingManager::kQueued, 0},
      {"unknown type", 999, {one}, TrackingManager::kRefused, 3},
  };
  for (const IntakeRow& row : rows) {
    TestFolder folder;
    ManagerRig rig(folder);
    rig.Launch();
    rig.manager->OnResume();
    // AddEvent takes up to forty values, so forty pointers are prepared, at first all to the
    // shared null value. The row's own values then replace the first ones; they live in `rows`,
    // which outlasts the call.
    std::vector<const EventValue*> values(40, &NullEventValue());
    for (size_t i = 0; i < row.values.size(); ++i) values[i] = &row.values[i];
    const auto status = rig.manager->AddEvent(
        row.type, *values[0], *values[1], *values[2], *values[3], *values[4], *values[5], *values[6], *values[7],
        *values[8], *values[9], *values[10], *values[11], *values[12], *values[13], *values[14], *values[15],
        *values[16], *values[17], *values[18], *values[19], *values[20], *values[21], *values[22], *values[23],
        *values[24], *values[25], *values[26], *values[27], *values[28], *values[29], *values[30], *values[31],
        *values[32], *values[33], *values[34], *values[35], *values[36], *values[37], *values[38], *values[39]);
    EXPECT_EQ(status, row.status) << row.name;
    ASSERT_TRUE(rig.Settle());
    if (row.error != 0) {
      // Exactly one error event is expected, so neither a lost report nor a doubled one passes.
      EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), row.error), 1u) << row.name;
    }
    if (row.status == TrackingManager::kQueued) {
      const std::vector<EventPtr> stored = EventsOfType(rig.Data("Stream.bin"), 702);
      ASSERT_EQ(stored.size(), 1u) << row.name;
      EXPECT_EQ(stored[0]->GetDataUint("x"), 1u);
      EXPECT_EQ(stored[0]->GetDataUint("y"), 2u) << row.name << ": a later value takes the skipped place";
    }
  }
}

// Launched but not yet resumed, the manager refuses game events and reports that with an error
// event, yet it takes an event pushed by the library. The loop already runs in this state, since
// the error reaches the disk without a resume.
TEST(TrackingManagerIntake, TooEarlyBeforeTheFirstResume) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  EXPECT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kRefused);
  EXPECT_EQ(rig.manager->PushEvent(event_new_delete::New<EventOfLibraryLog>("CRM", "text", 1), 0),
            TrackingManager::kQueued);
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), 131765), 1u);
  EXPECT_TRUE(EventsOfType(rig.Data("Stream.bin"), 702).empty());
}

TEST(TrackingManagerIntake, LowStorageRefusesEveryEventAndStoresOneError) {
  TestFolder folder;
  // The third argument is the free space that the rig reports, here small enough to count as low.
  ManagerRig rig(folder, 4, 4);
  rig.Launch();
  rig.manager->OnResume();
  EXPECT_TRUE(rig.manager->IsLowStorage());
  EXPECT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kRefused);
  EXPECT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kRefused);
  ASSERT_TRUE(rig.Settle());
  // Two refused calls leave one error event: the report is not repeated for each event, which
  // would itself use up the storage that is short.
  EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), 131763), 1u);

  TestFolder unknown;
  // An unknown amount of free space must not be taken for a low one, so events are queued as
  // usual.
  ManagerRig unknownSpace(unknown, 4, Porting::kFreeSpaceUnknown);
  unknownSpace.Launch();
  unknownSpace.manager->OnResume();
  EXPECT_EQ(unknownSpace.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kQueued);
}

TEST(TrackingManagerIntake, DisabledTrackingWritesNothing) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  // The count is taken after Settle, so events from the resume that are still under way cannot
  // arrive later and look like writes made while tracking was disabled.
  const size_t before = ReadEvents(rig.Data("Stream.bin")).size();
  rig.manager->DisableTracking();
  // Both ways in are tried: the processor's own Push, which answers 0, and AddEvent, which
  // refuses.
  EXPECT_EQ(rig.manager->GetProcessor().Push(NewEvent(), 1, 0), 0);
  EXPECT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kRefused);
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(ReadEvents(rig.Data("Stream.bin")).size(), before);
}

// Sessions, tokens and time.

TEST(TrackingManagerState, SessionsCountFromOneAndResetOnGarbage) {
  // The inner block ends the first rig before the second part starts on a folder of its own.
  TestFolder folder;
  {
    ManagerRig rig(folder);
    rig.Launch();
    rig.manager->OnResume();
    EXPECT_EQ(rig.manager->GetSessionId(), 1u);
    rig.manager->OnPause();
    rig.manager->OnResume();
    EXPECT_EQ(rig.manager->GetSessionId(), 2u);
    // Read without Settle on purpose: the new count has to be on disk when OnResume returns. The
    // file is replaced rather than appended to, hence one record that holds 2.
    const std::vector<EventPtr> record = ReadEvents(rig.Data("Sessions.bin"));
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0]->GetDataUint("ses_id"), 2u);
  }
  TestFolder garbage;
  std::filesystem::create_directories(garbage.File("zv3"));
  // An unreadable file is no reason to stop: the count starts again at 1 and one error event tells
  // of it.
  garbage.Write("zv3/Sessions.bin", "garbage that is no record file");
  ManagerRig rig(garbage);
  rig.Launch();
  rig.manager->OnResume();
  EXPECT_EQ(rig.manager->GetSessionId(), 1u);
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), 131755), 1u);
}

// A commit of "Sessions.bin" that fails leaves the older count on disk; the numbers handed out go on
// from memory (never the same one twice) and the file catches up at the next commit that succeeds.
int FailSessionRenames(const char* step, const char* path) {
  // A non-zero result makes the writer's step fail with that errno, and 0 lets it go on. Failing
  // at the rename means that the temporary was written but the old "Sessions.bin" is still in
  // place.
  const bool sessions = std::string(path).find("Sessions.bin") != std::string::npos;
  return sessions && std::string(step) == "rename" ? EROFS : 0;
}

TEST(TrackingManagerState, SessionsCountOnInMemoryWhileTheFileCannotBeWritten) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_EQ(rig.manager->GetSessionId(), 1u);
  // Installed after the first resume, so the disk holds session 1. The resumes to 2 and 3 then
  // fail to commit and the file stays at 1, until the resume to 4 succeeds and writes 4.
  kovo::host::SetAtomicWriteFaultHook(FailSessionRenames);
  for (unsigned expected : {2u, 3u}) {
    rig.manager->OnPause();
    rig.manager->OnResume();
    EXPECT_EQ(rig.manager->GetSessionId(), expected);
  }
  kovo::host::SetAtomicWriteFaultHook(nullptr);
  ASSERT_EQ(ReadEvents(rig.Data("Sessions.bin")).at(0)->GetDataUint("ses_id"), 1u);
  rig.manager->OnPause();
  rig.manager->OnResume();
  EXPECT_EQ(rig.manager->GetSessionId(), 4u);
  EXPECT_EQ(ReadEvents(rig.Data("Sessions.bin")).at(0)->GetDataUint("ses_id"), 4u);
  ASSERT_TRUE(rig.Settle());
  // One error event for each of the two failed commits, for sessions 2 and 3.
  EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), 131759), 2u);
}

// A state file holds the file header and one record: a larger one is refused unread, however whole
// its first record (the count of 2 here, followed by more than a record's worth of bytes), and the
// count starts again.
TEST(TrackingManagerState, AStateFileBeyondOneRecordIsRefusedUnread) {
  TestFolder folder;
  {
    ManagerRig rig(folder);
    rig.Launch();
    rig.manager->OnResume();
    rig.manager->OnPause();
    rig.manager->OnResume();
    ASSERT_EQ(rig.manager->GetSessionId(), 2u);
  }
  const std::string record = folder.Read("zv3/Sessions.bin");
  // The zero bytes added are as long as the largest possible record with its header. Together with
  // the real record in front, the file is over the limit however short that record is.
  folder.Write("zv3/Sessions.bin", record + std::string(kRecordHeaderSize + kMaxRecordLength, '\0'));
  ManagerRig rig(folder);
  rig.Launch();
  rig.manager->OnResume();
  EXPECT_EQ(rig.manager->GetSessionId(), 1u);
}

// With nothing in the token file, the count goes on from the older marker file: 41 was the last
// value there, so the next token is 42. It is written to "Token.bin" at once, which is why the
// test reads it without Settle.
TEST(TrackingManagerState, EmptyTokenFileTakesTheLegacyMarker) {
  TestFolder folder;
  std::filesystem::create_directories(folder.File("zv3"));
  folder.Write("zv3/Token.bin", "");
  const uint32_t legacy = 41;
  // The marker is the four raw bytes of the number in the machine's own byte order, without any
  // header.
  folder.Write("tracking_markers.dat", std::string(reinterpret_cast<const char*>(&legacy), 4));
  ManagerRig rig(folder);
  rig.Launch();
  EXPECT_EQ(rig.manager->GetProcessor().DetectCurrentToken(), 42u);
  const std::vector<EventPtr> record = ReadEvents(rig.Data("Token.bin"));
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0]->GetDataUint("token"), 42u);
}

struct ClockRow {
  const char* name;
  // Seconds added to the wall clock between the two runs.
  double wallStep;
  // Seconds added to the boot clock; not used when `rebooted` is set.
  double bootStep;
  bool rebooted;
  int32_t direction;
  // Whether the launch event must carry the time anomaly launch type.
  bool anomaly;
};

// The wall clock's advance is compared with the boot clock's. 311 - 10 = 301 s is too far ahead
// and counts as forwards, 310 - 10 = 300 s is still consistent, and a suspend moves both clocks by
// 600 s, so nothing differs. After a reboot the boot clock starts again and the two cannot be
// compared: the direction stays consistent and the launch is marked as an anomaly instead.
TEST(TrackingManagerState, ClockDirectionRows) {
  const ClockRow rows[] = {
      {"clock back a day", -86400, 10, false, TrackingManager::kTimeBackwards, false},
      {"forward 301 s beyond the boot clock", 311, 10, false, TrackingManager::kTimeForwards, false},
      {"forward 300 s beyond the boot clock", 310, 10, false, TrackingManager::kTimeConsistent, false},
      {"a ten-minute suspend", 600, 600, false, TrackingManager::kTimeConsistent, false},
      {"boot clock lower than stored", 50, 0, true, TrackingManager::kTimeConsistent, true},
  };
  for (const ClockRow& row : rows) {
    TestFolder folder;
    ManagerRig rig(folder);
    rig.client.initialized = false;  // the server time stays unknown
    rig.Launch();
    rig.manager->OnResume();
    rig.manager->OnPause();
    ASSERT_TRUE(rig.Settle());
    // The first manager is stopped before the clocks move, so that none of its work is done under
    // the second run's time.
    rig.manager->StopWorkers();
    rig.clocks.wall += static_cast<int64_t>(row.wallStep);
    // A reboot is played by setting the boot clock to one second, below what the first run stored.
    rig.clocks.boot = row.rebooted ? 1.0 : rig.clocks.boot + row.bootStep;
    rig.Build();
    rig.Launch();
    rig.manager->OnResume();
    EXPECT_EQ(rig.manager->GetTimeDirection(), row.direction) << row.name;
    ASSERT_TRUE(rig.Settle());
    const std::vector<EventPtr> launches = EventsOfType(rig.Data("Priority.bin"), event_types::kGameLaunchResume);
    ASSERT_FALSE(launches.empty()) << row.name;
    // An equality of two truths: the anomaly launch type has to appear in the reboot row and has
    // to be absent in the others.
    EXPECT_EQ(launches.back()->GetDataUint(keys::kLaunchType) == launch_codes::kTimeAnomaly, row.anomaly) << row.name;
  }
}

TEST(TrackingManagerState, StampsAndKeepsDurationsOnTheSteadyClock) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.client.serverTime = 1700000000;
  rig.Launch();
  rig.manager->OnResume();
  // Waits for the client's answers; until the server time has come the events could not carry it.
  rig.client.Drain();
  ASSERT_TRUE(rig.manager->IsServerTimeKnown());
  rig.clocks.Advance(5);
  EXPECT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kQueued);
  // Settling between the two adds fixes their order in the file. Events that pile up during a pass
  // are stored newest first, which would swap stored[0] and stored[1].
  ASSERT_TRUE(rig.Settle());
  // The wall clock goes back a day while the steady clock goes on by five seconds. Session time
  // and server time must still grow from the first event to the second, which holds only if both
  // are derived from the steady clock.
  rig.clocks.wall -= 86400;
  rig.clocks.steady = rig.clocks.steady + 5;
  EXPECT_EQ(rig.manager->AddEvent(702, EventValue(3), EventValue(4)), TrackingManager::kQueued);
  ASSERT_TRUE(rig.Settle());
  const std::vector<EventPtr> stored = EventsOfType(rig.Data("Stream.bin"), 702);
  ASSERT_EQ(stored.size(), 2u);
  for (const EventPtr& event : stored) {
    EXPECT_EQ(event->GetDataUint("ses_id"), 1u);
    EXPECT_EQ(event->GetDataString("ver"), "1.0.2a");
    EXPECT_TRUE(event->HasToken());
    EXPECT_TRUE(event->HasGameTime());
  }
  EXPECT_GT(stored[1]->GetDataDouble("ses_t"), stored[0]->GetDataDouble("ses_t"));
  EXPECT_GT(stored[1]->GetDataUint("sts"), stored[0]->GetDataUint("sts"));
  EXPECT_GT(stored[1]->GetRoot()["token"].GetUint(), stored[0]->GetRoot()["token"].GetUint());
  // The token file counts every token a stored event carries.
  EXPECT_EQ(ReadEvents(rig.Data("Token.bin"))[0]->GetDataUint("token"), stored[1]->GetRoot()["token"].GetUint());
}

// An event that already has a token and a "gt" value must not draw new ones. Both state files are
// compared byte for byte, so even a rewrite with a higher count would show.
TEST(TrackingManagerState, EventWithTokenAndGameTimeUsesNeither) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  // Taken after Settle, since the events of the resume draw tokens and game time of their own.
  const std::string timerBefore = folder.Read("zv3/Timer.bin");
  const std::string tokenBefore = folder.Read("zv3/Token.bin");
  EventPtr event = NewEvent();
  event->SetType(702);
  event->SetToken(7);
  event->SetDataDouble("gt", 1.5);
  EXPECT_EQ(rig.manager->PushEvent(event, 0), TrackingManager::kQueued);
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(folder.Read("zv3/Timer.bin"), timerBefore);
  EXPECT_EQ(folder.Read("zv3/Token.bin"), tokenBefore);
}

// Device detection.

TEST(TrackingManagerDevice, ChangesSendOneEvent) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  // Reads the file again at each call, so the counts below are totals since the start of the test.
  auto devices = [&] { return EventsOfType(rig.Data("Priority.bin"), event_types::kUserDevice).size(); };
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(devices(), 1u);
  ASSERT_EQ(ReadEvents(rig.Data("Device.bin")).size(), 1u);
  const std::string kept = folder.Read("zv3/Device.bin");
  rig.manager->OnPause();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(devices(), 1u);
  // Unchanged details must leave the kept file as it was, not merely send no event.
  EXPECT_EQ(folder.Read("zv3/Device.bin"), kept);
  rig.manager->OnPause();
  {
    // The rig's identity data is shared with other threads, so it is changed under its lock.
    std::lock_guard<std::mutex> lock(rig.identityLock);
    rig.device.carrier = "Other";
  }
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(devices(), 2u);
  EXPECT_EQ(ReadEvents(rig.Data("Device.bin"))[0]->GetDataString(keys::kCarrier), "Other");
  rig.manager->OnPause();
  // A kept file that cannot be read gives nothing to compare with. The device is reported again,
  // the third event here, together with one error event.
  folder.Write("zv3/Device.bin", "damaged");
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(devices(), 3u);
  EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), 131757), 1u);
}

// Event loop.

TEST(TrackingManagerLoop, StorageClasses) {
  // The schema's marks pick the file. Type 703, marked both for priority and for batching, goes to
  // the batched file; a promoted batch goes to the stream; 702 is a plain stream event and 700 a
  // priority one.
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  rig.manager->OnResume();
  auto pushed = [](uint32_t type, bool promoted) {
    EventPtr event = NewEvent();
    event->SetType(type);
    if (promoted) event->SetDataUint("promoted_batch", 1);
    return event;
  };
  rig.manager->PushEvent(pushed(703, false), 0);
  rig.manager->PushEvent(pushed(701, true), 0);
  rig.manager->PushEvent(pushed(702, false), 0);
  rig.manager->PushEvent(pushed(700, false), 0);
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(EventsOfType(rig.Data("Batched.bin"), 703).size(), 1u) << "both prio and batch_size: batched";
  EXPECT_EQ(EventsOfType(rig.Data("Stream.bin"), 701).size(), 1u) << "promoted batch: stream";
  EXPECT_EQ(EventsOfType(rig.Data("Stream.bin"), 702).size(), 1u);
  EXPECT_EQ(EventsOfType(rig.Data("Priority.bin"), 700).size(), 1u);
  EXPECT_FALSE(EventsOfType(rig.Data("Priority.bin"), event_types::kGameLaunchResume).empty());
  const std::vector<EventPtr> batched = EventsOfType(rig.Data("Batched.bin"), 703);
  // A batched event starts with both its counts at one and without token or game time, unlike the
  // stream events, which have both.
  EXPECT_EQ(batched[0]->GetCount(), 1u);
  EXPECT_EQ(batched[0]->GetCountSb(), 1u);
  EXPECT_FALSE(batched[0]->HasToken());
  EXPECT_FALSE(batched[0]->HasGameTime());
}

// Holds the event thread inside its next commit until released.
struct CommitGate {
  // Lets one commit be held: the hook clears it as soon as it has caught the thread.
  static inline std::atomic<bool> armed{false};
  // Set by the held thread; tests wait for it before they push the events that have to queue up.
  static inline std::atomic<bool> inside{false};
  static inline std::atomic<bool> release{false};
  // Not atomic. It is written before `armed` is set and read after `armed` was seen, and that
  // order makes the access sound.
  static inline pthread_t thread{};
  // Runs on whichever thread is committing, so the game thread's and the workers' commits have to
  // pass. "create" is the step at which a commit opens its temporary, so the held thread has not
  // yet written anything of that commit.
  static void Hook(const char* step) {
    if (!armed || std::string(step) != "create" || !pthread_equal(thread, pthread_self())) return;
    armed = false;
    inside = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  static void Arm(pthread_t eventThread) {
    thread = eventThread;
    inside = false;
    release = false;
    // Set last: once it is true the hook may act, and by then the thread and the other two flags
    // must hold their new values.
    armed = true;
    kovo::host::SetAtomicWriteStepHook(Hook);
  }
  static void Open() {
    // Releasing comes first. Taking the hook away does not free a thread that is already waiting
    // inside it.
    release = true;
    kovo::host::SetAtomicWriteStepHook(nullptr);
  }
};

// Event 0 is held in its commit while 1, 2 and 3 arrive and go to the overflow queue. When the
// gate opens, 0 is stored first and the next pass takes the queue from its newest end, which gives
// 0, 3, 2, 1 in the file.
TEST(TrackingManagerLoop, PushesDuringAPassWaitAndAreStoredNewestFirst) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  pthread_t eventThread;
  // The gate needs the thread's handle, and the launched and settled manager has one to give.
  ASSERT_TRUE(rig.manager->GetProcessor().GetEventThread(eventThread));
  CommitGate::Arm(eventThread);
  auto numbered = [](uint32_t number) {
    EventPtr event = NewEvent();
    event->SetType(702);
    event->SetDataUint("n", number);
    return event;
  };
  rig.manager->PushEvent(numbered(0), 0);
  // Without this wait the later events could join event 0's own pass and the overflow queue would
  // stay empty.
  ASSERT_TRUE(WaitFor([] { return CommitGate::inside.load(); }));
  for (uint32_t n = 1; n <= 3; ++n) rig.manager->PushEvent(numbered(n), 0);
  EXPECT_TRUE(rig.manager->GetProcessor().IsOverflowPending());
  rig.manager->PushEvent(event_new_delete::New<EventOfDataBuffered>(), 0);
  EXPECT_TRUE(rig.manager->GetProcessor().IsOverflowPending()) << "a data-buffered event is dropped, the flag kept";
  CommitGate::Open();
  ASSERT_TRUE(rig.Settle());
  const std::vector<EventPtr> stored = EventsOfType(rig.Data("Stream.bin"), 702);
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0]->GetDataUint("n"), 0u);
  EXPECT_EQ(stored[1]->GetDataUint("n"), 3u);
  EXPECT_EQ(stored[2]->GetDataUint("n"), 2u);
  EXPECT_EQ(stored[3]->GetDataUint("n"), 1u);
}

TEST(TrackingManagerLoop, EraseEverythingEmptiesTheQueues) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  rig.manager->OnResume();
  rig.manager->AddEvent(702, EventValue(1), EventValue(2));
  ASSERT_TRUE(rig.Settle());
  // Stands for a queue file that has been set aside for sending. Erasing has to remove such files
  // too, or their events would outlive the erasure.
  folder.Write("zv3/Stream.bin.Async", "being sent");
  rig.manager->PushEvent(event_new_delete::New<EventOfEraseEverything>(), 0);
  ASSERT_TRUE(rig.Settle());
  for (const char* name : {"Priority.bin", "Stream.bin", "Batched.bin"}) {
    EXPECT_TRUE(ReadEvents(rig.Data(name)).empty()) << name;
    EXPECT_FALSE(folder.Exists(std::string("zv3/") + name + ".Async")) << name;
  }
}

// Failing commits.

// Fails every step named g_faultStep of the commits of "Stream.bin" with g_faultErrno, and counts
// the commits of that file that were tried.
std::atomic<int> g_faultErrno{0};
// A plain string, so it is written while g_faultErrno is 0. FailStep looks at it only after it has
// seen a non-zero errno.
std::string g_faultStep;
std::atomic<int> g_streamCommits{0};
// The count comes before the fault is considered, so a commit that fails at "create" itself is
// counted too. Other files pass untouched, which lets the error events about the failures still
// reach "Priority.bin".
int FailStep(const char* step, const char* path) {
  if (std::string(path).find("Stream.bin") == std::string::npos) return 0;
  if (std::string(step) == "create") ++g_streamCommits;
  if (g_faultErrno == 0 || g_faultStep != step) return 0;
  return g_faultErrno.load();
}

// Holds the fault for a scope. The destructor lifts it even when an ASSERT leaves the test early,
// so later tests do not meet failing commits.
struct StreamFault {
  explicit StreamFault(const char* step) {
    g_faultStep = step;
    g_streamCommits = 0;
    // The errno comes after the step and the counter, because a non-zero errno is what switches
    // the fault on.
    g_faultErrno = ENOSPC;
    kovo::host::SetAtomicWriteFaultHook(FailStep);
  }
  ~StreamFault() { Lift(); }
  // May run twice, once by hand and once from the destructor; the second time changes nothing.
  void Lift() {
    g_faultErrno = 0;
    kovo::host::SetAtomicWriteFaultHook(nullptr);
  }
};

// Rebuilds the rig's manager with its timer driven by hand: each tick of the real one would wake the
// loop and try a failing commit once more, between the test's own wake-ups.
void TicksByHand(ManagerRig& rig) {
  // Settings take effect when a manager is built, and the rig's constructor has built one already,
  // hence the rebuild. It replaces the manager, so references to its processor have to be taken
  // after this call.
  rig.tuneSettings = [](Settings& settings) { settings.timerPeriodSeconds = 0; };
  rig.Build();
}

// Waits until the event loop finished a pass after `passes` and sleeps without a wake-up pending.
bool WaitAsleepAfter(SingletonMutexedProcessor& processor, uint64_t passes) {
  // Both halves are needed. A loop that has not yet noticed its wake-up still looks asleep, and a
  // loop that has finished one pass may be about to start another.
  return WaitFor([&] { return processor.GetFinishedPasses() > passes && processor.IsAsleep(); });
}

// Wakes the loop once through the timer's path and waits until that pass is over.
bool OneTick(SingletonMutexedProcessor& processor) {
  // The number is read before the wake-up. Read afterwards, it could already include the pass that
  // is waited for, and the wait would run out.
  const uint64_t passes = processor.GetFinishedPasses();
  processor.CheckBuffered();
  return WaitAsleepAfter(processor, passes);
}

// The "[Manager]: (!) Events dropped ..." error events of a file, by the count their reason holds.
std::vector<unsigned long> DropCounts(const std::string& path) {
  std::vector<unsigned long> counts;
  const std::string prefix = "[Manager]: (!) Events dropped after failed stores, count: ";
  for (const EventPtr& event : EventsOfType(path, event_types::kError)) {
    const std::string text = event->GetDataString(keys::kReason);
    // The number follows the prefix directly: a reason ending in "count: 5" gives 5. Other error
    // events are passed over.
    if (text.rfind(prefix, 0) == 0) counts.push_back(std::stoul(text.substr(prefix.size())));
  }
  return counts;
}

// The step that fails must not matter, so create, write, sync and rename are tried in turn, each
// on a fresh folder.
TEST(TrackingManagerFailingCommits, EventsAreKeptAndStoredOnceCommitsSucceed) {
  for (const char* step : {"create", "write", "sync", "rename"}) {
    TestFolder folder;
    ManagerRig rig(folder);
    TicksByHand(rig);
    SingletonMutexedProcessor& processor = rig.manager->GetProcessor();
    rig.Launch();
    rig.manager->OnResume();
    rig.manager->AddEvent(702, EventValue(1), EventValue(2));
    ASSERT_TRUE(rig.Settle());
    // One event is stored before the fault. These bytes must still be there, unchanged, after the
    // failed commits.
    const std::string before = folder.Read("zv3/Stream.bin");
    StreamFault fault(step);
    for (int i = 0; i < 3; ++i) rig.manager->AddEvent(702, EventValue(10 + i), EventValue(2));
    ASSERT_TRUE(WaitFor([&] { return processor.GetRetryCount() == 3 && processor.IsAsleep(); })) << step;
    // No retry in a hot loop: the loop sleeps with the events kept, and each wake-up of the
    // timer's path tries the commit exactly once more.
    const int tried = g_streamCommits;
    // The three adds may fall into one pass or into several, so the number of commits so far is
    // not fixed. It serves as the base from which the ticks are counted.
    EXPECT_GE(tried, 1) << step;
    for (int tick = 1; tick <= 3; ++tick) {
      ASSERT_TRUE(OneTick(processor)) << step;
      EXPECT_EQ(g_streamCommits, tried + tick) << step << ": one commit per wake-up";
    }
    EXPECT_EQ(processor.GetRetryCount(), 3u) << step;
    EXPECT_EQ(folder.Read("zv3/Stream.bin"), before) << step << ": the file keeps every earlier event";
    fault.Lift();
    ASSERT_TRUE(rig.Settle()) << step;
    // The one event from before the fault and the three that were kept.
    EXPECT_EQ(EventsOfType(rig.Data("Stream.bin"), 702).size(), 4u) << step;
    EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), 1), 1u) << step << ": reported once per streak";
  }
}

// The first commit comes from the add itself and each tick tries once more. After 28 ticks 29
// commits have failed and the event is still kept; the next tick makes the 30th failure and drops
// it, with one error event that gives the count 1.
TEST(TrackingManagerFailingCommits, EventsAreDroppedAfterThirtyTries) {
  TestFolder folder;
  ManagerRig rig(folder);
  TicksByHand(rig);
  SingletonMutexedProcessor& processor = rig.manager->GetProcessor();
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  StreamFault fault("write");
  const uint64_t passes = processor.GetFinishedPasses();
  rig.manager->AddEvent(702, EventValue(1), EventValue(2));
  // Waits for the pass of the add, so that the ticks below start from exactly one failed commit.
  ASSERT_TRUE(WaitAsleepAfter(processor, passes));
  ASSERT_EQ(g_streamCommits, 1);
  while (g_streamCommits < SingletonMutexedProcessor::kRetryTries - 1) ASSERT_TRUE(OneTick(processor));
  EXPECT_EQ(processor.GetRetryCount(), 1u) << "kept through 29 failed commits";
  EXPECT_TRUE(DropCounts(rig.Data("Priority.bin")).empty());
  ASSERT_TRUE(OneTick(processor));
  EXPECT_EQ(g_streamCommits, SingletonMutexedProcessor::kRetryTries);
  EXPECT_EQ(processor.GetRetryCount(), 0u) << "dropped at the 30th";
  EXPECT_EQ(DropCounts(rig.Data("Priority.bin")), std::vector<unsigned long>{1});
  // Nothing is left to try: the timer's path wakes nothing.
  const uint64_t afterDrop = processor.GetFinishedPasses();
  processor.CheckBuffered();
  // Asked at once, without waiting: with an empty retry list CheckBuffered must not wake the loop
  // at all, so there is no pass to wait for.
  EXPECT_TRUE(processor.IsAsleep());
  EXPECT_EQ(processor.GetFinishedPasses(), afterDrop);
  EXPECT_EQ(g_streamCommits, SingletonMutexedProcessor::kRetryTries);
  fault.Lift();
  rig.manager->AddEvent(702, EventValue(3), EventValue(4));
  ASSERT_TRUE(rig.Settle());
  const std::vector<EventPtr> stored = EventsOfType(rig.Data("Stream.bin"), 702);
  // The dropped event does not come back; the file holds only the one added after the fault was
  // lifted.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->GetDataUint("x"), 3u) << "a new streak stores again";
}

TEST(TrackingManagerFailingCommits, RetryListKeepsTheNewestTwoThousand) {
  TestFolder folder;
  ManagerRig rig(folder);
  SingletonMutexedProcessor& processor = rig.manager->GetProcessor();
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  // The first event's pass is held in its first commit while the rest wait in the overflow queue,
  // so that the second pass meets all of them at once.
  pthread_t eventThread;
  ASSERT_TRUE(processor.GetEventThread(eventThread));
  CommitGate::Arm(eventThread);
  // Five more than the list can hold: with room for 2000, 2005 events are added and 5 have to go.
  const int total = static_cast<int>(SingletonMutexedProcessor::kRetryCapacity) + 5;
  rig.manager->AddEvent(702, EventValue(0), EventValue(0));
  ASSERT_TRUE(WaitFor([] { return CommitGate::inside.load(); }));
  for (int n = 1; n < total; ++n) rig.manager->AddEvent(702, EventValue(n), EventValue(0));
  // Set while event 0 is still held at "create", so its commit fails at the following write and
  // event 0 enters the retry list ahead of the 2004 that are waiting.
  StreamFault fault("write");
  CommitGate::Open();
  ASSERT_TRUE(WaitFor([&] { return processor.GetRetryCount() == SingletonMutexedProcessor::kRetryCapacity &&
                                   processor.IsAsleep(); }));
  EXPECT_EQ(DropCounts(rig.Data("Priority.bin")), std::vector<unsigned long>{5}) << "one error event for the drop";
  fault.Lift();
  ASSERT_TRUE(rig.Settle());
  std::set<int> numbers;
  for (const EventPtr& event : EventsOfType(rig.Data("Stream.bin"), 702)) {
    // The insertion fails for a number seen before, which catches an event stored twice.
    EXPECT_TRUE(numbers.insert(static_cast<int>(event->GetDataUint("x"))).second);
  }
  EXPECT_EQ(numbers.size(), SingletonMutexedProcessor::kRetryCapacity);
  EXPECT_EQ(numbers.count(0), 0u) << "the event that waited longest is dropped";
}

// A data folder on a 64 KiB file system: the stream file's commits fail once it and its
// temporary no longer fit, and succeed again once the file system grows.
TEST(TrackingManagerFailingCommits, FullFileSystemKeepsTheFileAndStoresLater) {
  TestFolder folder;
  const std::string data = folder.File("zv3");
  // The folder must exist before the manager is built, since the file system is mounted on it.
  std::filesystem::create_directory(data);
  // Mounting needs rights that an ordinary run lacks, so a refusal skips the test rather than
  // failing it.
  if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "a 64 KiB tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
  }
  // Declared before the rig, and so destroyed after it: the manager is gone before the file system
  // is detached, and the detaching comes before TestFolder is destroyed. MNT_DETACH works even if
  // something still holds a file open.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{data};
  ManagerRig rig(folder);
  SingletonMutexedProcessor& processor = rig.manager->GetProcessor();
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  int added = 0;
  // Adds one event per pass until a commit fails. The limit of 5000 ends the loop if the file
  // system does not fill, and the assertion after it then says so.
  while (processor.GetRetryCount() == 0 && added < 5000) {
    const uint64_t passes = processor.GetFinishedPasses();
    rig.manager->AddEvent(702, EventValue(added++), EventValue(std::string(64, 'q')));
    ASSERT_TRUE(WaitAsleepAfter(processor, passes));
  }
  ASSERT_GT(processor.GetRetryCount(), 0u) << "the file system never filled";
  // Three more events while the space is short show that later failures, too, neither lose events
  // nor damage the file.
  for (int i = 0; i < 3; ++i) {
    const uint64_t passes = processor.GetFinishedPasses();
    rig.manager->AddEvent(702, EventValue(added++), EventValue(std::string(64, 'q')));
    ASSERT_TRUE(WaitAsleepAfter(processor, passes));
  }
  bool whole = false;
  // Read by a separate Python reader, so whether the file is whole does not rest on the library's
  // own reading code.
  const size_t kept = testing::ReadWithPython(rig.Data("Stream.bin"), &whole).size();
  EXPECT_TRUE(whole) << "the file keeps every earlier event";
  // The stored events and the kept ones together make up exactly what was added, so nothing was
  // lost and nothing is in both places.
  EXPECT_EQ(kept + processor.GetRetryCount(), static_cast<size_t>(added));
  EXPECT_EQ(CountErrors(rig.Data("Priority.bin"), 1), 1u) << "reported once per streak";
  // A remount changes the size limit and keeps the contents, so the manager finds its files as
  // they were.
  ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT, "size=4m,mode=0700"), 0) << std::strerror(errno);
  ASSERT_TRUE(rig.Settle());
  std::set<uint32_t> numbers;
  for (const EventPtr& event : EventsOfType(rig.Data("Stream.bin"), 702)) {
    EXPECT_TRUE(numbers.insert(event->GetDataUint("x")).second);
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(added)) << "stored once commits succeed again";
}

// Life cycle.

TEST(TrackingManagerLifeCycle, StartsAreClassified) {
  TestFolder folder;
  // The file is appended to, so the last launch event belongs to the latest resume. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  auto lastLaunch = [](ManagerRig& rig) {
    EXPECT_TRUE(rig.Settle());
    return EventsOfType(rig.Data("Priority.bin"), event_types::kGameLaunchResume).back();
  };
  {
    ManagerRig rig(folder);
    rig.Launch();
    rig.manager->OnResume();
    EXPECT_EQ(lastLaunch(rig)->GetDataUint(keys::kLaunchType), launch_codes::kFreshInstall);
    rig.manager->OnPause();
    // The marker exists while the app is in the foreground: a pause removes it and a resume writes
    // it. Finding one at the next start means that the last run ended without a pause.
    EXPECT_FALSE(folder.Exists("zv3/Resume.bin"));
    rig.manager->OnResume();
    EventPtr back = lastLaunch(rig);
    EXPECT_EQ(back->GetDataUint(keys::kLaunchType), launch_codes::kFromBackground);
    EXPECT_EQ(back->GetDataUint(keys::kCrashDetection), launch_codes::kNoCrash);
    EXPECT_TRUE(folder.Exists("zv3/Resume.bin"));
    // Killed in the foreground: the marker stays.
    rig.Build();
    // The rig was rebuilt without a pause, so the marker is still on disk and this start counts as
    // a crash.
    rig.Launch();
    rig.manager->OnResume();
    EventPtr crash = lastLaunch(rig);
    EXPECT_EQ(crash->GetDataUint(keys::kLaunchType), launch_codes::kColdStart);
    EXPECT_EQ(crash->GetDataUint(keys::kCrashDetection), launch_codes::kCrashed);
    rig.manager->OnPause();
    rig.Build();
    rig.Launch();
    // This time the pause came before the rebuild, so the same kind of start is reported without a
    // crash.
    rig.manager->OnResume();
    EXPECT_EQ(lastLaunch(rig)->GetDataUint(keys::kCrashDetection), launch_codes::kNoCrash);
  }
}

// Every resume reports the installation's cross-promotion codes beside its launch/resume event.
TEST(TrackingManagerLifeCycle, EveryResumeReportsTheAppDetails) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  // Reads the file anew at each call, so the sizes below are totals: one per accepted resume.
  auto details = [&] { return EventsOfType(rig.Data("Priority.bin"), event_types::kZkotAppDetails); };
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  ASSERT_EQ(details().size(), 1u);
  EXPECT_EQ(details()[0]->GetDataString("igp_code"), Porting::GetXpnCode());
  EXPECT_EQ(details()[0]->GetDataString("injected_igp"), Porting::GetInjectedXpnCode());
  EXPECT_EQ(details()[0]->GetDataString("download_code"), Porting::GetDownloadCode());
  rig.manager->OnPause();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(details().size(), 2u);
  rig.manager->OnResume();  // not paused: only logs
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(details().size(), 2u);
}

TEST(TrackingManagerLifeCycle, OutOfOrderCallsOnlyLog) {
  TestFolder folder;
  // Opened before the rig, so that lines logged during construction are captured as well.
  LogCapture log(folder);
  ManagerRig rig(folder);
  rig.manager->OnResume();
  rig.manager->OnPause();
  rig.Launch();
  rig.Launch();
  rig.manager->OnResume();
  rig.manager->OnResume();
  const std::vector<std::string> lines = log.Take();
  EXPECT_TRUE(Contains(lines, msg::kManagerResumedNotLaunched));
  EXPECT_TRUE(Contains(lines, msg::kManagerPausedNotResumed));
  EXPECT_TRUE(Contains(lines, msg::kManagerLaunchedTwice));
  EXPECT_TRUE(Contains(lines, msg::kManagerResumedNotPaused));
  // Of the three resumes one was accepted: the first came before the launch and the last without a
  // pause between. The refused ones must not start sessions.
  EXPECT_EQ(rig.manager->GetSessionId(), 1u);
}

TEST(TrackingManagerLifeCycle, ReinstallAndIdentifierChanges) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.advertising = "Undefined";
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(rig.client.storage["idfa_old"], "0") << "a limited advertising identifier is reported as 0";
  EXPECT_TRUE(EventsOfType(rig.Data("Priority.bin"), event_types::kReinstall).empty());
  auto changes = [&] { return EventsOfType(rig.Data("Priority.bin"), event_types::kUserIdentifiersChanged); };
  // On a first start there is nothing stored to compare with, so the identifiers count as changed
  // once.
  ASSERT_EQ(changes().size(), 1u);
  rig.manager->OnPause();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(changes().size(), 1u) << "nothing changed, nothing pushed";
  rig.manager->OnPause();
  rig.advertising = "ad-2";
  // The new identifier is reported but cannot be kept. At the next resume the stored one still
  // differs, which gives the third change event although nothing has changed since.
  rig.client.failStores = true;
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(changes().size(), 2u);
  EXPECT_EQ(changes().back()->GetDataString(keys::kIdfaOld), "0");
  EXPECT_EQ(changes().back()->GetDataString(keys::kIdfaNew), "ad-2");
  rig.manager->OnPause();
  rig.client.failStores = false;
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(changes().size(), 3u) << "a failed store is compared again";

  // Reinstall: the data folder goes, the secure storage stays, the vendor changes.
  rig.manager->StopWorkers();
  // The manager is destroyed before its folder is removed, so it cannot write into the folder
  // afterwards.
  rig.manager.reset();
  // Only the files go. The secure storage lives in the rig's client, which stays, as it would on a
  // device after a reinstall.
  std::filesystem::remove_all(folder.File("zv3"));
  rig.vendor = "vendor-2";
  rig.Build();
  rig.Launch();
  rig.manager->OnResume();
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(EventsOfType(rig.Data("Priority.bin"), event_types::kReinstall).size(), 1u);
  const std::vector<EventPtr> changed = EventsOfType(rig.Data("Priority.bin"), event_types::kUserIdentifiersChanged);
  // The new folder starts with an empty "Priority.bin", so the three earlier changes are not
  // counted here.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]->GetDataUint(keys::kReinstall), 1u);
}

// Lookups.

TEST(TrackingManagerLookups, UrlRows) {
  // A bare host is taken as http, and port 80 is filled in for http. A space, a user part, an
  // empty answer and an answer of 10,240 letters are refused.
  const struct {
    std::string answer;
    bool accepted;
    std::string scheme;
    std::string host;
    uint16_t port;
  } rows[] = {
      {"http://h", true, "http", "h", 80},
      {"h", true, "http", "h", 80},
      {"https://h:8443", true, "https", "h", 8443},
      {"http://h/x y", false, "", "", 0},
      {"http://u@h", false, "", "", 0},
      {"", false, "", "", 0},
      {std::string(10 << 10, 'a'), false, "", "", 0},
  };
  for (const auto& row : rows) {
    TestFolder folder;
    ManagerRig rig(folder);
    rig.client.SetUrl(row.answer);
    rig.Launch();
    rig.manager->OnResume();
    // The answer comes asynchronously; the endpoint is looked at after the client has delivered
    // it.
    rig.client.Drain();
    EXPECT_EQ(rig.manager->IsTrackingUrlObtained(), row.accepted) << row.answer.substr(0, 20);
    const TrackingEndpoint endpoint = rig.manager->GetTrackingEndpoint();
    if (row.accepted) {
      EXPECT_EQ(endpoint.scheme, row.scheme);
      EXPECT_EQ(endpoint.host, row.host);
      EXPECT_EQ(endpoint.port, row.port);
    } else {
      EXPECT_EQ(endpoint.host, "ets.kovo.invalid") << "the host stays as it was";
    }
  }
}

// The offset is server time minus local time. A server two days behind means that the local clock
// runs ahead, so the direction is forwards; two days ahead gives backwards. A difference of
// exactly one day is still consistent.
TEST(TrackingManagerLookups, ServerTimeDirectionAndOnlyTimeOnceUrlKnown) {
  const struct {
    int64_t serverOffset;
    int32_t direction;
  } rows[] = {{-2 * 86400, TrackingManager::kTimeForwards},
              {-86400, TrackingManager::kTimeConsistent},
              {2 * 86400, TrackingManager::kTimeBackwards}};
  for (const auto& row : rows) {
    TestFolder folder;
    ManagerRig rig(folder);
    rig.client.serverTime = static_cast<uint32_t>(rig.clocks.wall + row.serverOffset);
    rig.Launch();
    rig.manager->OnResume();
    rig.client.Drain();
    EXPECT_EQ(rig.manager->GetTimeDirection(), row.direction) << row.serverOffset;
    EXPECT_TRUE(rig.manager->IsTokenObtained());
    rig.manager->OnPause();
    rig.manager->OnResume();
    rig.client.Drain();
    EXPECT_EQ(rig.client.urlRequests, 1) << "after the URL was obtained only the time is asked";
  }
  TestFolder nearEpoch;
  ManagerRig rig(nearEpoch);
  // Set before the launch, so the manager compares a clock a few minutes after 1970 with a
  // present-day server time.
  rig.clocks.wall = 1000;
  rig.client.serverTime = 1700000000;
  rig.Launch();
  rig.manager->OnResume();
  rig.client.Drain();
  EXPECT_EQ(rig.manager->GetTimeDirection(), TrackingManager::kTimeBackwards) << "a clock near 1970 is behind";
}

TEST(TrackingManagerLookups, FailuresOnlyLog) {
  TestFolder folder;
  LogCapture log(folder);
  ManagerRig rig(folder);
  // The two lookups fail in different ways: the time request is answered with an error code, the
  // URL request with a value of the wrong type. The log lines expected below end in exactly these
  // values, "500" for the code and "4" for the type.
  rig.client.serverTimeCode = 500;
  rig.client.urlType = LookupAnswer::kTypeInteger;
  rig.Launch();
  rig.manager->OnResume();
  rig.client.Drain();
  EXPECT_FALSE(rig.manager->IsServerTimeKnown());
  EXPECT_FALSE(rig.manager->IsTrackingUrlObtained());
  const std::vector<std::string> lines = log.Take();
  EXPECT_TRUE(Contains(lines, std::string(msg::kManagerOstrumFailed) + "3001 # 500"));
  EXPECT_TRUE(Contains(lines, std::string(msg::kManagerEtsResponseType) + "4"));
}

TEST(TrackingManagerLookups, AnswersAfterShutdownDoNothing) {
  TestFolder folder;
  ManagerRig rig(folder);
  // The delay lets the answers arrive after the manager has been destroyed. Drain then waits until
  // they have been delivered.
  rig.client.delayMs = 50;
  rig.Launch();
  rig.manager->OnResume();
  rig.manager->StopWorkers();
  rig.manager.reset();
  rig.client.Drain();
  // There is no result to compare: the test passes by getting here without a crash, and a
  // sanitizer run would also show a use of the destroyed manager.
  SUCCEED();
}

// Threads.

TEST(TrackingManagerThreads, GameThreadLookupsLoopAndDirectErrors) {
  TestFolder folder;
  ManagerRig rig(folder);
  rig.Launch();
  std::atomic<bool> done{false};
  // A second thread pushes errors while the game thread resumes, adds and pauses, so both meet in
  // the queue and the token count. It stops at 200 errors or when the cycles are over.
  std::thread errors([&] {
    for (int i = 0; i < 200 && !done; ++i) {
      // MakeError can return an empty pointer, in which case nothing is pushed.
      if (const auto error = MakeError(7, "direct")) rig.manager->PushEvent(error, 1);
    }
  });
  for (int cycle = 0; cycle < 20; ++cycle) {
    rig.manager->OnResume();
    for (int i = 0; i < 20; ++i) rig.manager->AddEvent(702, EventValue(i), EventValue(cycle));
    rig.manager->OnPause();
  }
  done = true;
  errors.join();
  // Lookups of the last cycles may still be under way; they are finished before the queue is
  // settled and the files are read.
  rig.client.Drain();
  ASSERT_TRUE(rig.Settle());
  std::set<uint32_t> tokens;
  for (const EventPtr& event : EventsOfType(rig.Data("Stream.bin"), 702)) {
    EXPECT_TRUE(tokens.insert(event->GetRoot()["token"].GetUint()).second);
  }
  // Twenty cycles of twenty events make 400. The same number of distinct tokens shows that no
  // event was lost and no token was given out twice under the contention.
  EXPECT_EQ(tokens.size(), 400u);
}

// The tick timer arms itself again from its handler on whichever worker ran it, while a stop
// cancels it from another: managers ticking every millisecond and stopped amid their ticks stop
// each time. The test command's ThreadSanitizer run leaves it out for now: with ticks this short a
// first tick can come before the manager's creation has returned.
TEST(TrackingManagerThreads, StopsWhileTheTimerTicks) {
  TestFolder folder;
  ManagerRig rig(folder);
  // Takes effect from the first Build in the loop; the manager made by the rig's constructor still
  // has the ordinary period.
  rig.tuneSettings = [](Settings& settings) { settings.timerPeriodSeconds = 0.001; };
  for (int cycle = 0; cycle < 100; ++cycle) {
    rig.Build();  // stops the manager before it
    // Waits from 0 to 6 ms, so the stop meets the timer at different moments: before its first
    // tick as well as between later ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 7));
  }
  SUCCEED();
}

TEST(TrackingEndpointTest, ParsesOnlyHostAndPort) {
  TrackingEndpoint endpoint;
  // The scheme is read without regard to case and a single closing slash is allowed, while the
  // host keeps its capitals.
  EXPECT_TRUE(ParseTrackingUrl("HTTP://Host.example:81/", endpoint));
  EXPECT_EQ(endpoint.host, "Host.example");
  EXPECT_EQ(endpoint.port, 81);
  // Refused are another scheme, the ports 0 and 99999 (beyond 65535), an empty host, a space
  // before the host and a query after it.
  for (const char* bad : {"ftp://h", "http://h:0", "http://h:99999", "http://:80", "http:// h", "http://h?q"}) {
    EXPECT_FALSE(ParseTrackingUrl(bad, endpoint)) << bad;
  }
}

// The online client's endpoint registrations reach the manager built last, through the messaging
// API's own report: the endpoint text and the transport's tracking id; a stopped manager takes none.
TEST(TrackingManagerEndpoints, RegistrationsOfTheOnlineClientAreTracked) {
  static constexpr char kSchema[] = R"({"events":{
    "51935":{"params":[{"k":"pn_token","p":"pn_token"},{"k":"transport_type","p":"transport_type"}]}
  }})";
  TestFolder folder;
  ManagerRig rig(folder);
  // Launched directly instead of through the rig's Launch, because the manager needs a schema that
  // knows this event and its two parameters.
  rig.manager->OnLaunch(86042, "1.0.2a", kSchema);
  rig.manager->OnResume();
  ostrum::Ostrum_Kesslin messaging;
  // The messaging object is given no reference to the rig; the report has to find the manager
  // built last by itself.
  messaging.TrackEndpointRegistration("tok:en", 1);
  // An empty endpoint is still tracked, with "0" in place of the text.
  messaging.TrackEndpointRegistration("", 9);
  ASSERT_TRUE(rig.Settle());
  std::vector<EventPtr> stored = EventsOfType(rig.Data("Stream.bin"), event_types::kPushEndpointTracking);
  ASSERT_EQ(stored.size(), 2u);
  // Events that wait together are stored newest first, so the file order of the two is not fixed.
  // Sorting by the tracking id makes the checks independent of it.
  std::sort(stored.begin(), stored.end(), [](const EventPtr& a, const EventPtr& b) {
    return a->GetDataUint("transport_type") < b->GetDataUint("transport_type");
  });
  EXPECT_EQ(stored[0]->GetDataString("pn_token"), "tok:en");
  EXPECT_EQ(stored[0]->GetDataUint("transport_type"), 166047u);
  EXPECT_EQ(stored[1]->GetDataString("pn_token"), "0");
  EXPECT_EQ(stored[1]->GetDataUint("transport_type"), 166067u);

  ASSERT_TRUE(rig.manager->StopWorkers());
  messaging.TrackEndpointRegistration("late", 1);
  // The registration made after the stop adds nothing: the file still holds the two from before.
  EXPECT_EQ(EventsOfType(rig.Data("Stream.bin"), event_types::kPushEndpointTracking).size(), 2u);
}

}  // namespace
}  // namespace zkotv3
