// Writes the game's data under DIR/data: the levels ("libraries.bliborlet", "qf_track.borlet" and
// the garage's), the cars' models and collision shapes, the techniques, the sounds, the race HUD's
// movie and the game configuration; the content index and its pack lie in DIR/packs, the pack
// source. The build writes the default data with "--race-track --tutorial-wait 4000 --player-data";
// the tests write variants: "--no-leveldef" leaves the level definition out, "--race-track" writes
// the road chunks, the chase camera and the car's own paint, "--long-tutorial" lets the launch
// tutorial wait with its dialog open for ten minutes of game time (it runs through the whole race),
// "--quick-quests" gives the career's quests a few seconds each, the ladder run won at its end,
// and the tutorial race two seconds (for the checks of other things than the career on a short
// race).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/game_data.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--no-leveldef] [--race-track] [--long-tutorial] [--tutorial-wait MS|tap] [--player-data] [--quick-quests]\n", argv[0]);
    return 2;
  }
  bool withDefinition = true;
  bool raceTrack = false;
  const char* tutorialWaitMs = "200";
  bool playerData = false;
  bool quickQuests = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-leveldef") == 0) {
      withDefinition = false;
    } else if (std::strcmp(argv[i], "--race-track") == 0) {
      raceTrack = true;
    } else if (std::strcmp(argv[i], "--long-tutorial") == 0) {
      tutorialWaitMs = "600000";
    } else if (std::strcmp(argv[i], "--player-data") == 0) {
      playerData = true;
    } else if (std::strcmp(argv[i], "--quick-quests") == 0) {
      quickQuests = true;
    } else if (std::strcmp(argv[i], "--tutorial-wait") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "tap") == 0) {
      // The launch tutorial's dialog waits for its button, however long.
      tutorialWaitMs = nullptr;
      ++i;
    } else if (std::strcmp(argv[i], "--tutorial-wait") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      tutorialWaitMs = argv[++i];
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  const std::filesystem::path data = std::filesystem::path(argv[1]) / "data";
  std::vector<game_data::File> files =
      game_data::Files(withDefinition, raceTrack, tutorialWaitMs, playerData, quickQuests);
  for (game_data::File& file : game_data::ContentPackFiles()) files.push_back(std::move(file));
  for (const game_data::File& file : files) {
    const std::filesystem::path folder = data / file.folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !WriteFile(folder / file.name, file.bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (folder / file.name).c_str());
      return 1;
    }
  }
  return 0;
}
