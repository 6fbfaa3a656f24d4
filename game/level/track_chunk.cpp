#include "game/level/track_chunk.h"

#include <algorithm>
#include <string>

#include "engine/ext/spline_path.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/game_level.h"
#include "game/level/racer_entity.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"
#include "libs/orlet/path.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

MissionTierSource* g_tierSource = nullptr;

using Registry = std::map<uint32_t, std::map<uint32_t, std::vector<TrackChunk*>>>;

Registry& ChunkRegistry() {
  static Registry registry;
  return registry;
}

constexpr const char* kLaneNames[TrackChunk::kLaneSlots] = {"BossLane", "Left3Lane", "Left2Lane",  "LeftLane",
                                                            "CentralLane", "RightLane", "Right2Lane", "Right3Lane"};

orlet::DataEntity* Resolve(const orlet::Path& path) {
  orlet::Database* database = orlet::Database::GetInstance();
  return database != nullptr && !path.IsEmpty() ? database->FindEntityByPath(path) : nullptr;
}

// Every non-empty path of a path list, resolved (an unresolved one kept as null).
void ReadPathList(const orlet::DataEntity& record, const char* name, std::vector<orlet::DataEntity*>& out) {
  const kovo::String key(name);
  const orlet::Param* param = record.FindParam(key);
  if (param == nullptr) return;
  for (uint32_t i = 0; i < param->GetCount(); ++i) {
    orlet::Path path;
    if (record.GetParamPath(key, path, i) && !path.IsEmpty()) out.push_back(Resolve(path));
  }
}

// The elements of an entity list that are of class T and pass keep.
template <class T, class Keep>
void ReadEntityList(const orlet::DataEntity& record, const std::string& name, std::vector<orlet::DataEntity*>& out,
                    Keep keep) {
  const orlet::Param* param = record.FindParam(kovo::String(name.c_str()));
  if (param == nullptr) return;
  for (uint32_t i = 0; i < param->GetCount(); ++i) {
    T* entry = kovo::TypeCast<T>(param->GetEntity(i));
    if (entry != nullptr && keep(*entry)) out.push_back(entry);
  }
}

// The number at the end of a tier name ("Tier 3", "T3"); 0 without one.
int32_t TierOfName(const kovo::String& name) {
  const std::string text = name.ToStdString();
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  int32_t tier = 0;
  for (size_t i = start; i < text.size() && tier < 1000; ++i) tier = tier * 10 + (text[i] - '0');
  return tier;
}

}  // namespace

MissionTierSource* MissionTierSource::Get() { return g_tierSource; }
void MissionTierSource::Set(MissionTierSource* source) { g_tierSource = source; }

void TrackChunkSequencer::RegisterChunk(TrackChunk* chunk) {
  if (chunk == nullptr) return;
  ChunkRegistry()[chunk->GetType()][chunk->GetIntention()].push_back(chunk);
}

void TrackChunkSequencer::UnregisterChunk(TrackChunk* chunk) {
  for (auto& [type, intentions] : ChunkRegistry()) {
    for (auto& [intention, chunks] : intentions) chunks.erase(std::remove(chunks.begin(), chunks.end(), chunk), chunks.end());
  }
}

const std::vector<TrackChunk*>& TrackChunkSequencer::GetRegisteredChunks(uint32_t type, uint32_t intention) {
  static const std::vector<TrackChunk*> kNone;
  const Registry& registry = ChunkRegistry();
  const auto byType = registry.find(type);
  if (byType == registry.end()) return kNone;
  const auto byIntention = byType->second.find(intention);
  return byIntention != byType->second.end() ? byIntention->second : kNone;
}

size_t TrackChunkSequencer::GetRegisteredCount() {
  size_t count = 0;
  for (const auto& [type, intentions] : ChunkRegistry()) {
    for (const auto& [intention, chunks] : intentions) count += chunks.size();
  }
  return count;
}

void TrackChunkSequencer::ClearRegistry() { ChunkRegistry().clear(); }

namespace {
TrackChunkSequencer* activeSequencer = nullptr;
}  // namespace

TrackChunkSequencer* TrackChunkSequencer::GetActive() { return activeSequencer; }
void TrackChunkSequencer::SetActive(TrackChunkSequencer* sequencer) { activeSequencer = sequencer; }

void TrackChunkSequencer::AppendChunk(TrackChunk* chunk) { ring_.push_back(chunk); }

void TrackChunkSequencer::EvictOldest() {
  if (ring_.empty()) return;
  evicted_ = ring_.front();
  evictedIndex_ = firstIndex_;
  ring_.erase(ring_.begin());
  ++firstIndex_;
}

TrackChunk* TrackChunkSequencer::GetChunk(int32_t index) const {
  if (index >= firstIndex_ && static_cast<int64_t>(index) - firstIndex_ < static_cast<int64_t>(ring_.size())) {
    return ring_[static_cast<size_t>(index - firstIndex_)];
  }
  return index == evictedIndex_ ? evicted_ : nullptr;
}

void TrackChunkSequencer::ForgetChunk(const TrackChunk* chunk) {
  // The slot stays so that the global indices of the later chunks keep their meaning.
  for (TrackChunk*& entry : ring_) {
    if (entry == chunk) entry = nullptr;
  }
  if (evicted_ == chunk) {
    evicted_ = nullptr;
    evictedIndex_ = -1;
  }
}

void TrackChunkSequencer::AdvanceRacer(kovo::math::Vec3* point, RacerEntity* racer, float distance) {
  racer->AdvanceOnTrack(distance);
  const TrackChunk* chunk = GetChunk(racer->GetTrackPosition().chunk);
  if (chunk == nullptr) {
    *point = racer->GetPosition();
    return;
  }
  kovo::math::Vec3 local;
  racer->GetTrackPoint(&local);
  *point = chunk->GetPosition() + kovo::math::Quaternion::Rotate(chunk->GetRotation(), local);
}

TrackChunk::~TrackChunk() {
  if (registered_) TrackChunkSequencer::UnregisterChunk(this);
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive()) sequencer->ForgetChunk(this);
}

void TrackChunk::Init() {
  Unbreakable::Init();
  GetParamUInt("type", type_);
  GetParamInt("intensity", intensity_);
  GetParamUInt("intention", intention_);
  GetParamBool("UsedInGame", usedInGame_);
  GetParamBool("Test", test_);
  if (usedInGame_ && !registered_) {
    TrackChunkSequencer::RegisterChunk(this);
    registered_ = true;
  }
}

void TrackChunk::Start() {
  Unbreakable::Start();
  ReadPathList(*this, "Entities", entityTiers_[0]);
  for (int32_t tier = 1; tier < kTiers; ++tier) {
    ReadEntityList<ChunkEntity>(*this, "GameEntities_Tier" + std::to_string(tier), entityTiers_[tier],
                                [](const ChunkEntity& entry) { return entry.GetEntity() != nullptr; });
  }
  GetParamBool("UseCommonEntities", useCommonEntities_);
  const Vec3 position = GetPosition();
  for (int32_t slot = 0; slot < kLaneSlots; ++slot) {
    orlet::Path path;
    if (!GetParamPath(kLaneNames[slot], path)) continue;
    ChunkLane* lane = dynamic_cast<ChunkLane*>(Resolve(path));
    if (lane == nullptr) continue;
    lanes_[static_cast<size_t>(slot)] = lane;
    const Vec3 lanePosition = lane->GetPosition();
    lane->SetPosition({lanePosition.x, lanePosition.y, position.z});
    lane->SetLaneSlot(slot);
  }
  ReadPathList(*this, "Cars", carTiers_[0]);
  for (int32_t tier = 0; tier < kTiers; ++tier) {
    ReadEntityList<ChunkCarEntity>(*this, "CarEntities_Tier" + std::to_string(tier), carTiers_[tier],
                                   [](const ChunkCarEntity& entry) { return entry.GetCar() != nullptr; });
  }
  GetParamFloat("lenght", length_);
  orlet::Path background;
  if (GetParamPath("SpecialBackground", background)) specialBackground_ = Resolve(background);
  ReadPathList(*this, "spawnSpots", spawnSpots_);
  GetParamUInt("TurnRotation", turnRotation_);
  ReadPathList(*this, "policeCarMarkers", policeMarkers_);
  GetParamUInt("ChunkShape", chunkShape_);
}

void TrackChunk::BuildLanePaths() {
  std::vector<ChunkLane*> done;
  for (int32_t slot = 0; slot < kLaneSlots; ++slot) {
    ChunkLane* lane = lanes_[static_cast<size_t>(slot)];
    if (lane == nullptr || std::find(done.begin(), done.end(), lane) != done.end()) continue;
    lane->BuildPath(GetPosition(), slot, chunkShape_);
    done.push_back(lane);
  }
}

ChunkLane* TrackChunk::GetLane(int32_t slot) const {
  return slot >= 0 && slot < kLaneSlots ? lanes_[static_cast<size_t>(slot)] : nullptr;
}

ChunkLane* TrackChunk::GetUsableLane(int32_t slot) const {
  ChunkLane* lane = GetLane(slot);
  return lane != nullptr && lane->HasPath() ? lane : nullptr;
}

int32_t TrackChunk::GetNeighbourLane(int32_t slot) const {
  if (GetUsableLane(slot) != nullptr) return slot;
  const auto search = [this](int32_t from, int32_t step) {
    for (int32_t s = from; s >= 0 && s < kLaneSlots; s += step) {
      if (GetUsableLane(s) != nullptr) return s;
    }
    return -1;
  };
  const int32_t start = std::clamp(slot, 0, kLaneSlots - 1);
  const int32_t step = slot < 5 ? 1 : -1;
  const int32_t found = search(start + step, step);
  return found >= 0 ? found : search(start - step, -step);
}

int32_t TrackChunk::FindNearestLane(const Vec3& worldPosition, int32_t* segment, float* t, int32_t excludedSlot) const {
  const Vec3 local = Quaternion::Rotate(Quaternion::Inverse(GetRotation()), worldPosition - GetPosition());
  int32_t best = -1;
  float bestDistance = kovo::ext::SplinePath::kNoDistance;
  int32_t bestSegment = 0;
  float bestT = 0.0f;
  for (int32_t slot = 1; slot < kLaneSlots; ++slot) {
    if (slot == excludedSlot) continue;
    const ChunkLane* lane = GetUsableLane(slot);
    if (lane == nullptr) continue;
    int32_t laneSegment = 0;
    float laneT = 0.0f;
    float distance = bestDistance;
    if (!lane->Project(local, &laneSegment, &laneT, &distance)) continue;
    if (best < 0 || distance < bestDistance) {
      best = slot;
      bestDistance = distance;
      bestSegment = laneSegment;
      bestT = laneT;
    }
  }
  if (best >= 0) {
    if (segment != nullptr) *segment = bestSegment;
    if (t != nullptr) *t = bestT;
  }
  return best;
}

int32_t TrackChunk::GetRequestedTier() {
  int32_t tier = 0;
  MissionTierSource* source = MissionTierSource::Get();
  if (source != nullptr && source->GetCurrentTier(&tier)) return tier;
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? TierOfName(level->GetDefaultTier()) : 0;
}

int32_t TrackChunk::UsedTier(const std::array<std::vector<orlet::DataEntity*>, kTiers>& tiers) {
  const int32_t requested = GetRequestedTier();
  if (requested <= 0) return 0;
  if (requested < kTiers && !tiers[static_cast<size_t>(requested)].empty()) return requested;
  for (int32_t tier = kTiers - 1; tier >= 1; --tier) {
    if (!tiers[static_cast<size_t>(tier)].empty()) return tier;
  }
  // Every tier is empty: the requested one (as far as the lists reach), which lists nothing.
  return std::min(requested, kTiers - 1);
}

int32_t TrackChunk::GetEntityTier() const { return UsedTier(entityTiers_); }

int32_t TrackChunk::GetCarTier() const { return UsedTier(carTiers_); }

GameEntity* TrackChunk::GetTierEntity(int32_t index, int32_t tier) const {
  if (tier < 0 || tier >= kTiers || index < 0) return nullptr;
  const std::vector<orlet::DataEntity*>& list = entityTiers_[static_cast<size_t>(tier)];
  if (static_cast<size_t>(index) >= list.size()) return nullptr;
  orlet::DataEntity* entry = list[static_cast<size_t>(index)];
  if (tier == 0) return kovo::TypeCast<GameEntity>(entry);
  const ChunkEntity* placeholder = kovo::TypeCast<ChunkEntity>(entry);
  return placeholder != nullptr ? kovo::TypeCast<GameEntity>(placeholder->GetEntity()) : nullptr;
}

orlet::DataEntity* TrackChunk::GetTierCar(int32_t index, int32_t tier) const {
  if (tier < 0 || tier >= kTiers || index < 0) return nullptr;
  const std::vector<orlet::DataEntity*>& list = carTiers_[static_cast<size_t>(tier)];
  if (static_cast<size_t>(index) >= list.size()) return nullptr;
  orlet::DataEntity* entry = list[static_cast<size_t>(index)];
  if (const ChunkCarEntity* placeholder = kovo::TypeCast<ChunkCarEntity>(entry)) return placeholder->GetCar();
  return entry;
}

size_t TrackChunk::GetTierEntityCount(int32_t tier) const {
  return tier >= 0 && tier < kTiers ? entityTiers_[static_cast<size_t>(tier)].size() : 0;
}

size_t TrackChunk::GetTierCarCount(int32_t tier) const {
  return tier >= 0 && tier < kTiers ? carTiers_[static_cast<size_t>(tier)].size() : 0;
}
