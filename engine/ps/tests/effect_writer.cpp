/*
 * Turns plain records into the bytes of an effect file and loads such bytes back as a particle
 * system. Each influence factory packs its tag and fields up front, so WriteEffect can append any
 * kind without knowing its layout. The format is positional: a version and an emitter count, then
 * for each emitter its definition, shape and influences, so the order of the writes is the format
 * itself. Values go out unchecked, which lets a test describe a malformed file.
 */
#include "engine/ps/tests/effect_writer.h"

#include "engine/stream/memory_stream.h"

namespace ps::test {

InfluenceRecord InfluenceRecord::Gravity(float strength) {
  InfluenceRecord s;
  s.tag = 'g';
  s.fields.F32(strength);
  return s;
}

InfluenceRecord InfluenceRecord::Wind(float strength) {
  InfluenceRecord s;
  s.tag = 'w';
  s.fields.F32(strength);
  return s;
}

InfluenceRecord InfluenceRecord::Force(const float rotation[4], float strength) {
  InfluenceRecord s;
  s.tag = 'f';
  for (int i = 0; i < 4; ++i) s.fields.F32(rotation[i]);
  s.fields.F32(strength);
  return s;
}

InfluenceRecord InfluenceRecord::Magnet(float x, float y, float z, float strength, float limit) {
  InfluenceRecord s;
  s.tag = 'm';
  s.fields.F32(x);
  s.fields.F32(y);
  s.fields.F32(z);
  s.fields.F32(strength);
  s.fields.F32(limit);
  return s;
}

// Brownian(2, 3, 10, 20) loads back with maxStrength 3 and maxInterval 20, so b and d are the
// upper bounds. The two floats must precede the two integers.
InfluenceRecord InfluenceRecord::Brownian(float a, float b, uint32_t c, uint32_t d) {
  InfluenceRecord s;
  s.tag = 'b';
  s.fields.F32(a);
  s.fields.F32(b);
  s.fields.U32(c);
  s.fields.U32(d);
  return s;
}

namespace {

void WriteDef(Bytes& out, const DefinitionRecord& d) {
  out.U8(d.localSpace);
  out.F32(d.angleA);
  out.F32(d.angleB);
  out.U8(d.randomSpinSign);
  out.U32(d.facingMode);
  out.U32(d.reserved);
  out.F32(d.drift);
  for (float v : d.facingAxis) out.F32(v);
  for (float v : d.facingRotation) out.F32(v);
  out.F32(d.lod);
  out.F32(d.nearDistance);
  out.F32(d.farDistance);
  out.F32(d.fadeRange);
  out.F32(d.sizeVariation[0]);
  out.F32(d.sizeVariation[1]);
  out.F32(d.spinVariation);
  // An override changes the stated count but not the records after it: 0 with 16 keyframes writes
  // a count of 0 followed by all 16.
  out.U32(d.keyframeCountOverride >= 0 ? static_cast<uint32_t>(d.keyframeCountOverride)
                                       : static_cast<uint32_t>(d.keyframes.size()));
  for (const KeyframeRecord& k : d.keyframes) {
    out.U32(k.argb);
    out.F32(k.velocityFactor);
    out.F32(k.speedFactor);
    out.F32(k.size[0]);
    out.F32(k.size[1]);
    out.F32(k.pivot[0]);
    out.F32(k.pivot[1]);
    out.F32(k.spin);
    out.U32(k.firstCorner);
    out.U32(k.secondCorner);
    out.U16(k.extra);
  }
  out.U32(d.blendType);
  out.Str(d.technique);
  // The count keeps its low 16 bits, so 65536 entries would be written as 0.
  out.U16(static_cast<uint16_t>(d.parameters.size()));
  for (const auto& [name, value] : d.parameters) {
    out.Str(name);
    out.F32(value);
  }
  out.U16(static_cast<uint16_t>(d.textures.size()));
  for (const std::string& name : d.textures) {
    // The 3 is the length of the three characters after it; change them together.
    out.U16(3);
    out.U8('x');
    out.U8('y');
    out.U8('z');
    out.Str(name);
  }
  out.U8(d.doubleSided);
}

}  // namespace

std::vector<uint8_t> WriteEffect(const std::vector<EmitterRecord>& emitters, uint32_t version) {
  Bytes out;
  out.U32(version);
  out.U16(static_cast<uint16_t>(emitters.size()));
  for (const EmitterRecord& e : emitters) {
    WriteDef(out, e.def);
    const ShapeRecord& s = e.shape;
    out.U8(s.tag);
    out.U32(s.duration);
    out.U32(s.prewarm);
    out.U32(s.windowA);
    out.U32(s.windowB);
    out.U8(s.loop);
    for (float v : s.offset) out.F32(v);
    out.U32(s.count);
    out.F32(s.speed);
    out.U32(s.mode);
    // No count precedes these floats, so their number must suit the tag: seven for 'b', six for
    // 'r', 'd' and 's'.
    for (float v : s.own) out.F32(v);
    out.U32(static_cast<uint32_t>(e.influences.size()));
    for (const InfluenceRecord& influence : e.influences) {
      out.U8(influence.tag);
      out.data.insert(out.data.end(), influence.fields.data.begin(), influence.fields.data.end());
    }
  }
  return out.data;
}

ParticleSystemPtr LoadEffect(const std::vector<uint8_t>& bytes) {
  auto* stream = new kovo::stream::MemoryStream();
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Writing leaves the position at the end, so rewind before Load reads.
  stream->Seek(0);
  ParticleSystemPtr system = ParticleSystem::CreateShared();
  system->SetName("test.ps");
  // Load runs only if the stream was accepted; either failure gives a null result.
  if (!system->SetStream(stream) || !system->Load()) return nullptr;
  return system;
}

}  // namespace ps::test
