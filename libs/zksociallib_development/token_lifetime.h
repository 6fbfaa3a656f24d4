#pragma once

// Token lifetimes as the networks send them: read with a checked conversion and held within a bound,
// so that no answer can overflow the expiry arithmetic or abort the game.

#include <cstdint>
#include <string>

namespace sociallib {

// The longest lifetime a token is believed to have: ten years, in seconds. A longer lifetime is
// held at this bound (the token still works; it is asked for again sooner).
inline constexpr int64_t kMaxTokenLifetimeSeconds = 10LL * 365 * 24 * 3600;

// A lifetime in seconds held within -kMaxTokenLifetimeSeconds and kMaxTokenLifetimeSeconds (a
// negative one is a token that has expired already).
inline int64_t BoundTokenLifetime(int64_t seconds) {
  if (seconds > kMaxTokenLifetimeSeconds) return kMaxTokenLifetimeSeconds;
  return seconds < -kMaxTokenLifetimeSeconds ? -kMaxTokenLifetimeSeconds : seconds;
}

// A lifetime written in decimal digits (any number of them), held at kMaxTokenLifetimeSeconds;
// false for an empty text or any other character.
inline bool ReadTokenLifetime(const std::string& text, int64_t* lifetime) {
  if (text.empty()) return false;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    if (value <= kMaxTokenLifetimeSeconds) value = value * 10 + (c - '0');
  }
  *lifetime = value > kMaxTokenLifetimeSeconds ? kMaxTokenLifetimeSeconds : value;
  return true;
}

}  // namespace sociallib
