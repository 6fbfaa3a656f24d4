#pragma once

// Starting and stopping event tracking in the running game: the tracking library's settings from
// the application's, the game manager over the documents folder, then its Init.

#include <functional>
#include <string>

#include "game/tracking/tracking_links.h"

namespace kovo::tracking {

// Application settings read here: "tracking_url" (the tracking server until the online client
// names one), "tracking_ca_file", "server_address" (the inspection port's address) and
// "tracking_certificate_key" (the store-certificate key, empty by default).
using SettingReader = std::function<std::string(const char* key)>;

// Configures the library and the manager and runs the manager's Init once. The game's answers
// come from the data installed with InstallGameData (none: nothing is read).
void StartGameTracking(const SettingReader& setting, const std::string& documentsFolder);
// The game's answers, installed by the program before the game starts (not owned).
void InstallGameData(TrackingGameData* data);
// After the last event: stops the library (also at the process's exit when the game did not).
void StopGameTracking();

}  // namespace kovo::tracking
