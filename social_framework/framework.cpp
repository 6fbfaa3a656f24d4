/*
 * Starts the online layer, drives it frame by frame and takes it down, with its state in one
 * record behind G(). Initialize builds the service objects and lists the supported networks, and
 * OnClientInitialized has them initialised. Their answers in OnSnsInit lead, through the Game
 * Center sign-in where there is one, to LoginPlayers and FinishStart, which reports the ready
 * accounts to the hooks. Answers may come inside the asking call, so the flags clientInitialised,
 * allSnsDone and waitingForGameCenter decide who calls LoginPlayers. Update also repeats failed
 * initialisations and runs the recovery from errors.
 */
#include "social_framework/framework.h"

#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/game_center_wrapper.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "social_framework/callback_queue.h"
#include "social_framework/diagnostics.h"
#include "social_framework/framework_downloads.h"
#include "social_framework/framework_messages.h"
#include "social_framework/game_profile.h"
#include "social_framework/group.h"
#include "social_framework/request_batcher.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/server_clock.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

constexpr int32_t kNetworkCount = sociallib::CLIENT_SNS_TOTAL_SIZE;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;
constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kTestNetwork = sociallib::CLIENT_SNS_TEST;
constexpr int32_t kDeviceAccount = 0;
constexpr char kStatePreInitText[] = "Pre Initialization";
constexpr char kStateInitializingText[] = "Initializing";
constexpr char kStateSnsText[] = "Initializing SNS";
constexpr char kGamePortal[] = "game_portal";
constexpr char kPlainScheme[] = "http:";
constexpr char kSecureScheme[] = "https:";
const std::vector<std::string> kGameProfileEntryNames = {"credential", "modified", "created"};

// An opened URL goes to the networks that take URL hand-overs, in turn, until one takes it.
bool HandOverUrl(const std::string& url) {
  sociallib::ClientSNSInterface* sns = sociallib::ClientSNSInterface::getInstance();
  for (const int32_t network : {kFacebook, int32_t(sociallib::CLIENT_SNS_SINA_WEIBO), int32_t(sociallib::CLIENT_SNS_KAKAO)}) {
    if (sns->handleOpenURL(network, url) != 0) return true;
  }
  return false;
}

// Destroy resets all of this by assigning a fresh record. The hooks and the view controller source
// live outside it and so survive a Destroy.
struct FrameworkState {
  int32_t state = Framework::kStatePreInit;
  std::string stateText;
  std::string errorText;
  bool connected = true;
  std::map<int32_t, int32_t> networkStatus;
  int32_t snsRetryCount = 0;
  // True when no network is pending. A failed one counts as done, so this does not mean that every
  // network works.
  bool allSnsDone = false;
  bool waitingForGameCenter = false;
  bool clientInitialised = false;
  uint32_t accumulatedMs = 0;
  bool includeNetworksInReady = false;
  std::vector<int32_t> readyList;
  FrameworkIdentity identity;
  std::string loginScope;
  ostrum::Ostrum* client = nullptr;
  ostrum::Ostrum_Maravel* maravel = nullptr;
  ostrum::Ostrum_Pellis* pellis = nullptr;
  ostrum::Ostrum_Dunmere* dunmere = nullptr;
  ostrum::Ostrum_Kesslin* kesslin = nullptr;
  UserManager* users = nullptr;
  SNSManager* ownBridge = nullptr;  // the bridge made here, deleted by Destroy
  // A URL to open that arrived before the networks were done; network 4 gets it then.
  // Networks whose failed initialisation is asked again at the next frame, once the bridge has
  // removed the failed request (asked from inside its event it would meet itself as a duplicate).
  std::vector<int32_t> initRetries;
  bool hasPendingUrl = false;
  std::string pendingUrl;
};

FrameworkState& G() {
  // Allocated once and not deleted, so code running during static destruction can still reach it.
  static FrameworkState* state = new FrameworkState;
  return *state;
}

OnlineLayerHooks*& InstalledHooks() {
  static OnlineLayerHooks* hooks = nullptr;
  return hooks;
}

Framework::RootViewControllerSource& RootSource() {
  static Framework::RootViewControllerSource source = nullptr;
  return source;
}

// The identity of the framework's own listeners on the bridge and on the players.
int g_listenerTag = 0;
void* ListenerTag() { return &g_listenerTag; }

SNSManager* Bridge() { return SNSManager::GetInstance(); }

bool BridgeLoggedIn(int32_t network) { return Bridge() != nullptr && Bridge()->IsLoggedIn(network) != 0; }

// Takes only networks listed in networkStatus, in ascending id order, and asks the bridge anew at
// each call, so the result can differ between two calls.
std::vector<int32_t> LoggedInNetworks() {
  std::vector<int32_t> networks;
  for (const auto& [network, status] : G().networkStatus) {
    if (BridgeLoggedIn(network)) networks.push_back(network);
  }
  return networks;
}

}  // namespace

// ---- Start-up

void Framework::Initialize(const FrameworkIdentity& identity, bool includeNetworksInReady,
                           const std::string& loginScope) {
  FrameworkState& g = G();
  sociallib::SetGameCenterViewController(RootSource() != nullptr ? RootSource()() : nullptr);
  g.includeNetworksInReady = includeNetworksInReady;
  g.stateText = kStatePreInitText;
  g.snsRetryCount = 0;
  g.loginScope = loginScope;
  sociallib::ClientSNSInterface* sns = sociallib::ClientSNSInterface::getInstance();
  // An unsupported network gets no entry at all, so the later loops over networkStatus neither
  // initialise it nor wait for it.
  for (int32_t network = 0; network < kNetworkCount; ++network) {
    if (sns->isSnsSupported(network)) g.networkStatus[network] = kNetworkPending;
  }
  g.client = ostrum::Ostrum::GetInstance();
  if (g.client != nullptr) {
    // Shutdown gives this count back. The API pointers below are taken from the client and are
    // dropped together with it.
    ++g.client->m_usageCount;
    g.maravel = &g.client->GetMaravelApi();
    g.pellis = &g.client->GetPellisApi();
    g.dunmere = &g.client->GetDunmereApi();
    g.kesslin = &g.client->GetKesslinApi();
  }
  FrameworkDownloads::CreateCaches();
  FrameworkDownloads::CreateDownloadables();
  // Made only when there is none yet, so a second Initialize keeps the existing batchers. Their
  // pointers are not stored here; Update and Destroy find them again through GetInstance.
  if (ProfileFieldBatcher::GetInstance() == nullptr) new ProfileFieldBatcher();
  if (SNSProfileBatcher::GetInstance() == nullptr) new SNSProfileBatcher();
  GameProfile::AddEntryNames(kGameProfileEntryNames);
  if (g.users == nullptr) g.users = new UserManager();
  if (GroupRegistry::GetInstance() == nullptr) new GroupRegistry();
  // The wall registry and the inbox stream.
  FrameworkMessages::CreateWallRegistry();
  FrameworkMessages::CreateInboxStream();
  // The shared leaderboards.
  if (LeaderboardManager::GetInstance() == nullptr) new LeaderboardManager();
  FrameworkDownloads::CreateDownloadService();
  // A bridge made elsewhere is used but not owned: ownBridge stays null and Destroy leaves that
  // bridge alive.
  if (Bridge() == nullptr) g.ownBridge = new SNSManager();
  g.identity = identity;
  if (!g.connected) SetError(kErrorNotConnected);
  g.waitingForGameCenter = false;
  g.stateText = kStateInitializingText;
}

void Framework::InitPendingNetworks() {
  FrameworkState& g = G();
  // Copied: an initialisation that answers at once changes the statuses meanwhile.
  std::vector<int32_t> pending;
  for (const auto& [network, status] : g.networkStatus) {
    // Failed networks are included because RunRecovery calls this to try them again; ready ones
    // are left alone.
    if (status == kNetworkPending || status == kNetworkFailed) pending.push_back(network);
  }
  for (const int32_t network : pending) {
    // Registered before InitSNS, which may answer at once. OnSnsInit returns 1 and so loses its
    // registration with each answer, which is why a new attempt has to register again.
    Bridge()->RegisterEventListener(SNS_INIT, network, &Framework::OnSnsInit, ListenerTag());
    Bridge()->InitSNS(network);
  }
}

void Framework::SetAllNetworksDone(bool done) {
  FrameworkState& g = G();
  g.allSnsDone = done;
  if (!done || !g.hasPendingUrl) return;
  // The sign-in redirect that arrived while the networks started.
  g.hasPendingUrl = false;
  // The flag is cleared and the text moved out before the hand-over, so a nested call finds
  // nothing pending and the URL is handed over once.
  const std::string url = std::move(g.pendingUrl);
  g.pendingUrl.clear();
  HandOverUrl(url);
}

void Framework::OnClientInitialized(bool success) {
  FrameworkState& g = G();
  GetServerClock().SyncFromLocator();
  // Cleared first: a Game Center initialisation that answers at once sets it again below.
  g.waitingForGameCenter = false;
  if (success) g.stateText = kStateSnsText;
  if (success && !g.networkStatus.empty() && Bridge() != nullptr) {
    InitPendingNetworks();
  } else {
    // With no client or no network there is no initialisation to wait for; marking all done lets
    // the test at the end go straight to LoginPlayers.
    SetAllNetworksDone(true);
  }
  // A network that answered at once may already have moved the state to logging in, but OnSnsInit
  // holds LoginPlayers back while clientInitialised is false. The test below then makes that call,
  // so an immediate answer does not log the players in twice.
  g.state = kStateInitializing;
  g.stateText = kStateInitializingText;
  g.clientInitialised = true;
  PrintDiagnostic("Framework: the online client started (success %d), %zu networks to initialise\n", success ? 1 : 0,
                  g.networkStatus.size());
  if (g.allSnsDone && !g.waitingForGameCenter && g.state != kStateReady) {
    g.state = kStateLoggingIn;
    LoginPlayers();
  }
}

int32_t Framework::OnSnsInit(void*, int32_t success, int32_t network) {
  FrameworkState& g = G();
  PrintDiagnostic("Framework: network %d initialised, success: %d\n", network, success);
  if (success) {
    g.networkStatus[network] = kNetworkReady;
    if (network == kGameCenter) {
      // Set before Login, since the sign-in can answer inside that call and OnGameCenterLoggedIn
      // must find the flag to take the answer as part of the start.
      g.waitingForGameCenter = true;
      Bridge()->RegisterEventListener(SNS_LOGGED_IN, kGameCenter, &Framework::OnGameCenterLoggedIn, ListenerTag());
      Bridge()->RegisterEventListener(SNS_LOGGED_OUT, kGameCenter, &Framework::OnGameCenterLoggedOut, ListenerTag());
      Bridge()->Login(kGameCenter);
    }
  } else if (++g.snsRetryCount > kMaxInitFailures) {
    // The failure count is shared by all networks: the first kMaxInitFailures failures are each
    // tried again, and a later one ends here, whichever network it comes from.
    g.networkStatus[network] = kNetworkFailed;
    SetError(kErrorSnsNotInit);
  } else {
    // The status is left pending, so allSnsDone stays false while the retry is outstanding.
    g.initRetries.push_back(network);
  }
  bool anyPending = false;
  bool allReady = true;
  for (const auto& [id, status] : g.networkStatus) {
    anyPending = anyPending || status == kNetworkPending;
    allReady = allReady && status == kNetworkReady;
  }
  SetAllNetworksDone(!anyPending);
  if (allReady && g.state != kStateReady) {
    // Drops a connection or SNS error; SetError leaves any other text standing.
    SetError("");
    g.state = kStateLoggingIn;
    if (g.clientInitialised && g.allSnsDone && !g.waitingForGameCenter) LoginPlayers();
  }
  return 1;
}

int32_t Framework::OnGameCenterLoggedIn(void*, int32_t success, int32_t) {
  FrameworkState& g = G();
  PrintDiagnostic("Framework::sOnGameCenterLoggedIn, success: %d\n", success);
  // The first answer after the network's initialisation belongs to the start, and a failed sign-in
  // lets it go on too, as success is not tested. Later answers go to the hooks, and returning 0
  // keeps the listener registered for them.
  if (g.waitingForGameCenter) {
    g.waitingForGameCenter = false;
    if (g.clientInitialised && g.allSnsDone && g.state != kStateReady) {
      g.state = kStateLoggingIn;
      LoginPlayers();
    }
  } else {
    GetHooks().OnGameCenterLogin(success);
  }
  return 0;
}

int32_t Framework::OnGameCenterLoggedOut(void*, int32_t success, int32_t) {
  GetHooks().OnGameCenterLogout(success);
  return 0;
}

void Framework::LoginPlayers() {
  const std::vector<int32_t> networks = LoggedInNetworks();
  PrintDiagnostic("Framework: logging in the players of %zu signed-in networks\n", networks.size());
  // With nobody signed in no player event would come, so the start is finished here.
  if (networks.empty() || G().users == nullptr) {
    FinishStart();
    return;
  }
  for (const int32_t network : networks) {
    UserSNS* player = G().users->GetPlayerSNS(network);
    // Registered before Login so that an answer given inside that call is not missed.
    // OnPlayerLoggedIn looks at all the players each time, so the order of their answers does not
    // matter.
    player->RegisterEventListener(User::EVENT_LOGGED_IN, &Framework::OnPlayerLoggedIn, ListenerTag());
    player->Login(0);
  }
}

int32_t Framework::OnPlayerLoggedIn(void*, int32_t, const OnlineEventData*) {
  FrameworkState& g = G();
  // Answers that arrive after the start was finished are ignored, so they do not report
  // OnFrameworkReady again.
  if (g.state == kStateReady || g.users == nullptr) return 1;
  for (const int32_t network : LoggedInNetworks()) {
    const int32_t status = g.users->GetPlayerSNS(network)->GetLoginStatus();
    PrintDiagnostic("Framework: the player of network %d has login status %d\n", network, status);
    // A failed login counts as finished, so one player's error does not hold the others up. With
    // two networks, one logged in and one still busy, this returns; the second one's answer, good
    // or bad, then reaches FinishStart.
    if (status != User::LOGGED_IN && status != User::LOGGING_ERROR) return 1;
  }
  FinishStart();
  return 1;
}

void Framework::FinishStart() {
  FrameworkState& g = G();
  g.readyList.clear();
  // The device account, 0, comes first. With includeNetworksInReady false the list is just {0};
  // with it true and both kFacebook and kTestNetwork signed in, it is {0, kFacebook}.
  g.readyList.push_back(kDeviceAccount);
  if (g.includeNetworksInReady) {
    for (const int32_t network : LoggedInNetworks()) {
      if (network != kTestNetwork) g.readyList.push_back(network);
    }
  }
  // Set before the hook is called, so a hook that asks for the state or the ready list sees the
  // finished start.
  g.state = kStateReady;
  PrintDiagnostic("Framework: ready with %zu accounts\n", g.readyList.size());
  GetHooks().OnFrameworkReady(g.readyList);
}

// ---- The frame

void Framework::Update(uint32_t elapsedMs) {
  FrameworkState& g = G();
  ServerClock& clock = GetServerClock();
  if (g.connected && g.errorText.empty() && g.state == kStateReady && clock.GetLoadState() == Loadable::UNLOADED) {
    clock.Load();
  }
  FrameworkDownloads::UpdateCacheManager();
  FrameworkDownloads::StepDownloadables();
  CallbackQueue::Pump();
  FrameworkMessages::UpdateInboxStream();
  if (Bridge() != nullptr) {
    std::vector<int32_t> retries;
    // Swapped out first: a retry that fails at once adds to initRetries while this loop runs, and
    // that entry waits for the next frame.
    retries.swap(g.initRetries);
    for (const int32_t network : retries) {
      Bridge()->RegisterEventListener(SNS_INIT, network, &Framework::OnSnsInit, ListenerTag());
      Bridge()->InitSNS(network);
    }
    Bridge()->Update();
  }
  if (LeaderboardManager* boards = LeaderboardManager::GetInstance()) boards->Update();
  if (g.users != nullptr && g.users->GetPlayer() != nullptr) g.users->GetPlayer()->Update(elapsedMs);
  // Grows only across frames with an error text: at 20 ms a frame it reads 20, 40, 60 until
  // RunRecovery finds kRecoveryMs reached. A frame without an error sets it back to 0 below.
  g.accumulatedMs += elapsedMs;
  FrameworkDownloads::UpdateDownloadService(elapsedMs);
  if (!g.errorText.empty()) {
    RunRecovery();
  } else {
    if (ProfileFieldBatcher* fields = ProfileFieldBatcher::GetInstance()) fields->Update();
    if (SNSProfileBatcher* profiles = SNSProfileBatcher::GetInstance()) profiles->Update();
    g.accumulatedMs = 0;
  }
}

void Framework::RunRecovery() {
  FrameworkState& g = G();
  if (g.accumulatedMs < kRecoveryMs) return;
  if (g.errorText == kErrorNotConnected || g.errorText == kErrorInit) {
    // Clearing needs both a connection and a start past kStatePreInit. Otherwise the text stays,
    // and the next try comes after another full interval.
    if (g.connected && g.state != kStatePreInit) g.errorText.clear();
    g.accumulatedMs = 0;
  }
  // The text is read again, so one cleared just above does not match here. The SNS error itself is
  // not cleared by this branch; OnSnsInit does that once all networks are ready.
  if (g.errorText == kErrorSnsNotInit) {
    g.stateText = kStateSnsText;
    if (g.networkStatus.empty() || Bridge() == nullptr) {
      SetAllNetworksDone(true);
    } else {
      InitPendingNetworks();
    }
    g.accumulatedMs = 0;
  }
}

// ---- Queries and the rest

bool Framework::IsReady() { return G().state == kStateReady && FrameworkDownloads::IsCacheReady(); }
// Unlike IsReady this looks at the error text and not at the cache, so either of the two can be
// true while the other is false.
bool Framework::IsServiceReady() { return G().errorText.empty() && G().state == kStateReady; }
bool Framework::IsConnected() { return G().connected; }
// Changes the flag alone. Initialize turns a false one into kErrorNotConnected, and RunRecovery
// waits for a true one before it clears that text.
void Framework::SetConnected(bool connected) { G().connected = connected; }

void Framework::SetError(const std::string& text) {
  const std::string& current = G().errorText;
  // A connection or SNS error gives way to a newer text, while any other one is kept, so a later
  // error does not cover it. The same rule holds for clearing with an empty text.
  if (current.empty() || current == kErrorNotConnected || current == kErrorSnsNotInit) G().errorText = text;
}

bool Framework::HandleOpenURL(const std::string& url) {
  FrameworkState& g = G();
  if (!g.allSnsDone) {
    // One URL is held: a second one arriving before the networks are done replaces the first. The
    // caller gets true although no network has seen the URL yet.
    g.hasPendingUrl = true;
    g.pendingUrl = url;
    return true;
  }
  return HandOverUrl(url);
}

std::string Framework::GetGamePortalUrl() {
  FrameworkState& g = G();
  std::string base;
  if (g.client == nullptr || g.client->GetServiceUrl(kGamePortal, &base, 0, nullptr, nullptr) != 0) {
    return std::string();
  }
  // sizeof counts the terminating zero, so 5 characters are compared. A base already on "https:"
  // differs at the fifth, "s" against ":", and stays as it is.
  if (base.compare(0, sizeof kPlainScheme - 1, kPlainScheme) == 0) {
    base = kSecureScheme + base.substr(sizeof kPlainScheme - 1);
  }
  return base + g.identity.platform + "/" + g.identity.productId + "/";
}

void Framework::Shutdown() {
  FrameworkState& g = G();
  if (g.client != nullptr && g.client->m_usageCount.load() > 0) --g.client->m_usageCount;
  // Only an answer of 1 drops the pointers; until then the getters keep returning the client and
  // its APIs.
  if (ostrum::Ostrum::Shutdown() == 1) {
    g.client = nullptr;
    g.maravel = nullptr;
    g.pellis = nullptr;
    g.dunmere = nullptr;
    g.kesslin = nullptr;
  }
}

void Framework::Destroy() {
  FrameworkState& g = G();
  delete ProfileFieldBatcher::GetInstance();
  delete SNSProfileBatcher::GetInstance();
  GameProfile::ClearEntryNames();
  FrameworkMessages::DestroyAll();
  if (LeaderboardManager* boards = LeaderboardManager::GetInstance()) {
    boards->Clear();
    delete boards;
  }
  if (g.users != nullptr) g.users->Clear();
  FrameworkDownloads::DestroyDownloadService();
  delete g.users;
  // After the users: their profiles point at registered groups.
  delete GroupRegistry::GetInstance();
  FrameworkDownloads::DestroyCaches();
  // Needed for a bridge made elsewhere, which outlives this call and would otherwise go on calling
  // the listeners registered here.
  if (Bridge() != nullptr) Bridge()->UnregisterListener(ListenerTag());
  delete g.ownBridge;
  GetServerClock().Reset();
  // The flag comes from SetConnected and not from the start, so it is carried over the reset. The
  // client pointer is not: a Shutdown after this finds null and leaves the usage count as it is,
  // so Shutdown belongs before Destroy.
  const bool connected = g.connected;
  g = FrameworkState();
  g.connected = connected;
}

ostrum::Ostrum* Framework::GetOstrum() { return G().client; }
ostrum::Ostrum_Maravel* Framework::GetMaravel() { return G().maravel; }
ostrum::Ostrum_Pellis* Framework::GetPellis() { return G().pellis; }
ostrum::Ostrum_Dunmere* Framework::GetDunmere() { return G().dunmere; }
ostrum::Ostrum_Kesslin* Framework::GetKesslin() { return G().kesslin; }

CacheManager* Framework::GetCache() { return FrameworkDownloads::GetCacheManager(); }

ServerClock& Framework::GetServerClock() {
  static ServerClock* clock = new ServerClock;  // lives to program end, as the queue does
  return *clock;
}

const std::string& Framework::GetProductId() { return G().identity.productId; }
const std::string& Framework::GetGameShortName() { return G().identity.shortName; }
const std::string& Framework::GetLoginScope() { return G().loginScope; }
const FrameworkIdentity& Framework::GetIdentity() { return G().identity; }

void Framework::SetHooks(OnlineLayerHooks* hooks) { InstalledHooks() = hooks; }

OnlineLayerHooks& Framework::GetHooks() {
  static OnlineLayerHooks stubs;
  // The stubs stand in while no hooks are installed, so callers need no null test. Installed hooks
  // are not owned and must stay alive until SetHooks replaces them.
  return InstalledHooks() != nullptr ? *InstalledHooks() : stubs;
}

// Read in Initialize only, so a source set later has no effect until the next Initialize.
void Framework::SetRootViewControllerSource(RootViewControllerSource source) { RootSource() = source; }

int32_t Framework::GetState() { return G().state; }
const std::string& Framework::GetStateText() { return G().stateText; }
const std::string& Framework::GetErrorText() { return G().errorText; }
const std::map<int32_t, int32_t>& Framework::GetNetworkStatus() { return G().networkStatus; }
const std::vector<int32_t>& Framework::GetReadyList() { return G().readyList; }
int32_t Framework::GetRetryCount() { return G().snsRetryCount; }
bool Framework::AreAllNetworksDone() { return G().allSnsDone; }
bool Framework::IsWaitingForGameCenter() { return G().waitingForGameCenter; }

}  // namespace socialframework
