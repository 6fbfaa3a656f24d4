/*
 * Computes the constant tables of the ZPAQ models from formulas instead of listing them. The
 * logistic and reciprocal tables are filled directly; the bit-history machine is built by
 * numbering every permitted pair of zero and one counts and then working out where each pair goes
 * after a 0 or a 1. GetTables builds it all on the first call and returns the same object
 * afterwards.
 */
#include "bundle/zpaq/zpaq_tables.h"

#include <cmath>
#include <utility>

namespace kovo::zpaq {
namespace {

// Indexed by the smaller count, this is the largest value the other may have: (48, 1) exists, (49,
// 1) does not.
constexpr int kCountBound[6] = {20, 48, 15, 8, 6, 5};
constexpr int kMaxCount = 64;  // count pairs are numbered for totals 0..63

// Number of states standing for the count pair (a, b): 0, 1 or 2.
int StateCount(int a, int b) {
  if (a < b) std::swap(a, b);
  if (b >= 6 || a > kCountBound[b]) return 0;
  // Two states let a pair remember its latest bit, since a 0 leads to the first and a 1 to the
  // last.
  return (b > 0 && a + b <= 17) ? 2 : 1;
}

// Older evidence is discounted when the opposite bit arrives.
int Discount(int v) {
  // Values up to 5 stay as they are, 6 becomes 5, 7 becomes 6, and anything larger becomes 7.
  constexpr int kThresholds[] = {1, 2, 3, 4, 5, 7, 8};
  int result = 0;
  for (int threshold : kThresholds) result += v >= threshold ? 1 : 0;
  return result;
}

// The count pair after observing bit y.
void Advance(int* n0, int* n1, int y) {
  bool swapped = *n0 < *n1;
  int a = swapped ? *n1 : *n0;
  int b = swapped ? *n0 : *n1;
  int z = swapped ? 1 - y : y;
  if (z == 1) {
    ++b;
    a = Discount(a);
  } else {
    ++a;
    b = Discount(b);
  }
  // Shrinks a pair that is out of bounds while roughly keeping its ratio: (16, 2) becomes (8, 1),
  // and (21, 0) falls back to (20, 0).
  while (StateCount(a, b) == 0) {
    if (b < 2) {
      --a;
    } else {
      a = (a * (b - 1) + b / 2) / b;
      --b;
    }
  }
  *n0 = swapped ? b : a;
  *n1 = swapped ? a : b;
}

void BuildStateTable(Tables* tables) {
  static int first[kMaxCount][kMaxCount];
  static int last[kMaxCount][kMaxCount];
  int nextFree = 0;
  for (int total = 0; total < kMaxCount; ++total) {
    for (int n1 = 0; n1 <= total; ++n1) {
      int n0 = total - n1;
      int count = StateCount(n0, n1);
      if (count == 0) continue;
      // All pairs need their numbers before the second pass, which looks up successors with larger
      // totals. Numbering starts with (0,0) = 0, (1,0) = 1, (0,1) = 2, (2,0) = 3 and (1,1) = 4 and
      // 5.
      first[n0][n1] = nextFree;
      last[n0][n1] = nextFree + count - 1;
      nextFree += count;
    }
  }
  for (int n0 = 0; n0 < kMaxCount; ++n0) {
    for (int n1 = 0; n0 + n1 < kMaxCount; ++n1) {
      int count = StateCount(n0, n1);
      for (int k = 0; k < count; ++k) {
        int state = first[n0][n1] + k;
        int a0 = n0, b0 = n1;
        Advance(&a0, &b0, 0);
        int a1 = n0, b1 = n1;
        Advance(&a1, &b1, 1);
        tables->next[state][0] = static_cast<uint8_t>(first[a0][b0]);
        tables->next[state][1] = static_cast<uint8_t>(last[a1][b1]);
        tables->n0[state] = static_cast<uint8_t>(n0);
        tables->n1[state] = static_cast<uint8_t>(n1);
      }
    }
  }
  // State 255 is never reached.
  tables->next[255][0] = tables->next[255][1] = 0;
  tables->n0[255] = tables->n1[255] = 0;
  for (int s = 0; s < 255; ++s) {
    uint32_t n0 = tables->n0[s];
    uint32_t n1 = tables->n1[s];
    // This is (n1 + 1/2) / (n0 + n1 + 1) in units of 2^23; counts (0, 1) give 0.75, or 6291456.
    tables->cminit[s] = static_cast<uint32_t>((uint64_t{2 * n1 + 1} << 22) / (n0 + n1 + 1));
  }
  tables->cminit[255] = 1u << 22;
}

Tables BuildTables() {
  Tables tables{};
  for (int x = -2048; x <= 2047; ++x) {
    // Truncation keeps the top entry at 32767, the largest int16_t.
    tables.squash[x + 2048] = static_cast<int16_t>(32768.0 / (1.0 + std::exp(-x / 64.0)));
  }
  for (int x = 0; x < 32768; ++x) {
    tables.stretch[x] = static_cast<int16_t>(std::floor(64.0 * std::log((x + 0.5) / (32767.5 - x)) + 0.5));
  }
  for (int i = 0; i < 1024; ++i) tables.dt[i] = 2 * (131072 / (2 * i + 3));
  tables.dt2k[0] = 0;
  for (int i = 1; i < 256; ++i) tables.dt2k[i] = 2048 / i;
  BuildStateTable(&tables);
  return tables;
}

}  // namespace

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace kovo::zpaq
