// The achievements' outside world over the real social framework and its social-network bridge,
// the networks scripted. No online client runs here: the trophy list fails at once, which the
// achievements take as a failed answer.

#include "game/online/framework_achievement_services.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/framework.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::online {
namespace {

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;

class FrameworkAchievementServicesTest : public socialframework::testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    MakeNetworks({{"Facebook", kFacebook}, {"GameCenter", kGameCenter}});
    for (const int32_t network : {kFacebook, kGameCenter}) {
      wrappers[network]->m_loggedIn = true;
      sns->setSnsInitialized(network);
    }
    wrappers[kGameCenter]->answers[sociallib::SNS_REQUEST_TYPE_UID].text = "G:7";
    socialframework::Framework::Initialize(Identity(), false, "config storage");
  }
  void TearDown() override {
    socialframework::Framework::Shutdown();
    FrameworkHost::TearDown();
  }
  static void RunBridge() {
    socialframework::SNSManager* bridge = socialframework::SNSManager::GetInstance();
    for (int i = 0; i < 50 && bridge->IsRequestPending(); ++i) bridge->Update();
  }
  static socialframework::UserManager& Users() { return *socialframework::UserManager::GetInstance(); }
};

// Without the online client the trophy list fails at once: the unlocks that waited for it go
// through, and the logout and wall-post listeners are in place.
TEST_F(FrameworkAchievementServicesTest, AFailedTrophyListLetsTheWaitingUnlocksThrough) {
  FrameworkAchievementServices services;
  GameAchievements achievements(services, nullptr);
  EXPECT_EQ(achievements.Unlock(5, true), 0) << "waits for the server's list";
  achievements.Start();
  EXPECT_TRUE(achievements.IsReady());
  EXPECT_TRUE(achievements.GetEntry(5).unlocked) << "replayed after the failed list";
  EXPECT_TRUE(achievements.GetPendingUnlocks().empty());
  EXPECT_FALSE(services.PushNotification("t", "d", "i")) << "no Flash UI bridge is installed";
}

// The main player's logout clears the unlocks, on the player the framework has at the next
// trophy request too; the Game Center user's status is the network user's.
TEST_F(FrameworkAchievementServicesTest, TheMainPlayersLogoutAndTheGameCenterUserAreHeard) {
  FrameworkAchievementServices services;
  GameAchievements achievements(services, nullptr);
  achievements.Start();
  achievements.Unlock(7, true);
  ASSERT_TRUE(achievements.GetEntry(7).unlocked);

  socialframework::OnlineEventData data;
  Users().GetPlayer()->DispatchEvent(socialframework::User::EVENT_LOGGED_OUT, 0, &data);
  EXPECT_TRUE(achievements.GetEntry(7).unlocked) << "a failed logout changes nothing";
  Users().GetPlayer()->DispatchEvent(socialframework::User::EVENT_LOGGED_OUT, 1, &data);
  EXPECT_FALSE(achievements.GetEntry(7).unlocked);
  EXPECT_FALSE(achievements.IsReady());

  EXPECT_FALSE(services.IsGameCenterLoggedIn());
  Users().GetPlayerSNS(kGameCenter)->Login(0);
  RunBridge();
  ASSERT_EQ(Users().GetPlayerSNS(kGameCenter)->GetLoginStatus(), socialframework::User::LOGGED_IN);
  EXPECT_TRUE(services.IsGameCenterLoggedIn());

  // A new framework start makes a new player; the next Start's request moves the listener there.
  socialframework::Framework::Shutdown();
  socialframework::Framework::Destroy();
  socialframework::Framework::Initialize(Identity(), false, "config storage");
  achievements.Start();
  achievements.Unlock(8, true);
  ASSERT_TRUE(achievements.GetEntry(8).unlocked);
  Users().GetPlayer()->DispatchEvent(socialframework::User::EVENT_LOGGED_OUT, 1, &data);
  EXPECT_FALSE(achievements.GetEntry(8).unlocked);
}

// A post on the player's own wall that the bridge reports as done unlocks the wall-post
// achievement; other successful requests, a post on a friend's wall among them, do not.
TEST_F(FrameworkAchievementServicesTest, ASuccessfulWallPostUnlocksItsAchievement) {
  FrameworkAchievementServices services;
  GameAchievements achievements(services, nullptr);
  achievements.Start();
  socialframework::SNSManager* bridge = socialframework::SNSManager::GetInstance();
  bridge->RequestUid(kFacebook);
  RunBridge();
  bridge->PostToWall(kFacebook, "scored", "", "", "", "", "", "", "friend-1", 2);
  RunBridge();
  EXPECT_FALSE(achievements.GetEntry(GameAchievements::kWallPostAchievement).unlocked)
      << "a post on a friend's wall is another request";
  bridge->PostToWall(kFacebook, "scored", "", "", "", "", "", "", "", 2);
  RunBridge();
  EXPECT_TRUE(achievements.GetEntry(GameAchievements::kWallPostAchievement).unlocked);
}

TEST(FrameworkAchievementServicesAnswers, TrophyIdsAreReadAsTextOrNumber) {
  struct Case {
    const char* why;
    const char* items;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"text ids in order", R"([{"trophy_id":"30346"},{"trophy_id":"30352"}])", {"30346", "30352"}},
      {"a number", R"([{"trophy_id":30348}])", {"30348"}},
      {"no id, an object id, no object", R"([{"name":"x"},{"trophy_id":{}},7])", {}},
      {"numbers past the signed 64-bit range", R"([{"trophy_id":18446744073709551615},{"trophy_id":1.5e19}])",
       {"18446744073709551615", "15000000000000000000"}},
      {"a whole real and a negative number", R"([{"trophy_id":30348.0},{"trophy_id":-2}])", {"30348", "-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(c.items, parsed));
    std::vector<Json::Value> items(parsed.begin(), parsed.end());
    EXPECT_EQ(FrameworkAchievementServices::ReadTrophyIds(items), c.ids);
  }
}

}  // namespace
}  // namespace kovo::online
