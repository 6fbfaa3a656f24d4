#pragma once

// The device options instance the Game owns when the development setting "game_options" is on:
// created at start-up, updated first thing every frame.

#include "engine/core/engine.h"

class Game;

namespace gameoptions {
class CGameOptions;
}  // namespace gameoptions

// Creates the instance from the game's settings and sets its start flag; nothing without the
// setting.
void StartGameOptions(Game& game);
// The frame's options update; nothing when no instance exists.
void UpdateGameOptions();
void StopGameOptions();
// The application leaves and returns to the foreground: the frame-rate tracker pauses meanwhile.
void PauseGameOptions();
void ResumeGameOptions();
// Null when none was created.
gameoptions::CGameOptions* GetGameOptions();

// The engine start-up's assertion handler becomes the device options' process-wide one (the
// library's default again for null).
void InstallEngineAssertHandler(kovo::AssertHandler handler);
