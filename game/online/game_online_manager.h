#pragma once

// The game's single online object. It starts the base online manager with the game's parameters,
// drives the start-up past the client start through the player's login, the online user profile,
// the first remote configuration and the CRM start (printing a milestone at each), refreshes the
// configuration while the game runs, offers retries through the connectivity watcher when a step
// fails, and reacts to pause, resume and language changes. While the start-up is unfinished, or
// without a network at all, the game stays fully playable: every online feature asks
// CanUseOnlineFeatures first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/online/campaign_actions.h"
#include "game/online/connectivity_watcher.h"
#include "game/online/game_online_links.h"
#include "game/online/online_manager.h"

namespace flinta {
class Vistelle;
}

namespace kovo::host {
class Host;
}

namespace socialframework {
class Leaderboard;
}

namespace kovo::online {

class AccountConflictResolver;
class AccountManagers;
class ConflictResolverWorld;
class GameClanWorld;
class GameConflictResolverWorld;
class GameAchievements;
class GameFriendsListener;
class IdentityLink;
class LocalNotifications;

// The top of the game-state stack as the menu phase reads it.
struct StateStackView {
  bool empty = true;
  bool topActive = false;
  std::string topName;
  // The race's sub-state while the top is the gameplay state; -1 otherwise.
  int32_t raceSubState = -1;
};

// The menu phase: "GS_MainMenu" and "GS_Pause", and "GS_GamePlay" at the end of the race (7), each
// only as the active top state.
bool IsMenuPhase(const StateStackView& view);

struct GameOnlineNeighbours {
  OnlineNeighbours base;
  ConfigServiceLink* config = nullptr;
  GamePlayerLink* player = nullptr;
  // The game-state stack; null: an empty stack.
  std::function<StateStackView()> stateStack;
  // The race's sub-state while a race runs, else -1; read while the top state is "GS_GamePlay"
  // and the stack's view leaves the sub-state unknown. Null: unknown.
  std::function<int32_t()> raceSubState;
  // A tutorial runs (campaign actions of types 6 to 9 are dropped meanwhile); null: none.
  std::function<bool()> tutorialRunning;
  // The monotonic clock in milliseconds; null: std::chrono::steady_clock.
  std::function<int64_t()> monotonicMs;
  // The network-reachable flag, read every update; null: the base's flag as it was set.
  std::function<bool()> isReachable;
  // The watcher's alert; null: ShowNativeAlert.
  std::function<void(const std::string&, const std::string&, AlertFunctor*)> showAlert;
  // Receives each milestone's printed lines; null: standard output.
  std::function<void(const std::string& lines)> printMilestone;
  // The account managers whose friends manager takes the game's friends listener; null: the
  // process's.
  AccountManagers* accounts = nullptr;
  // The main player and the networks' users as those managers' identity manager reaches them; the
  // garage restart logs the main player out through it. Null: no logout.
  IdentityLink* identity = nullptr;
  // The storage service's "_league" profiles of a credential (blocking, on a worker); null: the
  // online client's.
  std::function<int32_t(int32_t accountType, const std::string& credential, Json::Value& profiles)> leagueProfiles;
  // The longest a friend's league points are waited for.
  uint32_t leagueWaitLimitMs = 3000;
  // The host that schedules the local notifications; null: none are scheduled.
  host::Host* notificationHost = nullptr;
};

class GameOnlineManager : public OnlineManager {
 public:
  static constexpr const char* kScope =
      "config storage feeds social auth alert message leaderboard social_group social_clan transaction "
      "required_approval social_connection_override";
  static constexpr int64_t kRefreshPeriodMs = 1800000;
  // The menus' user leaderboard, a shared descending board of the framework's leaderboard manager.
  static constexpr const char* kUserLeaderboardName = "qfUserLB";
  static constexpr int64_t kRefreshSeconds = 1800;
  static constexpr int32_t kRaceEndSubState = 7;
  static constexpr int32_t kRaceRunningSubState = 3;
  // After a failed nickname update the next one waits this long.
  static constexpr int64_t kNicknameRetryMs = 60000;
  // A campaign pop-up that cannot be shown yet is tried again after this long.
  static constexpr int64_t kPopupRetryMs = 1000;

  explicit GameOnlineManager(const GameOnlineNeighbours& neighbours);
  ~GameOnlineManager() override;

  // The process's manager over the game's links (the online client, and the stand-ins of the
  // subsystems not built yet), made on first use.
  static GameOnlineManager& GetInstance();
  // Whether the instance has been made (GetInstance makes it on first use).
  static bool HasInstance();
  // The process's manager when one was made, else the installed one, else null (askers that must
  // not make one).
  static GameOnlineManager* Find();
  // Installs a manager made elsewhere (not owned; null removes it) as the one Find answers while
  // the process's own is not made: false once that is made. A manager removes itself on
  // destruction.
  static bool Install(GameOnlineManager* manager);
  // The process's manager can use its online features; false while none was made.
  static bool CanUseOnlineFeaturesNow();
  // Ends the process's manager, if one was made, and stops the task pool's workers.
  static void ShutdownInstance();
  // The main menu's movie while it plays on top, where the process's gifts show; null otherwise.
  static void SetMainMenuMovieSource(std::function<flinta::Vistelle*()> source);
  // The menu host's root movie once the menus are loaded, null before: the ban text's "ShowBanned"
  // and the account conflict's "ShowMultiplyIdentitiesPopUp" are called on it.
  void SetRootMovieSource(std::function<flinta::Vistelle*()> source);

  // The world the game's clan records live in (the run, the rewards, tracking, the profile), not
  // owned; set before Init. Without one the game has no clans.
  void SetClanWorld(GameClanWorld* world) { clanWorld_ = world; }
  // The network-reachable flag's source, read every update (the host's reachability).
  void SetReachabilitySource(std::function<bool()> source) { game_.isReachable = std::move(source); }
  // The race's sub-state (the race code lies above this layer), read every update for the menu
  // phase while the top state is the gameplay state.
  void SetRaceSubStateSource(std::function<int32_t()> source) { game_.raceSubState = std::move(source); }
  // Whether a tutorial runs (the missions lie above this layer).
  void SetTutorialSource(std::function<bool()> source) { game_.tutorialRunning = std::move(source); }
  // The game's achievements, not owned (the player profile's): their trophy list is fetched each
  // time the standard profile is ready. Null: none.
  void SetAchievements(GameAchievements* achievements) { achievements_ = achievements; }
  // What the account conflict resolver reaches in the game, not owned; set before Init. Null: the
  // manager's own GameConflictResolverWorld.
  void SetConflictWorld(ConflictResolverWorld* world) { conflictWorld_ = world; }
  // The manager's own world of the account conflict resolver, where the game sets the profile,
  // the main menu's movie and the quests' best scores.
  GameConflictResolverWorld& GetGameConflictWorld() { return *gameConflictWorld_; }
  // The host that schedules the local notifications at pause and whose payment queue takes the
  // store's payments; set before Init.
  void SetNotificationHost(host::Host* host) { game_.notificationHost = host; }
  // The whole start-up runs once; a second call does nothing. An empty folder means "./dlcs".
  void Init(const std::string& dlcFlavour, const std::string& dlcFolder, const std::string& platform);
  // Every game update; returns the milliseconds it took.
  int64_t Update(uint32_t dtMs);
  void OnPause() override;
  void OnResume() override;
  void OnLanguageChanged(int32_t onlineLanguageIndex);
  // The main menu is ready (the game tells it once per run): the identity manager's listeners
  // hear that identity checks are enabled (event 6).
  void NotifyMenuReady();

  // Game language index -> index of the 16-entry language-code table.
  static int32_t ToOnlineLanguage(int32_t gameLanguageIndex);
  // The main player's standard profile is loaded and the online game configuration is.
  bool CanUseOnlineFeatures();
  static bool AreSocialFeaturesActive() { return true; }
  // Applies a configuration a refresh brought (answers 0 and 305) once; false when none waits.
  bool DispatchConfig();
  // The player's answer to the rate-the-game dialog, as its tracking code: "rate now" opens the
  // rating page, every answer but "later" keeps the dialog from coming back for this version, and
  // each answer is tracked.
  static constexpr int32_t kRateNow = 117640;
  static constexpr int32_t kRateLater = 117642;
  void OnRateDialogResponse(int32_t response);

  void OnPlayerLogin(int32_t result);
  void OnLoginFinished();
  void OnConfigRefreshed(int32_t result);
  void RetryOstrumInit();
  // The answer of the nickname's standard-profile update (0 success), on the game thread.
  void OnNicknameUpdated(int32_t result);
  bool IsNicknameUpdateInFlight() const { return nicknameUpdateInFlight_; }

  ConnectivityWatcher* GetWatcher() const { return watcher_.get(); }
  // The restart into the garage after an account change, where the game sets its quest and menu
  // links.
  GarageRestart* GetGarageRestart() const { return garageRestart_.get(); }
  // The friends listener the menus use, owned by the friends manager; null before Init made it.
  GameFriendsListener* GetFriendsListener() const { return friendsListener_; }
  // The player's leaderboard "qfUserLB" (descending) that the menus show and that every update
  // advances: the social framework's shared board, taken once while the framework keeps it (its
  // Clear drops it and the next call takes a new one); null without the framework's leaderboards.
  socialframework::Leaderboard* GetUserLeaderboard();
  // The framework's shared global board of the name (sort type 2): one count is taken the first
  // time and the held board handed out after that. Null without the framework's leaderboards.
  static socialframework::Leaderboard* SharedGlobalLeaderboard(const std::string& name);
  // The account conflict resolver, owned by the identity manager; null before Init made it.
  AccountConflictResolver* GetConflictResolver() const { return conflictResolver_; }
  // Made by Init; null before.
  CampaignActions* GetCampaignActions() const { return campaigns_.get(); }
  // The CRM's campaign-action handler (the action as the CRM's JSON text).
  void OnCrmAction(int32_t result, const std::string& action);
  // Posts the player's score to the leaderboard (on the pool's leaderboard channel), as the main
  // player of the social framework and with the profile's licence plate; false when nothing is
  // posted (a score that is no 32-bit number).
  bool PostLeaderboardScore(const std::string& name, float score, int32_t stars);
  bool IsLoginHandled() const { return loginHandled_; }
  bool IsLoginRetryPending() const { return loginRetryPending_; }
  bool IsConfigPendingDispatch() const { return configPendingDispatch_; }
  int64_t GetConfigRefreshCountdown() const { return configRefreshCountdown_; }
  int64_t GetLastUpdateMs() const { return lastUpdateMs_; }
  bool IsMenuPhaseOn() const { return IsInIdleScreen(); }
  int32_t GetStandardProfileReadyCount() const { return standardProfileReadyCount_; }
  // The milestones reached, in order.
  const std::vector<std::string>& GetMilestones() const { return milestones_; }

 protected:
  // The client's start result: "OSTRUM_INITIALIZED", then the base's authorisation step; a failure
  // offers the retry, success logs the anonymous device account in.
  void OnClientInitialized(int32_t result) override;
  // The standard profile is ready (after every load of it).
  void OnLoggedIn() override;
  // Once the managers exist: registers the pending reward dialogs' storage list, which the menus
  // read through the storage classes.
  void PostInit() override;
  void OnBanStatus(int32_t kind, bool banned) override;
  // The game's clan records over the installed clan world; none without one.
  ClanFactory* CreateClanFactory() override;
  // The ban text: the root movie's "ShowBanned", else an alert without buttons.
  void ShowServerMessage(const char* text) override;

 private:
  void Milestone(const char* name);
  // The stack's view with the race's sub-state filled in.
  StateStackView ReadStateStack() const;
  int64_t NowMs() const;
  void RequestConfigRefresh();
  bool IsConfigLoaded() const;
  // The online game configuration reads the configuration service, the server clock and the clan.
  void ConnectGameConfig();
  void MakeCampaignActions();
  // Makes the local notifications and cancels those left from the last run.
  void MakeLocalNotifications();
  // Registers the game's friends listener with the friends manager, once.
  void RegisterFriendsListener();
  // False (the root kept) for a text that does not parse.
  bool ParseConfig();
  bool RefreshDue();
  // The offline store's promotion has an end date before the server time, not refreshed for yet.
  bool IsPromotionOver();
  // In the menu phase: sends the player's credential text as its online name when the profile's
  // name differs, one update at a time.
  void CheckNickname();
  // The achievements fetch the server's trophy list and register their listeners.
  void StartAchievements();
  // Registers the account conflict resolver with the identity manager, once.
  void RegisterConflictResolver();

  GameOnlineNeighbours game_;
  GameClanWorld* clanWorld_ = nullptr;
  std::unique_ptr<ConnectivityWatcher> watcher_;
  // The end date of the ended promotion a refresh was requested for.
  std::string endedPromotion_;
  std::unique_ptr<GarageRestart> garageRestart_;
  std::function<flinta::Vistelle*()> rootMovie_;
  std::unique_ptr<CampaignActions> campaigns_;
  GameFriendsListener* friendsListener_ = nullptr;
  GameAchievements* achievements_ = nullptr;
  ConflictResolverWorld* conflictWorld_ = nullptr;
  std::unique_ptr<GameConflictResolverWorld> gameConflictWorld_;
  AccountConflictResolver* conflictResolver_ = nullptr;
  std::unique_ptr<LocalNotifications> localNotifications_;
  bool gameInitDone_ = false;
  bool loginHandled_ = false;
  bool loginRetryPending_ = false;
  bool anonymousLinkTried_ = false;
  bool configPendingDispatch_ = false;
  bool firstConnectionTracked_ = false;
  // A configuration of the online side was parsed (the game data's built-in one does not count).
  bool configParsed_ = false;
  // -1 while a refresh is pending.
  int64_t configRefreshCountdown_ = 0;
  // Monotonic milliseconds of the last refresh answer.
  int64_t lastConfigRefreshMs_ = 0;
  int64_t lastUpdateMs_ = 0;
  bool nicknameUpdateInFlight_ = false;
  // Monotonic milliseconds before which no nickname update is sent; 0 none.
  int64_t nicknameRetryAtMs_ = 0;
  int64_t milestoneMarkUs_ = 0;
  int32_t standardProfileReadyCount_ = 0;
  std::vector<std::string> milestones_;
};

}  // namespace kovo::online
