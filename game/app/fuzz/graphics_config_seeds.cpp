// Seeds of the graphics configuration fuzz target: an empty list, two usable entries, and the
// refused forms (zero sizes, names reaching outside the library folder, a count beyond the file).

#include "cmake/fuzz_seeds.h"
#include "data/writers/graphics_config_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using gfxtest::WriteGraphicsConfig;
  folder.Write("empty.bin", std::string_view(WriteGraphicsConfig({})));
  folder.Write("two.bin", std::string_view(WriteGraphicsConfig({{2048, 1536, 1024, 0, "ui_hd", "hd_"},
                                                                 {960, 640, 480, 0, "ui_sd", ""}})));
  folder.Write("zero.bin", std::string_view(WriteGraphicsConfig({{0, 768, 512, 0, "ui", ""}, {1024, 0, 0, 0, "", ""}})));
  folder.Write("names.bin", std::string_view(WriteGraphicsConfig({{1024, 768, 512, 0, "../x", std::string("a\0b", 3)},
                                                                   {1024, 768, 512, 0, "a/b", ""}})));
  folder.Write("count.bin", std::string_view(WriteGraphicsConfig({{1024, 768, 512, 0, "ui", ""}}, 1000000)));
}

}  // namespace kovo::fuzz
