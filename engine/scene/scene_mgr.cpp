/*
 * Draws one render tag's list of objects after culling them against a camera, and builds the
 * occluder planes that the occlusion test reads. Rendering a tag first sorts and updates the
 * occluders and takes the camera's projection factors, then asks each listed object for its frame
 * state, culls it and draws it if it survives. The occluder planes and projection factors are
 * shared state prepared before the loop, so the culling methods rely on that order. When the
 * statistics page is open, its rows are written from the results left in the objects before the
 * list is emptied.
 */
#include "engine/scene/scene_mgr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/renderable.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"

namespace kovo::scene {

namespace {

// A non-owning pointer. The atomic protects only the pointer itself, not the manager it points to.
std::atomic<SceneMgr*> g_current{nullptr};
std::atomic<int32_t> g_instanceNumber{0};

// Builds a pose without scale, so the box keeps its size in world units, distances survive the
// inverse, and a transformed unit normal stays a unit normal.
math::Matrix4 PoseMatrix(const math::Vec3& position, const math::Quaternion& rotation) {
  math::Matrix4 m;
  if (Node::DiffersFromIdentity(rotation)) Node::WriteRotationBlock(rotation, &m);
  m.SetTranslation(position);
  return m;
}

// The outline corners of each set of seen faces, keyed by bits: +X 1, +Y 2, +Z 4, -X 8, -Y 16,
// -Z 32.
struct Outline {
  // A corner index is itself a bit set: 4 for +X, 2 for +Y, 1 for +Z. Corner 5 is therefore (+X,
  // -Y, +Z).
  uint32_t faces;
  int count;
  int corners[6];
};
// The 26 entries cover every set of one, two or three faces without an opposite pair. All run in
// the same winding, so the edge planes built from them point their normals out of the hidden
// region; a reversed entry would turn its planes inside out.
constexpr Outline kOutlines[] = {
    {1, 4, {4, 5, 7, 6}},           {2, 4, {2, 6, 7, 3}},           {4, 4, {5, 1, 3, 7}},
    {8, 4, {1, 0, 2, 3}},           {16, 4, {4, 0, 1, 5}},          {32, 4, {0, 4, 6, 2}},
    {16 | 32, 6, {6, 2, 0, 1, 5, 4}}, {16 | 4, 6, {3, 7, 5, 4, 0, 1}}, {2 | 32, 6, {7, 3, 2, 0, 4, 6}},
    {2 | 4, 6, {2, 6, 7, 5, 1, 3}},   {8 | 32, 6, {6, 2, 3, 1, 0, 4}}, {8 | 4, 6, {2, 3, 7, 5, 1, 0}},
    {1 | 32, 6, {7, 6, 2, 0, 4, 5}},  {1 | 4, 6, {3, 7, 6, 4, 5, 1}},  {8 | 16, 6, {2, 3, 1, 5, 4, 0}},
    {8 | 2, 6, {6, 7, 3, 1, 0, 2}},   {1 | 16, 6, {7, 6, 4, 0, 1, 5}}, {1 | 2, 6, {3, 2, 6, 4, 5, 7}},
    {8 | 16 | 32, 6, {5, 4, 6, 2, 3, 1}}, {8 | 16 | 4, 6, {4, 0, 2, 3, 7, 5}}, {8 | 2 | 32, 6, {3, 1, 0, 4, 6, 7}},
    {8 | 2 | 4, 6, {6, 7, 5, 1, 0, 2}},   {1 | 16 | 32, 6, {6, 2, 0, 1, 5, 7}}, {1 | 16 | 4, 6, {7, 6, 4, 0, 1, 3}},
    {1 | 2 | 32, 6, {3, 2, 0, 4, 5, 7}},  {1 | 2 | 4, 6, {4, 5, 1, 3, 2, 6}},
};
// The first corner of each face's one-face outline, in the bit order above.
constexpr int kFaceCorner[6] = {4, 2, 5, 1, 4, 0};
// Indexed by face number, which is the bit position in the face set: 0 to 2 for the positive axes,
// 3 to 5 for the negative ones.
const math::Vec3 kFaceNormals[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

}  // namespace

// --- BoxOccluder ---

const String& BoxOccluder::GetName() const {
  // Static because the method returns a reference, which must outlive the call.
  static const String empty{};
  return empty;
}

// Stores the pose only. The planes still describe the old one until the next Update.
void BoxOccluder::SetTransform(const math::Vec3& position, const math::Quaternion& rotation) {
  position_ = position;
  rotation_ = rotation;
}

void BoxOccluder::GetBoundingSphere(math::Vec3* centre, float* radius) const {
  *centre = position_;
  *radius = 0.5f * std::max(size_.x, std::max(size_.y, size_.z));
}

// Finds the box faces the camera can see, looks up their outline, and bounds the hidden region by
// one plane through the camera per outline edge and one plane per seen face. That is at most 6 + 3
// planes, exactly kMaxPlanes.
void BoxOccluder::Update(Camera* camera) {
  // Planes of another viewpoint would hide the wrong things: start from none.
  planeCount_ = 0;
  if (camera == nullptr) return;
  const math::Matrix4 world = PoseMatrix(position_, rotation_);
  const math::Matrix4 toBox = math::Matrix4::Inverse(world);
  const math::Vec3 c = camera->GetPosition();
  // In box space the faces are axis-aligned, so seeing a face comes down to comparing one
  // coordinate with one half size.
  const math::Vec3 local = toBox.TransformPoint(c);
  const math::Vec3 half = size_ * 0.5f;
  const float coordinates[3] = {local.x, local.y, local.z};
  const float halves[3] = {half.x, half.y, half.z};
  uint32_t faces = 0;
  int seen[3];
  int seenCount = 0;
  for (int axis = 0; axis < 3; ++axis) {
    // With half sizes of 1 and a local camera at (3, 0.5, -2), X gives face 0, Y gives none and Z
    // gives face 5. The set is 1 | 32, whose outline has six corners, so eight planes result. A
    // camera exactly on a face plane does not see that face.
    if (std::fabs(coordinates[axis]) <= halves[axis]) continue;
    const int face = coordinates[axis] > 0.0f ? axis : axis + 3;
    faces |= 1u << face;
    seen[seenCount++] = face;
  }
  const Outline* outline = nullptr;
  for (const Outline& candidate : kOutlines) {
    if (candidate.faces == faces) outline = &candidate;
  }
  if (outline == nullptr) return;  // inside the slabs of every axis
  math::Vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // Decodes the corner index the same way the outline table encodes it; changing one without the
    // other breaks every outline.
    const math::Vec3 p((i & 4) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 1) ? half.z : -half.z);
    corners[i] = world.TransformPoint(p);
  }
  for (int e = 0; e < outline->count; ++e) {
    const math::Vec3& a = corners[outline->corners[e]];
    const math::Vec3& b = corners[outline->corners[(e + 1) % outline->count]];
    // The plane contains the camera and both edge corners. The operand order, together with the
    // table's winding, makes the normal point away from the hidden region.
    math::Vec3 n = math::Cross(b - c, a - c);
    // Unit length is required because IsOccluded adds a radius in world units to the plane
    // distance.
    n.Normalize();
    planes_[planeCount_++] = {n, -math::Dot(n, c)};
  }
  for (int i = 0; i < seenCount; ++i) {
    const math::Vec3 n = world.TransformVector(kFaceNormals[seen[i]]);
    // The face planes stop the hidden region from reaching forward to the camera: without them, an
    // object between the camera and the box would count as hidden.
    planes_[planeCount_++] = {n, -math::Dot(n, corners[kFaceCorner[seen[i]]])};
  }
}

// Uses the planes of the last Update, whatever camera that was for.
int32_t BoxOccluder::IsOccluded(const math::Vec3& centre, float radius) const {
  if (planeCount_ == 0) return 0;
  for (uint32_t i = 0; i < planeCount_; ++i) {
    // The whole sphere must be on the negative side. A centre at -2 passes with radius 1 (sum -1)
    // but not with radius 3 (sum 1); a sphere just touching the plane still counts as behind it.
    if (math::Dot(planes_[i].normal, centre) + planes_[i].distance + radius > 0.0f) return 0;
  }
  return 1;
}

// --- SceneMgr ---

SceneMgr::SceneMgr() {
  g_current.store(this);
  char name[32];
  // The number comes from a process-wide counter, so the first manager's page is "SceneMgr 0" and
  // numbers are not reused when a manager is destroyed.
  std::snprintf(name, sizeof(name), "SceneMgr %d", g_instanceNumber.fetch_add(1));
  statPage_.SetName(String(name))
      .AddColumn("Enabled").AddColumn("Hash").AddColumn("Model").AddColumn("Tag").AddColumn("Dips")
      .AddColumn("Triangles").AddColumn("Culling").AddColumn("Camera Dist").AddColumn("Radius")
      .AddColumn("Screen Radius").AddColumn("Lod");
}

SceneMgr::~SceneMgr() {
  SceneMgr* self = this;
  // Clears the current pointer only if it still names this manager, so destroying an older one
  // leaves a newer one current. The exchange overwrites its expected value on failure, hence the
  // local copy.
  g_current.compare_exchange_strong(self, nullptr);
}

SceneMgr* SceneMgr::GetCurrent() { return g_current.load(); }

bool SceneMgr::IsValidTag(int32_t tag, const char* operation) {
  if (tag >= 0 && tag < kTagCount) return true;
  // One report per manager, shared by all operations; later bad tags are refused silently.
  if (!badTagReported_) {
    badTagReported_ = true;
    log::Print("SceneMgr: %s with render tag %d refused (tags are 0 to 31)\n", operation, tag);
  }
  return false;
}

// Stores the bare pointer without a duplicate check, so an object added twice is processed twice.
// The object must stay alive until the list is rendered or cleared.
void SceneMgr::AddToTag(int32_t tag, Renderable* renderable) {
  if (!IsValidTag(tag, "AddToTag")) return;
  if (Model* model = TypeCast<Model>(renderable)) {
    // The tag was range-checked above, which keeps this shift within 32 bits. Objects that are not
    // models skip the mask test.
    if ((model->GetMaterialTagMask() & (1u << tag)) == 0) return;
  }
  renderLists_[tag].push_back(renderable);
}

void SceneMgr::RemoveFromTag(int32_t tag, Renderable* renderable) {
  if (!IsValidTag(tag, "RemoveFromTag")) return;
  auto& list = renderLists_[tag];
  // Removes every occurrence, so one call undoes repeated adds.
  list.erase(std::remove(list.begin(), list.end(), renderable), list.end());
}

void SceneMgr::AddToTag(const String& tagName, Renderable* renderable) {
  video::Driver* driver = video::GetCurrentDriver();
  if (driver != nullptr) AddToTag(driver->GetTagId(tagName), renderable);
}

void SceneMgr::RemoveFromTag(const String& tagName, Renderable* renderable) {
  video::Driver* driver = video::GetCurrentDriver();
  if (driver != nullptr) RemoveFromTag(driver->GetTagId(tagName), renderable);
}

void SceneMgr::AddToAllTags(Renderable* renderable) {
  video::Driver* driver = video::GetCurrentDriver();
  // Without a driver only tag 0 is filled. The cap keeps a larger driver count within the list
  // array.
  const int32_t count = driver != nullptr ? std::min(driver->GetTagCount(), kTagCount) : 1;
  for (int32_t tag = 0; tag < count; ++tag) AddToTag(tag, renderable);
}

void SceneMgr::RemoveFromAllTags(Renderable* renderable) {
  // Covers all 32 lists rather than the driver's count, so nothing stays behind if the driver is
  // absent or its count has changed.
  for (int32_t tag = 0; tag < kTagCount; ++tag) RemoveFromTag(tag, renderable);
}

size_t SceneMgr::GetCount(int32_t tag) const { return tag >= 0 && tag < kTagCount ? renderLists_[tag].size() : 0; }

Renderable* SceneMgr::Get(int32_t tag, size_t index) const {
  if (tag < 0 || tag >= kTagCount || index >= renderLists_[tag].size()) return nullptr;
  return renderLists_[tag][index];
}

void SceneMgr::AddOccluder(BoxOccluder* occluder) { occluders_.push_back(occluder); }

void SceneMgr::RemoveOccluder(BoxOccluder* occluder) {
  occluders_.erase(std::remove(occluders_.begin(), occluders_.end(), occluder), occluders_.end());
}

void SceneMgr::Render(const String& tagName) {
  video::Driver* driver = video::GetCurrentDriver();
  if (driver != nullptr) Render(driver->GetTagId(tagName));
}

void SceneMgr::Clear(int32_t tag) {
  if (IsValidTag(tag, "Clear")) renderLists_[tag].clear();
}

void SceneMgr::Clear(const String& tagName) {
  video::Driver* driver = video::GetCurrentDriver();
  if (driver != nullptr) Clear(driver->GetTagId(tagName));
}

void SceneMgr::ClearAll() {
  for (auto& list : renderLists_) list.clear();
}

// Also switches the test on. With (2, 100), an object of radius 1 is culled from a centre distance
// of 101 onwards, while one of radius 3 is not culled by distance at all.
void SceneMgr::SetDistanceCulling(float maxRadius, float distance) {
  cullFlags_ |= kCullDistance;
  cullMaxRadius_ = maxRadius;
  cullDistance_ = distance;
}

void SceneMgr::SetMinScreenSize(float pixels) {
  cullFlags_ |= kCullScreenSize;
  minScreenSize_ = pixels;
}

void SceneMgr::SetOcclusionCulling(bool on) {
  cullFlags_ = on ? (cullFlags_ | kCullOcclusion) : (cullFlags_ & ~kCullOcclusion);
}

// Caches what the screen size formula needs. Only Render calls this, so size queries made between
// renders use the last rendered view's values.
void SceneMgr::TakeCameraFactors() {
  Camera* camera = GetCullCamera();
  if (camera == nullptr) {
    viewportHeight_ = 1.0f;
    tanHalfFov_ = 1.0f;
    return;
  }
  int32_t width = 0, height = 0;
  camera->GetViewportSize(&width, &height);
  viewportHeight_ = static_cast<float>(height);
  tanHalfFov_ = std::tan(camera->GetFov() * 0.5f);
}

void SceneMgr::Render(int32_t tag) {
  if (!IsValidTag(tag, "Render")) return;
  g_current.store(this);
  rendering_ = true;
  video::Driver* driver = video::GetCurrentDriver();
  if (camera_ != nullptr && driver != nullptr) driver->PushCamera(camera_);
  // Must run before the loop, since Cull tests against the planes rebuilt here.
  SortOccluders();
  video::AddFrameCount(video::kCounterSceneOccluders, static_cast<int32_t>(occluders_.size()));
  TakeCameraFactors();
  if (driver != nullptr) driver->SetTagMask(1u << tag);
  const bool pageOpen = statPage_.IsSubscribed();
  // Iterates the live list, so OnFrame, PrepareRender and Render must not add to or remove from
  // this tag.
  for (Renderable* renderable : renderLists_[tag]) {
    if (renderable == nullptr) continue;
    if (pageOpen && !statPage_.IsKeyEnabled(reinterpret_cast<uintptr_t>(renderable))) continue;
    // OnFrame comes first, which lets an object refresh its bounds before Cull reads them. An
    // object that returns anything but 1 keeps its previous culling results.
    if (renderable->OnFrame() == 1 && Cull(renderable) == 0) {
      renderable->PrepareRender();
      renderable->Render();
    }
  }
  // Needs the list, so it has to precede the clear.
  if (pageOpen) WriteRows(tag);
  renderLists_[tag].clear();
  // Occluders are not kept per tag: the first tag rendered uses them up, and a second tag needs
  // them added again.
  occluders_.clear();
  rendering_ = false;
  if (driver != nullptr) driver->ResetTagMask();
}

void SceneMgr::WriteRows(int32_t tag) {
  static const char* const kCulling[] = {"INSIDE", "OUTSIDE", "INTERSECTING"};
  video::Driver* driver = video::GetCurrentDriver();
  const String tagName = driver != nullptr ? driver->GetTagName(tag) : String();
  statPage_.BeginFrame();
  // The page takes a 16-bit count, so longer lists are capped at 65535 here.
  statPage_.SetRowCount(static_cast<uint16_t>(std::min<size_t>(renderLists_[tag].size(), 0xFFFF)));
  for (Renderable* renderable : renderLists_[tag]) {
    if (renderable == nullptr) continue;
    StatPage::Row row = statPage_.NewRow();
    Model* model = TypeCast<Model>(renderable);
    if (model == nullptr) {
      row.WriteCString("Renderable").WriteInt(renderable->cullResult);
      continue;
    }
    const int32_t cull = model->cullResult;
    // The values follow the column order set in the constructor. The address written as the hash
    // is the same key that Render passes to IsKeyEnabled.
    row.WriteEmpty()
        .WriteInt64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(renderable)))
        .WriteString(model->GetBase()->GetName())
        .WriteString(tagName)
        .WriteUInt(model->drawCallsThisFrame)
        .WriteUInt(model->trianglesThisFrame)
        .WriteCString(cull >= 0 && cull <= 2 ? kCulling[cull] : "")
        .WriteFloat(model->distance)
        .WriteFloat(model->radius)
        .WriteFloat(model->screenSize)
        .WriteInt(model->GetBiasedLodLevel());
  }
  statPage_.EndFrame();
}

// Runs distance, screen size, frustum and occlusion tests in turn, skipping the rest once one
// culls. Without a camera nothing is culled and the object's result fields stay untouched.
int32_t SceneMgr::Cull(Renderable* renderable) {
  Camera* camera = GetCullCamera();
  if (camera == nullptr) return 0;
  const math::Vec3 c = renderable->centre;
  const float r = renderable->radius;
  video::AddFrameCount(video::kCounterCullTests);
  renderable->distance = math::Distance(c, camera->GetPosition());
  bool culled = false;
  if ((cullFlags_ & kCullDistance) != 0 && renderable->distanceTest != 0 && r <= cullMaxRadius_ &&
      renderable->distance - r >= cullDistance_) {
    video::AddFrameCount(video::kCounterCulledByDistance);
    culled = true;
  }
  renderable->screenSize = Renderable::kScreenSizeNotComputed;
  if (!culled && renderable->sizeTest != 0 && (cullFlags_ & kCullScreenSize) != 0 && renderable->distance >= 0.0f) {
    video::AddFrameCount(video::kCounterCullTests, 2);
    // With height 720 and a half-angle tangent of 1, radius 1 at distance 240 gives 3, which the
    // default minimum of 3 keeps; at 241 it is culled. At distance 0 a positive radius gives
    // infinity and is kept.
    renderable->screenSize = r / (renderable->distance * tanHalfFov_) * viewportHeight_;
    if (renderable->screenSize < minScreenSize_) {
      video::AddFrameCount(video::kCounterCulledByScreenRadius);
      culled = true;
    }
  }
  renderable->cullResult = Renderable::kInside;
  if (!culled && (cullFlags_ & kCullFrustum) != 0 && renderable->frustumTest != 0) {
    // The frustum must match the camera's present state before it is tested.
    if (camera->IsDirty() || camera->IsScreenSizeChanged()) camera->Update();
    Frustum& frustum = camera->GetFrustum();
    renderable->cullResult = frustum.TestSphere(c, r);
    // The box only refines an undecided sphere result; a sphere found inside or outside is final.
    if (renderable->cullResult == Renderable::kIntersecting && renderable->boxTest != 0) {
      renderable->cullResult = frustum.TestBox(renderable->boxMin, renderable->boxMax);
    }
    if (renderable->cullResult == Renderable::kOutside) {
      video::AddFrameCount(video::kCounterCulledByFrustum);
      culled = true;
    }
  }
  if (!culled && (cullFlags_ & kCullOcclusion) != 0) {
    video::AddFrameCount(video::kCounterCullTests);
    for (BoxOccluder* occluder : occluders_) {
      if (occluder->IsOccluded(c, r) == 1) {
        video::AddFrameCount(video::kCounterCulledByOcclusion);
        culled = true;
        break;
      }
    }
  }
  // Gives objects culled by distance, size or occlusion the same result as those outside the
  // frustum.
  if (culled) renderable->cullResult = Renderable::kOutside;
  return culled ? 1 : 0;
}

// Here gap is compared as Cull compares centre distance minus radius, so callers pass the distance
// to the surface. No per-object switch applies.
int32_t SceneMgr::IsCulledByDistance(float radius, float gap) {
  if ((cullFlags_ & kCullDistance) == 0 || radius > cullMaxRadius_ || gap < cullDistance_) return 0;
  video::AddFrameCount(video::kCounterCulledByDistance);
  return 1;
}

int32_t SceneMgr::IsCulledByScreenSize(float radius, float distance, float* size) {
  if ((cullFlags_ & kCullScreenSize) == 0 || distance < 0.0f) return 0;
  video::AddFrameCount(video::kCounterCullTests);
  const float projected = radius / (distance * tanHalfFov_) * viewportHeight_;
  if (size != nullptr) *size = projected;
  if (projected >= minScreenSize_) return 0;
  video::AddFrameCount(video::kCounterCulledByScreenRadius);
  return 1;
}

int32_t SceneMgr::IsOccluded(const math::Vec3& centre, float radius) {
  if ((cullFlags_ & kCullOcclusion) == 0) return 0;
  video::AddFrameCount(video::kCounterCullTests);
  for (BoxOccluder* occluder : occluders_) {
    if (occluder->IsOccluded(centre, radius) == 1) {
      video::AddFrameCount(video::kCounterCulledByOcclusion);
      return 1;
    }
  }
  return 0;
}

// Orders the occluders by view depth, rebuilds their planes for the cull camera, then drops those
// hidden behind an earlier one so that Cull has fewer to test.
void SceneMgr::SortOccluders() {
  Camera* camera = GetCullCamera();
  if (camera == nullptr || occluders_.empty()) return;
  if (camera->IsDirty() || camera->IsScreenSizeChanged()) camera->Update();
  const math::Matrix4& v = camera->GetView();
  auto depth = [&v](const BoxOccluder* o) {
    const math::Vec3& p = o->GetPosition();
    // The view-space z of the position, taken from the matrix's third column with the translation
    // in row 3. Larger values sort first, and ties keep the order of adding.
    return p.x * v.At(0, 2) + p.y * v.At(1, 2) + p.z * v.At(2, 2) + v.At(3, 2);
  };
  std::stable_sort(occluders_.begin(), occluders_.end(),
                   [&depth](const BoxOccluder* a, const BoxOccluder* b) { return depth(a) > depth(b); });
  // All planes must be current before the loop below uses any occluder to test the others.
  for (BoxOccluder* occluder : occluders_) occluder->Update(camera);
  if (occluders_.size() < 2) return;
  for (size_t i = 0; i < occluders_.size(); ++i) {
    const BoxOccluder* front = occluders_[i];
    auto hidden = [front](const BoxOccluder* other) {
      math::Vec3 centre;
      float radius = 0.0f;
      other->GetBoundingSphere(&centre, &radius);
      return front->IsOccluded(centre, radius) == 1;
    };
    // Erases only behind index i, so i stays valid, and the loop reads the shrunken size again on
    // its next pass.
    occluders_.erase(std::remove_if(occluders_.begin() + static_cast<std::ptrdiff_t>(i) + 1, occluders_.end(), hidden),
                     occluders_.end());
  }
}

int32_t SceneMgr::GetLodColor(int32_t level) {
  static constexpr uint32_t kColors[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF00FFu, 0xFF00FFFFu};
  // The colours come back as negative numbers, for example 0xFFFF0000 as -65536, so callers must
  // compare with -1 rather than test the sign.
  return level >= 0 && level < 5 ? static_cast<int32_t>(kColors[level]) : -1;
}

}  // namespace kovo::scene
