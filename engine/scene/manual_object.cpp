/*
 * Collects vertices, attributes and indices in per-section lists, turns each section into a
 * geometry with a render job, and submits the jobs. AddSection opens a section that the following
 * calls fill, EndSection closes it, and Build creates the geometries; the editing calls fail while
 * no section is open. A dynamic section keeps its lists and can be reopened with BeginUpdate, then
 * either refilled and built anew or changed in place, and EndUpdate brings the result to the
 * geometry. A static section gives up its lists once built.
 */
#include "engine/scene/manual_object.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"

namespace kovo::scene {

namespace {

// How one attribute kind is stored in its vertex stream. The kind's number is also cast to the
// stream's semantic, so the table, the kinds and the semantics must share one order.
struct StreamFormat {
  const char* name;
  video::ComponentType type;
  uint32_t components;
};

// Indexed by attribute kind.
constexpr StreamFormat kStreamFormats[ManualObject::kLastKind + 1] = {
    {"positions", video::ComponentType::Float, 3}, {"normals", video::ComponentType::Float, 3},
    {"tangents0", video::ComponentType::Float, 3}, {"tangents1", video::ComponentType::Float, 3},
    {"tangents2", video::ComponentType::Float, 3}, {"tangents3", video::ComponentType::Float, 3},
    {"colors", video::ComponentType::UByteNorm, 4}, {"uv0", video::ComponentType::Float, 2},
    {"uv1", video::ComponentType::Float, 2},       {"uv2", video::ComponentType::Float, 2},
    {"uv3", video::ComponentType::Float, 2},
};

// Red in the lowest byte; each channel truncated.
uint32_t PackColour(const ManualObject::Value& v) {
  // The clamp keeps each channel within its byte. Red 1, green 0.5, blue 0 and alpha 1 become 255,
  // 127, 0 and 255, packed as 0xFF007FFF.
  auto channel = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
  return channel(v.x) | channel(v.y) << 8 | channel(v.z) << 16 | channel(v.w) << 24;
}

// Copies count values of one kind into a stream at its stride.
void WriteValues(uint8_t kind, const std::vector<ManualObject::Value>& values, size_t count, uint8_t* destination,
                 uint32_t stride) {
  count = std::min(count, values.size());
  for (size_t i = 0; i < count; ++i) {
    uint8_t* at = destination + i * stride;
    if (kind == ManualObject::kColours) {
      const uint32_t packed = PackColour(values[i]);
      std::memcpy(at, &packed, sizeof(packed));
    } else {
      // Copies the leading floats of the value, so its members must stay contiguous from x: 8
      // bytes for a uv, 12 for a position, whose w is left out.
      std::memcpy(at, &values[i].x, kStreamFormats[kind].components * sizeof(float));
    }
  }
}

}  // namespace

ManualObject::ManualObject() { boxTest = 1; }

ManualObject::~ManualObject() = default;

ManualObject::Section* ManualObject::Find(int32_t index) {
  // Also turns the -1 of a closed section into null, which is how Current reports that nothing is
  // open.
  if (index < 0 || static_cast<size_t>(index) >= m_sections.size()) return nullptr;
  return m_sections[static_cast<size_t>(index)].get();
}

const ManualObject::Section* ManualObject::Find(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_sections.size()) return nullptr;
  return m_sections[static_cast<size_t>(index)].get();
}

ManualObject::Section* ManualObject::Current() { return Find(m_current); }

int32_t ManualObject::AddSection(const video::Material& material, video::PrimitiveType primitive, bool dynamic) {
  auto section = std::make_unique<Section>();
  section->material = material;
  section->primitive = primitive;
  section->dynamic = dynamic;
  section->attributes[kPositions];
  // Sections are held by pointer, so their addresses, and that of the material a job points to,
  // survive growth of the vector.
  m_sections.push_back(std::move(section));
  m_current = static_cast<int32_t>(m_sections.size()) - 1;
  return m_current;
}

// Replaces the lists with ones sized up front, to be filled by position. SetPosition then succeeds
// only if kinds includes positions, and AddVertex appends behind the vertices counted here.
bool ManualObject::SetFormat(const std::vector<uint8_t>& kinds, uint32_t vertexCount, uint32_t indexCount) {
  Section* section = Current();
  if (section == nullptr) return false;
  section->vertexCount = vertexCount;
  section->attributes.clear();
  for (uint8_t kind : kinds) section->attributes[kind].assign(vertexCount, Value{});
  section->indices.assign(indexCount, 0);
  return true;
}

bool ManualObject::AddVertex(const math::Vec3& position) {
  Section* section = Current();
  if (section == nullptr) return false;
  // Fills the gaps of earlier vertices before the new one is counted, which keeps the lists
  // aligned by vertex. If the second of two vertices got no normal, the normals grow from 1 to 2
  // here, and the third vertex's normal lands at index 2.
  for (auto& [kind, list] : section->attributes) {
    if (list.size() < section->vertexCount) list.resize(section->vertexCount);
  }
  ++section->vertexCount;
  section->attributes[kPositions].push_back({position.x, position.y, position.z, 1.0f});
  return true;
}

// Gives the value to the vertex added last, so AddVertex comes first and a kind is given once per
// vertex. A kind first seen at the third vertex gets two zero values ahead of it, and its own
// value lands at index 2.
bool ManualObject::AddAttribute(uint8_t kind, const Value& value) {
  Section* section = Current();
  if (section == nullptr) return false;
  auto found = section->attributes.find(kind);
  if (found == section->attributes.end()) {
    // The values before this vertex's are zero (none when no vertex was added yet).
    found = section->attributes.emplace(kind, std::vector<Value>(std::max(section->vertexCount, 1u) - 1)).first;
  }
  found->second.push_back(value);
  return true;
}

bool ManualObject::AddIndex(uint16_t value) {
  Section* section = Current();
  if (section == nullptr) return false;
  section->indices.push_back(value);
  return true;
}

bool ManualObject::SetIndex(uint32_t position, uint16_t value) {
  Section* section = Current();
  if (section == nullptr || position >= section->indices.size()) return false;
  section->indices[position] = value;
  section->indicesChanged = true;
  return true;
}

// Needs no change flag: an update without rebuild copies the list of each stream that was not
// written directly.
bool ManualObject::SetPosition(uint32_t vertex, const math::Vec3& position) {
  Section* section = Current();
  if (section == nullptr) return false;
  std::vector<Value>& positions = section->attributes[kPositions];
  if (vertex >= positions.size()) return false;
  positions[vertex] = {position.x, position.y, position.z, 1.0f};
  return true;
}

int32_t ManualObject::EndSection() {
  Section* section = Current();
  const int32_t index = section != nullptr ? m_current : -1;
  if (section != nullptr && section->dynamic) {
    for (const auto& [kind, list] : section->attributes) section->writtenDirectly[kind] = false;
  }
  m_current = -1;
  return index;
}

bool ManualObject::BuildSection(Section& section, math::Vec3* boxMin, math::Vec3* boxMax) {
  // The old geometry and job go first, so a section whose geometry cannot be created has no job
  // and Render skips it.
  section.geometry.reset();
  section.streams.clear();
  section.job.reset();
  video::GeometryPtr geometry = video::CreateGeometry();
  if (!geometry) {
    log::Print("Manual object: no geometry from the driver\n");
    return false;
  }
  geometry->SetVertexCount(section.vertexCount);
  geometry->SetPrimitiveType(section.primitive);
  geometry->SetDynamic(section.dynamic);
  section.indexCount = static_cast<uint32_t>(section.indices.size());
  geometry->SetIndexCount(section.indexCount);
  const video::StreamStorage storage = section.dynamic ? video::StreamStorage::Dynamic : video::StreamStorage::Static;
  for (const auto& [kind, list] : section.attributes) {
    // A kind beyond the table has no format, and looking one up would read past the end; it gets
    // no stream.
    if (kind > kLastKind) continue;
    const StreamFormat& format = kStreamFormats[kind];
    section.streams[kind] = geometry->AddStream(format.name, static_cast<video::VertexSemantic>(kind), storage,
                                                format.type, format.components);
  }
  geometry->Commit();
  for (const auto& [kind, stream] : section.streams) {
    const std::vector<Value>& list = section.attributes[kind];
    auto* destination = static_cast<uint8_t*>(geometry->LockStreamWriteRaw(stream));
    const video::GeometryStreamDesc* desc = geometry->GetStreamDesc(stream);
    if (destination == nullptr || desc == nullptr) continue;  // no vertices
    // Exactly the vertex count: a longer list must not run past the stream.
    WriteValues(kind, list, section.vertexCount, destination, desc->stride);
    if (kind == kPositions) {
      for (size_t i = 0; i < std::min<size_t>(list.size(), section.vertexCount); ++i) {
        const math::Vec3 p{list[i].x, list[i].y, list[i].z};
        *boxMin = {std::min(boxMin->x, p.x), std::min(boxMin->y, p.y), std::min(boxMin->z, p.z)};
        *boxMax = {std::max(boxMax->x, p.x), std::max(boxMax->y, p.y), std::max(boxMax->z, p.z)};
      }
    }
  }
  if (section.indexCount > 0) {
    if (uint16_t* indices = geometry->LockIndicesWrite()) {
      std::copy(section.indices.begin(), section.indices.end(), indices);
    }
  }
  geometry->UnlockAll();
  section.geometry = geometry;
  // These counts limit later changes of the drawn counts, since the streams were sized for them.
  section.builtVertexCount = section.vertexCount;
  section.builtIndexCount = section.indexCount;
  section.job = std::make_shared<video::RenderJob>();
  section.job->SetMaterial(&section.material);
  section.job->SetGeometry(geometry);
  section.rebuild = false;
  section.indicesChanged = false;
  // A static section now lives in the geometry alone: GetAttributeList returns null for it and
  // GetIndexList an empty list. Swapping with a temporary releases the memory, which clear would
  // keep.
  if (!section.dynamic) {
    section.attributes.clear();
    std::vector<uint16_t>().swap(section.indices);
  }
  return true;
}

void ManualObject::Build() {
  math::Vec3 boxMin, boxMax;
  for (auto& section : m_sections) BuildSection(*section, &boxMin, &boxMax);
  SetBounds(boxMin, boxMax);
}

void ManualObject::SetBounds(const math::Vec3& minimum, const math::Vec3& maximum) {
  this->boxMin = minimum;
  this->boxMax = maximum;
  centre = (minimum + maximum) * 0.5f;
  radius = math::Distance(minimum, maximum) * 0.5f;
}

bool ManualObject::SetSectionMaterial(int32_t index, const video::Material& material) {
  Section* section = Find(index);
  if (section == nullptr) return false;
  // The job holds the address of this material, so it is overwritten in place and needs no
  // rebuild.
  section->material = material;
  return true;
}

video::Material* ManualObject::GetSectionMaterial(int32_t index) {
  Section* section = Find(index);
  return section != nullptr ? &section->material : nullptr;
}

int64_t ManualObject::GetSectionVertexCount(int32_t index) const {
  const Section* section = Find(index);
  return section != nullptr ? int64_t{section->vertexCount} : -1;
}

int64_t ManualObject::GetSectionIndexCount(int32_t index) const {
  const Section* section = Find(index);
  return section != nullptr ? int64_t{section->indexCount} : -1;
}

// Changes how many vertices are drawn without touching the lists. After a build with 100 vertices,
// 40 is accepted and later 100 again, but 101 is refused.
bool ManualObject::SetSectionVertexCount(int32_t index, uint32_t count) {
  Section* section = Find(index);
  if (section == nullptr || !section->geometry || count > section->builtVertexCount) return false;
  section->geometry->SetVertexCount(count);
  return true;
}

bool ManualObject::SetSectionIndexCount(int32_t index, uint32_t count) {
  Section* section = Find(index);
  if (section == nullptr || !section->geometry || count > section->builtIndexCount) return false;
  section->geometry->SetIndexCount(count);
  return true;
}

const std::vector<ManualObject::Value>* ManualObject::GetAttributeList(int32_t index, uint8_t kind) const {
  const Section* section = Find(index);
  if (section == nullptr) return nullptr;
  const auto found = section->attributes.find(kind);
  return found != section->attributes.end() ? &found->second : nullptr;
}

const std::vector<uint16_t>* ManualObject::GetIndexList(int32_t index) const {
  const Section* section = Find(index);
  return section != nullptr ? &section->indices : nullptr;
}

const video::GeometryPtr& ManualObject::GetSectionGeometry(int32_t index) const {
  static const video::GeometryPtr kNone{};
  const Section* section = Find(index);
  return section != nullptr ? section->geometry : kNone;
}

// Only a dynamic section can be reopened, as a built static one has no lists left. A refusal
// leaves the current section as it was.
bool ManualObject::BeginUpdate(int32_t index, bool rebuild) {
  Section* section = Find(index);
  if (section == nullptr || !section->dynamic) return false;
  m_current = index;
  if (rebuild) {
    // Empties the lists but keeps their kinds, so the rebuilt geometry has the same streams, even
    // for kinds that get no new values.
    for (auto& [kind, list] : section->attributes) list.clear();
    section->indices.clear();
    section->vertexCount = 0;
    section->rebuild = true;
  }
  return true;
}

// Locks a stream of the current section for direct writing; the pointer is good until EndUpdate
// unlocks the geometry. During a rebuild it returns null, because EndUpdate will replace that
// geometry.
void* ManualObject::StreamPointer(uint8_t kind, uint32_t* stride) {
  Section* section = Current();
  if (section == nullptr || !section->geometry || section->rebuild) return nullptr;
  const auto found = section->streams.find(kind);
  if (found == section->streams.end()) return nullptr;
  void* pointer = section->geometry->LockStreamWriteRaw(found->second);
  const video::GeometryStreamDesc* desc = section->geometry->GetStreamDesc(found->second);
  if (pointer == nullptr || desc == nullptr) return nullptr;
  if (stride != nullptr) *stride = desc->stride;
  // Tells UpdateSection not to copy the list over what the caller writes. The list itself does not
  // change, so a later update that does not ask for this pointer writes the list's values again.
  section->writtenDirectly[kind] = true;
  return pointer;
}

float* ManualObject::GetPositionsPointer(uint32_t* stride) { return static_cast<float*>(StreamPointer(kPositions, stride)); }

void* ManualObject::GetAttributePointer(uint8_t kind, uint32_t* stride) { return StreamPointer(kind, stride); }

uint16_t* ManualObject::GetIndicesPointer() {
  Section* section = Current();
  if (section == nullptr || !section->geometry || section->builtIndexCount == 0) return nullptr;
  return section->geometry->LockIndicesWrite();
}

void ManualObject::UpdateSection(Section& section) {
  video::Geometry& geometry = *section.geometry;
  // Only the vertices and indices the geometry draws now.
  const uint32_t drawnVertices = std::min(geometry.GetVertexCount(), section.builtVertexCount);
  for (const auto& [kind, stream] : section.streams) {
    bool& direct = section.writtenDirectly[kind];
    if (direct) {
      direct = false;
      continue;
    }
    auto* destination = static_cast<uint8_t*>(geometry.LockStreamWriteRaw(stream));
    const video::GeometryStreamDesc* desc = geometry.GetStreamDesc(stream);
    if (destination == nullptr || desc == nullptr) continue;
    WriteValues(kind, section.attributes[kind], drawnVertices, destination, desc->stride);
  }
  if (section.indicesChanged) {
    const uint32_t drawnIndices = std::min(geometry.GetIndexCount(), section.builtIndexCount);
    // The list can be shorter than what is drawn, and the copy below stops at its end: with 36
    // indices drawn and 30 held, the message is logged and 30 are copied.
    if (drawnIndices > section.indices.size()) {
      log::Print("Manual object: the geometry draws %u indices, the section holds %zu\n", drawnIndices,
                 section.indices.size());
    }
    if (uint16_t* indices = geometry.LockIndicesWrite()) {
      std::copy_n(section.indices.begin(), std::min<size_t>(drawnIndices, section.indices.size()), indices);
    }
    section.indicesChanged = false;
  }
  geometry.UnlockAll();  // never leaves the geometry locked
}

int32_t ManualObject::EndUpdate() {
  Section* section = Current();
  if (section == nullptr) return -1;
  const int32_t index = m_current;
  // The box goes into local copies, so an update leaves the object's bounds alone; SetBounds is
  // what moves them.
  if (section->rebuild || !section->geometry) {
    math::Vec3 boxMin = this->boxMin, boxMax = this->boxMax;
    BuildSection(*section, &boxMin, &boxMax);
  } else {
    UpdateSection(*section);
  }
  m_current = -1;
  return index;
}

void ManualObject::Render() {
  // The object is culled once as a whole, not per section; without a current scene it is drawn
  // unculled.
  if (SceneMgr* scene = SceneMgr::GetCurrent(); scene != nullptr && scene->Cull(this) != 0) return;
  video::Driver* driver = video::GetCurrentDriver();
  if (driver == nullptr) return;
  for (auto& section : m_sections) {
    if (!section->job) continue;
    section->job->SetTransform(m_transform, false);
    driver->SubmitJob(*section->job);
  }
}

}  // namespace kovo::scene
