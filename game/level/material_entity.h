#pragma once

// A material record of the level: the material it describes with its passes, and per pass the
// names of the texture slots its bindings take their textures from. The passes are built on
// first use.

#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/material.h"
#include "libs/orlet/entity.h"

class MaterialEntity : public orlet::Entity {
 public:
  KOVO_TYPE(MaterialEntity, orlet::Entity)

  explicit MaterialEntity(const orlet::RecordClass* recordClass);

  // Builds the passes of the material from the record; called once before the material is used.
  virtual void LoadPasses();
  bool ArePassesLoaded() const { return passesLoaded_; }

  kovo::video::Material& GetMaterial() { return material_; }
  const kovo::video::Material& GetMaterial() const { return material_; }
  // The texture slot names of pass (empty past the end).
  const std::vector<kovo::String>& GetPassSlotNames(size_t pass) const;
  void SetPassSlotNames(size_t pass, std::vector<kovo::String> names);

 protected:
  kovo::video::Material material_;
  std::vector<std::vector<kovo::String>> slotNames_;
  bool passesLoaded_ = false;
};
