/*
 * Stands in for the services behind TournamentLinks. Requests for the time, ranges and batch
 * profiles are logged, then answered inside the call itself or kept until the test releases them,
 * so a test can play both a fast and a slow service. Flags and tables are public members, read
 * when a request or a release runs, so they have to be set before that. The free functions build
 * the friend profiles and balancing blocks that tests feed in.
 */
#pragma once

// The tournaments' services, recorded: the main player's profile and friends, the missions'
// entry points, a server-time task answered at once or held, leaderboard ranges served by name
// (at once or held), the storage service's batch profiles served from fixture friend profiles (or
// refused at once), and the event groups joined.

#include <json/value.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/profile/tournament_weeks.h"

namespace kovo::profile::testing {

class RecordingTournaments : public TournamentLinks {
 public:
  // The defaults describe a loaded board with the player in first place; a board missing from the
  // table answers differently, see AnswerRange.
  struct Range {
    int32_t status = kRangeLoaded;
    bool hasEntry = true;
    uint32_t rank = 1;
  };

  bool IsStandardProfileLoaded() override { return profileLoaded; }
  std::vector<TournamentEntryPoint> GetEntryPoints() override { return entryPoints; }
  void RequestServerTime(TimeDone done) override {
    ++timeRequests;
    if (answerTime) {
      done(serverTime);
    } else {
      // Held time answers have no release method: the test calls the stored completion itself,
      // with a time of its choice.
      heldTime.push_back(std::move(done));
    }
  }
  void LoadRangeAroundPlayer(const std::string& leaderboard, RangeDone done) override {
    rangeLoads.push_back(leaderboard);
    if (!answerRanges) {
      heldRanges.emplace_back(leaderboard, std::move(done));
      return;
    }
    AnswerRange(leaderboard, done);
  }
  void AnswerRange(const std::string& leaderboard, const RangeDone& done) {
    const auto found = ranges.find(leaderboard);
    // An unlisted board answers as loaded but without an entry for the player, so a forgotten
    // table row looks like "no rank", not like a failed load.
    const Range range = found != ranges.end() ? found->second : Range{kRangeLoaded, false, kNoRank};
    done(range.status, range.hasEntry, range.rank);
  }
  void AnswerHeldRanges() {
    // The list is moved out first, so a completion that asks for another range adds to a fresh
    // list instead of the one being walked. Results are looked up now, not when the request was
    // made.
    auto held = std::move(heldRanges);
    heldRanges.clear();
    for (auto& [name, done] : held) AnswerRange(name, done);
  }
  bool GetFriendCredentials(std::vector<std::string>* credentials) override {
    if (!friendsLoaded) return false;
    *credentials = friends;
    return true;
  }
  int32_t GetBatchProfiles(const std::string& credentials, const std::string& includeFields,
                           ProfilesDone done) override {
    batchRequests.push_back(credentials + "|" + includeFields);
    // A refusal is still logged, wins over holding, and never calls the completion; the caller
    // learns of it from the return value alone.
    if (refuseBatch) return -19;
    if (holdBatch) {
      heldBatch.push_back(std::move(done));
      return 0;
    }
    done(friendProfiles);
    return 0;
  }
  void AnswerHeldBatch() {
    auto held = std::move(heldBatch);
    heldBatch.clear();
    for (auto& done : held) done(friendProfiles);
  }
  void JoinEventGroup(const std::string& groupId) override { joined.push_back(groupId); }
  void RunCompletions() override {}

  bool profileLoaded = true;
  std::vector<TournamentEntryPoint> entryPoints;
  bool answerTime = true;
  int64_t serverTime = 0;
  int timeRequests = 0;
  std::vector<TimeDone> heldTime;
  bool answerRanges = true;
  std::map<std::string, Range> ranges;
  std::vector<std::string> rangeLoads;
  std::vector<std::pair<std::string, RangeDone>> heldRanges;
  bool friendsLoaded = true;
  std::vector<std::string> friends;
  std::vector<Json::Value> friendProfiles;
  bool refuseBatch = false;
  bool holdBatch = false;
  std::vector<std::string> batchRequests;
  std::vector<ProfilesDone> heldBatch;
  std::vector<std::string> joined;
};

// A friend's online profile holding one record of a full key.
inline Json::Value FriendProfile(const std::string& credential, const std::string& fullKey, Json::Value stash,
                                 Json::Value bestScore) {
  Json::Value profile(Json::objectValue);
  profile["credential"] = credential;
  Json::Value& record = profile["_friendsTournaments"][fullKey];
  record["coinsStash"] = std::move(stash);
  record["bestScore"] = std::move(bestScore);
  record["awardsCompleted"] = false;
  return profile;
}

// One "tournamentBalancing" group: start key -> tier blocks of {"nTier", "prizes"}.
inline Json::Value TierBlock(int32_t tier, const std::vector<std::pair<int32_t, Json::Value>>& prizes,
                             const char* currency = nullptr) {
  Json::Value block(Json::objectValue);
  block["nTier"] = tier;
  block["prizes"] = Json::Value(Json::arrayValue);
  for (const auto& [position, prize] : prizes) {
    Json::Value entry(Json::objectValue);
    entry["nPos"] = position;
    entry["prize"] = prize;
    // Without a currency the member is left out altogether, as the friend fractions need none.
    if (currency != nullptr) entry["currency"] = currency;
    block["prizes"].append(entry);
  }
  return block;
}

}  // namespace kovo::profile::testing
