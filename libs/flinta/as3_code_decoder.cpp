// The decoder of a method's fused runs: the runs of instructions the dispatch loop executes as
// one (see FusedRun), found in the code bytes when the method is first prepared.

#include <cstdint>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_interpreter_internal.h"

namespace flinta {

namespace as3_internal {

namespace {

// The compares of the conditional branches on two values: ifnlt, ifnle, ifngt, ifnge, iflt,
// ifle, ifgt, ifge; -1 for other opcodes.
int compareKind(uint8_t opcode) {
  if (opcode >= 0x0C && opcode <= 0x0F) return opcode - 0x0C;
  if (opcode >= 0x15 && opcode <= 0x18) return opcode - 0x15 + 4;
  return -1;
}

// getlocal (any form) of a register the method has: its index, *p past it.
bool readGetLocal(const std::vector<uint8_t>& code, int registers, int* p, int* index) {
  const uint8_t opcode = code[*p];
  if (opcode >= 0xD0 && opcode <= 0xD3) {
    *index = opcode - 0xD0;
    ++*p;
  } else if (opcode == 0x62) {
    ++*p;
    if (!readU30(code, p, index)) return false;
  } else {
    return false;
  }
  return *index < registers;
}

// pushbyte, pushshort, pushint or pushdouble: the number it pushes, *p past it.
bool readPushedNumber(const std::vector<uint8_t>& code, const abc_def* abc, int* p, double* out) {
  const uint8_t opcode = code[*p];
  int a = 0;
  ++*p;
  switch (opcode) {
    case 0x24:
      if (*p >= static_cast<int>(code.size())) return false;
      *out = static_cast<int8_t>(code[(*p)++]);
      return true;
    case 0x25:
      if (!readU30(code, p, &a)) return false;
      *out = static_cast<int16_t>(a & 0xFFFF);
      return true;
    case 0x2D:
      if (!readU30(code, p, &a)) return false;
      *out = abc->intAt(a);
      return true;
    case 0x2F:
      if (!readU30(code, p, &a)) return false;
      *out = abc->doubleAt(a);
      return true;
    default:
      return false;
  }
}

// A conditional branch on two values whose target lies in the code: its compare and target.
bool readCompareBranch(const std::vector<uint8_t>& code, int* p, int* kind, int* target) {
  const int length = static_cast<int>(code.size());
  if (*p >= length) return false;
  *kind = compareKind(code[*p]);
  if (*kind < 0 || *p + 4 > length) return false;
  const int32_t offset = code[*p + 1] | code[*p + 2] << 8 | static_cast<int8_t>(code[*p + 3]) * 65536;
  const int64_t to = static_cast<int64_t>(*p) + 4 + offset;
  if (to < 0 || to > length) return false;
  *target = static_cast<int>(to);
  *p += 4;
  return true;
}

constexpr uint8_t kReturnValueOpcode = 0x48;

int arithmeticKind(uint8_t opcode) { return opcode >= 0xA0 && opcode <= 0xA4 ? opcode - 0xA0 : -1; }

// setlocal (any form) of a register the method has: its index, *p past it.
bool readSetLocal(const std::vector<uint8_t>& code, int registers, int* p, int* index) {
  const uint8_t opcode = code[*p];
  if (opcode >= 0xD4 && opcode <= 0xD7) {
    *index = opcode - 0xD4;
    ++*p;
  } else if (opcode == 0x63) {
    ++*p;
    if (!readU30(code, p, index)) return false;
  } else {
    return false;
  }
  return *index < registers;
}

}  // namespace

// Looks for a fused run at position p (any byte: a branch may land inside an instruction, and the
// run there is what the bytes say from there).
bool fuseAt(const std::vector<uint8_t>& code, const abc_def* abc, int registers, int p, uint16_t* entry,
            FusedRun* run) {
  const int length = static_cast<int>(code.size());
  int q = p;
  int kind = arithmeticKind(code[p]);
  if (kind >= 0) {
    ++q;
    if (q < length && code[q] == kReturnValueOpcode) {
      run->next = q + 1;
      *entry = static_cast<uint16_t>(kArithmeticReturn + kind);
      return true;
    }
    if (q >= length || !readSetLocal(code, registers, &q, &run->x)) return false;
    run->next = q;
    *entry = static_cast<uint16_t>(kArithmeticToLocal + kind);
    return true;
  }
  if (code[p] == 0xC2) {
    // inclocal_i z, then the register compare and branch that fuse on their own.
    ++q;
    int incremented = 0;
    uint16_t branch = 0;
    if (!readU30(code, &q, &incremented) || incremented >= registers || q >= length) return false;
    if (!fuseAt(code, abc, registers, q, &branch, run)) return false;
    run->z = incremented;
    if (branch >= kLocalsBranch && branch < kLocalsBranch + 8) {
      *entry = static_cast<uint16_t>(kIncrementLocalsBranch + (branch - kLocalsBranch));
      return true;
    }
    if (branch >= kLocalConstantBranch && branch < kLocalConstantBranch + 8) {
      *entry = static_cast<uint16_t>(kIncrementConstantBranch + (branch - kLocalConstantBranch));
      return true;
    }
    return false;
  }
  if (!readGetLocal(code, registers, &q, &run->x) || q >= length) return false;
  if (code[q] == kReturnValueOpcode) {
    run->next = q + 1;
    *entry = kReturnLocal;
    return true;
  }
  const int second = q;
  if (readGetLocal(code, registers, &q, &run->y)) {
    if (q >= length) return false;
    const int afterSecond = q;
    if (readCompareBranch(code, &q, &kind, &run->target)) {
      run->next = q;
      *entry = static_cast<uint16_t>(kLocalsBranch + kind);
      return true;
    }
    q = afterSecond;
    if (!readPushedNumber(code, abc, &q, &run->constant) || q >= length) return false;
    const int first = arithmeticKind(code[q]);
    if (first < 0) return false;
    ++q;
    const int afterFirst = q;
    const int outer = q < length ? arithmeticKind(code[q]) : -1;
    if (outer >= 0 && q + 1 < length) {
      ++q;
      if (readSetLocal(code, registers, &q, &run->z)) {
        run->next = q;
        *entry = static_cast<uint16_t>(kLocalCompoundToLocal + 5 * first + outer);
        return true;
      }
    }
    run->next = afterFirst;
    *entry = static_cast<uint16_t>(kLocalThenConstantArithmetic + first);
    return true;
  }
  q = second;
  if (!readPushedNumber(code, abc, &q, &run->constant) || q >= length) return false;
  const int afterPush = q;
  if (readCompareBranch(code, &q, &kind, &run->target)) {
    run->next = q;
    *entry = static_cast<uint16_t>(kLocalConstantBranch + kind);
    return true;
  }
  kind = arithmeticKind(code[afterPush]);
  if (kind < 0) return false;
  run->next = afterPush + 1;
  *entry = static_cast<uint16_t>(kLocalConstantArithmetic + kind);
  return true;
}

bool localMemberAt(const std::vector<uint8_t>& code, int registers, int p, int* index, int* property) {
  int q = p;
  if (!readGetLocal(code, registers, &q, index) || q >= static_cast<int>(code.size()) || code[q] != 0x66) {
    return false;
  }
  *property = q;
  return true;
}

}  // namespace as3_internal

}  // namespace flinta
