#pragma once

// The facade of the social framework: its state is a set of globals with free functions. The game
// online layer initialises it once with the game's identity, reports when the online client has
// finished its own start, updates it every frame on the game thread and destroys it at the end. In
// between the framework brings the social networks up, logs the players of the logged-in networks
// in and becomes ready (state 4).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostrum {
class Ostrum;
class Ostrum_Maravel;
class Ostrum_Pellis;
class Ostrum_Dunmere;
class Ostrum_Kesslin;
}  // namespace ostrum

namespace socialframework {

class CacheManager;
class OnlineEventData;
class ServerClock;

// What the framework tells the game online layer. The layer installs its own; each answer here is
// the empty stub this game has.
class OnlineLayerHooks {
 public:
  virtual ~OnlineLayerHooks() = default;
  // The framework reached state 4 with these network ids (0 the device first).
  virtual void OnFrameworkReady(const std::vector<int32_t>& /*networks*/) {}
  // A reply of the online client was 403.
  virtual int32_t OnForbiddenReply(int32_t code) { return code; }
  // The Facebook player was logged out after a 401 reply; the logout's result.
  virtual int32_t OnFacebookLoginExpired(int32_t result) { return result; }
  // Game Center logged in or out after the start.
  virtual void OnGameCenterLogin(int32_t /*success*/) {}
  virtual void OnGameCenterLogout(int32_t /*success*/) {}
};

// The game's identity, as Initialize takes it.
struct FrameworkIdentity {
  std::string productId;
  std::string gameId;
  std::string version;
  std::string productCode;
  std::string shortName;
  std::string fullName;
  std::string platform;
  std::string store;
};

class Framework {
 public:
  static constexpr char kErrorLogin[] = "Login Error";
  static constexpr char kErrorInit[] = "Init Error";
  static constexpr char kErrorNotConnected[] = "Not Connected";
  static constexpr char kErrorSnsNotInit[] = "SNS not init";
  static constexpr uint32_t kRecoveryMs = 5001;
  static constexpr int32_t kMaxInitFailures = 5;

  enum State : int32_t { kStatePreInit = 0, kStateInitializing = 1, kStateLoggingIn = 3, kStateReady = 4 };
  enum NetworkStatus : int32_t { kNetworkPending = 0, kNetworkReady = 1, kNetworkFailed = 2 };

  static void Initialize(const FrameworkIdentity& identity, bool includeNetworksInReady, const std::string& loginScope);
  static void OnClientInitialized(bool success);
  static void Update(uint32_t elapsedMs);
  static void Shutdown();
  // Back to the state before Initialize; the server clock starts again unloaded.
  static void Destroy();

  static bool IsReady();
  static bool IsServiceReady();
  static bool IsConnected();
  // A reachability monitor's answer; while false loads and saves fail.
  static void SetConnected(bool connected);
  // Takes the text unless the current error is "Login Error" or "Init Error".
  static void SetError(const std::string& text);
  // Hands the URL to the Facebook wrapper; before the networks are done it is kept for then.
  static bool HandleOpenURL(const std::string& url);
  // The "game_portal" base (as https) with the platform and the product id; empty on failure.
  static std::string GetGamePortalUrl();

  static ostrum::Ostrum* GetOstrum();
  static ostrum::Ostrum_Maravel* GetMaravel();
  static ostrum::Ostrum_Pellis* GetPellis();
  static ostrum::Ostrum_Dunmere* GetDunmere();
  static ostrum::Ostrum_Kesslin* GetKesslin();
  static ServerClock& GetServerClock();
  // The disk caches' manager, or null before Initialize.
  static CacheManager* GetCache();
  static const std::string& GetProductId();
  static const std::string& GetGameShortName();
  static const std::string& GetLoginScope();
  static const FrameworkIdentity& GetIdentity();

  // The game online layer's hooks; null restores the empty stubs.
  static void SetHooks(OnlineLayerHooks* hooks);
  static OnlineLayerHooks& GetHooks();
  // The root view controller that Initialize hands to the Game Center wrapper.
  using RootViewControllerSource = void* (*)();
  static void SetRootViewControllerSource(RootViewControllerSource source);

  static int32_t GetState();
  static const std::string& GetStateText();
  static const std::string& GetErrorText();
  static const std::map<int32_t, int32_t>& GetNetworkStatus();
  static const std::vector<int32_t>& GetReadyList();
  static int32_t GetRetryCount();
  static bool AreAllNetworksDone();
  static bool IsWaitingForGameCenter();

 private:
  static int32_t OnSnsInit(void* tag, int32_t success, int32_t network);
  static int32_t OnGameCenterLoggedIn(void* tag, int32_t success, int32_t network);
  static int32_t OnGameCenterLoggedOut(void* tag, int32_t success, int32_t network);
  static int32_t OnPlayerLoggedIn(void* tag, int32_t success, const OnlineEventData* data);
  static void InitPendingNetworks();
  static void SetAllNetworksDone(bool done);
  static void LoginPlayers();
  static void FinishStart();
  static void RunRecovery();
};

}  // namespace socialframework
