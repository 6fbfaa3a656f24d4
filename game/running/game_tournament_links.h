#pragma once

#include <vector>

#include "game/running/social_tournament_links.h"

// The tournaments' services in the game: the social framework's and the online layer's, with the
// missions' catalogue for the entry points.
class GameTournamentLinks final : public kovo::profile::SocialTournamentLinks {
 public:
  std::vector<kovo::profile::TournamentEntryPoint> GetEntryPoints() override;
};
