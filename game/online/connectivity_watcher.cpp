#include "game/online/connectivity_watcher.h"

#include <algorithm>
#include <cstdio>

#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/online/online_texts.h"
#include "game/online/task_thread.h"

namespace kovo::online {

class ConnectivityWatcher::ButtonAction : public AlertFunctor {
 public:
  explicit ButtonAction(Action action) : action_(std::move(action)) {}
  void Invoke() override {
    if (action_) action_();
  }

 private:
  Action action_;
};

ConnectivityWatcher::ConnectivityWatcher(Links links) : links_(std::move(links)) {}

void ConnectivityWatcher::Update(uint32_t dtMs) {
  const int32_t step = static_cast<int32_t>(std::min<uint32_t>(dtMs, kAliveCapMs));
  aliveMs_ = std::min(aliveMs_ + step, kAliveCapMs);
  if (IsReachable()) {
    offlineMs_ = 0;
    if (pendingRetry_) {
      Action retry = std::move(pendingRetry_);
      pendingRetry_ = nullptr;
      retry();
    }
    popupShown_ = false;
    return;
  }
  const int32_t threshold = aliveMs_ <= kEarlyPeriodMs ? kEarlyThresholdMs : kLateThresholdMs;
  if (offlineMs_ < threshold) {
    offlineMs_ = std::min(offlineMs_ + step, kAliveCapMs);
    if (offlineMs_ < threshold) return;
  }
  if (popupShown_) return;
  if (links_.isMessageAllowed && !links_.isMessageAllowed()) return;
  popupShown_ = true;
  ShowNoNetwork();
}

void ConnectivityWatcher::ShowNoNetwork() {
  // One button serves every showing: a functor made per showing would pile up for as long as the
  // network stays away.
  if (noNetworkButton_ == nullptr) {
    noNetworkButton_ = new ButtonAction([this] { OnNoNetworkRetry(); });
    buttons_.Add(noNetworkButton_);
  }
  ShowWith(GetNoNetworkMessage(Language()), noNetworkButton_);
}

void ConnectivityWatcher::OnNoNetworkRetry() {
  if (IsReachable()) return;
  // Still offline: the message is closed and the spell is counted again from its start, so the
  // message comes back after the threshold, when a message is allowed. Shown again at once, an
  // alert answered at once (a host's automatic answer) would come back every frame.
  popupShown_ = false;
  offlineMs_ = 0;
}

void ConnectivityWatcher::OfferRetry(Action action) {
  if (!action) return;
  if (IsReachable()) {
    Show(GetTimeoutMessage(Language()), std::move(action));
    return;
  }
  pendingRetry_ = std::move(action);
}

void ConnectivityWatcher::Show(const std::string& message, Action onPress) {
  auto* button = new ButtonAction(std::move(onPress));
  buttons_.Add(button);
  ShowWith(message, button);
}

void ConnectivityWatcher::ShowWith(const std::string& message, AlertFunctor* button) {
  const std::string label = GetRetryLabel(Language());
  if (links_.showAlert) {
    links_.showAlert(message, label, button);
  } else {
    ShowNativeAlert(message, label, button);
  }
}

GarageRestart::~GarageRestart() {
  if (links_.pool != nullptr) links_.pool->RemoveCallbacksFor(this);
}

void GarageRestart::RestartToSecondAccountGarage() {
  if (links_.pool == nullptr) {
    RestartToGarage();
    return;
  }
  links_.pool->Submit(new CallbackTask(nullptr, MakeCallback(this, &GarageRestart::RestartToGarage)));
}

void GarageRestart::RestartToGarage() {
  if (links_.runOutsideMenus) {
    links_.runOutsideMenus([this] { Restart(); });
  } else {
    Restart();
  }
}

void GarageRestart::Restart() {
  if (links_.clearCurrentQuest) links_.clearCurrentQuest();
  if (links_.logoutMainPlayer) links_.logoutMainPlayer();
  if (links_.linkCurrentNetworkUser) links_.linkCurrentNetworkUser();
  GameStatePtr loading = links_.createGarageLoading
                             ? links_.createGarageLoading()
                             : Game::GetHooks().CreateLoadingState(kGarageLibrary, kGarageLevel, kNextMainMenu);
  if (loading == nullptr) {
    std::fprintf(stderr, "online: no loading state of the garage; the game stays where it is\n");
    return;
  }
  // The states go without being called, the top first, as a level reload does.
  GameStateStack& stack = GameStateStack::Get();
  stack.Clear();
  GameState* pushed = loading.get();
  stack.Push(std::move(loading));
  if (pushed->IsActive() == 1) pushed->Enter();
}

}  // namespace kovo::online
