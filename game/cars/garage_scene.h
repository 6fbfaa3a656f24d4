#pragma once

// The game's garage scene: the content-pack manager set on its pack source and install folder,
// then the garage (for the menus and the loading state). Used by the game's hooks.

#include <memory>
#include <string>

#include "game/cars/garage.h"

namespace orlet {
class EntityFactory;
}  // namespace orlet

namespace kovo::cars {

// packSource: the folder of pack files; installFolder: where downloaded packs are installed (and
// mounted); factory: the entity factory of library loads (null: the database's). builder null:
// the garage shows no cars. host: the garage's host, not owned (null: the default one).
std::unique_ptr<Garage> CreateGarageScene(const std::string& packSource, const std::string& installFolder,
                                          orlet::EntityFactory* factory, GarageCarBuilder* builder,
                                          GarageHost* host = nullptr);
// The language was set: the pack index follows it.
void RefreshContentPacks(int language);

}  // namespace kovo::cars
