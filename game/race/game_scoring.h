#pragma once

// The score keeper inside the running game: the services it talks to (the sound manager, the
// text manager, the mission and the car perks, and the race HUD once it is given one), the player
// car it reads, and the one score keeper the game makes at start-up together with the stunt maker.

#include "game/cars/car_race_link.h"
#include "game/race/race_car_views.h"
#include "game/race/score_keeper.h"

class GameEntity;

namespace kovo::cars {
class CarEntity;
}

// The race HUD's side of the score keeper (the combo box and the stunt messages).
class ScoreHud {
 public:
  virtual ~ScoreHud() = default;
  virtual void DisplayCombo(int32_t aerial, int32_t ability, int32_t destruction, float score, float multiplier,
                            bool ending, int32_t reason) = 0;
  virtual void DisplayMessage(const char* kind, int32_t a, const std::string& text, const std::string& amount,
                              const char* b, int32_t c, int32_t rating) = 0;
};

// The player's profile, inventory and achievements and the online state, as the race reaches
// them. Their owners install one; without it nothing is recorded, merged or used.
class RaceProfileLink : public kovo::cars::CarProfileCalls {
 public:
  // The achievements tracker: a statistic changed (its achievements are checked again).
  virtual void OnStatisticChanged(int32_t statistic) = 0;
  // The speed achievements: every mark the shown speed passed.
  virtual void UnlockBySpeed(float kmh) = 0;
  // Merges a run's statistics into the lifetime statistics; the profile's result code.
  virtual int32_t OnRaceFinished(const RaceStats& stats) = 0;
  // The profile's top speed record is offered the car's current speed.
  virtual void OfferTopSpeed(float kmh) = 0;
  // Uses one boost item ("fullNitro", "invincibility", "doubleBills", "comboExtender"); 0 when
  // none is left.
  virtual int32_t UseBoostItem(const char* name) = 0;
  // The level of an upgrade slot (0 engine, 1 tanker, 2 transmission) of the owned car of a
  // definition name; -1 when the player does not own it.
  virtual int32_t GetOwnedCarUpgradeLevel(const std::string& carName, int32_t slot) = 0;
  // The entity name of the car definition the player has chosen to race with; empty when none is
  // chosen.
  virtual std::string GetSelectedCarName() = 0;

  // The installed link, or null.
  static RaceProfileLink* Get();
  static void Set(RaceProfileLink* link);
};

class GameScoreServices : public ScoreServices {
 public:
  // The HUD (null: no HUD shown) and the player car (null: voices at the origin); not owned.
  void SetHud(ScoreHud* hud) { hud_ = hud; }
  void SetPlayerEntity(const GameEntity* entity) { player_ = entity; }

  void DisplayCombo(int32_t aerial, int32_t ability, int32_t destruction, float score, float multiplier, bool ending,
                    int32_t reason) override;
  void DisplayMessage(const char* kind, int32_t a, const std::string& text, const std::string& amount, const char* b,
                      int32_t c, int32_t rating) override;
  std::string GetText(const char* id) override;
  void PlayVoice(const char* line, bool atCar) override;
  void PlaySound(const char* event) override;
  bool IsGroupPlaying(const char* group) override;
  bool IsQuestEnded() override;
  float GetCarPerkValue(int32_t perk, float fallback) override;
  // The profile, inventory, achievements and online state, through the installed profile link.
  void OnStatisticChanged(int32_t statistic) override;
  int32_t MergeRunIntoProfile(const RaceStats& stats) override;
  void OfferTopSpeed(float kmh) override;
  int32_t UseBoostItem(const char* name) override;

 private:
  ScoreHud* hud_ = nullptr;
  const GameEntity* player_ = nullptr;
};

// What the score keeper reads of the player's car entity: the race's one view of the car (the
// combo extender is the car's fifth boost flag, the one the combo extender boost gives).
class CarScorePlayer final : public RaceCarView {
 public:
  using RaceCarView::RaceCarView;
};

// The game's score keeper, made once at start-up (with its tuning read and the stunt maker
// installed) and destroyed with the game. Making it again keeps the one that exists.
ScoreKeeper* CreateRaceScoreKeeper();
void DestroyRaceScoreKeeper();
GameScoreServices* GetRaceScoreServices();
// A level start: the score keeper reads its tuning again and follows the level's player car
// (null: none); a level's end drops the car.
void ResetRaceScore(kovo::cars::CarEntity* playerCar);
void ClearRaceScorePlayer();
