#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/ostrum_log.h"
#include "libs/ostrum/source/tests/auth_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/tests/watchdog.h"

namespace ostrum::testing {
namespace {

constexpr int32_t kGame = 10;  // "game"

// The initialised client against the loopback services, with the authentication service
// located there and the secure storage in memory.
class AuthClient : public IdentityStores {
 protected:
  void SetUp() override {
    IdentityStores::SetUp();
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    setenv(kConfigHostVariable, "127.0.0.1", 1);
    setenv(kConfigPortVariable, std::to_string(OnlineService::Get().TlsPort()).c_str(), 1);
    OnlineService::Get().SetConfigHold(0);
    OnlineService::Get().SetConfig("{\"tessary\":\"" + OnlineService::Get().TlsUrl("") + "\"}");
    OnlineService::Get().SetLocate("auth", OnlineService::Get().Base());
    OnlineService::Get().ClearAuth();
    client = Ostrum::GetInstance();
    std::string response;
    ASSERT_EQ(client->Initialize("client", &response, 0, nullptr, nullptr), 0);
    api = &client->GetTolvekApi();
  }
  void TearDown() override {
    client->m_usageCount = 0;
    Ostrum::Shutdown();
    unsetenv(kConfigHostVariable);
    unsetenv(kConfigPortVariable);
    IdentityStores::TearDown();
  }
  std::string UserOf(int32_t type) {
    std::string user;
    return client->GetCredentialDetails(type, 0, user) == 0 ? user : "<signed out>";
  }
  bool HasEntry(int32_t type) {
    Tolvek::TokenEntry entry;
    return api->GetTolvek() != nullptr && api->GetTolvek()->GetEntry(type, entry);
  }
  static Json::Value LastAuth() {
    const Json::Value log = OnlineService::Get().AuthLog();
    return log.empty() ? Json::Value() : log[log.size() - 1];
  }
  // No request of the run carried the placeholder text as a token.
  static void ExpectNoPlaceholderSent() {
    const Json::Value log = OnlineService::Get().AuthLog();
    for (const Json::Value& record : log) {
      EXPECT_EQ(record["query"].asString().find("Token%20NOT"), std::string::npos) << record["path"].asString();
      EXPECT_EQ(record["body"].asString().find("Token%20NOT"), std::string::npos) << record["path"].asString();
    }
  }

  Ostrum* client = nullptr;
  Ostrum_Tolvek* api = nullptr;
};

struct Completion {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> calls;
  static void Record(int32_t code, const std::string&, int32_t result, void* data) {
    auto* self = static_cast<Completion*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->calls.emplace_back(code, result);
  }
  int32_t WaitForResult() {
    while (true) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!calls.empty()) return calls.back().second;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

enum class LoginForm { kExplicit, kExplicitScope, kRequest, kRequestScope };

struct LoginCase {
  const char* why;
  LoginForm form;
  bool signedInBefore;
  bool serviceRefuses;
  bool queued;
  int32_t result;
  const char* userAfter;
  bool entryAfter;
};

TEST_F(AuthClient, SignInByFormStateAndAnswer) {
  const LoginCase cases[] = {
      {"explicit, accepted", LoginForm::kExplicit, false, false, false, 0, "bob", false},
      {"explicit signs out first, then refused", LoginForm::kExplicit, true, true, false, 401, "<signed out>", false},
      {"explicit with scope", LoginForm::kExplicitScope, false, false, false, 0, "bob", true},
      {"explicit with scope refused: signed out, no token", LoginForm::kExplicitScope, true, true, false, 401,
       "<signed out>", false},
      {"request object does not sign out first", LoginForm::kRequest, true, true, false, 401, "old", true},
      {"request object with scope", LoginForm::kRequestScope, false, false, false, 0, "bob", true},
      {"explicit with scope, queued", LoginForm::kExplicitScope, true, false, true, 0, "bob", true},
      {"explicit, queued and refused", LoginForm::kExplicit, true, true, true, 401, "<signed out>", false},
      {"request object, queued", LoginForm::kRequest, false, false, true, 0, "bob", false},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.why);
    api->Logout(kGame);
    if (c.signedInBefore) {
      ASSERT_EQ(api->Login(kGame, "old", "old pw", "auth", false, nullptr, nullptr), 0);
    }
    OnlineService::Get().SetAuthAnswers(c.serviceRefuses ? R"([{"status":401,"body":"no"}])" : "[]");
    Completion completion;
    int32_t result = -1;
    OstrumRequest request;
    request["accountType"] = kGame;
    request["username"] = "bob";
    request["password"] = "pw";
    if (c.form == LoginForm::kRequestScope) request["scope"] = "auth";
    if (c.queued) request.SetCallback(&Completion::Record, &completion);
    switch (c.form) {
      case LoginForm::kExplicit:
        result = api->Login(kGame, "bob", "pw", c.queued, &Completion::Record, &completion);
        break;
      case LoginForm::kExplicitScope:
        result = api->Login(kGame, "bob", "pw", "auth", c.queued, &Completion::Record, &completion);
        break;
      case LoginForm::kRequest:
      case LoginForm::kRequestScope:
        result = client->Login(request);
        break;
    }
    if (c.queued) {
      EXPECT_EQ(result, 0) << "queued";
      result = completion.WaitForResult();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(UserOf(kGame), c.userAfter);
    EXPECT_EQ(HasEntry(kGame), c.entryAfter);
  }
}

TEST_F(AuthClient, ASecondUserOnTheSameTypeGetsItsOwnToken) {
  ASSERT_EQ(api->Login(kGame, "bob", "pw", "storage", false, nullptr, nullptr), 0);
  const std::string first = client->GetTolvekToken(kGame);
  OstrumRequest request;
  request["accountType"] = kGame;
  request["username"] = "carl";
  request["password"] = "pw2";
  request["scope"] = "storage";
  ASSERT_EQ(client->Login(request), 0);
  EXPECT_NE(client->GetTolvekToken(kGame), first);
  EXPECT_EQ(FormValue(LastAuth()["body"].asString(), "username"), "game:carl");
}

TEST_F(AuthClient, AuthorizeNeedsASignedInTypeButNotForTheDeviceAccount) {
  Completion completion;
  EXPECT_EQ(client->Authorize("storage", kGame, 1, &Completion::Record, &completion), kErrorNotLoggedIn);
  EXPECT_EQ(OnlineService::Get().AuthCount("/authorize"), 0) << "nothing queued or sent";
  EXPECT_EQ(client->GetTolvekToken(19), kNoTokenText);
  EXPECT_EQ(client->Authorize("storage", 19, 0, nullptr, nullptr), 0);
  EXPECT_NE(client->GetTolvekToken(19), kNoTokenText);
  std::string refresh;
  EXPECT_EQ(api->GetRefreshToken(19, refresh), 0);
}

// An answer without a token ends the operation that needed one: nothing goes out with a
// placeholder in place of the token.
TEST_F(AuthClient, AnAnswerWithoutTokenSendsNothingFurther) {
  OnlineService::Get().SetAuthAnswers(R"([{"path":"/authorize","body":"[]"}])");
  EXPECT_EQ(api->RegisterDevice(19, "m", "c", "us", "en", false, nullptr, nullptr), kTokenBadAnswer);
  OnlineService::Get().SetAuthAnswers(R"([{"path":"/authorize","status":200,"body":"{\"scope\":\"auth\"}"}])");
  OstrumRequest request;
  request["accountType"] = 19;
  EXPECT_EQ(api->CreateTransferCode(request), kTokenBadAnswer);
  EXPECT_EQ(request.GetResponseCode(), kTokenBadAnswer);
  EXPECT_EQ(OnlineService::Get().AuthCount("/devices/mydevice"), 0);
  EXPECT_EQ(OnlineService::Get().AuthCount("/users/me/transfer_code"), 0);
  ExpectNoPlaceholderSent();
}

struct OperationCase {
  const char* why;
  std::function<int32_t(Ostrum_Tolvek&, OstrumRequest&)> run;
  std::vector<std::pair<const char*, Json::Value>> params;
  const char* carried;       // the request's own token, or null
  const char* scopeAsked;    // the scope of the authorize sent, or null for none
  const char* path;          // the operation's request, or null for none
  int32_t result;
  Json::Value accountTypeAfter;
  Json::Value scopeAfter;
  const char* textPrefix;  // the stored text (or raw) answer's start, or null for none
};

TEST_F(AuthClient, RequestObjectOperationsPickTheirTokenAndStoreTheirAnswer) {
  using P = std::vector<std::pair<const char*, Json::Value>>;
  const Json::Value none;
  const OperationCase cases[] = {
      {"link: the type to link to signs the request",
       [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.LinkCredential(r); },
       P{{"username", "fb"}, {"password", "x"}, {"credential_type", 0}, {"credentialsToLinkTo", 19},
         {"if_exists", "merge"}},
       nullptr, "auth", "/users/me/credentials", 0, 19, "auth", nullptr},
      {"permissions with a carried token: no authorize, scope kept",
       [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.RequestPermissions(r); },
       P{{"username", "fb"}, {"scope", "friends"}, {"credential_type", 0}, {"credentialsToLinkTo", 19}}, "CARRIED",
       nullptr, "/me/permissions", 0, 19, "friends", nullptr},
      {"revoke asks approval_grant", [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.RevokeApproval(r); },
       P{{"accountType", 19}, {"type", "gift"}}, nullptr, "approval_grant", "/users/me/approvals/gift/set", 0, 19,
       "approval_grant", nullptr},
      {"transfer code as text", [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.CreateTransferCode(r); },
       P{{"accountType", 19}}, nullptr, "auth", "/users/me/transfer_code", 0, 19, "auth", "TC-"},
      {"transfer code without account type or token",
       [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.CreateTransferCode(r); }, P{}, nullptr, nullptr, nullptr,
       kErrorInvalidParameter, none, none, nullptr},
      {"authorize with a transfer code needs the code",
       [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.AuthorizeWithTransferCode(r); }, P{}, nullptr, nullptr,
       nullptr, kErrorInvalidParameter, none, none, nullptr},
      {"encrypt: raw answer, no token asked", [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.EncryptToken(r); },
       P{{"access_token", "T"}}, nullptr, nullptr, "/encrypt_token", 0, none, none, "ENC-"},
      {"register device without token and type", [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.RegisterDevice(r); },
       P{{"model", "m"}}, nullptr, nullptr, nullptr, kErrorInvalidParameter, none, none, nullptr},
      {"create alias needs the alias it does not send",
       [](Ostrum_Tolvek& a, OstrumRequest& r) { return a.CreateAlias(r); }, P{{"accountType", 19}}, nullptr, nullptr,
       nullptr, kErrorInvalidParameter, 19, none, nullptr},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.why);
    api->Logout(19);
    OnlineService::Get().ClearAuth();
    OstrumRequest request;
    for (const auto& [name, value] : c.params) request[name] = value;
    if (c.carried != nullptr) request.SetTolvekToken(c.carried);
    EXPECT_EQ(c.run(*api, request), c.result);
    EXPECT_EQ(request.GetResponseCode(), c.result);
    const Json::Value log = OnlineService::Get().AuthLog();
    std::string asked = "<none>";
    std::string sentToken;
    bool sentOperation = false;
    for (const Json::Value& record : log) {
      if (record["path"].asString() == "/authorize") asked = FormValue(record["body"].asString(), "scope");
      if (c.path != nullptr && record["path"].asString() == c.path) {
        sentOperation = true;
        const std::string form = record["method"].asString() == "GET" ? record["query"].asString()
                                                                      : record["body"].asString();
        sentToken = FormValue(form, "access_token");
      }
    }
    EXPECT_EQ(asked, c.scopeAsked != nullptr ? c.scopeAsked : "<none>");
    EXPECT_EQ(sentOperation, c.path != nullptr);
    if (c.carried != nullptr) {
      EXPECT_EQ(sentToken, c.carried);
    }
    EXPECT_EQ(request.GetInputValue("accountType"), c.accountTypeAfter);
    EXPECT_EQ(request.GetInputValue("scope"), c.scopeAfter);
    std::string text;
    if (c.textPrefix != nullptr) {
      ASSERT_EQ(request.GetResponse(text), 0);
      EXPECT_EQ(text.compare(0, std::strlen(c.textPrefix), c.textPrefix), 0) << text;
    }
  }
}

TEST_F(AuthClient, ChangePasswordAsksWithTheOldOneAndSignsInWithTheNewOne) {
  ASSERT_EQ(api->Login(kGame, "bob", "old", "auth", false, nullptr, nullptr), 0);
  OstrumRequest wrong;
  wrong["accountType"] = kGame;
  wrong["username"] = "bob";
  wrong["old_password"] = "mistyped";
  wrong["new_password"] = "new";
  OnlineService::Get().SetAuthAnswers(R"([{"path":"/authorize","status":401,"body":"no"}])");
  EXPECT_EQ(api->ChangePassword(wrong), 401);
  EXPECT_EQ(OnlineService::Get().AuthCount("/users/me/game%3Abob/change_password"), 0) << "no change sent";

  OstrumRequest right = wrong;
  right["old_password"] = "old";
  OnlineService::Get().SetAuthAnswers("[]");
  EXPECT_EQ(api->ChangePassword(right), 0);
  const Json::Value change = LastAuth();
  EXPECT_EQ(change["path"].asString(), "/users/me/game%3Abob/change_password");
  ASSERT_EQ(client->Authorize("storage", kGame, 0, nullptr, nullptr), 0);
  EXPECT_EQ(FormValue(LastAuth()["body"].asString(), "password"), "new") << "the next token uses the new password";
}

TEST_F(AuthClient, CancelAllRequestsWithAndWithoutTheServiceObject) {
  EXPECT_EQ(api->CancelAllRequests(1), 0) << "no service object yet: the locate is cancelled";
  ASSERT_EQ(api->InitTolvek(), 0);
  OnlineService::Get().SetAuthAnswers(R"([{"hold":true}])");
  Completion running;
  Completion queued;
  ASSERT_EQ(api->Authenticate("a", "b", kGame, true, &Completion::Record, &running), 0);
  while (OnlineService::Get().AuthCount("/game:a/authenticate") == 0) std::this_thread::yield();
  ASSERT_EQ(api->Authenticate("c", "d", kGame, true, &Completion::Record, &queued), 0);
  EXPECT_EQ(api->CancelAllRequests(0), 0);
  EXPECT_EQ(running.WaitForResult(), kStatusCancelled) << "mode 0 cancels the running one";
  EXPECT_EQ(queued.WaitForResult(), 0) << "and leaves the queued call, which then runs";
  OnlineService::Get().Release();

  OnlineService::Get().SetAuthAnswers(R"([{"hold":true}])");
  Completion second;
  Completion third;
  ASSERT_EQ(api->Authenticate("e", "f", kGame, true, &Completion::Record, &second), 0);
  while (OnlineService::Get().AuthCount("/game:e/authenticate") == 0) std::this_thread::yield();
  ASSERT_EQ(api->Authenticate("g", "h", kGame, true, &Completion::Record, &third), 0);
  EXPECT_EQ(api->CancelAllRequests(1), 0);
  EXPECT_EQ(second.WaitForResult(), kStatusCancelled);
  EXPECT_EQ(third.WaitForResult(), kStatusCancelled) << "mode 1 also drops the queued call";
  OnlineService::Get().Release();
}

// A queued call dropped by a cancel answers on the cancelling thread; its callback may use the
// client again (here: read a token) without waiting on a lock the cancel holds.
TEST_F(AuthClient, ADroppedCallsCallbackMayReadATokenOnTheCancellingThread) {
  ASSERT_EQ(api->InitTolvek(), 0);
  OnlineService::Get().SetAuthAnswers(R"([{"hold":true}])");
  struct Reader {
    Ostrum_Tolvek* api = nullptr;
    std::atomic<bool> called{false};
    std::atomic<int32_t> result{1};
    std::string token;
    std::thread::id thread;
    static void Read(int32_t, const std::string&, int32_t result, void* data) {
      auto* self = static_cast<Reader*>(data);
      self->thread = std::this_thread::get_id();
      self->token = self->api->GetTolvekToken(kGame);
      self->result = result;
      self->called = true;
    }
  };
  Completion running;
  Reader queued;
  queued.api = api;
  ASSERT_EQ(api->Authenticate("a", "b", kGame, true, &Completion::Record, &running), 0);
  while (OnlineService::Get().AuthCount("/game:a/authenticate") == 0) std::this_thread::yield();
  ASSERT_EQ(api->Authenticate("c", "d", kGame, true, &Reader::Read, &queued), 0);
  {
    Watchdog watchdog("cancel with a token-reading callback");
    EXPECT_EQ(api->CancelAllRequests(1), 0);
  }
  ASSERT_TRUE(queued.called) << "the dropped call answers before the cancel returns";
  EXPECT_EQ(queued.thread, std::this_thread::get_id());
  EXPECT_EQ(queued.result, kStatusCancelled);
  EXPECT_FALSE(queued.token.empty());
  EXPECT_EQ(running.WaitForResult(), kStatusCancelled);
  OnlineService::Get().Release();
}

// A session with the client's log at its highest level: what it wrote to standard output and
// error holds none of the secrets that went over the wire.
TEST_F(AuthClient, ALoggedSessionWritesNoSecret) {
  char path[] = "/tmp/ostrum-auth-log-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1);
  const int savedErr = dup(2);
  dup2(file, 1);
  dup2(file, 2);
  SetLogLevel(kLogVerbose);
  std::string refresh;
  std::string refreshed;
  std::string transferCode;
  std::string transferToken;
  std::string token;
  {
    EXPECT_EQ(api->Login(kGame, "bob", "Secret-Pass-1", "auth storage", false, nullptr, nullptr), 0);
    EXPECT_EQ(api->GetRefreshToken(kGame, refresh), 0);
    EXPECT_EQ(api->RefreshToken(refreshed, "refresh_token", refresh, "auth", false, nullptr, nullptr), 0);
    OstrumRequest code;
    code["accountType"] = kGame;
    EXPECT_EQ(api->CreateTransferCode(code), 0);
    code.GetResponse(transferCode);
    OstrumRequest byCode;
    byCode["transfer_code"] = transferCode;
    EXPECT_EQ(api->AuthorizeWithTransferCode(byCode), 0);
    byCode.GetResponse(transferToken);
    char* data = nullptr;
    int32_t length = 0;
    token = client->GetTolvekToken(kGame);
    EXPECT_EQ(api->EncryptToken(token, "n", &data, &length, false, nullptr, nullptr), 0);
    std::free(data);
    OstrumRequest change;
    change["accountType"] = kGame;
    change["username"] = "bob";
    change["old_password"] = "Secret-Pass-1";
    change["new_password"] = "Secret-Pass-2";
    EXPECT_EQ(api->ChangePassword(change), 0);
  }
  SetLogLevel(0);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  std::string written;
  char buffer[4096];
  lseek(file, 0, SEEK_SET);
  for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(got));
  close(file);
  unlink(path);
  EXPECT_NE(written.find("[OSTRUM_INFO]"), std::string::npos) << "the log was on";
  // The answers of the refresh and of the transfer-code grant are token documents.
  auto accessTokenOf = [](const std::string& answer) {
    Json::Value document;
    zkwebtools::ParseJsonText(answer.data(), answer.data() + answer.size(), &document, 8);
    return document["access_token"].asString();
  };
  for (const std::string& secret :
       {std::string("Secret-Pass-1"), std::string("Secret-Pass-2"), token, refresh, accessTokenOf(refreshed),
        transferCode, accessTokenOf(transferToken)}) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  }
}

// ---- Lookups

TEST_F(AuthClient, OnlyTheDeviceAccountIsOneUserWithoutAsking) {
  ResponseList list;
  EXPECT_EQ(api->ListDistinctUsers(list, false, nullptr, nullptr), 0);
  ASSERT_EQ(list.size(), 1u);
  std::string key;
  ASSERT_EQ(client->GetCredentialDetails(19, 2, key), 0);
  Json::Value expected(Json::objectValue);
  expected[key] = 19;
  EXPECT_EQ(list[0].value, expected);
  EXPECT_EQ(list[0].itemType, kUserRecordItemType);
  EXPECT_EQ(OnlineService::Get().AuthLog().size(), 0u);
}

struct LookupCase {
  const char* why;
  const char* record;  // the "/users/me" answer of the first look-up (the device account's: its key is smaller)
  int32_t result;
  int members;  // of the answer object; -1 for no item
};

TEST_F(AuthClient, DistinctUsersFollowTheRecordsLinks) {
  std::string anonymous;
  ASSERT_EQ(client->GetCredentialDetails(19, 2, anonymous), 0);
  const std::string linked = "{\"credentials\":[\"game:bob\"," + Json::valueToQuotedString(anonymous.c_str()) + "]}";
  std::string many = "{\"credentials\":[";
  for (int i = 0; i < 257; ++i) many += std::string(i ? "," : "") + "\"game:u" + std::to_string(i) + "\"";
  many += "]}";
  const LookupCase cases[] = {
      {"both types linked to one user: one named", linked.c_str(), 0, 1},
      {"an unrelated user: both named", "{\"credentials\":[\"game:carl\"]}", 0, 2},
      {"a number inside credentials", "{\"credentials\":[\"game:bob\",5]}", kErrorMalformedRecord, -1},
      {"an object without type is passed over", "{\"credentials\":[{\"username\":\"x\"}]}", 0, 2},
      {"more credentials than the bound", many.c_str(), kErrorMalformedRecord, -1},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.why);
    api->Logout(kGame);
    ASSERT_EQ(api->Login(kGame, "bob", "pw", "auth", false, nullptr, nullptr), 0);
    OnlineService::Get().SetAuthAnswers("[{\"path\":\"/users/me\",\"body\":" + Json::valueToQuotedString(c.record) +
                                        "},{\"path\":\"/users/me\",\"body\":\"{\\\"credentials\\\":[]}\"}]");
    ResponseList list;
    EXPECT_EQ(api->ListDistinctUsers(list, false, nullptr, nullptr), c.result);
    if (c.members < 0) {
      EXPECT_TRUE(list.empty());
    } else {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(static_cast<int>(list[0].value.size()), c.members);
    }
  }
}

TEST_F(AuthClient, ConflictsOfOneSharedTypeAndNone) {
  ASSERT_EQ(api->Login(kGame, "bob", "pw", "auth", false, nullptr, nullptr), 0);
  struct Case {
    const char* why;
    const char* first;
    const char* second;
    int32_t result;
    size_t items;
  } cases[] = {
      {"one shared type", R"({"credentials":["facebook:1","game:bob"]})", R"({"credentials":["facebook:2"]})",
       kCredentialConflicts, 1},
      {"none shared", R"({"credentials":["game:bob"]})", R"({"credentials":["facebook:2"]})", 0, 0},
      {"a record that is not an object", R"({"credentials":["game:bob"]})", "[5]", kErrorRecordUnreadable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineService::Get().SetAuthAnswers("[{\"path\":\"/users/me\",\"body\":" + Json::valueToQuotedString(c.first) +
                                        "},{\"path\":\"/users/me\",\"body\":" + Json::valueToQuotedString(c.second) +
                                        "}]");
    ResponseList list;
    EXPECT_EQ(api->FindCredentialConflicts(kGame, 0, "second", "pw2", list, false, nullptr, nullptr), c.result);
    ASSERT_EQ(list.size(), c.items);
    if (c.items == 1) {
      EXPECT_EQ(list[0].value["facebook"]["1"].asString(), "facebook:1");
      EXPECT_EQ(list[0].value["facebook"]["2"].asString(), "facebook:2");
    }
  }
  ResponseList list;
  EXPECT_EQ(api->FindCredentialConflicts(3, 0, "x", "y", list, true, nullptr, nullptr), kErrorNotLoggedIn);
}

// ---- Threads

TEST_F(AuthClient, AuthorizingInvalidatingAndReadingOnManyThreads) {
  Watchdog watchdog("threads authorizing");
  ASSERT_EQ(api->Login(kGame, "bob", "pw", "auth", false, nullptr, nullptr), 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 10; ++n) client->Authorize(n % 2 ? "storage" : "message", i % 2 ? kGame : 19, 0, nullptr, nullptr);
    });
  }
  threads.emplace_back([&] {
    std::string token;
    while (!stop.load()) {
      client->GetTolvekToken(kGame);
      api->GetAccessToken(19, token);
    }
  });
  threads.emplace_back([&] {
    for (int n = 0; n < 20 && !stop.load(); ++n) {
      if (std::shared_ptr<Tolvek> tolvek = api->GetTolvek()) tolvek->InvalidateToken(19);
      api->Logout(kGame);
      api->Login(kGame, "bob", "pw", false, nullptr, nullptr);
    }
  });
  for (int i = 0; i < 4; ++i) threads[i].join();
  stop.store(true);
  for (size_t i = 4; i < threads.size(); ++i) threads[i].join();
}

TEST_F(AuthClient, EightThreadsMakeOneServiceObject) {
  Watchdog watchdog("service creation");
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<Tolvek>> made(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      EXPECT_EQ(api->InitTolvek(), 0);
      made[i] = api->GetTolvek();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& object : made) EXPECT_EQ(object, made[0]);
}

}  // namespace
}  // namespace ostrum::testing
