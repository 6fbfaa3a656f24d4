/*
 * Creates the entity object for a record class by looking up the class name in a map from type key
 * to maker function. The constructor fills the map from two tables: world keys, each tied to a
 * concrete class, and camera keys, which all go through CreateCameraEntity. AddKey can extend or
 * override the map afterwards. CreateWorldEntity is a separate way in that reads the world table
 * directly, so it knows neither camera keys nor later additions.
 */
#include "game/level/entity_factory.h"

#include <utility>

#include "game/level/background_chunk.h"
#include "game/level/billboard.h"
#include "game/level/breakable.h"
#include "game/level/camera_entities.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/collectible.h"
#include "game/level/collision_entity.h"
#include "game/level/deco.h"
#include "game/level/entity_set.h"
#include "game/level/game_entity.h"
#include "game/level/lens_flare.h"
#include "game/level/level_records.h"
#include "game/level/light_entity.h"
#include "game/level/material_entity.h"
#include "game/level/path_entity.h"
#include "game/level/physics_material.h"
#include "game/level/render_entities.h"
#include "game/level/render_pass_record.h"
#include "game/level/stunt_initiator.h"
#include "game/level/timer_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/trail_def.h"
#include "game/level/trigger_base.h"
#include "game/level/unbreakable.h"
#include "game/level/visibility_zone.h"
#include "game/level/world_entities.h"
#include "libs/orlet/record_class.h"

namespace {

// Gives each constructor the same plain function signature, so that different classes fit one
// constant table. The object comes from new and is handed over as a raw pointer, so the receiver
// has to take charge of it.
template <class T>
GameEntity* Make(const orlet::RecordClass* recordClass) {
  return new T(recordClass);
}

// Several keys may share a maker: "trigger" and "triggerBase" both give a TriggerEntity.
struct KeyEntry {
  const char* key;
  GameEntity* (*make)(const orlet::RecordClass*);
};

// "triggerBase" records are plain trigger entities: the base has no actions of its own.
constexpr KeyEntry kWorldKeys[] = {
    {"deco", Make<Deco>},
    {"DecoInstance", Make<DecoInstance>},
    {"SnapshotDeco", Make<SnapshotDeco>},
    {"triggerBase", Make<TriggerEntity>},
    {"trigger", Make<TriggerEntity>},
    {"SnapshotTrigger", Make<SnapshotTrigger>},
    {"visibilityzone", Make<VisibilityZone>},
    {"AmbientSound", Make<AmbientSoundEntity>},
    {"marker", Make<Marker>},
    {"PhysicsMaterialDef", Make<PhysicsMaterialDef>},
    {"timer", Make<TimerEntity>},
    {"ChunkLane", Make<ChunkLane>},
    {"ChunkLaneDef", Make<ChunkLaneDef>},
    {"ChunkEntity", Make<ChunkEntity>},
    {"ChunkCarEntity", Make<ChunkCarEntity>},
    {"Checkpoint", Make<Checkpoint>},
    {"ChunkLaneLogicSegment", Make<ChunkLaneLogicSegment>},
    {"CarFilter", Make<CarFilter>},
    {"Path", Make<Path>},
    {"PathPoint", Make<PathPoint>},
    {"leveldef", Make<LevelDef>},
    {"LevelDesignAI", Make<LevelDesignAI>},
    {"LevelDesignChunkValue", Make<LevelDesignChunkValue>},
    {"RaceEvent", Make<RaceEventEntity>},
    {"RaceTrack", Make<RaceTrack>},
    {"RacePoint", Make<RacePoint>},
    {"RailPoint", Make<GameEntity>},
    {"pospoint", Make<GameEntity>},
    {"TrackChunk", Make<TrackChunk>},
    {"material", Make<MaterialEntity>},
    {"renderpass", Make<RenderPassRecord>},
    {"SkyBox", Make<SkyBox>},
    {"Occluder", Make<Occluder>},
    {"ParticleSystem", Make<ParticleSystemEntity>},
    {"TrailDef", Make<TrailDef>},
    {"light", Make<LightEntity>},
    {"LightShaftEntity", Make<LightShaftEntity>},
    {"LensFlareEntity", Make<LensFlareEntity>},
    {"LensFlareDef", Make<LensFlareDef>},
    {"LensFlareElement", Make<LensFlareElementRecord>},
    {"Collision", Make<Collision>},
    {"Unbreakable", Make<Unbreakable>},
    {"UnbreakableDef", Make<UnbreakableDef>},
    {"StuntInitiator", Make<StuntInitiator>},
    {"StuntInitiatorDef", Make<StuntInitiatorDef>},
    {"Breakable", Make<Breakable>},
    {"BreakableDef", Make<BreakableDef>},
    {"Collectible", Make<Collectible>},
    {"CollectibleDef", Make<CollectibleDef>},
    {"BackgroundChunk", Make<BackgroundChunk>},
    {"EntitySet", Make<EntitySet>},
    {"Billboard", Make<Billboard>},
};

// Only names are listed, because CreateCameraEntity picks the class itself. A key missing here
// never reaches it through this factory.
constexpr const char* kCameraKeys[] = {"CameraDirect", "CameraStatic", "CameraFixed",     "CameraFollow",
                                      "CameraRail",   "CameraPath",   "CameraCinematic", "CameraCarDef",
                                      "CameraCar"};

}  // namespace

// Scans the table in order and returns the first match, so a duplicate key further down would have
// no effect. Null means the key is not a world key; "CameraRail", for one, gives null here.
GameEntity* CreateWorldEntity(const kovo::String& key, const orlet::RecordClass* recordClass) {
  for (const KeyEntry& entry : kWorldKeys) {
    if (key == entry.key) return entry.make(recordClass);
  }
  return nullptr;
}

LevelEntityFactory::LevelEntityFactory() {
  // The lambda copies the function pointer and converts the GameEntity pointer to the DataEntity
  // pointer that Maker returns.
  for (const KeyEntry& entry : kWorldKeys) makers_[kovo::String(entry.key)] = [make = entry.make](const orlet::RecordClass* c) -> orlet::DataEntity* { return make(c); };
  for (const char* key : kCameraKeys) {
    // The maker keeps its own String copy of the key, since CreateCameraEntity needs it at each
    // later call, long after this loop has ended.
    makers_[kovo::String(key)] = [key = kovo::String(key)](const orlet::RecordClass* c) -> orlet::DataEntity* {
      return CreateCameraEntity(key, c);
    };
  }
}

orlet::DataEntity* LevelEntityFactory::Create(const orlet::RecordClass* recordClass) {
  if (recordClass == nullptr) return nullptr;
  // The kind is tested before the name, so a plain record class becomes a GameEntity even if its
  // name is a registered key such as "deco", and a maker added for that name is not consulted.
  if (recordClass->GetFlag() == kPlainEntityKind) return new GameEntity(recordClass);
  const auto found = makers_.find(recordClass->GetName());
  if (found != makers_.end()) return found->second(recordClass);
  // An unknown name is reported by null and creates nothing.
  return nullptr;
}

// An existing maker under the key is overwritten, including the built-in ones. The maker must be
// callable, because Create invokes it without a check.
void LevelEntityFactory::AddKey(const kovo::String& key, Maker maker) { makers_[key] = std::move(maker); }

// Looks only at the map, so it can return false for a plain record class that Create would still
// turn into a GameEntity.
bool LevelEntityFactory::HasKey(const kovo::String& key) const { return makers_.count(key) != 0; }
