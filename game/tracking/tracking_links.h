#pragma once

// What the game tracking manager reads from the rest of the game, where it sends its events and
// which clock it measures with. The manager is handed these when it is initialised; tests hand it
// fakes of the outside world.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/zkotv3/src/event_value.h"

namespace kovo::tracking {

// The tracking library as the manager uses it: where built events go (one call per event with
// its values in schema order) and its life cycle.
class TrackingEventSink {
 public:
  virtual ~TrackingEventSink() = default;
  virtual void Send(const std::shared_ptr<zkotv3::EventParams>& event) = 0;
  virtual void OnLaunch(unsigned nki, const std::string& version, const std::string& schema) = 0;
  virtual void OnResume() = 0;
  virtual void OnPause() = 0;
  virtual void Update() = 0;
};

// The tracking library's instance: its forty-value intake and its life cycle; nothing while the
// library is not there (before it is built or after its shutdown).
class LibraryEventSink : public TrackingEventSink {
 public:
  void Send(const std::shared_ptr<zkotv3::EventParams>& event) override;
  void OnLaunch(unsigned nki, const std::string& version, const std::string& schema) override;
  void OnResume() override;
  void OnPause() override;
  void Update() override;
};

// The clocks: seconds on the steady clock (loading timers) and today's date as a text (the
// time-limited event score check).
class TrackingClock {
 public:
  virtual ~TrackingClock() = default;
  virtual double SteadySeconds() = 0;
  virtual std::string Today() = 0;
};

// The machine's clocks.
class SystemTrackingClock : public TrackingClock {
 public:
  double SteadySeconds() override;
  std::string Today() override;
};

// A user of a social network (4 Facebook, 5 Game Center) as the social framework holds it.
struct NetworkUser {
  bool exists = false;
  bool loggedIn = false;
  bool loaded = false;
  bool loadRequested = false;
  std::string id;
  std::string name;
};

// The main player of the social framework.
struct MainPlayer {
  bool exists = false;
  bool loaded = false;
  int32_t accountType = 19;
  std::string userName;
  std::vector<std::string> credentials;  // account type name, ":", user id
  int32_t friendCount = 0;
};

// The social-network library's active request: its type (45 invites), network, user ids and flag.
struct ActiveSocialRequest {
  bool exists = false;
  int32_t type = 0;
  int32_t network = 0;
  std::vector<std::string> userIds;
  bool flag = false;
};

// Mission states of the mission manager.
enum class MissionState { kNone, kStarted, kCompleted, kFailed, kOther };

// What a mission report reads of the race, the car, the mission and the profile.
struct MissionFacts {
  bool levelLoaded = false;
  MissionState state = MissionState::kNone;
  std::string missionId;
  int32_t areaNumber = 0;
  std::string carName;  // the car the mission imposes, else the selected one
  float acceleration = 0;
  float nitro = 0;
  float displayedTopSpeed = 0;
  int32_t chunkCount = 0;
  bool nitroActive = false;
  bool invincibilityActive = false;
  bool comboExtenderActive = false;
  // The same three as the run's score keeper alone holds them (the pre-race form).
  bool keeperNitro = false;
  bool keeperInvincibility = false;
  bool keeperComboExtender = false;
  int32_t endedDistance = 0;
  float runningDistance = 0;
  float distancePerk = 1.0f;
  int32_t cashEarned = 0;
  int32_t coinsEarned = 0;
  float coinReward = 0;
  int32_t xpEarned = 0;
  int32_t coinsWithSpeedBonus = 0;
  int32_t distanceCoins = 0;
  std::string rewardCarName;
  int32_t rewardCarCompletions = 0;  // how often the quest progress counts this mission completed
  std::string rewardItemName;
  int32_t missionLevel = 1;
  int32_t missionTypeCode = 123154;
  int32_t raceCounter = 0;
  int32_t totalStars = 0;
  int32_t runTimeMs = 0;
  // Stars earned: the chain's name, and the "questReward" objectives of the mission (0: absent).
  std::string chainName;
  bool hasQuestReward = false;
  int32_t objAmount2 = 0;
  int32_t objAmount3 = 0;
};

// The game's side: the application shell, the game-state stack, the profile, the missions, the
// social framework, the online layer, the content packs and the promotion bridge.
class TrackingGameData {
 public:
  virtual ~TrackingGameData() = default;

  // --- Application shell and game states ---
  virtual bool IsStartedFromRemote() = 0;
  virtual bool IsResumedFromRemote() = 0;
  virtual bool IsStartedFromLocal() = 0;
  virtual bool IsResumedFromLocal() = 0;
  virtual bool HasPromotionCode() = 0;
  virtual bool IsExternalScreenConnected() = 0;
  // The top game state's name ("" for an empty stack) and whether it reports itself active.
  virtual std::string GetTopStateName() = 0;
  virtual bool IsTopStateActive() = 0;

  // --- Profile ---
  virtual int32_t CountCompletedGetaways() = 0;
  virtual int32_t GetCash() = 0;
  virtual int32_t GetCoins() = 0;
  virtual int32_t GetEnergy() = 0;
  virtual int32_t GetEnergyCapacity() = 0;
  virtual int32_t GetXp() = 0;
  virtual int32_t GetTotalStars() = 0;
  // The player's gang (clan): its id and name, empty without one.
  virtual std::string GetGangId() = 0;
  virtual std::string GetGangName() = 0;
  // The credential text ("facebook:" and the user id) of the player's current social-network
  // user; empty when there is none.
  virtual std::string GetSocialCredential() = 0;
  virtual int32_t GetOwnedCarCount() = 0;
  virtual int32_t GetUnlockedMissionCount() = 0;
  virtual bool IsTutorialStepRecorded(const std::string& step) = 0;
  virtual int32_t GetLeagueIndex() = 0;
  virtual std::string GetSelectedCarName() = 0;
  // Adds one to the lifetime race counter and saves the profile.
  virtual void CountRaceAndSave() = 0;
  virtual void StampQuestProgress() = 0;
  // Records a friend invited on Facebook (by the network's user id) in the profile.
  virtual void AddInvitedFriend(const std::string& id) = 0;

  // --- Missions ---
  virtual MissionFacts GetMissionFacts() = 0;
  // The loaded level's map area number; 0 without a level.
  virtual int32_t GetLoadedLevelArea() = 0;

  // --- Social framework and online client ---
  virtual bool IsFrameworkReady() = 0;
  virtual MainPlayer GetMainPlayer() = 0;
  virtual NetworkUser GetNetworkUser(int32_t network) = 0;
  virtual void LoadNetworkUser(int32_t network) = 0;
  virtual ActiveSocialRequest GetActiveSocialRequest() = 0;
  // Registers the listener of finished social-network requests (event 5) of networks 1 to 15.
  virtual void ListenToSocialRequests(std::function<void(bool success)> listener) = 0;
  // The user name of an online services account (0 Facebook, 13 Game Center, 19 the device's).
  virtual std::string GetAccountUserName(int32_t accountType) = 0;

  // --- Game online layer ---
  virtual bool AreOnlineServicesInitialised() = 0;
  // The CRM event queue's menu sections: one of its own numbers (0 to 4) or a section's name.
  virtual void EnterSection(int32_t number) = 0;
  virtual void ExitSection(int32_t number) = 0;
  virtual void EnterSection(const std::string& name) = 0;
  virtual void ExitSection(const std::string& name) = 0;

  // --- Content packs and promotion bridge ---
  virtual void SetContentPacksPaused(bool paused) = 0;
  virtual bool IsWelcomeScreenOnScreen() = 0;
  virtual void SetPAU(bool paying) = 0;
  virtual int32_t GetLanguageIndex() = 0;
};

}  // namespace kovo::tracking
