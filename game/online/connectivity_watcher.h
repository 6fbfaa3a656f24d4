#pragma once

// Tells the player when the device has been without a network for a while, and is the one place
// through which the online start-up offers a retry after a failure: with the network reachable the
// timeout message offers it on its "RETRY" button at once; without the network the retry is
// parked and runs by itself at the first update with the network back. The no-network message's
// own "RETRY", pressed while still offline, brings the message back once the network has stayed
// away for the threshold again.

#include <cstdint>
#include <functional>
#include <string>

#include "game/app/alert_functor.h"
#include "game/app/game_state.h"

namespace kovo::online {

class TaskThread;

class ConnectivityWatcher {
 public:
  using Action = std::function<void()>;
  // What the watcher reads and shows; each is replaceable for tests.
  struct Links {
    // The network-reachable flag; null: never reachable.
    std::function<bool()> isReachable;
    // Whether a message may show now (not during a race's first sub-states); null: always.
    std::function<bool()> isMessageAllowed;
    // Shows a message with one button whose functor runs when pressed; null: ShowNativeAlert.
    std::function<void(const std::string& message, const std::string& button, AlertFunctor* functor)> showAlert;
    // The device language index of the built-in texts; null: 0.
    std::function<int32_t()> languageIndex;
  };

  static constexpr int32_t kAliveCapMs = 20000;
  static constexpr int32_t kEarlyThresholdMs = 1000;
  static constexpr int32_t kLateThresholdMs = 10000;
  static constexpr int32_t kEarlyPeriodMs = 9999;

  explicit ConnectivityWatcher(Links links);
  virtual ~ConnectivityWatcher() = default;
  ConnectivityWatcher(const ConnectivityWatcher&) = delete;
  ConnectivityWatcher& operator=(const ConnectivityWatcher&) = delete;

  // Nothing to set up: the watcher reacts only to its updates.
  void Start() {}
  virtual void Update(uint32_t dtMs);

  // The retry operations: each offers its action through OfferRetry.
  void ShowConfigRetry(Action refresh) { OfferRetry(std::move(refresh)); }
  void ShowOstrumInitRetry(Action retry) { OfferRetry(std::move(retry)); }
  void ShowLoginFinishedRetry(Action retry) { OfferRetry(std::move(retry)); }
  void ShowLoginRetry(Action link) { OfferRetry(std::move(link)); }
  void ShowLinkRetry(Action link) { OfferRetry(std::move(link)); }
  // Reachable: the timeout message with the action on its button; else the action is parked
  // (replacing a parked one, which never runs).
  void OfferRetry(Action action);

  bool HasPendingRetry() const { return static_cast<bool>(pendingRetry_); }
  bool IsPopupShown() const { return popupShown_; }
  int32_t GetOfflineMs() const { return offlineMs_; }

 private:
  class ButtonAction;
  bool IsReachable() const { return links_.isReachable && links_.isReachable(); }
  int32_t Language() const { return links_.languageIndex ? links_.languageIndex() : 0; }
  void Show(const std::string& message, Action onPress);
  void ShowWith(const std::string& message, AlertFunctor* button);
  void ShowNoNetwork();
  // The no-network message's RETRY: nothing with the network back, else the spell counted anew.
  void OnNoNetworkRetry();

  Links links_;
  Action pendingRetry_;
  bool popupShown_ = false;
  int32_t offlineMs_ = 0;
  int32_t aliveMs_ = 0;
  // The buttons' functors, kept while the watcher lives (an alert may be pressed late).
  AlertFunctorList buttons_;
  ButtonAction* noNetworkButton_ = nullptr;  // owned by buttons_
};

// The restart into the garage after the player's account changed under the game (the player took
// the online profile, or the account is in use by a second device account): the current quest is
// forgotten, the main player logs out and links the identity manager's current network user
// again, and the game-state stack gives way to the garage's loading state, which leads to the main
// menu.
class GarageRestart {
 public:
  struct Links {
    // Forgets the current quest when one is selected (the missions lie above this layer).
    std::function<void()> clearCurrentQuest;
    std::function<void()> logoutMainPlayer;
    // Links the identity manager's current network user to the main player.
    std::function<void()> linkCurrentNetworkUser;
    // The loading state of the garage with the main menu next; null: the one the game hooks make.
    std::function<GameStatePtr()> createGarageLoading;
    // Runs work that replaces the game states where no menu is inside its own update or input
    // (the menus lie above this layer): at once outside them, else after the outermost.
    std::function<void(std::function<void()> work)> runOutsideMenus;
    // The online layer's task pool whose completion starts the second-account restart.
    TaskThread* pool = nullptr;
  };

  static constexpr const char* kGarageLibrary = "garagelib.bliborlet";
  static constexpr const char* kGarageLevel = "qf_garage.borlet";
  static constexpr int kNextMainMenu = 1;

  explicit GarageRestart(Links links) : links_(std::move(links)) {}
  // Forgets the pool's completions bound to the restart.
  ~GarageRestart();
  GarageRestart(const GarageRestart&) = delete;
  GarageRestart& operator=(const GarageRestart&) = delete;

  // The links the game sets once its missions and menus exist.
  void SetQuestClearer(std::function<void()> clear) { links_.clearCurrentQuest = std::move(clear); }
  void SetOutsideMenusRunner(std::function<void(std::function<void()>)> runner) {
    links_.runOutsideMenus = std::move(runner);
  }
  // The identity side, known once the account managers exist.
  void SetPlayerLinks(std::function<void()> logout, std::function<void()> link) {
    links_.logoutMainPlayer = std::move(logout);
    links_.linkCurrentNetworkUser = std::move(link);
  }

  // The second-account message's button: a task without work on the pool whose completion, on
  // the game thread at the pool's next update, runs RestartToGarage.
  void RestartToSecondAccountGarage();
  // The restart itself, run where no menu is inside its own update or input. Without a garage
  // loading state the stack is left as it is (logged).
  void RestartToGarage();

 private:
  void Restart();

  Links links_;
};

}  // namespace kovo::online
