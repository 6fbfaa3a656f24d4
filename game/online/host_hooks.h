#pragma once

// Plain functions through which platform code and the maker's libraries call into the game's
// online side: the localised text of an id made safe for a quoted script argument, and the grant
// of a free-currency offer.

#include <cstdint>
#include <string>

#include "engine/core/interned_string.h"

namespace kovo::online {

// The id's text in the current language without its markup ("<...>", a '<' without '>' cutting
// the rest) and with each double quote escaped by a backslash; an id the text table does not hold
// comes back unchanged.
kovo::String GetEscapedText(const kovo::String& id);
// The same on a given text (the markup removed, the quotes escaped).
std::string EscapeForScript(const std::string& text);

// Adds the amount to the cash balance through the profile's inventory (a negative amount is
// refused, a large one saturates) and tracks the free cash with the provider's code. That a reward
// is handed over once is the reward checker's. False when nothing was granted (no profile, a
// negative amount).
bool GrantFreeCashReward(int32_t amount, const std::string& provider);

}  // namespace kovo::online
