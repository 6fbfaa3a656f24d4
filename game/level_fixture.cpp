// Writes a small level of the game data for the run path's checks: DIR/data/levels holds
// "libraries.bliborlet" (the record classes) and "qf_track.borlet" (a level definition pointing
// to a race event, the global parameters and a few plain records). "--no-leveldef" leaves the
// level definition out.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "libs/orlet/tests/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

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
  namespace ot = orlet::test;
  ot::LibraryFileWriter library;
  ot::StandardTypes(library);
  library.AddClass("leveldef", 0, {{"LevelName", ot::kTString}, {"DefaultRaceEvent", ot::kTPath}});
  library.AddClass("RaceEvent", 0, {});
  library.AddClass("GlobalParams", 1, {{"Gravity", ot::kTFloat}});
  library.AddClass("Thing", 1, {});

  ot::FolderWriter top("Top");
  top.AddEntity("RaceEvent", ot::EntityWriter("race"));
  if (withDefinition) {
    top.AddEntity("leveldef", ot::EntityWriter("def")
                                  .Param(ot::ParamWriter().Str("Fixture"))
                                  .Param(ot::ParamWriter().Element(ot::element::Path("race"))));
  }
  top.AddEntity("GlobalParams", ot::EntityWriter("globals").Param(ot::ParamWriter().Float(-25.0f)));
  top.AddEntity("Thing", ot::EntityWriter("road").Position({0, 0, 0}));

  const std::filesystem::path levels = std::filesystem::path(argv[1]) / "data" / "levels";
  std::error_code error;
  std::filesystem::create_directories(levels, error);
  if (error || !WriteFile(levels / "libraries.bliborlet", library.Bytes()) ||
      !WriteFile(levels / "qf_track.borlet", ot::DocumentWriter("Level", top).Bytes())) {
    std::fprintf(stderr, "%s: cannot write the level files under %s\n", argv[0], levels.c_str());
    return 1;
  }
  return 0;
}
