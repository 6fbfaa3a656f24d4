#pragma once

// A car for the stunt tests: it drives a straight lane along the engine's forward axis (lane
// slots 3 m apart, the road at height 0), keeps its track distance, and records what the stunts
// ask of it. It drives its current stunt through the car code's StuntSlot as the car does.

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/cars/stunt_interface.h"

class FakeStuntCar : public kovo::cars::StuntCar {
 public:
  static constexpr float kLaneWidth = 3.0f;

  // The car's place.
  kovo::math::Vec3 position;
  kovo::math::Quaternion rotation;
  kovo::math::Vec3 velocity{0.0f, -50.0f, 0.0f};
  float trackDistance = 0.0f;
  int32_t laneSlot = 4;
  int32_t firstChunk = 20;
  bool chunkLive = true;
  bool player = true;
  float topSpeed = 200.0f;  // km/h
  float groundTolerance = 0.01f;
  int32_t armedStunt = 0;
  std::map<std::string, float> def;
  std::deque<uint32_t> randoms;

  // What the stunts did.
  std::vector<int32_t> motionStates;
  std::vector<float> speedsSet;
  std::vector<float> speedLosses;
  std::vector<bool> ghost;
  std::vector<int32_t> armedSet;
  std::vector<kovo::math::Vec3> bodyLinear;
  std::vector<int32_t> landedRatings;
  int32_t clearMotionCalls = 0;
  int32_t shakes = 0;
  int32_t syncs = 0;
  std::vector<std::string> sounds;
  std::vector<std::pair<int32_t, float>> laneChanges;
  std::vector<bool> results;
  std::vector<bool> onAir;
  std::vector<std::pair<int32_t, int32_t>> cameraSwitches;  // mode, blend ms
  std::vector<float> nitroGains;
  std::vector<kovo::math::Vec3> spins;
  int32_t wrecks = 0;
  std::vector<std::string> grind;  // "effect on", "effect off", "sound on", "sound off", "two wheels on/off"

  kovo::cars::StuntSlot slot;

  kovo::math::Vec3 LanePoint(float distance) const {
    return {static_cast<float>(laneSlot - 4) * kLaneWidth, -distance, 0.0f};
  }
  // Puts the car on its lane at a track distance, moving along the lane at speed (m/s).
  void PlaceAt(float distance, float speed) {
    trackDistance = distance;
    position = LanePoint(distance);
    velocity = kovo::math::Vec3::Forward * speed;
  }

  // The car's motion-state setter: records the state and replaces the stunt.
  void SetMotionState(int32_t state) {
    motionStates.push_back(state);
    slot.Replace(state, this);
  }
  // One car frame: the race manager's air time, then the stunt step.
  void Frame(uint32_t dtMs) {
    if (!IsOnGround()) slot.GetRecord().airTime += static_cast<float>(dtMs);
    const int32_t next = slot.Step(dtMs);
    if (next >= 0) SetMotionState(next);
  }
  // Frames until no stunt runs; the number of frames, or -1 when it never ended.
  int32_t FlyUntilDone(uint32_t dtMs, int32_t limit = 2000) {
    for (int32_t i = 0; i < limit; ++i) {
      if (slot.Get() == nullptr) return i;
      Frame(dtMs);
    }
    return slot.Get() == nullptr ? limit : -1;
  }

  kovo::math::Vec3 GetStuntPosition() const override { return position; }
  kovo::math::Quaternion GetStuntRotation() const override { return rotation; }
  void SetStuntPosition(const kovo::math::Vec3& p) override { position = p; }
  void SetStuntRotation(const kovo::math::Quaternion& r) override { rotation = r; }
  void SyncWithCollisionBox() override { ++syncs; }
  kovo::math::Vec3 GetStuntVelocity() const override { return velocity; }
  kovo::math::Vec3 GetLaneForward() override { return kovo::math::Vec3::Forward; }
  kovo::math::Quaternion GetLaneRotationNow() override { return kovo::math::Quaternion::Identity(); }
  int32_t GetLaneSlot() const override { return laneSlot; }
  void SetStuntSpeed(float kmh) override {
    speedsSet.push_back(kmh);
    const float length = velocity.Length();
    velocity = (length > 0.0f ? velocity / length : kovo::math::Vec3::Forward) * (kmh / 3.6f);
  }
  float GetTopSpeed() const override { return topSpeed; }
  void ApplyStuntSpeedLoss(float fraction) override { speedLosses.push_back(fraction); }
  void SetGhostMode(bool on) override { ghost.push_back(on); }
  int32_t GetArmedStunt() const override { return armedStunt; }
  void SetArmedStunt(int32_t kind) override {
    armedSet.push_back(kind);
    armedStunt = kind;
  }
  void SetBodyVelocities(const kovo::math::Vec3& linear, const kovo::math::Vec3&) override {
    bodyLinear.push_back(linear);
  }
  bool IsOnGround() const override { return position.z <= groundTolerance; }
  bool IsWheelNearGround(float metres) const override { return position.z <= metres; }
  kovo::math::Vec3 GetBodyExtents() const override { return {2.0f, 4.4f, 1.2f}; }
  bool ChangeStuntLane(int32_t direction, float span) override {
    laneChanges.push_back({direction, span});
    laneSlot += direction == 1 ? 1 : -1;
    return true;
  }
  void OnStuntResult(bool success) override { results.push_back(success); }
  void OnStuntLanded(int32_t rating) override { landedRatings.push_back(rating); }
  void ClearStuntMotion() override { ++clearMotionCalls; }
  void SetOnAir(bool air) override { onAir.push_back(air); }
  bool IsPlayerCar() const override { return player; }
  float GetDefValue(const char* key, float fallback) const override {
    const auto found = def.find(key);
    return found != def.end() ? found->second : fallback;
  }
  bool GetChunkPoint(float advance, kovo::math::Vec3* point) override {
    if (!chunkLive) return false;
    trackDistance += advance;
    *point = LanePoint(trackDistance);
    return true;
  }
  int32_t GetChunkIndex() const override { return firstChunk + 2; }
  int32_t GetFirstChunkIndex() const override { return firstChunk; }
  void StartStuntShake(float, float, float, float, int32_t) override { ++shakes; }
  void PlayStuntSound(const char* event) override { sounds.push_back(event); }
  void SwitchCarCamera(int32_t mode, int32_t blendMs) override { cameraSwitches.push_back({mode, blendMs}); }
  void SetStuntLane(int32_t lane) override { laneSlot = lane; }
  void SetGrindEffect(bool on) override { grind.push_back(on ? "effect on" : "effect off"); }
  void SetGrindSound(bool on) override { grind.push_back(on ? "sound on" : "sound off"); }
  void SetTwoWheelsSound(bool on) override { grind.push_back(on ? "two wheels on" : "two wheels off"); }
  void AddStuntNitro(float amount) override { nitroGains.push_back(amount); }
  void AddBodySpin(const kovo::math::Vec3& spin) override { spins.push_back(spin); }
  void WreckFromStunt() override { ++wrecks; }
  uint32_t StuntRandom() override {
    if (randoms.empty()) return 0;
    const uint32_t value = randoms.front();
    randoms.pop_front();
    return value;
  }
  // No health, grind-in animation, grind zone display, sound needle or time easing here.
  void ChangeHealth(float) override {}
  bool StartGrindIn() override { return false; }
  bool IsGrindInPlaying() const override { return false; }
  void PlaceBodyAtGrindNode() override {}
  void FinishGrindIn() override {}
  void ShowGrindZone(bool) override {}
  void SetSoundNeedle(float) override {}
  void EaseTimeBack(int32_t) override {}
};
