#pragma once

#include <cstdint>
#include <string>

#include "game/running/social_live_ops_links.h"

// The live events' services in the game: the social framework's, the online layer's and the
// tracking manager's, with the game's regular-expression search for the events aimed at one
// client build.
class GameLiveOpsLinks final : public kovo::profile::SocialLiveOpsLinks {
 public:
  int32_t SearchPattern(const std::string& pattern, const std::string& text) override;
};
