// A menu movie compiled by Haxe calls "Online.MA2"."MA2Const" as the menus do: the free-cash
// answers, the game version, links opened through the system's opener (only web links), the
// native alert, and the online-connection check with its stored callback, connected, offline with
// RETRY, and after the movie that gave the callback was unloaded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/online/bindings/ma2_const.h"
#include "game/online/bindings/tests/online_movie_fixture.h"
#include "host/system_url.h"

namespace {

using kovo::online_bindings::test::OnlineMovieTest;

constexpr const char kExterns[] = R"hx(import zkuic.extensions.Debug;
@:native("Online.MA2.MA2Const") extern class MA2Const {
  public static function ShowFreeCash():Void;
  public static function IsFreeCashActive():Dynamic;
  public static function IsCallToFreeCashActive():Dynamic;
  public static function OpenUrl(url:Dynamic):Void;
  public static function ShowAlert(message:Dynamic, button:Dynamic):Void;
  public static function ShowRequireOnlineConnectionIfDisconnected(callback:Dynamic):Void;
  public static function GetGameVersion():Dynamic;
}
)hx";

class MA2ConstMovieTest : public OnlineMovieTest {
 protected:
  void SetUp() override {
    OnlineMovieTest::SetUp();
    // A skip inside the base SetUp returns from that method only, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    // The system's opener writes each address it is given to a file.
    opened_ = folder.File("opened.txt");
    const std::string opener = folder.File("opener.sh");
    // The script appends, so several links gather in call order, one per line. The temporary
    // stream closes at the end of the statement, which puts the whole file on disk before it is
    // made executable and run.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_ << "'\n";
    std::system(("chmod +x '" + opener + "'").c_str());
    setenv(kovo::host::kUrlOpenerVariable, opener.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(kovo::host::kUrlOpenerVariable);
    // An offline test can end with a callback still stored; it is dropped before the base takes
    // its own fixture down.
    kovo::online_bindings::ResetConnectionCallback();
    OnlineMovieTest::TearDown();
  }
  std::string Opened() const {
    // If no link was opened the file does not exist, the stream yields nothing and the answer is
    // the empty text.
    std::ifstream in(opened_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string opened_;
};

constexpr const char kNoNetwork[] =
    "dialog [No Internet connection available. Please make sure your device is connected to the Internet.] RETRY "
    "Close";

TEST_F(MA2ConstMovieTest, AnswersLinksAlertAndTheCheckWhileConnected) {
  online_->SetHasInternet(true);
  const std::string program = std::string(kExterns) + R"hx(class Main {
  static function main() {
    MA2Const.ShowFreeCash();
    Debug.trace("free cash", MA2Const.IsFreeCashActive() + " " + MA2Const.IsCallToFreeCashActive(), 1);
    Debug.trace("GetGameVersion", MA2Const.GetGameVersion(), 2);
    MA2Const.OpenUrl("https://example.test/a?b=1");
    MA2Const.OpenUrl("file:///etc/passwd");
    MA2Const.OpenUrl("javascript:alert(1)");
    MA2Const.OpenUrl("HTTP://example.test/b");
    MA2Const.OpenUrl(5);
    MA2Const.ShowAlert("Saved", "OK");
    MA2Const.ShowAlert(7, null);
    MA2Const.ShowRequireOnlineConnectionIfDisconnected(function() { Debug.trace("callback", "at once", 3); });
    Debug.trace("after the check", "", 4);
  }
}
)hx";
  // The callback's line stands before "after the check", which proves that it ran inside the call
  // and not later.
  EXPECT_EQ(RunMovie(program),
            "free cash, false false, 1\n"
            "GetGameVersion, 1.0.2a, 2\n"
            "callback, at once, 3\n"
            "after the check, , 4\n");
  // The scheme is matched without regard to capitals, yet the address is passed on unchanged, as
  // HTTP shows. The number 5 opens nothing.
  EXPECT_EQ(Opened(), "https://example.test/a?b=1\nHTTP://example.test/b\n") << "only web links open";
  // The number 7 and the null button both arrive as empty texts, which leaves the second entry
  // ending in a space.
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"alert [Saved] OK", "alert [] "}))
      << "no connection dialog while connected";
}

TEST_F(MA2ConstMovieTest, OfflineTheCallbackWaitsForARetryThatFindsAConnection) {
  online_->SetHasInternet(false);
  const std::string program = std::string(kExterns) + R"hx(class Main {
  static var calls = 0;
  static function main() {
    MA2Const.ShowRequireOnlineConnectionIfDisconnected(function() { calls++; Debug.trace("callback", calls, 1); });
    Debug.trace("after the check", calls, 2);
  }
}
)hx";
  std::unique_ptr<FlashMenu> menu = OpenMovie(program);
  ASSERT_NE(menu, nullptr) << failure;
  EXPECT_EQ(Traces(), "after the check, 0, 2\n");
  // The dialog has to exist before its button can be pressed, so a mismatch ends the test here.
  ASSERT_EQ(dialogs.shown, std::vector<std::string>{kNoNetwork});
  dialogs.PressFirst();
  // The failed retry keeps the callback: the later press, once connected, still runs it, and only
  // once.
  EXPECT_EQ(dialogs.shown.size(), 2u) << "RETRY while offline shows the dialog again";
  EXPECT_EQ(Traces(), "after the check, 0, 2\n");
  online_->SetHasInternet(true);
  dialogs.PressFirst();
  EXPECT_EQ(Traces(), "after the check, 0, 2\ncallback, 1, 1\n");
  EXPECT_EQ(dialogs.shown.size(), 2u);
}

// The movie that gave the callback is unloaded before the player presses RETRY: the callback went
// with its player, so RETRY calls nothing (and touches no freed object).
TEST_F(MA2ConstMovieTest, ARetryAfterTheMovieWasUnloadedCallsNothing) {
  online_->SetHasInternet(false);
  const std::string program = std::string(kExterns) + R"hx(class Main {
  static function main() {
    MA2Const.ShowRequireOnlineConnectionIfDisconnected(function() { Debug.trace("callback", "called", 1); });
  }
}
)hx";
  std::unique_ptr<FlashMenu> menu = OpenMovie(program);
  ASSERT_NE(menu, nullptr) << failure;
  ASSERT_EQ(dialogs.shown, std::vector<std::string>{kNoNetwork});
  // Releasing the menu unloads the movie while its dialog is still up.
  menu.reset();
  // With a connection present, a RETRY would run a callback that was still stored, so the empty
  // trace can only come from the unload.
  online_->SetHasInternet(true);
  dialogs.PressFirst();
  EXPECT_EQ(Traces(), "");
  EXPECT_EQ(dialogs.shown.size(), 1u) << "connected: no dialog again";
}

}  // namespace
