#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "game/running/headless_run.h"
#include "host/scripted_host.h"

namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (name + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(getpid()) +
           ".txt"))
      .string();
}

std::vector<std::vector<std::string>> ReadLines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    lines.push_back(fields);
  }
  return lines;
}

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(FrameCostRecorderTest, TheOtherThreadsWaitIsWhatEachLiveThreadAdded) {
  struct Case {
    const char* why;
    std::map<int, uint64_t> before;
    std::map<int, uint64_t> now;
    uint64_t added;
  };
  const Case cases[] = {
      {"each thread's growth", {{1, 100}, {2, 50}}, {{1, 160}, {2, 90}}, 100},
      {"a thread that ended takes nothing away", {{1, 100}, {2, 5000}}, {{1, 130}}, 30},
      {"a new thread counts all of its wait", {{1, 100}}, {{1, 100}, {3, 70}}, 70},
      {"an id used again by a new thread with less wait", {{4, 900}}, {{4, 20}}, 0},
      {"nothing before", {}, {{1, 10}, {2, 20}}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(kovo::running::AddedQueuedNs(c.before, c.now), c.added);
  }
}

// Without a game the frame has no update phases or pacer wait: those moments read "-"; the drawing
// wait and the record are the recorder's own and always there, in order; a thread that ended
// between two frames leaves the other threads' run-queue wait a wait (never negative), and a
// frame without a present has no present interval.
TEST(FrameCostRecorderTest, EachFrameIsOneLineOfItsCostsMomentsAndRunQueueWaits) {
  kovo::host::HostSettings settings;
  settings.withGraphics = false;
  kovo::host::ScriptedHost host(settings);
  kovo::running::FrameCostRecorder recorder(host, nullptr);
  std::atomic<bool> stop{false};
  std::thread busy([&stop] {
    while (!stop.load()) std::this_thread::yield();
  });
  host.PresentDrawable();
  recorder.AfterFrame();  // presented, the busy thread alive
  stop = true;
  busy.join();
  recorder.AfterFrame();  // no present; the busy thread ended
  host.PresentDrawable();
  recorder.AfterFrame();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("frame-costs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt"))
                               .string();
  ASSERT_TRUE(recorder.Write(path));
  const auto lines = ReadLines(path);
  std::filesystem::remove(path);
  ASSERT_EQ(lines.size(), 3u);
  double previousRecorded = 0.0;
  double monotonicStart = 0.0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const auto& fields = lines[i];
    ASSERT_EQ(fields.size(), 27u);
    EXPECT_EQ(fields[0], std::to_string(i + 1));
    EXPECT_EQ(fields[5] == "-", i == 1) << "the present interval only for a frame that presented";
    for (int moment = 8; moment <= 14; ++moment) EXPECT_EQ(fields[moment], "-") << "no game, no phase " << moment;
    const double finished = Number(fields[15]);
    const double recorded = Number(fields[16]);
    EXPECT_GE(finished, previousRecorded);
    EXPECT_GE(recorded, finished);
    previousRecorded = recorded;
    // The last column is the same record's moment on the monotonic clock itself.
    if (i == 0) monotonicStart = Number(fields[26]) - recorded;
    EXPECT_NEAR(Number(fields[26]) - recorded, monotonicStart, 0.002);
    EXPECT_LE(Number(fields[26]), static_cast<double>(kovo::GetTickUs()) / 1000.0);
    ASSERT_NE(fields[17], "-") << "this system gives scheduler statistics";
    EXPECT_GE(Number(fields[17]), 0.0);
    EXPECT_GE(Number(fields[18]), 0.0);
    EXPECT_GE(std::atoi(fields[19].c_str()), 1);
  }
  EXPECT_GT(std::atoi(lines[0][19].c_str()), std::atoi(lines[1][19].c_str())) << "the busy thread was counted";
}

using Usage = kovo::running::FrameCostRecorder::ThreadUsage;

TEST(FrameCostRecorderTest, TheMainThreadsUsageIsWhatEachCounterAdded) {
  const Usage before{10.0, 4.0, 100, 2, 30, 7};
  const Usage now{12.5, 4.0, 164, 3, 31, 9};
  const Usage added = kovo::running::FrameCostRecorder::UsageSince(before, now);
  EXPECT_DOUBLE_EQ(added.userMs, 2.5);
  EXPECT_DOUBLE_EQ(added.systemMs, 0.0);
  EXPECT_EQ(added.minorFaults, 64u);
  EXPECT_EQ(added.majorFaults, 1u);
  EXPECT_EQ(added.voluntarySwitches, 1u);
  EXPECT_EQ(added.involuntarySwitches, 2u);
  // A counter that went back (a kernel's adjusted split of the thread's time) adds nothing, and
  // leaves the others as they are.
  const Usage back = kovo::running::FrameCostRecorder::UsageSince(now, Usage{12.4, 4.2, 164, 3, 31, 9});
  EXPECT_DOUBLE_EQ(back.userMs, 0.0);
  EXPECT_NEAR(back.systemMs, 0.2, 1e-9);
  EXPECT_EQ(back.minorFaults, 0u);
}

// The last six columns are what the main thread went through in the frame: a frame that touches
// fresh pages reports at least those faults, and one that sleeps at least one voluntary switch.
TEST(FrameCostRecorderTest, AFramesUsageColumnsShowItsFaultsAndItsSleeps) {
  kovo::host::HostSettings settings;
  settings.withGraphics = false;
  kovo::host::ScriptedHost host(settings);
  constexpr size_t kPages = 64;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  madvise(mapped, kPages * page, MADV_NOHUGEPAGE);  // one fault a page
  kovo::running::FrameCostRecorder recorder(host, nullptr);
  recorder.AfterFrame();
  auto* bytes = static_cast<volatile char*>(mapped);
  for (size_t i = 0; i < kPages; ++i) bytes[i * page] = 1;
  recorder.AfterFrame();  // faulted its pages in
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  recorder.AfterFrame();  // slept
  munmap(mapped, kPages * page);
  const std::string path = TempPath("frame-usage-");
  ASSERT_TRUE(recorder.Write(path));
  const auto lines = ReadLines(path);
  std::filesystem::remove(path);
  ASSERT_EQ(lines.size(), 3u);
  constexpr size_t kUser = 20, kMinor = 22, kMajor = 23, kVoluntary = 24, kInvoluntary = 25;
  for (const auto& fields : lines) {
    ASSERT_EQ(fields.size(), 27u);
    for (size_t column = kUser; column <= kInvoluntary; ++column) {
      ASSERT_NE(fields[column], "-") << "this system gives a thread's usage";
      EXPECT_GE(Number(fields[column]), 0.0);
    }
    EXPECT_EQ(fields[kMajor].find('.'), std::string::npos) << "counts are whole";
  }
  EXPECT_GE(std::stoull(lines[1][kMinor]), kPages) << "the frame's faults";
  EXPECT_LT(std::stoull(lines[2][kMinor]), kPages) << "the faults are the frame's, not the run's";
  EXPECT_GE(std::stoull(lines[2][kVoluntary]), 1u) << "the frame's sleep";
}

}  // namespace
