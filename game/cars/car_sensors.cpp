// The player's car's near-miss and drafting sensors and the near misses they count.

#include <algorithm>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_race_link.h"
#include "game/cars/level_collision_filter.h"
#include "game/level/game_level.h"

namespace kovo::cars {

using math::Quaternion;
using math::Vec3;

namespace {

constexpr int32_t kSensorMaterial = 31;
constexpr uint16_t kSensorGroup = 128;
constexpr uint16_t kNearMissMask = 337;
// 320 is 256 + 64, and 337 adds 16 and 1, so the near-miss sensor's mask has both bits of this one
// and two more.
constexpr uint16_t kDraftingMask = 320;

bool HasClassKey(const GameEntity* entity, const char* key) {
  return entity != nullptr && entity->GetClassName() == key;
}

}  // namespace

// A fixed quarter turn that MoveSensors combines with the car's own rotation, so both capsules
// keep the same attitude to the car.
const Quaternion CarEntity::kSensorRotation{0.70710677f, 0.0f, 0.0f, -0.70710677f};

void CarEntity::CreateSensors() {
  GameLevel* level = GameLevel::GetCurrent();
  physics::PhysicsFactory* factory = level != nullptr ? level->GetPhysicsFactory() : nullptr;
  // The first sensor's object stands for the whole set: while it exists a second call makes
  // nothing.
  if (factory == nullptr || specs_ == nullptr || sensors_[0].object != nullptr) return;
  // A distance of 20 gives a height of 20 centred at -(10 + 5) = -15, so the height spans -25 to
  // -5. The near end stays at -5 whatever the distance.
  const float draftingDistance = Param("DraftingDistance", 0.0f);
  const struct {
    float radius, height, offset;
    uint16_t mask;
  } kinds[2] = {
      {specs_->GetNearMissRadius(), specs_->GetNearMissHeight(), -specs_->GetNearMissOffset(), kNearMissMask},
      {1.0f, draftingDistance, -(draftingDistance * 0.5f + 5.0f), kDraftingMask},
  };
  for (size_t i = 0; i < sensors_.size(); ++i) {
    Sensor& sensor = sensors_[i];
    physics::ShapeDef::Capsule capsule;
    capsule.radius = kinds[i].radius;
    capsule.height = kinds[i].height;
    // The centre sits along the capsule's axis.
    capsule.position = {0.0f, 0.0f, kinds[i].offset};
    // The sensor owns the definition its shape is made from, and DestroySensors lets go of it only
    // after dealing with the shape.
    sensor.def = std::make_unique<physics::ShapeDef>();
    sensor.def->AddShape(capsule);
    sensor.factory = factory;
    sensor.shape = factory->CreateShape(sensor.def.get(), kSensorMaterial);
    sensor.object = factory->CreateCollisionObject(sensor.shape);
    sensor.object->SetCollisionFilter(kSensorGroup, kinds[i].mask);
    sensor.object->SetUserData(static_cast<GameEntity*>(this));
    if (physics::PhysicsWorld* world = factory->GetWorld()) world->AddObject(sensor.object);
  }
  // Places the new objects at once; until then they have not been given the car's position.
  MoveSensors();
}

void CarEntity::MoveSensors() {
  const Quaternion rotation = Quaternion::Multiply(GetRotation(), kSensorRotation);
  for (Sensor& sensor : sensors_) {
    if (sensor.object != nullptr) sensor.object->SetTransform(GetPosition(), rotation);
  }
}

void CarEntity::DestroySensors() {
  GameLevel* level = GameLevel::GetCurrent();
  for (Sensor& sensor : sensors_) {
    if (sensor.object == nullptr) continue;
    // Only from the world it is in, which clears the pointer when it goes: asking the level
    // for its world during teardown could make a new one.
    if (physics::PhysicsWorld* world = sensor.object->GetWorld()) world->RemoveObject(sensor.object);
    // A factory that is no longer the level's has gone with its level and took its objects.
    if (level != nullptr && level->GetPhysicsFactory() == sensor.factory) {
      sensor.factory->DestroyCollisionObject(sensor.object);
      sensor.factory->DestroyShape(sensor.shape);
    }
    // Clearing the entry makes a second call harmless and lets CreateSensors build the set again.
    sensor = Sensor{};
  }
}

void CarEntity::ForgetEntity(GameEntity* entity) {
  // Each car's near misses drop the entity; the entry stays (and may still count) without it.
  for (CarEntity* car : LiveCars()) {
    for (NearMiss& entry : car->nearMisses_) {
      // UpdateNearMisses reads the entity's position after the contact has ended, so a pointer
      // left here would dangle once the entity is gone.
      if (entry.entity == entity) entry.entity = nullptr;
    }
  }
}

// The sensors need only the pair; the points are for the drawn car's effects.
void CarEntity::OnSensorContact(GameEntity* entity, physics::PhysicsObject* a, physics::PhysicsObject* b,
                                const physics::PhysicsContactManifold* /*contact*/) {
  if (wrecked_ || (drive_ != nullptr && drive_->GetNitroLadder().IsWaiting())) return;
  // The null test keeps a sensor that was not made from matching a contact with a null side.
  const auto involves = [a, b](const physics::PhysicsObject* o) { return o != nullptr && (a == o || b == o); };
  const bool trackChunk = LevelCollisionFilter::IsTrackChunkOwner(entity);
  const bool traffic = LevelCollisionFilter::IsTrafficCar(entity);
  CarRaceLink* link = CarRaceLink::Get();
  // Without a race link all traffic counts as breakable.
  const bool unbreakable = traffic && link != nullptr && link->IsUnbreakableTraffic(entity);
  // The near-miss sensor is tested first, so a contact that involves both sensors counts for this
  // one alone.
  if (involves(sensors_[0].object)) {
    const bool obstacle = HasClassKey(entity, "Unbreakable") || HasClassKey(entity, "Collision");
    if (entity != nullptr && !trackChunk && (traffic || obstacle)) {
      auto found = std::find_if(nearMisses_.begin(), nearMisses_.end(),
                                [entity](const NearMiss& n) { return n.entity == entity; });
      // One entry per entity: a renewed touch keeps its hit mark and the time already elapsed.
      if (found != nearMisses_.end()) {
        found->touching = true;
      } else {
        NearMiss entry;
        entry.entity = entity;
        entry.touching = true;
        entry.obstacle = obstacle;
        entry.breakableTraffic = traffic && !unbreakable;
        entry.unbreakableTraffic = traffic && unbreakable;
        nearMisses_.push_back(entry);
      }
    }
  } else if (involves(sensors_[1].object)) {
    if (traffic) {
      // With several traffic cars in the sensor the last contact reported decides; one of the two
      // flags is set and the other cleared.
      draftingUnbreakable_ = unbreakable;
      draftingBreakable_ = !unbreakable;
    }
  } else if (entity != nullptr && !trackChunk) {
    // Neither sensor is involved, so the car itself was touched. The mark bars the entity's entry
    // from counting as a near miss.
    for (NearMiss& entry : nearMisses_) {
      if (entry.entity == entity) entry.hit = true;
    }
  }
}

// Counts a near miss once the entity has left the sensor and the delay has passed without a hit.
// With a delay of 200 and steps of 16, the update that sees the parting starts the time at 0 and
// adds 16; after 13 additions it is 208, and the 14th update reports the miss and removes the
// entry.
void CarEntity::UpdateNearMisses(int32_t dtMs) {
  const float delay = specs_ != nullptr ? specs_->GetNearMissTimeDelay() : 0.0f;
  CarRaceLink* link = CarRaceLink::Get();
  for (NearMiss& entry : nearMisses_) {
    if (entry.touching != entry.wasTouching) {
      entry.wasTouching = entry.touching;
      // Parting starts the wait and a new touch suspends it.
      entry.pending = !entry.touching;
    }
    // A hit entry is still pending and ages like the others, but leaves the list unreported.
    if (entry.pending && !entry.hit && entry.elapsedMs > delay) {
      entry.pending = false;
      // Traffic takes precedence: an entity that is both traffic and an obstacle is reported as 1
      // or 2, not 0.
      const int32_t kind = entry.unbreakableTraffic ? 2 : entry.breakableTraffic ? 1 : 0;
      if (link != nullptr && IsPlayer()) link->OnScoreEvent(this, "near miss", kind);
      // Runs for every car, while the score event is the player's alone. A forgotten entity is
      // reported at the default position.
      OnNearMiss(kind, entry.entity != nullptr ? entry.entity->GetPosition() : Vec3{});
    }
    // Contacts must set this again before the next update, or the entity counts as having left.
    entry.touching = false;
  }
  // Must follow the loop above, which reports an entry in the same update that removes it.
  nearMisses_.erase(std::remove_if(nearMisses_.begin(), nearMisses_.end(),
                                   [delay](const NearMiss& n) { return n.elapsedMs > delay; }),
                    nearMisses_.end());
  for (NearMiss& entry : nearMisses_) {
    if (entry.pending) entry.elapsedMs += static_cast<float>(dtMs);
  }
}

}  // namespace kovo::cars
