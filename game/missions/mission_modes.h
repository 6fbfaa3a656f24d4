#pragma once

// The car choices of the mission modes: a candidate car with the index it is ordered by.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"

namespace orlet {
class Random;
}
struct Quest;

struct CarChoice {
  int32_t index = 0;
  kovo::String car;  // the car's configuration id
};

// Shuffles the choices in place: each position k from 1 on swaps with a draw modulo k + 1.
void ShuffleCarChoices(std::vector<CarChoice>* choices, orlet::Random& random);
// The difficulty shown: a getaway's from the player's car's power against the police's (1 to 4),
// else the quest's own.
int32_t GetQuestDifficulty(const Quest* quest);
