/*
 * Most hooks do nothing or return a fixed value, while health, speed, landing, lane side and stunt
 * start go to the car that is passed in. The class holds no state, so these answers follow the car
 * as it is at the moment of the call. Hooks that reach the car test it for null first.
 */
#pragma once

// Race hooks that answer every call neutrally and run the car operations on the car itself, for
// tests of the race manager that record or replace only what they look at.

#include "game/cars/car_entity.h"
#include "game/race/race_manager.h"

namespace race_test {

class NeutralRaceHooks : public RaceHooks {
 public:
  void UpdateScoreKeeper(uint32_t) override {}
  void OnHighFlyer(kovo::cars::CarEntity*) override {}
  uint32_t ConsumeBoosts() override { return 0; }
  void UpdateMission(uint32_t) override {}
  int32_t GetMissionState() override { return kNoMission; }
  bool IsMissionEnded() override { return false; }
  bool WouldCompleteScoreObjective(uint32_t) override { return false; }
  void ShowStuntGrade(int32_t) override {}
  bool IsPlayerBusted() override { return false; }
  void OnPlayerRespawnCamera() override {}
  void ResetCarCamera() override {}
  void PlaySoundKey(const char*) override {}
  // The float stays unwritten, so only the false result may be used.
  bool GetCarPerk(kovo::cars::CarEntity*, int32_t, float*) override { return false; }
  void UpdatePoliceChase(uint32_t) override {}
  void UpdateHudCombo(uint32_t) override {}
  void ShowCheckpointBonus(float) override {}
  void CompleteMission() override {}
  void FailMission() override {}
  kovo::cars::CarEntity* CreateAICar(const kovo::String&, const kovo::String&, const kovo::String&) override {
    // With no car made, nothing passes to the caller to own or destroy.
    return nullptr;
  }
  kovo::cars::CarInputController* CreateAIController(kovo::cars::CarEntity*, int32_t) override { return nullptr; }
  void SetSpawnEntity(kovo::cars::CarEntity*, GameEntity*) override {}
  void OnAICarSpawned(kovo::cars::CarEntity*) override {}
  int32_t GetHealth(kovo::cars::CarEntity* car) override { return car != nullptr ? car->GetLife() : 0; }
  float GetSpeed(kovo::cars::CarEntity* car) override { return car != nullptr ? car->GetSpeed() : 0.0f; }
  // Keeps no memory of a flight: a car that has been on its wheels all along also answers true, on
  // each call.
  bool HasJustLanded(kovo::cars::CarEntity* car) override { return car != nullptr && !car->AllWheelsInAir(); }
  int32_t GetArmedStunt(kovo::cars::CarEntity*) override { return 0; }
  void SetArmedStunt(kovo::cars::CarEntity*, int32_t) override {}
  int32_t GetLaneSide(kovo::cars::CarEntity* car) override {
    // The null test and the lane test together pick the side: lane 3 gives 3, lane 4 gives 5, and
    // a null car gives 5 too.
    return car != nullptr && car->GetTrackPosition().lane < 4 ? 3 : 5;
  }
  bool HasTapTutorial(kovo::cars::CarEntity*) override { return false; }
  void ShowTapTutorial(kovo::cars::CarEntity*) override {}
  void StartStunt(kovo::cars::CarEntity* car, int32_t type) override {
    // The stunt type is used unchanged as the motion state, so a test can read the started stunt
    // back from the car.
    if (car != nullptr) car->SetMotionState(type);
  }
  int32_t GradeStuntTiming(kovo::cars::CarEntity*, const kovo::math::Vec3&, const kovo::math::Vec3&) override {
    return 0;
  }
  void OnObjectiveStunt(kovo::cars::CarEntity*) override {}
  void ApplyBoost(kovo::cars::CarEntity*, uint32_t) override {}
  void SetPerk15Value(kovo::cars::CarEntity*, float) override {}
  void SetCarLights(kovo::cars::CarEntity*, bool) override {}
  void SetRespawnBodyValue(kovo::cars::CarEntity*, float) override {}
  void SetRaceState(kovo::cars::CarInputController*, int32_t) override {}
};

}  // namespace race_test
