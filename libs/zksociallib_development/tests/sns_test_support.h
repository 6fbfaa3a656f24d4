#pragma once

// What the layer's tests share: a scripted host over a temporary resources folder that holds the
// test's snsconfig.json, a reset of the interface's class-wide state, and a scripted wrapper
// that answers each request type as the test says, at once or on a later frame.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/host_sign_in_page.h"
#include "libs/zksociallib_development/tests/sns_test_writers.h"
#include "host/main_queue.h"
#include "host/scripted_host.h"
#include "host/sign_in_view.h"

namespace sociallib::testing {

class SnsHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zksociallib-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    settings.resourcesFolder = m_folder;
    m_host = std::make_unique<kovo::host::ScriptedHost>(settings);
    SetHost(m_host.get());
    ResetLayer();
  }

  void TearDown() override {
    ResetLayer();
    SetHost(nullptr);
    // The configuration and whatever the case wrote beside it (the Game Center cache).
    std::error_code error;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
  }

  static void ResetLayer() {
    ClientSNSInterface::resetForTests();
    GetSNSKeyStore() = SNSKeyStore();
    KakaoClientId.clear();
    KakaoClientSecret.clear();
    delete CSingleton<VKZKSocialLib>::m_instance;
    CSingleton<VKZKSocialLib>::m_instance = nullptr;
  }

  void WriteConfig(const std::string& text) {
    FILE* file = std::fopen((m_folder + "/" + ClientSNSInterface::kConfigFileName).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  // An interface over a configuration whose iPhone section lists these networks, each
  // initialised unless asked otherwise.
  ClientSNSInterface* MakeInterface(const std::vector<std::string>& networks, bool initialise = true) {
    Networks section;
    for (const std::string& name : networks) section.push_back({name, {}});
    WriteConfig(SnsConfigText({{"iPhone", section}}));
    ClientSNSInterface* sns = ClientSNSInterface::getInstance();
    if (initialise) {
      for (const int32_t network : ClientSNSInterface::s_supportedNetworks) sns->setSnsInitialized(network);
    }
    return sns;
  }

  std::string m_folder;
  std::unique_ptr<kovo::host::ScriptedHost> m_host;
};

// One scripted answer of a request type.
struct ScriptedAnswer {
  int32_t status = SNSRequestState::kStatusDone;
  std::string text;
  std::vector<std::string> strings;
  std::map<std::string, std::string> names;
  std::map<std::string, SNSUserData> users;
  bool flag = false;
  bool cancelledByUser = false;
  bool later = false;  // held until FinishHeld
};

class ScriptedWrapper : public SNSWrapperBase {
 public:
  explicit ScriptedWrapper(int32_t network) : m_network(network) {}

  void init(SNSRequestState* request) override {
    ClientSNSInterface::getInstance()->setSnsInitialized(m_network);
    Answer(request);
  }
  void getUid(SNSRequestState* request) override { Answer(request); }
  void getFriends(SNSRequestState* request) override { Answer(request); }
  void checkPermission(SNSRequestState* request) override { Answer(request); }
  void requestPermissions(SNSRequestState* request) override { Answer(request); }
  void getUserData(SNSRequestState* request) override {
    // Each batch answers its own ids, named "user <id>".
    request->beginReadParams();
    request->readIntParam();
    for (const std::string& id : request->readStringArrayParam()) {
      request->m_resultUserData[id] = SNSUserData({{"id", id}, {"name", "user " + id}});
    }
    Answer(request);
  }
  void getUserNames(SNSRequestState* request) override { Answer(request); }
  void getName(SNSRequestState* request) override { Answer(request); }
  void getAvatar(SNSRequestState* request) override { Answer(request); }
  void postMessageToWall(SNSRequestState* request) override { Answer(request); }
  void postMessageToFriendsWall(SNSRequestState* request) override { Answer(request); }
  void sendGameRequestToFriends(SNSRequestState* request) override { Answer(request); }
  void login(SNSRequestState* request) override {
    Answer(request);
    if (request->m_status == SNSRequestState::kStatusDone) m_loggedIn = true;
  }
  void logout(SNSRequestState* request) override {
    Answer(request);
    m_loggedIn = false;
  }
  void sendMessageTo(SNSRequestState* request) override { Answer(request); }
  void gotAchievement(SNSRequestState* request) override { Answer(request); }
  void getUserAchievements(SNSRequestState* request) override { Answer(request); }
  bool isLoggedIn() override { return m_loggedIn; }
  std::string getAccessToken() override { return "token"; }

  // Finishes the held request with its answer.
  void FinishHeld() {
    if (m_held == nullptr) return;
    Apply(m_held, m_heldAnswer);
    m_held = nullptr;
  }

  std::map<int32_t, ScriptedAnswer> answers;  // by request type; missing: done with nothing
  std::vector<int32_t> started;               // request types in the order they started
  std::vector<std::string> startedParams;     // their parameter bytes
  bool m_loggedIn = false;

 private:
  void Answer(SNSRequestState* request) {
    started.push_back(request->m_requestType);
    startedParams.emplace_back(reinterpret_cast<const char*>(request->m_params.data()),
                               static_cast<size_t>(request->m_params.size()));
    const ScriptedAnswer answer = answers.count(request->m_requestType) ? answers[request->m_requestType]
                                                                         : ScriptedAnswer();
    if (answer.later) {
      m_held = request;
      m_heldAnswer = answer;
      return;
    }
    Apply(request, answer);
  }

  static void Apply(SNSRequestState* request, const ScriptedAnswer& answer) {
    request->m_status = answer.status;
    if (!answer.text.empty()) request->m_text = answer.text;
    if (!answer.strings.empty()) request->m_resultStrings = answer.strings;
    if (!answer.names.empty()) request->m_resultNames = answer.names;
    if (!answer.users.empty()) request->m_resultUserData = answer.users;
    request->m_withAvatarData = answer.flag;
    request->m_cancelledByUser = answer.cancelledByUser;
    if (answer.status == SNSRequestState::kStatusFailed) request->m_resultType = SNSRequestState::kResultText;
  }

  int32_t m_network;
  SNSRequestState* m_held = nullptr;
  ScriptedAnswer m_heldAnswer;
};

// Puts a scripted wrapper in place of the network's and returns it (the interface owns it).
inline ScriptedWrapper* InstallScriptedWrapper(ClientSNSInterface* sns, int32_t network) {
  auto wrapper = std::make_unique<ScriptedWrapper>(network);
  ScriptedWrapper* raw = wrapper.get();
  sns->replaceWrapperForTests(network, std::move(wrapper));
  return raw;
}

// A sign-in page over a scripted view, for the networks' page factories.
inline std::unique_ptr<SNSSignInPage> MakeScriptedSignInPage() {
  return std::make_unique<HostSignInPage>(std::make_unique<kovo::host::ScriptedSignInView>());
}
// A page over the system browser (KOVO_URL_OPENER) with its loopback listener, waiting 20 s.
inline std::unique_ptr<SNSSignInPage> MakeBrowserSignInPage() {
  return std::make_unique<HostSignInPage>(std::make_unique<kovo::host::BrowserSignInView>(20000));
}
// Runs the queue's head request until it ends, pumping the main queue (at most about 30 s).
inline SNSRequestState* RunUntilEnded(ClientSNSInterface* sns) {
  sns->processRequests();
  SNSRequestState* request = sns->getCurrentActiveRequestState();
  const timespec pause{0, 1000 * 1000};
  for (int i = 0; i < 30000 && request != nullptr && request->m_status == SNSRequestState::kStatusRunning; ++i) {
    kovo::host::DrainMainThreadQueue();
    nanosleep(&pause, nullptr);
  }
  return request;
}
// The scripted view under a page MakeScriptedSignInPage made.
inline kovo::host::ScriptedSignInView& ScriptedViewOf(SNSSignInPage* page) {
  return static_cast<kovo::host::ScriptedSignInView&>(static_cast<HostSignInPage*>(page)->View());
}

}  // namespace sociallib::testing
