/*
 * Fills a GraphicsConfigList from bytes in memory and checks which entries it keeps and which one
 * it picks for a screen size. Most tests build a file image with WriteGraphicsConfig, pass it
 * through LoadBytes and then look at GetEntries or GetConfig. A LogCapture records what is logged
 * while it lives, so where it is declared decides which messages a test sees. The warning about an
 * unusable file appears once per file name, so the tests that expect it call ForgetSaidDataFiles
 * first.
 */
#include "game/app/graphics_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/memory_stream.h"
#include "data/writers/graphics_config_writer.h"
#include "engine/core/tests/log_lines.h"

namespace {

using gfxtest::ConfigEntry;

// Keeps the lines printed on the default log channel while it lives.
using LogCapture = kovo::testing::LogLines;

// Takes the bytes by value so that the stream has a buffer of its own that stays alive until Load
// returns. Empty input becomes a null buffer of size 0. Each load uses the name "gfx_config",
// which is the name the log checks search for.
bool LoadBytes(GraphicsConfigList& list, std::string bytes) {
  kovo::stream::MemoryStream stream(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.Open();
  return list.Load(stream, kovo::String("gfx_config"));
}

// The reference width is half the width, 512 for 1024, so it stays above zero for the sizes used
// here and the entry is not left out on loading.
ConfigEntry Entry(uint32_t width, uint32_t height, const char* library = "ui") {
  return {width, height, width / 2, 7, library, "hd_"};
}

TEST(GraphicsConfigTest, LookupByExactSizeThenProportionThenNothing) {
  struct Case {
    const char* why;
    std::vector<ConfigEntry> entries;
    uint32_t width, height;
    int expected;  // index of the entry, -1 for none
  };
  // 2048 x 1536 and 1024 x 768 are both 4:3, so the first case passes only if the whole list is
  // searched for an exact size before proportions count. 512 x 384 is also 4:3 and takes whichever
  // entry comes first. 1920 x 1280 is 3:2 like 960 x 640, while 1136 x 640 is 1.775:1 and fits
  // neither 1.5 nor 1.33.
  const Case cases[] = {
      {"exact before the first proportional one", {Entry(1024, 768), Entry(2048, 1536)}, 2048, 1536, 1},
      {"no entry of these proportions", {Entry(960, 640), Entry(1024, 768)}, 1136, 640, -1},
      {"the first proportional entry wins", {Entry(1024, 768, "a"), Entry(2048, 1536, "b")}, 512, 384, 0},
      {"order decides", {Entry(2048, 1536, "b"), Entry(1024, 768, "a")}, 512, 384, 0},
      {"proportional on a larger screen", {Entry(960, 640), Entry(1024, 768)}, 1920, 1280, 0},
      {"a screen without area matches nothing", {Entry(1024, 768)}, 0, 0, -1},
      {"a screen without height matches nothing", {Entry(1024, 768)}, 1024, 0, -1},
      {"an empty list matches nothing", {}, 1024, 768, -1},
  };
  for (const Case& c : cases) {
    GraphicsConfigList list;
    ASSERT_TRUE(LoadBytes(list, gfxtest::WriteGraphicsConfig(c.entries))) << c.why;
    // Starts after the load, so the text holds only what GetConfig logs; a successful lookup must
    // leave it empty.
    LogCapture log;
    const GraphicsConfig* found = list.GetConfig(c.width, c.height);
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr) << c.why;
      EXPECT_NE(log.text.find(GraphicsConfigList::NoMatchMessage(c.width, c.height)), std::string::npos) << c.why;
    } else {
      ASSERT_NE(found, nullptr) << c.why;
      // Compares addresses, not fields: the result points into the list's own entries, so it must
      // not be used after the list is gone.
      EXPECT_EQ(found, &list.GetEntries()[static_cast<size_t>(c.expected)]) << c.why;
      EXPECT_EQ(log.text, "") << c.why;
    }
  }
}

TEST(GraphicsConfigTest, TheMessageNamesTheScreenOnTwoLines) {
  EXPECT_EQ(GraphicsConfigList::NoMatchMessage(1136, 640),
            "*** Error: GetConfig algorithm failed for scrW = 1136, scrH = 640.\n"
            "           Please update configuration in \"data/gfx_config/\"");
}

TEST(GraphicsConfigTest, EntriesReadInFileOrderWithEveryField) {
  GraphicsConfigList list;
  ASSERT_TRUE(LoadBytes(list, gfxtest::WriteGraphicsConfig({{2048, 1536, 1024, 0xDEADBEEF, "ui_hd", "hd_"},
                                                            {960, 640, 480, 0, "ui_sd", ""}})));
  ASSERT_EQ(list.GetEntries().size(), 2u);
  const GraphicsConfig& first = list.GetEntries()[0];
  EXPECT_EQ(first.width, 2048u);
  EXPECT_EQ(first.height, 1536u);
  EXPECT_EQ(first.referenceWidth, 1024u);
  EXPECT_EQ(first.reserved, 0xDEADBEEFu);
  EXPECT_EQ(std::string(first.library.c_str()), "ui_hd");
  EXPECT_EQ(std::string(first.spriteSet.c_str()), "hd_");
  EXPECT_TRUE(list.GetEntries()[1].spriteSet.IsEmpty()) << "an empty sprite set means none";
}

// The second argument of WriteGraphicsConfig replaces the entry count in the file while the
// entries themselves stay as given, so count and content can disagree.
TEST(GraphicsConfigTest, CountsTheFileCannotHoldAreRefused) {
  struct Case {
    const char* why;
    std::vector<ConfigEntry> entries;
    uint32_t count;
    bool loads;
    size_t kept;
  };
  const Case cases[] = {
      {"no entries", {}, 0, true, 0},
      {"one entry more than written", {Entry(1024, 768)}, 2, false, 0},
      {"four billion entries", {Entry(1024, 768)}, 0xFFFFFFFFu, false, 0},
      {"a count of fewer entries than written reads only those", {Entry(1024, 768), Entry(960, 640)}, 1, true, 1},
  };
  for (const Case& c : cases) {
    kovo::log::ForgetSaidDataFiles();  // each case a start of its own
    GraphicsConfigList list;
    LogCapture log;
    EXPECT_EQ(LoadBytes(list, gfxtest::WriteGraphicsConfig(c.entries, c.count)), c.loads) << c.why;
    // A refused file keeps nothing, not even the complete 1024 x 768 entry that stands before the
    // missing one.
    EXPECT_EQ(list.GetEntries().size(), c.kept) << c.why;
    if (!c.loads) {
      // The searched text stops at the bracket because the reason that follows may differ from
      // case to case.
      EXPECT_NE(log.text.find("warning: data file gfx_config is no graphics configuration the game can use ("),
                std::string::npos)
          << c.why << ": " << log.text;
    }
  }
}

// Every cut of a file loads nothing and says so with the file's name, once however often it is
// read; only the whole file loads.
TEST(GraphicsConfigTest, AFileCutAtAnyLengthKeepsNoEntry) {
  const std::string whole =
      gfxtest::WriteGraphicsConfig({{2048, 1536, 1024, 1, "ui_hd", "hd_"}, {960, 640, 480, 2, "ui_sd", "sd_"}});
  // Called once before the loop and not per cut, because the test counts the warnings over all the
  // cuts together.
  kovo::log::ForgetSaidDataFiles();
  LogCapture log;
  // Length 0 is the null buffer case of LoadBytes, and the last cut lacks a single byte.
  for (size_t length = 0; length < whole.size(); ++length) {
    GraphicsConfigList list;
    EXPECT_FALSE(LoadBytes(list, whole.substr(0, length))) << length;
    EXPECT_TRUE(list.GetEntries().empty()) << length;
    EXPECT_EQ(list.GetConfig(2048, 1536), nullptr) << length;
  }
  // The first cut has no bytes, so its reason is the missing entry count. Later cuts may fail for
  // other reasons, but the name has been reported by then and they add no line.
  const std::string line = "warning: data file gfx_config is no graphics configuration the game can use (no entry count)";
  const size_t first = log.text.find(line);
  EXPECT_NE(first, std::string::npos) << log.text;
  EXPECT_EQ(log.text.find("data file gfx_config", first + line.size()), std::string::npos) << "once: " << log.text;
  GraphicsConfigList list;
  EXPECT_TRUE(LoadBytes(list, whole));
  EXPECT_EQ(list.GetEntries().size(), 2u);
}

TEST(GraphicsConfigTest, EntriesWithAZeroSizeAreLeftOut) {
  struct Case {
    const char* why;
    ConfigEntry entry;
  };
  const Case cases[] = {
      {"zero width", {0, 768, 512, 0, "ui", ""}},
      {"zero height", {1024, 0, 512, 0, "ui", ""}},
      {"zero reference width", {1024, 768, 0, 0, "ui", ""}},
  };
  for (const Case& c : cases) {
    GraphicsConfigList list;
    LogCapture log;
    // The bad entry comes first and the good one second, so the load must succeed and go on
    // reading after the entry it drops. The log names the entry by its place in the file, 0, while
    // the kept one moves up to index 0 of the list.
    EXPECT_TRUE(LoadBytes(list, gfxtest::WriteGraphicsConfig({c.entry, Entry(960, 640, "kept")}))) << c.why;
    ASSERT_EQ(list.GetEntries().size(), 1u) << c.why;
    EXPECT_EQ(std::string(list.GetEntries()[0].library.c_str()), "kept") << c.why;
    EXPECT_NE(log.text.find("entry 0"), std::string::npos) << c.why;
    // A 0 x 0 screen would otherwise match a zero entry by proportion.
    EXPECT_EQ(list.GetConfig(0, 0), nullptr) << c.why;
  }
}

TEST(GraphicsConfigTest, OnlyPlainFolderNamesNameALibrary) {
  struct Case {
    const char* why;
    std::string library;
    std::string kept;
  };
  // The zero byte case passes its length, 8, because a string built from the literal alone would
  // end at "ui" and count as a plain name. Dots are refused only when they make up the whole name,
  // so "ui..hd" passes.
  const Case cases[] = {
      {"a plain name", "ui_hd", "ui_hd"},
      {"a parent step", "../x", ""},
      {"the parent itself", "..", ""},
      {"the folder itself", ".", ""},
      {"a sub-folder", "a/b", ""},
      {"a backslash", "a\\b", ""},
      {"empty", "", ""},
      {"a zero byte", std::string("ui\0/../x", 8), ""},
      {"dots inside a name", "ui..hd", "ui..hd"},
  };
  for (const Case& c : cases) {
    GraphicsConfigList list;
    ASSERT_TRUE(LoadBytes(list, gfxtest::WriteGraphicsConfig({{1024, 768, 512, 0, c.library, "hd_"}}))) << c.why;
    // A refused library name empties that one field; the entry stays in the list with its sprite
    // set.
    ASSERT_EQ(list.GetEntries().size(), 1u) << c.why;
    EXPECT_EQ(std::string(list.GetEntries()[0].library.c_str()), c.kept) << c.why;
    EXPECT_EQ(std::string(list.GetEntries()[0].spriteSet.c_str()), "hd_") << c.why;
  }
}

TEST(GraphicsConfigTest, ASpriteSetWithAZeroByteIsRefused) {
  GraphicsConfigList list;
  ASSERT_TRUE(LoadBytes(list, gfxtest::WriteGraphicsConfig({{1024, 768, 512, 0, "ui", std::string("hd\0x", 4)}})));
  ASSERT_EQ(list.GetEntries().size(), 1u);
  // The value is dropped whole: keeping the part before the zero byte, "hd", would fail here.
  EXPECT_TRUE(list.GetEntries()[0].spriteSet.IsEmpty());
  EXPECT_EQ(std::string(list.GetEntries()[0].library.c_str()), "ui");
}

TEST(GraphicsConfigTest, AMissingFileLeavesTheListEmpty) {
  GraphicsConfigList list;
  LogCapture log;
  // This overload takes only a name and opens the file itself; a failure must return false and log
  // the name that was asked for.
  EXPECT_FALSE(list.Load(kovo::String("no_such_gfx_config")));
  EXPECT_TRUE(list.GetEntries().empty());
  EXPECT_NE(log.text.find("no_such_gfx_config"), std::string::npos);
}

}  // namespace
