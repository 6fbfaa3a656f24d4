// Free-cash checks against the test server: what each answer credits and whether the provider is
// cleared, the users each provider knows the device by, and checks that overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "libs/ostrum/source/device_identifiers.h"
#include "promo/free_cash.h"
#include "promo/game_online_link.h"
#include "promo/tests/promo_server.h"
#include "host/host_log.h"
#include "host/system_info.h"

namespace {

using promo::testing::PromoServer;
using promo::testing::RunFramesUntilIdle;

// The game online layer is filed later: a record of its credits.
class RecordedOnlineLayer : public promo::GameOnlineLink {
 public:
  void FreeCashRewardCredit(int amount, const char* provider) override {
    credits.push_back(std::string(provider) + ":" + std::to_string(amount));
  }
  void SetGameLanguage(int) override {}
  void HandleGameCommand(const char*) override {}
  promo::BrowserAccounts GetBrowserAccounts() override { return {}; }
  std::vector<std::string> credits;
};

// A device of a known hardware address.
class FixedDevice : public ostrum::DeviceIdentifierSource {
 public:
  std::vector<uint8_t> HardwareAddress() override { return {0x02, 0xAB, 0, 0, 0, 0x0F}; }
  std::string SystemVersion() override { return "6.1"; }
};

class FreeCashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.IsRunning());
    promo::SetPromoSettings(m_server.Settings());
    promo::SetGameOnlineLink(&m_online);
    ostrum::SetDeviceIdentifierSource(&m_device);
  }
  void TearDown() override {
    RunFramesUntilIdle();
    promo::SetGameOnlineLink(nullptr);
    ostrum::SetDeviceIdentifierSource(nullptr);
    promo::SetPromoSettings({});
  }

  std::vector<Json::Value> RequestsTo(const std::string& path) const {
    std::vector<Json::Value> found;
    for (const Json::Value& request : m_server.Requests()) {
      if (request["path"].asString() == path) found.push_back(request);
    }
    return found;
  }

  PromoServer m_server;
  RecordedOnlineLayer m_online;
  FixedDevice m_device;
};

TEST_F(FreeCashTest, AnswersCreditAndClear) {
  struct Case {
    const char* answer;
    const char* credit;  // empty: nothing credited
    bool cleared;
    const char* why;
  } cases[] = {
      {R"({"items":[{"amount":"5"},{"amount":10},{"amount":"abc"}]})", "tapjoy:15", true, "texts and numbers"},
      {R"({"items":[]})", "", false, "no items"},
      {R"({"items":[{"amount":1}]})", "tapjoy:1", true, "a single unit is credited"},
      {R"({"items":[{"amount":0}]})", "", true, "an amount of 0 is still cleared"},
      {R"({"items":[{"amount":-5},{"amount":"-5"},{"amount":3}]})", "tapjoy:3", true, "negative amounts add nothing"},
      {R"({"items":[{"amount":1099511627776}]})", "tapjoy:1000000", true, "2^40 meets the cap"},
      {R"({"items":[{"amount":"999999"},{"amount":"999999"}]})", "tapjoy:1000000", true, "the sum saturates"},
      {R"({"items":{"a":{"amount":5}}})", "", false, "items that are an object"},
      {"not json", "", false, "a malformed answer"},
  };
  int clears = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value script;
    script["/ope/tapjoy.php"][0]["body"] = c.answer;
    m_server.SetScript(Json::FastWriter().write(script));
    // A new script restarts the server's answers: each case gets its own.
    m_online.credits.clear();
    promo::FreeCashRewardChecker::sharedFreeCashRewardChecker().checkTapjoy();
    ASSERT_TRUE(RunFramesUntilIdle());
    EXPECT_EQ(m_online.credits, c.credit[0] != '\0' ? std::vector<std::string>{c.credit} : std::vector<std::string>{});
    int clearsNow = 0;
    for (const Json::Value& request : RequestsTo("/ope/tapjoy.php")) {
      clearsNow += request["query_text"].asString().find("action=clearItems") != std::string::npos;
    }
    EXPECT_EQ(clearsNow - clears, c.cleared ? 1 : 0);
    clears = clearsNow;
  }
}

TEST_F(FreeCashTest, ProvidersAndTheirUsers) {
  m_server.SetScript(R"({"/ope/flurry/": [{"body": "{\"items\":[{\"amount\":2}]}"}],
                         "/ope/adcolony/": [{"body": "{\"items\":[{\"amount\":4}]}"}],
                         "/ope/tapjoy.php": [{"body": "{\"items\":[]}"}],
                         "/redir/rewards.php": [{"body": "{\"items\":[{\"amount\":7}]}"}]})");
  promo::FreeCashRewardChecker::sharedFreeCashRewardChecker().check();
  ASSERT_TRUE(RunFramesUntilIdle());
  // The providers answer in any order.
  std::sort(m_online.credits.begin(), m_online.credits.end());
  EXPECT_EQ(m_online.credits, (std::vector<std::string>{"adcolony:4", "flurry:2", "others:7"}));
  EXPECT_TRUE(RequestsTo("/redir/rewards.php").size() == 1);
  // The maker's own offers are never cleared: only the two networks that credited something are.
  std::vector<std::string> cleared;
  for (const Json::Value& request : m_server.Requests()) {
    if (request["query_text"].asString().find("action=clearItems") != std::string::npos) {
      cleared.push_back(request["path"].asString());
    }
  }
  std::sort(cleared.begin(), cleared.end());
  EXPECT_EQ(cleared, (std::vector<std::string>{"/ope/adcolony/", "/ope/flurry/"}));

  // md5sum of the lower-case address, as the outside tool computes it.
  FILE* pipe = popen("printf '%s' '02:ab:00:00:00:0f' | md5sum", "r");
  char digest[33] = {};
  ASSERT_EQ(fread(digest, 1, 32, pipe), 32u);
  pclose(pipe);
  EXPECT_EQ(promo::FreeCashRewardChecker::UserText(promo::FreeCashRewardChecker::kTapjoy), std::string("mac:") + digest);
  std::vector<Json::Value> tapjoy = RequestsTo("/ope/tapjoy.php");
  ASSERT_EQ(tapjoy.size(), 1u);
  EXPECT_EQ(tapjoy[0]["query_text"].asString(),
            std::string("action=retrieveItems&game=86042&user=mac:") + digest +
                "&idfa=00000000-0000-0000-0000-000000000000&idfv=00000000-0000-0000-0000-000000000000");
  EXPECT_NE(RequestsTo("/ope/flurry/")[0]["query_text"].asString().find("user=02:AB:00:00:00:0F&"), std::string::npos);
  std::vector<Json::Value> adcolony = RequestsTo("/ope/adcolony/");
  ASSERT_EQ(adcolony.size(), 2u);
  EXPECT_EQ(adcolony[1]["query_text"].asString(),
            "action=clearItems&game=86042&user=02:ab:00:00:00:0f&idfa=00000000-0000-0000-0000-000000000000"
            "&idfv=00000000-0000-0000-0000-000000000000");
}

TEST_F(FreeCashTest, SecondCheckWhileOneRunsFollowsItAndDropsNothing) {
  // The server hands items out once: the first answer must be credited.
  m_server.SetScript(R"({"/ope/flurry/": [{"body": "{\"items\":[{\"amount\":9}]}", "delay": 0.3},
                                          {"body": "{\"items\":[]}"}]})");
  promo::FreeCashRewardChecker& checker = promo::FreeCashRewardChecker::sharedFreeCashRewardChecker();
  checker.checkFlurry();
  checker.checkFlurry();
  checker.checkFlurry();
  EXPECT_TRUE(checker.HasCheckQueued(promo::FreeCashRewardChecker::kFlurry));
  ASSERT_TRUE(promo::testing::RunFramesUntil([&] {
    return !checker.IsChecking(promo::FreeCashRewardChecker::kFlurry) && promo::PromoConnection::GetPendingCount() == 0;
  }));
  EXPECT_EQ(m_online.credits, (std::vector<std::string>{"flurry:9"}));
  int retrieves = 0;
  for (const Json::Value& request : RequestsTo("/ope/flurry/")) {
    retrieves += request["query_text"].asString().find("action=retrieveItems") != std::string::npos;
  }
  EXPECT_EQ(retrieves, 2) << "the overlapping checks make one more after the first";
}

// A check asked for while a provider's items are being cleared goes out only once the clear is
// answered: sent before, a slow server would still hand out the same items and they would be
// credited twice.
TEST_F(FreeCashTest, AFollowUpCheckWaitsForTheClearAnswer) {
  m_server.SetScript(R"({"/ope/flurry/": [{"body": "{\"items\":[{\"amount\":9}]}", "delay": 0.3},
                                          {"body": "", "delay": 0.5},
                                          {"body": "{\"items\":[]}"}]})");
  promo::FreeCashRewardChecker& checker = promo::FreeCashRewardChecker::sharedFreeCashRewardChecker();
  checker.checkFlurry();
  checker.checkFlurry();
  ASSERT_TRUE(promo::testing::RunFramesUntil([&] {
    return !checker.IsChecking(promo::FreeCashRewardChecker::kFlurry) && promo::PromoConnection::GetPendingCount() == 0;
  }));
  EXPECT_EQ(m_online.credits, (std::vector<std::string>{"flurry:9"}));
  const std::vector<Json::Value> requests = RequestsTo("/ope/flurry/");
  ASSERT_EQ(requests.size(), 3u);
  const auto action = [](const Json::Value& request) {
    return request["query_text"].asString().substr(0, request["query_text"].asString().find('&'));
  };
  EXPECT_EQ(action(requests[0]), "action=retrieveItems");
  EXPECT_EQ(action(requests[1]), "action=clearItems");
  EXPECT_EQ(action(requests[2]), "action=retrieveItems");
  EXPECT_GT(requests[2]["answers_before"].asInt(), requests[1]["answers_before"].asInt())
      << "the second check left before the clear was answered";
}

// The checks ask only the servers the settings name: an offline game (no server named) sends
// nothing and logs no error, a provider of a server not named is left out while the others are
// asked, and a named server that fails still logs its error.
TEST_F(FreeCashTest, OnlyTheNamedServersAreAskedAndOnlyTheirFailuresAreErrors) {
  struct Case {
    const char* why;
    bool social;  // the networks' server named
    bool secure;  // the maker's own offers' server named
    bool failing;  // the Tapjoy answer runs past the bound (no answer)
    std::vector<std::string> asked;
    std::vector<std::string> errors;
  } cases[] = {
      {"no server named: offline", false, false, false, {}, {}},
      {"only the networks' server", true, false, false, {"/ope/adcolony/", "/ope/flurry/", "/ope/tapjoy.php"}, {}},
      {"only the maker's own offers' server", false, true, false, {"/redir/rewards.php"}, {}},
      {"a named server that fails", true, false, true, {"/ope/adcolony/", "/ope/flurry/", "/ope/tapjoy.php"},
       {"error : the Tapjoy check failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value script(Json::objectValue);
    if (c.failing) script["/ope/tapjoy.php"][0]["body"] = std::string(promo::kMaxTextAnswerBytes + 1024, 'x');
    m_server.SetScript(Json::FastWriter().write(script));
    promo::PromoSettings settings = m_server.Settings();
    if (!c.social) settings.socialServerBase.clear();
    if (!c.secure) settings.secureServerBase.clear();
    promo::SetPromoSettings(settings);
    const size_t before = m_server.Requests().size();
    std::vector<std::string> errors;
    kovo::host::LogHook old = kovo::host::SetLogHook([&errors](const char* line) {
      const std::string text(line);
      if (text.find("error") != std::string::npos) errors.push_back(text.substr(0, text.find(" (")));
    });
    promo::FreeCashRewardChecker::sharedFreeCashRewardChecker().check();
    if (c.asked.empty()) {
      EXPECT_EQ(promo::PromoConnection::GetPendingCount(), 0u) << "no request was started";
    }
    ASSERT_TRUE(RunFramesUntilIdle());
    kovo::host::SetLogHook(old);
    std::vector<std::string> asked;
    const std::vector<Json::Value> requests = m_server.Requests();
    for (size_t i = before; i < requests.size(); ++i) asked.push_back(requests[i]["path"].asString());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(errors, c.errors);
  }
  // The activity check asks the plain promotion server, and nothing without it.
  promo::PromoSettings settings = m_server.Settings();
  settings.serverBase.clear();
  promo::SetPromoSettings(settings);
  promo::FreeCashIsActiveChecker::sharedFreeCashIsActiveChecker().check();
  EXPECT_EQ(promo::PromoConnection::GetPendingCount(), 0u);
}

TEST_F(FreeCashTest, ActivityAnswers) {
  struct Case {
    const char* answer;
    bool active;
  } cases[] = {{"0", false}, {"1", true}, {"yes", true}, {"", true}, {"0 and more", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(promo::FreeCashIsActiveChecker::AnswerIsActive(c.answer), c.active);
  }
  m_server.SetScript(R"({"/redir/appleads.php": [{"body": "1"}]})");
  promo::FreeCashIsActiveChecker& checker = promo::FreeCashIsActiveChecker::sharedFreeCashIsActiveChecker();
  checker.setFreeCashIsActive(false);
  kovo::platform::SetDeviceModel("iPhone5,2");
  checker.check();
  ASSERT_TRUE(RunFramesUntilIdle());
  kovo::platform::SetDeviceModel(nullptr);
  EXPECT_TRUE(checker.freeCashIsActive());
  std::vector<Json::Value> requests = RequestsTo("/redir/appleads.php");
  ASSERT_EQ(requests.size(), 1u);
  // DEVICE_UDID is filled before DEVICE, so the address is not broken by the model.
  EXPECT_EQ(requests[0]["query_text"].asString().substr(0, 49), "game_code=QXNP&udid=02:AB:00:00:00:0F&d=iPhone5,2");
}

}  // namespace
