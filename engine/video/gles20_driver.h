#pragma once

// The OpenGL ES 2.0 driver: the device (window, capabilities, built-in quads and textures, debug
// options, lights, fog, 2D projection, post-effect chain, frame cycle, release and restore), the
// shader side (stage compilation with the shader defines, automatic parameters and texture
// sources) and the draw path (render lists, sorting, batching and the render task on the OpenGL
// thread).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/stat_server.h"
#include "engine/core/task_manager.h"
#include "engine/video/driver.h"
#include "engine/video/material.h"
#include "engine/video/render_job.h"
#include "engine/video/video_math.h"

namespace kovo::video {

class GLStateCache;
class ShaderProgram;
class RenderPass;

// Issues glFlush on the OpenGL thread and counts it.
class GLFlushTask : public Task {
 public:
  int Run() override;
};

// Texture requests by name ("#checker 256 16", file names); the texture loader installs itself
// here. Without one the driver makes its built-in textures itself and file textures are missing.
using DriverTextureProvider = TexturePtr (*)(const String& name);
void SetDriverTextureProvider(DriverTextureProvider provider);
// The provider's texture, or the driver's own built-in texture for "#" names; null when missing.
TexturePtr RequestDriverTexture(const String& name);
// Per-frame texture-loader work run by BeginFrame (streaming pass, then the update).
using DriverFrameHook = void (*)();
void SetDriverTextureLoaderHooks(DriverFrameHook streaming, DriverFrameHook update);

// Automatic parameter codes the draw path computes.
enum AutoCode : uint32_t {
  kAutoWorld = 2,
  kAutoView = 3,
  kAutoProj = 5,
  kAutoTexture0 = 7,
  kAutoWorldI = 15,
  kAutoWorldT = 16,
  kAutoWorldIT = 17,
  kAutoViewProj = 44,
  kAutoMatrixLast = 47,
  kAutoCameraPosition = 50,
  kAutoDirLightCount = 61,
  kAutoPointLightCount = 67,
  kAutoFogEnabled = 75,
  kAutoTextureCount = 83,
  kAutoMaterialColor = 84,
  kAutoMeshLod = 88,
  kAutoNodeTransforms = 90,
  kAutoViewportSize = 95,
  kAutoProj2d = 96,
  kAutoRatioDefault = 103,
  kAutoRatioPrevious = 104,
  kAutoRatioFirst = 105,
  kAutoSizeDefault = 139,
  kAutoSizePrevious = 140,
  kAutoSizeFirst = 141,
  kAutoGlobalFirst = 174,
};
// Registry indices that have their own ratio and size codes.
inline constexpr int32_t kAutoTargetIndexCount = 32;

// Texture source codes of samplers.
inline constexpr uint32_t kSourceTargetColor = 0x10000;
inline constexpr uint32_t kSourceTargetDepth = 0x15000;
inline constexpr uint32_t kSourceFileTexture = 0x20000;
inline constexpr uint32_t kSourceGlobalTexture = 0x30000;
inline constexpr uint32_t kSourceNone = 0x99999;

class GLES20Driver : public Driver {
 public:
  static constexpr int kMaxLightCount = 32;
  static constexpr size_t kRecordChunk = 512;
  static constexpr uint32_t kBatchLimit = 32;

  GLES20Driver();
  ~GLES20Driver() override;

  // Device.
  bool Init(Window* window) override;
  void ReleaseWindow(Window* window) override;
  bool SetWindow(Window* window) override;
  Window* GetWindow() override { return m_window; }
  bool ReleaseResources() override;
  void RestoreResources() override;
  String GetName() override { return String("GLES2.0"); }
  bool BeginFrame() override;
  bool EndFrame() override;
  void Finish() override;
  void FinishGPU() override;
  bool HasDeviceCapability(Capability capability) override;
  bool IsCapabilityEnabled(Capability capability) override;
  bool HasCapability(Capability capability) override;
  void DisableCapability(Capability capability) override;
  void BeginPostEffect(Material* material, int antiAliasing) override;
  void BeginPostEffects(const std::vector<Material*>& materials, int antiAliasing) override;
  void EndPostEffects(const Matrix4* transform) override;
  void BeginOcclusionQuery(const OcclusionQueryPtr& query) override;
  void EndOcclusionQuery() override;
  void SetFogEnabled(bool enabled) override { m_fogEnabled = enabled; }
  bool IsFogEnabled() override { return m_fogEnabled; }
  void SetFog(const uint32_t* color, float start, float end) override;
  void GetFog(uint32_t* color, float* start, float* end) override;
  void SetMaxLights(uint32_t count) override;
  int GetMaxLights() override { return m_maxLights; }
  bool AddLight(const Light& light) override;
  void ClearLights() override;
  bool IsWireframe() override;
  void SetWireframe(bool wireframe) override;
  int GetMaxTextureUnits() override { return m_maxTextureUnits; }

  // Draw path.
  bool SubmitJob(const RenderJob& job) override;
  bool SubmitJob(const RenderJob& job, int group) override;
  bool SubmitJob(const RenderJob& job, const TaskPtr& dependency) override;
  bool SubmitJob(const RenderJob& job, const TaskPtr& dependency, int group) override;
  void FlushJobs() override;
  void ResyncGLState() override;
  void RequestReusableDraws() override { m_reuseRequested = true; }
  void MarkReusableDraws() override;
  bool EndReusableDraws() override;
  // Recorded runs of this driver: drawn, and shown again from the kept image.
  uint32_t GetReusableDrawsDrawn() const { return m_reusableDrawn; }
  uint32_t GetReusableDrawsReused() const { return m_reusableReused; }
  // Runs that showed their mark's image and drew what follows it.
  uint32_t GetReusableDrawsReusedToMark() const { return m_reusableReusedToMark; }
  // Of those drawn, the runs a call that needed an answer let through.
  uint32_t GetReusableDrawsPassedThrough() const { return m_reusablePassedThrough; }
  using Driver::ReadDepth;
  using Driver::ReadPixels;
  using Driver::ReadScreenPixels;
  // RGBA bytes of a rectangle of the current framebuffer, top row first (width * height * 4).
  bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer);
  bool ReadScreenPixels(void* buffer);
  // RGBA bytes of the whole current render target in the framebuffer's own row order, bottom row
  // first (the statistics viewer's colour snapshot); false without a render target.
  bool ReadColorPixels(void* buffer);
  // Depth values (floats from 0 to 1) of a rectangle, top row first; false, with the buffer
  // untouched, where the context cannot read depth (it needs GL_NV_read_depth).
  bool ReadDepth(int32_t x, int32_t y, int32_t width, int32_t height, float* buffer);
  // Lets tests stand for a context without the depth read.
  void SetDepthReadEnabled(bool enabled) { m_depthReadEnabled = enabled; }

  // Shaders.
  bool ResolveAutoParameter(ShaderParameter& parameter, const String& name) override;
  bool ResolveTextureSource(SamplerInput& input, const String& name) override;
  Shader* CreateShader(RenderTechnique* technique) override;
  RenderTargetPtr CreateRenderTarget() override;
  TexturePtr CreateTexture() override;
  GeometryPtr CreateGeometry() override;
  OcclusionQueryPtr CreateOcclusionQuery() override;
  RenderTargetPtr& GetPostEffectSource() override;

  uint32_t CompileVertexShader(const std::string& source);
  uint32_t CompileFragmentShader(const std::string& source);
  String GetShaderLog() const { return String(std::string_view(m_shaderLog)); }
  // Compiles and links the two sources, appending what happened to log; deletes everything it made.
  bool TestCompileShaders(const std::string& vertex, const std::string& fragment, std::string* log);

  // Built-in textures, loaded on first request.
  TexturePtr GetCheckerTexture();
  TexturePtr GetMipmapTexture(int32_t size);
  TexturePtr GetWhiteTexture();
  const GeometryPtr& GetFullScreenQuad() const { return m_fullScreenQuad; }
  const GeometryPtr& GetScreenQuad() const { return m_screenQuad; }

  // The solid list is sorted (off while the post-effect chain runs).
  void SetSortingEnabled(bool enabled) { m_sorting = enabled; }
  bool IsRecording() const { return m_recording; }
  bool DrewThisFrame() const { return m_drewThisFrame; }
  int32_t GetPingPong() const { return m_pingPong; }
  int32_t GetFlushCount() const { return m_flushCount; }
  uint32_t GetBatchCachePeak() const { return m_batchCachePeak; }
  const Matrix4& Get2DProjection() const { return m_projection2d; }
  StatPage& GetDrawPage() { return m_drawPage; }
  // The number of texture objects in the file-texture list.
  size_t GetFileTextureCount() const { return m_fileTextures.size(); }
  // Registers the debug options with the statistics server (done by Init).
  void RegisterDebugOptions();

  struct LightSet {
    int32_t count = 0;
    int32_t changes = 0;
    int32_t kinds[kMaxLightCount] = {};
    float position[kMaxLightCount][3] = {};
    float positionOS[kMaxLightCount][3] = {};
    float direction[kMaxLightCount][3] = {};
    float directionOS[kMaxLightCount][3] = {};
    float ambient[kMaxLightCount][3] = {};
    float diffuse[kMaxLightCount][3] = {};
    float specular[kMaxLightCount][3] = {};
  };
  const LightSet& GetLights() const { return m_lights; }
  const LightSet& GetDirectionalLights() const { return m_directionalLights; }
  const LightSet& GetPointLights() const { return m_pointLights; }
  void BuildLightGroups();

  struct DrawRecord {
    float time = 0, wrapTime = 0, fracTime = 0;
    TaskPtr dependency;
    int32_t dependencyGroup = 1;
    RenderTarget* target = nullptr;
    RenderTargetPtr targetRef;
    RenderJob job;
    Material material;
    uint32_t sortKey = 0;
    int32_t passIndex = 0;
    ShaderProgram* program = nullptr;
    int32_t cameraIndex = 0;
    float lodDistance = 0;
    float distance = 0;
    float depthNear = 0, depthFar = 1;
    bool postChainActive = false;
    bool inPostEffect = false;
    bool lastPostEffect = false;
    int32_t pingPong = 0, pingPongPrevious = 0;
    int32_t parameterFrame = 0;
    int32_t drawLayer = 0;
    // Per-record automatic values.
    int32_t dirLightCount = 0, pointLightCount = 0, fogEnabled = 0, textureCount = 0, lod = 0;
    void Release();
  };

 private:
  // RGBA bytes of a rectangle of the current framebuffer as OpenGL gives them, bottom row first.
  bool ReadFramebufferPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer);
  class RenderTask;
  friend class RenderTask;
  struct MatrixEntry {
    Matrix4 value;
    uint32_t version = 0;
    bool identity = false;
    uint64_t worldStamp = ~0ull;
    uint64_t cameraStamp = ~0ull;
  };
  enum ListIndex { kSolid = 0, kAlphaTest = 1, kTransparent = 2 };

  void CreateBuiltIns();
  void ProbeCapabilities();
  void DeclareDrawPage();
  bool QueueJob(const RenderJob& job, const TaskPtr& dependency, int group);
  DrawRecord* NextRecord();
  void FlushList(std::vector<DrawRecord*>& list, int listIndex, bool orderFree);
  void RunTask(std::vector<DrawRecord*>& records, bool orderFree);
  void Batch(std::vector<DrawRecord*>& records, bool orderFree);
  void Merge(std::vector<DrawRecord*>& batch);
  void Execute(DrawRecord& record, GLStateCache& cache);
  void ApplyViewport(DrawRecord& record, GLStateCache& cache);
  void BindTextures(DrawRecord& record, RenderPass& pass, GLStateCache& cache);
  void BindTextureUnit(GLStateCache& cache, int32_t unit, const TexturePtr& texture, bool applySettings,
                       const SamplerBinding* binding, const SamplerInput* input, DrawRecord& record,
                       bool isRenderTarget);
  void ApplyRenderState(const RenderState& state, GLStateCache& cache);
  void UpdateOrientation(uint32_t width, uint32_t height, int orientation);
  RenderTarget* ResolveTargetIndex(int32_t index, int32_t pingPongPrevious);
  bool IsScreenTarget(const RenderTarget* target) const;
  void RunDependency(DrawRecord& record);

  // Automatic uniforms.
  void UploadAutoParameters(GLStateCache& cache, DrawRecord& record, RenderPass& pass);
  uint32_t UploadParameter(GLStateCache& cache, ShaderParameter& uniform, const void* value);
  uint32_t UploadMatrix(GLStateCache& cache, ShaderParameter& uniform, const Matrix4& matrix);
  const MatrixEntry& GetAutoMatrix(uint32_t code, DrawRecord& record);
  uint32_t UploadVector(GLStateCache& cache, ShaderParameter& uniform, const float* values, uint32_t components);
  uint32_t UploadInt(GLStateCache& cache, ShaderParameter& uniform, int32_t value);

  Window* m_window = nullptr;
  bool m_builtInsPending = true;
  TexturePtr m_checkerTexture;
  std::vector<TexturePtr> m_mipmapTextures;
  TexturePtr m_whiteTexture;
  bool m_drewThisFrame = false;
  bool m_recording = false;
  std::string m_shaderLog;
  std::set<Capability> m_deviceCapabilities;
  std::set<Capability> m_disabledCapabilities;
  bool m_fogEnabled = false;
  uint32_t m_fogColor = 0xFFFFFFFFu;
  float m_fogStart = 1.0f, m_fogEnd = 1000.0f, m_fogRange = 999.0f, m_fogRangeI = 1.0f / 999.0f;
  int32_t m_maxTextureUnits = 8;
  std::vector<Material*> m_postEffects;
  bool m_inPostEffect = false;
  bool m_lastPostEffect = false;
  int32_t m_savedViewport[4] = {0, 0, 0, 0};
  RenderTargetPtr m_savedFinalTarget;
  int32_t m_pingPong = 0;
  int32_t m_previousPingPong = 0;
  uint32_t m_savedTagMask = 1;
  OcclusionQueryPtr m_occlusionQuery;
  GeometryPtr m_fullScreenQuad;
  GeometryPtr m_screenQuad;
  int m_orientation = -1;
  Matrix4 m_projection2d;
  Matrix4 m_screenProjection2d;
  uint32_t m_viewportSize[2] = {0, 0};
  MatrixEntry m_matrices[kAutoMatrixLast + 1];
  uint64_t m_worldStamp = 0;
  std::vector<TexturePtr> m_fileTextures;
  LightSet m_lights;
  LightSet m_directionalLights;
  LightSet m_pointLights;
  bool m_lightGroupsValid = false;
  int32_t m_maxLights = 8;
  TaskPtr m_flushTask;
  std::vector<int32_t> m_enabledAttributes;
  uint32_t m_batchCachePeak = 0;
  int32_t m_flushCount = 0;
  StatPage m_drawPage;
  bool m_sorting = true;
  bool m_lastShowModelLod = false;
  bool m_depthReadEnabled = true;
  bool m_reuseRequested = false;
  bool m_reusableOpen = false;
  uint32_t m_reusableDrawn = 0;
  uint32_t m_reusableReused = 0;
  uint32_t m_reusableReusedToMark = 0;
  uint32_t m_reusablePassedThrough = 0;

  // Record pool: chunks of records reused each frame by index.
  std::vector<std::unique_ptr<DrawRecord[]>> m_recordChunks;
  size_t m_recordsUsed = 0;
  std::vector<DrawRecord*> m_lists[3];
  std::vector<DrawRecord*> m_deferred;
  std::unordered_map<uint32_t, std::vector<std::pair<DrawRecord*, size_t>>> m_batchCache;
  std::vector<uint32_t> m_usedBuckets;
  std::vector<float> m_nodeTransformScratch;
};

}  // namespace kovo::video
