// The game's configuration service over the landed online client against the client's loopback
// services: a refresh downloads the configuration, the CRM start hands it to the campaign
// manager, and the campaigns' actions, pop-ups and reports reach the game's side.
#include "game/online/crm_services.h"

// The client's fixture finds its services beside its own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/config_record_writer.h"
#include "libs/ostrum/source/tests/crm_fixture.h"
#include "libs/ostrum/source/tests/storage_client_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"

#include <filesystem>
#include <fstream>

#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/user_profile.h"
#include "promo/popup_front.h"
#include "host/main_queue.h"
#include "host/system_info.h"

namespace kovo::online::testing {
namespace {

// The tracking library as the game's tracking manager reaches it: every event as its number and
// values.
class RecordingLibrary : public tracking::TrackingEventSink {
 public:
  void Send(const std::shared_ptr<zkotv3::EventParams>& event) override {
    std::string text = std::to_string(event->type);
    for (zkotv3::EventValue& value : event->values) {
      if (value.GetText() != nullptr) {
        text += std::string(" '") + value.GetText() + "'";
      } else {
        text += value.ToJson().IsInt() ? " " + std::to_string(value.ToJson().GetInt()) : std::string(" ?");
      }
    }
    events.push_back(text);
  }
  void OnLaunch(unsigned, const std::string&, const std::string&) override {}
  void OnResume() override {}
  void OnPause() override {}
  void Update() override {}

  std::vector<std::string> events;
};

// The tracking library itself is not part of these cases: its diagnostics go nowhere, and no
// library instance (with its folders and workers) is built in the test process.
void WithoutTrackingLibrary() {
  CrmTrackingOfGame::SetLibrarySource([] { return std::shared_ptr<zkotv3::TrackingManager>(); });
}

RecordingLibrary& Library() {
  // The game's tracking manager keeps its sink for the process, and other cases install their own
  // there: this one is put back at each use.
  static RecordingLibrary* library = new RecordingLibrary;
  tracking::GameTrackingManager::GetInstance().SetLinks(nullptr, library, nullptr);
  return *library;
}

class RecordingOfflineStore : public ostrum::ConfigOfflineStore {
 public:
  int32_t Init(const std::string&) override { return 0; }
  int32_t Init(const rapidjson::Value&) override { return 0; }
  int32_t Update(const std::string&) override { return 0; }
  int32_t Update(const rapidjson::Value&) override { return 0; }
};

// One configuration without expiry: a gift and a pop-up campaign at "finish_mission".
constexpr char kTimeline[] =
    R"([{"etag":"\"g1\"","document":{"expiry":null,"offline_store":{"items":[]},"pointcut_actions":[)"
    R"({"id":"g","type":"give_object","item":"cash","quantity":250,"frequency":1,"pointcuts":[{"name":"finish_mission"}]}]}}])";

class CrmServicesAgainstServices : public ostrum::testing::StorageClient {
 protected:
  void SetUp() override {
    WithoutTrackingLibrary();
    StorageClient::SetUp();
    ostrum::testing::InstallTestConfigRecordKey();
    ostrum::testing::OnlineService::Get().SetLocate("config", ostrum::testing::OnlineService::Get().Base() + "/brisel");
    ostrum::testing::OnlineService::Get().SetConfigTimeline(kTimeline);
    brisel = &client->GetBriselApi();
    brisel->SetFileAccess(&folder);
    brisel->SetOfflineStore(&store);
    crm.manager.SetFileAccess(&crm.folder);
    Library().events.clear();
  }
  void TearDown() override {
    brisel->SetFileAccess(nullptr);
    brisel->SetOfflineStore(nullptr);
    ostrum::UserProfile::Destroy();
    StorageClient::TearDown();
  }
  // Updates the service until the flag is set.
  static bool UpdateUntil(OstrumConfigService& service, const bool& flag) {
    for (int frame = 0; frame < 6000 && !flag; ++frame) {
      service.Update();
      if (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return flag;
  }

  ostrum::testing::CrmFolder folder;
  RecordingOfflineStore store;
  ostrum::testing::CrmWorld crm;
  ostrum::Ostrum_Brisel* brisel = nullptr;
};

TEST_F(CrmServicesAgainstServices, RefreshStartsTheCampaignManagerAndItsActionsReachTheGame) {
  ostrum::testing::Watchdog watchdog("refresh and CRM start");
  OstrumConfigService service(brisel, &crm.manager);
  EXPECT_EQ(service.GetConfigCount(), 0);

  bool answered = false;
  int32_t result = -99;
  service.RequestRefresh([&](int32_t value) {
    result = value;
    answered = true;
  });
  ASSERT_TRUE(UpdateUntil(service, answered));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(service.GetConfigCount(), 1);
  EXPECT_NE(service.GetCurrentConfigText().find("\"give_object\""), std::string::npos);

  std::vector<std::pair<int32_t, std::string>> actions;
  bool started = false;
  service.StartCrm(ostrum::testing::kDevice, "fr", "{}",
                   [&](int32_t success, const std::string& action) { actions.emplace_back(success, action); },
                   [&] { started = true; });
  EXPECT_FALSE(started) << "the start completes on the game thread's update";
  ASSERT_TRUE(UpdateUntil(service, started));
  ASSERT_TRUE(crm.manager.IsInitialized());
  EXPECT_EQ(brisel->GetLanguage(), "fr");

  ASSERT_EQ(crm.manager.TriggerPointCut("finish_mission", 0, Json::Value()), 0);
  crm.manager.ExecutePendingActions();
  EXPECT_TRUE(actions.empty()) << "actions wait for the game thread's update";
  service.Update();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].first, 1);
  EXPECT_EQ(actions[0].second,
            R"({"campaign_id":"g","crm_action_type":9,"item":"cash","pointcut_arguments":"NA","pointcut_id":"finish_mission","quantity":250})"
            "\n");
  // The gift's report went through the game's tracking manager.
  EXPECT_EQ(Library().events, std::vector<std::string>{"51855 'NA' 'finish_mission' 250 'cash'"});
}

// The game makes the service before it installs the record key from its settings: the default
// configuration handed to the start-up is enciphered with the key in place at the start.
TEST_F(CrmServicesAgainstServices, TheDefaultConfigurationIsEncipheredWithTheKeyInstalledAfterTheService) {
  ostrum::testing::Watchdog watchdog("CRM start with a late key");
  ostrum::ClearConfigRecordKey();
  OstrumConfigService service(brisel, &crm.manager);
  ostrum::testing::InstallTestConfigRecordKey();
  bool started = false;
  service.StartCrm(ostrum::testing::kDevice, "en", "{}", [](int32_t, const std::string&) {}, [&] { started = true; });
  ASSERT_TRUE(UpdateUntil(service, started));
  EXPECT_EQ(brisel->GetInitStatus().message.find("Default config failed to decrypt"), std::string::npos)
      << brisel->GetInitStatus().message;
}

TEST_F(CrmServicesAgainstServices, AFailedRefreshAnswersOnTheGameThreadAndTheServiceLetsGoOfTheManager) {
  ostrum::testing::Watchdog watchdog("failed refresh");
  ostrum::testing::OnlineService::Get().SetLocate("config", "https://127.0.0.1:9");
  bool answered = false;
  int32_t result = 0;
  {
    OstrumConfigService service(brisel, &crm.manager);
    service.RequestRefresh([&](int32_t value) {
      result = value;
      answered = true;
    });
    ASSERT_TRUE(UpdateUntil(service, answered));
  }
  EXPECT_NE(result, 0);
  EXPECT_NE(result, 304);
  EXPECT_NE(result, 305);
  // Gone with the service: its links and its action listener. A pop-up is refused as having no
  // library, and a gift reaches nobody.
  ASSERT_EQ(crm.manager.Initialize(ostrum::testing::CrmConfig({ostrum::testing::CrmCampaign(
                "g", "give_object", "\"item\":\"cash\",\"quantity\":1")})),
            0);
  ASSERT_EQ(crm.manager.TriggerPointCut("finish_mission", 0, Json::Value()), 0);
  crm.manager.ExecutePendingActions();
  EXPECT_TRUE(Library().events.empty());
}

// The campaign manager's pop-ups through the real pop-up front, with the Linux web view.
TEST(CrmPopUpsOfTheFront, ReadinessAndShowsFollowTheFront) {
  WithoutTrackingLibrary();
  ostrum::testing::CrmWorld world;
  CrmPopUps popups;
  CrmTrackingOfGame tracking;
  world.manager.SetLinks(&popups, &tracking);
  ASSERT_EQ(world.manager.Initialize(ostrum::testing::CrmConfig({})), 0);
  Library().events.clear();
  const Json::Value data = ostrum::testing::ParseCrmJson(
      R"({"popup_id":"w1","pointcut_id":"launch","pointcut_arguments":"NA","priority":3,"offline":false})");

  // No front: nothing is ready, nothing shows.
  EXPECT_FALSE(world.manager.IsPopupAvailable("w1"));
  EXPECT_EQ(world.manager.ShowPopup(data), ostrum::kCrmPopupNotAvailable);

  ostrum::testing::CrmFolder documents;
  platform::SetDocumentsPath(documents.GetBasePath().c_str());
  host::SetMainThreadToCurrent();
  int parentView = 0;
  PopUpsLib::PlatformInit(&parentView);
  ASSERT_TRUE(PopUpsLib::PopUps::Init(""));
  PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance();
  EXPECT_FALSE(world.manager.IsPopupAvailable("w1")) << "its page is not there yet";
  std::filesystem::create_directories(front->GetWorkingFolder() + "w1");
  std::ofstream(front->GetWorkingFolder() + "w1/index.html") << "<html></html>";
  EXPECT_TRUE(world.manager.IsPopupAvailable("w1"));
  EXPECT_FALSE(world.manager.IsPopupAvailable("../w1")) << "the front refuses unsafe names";

  // The Linux view fails the page at once: shown, then hidden again through the failure report.
  EXPECT_EQ(world.manager.ShowPopup(data), 0);
  EXPECT_FALSE(world.manager.IsPopupOnScreen());
  EXPECT_EQ(Library().events, std::vector<std::string>{"51853 0 'NA' 'launch' 'w1' 3"});

  PopUpsLib::PopUps::Release();
  PopUpsLib::PlatformRelease();
  host::DrainMainThreadQueue();
  platform::SetDocumentsPath(nullptr);
  world.manager.SetLinks(nullptr, nullptr);
}

}  // namespace
}  // namespace kovo::online::testing
