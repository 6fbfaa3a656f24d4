/*
 * Checks MatchPattern and PatternApplies against fixed strings. One table covers syntax, where
 * each row gives a pattern, a text and a single integer that is either the offset just past the
 * match or an error code. The later tests cover what the table can't show: bracket, branch and
 * capture limits, the text held by each capture, the work budget, and how PatternApplies turns
 * those integers into a yes or no.
 */
#include "game/app/pattern_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 30 characters long. The fields start at offsets 0, 5, 11, 18 and 22, which the expected offsets
// below rely on.
constexpr const char* kClientId = "2519:86042:1.0.2a:ios:appstore";

struct MatchCase {
  const char* why;
  const char* pattern;
  const char* text;
  // The end offset of the match, not its start or length: "ios" begins at 18 and yields 21. 0 is a
  // valid match of nothing, so it must not be read as failure.
  int expected;
};

TEST(PatternMatchTest, ResultTable) {
  // A hex escape takes two digits, so "\x3a8" is a colon followed by an 8, found at offsets 4 and
  // 5, giving 6. A leading ^ holds for all alternatives: "^a|b" does not find the b at offset 1 of
  // "xb".
  const MatchCase cases[] = {
      {"anchored prefix", "^2519:", kClientId, 5},
      {"found later in the text", "ios", kClientId, 21},
      {"lone opening bracket", "(", kClientId, kPatternUnbalanced},
      {"closing bracket alone", "a)", kClientId, kPatternUnbalanced},
      {"escape of an ordinary letter", "\\q", kClientId, kPatternBadEscape},
      {"escape at the end", "ab\\", kClientId, kPatternBadEscape},
      {"hex escape without digits", "\\x4", kClientId, kPatternBadEscape},
      {"leading asterisk", "*abc", kClientId, kPatternNothingToRepeat},
      {"double quantifier", "a**", "aaa", kPatternNothingToRepeat},
      {"empty pair", "()", "abc", kPatternNoMatch},
      {"open set", "[abc", "abc", kPatternUnclosedSet},
      {"no match", "android", kClientId, kPatternNoMatch},
      {"anchored mismatch", "^86042", kClientId, kPatternNoMatch},
      {"end anchor", "appstore$", kClientId, 30},
      {"end anchor mismatch", "ios$", kClientId, kPatternNoMatch},
      {"alternatives", "android|ios", kClientId, 21},
      {"group with alternatives", ":(ios|android):", kClientId, 22},
      {"greedy star", "a.*e", "abcdeXe", 7},
      {"lazy star", "a.*?e", "abcdeXe", 5},
      {"plus needs one", "x+", "xxxy", 3},
      {"optional", "colou?r", "color", 5},
      {"digits class", "\\d+:\\d+", kClientId, 10},
      {"space classes", "a\\s+b\\S", "a \t bc", 6},
      {"set with range", "[0-9.]+a", kClientId, 17},
      {"negated set", "[^:]+$", kClientId, 30},
      {"hex escape", "\\x3a8", kClientId, 6},
      {"escaped metacharacters", "1\\.0\\.2a", kClientId, 17},
      {"case-insensitive", "(?i)IOS:APPSTORE", kClientId, 30},
      {"case-insensitive set", "(?i)[A-Z]+$", kClientId, 30},
      {"case matters by default", "IOS", kClientId, kPatternNoMatch},
      {"repeated group", "(ab)+c", "xababc", 6},
      {"empty text matches an empty-able pattern", "a*", "", 0},
      {"anchored alternatives only try offset 0", "^a|b", "xb", kPatternNoMatch},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchPattern(c.pattern, c.text, static_cast<int>(std::strlen(c.text))), c.expected)
        << c.why << ": " << c.pattern;
  }
}

TEST(PatternMatchTest, StructuralLimits) {
  std::string manyBrackets;
  for (int i = 0; i < 100; ++i) manyBrackets += "(a)";
  EXPECT_EQ(MatchPattern(manyBrackets.c_str(), "a", 1), kPatternTooManyBrackets);
  std::string manyBranches = "a";
  for (int i = 0; i < 101; ++i) manyBranches += "|a";
  EXPECT_EQ(MatchPattern(manyBranches.c_str(), "a", 1), kPatternTooManyBranches);
  // Room for one capture with two bracket pairs is reported as an error, even though the text
  // itself would match.
  PatternCapture one[1];
  EXPECT_EQ(MatchPattern("(a)(b)", "ab", 2, one, 1), kPatternTooFewCaptures);
}

TEST(PatternMatchTest, CapturesHoldWhatEachBracketMatchedLast) {
  PatternCapture captures[2];
  const char* text = kClientId;
  ASSERT_EQ(MatchPattern("^(\\d+):(\\d+)", text, 30, captures, 2), 10);
  EXPECT_EQ(std::string(captures[0].start, captures[0].length), "2519");
  EXPECT_EQ(std::string(captures[1].start, captures[1].length), "86042");

  PatternCapture last[1];
  // \w is not a supported escape, so the pattern is rejected although [a-c] alone could match.
  ASSERT_EQ(MatchPattern("(\\w|[a-c])+", "abc", 3, last, 1), kPatternBadEscape);
  // The group runs three times and each pass overwrites the capture, leaving "c".
  ASSERT_EQ(MatchPattern("([a-c])+", "abc", 3, last, 1), 3);
  EXPECT_EQ(std::string(last[0].start, last[0].length), "c");
}

TEST(PatternMatchTest, RunawayBacktrackingHitsTheBudget) {
  const std::string text(40, 'a');
  const int result = MatchPattern("(a*)*b", text.c_str(), static_cast<int>(text.size()));
  EXPECT_EQ(result, kPatternLimit);
  EXPECT_FALSE(PatternApplies("(a*)*b", text.c_str(), static_cast<int>(text.size())));
  // The last argument replaces the default budget, here with 50.
  EXPECT_EQ(MatchPattern("(a|aa)*c", text.c_str(), 40, nullptr, 0, 50), kPatternLimit);
  EXPECT_EQ(MatchPattern("a*", text.c_str(), 40), 40) << "simple patterns stay well inside the budget";

  const std::string longText(100000, 'a');
  EXPECT_EQ(MatchPattern("(a)*$", longText.c_str(), 100000), kPatternLimit) << "deep recursion is bounded";
}

TEST(PatternMatchTest, AppliesWithoutPatternOrOnMatch) {
  EXPECT_TRUE(PatternApplies(nullptr, kClientId, 30));
  EXPECT_TRUE(PatternApplies("", kClientId, 30));
  EXPECT_TRUE(PatternApplies(":ios:", kClientId, 30));
  EXPECT_FALSE(PatternApplies(":android:", kClientId, 30));
  // A malformed pattern applies to nothing, unlike a null or empty one, which applies to
  // everything.
  EXPECT_FALSE(PatternApplies("(", kClientId, 30));
}

}  // namespace
