/*
 * Turns the authored points of a lane definition into a sampled path and answers position and
 * distance queries on it. Start must run first: it reads the definition, the points and the logic
 * segments. BuildPath then samples the points once and shares the result through a cache, from
 * which lanes with the same key copy points and rotations. Rebase shifts a lane's points and gives
 * it a path of its own, which GetPath prefers from then on. The queries go through GetPath, so
 * they see whichever path is current.
 */
#include "game/level/chunk_lane.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "engine/ext/key_spline.h"
#include "engine/ext/spline_path.h"
#include "game/level/chunk_logic.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"
#include "libs/orlet/path.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

struct ChunkLane::SharedPath {
  std::unique_ptr<kovo::ext::SplinePath> path;
  std::vector<Vec3> points;
  std::vector<Quaternion> rotations;
};

namespace {

constexpr uint32_t kLaneColour = 0x5555FF55;
constexpr int32_t kKeyTimeStep = 1000;

using CacheKey = std::tuple<const orlet::DataEntity*, int32_t, uint32_t>;

// Held weakly: the lanes own their shared path, the last one to go destroys it.
std::map<CacheKey, std::weak_ptr<ChunkLane::SharedPath>>& PathCache() {
  // An entry whose lanes are gone stays here as an expired pointer until its key is built again or
  // ClearPathCache runs.
  static std::map<CacheKey, std::weak_ptr<ChunkLane::SharedPath>> cache;
  return cache;
}

// Returns the keys with the given number of samples between each two: 3 keys and 4 samples give 2
// * 5 + 1 = 11 values.
template <typename T>
std::vector<T> Sample(const std::vector<T>& keys, uint8_t kind, uint32_t samples, float tension, float bias) {
  if (keys.empty()) return {};
  kovo::ext::KeySpline<T> spline(kind);
  for (size_t i = 0; i < keys.size(); ++i) spline.AddKey(keys[i], static_cast<int32_t>(i) * kKeyTimeStep, tension, bias);
  // Widened before the 1 is added, so that the largest count cannot wrap to 0 and become a zero
  // divisor below.
  const uint64_t steps = uint64_t{samples} + 1;
  const uint64_t total = (keys.size() - 1) * steps;
  std::vector<T> result;
  result.reserve(total + 1);
  result.push_back(keys.front());
  for (uint64_t k = 1; k <= total; ++k) {
    // Multiplying before dividing keeps rounding from adding up: with 2 samples the times run 333,
    // 666, 1000, 1333, and each third one falls exactly on a key.
    result.push_back(spline.Evaluate(static_cast<int32_t>(kKeyTimeStep * k / steps)));
  }
  return result;
}

}  // namespace

ChunkLane::ChunkLane(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

ChunkLane::~ChunkLane() = default;

void ChunkLane::Start() {
  GameEntity::Start();
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (GetParamPath("LaneDef", path) && !path.IsEmpty() && database != nullptr) {
    laneDef_ = database->FindEntityByPath(path);
  }
  if (laneDef_ != nullptr) {
    laneDef_->GetParamFloat("PathWidth", pathWidth_);
    uint32_t kind = 0;
    if (laneDef_->GetParamUInt("InterpType", kind)) interpolation_ = static_cast<uint8_t>(kind & 0xFF);
    // Other types keep a sample count of 0, and Sample then returns one value per key.
    if (interpolation_ >= 2 && interpolation_ <= 4) {
      if (laneDef_->GetParamUInt("NumSamples", sampleCount_)) {
        // The same bound the spline path keeps, applied before anything is sized by it.
        sampleCount_ = std::min<uint32_t>(sampleCount_, kovo::ext::SplinePath::kMaxSubdivisions);
      }
      if (interpolation_ == 4) {
        if (laneDef_->GetParamFloat("Tension", tension_)) tension_ *= 0.01f;
        if (laneDef_->GetParamFloat("Bias", bias_)) bias_ *= 0.01f;
      }
    }
    const Vec3 origin = GetPosition();
    const Quaternion turn = GetRotation();
    if (const orlet::Param* list = laneDef_->FindParam(kovo::String("Points"))) {
      for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const orlet::Entity* point = kovo::TypeCast<orlet::Entity>(list->GetEntity(i));
        // Skipped for both lists alike, since points_ and rotations_ must stay the same length.
        if (point == nullptr) continue;
        points_.push_back(Quaternion::Rotate(turn, point->GetPosition()) + origin);
        rotations_.push_back(Quaternion::Multiply(turn, point->GetRotation()));
      }
    }
    // A single point becomes a unit segment along -Y; the added point repeats its rotation so
    // that the path keeps the rotations.
    if (points_.size() == 1) {
      points_.push_back(points_[0] + Vec3{0.0f, -1.0f, 0.0f});
      rotations_.push_back(rotations_[0]);
    }
  }
  if (const orlet::Param* list = FindParam(kovo::String("LogicSegments"))) {
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      ChunkLaneLogicSegment* segment = kovo::TypeCast<ChunkLaneLogicSegment>(list->GetEntity(i));
      // begin and end both default to 0, so a segment whose own Start has not run yet is dropped
      // here, as is one of no length.
      if (segment != nullptr && segment->begin != segment->end) segments_.push_back(segment);
    }
  }
  GetParamBool("TrafficGoesToNextChunk", trafficGoesToNextChunk_);
}

// Works in place: a second call would sample the samples and subtract origin again. The built_
// flag makes BuildPath call it at most once per lane.
void ChunkLane::Resample(uint32_t samples, float tension, float bias, const Vec3& origin) {
  samples = std::min<uint32_t>(samples, kovo::ext::SplinePath::kMaxSubdivisions);
  points_ = Sample(points_, interpolation_, samples, tension, bias);
  rotations_ = Sample(rotations_, interpolation_, samples, tension, bias);
  for (Vec3& point : points_) point -= origin;
}

void ChunkLane::BuildPath(const Vec3& origin, int32_t laneSlot, uint32_t chunkShape) {
  if (built_ || laneDef_ == nullptr || points_.size() < 2) return;
  // The sampling settings come from the definition, so its address stands for them; origin is left
  // out because the stored points are relative to it.
  const CacheKey key{laneDef_, laneSlot, chunkShape};
  std::weak_ptr<SharedPath>& entry = PathCache()[key];
  // Null for a new entry and for an expired one, so both are built below.
  shared_ = entry.lock();
  if (shared_ != nullptr) {
    // Take the sampled, origin-relative points of the lane that built the path, so that a
    // rebase moves every lane alike.
    points_ = shared_->points;
    rotations_ = shared_->rotations;
  } else {
    Resample(sampleCount_, tension_, bias_, origin);
    shared_ = std::make_shared<SharedPath>();
    shared_->points = points_;
    shared_->rotations = rotations_;
    shared_->path = std::make_unique<kovo::ext::SplinePath>(points_, rotations_, values_, pathWidth_, 1, 0,
                                                            tension_, bias_, kLaneColour);
    entry = shared_;
  }
  built_ = true;
}

void ChunkLane::Rebase(const Vec3& oldOrigin, const Vec3& newOrigin) {
  if (points_.empty()) return;
  // Once a path exists lastOrigin_ counts: after a rebase to x = 100, one to x = 150 shifts the
  // points by 50, whatever oldOrigin says.
  const Vec3 shift = HasPath() ? newOrigin - lastOrigin_ : newOrigin - oldOrigin;
  for (Vec3& point : points_) point += shift;
  own_ = std::make_unique<kovo::ext::SplinePath>(points_, rotations_, values_, pathWidth_, interpolation_,
                                                 static_cast<int32_t>(sampleCount_), tension_, bias_, kLaneColour);
  shared_.reset();
  lastOrigin_ = newOrigin;
}

kovo::ext::SplinePath* ChunkLane::GetPath() const {
  if (own_ != nullptr) return own_.get();
  return shared_ != nullptr ? shared_->path.get() : nullptr;
}

float ChunkLane::GetDistanceAt(int32_t segment, float t) const {
  const kovo::ext::SplinePath* path = GetPath();
  if (path == nullptr) return 0.0f;
  const std::vector<float>& lengths = path->GetSegmentLengths();
  if (lengths.empty()) return 0.0f;
  const int32_t last = static_cast<int32_t>(lengths.size()) - 1;
  // Segment and t are clamped separately: with 5 segments, (9, 0.5) means the middle of the last
  // one, not the path's end.
  const size_t clamped = static_cast<size_t>(std::clamp(segment, 0, last));
  return path->GetSegmentStarts()[clamped] + std::clamp(t, 0.0f, 1.0f) * lengths[clamped];
}

ChunkLaneLogicSegment* ChunkLane::FindLogicSegment(float distance) const {
  if (!HasPath()) return nullptr;
  for (ChunkLaneLogicSegment* segment : segments_) {
    // Both ends count, so at 50 a stretch 20..50 wins over a stretch 50..80 listed after it.
    if (segment->begin <= distance && distance <= segment->end) return segment;
  }
  return nullptr;
}

ChunkLaneLogicSegment* ChunkLane::FindLogicSegmentAt(int32_t segment, float t) const {
  return FindLogicSegment(GetDistanceAt(segment, t));
}

bool ChunkLane::Project(const Vec3& position, int32_t* segment, float* t, float* distance) const {
  kovo::ext::SplinePath* path = GetPath();
  if (path == nullptr) return false;
  int32_t foundSegment = 0;
  float foundT = 0.0f;
  path->FindClosestPoint(position, &foundSegment, &foundT);
  // Only a caller that asks for the distance has segment and t moved off a closed stretch; without
  // it they are the plain projection.
  if (distance != nullptr) {
    const float along = GetDistanceAt(foundSegment, foundT);
    const ChunkLaneLogicSegment* stretch = FindLogicSegment(along);
    if (stretch != nullptr && !stretch->laneActive && stretch->availableForPlayer) {
      const float back = along - stretch->begin;
      const float ahead = stretch->end - along;
      // On a stretch 20..60 a point at 30 has back 10 and ahead 30 and moves by -10 to 20; a tie
      // moves forward.
      path->Advance(foundSegment, foundT, back < ahead ? -back : ahead, &foundSegment, &foundT);
    }
    Vec3 onPath;
    path->GetPosition(&onPath, foundSegment, foundT);
    *distance = (position - onPath).Length();
  }
  if (segment != nullptr) *segment = foundSegment;
  if (t != nullptr) *t = foundT;
  return true;
}

bool ChunkLane::IsAvailableForPlayer(const Vec3& worldPosition) const {
  kovo::ext::SplinePath* path = GetPath();
  if (path == nullptr) return false;
  const Vec3 local = Quaternion::Rotate(Quaternion::Inverse(GetRotation()), worldPosition - GetPosition());
  int32_t segment = 0;
  float t = 0.0f;
  path->FindClosestPoint(local, &segment, &t);
  const ChunkLaneLogicSegment* stretch = FindLogicSegmentAt(segment, t);
  // A place outside the listed stretches is open; a stretch open to the player but not active is
  // refused.
  return stretch == nullptr || (stretch->laneActive && stretch->availableForPlayer);
}

void ChunkLane::ClearPathCache() { PathCache().clear(); }

size_t ChunkLane::GetPathCacheSize() {
  size_t live = 0;
  for (const auto& [key, entry] : PathCache()) live += entry.expired() ? 0 : 1;
  return live;
}
