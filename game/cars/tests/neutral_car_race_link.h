/*
 * Supplies a base class on which a test overrides just the calls it wants to watch. Most methods
 * do nothing or return zero, false, null or an empty value. Three forward to a sibling, so one
 * override catches both: GetCurve goes to GetParam, FadeOutSound to StopSound and PlayLoop to
 * PlaySound. The class keeps no state, so the calls may come in any order.
 */
#pragma once

// A car race link that answers every call neutrally (no mission, no HUD, no sound, every tuning
// number its fallback), for tests that record or replace only what they look at.

#include "game/cars/car_race_link.h"

namespace kovo::cars::test {

class NeutralCarRaceLink : public CarRaceLink {
 public:
  void RecordPickup(int32_t) override {}
  int32_t GetItemCount(int32_t) override { return 0; }
  void SetRaceItemStatistic(int32_t, int32_t) override {}
  // False comes back with both outputs unwritten, so a caller must test the result before reading
  // them. GetLicensePlate and GetParamList do the same.
  bool GetPlayerEnergy(int32_t*, int32_t*) override { return false; }
  void SetPlayerEnergy(int32_t) override {}
  void AddPlayerCash(int32_t) override {}
  bool GetLicensePlate(std::string*) override { return false; }

  float GetParam(const char*, float fallback) override { return fallback; }
  // The position on the curve is dropped, so a GetParam override answers with one value along the
  // whole curve.
  float GetCurve(const char* key, float, float fallback) override { return GetParam(key, fallback); }
  bool IsMissionRunning() override { return false; }
  bool IsRaceEnding() override { return false; }
  bool IsRaceOver() override { return false; }
  float GetCarPerkValue(const CarDefEntity*, int32_t) override { return 0.0f; }
  void OnScoreEvent(CarEntity*, const char*, int32_t) override {}
  void CallHud(const char*, float) override {}
  void CallHudFlag(const char*, bool) override {}
  int32_t PlaySound(const char*, const math::Vec3&) override { return -1; }
  void StopSound(int32_t) override {}
  bool IsSoundPlaying(int32_t) override { return false; }
  int32_t PlayVoice(const char*) override { return -1; }
  void StartCameraShake(float, float, float, float, int32_t) override {}
  void AlertTrafficNear(const math::Vec3&, int32_t) override {}
  bool IsBoss(const void*) override { return false; }
  TrafficTraits GetTrafficTraits(const void*) override { return {}; }
  void SetTrafficDamaging(const void*, bool) override {}
  void StartMicroPause(float, float, float) override {}
  // A constant keeps tests repeatable: any choice made by remainder takes index 0.
  uint32_t Random() override { return 0; }
  CarEntity* GetScoreKeeperCar() override { return nullptr; }
  bool GetParamList(const char*, std::vector<float>*) override { return false; }
  bool CurrentCarHasPerk(int32_t) override { return false; }
  // Answers -1 where GetItemCount answers 0, a value no real count can have.
  int32_t GetOwnedCarItemCount(const CarDefEntity*, int32_t) override { return -1; }
  // The fade time is dropped, so the sound stops at once.
  void FadeOutSound(int32_t handle, float) override { StopSound(handle); }
  int32_t PlayLoop(const char* event, const math::Vec3& position, float) override { return PlaySound(event, position); }
  // One leaves scaled time equal to real time; zero would make it stand still.
  float GetTimeScale() override { return 1.0f; }
  void ShowSpeed(float) override {}
  void OnCarNotice(CarEntity*, const char*) override {}
  void OnTutorialStateChanged(int32_t) override {}
  void OnLaneChangeRequest(int32_t, float) override {}
  bool IsMissionEnded() override { return false; }
  bool IsBossFightRunning() override { return false; }
  bool OnPlayerHitBoss() override { return false; }
  RacerRecordView GetRacerRecord(const CarEntity*) override { return {}; }
  void MarkRacerHit(const CarEntity*) override {}
};

}  // namespace kovo::cars::test
