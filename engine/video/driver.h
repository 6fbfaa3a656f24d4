#pragma once

// The engine's rendering device: an abstract driver whose OpenGL ES implementation fills in the
// device operations, and a base part shared by every implementation: the registries (render-target
// slots, global textures, versioned global shader parameters, tags, shader defines), the per-frame
// camera snapshots, the engine clock, three listener lists and the "Driver" and "RenderTargets"
// statistics pages.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/stat_server.h"
#include "engine/core/task_manager.h"
#include "engine/video/render_target.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture.h"
#include "engine/video/video_math.h"
#include "engine/video/window.h"

namespace kovo::scene {
class Camera;
}

namespace kovo::video {

class Geometry;
class GLES20OcclusionQuery;
class GLStateCache;
class Material;
class RenderJob;
class RenderTechnique;
class Shader;
struct SamplerInput;

enum class Capability : int32_t {
  TextureStorage = 0,
  TextureMaxLevel = 1,
  FramebufferFetch = 2,
  Depth24 = 3,
  DepthTexture = 4,
  PackedDepthStencil = 5,
  AnisotropicFiltering = 6,
  PVRTC = 7,
  ETC1 = 8,
  S3TC = 9,
  FloatTexture = 10,
  HalfFloatTexture = 11,
  FloatColorBuffer = 12,
  HalfFloatColorBuffer = 13,
  MapBuffer = 14,
  MapBufferRange = 15,
  NonPowerOfTwo = 16,
  TextureR = 17,
  TextureRG = 18,
  DrawBuffers = 19,
};
inline constexpr int kCapabilityCount = 20;
inline constexpr uint32_t CapabilityBit(Capability c) { return 1u << static_cast<int>(c); }

// The device capabilities of the calling thread's context, tested by whole extension names; an
// ES 3 context (apiVersion 3) adds what ES 3 has built in. A bit set over Capability.
uint32_t ProbeDeviceCapabilities(const GLStateCache& cache, int apiVersion);
// The same over a blank-separated extension list.
uint32_t ProbeCapabilities(const char* extensions, int apiVersion);

// A light handed to AddLight.
struct Light {
  int32_t kind = 0;  // 2 directional, anything else a point light
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float ambient[3] = {0, 0, 0};
  float diffuse[3] = {0, 0, 0};
  float specular[3] = {0, 0, 0};
};

// One camera as the frame's draw records see it.
struct CameraSnapshot {
  float position[3] = {0, 0, 0};
  float front[3] = {0, 0, 0};
  float right[3] = {0, 0, 0};
  float up[3] = {0, 0, 0};
  int32_t viewport[4] = {0, 0, 0, 0};  // all 0: follow the screen
  Matrix4 view;
  Matrix4 projection;
  Matrix4 viewProjection;
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
};

// Brings a scene camera up to date and copies it into a snapshot; installed by the scene library.
using CameraSnapshotFiller = void (*)(scene::Camera* camera, CameraSnapshot* snapshot);
void SetCameraSnapshotFiller(CameraSnapshotFiller filler);

// Something the driver notifies (frame end, resource release, job flush). Never owned by it.
class DriverListener {
 public:
  virtual ~DriverListener() = default;
  virtual void OnDriverEvent() = 0;
};

using GeometryPtr = std::shared_ptr<Geometry>;
using OcclusionQueryPtr = std::shared_ptr<GLES20OcclusionQuery>;

class Driver {
 public:
  // Slot indices of the two special render-target names.
  static constexpr int32_t kDefaultTargetIndex = 763;
  static constexpr int32_t kPreviousTargetIndex = 764;
  static constexpr size_t kCameraSnapshotReserve = 1000;
  static constexpr size_t kCameraSnapshotGrowth = 20;
  static constexpr size_t kParameterFrameReserve = 1000;

  Driver();
  virtual ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  virtual bool Init(Window* window) = 0;
  virtual void ReleaseWindow(Window* window) = 0;
  // Base: true when the window is present, not in a frame, created and its context made current.
  virtual bool SetWindow(Window* window);
  virtual Window* GetWindow() = 0;
  virtual bool ReleaseResources();
  virtual void RestoreResources();
  virtual String GetName() = 0;
  virtual bool BeginFrame();
  virtual bool EndFrame();
  virtual void Finish() = 0;
  virtual void FinishGPU() = 0;
  virtual bool HasDeviceCapability(Capability capability) = 0;
  virtual bool IsCapabilityEnabled(Capability capability) = 0;
  virtual bool HasCapability(Capability capability) = 0;
  virtual void DisableCapability(Capability capability) = 0;
  virtual void BeginPostEffect(Material* material, int antiAliasing) = 0;
  virtual void BeginPostEffects(const std::vector<Material*>& materials, int antiAliasing) = 0;
  virtual void EndPostEffects(const Matrix4* transform) = 0;
  virtual void BeginOcclusionQuery(const OcclusionQueryPtr& query) = 0;
  virtual void EndOcclusionQuery() = 0;
  // Flushes the queued jobs first, so they are handed over with the previous target.
  virtual void SetRenderTarget(const RenderTargetPtr& target);
  virtual void PushCamera(scene::Camera* camera);
  virtual void SetFogEnabled(bool enabled) = 0;
  virtual bool IsFogEnabled() = 0;
  virtual void SetFog(const uint32_t* color, float start, float end) = 0;
  virtual void GetFog(uint32_t* color, float* start, float* end) = 0;
  virtual void SetMaxLights(uint32_t count) = 0;
  virtual int GetMaxLights() = 0;
  virtual bool AddLight(const Light& light) = 0;
  virtual void ClearLights() = 0;
  virtual bool IsWireframe() = 0;
  virtual void SetWireframe(bool wireframe) = 0;
  virtual int GetMaxTextureUnits() = 0;
  virtual bool SubmitJob(const RenderJob& job) = 0;
  virtual bool SubmitJob(const RenderJob& job, int group) = 0;
  virtual bool SubmitJob(const RenderJob& job, const TaskPtr& dependency) = 0;
  virtual bool SubmitJob(const RenderJob& job, const TaskPtr& dependency, int group) = 0;
  virtual void FlushJobs() = 0;
  virtual void ResyncGLState() = 0;
  // Draws that may be shown again: the next frame, from its start (its first clear of the screen)
  // to EndReusableDraws, is recorded, and drawn only when it differs from the last such frame's;
  // otherwise the image that frame left on the screen is copied back (see GLStateCache). The
  // driver without it draws every frame.
  virtual void RequestReusableDraws() {}
  // Marks the recorded draws: the image up to here is kept too, and shown again (the calls after
  // the mark drawn) when only what follows the mark changed.
  virtual void MarkReusableDraws() {}
  // Ends the recorded draws: true when the last frame's image was shown again.
  virtual bool EndReusableDraws() { return false; }
  // Fills the "Driver" and "RenderTargets" pages while they are published.
  virtual void PublishStats();
  virtual void ReadScreenPixels() {}
  virtual void ReadPixels() {}
  virtual void ReadDepth() {}
  virtual bool ResolveAutoParameter(ShaderParameter& parameter, const String& name) = 0;
  virtual bool ResolveTextureSource(SamplerInput& input, const String& name) = 0;
  virtual Shader* CreateShader(RenderTechnique* technique) = 0;
  virtual RenderTargetPtr CreateRenderTarget() = 0;
  virtual TexturePtr CreateTexture() = 0;
  virtual GeometryPtr CreateGeometry() = 0;
  virtual OcclusionQueryPtr CreateOcclusionQuery() = 0;
  virtual RenderTargetPtr& GetPostEffectSource() = 0;

  // Render targets.
  int32_t RegisterRenderTarget(const RenderTargetPtr& target);
  void ReplaceRenderTarget(const RenderTargetPtr& target);
  int32_t DeclareRenderTarget(const String& name);
  int32_t FindRenderTarget(const String& name) const;
  const RenderTargetPtr& GetRenderTarget(const String& name);
  const RenderTargetPtr& GetRenderTargetByIndex(int32_t index);
  const RenderTargetPtr& GetCurrentRenderTarget();
  size_t GetRenderTargetSlotCount() const { return m_renderTargets.size(); }

  // Global textures (texture sources that begin with '$').
  int32_t FindGlobalTexture(const String& name) const;
  int32_t SetGlobalTexture(const String& name, const TexturePtr& texture);
  TexturePtr GetGlobalTexture(int32_t index);

  // Global shader parameters, versioned within a frame.
  int32_t FindGlobalParameter(const String& name) const;
  int32_t SetGlobalParameter(const String& name, const ShaderParameter& value);
  // Null for a frame or index outside the table.
  const ShaderParameter* GetFrameParameter(int32_t frame, int32_t index) const;
  int32_t GetCurrentParameterFrame() const { return m_currentParameterFrame; }
  // A queued draw captured the current frame: the next change starts a new version.
  void MarkParameterFrameInUse() { m_parameterFrameInUse = true; }
  size_t GetParameterFrameCount() const { return m_parameterFrames.size(); }

  // Tags.
  int32_t GetTagId(const String& name);
  const String& GetTagName(int32_t id) const;
  int32_t GetTagCount() const { return m_lastTagId + 1; }
  void SetTagMask(uint32_t mask) { m_tagMask = mask; }
  void ResetTagMask() { m_tagMask = 1; }
  uint32_t GetTagMask() const { return m_tagMask; }

  // Shader defines, ordered by name.
  void AddDefine(const String& name) { m_defines[name] = String(); }
  void AddDefine(const String& name, const String& value) { m_defines[name] = value; }
  const std::map<String, String>& GetDefines() const { return m_defines; }

  // Listener lists; null is ignored and a listener is never held twice.
  void AddFrameEndListener(DriverListener* listener) { AddListener(m_frameEndListeners, listener); }
  void RemoveFrameEndListener(DriverListener* listener) { RemoveListener(m_frameEndListeners, listener); }
  void AddReleaseListener(DriverListener* listener) { AddListener(m_releaseListeners, listener); }
  void RemoveReleaseListener(DriverListener* listener) { RemoveListener(m_releaseListeners, listener); }
  void AddFlushListener(DriverListener* listener) { AddListener(m_flushListeners, listener); }
  void RemoveFlushListener(DriverListener* listener) { RemoveListener(m_flushListeners, listener); }
  void NotifyFlushListeners() { Notify(m_flushListeners); }

  // Engine clock.
  void AdvanceTime(uint32_t milliseconds);
  float GetTime() const { return m_time; }
  float GetWrappedTime() const { return m_wrappedTime; }
  float GetFractionalTime() const { return m_fractionalTime; }

  void SetSolidSortMode(int32_t mode) { m_solidSortMode = mode; }
  int32_t GetSolidSortMode() const { return m_solidSortMode; }
  int32_t GetPostEffectSampleCount() const { return 4; }
  const float* GetDepthRange() const { return m_depthRange; }

  // Camera snapshots of the frame.
  void PushCameraSnapshot(const CameraSnapshot& snapshot);
  const CameraSnapshot& GetCameraSnapshot(uint32_t index) const { return m_cameras[index]; }
  uint32_t GetCameraCount() const { return m_cameraCount; }

  uint32_t GetFrameNumber() const { return m_frameNumber; }
  bool IsInFrame() const { return m_inFrame; }
  bool AreResourcesReleased() const { return m_resourcesReleased; }

  StatPage& GetDriverPage() { return m_driverPage; }
  StatPage& GetRenderTargetsPage() { return m_renderTargetsPage; }

 protected:
  // The window the base operations use (the implementation's current window).
  Window* BaseWindow() { return GetWindow(); }

 private:
  struct ListenerList {
    std::vector<DriverListener*> listeners;
    std::vector<DriverListener*> working;
  };
  static void AddListener(ListenerList& list, DriverListener* listener);
  static void RemoveListener(ListenerList& list, DriverListener* listener);
  static void Notify(ListenerList& list);
  CameraSnapshot& NextCameraSlot();
  void WriteTargetRow(const RenderTargetPtr& target);

  std::map<String, String> m_defines;
  ListenerList m_frameEndListeners;
  ListenerList m_releaseListeners;
  ListenerList m_flushListeners;
  // Deques: growth never moves the entries the render thread may be reading.
  std::deque<CameraSnapshot> m_cameras;
  uint32_t m_cameraCount = 0;
  std::mutex m_cameraMutex;
  bool m_inFrame = false;
  uint32_t m_frameNumber = 0;
  bool m_resourcesReleased = false;
  RenderTargetPtr m_nullTarget;
  RenderTargetPtr m_currentTarget;
  std::vector<RenderTargetPtr> m_renderTargets;
  std::unordered_map<String, int32_t> m_renderTargetNames;
  bool m_renderTargetsFullReported = false;
  std::unordered_map<String, int32_t> m_globalTextureNames;
  std::vector<TexturePtr> m_globalTextures;
  mutable std::mutex m_globalTextureMutex;
  std::unordered_map<String, int32_t> m_parameterNames;
  std::deque<std::vector<ShaderParameter>> m_parameterFrames;
  int32_t m_currentParameterFrame = 0;
  bool m_parameterFrameInUse = false;
  std::unordered_map<String, int32_t> m_tagNames;
  int32_t m_lastTagId = 0;
  uint32_t m_tagMask = 1;
  int32_t m_solidSortMode = 0;
  float m_time = 0.0f;
  float m_wrappedTime = 0.0f;
  float m_fractionalTime = 0.0f;
  StatPage m_driverPage;
  StatPage m_renderTargetsPage;
  float m_depthRange[2] = {0.0f, 1.0f};
  String m_defaultName;
  String m_previousName;
  String m_emptyName;
};

// The engine's current driver (set by the engine bootstrap) and window.
Driver* GetCurrentDriver();
void SetCurrentDriver(Driver* driver);
Window* GetCurrentWindow();
void SetCurrentWindow(Window* window);

// Fills the engine bootstrap's window hooks (attach, detach, make current, delete) with the
// driver's Init/SetWindow and ReleaseWindow.
void InstallEngineHooks();

}  // namespace kovo::video
