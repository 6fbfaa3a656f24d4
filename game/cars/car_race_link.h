#pragma once

// What the car game object asks of the race around it: the tuning numbers of the global
// parameters, the mission state, the score keeper, the race HUD, the camera shake, sounds and
// voice lines, the perks of the online configuration and the track sequencer's traffic alert.
// The race code above this library installs one; without one the car sees no mission (nitro
// does not start), no HUD and no sound, and every tuning number takes its fallback.

#include <cstdint>

#include "engine/core/math.h"

namespace kovo::cars {

class CarDefEntity;
class CarEntity;

class CarRaceLink {
 public:
  virtual ~CarRaceLink() = default;

  // A number of the global parameters by key, or fallback when there is none.
  virtual float GetParam(const char* key, float fallback) {
    (void)key;
    return fallback;
  }
  // Whether the current mission is running (nitro starts only then).
  virtual bool IsMissionRunning() { return false; }
  // Whether the race is over (progress stops counting).
  virtual bool IsRaceOver() { return false; }
  // The online configuration's perk value of a car (0 without one).
  virtual float GetCarPerkValue(const CarDefEntity* car, int32_t perk) {
    (void)car, (void)perk;
    return 0.0f;
  }

  // A score-keeper event of the player's car: near misses, takedowns, combo events.
  virtual void OnScoreEvent(CarEntity* car, const char* event, int32_t value) {
    (void)car, (void)event, (void)value;
  }
  // A race HUD movie function with one argument.
  virtual void CallHud(const char* function, float value) { (void)function, (void)value; }
  // A sound event at a position; the handle, or -1.
  virtual int32_t PlaySound(const char* event, const math::Vec3& position) {
    (void)event, (void)position;
    return -1;
  }
  virtual void StopSound(int32_t handle) { (void)handle; }
  virtual bool IsSoundPlaying(int32_t handle) {
    (void)handle;
    return false;
  }
  // A voice line; the handle, or -1.
  virtual int32_t PlayVoice(const char* line) {
    (void)line;
    return -1;
  }
  virtual void StartCameraShake(float minimum, float maximum, float frequency, float amplitude, int32_t ms) {
    (void)minimum, (void)maximum, (void)frequency, (void)amplitude, (void)ms;
  }
  // Hands a blast position to every spawned traffic car.
  virtual void AlertTrafficNear(const math::Vec3& position, int32_t mode) { (void)position, (void)mode; }
  // Whether a boss fight runs and the racer entity is its boss.
  virtual bool IsBoss(const void* racer) {
    (void)racer;
    return false;
  }
  // What the car needs of a traffic car (the traffic code fills it from the car's definition).
  struct TrafficTraits {
    bool unbreakable = false;  // "Unbreakable"
    bool landable = false;     // "Landable"
    float rearSlow = 0.0f;     // "RearSlowPercentage" / 100
    bool alreadyHit = false;   // the traffic car reports itself hit
    bool damaging = false;     // its player damager is on
    float halfLength = 2.0f;   // the largest lengthwise coordinate of its bounding box
  };
  virtual TrafficTraits GetTrafficTraits(const void* traffic) {
    (void)traffic;
    return {};
  }
  // Switches the traffic car's player damager on (held or not).
  virtual void SetTrafficDamaging(const void* traffic, bool held) { (void)traffic, (void)held; }
  bool IsUnbreakableTraffic(const void* traffic) { return GetTrafficTraits(traffic).unbreakable; }
  // The game's micro pause of a takedown.
  virtual void StartMicroPause(float ratio, float delayMs, float durationMs) {
    (void)ratio, (void)delayMs, (void)durationMs;
  }
  // A random number (the game's seeded generator).
  virtual uint32_t Random() { return 0; }

  // The installed link, or null.
  static CarRaceLink* Get();
  static void Set(CarRaceLink* link);
};

}  // namespace kovo::cars
