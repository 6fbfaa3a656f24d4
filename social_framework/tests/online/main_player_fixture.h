/*
 * Brings a whole online client up and down around each test, so that a test starts with the
 * framework ready and the networks scripted while the main player is still logged out. A test
 * scripts the services' answers with Script and CredentialsAnswer, starts an action on the player,
 * then runs frames with RunUntil until the events land in log. Requests and SocialRequests give
 * back what reached the services. Answers have to be scripted before the action that asks for
 * them, and TearDown undoes what SetUp put into singletons and the environment.
 */
#pragma once

// The main player's fixture over the online client and its loopback services: Facebook and Game
// Center networks with scripted wrappers, the framework ready, and helpers that run frames and
// read the services' request logs.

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
#include "host/keychain.h"

namespace socialframework {

using ostrum::testing::OnlineService;
using testing::CapturedLines;
using testing::EventLog;
using testing::Received;

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;
// The device is looked up like a network, under the empty network's id, so GetPlayerSNS(kDevice)
// gives a UserSNS that can be a candidate beside Facebook.
constexpr int32_t kDevice = sociallib::CLIENT_SNS_EMPTY;

// Network tokens that must never show in a log line.
inline std::string TokenOf(int32_t network) { return "NETSECRET-" + std::to_string(network) + "-x9"; }

// Gives each network a recognisable token: TearDown searches the printed lines for its NETSECRET
// prefix, so a token that leaks into a log fails the test that printed it.
class TokenWrapper : public sociallib::testing::ScriptedWrapper {
 public:
  explicit TokenWrapper(int32_t network) : ScriptedWrapper(network), m_network(network) {}
  std::string getAccessToken() override { return TokenOf(m_network); }

 private:
  int32_t m_network;
};

class MainPlayer : public testing::FrameworkHost {
 protected:
  // The order matters: storage, environment, configuration and located services are in place
  // before the client's Initialize, and the wrappers are swapped in before the framework starts
  // and reads the networks. An ASSERT that fails here leaves this method at once, with the user
  // pointers below it still null.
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
    // Tests compare whole request lists and even expect empty ones, so the requests of the test
    // before must be gone by now.
    service.ClearAuth();
    service.ClearServices();
    std::string response;
    ASSERT_EQ(ostrum::Ostrum::GetInstance()->Initialize("client", &response, 0, nullptr, nullptr), 0);

    MakeNetworks({{"Facebook", kFacebook}, {"GameCenter", kGameCenter}});
    for (const int32_t network : {kFacebook, kGameCenter}) {
      auto wrapper = std::make_unique<TokenWrapper>(network);
      // The raw pointer is taken before the move: sns owns the wrapper from the next line on, and
      // wrappers only borrows it for scripting.
      wrappers[network] = wrapper.get();
      sns->replaceWrapperForTests(network, std::move(wrapper));
      wrappers[network]->m_loggedIn = true;
      // These ids become the credentials the tests expect: "fb1" turns up as "facebook:fb1" and
      // "gc1" as "gamecenter:gc1".
      wrappers[network]->answers[sociallib::SNS_REQUEST_TYPE_UID].text = network == kFacebook ? "fb1" : "gc1";
    }
    Framework::Initialize(Identity(), false, "social");
    Framework::OnClientInitialized(true);
    RunUntil([] { return Framework::GetState() == Framework::kStateReady; });
    // RunUntil also returns when its time is up, so the state is checked again before anything
    // relies on it.
    ASSERT_EQ(Framework::GetState(), Framework::kStateReady);
    users = UserManager::GetInstance();
    player = users->GetPlayer();
    facebook = users->GetPlayerSNS(kFacebook);
    gameCenter = users->GetPlayerSNS(kGameCenter);
    device = users->GetPlayerSNS(kDevice);
    ASSERT_EQ(facebook->GetLoginStatus(), User::LOGGED_IN);
    ASSERT_EQ(device->GetLoginStatus(), User::LOGGED_IN);
    // Registered last, so log holds what the test itself causes and counts of events start from
    // zero.
    log.Listen<User::EVENT_LOGGED_IN, User::EVENT_LOGGED_OUT, User::EVENT_CREDENTIAL_REMOVED,
               User::EVENT_CREDENTIAL_LINKED>(*player);
  }
  void TearDown() override {
    // An answer still on hold would keep its call pending, so held answers are let go before the
    // queue is drained.
    OnlineService::Get().Release();
    RunUntil([] { return CallbackQueue::GetPendingCount() == 0; });
    EXPECT_EQ(CallbackQueue::GetPendingCount(), 0) << "every call answered or withdrawn";
    // No token, device password or access token in any line printed.
    std::string password;
    // None when the set-up stopped before the framework started (a client that did not start).
    if (ostrum::Ostrum* client = Framework::GetOstrum()) client->GetCredentialDetails(19, 1, password);
    for (const std::string& line : lines.All()) {
      EXPECT_EQ(line.find("NETSECRET"), std::string::npos) << line;
      EXPECT_EQ(line.find("AT-"), std::string::npos) << line;
      // A search for an empty string succeeds at position 0, so without this check every line
      // would fail when no password was read.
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
    // The keychain and defaults are members of this fixture and die with it, so the manager, which
    // outlives the test, must let go of their addresses.
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    ostrum::VexmoorID::ForgetCachedRecordForTesting();
    FrameworkHost::TearDown();
  }

  // For the check from outside: the flow's requests as JSON lines (authentication, then the
  // social and other REST services; the storage service's apart) and every captured line, in the
  // folder SOCIAL_FLOW_LOG_DIR names.
  void WriteFlowRecords() {
    const char* folder = getenv("SOCIAL_FLOW_LOG_DIR");
    // Without the variable nothing is written. The folder has to exist already, as fopen creates
    // files but no folders, and a file that cannot be opened is skipped without failing the test.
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
    if (FILE* store = std::fopen((name + ".store.jsonl").c_str(), "wb")) {
      Json::FastWriter writer;
      for (const Json::Value& record : OnlineService::Get().StoreLog()) {
        std::fputs(writer.write(record).c_str(), store);
      }
      std::fclose(store);
    }
    if (FILE* printed = std::fopen((name + ".lines.txt").c_str(), "wb")) {
      for (const std::string& line : lines.All()) std::fputs(line.c_str(), printed);
      std::fclose(printed);
    }
  }
  // Frames until the condition holds; bounded in time.
  static void RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    // The condition is tested before the first frame, so one that already holds runs no frame. The
    // end of the time limit is not reported: callers check the outcome themselves. The short sleep
    // gives the loopback services real time to answer between frames.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      Framework::Update(33);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void RunUntilEvents(size_t count) {
    // The count is the total in log since it was last cleared, not the number of new events: after
    // one login event, waiting for a link takes a count of 2.
    RunUntil([&] { return log.events.size() >= count; });
  }
  // The authentication and social requests so far, as method and path.
  static std::vector<std::string> Requests() {
    // Reads the authentication log; the social services' requests come from SocialRequests.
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
  // The account record travels as text inside the answer, hence the two writes. For
  // {"facebook:fb1"} the body is {"account":"acc-1","credentials":["facebook:fb1"]}, served for
  // /users/me.
  static std::string CredentialsAnswer(const std::vector<std::string>& credentials) {
    Json::Value record;
    record["account"] = "acc-1";
    // Set as an array first, so that an account without credentials still sends [] and not null.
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
    // FastWriter ends its text with a newline; blanks in their place keep the joined list on one
    // line.
    for (char& c : list) c = c == '\n' ? ' ' : c;
    OnlineService::Get().SetAuthAnswers(list + "]");
  }
  std::string DeviceCredentialText() const { return device->GetCredentialText(); }
  // Logged in with Facebook, the device a candidate behind it; the account owns the credentials given.
  void LogInWithFacebook(const std::vector<std::string>& accountCredentials = {"facebook:fb1"}) {
    // The script comes before Login because the login ends by reading /users/me. Facebook is added
    // after the device since the last candidate is tried first.
    Script({CredentialsAnswer(accountCredentials)});
    player->AddCandidate(device);
    player->AddCandidate(facebook);
    player->Login(0);
    RunUntilEvents(1);
    ASSERT_EQ(player->GetLoginStatus(), User::LOGGED_IN);
    // Drops the login's event, so that a test which follows counts from its own first event.
    log.events.clear();
  }

  CapturedLines lines;
  kovo::host::ScriptedKeychain keychain;
  kovo::host::ScriptedUserDefaults defaults;
  // Borrowed from the framework's UserManager and filled in near the end of SetUp; null if the
  // set-up stopped earlier.
  UserManager* users = nullptr;
  UserMaravel* player = nullptr;
  UserSNS* facebook = nullptr;
  UserSNS* gameCenter = nullptr;
  UserSNS* device = nullptr;
  EventLog log;
};
}  // namespace socialframework
