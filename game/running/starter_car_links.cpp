/*
 * Connects the player profile to the running game through callbacks: one names the starting car,
 * one runs after that car is given, and one matches a purchased paint to the selected car. The
 * lookups read the global parameters and the garage when they are called, not when they are
 * installed. The follow-up saves the profile and then, over the main menu, replaces what is shown
 * by pushing a loading state.
 */
#include "game/running/starter_car_links.h"

#include <strings.h>

#include <string>

#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/local_store.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/garage.h"
#include "game/profile/player_profile.h"
#include "game/race/global_params.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_loading.h"
#include "game/ui/flash_menu.h"
#include "host/host_log.h"

namespace kovo::running {

namespace {
constexpr const char* kMainMenu = "GS_MainMenu";
}  // namespace

void InstallStarterCar(kovo::profile::PlayerProfile& profile) {
  profile.SetStarterCarSource([](std::string* entity, std::string* carName) {
    const GlobalParams* params = GlobalParams::GetInstance();
    // Only the first name decides whether there is a starting car. Both outputs stay untouched
    // when this returns false.
    if (params == nullptr || params->GetDefaultCar()[0].IsEmpty()) return false;
    *entity = params->GetDefaultCar()[0].ToStdString();
    *carName = params->GetDefaultCar()[1].ToStdString();
    return true;
  });
  profile.SetStarterCarHook(&ShowGarageWithStarterCar);
}

void InstallPaintChoice(kovo::profile::PlayerProfile& profile) {
  profile.GetInventory().SetPaintChoice([](const std::string& paint, std::string* carName, std::string* visual) {
    const kovo::cars::Garage* garage = kovo::cars::Garage::Get();
    const kovo::cars::CarDefEntity* def = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
    if (def == nullptr) return false;
    for (const kovo::cars::CarVisualDef* candidate : def->GetVisualDefs()) {
      // The comparison ignores case, and the first match wins. With a visual named "Red", the
      // paint "RED" matches and the caller receives "Red", the definition's own spelling.
      if (candidate == nullptr || strcasecmp(candidate->GetName().c_str(), paint.c_str()) != 0) continue;
      *carName = def->carName.ToStdString();
      *visual = candidate->GetName().ToStdString();
      return true;
    }
    return false;
  });
}

void ShowGarageWithStarterCar() {
  // Saving comes before the menu test, so the new car is written whichever state is on top.
  if (LocalStore* store = LocalStore::GetInstance()) store->SaveProfile();
  if (!GameStateStack::Get().IsTop(kMainMenu)) return;
  // The main menu leaves the top only where no menu is inside its own update or input.
  FlashMenu::RunAfterMenuWalk([] {
    // Tested again because the callback may run after the stack has changed; without it the garage
    // could be loaded over another state.
    if (!GameStateStack::Get().IsTop(kMainMenu)) return;
    using kovo::states::GS_GamePlay;
    GameStatePtr loading = Game::GetHooks().CreateLoadingState(GS_GamePlay::kGarageLibrary, GS_GamePlay::kGarageLevel,
                                                               kovo::states::GS_Loading::kNextMainMenu);
    // Without a loading state the main menu simply stays on top.
    if (loading == nullptr) return;
    kovo::host::LogDebug("profile: the garage loads again with the starting car");
    PushStateAndEnter(std::move(loading));
  });
}

}  // namespace kovo::running
