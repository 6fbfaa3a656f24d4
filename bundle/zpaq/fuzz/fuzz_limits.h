#pragma once

// The decoding limits of the ZPAQ fuzz target, shared with its seed writer.

#include <cstdint>

#include "bundle/zpaq/zpaq_decoder.h"

namespace kovo::zpaq::fuzz {

// Tighter than the defaults so that each input stays quick under the sanitizers, unoptimised too
// (about 1.4 microseconds a step there): a runaway stream of a few kilobytes stops within a couple
// of seconds, while every seed, whose decoding takes at most a quarter of the base, still decodes.
inline Limits FuzzLimits() {
  Limits limits;
  limits.maxBlockMemory = uint64_t{256} << 20;
  limits.baseSteps = uint64_t{1} << 20;
  limits.stepsPerByte = uint64_t{1} << 10;
  limits.stepsPerInputByte = uint64_t{1} << 8;
  return limits;
}

}  // namespace kovo::zpaq::fuzz
