#pragma once

// The race state of a level: the racers in race order and the player racer, the respawn queue,
// the collectible token ages and the used collectibles, the boss duel's state. Once per game step
// it drives the player racers' controllers into their cars, turns the player's gestures into lane
// changes and stunts, and watches every driven car for being airborne, upside down, stopped or
// wrecked too long, putting it back on the track. Every other part of the race reaches the
// player's car through GetPlayerCar.
//
// Ownership: the manager owns its racer records (also a removed player's) and the cars and
// controllers it spawned itself (SpawnAIRacer); the racer spawner owns the cars and controllers it
// hands in. It owns the race's boss duel and balance mini-game (RaceSetPieces) and, while bound
// to a level, the level's world of the game's police chase. The parts of the race built elsewhere
// (score keeper, mission, HUD, police chase steps, camera director, sounds) and the car
// operations are reached through RaceHooks; until others are set the manager uses the game's own
// (LevelRaceHooks over its level).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "game/level/racer_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"

namespace kovo::video {
class Painter;
}  // namespace kovo::video

namespace kovo::cars {
class AiInputDef;
class CarEntity;
class CarInputController;
struct CarInput;
}  // namespace kovo::cars

class GameEntity;
class GameLevel;
class GlobalParams;
class RacerEntity;
class EntityRefList;
class RaceSetPieces;
class PhysicsChaseWorld;
class CarEntityChaseCar;
class ScoreKeeperBalanceScoring;

// What a controller asks of its car this step.
struct RacerInput {
  enum Mode : int32_t { kDrive = 0, kHold = 1, kPlace = 2, kRespawnAt = 3 };
  float throttle = 0.0f;
  float steering = 0.0f;  // -1 .. 1
  float inputA = 0.0f;    // handed to the car unchanged
  int32_t reserved[2] = {0, 0};
  float tilt = 0.0f;    // the device tilt steering
  int32_t swipeX = 0;   // below 0 left, above 0 right
  int32_t tap = 0;      // non-zero when tapped
  int32_t swipeY = 0;   // below 0 down, above 0 up
  int32_t mode = kHold;
  kovo::math::Vec3 position{0.0f, 0.0f, 0.0f};
  kovo::math::Vec3 direction{1.0f, 0.0f, 0.0f};
  kovo::math::Vec3 velocityScale{1.0f, 0.0f, 0.0f};  // only its length is used
  float placeSpeed = 0.0f;                           // m/s, for kPlace

  // The gestures of a controller's record: lane changes are the side swipes, the stabilise touch
  // is the tap, barrel rolls (else twisters, else spins) the vertical swipes.
  static RacerInput FromCarInput(const kovo::cars::CarInput& in);
};

// A debug plot of one value of a racer over its last samples.
class RaceGraph {
 public:
  using TextCallback = void (*)(float x, float y, const char* text, void* user);

  RaceGraph() = default;
  virtual ~RaceGraph() = default;
  // Sizes the ring; the samples start at 0.
  void SetSampleCount(uint32_t count);
  void AddSample(float sample);
  // Outline, grid, zero line, samples and both texts (through the text callback, when set).
  virtual void Draw();

  kovo::video::Painter* painter = nullptr;
  bool skipRepeats = false;
  float maxValue = 0.0f;
  float zeroOffset = 0.0f;
  float lastValue = 0.0f;
  float scale = 1.0f;
  uint32_t writeIndex = 0;
  uint32_t readIndex = 0;
  bool wrapped = false;
  bool barMode = false;
  bool autoScale = true;
  float x = 0.0f, y = 0.0f, width = 100.0f, height = 100.0f;
  uint32_t fillColour = 0x33ffff00u;
  uint32_t lineColour = 0xff00ff00u;
  std::string format;
  std::string caption;
  TextCallback text = nullptr;
  void* textUser = nullptr;
  std::vector<float> samples;
};

// The tuning numbers the race manager reads, copied from the level's GlobalParams.
struct RaceTuning {
  uint32_t airTimeBeforeRespawnMs = 0;
  uint32_t corruptedStateTimeBeforeRespawnMs = 0;
  uint32_t stoppedTimeBeforeRespawnMs = 0;
  uint32_t invulnerabilityDurationMs = 0;
  uint32_t collectibleTokenTimeS = 5;  // "AICollectibleTokenTime", seconds
  int32_t highFlyerMinAirTimeMs = 0;
  // The stunt timing windows by prefix: Jump, Twister, BarrelRoll, Flip, ThreeSixty.
  kovo::math::Vec3 offsetBefore[5];
  kovo::math::Vec3 offsetAfter[5];
  // Stunt incomes: jump, twister, tunnel, barrel roll, flip, slide, two wheels.
  float incomeJump = 0.0f, incomeTwister = 0.0f, incomeTunnel = 0.0f, incomeBarrelRoll = 0.0f, incomeFlip = 0.0f,
        incomeSlide = 0.0f, incomeTwoWheels = 0.0f;
  // The takedown cinematic.
  float takedownSpeedRatio = 0.1f;
  uint32_t takedownDelayMs = 100;
  uint32_t takedownDurationMs = 1000;
  uint32_t takedownCameraTransitionMs = 100;
  uint32_t takedownCameraDurationMs = 100;

  // The level's numbers; the defaults above without a record.
  static RaceTuning From(const GlobalParams* params);
};

// One car in the race.
struct Racer {
  // What the car's progress record holds for the race.
  struct Progress {
    kovo::String name;
    float speed = 0.0f;
    int32_t values[3] = {0, 0, 0};
    bool finished = false;
  };

  kovo::cars::CarInputController* controller = nullptr;  // not owned unless ownsController
  kovo::cars::CarEntity* car = nullptr;                  // not owned unless ownsCar
  Progress progress;
  float lastThrottle = 0.0f;
  int32_t respawnFlag = 0;
  uint32_t wreckedTimeMs = 0;
  uint32_t slowTimeMs = 0;
  uint32_t corruptedTimeMs = 0;
  int32_t index = 0;
  kovo::math::Vec3 lastSafePosition{0.0f, 0.0f, 0.0f};
  bool isPlayer = false;
  bool respawned = false;
  // Held by a script or cinematic (the stopped and wrecked checks leave it alone).
  bool held = false;
  // A one-shot input that replaces the controller's next one (placement by a script or cinematic).
  bool hasScriptedInput = false;
  RacerInput scriptedInput;
  bool ownsCar = false;
  bool ownsController = false;
  RaceGraph steerGraph;
  RaceGraph throttleGraph;
};

// The parts of the race the manager calls that live elsewhere, and the car operations it asks
// through them. The game's class is LevelRaceHooks (game/race/race_session.h).
class RaceHooks {
 public:
  // A current mission's state: none, started, or any other state (the drive steps wait).
  enum MissionState : int32_t { kNoMission = -1, kMissionStarted = 1 };
  // The run's boosts, as flags.
  enum Boost : uint32_t { kBoostFullNitro = 1, kBoostInvincibility = 2, kBoostDoubleBills = 4, kBoostComboExtender = 8 };

  virtual ~RaceHooks() = default;

  // --- Score keeper ---
  virtual void UpdateScoreKeeper(uint32_t dtMs) = 0;
  virtual void OnHighFlyer(kovo::cars::CarEntity* car) = 0;
  // Takes the run's chosen boosts off the score keeper.
  virtual uint32_t ConsumeBoosts() = 0;
  // --- Mission ---
  virtual void UpdateMission(uint32_t dtMs) = 0;
  virtual int32_t GetMissionState() = 0;
  virtual bool IsMissionEnded() = 0;
  virtual bool WouldCompleteScoreObjective(uint32_t value) = 0;
  // --- HUD (grade 1 perfect, 2 early, 3 late) ---
  virtual void ShowStuntGrade(int32_t grade) = 0;
  // --- Police chase: the player is busted (chase state 3) ---
  virtual bool IsPlayerBusted() = 0;
  // --- Cameras: back on the central car camera after the player's respawn; the race reset's
  // car camera ---
  virtual void OnPlayerRespawnCamera() = 0;
  virtual void ResetCarCamera() = 0;
  // --- Sounds: a GlobalSoundParams key, played without position ---
  virtual void PlaySoundKey(const char* key) = 0;
  // --- Online configuration: a perk of the player's car; false when it has none ---
  virtual bool GetCarPerk(kovo::cars::CarEntity* car, int32_t perk, float* value) = 0;
  // --- The level's race steps the manager does not own: the police chase, the HUD's combo
  // timer, the checkpoint bonus ---
  virtual void UpdatePoliceChase(uint32_t dtMs) = 0;
  virtual void UpdateHudCombo(uint32_t dtMs) = 0;
  virtual void ShowCheckpointBonus(float seconds) = 0;
  // --- Controllers: the mission completed or failed ---
  virtual void CompleteMission() = 0;
  virtual void FailMission() = 0;

  // --- AI racers: a car of the "CarVisual" class from the named definition and paint (null when
  // either is missing), its AI controller, its spawn entity, and its start ---
  virtual kovo::cars::CarEntity* CreateAICar(const kovo::String& definitionName, const kovo::String& visualName,
                                             const kovo::String& objectName) = 0;
  virtual kovo::cars::CarInputController* CreateAIController(kovo::cars::CarEntity* car, int32_t aiLevel) = 0;
  virtual void SetSpawnEntity(kovo::cars::CarEntity* car, GameEntity* spawnEntity) = 0;
  virtual void OnAICarSpawned(kovo::cars::CarEntity* car) = 0;

  // --- Car operations ---
  virtual int32_t GetHealth(kovo::cars::CarEntity* car) = 0;
  // The car's speed (km/h).
  virtual float GetSpeed(kovo::cars::CarEntity* car) = 0;
  // The car reports that it landed this step.
  virtual bool HasJustLanded(kovo::cars::CarEntity* car) = 0;
  virtual int32_t GetArmedStunt(kovo::cars::CarEntity* car) = 0;
  virtual void SetArmedStunt(kovo::cars::CarEntity* car, int32_t kind) = 0;
  // The lane side of a tunnel entry: 3 or 5.
  virtual int32_t GetLaneSide(kovo::cars::CarEntity* car) = 0;
  virtual bool HasTapTutorial(kovo::cars::CarEntity* car) = 0;
  virtual void ShowTapTutorial(kovo::cars::CarEntity* car) = 0;
  // Ends the running stunt and starts type (the car's motion state), then the success reaction.
  virtual void StartStunt(kovo::cars::CarEntity* car, int32_t type) = 0;
  // 1 perfect, 2 early, 3 late, 0 none.
  virtual int32_t GradeStuntTiming(kovo::cars::CarEntity* car, const kovo::math::Vec3& before,
                                   const kovo::math::Vec3& after) = 0;
  virtual void OnObjectiveStunt(kovo::cars::CarEntity* car) = 0;
  virtual void ApplyBoost(kovo::cars::CarEntity* car, uint32_t boost) = 0;
  // The race-start perk: the car is invincible for value seconds.
  virtual void SetPerk15Value(kovo::cars::CarEntity* car, float value) = 0;
  virtual void SetCarLights(kovo::cars::CarEntity* car, bool on) = 0;
  virtual void SetRespawnBodyValue(kovo::cars::CarEntity* car, float value) = 0;
  // The car's race state on its controller (0 racing, 2 controls locked).
  virtual void SetRaceState(kovo::cars::CarInputController* controller, int32_t state) = 0;
};

// The sequencer's race operations as the race manager calls them: its step, the forced chunk
// mode, the respawn points of a chunk and the player's respawn.
class RaceSequencerLink {
 public:
  virtual ~RaceSequencerLink() = default;
  virtual void Update(TrackChunkSequencer& sequencer, uint32_t dtMs) = 0;
  virtual void SetTrackMode(TrackChunkSequencer& sequencer, int32_t mode, int32_t count, bool flag, int32_t from,
                            int32_t to) = 0;
  virtual std::vector<kovo::math::Vec3> GetRespawnPoints(TrackChunkSequencer& sequencer, int32_t chunk) = 0;
  virtual void OnPlayerRespawned(TrackChunkSequencer& sequencer) = 0;
};

// The race's own operations on its sequencer: steps a started sequencer, forces its chunks, answers
// a live chunk's spawn spots as its respawn points and tells nothing of a respawn.
class ChunkSequencerLink : public RaceSequencerLink {
 public:
  void Update(TrackChunkSequencer& sequencer, uint32_t dtMs) override;
  void SetTrackMode(TrackChunkSequencer& sequencer, int32_t mode, int32_t count, bool flag, int32_t from,
                    int32_t to) override;
  std::vector<kovo::math::Vec3> GetRespawnPoints(TrackChunkSequencer& sequencer, int32_t chunk) override;
  void OnPlayerRespawned(TrackChunkSequencer& sequencer) override;
};

// The game's race hooks (LevelRaceHooks) over a level, which may be null.
std::unique_ptr<RaceHooks> MakeLevelRaceHooks(GameLevel* level);

class RaceManager {
 public:
  // Race states of the controllers.
  static constexpr int32_t kRaceStateRacing = 0;
  static constexpr int32_t kRaceStateLocked = 2;
  // A car below this speed (m/s) counts as slow.
  static constexpr float kSlowSpeed = 5.0f;
  static constexpr uint32_t kWreckWaitMs = 300;
  static constexpr float kRespawnLift = 0.1f;

  RaceManager();
  // Frees every racer record and what the manager spawned itself.
  virtual ~RaceManager();
  RaceManager(const RaceManager&) = delete;
  RaceManager& operator=(const RaceManager&) = delete;

  // Collaborators (not owned; null: none). Binding to a level makes the level's police chase world
  // and installs it on the game's chase (PoliceChase::Get); it goes with the level or the manager.
  void SetLevel(GameLevel* level);
  void SetHooks(RaceHooks* hooks);
  RaceHooks& GetHooks() { return *hooks_; }
  void SetTrack(RaceSequencerLink* track);
  void SetEntityRefList(EntityRefList* list) { refList_ = list; }
  // The pause flag read at the start of Update (null: never paused).
  void SetPauseSource(bool (*paused)()) { paused_ = paused; }
  // The tuning (taken from the level's GlobalParams when the manager is made and at Reset when
  // the level has one).
  void SetTuning(const RaceTuning& tuning) { tuning_ = tuning; }
  const RaceTuning& GetTuning() const { return tuning_; }

  TrackChunkSequencer& GetChunkSequencer() { return sequencer_; }
  Racer* GetPlayerRacer() const { return playerRacer_; }
  kovo::cars::CarEntity* GetPlayerCar() const;
  // Null for an index outside the list (negative too).
  Racer* GetRacer(int32_t index) const;
  uint32_t GetRacerCount() const { return static_cast<uint32_t>(racers_.size()); }
  Racer* GetLastRacer() const;
  void GetRacers(std::vector<Racer*>* out) const { *out = racers_; }
  Racer* FindRacerByCar(const GameEntity* car) const;

  // Nothing when either is null.
  Racer* AddRacer(kovo::cars::CarEntity* car, kovo::cars::CarInputController* controller);
  // Takes the car's racer out of the race: unqueued and detached from its controller; a
  // non-player's car is deactivated and its record freed, with what the manager owns of it.
  void RemoveRacer(const GameEntity* car);
  // Spawns an AI opponent from a car definition of the database; the manager owns its car and
  // controller. chunkIndex is the chunk the car starts on (-1: not on the track yet); its
  // controller takes the AI tuning in force there. Null without the definition or the "CarVisual"
  // class.
  kovo::cars::CarEntity* SpawnAIRacer(const kovo::String& definitionName, const kovo::String& visualName,
                                      const kovo::String& objectName, GameEntity* spawnEntity,
                                      const kovo::math::Vec3& position, const kovo::math::Vec3& direction,
                                      int32_t aiLevel, int32_t chunkIndex = -1);
  // The race begins (the gameplay state's play start): every racer's progress is reset and a car
  // not on the track yet is put on it where it stands; the run's boosts are applied.
  void OnRaceStart();
  // The boss car stands a little ahead of the player's car, on the player's line (nothing
  // without either): where the boss was spawned, at the player's place, the two cars overlap.
  void PlaceBossAhead();
  void Reset();
  // Forwards a touch action to the player controller while racing.
  bool HandleInput(const struct InputActionEvent& event);
  void Update(uint32_t dtMs);
  // Queues the racer unless one is queued already.
  void RequestRespawn(Racer* racer);
  bool IsRespawnQueued(const Racer* racer) const;
  size_t GetQueuedRespawnCount() const { return pendingRespawns_.size(); }
  // Replaces the racer's next controller input (a script's placement).
  void SetScriptedInput(Racer* racer, const RacerInput& input);
  void SetCarStopped(const GameEntity* car, bool stopped);
  bool IsCarHeld(const GameEntity* car) const;

  void SetPlayerMarkerTransform(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation);
  void SetAirTimeBeforeRespawn(float ms) { airTimeLimitMs_ = ms; }
  void ResetAirTimeBeforeRespawn();
  float GetAirTimeBeforeRespawn() const { return airTimeLimitMs_; }
  void SetPlayerLightsWanted(bool on) { playerLightsWanted_ = on; }
  bool ArePlayerLightsWanted() const { return playerLightsWanted_; }

  // Collectibles: a used level-data entity's name, and token ages.
  bool IsCollectibleUsed(const GameEntity* dataEntity) const;
  bool IsCollectibleNameUsed(const kovo::String& dataEntityName) const;
  void MarkCollectibleUsed(const kovo::String& dataEntityName);
  const std::vector<kovo::String>& GetUsedCollectibles() const { return usedCollectibles_; }
  void SetTokenAge(const kovo::String& token, uint32_t ageMs) { tokenAges_[token] = ageMs; }
  bool HasToken(const kovo::String& token) const { return tokenAges_.count(token) != 0; }
  const std::map<kovo::String, uint32_t>& GetTokenAges() const { return tokenAges_; }

  bool IsRaceFinished() const { return raceFinished_; }
  bool IsHighFlyerTested() const { return highFlyerTested_; }

  // --- The boss duel, the balance mini-game and the police chase ---
  // The race's one duel and one mini-game: stepped by Update, reset with the race.
  RaceSetPieces& GetSetPieces() { return *setPieces_; }
  // The player's car and the boss car the duel, the mini-game and the chase act on (the spawner's
  // SpawnRace and Clear set them); not owned, null: none. While bound to a level the mini-game is
  // the balance stunts' one, scored into the game's score keeper with the player car's reaction.
  void SetPlayerCar(kovo::cars::CarEntity* car);
  void SetBossCar(kovo::cars::CarEntity* car);
  kovo::cars::CarEntity* GetBossCar() const { return bossCar_; }
  // The level's chase world; null while the manager has no level. The race's clearing drops it
  // (the level's teardown clears the race before the level's entities go) and the race's reset
  // makes it again.
  PhysicsChaseWorld* GetChaseWorld() const { return chaseWorld_.get(); }
  void ReleaseChaseWorld();
  // The game's chase prepared for the current mission unless a chase runs (the spawner's SpawnRace).
  void ResetPoliceChase();
  void StartQTE();
  void OnQTEInteraction();
  void EndQTE();
  void KillBossEnemy();
  bool IsQteActive() const;
  bool IsQteSuccess() const;
  void StartGrindMiniGame();
  void StartTwoWheelsMiniGame();
  void EndGrindMiniGame(int32_t coins);
  void EndTwoWheelsMiniGame(int32_t coins);
  bool IsMiniGameRunning() const;
  float GetMiniGameLean() const;
  GameEntity* GetPlayerMarker() const { return playerMarker_; }
  GameEntity* GetPoliceCarDeco() const { return policeCarDeco_; }

  // Puts the racer back on the track (nothing while busted or once the mission ended).
  void RespawnRacer(Racer* racer);
  // Teleports the racer's car to position facing direction (its rotation kept when the direction
  // gives none) at the minimum speed scaled by |velocityScale|, invulnerable for a while.
  void PlaceCar(Racer* racer, const kovo::math::Vec3& position, const kovo::math::Vec3& direction,
                const kovo::math::Vec3& velocityScale);
  // A car whose chunk is not live on the active sequencer takes the ring's oldest chunk (the one
  // the race starts on) and the lane nearest to where it stands, so that the sequencer moves it on
  // from there. False when there is no chunk or the chunk has no lane.
  bool PutOnTrack(kovo::cars::CarEntity* car);
  // Moves the car and sets its speed along its new forward axis (m/s).
  static void TeleportCar(kovo::cars::CarEntity* car, const kovo::math::Vec3& position,
                          const kovo::math::Quaternion& rotation, float speedMs, int32_t invulnerableMs);

 private:
  void DriveRacer(Racer* racer, uint32_t dtMs);
  // An opponent's controller (the boss's, an AI's) steps every frame: it decides its own nitro by
  // its lead, and its escape, and its driving values reach its car. Gestures and the respawn
  // checks are the player's.
  void StepOpponent(Racer* racer, uint32_t dtMs);
  RacerInput ReadInput(Racer* racer, uint32_t dtMs);
  void ApplyGestures(Racer* racer, const RacerInput& input);
  void StartStunt(kovo::cars::CarEntity* car, int32_t type);
  void CheckAirborne(Racer* racer, uint32_t dtMs);
  void CheckUpsideDown(Racer* racer, uint32_t dtMs);
  void CheckStoppedOrWrecked(Racer* racer, uint32_t dtMs);
  void SetUpGraphs(Racer* racer);
  void Unqueue(const Racer* racer);
  void FreeRacer(Racer* racer);
  void PromotePlayer();
  void EnsureChaseWorld();
  void InstallBalanceScoring();
  void UninstallStuntMiniGame();

  TrackChunkSequencer sequencer_;
  std::vector<Racer*> racers_;
  // Removed player records, kept alive until the manager goes (callers may still hold them).
  std::vector<Racer*> retired_;
  bool raceFinished_ = false;
  bool raceOverNoted_ = false;
  Racer* playerRacer_ = nullptr;
  std::map<kovo::String, uint32_t> tokenAges_;
  std::vector<Racer*> pendingRespawns_;
  bool highFlyerTested_ = false;
  std::unique_ptr<RaceSetPieces> setPieces_;
  kovo::cars::CarEntity* bossCar_ = nullptr;
  std::unique_ptr<CarEntityChaseCar> chaseCar_;
  std::unique_ptr<PhysicsChaseWorld> chaseWorld_;
  std::unique_ptr<ScoreKeeperBalanceScoring> balanceScoring_;
  GameEntity* playerMarker_ = nullptr;
  GameEntity* policeCarDeco_ = nullptr;
  float airTimeLimitMs_ = 0.0f;
  bool playerLightsWanted_ = false;
  std::vector<kovo::String> usedCollectibles_;

  RaceTuning tuning_;
  GameLevel* level_ = nullptr;
  // The game's hooks over the manager's level until others are set.
  std::unique_ptr<RaceHooks> defaultHooks_;
  RaceHooks* hooks_ = nullptr;
  ChunkSequencerLink defaultTrack_;
  RaceSequencerLink* track_ = &defaultTrack_;
  EntityRefList* refList_ = nullptr;
  bool (*paused_)() = nullptr;
};

// The level's link to the sequencer's AI tuning; keeps no state.
class SequencerLink {
 public:
  void Reset() {}
  // The AI tuning record in force at a chunk of the race's track (an opponent's controller is
  // tuned by it): the race sequencer's entry for the chunk, else the track's first; null without
  // either.
  const kovo::cars::AiInputDef* FindAIParams(int32_t chunkIndex) const;
};
