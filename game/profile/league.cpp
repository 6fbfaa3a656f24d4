/*
 * Follows the league's live events as a list of challenges whose front one is current, with points
 * measured as experience gained since joining. LeagueMgr is a state machine moved by Update: it
 * loads the front challenge's event, or searches for started events when the list is empty, and
 * OnCurrentEventLoaded then runs the challenge, drops it or goes on to the next. Races score only
 * in the running state, where LeagueChallenge::OnRaceEnd grants the reward brackets. Service
 * answers may come inside the call or much later, so the state is set before each request and a
 * late load answer is recognised by its serial.
 */
#include "game/profile/league.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"
#include "game/profile/player_profile.h"

namespace kovo::profile {

namespace {

LeagueMgr* g_league = nullptr;

// The state can come from a save, so a missing member or one that is not a number reads as 0.
double RealOf(const Json::Value& state, const char* key) {
  const Json::Value& value = state.isObject() && state.isMember(key) ? state[key] : Json::Value::nullSingleton();
  return value.isNumeric() ? value.asDouble() : 0.0;
}

int32_t ToInt(float value) {
  // Written as a negated test so that NaN gives 0 too.
  if (!(value > 0.0f)) return 0;
  // 2147483520 is the largest float below 2^31; from there on the result saturates, as casting
  // 2^31 or more to int32_t is undefined.
  return value >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

// From a save: only the state is known, and the event itself comes later through LoadCurrent.
// Anything but an object starts as an empty one, so the member lookups stay valid.
LeagueChallenge::LeagueChallenge(const EventDefinition& definitions, const Json::Value& state)
    : definitions_(definitions), state_(state.isObject() ? state : Json::Value(Json::objectValue)) {}

LeagueChallenge::LeagueChallenge(const EventDefinition& definitions, const LiveEvent& found)
    : definitions_(definitions), hasEvent_(true) {
  event_ = found;
  event_.status.clear();
  const double objective = definitions_.GetObjectiveValue(&event_);
  state_["currentLeagueEventId"] = found.id;
  state_["currentLeagueChallengeInitialScore"] = objective;
  state_["currentLeagueChallengeRewardedScore"] = objective;
  // The experience at joining is the zero point of the league points; it is clamped because it is
  // stored as an unsigned 32-bit number.
  state_["currentLeagueEventInitialScore"] =
      static_cast<Json::UInt>(std::clamp<int64_t>(definitions_.GetProfile().GetXp(), 0, UINT32_MAX));
}

std::string LeagueChallenge::GetEventId() const {
  const Json::Value& id = state_["currentLeagueEventId"];
  return id.isString() ? id.asString() : std::string();
}

// Joined at 1200 experience and now at 1500 gives 300; experience below the starting value gives
// 0.
int32_t LeagueChallenge::GetLeaguePoints() const {
  return ToInt(static_cast<float>(definitions_.GetProfile().GetXp()) -
               static_cast<float>(RealOf(state_, "currentLeagueEventInitialScore")));
}

int32_t LeagueChallenge::GetChallengeScore() const {
  if (!hasEvent_) return 0;
  const float score = definitions_.GetObjectiveValue(&event_) -
                      static_cast<float>(RealOf(state_, "currentLeagueChallengeInitialScore"));
  // Unlike the league points this may be negative. The lower bound, -2^31, is exact as a float and
  // still fits the cast.
  return score > 0.0f ? ToInt(score) : static_cast<int32_t>(std::max(score, -2147483648.0f));
}

// Negative both without an event (-1) and past the event's end; LeagueMgr tells the two apart by
// hasEvent_.
int32_t LeagueChallenge::GetTimeLeft() const {
  if (!hasEvent_) return -1;
  return static_cast<int32_t>(event_.end - definitions_.GetLinks().GetServerTime());
}

int32_t LeagueChallenge::GetTimeTotal() const { return hasEvent_ ? event_.end - event_.start : -1; }

Json::Value LeagueChallenge::GetRewards() const {
  Json::Value rewards(Json::arrayValue);
  // Missing brackets are left out, so a position in the result is not necessarily the bracket's
  // number.
  for (const Json::Value& bracket : brackets_) {
    if (!bracket.isNull()) rewards.append(bracket);
  }
  return rewards;
}

std::string LeagueChallenge::GetBannerImage() const {
  const std::string* banner = event_.FindAttribute("_bannerImage");
  return banner != nullptr ? *banner : std::string();
}

// Grants what lies between the score last rewarded and the present one. Joined at 1000, rewarded
// up to 1200 and now at 1500: gained is 500, rewarded is 200, the brackets are granted for 200 to
// 500, and 1500 is stored.
void LeagueChallenge::OnRaceEnd() {
  LiveOpsLinks& links = definitions_.GetLinks();
  if (!hasEvent_ || event_.end <= links.GetServerTime()) return;
  PlayerProfile& profile = definitions_.GetProfile();
  const float joined = static_cast<float>(RealOf(state_, "currentLeagueEventInitialScore"));
  const float xp = static_cast<float>(profile.GetXp());
  if (xp <= joined) return;
  const float gained = xp - joined;
  // Reported before the rewarded check, with the whole gain since joining and not just this race's
  // share.
  links.TrackTimeLimitedEventAction(kActionScored, &event_, nullptr, ToInt(gained), 0);
  // The stored rewarded score is the experience reached when the brackets were last granted; an
  // older save holding the objective's value reads as nothing granted yet.
  const float rewarded = std::max(0.0f, static_cast<float>(RealOf(state_, "currentLeagueChallengeRewardedScore")) - joined);
  if (gained <= rewarded) return;
  // Holds the grants and the new rewarded score together, so no save has the rewards without the
  // score that keeps them from being granted again.
  ProfileBatch batch(profile);
  if (leaderboard_) links.PostLeaderboardScore(*leaderboard_, gained, 0);
  for (int32_t i = 0; i < 3; ++i) {
    definitions_.GrantRewardBracket(&event_, brackets_[i], ToInt(rewarded), ToInt(gained), "STR_LEAGUE_CHALLENGE_REWARD",
                                    i + 1);
  }
  // Stored as absolute experience, joined plus gained, which is why reading it subtracts joined.
  state_["currentLeagueChallengeRewardedScore"] = static_cast<double>(joined) + static_cast<double>(gained);
  profile.MarkChanged("league");
}

// Callbacks hold a weak copy of self_ and not the bare pointer; once the manager is destroyed the
// lock fails and the answer is dropped.
LeagueMgr::LeagueMgr(const EventDefinition& definitions, TournamentLinks& links)
    : definitions_(definitions), links_(&links), self_(std::make_shared<LeagueMgr*>(this)) {
  g_league = this;
}

LeagueMgr::~LeagueMgr() {
  // A newer manager may have taken the place already, and it must stay registered when an older
  // one goes.
  if (g_league == this) g_league = nullptr;
}

LeagueMgr* LeagueMgr::Get() { return g_league; }

// Rank 3 and region code "eu" give "league3Event_eu", so after a change of rank the next search
// looks in another category.
std::string LeagueMgr::GetEventCategory() const {
  char text[48];
  std::snprintf(text, sizeof(text), "league%dEvent_", definitions_.GetProfile().GetInventory().GetLeagueRank());
  return text + definitions_.GetLinks().GetRegionCode();
}

void LeagueMgr::Restart() {
  // Set before the request: the answer can arrive inside SearchEvents and is accepted only in this
  // state.
  state_ = kSearching;
  kovo::log::Print("league: searching the started events of %s\n", GetEventCategory().c_str());
  std::weak_ptr<LeagueMgr*> self = self_;
  definitions_.GetLinks().SearchEvents(GetEventCategory(), "started",
                                       [self](int32_t result, const std::vector<LiveEvent>& events) {
                                         if (const auto alive = self.lock()) {
                                           (*alive)->OnStartedEventsLoaded(result, events);
                                         }
                                       });
}

void LeagueMgr::OnStartedEventsLoaded(int32_t result, const std::vector<LiveEvent>& events) {
  // An answer that comes after the state has moved on is ignored.
  if (state_ != kSearching) return;
  countdown_ = kSearchAgainMs;
  const bool success = result == kEventLoaded;
  if (success) {
    for (const LiveEvent& event : events) {
      if (!definitions_.IsForThisClient(&event)) continue;
      // An event already in the list keeps its challenge; a second one would measure the score
      // from a new starting point.
      const bool known = std::any_of(challenges_.begin(), challenges_.end(),
                                     [&](const auto& challenge) { return challenge->GetEventId() == event.id; });
      if (known) continue;
      state_ = kRunning;
      challenges_.push_back(std::make_unique<LeagueChallenge>(definitions_, event));
      links_->JoinEventGroup(event.groupId);
    }
  }
  // A search that brought events but nothing new still resumes the challenges already in the list.
  if (success && !events.empty() && !challenges_.empty()) {
    definitions_.GetProfile().MarkChanged("league");
    // A saved challenge that leads the list without its event loads it first: running without
    // one would only search again at the next frame.
    if (!challenges_.front()->hasEvent_) {
      LoadCurrent();
    } else {
      OnCurrentEventLoaded(true);
    }
    return;
  }
  state_ = kWaiting;
}

void LeagueMgr::LoadCurrent() {
  state_ = kLoadingCurrent;
  LeagueChallenge* first = challenges_.front().get();
  // Until the answer comes the event holds nothing but its id, and loaded_ stays false so that its
  // empty status is not taken for an ended event.
  first->event_ = LiveEvent();
  first->event_.id = first->GetEventId();
  first->hasEvent_ = true;
  first->loaded_ = false;
  // Each load, Load and Reset raise the serial. If load 5 is still under way when the serial
  // becomes 6, its answer is dropped. Comparing the pointer alone would not do, since a new
  // challenge could get the same address; first is used only after both checks.
  const int32_t serial = ++loadSerial_;
  std::weak_ptr<LeagueMgr*> self = self_;
  definitions_.GetLinks().LoadEvent(first->event_.id, [self, serial, first](int32_t result, const LiveEvent& loaded) {
    const auto alive = self.lock();
    if (alive == nullptr) return;
    LeagueMgr& league = **alive;
    if (league.loadSerial_ != serial || league.challenges_.empty() || league.challenges_.front().get() != first) return;
    if (result == kEventLoaded) {
      first->event_ = loaded;
      first->loaded_ = true;
    }
    league.OnCurrentEventLoaded(result == kEventLoaded);
  });
}

// Handles three cases: an ended event is removed and its reward claimed, a usable one starts
// running, and a failed load is either retried or dropped, depending on the network.
void LeagueMgr::OnCurrentEventLoaded(bool success) {
  if (challenges_.empty()) return;
  LeagueChallenge& first = *challenges_.front();
  if (success && first.hasEvent_ && first.loaded_ && first.event_.status != "started") {
    // The points and the id are taken before the erase, which destroys the challenge that first
    // refers to.
    lastLeaguePoints_ = first.GetLeaguePoints();
    const std::string id = first.GetEventId();
    challenges_.erase(challenges_.begin());
    // The ended challenge is gone from the saved list too.
    definitions_.GetProfile().MarkChanged("league");
    definitions_.GetLinks().StartEventRewardTask(id);
    // With no challenge left the search starts now, whatever becomes of the reward's claim (one
    // refused as granted before never reports back).
    if (challenges_.empty()) {
      Restart();
    } else {
      LoadCurrent();
    }
    return;
  }
  if (success) {
    state_ = kRunning;
    if (first.event_.hasTournament) first.leaderboard_ = first.event_.tournamentName;
    static const char* const kBrackets[] = {"_RewardBracket1", "_RewardBracket2", "_RewardBracket3"};
    // Parsed once here, so that OnRaceEnd can grant from the stored brackets after each race.
    for (int32_t i = 0; i < 3; ++i) first.brackets_[i] = EventDefinition::ParsedAttribute(&first.event_, kBrackets[i]);
    return;
  }
  // Without a network the failure says nothing about the event, so the challenge is kept and tried
  // again.
  if (!definitions_.GetLinks().IsNetworkReachable()) {
    if (first.hasEvent_) {
      reloadNextFrame_ = true;
      return;
    }
    // With the countdown at 0, the next Update with a positive time step searches again.
    countdown_ = 0;
    state_ = kWaiting;
    return;
  }
  // The network is there and the event still did not load, so its challenge is given up. Those
  // behind it wait for the search that follows the countdown.
  challenges_.erase(challenges_.begin());
  definitions_.GetProfile().MarkChanged("league");
  countdown_ = kDroppedEventMs;
  state_ = kWaiting;
}

void LeagueMgr::Update(int32_t dtMs) {
  const uint32_t dt = static_cast<uint32_t>(std::max(dtMs, 0));
  if (reloadNextFrame_) {
    reloadNextFrame_ = false;
    if (!challenges_.empty()) {
      const int32_t state = state_;
      LoadCurrent();
      // An answer that came inside LoadCurrent has already moved the state, and that stands;
      // otherwise the state from before the reload is put back.
      if (state_ == kLoadingCurrent) state_ = state;
    }
  }
  switch (state_) {
    case kWaiting:
      // Compared before subtracting because the values are unsigned: 10 ms left and a step of 16
      // must start the search, not wrap around.
      if (countdown_ >= dt) {
        countdown_ -= dt;
      } else {
        Restart();
      }
      return;
    case kRunning:
      if (challenges_.empty()) {
        Restart();
      } else if (challenges_.front()->GetTimeLeft() < 0) {
        if (challenges_.front()->hasEvent_) {
          // Past its end the event is loaded again to learn its status; OnCurrentEventLoaded
          // removes it only once that is no longer "started".
          LoadCurrent();
        } else {
          Restart();
        }
      }
      return;
    case kStart:
      // Nothing is requested before the online profile is there; the wait is checked on each
      // Update but logged once.
      if (!links_->IsStandardProfileLoaded()) {
        if (!waitLogged_) kovo::log::Print("league: %s waits for the player's online profile\n", GetEventCategory().c_str());
        waitLogged_ = true;
        return;
      }
      // This answer only fills unstarted_ and leaves the state alone, so the search or load below
      // need not wait for it.
      definitions_.GetLinks().SearchEvents(
          GetEventCategory(), "unstarted", [self = std::weak_ptr<LeagueMgr*>(self_)](int32_t result, const std::vector<LiveEvent>& events) {
            const std::shared_ptr<LeagueMgr*> alive = self.lock();
            if (result == kEventLoaded && alive && *alive != nullptr) (*alive)->unstarted_ = events;
          });
      if (challenges_.empty()) {
        Restart();
      } else {
        LoadCurrent();
      }
      return;
    default:
      return;
  }
}

void LeagueMgr::OnRaceEnd() {
  // A race finished in another state is not lost: points come from total experience, so the next
  // scored race of the same challenge includes it.
  if (state_ != kRunning) return;
  if (challenges_.empty()) {
    Restart();
    return;
  }
  LeagueChallenge& first = *challenges_.front();
  if (first.GetTimeLeft() >= 0) {
    first.OnRaceEnd();
  } else if (first.hasEvent_) {
    LoadCurrent();
  } else {
    challenges_.erase(challenges_.begin());
    Restart();
  }
}

// While starting, searching or loading, the last known value is returned, so a save made then
// keeps the points instead of writing 0.
int32_t LeagueMgr::GetCurrentLeaguePoints() {
  if (state_ == kWaiting) currentLeaguePoints_ = 0;
  if (state_ == kRunning && !challenges_.empty()) currentLeaguePoints_ = challenges_.front()->GetLeaguePoints();
  return currentLeaguePoints_;
}

void LeagueMgr::Save(Json::Value& document) {
  Json::Value league(Json::objectValue);
  if (!challenges_.empty()) {
    // The first challenge's members go straight into "_league", beside the points; only the others
    // are nested, under "additionalLeagues". It is a copy, so the members added here stay out of
    // the challenge's own state.
    league = challenges_.front()->GetState();
    if (challenges_.size() > 1) {
      Json::Value& more = league["additionalLeagues"] = Json::Value(Json::arrayValue);
      for (size_t i = 1; i < challenges_.size(); ++i) more.append(challenges_[i]->GetState());
    }
  }
  league["currentLeaguePoints"] = GetCurrentLeaguePoints();
  league["lastLeaguePoints"] = lastLeaguePoints_;
  document["_league"] = league;
}

void LeagueMgr::Load(const Json::Value& value) {
  state_ = kStart;
  challenges_.clear();
  reloadNextFrame_ = false;
  // Answers to loads requested before this point no longer match and are dropped.
  ++loadSerial_;
  const bool object = value.isObject();
  currentLeaguePoints_ = object ? ReadSaturatedInt(value.get("currentLeaguePoints", Json::Value())) : 0;
  // Restored so that "league_points_week" sees the last event's points after a restart.
  lastLeaguePoints_ = object ? ReadSaturatedInt(value.get("lastLeaguePoints", Json::Value())) : 0;
  // Without an event id there is no challenge to restore, but the points read above are kept.
  if (!object || !value.isMember("currentLeagueEventId")) return;
  Json::Value first = value;
  const Json::Value more = value.get("additionalLeagues", Json::Value());
  challenges_.push_back(std::make_unique<LeagueChallenge>(definitions_, first));
  if (more.isArray() && !more.empty()) {
    // Left inside the first state, the old list would be written again by Save even after its
    // challenges had ended.
    challenges_.front()->GetState().removeMember("additionalLeagues");
    for (const Json::Value& state : more) challenges_.push_back(std::make_unique<LeagueChallenge>(definitions_, state));
  }
}

void LeagueMgr::Reset() {
  challenges_.clear();
  ++loadSerial_;
  reloadNextFrame_ = false;
  // Searches right away, without the wait for the online profile that the start state has.
  Restart();
}

// The getters by index accept one without a challenge and answer with -1, 0, null or an empty
// value.
int32_t LeagueMgr::GetLeagueEventTimeLeft(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? challenge->GetTimeLeft() : -1;
}
int32_t LeagueMgr::GetLeagueEventTimeTotal(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? challenge->GetTimeTotal() : -1;
}
const LiveEvent* LeagueMgr::GetLeagueEvent(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? &challenge->GetEvent() : nullptr;
}
std::optional<std::string> LeagueMgr::GetLeagueTournament(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  if (challenge == nullptr || !challenge->GetEvent().hasTournament) return std::nullopt;
  return challenge->GetEvent().tournamentName;
}
std::string LeagueMgr::GetChallengeName(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? definitions_.GetName(&challenge->GetEvent()) : std::string();
}
// Only the current challenge, and only while running, has a description; otherwise the text is
// empty.
std::string LeagueMgr::GetChallengeDescription(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return index == 0 && state_ == kRunning && challenge != nullptr ? definitions_.GetDescription(&challenge->GetEvent())
                                                                  : std::string();
}
std::string LeagueMgr::GetChallengeLongDescription(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return index == 0 && state_ == kRunning && challenge != nullptr
             ? definitions_.GetLongDescription(&challenge->GetEvent())
             : std::string();
}
std::string LeagueMgr::GetCurrentEventId(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? challenge->GetEventId() : std::string();
}
std::string LeagueMgr::GetCurrentLeagueEventCategory(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? challenge->GetEvent().category : std::string();
}
std::string LeagueMgr::GetBannerImage(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? challenge->GetBannerImage() : std::string();
}
Json::Value LeagueMgr::GetRewards(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  // No challenge gives a null value, while a challenge without brackets gives an empty array.
  return challenge != nullptr ? challenge->GetRewards() : Json::Value();
}
int32_t LeagueMgr::GetCurrentChallengeScore(size_t index) const {
  const LeagueChallenge* challenge = At(index);
  return challenge != nullptr ? challenge->GetChallengeScore() : 0;
}
std::optional<std::string> LeagueMgr::GetLeagueLeaderboard() const {
  const LeagueChallenge* challenge = At(0);
  return challenge != nullptr ? challenge->GetLeaderboard() : std::nullopt;
}

}  // namespace kovo::profile
