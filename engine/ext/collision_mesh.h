#pragma once

// Triangle meshes made for physics only (the static geometry of the world), with one material
// index per triangle into a small table of named materials; binary files cached by name in
// CollisionMeshMgr. Physics shapes refer to a mesh's arrays: the mesh must outlive them.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/ext/shape_def.h"
#include "engine/stream/resource.h"

namespace kovo::physics {

class CollisionMesh : public Resource {
 public:
  static constexpr uint32_t kVersion = 100;

  CollisionMesh() = default;
  ~CollisionMesh() override = default;

  bool SetStream(stream::IStream* stream) override;
  // Reads the stream; false (logged with the name) for a wrong version, a short file, counts
  // larger than the bytes left, out-of-range vertex or material indices, non-finite coordinates,
  // or a mesh without vertices or triangles. A failed load leaves the mesh empty.
  bool Load() override;
  void Unload() override {}
  // Parses a whole file already in memory.
  bool LoadFromBytes(const uint8_t* bytes, size_t size);

  const Bounds& GetBounds() const { return bounds_; }
  // Replaces the materials of this mesh object by the single (name, id): every triangle gets it.
  void SetMaterial(const String& name, int32_t id);
  // A full copy, for a user that changes its materials without touching the shared mesh.
  std::unique_ptr<CollisionMesh> Clone() const;

  uint32_t GetTriangleCount() const { return triangleCount_; }
  uint32_t GetVertexCount() const { return static_cast<uint32_t>(vertices_.size() / 3); }
  const std::vector<float>& GetVertices() const { return vertices_; }
  const std::vector<uint32_t>& GetIndices() const { return indices_; }
  const std::vector<uint32_t>& GetTriangleWords() const { return triangleWords_; }
  const std::vector<String>& GetMaterialNames() const { return materialNames_; }
  const std::vector<int32_t>& GetMaterialIds() const { return materialIds_; }
  const std::vector<uint8_t>& GetTriangleMaterials() const { return triangleMaterials_; }
  // The file's other two lists of three-float records; nothing reads them.
  const std::vector<float>& GetSecondRecords() const { return secondRecords_; }
  const std::vector<float>& GetTrailingRecords() const { return trailingRecords_; }

 private:
  void Clear();

  uint32_t triangleCount_ = 0;
  std::vector<float> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<float> trailingRecords_;
  std::vector<float> secondRecords_;
  std::vector<uint32_t> triangleWords_;
  std::vector<String> materialNames_;
  std::vector<int32_t> materialIds_;
  std::vector<uint8_t> triangleMaterials_;
  Bounds bounds_;
};

// The cache of collision meshes by name; a file that cannot be opened is asked for once.
class CollisionMeshMgr {
 public:
  CollisionMeshMgr();
  virtual ~CollisionMeshMgr();
  CollisionMeshMgr(const CollisionMeshMgr&) = delete;
  CollisionMeshMgr& operator=(const CollisionMeshMgr&) = delete;

  static CollisionMeshMgr* GetInstance() { return instance_; }

  // The shared mesh of that file, or null.
  CollisionMesh* Get(const String& name);
  // A mesh of that file whose every triangle has the material (materialName, materialId): a copy
  // kept apart from the shared mesh, so other users of the file keep its own materials. One copy is
  // cached per file and material id.
  CollisionMesh* GetWithMaterial(const String& name, const String& materialName, int32_t materialId);
  void Release(CollisionMesh* mesh);
  size_t GetHandedOutCount() const { return handedOut_.size(); }

 private:
  struct NameHash {
    size_t operator()(const String& s) const { return s.GetHash(); }
  };
  struct OverrideKey {
    String name;
    int32_t id;
    bool operator==(const OverrideKey& other) const { return name == other.name && id == other.id; }
  };
  struct OverrideHash {
    size_t operator()(const OverrideKey& key) const { return key.name.GetHash() * 31u + static_cast<uint32_t>(key.id); }
  };
  static CollisionMeshMgr* instance_;
  std::unordered_map<String, std::shared_ptr<CollisionMesh>, NameHash> meshes_;
  std::unordered_map<OverrideKey, std::shared_ptr<CollisionMesh>, OverrideHash> overrides_;
  std::vector<CollisionMesh*> handedOut_;
};

}  // namespace kovo::physics
