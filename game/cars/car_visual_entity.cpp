/*
 * Builds, moves and draws the visible car, and passes race events on to its effects, sounds and
 * stunts. Setup prepares physics and sound, then ApplyVisualDef creates the model and the
 * components that hold its nodes. Update steps the simulation first and lets the nodes, lights and
 * trails follow, and Render queues the model with its shadow and mirrored copy. Components must be
 * released before the model whose nodes they keep. Many members may be null, depending on options,
 * garage mode or a model that could not be made, so the methods check before use.
 */
#include "game/cars/car_visual_entity.h"

#include <cmath>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/anim/animation.h"
#include "engine/anim/animation_mgr.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/trail_mgr.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/render_target.h"
#include "game/app/debug_settings.h"
#include "game/app/game.h"
#include "game/app/model_utils.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_detachable_parts.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_glass.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_stunt_link.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_filters.h"
#include "game/cars/car_wheel_bones.h"
#include "game/cars/emp_effect.h"
#include "game/cars/nitro_effects.h"
#include "game/cars/random_shake.h"
#include "game/level/background_chunk.h"
#include "game/level/game_level.h"
#include "game/level/track_chunk.h"
#include "game/level/trail_def.h"

namespace kovo::cars {
namespace {

// The sound event a wreck stops.
constexpr const char* kPassBySound = "sfx_passby";
CarShowroomLink* g_showroom = nullptr;
CarVisualEntity::BackgroundSource g_backgroundSource = nullptr;
// Textures set here take precedence. GetReflectionTextures fills the empty ones in its own copy.
CarVisualEntity::ReflectionTextures g_textures;

// The race models made ahead of their cars (PrepareRaceModel), by paint and model name.
struct PreparedModel {
  // Compared by address: a prepared model serves only the very definition object it was made for.
  const CarVisualDef* def = nullptr;
  String name;
  scene::Model* model = nullptr;
};
// Holds models that no car has claimed yet. An entry leaves through TakePreparedModel or
// DropPreparedModels, so a model is never released here once a car has it.
std::vector<PreparedModel> g_prepared;

// The prepared model of the paint and name, handed over; null when none was prepared or the model
// manager no longer holds it (its instances were cleared).
scene::Model* TakePreparedModel(const CarVisualDef* def, const String& name) {
  for (auto it = g_prepared.begin(); it != g_prepared.end(); ++it) {
    if (it->def != def || it->name != name) continue;
    scene::Model* model = it->model;
    // The entry goes before the manager is asked, so a stale one disappears as well. One entry
    // serves one car: two cars of the same paint need two prepared models.
    g_prepared.erase(it);
    return scene::ModelMgr::HasInstance() && scene::ModelMgr::GetInstance().Holds(model) ? model : nullptr;
  }
  return nullptr;
}

// The paint's model for options: its model, or the second (lighter) one; a missing second model
// falls back to the first. Each is taken from the prepared ones when there.
scene::Model* MakeVisualModel(const CarVisualDef& def, const CarVisualOptions& options, bool takePrepared,
                              String* made) {
  // The name is written before the model is made. When the second model fails and the first is
  // tried, *made ends up with the first model's name, which is the name PrepareRaceModel files the
  // model under.
  const auto make = [&](const String& name) -> scene::Model* {
    if (name.IsEmpty()) return nullptr;
    *made = name;
    scene::Model* model = takePrepared ? TakePreparedModel(&def, name) : nullptr;
    return model != nullptr ? model : scene::ModelMgr::GetInstance().Create(name);
  };
  scene::Model* model = make(options.highDetailCars ? def.model : def.secondModel);
  if (model == nullptr && !options.highDetailCars) model = make(def.model);
  return model;
}

// Binds the reflection map (the paraboloid target's when the options and level draw one, else
// the fallback) and the licence-plate target onto the model's materials.
void BindCarReflectionMaps(scene::Model* model, const CarVisualOptions& options) {
  if (model == nullptr) return;
  const CarVisualEntity::ReflectionTextures textures = CarVisualEntity::GetReflectionTextures();
  // Both the level and the player's options must allow the paraboloid map, and its texture must
  // exist. If one of the three is missing, the fallback texture is used.
  const bool paraboloid = options.levelParaboloidReflection && options.paraboloidReflection &&
                          textures.paraboloid != nullptr;
  // Without a texture to show the materials keep their own.
  const video::TexturePtr& reflection = paraboloid ? textures.paraboloid : textures.fallback;
  if (reflection != nullptr) ModelUtils::BindParaboloidReflection(model, reflection);
  const int32_t license = model->FindMaterialIndex(String("license"));
  if (license >= 0 && textures.license != nullptr) {
    video::Material& material = model->GetMaterialForWrite(static_cast<size_t>(license));
    if (material.GetPassCount() > 0) {
      if (video::SamplerBinding* sampler = material.GetSampler(0, String("diffuseMap"))) {
        sampler->texture = textures.license;
      }
    }
  }
}
// The render targets the game keeps for the cars' paraboloid reflection and licence plate.
constexpr const char* kParaboloidTarget = "ParaboloidReflectionMap";
constexpr const char* kLicenseTarget = "LicenseTarget";

// Nearly nothing instead of zero, because a transform scaled by zero has no inverse.
constexpr float kHiddenScale = 0.0001f;
constexpr uint16_t kProxyGroup = 2;
constexpr uint16_t kProxyMask = 0x11;

constexpr const char* kSpinNodes[4] = {"bone_wheel_FL_rotation", "bone_wheel_FR_rotation", "bone_wheel_BL_rotation",
                                       "bone_wheel_BR_rotation"};
constexpr const char* kTrailPairs[3][2] = {
    {"trail_start", "trail_end"}, {"trail_start_L", "trail_end_L"}, {"trail_start_R", "trail_end_R"}};

// Finds the first mesh slot drawn by exactly this node, or null when the node draws no mesh.
// SetNodeShown chooses its way of hiding by this answer.
scene::MeshSlot* SlotAt(scene::Model* model, const scene::Node* node) {
  for (size_t i = 0; i < model->GetMeshSlotCount(); ++i) {
    if (model->GetMeshSlot(i)->GetNode() == node) return model->GetMeshSlot(i);
  }
  return nullptr;
}

// A node by its own name, else the node drawing the mesh of that name.
scene::Node* FindNodeOrMesh(scene::Model* model, const String& name) {
  if (scene::Node* node = model->FindNode(name)) return node;
  scene::MeshSlot* slot = model->FindMeshSlot(name);
  return slot != nullptr ? slot->GetNode() : nullptr;
}

// Reads a race parameter through the race link. Without a link the caller's fallback applies, so
// the fallbacks at the call sites are the working values outside a race.
float Global(const char* key, float fallback) {
  CarRaceLink* link = CarRaceLink::Get();
  return link != nullptr ? link->GetParam(key, fallback) : fallback;
}

}  // namespace

CarShowroomLink* CarShowroomLink::Get() { return g_showroom; }
void CarShowroomLink::Set(CarShowroomLink* link) { g_showroom = link; }

// Draws from the race link's random source when there is one, else from the C library. It is
// handed as a function to the body shake and the loose wheels, so they use the same source.
uint32_t CarVisualEntity::DrawShared() {
  CarRaceLink* link = CarRaceLink::Get();
  return link != nullptr ? link->Random() : static_cast<uint32_t>(std::rand());
}

void CarVisualEntity::SetBackgroundSource(BackgroundSource source) { g_backgroundSource = source; }
void CarVisualEntity::SetReflectionTextures(const ReflectionTextures& textures) { g_textures = textures; }

CarVisualEntity::ReflectionTextures CarVisualEntity::GetReflectionTextures() {
  // Works on a copy: what is looked up below is not stored in the shared set, so a render target
  // made or replaced later is picked up by the next call.
  ReflectionTextures textures = g_textures;
  if (textures.fallback == nullptr) {
    if (Game* game = Game::Get()) textures.fallback = game->GetBasicReflectionTexture();
  }
  video::Driver* driver = video::GetCurrentDriver();
  if (driver == nullptr) return textures;
  // A texture that was set explicitly is kept. A target that does not exist leaves the texture
  // null, and the callers test for that.
  const auto fromTarget = [driver](video::TexturePtr& texture, const char* name) {
    if (texture != nullptr) return;
    const video::RenderTargetPtr& target = driver->GetRenderTarget(String(name));
    if (target != nullptr) texture = target->GetColorTexture();
  };
  fromTarget(textures.paraboloid, kParaboloidTarget);
  fromTarget(textures.license, kLicenseTarget);
  return textures;
}

CarVisualEntity::CarVisualEntity(const orlet::RecordClass* recordClass) : CarEntity(recordClass) {
  stuntBlend_ = kovo::SmoothedFloat(0.0f, 300);
}

// The boost effects, loose parts, wheel bones and glass hold nodes of the model, so they go before
// ReleaseModels. The trails come from their own manager and are handed back without touching the
// nodes.
CarVisualEntity::~CarVisualEntity() {
  nitroEffects_.reset();
  DestroyProxyBox();
  ReleaseComponents();
  effects_.reset();
  soundSet_.reset();
  ReleaseModels();
  ReleaseOwnTrails(true);
}

// Returns whether the physics came up. The visuals are applied even when it did not, and a garage
// car, which has no physics set-up, answers true.
bool CarVisualEntity::Setup(const CustomCarDef& def, bool garageMode, const physics::ShapeDef* shapeDef) {
  garageMode_ = garageMode;
  bool physicsReady = true;
  if (!garageMode) {
    SetCarDef(def.GetCarDef());
    // An unusable definition short-circuits, so Init never sees its specs.
    physicsReady = def.IsUsable() && Init(def.GetSpecs(), shapeDef);
  } else {
    SetCarDef(def.GetCarDef());
    // The garage car runs only the basic entity set-up, without specs or a collision shape.
    orlet::Entity::Init();
  }
  const CarDefEntity* carDef = def.GetCarDef();
  const String engineSound = carDef != nullptr ? carDef->engineSound : String();
  // A set made while the car did not know its engine yet (sound switched on before the set-up)
  // is made again with the definition's engine package.
  if (soundSet_ != nullptr && !(engineSound == engineSoundName_)) soundSet_.reset();
  engineSoundName_ = engineSound;
  extraCameraDistance_ = carDef != nullptr ? carDef->GetAdditionalCameraDistance() : 0.0f;
  // Must follow the assignments of garageMode_ and engineSoundName_, since it reads both when
  // deciding whether and with which engine to make the set.
  RefreshSoundSet();
  ApplyVisualDef(def.GetVisualDef());
  if (!garageMode) {
    if (bodyShake_ == nullptr) {
      // Made once and kept when Setup runs again. Its intensity is overwritten by
      // UpdateBodyVibration on driven frames.
      bodyShake_ = std::make_unique<RandomShake>(kBodyShakeDegrees, kBodyShakeOffset, kBodyShakeInterval, DrawShared);
      bodyShake_->SetMode(RandomShake::kAxisX | RandomShake::kAxisY, false);
      bodyShake_->SetIntensity(1.0f);
    }
    // ApplyVisualDef above creates effects_, so the effect models can be loaded only after it.
    if (options_.carEffects && effects_ != nullptr) effects_->LoadEffectModels();
    nitroEffects_ = std::make_unique<NitroEffects>(model_, GetNitroLadder(), this);
    if (physicsReady) CreateProxyBox();
  }
  // Forgetting the last background lets the next UpdateBackground apply the current one even if it
  // is the same as before this set-up.
  backgroundType_ = kNoBackground;
  inTunnelBackground_ = false;
  wheelSpinAngle_ = 0.0f;
  qtePromptShown_ = qtePromptDone_ = false;
  if (model_ != nullptr) {
    // The shadow plane mesh is the substitute for shadow maps, so it is shown exactly when they
    // are off. Render makes the matching choice with its "shadow_plane" pass.
    if (scene::Node* shadow = model_->FindNode(String("car_shadowPlane"))) SetNodeShown(model_, shadow, !options_.shadowMaps);
  }
  return physicsReady;
}

// Brings the sound set in line with soundEnabled_. Calling it again without a change does nothing,
// and in garage mode it neither makes nor drops a set.
void CarVisualEntity::RefreshSoundSet() {
  if (garageMode_) return;
  if (soundEnabled_ && soundSet_ == nullptr) {
    soundSet_ = std::make_unique<CarSoundSet>();
    soundSet_->Init(engineSoundName_);
    soundSet_->LoadReverb();
  } else if (!soundEnabled_ && soundSet_ != nullptr) {
    soundSet_.reset();
  }
}

void CarVisualEntity::SetSoundEnabled(bool enabled) {
  soundEnabled_ = enabled;
  RefreshSoundSet();
}

void CarVisualEntity::ReleaseComponents() {
  // Loose parts go back onto the old model's nodes before that model is released.
  parts_.reset();
  wheelBones_.reset();
  glass_.reset();
  // The effects object is shut down but kept, so ApplyVisualDef can initialise it again on the
  // next model.
  if (effects_ != nullptr) effects_->Shutdown();
}

void CarVisualEntity::ReleaseModels() {
  // Without a manager there is nothing to hand the models back to, so the pointers are only
  // cleared.
  if (!scene::ModelMgr::HasInstance()) {
    model_ = reflectedModel_ = nullptr;
    return;
  }
  // Both pointers may name one model. The comparison keeps it from being released twice.
  if (reflectedModel_ != nullptr && reflectedModel_ != model_) scene::ModelMgr::GetInstance().Release(reflectedModel_);
  reflectedModel_ = nullptr;
  if (model_ != nullptr) scene::ModelMgr::GetInstance().Release(model_);
  model_ = nullptr;
}

// Switches the car to another paint: tear down what holds the old nodes, exchange the models if
// needed, rebuild the components, then dress and look up nodes. A null or unchanged definition
// skips all of this and only the showroom is told.
void CarVisualEntity::ApplyVisualDef(const CarVisualDef* def) {
  if (def != nullptr && def != visualDef_) {
    const String current = visualDef_ == nullptr       ? String()
                           : options_.highDetailCars ? visualDef_->model
                                                     : visualDef_->secondModel;
    const String& chosen = options_.highDetailCars ? def->model : def->secondModel;
    // Paints that share a model name keep the model and only get new materials. A missing model
    // counts as a change, so a creation that failed earlier is tried again with the next
    // definition.
    const bool modelChanges = chosen != current || model_ == nullptr;
    const bool reflectedChanges =
        options_.reflectionPass && (visualDef_ == nullptr || def->reflectedModel != visualDef_->reflectedModel);
    // Everything built on the old model goes first, so nothing keeps its nodes.
    ReleaseComponents();
    ReleaseOwnTrails(true);
    trailStartNodes_.clear();
    trailEndNodes_.clear();
    wheelSpinNodes_ = {};
    brakeGlowNode_ = frontGlowNode_ = topNode_ = nullptr;
    topAttached_ = nullptr;
    if (modelChanges) {
      // If the reflection shares the main model, its pointer is dropped here. Otherwise the block
      // below would release a model that has just gone.
      if (reflectedModel_ == model_) reflectedModel_ = nullptr;
      if (model_ != nullptr && scene::ModelMgr::HasInstance()) scene::ModelMgr::GetInstance().Release(model_);
      model_ = nullptr;
      // A race car takes the model prepared for its paint under the loading screen.
      String made;
      model_ = MakeVisualModel(*def, options_, !garageMode_, &made);
    }
    if (reflectedChanges) {
      if (reflectedModel_ != nullptr && scene::ModelMgr::HasInstance()) {
        scene::ModelMgr::GetInstance().Release(reflectedModel_);
      }
      reflectedModel_ = nullptr;
      if (reflectionUsesMainModel_ && model_ != nullptr) {
        // A second instance of the same base model, because the mirrored copy needs a transform
        // and materials of its own.
        reflectedModel_ = scene::ModelMgr::GetInstance().Create(model_->GetBase()->GetName());
      } else if (!def->reflectedModel.IsEmpty()) {
        reflectedModel_ = scene::ModelMgr::GetInstance().Create(def->reflectedModel);
      }
    }
    if (model_ != nullptr) {
      ApplyLodThresholds(*def);
      wheelBones_ = std::make_unique<CarWheelBones>(model_);
      wheelBones_->SetCalipersVisible(calipersVisible_);
      wheelBones_->Init();
      parts_ = std::make_unique<CarDetachableParts>(model_, this);
      parts_->CollectParts();
      if (options_.carEffects && !garageMode_) {
        // effects_ survives a change of paint, so it is created once and only initialised again
        // for the new model.
        if (effects_ == nullptr) effects_ = std::make_unique<CarEffects>(this);
        effects_->Init(model_);
      }
      glass_ = std::make_unique<CarGlass>(model_);
      glass_->Init();
      model_->applyAtRender = 2;
      // A new model does not yet stand where the car is. OnTransformChanged moves it only when the
      // car moves, so it is placed here once by hand.
      model_->GetNode(0)->SetTransform(GetPosition(), GetRotation(), GetScale());
      ApplyMaterials(model_, def->materials);
      ModelUtils::MarkMeshPassesSkippingFx(model_);
    }
    if (reflectedModel_ != nullptr) ApplyReflectedMaterials(*def);
    // The boost effects and the pulse hold the model's nodes too.
    if (nitroEffects_ != nullptr) nitroEffects_ = std::make_unique<NitroEffects>(model_, GetNitroLadder(), this);
    FindPulseNode();
    SetRenderEnabled(true);
    // Set only now, because the comparisons at the top need the previous definition. The
    // reflection maps are bound after the materials were applied, since they are written into
    // those materials.
    visualDef_ = def;
    BindReflectionMaps();
    trailDef_ = def->trailData;
    // A trail record of the TrailDef kind gives the trails their look; another keeps the defaults.
    const TrailDef* trailDef = TypeCast<TrailDef>(trailDef_);
    trailParams_ = trailDef != nullptr ? trailDef->ToTrailParams() : TrailMgr::TrailParams();
    CollectTrailNodes();
    LookUpNodes();
  }
  // Runs on every call, also when the definition did not change.
  if (CarShowroomLink* showroom = CarShowroomLink::Get()) showroom->OnCarVisualsChanged(this);
}

// Levels 1 to 4 take entries 0 to 3 of the definition's sizes, or of the defaults when it does not
// override them. Level 0 gets no threshold here. The caller must have made sure that model_ is not
// null.
void CarVisualEntity::ApplyLodThresholds(const CarVisualDef& def) {
  for (int32_t level = 1; level <= 4; ++level) {
    const size_t i = static_cast<size_t>(level - 1);
    model_->SetLodThreshold(level, def.overrideLODs ? def.lodScreenSize[i] : kDefaultLodThresholds[i]);
  }
  model_->SetAutoLod(true);
  model_->SetLodBias(options_.lodBias);
}

// Dresses the model again from the current definition. The skip marks are renewed after the
// materials, the same order ApplyVisualDef and PrepareRaceModel keep.
void CarVisualEntity::RestoreOwnMaterials() {
  if (model_ == nullptr || visualDef_ == nullptr) return;
  ApplyMaterials(model_, visualDef_->materials);
  ModelUtils::MarkMeshPassesSkippingFx(model_);
}

// A separate reflected model just gets its own material list. A copy of the main model wears the
// normal materials, which are then moved from the main tag to the reflection tag. reflectedModel_
// must not be null.
void CarVisualEntity::ApplyReflectedMaterials(const CarVisualDef& def) {
  if (!reflectionUsesMainModel_) {
    ApplyMaterials(reflectedModel_, def.reflectedMaterials);
    return;
  }
  ApplyMaterials(reflectedModel_, def.materials);
  // The mask keeps the shift within 32 bits: tag 3 gives 0x8, and tag 35 gives the same bit.
  const uint32_t tagBit = 1u << (ReflectionTag() & 31);
  for (size_t m = 0; m < reflectedModel_->GetMaterialCount(); ++m) {
    video::Material& material = reflectedModel_->GetMaterialForWrite(m);
    // Materials whose first pass does not draw under tag 0 are left as they are.
    if (material.GetPassCount() == 0 || (material.GetPass(0).tagMask & 1u) == 0) continue;
    video::MaterialPass& pass = material.GetPass(0);
    // Exchanges bit 0 for the reflection's bit and keeps the others. With tag 3 a mask of 0x5
    // becomes 0x4 | 0x8 = 0xC. With tag 0 the bit is cleared and set again, so the mask stays 0x5.
    pass.tagMask = (pass.tagMask & ~1u) | tagBit;
    // The scene lists the copy under the reflection tag only when its materials say they draw there.
    material.SetTagMask((material.GetTagMask() & ~1u) | tagBit);
    // The mirrored copy has its winding reversed.
    material.EditRenderState(0).cullFace = 1;
  }
}

// Without a level the answer is 0, the main tag.
int32_t CarVisualEntity::ReflectionTag() const {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? static_cast<int32_t>(level->GetRoadReflectionTag()) : 0;
}

void CarVisualEntity::BindReflectionMaps() { BindCarReflectionMaps(model_, options_); }

// Makes and dresses a race model before its car exists. ApplyVisualDef claims it later by
// definition and name, and until then the prepared list answers for it, so the caller must not
// release the returned pointer.
const scene::Model* CarVisualEntity::PrepareRaceModel(const CarVisualDef& def, const CarVisualOptions& options) {
  if (!scene::ModelMgr::HasInstance()) return nullptr;
  String name;
  // Passing false for takePrepared forces a new model. With true, a second call for the same paint
  // would take back the first one instead of adding another.
  scene::Model* model = MakeVisualModel(def, options, false, &name);
  if (model == nullptr) return nullptr;
  ApplyMaterialsToModel(model, def.materials);
  ModelUtils::MarkMeshPassesSkippingFx(model);
  BindCarReflectionMaps(model, options);
  g_prepared.push_back(PreparedModel{&def, name, model});
  return model;
}

void CarVisualEntity::DropPreparedModels() {
  // The list is emptied first and its entries are released from a local copy. The clear matters
  // because a moved-from vector is not guaranteed to be empty.
  std::vector<PreparedModel> prepared = std::move(g_prepared);
  g_prepared.clear();
  if (!scene::ModelMgr::HasInstance()) return;
  for (const PreparedModel& entry : prepared) scene::ModelMgr::GetInstance().Release(entry.model);
}

size_t CarVisualEntity::GetPreparedModelCount() { return g_prepared.size(); }

// Caches the nodes that are used every frame. A name the model lacks leaves a null pointer, or a
// negative carNodeIndex_, which the users test for. Must run again after each change of model.
void CarVisualEntity::LookUpNodes() {
  if (model_ == nullptr) return;
  for (size_t i = 0; i < wheelSpinNodes_.size(); ++i) wheelSpinNodes_[i] = model_->FindNode(String(kSpinNodes[i]));
  brakeGlowNode_ = model_->FindNode(String("glows_brakelights"));
  frontGlowNode_ = model_->FindNode(String("glows_frontlights"));
  carNodeIndex_ = model_->FindNodeIndex(String("Car"));
}

// Node visibility.

void CarVisualEntity::SetNodeShown(scene::Model* model, scene::Node* node, bool visible) {
  if (model == nullptr || node == nullptr) return;
  // A node that draws a mesh is switched by its slot's flag, and its scale is not touched.
  if (scene::MeshSlot* slot = SlotAt(model, node)) {
    slot->visible = visible ? 1 : 0;
    return;
  }
  // Other nodes are shrunk instead. Showing sets the scale to 1, not to a remembered value, so a
  // node with a different scale of its own would lose it.
  const float s = visible ? 1.0f : kHiddenScale;
  node->SetScale({s, s, s});
}

void CarVisualEntity::SetNodeVisible(const kovo::String& name, bool visible) {
  if (model_ == nullptr) return;
  SetNodeShown(model_, model_->FindNode(name), visible);
}

// Switches.

void CarVisualEntity::SetLightsEnabled(bool enabled) {
  // Remembered because UpdateLights and SetWrecked combine it with the brake and crash states when
  // they set the same materials and glows.
  lightsEnabled_ = enabled;
  const float scale = enabled ? 1.0f : 0.0f;
  static const String kFlares("fx_lensflares");
  ModelUtils::SetMaterialFloat(model_, kFlares, String("backlight_uber_scale"), scale);
  ModelUtils::SetMaterialFloat(model_, kFlares, String("headlight_uber_scale"), scale);
  SetNodeShown(model_, brakeGlowNode_, enabled);
  SetNodeShown(model_, frontGlowNode_, enabled);
}

void CarVisualEntity::SetDrivingActive(bool active) {
  // Cleared on switching either way, so steering held under the former control does not carry
  // over.
  SetSteerInput(0.0f);
  drivingActive_ = active;
  if (CarPhysicsBody* body = GetBody()) body->SetRayCollisionFilter(kRayGroup, active ? kRayMaskDriving : kRayMaskScripted);
}

void CarVisualEntity::SetDrivingActiveAndSync(bool active) {
  SetDrivingActive(active);
  ModelUtils::SyncEntityToCarNode(this, model_);
  // The sync puts the model's nodes back at rest, its root at the origin; an entity already where
  // the car node stood is not moved, so nothing else would put the model back under the car
  // before the frame is drawn.
  if (model_ != nullptr) model_->GetNode(0)->SetTransform(GetPosition(), GetRotation(), GetScale());
}

void CarVisualEntity::SetCalipersVisible(bool visible) {
  // Remembered as well as applied: ApplyVisualDef makes new wheel bones for a new paint and gives
  // them this value.
  calipersVisible_ = visible;
  if (wheelBones_ != nullptr) wheelBones_->SetCalipersVisible(visible);
}

void CarVisualEntity::SetReflectionPlane(bool override, const CarPlane& plane) {
  reflectionPlaneOverride_ = override;
  reflectionPlane_ = plane;
}

void CarVisualEntity::CreatePulseEffect() {
  // Must be read before the base call, which may create the effect. Only a newly created one is
  // given particles and models, so a repeated call does not replace those in use.
  const bool fresh = GetPulseEffect() == nullptr;
  CarEntity::CreatePulseEffect();
  EmpEffect* pulse = GetPulseEffect();
  if (!fresh || pulse == nullptr) return;
  GameLevel* level = GameLevel::GetCurrent();
  ps::ParticleMgr* particles = level != nullptr ? level->GetParticleMgr() : nullptr;
  auto make = [particles](const char* key) -> std::shared_ptr<ps::ParticleSystem> {
    const String name = CarEffects::EffectName(key);
    // Without a level's particle manager or a configured name the system stays null and is passed
    // on as such.
    std::shared_ptr<ps::ParticleSystem> system = particles != nullptr && !name.IsEmpty() ? particles->Create(name) : nullptr;
    if (system != nullptr) QuietSystem(*system);
    return system;
  };
  pulse->SetParticles(make("electricPulseCount"), make("electricPulseShot"));
  pulse->SetModels(CopyLevelEntityModel(EmpEffect::kChargeModelEntity), CopyLevelEntityModel(EmpEffect::kBlastModelEntity));
  FindPulseNode();
}

// Runs when the effect is created and again when the model changes. A missing model or node sets
// null, so the effect does not keep a node of a released model.
void CarVisualEntity::FindPulseNode() {
  EmpEffect* pulse = GetPulseEffect();
  if (pulse == nullptr) return;
  const String name = CarEffects::EffectName("electricPulseNode");
  pulse->SetPulseNode(model_ != nullptr && !name.IsEmpty() ? model_->FindNode(name) : nullptr);
}

void CarVisualEntity::AttachToTopNode(orlet::Entity* entity) {
  if (entity == nullptr || model_ == nullptr) return;
  topNode_ = model_->FindNode(String("fx_top"));
  // Only the pointer is kept. Update moves the entity to the node each frame until ApplyVisualDef
  // clears the attachment, so the entity must live that long or the paint must change first.
  if (topNode_ != nullptr) topAttached_ = entity;
}

// Transforms.

void CarVisualEntity::OnTransformChanged(int32_t what) {
  CarEntity::OnTransformChanged(what);
  // The root node mirrors the entity's transform. UpdateBodyVibration later adds its shake on top
  // of the same node, without changing the entity.
  if (model_ != nullptr) model_->GetNode(0)->SetTransform(GetPosition(), GetRotation(), GetScale());
  // The proxy body follows the car and never drives it. Its velocities are copied along with the
  // transform, so that contacts with it see the car's motion and not a resting box.
  if (proxyBody_ != nullptr) {
    proxyBody_->SetTransform(GetPosition(), GetRotation());
    math::Vec3 linear, angular;
    GetLinearVelocity(&linear);
    GetAngularVelocity(&angular);
    proxyBody_->SetLinearVelocity(linear);
    proxyBody_->SetAngularVelocity(angular);
  }
}

bool CarVisualEntity::GetNodeTransform(const kovo::String& nodeName, kovo::math::Vec3* position,
                                       kovo::math::Quaternion* rotation) {
  // An empty name means the car itself. With a name but no model the entity's own transform stands
  // in and the call succeeds. With a model that lacks the name it returns false and leaves both
  // outputs untouched.
  if (nodeName.IsEmpty()) return CarEntity::GetNodeTransform(nodeName, position, rotation);
  if (model_ == nullptr) {
    *position = GetPosition();
    *rotation = GetRotation();
    return true;
  }
  scene::Node* node = FindNodeOrMesh(model_, nodeName);
  if (node == nullptr) return false;
  *position = node->GetWorldPosition();
  *rotation = node->GetWorldRotation();
  return true;
}

// An animation can move the "Car" node away from the entity. This answers where the visible car
// is, and falls back to the entity when there is no model or no such node.
kovo::math::Vec3 CarVisualEntity::GetPositionValue() const {
  if (model_ == nullptr || carNodeIndex_ < 0) return GetPosition();
  return model_->GetNode(carNodeIndex_)->GetWorldPosition();
}

kovo::math::Quaternion CarVisualEntity::GetRotationValue() const {
  if (model_ == nullptr || carNodeIndex_ < 0) return GetRotation();
  return model_->GetNode(carNodeIndex_)->GetWorldRotation();
}

void CarVisualEntity::GetChassisOffset(kovo::math::Vec3* offset) const {
  // The base offset is extended by the distance between the visible car and the entity. With the
  // entity at x = 10 and the node at x = 10.5, x grows by 0.5.
  CarEntity::GetChassisOffset(offset);
  *offset += GetPositionValue() - GetPosition();
}

// Takes the first available of three sources: the override, the plane the base class knows, or a
// level plane at the car's height. Points p on the plane satisfy dot(normal, p) + d = 0.
void CarVisualEntity::GetGroundPlane(CarPlane* plane) const {
  if (reflectionPlaneOverride_) {
    *plane = reflectionPlane_;
    return;
  }
  float values[4];
  // The explicit CarEntity:: is needed: the float[4] version of this class calls this method, so
  // an unqualified call would recurse without end.
  if (CarEntity::GetGroundPlane(values)) {
    plane->normal = {values[0], values[1], values[2]};
    plane->d = values[3];
    return;
  }
  // The flat road under the car.
  plane->normal = {0.0f, 0.0f, 1.0f};
  // A car at z = 3 gives d = -3, and a point at that height yields 3 - 3 = 0.
  plane->d = -GetPosition().z;
}

bool CarVisualEntity::GetGroundPlane(float plane[4]) const {
  CarPlane values;
  GetGroundPlane(&values);
  plane[0] = values.normal.x;
  plane[1] = values.normal.y;
  plane[2] = values.normal.z;
  plane[3] = values.d;
  // The level plane above is always available, so this version has an answer in every case.
  return true;
}

void CarVisualEntity::MirrorThroughPlane(const CarPlane& plane, const math::Vec3& position,
                                         const math::Quaternion& rotation, math::Vec3* mirroredPosition,
                                         math::Quaternion* mirroredRotation) {
  // The normal must have length 1 for the distance to be right. With n = up and d = -1, the plane
  // at height 1, a point at z = 3 moves by 2 * (3 - 1) down to z = -1.
  const math::Vec3& n = plane.normal;
  *mirroredPosition = position - n * (2.0f * (math::Dot(n, position) + plane.d));
  // Turn the plane's normal onto the up axis, mirror in the horizontal plane there (a rotation
  // mirrored in z = 0 is (-x, -y, z, w)) and turn back: for the road (n = up) this is the plain
  // mirrored rotation; for a tilted plane only the turned frame mirrors the car's points.
  const math::Quaternion toUp = math::Quaternion::FromTo(n, {0.0f, 0.0f, 1.0f});
  const math::Quaternion turned = math::Quaternion::Multiply(toUp, rotation);
  const math::Quaternion mirrored{-turned.x, -turned.y, turned.z, turned.w};
  *mirroredRotation = math::Quaternion::Multiply(math::Quaternion::Conjugate(toUp), mirrored);
}

// Per frame.

void CarVisualEntity::Update() {
  const int32_t dt = GetFrameStepMs();
  // A frame without elapsed time changes nothing, not even the lights or trails.
  if (dt < 1) return;
  SetPhysicsDriven(true);
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive()) {
    // The sequencer may have let the chunk go: only a chunk it still holds is enabled.
    if (TrackChunk* chunk = sequencer->GetChunk(GetTrackPosition().chunk); chunk != nullptr && !chunk->HasFlag(orlet::DataEntity::FlagEnabled)) {
      chunk->SetEnabled(true);
    }
    // The front of the background ring: null once the ring has emptied.
    if (BackgroundChunk* background = sequencer->GetRingBackground(0);
        background != nullptr && !background->HasFlag(orlet::DataEntity::FlagEnabled)) {
      background->SetEnabled(true);
    }
  }
  StepStunt(static_cast<uint32_t>(dt));
  NitroLadder* ladder = GetNitroLadder();
  if (!IsWrecked() && !IsDamped()) {
    const DebugFlags* flags = ::DebugSettings::GetFlags();
    const bool endlessNitro = ::DebugSettings::IsEnabled() && flags != nullptr && (*flags)[kDebugInfiniteNitro];
    // The debug switch steps the nitro even while the ladder is inactive. Wrecked or damped cars
    // get no step at all.
    if ((ladder != nullptr && ladder->IsActive()) || endlessNitro) UpdateNitro(dt);
  }
  // A run that is over keeps no boost.
  CarRaceLink* race = CarRaceLink::Get();
  if (ladder != nullptr && ladder->IsActive() && race != nullptr && race->IsMissionEnded()) {
    StopNitro();
    SetDraftingBlend(0.0f);
    EndDrafting();
  }
  UpdateWheels(dt);
  // Sampled before the base update, which can start or end a drift. The comparison near the end
  // then sees the change within the same frame and starts or stops the sound exactly once.
  const bool wasDrifting = IsDrifting();
  UpdateInvincibility(dt);
  // A driven car takes the full car update. A scripted one skips it for the plain entity update,
  // so its wheels are turned here from its velocity.
  if (drivingActive_) {
    CarEntity::Update();
  } else {
    GameEntity::Update();
    SpinWheels(dt);
  }
  // The background is looked up only when the player's car enters another chunk, not every frame.
  if (IsPlayer() && GetTrackPosition().chunk != lastChunkIndex_) {
    lastChunkIndex_ = GetTrackPosition().chunk;
    UpdateBackground();
  }
  if (HasFlag(FlagVisible) && model_ != nullptr && model_->GetAnimation() != nullptr) {
    model_->Update(dt);
    // Asked again because the step just made may have ended the animation. While it lasts, the
    // entity is moved to the animated root, so the animation steers the car's position and not the
    // reverse.
    if (model_->GetAnimation() != nullptr) {
      UpdateAttachedChildren(1);
      scene::Node* root = model_->GetNode(0);
      SetPositionRotation(root->GetPosition(), root->GetRotation());
    }
  }
  CheckRails();
  if (IsPlayer() && options_.carEffects && effects_ != nullptr) effects_->Update(dt);
  // Wheels and parts read the state of the update above. The vibration comes last because it
  // writes the root node, over what the transform changes put there.
  if (drivingActive_) {
    if (wheelBones_ != nullptr) wheelBones_->Update(CarWheelBones::StatesOf(GetWheelRecords()));
    if (parts_ != nullptr) parts_->Update();
    UpdateBodyVibration(dt);
  }
  if (IsPlayer() && nitroEffects_ != nullptr) nitroEffects_->Step(dt);
  if (!garageMode_ && engineActive_) FeedEngineSound(dt);
  UpdateLights(dt);
  if (IsDrifting() != wasDrifting && soundSet_ != nullptr) {
    if (IsDrifting()) {
      soundSet_->StartDrift();
    } else {
      soundSet_->StopDrift();
    }
  }
  if (options_.carEffects && effects_ != nullptr) effects_->SetDraftingRoadEffects(IsDrafting());
  // Has to follow the model's animation step, whose positions it undoes.
  if (poseResetEnabled_) ResetAnimatedPose();
  // The attachment, like the trails after it, reads world positions, so both wait until the
  // frame's nodes are settled.
  if (topAttached_ != nullptr && topNode_ != nullptr) {
    topAttached_->SetPositionRotation(topNode_->GetWorldPosition(), topNode_->GetWorldRotation());
  }
  UpdateTrails();
}

void CarVisualEntity::SpinWheels(int32_t dtMs) {
  math::Vec3 velocity;
  GetLinearVelocity(&velocity);
  const float speed = math::Length(velocity);
  // Written as a negation so that a speed that is not a number stops here too and cannot spoil the
  // accumulated angle.
  if (!(speed > 0.0f)) return;
  // The factor 0.001 turns milliseconds into seconds: a speed of 10 over 100 ms covers a distance
  // of 1, which is divided by the distance of one wheel turn.
  const float turns = std::fabs(speed * static_cast<float>(dtMs) * 0.001f / kSpinDistancePerTurn);
  // Kept within one turn, so the sum does not grow and lose precision on a long drive.
  wheelSpinAngle_ = std::fmod(wheelSpinAngle_ + turns * 2.0f * math::kPi, 2.0f * math::kPi);
  const math::Quaternion spin = math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, -wheelSpinAngle_);
  for (scene::Node* node : wheelSpinNodes_) {
    if (node != nullptr) node->SetRotation(spin);
  }
}

void CarVisualEntity::UpdateLights(int32_t dtMs) {
  visualBlendA_.Step(dtMs);
  const bool braking = visualBlendA_.active;
  // Braking lights the tail even with the lights off, and a wreck shows neither. The "Brake" value
  // further down follows the braking blend alone.
  const bool lit = (lightsEnabled_ || braking) && !IsWrecked();
  ModelUtils::SetMaterialFloat(model_, String("fx_lensflares"), String("backlight_uber_scale"), lit ? 1.0f : 0.0f);
  SetNodeShown(model_, brakeGlowNode_, lit);
  ModelUtils::SetMaterialFloat(model_, String("glows_back"), String("Brake"), braking ? 1.0f : 0.0f);
}

// Crashes the car or restores it, and sets all that shows it: wheels, glass, lights, effects,
// trails and collision filter. While the car is invincible a crash is ignored completely.
void CarVisualEntity::SetWrecked(bool wrecked) {
  if (wrecked) {
    if (invincible_) return;
    // An armed shield turns the crash into a spell of invincibility. SetInvincible disarms it, so
    // it absorbs one crash.
    if (shieldArmed_) {
      SetInvincible(true);
      return;
    }
    CarEntity::SetWrecked(true);
    // The pass-by whoosh of the traffic ends with the crash.
    if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->StopEvent(String(kPassBySound), 0);
  } else {
    CarEntity::SetWrecked(false);
  }
  if (wheelBones_ != nullptr) wheelBones_->SetLoose(wrecked, DrawShared);
  if (glass_ != nullptr) glass_->SetBroken(wrecked);
  ModelUtils::SetMaterialFloat(model_, String("fx_lensflares"), String("backlight_uber_scale"),
                               !wrecked && lightsEnabled_ ? 1.0f : 0.0f);
  const bool glowsShown = !wrecked || lightsEnabled_;
  SetNodeShown(model_, brakeGlowNode_, glowsShown);
  SetNodeShown(model_, frontGlowNode_, glowsShown);
  if (options_.carEffects && effects_ != nullptr) effects_->SetWrecked(wrecked);
  CarPhysicsBody* body = GetBody();
  if (wrecked) {
    // Only this car's trails: the manager's other trails belong to other cars.
    ReleaseOwnTrails(true);
    ClearLaneBlocks();
    if (body != nullptr) body->SetRayCollisionFilter(kRayGroup, kRayMaskWrecked);
  } else if (body != nullptr) {
    body->SetRayCollisionFilter(kRayGroup, kRayMaskScripted);
  }
  // A car under script control returns to driving control on a crash and on a repair alike. Its
  // filter is set last and replaces the one chosen just above.
  if (!drivingActive_) {
    SetSteerInput(0.0f);
    drivingActive_ = true;
    if (body != nullptr) body->SetRayCollisionFilter(kRayGroup, kRayMaskDriving);
  }
}

// Trails.

void CarVisualEntity::CollectTrailNodes() {
  trailStartNodes_.clear();
  trailEndNodes_.clear();
  // Drops the pointers without freeing the trails, so ReleaseOwnTrails must have run before, as it
  // has in ApplyVisualDef.
  trails_.clear();
  if (model_ == nullptr) return;
  for (const auto& pair : kTrailPairs) {
    scene::MeshSlot* start = model_->FindMeshSlot(String(pair[0]));
    scene::MeshSlot* end = model_->FindMeshSlot(String(pair[1]));
    // A pair counts only with both ends present. That keeps the two node lists the same length,
    // and trails_ is sized to match, so one index serves all three.
    if (start == nullptr || end == nullptr) continue;
    trailStartNodes_.push_back(start->GetNode());
    trailEndNodes_.push_back(end->GetNode());
  }
  trails_.assign(trailStartNodes_.size(), nullptr);
}

// Hands this car's trails back to the manager. The pointers are cleared even when the manager is
// gone, and UpdateTrails will allocate new ones if the car still draws trails.
void CarVisualEntity::ReleaseOwnTrails(bool immediate) {
  TrailMgr* manager = TrailMgr::GetInstance();
  for (TrailMgr::Trail*& trail : trails_) {
    if (trail != nullptr && manager != nullptr) manager->FreeTrail(trail, immediate ? 0 : 1);
    trail = nullptr;
  }
}

void CarVisualEntity::UpdateTrails() {
  // A paint without a trail record draws no trails at all.
  if (trailDef_ == nullptr || !trailsEnabled_) return;
  TrailMgr* manager = TrailMgr::GetInstance();
  if (manager == nullptr) return;
  for (size_t i = 0; i < trails_.size(); ++i) {
    if (trailStartNodes_[i] == nullptr) continue;
    if (trails_[i] == nullptr) {
      // A full manager leaves the pair for the next frame.
      trails_[i] = manager->AllocTrail();
      if (trails_[i] == nullptr) continue;
      trails_[i]->SetParams(trailParams_);
    }
    trails_[i]->Update(trailStartNodes_[i]->GetWorldPosition(), trailEndNodes_[i]->GetWorldPosition());
  }
}

// Render.

void CarVisualEntity::Render() {
  CarEntity::Render();
  if (model_ == nullptr) return;
  GameLevel* level = GameLevel::GetCurrent();
  // Outside a level, the current scene manager is used.
  scene::SceneMgr* scene = level != nullptr ? level->GetSceneMgr() : scene::SceneMgr::GetCurrent();
  if (scene == nullptr) return;
  if (!options_.shadowMaps) {
    // The planar shadow is drawn on its own, after what is queued so far and before the rest, so
    // that the driver's sorting cannot move its draws in among the others.
    video::Driver* driver = video::GetCurrentDriver();
    scene->Render(0);
    if (driver != nullptr) driver->FlushJobs();
    scene->AddToTag(String("shadow_plane"), model_);
    scene->Render(String("shadow_plane"));
    if (driver != nullptr) driver->FlushJobs();
  }
  scene->Add(model_);
  // A model culled as outside stops here: no shadow map, no reflection and no effects are queued
  // for it in this frame.
  if (model_->cullResult == scene::Renderable::kOutside) return;
  scene->AddToTag(String("shadowmap"), model_);
  if (reflectedModel_ != nullptr) {
    CarPlane plane;
    GetGroundPlane(&plane);
    math::Vec3 position;
    math::Quaternion rotation;
    MirrorThroughPlane(plane, GetPosition(), GetRotation(), &position, &rotation);
    // The scale of -1 completes the mirroring: MirrorThroughPlane returns a proper rotation, which
    // cannot turn the car inside out by itself. The negative scale also reverses the triangles'
    // winding.
    reflectedModel_->GetNode(0)->SetTransform(position, rotation, {1.0f, 1.0f, -1.0f});
  }
  // Without a separate reflected model the car's own model is listed under the reflection tag.
  scene->AddToTag(ReflectionTag(), reflectedModel_ != nullptr ? reflectedModel_ : model_);
  if (nitroEffects_ != nullptr) nitroEffects_->Update();
  if (options_.carEffects && effects_ != nullptr) effects_->Render();
  if (IsStuntDisplayOn() && IsPlayer()) DebugText::Draw(CurrentStuntLine(stuntSlot_).c_str(), 0.0f, 150.0f, 1.0f, 0);
}

void CarVisualEntity::OnAnimationChanged() { BindAnimation(); }

// Brings the model's player in line with the entity's animation binding. The animation is set only
// when its name differs, so repeated calls do not restart the blend.
void CarVisualEntity::BindAnimation() {
  if (model_ == nullptr) return;
  scene::AnimationPlayer* player = model_->GetPlayer();
  const String name = GetAnimationName();
  const anim::Animation* current = model_->GetAnimation();
  // An emptied binding of a model already without animation leaves the model as it is (its
  // animation was cleared with a blend of its own).
  const bool changed = name.IsEmpty() ? current != nullptr : current == nullptr || !(current->GetName() == name);
  if (changed) {
    player->loop = GetAnimationParams().loop;
    model_->SetAnimation(name.IsEmpty() ? nullptr : anim::AnimationMgr::GetInstance().Get(name), 100);
  }
  const bool active = IsAnimationActive();
  // While the entity's animation is active, its own clock supplies the frame, so the player must
  // not advance by itself. Otherwise the player runs on its own.
  player->playing = active ? 0 : 1;
  // The unsigned time is capped before the cast, since a value above INT32_MAX would come out
  // negative.
  if (active) player->SetFrame(static_cast<int32_t>(std::min<uint32_t>(GetAnimationParams().current, INT32_MAX)));
}

// Lets an animation turn the nodes but not move them: each node is reset from its record and gets
// its animated rotation back. The root and the "Car" node are left alone, and the steer bones keep
// their vertical travel.
void CarVisualEntity::ResetAnimatedPose() {
  if (model_ == nullptr) return;
  const anim::Animation* animation = model_->GetAnimation();
  if (animation == nullptr) {
    poseAnimation_ = nullptr;
    return;
  }
  const scene::AnimationPlayer* player = model_->GetPlayer();
  // With neither the player nor the entity's animation running, the pose stays as it is.
  if (player->playing == 0 && !IsAnimationActive()) return;
  static constexpr const char* kSteerBones[4] = {"bone_wheel_FR_steer", "bone_wheel_FL_steer", "bone_wheel_BR_steer",
                                                 "bone_wheel_BL_steer"};
  // Indices and starting heights are taken once per animation, on the first frame it is seen here.
  // The steer bones' travel is measured from those heights.
  if (animation != poseAnimation_) {
    poseCarIndex_ = model_->FindNodeIndex(String("Car"));
    for (size_t i = 0; i < poseSteerIndices_.size(); ++i) {
      poseSteerIndices_[i] = model_->FindNodeIndex(String(kSteerBones[i]));
      scene::Node* bone = model_->GetNode(poseSteerIndices_[i]);
      poseRestHeights_[i] = bone != nullptr ? bone->GetPosition().z : 0.0f;
    }
    poseAnimation_ = animation;
  }
  for (size_t i = 0; i < poseSteerIndices_.size(); ++i) {
    scene::Node* bone = model_->GetNode(poseSteerIndices_[i]);
    if (bone == nullptr) continue;
    const math::Quaternion rotation = bone->GetRotation();
    const float z = bone->GetPosition().z;
    // Init puts the whole node back to its record, so the rotation and height have to be saved
    // before it.
    bone->Init(bone->GetRecord());
    const math::Vec3 rest = bone->GetPosition();
    bone->SetRotation(rotation);
    // Adds the travel since the animation's start to the rest height. Starting at 0.30, now at
    // 0.35 and resting at 0.32, the bone ends at 0.32 + 0.05 = 0.37.
    bone->SetPosition({rest.x, rest.y, z - poseRestHeights_[i] + rest.z});
  }
  // Starts at 1 because node 0 is the root, which carries the car's place in the world.
  for (size_t i = 1; i < model_->GetNodeCount(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    if (index == poseCarIndex_ ||
        std::find(poseSteerIndices_.begin(), poseSteerIndices_.end(), index) != poseSteerIndices_.end()) {
      continue;
    }
    scene::Node* node = model_->GetNode(index);
    if (node == nullptr) continue;
    const math::Quaternion rotation = node->GetRotation();
    node->Init(node->GetRecord());
    node->SetRotation(rotation);
  }
}

namespace {
bool g_stuntDisplay = false;
}  // namespace

void CarVisualEntity::SetStuntDisplay(bool on) { g_stuntDisplay = on; }
bool CarVisualEntity::IsStuntDisplayOn() { return g_stuntDisplay; }

std::string CarVisualEntity::CurrentStuntLine(const StuntSlot& slot) {
  const StuntBase* stunt = slot.Get();
  if (stunt == nullptr) return "No CurrentStunt";
  return std::string("CurrentStunt: ") + StuntKindName(stunt->GetType()) + " - " + StuntPhaseName(stunt->GetState());
}

// Proxy box.

void CarVisualEntity::CreateProxyBox() {
  GameLevel* level = GameLevel::GetCurrent();
  physics::PhysicsFactory* factory = level != nullptr ? level->GetPhysicsFactory() : nullptr;
  physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
  // An existing proxy is kept, so a repeated Setup does not add a second body.
  if (factory == nullptr || world == nullptr || proxyBody_ != nullptr) return;
  math::Vec3 size;
  GetCarDimensions(&size);
  physics::ShapeDef::Box box;
  box.width = size.x;
  box.length = size.y;
  box.height = size.z;
  // The box is centred half its height above the car's origin, so its underside is level with it:
  // a height of 1.4 spans 0 to 1.4.
  box.position = {0.0f, 0.0f, size.z * 0.5f};
  proxyShapeDef_ = std::make_unique<physics::ShapeDef>();
  proxyShapeDef_->AddShape(box);
  proxyShape_ = factory->CreateShape(proxyShapeDef_.get(), 0);
  if (proxyShape_ == nullptr) return;
  proxyBody_ = factory->CreateRigidBody(proxyShape_);
  if (proxyBody_ == nullptr) return;
  proxyBody_->SetCollisionFilter(kProxyGroup, kProxyMask);
  // User data is untyped, so whoever reads it must cast back to GameEntity*. The explicit cast
  // matters because a base class can start at a different address than the car itself.
  proxyBody_->SetUserData(static_cast<GameEntity*>(this));
  proxyBody_->SetTransform(GetPosition(), GetRotation());
  world->AddObject(proxyBody_);
  proxyWorld_ = world;
  // DestroyProxyBox compares this with the current level's factory to learn whether the objects
  // still exist.
  proxyFactory_ = factory;
}

void CarVisualEntity::DestroyProxyBox() {
  if (proxyBody_ == nullptr && proxyShape_ == nullptr) return;
  // The level may have destroyed its world and factory (and their objects) already.
  GameLevel* level = GameLevel::GetCurrent();
  // Another level, or none, means the old factory took its objects with it. The pointers are then
  // only forgotten, because destroying them would touch freed memory.
  if (level == nullptr || level->GetPhysicsFactory() != proxyFactory_) {
    proxyBody_ = nullptr;
    proxyShape_ = nullptr;
    return;
  }
  if (proxyBody_ != nullptr) {
    // The order is the reverse of the creation: out of the world, then the body, then the shape
    // the body was built on.
    if (proxyBody_->GetWorld() != nullptr) proxyBody_->GetWorld()->RemoveObject(proxyBody_);
    proxyFactory_->DestroyRigidBody(proxyBody_);
  }
  if (proxyShape_ != nullptr) proxyFactory_->DestroyShape(proxyShape_);
  proxyBody_ = nullptr;
  proxyShape_ = nullptr;
}

// Ambient effects and sounds.

void CarVisualEntity::RestartAmbientEffect() {
  if (effects_ != nullptr) effects_->RestartAmbient();
}

void CarVisualEntity::StopAmbientEffects() {
  if (effects_ != nullptr) effects_->StopAmbient();
}

void CarVisualEntity::StopLoopSound() {
  if (soundSet_ != nullptr) soundSet_->StopLoops();
}

void CarVisualEntity::ResetSoundController() {
  if (soundSet_ != nullptr) soundSet_->RequestReset();
}

void CarVisualEntity::ResetSlide() { SetGrinding(false); }

void CarVisualEntity::StopEffectController() {
  if (options_.carEffects && effects_ != nullptr) effects_->StopRunning();
}

void CarVisualEntity::PlayCarSound(int32_t type) {
  if (soundSet_ != nullptr) soundSet_->PlayAmbiance(type);
}

void CarVisualEntity::SetInTunnel(bool inTunnel) {
  if (soundSet_ != nullptr) soundSet_->SetInTunnel(inTunnel);
}

void CarVisualEntity::StopAmbiance() {
  if (soundSet_ != nullptr) soundSet_->StopAmbiance();
}

void CarVisualEntity::StopDriftSound() {
  if (soundSet_ != nullptr) soundSet_->StopDrift();
}

void CarVisualEntity::StartTunnelAmbience() {
  if (options_.carEffects && effects_ != nullptr) effects_->SetAmbientBackground(kTunnelBackground);
}

void CarVisualEntity::ShowChaseEndEffect() {
  if (options_.carEffects && effects_ != nullptr) effects_->ShowChaseEnd();
}

void CarVisualEntity::SetGrinding(bool on) {
  if (options_.carEffects && effects_ != nullptr) effects_->SetGrinding(on);
}

void CarVisualEntity::NotifyAmbianceParticles(bool on, const char* name) {
  if (options_.carEffects && effects_ != nullptr) effects_->NotifyAmbianceParticles(on, name);
}

void CarVisualEntity::StopTunnelAmbience() {
  if (options_.carEffects && effects_ != nullptr) effects_->RefreshAmbient();
  // Looks the background up again after the refresh, so that leaving the tunnel brings back the
  // sound and effects of the surroundings.
  UpdateBackground();
}

void CarVisualEntity::UpdateBackground() {
  if (g_backgroundSource == nullptr) return;
  const int32_t kind = g_backgroundSource();
  // Without a sound set the new kind is not recorded either, so a later call still sees it as a
  // change.
  if (kind == backgroundType_ || soundSet_ == nullptr) return;
  if (options_.carEffects && effects_ != nullptr) effects_->SetAmbientBackground(kind);
  PlayCarSound(kind);
  backgroundType_ = kind;
  inTunnelBackground_ = kind == kTunnelBackground;
}

// Effect forwarders.

void CarVisualEntity::SetDraftingBlend(float blend) {
  if (options_.carEffects && effects_ != nullptr) effects_->SetDraftingIntensity(blend);
}

void CarVisualEntity::OnDraftingStarted(int32_t) {
  if (options_.carEffects && effects_ != nullptr) effects_->StartDrafting();
}

void CarVisualEntity::OnTakedownSide(bool show, bool left) {
  if (options_.carEffects && effects_ != nullptr) effects_->PlayTakedown(show, left);
}

void CarVisualEntity::OnNearMiss(int32_t kind, const kovo::math::Vec3& position) {
  if (!IsPlayer()) return;
  // The kinds 0 to 2 sound the sound-group entries 6 to 8.
  constexpr int32_t kFirstNearMissSound = 6;
  if (kind >= 0 && kind <= 2) {
    if (CarStuntLink* link = CarStuntLink::Get()) link->PlaySoundGroupEntry(kFirstNearMissSound + kind, position);
  }
  if (options_.carEffects && effects_ != nullptr) effects_->PlayNearMiss();
}

// Stunts.

int32_t CarVisualEntity::StuntForInitiator(int32_t type, const char* definitionName) {
  // Maps a trigger's type to a stunt kind, numbered as in StuntKindName: type 0 gives 1 (JUMP),
  // type 2 gives 4 (FLIP), and unlisted types give 9 (TUNNEL).
  switch (type) {
    case 0: return 1;
    case 1: {
      const std::string name = definitionName != nullptr ? definitionName : "";
      // Looks for "left" anywhere in the name, ignoring case: "Ramp_Left" matches at index 5 and
      // gives 2. The bound keeps four characters available, so a shorter name never enters the
      // loop. Names without it, and null, count as right.
      for (size_t i = 0; i + 4 <= name.size(); ++i) {
        if (strncasecmp(name.c_str() + i, "left", 4) == 0) return 2;
      }
      return 3;
    }
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    case 5: return 7;
    case 6: return 8;
    default: return 9;
  }
}

void CarVisualEntity::SetMotionState(int32_t state) {
  CarEntity::SetMotionState(state);
  // The state number also selects the stunt. What the new stunt reads from the slot's record
  // therefore has to be written before this method is called, as EnterQteState does.
  stuntSlot_.Replace(state, this);
}

void CarVisualEntity::SetStuntPathPoint(const math::Vec3& point, float squaredTriggerDistance) {
  stuntSlot_.GetRecord().target = point;
  // The distance is stored squared, so BlendStuntRotation can compare it with a dot product
  // without a square root.
  squaredTriggerDistance_ = squaredTriggerDistance;
}

// Rates where the jump began relative to the target and derives a tilt from it. The ratio t is the
// squared distance divided by the squared trigger distance. Between the two percentages, ends
// included, the phase is 1 without tilt. Below them the phase is 3 and uses second, above them it
// is 2 and uses first.
int32_t CarVisualEntity::BlendStuntRotation(const math::Vec3& first, const math::Vec3& second) {
  const math::Vec3 d = stuntSlot_.GetRecord().target - GetStateChangePosition();
  const float squared = math::Dot(d, d);
  // A cleared trigger distance gives no ratio: the car is taken as inside the window.
  const float t = squaredTriggerDistance_ > 0.0f ? squared / squaredTriggerDistance_ : std::nanf("");
  const float after = Global("AfterJumpPercentage", 0.2f);
  const float before = Global("BeforeJumpPercentage", 0.8f);
  const float afterError = Global("AfterMinError", 0.0f);
  const float beforeError = Global("BeforeMinError", 0.0f);
  int32_t phase = 1;
  math::Vec3 offset;
  if (!std::isfinite(t) || (t >= after && t <= before)) {
    phase = 1;
  } else if (t < after) {
    phase = 3;
    // Grows from 0 at the window's edge to 1 at the target. With after = 0.2 and t = 0.05, k is
    // 0.75, and a minimum error of 0.1 makes the share of second 0.1 + 0.75 * 0.9 = 0.775.
    const float k = after > 0.0f ? 1.0f - t / after : 0.0f;
    offset = second * afterError + (second * k) * (1.0f - afterError);
  } else {
    phase = 2;
    // The same on the far side: with before = 0.8 and t = 0.9, k is 1 - 0.1 / 0.2 = 0.5. A limit
    // of 1 or more leaves no range to divide by, so k is then 1.
    const float k = before < 1.0f ? 1.0f - (1.0f - t) / (1.0f - before) : 1.0f;
    offset = first * beforeError + (first * k) * (1.0f - beforeError);
  }
  // Degrees to radians, so first and second are given in degrees: 90 becomes about 1.571.
  offset = offset * 0.017453292f;
  // The stunt kind drops one component of the tilt; a flip keeps all three.
  switch (GetMotionState()) {
    case 2: case 3: case 5: case 6: offset.y = 0.0f; break;
    case 7: case 8: offset.z = 0.0f; break;
    default: break;
  }
  stuntRotation_ = offset;
  // StartLandingEffects reads this later and raises no smoke for phase 1.
  blendPhase_ = phase;
  // The stunts fly with the record's tilt and report its rating.
  stuntSlot_.GetRecord().rotationOffset = offset;
  stuntSlot_.GetRecord().rating = phase;
  return phase;
}

void CarVisualEntity::ClearStuntMotion() { stuntRotation_ = {}; }

void CarVisualEntity::ClearStuntPath() {
  stuntSlot_.GetRecord().target = {};
  squaredTriggerDistance_ = 0.0f;
  triggerInitiator_ = nullptr;
  SetStateC(0);
}

void CarVisualEntity::EnterQteState(int32_t mode, float a, float b) {
  // Already in the skate jump: a second call must not overwrite the start values saved below.
  if (GetMotionState() == 12) return;
  ClearStuntPath();
  ClearStuntMotion();
  GetLinearVelocity(&stuntStartVelocity_);
  stuntStartRotation_ = GetRotation();
  stuntStartPosition_ = stuntSlot_.GetRecord().target;
  stuntBlend_ = kovo::SmoothedFloat(0.0f, 300);
  stuntBlend_.SetTarget(1.0f);
  qteMode_ = static_cast<uint8_t>(mode);
  if (mode == 1) {
    qteA_ = a;
    qteB_ = b;
  }
  // The skate jump the motion state starts flies the script's height and distance from the record.
  StuntRecord& record = stuntSlot_.GetRecord();
  // Written in every mode, so a custom jump from an earlier call does not leak into this one. The
  // height and distance are replaced only in mode 1.
  record.customJump = mode == 1;
  if (mode == 1) {
    record.customHeight = a;
    record.customDistance = b;
  }
  SetMotionState(12);
  // ClearStuntPath above reset this state to 0, so it has to be set after it.
  SetStateC(1);
  SetStateB(1);
  if (IsPlayer()) {
    if (CarRaceLink* link = CarRaceLink::Get()) link->StartCameraShake(0.5f, 10.0f, 1.0f, 25.0f, 2000);
  }
}

void CarVisualEntity::ShowQtePrompt() {
  qtePromptShown_ = true;
  if (CarStuntLink* link = CarStuntLink::Get()) link->ShowQtePrompt("STR_QTE_PREPARE");
}

void CarVisualEntity::HideQtePrompt() {
  qtePromptDone_ = true;
  if (CarStuntLink* link = CarStuntLink::Get()) {
    link->HideQtePrompt();
    // The first argument is the speed ratio, as in SetInvincible. A ratio of 1 ends the slowdown
    // around the prompt.
    link->StartSlowMotion(1.0f, 500, -1);
  }
}

// Ends a stunt without any landing: the path is forgotten, the motion state returns to 0 and the
// player's control and driving filter come back.
void CarVisualEntity::CancelStunt() {
  ClearStuntPath();
  SetMotionState(0);
  SetSteerInput(0.0f);
  drivingActive_ = true;
  if (CarPhysicsBody* body = GetBody()) body->SetRayCollisionFilter(kRayGroup, kRayMaskDriving);
}

void CarVisualEntity::StartLandingEffects() {
  if (IsWrecked() || blendPhase_ == 1 || !options_.carEffects || effects_ == nullptr) return;
  effects_->StartLandingSmoke();
}

void CarVisualEntity::OnLandedOnTraffic(bool roof) {
  // Read before the state changes below, so the landing works with the speed the car arrived with.
  math::Vec3 v;
  GetLinearVelocity(&v);
  SetSteerInput(0.0f);
  drivingActive_ = true;
  if (CarPhysicsBody* body = GetBody()) body->SetRayCollisionFilter(kRayGroup, kRayMaskDriving);
  SetMotionState(0);
  SetStateC(0);
  SetStateB(0);
  stuntSlot_.GetRecord().target = {};
  if (physics::PhysicsRigidBody* rigid = GetRigidBody()) {
    // Horizontal speed is kept, while the fall and any spin from the stunt are dropped, so the car
    // drives on from where it landed.
    rigid->SetLinearVelocity({v.x, v.y, 0.0f});
    rigid->SetAngularVelocity({0.0f, 0.0f, 0.0f});
  }
  StartLandingEffects();
  CarRaceLink* link = CarRaceLink::Get();
  if (roof && link != nullptr) link->PlayVoice("roof");
  ClearStuntMotion();
  if (IsPlayer() && link != nullptr) link->StartCameraShake(1.0f, 5.0f, -10.0f, 10.0f, 600);
  if (CarStuntLink* stunts = CarStuntLink::Get()) stunts->OnCarLanded(this);
}

void CarVisualEntity::StartInvincibilityFor(float seconds) {
  // The negated test also turns away a duration that is not a number.
  if (!(seconds > 0.0f)) return;
  SetInvincible(true);
  // Must follow SetInvincible, which resets the duration to 0. A duration of 0 means that the race
  // parameter applies.
  invincibilityDurationMs_ = seconds * 1000.0f;
}

void CarVisualEntity::SetInvincible(bool on) {
  invincible_ = on;
  invincibilityDurationMs_ = 0.0f;
  // Any positive count makes the next UpdateInvincibility report to the HUD at once. One below
  // INT32_MAX leaves room for the increment made there.
  hudCounter_ = 0x7FFFFFFE;
  invincibilityTimerMs_ = 0;
  if (options_.carEffects && effects_ != nullptr && !(on && options_.hdr)) effects_->StartInvincibility();
  CarStuntLink* stunts = CarStuntLink::Get();
  if (stunts != nullptr) stunts->OnHudInvincibility(on);
  if (!on) return;
  shieldArmed_ = false;
  if (stunts != nullptr) {
    stunts->PlayInvincibilitySound();
    // The HDR option uses fixed slow-motion figures. Otherwise they come from the race parameters,
    // whose fallback ratio of 1 means no slowdown.
    if (options_.hdr) {
      stunts->StartSlowMotion(0.15f, 0, 800);
    } else {
      stunts->StartSlowMotion(Global("InvincibilitySlomoRatio", 1.0f),
                              static_cast<int32_t>(Global("InvincibilitySlomoDelay", 0.0f)),
                              static_cast<int32_t>(Global("InvincibilitySlomoDuration", 0.0f)));
    }
  }
}

void CarVisualEntity::UpdateInvincibility(int32_t dtMs) {
  if (!invincible_) return;
  invincibilityTimerMs_ += dtMs;
  // With no duration of its own and no race parameter the limit is 0, so the first step with
  // elapsed time ends the invincibility.
  const float duration = invincibilityDurationMs_ > 0.0f ? invincibilityDurationMs_ : Global("InvincibilityDuration", 0.0f);
  if (static_cast<float>(invincibilityTimerMs_) > duration) {
    SetInvincible(false);
    return;
  }
  const int32_t before = hudCounter_;
  ++hudCounter_;
  // Reports on every second update: a count of 0 only rises to 1, and the following update finds
  // 1, reports and resets it to 0.
  if (before > 0) {
    hudCounter_ = 0;
    // The share of time left, from 1 down to 0: after 750 of 3000 ms it is 0.75.
    const float ratio = duration > 0.0f ? std::clamp(1.0f - static_cast<float>(invincibilityTimerMs_) / duration, 0.0f, 1.0f)
                                        : 0.0f;
    if (CarStuntLink* stunts = CarStuntLink::Get()) stunts->OnHudInvincibilityRatio(ratio);
  }
}

const char* CarVisualEntity::StuntKindName(int32_t kind) {
  static constexpr const char* kNames[16] = {"NONE",         "JUMP",          "BARRELROLL_LEFT",  "BARRELROLL_RIGHT",
                                             "FLIP",         "TWISTER_LEFT",  "TWISTER_RIGHT",    "THREESIXTY_LEFT",
                                             "THREESIXTY_RIGHT", "TUNNEL",    "SLIDE",            "TWO_WHEELS",
                                             "SKATE_JUMP",   "SPLINE",        "WRONG_JUMP",       "WAITING_SWIPE"};
  // Kinds outside 0 to 15 give an empty string, never null, so the result can be appended
  // directly.
  return kind >= 0 && kind < 16 ? kNames[kind] : "";
}

// The ratings of BlendStuntRotation are a separate numbering from these phases, although both use
// 1 to 3.
const char* CarVisualEntity::StuntPhaseName(int32_t phase) {
  static constexpr const char* kNames[4] = {"UNKNOWN", "BEGIN_STUNT", "UPDATING_STUNT", "ENDING_STUNT"};
  return phase >= 0 && phase < 4 ? kNames[phase] : "";
}

namespace {

// The rotation whose rows are a, b and c; previous when a row came from a cross product too short
// to give a direction.
math::Quaternion FrameOrPrevious(const math::Vec3& a, const math::Vec3& b, const math::Vec3& c, float shortest,
                                 const math::Quaternion& previous) {
  // The negation also catches a length that is not a number, so a broken direction keeps the
  // previous rotation.
  if (!(shortest > math::kFloatEpsilon)) return previous;
  const float rows[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
  return math::Quaternion::FromMatrix(rows);
}

}  // namespace

// Builds a frame from the direction and the world's up axis. For a direction of (0, 1, 0) the rows
// are (-1, 0, 0), (0, -1, 0) and (0, 0, 1). A vertical direction is parallel to up, the cross
// product vanishes, and previous is returned.
math::Quaternion CarVisualEntity::RailOrientation(const math::Vec3& direction, const math::Quaternion& previous) {
  const math::Vec3 d = direction.Normalized();
  const math::Vec3 right = math::Cross({0.0f, 0.0f, 1.0f}, d);
  const float length = right.Length();
  const math::Vec3 r = length > math::kFloatEpsilon ? right * (1.0f / length) : right;
  return FrameOrPrevious(r, -d, math::Cross(d, r), length, previous);
}

// Built like RailOrientation, but with the camera's up vector in place of the world's. The frame
// keeps its second row on the axis and turns around it with the camera. When the axis runs along
// cameraUp there is no side direction and previous is kept.
math::Quaternion CarVisualEntity::FaceCamera(const math::Vec3& axis, const math::Vec3& cameraUp,
                                             const math::Quaternion& previous) {
  const math::Vec3 d = axis.Normalized();
  const math::Vec3 side = math::Cross(cameraUp, d);
  const float length = side.Length();
  const math::Vec3 x = length > math::kFloatEpsilon ? side * (1.0f / length) : side;
  return FrameOrPrevious(x, -d, math::Cross(d, x).Normalized(), length, previous);
}

}  // namespace kovo::cars
