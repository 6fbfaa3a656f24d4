/*
 * Sets up and trims the value stack of a call; dropping more entries than exist just empties it.
 */
#include "libs/flinta/as_environment.h"

#include "libs/flinta/player.h"

namespace flinta {

ASEnvironment::ASEnvironment(Player* player, int expectedValues) : player_(player) {
  if (expectedValues > 8) stack_.reserve(expectedValues);
}

void ASEnvironment::drop(int count) {
  for (int i = 0; i < count && !stack_.empty(); ++i) stack_.pop_back();
}

}  // namespace flinta
