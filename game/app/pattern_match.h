#pragma once

// A compact regular-expression matcher for patterns that come with live-operation data (tested
// against the game's client identifier). Branches "|", pieces with greedy or lazy "*", "+", "?",
// "^", "$", ".", capturing "(...)", byte sets "[a-z]" and "[^...]", escapes "\s", "\S", "\d",
// "\xHH" and escaped metacharacters, and a leading "(?i)" for letters without regard to case.
// Matching backtracks under a step budget, so no pattern can run away with the frame.

#include <cstdint>

// What one bracket matched last.
struct PatternCapture {
  const char* start = nullptr;
  int length = 0;
};

// Results of MatchPattern below 0.
enum PatternResult : int {
  kPatternNoMatch = -1,            // also: an empty pair "()"
  kPatternNothingToRepeat = -2,    // a quantifier with nothing before it
  kPatternUnbalanced = -3,         // a ")" without "(", or a "(" left open
  kPatternLimit = -4,              // the step budget or the nesting limit was exceeded
  kPatternUnclosedSet = -5,        // "[" without "]"
  kPatternBadEscape = -6,          // "\" at the end, before another byte, or "\x" without two hex digits
  kPatternTooFewCaptures = -7,     // the capture array is smaller than the number of brackets
  kPatternTooManyBranches = -8,    // more than 100 "|"
  kPatternTooManyBrackets = -9,    // more than 99 brackets
};

// Steps a match may take before it gives up with kPatternLimit.
constexpr int64_t kDefaultPatternStepBudget = 100000;

// Searches text (textLength bytes) for the pattern, from offset 0 onwards (only 0 when the pattern
// starts with "^"). The offset just past the end of the first match, or a PatternResult. When
// captures is given, entry i receives what the (i+1)-th opening bracket matched.
int MatchPattern(const char* pattern, const char* text, int textLength, PatternCapture* captures = nullptr,
                 int captureCount = 0, int64_t stepBudget = kDefaultPatternStepBudget);

// Whether an item guarded by the pattern applies to the text: no (null or empty) pattern always
// applies; otherwise the pattern must match. An invalid pattern or an exceeded budget does not.
bool PatternApplies(const char* pattern, const char* text, int textLength);
