/*
 * Turns a camera's pose and lens settings into view and projection matrices, culling volumes and
 * screen coordinates. Setters store values and raise dirty flags; Update does the derived work, in
 * the order view, projection, combined matrix and frustum. Project and the combined matrix
 * therefore reflect the last Update, while FillSnapshot runs one itself. Screen size and
 * orientation come from an installable source or, failing that, from the video driver. Settings
 * that give no usable projection are rolled back to the last ones that did.
 */
#include "engine/scene/camera.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/scene/model_base.h"
#include "engine/scene/node.h"
#include "engine/video/driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/window.h"

namespace kovo::scene {

namespace {

using math::Matrix4;
using math::Vec3;

// Null means the driver is asked. The pointer is atomic so that it can be swapped while another
// thread reads it.
std::atomic<ScreenSource> g_screenSource{nullptr};

ScreenInfo DriverScreen() {
  ScreenInfo info;
  video::Driver* driver = video::GetCurrentDriver();
  if (driver == nullptr) return info;
  // The size comes from the target being rendered to, with the default target as fallback, so
  // binding a target of another size looks like a screen change to Update. The hasScreenTarget
  // flag depends on the default target alone.
  const video::RenderTargetPtr* target = &driver->GetCurrentRenderTarget();
  const video::RenderTargetPtr& screen = driver->GetRenderTargetByIndex(video::Driver::kDefaultTargetIndex);
  if (*target == nullptr) target = &screen;
  if (*target != nullptr) {
    const video::RenderTargetSize size = (*target)->GetSize();
    info.width = static_cast<int32_t>(size.width);
    info.height = static_cast<int32_t>(size.height);
  }
  info.hasScreenTarget = screen != nullptr;
  if (video::Window* window = video::GetCurrentWindow()) info.orientation = window->GetOrientation();
  return info;
}

Vec3 NormalizedIfLong(Vec3 v) {
  v.Normalize();
  return v;
}

// (p, 1) * m with the perspective divide.
Vec3 TransformHomogeneous(const Matrix4& m, const Vec3& p) {
  // Points are row vectors, so the translation sits in elements 12 to 14. When w is close to zero
  // the undivided coordinates are returned, which avoids infinities.
  const float* a = m.m;
  const float x = p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12];
  const float y = p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13];
  const float z = p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14];
  const float w = p.x * a[3] + p.y * a[7] + p.z * a[11] + a[15];
  return std::fabs(w) > math::kFloatEpsilon ? Vec3(x / w, y / w, z / w) : Vec3(x, y, z);
}

// Turns view axes onto the engine's (rows: view +x, +y, +z): the view looks down its -z, so an
// identity camera looks along Vec3::Forward with Vec3::Up up and Vec3::Right on the right.
Matrix4 ViewBasis() {
  const Vec3 rows[3] = {Vec3::Right, Vec3::Up, -Vec3::Forward};
  Matrix4 basis;
  for (int r = 0; r < 3; ++r) {
    basis.m[r * 4 + 0] = rows[r].x;
    basis.m[r * 4 + 1] = rows[r].y;
    basis.m[r * 4 + 2] = rows[r].z;
  }
  return basis;
}

}  // namespace

void SetScreenSource(ScreenSource source) { g_screenSource.store(source); }

ScreenInfo GetScreenInfo() {
  // Loading once into a local matters: a second load could return null if the source were cleared
  // between the test and the call.
  ScreenSource source = g_screenSource.load();
  return source != nullptr ? source() : DriverScreen();
}

// --- Frustum ---

void Frustum::SetMatrix(const Matrix4& matrix) {
  // Nothing is computed yet; corners and planes are rebuilt when first asked for.
  matrix_ = matrix;
  planesDirty_ = true;
  cornersDirty_ = true;
}

// Unprojects the corners of the clip cube through the inverse matrix. Indices 0 to 3 are the far
// face (depth +1) and 4 to 7 the near face (depth -1), both going round in the same order, so
// corner k and corner 4 + k share an edge.
void Frustum::UpdateCorners() {
  if (!cornersDirty_) return;
  cornersDirty_ = false;
  Matrix4 inverse = matrix_;
  inverse.Invert();
  static constexpr float kFace[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    corners_[k] = TransformHomogeneous(inverse, Vec3(kFace[k][0], kFace[k][1], 1.0f));
    corners_[4 + k] = TransformHomogeneous(inverse, Vec3(kFace[k][0], kFace[k][1], -1.0f));
  }
}

void Frustum::UpdatePlanes() {
  UpdateCorners();
  if (!planesDirty_) return;
  planesDirty_ = false;
  Vec3 centroid;
  for (const Vec3& c : corners_) centroid += c;
  centroid /= 8.0f;
  // Three corners of each face: near, far, then the four sides (near edge and one far corner).
  static constexpr int kFaces[6][3] = {{4, 5, 6}, {0, 1, 2}, {4, 7, 0}, {5, 6, 1}, {4, 5, 0}, {7, 6, 3}};
  for (int p = 0; p < 6; ++p) {
    const Vec3& a = corners_[kFaces[p][0]];
    const Vec3& b = corners_[kFaces[p][1]];
    const Vec3& c = corners_[kFaces[p][2]];
    Vec3 normal = math::Cross(b - a, c - a);
    normal.Normalize();
    float distance = -math::Dot(normal, a);
    // The centroid lies inside the volume, so a plane that gives it a positive value faces inward
    // and is flipped. All normals then point outward whatever the winding of the corners, and the
    // tests below read a positive value as outside.
    if (math::Dot(normal, centroid) + distance > 0.0f) {
      normal = -normal;
      distance = -distance;
    }
    planes_[p].normal = normal;
    planes_[p].distance = distance;
  }
}

// Takes the near face and depth axis from the short projection, then stretches the far face to the
// real far plane. The full far distance thus never enters the matrix inversion. Afterwards matrix_
// still holds the short matrix while corners_ describe the full volume.
void Frustum::Build(const Matrix4& /*viewProjection*/, const Matrix4& shortViewProjection, bool orthographic,
                    const Vec3& position, const Vec3& forward, float nearPlane, float farPlane) {
  SetMatrix(shortViewProjection);
  position_ = position;
  // This has to clear the corner flag before the far corners are overwritten. Otherwise
  // UpdatePlanes would recompute them from the short matrix and lose the stretched ones.
  UpdateCorners();
  // The far face is pushed along the projection's own view axis (the short volume's depth
  // direction); a forward vector that disagrees with the view matrix would tear the volume apart.
  Vec3 nearCentre, farCentre;
  for (int k = 0; k < 4; ++k) {
    farCentre += corners_[k] * 0.25f;
    nearCentre += corners_[4 + k] * 0.25f;
  }
  Vec3 axis = farCentre - nearCentre;
  // If the two face centres coincide there is no direction to take from them, so the caller's
  // forward vector is used.
  if (axis.Normalize() <= math::kFloatEpsilon) axis = forward;
  for (int k = 0; k < 4; ++k) {
    const Vec3& nearCorner = corners_[4 + k];
    if (orthographic) {
      // Parallel edges: with planes at 1 and 100, each far corner lies 99 units from its near
      // corner along the axis.
      corners_[k] = nearCorner + axis * (farPlane - nearPlane);
      continue;
    }
    const Vec3 ray = nearCorner - position;
    const float along = math::Dot(ray, axis);
    // Scales the ray from the eye until its depth along the axis equals the far distance. With the
    // eye at the origin looking down -z, a near corner (0.5, 0.5, -1) and a far plane of 100 give
    // (50, 50, -100). A ray with almost no depth keeps its short corner.
    if (std::fabs(along) > math::kFloatEpsilon) corners_[k] = position + ray * (farPlane / along);
  }
  planesDirty_ = true;
  UpdatePlanes();
}

// For a radius of 2, a plane value of 3 means outside, 1 intersecting and -5 inside. The loop goes
// on after an intersection because a later plane may still reject the sphere. Near an edge of the
// volume a sphere can count as intersecting without touching it.
int32_t Frustum::TestSphere(const Vec3& centre, float radius) {
  UpdatePlanes();
  int32_t result = kInside;
  for (const Plane& plane : planes_) {
    const float e = plane.Evaluate(centre);
    if (e > radius) return kOutside;
    if (e > -radius) result = kIntersecting;
  }
  return result;
}

int32_t Frustum::TestBox(const Vec3& boxMin, const Vec3& boxMax) {
  UpdatePlanes();
  int32_t result = kInside;
  for (const Plane& plane : planes_) {
    const Vec3& n = plane.normal;
    // Picks, axis by axis, the box corner with the lowest plane value, and then the one with the
    // highest. If even the lowest is positive the whole box is outside; if only the highest is,
    // the plane cuts the box. This relies on boxMin not exceeding boxMax.
    const Vec3 nearest(n.x > 0 ? boxMin.x : boxMax.x, n.y > 0 ? boxMin.y : boxMax.y, n.z > 0 ? boxMin.z : boxMax.z);
    const Vec3 farthest(n.x > 0 ? boxMax.x : boxMin.x, n.y > 0 ? boxMax.y : boxMin.y, n.z > 0 ? boxMax.z : boxMin.z);
    if (plane.Evaluate(nearest) > 0.0f) return kOutside;
    if (plane.Evaluate(farthest) >= 0.0f) result = kIntersecting;
  }
  return result;
}

int32_t Frustum::TestSphereSides(const Vec3& centre, float radius) {
  UpdatePlanes();
  // Planes 0 and 1 are near and far, so starting at 2 ignores depth. The result is a plain 1 for
  // outside and 0 otherwise, not one of the constants the other tests return.
  for (int p = 2; p < 6; ++p) {
    if (planes_[p].Evaluate(centre) > radius) return 1;
  }
  return 0;
}

const Vec3& Frustum::GetNearCorner(int k) {
  UpdateCorners();
  // Masking wraps the index instead of failing: 5 reads near corner 1.
  return corners_[4 + (k & 3)];
}

const Vec3& Frustum::GetCorner(int k) {
  UpdateCorners();
  return corners_[k & 7];
}

const Frustum::Plane& Frustum::GetPlane(int k) {
  UpdatePlanes();
  // An index outside 0 to 5 yields the near plane.
  return planes_[k < 0 || k > 5 ? 0 : k];
}

// --- Camera ---

Camera::Camera(const Vec3& position, const math::Quaternion& rotation) : position_(position), rotation_(rotation) {}

void Camera::InitFromRecord(const CameraRecord& record) {
  SetPosition(record.node.position);
  SetRotation(record.node.rotation);
  // The name is set before SetFov so that a rejected field of view is reported under it. The
  // planes are stored unchecked here and are judged when Update builds the projection.
  name_ = record.name;
  SetFov(record.verticalFov);
  nearPlane_ = record.nearPlane;
  farPlane_ = record.farPlane;
  orthographic_ = record.orthographic != 0;
  projectionDirty_ = true;
}

void Camera::SetPosition(const Vec3& position) {
  // An unchanged value leaves the flag alone, which spares Update the matrix and frustum work.
  if (position == position_) return;
  position_ = position;
  viewDirty_ = true;
}

void Camera::SetRotation(const math::Quaternion& rotation) {
  if (rotation == rotation_) return;
  rotation_ = rotation;
  viewDirty_ = true;
}

void Camera::SetViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Corners may come in any order and are inclusive: (639, 479, 0, 0) is stored as (0, 0, 639,
  // 479), a 640 by 480 area.
  viewport_[0] = std::min(x0, x1);
  viewport_[2] = std::max(x0, x1);
  viewport_[1] = std::min(y0, y1);
  viewport_[3] = std::max(y0, y1);
  projectionDirty_ = true;
}

void Camera::GetViewport(int32_t out[4]) const {
  const int32_t* v = viewport_;
  // A viewport under three pixels in either direction counts as unset and is replaced by one
  // derived from the screen.
  const bool degenerate = v[2] - v[0] < 2 || v[1] == v[3] || v[3] - v[1] == 1;
  if (!degenerate) {
    for (int i = 0; i < 4; ++i) out[i] = v[i];
    return;
  }
  const ScreenInfo screen = GetScreenInfo();
  // The stored origin serves as a margin on both sides: 10 on a 1280 pixel wide screen gives 10 to
  // 1269, while 0 gives the full 0 to 1279.
  const int32_t x1 = screen.width - v[0] - 1;
  const int32_t y1 = screen.height - v[1] - 1;
  out[0] = std::min(v[0], x1);
  out[2] = std::max(v[0], x1);
  out[1] = std::min(v[1], y1);
  out[3] = std::max(v[1], y1);
}

void Camera::GetViewportSize(int32_t* width, int32_t* height) const {
  int32_t v[4];
  GetViewport(v);
  *width = std::abs(v[2] - v[0]) + 1;
  *height = std::abs(v[3] - v[1]) + 1;
}

float Camera::GetViewRatio() const {
  // Zero stands for no override. Otherwise the size is at least 1 in both directions, because the
  // inclusive count adds one, so the division below is never by zero.
  if (viewRatioOverride_ != 0.0f) return viewRatioOverride_;
  int32_t width = 0, height = 0;
  GetViewportSize(&width, &height);
  return static_cast<float>(width) / static_cast<float>(height);
}

void Camera::SetViewRatioOverride(float ratio) {
  if (ratio == viewRatioOverride_) return;
  viewRatioOverride_ = ratio;
  projectionDirty_ = true;
}

void Camera::SetHorizontalFov(float horizontal) {
  // Only the vertical angle is stored, converted with the ratio at the time of the call; a later
  // viewport change keeps the vertical angle. At a ratio of 2, 90 degrees across becomes 2 *
  // atan(0.5), about 53 degrees.
  SetFov(2.0f * std::atan(std::tan(horizontal * 0.5f) / GetViewRatio()));
}

bool Camera::SetFov(float fov) {
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too. The
  // previous angle stays in place.
  if (!(fov > 0.0f && fov < math::kPi)) {
    ReportBadProjection("field of view outside (0, pi)");
    return false;
  }
  if (fov != fov_) {
    fov_ = fov;
    projectionDirty_ = true;
  }
  return true;
}

void Camera::SetNearPlane(float nearPlane) {
  if (nearPlane == nearPlane_) return;
  nearPlane_ = nearPlane;
  projectionDirty_ = true;
}

void Camera::SetFarPlane(float farPlane) {
  if (farPlane == farPlane_) return;
  farPlane_ = farPlane;
  projectionDirty_ = true;
}

void Camera::SetOrthographic(bool orthographic) {
  if (orthographic == orthographic_) return;
  orthographic_ = orthographic;
  projectionDirty_ = true;
}

void Camera::SetOrthoSize(float size) {
  if (size == orthoSize_) return;
  orthoSize_ = size;
  projectionDirty_ = true;
}

void Camera::SetWindow(float left, float bottom, float right, float top) {
  // The four values are multiples of the half width and half height, so uneven ones shift the
  // projection off centre.
  window_[0] = left, window_[1] = bottom, window_[2] = right, window_[3] = top;
  projectionDirty_ = true;
}

bool Camera::IsScreenSizeChanged() const {
  // Compares with the size recorded by the last Update, so the answer turns false again once
  // Update has run.
  const ScreenInfo screen = GetScreenInfo();
  return screenRect_[0] != 0 || screenRect_[1] != 0 || screenRect_[2] != screen.width ||
         screenRect_[3] != screen.height;
}

void Camera::ReportBadProjection(const char* what) {
  // One report per camera, whatever the cause, so settings that are set badly every frame do not
  // flood the log.
  if (badProjectionReported_) return;
  badProjectionReported_ = true;
  log::Print("Camera %s: %s, the last good projection is kept\n", name_.c_str(), what);
}

bool Camera::BuildProjection(float aspect, float farPlane, Matrix4* out) const {
  const float n = nearPlane_, f = farPlane;
  // This is the half height of the view: the size itself when orthographic, otherwise the half
  // height at the near plane.
  const float h = orthographic_ ? orthoSize_ : n * std::tan(fov_ * 0.5f);
  const float w = aspect * h;
  const float l = window_[0] * w, r = window_[2] * w, b = window_[1] * h, t = window_[3] * h;
  // The negated test also catches NaN differences. On failure the output matrix is left untouched.
  if (!(r - l != 0.0f && t - b != 0.0f && n - f != 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return false;
  Matrix4 m;
  float* p = m.m;
  if (orthographic_) {
    p[0] = 2.0f / (r - l);
    p[5] = 2.0f / (t - b);
    p[10] = -2.0f / (f - n);
    p[12] = -(r + l) / (r - l);
    p[13] = -(t + b) / (t - b);
    p[14] = -(f + n) / (f - n);
    p[15] = 1.0f;
  } else {
    // Maps near to depth -1 and far to +1, with w equal to minus the view z. For planes at 1 and
    // 3, elements 10 and 14 are -2 and -3: z = -1 gives (2 - 3) / 1 = -1, and z = -3 gives (6 - 3)
    // / 3 = 1.
    p[0] = 2.0f * n / (r - l);
    p[5] = 2.0f * n / (t - b);
    p[8] = (r + l) / (r - l);
    p[9] = (t + b) / (t - b);
    p[10] = (n + f) / (n - f);
    p[11] = -1.0f;
    p[14] = 2.0f * n * f / (n - f);
    p[15] = 0.0f;
  }
  for (float value : m.m) {
    if (!std::isfinite(value)) return false;
  }
  *out = m;
  return true;
}

void Camera::Update() {
  const ScreenInfo screen = GetScreenInfo();
  const int32_t rect[4] = {0, 0, screen.width, screen.height};
  bool screenChanged = false;
  for (int i = 0; i < 4; ++i) screenChanged |= rect[i] != screenRect_[i];
  if (screenChanged) {
    for (int i = 0; i < 4; ++i) screenRect_[i] = rect[i];
  }

  const bool viewChanged = viewDirty_ || screenChanged;
  if (viewChanged) {
    Matrix4 world;
    Node::WriteRotationBlock(rotation_, &world);
    world.SetTranslation(position_);
    // Rows multiply from the left, so the basis turns view axes into engine axes before the pose
    // places them in the world. The inverse then takes world points to view space.
    view_ = Matrix4::Multiply(ViewBasis(), world);
    view_.Invert();
    forward_ = NormalizedIfLong(math::Quaternion::Rotate(rotation_, Vec3::Forward));
    up_ = NormalizedIfLong(math::Quaternion::Rotate(rotation_, Vec3::Up));
    side_ = NormalizedIfLong(math::Quaternion::Rotate(rotation_, Vec3::Right));
  }

  if (screen.hasScreenTarget && screen.orientation != screenOrientation_) {
    screenOrientation_ = screen.orientation;
    projectionDirty_ = true;
  }

  // A fixed projection is never rebuilt here, yet the dirty flag still refreshes the combined
  // matrix and frustum further down.
  const bool projectionChanged = (projectionDirty_ || screenChanged) && !fixedProjection_;
  if (projectionChanged) {
    const float aspect = GetViewRatio();
    // Orientations 1 and 3 use the reciprocal, so an aspect of 1.6 becomes 0.625 for the screen
    // projection only.
    const float screenAspect = screenOrientation_ == 1 || screenOrientation_ == 3 ? 1.0f / aspect : aspect;
    Matrix4 projection, screenProjection, shortProjection;
    // All three are built into locals and stored together, so one failure cannot leave the members
    // describing different settings.
    if (BuildProjection(aspect, farPlane_, &projection) && BuildProjection(screenAspect, farPlane_, &screenProjection) &&
        BuildProjection(aspect, nearPlane_ + kShortDepth, &shortProjection)) {
      projection_ = projection;
      screenProjection_ = screenProjection;
      shortProjection_ = shortProjection;
      Matrix4 mirrored = projection_;
      // The first row holds what view x contributes, so negating it mirrors this frustum left to
      // right.
      for (int c = 0; c < 4; ++c) mirrored.m[c] = -mirrored.m[c];
      projectionFrustum_.SetMatrix(mirrored);
      lastGood_ = {fov_, nearPlane_, farPlane_, orthoSize_, viewRatioOverride_,
                   {window_[0], window_[1], window_[2], window_[3]}, orthographic_};
    } else {
      ReportBadProjection("projection settings divide by zero");
      // The matrices were not touched, so restoring the settings makes both agree again and gives
      // later setters a usable starting point.
      fov_ = lastGood_.fov, nearPlane_ = lastGood_.nearPlane, farPlane_ = lastGood_.farPlane;
      orthoSize_ = lastGood_.orthoSize, viewRatioOverride_ = lastGood_.viewRatioOverride;
      for (int i = 0; i < 4; ++i) window_[i] = lastGood_.window[i];
      orthographic_ = lastGood_.orthographic;
    }
  }

  if (viewChanged || projectionDirty_ || screenChanged) {
    viewProjection_ = Matrix4::Multiply(view_, projection_);
    frustum_.SetPosition(position_);
    const Matrix4 shortViewProjection = Matrix4::Multiply(view_, shortProjection_);
    frustum_.Build(viewProjection_, shortViewProjection, orthographic_, position_, forward_, nearPlane_, farPlane_);
  }
  // Cleared last because the block above still reads the projection flag.
  viewDirty_ = false;
  projectionDirty_ = false;
}

bool Camera::Project(const Vec3& point, Vec3* screen) const {
  const float* a = viewProjection_.m;
  const float x = point.x * a[0] + point.y * a[4] + point.z * a[8] + a[12];
  const float y = point.x * a[1] + point.y * a[5] + point.z * a[9] + a[13];
  const float z = point.x * a[2] + point.y * a[6] + point.z * a[10] + a[14];
  const float w = point.x * a[3] + point.y * a[7] + point.z * a[11] + a[15];
  // A point in the eye's own plane has no screen position, so the undivided values are handed back
  // with false.
  if (std::fabs(w) <= math::kFloatEpsilon) {
    *screen = Vec3(x, y, z);
    return false;
  }
  const Vec3 ndc(x / w, y / w, z / w);
  int32_t v[4];
  GetViewport(v);
  const float height = static_cast<float>(v[3] - v[1] + 1);
  screen->x = static_cast<float>(v[0]) + static_cast<float>(v[2] - v[0] + 1) * (ndc.x + 1.0f) * 0.5f;
  // Depth-space y points up and screen y down. With a height of 480 and a viewport starting at 0,
  // a y of 0.5 gives 480 - 360 = 120.
  screen->y = height - (static_cast<float>(v[1]) + height * (ndc.y + 1.0f) * 0.5f);
  screen->z = (ndc.z + 1.0f) * 0.5f;
  // Points behind the camera still get coordinates, but mirrored ones, so callers need to check
  // the result.
  return w > 0.0f;
}

void Camera::FillSnapshot(video::CameraSnapshot* snapshot) {
  // Updating first means the copied vectors and matrices belong to the current settings, even if
  // only setters were called since the last frame.
  Update();
  const Vec3* vectors[4] = {&position_, &forward_, &side_, &up_};
  float* targets[4] = {snapshot->position, snapshot->front, snapshot->right, snapshot->up};
  for (int i = 0; i < 4; ++i) {
    targets[i][0] = vectors[i]->x, targets[i][1] = vectors[i]->y, targets[i][2] = vectors[i]->z;
  }
  for (int i = 0; i < 4; ++i) snapshot->viewport[i] = viewport_[i];
  std::memcpy(snapshot->view.m, view_.m, sizeof(view_.m));
  std::memcpy(snapshot->projection.m, projection_.m, sizeof(projection_.m));
  std::memcpy(snapshot->viewProjection.m, viewProjection_.m, sizeof(viewProjection_.m));
  snapshot->nearPlane = nearPlane_;
  snapshot->farPlane = farPlane_;
}

void InstallCameraHooks() {
  // One filler serves both hooks, so snapshots for either go through FillSnapshot and bring the
  // camera up to date. It expects valid pointers.
  auto filler = [](Camera* camera, video::CameraSnapshot* snapshot) { camera->FillSnapshot(snapshot); };
  video::SetCameraSnapshotFiller(filler);
  video::SetPainterCameraFiller(filler);
}

}  // namespace kovo::scene
