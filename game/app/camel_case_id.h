#pragma once

// The normal form of car names and paint categories used as keys everywhere (garage, game
// configuration, inventory, library names).

#include <string>
#include <string_view>

namespace kovo {

// The first character kept (an upper-case letter lowered); after it, line feeds, spaces, '%', '(',
// ')', ',' and '-' dropped and a lower-case ASCII letter right after a space or hyphen raised:
// "Red Fox GT-2" gives "redFoxGT2", " lead" gives " Lead".
std::string ToCamelCaseId(std::string_view text);

}  // namespace kovo
