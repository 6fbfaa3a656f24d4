#pragma once

// The engine's immediate-mode painter: lines and textured, coloured quads are recorded one at a
// time with the material, camera and transform current when they are added, grouped into batches
// of one primitive kind, and at a flush each batch becomes dynamic geometry and a run of render jobs
// handed to the driver in submission order.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/video/driver.h"
#include "engine/video/geometry.h"
#include "engine/video/geometry_pool.h"
#include "engine/video/material.h"
#include "engine/video/render_job.h"
#include "engine/video/video_math.h"

namespace kovo::scene {
class Camera;
}

namespace kovo::video {

// The vertex of every painter call.
struct PainterVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
  uint8_t flags = 3;             // carried for callers, not interpreted
};

// A run of consecutive records of one family (lines, or quads and triangles).
struct PainterBatch {
  int32_t kind = 0;  // 0 lines; 1 or 2 quads and triangles
  uint32_t count = 0;
  int32_t length = 0;  // bytes
};

// A render job with the material and camera entries of the run it draws.
struct PainterJob {
  RenderJob job;
  int32_t materialIndex = -1;
  int32_t cameraIndex = -1;
};

// Copies a scene camera (brought up to date) into a snapshot; installed by the scene library.
// Without one, cameras set on the painter count as the default camera.
void SetPainterCameraFiller(CameraSnapshotFiller filler);

class Painter {
 public:
  static constexpr int32_t kKindLine = 0;
  static constexpr int32_t kKindQuad = 1;
  static constexpr int32_t kKindTriangle = 2;
  static constexpr uint32_t kLineRecordBytes = 36;
  static constexpr uint32_t kQuadRecordBytes = 100;
  static constexpr uint32_t kTriangleRecordBytes = 76;
  // Records one geometry holds (16-bit indices address at most 65536 vertices).
  static constexpr uint32_t kMaxLinesPerGeometry = 32767;
  static constexpr uint32_t kMaxQuadsPerGeometry = 16384;
  static constexpr size_t kMaxListEntries = 100;

  Painter(int vertexCapacity, int quadPoolSize, int linePoolSize);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void SetMaterial(const Material& material);
  Material* GetMaterial();
  // Null means no camera; the new current index (255 for none).
  uint8_t SetCamera(const scene::Camera* camera);
  // The same with a camera already copied into a snapshot.
  uint8_t SetCamera(const CameraSnapshot* camera);
  void SetTransform(const Matrix4& matrix);
  const Matrix4* GetTransform() const { return &m_transform; }

  void DrawLine(const PainterVertex& a, const PainterVertex& b);
  // Corners in order around the quad.
  void DrawQuad(const PainterVertex& a, const PainterVertex& b, const PainterVertex& c, const PainterVertex& d);
  // The axis-aligned quad of two opposite corners (a the top left): the other two corners take
  // a's colour and the mean depth, their x/u and y/v from the corner they share them with.
  void DrawRect(const PainterVertex& a, const PainterVertex& b);
  void DrawRectOutline(const PainterVertex& a, const PainterVertex& b);
  // The current window's whole area in one 32-bit ARGB colour.
  void DrawFullScreenQuad(uint32_t colour);
  void Flush();
  // The driver released its device resources: flush, cut the lists, drop the pooled geometries.
  void Release();

  // What is recorded, for tests and statistics.
  const std::vector<uint8_t>& GetCommands() const { return m_commands; }
  uint32_t GetCommandLength() const { return m_commandLength; }
  const std::vector<PainterBatch>& GetBatches() const { return m_batches; }
  size_t GetMaterialCount() const { return m_materials.size(); }
  size_t GetCameraCount() const { return m_cameras.size(); }
  int32_t GetCurrentMaterialIndex() const { return m_currentMaterial; }
  int32_t GetCurrentCameraIndex() const { return m_currentCamera; }
  bool IsTransformApplied() const { return m_transformApplied; }
  // Counters of the last flushes: geometries filled and jobs submitted since construction.
  uint32_t GetGeometriesUsed() const { return m_geometriesUsed; }
  uint32_t GetJobsSubmitted() const { return m_jobsSubmitted; }

  // The debug option "Disable Painter Rendering".
  static bool& DisableRendering();

 private:
  class Listener : public DriverListener {
   public:
    Listener(Painter* painter, bool release) : m_painter(painter), m_release(release) {}
    void OnDriverEvent() override;

   private:
    Painter* m_painter;
    bool m_release;
  };

  void Initialize();
  void EnsureInitialized() {
    if (!m_initialized) Initialize();
  }
  uint8_t* Append(int32_t kind, uint32_t bytes);
  void WritePosition(uint8_t* at, const PainterVertex& vertex) const;
  void CutLists();
  void FlushLines();
  void FlushTriQuads();
  GeometryPtr AcquireGeometry(GeometryPool& pool, bool quads);
  void AddJob(size_t* jobCount, const GeometryPtr& geometry, const char* name, int32_t material, int32_t camera,
              uint32_t start, uint32_t count, bool hashed);
  void SubmitJobs(size_t jobCount);
  GeometryPtr MakeQuadGeometry() const;
  GeometryPtr MakeLineGeometry() const;

  uint16_t m_vertexCapacity;
  Matrix4 m_transform;
  bool m_transformApplied = false;
  std::deque<CameraSnapshot> m_cameras;
  int8_t m_currentCamera = -1;
  Material m_defaultMaterial;
  std::deque<Material> m_materials;
  int8_t m_currentMaterial = -1;
  std::vector<uint8_t> m_commands;
  uint32_t m_commandLength = 0;
  std::vector<PainterBatch> m_batches;
  uint32_t m_readPosition = 0;
  size_t m_batchIndex = 0;
  int32_t m_lastKind = -1;
  std::vector<PainterJob> m_jobs;
  GeometryPool m_quadPool;
  GeometryPool m_linePool;
  Listener m_frameEndListener;
  Listener m_releaseListener;
  Driver* m_registeredDriver = nullptr;
  bool m_initialized = false;
  uint32_t m_geometriesUsed = 0;
  uint32_t m_jobsSubmitted = 0;
};

}  // namespace kovo::video
