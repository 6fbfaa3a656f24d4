/*
 * Keeps the installed tuning pointer, which it does not own, and answers reads with it or default
 * values.
 */
#include "game/cars/car_tuning.h"

namespace kovo::cars {

namespace {
const CarTuning* g_tuning = nullptr;
}  // namespace

const CarTuning& GetCarTuning() {
  static const CarTuning defaults;
  return g_tuning != nullptr ? *g_tuning : defaults;
}

void SetCarTuning(const CarTuning* tuning) { g_tuning = tuning; }

}  // namespace kovo::cars
