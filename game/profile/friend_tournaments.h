#pragma once

// The friend tournaments: per week and entry point of the Friends type, the coins the player paid
// to enter (the stash), the week's best score and whether its award was given, kept in the
// profile's "_friendsTournaments" under the full key (entry key, "_", week key), which the online
// copy publishes for the friends. The friends' records of a key come from their online profiles;
// once the week is over the player's place among them takes a share of the pot in coins.

#include <json/value.h>

#include <strings.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/profile/tournament_weeks.h"

namespace kovo::profile {

class PlayerProfile;

struct KeyLessNoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

class FriendTournament {
 public:
  // A record of the full key from its JSON form; a null value makes a new record. A friend's
  // record (no profile) never saves.
  FriendTournament(PlayerProfile* profile, const std::string& fullKey, const Json::Value& value);
  // Cut at the third "_" from the end: the entry key before it, the week key after it; fewer
  // than three gives the whole key as both.
  static void SplitKey(const std::string& fullKey, std::string* entryKey, std::string* weekKey);

  const std::string& GetFullKey() const { return fullKey_; }
  const std::string& GetEntryKey() const { return entryKey_; }
  const std::string& GetWeekKey() const { return weekKey_; }
  uint32_t GetCoinsStash() const;
  uint32_t GetBestScore() const;
  bool AreAwardsCompleted() const;
  bool IsNew() const { return isNew_; }

  // Adds the coins to the stash (saturating) and keeps the better score; a new record takes the
  // score of its first run. Saves unless nothing changed.
  void AddRun(uint32_t coins, uint32_t score);
  // The award given: saved at once, or with the credit inside the caller's batch.
  void MarkAwarded();
  // {"coinsStash", "bestScore", "awardsCompleted"}.
  Json::Value ToJson() const;

 private:
  void Saved();

  PlayerProfile* profile_;
  std::string fullKey_;
  std::string entryKey_;
  std::string weekKey_;
  Json::Value coinsStash_;
  Json::Value bestScore_;
  Json::Value awardsCompleted_;
  bool isNew_ = false;
};

class FriendTournamentManager {
 public:
  struct ResultPair {
    std::string credential;  // the friend
    std::unique_ptr<FriendTournament> record;
  };

  FriendTournamentManager(PlayerProfile& profile, TournamentLinks& links);
  ~FriendTournamentManager();
  FriendTournamentManager(const FriendTournamentManager&) = delete;
  FriendTournamentManager& operator=(const FriendTournamentManager&) = delete;
  static FriendTournamentManager* Get();
  void SetLinks(TournamentLinks& links) { links_ = &links; }

  // The profile's "_friendsTournaments": every record replaced, the scan to run again.
  void Load(const Json::Value& object);
  // document["_friendsTournaments"] := every record under its full key (absent when none).
  void Save(Json::Value& document) const;
  // Once per load, with the friends known: every past week's record without its award asks for
  // the friends' results and waits in the pending awards.
  void Update();

  FriendTournament& FindOrCreate(const std::string& fullKey);
  FriendTournament& GetCurrentTournament(const std::string& entryKey);
  void RequestFriendResults(const std::string& fullKey);
  void RefreshCurrentTournament(const std::string& entryKey);
  // True with one pair per friend answer with a credential, once the answers of the key are in.
  bool GetFriendResults(const std::string& fullKey, std::vector<ResultPair>* pairs);
  bool GetCurrentFriendResults(const std::string& entryKey, std::vector<ResultPair>* pairs);
  // The player's position among the friends and the prize of the pot; false while not ready.
  bool ComputeResult(const std::string& fullKey, int32_t* position, int32_t* prize);
  static bool CompareByBestScore(const ResultPair& a, const ResultPair& b);

  const std::vector<std::string>& GetPendingAwards() const { return pendingAwards_; }
  // The first pending award whose key holds the entry key (ignoring case).
  const std::string* FindPendingAward(const std::string& entryKey) const;
  // The first pending award of the entry key with a prize of at least 1, with the player's final
  // rank (1 the best) and the prize; awards before it whose prize is below 1 are marked awarded
  // (saved) and leave the list. False when none is left or the walk meets results not yet in.
  bool FindPendingReward(const std::string& entryKey, std::string* key, int32_t* position, int32_t* prize);
  // Pays that award: the prize in coins, the record marked and the key off the list, in one save.
  // False (nothing changed) when there is none or its results are not ready.
  bool ApplyPendingAward(const std::string& entryKey);

  // The field selection of a key's batch-profiles request.
  static std::string FieldsFor(const std::string& fullKey);

 private:
  struct FriendResults {
    bool pending = false;
    std::vector<Json::Value> answers;
  };

  PlayerProfile& profile_;
  TournamentLinks* links_;
  std::map<std::string, std::unique_ptr<FriendTournament>, KeyLessNoCase> records_;
  std::map<std::string, std::shared_ptr<FriendResults>, KeyLessNoCase> results_;
  std::vector<std::string> pendingAwards_;
  bool scanned_ = false;
};

}  // namespace kovo::profile
