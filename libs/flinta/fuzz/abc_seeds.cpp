// Writes the seed blocks of the bytecode fuzz target with the tests' ABC writer.

#include "cmake/fuzz_seeds.h"
#include "libs/flinta/tests/abc_samples.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using namespace flinta::testing;
  folder.Write("empty.abc", writeAbc(AbcFile{}));
  folder.Write("classes.abc", writeAbc(sampleClasses()));
  folder.Write("classes-sized.abc", writeAbc(sampleClasses(), true));
}

}  // namespace kovo::fuzz
