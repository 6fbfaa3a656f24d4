#pragma once

// Until the online layer lands, which fetches the game configuration from its servers: the running
// game reads it from the game data's "game_config.json", when there is one and the online
// configuration is still empty. This is where the missions of the running game come from.

namespace kovo::missions {

inline constexpr const char* kGameConfigFile = "game_config.json";

// True when a configuration was read and installed; a missing or malformed file is logged and
// leaves the configuration as it was.
bool ReadGameConfigUntilOnline();

}  // namespace kovo::missions
