#pragma once

// The live-operation events as the profile's records read them: the service event's fields with
// its custom attributes, the links to the services around the profile that the events need (the
// event service, the online layer, tracking, the language and the league), and EventDefinition,
// the stateless readers of the attribute vocabulary (localised texts, the client filter,
// restrictions, the scored objective and reward brackets).

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kovo::profile {

class PlayerProfile;

// A bracket of a tournament's awards: the ranks first to last and the gifts (name, value) of each.
struct AwardBracket {
  uint32_t first = 0;
  uint32_t last = 0;
  std::vector<std::pair<std::string, Json::Value>> gifts;
};

// A service event: its standard fields and its custom attributes (text values under names that
// begin with "_", compared exactly).
struct LiveEvent {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  int32_t start = 0;  // seconds since 1970, server time
  int32_t end = 0;
  std::string status;  // "started", "unstarted", ...
  std::string groupId;  // the group of the event's attendees
  std::map<std::string, std::string> attributes;
  bool hasTournament = false;
  std::string tournamentName;  // also the name of the event's leaderboard
  std::vector<AwardBracket> awardBrackets;  // the tournament's
  // The tournament in the social framework's own form ("type", "leaderboard", "awards"), which
  // the menus' Tournament objects read; null without one.
  Json::Value tournament;

  const std::string* FindAttribute(const std::string& key) const;
};

// What a reward's tracking names: the bracket it pays.
struct RewardTrackingInfo {
  int32_t bracket = 0;
};

// What the gift grant shows and tracks with a reward.
struct GiftGrantInfo {
  std::string messageKey;
  RewardTrackingInfo tracking;
  std::string eventName;
  std::string category;
  std::string objective;
  int32_t requiredAmount = 0;
};

// Load and search results the event service answers with.
inline constexpr int32_t kEventLoaded = 1;

// The services around the profile that the live events use. Answers come on the game thread; an
// answer may come at once, inside the call that asked.
class LiveOpsLinks {
 public:
  virtual ~LiveOpsLinks() = default;
  using LoadDone = std::function<void(int32_t result, const LiveEvent& event)>;
  using SearchDone = std::function<void(int32_t result, const std::vector<LiveEvent>& events)>;
  // The event service: loads one event by id, searches the events of a category and status.
  virtual void LoadEvent(const std::string& id, LoadDone done) = 0;
  virtual void SearchEvents(const std::string& category, const std::string& status, SearchDone done) = 0;
  virtual void PostLeaderboardScore(const std::string& leaderboard, float score, int32_t stars) = 0;
  // The online layer.
  virtual int64_t GetServerTime() = 0;
  virtual int64_t GetDeviceTime() = 0;
  virtual std::string GetRegionCode() = 0;
  virtual bool IsNetworkReachable() = 0;
  // Whether the online social features are active (the daily events see the end of a race).
  virtual bool AreSocialFeaturesActive() = 0;
  // The two-letter country code the online layer holds ("" without one).
  virtual std::string GetCountryCode() = 0;
  // The number of the main player's friends, -1 while the friends list is not loaded.
  virtual int32_t GetFriendCount() = 0;
  // 1 when the clan manager holds a clan for the player, 0 when it holds none, -1 before its
  // first answer.
  virtual int32_t GetClanMembership() = 0;
  // Whether the player counts as in a gang, so that the configuration's "inAGang" energy settings
  // apply instead of the "notInAGang" ones.
  virtual bool IsInAGang() = 0;
  // The experience after a gain: while the Game Center player is signed in, the score share is
  // tracked and the experience posted to the Game Center global leaderboard.
  virtual void PostXpToGameCenter(int32_t xp) = 0;
  virtual void StartEventRewardTask(const std::string& eventId) = 0;
  // Credits the player with the gift object of a reward bracket.
  virtual void ApplyGift(const Json::Value& gift, const GiftGrantInfo& info) = 0;
  // The tracking manager.
  virtual void TrackTimeLimitedEventAction(int32_t action, const LiveEvent* event, const RewardTrackingInfo* info,
                                           int32_t value, int32_t force) = 0;
  virtual void TrackEntryFeeSpent(const Json::Value& fee) = 0;
  virtual int32_t GetTotalTransactions() = 0;
  // The game's language index (0 "en" ... 15 "zt").
  virtual int32_t GetLanguageIndex() = 0;
  // The regular-expression search of the game: the offset past the first match, below 0 for no
  // match or a malformed pattern.
  virtual int32_t SearchPattern(const std::string& pattern, const std::string& text) = 0;
};

// The profile's own answers until the game installs its links (tools, and tests that drive only
// part of the events): nothing loads and no search finds anything (both answer a failure at
// once), nothing is posted, the device clock for the server's, region "ALL", no country, no friends
// list or clan answer yet (not in a gang), no Game Center, no network, no reward
// task or gift grant, nothing tracked, no purchase transactions, English, and no
// regular-expression search (an event aimed at a client build stays hidden).
class OfflineLiveOpsLinks : public LiveOpsLinks {
 public:
  void LoadEvent(const std::string& id, LoadDone done) override;
  void SearchEvents(const std::string&, const std::string&, SearchDone done) override { done(0, {}); }
  void PostLeaderboardScore(const std::string&, float, int32_t) override {}
  int64_t GetServerTime() override { return GetDeviceTime(); }
  int64_t GetDeviceTime() override;
  std::string GetRegionCode() override { return "ALL"; }
  bool IsNetworkReachable() override { return false; }
  bool AreSocialFeaturesActive() override { return false; }
  std::string GetCountryCode() override { return std::string(); }
  int32_t GetFriendCount() override { return -1; }
  int32_t GetClanMembership() override { return -1; }
  bool IsInAGang() override { return false; }
  void PostXpToGameCenter(int32_t) override {}
  void StartEventRewardTask(const std::string&) override {}
  void ApplyGift(const Json::Value&, const GiftGrantInfo&) override {}
  void TrackTimeLimitedEventAction(int32_t, const LiveEvent*, const RewardTrackingInfo*, int32_t, int32_t) override {}
  void TrackEntryFeeSpent(const Json::Value&) override {}
  int32_t GetTotalTransactions() override { return 0; }
  int32_t GetLanguageIndex() override { return 0; }
  int32_t SearchPattern(const std::string&, const std::string&) override { return -1; }
};

// An integer operand of outside data: a JSON number, or a text read as the C library's atoi reads
// it (leading blanks, a sign, leading digits; anything else 0), saturated to 32 bits.
int32_t ReadSaturatedInt(const Json::Value& value);
// A text attribute parsed as JSON with comments allowed; null when it does not parse.
Json::Value ParseAttribute(const std::string& text);

// The readers of the event attributes; each takes an event that may be null.
class EventDefinition {
 public:
  // The language codes by language index.
  static constexpr const char* kLanguageCodes[16] = {"en", "fr", "de", "it", "es", "ja", "ko", "zh",
                                                     "pt", "ru", "tr", "ar", "th", "id", "vi", "zt"};
  static constexpr const char* kClientId = "2519:86042:1.0.2a:ios:appstore";
  static constexpr int32_t kActionRewardGranted = 163543;
  static constexpr int32_t kActionRewardApplied = 159753;

  EventDefinition(PlayerProfile& profile, LiveOpsLinks& links) : profile_(profile), links_(&links) {}
  void SetLinks(LiveOpsLinks& links) { links_ = &links; }

  std::string GetName(const LiveEvent* event) const;
  std::string GetDescription(const LiveEvent* event) const;
  std::string GetLongDescription(const LiveEvent* event) const;
  bool IsForThisClient(const LiveEvent* event) const;
  // Null when every rule is met, else the array of the failed rules in their order.
  Json::Value GetFailedRestrictions(const LiveEvent* event) const;
  bool IsRestrictionMet(const Json::Value& rule) const;
  float GetObjectiveValue(const LiveEvent* event) const;
  float GetObjectiveTermValue(const std::string& term) const;
  std::string GetObjectiveText(const LiveEvent* event) const;
  // Grants the bracket when its "requiredAmount" R is not 0 and previous < R <= current.
  void GrantRewardBracket(const LiveEvent* event, const Json::Value& bracket, int32_t previous, int32_t current,
                          const std::string& messageKey, int32_t bracketNumber) const;
  int32_t GetTotalTransactions() const { return links_->GetTotalTransactions(); }
  // The parsed attribute, null when absent or not JSON.
  static Json::Value ParsedAttribute(const LiveEvent* event, const char* key);

  LiveOpsLinks& GetLinks() const { return *links_; }
  PlayerProfile& GetProfile() const { return profile_; }

 private:
  std::string Localised(const LiveEvent* event, const char* member, const std::string& fallback) const;
  PlayerProfile& profile_;
  LiveOpsLinks* links_;
};

}  // namespace kovo::profile
