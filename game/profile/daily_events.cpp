/*
 * Runs timed events from discovery to their end: a paced search finds them, they are sorted into
 * active, purchasable and restricted lists, and the score gained since joining is posted and
 * rewarded. DailyEventMgr owns the lists and moves events between them, while each DailyEvent
 * keeps its own score baselines and load state. Running events are scored from OnRaceEnd; the
 * manager's Update handles retries, searches and events whose time is up, which are reloaded for
 * their final status. Load must come before Update has any effect. Answers from the service reach
 * both classes through weak handles, so a late one finds no destroyed object.
 */
#include "game/profile/daily_events.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/log.h"
#include "game/profile/player_profile.h"

namespace kovo::profile {

namespace {

DailyEventMgr* g_events = nullptr;

const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() && object.isMember(key) ? object[key] : kNull;
}

double RealOf(const Json::Value& value) {
  return value.isNumeric() && std::isfinite(value.asDouble()) ? value.asDouble() : 0.0;
}

int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Drops the fraction towards zero and clamps, since casting a double outside the int range is
// undefined: 7.9 gives 7, -7.9 gives -7, 1e12 gives 2147483647. NaN is handled first because
// clamping would let it through.
int32_t TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(
      std::clamp(std::trunc(value), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

constexpr const char* kBracketKeys[3] = {"_RewardBracket1", "_RewardBracket2", "_RewardBracket3"};

}  // namespace

// Accepts a whole amount from 0 to INT32_MAX, written as a number or as plain digits; signs,
// spaces and fractions are refused. On failure the amount is left untouched.
bool ReadFeeAmount(const Json::Value& value, int32_t* amount) {
  if (value.isString()) {
    const std::string text = value.asString();
    // INT32_MAX has ten digits, so ten are enough and cannot overflow the 64-bit sum. "2147483648"
    // passes here and is refused by the range check after the loop.
    if (text.empty() || text.size() > 10) return false;
    int64_t number = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + (c - '0');
    }
    if (number > INT32_MAX) return false;
    *amount = static_cast<int32_t>(number);
    return true;
  }
  if (value.isIntegral() && !value.isBool() && value.isInt64() && value.asInt64() >= 0 &&
      value.asInt64() <= INT32_MAX) {
    *amount = static_cast<int32_t>(value.asInt64());
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

DailyEvent::DailyEvent(const EventDefinition& definitions, const Json::Value& saved)
    : definitions_(definitions), self_(std::make_shared<DailyEvent*>(this)) {
  // The saved object is taken over whole and the members used here are then rewritten with the
  // expected types, so a missing or mistyped score becomes 0.
  state_ = saved.isObject() ? saved : Json::Value(Json::objectValue);
  const Json::Value& id = MemberOf(state_, "currentLeagueEventId");
  event_.id = id.isString() ? id.asString() : std::string();
  state_["currentLeagueEventId"] = event_.id;
  state_["currentLeagueChallengeInitialScore"] = RealOf(MemberOf(state_, "currentLeagueChallengeInitialScore"));
  state_["currentLeagueChallengeRewardedScore"] = RealOf(MemberOf(state_, "currentLeagueChallengeRewardedScore"));
  // Comes last because the answer may arrive within the call and would then work on the state set
  // above. The saved state holds the id and scores; times, status and brackets come from this
  // load.
  StartLoad();
}

DailyEvent::DailyEvent(const EventDefinition& definitions, const LiveEvent& found)
    : definitions_(definitions), event_(found), self_(std::make_shared<DailyEvent*>(this)) {
  if (event_.hasTournament) leaderboard_ = event_.tournamentName;
  state_["currentLeagueEventId"] = found.id;
  // The search already delivered the whole event, so no load is needed; the score starts from the
  // objective's present value.
  StartChallenge();
  ParseBrackets();
  loadState_ = kLoaded;
}

// Callbacks hold a weak reference to this cell. Clearing it also covers a callback that has
// already locked the cell when the event goes away.
DailyEvent::~DailyEvent() { *self_ = nullptr; }

void DailyEvent::ParseBrackets() {
  for (int i = 0; i < 3; ++i) brackets_[i] = EventDefinition::ParsedAttribute(&event_, kBracketKeys[i]);
}

void DailyEvent::StartLoad() {
  loadState_ = kLoading;
  retryWaiting_ = false;
  const std::weak_ptr<DailyEvent*> weak = self_;
  definitions_.GetLinks().LoadEvent(event_.id, [weak](int32_t result, const LiveEvent& loaded) {
    const std::shared_ptr<DailyEvent*> self = weak.lock();
    if (self && *self != nullptr) (*self)->OnEventLoaded(result, loaded);
  });
}

void DailyEvent::Backoff(bool untilReachable) {
  waitForNetwork_ = untilReachable;
  // Each pause doubles the one before until it reaches kLastRetrySeconds. Zero means no pause is
  // in force, so the series begins at kFirstRetrySeconds; a successful load of a running event
  // sets it back to zero.
  retrySeconds_ = retrySeconds_ == 0 ? kFirstRetrySeconds : std::min(retrySeconds_ * 2, kLastRetrySeconds);
  retryAt_ = definitions_.GetLinks().GetDeviceTime() + retrySeconds_;
  retryWaiting_ = true;
}

void DailyEvent::RetryIfDue() {
  if (finished_ || loadState_ == kLoading || !retryWaiting_) return;
  LiveOpsLinks& links = definitions_.GetLinks();
  // A pause caused by a lost network ends as soon as the network is back; any other runs its full
  // time.
  if ((waitForNetwork_ && links.IsNetworkReachable()) || links.GetDeviceTime() >= retryAt_) StartLoad();
}

void DailyEvent::OnEventLoaded(int32_t result, const LiveEvent& loaded) {
  if (finished_) return;
  LiveOpsLinks& links = definitions_.GetLinks();
  if (result == kEventLoaded) {
    loadState_ = kLoaded;
    // The loaded event replaces event_ entirely, so the id is set aside in case the answer carries
    // none. Later loads and the saved state depend on it.
    const std::string id = event_.id;
    event_ = loaded;
    if (event_.id.empty()) event_.id = id;
    if (event_.status == "started") {
      if (event_.hasTournament) leaderboard_ = event_.tournamentName;
      ParseBrackets();
      // Still running by the service while its end has passed here: ask again after a pause.
      if (GetDailyEventTimeLeft() < 1) {
        Backoff(false);
      } else {
        retrySeconds_ = 0;
        retryWaiting_ = false;
      }
      return;
    }
    kovo::log::Print("daily events: %s has ended (%s); its reward task starts\n", event_.id.c_str(),
                     event_.status.c_str());
    // Any status other than "started" counts as ended here. Once finished, the event is left out
    // of the save and ignores further updates and answers.
    links.StartEventRewardTask(event_.id);
    finished_ = true;
    return;
  }
  loadState_ = kLoadError;
  // Without a network the failure says nothing about the event, so it is tried again; with one,
  // the event is dropped.
  if (!links.IsNetworkReachable()) {
    Backoff(true);
    return;
  }
  kovo::log::Print("daily events: %s could not be loaded (%d); it is dropped\n", event_.id.c_str(), result);
  finished_ = true;
  definitions_.GetProfile().MarkChanged("dailyEvents");
}

int32_t DailyEvent::GetDailyEventTimeLeft() const {
  return Saturate(static_cast<int64_t>(event_.end) - definitions_.GetLinks().GetServerTime());
}

int32_t DailyEvent::GetDailyEventTimeTotal() const { return Saturate(static_cast<int64_t>(event_.end) - event_.start); }

std::optional<std::string> DailyEvent::GetDailyEventTournament() const {
  if (!event_.hasTournament) return std::nullopt;
  return event_.tournamentName;
}

Json::Value DailyEvent::GetRewards() const {
  Json::Value rewards(Json::arrayValue);
  for (const Json::Value& bracket : brackets_) {
    // Missing brackets are left out, so an index in the result need not match the bracket's
    // number.
    if (!bracket.isNull()) rewards.append(bracket);
  }
  return rewards;
}

int32_t DailyEvent::GetCurrentChallengeScore() const {
  return TruncateToInt(static_cast<float>(definitions_.GetObjectiveValue(&event_) -
                                          RealOf(MemberOf(state_, "currentLeagueChallengeInitialScore"))));
}

std::string DailyEvent::GetBannerImage() const {
  const std::string* banner = event_.FindAttribute("_bannerImage");
  return banner != nullptr ? *banner : std::string();
}

// Sets both scores to the objective's present value, so score and rewarded part start at zero. It
// runs when an event is found, bought or freed of its restrictions, so progress made before
// joining does not count.
void DailyEvent::StartChallenge() {
  const double initial = definitions_.GetObjectiveValue(&event_);
  state_["currentLeagueChallengeInitialScore"] = initial;
  state_["currentLeagueChallengeRewardedScore"] = initial;
}

void DailyEvent::Update() {
  if (finished_) return;
  if (GetDailyEventTimeLeft() > 0) {
    const double initial = RealOf(MemberOf(state_, "currentLeagueChallengeInitialScore"));
    const double rewarded = RealOf(MemberOf(state_, "currentLeagueChallengeRewardedScore"));
    const double current = definitions_.GetObjectiveValue(&event_);
    if (current <= initial) return;
    // Both figures are relative to the start. With initial 100, rewarded 140 and current 175, diff
    // is 75 and done is 40, and the brackets are judged on the step from 40 to 75.
    const float diff = static_cast<float>(current - initial);
    const float done = static_cast<float>(rewarded - initial);
    // Written as a negation so that a NaN score also returns here.
    if (!(diff > done)) return;
    const int32_t scored = TruncateToInt(diff);
    LiveOpsLinks& links = definitions_.GetLinks();
    PlayerProfile& profile = definitions_.GetProfile();
    // The rewarded score and the brackets it pays are kept by one save: a restart never pays a
    // bracket twice.
    ProfileBatch batch(profile);
    links.TrackTimeLimitedEventAction(kActionScored, &event_, nullptr, scored, 0);
    if (leaderboard_) links.PostLeaderboardScore(*leaderboard_, diff, 0);
    // The amount already rewarded was copied into done above, so the brackets below still see the
    // old figure.
    state_["currentLeagueChallengeRewardedScore"] = current;
    for (int32_t b = 0; b < 3; ++b) {
      definitions_.GrantRewardBracket(&event_, brackets_[b], TruncateToInt(done), scored, "STR_DAILY_CHALLENGE_REWARD",
                                      b + 1);
    }
    profile.MarkChanged("dailyEvents");
    return;
  }
  // Ended: reload to learn the final status, one load at a time and paced.
  if (loadState_ == kLoading) return;
  // A reload may have found the event still "started" although its end has passed here, or the
  // network gone; the next load then waits for the pause.
  if (retryWaiting_) {
    RetryIfDue();
    return;
  }
  StartLoad();
}

// ---------------------------------------------------------------------------------------------

DailyEventMgr::DailyEventMgr(const EventDefinition& definitions)
    : definitions_(definitions), self_(std::make_shared<DailyEventMgr*>(this)) {
  g_events = this;
}

DailyEventMgr::~DailyEventMgr() {
  *self_ = nullptr;
  if (g_events == this) g_events = nullptr;
}

DailyEventMgr* DailyEventMgr::Get() { return g_events; }

void DailyEventMgr::Load(const Json::Value& saved) {
  // Lets Update run, even when nothing was saved and the list stays empty.
  state_ = 1;
  active_.clear();
  purchasable_.clear();
  restricted_.clear();
  if (!saved.isArray()) return;
  for (Json::ArrayIndex i = 0; i < saved.size(); ++i) {
    active_.push_back(std::make_unique<DailyEvent>(definitions_, saved[i]));
  }
  kovo::log::Print("daily events: %u saved events loading\n", saved.size());
}

void DailyEventMgr::Save(Json::Value& document) const {
  for (const auto& event : active_) {
    // Appending creates the array on first use, so a document without unfinished active events
    // gets no "_dailyEvents" member. The purchasable and restricted lists are not saved; a later
    // search can find those events again.
    if (!event->IsFinished()) document["_dailyEvents"].append(event->GetState());
  }
}

// The first loaded, unfinished active event with a category decides which category is searched;
// otherwise it is built from the region code.
std::string DailyEventMgr::GetEventCategory() const {
  for (const auto& event : active_) {
    if (!event->IsLoading() && !event->IsFinished() && !event->GetDailyEventCategory().empty()) {
      return event->GetDailyEventCategory();
    }
  }
  return kCategoryPrefix + definitions_.GetLinks().GetRegionCode();
}

// Finished events stay in the active list, so a search that still returns one does not add it a
// second time.
bool DailyEventMgr::IsListed(const std::string& id) const {
  for (const auto* list : {&active_, &purchasable_, &restricted_}) {
    for (const auto& event : *list) {
      if (event->GetDailyEventId() == id) return true;
    }
  }
  return false;
}

void DailyEventMgr::Update(int32_t) {
  if (state_ != 1) return;
  for (const auto& event : active_) event->RetryIfDue();
  for (const auto& event : active_) {
    // One load under way holds up everything below, so the search category and the duplicate check
    // rest on loaded events.
    if (event->IsLoading()) return;
  }
  LiveOpsLinks& links = definitions_.GetLinks();
  const int64_t now = links.GetDeviceTime();
  const int64_t since = now - lastSearch_;
  // The negative side matters when the device clock is set back: otherwise no search would start
  // until the clock had caught up with lastSearch_.
  if ((since > kSearchSeconds || since < -kSearchSeconds) && !searchPending_) {
    const std::string category = GetEventCategory();
    lastSearch_ = now;
    // Set before the request, because an answer arriving within the call clears it. It follows the
    // "started" search alone.
    searchPending_ = true;
    kovo::log::Print("daily events: searching the events of %s\n", category.c_str());
    const std::weak_ptr<DailyEventMgr*> weak = self_;
    links.SearchEvents(category, "started", [weak](int32_t result, const std::vector<LiveEvent>& events) {
      const std::shared_ptr<DailyEventMgr*> self = weak.lock();
      if (self && *self != nullptr) (*self)->OnStartedSearchLoaded(result, events);
    });
    links.SearchEvents(category, "unstarted", [weak](int32_t result, const std::vector<LiveEvent>& events) {
      const std::shared_ptr<DailyEventMgr*> self = weak.lock();
      if (result == kEventLoaded && self && *self != nullptr) (*self)->unstarted_ = events;
    });
  } else {
    ReevaluateRestricted();
  }
  // The list may grow while events update (a load answering at once adds nothing, but stay safe).
  for (size_t i = 0; i < active_.size(); ++i) {
    DailyEvent& event = *active_[i];
    // Running events are left to OnRaceEnd; this pass takes those whose time is up and leads them
    // to a reload.
    if (!event.IsLoading() && !event.IsFinished() && event.GetDailyEventTimeLeft() < 1) event.Update();
  }
}

void DailyEventMgr::OnStartedSearchLoaded(int32_t result, const std::vector<LiveEvent>& events) {
  // Cleared before the result is checked, so a failed search does not block the next one.
  searchPending_ = false;
  if (result != kEventLoaded) {
    kovo::log::Print("daily events: the search found nothing (%d)\n", result);
    return;
  }
  for (const LiveEvent& found : events) {
    if (!definitions_.IsForThisClient(&found) || IsListed(found.id)) continue;
    auto event = std::make_unique<DailyEvent>(definitions_, found);
    // Restrictions are tested before the fee, so a restricted event with a fee is not offered for
    // purchase until its restrictions are met.
    if (!definitions_.GetFailedRestrictions(&found).isNull()) {
      restricted_.push_back(std::move(event));
    } else if (event->GetEntryFee().isNull()) {
      active_.push_back(std::move(event));
      definitions_.GetProfile().MarkChanged("dailyEvents");
    } else {
      purchasable_.push_back(std::move(event));
    }
  }
}

void DailyEventMgr::ReevaluateRestricted() {
  for (size_t i = 0; i < restricted_.size();) {
    if (!restricted_[i]->GetFailedRestrictions().isNull()) {
      // The index moves on only past an event that stays; after an erase the next event has slid
      // into the same place.
      ++i;
      continue;
    }
    std::unique_ptr<DailyEvent> event = std::move(restricted_[i]);
    restricted_.erase(restricted_.begin() + static_cast<std::ptrdiff_t>(i));
    if (event->GetEntryFee().isNull()) {
      // The baseline taken at discovery is replaced, so progress made while restricted does not
      // count. An event with a fee gets its baseline in PurchaseEvent instead.
      event->StartChallenge();
      active_.push_back(std::move(event));
      definitions_.GetProfile().MarkChanged("dailyEvents");
    } else {
      purchasable_.push_back(std::move(event));
    }
  }
}

void DailyEventMgr::OnRaceEnd() {
  // Done before scoring: an event freed by this race starts from the value after it, so the update
  // that follows finds no gain to reward.
  ReevaluateRestricted();
  for (size_t i = 0; i < active_.size(); ++i) active_[i]->Update();
}

bool DailyEventMgr::PurchaseEvent(DailyEvent* event) {
  // The pointer is compared, not followed, until it is found in the list, so null or an event from
  // another list just returns false.
  const auto found = std::find_if(purchasable_.begin(), purchasable_.end(),
                                  [event](const std::unique_ptr<DailyEvent>& listed) { return listed.get() == event; });
  if (found == purchasable_.end()) return false;
  const Json::Value fee = event->GetEntryFee();
  PlayerProfile& profile = definitions_.GetProfile();
  PlayerInventory& inventory = profile.GetInventory();
  ProfileBatch batch(profile);
  bool paid = false;
  int32_t amount = 0;
  // Coins, then cash, then energy are tried, and the first that can be consumed pays the whole
  // fee. With 500 coins or 5 cash asked and too few coins, the cash is tried.
  if (!paid && fee.isObject() && fee.isMember("coins") && ReadFeeAmount(fee["coins"], &amount)) {
    paid = inventory.ConsumeCoins(amount);
  }
  if (!paid && fee.isObject() && fee.isMember("cash") && ReadFeeAmount(fee["cash"], &amount)) {
    paid = inventory.ConsumeCash(amount);
  }
  if (!paid && fee.isObject() && fee.isMember("energy") && ReadFeeAmount(fee["energy"], &amount)) {
    paid = inventory.ConsumeEnergy(amount);
  }
  if (!paid) return false;
  definitions_.GetLinks().TrackEntryFeeSpent(fee);
  event->StartChallenge();
  // Moving the owning pointer leaves the event at its address, so the caller's pointer stays
  // valid. The emptied slot is erased afterwards, as found refers to it.
  active_.push_back(std::move(*found));
  purchasable_.erase(found);
  profile.MarkChanged("dailyEvents");
  return true;
}

}  // namespace kovo::profile
