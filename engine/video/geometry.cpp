/*
 * Keeps a mesh's vertex streams and 16-bit indices in GL buffers and draws them. Streams are
 * declared first, Commit then fixes their offsets and strides, and only then can a stream's own
 * memory be locked or the mesh drawn. A lock maps the GL buffer or works on a CPU copy; the last
 * unlock of a buffer set unmaps or uploads it through FlushSet. Streams and indices may also be
 * links to another geometry, which ResolveStream and ResolveIndexOwner follow to the owner of the
 * data. Locking and drawing need a current GLStateCache and fail without one.
 */
#include "engine/video/geometry.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/task_manager.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/text_util.h"

namespace kovo::video {

namespace {

std::atomic<uint32_t> g_nextGeometryId{0};
std::atomic<uint32_t> g_vertexThreshold{0};
std::atomic<uint32_t> g_indexThreshold{0};

// Links are followed at most this far; a longer chain is treated as broken.
constexpr int kMaxLinkDepth = 64;
constexpr uint64_t kMaxBufferBytes = 1ull << 31;
constexpr uint32_t kTrackingStep = 4096;

struct ComponentInfo {
  uint32_t size;
  GLenum glType;
  GLboolean normalized;
};
// Indexed by ComponentType, so the rows must keep the enum's order. The size is in bytes for one
// component; a normalized integer reaches the shader scaled to 0..1 or -1..1, while a plain one
// keeps its value as a float.
constexpr ComponentInfo kComponents[] = {{4, GL_FLOAT, GL_FALSE},         {1, GL_UNSIGNED_BYTE, GL_FALSE},
                                         {2, GL_SHORT, GL_FALSE},         {1, GL_BYTE, GL_TRUE},
                                         {1, GL_UNSIGNED_BYTE, GL_TRUE},  {2, GL_SHORT, GL_TRUE},
                                         {2, GL_UNSIGNED_SHORT, GL_TRUE}};
constexpr GLenum kModes[] = {GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};

struct MeshName {
  const char* name;
  VertexSemantic semantic;
};
constexpr MeshName kMeshNames[] = {
    {"mesh.positions", kSemanticPositions}, {"mesh.normals", kSemanticNormals},
    {"mesh.tangents", kSemanticTangents0},  {"mesh.tangents0", kSemanticTangents0},
    {"mesh.tangents1", kSemanticTangents1}, {"mesh.tangents2", kSemanticTangents2},
    {"mesh.tangents3", kSemanticTangents3}, {"mesh.colors", kSemanticColors},
    {"mesh.uv0", kSemanticUv0},             {"mesh.uv1", kSemanticUv1},
    {"mesh.uv2", kSemanticUv2},             {"mesh.uv3", kSemanticUv3},
    {"mesh.nodeindices", kSemanticNodeIndices}, {"mesh.nodeweights", kSemanticNodeWeights}};

bool DeviceHas(Capability capability) {
  Driver* driver = GetCurrentDriver();
  return driver != nullptr && driver->HasDeviceCapability(capability);
}

uint32_t FrameNumber() {
  Driver* driver = GetCurrentDriver();
  return driver != nullptr ? driver->GetFrameNumber() : 0;
}

bool OffRenderThread() {
  TaskMgr* tasks = TaskMgr::GetInstance();
  return tasks != nullptr && !tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo);
}

// Rounds up to the next whole step, and a full step beyond an exact multiple: 5000 becomes 8192,
// and 4096 also becomes 8192. Resizes within a step thus leave the memory statistics alone.
uint32_t TrackedSize(uint32_t bytes) { return bytes == 0 ? 0 : (bytes / kTrackingStep) * kTrackingStep + kTrackingStep; }

}  // namespace

// Known names give their semantic in any letter case; another name that starts with "mesh." is a
// custom attribute, which Draw looks up by stream name. So "Mesh.UV1" gives kSemanticUv1 and
// "mesh.wind" gives kSemanticCustom. On false the output is left as it was.
bool ParseMeshAttributeName(const char* name, VertexSemantic* semantic) {
  if (name == nullptr || std::strlen(name) < 5) return false;
  for (const MeshName& entry : kMeshNames) {
    if (EqualsNoCase(name, entry.name)) {
      *semantic = entry.semantic;
      return true;
    }
  }
  const char prefix[] = "mesh.";
  for (int i = 0; i < 5; ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != prefix[i]) return false;
  }
  *semantic = kSemanticCustom;
  return true;
}

// Leftover vertices are dropped: 7 vertices make two triangles in a list, and 5 make three in a
// strip or fan. A line loop has as many lines as vertices, because the last one joins back to the
// first.
uint32_t GetPrimitiveCount(PrimitiveType type, uint32_t n) {
  switch (type) {
    case PrimitiveType::Lines: return n / 2;
    case PrimitiveType::LineLoop: return n >= 2 ? n : 0;
    case PrimitiveType::LineStrip: return n >= 2 ? n - 1 : 0;
    case PrimitiveType::Triangles: return n / 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return n >= 3 ? n - 2 : 0;
  }
  return 0;
}

// An unknown type gives 0 bytes, so a separate stream of it gets a stride of 0 at Commit and
// LockStream refuses it.
uint32_t GetComponentSize(ComponentType type) {
  const auto index = static_cast<size_t>(type);
  return index < std::size(kComponents) ? kComponents[index].size : 0;
}

GeometryPtr CreateGeometry() {
  Driver* driver = GetCurrentDriver();
  return driver != nullptr ? driver->CreateGeometry() : nullptr;
}

void SetGeometryMappingThresholds(uint32_t vertices, uint32_t indices) {
  g_vertexThreshold.store(vertices);
  g_indexThreshold.store(indices);
}

GLES20Geometry::GLES20Geometry() : m_id(g_nextGeometryId.fetch_add(1)) {
  std::fill(std::begin(m_semantics), std::end(m_semantics), -1);
}

GLES20Geometry::~GLES20Geometry() {
  MemTagScope tag("geometry vbo");
  for (Stream& stream : m_streams) {
    // A linked stream has no buffer of its own; its data belongs to the geometry at the end of the
    // link. The interleaved sets are freed once below, not once per stream.
    if (stream.link < 0 && stream.ownsBuffer) FreeSet(stream.own);
  }
  FreeSet(m_static);
  FreeSet(m_dynamicSet);
  if (m_indices.ownsBuffer || m_indices.set.cpuCopy != nullptr) FreeSet(m_indices.set);
}

void GLES20Geometry::FreeSet(BufferSet& set) {
  if (set.buffer != 0) {
    if (GLStateCache* cache = GLStateCache::GetCurrent()) {
      // Only a GL mapping has to be unmapped; otherwise mapped points into the CPU copy, which is
      // freed below.
      if (set.throughGL && set.mapped != nullptr) {
        glBindBuffer(*cache, GL_ARRAY_BUFFER, set.buffer);
        glUnmapBuffer(*cache, GL_ARRAY_BUFFER);
      }
      glDeleteBuffers(*cache, 1, &set.buffer);
    }
    set.buffer = 0;
  }
  if (set.trackedBytes != 0) MemRemoveExternalBytes(static_cast<int32_t>(set.trackedBytes));
  set.trackedBytes = 0;
  Free(set.cpuCopy);
  set.cpuCopy = nullptr;
  set.cpuCapacity = 0;
  set.mapped = nullptr;
}

void GLES20Geometry::SetPrimitiveType(PrimitiveType type) {
  if (!m_committed) m_primitiveType = type;
}

void GLES20Geometry::SetVertexCount(uint32_t count) {
  if (m_vertexCount <= m_vertexCapacity || m_vertexCapacity == 0) m_vertexCount = count;
}

void GLES20Geometry::SetIndexCount(uint32_t count) {
  if (m_indices.link >= 0) return;
  if (m_indexCount <= m_indexCapacity || m_indexCapacity == 0) m_indexCount = count;
}

uint32_t GLES20Geometry::GetPrimitiveCount() const {
  return video::GetPrimitiveCount(m_primitiveType, m_indexCount != 0 ? m_indexCount : m_vertexCount);
}

void GLES20Geometry::SetDynamic(bool dynamic) {
  if (!m_committed && m_indices.link < 0) m_dynamic = dynamic;
}

// Gives this geometry when it has its own indices, and null when the chain runs into another
// geometry class or is too long.
GLES20Geometry* GLES20Geometry::ResolveIndexOwner() {
  GLES20Geometry* geometry = this;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    if (geometry->m_indices.link < 0) return geometry;
    geometry = dynamic_cast<GLES20Geometry*>(geometry->m_indices.source.get());
    if (geometry == nullptr) return nullptr;
  }
  return nullptr;
}

bool GLES20Geometry::ShareIndices(const GeometryPtr& source) {
  auto* other = dynamic_cast<GLES20Geometry*>(source.get());
  if (other == nullptr || other == this) return false;
  // Refuse a chain that comes back here: index locks and draws would follow it forever.
  for (GLES20Geometry* at = other; at != nullptr && at->m_indices.link >= 0;) {
    at = dynamic_cast<GLES20Geometry*>(at->m_indices.source.get());
    if (at == this) return false;
  }
  // Count, capacity and usage are taken as they stand now; later changes in the source do not
  // reach this geometry until it shares again.
  m_indexCount = source->GetIndexCount();
  m_dynamic = source->IsDynamic();
  m_indexCapacity = other->m_indexCapacity;
  // Any value from 0 up marks the indices as shared; the source pointer says with whom.
  m_indices.link = 0;
  m_indices.source = source;
  return true;
}

void GLES20Geometry::UnshareIndices() {
  m_indices.link = -1;
  m_indices.source.reset();
}

int32_t GLES20Geometry::AddStream(const String& name, VertexSemantic semantic, StreamStorage storage,
                                  ComponentType componentType, uint32_t componentCount) {
  // Streams can be added only before Commit, as a later one would change the offsets and stride of
  // data already laid out.
  if (m_committed || semantic >= kSemanticCount || static_cast<uint8_t>(storage) > 2) return -1;
  if (m_streams.empty()) m_streams.reserve(4);
  if (FindStream(name) >= 0 || m_semantics[semantic] >= 0 || componentCount == 0) return -1;
  if (storage == StreamStorage::Static) {
    m_hasStatic = true;
  } else {
    m_hasDynamic = true;
  }
  Stream stream;
  stream.desc.name = name;
  stream.desc.semantic = semantic;
  stream.desc.storage = static_cast<uint8_t>(storage);
  stream.desc.componentType = static_cast<uint8_t>(componentType);
  stream.desc.componentCount = componentCount;
  stream.componentSize = GetComponentSize(componentType);
  m_streams.push_back(std::move(stream));
  const auto index = static_cast<int32_t>(m_streams.size() - 1);
  m_semantics[semantic] = index;
  return index;
}

void GLES20Geometry::AddSharedStream(const String& name, VertexSemantic semantic, const GeometryPtr& source,
                                     const String& sourceStreamName) {
  auto* other = dynamic_cast<GLES20Geometry*>(source.get());
  if (other == nullptr) return;
  const int32_t sourceIndex = other->FindStream(sourceStreamName);
  if (sourceIndex < 0) return;
  const Stream& from = other->m_streams[sourceIndex];
  // AddStream gets copies of the description, and the reference is not used afterwards: when
  // source is this geometry, adding a stream can move the vector it points into.
  const int32_t index = AddStream(name, semantic, static_cast<StreamStorage>(from.desc.storage),
                                  static_cast<ComponentType>(from.desc.componentType), from.desc.componentCount);
  if (index < 0) return;
  m_streams[index].link = sourceIndex;
  // An empty source means that the link stays within this geometry, as ResolveStream reads it.
  if (other != this) m_streams[index].source = source;
}

int32_t GLES20Geometry::FindStream(const String& name) const {
  for (size_t i = 0; i < m_streams.size(); ++i) {
    if (m_streams[i].desc.name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t GLES20Geometry::FindStreamBySemantic(uint32_t semantic) const {
  return semantic < kSemanticCount ? m_semantics[semantic] : -1;
}

void GLES20Geometry::SetStreamEnabled(int32_t index, bool enabled) {
  if (m_streams[index].link < 0) m_streams[index].desc.enabled = enabled;
}

void GLES20Geometry::SetStreamValue(int32_t index, float value) { m_streams[index].value = value; }
float GLES20Geometry::GetStreamValue(int32_t index) const { return m_streams[index].value; }

// Lays the streams out in two passes. The first gives each its offset, the second the stride,
// which in an interleaved set is known only once its streams are all placed. For static streams of
// three floats, four bytes and two floats the offsets are 0, 12 and 16 and the stride is 24.
// Linked streams are left out, since their layout comes from the owner.
bool GLES20Geometry::Commit() {
  if (m_committed) return true;
  uint32_t staticOffset = 0, dynamicOffset = 0;
  for (Stream& stream : m_streams) {
    if (stream.link >= 0) continue;
    const uint32_t bytes = stream.componentSize * stream.desc.componentCount;
    switch (static_cast<StreamStorage>(stream.desc.storage)) {
      case StreamStorage::Separate:
        stream.offset = 0;
        stream.desc.stride = bytes;
        stream.ownsBuffer = true;
        break;
      case StreamStorage::Dynamic:
        // Each stream starts at a multiple of 4: after three bytes the offset 3 becomes 4.
        dynamicOffset = (dynamicOffset + 3) & ~3u;
        stream.offset = dynamicOffset;
        dynamicOffset += bytes;
        break;
      case StreamStorage::Static:
        staticOffset = (staticOffset + 3) & ~3u;
        stream.offset = staticOffset;
        staticOffset += bytes;
        break;
    }
  }
  for (Stream& stream : m_streams) {
    if (stream.link >= 0) continue;
    if (stream.desc.storage == static_cast<uint8_t>(StreamStorage::Dynamic)) stream.desc.stride = dynamicOffset;
    if (stream.desc.storage == static_cast<uint8_t>(StreamStorage::Static)) stream.desc.stride = staticOffset;
  }
  m_committed = true;
  return true;
}

// Follows links to a stream with its own data, possibly through several geometries. The outputs
// are set only on success; a foreign geometry class, a bad index or a chain that is too long gives
// false.
bool GLES20Geometry::ResolveStream(int32_t index, GLES20Geometry** owner, int32_t* ownerIndex) {
  GLES20Geometry* geometry = this;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    if (index < 0 || index >= static_cast<int32_t>(geometry->m_streams.size())) return false;
    const Stream& stream = geometry->m_streams[index];
    if (stream.link < 0) {
      *owner = geometry;
      *ownerIndex = index;
      return true;
    }
    if (stream.source) {
      geometry = dynamic_cast<GLES20Geometry*>(stream.source.get());
      if (geometry == nullptr) return false;
    }
    index = stream.link;
  }
  return false;
}

// For a linked stream this is the owner's description, with the stride that the data really has.
// The pointer can go stale when the owner adds a stream. The cast is needed because ResolveStream
// hands out a geometry that can be changed; nothing is changed here.
const GeometryStreamDesc* GLES20Geometry::GetStreamDesc(int32_t index) const {
  GLES20Geometry* owner = nullptr;
  int32_t ownerIndex = -1;
  if (!const_cast<GLES20Geometry*>(this)->ResolveStream(index, &owner, &ownerIndex)) return nullptr;
  return &owner->m_streams[ownerIndex].desc;
}

// Static streams share one buffer set and dynamic ones another, each interleaved; a separate
// stream has a set to itself.
GLES20Geometry::BufferSet& GLES20Geometry::SetOf(Stream& stream) {
  switch (static_cast<StreamStorage>(stream.desc.storage)) {
    case StreamStorage::Static: return m_static;
    case StreamStorage::Dynamic: return m_dynamicSet;
    default: return stream.own;
  }
}

bool GLES20Geometry::AnyLocked(StreamStorage storage) const {
  for (const Stream& stream : m_streams) {
    if (stream.link < 0 && stream.desc.storage == static_cast<uint8_t>(storage) && stream.mapped != nullptr) return true;
  }
  return false;
}

// Replaces the amount reported for the set with the new one. FreeSet later takes back the
// remembered amount, so it must equal what was reported.
void GLES20Geometry::TrackBytes(BufferSet& set, uint32_t bytes) {
  MemTagScope tag("geometry vbo");
  const uint32_t tracked = TrackedSize(bytes);
  if (tracked == set.trackedBytes) return;
  if (set.trackedBytes != 0) MemRemoveExternalBytes(static_cast<int32_t>(set.trackedBytes));
  MemAddExternalBytes(static_cast<int32_t>(tracked));
  set.trackedBytes = tracked;
}

// The first lock in a buffer set prepares memory for the entire set, and further locks in the same
// mode only return their own offset into it. Each lock needs its UnlockStream, because an
// interleaved set is flushed when its last locked stream is released. The pointer addresses the
// stream's first element; the next vertex is one stride further. Null can mean no vertices, no
// Commit, no current state cache, a mode conflict, or a failed allocation or mapping.
void* GLES20Geometry::LockStream(int32_t index, uint8_t mode) {
  if (m_vertexCount == 0 || index < 0 || index >= static_cast<int32_t>(m_streams.size())) return nullptr;
  Stream& stream = m_streams[index];
  if (stream.link >= 0) {
    if (mode == kWrite) return nullptr;
    GLES20Geometry* owner = nullptr;
    int32_t ownerIndex = -1;
    if (!ResolveStream(index, &owner, &ownerIndex) || owner == this) return nullptr;
    void* pointer = owner->LockStream(ownerIndex, kRead);
    stream.mapped = static_cast<uint8_t*>(pointer);
    stream.lockMode = kRead;
    return pointer;
  }
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr || !m_committed) return nullptr;
  const auto storage = static_cast<StreamStorage>(stream.desc.storage);
  BufferSet& set = SetOf(stream);
  const GLenum usage = storage == StreamStorage::Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
  if (set.buffer == 0) {
    glGenBuffers(*cache, 1, &set.buffer);
  }
  if (set.mapped == nullptr) {
    // Computed in 64 bits, so that a large count times the stride cannot wrap below the limit:
    // 2^28 vertices of 16 bytes would give 0 in 32 bits.
    const uint64_t size64 = static_cast<uint64_t>(m_vertexCount) * stream.desc.stride;
    if (size64 == 0 || size64 > kMaxBufferBytes) return nullptr;
    const auto size = static_cast<uint32_t>(size64);
    TrackBytes(set, size);
    set.lockMode = mode;
    // Only the ranged mapping can be read: the OES mapping is write-only, so without ranges every
    // lock works on the CPU copy, which then always holds the data.
    const bool map = DeviceHas(Capability::MapBufferRange) &&
                     std::max(m_vertexCount, m_vertexCapacity) > g_vertexThreshold.load();
    set.throughGL = false;
    if (map) {
      glBindBuffer(*cache, GL_ARRAY_BUFFER, set.buffer);
      if (mode == kWrite) {
        // Orphaning drops the old contents: only when the buffer holds this stream alone or has to
        // grow anyway, so that writing one stream never loses its neighbours' data.
        const bool alone = storage == StreamStorage::Separate || [&] {
          int owners = 0;
          for (const Stream& other : m_streams) owners += other.link < 0 && other.desc.storage == stream.desc.storage;
          return owners == 1;
        }();
        if (alone || size > set.allocated) {
          // A buffer drawn within the last three frames may still be in use by the GPU, so
          // replacing its storage is counted as a discard. After a draw in frame 10, a rewrite up
          // to frame 13 counts.
          if (size <= set.allocated && FrameNumber() <= m_lastDrawFrame + 3) AddFrameCount(kCounterGeometryDiscards);
          const bool keep = !alone && set.allocated != 0 && set.cpuCopy != nullptr;
          glBufferData(*cache, GL_ARRAY_BUFFER, size, keep ? set.cpuCopy : nullptr, usage);
          set.allocated = size;
        }
      } else if (size > set.allocated) {
        return nullptr;  // nothing was ever written
      }
      // Mapped without an invalidate flag, so bytes that the caller does not write keep what the
      // buffer held, such as the neighbours in an interleaved set.
      void* pointer = glMapBufferRange(*cache, GL_ARRAY_BUFFER, 0, size, mode == kWrite ? GL_MAP_WRITE_BIT : GL_MAP_READ_BIT);
      if (pointer == nullptr) return nullptr;
      set.mapped = static_cast<uint8_t*>(pointer);
      set.throughGL = true;
      AddFrameCount(storage == StreamStorage::Static ? kCounterGeometryStaticUploadedBytes
                                                     : kCounterGeometryStreamUploadedBytes,
                    static_cast<int32_t>(size));
    } else {
      if (set.cpuCopy == nullptr || size > set.cpuCapacity) {
        auto* grown = static_cast<uint8_t*>(Alloc((size / 4 + 1) * 4));
        if (grown == nullptr) return nullptr;
        // The old bytes are carried over, so that a lock which grows the copy to rewrite one
        // stream keeps the others.
        if (set.cpuCopy != nullptr) std::memcpy(grown, set.cpuCopy, set.cpuCapacity);
        Free(set.cpuCopy);
        set.cpuCopy = grown;
        set.cpuCapacity = size;
      }
      set.mapped = set.cpuCopy;
    }
    set.mappedSize = size;
  } else if (set.lockMode != mode) {
    return nullptr;
  }
  stream.lockMode = mode;
  stream.mapped = set.mapped + stream.offset;
  m_vertexCapacity = std::max(m_vertexCount, m_vertexCapacity);
  return stream.mapped;
}

// Ends a set's lock and tells whether GL was given work. A GL mapping is unmapped, a written CPU
// copy is uploaded whole, and a CPU copy that was only read needs nothing. The mapping is
// forgotten even without a state cache, so the next lock starts afresh.
bool GLES20Geometry::FlushSet(BufferSet& set, uint32_t target, uint32_t usage, bool isStatic) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  bool flushed = false;
  if (cache != nullptr) {
    if (set.throughGL) {
      glBindBuffer(*cache, target, set.buffer);
      glUnmapBuffer(*cache, target);
      flushed = true;
    } else if (set.lockMode == kWrite) {
      glBindBuffer(*cache, target, set.buffer);
      glBufferData(*cache, target, set.mappedSize, set.cpuCopy, usage);
      set.allocated = set.mappedSize;
      AddFrameCount(isStatic ? kCounterGeometryStaticUploadedBytes : kCounterGeometryStreamUploadedBytes,
                    static_cast<int32_t>(set.mappedSize));
      flushed = true;
    }
  }
  set.mapped = nullptr;
  set.throughGL = false;
  return flushed;
}

// A worker's commands can sit unsent in its own context; glFlush submits them, so that the render
// thread's context can come to see the new buffer contents.
void GLES20Geometry::FlushOffRenderThread() {
  if (!OffRenderThread()) return;
  if (GLStateCache* cache = GLStateCache::GetCurrent()) {
    glFlush(*cache);
    AddFrameCount(kCounterGpuFlush);
  }
}

void GLES20Geometry::UnlockStream(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_streams.size())) return;
  Stream& stream = m_streams[index];
  if (stream.mapped == nullptr) return;
  // Cleared before AnyLocked runs, or the stream would find itself still locked and an interleaved
  // set would never be flushed. Locks do not nest: two locks of one stream end with the first
  // unlock.
  stream.mapped = nullptr;
  if (stream.link >= 0) {
    GLES20Geometry* owner = nullptr;
    int32_t ownerIndex = -1;
    if (ResolveStream(index, &owner, &ownerIndex) && owner != this) owner->UnlockStream(ownerIndex);
    return;
  }
  const auto storage = static_cast<StreamStorage>(stream.desc.storage);
  if (storage != StreamStorage::Separate && AnyLocked(storage)) return;  // the set stays mapped
  BufferSet& set = SetOf(stream);
  const bool wasRead = !set.throughGL && set.lockMode == kRead;
  const bool flushed =
      FlushSet(set, GL_ARRAY_BUFFER, storage == StreamStorage::Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW,
               storage == StreamStorage::Static);
  if (!wasRead) AddFrameCount(kCounterGeometryAttributesTouched);
  if (flushed) FlushOffRenderThread();
}

void* GLES20Geometry::LockIndices(uint8_t mode) {
  if (m_indices.link >= 0) {
    if (mode == kWrite) return nullptr;
    GLES20Geometry* owner = ResolveIndexOwner();
    if (owner == nullptr || owner == this) return nullptr;
    void* pointer = owner->LockIndices(kRead);
    m_indices.mapped = static_cast<uint8_t*>(pointer);
    m_indices.lockMode = kRead;
    return pointer;
  }
  // Zero indices with a capacity still lock: an empty range of the copy, uploaded as no indices.
  if (std::max(m_indexCount, m_indexCapacity) == 0) return nullptr;
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return nullptr;
  BufferSet& set = m_indices.set;
  if (set.buffer == 0) {
    glGenBuffers(*cache, 1, &set.buffer);
    m_indices.ownsBuffer = true;
  }
  if (set.mapped == nullptr) {
    const uint32_t size = m_indexCount * 2;
    TrackBytes(set, size);
    set.lockMode = mode;
    // Indices always go through the CPU copy, which stays after the upload, whatever the driver can
    // map: each draw checks its indices against the vertex count in it, a lock that rewrites a few
    // indices keeps the others, and a read lock gives back what was written.
    if (set.cpuCopy == nullptr || size + 2 > set.cpuCapacity) {
      // The two extra bytes make the request larger than zero even when there are no indices.
      auto* grown = static_cast<uint8_t*>(Alloc(size + 2));
      if (grown == nullptr) return nullptr;
      if (set.cpuCopy != nullptr) std::memcpy(grown, set.cpuCopy, set.cpuCapacity);
      Free(set.cpuCopy);
      set.cpuCopy = grown;
      set.cpuCapacity = size + 2;
    }
    set.mapped = set.cpuCopy;
    set.mappedSize = size;
  } else if (set.lockMode != mode) {
    return nullptr;  // a write over a read lock would never be uploaded: its unlock goes by the read
  }
  m_indices.lockMode = mode;
  m_indices.mapped = set.mapped;
  m_indexCapacity = std::max(m_indexCount, m_indexCapacity);
  return set.mapped;
}

void GLES20Geometry::UnlockIndices() {
  if (m_indices.mapped == nullptr) return;
  m_indices.mapped = nullptr;
  if (m_indices.link >= 0) {
    GLES20Geometry* owner = ResolveIndexOwner();
    if (owner != nullptr && owner != this) owner->UnlockIndices();
    return;
  }
  BufferSet& set = m_indices.set;
  const bool write = set.lockMode == kWrite;
  // Draw compares the highest index with the vertex count, so it has to be renewed with each
  // write. A read lock leaves it as it is.
  if (write) {
    uint16_t highest = 0;
    const auto* indices = reinterpret_cast<const uint16_t*>(set.cpuCopy);
    for (uint32_t i = 0; i < set.mappedSize / 2; ++i) highest = std::max(highest, indices[i]);
    m_indices.maxIndex = highest;
  }
  const bool flushed = FlushSet(set, GL_ELEMENT_ARRAY_BUFFER, m_dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW, !m_dynamic);
  if (write) AddFrameCount(kCounterGeometryIndicesTouched);
  if (flushed) FlushOffRenderThread();
}

void GLES20Geometry::UnlockAll() {
  for (size_t i = 0; i < m_streams.size(); ++i) UnlockStream(static_cast<int32_t>(i));
  UnlockIndices();
  if (OffRenderThread()) {
    if (GLStateCache* cache = GLStateCache::GetCurrent()) {
      glFlush(*cache);
      AddFrameCount(kCounterGpuFlush);
    }
  }
}

uint64_t GLES20Geometry::GetByteSize() const {
  return static_cast<uint64_t>(m_static.allocated) + m_dynamicSet.allocated + m_indexCapacity;
}

// For a pattern of 600 indices reaching vertex 399, a draw of the first 60 with 40 vertices finds
// 39 as the highest and goes ahead.
uint16_t GLES20Geometry::HighestIndexIn(uint32_t start, uint32_t count, uint32_t vertexCount) const {
  // The whole buffer's highest index answers most draws; a shared index pattern that is longer
  // than this frame's vertices (particles, painter) is checked over the drawn range only.
  const IndexStream& indices = m_indices;
  if (indices.maxIndex < vertexCount) return indices.maxIndex;
  const auto* values = reinterpret_cast<const uint16_t*>(indices.set.cpuCopy);
  const uint64_t available = indices.set.cpuCapacity / 2;
  // Where the range cannot be checked, the buffer's highest index is returned; it is at least
  // vertexCount here, so Draw refuses.
  if (values == nullptr || static_cast<uint64_t>(start) + count > available) return indices.maxIndex;
  uint16_t highest = 0;
  for (uint32_t i = start; i < start + count; ++i) highest = std::max(highest, values[i]);
  return highest;
}

// Checks the range and the indices before touching GL state, then points each bound shader input
// at its stream and issues one draw call. With enabledAttributes, the caller's list of switched-on
// attribute arrays is brought in step with this draw, so the same list must be passed for the same
// GL context. False means that nothing was drawn.
bool GLES20Geometry::Draw(uint32_t start, uint32_t count, const AttributeInput* inputs, size_t inputCount,
                          std::vector<int32_t>* enabledAttributes) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (!m_committed || cache == nullptr) return false;
  const bool indexed = m_indexCount != 0;
  const uint32_t elements = indexed ? m_indexCount : m_vertexCount;
  // Zero for both means the entire mesh; a zero count with another start stays an empty range.
  if (start == 0 && count == 0) count = elements;
  if (static_cast<uint64_t>(start) + count > elements) return false;
  AddFrameCount(kCounterVertices, static_cast<int32_t>(m_vertexCount));

  GLES20Geometry* indexOwner = indexed ? ResolveIndexOwner() : nullptr;
  if (indexed) {
    if (indexOwner == nullptr || indexOwner->m_indices.set.buffer == 0) return false;
    const uint16_t highest = indexOwner->HighestIndexIn(start, count, m_vertexCount);
    if (highest >= m_vertexCount) {
      if (!m_badIndicesReported) {
        log::Print("Geometry %u: index %u is past its %u vertices; not drawn", m_id,
                   static_cast<unsigned>(highest), m_vertexCount);
        m_badIndicesReported = true;
      }
      return false;
    }
  }

  int32_t used[32];
  int usedCount = 0;
  for (size_t i = 0; i < inputCount; ++i) {
    const AttributeInput& input = inputs[i];
    if (!input.bound || input.binding < 0) continue;
    int32_t streamIndex =
        input.semantic == kSemanticCustom ? FindStream(input.source) : FindStreamBySemantic(input.semantic);
    auto usable = [this](int32_t index) { return index >= 0 && m_streams[index].desc.enabled; };
    // An input for a further tangent or UV set falls back to the first one when the mesh lacks it
    // or has it disabled: a shader reading mesh.uv1 then gets mesh.uv0. The range tests rely on
    // these semantics being consecutive in the enum.
    if (input.semantic >= kSemanticTangents1 && input.semantic <= kSemanticTangents3 && !usable(streamIndex)) {
      streamIndex = m_semantics[kSemanticTangents0];
    } else if (input.semantic >= kSemanticUv1 && input.semantic <= kSemanticUv3 && !usable(streamIndex)) {
      streamIndex = m_semantics[kSemanticUv0];
    }
    if (streamIndex < 0) continue;
    GLES20Geometry* owner = nullptr;
    int32_t ownerIndex = -1;
    if (!ResolveStream(streamIndex, &owner, &ownerIndex)) continue;
    Stream& stream = owner->m_streams[ownerIndex];
    const BufferSet& set = owner->SetOf(stream);
    if (set.buffer == 0) continue;
    const auto type = static_cast<size_t>(stream.desc.componentType);
    if (type < std::size(kComponents)) {
      // glVertexAttribPointer records the buffer bound at that moment, so the bind has to come
      // first. The offset is that of the stream alone; start is applied by the draw call.
      glBindBuffer(*cache, GL_ARRAY_BUFFER, set.buffer);
      glVertexAttribPointer(*cache, static_cast<GLuint>(input.binding), static_cast<GLint>(stream.desc.componentCount),
                            kComponents[type].glType, kComponents[type].normalized,
                            static_cast<GLsizei>(stream.desc.stride),
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(stream.offset)));
    }
    if (usedCount < 32) used[usedCount++] = input.binding;
  }
  if (enabledAttributes != nullptr) {
    auto isUsed = [&](int32_t location) { return std::find(used, used + usedCount, location) != used + usedCount; };
    // Arrays left on from an earlier mesh would still be read by GL, from buffers that may be too
    // short or deleted.
    for (auto it = enabledAttributes->begin(); it != enabledAttributes->end();) {
      if (!isUsed(*it)) {
        glDisableVertexAttribArray(*cache, static_cast<GLuint>(*it));
        it = enabledAttributes->erase(it);
      } else {
        ++it;
      }
    }
    for (int i = 0; i < usedCount; ++i) {
      if (std::find(enabledAttributes->begin(), enabledAttributes->end(), used[i]) == enabledAttributes->end()) {
        glEnableVertexAttribArray(*cache, static_cast<GLuint>(used[i]));
        enabledAttributes->push_back(used[i]);
      }
    }
  } else {
    for (int i = 0; i < usedCount; ++i) glEnableVertexAttribArray(*cache, static_cast<GLuint>(used[i]));
  }
  // Tested only after the arrays are switched, so the caller's list matches GL even when nothing
  // is drawn.
  if (usedCount == 0) return false;

  m_lastDrawFrame = FrameNumber();
  const GLenum mode = kModes[static_cast<size_t>(m_primitiveType)];
  if (indexed) {
    glBindBuffer(*cache, GL_ELEMENT_ARRAY_BUFFER, indexOwner->m_indices.set.buffer);
    // With an element buffer bound, the last argument is a byte offset: start 6 gives 12.
    glDrawElements(*cache, mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(start) * 2));
  } else {
    glDrawArrays(*cache, mode, static_cast<GLint>(start), static_cast<GLsizei>(count));
  }
  const uint32_t primitives = video::GetPrimitiveCount(m_primitiveType, count);
  // Relies on the triangle types following the line types in PrimitiveType.
  AddFrameCount(m_primitiveType >= PrimitiveType::Triangles ? kCounterRenderedTriangles : kCounterRenderedLines,
                static_cast<int32_t>(primitives));
  AddFrameCount(kCounterDips);
  return true;
}

}  // namespace kovo::video
