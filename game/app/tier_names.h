#pragma once

// The tier names of the game configuration ("Tier 1" to "Tier 9") and their numbers.

#include <string_view>

namespace kovo {

// 1 to 9 for "Tier 1" to "Tier 9", ASCII case ignored; 0 for any other text.
int GetTierIndexFromName(std::string_view text);
// "Tier 1" to "Tier 9" by number; any other number gives "Tier 1".
const char* GetTierName(int tier);

}  // namespace kovo
