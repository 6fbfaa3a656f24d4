// The connectivity watcher's messages as the player meets them: shown by the overlay the game
// installs, in the notifications movie's dialog, whose "RETRY" button the player presses later.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ext/data_paths.h"
#include "game/app/flash_ui_bridge.h"
#include "game/online/connectivity_watcher.h"
#include "game/online/online_dialog.h"
#include "game/online/online_texts.h"
#include "game/states/flash_overlay.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/recording_movie.h"

namespace kovo::states {
namespace {

using kovo::online::ConnectivityWatcher;

// A notifications movie that keeps every dialog it is shown, unpressed, as the screen does until
// the player taps a button.
class HeldDialogsMovie : public flinta_test::RecordingMovie {
 public:
  bool invokeMethod(const char* name, const flinta::ASValue* arguments, int count) override {
    if (count > 0 && arguments[0].kind() == flinta::ASValue::kObject && arguments[0].toObject() != nullptr &&
        arguments[0].toObject()->is(OnlineDialog::kClassId)) {
      dialogs.push_back(flinta::smart_ptr<flinta::ASObject>(arguments[0].toObject()));
    }
    return RecordingMovie::invokeMethod(name, arguments, count);
  }
  OnlineDialog* Dialog(size_t index) { return static_cast<OnlineDialog*>(dialogs.at(index).get()); }
  std::vector<flinta::smart_ptr<flinta::ASObject>> dialogs;
};

class Opener : public flinta::MovieOpener {
 public:
  Opener() : player(new flinta::Player(flinta::playerContext())) {
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
    flinta::setMovieOpener(this);
  }
  ~Opener() override { flinta::setMovieOpener(nullptr); }
  flinta::Vistelle* open(const char* path) override {
    if (std::string(path).find("notifications") == std::string::npos) return new flinta_test::RecordingMovie();
    notifications = new HeldDialogsMovie();
    notifications->player = player.get();
    return notifications;
  }
  flinta::smart_ptr<flinta::Player> player;
  HeldDialogsMovie* notifications = nullptr;
};

class OverlayRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay.LoadMovies();
    ASSERT_NE(opener.notifications, nullptr);
    FlashUIBridge::Set(&overlay);
    ConnectivityWatcher::Links links;
    links.isReachable = [this] { return reachable; };
    watcher = std::make_unique<ConnectivityWatcher>(links);
  }
  void TearDown() override {
    watcher.reset();
    FlashUIBridge::Set(nullptr);
  }
  // The dialogs' messages shown so far, with their one button's text.
  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (size_t i = 0; i < opener.notifications->dialogs.size(); ++i) {
      OnlineDialog* dialog = opener.notifications->Dialog(i);
      shown.push_back(dialog->GetMessage() + " [" + dialog->GetButtonText(0) + "]");
    }
    return shown;
  }
  // Offline long enough for the no-network message (1 s early in the run).
  void LoseTheNetwork() {
    reachable = false;
    for (int i = 0; i < 12; ++i) watcher->Update(100);
  }

  kovo::DataPaths paths_;
  Opener opener;
  FlashOverlay overlay{[] { return 0; }};
  bool reachable = true;
  std::unique_ptr<ConnectivityWatcher> watcher;
  const std::string noNetwork = std::string(online::GetNoNetworkMessage(0)) + " [RETRY]";
  const std::string timeout = std::string(online::GetTimeoutMessage(0)) + " [RETRY]";
};

// RETRY pressed while still offline closes the message; it comes back once the network has stayed
// away for the threshold again (1 s early in the run).
TEST_F(OverlayRetryTest, RetryWhileStillOfflineShowsTheNoNetworkMessageAgainAfterTheThreshold) {
  LoseTheNetwork();
  ASSERT_EQ(Shown(), std::vector<std::string>{noNetwork});
  EXPECT_TRUE(opener.notifications->Dialog(0)->Press(1));
  EXPECT_EQ(Shown().size(), 1u) << "nothing at the press";
  for (int i = 0; i < 9; ++i) watcher->Update(100);
  EXPECT_EQ(Shown().size(), 1u) << "not before the threshold";
  watcher->Update(100);
  ASSERT_EQ(Shown(), (std::vector<std::string>{noNetwork, noNetwork})) << "still offline: the message again";
  // The second message's button works the same way.
  EXPECT_TRUE(opener.notifications->Dialog(1)->Press(1));
  for (int i = 0; i < 10; ++i) watcher->Update(100);
  ASSERT_EQ(Shown().size(), 3u);

  // With the network back a press closes the message and shows nothing more.
  reachable = true;
  watcher->Update(100);
  EXPECT_TRUE(opener.notifications->Dialog(2)->Press(1));
  EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(OverlayRetryTest, AFailureOfferedWhileOnlineIsRetriedFromTheTimeoutMessage) {
  int retries = 0;
  watcher->ShowConfigRetry([&retries] { ++retries; });
  ASSERT_EQ(Shown(), std::vector<std::string>{timeout});
  EXPECT_EQ(retries, 0) << "nothing runs before the press";
  EXPECT_TRUE(opener.notifications->Dialog(0)->Press(1));
  EXPECT_EQ(retries, 1);

  // Offline the retry waits without a message and runs when the network is back.
  LoseTheNetwork();
  const size_t shownOffline = Shown().size();
  watcher->ShowOstrumInitRetry([&retries] { ++retries; });
  EXPECT_EQ(Shown().size(), shownOffline);
  reachable = true;
  watcher->Update(100);
  EXPECT_EQ(retries, 2);
  watcher->Update(100);
  EXPECT_EQ(retries, 2) << "a parked retry runs once";
}

}  // namespace
}  // namespace kovo::states
