// A purchase through the classes the game installs: the store glue over the purchase library's
// store facade with the game data's product file, the host's payment queue (the player answers
// "Buy") and a loopback purchase server checking the receipt; the store menu's buy button calls
// the glue's BuyPack, and the credited pack reaches the saved profile and its "IAP" cloud save.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "game/online/account_managers.h"
#include "game/online/store_link.h"
#include "game/online/tests/account_managers_fixture.h"
#include "game/online/tests/online_client_reset.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/in_app_purchase/source/tests/loopback_purchase_server.h"
#include "host/scripted_host.h"
#include "host/system_info.h"

namespace kovo::online::testing {
namespace {

constexpr const char* kProducts =
    R"({"promotion":null,"items":[{"description":"A bag of cash","entry_id":"e1","icon":"icon_cash","item":"cash",)"
    R"("locale":"en","name":"Cash pack","quantity":50,"billing_methods":[{"content_id":"com.vexmoor.cash50",)"
    R"("currency":"USD","currency_symbol":"$","display_price":"$0.99","name":"apple","price":0.99,"type":"iap"}]}]})";

// The profile's files, recording the descriptions of the cloud saves.
class DescribedFiles : public profile::testing::CountingFiles {
 public:
  using CountingFiles::CountingFiles;
  int32_t WriteCloudSlot(const std::string& text, const std::string& description) override {
    descriptions.push_back(description);
    return CountingFiles::WriteCloudSlot(text, description);
  }
  std::vector<std::string> descriptions;
};

// The own profile, with the game data's product file mounted.
struct PurchaseProfile : OwnProfileOver<DescribedFiles> {
  PurchaseProfile() {
    if (folder.empty()) return;
    std::filesystem::create_directories(folder + "/data");
    std::ofstream(folder + "/data/" + PurchaseLibraryStore::kProductFile) << kProducts;
    mount = stream::StreamMgr::GetInstance().Mount(String((folder + "/data").c_str()), String());
  }
  ~PurchaseProfile() { stream::StreamMgr::GetInstance().Unmount(mount); }
  std::shared_ptr<stream::IStreamFactory> mount;
};

struct WithPurchaseProfile {
  PurchaseProfile own;
};

class PurchasePathTest : public OnlineManagerTest, protected WithPurchaseProfile, protected AccountManagersFixture {
 protected:
  PurchasePathTest() : AccountManagersFixture(client, contentAssets, promotion, pool, own.profile.get()) {}
  void SetUp() override {
    OnlineManagerTest::SetUp();
    // The purchase's tracking state goes to the test's folder, not the working folder.
    tracking::GameTrackingManager::GetInstance().Reset();
    tracking::GameTrackingManager::GetInstance().Configure(own.folder + "/", "");
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    settings.headlessAlertButton = 1;  // "Buy"
    host = std::make_unique<kovo::host::ScriptedHost>(settings);
    purchases.SetHost(host.get(), own.folder);
    setenv(PurchaseLibraryStore::kServerSetting, server.Url().c_str(), 1);
    setenv(PurchaseLibraryStore::kAnswerKeySetting, iap::testing::LoopbackPurchaseServer::PublicKey().c_str(), 1);
    AccountManagers::Links links = Links();
    links.store = &purchases;
    links.profile = own.profile.get();
    gameAccounts = std::make_unique<AccountManagers>(links);
    neighbours.managers = gameAccounts.get();
  }
  void TearDown() override {
    OnlineManagerTest::TearDown();
    gameAccounts.reset();
    purchases.SetHost(nullptr, "");
    unsetenv(PurchaseLibraryStore::kServerSetting);
    unsetenv(PurchaseLibraryStore::kAnswerKeySetting);
    tracking::GameTrackingManager::GetInstance().Reset();
  }
  // The host loop's alert step.
  void AnswerAlerts() {
    int id = 0;
    kovo::host::AlertRequest alert;
    std::function<void(int)> answered;
    while (host->TakeQueuedAlert(&id, &alert, &answered)) {
      shownAlerts.push_back(alert.message);
      answered(host->RunAlert(alert));
    }
  }

  iap::testing::LoopbackPurchaseServer server;
  iap::Store facade;
  PurchaseLibraryStore purchases{&facade};
  std::unique_ptr<kovo::host::ScriptedHost> host;
  std::unique_ptr<AccountManagers> gameAccounts;
  std::vector<std::string> shownAlerts;
};

TEST_F(PurchasePathTest, APurchaseFromTheButtonToTheSavedProfile) {
  CacheDataCenter("eu-west");
  TestOnlineManager& online = Make();
  gameAccounts->SetOnlineManager(&online);
  online.Init(Params());
  framework.profileLoaded = true;
  online.SetInIdleScreen(true);
  CrmIapManager* glue = nullptr;
  ASSERT_TRUE(UpdateUntil([&] {
    glue = gameAccounts->GetStoreGlue();
    return glue != nullptr && glue->IsReady() && glue->NumPacks() == 1;
  })) << "the product file's pack is offered";
  const int32_t cashBefore = own.profile->GetInventory().GetCash();

  // The store menu's buy button.
  ASSERT_TRUE(glue->BuyPack("e1"));
  AnswerAlerts();
  ASSERT_EQ(shownAlerts.size(), 1u);
  EXPECT_NE(shownAlerts[0].find("Cash pack for $0.99"), std::string::npos) << shownAlerts[0];
  dialogs.shown.clear();
  EXPECT_TRUE(UpdateUntil([&] {
    facade.WaitForChecks();
    return own.profile->GetInventory().GetCash() == cashBefore + 50;
  })) << "credited after the purchase server's check";

  ASSERT_EQ(server.Bodies().size(), 1u);
  EXPECT_NE(server.Bodies()[0].find("content_id=com.vexmoor.cash50"), std::string::npos);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"alert [Transaction successful] OK"});
  EXPECT_TRUE(purchases.GetStore().HasTransactions() == false);
  EXPECT_EQ(facade.GetOutstandingCount(), 0u) << "the transaction was completed";
  ASSERT_FALSE(own.files->descriptions.empty());
  EXPECT_NE(own.files->descriptions.back().find("type IAP"), std::string::npos) << own.files->descriptions.back();
  auto reloaded = own.Make();
  EXPECT_EQ(reloaded->GetInventory().GetCash(), cashBefore + 50) << "the credit is saved";

  // The next launch finds nothing left to hand again.
  kovo::host::PaymentQueue relaunched(*host, own.folder);
  EXPECT_TRUE(relaunched.GetUnfinished().empty());
}

}  // namespace
}  // namespace kovo::online::testing
