/*
 * Edits the materials and nodes of model instances: writes float shader parameters, turns blending
 * on, rebinds reflection textures, copies one model's look onto a new instance and resets a pose.
 * Parameters can be written in two ways: CollectParameterSlots finds the places once and
 * SetParameterSlots then writes them without a name lookup, while SetMaterialFloat searches by
 * name on each call. The functions share no mutable state, and those that edit a given model do
 * nothing when it is null.
 */
#include "game/app/model_utils.h"

#include <strings.h>

#include <algorithm>

#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/video/material.h"
#include "engine/video/shader_parameter.h"
#include "libs/orlet/entity.h"

namespace ModelUtils {
namespace {

// The special effect materials keep their own blending.
constexpr const char* kFxMaterials[] = {"shadowPlane", "rfx_day", "rfx_night", "rfx_night_additive", "fx_lensflares"};

bool IsFxMaterial(const kovo::String& name) {
  for (const char* fx : kFxMaterials) {
    if (strcasecmp(name.c_str(), fx) == 0) return true;
  }
  return false;
}

}  // namespace

int32_t CollectParameterSlots(kovo::scene::Model* model, const kovo::String& name,
                              std::vector<MaterialParameterSlot>& slots) {
  // The vector is not cleared, so slots collected from several models or names can be gathered in
  // one list.
  if (model == nullptr) return 0;
  int32_t passCount = 0;
  for (size_t m = 0; m < model->GetMaterialCount(); ++m) {
    kovo::video::Material* material = model->GetMaterialPtr(m);
    passCount = static_cast<int32_t>(material->GetPassCount());
    for (int32_t pass = 0; pass < passCount; ++pass) {
      const int32_t index = material->FindParameter(static_cast<uint32_t>(pass), name);
      // The slot keeps a bare pointer and two indices, so it is usable only while that material
      // lives and its passes and parameters keep their places. A pass without the parameter adds
      // no slot.
      if (index >= 0) slots.push_back({material, pass, index});
    }
  }
  return passCount;
}

namespace {

kovo::video::ShaderParameter FloatParameter(float value) {
  kovo::video::ShaderParameter parameter(kovo::video::kUniformFloat, 1, nullptr);
  parameter.SetFloats(0, &value, 1);
  return parameter;
}

}  // namespace

void SetParameterSlots(const std::vector<MaterialParameterSlot>& slots, float value) {
  const kovo::video::ShaderParameter parameter = FloatParameter(value);
  for (const MaterialParameterSlot& slot : slots) {
    slot.material->SetParameterAt(static_cast<uint32_t>(slot.pass), slot.index, parameter);
  }
}

bool SetMaterialFloat(kovo::scene::Model* model, const kovo::String& material, const kovo::String& name, float value) {
  if (model == nullptr) return false;
  const int32_t index = model->FindMaterialIndex(material);
  if (index < 0) return false;
  kovo::video::Material& target = model->GetMaterialForWrite(static_cast<size_t>(index));
  // True tells that the material was found, not that a value was written: one without passes has
  // no pass 0 to write to.
  if (target.GetPassCount() == 0) return true;
  target.SetParameter(0, name, FloatParameter(value));
  return true;
}

void BlendDefaultTagPasses(kovo::video::Material& material) {
  for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
    if ((material.GetPass(pass).tagMask & 1u) == 0) continue;
    kovo::video::RenderState& state = material.EditRenderState(pass);
    // Keeps bits 1 to 3, sets bit 0 and clears the upper four bits: 0xF4 becomes 0x05.
    state.flags = static_cast<uint8_t>((state.flags & 0x0E) | 1);
  }
}

int32_t MarkMeshPassesSkippingFx(kovo::scene::Model* model) {
  if (model == nullptr) return 0;
  const size_t count = model->GetMaterialCount();
  for (size_t m = 0; m < count; ++m) {
    // The name is tested on the record first, so write access is requested only for materials
    // outside the effect list. Skipped materials still count in the result.
    if (IsFxMaterial(model->GetMaterialRecord(m).name)) continue;
    BlendDefaultTagPasses(model->GetMaterialForWrite(m));
  }
  return static_cast<int32_t>(count);
}

int32_t BindParaboloidReflection(kovo::scene::Model* model, const kovo::video::TexturePtr& texture) {
  if (model == nullptr) return 0;
  static const kovo::String kReflectionMap("reflectionMap");
  static const kovo::String kParaboloid("samplerParaboloidReflection");
  const size_t count = model->GetMaterialCount();
  for (size_t m = 0; m < count; ++m) {
    kovo::video::Material* material = model->GetMaterialPtr(m);
    // The sampler lookups address pass 0, so a material without passes is stepped over, though it
    // still counts in the result.
    if (material->GetPassCount() == 0) continue;
    kovo::video::SamplerBinding* sampler = material->GetSampler(0, kReflectionMap);
    if (sampler == nullptr) sampler = material->GetSampler(0, kParaboloid);
    if (sampler != nullptr) sampler->texture = texture;
  }
  return static_cast<int32_t>(count);
}

kovo::scene::Model* CloneModel(const kovo::String& modelName, const kovo::scene::Model* source) {
  if (modelName.IsEmpty()) return nullptr;
  kovo::scene::Model* clone = kovo::scene::ModelMgr::GetInstance().Create(modelName);
  // Without a source the new instance returns here, so its applyAtRender keeps the value Create
  // gave it.
  if (clone == nullptr || source == nullptr) return clone;
  // Another file's instance may hold fewer materials: only those both have are copied.
  const size_t count = std::min(clone->GetMaterialCount(), source->GetMaterialCount());
  for (size_t i = 0; i < count; ++i) clone->SetMaterial(i, source->GetMaterial(i));
  if (source->GetAnimation() != nullptr) clone->SetAnimation(source->GetAnimation(), 100);
  clone->applyAtRender = 2;
  return clone;
}

kovo::scene::Model* CreateRecordModel(const kovo::String& modelName, const kovo::scene::Model* recordModel) {
  return CloneModel(modelName, recordModel);
}

void SyncEntityToCarNode(orlet::Entity* entity, kovo::scene::Model* model) {
  if (model == nullptr) return;
  static const kovo::String kCar("Car");
  // The world pose has to be read before the reset below: Init puts the nodes back to their
  // records, and the place the animation had brought the car to would be lost.
  kovo::scene::Node* car = model->FindNode(kCar);
  kovo::math::Vec3 position;
  kovo::math::Quaternion rotation;
  if (car != nullptr) {
    position = car->GetWorldPosition();
    rotation = car->GetWorldRotation();
  }
  model->SetAnimation(nullptr, 100);
  for (size_t i = 0; i < model->GetNodeCount(); ++i) {
    kovo::scene::Node* node = model->GetNode(static_cast<int32_t>(i));
    if (node != nullptr) node->Init(node->GetRecord());
  }
  // The pose was filled in only if the node was found, so without it the entity must not be moved.
  if (car != nullptr && entity != nullptr) entity->SetPositionRotation(position, rotation);
}

}  // namespace ModelUtils
