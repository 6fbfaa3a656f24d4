/*
 * Reads the sub-meshes of a model from a stream and turns their vertex blocks into driver geometry
 * on demand. Mesh::Read loads every sub-mesh record, but a vertex block is only noted by offset
 * and size; GetGeometry decodes it once SetRequestedAttributes has asked for something the record
 * holds. For a skinned mesh that build also fills an array of unpacked per-vertex records on the
 * CPU. AcquireSkinnedCopy then hands a user a geometry with its own dynamic streams, sharing
 * indices and the remaining streams with the static one, and Skin computes moved vertices from the
 * records into the outputs it is given. Skin therefore needs a successful build first.
 */
#include "engine/scene/mesh.h"

#include <algorithm>
#include <cstring>

#include "engine/core/application.h"
#include "engine/core/engine_utils.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/scene/model_base.h"
#include "engine/scene/model_file.h"
#include "engine/stream/field_reader.h"
#include "engine/stream/stream.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"

namespace kovo::scene {
namespace {

using video::ComponentType;

// The attribute names, interned once and shared by every geometry.
const String& AttributeName(int attribute) {
  // Filled on the first call, in attribute order, because the attribute number is used directly as
  // the index; callers must pass a number from 0 to below kAttributeCount.
  static const String names[kAttributeCount] = {
      String(GetAttributeName(0)), String(GetAttributeName(1)), String(GetAttributeName(2)),
      String(GetAttributeName(3)), String(GetAttributeName(4)), String(GetAttributeName(5)),
      String(GetAttributeName(6)), String(GetAttributeName(7)), String(GetAttributeName(8)),
      String(GetAttributeName(9)), String(GetAttributeName(10))};
  return names[attribute];
}

struct AttributeLayout {
  ComponentType type;
  uint32_t components;
};

// How the geometry declares an attribute under the encoding flags.
AttributeLayout LayoutOf(int attribute, uint32_t encoding) {
  // A packed attribute is declared with four components even when only three carry meaning, so the
  // element is 8 bytes for shorts and 4 for bytes; unpacked floats keep their natural count.
  auto packed = [](uint32_t field, uint32_t floatComponents) -> AttributeLayout {
    if (field == 1) return {ComponentType::ShortNorm, 4};
    if (field == 2) return {ComponentType::ByteNorm, 4};
    return {ComponentType::Float, floatComponents};
  };
  if (attribute == kAttributePositions) return packed(PositionEncoding(encoding), 3);
  if (attribute == kAttributeNormals) return packed(NormalEncoding(encoding), 3);
  // This range test relies on positions and normals having been answered above; whatever passes
  // the colour test below it is taken for a UV set.
  if (attribute <= kAttributeTangents3) return packed(TangentEncoding(encoding), 4);
  if (attribute == kAttributeColors) return {ComponentType::UByteNorm, 4};
  return UvPacked(encoding, attribute - kAttributeUv0) ? AttributeLayout{ComponentType::ShortNorm, 2}
                                                       : AttributeLayout{ComponentType::Float, 2};
}

// Steps through the locked vertex block; every step is measured against the bytes left.
class BlockCursor {
 public:
  BlockCursor(const uint8_t* data, uint64_t size) : data_(data), left_(size) {}
  // The next count bytes, or null (and failed) when fewer are left.
  const uint8_t* Take(uint64_t count) {
    // Failure sticks: after one short read, each later Take returns null too, so a caller may take
    // several arrays and test afterwards. Comparing the count with the bytes left, before moving
    // the pointer, keeps it inside the block.
    if (!ok_ || count > left_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* taken = data_;
    data_ += count;
    left_ -= count;
    return taken;
  }
  // A 16-bit padding length and its bytes.
  bool SkipPadding() {
    const uint8_t* length = Take(2);
    if (length == nullptr) return false;
    // The length is little-endian and does not count its own two bytes: bytes 4, 0 step over 6 in
    // all, and bytes 2, 1 mean 258 bytes of padding.
    Take(static_cast<uint16_t>(length[0] | (length[1] << 8)));
    return ok_;
  }

 private:
  const uint8_t* data_;
  uint64_t left_;
  bool ok_ = true;
};

// Copied byte by byte because padding of any length can leave an array at an address not aligned
// for a float; the same holds for ReadShort.
float ReadFloat(const uint8_t* p) {
  float value;
  std::memcpy(&value, p, 4);
  return value;
}

int16_t ReadShort(const uint8_t* p) {
  int16_t value;
  std::memcpy(&value, p, 2);
  return value;
}

// Four components of element v of an array in the given two-bit encoding: floats as stored
// (floatComponents of them, the rest 0), normalised 16-bit / 32767, normalised 8-bit / 127;
// encoding 3 is not decoded (zeros).
void DecodeFour(const uint8_t* array, uint32_t v, uint32_t field, uint32_t floatComponents, float out[4]) {
  // Zeros stand for an attribute the file lacks, whose array is null, and for components beyond
  // floatComponents.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (array == nullptr) return;
  if (field == 0) {
    const uint8_t* element = array + static_cast<size_t>(v) * floatComponents * 4;
    for (uint32_t c = 0; c < floatComponents; ++c) out[c] = ReadFloat(element + c * 4);
  } else if (field == 1) {
    const uint8_t* element = array + static_cast<size_t>(v) * 8;
    // 32767 becomes exactly 1 and -32767 exactly -1; -32768 is not clamped and lands slightly
    // below -1. The 8-bit case behaves alike with 127 and -128.
    for (int c = 0; c < 4; ++c) out[c] = ReadShort(element + c * 2) / 32767.0f;
  } else if (field == 2) {
    const uint8_t* element = array + static_cast<size_t>(v) * 4;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<int8_t>(element[c]) / 127.0f;
  }
}

// Without a driver the frame stays at 0, so no time passes for the ageing of skinned copies.
int32_t DriverFrame() {
  const video::Driver* driver = video::GetCurrentDriver();
  return driver != nullptr ? static_cast<int32_t>(driver->GetFrameNumber()) : 0;
}

// A sub-mesh without a mesh, or a mesh without an owner, is reported with an empty file name.
void ReportBuildError(const SubMesh& subMesh, const char* what) {
  const ModelBase* owner = subMesh.GetMesh() != nullptr ? subMesh.GetMesh()->GetOwner() : nullptr;
  log::Print("Model file %s: sub-mesh of material %s not built: %s\n", owner != nullptr ? owner->GetName().c_str() : "",
             subMesh.GetMaterialName().c_str(), what);
}

}  // namespace

SubMesh::SubMesh(Mesh* mesh) : mesh_(mesh) {}

SubMesh::~SubMesh() { ReleaseSkinnedCopies(); }

bool SubMesh::IsSkinned() const { return mesh_ != nullptr && mesh_->IsSkinned(); }

// Reads one record in file order; a false return can leave the members partly filled, so the
// caller has to give up on the sub-mesh.
bool SubMesh::Load(stream::FieldReader& r, stream::IStream* stream, bool skinned, uint32_t nodeCount) {
  if (r.U32() != kModelRecordTag) return false;
  encoding_ = r.U32() & ~kEncodingReservedBit;
  attributes_ = r.U32();
  r.Floats(centre_.Data(), 3);
  // The file holds bias and scale only for packed positions. Reading them regardless would shift
  // every field after them.
  if (PositionEncoding(encoding_) != 0) {
    r.Floats(positionBias_.Data(), 3);
    r.Floats(positionScale_.Data(), 3);
  }
  vertexCount_ = r.U16();
  indexCount_ = r.U32();
  materialName_ = r.ReadString();
  const uint16_t textureCount = r.U16();
  // Checked before the resize, so a count larger than the remaining data could hold is refused
  // without allocating for it.
  if (!r.Fits(textureCount, 2)) return false;
  textureNames_.resize(textureCount);
  for (String& name : textureNames_) name = r.ReadString();
  // Read only to keep the reader in step with the record; the value is dropped.
  r.U8();
  dataSize_ = r.U32();
  if (!r.Ok()) return false;
  // Kept as a plain pointer and used again by BuildGeometry, so the stream must outlive the
  // sub-mesh. The offset below is later passed to Seek, which requires the reader to count from
  // the start of that same stream.
  stream_ = stream;
  dataOffset_ = r.Tell();
  r.Skip(dataSize_);  // read later, when a material asks for the attributes
  if (!skinned) return r.Ok();

  maxInfluences_ = r.U16();
  const uint16_t boneCount = r.U16();
  const uint32_t tableSize = r.U32();
  // The matrices follow the 28-byte records at 28 x B: any other table size puts them elsewhere.
  if (!r.Ok() || tableSize != kBoneTableBytesPerBone * boneCount || !r.Fits(boneCount, kBoneTableBytesPerBone)) {
    return false;
  }
  // All box and node records come first, then all matrices: two bones give 56 bytes of records
  // followed by 128 bytes of matrices.
  bones_.resize(boneCount);
  for (BoneRecord& bone : bones_) {
    r.Floats(bone.boxMin.Data(), 3);
    r.Floats(bone.boxMax.Data(), 3);
    bone.node = r.U16();
    r.U16();
    // Checked against the node count once at load, so a stored bone.node lies within the model's
    // nodes.
    if (bone.node >= nodeCount) return false;
  }
  inverseBind_.resize(boneCount);
  for (math::Matrix4& matrix : inverseBind_) r.Floats(matrix.m, 16);
  return r.Ok();
}

void SubMesh::SetRequestedAttributes(uint32_t mask) {
  // Attributes the file lacks are masked out first, so asking for one more that is absent changes
  // nothing and keeps the built geometry.
  const uint32_t effective = mask & attributes_;
  if (effective == requested_) return;
  geometry_.reset();
  // The generation also moves when geometry is dropped, which lets a holder of the old number
  // notice that its geometry is out of date.
  ++generation_;
  requested_ = effective;
  // The copies were laid out for the old mask, so their geometry goes, but the entries stay:
  // pointers handed out earlier remain valid, and the next acquire makes new geometry for them.
  for (const std::unique_ptr<SkinnedCopy>& copy : skinnedCopies_) {
    if (copy->geometry) copy->geometry->UnshareIndices();
    copy->geometry.reset();
    copy->lastUsedFrame = 0;
  }
}

video::GeometryPtr SubMesh::GetGeometry() {
  // With nothing requested the result is null. A failed build is remembered, so a broken block is
  // not read and reported again on every call.
  if (!geometry_ && requested_ != 0 && !buildFailed_) {
    if (BuildGeometry()) {
      ++generation_;
    } else {
      buildFailed_ = true;
    }
  }
  lastUsedFrame_ = DriverFrame();
  return geometry_;
}

void SubMesh::ReleaseGeometry() {
  geometry_.reset();
  ++generation_;
}

// Every problem sets failure instead of returning, so that the unlocking and closing at the end
// run on all paths after the stream is opened. The block holds a 16-bit lead length, the lead
// bytes, the attribute arrays, the two skinning arrays if skinned, and the indices.
bool SubMesh::BuildGeometry() {
  MemTagScope tag("SubMesh Attributes");
  if (stream_ == nullptr) return false;
  stream_->Open();
  stream_->Seek(dataOffset_);
  const char* failure = nullptr;
  void* locked = nullptr;
  uint16_t lead = 0;
  uint32_t length = 0;
  // The size test comes first, so the subtraction of 2 in the next test cannot wrap. A block of
  // 1000 bytes with a lead of 6 leaves a length of 992.
  if (dataSize_ < 2 || stream_->ReadU16(&lead) != 2) {
    failure = "vertex block shorter than its padding length";
  } else if (lead > dataSize_ - 2) {
    failure = "lead padding longer than the vertex block";
  } else {
    stream_->Skip(lead);
    length = dataSize_ - 2 - lead;
    // Added in 64 bits, since a large offset plus length could wrap in 32 and pass the test.
    if (static_cast<uint64_t>(stream_->Tell()) + length > stream_->GetSize()) {
      failure = "vertex block runs past the end of the file";
    } else {
      locked = stream_->Lock(length);
      if (locked == nullptr) failure = "vertex block cannot be locked";
    }
  }

  video::GeometryPtr geometry;
  if (failure == nullptr) {
    geometry = video::CreateGeometry();
    if (!geometry) failure = "no geometry from the driver";
  }
  if (failure == nullptr) {
    const bool skinned = IsSkinned();
    const uint32_t wanted = attributes_ & requested_;
    geometry->SetVertexCount(vertexCount_);
    geometry->SetIndexCount(indexCount_);
    geometry->SetPrimitiveType(video::PrimitiveType::Triangles);
    geometry->SetDynamic(false);
    int32_t streams[kAttributeCount];
    for (int a = 0; a < kAttributeCount; ++a) {
      streams[a] = -1;
      // Skinned vertices are moved on the CPU into each user's copy: no static positions,
      // normals or tangents.
      if ((wanted & AttributeBit(a)) == 0 || (skinned && a <= kAttributeTangents3)) continue;
      const AttributeLayout layout = LayoutOf(a, encoding_);
      streams[a] = geometry->AddStream(AttributeName(a), static_cast<video::VertexSemantic>(a),
                                       video::StreamStorage::Static, layout.type, layout.components);
    }
    // The streams are all declared before this and locked only after it.
    geometry->Commit();

    BlockCursor cursor(static_cast<const uint8_t*>(locked), length);
    const uint8_t* arrays[kAttributeCount] = {};
    // Walks every attribute in the file, not just the requested ones, because an array's start is
    // known only by stepping over those before it.
    for (int a = 0; a < kAttributeCount && failure == nullptr; ++a) {
      if ((attributes_ & AttributeBit(a)) == 0) continue;
      const uint32_t size = GetAttributeElementSize(a, encoding_);
      arrays[a] = cursor.Take(static_cast<uint64_t>(vertexCount_) * size);
      if (arrays[a] == nullptr || !cursor.SkipPadding()) {
        failure = "attribute arrays run past the vertex block";
      } else if (streams[a] >= 0 && vertexCount_ > 0) {
        void* destination = geometry->LockStreamWriteRaw(streams[a]);
        const video::GeometryStreamDesc* desc = geometry->GetStreamDesc(streams[a]);
        if (destination == nullptr) {
          failure = "attribute cannot be locked";
        } else {
          // The source is tightly packed, while the geometry may place elements further apart, so
          // its own stride is used when it is available.
          CopyStrided(destination, desc != nullptr ? desc->stride : size, arrays[a], 0, size, vertexCount_);
        }
      }
    }
    if (failure == nullptr && skinned) {
      // Four bone bytes per vertex, padding, then four weight bytes per vertex and padding again.
      const uint8_t* boneIndices = cursor.Take(static_cast<uint64_t>(vertexCount_) * 4);
      const bool indicesFit = boneIndices != nullptr && cursor.SkipPadding();
      const uint8_t* weights = cursor.Take(static_cast<uint64_t>(vertexCount_) * 4);
      if (!indicesFit || weights == nullptr || !cursor.SkipPadding()) {
        failure = "skinning arrays run past the vertex block";
      } else if (!BuildSkinSource(arrays, boneIndices, weights)) {
        failure = "a vertex names a bone past the bone table";
      }
    }
    if (failure == nullptr) {
      const uint8_t* indices = cursor.Take(static_cast<uint64_t>(indexCount_) * 2);
      if (indices == nullptr) {
        failure = "indices run past the vertex block";
      } else if (indexCount_ % 3 != 0) {
        failure = "index count is not a whole number of triangles";
      } else {
        for (uint32_t i = 0; i < indexCount_ && failure == nullptr; ++i) {
          // The cast keeps large indices positive: a stored 40000 reads as the short -25536 and
          // becomes 40000 again before the comparison. All indices are checked before the
          // destination is locked.
          if (static_cast<uint16_t>(ReadShort(indices + i * 2)) >= vertexCount_) failure = "an index is past the vertices";
        }
        if (failure == nullptr && indexCount_ > 0) {
          uint16_t* destination = geometry->LockIndicesWrite();
          if (destination == nullptr) {
            failure = "indices cannot be locked";
          } else {
            std::memcpy(destination, indices, static_cast<size_t>(indexCount_) * 2);
          }
        }
      }
    }
    geometry->UnlockAll();
  }
  // The arrays point into the locked block, so it is released only after everything has been
  // copied out of it.
  if (locked != nullptr) stream_->Unlock();
  if (stream_->IsOpen()) stream_->Close();
  if (failure != nullptr) {
    ReportBuildError(*this, failure);
    // The skin records may already be filled when the indices turn out bad. Emptying them makes
    // Skin refuse, and the swap also gives the memory back, which clear would not.
    std::vector<uint8_t>().swap(skinSource_);
    skinSourceStride_ = 0;
    return false;
  }
  // Stored only after every step has succeeded, so GetGeometry cannot return a half-filled
  // geometry.
  geometry_ = std::move(geometry);
  return true;
}

bool SubMesh::BuildSkinSource(const uint8_t* const* arrays, const uint8_t* boneIndices, const uint8_t* weights) {
  const bool normals = (attributes_ & AttributeBit(kAttributeNormals)) != 0;
  const bool tangents = (attributes_ & AttributeBit(kAttributeTangents0)) != 0;
  // Sized by what the file holds, not by what is requested: 16 bytes for the position and 16 more
  // each for normals and first tangents.
  const uint32_t stride = kSkinPositionOffset + 16 + (normals ? 16 : 0) + (tangents ? 16 : 0);
  const size_t boneCount = bones_.size();
  // Validated before anything is written: the kernel indexes the palette with these bytes.
  for (uint32_t v = 0; v < vertexCount_; ++v) {
    const uint8_t* index = boneIndices + static_cast<size_t>(v) * 4;
    const uint8_t* weight = weights + static_cast<size_t>(v) * 4;
    // The first bone is checked whatever its weight, the others up to the first zero weight:
    // weights 200, 55, 0, 0 have two indices checked. With an empty bone table any vertex fails
    // here.
    if (index[0] >= boneCount) return false;
    for (int k = 1; k < 4 && weight[k] != 0; ++k) {
      if (index[k] >= boneCount) return false;
    }
  }
  skinSource_.assign(static_cast<size_t>(vertexCount_) * stride, 0);
  skinSourceStride_ = stride;
  const uint32_t positionField = PositionEncoding(encoding_);
  for (uint32_t v = 0; v < vertexCount_; ++v) {
    uint8_t* record = skinSource_.data() + static_cast<size_t>(v) * stride;
    std::memcpy(record + kSkinBonesOffset, boneIndices + static_cast<size_t>(v) * 4, 4);
    float values[4];
    for (int k = 0; k < 4; ++k) values[k] = weights[static_cast<size_t>(v) * 4 + k] / 255.0f;
    std::memcpy(record + kSkinWeightsOffset, values, 16);

    DecodeFour(positionField == 3 ? nullptr : arrays[kAttributePositions], v, positionField, 3, values);
    if (positionField == 1 || positionField == 2) {
      const float* bias = positionBias_.Data();
      const float* scale = positionScale_.Data();
      // The normalised value runs from about -1 to 1 around the bias: with bias 10 and scale 4, a
      // stored short of 32767 gives 14 and -32767 gives 6.
      for (int c = 0; c < 3; ++c) values[c] = bias[c] + scale[c] * values[c];
    }
    // Replaces the 0 of float input or the fourth packed component, so the position is a point
    // with w of 1.
    values[3] = 1.0f;
    std::memcpy(record + kSkinPositionOffset, values, 16);
    uint32_t offset = kSkinNormalOffset;
    if (normals) {
      DecodeFour(arrays[kAttributeNormals], v, NormalEncoding(encoding_), 3, values);
      std::memcpy(record + offset, values, 16);
      offset += 16;
    }
    if (tangents) {
      DecodeFour(arrays[kAttributeTangents0], v, TangentEncoding(encoding_), 4, values);
      std::memcpy(record + offset, values, 16);
    }
  }
  return true;
}

// The indices are borrowed from the static geometry, so they are unshared before the copy's
// geometry is let go.
void SubMesh::ClearCopy(SkinnedCopy* copy) {
  copy->user = nullptr;
  copy->lastUsedFrame = 0;
  if (copy->geometry) copy->geometry->UnshareIndices();
  copy->geometry.reset();
}

// Takes the first copy that is this user's or has been idle for more than kCopyHandOverFrames, so
// a user may get a different copy from last time. Null means that no geometry could be made; the
// entry stays and is tried again on a later call.
SkinnedCopy* SubMesh::AcquireSkinnedCopy(const void* user) {
  const int64_t frame = DriverFrame();
  SkinnedCopy* taken = nullptr;
  for (const std::unique_ptr<SkinnedCopy>& copy : skinnedCopies_) {
    if (taken == nullptr) {
      if (copy->user == user || copy->lastUsedFrame < frame - kCopyHandOverFrames) taken = copy.get();
    } else if (copy->lastUsedFrame < frame - kCopyEvictFrames) {
      ClearCopy(copy.get());
    }
  }
  if (taken == nullptr) {
    skinnedCopies_.push_back(std::make_unique<SkinnedCopy>());
    taken = skinnedCopies_.back().get();
  }
  taken->user = user;
  taken->attributes = requested_;
  taken->lastUsedFrame = static_cast<int32_t>(frame);
  // Geometry found here fits the present mask, because SetRequestedAttributes drops the geometry
  // of every copy when the mask changes.
  if (taken->geometry) return taken;  // taken over from another user with its geometry
  return MakeCopyGeometry(taken) ? taken : nullptr;
}

bool SubMesh::MakeCopyGeometry(SkinnedCopy* copy) {
  // May trigger the static build, which also fills the skin records, so a failed build or an empty
  // request leaves the copy without geometry.
  const video::GeometryPtr source = GetGeometry();
  if (!source) return false;
  video::GeometryPtr geometry = video::CreateGeometry();
  if (!geometry) return false;
  geometry->SetVertexCount(source->GetVertexCount());
  geometry->SetIndexCount(source->GetIndexCount());
  geometry->SetPrimitiveType(source->GetPrimitiveType());
  geometry->ShareIndices(source);
  std::vector<int32_t> skinned;
  // Positions are added whether requested or not. The skinned streams are four floats wide, like
  // the fields of the skin records, whatever packing the file uses.
  skinned.push_back(geometry->AddStream(AttributeName(kAttributePositions), video::kSemanticPositions,
                                        video::StreamStorage::Dynamic, ComponentType::Float, 4));
  if ((requested_ & AttributeBit(kAttributeNormals)) != 0) {
    skinned.push_back(geometry->AddStream(AttributeName(kAttributeNormals), video::kSemanticNormals,
                                          video::StreamStorage::Dynamic, ComponentType::Float, 4));
  }
  if ((requested_ & AttributeBit(kAttributeTangents0)) != 0) {
    skinned.push_back(geometry->AddStream(AttributeName(kAttributeTangents0), video::kSemanticTangents0,
                                          video::StreamStorage::Dynamic, ComponentType::Float, 4));
  }
  // For a skinned mesh the static geometry has no positions, normals or tangents, so this adds
  // only colours and UV sets and does not repeat the streams above.
  for (int32_t i = 0; i < source->GetStreamCount(); ++i) {
    const video::GeometryStreamDesc* desc = source->GetStreamDesc(i);
    if (desc == nullptr) continue;
    geometry->AddSharedStream(desc->name, static_cast<video::VertexSemantic>(desc->semantic), source, desc->name);
  }
  geometry->Commit();
  for (int32_t index : skinned) {
    if (index >= 0) geometry->LockStreamWriteRaw(index);  // makes the arrays exist
  }
  geometry->UnlockAll();
  copy->geometry = std::move(geometry);
  return true;
}

void SubMesh::ReleaseSkinnedCopy(SkinnedCopy* copy) {
  // Only marks the copy as long unused: user and geometry stay, so the same user can take it back,
  // and another can once the frame number exceeds kCopyHandOverFrames.
  if (copy != nullptr) copy->lastUsedFrame = 0;
}

void SubMesh::ReleaseSkinnedCopies() {
  for (const std::unique_ptr<SkinnedCopy>& copy : skinnedCopies_) ClearCopy(copy.get());
  skinnedCopies_.clear();
}

bool SubMesh::Skin(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* nodeMatrices) const {
  if (skinSource_.empty() || nodeMatrices == nullptr) return false;
  // Limited to the vertices the records hold, even if the caller's outputs have room for more.
  const uint32_t count = std::min<uint32_t>(vertexCount, vertexCount_);
  const uint32_t boneCount = static_cast<uint32_t>(bones_.size());
  math::Matrix4 fixed[kFixedPaletteSize];
  std::vector<math::Matrix4> heap;
  math::Matrix4* palette = fixed;
  // One matrix per bone is needed; the stack array serves up to kFixedPaletteSize bones, and
  // larger skeletons use the heap.
  if (boneCount > kFixedPaletteSize) {
    heap.resize(boneCount);
    palette = heap.data();
  }
  MultiplyMatrices(boneCount, nodeMatrices, inverseBind_.data(), palette);
  // Only the streams the records hold: the kernel reads normals and tangents at fixed offsets.
  SkinOutputs streams = outputs;
  if ((attributes_ & AttributeBit(kAttributeNormals)) == 0) streams.normals = nullptr;
  if ((attributes_ & AttributeBit(kAttributeTangents0)) == 0) streams.tangents = nullptr;
  SkinVertices(streams, count, palette, skinSource_.data(), skinSourceStride_);
  video::AddFrameCount(video::kCounterSkinnedSwMeshes, 1);
  video::AddFrameCount(video::kCounterSkinnedSwVertices, static_cast<int32_t>(count));
  AddSkinnedVertexCount(count);
  return true;
}

// Sub-meshes are appended, so a second call would add to the first one's list. After a false
// return the list can still hold the sub-mesh that failed.
bool Mesh::Read(stream::FieldReader& r, stream::IStream* stream, uint32_t nodeCount) {
  if (r.U32() != kModelRecordTag) return false;
  skinned_ = r.U8() != 0 ? 1 : 0;
  r.U8();
  r.Floats(boxMin_.Data(), 3);
  r.Floats(boxMax_.Data(), 3);
  const uint16_t count = r.U16();
  if (!r.Fits(count, kMinSubMeshRecordBytes)) return false;
  subMeshes_.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    // Each sub-mesh keeps this mesh's address, so the mesh must not move while they exist.
    subMeshes_.push_back(std::make_unique<SubMesh>(this));
    if (!subMeshes_.back()->Load(r, stream, skinned_ != 0, nodeCount)) return false;
  }
  return r.Ok();
}

}  // namespace kovo::scene
