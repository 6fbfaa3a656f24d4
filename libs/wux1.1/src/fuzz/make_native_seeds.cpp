// Writes the seed inputs of the interactive-music container fuzz target into the folder given as
// its argument: a small file with every chunk kind.

#include <filesystem>
#include <fstream>
#include <string>

#include "libs/wux1.1/src/tests/wxn_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  using namespace wux::testing;
  const std::vector<WxnChunk> chunks = {
      FormatChunk(1, 1, 8000, 2),
      RecordChunk("Plst", {Fields({0, 1})}),
      RecordChunk("Grps", {Fields({0, 0, 1, -1, 2, 4})}),
      RecordChunk("Grpe", {Fields({0, 0, 0, 0, 0, 0, 1, 1}), Fields({0, 1, 0, 1, 1, 1, 0, 2})}),
      RecordChunk("Segm", {Fields({0, 64, 32}), Fields({64, 64, 32})}),
      RecordChunk("Cues", {Fields({0, 0, 4}), Fields({2, 0, 20}), Fields({0, 0, 25})}),
      RecordChunk("Stat", {StateRecord(0, "a"), StateRecord(-1, "b")}),
      RecordChunk("Trsn", {Fields({0, 0, -1, 0}), Fields({0, 1, 0, 1})}),
      RecordChunk("Rule", {Fields({0, 6, 0, 0, FloatBits(0.1f), FloatBits(0.2f), FloatBits(0.1f), 0})}),
  };
  std::ofstream out(std::string(argv[1]) + "/small.wxn", std::ios::binary);
  out << WriteWxn(chunks, std::string(128, '\3'));
  return out ? 0 : 1;
}
