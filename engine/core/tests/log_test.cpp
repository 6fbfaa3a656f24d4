/*
 * Checks the logger from its text buffer up to the start and end of the whole system. Nodes keep
 * links on both sides, channels and sinks join each other on construction when the sink's filter
 * accepts the channel, and Emit formats a record for each linked sink and adds up what their Write
 * calls return. The nodes, the shown level, the allocation hooks and the default formatter belong
 * to the process. Tests therefore depend on what is alive around them, and those that change the
 * shown level put it back.
 */
#include "engine/core/log.h"
#include "engine/core/refused_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kovo::log {
namespace {

// A sink that keeps its lines (terminator bytes included) and answers 1 per line.
class CaptureSink : public Sink {
 public:
  explicit CaptureSink(const Fields& filter = Fields{}) : Sink(filter) {}
  int Write(const Text& line) override {
    // Copies by length and not up to the first zero, so that a terminator counted as part of the
    // line remains visible to the checks.
    lines.emplace_back(line.CStr(), line.Length());
    // Emit sums these answers, so its result in the tests below is the number of deliveries.
    return 1;
  }
  std::vector<std::string> lines;
};

std::string Str(const Text& text) {
  // A text without a buffer has a null CStr(), which std::string must not be given.
  return text.CStr() == nullptr ? std::string() : std::string(text.CStr(), text.Length());
}

// ---- Text

TEST(LogText, SetIntWritesDecimalDigits) {
  struct Case {
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"}, {7, "7"}, {-45, "-45"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"},
  };
  for (const Case& c : cases) {
    Text text;
    // Room for the longest value: "-2147483648" has 11 characters and the terminator makes 12.
    text.Reserve(12);
    EXPECT_EQ(text.SetInt(c.value), static_cast<int>(strlen(c.text))) << c.text;
    EXPECT_EQ(Str(text), c.text);
  }
  Text tooSmall;
  tooSmall.Reserve(8);
  // Eight bytes would hold "5" easily, yet the call refuses. The room it wants does not follow the
  // value, so callers must reserve for the longest number.
  EXPECT_EQ(tooSmall.SetInt(5), -1);
}

TEST(LogText, AppendStopsAtTheBufferEnd) {
  Text text;
  ASSERT_EQ(text.Reserve(16), 16u);
  // Append returns the new length, not the number of bytes added. One of the 16 bytes is kept for
  // the terminator, so a 20-byte text is cut after 15.
  EXPECT_EQ(text.Append("abcdefghijklmnopqrst"), 15u);
  EXPECT_STREQ(text.CStr(), "abcdefghijklmno");
  EXPECT_EQ(text.AppendChar('x'), 15u);
  EXPECT_EQ(text.Append(static_cast<const char*>(nullptr)), 15u);

  Text none;
  // Append does not allocate a buffer by itself; without a Reserve the text stays invalid and the
  // bytes are dropped.
  EXPECT_EQ(none.Append("abc"), 0u);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.CStr(), nullptr);
}

TEST(LogText, ReserveRewindClearAndAssign) {
  Text text;
  text.Reserve(32);
  text.Append("hello");
  // Rewind sets the length to 0 and keeps the buffer, whereas Clear and Reserve(0) give the buffer
  // up and make the text invalid.
  text.Rewind();
  EXPECT_EQ(text.Length(), 0u);
  EXPECT_EQ(text.Capacity(), 32u);
  EXPECT_EQ(text.ReserveDefault(), 32u);
  text.Append("again");

  Text copy;
  EXPECT_EQ(copy.Assign(text), 5u);
  EXPECT_STREQ(copy.CStr(), "again");
  Text empty;
  // Assigning a text that has no buffer answers 0 and changes nothing, so it cannot be used to
  // empty the target.
  EXPECT_EQ(copy.Assign(empty), 0u);
  EXPECT_STREQ(copy.CStr(), "again");

  EXPECT_EQ(text.Reserve(0), 0u);
  EXPECT_FALSE(text.IsValid());
  copy.Clear();
  EXPECT_FALSE(copy.IsValid());
}

TEST(LogText, AttachBorrowsTheBytes) {
  static const char kBytes[] = "abc";
  Text text;
  // The text points at the caller's bytes without copying them, so those bytes have to outlive it
  // or the next Assign or Clear.
  EXPECT_EQ(text.Attach(kBytes, nullptr), 3u);
  EXPECT_EQ(text.CStr(), kBytes);
  EXPECT_EQ(text.Length(), 3u);
  // Full: nothing can be appended to borrowed bytes.
  EXPECT_EQ(text.Append("more"), 3u);
  // Assigning a text of the same size takes a buffer of its own instead of writing the bytes.
  Text other;
  other.Reserve(8);
  other.Append("xyz");
  EXPECT_EQ(text.Assign(other), 3u);
  EXPECT_STREQ(text.CStr(), "xyz");
  EXPECT_NE(text.CStr(), kBytes);
  text.Attach(kBytes, nullptr);
  text.Clear();  // would crash under the sanitizers if it released the static bytes
  EXPECT_STREQ(kBytes, "abc");
}

TEST(LogText, FindAndReverse) {
  Text text, part, none;
  text.Reserve(32);
  text.Append("subnet.io");
  part.Reserve(8);
  part.Append("net");
  EXPECT_EQ(text.Find(part), 3);
  part.Rewind();
  part.Append("xyz");
  EXPECT_EQ(text.Find(part), -1);
  // A text without a buffer is not found anywhere and nothing is found in it, unlike the usual
  // rule that an empty text matches at 0.
  EXPECT_EQ(text.Find(none), -1);
  EXPECT_EQ(none.Find(part), -1);
  // Both ends are included: positions 0 to 2 turn "sub" into "bus". A range that leaves the text
  // is ignored as a whole and not shortened.
  text.Reverse(0, 2);
  EXPECT_STREQ(text.CStr(), "busnet.io");
  text.Reverse(3, 100);  // out of range: unchanged
  EXPECT_STREQ(text.CStr(), "busnet.io");
}

TEST(LogText, PrintfTakesASecondRoundForLongText) {
  Text text;
  std::string longArgument(500, 'q');
  EXPECT_EQ(text.Printf("<%s>", longArgument.c_str()), 502);
  EXPECT_EQ(Str(text), "<" + longArgument + ">");
  // Printf replaces the earlier content, where Append would add to it.
  EXPECT_EQ(text.Printf("%d-%d", 12, 34), 5);
  EXPECT_STREQ(text.CStr(), "12-34");
  // An empty result is a success with length 0; failure is reported as -1.
  EXPECT_EQ(text.Printf("%s", ""), 0);
  EXPECT_EQ(text.Printf("%s", ""), 0);
}

std::atomic<int> g_failingAllocations{0};
// The hooks are plain function pointers and can carry no state, which is why the counters are
// globals.
void* FailingAllocate(size_t) {
  ++g_failingAllocations;
  return nullptr;
}

TEST(LogText, PrintfFailsInsteadOfAbortingWhenOutOfMemory) {
  Text text;
  // Gives the text a buffer from the normal allocator first, so the failure below meets a text
  // that already holds something.
  text.Printf("kept %d", 1);
  Hooks failing{&FailingAllocate, &free};
  SetAllocationHooks(&failing);
  g_failingAllocations = 0;
  int result = text.Printf("value %d", 42);
  // The default hooks return before the checks, so that nothing after this point allocates through
  // the failing one.
  SetAllocationHooks(nullptr);
  EXPECT_EQ(result, -1);
  EXPECT_GE(g_failingAllocations.load(), 1);
  // The earlier "kept 1" is gone after the failure. A caller cannot fall back on the previous
  // content.
  EXPECT_FALSE(text.IsValid());
  // The text works again once memory is back.
  EXPECT_EQ(text.Printf("value %d", 42), 8);
}

std::atomic<int> g_countedAllocations{0};
std::atomic<int> g_countedReleases{0};
void* CountingAllocate(size_t size) {
  ++g_countedAllocations;
  return malloc(size);
}
void CountingRelease(void* block) {
  ++g_countedReleases;
  free(block);
}

TEST(LogText, BlocksGoBackToTheHooksTheyCameFrom) {
  Hooks counting{&CountingAllocate, &CountingRelease};
  g_countedAllocations = 0;
  g_countedReleases = 0;
  auto* before = new Text;  // made with malloc
  before->Reserve(16);
  SetAllocationHooks(&counting);
  auto* during = new Text;
  during->Reserve(16);
  SetAllocationHooks(nullptr);
  // Each block remembers the release function that was current when it was made. Releasing through
  // whichever hooks are set now would mix allocators as soon as the hooks change during a text's
  // life.
  delete before;  // released through free, not the counting hook
  EXPECT_EQ(g_countedReleases.load(), 0);
  delete during;
  // One text with its reserved buffer accounts for two blocks, and both return through the
  // counting hook even though that hook is no longer set.
  EXPECT_EQ(g_countedAllocations.load(), 2);
  EXPECT_EQ(g_countedReleases.load(), 2);
}

// ---- Nodes

TEST(LogNode, ConnectLinksBothSidesOnce) {
  Node sender, receiver;
  EXPECT_TRUE(sender.Connect(&receiver));
  EXPECT_TRUE(sender.Targets().Contains(&receiver));
  EXPECT_TRUE(receiver.Senders().Contains(&sender));
  EXPECT_EQ(sender.Targets().Size(), 1u);
  EXPECT_EQ(receiver.Senders().Size(), 1u);
  // A link that exists is refused from either side, so neither set gains a second entry and one
  // removal is enough.
  EXPECT_FALSE(sender.Connect(&receiver));
  EXPECT_FALSE(receiver.AddSender(&sender));
  EXPECT_EQ(receiver.Senders().Size(), 1u);

  // Removing the link at the receiver also clears it at the sender, which leaves the following
  // Disconnect nothing to do.
  EXPECT_TRUE(receiver.RemoveSender(&sender));
  EXPECT_FALSE(sender.Targets().Contains(&receiver));
  EXPECT_FALSE(sender.Disconnect(&receiver));
}

TEST(LogNode, DestroyedNodeLeavesNoLinkBehind) {
  Node sender;
  {
    Node receiver;
    sender.Connect(&receiver);
    EXPECT_TRUE(GetAllNodes()->Contains(&receiver));
  }
  EXPECT_EQ(sender.Targets().Size(), 0u);
  auto* receiver = new Node;
  sender.Connect(receiver);
  delete receiver;
  // The pointer serves only as a key to search for after the delete; nothing reads through it.
  EXPECT_FALSE(GetAllNodes()->Contains(receiver));
  EXPECT_EQ(sender.Targets().Size(), 0u);
}

TEST(LogNode, ConnectAllAndRegister) {
  NodeSet set;
  Node a, b, sender;
  set.Insert(&a);
  set.Insert(&b);
  EXPECT_TRUE(sender.ConnectAll(set));
  // Returns false when no new link was made, as with both nodes already connected.
  EXPECT_FALSE(sender.ConnectAll(set));
  EXPECT_EQ(sender.Targets().Size(), 2u);
  sender.DisconnectAll(set);
  EXPECT_EQ(a.Senders().Size(), 0u);

  // The set contains a itself, so of its two nodes only b becomes a sender.
  a.AddSendersAll(set);  // skips itself
  EXPECT_EQ(a.Senders().Size(), 1u);
  a.RemoveSendersAll(set);
  EXPECT_EQ(b.Targets().Size(), 0u);

  sender.Register();
  EXPECT_TRUE(GetRegisteredNodes()->Contains(&sender));
  EXPECT_TRUE(GetChannels()->Contains(&sender));
}

// ---- Level names and line assembly

TEST(LogLine, LevelNamesGoByRanges) {
  struct Case {
    int32_t level;
    const char* name;
  };
  const Case cases[] = {
      {-3, "none"},     {0, "none"},      {1, "emergency"}, {8, "emergency"}, {9, "alert"},
      {16, "alert"},    {17, "critical"}, {24, "critical"}, {25, "error"},    {32, "error"},
      {33, "warning"},  {40, "warning"},  {41, "info"},     {72, "info"},     {73, "debug"},
      {80, "debug"},    {81, "unknown"},  {88, "unknown"},
  };
  for (const Case& c : cases) EXPECT_STREQ(LevelName(c.level), c.name) << c.level;
}

TEST(LogLine, OptionalPartsComeInTheirOrder) {
  struct Case {
    const char* why;
    Fields fields;
    bool terminate;
    std::string line;
  };
  // Designated initialisers must follow the order in which Fields declares its members. The rows
  // also show that the line feed belongs to the message: a record with just a context and category
  // ends in a space.
  const Case cases[] = {
      {"nothing set, terminated", {}, true, std::string(1, '\0')},
      {"nothing set", {}, false, ""},
      {"source, level and message", {.level = 30, .source = "net", .message = "lost"}, true,
       std::string("net:error: lost\n") + '\0'},
      {"every part",
       {.level = 41, .source = "S", .value = -7, .context = "ctx", .category = "cat",
        .message = "m"},
       false, "S:-7: info: {ctx} [cat] m\n"},
      {"negative value alone", {.value = -45}, false, "-45: "},
      {"level 88 is no level", {.level = kNoLevel, .message = "x"}, false, "x\n"},
      {"level 0 is shown", {.level = 0, .message = "x"}, false, "none: x\n"},
      {"context and category", {.context = "a", .category = "b"}, false, "{a} [b] "},
      {"time is not shown", {.message = "t", .time = 5.0}, false, "t\n"},
  };
  LineFormatter formatter;
  for (const Case& c : cases) {
    Channel channel(c.fields);
    CaptureSink sink;
    // With termination on, the zero byte counts in the line's length, so even an empty record has
    // length 1.
    sink.SetTerminate(c.terminate);
    const Text* line = formatter.Format(channel, sink);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Str(*line), c.line) << c.why;
  }
}

TEST(LogLine, TimeStampComesAfterTheValue) {
  LineFormatter formatter;
  formatter.SetTimeStamp(true);
  Channel channel(Fields{.level = 80, .source = "S", .value = 3, .message = "m"});
  CaptureSink sink;
  sink.SetTerminate(false);
  std::string line = Str(*formatter.Format(channel, sink));
  // The string compared against is the line with an empty stamp. Being longer than that proves the
  // stamp has content without fixing its format.
  ASSERT_GT(line.size(), std::string("S:3: : debug: m\n").size());
  EXPECT_EQ(line.rfind("S:3: ", 0), 0u);
  EXPECT_NE(line.find(": debug: m\n"), std::string::npos);
}

TEST(LogLine, LongLinesAreCutAtTheBuffer) {
  LineFormatter formatter;
  Channel channel(Fields{});
  channel.Printf("%s", std::string(20000, 'x').c_str());
  CaptureSink sink;
  const Text* line = formatter.Format(channel, sink);
  EXPECT_EQ(line->Length(), LineFormatter::kLineSize - 1);
  // Equal lengths mean that no zero byte was counted inside the line. The cut drops the line feed
  // and the terminator byte together with the surplus text.
  EXPECT_EQ(strlen(line->CStr()), LineFormatter::kLineSize - 1);
}

// ---- Channels, sinks and filters

TEST(LogFilter, LevelDecidesWhichSinksAChannelReaches) {
  CaptureSink any;                            // level 88: no level, lets all through
  CaptureSink debug(Fields{.level = 80});
  CaptureSink warnings(Fields{.level = 40});
  // A sink's level is an upper bound, and smaller numbers are more severe. Level 80 passes the
  // bound of 80 and fails the bound of 40, already when the channel is constructed.
  Channel channel(Fields{.level = 80, .context = "level-test"});
  EXPECT_TRUE(channel.Targets().Contains(&any));
  EXPECT_TRUE(channel.Targets().Contains(&debug));
  EXPECT_FALSE(channel.Targets().Contains(&warnings));
  EXPECT_FALSE(warnings.Senders().Contains(&channel));

  channel.Printf("hello %d", 1);
  // The count takes in every sink linked to the channel, so an unfiltered sink left alive by
  // another test would raise it.
  EXPECT_EQ(channel.Emit(), 2);
  ASSERT_EQ(any.lines.size(), 1u);
  EXPECT_EQ(any.lines[0], std::string("debug: {level-test} hello 1\n") + '\0');
  EXPECT_EQ(debug.lines.size(), 1u);
  EXPECT_TRUE(warnings.lines.empty());
}

TEST(LogFilter, SinkMadeAfterTheChannelConnectsToo) {
  Channel channel(Fields{.level = 80, .context = "late"});
  // Linking works in either order of construction: a new sink looks at the channels that exist, as
  // a new channel looks at the sinks.
  CaptureSink late(Fields{.level = 80});
  CaptureSink strict(Fields{.level = 40});
  EXPECT_TRUE(channel.Targets().Contains(&late));
  EXPECT_FALSE(channel.Targets().Contains(&strict));
  // A refused link is kept on neither side.
  EXPECT_FALSE(strict.Senders().Contains(&channel));
  channel.Printf("m");
  EXPECT_EQ(channel.Emit(), 1);
}

TEST(LogFilter, FieldTests) {
  struct Case {
    const char* why;
    // A set filter field demands that field of the candidate. Texts match when the filter is
    // contained in the candidate, values must be equal, and the candidate's time must not lie
    // before the filter's. Unset fields let everything pass.
    Fields filter;
    Fields candidate;
    bool passes;
  };
  const Case cases[] = {
      {"context contained", {.context = "net"}, {.context = "subnet.io"}, true},
      {"context missing", {.context = "net"}, {}, false},
      {"context other", {.context = "net"}, {.context = "disk"}, false},
      {"category contained", {.category = "gl"}, {.category = "glsl"}, true},
      {"category missing", {.category = "gl"}, {.context = "gl"}, false},
      {"source contained", {.source = "tex"}, {.source = "texture"}, true},
      {"source other", {.source = "tex"}, {.source = "audio"}, false},
      {"value equal", {.value = 5}, {.value = 5}, true},
      {"value other", {.value = 5}, {.value = 6}, false},
      {"message contained", {.message = "err"}, {.message = "an error"}, true},
      {"message missing", {.message = "err"}, {}, false},
      {"time not later", {.time = 2.0}, {.time = 2.0}, true},
      {"time later", {.time = 3.0}, {.time = 2.0}, false},
      {"level more severe", {.level = 40}, {.level = 10}, true},
      {"level less severe", {.level = 40}, {.level = 41}, false},
      {"candidate without level", {.level = 40}, {}, false},
      {"no filter", {}, {.level = 99, .value = 3}, true},
  };
  for (const Case& c : cases) {
    CaptureSink sink(c.filter);
    Channel channel(c.candidate);
    EXPECT_EQ(sink.Match(channel), c.passes) << c.why;
    // The link made on construction must agree with what Match says, or a channel would reach
    // sinks that reject it.
    EXPECT_EQ(channel.Targets().Contains(&sink), c.passes) << c.why;
  }
}

TEST(LogFilter, ChannelPassesReceivedRecordsOn) {
  CaptureSink sink(Fields{.context = "relay"});
  Channel relay(Fields{.context = "relay"});
  // "relay-source" contains "relay", so the sink's filter accepts this channel too and links it
  // directly. Together with the way through the relay that makes two deliveries of one record.
  Channel source(Fields{.context = "relay-source"});
  EXPECT_TRUE(source.Connect(&relay));  // relay's filter: context contains "relay"
  source.Printf("forwarded");
  // The source reaches the sink directly and through the relay.
  EXPECT_EQ(source.Emit(), 2);
  EXPECT_EQ(sink.lines.size(), 2u);
}

TEST(LogSink, ConsoleSinkWritesToStandardError) {
  ConsoleSink console;
  Channel channel(Fields{.level = 25, .source = "console-test"});
  channel.Printf("to stderr");
  testing::internal::CaptureStderr();
  channel.Emit();
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("console-test:error: to stderr\n"), std::string::npos);

  Channel bare(Fields{.source = "console-bare"});
  testing::internal::CaptureStderr();
  // Without a message the formatter adds no line feed, so the console has to end the line itself.
  bare.Emit();
  written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("console-bare:\n"), std::string::npos);  // a line feed is added
}

// The console shows a player's run: the stages and warnings, and the debug channel's lines (Print's)
// only from the debug level on; a message with its own line feed makes no empty line.
TEST(LogSink, ConsoleShowsTheLevelsUpToTheShownOne) {
  Init(nullptr);
  ConsoleSink console;
  const int32_t before = GetShownLevel();
  struct Case {
    int32_t shown;
    const char* written;
  } cases[] = {
      {kInfoLevel, "stage 1\nwarning: odd 2\n"},
      {kDebugLevel, "debug: detail 0\nstage 1\nwarning: odd 2\ndebug: more 3\n"},
      {kWarningLevel, "stage 1\nwarning: odd 2\n"},
  };
  // The level goes from info up to debug and back down, so the last row also shows that debug
  // lines disappear again. The stage line still appears at the warning level.
  for (const Case& c : cases) {
    SetShownLevel(c.shown);
    testing::internal::CaptureStderr();
    Print("detail %d", 0);
    Info("stage %d", 1);
    Warning("odd %d\n", 2);
    Debug("more %d", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written) << LevelName(c.shown);
  }
  SetShownLevel(before);
}

// A data file the game cannot use is one warning line at a player's level, once per file however
// often it is refused, from any thread; another file has its own line.
TEST(LogSink, ADataFileIsSaidOncePerName) {
  Init(nullptr);
  ConsoleSink console;
  const int32_t before = GetShownLevel();
  SetShownLevel(kInfoLevel);
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      // Forty refusals from four threads have to yield one line, so finding the name and recording
      // it must happen as one step.
      for (int j = 0; j < 10; ++j) RefuseDataFile("data/said_once.pig", "is no model (%s)", "cut short");
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The name alone decides. This call has another wording and is still silent, and the answer of 0
  // says that nothing was written.
  EXPECT_EQ(RefuseDataFile("data/said_once.pig", "is no model"), 0) << "said already";
  // Prints its text as given, while RefuseDataFile adds "; it is not used" at the end.
  SayDataFileOnce("data/said_once.fws", "is cut short (%d of its %d bytes); what it holds is played", 10, 20);
  SayDataFileOnce("data/said_once.fws", "is cut short");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: data file data/said_once.pig is no model (cut short); it is not used\n"
            "warning: data file data/said_once.fws is cut short (10 of its 20 bytes); what it holds is played\n");
  SetShownLevel(before);
}

TEST(LogSink, SinksOnManyThreadsWriteWholeLines) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<CaptureSink*> sinks;
  std::vector<Channel*> channels;
  for (int i = 0; i < kThreads; ++i) {
    std::string context = "thread-" + std::to_string(i);
    // The filter is a containment test. With more than ten threads, "thread-1" would also accept
    // "thread-10" and the line counts would no longer fit. The string behind the pointer ends with
    // each round, so both nodes need their own copy.
    sinks.push_back(new CaptureSink(Fields{.context = context.c_str()}));
    channels.push_back(new Channel(Fields{.context = context.c_str()}));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      for (int n = 0; n < kLines; ++n) {
        channels[i]->Printf("line %d of %d", n, i);
        channels[i]->Emit();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    // Ends the test on a wrong count, before the line at index 7 is read.
    ASSERT_EQ(sinks[i]->lines.size(), static_cast<size_t>(kLines));
    std::string expected = "{thread-" + std::to_string(i) + "} line 7 of " + std::to_string(i);
    EXPECT_EQ(sinks[i]->lines[7], expected + "\n" + '\0');
    delete channels[i];
    delete sinks[i];
  }
}

// ---- Logger set-up and teardown

TEST(LogInit, DefaultChannelAndSecondInit) {
  // Earlier tests may have started the logger, and an Init on a running one keeps the existing
  // channel, so the given hooks would not be seen at work.
  Shutdown();
  Hooks counting{&CountingAllocate, &CountingRelease};
  g_countedAllocations = 0;
  EXPECT_EQ(Init(&counting), 0);
  Channel* channel = GetDefaultChannel();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetLevel(), kDefaultChannelLevel);
  EXPECT_EQ(channel->GetFlags(), static_cast<uint32_t>(kHasLevel));
  EXPECT_GT(g_countedAllocations.load(), 0);  // made through the given hooks

  EXPECT_EQ(Init(nullptr), 0);
  EXPECT_EQ(GetDefaultChannel(), channel);

  CaptureSink sink;
  EXPECT_TRUE(channel->Targets().Contains(&sink));
  EXPECT_EQ(Print("x %d", 5), 1);
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0], std::string("debug: x 5\n") + '\0');
}

// A run shows its info lines; the debug lines only from the debug level on, named or numbered.
TEST(LogInit, DebugLinesShowOnlyFromTheDebugLevel) {
  Init(nullptr);
  CaptureSink sink;
  const int32_t before = GetShownLevel();
  EXPECT_EQ(before, kInfoLevel) << "info by default";
  EXPECT_EQ(Debug("hidden %d", 1), 0);
  // Print reaches this sink below the debug level, while Debug returns 0 without a delivery.
  // Hiding Print's lines from a player is left to the console sink.
  EXPECT_EQ(Print("shown %d", 2), 1);
  SetShownLevel(kDebugLevel);
  EXPECT_EQ(Debug("detail %d", 3), 1);
  SetShownLevel(before);
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(sink.lines[0], std::string("debug: shown 2\n") + '\0');
  EXPECT_EQ(sink.lines[1], std::string("debug: detail 3\n") + '\0');

  // A name stands for the top of its band, so "error" gives 32. Numbers are taken whole: "0" is
  // accepted, "89" is out of range and "8x" is refused instead of being read as 8. "none" is no
  // accepted name although 0 is a valid level.
  struct Case {
    const char* text;
    bool parsed;
    int32_t level;
  } cases[] = {
      {"debug", true, kDebugLevel}, {"info", true, kInfoLevel}, {"error", true, 32}, {"80", true, 80},
      {"0", true, 0},               {"89", false, 0},           {"none", false, 0},  {"verbose", false, 0},
      {"", false, 0},               {"8x", false, 0},
  };
  for (const Case& c : cases) {
    int32_t level = -1;
    EXPECT_EQ(ParseLevel(c.text, &level), c.parsed) << c.text;
    if (c.parsed) {
      EXPECT_EQ(level, c.level) << c.text;
    }
  }
}

TEST(LogInit, ShutdownDeletesConnectedNodesSafely) {
  Init(nullptr);
  // These three have to come from new and are not deleted by the test, because Shutdown deletes
  // the nodes it finds. A node on the stack would be destroyed twice.
  auto* sink = new CaptureSink;
  auto* channel = new Channel(Fields{.level = 10});
  auto* other = new Channel(Fields{.level = 5});
  // The receiving channel's own level of 10 works as the filter here, and 5 is within it.
  ASSERT_TRUE(other->Connect(channel));
  ASSERT_TRUE(channel->Targets().Contains(sink));
  // Deletes the default channel and the three nodes, in address order, each unlinking from
  // peers that are still alive; the sanitizers catch any use of a deleted one.
  Shutdown();
  EXPECT_EQ(GetDefaultChannel(), nullptr);
  EXPECT_EQ(FindSinks(), nullptr);
  EXPECT_EQ(FindChannels(), nullptr);
  // Starts the logger again for the tests that follow in the same process.
  Init(nullptr);
  EXPECT_NE(GetDefaultChannel(), nullptr);
}

TEST(LogInit, DestroyedDefaultFormatterIsMadeAgain) {
  CaptureSink sink;
  Channel channel(Fields{.message = "again"});
  // The nodes do not hold on to the default formatter; the next Emit makes a new one when it is
  // needed.
  DestroyDefaultFormatter();
  EXPECT_EQ(channel.Emit(), 1);
  EXPECT_EQ(sink.lines.back(), std::string("again\n") + '\0');
}

}  // namespace
}  // namespace kovo::log
