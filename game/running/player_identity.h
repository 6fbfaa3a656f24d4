#pragma once

// The player's shown name and avatar over the social framework's users: the Facebook user when the
// player's account holds a Facebook credential, else the Game Center user when it holds a Game
// Center one, else the anonymous player. Game thread only.

#include <string>

namespace socialframework {
class Loadable;
}

namespace kovo::profile {

// The name of the network user when it is signed in with the account's credential and its
// profile has loaded, else the main player's profile name; without a network credential the
// anonymous text followed by five digits of the first credential ("00001" without any).
std::string GetCurrentPlayerName(const std::string& anonymousText);
// The avatar of the user the name comes from; null without a main player.
socialframework::Loadable* GetCurrentPlayerAvatar();

}  // namespace kovo::profile
