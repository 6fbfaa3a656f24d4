// Writes a small level of the game data for the run path's checks: DIR/data/levels holds
// "libraries.bliborlet" (the record classes) and "qf_track.borlet" (a level definition pointing
// to a race event, the global parameters and a plain record). "--no-leveldef" leaves the
// level definition out.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/fixture_level_writer.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--no-leveldef]\n", argv[0]);
    return 2;
  }
  const bool withDefinition = !(argc > 2 && std::strcmp(argv[2], "--no-leveldef") == 0);
  const std::filesystem::path levels = std::filesystem::path(argv[1]) / "data" / "levels";
  std::error_code error;
  std::filesystem::create_directories(levels, error);
  if (error || !WriteFile(levels / "libraries.bliborlet", fixture_level::LibraryBytes()) ||
      !WriteFile(levels / "qf_track.borlet", fixture_level::LevelBytes(withDefinition))) {
    std::fprintf(stderr, "%s: cannot write the level files under %s\n", argv[0], levels.c_str());
    return 1;
  }
  return 0;
}
