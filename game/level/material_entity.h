#pragma once

// A material record of the level ("material"): the engine material it describes, built from its
// technique ("Shader") and one render pass record per pass ("Passes"), with its draw layer. The
// pass textures load on first use (LoadPasses), and per pass the names of the texture slots are
// kept for the model materials the record is applied to.

#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/material.h"
#include "game/level/game_entity.h"

class MaterialEntity : public GameEntity {
 public:
  KOVO_TYPE(MaterialEntity, GameEntity)

  explicit MaterialEntity(const orlet::RecordClass* recordClass);
  ~MaterialEntity() override;

  // With a "Shader" name: the technique, then each "Passes" record on its pass while the technique has
  // one, then "DrawLayer". An entry that does not resolve to a render pass record is skipped
  // (logged) and its pass keeps the technique's defaults.
  void Init() override;

  // Loads the textures of each pass record into the material and the slot-name lists; every
  // call loads them again, so callers test ArePassesLoaded first.
  virtual void LoadPasses();
  bool ArePassesLoaded() const { return passesLoaded_; }

  kovo::video::Material& GetMaterial() { return material_; }
  const kovo::video::Material& GetMaterial() const { return material_; }
  // The texture slot names of pass (empty past the end).
  const std::vector<kovo::String>& GetPassSlotNames(size_t pass) const;
  void SetPassSlotNames(size_t pass, std::vector<kovo::String> names);

 protected:
  // The render pass record of a "Passes" entry, or null (logged).
  const orlet::DataEntity* ResolvePass(uint32_t index) const;

  kovo::video::Material material_;
  std::vector<std::vector<kovo::String>> slotNames_;
  bool passesLoaded_ = false;
};
