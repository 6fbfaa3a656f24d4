#pragma once

// Small helpers the car, chunk and gameplay code use on model instances and their materials.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/texture.h"

namespace kovo::scene {
class Model;
}
namespace kovo::video {
class Material;
}
namespace orlet {
class Entity;
}

namespace ModelUtils {

// One place where a named shader parameter lives in a model's materials.
struct MaterialParameterSlot {
  kovo::video::Material* material = nullptr;
  int32_t pass = 0;
  int32_t index = 0;
};

// Appends every pass's parameter of that name, material by material; answers the pass count of
// the last material (0 for a null model or one without materials).
int32_t CollectParameterSlots(kovo::scene::Model* model, const kovo::String& name,
                              std::vector<MaterialParameterSlot>& slots);
// Writes one float to every collected slot.
void SetParameterSlots(const std::vector<MaterialParameterSlot>& slots, float value);
// Sets a pass-0 float parameter of the model's material of that name; false without such a
// material.
bool SetMaterialFloat(kovo::scene::Model* model, const kovo::String& material, const kovo::String& name, float value);
// Turns blending on for every pass of the material drawn in the default tag.
void BlendDefaultTagPasses(kovo::video::Material& material);
// Turns blending on for every pass drawn in the default tag, except the materials of the special
// effects ("shadowPlane", "rfx_day", "rfx_night", "rfx_night_additive", "fx_lensflares", case
// ignored); answers the number of materials.
int32_t MarkMeshPassesSkippingFx(kovo::scene::Model* model);
// Binds texture to every material's first-pass "reflectionMap" (else
// "samplerParaboloidReflection") sampler; answers the number of materials (0 for a null model).
int32_t BindParaboloidReflection(kovo::scene::Model* model, const kovo::video::TexturePtr& texture);
// A new instance of a model file (owned by the caller, released to the model manager), made to
// look like source: source's materials copied in by index, its current animation started with a
// 100 ms blend, and the animation applied by the owner when it draws. Null when the file cannot
// be made; a null source gives the file's own look.
kovo::scene::Model* CloneModel(const kovo::String& modelName, const kovo::scene::Model* source);
// The same for a level record: the record's model file, materials and animation.
kovo::scene::Model* CreateRecordModel(const kovo::String& modelName, const kovo::scene::Model* recordModel);
// Moves the entity to the model's "Car" node and puts the model back into its base pose; a model
// without that node leaves the entity where it is (the pose is still reset).
void SyncEntityToCarNode(orlet::Entity* entity, kovo::scene::Model* model);

}  // namespace ModelUtils
