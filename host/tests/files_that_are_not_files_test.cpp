// The readers of the documents folder against what may stand at a file's name: FIFOs, devices,
// sockets, links to them, and files larger than their format can hold.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_log.h"
#include "host/payment_queue.h"
#include "host/regular_file.h"
#include "host/scripted_host.h"

namespace kovo::host {
namespace {

namespace fs = std::filesystem;

// What the test puts at a file's name.
enum class Plant { kFifo, kLinkToZero, kLinkToFifo, kSocket, kFolder };

// The said text is compared with the whole refusal description in one test and searched for within
// log lines in another, so it must be the exact wording.
struct PlantCase {
  const char* why;
  Plant plant;
  const char* said;
};

// Links are followed, so the expected wording names what the link leads to and does not mention
// the link.
constexpr PlantCase kPlants[] = {
    {"a FIFO without a writer would block the open", Plant::kFifo, "is a FIFO, not a file"},
    {"/dev/zero would be read without end", Plant::kLinkToZero, "is a device, not a file"},
    {"a link to a FIFO is followed and refused", Plant::kLinkToFifo, "is a FIFO, not a file"},
    {"a socket", Plant::kSocket, "is a socket, not a file"},
    {"a folder", Plant::kFolder, "is a folder, not a file"},
};

class PlantedFiles : public ::testing::Test {
 protected:
  // The hook captures this and collects every logged line in the fixture. It is installed last and
  // the earlier hook is kept, to be put back in TearDown.
  void SetUp() override {
    char pattern[] = "/tmp/host_planted_XXXXXX";
    folder_ = mkdtemp(pattern);
    previousHook_ = SetLogHook([this](const char* line) { lines_.push_back(line); });
  }
  void TearDown() override {
    // Goes first, so that nothing logged from here on reaches a fixture about to be destroyed.
    SetLogHook(previousHook_);
    if (socket_ >= 0) ::close(socket_);
    fs::remove_all(folder_);
  }
  // Replaces whatever stands at the path with the asked kind of entry. The ASSERTs only leave this
  // function, not the test that called it.
  void PlantAt(const std::string& path, Plant plant) {
    // Removes a link itself and not its target, and an absent path is no error. The FIFO behind
    // kLinkToFifo has a name of its own and stays, so that kind can be planted just once per path
    // and test.
    fs::remove_all(path);
    switch (plant) {
      case Plant::kFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Plant::kLinkToZero:
        fs::create_symlink("/dev/zero", path);
        break;
      case Plant::kLinkToFifo:
        ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0600), 0);
        fs::create_symlink(path + ".fifo", path);
        break;
      case Plant::kSocket: {
        // The descriptor is kept in the fixture, because the socket needs closing separately from
        // the removal of its name.
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // Strictly less leaves room for a closing zero byte: copy does not add one, but the
        // address was zeroed above.
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        path.copy(address.sun_path, path.size());
        // Binding is what creates the socket's entry in the file system.
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        break;
      }
      case Plant::kFolder:
        fs::create_directory(path);
        break;
    }
  }
  // Counts lines and not occurrences: a line holding the text twice adds one.
  size_t LinesWith(const std::string& text) const {
    size_t count = 0;
    for (const std::string& line : lines_) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  std::string folder_;
  std::vector<std::string> lines_;
  LogHook previousHook_;
  // -1 means that no socket is open and there is nothing to close.
  int socket_ = -1;
};

TEST_F(PlantedFiles, OnlyRegularFilesAreReadAndTheRestIsRefusedAtOnce) {
  const std::string path = folder_ + "/file";
  for (const PlantCase& c : kPlants) {
    SCOPED_TRACE(c.why);
    PlantAt(path, c.plant);
    // Filled beforehand to show that a refusal empties the output instead of leaving the old
    // content.
    std::string text = "left over";
    RegularFileError error;
    EXPECT_FALSE(ReadRegularFile(path.c_str(), 1 << 20, &text, &error));
    EXPECT_EQ(error.refusal, FileRefusal::kNotRegular);
    EXPECT_EQ(DescribeRefusal(error), c.said);
    EXPECT_TRUE(text.empty());
  }
}

TEST_F(PlantedFiles, AFileIsReadUpToItsBoundAndRefusedBeyondIt) {
  const std::string path = folder_ + "/file";
  struct SizeCase {
    const char* why;
    size_t bytes;
    int64_t bound;
    bool read;
  };
  // The bound is inclusive, and -1 switches it off. With a bound of 16, a file of 16 bytes is read
  // and one of 17 refused.
  const SizeCase cases[] = {
      {"empty", 0, 16, true},
      {"exactly the bound", 16, 16, true},
      {"one byte over", 17, 16, false},
      {"no bound", 100000, -1, true},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(path);
    std::ofstream(path, std::ios::binary) << std::string(c.bytes, 'x');
    std::string text;
    RegularFileError error;
    EXPECT_EQ(ReadRegularFile(path.c_str(), c.bound, &text, &error), c.read);
    // A refused file yields nothing, not its first 16 bytes.
    EXPECT_EQ(text.size(), c.read ? c.bytes : 0u);
    EXPECT_EQ(error.refusal, c.read ? FileRefusal::kNone : FileRefusal::kTooLarge);
  }
  std::string text;
  RegularFileError error;
  // An absent name has its own refusal, so callers can tell it from something irregular standing
  // there.
  EXPECT_FALSE(ReadRegularFile((folder_ + "/none").c_str(), 16, &text, &error));
  EXPECT_EQ(error.refusal, FileRefusal::kMissing);
}

TEST_F(PlantedFiles, APaymentQueueFileThatIsNoFileIsRefusedOnceAndReplacedAtTheNextPurchase) {
  HostSettings settings;
  settings.withGraphics = false;
  ScriptedHost host(settings);
  const std::string path = folder_ + "/" + PaymentQueue::kFileName;
  for (const PlantCase& c : kPlants) {
    if (c.plant == Plant::kFolder) continue;  // a folder cannot be renamed over
    SCOPED_TRACE(c.why);
    // Earlier cases logged the same kinds of lines, so the list is emptied for the count of one to
    // belong to this case.
    lines_.clear();
    PlantAt(path, c.plant);
    PaymentQueue queue(host, folder_);
    EXPECT_TRUE(queue.GetUnfinished().empty());
    EXPECT_EQ(LinesWith(c.said), 1u);
    // The answer is scripted before the purchase, ready for the RunAlert call below.
    host.AnswerNextAlert(1);
    queue.Add({"com.vexmoor.cash50", "Cash", "$0.99"});
    int id = 0;
    AlertRequest alert;
    std::function<void(int)> answered;
    // No loop runs here, so the test does its work by hand: it takes the alert that Add queued,
    // runs it, and passes the chosen button to the callback that completes the purchase.
    ASSERT_TRUE(host.TakeQueuedAlert(&id, &alert, &answered));
    answered(host.RunAlert(alert));
    // A second queue on the same folder knows only what is on disk, so finding the purchase shows
    // that the planted entry was replaced by a readable file.
    PaymentQueue reopened(host, folder_);
    EXPECT_EQ(reopened.GetUnfinished().size(), 1u) << "the purchase is a plain file now";
    if (socket_ >= 0) ::close(socket_);
    // Reset after the close, so that TearDown does not close the same number again, which might by
    // then belong to another file.
    socket_ = -1;
  }
}

TEST_F(PlantedFiles, APaymentQueueFileOverItsBoundIsNotReadAndSaidOnce) {
  HostSettings settings;
  settings.withGraphics = false;
  ScriptedHost host(settings);
  const std::string path = folder_ + "/" + PaymentQueue::kFileName;
  // One byte past the bound, all line breaks.
  std::ofstream(path, std::ios::binary) << std::string(PaymentQueue::kMaxFileBytes + 1, '\n');
  PaymentQueue queue(host, folder_);
  EXPECT_TRUE(queue.GetUnfinished().empty());
  EXPECT_EQ(LinesWith("is larger than its format allows"), 1u);
  // The whole log is one line: the refusal comes without any report of damaged lines, as the
  // content is not parsed.
  EXPECT_EQ(lines_.size(), 1u);
}

TEST(PaymentQueueFile, DamagedLinesAreCountedAndSaidInOneLine) {
  char pattern[] = "/tmp/host_queue_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  PaymentQueue::Transaction good;
  good.state = PaymentQueue::State::kPurchased;
  good.id = "00000000000000ab0001";
  good.productId = "com.vexmoor.cash50";
  // A receipt repeats the product and the id of its purchase and ends with a time, joined by
  // colons.
  good.receipt = good.productId + ":" + good.id + ":1767000000";
  std::string text = PaymentQueue::FormatFile({good});
  // One good line followed by 200 bad ones: the good one must survive, and the bad ones share a
  // single log line.
  for (int i = 0; i < 200; ++i) text += "damaged line\n";
  std::ofstream(folder + "/" + PaymentQueue::kFileName, std::ios::binary) << text;
  std::vector<std::string> lines;
  const LogHook previous = SetLogHook([&lines](const char* line) { lines.push_back(line); });
  HostSettings settings;
  settings.withGraphics = false;
  ScriptedHost host(settings);
  PaymentQueue queue(host, folder);
  // The hook refers to a local list, and a failing ASSERT returns at once. Restoring the hook and
  // removing the folder before the checks keeps both from being skipped.
  SetLogHook(previous);
  fs::remove_all(folder);
  ASSERT_EQ(queue.GetUnfinished().size(), 1u);
  EXPECT_EQ(queue.GetUnfinished()[0].id, good.id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("is damaged: 200 lines dropped"), std::string::npos) << lines[0];
}

TEST(PaymentQueueFile, ALineIsAPurchaseOnlyWhenEachFieldIsWellFormed) {
  const std::string id = "00000000000000ab0001";
  const std::string product = "com.vexmoor.cash50";
  struct LineCase {
    const char* why;
    std::string line;
    bool kept;
  };
  // Rows vary one valid line, "id product product:id:time". The time 9999999999999999999 would fit
  // an unsigned 64-bit number but exceeds the signed maximum of 9223372036854775807, so the range
  // is that of int64_t. The last row is well formed but for its 600 trailing blanks.
  const LineCase cases[] = {
      {"a purchase", id + " " + product + " " + product + ":" + id + ":1767000000", true},
      {"time 0", id + " " + product + " " + product + ":" + id + ":0", true},
      {"a time of 26 digits", id + " " + product + " " + product + ":" + id + ":" + std::string(26, '9'), false},
      {"a time past 64 bits", id + " " + product + " " + product + ":" + id + ":9999999999999999999", false},
      {"a time that is no number", id + " " + product + " " + product + ":" + id + ":12a", false},
      {"no time", id + " " + product + " " + product + ":" + id + ":", false},
      {"a negative time", id + " " + product + " " + product + ":" + id + ":-5", false},
      {"the receipt of another purchase", id + " " + product + " " + product + ":ff:1", false},
      {"an id that is no hexadecimal", "xyz " + product + " " + product + ":xyz:1", false},
      {"a fourth field", id + " " + product + " " + product + ":" + id + ":1 more", false},
      {"an overlong line", id + " " + product + " " + product + ":" + id + ":1" + std::string(600, ' '), false},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.why);
    size_t damaged = 0;
    // One line goes in, so it must show up either as one purchase or as one damaged line, never as
    // both or neither.
    const auto purchases = PaymentQueue::ParseFile(c.line + "\n", &damaged);
    EXPECT_EQ(purchases.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(damaged, c.kept ? 0u : 1u);
  }
}

}  // namespace
}  // namespace kovo::host
