#pragma once

// The single owner of everything shared between particle effects: effect templates loaded once
// per file name, idle pools of finished instances per name, the update and render lists, and the
// per-frame drawing of every listed emitter as quads in one shared geometry with one render job
// per distinct material. Publishes the "Loaded Particles" and "Rendered particles" pages and the
// "Disable Particle Rendering" switch. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/stat_server.h"
#include "engine/ps/particle_system.h"
#include "engine/ps/ps_math.h"
#include "engine/video/driver.h"
#include "engine/video/geometry_pool.h"
#include "engine/video/render_job.h"

namespace kovo::video {
class Material;
}

namespace ps {

// The camera a frame's particles are drawn for, filled by the level from its camera.
struct ParticleRenderParams {
  Vec3 position;
  Vec3 front;
  Vec3 up;
  Vec3 right;
  float reserved[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  float fieldOfView = 0.0f;
  bool orthographic = false;
};

// One vertex of a particle quad: world position, colour (red first), uv0 and uv1 as 16-bit
// normalised values.
struct ParticleVertex {
  float position[3];
  uint8_t colour[4];
  uint16_t uv0[2];
  uint16_t uv1[2];
};
static_assert(sizeof(ParticleVertex) == 24, "the particle geometry's vertex is 24 bytes");

// The particle manager; one instance, created and destroyed by the game level.
class ParticleMgr {
 public:
  static constexpr uint32_t kMaxQuads = 16000;
  // Past this index count the quad builder writes nothing more in the frame (10917 quads).
  static constexpr uint32_t kIndexLimit = 65499;
  static constexpr uint32_t kGeometryVertices = 64000;
  static constexpr uint32_t kGeometryIndices = 96000;
  static constexpr uint32_t kMaxGeometries = 50;
  static constexpr uint32_t kJobReserve = 100;
  static constexpr float kJobRadius = 1.0e9f;

  // Builds the tables, registers the pages, the release listener, the switch and the pool's
  // factory, and becomes the instance.
  ParticleMgr();
  virtual ~ParticleMgr();
  ParticleMgr(const ParticleMgr&) = delete;
  ParticleMgr& operator=(const ParticleMgr&) = delete;

  static ParticleMgr* GetInstance();

  // A running instance of the effect file: an idle one of that name, else a clone of its template
  // (loading the file the first time); empty when the file is missing or does not load.
  ParticleSystemPtr Create(const kovo::String& name);
  // Advances every system of the update list; systems nobody else holds go back to their pool.
  void Update(uint32_t milliseconds);
  // Draws every system of the render list and writes the statistics pages.
  void Render(const ParticleRenderParams& params);
  // Drops the pooled geometries and the jobs (the driver released its GPU resources).
  void ReleaseBuffers();

  // Particles recompute their quad axes on one keyframe in the smallest power of two not below n.
  void SetAxisRefreshInterval(uint32_t n);
  void SetMinDepth(float depth) { minDepth_ = depth; }
  void SetMaxDepth(float depth) { maxDepth_ = depth; }
  void SetMaxIdlePerEffect(uint32_t count) { maxIdlePerEffect_ = count; }

  // List maintenance behind ParticleSystem::SetRendered and SetUpdated.
  void AddRendered(const ParticleSystemPtr& system) { renderList_.push_back(system); }
  void AddUpdated(const ParticleSystemPtr& system) { updateList_.push_back(system); }
  void RemoveRendered(const ParticleSystemPtr& system);
  void RemoveUpdated(const ParticleSystemPtr& system);

  // The pool's factory: a dynamic geometry for 16000 quads with its index pattern written.
  kovo::video::GeometryPtr CreateGeometry();

  // Writes the emitter's drawable particles as quads at out, advancing it and the frame counters;
  // uses the camera of the last Render (or SetCamera).
  void BuildQuads(Emitter& emitter, ParticleVertex*& out);
  // Starts a frame of quad building by hand (for drawing into a caller's buffer).
  void BeginQuads(const ParticleRenderParams& camera, uint32_t vertexCapacity);

  static bool IsRenderingDisabled();
  static void SetRenderingDisabled(bool disabled);

  uint32_t GetAxisRefreshMask() const { return axisRefreshMask_; }
  float GetMinDepth() const { return minDepth_; }
  uint32_t GetFrameParticles() const { return frameParticles_; }
  uint32_t GetFrameDrawnParticles() const { return frameDrawnParticles_; }
  uint32_t GetFrameVertices() const { return frameVertices_; }
  uint32_t GetFrameIndices() const { return frameIndices_; }
  void SetFrameIndices(uint32_t indices) { frameIndices_ = indices; }
  uint32_t GetFrameJobs() const { return frameJobs_; }
  const std::vector<ParticleSystemPtr>& GetRenderList() const { return renderList_; }
  const std::vector<ParticleSystemPtr>& GetUpdateList() const { return updateList_; }
  size_t GetLiveCount() const { return liveList_.size(); }
  size_t GetIdleCount(const kovo::String& name) const;
  // The loaded template of a name, or null.
  const ParticleSystem* GetTemplate(const kovo::String& name) const;
  const std::vector<kovo::video::RenderJob>& GetJobs() const { return jobs_; }
  kovo::StatPage& GetRenderedPage() { return renderedPage_; }
  kovo::StatPage& GetLoadedPage() { return loadedPage_; }
  float ByteToUnit(uint8_t byte) const { return byteToUnit_[byte]; }

 private:
  struct TemplateEntry {
    ParticleSystem* system = nullptr;  // null: the file could not be opened
    ParticleSystemPtr holder;
  };
  struct FrameMaterial {
    uint32_t hash;
    kovo::video::Material* material;
  };
  class ReleaseListener : public kovo::video::DriverListener {
   public:
    explicit ReleaseListener(ParticleMgr& manager) : manager_(manager) {}
    void OnDriverEvent() override { manager_.ReleaseBuffers(); }

   private:
    ParticleMgr& manager_;
  };

  void CollectUnused();
  void Gather(Emitter& emitter);
  void BuildAndSubmit();
  void PublishStats();
  void PublishLoaded();
  void PublishRendered();

  float sinCos_[1024][2];
  float byteToUnit_[256];
  uint32_t axisRefreshMask_ = 1;
  float minDepth_ = 0.0f;
  float maxDepth_ = 3.4028235e38f;
  std::vector<ParticleSystemPtr> renderList_;
  std::vector<ParticleSystemPtr> updateList_;
  std::vector<std::weak_ptr<ParticleSystem>> manualList_;
  uint32_t frameParticles_ = 0;
  uint32_t frameDrawnParticles_ = 0;
  std::map<int32_t, std::vector<Emitter*>> buckets_;
  uint32_t frameVertices_ = 0;
  uint32_t frameIndices_ = 0;
  uint32_t frameVertexCapacity_ = 0;
  kovo::video::GeometryPool geometryPool_;
  std::vector<kovo::video::RenderJob> jobs_;
  std::unordered_map<kovo::String, TemplateEntry> templates_;
  std::vector<ParticleSystemPtr> liveList_;
  std::map<kovo::String, std::vector<ParticleSystemPtr>> idlePools_;
  std::vector<FrameMaterial> frameMaterials_;
  ParticleRenderParams camera_;
  uint32_t maxIdlePerEffect_ = 0xFFFFFFFFu;
  ReleaseListener releaseListener_;
  kovo::video::Driver* listenedDriver_ = nullptr;
  kovo::StatPage renderedPage_;
  kovo::StatPage loadedPage_;
  uint32_t frameJobs_ = 0;
};

}  // namespace ps
