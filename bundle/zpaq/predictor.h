#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bundle/zpaq/heap_array.h"
#include "bundle/zpaq/zpaq_tables.h"
#include "bundle/zpaq/zpaql.h"

namespace kovo::zpaq {

enum ComponentType : uint8_t {
  kConst = 1,
  kCm = 2,
  kIcm = 3,
  kMatch = 4,
  kAvg = 5,
  kMix2 = 6,
  kMix = 7,
  kIsse = 8,
  kSse = 9,
};

constexpr int kMaxComponentArgs = 5;

// One component descriptor of a block header: its type and parameter bytes.
struct ComponentSpec {
  uint8_t type = 0;
  uint8_t args[kMaxComponentArgs] = {};
};

// A parsed and validated block header. The HCOMP program points into the input.
struct BlockHeader {
  int level = 0;
  int hh = 0, hm = 0, ph = 0, pm = 0;
  int componentCount = 0;
  ComponentSpec components[255];
  const uint8_t* hcomp = nullptr;
  size_t hcompLength = 0;
};

// Parses the header after "zPQ" at *position; false when it is truncated, unsupported or
// breaks a component rule. *position then points at the first segment.
bool ParseBlockHeader(const uint8_t* data, size_t size, size_t* position, BlockHeader* header);

// Bytes of tables a block needs (the ZPAQL machines and every component), or UINT64_MAX.
uint64_t BlockMemory(const BlockHeader& header);

// The context-mixing model of a block: predicts each bit of the decoded stream and learns from it.
class Predictor {
 public:
  Predictor();
  ~Predictor();

  // Builds the components and the HCOMP machine; false when memory runs out.
  bool Init(const BlockHeader& header, StepBudget* budget);
  // P(next bit = 1) scaled to 0..32767.
  int Predict();
  // Learns bit y; after the eighth bit of a byte runs HCOMP. False when HCOMP fails.
  bool Update(int y);

 private:
  struct Component;

  const Tables& tables_;
  int componentCount_ = 0;
  std::unique_ptr<Component[]> components_;
  uint32_t c8_ = 1;
  uint32_t hmap4_ = 1;
  uint32_t h_[256] = {};
  int p_[256] = {};
  Zpaql hcomp_;
};

}  // namespace kovo::zpaq
