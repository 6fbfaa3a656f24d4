// Seeds of the filter-list fuzz target, written by the tests' filter-list writer: every kept
// filter, the dropped ones, and a list ended by an unknown type.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "libs/flinta/tests/filter_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using flinta::testing::Bytes;
  using flinta::testing::FilterListWriter;
  auto write = [&folder](const char* name, const Bytes& bytes) {
    folder.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  const float matrix[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  write("kept.filters", FilterListWriter()
                            .dropShadow({0, 0, 0, 255}, 4, 4, 0.78, 4, 0, 1, false, false, 1)
                            .blur(5, 5, 1)
                            .glow({255, 255, 0, 255}, 6, 6, 0x80, 2, true, false, 0)
                            .colorMatrix(matrix)
                            .bytes());
  write("dropped.filters", FilterListWriter().bevel().gradient(4, 3).gradient(7, 2).convolution(3, 3).blur(2, 1, 1).bytes());
  write("unknown.filters", FilterListWriter().blur(300, 0.5, 2).rawType(12).bytes());
}

}  // namespace kovo::fuzz
