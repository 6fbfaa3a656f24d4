/*
 * Carries a claim from a pending mark in the player's profile to the granted gifts. Claim marks
 * the event id and asks for the event's fields, and the answer puts a task into the pool; the
 * task's Run makes the request and parses the text, and its OnComplete hands the task back to
 * Finish. Finish lets the result code and the grant ledger decide whether the pending award is
 * failed, dropped or granted. The task and the load callback both hold a plain pointer to the
 * claims, so each has its own way to learn that the claims are gone.
 */
#include "game/online/tournament_reward.h"

#include <cstdio>

#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

constexpr int kMaxAnswerNesting = 16;
using profile::GrantLedger;

// A missing member, text such as "12" or a number beyond the int range gives 0, so asInt is not
// called on a value it would throw on.
int32_t ReadInt32(const Json::Value& value) { return value.isInt() ? value.asInt() : 0; }

// A gift's value is text; a service that writes it as a JSON integer means the same decimal text.
std::string GiftValueText(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isInt64()) return std::to_string(value.asInt64());
  // Null, a boolean or a fraction such as 2.5 gives empty text; the integer 250 gives "250".
  return std::string();
}

}  // namespace

// The claims pointer is not owned and may be cleared later. The event's fields travel with the
// task, so granting needs no second load.
TournamentRewardTask::TournamentRewardTask(TournamentRewardClaims* claims, std::string eventId,
                                           TournamentEventInfo event, AwardRequest request,
                                           std::unique_ptr<TournamentRewardListener> listener)
    : claims_(claims),
      eventId_(std::move(eventId)),
      event_(std::move(event)),
      request_(std::move(request)),
      listener_(std::move(listener)) {}

void TournamentRewardTask::Run() {
  // Without a request the result code keeps its initial -1, which Finish treats as a failed claim.
  if (!request_) return;
  std::string answer;
  resultCode_ = request_(eventId_, answer);
  if (resultCode_ == 0) ReadAnswer(answer);
}

bool TournamentRewardTask::ReadAnswer(const std::string& answer) {
  Json::Value parsed;
  if (!zkwebtools::ParseJsonText(answer.data(), answer.data() + answer.size(), &parsed, kMaxAnswerNesting)) return false;
  // An empty array becomes the null value, which the object check then refuses; indexing it at 0
  // would add an element instead.
  const Json::Value& item = parsed.isArray() ? (parsed.empty() ? Json::Value::nullSingleton() : parsed[0]) : parsed;
  if (!item.isObject()) return false;
  // `item` is const, so a missing member reads as null and is not inserted; the grant later turns
  // that null into 0.
  score_ = item["score"];
  rank_ = item["rank"];
  // JsonCpp throws on a member of a value that is no object: each level is checked first.
  const Json::Value& award = item["award"];
  // An answer without an award object is still a good one: score and rank have been taken and the
  // gift list stays empty.
  if (!award.isObject()) return true;
  const Json::Value& gifts = award["gifts"];
  if (!gifts.isArray()) return true;
  for (const Json::Value& entry : gifts) {
    if (!entry.isObject()) continue;
    gifts_.push_back({entry["name"].isString() ? entry["name"].asString() : std::string(),
                      GiftValueText(entry["value"])});
  }
  return true;
}

void TournamentRewardTask::OnComplete() {
  if (claims_ != nullptr) claims_->Finish(*this);
}

void TournamentRewardTask::RemoveCallbacksFor(const void* object) {
  if (object == claims_) claims_ = nullptr;
}

TournamentRewardClaims::~TournamentRewardClaims() {
  TaskThread& pool = links_.pool != nullptr ? *links_.pool : TaskThread::Get();
  // Has to pick the same pool as the submit step in Claim, or tasks there would keep a pointer to
  // the destroyed claims.
  pool.RemoveCallbacksFor(this);
}

bool TournamentRewardClaims::Claim(const std::string& eventId, std::unique_ptr<TournamentRewardListener> listener) {
  // All refusals come before the id is marked, so a refused claim leaves no in-flight entry
  // behind.
  if (eventId.empty() || IsInFlight(eventId) || links_.granter == nullptr) return false;
  profile::PlayerProfile* profile = links_.granter->Services().profile;
  if (profile == nullptr) return false;
  if (links_.granter->IsGranted(GrantLedger::Kind::kTournamentEvent, eventId)) {
    profile->RemovePendingAward(eventId);
    return false;
  }
  // Marked before the load starts, because without an event loader the task is submitted inside
  // this very call.
  inFlight_.insert(eventId);
  profile->AddPendingAward(eventId);
  // The listener travels with the load's answer into the task.
  auto held = std::make_shared<std::unique_ptr<TournamentRewardListener>>(std::move(listener));
  // The load may answer after the claims are destroyed, so the callback tests this before it
  // touches `this`.
  std::weak_ptr<bool> alive = alive_;
  // std::function needs a copyable callable, hence the shared holder around the unique listener.
  // The listener is moved out here, so the callback must run once; a second run would submit a
  // task without it.
  auto submit = [this, alive, eventId, held](bool ok, const TournamentEventInfo& event) {
    if (alive.expired()) return;
    if (!ok) std::fprintf(stderr, "TournamentReward: event %s did not load; claimed without its fields\n", eventId.c_str());
    TaskThread& pool = links_.pool != nullptr ? *links_.pool : TaskThread::Get();
    pool.Submit(new TournamentRewardTask(this, eventId, ok ? event : TournamentEventInfo(), links_.awardRequest,
                                         std::move(*held)));
  };
  if (links_.events != nullptr) {
    links_.events->LoadEvent(eventId, submit);
  } else {
    submit(false, TournamentEventInfo());
  }
  return true;
}

void TournamentRewardClaims::ClaimOpen() {
  if (links_.granter == nullptr || links_.granter->Services().profile == nullptr) return;
  // These claims carry no listener, so a successful league event refreshes the league in Finish.
  // An id already in flight is refused by Claim.
  for (const std::string& id : links_.granter->Services().profile->GetPendingAwardIds()) Claim(id);
}

void TournamentRewardClaims::Finish(TournamentRewardTask& task) {
  const std::string eventId = task.GetEventId();
  // Cleared before any early return and before the listener is told, so the listener may claim the
  // same id again.
  inFlight_.erase(eventId);
  profile::PlayerProfile* profile = links_.granter != nullptr ? links_.granter->Services().profile : nullptr;
  if (profile == nullptr) return;
  if (task.GetResultCode() != 0) {
    // The ledger is consulted again below because the event may have been granted while the
    // request ran.
    profile->FailPendingAward(eventId);
  } else if (links_.granter->IsGranted(GrantLedger::Kind::kTournamentEvent, eventId)) {
    profile->RemovePendingAward(eventId);
  } else {
    Grant(task);
  }
  // Taken out of the task after the profile is settled, so the listener sees the outcome of the
  // claim in place.
  std::unique_ptr<TournamentRewardListener> listener = task.TakeListener();
  if (listener != nullptr) {
    listener->OnClaimDone(eventId, task.GetResultCode());
  } else if (task.GetResultCode() == 0 && eventId.find("league") != std::string::npos &&
             links_.granter->Services().league != nullptr) {
    // The granter needs no null check here: a null one gives a null profile, which has returned
    // already.
    links_.granter->Services().league->Refresh();
  }
}

// Finish has checked that the granter and its profile exist and that the ledger does not hold the
// event; call it from nowhere else without those checks.
void TournamentRewardClaims::Grant(TournamentRewardTask& task) {
  profile::PlayerProfile& profile = *links_.granter->Services().profile;
  const TournamentEventInfo& event = task.GetEvent();
  // The context points at this local, so it has to outlive ApplyGifts; the tracking below sends it
  // on.
  RewardTrackingInfo reward;
  GiftContext context;
  context.message = kMessage;
  context.reward = &reward;
  context.eventName = event.name;
  context.eventCategory = event.category;
  if (event.hasTournament) {
    context.leaderboardID = event.leaderboardId;
    reward.leaderboardId = event.leaderboardId;
  }
  context.leaderboardRank = ReadInt32(task.GetRank());
  context.leaderboardScore = ReadInt32(task.GetScore());
  context.eventDescription = event.objective;
  // The open claim's removal, the grants and the ledger entry: one save.
  profile.BeginBatch();
  profile.RemovePendingAward(task.GetEventId());
  links_.granter->ApplyGifts(task.GetGifts(), context, GrantLedger::Kind::kTournamentEvent, task.GetEventId());
  profile.EndBatch();
  GiftOutlet* outlet = links_.granter->Services().outlet;
  // With no gifts the player is shown a gift of value "0" carrying the rank and score, and no
  // tracking is sent.
  if (task.GetGifts().empty()) {
    if (outlet != nullptr) {
      outlet->ShowGift({kMessage, "", "0", context.eventName, context.leaderboardRank, context.eventCategory,
                        context.leaderboardID, context.leaderboardScore, context.eventDescription});
    }
  } else if (links_.trackEventReward) {
    links_.trackEventReward(task.GetEventId(), event.name, reward, context.leaderboardScore);
  } else {
    tracking::TimeLimitedEventInfo tracked;
    tracked.id = task.GetEventId();
    tracked.name = event.name;
    tracking::GameTrackingManager::GetInstance().TrackTimeLimitedEventAction(kTrackingAction, &tracked, &reward,
                                                                            context.leaderboardScore, false);
  }
}

}  // namespace kovo::online
