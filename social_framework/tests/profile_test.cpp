/*
 * Checks the load states of ProfileMaravel and the reading of account answers, without a running
 * framework. The state a profile is in decides whether SetLoaded may fill it, and the end of a
 * load is observed through EVENT_LOADED. Account answers start as JSON text and pass through
 * BaseServiceManager's parser before ReadAccountInfo picks out the members it can use.
 */
#include "social_framework/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/tests/framework_test_support.h"

namespace socialframework {
namespace {

using testing::EventLog;

// Empty text gives a list that ReadAccountInfo treats as no answer.
ostrum::SocialList Answers(const std::string& json) {
  ostrum::SocialList answers;
  ostrum::BaseServiceManager::ParseJsonResponse(json.data(), static_cast<uint32_t>(json.size()), answers, 0);
  return answers;
}

TEST(ProfileTest, SetLoadedFillsOnlyAProfileThatIsNeitherLoadedNorLoading) {
  struct Case {
    const char* name;
    int32_t status;
    bool filled;
  };
  const Case cases[] = {
      {"unloaded", Loadable::UNLOADED, true},
      {"failed", Loadable::LOAD_ERROR, true},
      {"loaded", Loadable::LOADED, false},
      {"loading", Loadable::LOADING, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ProfileMaravel profile(nullptr);
    // The state is set before the log listens, so whatever this raises is not counted below.
    profile.SetLoadStatus(test.status, "");
    EventLog log;
    log.Listen<Loadable::EVENT_LOADED>(profile);
    // On a loaded or loading profile this call changes nothing: no texts, no event and the same
    // state.
    profile.SetLoaded("Ann", "https://img/ann.png");
    EXPECT_EQ(profile.GetName(), test.filled ? "Ann" : "");
    EXPECT_EQ(profile.GetAvatarUrl(), test.filled ? "https://img/ann.png" : "");
    ASSERT_EQ(log.events.size(), test.filled ? 1u : 0u);
    if (test.filled) {
      EXPECT_EQ(log.events[0].success, 1);
      EXPECT_EQ(log.events[0].message, "profile");
      EXPECT_TRUE(profile.IsValid());
      EXPECT_NE(profile.GetLoadTime(), 0u);
    } else {
      EXPECT_EQ(profile.GetLoadState(), test.status);
    }
  }
}

TEST(ProfileTest, AccountInfoAnswersReadByTheirMembersTypes) {
  struct Case {
    const char* name;
    std::string json;
    bool answered;
    AccountInfo expected;
  };
  // A member of the wrong type is passed over and the answer still counts. Of
  // [1,"g2",null,{"id":"g3"},["g4"],"g5"] just the direct strings g2 and g5 remain, in their
  // order.
  const Case cases[] = {
      {"name, avatar and two groups",
       R"({"name":"Ann","avatar":"https://img/a.png","groups":["g1","g2"]})",
       true,
       {"Ann", "https://img/a.png", {"g1", "g2"}}},
      {"no groups", R"({"name":"Ann"})", true, {"Ann", "", {}}},
      {"groups not an array", R"({"name":"Ann","groups":"g1"})", true, {"Ann", "", {}}},
      {"group ids of other types skipped", R"({"groups":[1,"g2",null,{"id":"g3"},["g4"],"g5"]})", true,
       {"", "", {"g2", "g5"}}},
      {"name and avatar of other types", R"({"name":12,"avatar":{"url":"x"}})", true, {"", "", {}}},
      {"an array answer", R"([1,2])", true, {"", "", {}}},
      {"no answer", "", false, {"", "", {}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    AccountInfo info;
    // A value left from before must be gone afterwards, even when there is no answer and the read
    // returns false.
    info.name = "stale";
    EXPECT_EQ(ReadAccountInfo(Answers(test.json), info), test.answered);
    EXPECT_EQ(info.name, test.expected.name);
    EXPECT_EQ(info.avatarUrl, test.expected.avatarUrl);
    EXPECT_EQ(info.groupIds, test.expected.groupIds);
  }
}

TEST(ProfileTest, ARefusedReadFailsAtOnceAndKeepsTheTexts) {
  // Without the framework the social-graph service is not there to take the call.
  ProfileMaravel profile(nullptr);
  profile.SetLoaded("Ann", "u");
  // Clears the texts and makes the profile loadable again. The log is attached later, so it holds
  // nothing from these first steps.
  profile.Unload();
  EXPECT_EQ(profile.GetName(), "");
  EventLog log;
  log.Listen<Loadable::EVENT_LOADED>(profile);
  // The failure arrives inside this call; no update runs before the checks.
  profile.StartOwnLoad();
  EXPECT_EQ(profile.GetLoadState(), Loadable::LOAD_ERROR);
  EXPECT_EQ(profile.GetLoadStatus().errorText, ProfileMaravel::kRequestFailed);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].success, 0);
}

}  // namespace
}  // namespace socialframework
