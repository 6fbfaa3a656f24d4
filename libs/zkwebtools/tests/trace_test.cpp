// The request trace record.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/zkf/clock.h"
#include "libs/zkwebtools/tests/test_service.h"
#include "libs/zkwebtools/trace.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace zkwebtools {
namespace {

using testing::TestService;

// Calls the URL and redaction helpers directly, without a server or a transfer. Each row starts
// from an empty object, so a member the helper should leave out shows up as extra text in the
// comparison.
TEST(ZkTrace, UrlMembers) {
  struct Case {
    const char* why;
    const char* url;
    const char* members;  // the compact JSON of the URL-derived members
  };
  // Expected members stand in alphabetical order because jsoncpp keeps object keys sorted,
  // whatever order the code adds them in. Without a slash after the authority, neither path nor
  // authority_port is written; with an unknown scheme, only the protocol is.
  const Case cases[] = {
      {"secure scheme with a port", "https://h:8443/a?b=1",
       R"({"authority":"h","authority_port":"h:8443","path":"/a?b=1","port":8443,"protocol":"HTTPS"})"},
      {"plain scheme without a port", "http://h/x", R"({"authority":"h","authority_port":"h","path":"/x","protocol":"HTTP"})"},
      {"no slash after the authority", "http://h:81", R"({"authority":"h","port":81,"protocol":"HTTP"})"},
      {"another scheme", "ftp://h/x", R"({"protocol":"UNKNOWN"})"},
      {"secrets in the path", "http://h/p?access_token=t0k&x=1",
       R"({"authority":"h","authority_port":"h","path":"/p?access_token=***&x=1","protocol":"HTTP"})"},
  };
  for (const Case& c : cases) {
    Json::Value members(Json::objectValue);
    AddUrlMembers(c.url, &members);
    // CompactJson ends its text with a line break, so one is added to the expected string.
    EXPECT_EQ(CompactJson(members), std::string(c.members) + "\n") << c.why;
  }
  EXPECT_EQ(RedactParameters("password=pw&user=u&refresh_token=r"), "password=***&user=u&refresh_token=***");
  // The match at offset 2 does not count because the character before it is "y", not the start of
  // the text or a separator.
  EXPECT_EQ(RedactParameters("mypassword=pw"), "mypassword=pw") << "only whole parameter names";
  // Imported network tokens and account transfer codes.
  EXPECT_EQ(RedactParameters("secret=s3&transfer_code=TC&code=1"), "secret=***&transfer_code=***&code=1");
}

// Starts a traced connection for each test and offers Trace, which runs one request to its end and
// returns the parsed record.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.IsRunning());
    ZkWebTools::CreationSettings settings;
    settings.updateIntervalMs = 5;
    settings.instanceName = "traced";
    ASSERT_EQ(library_.Initialize(settings), kResultOk);
    UrlConnection::CreationSettings connectionSettings;
    // Without this flag the connection stores only the null record, as the last test shows.
    connectionSettings.trace = true;
    connection_ = library_.CreateUrlConnection(connectionSettings);
  }

  // Runs the request and gives the trace parsed by python3's json (which must take it) and by ours.
  Json::Value Trace(const std::string& path, int32_t method = UrlRequest::kMethodGet, const std::string& data = "",
                    const char* header = nullptr) {
    UrlRequest request = library_.CreateUrlRequest();
    request.SetUrl(service_.PlainUrl(path));
    request.SetMethod(method);
    request.SetData(data);
    if (header != nullptr) request.AddHeader("Authorization", header);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void and
    // this one returns the JSON value.
    EXPECT_EQ(connection_.StartRequest(request), kResultOk);
    // The wait is capped at 60 seconds, so a stuck transfer goes on to the checks below instead of
    // hanging the run.
    const uint64_t start = zkf::GetMilliseconds();
    while (connection_.IsRunning() && zkf::GetMilliseconds() - start < 60000) Sleep(2);
    std::string text;
    EXPECT_EQ(connection_.GetLastTrace(text), kResultOk);
    // A writable array, because mkstemp replaces the six X characters in place; afterwards the
    // array holds the real path used by the command and by unlink.
    char file[] = "/tmp/zkwebtools-trace-XXXXXX";
    const int fd = mkstemp(file);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const std::string check = std::string("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' ") + file;
    // python3 exits with a nonzero status when json.load raises, so a zero status means a second,
    // independent parser took the text. The check also fails where python3 is not installed.
    EXPECT_EQ(std::system(check.c_str()), 0) << text;
    unlink(file);
    Json::Value value;
    EXPECT_TRUE(ParseJsonText(text.data(), text.data() + text.size(), &value, 16)) << text;
    return value;
  }

  TestService& service_ = TestService::Get();
  // Declared before connection_, so it is destroyed after it: members go in reverse order, and the
  // connection was created by this library.
  ZkWebTools library_;
  UrlConnection connection_;
};

TEST_F(TraceTest, RecordOfATextAnswer) {
  const Json::Value trace = Trace("/echo?x=1");
  EXPECT_EQ(trace["zkwebtools_instance"].asString(), "traced");
  EXPECT_FALSE(trace["timestamp"].asString().empty());
  EXPECT_EQ(trace["request"]["method"].asString(), "GET");
  EXPECT_EQ(trace["request"]["protocol"].asString(), "HTTP");
  EXPECT_EQ(trace["request"]["path"].asString(), "/echo?x=1");
  EXPECT_EQ(trace["request"]["port"].asInt(), static_cast<int>(service_.Port("plain")));
  EXPECT_EQ(trace["timing"]["unit"].asString(), "s");
  EXPECT_TRUE(trace["timing"]["total"].isDouble());
  EXPECT_EQ(trace["response"]["code"].asInt(), 200);
  EXPECT_EQ(trace["response"]["headers"]["Content-Type"].asString(), "application/json");
  // The two agree only because application/json counts as text and the body is stored whole; for
  // an omitted body data_size would still give the real size, not the length of the notice.
  EXPECT_EQ(static_cast<size_t>(trace["response"]["data_size"].asUInt()), trace["response"]["data"].asString().size());
}

TEST_F(TraceTest, DataOmittedForOtherTypesAndErrorMessages) {
  Json::Value trace = Trace("/type?t=image/png&body=PNGDATA");
  EXPECT_EQ(trace["response"]["data"].asString(), "Data omitted due to content-type");
  // The size of the body received, the 7 bytes of "PNGDATA", although data holds only the notice.
  EXPECT_EQ(trace["response"]["data_size"].asInt(), 7);
  trace = Trace("/status/500");
  // A status of 400 or more moves a text body from data to error_msg and leaves the size out,
  // hence the two absence checks below.
  EXPECT_EQ(trace["response"]["error_msg"].asString(), R"({"status": 500})");
  EXPECT_FALSE(trace["response"].isMember("data"));
  EXPECT_FALSE(trace["response"].isMember("data_size"));
}

// Plants secrets in the query, the POST data and the Authorization header, and has the server
// answer with a cookie. Request headers get no member of their own in the record, so that one must
// simply not appear.
TEST_F(TraceTest, EverySecretIsReplaced) {
  const Json::Value trace =
      Trace("/cookie?refresh_token=R3fresh", UrlRequest::kMethodPost, "access_token=T0ken&name=n&password=Pa55",
            "Bearer S3cret");
  // Searching the whole serialized record, not chosen members, also catches a secret that leaks
  // through a member added later.
  const std::string text = CompactJson(trace);
  for (const char* secret : {"R3fresh", "T0ken", "Pa55", "S3cret", "secret-cookie"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }
  EXPECT_EQ(trace["request"]["data"].asString(), "access_token=***&name=n&password=***");
  EXPECT_EQ(trace["response"]["headers"]["Set-Cookie"].asString(), "***");
  EXPECT_NE(trace["request"]["effective_url"].asString().find("refresh_token=***"), std::string::npos);
}

TEST_F(TraceTest, FailedTransferStoresTheRecordWithoutResponse) {
  UrlRequest request = library_.CreateUrlRequest();
  // The test relies on nothing listening on port 1 of the local machine, so the connection fails
  // and no response exists to record.
  request.SetUrl("http://127.0.0.1:1/x");
  ASSERT_EQ(connection_.StartRequest(request), kResultOk);
  // Also the start time for the second wait below, so both transfers share one limit of 60
  // seconds.
  const uint64_t start = zkf::GetMilliseconds();
  while (connection_.IsRunning() && zkf::GetMilliseconds() - start < 60000) Sleep(2);
  std::string text;
  connection_.GetLastTrace(text);
  Json::Value trace;
  ASSERT_TRUE(ParseJsonText(text.data(), text.data() + text.size(), &trace, 16));
  EXPECT_FALSE(trace.isMember("response"));
  EXPECT_EQ(trace["request"]["authority"].asString(), "127.0.0.1");

  // Without trace a failed transfer stores the null record.
  UrlConnection plain = library_.CreateUrlConnection();
  EXPECT_EQ(request.GetState(), 4);
  request.SetUrl("http://127.0.0.1:1/x");  // a failed request starts again once its URL is set
  ASSERT_EQ(plain.StartRequest(request), kResultOk);
  while (plain.IsRunning() && zkf::GetMilliseconds() - start < 60000) Sleep(2);
  // Reuses the string that held the first record, so this also shows that GetLastTrace replaces
  // the old content rather than appending to it.
  plain.GetLastTrace(text);
  EXPECT_EQ(text, "null\n");
}

}  // namespace
}  // namespace zkwebtools
