// Writes the seed texts of the CSS fuzz target.

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  folder.Write("classes.css", std::string_view(".title { color: #FF0000; font-size: 12 }\n.body{font-family:Arial}"));
  folder.Write("skipped.css", std::string_view("p { margin: 0.5em } #id { x: 1 } @media screen { .m { y: 2 } }"));
  folder.Write("broken.css", std::string_view(".a { color: red; .b {:;: x"));
}

}  // namespace kovo::fuzz
