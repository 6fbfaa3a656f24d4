/*
 * Turns a paint record's parameters into the fields the car's model is built from. Init reads the
 * whole record through ReadParams, while later edits reach OnParamChanged by name and re-read just
 * the matching field or list. Both paths share the two material readers, which fetch their
 * multi-material switch again on every call, so a change of the switch alone rebuilds the list.
 * GetPaintColor works on the finished material list and loads the material's passes if that has
 * not happened yet.
 */
#include "game/cars/car_visual_def.h"

#include <cstring>
#include <string_view>

#include "game/level/material_entity.h"
#include "game/app/camel_case_id.h"
#include "libs/orlet/database.h"

namespace kovo::cars {

namespace {
// Indexed like lodScreenSize, so one loop index pairs a parameter name with its value.
constexpr const char* kLodNames[4] = {"LOD1ScreenSize", "LOD2ScreenSize", "LOD3ScreenSize", "LOD4ScreenSize"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int32_t ListMode(bool multiMaterials) { return multiMaterials ? 1 : 0; }
}  // namespace

void CarVisualDef::Init() {
  CarRecordBase::Init();
  ReadParams(*this);
}

void CarVisualDef::ReadMaterials(const orlet::DataEntity& record) {
  bool multi = false;
  record.GetParamBool("UseMultiMaterials", multi);
  // The list is emptied before reading, so a re-read starts afresh instead of from the earlier
  // materials.
  materials.clear();
  ReadMaterialsParam(record, materials, "Materials", ListMode(multi));
}

void CarVisualDef::ReadReflectedMaterials(const orlet::DataEntity& record) {
  bool multi = false;
  record.GetParamBool("ReflectedUseMultiMaterials", multi);
  reflectedMaterials.clear();
  ReadMaterialsParam(record, reflectedMaterials, "ReflectedMaterials", ListMode(multi));
}

void CarVisualDef::ReadParams(const orlet::DataEntity& record) {
  record.GetParamString("Model", model);
  secondModel = model;
  ReadMaterials(record);
  ghostMaterials.clear();
  // Ghost materials are optional and follow the same "UseMultiMaterials" switch as the normal
  // list.
  if (record.FindParam("GhostMaterials") != nullptr) {
    bool multi = false;
    record.GetParamBool("UseMultiMaterials", multi);
    ReadMaterialsParam(record, ghostMaterials, "GhostMaterials", ListMode(multi));
  }
  record.GetParamString("ReflectedModel", reflectedModel);
  // The reflected materials matter only together with a reflected model, so without a model name
  // they are not read here.
  if (!reflectedModel.IsEmpty()) ReadReflectedMaterials(record);
  overrideLODs = false;
  record.GetParamBool("OverrideLODs", overrideLODs);
  for (int i = 0; i < 4; ++i) record.GetParamFloat(kLodNames[i], lodScreenSize[i]);
  record.GetParamString("ColorCategory", colorCategory);
  colorCategory = String(kovo::ToCamelCaseId(colorCategory.View()));
  record.GetParamPath("FrontLights", frontLights);
  record.GetParamPath("BackLights", backLights);
  trailData = nullptr;
  orlet::Path trail;
  orlet::Database* database = orlet::Database::GetInstance();
  // Without a path or a database the pointer stays null, and the car's visual entity then draws no
  // trails.
  if (record.GetParamPath("TrailData", trail) && database != nullptr) trailData = database->FindEntityByPath(trail);
  record.GetParamBool("OverwriteRGBColor", overwriteRGBColor);
  record.GetParamVec3("OverwrittenRGBColor", overwrittenRGBColor);
}

void CarVisualDef::OnParamChanged(const String& name) {
  const std::string_view n = name.View();
  if (EqualsNoCase(n, "Model")) {
    GetParamString("Model", model);
  } else if (EqualsNoCase(n, "UseMultiMaterials") || EqualsNoCase(n, "Materials")) {
    ReadMaterials(*this);
  } else if (EqualsNoCase(n, "ReflectedModel")) {
    GetParamString("ReflectedModel", reflectedModel);
  } else if (EqualsNoCase(n, "ReflectedUseMultiMaterials") || EqualsNoCase(n, "ReflectedMaterials")) {
    ReadReflectedMaterials(*this);
  } else if (EqualsNoCase(n, "OverrideLODs")) {
    GetParamBool("OverrideLODs", overrideLODs);
  } else if (EqualsNoCase(n, "OverwriteRGBColor")) {
    GetParamBool("OverwriteRGBColor", overwriteRGBColor);
  } else if (EqualsNoCase(n, "OverwrittenRGBColor")) {
    GetParamVec3("OverwrittenRGBColor", overwrittenRGBColor);
  } else {
    for (int i = 0; i < 4; ++i) {
      if (EqualsNoCase(n, kLodNames[i])) GetParamFloat(kLodNames[i], lodScreenSize[i]);
    }
  }
}

math::Vec3 CarVisualDef::GetPaintColor() const {
  if (overwriteRGBColor) return overwrittenRGBColor;
  for (const MaterialSlot& slot : materials) {
    // The first "exterior" slot decides: every path below returns, so later slots of that name are
    // not looked at.
    if (slot.first != "exterior") continue;
    // An unresolved material path or a material without the parameter has no colour.
    MaterialEntity* material = slot.second;
    if (material == nullptr) return math::Vec3::Zero;
    if (!material->ArePassesLoaded()) material->LoadPasses();
    const video::Material& look = material->GetMaterial();
    if (look.GetPassCount() == 0) return math::Vec3::Zero;
    const int32_t index = look.FindParameter(0, "paintColor");
    const video::ShaderParameter value = look.GetParameterValue(0, index);
    // Three floats need 12 bytes. A wider value, such as four floats, passes too and its remainder
    // is ignored.
    if (value.GetData() == nullptr || value.GetByteSize() < 3 * sizeof(float)) return math::Vec3::Zero;
    float rgb[3];
    std::memcpy(rgb, value.GetData(), sizeof(rgb));
    return {rgb[0], rgb[1], rgb[2]};
  }
  return math::Vec3::Zero;
}

}  // namespace kovo::cars
