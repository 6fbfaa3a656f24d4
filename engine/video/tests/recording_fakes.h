/*
 * Lets drawing code run whole frames in memory and keeps the results for inspection. The recording
 * driver becomes current when constructed, makes geometries that store their vertices and indices
 * in vectors, and copies the main fields of each submitted job into a list. It builds on a stub
 * driver that does nothing, so it overrides just the calls it records or answers. Geometry buffers
 * are sized when they are locked, so counts and streams have to be set before that.
 */
#pragma once

// A driver, window, geometry and texture that only record: code that draws (the painter, the
// geometry pool, the particle manager) runs its frames on them without an OpenGL context.

#include <memory>
#include <vector>

#include "engine/video/driver.h"
#include "engine/video/geometry.h"
#include "engine/video/material.h"
#include "engine/video/render_job.h"
#include "engine/video/texture.h"

namespace kovo::video::testing {

// A geometry keeping its vertices and indices in memory. Streams are interleaved in the order
// they are added, each as many bytes as its components take; `vertices` holds stride bytes a
// vertex and `indices` exactly the index count last locked for writing.
class RecordingGeometry : public Geometry {
 public:
  // The same for every geometry, so compare pointers to tell them apart.
  uint32_t GetId() const override { return 1; }
  void SetPrimitiveType(PrimitiveType type) override { primitive = type; }
  PrimitiveType GetPrimitiveType() const override { return primitive; }
  void SetVertexCount(uint32_t count) override { vertexCount = count; }
  uint32_t GetVertexCount() const override { return vertexCount; }
  void SetIndexCount(uint32_t count) override { indexCount = count; }
  uint32_t GetIndexCount() const override { return indexCount; }
  // Counts in threes whatever the primitive type: 12 indices give 4, and a geometry without
  // indices gives 0.
  uint32_t GetPrimitiveCount() const override { return indexCount / 3; }
  void SetDynamic(bool value) override { dynamic = value; }
  bool IsDynamic() const override { return dynamic; }
  bool ShareIndices(const GeometryPtr&) override { return false; }
  void UnshareIndices() override {}
  // Adds one entry each to names, offsets and descs, so the returned index selects the same stream
  // in all three.
  int32_t AddStream(const String& name, VertexSemantic semantic, StreamStorage storage, ComponentType type,
                    uint32_t components) override {
    names.push_back(name);
    // Must come before the stride grows, because a stream begins where the previous ones end. With
    // 4-byte floats, a stream of three floats followed by one of two gets offsets 0 and 12 and a
    // stride of 20.
    offsets.push_back(stride);
    GeometryStreamDesc desc;
    desc.name = name;
    desc.semantic = semantic;
    desc.componentType = static_cast<uint8_t>(type);
    desc.storage = static_cast<uint8_t>(storage);
    desc.componentCount = components;
    descs.push_back(desc);
    stride += components * GetComponentSize(type);
    return static_cast<int32_t>(offsets.size() - 1);
  }
  // Keeps the name alone. A shared stream takes no bytes in the vertex, gets no index and is not
  // counted by GetStreamCount.
  void AddSharedStream(const String& name, VertexSemantic, const GeometryPtr&, const String&) override {
    sharedNames.push_back(name);
  }
  // Lookups find nothing even for streams that were added, so callers need the index that
  // AddStream returned.
  int32_t FindStream(const String&) const override { return -1; }
  int32_t FindStreamBySemantic(uint32_t) const override { return -1; }
  void SetStreamEnabled(int32_t, bool) override {}
  void SetStreamValue(int32_t, float) override {}
  float GetStreamValue(int32_t) const override { return 1.0f; }
  bool HasStaticStreams() const override { return false; }
  bool HasDynamicStreams() const override { return true; }
  bool Commit() override { return true; }
  int32_t GetStreamCount() const override { return static_cast<int32_t>(offsets.size()); }
  // The stream's description; its stride is the vertex stride so far.
  const GeometryStreamDesc* GetStreamDesc(int32_t index) const override {
    // An index outside the added streams gives null. The returned pointer is into a vector, so
    // adding another stream may invalidate it.
    if (index < 0 || static_cast<size_t>(index) >= descs.size()) return nullptr;
    // Filled in on each request, because streams added later widen the vertex: a first stream of
    // three floats reports 12 when alone and 20 once two more floats are added.
    descs[static_cast<size_t>(index)].stride = stride;
    return &descs[static_cast<size_t>(index)];
  }
  const uint16_t* LockIndicesRead() override { return indices.data(); }
  uint16_t* LockIndicesWrite() override {
    // Uses the count from SetIndexCount, so set that first. Growing may move the buffer and
    // invalidate pointers from earlier locks.
    indices.resize(indexCount);
    return indices.data();
  }
  void UnlockIndices() override {}
  const float* LockStreamRead(int32_t) override { return nullptr; }
  // The typed write locks share LockStreamWriteRaw and pass on its null, so callers face the same
  // two failure cases.
  float* LockStreamWrite(int32_t i) override { return static_cast<float*>(LockStreamWriteRaw(i)); }
  const uint8_t* LockStreamReadBytes(int32_t) override { return nullptr; }
  uint8_t* LockStreamWriteBytes(int32_t i) override { return static_cast<uint8_t*>(LockStreamWriteRaw(i)); }
  const uint32_t* LockStreamReadColors(int32_t) override { return nullptr; }
  uint32_t* LockStreamWriteColors(int32_t i) override { return static_cast<uint32_t*>(LockStreamWriteRaw(i)); }
  const int16_t* LockStreamReadShorts(int32_t) override { return nullptr; }
  int16_t* LockStreamWriteShorts(int32_t i) override { return static_cast<int16_t*>(LockStreamWriteRaw(i)); }
  const void* LockStreamReadRaw(int32_t) override { return nullptr; }
  // Returns the place of the stream in the first vertex; the data is interleaved, so a writer
  // steps by stride and not by the size of its own components.
  void* LockStreamWriteRaw(int32_t index) override {
    if (index < 0 || static_cast<size_t>(index) >= offsets.size()) return nullptr;
    // Resizes to the whole vertex buffer, not to one stream, so locking the streams one after
    // another keeps what was already written while count and stride stay the same. 100 vertices of
    // 20 bytes take 2000 bytes.
    vertices.resize(static_cast<size_t>(vertexCount) * stride);
    if (vertices.empty()) return nullptr;  // no vertices: nothing to write into
    return vertices.data() + offsets[static_cast<size_t>(index)];
  }
  void UnlockStream(int32_t) override {}
  void UnlockAll() override {}
  // Tests store the frame number themselves; no method here updates it on a draw.
  uint32_t GetLastDrawFrame() const override { return lastDrawFrame; }
  bool IsInUse() const override { return useCount > 0; }
  // A use counter: each true needs a matching false, or the geometry stays in use.
  void AddUse(bool use) override { useCount += use ? 1 : -1; }

  PrimitiveType primitive = PrimitiveType::Triangles;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  bool dynamic = false;
  std::vector<String> names;      // of the streams, in the order added
  std::vector<uint32_t> offsets;  // of the streams within a vertex
  // Mutable because the const GetStreamDesc writes the current stride into the entry it returns.
  mutable std::vector<GeometryStreamDesc> descs;
  std::vector<String> sharedNames;  // of the streams linked from another geometry
  uint32_t stride = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  uint32_t lastDrawFrame = 0;
  int useCount = 0;
};

// A 1 x 1 texture that has only its name.
class NamedTexture : public Texture {
 public:
  // The name is fixed here: Create reports success but ignores the name passed to it.
  explicit NamedTexture(const String& name) : m_name(name) {}
  bool Create(const String&, uint32_t, int32_t, int32_t) override { return true; }
  void Unload() override {}
  void Release() override {}
  // Zero is the name OpenGL reserves for no texture object of one's own.
  uint32_t GetGLName() const override { return 0; }
  int32_t GetWidth() const override { return 1; }
  int32_t GetHeight() const override { return 1; }
  uint32_t GetFormat() const override { return 0; }
  void SetUnloadable(bool) override {}
  bool IsUnloadable() const override { return false; }
  const String& GetName() const override { return m_name; }

 private:
  String m_name;
};

// A 320 x 480 window without a context.
class RecordingWindow : public Window {
 public:
  int GetState() const override { return kWindowStateCreated; }
  bool IsInFrame() const override { return inFrame; }
  void SetInFrame(bool value) override { inFrame = value; }
  bool MakeCurrent() override { return true; }
  void* GetContextHandle() const override { return nullptr; }
  int GetAPIVersion() const override { return 2; }
  WindowDesc GetDesc() const override { return {}; }
  // Both pointers are written without a check, so neither may be null.
  void GetSize(uint32_t* width, uint32_t* height) const override {
    *width = 320;
    *height = 480;
  }
  int GetOrientation() const override { return 0; }
  const RenderTargetPtr& GetDefaultRenderTarget() const override { return target; }
  // The size and level arguments play no part: the default target and every post effect target are
  // one object, and assigning through this reference changes them all.
  RenderTargetPtr& GetPostEffectTarget(int, int) override { return target; }
  RenderTargetPtr GetPostEffectTargetIfCreated(int) const override { return nullptr; }
  int Present() override { return 0; }
  bool inFrame = false;
  RenderTargetPtr target;
};

// A driver whose device operations all do nothing: it draws nothing, has no capability and
// makes no resources. Test drivers override what they need.
class StubDriver : public Driver {
 public:
  bool Init(Window*) override { return true; }
  void ReleaseWindow(Window*) override {}
  // Null here, so code that asks the driver for the window size needs a driver that overrides
  // this.
  Window* GetWindow() override { return nullptr; }
  String GetName() override { return "stub"; }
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
  // Leaves the caller's variables untouched, so they need values beforehand.
  void GetFog(uint32_t*, float*, float*) override {}
  void SetMaxLights(uint32_t) override {}
  int GetMaxLights() override { return 0; }
  bool AddLight(const Light&) override { return false; }
  void ClearLights() override {}
  bool IsWireframe() override { return false; }
  void SetWireframe(bool) override {}
  int GetMaxTextureUnits() override { return 8; }
  // Refuses jobs in all four forms, so a caller that checks the result sees a failed submission.
  bool SubmitJob(const RenderJob&) override { return false; }
  bool SubmitJob(const RenderJob&, int) override { return false; }
  bool SubmitJob(const RenderJob&, const TaskPtr&) override { return false; }
  bool SubmitJob(const RenderJob&, const TaskPtr&, int) override { return false; }
  void FlushJobs() override {}
  void ResyncGLState() override {}
  bool ResolveAutoParameter(ShaderParameter&, const String&) override { return false; }
  bool ResolveTextureSource(SamplerInput&, const String&) override { return false; }
  Shader* CreateShader(RenderTechnique*) override { return nullptr; }
  RenderTargetPtr CreateRenderTarget() override { return nullptr; }
  TexturePtr CreateTexture() override { return nullptr; }
  GeometryPtr CreateGeometry() override { return nullptr; }
  OcclusionQueryPtr CreateOcclusionQuery() override { return nullptr; }
  // The return type is a reference, so a member has to back it even though it holds no target.
  RenderTargetPtr& GetPostEffectSource() override { return m_postEffectSource; }

 private:
  RenderTargetPtr m_postEffectSource;
};

// What a submitted job drew: its geometry, range, group and what its material and bounds said.
struct SubmittedJob {
  // Shared with the code that drew, not copied: it stays alive for the test, but bytes written
  // after submission show up in it too.
  std::shared_ptr<RecordingGeometry> geometry;
  uint32_t start = 0;
  uint32_t count = 0;
  String name;
  uint32_t colour = 0;  // the material's colour
  bool hasCenter = false;
  float radius = 0.0f;
  int group = 0;
};

// The current driver while it lives: it makes recording geometries and records the jobs
// submitted to it over a recording window.
class RecordingDriver : public StubDriver {
 public:
  RecordingDriver() { SetCurrentDriver(this); }
  // Sets the current driver to null without restoring an earlier one, so two recording drivers
  // should not be alive at once.
  ~RecordingDriver() override { SetCurrentDriver(nullptr); }

  Window* GetWindow() override { return &window; }
  String GetName() override { return "recording"; }
  // Overloads without a group record group 0, and tasks are ignored.
  bool SubmitJob(const RenderJob& job) override { return Record(job, 0); }
  bool SubmitJob(const RenderJob& job, int group) override { return Record(job, group); }
  bool SubmitJob(const RenderJob& job, const TaskPtr&) override { return Record(job, 0); }
  bool SubmitJob(const RenderJob& job, const TaskPtr&, int group) override { return Record(job, group); }
  void FlushJobs() override { ++flushes; }
  GeometryPtr CreateGeometry() override {
    // Lets a test exercise the failure path; a refused request leaves no entry in made.
    if (!allowGeometry) return nullptr;
    auto geometry = std::make_shared<RecordingGeometry>();
    // Keeps a second owner, so a geometry can still be read after its pool drops it, and
    // made.size() counts creations.
    made.push_back(geometry);
    return geometry;
  }
  RenderTargetPtr& GetPostEffectSource() override { return window.target; }

  bool allowGeometry = true;  // false: CreateGeometry fails
  bool recordJobs = true;     // false: jobs are accepted but not kept
  RecordingWindow window;
  std::vector<SubmittedJob> jobs;
  std::vector<std::shared_ptr<RecordingGeometry>> made;
  int flushes = 0;

 private:
  bool Record(const RenderJob& job, int group) {
    // Still reports success, so the caller behaves as if the job was drawn while a long run does
    // not fill the list.
    if (!recordJobs) return true;
    SubmittedJob entry;
    // The cast is unchecked, so the job's geometry has to be a RecordingGeometry, as
    // CreateGeometry makes. A null geometry stays null.
    entry.geometry = std::static_pointer_cast<RecordingGeometry>(job.geometry);
    entry.start = job.rangeStart;
    entry.count = job.rangeCount;
    entry.name = job.modelName;
    // Read at submission, so later changes to the material do not show. A job without a material
    // records 0, which looks the same as a colour of 0.
    entry.colour = job.material != nullptr ? job.material->GetColor() : 0;
    entry.hasCenter = job.HasCenter();
    entry.radius = job.radius;
    entry.group = group;
    jobs.push_back(entry);
    return true;
  }
};

}  // namespace kovo::video::testing
