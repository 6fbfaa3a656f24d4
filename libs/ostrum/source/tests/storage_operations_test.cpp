/*
 * Runs the storage client's operations against the loopback services and checks results, requested
 * scopes and what reaches the storage service. The main test walks a table in which a row holds
 * one call, and the loop compares the authentication and storage logs from before and after it.
 * Rows share the device account's stored state, so later rows read what earlier ones wrote and
 * their order matters. The remaining tests cover the stored form of a profile, queued calls with
 * their completions, cancelling, and the text helpers and result codes that need no running
 * client.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "libs/ostrum/source/tests/storage_client_fixture.h"
#include "libs/ostrum/source/user_profile.h"
#include "libs/ostrum/source/tests/watchdog.h"

namespace ostrum::testing {
namespace {

using ResponseList = Ostrum_Pellis::ResponseList;

// What one operation row leaves behind besides its result.
struct Outcome {
  ResponseList list;
  std::string text = "<none>";
  int32_t size = -1;
};

// One row of the table: the loop runs call on a fresh Outcome and then compares result, scope and
// sent. Rows are aggregates, so the member order is the order of the initialisers, and sent comes
// last so that rows reaching the service can leave it out.
struct OperationCase {
  // Shown as the trace of a failing row, since the assertions in the loop share the same source
  // lines.
  const char* why;
  // Scripted answers of the storage service for the row (a JSON list), or empty.
  const char* script;
  // Receives the fixture as well, because a row may need its token helpers; rows otherwise work on
  // the storage interface alone.
  std::function<int32_t(StorageClient&, Ostrum_Pellis&, Outcome&)> call;
  const char* scope;
  int32_t result;
  // May be nullptr, which makes the function empty; the loop tests for that before calling it.
  std::function<void(const Outcome&)> check;
  // Whether the row reaches the storage service.
  bool sent = true;
};

// At namespace scope so that it outlives the test body: a call queued by mistake could still
// complete while the client is being shut down.
Completions earlyFailures;

void ExpectItems(const Outcome& out, size_t count, int32_t type) {
  ASSERT_EQ(out.list.size(), count);
  // With a count of 0 the loop has nothing to compare, so rows expecting an empty list can pass
  // any type.
  for (const BaseJsonServiceResponse& item : out.list) EXPECT_EQ(item.itemType, type);
}

// Checks that a request object holds the same code the call returned. The operation runs while the
// arguments are evaluated, so the code read here is already the one it left; the value is passed
// on as the row's result.
int32_t RequestCode(OstrumRequest& request, int32_t returned) {
  EXPECT_EQ(request.GetResponseCode(), returned);
  return returned;
}

TEST_F(StorageClient, OperationsByFormAccountAndAnswer) {
  Watchdog watchdog("storage operations");
  // One answer whose body is an array of three profiles. The request object form splits it into
  // three items, while the explicit form keeps the array as the value of a single item.
  const char* kThreeProfiles = R"([{"path":"/profiles","body":"[{\"a\":1},{\"a\":2},{\"a\":3}]"}])";
  const char* kNotJson = R"([{"path":"/profiles","body":"{not json"}])";
  const OperationCase cases[] = {
      {"explicit write of the device account", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         // The ampersand is a separator in form-encoded text, so the read in the next row shows
         // that the value comes back whole.
         return api.SetData("save 1", "a&b", kDevice, 0, "", 1, 0, nullptr, nullptr);
       },
       "storage", 0, nullptr},
      {"explicit read of what was written", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         char* data = nullptr;
         const int32_t result = api.GetData("save 1", &data, &out.size, kDevice, 0, "me", 0, nullptr, nullptr);
         // The length comes from the size output, not from a terminator, and the buffer is the
         // caller's to free.
         if (data != nullptr) out.text.assign(data, static_cast<size_t>(out.size));
         std::free(data);
         return result;
       },
       "storage", 0, [](const Outcome& out) { EXPECT_EQ(out.text, "a&b"); }},
      {"an empty key is refused before queuing", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         // The 1 before the callback asks for a queued call. The refusal must come back as the
         // return value alone, without a completion, which the count after the loop confirms.
         return api.SetData("", "d", kDevice, 0, "", 1, 1, &Completions::Record, &earlyFailures);
       },
       "<none>", -22, nullptr, false},
      {"visibility 5 is refused before queuing", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         return api.SetData("k", "d", kDevice, 0, "", 5, 1, &Completions::Record, &earlyFailures);
       },
       "<none>", -22, nullptr, false},
      {"an e-tag with CR LF is refused before queuing", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         // A line break in the e-tag could start a header line of its own, here "X: 1", so the
         // value is refused before any token is requested.
         return api.SetDataCheckEtag("k", "\"e\"\r\nX: 1", "d", kDevice, 0, "", 4, 1, &Completions::Record,
                                     &earlyFailures);
       },
       "<none>", -22, nullptr, false},
      {"an account that is not signed in", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         // Uses an account type without a sign-in: the result is -19 rather than the -22 of the
         // refused arguments, and again neither service is contacted.
         return api.DeleteData("k", kStorageSignedOut, 1, &Completions::Record, &earlyFailures);
       },
       "<none>", -19, nullptr, false},
      {"request object: visibility as text", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         OstrumRequest request;
         request["key"] = "k";
         request["data"] = "d";
         request["credential"] = "me";
         // The type matters, not just the content: the text "1" is refused although the number 1
         // is accepted by the explicit write in the first row.
         request["visibility"] = "1";
         request["accountType"] = kDevice;
         request.SetCallback(&Completions::Record, &earlyFailures);
         return RequestCode(request, api.SetData(request));
       },
       "<none>", -22, nullptr, false},
      {"request object: an e-tag with LF", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         OstrumRequest request;
         request["key"] = "k";
         request["credential"] = "me";
         // A single LF is enough for a refusal, also in the request object form.
         request["e-tag"] = "e\nX";
         request["accountType"] = kDevice;
         return RequestCode(request, api.GetDataCheckEtag(request));
       },
       "<none>", -22, nullptr, false},
      {"request object with a token of its own: no accountType, no scope written", "",
       [](StorageClient& fixture, Ostrum_Pellis& api, Outcome& out) {
         // This authorizes for "storage" inside the row, which is where the row's expected scope
         // comes from. Forgetting the tokens afterwards leaves the request with only the token it
         // carries itself.
         const std::string token = fixture.DeviceToken();
         fixture.ForgetTokens();
         OstrumRequest request;
         request.SetTolvekToken(token);
         request["key"] = "k2";
         request["data"] = "d2";
         request["credential"] = "me";
         request["visibility"] = 4;
         const int32_t result = RequestCode(request, api.SetData(request));
         // The call must not add a scope to the caller's request when that request brings its own
         // token.
         out.text = request.GetInputValue("scope").isNull() ? "no scope" : "scope";
         return result;
       },
       "storage", 0, [](const Outcome& out) { EXPECT_EQ(out.text, "no scope"); }},
      {"request object without token or accountType", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         // With neither a token nor an accountType there is no account to act for, so the request
         // is refused before anything is sent.
         OstrumRequest request;
         request["key"] = "k";
         request["credential"] = "me";
         return RequestCode(request, api.GetData(request));
       },
       "<none>", -22, nullptr, false},
      {"request object read stores the body as text", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         OstrumRequest request;
         // Reads the "d2" stored by the row that used its own token, so both rows must address the
         // same account.
         request["key"] = "k2";
         request["credential"] = "me";
         request["accountType"] = kDevice;
         const int32_t result = RequestCode(request, api.GetData(request));
         request.GetResponse(out.text);
         return result;
       },
       "storage", 0, [](const Outcome& out) { EXPECT_EQ(out.text, "d2"); }},
      {"a private profile write asks for the restricted scope", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         Json::Value profile;
         profile["xp"] = 3;
         // Visibility 0 is the value that adds storage_restricted to the scope; the next row
         // writes with 3 and needs storage alone.
         return api.SetProfile(kDevice, profile, 0, "me", "", "", 0, nullptr, nullptr);
       },
       "storage storage_restricted", 0, nullptr},
      {"a restricted profile write asks for storage", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         Json::Value profile;
         profile["xp"] = 4;
         return api.SetProfile(kDevice, profile, 3, "me", "", "merge", 0, nullptr, nullptr);
       },
       "storage", 0, nullptr},
      {"request object without visibility asks for storage", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         OstrumRequest request;
         request["object"] = "{\"level\":2}";
         request["credential"] = "me";
         // Merging keeps the fields already stored: after xp 4 from the row before and level 2
         // from here, the profile read that follows finds both.
         request["operation"] = "merge";
         request["accountType"] = kDevice;
         return RequestCode(request, api.SetProfile(request));
       },
       "storage", 0, nullptr},
      {"explicit profile read: one item holding the profile", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         return api.GetProfile(kDevice, out.list, "me", "", "", 0, nullptr, nullptr);
       },
       "storage", 0,
       [](const Outcome& out) {
         ExpectItems(out, 1, kProfileItemType);
         EXPECT_EQ(out.list[0].value["xp"].asInt(), 4);
         EXPECT_EQ(out.list[0].value["level"].asInt(), 2);
       }},
      {"request object: three profiles are three items", kThreeProfiles,
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         OstrumRequest request;
         request["credential"] = "me";
         request["include_fields"] = "";
         request["accountType"] = kDevice;
         const int32_t result = RequestCode(request, api.GetProfile(request));
         request.GetResponse(out.list);
         return result;
       },
       "storage", 0, [](const Outcome& out) { ExpectItems(out, 3, kProfileItemType); }},
      {"explicit: three profiles are one item", kThreeProfiles,
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         return api.GetProfile(kDevice, out.list, "me", "", "", 0, nullptr, nullptr);
       },
       "storage", 0,
       [](const Outcome& out) {
         ExpectItems(out, 1, kProfileItemType);
         EXPECT_EQ(out.list[0].value.size(), 3u);
       }},
      {"explicit: a profile answer that is not JSON", kNotJson,
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         return api.GetProfile(kDevice, out.list, "me", "", "", 0, nullptr, nullptr);
       },
       "storage", -12, [](const Outcome& out) { ExpectItems(out, 0, 0); }},
      {"request object: a profile answer that is not JSON", kNotJson,
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         OstrumRequest request;
         request["credential"] = "me";
         request["include_fields"] = "";
         request["accountType"] = kDevice;
         const int32_t result = RequestCode(request, api.GetProfile(request));
         // Reading the response list still succeeds with 0 although the operation itself ended
         // with -12; the list is just empty.
         EXPECT_EQ(request.GetResponse(out.list), 0);
         return result;
       },
       "storage", -12, [](const Outcome& out) { ExpectItems(out, 0, 0); }},
      {"a batch answer with an empty body", R"([{"path":"/profiles","status":200,"body":""}])",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         // The answer has status 200, yet the empty body turns the result into -22. Unlike the
         // refused arguments with the same code, this row does reach the service.
         return api.GetBatchProfiles(kDevice, out.list, "a,b", "", 0, nullptr, nullptr);
       },
       "storage", -22, nullptr},
      {"visibility document", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         Json::Value visibility;
         visibility["xp"] = "public";
         const int32_t written = api.SetProfileVisibility(kDevice, visibility, 0, nullptr, nullptr);
         // Checked on its own because the row returns only the result of the read.
         EXPECT_EQ(written, 0);
         return api.GetProfileVisibility(kDevice, out.list, 0, nullptr, nullptr);
       },
       "storage", 0,
       [](const Outcome& out) {
         ExpectItems(out, 1, kProfileVisibilityItemType);
         // The visibility comes back as styled JSON text inside the item, not as a nested object,
         // so tabs and the final line break are part of the value.
         EXPECT_EQ(out.list[0].value["visibility"].asString(), "{\n\t\"xp\" : \"public\"\n}\n");
       }},
      {"request object: visibility must be text", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         OstrumRequest request;
         request["visibility"] = 1;
         request["accountType"] = kDevice;
         return RequestCode(request, api.SetProfileVisibility(request));
       },
       "<none>", -22, nullptr, false},
      {"304 without data", R"([{"path":"/data","status":304}])",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         // Starts as a non-null value that was never allocated, to prove that a 304 sets the
         // pointer to null. The free below relies on that.
         char* data = reinterpret_cast<char*>(1);
         const int32_t result =
             api.GetDataCheckEtag("k", "\"e\"", &data, &out.size, kDevice, 0, "", 0, nullptr, nullptr);
         out.text = data == nullptr ? "no data" : "data";
         std::free(data);
         return result;
       },
       "storage", 304,
       [](const Outcome& out) {
         EXPECT_EQ(out.text, "no data");
         EXPECT_EQ(out.size, 0);
       }},
      {"404 with its decimal text", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         char* data = nullptr;
         const int32_t result = api.GetData("missing", &data, &out.size, kDevice, 0, "", 0, nullptr, nullptr);
         // A failed read also hands over a buffer: for 404 it holds the three characters "404",
         // and the caller frees it as usual.
         if (data != nullptr) out.text.assign(data, static_cast<size_t>(out.size));
         std::free(data);
         return result;
       },
       "storage", 404, [](const Outcome& out) { EXPECT_EQ(out.text, "404"); }},
      {"matchers are administered under storage_admin", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         // Creates the matcher "all" that the following rows use: it is queried, listed and
         // finally deleted. Creating, listing and deleting ask for storage_admin, while reading
         // matches needs only storage.
         return api.CreateMatcher(kDevice, "all", "xp > 0", 0, nullptr, nullptr);
       },
       "storage_admin", 0, nullptr},
      {"an empty matcher name is refused", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         return api.DeleteMatcher(kDevice, "", 1, &Completions::Record, &earlyFailures);
       },
       "<none>", -22, nullptr, false},
      {"matches are read under storage", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) {
         return api.GetMatches(kDevice, out.list, "all", "", 0, nullptr, 0, nullptr, nullptr);
       },
       "storage", 0, [](const Outcome& out) { ExpectItems(out, 1, kProfileItemType); }},
      {"request object: a signed limit is refused", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) {
         OstrumRequest request;
         request["name"] = "all";
         // The literal 5 is stored as a signed JSON integer, and the call refuses it for its type
         // even though the value is positive.
         request["limit"] = 5;
         request["include_fields"] = "";
         request["accountType"] = kDevice;
         return RequestCode(request, api.GetMatches(request));
       },
       "<none>", -22, nullptr, false},
      {"explicit matcher list fills the caller's list at once", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome& out) { return api.GetMatchers(kDevice, out.list, 0, nullptr, nullptr); },
       "storage_admin", 0,
       [](const Outcome& out) {
         ExpectItems(out, 1, kProfileItemType);
         EXPECT_EQ(out.list[0].value["name"].asString(), "all");
       }},
      {"the matcher goes", "",
       [](StorageClient&, Ostrum_Pellis& api, Outcome&) { return api.DeleteMatcher(kDevice, "all", 0, nullptr, nullptr); },
       "storage_admin", 0, nullptr},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.why);
    if (*c.script != '\0') OnlineService::Get().SetStoreAnswers(c.script);
    ForgetTokens();
    const size_t authBefore = AuthLogSize();
    const size_t storeBefore = StoreLogSize();
    Outcome out;
    EXPECT_EQ(c.call(*this, *storage, out), c.result);
    EXPECT_EQ(ScopeAskedSince(authBefore), c.scope);
    // Any new log entry counts as sent, so a row may make several requests, as the visibility row
    // does with its write and read.
    EXPECT_EQ(StoreLogSize() > storeBefore, c.sent);
    if (c.check) c.check(out);
    // Drops scripted answers, so that one left unused cannot be served to the next row.
    OnlineService::Get().SetStoreAnswers("[]");
  }
  // The early failures queued nothing: a queued call completes, also when the client goes.
  ShutDown();
  // Counting is meaningful only after the shutdown, since a queued call might otherwise still be
  // waiting to complete.
  EXPECT_EQ(earlyFailures.Count(), 0u);
}

// What the storage keeps for the device account after explicit writes, as python decodes it.
TEST_F(StorageClient, ExplicitProfileWriteSendsStyledText) {
  Json::Value profile;
  profile["xp"] = 12;
  profile["name"] = "a b";
  ASSERT_EQ(storage->SetProfile(kDevice, profile, 4, "me", "", "", 0, nullptr, nullptr), 0);
  const std::string object = FormValue(LastStore()["body"].asString(), "object");
  // The keys come out sorted, name before xp, whatever the order of assignment, because a JSON
  // object keeps its members ordered by key.
  EXPECT_EQ(object, "{\n\t\"name\" : \"a b\",\n\t\"xp\" : 12\n}\n");
  // The write passed visibility 4, but the form carries no visibility field for it.
  EXPECT_EQ(FormValue(LastStore()["body"].asString(), "visibility"), "<absent>");
}

// Queued explicit calls write the caller's outputs on the worker; the caller frees them only
// after the callback (ASan sees a write after free otherwise).
TEST_F(StorageClient, QueuedCallsFillTheCallersOutputs) {
  Watchdog watchdog("queued storage calls");
  // Destroyed with the test body, before TearDown ends the client, so the test waits for all five
  // completions that record into it.
  Completions done;
  ASSERT_EQ(storage->SetData("q", "queued", kDevice, 0, "", 4, 1, &Completions::Record, &done), 0);
  EXPECT_EQ(done.WaitFor(1), std::make_pair(int32_t{kOpSetData}, int32_t{0}));
  auto data = std::make_unique<char*>(nullptr);
  auto size = std::make_unique<int32_t>(0);
  ASSERT_EQ(storage->GetData("q", data.get(), size.get(), kDevice, 0, "", 1, &Completions::Record, &done), 0);
  EXPECT_EQ(done.WaitFor(2), std::make_pair(int32_t{kOpGetDataExplicit}, int32_t{0}));
  ASSERT_NE(*data, nullptr);
  EXPECT_EQ(std::string(*data, static_cast<size_t>(*size)), "queued");
  std::free(*data);
  auto list = std::make_unique<ResponseList>();
  Json::Value profile;
  profile["xp"] = 1;
  ASSERT_EQ(storage->SetProfile(kDevice, profile, 4, "me", "", "", 1, &Completions::Record, &done), 0);
  // Queued straight after the write without waiting. Completion 4 must be the read and must see xp
  // 1, which shows that the two calls run in the order they were queued.
  ASSERT_EQ(storage->GetProfile(kDevice, *list, "me", "", "", 1, &Completions::Record, &done), 0);
  EXPECT_EQ(done.WaitFor(4), std::make_pair(int32_t{kOpGetProfile}, int32_t{0}));
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].value["xp"].asInt(), 1);
  list.reset();
  // A queued request object reaches the same operation through the request dispatcher.
  OstrumRequest request;
  request["key"] = "q";
  request["credential"] = "me";
  request["accountType"] = kDevice;
  request.SetCallback(&Completions::Record, &done);
  ASSERT_EQ(storage->GetData(request), 0);
  // The response is read only after this wait, because the worker fills the request before the
  // callback is recorded.
  EXPECT_EQ(done.WaitFor(5).second, 0);
  std::string text;
  request.GetResponse(text);
  EXPECT_EQ(text, "queued");
}

TEST_F(StorageClient, CancelBeforeTheServiceExistsCancelsItsLocate) {
  // Initialisation alone does not create the storage service object; no operation has needed it
  // yet. Cancelling must still answer 0 for both interfaces in that state.
  EXPECT_EQ(storage->GetPellis(), nullptr);
  EXPECT_EQ(storage->CancelAllRequests(1), 0);
  EXPECT_EQ(messaging->CancelAllRequests(1), 0);
}

TEST(StorageTexts, CredentialTextAndScopes) {
  struct Case {
    int32_t type;
    const char* user;
    const char* credential;
  };
  // For type 0, an empty user and "me" both give "me", while another user gets a prefix, as in
  // "facebook:12 3" with its space unescaped. Type 19 gives the prefix "anonymous:".
  const Case cases[] = {{0, "", "me"}, {0, "me", "me"}, {0, "12 3", "facebook:12 3"}, {19, "x", "anonymous:x"}};
  for (const Case& c : cases) EXPECT_EQ(Ostrum_Pellis::CredentialText(c.type, c.user), c.credential) << c.user;
  EXPECT_STREQ(Ostrum_Pellis::ProfileWriteScope(0), "storage storage_restricted");
  EXPECT_STREQ(Ostrum_Pellis::ProfileWriteScope(3), "storage");
  EXPECT_STREQ(Ostrum_Pellis::ProfileWriteScope(4), "storage");
}

// Uses interface objects built directly, without the fixture's Initialize, so calls must end with
// -21 instead of reaching a service. The request object must hold that code too.
TEST(StorageTexts, UninitialisedClientAnswersMinus21) {
  Ostrum_Pellis api;
  Ostrum_Kesslin messaging;
  ResponseList list;
  EXPECT_EQ(api.SetData("k", "d", 19, 0, "", 1, 0, nullptr, nullptr), -21);
  OstrumRequest request;
  EXPECT_EQ(api.GetProfile(request), -21);
  EXPECT_EQ(request.GetResponseCode(), -21);
  EXPECT_EQ(messaging.SubscribeToList(19, "", 0, nullptr, nullptr), -21);
  EXPECT_EQ(api.GetUserProfile()->Initialize(19, 1, nullptr, nullptr), -21);
  EXPECT_EQ(api.ReleaseUserProfile(), 1);
  // A repeated release is allowed and answers 1 again.
  EXPECT_EQ(api.ReleaseUserProfile(), 1);
}

}  // namespace
}  // namespace ostrum::testing
