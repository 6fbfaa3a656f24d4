#pragma once

// Vertex and index containers: a primitive type, a vertex count, 16-bit indices and named
// attribute streams kept in a static interleaved buffer, a dynamic interleaved buffer or a buffer
// of their own. Writers fill them through lock and unlock; geometries can take streams and
// indices from another geometry without copying.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::video {

enum class PrimitiveType : uint8_t { Lines = 0, LineLoop = 1, LineStrip = 2, Triangles = 3, TriangleStrip = 4, TriangleFan = 5 };
enum class ComponentType : uint8_t { Float = 0, UByte = 1, Short = 2, ByteNorm = 3, UByteNorm = 4, ShortNorm = 5, UShortNorm = 6 };
enum class StreamStorage : uint8_t { Static = 0, Dynamic = 1, Separate = 2 };

enum VertexSemantic : uint8_t {
  kSemanticPositions = 0,
  kSemanticNormals = 1,
  kSemanticTangents0 = 2,
  kSemanticTangents1 = 3,
  kSemanticTangents2 = 4,
  kSemanticTangents3 = 5,
  kSemanticColors = 6,
  kSemanticUv0 = 7,
  kSemanticUv1 = 8,
  kSemanticUv2 = 9,
  kSemanticUv3 = 10,
  kSemanticNodeIndices = 11,
  kSemanticNodeWeights = 12,
  kSemanticCustom = 13,
  kSemanticCount = 14
};

// The semantic of a mesh attribute name ("mesh.positions" ...; other "mesh." names are Custom);
// false for a name without the "mesh." prefix.
bool ParseMeshAttributeName(const char* name, VertexSemantic* semantic);

// Primitives drawn for n elements; 0 when n is too small for one (never wraps).
uint32_t GetPrimitiveCount(PrimitiveType type, uint32_t elements);
// Bytes per component of a component type; 0 for an unknown one.
uint32_t GetComponentSize(ComponentType type);

struct GeometryStreamDesc {
  String name;
  uint8_t semantic = 0;
  uint8_t componentType = 0;
  bool enabled = true;
  uint8_t storage = 0;
  uint32_t componentCount = 0;
  uint32_t stride = 0;
};

// One vertex attribute a shader program reads, as the pass inputs describe it.
struct AttributeInput {
  bool bound = false;
  int32_t binding = -1;  // the attribute location
  uint8_t semantic = 0;
  String source;  // stream name for Custom
};

class Geometry;
using GeometryPtr = std::shared_ptr<Geometry>;

// A vertex and index container held by shared pointer.
class Geometry {
 public:
  virtual ~Geometry() = default;
  virtual uint32_t GetId() const = 0;
  virtual void SetPrimitiveType(PrimitiveType type) = 0;
  virtual PrimitiveType GetPrimitiveType() const = 0;
  virtual void SetVertexCount(uint32_t count) = 0;
  virtual uint32_t GetVertexCount() const = 0;
  virtual void SetIndexCount(uint32_t count) = 0;
  virtual uint32_t GetIndexCount() const = 0;
  virtual uint32_t GetPrimitiveCount() const = 0;
  virtual void SetDynamic(bool dynamic) = 0;
  virtual bool IsDynamic() const = 0;
  // False (nothing shared) for an empty source, for the geometry itself, or for a source whose
  // indices come from this geometry.
  virtual bool ShareIndices(const GeometryPtr& source) = 0;
  virtual void UnshareIndices() = 0;
  virtual int32_t AddStream(const String& name, VertexSemantic semantic, StreamStorage storage,
                            ComponentType componentType, uint32_t componentCount) = 0;
  virtual void AddSharedStream(const String& name, VertexSemantic semantic, const GeometryPtr& source,
                               const String& sourceStreamName) = 0;
  virtual int32_t FindStream(const String& name) const = 0;
  virtual int32_t FindStreamBySemantic(uint32_t semantic) const = 0;
  virtual void SetStreamEnabled(int32_t index, bool enabled) = 0;
  virtual void SetStreamValue(int32_t index, float value) = 0;
  virtual float GetStreamValue(int32_t index) const = 0;
  virtual bool HasStaticStreams() const = 0;
  virtual bool HasDynamicStreams() const = 0;
  virtual bool Commit() = 0;
  virtual int32_t GetStreamCount() const = 0;
  virtual const GeometryStreamDesc* GetStreamDesc(int32_t index) const = 0;
  virtual const uint16_t* LockIndicesRead() = 0;
  virtual uint16_t* LockIndicesWrite() = 0;
  virtual void UnlockIndices() = 0;
  virtual const float* LockStreamRead(int32_t index) = 0;
  virtual float* LockStreamWrite(int32_t index) = 0;
  virtual const uint8_t* LockStreamReadBytes(int32_t index) = 0;
  virtual uint8_t* LockStreamWriteBytes(int32_t index) = 0;
  virtual const uint32_t* LockStreamReadColors(int32_t index) = 0;
  virtual uint32_t* LockStreamWriteColors(int32_t index) = 0;
  virtual const int16_t* LockStreamReadShorts(int32_t index) = 0;
  virtual int16_t* LockStreamWriteShorts(int32_t index) = 0;
  virtual const void* LockStreamReadRaw(int32_t index) = 0;
  virtual void* LockStreamWriteRaw(int32_t index) = 0;
  virtual void UnlockStream(int32_t index) = 0;
  virtual void UnlockAll() = 0;
  virtual uint32_t GetLastDrawFrame() const = 0;
  virtual bool IsInUse() const = 0;
  virtual void AddUse(bool use) = 0;
};

// A new empty geometry from the current driver's factory; empty without a driver.
GeometryPtr CreateGeometry();

// Vertex counts above which locks map OpenGL buffers (both 0: map whenever the device can).
void SetGeometryMappingThresholds(uint32_t vertices, uint32_t indices);

// The OpenGL ES implementation.
class GLES20Geometry : public Geometry {
 public:
  GLES20Geometry();
  ~GLES20Geometry() override;

  uint32_t GetId() const override { return m_id; }
  void SetPrimitiveType(PrimitiveType type) override;
  PrimitiveType GetPrimitiveType() const override { return m_primitiveType; }
  void SetVertexCount(uint32_t count) override;
  uint32_t GetVertexCount() const override { return m_vertexCount; }
  void SetIndexCount(uint32_t count) override;
  uint32_t GetIndexCount() const override { return m_indexCount; }
  uint32_t GetPrimitiveCount() const override;
  void SetDynamic(bool dynamic) override;
  bool IsDynamic() const override { return m_dynamic; }
  bool ShareIndices(const GeometryPtr& source) override;
  void UnshareIndices() override;
  int32_t AddStream(const String& name, VertexSemantic semantic, StreamStorage storage, ComponentType componentType,
                    uint32_t componentCount) override;
  void AddSharedStream(const String& name, VertexSemantic semantic, const GeometryPtr& source,
                       const String& sourceStreamName) override;
  int32_t FindStream(const String& name) const override;
  int32_t FindStreamBySemantic(uint32_t semantic) const override;
  void SetStreamEnabled(int32_t index, bool enabled) override;
  void SetStreamValue(int32_t index, float value) override;
  float GetStreamValue(int32_t index) const override;
  bool HasStaticStreams() const override { return m_hasStatic; }
  bool HasDynamicStreams() const override { return m_hasDynamic; }
  bool Commit() override;
  int32_t GetStreamCount() const override { return static_cast<int32_t>(m_streams.size()); }
  const GeometryStreamDesc* GetStreamDesc(int32_t index) const override;
  const uint16_t* LockIndicesRead() override { return static_cast<const uint16_t*>(LockIndices(kRead)); }
  uint16_t* LockIndicesWrite() override { return static_cast<uint16_t*>(LockIndices(kWrite)); }
  void UnlockIndices() override;
  const float* LockStreamRead(int32_t i) override { return static_cast<const float*>(LockStream(i, kRead)); }
  float* LockStreamWrite(int32_t i) override { return static_cast<float*>(LockStream(i, kWrite)); }
  const uint8_t* LockStreamReadBytes(int32_t i) override { return static_cast<const uint8_t*>(LockStream(i, kRead)); }
  uint8_t* LockStreamWriteBytes(int32_t i) override { return static_cast<uint8_t*>(LockStream(i, kWrite)); }
  const uint32_t* LockStreamReadColors(int32_t i) override { return static_cast<const uint32_t*>(LockStream(i, kRead)); }
  uint32_t* LockStreamWriteColors(int32_t i) override { return static_cast<uint32_t*>(LockStream(i, kWrite)); }
  const int16_t* LockStreamReadShorts(int32_t i) override { return static_cast<const int16_t*>(LockStream(i, kRead)); }
  int16_t* LockStreamWriteShorts(int32_t i) override { return static_cast<int16_t*>(LockStream(i, kWrite)); }
  const void* LockStreamReadRaw(int32_t i) override { return LockStream(i, kRead); }
  void* LockStreamWriteRaw(int32_t i) override { return LockStream(i, kWrite); }
  void UnlockStream(int32_t index) override;
  void UnlockAll() override;
  uint32_t GetLastDrawFrame() const override { return m_lastDrawFrame; }
  bool IsInUse() const override { return m_useCount.load() > 0; }
  void AddUse(bool use) override { m_useCount.fetch_add(use ? 1 : -1); }

  // Draws elements [start, start + count) (0, 0: all) with the attributes the current program
  // reads; enabledAttributes is the driver's list of enabled attribute arrays. False when nothing
  // was drawn (not committed, range too large, no attribute used, an index past the vertices).
  bool Draw(uint32_t start, uint32_t count, const AttributeInput* inputs, size_t inputCount,
            std::vector<int32_t>* enabledAttributes);

  // OpenGL names, for tests and statistics.
  uint32_t GetStaticBuffer() const { return m_static.buffer; }
  uint32_t GetDynamicBuffer() const { return m_dynamicSet.buffer; }
  uint32_t GetIndexBuffer() const { return m_indices.set.buffer; }
  // Bytes of the static and dynamic buffers plus the index capacity (the registry's size figure).
  uint64_t GetByteSize() const;

 private:
  static constexpr uint8_t kRead = 0;
  static constexpr uint8_t kWrite = 1;

  struct BufferSet {
    uint8_t* mapped = nullptr;
    uint32_t mappedSize = 0;
    uint32_t buffer = 0;
    uint8_t lockMode = kRead;
    bool throughGL = false;
    uint8_t* cpuCopy = nullptr;
    uint32_t cpuCapacity = 0;
    uint32_t allocated = 0;  // bytes of the OpenGL buffer's storage
    uint32_t trackedBytes = 0;
  };
  struct Stream {
    int32_t link = -1;
    GeometryPtr source;  // empty when the source is this geometry
    bool ownsBuffer = false;
    uint32_t componentSize = 0;
    uint32_t offset = 0;
    uint8_t* mapped = nullptr;
    uint8_t lockMode = kRead;
    float value = 1.0f;
    GeometryStreamDesc desc;
    BufferSet own;  // Separate storage
  };
  struct IndexStream {
    int32_t link = -1;  // 0 while shared
    GeometryPtr source;
    BufferSet set;
    uint8_t lockMode = kRead;
    uint8_t* mapped = nullptr;
    uint16_t maxIndex = 0;  // the highest index last uploaded
    bool ownsBuffer = false;
  };

  void* LockStream(int32_t index, uint8_t mode);
  void* LockIndices(uint8_t mode);
  // The geometry and stream index that hold a stream's data; false for a broken chain.
  bool ResolveStream(int32_t index, GLES20Geometry** owner, int32_t* ownerIndex);
  GLES20Geometry* ResolveIndexOwner();
  // The highest index among the count indices from start (the whole buffer's when that is below
  // vertexCount, so the usual draw does not scan).
  uint16_t HighestIndexIn(uint32_t start, uint32_t count, uint32_t vertexCount) const;
  BufferSet& SetOf(Stream& stream);
  bool AnyLocked(StreamStorage storage) const;
  // Flushes a write-locked CPU copy or unmaps; true when OpenGL work was done.
  bool FlushSet(BufferSet& set, uint32_t target, uint32_t usage, bool isStatic);
  void TrackBytes(BufferSet& set, uint32_t bytes);
  void FlushOffRenderThread();
  void FreeSet(BufferSet& set);

  uint32_t m_id;
  PrimitiveType m_primitiveType = PrimitiveType::Triangles;
  uint32_t m_vertexCount = 0;
  uint32_t m_indexCount = 0;
  bool m_dynamic = false;
  std::vector<Stream> m_streams;
  bool m_hasStatic = false;
  bool m_hasDynamic = false;
  bool m_committed = false;
  uint32_t m_indexCapacity = 0;
  uint32_t m_vertexCapacity = 0;
  BufferSet m_static;
  BufferSet m_dynamicSet;
  IndexStream m_indices;
  int32_t m_semantics[kSemanticCount];
  uint32_t m_lastDrawFrame = 0;
  std::atomic<int32_t> m_useCount{0};
  bool m_badIndicesReported = false;
};

}  // namespace kovo::video
