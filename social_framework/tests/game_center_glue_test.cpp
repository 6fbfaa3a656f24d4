/*
 * Runs the Game Center glue against a scripted GameKit, from GCHelper and the static callbacks up
 * to the SNSManager bridge and the framework's start-up. A test scripts the kit with sign-ins,
 * failures or held calls, calls the glue, and then lets the kit's answers come back through the
 * main thread queue before it checks them. The helper, that queue and the secure storage manager
 * outlive a single test, so the fixture sets them up anew and takes them down in a fixed order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zksociallib_development/game_center_platform.h"
#include "social_framework/framework.h"
#include "social_framework/game_center_helper.h"
#include "social_framework/network_posts.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"
#include "host/game_kit.h"
#include "host/host_loop.h"
#include "host/scripted_host.h"
#include "host/keychain.h"
#include "host/main_queue.h"

namespace socialframework {
namespace {

using kovo::host::GameKitError;
using kovo::host::ScriptedGameKit;

constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;

class GameCenterGlue : public testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    kovo::host::SetMainThreadToCurrent();
    UseGameKit(false);
    ostrum::SecureStorageManager::GetInstance()->Attach(&m_keychain, &m_host->GetScriptedUserDefaults());
  }
  // The order matters. Settle needs the kit, so it runs while the kit exists, and the later drain
  // takes what the shutdown may still have queued. The host lets go of the kit before the kit is
  // destroyed. The storage manager is a singleton and m_keychain dies with the fixture, so it is
  // detached last.
  void TearDown() override {
    Settle();
    Framework::Shutdown();
    FrameworkHost::TearDown();
    kovo::host::DrainMainThreadQueue();
    GCHelper::resetForTests();
    m_host->SetGameKit(nullptr);
    m_gameKit.reset();
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
  }
  // Call this before scripting anything: a replacement kit knows nothing of the sign-ins, failures
  // and holds given to the one before it.
  void UseGameKit(bool ownThread) {
    m_gameKit = std::make_unique<ScriptedGameKit>(ownThread);
    m_host->SetGameKit(m_gameKit.get());
  }
  // A drained block can start new kit work, and that work can queue new blocks, so both steps
  // repeat until a drain runs nothing. One pass could leave an answer undelivered.
  void Settle() {
    do {
      m_gameKit->WaitIdle();
    } while (kovo::host::DrainMainThreadQueue() > 0);
  }

  std::unique_ptr<ScriptedGameKit> m_gameKit;
  kovo::host::ScriptedKeychain m_keychain;
};

TEST_F(GameCenterGlue, DidLocalPlayerChange) {
  struct Step {
    const char* signedInAs;  // null: signed out
    bool changed;
  };
  struct Case {
    const char* why;
    std::vector<Step> steps;
  } cases[] = {
      {"the same player twice: yes, then no", {{"p1", true}, {"p1", false}}},
      {"signed out after a stored id: yes once, then no", {{"p1", true}, {nullptr, true}, {nullptr, false}}},
      {"another player: yes", {{"p1", true}, {"p2", true}}},
      {"never signed in: no", {{nullptr, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The helper is fetched after the reset, so a case starts with no remembered player. The kit's
    // sign-in does carry over: the last case begins with p2 still signed in and signs out
    // explicitly.
    GCHelper::resetForTests();
    GCHelper* helper = GCHelper::sharedInstance();
    for (const Step& step : c.steps) {
      if (step.signedInAs != nullptr) m_gameKit->SignIn(step.signedInAs, "A");
      else m_gameKit->SignOut();
      // Asking also records the answer. With p1 stored, the first question after signing out gives
      // yes and the second gives no, so the method must not be called twice for one decision.
      EXPECT_EQ(helper->didLocalPlayerChange(), step.changed);
    }
  }
}

class QuietApplication : public kovo::host::HostApplication {
 public:
  void OnEvent(const kovo::host::Event&) override {}
  void OnAlertAnswered(int, int) override {}
  void OnDisplayLink() override {}
};

// The run loop tells the helper when the application resigns active (as the phone's notification
// centre does): a sign-in counts as under way. A helper that went hears nothing.
TEST_F(GameCenterGlue, ResigningActiveCountsAsASignInUnderWay) {
  const auto runWithResign = [] {
    kovo::host::ScriptedHost host(kovo::host::HostSettings{});
    QuietApplication application;
    kovo::host::Event resign;
    resign.type = kovo::host::EventType::ResignActive;
    host.QueueEventAt(0, resign);
    kovo::host::LoopOptions options;
    // Bounds the loop, which has no other reason to end here. The event queued at 0 falls within
    // these two frames.
    options.maxFrames = 2;
    kovo::host::RunHostLoop(host, application, options);
  };
  GCHelper* helper = GCHelper::sharedInstance();
  ASSERT_FALSE(helper->isLoggingIn());
  runWithResign();
  EXPECT_TRUE(helper->isLoggingIn());
  GCHelper::resetForTests();
  runWithResign();
  // sharedInstance comes after the second run on purpose. Called before it, it would create a new
  // helper that could hear the event.
  EXPECT_FALSE(GCHelper::sharedInstance()->isLoggingIn());
  kovo::host::SetMainThreadToCurrent();
}

TEST_F(GameCenterGlue, ASecondScreenIsRefusedWithItsText) {
  testing::CapturedLines lines;
  m_gameKit->SignIn("p1", "A");
  GCHelper* helper = GCHelper::sharedInstance();
  // The handlers add different amounts, so the sum tells which ones ran: 1 is the first alone, 10
  // the refused one alone, 11 both.
  int dismissed = 0;
  helper->showAchievementsViewWithDismissedHandler([&] { ++dismissed; });
  helper->showLeaderboardsViewWithDismissedHandler([&] { dismissed += 10; });
  const std::vector<std::string> all = lines.All();
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "GCHelper::showLeaderboardsViewWithDismissedHandler ERROR: view controller is already displayed, "
                      "you cannot display again.\n"),
            all.end());
  helper->gameCenterViewControllerDidFinish();
  kovo::host::DrainMainThreadQueue();
  EXPECT_EQ(dismissed, 1);
  const std::vector<std::string> calls = m_gameKit->GetCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "PresentScreen 1 0 "), 1);
}

// The starting values differ from the ones the test expects, so a field the callback leaves
// unwritten is noticed. The pointer made from 1 is there to be compared with null and must not be
// dereferenced.
struct AvatarAnswer {
  int calls = 0;
  bool success = true;
  std::string player;
  const uint8_t* png = reinterpret_cast<const uint8_t*>(1);
  int32_t length = 0;
};

TEST_F(GameCenterGlue, AnAvatarWithoutPngBytes) {
  m_gameKit->SetPlayers({{"f1", "Fay", true}});
  m_gameKit->SetPhoto("f1", std::string());
  AvatarAnswer answer;
  GameCenterHelper::GetPlayerAvatar(
      "f1",
      [](bool success, std::string player, const uint8_t* png, int32_t length, void* data) {
        auto* a = static_cast<AvatarAnswer*>(data);
        ++a->calls;
        a->success = success;
        a->player = player;
        a->png = png;
        a->length = length;
      },
      &answer);
  Settle();
  EXPECT_EQ(answer.calls, 1);
  EXPECT_FALSE(answer.success);
  EXPECT_EQ(answer.player, "f1");
  EXPECT_EQ(answer.png, nullptr);
  // An empty photo is reported as a failure, with length -1 and a null pointer, not as a success
  // of length 0.
  EXPECT_EQ(answer.length, -1);
}

TEST_F(GameCenterGlue, AFailedScoreSubmissionLogsTheTextNamingSubmitScore) {
  testing::CapturedLines lines;
  m_gameKit->FailNext("ReportScore", GameKitError{"GKErrorDomain", 3, "No network.", ""});
  // -1 means not answered yet, which keeps a callback that never came apart from a reported
  // failure, 0.
  int result = -1;
  GameCenterCallback::submitScore(
      "lb1", 5, [](bool success, void* data) { *static_cast<int*>(data) = success ? 1 : 0; }, &result);
  Settle();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lines.All(), std::vector<std::string>{
                             "GameCenterCallback::submitScore(std::string, int64_t, ScoreSubmittedCallback, void*) "
                             "(An error occurred while submitting score. (No network.))\n"});
}

// The data pointer given at registration must be the vector of pairs, because the cast is
// unchecked.
int32_t RecordScoreEvent(void* data, int32_t success, int32_t network) {
  static_cast<std::vector<std::pair<int32_t, int32_t>>*>(data)->emplace_back(success, network);
  return 0;
}

TEST_F(GameCenterGlue, TheBridgesScoreEventForGameCenter) {
  MakeNetworks({{"GameCenter", kGameCenter}, {"Facebook", sociallib::CLIENT_SNS_FACEBOOK}});
  SNSManager bridge;
  std::vector<std::pair<int32_t, int32_t>> events;
  for (const int32_t network : {kGameCenter, int32_t(sociallib::CLIENT_SNS_FACEBOOK)}) {
    bridge.RegisterEventListener(SNS_POST_SCORE, network, &RecordScoreEvent, &events);
  }
  bridge.PostScore(kGameCenter, -1, "lb1");
  Settle();
  m_gameKit->FailNext("ReportScore", GameKitError{"GKErrorDomain", 3, "No network.", ""});
  bridge.PostScore(kGameCenter, 7, "lb1");
  Settle();
  // No Settle follows: the Facebook failure has to be recorded during the call itself, as the
  // third event.
  bridge.PostScore(sociallib::CLIENT_SNS_FACEBOOK, 7, "lb1");
  EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{1, kGameCenter}, {0, kGameCenter}, {0, 4}}));
  ASSERT_FALSE(m_gameKit->GetReportedScores().empty());
  EXPECT_EQ(m_gameKit->GetReportedScores().front().first.value, -1);
}

TEST_F(GameCenterGlue, StartUpWaitsForGameCentersFirstLoginResult) {
  UseGameKit(true);
  m_gameKit->SignIn("p1", "Ann");
  // Held after UseGameKit and before Initialize, so the start-up's login reaches the new kit and
  // gets no answer until it is released.
  m_gameKit->Hold("Authenticate");
  sns = MakeInterface({"GameCenter"}, false);
  Framework::Initialize(Identity(), true, "");
  Framework::OnClientInitialized(true);
  for (int i = 0; i < 20; ++i) {
    Framework::Update(33);
    Settle();
  }
  EXPECT_NE(Framework::GetState(), Framework::kStateReady) << "no login result yet";
  m_gameKit->ReleaseHeld("Authenticate");
  // The bound turns a start-up that never becomes ready into a failed check instead of a hanging
  // test.
  for (int i = 0; i < 50 && Framework::GetState() != Framework::kStateReady; ++i) {
    Framework::Update(33);
    Settle();
  }
  EXPECT_EQ(Framework::GetState(), Framework::kStateReady);
  EXPECT_EQ(Framework::GetReadyList(), (std::vector<int32_t>{0, kGameCenter}));
  UserSNS* player = UserManager::GetInstance()->GetPlayerSNS(kGameCenter);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGED_IN);
}

TEST_F(GameCenterGlue, TheGameCenterPlayersScoreIsSavedThroughTheBridge) {
  UseGameKit(true);
  m_gameKit->SignIn("p1", "Ann");
  sns = MakeInterface({"GameCenter"}, false);
  Framework::Initialize(Identity(), true, "");
  Framework::OnClientInitialized(true);
  for (int i = 0; i < 100 && Framework::GetState() != Framework::kStateReady; ++i) {
    Framework::Update(33);
    Settle();
  }
  ASSERT_EQ(Framework::GetState(), Framework::kStateReady);
  ScoreSNS* score = UserManager::GetInstance()->GetPlayerSNS(kGameCenter)->GetScore();
  ASSERT_NE(score, nullptr);
  // Saves until the score's save ended, bounded.
  const auto save = [&] {
    // Save answers at once, without saving, when nothing is unsaved. The second call below changes
    // no value, so without this mark its scripted failure would never be met.
    score->MarkUnsaved();
    score->Save();
    for (int i = 0; i < 100 && score->GetSaveStatus().status == Storable::SAVING; ++i) {
      Settle();
      Framework::Update(33);
    }
    // If the save never ends, this returns SAVING after 100 rounds and the caller's comparison
    // fails.
    return score->GetSaveStatus().status;
  };
  score->SetScore(-42);
  score->SetCategory("lb.laps");
  EXPECT_EQ(save(), Storable::UPDATED);
  ASSERT_FALSE(m_gameKit->GetReportedScores().empty());
  EXPECT_EQ(m_gameKit->GetReportedScores().back().first.value, -42);
  EXPECT_EQ(m_gameKit->GetReportedScores().back().first.category, "lb.laps");
  m_gameKit->FailNext("ReportScore", GameKitError{"GKErrorDomain", 3, "No network.", ""});
  EXPECT_EQ(save(), Storable::SAVE_ERROR);
}

}  // namespace
}  // namespace socialframework
