/*
 * Turns a trail record into the parameter block the trail manager takes. Init copies the record's
 * numbers, switches and colours into values_, Start adds the material by looking up another record
 * in the database, and ToTrailParams copies values_ into the block without reading the record
 * again. A block built before Start has run therefore carries the default material, and a record
 * changed after Init has no effect on later blocks.
 */
#include "game/level/trail_def.h"

#include <bit>
#include <cmath>

#include "engine/core/log.h"
#include "game/level/material_entity.h"
#include "libs/orlet/database.h"

namespace {

// These strings are the keys handed to the parameter getters, so their exact spelling decides
// which parameter is read. GetNames builds the set once, on its first call, and every definition
// shares it.
struct Names {
  kovo::String colour1{"Color1"}, colour2{"Color2"}, startFadeLength{"StartFadeLength"};
  kovo::String lengthReductionSpeed{"LengthReductionSpeed"}, redFadeSpeed{"RedFadeSpeed"};
  kovo::String greenFadeSpeed{"GreenFadeSpeed"}, blueFadeSpeed{"BlueFadeSpeed"}, alphaFadeSpeed{"AlphaFadeSpeed"};
  kovo::String textureLoop{"TextureLoop"}, loopLength{"LoopLength"}, widthMultiplier{"widhtMult"};
  kovo::String enableForce{"enableForce"}, forceSpeed{"forceSpeed"}, twistSpeed{"twistSpeed"};
  kovo::String spreadSpeed{"spreadSpeed"}, material{"Material"};
};
const Names& GetNames() {
  static const Names names;
  return names;
}

void ReadColour(const orlet::DataEntity& record, const kovo::String& name, uint32_t& out) {
  orlet::Vec4 rgba{};
  // The target is written only when the read succeeds; otherwise the colour keeps its default,
  // opaque white.
  if (record.GetParamVec4(name, rgba)) out = TrailDef::PackColour(rgba);
}

}  // namespace

uint8_t TrailDef::ColourChannel(float value) {
  if (!(value > 0.0f)) return 0;  // NaN too
  // Converting a float that does not fit the target integer type is undefined in C++, so both ends
  // are cut off before the cast. Fractions are dropped, not rounded: 254.9 gives 254.
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

uint32_t TrailDef::PackColour(const std::array<float, 4>& rgba) {
  // Each channel is widened to 32 unsigned bits before its shift; a plain uint8_t would promote to
  // signed int, and an alpha of 128 or more would reach the sign bit. Example: red 255, green
  // 127.9, blue -3, alpha 255 packs to 0xFFFF7F00.
  return uint32_t{ColourChannel(rgba[3])} << 24 | uint32_t{ColourChannel(rgba[0])} << 16 |
         uint32_t{ColourChannel(rgba[1])} << 8 | uint32_t{ColourChannel(rgba[2])};
}

void TrailDef::Init() {
  GameEntity::Init();
  const Names& n = GetNames();
  ReadColour(*this, n.colour1, values_.colour1);
  ReadColour(*this, n.colour2, values_.colour2);
  GetParamFloat(n.startFadeLength, values_.secondFadeLength);
  GetParamFloat(n.startFadeLength, values_.startFadeLength);
  GetParamFloat(n.lengthReductionSpeed, values_.lengthReductionSpeed);
  GetParamFloat(n.redFadeSpeed, values_.redFadeSpeed);
  GetParamFloat(n.greenFadeSpeed, values_.greenFadeSpeed);
  GetParamFloat(n.blueFadeSpeed, values_.blueFadeSpeed);
  GetParamFloat(n.alphaFadeSpeed, values_.alphaFadeSpeed);
  GetParamBool(n.textureLoop, values_.textureLoop);
  // Depends on the line above: the length is read only for a looping texture and otherwise stays
  // 0.
  if (values_.textureLoop) GetParamFloat(n.loopLength, values_.loopLength);
  GetParamFloat(n.widthMultiplier, values_.widthMultiplier);
  values_.reserved[0] = values_.reserved[1] = 0.0f;
  GetParamBool(n.enableForce, values_.forceEnabled);
  GetParamFloat(n.forceSpeed, values_.forceSpeed);
  GetParamFloat(n.twistSpeed, values_.twistSpeed);
  GetParamFloat(n.spreadSpeed, values_.spreadSpeed);
  using kovo::math::Quaternion;
  // Uses the rotation the entity has at this moment; turning the entity later does not update the
  // stored direction. With no rotation the result is (0, 1, 0).
  values_.forceDirection = Quaternion::Rotate(Quaternion::Inverse(GetRotation()), kovo::math::Vec3(0.0f, 1.0f, 0.0f));
}

void TrailDef::Start() {
  GameEntity::Start();
  orlet::Path path;
  if (!GetParamPath(GetNames().material, path)) return;
  orlet::Database* database = orlet::Database::GetInstance();
  MaterialEntity* record = kovo::TypeCast<MaterialEntity>(database != nullptr ? database->FindEntityByPath(path) : nullptr);
  if (record == nullptr) {
    kovo::log::Print("%s: Material is not a material record; the trail has no material", GetName().c_str());
    return;
  }
  if (!record->ArePassesLoaded()) record->LoadPasses();
  values_.material = record->GetMaterial();
}

kovo::TrailMgr::TrailParams TrailDef::ToTrailParams() const {
  kovo::TrailMgr::TrailParams params;
  params.colourA = values_.colour1;
  params.colourB = values_.colour2;
  params.fadeRed = values_.redFadeSpeed;
  params.fadeGreen = values_.greenFadeSpeed;
  params.fadeBlue = values_.blueFadeSpeed;
  params.fadeAlpha = values_.alphaFadeSpeed;
  params.retractSpeed = values_.lengthReductionSpeed;
  // The trail takes the words at these positions as its widening and narrowing times (both 0:
  // full width at once, never narrowed) and keeps the two fade lengths as its reserved words.
  params.expandTime = std::bit_cast<uint32_t>(values_.reserved[0]);
  params.shrinkTime = std::bit_cast<uint32_t>(values_.reserved[1]);
  // bit_cast carries the float's bit pattern over unchanged and does not convert the number: a
  // length of 1.0 is stored as 0x3F800000, not as 1.
  params.reserved[0] = std::bit_cast<uint32_t>(values_.secondFadeLength);
  params.reserved[1] = std::bit_cast<uint32_t>(values_.startFadeLength);
  params.edgeFactor = values_.widthMultiplier;
  params.material = values_.material;
  params.layer = values_.layer;
  params.fixedTextureLength = values_.textureLoop;
  params.textureLength = values_.loopLength;
  params.twist = values_.forceEnabled;
  params.driftSpeed = values_.forceSpeed;
  params.spinRate = values_.twistSpeed;
  params.wideningRate = values_.spreadSpeed;
  params.axis = values_.forceDirection;
  return params;
}
