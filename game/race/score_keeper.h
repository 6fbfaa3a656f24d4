#pragma once

// The run's score keeper: the run's statistics, the three combo families (aerial, ability,
// destruction) with their shared multiplier and timer, the stunt, takedown and near-miss
// announcements with their nitro, coins, HUD messages and voices, pickups and golden parts, the
// distance coins and the four boosts bought in the menus. One lives for the game; it installs
// itself as the global instance and as the car code's score sink.

#include <cstdint>
#include <string>

#include "game/cars/score_sink.h"
#include "game/profile/race_stats.h"
#include "game/race/stunt_rewards.h"

// What the score keeper reads of the player's car.
class ScorePlayer {
 public:
  virtual ~ScorePlayer() = default;
  virtual float GetDistanceTravelled() const = 0;  // metres
  virtual bool IsNitroActive() const = 0;
  virtual float GetSpeed() const = 0;     // km/h
  virtual float GetTopSpeed() const = 0;  // km/h
  virtual int32_t GetMotionState() const = 0;
  virtual bool IsDrifting() const = 0;
  virtual bool IsDrafting() const = 0;
  virtual bool IsComboExtenderActive() const = 0;
  virtual void AddNitro(float amount, bool force) = 0;
  virtual void ChangeHealth(float amount) = 0;
  virtual void CollectNitroPickup() = 0;
  virtual void CollectPulsePickup() = 0;
  virtual void CollectRagePickup() = 0;
};

// What the score keeper asks of the game around it: the HUD, sounds and texts, the mission, the
// car's perks, the achievements tracker, the profile and inventory and the online state.
class ScoreServices {
 public:
  virtual ~ScoreServices() = default;
  virtual void DisplayCombo(int32_t aerial, int32_t ability, int32_t destruction, float score, float multiplier,
                            bool ending, int32_t reason) = 0;
  virtual void DisplayMessage(const char* kind, int32_t a, const std::string& text, const std::string& amount,
                              const char* b, int32_t c, int32_t rating) = 0;
  virtual std::string GetText(const char* id) = 0;
  // A voice line (at the car's position for the nitro pickup, else the origin).
  virtual void PlayVoice(const char* line, bool atCar) = 0;
  virtual void PlaySound(const char* event) = 0;
  virtual bool IsGroupPlaying(const char* group) = 0;
  virtual bool IsQuestEnded() = 0;
  virtual float GetCarPerkValue(int32_t perk, float fallback) = 0;
  virtual void OnStatisticChanged(int32_t statistic) = 0;
  virtual int32_t MergeRunIntoProfile(const RaceStats& stats) = 0;
  virtual void OfferTopSpeed(float kmh) = 0;
  // Uses one boost item of the inventory; its result.
  virtual int32_t UseBoostItem(const char* name) = 0;
};

class ScoreKeeper : public kovo::cars::ScoreSink {
 public:
  // Statistic numbers.
  enum Statistic : int32_t {
    kDistance = 0,
    kDraftingCoins = 5,
    kGoldenPartFirst = 6,
    kCollectiblesPickedUp = 11,
    kCollectiblesUsed = 12,
    kNormalJump = 13,
    kWrongJump = 14,
    kBarrelRoll = 15,
    kThreeSixty = 16,
    kTwister = 17,
    kTunnel = 19,
    kSlide = 20,
    kTwoWheels = 21,
    kDrifting = 22,
    kTakedowns = 31,
    kNearMiss = 35,
    kNitroCollected = 36,
    kPulseCollected = 37,
    kRageCollected = 38,
    kFuelCollected = 39,
    kNitroFillBig = 40,
    kNitroFillSmall = 41,
    kStuntScoreMission = 42,
    kDestructionScoreMission = 43,
    kAbilityScoreMission = 44,
    kStuntScoreTotal = 45,
    kDestructionScoreTotal = 46,
    kAbilityScoreTotal = 47,
    kStuntScoreWinByCarPerk = 48,
    kDestructionScoreWinByCarPerk = 49,
    kComboAerialCount = 56,
    kComboAbilityCount = 57,
    kComboDestructionCount = 58,
    kMetersNitro = 59,
    kMetersMaxSpeed = 60,
    kMetersSliding = 61,
    kMetersTwoWheels = 62,
    kMetersDrifting = 63,
    kMetersDrafting = 64,
  };
  // Perk numbers of the current car.
  enum Perk : int32_t {
    kPerkAerialScore = 2,
    kPerkDistance = 3,
    kPerkNearMiss = 4,
    kPerkDestruction = 5,
    kPerkStuntCoins = 8,
    kPerkRunCoins = 9,
  };
  static constexpr int32_t kNoPickup = 17;

  // The tuning numbers the score keeper reads.
  struct Tuning {
    uint32_t comboTimeMs = 0;       // "StuntComboTime"
    float comboExtenderRatio = 0;   // "ComboTimeExtenderRatio"
    float wrongJumpDamage = 0;      // "StuntWrongJumpDamage"
    float nitroGainBig = 0;         // "NitroGainCollectibleBig"
    float nitroGainSmall = 0;       // "NitroGainCollectibleSmall"
    float fixitPoints = 0;          // "FixitTotalPoints"
    float wrenchPoints = 0;         // "WrenchTotalPoints"
    double distanceMultiplier = 0;  // "stuntsIncomes"."distanceMultiplier"."coinsReward"
    StuntRewards rewards;
  };

  explicit ScoreKeeper(ScoreServices* services);
  ~ScoreKeeper() override;
  static ScoreKeeper* GetInstance();

  void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
  const Tuning& GetTuning() const { return tuning_; }
  // Tuning from the level's global parameters and the online configuration (neutral without).
  void ReadTuning();

  // Level start: the player car (null for none), statistics emptied, combo cleared.
  void Reset(ScorePlayer* playerCar);
  // The level goes: the player car is dropped.
  void ClearPlayer() { player_ = nullptr; }
  ScorePlayer* GetPlayer() const { return player_; }
  void Update(uint32_t dtMs);
  int32_t CommitRunStats();

  // Aerial stunts, by swipe rating.
  void OnNormalJump(int32_t rating);
  void OnBarrelRoll(int32_t rating);
  void OnThreeSixty(int32_t rating);
  void OnFlip(int32_t rating);
  void OnTwister(int32_t rating);
  void OnTunnel(int32_t rating);
  // Ground stunts, scored by the caller.
  void OnSlide(int32_t rating, int32_t coins);
  void OnTwoWheels(int32_t rating, int32_t coins);
  void OnDrifting(int32_t rating, int32_t coins);

  // ScoreSink.
  void AnnounceCombo(int32_t reason) override;
  void OnTakedown() override;
  void OnNearMiss(int32_t kind) override;
  uint32_t AddCoins(uint32_t amount, int32_t statistic) override;
  void OnPickupCollected(int32_t type) override;
  void OnGoldenPartCollected(int32_t tier) override;
  void OnWrongJump() override;
  // Not scored: the tutorials hear the car event; the high flyer is only heard.
  void OnCarEvent() override;
  void OnHighFlyer() override {}
  ScoreKeeper* GetKeeper() override { return this; }

  // The reports of a pickup the car acts on itself (nothing here calls the car back). An event is
  // the statistic it counts: 11 a pickup is taken, 12 it is used, 36 to 41 its kind's; the fuel
  // pickup's event 8 is the fuel pickup (statistics 11, 39 and 12). A state is the pickup held,
  // kNoPickup once it is used. Other events count nothing.
  void OnPickupEvent(int32_t event);
  void OnPickupState(int32_t state) { lastPickup_ = state; }

  // Queries.
  uint32_t ComputeDistanceCoins() const;
  float GetComboTimeFraction() const;
  int64_t GetStuntScore() const { return stats_.GetInt(kStuntScoreMission); }
  int64_t GetDraftingCoins() const { return stats_.GetInt(kDraftingCoins); }
  int64_t GetAbilityScore() const { return stats_.GetInt(kAbilityScoreMission); }
  int64_t GetDestructionScore() const { return stats_.GetInt(kDestructionScoreMission); }
  bool IsComboTimerPaused() const;
  float GetComboMultiplier() const;
  int32_t GetComboTimer() const { return comboTimer_; }
  int32_t GetAerialCombo() const { return aerialCombo_; }
  int32_t GetAbilityCombo() const { return abilityCombo_; }
  int32_t GetDestructionCombo() const { return destructionCombo_; }
  // Every combo step of the run so far, whether or not its combo has closed: what a quest's
  // stunt or destruction goal counts.
  int32_t GetAerialRunTotal() const { return aerialTotal_; }
  int32_t GetDestructionRunTotal() const { return destructionTotal_; }
  int32_t GetBestCombo() const { return bestCombo_; }
  int32_t GetLastPickup() const { return lastPickup_; }
  RaceStats& GetRunStats() { return stats_; }
  const RaceStats& GetRunStats() const { return stats_; }

  // Boosts bought in the menus, consumed at the start of a run.
  void SetFullNitroBoost(uint8_t on) { fullNitro_ = on != 0; }
  void SetInvincibilityBoost(uint8_t on) { invincibility_ = on != 0; }
  void SetDoubleBillsBoost(uint8_t on) { doubleBills_ = on != 0; }
  void SetComboExtenderBoost(uint8_t on) { comboExtender_ = on != 0; }
  void ClearBoosts() { fullNitro_ = invincibility_ = doubleBills_ = comboExtender_ = false; }
  // The four enable flags in their order: full nitro, invincibility, double bills, combo extender.
  bool IsBoostEnabled(int32_t boost) const {
    const bool flags[4] = {fullNitro_, invincibility_, doubleBills_, comboExtender_};
    return boost >= 0 && boost < 4 && flags[boost];
  }
  int32_t ConsumeFullNitroBoost() { return Consume(&fullNitro_, "fullNitro"); }
  int32_t ConsumeInvincibilityBoost() { return Consume(&invincibility_, "invincibility"); }
  int32_t ConsumeDoubleBillsBoost() { return Consume(&doubleBills_, "doubleBills"); }
  int32_t ConsumeComboExtenderBoost() { return Consume(&comboExtender_, "comboExtender"); }

 private:
  enum class Family { kAerial, kAbility, kDestruction };
  void AerialStunt(int32_t statistic, float nitro, float coins, const char* textId, bool tellTracker, int32_t rating);
  void GroundStunt(int32_t statistic, const char* textId, int32_t rating, int32_t coins);
  void ComboStep(Family family, float amount);
  int32_t ComboTime() const;
  void Add(int32_t statistic, double amount);
  // One more of a counted statistic, stored as an integer.
  void Count(int32_t statistic);
  int32_t Consume(bool* flag, const char* item);

  ScoreServices* services_;
  ScorePlayer* player_ = nullptr;
  Tuning tuning_;
  RaceStats stats_;
  int32_t aerialTotal_ = 0, abilityTotal_ = 0, destructionTotal_ = 0;
  int32_t aerialCombo_ = 0, abilityCombo_ = 0, destructionCombo_ = 0;
  int32_t comboTimer_ = 0;
  int32_t bestCombo_ = 0;
  int32_t lastPickup_ = kNoPickup;
  bool fullNitro_ = false, invincibility_ = false, doubleBills_ = false, comboExtender_ = false;
};
