/*
 * Exercises address-book reading, the text-message and mail composers and the main-thread queue
 * against real files, a stub program and real threads. Answers arrive by callback into locals
 * captured by reference, so a test has to join the answering thread or drain the queue before it
 * reads the final value. The queue tests let their own thread play the main thread, and nothing
 * posted runs until that thread drains. Temporary folders keep files apart, and PATH, which the
 * whole process shares, is put back after a mail test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/contacts.h"
#include "host/host_loop.h"
#include "host/main_queue.h"
#include "host/scripted_host.h"

namespace kovo::host {
namespace {

// mkdtemp writes the chosen name over the X characters, so the pattern must be a writable array
// and not a string literal. The path copies the name before the array goes away. An empty path
// means failure; joined with a file name it would point into the working directory, so callers
// should check it first.
std::filesystem::path MakeTempFolder() {
  char pattern[] = "/tmp/host_contacts_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

// Makes one shell word. Inside single quotes only the single quote itself needs care: the word is
// closed, an escaped quote added, and the word opened again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

// The cases fill this by position, so the order of the members matters: {"Cy", "Ko", {...}, true,
// false, true} means folded, not broken, with CRLF. A new member belongs at the end.
struct CardSpec {
  std::string first, last;
  std::vector<std::string> emails;
  bool fold = false;
  bool broken = false;
  bool crlf = false;
  std::vector<std::string> phones = {};
};

// Escapes only the double quote and the backslash. Control characters pass through as they are,
// which JSON forbids inside a string, so card texts must not contain them.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// The cards as the JSON the python writer reads.
std::string CardsJson(const std::vector<CardSpec>& cards) {
  std::string json = "[";
  for (size_t i = 0; i < cards.size(); ++i) {
    const CardSpec& card = cards[i];
    json += i ? "," : "";
    json += "{\"first\":" + JsonText(card.first) + ",\"last\":" + JsonText(card.last) + ",\"emails\":[";
    for (size_t j = 0; j < card.emails.size(); ++j) json += (j ? "," : "") + JsonText(card.emails[j]);
    // The std::string around the first piece is needed: without it the line would start by adding
    // two character pointers, which does not compile.
    json += std::string("],\"fold\":") + (card.fold ? "true" : "false") + ",\"broken\":" +
            (card.broken ? "true" : "false") + ",\"crlf\":" + (card.crlf ? "true" : "false") + ",\"phones\":[";
    for (size_t j = 0; j < card.phones.size(); ++j) json += (j ? "," : "") + JsonText(card.phones[j]);
    json += "]}";
  }
  return json + "]";
}

// Each case travels as JSON in a shell argument to the python script, which writes the book that
// VCardAddressBook then reads back. The test needs python3 on PATH and KOVO_TEST_SOURCE_DIR set by
// the build.
TEST(VCardAddressBook, ReadsTheCardsPythonWrites) {
  struct Case {
    const char* why;
    std::vector<CardSpec> cards;
    std::vector<Contact> expected;
  } cases[] = {
      {"names and one address", {{"Ann", "Lee", {"ann@x.org"}}}, {{"Ann", "Lee", {"ann@x.org"}, {}}}},
      {"folded lines", {{"Bartholomew", "Longname", {"bartholomew.longname@example.com"}, true}},
       {{"Bartholomew", "Longname", {"bartholomew.longname@example.com"}, {}}}},
      {"folded with CRLF", {{"Cy", "Ko", {"a-very-long-address@example.org"}, true, false, true}},
       {{"Cy", "Ko", {"a-very-long-address@example.org"}, {}}}},
      {"several EMAIL lines, grouped or not", {{"Di", "", {"d1@x", "d2@x", "d3@x"}}}, {{"Di", "", {"d1@x", "d2@x", "d3@x"}, {}}}},
      {"no name", {{"", "", {"x@y", "y@z"}}}, {{"", "", {"x@y", "y@z"}, {}}}},
      {"a broken card is dropped, the next read", {{"Ed", "", {"e@x"}, false, true}, {"Fay", "", {"f@x"}}},
       {{"Fay", "", {"f@x"}, {}}}},
      {"TEL lines in book order, grouped or not, with their blanks and brackets",
       {{"Gil", "Ho", {}, false, false, false, {"(12) 34-56", "+49 30 1234", "555"}}},
       {{"Gil", "Ho", {}, {"(12) 34-56", "+49 30 1234", "555"}}}},
      {"addresses and numbers, folded",
       {{"Ida", "", {"ida@example.org"}, true, false, true, {"+1 (555) 010-9999 ext 42"}}},
       {{"Ida", "", {"ida@example.org"}, {"+1 (555) 010-9999 ext 42"}}}},
  };
  const std::filesystem::path folder = MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string path = (folder / "book.vcf").string();
    const std::string command = "python3 " + Quote(std::string(KOVO_TEST_SOURCE_DIR) + "/write_vcards.py") + " " +
                                Quote(path) + " " + Quote(CardsJson(c.cards));
    // A missing python3 or a failing script gives a nonzero status and stops the test here, before
    // a stale or absent book could look like a reader error.
    ASSERT_EQ(std::system(command.c_str()), 0);
    VCardAddressBook book(path);
    std::vector<Contact> contacts;
    ASSERT_EQ(book.ReadContacts(&contacts), AddressBookResult::Opened);
    // Must be an ASSERT, as the loop below indexes both lists with the same i. The broken-card
    // case writes two cards and expects one.
    ASSERT_EQ(contacts.size(), c.expected.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
      EXPECT_EQ(contacts[i].firstName, c.expected[i].firstName);
      EXPECT_EQ(contacts[i].lastName, c.expected[i].lastName);
      EXPECT_EQ(contacts[i].emails, c.expected[i].emails);
      EXPECT_EQ(contacts[i].phones, c.expected[i].phones);
    }
  }
  std::filesystem::remove_all(folder);
}

// An empty path and an absent file both count as unopenable, while a file of zero bytes does open
// and is reported as Empty.
TEST(VCardAddressBook, MissingOrEmptyBooks) {
  const std::filesystem::path folder = MakeTempFolder();
  std::vector<Contact> contacts;
  EXPECT_EQ(VCardAddressBook("").ReadContacts(&contacts), AddressBookResult::CannotOpen);
  EXPECT_EQ(VCardAddressBook((folder / "absent.vcf").string()).ReadContacts(&contacts), AddressBookResult::CannotOpen);
  // The unnamed stream is destroyed at the end of the statement, so the file exists and is closed
  // before the book reads it.
  std::ofstream((folder / "empty.vcf").string()) << "";
  EXPECT_EQ(VCardAddressBook((folder / "empty.vcf").string()).ReadContacts(&contacts), AddressBookResult::Empty);
  std::filesystem::remove_all(folder);
}

// The vCard book grants access at once on the calling thread; the scripted one answers from a
// thread of its own with what it was told.
TEST(AddressBookAccess, AnswersByBook) {
  // Optional, so that an answer of false can be told from no answer at all.
  std::optional<bool> granted;
  std::optional<std::string> error;
  std::thread::id answeredOn;
  auto answer = [&](bool g, std::optional<std::string> e) {
    granted = g;
    error = std::move(e);
    answeredOn = std::this_thread::get_id();
  };
  VCardAddressBook("").RequestAccess(answer);
  EXPECT_EQ(granted, true);
  EXPECT_EQ(answeredOn, std::this_thread::get_id());

  struct Case {
    bool granted;
    std::optional<std::string> error;
  } cases[] = {{true, std::nullopt}, {false, "denied"}, {false, std::nullopt}};
  for (const Case& c : cases) {
    ScriptedAddressBook book;
    book.SetAccess(c.granted, c.error);
    // Without the reset, the answer of the previous case could pass for this one.
    granted.reset();
    book.RequestAccess(answer);
    // The callback writes the captured locals on another thread; joining makes those writes
    // complete and visible before the checks read them.
    book.JoinAnswers();
    EXPECT_EQ(granted, c.granted);
    EXPECT_EQ(error, c.error);
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(book.GetAccessRequestCount(), 1);
  }
}

// The desktop cannot send text messages: no carrier, and a message composed anyway ends failed.
TEST(TextMessages, TheDesktopHasNone) {
  SetMainThreadToCurrent();
  NoTextMessageComposer composer;
  EXPECT_FALSE(composer.CanSendText());
  EXPECT_EQ(composer.CarrierName(), "");
  std::optional<TextMessageResult> result;
  composer.Compose({{"1"}, "b"}, [&](TextMessageResult r) { result = r; });
  EXPECT_FALSE(result.has_value());  // on the main queue
  DrainMainThreadQueue();
  EXPECT_EQ(result, TextMessageResult::Failed);
}

// A stub xdg-email on PATH records its arguments, one a line, and exits with the scripted code.
class XdgEmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = MakeTempFolder();
    ASSERT_FALSE(m_folder.empty());
    // The text is copied because a later setenv may invalidate the pointer getenv returned.
    const char* path = std::getenv("PATH");
    m_oldPath = path != nullptr ? path : "";
  }
  void TearDown() override {
    setenv("PATH", m_oldPath.c_str(), 1);
    std::filesystem::remove_all(m_folder);
  }
  // May be called again with another exit code: the script is overwritten, and PATH is built from
  // the saved value, so the folder is not prepended twice. Standing first, it hides an installed
  // xdg-email while other programs stay reachable.
  void InstallStub(int exitCode) {
    const std::filesystem::path stub = m_folder / "xdg-email";
    std::ofstream(stub.string()) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                 << Quote((m_folder / "argv.txt").string()) << "\nexit " << exitCode << "\n";
    // A file made by ofstream has no execute permission, and the stub could not be run without it.
    chmod(stub.c_str(), 0755);
    setenv("PATH", (m_folder.string() + ":" + m_oldPath).c_str(), 1);
  }
  // The stub writes its own path as the first line; only the file name is kept, since the folder
  // differs on each run. The list is empty if the stub never ran, and an argument with a line
  // break would show up as two lines.
  std::vector<std::string> RecordedArguments() {
    std::ifstream in((m_folder / "argv.txt").string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty()) lines[0] = std::filesystem::path(lines[0]).filename().string();
    return lines;
  }
  // Composes and drains the main queue until the result arrives.
  MailResult ComposeAndWait(XdgEmailComposer& composer, const MailMessage& message) {
    // -1 means no answer yet, which relies on no MailResult having a negative value.
    std::atomic<int> result{-1};
    composer.Compose(message, [&](MailResult r) { result = static_cast<int>(r); });
    while (result < 0) {
      DrainMainThreadQueue();
      std::this_thread::yield();
    }
    return static_cast<MailResult>(result.load());
  }
  std::filesystem::path m_folder;
  std::string m_oldPath;
};

TEST_F(XdgEmailTest, HandsTheMailToTheStubAndReadsItsExitStatus) {
  SetMainThreadToCurrent();
  const MailMessage message{{"a@x", "b@y"}, "S", "B", false};
  struct Case {
    const char* why;
    int exitCode;
    MailResult expected;
  } cases[] = {{"exit 0 is sent", 0, MailResult::Sent}, {"exit 1 failed", 1, MailResult::Failed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InstallStub(c.exitCode);
    XdgEmailComposer composer;
    EXPECT_TRUE(composer.CanSendMail());
    EXPECT_EQ(ComposeAndWait(composer, message), c.expected);
    // Options come first and the recipients last, in the order of the message.
    EXPECT_EQ(RecordedArguments(),
              (std::vector<std::string>{"xdg-email", "--subject", "S", "--body", "B", "a@x", "b@y"}));
  }
}

TEST_F(XdgEmailTest, WithoutTheProgramOnPathMailCannotBeSent) {
  // PATH now holds just the temporary folder, where no stub was installed, so the outcome does not
  // depend on what the machine has.
  setenv("PATH", m_folder.c_str(), 1);
  EXPECT_FALSE(XdgEmailComposer().CanSendMail());
}

TEST(MainQueue, TasksFromManyThreadsRunOnTheDrainingThreadInPostingOrder) {
  SetMainThreadToCurrent();
  constexpr int kThreads = 4;
  constexpr int kTasks = 1000;
  // One list per posting thread, without a lock, because the tasks that append to them are meant
  // to run on the draining thread alone.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> posters;
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<int> offMain{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, as the loop changes it while the thread runs.
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        PostToMainThread([&, t, i] {
          if (std::this_thread::get_id() != main) ++offMain;
          seen[t].push_back(i);
        });
      }
    });
  }
  // With all posters joined, a single drain has to find all 4 * 1000 = 4000 tasks.
  for (std::thread& poster : posters) poster.join();
  EXPECT_EQ(DrainMainThreadQueue(), size_t(kThreads * kTasks));
  EXPECT_EQ(offMain, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kTasks));
    // Order is checked within each poster only; how the four posters interleave is left open.
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

// A drain returns the number of tasks it ran. The first runs the outer task and leaves the inner
// one queued, so a task that keeps posting itself cannot hold a drain for ever.
TEST(MainQueue, TaskPostedByATaskWaitsForTheNextDrain) {
  SetMainThreadToCurrent();
  int runs = 0;
  PostToMainThread([&] {
    ++runs;
    PostToMainThread([&] { ++runs; });
  });
  EXPECT_EQ(DrainMainThreadQueue(), 1u);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(DrainMainThreadQueue(), 1u);
  EXPECT_EQ(runs, 2);
}

TEST(MainQueue, RunAndWaitRunsAtOnceOnTheMainThreadAndWaitsElsewhere) {
  SetMainThreadToCurrent();
  int value = 0;
  // On the main thread the call has to run the task directly: waiting for a drain would block the
  // one thread that drains.
  RunOnMainThreadAndWait([&] { value = 1; });
  EXPECT_EQ(value, 1);
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    RunOnMainThreadAndWait([&] { value = 2; });
    finished = true;
  });
  while (!finished) DrainMainThreadQueue();
  // The join comes after the draining loop, since the worker is blocked until its task has run
  // here. Joining first would leave both threads waiting.
  worker.join();
  EXPECT_EQ(value, 2);
}

class CountingApplication : public HostApplication {
 public:
  void OnEvent(const Event&) override {}
  void OnAlertAnswered(int, int) override {}
  // Stores the count before raising it, so two ticks leave {0, 1}.
  void OnDisplayLink() override { ticksSeenByTask.push_back(ticks++); }
  int ticks = 0;
  std::vector<int> ticksSeenByTask;
};

TEST(MainQueue, TheHostLoopDrainsBeforeEachTick) {
  HostSettings settings;
  settings.withGraphics = false;
  ScriptedHost host(settings);
  CountingApplication application;
  // Tells three outcomes apart: -1 if the task never ran, 0 if it ran before the first tick, 1 or
  // more if it ran later.
  int ranBeforeTick = -1;
  PostToMainThread([&] { ranBeforeTick = application.ticks; });
  LoopOptions options;
  options.maxFrames = 2;
  RunHostLoop(host, application, options);
  EXPECT_EQ(ranBeforeTick, 0);
}

}  // namespace
}  // namespace kovo::host
