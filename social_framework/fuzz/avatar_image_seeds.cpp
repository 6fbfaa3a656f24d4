// Seeds of the avatar picture fuzz target: PNG and JPEG pictures of each squaring path, of one to
// four components, a header declaring 30000 × 30000 and a PNG cut short.

#include "cmake/fuzz_seeds.h"
#include "social_framework/tests/avatar_image_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using socialframework::testing::WritePatternJpeg;
  using socialframework::testing::WritePatternPng;
  using socialframework::testing::WritePngDeclaring;
  std::vector<uint8_t> truncated = WritePatternPng(16, 16, 4);
  truncated.resize(truncated.size() / 2);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } seeds[] = {
      {"square-rgba.png", WritePatternPng(16, 16, 4)},
      {"wide-rgb.png", WritePatternPng(16, 8, 3)},
      {"padded-rgb.png", WritePatternPng(10, 5, 3)},
      {"grey.png", WritePatternPng(4, 4, 1)},
      {"grey-alpha.png", WritePatternPng(4, 4, 2)},
      {"padded.jpg", WritePatternJpeg(10, 5, 3)},
      {"huge-header.png", WritePngDeclaring(30000, 30000)},
      {"truncated.png", truncated},
  };
  for (const auto& seed : seeds) folder.Write(seed.name, seed.file);
}

}  // namespace kovo::fuzz
