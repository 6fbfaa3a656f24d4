/*
 * Checks which local notifications get scheduled, with which text and fire time, and when they are
 * cancelled. The results are read from a scripted host that the promotion bridge points at, not
 * from the LocalNotifications object. Some tests go through the pause and resume of the
 * GameOnlineManager, others call ScheduleAll directly after preparing a profile. The three
 * come-back reminders stand first in the host's list, so the later tests look for additions from
 * index 3 on. The bridge's host is shared state: it is set before anything is scheduled and
 * cleared before the host is destroyed.
 */
#include "game/online/local_notifications.h"

#include <gtest/gtest.h>

#include "game/app/local_store.h"
#include "game/online/game_online_manager.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"
#include "libs/orlet/record_db.h"
#include "promo/bridge.h"
#include "host/scripted_host.h"

namespace kovo::online::testing {
namespace {

// The promotion bridge's host for the length of a test.
struct BridgeHost {
  // Declare the host before this guard: locals are destroyed in reverse order, so the bridge lets
  // go of the host while it still exists.
  explicit BridgeHost(host::Host* host) { promo::SetBridgeHost(host); }
  ~BridgeHost() { promo::SetBridgeHost(nullptr); }
};

// The shown text: the first occurrence of each placeholder replaced, tags and '|' removed.
TEST(LocalNotificationsText, BodiesLoseTagsAndSeparators) {
  struct Case {
    const char* text;
    const char* body;
  };
  // In the first row the placeholder is replaced before tags are stripped, since it looks like a
  // tag itself; its second occurrence is not replaced and vanishes as one. An unclosed '<' drops
  // the rest of the text, while a lone '>' stays.
  const Case cases[] = {
      {"<b><Name_Event></b> ends soon: <Name_Event>", "Drift Kings ends soon: "},
      {"Come|back|now", "Comebacknow"},
      {"STR_NOTIFICATION_CAR_DELIVERY", "STR_NOTIFICATION_CAR_DELIVERY"},
      {"cut <here", "cut "},
      {"a > b", "a > b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalNotifications::FormatBody(c.text, {{"<Name_Event>", "Drift Kings"}}), c.body) << c.text;
  }
}

// Pausing the game online manager schedules on the host, resuming cancels and lowers the badge;
// the local store's setting false schedules nothing, and the start cancels once.
class LocalNotificationsTest : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    host = std::make_unique<host::ScriptedHost>(host::HostSettings());
    // Taken after the base SetUp has run, together with the links this fixture adds.
    game.base = neighbours;
    game.config = &config;
    game.player = &player;
    game.printMilestone = [](const std::string&) {};
    game.notificationHost = host.get();
    promo::SetBridgeHost(host.get());
  }
  void TearDown() override {
    // The manager goes first, while the bridge still has a host, then the bridge is cleared, and
    // the base fixture's parts go last.
    online.reset();
    promo::SetBridgeHost(nullptr);
    OnlineManagerTest::TearDown();
  }
  // Starting already cancels once and lowers the badge, so tests count cancels from 1 or compare
  // with an earlier count.
  GameOnlineManager& Started() {
    online = std::make_unique<GameOnlineManager>(game);
    online->Init("standard", "", "");
    return *online;
  }
  // Joins body, action and badge number into one string, so one comparison covers all three and
  // the order.
  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const auto& notification : host->GetScheduled()) {
      bodies.push_back(notification.body + " " + notification.action + " " + std::to_string(notification.badgeNumber));
    }
    return bodies;
  }

  // No link set in SetUp hands this store to the manager, yet the setting written here decides
  // what a pause schedules.
  LocalStore store;
  std::unique_ptr<host::ScriptedHost> host;
  RecordingGamePlayer player;
  RecordingConfigService config;
  GameOnlineNeighbours game;
  std::unique_ptr<GameOnlineManager> online;
};

TEST_F(LocalNotificationsTest, PauseSchedulesTheRemindersAndResumeCancelsThem) {
  // The badge goes from 3 to 2 at the start, to 1 at the first resume and to 0 at the second; the
  // third leaves it at 0.
  host->SetBadgeNumber(3);
  GameOnlineManager& manager = Started();
  EXPECT_EQ(host->GetCancelCount(), 1) << "the start cancels those of the last run";
  EXPECT_EQ(host->GetBadgeNumber(), 2);
  // Fire times follow the wall clock, so they are checked against a time read before the pause and
  // one read after it.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  manager.OnPause();
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"STR_NOTIFICATION_COME_BACK_8_DAYS Launch 1",
                                                "STR_NOTIFICATION_COME_BACK_14_DAYS Launch 1",
                                                "STR_NOTIFICATION_COME_BACK_30_DAYS Launch 1"}));
  ASSERT_EQ(host->GetScheduled().size(), 3u);
  // 8 days of 86400 s are 691200 s; the last reminder's 30 days make 2592000 s.
  EXPECT_GE(host->GetScheduled()[0].fireTimeSeconds, before + 691200);
  EXPECT_LE(host->GetScheduled()[2].fireTimeSeconds, static_cast<int64_t>(std::time(nullptr)) + 2592000);
  for (const host::LocalNotification& notification : host->GetScheduled()) {
    EXPECT_EQ(notification.sound, "notification_sounds_ios/sfx_push_notification.caf");
  }
  manager.OnResume();
  EXPECT_TRUE(host->GetScheduled().empty());
  EXPECT_EQ(host->GetCancelCount(), 2);
  EXPECT_EQ(host->GetBadgeNumber(), 1);
  manager.OnResume();
  manager.OnResume();
  EXPECT_EQ(host->GetBadgeNumber(), 0) << "the badge stops at 0";
}

TEST_F(LocalNotificationsTest, TheSettingTurnsThemOff) {
  struct Case {
    const char* why;
    bool present;
    orlet::RecordDB::Value value;
    size_t scheduled;
  };
  // An absent setting counts as on. A present one must be the boolean true: the integer 1 turns
  // the notifications off. The value in the "absent" row is never stored.
  const Case cases[] = {
      {"absent", false, orlet::RecordDB::Value::MakeBool(false), 3},
      {"true", true, orlet::RecordDB::Value::MakeBool(true), 3},
      {"false", true, orlet::RecordDB::Value::MakeBool(false), 0},
      {"not a boolean", true, orlet::RecordDB::Value::MakeInt(1), 0},
  };
  GameOnlineManager& manager = Started();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // One manager and one store serve all the rows, so the previous row's value has to go first.
    store.GetSettings().Remove(kovo::String(LocalNotifications::kSettingKey));
    if (c.present) store.GetSettings().Set(kovo::String(LocalNotifications::kSettingKey), c.value);
    const int cancels = host->GetCancelCount();
    manager.OnPause();
    EXPECT_EQ(host->GetScheduled().size(), c.scheduled);
    // Also empties the host's list, so the next row's count starts from zero.
    manager.OnResume();
    EXPECT_EQ(host->GetCancelCount(), cancels + 1) << "resuming cancels whatever the setting";
  }
}

// The notifications are scheduled and cancelled through the promotion bridge, on its host.
TEST(LocalNotificationsBridge, TheyGoThroughThePromotionBridge) {
  host::ScriptedHost host{host::HostSettings()};
  const BridgeHost bridge(&host);
  host.SetBadgeNumber(2);
  // Empty links name no host, so what arrives at the scripted host can only have come through the
  // bridge.
  LocalNotifications notifications(LocalNotifications::Links{});
  notifications.Schedule("STR_NOTIFICATION_COME_BACK_8_DAYS", 691200);
  ASSERT_EQ(host.GetScheduled().size(), 1u);
  EXPECT_EQ(host.GetScheduled()[0].sound, LocalNotifications::kSound);
  EXPECT_EQ(host.GetScheduled()[0].action, "Launch");
  notifications.CancelAll();
  EXPECT_TRUE(host.GetScheduled().empty());
  // CancelAll itself lowers the badge by one, here from 2 to 1, without a manager involved.
  EXPECT_EQ(host.GetBadgeNumber(), 1);
}

// A running energy recovery adds the refill, due when the tank is full: the running unit's time
// plus one period for each further missing unit.
class EnergyNotificationTest : public profile::testing::ProfileFiles {};

TEST_F(EnergyNotificationTest, TheRefillIsDueWhenTheTankIsFull) {
  // Declared before the profile, whose config source returns this object's address.
  const Json::Value config = profile::testing::ParseJson(
      R"({"energy": {"notInAGang": {"energyAmount": 8, "recoverySecondsPerUnit": 600}}})");
  auto profile = MakeProfile();
  profile->SetConfigSource([&config] { return &config; });
  profile->Load();
  host::ScriptedHost host{host::HostSettings()};
  const BridgeHost bridge(&host);
  LocalNotifications notifications(LocalNotifications::Links{});
  notifications.ScheduleAll();
  EXPECT_EQ(host.GetScheduled().size(), 3u) << "a full tank: the reminders only";
  ASSERT_TRUE(profile->GetInventory().ConsumeEnergy(3));
  // Removes the three reminders of the first call; otherwise they would be counted again below.
  notifications.CancelAll();
  const int64_t toFull = profile->GetInventory().GetTimeToFullEnergy();
  // Three units are missing: two whole periods of 600 s make 1200 s, and the rest of the running
  // unit comes on top, so the total lies above 1200 and at most at 1800.
  ASSERT_GT(toFull, 1200);
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  notifications.ScheduleAll();
  ASSERT_EQ(host.GetScheduled().size(), 4u);
  const host::LocalNotification& refill = host.GetScheduled().back();
  EXPECT_EQ(refill.body, "STR_NOTIFICATION_ENERGY_RECHARGED");
  // The second may change between reading toFull and reading the clock, which shortens the
  // remaining time by one.
  EXPECT_GE(refill.fireTimeSeconds, before + toFull - 1);
  EXPECT_LE(refill.fireTimeSeconds, static_cast<int64_t>(std::time(nullptr)) + toFull);
}

// A running car delivery and a running car upgrade add their notifications when they end later
// than 3 hours and 15 minutes away; the soonest of several counts.
TEST_F(EnergyNotificationTest, DeliveriesAndUpgradesFarEnoughAwayAreNotified) {
  auto profile = MakeProfile();
  profile->Load();
  profile::PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCar("first");
  inventory.AddCar("second");
  host::ScriptedHost host{host::HostSettings()};
  const BridgeHost bridge(&host);
  LocalNotifications notifications(LocalNotifications::Links{});
  struct Case {
    const char* why;
    // Seconds until each timer ends; 0 leaves that timer stopped.
    int64_t firstDelivery, secondDelivery, firstUpgrade, secondUpgrade;
    std::vector<std::string> added;
  };
  // The limits are 10800 s for deliveries and 900 s for upgrades, and the rows keep 60 s away from
  // them so that the test's own running time cannot tip a case. With deliveries at 20000 and 10740
  // the sooner one is below the limit, so nothing is added. In "both" the sooner upgrade, 4000, is
  // above 900.
  const Case cases[] = {
      {"nothing runs", 0, 0, 0, 0, {}},
      {"a delivery past 3 hours", 10800 + 60, 0, 0, 0, {"STR_NOTIFICATION_CAR_DELIVERY"}},
      {"a delivery within 3 hours", 10800 - 60, 0, 0, 0, {}},
      {"the soonest delivery decides", 20000, 10800 - 60, 0, 0, {}},
      {"an upgrade past 15 minutes", 0, 0, 900 + 60, 0, {"STR_NOTIFICATION_UPGRADE_CAR"}},
      {"an upgrade within 15 minutes", 0, 0, 0, 900 - 60, {}},
      {"both", 10800 + 60, 0, 5000, 4000, {"STR_NOTIFICATION_CAR_DELIVERY", "STR_NOTIFICATION_UPGRADE_CAR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    profile::OwnedCar* first = inventory.FindOwnedCar("first");
    profile::OwnedCar* second = inventory.FindOwnedCar("second");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // Stops the timer first, because the cars are shared by all rows and a timer of the previous
    // row would still be running.
    auto set = [](profile::ServerTimer& timer, int64_t seconds) {
      timer.Stop();
      if (seconds > 0) timer.Start(seconds);
    };
    set(first->purchaseTimer, c.firstDelivery);
    set(second->purchaseTimer, c.secondDelivery);
    set(first->upgradeTimers[1], c.firstUpgrade);
    set(second->upgradeTimers[2], c.secondUpgrade);
    notifications.CancelAll();
    notifications.ScheduleAll();
    std::vector<std::string> added;
    // Skips the three reminders; whatever else was scheduled shows up here, so an unexpected
    // notification fails the row too.
    for (size_t i = 3; i < host.GetScheduled().size(); ++i) added.push_back(host.GetScheduled()[i].body);
    EXPECT_EQ(added, c.added);
  }
}

// Each daily event of the last unstarted search that is meant for this client and begins later
// gets its notification, named after the event.
TEST_F(EnergyNotificationTest, DailyEventsThatBeginLaterAreNotified) {
  profile::testing::RecordingLiveOps links;
  auto profile = MakeProfile();
  profile->SetLiveOpsLinks(&links);
  profile->Load();
  // Starts from a running event and moves it into the future with a length of one hour; the
  // attributes carry the optional client pattern.
  auto upcoming = [&](const std::string& id, int32_t start, std::map<std::string, std::string> attributes = {}) {
    profile::LiveEvent event = profile::testing::RunningEvent(id, std::move(attributes));
    event.status = "unstarted";
    event.start = start;
    event.end = start + 3600;
    return event;
  };
  const int32_t now = static_cast<int32_t>(links.serverTime);
  // Two of the five qualify. "begun" starts exactly now, which is not later; the pattern of
  // "elsewhere" does not fit this client; "runaway" has nested repeats that can make a regex
  // matcher backtrack heavily, and it must end without a notification.
  links.unstartedResults = {
      upcoming("later", now + 7200),
      upcoming("begun", now),
      upcoming("elsewhere", now + 60, {{"_clientid_regex", "^android"}}),
      upcoming("here", now + 60, {{"_clientid_regex", "^2519:86042:"}}),
      upcoming("runaway", now + 60, {{"_clientid_regex", "(a*)*b"}}),
  };
  profile->GetDailyEvents().Update(16);
  // All five are kept by the search, so the choice among them is made when the notifications are
  // scheduled.
  ASSERT_EQ(profile->GetDailyEvents().GetUnstartedEvents().size(), 5u);
  host::ScriptedHost host{host::HostSettings()};
  const BridgeHost bridge(&host);
  LocalNotifications notifications(LocalNotifications::Links{});
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  notifications.ScheduleAll();
  std::vector<std::pair<std::string, int64_t>> added;
  for (size_t i = 3; i < host.GetScheduled().size(); ++i) {
    // Event starts come from the server's time, but the fire time is on the device's clock, so the
    // delay is compared rather than the absolute time.
    added.emplace_back(host.GetScheduled()[i].body, host.GetScheduled()[i].fireTimeSeconds - before);
  }
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].first, "STR_NEW_EVENT_DAILY_BEGINNING");
  EXPECT_GE(added[0].second, 7200);
  // One second is allowed for the clock moving on between reading before and scheduling.
  EXPECT_LE(added[0].second, 7201);
  // The second entry is "here", 60 s away. It follows "later" although it begins sooner: the list
  // keeps the order of the search results.
  EXPECT_GE(added[1].second, 60);
  EXPECT_LE(added[1].second, 61);
}

}  // namespace
}  // namespace kovo::online::testing
