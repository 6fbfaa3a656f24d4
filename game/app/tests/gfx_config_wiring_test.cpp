// The graphics configuration inside the running game: the set-up loads "gfx_config" from the
// data folder, picks the entry of the window's size, sets the sprite scale, hands the sprite set
// and the entry's library folder to the sprite manager and mounts that folder for the data files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game.h"
#include "game/app/game_video.h"
#include "data/writers/graphics_config_writer.h"
#include "host/native_ui.h"
#include "host/system_info.h"

namespace {

namespace fs = std::filesystem;

// The clock handed to the game. Start sets it to 1000 and nothing moves it afterwards, so game
// time stands still during a test.
uint64_t g_nowMs = 0;
uint64_t FakeNow() { return g_nowMs; }

// A window of a fixed size.
class SizedVideo : public ShellWindowVideo {
 public:
  bool GetWindowSize(int index, uint32_t* width, uint32_t* height) override {
    // Only window 0 has a size; another index reports failure and leaves the outputs untouched.
    if (index != 0) return false;
    *width = 1024;
    *height = 768;
    return true;
  }
};

class GfxConfigWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place with the unique
    // name.
    char pattern[] = "/tmp/gfx_wiring_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_oldFolder = fs::current_path();
    fs::create_directories(m_root / "bundle" / "data");
    // The game uses relative paths such as data/datalibs/ui_hd, so the process has to stand in the
    // bundle folder. The old folder is saved first for TearDown to return to.
    fs::current_path(m_root / "bundle");
    kovo::platform::SetDocumentsPath((m_root / "documents").c_str());
    kovo::platform::SetCachesPath((m_root / "caches").c_str());
    kovo::platform::SetDeviceModel("x86_64");
    Game::SetVideo(&m_video);
  }
  // The game goes first, while the video object and the stream manager it was set up with still
  // exist. The sprite scale is global and would otherwise carry over into later tests. The process
  // leaves the temporary folder before that is deleted.
  void TearDown() override {
    game.reset();
    Game::SetVideo(nullptr);
    kovo::stream::StreamMgr::DestroyInstance();
    kovo::Sprite::SetGlobalScale(1.0f);
    fs::current_path(m_oldFolder);
    fs::remove_all(m_root);
  }
  // Files have to be written before this call, since InitGame reads the configuration. The old
  // game is destroyed before the new one is built; assigning alone would let the two overlap.
  void Start() {
    game.reset();
    g_nowMs = 1000;
    game = std::make_unique<Game>();
    kovo::SetApplication(kovo::String(), game.get(), kovo::String());
    game->SetEditorLinkPort(0);
    game->SetTimeSource(&FakeNow);
    game->SetPacing(false);
    game->SetupFileSystem(0);
    ASSERT_TRUE(game->InitGame());
  }
  void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // Start reads them.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void WriteConfig(const std::vector<gfxtest::ConfigEntry>& entries) {
    Write(m_root / "bundle" / "data" / "gfx_config" / "gfx_config", gfxtest::WriteGraphicsConfig(entries));
  }
  // A sprite file in a data library folder.
  void WriteLibrarySprite(const char* library, const char* file) {
    Write(m_root / "bundle" / "data" / "datalibs" / library / file,
          kovo::testing::WriteSpriteFile(kovo::testing::SampleSprite()));
  }

  std::unique_ptr<Game> game;
  fs::path m_root;
  fs::path m_oldFolder;
  SizedVideo m_video;
  // Has to match the size SizedVideo reports, because the tests derive both fitting and unfitting
  // entries from it.
  uint32_t m_width = 1024;
  uint32_t m_height = 768;
};

TEST_F(GfxConfigWiringTest, TheChosenEntryGivesTheSpriteScaleSpritesAndLibrary) {
  ASSERT_GT(m_width, 0u);
  ASSERT_GT(m_height, 0u);
  // The first entry is 1025 by 769, one pixel too large each way, so taking the first entry or a
  // near one would give ui_wrong. The second fits exactly, and its third value of 512 gives a
  // scale of 1024 / 512 = 2.
  WriteConfig({{m_width + 1, m_height + 1, 100, 0, "ui_wrong", ""},
               {m_width, m_height, m_width / 2, 0, "ui_hd", "hd_"}});
  // The sprite is later asked for as "flare": the set's prefix "hd_" and the extension are added
  // to reach this file.
  WriteLibrarySprite("ui_hd", "hd_flare.bsprite");
  Write(m_root / "bundle" / "data" / "datalibs" / "ui_hd" / "hud.txt", "hud");
  Start();

  const GraphicsConfig* chosen = game->GetGfxConfig();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen->library.c_str()), "ui_hd");
  EXPECT_FLOAT_EQ(game->GetGfxSpriteScale(), static_cast<float>(m_width) / static_cast<float>(m_width / 2));
  EXPECT_EQ(game->GetGfxLibraryFolder(), "data/datalibs/ui_hd");
  // The sprite manager reads the library folder with the sprite set's prefix.
  kovo::SpriteMgr* sprites = kovo::SpriteMgr::GetInstance();
  ASSERT_NE(sprites, nullptr);
  EXPECT_NE(sprites->GetSprite(kovo::String("flare")), nullptr);
  // The library folder is mounted for the data files.
  EXPECT_TRUE(kovo::stream::StreamMgr::GetInstance().Exists(kovo::String("hud.txt")));
}

TEST_F(GfxConfigWiringTest, WithoutAnEntryNothingIsMountedAndTheScaleStays) {
  struct Case {
    const char* why;
    bool writeFile;
    std::string bytes;  // used when not empty, else one entry of another size
  };
  // Keeps just the first 23 bytes of a file with one entry.
  const std::string cut = gfxtest::WriteGraphicsConfig({{1, 1, 1, 0, "ui_hd", "hd_"}}).substr(0, 23);
  const Case cases[] = {
      {"no file", false, ""},
      {"no entry of the window's size", true, ""},
      {"a file cut short", true, cut},
  };
  for (const Case& c : cases) {
    // Keeps the cases independent of their order: a "no file" case would otherwise read what an
    // earlier case wrote.
    fs::remove_all(m_root / "bundle" / "data" / "gfx_config");
    if (c.writeFile) {
      Write(m_root / "bundle" / "data" / "gfx_config" / "gfx_config",
            c.bytes.empty() ? gfxtest::WriteGraphicsConfig({{m_width * 3, m_height * 2, 100, 0, "ui_hd", "hd_"}})
                            : c.bytes);
    }
    // The library files are present in every case, so a failed lookup below shows that the folder
    // was not mounted, not that the files were absent.
    WriteLibrarySprite("ui_hd", "hd_flare.bsprite");
    Write(m_root / "bundle" / "data" / "datalibs" / "ui_hd" / "hud.txt", "hud");
    Start();
    EXPECT_EQ(game->GetGfxConfig(), nullptr) << c.why;
    EXPECT_FLOAT_EQ(game->GetGfxSpriteScale(), 1.0f) << c.why;
    EXPECT_EQ(game->GetGfxLibraryFolder(), "") << c.why;
    EXPECT_EQ(kovo::SpriteMgr::GetInstance()->GetSprite(kovo::String("flare")), nullptr) << c.why;
    EXPECT_FALSE(kovo::stream::StreamMgr::GetInstance().Exists(kovo::String("hud.txt"))) << c.why;
    // The stream manager is a single shared instance, so a mount from one case would still be seen
    // in the next. The game is released before it, in the same order as in TearDown.
    game.reset();
    kovo::stream::StreamMgr::DestroyInstance();
  }
}

TEST_F(GfxConfigWiringTest, ALibraryNameOutsideTheFolderMountsNothing) {
  // "../escape" would reach data/escape beside the libraries.
  WriteConfig({{m_width, m_height, m_width, 0, "../escape", ""}});
  Write(m_root / "bundle" / "data" / "escape" / "secret.txt", "x");
  Start();
  // The entry itself is still chosen, as its size fits; just its folder is refused, which leaves
  // the library folder empty.
  ASSERT_NE(game->GetGfxConfig(), nullptr);
  EXPECT_EQ(game->GetGfxLibraryFolder(), "");
  EXPECT_FALSE(kovo::stream::StreamMgr::GetInstance().Exists(kovo::String("secret.txt")));
}

}  // namespace
