#pragma once

// The stunt rewards of the online game configuration: under "stuntsIncomes", one member per
// stunt with its "nitroReward" and "coinsReward". A configuration of any shape gives numbers:
// what is missing or not a number reads as 0.

#include <array>
#include <cstddef>

namespace Json {
class Value;
}

struct StuntRewards {
  // In the stunt block's order: jump, threeSixty, flip, barrelRoll, twister, tunnel, slide
  // (a level key), two wheels (a level key), takedown, narrowEscape, nearMiss, nearMiss.
  std::array<float, 12> nitro{};
  // jump, twister, tunnel, barrelRoll, flip, threeSixty, slide, drifting, twoWheels, takedown,
  // nearMiss, narrowEscape.
  std::array<float, 12> coins{};

  // Position of the two nitro rewards that come from level keys.
  static constexpr std::size_t kNitroSlide = 6;
  static constexpr std::size_t kNitroTwoWheels = 7;

  // Fills every configured reward from the configuration's root; the two level-key nitro
  // rewards are left as they are.
  void ReadFrom(const Json::Value& root);
};
