// The main player's login, links, imports and removals against the online client and its
// loopback services; every flow's requests read back from the services' logs.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/vexmoor_id.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/server_clock.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"
#include "source/platform/host/keychain.h"

namespace socialframework {
namespace {

using ostrum::testing::OnlineService;
using testing::CapturedLines;
using testing::EventLog;
using testing::Received;

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;
constexpr int32_t kDevice = sociallib::CLIENT_SNS_EMPTY;

// Network tokens that must never show in a log line.
std::string TokenOf(int32_t network) { return "NETSECRET-" + std::to_string(network) + "-x9"; }

class TokenWrapper : public sociallib::testing::ScriptedWrapper {
 public:
  explicit TokenWrapper(int32_t network) : ScriptedWrapper(network), m_network(network) {}
  std::string getAccessToken() override { return TokenOf(m_network); }

 private:
  int32_t m_network;
};

class MainPlayer : public testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    ostrum::SecureStorageManager::GetInstance()->Attach(&keychain, &defaults);
    ostrum::VexmoorID::ForgetCachedRecordForTesting();
    OnlineService& service = OnlineService::Get();
    ASSERT_TRUE(service.IsRunning());
    setenv(ostrum::kConfigHostVariable, "127.0.0.1", 1);
    setenv(ostrum::kConfigPortVariable, std::to_string(service.TlsPort()).c_str(), 1);
    service.SetConfigHold(0);
    service.SetConfig("{\"tessary\":\"" + service.TlsUrl("") + "\"}");
    service.SetLocate("auth", service.Base());
    service.SetLocate("social", service.Base() + "/maravel");
    service.ClearAuth();
    service.ClearServices();
    std::string response;
    ASSERT_EQ(ostrum::Ostrum::GetInstance()->Initialize("client", &response, 0, nullptr, nullptr), 0);

    MakeNetworks({{"Facebook", kFacebook}, {"GameCenter", kGameCenter}});
    for (const int32_t network : {kFacebook, kGameCenter}) {
      auto wrapper = std::make_unique<TokenWrapper>(network);
      wrappers[network] = wrapper.get();
      sns->replaceWrapperForTests(network, std::move(wrapper));
      wrappers[network]->m_loggedIn = true;
      wrappers[network]->answers[sociallib::SNS_REQUEST_TYPE_UID].text = network == kFacebook ? "fb1" : "gc1";
    }
    Framework::Initialize(Identity(), false, "social");
    Framework::OnClientInitialized(true);
    RunUntil([] { return Framework::GetState() == Framework::kStateReady; });
    ASSERT_EQ(Framework::GetState(), Framework::kStateReady);
    users = UserManager::GetInstance();
    player = users->GetPlayer();
    facebook = users->GetPlayerSNS(kFacebook);
    gameCenter = users->GetPlayerSNS(kGameCenter);
    device = users->GetPlayerSNS(kDevice);
    ASSERT_EQ(facebook->GetLoginStatus(), User::LOGGED_IN);
    ASSERT_EQ(device->GetLoginStatus(), User::LOGGED_IN);
    log.Listen<User::EVENT_LOGGED_IN, User::EVENT_LOGGED_OUT, User::EVENT_CREDENTIAL_REMOVED,
               User::EVENT_CREDENTIAL_LINKED>(*player);
  }
  void TearDown() override {
    OnlineService::Get().Release();
    RunUntil([] { return CallbackQueue::GetPendingCount() == 0; });
    EXPECT_EQ(CallbackQueue::GetPendingCount(), 0) << "every call answered or withdrawn";
    // No token, device password or access token in any line printed.
    std::string password;
    Framework::GetOstrum()->GetCredentialDetails(19, 1, password);
    for (const std::string& line : lines.All()) {
      EXPECT_EQ(line.find("NETSECRET"), std::string::npos) << line;
      EXPECT_EQ(line.find("AT-"), std::string::npos) << line;
      if (!password.empty()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
      }
    }
    WriteFlowRecords();
    Framework::Destroy();
    ostrum::Ostrum::GetInstance()->m_usageCount = 0;
    ostrum::Ostrum::Shutdown();
    unsetenv(ostrum::kConfigHostVariable);
    unsetenv(ostrum::kConfigPortVariable);
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    ostrum::VexmoorID::ForgetCachedRecordForTesting();
    FrameworkHost::TearDown();
  }

  // For the check from outside: the flow's requests as JSON lines and every captured line, in
  // the folder SOCIAL_FLOW_LOG_DIR names.
  void WriteFlowRecords() {
    const char* folder = getenv("SOCIAL_FLOW_LOG_DIR");
    if (folder == nullptr) return;
    const std::string name =
        std::string(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (FILE* requests = std::fopen((name + ".requests.jsonl").c_str(), "wb")) {
      Json::FastWriter writer;
      for (const Json::Value& record : OnlineService::Get().AuthLog()) {
        std::fputs(writer.write(record).c_str(), requests);
      }
      for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
        std::fputs(writer.write(record).c_str(), requests);
      }
      std::fclose(requests);
    }
    if (FILE* printed = std::fopen((name + ".lines.txt").c_str(), "wb")) {
      for (const std::string& line : lines.All()) std::fputs(line.c_str(), printed);
      std::fclose(printed);
    }
  }
  // Frames until the condition holds; bounded in time.
  static void RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      Framework::Update(33);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void RunUntilEvents(size_t count) {
    RunUntil([&] { return log.events.size() >= count; });
  }
  // The authentication and social requests so far, as method and path.
  static std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const Json::Value& record : OnlineService::Get().AuthLog()) {
      out.push_back(record["method"].asString() + " " + record["path"].asString());
    }
    return out;
  }
  static std::vector<std::string> SocialRequests() {
    std::vector<std::string> out;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      out.push_back(record["method"].asString() + " " + record["path"].asString());
    }
    return out;
  }
  static std::string CredentialsAnswer(const std::vector<std::string>& credentials) {
    Json::Value record;
    record["account"] = "acc-1";
    record["credentials"] = Json::Value(Json::arrayValue);
    for (const std::string& c : credentials) record["credentials"].append(c);
    Json::Value answer;
    answer["path"] = "/users/me";
    answer["body"] = Json::FastWriter().write(record);
    return Json::FastWriter().write(answer);
  }
  static void Script(const std::vector<std::string>& answers) {
    std::string list = "[";
    for (size_t i = 0; i < answers.size(); ++i) list += (i ? "," : "") + answers[i];
    for (char& c : list) c = c == '\n' ? ' ' : c;
    OnlineService::Get().SetAuthAnswers(list + "]");
  }
  std::string DeviceCredentialText() const { return device->GetCredentialText(); }
  // Logged in with Facebook, the device a candidate behind it.
  void LogInWithFacebook() {
    Script({CredentialsAnswer({"facebook:fb1"})});
    player->AddCandidate(device);
    player->AddCandidate(facebook);
    player->Login(0);
    RunUntilEvents(1);
    ASSERT_EQ(player->GetLoginStatus(), User::LOGGED_IN);
    log.events.clear();
  }

  CapturedLines lines;
  kovo::host::ScriptedKeychain keychain;
  kovo::host::ScriptedUserDefaults defaults;
  UserManager* users = nullptr;
  UserMaravel* player = nullptr;
  UserSNS* facebook = nullptr;
  UserSNS* gameCenter = nullptr;
  UserSNS* device = nullptr;
  EventLog log;
};

TEST_F(MainPlayer, LogsInWithTheLastCandidateFirstAndKeepsTheDeviceForLast) {
  Script({CredentialsAnswer({"facebook:fb1"})});
  player->AddCandidate(device);
  player->AddCandidate(facebook);
  player->Login(0);
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGING_IN);
  RunUntilEvents(1);
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 1, "facebook:fb1", 0, 0, false, {}}}));
  EXPECT_EQ(player->GetLoginUser(), facebook);
  EXPECT_EQ(player->GetCandidates(), std::vector<UserSNS*>{device});
  EXPECT_EQ(player->GetCredentialList(), std::vector<std::string>{"facebook:fb1"});
  EXPECT_EQ(player->GetAccountId(), "acc-1");
  EXPECT_EQ(player->GetUserName(), "fb1");
  const std::vector<std::string> requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), "POST /authorize");
  EXPECT_EQ(requests.back(), "GET /users/me");
  const Json::Value first = OnlineService::Get().AuthLog()[0];
  EXPECT_NE(first["body"].asString().find("username=facebook%3Afb1"), std::string::npos) << first["body"].asString();

  // Logged in with a network credential: Login answers at once, nothing is asked.
  const size_t before = Requests().size();
  player->Login(0);
  EXPECT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events.back().success, 1);
  Frames(3);
  EXPECT_EQ(Requests().size(), before);
}

TEST_F(MainPlayer, LinksWhileLoggedOutWithoutTheServer) {
  player->LinkCredential(gameCenter, UserMaravel::kLinkRelink);
  EXPECT_EQ(log.events, (std::vector<Received>{{4, 0, "gamecenter:gc1", -1, 0, false, {}}})) << "at once";
  EXPECT_EQ(player->GetPendingLink(), nullptr);
  player->LinkCredential(gameCenter, UserMaravel::kLinkError);
  EXPECT_EQ(log.events.back(), (Received{4, 1, "gamecenter:gc1", 0, 0, false, {}}));
  EXPECT_EQ(player->GetCandidates(), std::vector<UserSNS*>{gameCenter});
  EXPECT_TRUE(Requests().empty());
}

TEST_F(MainPlayer, ALinkAlreadyInTheListAsksNothing) {
  Script({CredentialsAnswer({"facebook:fb1", "gamecenter:gc1"})});
  player->AddCandidate(facebook);
  player->Login(0);
  RunUntilEvents(1);
  log.events.clear();
  const size_t before = Requests().size();
  player->LinkCredential(gameCenter, UserMaravel::kLinkError);
  EXPECT_EQ(log.events, (std::vector<Received>{{4, 1, "gamecenter:gc1", 0, 0, false, {}}}));
  Frames(3);
  EXPECT_EQ(Requests().size(), before);
  EXPECT_TRUE(SocialRequests().empty());
}

TEST_F(MainPlayer, ARefusedLinkKeepsTheAccount) {
  LogInWithFacebook();
  Script({R"({"path":"/users/me/credentials","status":409,"body":"exists"})"});
  player->LinkCredential(gameCenter, UserMaravel::kLinkError);
  RunUntilEvents(1);
  EXPECT_EQ(log.events, (std::vector<Received>{{4, 0, "gamecenter:gc1", 409, 0, false, {}}}));
  EXPECT_EQ(player->GetRefusedLinks(), std::vector<UserSNS*>{gameCenter});
  EXPECT_TRUE(player->IsLoggedInTo(kGameCenter)) << "kept in the linked users";
  const Json::Value link = OnlineService::Get().AuthLog()[OnlineService::Get().AuthLog().size() - 1];
  EXPECT_EQ(link["path"].asString(), "/users/me/credentials");
  EXPECT_NE(link["body"].asString().find("if_exists=error"), std::string::npos) << link["body"].asString();
}

TEST_F(MainPlayer, ALinkedFacebookAccountImportsItsProfileAndFriends) {
  struct Case {
    const char* why;
    int friendsStatus;
    bool friendsFailed;
  };
  for (const Case& c : {Case{"friends already imported", 409, false}, Case{"friends failed", 500, true}}) {
    OnlineService::Get().ClearAuth();
    OnlineService::Get().ClearServices();
    log.events.clear();
    // Logged in with the device, then Facebook linked with relink.
    Script({CredentialsAnswer({DeviceCredentialText()}), R"({"path":"/users/me/credentials","status":200,"body":"{}"})",
            CredentialsAnswer({DeviceCredentialText(), "facebook:fb1"})});
    OnlineService::Get().SetServiceAnswers("[{\"path\":\"/maravel/accounts/me/import/friends\",\"status\":" +
                                           std::to_string(c.friendsStatus) + ",\"body\":\"no\"}]");
    player->AddCandidate(device);
    player->Login(0);
    RunUntilEvents(1);
    ASSERT_EQ(player->GetLoginStatus(), User::LOGGED_IN) << c.why;
    player->LinkCredential(facebook, UserMaravel::kLinkRelink);
    RunUntilEvents(2);
    RunUntil([&] { return player->GetFriendsImportsInProgress() == 0 && player->GetProfileImportsInProgress() == 0; });
    EXPECT_EQ(log.events.back(), (Received{4, 1, "facebook:fb1", 0, 0, false, {}})) << c.why;
    EXPECT_EQ(player->GetConfirmedLinks(), std::vector<UserSNS*>{facebook}) << c.why;
    EXPECT_FALSE(player->HasProfileImportFailed(kFacebook)) << c.why;
    EXPECT_EQ(player->HasFriendsImportFailed(kFacebook), c.friendsFailed) << c.why;
    EXPECT_FALSE(player->IsImportingFriends(kFacebook)) << c.why;
    EXPECT_EQ(SocialRequests(), (std::vector<std::string>{"POST /maravel/accounts/me/import/profile",
                                                          "POST /maravel/accounts/me/import/friends"}))
        << c.why;
    const Json::Value links = OnlineService::Get().AuthLog();
    bool relinkSent = false;
    for (const Json::Value& record : links) {
      relinkSent = relinkSent || record["body"].asString().find("if_exists=relink") != std::string::npos;
    }
    EXPECT_TRUE(relinkSent) << c.why;
    player->Logout();
  }
}

TEST_F(MainPlayer, RemovingTheLoginCredentialLogsInWithTheNext) {
  LogInWithFacebook();
  facebook->Logout();
  RunUntil([&] {
    for (const Received& r : log.events) {
      if (r.event == User::EVENT_CREDENTIAL_REMOVED) return true;
    }
    return false;
  });
  EXPECT_EQ(log.Ids(),
            (std::vector<int32_t>{User::EVENT_LOGGED_OUT, User::EVENT_LOGGED_IN, User::EVENT_CREDENTIAL_REMOVED}));
  EXPECT_EQ(log.events.back().success, 1) << "the outcome of the new login";
  EXPECT_EQ(player->GetLoginUser(), device);
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGED_IN);
  EXPECT_EQ(facebook->GetLoginStatus(), User::LOGGED_OUT);
}

TEST_F(MainPlayer, ARefusedLoginIsLoginCancelledWithTheCode) {
  Script({R"({"path":"/authorize","status":401,"body":"no"})"});
  player->AddCandidate(facebook);
  player->Login(0);
  RunUntilEvents(1);
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 0, "", 401, 3, false, {}}}));
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGING_ERROR);
  EXPECT_EQ(player->GetLoginRecord().errorText, UserMaravel::kLoginCancelled);
  EXPECT_EQ(player->GetLoginRecord().errorCode, 401);
  EXPECT_EQ(player->GetLoginUser(), facebook) << "kept for the next try";
}

TEST_F(MainPlayer, CancellingAHeldLoginLogsOutAndAnswersTheCancelledCall) {
  Script({R"({"path":"/authorize","hold":true})"});
  player->AddCandidate(facebook);
  player->Login(0);
  RunUntil([] { return !OnlineService::Get().AuthLog().empty(); });
  player->LoginCancel();
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGED_OUT);
  EXPECT_TRUE(player->IsLoginCancelled());
  RunUntilEvents(1);
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 0, "", 606, 3, false, {}}}));
  EXPECT_EQ(player->GetLoginRecord().errorText, UserMaravel::kLoginCancelled);
  EXPECT_EQ(player->GetLoginRecord().errorCode, 606);
}

TEST_F(MainPlayer, TheServerClockFollowsTheLocatorAndTheServer) {
  ServerClock& clock = Framework::GetServerClock();
  EXPECT_EQ(clock.GetLoadState(), Loadable::LOADED) << "the locator's last answer carried a Date";
  const int64_t now = static_cast<int64_t>(time(nullptr));
  EXPECT_LE(std::llabs(static_cast<int64_t>(clock.Now()) - now), 5);
  // Always expired: a Load unloads it, and the next ready frame asks the server.
  EventLog clockLog;
  clockLog.Listen<Loadable::EVENT_LOADED>(clock);
  clock.Load();
  EXPECT_EQ(clock.GetLoadState(), Loadable::UNLOADED);
  Framework::Update(33);
  EXPECT_EQ(clock.GetLoadState(), Loadable::LOADING);
  RunUntil([&] { return !clockLog.events.empty(); });
  EXPECT_EQ(clockLog.events, (std::vector<Received>{{0, 1, "ServerTime", 0, 0, false, {}}}));
  EXPECT_EQ(clock.GetLoadState(), Loadable::LOADED);
  EXPECT_LE(std::llabs(static_cast<int64_t>(clock.Now()) - now), 5);
  clock.UnregisterListener(&clockLog);  // the clock outlives the test
}

TEST_F(MainPlayer, TheGamePortalIsTheLocatedBaseWithPlatformAndProduct) {
  // This client refuses a located base with a scheme of its own: a failed lookup.
  OnlineService::Get().SetLocate("game_portal", "http://portal.example/games/");
  EXPECT_EQ(Framework::GetGamePortalUrl(), "");
  OnlineService::Get().SetLocate("game_portal", "portal.example/games/");
  EXPECT_EQ(Framework::GetGamePortalUrl(), "portal.example/games/ios/2519/");
}

}  // namespace
}  // namespace socialframework
