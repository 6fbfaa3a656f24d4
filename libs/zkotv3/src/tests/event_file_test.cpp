/*
 * Checks the record files from both sides: what EventFileWriter leaves on disk, and what
 * EventFileReader makes of good and damaged files. Python code reads the writer's files and makes
 * the fixtures, so a format error shared by writer and reader cannot hide. A writer repairs its
 * file when it is constructed and appends afterwards, while a reader delivers records in turn
 * until the end or damage it cannot pass. Log lines are compared through LogCapture, whose Take
 * also empties it, so it is called before the step under test. The last test kills a separate
 * writer process again and again on one file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace zkotv3 {
namespace {

using testing::LogCapture;
using testing::ReadWithPython;
using testing::TestFolder;
using testing::WriteFixture;

// The exact text a record should hold, to compare with what Python unpacks.
std::string Text(const Event& event) {
  std::vector<uint8_t> bytes;
  event.Serialize(bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> ReadBytes(const TestFolder& folder, const std::string& name) {
  const std::string content = folder.Read(name);
  return std::vector<uint8_t>(content.begin(), content.end());
}

// The count tells events apart after reading back. Each call makes a new event with its own
// identifier, so a test that compares whole texts must keep the pointer or the text.
EventPtr Numbered(uint32_t number) {
  EventPtr event = NewEvent();
  event->SetType(51856);
  event->SetCount(number);
  return event;
}

TEST(EventFileWriterTest, PythonReadsWhatTheWriterWrites) {
  TestFolder folder;
  const std::string path = folder.File("Priority.bin");
  std::vector<std::string> texts;
  {
    EventFileWriter writer(path);
    ASSERT_TRUE(writer.IsGood());
    for (uint32_t n = 0; n < 3; ++n) {
      EventPtr event = Numbered(n);
      event->SetDataDouble("gt", 100000.3);
      texts.push_back(Text(*event));
      ASSERT_TRUE(writer.Write(event));
      // Compared after each write while the writer is still open: a record has to be in the file
      // when Write returns, not only after closing.
      EXPECT_EQ(writer.GetSize(), folder.Read("Priority.bin").size());
    }
  }
  const std::vector<uint8_t> bytes = ReadBytes(folder, "Priority.bin");
  // The checks below reach index 17: 8 header bytes, 8 bytes before the record's payload, and the
  // first two payload bytes.
  ASSERT_GT(bytes.size(), 18u);
  // Two little-endian 32-bit numbers: the magic number 0x00210688, then version 1.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{0x88, 0x06, 0x21, 0x00, 0x01, 0x00, 0x00, 0x00}));
  // The payload is a zlib stream, and 0x78 0xDA is the zlib header for the strongest compression
  // level.
  EXPECT_EQ(bytes[16], 0x78);
  EXPECT_EQ(bytes[17], 0xDA);
  // Starts as false so that a check which never sets it fails the test.
  bool whole = false;
  EXPECT_EQ(ReadWithPython(path, &whole), texts);
  EXPECT_TRUE(whole);
}

// Needs a file system that tells upper from lower case; elsewhere both names would be found.
TEST(EventFileWriterTest, FileNameKeepsItsSpelling) {
  TestFolder folder;
  EventFileWriter writer(folder.File("Stream.bin"));
  ASSERT_TRUE(writer.Write(Numbered(1)));
  EXPECT_TRUE(folder.Exists("Stream.bin"));
  EXPECT_FALSE(folder.Exists("stream.bin"));
}

// A header repeated in the middle would be taken for a record: its magic number would read as a
// payload length of 2,164,360 bytes, and nothing behind it could be reached.
TEST(EventFileWriterTest, ReopenedFileGetsNoSecondHeader) {
  TestFolder folder;
  const std::string path = folder.File("Stream.bin");
  WriteFixture(path, "three");
  EventFileWriter writer(path);
  EXPECT_EQ(writer.GetDroppedBytes(), 0u);
  EventPtr added = Numbered(3);
  ASSERT_TRUE(writer.Write(added));
  bool whole = false;
  const std::vector<std::string> texts = ReadWithPython(path, &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[3], Text(*added));
}

TEST(EventFileWriterTest, TornTailIsDroppedAndReported) {
  TestFolder folder;
  const std::string path = folder.File("Batched.bin");
  WriteFixture(path, "torn");
  const size_t tornSize = folder.Read("Batched.bin").size();
  ::testing::internal::CaptureStderr();
  // The repair and its message come from the constructor, so the capture of stderr has to begin
  // before this line.
  EventFileWriter writer(path);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(writer.IsGood());
  EXPECT_EQ(writer.GetDroppedBytes(), 13u);
  EXPECT_NE(said.find("Batched.bin: the 13 bytes after its last whole record are dropped"), std::string::npos) << said;
  EXPECT_EQ(folder.Read("Batched.bin").size(), tornSize - 13);  // whole again before any write
  EventPtr added = Numbered(9);
  ASSERT_TRUE(writer.Write(added));
  bool whole = false;
  const std::vector<std::string> texts = ReadWithPython(path, &whole);
  EXPECT_TRUE(whole);
  // The three whole records in front of the torn one are kept, and the new one follows them
  // directly.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[3], Text(*added));
}

TEST(EventFileWriterTest, DamagedFilesKeepTheirWholeRecords) {
  struct Case {
    const char* kind;
    size_t kept;
  };
  // The number kept is that of the whole records before the first damage. With a wrong magic
  // number nothing in the file counts as a record, so the file starts anew and holds just the
  // added event.
  const Case cases[] = {{"flipped", 1}, {"wrong_magic", 0}, {"huge_length", 1}, {"three", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TestFolder folder;
    const std::string path = folder.File("Stream.bin");
    WriteFixture(path, c.kind);
    EventFileWriter writer(path);
    ASSERT_TRUE(writer.Write(Numbered(7)));
    bool whole = false;
    EXPECT_EQ(ReadWithPython(path, &whole).size(), c.kept + 1);
    EXPECT_TRUE(whole);
  }
}

TEST(EventFileWriterTest, BatchIsOneCommitAndRewriteKeepsOneRecord) {
  TestFolder folder;
  const std::string path = folder.File("Stream.bin");
  EventFileWriter writer(path);
  std::vector<EventPtr> batch;
  for (uint32_t n = 0; n < 100; ++n) batch.push_back(Numbered(n));
  ASSERT_TRUE(writer.WriteBatch(batch));
  bool whole = false;
  EXPECT_EQ(ReadWithPython(path, &whole).size(), 100u);
  // Goes through the same open writer: the 100 records are replaced, not followed, by the single
  // new one.
  ASSERT_TRUE(writer.Rewrite(Numbered(5)));
  const std::vector<std::string> texts = ReadWithPython(path, &whole);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("\"count\":5"), std::string::npos);
}

TEST(EventFileWriterTest, CapRefusesTheWriteAndKeepsTheFile) {
  TestFolder folder;
  LogCapture log(folder);
  const std::string path = folder.File("Stream.bin");
  EventFileWriter writer(path, 400);
  int written = 0;
  while (writer.Write(Numbered(static_cast<uint32_t>(written)))) ++written;
  // The loop ended with the first refused write. At least one event must have fitted, or the
  // comparison of the file before and after would prove nothing.
  ASSERT_GT(written, 0);
  const std::string before = folder.Read("Stream.bin");
  EXPECT_LE(before.size(), 400u);
  // The write that ended the loop has logged its refusal too; taking it away leaves exactly one
  // line for the next attempt.
  log.Take();
  EXPECT_FALSE(writer.Write(Numbered(99)));
  EXPECT_EQ(log.Take(), std::vector<std::string>{msg::kManagerCannotStore});
  EXPECT_EQ(folder.Read("Stream.bin"), before);
  // A refusal does not spoil the writer: once the cap is raised, the same object accepts the next
  // event.
  writer.SetCap(kDefaultRecordFileCap);
  EXPECT_TRUE(writer.Write(Numbered(99)));
}

// A record file never passes its writer's cap, so one that does is no record file of ours: it is
// refused unread (none of its records taken), said, and the writer starts it again empty; the
// reader refuses it too.
TEST(EventFileWriterTest, AFileOverTheCapIsRefusedUnreadAndStartedAgain) {
  TestFolder folder;
  const std::string path = folder.File("Stream.bin");
  {
    // The inner block ends this writer before the test changes the file behind its back.
    EventFileWriter writer(path, 400);
    ASSERT_TRUE(writer.Write(Numbered(1)));
    ASSERT_TRUE(writer.Write(Numbered(2)));
  }
  const std::string records = folder.Read("Stream.bin");
  // Also keeps the subtraction below from wrapping, since the sizes are unsigned.
  ASSERT_LT(records.size(), 400u);
  {
    // Whole records first, then bytes up to one past the cap.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    // Brings the file to 401 bytes, the smallest size that is over the cap: 300 bytes of records
    // would get 101 zero bytes.
    const std::string padding(401 - records.size(), '\0');
    std::fwrite(padding.data(), 1, padding.size(), file);
    std::fclose(file);
  }
  ::testing::internal::CaptureStderr();
  // The reader must come before the writer, whose constructor empties the file.
  EventFileReader reader(path, 400);
  EXPECT_FALSE(reader.IsGood()) << "the reader refuses it";
  EventFileWriter writer(path, 400);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(writer.IsGood());
  EXPECT_NE(said.find("is larger than its format allows (401 bytes, at most 400)"), std::string::npos) << said;
  EXPECT_NE(said.find("is dropped and started again empty"), std::string::npos) << said;
  // The count covers the whole file, including the two records that were intact.
  EXPECT_EQ(writer.GetDroppedBytes(), 401u);
  // Not even a header is left; it comes with the next write, which is why Python can read the file
  // again below.
  EXPECT_EQ(folder.Read("Stream.bin"), "");
  ASSERT_TRUE(writer.Write(Numbered(3)));
  bool whole = false;
  const std::vector<std::string> texts = ReadWithPython(path, &whole);
  ASSERT_EQ(texts.size(), 1u) << "none of the refused file's records was taken";
  EXPECT_NE(texts[0].find("\"count\":3"), std::string::npos);
}

TEST(EventFileWriterTest, FailedCommitIsReportedAndChangesNothing) {
  TestFolder folder;
  LogCapture log(folder);
  // The folder "missing" does not exist, so the file cannot be created. Construction still
  // succeeds, because a path without a file is simply an empty start, and the failure appears at
  // the first commit.
  EventFileWriter writer(folder.File("missing/Stream.bin"));
  ASSERT_TRUE(writer.IsGood());  // nothing there yet to read
  log.Take();
  EXPECT_FALSE(writer.Write(Numbered(1)));
  EXPECT_EQ(log.Take(), std::vector<std::string>{msg::kWriterData});
  EXPECT_EQ(writer.GetSize(), 0u);
  // Only the first Close answers true; after it the writer is finished and refuses further events.
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(writer.Write(Numbered(1)));
}

// Each row: a fixture python wrote, what ReadNext answers in turn, and the log lines of the pass.
TEST(EventFileReaderTest, ResultsAndLogLines) {
  // The numbers are zlib's result codes: -3 is Z_DATA_ERROR for bytes that are no valid stream, -4
  // is Z_MEM_ERROR, here the answer to a record that inflates too far.
  const std::string zlibData = std::string(msg::kUtilsZlibStream) + "-3";
  const std::string zlibMemory = std::string(msg::kUtilsZlibStream) + "-4";
  struct Case {
    const char* kind;
    std::vector<bool> results;
    std::vector<std::string> messages;
    // For each record, whether the event really carries its content. The list may be shorter than
    // the results; answers past its end are checked for true or false only.
    std::vector<bool> filled;
  };
  // A true answer means that a record was passed, not that the event was filled: in "not_zlib" the
  // second record yields true and leaves the event as it was. A wrong checksum, an impossible
  // length or a bomb ends the reading instead. A torn tail ends it without any log line, just like
  // a regular end.
  const Case cases[] = {
      {"empty", {false}, {msg::kReaderMagicRead}, {}},
      {"wrong_magic", {false}, {msg::kReaderMagic, msg::kReaderBorked}, {}},
      {"version2", {false}, {msg::kReaderVersion, msg::kReaderBorked}, {}},
      {"three", {true, true, true, false}, {}, {true, true, true}},
      {"torn", {true, true, true, false}, {}, {true, true, true}},
      {"flipped", {true, false}, {msg::kReaderChecksum}, {true}},
      {"not_zlib", {true, true, false}, {zlibData, msg::kReaderUnzip}, {true, false}},
      {"huge_length", {true, false}, {msg::kReaderData}, {true}},
      {"bomb", {true, false}, {zlibMemory}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TestFolder folder;
    LogCapture log(folder);
    const std::string path = folder.File("Stream.bin");
    WriteFixture(path, c.kind);
    // Drops whatever was logged before, so that the comparison sees the reader's lines alone.
    log.Take();
    EventFileReader reader(path);
    for (size_t i = 0; i < c.results.size(); ++i) {
      EventPtr event = NewEvent();
      ASSERT_EQ(reader.ReadNext(event), c.results[i]) << "record " << i;
      if (i < c.filled.size()) {
        EXPECT_EQ(event->GetCount() == 0 && event->GetDataUint("n") == i, c.filled[i]) << "record " << i;
        // The type is checked as well because the fixture's first record has number 0, which an
        // event without that member may also answer.
        EXPECT_EQ(event->GetType() == 51856, c.filled[i]);
      }
    }
    EXPECT_EQ(log.Take(), c.messages);
  }
}

TEST(EventFileReaderTest, MissingFileAndReadingOnAfterTheEnd) {
  TestFolder folder;
  LogCapture log(folder);
  EventFileReader missing(folder.File("none.bin"));
  EXPECT_FALSE(missing.IsGood());
  EXPECT_FALSE(missing.ReadNext(NewEvent()));
  // The order of the lines is part of the check; they come from the construction and the one
  // ReadNext together.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{msg::kReaderFailbit, msg::kReaderNotGood, msg::kReaderBorked}));

  WriteFixture(folder.File("three.bin"), "three");
  log.Take();
  EventFileReader reader(folder.File("three.bin"));
  while (reader.ReadNext(NewEvent())) {
  }
  // Arriving at the end is silent, as the row "three" above shows. It is this further call, after
  // the false that ended the loop, that logs.
  EXPECT_FALSE(reader.ReadNext(NewEvent()));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{msg::kReaderFailbit, msg::kReaderNotGood}));
}

TEST(EventFileReaderTest, FileCutAtEveryOffset) {
  TestFolder folder;
  WriteFixture(folder.File("three.bin"), "three");
  const std::vector<uint8_t> full = ReadBytes(folder, "three.bin");
  std::vector<size_t> recordEnds;
  // Finds where each record ends, without the reader: after the 8 header bytes come 4 length
  // bytes, 4 more bytes and the payload. A payload of 100 bytes starting its record at 8 would end
  // it at 116. The copy avoids an unaligned read and takes the length in the host's byte order, so
  // the host must be little-endian like the file.
  for (size_t offset = 8; offset < full.size();) {
    uint32_t length;
    std::memcpy(&length, full.data() + offset, 4);
    offset += 8 + length;
    recordEnds.push_back(offset);
  }
  ASSERT_EQ(recordEnds.size(), 3u);
  LogCapture log(folder);
  // The full size is left out, so the third record is cut in each round and at most two can be
  // delivered.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    log.Take();
    EventFileReader reader(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    size_t delivered = 0;
    EventPtr event = NewEvent();
    while (reader.ReadNext(event)) {
      EXPECT_EQ(event->GetDataUint("n"), delivered);
      ++delivered;
      // A new event for each record, so that members of the previous one cannot stand in for
      // missing ones.
      event = NewEvent();
    }
    size_t whole = 0;
    // A cut exactly at a record's end leaves that record whole, hence "at or before".
    for (size_t end : recordEnds) whole += end <= cut ? 1 : 0;
    EXPECT_EQ(delivered, whole);
    const std::vector<std::string> messages = log.Take();
    // With fewer than 4 bytes the magic number cannot be read, with 4 to 7 the version cannot.
    // From 8 on the header is complete and a partial record is an expected state, which stays
    // silent.
    if (cut < 4) {
      EXPECT_EQ(messages, std::vector<std::string>{msg::kReaderMagicRead});
    } else if (cut < 8) {
      EXPECT_EQ(messages, std::vector<std::string>{msg::kReaderVersionRead});
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

// A process writing numbered events is killed at seeded random moments; after every kill the file
// reads to its end without a damaged record and its numbers run on from 0, covering every number the
// writer reported as written.
TEST(EventFileWriterTest, KilledWriterLeavesWholeRecords) {
  TestFolder folder;
  const std::string path = folder.File("Stream.bin");
  // The fixed seed gives the same series of line counts on each run; the exact instant of a kill
  // still varies.
  std::mt19937 random(96);
  std::uniform_int_distribution<int> linesBeforeKill(0, 40);
  // Below any real number, so that a round in which nothing was reported yet asks for no record at
  // all.
  int highestReported = -1;
  for (int kill = 0; kill < 30; ++kill) {
    SCOPED_TRACE(kill);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child only rearranges its descriptors and becomes the writer program, with the pipe as
    // its standard output. If that fails it leaves through _exit, or a second copy of the test run
    // would go on in the child. The parent must close its own write end, or its reads would never
    // see the end of the pipe.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      ::alarm(2);  // each run ends within 2 s even if the test stopped reading
      ::execl(ZKOTV3_KILL_WRITER, ZKOTV3_KILL_WRITER, path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Kills land after a seeded number of reported writes, at whatever step the writer is then in.
    const int wanted = linesBeforeKill(random);
    // Holds the unfinished line between reads: "12\n1" followed by "3\n" gives 12 and then 13.
    std::string pending;
    int lines = 0;
    char buffer[256];
    while (lines < wanted) {
      const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
      // The writer ended by itself or the read failed; the checks below still apply to what it
      // left.
      if (got <= 0) break;
      pending.append(buffer, static_cast<size_t>(got));
      size_t newline;
      while ((newline = pending.find('\n')) != std::string::npos) {
        highestReported = std::max(highestReported, std::stoi(pending.substr(0, newline)));
        pending.erase(0, newline + 1);
        ++lines;
      }
    }
    ::kill(child, SIGKILL);
    // Numbers the writer reported after the wanted ones were written too.
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) pending.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    // A last line without its newline is not counted, since the kill may have cut the number: "12"
    // could be the start of 123.
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      highestReported = std::max(highestReported, std::stoi(pending.substr(0, newline)));
      pending.erase(0, newline + 1);
    }
    // Waiting ensures that the process is gone, and can no longer change the file, before Python
    // reads it.
    int status = 0;
    ::waitpid(child, &status, 0);

    bool whole = false;
    // The file is kept from round to round, so each new writer has to repair it and go on with the
    // next number.
    const std::vector<std::string> texts = ReadWithPython(path, &whole);
    ASSERT_TRUE(whole);
    for (size_t i = 0; i < texts.size(); ++i) {
      // The closing brace ends the number; without it, 1 would also be found in 12.
      ASSERT_NE(texts[i].find("\"count\":" + std::to_string(i) + "}"), std::string::npos) << texts[i];
    }
    // Numbers start at 0, so a report of 7 demands at least 8 records. More are allowed: a write
    // can be complete while its report was still to come.
    EXPECT_GT(static_cast<int>(texts.size()), highestReported);
  }
  // If the writer program never ran, the checks in the loop could pass on nothing; this one could
  // not.
  EXPECT_GT(highestReported, 0);
}

}  // namespace
}  // namespace zkotv3
