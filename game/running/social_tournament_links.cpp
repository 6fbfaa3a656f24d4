/*
 * Serves the tournaments from the main player's profile and friends list, the leaderboards, the
 * batch profiles and the group registry. Profile, friends and group calls finish at once.
 * Leaderboard ranges and batch profiles are started by one call and answered from a later
 * RunCompletions, which must therefore be called repeatedly. Both wait in members: ranges in a
 * list, batches in a map keyed by account type.
 */
#include "game/running/social_tournament_links.h"

#include <utility>

#include "game/running/online_links_internal.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/friends.h"
#include "social_framework/group.h"
#include "social_framework/loadable.h"
#include "social_framework/user_maravel.h"

namespace kovo::profile {

SocialTournamentLinks::~SocialTournamentLinks() = default;

bool SocialTournamentLinks::IsStandardProfileLoaded() {
  socialframework::UserMaravel* player = MainPlayer();
  if (player == nullptr) return false;
  socialframework::Loadable* standard = player->GetStandardProfile();
  return standard != nullptr && standard->IsLoaded();
}

void SocialTournamentLinks::RequestServerTime(TimeDone done) {
  times_.Request(this, [done = std::move(done)](int64_t serverTime) {
    if (serverTime > 0 && done) done(serverTime);
  });
}

void SocialTournamentLinks::LoadRangeAroundPlayer(const std::string& leaderboard, RangeDone done) {
  PendingRange pending;
  pending.leaderboard =
      std::make_unique<socialframework::Leaderboard>(leaderboard, socialframework::Leaderboard::SORT_TYPE_DESC);
  // The handle comes from the leaderboard, so the two are stored together; the leaderboard also
  // has to stay alive because RunCompletions calls its Update until the load ends.
  pending.range = pending.leaderboard->LoadRangeAroundPlayer(1);
  pending.done = std::move(done);
  ranges_.push_back(std::move(pending));
}

bool SocialTournamentLinks::GetFriendCredentials(std::vector<std::string>* credentials) {
  socialframework::UserMaravel* player = MainPlayer();
  const socialframework::FriendsMaravel* friends = player != nullptr ? player->GetFriendsMaravel() : nullptr;
  if (friends == nullptr || !friends->IsLoaded()) return false;
  // A null pointer turns the call into a plain test of whether the list is loaded. On a false
  // return the caller's vector keeps its old contents.
  if (credentials == nullptr) return true;
  credentials->clear();
  const socialframework::UserSet& set = friends->GetFriends();
  for (auto it = set.Begin(); it != set.End(); ++it) credentials->push_back((*it)->GetCredential());
  return true;
}

int32_t SocialTournamentLinks::GetBatchProfiles(const std::string& credentials, const std::string& includeFields,
                                                ProfilesDone done) {
  socialframework::UserMaravel* player = MainPlayer();
  const int32_t account = player != nullptr ? player->GetAccountType() : ostrum::BaseServiceManager::kAnonymous;
  // The first request for an account inserts a null entry that the next line fills; later ones
  // reuse that object. A change of account type adds a second entry, and answers still due under
  // the first keep being delivered.
  std::unique_ptr<OstrumBatchProfiles>& batch = batches_[account];
  if (batch == nullptr) batch = std::make_unique<OstrumBatchProfiles>(account);
  return batch->Request(credentials, includeFields, std::move(done));
}

void SocialTournamentLinks::JoinEventGroup(const std::string& groupId) {
  socialframework::GroupRegistry* groups = socialframework::GroupRegistry::GetInstance();
  if (groupId.empty() || groups == nullptr) return;
  groups->FindOrMake(groupId)->JoinGroup();
}

void SocialTournamentLinks::RunCompletions() {
  for (const auto& [account, batch] : batches_) batch->RunCompletions();
  for (auto it = ranges_.begin(); it != ranges_.end();) {
    it->leaderboard->Update();
    const socialframework::LeaderboardRangeHandle& range = it->range;
    int32_t status = 0;
    bool hasEntry = false;
    // These defaults are what a failed load reports. A loaded range with no entries, such as a
    // player without a score, gives kRangeLoaded, false and kNoRank.
    uint32_t rank = kNoRank;
    if (range.IsLoaded()) {
      status = kRangeLoaded;
      hasEntry = range.GetEntryCount() > 0;
      if (hasEntry) rank = static_cast<uint32_t>(range.GetFirstEntry().GetRank());
    } else if (range.GetLoadStatus().status == socialframework::Loadable::LOAD_ERROR) {
      status = kRangeLoadError;
    } else {
      ++it;
      continue;
    }
    // The leaderboard goes first: the caller may ask for another range from inside its answer.
    RangeDone done = std::move(it->done);
    // After this, range refers to a destroyed element, so status and rank were read before.
    // Appending to a list keeps the iterator valid: a range requested inside the answer is visited
    // in this same pass if other elements still follow, and in the next call if the answered one
    // was last.
    it = ranges_.erase(it);
    if (done) done(status, hasEntry, rank);
  }
}

}  // namespace kovo::profile
