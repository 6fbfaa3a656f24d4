// The server timers on a scripted uptime and server clock, and the energy that regenerates on one.

#include <algorithm>
#include <vector>

#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

// The host's uptime and the online layer's server clock, set by the test; requests are kept
// until the test answers them.
class ScriptedClock : public ServerClock {
 public:
  ScriptedClock() { ServerClock::Set(this); }
  ~ScriptedClock() override { ServerClock::Set(nullptr); }
  int64_t GetSystemUptime() override { return uptime; }
  bool IsServerTimeKnown() override { return known; }
  int64_t GetServerTimeNow() override { return serverNow; }
  void RequestServerTime(ServerTimer* timer) override { requests.push_back(timer); }
  void CancelRequests(ServerTimer* timer) override {
    requests.erase(std::remove(requests.begin(), requests.end(), timer), requests.end());
  }
  // Answers every pending request with a time (0: failed).
  void Answer(int64_t serverTime) {
    const std::vector<ServerTimer*> asked = std::move(requests);
    requests.clear();
    for (ServerTimer* timer : asked) timer->OnServerTime(serverTime);
  }
  int64_t uptime = 1000;
  bool known = false;
  int64_t serverNow = 0;
  std::vector<ServerTimer*> requests;
};

constexpr int64_t kNoon = 1767268800;  // 2026-01-01 12:00:00 UTC

TEST(ServerDate, TheTextReadsBackTheSeconds) {
  EXPECT_EQ(FormatServerDate(kNoon), "2026-01-01 12:00:00");
  EXPECT_EQ(ParseServerDate(FormatServerDate(kNoon + 59)), kNoon + 59);
  EXPECT_EQ(ParseServerDate("2038-01-19 03:14:08"), 2147483648);
  EXPECT_EQ(ParseServerDate("not a date"), 0);
  EXPECT_EQ(ParseServerDate(""), 0);
}

TEST(ServerTimerTable, UptimeAcrossARestartOfTheGameAndTheDevice) {
  ScriptedClock clock;
  ServerTimer timer;
  timer.Start(600);
  EXPECT_TRUE(timer.IsRunning());
  clock.uptime += 300;
  EXPECT_EQ(timer.GetRemainingTime(), 300);
  const Json::Value saved = timer.ToJson();
  EXPECT_EQ(saved["uptimeProgress"], 300);
  clock.uptime += 100;  // the game was closed for 100 s
  ServerTimer restored(saved);
  EXPECT_EQ(restored.GetRemainingTime(), 200);
  clock.uptime = 50;  // the device restarted: 50 s since, not a negative amount
  EXPECT_EQ(restored.GetRemainingTime(), 150);
  restored.Stop();
  EXPECT_FALSE(restored.IsRunning());
  EXPECT_EQ(restored.GetRemainingTime(), -1);
  const ServerTimer mistyped(Json::Value("not an object"));
  EXPECT_FALSE(mistyped.IsRunning());
}

TEST(ServerTimerTable, TheServerConfirmsTheEnd) {
  ScriptedClock clock;
  ServerTimer timer;
  timer.Start(300);
  ASSERT_EQ(clock.requests.size(), 1u);
  clock.Answer(kNoon);  // the begin date
  EXPECT_EQ(timer.GetBeginServerDate(), "2026-01-01 12:00:00");
  clock.known = true;
  clock.serverNow = kNoon + 300;  // the server says it is over; uptime says 120 s are left
  clock.uptime += 180;
  EXPECT_EQ(timer.GetRemainingTime(), 1);
  EXPECT_TRUE(timer.IsRequestPending());
  EXPECT_EQ(timer.GetRemainingTime(), 1);  // pending: still 1, no second request
  EXPECT_EQ(clock.requests.size(), 1u);
  clock.Answer(kNoon + 300);
  EXPECT_EQ(timer.GetRemainingTime(), -1);
  EXPECT_TRUE(timer.IsExpired());
}

TEST(ServerTimerTable, AFailedAnswerBacksOffOnUptime) {
  ScriptedClock clock;
  ServerTimer timer;
  timer.Start(100000);
  clock.Answer(0);  // failed: the date stays unknown, the pending flag clears
  EXPECT_FALSE(timer.IsRequestPending());
  EXPECT_TRUE(timer.GetBeginServerDate().empty());
  clock.known = true;
  clock.serverNow = kNoon;
  // Every frame asks the time left; a request goes out only once the back-off has run out.
  const int64_t waits[] = {30, 60, 120, 240, 480, 600, 600};
  for (int64_t wait : waits) {
    SCOPED_TRACE(wait);
    clock.uptime += wait - 1;
    timer.GetRemainingTime();
    EXPECT_TRUE(clock.requests.empty());
    clock.uptime += 1;
    timer.GetRemainingTime();
    ASSERT_EQ(clock.requests.size(), 1u);
    clock.Answer(0);
  }
  // An answer resets the back-off.
  clock.uptime += 600;
  timer.GetRemainingTime();
  clock.Answer(kNoon);
  EXPECT_FALSE(timer.GetBeginServerDate().empty());
}

TEST(ServerTimerTable, TheNextPeriodKeepsTheExcessAndAnAnswerForAGoneTimerIsDropped) {
  ScriptedClock clock;
  ServerTimer timer;
  timer.Start(300);
  clock.Answer(kNoon);
  clock.uptime += 420;
  ASSERT_TRUE(timer.IsExpired());
  timer.StartNextPeriod();
  EXPECT_EQ(timer.GetUptimeProgress(), 120);
  EXPECT_EQ(timer.GetBeginServerDate(), "2026-01-01 12:05:00");
  {
    ServerTimer gone;
    gone.Start(60);
    EXPECT_EQ(clock.requests.size(), 1u);
  }
  EXPECT_TRUE(clock.requests.empty());
}

class EnergyRegeneration : public ProfileFiles {};

TEST_F(EnergyRegeneration, AUnitComesBackEachPeriodAcrossARestart) {
  ScriptedClock clock;
  {
    auto profile = MakeProfile();
    profile->Load();
    PlayerInventory& inventory = profile->GetInventory();
    inventory.SetMaxEnergy(5);
    inventory.SetEnergyRecoverySeconds(300);
    ASSERT_TRUE(inventory.ConsumeEnergy(2));
    EXPECT_TRUE(inventory.GetEnergyTimer().IsRunning());
    EXPECT_EQ(inventory.GetTimeToFullEnergy(), 600);
    clock.uptime += 310;
    inventory.Update(16);
    EXPECT_EQ(inventory.GetEnergy(), 4);
    EXPECT_EQ(inventory.GetTimeLeftForEnergyRegeneration(), 290);
    inventory.Update(16);  // within the same second: no second check
  }
  clock.uptime += 290;  // closed; the saved timer's uptime keeps counting
  auto profile = MakeProfile();
  PlayerInventory& inventory = profile->GetInventory();
  inventory.SetMaxEnergy(5);
  inventory.SetEnergyRecoverySeconds(300);
  profile->Load();
  EXPECT_EQ(inventory.GetEnergy(), 4);
  inventory.Update(1000);
  EXPECT_EQ(inventory.GetEnergy(), 5);
  EXPECT_FALSE(inventory.GetEnergyTimer().IsRunning());
  EXPECT_EQ(SavedDocument()["inventory"]["energy"], 5);
}

}  // namespace
}  // namespace kovo::profile::testing

namespace kovo::profile::testing {
namespace {

class CarTimers : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    config["cars"]["fox"]["timeOfDelivery"] = 2;  // minutes
    config["cars"]["fox"]["upgrades"][0]["waitingTime"] = 0;
    config["cars"]["fox"]["upgrades"][1]["waitingTime"] = 300;
    profile = MakeProfile();
    profile->SetConfigSource([this] { return &config; });
    profile->Load();
    profile->GetInventory().SetNotificationHook([this](const char* text) { notices.push_back(text); });
  }
  ScriptedClock clock;
  Json::Value config;
  std::unique_ptr<PlayerProfile> profile;
  std::vector<std::string> notices;
};

// The date the server gives a car's delivery and upgrade timers is saved at once, in a car
// bought now as in one read from a save.
TEST_F(CarTimers, TheServersDatesForACarsTimersAreSaved) {
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCar("fox", false);
  inventory.StartUpgrade("fox", 0, false);  // level 1 waits 0 s
  inventory.StartUpgrade("fox", 0, false);
  ASSERT_EQ(clock.requests.size(), 2u);
  clock.Answer(kNoon);
  const Json::Value car = SavedDocument()["_inventoryItemState"]["cars"]["fox"];
  EXPECT_EQ(car["purchaseTimer"]["beginServerDate"].asString(), FormatServerDate(kNoon));
  EXPECT_EQ(car["engineWaitingTimer"]["beginServerDate"].asString(), FormatServerDate(kNoon));

  auto reloaded = MakeProfile();
  reloaded->SetConfigSource([this] { return &config; });
  reloaded->Load();
  PlayerInventory& again = reloaded->GetInventory();
  again.FindOwnedCar("fox")->upgradeTimers[1].Start(60);
  ASSERT_EQ(clock.requests.size(), 1u);
  clock.Answer(kNoon + 5);
  EXPECT_EQ(SavedDocument()["_inventoryItemState"]["cars"]["fox"]["tankerWaitingTimer"]["beginServerDate"].asString(),
            FormatServerDate(kNoon + 5));
}

TEST_F(CarTimers, DeliveriesAndUpgradesFinishOnTheirTimers) {
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCar("fox", false);
  EXPECT_EQ(inventory.GetDeliveryTimeLeft("fox"), 120);
  clock.uptime += 30;
  EXPECT_EQ(inventory.GetDeliveryTimeLeft("fox"), 90);
  inventory.FinishDelivery("fox");
  EXPECT_EQ(inventory.GetDeliveryTimeLeft("fox"), -1);
  // Level 1 waits 0 s: complete at once; level 2 waits 300 s.
  inventory.StartUpgrade("fox", 0, false);
  EXPECT_EQ(inventory.FindOwnedCar("fox")->GetUpgradeLevel(0), 1);
  inventory.StartUpgrade("fox", 0, false);
  EXPECT_EQ(inventory.FindOwnedCar("fox")->GetUpgradeLevel(0), 1);
  EXPECT_EQ(inventory.UpdateUpgrade("fox", 0), 300);
  inventory.StartUpgrade("fox", 0, true);  // one runs: nothing happens
  EXPECT_EQ(inventory.FindOwnedCar("fox")->GetUpgradeLevel(0), 1);
  clock.uptime += 200;
  {
    // The running upgrade survives a restart.
    auto reloaded = MakeProfile();
    reloaded->SetConfigSource([this] { return &config; });
    reloaded->Load();
    EXPECT_EQ(reloaded->GetInventory().UpdateUpgrade("fox", 0), 100);
  }
  clock.uptime += 100;
  inventory.Update(1000);
  EXPECT_EQ(inventory.FindOwnedCar("fox")->GetUpgradeLevel(0), 2);
  EXPECT_EQ(notices, (std::vector<std::string>{"upgrade_car"}));
  // Past the table's last level nothing starts or completes.
  inventory.StartUpgrade("fox", 0, true);
  EXPECT_EQ(inventory.FindOwnedCar("fox")->GetUpgradeLevel(0), 2);
  EXPECT_EQ(SavedDocument()["_inventoryItemState"]["cars"]["fox"]["engineUpgradeLvl"], 2);
  // A car without a delivery time arrives at once.
  inventory.AddCar("plain", false);
  EXPECT_EQ(inventory.GetDeliveryTimeLeft("plain"), -1);
}

}  // namespace
}  // namespace kovo::profile::testing
