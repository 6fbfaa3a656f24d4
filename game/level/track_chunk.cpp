/*
 * Holds one piece of track with its lanes, cars, obstacles, movies and spawn spots. Init registers
 * it with the sequencer, and Start resolves the record's references into per-tier lists, list 0
 * being the common one. SetHeld parks the contents switched off and builds the lane paths that
 * lane searches and stunt lists depend on. Moving or turning the chunk carries the contents along,
 * while enabling and showing affect only the tier in use and, if the record asks for them, the
 * common entities. Movie tracks may point at spawned copies and must return to the originals
 * before those are destroyed.
 */
#include "game/level/track_chunk.h"

#include <algorithm>
#include <string>

#include "engine/ext/spline_path.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/collision_entity.h"
#include "game/level/world_entities.h"
#include "libs/orlet/movie.h"
#include "game/level/game_level.h"
#include "game/level/path_rail_cameras.h"
#include "game/level/racer_entity.h"
#include "game/level/stunt_initiator.h"
#include "engine/scene/model.h"
#include "engine/video/painter.h"
#include "engine/video/render_state.h"
#include "engine/scene/node.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"
#include "libs/orlet/path.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// A borrowed pointer: nothing here deletes it, so whoever sets it must replace or clear it before
// the source goes away.
MissionTierSource* g_tierSource = nullptr;

// The array index is the lane slot, so the order must not change: slot 0 is the boss lane, slot 4
// the central one. kLaneColours follows the same order.
constexpr const char* kLaneNames[TrackChunk::kLaneSlots] = {"BossLane", "Left3Lane", "Left2Lane",  "LeftLane",
                                                            "CentralLane", "RightLane", "Right2Lane", "Right3Lane"};

// Gives null for an empty path and also when there is no database, so callers have to accept null.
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
    // The list size counts unresolved paths too, so readers test each entry instead of relying on
    // the size.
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
    // Unlike in a path list, refused entries are dropped and later ones close up: with the second
    // of three refused, the third lands at index 1.
    if (entry != nullptr && keep(*entry)) out.push_back(entry);
  }
}

// The record classes of the entities the chunk switches on and off with itself.
constexpr const char* kSwitchableClasses[] = {"Unbreakable", "deco", "StuntInitiator", "trigger", "Collision"};

// Goes by the record's class name, not the C++ type, so a new record class joins the switching
// only once it is named in the list above.
bool IsSwitchable(const GameEntity& entity) {
  const kovo::String name = entity.GetClassName();
  for (const char* kind : kSwitchableClasses) {
    if (name == kovo::String(kind)) return true;
  }
  return false;
}

// Held entities start out switched off, unlisted and hidden until the chunk shows them.
void SwitchOff(GameEntity& entity) {
  entity.SetEnabled(false);
  entity.SetRenderEnabled(false);
  entity.SetUpdateEnabled(false);
  entity.SetVisible(false);
}

PlayerDamager* DamagerOf(GameEntity* entity) {
  if (Unbreakable* solid = kovo::TypeCast<Unbreakable>(entity)) return solid->GetPlayerDamager();
  if (Collision* collision = kovo::TypeCast<Collision>(entity)) return collision->GetPlayerDamager();
  return nullptr;
}

void ResetDamager(GameEntity* entity) {
  if (PlayerDamager* damager = DamagerOf(entity)) damager->SetDamaging(false, false);
}

// Does nothing for an entity that is not auto-activated or when no level is current, so callers
// need not check either case.
void LeaveAutoActivated(GameEntity* entity) {
  AutoActivatedEntity* listed = kovo::TypeCast<AutoActivatedEntity>(entity);
  GameLevel* level = GameLevel::GetCurrent();
  if (listed != nullptr && level != nullptr) level->RemoveAutoActivated(listed);
}

// Obstacles place their bodies through their own setter; other entities take the plain one.
void PlaceEntity(orlet::DataEntity* entry, const Vec3& position, const Quaternion& rotation) {
  // The plain orlet::Entity case has to stay last: it would also catch the more specific classes
  // and bypass their own setters.
  if (Unbreakable* solid = kovo::TypeCast<Unbreakable>(entry)) {
    solid->SetPositionRotation(position, rotation);
  } else if (CameraRailEntity* rail = kovo::TypeCast<CameraRailEntity>(entry)) {
    // Camera rails and paths carry their points along.
    rail->MoveTo(position, rotation);
  } else if (CameraPathEntity* path = kovo::TypeCast<CameraPathEntity>(entry)) {
    path->MoveTo(position, rotation);
  } else if (orlet::Entity* entity = kovo::TypeCast<orlet::Entity>(entry)) {
    entity->SetPositionRotation(position, rotation);
  }
}

// The number at the end of a tier name ("Tier 3", "T3"); 0 without one.
int32_t TierOfName(const kovo::String& name) {
  const std::string text = name.ToStdString();
  // Walks back over the trailing digits, then reads them forwards: for "Tier 12" it stops at the 1
  // and builds 1, then 12.
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  int32_t tier = 0;
  // The cap is tested before each digit, so at most four significant digits are taken and the
  // value cannot overflow: "T12345" gives 1234.
  for (size_t i = start; i < text.size() && tier < 1000; ++i) tier = tier * 10 + (text[i] - '0');
  return tier;
}

}  // namespace

MissionTierSource* MissionTierSource::Get() { return g_tierSource; }
void MissionTierSource::Set(MissionTierSource* source) { g_tierSource = source; }

TrackChunk::~TrackChunk() {
  DestroySpawnedCopies();
  // Only a chunk that registered itself is unregistered, but the active sequencer is told in
  // either case, so that it keeps no pointer to a destroyed chunk.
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
  // The registered_ flag keeps a second Init from registering the chunk twice and tells the
  // destructor whether there is a registration to undo.
  if (usedInGame_ && !registered_) {
    TrackChunkSequencer::RegisterChunk(this);
    registered_ = true;
  }
}

void TrackChunk::Start() {
  Unbreakable::Start();
  // List 0 holds the entities themselves, while the higher lists hold ChunkEntity placeholders
  // that point to them. GetTierEntity hides the difference.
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
    // Only z is taken from the chunk. A lane at (10, 2, 7) on a chunk at z 50 moves to (10, 2,
    // 50).
    lane->SetPosition({lanePosition.x, lanePosition.y, position.z});
    lane->SetLaneSlot(slot);
  }
  // Car list 0 is filled twice, first from plain paths and then from the placeholders of
  // CarEntities_Tier0, so it can mix both kinds. GetTierCar tells them apart entry by entry.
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
  if (const orlet::Param* movies = FindParam(kovo::String("Movies"))) {
    orlet::Database* database = orlet::Database::GetInstance();
    for (uint32_t i = 0; i < movies->GetCount() && database != nullptr; ++i) {
      orlet::Path path;
      if (!GetParamPath(kovo::String("Movies"), path, i) || path.IsEmpty()) continue;
      if (orlet::Movie* movie = database->FindMovieByPath(path)) movies_.push_back(movie);
    }
  }
  scripts_ = MakeEntityScripts(this);
  ReadPathList(*this, "policeCarMarkers", policeMarkers_);
  GetParamUInt("ChunkShape", chunkShape_);
}

void TrackChunk::BuildLanePaths() {
  std::vector<ChunkLane*> done;
  for (int32_t slot = 0; slot < kLaneSlots; ++slot) {
    ChunkLane* lane = lanes_[static_cast<size_t>(slot)];
    // Several slots may name the same lane. Its path is built once, for the lowest of those slots.
    if (lane == nullptr || std::find(done.begin(), done.end(), lane) != done.end()) continue;
    lane->BuildPath(GetPosition(), slot, chunkShape_);
    done.push_back(lane);
  }
}

ChunkLane* TrackChunk::GetLane(int32_t slot) const {
  return slot >= 0 && slot < kLaneSlots ? lanes_[static_cast<size_t>(slot)] : nullptr;
}

// A lane without a path is treated as absent, which is why BuildLanePaths has to come before any
// lane search.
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
  // Slots below 5 look upwards first, the others downwards, and the opposite side is tried only if
  // that finds nothing. For an unusable slot 3 the order is 4, 5, 6, 7, then 2, 1, 0; for slot 6
  // it is 5 down to 0, then 7.
  const int32_t step = slot < 5 ? 1 : -1;
  const int32_t found = search(start + step, step);
  return found >= 0 ? found : search(start - step, -step);
}

int32_t TrackChunk::FindNearestLane(const Vec3& worldPosition, int32_t* segment, float* t, int32_t excludedSlot) const {
  // Lane paths are in chunk space, so the chunk's position and rotation are undone first. For an
  // unrotated chunk at (100, 0, 0), the world point (130, 0, 2) becomes (30, 0, 2).
  const Vec3 local = Quaternion::Rotate(Quaternion::Inverse(GetRotation()), worldPosition - GetPosition());
  int32_t best = -1;
  float bestDistance = kovo::ext::SplinePath::kNoDistance;
  int32_t bestSegment = 0;
  float bestT = 0.0f;
  // The boss lane in slot 0 is never a candidate. On equal distances the lower slot stays, as only
  // a strictly smaller distance replaces the best.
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
  // The outputs are written only on success; after a result of -1 they still hold whatever the
  // caller put there.
  if (best >= 0) {
    if (segment != nullptr) *segment = bestSegment;
    if (t != nullptr) *t = bestT;
  }
  return best;
}

int32_t TrackChunk::GetRequestedTier() {
  int32_t tier = 0;
  MissionTierSource* source = MissionTierSource::Get();
  // The mission's tier wins. The level's default is read only when there is no source or it
  // reports no tier: "Tier 2" gives 2, a name without a final number gives 0.
  if (source != nullptr && source->GetCurrentTier(&tier)) return tier;
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? TierOfName(level->GetDefaultTier()) : 0;
}

// A request of 0 or less selects the common list. A requested tier that is empty or beyond the
// lists gives way to the highest filled one: with only tiers 1 and 2 filled, a request for 3 gives
// 2. This can also lead upwards: with only tier 2 filled, a request for 1 gives 2.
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

// Decided from the car lists alone, so the cars and the entities of one chunk can be on different
// tiers.
int32_t TrackChunk::GetCarTier() const { return UsedTier(carTiers_); }

GameEntity* TrackChunk::GetTierEntity(int32_t index, int32_t tier) const {
  if (tier < 0 || tier >= kTiers || index < 0) return nullptr;
  const std::vector<orlet::DataEntity*>& list = entityTiers_[static_cast<size_t>(tier)];
  if (static_cast<size_t>(index) >= list.size()) return nullptr;
  orlet::DataEntity* entry = list[static_cast<size_t>(index)];
  // An entry that is unresolved or not a GameEntity gives null but keeps its index, so loops run
  // to the list's size and skip nulls.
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

void TrackChunk::SetHeld() {
  // Contents are switched off only on the change to held. The lane paths, stunt lists and central
  // length below are rebuilt on every call, so they follow the chunk's present position.
  if (!IsHeld()) {
    Unbreakable::SetHeld();
    // The chunk is not auto-activated: the sequencer shows and hides it, and its road is drawn
    // whenever it is shown.
    SetRenderEnabled(true);
    for (int32_t tier = 0; tier < kTiers; ++tier) {
      for (size_t i = 0; i < entityTiers_[static_cast<size_t>(tier)].size(); ++i) {
        GameEntity* entity = GetTierEntity(static_cast<int32_t>(i), tier);
        if (entity == nullptr) continue;
        entity->SetHeld();
        SwitchOff(*entity);
      }
      for (size_t i = 0; i < carTiers_[static_cast<size_t>(tier)].size(); ++i) {
        GameEntity* car = kovo::TypeCast<GameEntity>(GetTierCar(static_cast<int32_t>(i), tier));
        if (car == nullptr) continue;
        car->SetHeld();
        SwitchOff(*car);
      }
    }
    // Reaches what the loops above miss: the sons of placeholders, the spawn spots and the police
    // markers. These are switched off without being marked held.
    for (orlet::DataEntity* entry : CarriedEntities()) {
      GameEntity* entity = kovo::TypeCast<GameEntity>(entry);
      if (entity != nullptr && IsSwitchable(*entity)) SwitchOff(*entity);
    }
  }
  // The order matters: stunts are assigned by projecting them onto lane paths, so the paths must
  // exist first. The central length reads the same paths and stays 0 without a usable central
  // lane.
  BuildLanePaths();
  FillLaneStunts();
  centralLaneLength_ = 0.0f;
  if (const ChunkLane* central = GetUsableLane(kCentralLane)) {
    for (float length : central->GetPath()->GetSegmentLengths()) centralLaneLength_ += length;
  }
}

void TrackChunk::ClearHeld() {
  if (!IsHeld()) return;
  Unbreakable::ClearHeld();
  ClearLaneStunts();
  for (int32_t tier = 0; tier < kTiers; ++tier) {
    for (size_t i = 0; i < entityTiers_[static_cast<size_t>(tier)].size(); ++i) {
      if (GameEntity* entity = GetTierEntity(static_cast<int32_t>(i), tier)) entity->ClearHeld();
    }
    for (size_t i = 0; i < carTiers_[static_cast<size_t>(tier)].size(); ++i) {
      if (GameEntity* car = kovo::TypeCast<GameEntity>(GetTierCar(static_cast<int32_t>(i), tier))) car->ClearHeld();
    }
  }
}

void TrackChunk::ClearLaneStunts() {
  for (auto& tiers : laneStunts_) {
    for (std::vector<StuntInitiator*>& list : tiers) list.clear();
  }
}

void TrackChunk::FillLaneStunts() {
  // Emptied first: a chunk held again without being cleared must not list its initiators twice.
  ClearLaneStunts();
  for (int32_t tier = 0; tier < kTiers; ++tier) {
    for (size_t i = 0; i < entityTiers_[static_cast<size_t>(tier)].size(); ++i) {
      StuntInitiator* stunt = kovo::TypeCast<StuntInitiator>(GetTierEntity(static_cast<int32_t>(i), tier));
      if (stunt == nullptr) continue;
      // The stunt's position picks its lane, and one that matches no usable lane is left out of
      // the lists. The boss slot stays empty, because FindNearestLane passes over it.
      const int32_t slot = FindNearestLane(stunt->GetPosition(), nullptr, nullptr);
      if (slot >= 0) laneStunts_[static_cast<size_t>(slot)][static_cast<size_t>(tier)].push_back(stunt);
    }
  }
  for (auto& tiers : laneStunts_) {
    if (useCommonEntities_) {
      // Copying the common stunts into each higher tier lets one lookup serve the whole tier. The
      // sort has to follow, since appending breaks the order: a tier with x 10 and 40 plus a
      // common 25 ends as 10, 25, 40.
      for (int32_t tier = 1; tier < kTiers; ++tier) {
        tiers[static_cast<size_t>(tier)].insert(tiers[static_cast<size_t>(tier)].end(), tiers[0].begin(), tiers[0].end());
      }
    }
    for (std::vector<StuntInitiator*>& list : tiers) {
      // Positions are read now, so the order reflects where the initiators stand at this moment.
      // Entries with equal x keep their list order, the tier's own before the common ones.
      std::stable_sort(list.begin(), list.end(), [](const StuntInitiator* a, const StuntInitiator* b) {
        return a->GetPosition().x < b->GetPosition().x;
      });
    }
  }
}

const std::vector<StuntInitiator*>& TrackChunk::GetLaneStunts(int32_t slot, int32_t tier) const {
  // Static, so that the reference returned for a bad slot or tier outlives the call. A reference
  // to a real list stays bound to the chunk, and its content changes with SetHeld and ClearHeld.
  static const std::vector<StuntInitiator*> kNone;
  if (slot < 0 || slot >= kLaneSlots || tier < 0 || tier >= kTiers) return kNone;
  return laneStunts_[static_cast<size_t>(slot)][static_cast<size_t>(tier)];
}

const std::vector<StuntInitiator*>& TrackChunk::GetLaneStunts(int32_t slot) const {
  return GetLaneStunts(slot, GetEntityTier());
}

Vec3 TrackChunk::GetEndPosition() const {
  kovo::scene::Model* model = GetModel();
  const kovo::scene::Node* end = model != nullptr ? model->FindNode(kovo::String("end")) : nullptr;
  // Without a model or an "end" node, the chunk starts and ends at the same point. Otherwise the
  // node's offset is turned with the chunk and added: unrotated, a chunk at x 100 with the node at
  // x 40 ends at 140.
  if (end == nullptr) return GetPosition();
  return GetPosition() + Quaternion::Rotate(GetRotation(), end->GetPosition());
}

// Each entity is listed once, even if several tiers share it. SetPosition and SetRotation apply a
// relative change to each entry, so a duplicate would be moved twice: a shift of 100 would become
// 200.
std::vector<orlet::DataEntity*> TrackChunk::CarriedEntities() const {
  std::vector<orlet::DataEntity*> carried;
  const auto add = [&carried](orlet::DataEntity* entry) {
    if (entry != nullptr && std::find(carried.begin(), carried.end(), entry) == carried.end()) carried.push_back(entry);
  };
  for (int32_t tier = 0; tier < kTiers; ++tier) {
    for (size_t i = 0; i < entityTiers_[static_cast<size_t>(tier)].size(); ++i) {
      add(GetTierEntity(static_cast<int32_t>(i), tier));
      if (tier == 0) continue;
      if (const ChunkEntity* placeholder = kovo::TypeCast<ChunkEntity>(entityTiers_[static_cast<size_t>(tier)][i])) {
        for (size_t son = 0; son < placeholder->GetSonCount(); ++son) add(placeholder->GetSon(son));
      }
    }
    for (size_t i = 0; i < carTiers_[static_cast<size_t>(tier)].size(); ++i) add(GetTierCar(static_cast<int32_t>(i), tier));
  }
  for (orlet::DataEntity* spot : spawnSpots_) add(spot);
  for (orlet::DataEntity* marker : policeMarkers_) add(marker);
  return carried;
}

void TrackChunk::SetPosition(const Vec3& position) {
  const Vec3 old = GetPosition();
  Unbreakable::SetPosition(position);
  // Measured from where the base class really put the chunk, not from the argument, so the
  // contents keep their offsets. A chunk going from x 0 to 300 takes an entity at 12 to 312.
  const Vec3 delta = GetPosition() - old;
  std::vector<ChunkLane*> lanes;
  for (ChunkLane* lane : lanes_) {
    if (lane == nullptr || std::find(lanes.begin(), lanes.end(), lane) != lanes.end()) continue;
    lanes.push_back(lane);
    lane->SetPosition(lane->GetPosition() + delta);
  }
  // Every tier moves, so that a later mission of another tier finds its entities on the chunk.
  for (orlet::DataEntity* entry : CarriedEntities()) {
    if (const orlet::Entity* entity = kovo::TypeCast<orlet::Entity>(entry)) {
      PlaceEntity(entry, entity->GetPosition() + delta, entity->GetRotation());
    }
  }
  for (orlet::Movie* movie : movies_) movie->SetOrigin(movie->GetOriginPosition() + delta, movie->GetOriginRotation());
}

void TrackChunk::SetRotation(const Quaternion& rotation) {
  // Only the change in rotation: from 30 to 90 degrees about one axis the turn is 60. It must be
  // computed before the chunk itself is rotated, as GetRotation would then return the new value
  // and the turn would come out as none.
  const Quaternion turn = Quaternion::Multiply(rotation, Quaternion::Inverse(GetRotation()));
  const Vec3 centre = GetPosition();
  Unbreakable::SetPositionRotation(centre, rotation);
  // Swings an entity's offset around the chunk's centre and turns the entity by the same amount.
  // Half a turn about y takes the offset (10, 0, 0) to (-10, 0, 0).
  const auto turned = [&](const orlet::Entity& entity, Vec3* position, Quaternion* newRotation) {
    *position = centre + Quaternion::Rotate(turn, entity.GetPosition() - centre);
    *newRotation = Quaternion::Multiply(turn, entity.GetRotation());
  };
  std::vector<ChunkLane*> lanes;
  for (ChunkLane* lane : lanes_) {
    if (lane == nullptr || std::find(lanes.begin(), lanes.end(), lane) != lanes.end()) continue;
    lanes.push_back(lane);
    Vec3 position;
    Quaternion laneRotation;
    turned(*lane, &position, &laneRotation);
    lane->SetPositionRotation(position, laneRotation);
  }
  for (orlet::DataEntity* entry : CarriedEntities()) {
    const orlet::Entity* entity = kovo::TypeCast<orlet::Entity>(entry);
    if (entity == nullptr) continue;
    Vec3 position;
    Quaternion entityRotation;
    turned(*entity, &position, &entityRotation);
    PlaceEntity(entry, position, entityRotation);
  }
  for (orlet::Movie* movie : movies_) {
    movie->SetOrigin(centre + Quaternion::Rotate(turn, movie->GetOriginPosition() - centre),
                     Quaternion::Multiply(turn, movie->GetOriginRotation()));
  }
}

// With common set, gives list 0, or nothing if the record did not ask for common entities;
// otherwise the tier in use with its placeholders' sons. When the tier in use is 0, both calls can
// return the same entities. The car lists are not consulted.
std::vector<GameEntity*> TrackChunk::SwitchedEntities(bool common) const {
  std::vector<GameEntity*> switched;
  const auto add = [&switched](orlet::DataEntity* entry) {
    GameEntity* entity = kovo::TypeCast<GameEntity>(entry);
    if (entity != nullptr && std::find(switched.begin(), switched.end(), entity) == switched.end()) {
      switched.push_back(entity);
    }
  };
  if (common) {
    if (!useCommonEntities_) return switched;
    for (size_t i = 0; i < entityTiers_[0].size(); ++i) add(GetTierEntity(static_cast<int32_t>(i), 0));
    return switched;
  }
  const int32_t tier = GetEntityTier();
  for (size_t i = 0; i < entityTiers_[static_cast<size_t>(tier)].size(); ++i) {
    add(GetTierEntity(static_cast<int32_t>(i), tier));
    if (tier == 0) continue;
    if (const ChunkEntity* placeholder = kovo::TypeCast<ChunkEntity>(entityTiers_[static_cast<size_t>(tier)][i])) {
      for (size_t son = 0; son < placeholder->GetSonCount(); ++son) add(placeholder->GetSon(son));
    }
  }
  return switched;
}

void TrackChunk::SetEnabled(bool enabled) {
  // With background collision on, the call goes past Unbreakable, so that enabling the chunk does
  // not bring its body back.
  if (backgroundCollision_) {
    GameEntity::SetEnabled(enabled);
  } else {
    Unbreakable::SetEnabled(enabled);
  }
  for (orlet::Movie* movie : movies_) {
    if (!enabled && movie->GetClock().playing != 0) movie->SetControlling(false);
    for (uint32_t track = 0; track < movie->GetEntityTrackCount(); ++track) {
      if (orlet::Entity* entity = movie->GetEntityTrackEntity(track)) entity->SetEnabled(enabled);
    }
  }
  // Comes after the loop above, so the tracks' present targets are switched first and the tracks
  // repointed second: to the copies on enabling, back to the originals on disabling.
  RedirectMovieTracks(enabled);
  // The spawned copies are switched by the spawning code of the sequencer. Common entities
  // switch only while shown; the current tier's always.
  for (bool common : {true, false}) {
    for (GameEntity* entity : SwitchedEntities(common)) {
      // Stands before the filter, so that entities which are hidden or not switchable leave the
      // list as well.
      if (!enabled) LeaveAutoActivated(entity);
      if (!IsSwitchable(*entity) || (common && !entity->HasFlag(FlagVisible))) continue;
      entity->SetUpdateEnabled(enabled);
      entity->SetEnabled(enabled);
      if (enabled) ResetDamager(entity);
    }
  }
  if (!enabled) return;
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  // Enabling a chunk that the active sequencer does not count as live leaves the checkpoints
  // alone.
  if (sequencer != nullptr && sequencer->IsLive(this)) sequencer->PlaceCheckpoints(this);
}

void TrackChunk::SetVisible(bool visible) {
  if (HasFlag(FlagVisible) == visible) return;
  GameEntity::SetVisible(visible);
  if (!visible) {
    // The copies spawned on the chunk go with it: a hidden chunk leaves nothing on the road.
    RedirectMovieTracks(false);
    // The tracks have to let go first, or they would keep pointing at destroyed copies.
    DestroySpawnedCopies();
  }
  for (bool common : {true, false}) {
    for (GameEntity* entity : SwitchedEntities(common)) {
      // DecoInstance entities of the tier in use are shown and hidden here, yet SetEnabled passes
      // over them because their class is not a switchable one.
      const bool shown = IsSwitchable(*entity) || (!common && entity->GetClassName() == "DecoInstance");
      if (!shown) continue;
      entity->SetRenderEnabled(visible);
      entity->SetVisible(visible);
      if (visible) ResetDamager(entity);
    }
  }
  if (visible) return;
  for (orlet::Movie* movie : movies_) {
    if (movie->GetClock().playing != 0) movie->SetControlling(false);
  }
}

void TrackChunk::SetBackgroundCollision(bool on) {
  // Stored even while the chunk is disabled, since the next SetEnabled reads it to decide whether
  // the body is included.
  backgroundCollision_ = on;
  if (!HasFlag(FlagEnabled)) return;
  // Only the body steps aside: the chunk stays enabled, so that clearing the flag brings the
  // body back.
  Unbreakable::SetEnabled(!on);
  if (on) GameEntity::SetEnabled(true);
}

void TrackChunk::RedirectMovieTracks(bool toCopies) {
  for (orlet::Movie* movie : movies_) {
    // Targets are matched by pointer, so repeating a call in the same direction finds nothing left
    // to change. When a track does change, both the original and the copy leave the level's
    // auto-activated list.
    for (const auto& [original, copy] : spawned_) {
      orlet::Entity* from = toCopies ? original : copy;
      orlet::Entity* to = toCopies ? copy : original;
      for (uint32_t track = 0; track < movie->GetEntityTrackCount(); ++track) {
        if (movie->GetEntityTrackEntity(track) != from) continue;
        movie->SetEntityTrackEntity(track, to);
        LeaveAutoActivated(kovo::TypeCast<GameEntity>(original));
        LeaveAutoActivated(kovo::TypeCast<GameEntity>(copy));
      }
    }
  }
}

// Debug drawing.

namespace {

// One colour a slot, boss lane first (0xAARRGGBB).
constexpr uint32_t kLaneColours[TrackChunk::kLaneSlots] = {0xFFFF00FFu, 0xFFFF0000u, 0xFFFF8000u, 0xFFFFFF00u,
                                                          0xFF00FF00u, 0xFF00FFFFu, 0xFF0080FFu, 0xFF0000FFu};

}  // namespace

// White stands for any number that is not a slot.
uint32_t TrackChunk::GetLaneColour(int32_t slot) {
  return slot >= 0 && slot < kLaneSlots ? kLaneColours[slot] : 0xFFFFFFFFu;
}

void TrackChunk::DebugDraw(int32_t mode) {
  (void)mode;
  if (kovo::video::Painter* painter = GetDebugPainter()) DrawLanes(*painter);
}

void TrackChunk::DrawLanes(kovo::video::Painter& painter) const {
  // Lanes show through the road: no culling, no depth test or writes. The painter's material is
  // put back afterwards.
  std::unique_ptr<kovo::video::Material> saved;
  // Without a current material nothing is altered or put back, and the lines are drawn all the
  // same.
  if (const kovo::video::Material* current = painter.GetMaterial()) {
    saved = std::make_unique<kovo::video::Material>(*current);
    kovo::video::Material material = *current;
    for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
      kovo::video::RenderState& state = material.EditRenderState(pass);
      state.SetDepthTest(false);
      state.SetDepthWrite(false);
      state.SetCulling(false);
    }
    painter.SetMaterial(material);
  }
  std::vector<const ChunkLane*> drawn;
  for (int32_t slot = 0; slot < kLaneSlots; ++slot) {
    const ChunkLane* lane = lanes_[static_cast<size_t>(slot)];
    // A lane shared by several slots is drawn once, in the colour of the lowest.
    if (lane == nullptr || std::find(drawn.begin(), drawn.end(), lane) != drawn.end()) continue;
    drawn.push_back(lane);
    const kovo::ext::SplinePath* path = lane->GetPath();
    if (path == nullptr || path->GetPoints().size() < 2) continue;
    const std::vector<Vec3>& points = path->GetPoints();
    kovo::video::PainterVertex previous;
    for (size_t i = 0; i < points.size(); ++i) {
      // Path points are in chunk space; this is the reverse of the conversion in FindNearestLane.
      const Vec3 world = GetPosition() + Quaternion::Rotate(GetRotation(), points[i]);
      kovo::video::PainterVertex vertex;
      vertex.x = world.x;
      vertex.y = world.y;
      vertex.z = world.z;
      vertex.colour = GetLaneColour(slot);
      if (i > 0) painter.DrawLine(previous, vertex);
      previous = vertex;
    }
  }
  if (saved != nullptr) painter.SetMaterial(*saved);
}
