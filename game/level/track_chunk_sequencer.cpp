#include "game/level/track_chunk_sequencer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_random.h"
#include "engine/core/log.h"
#include "engine/core/stat_server.h"
#include "engine/ext/spline_path.h"
#include "game/app/debug_settings.h"
#include "game/level/background_chunk.h"
#include "game/level/chunk_lane.h"
#include "game/level/game_level.h"
#include "game/level/level_records.h"
#include "game/level/race_links.h"
#include "game/level/racer_entity.h"
#include "game/level/track_chunk.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

using Registry = std::map<uint32_t, std::map<uint32_t, std::vector<TrackChunk*>>>;
using BackgroundRegistry = std::map<int32_t, std::map<uint32_t, std::vector<BackgroundChunk*>>>;

Registry& ChunkRegistry() {
  static Registry registry;
  return registry;
}

BackgroundRegistry& Backgrounds() {
  static BackgroundRegistry registry;
  return registry;
}

std::vector<BackgroundChunk*>& SpareBackgrounds() {
  static std::vector<BackgroundChunk*> spare;
  return spare;
}

TrackChunkSequencer* g_activeSequencer = nullptr;
bool g_sendTrackInfo = false;
std::vector<int32_t> g_scriptedRolls;
size_t g_scriptedRollAt = 0;

constexpr const char* kTrackInfoOption = "Send Track Info";
constexpr const char* kDebugColumns[] = {"Name",     "type",     "intention", "intensity",
                                         "LanesIn", "LanesOut", "Shape",     "Position"};

// The background a transition kind leads to; other kinds stay.
int32_t TransitionTarget(int32_t kind) {
  switch (kind) {
    case 5:
    case 7:
    case 9:
    case 11:
      return 1;
    case 6:
      return 0;
    case 8:
      return 2;
    case 10:
      return 4;
    case 12:
      return 3;
    default:
      return kind;
  }
}

void Switch(GameEntity* entity, bool enabled, bool visible) {
  if (entity == nullptr) return;
  entity->SetEnabled(enabled);
  entity->SetVisible(visible);
}

}  // namespace

void TrackRandom::Seed(uint32_t seed) { state_ = (uint64_t{seed} << 1) | 1u; }

uint32_t TrackRandom::Next() {
  if (scriptAt_ < script_.size()) return script_[scriptAt_++] & 0x7FFFFFFFu;
  // PCG-style step: a 64-bit linear congruence with an xorshift-rotate output.
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
  const uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
  const uint32_t value = (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
  return value & 0x7FFFFFFFu;
}

void TrackRandom::Script(std::vector<uint32_t> values) {
  script_ = std::move(values);
  scriptAt_ = 0;
}

TrackChunkSequencer::TrackChunkSequencer() {
  if (kovo::StatServer* server = kovo::StatServer::GetInstance()) {
    const kovo::String name(kTrackInfoOption);
    server->RemoveOption(name);
    server->AddOption(
        name, [](bool value) { g_sendTrackInfo = value; }, [] { return g_sendTrackInfo; },
        kovo::StatServer::kGameOption);
  }
}

TrackChunkSequencer::~TrackChunkSequencer() {
  if (g_activeSequencer == this) g_activeSequencer = nullptr;
  debugPage_.reset();
  capacity_ = 0;
  ring_.clear();
  backgrounds_.clear();
}

TrackChunkSequencer* TrackChunkSequencer::GetActive() { return g_activeSequencer; }
void TrackChunkSequencer::SetActive(TrackChunkSequencer* sequencer) { g_activeSequencer = sequencer; }

TrackRandom& TrackChunkSequencer::PickRandom() {
  static TrackRandom random;
  return random;
}

TrackRandom& TrackChunkSequencer::SpawnRandom() {
  static TrackRandom random;
  return random;
}

void TrackChunkSequencer::SeedRandom(int64_t seed) {
  PickRandom().Seed(static_cast<uint32_t>(seed));
  SpawnRandom().Seed(static_cast<uint32_t>(seed) ^ 0x9E3779B9u);
}

int32_t TrackChunkSequencer::RollPercent() {
  if (g_scriptedRollAt < g_scriptedRolls.size()) return g_scriptedRolls[g_scriptedRollAt++];
  return static_cast<int32_t>(((kovo::GameRandom::Draw() & 0x7FFFFFFFu) >> 2) % 99u) + 1;
}

void TrackChunkSequencer::ScriptRolls(std::vector<int32_t> rolls) {
  g_scriptedRolls = std::move(rolls);
  g_scriptedRollAt = 0;
}

// Registries.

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

void TrackChunkSequencer::ClearRegistry() {
  ChunkRegistry().clear();
  Backgrounds().clear();
  SpareBackgrounds().clear();
}

void TrackChunkSequencer::AddBackgroundChunk(BackgroundChunk* background, bool used) {
  if (background == nullptr) return;
  background->SetVisible(false);
  if (used) {
    Backgrounds()[static_cast<int32_t>(background->GetBackgroundType())][background->GetChunkShape()].push_back(
        background);
  } else {
    SpareBackgrounds().push_back(background);
  }
}

void TrackChunkSequencer::RemoveBackgroundChunk(const BackgroundChunk* background) {
  for (auto& [kind, shapes] : Backgrounds()) {
    for (auto& [shape, list] : shapes) list.erase(std::remove(list.begin(), list.end(), background), list.end());
  }
  auto& spare = SpareBackgrounds();
  spare.erase(std::remove(spare.begin(), spare.end(), background), spare.end());
}

const std::vector<BackgroundChunk*>& TrackChunkSequencer::GetRegisteredBackgrounds(int32_t kind, uint32_t shape) {
  static const std::vector<BackgroundChunk*> kNone;
  const auto byKind = Backgrounds().find(kind);
  if (byKind == Backgrounds().end()) return kNone;
  const auto byShape = byKind->second.find(shape);
  return byShape != byKind->second.end() ? byShape->second : kNone;
}

const std::vector<BackgroundChunk*>& TrackChunkSequencer::GetSpareBackgrounds() { return SpareBackgrounds(); }

// Start.

int32_t TrackChunkSequencer::VisibleCount() const { return static_cast<int32_t>(GetVisibleChunkSetting()); }

namespace {
uint32_t g_visibleChunks = 3;
}  // namespace

uint32_t TrackChunkSequencer::GetVisibleChunkSetting() { return g_visibleChunks; }
void TrackChunkSequencer::SetVisibleChunkSetting(uint32_t count) { g_visibleChunks = count; }

size_t TrackChunkSequencer::VisiblePosition(size_t size) const {
  if (size == 0) return 0;
  const int64_t wanted = static_cast<int64_t>(VisibleCount()) - 1;
  return static_cast<size_t>(std::clamp<int64_t>(wanted, 0, static_cast<int64_t>(size) - 1));
}

float TrackChunkSequencer::GetTuning(const char* key, float fallback) {
  GameLevel* level = GameLevel::GetCurrent();
  GameEntity* params = level != nullptr ? level->GetGlobalParams() : nullptr;
  float value = fallback;
  if (params != nullptr) params->GetParamFloat(kovo::String(key), value);
  return value;
}

bool TrackChunkSequencer::Start(RaceTrack* track) {
  if (track == nullptr) return false;
  TrackMissionLink* mission = TrackMissionLink::Get();
  // The debug page: columns of text only (an empty type makes a text column).
  debugPage_ = std::make_unique<kovo::StatPage>();
  kovo::StatPage::Columns columns = debugPage_->SetName(track->GetName());
  for (const char* column : kDebugColumns) columns.AddColumn(column).AddColumn("");
  // Reset.
  track_ = track;
  evicted_ = nullptr;
  evictedBackground_ = nullptr;
  newestChunk_ = nullptr;
  newestBackground_ = nullptr;
  forcedNext_ = nullptr;
  forcedNextBackground_ = nullptr;
  trafficChunk_ = nullptr;
  heading_ = 0;
  backgroundKind_ = 0;
  plainChunks_ = 0;
  nextIndex_ = 0;
  step_ = 0;
  forcedPicks_ = 0;
  forcedType_ = 0;
  totalLength_ = 0.0f;
  placement_ = {};
  checkpoint_ = {};
  speedEntry_ = 0;
  speedChunksLeft_ = 0;
  ring_.clear();
  backgrounds_.clear();
  excludeTests_ = !track->test;
  {
    uint32_t withoutTraffic = 0;
    GameLevel* level = GameLevel::GetCurrent();
    GameEntity* params = level != nullptr ? level->GetGlobalParams() : nullptr;
    if (params != nullptr) params->GetParamUInt(kovo::String("ChunksWithoutTraffic"), withoutTraffic);
    chunksWithoutTraffic_ = withoutTraffic;
  }

  PrepareChunksForMission(*track);
  for (auto& [kind, shapes] : Backgrounds()) {
    for (auto& [shape, list] : shapes) {
      for (BackgroundChunk* background : list) background->SetEnabled(false);
    }
  }
  if (GameEntity* checkpoint = kovo::TypeCast<GameEntity>(track->checkpointEntity)) Switch(checkpoint, false, false);

  balancing_.clear();
  RaceManagerLink* race = RaceManagerLink::Get();
  const Json::Value* root = race != nullptr ? race->GetOnlineConfigRoot() : nullptr;
  if (mission != nullptr && mission->UsesBalancing() && root != nullptr) {
    balancing_ = ReadBalancingFromRoot(*root, mission->GetTier());
  }

  const int32_t stepCount = mission != nullptr ? static_cast<int32_t>(mission->GetSteps().size()) : 0;
  step_ = FirstStep();
  if (step_ < stepCount) backgroundKind_ = mission->GetSteps()[static_cast<size_t>(step_)].background;
  aiTable_ = track->levelDesignAI;
  backgroundCounters_.clear();

  // The ring holds at least one chunk and leaves two registered chunks outside it (the evicted
  // one and a next pick), so a pick always finds a chunk that is not live.
  const int64_t usable = static_cast<int64_t>(CountPickable());
  capacity_ = static_cast<uint32_t>(std::max<int64_t>(1, std::min<int64_t>(track->numChunks, usable - 2)));

  for (int64_t i = 0; i < static_cast<int64_t>(capacity_); ++i) {
    TrackChunk* chunk = PickNextChunk();
    if (chunk == nullptr) break;
    BackgroundChunk* background = PickBackground(chunk);
    PlaceChunk(chunk, background);
    kovo::log::Print("TrackChunkSequencer: chunk %d starts the track (%s)", chunk->GetChunkIndex(), chunk->GetName().c_str());
    if (i < VisibleCount() || chunk->GetLength() < kShortChunk) {
      ShowAndSpawn(chunk, background, i < static_cast<int64_t>(capacity_) - chunksWithoutTraffic_);
    }
  }
  // Without fitting registered chunks nothing grows ahead.
  if (ring_.empty()) {
    kovo::log::Print("TrackChunkSequencer: track %s starts with no chunk (%d design steps, %d pickable chunks)",
                     track->GetName().c_str(), stepCount, static_cast<int>(usable));
  }
  if (!ring_.empty()) {
    const size_t position = VisiblePosition(ring_.size());
    if (ring_[position] != nullptr) ring_[position]->SetEnabled(true);
    if (position < backgrounds_.size()) backgrounds_[position]->SetEnabled(true);
  }

  if (!track->speedIncrements.empty()) speedChunksLeft_ = ChunkCount(track->speedIncrements[0].first);
  if (race != nullptr) race->SetSpeedIncrement(0.0f);
  state_ = kIdle;
  advancePending_ = false;
  passPending_ = false;
  trafficChunk_ = nullptr;
  return true;
}

uint32_t TrackChunkSequencer::ChunkCount(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 4.0e9f ? 4000000000u : static_cast<uint32_t>(value);
}

void TrackChunkSequencer::ShowAndSpawn(TrackChunk* chunk, BackgroundChunk* background, bool withTraffic) {
  const float minimum = GetTuning("MinDistanceWithoutEntities", 0.0f);
  chunk->SetVisible(true);
  if (background != nullptr) {
    background->SetVisible(true);
    background->Spawn();
  }
  chunk->SpawnEntities(minimum, 0, kFullSpawn);
  chunk->SetSpawned(true);
  if (withTraffic) chunk->SpawnTraffic(minimum, 0, kFullSpawn);
}

bool TrackChunkSequencer::IsPickable(const TrackChunk* chunk) const {
  return chunk != nullptr && !(excludeTests_ && chunk->IsTest());
}

size_t TrackChunkSequencer::CountPickable() const {
  size_t count = 0;
  for (const auto& [type, intentions] : ChunkRegistry()) {
    for (const auto& [intention, chunks] : intentions) {
      for (const TrackChunk* chunk : chunks) count += IsPickable(chunk) ? 1 : 0;
    }
  }
  return count;
}

void TrackChunkSequencer::PrepareChunksForMission(const RaceTrack& track) {
  TrackMissionLink* mission = TrackMissionLink::Get();
  static const std::vector<LevelDesignStep> kNoSteps;
  const std::vector<LevelDesignStep>& steps = mission != nullptr ? mission->GetSteps() : kNoSteps;
  const uint32_t kind = mission != nullptr ? mission->GetKind() : 0;
  // A chunk fits a step when its intensity lies in [trunc(start), end]; without design steps
  // (a race without a mission) every chunk is the track's to pick.
  const bool anyChunk = steps.empty();
  const auto inDesign = [&steps, anyChunk](int32_t intensity) {
    if (anyChunk) return true;
    for (const LevelDesignStep& step : steps) {
      const double start = std::trunc(static_cast<double>(step.intensityStart));
      if (static_cast<double>(intensity) >= start && static_cast<double>(intensity) <= step.intensityEnd) return true;
    }
    return false;
  };
  for (uint32_t type = 0; type < kChunkTypes; ++type) {
    for (uint32_t intention = 0; intention < kIntentions; ++intention) {
      // A copy: the lists do not change here, but the chunks' calls may reach the registry.
      const std::vector<TrackChunk*> chunks = GetRegisteredChunks(type, intention);
      for (TrackChunk* chunk : chunks) {
        if (inDesign(chunk->GetIntensity()) && (anyChunk || intention == 0 || intention == kind)) {
          chunk->SetVisible(false);
          // Test chunks of a race without tests stay registered for later races, out of picks.
          if (track.test || !chunk->IsTest()) {
            chunk->ReleaseSpawned();
            chunk->Unbreakable::SetEnabled(true);
            chunk->SetHeld();
            chunk->SetEnabled(false);
          }
        } else {
          chunk->ReleaseSpawned();
          chunk->ClearHeld();
          chunk->SetVisible(false);
          chunk->SetEnabled(false);
        }
      }
    }
  }
}

int32_t TrackChunkSequencer::FirstStep() const {
  TrackMissionLink* mission = TrackMissionLink::Get();
  if (mission == nullptr) return 0;
  const int64_t count = static_cast<int64_t>(mission->GetSteps().size());
  const int64_t first = mission->GetFirstStep();
  return first >= 0 && first < count ? static_cast<int32_t>(first) : 0;
}

int32_t TrackChunkSequencer::LastStep() const {
  TrackMissionLink* mission = TrackMissionLink::Get();
  if (mission == nullptr) return -1;
  const int64_t count = static_cast<int64_t>(mission->GetSteps().size());
  const int64_t last = mission->GetLastStep();
  return static_cast<int32_t>(last > 0 && last < count ? last : count - 1);
}

// Choice.

TrackChunk* TrackChunkSequencer::PickNextChunk() {
  TrackMissionLink* mission = TrackMissionLink::Get();
  if (mission != nullptr) mission->CheckDistanceObjective();
  if (forcedNext_ != nullptr) {
    TrackChunk* forced = forcedNext_;
    forcedNext_ = nullptr;
    return forced;
  }
  TrackChunk* result = nullptr;
  const DebugFlags* flags = DebugSettings::GetFlags();
  if (flags != nullptr && (*flags)[kDebugUsePreferredChunks]) {
    for (TrackChunk* chunk : debugChunks_) {
      if (!IsLive(chunk)) {
        result = chunk;
        break;
      }
    }
  }
  if (result == nullptr) result = PickFromDesign();
  if (result != nullptr) result->ResetSpawnState();
  return result;
}

TrackChunk* TrackChunkSequencer::PickFromDesign() {
  TrackMissionLink* mission = TrackMissionLink::Get();
  // A race without a mission's level design (the first start's tutorial race, a level raced
  // without a quest) still drives on a road: a free chunk of the first type and intention that has one.
  if (mission == nullptr || mission->GetSteps().empty()) return PickAnyFree();
  const std::vector<LevelDesignStep>& steps = mission->GetSteps();
  if (step_ < 0 || static_cast<size_t>(step_) >= steps.size()) return nullptr;
  const LevelDesignStep& step = steps[static_cast<size_t>(step_)];
  const uint32_t kind = mission->GetKind();
  const int32_t first = FirstStep();
  const int32_t last = LastStep();
  TrackChunk* result = nullptr;
  uint32_t type = forcedType_;
  float minimum = forcedMinimum_;
  float maximum = forcedMaximum_;
  if (forcedPicks_ <= 0) {
    type = step.type;
    minimum = step.intensityStart;
    maximum = step.intensityEnd;
    forcedType_ = 0;
    if (step.background != backgroundKind_) {
      backgroundKind_ = step.background;
      plainChunks_ = 0;
      if (backgroundKind_ == 11) result = PickTransition(2, kind);
      if (backgroundKind_ == 12) result = PickTransition(1, kind);
      if (result != nullptr) ++step_;
    }
  }
  if (result == nullptr) {
    result = PickFromList(GetRegisteredChunks(type, kind), minimum, maximum);
    if (result == nullptr) result = PickFromList(GetRegisteredChunks(type, 0), minimum, maximum);
    if (result != nullptr) {
      if (forcedPicks_ > 0) {
        --forcedPicks_;
      } else {
        ++step_;
      }
    }
  }
  if (step_ > last) step_ = first;
  if (result == nullptr) {
    for (uint32_t anyType = 0; anyType < kChunkTypes && result == nullptr; ++anyType) {
      for (uint32_t intention = 0; intention < kIntentions && result == nullptr; ++intention) {
        result = PickFromList(GetRegisteredChunks(anyType, intention), 0.0f, 10000.0f);
      }
    }
    if (result == nullptr) return nullptr;
    result->SetHeld();
    step_ = step_ + 1 <= last ? step_ + 1 : first;
  }
  return result;
}

TrackChunk* TrackChunkSequencer::PickAnyFree() {
  for (uint32_t type = 0; type < kChunkTypes; ++type) {
    for (uint32_t intention = 0; intention < kIntentions; ++intention) {
      if (TrackChunk* chunk = PickFromList(GetRegisteredChunks(type, intention), 0.0f, 10000.0f)) return chunk;
    }
  }
  return nullptr;
}

TrackChunk* TrackChunkSequencer::PickTransition(uint32_t shape, uint32_t kind) {
  for (uint32_t intention : {kind, 0u}) {
    for (uint32_t type = 0; type < kChunkTypes; ++type) {
      for (TrackChunk* chunk : GetRegisteredChunks(type, intention)) {
        if (chunk->GetChunkShape() == shape && IsPickable(chunk) && !IsLive(chunk)) return chunk;
      }
    }
  }
  return nullptr;
}

TrackChunk* TrackChunkSequencer::PickFromList(const std::vector<TrackChunk*>& list, float minimum, float maximum) {
  std::vector<TrackChunk*> candidates;
  for (TrackChunk* chunk : list) {
    const float intensity = static_cast<float>(chunk->GetIntensity());
    if (IsPickable(chunk) && !IsLive(chunk) && intensity >= minimum && intensity <= maximum) {
      candidates.push_back(chunk);
    }
  }
  if (candidates.empty()) return nullptr;
  return candidates[PickRandom().Next() % candidates.size()];
}

bool TrackChunkSequencer::IsBackgroundLive(const BackgroundChunk* background) const {
  return background != nullptr && (background == evictedBackground_ || background == forcedNextBackground_ ||
                                    std::find(backgrounds_.begin(), backgrounds_.end(), background) != backgrounds_.end());
}

BackgroundChunk* TrackChunkSequencer::PickBackground(TrackChunk* chunk) {
  if (forcedNextBackground_ != nullptr) {
    BackgroundChunk* forced = forcedNextBackground_;
    forcedNextBackground_ = nullptr;
    return forced;
  }
  if (chunk == nullptr) return nullptr;
  BackgroundChunk* result = kovo::TypeCast<BackgroundChunk>(chunk->GetSpecialBackground());
  const uint32_t shape = chunk->GetChunkShape();
  if (result == nullptr) {
    uint32_t& counter = backgroundCounters_[backgroundKind_][shape];
    const std::vector<BackgroundChunk*>& list = GetRegisteredBackgrounds(backgroundKind_, shape);
    if (!list.empty()) {
      // The next in rotation that is not in use; all in use: the plain rotation.
      result = list[counter % list.size()];
      for (size_t offset = 0; offset < list.size(); ++offset) {
        BackgroundChunk* candidate = list[(counter + offset) % list.size()];
        if (!IsBackgroundLive(candidate)) {
          result = candidate;
          counter += static_cast<uint32_t>(offset);
          break;
        }
      }
      ++counter;
    } else {
      for (int32_t kind = 0; kind < kBackgroundKinds && result == nullptr; ++kind) {
        const std::vector<BackgroundChunk*>& same = GetRegisteredBackgrounds(kind, shape);
        if (!same.empty()) result = same[PickRandom().Next() % same.size()];
      }
      for (int32_t kind = 0; kind < kBackgroundKinds && result == nullptr; ++kind) {
        for (uint32_t anyShape = 0; anyShape < kBackgroundShapes && result == nullptr; ++anyShape) {
          const std::vector<BackgroundChunk*>& any = GetRegisteredBackgrounds(kind, anyShape);
          if (!any.empty()) result = any[PickRandom().Next() % any.size()];
        }
      }
    }
  }
  if (shape == 0) ++plainChunks_;
  return result;
}

// Placement.

bool TrackChunkSequencer::IsRingFull() const { return capacity_ == 0 || ring_.size() >= capacity_; }

void TrackChunkSequencer::PlaceAtEnd(TrackChunk* chunk, int32_t heading) const {
  const TrackChunk* previous = ring_.empty() ? nullptr : ring_.back() != nullptr ? ring_.back() : newestChunk_;
  if (previous == nullptr) {
    chunk->SetPosition(startPosition_);
    return;
  }
  chunk->SetPosition(previous->GetEndPosition());
  const float h = static_cast<float>(heading) * 3.14159265358979f / 180.0f;
  chunk->SetRotation(Quaternion{0.0f, 0.0f, std::sin(h / 2.0f), std::cos(h / 2.0f)});
}

void TrackChunkSequencer::PlaceChunk(TrackChunk* chunk, BackgroundChunk* background) {
  if (chunk == nullptr) return;
  chunk->SetChunkIndex(nextIndex_);
  if (capacity_ > 0 && ring_.size() >= capacity_) {
    Switch(evicted_, false, false);
    evicted_ = ring_.front();
    ring_.erase(ring_.begin());
  }
  PlaceAtEnd(chunk, heading_);
  chunk->SetStartDistance(totalLength_);
  ring_.push_back(chunk);
  ++nextIndex_;
  totalLength_ += chunk->GetLength();
  heading_ = static_cast<int32_t>((static_cast<uint32_t>(heading_) + chunk->GetTurnRotation()) % 360u);
  chunk->RecordBackground(backgroundKind_, plainChunks_);
  GameLevel* level = GameLevel::GetCurrent();
  if (background != nullptr) {
    if (capacity_ > 0 && backgrounds_.size() >= capacity_) {
      if (evictedBackground_ != nullptr) evictedBackground_->SetVisible(false);
      evictedBackground_ = backgrounds_.front();
      backgrounds_.erase(backgrounds_.begin());
    }
    chunk->SetBackgroundCollision(background->HasReference());
    background->SetPosition(chunk->GetPosition());
    background->SetRotation(chunk->GetRotation());
    backgrounds_.push_back(background);
    if (level != nullptr) level->RefreshAutoActivated();
    newestBackground_ = background;
  }
  // Recorded with or without a background, so later chunks chain at its end.
  newestChunk_ = chunk;
  if (level != nullptr) level->RefreshAutoActivated();
}

void TrackChunkSequencer::ForceChunks(int32_t code, int32_t count, bool removeAhead, float minimum, float maximum) {
  if (code == 3 || code == 4 || code == 5) forcedPicks_ = 0;
  if (removeAhead && forcedPicks_ == 0) RemoveAhead();
  forcedMinimum_ = minimum;
  forcedMaximum_ = maximum;
  if (code >= 0 && code <= 8 && code != 3 && code != 7) forcedType_ = 0;
  const int64_t available = static_cast<int64_t>(GetRegisteredChunks(forcedType_, 0).size());
  forcedPicks_ = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, available)));
  if (backgroundKind_ >= 5 && backgroundKind_ <= 13) {
    backgroundKind_ = TransitionTarget(backgroundKind_);
    plainChunks_ = 0;
  }
}

void TrackChunkSequencer::RemoveAhead() {
  RaceManagerLink* race = RaceManagerLink::Get();
  RacerEntity* player = race != nullptr ? race->GetPlayerRacer() : nullptr;
  if (player == nullptr) return;
  const int32_t playerIndex = player->GetTrackPosition().chunk;
  // Only while the player's chunk is in the ring and chunks lie ahead of it.
  if (playerIndex < GetFirstIndex() || playerIndex >= nextIndex_ - 1) return;
  while (!ring_.empty() && GetFirstIndex() + static_cast<int32_t>(ring_.size()) - 1 != playerIndex) {
    if (step_ > 0) --step_;
    TrackChunk* removed = ring_.back();
    const int32_t removedIndex = nextIndex_ - 1;
    ring_.pop_back();
    --nextIndex_;
    // Releasing a chunk removes its traffic with its copies.
    if (removed == nullptr) race->RemoveTrafficOfChunk(removedIndex);
    if (!backgrounds_.empty()) {
      BackgroundChunk* background = backgrounds_.back();
      backgrounds_.pop_back();
      background->SetEnabled(false);
      background->SetVisible(false);
    }
    if (removed == nullptr) continue;
    Switch(removed, false, false);
    removed->ReleaseSpawned();
    // The track behind the player stays as it was: lengths and turns of removed chunks go.
    totalLength_ -= removed->GetLength();
    heading_ = static_cast<int32_t>((static_cast<uint32_t>(heading_) + 360u - removed->GetTurnRotation() % 360u) % 360u);
    if (removed->GetChunkShape() == 0) --plainChunks_;
  }
  if (!ring_.empty() && ring_.back() != nullptr) {
    plainChunks_ = ring_.back()->GetPlacedPlainChunks();
    backgroundKind_ = ring_.back()->GetPlacedBackgroundKind();
  }
  newestChunk_ = ring_.empty() ? nullptr : ring_.back();
  newestBackground_ = backgrounds_.empty() ? nullptr : backgrounds_.back();
}

// Lookups.

void TrackChunkSequencer::AppendChunk(TrackChunk* chunk) {
  if (chunk == nullptr) return;
  if (capacity_ > 0 && ring_.size() >= capacity_) EvictOldest();
  chunk->SetChunkIndex(nextIndex_);
  ring_.push_back(chunk);
  ++nextIndex_;
  newestChunk_ = chunk;
}

void TrackChunkSequencer::EvictOldest() {
  if (ring_.empty()) return;
  evicted_ = ring_.front();
  ring_.erase(ring_.begin());
}

int32_t TrackChunkSequencer::GetFirstIndex() const { return nextIndex_ - static_cast<int32_t>(ring_.size()); }

TrackChunk* TrackChunkSequencer::GetChunk(int32_t index) const {
  const int64_t offset = static_cast<int64_t>(index) - GetFirstIndex();
  if (offset >= 0 && offset < static_cast<int64_t>(ring_.size())) return ring_[static_cast<size_t>(offset)];
  return evicted_ != nullptr && index == GetFirstIndex() - 1 ? evicted_ : nullptr;
}

bool TrackChunkSequencer::IsLive(const TrackChunk* chunk) const {
  return chunk != nullptr && (chunk == evicted_ || std::find(ring_.begin(), ring_.end(), chunk) != ring_.end());
}

TrackChunk* TrackChunkSequencer::GetOldestChunk() const { return ring_.empty() ? nullptr : ring_.front(); }

TrackChunk* TrackChunkSequencer::GetRingChunk(size_t position) const {
  return position < ring_.size() ? ring_[position] : nullptr;
}

BackgroundChunk* TrackChunkSequencer::GetRingBackground(size_t position) const {
  return position < backgrounds_.size() ? backgrounds_[position] : nullptr;
}

int32_t TrackChunkSequencer::GetOldestBackgroundKind() const {
  return backgrounds_.empty() ? -1 : static_cast<int32_t>(backgrounds_.front()->GetBackgroundType());
}

ChunkLane* TrackChunkSequencer::GetLane(int32_t chunkIndex, int32_t slot) const {
  if (!active_) return nullptr;
  const TrackChunk* chunk = GetChunk(chunkIndex);
  return chunk != nullptr ? chunk->GetLane(slot) : nullptr;
}

int32_t TrackChunkSequencer::FindLaneSegment(int32_t chunkIndex, int32_t slot, const Vec3& position) const {
  const TrackChunk* chunk = active_ ? GetChunk(chunkIndex) : nullptr;
  const ChunkLane* lane = chunk != nullptr ? chunk->GetUsableLane(slot) : nullptr;
  if (lane == nullptr) return -1;
  // Lane paths are relative to the chunk.
  const Vec3 local = Quaternion::Rotate(Quaternion::Conjugate(chunk->GetRotation()), position - chunk->GetPosition());
  int32_t segment = -1;
  float t = 0.0f;
  lane->GetPath()->FindClosestPoint(local, &segment, &t);
  return segment;
}

const std::vector<orlet::DataEntity*>& TrackChunkSequencer::GetSpawnSpots(const RacerEntity* racer) const {
  static const std::vector<orlet::DataEntity*> kNone;
  const TrackChunk* chunk = racer != nullptr ? GetChunk(racer->GetTrackPosition().chunk) : nullptr;
  return chunk != nullptr ? chunk->GetSpawnSpots() : kNone;
}

orlet::DataEntity* TrackChunkSequencer::GetAiInputDef(uint32_t value) const {
  if (aiTable_.empty()) return nullptr;
  for (orlet::DataEntity* entry : aiTable_) {
    const LevelDesignAI* ai = kovo::TypeCast<LevelDesignAI>(entry);
    if (ai != nullptr && ai->GetChunkNumber() > value) return ai->GetInputDefRef();
  }
  const LevelDesignAI* last = kovo::TypeCast<LevelDesignAI>(aiTable_.back());
  return last != nullptr ? last->GetInputDefRef() : nullptr;
}

void TrackChunkSequencer::AddDebugChunk(TrackChunk* chunk) {
  if (chunk == nullptr) return;
  if (!chunk->IsUsedInGame()) {
    chunk->SetEnabled(true);
    chunk->SetHeld();
    chunk->SetEnabled(false);
    chunk->SetVisible(false);
  }
  debugChunks_.push_back(chunk);
}

void TrackChunkSequencer::HideAll() {
  if (evictedBackground_ != nullptr) Switch(evictedBackground_, false, false);
  for (auto& [kind, shapes] : Backgrounds()) {
    for (auto& [shape, list] : shapes) {
      for (BackgroundChunk* background : list) Switch(background, false, false);
    }
  }
  for (BackgroundChunk* background : SpareBackgrounds()) Switch(background, false, false);
  for (auto& [type, intentions] : ChunkRegistry()) {
    for (auto& [intention, chunks] : intentions) {
      for (TrackChunk* chunk : chunks) Switch(chunk, false, false);
    }
  }
  const auto hideSpecial = [](const TrackChunk* chunk) {
    if (chunk != nullptr) Switch(kovo::TypeCast<GameEntity>(chunk->GetSpecialBackground()), false, false);
  };
  for (const TrackChunk* chunk : ring_) hideSpecial(chunk);
  hideSpecial(evicted_);
  // The traffic spawned on the chunks drives on them: it goes with the road.
  if (RaceManagerLink* race = RaceManagerLink::Get()) race->HideTraffic();
}

void TrackChunkSequencer::ForgetChunk(const TrackChunk* chunk) {
  // The slot stays (empty) so that the global indices of the later chunks keep their meaning.
  for (TrackChunk*& entry : ring_) {
    if (entry == chunk) entry = nullptr;
  }
  if (evicted_ == chunk) evicted_ = nullptr;
  if (newestChunk_ == chunk) newestChunk_ = nullptr;
  if (forcedNext_ == chunk) forcedNext_ = nullptr;
  if (trafficChunk_ == chunk) trafficChunk_ = nullptr;
  debugChunks_.erase(std::remove(debugChunks_.begin(), debugChunks_.end(), chunk), debugChunks_.end());
}

void TrackChunkSequencer::ForgetBackground(const BackgroundChunk* background) {
  backgrounds_.erase(std::remove(backgrounds_.begin(), backgrounds_.end(), background), backgrounds_.end());
  if (evictedBackground_ == background) evictedBackground_ = nullptr;
  if (newestBackground_ == background) newestBackground_ = nullptr;
  if (forcedNextBackground_ == background) forcedNextBackground_ = nullptr;
}
