/*
 * Tests the token layer in two respects: the exact requests it sends, and the cache that decides
 * whether a sign-in is answered locally or sent. A test loads scripted answers into the loopback
 * service and sets the test clocks first, then makes the call and compares the service's records
 * and the cache entry with what it expects. Wall time and monotonic time are set separately, so
 * scope lifetimes pass without waiting and the two clocks can disagree. Later tests restart the
 * layer to see what the stored copy of the cache brings back. The cache tests sign in under
 * account type 19, so they invalidate that entry whenever a case must start fresh.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "libs/ostrum/source/tests/auth_fixture.h"
#include "libs/zkwebtools/encoding.h"

namespace ostrum::testing {
namespace {

using Request = std::function<int32_t(Tolvek&)>;

// Separate from the struct of the same name in storage_wire_test.cpp; both sit in unnamed
// namespaces, so their different layouts do not clash.
struct WireCase {
  const char* why;
  Request send;
  const char* method;
  const char* path;
  const char* params;  // the query of a GET, the body of a POST, byte for byte
};

// Credentials travel in two forms. Joined, type and name are encoded as one value: type 0 with "a
// b:c" gives facebook%3Aa%20b%3Ac. Split, only the name is encoded and the colon between them
// stays: type 13 gives gamecenter:a%20b%3Ac, and an empty name drops that colon as well.
TEST_F(TolvekLayer, EveryRequestAsTheServiceRecordsIt) {
  std::string text;
  char* data = nullptr;
  int32_t length = 0;
  // The & belongs to the later keys, not to the values before them. When Authenticate gets an
  // empty password, its first pair vanishes and the query starts with &client_id. The account type
  // numbers map to names as the cases show: 0 facebook, 10 game, 13 gamecenter, 19 anonymous.
  const WireCase cases[] = {
      {"user record", [&](Tolvek& t) { return t.GetUserInfo(&data, &length, "t k", nullptr); }, "GET", "/users/me",
       "access_token=t%20k"},
      {"access token only, colon and blank in the joined user name, language without country",
       [&](Tolvek& t) {
         // Type 13 near the end has no effect here because the for-user name before it is empty.
         // Language and country are independent of each other, so "en" is sent although the
         // country is empty.
         return t.RequestAuthorization(text, "a b:c", "p&w", 0, "storage", "dev", 1, "", 13, "en", "", nullptr);
       },
       "POST", "/authorize",
       "client_id=client%20id&username=facebook%3Aa%20b%3Ac&password=p%26w&grant_type=password&scope=storage"
       "&device_id=dev&access_token_only=1&device_language=en"},
      {"the for-user pair, flag 0, country without language",
       [&](Tolvek& t) {
         // With the name "f" present, type 13 now appears as for_credential_type. Flag 0 leaves
         // access_token_only out altogether instead of sending a 0.
         return t.RequestAuthorization(text, "u", "p", 19, "auth", "dev", 0, "f", 13, "", "US", nullptr);
       },
       "POST", "/authorize",
       "client_id=client%20id&username=anonymous%3Au&password=p&grant_type=password&scope=auth&device_id=dev"
       "&for_username=f&for_credential_type=gamecenter&device_country=US"},
      {"no for-user type without a for-user name",
       [&](Tolvek& t) { return t.RequestAuthorization(text, "u", "p", 19, "auth", "", 1, "", 13, "", "", nullptr); },
       "POST", "/authorize",
       "client_id=client%20id&username=anonymous%3Au&password=p&grant_type=password&scope=auth"
       "&access_token_only=1"},
      {"the cache's authorize sends no access_token_only",
       [&](Tolvek& t) { return t.Authorize("u", "p", 19, "storage", "dev", "", 19, "", "", nullptr); }, "POST",
       "/authorize",
       "client_id=client%20id&username=anonymous%3Au&password=p&grant_type=password&scope=storage&device_id=dev"},
      {"alias in the path", [&](Tolvek& t) { return t.GetAlias(text, "my alias", "T", nullptr); }, "GET",
       "/games/mygame/alias/my%20alias", "access_token=T"},
      {"new alias", [&](Tolvek& t) { return t.CreateAlias(text, "T", nullptr); }, "POST", "/games/mygame/alias",
       "access_token=T"},
      {"password change: joined credential in the path",
       [&](Tolvek& t) { return t.ChangePassword("T", 0, "a b:c", "new", "gs", nullptr); }, "POST",
       "/users/me/facebook%3Aa%20b%3Ac/change_password", "access_token=T&password=new&gamespace=gs"},
      {"empty first value: the query starts with the second key's &",
       [&](Tolvek& t) { return t.Authenticate("a b:c", "", 13, nullptr); }, "GET",
       "/gamecenter:a%20b%3Ac/authenticate", "&client_id=client%20id"},
      {"empty user name: no colon in the split form", [&](Tolvek& t) { return t.Authenticate("", "p", 13, nullptr); },
       "GET", "/gamecenter/authenticate", "password=p&client_id=client%20id"},
      {"device", [&](Tolvek& t) { return t.RegisterDevice("T", "iPhone 5", "N/A", "us", "en", nullptr); }, "POST",
       "/devices/mydevice", "access_token=T&model=iPhone%205&carrier=N%2FA&country=us&language=en"},
      {"new account, split form, empty language left out",
       [&](Tolvek& t) { return t.CreateAccount("b b", 10, "pw", "a@b", "", nullptr); }, "POST", "/game:b%20b",
       "password=pw&contact_address=a%40b"},
      {"password reset: a POST without body", [&](Tolvek& t) { return t.ResetPassword("bob", 10, nullptr); }, "POST",
       "/game:bob/password", ""},
      {"link", [&](Tolvek& t) { return t.LinkCredential("bob", "pw", 0, "T", "merge", nullptr); }, "POST",
       "/users/me/credentials", "credential=facebook%3Abob&password=pw&access_token=T&if_exists=merge"},
      {"unlink", [&](Tolvek& t) { return t.UnlinkCredential(0, "b:b", "T", nullptr); }, "POST",
       "/users/me/credentials/facebook%3Ab%3Ab/unlink", "access_token=T"},
      {"permissions: plain user name, the type's name",
       [&](Tolvek& t) { return t.RequestPermissions("bob", 0, "T", "a b", nullptr); }, "POST", "/me/permissions",
       "username=bob&access_token=T&credential_type=facebook&scope=a%20b"},
      {"encrypt", [&](Tolvek& t) { return t.EncryptToken("T", "n", &data, &length, nullptr); }, "POST",
       "/encrypt_token", "access_token=T&nonce=n"},
      {"refresh: no client id",
       [&](Tolvek& t) { return t.RefreshToken(text, "refresh_token", "R", "auth", nullptr); }, "POST", "/authorize",
       "grant_type=refresh_token&refresh_token=R&scope=auth"},
      {"revoke: a GET with the fixed False",
       [&](Tolvek& t) { return t.RevokeApproval("T", "my approval", nullptr); }, "GET",
       "/users/me/approvals/my%20approval/set", "access_token=T&granted=False"},
      {"transfer code", [&](Tolvek& t) { return t.CreateTransferCode(text, "T", nullptr); }, "POST",
       "/users/me/transfer_code", "access_token=T"},
      {"authorize with a transfer code",
       [&](Tolvek& t) { return t.AuthorizeWithTransferCode(text, "cid", "TC 1", nullptr); }, "POST", "/authorize",
       "grant_type=transfer_code&scope=auth&client_id=cid&transfer_code=TC%201"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.why);
    // One answer serves the whole table: it has the two token fields that an authorize call needs,
    // and the other calls accept it as plain text. It is loaded anew for each case.
    OnlineService::Get().SetAuthAnswers(R"([{"status":200,"body":"{\"access_token\":\"a\",\"token_type\":\"b\"}"}])");
    EXPECT_EQ(c.send(*tolvek), 0);
    // The lambdas share data, and only some of them fill it. Without the reset to null, a case
    // that leaves it alone would free the previous buffer a second time.
    std::free(data);
    data = nullptr;
    const Json::Value last = LastAuth();
    EXPECT_EQ(last["method"].asString(), c.method);
    EXPECT_EQ(last["path"].asString(), c.path);
    // For a GET the query is compared, otherwise the body, byte for byte, so the order of the
    // parameters is fixed too.
    EXPECT_EQ(last[std::string(c.method) == "GET" ? "query" : "body"].asString(), c.params);
  }
}

TEST_F(TolvekLayer, AnswersComeBackAsTextRawOrStatus) {
  std::string text;
  // A pointer that is neither null nor valid, and a length of -1, show that an empty answer
  // overwrites both. The pointer must not be freed before a call has replaced it.
  char* data = reinterpret_cast<char*>(1);
  int32_t length = -1;
  OnlineService::Get().SetAuthAnswers(R"([{"status":200,"body":""}])");
  EXPECT_EQ(tolvek->EncryptToken("T", "", &data, &length, nullptr), 0);
  EXPECT_EQ(data, nullptr) << "an empty body gives no buffer";
  EXPECT_EQ(length, 0);
  OnlineService::Get().SetAuthAnswers(R"([{"status":200,"body":"ENC"}])");
  EXPECT_EQ(tolvek->EncryptToken("T", "", &data, &length, nullptr), 0);
  // An ASSERT, because the next line reads three bytes from the buffer.
  ASSERT_EQ(length, 3);
  EXPECT_EQ(std::string(data, 3), "ENC");
  std::free(data);
  OnlineService::Get().SetAuthAnswers(R"([{"status":409,"body":"taken"}])");
  EXPECT_EQ(tolvek->CreateAlias(text, "T", nullptr), 409);
  EXPECT_EQ(text, "409") << "a failed call hands over the status's digits";
}

// ---- The token cache

struct Step {
  const char* user;
  const char* scopes;
  // Seconds given to TestClocks::At just before the sign-in. Within a case they must not run
  // backwards.
  int64_t at;
  const char* answer;  // the service's body; null for its own (which grants the scope asked)
};

// The steps in before build up the entry and must succeed; call is the sign-in that is judged. The
// fields after it describe the request, if there was one, and then the state of the entry.
struct CacheCase {
  const char* why;
  std::vector<Step> before;
  Step call;
  bool sent;
  const char* sentScope;  // "<absent>" for no scope parameter
  int32_t result;
  const char* granted;  // the entry's scopes afterwards, each followed by "|"
  const char* denied;
  const char* expired;
  bool hasToken;
};

// The map is sorted, so the text does not depend on the order in which scopes were asked for. The
// bar after each name makes an empty scope name visible: it gives "|", while an empty map gives
// "".
std::string Names(const std::map<std::string, Tolvek::ScopeTime>& scopes) {
  std::string text;
  for (const auto& [name, unused] : scopes) text += name + "|";
  return text;
}

std::string Names(const std::map<std::string, int32_t>& scopes) {
  std::string text;
  for (const auto& [name, unused] : scopes) text += name + "|";
  return text;
}

// Grants c whatever was asked. Asking for "a b" then leaves c granted and both a and b refused,
// which is how the cases produce an entry whose requested scopes are all refused.
constexpr char kGrantsC[] = R"({"access_token":"T1","token_type":"bearer","scope":"c"})";
constexpr char kGrantsA[] = R"({"access_token":"T1","token_type":"bearer","scope":"a"})";
constexpr char kGrantsAuth[] = R"({"access_token":"T1","token_type":"bearer","scope":"auth"})";
// Has neither a scope, so the names asked for count as granted, nor a refresh token, which the
// accessor test uses to empty a kept one.
constexpr char kNoScope[] = R"({"access_token":"T1","token_type":"bearer"})";

TEST_F(TolvekLayer, CacheAnswersWhileScopesLastAndAsksWithTheMergedScopes) {
  // A grant lasts 7200 s, auth_credential 720 s and a refusal 300 s; at exactly that age it has
  // run out, so 719 is answered and 720 asks again. In the merge case a is granted and c refused
  // at 0. At 400 the refusal of c has aged out, so asking for b sends "a b c". Afterwards c is
  // granted but still listed as expired.
  const CacheCase cases[] = {
      {"no entry", {}, {"A", "storage", 0, nullptr}, true, "storage", 0, "storage|", "", "", true},
      {"granted within its lifetime", {{"A", "storage", 0, nullptr}}, {"A", "storage", 7199, nullptr}, false, "", 0,
       "storage|", "", "", true},
      {"granted 7200 s ago is expired", {{"A", "storage", 0, nullptr}}, {"A", "storage", 7200, nullptr}, true,
       "storage", 0, "storage|", "", "storage|", true},
      {"auth_credential within 720 s", {{"A", "auth_credential", 0, nullptr}}, {"A", "auth_credential", 719, nullptr},
       false, "", 0, "auth_credential|", "", "", true},
      {"auth_credential after 720 s", {{"A", "auth_credential", 0, nullptr}},
       {"A", "auth_credential", 720, nullptr}, true, "auth_credential", 0, "auth_credential|", "", "auth_credential|",
       true},
      {"all refused within 300 s", {{"A", "a b", 0, kGrantsC}}, {"A", "a b", 299, nullptr}, false, "",
       kTokenAllDenied, "c|", "a|b|", "", true},
      {"all refused after 300 s: asked again with the granted one", {{"A", "a b", 0, kGrantsC}},
       {"A", "a b", 300, nullptr}, true, "a b c", 0, "a|b|c|", "", "a|b|", true},
      {"one granted, one refused: the cache answers", {{"A", "a b", 0, kGrantsA}}, {"A", "a b", 10, nullptr}, false,
       "", 0, "a|", "b|", "", true},
      {"merge: granted a, new b, expired c", {{"A", "a c", 0, kGrantsA}}, {"A", "b", 400, nullptr}, true, "a b c", 0,
       "a|b|c|", "", "c|", true},
      {"a partial scope answer refuses the rest", {}, {"A", "a b c", 0, kGrantsA}, true, "a b c", 0, "a|", "b|c|", "",
       true},
      {"no scope in the answer grants every name", {}, {"A", "a b", 0, kNoScope}, true, "a b", 0, "a|b|", "", "",
       true},
      {"an empty scope list asks without scope; the empty name is refused", {}, {"A", "", 0, kGrantsAuth}, true,
       "<absent>", 0, "auth|", "|", "", true},
      {"an empty scope list then gets 403 from the cache", {{"A", "", 0, kGrantsAuth}}, {"A", "", 10, nullptr}, false,
       "", kTokenAllDenied, "auth|", "|", "", true},
      {"another user on the type gets its own token", {{"A", "storage", 0, nullptr}}, {"B", "storage", 10, nullptr},
       true, "storage", 0, "storage|", "", "", true},
      {"a token that expired leaves its entry without one", {{"A", "a", 0, nullptr}}, {"A", "b", 7300, kGrantsC},
       true, "a b", 0, "c|", "a|b|", "", true},
  };
  for (const CacheCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Entry and service log are emptied, so that neither a scope nor a request of the previous
    // case counts in this one.
    tolvek->InvalidateToken(19);
    OnlineService::Get().ClearAuth();
    for (const Step& step : c.before) {
      TestClocks::At(step.at);
      // "[]" scripts nothing and leaves the service to answer by itself. A scripted body is JSON
      // inside the script's JSON, so it is quoted and escaped before it is put in.
      OnlineService::Get().SetAuthAnswers(step.answer == nullptr
                                              ? "[]"
                                              : "[{\"path\":\"/authorize\",\"body\":" +
                                                    Json::valueToQuotedString(step.answer) + "}]");
      // Zero is expected even from steps whose scopes were refused: a sign-in that reached the
      // service succeeds with whatever was granted. kTokenAllDenied comes only from a later call
      // that the cache answers.
      ASSERT_EQ(AuthorizeAs(step.user, step.scopes), 0);
    }
    TestClocks::At(c.call.at);
    OnlineService::Get().SetAuthAnswers(
        c.call.answer == nullptr
            ? "[]"
            : "[{\"path\":\"/authorize\",\"body\":" + Json::valueToQuotedString(c.call.answer) + "}]");
    // Whether the cache answered cannot be told from the result alone, so the requests are counted
    // before and after.
    const int sentBefore = OnlineService::Get().AuthCount("/authorize");
    EXPECT_EQ(AuthorizeAs(c.call.user, c.call.scopes), c.result);
    const bool sent = OnlineService::Get().AuthCount("/authorize") > sentBefore;
    EXPECT_EQ(sent, c.sent);
    // Without a new request the last record, if there is one, belongs to a step before, and its
    // scope says nothing about this call.
    if (sent) {
      EXPECT_EQ(FormValue(LastAuth()["body"].asString(), "scope"), c.sentScope);
    }
    Tolvek::TokenEntry entry;
    // An entry is there in every case, even after a refusal from the cache. There is one per
    // account type, so when B signs in after A, B's name replaces A's.
    ASSERT_TRUE(tolvek->GetEntry(19, entry));
    EXPECT_EQ(entry.username, c.call.user);
    EXPECT_EQ(Names(entry.grantedScopes), c.granted);
    EXPECT_EQ(Names(entry.deniedScopes), c.denied);
    EXPECT_EQ(Names(entry.expiredScopes), c.expired);
    EXPECT_EQ(tolvek->GetToken(19) != kNoTokenText, c.hasToken);
  }
}

TEST_F(TolvekLayer, TokenAccessorsAfterExpiryAndWithoutRefreshToken) {
  // The text shows that a failed GetAccessToken leaves its output alone, while GetToken reports
  // the same state through kNoTokenText.
  std::string token = "untouched";
  EXPECT_EQ(tolvek->GetAccessToken(19, token), kTokenNotFound);
  EXPECT_EQ(token, "untouched");
  EXPECT_EQ(tolvek->GetToken(19), kNoTokenText);
  ASSERT_EQ(AuthorizeAs("A", "storage"), 0);
  EXPECT_EQ(tolvek->GetAccessToken(19, token), 0);
  EXPECT_EQ(token.compare(0, 3, "AT-"), 0) << token;
  std::string refresh;
  EXPECT_EQ(tolvek->GetRefreshToken(19, refresh), 0);
  EXPECT_EQ(refresh.compare(0, 3, "RT-"), 0);

  // Exactly the lifetime of the storage grant. With the last granted scope the access token goes
  // too, but the refresh token is not bound to any scope and is still handed out.
  TestClocks::At(7200);
  EXPECT_EQ(tolvek->GetToken(19), kNoTokenText) << "the last grant ran out";
  EXPECT_EQ(tolvek->GetAccessToken(19, token), kTokenNotFound);
  EXPECT_EQ(tolvek->GetRefreshToken(19, refresh), 0) << "the refresh token stays";

  // This answer has no refresh token. The one from the first sign-in must not be carried over into
  // the new state.
  OnlineService::Get().SetAuthAnswers(std::string("[{\"body\":") + Json::valueToQuotedString(kNoScope) + "}]");
  ASSERT_EQ(AuthorizeAs("A", "storage"), 0);
  EXPECT_EQ(tolvek->GetRefreshToken(19, refresh), kTokenNotFound) << "an answer without one empties it";
}

TEST_F(TolvekLayer, AWallClockSetBackDoesNotKeepAScopeInTheProcess) {
  ASSERT_EQ(AuthorizeAs("A", "storage"), 0);
  // Within a process the age of a grant is taken from the monotonic clock. By the wall clock the
  // grant would lie three hours in the future and seem to last on; by the monotonic clock it is
  // 7200 s old, so the service is asked.
  TestClocks::monotonic += 7200;
  TestClocks::wall -= 3 * 3600;
  const int before = OnlineService::Get().AuthCount("/authorize");
  EXPECT_EQ(AuthorizeAs("A", "storage"), 0);
  EXPECT_EQ(OnlineService::Get().AuthCount("/authorize"), before + 1) << "7200 s of real time passed";
}

struct AnswerCase {
  const char* why;
  const char* script;
  int32_t result;
  bool entryAfter;
};

// An answer that arrives but cannot be used leaves no entry at all, while a 403 leaves one without
// a token. Both token fields have to be strings, which is why the token_type of 3 fails like a
// missing access_token.
TEST_F(TolvekLayer, AnswersWithoutAUsableTokenStoreNothing) {
  const AnswerCase cases[] = {
      {"not JSON", R"([{"body":"access"}])", kTokenBadAnswer, false},
      {"an array", R"([{"body":"[{\"access_token\":\"a\",\"token_type\":\"b\"}]"}])", kTokenBadAnswer, false},
      {"no access_token", R"([{"body":"{\"token_type\":\"bearer\"}"}])", kTokenBadAnswer, false},
      {"a numeric token_type", R"([{"body":"{\"access_token\":\"a\",\"token_type\":3}"}])", kTokenBadAnswer, false},
      {"403: an entry without token", R"([{"status":403,"body":"no"}])", 403, true},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.why);
    tolvek->InvalidateToken(19);
    OnlineService::Get().SetAuthAnswers(c.script);
    EXPECT_EQ(AuthorizeAs("A", "storage"), c.result);
    Tolvek::TokenEntry entry;
    EXPECT_EQ(tolvek->GetEntry(19, entry), c.entryAfter);
    EXPECT_EQ(tolvek->GetToken(19), kNoTokenText);
  }
  // For a closed connection only a nonzero result is required, not a particular code, and only the
  // token is checked afterwards.
  OnlineService::Get().SetAuthAnswers(R"([{"close":true}])");
  EXPECT_NE(AuthorizeAs("A", "storage"), 0) << "a closed connection";
  EXPECT_EQ(tolvek->GetToken(19), kNoTokenText);
}

// Unlike a 403 with no entry, which creates one, a failure here must not touch what A already has.
// The entry is replaced only once an answer brings a token for B.
TEST_F(TolvekLayer, AFailedSignInOfAnotherUserKeepsTheSignedInUsersToken) {
  ASSERT_EQ(AuthorizeAs("A", "storage"), 0);
  const std::string token = tolvek->GetToken(19);
  ASSERT_NE(token, kNoTokenText);
  // One failure with an answer and one without, since the two end the sign-in in different ways.
  const char* failures[] = {R"([{"status":403,"body":"no"}])", R"([{"close":true}])"};
  for (const char* script : failures) {
    SCOPED_TRACE(script);
    OnlineService::Get().SetAuthAnswers(script);
    EXPECT_NE(AuthorizeAs("B", "storage", "other"), 0);
    Tolvek::TokenEntry entry;
    ASSERT_TRUE(tolvek->GetEntry(19, entry));
    EXPECT_EQ(entry.username, "A");
    EXPECT_EQ(tolvek->GetToken(19), token) << "nothing was answered that could replace it";
  }
}

// Invalidation has to get through while a sign-in is waiting for the service. If Authorize held a
// lock that InvalidateToken needs during the request, this test would hang.
TEST_F(TolvekLayer, InvalidateWhileAuthorizeWaitsDiscardsTheAnswer) {
  ASSERT_EQ(AuthorizeAs("A", "a"), 0);
  // The held answer keeps the request open until Release(). The loop below waits until the service
  // has counted it, so the invalidation falls between request and answer and does not depend on
  // timing.
  OnlineService::Get().SetAuthAnswers(R"([{"path":"/authorize","hold":true}])");
  const int before = OnlineService::Get().AuthCount("/authorize");
  int32_t result = -1;
  std::thread authorizing([&] { result = AuthorizeAs("A", "b"); });
  while (OnlineService::Get().AuthCount("/authorize") == before) std::this_thread::yield();
  // With a name and password given, only an entry matching both is removed. "pw" in the second
  // call is the password the sign-ins above used by default.
  tolvek->InvalidateToken(19, "A", "other password");
  Tolvek::TokenEntry entry;
  EXPECT_TRUE(tolvek->GetEntry(19, entry)) << "another password leaves it";
  tolvek->InvalidateToken(19, "A", "pw");
  EXPECT_FALSE(tolvek->GetEntry(19, entry));
  // Must come before join(), or the thread would wait for its answer forever. result is written by
  // that thread and may be read only after the join.
  OnlineService::Get().Release();
  authorizing.join();
  // The waiting caller still gets success; only the storing of the answer is dropped, because the
  // entry was removed in the meantime.
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(tolvek->GetEntry(19, entry)) << "the entry stays removed";
}

// ---- The kept cache

TEST_F(TolvekLayer, KeptCacheOutlivesARestartWithoutThePassword) {
  ASSERT_EQ(AuthorizeAs("A", "storage", "secret pw"), 0);
  const std::string token = tolvek->GetToken(19);
  const std::string kept = App(kTokenStoreItem);
  // The stored text may contain the token, which is needed after a restart, but not the password.
  EXPECT_EQ(kept.find("secret pw"), std::string::npos) << kept;
  EXPECT_NE(kept.find(token), std::string::npos);
  Json::Value document;
  ASSERT_TRUE(zkwebtools::ParseJsonText(kept.data(), kept.data() + kept.size(), &document, 16));
  // What is kept is the SHA-256 hex digest of the salt followed by the password. The salt stands
  // once at the top of the document, so changing it would make the digests of all kept entries
  // useless.
  EXPECT_EQ(document["entries"][0]["password"].asString(),
            zkwebtools::GetSHA256HexString(document["salt"].asString() + "secret pw"));

  Restart();
  // 60 s is well inside the 7200 s of the grant, so only the password can decide whether the kept
  // entry answers. It is compared by digest, and "other pw" gives another one.
  TestClocks::At(60);
  const int before = OnlineService::Get().AuthCount("/authorize");
  EXPECT_EQ(AuthorizeAs("A", "storage", "secret pw"), 0);
  EXPECT_EQ(OnlineService::Get().AuthCount("/authorize"), before) << "answered from the kept entry";
  EXPECT_EQ(tolvek->GetToken(19), token);
  EXPECT_EQ(AuthorizeAs("A", "storage", "other pw"), 0);
  EXPECT_EQ(OnlineService::Get().AuthCount("/authorize"), before + 1) << "another password is another sign-in";
}

struct RestartCase {
  const char* why;
  int64_t wallShift;     // applied before the restart
  const char* damage;    // the item replaced by this text, or null
  bool asksAgain;
};

// The monotonic clock starts over with a boot, so after a restart the age comes from the wall
// clock. 3600 s later the grant still counts, 7200 s later it has run out, and a grant that lies
// three hours ahead of the clock is not taken over either.
TEST_F(TolvekLayer, KeptScopesCountOnlyWhileTheirWallTimeHolds) {
  const RestartCase cases[] = {
      {"an hour later", 3600, nullptr, false},
      {"the clock set back three hours", -3 * 3600, nullptr, true},
      {"two hours later", 7200, nullptr, true},
      {"a damaged item", 0, "{\"salt\":\"x\",\"entries\":[{\"accountType\":\"19\"}]}", true},
      {"not JSON", 0, "{", true},
  };
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Earlier cases shifted both clocks, so they are set back before the grant is made.
    TestClocks::At(0);
    tolvek->InvalidateToken(19);
    ASSERT_EQ(AuthorizeAs("A", "storage"), 0);
    TestClocks::wall += c.wallShift;
    TestClocks::monotonic = 5;  // a new boot
    // Has to happen before Restart(), because the new layer is to find the damaged text.
    // Unreadable contents count as an empty cache: the sign-in still succeeds, with one more
    // request.
    if (c.damage != nullptr) PutApp(kTokenStoreItem, c.damage);
    Restart();
    const int before = OnlineService::Get().AuthCount("/authorize");
    EXPECT_EQ(AuthorizeAs("A", "storage"), 0);
    EXPECT_EQ(OnlineService::Get().AuthCount("/authorize"), before + (c.asksAgain ? 1 : 0));
  }
}

TEST(TokenStoreText, BytesThatAreNotUtf8ReadBackAsKept) {
  // A salt and a token as a server or a damaged file may give them: the rewrite keeps every byte,
  // or the digests made with the salt would no longer match after the next write.
  Tolvek::TokenCache cache;
  Tolvek::TokenEntry entry;
  entry.accountType = 18;
  // The length 9 covers the three letters, three bytes above 0x7f, the NUL and "ss". Without it
  // the string would end before the NUL.
  entry.accessToken = std::string("acc\x84\xdd\xff\0ss", 9);
  entry.username = "user\x93";
  entry.password = "digest";
  // Read back at 1700000000, this grant is 1000 s old and still within its 7200 s, so age is no
  // reason to drop the entry.
  entry.grantedScopes["storage"] = Tolvek::ScopeTime{1699999000, 0};
  cache[18] = entry;
  // A hex escape runs on as long as hex digits follow; the t ends it here, so the byte is 0x93. A
  // letter from a to f in that place would change the value.
  const std::string salt = "e\x93tr01ff";
  std::string readSalt;
  Tolvek::TokenCache read;
  ASSERT_TRUE(Tolvek::ReadTokenStore(Tolvek::WriteTokenStore(salt, cache), 1700000000, 100, readSalt, read));
  EXPECT_EQ(readSalt, salt);
  // Checked before read[18] is used, because operator[] would insert an empty entry for a missing
  // key.
  ASSERT_EQ(read.count(18), 1u);
  EXPECT_EQ(read[18].accessToken, entry.accessToken);
  EXPECT_EQ(read[18].username, entry.username);
}

TEST_F(TolvekLayer, InvalidatingRemovesTheTokensFromTheStore) {
  ASSERT_EQ(AuthorizeAs("A", "storage"), 0);
  const std::string token = tolvek->GetToken(19);
  tolvek->InvalidateToken(19);
  // The stored text is checked directly, before the restart. Otherwise a token could remain in the
  // store and go unnoticed because the new layer merely declined to load it.
  EXPECT_EQ(App(kTokenStoreItem).find(token), std::string::npos);
  Restart();
  EXPECT_EQ(tolvek->GetToken(19), kNoTokenText);
}

}  // namespace
}  // namespace ostrum::testing
