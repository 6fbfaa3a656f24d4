/*
 * Checks two decisions of CrmAction without a manager or files: whether conditions hold over a
 * trigger's arguments, and whether an action is in cooldown. Conditions are texts of a name, an
 * operator and a value, tested against parsed JSON. The cooldown check takes the time and the
 * random generator from its caller, so each row fixes both and gives the same result on every run.
 */
#include <gtest/gtest.h>

#include <random>

#include "libs/ostrum/source/crm_action.h"
#include "libs/zkwebtools/json.h"

namespace ostrum::testing {
namespace {

// A parse failure is recorded but does not stop the test, and the value is returned all the same.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 64)) << text;
  return value;
}

// Numbers need a number argument: 5 passes "level > 4", the text "5" does not. In "level > 5abc"
// the digits before the letters count, so 5 fails and 6 passes. Extra spaces around the name are
// skipped, but after the operator one space separates and the rest belongs to the value, hence "
// desert run" with its leading space.
TEST(CrmConditions, Table) {
  const struct {
    const char* condition;
    const char* arguments;
    bool holds;
  } cases[] = {
      {"level > 4", R"({"level":5})", true},
      {"level > 4", R"({"level":4})", false},
      {"level > 4", R"({"level":"5"})", false},
      {"level > 4", R"({"level":4.9})", false},
      {"level < 4", R"({"level":-3})", true},
      {"level == 4", R"({"other":4})", false},
      {"level == 4", R"({"level":null})", false},
      {"level == 4", R"({"level":[4]})", false},
      {"mission == desert run", R"({"mission":"desert run"})", true},
      {"mission == desert run", R"({"mission":"desert"})", false},
      {"mission != desert run", R"({"mission":"desert"})", true},
      {"  mission   ==  desert run", R"({"mission":" desert run"})", true},
      {"first_time == true", R"({"first_time":false})", false},
      {"first_time != true", R"({"first_time":false})", true},
      {"first_time > true", R"({"first_time":true})", false},
      {"level > 1234567890", R"({"level":1})", true},
      {"level > 5abc", R"({"level":5})", false},
      {"level > 5abc", R"({"level":6})", true},
      {"level >= 5", R"({"level":6})", false},
      // Fewer than three parts never hold.
      {"level >", R"({"level":6})", false},
      {"level > ", R"({"level":6})", false},
      {"", R"({"level":6})", false},
      {"a b", R"({"a":"b"})", false},
      {"level > 4", R"([5])", false},
  };
  for (const auto& c : cases) {
    // A list of one element, so the answer is that of the single condition.
    Json::Value conditions(Json::arrayValue);
    conditions.append(c.condition);
    EXPECT_EQ(CrmAction::CheckConditions(conditions, Parse(c.arguments)), c.holds)
        << "'" << c.condition << "' over " << c.arguments;
  }
}

TEST(CrmConditions, ListsAreTheAndOfTheirElements) {
  const Json::Value arguments = Parse(R"({"level":5,"mission":"m"})");
  // An empty list holds, so an entry without conditions puts no restriction on the arguments.
  EXPECT_TRUE(CrmAction::CheckConditions(Json::Value(Json::arrayValue), arguments));
  EXPECT_TRUE(CrmAction::CheckConditions(Parse(R"(["level > 4","mission == m"])"), arguments));
  EXPECT_FALSE(CrmAction::CheckConditions(Parse(R"(["level > 4","mission == n"])"), arguments));
  // An element that is not a text fails the list, even next to a condition that holds.
  EXPECT_FALSE(CrmAction::CheckConditions(Parse(R"(["level > 4",7])"), arguments));
}

// A generator whose next draw modulo 100 is the given number.
std::mt19937 GeneratorDrawing(uint32_t wanted) {
  // Tries seeds from 1 upward. The wanted number must be below 100: nothing modulo 100 equals a
  // larger one, and the search would not end.
  for (uint32_t seed = 1;; ++seed) {
    std::mt19937 probe(seed);
    // The probe has spent its first draw, so a generator seeded afresh is returned.
    if (probe() % 100 == wanted) return std::mt19937(seed);
  }
}

TEST(CrmCooldown, Table) {
  // Larger than the greatest age in the table, 90000, because the times are unsigned and must not
  // wrap below zero.
  constexpr uint32_t kNow = 100000;
  const struct {
    const char* name;
    double frequency;
    std::vector<CrmLimit> limits;
    std::vector<uint32_t> impressions;  // oldest first
    uint32_t draw;
    int32_t result;
    // The check also prunes. With {2, 3600} and ages 4000 and 50, the older impression is dropped,
    // one is left, and one is below two: result 0, one kept.
    size_t kept;
  } cases[] = {
      {"recent impressions fill the window", 1.0, {{2, 3600}}, {kNow - 100, kNow - 50}, 50, -35, 2},
      {"an old impression is pruned", 1.0, {{2, 3600}}, {kNow - 4000, kNow - 50}, 50, 0, 1},
      {"frequency 0 passes on a draw of 0", 0.0, {}, {}, 0, 0, 0},
      {"frequency 0 fails on any other draw", 0.0, {}, {}, 1, -35, 0},
      {"frequency 1 always passes", 1.0, {}, {}, 99, 0, 0},
      {"three a day", 1.0, {{3, 86400}}, {kNow - 3000, kNow - 2000, kNow - 1000}, 5, -35, 3},
      {"two a day of three", 1.0, {{3, 86400}}, {kNow - 90000, kNow - 2000, kNow - 1000}, 5, 0, 2},
      {"max 0 refuses", 1.0, {{0, 3600}}, {}, 5, -35, 0},
      {"max below 0 refuses", 1.0, {{-1, 3600}}, {kNow - 10}, 5, -35, 1},
      // Impressions later than now (the clock set back) are of age 0: kept and counted.
      {"clock set back", 1.0, {{1, 3600}}, {kNow + 5000}, 5, -35, 1},
  };
  for (const auto& c : cases) {
    CrmAction action;
    action.frequency = c.frequency;
    action.limits = c.limits;
    action.impressions.assign(c.impressions.begin(), c.impressions.end());
    std::mt19937 generator = GeneratorDrawing(c.draw);
    // The generator is used for this one call, so its first draw is the one compared with the
    // frequency: 0 passes on a draw of 0 alone, 1 passes even on 99.
    EXPECT_EQ(action.IsInCooldown(kNow, generator), c.result) << c.name;
    EXPECT_EQ(action.impressions.size(), c.kept) << c.name;
  }
}

}  // namespace
}  // namespace ostrum::testing
