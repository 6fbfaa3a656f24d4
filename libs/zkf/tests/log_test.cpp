/*
 * Checks what a log message looks like on the console and in the file. The fixture captures the
 * console through a sink and sends the file into a temporary folder, with a fixed clock and UTC so
 * that stamps are predictable. Each test prints, then compares the collected pieces or the file's
 * text. The log's settings are global, so the fixture sets them before a test and resets them
 * afterwards.
 */
#include "libs/zkf/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zkf {
namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// 2026-03-04 05:06:07 UTC.
time_t FixedTime() { return 1772600767; }

// Switches the log on into a captured console and a temporary file; restores everything after.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/zkf-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/log.txt";
    SetConsoleSink(&LogTest::Sink, this);
    SetLogFilePath(path_);
    SetLogEnabled(true);
    SetFileLogging(true);
    SetTimeStampsSuppressed(true);
    SetWallClock(&FixedTime);
  }
  void TearDown() override {
    SetLogEnabled(false);
    SetFileLogging(false);
    SetTimeStampsSuppressed(false);
    // The sink holds a pointer to this fixture and must be taken out before the fixture is
    // destroyed.
    SetConsoleSink(nullptr, nullptr);
    SetLogFilePath("");
    SetWallClock(nullptr);
    // rmdir removes empty folders alone, so the file goes first.
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  // Static because the sink is a plain function pointer, with the fixture passed as context. The
  // lock is needed when two threads log at once.
  static void Sink(const char* piece, void* context) {
    LogTest* self = static_cast<LogTest*>(context);
    std::lock_guard<std::mutex> lock(self->piecesMutex_);
    self->pieces_.push_back(piece);
  }
  // Reads the pieces without the lock, so call it when no other thread is logging.
  std::string Console() {
    std::string all;
    for (const std::string& piece : pieces_) all += piece;
    return all;
  }
  std::string folder_;
  std::string path_;
  std::mutex piecesMutex_;
  std::vector<std::string> pieces_;
};

TEST_F(LogTest, LongMessageIsWrittenWholeInPiecesOf255) {
  std::string message(3000, 'x');
  // A changing letter every 100 characters makes a lost or swapped piece visible.
  for (size_t i = 0; i < message.size(); i += 100) message[i] = static_cast<char>('a' + i / 100 % 26);
  Print("%s", message.c_str());
  EXPECT_EQ(Console(), message + "\n");
  EXPECT_EQ(ReadFile(path_), message + "\n");
  // 3000 characters and the line break make 3001, which needs at least 12 pieces of 255.
  ASSERT_GE(pieces_.size(), 12u);
  for (const std::string& piece : pieces_) EXPECT_LE(piece.size(), kLogPieceSize);
}

TEST_F(LogTest, ConsoleCommandsAreDroppedOtherBracesKept) {
  struct Case {
    const char* why;
    const char* message;
    const char* output;
  };
  const Case cases[] = {
      {"colour push and pop", "{push:red}alarm{pop} done", "alarm done"},
      {"each listed command", "{set:lblue}a{clear}b{bgpush:white}c{bgset:red}d{bgpop}e{bgclear}f", "abcdef"},
      {"a JSON value stays", "value {\"a\": 1} end", "value {\"a\": 1} end"},
      {"unknown braced word stays", "{hello} world", "{hello} world"},
      {"unterminated brace stays", "open { and more", "open { and more"},
      {"command after kept braces", "{x}{pop}y", "{x}y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    pieces_.clear();
    std::remove(path_.c_str());
    // Unlike Print, PrintError adds no line break, so the output equals the expected text exactly.
    PrintError("%s", c.message);
    EXPECT_EQ(Console(), c.output);
    EXPECT_EQ(ReadFile(path_), c.output);
  }
}

TEST_F(LogTest, StampFromTheInjectedTime) {
  SetTimeStampsSuppressed(false);
  Print("hello %d", 5);
  EXPECT_EQ(ReadFile(path_), "[26/03/04@05:06:07] hello 5\n");
  EXPECT_EQ(Console(), "hello 5\n");  // the console has no stamp
  LocalTime now = GetLocalTime();
  EXPECT_EQ(now.year, 2026);
  // Months, days of the year and weekdays count from 0, with Sunday as weekday 0. March is 2, and
  // 4 March is 31 + 28 + 3 = 62.
  EXPECT_EQ(now.month, 2);
  EXPECT_EQ(now.day, 4);
  EXPECT_EQ(now.dayOfYear, 62);
  EXPECT_EQ(now.weekday, 3);
  // The injected clock gives whole seconds.
  EXPECT_EQ(now.milliseconds, 0);
}

TEST_F(LogTest, SwitchesOff) {
  SetFileLogging(false);
  Print("console only");
  EXPECT_EQ(Console(), "console only\n");
  // With file logging off, the file is not even created.
  EXPECT_FALSE(std::ifstream(path_).good());
  SetLogEnabled(false);
  Print("nothing");
  PrintError("nothing");
  EXPECT_EQ(Console(), "console only\n");
}

TEST_F(LogTest, UnopenableFileIsSkippedSilently) {
  // The folder in this path does not exist, so opening the file fails while the console still gets
  // the message.
  SetLogFilePath(folder_ + "/missing/log.txt");
  Print("still on the console");
  EXPECT_EQ(Console(), "still on the console\n");
}

TEST_F(LogTest, TwoThreadsWriteWholeMessages) {
  constexpr int kMessages = 200;
  auto writer = [](char letter) {
    // At 300 characters a message is longer than one piece, so another thread's text could land
    // between its pieces if the whole message were not kept together.
    std::string line(300, letter);
    for (int i = 0; i < kMessages; ++i) Print("%s", line.c_str());
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();
  std::istringstream file(ReadFile(path_));
  std::string line;
  int lines = 0;
  while (std::getline(file, line)) {
    ASSERT_EQ(line.size(), 300u);
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);  // no interleaving
    ++lines;
  }
  EXPECT_EQ(lines, 2 * kMessages);
}

}  // namespace
}  // namespace zkf
