#pragma once

// The online game configuration lives with the online layer, below the car numbers that read it.
#include "game/online/online_game_config.h"
