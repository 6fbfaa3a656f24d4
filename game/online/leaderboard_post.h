#pragma once

// The post of the player's score to a leaderboard of the online services: per-mission boards,
// daily challenges, league events and friend tournaments all go through PostLeaderboardScore. The
// entry carries the player's display identity and the extras other players' games show next to it
// (avatar, credential, stars, licence plate). The post runs on channel 4 of the task pool, so posts
// reach the service one after the other in the order they were made and the caller never waits.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace socialframework {
class UserMaravel;
}

namespace kovo::online {

class TaskThread;

// Who posts.
struct LeaderboardIdentity {
  int32_t accountType = 19;
  // The display name: the player's social credential.
  std::string socialCredential;
  std::string avatar;
  // The player's credentials ("type:id"), in the account's order.
  std::vector<std::string> credentials;
  std::string licensePlate;
};

// One entry as the leaderboard service receives it.
struct LeaderboardPost {
  int32_t accountType = 19;
  std::string name;
  int32_t score = 0;
  std::string displayName;
  std::map<std::string, std::string> extra;
};

inline constexpr int32_t kLeaderboardChannel = 4;

// The first Facebook credential, else the first Game Center one, else the first; empty for none.
std::string ChooseMainCredential(const std::vector<std::string>& credentials);
// The player's display identity: its active social credential as the display name (the account's
// own credential while none is active), its credentials and its profile's avatar. The account type
// and the plate are the caller's.
LeaderboardIdentity ReadLeaderboardIdentity(const socialframework::UserMaravel& player);
// The entry of a score (truncated toward zero) and its stars ("stars" only above 0); false for a
// score that is not a number, infinite or outside the 32-bit range: such a score is not posted.
bool MakeLeaderboardPost(const std::string& name, float score, int32_t stars, const LeaderboardIdentity& who,
                         LeaderboardPost& out);
// Builds the entry and submits its post to the pool (null: the process's); false when the score is
// not posted. A failed post is dropped; an aborted transfer is run at most three times.
bool PostLeaderboardScore(const std::string& name, float score, int32_t stars, const LeaderboardIdentity& who,
                          TaskThread* pool = nullptr);

}  // namespace kovo::online
