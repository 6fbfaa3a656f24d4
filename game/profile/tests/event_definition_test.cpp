/*
 * Checks how the attributes of a live event are read and judged: localised texts, the client
 * filter, entry restrictions, the objective's value and reward brackets. The fixture's profile
 * supplies what the rules are compared with, such as coins, stars, cars and stats, and the
 * recording links supply the language and the transaction count. The tests set this state first
 * and then run tables of attribute texts through one EventDefinition. Malformed texts, missing
 * attributes and null events have their own expected results. Granted brackets are read back from
 * the gifts and tracking entries in the links.
 */
#include <gtest/gtest.h>

#include "game/profile/live_events.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

class Definitions : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    profile->SetLiveOpsLinks(&links);
    profile->Load();
  }
  void TearDown() override {
    // The profile goes before the base fixture that provides its files.
    profile.reset();
    ProfileFiles::TearDown();
  }
  const EventDefinition& Def() { return profile->GetEventDefinition(); }
  // Must stay above the profile: members are destroyed in reverse order, and the profile holds a
  // pointer to the links.
  RecordingLiveOps links;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(Definitions, LocalisedTextsFollowTheLanguageOfEachCall) {
  LiveEvent plain = RunningEvent("plain");
  EXPECT_EQ(Def().GetName(&plain), "Event plain");
  EXPECT_EQ(Def().GetDescription(&plain), "About plain");
  EXPECT_EQ(Def().GetLongDescription(&plain), "");
  EXPECT_EQ(Def().GetName(nullptr), "");

  LiveEvent local = RunningEvent("local", {{"_localized_fields",
                                            R"({"name": {"default": "A", "de": "B"}, /* no long text */
                                                "long_description": {"de": "Lang"}})"}});
  // A text is looked up by language, then under "default", then in the event's plain field. The
  // description has no localised entry and stays "About local"; the long description has only "de"
  // and no plain text, so the other languages get an empty one.
  const struct {
    int32_t language;
    const char* name;
    const char* description;
    const char* longDescription;
  } kCases[] = {
      {2, "B", "About local", "Lang"},  // "de"
      {5, "A", "About local", ""},      // "ja": the default, and no earlier call's text
      {99, "A", "About local", ""},     // an index past the table
  };
  for (const auto& c : kCases) {
    links.language = c.language;
    EXPECT_EQ(Def().GetName(&local), c.name) << c.language;
    EXPECT_EQ(Def().GetDescription(&local), c.description) << c.language;
    EXPECT_EQ(Def().GetLongDescription(&local), c.longDescription) << c.language;
  }
  // Fields that do not parse count as absent, so the plain name is used.
  LiveEvent broken = RunningEvent("broken", {{"_localized_fields", "{not json"}});
  EXPECT_EQ(Def().GetName(&broken), "Event broken");
}

TEST_F(Definitions, TheClientFilter) {
  // The pattern is searched anywhere in the client's id unless it is anchored, which is why
  // "86042" matches and "^86042" does not. No attribute shows the event to everyone, whereas a
  // pattern that does not compile or takes too many steps hides it.
  const struct {
    const char* pattern;  // null: no attribute
    bool shown;
  } kCases[] = {
      {nullptr, true}, {"^2519:", true}, {"^86042", false}, {"86042", true}, {"(", false},
      {"ios:appstore$", true}, {"(a*)*b", false},  // runs out of its step budget
  };
  for (const auto& c : kCases) {
    LiveEvent event = RunningEvent("e");
    if (c.pattern != nullptr) event.attributes["_clientid_regex"] = c.pattern;
    EXPECT_EQ(Def().IsForThisClient(&event), c.shown) << (c.pattern ? c.pattern : "none");
  }
  EXPECT_FALSE(Def().IsForThisClient(nullptr));
}

TEST_F(Definitions, EveryRestrictionRule) {
  PlayerInventory& inventory = profile->GetInventory();
  // The root is static because the source hands out a pointer that is used after the lambda has
  // returned.
  profile->SetConfigSource([] {
    static const Json::Value root = ParseJson(R"({"cars": {"fox": {"brand": "Ford"}, "gt": {"brand": "Ford"},
                                                           "vw": {"brand": "VW"}}})");
    return &root;
  });
  // Two of the three configured cars are owned. "gt" stays unowned, so the brand Ford counts 1 and
  // not 2.
  inventory.AddCar("fox");
  inventory.AddCar("vw");
  inventory.SetCoins(100);
  inventory.AddCash(20);
  // Spending part of the cash separates the two rules: "cash" compares what is left plus what was
  // spent, 15 + 5 = 20, and "cash_spent" the 5 alone.
  ASSERT_TRUE(inventory.ConsumeCash(5));
  inventory.AddLeagueRank(2);  // league 3
  profile->GetQuestProgress().SetStars("q1", 4);
  links.transactions = 3;
  Json::Value league;
  league["lastLeaguePoints"] = 150;  // the last ended league event's points, as saved
  profile->GetLeague().Load(league);
  // The rules run against the state set above: 4 stars, 100 coins, league 3 and 3 transactions.
  // Operands may be numbers or text, and brand names are compared with case. An operator or rule
  // name that is not known leaves the rule unmet, so "!=" fails for 3 and for 4 alike.
  const struct {
    const char* rule;
    bool met;
  } kCases[] = {
      {R"(["stars", ">=", 4])", true},
      {R"(["stars", ">=", "5"])", false},
      {R"(["stars", "<", 5])", true},
      {R"(["stars", ">=", "-1"])", false},  // 4294967295 unsigned
      {R"(["stars", ">=", "abc"])", true},  // garbage reads 0
      {R"(["stars", ">=", 99999999999999])", false},  // saturated, not wrapped
      {R"(["cars_of_brand", "Ford", ">=", 1])", true},
      {R"(["cars_of_brand", "Ford", ">=", 2])", false},
      {R"(["cars_of_brand", "ford", ">=", 1])", false},
      {R"(["cars_of_brand", "VW", "<", 2])", true},
      {R"(["car", "fox", "owned"])", true},
      {R"(["car", "fox", "sold"])", false},
      {R"(["car", "gt", "owned"])", false},
      {R"(["car", "gt", "whatever"])", true},
      {R"(["league", "<", 3])", true},  // equality
      {R"(["league", "<", 2])", false},
      {R"(["league", ">=", 2])", true},
      {R"(["coins", ">=", 100])", true},
      {R"(["coins", "<", 100])", false},
      {R"(["cash", ">=", "20"])", true},  // 15 left + 5 spent
      {R"(["cash_spent", ">=", 6])", false},
      {R"(["cash_spent", "<", 6])", true},
      {R"(["tier", ">=", 1])", false},  // no catalogue: tier 0
      {R"(["tier", "<", 1])", true},
      {R"(["league_points_week", "<", 100])", true},  // the operand is ignored
      {R"(["league_points_week", ">=", 151])", false},
      {R"(["total_transactions", "<=", "3"])", true},
      {R"(["total_transactions", "!=", 3])", false},
      {R"(["total_transactions", "!=", 4])", false},
      {R"(["total_transactions", ">", 2])", true},
      {R"(["total_transactions", "=", 3])", true},
      {R"(["total_transactions", "<", 3])", false},
      {R"(["unknown", ">=", 0])", false},
      {R"(["stars"])", false},  // missing operands read "" and 0: P < 0 unsigned, never met
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Def().IsRestrictionMet(ParseJson(c.rule)), c.met) << c.rule;
  }

  // The failed rules, copied in their order; none: null.
  LiveEvent event = RunningEvent("r", {{"_Restrictions", R"([["coins", ">=", 1], ["stars", ">=", 9], ["x"]])"}});
  // With 100 coins and 4 stars the first rule passes and the second fails; the third has an
  // unknown name and counts as failed.
  const Json::Value failed = Def().GetFailedRestrictions(&event);
  ASSERT_TRUE(failed.isArray());
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0], ParseJson(R"(["stars", ">=", 9])"));
  EXPECT_EQ(failed[1], ParseJson(R"(["x"])"));
  // Met rules, a value that is not a list and text that is not JSON all give null, so the event is
  // not restricted.
  for (const char* text : {R"([["coins", ">=", 1]])", "{\"a\": 1}", "not json"}) {
    LiveEvent passing = RunningEvent("p", {{"_Restrictions", text}});
    EXPECT_TRUE(Def().GetFailedRestrictions(&passing).isNull()) << text;
  }
  EXPECT_TRUE(Def().GetFailedRestrictions(nullptr).isNull());
}

// Text is read as atoi does: leading blanks and a sign are accepted and reading stops at the first
// other character, so " -7x" gives -7. Values outside 32 bits stop at the nearest limit instead of
// wrapping, fractions are cut off, and null or a list reads 0.
TEST(SaturatedOperands, AtoiWithinThirtyTwoBits) {
  const struct {
    const char* json;
    int32_t value;
  } kCases[] = {{"\"42\"", 42}, {"\" -7x\"", -7}, {"\"abc\"", 0}, {"\"99999999999\"", INT32_MAX},
                {"\"-99999999999\"", INT32_MIN}, {"12", 12}, {"1e300", INT32_MAX}, {"-1e300", INT32_MIN},
                {"18446744073709551615", INT32_MAX}, {"2.9", 2}, {"null", 0}, {"[1]", 0}, {"true", 1}};
  for (const auto& c : kCases) EXPECT_EQ(ReadSaturatedInt(ParseJson(c.json)), c.value) << c.json;
}

TEST_F(Definitions, ObjectiveTermsAndTheirSum) {
  // Gives the three quests of this test their types, which decide the mission counters they add
  // to: "g" is counted as getaway, "p" as playground and any other id as tournament.
  struct Catalogue : QuestCatalogue {
    bool FindQuestType(const std::string& id, std::string* type) override {
      *type = id == "g" ? "Ladder Run" : id == "p" ? "Playground Jump" : "World Tournament";
      return true;
    }
    std::string GetNextQuest(const std::string&) override { return ""; }
    int32_t GetCurrentTier() override { return 2; }
    bool GetGetawayChainStart(std::string*) override { return false; }
    bool HasQuestReward(const std::string&) override { return true; }
  } catalogue;
  profile->GetQuestProgress().SetCatalogue(&catalogue);
  profile->GetQuestProgress().SetCompletionCount("g", 3);
  profile->GetQuestProgress().SetCompletionCount("p", 2);
  profile->GetQuestProgress().SetCompletionCount("w", 5);
  profile->SetStat("nearmiss", 7);
  // Terms are split at "|" and added: 3 + 2 = 5 for the two mission kinds, 3 + 0 + 7 = 10 with the
  // empty term, and 3 + 2 + 5 = 10 for all missions. A term with a leading blank is another,
  // unknown stat and adds 0.
  const struct {
    const char* objective;  // null: no attribute
    float value;
  } kCases[] = {
      {nullptr, 0.0f},
      {"getaway_missions_completed|playground_missions_completed", 5.0f},
      {"getaway_missions_completed||nearmiss", 10.0f},  // the empty middle term reads 0
      {"missions_completed", 10.0f},
      {"tournament_missions_completed", 5.0f},
      {"destruction_missions_completed", 0.0f},
      {"nearmiss| nearmiss", 7.0f},  // no trimming
      {"noSuchStat", 0.0f},
  };
  for (const auto& c : kCases) {
    LiveEvent event = RunningEvent("o");
    if (c.objective != nullptr) event.attributes["_ChallengeObjective"] = c.objective;
    EXPECT_FLOAT_EQ(Def().GetObjectiveValue(&event), c.value) << (c.objective ? c.objective : "none");
    EXPECT_EQ(Def().GetObjectiveText(&event), c.objective ? c.objective : "");
  }
  // The tier comes from the catalogue, which answers 2 here.
  EXPECT_TRUE(Def().IsRestrictionMet(ParseJson(R"(["tier", ">=", 2])")));
  // The catalogue lives on this function's stack while the profile lasts until TearDown, so the
  // pointer must be taken back before the test ends.
  profile->GetQuestProgress().SetCatalogue(nullptr);
}

TEST_F(Definitions, RewardBracketsCrossedBetweenTwoAmounts) {
  LiveEvent event = RunningEvent("b", {{"_ChallengeObjective", "nearmiss"}});
  // A localised name that differs from the plain one shows which of the two the gift carries.
  event.attributes["_localized_fields"] = R"({"name": {"default": "Local"}})";
  const Json::Value bracket = ParseJson(R"({"coins": 10, "requiredAmount": 5})");
  // A bracket is granted when previous < requiredAmount <= current. From 4 to 5 it is crossed,
  // from 5 to 9 it had been reached before, and from 2 to 4 it is still ahead. A required amount
  // of 0 or none at all grants nothing, even when counting from -1.
  const struct {
    const char* bracket;
    int32_t previous, current;
    bool granted;
  } kCases[] = {
      {R"({"coins": 10, "requiredAmount": 5})", 4, 5, true},
      {R"({"coins": 10, "requiredAmount": 5})", 0, 9, true},
      {R"({"coins": 10, "requiredAmount": 5})", 5, 9, false},
      {R"({"coins": 10, "requiredAmount": 5})", 2, 4, false},
      {R"({"coins": 10, "requiredAmount": 0})", -1, 9, false},
      {R"({"coins": 10})", -1, 9, false},
      {R"({"coins": 10, "requiredAmount": "5"})", 4, 5, true},
      {"null", 0, 9, false},
  };
  for (const auto& c : kCases) {
    // Both records are emptied for each case, so the checks see one call only.
    links.tracking.clear();
    links.gifts.clear();
    Def().GrantRewardBracket(&event, ParseJson(c.bracket), c.previous, c.current, "STR_DAILY_CHALLENGE_REWARD", 2);
    ASSERT_EQ(links.gifts.size(), c.granted ? 1u : 0u) << c.bracket << " " << c.previous << " " << c.current;
    if (!c.granted) {
      EXPECT_TRUE(links.tracking.empty());
      continue;
    }
    // The first entry carries the amount reached, for example 9 when going from 0 to 9, and not
    // the 5 that the bracket requires.
    EXPECT_EQ(links.tracking,
              (std::vector<std::string>{"163543 b 2 " + std::to_string(c.current) + " 0", "159753 b 2 0 0"}));
    EXPECT_EQ(links.gifts[0].messageKey, "STR_DAILY_CHALLENGE_REWARD");
    EXPECT_EQ(links.gifts[0].eventName, "Local");
    EXPECT_EQ(links.gifts[0].category, "dailyChallengeEvent_DE");
    EXPECT_EQ(links.gifts[0].objective, "nearmiss");
    EXPECT_EQ(links.gifts[0].requiredAmount, 5);
  }
  // From 0 to 9 this bracket would be granted, so the null event alone prevents it. The check
  // relies on the table ending with a case that grants nothing, since the gifts are not cleared
  // again after the loop.
  Def().GrantRewardBracket(nullptr, bracket, 0, 9, "K", 1);
  EXPECT_TRUE(links.gifts.empty());
}

}  // namespace
}  // namespace kovo::profile::testing
