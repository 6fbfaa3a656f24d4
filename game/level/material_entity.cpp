/*
 * Builds an engine material from a level record in two stages. Init sets the technique and applies
 * the pass records and draw layer, while LoadPasses later fetches the textures and fills the slot
 * names per pass. Both stages go through ResolvePass, which turns a "Passes" entry into a checked
 * record.
 */
#include "game/level/material_entity.h"

#include "engine/core/log.h"
#include "game/level/render_pass_record.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

namespace {

const kovo::String& ShaderName() {
  static const kovo::String name("Shader");
  return name;
}
const kovo::String& PassesName() {
  static const kovo::String name("Passes");
  return name;
}
const kovo::String& DrawLayerName() {
  static const kovo::String name("DrawLayer");
  return name;
}

}  // namespace

MaterialEntity::MaterialEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

MaterialEntity::~MaterialEntity() = default;

void MaterialEntity::Init() {
  GameEntity::Init();
  // Every parameter of the record's class is present; an empty name is no technique.
  kovo::String shader;
  if (!GetParamString(ShaderName(), shader) || shader.IsEmpty()) return;
  // The technique comes first because the loop below is bounded by the material's pass count.
  material_.SetTechnique(shader);
  if (const orlet::Param* passes = FindParam(PassesName())) {
    for (uint32_t i = 0; i < passes->GetCount() && i < material_.GetPassCount(); ++i) {
      if (const orlet::DataEntity* record = ResolvePass(i)) RenderPassRecord::ApplyToMaterial(*record, material_, i);
    }
  }
  int32_t layer = 0;
  if (GetParamInt(DrawLayerName(), layer)) material_.SetDrawLayer(layer);
}

const orlet::DataEntity* MaterialEntity::ResolvePass(uint32_t index) const {
  const orlet::Param* passes = FindParam(PassesName());
  const orlet::Path* path = passes != nullptr ? passes->GetPathAt(index) : nullptr;
  orlet::Database* database = orlet::Database::GetInstance();
  const orlet::DataEntity* found = path != nullptr && database != nullptr ? database->FindEntityByPath(*path) : nullptr;
  // A missing parameter, path, database or record all arrive here as null and share the log line
  // with a record of the wrong type.
  if (kovo::TypeCast<RenderPassRecord>(found) == nullptr) {
    kovo::log::Print("%s: pass %u is not a render pass record; the pass keeps its defaults", GetName().c_str(), index);
    return nullptr;
  }
  return found;
}

void MaterialEntity::LoadPasses() {
  const orlet::Param* passes = FindParam(PassesName());
  const uint32_t count = passes != nullptr ? passes->GetCount() : 0;
  // Drops names from an earlier load; entries that do not resolve keep an empty list.
  slotNames_.assign(count, {});
  for (uint32_t i = 0; i < count && i < material_.GetPassCount(); ++i) {
    if (const orlet::DataEntity* record = ResolvePass(i)) {
      RenderPassRecord::LoadTextures(*record, material_, slotNames_[i], i);
    }
  }
  // Set even when entries were skipped, so callers testing ArePassesLoaded do not retry them.
  passesLoaded_ = true;
}

const std::vector<kovo::String>& MaterialEntity::GetPassSlotNames(size_t pass) const {
  static const std::vector<kovo::String> kNone;
  return pass < slotNames_.size() ? slotNames_[pass] : kNone;
}

void MaterialEntity::SetPassSlotNames(size_t pass, std::vector<kovo::String> names) {
  // Setting pass 2 on an empty list creates three entries, the first two empty.
  if (pass >= slotNames_.size()) slotNames_.resize(pass + 1);
  slotNames_[pass] = std::move(names);
}
