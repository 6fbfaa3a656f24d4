// Seeds of the image fuzz target that the image tools cannot make: PVR containers of each kind of
// level data (PVRTC, ETC1, DXT, channel-described pixels; several levels; a cube map), built by the
// tests' container writers, and a PNG cut short in the header of an empty IDAT chunk. The other
// formats are files made by ImageMagick in seeds/images.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "engine/video/tests/image_fixtures.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using video::testing::MakePvr2;
  using video::testing::MakePvr3;
  const uint64_t rgba8888 = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x08080808ull << 32);
  const uint64_t rgb565 = 'r' | ('g' << 8) | ('b' << 16) | (0x00050605ull << 32);
  std::vector<uint8_t> noise(2048);
  uint32_t state = 12345;
  for (uint8_t& byte : noise) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } seeds[] = {
      {"pvrtc2.pvr", MakePvr3(1, 16, 16, 1, 1, noise)},
      {"pvrtc4-levels.pvr", MakePvr3(3, 16, 16, 3, 1, noise)},
      {"etc1.pvr", MakePvr3(6, 16, 8, 1, 1, noise, 16)},
      {"dxt1.pvr", MakePvr3(7, 8, 8, 2, 1, noise)},
      {"dxt5.pvr", MakePvr3(11, 8, 8, 1, 1, noise)},
      {"rgba8888-cube.pvr", MakePvr3(rgba8888, 4, 4, 1, 6, noise)},
      {"rgb565.pvr", MakePvr3(rgb565, 8, 4, 2, 1, noise)},
      {"v2-rgba4444.pvr", MakePvr2(0x10, 8, 8, 0, 1, noise)},
      {"v2-rgba8888-levels.pvr", MakePvr2(0x112, 8, 8, 3, 1, noise)},
      {"v2-etc1.pvr", MakePvr2(0x36, 8, 8, 0, 1, noise)},
      {"v2-pvrtc4.pvr", MakePvr2(0x19, 16, 16, 0, 1, noise)},
  };
  for (const auto& seed : seeds) folder.Write(seed.name, seed.file);
  folder.Write("png-cut-empty-idat.png", video::testing::MakePngEndingInCutEmptyIdat(0));
}

}  // namespace kovo::fuzz
