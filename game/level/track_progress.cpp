// The running side of the sequencer: the update cycle that adds a chunk for every chunk the
// player passes, racers advancing, the speed-increment schedule, checkpoints of the balancing
// table, track distances and the respawn of the live chunks' content.

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/spline_path.h"
#include "game/level/background_chunk.h"
#include "game/level/billboard.h"
#include "game/level/chunk_lane.h"
#include "game/level/game_level.h"
#include "game/level/level_records.h"
#include "game/level/race_links.h"
#include "game/level/racer_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// Answers null without a race manager, so callers test the result before use.
RacerEntity* PlayerRacer() {
  RaceManagerLink* race = RaceManagerLink::Get();
  return race != nullptr ? race->GetPlayerRacer() : nullptr;
}

// The index is 64 bits wide because callers compute it by subtraction. A value that does not fit
// an int32 is ignored; a plain cast would wrap it onto some other chunk's index.
void RemoveTrafficOfChunk(int64_t index) {
  RaceManagerLink* race = RaceManagerLink::Get();
  if (race != nullptr && index >= INT32_MIN && index <= INT32_MAX) race->RemoveTrafficOfChunk(static_cast<int32_t>(index));
}

// Skips the call when the flag already matches. UpdateIdle runs on each idle update and would
// otherwise repeat SetEnabled all the time.
void EnableIfNot(GameEntity* entity, bool enabled) {
  if (entity != nullptr && entity->HasFlag(orlet::DataEntity::FlagEnabled) != enabled) entity->SetEnabled(enabled);
}

void Show(GameEntity* entity) {
  if (entity != nullptr) entity->SetVisible(true);
}

}  // namespace

// Update cycle.

void TrackChunkSequencer::Update() {
  // Several updates can fall on one drawn frame. The two spawning states wait for the frame number
  // to change, so they do one step per drawn frame; the other states run on each update.
  const uint32_t frame = Billboard::GetFrameNumber();
  const bool newFrame = !frameSeen_ || frame != lastFrame_;
  frameSeen_ = true;
  lastFrame_ = frame;
  // A pending request is looked at only once the cycle is idle again, so the add under way first
  // finishes spawning and showing its chunk.
  if (advancePending_ && state_ == kIdle) {
    // A request of a short ring that the last add filled adds nothing: a chunk more would push
    // the player's own chunk, and the road the camera sees behind the car, out of the ring.
    const bool wanted = passPending_ || !IsRingFull();
    advancePending_ = false;
    passPending_ = false;
    if (wanted) {
      state_ = kAdd;
      return;
    }
  }
  switch (state_) {
    case kIdle:
      UpdateIdle();
      break;
    case kPassed:
      // Costs one update: the pass into a chunk is noted in one update, and the add itself runs in
      // the one after.
      state_ = kAdd;
      break;
    case kAdd:
      UpdateAdd();
      break;
    case kSpawnEntities:
      if (newFrame) UpdateSpawnEntities();
      break;
    case kSpawnTraffic:
      if (newFrame) UpdateSpawnTraffic();
      break;
    case kShow:
      UpdateShow();
      break;
    default:
      state_ = kIdle;
      break;
  }
}

// Between adds, this switches the chunks around the player on and off. The player's distance
// within its chunk is held against the oldest live chunk's length. At a length of 1000, the next
// chunk is enabled beyond 700, and the evicted one is disabled between 50 and 700.
void TrackChunkSequencer::UpdateIdle() {
  const RacerEntity* player = PlayerRacer();
  const TrackChunk* oldest = GetOldestChunk();
  if (player == nullptr || oldest == nullptr) return;
  const float d = player->GetTrackPosition().distance;
  const float length = oldest->GetLength();
  if (d > 0.7f * length) {
    EnableIfNot(GetChunk(player->GetTrackPosition().chunk + 1), true);
    if (backgrounds_.size() >= 2) EnableIfNot(backgrounds_[1], true);
  } else if (d > 0.05f * length) {
    // The evicted chunk stays enabled over the first 5 percent, so the road just left does not
    // vanish as the player crosses the seam.
    EnableIfNot(evicted_, false);
    EnableIfNot(evictedBackground_, false);
  }
}

// The loop body runs at least once, so a full ring still takes one new chunk, which is the usual
// case after a pass. A short ring takes chunks until it is full or no pick is found.
void TrackChunkSequencer::UpdateAdd() {
  // A pick that finds nothing leaves the ring short until the next add.
  do {
    TrackChunk* chunk = PickNextChunk();
    if (chunk == nullptr) break;
    PlaceChunk(chunk, PickBackground(chunk));
    kovo::log::Print("TrackChunkSequencer: chunk %d added ahead (%s, %.0f m of track)", chunk->GetChunkIndex(),
                     chunk->GetName().c_str(), totalLength_);
    // Looked up again after each placement, because the ring has moved on. UpdateShow later shows
    // the background at this same position.
    if (BackgroundChunk* background = GetRingBackground(VisiblePosition(backgrounds_.size()))) background->Spawn();
  } while (!IsRingFull());
  // A newest chunk of, say, 120 gets its successor placed already now. UpdateSpawnEntities then
  // fills that successor and UpdateShow can show it along with the short one.
  if (newestChunk_ != nullptr && newestChunk_->GetLength() < kShortChunk) PrepareForcedNext();
  state_ = kSpawnEntities;
  entityStep_ = 0;
  trafficStep_ = 0;
}

// Each call offers the newest chunk one candidate, the range from entityStep_ to entityStep_ + 1,
// until SpawnEntities answers true for finished. This spreads the cost of a new chunk over several
// drawn frames.
void TrackChunkSequencer::UpdateSpawnEntities() {
  if (newestChunk_ == nullptr) {
    state_ = kSpawnTraffic;
    return;
  }
  const float minimum = GetTuning("MinDistanceWithoutEntities", 0.0f);
  if (newestChunk_->SpawnEntities(minimum, entityStep_, entityStep_ + 1)) {
    newestChunk_->SetSpawned(true);
    state_ = kSpawnTraffic;
    // The prepared successor is filled in one go, in the same frame in which the newest chunk
    // finishes.
    if (forcedNext_ != nullptr) {
      forcedNext_->SpawnEntities(minimum, 0, kFullSpawn);
      forcedNext_->SetSpawned(true);
    }
  }
  ++entityStep_;
}

void TrackChunkSequencer::UpdateSpawnTraffic() {
  // Traffic lags behind the newest chunk by chunksWithoutTraffic_. With nextIndex_ 12 the newest
  // chunk is 11; a lag of 2 gives 9, so chunks 10 and 11 stay without traffic for now.
  const int64_t g = static_cast<int64_t>(nextIndex_) - chunksWithoutTraffic_ - 1;
  const bool inRange = g >= INT32_MIN && g <= INT32_MAX;
  trafficChunk_ = capacity_ < 2 ? newestChunk_ : inRange ? GetChunk(static_cast<int32_t>(g)) : nullptr;
  // Early in a race the lagging index may have no live chunk, or its traffic may be complete
  // already. Either way the cycle moves on to showing.
  if (trafficChunk_ == nullptr || trafficChunk_->GetTrafficState() == TrackChunk::kTrafficDone) {
    state_ = kShow;
    return;
  }
  // Traffic still filed under this index is removed before the first step. In any other state the
  // chunk keeps what earlier steps placed.
  if (trafficChunk_->GetTrafficState() == TrackChunk::kTrafficNone) RemoveTrafficOfChunk(g);
  const float minimum = GetTuning("MinDistanceWithoutEntities", 0.0f);
  if (trafficChunk_->SpawnTraffic(minimum, trafficStep_, trafficStep_ + 1)) {
    if (trafficChunk_->GetLength() < kShortChunk && newestChunk_ != nullptr &&
        newestChunk_->GetTrafficState() != TrackChunk::kTrafficDone) {
      RemoveTrafficOfChunk(static_cast<int64_t>(nextIndex_) - chunksWithoutTraffic_);
      newestChunk_->SpawnTraffic(minimum, 0, kFullSpawn);
    }
    state_ = kShow;
  }
  ++trafficStep_;
}

// The last step of the cycle. Content was spawned in the states before, so chunks become visible
// already filled. Show ignores null, so absent backgrounds or successors need no test here.
void TrackChunkSequencer::UpdateShow() {
  const size_t position = VisiblePosition(ring_.size());
  TrackChunk* shown = GetRingChunk(position);
  Show(shown);
  Show(GetRingBackground(VisiblePosition(backgrounds_.size())));
  // A short last visible chunk would leave the view ending too near, so the newest one is shown
  // with it.
  if (shown != nullptr && shown->GetLength() < kShortChunk && shown != newestChunk_) {
    Show(newestChunk_);
    Show(newestBackground_);
  }
  // With exactly the visible number of chunks in the ring, none is left beyond them, and the
  // prepared successor is the next piece to show. Otherwise the newest chunk is shown, and the
  // successor only when the newest is short.
  const bool atVisibleCount = static_cast<int64_t>(ring_.size()) == VisibleCount();
  if (atVisibleCount) {
    Show(forcedNext_);
    Show(forcedNextBackground_);
  } else {
    Show(newestChunk_);
    if (newestChunk_ != nullptr && newestChunk_->GetLength() < kShortChunk) {
      Show(forcedNext_);
      Show(forcedNextBackground_);
    }
  }
  state_ = kIdle;
}

void TrackChunkSequencer::PrepareForcedNext() {
  // A successor already prepared is kept, since it may have been filled and shown.
  if (forcedNext_ != nullptr) return;
  TrackChunk* chunk = PickNextChunk();
  if (chunk == nullptr) return;
  BackgroundChunk* background = PickBackground(chunk);
  // Placed where PlaceChunk will put it, so that it stays where it was shown; the heading moves
  // only when it enters the ring.
  PlaceAtEnd(chunk, heading_);
  if (background != nullptr) {
    background->SetPosition(chunk->GetPosition());
    background->SetRotation(chunk->GetRotation());
  }
  forcedNext_ = chunk;
  forcedNextBackground_ = background;
}

void TrackChunkSequencer::ShowForcedNext() {
  Show(forcedNext_);
  Show(forcedNextBackground_);
}

void TrackChunkSequencer::AdvanceRacer(Vec3* point, RacerEntity* racer, float distance) {
  if (!active_ || racer == nullptr) {
    *point = Vec3{};
    return;
  }
  // Read before the racer moves, as AdvanceOnTrack changes the position in place. Only a higher
  // chunk index counts as a pass; moving back does not.
  const int32_t before = racer->GetTrackPosition().chunk;
  racer->AdvanceOnTrack(distance);
  const bool passed = racer->GetTrackPosition().chunk > before;
  const TrackChunk* chunk = GetChunk(racer->GetTrackPosition().chunk);
  if (chunk == nullptr) {
    *point = racer->GetPosition();
    return;
  }
  Vec3 local;
  // The track point is in the chunk's own space, so it is turned by the chunk's rotation and then
  // shifted by its position.
  racer->GetTrackPoint(&local);
  *point = chunk->GetPosition() + Quaternion::Rotate(chunk->GetRotation(), local);
  if (!passed && IsRingFull()) return;
  // Other racers only get their world point; the player alone drives the ring and the speed
  // schedule.
  if (racer != PlayerRacer()) return;
  // The schedule counts chunk changes; a short ring alone asks for a chunk without one.
  if (passed) StepSpeedIncrement();
  if (state_ == kIdle) {
    state_ = kPassed;
  } else {
    // A busy cycle is not interrupted; the request waits for Update to find it idle. passPending_
    // is combined with its old value, so a later request from a short ring cannot downgrade an
    // earlier pass.
    advancePending_ = true;
    passPending_ = passPending_ || passed;
  }
}

// Counts down the player's passes and applies an entry on the last one. With counts 3 and 2, the
// third pass adds the first entry's increment, and each second pass after it adds the second's,
// because the last entry repeats.
void TrackChunkSequencer::StepSpeedIncrement() {
  if (track_ == nullptr) return;
  const std::vector<std::pair<float, float>>& schedule = track_->speedIncrements;
  // Also covers an empty schedule, for which size() - 1 below would wrap around.
  if (speedEntry_ >= schedule.size()) return;
  if (speedChunksLeft_ > 1) {
    --speedChunksLeft_;
    return;
  }
  if (RaceManagerLink* race = RaceManagerLink::Get()) {
    // Increments add up on the race's current value; they do not replace it.
    race->SetSpeedIncrement(race->GetSpeedIncrement() + schedule[speedEntry_].second);
  }
  speedEntry_ = std::min<uint32_t>(speedEntry_ + 1, static_cast<uint32_t>(schedule.size() - 1));
  speedChunksLeft_ = ChunkCount(schedule[speedEntry_].first);
}

// Balancing and checkpoints.

float TrackChunkSequencer::NextDistance(const Cursor& cursor) const {
  if (balancing_.empty()) return cursor.sum;
  // Table distances are gaps, not positions along the track. Entries 500 and 800 put checkpoints
  // at 500 and 1300, then at 2100, 2900 and so on, because an index past the end stays on the last
  // entry.
  const size_t entry = std::min<size_t>(static_cast<size_t>(std::max(cursor.index, 0)), balancing_.size() - 1);
  return cursor.sum + static_cast<float>(balancing_[entry].distance);
}

void TrackChunkSequencer::Advance(Cursor& cursor) const {
  // The sum has to move before the index, since NextDistance reads the entry the cursor still
  // stands on.
  cursor.sum = NextDistance(cursor);
  if (cursor.index < INT32_MAX) ++cursor.index;
}

// Two cursors walk the same table: placement_ moves as chunks are enabled ahead, checkpoint_ as
// checkpoints are reached.
float TrackChunkSequencer::GetNextPlacementDistance() const { return NextDistance(placement_); }
void TrackChunkSequencer::AdvancePlacement() { Advance(placement_); }
float TrackChunkSequencer::GetNextCheckpointDistance() const { return NextDistance(checkpoint_); }

float TrackChunkSequencer::PickCheckpoint() {
  if (balancing_.empty()) return 0.0f;
  const size_t entry = std::min<size_t>(static_cast<size_t>(std::max(checkpoint_.index, 0)), balancing_.size() - 1);
  // Read before Advance, which moves the cursor to the next entry and so to another bonus.
  const float bonus = static_cast<float>(balancing_[entry].time);
  if (RaceManagerLink* race = RaceManagerLink::Get()) race->ShowCheckpointBonus(bonus);
  Advance(checkpoint_);
  return bonus;
}

float TrackChunkSequencer::GetCheckpointProgress() const {
  const RacerEntity* player = PlayerRacer();
  if (track_ == nullptr || player == nullptr || balancing_.empty()) return 0.0f;
  const float a = player->GetTrackProgress();
  const float b = checkpoint_.sum;
  const float c = NextDistance(checkpoint_);
  // The share of the way from the last checkpoint to the next: at 900 between 500 and 1300 it is
  // 0.5. The result is not clamped, and a gap of zero gives 0 instead of a division by zero.
  return c - b > 0.0f ? (a - b) / (c - b) : 0.0f;
}

// Walks the placement cursor through each checkpoint up to the chunk's end and puts a copy on each
// of its lanes. For a chunk from 1000 to 1400, a checkpoint at 1300 lands 300 along the lane, plus
// half the car's y size. The cursor never goes back, so each checkpoint is handled for one chunk
// only.
void TrackChunkSequencer::PlaceCheckpoints(TrackChunk* chunk) {
  if (chunk == nullptr || balancing_.empty()) return;
  const RacerEntity* player = PlayerRacer();
  float h = 0.0f;
  if (player != nullptr) {
    Vec3 size;
    player->GetCarDimensions(&size);
    h = size.y * 0.5f;
  }
  GameEntity* checkpoint = track_ != nullptr ? kovo::TypeCast<GameEntity>(track_->checkpointEntity) : nullptr;
  GameLevel* level = GameLevel::GetCurrent();
  kovo::physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
  const float end = chunk->GetStartDistance() + chunk->GetLength();
  for (float d = GetNextPlacementDistance(); d <= end; d = GetNextPlacementDistance()) {
    // A checkpoint before the chunk's start (its chunk was never enabled) is passed over rather
    // than stacked at this chunk's start.
    if (checkpoint != nullptr && d >= chunk->GetStartDistance()) {
      for (int32_t slot = 0; slot < TrackChunk::kLaneSlots; ++slot) {
        const ChunkLane* lane = chunk->GetUsableLane(slot);
        // A slot can answer a lane borrowed from another slot; skipping it keeps one lane from
        // getting the same checkpoint twice.
        if (lane == nullptr || lane->GetLaneSlot() != slot) continue;
        kovo::ext::SplinePath* path = lane->GetPath();
        int32_t segment = 0;
        float t = 0.0f;
        path->Advance(0, 0.0f, d + h - chunk->GetStartDistance(), &segment, &t);
        Vec3 local;
        path->GetPosition(&local, segment, t);
        Quaternion pathRotation;
        path->GetRotation(&pathRotation, segment, t);
        const Vec3 point = chunk->GetPosition() + Quaternion::Rotate(chunk->GetRotation(), local);
        const Quaternion quarter{0.0f, 0.0f, 0.70710677f, 0.70710677f};
        const Quaternion rotation =
            Quaternion::Multiply(Quaternion::Multiply(quarter, pathRotation), chunk->GetRotation());
        btAlignedObjectArray<kovo::physics::PhysicsRayHit> hits;
        // A vertical ray from 10 above to 10 below the lane point finds the surface there. Each
        // hit gets a copy; without a hit or a physics world the lane point itself is used.
        const Vec3 from = point + Vec3{0.0f, 0.0f, 10.0f};
        const Vec3 to = point - Vec3{0.0f, 0.0f, 10.0f};
        if (world != nullptr && world->RayTestAll(from, to, 0xFFFF, 0xFFFF, hits, Vec3{}, Vec3{})) {
          for (int i = 0; i < hits.size(); ++i) chunk->SpawnCollectibleCopy(checkpoint, hits[i].point, rotation);
        } else {
          chunk->SpawnCollectibleCopy(checkpoint, point, rotation);
        }
      }
    }
    // Moves on even when nothing was placed, so the cursor keeps pace with the track without a
    // checkpoint entity too.
    AdvancePlacement();
    // A last entry with distance 0 would answer the same distance again and again, and the loop
    // would not end.
    if (!(GetNextPlacementDistance() > d)) break;
  }
}

// Track distances.

namespace {

const ChunkLane* LaneOf(const TrackChunk* chunk, int32_t slot) {
  const ChunkLane* lane = chunk != nullptr ? chunk->GetUsableLane(slot) : nullptr;
  // A slot that only borrows another slot's lane does not have the lane.
  return lane;
}

// Distance from the chunk's start along the position's own lane; 0 when the lane is absent.
float OffsetOf(const TrackChunk* chunk, const TrackPosition& position) {
  const ChunkLane* lane = LaneOf(chunk, position.lane);
  return lane != nullptr ? lane->GetDistanceAt(position.segment, position.t) : 0.0f;
}

// Moves a position onto another lane of its chunk, by its point on its own lane.
bool ProjectOnto(const TrackChunk* chunk, TrackPosition* position, int32_t slot) {
  const ChunkLane* from = LaneOf(chunk, position->lane);
  const ChunkLane* to = LaneOf(chunk, slot);
  if (from == nullptr || to == nullptr) return false;
  Vec3 point;
  // Both lanes lie in the same chunk's space, so the point needs no conversion to world space. The
  // position is written only after both lanes were found, so a failure leaves it untouched.
  from->GetPath()->GetPosition(&point, position->segment, position->t);
  int32_t segment = position->segment;
  float t = position->t;
  to->GetPath()->FindClosestPoint(point, &segment, &t);
  position->lane = slot;
  position->segment = segment;
  position->t = t;
  return true;
}

}  // namespace

bool TrackChunkSequencer::SumCentralLengths(int32_t from, int32_t to, double* sum) const {
  *sum = 0.0;
  // Both ends count. The wider loop index lets the loop end even when to is the largest int32. A
  // gap in the live chunks answers false with a partial sum, which the caller must not use.
  for (int64_t index = from; index <= to; ++index) {
    const TrackChunk* chunk = GetChunk(static_cast<int32_t>(index));
    if (chunk == nullptr) return false;
    *sum += chunk->GetCentralLaneLength();
  }
  return true;
}

// Needs a's chunk not to be after b's: the sum then also proves that chunkB is live before it is
// used.
bool TrackChunkSequencer::MeasureDistance(const TrackPosition& a, const TrackPosition& b, float* distance) const {
  const TrackChunk* chunkA = GetChunk(a.chunk);
  const TrackChunk* chunkB = GetChunk(b.chunk);
  double sum = 0.0;
  if (!SumCentralLengths(a.chunk, b.chunk, &sum)) return false;
  // Whole chunks, less the part behind a and the part beyond b. With chunks of 400, 300 and 500, a
  // at 100 in the first and b at 200 in the third: 1200 - 100 - (500 - 200) = 800. The fraction is
  // then cut off.
  const double result = sum - OffsetOf(chunkA, a) - (static_cast<double>(chunkB->GetCentralLaneLength()) - OffsetOf(chunkB, b));
  *distance = std::fabs(std::trunc(static_cast<float>(result)));
  return std::isfinite(*distance);
}

bool TrackChunkSequencer::GetTrackDistance(const TrackPosition& a, const TrackPosition& b, float* distance) const {
  *distance = 0.0f;
  const TrackChunk* chunkA = GetChunk(a.chunk);
  const TrackChunk* chunkB = GetChunk(b.chunk);
  if (chunkA == nullptr || chunkB == nullptr) return false;
  if (a.chunk == b.chunk && a.segment == b.segment && a.t == b.t) return true;
  if (b.chunk < a.chunk) return false;
  TrackPosition from = a;
  TrackPosition to = b;
  if (from.lane != to.lane) {
    // Differing lanes are first brought together by moving a onto b's lane, then by moving b onto
    // a's; if neither chunk has the other's lane, the central lane is tried.
    if (LaneOf(chunkA, to.lane) != nullptr) {
      if (!ProjectOnto(chunkA, &from, to.lane)) return false;
    } else if (LaneOf(chunkB, from.lane) != nullptr) {
      if (!ProjectOnto(chunkB, &to, from.lane)) return false;
    } else {
      from.lane = TrackChunk::kCentralLane;
      to.lane = TrackChunk::kCentralLane;
    }
  }
  bool everyChunkHasLane = true;
  // A lane that exists at both ends may be missing in a chunk between them, so the whole stretch
  // is checked before it is used.
  for (int64_t index = from.chunk; index <= to.chunk; ++index) {
    if (LaneOf(GetChunk(static_cast<int32_t>(index)), from.lane) == nullptr) everyChunkHasLane = false;
  }
  if (!everyChunkHasLane) {
    // Measured along the central lanes; a chunk without one cannot be measured.
    for (int64_t index = from.chunk; index <= to.chunk; ++index) {
      if (LaneOf(GetChunk(static_cast<int32_t>(index)), TrackChunk::kCentralLane) == nullptr) return false;
    }
    const TrackPosition originalFrom = from;
    const TrackPosition originalTo = to;
    if (from.lane != TrackChunk::kCentralLane && !ProjectOnto(chunkA, &from, TrackChunk::kCentralLane)) return false;
    if (to.lane != TrackChunk::kCentralLane && !ProjectOnto(chunkB, &to, TrackChunk::kCentralLane)) return false;
    (void)originalFrom;
    (void)originalTo;
  } else if (LaneOf(chunkA, from.lane) == nullptr || LaneOf(chunkB, to.lane) == nullptr) {
    return false;
  }
  // Within one chunk the index cannot tell which position is ahead, so the lane offsets decide,
  // after any projection.
  if (from.chunk == to.chunk) {
    if (OffsetOf(chunkA, from) > OffsetOf(chunkB, to)) return false;
    if (from.segment == to.segment && from.t > to.t) return false;
  }
  return MeasureDistance(from, to, distance);
}

bool TrackChunkSequencer::GetTrackDistanceSameLane(const TrackPosition& a, const TrackPosition& b,
                                                   float* distance) const {
  *distance = 0.0f;
  // Identical positions answer false here, while GetTrackDistance answers true with 0.
  if (a.chunk == b.chunk && a.lane == b.lane && a.segment == b.segment && a.t == b.t) return false;
  const TrackChunk* chunkA = GetChunk(a.chunk);
  const TrackChunk* chunkB = GetChunk(b.chunk);
  if (chunkA == nullptr || chunkB == nullptr || b.chunk < a.chunk) return false;
  // Nothing is projected: each offset is measured on the position's own lane.
  if (LaneOf(chunkA, a.lane) == nullptr || LaneOf(chunkB, b.lane) == nullptr) return false;
  if (a.chunk == b.chunk && OffsetOf(chunkA, a) > OffsetOf(chunkB, b)) return false;
  return MeasureDistance(a, b, distance);
}

// Respawn.

void TrackChunkSequencer::RespawnAll() {
  RaceManagerLink* race = RaceManagerLink::Get();
  // Done before the chunks reset their content, so the race drops its references to the old
  // entities first.
  if (race != nullptr) race->PurgeEntityRefs();
  const float minimum = GetTuning("MinDistanceWithoutEntities", 0.0f);
  int64_t shortBefore = 0;
  const int64_t size = static_cast<int64_t>(ring_.size());
  for (int64_t i = 0; i < size; ++i) {
    TrackChunk* chunk = ring_[static_cast<size_t>(i)];
    if (chunk == nullptr) continue;
    // Each live chunk is disabled while its content is rebuilt and ends up enabled, whatever it
    // was before.
    chunk->SetEnabled(false);
    chunk->ResetSpawnState();
    chunk->SpawnEntities(minimum, 0, kFullSpawn);
    chunk->SetSpawned(true);
    chunk->SetEnabled(true);
    chunk->SetTrafficState(TrackChunk::kTrafficNone);
    // The newest chunks stay without traffic. With 5 chunks and a lag of 2, positions 0 to 2 are
    // filled; a short chunk at position 1 extends this to 3. The others were set to kTrafficNone,
    // so UpdateSpawnTraffic can still fill them later.
    if (i < size + shortBefore - chunksWithoutTraffic_) chunk->SpawnTraffic(minimum, 0, kFullSpawn);
    if (chunk->GetLength() < kShortChunk) ++shortBefore;
  }
  // The evicted chunk gets its entities back but no traffic, and keeps its enabled state, since
  // UpdateIdle may have switched it off already.
  if (evicted_ != nullptr) {
    const bool wasEnabled = evicted_->HasFlag(orlet::DataEntity::FlagEnabled);
    if (wasEnabled) evicted_->SetEnabled(false);
    evicted_->ResetSpawnState();
    evicted_->SpawnEntities(minimum, 0, kFullSpawn);
    evicted_->SetSpawned(true);
    if (wasEnabled) evicted_->SetEnabled(true);
  }
  if (GameLevel* level = GameLevel::GetCurrent()) level->RefreshAutoActivated();
}

void TrackChunkSequencer::ReleaseAllSpawned() {
  for (TrackChunk* chunk : ring_) {
    if (chunk != nullptr) chunk->ReleaseSpawned();
  }
  // The evicted chunk has left the ring but can still hold spawned content.
  if (evicted_ != nullptr) evicted_->ReleaseSpawned();
}

void TrackChunkSequencer::AlertTrafficNear(const Vec3& position, int32_t mode) {
  if (RaceManagerLink* race = RaceManagerLink::Get()) race->AlertTrafficNear(position, mode);
}
