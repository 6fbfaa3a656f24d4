#pragma once

// Social-framework objects whose owners (the menus' wrappers) went while the objects were still
// busy: loadables that are loading and leaderboards with a score post queued or a range loading.
// Each stays queued until it is idle and is then deleted; the game online manager pumps the list
// at every update.

#include <cstddef>
#include <vector>

namespace socialframework {
class Avatar;
class Leaderboard;
class Loadable;
}  // namespace socialframework

namespace kovo::online {

class DeferredReleases {
 public:
  static DeferredReleases& Get();

  // The object is deleted at the first update at which it is not loading.
  void DeferRelease(socialframework::Loadable* object);
  // An avatar whose wrapper went: no later download reaches it, and it goes as DeferRelease says.
  void ReleaseAvatar(socialframework::Avatar* avatar);
  // The leaderboard is deleted at the first update at which it is not busy.
  void DeferLeaderboardDelete(socialframework::Leaderboard* leaderboard);
  // Deletes every idle entry; busy ones stay queued.
  void Update();
  // Deletes every entry at once, busy or not.
  void Clear();
  // The end of the online layer: every entry goes, and so does anything released later (the
  // menus end after the online layer), until Open.
  void Close();
  void Open() { closed_ = false; }

  size_t GetReleaseCount() const { return releases_.size(); }
  size_t GetLeaderboardCount() const { return leaderboards_.size(); }

 private:
  std::vector<socialframework::Loadable*> releases_;
  std::vector<socialframework::Leaderboard*> leaderboards_;
  bool closed_ = false;
};

}  // namespace kovo::online
