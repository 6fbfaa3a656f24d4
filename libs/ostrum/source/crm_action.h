#pragma once

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

// One marketing campaign's choice rules: the conditions of its pointcut entries over the
// arguments the game reports, its frequency draw and its limit windows over its impressions.
namespace ostrum {

// At most max impressions within interval seconds.
struct CrmLimit {
  int32_t max = 0;
  uint32_t interval = 0;
};

class CrmAction {
 public:
  // Splits "key op value": the key and the operator are runs of non-blanks, the value everything
  // after the blank that ends the operator. False when a part is missing.
  static bool SplitCondition(const std::string& condition, std::string& key, std::string& op, std::string& value);
  // True for an empty array; false at once for an element that is not a string; else the AND of
  // every element (a condition of fewer than three parts is false).
  static bool CheckConditions(const Json::Value& conditions, const Json::Value& arguments);
  static bool CompareCondition(const std::string& key, const std::string& op, const std::string& value,
                               const Json::Value& arguments);

  // Seconds from an impression to now; an impression later than now (the clock set back) is of
  // age 0 rather than a wrapped difference.
  static uint32_t Age(uint32_t now, uint32_t impression) { return impression > now ? 0 : now - impression; }

  // Prunes impressions older than every window, draws the frequency and checks each window:
  // 0 when the campaign may run, -35 otherwise. A window of max 0 or below refuses the choice.
  int32_t IsInCooldown(uint32_t now, std::mt19937& generator);

  double frequency = 1.0;
  std::vector<CrmLimit> limits;
  // Oldest first.
  std::deque<uint32_t> impressions;
};

}  // namespace ostrum
