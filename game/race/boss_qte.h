#pragma once

// The boss duel's quick-time event: the player's car and the boss car drive side by side in the
// middle lane and the player taps fast enough to push the boss off the road. The race manager
// holds one and forwards its operations; the HUD shows the prompt and the progress.

#include <cstdint>

class MainHud;

// A car of the duel as the event steers it.
class DuelCar {
 public:
  virtual ~DuelCar() = default;
  virtual float GetSpeedKmh() const = 0;
  virtual void SetLane(int32_t lane) = 0;
  // Shifts the car's lane target sideways by metres, eased over 500 ms.
  virtual void SetLateralOffset(float metres) = 0;
  // The largest positive offset that keeps the car in the road's lanes where it is (the
  // outermost lane on that side); 0 when the road sets none.
  virtual float GetOffsetReach() const = 0;
  virtual void SetWrecked(bool wrecked) = 0;
  virtual void SetStopped(bool stopped) = 0;
};

class BossQte {
 public:
  static constexpr int32_t kMiddleLane = 4;
  static constexpr float kProgressLimit = 6.0f;
  static constexpr float kWinProgress = -5.0f;
  static constexpr float kCarOffset = 0.75f;
  static constexpr float kLoserOffset = 9.0f;

  // hud may be null (no HUD calls); not owned.
  explicit BossQte(MainHud* hud = nullptr) : hud_(hud) {}
  void SetHud(MainHud* hud) { hud_ = hud; }

  // Either car may be null (its steps are skipped); not owned.
  void Start(DuelCar* player, DuelCar* boss);
  // One tap: progress falls by the player's speed in km/h over 200.
  void OnInteraction(DuelCar* player);
  // The per-step tug of war while active. Time pushes both cars towards the positive side; there
  // they go no further than the player's car's reach, so a duel the boss wins keeps both on the
  // road. Taps push towards the other side, where the beaten boss leaves the road.
  void Update(uint32_t dtMs, DuelCar* player, DuelCar* boss);
  // The loser is steered aside: the beaten boss off the road, the player's car only as far as its
  // reach.
  void End(DuelCar* player, DuelCar* boss);
  // The boss is wrecked after a win, else the player's car stops.
  void KillBossEnemy(DuelCar* player, DuelCar* boss);
  // Reset clears the outcome too; the race start only the active flag.
  void Reset();
  void OnRaceStart() { active_ = false; }
  // Consumed by the race manager's update (the sequencer's duel track mode).
  bool TakeTrackRequest();

  bool IsActive() const { return active_; }
  bool IsSuccess() const { return won_; }
  float GetProgress() const { return progress_; }
  void SetProgress(float progress) { progress_ = progress; }
  // The HUD's progress value of a tug-of-war value: 0 to 100.
  static int32_t HudProgress(float progress);

 private:
  MainHud* hud_;
  bool active_ = false;
  bool trackRequestPending_ = false;
  float progress_ = 0.0f;
  bool won_ = false;
};
