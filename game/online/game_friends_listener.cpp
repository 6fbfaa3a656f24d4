/*
 * Passes friends-list events on to the profile and tracking, and turns a blocking league request
 * into a wait of limited length on the calling thread. GetFriendLeaguePoints submits a task to the
 * pool and sleeps on an answer record that both sides share; the task fills it in or the waiter
 * cancels it, whichever comes first. The random-friends calls are handed to the owning manager and
 * give empty results without one.
 */
#include "game/online/game_friends_listener.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "game/online/task_thread.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/ostrum.h"

namespace kovo::online {

namespace {

tracking::GameTrackingManager& Tracking() { return tracking::GameTrackingManager::GetInstance(); }

bool IsFriendRequest(const void* request) {
  return request != nullptr &&
         static_cast<const FriendRequestEvent*>(request)->type == FriendRequestEvent::kConnectionApproval;
}

// What a league request leaves for the waiting game thread; shared with the task, which may
// outlive the wait.
struct LeagueAnswer {
  // Guards the fields below; both the worker and the waiting thread take it before touching them.
  std::mutex mutex;
  std::condition_variable ready;
  bool done = false;
  // The waiter gave up: the request is not started, or its answer is dropped.
  bool cancelled = false;
  // Nonzero until a fetch succeeds, so an answer without a real result reads as a failure.
  int32_t result = -1;
  Json::Value profiles;
};

using LeagueFetch = std::function<int32_t(int32_t, const std::string&, Json::Value&)>;

class LeagueProfilesTask : public OnlineTask {
 public:
  LeagueProfilesTask(std::shared_ptr<LeagueAnswer> answer, LeagueFetch fetch, int32_t accountType,
                     std::string credential)
      : answer_(std::move(answer)), fetch_(std::move(fetch)), accountType_(accountType),
        credential_(std::move(credential)) {}

  // The lock is released before the fetch: holding it through a blocking request would keep the
  // waiter from returning at its time limit.
  void Run() override {
    {
      std::lock_guard<std::mutex> lock(answer_->mutex);
      if (answer_->cancelled) return;
    }
    Json::Value profiles;
    const int32_t result = fetch_(accountType_, credential_, profiles);
    Finish(result, std::move(profiles));
  }
  void OnNotRun() override { Finish(-1, Json::Value()); }
  // A pool that shuts down deletes a waiting task unrun: its waiter need not wait for the limit.
  ~LeagueProfilesTask() override { Finish(-1, Json::Value()); }

 private:
  // The first answer wins. The destructor calls this too, so after a normal Run its -1 meets done
  // already set and the fetched result survives. A cancelled answer is left untouched, as nobody
  // reads it any more.
  void Finish(int32_t result, Json::Value profiles) {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    if (answer_->cancelled || answer_->done) return;
    answer_->result = result;
    answer_->profiles = std::move(profiles);
    answer_->done = true;
    answer_->ready.notify_all();
  }

  std::shared_ptr<LeagueAnswer> answer_;
  LeagueFetch fetch_;
  int32_t accountType_;
  std::string credential_;
};

}  // namespace

void GameFriendsListener::OnFriendsLoaded(FriendsListLink* list) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  // Without a profile or a list the invites are skipped, but the timer started by OnFriendsLoading
  // is still stopped below.
  if (profile != nullptr && list != nullptr) profile->UpdateFriendInvites(list->GetIds());
  Tracking().TrackLoadingTime(kFriendsLoadTimer, false);
}

void GameFriendsListener::OnFriendsLoadFailed() { Tracking().TrackLoadingTime(kFriendsLoadFailed, false); }

void GameFriendsListener::OnFriendsLoading() { Tracking().TrackLoadingTime(kFriendsLoadTimer, true); }

void GameFriendsListener::OnFriendRequestResolved(const void* request) {
  if (IsFriendRequest(request)) Tracking().TrackFriendInteraction(kRequestAccepted);
}

void GameFriendsListener::OnFriendRequestResolvedOther(const void* request) {
  if (IsFriendRequest(request)) Tracking().TrackFriendInteraction(kRequestRejected);
}

// Each level's shape is checked before it is read, since the data comes from a service. For
// example [{"_league": {"currentLeaguePoints": 1250}}] gives 1250, while an empty array, a missing
// "_league" or points sent as text give 0.
int32_t GameFriendsListener::LeaguePointsOf(const Json::Value& profiles) {
  if (!profiles.isArray() || profiles.empty() || !profiles[0].isObject()) return 0;
  const Json::Value& league = profiles[0]["_league"];
  if (!league.isObject()) return 0;
  const Json::Value& points = league["currentLeaguePoints"];
  if (points.isInt()) return points.asInt();
  if (points.isNumeric()) {
    // Converting a double outside the int32_t range is undefined, so it is clamped first:
    // 3000000000 becomes 2147483647, and 12.9 is cut to 12. NaN passes through clamp unchanged and
    // is caught by the self-comparison, which is false only for NaN.
    const double value = std::clamp(points.asDouble(), -2147483648.0, 2147483647.0);
    return value == value ? static_cast<int32_t>(value) : 0;
  }
  return 0;
}

int32_t GameFriendsListener::GetFriendLeaguePoints(const std::string& credential) {
  if (!links_.getLeagueProfiles) return 0;
  // Shared ownership keeps the record alive for a task that finishes after this function has given
  // up and returned.
  auto answer = std::make_shared<LeagueAnswer>();
  // Read here and not in the task, because the account type source belongs to the game thread.
  const int32_t accountType = links_.accountType ? links_.accountType() : kAnonymousAccount;
  TaskThread& pool = links_.pool != nullptr ? *links_.pool : TaskThread::Get();
  pool.Submit(new LeagueProfilesTask(answer, links_.getLeagueProfiles, accountType, credential));
  std::unique_lock<std::mutex> lock(answer->mutex);
  // wait_for releases the mutex while sleeping and holds it again on return, so cancelled is set
  // under the lock and cannot cross a Finish in progress. The predicate also covers an answer that
  // came before the wait began.
  if (!answer->ready.wait_for(lock, std::chrono::milliseconds(links_.waitLimitMs), [&] { return answer->done; })) {
    answer->cancelled = true;
    std::fprintf(stderr, "online: a friend's league points did not come within %u ms\n", links_.waitLimitMs);
    return 0;
  }
  return answer->result == 0 ? LeaguePointsOf(answer->profiles) : 0;
}

void GameFriendsListener::RequestRandomFriends(uint32_t limit) {
  if (owner != nullptr) owner->RequestRandomFriends(limit);
}

bool GameFriendsListener::IsRequestingRandomFriends() const {
  return owner != nullptr && owner->IsRequestingRandomFriends();
}

std::vector<Json::Value> GameFriendsListener::GetCurrentRandomFriends() const {
  return owner != nullptr ? owner->GetFoundUsers() : std::vector<Json::Value>();
}

int32_t GetLeagueProfilesFromClient(int32_t accountType, const std::string& credential, Json::Value& profiles) {
  // Starts as an empty array, so a failed request leaves a value that LeaguePointsOf reads as 0.
  profiles = Json::Value(Json::arrayValue);
  if (ostrum::Ostrum::IsInitialized() == 0) return -1;
  ostrum::Ostrum_Pellis::ResponseList answers;
  const int32_t result = ostrum::Ostrum::GetInstance()->GetPellisApi().GetProfile(
      accountType, answers, credential, std::string(), "_league", 0, nullptr, nullptr);
  for (const ostrum::BaseJsonServiceResponse& answer : answers) profiles.append(answer.GetValue());
  return result;
}

}  // namespace kovo::online
