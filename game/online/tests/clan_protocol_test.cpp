/*
 * Checks the layers below the clan manager: how a request is encoded and its reply decoded, the
 * parsing helpers in clan, and the mapping from event codes to listener handlers. Most request
 * tests call Prepare or Complete directly, and one goes through Start and the task pool. Record
 * copies what a completion receives into a Completion passed as the data pointer. The portal
 * source and the online settings are shared by the whole process, so a test that changes them puts
 * them back before it ends.
 */
#include <gtest/gtest.h>

#include "game/online/clan_json.h"
#include "game/online/clan_server_request.h"
#include "game/online/online_settings.h"
#include "game/online/task_thread.h"
#include "game/online/tests/clan_test_support.h"
#include "libs/zkwebtools/encoding.h"

namespace kovo::online {
namespace {

using testing::Joined;
using testing::LineListener;

struct Completion {
  // Tells a completion that did not run from one that ran and reported failure, since success is
  // false in both.
  bool called = false;
  bool success = false;
  Json::Value result;
  std::string message;
};

void Record(bool success, const Json::Value& result, const std::string& message, void* data) {
  // The data pointer must be a Completion that is still alive when the request completes.
  auto* completion = static_cast<Completion*>(data);
  completion->called = true;
  completion->success = success;
  completion->result = result;
  completion->message = message;
}

class PortalSource : public GamePortalSource {
 public:
  // An empty name becomes null, which lets a test play the state where no data center is known.
  const char* GetDataCenter() override { return dataCenter.empty() ? nullptr : dataCenter.c_str(); }
  std::string GetAccessToken() override { return "tok"; }
  // A reference cannot be null, so there is nothing harmless to return; a test that got as far as
  // the web tools would stop at once.
  zkwebtools::ZkWebTools& GetWebTools() override { abort(); }
  std::string dataCenter = "eu-west";
};

TEST(ClanServerRequestTest, RepliesBecomeCompletionArguments) {
  struct Case {
    const char* why;
    int32_t code;
    std::string body;
    bool success;
    std::string result;  // compact JSON
    std::string message;
  };
  const auto b64 = [](const std::string& text) { return clan::Base64Encode(text); };
  // A good reply is Base64 of a JSON array holding the result and an optional message. Parse
  // errors quote the decoded text, so "%%%", which decodes to nothing, leaves the quote empty,
  // while "[1," appears in full. Server errors quote the raw body instead. In the failing cases
  // the result is the number 0. The transport code 0x80000005 becomes negative in 32 bits,
  // -2147483643, and is treated like a bad status.
  const Case cases[] = {
      {"result and message", 200, b64("[{\"a\":1},\"ok\"]"), true, "{\"a\":1}\n", "ok"},
      {"a result without message", 200, b64("[5]"), true, "5\n", ""},
      {"a one-text array is a success", 200, b64("[\"x\"]"), true, "\"x\"\n", ""},
      {"a boolean message reads as its word", 200, b64("[true,false]"), true, "true\n", "false"},
      {"a number message reads empty", 200, b64("[1,7]"), true, "1\n", ""},
      {"a bare text is the server's refusal", 200, b64("\"x\""), false, "0\n", "Clan Server Error: x"},
      {"an object root is no reply", 200, b64("{}"), false, "0\n", "Client Parse Error: {}"},
      {"a number root is no reply", 200, b64("7"), false, "0\n", "Client Parse Error: 7"},
      {"text that is not Base64 JSON", 200, "%%%", false, "0\n", "Client Parse Error: "},
      {"Base64 of broken JSON", 200, b64("[1,"), false, "0\n", "Client Parse Error: [1,"},
      {"an HTTP status", 404, "Not Found", false, "0\n", "Server Error: Not Found"},
      {"a transport failure", static_cast<int32_t>(0x80000005u), "", false, "0\n", "Server Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Completion completion;
    ClanServerRequest request("CAPA", Json::Value(), &Record, &completion);
    request.Complete(c.code, c.body);
    ASSERT_TRUE(completion.called);
    EXPECT_EQ(completion.success, c.success);
    EXPECT_EQ(zkwebtools::CompactJson(completion.result), c.result);
    EXPECT_EQ(completion.message, c.message);
    // Reset by hand, so that a second run of the callback would show as true.
    completion.called = false;
    request.Complete(c.code, c.body);
    EXPECT_FALSE(completion.called) << "a completion runs once";
  }
}

TEST(ClanServerRequestTest, AReplyOverTheCapIsNotDecoded) {
  const uint32_t saved = GetOnlineSettings().clanReplyLimit;
  GetOnlineSettings().clanReplyLimit = 16;
  Completion completion;
  ClanServerRequest request("CAPA", Json::Value(), &Record, &completion);
  // The 27 characters of JSON become 36 in Base64, well over the limit of 16. The error message
  // therefore has no decoded text to quote.
  request.Complete(200, clan::Base64Encode("[\"a long enough result\",\"\"]"));
  // Restored before the checks, so a failing check cannot leave the small limit to later tests.
  GetOnlineSettings().clanReplyLimit = saved;
  EXPECT_FALSE(completion.success);
  EXPECT_EQ(completion.message, "Client Parse Error: ");
}

TEST(ClanServerRequestTest, ParametersTravelAsPercentEncodedBase64OfCompactJson) {
  PortalSource source;
  GamePortalRequest::SetSource(&source);
  struct Case {
    const char* why;
    std::string method;
    Json::Value parameters;
    std::string text;
  };
  Json::Value symbols(Json::objectValue);
  // Chosen so that the Base64 holds "+", "/" and "=".
  symbols["~~"] = "???";
  Json::Value ordered(Json::objectValue);
  // Inserted as offset, then limit, but expected the other way round: the JSON object writes its
  // keys in sorted order.
  ordered["offset"] = 0;
  ordered["limit"] = 20;
  const Case cases[] = {
      {"CAPA sends a JSON null", "CAPA", Json::Value(), "null\n"},
      {"keys in order, compact, final line feed", "QuerySentJoinClan", ordered, "{\"limit\":20,\"offset\":0}\n"},
      {"text whose Base64 holds + / =", "QueryClan", symbols, "{\"~~\":\"???\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClanServerRequest request(c.method, c.parameters, nullptr, nullptr);
    EXPECT_EQ(request.GetParametersText(), c.text);
    // Prepare builds the body that GetData returns, so it has to come first.
    ASSERT_TRUE(request.Prepare());
    const std::string expected = c.method + "=" + PercentEncode(clan::Base64Encode(c.text)) +
                                 "&version=0.1.1&dataCenter=eu-west&access_token=tok";
    EXPECT_EQ(request.GetData(), expected);
    EXPECT_EQ(request.GetName(), c.method);
  }
  // Confirms that the sample does its job: its Base64 is "eyJ+fiI6Ij8/PyJ9Cg==". Sent unescaped in
  // a form body, the "+" would be read as a space.
  const std::string encoded = PercentEncode(clan::Base64Encode("{\"~~\":\"???\"}\n"));
  EXPECT_NE(encoded.find("%2B"), std::string::npos);
  EXPECT_NE(encoded.find("%2F"), std::string::npos);
  EXPECT_NE(encoded.find("%3D"), std::string::npos);
  // The source is a local object, so the global pointer must not outlast this test.
  GamePortalRequest::SetSource(nullptr);
}

TEST(ClanServerRequestTest, WithoutADataCenterNothingIsSentAndTheCompletionGetsServerError) {
  PortalSource source;
  source.dataCenter.clear();
  GamePortalRequest::SetSource(&source);
  TaskThread pool;
  Completion completion;
  // Allocated on the heap because Start takes the request over; the test does not touch it
  // afterwards.
  auto* request = new ClanServerRequest("CAPA", Json::Value(), &Record, &completion);
  EXPECT_FALSE(request->Prepare());
  GamePortalRequest::Start(request, pool);
  // The completion is checked after Update, which gives the pool its turn to deliver it.
  pool.Update();
  EXPECT_TRUE(completion.called);
  EXPECT_FALSE(completion.success);
  EXPECT_EQ(completion.message, "Server Error: ");
  GamePortalRequest::SetSource(nullptr);
}

TEST(ClanJsonTest, Base64StopsAtTheFirstForeignCharacterAndMd5IsUpperCase) {
  EXPECT_EQ(clan::Base64Decode(clan::Base64Encode("Hello")), "Hello");
  EXPECT_EQ(clan::Base64Decode("SGVsbG8!d29ybGQ="), "Hello") << "cut at the foreign character";
  // Padding ends the text as well: the "AAAA" after it is not decoded.
  EXPECT_EQ(clan::Base64Decode("SGk=AAAA"), "Hi");
  EXPECT_EQ(clan::MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // An empty text gives an empty string here, not the MD5 digest of zero bytes.
  EXPECT_EQ(clan::MD5Hex(""), "");
  EXPECT_EQ(clan::ParseUtcDate("1970-01-02 00:00:00Z"), 86400);
  // The closing Z is required; a date without it gives -1.
  EXPECT_EQ(clan::ParseUtcDate("1970-01-02 00:00:00"), -1);
  struct IntCase {
    const char* json;
    int32_t value;
  };
  // Fractions are cut toward zero, so -3.5 gives -3. Numbers outside the 32-bit range and texts
  // give 0, even the text "5".
  for (const IntCase& c : {IntCase{"7.9", 7}, IntCase{"true", 1}, IntCase{"1e300", 0}, IntCase{"\"5\"", 0},
                           IntCase{"4294967296", 0}, IntCase{"-3.5", -3}}) {
    Json::Value value;
    ASSERT_TRUE(clan::ParseBounded(c.json, value)) << c.json;
    EXPECT_EQ(clan::ReadInt(value), c.value) << c.json;
  }
}

class ClanListenerTest : public ::testing::Test {};

TEST(ClanListenerTest, EachCodeReachesItsHandlerWithItsArguments) {
  std::vector<std::string> lines;
  LineListener listener(lines);
  // Its address merely serves as a non-null argument; the expected lines show it as "obj".
  int object = 0;
  // Two null entries are enough, because the line reports just the size of the list.
  ClanList clans{nullptr, nullptr};
  ClanJoinRequestList requests;
  ClanInviteList invites{nullptr};
  struct Case {
    int32_t code;
    void* data;
    const char* line;
  };
  // Where two codes share a handler with one flag, true usually comes first, as with 8 and 9.
  // ClanLeft (26, 27) and KickedFromClan (32, 33) run the other way, false before true.
  // ClanModified has three codes for its two flags, 47 to 49.
  const Case cases[] = {
      {-1, nullptr, "ServerError"}, {0, nullptr, "ClanCreated"}, {1, nullptr, "ClanLoaded"},
      {2, nullptr, "AlreadyHaveClan"}, {3, nullptr, "AlreadyCreatingClan"}, {4, nullptr, "ClanNameInUse"},
      {5, &clans, "ClanList 2"}, {6, &object, "JoinRequestSent obj"}, {7, nullptr, "JoinRequestFailed"},
      {8, nullptr, "AcceptJoinResult true"}, {9, nullptr, "AcceptJoinResult false"},
      {10, nullptr, "RejectJoinResult true"}, {11, nullptr, "RejectJoinResult false"},
      {12, nullptr, "CancelJoinResult true"}, {13, nullptr, "CancelJoinResult false"},
      {14, &requests, "JoinRequestList 0"}, {15, &object, "InviteSent obj"}, {16, nullptr, "InviteFailed"},
      {17, nullptr, "AcceptInviteResult true"}, {18, nullptr, "AcceptInviteResult false"},
      {19, nullptr, "RejectInviteResult true"}, {20, nullptr, "RejectInviteResult false"},
      {21, nullptr, "CancelInviteResult true"}, {22, nullptr, "CancelInviteResult false"},
      {23, &invites, "InviteList 1"}, {24, &object, "MemberAdded obj"}, {25, &object, "MemberRemoved obj"},
      {26, &object, "ClanLeft false obj"}, {27, &object, "ClanLeft true obj"}, {28, nullptr, "LeaveClan true"},
      {29, nullptr, "LeaveClan false"}, {30, nullptr, "KickUser true"}, {31, nullptr, "KickUser false"},
      {32, nullptr, "KickedFromClan false"}, {33, nullptr, "KickedFromClan true"},
      {34, nullptr, "PromoteElite true"}, {35, nullptr, "PromoteElite false"}, {36, nullptr, "DemoteElite true"},
      {37, nullptr, "DemoteElite false"}, {38, &object, "MemberPromoted obj"}, {39, &object, "MemberDemoted obj"},
      {40, &object, "NewOwner obj"}, {41, nullptr, "PublishWeeklyScore true"},
      {42, nullptr, "PublishWeeklyScore false"}, {43, nullptr, "WeeklyEvent"}, {44, nullptr, "Membership true"},
      {45, nullptr, "Membership false"}, {46, nullptr, "NewRequest"}, {47, nullptr, "ClanModified true true"},
      {48, nullptr, "ClanModified true false"}, {49, nullptr, "ClanModified false false"},
      {50, nullptr, "AlreadyModifyingClan"}, {51, nullptr, "NewJoinRequest"}, {52, nullptr, "InviteCancelledByClan"},
      {53, nullptr, "JoinRequestRejectedByClan"}, {54, nullptr, "NewInvite"},
      {55, nullptr, "JoinRequestCancelledByUser"}, {56, nullptr, "InviteRejectedByUser"},
      {57, nullptr, "JoinedClan"},
  };
  for (const Case& c : cases) {
    lines.clear();
    listener.Dispatch(c.code, c.data);
    EXPECT_EQ(Joined(lines), c.line) << "code " << c.code;
  }
  lines.clear();
  // 58 lies just past the last code and -2 just below the first. The three calls share one list of
  // lines, so a stray line from either would spoil the comparison.
  listener.Dispatch(58, &object);
  listener.Dispatch(-2, &object);
  listener.Dispatch(5, nullptr);
  EXPECT_EQ(Joined(lines), "ClanList 0") << "58 and -2 reach nothing; a list event without a list is empty";
}

}  // namespace
}  // namespace kovo::online
