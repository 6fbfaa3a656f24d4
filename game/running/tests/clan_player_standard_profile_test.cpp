// The clan layer's player against the online client's loopback services: the clan summary read
// from and saved to the main player's standard profile as the social framework caches it, through
// the online manager's framework link. (The link tells the profile loaded only for a framework it
// started itself; here the fixture started it.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/clan_player_link.h"
#include "game/online/clan_records.h"
#include "game/online/framework_social_link.h"
#include "social_framework/standard_profile.h"

// The loopback services find their script and the test PKI beside the online client's tests.
#pragma push_macro("KOVO_TEST_SOURCE_DIR")
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/auth_fixture.h"
#include "social_framework/tests/online/main_player_fixture.h"
#pragma pop_macro("KOVO_TEST_SOURCE_DIR")
#include "game/running/tests/storage_posts.h"

namespace kovo::online {
namespace {

using profile::testing::SentObject;
using socialframework::OnlineService;
using socialframework::StandardProfile;
using socialframework::Storable;

class ClanPlayerOnline : public socialframework::MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    if (HasFatalFailure()) return;
    OnlineService& service = OnlineService::Get();
    service.SetLocate("storage", service.Base());
    service.ClearStore();
    LogInWithFacebook();
    service.ClearServices();
    service.ClearStore();
    socialframework::Framework::GetPellis()->ReleaseUserProfile();  // the login's copy: the load asks
    standard = player->GetStandardProfileObject();
    ASSERT_NE(standard, nullptr);
  }
  static std::string StoreAnswer(const std::string& path, int status, const std::string& body) {
    Json::Value answer;
    answer["path"] = path;
    answer["status"] = status;
    answer["body"] = body;
    std::string text = "[" + Json::FastWriter().write(answer) + "]";
    for (char& c : text) c = c == '\n' ? ' ' : c;
    return text;
  }
  void LoadStandard(const std::string& profile) {
    OnlineService::Get().SetStoreAnswers(StoreAnswer("/profiles/me/myprofile", 200, profile));
    standard->Load();
    RunUntil([&] { return standard->GetLoadState() != socialframework::Loadable::LOADING; });
    ASSERT_TRUE(standard->IsLoaded());
  }
  static std::vector<Json::Value> ProfilePosts() { return profile::testing::StoragePosts("/profiles/me/myprofile"); }

  FrameworkSocialLink framework;
  ClanPlayerStandardProfile link{framework, [] { return std::string("fi"); }};
  StandardProfile* standard = nullptr;
};

TEST_F(ClanPlayerOnline, TheClanSummaryIsReadFromTheLoadedStandardProfile) {
  EXPECT_FALSE(link.IsProfileLoaded());
  EXPECT_TRUE(link.GetProfileMember("_clan").isNull()) << "nothing read before the load";

  LoadStandard(R"({"xp": 3, "_clan": {"id": "c1", "name": "Wolves", "rank": 2, "score": 12.5}})");
  ASSERT_FALSE(HasFatalFailure());
  ClanProfile summary;
  ASSERT_TRUE(summary.LoadFromUser(link));
  EXPECT_EQ(summary.id, "c1");
  EXPECT_EQ(summary.name, "Wolves");
  EXPECT_EQ(summary.rank, 2);
  EXPECT_FLOAT_EQ(summary.score, 12.5f);
  EXPECT_TRUE(link.GetProfileMember("wins").isNull()) << "a missing member is null";
  EXPECT_TRUE(link.GetProfileMember("").isNull()) << "no member is the whole profile";
  EXPECT_EQ(link.GetLanguageCode(), "fi");
  EXPECT_TRUE(link.IsPlayer("facebook:fb1"));
  EXPECT_FALSE(link.IsPlayer("facebook:fb9"));
}

TEST_F(ClanPlayerOnline, TheClanSummaryIsSavedToTheStandardProfile) {
  socialframework::EventLog saves;
  saves.Listen<Storable::EVENT_SAVED>(*standard);
  // Not loaded: the profile reports the failed save and nothing is sent.
  ClanProfile summary("c2", 1, 40.25f);
  summary.name = "Hawks";
  ASSERT_TRUE(summary.SaveToUser(link));
  ASSERT_EQ(saves.events.size(), 1u);
  EXPECT_EQ(saves.events[0].success, 0);
  EXPECT_EQ(standard->GetSaveStatus().errorText, StandardProfile::kSaveNotLoaded);
  EXPECT_TRUE(ProfilePosts().empty());

  LoadStandard(R"({"xp": 3})");
  ASSERT_FALSE(HasFatalFailure());
  saves.events.clear();
  ASSERT_TRUE(summary.SaveToUser(link));
  RunUntil([&] { return !saves.events.empty(); });
  ASSERT_EQ(saves.events.size(), 1u);
  EXPECT_EQ(saves.events[0].success, 1);
  const std::vector<Json::Value> posts = ProfilePosts();
  ASSERT_EQ(posts.size(), 1u);
  const Json::Value sent = SentObject(posts[0]);
  // The client writes its cached profile with the summary merged in: the other members stay.
  EXPECT_EQ(sent["xp"].asInt(), 3);
  EXPECT_EQ(sent["_clan"]["id"].asString(), "c2");
  EXPECT_EQ(sent["_clan"]["name"].asString(), "Hawks");
  EXPECT_EQ(sent["_clan"]["rank"].asInt(), 1);
  EXPECT_DOUBLE_EQ(sent["_clan"]["score"].asDouble(), 40.25);

  // The next session reads the summary the service kept.
  socialframework::Framework::GetPellis()->ReleaseUserProfile();
  standard->Unload();
  standard->Load();
  RunUntil([&] { return standard->GetLoadState() != socialframework::Loadable::LOADING; });
  ASSERT_TRUE(standard->IsLoaded());
  ClanProfile again;
  ASSERT_TRUE(again.LoadFromUser(link));
  EXPECT_EQ(again.id, "c2");
  EXPECT_EQ(again.rank, 1);
  EXPECT_FLOAT_EQ(again.score, 40.25f);
}

}  // namespace
}  // namespace kovo::online
