// The bridge's device half: the one language table, native alerts with their functors, local
// notifications with the badge and the push token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "promo/alerts.h"
#include "promo/bridge.h"
#include "promo/language.h"
#include "promo/redirector.h"
#include "host/host_log.h"
#include "host/keychain.h"
#include "host/scripted_host.h"
#include "host/system_info.h"

namespace {

// The fixture gives each test its own scripted host, keychain and user defaults. The bridge and
// the storage manager are process-wide and get plain pointers to these members, so a test relies
// on SetUp having attached them, and nothing may use the bridge after TearDown has detached them.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    m_host = std::make_unique<kovo::host::ScriptedHost>(settings);
    ostrum::SecureStorageManager::GetInstance()->Attach(&m_keychain, &m_defaults);
    promo::SetBridgeHost(m_host.get());
  }
  // Runs before the members are destroyed, so the globals let go of the host and the stores while
  // these still exist. The alert functors and the language are also process-wide and would
  // otherwise carry over into the next test.
  void TearDown() override {
    promo::SetAlertFunctors(nullptr, nullptr, nullptr);
    promo::SetBridgeHost(nullptr);
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    kovo::platform::SetLanguage(nullptr);
  }

  std::unique_ptr<kovo::host::ScriptedHost> m_host;
  kovo::host::ScriptedKeychain m_keychain;
  kovo::host::ScriptedUserDefaults m_defaults;
};

// A stored value goes before the device's. Index 0 is the answer both for English ("en-GB") and
// for a code that matches no row ("ptx"), so it does not prove that a match was found.
TEST_F(BridgeTest, LanguageIndexFromStoredOrDeviceValue) {
  struct Case {
    const char* stored;
    const char* device;
    int index;
    const char* why;
  } cases[] = {
      {"zt", "en", 15, "traditional Chinese only through the stored value"},
      {"zn-Hans", "en", 7, "the older stored spelling of simplified Chinese"},
      {"", "zh-Hans-CN", 7, "a region after the script"},
      {"", "zh-Hant", 0, "the phone's traditional Chinese matches no row"},
      {"", "zh-TW", 0, "a Taiwanese locale is traditional Chinese"},
      {"", "pt-BR", 8, "a region after the language"},
      {"", "en-GB", 0, "English of a region"},
      {"", "fr", 1, "an empty stored value takes the device's"},
      {"de", "fr", 2, "the stored value wins"},
      {"", "zh-CN", 7, "a Linux locale of China"},
      {"", "zh-SG", 7, "a Linux locale of Singapore"},
      {"", "ptx", 0, "a longer code without '-' matches nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The keychain lives for the whole test, so each row has to start without a value. Otherwise
    // the "de" of one row would still win in the next, where "zh-CN" is expected to give 7.
    ostrum::SecureStorageManager::GetInstance()->DeleteValue("language");
    // A row with an empty stored string writes nothing, so the lookup finds the key absent and
    // turns to the device language.
    if (c.stored[0] != '\0') promo::SetSecureValue("language", c.stored);
    kovo::platform::SetLanguage(c.device);
    EXPECT_EQ(promo::GetDeviceLanguageIndex(), c.index);
  }
}

TEST_F(BridgeTest, LinuxLocalesReachTheTableThroughTheHostQuery) {
  struct Case {
    const char* locale;
    int index;
  } cases[] = {{"zh_CN.UTF-8", 7}, {"zh_TW.UTF-8", 0}, {"pt_BR", 8}, {"fr_FR.UTF-8", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    char code[16];
    // The locale passes through the same two steps for each row: conversion to a language code,
    // then the device setting that the index is read from. "zh_CN.UTF-8" must end at 7 and
    // "zh_TW.UTF-8" at 0.
    kovo::platform::LocaleToLanguageCode(c.locale, code, sizeof(code));
    kovo::platform::SetLanguage(code);
    EXPECT_EQ(promo::GetDeviceLanguageIndex(), c.index);
  }
  kovo::platform::SetLanguage("zh-HK");
  char buffer[16];
  promo::GetDeviceLanguage(buffer);
  EXPECT_STREQ(buffer, "zh-Hant");
  // This code has 25 characters. The copy is cut to 15 plus the terminator, which just fills the
  // caller's 16 bytes.
  kovo::platform::SetLanguage("a-very-long-language-code");
  promo::GetDeviceLanguage(buffer);
  EXPECT_EQ(std::string(buffer).size(), 15u);
}

// Needs no host or storage, hence no fixture. One row can hold different codes for different uses:
// row 6 is "KR" for promotions but "KO" for ads. MatchLanguage itself reports a miss as -1, unlike
// the device index, which falls back to 0.
TEST(LanguageTable, CodesOfTheRows) {
  EXPECT_STREQ(promo::PromotionLanguageCode(6), "KR");
  EXPECT_STREQ(promo::AdLanguageCode(6), "KO");
  EXPECT_STREQ(promo::PromotionLanguageCode(4), "SP");
  EXPECT_STREQ(promo::PromotionLanguageCode(16), "EN");
  EXPECT_EQ(promo::MatchLanguage("xx"), -1);
}

// A functor recording its run and its destruction.
struct Record {
  std::vector<std::string> events;
};
// Writes to the Record from its destructor too, so the Record must outlive the functor. A test
// with a local Record therefore has to see its functors destroyed before its body ends; TearDown
// would be too late.
class RecordingFunctor : public promo::AlertFunctor {
 public:
  RecordingFunctor(Record* record, std::string name) : m_record(record), m_name(std::move(name)) {}
  ~RecordingFunctor() override { m_record->events.push_back("destroyed " + m_name); }
  void Invoke() override { m_record->events.push_back("ran " + m_name); }

 private:
  Record* m_record;
  std::string m_name;
};

TEST_F(BridgeTest, SecondButtonRunsItsFunctorOnlyAndBothAreDestroyed) {
  Record record;
  promo::ShowNativeAlertTwoButtons("Leave?", "No", "Yes", new RecordingFunctor(&record, "0"),
                                   new RecordingFunctor(&record, "1"));
  int id = 0;
  kovo::host::AlertRequest request;
  ASSERT_TRUE(m_host->TakeQueuedAlert(&id, &request));
  EXPECT_EQ(request.title, "Corvane S");
  EXPECT_EQ(request.buttons, (std::vector<std::string>{"No", "Yes"}));
  // An answer with a foreign id is refused and must leave the functors untouched, or the correct
  // answer on the next line would find nothing to run.
  EXPECT_FALSE(promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().OnAlertAnswered(id + 1, 1));
  EXPECT_TRUE(promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().OnAlertAnswered(id, 1));
  // The chosen functor runs first, and only then are both destroyed, in button order.
  EXPECT_EQ(record.events, (std::vector<std::string>{"ran 1", "destroyed 0", "destroyed 1"}));
}

TEST_F(BridgeTest, NewAlertDestroysTheFunctorsOfTheOneOnScreenUnrun) {
  Record record;
  promo::ShowNativeAlertTwoButtons("First", "No", "Yes", new RecordingFunctor(&record, "a0"),
                                   new RecordingFunctor(&record, "a1"));
  promo::ShowNativeAlertOneButton("Second", "OK", new RecordingFunctor(&record, "b0"));
  EXPECT_EQ(record.events, (std::vector<std::string>{"destroyed a0", "destroyed a1"}));
  // An index of -1, which names no button, still runs the functor of this one-button alert before
  // destroying it.
  promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().alertViewClickedButtonAtIndex(-1);
  EXPECT_EQ(record.events.back(), "destroyed b0");
  EXPECT_EQ(record.events[2], "ran b0");
}

// An alert without buttons does not go through the functor delegate, so showing it neither
// destroys the waiting functors nor changes the id they answer to.
TEST_F(BridgeTest, AlertWithoutButtonsIsKeptByTheRedirectorAndLeavesTheButtonAlertAnswerable) {
  Record record;
  promo::ShowNativeAlertTwoButtons("Leave?", "No", "Yes", new RecordingFunctor(&record, "0"),
                                   new RecordingFunctor(&record, "1"));
  int buttonAlert = 0;
  kovo::host::AlertRequest request;
  ASSERT_TRUE(m_host->TakeQueuedAlert(&buttonAlert, &request));
  promo::ShowNativeAlertNoButton("Connecting");
  int waitAlert = 0;
  ASSERT_TRUE(m_host->TakeQueuedAlert(&waitAlert, &request));
  EXPECT_EQ(request.title, "Corvane S");
  EXPECT_TRUE(request.buttons.empty());
  EXPECT_EQ(promo::OpenURLRedirector::sharedOpenURLRedirector().alertView(), waitAlert);
  EXPECT_TRUE(promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().OnAlertAnswered(buttonAlert, 1));
  EXPECT_EQ(record.events, (std::vector<std::string>{"ran 1", "destroyed 0", "destroyed 1"}));
  // A second alert without buttons replaces the id the redirector holds.
  promo::ShowNativeAlertNoButton("Still connecting");
  EXPECT_NE(promo::OpenURLRedirector::sharedOpenURLRedirector().alertView(), waitAlert);
}

// A functor that shows another alert keeps the new alert's functor alive.
class ChainingFunctor : public promo::AlertFunctor {
 public:
  explicit ChainingFunctor(Record* record) : m_record(record) {}
  void Invoke() override {
    promo::ShowNativeAlertOneButton("Next", "OK", new RecordingFunctor(m_record, "next"));
  }

 private:
  Record* m_record;
};

// Invoke re-enters the delegate while the first click is still being handled. If the delegate
// destroyed whatever it held after Invoke returned, it would take the new functor with it and
// "destroyed next" would show up too early.
TEST_F(BridgeTest, FunctorShowingAnAlertKeepsTheNewFunctor) {
  Record record;
  promo::ShowNativeAlertOneButton("First", "OK", new ChainingFunctor(&record));
  promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().alertViewClickedButtonAtIndex(0);
  EXPECT_TRUE(record.events.empty());
  // This click answers the chained alert, so its functor runs and is destroyed only now.
  promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().alertViewClickedButtonAtIndex(0);
  EXPECT_EQ(record.events, (std::vector<std::string>{"ran next", "destroyed next"}));
}

TEST_F(BridgeTest, ThreeButtonAlertHasNoTitle) {
  promo::ShowNativeAlertThreeButtons("Pick", "A", "B", "C", nullptr, nullptr, nullptr);
  int id = 0;
  kovo::host::AlertRequest request;
  ASSERT_TRUE(m_host->TakeQueuedAlert(&id, &request));
  EXPECT_EQ(request.title, "");
  EXPECT_EQ(request.buttons.size(), 3u);
}

// Cancelling empties the schedule but takes just one off the badge, so 3 becomes 2 and not 0.
TEST_F(BridgeTest, NotificationsCarryBadgeOneAndCancellingLowersTheBadge) {
  promo::ScheduleLocalNotification("Come back", "Play", 60, nullptr);
  ASSERT_EQ(m_host->GetScheduled().size(), 1u);
  EXPECT_EQ(m_host->GetScheduled()[0].badgeNumber, 1);
  EXPECT_EQ(m_host->GetScheduled()[0].action, "Play");
  m_host->SetBadgeNumber(3);
  promo::CancelLocalNotifications();
  EXPECT_EQ(m_host->GetBadgeNumber(), 2);
  EXPECT_EQ(m_host->GetCancelCount(), 1);
  EXPECT_TRUE(m_host->GetScheduled().empty());
}

TEST_F(BridgeTest, NotificationsCarryTheirSoundAndTheBadgeStopsAtZero) {
  promo::ScheduleLocalNotification("Come back", "Play", 60, "sounds/push.caf");
  promo::ScheduleLocalNotification("Come back", "Play", 60, nullptr);
  ASSERT_EQ(m_host->GetScheduled().size(), 2u);
  EXPECT_EQ(m_host->GetScheduled()[0].sound, "sounds/push.caf");
  EXPECT_EQ(m_host->GetScheduled()[1].sound, "") << "none: the system's default sound";
  m_host->SetBadgeNumber(0);
  promo::CancelLocalNotifications();
  EXPECT_EQ(m_host->GetBadgeNumber(), 0) << "a badge is no count below zero";
}

TEST_F(BridgeTest, PushTokenIsKeptButNeverLogged) {
  std::vector<std::string> lines;
  auto old = kovo::host::SetLogHook([&](const char* line) { lines.emplace_back(line); });
  promo::SetPushNotificationToken("secret-token-value");
  // The hook captures the local vector by reference, so the former hook has to be back before the
  // vector goes out of scope.
  kovo::host::SetLogHook(old);
  EXPECT_STREQ(promo::GetPushNotificationToken(), "secret-token-value");
  for (const std::string& line : lines) EXPECT_EQ(line.find("secret-token-value"), std::string::npos) << line;
  // A token of 300 characters is kept as its first 127.
  std::string longToken(300, 'a');
  promo::SetPushNotificationToken(longToken.c_str());
  EXPECT_EQ(std::string(promo::GetPushNotificationToken()).size(), 127u);
}

// Banner orientations 1 to 4 map to themselves and the other values tried give 3. Popups use
// another numbering: 1, 2, 3 and 4 become 0, 1, 3 and 2, and 7 also gives 3.
TEST_F(BridgeTest, OrientationsAndProductCode) {
  const int banner[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 3}, {5, 3}};
  for (const auto& c : banner) {
    promo::SetStatusBarOrientation(c[0]);
    EXPECT_EQ(promo::GetBannerOrientation(), c[1]);
  }
  const int popup[][2] = {{1, 0}, {2, 1}, {3, 3}, {4, 2}, {7, 3}};
  for (const auto& c : popup) {
    promo::SetStatusBarOrientation(c[0]);
    EXPECT_EQ(promo::GetPopupOrientation(), c[1]);
  }
  kovo::platform::SetDeviceModel("iPad3,1");
  EXPECT_STREQ(promo::GetProductCode(), "QXNI");
  kovo::platform::SetDeviceModel("iPhone5,2");
  EXPECT_STREQ(promo::GetProductCode(), "QXNP");
  // TearDown resets the language but not the device model, so the test does this itself.
  kovo::platform::SetDeviceModel(nullptr);
}

}  // namespace
