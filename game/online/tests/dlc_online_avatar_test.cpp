// The content-pack manager's avatars with the online client running: asked of the client's asset
// service (its loopback service here), written into the content folder and applied to every
// requester that is still waiting.
#include "game/dlc/game_dlc_manager.h"

// The client's fixtures find their services beside their own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/auth_fixture.h"
#include "libs/ostrum/source/tests/services_fixture.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/brennick/dlc/asset_mgr.h"
#include "libs/orlet/tests/temp_folder.h"

namespace kovo::dlc {
namespace {

class DlcOnlineAvatars : public ostrum::testing::Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    std::filesystem::create_directories(folder.File("source"));
    Dlc().Configure(folder.File("source"), folder.File("install"));
    brennick::dlc::AssetMgrSettings settings;
    settings.contentFolder = folder.File("content");
    assets = std::make_unique<brennick::dlc::AssetMgr>(settings, std::make_unique<brennick::dlc::Downloaders>());
    Dlc().SetAssetManager(assets.get());
  }
  void TearDown() override {
    Dlc().SetAssetManager(nullptr);
    GameDLCManager::DestroyInstance();
    Services::TearDown();
  }
  static GameDLCManager& Dlc() { return GameDLCManager::GetInstance(); }
  // The frames until every asked avatar was answered and applied.
  static void Settle() {
    while (Dlc().GetOnlineAvatarDownloadCount() > 0) {
      Dlc().Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  GameDLCManager::AvatarReady Record(const std::string& who) {
    return [this, who](const std::string& path) { applied.push_back(who + " " + path); };
  }
  // The asset downloads the service received, by path.
  static std::vector<std::string> AssetGets() {
    std::vector<std::string> paths;
    for (const Json::Value& record : ostrum::testing::Service().ServiceLog()) {
      const std::string path = record["path"].asString();
      if (path.rfind("/lyrra/assets/", 0) == 0) paths.push_back(path + " " + Header(record, "Range"));
    }
    return paths;
  }

  TempFolder folder;
  std::unique_ptr<brennick::dlc::AssetMgr> assets;
  std::vector<std::string> applied;
};

// One download per avatar however many wait for it; a missing asset applies nothing; a name with a
// folder part is refused before anything is asked; a downloaded avatar is applied at once later.
TEST_F(DlcOnlineAvatars, AvatarsComeFromTheAssetService) {
  ostrum::testing::Watchdog watchdog("online avatars");
  ostrum::testing::Service().SetAsset("face_9.png", "lyrra-face");
  const int first = 1;
  const int second = 2;
  const int third = 3;
  Dlc().DownloadAvatarFromLyrra("face_9.png", &first, Record("first"));
  Dlc().DownloadAvatarFromLyrra("face_9.png", &second, Record("second"));
  Dlc().DownloadAvatarFromLyrra("gone.png", &third, Record("third"));
  for (const char* unsafe : {"../face_9.png", "a/b.png", "..", ""}) {
    Dlc().DownloadAvatarFromLyrra(unsafe, &third, Record("unsafe"));
  }
  EXPECT_EQ(Dlc().GetPendingAvatarCount(), 3u) << "the unsafe names wait for nothing";
  EXPECT_EQ(Dlc().GetOnlineAvatarDownloadCount(), 2u) << "one download for the two waiting for face_9.png";
  Settle();
  const std::string file = folder.File("content") + "/face_9.png";
  EXPECT_EQ(applied, (std::vector<std::string>{"first " + file, "second " + file}));
  EXPECT_EQ(ReadWholeFile(file), "lyrra-face");
  EXPECT_FALSE(std::filesystem::exists(folder.File("content") + "/gone.png")) << "a failed download writes nothing";
  EXPECT_EQ(Dlc().GetPendingAvatarCount(), 0u);
  EXPECT_EQ(AssetGets(), (std::vector<std::string>{"/lyrra/assets/client/face_9.png bytes=-",
                                                   "/lyrra/assets/client/gone.png bytes=-"}));
  applied.clear();
  Dlc().DownloadAvatarFromLyrra("face_9.png", &third, Record("again"));
  EXPECT_EQ(applied, std::vector<std::string>{"again " + file}) << "a present avatar is applied at once";
  EXPECT_EQ(AssetGets().size(), 2u);
  // An avatar whose download failed is asked for again.
  Dlc().DownloadAvatarFromLyrra("gone.png", &third, Record("gone again"));
  EXPECT_EQ(Dlc().GetOnlineAvatarDownloadCount(), 1u);
  Settle();
  EXPECT_EQ(AssetGets().size(), 3u);
}

// An asset of 0 bytes is no avatar, whether it comes with a Content-Length of 0 or as a chunked
// answer without a chunk (the client hands both over as an empty body): nothing is written in the
// content folder and nothing is applied; the requester no longer waits.
TEST_F(DlcOnlineAvatars, AnEmptyAnswerWritesNoAvatar) {
  ostrum::testing::Watchdog watchdog("empty avatar");
  struct Case {
    const char* name;
    bool chunked;
  } cases[] = {{"face_0.png", false}, {"face_00.png", true}};
  std::vector<std::string> gets;
  for (const Case& c : cases) {
    if (c.chunked) {
      ostrum::testing::Service().SetChunkedAsset(c.name, "");
    } else {
      ostrum::testing::Service().SetAsset(c.name, "");
    }
    const int requester = 1;
    Dlc().DownloadAvatarFromLyrra(c.name, &requester, Record("empty"));
    Settle();
    EXPECT_FALSE(std::filesystem::exists(folder.File("content") + "/" + c.name)) << "no avatar of 0 bytes: " << c.name;
    EXPECT_TRUE(applied.empty()) << c.name;
    EXPECT_EQ(Dlc().GetPendingAvatarCount(), 0u) << c.name;
    gets.push_back(std::string("/lyrra/assets/client/") + c.name + " bytes=-");
    EXPECT_EQ(AssetGets(), gets);
  }
  // The chunked answer with a chunk is the avatar.
  ostrum::testing::Service().SetChunkedAsset("face_1.png", "one");
  const int requester = 2;
  Dlc().DownloadAvatarFromLyrra("face_1.png", &requester, Record("chunked"));
  Settle();
  EXPECT_EQ(ReadWholeFile(folder.File("content") + "/face_1.png"), "one");
}

// A requester that is forgotten before the answer gets nothing; the file is kept for later.
TEST_F(DlcOnlineAvatars, AForgottenRequesterIsNotApplied) {
  ostrum::testing::Watchdog watchdog("forgotten avatar");
  ostrum::testing::Service().SetAsset("face_7.png", "seven");
  const int requester = 1;
  Dlc().DownloadAvatarFromLyrra("face_7.png", &requester, Record("gone"));
  Dlc().ForgetAssetRequester(&requester);
  Settle();
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(ReadWholeFile(folder.File("content") + "/face_7.png"), "seven");
}

}  // namespace
}  // namespace kovo::dlc
