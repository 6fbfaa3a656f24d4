// Seed inputs of the save manager's fuzz targets, made with the writers the library itself uses.

#include "cmake/fuzz_seeds.h"
#include "libs/savemanager/save_format.h"

namespace {

#if defined(SAVEMANAGER_SEEDS_FILE)
// Builds files as blocks followed by a word with their count, under the same key as kSeedKey in
// the save file target, so that the seeds decipher there.
void WriteSaveFiles(kovo::fuzz::SeedFolder& folder) {
  const uint8_t key[16] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
                           0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40};
  std::vector<uint8_t> file;
  const uint8_t one = 1;
  const std::string text = "{\"_profileFormatVersion\":5,\"total_playtime\":120}";
  if (savemanager::EncodeBlock(&one, 1, key, file) != 0) folder.Fail("one-byte block");
  // Written from a copy before the count is added, which gives a file that lacks its trailer; the
  // next seed is the same block with the trailer 1.
  folder.Write("one_block_head", std::vector<uint8_t>(file));
  savemanager::AppendWord(file, 1);
  folder.Write("one_block", file);
  file.clear();
  savemanager::EncodeBlock(&one, 1, key, file);
  // A block with no bytes, placed between two filled ones. The third block takes size() + 1 bytes,
  // so the text's closing zero is part of it.
  savemanager::EncodeBlock(nullptr, 0, key, file);
  savemanager::EncodeBlock(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1), key,
                           file);
  savemanager::AppendWord(file, 3);
  folder.Write("three_blocks", file);
}
#else
// The second entry of "toc" lies outside the numbered keys and has a ZKUID of one byte, so listing
// and key choice both meet an odd entry.
void WriteTables(kovo::fuzz::SeedFolder& folder) {
  folder.Write("toc", std::string_view(
      "{\"TOC\":{\"$savegamelib.objects.key1\":{\"Description\":\"d\",\"PellisFileKey\":\"$savegamelib.objects.key1\","
      "\"Date\":\"1700000000\",\"ZKUID\":\"MTIzNDU2Nzg5MDEyMzQ1Ng==\",\"Version\":\"1\"},"
      "\"$savegamelib.objects.TOC\":{\"Date\":\"0\",\"ZKUID\":\"AA==\"}}}\n"));
  folder.Write("toc_null", std::string_view("{\"TOC\":null}"));
  folder.Write("message", std::string_view(
      "{\"type\":\"MandatoryRestoreSave\",\"version\":\"1\",\"token\":\"AT-1\",\"refresh_token\":\"RT-1\","
      "\"pellisSaveKey\":\"$savegamelib.objects.key1\",\"key\":\"MTIzNDU2Nzg5MDEyMzQ1Ng==\"}"));
  folder.Write("refresh", std::string_view("{\"access_token\":\"AT-2\",\"token_type\":\"bearer\"}"));
}
#endif

}  // namespace

void kovo::fuzz::WriteSeeds(SeedFolder& folder) {
#if defined(SAVEMANAGER_SEEDS_FILE)
  WriteSaveFiles(folder);
#else
  WriteTables(folder);
#endif
}
