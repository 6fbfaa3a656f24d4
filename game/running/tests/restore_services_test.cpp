// The restores' question and alert in the running game: the native dialog of the installed UI
// bridge with the device language's "OK" and "Ignore", each question answered once by its first
// press, a new question answering the open one as "Ignore"; and the profile's native alerts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/writers/text_table_writer.h"
#include "engine/ext/text_mgr.h"

#include "game/app/alert_functor.h"
#include "game/app/flash_ui_bridge.h"
#include "game/running/game_restore_services.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "promo/alerts.h"
#include "promo/bridge.h"
#include "host/scripted_host.h"

namespace kovo::profile {
namespace {

// The UI's dialogs as the player sees them, with their buttons kept for the test to press.
class RecordedBridge : public NativeUIBridge {
 public:
  RecordedBridge() { FlashUIBridge::Set(this); }
  ~RecordedBridge() override { FlashUIBridge::Set(nullptr); }
  void ShowAlert(const std::string& message, const std::string& button, AlertFunctor* functor) override {
    shown.push_back("alert " + message + " [" + button + "]");
    first = functor;
    second = nullptr;
  }
  void ShowDialog(const std::string& message, const std::string& button1, const std::string& button2,
                  AlertFunctor* functor1, AlertFunctor* functor2) override {
    shown.push_back("dialog " + message + " [" + button1 + "|" + button2 + "]");
    first = functor1;
    second = functor2;
  }
  std::vector<std::string> shown;
  AlertFunctor* first = nullptr;
  AlertFunctor* second = nullptr;
};

// The car's name in the question is the text manager's text without markup, its quotes escaped;
// an id without a text comes back as it is.
TEST(GameRestoreServicesTest, TheCarNameIsTheEscapedText) {
  char pattern[] = "/tmp/kovo_restore_texts_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  for (int32_t language = 0; language < kovo::TextMgr::kLanguageCount; ++language) {
    kovo::testing::WriteTextTable(folder / (std::string("texts_") + kovo::TextMgr::CodeOf(language)),
                                  kovo::testing::TextTableBytes({{"STR_CAR_B", "<b>The</b> \"Vex\" <i>GT</i>"}}));
  }
  {
    kovo::TextMgr texts;
    ASSERT_NE(texts.SetTextSource(kovo::String(folder.c_str()), kovo::String("*")), nullptr);
    ASSERT_TRUE(texts.SetLanguage(kovo::TextMgr::kEnglish));
    GameRestoreServices services;
    EXPECT_EQ(services.GetEscapedText("STR_CAR_B"), "The \\\"Vex\\\" GT");
    EXPECT_EQ(services.GetEscapedText("STR_CAR_NONE"), "STR_CAR_NONE");
  }
  std::filesystem::remove_all(folder);
}

TEST(GameRestoreServicesTest, TheQuestionIsTheNativeDialogAnsweredOnce) {
  RecordedBridge bridge;
  GameRestoreServices services;
  std::vector<std::string> answers;
  const auto record = [&answers](const char* name) {
    return [&answers, name](bool accepted) { answers.push_back(std::string(name) + (accepted ? " OK" : " Ignore")); };
  };
  services.AskRestore("Restore 900 coins?", record("first"));
  ASSERT_EQ(bridge.shown, std::vector<std::string>{"dialog Restore 900 coins? [OK|Ignore]"});
  ASSERT_NE(bridge.first, nullptr);
  ASSERT_NE(bridge.second, nullptr);
  bridge.first->Invoke();
  bridge.first->Invoke();
  bridge.second->Invoke();
  EXPECT_EQ(answers, std::vector<std::string>{"first OK"}) << "the first press answers, later ones nothing";

  services.AskRestore("Again?", record("second"));
  services.AskRestore("Once more?", record("third"));
  EXPECT_EQ(answers, (std::vector<std::string>{"first OK", "second Ignore"})) << "the open question is ignored";
  bridge.second->Invoke();
  EXPECT_EQ(answers.back(), "third Ignore");

  services.ShowAlert("Restored");
  EXPECT_EQ(bridge.shown.back(), "alert Restored [OK]");
  EXPECT_EQ(services.GetText("STR_MANDATORY_SAVE"), "STR_MANDATORY_SAVE") << "no text manager: the id";
  int restored = 0;
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  services.OnRestored();
  services.SetRestoredHook([&restored] { ++restored; });
  services.OnRestored();
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(sink.Of(35076).size(), 2u) << "each applied restore changes the progression";
}

// The profile's alerts are native alerts: the incompatible profile's has the one button
// "Restart", whose press is handled (here, without the online manager, nothing restarts); any
// other has the device language's "OK".
TEST(ProfileAlertsTest, TheIncompatibleProfilesAlertOffersTheRestart) {
  kovo::host::ScriptedHost host{kovo::host::HostSettings()};
  promo::SetBridgeHost(&host);
  ShowProfileAlert(PlayerProfile::kIncompatibleAlert);
  int id = 0;
  kovo::host::AlertRequest shown;
  ASSERT_TRUE(host.TakeQueuedAlert(&id, &shown));
  EXPECT_EQ(shown.message, PlayerProfile::kIncompatibleAlert);
  EXPECT_EQ(shown.buttons, std::vector<std::string>{"Restart"});
  EXPECT_TRUE(promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().OnAlertAnswered(id, 0));
  ShowProfileAlert(PlayerProfile::kNewerVersionAlert);
  ASSERT_TRUE(host.TakeQueuedAlert(&id, &shown));
  EXPECT_EQ(shown.message, PlayerProfile::kNewerVersionAlert);
  EXPECT_EQ(shown.buttons, std::vector<std::string>{"OK"});
  promo::SetBridgeHost(nullptr);
}

}  // namespace
}  // namespace kovo::profile
