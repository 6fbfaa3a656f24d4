#pragma once

// The game's performance settings as the level entities read them: the running Game's, or,
// while no Game runs (tools, tests), a process-wide record of the defaults that callers may set.

#include "game/app/performance_settings.h"

const PerformanceSettings& GetLevelSettings();
// The record used while no Game runs.
PerformanceSettings& GetFallbackLevelSettings();
