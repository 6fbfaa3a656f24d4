/*
 * Checks logging by what reaches its two outputs, the log file in the test's folder and standard
 * output. Standard output is redirected into a second file for the length of an inner block, and
 * both files are read once that block has ended. The log switch and the file cap outlast a single
 * test, so the tests set the switch themselves and put a changed cap back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

using testing::TestFolder;

// Standard output sent into a file while it lives.
class StdoutToFile {
 public:
  // Swaps the descriptor itself without flushing stdio, so only text already written to the
  // descriptor lands in the file.
  explicit StdoutToFile(const std::string& path) {
    // Must come before dup2, which closes the old target of the descriptor.
    saved_ = ::dup(STDOUT_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
  }
  ~StdoutToFile() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// A final newline adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(LogTest, OffWritesNothing) {
  TestFolder folder;
  SetLogEnabled(false);
  {
    StdoutToFile out(folder.File("stdout"));
    Log("nothing");
  }
  EXPECT_EQ(folder.Read("stdout"), "");
  EXPECT_FALSE(folder.Exists(kLogFileName));
}

TEST(LogTest, OnWritesTheLineToBothPlaces) {
  TestFolder folder;
  // Shows that logging appends to an existing file instead of truncating it.
  folder.Write(kLogFileName, "an earlier line\n");
  SetLogEnabled(true);
  // The two clock readings bracket the call, so the logged time can be checked without a
  // tolerance.
  const int64_t before = Utils::GetUtcSeconds();
  {
    StdoutToFile out(folder.File("stdout"));
    Log(msg::kReaderChecksum);
  }
  const int64_t after = Utils::GetUtcSeconds();
  SetLogEnabled(false);
  const std::vector<std::string> lines = Lines(folder.Read(kLogFileName));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "an earlier line");
  long long seconds = 0;
  std::string message;
  ASSERT_TRUE(testing::SplitLogLine(lines[1], &seconds, &message)) << lines[1];
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(message, msg::kReaderChecksum);
  EXPECT_EQ(folder.Read("stdout"), lines[1] + "\n");
}

TEST(LogTest, LinesOfManyThreadsStayWhole) {
  TestFolder folder;
  SetLogEnabled(true);
  {
    StdoutToFile out(folder.File("stdout"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < 1000; ++i) Log("thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
      });
    }
    // All threads must finish before the block ends and standard output is restored.
    for (std::thread& thread : threads) thread.join();
  }
  SetLogEnabled(false);
  for (const char* name : {kLogFileName, "stdout"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = Lines(folder.Read(name));
    ASSERT_EQ(lines.size(), 8000u);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
      long long seconds = 0;
      std::string message;
      ASSERT_TRUE(testing::SplitLogLine(line, &seconds, &message)) << line;
      ASSERT_EQ(message.rfind("thread ", 0), 0u) << line;
      // The difference is 4 only if " end" closes the message, so text of another thread behind it
      // would fail.
      ASSERT_EQ(message.size() - message.rfind(" end"), 4u) << line;
      seen.insert(message);
    }
    // 8 threads times 1000 distinct messages; a lost or doubled line would leave fewer in the set.
    EXPECT_EQ(seen.size(), 8000u);
  }
}

TEST(LogTest, FileStopsAtItsCap) {
  TestFolder folder;
  // Each message has 39 characters, so ten need at least 390 bytes and must run into the cap of
  // 200.
  SetLogFileCap(200);
  SetLogEnabled(true);
  {
    StdoutToFile out(folder.File("stdout"));
    for (int i = 0; i < 10; ++i) Log("a message of some forty characters.....");
  }
  SetLogEnabled(false);
  SetLogFileCap(kDefaultLogFileCap);
  const std::string file = folder.Read(kLogFileName);
  EXPECT_LE(file.size(), 200u);
  EXPECT_GT(file.size(), 0u);
  EXPECT_EQ(file.back(), '\n');  // only whole lines
  // The cap applies to the file alone; all ten lines still reach standard output.
  EXPECT_EQ(Lines(folder.Read("stdout")).size(), 10u);
}

}  // namespace
}  // namespace zkotv3
