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
  // A script whose local function reads and writes its activation's variable by name, so that
  // mutations reach closures and their scope chains.
  AbcFile g;
  const uint32_t v = g.publicName("v");
  AbcCode inner;
  inner.op(op::kFindProperty, v).op(op::kGetLex, v).op(op::kPushByte).u8(1).op(op::kAdd).op(op::kSetProperty, v);
  inner.op(op::kGetLex, v).op(op::kReturnValue);
  const uint32_t closure = g.methodWithBody(inner);
  AbcCode outer;
  outer.op(op::kNewActivation).op(op::kDup).op(op::kPushScope).op(op::kPushByte).u8(9).op(op::kSetSlot, 1);
  outer.op(op::kNewFunction, closure).op(op::kGetGlobalScope).op(op::kCall, 0).op(op::kReturnValue);
  g.scripts.push_back({g.methodWithBody(outer, 2), {}});
  g.bodies.back().traits.push_back({v, 0, 1, 0, 0, 0, {}});
  folder.Write("closure.abc", writeAbc(g));
}

}  // namespace kovo::fuzz
