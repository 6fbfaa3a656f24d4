#pragma once

// The package "QF.Game" of the menus' players: the classes GameLogic, Mission, Objective, NPC,
// MapArea and EntryPoint through which the map screens list the areas, entry points and missions
// of the quest manager and check, pay and launch a mission. The objects keep the record they stand
// for together with the quest manager's load generation: once the manager rebuilds its records
// (a profile load or reset) an object made before answers as one without a record.

#include <cstdint>

#include "engine/core/interned_string.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class ASObject;
class Player;
}  // namespace flinta

struct Quest;

namespace kovo::bindings {

// The package with its six classes, in their order.
flinta::smart_ptr<flinta::ASPackage> CreateGamePackage(flinta::Player* player);

// The package "QF.HUD" with its class HUDManager.
flinta::smart_ptr<flinta::ASPackage> CreateHudPackage(flinta::Player* player);

// Makes the menus' players build "QF.Game" with CreateGamePackage, "QF.HUD" with CreateHudPackage, and the race HUD hand out this
// package's Mission objects; UninstallGameBindings puts the empty package back.
void InstallGameBindings();
void UninstallGameBindings();

// The run's total score as the race HUD shows it ("QF.HUD"."HUDManager".GetTotalScore): the
// distance's, stunts', abilities' and destruction's points under the current car's score perk.
uint32_t HudTotalScore();

// A Mission object of the player for the quest (a record of the quest manager), or null when the
// player has no class "QF.Game"."Mission". The caller holds one reference.
flinta::ASObject* MakeMissionObject(flinta::Player* player, Quest* quest);

}  // namespace kovo::bindings
