/*
 * Keeps pointers to spawned entities in a vector and destroys those it owns. Entries leave the
 * vector before they are deleted, so it does not hold a dead pointer while DestroyEntity runs. The
 * traffic operations pick their entries by type cast and pass over the rest.
 */
#include "game/race/entity_ref_list.h"

#include <algorithm>

#include "game/level/auto_activated_entity.h"
#include "game/level/game_level.h"
#include "game/race/traffic_car.h"
#include "game/level/unbreakable.h"

namespace {

bool IsTraffic(const GameEntity* entity) { return entity != nullptr && entity->IsKindOf(TrafficCar::GetStaticTypeId()); }
bool IsUnbreakable(const GameEntity* entity) {
  return entity != nullptr && entity->IsKindOf(Unbreakable::GetStaticTypeId());
}

}  // namespace

EntityRefList::~EntityRefList() { Purge(); }

bool EntityRefList::Contains(const GameEntity* entity) const {
  return std::find(entries_.begin(), entries_.end(), entity) != entries_.end();
}

void EntityRefList::Add(GameEntity* entity, int32_t mode) {
  if (entity == nullptr) return;
  const bool list = mode == kListAndActivate || mode == kListOnly;
  // kActivateOnly activates a traffic car too; only kListAndActivate leaves it out. An entity
  // added with kActivateOnly is not listed, so Purge does not destroy it.
  const bool activate = mode == kActivateOnly || (mode == kListAndActivate && !IsTraffic(entity));
  // The list deletes what it holds, so a duplicate entry would be deleted twice in Purge.
  if (list && !Contains(entity)) entries_.push_back(entity);
  if (!activate) return;
  GameLevel* level = GameLevel::GetCurrent();
  AutoActivatedEntity* autoEntity = kovo::TypeCast<AutoActivatedEntity>(entity);
  if (level != nullptr && autoEntity != nullptr) level->AddAutoActivated(autoEntity, false);
}

void EntityRefList::Remove(GameEntity* entity) {
  if (entity == nullptr) return;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), entity), entries_.end());
  // The type test reads the entity, so it must still be alive here: Remove may not be called again
  // for an entity it has destroyed.
  if (!IsUnbreakable(entity)) DestroyEntity(entity);
}

void EntityRefList::Purge() {
  std::vector<GameEntity*> entries;
  // Swapping first leaves the member list empty, so a destructor that reaches back into this list
  // cannot disturb the loop.
  entries.swap(entries_);
  for (GameEntity* entity : entries) {
    if (entity != nullptr && !IsUnbreakable(entity)) DestroyEntity(entity);
  }
}

// Deletes whatever pred picks without testing for Unbreakable, so pred must not select one; both
// callers accept traffic cars only.
template <class Pred>
void EntityRefList::DestroyWhere(Pred pred) {
  for (size_t i = 0; i < entries_.size();) {
    GameEntity* entity = entries_[i];
    if (entity != nullptr && pred(entity)) {
      // The index stays put after an erase because the next entry moves into its place: removing B
      // from A, B, C at index 1 puts C at index 1.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      DestroyEntity(entity);
    } else {
      ++i;
    }
  }
}

void EntityRefList::RemoveOnLane(int32_t lane) {
  DestroyWhere([lane](GameEntity* entity) {
    const TrafficCar* car = kovo::TypeCast<TrafficCar>(entity);
    return car != nullptr && car->GetLane() == lane;
  });
}

void EntityRefList::RemoveTrafficOfChunk(int32_t chunkIndex) {
  DestroyWhere([chunkIndex](GameEntity* entity) {
    const TrafficCar* car = kovo::TypeCast<TrafficCar>(entity);
    return car != nullptr && car->GetChunkIndex() == chunkIndex;
  });
}

void EntityRefList::HideTraffic() {
  for (GameEntity* entity : entries_) {
    if (IsTraffic(entity)) entity->SetVisible(false);
  }
}

TrafficCar* EntityRefList::FindTrafficCar(const kovo::String& name) const {
  for (GameEntity* entity : entries_) {
    TrafficCar* car = kovo::TypeCast<TrafficCar>(entity);
    if (car != nullptr && car->GetName() == name) return car;
  }
  return nullptr;
}

void EntityRefList::ApplyBlast(const kovo::math::Vec3& position, bool flag) {
  // The loop walks the live vector, so a car's ApplyBlast must not add or remove entries.
  for (GameEntity* entity : entries_) {
    if (TrafficCar* car = kovo::TypeCast<TrafficCar>(entity)) car->ApplyBlast(position, flag);
  }
}

// Does not touch any list's entries, so a listed entity must be unlisted by the caller first.
void EntityRefList::DestroyEntity(GameEntity* entity) {
  if (entity == nullptr) return;
  if (GameLevel* level = GameLevel::GetCurrent()) {
    // The level must drop its references before the delete, or its lists would keep a dangling
    // pointer.
    level->SetEntityRenderListed(entity, false);
    level->SetEntityUpdateListed(entity, false);
    if (AutoActivatedEntity* autoEntity = kovo::TypeCast<AutoActivatedEntity>(entity)) {
      level->RemoveAutoActivated(autoEntity);
    }
  }
  entity->SetVisible(false);
  entity->SetEnabled(false);
  entity->ClearParams();
  delete entity;
}
