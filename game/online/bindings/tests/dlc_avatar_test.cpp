// An avatar file the content-pack manager already holds, asked for through "DLCManager" with a
// "UserMaravel" of the menus, becomes that user's avatar picture at once; a file that does not
// decode leaves the picture as it was.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/dlc/game_dlc_manager.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "libs/brennick/dlc/asset_mgr.h"
#include "social_framework/avatar.h"
#include "social_framework/tests/avatar_image_writer.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace {

using namespace online_bindings_test;

// Each test gets a temporary folder of its own, with the asset manager's content folder inside it,
// so nothing written by one test is there for the next.
class DlcAvatarTest : public OnlineBindingsTest {
 protected:
  void SetUp() override {
    OnlineBindingsTest::SetUp();
    // mkdtemp replaces the six X characters in place, so the template has to be a writable array
    // and root is copied from it only after the call.
    char folder[] = "/tmp/dlc-avatar-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
    content = root + "/content";
    std::filesystem::create_directories(content);
  }
  void TearDown() override {
    // The base fixture is torn down while the folder is still on disk; the files go last.
    OnlineBindingsTest::TearDown();
    std::filesystem::remove_all(root);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that ends with the statement, which flushes and closes the file
    // before anything reads it.
    std::ofstream(content + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string root;
  std::string content;
};

TEST_F(DlcAvatarTest, APresentAvatarFileBecomesTheUsersPicture) {
  using kovo::dlc::GameDLCManager;
  // The picture is 32 by 16 with 4 components; the checks below expect a texture size of 32, not
  // 16, and the 4 components back.
  Write("face.png", socialframework::testing::WritePatternPng(32, 16, 4));
  Write("bad.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  GameDLCManager& packs = GameDLCManager::GetInstance();
  packs.Configure(root + "/packs", root + "/installed");
  brennick::dlc::AssetMgrSettings settings;
  settings.contentFolder = content;
  brennick::dlc::AssetMgr assets(settings, std::make_unique<brennick::dlc::Downloaders>());
  // The singleton is handed the address of a local object, so it must be detached before this
  // function returns and the asset manager is destroyed.
  packs.SetAssetManager(&assets);
  {
    socialframework::UserManager users;
    flinta::smart_ptr<flinta::ASObject> manager = New("Online.SocialFramework", "UserManager");
    const flinta::ASValue user = CallValue(manager.get(), "GetUserMaravel", {S("facebook:12")});
    ASSERT_EQ(Call(user.toObject(), "IsValid"), "true");
    flinta::smart_ptr<flinta::ASObject> dlc = New("Online.GameSpecific", "DLCManager");
    ASSERT_EQ(Call(dlc.get(), "IsValid"), "true");
    socialframework::AvatarMaravel* avatar = users.GetUserMaravel("facebook:12")->GetAvatarMaravel();
    ASSERT_NE(avatar, nullptr);

    Call(dlc.get(), "DownloadAvatarFromLyrra", {S("face.png"), user});
    // No update runs between the call and this check, so a file already present has to be read and
    // decoded within the call itself.
    EXPECT_EQ(avatar->GetLoadState(), socialframework::Loadable::LOADED);
    EXPECT_EQ(avatar->GetTexSize(), 32);
    EXPECT_EQ(avatar->GetComponents(), 4);
    const uint8_t* shown = avatar->GetImage();
    ASSERT_NE(shown, nullptr);

    Call(dlc.get(), "DownloadAvatarFromLyrra", {S("bad.png"), user});
    EXPECT_EQ(avatar->GetLoadState(), socialframework::Loadable::LOADED) << "a file that does not decode";
    // Both sides are byte pointers, so this compares addresses: the failed decode must keep the
    // same picture buffer, not fill a new one with equal pixels.
    EXPECT_EQ(avatar->GetImage(), shown);
    dlc = nullptr;
    manager = nullptr;
  }
  packs.SetAssetManager(nullptr);
  GameDLCManager::DestroyInstance();
}

// A download still running when its user is freed (the users cleared) reaches nobody when it
// finishes: the user is not read after its deletion.
TEST_F(DlcAvatarTest, AnAvatarFinishingAfterItsUserWasFreedTouchesNothing) {
  using kovo::dlc::GameDLCManager;
  const std::string source = root + "/packs";
  std::filesystem::create_directories(source);
  std::ofstream(source + "/" + brennick::dlc::AssetMgr::kIndexFile) << R"({"revision":3,"assets":[{"name":"late.png"}]})";
  const std::vector<uint8_t> png = socialframework::testing::WritePatternPng(16, 16, 4);
  std::ofstream(source + "/late.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  GameDLCManager& packs = GameDLCManager::GetInstance();
  packs.Configure(source, root + "/installed");
  brennick::dlc::AssetMgrSettings settings;
  settings.contentFolder = content;
  brennick::dlc::AssetMgr assets(settings, std::make_unique<brennick::dlc::Downloaders>());
  packs.SetAssetManager(&assets);
  assets.SetEnabled(true);
  assets.Update();
  {
    socialframework::UserManager users;
    flinta::smart_ptr<flinta::ASObject> manager = New("Online.SocialFramework", "UserManager");
    const flinta::ASValue user = CallValue(manager.get(), "GetUserMaravel", {S("facebook:13")});
    ASSERT_EQ(Call(user.toObject(), "IsValid"), "true");
    flinta::smart_ptr<flinta::ASObject> dlc = New("Online.GameSpecific", "DLCManager");
    Call(dlc.get(), "DownloadAvatarFromLyrra", {S("late.png"), user});
    // If no request were pending here, clearing the users would free nothing that a download
    // refers to, and the checks below would prove nothing.
    ASSERT_EQ(packs.GetPendingAvatarCount(), 1u) << "the avatar waits for its download";
    users.Clear();
    dlc = nullptr;
    manager = nullptr;
  }
  // These updates carry the download to its end, with eight as the bound. The file check after the
  // loop proves that it finished, so a pending count of 0 means the request was dropped with its
  // user, not that the download never ran.
  for (int i = 0; i < 8; ++i) assets.Update();
  EXPECT_TRUE(std::filesystem::exists(content + "/late.png")) << "the download itself finished";
  EXPECT_EQ(packs.GetPendingAvatarCount(), 0u);
  packs.SetAssetManager(nullptr);
  GameDLCManager::DestroyInstance();
}

}  // namespace
