#pragma once

// The car choices of the mission modes: a candidate car with the index it is ordered by.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"

namespace orlet {
class Random;
}

struct CarChoice {
  int32_t index = 0;
  kovo::String car;  // the car's configuration id
};

// Shuffles the choices in place: each position k from 1 on swaps with a draw modulo k + 1.
void ShuffleCarChoices(std::vector<CarChoice>* choices, orlet::Random& random);
