// Social-graph profiles read from the loopback social service: the account-info request, its
// answer's members and the failure texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "social_framework/group.h"
#include "social_framework/profile.h"
#include "social_framework/tests/online/main_player_fixture.h"

namespace socialframework {
namespace {

class ProfileOnline : public MainPlayer {
 protected:
  // Loads the profile of another player and runs frames until it answers.
  void LoadAndWait(ProfileMaravel& profile) {
    EventLog profileLog;
    profileLog.Listen<Loadable::EVENT_LOADED>(profile);
    profile.Load();
    RunUntil([&] { return !profileLog.events.empty(); });
    ASSERT_EQ(profileLog.events.size(), 1u);
    events = profileLog.events;
  }
  static std::string Answer(const std::string& path, int status, const std::string& body) {
    Json::Value answer;
    answer["path"] = path;
    answer["status"] = status;
    answer["body"] = body;
    return Json::FastWriter().write(answer);
  }
  static void ScriptService(const std::vector<std::string>& answers) {
    std::string list = "[";
    for (size_t i = 0; i < answers.size(); ++i) list += (i ? "," : "") + answers[i];
    for (char& c : list) c = c == '\n' ? ' ' : c;
    OnlineService::Get().SetServiceAnswers(list + "]");
  }
  std::vector<Received> events;
};

TEST_F(ProfileOnline, TheAccountInfoGivesNameAvatarAndGroups) {
  LogInWithFacebook();
  UserMaravel friendUser("facebook:fb2");
  ProfileMaravel profile(&friendUser);
  Group known("g1");  // already registered: taken, not made again
  ScriptService({Answer("/maravel/accounts/", 200,
                        R"({"name":"Bea","avatar":"https://127.0.0.1/img/bea.png","groups":["g1",7,"g2"]})")});
  LoadAndWait(profile);
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(events[0].message, "profile");
  EXPECT_EQ(profile.GetName(), "Bea");
  EXPECT_EQ(profile.GetAvatarUrl(), "https://127.0.0.1/img/bea.png");
  EXPECT_EQ(profile.GetGroupIds(), (std::vector<std::string>{"g1", "g2"}));
  ASSERT_EQ(profile.GetGroups().size(), 2u);
  EXPECT_EQ(profile.GetGroups()[0], &known);
  EXPECT_EQ(profile.GetGroups()[1], GroupRegistry::GetInstance()->Find("g2")) << "made and registered";
  EXPECT_NE(profile.GetGroups()[1], nullptr);
  std::vector<std::string> reads;
  for (const std::string& request : SocialRequests()) {
    if (request.find("/maravel/accounts/") != std::string::npos) reads.push_back(request);
  }
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_NE(reads[0].find("fb2"), std::string::npos) << reads[0];

  // Unloading keeps the groups.
  profile.Unload();
  EXPECT_EQ(profile.GetGroups().size(), 2u);
  // An answer without "groups" gives none.
  ProfileMaravel bare(&friendUser);
  ScriptService({Answer("/maravel/accounts/", 200, R"({"name":"Bea"})")});
  LoadAndWait(bare);
  EXPECT_EQ(events[0].success, 1);
  EXPECT_TRUE(bare.GetGroups().empty());
  EXPECT_TRUE(bare.GetGroupIds().empty());
}

TEST_F(ProfileOnline, AnErrorAnswerFailsAndKeepsTheTexts) {
  LogInWithFacebook();
  UserMaravel friendUser("facebook:fb3");
  ProfileMaravel profile(&friendUser);
  profile.SetLoaded("Cy", "u");
  profile.Unload();
  ScriptService({Answer("/maravel/accounts/", 500, "{}")});
  LoadAndWait(profile);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(profile.GetLoadState(), Loadable::LOAD_ERROR);
  EXPECT_EQ(profile.GetLoadStatus().errorText, ProfileMaravel::kAnswerFailed);
}

TEST_F(ProfileOnline, AProfileDestroyedBeforeItsAnswerIsNotReached) {
  LogInWithFacebook();
  UserMaravel friendUser("facebook:fb4");
  Json::Value hold;
  hold["path"] = "/maravel/accounts/";
  hold["delay"] = 0.3;
  ScriptService({Json::FastWriter().write(hold)});
  {
    ProfileMaravel profile(&friendUser);
    profile.Load();
  }
  RunUntil([] { return CallbackQueue::GetPendingCount() == 0; });
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 0);
}

}  // namespace
}  // namespace socialframework

namespace socialframework {
namespace {

TEST_F(ProfileOnline, ThePlayersProfileLoadsItsAccountAndALogoutUnloadsIt) {
  LogInWithFacebook();
  ProfileMaravel* profile = player->GetProfileMaravel();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(player->GetProfile(), profile);
  ScriptService({Answer("/maravel/accounts/", 200, R"({"name":"Me","avatar":"noAvatar"})")});
  LoadAndWait(*profile);
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(profile->GetName(), "Me");
  player->Logout();
  RunUntil([&] { return player->GetLoginStatus() == User::LOGGED_OUT; });
  EXPECT_EQ(profile->GetLoadState(), Loadable::UNLOADED);
  EXPECT_EQ(profile->GetName(), "");
}

}  // namespace
}  // namespace socialframework
