/*
 * Binds class-name keys to captureless lambdas, each of which news one entity from the record
 * class it is handed, so the level's factory can build the tuning records and the traffic by name.
 * The traffic link is set in the same call, so one call covers both.
 */
#include "game/race/race_entity_keys.h"

#include "game/level/entity_factory.h"
#include "game/race/global_params.h"
#include "game/race/global_sound_params.h"
#include "game/race/traffic_car.h"
#include "game/race/traffic_car_def.h"

void AddRaceEntityKeys(LevelEntityFactory& factory) {
  factory.AddKey(kovo::String("GlobalParams"), [](const orlet::RecordClass* recordClass) -> orlet::DataEntity* {
    return new GlobalParams(recordClass);
  });
  factory.AddKey(kovo::String("GlobalSoundParams"),
                 [](const orlet::RecordClass* recordClass) -> orlet::DataEntity* {
                   return new GlobalSoundParams(recordClass);
                 });
  // The track makes its traffic through the link.
  TrafficLink::Set(&TrafficCarLink::Instance());
  factory.AddKey(kovo::String("TrafficCar"), [](const orlet::RecordClass* recordClass) -> orlet::DataEntity* {
    return new TrafficCar(recordClass);
  });
  factory.AddKey(kovo::String("TrafficCarDef"), [](const orlet::RecordClass* recordClass) -> orlet::DataEntity* {
    return new TrafficCarDef(recordClass);
  });
}
