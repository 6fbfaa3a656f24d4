/*
 * Replaces the graphics device with plain memory, so that tests can read back what was drawn. The
 * driver makes itself current on construction, hands out geometries that keep their bytes in
 * vectors, and sends every submitted job to one recording method. Code under test sets a
 * geometry's counts and streams first and locks it afterwards, because locking sizes the buffers
 * from them. Device features that the tests do not need report failure, null or zero.
 */
#pragma once

// A driver, window and geometry that only record: the painter and geometry pool tests run them
// without an OpenGL context.

#include <cstring>
#include <memory>
#include <vector>

#include "engine/video/driver.h"
#include "engine/video/geometry.h"
#include "engine/video/render_job.h"

namespace kovo::video::testing {

// Streams share one interleaved vertex buffer: offsets holds where each begins within a vertex and
// stride the size of a whole vertex. Add all streams before the first write lock, since a later
// one changes the stride and with it the place of every vertex after the first.
class RecordingGeometry : public Geometry {
 public:
  // The same for every geometry, so tests tell geometries apart by pointer.
  uint32_t GetId() const override { return 1; }
  void SetPrimitiveType(PrimitiveType type) override { primitive = type; }
  PrimitiveType GetPrimitiveType() const override { return primitive; }
  void SetVertexCount(uint32_t count) override { vertexCount = count; }
  uint32_t GetVertexCount() const override { return vertexCount; }
  void SetIndexCount(uint32_t count) override { indexCount = count; }
  uint32_t GetIndexCount() const override { return indexCount; }
  uint32_t GetPrimitiveCount() const override { return 0; }
  void SetDynamic(bool value) override { dynamic = value; }
  bool IsDynamic() const override { return dynamic; }
  bool ShareIndices(const GeometryPtr&) override { return false; }
  void UnshareIndices() override {}
  int32_t AddStream(const String&, VertexSemantic, StreamStorage, ComponentType type, uint32_t components) override {
    // The offset is the stride before this stream is added. Three floats, two floats and four byte
    // components get offsets 0, 12 and 20 and leave a stride of 24.
    offsets.push_back(stride);
    stride += components * (type == ComponentType::Float ? 4 : 1);
    // The returned index is the position in offsets and is what the lock methods expect.
    return static_cast<int32_t>(offsets.size() - 1);
  }
  void AddSharedStream(const String&, VertexSemantic, const GeometryPtr&, const String&) override {}
  int32_t FindStream(const String&) const override { return -1; }
  int32_t FindStreamBySemantic(uint32_t) const override { return -1; }
  void SetStreamEnabled(int32_t, bool) override {}
  void SetStreamValue(int32_t, float) override {}
  float GetStreamValue(int32_t) const override { return 1.0f; }
  bool HasStaticStreams() const override { return false; }
  bool HasDynamicStreams() const override { return true; }
  bool Commit() override { return true; }
  int32_t GetStreamCount() const override { return static_cast<int32_t>(offsets.size()); }
  const GeometryStreamDesc* GetStreamDesc(int32_t) const override { return nullptr; }
  const uint16_t* LockIndicesRead() override { return indices.data(); }
  uint16_t* LockIndicesWrite() override {
    // Set the index count before locking. A larger count may move the buffer, so pointers from an
    // earlier lock must not be kept.
    indices.resize(indexCount);
    return indices.data();
  }
  void UnlockIndices() override {}
  const float* LockStreamRead(int32_t) override { return nullptr; }
  // The typed write locks differ only in pointer type; they all go through LockStreamWriteRaw.
  float* LockStreamWrite(int32_t i) override { return static_cast<float*>(LockStreamWriteRaw(i)); }
  const uint8_t* LockStreamReadBytes(int32_t) override { return nullptr; }
  uint8_t* LockStreamWriteBytes(int32_t i) override { return static_cast<uint8_t*>(LockStreamWriteRaw(i)); }
  const uint32_t* LockStreamReadColors(int32_t) override { return nullptr; }
  uint32_t* LockStreamWriteColors(int32_t i) override { return static_cast<uint32_t*>(LockStreamWriteRaw(i)); }
  const int16_t* LockStreamReadShorts(int32_t) override { return nullptr; }
  int16_t* LockStreamWriteShorts(int32_t i) override { return static_cast<int16_t*>(LockStreamWriteRaw(i)); }
  const void* LockStreamReadRaw(int32_t) override { return nullptr; }
  // The index must come from AddStream, as it is used without a range check. The result points at
  // the stream's part of the first vertex, and the writer moves on by stride bytes for each
  // further vertex.
  void* LockStreamWriteRaw(int32_t index) override {
    // With 8 vertices of 24 bytes the buffer gets 192 bytes. The count is widened before the
    // multiplication so that the product is formed in size_t.
    vertices.resize(static_cast<size_t>(vertexCount) * stride);
    return vertices.data() + offsets[static_cast<size_t>(index)];
  }
  void UnlockStream(int32_t) override {}
  void UnlockAll() override {}
  // Returns what a test last stored in the field; no method here changes it.
  uint32_t GetLastDrawFrame() const override { return lastDrawFrame; }
  bool IsInUse() const override { return useCount > 0; }
  // Calls with true and false must balance, because the geometry counts as in use just while the
  // sum is above zero.
  void AddUse(bool use) override { useCount += use ? 1 : -1; }

  PrimitiveType primitive = PrimitiveType::Triangles;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  bool dynamic = false;
  uint32_t stride = 0;
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  uint32_t lastDrawFrame = 0;
  int useCount = 0;
};

// Keeps the frame flag it is given and answers everything else with fixed values.
class RecordingWindow : public Window {
 public:
  int GetState() const override { return kWindowStateCreated; }
  bool IsInFrame() const override { return inFrame; }
  void SetInFrame(bool value) override { inFrame = value; }
  bool MakeCurrent() override { return true; }
  void* GetContextHandle() const override { return nullptr; }
  int GetAPIVersion() const override { return 2; }
  // Writes through both pointers, so neither may be null.
  void GetSize(uint32_t* width, uint32_t* height) const override {
    *width = 320;
    *height = 480;
  }
  int GetOrientation() const override { return 0; }
  const RenderTargetPtr& GetDefaultRenderTarget() const override { return target; }
  // Gives out the same object as GetDefaultRenderTarget. As it is a reference, assigning to it
  // changes the default target too.
  RenderTargetPtr& GetPostEffectTarget(int, int) override { return target; }
  RenderTargetPtr GetPostEffectTargetIfCreated(int) const override { return nullptr; }
  int Present() override { return 0; }
  bool inFrame = false;
  RenderTargetPtr target;
};

// What a submitted job drew: its geometry, range and the vertex bytes at submission.
struct SubmittedJob {
  // Shared ownership keeps the geometry readable after the painter or pool has let go of it.
  std::shared_ptr<RecordingGeometry> geometry;
  uint32_t start = 0;
  uint32_t count = 0;
  String name;
  uint32_t colour = 0;  // the material's colour
  bool hasCenter = false;
};

// Registers itself as the current driver for its lifetime. Destruction sets the current driver to
// null and does not restore an earlier one, so lifetimes should not overlap.
class RecordingDriver : public Driver {
 public:
  RecordingDriver() { SetCurrentDriver(this); }
  ~RecordingDriver() override { SetCurrentDriver(nullptr); }

  bool Init(Window*) override { return true; }
  void ReleaseWindow(Window*) override {}
  Window* GetWindow() override { return &window; }
  String GetName() override { return "recording"; }
  void Finish() override {}
  void FinishGPU() override {}
  bool HasDeviceCapability(Capability) override { return false; }
  bool IsCapabilityEnabled(Capability) override { return false; }
  bool HasCapability(Capability) override { return false; }
  void DisableCapability(Capability) override {}
  void BeginPostEffect(Material*, int) override {}
  void BeginPostEffects(const std::vector<Material*>&, int) override {}
  void EndPostEffects(const Matrix4*) override {}
  void BeginOcclusionQuery(const OcclusionQueryPtr&) override {}
  void EndOcclusionQuery() override {}
  void SetFogEnabled(bool) override {}
  bool IsFogEnabled() override { return false; }
  void SetFog(const uint32_t*, float, float) override {}
  void GetFog(uint32_t*, float*, float*) override {}
  void SetMaxLights(uint32_t) override {}
  int GetMaxLights() override { return 0; }
  bool AddLight(const Light&) override { return false; }
  void ClearLights() override {}
  bool IsWireframe() override { return false; }
  void SetWireframe(bool) override {}
  int GetMaxTextureUnits() override { return 8; }
  // All four overloads end in Record; the task and the integer argument are dropped.
  bool SubmitJob(const RenderJob& job) override { return Record(job); }
  bool SubmitJob(const RenderJob& job, int) override { return Record(job); }
  bool SubmitJob(const RenderJob& job, const TaskPtr&) override { return Record(job); }
  bool SubmitJob(const RenderJob& job, const TaskPtr&, int) override { return Record(job); }
  // Just counts the calls; jobs are recorded when they are submitted, not here.
  void FlushJobs() override { ++flushes; }
  void ResyncGLState() override {}
  bool ResolveAutoParameter(ShaderParameter&, const String&) override { return false; }
  bool ResolveTextureSource(SamplerInput&, const String&) override { return false; }
  Shader* CreateShader(RenderTechnique*) override { return nullptr; }
  RenderTargetPtr CreateRenderTarget() override { return nullptr; }
  TexturePtr CreateTexture() override { return nullptr; }
  GeometryPtr CreateGeometry() override {
    auto geometry = std::make_shared<RecordingGeometry>();
    // The second owner lets tests inspect each geometry, and the size of the list tells how many
    // were created.
    made.push_back(geometry);
    return geometry;
  }
  OcclusionQueryPtr CreateOcclusionQuery() override { return nullptr; }
  // Shares the window's single target, since a reference to a real object has to be returned.
  RenderTargetPtr& GetPostEffectSource() override { return window.target; }

  bool Record(const RenderJob& job);

  RecordingWindow window;
  std::vector<SubmittedJob> jobs;
  std::vector<std::shared_ptr<RecordingGeometry>> made;
  int flushes = 0;
};

}  // namespace kovo::video::testing
