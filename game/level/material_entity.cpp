#include "game/level/material_entity.h"

MaterialEntity::MaterialEntity(const orlet::RecordClass* recordClass) : orlet::Entity(recordClass) {}

void MaterialEntity::LoadPasses() { passesLoaded_ = true; }

const std::vector<kovo::String>& MaterialEntity::GetPassSlotNames(size_t pass) const {
  static const std::vector<kovo::String> kNone;
  return pass < slotNames_.size() ? slotNames_[pass] : kNone;
}

void MaterialEntity::SetPassSlotNames(size_t pass, std::vector<kovo::String> names) {
  if (pass >= slotNames_.size()) slotNames_.resize(pass + 1);
  slotNames_[pass] = std::move(names);
}
