/*
 * Parses binary triangle meshes into flat arrays and caches them by name. Load copies the whole
 * stream into memory and hands it to LoadFromBytes, which checks each count against the bytes left
 * before allocating and empties the mesh when parsing fails. The manager's two maps own the shared
 * meshes and the copies with a replaced material, while callers get raw pointers. handedOut_ only
 * records those pointers, so releasing one frees nothing.
 */
#include "engine/ext/collision_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"

namespace kovo::physics {

namespace {

// Bytes of one triangle record: three indices, the word and the material byte.
constexpr uint64_t kTriangleRecordSize = 17;
// The 64-bit type keeps the size checks from wrapping: 357913942 points need 4294967304 bytes,
// which would be 8 in 32 bits.
constexpr uint64_t kPointSize = 12;

// A bounds-checked little-endian reader over the file's bytes.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), left_(size) {}

  uint64_t Left() const { return left_; }
  // Takes all the bytes or none: on false neither the position nor the destination has changed.
  bool Bytes(void* destination, uint64_t count) {
    if (count > left_) return false;
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (count > 0) std::memcpy(destination, bytes_, count);
    bytes_ += count;
    left_ -= count;
    return true;
  }
  bool U8(uint8_t& value) { return Bytes(&value, 1); }
  bool U16(uint16_t& value) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    // Low byte first: 0x2C 0x01 reads as 300.
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t& value) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool F32(float& value) {
    uint32_t bits = 0;
    if (!U32(bits)) return false;
    // Copying the bits gives the float without breaking the aliasing rules that a pointer cast
    // would.
    std::memcpy(&value, &bits, 4);
    return true;
  }
  // A counted list of points: the count is checked against the bytes left before anything is allocated.
  bool Points(std::vector<float>& points) {
    uint32_t count = 0;
    if (!U32(count) || count * kPointSize > left_) return false;
    points.resize(static_cast<size_t>(count) * 3);
    for (float& value : points) {
      if (!F32(value)) return false;
    }
    return true;
  }

 private:
  const uint8_t* bytes_;
  uint64_t left_;
};

bool AllFinite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

bool CollisionMesh::SetStream(stream::IStream* stream) {
  if (stream == nullptr) return false;
  AdoptStream(stream);
  return true;
}

// Leaves the name and the stream alone, so LoadFromBytes can still log the name after clearing. A
// new parsed field has to be reset here too, or it survives into the next load.
void CollisionMesh::Clear() {
  triangleCount_ = 0;
  vertices_.clear();
  indices_.clear();
  trailingRecords_.clear();
  secondRecords_.clear();
  triangleWords_.clear();
  materialNames_.clear();
  materialIds_.clear();
  triangleMaterials_.clear();
  bounds_ = Bounds();
}

bool CollisionMesh::Load() {
  if (stream_ == nullptr) return false;
  if (stream_->Open() == 0) {
    log::Print("Collision mesh \"%s\": cannot be opened", name_.c_str());
    return false;
  }
  stream_->Seek(0);
  std::vector<uint8_t> bytes(stream_->GetSize());
  // An empty file skips the read and is refused later by the parser, which finds no version.
  const bool complete =
      bytes.empty() || stream_->Read(bytes.data(), static_cast<uint32_t>(bytes.size())) == int32_t(bytes.size());
  stream_->Close();
  if (!complete) {
    log::RefuseDataFile(name_.c_str(), "could not be read whole");
    return false;
  }
  return LoadFromBytes(bytes.data(), bytes.size());
}

// The order of reads is the file layout: version, vertices, second records, material names,
// material ids, triangles, trailing records. Nothing can be skipped or swapped, since each list
// starts where the previous one ends.
bool CollisionMesh::LoadFromBytes(const uint8_t* bytes, size_t size) {
  Clear();
  const char* file = name_.c_str();
  // Logs the reason, drops whatever was parsed so far and returns false, so every refusal below
  // leaves the same empty state.
  auto fail = [&](const char* why) {
    log::RefuseDataFile(file, "is no collision mesh the game can use (%s)", why);
    Clear();
    return false;
  };
  Reader reader(bytes, size);
  uint32_t version = 0;
  if (!reader.U32(version)) return fail("file too short");
  if (version != kVersion) return fail("version is not 100");
  if (!reader.Points(vertices_)) return fail("vertex list is cut short");
  if (!reader.Points(secondRecords_)) return fail("second record list is cut short");

  uint8_t materialCount = 0;
  if (!reader.U8(materialCount)) return fail("material count is missing");
  materialNames_.resize(materialCount);
  for (String& name : materialNames_) {
    uint16_t length = 0;
    // Checked before the buffer is made, so the Bytes call below cannot fail.
    if (!reader.U16(length) || length > reader.Left()) return fail("material name is cut short");
    std::vector<char> text(length);
    reader.Bytes(text.data(), length);
    name = String(text.data(), text.data() + length);
  }
  materialIds_.resize(materialCount);
  for (int32_t& id : materialIds_) {
    uint32_t value = 0;
    if (!reader.U32(value)) return fail("material ids are cut short");
    id = static_cast<int32_t>(value);
  }

  // Proves that all records are present, 34 bytes for two triangles, which is why the reads inside
  // the loop ignore their results.
  if (!reader.U32(triangleCount_) || triangleCount_ * kTriangleRecordSize > reader.Left())
    return fail("triangle list is cut short");
  indices_.resize(static_cast<size_t>(triangleCount_) * 3);
  triangleWords_.resize(triangleCount_);
  triangleMaterials_.resize(triangleCount_);
  const uint32_t vertexCount = GetVertexCount();
  for (uint32_t triangle = 0; triangle < triangleCount_; ++triangle) {
    for (int corner = 0; corner < 3; ++corner) {
      uint32_t& index = indices_[triangle * 3 + corner];
      reader.U32(index);
      // With 4 vertices the valid indices are 0 to 3. Users of the arrays can then index vertices_
      // without checking again.
      if (index >= vertexCount) return fail("a vertex index is not below the vertex count");
    }
    reader.U32(triangleWords_[triangle]);
    reader.U8(triangleMaterials_[triangle]);
    // An empty material table therefore refuses the first triangle.
    if (triangleMaterials_[triangle] >= materialCount) return fail("a triangle's material is not in the table");
  }
  if (!reader.Points(trailingRecords_)) return fail("trailing record list is cut short");

  if (vertices_.empty()) return fail("no vertex");
  if (triangleCount_ == 0) return fail("no triangle");
  // Has to come before the bounds, whose comparisons a NaN would spoil. The other two record lists
  // are not tested.
  if (!AllFinite(vertices_)) return fail("a vertex is not finite");

  // Starts from the first vertex, so the box depends on vertices alone. Points stores whole
  // triples, so a list that is not empty has these three values.
  bounds_.min = bounds_.max = Vec3(vertices_[0], vertices_[1], vertices_[2]);
  for (size_t i = 3; i + 2 < vertices_.size(); i += 3) {
    const Vec3 v(vertices_[i], vertices_[i + 1], vertices_[i + 2]);
    bounds_ = Union(bounds_, {v, v});
  }
  return true;
}

// Names, ids and triangle indices change together: the table shrinks to one entry, so each
// triangle index must become 0 to stay inside it.
void CollisionMesh::SetMaterial(const String& name, int32_t id) {
  materialNames_.assign(1, name);
  materialIds_.assign(1, id);
  std::fill(triangleMaterials_.begin(), triangleMaterials_.end(), uint8_t{0});
}

// Copies field by field, so a new data member must be added here as well. The stream is not passed
// on; the copy already holds the parsed data.
std::unique_ptr<CollisionMesh> CollisionMesh::Clone() const {
  auto copy = std::make_unique<CollisionMesh>();
  copy->SetName(name_);
  copy->triangleCount_ = triangleCount_;
  copy->vertices_ = vertices_;
  copy->indices_ = indices_;
  copy->trailingRecords_ = trailingRecords_;
  copy->secondRecords_ = secondRecords_;
  copy->triangleWords_ = triangleWords_;
  copy->materialNames_ = materialNames_;
  copy->materialIds_ = materialIds_;
  copy->triangleMaterials_ = triangleMaterials_;
  copy->bounds_ = bounds_;
  return copy;
}

CollisionMeshMgr* CollisionMeshMgr::instance_ = nullptr;

// The newest manager becomes the instance; 11 is only the initial bucket count of the map.
CollisionMeshMgr::CollisionMeshMgr() : meshes_(11) { instance_ = this; }

CollisionMeshMgr::~CollisionMeshMgr() {
  // Destroying an older manager must not unregister a newer one.
  if (instance_ == this) instance_ = nullptr;
}

CollisionMesh* CollisionMeshMgr::Get(const String& name) {
  CollisionMesh* mesh = nullptr;
  const auto found = meshes_.find(name);
  // An entry may hold null, which marks a name the stream manager had no stream for; it is
  // returned as null without another search.
  if (found != meshes_.end()) {
    mesh = found->second.get();
  } else {
    stream::IStream* stream = stream::StreamMgr::GetInstance().Open(name);
    if (stream == nullptr) {
      log::Print("Collision mesh \"%s\": not found", name.c_str());
      meshes_.emplace(name, nullptr);
      return nullptr;
    }
    auto loaded = std::make_shared<CollisionMesh>();
    loaded->SetName(name);
    if (!loaded->SetStream(stream)) {
      delete stream;
      return nullptr;
    }
    if (!loaded->Load()) return nullptr;
    // Taken before the move below, which leaves loaded empty.
    mesh = loaded.get();
    meshes_.emplace(name, std::move(loaded));
  }
  if (mesh != nullptr) handedOut_.push_back(mesh);
  return mesh;
}

// The first request for a file and id clones the shared mesh and later ones get the same copy. The
// key holds the id but not the material name.
CollisionMesh* CollisionMeshMgr::GetWithMaterial(const String& name, const String& materialName, int32_t materialId) {
  const OverrideKey key{name, materialId};
  const auto found = overrides_.find(key);
  CollisionMesh* mesh = nullptr;
  if (found != overrides_.end()) {
    mesh = found->second.get();
  } else {
    CollisionMesh* shared = Get(name);
    if (shared == nullptr) return nullptr;
    // Get recorded the shared mesh as handed out, but the caller receives the copy, so that record
    // is taken back.
    Release(shared);
    std::shared_ptr<CollisionMesh> copy(shared->Clone().release());
    copy->SetMaterial(materialName, materialId);
    mesh = copy.get();
    overrides_.emplace(key, std::move(copy));
  }
  handedOut_.push_back(mesh);
  return mesh;
}

// Removes one record per call: a mesh obtained twice needs two releases before it leaves the list.
// The mesh itself stays cached, and an unknown pointer is ignored.
void CollisionMeshMgr::Release(CollisionMesh* mesh) {
  if (mesh == nullptr) return;
  const auto found = std::find(handedOut_.begin(), handedOut_.end(), mesh);
  if (found != handedOut_.end()) handedOut_.erase(found);
}

}  // namespace kovo::physics
