#pragma once

// The gift command's starting car in the running game: the race's global parameters name the car,
// and once it is given the "profile" section of the local store is written and, from the main
// menu, the garage loads again so that it shows the new car.

namespace kovo::profile {
class PlayerProfile;
}

namespace kovo::running {

// Installs the starting car's source and the hook run after it is given.
void InstallStarterCar(kovo::profile::PlayerProfile& profile);

// Installs the paint choice of a store purchase: the visuals of the car the garage shows.
void InstallPaintChoice(kovo::profile::PlayerProfile& profile);

// What follows the starting car: the local store's "profile" section written, and the garage's
// loading state pushed when the main menu is on top.
void ShowGarageWithStarterCar();

}  // namespace kovo::running
