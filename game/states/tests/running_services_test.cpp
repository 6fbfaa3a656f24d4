// The running game's state services reach the real neighbours: the promotion layer's welcome
// screen, shown by the menus and holding the race, and the player profile's tutorial progress.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/cars/car_sound_set.h"
#include "game/profile/player_profile.h"
#include "game/race/race_car_sounds.h"
#include "game/states/gs_gameplay.h"
#include "game/states/menu_services.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "promo/promo_frame.h"
#include "promo/promo_settings.h"
#include "promo/welcome_screen.h"

namespace {

using kovo::states::RunningGameplayServices;
using kovo::states::RunningMenuServices;

// The device's web view: the page never arrives, so the screen stays up until it is quit.
class SilentWebView : public kovo::host::WebView {
 public:
  void LoadRequest(const kovo::host::WebRequest& request) override { (void)request; }
  void LoadFileUrl(const std::string& path) override { (void)path; }
  void StopLoading() override {}
  std::string EvaluateScript(const std::string& script) override {
    (void)script;
    return std::string();
  }
};

TEST(RunningStateServices, TheWelcomeScreenTheSplashShowsIsWhatTheRaceWaitsOn) {
  promo::PromoSettings settings;
  settings.serverBase = "http://127.0.0.1:9";
  settings.linkKey = "K3yT35t!";
  promo::SetPromoSettings(settings);
  promo::SetWebViewFactory([] { return std::make_unique<SilentWebView>(); });

  RunningGameplayServices gameplay;
  RunningMenuServices menus;
  EXPECT_FALSE(gameplay.IsWelcomeScreenShown());
  menus.ShowWelcomeScreen();
  EXPECT_TRUE(gameplay.IsWelcomeScreenShown());
  promo::WelcomeScreen::sharedWelcomeScreen().quitWelcomeScreen();
  EXPECT_FALSE(gameplay.IsWelcomeScreenShown());

  // Without the link key no page can be asked for: nothing shows and nothing waits.
  settings.linkKey.clear();
  promo::SetPromoSettings(settings);
  menus.ShowWelcomeScreen();
  EXPECT_FALSE(gameplay.IsWelcomeScreenShown());
  promo::SetWebViewFactory(nullptr);
}

// The splash's welcome screen arms the tracking's report of its visit: the update that finds the
// page on screen reports it once; a page the splash did not show is not reported.
TEST(RunningStateServices, TheWelcomeScreenTheSplashShowsIsReportedAsAVisit) {
  constexpr int32_t kVisitScreenEvent = 51909;
  constexpr int32_t kWelcomeScreenId = 111828;
  kovo::tracking::test::ProcessTracking& tracking = kovo::tracking::test::ProcessTracking::Install();
  kovo::tracking::GameTrackingManager& manager = kovo::tracking::GameTrackingManager::GetInstance();
  manager.Reset();
  tracking.data.welcomeOnScreen = true;
  manager.Update();
  EXPECT_TRUE(tracking.sink.Of(kVisitScreenEvent).empty()) << "not armed";
  RunningMenuServices menus;
  menus.ShowWelcomeScreen();
  manager.Update();
  manager.Update();
  ASSERT_EQ(tracking.sink.Of(kVisitScreenEvent).size(), 1u);
  EXPECT_EQ(tracking.sink.Of(kVisitScreenEvent)[0].at(2), "i:" + std::to_string(kWelcomeScreenId));
  EXPECT_TRUE(manager.IsWelcomeScreenReported());
  promo::WelcomeScreen::sharedWelcomeScreen().quitWelcomeScreen();
  manager.Reset();
  tracking.data = kovo::tracking::test::FakeGameData();
}

TEST(RunningStateServices, TheOutroRevealWaitsForTheFirstTutorialStepOfTheProfile) {
  RunningGameplayServices gameplay;
  EXPECT_FALSE(gameplay.IsTutorialStepDone()) << "no profile";
  kovo::profile::PlayerProfile profile;
  EXPECT_FALSE(gameplay.IsTutorialStepDone()) << "a new player";
  profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_2"));
  EXPECT_FALSE(gameplay.IsTutorialStepDone()) << "another tutorial";
  profile.GetQuestProgress().IncrementCounter(kovo::String(RunningGameplayServices::kFirstTutorialStep));
  EXPECT_TRUE(gameplay.IsTutorialStepDone());
}

// The pause state's quit stops the engines on the group the race's cars play them on: the level's
// name for it, or the key itself when the level names none.
TEST(RunningStateServices, TheMenusEngineGroupIsTheOneTheCarsPlayOn) {
  RunningMenuServices menus;
  RaceCarSoundPlayer player;
  kovo::cars::CarSoundPlayer::Set(&player);
  EXPECT_STREQ(menus.GetEngineGroup(), "k_SND_MainEngineGroup");
  kovo::cars::CarSoundPlayer::Set(nullptr);
}

}  // namespace
