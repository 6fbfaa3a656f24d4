// The options update end to end: the online client's asset service over the loopback online
// services, its answers arriving on the client's worker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "libs/gameoptions/game_options.h"
#include "libs/ostrum/source/tests/services_fixture.h"

namespace ostrum::testing {
namespace {

using GameOptionsOnline = Services;

// A missing file reads as an empty string, so the check below for a non-empty tag also shows that
// the tag file was written.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Frames until the update is done (bounded).
int32_t RunUntilDone(gameoptions::CGameOptions& options) {
  // The limit keeps a lost answer from hanging the test; the state reached is returned, so a
  // failure shows where the update stopped.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (options.GetState() != gameoptions::CGameOptions::kStateDone && std::chrono::steady_clock::now() < end) {
    options.Update();
    // Gives the worker thread time to deliver its answer between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return options.GetState();
}

TEST_F(GameOptionsOnline, DownloadsTheDocumentOnceByEntityTag) {
  // mkdtemp writes the final name into its argument, so this must be a writable array.
  char pattern[] = "/tmp/gameoptions_online_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  // The plus sign and %41 would become a space and "A" under form decoding, so the byte comparison
  // below shows that the text is passed through unchanged.
  const std::string document = "{\"ColorCorrection_Hue\": 0.5, \"text\": \"a+b %41\"}";
  Service().SetAsset("GameOptions", document);
  gameoptions::OstrumAssetService assets;
  // Yields a null manager, so registration fails and leaves no marker, yet the tag request must
  // still go out.
  const auto noTracking = [] { return std::shared_ptr<zkotv3::TrackingManager>(); };
  {
    // The scope ends this instance before the second one starts, so only the files in the folder
    // carry over.
    gameoptions::CGameOptions options(folder, folder, &assets, noTracking);
    options.SetStartFlag(true);
    EXPECT_EQ(RunUntilDone(options), gameoptions::CGameOptions::kStateDone);
  }
  EXPECT_EQ(ReadAll(folder + "/GameOptions_saved.json"), document);
  const std::string tag = ReadAll(folder + "/GameOptionsEtag.t");
  EXPECT_FALSE(tag.empty());
  // The REST log's methods: the tag (HEAD), then the download (GET).
  auto methods = [] {
    std::string text;
    const Json::Value log = Service().ServiceLog();
    for (const Json::Value& record : log) text += record["method"].asString() + " " + record["path"].asString() + ";";
    return text;
  };
  EXPECT_EQ(methods(), "HEAD /lyrra/assets/client/GameOptions;GET /lyrra/assets/client/GameOptions;");
  {
    gameoptions::CGameOptions options(folder, folder, &assets, noTracking);
    options.SetStartFlag(true);
    EXPECT_EQ(RunUntilDone(options), gameoptions::CGameOptions::kStateDone);
  }
  // The log accumulates over both runs, so the second run adds one HEAD and no GET.
  EXPECT_EQ(methods(),
            "HEAD /lyrra/assets/client/GameOptions;GET /lyrra/assets/client/GameOptions;"
            "HEAD /lyrra/assets/client/GameOptions;")
      << "only the tag was asked: it is up to date";
  EXPECT_EQ(ReadAll(folder + "/GameOptionsEtag.t"), tag);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ostrum::testing
