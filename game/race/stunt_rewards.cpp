#include "game/race/stunt_rewards.h"

#include <json/value.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <limits>

namespace {

// The configured stunt of each nitro reward; null for the level keys.
constexpr const char* kNitroStunts[12] = {"jump",    "threeSixty", "flip",     "barrelRoll",
                                          "twister", "tunnel",     nullptr,    nullptr,
                                          "takedown", "narrowEscape", "nearMiss", "nearMiss"};
constexpr const char* kCoinStunts[12] = {"jump",  "twister",  "tunnel",    "barrelRoll", "flip",     "threeSixty",
                                         "slide", "drifting", "twoWheels", "takedown",   "nearMiss", "narrowEscape"};

// The member of an object, or null when value is not an object or has no such member. Never
// throws: lookups on other kinds would.
const Json::Value* Member(const Json::Value* value, const char* name) {
  if (value == nullptr || !value->isObject()) return nullptr;
  return value->find(name, name + std::char_traits<char>::length(name));
}

// An integer as the configuration means it: a real truncated towards zero and saturated (NaN is
// 0), a boolean 0 or 1, anything else 0.
float IntegerOf(const Json::Value* value) {
  if (value == nullptr) return 0.0f;
  switch (value->type()) {
    case Json::booleanValue:
      return value->asBool() ? 1.0f : 0.0f;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: {
      const double real = value->asDouble();
      if (std::isnan(real)) return 0.0f;
      if (real >= 2147483647.0) return static_cast<float>(std::numeric_limits<int32_t>::max());
      if (real <= -2147483648.0) return static_cast<float>(std::numeric_limits<int32_t>::min());
      return static_cast<float>(static_cast<int32_t>(real));
    }
    default:
      return 0.0f;
  }
}

}  // namespace

void StuntRewards::ReadFrom(const Json::Value& root) {
  const Json::Value* incomes = Member(&root, "stuntsIncomes");
  for (size_t i = 0; i < nitro.size(); ++i) {
    if (i == kNitroSlide || i == kNitroTwoWheels) continue;
    nitro[i] = kNitroStunts[i] != nullptr ? IntegerOf(Member(Member(incomes, kNitroStunts[i]), "nitroReward")) : 0.0f;
  }
  for (size_t i = 0; i < coins.size(); ++i) coins[i] = IntegerOf(Member(Member(incomes, kCoinStunts[i]), "coinsReward"));
}
