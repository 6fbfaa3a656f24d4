/*
 * Configures the shared content-pack manager before building the garage, and forwards language
 * changes to that same manager.
 */
#include "game/cars/garage_scene.h"

#include "game/dlc/game_dlc_manager.h"

namespace kovo::cars {

std::unique_ptr<Garage> CreateGarageScene(const std::string& packSource, const std::string& installFolder,
                                          orlet::EntityFactory* factory, GarageCarBuilder* builder,
                                          GarageHost* host) {
  // A singleton, so a second call reconfigures the one manager already in use.
  dlc::GameDLCManager& packs = dlc::GameDLCManager::GetInstance();
  packs.Configure(packSource, installFolder);
  packs.SetEntityFactory(factory);
  return std::make_unique<Garage>(host, builder, nullptr);
}

void RefreshContentPacks(int language) { dlc::GameDLCManager::GetInstance().Refresh(language); }

}  // namespace kovo::cars
