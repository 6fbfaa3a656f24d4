#pragma once

// The grant of server gifts and commands: currencies, boosts, cars, decals, experience, energy,
// league rank, balance and inventory resets, the profile reset and the cached data center. Every
// source of rewards grants through GiftGranter::ApplyGift; a batch of one message or award goes
// through ApplyGifts, which looks its id up in the profile's grant ledger, grants at most
// kMaxGiftsPerBatch gifts and records the id in the same single save.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/inbox_types.h"
#include "game/profile/grant_ledger.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::profile {
class PlayerProfile;
}

namespace kovo::online {

class CrmEventQueue;
using tracking::RewardTrackingInfo;

// Where a batch of gifts comes from and how it is shown.
struct GiftContext {
  std::string message;
  // Every grant is reported to tracking and shown even with an empty message.
  bool notify = false;
  RewardTrackingInfo* reward = nullptr;
  std::string sender;
  bool redeem = false;
  std::string eventName;
  std::string eventCategory;
  std::string leaderboardID;
  int32_t leaderboardRank = 0;
  int32_t leaderboardScore = 0;
  std::string eventDescription;
};

// A gift tracking event: the action (121279 reset, 121280 grant, 121281 save restore) and what
// went with it.
struct GiftTrackingEvent {
  int32_t action = 0;
  std::string sender;
  bool redeem = false;
  int32_t cash = 0;
  int32_t coins = 0;
  int32_t xp = 0;
  std::string item;
  int32_t quantity = 0;
  std::string car;
};

// The nine arguments of the menus' "ShowGift".
struct ShowGiftArgs {
  std::string message;
  std::string giftName;
  std::string giftValue;
  std::string eventName;
  int32_t leaderboardRank = 0;
  std::string eventCategory;
  std::string leaderboardID;
  int32_t leaderboardScore = 0;
  std::string eventDescription;
};

// What a grant reports and shows beyond the profile: the tracking events and the menus.
class GiftOutlet {
 public:
  virtual ~GiftOutlet() = default;
  virtual void TrackGift(const GiftTrackingEvent& event) = 0;
  virtual void TrackPlayerStatus() = 0;
  // Calls "ShowGift" on the main menu movie's root; false without that movie.
  virtual bool ShowGift(const ShowGiftArgs& args) = 0;
  virtual void ShowAlert(const std::string& message, const std::string& button) = 0;
};

// The league manager's part in experience grants.
class LeagueLink {
 public:
  virtual ~LeagueLink() = default;
  // The id of the league's event by index; empty when none.
  virtual std::string GetEventId(int32_t index) = 0;
  virtual int32_t GetCurrentLeaguePoints() = 0;
  // After gained experience: the running event scores the new points (or, once it has ended,
  // learns its final status), as after a race.
  virtual void CheckCurrentEvent() = 0;
  // A new search of the league's started events.
  virtual void Refresh() = 0;
};

// The player profile's league manager.
class ProfileLeague : public LeagueLink {
 public:
  // Null: the profile made last, read at each call.
  explicit ProfileLeague(profile::PlayerProfile* profile = nullptr) : profile_(profile) {}
  std::string GetEventId(int32_t index) override;
  int32_t GetCurrentLeaguePoints() override;
  void CheckCurrentEvent() override;
  void Refresh() override;

 private:
  profile::PlayerProfile* Profile() const;
  profile::PlayerProfile* profile_;
};

struct GiftServices {
  profile::PlayerProfile* profile = nullptr;
  LeagueLink* league = nullptr;
  GiftOutlet* outlet = nullptr;
  // Null: the process's queue.
  CrmEventQueue* crm = nullptr;
  // The online game configuration's root; null: OnlineGameConfig::GetRoot.
  std::function<const Json::Value&()> config;
  // Applies the data-center name rule, keeps and writes the name; null: refused.
  std::function<void(const std::string& name)> setDataCenter;
  // With its trailing "/".
  std::string documentsFolder;
  // The servers' reset of the profile (local saves removed, saving off, the player signed in
  // again).
  std::function<void()> resetProfile;
  std::function<int32_t()> languageIndex;
};

class GiftGranter {
 public:
  static constexpr size_t kMaxGiftsPerBatch = 100;
  static constexpr int32_t kActionReset = 121279;
  static constexpr int32_t kActionGrant = 121280;
  static constexpr int32_t kActionRestore = 121281;
  static constexpr int32_t kKindBoost = 123147;
  static constexpr int32_t kKindCar = 123148;

  enum class BatchResult : int32_t {
    kGranted = 0,         // granted and saved with its ledger entry
    kAlreadyGranted = 1,  // the id was in the ledger: nothing granted
    kNotSaved = 2,        // granted in memory but the save failed (retried by the profile)
  };

  explicit GiftGranter(GiftServices services) : services_(std::move(services)) {}

  // Grants one gift under the context (saving as its profile change does, unless in a batch).
  void ApplyGift(const Gift& gift, GiftContext& context);
  // The gifts of one message or award: nothing when the id is in the ledger of the kind; else
  // the first kMaxGiftsPerBatch gifts and the id's entry, one save. An empty id grants without
  // a ledger entry.
  BatchResult ApplyGifts(const std::vector<Gift>& gifts, GiftContext& context, profile::GrantLedger::Kind kind,
                         const std::string& id);
  bool IsGranted(profile::GrantLedger::Kind kind, const std::string& id) const;

  // A gift value: an optional sign and decimal digits within +-(2^31 - 1); anything else is not
  // a number (false, and the value 0).
  static bool ParseGiftValue(const std::string& text, int32_t& value);

  GiftServices& Services() { return services_; }

 private:
  void Track(const GiftContext& context, GiftTrackingEvent event, bool playerStatus = true);
  void Show(const Gift& gift, const GiftContext& context);
  void SignedCurrency(bool cash, int32_t v, GiftContext& context);
  void ApplyXp(int32_t v, GiftContext& context);
  const Json::Value& Config() const;

  GiftServices services_;
  // A reset was applied in the running batch: its saves are off by design.
  bool resetApplied_ = false;
};

}  // namespace kovo::online
