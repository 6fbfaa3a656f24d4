/*
 * Turns drawing calls into a byte log of records and later replays that log as render jobs. The
 * draw methods append records that carry finished vertices plus the list indices of the current
 * material and camera, and Append gathers neighbouring records into batches. Flush walks the
 * batches, copies their vertices into dynamic geometry, splits them into runs of equal material
 * and camera, and submits one job per run. As records hold indices rather than materials or
 * cameras, the lists are to be cut after the log is drawn. Setup that needs the driver is put off
 * from the constructor to first use.
 */
#include "engine/video/painter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/stat_server.h"
#include "engine/video/window.h"

namespace kovo::video {

namespace {

constexpr uint32_t kInitialCommandBytes = 16384;
constexpr uint32_t kRecordHeaderBytes = 4;
constexpr uint32_t kLineVertexBytes = 16;
// Position 12, uv 8 and colour 4 bytes. Recording and flushing both rely on this layout matching
// the streams of MakeQuadGeometry.
constexpr uint32_t kQuadVertexBytes = 24;
constexpr uint32_t kQuadIndexCount = 10000;
constexpr size_t kJobListSize = 100;
constexpr size_t kJobListGrowth = 10;
constexpr float kIdentityTolerance = 1.1920929e-07f;  // 2^-23
constexpr float kUnboundedRadius = 1e9f;

std::atomic<CameraSnapshotFiller> g_cameraFiller{nullptr};

// 0xAARRGGBB as the bytes R, G, B, A.
uint32_t ToVertexColour(uint32_t colour) {
  // Green and alpha stay in place while red and blue swap: 0x80FF4020 becomes 0x802040FF, which a
  // little-endian machine stores as FF 40 20 80.
  return (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu) | ((colour & 0xFFu) << 16);
}

uint32_t HashCombine(uint32_t seed, uint32_t value) { return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2)); }

// Compares bytes, so 0.0 and -0.0 count as different and merely cost another list entry. The
// camera position takes no part in the comparison.
bool SameCamera(const CameraSnapshot& a, const CameraSnapshot& b) {
  return std::memcmp(a.viewport, b.viewport, sizeof a.viewport) == 0 &&
         std::memcmp(a.viewProjection.m, b.viewProjection.m, sizeof a.viewProjection.m) == 0;
}

// Quads and triangles share one vertex layout and are both drawn as indexed triangles, so they can
// sit in the same batch; lines cannot join them.
bool IsKindQuadFamily(int32_t kind) { return kind == Painter::kKindQuad || kind == Painter::kKindTriangle; }

}  // namespace

void SetPainterCameraFiller(CameraSnapshotFiller filler) { g_cameraFiller.store(filler); }

// One flag for all painters. Being a function-local static it outlives each of them, which lets
// the stat server keep its address.
bool& Painter::DisableRendering() {
  static bool disabled = false;
  return disabled;
}

// The frame-end listener draws whatever is still recorded; the release listener also gives up the
// pooled geometries.
void Painter::Listener::OnDriverEvent() {
  if (m_release) {
    m_painter->Release();
  } else {
    m_painter->Flush();
  }
}

// Capacity is clamped to what 16 bits hold, and a pool size of zero or less becomes 1. No geometry
// is made and no listener registered here; Initialize does that part.
Painter::Painter(int vertexCapacity, int quadPoolSize, int linePoolSize)
    : m_vertexCapacity(static_cast<uint16_t>(std::clamp(vertexCapacity, 0, 0xFFFF))),
      m_quadPool(quadPoolSize <= 0 ? 1u : static_cast<uint32_t>(quadPoolSize)),
      m_linePool(linePoolSize <= 0 ? 1u : static_cast<uint32_t>(linePoolSize)),
      m_frameEndListener(this, false),
      m_releaseListener(this, true) {
  m_commands.resize(kInitialCommandBytes);
  if (StatServer* stats = StatServer::GetInstance()) {
    static const String kOption("Disable Painter Rendering");
    // Checked first because every painter runs this constructor, while the option they share needs
    // adding once.
    if (!stats->HasOption(kOption)) stats->AddOptionVariable(kOption, &DisableRendering(), 1);
  }
}

Painter::~Painter() {
  Driver* driver = GetCurrentDriver();
  // Pending records are drawn while the lists and pools still exist.
  if (driver != nullptr) Flush();
  // The listeners are members, so the driver must not keep them past this point. They are removed
  // only if the current driver is the one they were added to.
  if (m_registeredDriver != nullptr && m_registeredDriver == driver) {
    driver->RemoveFrameEndListener(&m_frameEndListener);
    driver->RemoveReleaseListener(&m_releaseListener);
  }
}

void Painter::Initialize() {
  m_initialized = true;
  // A usable material set before the first draw is kept. An empty list, or a first entry without
  // technique or passes (such as the blank one CutLists adds), gets the plain primitive material
  // instead, so slot 0 is filled before anything is recorded.
  if (m_materials.empty() || m_materials.front().GetTechnique() == nullptr || m_materials.front().GetPassCount() == 0) {
    Material primitive;
    primitive.SetTechnique(String("_primitive"));
    if (primitive.GetPassCount() > 0) {
      RenderState& state = primitive.EditRenderState(0);
      state.SetCulling(false);
      state.SetBlending(false);
      state.SetDepthTest(false);
      state.SetDepthWrite(false);
    }
    if (m_materials.empty()) {
      SetMaterial(primitive);
    } else {
      m_materials.front() = primitive;
    }
  }
  m_quadPool.SetFactory([this]() { return MakeQuadGeometry(); });
  m_linePool.SetFactory([this]() { return MakeLineGeometry(); });
  if (Driver* driver = GetCurrentDriver()) {
    driver->AddFrameEndListener(&m_frameEndListener);
    driver->AddReleaseListener(&m_releaseListener);
    m_registeredDriver = driver;
  }
}

GeometryPtr Painter::MakeQuadGeometry() const {
  GeometryPtr geometry = CreateGeometry();
  if (!geometry) return nullptr;
  geometry->SetVertexCount(m_vertexCapacity);
  geometry->SetIndexCount(kQuadIndexCount);
  geometry->SetPrimitiveType(PrimitiveType::Triangles);
  // The order of the streams fixes the vertex: positions at byte 0, uv at 12, colours at 20.
  // FlushTriQuads copies whole recorded vertices through the pointer of stream 0, so a change here
  // must be made in DrawQuad as well.
  geometry->AddStream("positions", kSemanticPositions, StreamStorage::Dynamic, ComponentType::Float, 3);
  geometry->AddStream("uv0", kSemanticUv0, StreamStorage::Dynamic, ComponentType::Float, 2);
  geometry->AddStream("colors", kSemanticColors, StreamStorage::Dynamic, ComponentType::UByteNorm, 4);
  geometry->SetDynamic(true);
  if (!geometry->Commit()) return nullptr;
  // One write lock of everything allocates the buffers once.
  for (int32_t stream = 0; stream < 3; ++stream) geometry->LockStreamWriteRaw(stream);
  geometry->LockIndicesWrite();
  geometry->UnlockAll();
  return geometry;
}

GeometryPtr Painter::MakeLineGeometry() const {
  GeometryPtr geometry = CreateGeometry();
  if (!geometry) return nullptr;
  geometry->SetVertexCount(m_vertexCapacity);
  geometry->SetPrimitiveType(PrimitiveType::Lines);
  // Positions at byte 0 and colours at 12 make the 16-byte vertex that DrawLine records. There are
  // no indices, so line jobs count in vertices.
  geometry->AddStream("positions", kSemanticPositions, StreamStorage::Dynamic, ComponentType::Float, 3);
  geometry->AddStream("colors", kSemanticColors, StreamStorage::Dynamic, ComponentType::UByteNorm, 4);
  if (!geometry->Commit()) return nullptr;
  geometry->LockStreamWriteRaw(0);
  geometry->LockStreamWriteRaw(1);
  geometry->UnlockAll();
  return geometry;
}

void Painter::SetMaterial(const Material& material) {
  if (!m_materials.empty()) {
    EnsureInitialized();
    // Only the current entry is compared: setting A, B, A stores three entries, while setting A
    // twice stores one.
    if (material.Equals(m_materials[static_cast<size_t>(m_currentMaterial)])) return;
  }
  // Indices must fit an int8_t and one record byte. The list reaches 101 entries (index 100) at
  // most; the next new material flushes first, which leaves the old current one at index 0, and
  // lands at index 1.
  if (m_materials.size() > kMaxListEntries) Flush();
  m_materials.push_back(material);
  m_currentMaterial = static_cast<int8_t>(m_materials.size() - 1);
}

// Records refer to the entry by index, so a change made through this pointer also affects what was
// already recorded with it and not yet flushed. A flush may shorten the list, so the pointer
// should not be kept across one.
Material* Painter::GetMaterial() {
  EnsureInitialized();
  return m_currentMaterial >= 0 ? &m_materials[static_cast<size_t>(m_currentMaterial)] : &m_defaultMaterial;
}

uint8_t Painter::SetCamera(const scene::Camera* camera) {
  if (camera == nullptr) return SetCamera(static_cast<const CameraSnapshot*>(nullptr));
  CameraSnapshot snapshot;
  // With no filler installed the snapshot keeps its default values and is still recorded as a
  // camera, unlike a null camera.
  if (CameraSnapshotFiller filler = g_cameraFiller.load()) filler(const_cast<scene::Camera*>(camera), &snapshot);
  return SetCamera(&snapshot);
}

uint8_t Painter::SetCamera(const CameraSnapshot* camera) {
  if (camera == nullptr) {
    m_currentCamera = -1;
    // The same byte that Append stores for index -1; the flush methods turn it back into -1 by
    // casting to int8_t.
    return 255;
  }
  // Compared with the last entry even when no camera is current, so switching to none and back
  // reuses that entry.
  if (!m_cameras.empty() && SameCamera(*camera, m_cameras.back())) {
    m_currentCamera = static_cast<int8_t>(m_cameras.size() - 1);
    return static_cast<uint8_t>(m_currentCamera);
  }
  if (m_cameras.size() > kMaxListEntries) Flush();
  m_cameras.push_back(*camera);
  m_currentCamera = static_cast<int8_t>(m_cameras.size() - 1);
  return static_cast<uint8_t>(m_currentCamera);
}

void Painter::SetTransform(const Matrix4& matrix) {
  m_transform = matrix;
  m_transformApplied = false;
  for (int i = 0; i < 16; ++i) {
    // Elements 0, 5, 10 and 15 form the diagonal. A matrix within the tolerance of the identity
    // lets WritePosition skip the multiplication.
    const float identity = (i % 5 == 0) ? 1.0f : 0.0f;
    if (std::fabs(matrix.m[i] - identity) > kIdentityTolerance) m_transformApplied = true;
  }
}

// The transform is applied while recording, so SetTransform needs no flush and affects later draws
// only. Translation sits in m[12] to m[14]: with m[12] = 10 and an otherwise identity matrix, x =
// 5 is stored as 15. There is no division by w.
void Painter::WritePosition(uint8_t* at, const PainterVertex& vertex) const {
  float position[3] = {vertex.x, vertex.y, vertex.z};
  if (m_transformApplied) {
    const float* m = m_transform.m;
    position[0] = vertex.x * m[0] + vertex.y * m[4] + vertex.z * m[8] + m[12];
    position[1] = vertex.x * m[1] + vertex.y * m[5] + vertex.z * m[9] + m[13];
    position[2] = vertex.x * m[2] + vertex.y * m[6] + vertex.z * m[10] + m[14];
  }
  std::memcpy(at, position, sizeof position);
}

// Reserves a record and fills its 4-byte header: kind, material index, camera index, zero. The
// returned pointer leads into m_commands and is good only until the next Append, which may
// reallocate the buffer.
uint8_t* Painter::Append(int32_t kind, uint32_t bytes) {
  // The buffer at least doubles: 163 quads take 16300 of the first 16384 bytes, and the next one
  // grows it to 32768. Flush resets the length but keeps the storage.
  if (m_commandLength + bytes > m_commands.size()) m_commands.resize(std::max<size_t>(m_commands.size() * 2, m_commandLength + bytes));
  uint8_t* record = m_commands.data() + m_commandLength;
  m_commandLength += bytes;
  record[0] = static_cast<uint8_t>(kind);
  record[1] = static_cast<uint8_t>(m_currentMaterial);
  record[2] = static_cast<uint8_t>(m_currentCamera);
  record[3] = 0;
  // Material and camera changes do not end a batch, only a change of family does. Two quads and
  // then a line give the batches {1, 2, 200} and {0, 1, 36}.
  const bool extends = !m_batches.empty() && (kind == kKindLine ? m_lastKind == kKindLine
                                                                 : IsKindQuadFamily(kind) && IsKindQuadFamily(m_lastKind));
  if (extends) {
    m_batches.back().count += 1;
    m_batches.back().length += static_cast<int32_t>(bytes);
  } else {
    m_batches.push_back({kind, 1, static_cast<int32_t>(bytes)});
  }
  m_lastKind = kind;
  return record;
}

void Painter::DrawLine(const PainterVertex& a, const PainterVertex& b) {
  // Must precede Append, which stamps the current material index into the record.
  EnsureInitialized();
  uint8_t* record = Append(kKindLine, kLineRecordBytes);
  const PainterVertex* ends[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    uint8_t* vertex = record + kRecordHeaderBytes + i * kLineVertexBytes;
    WritePosition(vertex, *ends[i]);
    const uint32_t colour = ToVertexColour(ends[i]->colour);
    std::memcpy(vertex + 12, &colour, 4);
  }
}

void Painter::DrawQuad(const PainterVertex& a, const PainterVertex& b, const PainterVertex& c, const PainterVertex& d) {
  EnsureInitialized();
  uint8_t* record = Append(kKindQuad, kQuadRecordBytes);
  const PainterVertex* corners[4] = {&a, &b, &c, &d};
  for (int i = 0; i < 4; ++i) {
    // Corners start at bytes 4, 28, 52 and 76 of the 100-byte record.
    uint8_t* vertex = record + kRecordHeaderBytes + i * kQuadVertexBytes;
    WritePosition(vertex, *corners[i]);
    const float uv[2] = {corners[i]->u, corners[i]->v};
    std::memcpy(vertex + 12, uv, 8);
    const uint32_t colour = ToVertexColour(corners[i]->colour);
    std::memcpy(vertex + 20, &colour, 4);
  }
}

// With a = (0, 0, 0) and b = (10, 20, 4) the derived corners are (10, 0, 2) and (0, 20, 2).
void Painter::DrawRect(const PainterVertex& a, const PainterVertex& b) {
  PainterVertex topRight = a;
  topRight.x = b.x;
  topRight.u = b.u;
  topRight.z = (a.z + b.z) / 2;
  PainterVertex bottomLeft = a;
  bottomLeft.y = b.y;
  bottomLeft.v = b.v;
  bottomLeft.z = topRight.z;
  DrawQuad(a, topRight, b, bottomLeft);
}

void Painter::DrawRectOutline(const PainterVertex& a, const PainterVertex& b) {
  PainterVertex topRight = a;
  topRight.x = b.x;
  topRight.u = b.u;
  topRight.z = (a.z + b.z) / 2;
  PainterVertex bottomLeft = a;
  bottomLeft.y = b.y;
  bottomLeft.v = b.v;
  bottomLeft.z = topRight.z;
  DrawLine(a, topRight);
  DrawLine(topRight, b);
  DrawLine(b, bottomLeft);
  DrawLine(bottomLeft, a);
}

// Without a driver or window the size stays 0 by 0 and a quad of no area is recorded. The corners
// pass through the current transform like those of any other quad.
void Painter::DrawFullScreenQuad(uint32_t colour) {
  uint32_t width = 0, height = 0;
  Driver* driver = GetCurrentDriver();
  Window* window = driver != nullptr ? driver->GetWindow() : nullptr;
  if (window != nullptr) window->GetSize(&width, &height);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  DrawQuad({0, 0, 0, 0, 0, colour, 3}, {w, 0, 0, 1, 0, colour, 3}, {w, h, 0, 1, 1, colour, 3}, {0, h, 0, 0, 1, colour, 3});
}

// Keeps the newest material, and the newest camera if one is current, and moves them to index 0.
// Indices in older records mean nothing afterwards, so Flush empties the log first.
void Painter::CutLists() {
  if (m_materials.empty()) {
    m_materials.emplace_back();
  } else {
    if (m_materials.size() > 1) m_materials.front() = m_materials.back();
    m_materials.resize(1);
  }
  m_currentMaterial = 0;
  if (m_currentCamera >= 0 && !m_cameras.empty()) {
    if (m_cameras.size() > 1) m_cameras.front() = m_cameras.back();
    m_cameras.resize(1);
    m_currentCamera = 0;
  } else {
    m_cameras.clear();
    m_currentCamera = -1;
  }
}

void Painter::Flush() {
  if (m_commandLength > 0 && !m_batches.empty()) {
    m_readPosition = 0;
    m_batchIndex = 0;
    // Both methods step m_batchIndex and m_readPosition before they can return early, so the loop
    // ends and the next batch starts at its own bytes even when one is skipped.
    while (m_batchIndex < m_batches.size()) {
      if (m_batches[m_batchIndex].kind == kKindLine) {
        FlushLines();
      } else {
        FlushTriQuads();
      }
    }
  }
  m_lastKind = -1;
  m_batches.clear();
  m_commandLength = 0;
  // Runs even if nothing was recorded, so a flush always leaves exactly one material.
  CutLists();
}

void Painter::Release() {
  // Drawing comes before the pools are cleared, since it takes geometries from them.
  if (GetCurrentDriver() != nullptr) Flush();
  if (m_materials.size() > 1) {
    m_materials.front() = m_materials.back();
    m_materials.resize(1);
    m_currentMaterial = 0;
  }
  if (m_cameras.empty()) {
    m_cameras.emplace_back();
  } else if (m_cameras.size() > 1) {
    m_cameras.front() = m_cameras.back();
    m_cameras.resize(1);
  }
  if (m_currentCamera >= 0) m_currentCamera = 0;
  m_quadPool.Clear();
  m_linePool.Clear();
}

// The result is null if the one-off geometry cannot be made either; the flush methods then log it
// and drop the rest of the batch.
GeometryPtr Painter::AcquireGeometry(GeometryPool& pool, bool quads) {
  GeometryPtr geometry = pool.Acquire();
  if (geometry) return geometry;
  // Every pooled geometry is still resting or in use: a one-off geometry, freed once drawn,
  // rather than losing the batch.
  return quads ? MakeQuadGeometry() : MakeLineGeometry();
}

// Fills the next free slot of m_jobs. The range counts vertices for lines and indices for quads
// and triangles. An unusable material index falls back to slot 0.
void Painter::AddJob(size_t* jobCount, const GeometryPtr& geometry, const char* name, int32_t material, int32_t camera,
                     uint32_t start, uint32_t count, bool hashed) {
  if (*jobCount >= m_jobs.size()) m_jobs.resize(m_jobs.size() + kJobListGrowth);
  // Taken after the resize, which may move the entries.
  PainterJob& entry = m_jobs[*jobCount];
  entry.job = RenderJob();
  const size_t materialSlot = material >= 0 && static_cast<size_t>(material) < m_materials.size() ? static_cast<size_t>(material) : 0;
  entry.job.SetMaterial(m_materials.empty() ? &m_defaultMaterial : &m_materials[materialSlot]);
  entry.job.SetGeometry(geometry);
  entry.job.SetName(String(name));
  entry.job.SetRadius(kUnboundedRadius);
  entry.job.SetRange(start, count);
  if (hashed) {
    uint32_t hash = HashCombine(0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
    // Built from the painter's address and the job's 1-based place in its geometry, not from what
    // the job draws.
    entry.job.SetHash(HashCombine(hash, static_cast<uint32_t>(*jobCount + 1)));
  }
  entry.materialIndex = material;
  entry.cameraIndex = camera;
  ++*jobCount;
}

void Painter::SubmitJobs(size_t jobCount) {
  Driver* driver = GetCurrentDriver();
  if (driver == nullptr) return;
  for (size_t i = 0; i < jobCount; ++i) {
    PainterJob& entry = m_jobs[i];
    if (entry.cameraIndex < 0 || static_cast<size_t>(entry.cameraIndex) >= m_cameras.size()) {
      entry.job.SetNoCenter(true);
    } else {
      const CameraSnapshot& camera = m_cameras[static_cast<size_t>(entry.cameraIndex)];
      // The snapshot is pushed before its job is submitted; a job with no valid camera index
      // pushes none and is marked as having no center.
      driver->PushCameraSnapshot(camera);
      entry.job.SetCenter({camera.position[0], camera.position[1], camera.position[2]});
    }
    driver->SubmitJob(entry.job, TaskPtr(), TaskMgr::kGroupMainVideo);
    // Drawn at once, so painter output keeps its recorded order.
    driver->FlushJobs();
    ++m_jobsSubmitted;
  }
  // m_jobs outlives the flush, so its references are dropped here rather than holding on to
  // geometries already drawn.
  for (size_t i = 0; i < jobCount; ++i) m_jobs[i].job.SetGeometry(nullptr);
}

void Painter::FlushLines() {
  const PainterBatch batch = m_batches[m_batchIndex++];
  const uint8_t* records = m_commands.data() + m_readPosition;
  m_readPosition += static_cast<uint32_t>(batch.length);
  if (DisableRendering()) return;
  // Batches beyond one geometry's reach go on in further geometries.
  for (uint32_t first = 0; first < batch.count; first += kMaxLinesPerGeometry) {
    const uint32_t count = std::min(batch.count - first, kMaxLinesPerGeometry);
    GeometryPtr geometry = AcquireGeometry(m_linePool, false);
    if (!geometry) {
      log::Print("Painter: no geometry for %u lines\n", count);
      return;
    }
    ++m_geometriesUsed;
    geometry->SetVertexCount(2 * count);
    uint8_t* vertices = static_cast<uint8_t*>(geometry->LockStreamWriteRaw(0));
    geometry->LockStreamWriteRaw(1);
    m_jobs.assign(kJobListSize, PainterJob());
    size_t jobCount = 0;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* record = records + static_cast<size_t>(first + i) * kLineRecordBytes;
      if (vertices != nullptr) std::memcpy(vertices + static_cast<size_t>(i) * 2 * kLineVertexBytes, record + kRecordHeaderBytes, 32);
      const bool last = i + 1 == count;
      // The end of a geometry always closes the run, so no header is read beyond the last record.
      // Lines with materials 0, 0, 1 and one camera give the vertex ranges (0, 4) and (4, 2).
      const uint8_t* next = last ? nullptr : record + kLineRecordBytes;
      if (last || next[1] != record[1] || next[2] != record[2]) {
        AddJob(&jobCount, geometry, "Painter Lines", static_cast<int8_t>(record[1]), static_cast<int8_t>(record[2]),
               runStart * 2, (i + 1 - runStart) * 2, false);
        runStart = i + 1;
      }
    }
    geometry->UnlockAll();
    SubmitJobs(jobCount);
  }
}

void Painter::FlushTriQuads() {
  const PainterBatch batch = m_batches[m_batchIndex++];
  // Records are 76 or 100 bytes long, so the cursor is advanced record by record and carries on
  // into the next geometry instead of being computed from an index.
  const uint8_t* cursor = m_commands.data() + m_readPosition;
  m_readPosition += static_cast<uint32_t>(batch.length);
  if (DisableRendering()) return;
  uint32_t done = 0;
  while (done < batch.count) {
    // 16384 quads use 65536 vertices, whose last index, 65535, still fits 16 bits.
    const uint32_t count = std::min(batch.count - done, kMaxQuadsPerGeometry);
    GeometryPtr geometry = AcquireGeometry(m_quadPool, true);
    if (!geometry) {
      log::Print("Painter: no geometry for %u quads\n", count);
      return;
    }
    ++m_geometriesUsed;
    geometry->SetIndexCount(6 * count);
    geometry->SetVertexCount(4 * count);
    uint8_t* vertices = static_cast<uint8_t*>(geometry->LockStreamWriteRaw(0));
    geometry->LockStreamWriteRaw(1);
    geometry->LockStreamWriteRaw(2);
    uint16_t* indices = geometry->LockIndicesWrite();
    m_jobs.assign(kJobListSize, PainterJob());
    size_t jobCount = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* record = cursor;
      const bool triangle = record[0] == kKindTriangle;
      const uint32_t corners = triangle ? 3 : 4;
      if (vertices != nullptr) {
        std::memcpy(vertices + static_cast<size_t>(vertexCount) * kQuadVertexBytes, record + kRecordHeaderBytes,
                    corners * kQuadVertexBytes);
      }
      if (indices != nullptr) {
        const uint16_t k = static_cast<uint16_t>(vertexCount);
        // Two triangles share the diagonal from corner 0 to corner 2: for k = 4 the indices are 4,
        // 5, 6 and 4, 6, 7. A triangle record copies just the first three.
        const uint16_t quad[6] = {k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2),
                                  k, static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 3)};
        std::memcpy(indices + indexCount, quad, (triangle ? 3 : 6) * sizeof(uint16_t));
      }
      vertexCount += corners;
      indexCount += triangle ? 3 : 6;
      cursor += triangle ? kTriangleRecordBytes : kQuadRecordBytes;
      const bool last = i + 1 == count;
      // The cursor already points at the next record here; testing last first keeps it from being
      // read past the end. Two quads of one material and one of another give the index ranges (0,
      // 12) and (12, 6).
      if (last || cursor[1] != record[1] || cursor[2] != record[2]) {
        AddJob(&jobCount, geometry, "Painter TriQuad", static_cast<int8_t>(record[1]), static_cast<int8_t>(record[2]),
               runStart, indexCount - runStart, true);
        runStart = indexCount;
      }
    }
    geometry->UnlockAll();
    SubmitJobs(jobCount);
    done += count;
  }
}

}  // namespace kovo::video
