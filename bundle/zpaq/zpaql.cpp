/*
 * Interprets ZPAQL byte code. Init copies a program and allocates its two memories, H and M; each
 * Run then executes it from the first byte, with the input in A, until HALT or an error. B, C, D,
 * the flag, R, H and M keep their contents between runs, which is how a program carries state from
 * one byte to the next. The step budget is read when a run starts and written back when it ends,
 * so machines sharing one budget must not run at the same time.
 */
#include "bundle/zpaq/zpaql.h"

#include <cstring>
#include <utility>

namespace kovo::zpaq {
namespace {

constexpr int kMaxBits = 32;
// The longest instruction has two operand bytes. Run checks only the opcode's position, so an
// instruction at the very end still reads its operands inside code_.
constexpr size_t kOperandPadding = 2;

// The 64-bit shift makes 32 bits work, giving 0xFFFFFFFF; 0 bits give mask 0, a memory with a
// single element.
uint32_t MaskFor(int bits) { return static_cast<uint32_t>((uint64_t{1} << bits) - 1); }

}  // namespace

bool Zpaql::Init(const uint8_t* program, size_t length, int hashBits, int memoryBits) {
  if (length == 0 || length > UINT32_MAX - kOperandPadding) return false;
  if (hashBits < 0 || hashBits > kMaxBits || memoryBits < 0 || memoryBits > kMaxBits) return false;
  uint64_t hashWords = uint64_t{1} << hashBits;
  uint64_t memoryBytes = uint64_t{1} << memoryBits;
  // Matters where size_t has 32 bits: H with 2^30 words would need 2^32 bytes, which cannot be
  // expressed there.
  if (hashWords > SIZE_MAX / sizeof(uint32_t) || memoryBytes > SIZE_MAX) return false;
  if (!code_.Allocate(length + kOperandPadding)) return false;
  std::memcpy(code_.data(), program, length);
  codeLength_ = static_cast<uint32_t>(length);
  if (!hash_.Allocate(static_cast<size_t>(hashWords)) || !memory_.Allocate(static_cast<size_t>(memoryBytes))) {
    return false;
  }
  // Both sizes are powers of two, so masking an index wraps it into the array and no register
  // value can reach outside.
  hashMask_ = MaskFor(hashBits);
  memoryMask_ = MaskFor(memoryBits);
  a_ = b_ = c_ = d_ = 0;
  f_ = false;
  std::memset(r_, 0, sizeof(r_));
  return true;
}

// Operand codes 0..7 of an instruction's low three bits: A, B, C, D, *B, *C, *D, N.
#define KOVO_ZPAQL_SOURCES(base, STATEMENT)                        \
  case (base) + 0: { uint32_t y = a; STATEMENT; break; }           \
  case (base) + 1: { uint32_t y = b; STATEMENT; break; }           \
  case (base) + 2: { uint32_t y = c; STATEMENT; break; }           \
  case (base) + 3: { uint32_t y = d; STATEMENT; break; }           \
  case (base) + 4: { uint32_t y = memory[b & memoryMask]; STATEMENT; break; } \
  case (base) + 5: { uint32_t y = memory[c & memoryMask]; STATEMENT; break; } \
  case (base) + 6: { uint32_t y = hash[d & hashMask]; STATEMENT; break; }     \
  case (base) + 7: { uint32_t y = code[pc++]; STATEMENT; break; }

// X++, X--, X! and X=0 of the single-register group.
#define KOVO_ZPAQL_UNARY(base, X)  \
  case (base) + 1: ++(X); break;   \
  case (base) + 2: --(X); break;   \
  case (base) + 3: (X) = ~(X); break; \
  case (base) + 4: (X) = 0; break;

bool Zpaql::Run(uint32_t input) {
  const uint8_t* code = code_.data();
  uint8_t* memory = memory_.data();
  uint32_t* hash = hash_.data();
  const uint32_t memoryMask = memoryMask_;
  const uint32_t hashMask = hashMask_;
  const uint32_t length = codeLength_;
  // Without a budget the count starts at the 64-bit maximum, in practice no limit.
  uint64_t steps = budget_ != nullptr ? budget_->remaining : UINT64_MAX;
  uint32_t a = input, b = b_, c = c_, d = d_;
  bool f = f_;
  uint32_t* r = r_;
  // pc is signed: a backward jump near the start may land before the program.
  int64_t pc = 0;
  bool ok = false;

  for (;;) {
    // The cast turns a negative pc into a huge number, so one comparison catches jumps past either
    // end. Error cases set pc to -1 and rely on this test to leave the loop with ok still false.
    if (static_cast<uint64_t>(pc) >= length || steps == 0) break;
    --steps;
    uint8_t opcode = code[pc++];
    switch (opcode) {
      // Single-register group.
      KOVO_ZPAQL_UNARY(0, a)
      case 7: a = r[code[pc++]]; break;
      case 8: std::swap(a, b); break;
      KOVO_ZPAQL_UNARY(8, b)
      case 15: b = r[code[pc++]]; break;
      case 16: std::swap(a, c); break;
      KOVO_ZPAQL_UNARY(16, c)
      case 23: c = r[code[pc++]]; break;
      case 24: std::swap(a, d); break;
      KOVO_ZPAQL_UNARY(24, d)
      case 31: d = r[code[pc++]]; break;
      case 32: {  // *B<>A exchanges only the low byte of A
        uint8_t& byte = memory[b & memoryMask];
        uint32_t old = byte;
        byte = static_cast<uint8_t>(a);
        // The upper 24 bits of A survive: A = 0x12345678 and a memory byte 0x9A end as A =
        // 0x1234569A and byte 0x78.
        a = (a & ~0xFFu) | old;
        break;
      }
      KOVO_ZPAQL_UNARY(32, memory[b & memoryMask])
      case 39: {  // JT N
        // The offset is signed and counts from the byte after the operand, so 0xFE (-2) jumps back
        // to this same instruction. The operand is consumed even if the jump is not taken.
        int offset = static_cast<int8_t>(code[pc++]);
        if (f) pc += offset;
        break;
      }
      case 40: {
        uint8_t& byte = memory[c & memoryMask];
        uint32_t old = byte;
        byte = static_cast<uint8_t>(a);
        a = (a & ~0xFFu) | old;
        break;
      }
      KOVO_ZPAQL_UNARY(40, memory[c & memoryMask])
      case 47: {  // JF N
        int offset = static_cast<int8_t>(code[pc++]);
        if (!f) pc += offset;
        break;
      }
      // H holds 32-bit words, so this exchanges all of A, unlike the byte swaps with M.
      case 48: std::swap(a, hash[d & hashMask]); break;
      KOVO_ZPAQL_UNARY(48, hash[d & hashMask])
      case 55: r[code[pc++]] = a; break;

      // Miscellaneous.
      case 56:  // HALT
        ok = true;
        break;
      case 57:  // OUT
        if (output_ != nullptr) {
          if (output_->size == output_->capacity) {
            pc = -1;  // overflow: leave with an error
            break;
          }
          output_->data[output_->size++] = static_cast<uint8_t>(a);
          // Uses Gain and adds to the local count; Earn would change budget_->remaining, which is
          // overwritten when the run ends.
          if (budget_ != nullptr) steps = StepBudget::AddSteps(steps, budget_->Gain());
        }
        break;
      // Unsigned arithmetic wraps modulo 2^32, as the hash expects. A = 0 with memory byte 1 gives
      // 513 * 773 = 396549.
      case 59: a = (a + memory[b & memoryMask] + 512) * 773; break;  // HASH
      case 60: {                                                      // HASHD
        uint32_t& word = hash[d & hashMask];
        word = (word + a + 512) * 773;
        break;
      }
      case 63: {  // JMP N
        int offset = static_cast<int8_t>(code[pc++]);
        pc += offset;
        break;
      }

      // Assignments: destination = source.
      KOVO_ZPAQL_SOURCES(64, a = y)
      KOVO_ZPAQL_SOURCES(72, b = y)
      KOVO_ZPAQL_SOURCES(80, c = y)
      KOVO_ZPAQL_SOURCES(88, d = y)
      KOVO_ZPAQL_SOURCES(96, memory[b & memoryMask] = static_cast<uint8_t>(y))
      KOVO_ZPAQL_SOURCES(104, memory[c & memoryMask] = static_cast<uint8_t>(y))
      KOVO_ZPAQL_SOURCES(112, hash[d & hashMask] = y)

      // Arithmetic, logic and comparison with A.
      KOVO_ZPAQL_SOURCES(128, a += y)
      KOVO_ZPAQL_SOURCES(136, a -= y)
      KOVO_ZPAQL_SOURCES(144, a *= y)
      KOVO_ZPAQL_SOURCES(152, a = y != 0 ? a / y : 0)
      KOVO_ZPAQL_SOURCES(160, a = y != 0 ? a % y : 0)
      KOVO_ZPAQL_SOURCES(168, a &= y)
      KOVO_ZPAQL_SOURCES(176, a &= ~y)
      KOVO_ZPAQL_SOURCES(184, a |= y)
      KOVO_ZPAQL_SOURCES(192, a ^= y)
      KOVO_ZPAQL_SOURCES(200, a <<= (y & 31))
      KOVO_ZPAQL_SOURCES(208, a >>= (y & 31))
      KOVO_ZPAQL_SOURCES(216, f = a == y)
      KOVO_ZPAQL_SOURCES(224, f = a < y)
      KOVO_ZPAQL_SOURCES(232, f = a > y)

      case 255:  // LJ N M: absolute jump
        // The target is stored low byte first: 0x10 0x02 means 16 + 512 = 528. A target beyond the
        // program is caught at the top of the loop.
        pc = code[pc] + 256 * code[pc + 1];
        break;

      default:  // ERROR (0) and undefined opcodes
        pc = -1;
        break;
    }
    if (ok) break;
  }

  // Registers and the remaining steps are stored on failure too, so a failed run is still charged
  // for what it used.
  a_ = a;
  b_ = b;
  c_ = c;
  d_ = d;
  f_ = f;
  if (budget_ != nullptr) budget_->remaining = steps;
  return ok;
}

#undef KOVO_ZPAQL_SOURCES
#undef KOVO_ZPAQL_UNARY

}  // namespace kovo::zpaq
