// Writes the seed banks of the reverb bank fuzz target into the folder given as its argument.

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/writers/fxb_writer.h"

namespace {
bool Write(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace wux::testing;
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  const std::string dir = std::string(argv[1]) + "/";
  FxbBank empty;
  FxbBank one;
  one.programs.resize(1);
  one.programs[0].name = "Hall";
  bool ok = Write(dir + "game.fxb", WriteGameFxb());
  ok = Write(dir + "empty.fxb", WriteFxb(empty)) && ok;
  ok = Write(dir + "one.fxb", WriteFxb(one)) && ok;
  return ok ? 0 : 1;
}
