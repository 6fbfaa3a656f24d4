// A movie compiled by Haxe calls the natives of "QF.Utils"."StringUtils" through a menu, as the
// game's menus do, and traces the results: the host's log lines are the expected texts, among them
// the mended rows (a needle inside a partial match, dates past 32 bits, an incomplete escape).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/writers/text_table_writer.h"
#include "engine/ext/text_mgr.h"
#include "game/app/game.h"
#include "game/app/language.h"
#include "game/app/local_store.h"
#include "game/app/tests/test_game.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "game/ui/tests/menu_test_support.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/test_support.h"
#include "libs/orlet/record_db.h"

namespace kovo::ui::test {
namespace {

// Each row calls one member and traces (member, result, row number).
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
class Main {
  static function main() {
    Debug.trace("isEmpty", StringUtils.isEmpty("   "), 1);
    Debug.trace("isEmpty", StringUtils.isEmpty(" x "), 2);
    Debug.trace("containsString", StringUtils.containsString("ab", "xaab"), 3);
    Debug.trace("containsString", StringUtils.containsString("abc", "ab"), 4);
    Debug.trace("compareStrings", StringUtils.compareStrings("abc", "abc"), 5);
    Debug.trace("replaceCompoundString", StringUtils.replaceCompoundString("one two two", "two", "2"), 6);
    Debug.trace("isEmpty", StringUtils.isEmpty(""), 7);
    Debug.trace("DateStringToTimeStamp", StringUtils.DateStringToTimeStamp("2038-01-19 03:14:08"), 8);
    Debug.trace("DateStringToTimeStamp", StringUtils.DateStringToTimeStamp("1970-01-02 00:00:00"), 9);
    Debug.trace("UnquoteServerString", StringUtils.UnquoteServerString("a+b%21"), 10);
    Debug.trace("UnquoteServerString", StringUtils.UnquoteServerString("100%"), 11);
    Debug.trace("UnquoteServerString", StringUtils.UnquoteServerString("%zz"), 12);
  }
}
)";

constexpr const char kExpected[] =
    "isEmpty, true, 1\n"
    "isEmpty, false, 2\n"
    "containsString, true, 3\n"
    "containsString, false, 4\n"
    "compareStrings, 0, 5\n"
    "replaceCompoundString, one 2 two, 6\n"
    "isEmpty, true, 7\n"
    "DateStringToTimeStamp, 2147483648, 8\n"
    "DateStringToTimeStamp, 86400, 9\n"
    "UnquoteServerString, a b!, 10\n"
    "UnquoteServerString, 100%, 11\n"
    "UnquoteServerString, %zz, 12\n";

class Opener : public flinta::MovieOpener {
 public:
  flinta::Vistelle* open(const char* path) override { return OpenFlashMenuMovie(path); }
};

class HaxeNativesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveHaxe()) GTEST_SKIP() << "haxe is not installed";
    Game::SetVideo(&video_);
    started_ = flinta::initialize(&host);
    flinta::setMovieOpener(&opener_);
  }
  void TearDown() override {
    flinta::setMovieOpener(nullptr);
    if (started_) flinta::shutdown();
    Game::SetVideo(nullptr);
  }
  std::string Traced() const {
    std::string text;
    for (const auto& line : host.lines) {
      if (line.level == flinta::HostInterface::kLogMessage) text += line.text;
    }
    return text;
  }

  flinta::testing::RecordingHost host;
  flinta::testing::TempFolder folder;

 private:
  menu_test::FixedWindowVideo video_;
  Opener opener_;
  bool started_ = false;
};

TEST_F(HaxeNativesTest, AMenusMovieCallsTheStringUtilsNatives) {
  ASSERT_TRUE(CompileNativesMovie(folder.path(), kProgram, "natives.fws")) << folder.read("haxe.log").size();
  FlashMenu menu;
  ASSERT_TRUE(menu.Load((folder / "Natives.swf").c_str()));
  menu.Update(34);
  menu.Update(34);
  EXPECT_EQ(Traced(), kExpected);
}

// The movies ask for "language" to pick their fonts and pictures: the answer is the language code
// even when the table also holds a text of that id; other ids give their localised text.
TEST_F(HaxeNativesTest, AMenusMovieAsksTheLanguageCodeAndTexts) {
  constexpr const char kTextProgram[] = R"(import zkuic.extensions.Debug;
import zkuic.extensions.Text;
class Main {
  static function main() {
    Debug.trace("language", Text.getString("language"), 1);
    Debug.trace("STR_OK", Text.getString("STR_OK"), 2);
    Debug.trace("STR_NONE", Text.getString("STR_NONE"), 3);
  }
}
)";
  const std::vector<std::pair<std::string, std::string>> french = {{"language", "Langue"}, {"STR_OK", "Valider"}};
  kovo::testing::WriteTextTable(folder / "texts_fr", kovo::testing::TextTableBytes(french));
  kovo::TextMgr texts;
  ASSERT_NE(texts.SetTextSource(kovo::String(folder.path().c_str()), kovo::String("*")), nullptr);
  ASSERT_TRUE(texts.SetLanguage(kovo::TextMgr::kFrench));
  ASSERT_TRUE(CompileNativesMovie(folder.path(), kTextProgram, "natives.fws")) << folder.read("haxe.log").size();
  {
    FlashMenu menu;
    ASSERT_TRUE(menu.Load((folder / "Natives.swf").c_str()));
    menu.Update(34);
    menu.Update(34);
  }
  EXPECT_EQ(Traced(), "language, fr, 1\nSTR_OK, Valider, 2\nSTR_NONE, !STR_NONE, 3\n");
}

// The settings screen's language button: a live menu's handler calls "setLanguage", and the menu
// hears "change_language" and writes its label again in the new language; the local store keeps
// the language.
TEST_F(HaxeNativesTest, ALanguageChosenInAMenuRewritesTheLiveMenusText) {
  constexpr const char kLanguageProgram[] = R"(import zkuic.extensions.Debug;
import zkuic.extensions.Text;
class Main {
  static var label:flash.text.TextField;
  static var frames = 0;
  static function main() {
    label = new flash.text.TextField();
    label.text = Text.getString("STR_OK");
    flash.Lib.current.addChild(label);
    Debug.trace("shown", label.text, Settings.getLanguage());
    flash.Lib.current.addEventListener("change_language", function(e:flash.events.Event) {
      label.text = Text.getString("STR_OK");
      Debug.trace("change_language", label.text, Settings.getLanguage());
    });
    flash.Lib.current.addEventListener(flash.events.Event.ENTER_FRAME, function(e:flash.events.Event) {
      frames += 1;
      if (frames == 1) Settings.setLanguage("fr");
    });
  }
}
)";
  kovo::testing::WriteTextTable(folder / "texts_en", kovo::testing::TextTableBytes({{"STR_OK", "OK"}}));
  kovo::testing::WriteTextTable(folder / "texts_fr", kovo::testing::TextTableBytes({{"STR_OK", "Valider"}}));
  kovo::TextMgr texts;
  game_test::TestGame game;
  game.Start();
  ASSERT_NE(texts.SetTextSource(kovo::String(folder.path().c_str()), kovo::String("*")), nullptr);
  ASSERT_TRUE(texts.SetLanguage(kovo::TextMgr::kEnglish));
  ASSERT_TRUE(CompileNativesMovie(folder.path(), kLanguageProgram, "natives.fws")) << folder.read("haxe.log").size();
  {
    FlashMenu menu;
    ASSERT_TRUE(menu.Load((folder / "Natives.swf").c_str()));
    for (int frame = 0; frame < 3; ++frame) menu.Update(34);
  }
  EXPECT_EQ(Traced(), "shown, OK, en\nchange_language, Valider, fr\n");
  EXPECT_EQ(game->GetLocalStore()->GetSettings().Get(kovo::String(kStoredLanguageKey)).GetInt(-1), kovo::TextMgr::kFrench);
}

}  // namespace
}  // namespace kovo::ui::test
