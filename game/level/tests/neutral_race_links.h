#pragma once

// A race manager link that answers every call neutrally (no player, nothing listed or collected,
// no online configuration), for tests that record or replace only what they look at.

#include "game/level/race_links.h"

namespace level_test {

class NeutralRaceManagerLink : public RaceManagerLink {
 public:
  GameEntity* AsRacer(GameEntity*) override { return nullptr; }
  void OnCheckpoint(Checkpoint*, GameEntity*) override {}
  GameEntity* GetPlayerCar() override { return nullptr; }
  bool IsLiveCar(const GameEntity*) override { return false; }
  RacerEntity* GetPlayerRacer() override { return nullptr; }
  float GetSpeedIncrement() override { return 0.0f; }
  void SetSpeedIncrement(float) override {}
  bool IsCollectibleUsed(const kovo::String&) override { return false; }
  void MarkCollectibleUsed(const kovo::String&) override {}
  RacerEntity* SpawnAIRacer(const char*, const char*, const char*, int32_t, const kovo::math::Vec3&,
                            const kovo::math::Vec3&) override {
    return nullptr;
  }
  bool AddEntityRef(GameEntity*, int32_t) override { return false; }
  void RemoveEntityRef(GameEntity*) override {}
  void RemoveTrafficOfChunk(int32_t) override {}
  void HideTraffic() override {}
  void PurgeEntityRefs() override {}
  void AlertTrafficNear(const kovo::math::Vec3&, int32_t) override {}
  void ShowCheckpointBonus(float) override {}
  const Json::Value* GetOnlineConfigRoot() override { return nullptr; }
  float GetSelectedCarTopSpeed() override { return 0.0f; }
  bool IsNitroLadderWaiting(RacerEntity*) override { return false; }
  void FlashSpeedTrap(uint32_t) override {}
};

}  // namespace level_test
