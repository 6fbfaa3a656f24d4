#pragma once

#include <cstddef>
#include <cstdint>

#include "bundle/zpaq/heap_array.h"

namespace kovo::zpaq {

// Instructions left for every ZPAQL machine of one decode; decoded and output bytes earn more, so
// a program that never halts fails instead of hanging. The earnings of a whole decode stop at a
// ceiling set by the size of its input, so a short stream cannot buy unbounded work by producing
// output. The model's work per decoded bit is paid from the same budget.
struct StepBudget {
  uint64_t remaining = 0;
  uint64_t perByte = 0;
  uint64_t earnable = UINT64_MAX;  // what all further earnings may still add

  // Takes one byte's earning from what is left to earn.
  uint64_t Gain() {
    const uint64_t gain = perByte < earnable ? perByte : earnable;
    earnable -= gain;
    return gain;
  }
  void Earn() { remaining = AddSteps(remaining, Gain()); }
  bool Spend(uint64_t steps) {
    if (steps > remaining) return false;
    remaining -= steps;
    return true;
  }
  static uint64_t AddSteps(uint64_t steps, uint64_t more) { return steps > UINT64_MAX - more ? UINT64_MAX : steps + more; }
};

// Where a post-processor's OUT instructions write; writing past capacity is an error.
struct OutputBuffer {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t size = 0;
};

// The ZPAQL virtual machine that runs HCOMP (context hashing) and PCOMP (post-processing).
class Zpaql {
 public:
  // Copies the program and allocates H (2^hashBits words) and M (2^memoryBits bytes), all zero.
  // False when memory runs out or a size is beyond 32 bits.
  bool Init(const uint8_t* program, size_t length, int hashBits, int memoryBits);
  // Directs OUT to output (null: OUT does nothing, as in HCOMP).
  void SetOutput(OutputBuffer* output) { output_ = output; }
  void SetBudget(StepBudget* budget) { budget_ = budget; }

  // Runs the program once from the start with A = input until HALT. False on an undefined
  // opcode, a jump outside the program, an output overflow or an exhausted step budget.
  bool Run(uint32_t input);

  uint32_t Hash(uint32_t index) const { return hash_[index & hashMask_]; }

 private:
  HeapArray<uint8_t> code_;  // program plus two zero bytes for operands fetched past its end
  uint32_t codeLength_ = 0;
  HeapArray<uint32_t> hash_;
  HeapArray<uint8_t> memory_;
  uint32_t hashMask_ = 0;
  uint32_t memoryMask_ = 0;
  uint32_t a_ = 0, b_ = 0, c_ = 0, d_ = 0;
  bool f_ = false;
  uint32_t r_[256] = {};
  OutputBuffer* output_ = nullptr;
  StepBudget* budget_ = nullptr;
};

}  // namespace kovo::zpaq
