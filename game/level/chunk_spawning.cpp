// What a chunk brings to life when it joins the race: the entities of its current tier with
// their sons, random pickups, traffic cars timed to reach their authored places with the player,
// police cars at its markers and its "OnSpawn" script; and the release of all of it.

#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/ext/spline_path.h"
#include "engine/scene/model.h"
#include "game/app/performance_settings.h"
#include "game/level/breakable.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/collectible.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/race_links.h"
#include "game/level/racer_entity.h"
#include "game/level/script_host.h"
#include "game/level/stunt_initiator.h"
#include "game/level/track_chunk.h"
#include "libs/orlet/database.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// The shares of the random pickup kinds, read once per process on the first random pickup.
struct PickupShares {
  // RandomPickupName lays these shares end to end as bands of the roll. They are 64-bit so that
  // the sum of four 32-bit parameters cannot overflow.
  int64_t nitro = 0;
  int64_t fuel = 0;
  int64_t pulse = 0;
  int64_t rage = 0;
};

// An empty slot means not read yet; ForgetPickupShares empties it, so the next random pickup reads
// the shares again.
std::optional<PickupShares>& SharesSlot() {
  static std::optional<PickupShares> shares;
  return shares;
}

const PickupShares& Shares() {
  std::optional<PickupShares>& shares = SharesSlot();
  if (!shares) {
    // Filled before the level is asked: without a level or its parameters the shares stay 0 and
    // are not read again until ForgetPickupShares.
    shares = PickupShares{};
    GameLevel* level = GameLevel::GetCurrent();
    GameEntity* params = level != nullptr ? level->GetGlobalParams() : nullptr;
    const auto read = [params](const char* key) {
      uint32_t value = 0;
      if (params != nullptr) params->GetParamUInt(kovo::String(key), value);
      return static_cast<int64_t>(value);
    };
    shares->nitro = read("perc_nitro");
    shares->fuel = read("perc_fixit");
    shares->pulse = read("perc_ep");
    shares->rage = read("perc_rage");
  }
  return *shares;
}

// The listing of a spawned entity; without the race's list the track activates it itself.
void Register(GameEntity* entity, int32_t mode) {
  RaceManagerLink* race = RaceManagerLink::Get();
  if (race != nullptr && race->AddEntityRef(entity, mode)) return;
  AutoActivatedEntity* activated = kovo::TypeCast<AutoActivatedEntity>(entity);
  GameLevel* level = GameLevel::GetCurrent();
  if (mode != 1 && activated != nullptr && level != nullptr) level->AddAutoActivated(activated, false);
}

void Unlist(GameEntity* entity) {
  AutoActivatedEntity* activated = kovo::TypeCast<AutoActivatedEntity>(entity);
  GameLevel* level = GameLevel::GetCurrent();
  if (activated != nullptr && level != nullptr) level->RemoveAutoActivated(activated);
}

void DestroyCopy(orlet::Entity* copy) {
  GameEntity* entity = kovo::TypeCast<GameEntity>(copy);
  if (entity != nullptr) {
    entity->SetVisible(false);
    entity->SetEnabled(false);
    entity->SetUpdateEnabled(false);
    entity->SetRenderEnabled(false);
    // Taken off the level's list before the delete, so that the list keeps no pointer to a
    // destroyed entity.
    Unlist(entity);
  }
  delete copy;
}

void Rewind(kovo::scene::Model* model) {
  if (model == nullptr) return;
  if (kovo::scene::AnimationPlayer* player = model->GetPlayer()) {
    player->Rewind();
    player->playing = 1;
  }
}

// The random pickup's definition name for a roll.
const char* RandomPickupName(int32_t roll) {
  // With shares 40, 30, 20 and 5, rolls below 40 give Nitro, below 70 Fuel, below 90 ElectricPulse
  // and below 95 Rage; from 95 on, or with all shares 0, the answer is Nitro.
  const PickupShares& shares = Shares();
  if (roll < shares.nitro) return "Nitro";
  if (roll < shares.nitro + shares.fuel) return "Fuel";
  if (roll < shares.nitro + shares.fuel + shares.pulse) return "ElectricPulse";
  if (roll < shares.nitro + shares.fuel + shares.pulse + shares.rage) return "Rage";
  return "Nitro";
}

CollectibleDef* FindPickupDef(const char* name) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return nullptr;
  CollectibleDef* def = dynamic_cast<CollectibleDef*>(database->FindEntityByName(kovo::String(name)));
  if (def == nullptr) def = dynamic_cast<CollectibleDef*>(database->FindEntityByName(kovo::String("Nitro")));
  return def;
}

CollectibleDef* DefinitionOf(const orlet::DataEntity* entity) {
  const Collectible* collectible = kovo::TypeCast<Collectible>(entity);
  // The definition the pickup already holds wins; an entity without one, or of another type, is
  // looked up through its "Def" path.
  if (collectible != nullptr && collectible->GetDefinition() != nullptr) return collectible->GetDefinition();
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (entity == nullptr || database == nullptr || !entity->GetParamPath(kovo::String("Def"), path)) return nullptr;
  return dynamic_cast<CollectibleDef*>(database->FindEntityByPath(path));
}

// A roll kept per candidate for the whole spawn.
int32_t KeptRoll(std::vector<int32_t>& rolls, size_t number) {
  if (rolls.size() <= number) rolls.resize(number + 1, -1);
  // A chunk can spawn in slices over several calls. A fresh roll per call could switch an entity
  // off in one slice and spawn it in the next, so the first roll stands until ResetSpawnState
  // clears the list.
  if (rolls[number] < 0) rolls[number] = TrackChunkSequencer::RollPercent();
  return rolls[number];
}

}  // namespace

void TrackChunk::ForgetPickupShares() { SharesSlot().reset(); }

void TrackChunk::DestroySpawnedCopies() {
  // Only the copy is deleted; source is the authored entity it was made from, and a later spawn
  // copies that again.
  for (auto& [source, copy] : spawned_) DestroyCopy(copy);
  spawned_.clear();
}

void TrackChunk::ResetSpawnState() {
  // Copies of an earlier spawn go before a new one is made.
  DestroySpawnedCopies();
  spawnedFlag_ = false;
  spawnCompleted_ = false;
  // Traffic cars are not among the copies destroyed above. This state makes the next SpawnTraffic
  // remove them first.
  trafficState_ = kTrafficNone;
  entityRolls_.clear();
  trafficRolls_.clear();
  if (IsHeld()) FillLaneStunts();
}

// Spawns the candidates whose number lies in [first, end) and returns whether the end of the list
// is reached. The tier's entries are numbered from 0 and the common entities go on from there: 5
// entries and 3 common ones take 0 to 7, so the calls (0, 4) and (4, 8) cover them and the second
// returns true. Each call walks the whole list and leaves the slice check to SpawnChunkEntity.
bool TrackChunk::SpawnEntities(float minimumDistance, int32_t first, int32_t end) {
  if (spawnedFlag_) return true;
  const int32_t tier = GetEntityTier();
  const std::vector<orlet::DataEntity*>& entries = entityTiers_[static_cast<size_t>(tier)];
  int64_t number = 0;
  for (size_t i = 0; i < entries.size(); ++i, ++number) {
    GameEntity* entity = GetTierEntity(static_cast<int32_t>(i), tier);
    const ChunkEntity* placeholder = kovo::TypeCast<ChunkEntity>(entries[i]);
    // Tier 0 entries and entries that are no placeholder have no chance of their own and count as
    // 100.
    const float chance = tier == 0 || placeholder == nullptr ? 100.0f : placeholder->GetRandom();
    const int32_t roll = KeptRoll(entityRolls_, i);
    if (entity == nullptr) continue;
    // Stunt initiators spawn whatever they rolled.
    if (static_cast<float>(roll) < chance || kovo::TypeCast<StuntInitiator>(entity) != nullptr) {
      SpawnChunkEntity(entity, minimumDistance, static_cast<int32_t>(number), first, end);
      // Sons share the number and the roll of their placeholder, so they are handled in the same
      // slice or not at all.
      if (tier > 0 && placeholder != nullptr) {
        for (size_t son = 0; son < placeholder->GetSonCount(); ++son) {
          if (GameEntity* sonEntity = kovo::TypeCast<GameEntity>(placeholder->GetSon(son))) {
            SpawnChunkEntity(sonEntity, minimumDistance, static_cast<int32_t>(number), first, end);
          }
        }
      }
    } else {
      // Whatever the slice: the chunk has shown its tier already, and a failed roll must not
      // stand on the road until its slice comes.
      entity->SetUpdateEnabled(false);
      entity->SetRenderEnabled(false);
      entity->SetVisible(false);
      entity->SetEnabled(false);
    }
  }
  // Tier 0 doubles as the common set, which joins another requested tier without a roll; its
  // numbers continue those of the tier.
  if (useCommonEntities_ && GetRequestedTier() != 0) {
    for (size_t i = 0; i < entityTiers_[0].size(); ++i, ++number) {
      if (GameEntity* entity = GetTierEntity(static_cast<int32_t>(i), 0)) {
        SpawnChunkEntity(entity, minimumDistance, static_cast<int32_t>(number), first, end);
      }
    }
  }
  const bool complete = number - 1 < end;
  // Later calls report complete as well, so spawnCompleted_ holds the police cars, the movie
  // tracks and the "OnSpawn" script to one run until ResetSpawnState. They wait for the slice that
  // reaches the end of the list.
  if (complete && !spawnCompleted_) {
    spawnCompleted_ = true;
    SpawnPoliceCars();
    RedirectMovieTracks(true);
    if (ScriptComponent* scripts = GetScriptComponent()) scripts->Start(kovo::String("OnSpawn"));
  }
  return complete;
}

void TrackChunk::SpawnPoliceCars() {
  RaceManagerLink* race = RaceManagerLink::Get();
  const ChunkLane* central = GetUsableLane(kCentralLane);
  if (race == nullptr || policeMarkers_.empty()) return;
  for (orlet::DataEntity* entry : policeMarkers_) {
    const orlet::Entity* marker = kovo::TypeCast<orlet::Entity>(entry);
    // Police cars follow the central lane; a chunk without one places none.
    if (marker == nullptr || central == nullptr || central->GetLaneSlot() != kCentralLane) continue;
    char name[32];
    std::snprintf(name, sizeof(name), "PoliceCar%u", TrackChunkSequencer::SpawnRandom().Next() % 10u);
    const Vec3 local = Quaternion::Rotate(Quaternion::Conjugate(GetRotation()), marker->GetPosition() - GetPosition());
    int32_t segment = 0;
    float t = 0.0f;
    central->GetPath()->FindClosestPoint(local, &segment, &t);
    Quaternion pathRotation;
    central->GetPath()->GetRotation(&pathRotation, segment, t);
    Vec3 angles;
    // The car stands at the marker but faces the way the lane runs there, not the way the marker
    // is turned.
    Quaternion::ToEuler(pathRotation, &angles.x, &angles.y, &angles.z);
    RacerEntity* car = race->SpawnAIRacer("CarDef_PoliceCar", "CarVisual_PoliceCar", name, chunkIndex_,
                                          marker->GetPosition(), angles);
    if (car == nullptr) continue;
    car->GetTrackPosition().chunk = chunkIndex_;
    car->GetTrackPosition().lane = kCentralLane;
    car->GetTrackPosition().segment = segment;
    car->GetTrackPosition().t = t;
  }
}

bool TrackChunk::IsNearStart(const orlet::Entity& entity, float minimumDistance) const {
  if (chunkIndex_ != 0) return false;
  int32_t segment = 0;
  float t = 0.0f;
  const int32_t slot = FindNearestLane(entity.GetPosition(), &segment, &t);
  // An entity without a lane near it counts as far enough.
  const ChunkLane* lane = slot >= 0 ? GetUsableLane(slot) : nullptr;
  return lane != nullptr && lane->GetDistanceAt(segment, t) < minimumDistance;
}

// Brings one entity to life if its number is in the slice and it is not too near the start. The
// class name picks the way: breakables and collectibles are copied and the copy is listed,
// unbreakables are listed themselves, and decos only have their animation restarted. Other kinds
// are left as they are.
void TrackChunk::SpawnChunkEntity(GameEntity* entity, float minimumDistance, int32_t number, int32_t first, int32_t end) {
  if (entity == nullptr || number < first || number >= end) return;
  if (IsNearStart(*entity, minimumDistance)) return;
  const kovo::String kind = entity->GetClassName();
  RaceManagerLink* race = RaceManagerLink::Get();
  if (kind == "Breakable") {
    if (!GetLevelSettings().breakables) return;
    auto* copy = new Breakable(entity->GetRecordClass());
    copy->SetTemplate(false);
    copy->CloneFrom(*entity);
    // From here the chunk owns the copy, and DestroySpawnedCopies deletes it.
    spawned_.emplace_back(entity, copy);
    Register(copy, 2);
  } else if (kind == "Collectible") {
    // Asked with the template's name, which the copy also receives through SetTemplateName below,
    // so a pickup the race counts as used is not spawned again.
    if (race != nullptr && race->IsCollectibleUsed(entity->GetName())) return;
    CollectibleDef* definition = DefinitionOf(entity);
    if (definition == nullptr) return;
    auto* copy = new Collectible(entity->GetRecordClass());
    if (definition->GetKind() != CollectibleDef::kRandom) {
      copy->CloneFrom(*entity);
      copy->SetDefinition(definition);
    } else {
      // A random pickup is not cloned. It gets the rolled definition first, then runs Init and
      // Start, and is put where the template stands.
      CollectibleDef* chosen = FindPickupDef(RandomPickupName(TrackChunkSequencer::RollPercent()));
      if (chosen == nullptr) {
        // Not in spawned_ yet, so nothing else would free it.
        delete copy;
        return;
      }
      copy->SetDefinition(chosen);
      copy->Init();
      copy->Start();
      copy->SetPositionRotation(entity->GetPosition(), entity->GetRotation());
    }
    copy->SetHeld();
    // Cloning shares the parameters only: the copy plays what the level bound to its template.
    if (!entity->GetAnimationName().IsEmpty()) copy->SetAnimation(entity->GetAnimationName(), entity->GetAnimationParams());
    copy->SetTemplateName(entity->GetName());
    spawned_.emplace_back(entity, copy);
    Register(copy, 2);
  } else if (kind == "Unbreakable") {
    Unbreakable* solid = kovo::TypeCast<Unbreakable>(entity);
    if (solid == nullptr || solid->IsHidden()) return;
    Rewind(solid->GetModel());
    // The authored entity itself is listed, not a copy; ReleaseSpawned takes it off the level's
    // list and does not delete it.
    Register(entity, 0);
  } else if (kind == "deco") {
    Deco* deco = kovo::TypeCast<Deco>(entity);
    kovo::scene::Model* model = deco != nullptr ? deco->GetModel() : nullptr;
    if (model == nullptr) return;
    if (model->GetAnimation() != nullptr) model->SetAnimation(model->GetAnimation(), 100);
    Rewind(model);
  }
}

// Creates the traffic cars whose number lies in [first, end) and returns whether the end of the
// list is reached. trafficState_ goes from none, possibly through partial, to done, and from then
// on calls return at once until ResetSpawnState.
bool TrackChunk::SpawnTraffic(float minimumDistance, int32_t first, int32_t end) {
  if (trafficState_ == kTrafficDone) return true;
  RaceManagerLink* race = RaceManagerLink::Get();
  // Limited to the state before the first slice: in a later one it would remove the cars the
  // earlier slices made.
  if (trafficState_ == kTrafficNone && race != nullptr) race->RemoveTrafficOfChunk(chunkIndex_);
  const int32_t tier = GetCarTier();
  const std::vector<orlet::DataEntity*>& entries = carTiers_[static_cast<size_t>(tier)];
  TrafficLink* traffic = TrafficLink::Get();
  RacerEntity* player = race != nullptr ? race->GetPlayerRacer() : nullptr;
  TrackPosition from;
  if (player != nullptr) from = player->GetTrackPosition();
  // A race's first chunks spawn before the player's car is placed on the track: it stands at the
  // track's start, and their traffic is timed from there (else none of it would be kept).
  if (player != nullptr && from.chunk < 0) {
    from.chunk = 0;
    from.lane = kCentralLane;
    from.segment = 0;
    from.t = 0.0f;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const int64_t number = static_cast<int64_t>(i);
    // Unlike in SpawnEntities, entries outside the slice are not rolled, as a car not created yet
    // needs no switching off.
    if (number < first || number >= end) continue;
    const ChunkCarEntity* placeholder = kovo::TypeCast<ChunkCarEntity>(entries[i]);
    const float chance = tier == 0 || placeholder == nullptr ? 100.0f : placeholder->GetRandom();
    const int32_t roll = KeptRoll(trafficRolls_, i);
    const orlet::Entity* slot = kovo::TypeCast<orlet::Entity>(GetTierCar(static_cast<int32_t>(i), tier));
    if (static_cast<float>(roll) > chance || slot == nullptr || traffic == nullptr) continue;
    SpawnTrafficCar(*traffic, *slot, from, player, minimumDistance);
  }
  // Signed arithmetic lets an empty list give -1 and be complete at once; the unsigned size would
  // wrap.
  const bool complete = static_cast<int64_t>(entries.size()) - 1 < end;
  trafficState_ = complete ? kTrafficDone : kTrafficPartial;
  return complete;
}

// Returns the seconds the player needs to cover distance and, through carSpeed, the traffic car's
// speed; SpawnTrafficCar multiplies the two to find how far back the car starts. In the plain
// timing a distance of 300 m at 108 km/h takes 300 / 30 = 10 s, so a car at 15 m/s starts 150 m
// back.
float TrackChunk::TimeToReach(TrafficLink& traffic, const GameEntity& car, const RacerEntity* player, float distance,
                              float* carSpeed) {
  RaceManagerLink* race = RaceManagerLink::Get();
  float reference = 0.0f;
  if (player != nullptr) {
    // Dividing by 3.6 turns km/h into m/s. Taking the larger speed keeps a player who is slow at
    // the moment from making the time huge.
    reference = std::max(player->GetSpeed(), player->GetBaseSpeed()) / 3.6f;
    *carSpeed = traffic.GetSpeed(&car);
  } else {
    reference = (race != nullptr ? race->GetSelectedCarTopSpeed() : 0.0f) / 3.6f;
    *carSpeed = traffic.HasOwnSpeed(&car) ? traffic.GetSpeed(&car) : reference * traffic.GetSpeedFactor(&car);
  }
  // Standing or without a speed the car stays where it was authored.
  if (!(reference > 0.0f) || !std::isfinite(reference)) return 0.0f;
  float k = distance / reference;
  if (traffic.UsesRefinedTiming()) {
    const float playerSpeed = player != nullptr ? player->GetSpeed() / 3.6f : 0.0f;
    const float own = traffic.HasOwnSpeed(&car) ? traffic.GetSpeed(&car) : traffic.GetSpeedFactor(&car) * playerSpeed;
    const float denominator = reference * (reference + own) / 2.0f;
    // Written as a negation so that NaN is caught as well as 0.
    if (!(denominator > 0.0f)) return 0.0f;
    k = (distance - traffic.GetTimingOffset(&car)) / reference + k / denominator;
  }
  return std::isfinite(k) ? k : 0.0f;
}

// Creates the car at its authored place, moves it back along its lane by the distance it drives
// until the player arrives, and keeps it only if it ends on a usable lane and the race lists it.
// The car has to exist before these checks, because the traffic link is asked for the speed of
// this very car and moves it.
void TrackChunk::SpawnTrafficCar(TrafficLink& traffic, const orlet::Entity& slot, const TrackPosition& from,
                                 const RacerEntity* player, float minimumDistance) {
  GameEntity* car = traffic.CreateTrafficCar(slot.GetRecordClass(), slot.GetName(), const_cast<orlet::Entity*>(&slot));
  if (car == nullptr) return;
  car->SetPositionRotation(slot.GetPosition(), slot.GetRotation());
  TrackPosition position;
  position.chunk = chunkIndex_;
  position.lane = FindNearestLane(car->GetPosition(), &position.segment, &position.t);
  traffic.SetTrackPosition(car, position);
  car->SetUpdateEnabled(true);
  car->SetRenderEnabled(true);
  car->SetEnabled(true);
  car->SetVisible(true);
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  float distance = 0.0f;
  // Without a lane, an active sequencer or a track distance there is nothing to time the car by,
  // and it is destroyed below.
  bool keep = position.lane >= 0 && sequencer != nullptr && sequencer->GetTrackDistance(from, position, &distance);
  if (keep) {
    float speed = 0.0f;
    const float k = TimeToReach(traffic, *car, player, distance, &speed);
    const float back = speed * k;
    if (std::isfinite(back) && back != 0.0f) traffic.AdvanceAlongLane(car, -back);
    // Read again, since moving back may have carried the car into an earlier chunk, whose lane
    // then decides.
    const TrackPosition moved = traffic.GetTrackPosition(car);
    const TrackChunk* chunk = sequencer->GetChunk(moved.chunk);
    const ChunkLane* lane = chunk != nullptr ? chunk->GetUsableLane(moved.lane) : nullptr;
    // The minimum distance binds cars of chunk 0 only, and it is measured after the move.
    keep = lane != nullptr && (chunkIndex_ != 0 || lane->GetDistanceAt(moved.segment, moved.t) >= minimumDistance);
  }
  RaceManagerLink* race = RaceManagerLink::Get();
  // The chunk keeps no pointer to the car: the race's list has it until RemoveTrafficOfChunk, and
  // a car that is not taken must go at once.
  if (keep && race != nullptr && race->AddEntityRef(car, 1)) return;
  traffic.DestroyTrafficCar(car);
}

// Undoes a spawn: unlists the entities, deletes the copies and removes the chunk's traffic. The
// rolls and trafficState_ stay as they are, so without a ResetSpawnState a finished SpawnTraffic
// would return at once and create nothing.
void TrackChunk::ReleaseSpawned() {
  // The entities themselves, not the placeholders of tiers 1 to 5 that name them: those are
  // what a spawn put on the auto-activated list.
  for (int32_t tier = 0; tier < kTiers; ++tier) {
    const std::vector<orlet::DataEntity*>& entries = entityTiers_[static_cast<size_t>(tier)];
    for (size_t i = 0; i < entries.size(); ++i) {
      // The walk covers each tier, whichever was spawned, so this also reaches entities that were
      // never listed.
      if (GameEntity* entity = GetTierEntity(static_cast<int32_t>(i), tier)) Unlist(entity);
      const ChunkEntity* placeholder = tier > 0 ? kovo::TypeCast<ChunkEntity>(entries[i]) : nullptr;
      if (placeholder == nullptr) continue;
      for (size_t son = 0; son < placeholder->GetSonCount(); ++son) {
        if (GameEntity* sonEntity = kovo::TypeCast<GameEntity>(placeholder->GetSon(son))) Unlist(sonEntity);
      }
    }
  }
  ClearLaneStunts();
  RedirectMovieTracks(false);
  DestroySpawnedCopies();
  // Traffic is removed by chunk index, so chunkIndex_ must still be the one the cars were spawned
  // under.
  if (RaceManagerLink* race = RaceManagerLink::Get()) race->RemoveTrafficOfChunk(chunkIndex_);
}

// Makes one more pickup from a template at a given place. The caller may use the returned copy but
// must not delete it, and the pointer is dead after the next DestroySpawnedCopies. The copy is
// listed neither with the race nor with the level, so its update, rendering and visibility are
// switched on here.
GameEntity* TrackChunk::SpawnCollectibleCopy(GameEntity* collectibleTemplate, const Vec3& position,
                                             const Quaternion& rotation) {
  if (collectibleTemplate == nullptr) return nullptr;
  auto* copy = new Collectible(collectibleTemplate->GetRecordClass());
  copy->CloneFrom(*collectibleTemplate);
  // If the clone holds no definition, it is taken from the template or from the template's "Def"
  // path.
  if (copy->GetDefinition() == nullptr) copy->SetDefinition(DefinitionOf(collectibleTemplate));
  copy->SetHeld();
  copy->SetAnimation(collectibleTemplate->GetAnimationName(), collectibleTemplate->GetAnimationParams());
  copy->SetRenderEnabled(true);
  copy->SetUpdateEnabled(true);
  copy->SetVisible(true);
  copy->SetPositionRotation(position, rotation);
  copy->SetEnabled(true);
  // Owned by the chunk with its other copies: released with them.
  spawned_.emplace_back(collectibleTemplate, copy);
  return copy;
}
