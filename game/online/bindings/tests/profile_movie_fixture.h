#pragma once

// The "QF.Profile" movies' set-up: a started online layer and a real player profile over the
// recording live-operation and tournament links; the tear-down clears the configuration root the
// cases set.

#include <memory>

#include <json/value.h>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/tournament_fixture.h"

namespace kovo::online_bindings::test {

class ProfileMovieTest : public OnlineMovieTest {
 protected:
  void SetUp() override {
    OnlineMovieTest::SetUp();
    if (IsSkipped()) return;
    profile = std::make_unique<kovo::profile::PlayerProfile>();
    profile->SetLiveOpsLinks(&links);
    profile->SetTournamentLinks(&tournaments);
  }
  void TearDown() override {
    OnlineGameConfig::SetRoot(Json::Value());
    profile.reset();
    OnlineMovieTest::TearDown();
  }

  kovo::profile::testing::RecordingLiveOps links;
  kovo::profile::testing::RecordingTournaments tournaments;
  std::unique_ptr<kovo::profile::PlayerProfile> profile;
};

}  // namespace kovo::online_bindings::test
