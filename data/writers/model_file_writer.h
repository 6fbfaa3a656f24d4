/*
 * Turns a tree of plain records into the bytes of a model file in one forward pass. WriteModelFile
 * walks nodes, slots, meshes, sub-meshes and cameras in file order and appends each to one
 * little-endian sink, noting the sink's size under a text key just before a field it reports.
 * WriteSubMesh builds its vertex and index data in a second sink first, since the size of that
 * data stands before it. List counts come from the vectors, while indices, masks and vertex counts
 * are written as given without a check, so a description can also be inconsistent.
 */
#pragma once

// A writer of model files for the tests: plain records with small defaults, serialised to the file
// layout of engine/scene/model_file.h. Vertex values are given per attribute as four floats a
// vertex in decoded units and quantised by the writer for the sub-mesh's encoding (floats as they
// are, normalised 16-bit as round(v x 32767), normalised 8-bit as round(v x 127), colours as bytes).
// It also reports where each count, length and tag landed, so that tests can poison copies.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/model_file.h"
#include "data/writers/le_bytes.h"

namespace kovo::scene::test {

using StringPairs = std::vector<std::pair<std::string, std::string>>;
using Vertex4 = std::array<float, 4>;

// The defaults make a root with an identity transform; the rotation is a quaternion with w last.
struct NodeDesc {
  std::string name = "node";
  uint8_t flags = 0;
  int16_t parent = -1;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
  float radius = 1.0f;
  StringPairs properties;
};

// One bone's data ends up in two places: the box and node in a first run over all bones, the
// matrix in a second.
struct BoneDesc {
  float boxMin[3] = {-1, -1, -1};
  float boxMax[3] = {1, 1, 1};
  uint16_t node = 0;
  float inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// vertexCount, not the length of the value lists, decides how many vertices are written: surplus
// values are ignored. The attributes mask decides which lists are used, so values of an attribute
// whose bit is clear never reach the file.
struct SubMeshDesc {
  uint32_t encoding = 0;
  uint32_t attributes = AttributeBit(kAttributePositions);
  float centre[3] = {0, 0, 0};
  float bias[3] = {0, 0, 0};   // written when the position encoding is not 0
  float scale[3] = {1, 1, 1};  // likewise
  uint16_t vertexCount = 3;
  std::string material = "paint";
  std::vector<std::string> textures;
  std::vector<Vertex4> values[kAttributeCount];  // per attribute; missing vertices are zeros
  std::vector<std::array<uint8_t, 4>> boneIndices;  // skinned meshes
  std::vector<std::array<uint8_t, 4>> weights;      // skinned meshes, value / 255
  std::vector<uint16_t> indices = {0, 1, 2};
  uint16_t leadPadding = 3;
  uint16_t arrayPadding = 1;
  uint16_t maxInfluences = 4;  // skinned meshes
  std::vector<BoneDesc> bones;  // skinned meshes
};

// The skinned flag applies to all sub-meshes of the mesh. While it is false, their bone indices,
// weights and bones are left out even when filled in.
struct MeshDesc {
  uint8_t levelCode = 0;
  bool skinned = false;
  float boxMin[3] = {-1, -1, -1};
  float boxMax[3] = {1, 1, 1};
  std::vector<SubMeshDesc> subMeshes;
};

// The node is an index into the model's node list and is not checked against its size.
struct MeshSlotDesc {
  uint32_t node = 0;
  std::vector<MeshDesc> meshes;
};

// In the file a camera starts with a complete node record, so node.name and name are two separate
// strings.
struct CameraDesc {
  NodeDesc node;
  std::string name = "view";
  float horizontalFov = 90.0f;
  float widthToHeight = 1.0f;
  float nearPlane = 1.0f;
  float farPlane = 1000.0f;
  uint8_t orthographic = 0;
};

// The trailing property list depends on writeProperties alone: properties set without it are
// dropped, and an empty list with it still writes a count of 0.
struct ModelDesc {
  std::vector<NodeDesc> nodes;
  uint8_t levelCount = 1;
  std::vector<MeshSlotDesc> slots;
  std::vector<CameraDesc> cameras;
  bool writeProperties = false;
  StringPairs properties;
};

// The offsets count from the start of bytes and hold for this description only, because strings,
// paddings and optional fields shift whatever follows them.
struct WrittenModel {
  std::vector<uint8_t> bytes;
  // Field offsets by name: "file tag", "node count", "node<i> tag|parent|properties",
  // "level count", "slot count", "slot<s> tag|node|meshes", "mesh<m> tag|subs" (meshes numbered
  // in file order), "sub<k> tag|vertices|indices|material|textures|data size|lead padding|
  // padding<a>|bone indices|weights|index data|influences|bone count|table size|bone<b> node"
  // (sub-meshes numbered in file order), "camera count", "camera<c> tag|ratio", "property count".
  std::map<std::string, size_t> offsets;
};

namespace detail {

// Clamping first keeps the product inside the type, so -1 becomes -32767 and -32768 is never
// produced. Halves round away from zero: 0.5 gives 16383.5, stored as 16384.
inline int16_t Quantise16(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }
// The same scheme in 8 bits: 0.5 gives 63.5, stored as 64, and -1 gives -127.
inline int8_t Quantise8(float v) { return static_cast<int8_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f)); }

// Writes one vertex's value of one attribute. The chain of tests relies on the attribute numbers
// running positions, normals, tangents, colours, then UV sets. Position bias and scale are not
// applied here, so packed positions must already lie within -1 to 1; a 2.5 would be stored as 1.
inline void WriteElement(stream::testing::LeBytes& out, int attribute, uint32_t encoding, const Vertex4& v) {
  uint32_t field = 0;
  uint32_t floatComponents = 3;
  if (attribute == kAttributePositions) {
    field = PositionEncoding(encoding);
  } else if (attribute == kAttributeNormals) {
    field = NormalEncoding(encoding);
  } else if (attribute <= kAttributeTangents3) {
    field = TangentEncoding(encoding);
    floatComponents = 4;
  } else if (attribute == kAttributeColors) {
    // Colours are given as 0 to 255 and merely cut to a byte, so 1.0 becomes 1, not full
    // intensity.
    for (int c = 0; c < 4; ++c) out.U8(static_cast<uint8_t>(v[c]));
    return;
  } else {
    // Each UV set has its own packing choice, looked up by set number. Only the first two floats
    // of the value are used, giving 4 bytes packed or 8 as floats.
    if (UvPacked(encoding, attribute - kAttributeUv0)) {
      out.S16(Quantise16(v[0]));
      out.S16(Quantise16(v[1]));
    } else {
      out.F32(v[0]);
      out.F32(v[1]);
    }
    return;
  }
  if (field == 1) {
    // Packed forms write all four components even for positions and normals, 8 bytes here and 4 in
    // the 8-bit form, whereas floats take 12 bytes, or 16 for tangents.
    for (int c = 0; c < 4; ++c) out.S16(Quantise16(v[c]));
  } else if (field == 2) {
    // The cast keeps the two's complement bits: -1 becomes -127, written as 0x81.
    for (int c = 0; c < 4; ++c) out.U8(static_cast<uint8_t>(Quantise8(v[c])));
  } else {
    for (uint32_t c = 0; c < floatComponents; ++c) out.F32(v[c]);
  }
}

// The length does not count its own two bytes, so a padding of 3 takes 5 bytes and one of 0 still
// takes 2.
inline void WritePadding(stream::testing::LeBytes& out, uint16_t length) {
  out.U16(length);
  for (uint16_t i = 0; i < length; ++i) out.U8(0xAA);
}

// Serves both model nodes and cameras; the key prefix keeps their offsets apart.
inline void WriteNode(WrittenModel& w, stream::testing::LeBytes& out, const NodeDesc& node, const std::string& key) {
  w.offsets[key + " tag"] = out.Size();
  out.U32(kModelRecordTag);
  w.offsets[key + " name"] = out.Size();
  out.Str(node.name);
  out.U8(node.flags);
  w.offsets[key + " parent"] = out.Size();
  out.S16(node.parent);
  out.Floats(node.position, 3);
  out.Floats(node.rotation, 4);
  out.Floats(node.scale, 3);
  out.F32(node.radius);
  w.offsets[key + " properties"] = out.Size();
  out.U16(static_cast<uint16_t>(node.properties.size()));
  for (const auto& property : node.properties) {
    out.Str(property.first);
    out.Str(property.second);
  }
}

inline void WriteSubMesh(WrittenModel& w, stream::testing::LeBytes& out, const SubMeshDesc& sub, bool skinned,
                         const std::string& key) {
  w.offsets[key + " tag"] = out.Size();
  out.U32(kModelRecordTag);
  out.U32(sub.encoding);
  out.U32(sub.attributes);
  out.Floats(sub.centre, 3);
  // These 24 bytes exist only for packed positions, so changing the encoding also moves all later
  // fields.
  if (PositionEncoding(sub.encoding) != 0) {
    out.Floats(sub.bias, 3);
    out.Floats(sub.scale, 3);
  }
  w.offsets[key + " vertices"] = out.Size();
  out.U16(sub.vertexCount);
  w.offsets[key + " indices"] = out.Size();
  out.U32(static_cast<uint32_t>(sub.indices.size()));
  w.offsets[key + " material"] = out.Size();
  out.Str(sub.material);
  w.offsets[key + " textures"] = out.Size();
  out.U16(static_cast<uint16_t>(sub.textures.size()));
  for (const std::string& texture : sub.textures) out.Str(texture);
  out.U8(0);

  // Kept apart until complete, because its size is written ahead of it. With the defaults and
  // float positions it holds 5 bytes of lead padding, 36 of positions, 3 of array padding and 6 of
  // indices: 50 in all, with the index data at 44.
  stream::testing::LeBytes block;
  std::map<std::string, size_t> blockOffsets;
  blockOffsets["lead padding"] = block.Size();
  WritePadding(block, sub.leadPadding);
  // Attributes are stored as whole arrays one after another, not interleaved, each followed by its
  // own padding.
  for (int a = 0; a < kAttributeCount; ++a) {
    if ((sub.attributes & AttributeBit(a)) == 0) continue;
    for (uint16_t v = 0; v < sub.vertexCount; ++v) {
      WriteElement(block, a, sub.encoding, v < sub.values[a].size() ? sub.values[a][v] : Vertex4{0, 0, 0, 0});
    }
    blockOffsets["padding" + std::to_string(a)] = block.Size();
    WritePadding(block, sub.arrayPadding);
  }
  if (skinned) {
    blockOffsets["bone indices"] = block.Size();
    // Four indices and four weights are written for each vertex, whatever maxInfluences says.
    for (uint16_t v = 0; v < sub.vertexCount; ++v) {
      const std::array<uint8_t, 4> b = v < sub.boneIndices.size() ? sub.boneIndices[v] : std::array<uint8_t, 4>{};
      for (uint8_t byte : b) block.U8(byte);
    }
    WritePadding(block, sub.arrayPadding);
    blockOffsets["weights"] = block.Size();
    for (uint16_t v = 0; v < sub.vertexCount; ++v) {
      // A vertex without weights gets 255 on its first influence, so with its indices also missing
      // it follows bone 0 entirely.
      const std::array<uint8_t, 4> b =
          v < sub.weights.size() ? sub.weights[v] : std::array<uint8_t, 4>{255, 0, 0, 0};
      for (uint8_t byte : b) block.U8(byte);
    }
    WritePadding(block, sub.arrayPadding);
  }
  blockOffsets["index data"] = block.Size();
  for (uint16_t index : sub.indices) block.U16(index);

  w.offsets[key + " data size"] = out.Size();
  out.U32(static_cast<uint32_t>(block.Size()));
  // Block offsets become file offsets here. This has to stay between writing the size and
  // appending the block, the only moment when the end of the output is the block's start.
  for (const auto& entry : blockOffsets) w.offsets[key + " " + entry.first] = out.Size() + entry.second;
  out.data.insert(out.data.end(), block.data.begin(), block.data.end());

  if (!skinned) return;
  w.offsets[key + " influences"] = out.Size();
  out.U16(sub.maxInfluences);
  w.offsets[key + " bone count"] = out.Size();
  out.U16(static_cast<uint16_t>(sub.bones.size()));
  w.offsets[key + " table size"] = out.Size();
  // The loops below write 92 bytes a bone: 24 for the box, 4 for the node and the zero after it,
  // 64 for the matrix. A change to that record affects this constant too.
  out.U32(static_cast<uint32_t>(sub.bones.size() * kBoneTableBytesPerBone));
  for (size_t b = 0; b < sub.bones.size(); ++b) {
    out.Floats(sub.bones[b].boxMin, 3);
    out.Floats(sub.bones[b].boxMax, 3);
    w.offsets[key + " bone" + std::to_string(b) + " node"] = out.Size();
    out.U16(sub.bones[b].node);
    out.U16(0);
  }
  // Matrices follow as one array after all the boxes and nodes, in the same bone order.
  for (const BoneDesc& bone : sub.bones) out.Floats(bone.inverseBind, 16);
}

}  // namespace detail

inline WrittenModel WriteModelFile(const ModelDesc& desc) {
  WrittenModel w;
  stream::testing::LeBytes out;
  w.offsets["file tag"] = out.Size();
  out.U32(kModelRecordTag);
  w.offsets["node count"] = out.Size();
  // Counts are cut to 16 bits while all records are still written, so 65536 nodes would give a
  // count of 0 followed by the records.
  out.U16(static_cast<uint16_t>(desc.nodes.size()));
  for (size_t i = 0; i < desc.nodes.size(); ++i) detail::WriteNode(w, out, desc.nodes[i], "node" + std::to_string(i));
  w.offsets["level count"] = out.Size();
  out.U8(desc.levelCount);
  w.offsets["slot count"] = out.Size();
  out.U16(static_cast<uint16_t>(desc.slots.size()));
  // Numbering runs on across slots: if slot 0 has two meshes, the first mesh of slot 1 is "mesh2".
  // Sub-meshes are numbered likewise across meshes.
  size_t meshNumber = 0, subNumber = 0;
  for (size_t s = 0; s < desc.slots.size(); ++s) {
    const std::string key = "slot" + std::to_string(s);
    w.offsets[key + " tag"] = out.Size();
    out.U32(kModelRecordTag);
    w.offsets[key + " node"] = out.Size();
    out.U32(desc.slots[s].node);
    w.offsets[key + " meshes"] = out.Size();
    out.U16(static_cast<uint16_t>(desc.slots[s].meshes.size()));
    for (const MeshDesc& mesh : desc.slots[s].meshes) {
      const std::string meshKey = "mesh" + std::to_string(meshNumber++);
      // The level code stands before the tag, so the mesh's "tag" offset lies one byte past the
      // start of its record.
      out.U8(mesh.levelCode);
      w.offsets[meshKey + " tag"] = out.Size();
      out.U32(kModelRecordTag);
      out.U8(mesh.skinned ? 1 : 0);
      out.U8(0);
      out.Floats(mesh.boxMin, 3);
      out.Floats(mesh.boxMax, 3);
      w.offsets[meshKey + " subs"] = out.Size();
      out.U16(static_cast<uint16_t>(mesh.subMeshes.size()));
      for (const SubMeshDesc& sub : mesh.subMeshes) {
        detail::WriteSubMesh(w, out, sub, mesh.skinned, "sub" + std::to_string(subNumber++));
      }
    }
  }
  w.offsets["camera count"] = out.Size();
  out.U16(static_cast<uint16_t>(desc.cameras.size()));
  for (size_t c = 0; c < desc.cameras.size(); ++c) {
    const CameraDesc& camera = desc.cameras[c];
    const std::string key = "camera" + std::to_string(c);
    detail::WriteNode(w, out, camera.node, key);
    out.Str(camera.name);
    out.F32(camera.horizontalFov);
    w.offsets[key + " ratio"] = out.Size();
    out.F32(camera.widthToHeight);
    out.F32(camera.nearPlane);
    out.F32(camera.farPlane);
    out.U8(camera.orthographic);
  }
  // Without the flag the file ends after the cameras, with no count and no "property count" key.
  if (desc.writeProperties) {
    w.offsets["property count"] = out.Size();
    out.U16(static_cast<uint16_t>(desc.properties.size()));
    for (const auto& property : desc.properties) {
      out.Str(property.first);
      out.Str(property.second);
    }
  }
  // Moved out last, since the offsets above are taken from the size of this buffer.
  w.bytes = std::move(out.data);
  return w;
}

// A model of one root node carrying one mesh of the given sub-meshes in slot 0.
inline ModelDesc OneMeshModel(std::vector<SubMeshDesc> subMeshes, bool skinned = false) {
  ModelDesc desc;
  // The slot's default node 0 is this root, and the default level count of 1 goes with the mesh's
  // level code 0.
  desc.nodes.resize(1);
  desc.nodes[0].name = "root";
  desc.slots.resize(1);
  desc.slots[0].meshes.resize(1);
  desc.slots[0].meshes[0].skinned = skinned;
  desc.slots[0].meshes[0].subMeshes = std::move(subMeshes);
  return desc;
}

}  // namespace kovo::scene::test
