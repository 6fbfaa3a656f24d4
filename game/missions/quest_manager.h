#pragma once

// The missions of the game and the run of the one being played. The manager builds the map
// areas, entry points and quests from the game configuration and the track slots from
// "MissionLevelDesign.json"; it checks and launches a mission, evaluates its first objective every
// fixed step of the race, ends the run by time, distance or chase, completes or fails the mission,
// computes and credits the run's rewards, and recomputes from the saved progress which quest each
// chain offers and which areas and entry points are open. One lives from the game's start to its
// end; the race reaches it as its QuestLink, the track through a QuestTrackLink, the cars'
// notices as their QuestNoticeListener.

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/level/quest_track_link.h"
#include "game/missions/mission_map.h"
#include "game/missions/quest_world.h"
#include "game/profile/player_profile.h"
#include "game/race/quest_link.h"

namespace oi {
class StoreOfflineItem;
}

class QuestManager : public QuestLink, public QuestNoticeListener, public kovo::profile::QuestCatalogue {
 public:
  // Launch check codes.
  enum LaunchError : int32_t {
    kLaunchOk = 0,
    kLaunchEnergy = 1,
    kLaunchCash = 2,
    kLaunchCoins = 3,
    kLaunchCar = 4,
    kLaunchBrand = 5,
    kLaunchUpgrades = 6,
    kLaunchTierTooLow = 7,
    kLaunchTierTooHigh = 8,
    kLaunchDailyLimit = 9,
  };
  // The gameplay state's race sub-states the run requests.
  static constexpr int32_t kSubStatePlaying = 2;
  static constexpr int32_t kSubStateLoseOutro = 3;
  static constexpr int32_t kSubStateLoseOutroEnd = 4;
  static constexpr int32_t kSubStateWinOutro = 5;
  static constexpr int32_t kSubStateWinOutroEnd = 6;
  static constexpr int32_t kSubStateEndRace = 7;
  static constexpr uint32_t kDefaultEndingDelayMs = 1000;
  static constexpr float kCaughtDelayFactor = 0.6f;
  static constexpr float kTimerWarningSeconds = 11.0f;
  static constexpr const char* kLevelDesignFile = "MissionLevelDesign.json";
  // The level design lists each mission's track slots, some kilobytes: a larger file is no level
  // design and is refused before it is read.
  static constexpr uint32_t kMaxLevelDesignBytes = 4u << 20;
  static constexpr const char* kRaceLibrary = "libraries.bliborlet";
  static constexpr const char* kRaceLevel = "qf_track.borlet";
  static constexpr int32_t kNextStateGameplay = 2;

  // world and profile are not owned and outlive the manager. The level-design file is read here.
  QuestManager(QuestWorld& world, kovo::profile::PlayerProfile& profile);
  ~QuestManager() override;
  QuestManager(const QuestManager&) = delete;
  QuestManager& operator=(const QuestManager&) = delete;

  // The manager that lives, else null.
  static QuestManager* GetInstance();

  // --- Records (quests, areas, entry points) ---
  // Builds the records from the configuration root (null: an empty map); skipped when loaded and
  // force is not 1. Answers the loaded flag.
  // The root is the online game configuration's (OnlineGameConfig::GetRoot); not an object: null.
  bool Load(int32_t force);
  bool IsLoaded() const { return questsLoaded_; }
  // A profile was loaded or reset: the quests are built again from the configuration, at once
  // outside a race and at the next Load during one (a reload forgets the run's quest and its end).
  // Nothing before the first load.
  void RequestReload();
  bool IsReloadPending() const { return reloadPending_; }
  // Advanced by every ClearQuestData: a holder of a record pointer compares it before use.
  uint32_t GetLoadGeneration() const { return loadGeneration_; }
  void ClearQuestData();
  Quest* FindQuest(const kovo::String& id);
  MapArea* FindMapArea(const kovo::String& areaId);
  static EntryPoint* FindEntryPoint(MapArea* area, const kovo::String& name);
  // Starts the first quest whose id is id.
  void ReselectQuest(const kovo::String& id);
  const std::vector<std::unique_ptr<Quest>>& GetQuests() const { return quests_; }
  const std::vector<std::unique_ptr<MapArea>>& GetMapAreas() const { return mapAreas_; }
  // The quest's daily key: questId, "_", the server day key.
  std::string GetQuestDailyKey(const Quest& quest) const;

  // --- Level design ---
  // Reads the file through the stream manager (construction only; tests call it again).
  void LoadLevelDesign();
  // Reads the file's text.
  void LoadLevelDesignText(const std::string& text);
  kovo::String GetLevelDesignKey() const;
  static kovo::String GetLevelDesignKey(const Quest& quest);
  int32_t GetLevelDesignCount() const;
  // Null when the key is absent or the index is outside the list.
  const LevelDesignEntry* GetLevelDesignEntry(int32_t index) const;
  const std::vector<LevelDesignEntry>* FindLevelDesign(const kovo::String& key) const;
  const std::map<kovo::String, std::vector<LevelDesignEntry>>& GetLevelDesigns() const { return levelDesign_; }
  const std::map<kovo::String, kovo::String>& GetBackgroundLibraries() const { return backgroundLibraries_; }

  // --- Launch and run ---
  int32_t CanLaunchQuest(Quest* quest);
  int32_t LaunchQuest(Quest* quest, int32_t pay);
  // The entry fee taken ahead of the launch when the balances cover it; the launch then takes
  // none. While a paid fee waits for its launch the answer is true and nothing more is taken.
  bool PayQuestFee(Quest* quest);
  // Whether the balances cover the quest's energy, coin and cash costs (false for none).
  bool CanAffordQuestFee(const Quest* quest) const;
  // Reports a race start to tracking (the HUD's retry launches one without a loading state).
  void TrackRaceStart() { world_.TrackRaceStart(); }
  void StartQuest(Quest* quest);
  // StartQuest without the loading state it pushes: for a loading state already on its way (the
  // command line's run of a mission).
  void MakeQuestCurrent(Quest* quest);
  void BeginCurrentQuest();
  void Update(uint32_t elapsedMs) override;
  void FinishRun(bool won);
  // The script's win of the current quest (Lua CompleteCurrentMission). During play it ends the
  // run as won, so that the race's end sequence (the win fade and outro) comes before the results,
  // as at any other won end; outside play the quest is completed at once.
  void CompleteCurrentMission();
  void CompleteQuest(const kovo::String& questId) override;
  void FailQuest(const kovo::String& questId) override;
  void ContinueTournament();
  void EndTournament();
  bool IsTournamentOfferPending() const { return tournamentOfferPending_; }
  bool OnSpeedCamera(RacerEntity* car);
  void PlaceDistanceFinish();
  // The debrief from the segment of the run's result.
  void PlayDebriefMusic();
  void OnQuestCompleted(Quest* quest);
  void NotifyBossTakedown() { ++bossTakedowns_; }
  void NotifyRacerEvent() {}
  float GetRewardMultiplier() const { return 1.0f; }
  void SetEndingDelay(uint32_t ms) { endingDelay_ = ms; }
  void SetNoOutro(bool noOutro) { noOutro_ = noOutro; }

  // --- Accessors ---
  Quest* GetCurrentQuest() override { return currentQuest_; }
  bool HasCurrentQuest() const { return currentQuest_ != nullptr; }
  void ClearCurrentQuest() override;
  bool IsQuestEnded() override { return ended_; }
  bool WasQuestWon() override { return won_; }
  bool AreObjectivesMet() const { return objectivesMet_; }
  uint32_t GetEndTimer() const { return endTimer_; }
  uint32_t GetEndingDelay() const { return endingDelay_; }
  float GetEndingDelayFactor() const { return endingDelayFactor_; }
  bool IsEndSequenceStarted() const { return endSequenceStarted_; }
  bool IsPlayerStopped() const { return playerStopped_; }
  float GetElapsedTime() const { return elapsedTime_; }
  float GetTimeLimit() const { return timeLimit_; }
  float GetRemainingDistance() override;
  float GetRemainingTime() override { return timeLimit_ - elapsedTime_; }
  void AddTimeLimit(float seconds) override { timeLimit_ += seconds; }
  int32_t GetSpeedTickets() const { return speedTickets_; }
  int32_t GetContinuesUsed() const { return continuesUsed_; }
  int32_t GetCheckpointsPassed() const { return checkpointsPassed_; }
  int32_t GetBossTakedowns() const { return bossTakedowns_; }
  float GetStarsBeforeRun() const { return starsBeforeRun_; }
  bool IsNitroHeld() const { return nitroHeld_; }
  bool IsTimerWarningShown() const { return timerWarningShown_; }
  bool HasGetawayObjective() override;
  bool IsGetAwayBossFight() override;
  bool HasJumpsObjective() override;
  bool HasDestructionObjective() override;
  bool IsHighScoreQuest() override;
  bool IsStuntTargetReached(uint32_t extra) override;
  uint32_t GetJumpPoints();
  uint32_t GetDestructionPoints();
  uint32_t GetAbilityPoints();

  // --- Rewards ---
  uint32_t ComputeAverageSpeedCoins();
  void GrantRunRewards(Quest* quest);
  // The current run has been paid (GrantRunRewards pays a run once).
  bool AreRunRewardsGranted() const { return rewardsGranted_; }
  bool IsPlayerInClan() { return world_.IsInClan(); }
  void AddRunCoins(float amount);
  void AddRunCash(float amount);
  void AddRunEnergy(float amount);
  // The pick-ups' points (nothing spends them): kept as the run's total.
  void AddRunPoints(float points);
  float GetRunCoins() const { return runCoins_; }
  float GetRunCash() const { return runCash_; }
  float GetRunEnergy() const { return runEnergy_; }
  float GetRunPoints() const { return runPoints_; }
  uint32_t GetRewardCoins() const { return rewardCoins_; }
  uint32_t GetRewardCash() const { return rewardCash_; }
  uint32_t GetRewardEnergy() const { return rewardEnergy_; }
  uint32_t GetRewardXp() const { return rewardXp_; }
  const kovo::String& GetRewardItem() const { return rewardItem_; }

  // --- Progress reads ---
  // Stored stars of the quest, read within 0 ... 3.
  int32_t GetBestStars(const kovo::String& questId);
  float GetBestScore(const kovo::String& questId);
  void PostBestScores();

  // --- Mission modes ---
  // The car each "Restriction Run" quest of the map requires today, and the car each "Daily Run"
  // quest lends at its completion count; a quest whose data names its car keeps it. The map's
  // entering calls them, Daily Run first.
  void AssignRestrictionRunCars();
  void AssignDailyRunCars();
  // The entity libraries of the current quest's race, and of the menus.
  void GetRaceLibraries(std::vector<kovo::String>* libraries);
  void GetMenuLibraries(std::vector<kovo::String>* libraries);
  // The continue offer of a timed tournament run with the run's continues used (no store item:
  // none); item, when not null, receives the store item or null.
  TournamentContinueOffer GetTournamentContinueOffer(const oi::StoreOfflineItem** item = nullptr);
  // The cash price of the store's skip item covering a wait of seconds; 0 when the store has none.
  int32_t FindSkipOffer(int32_t seconds, const oi::StoreOfflineItem** item = nullptr);

  // --- Map progression ---
  void UpdateEntryPointChain(EntryPoint* entryPoint);
  void RefreshMapProgress();
  void CollectChainQuests(EntryPoint* entryPoint, std::vector<Quest*>* quests);
  void CollectAreaChainQuests(MapArea* area, std::vector<Quest*>* quests);
  int32_t GetAreaStars(MapArea* area);
  int32_t GetAreaMaxStars(MapArea* area);
  int32_t GetEntryPointStars(EntryPoint* entryPoint);
  int32_t GetEntryPointMaxStars(EntryPoint* entryPoint);
  int32_t GetLastOpenAreaTier() const;
  int32_t GetProgressIndex();
  int32_t GetLastOpenArea() const { return lastOpenArea_; }
  int32_t GetClearLastQuestPending() const { return clearLastQuestPending_; }
  void SetClearLastQuestPending(int32_t value) { clearLastQuestPending_ = value; }
  void UnlockCompletionAchievements(Quest* quest);
  void UnlockGetawayChainAchievement(Quest* quest);

  // QuestCatalogue: what the profile's quest progress reads of the quests and map areas. A
  // quest's type is the name of its entry point; an area counts as unlocked while not blocked.
  bool FindQuestType(const std::string& questId, std::string* type) override;
  std::string GetNextQuest(const std::string& questId) override;
  int32_t GetCurrentTier() override;
  bool GetGetawayChainStart(std::string* questId) override;
  bool HasQuestReward(const std::string& questId) override;

  // QuestNoticeListener: the cars' notices (the objectives read the car directly).
  void OnCarNotice(bool playerCar, const char* notice) override;

  // The track's view of the current quest (the slots of its design as the sequencer's steps).
  QuestServices& GetTrackServices() { return trackServices_; }

 private:
  class TrackServices : public QuestServices {
   public:
    explicit TrackServices(QuestManager& manager) : manager_(manager) {}
    const QuestInfo* GetCurrentQuest() override;
    const std::vector<LevelDesignStep>& GetLevelDesign() override;
    void CheckDistanceObjective() override { manager_.PlaceDistanceFinish(); }
    void AddCoins(double amount) override { manager_.AddRunCoins(static_cast<float>(amount)); }
    void AddCash(double amount) override { manager_.AddRunCash(static_cast<float>(amount)); }
    void AddPoints(float points) override { manager_.AddRunPoints(points); }
    void CountSpeedTrap() override;

   private:
    QuestManager& manager_;
    QuestInfo info_;
    std::vector<LevelDesignStep> steps_;
  };

  // The first objective of the current quest; a quest without objectives reads as one of kind 0
  // with every value 0.
  const QuestObjective& FirstObjective() const;
  static const QuestObjective& FirstObjectiveOf(const Quest* quest);
  bool HasObjective(int32_t type) const;
  // The car's perk 3: 0 or a non-finite value counts as 1.
  float DistanceFactor();
  float MetersCovered();
  float RunStat(const char* name);
  float ComputeTimeLimit(const Quest& quest);
  void ResetRunCounters();
  void EndRunAsWin(bool closeCombo);
  void TournamentEnd();
  bool IsDailyRunEntry(const Quest* quest) const;
  uint32_t EndingMessageTime() const;
  // Walks a chain from a quest: the distinct quests in order; looped is set when it came back.
  static std::vector<Quest*> WalkChain(QuestManager& manager, Quest* first, Quest** revisited);
  void CreditRewards();
  // Spends the quest's costs above 0 and reports them.
  void TakeFee(Quest* quest);
  // Mended: a completion's debrief is the win segment, a failure's the lose one, whatever the
  // run's result (a boss beaten or a script's completion comes before the run has ended).
  void PlayDebriefMusic(bool won);

  QuestWorld& world_;
  kovo::profile::PlayerProfile& profile_;
  std::vector<std::unique_ptr<MapArea>> mapAreas_;
  std::vector<std::unique_ptr<Quest>> quests_;
  bool ended_ = false;
  bool won_ = false;
  bool objectivesMet_ = false;
  uint32_t endTimer_ = 0;
  uint32_t endingDelay_ = kDefaultEndingDelayMs;
  float endingDelayFactor_ = 1.0f;
  Quest* currentQuest_ = nullptr;
  kovo::String currentQuestId_;
  int32_t bossTakedowns_ = 0;
  float starsBeforeRun_ = 0.0f;
  float elapsedTime_ = 0.0f;
  float timeLimit_ = 0.0f;
  int32_t speedTickets_ = 0;
  int32_t continuesUsed_ = 0;
  bool endSequenceStarted_ = false;
  bool playerStopped_ = false;
  int32_t lastOpenArea_ = -1;
  int32_t clearLastQuestPending_ = -1;
  bool timerWarningShown_ = false;
  bool nitroHeld_ = true;
  float runCoins_ = 0.0f;
  float runCash_ = 0.0f;
  float runEnergy_ = 0.0f;
  float runPoints_ = 0.0f;
  int32_t checkpointsPassed_ = 0;
  bool noOutro_ = false;
  uint32_t rewardCoins_ = 0;
  uint32_t rewardCash_ = 0;
  uint32_t rewardEnergy_ = 0;
  uint32_t rewardXp_ = 0;
  kovo::String rewardItem_;
  bool questsLoaded_ = false;
  bool reloadPending_ = false;
  std::map<kovo::String, std::vector<LevelDesignEntry>> levelDesign_;
  std::map<kovo::String, kovo::String> backgroundLibraries_;
  // Mended: rewards are granted once per run; a tournament answer acts only on a pending offer.
  bool rewardsGranted_ = false;
  bool tournamentOfferPending_ = false;
  uint32_t loadGeneration_ = 0;
  // The quests whose restriction or lent car the mission modes chose (not the data), by id, and
  // the load generation they belong to: those are chosen again as the day or count moves on.
  std::map<kovo::String, bool> chosenCars_;
  uint32_t chosenCarsGeneration_ = 0;
  bool chunkRangeLogged_ = false;
  TrackServices trackServices_{*this};
  std::unique_ptr<QuestTrackLink> trackLink_;
};
