/*
 * Finds the running weekly event, remembers the objective value its progress started from, and
 * posts the gain after races. Update launches a single search once the standard profile is loaded,
 * OnEventsLoaded keeps the first event found or gives up, and OnRaceEnd compares that event with
 * the saved progress. The queries read the same state and answer with an empty name, -1 or no
 * prizes until it is kReady.
 */
#include "game/profile/weekly_challenges.h"

#include <json/writer.h>

#include "game/profile/player_profile.h"

namespace kovo::profile {

namespace {

WeeklyChallengesMgr* g_weekly = nullptr;

// A gift's value as text: a text as it is, anything else in compact JSON.
std::string ValueText(const Json::Value& value) {
  // Written as JSON, a string would gain quotes, so it bypasses the writer.
  if (value.isString()) return value.asString();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

}  // namespace

WeeklyChallengesMgr::WeeklyChallengesMgr(const EventDefinition& definitions, TournamentLinks& links)
    : definitions_(definitions), links_(&links), self_(std::make_shared<WeeklyChallengesMgr*>(this)) {
  g_weekly = this;
}

WeeklyChallengesMgr::~WeeklyChallengesMgr() {
  // A newer manager may have taken over the global pointer, so only its present holder clears it.
  if (g_weekly == this) g_weekly = nullptr;
}

WeeklyChallengesMgr* WeeklyChallengesMgr::Get() { return g_weekly; }

void WeeklyChallengesMgr::Update(int32_t) {
  if (state_ != kStart || !links_->IsStandardProfileLoaded()) return;
  // Set before the search, so that an answer delivered inside SearchEvents already passes the
  // kSearching test and later updates do not search again. The callback holds a weak reference: an
  // answer that arrives after the manager's destruction is dropped.
  state_ = kSearching;
  std::weak_ptr<WeeklyChallengesMgr*> self = self_;
  definitions_.GetLinks().SearchEvents(kCategory, "started",
                                       [self](int32_t result, const std::vector<LiveEvent>& events) {
                                         if (const auto alive = self.lock()) (*alive)->OnEventsLoaded(result, events);
                                       });
}

void WeeklyChallengesMgr::OnEventsLoaded(int32_t result, const std::vector<LiveEvent>& events) {
  if (state_ != kSearching) return;
  if (result != kEventLoaded || events.empty()) {
    state_ = kNone;
    return;
  }
  state_ = kReady;
  event_ = events.front();
  if (event_.hasTournament) leaderboard_ = event_.tournamentName;
}

void WeeklyChallengesMgr::OnRaceEnd() {
  if (state_ != kReady) return;
  // Membership is tested first because operator[] on a non-const value would insert a null member.
  const Json::Value& id = saved_.isObject() && saved_.isMember("currentChallengeId") ? saved_["currentChallengeId"]
                                                                                     : Json::Value::nullSingleton();
  const float objective = definitions_.GetObjectiveValue(&event_);
  // The saved id compared as text: an id saved as a number still names its event.
  const bool same = (id.isString() || id.isInt64() || id.isUInt64()) && id.asString() == event_.id;
  // The first race of a new event only stores the baseline and posts nothing. With 120 stored
  // here, a later race that ends at 150 posts 30.
  if (!same) {
    if (!saved_.isObject()) saved_ = Json::Value(Json::objectValue);
    saved_["currentChallengeId"] = event_.id;
    saved_["currentChallengeInitialScore"] = static_cast<double>(objective);
    definitions_.GetProfile().MarkChanged("weeklyChallenges");
    return;
  }
  if (!leaderboard_) return;
  const Json::Value& initial = saved_["currentChallengeInitialScore"];
  const float start = initial.isNumeric() ? initial.asFloat() : 0.0f;
  definitions_.GetLinks().PostLeaderboardScore(*leaderboard_, objective - start, 0);
}

void WeeklyChallengesMgr::Save(Json::Value& document) const {
  if (saved_.isObject() && !saved_.empty()) document["_weeklyChallenges"] = saved_;
}

std::string WeeklyChallengesMgr::GetChallengeName() const { return state_ == kReady ? event_.name : std::string(); }

int32_t WeeklyChallengesMgr::GetChallengeTimeLeft() const {
  if (state_ != kReady) return -1;
  return static_cast<int32_t>(event_.end - definitions_.GetLinks().GetServerTime());
}

void WeeklyChallengesMgr::GetPrizesForPosition(uint32_t position, std::vector<TournamentPrize>* prizes) const {
  if (state_ != kReady || !event_.hasTournament) return;
  for (const AwardBracket& bracket : event_.awardBrackets) {
    // Both ends belong to the bracket: 1 to 10 holds position 10. Overlapping brackets each add
    // their gifts, and the caller's list is appended to, not cleared.
    if (bracket.first > position || position > bracket.last) continue;
    for (const auto& [name, value] : bracket.gifts) {
      TournamentPrize prize;
      prize.amount = ValueText(value);
      prize.currency = name;
      prizes->push_back(std::move(prize));
    }
  }
}

}  // namespace kovo::profile
