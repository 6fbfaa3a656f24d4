/*
 * Keeps an entity's place in the level's lists, its timer, its attachments and its model's
 * materials in step with its state. An entity is listed when a wish and a flag are both set, so
 * the setters of either one work out the membership and hand it to the current level. Each frame
 * the timer runs first, then ended sounds and particle systems are dropped and the others follow
 * the entity or their node. Materials take a separate path: a parameter is read into a list of
 * labelled records, which are copied onto a model, with empty texture bindings filled from the
 * model file's names.
 */
#include "game/level/game_entity.h"

#include <array>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/stream/stream.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture_loader.h"
#include "engine/video/texture_resource.h"
#include "game/level/game_level.h"
#include "game/level/material_entity.h"
#include "game/level/script_host.h"
#include "game/level/trigger_base.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"
#include "libs/orlet/record_class.h"

namespace {

// Not owned: Set only replaces the pointer, so whoever installs a link must keep it alive until it
// is replaced or set to null.
EntitySoundLink* g_soundLink = nullptr;
kovo::video::Painter* g_debugPainter = nullptr;

// The texture slot names of exported models, by slot number.
constexpr std::array<const char*, 12> kTextureSlotNames = {
    "<Diffuse>",    "<Ambient>",  "<Bump>",       "<SpecularCol>", "<SpecularLvl>", "<Glossiness>",
    "<SelfIllum>",  "<Opacity>",  "<FilterCol>",  "<Reflection>",  "<Refraction>",  "<Displacement>",
};

// Holds the names as ready-made strings, so that applying a material does not build them again for
// every pass and binding.
struct InternedNames {
  kovo::String localLightPos{"_inLocalLightPos"};
  kovo::String receiveShadows{"ReceiveShadows"};
  std::array<kovo::String, kTextureSlotNames.size()> slots;
  InternedNames() {
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = kovo::String(kTextureSlotNames[i]);
  }
};

const InternedNames& Names() {
  // Built on the first call and not during static initialization, so it does not depend on the
  // order in which other globals are constructed.
  static const InternedNames names;
  return names;
}

void SetIntParameter(kovo::video::Material& material, uint32_t pass, const kovo::String& name, int32_t value) {
  kovo::video::ShaderParameter parameter;
  parameter.SetType(kovo::video::kUniformInt, 1);
  parameter.SetInts(0, &value, 1);
  material.SetParameter(pass, name, parameter);
}

}  // namespace

EntitySoundLink* EntitySoundLink::Get() { return g_soundLink; }
void EntitySoundLink::Set(EntitySoundLink* link) { g_soundLink = link; }

kovo::video::Painter* GameEntity::GetDebugPainter() { return g_debugPainter; }
void GameEntity::SetDebugPainter(kovo::video::Painter* painter) { g_debugPainter = painter; }

GameEntity::GameEntity(const orlet::RecordClass* recordClass) : orlet::Entity(recordClass) {}

namespace {
// There is a single hook, so setting a new one replaces the one before.
void (*destroyedHook)(GameEntity*) = nullptr;
}  // namespace

void GameEntity::SetDestroyedHook(void (*hook)(GameEntity*)) { destroyedHook = hook; }

GameEntity::~GameEntity() {
  // Every trigger this entity is inside sees it leave while it is still a GameEntity.
  TriggerBase::ReleasePartner(this);
  // No script thread keeps naming it: its own stop, those that saw it as their partner see none.
  LuaVM::ForgetEntityEverywhere(this);
  // The parts of derived classes are already destroyed here, so a virtual call made by the hook
  // reaches the GameEntity version. The hook may compare or forget the pointer but must not cast
  // it down to a derived class.
  if (destroyedHook != nullptr) destroyedHook(this);
  // The wishes decide what to withdraw, so an entity that never asked for a list does not touch
  // the level. The lists hold this pointer and must lose it before the memory goes.
  if (wantsUpdate_) RefreshUpdateRegistration(false);
  if (wantsRender_) SetRenderListed(false);
  StopAttachments();
}

void GameEntity::SetEnabled(bool enabled) {
  // Read before the base call, which changes the flag; afterwards the old and new values could no
  // longer be told apart.
  const bool changed = HasFlag(FlagEnabled) != enabled;
  orlet::Entity::SetEnabled(enabled);
  if (changed && wantsUpdate_) RefreshUpdateRegistration(enabled);
}

void GameEntity::SetVisible(bool visible) {
  const bool changed = HasFlag(FlagVisible) != visible;
  orlet::Entity::SetVisible(visible);
  if (!changed) return;
  // Attachments end on the change to hidden whether or not the entity wants to render, and showing
  // it again does not bring them back.
  if (!visible) StopAttachments();
  if (wantsRender_) SetRenderListed(visible);
}

bool GameEntity::SaveSnapshot(kovo::stream::IWriteStream& stream) {
  if (!orlet::Entity::SaveSnapshot(stream)) return false;
  // The timer follows the base data, and LoadSnapshot must read in the same order. Attached sounds
  // and particles are not written.
  return stream.Write(&timerMs_, sizeof(timerMs_)) == sizeof(timerMs_);
}

bool GameEntity::LoadSnapshot(kovo::stream::IStream& stream) {
  if (!orlet::Entity::LoadSnapshot(stream)) return false;
  // Read into a local first, so a short stream leaves the running timer and the attached particles
  // as they were.
  int32_t timer = 0;
  if (stream.Read(&timer, sizeof(timer)) != sizeof(timer)) return false;
  timerMs_ = timer;
  for (AttachedParticles& entry : particles_) {
    if (entry.system != nullptr) entry.system->Stop(0);
  }
  particles_.clear();
  return true;
}

void GameEntity::Update() {
  orlet::Entity::Update();
  // Fires once per setting: 20 ms with steps of 16 goes to 4, then to -12, which calls OnTimer.
  // The value then stays below 1 and this test skips it until SetTimer gives a new positive time,
  // which OnTimer itself may do.
  if (timerMs_ > 0) {
    timerMs_ -= GetFrameStepMs();
    if (timerMs_ < 1) OnTimer();
  }
  if (!sounds_.empty()) {
    EntitySoundLink* link = EntitySoundLink::Get();
    const int64_t now = GetGameTimeMs();
    const kovo::math::Vec3 position = GetPosition();
    for (size_t i = 0; i < sounds_.size();) {
      const AttachedSound& entry = sounds_[i];
      if (now >= entry.endTimeMs) {
        // Stop has to come before the erase, because entry refers to the element being removed.
        if (link != nullptr && link->IsListed(entry.soundId)) link->Stop(entry.soundId);
        sounds_.erase(sounds_.begin() + static_cast<std::ptrdiff_t>(i));
        // The index stays put after an erase, since the next element has moved into this place.
        continue;
      }
      // The manager may have dropped the sound before its end time; there is nothing left to move
      // or stop, so only the record goes.
      if (link == nullptr || !link->IsListed(entry.soundId) || !link->HasEmitter(entry.soundId)) {
        sounds_.erase(sounds_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      link->SetPosition(entry.soundId, position);
      link->SetParameter(entry.soundId, 0, 0.0f);
      ++i;
    }
  }
  for (size_t i = 0; i < particles_.size();) {
    AttachedParticles& entry = particles_[i];
    if (entry.system == nullptr || entry.system->IsFinished()) {
      particles_.erase(particles_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // A system without a node is left where it is and is kept only until it finishes.
    if (entry.node != nullptr) {
      const kovo::math::Vec3 nodePosition = entry.node->GetWorldPosition();
      const kovo::math::Quaternion nodeRotation = entry.node->GetWorldRotation();
      // The offset is in the node's space: with the node turned half a circle about z, (1,0,0)
      // lands at (-1,0,0) from it.
      entry.system->SetPosition(nodePosition + kovo::math::Quaternion::Rotate(nodeRotation, entry.offset));
      // l (x) q: the local rotation first, then the node's.
      entry.system->SetRotation(kovo::math::Quaternion::Multiply(nodeRotation, entry.localRotation));
    }
    ++i;
  }
}

kovo::String GameEntity::GetClassName() const {
  return GetRecordClass() != nullptr ? GetRecordClass()->GetName() : kovo::String();
}

float GameEntity::GetBoundingRadius() const { return 0.5f * GetScale().Length(); }

void GameEntity::SetUpdateEnabled(bool wanted) {
  if (wanted == wantsUpdate_) return;
  wantsUpdate_ = wanted;
  // While the entity is disabled only the wish is stored; SetEnabled(true) does the listing later.
  RefreshUpdateRegistration(wanted && HasFlag(FlagEnabled));
}

void GameEntity::SetRenderEnabled(bool wanted) {
  if (wanted == wantsRender_) return;
  wantsRender_ = wanted;
  SetRenderListed(wanted && HasFlag(FlagVisible));
}

void GameEntity::RefreshUpdateRegistration(bool listed) {
  GameLevel* level = GameLevel::GetCurrent();
  // Without a current level neither the list nor the recorded membership changes, though the
  // callers have already stored the wish or the flag.
  if (level == nullptr) return;
  level->SetEntityUpdateListed(this, listed);
  updateListed_ = listed;
}

void GameEntity::SetRenderListed(bool listed) {
  GameLevel* level = GameLevel::GetCurrent();
  if (level == nullptr) return;
  level->SetEntityRenderListed(this, listed);
  renderListed_ = listed;
}

void GameEntity::AttachSound(int32_t soundId, int64_t endTimeMs) { sounds_.push_back({soundId, endTimeMs}); }

void GameEntity::AttachParticles(const AttachedParticles& entry) { particles_.push_back(entry); }

void GameEntity::StopAttachments() {
  for (AttachedParticles& entry : particles_) {
    if (entry.system != nullptr) entry.system->Stop(0);
  }
  particles_.clear();
  // Without a link the sounds are just forgotten. The id is checked first because the manager may
  // have finished the sound already.
  if (EntitySoundLink* link = EntitySoundLink::Get()) {
    for (const AttachedSound& entry : sounds_) {
      if (link->IsListed(entry.soundId)) link->Stop(entry.soundId);
    }
  }
  sounds_.clear();
}

void GameEntity::ApplyMaterials(kovo::scene::Model* model, const MaterialList& list) {
  ApplyMaterialList(model, list, receiveShadows_, &hasLocalLight_);
}

void GameEntity::ApplyMaterialsToModel(kovo::scene::Model* model, const MaterialList& list) {
  bool hasLocalLight = false;
  ApplyMaterialList(model, list, 0, &hasLocalLight);
}

void GameEntity::ApplyMaterialList(kovo::scene::Model* model, const MaterialList& list, int32_t receiveShadows,
                                   bool* hasLocalLight) {
  if (model == nullptr || list.empty()) return;
  // A single pair covers the whole model and its label is ignored, which suits the empty label
  // ReadMaterialsParam gives a lone path. A labelled list with one element is treated the same
  // way.
  if (list.size() == 1) {
    const size_t count = model->GetMaterialCount();
    for (size_t i = 0; i < count; ++i) {
      ApplyMaterial(model, model->GetMaterialRecord(i).name, list[0].second, receiveShadows, hasLocalLight);
    }
    return;
  }
  // The material count only limits how many pairs are used, since each pair finds its material by
  // name: with 3 materials and 5 pairs, the last two are ignored.
  for (size_t i = 0; i < model->GetMaterialCount() && i < list.size(); ++i) {
    ApplyMaterial(model, list[i].first, list[i].second, receiveShadows, hasLocalLight);
  }
}

void GameEntity::ApplyMaterial(kovo::scene::Model* model, const kovo::String& name, MaterialEntity* record,
                               int32_t receiveShadows, bool* hasLocalLight) {
  if (record == nullptr) return;
  const int32_t index = model->FindMaterialIndex(name);
  if (index < 0 || static_cast<size_t>(index) >= model->GetMaterialCount()) return;
  if (!record->ArePassesLoaded()) record->LoadPasses();
  kovo::video::Material& material = model->GetMaterialForWrite(static_cast<size_t>(index));
  // Assigns the record's material over the model's own; the shadow parameters and textures set
  // below go to the model's material, so they must follow this line.
  material = record->GetMaterial();

  const InternedNames& names = Names();
  // Looks through the whole model, including the material just assigned. Once true the flag is not
  // cleared here, so later calls skip the search.
  if (!*hasLocalLight) {
    for (size_t i = 0; i < model->GetMaterialCount(); ++i) {
      const kovo::video::Material& candidate = model->GetMaterial(i);
      if (candidate.GetPassCount() > 0 && candidate.FindParameter(0, names.localLightPos) >= 0) {
        *hasLocalLight = true;
        break;
      }
    }
  }

  const std::vector<kovo::String>& fileTextures = model->GetMaterialRecord(static_cast<size_t>(index)).textureNames;
  for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
    // Mode 1 writes 1 and mode 2 writes 0; mode 0 writes nothing, so the record's value stands.
    if (receiveShadows != 0) SetIntParameter(material, pass, names.receiveShadows, receiveShadows == 1 ? 1 : 0);
    const std::vector<kovo::String>& slotNames = record->GetPassSlotNames(pass);
    const kovo::video::MaterialPass& passRecord = material.GetPass(pass);
    for (uint32_t j = 0; j < passRecord.samplerCount; ++j) {
      // A pass numbers its samplers from 0, but the bindings of all passes share one array:
      // firstSampler 4 and j 1 give binding 5.
      const size_t bindingIndex = size_t{passRecord.firstSampler} + j;
      if (bindingIndex >= material.GetBindingCount()) break;
      kovo::video::SamplerBinding& binding = material.GetBinding(bindingIndex);
      // A texture that came with the record wins over the one named in the model file.
      if (binding.texture != nullptr) continue;
      const kovo::String slotName = j < slotNames.size() ? slotNames[j] : kovo::String();
      // A binding named "<Bump>" takes file texture 2 wherever it stands in the pass, while an
      // unknown or missing name falls back to j.
      const size_t slot = TextureSlotNumber(slotName, j);
      // Only slots the model file's material has a texture name for.
      if (slot >= fileTextures.size() || fileTextures[slot].IsEmpty()) continue;
      if (!kovo::video::TextureLoader::HasInstance()) continue;
      binding.texture = kovo::video::TextureLoader::GetInstance().Get(fileTextures[slot]);
    }
  }
  // Comes last, after the parameters and textures have changed.
  material.ResetKeys();
}

size_t GameEntity::TextureSlotNumber(const kovo::String& slotName, size_t position) {
  const InternedNames& names = Names();
  for (size_t i = 0; i < names.slots.size(); ++i) {
    if (slotName == names.slots[i]) return i;
  }
  return position;
}

void GameEntity::ReadMaterialsParam(const orlet::DataEntity& record, MaterialList& list, const kovo::String& name,
                                    int32_t listMode) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (listMode == 1) {
    const orlet::Param* param = record.FindParam(name);
    if (param == nullptr) return;
    list.reserve(list.size() + param->GetCount());
    for (uint32_t i = 0; i < param->GetCount(); ++i) {
      const orlet::Path* path = param->GetPathAt(i);
      orlet::DataEntity* found = path != nullptr && database != nullptr ? database->FindEntityByPath(*path) : nullptr;
      // A path that is not found or leads to another type still adds its label with a null record,
      // which ApplyMaterial skips. Dropping it could turn a list of two into a list of one, which
      // would then cover every material.
      list.emplace_back(param->GetLabel(i), kovo::TypeCast<MaterialEntity>(found));
    }
    return;
  }
  orlet::Path path;
  if (!record.GetParamPath(name, path)) return;
  orlet::DataEntity* found = database != nullptr ? database->FindEntityByPath(path) : nullptr;
  list.emplace_back(kovo::String(), kovo::TypeCast<MaterialEntity>(found));
}

void GameEntity::ReadCurveParam(const orlet::DataEntity& record, const kovo::String& name, kovo::math::Curve& curve) {
  const orlet::Param* param = record.FindParam(name);
  if (param == nullptr) return;
  // Cleared only once the parameter is known to exist. An element that cannot be read as a pair is
  // skipped, so the curve may end up with fewer keys than the parameter has elements.
  curve.Clear();
  for (uint32_t i = 0; i < param->GetCount(); ++i) {
    std::array<float, 2> point{};
    if (record.GetParamVec2(name, point, i)) curve.AddKey(point[0], point[1]);
  }
}

int32_t GameEntity::GetFrameStepMs() {
  const kovo::Application* application = kovo::GetApplication();
  // Integer division drops the remainder: a step value of 16667 gives 16, and one below 1000 gives
  // 0, which does not advance the timer that frame.
  return application != nullptr ? static_cast<int32_t>(application->GetStepTime().value / 1000) : 0;
}

int64_t GameEntity::GetGameTimeMs() {
  const kovo::Application* application = kovo::GetApplication();
  return application != nullptr ? static_cast<int64_t>(application->GetGameClockMs()) : 0;
}
