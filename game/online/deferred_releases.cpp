/*
 * Holds objects whose owners have gone until they can be deleted. Update deletes the idle ones and
 * queues the busy ones again, while Clear deletes regardless of state. After Close nothing is
 * queued: a released object is deleted on the spot.
 */
#include "game/online/deferred_releases.h"

#include <algorithm>

#include "social_framework/avatar.h"
#include "social_framework/leaderboard.h"
#include "social_framework/loadable.h"

namespace kovo::online {

DeferredReleases& DeferredReleases::Get() {
  static DeferredReleases list;
  return list;
}

void DeferredReleases::DeferRelease(socialframework::Loadable* object) {
  if (object == nullptr) return;
  if (closed_) {
    delete object;
    return;
  }
  releases_.push_back(object);
}

void DeferredReleases::ReleaseAvatar(socialframework::Avatar* avatar) {
  // A loading avatar finishes its load first: its download's answer still finds it.
  DeferRelease(avatar);
}

void DeferredReleases::DeferLeaderboardDelete(socialframework::Leaderboard* leaderboard) {
  if (leaderboard == nullptr) return;
  if (closed_) {
    delete leaderboard;
    return;
  }
  leaderboards_.push_back(leaderboard);
}

void DeferredReleases::Update() {
  // Deletions may queue more (a destructor releasing what it owns): take the lists first.
  std::vector<socialframework::Loadable*> releases;
  releases.swap(releases_);
  for (socialframework::Loadable* object : releases) {
    if (object->GetLoadState() == socialframework::Loadable::LOADING) {
      releases_.push_back(object);
    } else {
      delete object;
    }
  }
  // Taken after the loadables are done, so a leaderboard queued by one of their destructors is
  // looked at in this same pass.
  std::vector<socialframework::Leaderboard*> leaderboards;
  leaderboards.swap(leaderboards_);
  for (socialframework::Leaderboard* leaderboard : leaderboards) {
    if (leaderboard->IsBusy()) {
      leaderboards_.push_back(leaderboard);
    } else {
      delete leaderboard;
    }
  }
}

void DeferredReleases::Close() {
  // Clearing comes before the flag: what destructors release meanwhile is still queued, and
  // Clear's loop picks it up.
  Clear();
  closed_ = true;
}

void DeferredReleases::Clear() {
  // Repeats until both lists are empty, because a destructor may add to either one during a pass.
  while (!releases_.empty() || !leaderboards_.empty()) {
    std::vector<socialframework::Loadable*> releases;
    releases.swap(releases_);
    for (socialframework::Loadable* object : releases) delete object;
    std::vector<socialframework::Leaderboard*> leaderboards;
    leaderboards.swap(leaderboards_);
    for (socialframework::Leaderboard* leaderboard : leaderboards) delete leaderboard;
  }
}

}  // namespace kovo::online
