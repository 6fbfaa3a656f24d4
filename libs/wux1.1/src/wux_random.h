#pragma once

#include <cstdint>

namespace wux {

// The audio engine's own random numbers: the gain and pitch variation of a play, the sound-pack
// event picks and the playlists' random groups. Sounds start and end by the audio device's clock,
// so their draws must not come from a generator the game's logic shares (the C library's rand()):
// a sound that ends a frame earlier would shift every draw of the race after it.
// A draw in 0..0x7FFFFFFF, like rand()'s; safe from any thread.
int32_t Random();
// Starts the sequence over from seed.
void SeedRandom(uint32_t seed);

}  // namespace wux
