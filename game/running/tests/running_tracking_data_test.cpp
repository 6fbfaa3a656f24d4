// The running game's answers reach the tracking manager's events: the profile's league in a
// league change and the promotion bridge's game language in the inventory status; the manager's
// pause and resume hold and release the content packs' copies.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/dlc/game_dlc_manager.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/online/crm_event_queue.h"
#include "libs/zkwebtools/json.h"
#include "game/profile/player_profile.h"
#include "game/profile/profile_save_files.h"
#include "game/profile/server_timer.h"
#include "game/running/inventory_events.h"
#include "game/running/running_tracking_data.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "promo/bridge.h"
#include "promo/language.h"
#include "host/keychain.h"
#include "host/system_info.h"

namespace kovo::tracking::test {
namespace {

constexpr int32_t kLeagueEvent = 165321;
constexpr int32_t kInventoryEvent = 51904;
constexpr size_t kGameLanguageValue = 3;
constexpr size_t kGangIdValue = 4;
constexpr size_t kGangNameValue = 5;

class RunningData : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    ostrum::SecureStorageManager::GetInstance()->Attach(&keychain, &defaults);
    Manager().SetLinks(&running, &sink, &clock);
  }
  void TearDown() override {
    test::ProcessTracking::Install();  // the manager keeps its links: long-lived ones again
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    kovo::platform::SetLanguage(nullptr);
    TrackingTest::TearDown();
  }
  RunningTrackingData running;
  kovo::host::ScriptedKeychain keychain;
  kovo::host::ScriptedUserDefaults defaults;
};

TEST_F(RunningData, ALeagueChangeNamesTheProfilesLeague) {
  EXPECT_EQ(running.GetLeagueIndex(), 0);  // no profile
  auto profile = std::make_unique<profile::PlayerProfile>();
  profile->GetInventory().AddLeagueRank(2);
  ASSERT_EQ(running.GetLeagueIndex(), 3);
  Manager().TrackLeagueChange(1);
  ASSERT_EQ(sink.Of(kLeagueEvent).size(), 1u);
  EXPECT_EQ(sink.Of(kLeagueEvent)[0].values, (std::vector<std::string>{"i:165336", "i:165339", "i:165338", "i:0"}));
}

TEST_F(RunningData, TheInventoryStatusCarriesTheGameLanguage) {
  const struct {
    const char* stored;
    const char* device;
    int32_t index;
  } kCases[] = {{"", "fr", 1}, {"de", "fr", 2}, {"", "xx", 0}};
  for (const auto& c : kCases) {
    ostrum::SecureStorageManager::GetInstance()->DeleteValue("language");
    if (c.stored[0] != '\0') promo::SetSecureValue("language", c.stored);
    kovo::platform::SetLanguage(c.device);
    EXPECT_EQ(running.GetLanguageIndex(), c.index) << c.device;
    sink.events.clear();
    Manager().TrackInventoryStatus();
    ASSERT_EQ(sink.Of(kInventoryEvent).size(), 1u);
    EXPECT_EQ(sink.Of(kInventoryEvent)[0].at(kGameLanguageValue),
              "i:" + std::to_string(GameTrackingManager::GetLanguageCode(c.index)))
        << c.device;
  }
  EXPECT_NE(GameTrackingManager::GetLanguageCode(1), GameTrackingManager::GetLanguageCode(2));
}

TEST_F(RunningData, PauseHoldsTheContentPacksCopiesUntilTheResume) {
  dlc::GameDLCManager& packs = dlc::GameDLCManager::GetInstance();
  const std::string source = (folder / "packs").string();
  std::filesystem::create_directories(source);
  std::ofstream(source + "/car_gt.bliborlet", std::ios::binary) << "pack";
  packs.Configure(source, (folder / "installed").string());

  Manager().OnPause();
  EXPECT_TRUE(packs.IsPaused());
  ASSERT_EQ(packs.RequestDownload(String("car_gt")), 1);
  EXPECT_EQ(packs.GetPackProgress(String("car_gt")).downloaded, 0) << "no copy while the game is paused";
  Manager().OnResume();
  EXPECT_FALSE(packs.IsPaused());
  packs.WaitIdle();
  EXPECT_TRUE(packs.IsAssetComplete(String("car_gt")));
  dlc::GameDLCManager::DestroyInstance();
}

// The menus' sections reach the process's CRM event queue: its own numbers as numbers (the
// queue names them), the tracking's names as they are; the queue's unknown numbers record nothing.
TEST_F(RunningData, MenuSectionsReachTheCrmEventQueue) {
  auto profile = std::make_unique<profile::PlayerProfile>();
  profile->GetInventory().SetCurrentCar("hummerH4");
  online::CrmEventQueue& queue = online::CrmEventQueue::Get();
  const size_t before = queue.GetEvents().size();
  Manager().OnEnterSection(online::CrmEventQueue::kOfflineStore);
  Manager().OnExitSection(online::CrmEventQueue::kOfflineStore);
  Manager().OnEnterSection(15);
  Manager().OnEnterMissionSection("quest_T0TU01");
  Manager().OnEnterSection(17);
  std::vector<std::string> queued;
  const std::deque<online::CrmEventQueue::Event> events = queue.GetEvents();
  for (size_t i = before; i < events.size(); ++i) {
    queued.push_back(events[i].name + " " + zkwebtools::CompactJson(events[i].parameters));
  }
  EXPECT_EQ(queued, (std::vector<std::string>{
                        "enter_section {\"section\":\"offline_store\"}\n",
                        "exit_section {\"section\":\"offline_store\"}\n",
                        "enter_section {\"section\":\"upgrade\"}\n",
                        "enter_section {\"section\":\"upgrade_hummerH4\"}\n",
                        "enter_section {\"section\":\"mission_T0TU01\"}\n",
                    }));
}

// The profile's save file in memory: what was written last, and how often.
class MemoryFiles : public profile::ProfileSaveFiles {
 public:
  int32_t Read(Json::Value* document) override {
    (void)document;
    return -16;  // no local save
  }
  int32_t Write(bool, const std::string&, const std::string& text) override {
    ++writes;
    written = text;
    return 0;
  }
  void Delete() override {}
  int writes = 0;
  std::string written;
};

// An invitation sent on Facebook records each friend once in the profile's invited friends, as
// not yet playing, and saves; a friend already recorded (one who plays now) keeps its record.
TEST_F(RunningData, InvitedFriendsAreKeptInTheProfile) {
  running.AddInvitedFriend("u1");  // no profile: nothing, no crash
  auto profile = std::make_unique<profile::PlayerProfile>();
  MemoryFiles files;
  profile->SetSaveFiles(&files);
  Json::Value stored(Json::objectValue);
  stored["_socialData"]["friendInvitesStatus"]["facebook:u3"] = true;
  profile->Load(&stored);
  const int loadWrites = files.writes;

  Manager().TrackInvites({"u1", "u2", "u1", "u3", ""}, 52009);
  EXPECT_EQ(sink.Of(51814).size(), 5u) << "every id is reported";
  EXPECT_EQ(zkwebtools::CompactJson(profile->GetFriendInvites()),
            "{\"facebook:u1\":false,\"facebook:u2\":false,\"facebook:u3\":true}\n");
  EXPECT_EQ(files.writes - loadWrites, 2) << "one save per new friend";
  EXPECT_NE(files.written.find("\"facebook:u2\":false"), std::string::npos) << "the save holds the invitation";
  profile->SetSaveFiles(nullptr);
}

// Without the online layer the player's gang is the clan the clan layer last wrote into the
// profile ("0" when there is none); the online services are not initialised.
TEST_F(RunningData, WithoutTheOnlineLayerTheGangIsTheProfilesCachedClan) {
  EXPECT_FALSE(running.AreOnlineServicesInitialised());
  EXPECT_EQ(running.GetGangId(), "") << "no profile";
  auto profile = std::make_unique<profile::PlayerProfile>();
  Manager().TrackInventoryStatus();
  ASSERT_EQ(sink.Of(kInventoryEvent).size(), 1u);
  EXPECT_EQ(sink.Of(kInventoryEvent)[0].at(kGangIdValue), "s:0");
  EXPECT_EQ(sink.Of(kInventoryEvent)[0].at(kGangNameValue), "s:0");
  profile->SetCachedClan("g7", "Kestrels");
  Manager().TrackInventoryStatus();
  ASSERT_EQ(sink.Of(kInventoryEvent).size(), 2u);
  EXPECT_EQ(sink.Of(kInventoryEvent)[1].at(kGangIdValue), "s:g7");
  EXPECT_EQ(sink.Of(kInventoryEvent)[1].at(kGangNameValue), "s:Kestrels");
}

// "Progression" stamps the quest progress with the server time: the days since the last progress
// start again from that report.
TEST_F(RunningData, AProgressionReportStampsTheQuestProgress) {
  Manager().TrackProgression();  // no profile: nothing to stamp, no crash
  auto profile = std::make_unique<profile::PlayerProfile>();
  Json::Value quests(Json::objectValue);
  quests["_completedMissions"] = Json::Value(Json::objectValue);
  quests["lastProgressDate"] = profile::FormatServerDate(profile::ProgressClockNow() - 30 * 86400);
  profile->GetQuestProgress().Load(quests);
  ASSERT_EQ(profile->GetQuestProgress().GetDaysSinceLastProgress(profile::ProgressClockNow()), 30);
  Manager().TrackProgression();
  EXPECT_EQ(sink.Of(51835).size(), 2u);
  EXPECT_EQ(profile->GetQuestProgress().GetDaysSinceLastProgress(profile::ProgressClockNow()), 0);
}

// A mission's area is the place of its map area among the quest manager's areas, counted from 1;
// the loaded level's area is the current mission's while a level is loaded.
TEST_F(RunningData, TheMissionsAreaIsItsMapAreasPlace) {
  Json::Value root = mission_test::Config({{"a1", "Distance"}, {"b1", "Distance"}, {"loose", "Distance"}});
  Json::Value& areas = root["mapAreas"]["areas"];
  for (const char* name : {"A", "B"}) {
    Json::Value area;
    area["areaId"] = std::string("id") + name;
    area["areaName"] = name;
    area["tierRelated"] = 1;
    areas.append(area);
  }
  for (const auto& [area, first] : {std::pair{"A", "a1"}, std::pair{"B", "b1"}}) {
    Json::Value entry;
    entry["entryPoint"] = "Ladder Run";
    entry["areaName"] = area;
    entry["idQuestInit"] = first;
    entry["atStart"] = "Yes";
    root["mapAreas"]["entryPoints"].append(entry);
  }
  mission_test::Missions missions(root);
  QuestManager& quests = *missions.manager;
  EXPECT_EQ(RunningTrackingData::AreaNumberOf(quests, quests.FindQuest(kovo::String("a1"))), 1);
  EXPECT_EQ(RunningTrackingData::AreaNumberOf(quests, quests.FindQuest(kovo::String("b1"))), 2);
  EXPECT_EQ(RunningTrackingData::AreaNumberOf(quests, quests.FindQuest(kovo::String("loose"))), 0) << "no area";
  EXPECT_EQ(RunningTrackingData::AreaNumberOf(quests, nullptr), 0);
  quests.MakeQuestCurrent(quests.FindQuest(kovo::String("b1")));
  EXPECT_EQ(running.GetMissionFacts().areaNumber, 2);
  EXPECT_EQ(running.GetLoadedLevelArea(), 0) << "no level is loaded";
}

// Energy refills bought in the store are reported together once they fill the energy: the player's
// energy when buying against the inventory's configured maximum.
TEST_F(RunningData, EnergyRefillsBoughtInTheStoreAreReportedOnceTheEnergyIsFull) {
  constexpr int32_t kCurrencySpent = 51908;
  constexpr size_t kNumberValue = 7;
  Json::Value root;
  root["energy"]["notInAGang"]["energyAmount"] = 5;
  auto profile = std::make_unique<profile::PlayerProfile>();
  profile->SetConfigSource([&root] { return &root; });
  profile::PlayerInventory& inventory = profile->GetInventory();
  inventory.ReadEnergyConfig();
  ASSERT_EQ(inventory.GetMaxEnergy(), 5);
  inventory.AddEnergy(5);
  ASSERT_TRUE(inventory.ConsumeEnergy(3));
  ASSERT_EQ(inventory.GetEnergy(), 2);
  inventory.AddCash(100);
  profile::OnlineInventoryEvents events;
  events.Install(*profile);
  const profile::StoreItem refill{"energy_1", "energyRecovery", "cash", 4, 1};
  for (int bought = 1; bought <= 2; ++bought) {
    ASSERT_TRUE(inventory.BuyItem(refill));
    EXPECT_TRUE(sink.Of(kCurrencySpent).empty()) << "not full after refill " << bought;
  }
  ASSERT_TRUE(inventory.BuyItem(refill));
  EXPECT_EQ(inventory.GetEnergy(), 5);
  ASSERT_EQ(sink.Of(kCurrencySpent).size(), 1u);
  EXPECT_EQ(sink.Of(kCurrencySpent)[0].at(kNumberValue), "i:3");
}

}  // namespace
}  // namespace kovo::tracking::test
