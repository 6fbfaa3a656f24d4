#include "game/level/racer_entity.h"

namespace {
// Interned at start-up, so the collision code compares the key by identity.
const kovo::String kRacerClassKey("RacerEntity");
}  // namespace

const kovo::String& RacerEntity::GetRacerClassKey() { return kRacerClassKey; }

RacerEntity::RacerEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

RacerEntity::~RacerEntity() = default;
