// The game's Flash host over a temporary data tree: the font file each font name opens from the
// five folders and the content packs, the movie and bitmap names it maps, the full paths, the log
// and the player's memory going through the engine allocator.

#include "game/ui/flash_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "game/ui/flash_player.h"
#include "libs/flinta/memory.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"
#include "host/system_info.h"
#include "engine/core/tests/log_lines.h"

namespace kovo::ui {
namespace {

namespace fs = std::filesystem;

using LogCapture = kovo::testing::LogLines;

// A pack manager answering from a folder of the tree; "/" for every asset when asked so.
class FolderPacks : public FlashFontPacks {
 public:
  // With root set, the folder is never used and the answer is "/" for whatever asset is asked.
  FolderPacks(bool content, std::string folder, bool root) : content_(content), folder_(std::move(folder)), root_(root) {}
  bool HasContent() const override { return content_; }
  // Records the asset, then builds a path without looking at the disk: "packs" and
  // "staccato-222-bt" give "packs/staccato-222-bt" whether or not that file exists. Finding out
  // that nothing is there is left to the host under test.
  std::string GetLocalAssetPath(const std::string& asset) const override {
    asked.push_back(asset);
    return root_ ? "/" : folder_ + "/" + asset;
  }
  // Mutable because the const lookup above appends to it; it keeps the order of the questions and
  // any repeats.
  mutable std::vector<std::string> asked;

 private:
  bool content_;
  std::string folder_;
  bool root_;
};

// Each file of the tree holds its own relative name, so an answer names the file it opened.
class FontTree : public ::testing::Test {
 protected:
  // Moves the whole process into the temporary tree, so that relative names such as
  // "data/dlcs/accid__.ftt" resolve inside it, for the host as well as for Write and Contents. The
  // old folder is saved first, since TearDown needs it.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(folder.path());
    platform::SetCachesPath((folder.path() + "/caches/").c_str());
  }
  // Runs before the fixture's members are destroyed, so the process has left the tree by the time
  // the folder object goes away.
  void TearDown() override { fs::current_path(previous_); }
  // The stream is a temporary, closed at the end of its statement, so the file is complete before
  // a host looks for it. The names passed here have a folder part, which is created when missing.
  void Write(const std::string& name) {
    fs::create_directories(fs::path(name).parent_path());
    std::ofstream(name) << name;
  }
  // A path that cannot be opened gives an empty string. Write never produces an empty file, so a
  // wrong path cannot pass for a planted font.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct Answer {
    bool found = false;
    std::string file;  // the contents of the file the answer names
    int corruptions = 0;
  };
  // Each question gets a new host, so nothing one host remembers reaches the next question. The
  // callback holds a reference to the answer, which is declared before the host and therefore
  // outlives it.
  Answer Ask(const char* font, std::unique_ptr<FlashFontPacks> packs = nullptr) {
    Answer answer;
    // The default packs report no content, which limits the search to the folders.
    if (packs == nullptr) packs = std::make_unique<FolderPacks>(false, "", false);
    FlashHost host([&answer] { ++answer.corruptions; }, std::move(packs));
    flinta::String path;
    answer.found = host.getFontFile(font, &path);
    if (answer.found) answer.file = Contents(path.c_str());
    return answer;
  }

  flinta::testing::TempFolder folder;

 private:
  fs::path previous_;
};

TEST_F(FontTree, EveryFontOfTheTableOpensItsFileFromTheBundle) {
  const std::map<std::string, std::string> table = {
      {"default", "accid__"},          {"Arial", "accid__"},
      {"Accidental Presidency", "accid__"}, {"Staccato222 BT", "staccato-222-bt"},
      {"LICENSE PLATE USA", "license_plate"}, {"License Plate", "license_plate"},
      {"ARABIC", "droidkufi-regular"}, {"THAI", "quark-bold"},
      {"TURKISH", "cuprum-bold"},      {"CYRILIC", "cuprum-bold"},
      {"JAPANESE", "rodinntlgpro-b"},  {"CHINESE", "wenquangezenheimono"},
      {"TRAD_CHINESE", "wenquangezenheimono"}, {"KOREAN", "nanumbarungothic"},
      {"accid__", "accid__"},          {"WenQuanYiMicroHei_C_bold", "wenquangezenheimono"},
      {"NewCezannePro-DB", "rodinntlgpro-b"},
      {"Impact", "accid__"},  // not in the table: the default font
      {"arial", "accid__"},   // names are compared exactly
  };
  // All files are written before the first question. A font mapped to the wrong base name could
  // therefore still be found, and only the comparison of contents shows the mistake. Fonts that
  // share a base, such as TURKISH and CYRILIC, just rewrite the same file.
  for (const auto& [font, base] : table) Write("data/lumiro_fonts/" + base + ".ftt");
  for (const auto& [font, base] : table) {
    SCOPED_TRACE(font);
    const Answer answer = Ask(font.c_str());
    EXPECT_TRUE(answer.found);
    EXPECT_EQ(answer.file, "data/lumiro_fonts/" + base + ".ftt");
    EXPECT_EQ(answer.corruptions, 0);
  }
}

// A row that shows precedence plants two files and expects the earlier one; a row that shows a
// fallback plants only the later one. For "Staccato222 BT" the base staccato-222-bt is tried as it
// is, then as staccato_222_bt, and in the packs also as staccato_222_bt_ttf.
TEST_F(FontTree, TheFoldersAreSearchedInOrderWithTheHyphenRetryAndThePacksLast) {
  struct Row {
    const char* why;
    const char* font;
    std::vector<std::string> files;
    bool content;
    const char* opened;  // null: no font file
    int corruptions;
  };
  const Row rows[] = {
      {"the downloaded-content folder before the bundle", "Arial",
       {"data/dlcs/accid__.ftt", "data/lumiro_fonts/accid__.ftt"}, false, "data/dlcs/accid__.ftt", 0},
      {"downloaded fonts in the caches before the bundle", "THAI",
       {"caches/data/lumiro_fonts/quark-bold.ftt", "data/lumiro_fonts/quark-bold.ftt"}, false,
       "caches/data/lumiro_fonts/quark-bold.ftt", 0},
      {"the caches folder itself", "THAI", {"caches/quark-bold.ftt", "caches/data/quark-bold.ftt"}, false,
       "caches/quark-bold.ftt", 0},
      {"the caches' data folder last", "THAI", {"caches/data/quark-bold.ftt"}, false, "caches/data/quark-bold.ftt", 0},
      {"the hyphen retry", "Staccato222 BT", {"data/lumiro_fonts/staccato_222_bt.ftt"}, false,
       "data/lumiro_fonts/staccato_222_bt.ftt", 0},
      {"a pack asset of the base name", "Staccato222 BT", {"packs/staccato-222-bt"}, true, "packs/staccato-222-bt", 0},
      {"a pack asset with underscores", "Staccato222 BT", {"packs/staccato_222_bt"}, true, "packs/staccato_222_bt", 0},
      {"a pack asset with \"_ttf\"", "Staccato222 BT", {"packs/staccato_222_bt_ttf"}, true,
       "packs/staccato_222_bt_ttf", 0},
      {"packs are not asked without content", "Staccato222 BT", {"packs/staccato-222-bt"}, false, nullptr, 1},
      {"nothing anywhere: one data-corruption handling, then no font", "KOREAN", {}, true, nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The rows share one tree, so leftovers would change later answers: caches/quark-bold.ftt from
    // one row would win over caches/data/quark-bold.ftt, which the next row expects. Removing a
    // folder that does not exist is no error.
    for (const char* name : {"data", "caches", "packs"}) fs::remove_all(name);
    for (const std::string& file : row.files) Write(file);
    const Answer answer = Ask(row.font, std::make_unique<FolderPacks>(row.content, "packs", false));
    EXPECT_EQ(answer.found, row.opened != nullptr);
    // When no font is found, Ask leaves the file empty, which matches the empty string used for a
    // null entry.
    EXPECT_EQ(answer.file, row.opened != nullptr ? row.opened : "");
    EXPECT_EQ(answer.corruptions, row.corruptions);
  }
}

// The caches folder is the player's to write: a FIFO, a device or a folder in a font's place
// there is passed over at once (the FIFO is held open for writing here, so that a plain open
// would take it instead of blocking), and the bundle's font is chosen.
TEST_F(FontTree, AFontPlaceInTheCachesThatIsNoFileIsPassedOver) {
  // For Arial the search comes to this place before the bundle, so the host has to judge the
  // planted entry before it can reach the good font.
  const std::string planted = "caches/data/lumiro_fonts/accid__.ftt";
  struct Case {
    const char* why;
    std::function<void()> plant;
  };
  // Declared ahead of the cases because the FIFO's lambda stores its descriptor here by reference;
  // -1 means that nothing is open.
  int writer = -1;
  const Case cases[] = {
      {"a FIFO", [&] {
         // An ASSERT inside a lambda leaves only the lambda, so after a failed plant the failure
         // is recorded and the loop body still runs on.
         ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
         // Read and write access lets the open succeed on Linux with no reader present; a
         // non-blocking open for writing alone would fail with ENXIO.
         writer = ::open(planted.c_str(), O_RDWR | O_NONBLOCK);
         ASSERT_GE(writer, 0);
       }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", planted); }},
      {"a folder", [&] { fs::create_directory(planted); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Also removes what the previous case planted, since all three use the same path. For the
    // link, only the link itself is removed and not its target.
    for (const char* name : {"data", "caches"}) fs::remove_all(name);
    Write("data/lumiro_fonts/accid__.ftt");
    // Only the parent is created here, because mkfifo and the other two calls make the last part
    // of the path themselves.
    fs::create_directories(fs::path(planted).parent_path());
    c.plant();
    FlashHost host([] {}, std::make_unique<FolderPacks>(false, "", false));
    flinta::String path;
    ASSERT_TRUE(host.getFontFile("Arial", &path));
    const std::string chosen = path.c_str();
    EXPECT_EQ(chosen.find("caches"), std::string::npos) << chosen;
    // The contents are read only when the path lies outside the caches. Reading /dev/zero never
    // ends, and reading the FIFO would wait for data while the writer is open, so a wrong choice
    // would hang the test instead of failing it.
    if (chosen.find("caches") == std::string::npos) {
      EXPECT_EQ(Contents(chosen), "data/lumiro_fonts/accid__.ftt");
    }
    // Closed only after the search, which needs the writer present. The reset to -1 keeps the next
    // cases from closing the same descriptor again.
    if (writer >= 0) ::close(writer);
    writer = -1;
  }
}

TEST_F(FontTree, AFontFoundNowhereIsLoggedOnceAndAChosenRootFallsBackToTheDefaultFont) {
  LogCapture log;
  {
    // Both questions go to the same host: each must fail, yet only one line may name the font.
    FlashHost host([] {}, std::make_unique<FolderPacks>(false, "", false));
    flinta::String path;
    EXPECT_FALSE(host.getFontFile("KOREAN", &path));
    EXPECT_FALSE(host.getFontFile("KOREAN", &path));
  }
  size_t lines = 0;
  // Counts the occurrences of the name with its quotes; starting again at the position after each
  // match makes the loop end.
  for (size_t at = log.text.find("\"KOREAN\""); at != std::string::npos; at = log.text.find("\"KOREAN\"", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << log.text;

  // The pack answers the bare root "/": the data is handled as corrupted and the default font is
  // looked up instead.
  Write("data/lumiro_fonts/accid__.ftt");
  auto packs = std::make_unique<FolderPacks>(true, "", true);
  // The host takes ownership of the packs in the move below, so this plain pointer is taken first
  // and may be used only while the host lives.
  const FolderPacks* asked = packs.get();
  Answer answer;
  FlashHost host([&answer] { ++answer.corruptions; }, std::move(packs));
  flinta::String path;
  // KOREAN's own file is in none of the folders, so the packs are asked and answer "/". After the
  // callback the search starts again with the default font, which the bundle holds.
  ASSERT_TRUE(host.getFontFile("KOREAN", &path));
  EXPECT_EQ(Contents(path.c_str()), "data/lumiro_fonts/accid__.ftt");
  EXPECT_EQ(answer.corruptions, 1);
  // A single entry shows that the search stopped at the root without trying other spellings, and
  // that the default font came from a folder without asking the packs.
  EXPECT_EQ(asked->asked, (std::vector<std::string>{"nanumbarungothic"})) << "the root was located first";
}

// Lower-casing applies to the file part only. The rows "A.swf" and "MENU" stand on either side of
// the shortest length at which an extension is replaced.
TEST(FlashHostFiles, MovieNamesMapToLowerCasedFwsFiles) {
  struct Row {
    const char* why;
    const char* path;
    const char* mapped;
  } rows[] = {
      {"the movie's extension and case", "Menu.SWF", "menu.fws"},
      {"a folder keeps its case", "data/UI/Menus/MainHUD.swf", "data/UI/Menus/mainhud.fws"},
      {"five characters", "A.swf", "a.fws"},
      {"four characters: no extension to replace", "MENU", "menu"},
      {"UTF-8 characters stay whole while the ASCII ones are lowered", "data/Ménu/ÉCRAN.swf", "data/Ménu/Écran.fws"},
      {"a font file the player reads keeps its name", "data/lumiro_fonts/Accid__.ftt", "data/lumiro_fonts/Accid__.ftt"},
  };
  FlashHost host([] {});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_STREQ(host.mapMovieFileName(row.path).c_str(), row.mapped);
  }
}

// The folder has to be cut off before the extension is looked for: in "ui.v2/car" the only '.'
// belongs to the folder, and cutting there first would lose the name. Without an extension no
// ".tga" is added.
TEST(FlashHostFiles, BitmapNamesBecomeTheTgaTextureOfTheirFilePart) {
  struct Row {
    const char* why;
    const char* name;
    const char* texture;
  } rows[] = {
      {"the bundle's icons", "icons/car_01.png", "car_01.tga"},
      {"a folder with a '.' keeps the file's name", "ui.v2/car", "car"},
      {"a folder with a '.' and an extension", "ui.v2/car.png", "car.tga"},
      {"a name without '.'", "car_01", "car_01"},
      {"backslashes", "icons\\sub\\car_01.PNG", "car_01.tga"},
      {"the last extension only", "car.big.png", "car.big.tga"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FlashHost::BitmapTextureName(row.name), row.texture);
  }
}

// The folder is compared as a whole, with its closing slash: "data/ui/menusx.swf" does not begin
// with "data/ui/menus/" and is joined, while "data/ui/menus/MainHUD.swf" does and stays as it is.
TEST(FlashHostFiles, AMovieNameIsJoinedWithItsFolderOnce) {
  // The player retries a movie it cannot open under the movie's own folder, and resolves the
  // movie's imports against that folder.
  struct Row {
    const char* why;
    const char* folder;
    const char* name;
    const char* path;
  } rows[] = {
      {"the HUD's retry: its name holds its folder already", "data/ui/menus/", "data/ui/menus/MainHUD.swf",
       "data/ui/menus/MainHUD.swf"},
      {"an import beside the movie", "data/ui/menus/", "fonts.swf", "data/ui/menus/fonts.swf"},
      {"a name that only shares the folder's first letters", "data/ui/menus/", "data/ui/menusx.swf",
       "data/ui/menus/data/ui/menusx.swf"},
      {"no folder", "", "MainHUD.swf", "MainHUD.swf"},
      {"an absolute name", "data/ui/menus/", "/movies/MainHUD.swf", "/movies/MainHUD.swf"},
      {"a drive letter", "data/", "c:/movies/a.swf", "c:/movies/a.swf"},
  };
  FlashHost host([] {});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_STREQ(host.fullPath(row.folder, row.name).c_str(), row.path);
  }
}

TEST(FlashHostLog, MessagesAreDroppedAndEachErrorIsLoggedOnce) {
  LogCapture log;
  FlashHost host([] {});
  host.log(flinta::HostInterface::kLogMessage, "a message\n");
  host.log(flinta::HostInterface::kLogError, "error: text style with undefined font; font_id = 3\n");
  host.log(flinta::HostInterface::kLogError, "error: text style with undefined font; font_id = 3\n");
  host.log(flinta::HostInterface::kLogError, "error: another\n");
  EXPECT_EQ(log.text.find("a message"), std::string::npos);
  // Equal first and last positions mean at most one occurrence. They are also equal when the text
  // is absent, so the next check is needed to prove that it was logged.
  EXPECT_EQ(log.text.find("font_id = 3"), log.text.rfind("font_id = 3")) << log.text;
  EXPECT_NE(log.text.find("font_id = 3"), std::string::npos);
  EXPECT_NE(log.text.find("another"), std::string::npos);
}

TEST(FlashPlayerStart, ThePlayerStartsOnceWithTheGamesHostAndAllocatesThroughTheEngine) {
  FlashPlayerSettings settings;
  settings.withRenderer = false;
  settings.glyphCacheWidth = 100;
  settings.antialiasedEdges = true;
  ASSERT_TRUE(StartFlashPlayer(settings));
  // The refused second start must leave the first player running, as the checks that follow still
  // find its host and context.
  EXPECT_FALSE(StartFlashPlayer(settings)) << "one player";
  ASSERT_NE(GetFlashHost(), nullptr);
  EXPECT_EQ(flinta::getHostInterface(), GetFlashHost());
  EXPECT_NE(flinta::playerContext(), nullptr);
  EXPECT_TRUE(flinta::antialiasedFillEdges()) << "the shape option";
  // Read directly before the two allocations, so the difference of 2 belongs to them alone. Blocks
  // served from some other heap would leave the count unchanged.
  const uint32_t before = MemGetAllocCount();
  void* block = flinta::allocMemory(64);
  void* object = flinta::allocObject(32);
  EXPECT_EQ(MemGetAllocCount(), before + 2) << "the player's blocks come from the engine allocator";
  // Both blocks are given back while the player is still running.
  flinta::freeMemory(object);
  flinta::freeMemory(block);
  // The player's state is global to the process, so stopping has to clear the context, both host
  // pointers and the edge option, or later tests would start with them.
  StopFlashPlayer();
  EXPECT_EQ(flinta::playerContext(), nullptr);
  EXPECT_EQ(flinta::getHostInterface(), nullptr);
  EXPECT_EQ(GetFlashHost(), nullptr);
  EXPECT_FALSE(flinta::antialiasedFillEdges());
}

}  // namespace
}  // namespace kovo::ui
