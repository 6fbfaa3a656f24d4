/*
 * Runs the game's side of the online services, on a base manager and a set of links that the
 * process-wide instance builds for itself or a caller passes in. Start-up is a chain of callbacks:
 * client start, anonymous login, main player's login, configuration request, campaign start,
 * standard profile. Update drives what the callbacks leave open, polling for a finished login and
 * asking for a fresh configuration when one is due. Login flags and the refresh countdown, where
 * -1 means a request is under way, keep steps from running twice. GetInstance has to come first
 * for the process's manager, then Init, and ShutdownInstance takes everything down in reverse.
 */
#include "game/online/game_online_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "game/app/game_state.h"
#include "game/online/account_conflict.h"
#include "game/online/achievements.h"
#include "game/online/host_hooks.h"
#include "game/online/game_friends_listener.h"
#include "game/online/local_notifications.h"
#include "game/online/account_managers.h"
#include "game/online/identity_manager.h"
#include "game/online/crm_services.h"
#include "game/online/clan_manager.h"
#include "game/online/clan_records.h"
#include "game/online/framework_game_player.h"
#include "game/online/framework_identity_link.h"
#include "game/online/framework_event_links.h"
#include "game/online/framework_friends_list.h"
#include "game/online/framework_inbox_link.h"
#include "game/online/framework_social_link.h"
#include "game/online/game_clan_records.h"
#include "game/online/game_conflict_world.h"
#include "game/online/game_content_assets.h"
#include "game/online/game_gift_outlet.h"
#include "game/online/leaderboard_post.h"
#include "game/online/online_game_config.h"
#include "game/online/online_settings.h"
#include "game/online/pending_reward_info.h"
#include "game/online/online_texts.h"
#include "game/online/promotion_bridge_link.h"
#include "game/online/deferred_releases.h"
#include "game/online/release_list.h"
#include "game/online/ostrum_online_client.h"
#include "game/online/store_identity.h"
#include "game/online/words_filter.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/app/date_time.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"
#include "game/dlc/game_dlc_manager.h"
#include "libs/flinta/as_value.h"
#include "libs/oi/offline_store.h"
#include "libs/flinta/vistelle.h"
#include "libs/zkwebtools/json.h"
#include "promo/bridge.h"
#include "social_framework/profile.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "host/host_log.h"
#include "host/system_info.h"
#include "host/system_url.h"

namespace kovo::online {

namespace {

// The one status kind OnBanStatus reacts to; calls with another kind are ignored.
constexpr int32_t kBanStatus = 3;
// The tracking's ban actions and the reason code of the servers' ban.
constexpr int32_t kBanned = 123831;
constexpr int32_t kNotBanned = 123832;
constexpr int32_t kBanReason = 123835;
// Number of dashes in the rule printed under each milestone.
constexpr int kMilestoneRuleLength = 48;
// These names are compared with the text the state on top of the stack reports, so they have to
// match it exactly.
constexpr const char* kMainMenu = "GS_MainMenu";
constexpr const char* kPause = "GS_Pause";
constexpr const char* kGamePlay = "GS_GamePlay";
// Game language index -> online language index, for game indices 0 to 14.
constexpr int32_t kOnlineLanguages[] = {0, 1, 4, 3, 2, 8, 5, 6, 7, 9, 10, 11, 13, 12, 15};

// The steady clock does not jump when the device's time is changed, so a difference of two
// readings is a true duration. A single reading says nothing about the date.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The nickname's standard-profile update: sent on a worker, answered on the game thread.
class NicknameUpdateTask final : public OnlineTask {
 public:
  // The strings are the task's own copies, so the worker reads nothing the game thread may change
  // meanwhile. The two pointers are borrowed: the manager can be detached through
  // RemoveCallbacksFor, while the player has to outlive the run.
  NicknameUpdateTask(GameOnlineManager* manager, GamePlayerLink* player, int32_t accountType, std::string userName,
                     std::string languageCode, std::string country)
      : manager_(manager),
        player_(player),
        accountType_(accountType),
        userName_(std::move(userName)),
        languageCode_(std::move(languageCode)),
        country_(std::move(country)) {}
  void Run() override { result_ = player_->UpdateStandardProfile(accountType_, userName_, languageCode_, country_); }
  // Any value but 0 counts as a failure in OnNicknameUpdated, so a completion that follows a
  // skipped run starts the retry pause.
  void OnNotRun() override { result_ = -1; }
  void OnComplete() override {
    if (manager_ != nullptr) manager_->OnNicknameUpdated(result_);
  }
  void RemoveCallbacksFor(const void* object) override {
    // The manager's destructor reaches this through the pool. The task itself stays, but its
    // completion then calls nobody.
    if (object == manager_) manager_ = nullptr;
  }

 private:
  GameOnlineManager* manager_;
  GamePlayerLink* player_;
  int32_t accountType_;
  std::string userName_;
  std::string languageCode_;
  std::string country_;
  int32_t result_ = -1;
};

// The game's own links for the process's manager.
struct ProcessLinks {
  // Declaration order matters from here on: managers takes the addresses of the links above it.
  // C++ destroys members in reverse, so managers goes while those links still exist.
  OstrumOnlineClient client;
  FrameworkSocialLink framework;
  GameContentAssets assets;
  PurchaseLibraryStore store;
  FrameworkInboxLink inbox;
  FrameworkFriendsList friends{FrameworkFriendsList::Whose::kMainPlayer};
  FrameworkFriendsList gameCenterFriends{FrameworkFriendsList::Whose::kGameCenter};
  GameGiftOutlet giftOutlet;
  ProfileLeague league;
  FrameworkEventLoader events;
  FrameworkIdentityLink identity;
  OstrumStoreIdentity storeIdentity;
  FrameworkSocialGraph socialGraph;
  // Only addresses are handed over, so the account managers own none of these links. The promotion
  // link comes from a function and is not part of this struct.
  AccountManagers managers{AccountManagers::Links{.client = &client,
                                                  .store = &store,
                                                  .inbox = &inbox,
                                                  .friends = &friends,
                                                  .gameCenterFriends = &gameCenterFriends,
                                                  .outlet = &giftOutlet,
                                                  .league = &league,
                                                  .events = &events,
                                                  .identity = &identity,
                                                  .assets = &assets,
                                                  .awardRequest = &RequestEventAward,
                                                  .storeIdentity = &storeIdentity,
                                                  .socialGraph = &socialGraph,
                                                  .promotion = &GetPromotionBridgeLink()}};
  OstrumConfigService config;
  FrameworkGamePlayer player;
};

// Made and deleted together with processManager; it has to outlive that manager, whose neighbours
// point into it.
ProcessLinks* processLinks = nullptr;
GameOnlineManager* processManager = nullptr;
// Borrowed from Install's caller and not deleted here. Find returns it only while there is no
// processManager.
GameOnlineManager* installedManager = nullptr;

// The user leaderboard is updated here, as its users update theirs: its released ranges go and its
// finished score posts are dropped. Nothing while the framework's leaderboards have none.
void UpdateUserLeaderboard() {
  socialframework::LeaderboardManager* boards = socialframework::LeaderboardManager::GetInstance();
  if (boards == nullptr) return;
  // The name and descending order have to match those in SharedGlobalLeaderboard, since boards are
  // kept per name and sort type.
  socialframework::Leaderboard* board = boards->FindGlobalLeaderboard(GameOnlineManager::kUserLeaderboardName,
                                                                      socialframework::Leaderboard::SORT_TYPE_DESC);
  if (board != nullptr) board->Update();
}

}  // namespace

// Without a clan world there is no factory. A new object is made on each successful call and no
// pointer to it is kept here.
ClanFactory* GameOnlineManager::CreateClanFactory() {
  if (clanWorld_ == nullptr) return nullptr;
  kovo::host::LogDebug("online: clan records over the game's world");
  return new GameClanFactory(clanWorld_);
}

// Tells whether menu-only work may run. The main menu and the pause state qualify by name.
// GS_GamePlay qualifies only when its sub-state equals kRaceEndSubState, so a race in progress
// does not. An empty stack or an inactive top state gives false.
bool IsMenuPhase(const StateStackView& view) {
  if (view.empty || !view.topActive) return false;
  if (view.topName == kMainMenu || view.topName == kPause) return true;
  return view.topName == kGamePlay && view.raceSubState == GameOnlineManager::kRaceEndSubState;
}

GameOnlineManager::GameOnlineManager(const GameOnlineNeighbours& neighbours)
    : OnlineManager(neighbours.base),
      game_(neighbours),
      gameConflictWorld_(std::make_unique<GameConflictResolverWorld>(GameConflictResolverWorld::Links())) {
  // The conflict world is built in the initialiser list, before this object is complete, and is
  // told about the manager only here.
  gameConflictWorld_->SetOnline(this);
  GarageRestart::Links restart;
  restart.pool = &Pool();
  garageRestart_ = std::make_unique<GarageRestart>(std::move(restart));
}

// Unhooks the manager from everything that still points to it. Without the pool call, a nickname
// update finishing later would call OnNicknameUpdated on a deleted object. The base's instance is
// cleared only if it is this manager, so another one in its place stays.
GameOnlineManager::~GameOnlineManager() {
  if (installedManager == this) installedManager = nullptr;
  Pool().RemoveCallbacksFor(this);
  if (OnlineManager::GetInstance() == this) OnlineManager::SetInstance(nullptr);
}

// Builds the links and the manager on the first call and returns the same manager until
// ShutdownInstance, after which the next call builds a new pair. The links come first because the
// neighbours carry pointers into them.
GameOnlineManager& GameOnlineManager::GetInstance() {
  if (processManager == nullptr) {
    // Paired with the Close in ShutdownInstance.
    DeferredReleases::Get().Open();
    // Applied before the links are constructed, so that the client and its companions are created
    // with the environment in place.
    ApplyOnlineEnvironment(GetOnlineSettings());
    processLinks = new ProcessLinks();
    GameOnlineNeighbours neighbours;
    neighbours.base.client = &processLinks->client;
    neighbours.base.framework = &processLinks->framework;
    neighbours.base.managers = &processLinks->managers;
    neighbours.base.promotion = &GetPromotionBridgeLink();
    neighbours.config = &processLinks->config;
    neighbours.player = &processLinks->player;
    neighbours.identity = &processLinks->identity;
    // Reads the stack afresh on each call, since the top state changes during play. It leaves the
    // race sub-state at the view's default; ReadStateStack is the place that fills it in.
    neighbours.stateStack = [] {
      StateStackView view;
      const GameStateStack& stack = GameStateStack::Get();
      const GameState* top = stack.Top();
      view.empty = top == nullptr;
      if (top != nullptr) {
        view.topActive = top->IsActive() == 1;
        view.topName = top->GetName();
      }
      return view;
    };
    processManager = new GameOnlineManager(neighbours);
    OnlineManager::SetInstance(processManager);
    // The account managers were constructed before the manager existed, so they learn of it only
    // now, before they are published as the process's set.
    processLinks->managers.SetOnlineManager(processManager);
    AccountManagers::SetProcess(&processLinks->managers);
    InstallLinkCommands();
    InstallConfigFileReader();
  }
  return *processManager;
}

// Unlike GetInstance this creates nothing and may return null. The process's manager wins over an
// installed one.
GameOnlineManager* GameOnlineManager::Find() { return processManager != nullptr ? processManager : installedManager; }

// Refused once the process's own manager exists. Passing null while there is none withdraws an
// earlier installation.
bool GameOnlineManager::Install(GameOnlineManager* manager) {
  if (processManager != nullptr) return false;
  installedManager = manager;
  return true;
}

bool GameOnlineManager::CanUseOnlineFeaturesNow() {
  GameOnlineManager* manager = Find();
  return manager != nullptr && manager->CanUseOnlineFeatures();
}

// True only for the manager GetInstance built; one set through Install does not count, though Find
// would return it.
bool GameOnlineManager::HasInstance() { return processManager != nullptr; }

void GameOnlineManager::ShutdownInstance() {
  // Queued tasks are deleted without completing and running ones waited for, before the client
  // their jobs use goes.
  TaskThread::Get().Shutdown();
  // The menus' released avatars and leaderboards go with the layer, and those released later at once.
  DeferredReleases::Get().Close();
  // The manager goes before the links because its neighbours hold pointers into them, and both
  // pointers are cleared so that a later GetInstance starts afresh.
  if (processManager != nullptr) {
    processManager->Shutdown();
    delete processManager;
    processManager = nullptr;
    delete processLinks;
    processLinks = nullptr;
  }
}

// Has no effect before GetInstance has built the links. The source is copied to the gift outlet
// first and moved to the conflict world last, since a moved-from function must not be used again.
void GameOnlineManager::SetMainMenuMovieSource(std::function<flinta::Vistelle*()> source) {
  if (processLinks == nullptr) return;
  processLinks->giftOutlet.SetMainMenuMovie(source);
  if (processManager != nullptr) processManager->gameConflictWorld_->SetMainMenuMovie(std::move(source));
}

// Keeps one copy for ShowServerMessage and passes the other on to the conflict world. What is
// stored is a function, so the current movie is asked for at each use.
void GameOnlineManager::SetRootMovieSource(std::function<flinta::Vistelle*()> source) {
  rootMovie_ = source;
  gameConflictWorld_->SetRootMovie(std::move(source));
}

// Completes the view with the race sub-state, but only for GS_GamePlay and only when the view's
// own value is negative, so a value the stack reader supplied is kept. Without a reader the
// default view is returned.
StateStackView GameOnlineManager::ReadStateStack() const {
  StateStackView view = game_.stateStack ? game_.stateStack() : StateStackView();
  if (view.topName == kGamePlay && view.raceSubState < 0 && game_.raceSubState) view.raceSubState = game_.raceSubState();
  return view;
}

// The clock for refresh and retry times; a caller can replace it through the neighbours.
// Milestones and the time Update reports read the steady clock directly.
int64_t GameOnlineManager::NowMs() const { return game_.monotonicMs ? game_.monotonicMs() : SteadyMs(); }

// Reports the time since the previous milestone, not since the start. With the mark at 5,000,000
// us and now at 5,250,000 us it prints "250 spent" and the name, then moves the mark to now.
void GameOnlineManager::Milestone(const char* name) {
  const int64_t now = SteadyUs();
  char head[160];
  // snprintf cuts a line that would not fit the buffer, so a long name is shortened rather than
  // written past the end.
  std::snprintf(head, sizeof(head), "\n%d spent %s\n", static_cast<int>((now - milestoneMarkUs_) / 1000), name);
  const std::string lines = std::string(head) + std::string(kMilestoneRuleLength, '-') + "\n";
  milestoneMarkUs_ = now;
  milestones_.push_back(name);
  if (game_.printMilestone) {
    game_.printMilestone(lines);
  } else {
    // The start-up's milestones are working detail: shown at the log's debug level.
    if (kovo::host::IsDebugShown()) {
      std::fputs(lines.c_str(), stdout);
      std::fflush(stdout);
    }
  }
}

// Does its work once; later calls return at the flag. The parameters are filled before the base's
// Init reads them, and the watcher made near the end is what the login and configuration callbacks
// use to offer a retry.
void GameOnlineManager::Init(const std::string& dlcFlavour, const std::string& dlcFolder, const std::string& platform) {
  if (gameInitDone_) return;
  gameInitDone_ = true;
  // Sets the first mark, so that INIT_BEGIN at the end shows how long Init itself took.
  milestoneMarkUs_ = SteadyUs();
  InitParams params;
  params.contentProfile = dlcFlavour;
  params.contentFolder = dlcFolder.empty() ? std::string("./dlcs") : dlcFolder;
  params.platform = platform;
  params.scope = kScope;
  params.withClanManager = true;
  params.identityFields = {"", "level,inventory.cash,inventory.coins"};
  params.friendsFields = {"randomFriends", "credential,level"};
  params.withObjectList = 1;
  // The device's payment queue is the host's; its purchases are kept beside the profile.
  if (this == processManager) processLinks->store.SetHost(game_.notificationHost, platform::GetDocumentsPath());
  OnlineManager::Init(params);
  ConnectGameConfig();
  MakeCampaignActions();
  MakeLocalNotifications();

  game_.player->SetLoginListener([this](int32_t result) { OnPlayerLogin(result); });
  ConnectivityWatcher::Links links;
  links.isReachable = [this] { return HasInternet(); };
  // Holds connection messages back while GS_GamePlay is on top and its sub-state is below
  // kRaceRunningSubState. Other states, an empty stack and a missing stack reader let them
  // through.
  links.isMessageAllowed = [this] {
    if (!game_.stateStack) return true;
    const StateStackView view = ReadStateStack();
    return view.empty || view.topName != kGamePlay || view.raceSubState >= kRaceRunningSubState;
  };
  links.showAlert = game_.showAlert;
  links.languageIndex = [this] { return LanguageIndex(); };
  watcher_ = std::make_unique<ConnectivityWatcher>(std::move(links));
  watcher_->Start();
  lastConfigRefreshMs_ = NowMs();
  Milestone("INIT_BEGIN");
}

// The base sees the result first. On failure the player is offered a restart of the client and the
// chain stops here; on 0 the anonymous login starts, and OnPlayerLogin or the poll in Update
// carries on from there.
void GameOnlineManager::OnClientInitialized(int32_t result) {
  Milestone("OSTRUM_INITIALIZED");
  OnlineManager::OnClientInitialized(result);
  if (result != 0) {
    tracking::GameTrackingManager::GetInstance().TrackFederationConnect(false);
    watcher_->ShowOstrumInitRetry([this] { RetryOstrumInit(); });
    return;
  }
  game_.player->LoginAnonymousUser();
}

void GameOnlineManager::RetryOstrumInit() { RestartClient(); }

// Here 1 is success, unlike the client and configuration results, where 0 is.
void GameOnlineManager::OnPlayerLogin(int32_t result) {
  if (result != 1) {
    // The closure takes the player's pointer alone, so the retry does not go through the manager.
    GamePlayerLink* player = game_.player;
    watcher_->ShowLoginRetry([player] { player->LinkCurrentNetworkUser(); });
    return;
  }
  // Clearing the flag hands the work to Update: its poll calls OnLoginFinished once the framework
  // is ready and no social request is pending. A login reported after an earlier one was handled
  // takes the same way, so the profile is initialised again for it.
  if (loginHandled_ || !game_.player->IsFrameworkReady() || game_.player->IsSocialRequestPending()) {
    loginHandled_ = false;
    return;
  }
  OnLoginFinished();
}

// Reached from OnPlayerLogin, from Update's poll and from its own retry message. It initialises
// the user's profile, brings country and language up to date, and then starts the configuration
// request.
void GameOnlineManager::OnLoginFinished() {
  Milestone("LOGIN_FINISHED");
  GamePlayerLink& player = *game_.player;
  const int32_t accountType = Neighbours().framework->GetMainAccountType();
  if (player.InitUserProfile(accountType) != 0) {
    // Keeps Update's poll from calling this again every frame while the retry message waits for
    // the player.
    loginRetryPending_ = true;
    watcher_->ShowLoginFinishedRetry([this] { OnLoginFinished(); });
    return;
  }
  loginHandled_ = true;
  loginRetryPending_ = false;
  const std::string country = GetCountry();
  const std::string language = GetDeviceLanguageCode(LanguageIndex());
  // Example: a profile with "US" on a device in "CA" sends the device information and then stores
  // "CA". A changed language alone only updates its field.
  if (player.GetUserProfileField("country") != country) {
    player.SendDeviceInfo(country, language);
    player.SetUserProfileField("country", country);
  }
  if (player.GetUserProfileField("language") != language) player.SetUserProfileField("language", language);
  Milestone("STANDARD_PROFILE_CHECK_FINISHED");
  RequestConfigRefresh();
}

void GameOnlineManager::RequestConfigRefresh() {
  // -1 stops Update from counting or asking again until the answer arrives. It is set before the
  // request, so an answer delivered during the call is not overwritten.
  configRefreshCountdown_ = -1;
  game_.config->RequestRefresh([this](int32_t result) { OnConfigRefreshed(result); });
}

// Turns true with the first text that parses and stays so: a later text that fails leaves the
// earlier tree in use.
bool GameOnlineManager::IsConfigLoaded() const { return configParsed_; }

// Gives the configuration its sources as functions, so counts, text, server time and clan size are
// read when asked for. The captured pointers have to stay valid for as long as it may ask.
void GameOnlineManager::ConnectGameConfig() {
  OnlineGameConfig::Sources sources;
  ConfigServiceLink* config = game_.config;
  sources.configCount = [config] { return config->GetConfigCount(); };
  sources.configText = [config] { return config->GetCurrentConfigText(); };
  SocialFrameworkLink* framework = Neighbours().framework;
  sources.serverSeconds = [framework] { return static_cast<int64_t>(framework->GetServerTimeSeconds()); };
  // In a gang: a current clan whose member list holds more than four members.
  sources.inAGang = [this] {
    const ClanManager* clans = GetClanManager();
    const Clan* clan = clans != nullptr ? clans->GetCurrentClan() : nullptr;
    return clan != nullptr && clan->members.size() > 4;
  };
  OnlineGameConfig::GetInstance().SetSources(std::move(sources));
}

// Wires the campaign actions to the pop-up manager, the gift granter and the host. Campaign
// actions that arrive before this has run are dropped by OnCrmAction.
void GameOnlineManager::MakeCampaignActions() {
  CampaignActions::Links links;
  // The campaign manager's pop-up operations decide. An action still applies while the manager
  // answers that it cannot be shown yet (its files are missing, or another pop-up is on screen):
  // shown, refused for its data, or handed to the pop-up library, it is done, so that a display is
  // reported once. A pop-up that had to wait is tried again once a second, not every frame, since
  // every try sends the manager's diagnostics to tracking; a new one is tried at once. The pop-ups
  // waiting for their files are downloaded as one batch; a non-game pop-up is never held.
  ostrum::CrmManager* crm = ostrum::CrmManager::GetInstance();
  const auto waitsToBeShown = [](int32_t shown) { return shown == ostrum::kCrmPopupNotAvailable; };
  // Remembers the one pop-up action last told to wait. It is held by a shared pointer because a
  // std::function may be copied, and the copies have to see the same retry time.
  struct Waiting {
    Json::Value action;
    int64_t nextTryMs = 0;
  };
  auto waiting = std::make_shared<Waiting>();
  links.popupApplies = [this, crm, waitsToBeShown, waiting](const Json::Value& action) {
    const int64_t now = NowMs();
    // With a pause of one second, an action that had to wait at 5000 ms is reported as still
    // waiting at 5016 without a new try, and tried again from 6000 on. A different action does not
    // match and is tried at once.
    if (action == waiting->action && now < waiting->nextTryMs) return true;
    if (!waitsToBeShown(crm->ShowPopup(action))) return false;
    waiting->action = action;
    waiting->nextTryMs = now + kPopupRetryMs;
    return true;
  };
  links.popupHeldBack = [crm](const Json::Value& action) { return crm->IsPopupReady(action); };
  links.showPopups = [crm](const std::vector<std::string>& popupIds) { crm->DownloadPopups(popupIds); };
  // No pause applies here: each question is a new try with the manager.
  links.type7Applies = [crm, waitsToBeShown](const Json::Value& action) {
    return waitsToBeShown(crm->ShowNonGamePopup(action));
  };
  links.type8Applies = [crm, waitsToBeShown](const Json::Value& action) {
    return waitsToBeShown(crm->ShowThirdPartyAd(action));
  };
  links.tutorialRunning = game_.tutorialRunning;
  links.reachable = [this] { return HasInternet(); };
  // The granter is looked up when a gift is granted, not when the link is made. While there is
  // none, nothing is granted.
  links.grant = [](const std::string& name, const std::string& value) {
    AccountManagers* accounts = AccountManagers::Process();
    GiftGranter* granter = accounts != nullptr ? accounts->GetGiftGranter() : nullptr;
    if (granter == nullptr) return;
    GiftContext context;
    granter->ApplyGift(Gift{name, value}, context);
  };
  links.openUrl = [](const std::string& url) { kovo::host::OpenSystemUrl(url); };
  campaigns_ = std::make_unique<CampaignActions>(std::move(links));
}

// Turns the campaign service's text into a JSON value for the campaign actions. Text that does not
// parse, or that nests deeper than kMaxNesting, is ignored.
void GameOnlineManager::OnCrmAction(int32_t result, const std::string& action) {
  if (campaigns_ == nullptr) return;
  Json::Value value;
  if (!zkwebtools::ParseJsonText(action.data(), action.data() + action.size(), &value, OnlineGameConfig::kMaxNesting)) {
    return;
  }
  campaigns_->OnAction(result, value);
}

// Collects who is posting before handing the score over. Without a framework player or a game
// profile the matching fields keep their defaults and the score is still passed on.
bool GameOnlineManager::PostLeaderboardScore(const std::string& name, float score, int32_t stars) {
  LeaderboardIdentity who;
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  if (const socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr) {
    who = ReadLeaderboardIdentity(*player);
  }
  // Written after ReadLeaderboardIdentity, so the main account's type replaces whatever that call
  // put there.
  who.accountType = Neighbours().framework->GetMainAccountType();
  if (const profile::PlayerProfile* playerProfile = profile::PlayerProfile::Get()) {
    who.licensePlate = playerProfile->GetLicensePlateName();
  }
  // The qualified name is needed: inside the class a plain PostLeaderboardScore would find this
  // member instead of the free function.
  return kovo::online::PostLeaderboardScore(name, score, stars, who, &Pool());
}

bool GameOnlineManager::ParseConfig() {
  // A text that does not parse leaves the tree in use (false).
  if (game_.config->GetCurrentConfigText().empty() || !OnlineGameConfig::GetInstance().Parse()) return false;
  configParsed_ = true;
  return true;
}

// Sorts the answer into three cases. A failure with no configuration at hand offers a retry. A
// first usable text is parsed at once and starts the campaign service. With a tree already in use,
// new text only waits for DispatchConfig.
void GameOnlineManager::OnConfigRefreshed(int32_t result) {
  // Recorded for failures too, so the time limit in RefreshDue counts from the last answer of any
  // kind.
  lastConfigRefreshMs_ = NowMs();
  const bool loaded = IsConfigLoaded();
  if (!loaded) Milestone("REFRESH_CONFIG_FINISHED");
  const bool answered = result == 0 || result == 304 || result == 305;
  // Returning here leaves the countdown at -1, so Update does not ask by itself and the retry
  // message decides. A failure with a configuration at hand goes on with that one.
  if (!answered && game_.config->GetConfigCount() < 1) {
    watcher_->ShowConfigRetry([this] { RequestConfigRefresh(); });
    return;
  }
  configRefreshCountdown_ = 0;
  if (loaded) {
    // 0 and 305 mark a text to be dispatched; 304, or a failure, keeps the tree in use. While the
    // mark is set, Update's countdown stands still.
    configPendingDispatch_ = result == 0 || result == 305;
    game_.player->LoadStandardProfile();
    return;
  }
  // A text that does not parse starts nothing; the next period asks again.
  if (!ParseConfig()) return;
  // The standard profile is loaded from the second callback, once the campaign service has
  // started, and not alongside it.
  game_.config->StartCrm(Neighbours().framework->GetMainAccountType(), GetDeviceLanguageCode(LanguageIndex()), "{}",
                         [this](int32_t result, const std::string& action) { OnCrmAction(result, action); }, [this] {
                           Milestone("CRM_INIT_FINISHED");
                           game_.player->LoadStandardProfile();
                         });
}

// Puts a refreshed text into use at a moment the caller chooses, and tells whether one was
// waiting. The mark is cleared first, so a second call does nothing until another refresh
// succeeds, and Update may count again.
bool GameOnlineManager::DispatchConfig() {
  if (!configPendingDispatch_) return false;
  configPendingDispatch_ = false;
  ParseConfig();
  game_.config->ApplyCachedConfig();
  return true;
}

// Only "later" keeps the review question alive; any other answer switches it off in the profile.
// The review page opens just for kRateNow, and every answer is tracked.
void GameOnlineManager::OnRateDialogResponse(int32_t response) {
  if (response != kRateLater) {
    if (response == kRateNow && Neighbours().promotion != nullptr) Neighbours().promotion->OpenReviewPage();
    if (profile::PlayerProfile* profile = profile::PlayerProfile::Get()) profile->DisableReview();
  }
  tracking::GameTrackingManager::GetInstance().TrackRateGame(response);
}

bool GameOnlineManager::IsPromotionOver() {
  // A promotion without an end date, or one that does not read as a date, never ends.
  const std::string endText = oi::OfflineStore::Get().GetPromotionEndDate();
  // An end date RefreshDue has already acted on counts as not over, which keeps the same promotion
  // from causing request after request.
  if (endText.empty() || endText == endedPromotion_) return false;
  const DateTime end = DateTime::Parse(endText.c_str());
  // Parse can yield Invalid or a default date for text it cannot read, so both are checked.
  if (end == DateTime::Invalid || end == DateTime()) return false;
  // Server time is used, not the device's. An end of 1000 is over at 1001 but not yet at 1000.
  return end.GetValue() < static_cast<int64_t>(Neighbours().framework->GetServerTimeSeconds());
}

bool GameOnlineManager::RefreshDue() {
  // The offers of an ended promotion are replaced at once, once per end date: a configuration
  // that still carries it waits for the next period instead of being asked for again and again.
  if (IsPromotionOver()) {
    endedPromotion_ = oi::OfflineStore::Get().GetPromotionEndDate();
    return true;
  }
  // OnResume and OnLanguageChanged add a whole period to the countdown, so the next Update with a
  // time step above zero lands beyond the limit and asks at once.
  if (configRefreshCountdown_ > kRefreshPeriodMs) return true;
  if (configParsed_ && OnlineGameConfig::GetInstance().IsExpired()) return true;
  // Measured on the clock rather than in summed frame times, so it also counts time during which
  // Update did not run. The limit is in seconds and the clock in milliseconds.
  return NowMs() - lastConfigRefreshMs_ > kRefreshSeconds * 1000;
}

// One frame of online work, in an order that matters: reachability and the menu phase are settled
// before the base manager runs, and released objects go last. Returns the milliseconds it took,
// which are also kept in lastUpdateMs_.
int64_t GameOnlineManager::Update(uint32_t dtMs) {
  const int64_t start = SteadyMs();
  if (game_.isReachable) SetHasInternet(game_.isReachable());
  const bool menuPhase = IsMenuPhase(ReadStateStack());
  SetInIdleScreen(menuPhase);
  // The message is limited to the menu phase, so it does not interrupt a race.
  if (menuPhase && conflictResolver_ != nullptr) conflictResolver_->ShowSecondAccountMessage();
  OnlineManager::Update(dtMs);
  game_.config->Update();
  dlc::GameDLCManager::GetInstance().Update();
  if (watcher_ != nullptr) watcher_->Update(dtMs);
  if (campaigns_ != nullptr) campaigns_->Pump();
  GamePlayerLink& player = *game_.player;
  // Catches a login whose report came while the framework was busy, or whose flag OnPlayerLogin
  // cleared. A failed profile initialisation is left out, since its retry message is in charge
  // then.
  if (gameInitDone_ && !loginHandled_ && !loginRetryPending_ && player.IsFrameworkReady() &&
      !player.IsSocialRequestPending() && player.IsMainPlayerLoggedIn()) {
    OnLoginFinished();
  }
  // Links the anonymous user when no main profile is loaded and the main player's login is idle.
  // It is tried once for this manager, as the flag is not cleared again.
  if (!Neighbours().framework->IsMainProfileLoaded() && !loginHandled_ && IsOnlineStarted() &&
      player.IsAnonymousUserLoggedIn() && player.IsMainPlayerLoginIdle() && !anonymousLinkTried_) {
    player.LinkAnonymousUser();
    anonymousLinkTried_ = true;
  }
  // The profile retries a failed save and sends its pending upload; offline too, so that a change
  // made without the online services still reaches the disk.
  if (profile::PlayerProfile* playerProfile = profile::PlayerProfile::Get()) {
    // The profile takes a signed number. A step of 3,000,000,000 ms would turn negative in the
    // cast, so it is cut to 2,147,483,647 first.
    playerProfile->Update(static_cast<int32_t>(std::min<uint32_t>(dtMs, INT32_MAX)));
  }
  UpdateUserLeaderboard();
  tracking::GameTrackingManager::GetInstance().Update();
  // Counts only after a handled login, with no request under way and no text waiting for
  // DispatchConfig.
  if (configRefreshCountdown_ != -1 && !configPendingDispatch_ && loginHandled_) {
    configRefreshCountdown_ += dtMs;
    if (RefreshDue()) RequestConfigRefresh();
  }
  if (menuPhase) CheckNickname();
  // The menus' released avatars and leaderboards go once idle.
  DeferredReleases::Get().Update();
  // The menus' ended listeners go now that no dispatch of this frame can call them.
  ReleaseList::Get().Flush();
  const int64_t spent = SteadyMs() - start;
  lastUpdateMs_ = spent > 0 ? spent : 0;
  return lastUpdateMs_;
}

socialframework::Leaderboard* GameOnlineManager::GetUserLeaderboard() {
  return SharedGlobalLeaderboard(kUserLeaderboardName);
}

// Returns the board already held under this name, or asks the framework for one. Reusing a held
// board leaves its reference count as it is, so repeated calls do not pile up references. Null
// without a leaderboard manager.
socialframework::Leaderboard* GameOnlineManager::SharedGlobalLeaderboard(const std::string& name) {
  socialframework::LeaderboardManager* boards = socialframework::LeaderboardManager::GetInstance();
  if (boards == nullptr) return nullptr;
  // Looked up rather than kept: the framework's Clear deletes its boards, ours among them.
  const auto named = boards->GetGlobalBoards().find(name);
  if (named != boards->GetGlobalBoards().end()) {
    const auto slot = named->second.find(socialframework::Leaderboard::SORT_TYPE_DESC);
    // An entry without a board, or with a count of 0, is treated as absent.
    if (slot != named->second.end() && slot->second.leaderboard != nullptr && slot->second.refCount > 0) {
      return slot->second.leaderboard;
    }
  }
  socialframework::LeaderboardParams params;
  params.name = name;
  params.sortType = socialframework::Leaderboard::SORT_TYPE_DESC;
  return boards->GetGlobalLeaderboard(params);
}

// Runs on each frame of the menu phase and goes on only while the player reports a nickname as
// ready. A credential that equals the profile's name needs no update.
void GameOnlineManager::CheckNickname() {
  GamePlayerLink& player = *game_.player;
  if (!player.IsNicknameReady()) return;
  player.SelectPreferredCredential();
  tracking::GameTrackingManager::GetInstance().TrackNicknameChange();
  const std::string credential = player.GetSocialCredential();
  // Without a credential there is no name to send.
  if (credential.empty() || credential == player.GetProfileName()) return;
  // One update at a time, and none before the pause after a failure has ended; a retry time of 0
  // means no pause.
  if (nicknameUpdateInFlight_ || (nicknameRetryAtMs_ != 0 && NowMs() < nicknameRetryAtMs_)) return;
  nicknameUpdateInFlight_ = true;
  Pool().Submit(new NicknameUpdateTask(this, &player, Neighbours().framework->GetMainAccountType(), credential,
                                       GetDeviceLanguageCode(LanguageIndex()), GetCountry()));
  player.RenameProfile(credential);
}

// Frees the way for the next update. After a failure with the clock at 20,000 ms, nothing is sent
// before 20,000 plus kNicknameRetryMs.
void GameOnlineManager::OnNicknameUpdated(int32_t result) {
  nicknameUpdateInFlight_ = false;
  if (result != 0) {
    std::fprintf(stderr, "online: the nickname was not updated (%d)\n", static_cast<int>(result));
    // 0 means no pause; a clock at 0 still waits.
    nicknameRetryAtMs_ = std::max<int64_t>(NowMs() + kNicknameRetryMs, 1);
    return;
  }
  nicknameRetryAtMs_ = 0;
}

// The base handles the login first; then the game's profile is loaded, the device is reported, and
// the word filter and achievements start.
void GameOnlineManager::OnLoggedIn() {
  OnlineManager::OnLoggedIn();
  ++standardProfileReadyCount_;
  game_.player->LoadProfile();
  game_.player->SendDeviceInfo(GetCountry(), GetDeviceLanguageCode(LanguageIndex()));
  // The connection to the online services is tracked once per process.
  if (!firstConnectionTracked_) {
    firstConnectionTracked_ = true;
    tracking::GameTrackingManager::GetInstance().TrackFederationConnect(true);
  }
  WordsFilter::GetInstance().Init();
  StartAchievements();
}

// An achievements object given to the manager wins over the one Find returns. With neither,
// nothing starts.
void GameOnlineManager::StartAchievements() {
  GameAchievements* achievements = achievements_ != nullptr ? achievements_ : GameAchievements::Find();
  if (achievements != nullptr) achievements->Start();
}

void GameOnlineManager::OnBanStatus(int32_t kind, bool banned) {
  if (kind != kBanStatus) return;
  std::fprintf(stderr, "GameOnlineManager: ban status %s\n", banned ? "banned" : "not banned");
  tracking::GameTrackingManager::GetInstance().TrackBan(banned ? kBanned : kNotBanned, kBanReason);
}

// The root movie shows the text when there is one at this moment; otherwise the base does. Null
// text becomes an empty message on both ways.
void GameOnlineManager::ShowServerMessage(const char* text) {
  const char* message = text != nullptr ? text : "";
  if (flinta::Vistelle* root = rootMovie_ ? rootMovie_() : nullptr) {
    const flinta::ASValue argument(message);
    root->getRoot().invokeMethod("ShowBanned", &argument, 1);
    return;
  }
  OnlineManager::ShowServerMessage(message);
}

// Reminders are scheduled as the game leaves the foreground and cancelled in OnResume. Tracking is
// told before the base here and after it on resume, so it pauses first and resumes last.
void GameOnlineManager::OnPause() {
  if (localNotifications_ != nullptr) localNotifications_->ScheduleAll();
  tracking::GameTrackingManager::GetInstance().OnPause();
  OnlineManager::OnPause();
}

void GameOnlineManager::OnResume() {
  if (localNotifications_ != nullptr) localNotifications_->CancelAll();
  OnlineManager::OnResume();
  tracking::GameTrackingManager::GetInstance().OnResume();
  // Makes a refresh due at the next Update. With a request already under way the -1 is kept, as
  // adding to it would let a second request start.
  if (configRefreshCountdown_ != -1) configRefreshCountdown_ += kRefreshPeriodMs;
}

// Takes an online index; a game index has to go through ToOnlineLanguage first. The refresh is
// then brought forward so that a configuration is requested under the new language.
void GameOnlineManager::OnLanguageChanged(int32_t onlineLanguageIndex) {
  SetLanguage(onlineLanguageIndex);
  game_.config->SetLanguage(GetDeviceLanguageCode(onlineLanguageIndex));
  if (configRefreshCountdown_ != -1) configRefreshCountdown_ += kRefreshPeriodMs;
}

// Example: game index 2 gives 4, 5 gives 8 and 14 gives 15. Anything outside the table, such as -1
// or 15, gives 0.
int32_t GameOnlineManager::ToOnlineLanguage(int32_t gameLanguageIndex) {
  constexpr int32_t count = static_cast<int32_t>(sizeof(kOnlineLanguages) / sizeof(kOnlineLanguages[0]));
  return gameLanguageIndex >= 0 && gameLanguageIndex < count ? kOnlineLanguages[gameLanguageIndex] : 0;
}

// Needs both the main profile and a parsed configuration; one alone is not enough.
bool GameOnlineManager::CanUseOnlineFeatures() {
  return Neighbours().framework->IsMainProfileLoaded() && IsConfigLoaded();
}

void GameOnlineManager::PostInit() {
  if (StorageManager* storage = GetStorageManager()) PendingRewardDialogs::Register(*storage, Neighbours().documentsFolder);
  AddResultListener(ResultDialogListener::MakeNative());
  RegisterFriendsListener();
  RegisterConflictResolver();
}

void GameOnlineManager::MakeLocalNotifications() {
  LocalNotifications::Links links;
  PromotionLink* promotion = Neighbours().promotion;
  links.languageIndex = [promotion] { return promotion != nullptr ? promotion->GetDeviceLanguageIndex() : 0; };
  localNotifications_ = std::make_unique<LocalNotifications>(std::move(links));
  // Starts from a clean slate: none stay scheduled while the game is in front, as after OnResume.
  localNotifications_->CancelAll();
  kovo::host::LogDebug("online: local notifications %s",
                       promo::GetBridgeHost() != nullptr ? "on the host through the promotion bridge"
                                                         : "without a host");
}

// Safe to repeat: it does nothing once a listener exists, and without a friends manager it leaves
// the way open for a later call.
void GameOnlineManager::RegisterFriendsListener() {
  AccountManagers* accounts = game_.accounts != nullptr ? game_.accounts : AccountManagers::Process();
  FriendsManager* friends = accounts != nullptr ? accounts->GetFriendsManager() : nullptr;
  if (friends == nullptr || friendsListener_ != nullptr) return;
  GameFriendsListener::Links links;
  links.getLeagueProfiles = game_.leagueProfiles ? game_.leagueProfiles : &GetLeagueProfilesFromClient;
  SocialFrameworkLink* framework = Neighbours().framework;
  links.accountType = [framework] { return framework != nullptr ? framework->GetMainAccountType() : kAnonymousAccount; };
  links.waitLimitMs = game_.leagueWaitLimitMs;
  links.pool = &Pool();
  auto listener = std::make_unique<GameFriendsListener>(std::move(links));
  // The friends manager takes ownership in the next step. The plain pointer is kept only to show
  // that registration has happened.
  friendsListener_ = listener.get();
  friends->AddListener(std::move(listener));
  kovo::host::LogDebug("online: the game's friends listener hears the friends manager");
}

// Enables the identity manager once the menu can be shown; without account managers the call does
// nothing.
void GameOnlineManager::NotifyMenuReady() {
  AccountManagers* accounts = game_.accounts != nullptr ? game_.accounts : AccountManagers::Process();
  IdentityManager* identity = accounts != nullptr ? accounts->GetIdentityManager() : nullptr;
  if (identity != nullptr) identity->Enable();
}

// Connects account conflicts to the game: the world gets its identity and friends links before the
// resolver is built on it. Like the friends listener, it is registered once.
void GameOnlineManager::RegisterConflictResolver() {
  AccountManagers* accounts = game_.accounts != nullptr ? game_.accounts : AccountManagers::Process();
  IdentityManager* identity = accounts != nullptr ? accounts->GetIdentityManager() : nullptr;
  if (identity == nullptr || conflictResolver_ != nullptr) return;
  gameConflictWorld_->SetIdentity(identity);
  IdentityLink* players = game_.identity;
  // The friends lists belong to the process's links, so a manager set up with other neighbours
  // does not receive them.
  if (this == processManager && processLinks != nullptr) {
    gameConflictWorld_->SetFriendsLists(&processLinks->friends, &processLinks->gameCenterFriends);
  }
  // The garage restart gets two steps, logging the main player out and linking the current network
  // user. The identity manager is captured by pointer and has to outlive their use.
  garageRestart_->SetPlayerLinks(
      [players] {
        if (players != nullptr) players->LogoutMain();
      },
      [identity] { identity->LinkCurrentNetworkUser(); });
  // A world supplied from outside replaces the game's own one for the resolver.
  ConflictResolverWorld& world = conflictWorld_ != nullptr ? *conflictWorld_ : *gameConflictWorld_;
  GameAchievements* achievements = achievements_ != nullptr ? achievements_ : GameAchievements::Find();
  auto resolver = std::make_unique<AccountConflictResolver>(world, achievements);
  // Update calls the resolver through this pointer, while the identity manager owns it after
  // AddListener.
  conflictResolver_ = resolver.get();
  identity->AddListener(std::move(resolver));
  kovo::host::LogDebug("online: the account conflict resolver hears the identity manager");
}

}  // namespace kovo::online
