#pragma once

// Meshes and sub-meshes: the in-memory form of a model file's mesh records, shared by every
// instance of the model base that read them. A sub-mesh keeps the description of its vertex data
// and where that data lies in the model's stream; its GPU geometry is built on first use with
// only the attributes its materials asked for, and can be dropped and rebuilt at any time (each
// change raises its generation). Skinned sub-meshes keep a decoded copy of their skinning inputs,
// hand out pooled per-user dynamic geometries and are skinned on the CPU.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/scene/skinning.h"
#include "engine/video/geometry.h"

namespace kovo::stream {
class IStream;
class FieldReader;
}  // namespace kovo::stream

namespace kovo::scene {

class Mesh;
class ModelBase;

// One bone of a skinned sub-mesh's table.
struct BoneRecord {
  math::Vec3 boxMin;  // of the vertices the bone moves, in bone space
  math::Vec3 boxMax;
  uint16_t node = 0;  // the model node that drives the bone
};

// A dynamic geometry of one user of a skinned sub-mesh.
struct SkinnedCopy {
  const void* user = nullptr;
  uint32_t attributes = 0;  // the requested set when it was taken
  video::GeometryPtr geometry;
  int32_t lastUsedFrame = 0;
};

class SubMesh {
 public:
  // Frames after which an idle skinned copy may be taken by another user, and emptied.
  static constexpr int32_t kCopyHandOverFrames = 20;
  static constexpr int32_t kCopyEvictFrames = 500;
  // Palette entries kept on the stack by Skin; more come from the heap.
  static constexpr uint32_t kFixedPaletteSize = 64;

  explicit SubMesh(Mesh* mesh);
  ~SubMesh();
  SubMesh(const SubMesh&) = delete;
  SubMesh& operator=(const SubMesh&) = delete;

  // Reads the record at the reader's position (its vertex block is stepped over and read later
  // from stream). False when the tag is not 100, the record is cut short, the bone table is not
  // exactly 92 bytes a bone, or a bone names a node at or past nodeCount.
  bool Load(stream::FieldReader& reader, stream::IStream* stream, bool skinned, uint32_t nodeCount);

  uint32_t GetPositionEncoding() const { return encoding_ & 3u; }
  // Asks for mask & the present attributes; a different set drops the geometry and the skinned
  // copies' geometries and raises the generation once.
  void SetRequestedAttributes(uint32_t mask);
  // The geometry, built on the first call with a non-empty request; empty when nothing is
  // requested or the vertex block is damaged (the build is not tried again).
  video::GeometryPtr GetGeometry();
  bool HasGeometry() const { return geometry_ != nullptr; }
  // Drops the geometry (if any) and raises the generation.
  void ReleaseGeometry();
  // True when the vertex block could not be built into a geometry.
  bool HasBuildFailed() const { return buildFailed_; }

  // The caller's dynamic copy of a skinned sub-mesh, reusing one idle for 20 frames; null when the
  // static geometry cannot be built.
  SkinnedCopy* AcquireSkinnedCopy(const void* user);
  // Lets any user take the copy over at once.
  void ReleaseSkinnedCopy(SkinnedCopy* copy);
  void ReleaseSkinnedCopies();
  const std::vector<std::unique_ptr<SkinnedCopy>>& GetSkinnedCopies() const { return skinnedCopies_; }

  // Skins vertexCount vertices (at most the sub-mesh's) into the outputs; nodeMatrices holds the
  // world matrix of each bone's node, in bone order. Normals and tangents are written only when
  // the sub-mesh has them (tangents only with normals). False without a skinning source (the
  // geometry was not built).
  bool Skin(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* nodeMatrices) const;

  Mesh* GetMesh() const { return mesh_; }
  const String& GetMaterialName() const { return materialName_; }
  const std::vector<String>& GetTextureNames() const { return textureNames_; }
  const math::Vec3& GetCentre() const { return centre_; }
  const math::Vec3& GetPositionBias() const { return positionBias_; }
  const math::Vec3& GetPositionScale() const { return positionScale_; }
  uint16_t GetVertexCount() const { return vertexCount_; }
  uint32_t GetIndexCount() const { return indexCount_; }
  uint32_t GetCopyCount() const { return copyCount_; }
  uint32_t GetEncoding() const { return encoding_; }
  uint32_t GetAttributes() const { return attributes_; }
  uint32_t GetRequested() const { return requested_; }
  uint32_t GetGeneration() const { return generation_; }
  int32_t GetLastUsedFrame() const { return lastUsedFrame_; }
  uint32_t GetDataOffset() const { return dataOffset_; }
  uint32_t GetDataSize() const { return dataSize_; }
  uint16_t GetMaxInfluences() const { return maxInfluences_; }
  uint16_t GetBoneCount() const { return static_cast<uint16_t>(bones_.size()); }
  const std::vector<BoneRecord>& GetBones() const { return bones_; }
  const std::vector<math::Matrix4>& GetInverseBind() const { return inverseBind_; }
  // vertexCount records of skinSourceStride bytes, laid out for SkinVertices; empty until built.
  const std::vector<uint8_t>& GetSkinSource() const { return skinSource_; }
  uint32_t GetSkinSourceStride() const { return skinSourceStride_; }
  bool IsSkinned() const;

 private:
  bool BuildGeometry();
  bool BuildSkinSource(const uint8_t* const* arrays, const uint8_t* boneIndices, const uint8_t* weights);
  bool MakeCopyGeometry(SkinnedCopy* copy);
  void ClearCopy(SkinnedCopy* copy);

  Mesh* mesh_;
  uint32_t encoding_ = 0;
  uint32_t attributes_ = 0;
  uint32_t requested_ = 0;
  stream::IStream* stream_ = nullptr;  // the model base's
  uint32_t dataOffset_ = 0;
  uint32_t dataSize_ = 0;
  math::Vec3 centre_;
  math::Vec3 positionBias_;
  math::Vec3 positionScale_{1.0f, 1.0f, 1.0f};
  uint16_t vertexCount_ = 0;
  uint32_t indexCount_ = 0;
  uint32_t copyCount_ = 1;
  String materialName_;
  std::vector<String> textureNames_;
  video::GeometryPtr geometry_;
  uint32_t generation_ = 0;
  int32_t lastUsedFrame_ = 0;
  bool buildFailed_ = false;
  uint16_t maxInfluences_ = 0;
  std::vector<BoneRecord> bones_;
  std::vector<math::Matrix4> inverseBind_;
  std::vector<uint8_t> skinSource_;
  uint32_t skinSourceStride_ = 0;
  std::vector<std::unique_ptr<SkinnedCopy>> skinnedCopies_;
};

class Mesh {
 public:
  explicit Mesh(ModelBase* owner) : owner_(owner) {}
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // Reads a mesh record and its sub-meshes; false when the tag is not 100 or a record is damaged.
  bool Read(stream::FieldReader& reader, stream::IStream* stream, uint32_t nodeCount);

  ModelBase* GetOwner() const { return owner_; }
  bool IsSkinned() const { return skinned_ != 0; }
  const math::Vec3& GetBoxMin() const { return boxMin_; }
  const math::Vec3& GetBoxMax() const { return boxMax_; }
  size_t GetSubMeshCount() const { return subMeshes_.size(); }
  SubMesh* GetSubMesh(size_t index) const { return subMeshes_[index].get(); }

 private:
  ModelBase* owner_;
  uint8_t skinned_ = 0;
  math::Vec3 boxMin_{-1.0f, -1.0f, -1.0f};
  math::Vec3 boxMax_{1.0f, 1.0f, 1.0f};
  std::vector<std::unique_ptr<SubMesh>> subMeshes_;
};

}  // namespace kovo::scene
