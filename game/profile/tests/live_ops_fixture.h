/*
 * Replaces the game's live event services with public fields: a test sets the answers beforehand
 * and reads afterwards what was asked. Most calls append to a list or return a field. Event loads
 * either call back inside LoadEvent or wait in heldLoads until AnswerHeldLoads, which lets a test
 * act between a request and its answer. RunningEvent builds events that are open at the default
 * server time, ready to be put into the served map or the search results.
 */
#pragma once

// The services around the live events, recorded: an event service that serves fixture events by
// id and search (at once, or held until the test answers), the leaderboard posts, the online
// layer's clocks, region, country, friends count, clan and reachability, the reward tasks, a gift
// grant that credits the coins of a gift, and tracking. The regular-expression search is the
// game's.

#include <json/value.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/app/pattern_match.h"
#include "game/profile/live_events.h"
#include "game/profile/player_profile.h"

namespace kovo::profile::testing {

// The profile is given this object by address, so it has to outlive the profile or be detached
// first.
class RecordingLiveOps : public LiveOpsLinks {
 public:
  void LoadEvent(const std::string& id, LoadDone done) override {
    // Recorded before the choice below, so held loads count as requests too.
    loads.push_back(id);
    if (!answerAtOnce) {
      heldLoads.emplace_back(id, std::move(done));
      return;
    }
    Answer(id, done);
  }
  // Calls back exactly once for any id. One that the test did not serve gets code 3 and an event
  // with nothing but its id filled in.
  void Answer(const std::string& id, const LoadDone& done) {
    const auto found = served.find(id);
    if (found == served.end()) {
      LiveEvent missing;
      missing.id = id;
      done(3, missing);
    } else {
      // The code is stored beside the event, so a test can serve an event together with a failure
      // code.
      done(found->second.first, found->second.second);
    }
  }
  // Answers the loads held so far.
  void AnswerHeldLoads() {
    // The list is moved out first because a callback may load again, which would grow heldLoads
    // during the loop. Such a load, if still held, waits for the next call.
    auto held = std::move(heldLoads);
    heldLoads.clear();
    for (auto& [id, done] : held) Answer(id, done);
  }
  // Searches ignore answerAtOnce and are answered inside the call. A status other than these two
  // is recorded, but its callback is never called.
  void SearchEvents(const std::string& category, const std::string& status, SearchDone done) override {
    searches.push_back(category + "/" + status);
    if (status == "started") done(searchResult, searchResults);
    if (status == "unstarted") done(searchResult, unstartedResults);
  }
  void PostLeaderboardScore(const std::string& leaderboard, float score, int32_t stars) override {
    // The score loses its fraction in the record: 12.9 with 3 stars on board "b" reads "b=12/3".
    posts.push_back(leaderboard + "=" + std::to_string(static_cast<int>(score)) + "/" + std::to_string(stars));
  }
  int64_t GetServerTime() override { return serverTime; }
  int64_t GetDeviceTime() override { return deviceTime; }
  std::string GetRegionCode() override { return region; }
  bool IsNetworkReachable() override { return reachable; }
  bool AreSocialFeaturesActive() override { return socialActive; }
  std::string GetCountryCode() override { return country; }
  int32_t GetFriendCount() override { return friendCount; }
  int32_t GetClanMembership() override { return clanMembership; }
  bool IsInAGang() override { return inAGang; }
  void PostXpToGameCenter(int32_t xp) override { gameCenterXp.push_back(xp); }
  void StartEventRewardTask(const std::string& eventId) override { rewardTasks.push_back(eventId); }
  // The info is recorded even when no profile exists. The coins go to the current profile, and a
  // gift whose coins are missing or not an integer adds 0.
  void ApplyGift(const Json::Value& gift, const GiftGrantInfo& info) override {
    gifts.push_back(info);
    if (PlayerProfile* profile = PlayerProfile::Get()) {
      profile->GetInventory().AddCoins(gift.isMember("coins") && gift["coins"].isInt() ? gift["coins"].asInt() : 0);
    }
  }
  void TrackTimeLimitedEventAction(int32_t action, const LiveEvent* event, const RewardTrackingInfo* info,
                                   int32_t value, int32_t force) override {
    // Five fields separated by spaces, with "-" for a null event or info: action 2 on event "a"
    // without info, value 0 and force 1, reads "2 a - 0 1".
    tracking.push_back(std::to_string(action) + " " + (event != nullptr ? event->id : "-") + " " +
                       (info != nullptr ? std::to_string(info->bracket) : "-") + " " + std::to_string(value) + " " +
                       std::to_string(force));
  }
  void TrackEntryFeeSpent(const Json::Value& fee) override { feesTracked.push_back(fee); }
  int32_t GetTotalTransactions() override { return transactions; }
  int32_t GetLanguageIndex() override { return language; }
  int32_t SearchPattern(const std::string& pattern, const std::string& text) override {
    // Runs the real matcher, so patterns behave in the tests as they do in the game.
    return MatchPattern(pattern.c_str(), text.c_str(), static_cast<int>(text.size()));
  }

  // Result code and event by id; fill it before the load is answered, which for a held load may be
  // after the request.
  std::map<std::string, std::pair<int32_t, LiveEvent>> served;
  bool answerAtOnce = true;
  std::vector<std::pair<std::string, LoadDone>> heldLoads;
  std::vector<std::string> loads;
  std::vector<std::string> searches;
  // One code for both kinds of search; only the event lists differ.
  int32_t searchResult = kEventLoaded;
  std::vector<LiveEvent> searchResults;
  std::vector<LiveEvent> unstartedResults;
  std::vector<std::string> posts;
  // The two clocks stand still until a test moves them. They are far apart, so code that reads the
  // wrong one gets a clearly different time.
  int64_t serverTime = 1'000'000;
  int64_t deviceTime = 5'000'000;
  std::string region = "DE";
  bool reachable = true;
  bool socialActive = true;
  std::string country = "de";
  int32_t friendCount = -1;
  int32_t clanMembership = -1;
  bool inAGang = false;
  std::vector<int32_t> gameCenterXp;
  std::vector<std::string> rewardTasks;
  std::vector<GiftGrantInfo> gifts;
  std::vector<std::string> tracking;
  std::vector<Json::Value> feesTracked;
  int32_t transactions = 0;
  int32_t language = 0;
};

// A running event of the fixture service: started before and ending after the links' server time.
inline LiveEvent RunningEvent(const std::string& id, std::map<std::string, std::string> attributes = {}) {
  LiveEvent event;
  event.id = id;
  event.name = "Event " + id;
  event.description = "About " + id;
  // The suffix agrees with the default region above; a test that changes the region may need
  // another category.
  event.category = "dailyChallengeEvent_DE";
  // The window reaches 100'000 to either side of the default server time of 1'000'000. A test that
  // moves the clock further than that leaves it.
  event.start = 900'000;
  event.end = 1'100'000;
  // A fixed text that does not follow the clock: it still says started after the end has passed,
  // unless the test changes it.
  event.status = "started";
  event.attributes = std::move(attributes);
  return event;
}

}  // namespace kovo::profile::testing
