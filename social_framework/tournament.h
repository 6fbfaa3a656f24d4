#pragma once

// The competitive part of an event: the leaderboard that ranks it and its order, how results are
// delivered and the awards given to rank intervals or percentiles, each award a list of gifts.
// Read and written as JSON with its event; saved on its own it sets the tournament information of
// an existing event. Game thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/gift.h"
#include "social_framework/loadable.h"
#include "social_framework/object_liveness.h"

namespace socialframework {

class Event;

// Member readers shared by events, tournaments, awards and gifts. A text is a string, or "true"
// and "false" for booleans, else empty; an integer is one that fits in 32 bits, else 0.
std::string JsonText(const Json::Value& value);
int32_t JsonInt32(const Json::Value& value, int32_t otherwise = 0);

class TournamentAward : public LivenessTracked {
 public:
  explicit TournamentAward(const Json::Value& value);
  virtual ~TournamentAward() = default;
  TournamentAward(const TournamentAward&) = default;
  TournamentAward& operator=(const TournamentAward&) = default;

  int32_t GetStartRank() const { return m_startRank; }
  int32_t GetEndRank() const { return m_endRank; }
  // A real percentile is held with six decimals ("12.500000"); empty when there is none.
  const std::string& GetPercentile() const { return m_percentile; }
  const std::vector<Gift>& Gifts() const { return m_gifts; }
  Json::Value ToJson() const;

 private:
  int32_t m_startRank = 0;
  int32_t m_endRank = 0;
  std::string m_percentile;
  std::vector<Gift> m_gifts;
};

class Tournament : public Storable {
 public:
  static constexpr char kSaveFailed[] = "Error setting event tournament info";
  static constexpr char kLoadRefused[] =
      "Tournament info is loaded along the event info, it cannot be loaded by itself";

  Tournament(Event* event, const Json::Value& value);
  ~Tournament() override;

  // Replaces every member the JSON form holds.
  void Read(const Json::Value& value);
  // The written form: compact JSON with a final newline.
  std::string ToJsonText() const;
  // The leaderboard text a save sends: {"name": "...", "order": "asc"|"desc"}, the name escaped
  // by JSON's string rules.
  std::string LeaderboardText() const;

  const std::string& GetType() const { return m_type; }
  const std::string& GetLeaderboardId() const { return m_leaderboardName; }
  bool GetLeaderboardIsAscendent() const { return m_ascending; }
  const std::vector<TournamentAward>& GetAwards() const { return m_awards; }
  int32_t GetGroupSize() const { return m_groupSize; }
  int32_t GetDelivery() const { return m_delivery; }
  Event* GetEvent() const { return m_event; }
  void SetEvent(Event* event) { m_event = event; }

 protected:
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  struct PendingSave {
    Tournament* owner;
    ostrum::SocialList responses;
  };
  static void OnSaved(int32_t operationCode, const std::string& response, int32_t result, void* data);

  Event* m_event;
  std::string m_type;
  std::string m_leaderboardName;
  int32_t m_groupSize = 0;
  int32_t m_delivery = 0;
  bool m_ascending = true;
  std::vector<TournamentAward> m_awards;
  PendingSave* m_pending = nullptr;
};

}  // namespace socialframework
