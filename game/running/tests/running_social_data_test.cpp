// The running game's social answers to the tracking manager, from the social framework's main
// player and network users and the online client's accounts, against the online client's
// loopback services: the current credential name and the network user a sign-in report waits for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/promo_glue.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/running/running_tracking_data.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "social_framework/friends.h"

// The loopback services find their script and the test PKI beside the online client's tests.
#pragma push_macro("KOVO_TEST_SOURCE_DIR")
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR OSTRUM_TEST_SOURCE_DIR
#include "social_framework/tests/online/main_player_fixture.h"
#pragma pop_macro("KOVO_TEST_SOURCE_DIR")

namespace kovo::tracking {
namespace {

class RunningSocialData : public socialframework::MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    GameTrackingManager::GetInstance().Reset();
    GameTrackingManager::GetInstance().SetLinks(&running, &sink, &clock);
  }
  void TearDown() override {
    GameTrackingManager::GetInstance().Reset();
    test::ProcessTracking::Install();  // the manager keeps its links: long-lived ones again
    MainPlayer::TearDown();
  }
  RunningTrackingData running;
  test::RecordingSink sink;
  test::FakeClock clock;
};

TEST_F(RunningSocialData, TheMainPlayerAndTheNetworkUsersOfTheFramework) {
  ASSERT_TRUE(running.IsFrameworkReady());
  LogInWithFacebook();
  const tracking::MainPlayer player = running.GetMainPlayer();
  EXPECT_TRUE(player.exists);
  EXPECT_EQ(player.accountType, this->player->GetAccountType());
  EXPECT_EQ(player.credentials, (std::vector<std::string>{"facebook:fb1"}));
  EXPECT_EQ(player.userName, this->player->GetUserName());

  const NetworkUser signedIn = running.GetNetworkUser(socialframework::kFacebook);
  EXPECT_TRUE(signedIn.exists);
  EXPECT_TRUE(signedIn.loggedIn);
  EXPECT_EQ(signedIn.id, "fb1");
  if (!signedIn.loaded) {
    running.LoadNetworkUser(socialframework::kFacebook);
    const NetworkUser asked = running.GetNetworkUser(socialframework::kFacebook);
    EXPECT_TRUE(asked.loadRequested || asked.loaded);
  }

  // The device's account has the online client's user name; an account not signed in has none.
  const std::string device = running.GetAccountUserName(19);
  EXPECT_FALSE(device.empty());
  EXPECT_EQ(running.GetAccountUserName(13), "");
  // The credential name the tracking events carry: the player's user name, else its account's.
  const std::string expected = !player.userName.empty() ? player.userName : running.GetAccountUserName(player.accountType);
  EXPECT_EQ(GameTrackingManager::GetInstance().GetCredentialName(), expected.empty() ? device : expected);
}

// The active nickname's source: the credential of the signed-in network user that the main
// player holds, so a Facebook sign-in the account has not linked yet gives none.
TEST_F(RunningSocialData, TheSocialCredentialIsTheSignedInUserThePlayerHolds) {
  ASSERT_EQ(facebook->GetLoginStatus(), socialframework::User::LOGGED_IN);
  EXPECT_EQ(running.GetSocialCredential(), "") << "the account holds no Facebook credential yet";
  LogInWithFacebook();
  EXPECT_EQ(running.GetSocialCredential(), "facebook:fb1");
}

// The in-game browser's pages carry the accounts the game installs: the device account's user
// name, and the user id of each network the player is signed in to.
TEST_F(RunningSocialData, TheBrowserPagesCarryTheSignedInAccounts) {
  LogInWithFacebook();
  const promo::BrowserAccounts accounts = PromoGlue::GameLink().GetBrowserAccounts();
  EXPECT_FALSE(accounts.anonymous.empty());
  EXPECT_EQ(accounts.anonymous, running.GetAccountUserName(19));
  EXPECT_EQ(accounts.facebookId, "fb1");
  const NetworkUser gameCenter = running.GetNetworkUser(socialframework::kGameCenter);
  EXPECT_EQ(accounts.gameCenterId, gameCenter.loggedIn ? gameCenter.id : std::string());
}

// Friend List Change, sent when the friends' load timer ends, counts the main player's friends
// as the social framework loaded them.
TEST_F(RunningSocialData, TheFriendListChangeCountsTheMainPlayersFriends) {
  constexpr int32_t kFriendListEvent = 51812;
  constexpr int32_t kFriendsLoadTimer = 124905;
  LogInWithFacebook();
  auto* friends = dynamic_cast<socialframework::FriendsMaravel*>(player->GetFriends());
  ASSERT_NE(friends, nullptr);
  EXPECT_EQ(running.GetMainPlayer().friendCount, 0) << "not loaded yet";
  Json::Value items(Json::arrayValue);
  for (const char* credential : {"facebook:f1", "facebook:f2", "gamecenter:g3"}) {
    Json::Value item;
    item["credential"] = credential;
    items.append(item);
  }
  auto oneLine = [](const Json::Value& value) {
    std::string text = Json::FastWriter().write(value);
    for (char& c : text) c = c == '\n' ? ' ' : c;
    return text;
  };
  Json::Value answer;
  answer["path"] = "/maravel/accounts/me/connections/friend";
  answer["status"] = 200;
  answer["body"] = oneLine(items);
  Json::Value answers(Json::arrayValue);
  answers.append(answer);
  socialframework::OnlineService::Get().ClearServices();
  socialframework::OnlineService::Get().SetServiceAnswers(oneLine(answers));
  socialframework::EventLog loads;
  loads.Listen<socialframework::Loadable::EVENT_LOADED>(*friends);
  friends->Load();
  RunUntil([&] { return !loads.events.empty(); });
  friends->UnregisterListener(&loads);
  ASSERT_EQ(friends->GetFriends().GetCount(), 3);
  EXPECT_EQ(running.GetMainPlayer().friendCount, 3);

  GameTrackingManager& manager = GameTrackingManager::GetInstance();
  manager.TrackLoadingTime(kFriendsLoadTimer, true);
  manager.TrackLoadingTime(kFriendsLoadTimer, false);
  ASSERT_EQ(sink.Of(kFriendListEvent).size(), 1u);
  EXPECT_EQ(sink.Of(kFriendListEvent)[0].at(2), "i:3");
}

}  // namespace
}  // namespace kovo::tracking
