#pragma once

// The running game as the clan records see it: the run's statistics of the score keeper, the run's
// coins and the current mission of the quest manager, the tracking manager, the gift granter of
// the online layer with the profile's grant ledger, the menus' gift screen and the profile's
// cached clan. The program installs one in the game's online manager before its start.

#include "game/online/game_clan_records.h"

namespace kovo::online {

class RunningClanWorld : public GameClanWorld {
 public:
  float GetRunStatistic(const std::string& name) override;
  uint32_t GetRunCoins() override;
  bool GetCompletedMissionEntryPoint(std::string& entryPoint) override;
  void TrackEventAction(int32_t action, const std::string& eventId, const ClanRewardTracking* info,
                        int32_t score) override;
  bool IsGranted(const std::string& bracketKey) override;
  void ApplyGifts(const std::vector<ClanGiftGrant>& gifts, const ClanGiftContext& context, ClanGrantRecord record,
                  const std::string& id, ClanRewardTracking* tracking) override;
  bool ShowGift(const std::string& message, const std::string& giftName, const std::string& value,
                const std::string& eventName, int32_t rank, const std::string& category, const std::string& leaderboard,
                int32_t score) override;
  void SetCachedClan(const std::string& clanId, const std::string& clanName) override;
};

}  // namespace kovo::online
