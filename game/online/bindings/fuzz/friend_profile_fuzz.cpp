// A friend's profile document is another client's data: the input is one JSON text read as the
// document FriendProfile.LoadProfile takes, and every answer the friend comparison reads must
// come from it without fault, whatever its members hold.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/online/bindings/friend_profile_record.h"
#include "game/profile/profile_save_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value document;
  if (!kovo::profile::ParseProfileDocument(std::string(reinterpret_cast<const char*>(data), size), &document)) {
    return 0;
  }
  kovo::online_bindings::FriendProfileRecord record;
  record.Load(document, nullptr);
  for (uint32_t mode : {4u, 8u, 16u, 0xFFFFu}) {
    record.GetQuestBestScore(mode);
    record.GetQuestTotalScore(mode);
  }
  for (int32_t index = 0; index < RaceStats::kCount; ++index) record.GetStats().GetInt(index);
  kovo::online_bindings::NitroCollectedOf(record.GetStats());
  kovo::online_bindings::TotalJumpsOf(record.GetStats());
  record.GetQuestsCompleted();
  record.GetXp();
  record.GetTotalPlaytime();
  record.GetCurrentCarName();
  record.GetLicensePlateName();
  record.GetCarCount();
  record.GetCarUpgradeCount();
  record.GetFavoriteCar();
  record.GetLeaguePoints("L1");
  record.GetLeaguePoints("");
  record.GetLeagueRank();
  record.HasConnectedToFacebook();
  record.GetSuccessfulFriendInviteCount();
  // A second document replaces the first.
  record.Load(Json::Value(), nullptr);
  return 0;
}
