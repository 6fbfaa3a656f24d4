// Seeds of the sprite-font fuzz target, written by the tests' sprite-font writer: modules with and
// without sizes, frames with and without the extra frame words.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "engine/text/tests/sprite_font_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using text::testing::MakeSprite;
  const std::vector<std::array<int, 5>> modules = {{0, 0, 0, 12, 16}, {0, 12, 0, 9, 15}, {253, 30, 1, 0, 0}};
  const std::vector<std::array<int, 3>> frames = {{0, 0, 0}, {1, 2, 1}, {2, 0, 3}, {0, 1, 0}};
  folder.Write("plain.bsprite", std::string_view(MakeSprite(modules, frames, false)));
  folder.Write("extra-words.bsprite", std::string_view(MakeSprite(modules, frames, true)));
  folder.Write("one-frame.bsprite", std::string_view(MakeSprite({{0, 0, 0, 5, 5}}, {{0, 0, 0}}, false)));
}

}  // namespace kovo::fuzz
