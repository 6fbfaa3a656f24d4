/*
 * Stands in for what a police chase reads and drives, so a test sets plain fields and then looks
 * at what the chase did with them. The car and the mission source answer queries from public
 * fields, while the world turns most calls into text lines in one shared log and keeps the rest as
 * flags and counters. Nothing moves by itself: distances, speeds and sound state change only when
 * a test writes them. The helpers at the end supply a mission and a tuning with easy numbers and
 * start a chase on them in the required order.
 */
#pragma once

// A scripted player car, a recording world and a fixed mission for the police chase and the HUD
// tests.

#include <string>
#include <vector>

#include "game/race/police_chase.h"

namespace chase_test {

// Each getter reads its field at the time of the call, so a test can change a value between two
// updates. The defaults describe a stationary, intact car at the origin with an empty nitro tank.
struct ScriptedCar : ChaseCar {
  float speedKmh = 0.0f;
  bool wrecked = false;
  int32_t motionState = 0;
  bool onGround = true;
  bool decorationBlocked = false;
  float nitroAmount = 0.0f;
  float nitroCapacity = 100.0f;
  float maxSpeedKmh = 200.0f;
  float baseMaxSpeedKmh = 200.0f;
  float accelerationStat = 0.0f;
  bool boostGear = false;
  float length = 4.0f;
  kovo::math::Vec3 position{0.0f, 0.0f, 0.0f};
  // Only the lane direction follows this field. GetRotation stays the default quaternion and the
  // up axis stays +z, so turning the direction does not turn the car.
  kovo::math::Vec3 direction{0.0f, 1.0f, 0.0f};
  bool playerClass = true;
  bool secondChancePerk = false;
  int bumps = 0;

  float GetSpeedKmh() const override { return speedKmh; }
  bool IsWrecked() const override { return wrecked; }
  int32_t GetMotionState() const override { return motionState; }
  bool AllWheelsOnGround() const override { return onGround; }
  bool IsDecorationBlocked() const override { return decorationBlocked; }
  float GetNitroAmount() const override { return nitroAmount; }
  float GetNitroCapacity() const override { return nitroCapacity; }
  float GetMaxSpeedKmh() const override { return maxSpeedKmh; }
  float GetBaseMaxSpeedKmh() const override { return baseMaxSpeedKmh; }
  float GetAccelerationStat() const override { return accelerationStat; }
  bool IsBoostGearEngaged() const override { return boostGear; }
  float GetLength() const override { return length; }
  kovo::math::Vec3 GetPosition() const override { return position; }
  kovo::math::Quaternion GetRotation() const override { return kovo::math::Quaternion(); }
  kovo::math::Vec3 GetUpAxis() const override { return {0.0f, 0.0f, 1.0f}; }
  kovo::math::Vec3 GetLaneDirection() override { return direction; }
  bool IsPlayerCarClass() const override { return playerClass; }
  void PlayBumpEffect() override { ++bumps; }
  // Any perk id other than the second-chance one is answered with false, whatever the flag says.
  bool HasPerk(int32_t perk) const override { return perk == PoliceChase::kSecondChancePerk && secondChancePerk; }
};

struct RecordingDecoration : ChaseDecoration {
  // The flag is optional and belongs to the caller. When given, it must outlive the decoration,
  // because the destructor writes through it.
  explicit RecordingDecoration(std::string decorationName, bool* destroyedFlag = nullptr)
      : name(std::move(decorationName)), destroyed(destroyedFlag) {}
  ~RecordingDecoration() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  void SetShown(bool value) override { shown = value; }
  void Place(const kovo::math::Vec3& at, const kovo::math::Quaternion&) override {
    position = at;
    ++placed;
  }
  std::string name;
  bool* destroyed;
  bool shown = false;
  int placed = 0;
  kovo::math::Vec3 position;
};

struct RecordingWorld : ChaseWorld {
  ScriptedCar* car = nullptr;
  std::vector<RecordingDecoration*> decorations;  // not owned
  bool bossDecorationDestroyed = false;
  int bossDecorationsBuilt = 0;
  // The ground: a height under every point, or none.
  bool groundHit = true;
  float groundHeight = 0.0f;
  std::vector<std::string> log;
  // Returned for every sound started and never advanced, so two sounds share id 7 unless the test
  // changes it in between.
  int32_t nextSound = 7;
  // Answers for every id and is not cleared by StopSound; a test that needs a sound to have ended
  // sets it to false.
  bool soundPlaying = true;
  bool busted = false;

  ChaseCar* GetPlayerCar() override { return car; }
  ChaseDecoration* FindDecoration(const char* name) override {
    // Logged before the search, so a lookup that finds nothing still leaves its line.
    log.push_back(std::string("find ") + name);
    for (RecordingDecoration* decoration : decorations) {
      if (decoration->name == name) return decoration;
    }
    return nullptr;
  }
  ChaseDecoration* BuildBossDecoration() override {
    ++bossDecorationsBuilt;
    // Cleared for each new decoration, so true means that one was deleted since the last build. It
    // is also false before the first build, which bossDecorationsBuilt tells apart.
    bossDecorationDestroyed = false;
    return new RecordingDecoration("boss", &bossDecorationDestroyed);
  }
  bool CastGround(const kovo::math::Vec3& from, kovo::math::Vec3* hit) override {
    // A miss leaves the hit point unwritten. Otherwise the ground is flat: from (3, 4, 9) with
    // groundHeight 1 the hit is (3, 4, 1).
    if (!groundHit) return false;
    *hit = {from.x, from.y, groundHeight};
    return true;
  }
  void PlayVoice(const char* line, bool chase) override {
    // Example entries are "voice x" and, with the flag set, "voice x chase"; they are different
    // strings to Logged and Count.
    log.push_back(std::string("voice ") + line + (chase ? " chase" : ""));
  }
  void PlayVoiceAt(const char* line, const kovo::math::Vec3&) override { log.push_back(std::string("voice at ") + line); }
  int32_t PlaySound(const char* name, const kovo::math::Vec3&, uint32_t fadeInMs) override {
    log.push_back(std::string("sound ") + name + " fade " + std::to_string(fadeInMs));
    return nextSound;
  }
  void StopSound(int32_t id, uint32_t fadeMs) override {
    log.push_back("stop " + std::to_string(id) + " fade " + std::to_string(fadeMs));
  }
  bool IsSoundPlaying(int32_t) override { return soundPlaying; }
  void MoveSound(int32_t id, const kovo::math::Vec3&) override { log.push_back("move " + std::to_string(id)); }
  void StartCameraShake(float, float, float, float, int32_t ms) override { log.push_back("shake " + std::to_string(ms)); }
  void SetDefaultCarCamera(int32_t ms) override { log.push_back("camera " + std::to_string(ms)); }
  void SetPoliceCarCamera(int32_t ms) override { log.push_back("police camera " + std::to_string(ms)); }
  void SetBusted() override { busted = true; }
  void CallHud(const char* function) override { log.push_back(std::string("hud ") + function); }

  // Matches the whole entry, not a part of it: "stop 7" does not find "stop 7 fade 500". Order is
  // not checked here or in Count.
  bool Logged(const std::string& entry) const {
    for (const std::string& line : log) {
      if (line == entry) return true;
    }
    return false;
  }
  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& line : log) n += line == entry ? 1 : 0;
    return n;
  }
};

struct FixedMission : ChaseMissionSource {
  ChaseMission mission;
  bool current = true;
  // Hands out the address of the member, so edits to the mission show through a pointer already
  // given out. Clearing current plays the case of no mission.
  const ChaseMission* GetCurrentMission() override { return current ? &mission : nullptr; }
};

// A getaway mission: the police start 100 m behind at 100 km/h; the player is lost beyond 300 m.
inline ChaseMission Getaway() {
  ChaseMission mission;
  mission.hasObjectives = true;
  mission.firstObjectiveType = PoliceChase::kObjectiveGetaway;
  mission.qteLoseDistance = 100.0f;
  mission.lostDistance = 300.0f;
  mission.speedPolice = 100.0f;
  mission.pushbackBonusQteWin = 20.0f;
  mission.tier = 1;
  mission.getawayQuest = true;
  return mission;
}

// Round numbers: warnings at 50 m (full at 10 m), a 2 s last call needing a 10 m escape, 3 s to
// resume, no grace, the decoration from 30 m (gone beyond 60 m), shown 2 to 12 m behind.
inline PoliceChase::Tuning RoundTuning() {
  PoliceChase::Tuning tuning;
  tuning.warnTrigger = 50.0f;
  tuning.warnMax = 10.0f;
  tuning.sirenCloseDistance = 5.0f;
  tuning.sirenFarDistance = 25.0f;
  tuning.sirenFadeTime = 500.0f;
  tuning.lastCallTime = 2000;
  tuning.lastCallThreshold = 10.0f;
  tuning.resumeChaseTime = 3000;
  tuning.gracePeriod = 0;
  // The boost values are multiples of the mission's lostDistance, 2.0 x 300 m and 1.5 x 300 m, so
  // changing that distance in Getaway moves both thresholds.
  tuning.boostEnable = 2.0f;   // 600 m: never in these tests unless set
  tuning.boostDisable = 1.5f;  // 450 m
  tuning.boostSpeedIncrease = 0.1f;
  tuning.decoSpawn = 30.0f;
  tuning.decoDespawn = 60.0f;
  tuning.decoFar = 12.0f;
  tuning.decoClose = 2.0f;
  tuning.nitroGain = 30.0f;
  tuning.nitroGainExtra = 10.0f;
  tuning.nitroConsumption = 10.0f;
  tuning.endingMessageTime = 1000;
  return tuning;
}

// Starts a getaway chase with the round tuning in a world (reset, no perfect start).
inline void StartGetaway(PoliceChase& chase, ChaseWorld* world, FixedMission& missions) {
  // Overwrites the whole mission, so edits made before this call are lost; current is left as the
  // test set it. World, mission source and tuning are in place before Reset and Start run.
  missions.mission = Getaway();
  chase.SetWorld(world);
  chase.SetMissionSource(&missions);
  chase.LoadTuning(RoundTuning());
  chase.Reset(false);
  chase.Start(false);
}

}  // namespace chase_test
