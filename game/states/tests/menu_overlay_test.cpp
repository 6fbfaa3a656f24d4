// The Flash overlay over recording movies opened through the process's movie opener: its calls
// become the movies' root calls with typed arguments, dialogs build the Online.Utils.Dialog of the
// notifications movie (native alerts without it), input goes to the notifications movie first and
// to the loading movie while shown, and the loading movie is released after hides.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/data_paths.h"
#include "engine/ext/text_mgr.h"
#include "game/app/alert_functor.h"
#include "game/app/input_map.h"
#include "game/online/inventory_purchase_credit.h"
#include "game/online/online_dialog.h"
#include "game/profile/player_profile.h"
#include "game/states/flash_overlay.h"
#include "game/states/gs_main_menu.h"
#include "game/states/menu_garage_host.h"
#include "game/states/tutorial_links.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/flash_menu.h"
#include "game/ui/native_packages.h"
#include "game/ui/tests/menu_test_support.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/character.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/tests/recording_movie.h"
#include "game/online/connectivity_watcher.h"
#include "game/online/online_texts.h"
#include "promo/alerts.h"
#include "promo/bridge.h"
#include "game/app/promo_glue.h"
#include "host/host_loop.h"
#include "host/scripted_host.h"

namespace kovo::states {
namespace {

using flinta_test::RecordingMovie;


// A notifications movie that reads the dialog it is given through its class and may press one of
// its buttons, as the movie's dialog does.
class DialogMovie : public RecordingMovie {
 public:
  bool invokeMethod(const char* name, const flinta::ASValue* arguments, int count) override {
    if (count > 0 && arguments[0].kind() == flinta::ASValue::kObject && arguments[0].toObject() != nullptr &&
        arguments[0].toObject()->is(OnlineDialog::kClassId)) {
      auto* dialog = static_cast<OnlineDialog*>(arguments[0].toObject());
      std::string text = std::string(name) + ": " + dialog->GetMessage();
      for (int i = 0; i < OnlineDialog::kButtonCount; ++i) text += " | " + dialog->GetButtonText(i);
      dialogs.push_back(text);
      if (pressButton != 0) dialog->Press(pressButton);
    }
    return RecordingMovie::invokeMethod(name, arguments, count);
  }
  std::vector<std::string> dialogs;
  int pressButton = 0;
};

// Opens a DialogMovie for "notifications" (with a player holding the game's packages when asked)
// and a plain recording movie for the rest.
class OverlayOpener : public flinta::MovieOpener {
 public:
  explicit OverlayOpener(bool withPlayer) {
    flinta::setMovieOpener(this);
    if (withPlayer) {
      player = new flinta::Player(flinta::playerContext());
      RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
    }
  }
  ~OverlayOpener() override { flinta::setMovieOpener(nullptr); }
  flinta::Vistelle* open(const char* path) override {
    paths.push_back(path);
    if (refuse) return nullptr;
    if (std::string(path).find("notifications") != std::string::npos) {
      notifications = new DialogMovie();
      notifications->player = player.get();
      return notifications;
    }
    loading = new RecordingMovie();
    return loading;
  }
  flinta::smart_ptr<flinta::Player> player;
  std::vector<std::string> paths;
  DialogMovie* notifications = nullptr;
  RecordingMovie* loading = nullptr;
  bool refuse = false;
};

class CountingFunctor : public AlertFunctor {
 public:
  explicit CountingFunctor(int* count) : count_(count) {}
  void Invoke() override { ++*count_; }

 private:
  int* count_;
};

// The platform's alerts go to a scripted host, which queues them as the game's host does.
class FlashOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override { promo::SetBridgeHost(&host_); }
  void TearDown() override {
    promo::SetBridgeHost(nullptr);
    promo::SetAlertFunctors(nullptr, nullptr, nullptr);
  }
  // The platform alerts queued since the last call, each as its message and its buttons.
  std::vector<std::string> TakeAlerts() {
    std::vector<std::string> alerts;
    int id = 0;
    kovo::host::AlertRequest request;
    while (host_.TakeQueuedAlert(&id, &request)) {
      std::string text = request.message + "|";
      for (size_t i = 0; i < request.buttons.size(); ++i) text += (i > 0 ? "," : "") + request.buttons[i];
      alerts.push_back(text);
      lastAlertId_ = id;
    }
    return alerts;
  }
  // The player presses a button of the last alert taken, as the host reports it to the game.
  void Press(int button) { promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().OnAlertAnswered(lastAlertId_, button); }

  kovo::DataPaths paths_;  // the menus' folder
  kovo::host::ScriptedHost host_{kovo::host::HostSettings{}};
  int lastAlertId_ = 0;
};

TEST_F(FlashOverlayTest, StartsWithTheLoadingScreenAndLoadsItsMoviesOnce) {
  OverlayOpener opener(false);
  FlashOverlay overlay([] { return 0; });
  EXPECT_TRUE(overlay.IsLoadingScreenShown());
  overlay.ShowAlert("Before the movies", "OK", nullptr);
  EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"Before the movies|OK"}) << "an alert before LoadMovies is native";
  overlay.LoadMovies();
  overlay.LoadMovies();
  EXPECT_EQ(opener.paths, (std::vector<std::string>{"data/ui/menus/notifications.fws", "data/ui/menus/loading.fws"}));
  ASSERT_NE(opener.notifications, nullptr);
  ASSERT_NE(opener.loading, nullptr);
  EXPECT_TRUE(FlashMenu::IsLive(overlay.GetNotifications()));
  EXPECT_TRUE(FlashMenu::IsLive(overlay.GetLoading()));
  EXPECT_EQ(opener.notifications->advanced, 1) << "each updated once with 1 ms";
  EXPECT_EQ(opener.loading->advanced, 1);
  overlay.UnloadMovies();
  EXPECT_FALSE(overlay.AreMoviesLoaded());
  EXPECT_EQ(overlay.GetNotifications(), nullptr);
}

TEST_F(FlashOverlayTest, CallsBecomeRootCallsOfTheirMovie) {
  struct Case {
    const char* why;
    void (*call)(FlashOverlay&);
    bool onLoading;
    const char* expected;
  } cases[] = {
      {"hint line", [](FlashOverlay& o) { o.SetLoadingText("Tip"); }, true, "setLoadingText(\"Tip\")"},
      {"progress", [](FlashOverlay& o) { o.SetPercentage(0.25f); }, true, "setPercentage(0.25)"},
      {"busy indicator", [](FlashOverlay& o) { o.ShowLoading("Wait"); }, false, "ShowLoading(\"Wait\")"},
      {"progress of the indicator", [](FlashOverlay& o) { o.UpdateLoading(3, 10, "STR_DL"); }, false,
       "UpdateLoading(3, 10, \"STR_DL\")"},
      {"the same without yielding", [](FlashOverlay& o) { o.UpdateLoadingNoYield(4, 9, "x"); }, false,
       "UpdateLoading(4, 9, \"x\")"},
      {"indicator hidden", [](FlashOverlay& o) { o.HideLoadingMessage(); }, false, "HideLoading()"},
      {"notification", [](FlashOverlay& o) { o.PushNotification("a", nullptr, "c"); }, false,
       "pushNotification(\"a\", \"\", \"c\")"},
      {"loading entered", [](FlashOverlay& o) { o.OnEnterLoading(); }, false, "OnEnterLoading()"},
  };
  for (const Case& c : cases) {
    OverlayOpener opener(false);
    FlashOverlay overlay([] { return 0; });
    overlay.LoadMovies();
    c.call(overlay);
    RecordingMovie* target = c.onLoading ? opener.loading : opener.notifications;
    RecordingMovie* other = c.onLoading ? static_cast<RecordingMovie*>(opener.notifications) : opener.loading;
    EXPECT_EQ(target->Texts(), std::vector<std::string>{c.expected}) << c.why;
    EXPECT_TRUE(other->calls.empty()) << c.why;
  }
}

TEST_F(FlashOverlayTest, CallsThatNeedAMovieDoNothingWithoutOne) {
  OverlayOpener opener(false);
  opener.refuse = true;
  FlashOverlay overlay([] { return 0; });
  overlay.LoadMovies();
  overlay.SetLoadingText("Tip");
  overlay.SetPercentage(0.5f);
  overlay.ShowLoading("Wait");
  overlay.UpdateLoading(1, 2, "x");
  overlay.HideLoadingMessage();
  overlay.PushNotification("a", "b", "c");
  overlay.OnEnterLoading();
  overlay.ShowPurchaseLimit("Limit", 3);
  overlay.Render();
  InputActionEvent event;
  EXPECT_FALSE(overlay.OnInputEvent(event));
  EXPECT_TRUE(TakeAlerts().empty()) << "only dialogs fall back to native alerts";
  overlay.ShowDialog("Retry?", "Retry", "Cancel", nullptr, nullptr);
  EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"Retry?|Retry,Cancel"});
}

TEST_F(FlashOverlayTest, DialogsGoThroughTheDialogClassOrFallBackToNativeAlerts) {
  struct Case {
    const char* why;
    bool withClass;
    int press;
    const char* expectedDialog;
    const char* expectedCall;
    std::vector<int> expectedPresses;  // per functor 1 to 3
  } cases[] = {
      {"one button", true, 1, "GameShowAlert: Saved | OK |  | ", "GameShowAlert(object)", {1, 0, 0}},
      {"two buttons, the second pressed", true, 2, "GameShowDialog: Retry? | Retry | Cancel | ",
       "GameShowDialog(object)", {0, 1, 0}},
      {"three buttons", true, 3, "GameShow3OptionDialog: Which? | A | B | C", "GameShow3OptionDialog(object)",
       {0, 0, 1}},
      {"no class: native", false, 0, "", "", {0, 0, 0}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TakeAlerts();
    OverlayOpener opener(c.withClass);
    FlashOverlay overlay([] { return 0; });
    overlay.LoadMovies();
    opener.notifications->pressButton = c.press;
    int presses[3] = {0, 0, 0};
    CountingFunctor first(&presses[0]), second(&presses[1]), third(&presses[2]);
    const int kind = c.withClass ? static_cast<int>(i) : 1;
    if (kind == 0) overlay.ShowAlert("Saved", "OK", &first);
    if (kind == 1) overlay.ShowDialog("Retry?", "Retry", "Cancel", &first, &second);
    if (kind == 2) overlay.Show3OptionDialog("Which?", "A", "B", "C", &first, &second, &third);
    EXPECT_EQ(std::vector<int>(presses, presses + 3), c.expectedPresses) << c.why;
    if (c.withClass) {
      EXPECT_EQ(opener.notifications->dialogs, std::vector<std::string>{c.expectedDialog}) << c.why;
      EXPECT_EQ(opener.notifications->Texts(), std::vector<std::string>{c.expectedCall}) << c.why;
      EXPECT_TRUE(TakeAlerts().empty()) << c.why;
      ASSERT_EQ(opener.notifications->objectRefCounts.size(), 1u) << c.why;
    } else {
      EXPECT_TRUE(opener.notifications->calls.empty()) << c.why;
      EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"Retry?|Retry,Cancel"}) << c.why;
    }
  }
}

// Without the overlay's movies a dialog is the platform's alert, and its buttons keep their
// actions: RETRY on the no-network message asks again after the threshold while the network is
// away, and the timeout message's RETRY runs the step again.
TEST_F(FlashOverlayTest, RetryOnAPlatformAlertRunsItsAction) {
  FlashOverlay overlay([] { return 0; });
  FlashUIBridge::Set(&overlay);
  bool reachable = false;
  online::ConnectivityWatcher::Links links;
  links.isReachable = [&reachable] { return reachable; };
  online::ConnectivityWatcher watcher(links);
  const std::string noNetwork = std::string(online::GetNoNetworkMessage(0)) + "|" + online::GetRetryLabel(0);
  watcher.Update(online::ConnectivityWatcher::kEarlyThresholdMs);
  ASSERT_EQ(TakeAlerts(), std::vector<std::string>{noNetwork});
  Press(0);
  EXPECT_TRUE(TakeAlerts().empty()) << "nothing at the press";
  watcher.Update(online::ConnectivityWatcher::kEarlyThresholdMs);
  EXPECT_EQ(TakeAlerts(), std::vector<std::string>{noNetwork}) << "still offline: asked again";
  reachable = true;
  Press(0);
  EXPECT_TRUE(TakeAlerts().empty()) << "back online: nothing to ask";

  int retries = 0;
  watcher.OfferRetry([&retries] { ++retries; });
  EXPECT_EQ(TakeAlerts(),
            std::vector<std::string>{std::string(online::GetTimeoutMessage(0)) + "|" + online::GetRetryLabel(0)});
  EXPECT_EQ(retries, 0);
  Press(0);
  EXPECT_EQ(retries, 1);
  // A press of an alert that is no longer the one shown runs nothing.
  Press(0);
  EXPECT_EQ(retries, 1);
  FlashUIBridge::Set(nullptr);
}

// The shell's side of the host's loop: answers go where the game's shell services send them, and
// each frame updates the watcher, as the game's online update does.
class WatchingShell : public kovo::host::HostApplication {
 public:
  static constexpr uint32_t kFrameMs = 33;
  explicit WatchingShell(online::ConnectivityWatcher& watcher) : watcher_(watcher) {}
  void OnEvent(const kovo::host::Event&) override {}
  void OnAlertAnswered(int alertId, int buttonIndex) override { PromoGlue::OnAlertAnswered(alertId, buttonIndex); }
  void OnDisplayLink() override { watcher_.Update(kFrameMs); }

 private:
  online::ConnectivityWatcher& watcher_;
};

// A headless run: the host's loop shows the platform's alerts between frames, and the scripted host
// answers each with its first button at once, as the game's shell hands the answer to the promotion
// layer. Over 30 s offline the no-network message comes back once per threshold (each second in
// the first ten, every ten seconds after), not on every frame after its RETRY.
TEST_F(FlashOverlayTest, AHostAnsweringAtOnceSeesTheNoNetworkMessageOncePerThreshold) {
  FlashOverlay overlay([] { return 0; });
  FlashUIBridge::Set(&overlay);
  online::ConnectivityWatcher::Links links;
  links.isReachable = [] { return false; };
  online::ConnectivityWatcher watcher(links);
  WatchingShell shell(watcher);
  kovo::host::LoopOptions options;
  options.maxFrames = 30000 / WatchingShell::kFrameMs;
  kovo::host::RunHostLoop(host_, shell, options);
  for (const kovo::host::AlertRequest& alert : host_.GetShownAlerts()) {
    EXPECT_EQ(alert.message, online::GetNoNetworkMessage(0));
    ASSERT_EQ(alert.buttons, std::vector<std::string>{online::GetRetryLabel(0)});
  }
  // 1 s offline, then 1 s more after each RETRY until the run is 10 s old, then 10 s each.
  EXPECT_EQ(host_.GetShownAlerts().size(), 11u);
  FlashUIBridge::Set(nullptr);
}

TEST_F(FlashOverlayTest, PurchaseLimitHasTheLanguagesButtonAndTheValue) {
  // The game's language indices run in another order than the device's list the texts follow.
  struct Case {
    int language;
    const char* button;
  } cases[] = {{TextMgr::kSpanish, "Aceptar"},
               {TextMgr::kGerman, "OK"},
               {TextMgr::kJapanese, "OK"},
               {TextMgr::kKorean, "확인"},
               {TextMgr::kChinese, "确认"},
               {TextMgr::kTurkish, "Tamam"},
               {TextMgr::kArabic, "موافق"},
               {TextMgr::kIndonesian, "OK"},
               {TextMgr::kThai, "ตกลง"},
               {TextMgr::kTraditionalChinese, "確定"},
               {TextMgr::kLanguageCount, ""},
               {-1, ""}};
  for (const Case& c : cases) {
    OverlayOpener opener(true);
    const int language = c.language;
    FlashOverlay overlay([language] { return language; });
    overlay.LoadMovies();
    overlay.ShowPurchaseLimit("Too many", 7);
    EXPECT_EQ(opener.notifications->dialogs, std::vector<std::string>{std::string("GameShowIAPLimitation: Too many | ") +
                                                                      c.button + " |  | "})
        << c.language;
    EXPECT_EQ(opener.notifications->Last(), "GameShowIAPLimitation(object, 7)") << c.language;
  }
}

// The inventory's store listener shows the store's purchase limits in the overlay's dialog; other
// failures show nothing there.
TEST_F(FlashOverlayTest, TheInventoryShowsTheStoresPurchaseLimits) {
  struct Case {
    int32_t error;
    std::vector<std::string> dialogs;
  } cases[] = {
      {-45, {"GameShowIAPLimitation: Limit reached | OK |  | "}},
      {-43, {"GameShowIAPLimitation: Limit reached | OK |  | "}},
      {-46, {}},
      {-42, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    OverlayOpener opener(true);
    FlashOverlay overlay([] { return 0; });
    FlashUIBridge::Set(&overlay);
    overlay.LoadMovies();
    profile::PlayerProfile profile;
    online::InventoryPurchaseCredit inventory(profile);
    inventory.OnPurchaseFailed("Limit reached", "com.vexmoor.cash50", c.error, 90);
    EXPECT_EQ(opener.notifications->dialogs, c.dialogs) << c.error;
    if (!c.dialogs.empty()) {
      EXPECT_EQ(opener.notifications->Last(), "GameShowIAPLimitation(object, 90)") << c.error;
    }
    FlashUIBridge::Set(nullptr);
  }
}

// A new loading hint's glyphs are brought to the glyph textures right after the movie has it.
TEST_F(FlashOverlayTest, ALoadingTextRefreshesTheGlyphCacheAfterTheMovieHasIt) {
  OverlayOpener opener(false);
  std::vector<std::string> seenAtRefresh;
  FlashOverlay overlay([] { return 0; }, [&] { seenAtRefresh.push_back(opener.loading->Last()); });
  overlay.SetLoadingText("Before");
  EXPECT_TRUE(seenAtRefresh.empty()) << "no loading movie: nothing";
  overlay.LoadMovies();
  overlay.SetLoadingText("Tip");
  overlay.SetPercentage(0.5f);
  EXPECT_EQ(seenAtRefresh, std::vector<std::string>{"setLoadingText(\"Tip\")"});
}

TEST_F(FlashOverlayTest, InputGoesToNotificationsFirstThenToTheShownLoadingMovie) {
  struct Case {
    const char* why;
    bool notificationsTake;
    bool loadingTakes;
    bool loadingShown;
    bool consumed;
    size_t loadingInputs;
  } cases[] = {
      {"taken by the notifications", true, true, true, true, 0},
      {"passed to the shown loading movie", false, true, true, true, 1},
      {"neither takes it", false, false, true, false, 1},
      {"the hidden loading movie sees nothing", false, true, false, false, 0},
  };
  for (const Case& c : cases) {
    OverlayOpener opener(false);
    FlashOverlay overlay([] { return 0; });
    overlay.LoadMovies();
    opener.notifications->takesInput = c.notificationsTake;
    opener.loading->takesInput = c.loadingTakes;
    if (!c.loadingShown) overlay.HideLoadingScreen();
    TouchSet touches;
    InputActionEvent event;
    event.touches = &touches;
    EXPECT_EQ(overlay.OnInputEvent(event), c.consumed) << c.why;
    EXPECT_EQ(opener.notifications->inputs.size(), 1u) << c.why;
    EXPECT_EQ(opener.loading->inputs.size(), c.loadingInputs) << c.why;
  }
}

TEST_F(FlashOverlayTest, HiddenLoadingMovieIsReleasedAndShowingMakesItAgain) {
  OverlayOpener opener(false);
  FlashOverlay overlay([] { return 0; });
  overlay.LoadMovies();
  EXPECT_TRUE(overlay.AfterStatesUpdate(20));
  EXPECT_EQ(overlay.GetHiddenUpdates(), 0) << "not counted while shown";
  overlay.HideLoadingScreen();
  overlay.Render();
  EXPECT_EQ(opener.loading->rendered, 0) << "the hidden loading screen is not drawn";
  EXPECT_EQ(opener.notifications->rendered, 1);
  overlay.AfterStatesUpdate(20);
  overlay.AfterStatesUpdate(20);
  EXPECT_NE(overlay.GetLoading(), nullptr) << "kept over the first two hidden updates";
  overlay.AfterStatesUpdate(20);
  EXPECT_EQ(overlay.GetLoading(), nullptr) << "released on the third";
  overlay.ShowLoadingScreen();
  ASSERT_NE(overlay.GetLoading(), nullptr) << "showing makes it again";
  EXPECT_EQ(opener.paths.size(), 3u);
  overlay.ShowLoadingScreen();
  EXPECT_EQ(opener.paths.size(), 3u) << "a shown one is not made twice";
  overlay.HideLoadingScreen();
  overlay.AfterStatesUpdate(20);
  EXPECT_EQ(overlay.GetLoading(), nullptr) << "after the second hide, released at the next update";
}

TEST_F(FlashOverlayTest, TheGaragesHostGoesToTheOverlayAndTheMainMenu) {
  OverlayOpener opener(true);
  FlashOverlay overlay([] { return 0; });
  overlay.LoadMovies();
  FlashUIBridge::Set(&overlay);
  {
    MenuGarageHost host;
    host.ShowLoading(kovo::String("STR_DOWNLOADING"));
    host.ShowProgress(3, 10, "STR_CAR");
    host.HideLoading();
    opener.notifications->pressButton = 2;
    int presses[2] = {0, 0};
    host.ShowNativeDialog(kovo::String("No connection"), kovo::String("Retry"), kovo::String("Cancel"),
                          new CountingFunctor(&presses[0]), new CountingFunctor(&presses[1]));
    host.ShowNativeAlert(kovo::String("Done"), kovo::String("OK"), new CountingFunctor(&presses[0]));
    EXPECT_EQ(opener.notifications->Texts(),
              (std::vector<std::string>{"ShowLoading(\"STR_DOWNLOADING\")", "UpdateLoading(3, 10, \"STR_CAR\")",
                                        "HideLoading()", "GameShowDialog(object)", "GameShowAlert(object)"}));
    EXPECT_EQ(opener.notifications->dialogs,
              (std::vector<std::string>{"GameShowDialog: No connection | Retry | Cancel | ", "GameShowAlert: Done | OK |  | "}));
    EXPECT_EQ(presses[1], 1) << "the dialog's second button ran the cancel answer";
    EXPECT_EQ(host.GetKeptAnswerCount(), 3u) << "the host keeps the answers it was given";

    GS_MainMenu menu;
    host.SetGarageMoviePlaying(false);
    EXPECT_FALSE(menu.IsGarageMoviePlaying()) << "the camera movie switch reaches the main menu";
    host.SetUIFullScreenMode(true);
    EXPECT_TRUE(menu.IsUIFullScreenMode());
    host.SetUIFullScreenMode(false);
    EXPECT_FALSE(menu.IsUIFullScreenMode());
    host.SetGarageMovieKey(35000);  // no movie: nothing to move
  }
  FlashUIBridge::Set(nullptr);
}

// Opens every movie as a menu's movie from the test's folder, by its file part.
class FolderMenuOpener : public flinta::MovieOpener {
 public:
  explicit FolderMenuOpener(const flinta::testing::TempFolder& folder) : folder_(folder) {
    flinta::setMovieOpener(this);
  }
  ~FolderMenuOpener() override { flinta::setMovieOpener(nullptr); }
  flinta::Vistelle* open(const char* path) override {
    const std::string name(path);
    return OpenFlashMenuMovie((folder_ / name.substr(name.rfind('/') + 1)).c_str());
  }

 private:
  const flinta::testing::TempFolder& folder_;
};

class MainMenuMovieTest : public menu_test::MenuTest {
 protected:
  FolderMenuOpener folderOpener_{folder};
};

// The garage's purchase hides the main menu movie's root (shown and enabled off) and tells it by
// an event on the root; without a main menu nothing is reached.
TEST_F(MainMenuMovieTest, TheGaragesPurchaseSwitchesAndTellsTheMenuRoot) {
  MenuGarageHost host;
  host.SetMenuVisible(false);
  host.DispatchMenuEvent("enterBuyCarAnimation");
  WriteMovie("Main.fws", {{"btn_race", 1, 0, 0}});
  GS_MainMenu menu;
  while (!menu.IsUiLoaded()) menu.LoadUiStep();
  ASSERT_NE(menu.GetFlashMenu()->GetController(), nullptr);
  FlashElementHandle root(menu.GetFlashMenu()->GetController()->getRoot());
  ASSERT_TRUE(root.IsValid());
  menu_test::EventRecorder heard;
  root.AddEventListener(flinta::String("enterBuyCarAnimation"), heard.Callback());
  root.AddEventListener(flinta::String("exitBuyCarAnimation"), heard.Callback());

  host.SetMenuVisible(false);
  host.DispatchMenuEvent("enterBuyCarAnimation");
  EXPECT_FALSE(root.Get().getCharacter()->isVisible());
  EXPECT_FALSE(root.Get().isEnabled());
  host.SetMenuVisible(true);
  host.DispatchMenuEvent("exitBuyCarAnimation");
  EXPECT_TRUE(root.Get().getCharacter()->isVisible());
  EXPECT_TRUE(root.Get().isEnabled());
  host.DispatchMenuEvent(nullptr);
  EXPECT_EQ(heard.heard, (std::vector<std::string>{"enterBuyCarAnimation", "exitBuyCarAnimation"}));
}

// The tutorials' rating offer is a root call of the installed overlay's notifications movie; with
// another bridge, or none of its movies, nothing is called.
TEST_F(FlashOverlayTest, TheTutorialsRatingOfferGoesToTheNotificationsMovie) {
  OverlayOpener opener(false);
  FlashOverlay overlay([] { return 0; });
  GameTutorialLinks links;
  FlashUIBridge::Set(&overlay);
  links.ShowRateThisGame();  // the movies are not loaded yet
  overlay.LoadMovies();
  links.ShowRateThisGame();
  FlashUIBridge::Set(nullptr);
  links.ShowRateThisGame();
  EXPECT_EQ(opener.notifications->Texts(), std::vector<std::string>{"ShowRateThisGame()"});
  EXPECT_TRUE(opener.loading->Texts().empty());
}

TEST(OnlineDialogTest, PressRunsThatButtonsFunctorOnly) {
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  RegisterNativePackages(player.get(), [&player](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
  OnlineDialog* dialog = NewOnlineDialog(player.get());
  ASSERT_NE(dialog, nullptr);
  int first = 0, second = 0;
  CountingFunctor a(&first), b(&second);
  dialog->SetMessage("m");
  dialog->SetButton(0, "A", &a);
  dialog->SetButton(1, "B", &b);
  EXPECT_TRUE(dialog->Press(2));
  EXPECT_FALSE(dialog->Press(3)) << "a button without functor";
  EXPECT_FALSE(dialog->Press(0));
  EXPECT_FALSE(dialog->Press(4));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  flinta::ASValue member;
  EXPECT_TRUE(dialog->getMember(flinta::StringI("button2"), &member));
  EXPECT_STREQ(member.toCStr(), "B");
  dialog->dropRef();
  EXPECT_EQ(NewOnlineDialog(nullptr), nullptr);
}

}  // namespace
}  // namespace kovo::states
