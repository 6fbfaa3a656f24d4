// A menu movie compiled by Haxe uses "Online.GameSpecific"."DLCManager" as the garage and the
// profile screens do: pack names of cars, sizes and states of packs over a pack source folder,
// the content version of the asset manager's index, and avatar requests whose names must be plain
// file names (a number reads as its text) and which go to the asset manager. An empty car name has
// no pack (the manager names no file "car_").

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/dlc/game_dlc_manager.h"
#include "game/online/bindings/dlc_classes.h"
#include "game/online/bindings/tests/online_movie_fixture.h"
#include "libs/brennick/dlc/asset_mgr.h"

namespace {

using kovo::online_bindings::test::OnlineMovieTest;

constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.GameSpecific.DLCManager") extern class DLCManager {
  public function new();
  public function IsValid():Bool;
  public function IsDownloading():Dynamic;
  public function Download(pack:String):Dynamic;
  public function IsDownloaded(pack:String):Dynamic;
  public function GetBytesDownloaded(pack:String):Dynamic;
  public function GetDLCVersion():Dynamic;
  public function GetDownloadSize(pack:String):Dynamic;
  public function GetCarPackName(car:Dynamic):Dynamic;
  public function DownloadAvatarFromLyrra(name:Dynamic, user:Dynamic):Void;
  public function CancelDownloadAvatar(user:Dynamic):Void;
}
class Main {
  static function main() {
    var dlc = new DLCManager();
    var twin = new DLCManager();
    Debug.trace("new", dlc.IsValid() + " " + twin.IsValid() + " " + dlc.IsDownloading(), 1);
    var names = [];
    for (car in ["Big Brand-X 9", "", "alpha", "Ünï"]) names.push("[" + dlc.GetCarPackName(car) + "]");
    Debug.trace("GetCarPackName", names.join(" "), 2);
    Debug.trace("GetDLCVersion", dlc.GetDLCVersion(), 3);
    Debug.trace("GetDownloadSize", dlc.GetDownloadSize("car_alpha") + " " + dlc.GetDownloadSize("nope") + " " + dlc.GetDownloadSize("../x"), 4);
    Debug.trace("state", dlc.IsDownloaded("car_alpha") + " " + dlc.GetBytesDownloaded("car_alpha") + " " + dlc.GetBytesDownloaded("nope"), 5);
    Debug.trace("Download", dlc.Download("nope") + " " + dlc.Download("../x"), 6);
    dlc.DownloadAvatarFromLyrra("face_7.png", null);
    dlc.DownloadAvatarFromLyrra("../../saves/profile", null);
    dlc.DownloadAvatarFromLyrra("sub/face.png", {});
    dlc.DownloadAvatarFromLyrra(5, null);
    dlc.CancelDownloadAvatar(null);
    Debug.trace("avatars", "done", 7);
  }
}
)";

TEST_F(OnlineMovieTest, TheContentPackManagerThroughItsWrapper) {
  using kovo::dlc::GameDLCManager;
  const std::string source = folder.File("packs");
  const std::string install = folder.File("installed");
  std::filesystem::create_directories(source);
  std::ofstream(source + "/car_alpha.bliborlet") << std::string(1234, 'p');
  std::ofstream(source + "/" + brennick::dlc::AssetMgr::kIndexFile)
      << R"({"revision":7,"assets":[{"name":"face_7.png"},{"name":"5"},{"name":"profile"}]})";
  GameDLCManager& packs = GameDLCManager::GetInstance();
  packs.Configure(source, install);
  brennick::dlc::AssetMgrSettings settings;
  settings.contentFolder = folder.File("content");
  brennick::dlc::AssetMgr assets(settings, std::make_unique<brennick::dlc::Downloaders>());
  packs.SetAssetManager(&assets);
  assets.SetEnabled(true);
  assets.Update();

  EXPECT_EQ(RunMovie(kProgram),
            "new, true true false, 1\n"
            "GetCarPackName, [car_big_brand_x_9] [car_] [car_alpha] [], 2\n"
            "GetDLCVersion, 1.0.2a.7, 3\n"
            "GetDownloadSize, 1234 -1 -1, 4\n"
            "state, false -1 -1, 5\n"
            "Download, false false, 6\n"
            "avatars, done, 7\n");
  EXPECT_TRUE(assets.IsAssetQueued("face_7.png"));
  EXPECT_FALSE(assets.IsAssetQueued("5")) << "a number for the name reads as no name";
  EXPECT_FALSE(assets.IsAssetQueued("profile")) << "only plain names reach the avatar folder";
  EXPECT_EQ(packs.GetPendingAvatarCount(), 0u) << "the cancel without a user drops the downloads asked without one";
  packs.SetAssetManager(nullptr);
  GameDLCManager::DestroyInstance();
}

}  // namespace
