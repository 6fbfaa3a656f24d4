#pragma once

// The normal form of car names and paint categories used as keys everywhere (garage, game
// configuration, inventory, library names).

#include <string>
#include <string_view>

namespace kovo {

// Line feeds, spaces, '%', '(', ')', ',' and '-' dropped; a lower-case ASCII letter right after a
// space or hyphen raised; an upper-case first letter lowered: "Red Fox GT-2" gives "redFoxGT2".
std::string ToCamelCaseId(std::string_view text);

}  // namespace kovo
