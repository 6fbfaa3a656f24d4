// Launch and resume from notifications, loading times, screen visits and peripherals.

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "game/tracking/event_builder.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::tracking {
namespace {

// Turns launches and resumes from a notification, screen visits, loading times and peripheral
// changes into events that are built field by field and handed to Send. A launch first works out
// which kind of notification caused it, then borrows currentScreen_ and previousScreen_ to report
// a visit to the alert screen through the normal visit path. Loading times pair a start call with
// a later end call through loadingTimers_. What must outlast the session goes into the JSON object
// state_ and is written by SaveState before the event is sent.
constexpr int32_t kLaunchEvent = 51917;
constexpr int32_t kVisitScreenEvent = 51909;
constexpr int32_t kLoadingTimesEvent = 51903;
constexpr int32_t kPeripheralEvent = 51913;

constexpr int32_t kPushRemote = 52230;
constexpr int32_t kPushLocal = 52231;
constexpr int32_t kLaunchType = 100007;
constexpr int32_t kResumeType = 100008;
constexpr int32_t kPushAlertScreen = 111826;

// A visit to a screen missing from this list sends no event. The alert screen 111826 must stay
// listed, or the visit made by TrackLaunch would be dropped.
constexpr int32_t kTrackedScreens[] = {111829, 121721, 111830, 111826, 123359, 123358, 111828};

constexpr int32_t kFullLaunchTimer = 108491;
constexpr int32_t kFirstFullLaunchTimer = 108490;
constexpr int32_t kFirstContentTimer = 108587;
constexpr int32_t kLastContentTimer = 108589;
// One timer serves both ids: an end reported under 124906 looks up the timer started under 124905.
constexpr int32_t kOnlineStepTimer = 124905;
constexpr int32_t kOnlineStepOtherEnd = 124906;

constexpr int32_t kConnected = 120426;
constexpr int32_t kDisconnected = 120427;
constexpr int32_t kExternalScreenType = 120424;

const char* YesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

// Returns 0 when no notification is behind the launch or resume, which TrackLaunch takes as
// nothing to report.
int32_t GameTrackingManager::GetPushType(bool isLaunch) {
  if (data_ == nullptr) return 0;
  const bool startedRemote = data_->IsStartedFromRemote();
  const bool resumedRemote = data_->IsResumedFromRemote();
  const bool startedLocal = data_->IsStartedFromLocal();
  const bool resumedLocal = data_->IsResumedFromLocal();
  log::Print(
      "Tracking PNType check launch=%s StartedFromRemote=%s ResumedFromRemote=%s StartedFromLocal=%s "
      "ResumedFromLocal=%s\n",
      YesNo(isLaunch), YesNo(startedRemote), YesNo(resumedRemote), YesNo(startedLocal), YesNo(resumedLocal));
  const bool remote = isLaunch ? startedRemote : resumedRemote;
  const bool local = isLaunch ? startedLocal : resumedLocal;
  // Remote is tested first, so it wins when both flags are set. A promotion code changes the
  // result only for remote notifications.
  if (remote) return data_->HasPromotionCode() ? kPushWithPromotion : kPushRemote;
  if (local) return kPushLocal;
  return 0;
}

void GameTrackingManager::TrackLaunch(bool isLaunch) {
  const int32_t push = GetPushType(isLaunch);
  if (push == 0) return;
  Send(EventBuilder(kLaunchEvent).Int(isLaunch ? kLaunchType : kResumeType).Int(push).Int(GetProgressIndex()));
  if (currentScreen_ != kPushAlertScreen) {
    const int32_t before = currentScreen_;
    currentScreen_ = kPushAlertScreen;
    // With 0 here the visit is reported as coming from no screen, and it cannot be skipped for
    // having equal current and previous screens. Coming from 111829, the event carries 0 and
    // 111826, and afterwards previousScreen_ is 111829.
    previousScreen_ = 0;
    TrackVisitScreen();
    previousScreen_ = before;
  }
  // Has to follow the block above, which leaves the screen shown before the alert in
  // previousScreen_.
  if (push == kPushLocal && !isLaunch) OnVisitScreen(previousScreen_);
}

// Reads the two screen members without changing them, so callers set both beforehand.
void GameTrackingManager::TrackVisitScreen() {
  if (currentScreen_ == 0 || currentScreen_ == previousScreen_) return;
  if (std::find(std::begin(kTrackedScreens), std::end(kTrackedScreens), currentScreen_) == std::end(kTrackedScreens)) {
    return;
  }
  Send(EventBuilder(kVisitScreenEvent).Int(GetProgressIndex()).Int(previousScreen_).Int(currentScreen_));
}

// A second start under the same id replaces the first timer. The value argument counts only for
// ends of ids 108587 to 108589, which need no timer; for other ids an end without a start sends
// nothing.
void GameTrackingManager::TrackLoadingTime(int32_t id, bool isStart, int32_t value) {
  const int32_t key = id == kOnlineStepOtherEnd ? kOnlineStepTimer : id;
  const double now = clock_ != nullptr ? clock_->SteadySeconds() : 0;
  if (isStart) {
    loadingTimers_[id] = LoadingTimer{now, 0};
    return;
  }
  int32_t seconds = value;
  if (id < kFirstContentTimer || id > kLastContentTimer) {
    const auto found = loadingTimers_.find(key);
    if (found == loadingTimers_.end()) return;
    // Both parts are floored separately: 2.7 s accumulated and 3.9 s since the start give 2 + 3 +
    // 1 = 6. A clock reading below the start counts as 0 elapsed.
    const LoadingTimer& timer = found->second;
    // Whole seconds, as the wall clock once counted them, plus one.
    seconds = Truncate(std::floor(timer.accumulated) + std::floor(std::max(0.0, now - timer.start)) + 1);
    // Erased only after the sum, because timer refers into this entry.
    loadingTimers_.erase(found);
  }
  int32_t reported = id;
  if (id == kFullLaunchTimer) {
    if (!state_.isObject()) state_ = Json::Value(Json::objectValue);
    // A missing or non-boolean flag counts as not yet launched, so the first 108491 goes out as
    // 108490 and later ones keep their id.
    const Json::Value& first = state_["LOADING_TIMES_FIRST_FULL_LAUNCH"];
    if (!first.isBool() || !first.asBool()) {
      state_["LOADING_TIMES_FIRST_FULL_LAUNCH"] = true;
      SaveState();
      reported = kFirstFullLaunchTimer;
    }
  }
  log::Print("GameTrackingManager: loading time %d took %d s\n", reported, seconds);
  Send(EventBuilder(kLoadingTimesEvent).Int(reported).Int(seconds));
  // Reached only when the end came under 124905 itself and its timer was found.
  if (id == kOnlineStepTimer) TrackFriendListChange();
}

// The name "screen" marks an external screen: its event carries "0", 0 and the type 120424, while
// other peripherals send their own name and number with type 0.
void GameTrackingManager::TrackPeripheral(bool connected, const std::string& name, int32_t number) {
  const bool screen = name == "screen";
  if (screen) externalScreenReported_ = connected;
  if (!state_.isObject()) state_ = Json::Value(Json::objectValue);
  state_["HDMI_CONNECTED"] = connected;
  SaveState();
  Send(EventBuilder(kPeripheralEvent)
           .Int(connected ? kConnected : kDisconnected)
           .Text(screen ? "0" : name)
           .Int(screen ? 0 : number)
           .Int(screen ? kExternalScreenType : 0)
           .Int(GetProgressIndex()));
}

}  // namespace kovo::tracking
