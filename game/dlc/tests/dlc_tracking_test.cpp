// The content-pack manager's reports, through the real tracking manager into a recording sink.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/orlet/database.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"
#include "libs/orlet/tests/temp_folder.h"

namespace kovo::dlc {
namespace {

namespace fs = std::filesystem;
using tracking::GameTrackingManager;
using tracking::test::Recorded;

// The three event ids Reports() keeps. In the expected lists 51828 frames a whole run, 51918
// carries one pack's start or end, and 51903 pairs a timer code with whole seconds.
constexpr int32_t kContentEvent = 51828;
constexpr int32_t kDetailEvent = 51918;
constexpr int32_t kLoadingEvent = 51903;

// Links the real tracking manager to a fake game and a recording sink, and gives each test new
// source and install folders. Both managers are singletons, so SetUp and TearDown have to undo
// what the previous test left in them.
class DlcTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder.File("source"));
    fs::create_directories(folder.File("docs"));
    // data and sink are static and survive from test to test, so both are put back to a known
    // state before they are linked again.
    data = tracking::test::FakeGameData();
    sink.events.clear();
    data.player.loaded = true;
    data.getaways = 4;
    Tracking().Reset();
    Tracking().SetLinks(&data, &sink, &clock);
    Tracking().Configure(folder.File("docs") + "/", "");
    dlc().Configure(folder.File("source"), folder.File("install"));
    // Every reading of the content-pack clock is seven seconds after the one before, so each
    // measured step lasts seven seconds whatever the machine does.
    dlc().SetClock([this] { return 7.0 * static_cast<double>(readings++); });
  }
  void TearDown() override {
    // Stops the worker while the fixture still exists: the clock set in SetUp captures this and
    // counts in readings, which a running copy would otherwise touch after the fixture is gone.
    GameDLCManager::DestroyInstance();
    Tracking().Reset();
  }

  // After DestroyInstance the next call makes a new manager, so no queue, status or clock passes
  // from one test to the next.
  static GameDLCManager& dlc() { return GameDLCManager::GetInstance(); }
  static GameTrackingManager& Tracking() { return GameTrackingManager::GetInstance(); }
  void AddToSource(const std::string& pack, const std::string& bytes) {
    WriteWholeFile(folder.File("source") + "/" + pack + ".bliborlet", bytes);
  }
  // The recorded content-pack events (download runs, packs and loading times), in order.
  std::vector<std::string> Reports() const {
    std::vector<std::string> lines;
    for (const Recorded& event : sink.events) {
      // Other events that reach the sink are dropped, so the exact list comparisons depend on
      // these three ids alone.
      if (event.id != kContentEvent && event.id != kDetailEvent && event.id != kLoadingEvent) continue;
      std::string line = std::to_string(event.id);
      for (const std::string& value : event.values) line += " " + value;
      lines.push_back(line);
    }
    return lines;
  }

  TempFolder folder;
  // The tracking manager keeps its links past a test, so they live as long as the process.
  static inline tracking::test::FakeGameData data;
  static inline tracking::test::RecordingSink sink;
  static inline tracking::test::FakeClock clock;
  // Atomic because the worker reads the clock during copies while the main thread reads it for
  // installs and loads.
  std::atomic<int> readings{0};
};

TEST_F(DlcTrackingTest, ARunReportsEachPackThenTheRunOnTheMainThread) {
  AddToSource("car_gt", std::string(10000, 'x'));
  AddToSource("car_gt2", std::string(5000, 'y'));
  // Pausing before the first request keeps both packs in one run; otherwise the first copy could
  // finish and close its run before the second is queued.
  dlc().SetPaused(true);
  ASSERT_EQ(dlc().RequestDownload(String("car_gt")), 1);
  ASSERT_EQ(dlc().RequestDownload(String("car_gt2")), 1);
  // The second pack vanishes from the source before its copy: that copy fails.
  fs::remove(folder.File("source") + "/car_gt2.bliborlet");
  // Has to come before WaitIdle, which would never return with work queued and the worker paused.
  dlc().SetPaused(false);
  dlc().WaitIdle();
  EXPECT_TRUE(Reports().empty()) << "the worker's reports wait for the main thread's step";

  dlc().Update();
  // The run's 21 seconds fit four clock readings, 0, 7, 14 and 21: a start and an end for each
  // pack, with the run sharing the first and the last. One more reading anywhere would change
  // these numbers. One good copy out of two gives 50, and the failed copy sends no 51903 line.
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "51828 i:0 i:0 i:52198 i:116498 i:4 i:0",
                           "51918 i:0 s:car_gt i:0 i:52198 i:4 i:0",
                           "51918 i:0 s:car_gt i:100 i:52199 i:4 i:7",
                           "51903 i:108587 i:7",
                           "51918 i:0 s:car_gt2 i:0 i:52198 i:4 i:0",
                           "51918 i:1 s:car_gt2 i:0 i:52200 i:4 i:7",
                           "51828 i:1 i:50 i:52200 i:116498 i:4 i:21",
                       }));
  sink.events.clear();
  dlc().Update();
  EXPECT_TRUE(Reports().empty()) << "each report goes once";

  // A later run of other content is a run of its own, of the other kind, and finishes.
  AddToSource("ui_font", "z");
  // The totals start afresh: one copy that succeeds gives 100 and 7 seconds, with nothing carried
  // over from the failed run.
  ASSERT_EQ(dlc().RequestDownload(String("ui_font")), 1);
  dlc().WaitIdle();
  dlc().Update();
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "51828 i:0 i:0 i:52198 i:116499 i:4 i:0",
                           "51918 i:0 s:ui_font i:0 i:52198 i:4 i:0",
                           "51918 i:0 s:ui_font i:100 i:52199 i:4 i:7",
                           "51903 i:108587 i:7",
                           "51828 i:0 i:100 i:52199 i:116499 i:4 i:7",
                       }));
}

TEST_F(DlcTrackingTest, RequestsClearedBeforeAnyCopyReportNothing) {
  AddToSource("car_gt", "x");
  dlc().SetPaused(true);
  ASSERT_EQ(dlc().RequestDownload(String("car_gt")), 1);
  // The pause has kept the copy from starting, so it can still be dropped. A run is reported from
  // its first copy, not from the request, hence no event at all.
  dlc().ClearPendingRequests();
  dlc().SetPaused(false);
  dlc().WaitIdle();
  dlc().Update();
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DlcTrackingTest, InstallAndLibraryLoadReportTheirDurations) {
  AddToSource("car_gt", "x");
  ASSERT_EQ(dlc().RequestDownload(String("car_gt")), 1);
  dlc().WaitIdle();
  // Sends the copy's reports now so that the clear below removes them. The install and load
  // reports further down need no Update, as they are made on the main thread.
  dlc().Update();
  sink.events.clear();

  EXPECT_FALSE(dlc().InstallPack(String("car_none")));
  ASSERT_TRUE(dlc().InstallPack(String("car_gt")));
  EXPECT_EQ(Reports(), (std::vector<std::string>{"51903 i:108588 i:7"})) << "only the install that happened";
  sink.events.clear();

  // Passed to no call, yet needed: LoadLibraryFromStream returns false when there is no database.
  orlet::Database database;
  orlet::test::LibraryFileWriter lib;
  orlet::test::StandardTypes(lib);
  lib.AddClass("Thing", 0, {{"Value", orlet::test::kTInt32}});
  orlet::test::FolderWriter top("car_gt");
  top.AddEntity("Thing", orlet::test::EntityWriter("gt_thing").Param(orlet::test::ParamWriter().Int32(7)));
  lib.AddDocument(orlet::test::DocumentWriter("car_gt", top));
  const std::string bytes = lib.Bytes();
  // Half of a valid library, so the load fails on the content and not for want of a database.
  const std::string damaged = bytes.substr(0, bytes.size() / 2);
  stream::MemoryStream bad(const_cast<char*>(damaged.data()), static_cast<uint32_t>(damaged.size()));
  EXPECT_FALSE(dlc().LoadLibraryFromStream(&bad, String("car_bad")));
  stream::MemoryStream good(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(dlc().LoadLibraryFromStream(&good, String("car_gt")));
  EXPECT_EQ(Reports(), (std::vector<std::string>{"51903 i:108589 i:7"})) << "only the load that succeeded";
}

}  // namespace
}  // namespace kovo::dlc
