#pragma once

// The level record that tunes the attack AI of the opponent cars; the racer spawner hands its
// block to each AI controller it makes.

#include "game/cars/car_input.h"
#include "game/level/game_entity.h"

namespace kovo::cars {

class AiInputDef : public GameEntity {
 public:
  KOVO_TYPE(AiInputDef, GameEntity)
  AiInputDef* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  explicit AiInputDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Reads the parameters the record has; the others stay 0.
  void Init() override;
  void Update() override {}
  // Never part of a snapshot.
  bool SaveSnapshot(stream::IWriteStream&) override { return false; }
  bool LoadSnapshot(stream::IStream&) override { return true; }
  kovo::String GetClassName() const override { return kovo::String("AiInputDef"); }

  const AiInputParams& GetParams() const { return params_; }

 private:
  AiInputParams params_;
};

}  // namespace kovo::cars
