/*
 * Fills in one draw and keeps its flag bits in step with its fields. Setting the material or the
 * geometry recomputes kReady through UpdateReady, which asks the installed check, while the
 * transform and centre setters maintain kIdentity and kNoCenter. The check is one atomic pointer
 * shared by all jobs; installing it later, or assigning the public fields directly, leaves a job's
 * kReady as it was.
 */
#include "engine/video/render_job.h"

#include <atomic>

namespace kovo::video {

namespace {
std::atomic<MaterialReadyCheck> g_readyCheck{nullptr};
}

void SetMaterialReadyCheck(MaterialReadyCheck check) { g_readyCheck.store(check); }

void RenderJob::UpdateReady() {
  bool ready = geometry != nullptr && material != nullptr;
  if (ready) {
    MaterialReadyCheck check = g_readyCheck.load();
    ready = check == nullptr || check(material);
  }
  flags = static_cast<uint8_t>(ready ? (flags | kReady) : (flags & ~kReady));
}

RenderJob& RenderJob::SetMaterial(Material* value) {
  material = value;
  UpdateReady();
  return *this;
}

void RenderJob::SetGeometry(const GeometryPtr& value) {
  GeometryPtr keep = value;  // referenced before the old one is released
  geometry.swap(keep);
  UpdateReady();
}

void RenderJob::SetTransform(const Matrix4& matrix, bool isIdentity) {
  world = matrix;
  flags = static_cast<uint8_t>(isIdentity ? (flags | kIdentity) : (flags & ~kIdentity));
}

void RenderJob::SetTransformOrIdentity(const Matrix4* matrix) {
  if (matrix == nullptr) {
    world = Matrix4::Identity();
    flags |= kIdentity;
  } else {
    world = *matrix;
    flags &= static_cast<uint8_t>(~kIdentity);
  }
}

void RenderJob::SetScaledTransform(const Matrix4& matrix, const Vec3& offset, const Vec3& scale) {
  world = matrix;
  float* m = world.m;
  // The offset runs along the unscaled rows of matrix, so scale does not stretch it: an identity
  // matrix with offset (1, 0, 0) and scale (2, 2, 2) ends with translation (1, 0, 0).
  for (int c = 0; c < 3; ++c) m[12 + c] += offset.x * matrix.m[c] + offset.y * matrix.m[4 + c] + offset.z * matrix.m[8 + c];
  const float scales[3] = {scale.x, scale.y, scale.z};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) m[row * 4 + c] *= scales[row];
  }
  flags &= static_cast<uint8_t>(~kIdentity);
}

void RenderJob::SetCenter(const Vec3& value) {
  center = value;
  flags &= static_cast<uint8_t>(~kNoCenter);
}

void RenderJob::SetNoCenter(bool none) {
  flags = static_cast<uint8_t>(none ? (flags | kNoCenter) : (flags & ~kNoCenter));
}

// Growing keeps the existing matrices and adds identities. The count has to be set first, because
// SetNodeTransform ignores an index at or beyond it.
void RenderJob::SetNodeTransformCount(uint32_t n) { nodeTransforms.resize(n, Matrix4::Identity()); }

void RenderJob::SetNodeTransform(uint32_t index, const Matrix4& matrix) {
  if (index < nodeTransforms.size()) nodeTransforms[index] = matrix;
}

void RenderJob::SetGeometryInUse(bool inUse) {
  if (geometry) geometry->AddUse(inUse);
}

}  // namespace kovo::video
