/*
 * Checks a single Event: the JSON text it writes, what it accepts when reading text back, how
 * typed getters treat wrong values, and the pool events come from. Most tests set members,
 * serialise, and then compare the text or load it into a second event. The game time test takes
 * the longer way through EventFileWriter and EventFileReader, so that precision is checked over a
 * real store and reload. The command line tool jq serves as an independent judge of the JSON.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkotv3/src/event.h"
#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace zkotv3 {
namespace {

using testing::LogCapture;
using testing::RunCommand;
using testing::TestFolder;

std::string Text(const Event& event) {
  std::vector<uint8_t> bytes;
  event.Serialize(bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// jq's compact form of the text: the same text when ours is plain compact JSON.
std::string JqCompact(const TestFolder& folder, const std::string& text) {
  folder.Write("event.json", text);
  std::string out = RunCommand("jq -c . '" + folder.File("event.json") + "'");
  // jq ends its output with a newline that is not part of the event's text.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(EventTest, FreshEventText) {
  TestFolder folder;
  Event event;
  const std::string text = Text(event);
  const std::string uuid = event.GetUUID();
  EXPECT_TRUE(testing::IsUuidV4(uuid)) << uuid;
  // The times are taken from the event itself, so the comparison pins the order and form of the
  // members, not the clock.
  const std::string expected = "{\"data\":{},\"ts\":" + std::to_string(event.GetRoot()["ts"].GetUint()) +
                               ",\"ts_local\":" + std::to_string(event.GetRoot()["ts_local"].GetUint()) +
                               ",\"uuid\":\"" + uuid + "\"}";
  EXPECT_EQ(text, expected);
  // Two seconds of room, as the clock can move on between making the event and this line.
  EXPECT_NEAR(static_cast<double>(event.GetRoot()["ts"].GetUint()), static_cast<double>(::time(nullptr)), 2.0);
  EXPECT_FALSE(event.HasType());
  EXPECT_FALSE(event.IsInternal());
  EXPECT_EQ(event.GetStorageClass(), Event::kStorageStreamed);
  EXPECT_EQ(JqCompact(folder, text), text);
}

TEST(EventTest, MembersAreReplacedByName) {
  TestFolder folder;
  Event event;
  event.SetType(51856);
  event.SetType(51905);
  // Above 2,147,483,647, so a value passed through a signed 32-bit integer would come out
  // negative.
  event.SetCount(4000000000u);
  event.SetDataMember("ver", std::string("1.0.2a \"q\"\n"));
  const std::string text = Text(event);
  EXPECT_EQ(event.GetType(), 51905u);
  // The first and the last place of the name are the same, so the second SetType replaced the
  // member and did not add another.
  EXPECT_EQ(text.find("\"type\""), text.rfind("\"type\"")) << text;
  EXPECT_NE(text.find("\"type\":51905"), std::string::npos) << text;
  EXPECT_NE(text.find("\"count\":4000000000"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("ver":"1.0.2a \"q\"\n")"), std::string::npos) << text;
  EXPECT_EQ(event.GetCount(), 4000000000u);
  EXPECT_EQ(JqCompact(folder, text), text);
}

TEST(EventTest, DoublesAreWrittenAtFullPrecision) {
  // A decimal-comma locale must not change the text.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // Null means that the locale is not installed and the old one stays in force. The value checks
  // still run then, and the lack is reported at the end, after the locale has been put back.
  const bool commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  // 100000.3 would become 100000.296875 in single precision, and the other values also need a
  // double's digits to come back unchanged.
  const double values[] = {1234.5678, 100000.3, 0.1, 1e-7, 123456789.123456};
  for (double value : values) {
    SCOPED_TRACE(value);
    Event event;
    event.SetDataDouble("gt", value);
    Event back;
    ASSERT_TRUE(back.Deserialize(Bytes(Text(event))));
    // Exact equality is intended: the written text must lead back to the very same double.
    EXPECT_EQ(back.GetDataDouble("gt"), value);
  }
  Event event;
  event.SetDataDouble("gt", 1234.5678);
  EXPECT_NE(Text(event).find("\"gt\":1234.5678"), std::string::npos) << Text(event);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(commaLocale) << "the de_DE.UTF-8 locale is missing (locales-all)";
}

// Game time is read, increased and stored again for every event: at 100,000 s a step of 0.3 s must
// not round away.
TEST(EventTest, GameTimeKeepsGrowingThroughStoreAndReload) {
  TestFolder folder;
  const std::string path = folder.File("Timer.bin");
  double gameTime = 100000.0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    EventPtr state = NewEvent();
    state->SetDataDouble("gt", gameTime + 0.3);
    EventFileWriter writer(path);
    // Rewrite leaves one record in the file on each of the 100 rounds. With a plain append the
    // reader would deliver the oldest state first and the time would stand still.
    ASSERT_TRUE(writer.Rewrite(state));
    EventFileReader reader(path);
    EventPtr back = NewEvent();
    ASSERT_TRUE(reader.ReadNext(back));
    EXPECT_FALSE(reader.ReadNext(NewEvent()));  // one state record only
    gameTime = back->GetDataDouble("gt");
  }
  // 100 steps of 0.3 s make 30 s. The tolerance covers rounding of the sums in double precision;
  // single precision, with steps of about 0.008 at this size, would miss it.
  EXPECT_NEAR(gameTime, 100030.0, 1e-6);
}

TEST(EventTest, DeserializeAcceptsOnlyEventObjects) {
  struct Case {
    const char* why;
    std::string text;
    bool accepted;
  };
  // One trailing zero byte is tolerated. "data" may be absent, but if it is present it must be an
  // object.
  const Case cases[] = {
      {"no trailing NUL", R"({"data":{"n":1},"type":7,"uuid":"u"})", true},
      {"trailing NUL", std::string(R"({"data":{"n":1},"type":7,"uuid":"u"})") + '\0', true},
      {"no data at all", R"({"type":7,"uuid":"u"})", true},
      {"invalid JSON", R"({"data":)", false},
      {"an array", "[1]", false},
      {"data that is not an object", R"({"data":5,"uuid":"u"})", false},
      {"a bare string", R"("text")", false},
      {"empty", "", false},
  };
  TestFolder folder;
  LogCapture log(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Event event;
    const std::string uuid = event.GetUUID();
    EXPECT_EQ(event.Deserialize(Bytes(c.text)), c.accepted);
    const std::vector<std::string> messages = log.Take();
    if (c.accepted) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(event.GetUUID(), "u");
      EXPECT_EQ(event.GetType(), 7u);
    } else {
      // A refused text gives exactly one log line, and the event is left as it was before the
      // call, not half replaced.
      EXPECT_EQ(messages, std::vector<std::string>{msg::kDeserializerParse});
      EXPECT_EQ(event.GetUUID(), uuid);  // the fresh members stay
      EXPECT_TRUE(event.HasDataMember("n") == false);
      event.SetCount(3);  // and the event stays usable
      EXPECT_EQ(event.GetCount(), 3u);
    }
  }
}

TEST(EventTest, MistypedMembersReadAsZero) {
  Event event;
  // Loading checks only the outer shape, so members of the wrong type get in and each getter
  // answers with zero or an empty text. A "type" that is no number also counts as having no type.
  ASSERT_TRUE(event.Deserialize(Bytes(R"({"data":{"count":-1,"gt":"x","ver":5},"type":"t","uuid":3})")));
  EXPECT_EQ(event.GetCount(), 0u);
  EXPECT_EQ(event.GetDataDouble("gt"), 0.0);
  EXPECT_EQ(event.GetDataString("ver"), "");
  EXPECT_EQ(event.GetType(), 0u);
  EXPECT_FALSE(event.HasType());
  EXPECT_EQ(event.GetUUID(), "");
}

TEST(EventTest, AcceptedBeforeResumeByType) {
  // Types 2 and 5 are accepted and their outer neighbours 1 and 6 are not, which pins both edges
  // of the range.
  const std::pair<uint32_t, bool> rows[] = {{1, false}, {2, true}, {5, true}, {6, false}, {51856, false}};
  for (const auto& [type, accepted] : rows) {
    Event event;
    event.SetType(type);
    EXPECT_EQ(event.IsAcceptedBeforeResume(), accepted) << type;
  }
  // An event without a type is refused as well.
  EXPECT_FALSE(Event().IsAcceptedBeforeResume());
}

TEST(EventTest, PoolHandsOutAndTakesBackFromManyThreads) {
  // The pool is common to the process, so the end is compared with this count.
  const size_t before = event_new_delete::Instance().InUse();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value, because the loop changes it while earlier threads
    // are running.
    threads.emplace_back([t] {
      std::vector<EventPtr> held;
      for (int i = 0; i < 300; ++i) {
        EventPtr event = NewEvent();
        ASSERT_TRUE(event);
        event->SetCount(static_cast<uint32_t>(t * 1000 + i));
        held.push_back(event);
        // At 51 held events the oldest 25 go back, leaving 26. Blocks therefore return and are
        // handed out again while other threads do the same.
        if (held.size() > 50) held.erase(held.begin(), held.begin() + 25);
      }
      // Thread 3 stores 3000 to 3299, so a block also given to a lower-numbered thread would show
      // up with a smaller count.
      for (size_t i = 0; i < held.size(); ++i) EXPECT_GE(held[i]->GetCount(), static_cast<uint32_t>(t * 1000));
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Valid only after the joins: each thread gives back its remaining events when its vector goes
  // out of scope.
  EXPECT_EQ(event_new_delete::Instance().InUse(), before);
  // The pool grows by whole steps of kGrowth, also when several threads run it empty at once.
  EXPECT_EQ(event_new_delete::Instance().Capacity() % event_new_delete::kGrowth, 0u);
}

}  // namespace
}  // namespace zkotv3
