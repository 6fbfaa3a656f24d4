#pragma once

// The profile's loads from its online copy in the running game, and the tracking's report that
// the player's progression changed. Game thread only.

#include <cstdint>

#include "game/profile/player_profile.h"

namespace socialframework {
class OnlineEventData;
class StandardProfile;
}  // namespace socialframework

namespace kovo::profile {

// The profile's loads from its online copy: the profile listens to the main player's standard
// profile, and each time that finishes loading (attached to the storage service's user profile)
// the profile is loaded with its data, which then brings the copy's visibility up to date. The
// standard profile is made with the main player, after the profile: `Update` registers with the
// one there is, again when the player's is a new one.
class OnlineCopyLoads {
 public:
  explicit OnlineCopyLoads(PlayerProfile& profile) : profile_(profile) {}
  ~OnlineCopyLoads();
  OnlineCopyLoads(const OnlineCopyLoads&) = delete;
  OnlineCopyLoads& operator=(const OnlineCopyLoads&) = delete;

  void Update();
  // Loads the profile from the standard profile when that is loaded and attached: true when it did.
  bool LoadFromStandardProfile();

 private:
  static int32_t OnLoaded(void* userData, int32_t success, const socialframework::OnlineEventData* data);
  // The standard profile listened to, while it lives.
  socialframework::StandardProfile* Listened() const;

  PlayerProfile& profile_;
  socialframework::StandardProfile* listened_ = nullptr;
  // Its registration in the liveness registry, read without touching the object.
  const void* listenedKey_ = nullptr;
  uint64_t listenedSerial_ = 0;
};

// The tracking's report that the player's progression changed, with the main player's credential:
// after a profile load of a signed-in network's account and after a restore.
void TrackProgressionChange();

}  // namespace kovo::profile
