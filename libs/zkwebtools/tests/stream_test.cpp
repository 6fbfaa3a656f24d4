// Streamed responses: the event parser, chunked delivery and the event-stream receiver.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkwebtools/event_stream.h"
#include "libs/zkwebtools/tests/test_service.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace zkwebtools {
namespace {

using testing::TestFolder;
using testing::TestService;

// Events as one comparable text: each set member as name=value, events separated by "|".
std::string Describe(EventStreamParser& parser) {
  // Empties the parser's queue. Members come out in a fixed order whatever their order in the
  // stream, so "retry: 3000" before "data: x" still reads "data=x;retry=3000;|". A member that is
  // set but empty prints "data=;", while one that is not set prints nothing.
  std::string text;
  ServerEvent event;
  while (parser.PopEvent(event)) {
    if (event.eventSet) text += "event=" + event.event + ";";
    if (event.dataSet) text += "data=" + event.data + ";";
    if (event.idSet) text += "id=" + event.id + ";";
    if (event.retrySet) text += "retry=" + std::to_string(event.retry) + ";";
    text += "|";
  }
  return text;
}

std::string ParseAll(const std::string& stream) {
  EventStreamParser parser;
  // The whole stream goes in with a single Feed; the result serves as the yardstick for the split
  // feeds further down.
  EXPECT_TRUE(parser.Feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
  return Describe(parser);
}

TEST(ZkEventParser, EventTable) {
  struct Case {
    const char* why;
    const char* stream;
    const char* events;
  };
  // An empty line ends an event, and CR, LF and CR LF each end one line. In "data: d\r\n\n" the CR
  // LF ends the data line and the second LF is the empty line. Were CR LF taken as two ends,
  // "data: d\r\n" alone would already give an event. Data must be present for an event to be
  // queued, but it may be empty.
  const Case cases[] = {
      {"a field without data makes no event", "x\n\n", ""},
      {"two data lines join with LF", "data: a\ndata: b\n\n", "data=a\nb;|"},
      {"a comment changes nothing", "data: 1\n\n: note\ndata: 2\n\n", "data=1;|data=2;|"},
      {"retry is read", "retry: 3000\ndata: x\n\n", "data=x;retry=3000;|"},
      {"retry that is no number stays unset", "retry: abc\ndata: x\n\n", "data=x;|"},
      {"retry alone queues nothing", "retry: 3000\n\n", ""},
      {"every leading space goes", "data:    spaced\n\n", "data=spaced;|"},
      {"no colon: name only, empty value", "data\n\n", "data=;|"},
      {"CR ends lines and CR CR an event", "event: e\rdata: d\r\r", "event=e;data=d;|"},
      {"CR LF CR LF", "id: 7\r\ndata: d\r\n\r\n", "data=d;id=7;|"},
      {"CR LF LF", "data: d\r\n\n", "data=d;|"},
      {"nothing is inherited", "event: e\ndata: 1\n\ndata: 2\n\n", "event=e;data=1;|data=2;|"},
      {"unknown fields are ignored", "foo: bar\ndata: d\n\n", "data=d;|"},
      {"an unfinished event waits", "data: d\n", ""},
      {"a colon-led line is a comment even with data in it", ":data: x\n\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAll(c.stream), c.events) << c.why;
}

// Mixes the three line ends, a comment between events, a field with no blank after its colon and
// two data lines in one event, so that the cuts below fall into each of these.
const char kFixture[] =
    "event: first\r\ndata: one\r\ndata: two\r\n\r\n: comment\ndata: three\rid: 3\r\r"
    "retry: 250\ndata: four\n\nevent: last\r\ndata:five\r\n\r\n";

TEST(ZkEventParser, SplitsAtEveryOffsetParseAlike) {
  const std::string stream(kFixture);
  const std::string whole = ParseAll(stream);
  // The uncut result is held against a written text first; otherwise an error common to all the
  // feeds would go unnoticed.
  ASSERT_EQ(whole, "event=first;data=one\ntwo;|data=three;id=3;|data=four;retry=250;|event=last;data=five;|");
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (size_t i = 0; i <= stream.size(); ++i) {
    // The bounds include both ends and j may equal i, so empty pieces are fed as well and must
    // change nothing.
    for (size_t j = i; j <= stream.size(); ++j) {
      // The parser keeps an unfinished line and event between feeds, so each pair of cuts needs a
      // new one.
      EventStreamParser parser;
      ASSERT_TRUE(parser.Feed(bytes, i));
      ASSERT_TRUE(parser.Feed(bytes + i, j - i));
      ASSERT_TRUE(parser.Feed(bytes + j, stream.size() - j));
      ASSERT_EQ(Describe(parser), whole) << "split at " << i << " and " << j;
    }
  }
}

// The JSON line the reference parser prints for our events.
std::string AsReferenceJson(const std::string& stream) {
  EventStreamParser parser;
  parser.Feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  JsonWriter writer;
  ServerEvent event;
  // Made as an array from the start, so that a stream without events prints as an empty list and
  // not as null.
  Json::Value list(Json::arrayValue);
  while (parser.PopEvent(event)) {
    Json::Value item(Json::objectValue);
    // Members that are not set are left out altogether, which keeps a missing field apart from an
    // empty one in the comparison.
    if (event.eventSet) item["event"] = event.event;
    if (event.dataSet) item["data"] = event.data;
    if (event.idSet) item["id"] = event.id;
    if (event.retrySet) item["retry"] = event.retry;
    list.append(item);
  }
  return CompactJson(list);
}

TEST(ZkEventParser, AgreesWithAnIndependentParserOnRandomStreams) {
  const std::string script = std::string("python3 '") + KOVO_TEST_SOURCE_DIR + "/sse_reference.py' > ";
  const TestFolder made("/tmp/zkwebtools-sse-XXXXXX");
  ASSERT_FALSE(made.Path().empty());
  const std::string& folder = made.Path();
  const std::string inputPath = std::string(folder) + "/in.txt";
  const std::string outputPath = std::string(folder) + "/out.txt";
  // The field names and the separators are separate pieces, so the mix yields valid fields, broken
  // names and lines without a colon. A CR piece followed by an LF piece also forms a CR LF.
  const char* pieces[] = {"data", "event", "id", "retry", ":", " ", "\r", "\n", "\r\n", "a", "7", "x:y", "é"};
  // With a fixed seed and the generator's raw numbers, not a library distribution, the same
  // streams come up in each run and on each platform, so a failure can be repeated.
  std::mt19937 random(87);
  std::vector<std::string> streams;
  FILE* input = std::fopen(inputPath.c_str(), "w");
  ASSERT_NE(input, nullptr);
  for (int n = 0; n < 300; ++n) {
    std::string stream;
    // Between 0 and 39 pieces. An empty stream is written as an empty line, which keeps one line
    // for each stream.
    const int count = static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) stream += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    streams.push_back(stream);
    // Hex keeps the CR and LF of a stream from ending its line in the file: "\r\n" is written as
    // 0d0a. The unsigned type matters for the bytes of "é", which as signed values would print
    // more than two digits.
    for (unsigned char c : stream) std::fprintf(input, "%02x", c);
    std::fprintf(input, "\n");
  }
  // Closing writes out what is still buffered; the script started next would otherwise read a file
  // that ends too early.
  std::fclose(input);
  ASSERT_EQ(std::system((script + "'" + outputPath + "' < '" + inputPath + "'").c_str()), 0);
  FILE* output = std::fopen(outputPath.c_str(), "r");
  ASSERT_NE(output, nullptr);
  char line[65536];
  for (const std::string& stream : streams) {
    // Answers are matched to streams by position alone, so the script must print exactly one line
    // for each input line, also for a stream without events.
    ASSERT_NE(std::fgets(line, sizeof(line), output), nullptr);
    Json::Value reference;
    ASSERT_TRUE(ParseJsonText(line, line + std::strlen(line), &reference, 16));
    // Both sides go through CompactJson, so the spacing and member order of the script's text play
    // no part.
    EXPECT_EQ(AsReferenceJson(stream), CompactJson(reference)) << stream;
  }
  std::fclose(output);
}

TEST(ZkEventParser, HeaderTokens) {
  std::string name, value;
  ASSERT_TRUE(SplitHeaderTokens("Content-Type: text/event-stream; charset=utf-8", &name, &value));
  EXPECT_EQ(name, "Content-Type");
  // The value ends before the semicolon, so the charset parameter is not part of it.
  EXPECT_EQ(value, "text/event-stream");
  EXPECT_FALSE(SplitHeaderTokens("HTTP/1.1", &name, &value)) << "only token bytes set nothing";
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test's body, so no test runs against
    // a service that did not start.
    ASSERT_TRUE(service_.IsRunning());
    ZkWebTools::CreationSettings settings;
    // The update thread stays on, as it is by default, and runs at a short interval. Tests can
    // therefore just wait for a connection and need not call Update.
    settings.updateIntervalMs = 5;
    ASSERT_EQ(library_.Initialize(settings), kResultOk);
  }

  // The bytes travel in the query of a URL, where CR, LF, blanks and "&" could not stand as they
  // are.
  static std::string Hex(const std::string& bytes) {
    std::string hex;
    char digits[3];
    for (unsigned char c : bytes) {
      std::snprintf(digits, sizeof(digits), "%02x", c);
      hex += digits;
    }
    return hex;
  }

  int32_t Run(UrlConnection& connection, const std::string& path) {
    // The request handle goes when Run returns; events, chunks and the response are then read from
    // the connection.
    UrlRequest request = library_.CreateUrlRequest();
    request.SetUrl(service_.PlainUrl(path));
    // A refused start is returned at once, since there is no transfer to wait for. Otherwise the
    // result is the connection's last error once it stops, with the wait limited to 60 s.
    const int32_t started = connection.StartRequest(request);
    if (started != kResultOk) return started;
    const uint64_t start = zkf::GetMilliseconds();
    while (connection.IsRunning() && zkf::GetMilliseconds() - start < 60000) Sleep(2);
    return connection.GetLastError();
  }

  static std::string PopAll(UrlConnection& connection) {
    std::string text;
    ServerEvent event;
    // PopEvent answers kErrorWrongState on an empty queue, so HasEvent decides when to stop.
    while (connection.HasEvent()) {
      EXPECT_EQ(connection.PopEvent(event), kResultOk);
      if (event.eventSet) text += "event=" + event.event + ";";
      text += "data=" + event.data + ";|";
    }
    return text;
  }

  UrlConnection EventConnection() {
    UrlConnection::CreationSettings settings;
    settings.eventStream = true;
    return library_.CreateUrlConnection(settings);
  }

  TestService& service_ = TestService::Get();
  ZkWebTools library_;
};

TEST_F(StreamTest, EventsArriveSplitAtChosenOffsets) {
  // In this text of 30 bytes, the cut at 9 parts the CR at 8 from the LF at 9, the cut at 20 parts
  // the last CR LF of the first event, and the cut at 29 falls between the two closing CRs.
  const std::string stream = "event: a\r\ndata: 1\r\n\r\ndata: 2\r\r";
  // CR and LF of the first pair in different pieces, and the last CR CR split too.
  const std::string path = "/stream?hex=" + Hex(stream) + "&at=9,10,20,29";
  UrlConnection connection = EventConnection();
  ASSERT_EQ(connection.IsEventStream(), 1);
  ServerEvent event;
  EXPECT_EQ(connection.PopEvent(event), kErrorWrongState) << "never started";
  ASSERT_EQ(Run(connection, path), kResultOk);
  EXPECT_EQ(PopAll(connection), "event=a;data=1;|data=2;|");
  EXPECT_EQ(connection.PopEvent(event), kErrorWrongState) << "no event waits";
}

TEST_F(StreamTest, ContentTypeRecognition) {
  const std::string stream = "data: x\n\n";
  // One connection serves all four runs, which also shows that an aborted transfer does not keep
  // it from being started again.
  UrlConnection connection = EventConnection();
  ASSERT_EQ(Run(connection, "/stream?hex=" + Hex(stream) + "&type=text/event-stream;%20charset=utf-8"), kResultOk);
  EXPECT_EQ(PopAll(connection), "data=x;|") << "a charset parameter is allowed";
  // The header name in lower case is not recognised: a chunked body of another type aborts.
  ASSERT_EQ(Run(connection, "/stream?hex=" + Hex(stream) + "&name=content-type"), kErrorTransfer);
  EXPECT_EQ(connection.HasEvent(), 0);
  // A chunked plain body on an event-stream connection aborts on its first piece.
  EXPECT_EQ(Run(connection, "/chunks?p=10"), kErrorTransfer);
  // A plain body with a length is kept as the body.
  EXPECT_EQ(Run(connection, "/bytes/5"), kResultOk);
  std::string body;
  connection.GetUrlResponse().GetDataAsString(body);
  EXPECT_EQ(body, "xxxxx");
}

TEST_F(StreamTest, ChunksInOrderWithTheirSizes) {
  UrlConnection::CreationSettings settings;
  settings.chunkedDelivery = true;
  UrlConnection connection = library_.CreateUrlConnection(settings);
  ASSERT_EQ(Run(connection, "/chunks?p=100,200,300"), kResultOk);
  std::string joined;
  DataBuffer piece;
  while (connection.HasDataChunk()) {
    // The result is a count and not a result code: 1 for a piece taken, 0 when none waits.
    ASSERT_EQ(connection.PopDataChunk(piece), 1);
    EXPECT_EQ(piece.GetCapacity() % 16, 0u);
    // The capacity is the size rounded up to the next multiple of 16, so a piece of 100 bytes has
    // 112 and one of 200 has 208.
    EXPECT_LT(piece.GetCapacity() - piece.GetSize(), 16u);
    joined.append(reinterpret_cast<const char*>(piece.GetData()), piece.GetSize());
  }
  EXPECT_EQ(connection.PopDataChunk(piece), 0);
  // Only the joined bytes are compared, so the test does not depend on how many pieces the
  // transfer makes of them.
  EXPECT_EQ(joined, std::string(100, 'A') + std::string(200, 'B') + std::string(300, 'C'));
  const void* data = nullptr;
  // Starts at 1, so that the 0 checked below must have been written by GetData.
  unsigned size = 1;
  EXPECT_EQ(connection.GetUrlResponse().GetData(data, size), kResultOk);
  EXPECT_EQ(size, 0u) << "the body stays empty";
}

TEST_F(StreamTest, PopsOnTheWrongKindAndOnInvalidHandles) {
  UrlConnection plain = library_.CreateUrlConnection();
  DataBuffer piece;
  ServerEvent event;
  // Taking a chunk from a connection of another kind looks just like an empty queue, while taking
  // an event is an error. Only a handle without a connection gives kErrorInvalidHandle from both.
  EXPECT_EQ(plain.PopDataChunk(piece), 0);
  EXPECT_EQ(plain.HasDataChunk(), 0);
  EXPECT_EQ(plain.PopEvent(event), kErrorWrongState);
  EXPECT_EQ(plain.HasEvent(), 0);
  UrlConnection invalid;
  EXPECT_EQ(invalid.PopDataChunk(piece), kErrorInvalidHandle);
  EXPECT_EQ(invalid.PopEvent(event), kErrorInvalidHandle);
}

}  // namespace
}  // namespace zkwebtools
