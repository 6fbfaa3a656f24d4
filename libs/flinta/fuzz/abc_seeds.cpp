// Writes the seed blocks of the bytecode fuzz target with the tests' ABC writer.

#include "cmake/fuzz_seeds.h"
#include "libs/flinta/tests/abc_samples.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using namespace flinta::testing;
  folder.Write("empty.abc", writeAbc(AbcFile{}));
  folder.Write("classes.abc", writeAbc(sampleClasses()));
  folder.Write("classes-sized.abc", writeAbc(sampleClasses(), true));
  // A script that loops, calls and throws, so that mutations reach the interpreter.
  AbcFile f = sampleClasses();
  const uint32_t trace = f.publicName("trace");
  AbcCode c;
  c.op(op::kGetLocal0).op(op::kPushScope).op(op::kPushByte).u8(3).op(op::kSetLocal1);
  const int top = c.here();
  c.op(op::kFindPropStrict, trace).op(op::kGetLocal1).op(op::kCallPropVoid, trace, 1);
  c.op(op::kGetLocal1).op(0x93).op(op::kSetLocal1).op(op::kGetLocal1).branchTo(op::kIfTrue, top);
  c.op(op::kNewArray, 0).op(op::kThrow);
  f.scripts.push_back({f.methodWithBody(c, 2), {}});
  folder.Write("script.abc", writeAbc(f));
}

}  // namespace kovo::fuzz
