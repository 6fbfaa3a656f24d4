/*
 * Moves two kinds of camera along placed points and builds them from level records. PathCamera
 * advances along a spline at a share of its target's speed, while RailCamera looks for the rail
 * point that lies a set distance from its look point and eases towards it. The entities read their
 * parameters in Init and Start, check them and only then create a controller, so a rejected record
 * has none. MoveTo shifts the geometry afterwards: the path entity rebuilds its spline, the rail
 * entity has its controller translate its own points.
 */
#include "game/level/path_rail_cameras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/stream/stream.h"
#include "game/level/camera_entities.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

constexpr float kDegreesToRadians = kovo::math::kPi / 180.0f;
constexpr float kPlaneEpsilon = 1.1920929e-07f;  // 2^-23
constexpr uint32_t kPathColour = 0x5555FF55;

Vec3 LookPointOf(const kovo::CameraTarget* target, const Vec3& offset) {
  return target->GetTargetPosition() + Quaternion::Rotate(target->GetTargetRotation(), offset);
}

kovo::String Key(const char* text) { return kovo::String(text); }

}  // namespace

// PathCamera

PathCamera::PathCamera(float speedPercent, float fov, kovo::CameraTarget* target, const Vec3& targetOffset)
    : CameraController(fov), target_(target), targetOffset_(targetOffset), speedPercent_(speedPercent) {}

kovo::String PathCamera::GetName() const {
  static const kovo::String name("PathCamera");
  return name;
}

void PathCamera::ResetFov() {
  CameraController::ResetFov();
  restart_ = true;
}

void PathCamera::Update(uint32_t elapsedMs) {
  // Stepped before the null checks, so the field of view keeps easing without a target or path.
  fov_.StepSmooth(static_cast<int32_t>(elapsedMs));
  if (target_ == nullptr || path_ == nullptr) return;
  const Vec3 look = LookPointOf(target_, targetOffset_);
  int32_t segment = segment_;
  float t = t_;
  float distance = 0.0f;
  path_->FindClosestPoint(look, &segment, &t, &distance);
  // Only a restart jumps to the closest point; otherwise the stored place moves by the target's
  // speed alone and the search serves just to supply the distance.
  if (restart_) {
    segment_ = segment;
    t_ = t;
    restart_ = false;
  }
  Vec3 here;
  path_->GetPosition(&here, segment_, t_);
  Vec3 offset = look - here;
  const float width = path_->GetWidth();
  // Limits how far the camera strays from the path: with width 4 and distance 10 the offset
  // shrinks to 0.4 of its length.
  if (distance > width && distance > 0.0f) offset = offset * (width / distance);

  // Percent and milliseconds are both scaled here: a target at 20 units per second with 50 percent
  // moves the camera 0.16 units in 16 ms.
  const float step = target_->GetTargetVelocity().Length() * speedPercent_ / 100.0f * static_cast<float>(elapsedMs) / 1000.0f;
  int32_t nextSegment = segment_;
  float nextT = t_;
  path_->Advance(segment_, t_, step, &nextSegment, &nextT);
  Quaternion before, after;
  path_->GetRotation(&before, segment_, t_);
  path_->GetRotation(&after, nextSegment, nextT);
  Vec3 there;
  path_->GetPosition(&there, nextSegment, nextT);
  // The offset turns with the path.
  position_ = there + Quaternion::Rotate(kovo::Then(Quaternion::Conjugate(before), after), offset);
  segment_ = nextSegment;
  t_ = nextT;
  // A view onto the look point itself or straight up or down keeps the last rotation.
  kovo::LookRotation(look - position_, &rotation_);
}

// RailCamera

RailCamera::RailCamera(const Vec3& position, float fov, kovo::CameraTarget* target, const Vec3& targetOffset,
                       uint32_t mode, float distance, float width, const std::vector<Vec3>& points)
    : CameraController(fov),
      position_(position),
      target_(target),
      targetOffset_(targetOffset),
      mode_(mode < kModeCount ? mode : 0),
      distance_(distance),
      width_(width),
      distanceSquared_(distance * distance),
      atStartSide_(mode_ < 2) {
  // A spline's samples may repeat a point: a zero-length segment has no direction.
  for (const Vec3& p : points) {
    // Only neighbouring repeats are dropped, so a closed rail keeps its first point again at the
    // end. BuildTable relies on this when it divides by the segment length.
    if (points_.empty() || !(p == points_.back())) points_.push_back(p);
  }
  BuildTable();
  // The modes that take the camera's point from a segment's end start at the rail's end.
  if ((mode_ == 1 || mode_ == 3) && !segments_.empty()) {
    parameter_.Snap(GetTotalLength());
    segment_ = static_cast<int32_t>(segments_.size()) - 1;
  }
}

// Turns n points into n - 1 segments, each with its start measured along the rail, and n - 2
// planes, one at each inner point. Points at 0, 3 and 7 on a line give starts 0 and 3 and lengths
// 3 and 4.
void RailCamera::BuildTable() {
  segments_.clear();
  planes_.clear();
  float start = 0.0f;
  for (size_t i = 1; i < points_.size(); ++i) {
    Segment segment;
    segment.start = start;
    const Vec3 d = points_[i] - points_[i - 1];
    segment.length = d.Length();
    segment.direction = d * (1.0f / segment.length);
    segments_.push_back(segment);
    start += segment.length;
  }
  for (size_t j = 0; j + 1 < segments_.size(); ++j) {
    Plane plane;
    // The sum of two unit directions halves the angle of the bend, so the plane separates the two
    // segments evenly. Its positive side faces the later segment, which RailParameter uses to
    // choose a neighbour.
    const Vec3 sum = segments_[j].direction + segments_[j + 1].direction;
    const float length = sum.Length();
    // A rail turning back on itself: a zero normal puts every point on the plane.
    if (length > kPlaneEpsilon) plane.normal = sum * (1.0f / length);
    plane.offset = -Dot(plane.normal, points_[j + 1]);
    planes_.push_back(plane);
  }
}

void RailCamera::Translate(const Vec3& delta) {
  for (Vec3& p : points_) p = p + delta;
  railPoint_ = railPoint_ + delta;
  // The plane offsets depend on where the points are. parameter_ is a length along the rail and
  // stays valid under a shift.
  BuildTable();
}

kovo::String RailCamera::GetName() const {
  static const kovo::String name("RailCamera");
  return name;
}

Vec3 RailCamera::LookPoint() const { return LookPointOf(target_, targetOffset_); }

// Finds where on segment k the camera would be distance_ away from look, as a length from the
// segment's start. The result may lie outside the segment; valid tells whether it is inside, and
// RailParameter uses the sign or overshoot to choose a neighbour.
RailCamera::Root RailCamera::SegmentRoot(int32_t k, const Vec3& look) const {
  const Segment& segment = segments_[static_cast<size_t>(k)];
  const Vec3& a = points_[static_cast<size_t>(k)];
  const Vec3& u = segment.direction;
  const float t = Dot(u, look - a);
  const Vec3 closest = t < 0.0f ? a : (t > segment.length ? points_[static_cast<size_t>(k) + 1] : a + u * t);
  // Out of reach of the whole segment: the unclamped projection is returned as not valid, with
  // side 2 to mark that neither root was taken.
  if ((look - closest).LengthSquared() > distanceSquared_) return {t, false, 2};
  const Vec3 w = a - look;
  const float b = Dot(u, w);
  // Solves for the two points at distance_ from look. With look 10 along the segment, 3 beside it
  // and a distance of 5, b is -10, the discriminant is 100 - 109 + 25 = 16 and the roots are 6 and
  // 14.
  const float discriminant = b * b - w.LengthSquared() + distanceSquared_;
  // The distance test above already implies a discriminant of at least 0, so this clamped
  // projection only serves when rounding pushes it below.
  float t1 = std::fmin(std::fmax(t, 0.0f), segment.length), t2 = t1;
  if (discriminant >= 0.0f) {
    const float root = std::sqrt(discriminant);
    t1 = -b - root;
    t2 = -b + root;
  }
  Root result;
  // Mode 3 takes the root further along the rail and mode 2 the nearer one. Modes 0 and 1 stay on
  // the side of look where the rail point already is, so the camera does not jump across its
  // target.
  const bool ahead = mode_ == 3 || ((mode_ == 0 || mode_ == 1) && Dot(u, railPoint_ - look) >= 0.0f);
  result.r = ahead ? t2 : t1;
  result.side = ahead ? 0 : 1;
  result.valid = result.r >= 0.0f && result.r <= segment.length;
  return result;
}

// Gives the wanted place as a length along the whole rail and moves segment_ by at most one
// segment per call. It tries the current segment, then the neighbour the root points to, then the
// neighbour chosen by the planes. At least one segment is required, since the clamp below needs a
// non-empty range.
float RailCamera::RailParameter(const Vec3& look) {
  const int32_t count = static_cast<int32_t>(segments_.size());
  const int32_t k = std::clamp(segment_, 0, count - 1);
  const Root root = SegmentRoot(k, look);
  lastSide_ = root.side;
  const Segment& here = segments_[static_cast<size_t>(k)];
  // The only segment starts at 0, so its root is already the rail length. It may lie past either
  // end, which PointAt clamps.
  if (count == 1) return root.r;
  if (root.valid) return here.start + root.r;
  int32_t d = 0;
  float rc = root.r;
  if (root.r < 0.0f) {
    d = -1;
    rc = 0.0f;
  } else if (root.r > here.length) {
    d = 1;
    rc = here.length;
  }
  if (d != 0) {
    const int32_t n = k + d;
    // No neighbour beyond the rail's ends: the camera stops at the first or last point.
    if (n < 0 || n >= count) return here.start + rc;
    const Root next = SegmentRoot(n, look);
    const Segment& there = segments_[static_cast<size_t>(n)];
    // The neighbour is taken unless its own root points back to this segment. With lengths 3 and 4
    // on a straight rail, a root of 4.5 on the first segment becomes 1.5 on the second and returns
    // 3 + 1.5 = 4.5.
    if (next.valid || (d > 0 && next.r >= 0.0f) || (d < 0 && next.r <= there.length)) {
      segment_ = n;
      return there.start + std::clamp(next.r, 0.0f, there.length);
    }
  }
  const auto distanceTo = [&](int32_t j) { return Dot(planes_[static_cast<size_t>(j)].normal, look) + planes_[static_cast<size_t>(j)].offset; };
  int32_t w = k;
  // Reached when the roots settle nothing, for example with look out of reach. Look behind the
  // plane at this segment's start selects the previous segment, look past the plane at its end the
  // next; the epsilon keeps a point on a plane from switching.
  if (k > 0 && distanceTo(k - 1) < -kPlaneEpsilon) w = k - 1;
  if (k < static_cast<int32_t>(planes_.size()) && distanceTo(k) > kPlaneEpsilon) w = k + 1;
  if (w != k && w >= 0 && w < count) {
    const Root other = SegmentRoot(w, look);
    segment_ = w;
    return segments_[static_cast<size_t>(w)].start + std::clamp(other.r, 0.0f, segments_[static_cast<size_t>(w)].length);
  }
  return here.start + rc;
}

Vec3 RailCamera::PointAt(float s, Vec3* direction) const {
  const int32_t count = static_cast<int32_t>(segments_.size());
  if (s <= 0.0f) {
    *direction = segments_.front().direction;
    return points_.front();
  }
  if (s >= GetTotalLength()) {
    *direction = segments_.back().direction;
    return points_.back();
  }
  // The eased parameter can lag behind on another segment than segment_, so the search walks from
  // there in both directions and leaves segment_ alone. With starts 0 and 3, s = 5 lies 2 units
  // into the second segment.
  int32_t k = std::clamp(segment_, 0, count - 1);
  while (k > 0 && s < segments_[static_cast<size_t>(k)].start) --k;
  while (k + 1 < count && s > segments_[static_cast<size_t>(k)].start + segments_[static_cast<size_t>(k)].length) ++k;
  const Segment& segment = segments_[static_cast<size_t>(k)];
  *direction = segment.direction;
  return points_[static_cast<size_t>(k)] + segment.direction * (s - segment.start);
}

int32_t RailCamera::NearestSegment(const Vec3& look) const {
  int32_t best = 0;
  float bestDistance = 0.0f;
  for (int32_t k = 0; k < static_cast<int32_t>(segments_.size()); ++k) {
    const Segment& segment = segments_[static_cast<size_t>(k)];
    const Vec3& a = points_[static_cast<size_t>(k)];
    const float t = std::clamp(Dot(segment.direction, look - a), 0.0f, segment.length);
    const float d = (look - (a + segment.direction * t)).LengthSquared();
    // The strict comparison lets the earlier segment win a tie, such as at a shared point.
    if (k == 0 || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

void RailCamera::Update(uint32_t elapsedMs) {
  const int32_t ms = static_cast<int32_t>(elapsedMs);
  fov_.StepSmooth(ms);
  if (points_.empty() || target_ == nullptr) return;
  const Vec3 look = LookPoint();
  Vec3 direction;
  // A rail of one distinct point has no segments, and RailParameter and PointAt must not be called
  // for it.
  if (segments_.empty()) {
    railPoint_ = points_.front();
    if (firstUpdate_) {
      position_ = railPoint_;
      firstUpdate_ = false;
    }
  } else if (firstUpdate_) {
    segment_ = NearestSegment(look);
    const size_t k = static_cast<size_t>(segment_);
    // SegmentRoot compares the rail point with look in modes 0 and 1, so it needs a starting value
    // on the proper side before the first RailParameter call.
    railPoint_ = mode_ == 0 || mode_ == 2 ? points_[k] : points_[k + 1];
    const float s = RailParameter(look);
    railPoint_ = PointAt(s, &direction);
    // The first update snaps into place; later ones ease towards the new parameter.
    parameter_.Snap(s);
    position_ = railPoint_;
    firstUpdate_ = false;
  } else {
    const float s = RailParameter(look);
    if (transitionTime_.active) transitionTime_.Step(ms);
    parameter_.duration = static_cast<int32_t>(transitionTime_.current);
    parameter_.SetTarget(s);
    parameter_.StepEaseOut(ms);
    railPoint_ = PointAt(parameter_.current, &direction);
  }

  const Vec3 r = railPoint_;
  Vec3 camera = r;
  if (width_ > 0.0f) {
    // position_ still holds the previous update's camera here, which is why it is written only at
    // the end. Both points are moved to the rail point's z so that the distance is measured in
    // that plane.
    const Vec3 from(position_.x, position_.y, r.z);
    const Vec3 toward(look.x, look.y, r.z);
    const float span = (toward - from).Length();
    // The previous camera straight above or below the look point: stand at the rail point.
    if (span > kovo::math::kFloatEpsilon) {
      // Puts the camera distance_ from the look point on the line to its previous place. With a
      // span of 20 and a distance of 5, k is 0.25, a quarter of the way out from the look point; k
      // above 1 backs the camera away.
      const float k = distance_ / span;
      camera = from * k + toward * (1.0f - k);
      const float away = (camera - r).Length();
      // Keeps the camera within half the rail width of the rail point: at width 4, a camera 6 away
      // is scaled by 1/3 to 2 away.
      if (away > width_ * 0.5f) {
        const float e = width_ * 0.5f / away;
        camera = camera * e + r * (1.0f - e);
      }
      if ((mode_ == 2 || mode_ == 3) && !segments_.empty()) {
        const bool atEnd = mode_ == 2 ? parameter_.to == GetTotalLength() : parameter_.to == 0.0f;
        const Vec3 u = mode_ == 3 ? direction * -1.0f : direction;
        // A negative q means the camera has run past the rail point in the direction of u. Adding
        // u * q brings it level again: 1.5 past gives q = -1.5. The limit is lifted once the
        // target parameter is at the far end for the mode.
        const float q = Dot(r - camera, u);
        if (!atEnd && q < 0.0f) camera = camera + u * q;
      }
    }
  }
  position_ = camera;
  kovo::LookRotation(look - position_, &rotation_);
}

void RailCamera::SaveState(kovo::stream::IStream& stream) const {
  kovo::stream::IWriteStream* writable = kovo::TypeCast<kovo::stream::IWriteStream>(&stream);
  // A stream that cannot be written to is left untouched.
  if (writable == nullptr) return;
  RailCameraState state;
  state.parameter = parameter_;
  state.transitionTime = transitionTime_;
  state.railPoint = railPoint_;
  state.atStartSide = atStartSide_;
  state.segment = segment_;
  state.lastSide = lastSide_;
  state.firstUpdate = firstUpdate_;
  state.position = position_;
  state.rotation = rotation_;
  const std::vector<uint8_t> bytes = WriteRailCameraState(state);
  writable->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void RailCamera::LoadState(kovo::stream::IStream& stream) {
  uint8_t bytes[kStateSize];
  if (stream.Read(bytes, kStateSize) != static_cast<int32_t>(kStateSize)) return;
  RailCameraState state;
  // The segment count goes into the check because the saved segment indexes this camera's own
  // table. The members are assigned only after a full read and an accepted state, so a failure
  // leaves the camera as it was.
  if (!ReadRailCameraState(bytes, kStateSize, static_cast<int32_t>(segments_.size()), &state)) return;
  parameter_ = state.parameter;
  transitionTime_ = state.transitionTime;
  railPoint_ = state.railPoint;
  atStartSide_ = state.atStartSide;
  segment_ = state.segment;
  lastSide_ = state.lastSide;
  firstUpdate_ = state.firstUpdate;
  position_ = state.position;
  rotation_ = state.rotation;
}

// The entities

void ReadCameraPoints(const GameEntity& owner, const char* key, std::vector<Vec3>* points,
                      std::vector<Quaternion>* rotations) {
  // Appends the resolved points, turned and shifted from the owner's space into the level's. A
  // skipped entry adds neither point nor rotation, so both lists keep the same length.
  const orlet::Param* param = owner.FindParam(Key(key));
  orlet::Database* database = orlet::Database::GetInstance();
  if (param == nullptr || database == nullptr) return;
  for (uint32_t i = 0; i < param->GetCount(); ++i) {
    orlet::Path path;
    if (!owner.GetParamPath(Key(key), path, i) || path.IsEmpty()) continue;
    const auto* point = dynamic_cast<const orlet::Entity*>(database->FindEntityByPath(path));
    if (point == nullptr) continue;
    points->push_back(owner.GetPosition() + Quaternion::Rotate(owner.GetRotation(), point->GetPosition()));
    if (rotations != nullptr) rotations->push_back(kovo::Then(point->GetRotation(), owner.GetRotation()));
  }
}

namespace {

// The interpolation keys of a path or rail record: false (logged) for values that build no
// usable spline.
bool ReadInterpolation(const GameEntity& entity, const char* typeKey, const char* samplesKey, size_t pointCount,
                       int32_t* type, uint32_t* samples, float* tension, float* bias) {
  *type = 0;
  *samples = 0;
  entity.GetParamInt(Key(typeKey), *type);
  if (*type < 0 || *type > kMaxInterpolationType) {
    std::fprintf(stderr, "%s: unknown interpolation type %d, no camera built\n", entity.GetName().c_str(), *type);
    return false;
  }
  if (*type >= 2) {
    entity.GetParamUInt(Key(samplesKey), *samples);
    // Fewer than two points count as one segment, which also avoids the unsigned wrap of 0 - 1.
    const uint64_t segments = pointCount > 1 ? pointCount - 1 : 1;
    // The product is taken in 64 bits, since in 32 bits a huge sample count could wrap to a small
    // number and pass the limit.
    if (*samples == 0 || uint64_t{*samples} * segments > kMaxCameraPathSamples) {
      std::fprintf(stderr, "%s: unusable sample count %u, no camera built\n", entity.GetName().c_str(), *samples);
      return false;
    }
  }
  if (*type == 4) {
    // Stored as a percentage: 50 becomes 0.5. An absent key leaves the caller's value.
    if (entity.GetParamFloat(Key("tension"), *tension)) *tension *= 0.01f;
    if (entity.GetParamFloat(Key("bias"), *bias)) *bias *= 0.01f;
  }
  return true;
}

}  // namespace

// Runs while the controller still exists, before the members are destroyed; the pointer is null if
// Start built none.
CameraPathEntity::~CameraPathEntity() { ReleaseController(controller_.get()); }

void CameraPathEntity::Init() {
  CameraEntity::Init();
  float degrees = 0.0f;
  GetParamFloat(Key("Fov"), degrees);
  fov_ = degrees * kDegreesToRadians;
  GetParamVec3(Key("FocusOffset"), focusOffset_);
}

void CameraPathEntity::Start() {
  CameraEntity::Start();
  float speedPercent = 0.0f;
  GetParamFloat(Key("SpeedPerc"), speedPercent);
  GetParamFloat(Key("PathWidth"), width_);
  const bool hasPoints = FindParam(Key("PathPoints")) != nullptr;
  if (hasPoints) ReadCameraPoints(*this, "PathPoints", &points_, &rotations_);
  if (!ReadInterpolation(*this, "interpType", "numSamples", points_.size(), &type_, &samples_, &tension_, &bias_)) {
    return;
  }
  if (!CheckRecordFov(*this, fov_)) return;
  // A single point gets a second one unit along -Y, with the same rotation, so that the spline has
  // a segment to follow.
  if (points_.size() == 1) {
    points_.push_back(points_.front() + Vec3(0.0f, -1.0f, 0.0f));
    rotations_.push_back(rotations_.front());
  }
  if (!points_.empty()) {
    path_ = std::make_unique<kovo::ext::SplinePath>(points_, rotations_, std::vector<float>(), width_, type_,
                                                    static_cast<int32_t>(samples_), tension_, bias_, kPathColour);
  }
  // Created even without points: the null path makes Update stop after the field of view.
  controller_ = std::make_unique<PathCamera>(speedPercent, fov_, nullptr, focusOffset_);
  controller_->SetPath(path_.get());
}

void CameraPathEntity::MoveTo(const Vec3& position) { MoveTo(position, GetRotation()); }

void CameraPathEntity::MoveTo(const Vec3& position, const Quaternion& rotation) {
  // Taken before SetPositionRotation overwrites the old position.
  const Vec3 delta = position - GetPosition();
  SetPositionRotation(position, rotation);
  if (points_.empty()) return;
  for (Vec3& p : points_) p = p + delta;
  auto moved = std::make_unique<kovo::ext::SplinePath>(points_, rotations_, std::vector<float>(), width_, type_,
                                                       static_cast<int32_t>(samples_), tension_, bias_, kPathColour);
  // The controller holds a plain pointer to the path, so it is switched over before the assignment
  // below destroys the old one.
  if (controller_ != nullptr) controller_->SetPath(moved.get());
  path_ = std::move(moved);
}

CameraRailEntity::~CameraRailEntity() { ReleaseController(controller_.get()); }

void CameraRailEntity::Init() {
  CameraEntity::Init();
  float degrees = 0.0f;
  GetParamFloat(Key("Fov"), degrees);
  fov_ = degrees * kDegreesToRadians;
}

void CameraRailEntity::Start() {
  CameraEntity::Start();
  Vec3 offset;
  uint32_t mode = 0;
  float distance = 0.0f, width = 0.0f;
  // All five parameters are needed; if one is absent, no camera is built and nothing is logged.
  if (FindParam(Key("FocusTarget")) == nullptr || !GetParamVec3(Key("FocusOffset"), offset) ||
      !GetParamUInt(Key("RailMode"), mode) || !GetParamFloat(Key("Distance"), distance) ||
      !GetParamFloat(Key("RailWidth"), width)) {
    return;
  }
  // Rejected here because the RailCamera constructor would silently turn such a mode into 0.
  if (mode >= RailCamera::kModeCount) {
    std::fprintf(stderr, "%s: \"RailMode\" %u outside 0 to 3, no camera built\n", GetName().c_str(), mode);
    return;
  }
  std::vector<Vec3> points;
  ReadCameraPoints(*this, "RailPoints", &points, nullptr);
  int32_t type = 0;
  uint32_t samples = 0;
  float tension = 0.0f, bias = 0.0f;
  if (!ReadInterpolation(*this, "InterpType", "NumSamples", points.size(), &type, &samples, &tension, &bias)) return;
  if (!CheckRecordFov(*this, fov_)) return;
  if (points.size() >= 2) {
    // The rail works on straight segments, so the curve is sampled into points first. The spline
    // is only needed for this and goes away with the block.
    const kovo::ext::SplinePath sampled(points, {}, {}, 0.0f, type, static_cast<int32_t>(samples), tension, bias, 0);
    points = sampled.GetPoints();
  }
  controller_ = std::make_unique<RailCamera>(GetPosition(), fov_, ResolveFocusTarget(*this), offset, mode, distance,
                                             width, points);
}

void CameraRailEntity::MoveTo(const Vec3& position) { MoveTo(position, GetRotation()); }

void CameraRailEntity::MoveTo(const Vec3& position, const Quaternion& rotation) {
  const Vec3 delta = position - GetPosition();
  SetPositionRotation(position, rotation);
  // The controller has its own copy of the points, so the shift has to be passed on to it.
  if (controller_ != nullptr) controller_->Translate(delta);
}
