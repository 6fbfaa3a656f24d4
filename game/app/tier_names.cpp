#include "game/app/tier_names.h"

namespace kovo {

namespace {
constexpr const char* kTierNames[] = {"Tier 1", "Tier 2", "Tier 3", "Tier 4", "Tier 5", "Tier 6", "Tier 7", "Tier 8",
                                      "Tier 9"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

int GetTierIndexFromName(std::string_view text) {
  constexpr std::string_view kPrefix = "tier ";
  if (text.size() != kPrefix.size() + 1) return 0;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (Lower(text[i]) != kPrefix[i]) return 0;
  }
  const char digit = text.back();
  return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

const char* GetTierName(int tier) {
  return tier >= 1 && tier <= 9 ? kTierNames[tier - 1] : kTierNames[0];
}

}  // namespace kovo
