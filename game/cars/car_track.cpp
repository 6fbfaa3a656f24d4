// The car's place on the track: following its lane across chunks, lane changes, points ahead,
// the lane frame, and the track-following controller that steers the body back onto the lane.

#include <algorithm>
#include <cmath>

#include "engine/ext/physics_object.h"
#include "engine/ext/spline_path.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_race_link.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/track_chunk.h"

namespace kovo::cars {

using math::Quaternion;
using math::Vec3;

namespace {

// Distances this small count as used up, so rounding residue in the remaining length cannot keep
// the walking loops turning.
constexpr float kLeftover = 0.0001f;
// The float machine epsilon. A lane-change span whose size is above it means that a lane change is
// running.
constexpr float kEpsilon = 1.1920929e-07f;

// The dot product of two unit vectors can round to just past 1, for example 1.0000001, where acos
// gives NaN, so the argument is clamped first.
float SafeAcos(float v) { return std::acos(std::min(1.0f, std::max(-1.0f, v))); }

// World to chunk-local: the translation is undone before the rotation. The conjugate stands in for
// the inverse, which holds only while the chunk's rotation is a unit quaternion.
Vec3 ToChunk(const TrackChunk& chunk, const Vec3& world) {
  return Quaternion::Rotate(Quaternion::Conjugate(chunk.GetRotation()), world - chunk.GetPosition());
}

// The exact reverse of ToChunk: rotate first, then add the chunk's position. The local point must
// belong to this same chunk's frame.
Vec3 ToWorld(const TrackChunk& chunk, const Vec3& local) {
  return chunk.GetPosition() + Quaternion::Rotate(chunk.GetRotation(), local);
}

// Passes null through, so a missing chunk, lane or path ends up as one null check at the caller.
ext::SplinePath* PathOf(const ChunkLane* lane) { return lane != nullptr ? lane->GetPath() : nullptr; }

// The length of a path from its start to (segment, t).
float DistanceOn(const ext::SplinePath& path, int32_t segment, float t) {
  // Whole segments before the given one count in full, and that one by its share t. With lengths
  // 10, 20 and 30, segment 1 at t 0.5 gives 10 + 10 = 20. A segment past the end gives the full
  // length, a negative one 0.
  const std::vector<float>& lengths = path.GetSegmentLengths();
  float sum = 0.0f;
  const int32_t count = static_cast<int32_t>(lengths.size());
  for (int32_t i = 0; i < std::min(segment, count); ++i) sum += lengths[static_cast<size_t>(i)];
  if (segment >= 0 && segment < count) sum += lengths[static_cast<size_t>(segment)] * t;
  return sum;
}

// Sums the same segment lengths as DistanceOn, so the ratio of the two reaches 1 at the path's
// end.
float PathLength(const ext::SplinePath& path) {
  float sum = 0.0f;
  for (float l : path.GetSegmentLengths()) sum += l;
  return sum;
}

}  // namespace

// Looked up again at each call, because position_.chunk moves on as the car crosses chunks. Null
// without an active sequencer or when it has no chunk at that index.
TrackChunk* CarEntity::GetCurrentChunk() const {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  return sequencer != nullptr ? sequencer->GetChunk(position_.chunk) : nullptr;
}

// Measures how far the chunk's lanes extend from the central lane towards the positive side of the
// lane offset. The closest points to the car are compared along that side, and the largest
// distance wins. Lanes at +3, +6 and -3 give 6. Lanes only on the negative side, or no central
// lane, give 0.
float CarEntity::GetPositiveOffsetReach() const {
  const TrackChunk* chunk = GetCurrentChunk();
  ext::SplinePath* central = PathOf(GetChunkLane(chunk, TrackChunk::kCentralLane));
  if (central == nullptr) return 0.0f;
  const Vec3 at = ToChunk(*chunk, GetPosition());
  const auto nearest = [&at](ext::SplinePath& path) {
    int32_t segment = 0;
    float t = 0.0f;
    return path.FindClosestPoint(at, &segment, &t);
  };
  const Vec3 middle = nearest(*central);
  // The offset's positive side, as the track following takes it, in the chunk's frame.
  const Vec3 d = Quaternion::Rotate(Quaternion::Conjugate(chunk->GetRotation()),
                                    Quaternion::Rotate(laneRotation_, Vec3::Forward));
  Vec3 side{-d.y, d.x, 0.0f};
  // A lane direction with no horizontal part has no side. The negated comparison also catches NaN,
  // which a plain "<= 0" test would let through.
  if (!(side.LengthSquared() > 0.0f)) return 0.0f;
  side = side.Normalized();
  float reach = 0.0f;
  for (int32_t slot = 1; slot < TrackChunk::kLaneSlots; ++slot) {
    ext::SplinePath* path = slot != TrackChunk::kCentralLane ? PathOf(GetChunkLane(chunk, slot)) : nullptr;
    if (path != nullptr) reach = std::max(reach, math::Dot(nearest(*path) - middle, side));
  }
  return std::isfinite(reach) ? reach : 0.0f;
}

// The shared gate for lane look-ups here: a null chunk and a lane the chunk cannot offer both come
// back as null, so callers need no chunk check of their own.
ChunkLane* CarEntity::GetChunkLane(const TrackChunk* chunk, int32_t lane) const {
  return chunk != nullptr ? chunk->GetUsableLane(lane) : nullptr;
}

// Takes a world point and finds its place on a lane of the chunk. When the lane is missing it
// returns false and leaves segment and t as they were.
bool CarEntity::ProjectOnLane(const TrackChunk* chunk, int32_t lane, const Vec3& world, int32_t* segment,
                              float* t) const {
  const ChunkLane* path = GetChunkLane(chunk, lane);
  if (path == nullptr) return false;
  float distance = 3.4028235e38f;
  return path->Project(ToChunk(*chunk, world), segment, t, &distance);
}

// Finds the lane's point closest to the car and builds the lane's world orientation there. The
// outputs are written only on success, and segment and t may be null when the caller needs just
// the frame.
bool CarEntity::LaneFrameAt(const TrackChunk* chunk, int32_t lane, TrackFrame* frame, int32_t* segment,
                            float* t) const {
  ext::SplinePath* path = PathOf(GetChunkLane(chunk, lane));
  if (path == nullptr) return false;
  int32_t s = 0;
  float u = 0.0f;
  // A path that is not null implies a chunk that is not null, so the chunk can be dereferenced
  // here.
  path->FindClosestPoint(ToChunk(*chunk, GetPosition()), &s, &u);
  Quaternion local;
  path->GetRotation(&local, s, u);
  // The path's rotation is relative to the chunk, so the chunk's rotation goes on the left.
  // Normalising removes the rounding drift of the product before the Euler angles are taken.
  frame->rotation = Quaternion::Normalized(Quaternion::Multiply(chunk->GetRotation(), local));
  float a = 0.0f, b = 0.0f, c = 0.0f;
  Quaternion::ToEuler(frame->rotation, &a, &b, &c);
  // The pickups read the frame as (b, c, a): the turn about the up axis comes last.
  frame->angles = {b, c, a};
  if (segment != nullptr) *segment = s;
  if (t != nullptr) *t = u;
  return true;
}

// Without a usable lane the angles fall back to (1, 0, 0) and segment and t stay untouched, so
// callers must give those two a starting value.
bool CarEntity::ComputeLaneFrame(int32_t lane, Vec3* angles, int32_t* segment, float* t) {
  TrackFrame frame;
  if (!LaneFrameAt(GetCurrentChunk(), lane, &frame, segment, t)) {
    *angles = {1.0f, 0.0f, 0.0f};
    return false;
  }
  *angles = frame.angles;
  return true;
}

void CarEntity::GetLaneDirection(Vec3* angles) {
  // All-zero angles mean "not computed yet". A lane whose true angles are zero is merely computed
  // again at each call, with the same result.
  if (laneAngles_.x == 0.0f && laneAngles_.y == 0.0f && laneAngles_.z == 0.0f) {
    int32_t segment = 0;
    float t = 0.0f;
    ComputeLaneFrame(position_.lane, &laneAngles_, &segment, &t);
  }
  *angles = laneAngles_;
}

// Re-reads the car's place on its lane from its actual position, overwriting position_.segment and
// position_.t, and refreshes the lane frame that the steering and the side offset use. Without a
// usable lane the last frame is kept.
void CarEntity::UpdateLaneFrame() {
  const TrackChunk* chunk = GetCurrentChunk();
  TrackFrame current;
  if (!LaneFrameAt(chunk, position_.lane, &current, &position_.segment, &position_.t)) return;
  laneAngles_ = current.angles;
  laneRotation_ = current.rotation;
  if (laneChangeProgress_ > 0.0f) {
    TrackFrame target;
    // If the target lane is missing on this chunk, the current lane's frame stands unblended.
    // Otherwise at progress 0.25 the result is three quarters current lane and one quarter target.
    if (LaneFrameAt(chunk, target_.lane, &target, nullptr, nullptr)) {
      const float p = laneChangeProgress_;
      laneAngles_ = current.angles * (1.0f - p) + target.angles * p;
      laneRotation_ = Quaternion::Slerp(current.rotation, target.rotation, p);
    }
  }
}

// The point is relative to the current chunk, so callers must take it to the world themselves, as
// ChangeLane does. It stays at the default value when the lane has no path.
void CarEntity::GetTrackPoint(Vec3* point) const {
  *point = {};
  const TrackChunk* chunk = GetCurrentChunk();
  const ext::SplinePath* path = PathOf(GetChunkLane(chunk, position_.lane));
  if (path == nullptr) return;
  path->GetPosition(point, position_.segment, position_.t);
  // The blend relies on target_.segment and target_.t lying beside the car's own place.
  // AdvanceOnTrackCrossed projects them again as the change progresses.
  if (laneChangeProgress_ > 0.0f) {
    const ext::SplinePath* targetPath = PathOf(GetChunkLane(chunk, target_.lane));
    if (targetPath != nullptr) {
      Vec3 target;
      targetPath->GetPosition(&target, target_.segment, target_.t);
      *point = *point * (1.0f - laneChangeProgress_) + target * laneChangeProgress_;
    }
  }
}

// The rotation counterpart of GetTrackPoint, also in the chunk's frame, whereas LaneFrameAt gives
// a world rotation. It reads the stored places instead of searching for the closest point.
void CarEntity::GetTrackPathRotation(Quaternion* rotation) const {
  *rotation = {};
  const TrackChunk* chunk = GetCurrentChunk();
  const ext::SplinePath* path = PathOf(GetChunkLane(chunk, position_.lane));
  if (path == nullptr) return;
  path->GetRotation(rotation, position_.segment, position_.t);
  if (laneChangeProgress_ > 0.0f) {
    const ext::SplinePath* targetPath = PathOf(GetChunkLane(chunk, target_.lane));
    if (targetPath == nullptr) return;
    Quaternion target;
    targetPath->GetRotation(&target, target_.segment, target_.t);
    *rotation = Quaternion::Slerp(*rotation, target, laneChangeProgress_);
  }
}

// Follows a lane from the car over chunk borders, backwards when the distance is negative, without
// moving the car. The result names the chunk reached, because the segment and t mean nothing
// without it. If the track ends first, the walk stops at the last point found and still succeeds.
bool CarEntity::WalkLaneAhead(int32_t lane, float distance, bool fromOwnPlace, LaneWalk* walk) const {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  int32_t index = position_.chunk;
  TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(index) : nullptr;
  ext::SplinePath* path = PathOf(GetChunkLane(chunk, lane));
  if (path == nullptr) return false;
  int32_t segment = 0;
  float t = 0.0f;
  if (fromOwnPlace) {
    // The stored segment belongs to the car's own lane, while the path may be another lane's with
    // fewer segments, hence the clamp.
    segment = std::clamp(position_.segment, 0, std::max(0, path->GetSegmentCount() - 1));
    t = std::isfinite(position_.t) ? std::clamp(position_.t, 0.0f, 1.0f) : 0.0f;
  } else {
    path->FindClosestPoint(ToChunk(*chunk, GetPosition()), &segment, &t);
  }
  // A distance that is not finite is walked as 0, which leaves the starting place as the answer.
  float left = std::isfinite(distance) ? std::fabs(distance) : 0.0f;
  const float sign = distance > 0.0f ? 1.0f : -1.0f;
  int32_t currentLane = lane;
  while (left > kLeftover) {
    float covered = 0.0f;
    // One pass stays on one path. For a distance of 30 with 12 left on this path, 12 is covered
    // and the next pass spends the other 18 on the following chunk.
    const bool atEnd = path->Advance(segment, t, sign * left, &segment, &t, &covered);
    covered = std::fabs(covered);
    left -= covered;
    if (!atEnd || left <= kLeftover) break;
    TrackChunk* next = sequencer->GetChunk(index + (sign > 0.0f ? 1 : -1));
    if (next == nullptr) break;
    // The lane may be missing on the next chunk: take the lane nearest to the car there.
    int32_t nextLane = currentLane;
    if (GetChunkLane(next, nextLane) == nullptr) {
      int32_t s = 0;
      float u = 0.0f;
      nextLane = next->FindNearestLane(GetPosition(), &s, &u);
    }
    ext::SplinePath* nextPath = PathOf(GetChunkLane(next, nextLane));
    // The next path is checked before the index, chunk and path are replaced together, so a break
    // here leaves the walk on the last valid place.
    if (nextPath == nullptr || nextPath->GetSegmentCount() < 1) break;
    index += sign > 0.0f ? 1 : -1;
    chunk = next;
    path = nextPath;
    currentLane = nextLane;
    // A forward walk enters the next path at its first point, a backward one at the end of its
    // last segment.
    if (sign > 0.0f) {
      segment = 0;
      t = 0.0f;
    } else {
      segment = path->GetSegmentCount() - 1;
      t = 1.0f;
    }
    // A pass that moves nothing on a path of length 0 ends the walk.
    if (covered <= 0.0f && PathLength(*path) <= 0.0f) break;
  }
  walk->path = path;
  walk->segment = segment;
  walk->t = t;
  walk->chunk = index;
  return true;
}

// Starts from the lane's point closest to the car, so it works for lanes other than the car's own.
// On false neither output is written.
bool CarEntity::GetPointAhead(Vec3* point, int32_t lane, float distance, int32_t* chunkReached) const {
  LaneWalk walk;
  if (!WalkLaneAhead(lane, distance, false, &walk)) return false;
  // Points ahead are chunk-relative to the chunk reached; its frame takes them to the world.
  walk.path->GetPosition(point, walk.segment, walk.t);
  if (chunkReached != nullptr) *chunkReached = walk.chunk;
  return true;
}

// Starts from the stored place on the track, where GetPointAhead searches for the closest point,
// so it is only as current as position_.
bool CarEntity::GetLaneRotationAhead(Quaternion* rotation, int32_t lane, float distance, int32_t* chunkReached) const {
  LaneWalk walk;
  if (!WalkLaneAhead(lane, distance, true, &walk)) return false;
  // Like the points, the rotation is in the frame of the chunk reached.
  walk.path->GetRotation(rotation, walk.segment, walk.t);
  if (chunkReached != nullptr) *chunkReached = walk.chunk;
  return true;
}

bool CarEntity::SnapToLanePath() {
  // During a lane change the own and target places are kept in step with the progress, and moving
  // only one of them would break that.
  if (laneChangeProgress_ > 0.0f) return false;
  const TrackChunk* chunk = GetCurrentChunk();
  ext::SplinePath* path = PathOf(GetChunkLane(chunk, position_.lane));
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (path == nullptr) return false;
  // The rigid body's position is preferred, and the entity's serves when there is no body.
  const Vec3 at = rigid != nullptr ? rigid->GetPosition() : GetPosition();
  path->FindClosestPoint(ToChunk(*chunk, at), &position_.segment, &position_.t);
  return true;
}

bool CarEntity::GetPointAheadOnCurrentChunk(Vec3* point, float distance) const {
  const TrackChunk* chunk = GetCurrentChunk();
  if (chunk == nullptr) return false;
  Vec3 local;
  int32_t reached = 0;
  if (!GetPointAhead(&local, position_.lane, distance, &reached)) return false;
  *point = ToWorld(*chunk, local);
  return true;
}

// Moves position_ along its lane by a distance, going on to the next chunk at the end of a path,
// then updates the race progress and the lane change by the distance really covered. True means
// that at least one chunk border was crossed.
bool CarEntity::AdvanceOnTrackCrossed(float distance) {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(position_.chunk) : nullptr;
  // Zero, negative, infinite and NaN distances are all refused, so the track place moves only
  // forwards. An infinite distance could never be used up by the loop below.
  if (!(distance > 0.0f) || !std::isfinite(distance) || chunk == nullptr) return false;
  CarRaceLink* link = CarRaceLink::Get();
  // Once the race is over the progress freezes, while the place and the chunk distances keep
  // moving.
  const bool raceOver = link != nullptr && link->IsRaceOver();
  bool crossed = false;
  float left = distance;
  float consumed = 0.0f;
  while (left > kLeftover) {
    ext::SplinePath* path = PathOf(GetChunkLane(chunk, position_.lane));
    if (path == nullptr) break;
    float covered = 0.0f;
    path->Advance(position_.segment, position_.t, left, &position_.segment, &position_.t, &covered);
    covered = std::fabs(covered);
    left -= covered;
    consumed += covered;
    const bool atLastPoint = position_.segment >= path->GetSegmentCount() - 1 && position_.t >= 1.0f;
    if (atLastPoint) {
      const float length = chunk->GetLength();
      ++position_.chunk;
      position_.segment = position_.t = 0;
      chunkDistance_ += length;
      secondChunkDistance_ += length;
      ++chunksPassed_;
      target_.segment = 0;
      target_.t = 0.0f;
      target_.chunk = position_.chunk;
      // The finished chunk's length moves into the base as the share on the chunk returns to 0, so
      // the two together do not jump. With a base of 100 and a chunk of length 50, 100 + 50
      // becomes 150 + 0.
      if (!raceOver) progressBase_ += length;
      progressOnChunk_ = 0.0f;
      TrackChunk* next = sequencer->GetChunk(position_.chunk);
      if (next == nullptr) return false;
      // Both lanes are translated by the new chunk, so a lane change in progress carries on across
      // the border.
      position_.lane = next->GetNeighbourLane(position_.lane);
      target_.lane = next->GetNeighbourLane(target_.lane);
      chunk = next;
      crossed = true;
      continue;
    }
    // A pass that consumes nothing (a path of length 0) would never end the loop.
    if (covered <= 0.0f) break;
    const ChunkLane* lane = GetChunkLane(chunk, position_.lane);
    Vec3 here;
    path->GetPosition(&here, position_.segment, position_.t);
    // Only the player's car is moved off a lane that is closed to it at this place. Own and target
    // lane are set together. When no other lane is found the car stays where it is.
    if (IsPlayer() && lane->FindLogicSegmentAt(position_.segment, position_.t) != nullptr &&
        !lane->IsAvailableForPlayer(ToWorld(*chunk, here))) {
      int32_t segment = 0;
      float t = 0.0f;
      const int32_t nearest = chunk->FindNearestLane(GetPosition(), &segment, &t, position_.lane);
      if (nearest >= 0) {
        position_.lane = target_.lane = nearest;
        position_.segment = segment;
        position_.t = t;
      }
    }
  }
  if (!raceOver) {
    const ext::SplinePath* path = PathOf(GetChunkLane(chunk, position_.lane));
    const float length = chunk->GetLength();
    // With 15 of a 60 long path covered on a chunk of length 50, the progress is 15 / 60 * 50 =
    // 12.5.
    const float pathLength = path != nullptr ? PathLength(*path) : 0.0f;
    // The share of the lane's path covered, times the chunk's length: on every lane, curved or
    // straight, the progress runs from 0 to the chunk's length, the amount a finished chunk adds.
    // A chunk or path of length 0 adds no progress.
    progressOnChunk_ = pathLength > 0.0f && length > 0.0f
                           ? DistanceOn(*path, position_.segment, position_.t) / pathLength * length
                           : 0.0f;
  }
  // Saved before the advance, so that SteerToTrack can recognise the first frame of a change by a
  // step from 0 to above 0.
  laneChangePreviousProgress_ = laneChangeProgress_;
  // A lane change is measured in distance, not time: 2 covered of a span of 40 adds 0.05. A car
  // that stands still therefore does not progress.
  if (laneChangeSpan_ > 0.0f) laneChangeProgress_ += consumed / laneChangeSpan_;
  // Projects the car's point on its own lane onto the target lane, so both places run side by side
  // for the blends. It comes before the completion below, which takes over the target place.
  if (laneChangeProgress_ > 0.0f && laneChangeProgress_ <= 1.0f) {
    Vec3 point;
    const ext::SplinePath* path = PathOf(GetChunkLane(chunk, position_.lane));
    if (path != nullptr) {
      path->GetPosition(&point, position_.segment, position_.t);
      ProjectOnLane(chunk, target_.lane, ToWorld(*chunk, point), &target_.segment, &target_.t);
    }
  }
  // The target place becomes the car's own. The span must go back to 0 along with the progress,
  // since it is what marks a change as running.
  if (laneChangeProgress_ >= 1.0f) {
    laneChangeProgress_ = 0.0f;
    laneChangeSpan_ = 0.0f;
    position_.lane = target_.lane;
    position_.segment = target_.segment;
    position_.t = target_.t;
    laneSwapped_ = false;
  }
  return crossed;
}

// Compares the distance to the held lane before and after one step, counting from the target lane
// when a change is already running. With lane 3 held, a step from 3 to 4 leads away, and one from
// 5 to 4 does not. A negative held lane means none is held.
bool CarEntity::LeadsAwayFromHeldLane(int32_t direction) const {
  if (heldLane_ < 0) return false;
  const bool running = std::fabs(laneChangeSpan_) > kEpsilon;
  const int32_t from = running ? target_.lane : position_.lane;
  const int32_t to = from + (direction == 0 ? -1 : 1);
  return std::abs(to - heldLane_) > std::abs(from - heldLane_);
}

// Starts, extends or reverses a lane change; direction 0 goes to the lower lane number and 1 to
// the higher. Force overrides the held lane and CanChangeLane, but not the age, the state, the
// span or the lane limits. On success the start and end points and the angle of the change are set
// as well.
bool CarEntity::ChangeLane(int32_t direction, float span, bool force) {
  if (ageMs_ < kLaneChangeMinAgeMs) return false;
  if (LeadsAwayFromHeldLane(direction) && !force) return false;
  // The side offset is eased back to 0 over 500 ms even when the request is refused further down.
  laneOffset_.duration = 500;
  laneOffset_.SetTarget(0.0f);
  laneOffsetTarget_ = 0.0f;
  if (stateC_ != 0 && motionState_ != 5 && motionState_ != 6 && motionState_ != 9) return false;
  // The request goes to the tutorials, which wait for the player to change lanes: only the
  // player's car tells it, so that a traffic or AI car's change completes no tutorial step.
  if (IsPlayer()) {
    if (CarRaceLink* link = CarRaceLink::Get()) link->OnLaneChangeRequest(direction, span);
  }
  // A span that is not positive would start a change that never progresses.
  if (!(span > 0.0f) || !std::isfinite(span)) return false;
  const TrackChunk* chunk = GetCurrentChunk();
  if (chunk == nullptr) return false;
  Vec3 reference;
  // Read before the lanes are altered, because it blends both of them. The projections below use
  // this one point, so the car keeps its place along the track when its lanes are exchanged.
  GetTrackPoint(&reference);
  reference = ToWorld(*chunk, reference);
  const bool running = std::fabs(laneChangeSpan_) > kEpsilon;
  // The request is recorded even when the outer lanes refuse it: a bounce goes the other way.
  laneChangeDirection_ = direction;
  laneChangeStarted_ = true;
  laneChangeStartLane_ = position_.lane;
  int32_t step = 0;
  if (direction == 0) {
    if (position_.lane < 1) return false;
    step = -1;
  } else if (direction == 1) {
    if (position_.lane > 6) return false;
    step = 1;
  } else {
    return false;
  }
  if (!CanChangeLane(direction) && !force) {
    if (!running) target_.lane = position_.lane;
    return false;
  }
  // A running change is extended from its target, not from the current lane. Going from 3 to 4,
  // direction 1 asks for lane 5, while direction 0 asks for 3 and becomes a reversal.
  int32_t newTarget = (running ? target_.lane : position_.lane) + step;
  // An extension past the outer lanes, or to a lane the chunk lacks, is refused before any
  // look-up; a missing lane steps back towards the current one first.
  if (newTarget < kFirstLane || newTarget > kLastLane) return false;
  if (GetChunkLane(chunk, newTarget) == nullptr) newTarget -= step;
  if (newTarget < kFirstLane || newTarget > kLastLane || GetChunkLane(chunk, newTarget) == nullptr) return false;
  if (newTarget == position_.lane && !running) return false;
  laneChangeSign_ = direction == 1 ? 1.0f : -1.0f;
  target_.chunk = position_.chunk;
  // Kept before it is overwritten, as the car may turn out to be past the new target and nearer to
  // this lane.
  const int32_t oldTarget = target_.lane;
  target_.lane = newTarget;
  ProjectOnLane(chunk, target_.lane, reference, &target_.segment, &target_.t);

  float lastSpan = span;
  float limitSpan = span;
  if (!running) {
    laneChangeSpan_ = span;
    laneChangeProgress_ = 0.0f;
    cruiseSpeedMs_ = GetSpeed() / 3.6f;
  } else if (position_.lane == newTarget) {
    // Reversal: the car stays where it is on the track; the lane it was heading for becomes
    // its current lane and the progress turns round.
    position_.lane = newTarget + (direction == 0 ? 1 : -1);
    ProjectOnLane(chunk, position_.lane, reference, &position_.segment, &position_.t);
    // A change from 3 to 4 at 0.3 becomes one from 4 to 3 at 0.7. Both describe the same point
    // between the lanes, so nothing jumps.
    laneChangeProgress_ = 1.0f - laneChangeProgress_;
  } else {
    const int32_t n = std::abs(position_.lane - target_.lane);
    // The span grows with the lanes to cross, and the progress shrinks to match. From 3 to 4 with
    // span 40 at 0.5, adding lane 5 gives a span of 80 at 20 / 80 = 0.25, still half a lane from
    // 3.
    float newSpan = span * static_cast<float>(n);
    if (IsDrifting()) {
      newSpan = 0.0f;
      float term = span;
      for (int32_t i = 0; i < n; ++i) {
        // In a drift each further lane is scaled by the factor again. With a span of 40 and a
        // factor of 0.5, two lanes take 40 + 20 = 60, and lastSpan ends at 20.
        newSpan += term;
        lastSpan = term;
        term *= extraLaneFactor_;
      }
    }
    const float oldSpan = laneChangeSpan_;
    const float oldP = laneChangeProgress_;
    float p = newSpan > 0.0f ? oldSpan * oldP / newSpan : 0.0f;
    // Above 1 the car has already passed the new target, so the change runs back from the old one.
    // From 3 to 5 with span 80 at 0.75, asking for 4 gives 60 / 40 = 1.5. It becomes a change from
    // 5 to 4 with span 40 at 80 * 0.25 / 40 = 0.5.
    if (p > 1.0f && lastSpan > 0.0f) {
      position_.lane = oldTarget;
      ProjectOnLane(chunk, position_.lane, reference, &position_.segment, &position_.t);
      p = oldSpan * (1.0f - oldP) / lastSpan;
      newSpan = lastSpan;
      limitSpan = lastSpan;
    }
    laneChangeSpan_ = newSpan;
    laneChangeProgress_ = p;
  }
  // Caps the span at the requested length per lane still to cross, which also shortens a reversed
  // change when the new request is shorter.
  const float limit = limitSpan * static_cast<float>(std::abs(position_.lane - target_.lane));
  laneChangeSpan_ = std::min(std::max(laneChangeSpan_, 0.0f), limit);

  Vec3 start, end;
  int32_t reached = 0;
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  // The start lies behind the car by the distance done and the end ahead by the distance left.
  // With a span of 40 at 0.25 that is 10 back on the own lane and 30 forward on the target lane.
  // Each point needs the frame of the chunk it was found on.
  if (GetPointAhead(&start, position_.lane, -(laneChangeProgress_ * laneChangeSpan_), &reached) &&
      sequencer->GetChunk(reached) != nullptr) {
    laneChangeStart_ = ToWorld(*sequencer->GetChunk(reached), start);
  }
  if (GetPointAhead(&end, target_.lane, (1.0f - laneChangeProgress_) * laneChangeSpan_, &reached) &&
      sequencer->GetChunk(reached) != nullptr) {
    laneChangeEnd_ = ToWorld(*sequencer->GetChunk(reached), end);
  }
  Vec3 velocity;
  GetLinearVelocity(&velocity);
  // The angle in radians between the line of the change and the car's present movement.
  laneChangeAngle_ = SafeAcos(math::Dot((laneChangeEnd_ - laneChangeStart_).Normalized(), velocity.Normalized()));
  return true;
}

// The car's signed sideways distance from a point 4 ahead on its lane, in units of 5 and limited
// to -1 to 1. A car 2.5 towards the lane's right axis gives 0.5. Missing track or a result that is
// not finite gives 0.
float CarEntity::GetLaneSideRatio() const {
  const TrackChunk* chunk = GetCurrentChunk();
  if (chunk == nullptr) return 0.0f;
  Vec3 ahead;
  int32_t reached = 0;
  if (!GetPointAhead(&ahead, position_.lane, 4.0f, &reached)) return 0.0f;
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  const TrackChunk* reachedChunk = sequencer->GetChunk(reached);
  if (reachedChunk == nullptr) reachedChunk = chunk;
  const Vec3 point = ToWorld(*reachedChunk, ahead);
  const Vec3 side = Quaternion::Rotate(laneRotation_, Vec3::Right);
  const float offset = math::Dot(GetPosition() - point, side) / 5.0f;
  return std::isfinite(offset) ? std::min(1.0f, std::max(-1.0f, offset)) : 0.0f;
}

// Compares the car's heading with the direction to a point aimLength beyond the aim. A longer
// aimLength makes the same sideways distance a smaller angle, and so a gentler correction. Heights
// are dropped, so slopes do not count as heading errors.
float CarEntity::GetHeadingError(const Vec3& aim, const Vec3& from, const Vec3& direction, float aimLength) const {
  Vec3 a = aim + direction * aimLength - from;
  Vec3 b = Quaternion::Rotate(GetRotation(), Vec3::Forward) * aimLength;
  a.z = 0.0f;
  b.z = 0.0f;
  if (a.LengthSquared() <= 0.0f || b.LengthSquared() <= 0.0f) return 0.0f;
  a = a.Normalized();
  b = b.Normalized();
  // The angle times its sine, signed: positive when the aim lies counterclockwise of the heading.
  // An aim 30 degrees to that side gives 0.524 * 0.5 = 0.26, so small errors weigh less than in
  // proportion.
  const float error = -SafeAcos(math::Dot(a, b)) * (a.x * b.y - a.y * b.x);
  return std::isfinite(error) ? error : 0.0f;
}

// One frame of lane following: the body's velocity along the lane becomes a distance, the
// sequencer advances the car by it and returns the track point, and SteerToTrack steers towards
// that point moved by the side offset.
void CarEntity::FollowTrack(int32_t dtMs) {
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (rigid == nullptr || sequencer == nullptr) return;
  // The lane's direction of travel: the lane rotation applied to the forward axis. (Taken as a
  // vector, the lane's Euler angles vanish for a lane along the forward axis.)
  const Vec3 d = Quaternion::Rotate(laneRotation_, Vec3::Forward);
  const Vec3 v = rigid->GetLinearVelocity();
  const float dd = math::Dot(d, d);
  // The signed share of the velocity along the lane; dividing by dd keeps it right when d is not
  // of unit length. A zero direction gives NaN, which the finite check below turns into an early
  // return.
  const float k = dd > 0.0f ? math::Dot(v, d) / dd : NAN;
  const Vec3 projected = d * k;
  if (!std::isfinite(projected.x) || !std::isfinite(projected.y) || !std::isfinite(projected.z)) return;
  Vec3 trackPoint;
  // Length has no sign, so the sign of k restores it for a car moving against the lane. At 30
  // units per second, 20 ms gives a distance of 0.6.
  sequencer->AdvanceRacer(&trackPoint, this, projected.Length() * (k < 0.0f ? -1.0f : 1.0f) *
                                                static_cast<float>(dtMs) * 0.001f);
  Vec3 side{-d.y, d.x, 0.0f};
  if (side.LengthSquared() > 0.0f) side = side.Normalized();
  // The offset is added before steering, so the controller holds the shifted line and does not
  // pull the car back to the lane's middle.
  trackPoint += side * laneOffset_.current;
  SteerToTrack(rigid->GetPosition(), trackPoint, v, d, dtMs);
  const float sideDistance = std::fabs(math::Dot(GetPosition() - trackPoint, side));
  // The started mark outlives the change itself: it clears only when own and target lane agree and
  // the car is within 1 of the track point sideways.
  if (laneChangeStarted_ && position_.lane == target_.lane && sideDistance < 1.0f) laneChangeStarted_ = false;
}

// Turns the heading error now and the one predicted a moment ahead into a steering angle, after an
// optional yaw correction of the body. The lane-change shift comes last, because it reduces the
// angle computed here.
void CarEntity::SteerToTrack(const Vec3& position, const Vec3& trackPoint, const Vec3& velocity, const Vec3& d,
                             int32_t dtMs) {
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (body_->GetWreckedMode()) {
    body_->SetThrottle(0.0f);
    body_->SetSteeringInput(0.0f);
    return;
  }
  const float speed = GetSpeed();
  CarRaceLink* link = CarRaceLink::Get();
  auto param = [link](const char* key, float fallback) {
    return link != nullptr ? link->GetParam(key, fallback) : fallback;
  };
  // These values are read at the car's present speed, so the gains and look-ahead lengths can
  // differ between slow and fast driving.
  auto curve = [link, speed](const char* key, float fallback) {
    return link != nullptr ? link->GetCurve(key, speed, fallback) : fallback;
  };
  const float maxYawRate = param("StabilizeCarMaxAngleVelocity", 90.0f);
  const float minSpeedKph = param("StabilizeCarMinSpeedKph", 20.0f);
  // The steering limit is the global parameters' own, 0 (no steering) where they give none.
  const float maxSteeringDeg = param("StabilizeCarMaxSteeringAngle", 0.0f);
  const float kp = curve("SwitchingLane_kp", 1.0f);
  const float ki = curve("SwitchingLane_ki", 0.0f);
  const float kd = curve("SwitchingLane_kd", 0.0f);
  const float aimLength = curve("SwitchingLane_angle_len", 10.0f);
  const float tau = curve("SwitchingLane_prediction_len", 0.5f);

  // Yaw stabiliser, from 2000 ms after a respawn and never while drifting.
  if (yawTimerMs_ <= kYawStabiliserDelayMs) yawTimerMs_ += dtMs;
  const float yawRate = std::fabs(rigid->GetAngularVelocity().z) * 57.29578f;
  // Two cases trigger it: a car without a speed hold within 2 of its track point, or one spinning
  // above the yaw limit while moving faster than the minimum, where 20 km/h is 5.56 m/s.
  if (yawTimerMs_ > kYawStabiliserDelayMs && !IsDrifting() &&
      ((!body_->IsSpeedHoldEngaged() && (trackPoint - position).Length() < 2.0f) ||
       (yawRate > maxYawRate && velocity.Length() > minSpeedKph / 3.6f))) {
    const Vec3 f = Quaternion::Rotate(GetRotation(), Vec3::Forward).Normalized();
    const Vec3 u = Quaternion::Rotate(GetRotation(), Vec3::Up).Normalized();
    // The sine of the angle by which the lane points to the car's right. At 30 degrees it is 0.5
    // and sets a turn of -2.75 rad/s about the car's up axis. This replaces the whole angular
    // velocity, roll and pitch included.
    const float s = math::Dot(math::Cross(f, u), d);
    rigid->SetAngularVelocity(u * (-5.5f * s));
    if (s < 114.59155f) body_->ClearSpeedHold();
  }

  const float e0 = GetHeadingError(trackPoint, position, d, aimLength);
  firstAim_ = trackPoint + d * aimLength;
  Vec3 ahead;
  int32_t reached = 0;
  // In a lane change the look-ahead already runs on the target lane, so the prediction pulls
  // towards where the car is going.
  const int32_t aheadLane = laneChangeProgress_ > 0.0f ? target_.lane : position_.lane;
  // The distance driven in tau seconds: at 180 km/h and 0.5 that is 25 m. Without a point ahead,
  // the previous steering angle stands.
  if (!GetPointAhead(&ahead, aheadLane, speed / 3.6f * tau, &reached)) return;
  const TrackChunk* reachedChunk = TrackChunkSequencer::GetActive()->GetChunk(reached);
  if (reachedChunk == nullptr) return;
  const Vec3 w = reachedChunk->GetPosition() + Quaternion::Rotate(reachedChunk->GetRotation(), ahead);
  const Quaternion turned = Quaternion::Multiply(GetRotation(), Quaternion::FromAxisAngle(Vec3::Up, e0));
  // Where the car would be after tau seconds if it first turned by the present error. The second
  // error is measured from there.
  const Vec3 predicted = position + Quaternion::Rotate(turned, Vec3::Forward) * (speed / 3.6f * tau);
  const float e = GetHeadingError(w, predicted, d, aimLength);
  headingErrors_[headingFrame_ % kHeadingRing] = e;
  ++headingFrame_;
  // Clearing the ring drops the summed errors, so a lane change or a drift does not feed old
  // errors into the ki term.
  const bool clearRing = laneChangeProgress_ > 0.0f || IsDrifting() || e > 1.7453294e-05f;
  float sum = 0.0f;
  for (float& slot : headingErrors_) {
    sum += slot;
    if (clearRing) slot = 0.0f;
  }
  if (clearRing) sum = 0.0f;
  // The sum is used as the mean over the ring. The kd term takes the predicted error, not a
  // difference between frames. With kp 1, e0 0.1, ki 0, kd 0.5 and e 0.04 the output is 0.12.
  const float output = kp * e0 + ki * sum / static_cast<float>(kHeadingRing) + kd * e;
  unclampedSteering_ = output;
  const float limit = maxSteeringDeg * 3.14159265f / 180.0f;
  steeringAngle_ = std::min(limit, std::max(-limit, output));

  // The first frame of a lane change pushes the car round with the unclamped output.
  if (laneChangePreviousProgress_ == 0.0f && laneChangeProgress_ > 0.0f) {
    // The push is 1 up to 200 km/h, rises evenly to 6.3 at 300 and stays there. At 250, t is 0.5
    // and the push is 3.65.
    const float t = std::max(0.0f, (speed - 200.0f) / 100.0f);
    const float push = t > 1.0f ? 6.3f : 1.0f + 5.3f * t;
    Vec3 angular = rigid->GetAngularVelocity();
    angular.z += output * push;
    rigid->SetAngularVelocity(angular);
  }

  // With the car off the ground the steering angle is held at 0 and the throttle kept, and the
  // return also skips the lane-change shift. A drifting car that merely has wheels off the ground
  // is exempt.
  if (IsAirState(motionState_) ||
      (body_->GetGroundProbe().distance > 1.5f && !AllWheelsOnGround() && !IsDrifting())) {
    body_->SetThrottle(output_.throttle);
    body_->SetSteeringInput(1.0f);
    body_->SetSteeringAngle(0.0f);
    return;
  }
  if (!IsDrifting()) SteerLaneChange(position, trackPoint, d, turned);
}

// Moves the body sideways onto the blended lane-change line, and ends the change early when that
// line lies behind the car.
void CarEntity::SteerLaneChange(const Vec3& position, const Vec3& trackPoint, const Vec3& d,
                                const Quaternion& turned) {
  // Right after a collision the car is left to the physics; the assist comes back once the car
  // is between lane changes again.
  if (msSinceCollision_ <= kLaneChangeMinAgeMs) {
    sideAssist_ = false;
  } else if (laneChangeProgress_ == 0.0f) {
    // The assist is re-armed only at progress 0, so a collision in the middle of a change switches
    // it off for the rest of that change.
    sideAssist_ = true;
  }
  if (!(laneChangeProgress_ > 0.0f) || !sideAssist_ || msSinceCollision_ <= kLaneChangeMinAgeMs) return;
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  const Vec3 side = Quaternion::Rotate(turned, Vec3::Right);
  // Only the sideways part of the gap to the track point is taken, so the shift does not push the
  // car forwards or back along its own heading.
  const Vec3 onLine = rigid->GetPosition() + side * math::Dot(trackPoint - position, side);
  const Vec3 toLine = (onLine - GetPosition()).Normalized();
  // A negative product with the lane direction means the point on the line is behind the car. The
  // small margin keeps rounding from ending a change when the two are level.
  if (math::Dot(toLine, d) < -0.001f) {
    // The car has passed the lane-change line: the change is over.
    sideAssist_ = false;
    position_.lane = target_.lane;
    const TrackChunk* chunk = GetCurrentChunk();
    // Projects the car's actual position, so its place on the new lane matches where it is. If
    // this fails the lane is still switched, but segment and t keep their old values.
    if (ProjectOnLane(chunk, target_.lane, GetPosition(), &target_.segment, &target_.t)) {
      position_.segment = target_.segment;
      position_.t = target_.t;
    }
    laneChangeProgress_ = 0.0f;
    laneChangeSpan_ = 0.0f;
    laneSwapped_ = false;
    return;
  }
  // The body is placed directly on the line. A value that is not finite is skipped, as it would
  // spoil the body's position for later frames.
  if (std::isfinite(onLine.x) && std::isfinite(onLine.y) && std::isfinite(onLine.z)) rigid->SetPosition(onLine);
  // The position already carries the sideways movement, so only a third of the steering angle is
  // kept.
  steeringAngle_ /= 3.0f;
}

}  // namespace kovo::cars
