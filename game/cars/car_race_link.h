#pragma once

// What the car game object asks of the race around it: the tuning numbers of the global
// parameters, the mission state, the score keeper, the race HUD, the camera shake, sounds and
// voice lines, the perks of the online configuration and the track sequencer's traffic alert.
// The race code above this library installs its link (SessionCarLink); without one the car sees
// no mission (nitro does not start), no HUD and no sound, and every tuning number takes its
// fallback.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace kovo::cars {

class CarDefEntity;
class CarEntity;

// The player's profile and inventory as the car reaches them: pickups, items, energy, cash and the
// licence plate.
class CarProfileCalls {
 public:
  virtual ~CarProfileCalls() = default;
  // The inventory's record of a pickup of a kind, the count of an owned item and the race
  // statistic of an item.
  virtual void RecordPickup(int32_t kind) = 0;
  virtual int32_t GetItemCount(int32_t item) = 0;
  virtual void SetRaceItemStatistic(int32_t item, int32_t count) = 0;
  // The player's energy and its maximum; false without a profile.
  virtual bool GetPlayerEnergy(int32_t* energy, int32_t* maximum) = 0;
  // Sets the player's energy and marks the profile changed.
  virtual void SetPlayerEnergy(int32_t energy) = 0;
  // Counts the game's two cash counters up, adds the amount to the player's cash and marks the
  // profile changed.
  virtual void AddPlayerCash(int32_t amount) = 0;
  // The player's licence-plate text; false without a profile.
  virtual bool GetLicensePlate(std::string* text) = 0;
};

// The race as the car reaches it; the profile's calls come with it.
class CarRaceLink : public CarProfileCalls {
 public:
  // A number of the global parameters by key, or fallback when there is none.
  virtual float GetParam(const char* key, float fallback) = 0;
  // A curve of the global parameters by key evaluated at x, or fallback when there is none.
  virtual float GetCurve(const char* key, float x, float fallback) = 0;
  // Whether the current mission is running (nitro starts only then).
  virtual bool IsMissionRunning() = 0;
  // Whether the race is in an end that winds the player's engine down: the lose fade and outro,
  // or the win outro of a high-score run.
  virtual bool IsRaceEnding() = 0;
  // Whether the race is over (progress stops counting).
  virtual bool IsRaceOver() = 0;
  // The online configuration's perk value of a car (0 without one).
  virtual float GetCarPerkValue(const CarDefEntity* car, int32_t perk) = 0;

  // A score-keeper event of the player's car: near misses, takedowns, combo events, the pickups'
  // "pickup event" and "pickup state" codes, and "drafting" with the award booked under reward
  // kind 5 (the drafting count times its chain multiplier).
  virtual void OnScoreEvent(CarEntity* car, const char* event, int32_t value) = 0;
  // A race HUD movie function with one argument.
  virtual void CallHud(const char* function, float value) = 0;
  // A race HUD movie function with one boolean argument.
  virtual void CallHudFlag(const char* function, bool flag) = 0;
  // A sound event at a position; the handle, or -1.
  virtual int32_t PlaySound(const char* event, const math::Vec3& position) = 0;
  virtual void StopSound(int32_t handle) = 0;
  virtual bool IsSoundPlaying(int32_t handle) = 0;
  // A voice line; the handle, or -1.
  virtual int32_t PlayVoice(const char* line) = 0;
  virtual void StartCameraShake(float minimum, float maximum, float frequency, float amplitude, int32_t ms) = 0;
  // Hands a blast position to every spawned traffic car.
  virtual void AlertTrafficNear(const math::Vec3& position, int32_t mode) = 0;
  // Whether a boss fight runs and the racer entity is its boss.
  virtual bool IsBoss(const void* racer) = 0;
  // What the car needs of a traffic car (the traffic code fills it from the car's definition).
  struct TrafficTraits {
    bool unbreakable = false;  // "Unbreakable"
    bool landable = false;     // "Landable"
    float rearSlow = 0.0f;     // "RearSlowPercentage" / 100
    bool alreadyHit = false;   // the traffic car reports itself hit
    bool damaging = false;     // its player damager is on
    float halfLength = 2.0f;   // the largest lengthwise coordinate of its bounding box
  };
  virtual TrafficTraits GetTrafficTraits(const void* traffic) = 0;
  // Switches the traffic car's player damager on (held or not).
  virtual void SetTrafficDamaging(const void* traffic, bool held) = 0;
  bool IsUnbreakableTraffic(const void* traffic) { return GetTrafficTraits(traffic).unbreakable; }
  // The game's micro pause of a takedown.
  virtual void StartMicroPause(float ratio, float delayMs, float durationMs) = 0;
  // A random number (the game's seeded generator).
  virtual uint32_t Random() = 0;

  // The car the run's score keeper holds (the player's), which pickups act on; null without one.
  virtual CarEntity* GetScoreKeeperCar() = 0;
  // A list of the global parameters by key; false (values untouched) when there is none.
  virtual bool GetParamList(const char* key, std::vector<float>* values) = 0;
  // Whether the current car has an online perk.
  virtual bool CurrentCarHasPerk(int32_t perk) = 0;
  // The player's upgrade level of an item of an owned car, or -1 when the player does not own it.
  virtual int32_t GetOwnedCarItemCount(const CarDefEntity* car, int32_t item) = 0;
  // Stops a sound, fading it out over seconds.
  virtual void FadeOutSound(int32_t handle, float seconds) = 0;
  // Starts a looping sound at the car, fading it in over seconds; the handle, or -1.
  virtual int32_t PlayLoop(const char* event, const math::Vec3& position, float fadeInSeconds) = 0;
  // The game's time scale (below 1 in slow motion).
  virtual float GetTimeScale() = 0;
  // Shows the player's speed limit on the race HUD (the race turns it into the displayed speed).
  virtual void ShowSpeed(float kmh) = 0;
  // What the car tells the mission code and the race's event tracker: "wrecked", "respawned",
  // "nitro started", "nitro stopped".
  virtual void OnCarNotice(CarEntity* car, const char* notice) = 0;
  // Whether the current mission has ended (pickups are no longer counted in the statistics).
  virtual bool IsMissionEnded() = 0;
  // Boss fights: whether one runs; the boss's escape from the player's hit; the hit on the boss.
  virtual bool IsBossFightRunning() = 0;
  virtual bool OnPlayerHitBoss() = 0;
  // What the race keeps of a racer's car: found, out of the race, already hit by a knock, the
  // speed it loses when knocked while changing lanes, its state (3: taken down).
  struct RacerRecordView {
    bool found = false;
    bool out = false;
    bool hit = false;
    float hitValue = 0.0f;
    int32_t state = 0;
  };
  virtual RacerRecordView GetRacerRecord(const CarEntity* car) = 0;
  virtual void MarkRacerHit(const CarEntity* car) = 0;

  // --- The police chase, told by the player's car ---
  // What the player's car tells the chase: its nitro starts or stops, it is wrecked, it is back on
  // the road after a stunt (motion state 0 again), it lands on a traffic car, it respawns.
  enum class ChaseEvent : int32_t { kNitroStart, kNitroEnd, kWrecked, kStuntEnded, kCrash, kTeleported };
  virtual void TellPoliceChase(ChaseEvent event) = 0;

  // --- The tutorials, told by the player's car ---
  // Its third state is set (also to the value it has, and to 0 when the car resets it).
  virtual void OnTutorialStateChanged(int32_t state) = 0;
  // It asks to change lanes (direction 0 left, 1 right, over a span), before the change is known
  // to be allowed.
  virtual void OnLaneChangeRequest(int32_t direction, float span) = 0;

  // The installed link, or null.
  static CarRaceLink* Get();
  static void Set(CarRaceLink* link);
};

}  // namespace kovo::cars
