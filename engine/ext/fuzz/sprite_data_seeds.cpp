// Seeds of the sprite-file fuzz target: the sample sprite with every section, and a plain one
// without flags2.

#include "cmake/fuzz_seeds.h"
#include "data/writers/sprite_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  kovo::testing::SpriteFileSpec plain;
  plain.flags1 = 0;
  plain.modules = {{0, 0, 0, 2, 2, ""}};
  plain.frameModules = {{0, 0, 0, 0}};
  plain.frames = {{1, 0, 0, ""}};
  folder.Write("sample.bsprite", kovo::testing::WriteSpriteFile(kovo::testing::SampleSprite()));
  folder.Write("plain.bsprite", kovo::testing::WriteSpriteFile(plain));
}

}  // namespace kovo::fuzz
