#pragma once

// The game's clan records: every record the clan manager makes is the game's kind. They add a
// clan picture (panel, frame and two palettes), the three reward brackets of the weekly event with
// the grant of each bracket the score passes, and the game's way of turning a finished run into a
// weekly event score.

#include <cstdint>
#include <string>
#include <vector>

#include "game/online/clan_records.h"

namespace kovo::online {

// A clan badge.
struct ClanPicture {
  int32_t panelId = 0;
  int32_t frameId = 0;
  int32_t paleteId = 0;
  int32_t paleteId2 = 0;
  // {"_panelId", "_frameId", "_paleteId", "_paleteId2"}
  Json::Value ToJson() const;
  // Absent members read 0.
  static ClanPicture FromJson(const Json::Value& object);
  bool operator==(const ClanPicture&) const = default;
};

// What a grant shows and tracks.
struct ClanGiftContext {
  std::string message;
  std::string eventName;
  std::string eventCategory;
  std::string leaderboardId;
  int32_t leaderboardRank = 0;
  int32_t leaderboardScore = 0;
  std::string eventDescription;
};

// The tracking record of one grant: what it is for, and what the grant counted.
struct ClanRewardTracking {
  int32_t thresholdCounter = 0;
  std::string itemName;
  int32_t softCurrencyEarned = 0;
  int32_t hardCurrencyEarned = 0;
  int32_t xpEarned = 0;
  int32_t itemAmount = 0;
};

// Where a grant is recorded so that it is made once: nowhere, as a bracket of an event, or as
// the secure inbox message that carried it.
enum class ClanGrantRecord : int32_t { kNone = 0, kBracket = 1, kSecureMessage = 2 };

struct ClanGiftGrant {
  std::string name;
  std::string value;
};

// What the game's clan records use of the game: the run's statistics and coins, the current
// mission, tracking, the grant of gifts with its ledger, the menus' gift screen and the player
// profile's cached clan.
class GameClanWorld {
 public:
  virtual ~GameClanWorld() = default;
  // The current run's race statistic of that name; 0 for a name that is no statistic.
  virtual float GetRunStatistic(const std::string& name) = 0;
  virtual uint32_t GetRunCoins() = 0;
  // The current mission's entry point name when the mission is completed; false otherwise.
  virtual bool GetCompletedMissionEntryPoint(std::string& entryPoint) = 0;
  virtual void TrackEventAction(int32_t action, const std::string& eventId, const ClanRewardTracking* info,
                                int32_t score) = 0;
  // The ledger holds the grant of the bracket.
  virtual bool IsGranted(const std::string& bracketKey) = 0;
  // Grants the gifts in one batch, its ledger entry (if any) saved with the grant; the
  // tracking record learns what was granted.
  virtual void ApplyGifts(const std::vector<ClanGiftGrant>& gifts, const ClanGiftContext& context,
                          ClanGrantRecord record, const std::string& id, ClanRewardTracking* tracking) = 0;
  // The menus' "ShowGift" with its eight arguments; false without a main movie.
  virtual bool ShowGift(const std::string& message, const std::string& giftName, const std::string& value,
                        const std::string& eventName, int32_t rank, const std::string& category,
                        const std::string& leaderboard, int32_t score) = 0;
  virtual void SetCachedClan(const std::string& clanId, const std::string& clanName) = 0;
};

class GameClan : public Clan {
 public:
  using Clan::Clan;
  bool FromJson(const Json::Value& value) override;
  ClanPicture picture;
};

class GameClanMember : public ClanMember {};
class GameClanJoinRequest : public ClanJoinRequest {
 public:
  using ClanJoinRequest::ClanJoinRequest;
};
class GameClanInviteRequest : public ClanInvite {
 public:
  using ClanInvite::ClanInvite;
};
class GameClanTournament : public ClanTournament {};

// One reward bracket of a weekly event.
class GameClanEventReward : public ClanRecord {
 public:
  void Clear() override {}
  bool FromJson(const Json::Value& value) override;
  int32_t requiredAmount = -1;
  std::string value;
  std::string name;
};

class GameClanEvent : public ClanEvent {
 public:
  static constexpr int kBracketCount = 3;
  static constexpr int32_t kActionScorePublished = 155016;
  static constexpr int32_t kActionBracketReached = 163543;
  static constexpr int32_t kActionBracketGranted = 159753;
  static constexpr int32_t kActionWeeklyReward = 159752;

  GameClanEvent(ClanFactory* factory, Clan* clan, ClanMember* member, GameClanWorld* world)
      : ClanEvent(factory, clan, member), world_(world) {}
  bool FromJson(const Json::Value& value) override;
  // The run's statistics named by the objective, the coins for "totalScore", the mission bonus,
  // plus the member's score.
  float GetCurrentScore() override;
  // Grants each bracket passed (previous < threshold <= new) that the ledger does not hold.
  void OnScorePublished() override;
  void OnReward(ClanAward* award, int32_t score, int32_t rank) override;
  const GameClanEventReward& GetEventReward(int index) const { return brackets_[index]; }
  // The ledger entry of a bracket (1 to 3).
  std::string GetBracketKey(int bracket) const;

 private:
  GameClanEventReward brackets_[kBracketCount];
  GameClanWorld* world_;
};

class GameClanInitParams : public ClanInitParams {
 public:
  void AddFields(Json::Value& clan) override;
  void AddCustomFields(Json::Value& customFields) override;
  // Kept for the menus only; a creation always carries "_score" 0.
  int32_t score = 0;
  ClanPicture picture;
};

class GameClanModifyParams : public ClanModifyParams {
 public:
  explicit GameClanModifyParams(const Clan& clan);
  void AddFields(Json::Value& request) override;
  void AddCustomFields(Json::Value& customFields) override;
  void ApplyTo(Clan& clan) override;
  ClanPicture picture;
};

class GameClanProfile : public ClanProfile {
 public:
  explicit GameClanProfile(GameClanWorld* world) : world_(world) {}
  GameClanProfile(GameClanWorld* world, const Clan& clan, const ClanMember& member);
  GameClanProfile(GameClanWorld* world, const std::string& clanId, int32_t rank, float score);
  // Reads the picture and sets the player profile's cached clan id and name.
  bool OnLoaded(const Json::Value& clanObject) override;
  // Writes the picture and the player profile's cached clan id and name.
  bool OnSaving(Json::Value& clanObject) override;
  ClanPicture picture;

 private:
  GameClanWorld* world_;
};

class GameClanFactory : public ClanFactory {
 public:
  // The world is not owned.
  explicit GameClanFactory(GameClanWorld* world) : world_(world) {}
  ClanInitParams* CreateInitParams() override { return new GameClanInitParams; }
  ClanModifyParams* CreateModifyParams(const Clan& clan) override { return new GameClanModifyParams(clan); }
  Clan* CreateClan() override { return new GameClan(this); }
  ClanJoinRequest* CreateJoinRequest() override { return new GameClanJoinRequest(this); }
  ClanInvite* CreateInvite() override { return new GameClanInviteRequest(this); }
  ClanMember* CreateMember(Clan* clan) override;
  ClanProfile* CreateProfileForUser(ClanPlayerLink& player) override;
  ClanProfile* CreateProfile(const Clan& clan, const ClanMember& member) override {
    return new GameClanProfile(world_, clan, member);
  }
  ClanProfile* CreateProfile(const std::string& clanId, int32_t rank, float score) override {
    return new GameClanProfile(world_, clanId, rank, score);
  }
  std::string GetProfileJsonFields() override;
  ClanEvent* CreateEvent(Clan* clan, ClanMember* member) override {
    return new GameClanEvent(this, clan, member, world_);
  }
  ClanTournament* CreateTournament() override { return new GameClanTournament; }

 private:
  GameClanWorld* world_;
};

// The clan's name in standard Base64.
std::string GetClanNameBase64(const Clan& clan);

// A world that records what it is asked, with a ledger of its own and no run: for the layer's
// tests, benchmarks and fuzz targets (the game installs its running world).
class RecordingClanWorld : public GameClanWorld {
 public:
  float GetRunStatistic(const std::string& name) override {
    (void)name;
    return 0.0f;
  }
  uint32_t GetRunCoins() override { return 0; }
  bool GetCompletedMissionEntryPoint(std::string& entryPoint) override {
    (void)entryPoint;
    return false;
  }
  void TrackEventAction(int32_t action, const std::string& eventId, const ClanRewardTracking* info,
                        int32_t score) override;
  bool IsGranted(const std::string& bracketKey) override;
  void ApplyGifts(const std::vector<ClanGiftGrant>& gifts, const ClanGiftContext& context, ClanGrantRecord record,
                  const std::string& id, ClanRewardTracking* tracking) override;
  bool ShowGift(const std::string& message, const std::string& giftName, const std::string& value,
                const std::string& eventName, int32_t rank, const std::string& category, const std::string& leaderboard,
                int32_t score) override;
  void SetCachedClan(const std::string& clanId, const std::string& clanName) override;

  std::vector<std::string> calls;
  std::vector<std::string> ledger;
};

}  // namespace kovo::online
