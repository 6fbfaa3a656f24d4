/*
 * Gives a scenery entity its model and keeps that model placed, animated and drawn. Deco and
 * DecoInstance each hold a DecoModel by value and forward their engine callbacks to it, passing
 * themselves as the owner whose transform, flags and animation it reads. ReadParameters creates
 * the model and must run before Start, which applies materials, samplers and thresholds to it;
 * Update and Render then work on the result. The two classes differ in when and from which record
 * they read: Deco from itself in Init, DecoInstance from its definition in Start. Once
 * hiddenOnLowEnd is set, no model is created from the record, Start stops early and requests to
 * become visible are refused.
 */
#include "game/level/deco.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/anim/animation.h"
#include "engine/anim/animation_mgr.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

namespace {

// The model's render mode in which Render samples the node animation itself.
constexpr uint32_t kRenderModeSampleAtRender = 2;
// The top animation flag: cross-fade into the next animation.
constexpr uint8_t kAnimationFlagTop = 0x80;
// The blend argument of a bound animation.
constexpr int16_t kAnimationBlend = 100;

// The passes a decoration is drawn into after the main scene and the road reflection.
constexpr const char* kTaggedPasses[] = {"ParaboloidReflection", "lod1", "shadowmap"};

// The tag ids of the tagged passes, looked up once a driver exists.
struct PassTags {
  // Meaningful only while resolved is true; before that the zeros are placeholders, so a reader
  // has to test the flag first.
  int32_t ids[std::size(kTaggedPasses)] = {};
  bool resolved = false;
};

// Retries on each call until a driver exists, then keeps the ids for the rest of the run. A call
// made too early returns the unresolved set, which RenderSolidModel answers by passing the tags by
// name.
const PassTags& GetPassTags() {
  static PassTags tags;
  if (!tags.resolved) {
    if (kovo::video::Driver* driver = kovo::video::GetCurrentDriver()) {
      for (size_t i = 0; i < std::size(kTaggedPasses); ++i) tags.ids[i] = driver->GetTagId(kovo::String(kTaggedPasses[i]));
      tags.resolved = true;
    }
  }
  return tags;
}

constexpr const char* kRoadTechniques[] = {"staticlm_asphalt_vc_mix.xml", "staticlm_asphalt_simple.xml",
                                           "road_df_spec_nm_rf.xml"};
constexpr const char* kRoadSamplers[] = {"samplerDiffuseMap", "AsphaltClean", "AsphaltCracks", "AsphaltSand",
                                         "asphaltMap"};

// The match is on the technique's full name, so a variant under another name gets no road sampler
// settings until it is added to the list.
bool IsRoadTechnique(const kovo::video::RenderTechnique* technique) {
  if (technique == nullptr) return false;
  for (const char* name : kRoadTechniques) {
    if (technique->GetName() == name) return true;
  }
  return false;
}

// The smallest power of two not below level.
uint8_t AnisotropyOf(int32_t level) {
  // Doubling stops at 128, the largest power of two a uint8_t can hold. Level 6 goes 1, 2, 4, 8
  // and gives 8; level 200 gives 128.
  int32_t power = 1;
  while (power < level && power < 128) power <<= 1;
  return static_cast<uint8_t>(power);
}

// Index i fills lodScreenSizes[i], which belongs to model level i + 1, so the order here matters.
const char* const kLodParams[] = {"LOD1ScreenSize", "LOD2ScreenSize", "LOD3ScreenSize", "LOD4ScreenSize"};

}  // namespace

// DecoModel ---------------------------------------------------------------------------------------

DecoModel::~DecoModel() { Release(); }

// The model manager may already be gone when a late destructor gets here, hence the instance
// check. The pointer is cleared either way, which makes a second call harmless.
void DecoModel::Release() {
  if (model_ != nullptr && kovo::scene::ModelMgr::HasInstance()) kovo::scene::ModelMgr::GetInstance().Release(model_);
  model_ = nullptr;
}

// The old model is given up before the new one is requested, so a failed or empty name leaves no
// model at all, not the previous one.
bool DecoModel::Create(const kovo::String& name) {
  Release();
  if (!name.IsEmpty()) model_ = kovo::scene::ModelMgr::GetInstance().Create(name);
  return model_ != nullptr;
}

// Covers only the animation that moves nodes. A texture animation runs through the material player
// and is tested separately.
bool DecoModel::HasNodeAnimation() const { return model_ != nullptr && model_->GetAnimation() != nullptr; }

// The owner receives the transform and shadow settings while the record supplies the values; for a
// Deco both are the same object, for a DecoInstance the record is the shared definition.
void DecoModel::ReadParameters(GameEntity& owner, const orlet::DataEntity& record) {
  bool hide = false;
  // The parameter alone does not hide anything: the level settings must also report a low-end
  // device.
  if (record.GetParamBool("HideOnLowEnd", hide)) hiddenOnLowEnd = hide && GetLevelSettings().lowEnd;
  if (!hiddenOnLowEnd) {
    // A name set beforehand, for example through SetModel, wins over the record.
    if (modelName.IsEmpty()) record.GetParamString("Model", modelName);
    // The fallback goes straight to Create, so modelName still holds the name that was asked for.
    if (!Create(modelName)) Create(Deco::kFallbackModel);
    if (model_ != nullptr) {
      // This mode makes RenderSolidModel sample the pose, so that work is done only for models
      // that are actually submitted.
      model_->applyAtRender = kRenderModeSampleAtRender;
      PlaceRoot(owner);
      kovo::String texAnimation;
      if (record.GetParamString("TexAnimation", texAnimation) && !texAnimation.IsEmpty()) SetTexAnimation(texAnimation);
      // A preset from a derived class stands; otherwise the flag goes back to false before the
      // read, so an earlier value cannot linger. It must be settled before the materials are read,
      // as it selects their list mode.
      if (!materialModePreset) {
        useMultiMaterials = false;
        record.GetParamBool("UseMultiMaterials", useMultiMaterials);
      }
      // A list that already has slots is kept, including records put into them by SetMaterial.
      if (materials.empty()) GameEntity::ReadMaterialsParam(record, materials, "Materials", useMultiMaterials ? 1 : 0);
      bool casting = false;
      record.GetParamBool("CastingShadows", casting);
      // Needs both the record's wish and shadow maps in the level settings.
      owner.SetCastShadows(casting && GetLevelSettings().shadowMaps);
    }
  }
  // Outside the branch, so the thresholds are read even for a hidden decoration or one without a
  // model.
  ReadLodParameters(record);
}

// Only stores the values; DecoModel::Start hands them to the model. The override flag is cleared
// before reading, whereas the sizes are not.
void DecoModel::ReadLodParameters(const orlet::DataEntity& record) {
  overrideLods = false;
  record.GetParamBool("OverrideLODs", overrideLods);
  for (size_t i = 0; i < lodScreenSizes.size(); ++i) record.GetParamFloat(kLodParams[i], lodScreenSizes[i]);
}

// Copies the entity's transform onto node 0, the root. It runs once after loading and again from
// OnTransformChanged, which keeps model and entity together.
void DecoModel::PlaceRoot(const GameEntity& owner) {
  if (model_ == nullptr) return;
  if (kovo::scene::Node* root = model_->GetNode(0)) root->SetTransform(owner.GetPosition(), owner.GetRotation(), owner.GetScale());
}

void DecoModel::Start(AutoActivatedEntity& owner) {
  if (model_ != nullptr) {
    // Materials go first because the sampler setup walks the model's materials and picks them by
    // technique.
    owner.ApplyMaterials(model_, materials);
    SetUpRoadSamplers(GetLevelSettings().textureAnisotropy);
    if (overrideLods) {
      // Model levels count from 1 and the array from 0: level 1 takes lodScreenSizes[0], level 4
      // takes lodScreenSizes[3].
      for (int32_t level = 1; level <= 4; ++level) model_->SetLodThreshold(level, lodScreenSizes[level - 1]);
    }
  }
  owner.SetUpdateEnabled(true);
  owner.SetRenderEnabled(true);
  // Poses the nodes once now, so the model does not have to wait for its first Render to leave its
  // unanimated pose.
  if (HasNodeAnimation()) model_->ApplyAnimation(true);
  owner.UpdateActivationRadius();
}

// A level of 1 or less means no anisotropic filtering, and the samplers then keep the settings
// their materials came with.
void DecoModel::SetUpRoadSamplers(int32_t anisotropyLevel) {
  if (model_ == nullptr || anisotropyLevel <= 1) return;
  const uint8_t anisotropy = AnisotropyOf(anisotropyLevel);
  for (size_t i = 0; i < model_->GetMaterialCount(); ++i) {
    // The technique is checked through the read-only accessor, so write access is requested for
    // road materials alone.
    if (!IsRoadTechnique(model_->GetMaterial(i).GetTechnique())) continue;
    kovo::video::Material& material = model_->GetMaterialForWrite(i);
    if (material.GetPassCount() == 0) continue;
    for (const char* samplerName : kRoadSamplers) {
      kovo::video::SamplerBinding* binding = material.GetSampler(0, samplerName);
      // The name list spans several techniques, so a given material normally lacks some of these
      // samplers.
      if (binding == nullptr) continue;
      binding->anisotropy = anisotropy;
      binding->maxLevel = kRoadMaxLevel;
      binding->filter = kRoadFilterValue;
      // Atlases clamp so that neighbouring tiles do not bleed in.
      if (binding->texture != nullptr && binding->texture->GetName().FindNoCase("atlas") >= 0) {
        binding->wrapS = 1;
        binding->wrapT = 1;
      }
    }
  }
}

void DecoModel::Update(GameEntity& owner) {
  // An invisible decoration does not advance, so its animation resumes where it stopped.
  if (model_ == nullptr || !owner.HasFlag(orlet::DataEntity::FlagVisible)) return;
  const bool nodeAnimation = HasNodeAnimation();
  // With neither a node animation nor a material player there is nothing to advance.
  if (!nodeAnimation && model_->GetMaterialPlayer() == nullptr) return;
  model_->Update(GameEntity::GetFrameStepMs());
  // Children are refreshed only when nodes can have moved; a texture animation moves none.
  if (nodeAnimation) owner.UpdateAttachedChildren(1);
}

void RenderSolidModel(GameEntity& owner, kovo::scene::Model* model) {
  if (model == nullptr) return;
  // Deferred sampling happens before the model is submitted, and the attached children are
  // refreshed right after it so that they follow the pose about to be drawn.
  if (model->applyAtRender == kRenderModeSampleAtRender && model->GetAnimation() != nullptr) {
    model->ApplyAnimation(false);
    owner.UpdateAttachedChildren(1);
  }
  kovo::scene::SceneMgr* scene = kovo::scene::SceneMgr::GetCurrent();
  if (scene == nullptr) return;
  scene->Add(model);
  // The reflection tag belongs to the current level, so without a level this one pass is skipped
  // and the others still get the model.
  if (GameLevel* level = GameLevel::GetCurrent()) scene->AddToTag(static_cast<int32_t>(level->GetRoadReflectionTag()), model);
  const PassTags& tags = GetPassTags();
  for (size_t i = 0; i < std::size(kTaggedPasses); ++i) {
    // Resolved ids avoid building a String for each pass on each call; names serve until a driver
    // has supplied the ids.
    if (tags.resolved) {
      scene->AddToTag(tags.ids[i], model);
    } else {
      scene->AddToTag(kovo::String(kTaggedPasses[i]), model);
    }
  }
}

void DecoModel::Render(GameEntity& owner) { RenderSolidModel(owner, model_); }

void DecoModel::SetTexAnimation(const kovo::String& name) {
  if (model_ == nullptr) return;
  // Asking again for the current animation rewinds it to frame 0 and skips the lookup. The player
  // must exist too, because the name is stored even when setting the animation fails; such a
  // request is tried again in full.
  if (name == texAnimationName && model_->GetMaterialPlayer() != nullptr) {
    model_->GetMaterialPlayer()->frame = 0;
    return;
  }
  texAnimationName = name;
  if (!kovo::anim::AnimationMgr::HasInstance()) return;
  if (model_->SetMaterialAnimation(kovo::anim::AnimationMgr::GetInstance().Get(name))) {
    model_->GetMaterialPlayer()->playing = 1;
  }
}

// The player's speed is 16.16 fixed point, rounded to nearest: 1.0 becomes 65536 and 0.1 becomes
// floor(6553.6 + 0.5) = 6554. A request for 20 is first clamped to 10 and becomes 655360.
void DecoModel::SetAnimationSpeed(float speed) {
  if (model_ == nullptr) return;
  const float clamped = std::clamp(speed, Deco::kMinAnimationSpeed, Deco::kMaxAnimationSpeed);
  model_->GetPlayer()->speed = static_cast<int32_t>(std::floor(clamped * 65536.0f + 0.5f));
}

void DecoModel::SetAnimationFrame(uint32_t frame) {
  if (model_ == nullptr) return;
  kovo::scene::AnimationPlayer* player = model_->GetPlayer();
  const uint32_t end = static_cast<uint32_t>(player->endFrame);
  // Frames past the end stick to the last one: with endFrame 30, a request for 45 shows frame 30.
  player->frame = static_cast<int32_t>(std::min(frame, end));
  if (HasNodeAnimation()) {
    const uint8_t flags = model_->animFlags;
    // All flags are cleared so that the requested frame is applied without a cross-fade. They
    // return afterwards minus the top bit, so 0x85 comes back as 0x05 and a pending fade is
    // dropped.
    model_->animFlags = 0;
    model_->ApplyAnimation(true);
    model_->animFlags = static_cast<uint8_t>(flags & ~kAnimationFlagTop);
  }
}

void DecoModel::OnAnimationChanged(GameEntity& owner, int32_t mode) {
  if (hiddenOnLowEnd || model_ == nullptr) return;
  kovo::scene::AnimationPlayer* player = model_->GetPlayer();
  const orlet::AnimationPlayback playback = owner.GetAnimationParams();
  const kovo::String name = owner.GetAnimationName();
  // Setting the animation that is already bound skips the rebinding, so loop setting and flags
  // stay as they are and only the playing state and start frame below are refreshed.
  const bool same = model_->GetAnimation() != nullptr && model_->GetAnimation()->GetName() == name;
  if (!same) {
    player->loop = playback.loop;
    const uint8_t flags = model_->animFlags;
    // Mode 1 cross-fades only if the player is stopped, mode 2 does so in any case, and other
    // values such as DecoInstance's 0 switch without a fade.
    bool top = false;
    if (mode == 1) top = player->playing == 0;
    if (mode == 2) top = true;
    model_->animFlags = static_cast<uint8_t>(top ? (flags | kAnimationFlagTop) : (flags & ~kAnimationFlagTop));
    kovo::anim::Animation* animation =
        kovo::anim::AnimationMgr::HasInstance() ? kovo::anim::AnimationMgr::GetInstance().Get(name) : nullptr;
    model_->SetAnimation(animation, kAnimationBlend);
    // The fade request is meant for the SetAnimation call alone. The top bit returns to its
    // earlier state while the other bits keep what the call left: with flags 0x01 and mode 2, the
    // call sees 0x81 and the bit is cleared again after it.
    model_->animFlags = static_cast<uint8_t>((model_->animFlags & ~kAnimationFlagTop) | (flags & kAnimationFlagTop));
  }
  const bool active = owner.IsAnimationActive();
  player->playing = active ? 1 : 0;
  // An inactive animation is left at its current frame; only an active one jumps to the start.
  if (active) player->SetFrame(static_cast<int32_t>(playback.start));
}

// Requires a model, which both entity classes check before calling. A node name takes precedence
// over a mesh slot of the same name. Either output may be null, and on false neither is written.
bool DecoModel::GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position,
                                 kovo::math::Quaternion* rotation) {
  kovo::scene::Node* node = model_->FindNode(name);
  if (node == nullptr) {
    kovo::scene::MeshSlot* slot = model_->FindMeshSlot(name);
    node = slot != nullptr ? slot->GetNode() : nullptr;
  }
  if (node == nullptr) return false;
  if (position != nullptr) *position = node->GetWorldPosition();
  if (rotation != nullptr) *rotation = node->GetWorldRotation();
  return true;
}

kovo::math::Vec3 DecoModel::GetExtent() const {
  if (model_ == nullptr) return {};
  return model_->boxMax - model_->boxMin;
}

float DecoModel::GetRadius() const { return model_ != nullptr ? model_->radius : 0.0f; }

// Deco ----------------------------------------------------------------------------------------------

Deco::Deco(const orlet::RecordClass* recordClass) : AutoActivatedEntity(recordClass) {}

Deco::~Deco() = default;

// Takes effect only if called before ReadParameters, which then leaves "UseMultiMaterials" unread.
void Deco::PresetMaterialMode(bool useMultiMaterials) {
  model_.materialModePreset = true;
  model_.useMultiMaterials = useMultiMaterials;
}

void Deco::Init() {
  AutoActivatedEntity::Init();
  model_.ReadParameters(*this, *this);
}

void Deco::Start() {
  // Returns before the base Start, so a hidden decoration never enables its update or render
  // through this path.
  if (model_.hiddenOnLowEnd) {
    SetVisible(false);
    return;
  }
  AutoActivatedEntity::Start();
  model_.Start(*this);
}

void Deco::SetVisible(bool visible) {
  // Only showing is refused; hiding passes through, which Start relies on.
  if (visible && model_.hiddenOnLowEnd) return;
  AutoActivatedEntity::SetVisible(visible);
}

void Deco::Update() {
  AutoActivatedEntity::Update();
  model_.Update(*this);
}

// A change to one of the five level-of-detail parameters rereads them all; other names are ignored
// here.
void Deco::OnParamChanged(const kovo::String& name) {
  bool lodParam = name == "OverrideLODs";
  for (const char* lod : kLodParams) lodParam = lodParam || name == lod;
  if (lodParam) model_.ReadLodParameters(*this);
}

void Deco::OnAnimationChanged() { model_.OnAnimationChanged(*this, animationMode_); }

void Deco::OnTransformChanged(int32_t what) {
  AutoActivatedEntity::OnTransformChanged(what);
  model_.PlaceRoot(*this);
}

// An empty name means the entity itself and goes to the base. Without a model, a name yields the
// entity's own transform and true, while with a model an unknown name yields false.
bool Deco::GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position, kovo::math::Quaternion* rotation) {
  if (name.IsEmpty()) return AutoActivatedEntity::GetNodeTransform(name, position, rotation);
  if (model_.Get() == nullptr) {
    if (position != nullptr) *position = GetPosition();
    if (rotation != nullptr) *rotation = GetRotation();
    return true;
  }
  return model_.GetNodeTransform(name, position, rotation);
}

void Deco::Render() { model_.Render(*this); }

float Deco::GetBoundingRadius() const { return model_.GetRadius(); }

void Deco::UpdateActivationRadius() {
  // Half the box diagonal: an extent of 6, 8, 0 has length 10 and gives radius 5. Without a model
  // the radius set earlier stays.
  if (model_.Get() != nullptr) SetActivationRadius(0.5f * model_.GetExtent().Length());
}

void Deco::SetModel(const kovo::String& name) {
  model_.modelName = name;
  model_.Create(name);
}

void Deco::SetTexAnimation(const kovo::String& name) { model_.SetTexAnimation(name); }

// Replaces the record of the first slot with this name and applies the whole list again. An
// unknown name changes nothing, as slots are not added here.
void Deco::SetMaterial(const kovo::String& slotName, MaterialEntity* record) {
  for (MaterialSlot& slot : model_.materials) {
    if (slot.first == slotName) {
      slot.second = record;
      ApplyMaterials(model_.Get(), model_.materials);
      return;
    }
  }
}

void Deco::SetAllMaterials(MaterialEntity* record) {
  for (MaterialSlot& slot : model_.materials) slot.second = record;
  ApplyMaterials(model_.Get(), model_.materials);
}

void Deco::PlayAnimation(const kovo::String& name, bool loop, int32_t mode) {
  // Stored before SetAnimation so that OnAnimationChanged, which passes the mode on, finds the new
  // value even if it is called from within.
  animationMode_ = mode;
  orlet::AnimationPlayback playback;
  playback.start = 0;
  playback.end = -1;
  playback.loop = loop ? 1 : 0;
  SetAnimation(name, playback);
}

void Deco::SetAnimationSpeed(float speed) { model_.SetAnimationSpeed(speed); }

void Deco::SetAnimationFrame(uint32_t frame) { model_.SetAnimationFrame(frame); }

kovo::math::Vec3 Deco::GetModelExtent() const { return model_.GetExtent(); }

// DecoInstance --------------------------------------------------------------------------------------

DecoInstance::DecoInstance(const orlet::RecordClass* recordClass) : AutoActivatedEntity(recordClass) {}

DecoInstance::~DecoInstance() = default;

void DecoInstance::Start() {
  // A repeated call must not reread the definition or create the model again.
  if (HasFlag(FlagStarted)) return;
  if (!definitionResolved_) {
    // Set before the lookup, so a failed search is not repeated by a later Start.
    definitionResolved_ = true;
    orlet::Path path;
    orlet::Database* database = orlet::Database::GetInstance();
    if (GetParamPath("Def", path) && database != nullptr) definition_ = database->FindEntityByPath(path);
  }
  if (definition_ == nullptr) return;
  // Model, materials and thresholds come from the definition, while the transform and the shadow
  // setting belong to this instance.
  model_.ReadParameters(*this, *definition_);
  if (model_.hiddenOnLowEnd) {
    SetVisible(false);
    return;
  }
  AutoActivatedEntity::Start();
  model_.Start(*this);
}

void DecoInstance::SetVisible(bool visible) {
  if (visible && model_.hiddenOnLowEnd) return;
  AutoActivatedEntity::SetVisible(visible);
}

void DecoInstance::Update() {
  AutoActivatedEntity::Update();
  model_.Update(*this);
}

// Mode 0 means instances change animation without a cross-fade.
void DecoInstance::OnAnimationChanged() { model_.OnAnimationChanged(*this, 0); }

void DecoInstance::OnTransformChanged(int32_t what) {
  AutoActivatedEntity::OnTransformChanged(what);
  model_.PlaceRoot(*this);
}

bool DecoInstance::GetNodeTransform(const kovo::String& name, kovo::math::Vec3* position,
                                    kovo::math::Quaternion* rotation) {
  if (name.IsEmpty()) return AutoActivatedEntity::GetNodeTransform(name, position, rotation);
  if (model_.Get() == nullptr) {
    if (position != nullptr) *position = GetPosition();
    if (rotation != nullptr) *rotation = GetRotation();
    return true;
  }
  return model_.GetNodeTransform(name, position, rotation);
}

void DecoInstance::Render() { model_.Render(*this); }

float DecoInstance::GetBoundingRadius() const { return model_.GetRadius(); }

void DecoInstance::UpdateActivationRadius() {
  if (model_.Get() != nullptr) SetActivationRadius(0.5f * model_.GetExtent().Length());
}

void DecoInstance::SetTexAnimation(const kovo::String& name) { model_.SetTexAnimation(name); }

// SnapshotDeco --------------------------------------------------------------------------------------

void SnapshotDeco::Start() {
  Deco::Start();
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  // Without a database or the parameter, collision_ stays null and the setters below move just the
  // decoration.
  if (database != nullptr && GetParamPath("CollisionGeometry", path)) {
    collision_ = kovo::TypeCast<orlet::Entity>(database->FindEntityByPath(path));
  }
}

void SnapshotDeco::SetPosition(const kovo::math::Vec3& position) {
  // Read before the base call, which replaces it.
  const kovo::math::Vec3 old = GetPosition();
  Deco::SetPosition(position);
  if (collision_ == nullptr) return;
  collision_->SetEnabled(false);
  collision_->SetPosition(position - old);
  collision_->SetEnabled(true);
}

void SnapshotDeco::SetRotation(const kovo::math::Quaternion& rotation) {
  Deco::SetRotation(rotation);
  if (collision_ == nullptr) return;
  collision_->SetEnabled(false);
  // Reads the rotation back from the decoration instead of using the argument, so the collision
  // entity gets the value actually held.
  collision_->SetRotation(GetRotation());
  collision_->SetEnabled(true);
}
