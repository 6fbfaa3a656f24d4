// Prints HashTextNoCase of each line of stdin with the profile's seed (decimal, one per line), and
// the anonymous player name of it, for the outside check of the hash.

#include <iostream>
#include <string>

#include "game/profile/player_profile.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << kovo::profile::HashTextNoCase(line, kovo::profile::kNameHashSeed) << ' '
              << kovo::profile::PlayerProfile::GetAnonymousPlayerName("", &line) << '\n';
  }
  return 0;
}
