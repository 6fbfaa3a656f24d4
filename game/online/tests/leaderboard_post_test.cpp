// Score posts: the entry built from the score and the player, and its post as the leaderboard
// service of the client's loopback services receives it.
#include "game/online/leaderboard_post.h"

// The client's fixtures find their services beside their own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/auth_fixture.h"
#include "libs/ostrum/source/tests/services_fixture.h"

#include <cmath>
#include <limits>

#include "game/online/task_thread.h"
#include "social_framework/user_maravel.h"

namespace kovo::online {
namespace {

LeaderboardIdentity Player() {
  LeaderboardIdentity who;
  who.accountType = 19;
  who.socialCredential = "gamecenter:G:1";
  who.avatar = "https://avatars.test/a b.png";
  who.credentials = {"iphone:dev", "gamecenter:G:1", "facebook:9"};
  who.licensePlate = "KOVO&1";
  return who;
}

// The display name is the player's active social credential: a network linked to a device login
// shows under the network's name; without an active one, under the account's own credential.
TEST(LeaderboardPostTest, TheDisplayNameIsTheActiveSocialCredential) {
  socialframework::UserMaravel player("anonymous:dev-7");
  player.AddCredential("anonymous:dev-7");
  player.AddCredential("facebook:42");
  EXPECT_EQ(ReadLeaderboardIdentity(player).socialCredential, "anonymous:dev-7") << "none active yet";
  player.SetActiveCredential("facebook:42");
  const LeaderboardIdentity who = ReadLeaderboardIdentity(player);
  EXPECT_EQ(who.socialCredential, "facebook:42");
  EXPECT_EQ(who.credentials, (std::vector<std::string>{"anonymous:dev-7", "facebook:42"}));
  LeaderboardPost post;
  ASSERT_TRUE(MakeLeaderboardPost("weekly", 10.0f, 0, who, post));
  EXPECT_EQ(post.displayName, "facebook:42");
}

TEST(LeaderboardPostTest, ScoresStarsAndTheMainCredential) {
  struct Case {
    float score;
    int32_t stars;
    bool posted;
    int32_t sent;
    const char* starsText;  // null: no "stars"
  };
  const Case cases[] = {
      {1234.9f, 3, true, 1234, "3"},
      {-0.5f, 0, true, 0, nullptr},
      {-7.9f, -1, true, -7, nullptr},
      {std::numeric_limits<float>::quiet_NaN(), 1, false, 0, nullptr},
      {std::numeric_limits<float>::infinity(), 1, false, 0, nullptr},
      {1e20f, 1, false, 0, nullptr},
      {-1e20f, 1, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    LeaderboardPost post;
    EXPECT_EQ(MakeLeaderboardPost("weekly", c.score, c.stars, Player(), post), c.posted) << c.score;
    if (!c.posted) continue;
    EXPECT_EQ(post.score, c.sent) << c.score;
    EXPECT_EQ(post.name, "weekly");
    EXPECT_EQ(post.displayName, "gamecenter:G:1");
    EXPECT_EQ(post.extra.count("stars"), c.starsText != nullptr ? 1u : 0u) << c.score;
    if (c.starsText != nullptr) {
      EXPECT_EQ(post.extra["stars"], c.starsText);
    }
    EXPECT_EQ(post.extra["_credential"], "facebook:9") << "the Facebook credential first";
  }
  EXPECT_EQ(ChooseMainCredential({"iphone:dev", "gamecenter:G:1"}), "gamecenter:G:1");
  EXPECT_EQ(ChooseMainCredential({"iphone:dev", "zklive:z"}), "iphone:dev");
  EXPECT_EQ(ChooseMainCredential({}), "");
}

using LeaderboardPostAgainstServices = ostrum::testing::Services;

// Two posts of one frame reach the service in their order, each with its parameters and extras;
// a score that is no number sends nothing.
TEST_F(LeaderboardPostAgainstServices, PostsReachTheServiceInOrder) {
  ostrum::testing::Watchdog watchdog("leaderboard posts");
  TaskThread pool;
  const size_t before = Sent();
  EXPECT_TRUE(PostLeaderboardScore("weekly", 1234.9f, 3, Player(), &pool));
  EXPECT_TRUE(PostLeaderboardScore("daily", 7.0f, 0, Player(), &pool));
  EXPECT_FALSE(PostLeaderboardScore("weekly", std::nanf(""), 3, Player(), &pool));
  for (int frame = 0; frame < 20000 && Sent() < before + 2; ++frame) {
    pool.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int frame = 0; frame < 50; ++frame) pool.Update();
  const Json::Value log = ostrum::testing::Service().ServiceLog();
  ASSERT_EQ(log.size(), before + 2) << "nothing for the score that is no number";
  const Json::Value& first = log[static_cast<Json::ArrayIndex>(before)];
  const Json::Value& second = log[static_cast<Json::ArrayIndex>(before + 1)];
  EXPECT_EQ(first["path"].asString(), "/dunmere/leaderboards/desc/weekly/me");
  EXPECT_EQ(second["path"].asString(), "/dunmere/leaderboards/desc/daily/me");
  const std::string params = Params(first);
  EXPECT_EQ(ostrum::testing::FormValue(params, "score"), "1234");
  EXPECT_EQ(ostrum::testing::FormValue(params, "display_name"), "gamecenter:G:1");
  EXPECT_EQ(ostrum::testing::FormValue(params, "replace_score_if"), "higher");
  EXPECT_EQ(ostrum::testing::FormValue(params, "stars"), "3");
  EXPECT_EQ(ostrum::testing::FormValue(params, "avatar"), "https://avatars.test/a b.png");
  EXPECT_EQ(ostrum::testing::FormValue(params, "_credential"), "facebook:9");
  EXPECT_EQ(ostrum::testing::FormValue(params, "licensePlate"), "KOVO&1");
  EXPECT_EQ(ostrum::testing::FormValue(Params(second), "stars"), "<absent>");
  pool.Shutdown();
}

}  // namespace
}  // namespace kovo::online
