/*
 * Runs small hand-assembled bytecode programs on the Zpaql machine and checks the bytes they
 * output or that they fail. RunProgram does the shared work: it initialises a machine, attaches an
 * output buffer and a step budget, then runs the program once per input on that same machine, so
 * registers can carry over between runs. The last two tests drive the machine directly, because
 * they need their own budget or sizes that Init must refuse.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bundle/zpaq/zpaql.h"

namespace kovo::zpaq {
namespace {

// Opcodes used below.
enum : uint8_t {
  // Names ending in N take one operand byte, as do kAR, kRA and the short jumps. kLJ takes two,
  // low byte first. A short jump's operand is a signed offset from the byte after it, so 250 means
  // -6.
  kError = 0, kAInc = 1, kADec = 2, kANot = 3, kAZero = 4, kAR = 7, kBZero = 12,
  kCSwap = 16, kBMemSwap = 32, kBMemDec = 34, kBMemZero = 36, kJT = 39, kJF = 47, kRA = 55,
  kHalt = 56, kOut = 57, kHash = 59, kHashD = 60, kJmp = 63, kABMem = 68, kADMem = 70,
  kAN = 71, kBN = 79, kDN = 95, kBMemN = 103, kDMemA = 112, kDMemN = 119, kASubA = 136,
  kAMulN = 151, kADivB = 153, kAModB = 161, kAOrN = 191, kAShlN = 207, kAShrN = 215,
  kAEqA = 216, kAEqN = 223, kALtN = 231, kAGtN = 239, kLJ = 255,
};

struct ProgramCase {
  const char* name;
  std::vector<uint8_t> program;
  std::vector<uint32_t> inputs;
  std::vector<uint8_t> expected;
  // Both sizes are base-2 logarithms: hashBits 1 gives 2 words and memoryBits 2 gives 4 bytes.
  int hashBits = 4;
  int memoryBits = 4;
};

// Runs program once per input, collecting OUT bytes; false when any run fails.
bool RunProgram(const ProgramCase& item, std::vector<uint8_t>* output, size_t capacity = 64, uint64_t steps = 1 << 20) {
  Zpaql machine;
  if (!machine.Init(item.program.data(), item.program.size(), item.hashBits, item.memoryBits)) return false;
  std::vector<uint8_t> buffer(capacity);
  OutputBuffer out;
  out.data = buffer.data();
  out.capacity = capacity;
  // One budget covers all the inputs of a case; it is not refilled between runs.
  StepBudget budget;
  budget.remaining = steps;
  machine.SetOutput(&out);
  machine.SetBudget(&budget);
  bool ok = true;
  // After a failed run the && skips the remaining inputs, so the output ends where the failure
  // happened.
  for (uint32_t input : item.inputs) ok = ok && machine.Run(input);
  // Copied on failure too, which lets a caller check what was written before the error.
  output->assign(buffer.begin(), buffer.begin() + out.size);
  return ok;
}

TEST(Zpaql, ProgramsComputeTheirResults) {
  // Some traces. In the byte exchange A is 0x4142 and the memory byte 7; swapping gives A = 0x4107
  // and memory 0x42, so 0x41 and 0x42 come out. In the loop, the jump operand ends at position 8,
  // and 8 - 6 = 2 is the OUT instruction. For HASH, (1 + 2 + 512) * 773 = 398095 = 0x6130F, giving
  // 0x0F and then 0x13. With 2 address bits, byte address 5 becomes 5 & 3 = 1.
  const ProgramCase cases[] = {
      {"arithmetic wraps modulo 2^32",
       {kAN, 7, kAMulN, 6, kOut, kAZero, kADec, kAShrN, 24, kOut, kHalt, 0}, {0}, {42, 255}},
      {"division and remainder by zero give zero",
       {kAN, 9, kBZero, kADivB, kOut, kAN, 9, kAModB, kOut, kHalt, 0}, {0}, {0, 0}},
      {"shift counts use their low five bits", {kAN, 1, kAShlN, 33, kOut, kHalt, 0}, {0}, {2}},
      {"byte exchange keeps the upper bits of A",
       {kAN, 0x41, kAShlN, 8, kAOrN, 0x42, kBMemN, 7, kBMemSwap, kAShrN, 8, kOut, kABMem, kOut, kHalt, 0},
       {0}, {0x41, 0x42}},
      {"byte memory wraps within 8 bits", {kBMemZero, kBMemDec, kABMem, kOut, kHalt, 0}, {0}, {255}},
      {"byte addresses are masked to the memory size",
       {kBN, 5, kBMemN, 9, kBN, 1, kABMem, kOut, kHalt, 0}, {0}, {9}, 4, 2},
      {"word addresses are masked to the hash size",
       {kDN, 3, kDMemN, 77, kDN, 1, kADMem, kOut, kHalt, 0}, {0}, {77}, 1, 4},
      {"conditional jumps follow the flag",
       {kAN, 5, kAEqN, 5, kJT, 2, kAN, 1, kOut, kALtN, 3, kJF, 1, kHalt, kAN, 9, kOut, kHalt, 0}, {0}, {5, 9}},
      {"a backward jump loops",
       {kAN, 3, kOut, kADec, kAGtN, 0, kJT, 250, kHalt, 0}, {0}, {3, 2, 1}},
      {"long jump goes to an absolute position", {kLJ, 5, 0, kAN, 1, kAN, 2, kOut, kHalt, 0}, {0}, {2}},
      {"A starts as the input and the other registers persist", {kCSwap, kOut, kHalt, 0}, {1, 2, 3}, {0, 1, 2}},
      {"R registers persist", {kAR, 4, kOut, kAInc, kRA, 4, kHalt, 0}, {0, 0, 0}, {0, 1, 2}},
      {"HASH and HASHD",
       {kAN, 1, kBMemN, 2, kHash, kOut, kAShrN, 8, kOut, kHashD, kADMem, kOut, kHalt, 0}, {0}, {0x0F, 0x13, 0x5F}},
      {"self-referencing forms read before writing",
       {kAN, 5, kASubA, kOut, kAEqA, kJT, 1, kHalt, kAN, 7, kOut, kHalt, 0}, {0}, {0, 7}},
      {"complement", {kAZero, kANot, kAShrN, 28, kOut, kHalt, 0}, {0}, {15}},
  };
  for (const ProgramCase& item : cases) {
    std::vector<uint8_t> output;
    EXPECT_TRUE(RunProgram(item, &output)) << item.name;
    EXPECT_EQ(output, item.expected) << item.name;
  }
}

TEST(Zpaql, BadProgramsFailInsteadOfRunningAway) {
  // The jump cases miss the program on either side: operand 253 is -3, and 2 - 3 = -1, while 2 +
  // 10 = 12 lies beyond three bytes. The endless loop jumps by -2 back to itself, so only
  // RunProgram's default step limit ends it.
  const ProgramCase cases[] = {
      {"the ERROR opcode", {kError}, {0}, {}},
      {"an undefined opcode", {5, kHalt, 0}, {0}, {}},
      {"another undefined opcode", {kAN, 1, 122, kHalt, 0}, {0}, {}},
      {"a jump before the start", {kJmp, 253, 0}, {0}, {}},
      {"a jump past the end", {kJmp, 10, 0}, {0}, {}},
      {"a long jump past the end", {kLJ, 100, 0, kHalt, 0}, {0}, {}},
      {"running off the end", {kAN, 1}, {0}, {}},
      {"an endless loop", {kJmp, 254, kHalt, 0}, {0}, {}},
  };
  for (const ProgramCase& item : cases) {
    std::vector<uint8_t> output;
    EXPECT_FALSE(RunProgram(item, &output)) << item.name;
  }
}

TEST(Zpaql, OutputPastCapacityFails) {
  // With room for one byte the first OUT is stored and the second fails, leaving exactly {65}.
  ProgramCase item{"two bytes", {kOut, kOut, kHalt, 0}, {65}, {}};
  std::vector<uint8_t> output;
  EXPECT_FALSE(RunProgram(item, &output, 1));
  EXPECT_EQ(output, std::vector<uint8_t>{65});
  EXPECT_TRUE(RunProgram(item, &output, 2));
}

TEST(Zpaql, OutputEarnsSteps) {
  // Each loop pass costs 3 steps and earns perByte, so the loop ends by filling the output.
  ProgramCase item{"endless output", {kOut, kJmp, 253, 0}, {7}, {}};
  Zpaql machine;
  ASSERT_TRUE(machine.Init(item.program.data(), item.program.size(), 0, 0));
  std::vector<uint8_t> buffer(1000);
  OutputBuffer out{buffer.data(), buffer.size(), 0};
  // Starts with 10 steps and earns 4 per byte, a net gain of 1 per pass. Without the earnings the
  // budget would run out after three passes, far short of 1000 bytes.
  StepBudget budget{10, 4};
  machine.SetOutput(&out);
  machine.SetBudget(&budget);
  EXPECT_FALSE(machine.Run(7));
  EXPECT_EQ(out.size, buffer.size());
}

TEST(Zpaql, ImpossibleSizesAreRefused) {
  const uint8_t program[] = {kHalt, 0};
  Zpaql machine;
  EXPECT_FALSE(machine.Init(program, sizeof(program), 33, 0));
  EXPECT_FALSE(machine.Init(program, sizeof(program), 0, 40));
  EXPECT_FALSE(machine.Init(program, 0, 0, 0));
  // Zero bits is valid and means a single element, 2^0. The same program passes here, so the
  // earlier refusals come from the sizes.
  EXPECT_TRUE(machine.Init(program, sizeof(program), 0, 0));
}

}  // namespace
}  // namespace kovo::zpaq
