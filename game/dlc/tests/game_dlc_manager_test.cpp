/*
 * Runs the single GameDLCManager instance through a pack's life: a request copies it from a source
 * folder, the copy waits as pending, and a separate install makes it a listed library. DlcTest
 * gives each test its own temporary source and install folders and destroys the instance
 * afterwards, so settings and queued work do not reach the next test. Tests pause the manager to
 * look at a request before it runs, and call WaitIdle before they check its outcome. DlcAssetsTest
 * adds an asset manager over the same source folder for the enable flag, the content version and
 * the avatars.
 */
#include "game/dlc/game_dlc_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/stream/memory_stream.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"
#include "libs/orlet/tests/temp_folder.h"

namespace kovo::dlc {
namespace {

namespace fs = std::filesystem;

// A library file whose top folder is named like the pack, holding one record.
std::string PackLibrary(const std::string& pack, const std::string& entityName) {
  // The class and the record that uses it go into the same file, so the pack loads without another
  // library. The class has one Int32 field, and the record writes exactly one Int32 value to match
  // it.
  orlet::test::LibraryFileWriter lib;
  orlet::test::StandardTypes(lib);
  lib.AddClass("Thing", 0, {{"Value", orlet::test::kTInt32}});
  orlet::test::FolderWriter top(pack);
  top.AddEntity("Thing", orlet::test::EntityWriter(entityName).Param(orlet::test::ParamWriter().Int32(7)));
  lib.AddDocument(orlet::test::DocumentWriter(pack, top));
  return lib.Bytes();
}

class DlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the source is created here. The install folder is left out, so a test that needs
    // something in it beforehand has to create it.
    fs::create_directories(source());
    dlc().Configure(source(), install());
  }
  // The instance is global and would otherwise keep its pause, chunk size and free-space callback
  // for the next test. It goes before the folder member, which is destroyed with the fixture.
  void TearDown() override { GameDLCManager::DestroyInstance(); }

  static GameDLCManager& dlc() { return GameDLCManager::GetInstance(); }
  std::string source() const { return folder.File("source"); }
  std::string install() const { return folder.File("install"); }
  // The bytes need not form a library: the tests that only copy and install pass plain filler.
  void AddToSource(const std::string& pack, const std::string& bytes) {
    WriteWholeFile(source() + "/" + pack + ".bliborlet", bytes);
  }

  TempFolder folder;
};

TEST(DlcPackName, FromCarName) {
  struct Case {
    const char* carName;
    const char* pack;
    const char* why;
  } cases[] = {
      {"GT", "car_gt", "lower-cased"},
      {"Road Star-X", "car_road_star_x", "space and hyphen become underscores"},
      {"gt2", "car_gt2", "digits stay"},
      {"../evil", "", "a path names no pack"},
      {"a/b", "", "a folder separator names no pack"},
      {"x.y", "", "a dot names no pack"},
      {"", "car_", "no car name: the prefix alone"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameDLCManager::GetCarPackName(String(c.carName)).ToStdString(), c.pack) << c.why;
  }
}

// The two name functions are not interchangeable: "Road Star-X" gives car_road_star_x as a pack
// name but car_roadstarx as a library name.
TEST(DlcCarLibraryName, FromCarId) {
  struct Case {
    const char* carId;
    const char* library;
    const char* why;
  } cases[] = {
      {"redFoxGT2", "car_redfoxgt2", "lower-cased, digits stay"},
      {"Road Star-X", "car_roadstarx", "blanks and hyphens are removed, not replaced"},
      {"", "car_", "no id"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameDLCManager::GetCarLibraryName(String(c.carId)).ToStdString(), c.library) << c.why;
  }
}

TEST_F(DlcTest, DownloadsWithProgressThenInstallsAsAListedLibrary) {
  const std::string bytes(10000, 'x');
  AddToSource("car_gt", bytes);
  const String pack("car_gt");
  ASSERT_TRUE(dlc().IsOnline());
  EXPECT_TRUE(dlc().GetDlcData(pack));
  EXPECT_FALSE(dlc().IsPackInstalled(pack));
  EXPECT_EQ(dlc().GetRequiredSpace(pack), 2 * 10000 + GameDLCManager::kMiB);

  // 10000 is not a multiple of 4000, so a copy in such chunks has to end with a short one of 2000
  // bytes.
  dlc().SetChunkBytes(4000);
  // Pausing before the request holds the copy back, so the busy state and the progress of 0 out of
  // 10000 can be checked without racing it.
  dlc().SetPaused(true);
  ASSERT_EQ(dlc().RequestDownload(pack), 1);
  EXPECT_EQ(dlc().RequestDownload(pack), 1) << "a second request joins the first";
  EXPECT_TRUE(dlc().IsBusy());
  EXPECT_TRUE(dlc().IsAssetActive(pack));
  EXPECT_NE(dlc().GetStatus() & GameDLCManager::kStatusReady, GameDLCManager::kStatusReady);
  EXPECT_EQ(dlc().GetPackProgress(pack).total, 10000);
  EXPECT_EQ(dlc().GetPackProgress(pack).downloaded, 0);
  dlc().SetPaused(false);
  dlc().WaitIdle();

  EXPECT_FALSE(dlc().IsBusy());
  // The whole status is compared here, not just the ready bits, so a failure flag left set would
  // also be caught.
  EXPECT_EQ(dlc().GetStatus(), GameDLCManager::kStatusReady);
  EXPECT_TRUE(dlc().IsAssetComplete(pack));
  // The two requests for the pack left one pending entry, and it stays there until InstallPack
  // takes it.
  ASSERT_EQ(dlc().GetPendingPacks().size(), 1u);
  EXPECT_EQ(dlc().GetPackProgress(pack).downloaded, 10000);
  EXPECT_FALSE(fs::exists(install() + "/car_gt.part"));
  // Not listed before it is installed.
  auto listed = [] {
    bool found = false;
    for (const String& name : stream::StreamMgr::GetInstance().List(String("bliborlet"))) {
      found = found || name == "car_gt.bliborlet";
    }
    return found;
  };
  EXPECT_FALSE(listed());

  ASSERT_TRUE(dlc().InstallPack(pack));
  EXPECT_TRUE(dlc().IsPackInstalled(pack));
  EXPECT_TRUE(dlc().GetPendingPacks().empty());
  EXPECT_TRUE(listed());
  // Until now the copy had a name that the bliborlet listing did not match. Installing puts the
  // same contents under the library's extension.
  EXPECT_EQ(ReadWholeFile(install() + "/car_gt.bliborlet"), bytes);
  EXPECT_FALSE(dlc().InstallPack(pack)) << "nothing left to install";
}

// A car's asset is its pack: in place once installed, or when the game data ships a library of
// that name. Asking for it copies it, and asking again once copied installs it. A car pack whose
// copy fails raises the car error flag, which the car alert's retry clears; other packs do not.
TEST_F(DlcTest, CarAssetsAreInstalledPacksOrLibrariesOfTheGameData) {
  const String asset = GameDLCManager::GetCarAssetName(String("GT"));
  ASSERT_EQ(asset.ToStdString(), "car_gt");
  AddToSource("car_gt", PackLibrary("car_gt", "gt"));
  EXPECT_FALSE(dlc().IsAssetInstalled(asset));
  ASSERT_TRUE(dlc().RequestAsset(asset)) << "copied";
  dlc().WaitIdle();
  EXPECT_FALSE(dlc().IsAssetInstalled(asset)) << "copied, not installed";
  ASSERT_TRUE(dlc().RequestAsset(asset)) << "installed";
  EXPECT_TRUE(dlc().IsAssetInstalled(asset));

  fs::create_directories(folder.File("data"));
  WriteWholeFile(folder.File("data") + "/car_starter.bliborlet", PackLibrary("car_starter", "starter"));
  // The handle is kept in a local so that the test decides when the mount ends.
  auto mount = stream::StreamMgr::GetInstance().Mount(String(folder.File("data").c_str()), String());
  EXPECT_TRUE(dlc().IsAssetInstalled(String("car_starter"))) << "shipped with the game";
  EXPECT_FALSE(dlc().IsAssetInstalled(String("car_none")));
  EXPECT_FALSE(dlc().RequestAsset(String("car_none"))) << "the source has no such pack";

  for (const char* pack : {"ui_font", "car_gone"}) {
    SCOPED_TRACE(pack);
    AddToSource(pack, "z");
    // RequestDownload returns 0 for a pack the source lacks, so a failing copy needs a file that
    // exists at the request and is gone when the copy starts. The pause makes room to remove it in
    // between.
    dlc().SetPaused(true);
    ASSERT_EQ(dlc().RequestDownload(String(pack)), 1);
    fs::remove(source() + "/" + pack + ".bliborlet");
    dlc().SetPaused(false);
    dlc().WaitIdle();
    // Both packs raise the general failure flag. ui_font must leave the car flag clear and
    // car_gone must set it.
    const bool car = std::string(pack).starts_with("car_");
    EXPECT_NE(dlc().GetStatus() & GameDLCManager::kStatusFailed, 0);
    EXPECT_EQ((dlc().GetStatus() & GameDLCManager::kStatusCarFailed) != 0, car);
    dlc().ClearCarError();
    EXPECT_EQ(dlc().GetStatus() & GameDLCManager::kStatusCarFailed, 0);
    // ClearCarError is checked for the car flag only, so the general one is reset here. Otherwise
    // the second pack's check could pass on the first one's failure.
    dlc().ResetStatusFlag(GameDLCManager::kStatusFailed);
  }
  // The mount is released before the stream manager it came from is destroyed. The fixture's
  // TearDown destroys only the DLC manager, so this test cleans up its own mount.
  mount.reset();
  stream::StreamMgr::DestroyInstance();
}

TEST_F(DlcTest, LinksPlantedAtTheDownloadsNamesAreNeverFollowed) {
  const std::string bytes(10000, 'x');
  AddToSource("car_gt", bytes);
  fs::create_directories(install());
  const std::string victim = folder.File("victim");
  WriteWholeFile(victim, "kept");
  const std::string downloaded = install() + "/car_gt.pack";
  // Each pass plants one link, at a different name in the install folder. The victim holds the 4
  // bytes of "kept", so a copy written through the link would change its size to 10000.
  for (const std::string& name : {install() + "/car_gt.part", downloaded + "_tmp", downloaded}) {
    SCOPED_TRACE(name);
    fs::create_symlink(victim, name);
    dlc().SetChunkBytes(4000);
    ASSERT_EQ(dlc().RequestDownload(String(std::string_view("car_gt"))), 1);
    dlc().WaitIdle();
    EXPECT_EQ(fs::file_size(victim), 4u) << "the link's target is untouched";
    ASSERT_FALSE(fs::is_symlink(downloaded)) << "the download is a file of its own";
    EXPECT_EQ(fs::file_size(downloaded), bytes.size());
    // Removing a link removes the link and not its target, and removing a missing file is no
    // error. The last pass relies on that, as both calls then name the same file.
    fs::remove(name);
    fs::remove(downloaded);
    // A new instance starts without the download this one has finished, so the next pass copies
    // the pack again. Chunk size is a setting of the instance, which is why the loop sets it each
    // time.
    GameDLCManager::DestroyInstance();
    dlc().Configure(source(), install());
  }
}

TEST_F(DlcTest, RefusesWhatTheSourceCannotGive) {
  AddToSource("car_gt", "x");
  fs::create_directories(folder.File("outside"));
  // This file exists exactly where the path "../outside/car_" leads from the source, so the
  // refusal cannot be put down to a missing file.
  WriteWholeFile(folder.File("outside") + "/car_.bliborlet", "secret");
  struct Case {
    const char* pack;
    const char* why;
  } cases[] = {
      {"car_gt2", "not in the source"},
      {"../outside/car_", "a path outside the source"},
      {"", "no name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dlc().RequestDownload(String(c.pack)), 0) << c.why;
    // An unknown size is -1, which keeps it apart from the size of a real pack.
    EXPECT_EQ(dlc().GetRequiredSpace(String(c.pack)), -1) << c.why;
    EXPECT_FALSE(dlc().InstallPack(String(c.pack))) << c.why;
  }
  EXPECT_FALSE(dlc().IsBusy());
}

TEST_F(DlcTest, OfflineWithoutTheSource) {
  AddToSource("car_gt", "x");
  // The folder goes after SetUp has configured the manager, so IsOnline has to look at the folder
  // as it is now and not at what Configure found.
  fs::remove_all(source());
  EXPECT_FALSE(dlc().IsOnline());
  EXPECT_EQ(dlc().RequestDownload(String("car_gt")), 0);
}

TEST_F(DlcTest, SpaceCheckAgainstTwiceTheSizeAndAMiB) {
  AddToSource("car_gt", std::string(1000, 'x'));
  const int64_t required = 2 * 1000 + GameDLCManager::kMiB;
  struct Case {
    // The limit is inclusive: exactly the required number of bytes fits, and one byte less does
    // not.
    int64_t free;
    bool fits;
  } cases[] = {{required, true}, {required - 1, false}, {0, false}};
  for (const Case& c : cases) {
    // The callback refers to the loop's current case, so it must not be called once the loop is
    // over. The one set below replaces it before the next check.
    dlc().SetFreeSpaceSource([&] { return c.free; });
    EXPECT_EQ(dlc().HasSpaceFor(String("car_gt")), c.fits) << c.free;
  }
  dlc().SetFreeSpaceSource([] { return int64_t{0}; });
  EXPECT_TRUE(dlc().HasSpaceFor(String("car_unknown"))) << "an unknown size always fits";
}

TEST_F(DlcTest, ClearedRequestsDoNotRunAndDownloadsSurviveARestart) {
  AddToSource("car_a", "aaaa");
  AddToSource("car_b", "bbbb");
  // The pause keeps car_a waiting, so the clear reaches it before any copying begins.
  dlc().SetPaused(true);
  ASSERT_EQ(dlc().RequestDownload(String("car_a")), 1);
  dlc().ClearPendingRequests();
  dlc().SetPaused(false);
  dlc().WaitIdle();
  EXPECT_FALSE(dlc().IsAssetComplete(String("car_a")));

  ASSERT_EQ(dlc().RequestDownload(String("car_b")), 1);
  dlc().WaitIdle();
  GameDLCManager::DestroyInstance();
  // The new instance is given nothing but the two folders, so it has to find the finished car_b
  // from what lies in the install folder. The cleared car_a left nothing there to find.
  dlc().Configure(source(), install());
  ASSERT_EQ(dlc().GetPendingPacks().size(), 1u);
  EXPECT_EQ(dlc().GetPendingPacks()[0], "car_b");
}

TEST_F(DlcTest, LoadsALibraryAndStartsItsRecords) {
  // The load call is not handed a database, yet its records must turn up in this one, so it has to
  // exist before the call.
  orlet::Database database;
  const std::string bytes = PackLibrary("car_gt", "gt_thing");
  stream::MemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(dlc().LoadLibraryFromStream(&stream, String("car_gt")));
  EXPECT_NE(database.FindLibrary(String("car_gt")), nullptr);
  orlet::DataEntity* thing = database.FindEntityByName(String("gt_thing"));
  ASSERT_NE(thing, nullptr);
  EXPECT_TRUE(thing->HasFlag(orlet::DataEntity::FlagInitialised));
  EXPECT_TRUE(thing->HasFlag(orlet::DataEntity::FlagStarted));

  // Half of the bytes stand for a file cut short. The load has to report it by returning false, as
  // it does for a null stream.
  const std::string damaged = bytes.substr(0, bytes.size() / 2);
  stream::MemoryStream bad(const_cast<char*>(damaged.data()), static_cast<uint32_t>(damaged.size()));
  EXPECT_FALSE(dlc().LoadLibraryFromStream(&bad, String("car_bad")));
  EXPECT_FALSE(dlc().LoadLibraryFromStream(nullptr, String("none")));
}

}  // namespace
}  // namespace kovo::dlc

namespace kovo::dlc {
namespace {

// The online side's asset manager over the pack source: its enable flag and index revision, and
// the avatars applied to their requesters at once, after their download, or not when cancelled.
class DlcAssetsTest : public DlcTest {
 protected:
  void SetUp() override {
    DlcTest::SetUp();
    // The index lies in the same folder as the packs. Its revision 9 comes back as the last part
    // of the content version.
    WriteWholeFile(source() + "/" + brennick::dlc::AssetMgr::kIndexFile,
                   R"({"revision":9,"assets":[{"name":"face_1.png"},{"name":"face_2.png"}]})");
    WriteWholeFile(source() + "/face_1.png", "one");
    WriteWholeFile(source() + "/face_2.png", "two");
    brennick::dlc::AssetMgrSettings settings;
    settings.contentFolder = folder.File("content");
    // The asset manager is left disabled and unattached, because the tests check the state before
    // each of those steps.
    assets = std::make_unique<brennick::dlc::AssetMgr>(settings, std::make_unique<brennick::dlc::Downloaders>());
  }
  void TearDown() override {
    // The DLC manager was given a raw pointer to an object this fixture owns, so it is detached
    // before that object is destroyed.
    dlc().SetAssetManager(nullptr);
    DlcTest::TearDown();
  }
  void Settle() {
    // Downloads move on only through Update, so a fixed number of rounds stands in for the game's
    // frames.
    for (int i = 0; i < 8; ++i) assets->Update();
  }
  std::unique_ptr<brennick::dlc::AssetMgr> assets;
};

TEST_F(DlcAssetsTest, TheEnableFlagAndTheContentVersionAreTheAssetManagers) {
  EXPECT_FALSE(dlc().IsEnabled()) << "no asset manager";
  EXPECT_EQ(dlc().GetDLCVersion(), "1.0.2a.0");
  dlc().SetAssetManager(assets.get());
  EXPECT_FALSE(dlc().IsEnabled()) << "not enabled yet";
  assets->SetEnabled(true);
  EXPECT_TRUE(dlc().IsEnabled());
  // One update is enough to read the index, which turns the final 0 of the version into 9.
  assets->Update();
  EXPECT_EQ(dlc().GetDLCVersion(), "1.0.2a.9");
  dlc().SetAssetManager(nullptr);
  EXPECT_FALSE(dlc().IsEnabled());
}

TEST_F(DlcAssetsTest, AvatarsReachTheirRequestersUnlessCancelled) {
  dlc().SetAssetManager(assets.get());
  assets->SetEnabled(true);
  assets->Update();
  std::vector<std::string> applied;
  // Requesters are told apart by address, so these two integers only need to be different objects.
  const int first = 1;
  const int second = 2;
  const auto record = [&applied](const char* who) {
    return [&applied, who](const std::string& path) { applied.push_back(std::string(who) + " " + path); };
  };
  dlc().DownloadAvatarFromLyrra("face_1.png", &first, record("first"));
  dlc().DownloadAvatarFromLyrra("face_2.png", &second, record("second"));
  dlc().DownloadAvatarFromLyrra("unlisted.png", &second, record("unlisted"));
  dlc().CancelDownloadAvatar(&second);
  // Only face_1.png is left: the cancel dropped the second requester's face_2.png, and
  // unlisted.png is not in the index.
  EXPECT_EQ(dlc().GetPendingAvatarCount(), 1u);
  Settle();
  const std::string installed = folder.File("content") + "/face_1.png";
  EXPECT_EQ(applied, std::vector<std::string>{"first " + installed}) << "the cancelled one is not applied";
  applied.clear();
  // The requester cancelled earlier may ask again. The file is already in the content folder, so
  // the callback runs inside the call, without an update.
  dlc().DownloadAvatarFromLyrra("face_1.png", &second, record("again"));
  EXPECT_EQ(applied, std::vector<std::string>{"again " + installed}) << "a present avatar is applied at once";
  EXPECT_EQ(dlc().GetPendingAvatarCount(), 0u);
}

}  // namespace
}  // namespace kovo::dlc
