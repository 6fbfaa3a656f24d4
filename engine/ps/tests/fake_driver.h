/*
 * Stands in for the video layer without drawing anything. Constructing the driver makes it the
 * current one, the geometry it creates is plain memory, and each submitted job is copied into a
 * list. A test runs a frame and then reads the jobs and the public fields of the geometry. The
 * driver's list and the job records share ownership of the same geometry objects, so they show the
 * latest contents, not those at the time of submission. Most other queries give fixed answers such
 * as false, -1 or null.
 */
#pragma once

// A driver, geometry and texture that only record, so that the particle manager's frame runs
// without an OpenGL context.

#include <memory>
#include <vector>

#include "engine/video/driver.h"
#include "engine/video/geometry.h"
#include "engine/video/render_job.h"
#include "engine/video/texture.h"

namespace ps::test {

namespace video = kovo::video;

// Keeps indices and vertices in vectors that a test can read directly. Unlocking and committing do
// nothing, because writes land straight in those vectors.
class FakeGeometry : public video::Geometry {
 public:
  uint32_t GetId() const override { return 1; }
  void SetPrimitiveType(video::PrimitiveType type) override { primitive = type; }
  video::PrimitiveType GetPrimitiveType() const override { return primitive; }
  void SetVertexCount(uint32_t count) override { vertexCount = count; }
  uint32_t GetVertexCount() const override { return vertexCount; }
  void SetIndexCount(uint32_t count) override { indexCount = count; }
  uint32_t GetIndexCount() const override { return indexCount; }
  uint32_t GetPrimitiveCount() const override { return indexCount / 3; }
  void SetDynamic(bool value) override { dynamic = value; }
  bool IsDynamic() const override { return dynamic; }
  // Refusing to share means that a caller has to fill the indices of each geometry itself.
  bool ShareIndices(const video::GeometryPtr&) override { return false; }
  void UnshareIndices() override {}
  // The returned handle is the position in names: the first stream gets 0, the fourth gets 3.
  // Semantic, storage and component type are dropped.
  int32_t AddStream(const kovo::String& name, video::VertexSemantic, video::StreamStorage, video::ComponentType,
                    uint32_t) override {
    names.push_back(name);
    return static_cast<int32_t>(names.size() - 1);
  }
  void AddSharedStream(const kovo::String&, video::VertexSemantic, const video::GeometryPtr&,
                       const kovo::String&) override {}
  // Lookups fail even for a stream that was added, so callers must keep the handle from AddStream.
  int32_t FindStream(const kovo::String&) const override { return -1; }
  int32_t FindStreamBySemantic(uint32_t) const override { return -1; }
  void SetStreamEnabled(int32_t, bool) override {}
  void SetStreamValue(int32_t, float) override {}
  float GetStreamValue(int32_t) const override { return 1.0f; }
  bool HasStaticStreams() const override { return false; }
  bool HasDynamicStreams() const override { return true; }
  bool Commit() override { return true; }
  int32_t GetStreamCount() const override { return static_cast<int32_t>(names.size()); }
  const video::GeometryStreamDesc* GetStreamDesc(int32_t) const override { return nullptr; }
  // Does not size the buffer, so there is nothing to read until a write lock has been taken.
  const uint16_t* LockIndicesRead() override { return indices.data(); }
  uint16_t* LockIndicesWrite() override {
    // The buffer grows but does not shrink, so lowering indexCount keeps the old tail, and
    // indices.size() can exceed the count. Growing may move the data and invalidate pointers from
    // an earlier lock.
    if (indices.size() < indexCount) indices.resize(indexCount);
    return indices.data();
  }
  void UnlockIndices() override {}
  const float* LockStreamRead(int32_t) override { return nullptr; }
  // The typed write locks all go through LockStreamWriteRaw, so each of them sizes the buffer and
  // adds to locks.
  float* LockStreamWrite(int32_t i) override { return static_cast<float*>(LockStreamWriteRaw(i)); }
  const uint8_t* LockStreamReadBytes(int32_t) override { return nullptr; }
  uint8_t* LockStreamWriteBytes(int32_t i) override { return static_cast<uint8_t*>(LockStreamWriteRaw(i)); }
  const uint32_t* LockStreamReadColors(int32_t) override { return nullptr; }
  uint32_t* LockStreamWriteColors(int32_t i) override { return static_cast<uint32_t*>(LockStreamWriteRaw(i)); }
  const int16_t* LockStreamReadShorts(int32_t) override { return nullptr; }
  int16_t* LockStreamWriteShorts(int32_t i) override { return static_cast<int16_t*>(LockStreamWriteRaw(i)); }
  const void* LockStreamReadRaw(int32_t) override { return nullptr; }
  // Streams are interleaved at 24 bytes a vertex.
  void* LockStreamWriteRaw(int32_t index) override {
    // Byte offsets of the four streams inside one vertex. Stream 1 of vertex 2 starts at 2 * 24 +
    // 12 = 60.
    static constexpr uint32_t kOffsets[4] = {0, 12, 16, 20};
    // The size comes from vertexCount at lock time, so set the count first: 4 vertices need 96
    // bytes. Locking several streams at an unchanged count keeps earlier pointers valid, as the
    // resize then does nothing.
    vertices.resize(static_cast<size_t>(vertexCount) * 24);
    ++locks;
    // The mask keeps the table lookup in range by wrapping: stream 5 is treated as stream 1.
    return vertices.data() + kOffsets[index & 3];
  }
  void UnlockStream(int32_t) override {}
  void UnlockAll() override {}
  uint32_t GetLastDrawFrame() const override { return lastDrawFrame; }
  bool IsInUse() const override { return useCount > 0; }
  // Uses are counted, so two AddUse(true) calls need two AddUse(false) calls before IsInUse turns
  // false.
  void AddUse(bool use) override { useCount += use ? 1 : -1; }

  video::PrimitiveType primitive = video::PrimitiveType::Lines;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  bool dynamic = true;
  std::vector<kovo::String> names;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  // Nothing here advances this; a test that needs a draw frame sets it by hand.
  uint32_t lastDrawFrame = 0;
  int useCount = 0;
  int locks = 0;
};

// A texture with a name and a fixed size of 1 by 1. Create reports success without storing its
// arguments, so the name stays the one given to the constructor.
class FakeTexture : public video::Texture {
 public:
  explicit FakeTexture(const kovo::String& name) : name_(name) {}
  bool Create(const kovo::String&, uint32_t, int32_t, int32_t) override { return true; }
  void Unload() override {}
  void Release() override {}
  uint32_t GetGLName() const override { return 0; }
  int32_t GetWidth() const override { return 1; }
  int32_t GetHeight() const override { return 1; }
  uint32_t GetFormat() const override { return 0; }
  void SetUnloadable(bool) override {}
  bool IsUnloadable() const override { return false; }
  const kovo::String& GetName() const override { return name_; }

 private:
  kovo::String name_;
};

// A submitted job as the driver saw it.
struct SubmittedJob {
  // Shared ownership keeps the geometry readable after the code that submitted it has let go.
  std::shared_ptr<FakeGeometry> geometry;
  uint32_t start = 0;
  uint32_t count = 0;
  kovo::String name;
  // A borrowed pointer: the material must still exist when a test looks through it, and later
  // changes to it show here.
  const video::Material* material = nullptr;
  float radius = 0.0f;
  int group = 0;
};

// The current driver is global state, so keep one instance alive at a time: destroying any
// instance sets the current driver to null, even if another had been registered since.
class FakeDriver : public video::Driver {
 public:
  FakeDriver() { video::SetCurrentDriver(this); }
  ~FakeDriver() override { video::SetCurrentDriver(nullptr); }

  bool Init(video::Window*) override { return true; }
  void ReleaseWindow(video::Window*) override {}
  video::Window* GetWindow() override { return nullptr; }
  kovo::String GetName() override { return "fake"; }
  void Finish() override {}
  void FinishGPU() override {}
  bool HasDeviceCapability(video::Capability) override { return false; }
  bool IsCapabilityEnabled(video::Capability) override { return false; }
  bool HasCapability(video::Capability) override { return false; }
  void DisableCapability(video::Capability) override {}
  void BeginPostEffect(video::Material*, int) override {}
  void BeginPostEffects(const std::vector<video::Material*>&, int) override {}
  void EndPostEffects(const video::Matrix4*) override {}
  void BeginOcclusionQuery(const video::OcclusionQueryPtr&) override {}
  void EndOcclusionQuery() override {}
  void SetFogEnabled(bool) override {}
  bool IsFogEnabled() override { return false; }
  void SetFog(const uint32_t*, float, float) override {}
  void GetFog(uint32_t*, float*, float*) override {}
  void SetMaxLights(uint32_t) override {}
  int GetMaxLights() override { return 0; }
  bool AddLight(const video::Light&) override { return false; }
  void ClearLights() override {}
  bool IsWireframe() override { return false; }
  void SetWireframe(bool) override {}
  int GetMaxTextureUnits() override { return 8; }
  // Without an explicit group a job is recorded as group 0. The overloads that take a task ignore
  // it.
  bool SubmitJob(const video::RenderJob& job) override { return Record(job, 0); }
  bool SubmitJob(const video::RenderJob& job, int group) override { return Record(job, group); }
  bool SubmitJob(const video::RenderJob& job, const kovo::TaskPtr&) override { return Record(job, 0); }
  bool SubmitJob(const video::RenderJob& job, const kovo::TaskPtr&, int group) override { return Record(job, group); }
  void FlushJobs() override {}
  void ResyncGLState() override {}
  bool ResolveAutoParameter(video::ShaderParameter&, const kovo::String&) override { return false; }
  bool ResolveTextureSource(video::SamplerInput&, const kovo::String&) override { return false; }
  video::Shader* CreateShader(video::RenderTechnique*) override { return nullptr; }
  video::RenderTargetPtr CreateRenderTarget() override { return nullptr; }
  video::TexturePtr CreateTexture() override { return nullptr; }
  video::GeometryPtr CreateGeometry() override {
    // Clearing allowGeometry makes creation fail from then on, which lets a test take a caller's
    // failure path; geometry handed out earlier is unaffected.
    if (!allowGeometry) return nullptr;
    auto geometry = std::make_shared<FakeGeometry>();
    geometries.push_back(geometry);
    return geometry;
  }
  video::OcclusionQueryPtr CreateOcclusionQuery() override { return nullptr; }
  // The interface returns a reference, so a member has to back it; a local would dangle.
  video::RenderTargetPtr& GetPostEffectSource() override { return previous_; }

  bool allowGeometry = true;
  std::vector<std::shared_ptr<FakeGeometry>> geometries;
  std::vector<SubmittedJob> jobs;

 private:
  bool Record(const video::RenderJob& job, int group) {
    SubmittedJob entry;
    // The cast is unchecked, so a job may carry only geometry made by this driver, or none, in
    // which case the entry holds null.
    entry.geometry = std::static_pointer_cast<FakeGeometry>(job.geometry);
    entry.start = job.rangeStart;
    entry.count = job.rangeCount;
    entry.name = job.modelName;
    entry.material = job.material;
    entry.radius = job.radius;
    entry.group = group;
    jobs.push_back(entry);
    return true;
  }

  video::RenderTargetPtr previous_;
};

}  // namespace ps::test
