#pragma once

// Adds the race tuning records to the level's entity factory.

class LevelEntityFactory;

void AddRaceEntityKeys(LevelEntityFactory& factory);
