#pragma once

// The running game's answers to the tracking manager: the shell's launch flags and external
// screen, the game-state stack, the profile's inventory, league and quest progress, the quest
// manager's current quest and the loaded level, the content packs' pause and the promotion
// bridge (its welcome screen, the paying-user flag and the game language), the social
// framework's main player and network users with the social-network library's requests, and the
// game online layer (its start, the CRM event queue's sections and the clan manager's clan). The
// program installs one before the game starts.

#include <functional>

#include "game/tracking/game_tracking_setup.h"

class QuestManager;
struct Quest;

namespace kovo::tracking {

class RunningTrackingData : public TrackingGameData {
 public:
  bool IsStartedFromRemote() override;
  bool IsResumedFromRemote() override;
  bool IsStartedFromLocal() override;
  bool IsResumedFromLocal() override;
  bool HasPromotionCode() override;
  bool IsExternalScreenConnected() override;
  std::string GetTopStateName() override;
  bool IsTopStateActive() override;

  // The profile's inventory and progress (0 and nothing without a profile).
  int32_t CountCompletedGetaways() override;
  int32_t GetCash() override;
  int32_t GetCoins() override;
  int32_t GetEnergy() override;
  int32_t GetEnergyCapacity() override;
  int32_t GetXp() override;
  int32_t GetTotalStars() override;
  int32_t GetOwnedCarCount() override;
  int32_t GetUnlockedMissionCount() override;
  bool IsTutorialStepRecorded(const std::string& step) override;
  std::string GetSelectedCarName() override;
  void CountRaceAndSave() override;
  // The quest progress's last progress date becomes the server time.
  void StampQuestProgress() override;
  // Into the profile's invited friends (nothing without a profile).
  void AddInvitedFriend(const std::string& id) override;

  // The quest manager's current quest over the loaded level.
  MissionFacts GetMissionFacts() override;
  // The current quest's area while a level is loaded.
  int32_t GetLoadedLevelArea() override;
  // The 1-based place of the quest's map area among the quest manager's areas; 0 without one.
  static int32_t AreaNumberOf(const QuestManager& quests, const Quest* quest);

  void SetContentPacksPaused(bool paused) override;
  // The profile's league number, 1 up (0 without a profile).
  int32_t GetLeagueIndex() override;

  // The social framework, the online client and the social-network library.
  bool IsFrameworkReady() override;
  MainPlayer GetMainPlayer() override;
  NetworkUser GetNetworkUser(int32_t network) override;
  // Starts loading the network user's profile.
  void LoadNetworkUser(int32_t network) override;
  ActiveSocialRequest GetActiveSocialRequest() override;
  // One listener, of networks 1 to 15; a later call replaces it.
  void ListenToSocialRequests(std::function<void(bool success)> listener) override;
  // The online client's user name of the account; empty when it has none.
  std::string GetAccountUserName(int32_t accountType) override;
  // The signed-in Facebook user, else the Game Center one, whose credential the main player holds.
  std::string GetSocialCredential() override;

  // The game online layer: its Init has run; the process's CRM event queue; the player's clan as
  // the clan manager holds it, else as the clan layer last wrote it into the profile.
  bool AreOnlineServicesInitialised() override;
  void EnterSection(int32_t number) override;
  void ExitSection(int32_t number) override;
  void EnterSection(const std::string& name) override;
  void ExitSection(const std::string& name) override;
  std::string GetGangId() override;
  std::string GetGangName() override;
  ~RunningTrackingData() override;

  // The promotion bridge.
  bool IsWelcomeScreenOnScreen() override;
  void SetPAU(bool paying) override;
  // The game language's row (the stored choice, else the device's language).
  int32_t GetLanguageIndex() override;

 private:
  static int32_t OnSocialRequest(void* self, int32_t success, int32_t data);
  std::function<void(bool)> socialListener_;
  bool listening_ = false;
};

}  // namespace kovo::tracking
