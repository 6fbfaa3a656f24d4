// The main player's login, links, imports and removals against the online client and its
// loopback services; every flow's requests read back from the services' logs.

#include "social_framework/tests/online/main_player_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace socialframework {
namespace {

// Candidates are a stack: with the device added first and Facebook second, Login takes Facebook
// and leaves {device} for a later login.
TEST_F(MainPlayer, LogsInWithTheLastCandidateFirstAndKeepsTheDeviceForLast) {
  Script({CredentialsAnswer({"facebook:fb1"})});
  player->AddCandidate(device);
  player->AddCandidate(facebook);
  player->Login(0);
  // Login returns before any answer came; the outcome needs frames, which RunUntilEvents runs.
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGING_IN);
  RunUntilEvents(1);
  // Read as event 0 (logged in), success 1, then the credential that logged in. The fourth value
  // carries the error code in the failing tests below.
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 1, "facebook:fb1", 0, 0, false, {}}}));
  EXPECT_EQ(player->GetLoginUser(), facebook);
  EXPECT_EQ(player->GetCandidates(), std::vector<UserSNS*>{device});
  EXPECT_EQ(player->GetCredentialList(), std::vector<std::string>{"facebook:fb1"});
  EXPECT_EQ(player->GetAccountId(), "acc-1");
  EXPECT_EQ(player->GetUserName(), "fb1");
  const std::vector<std::string> requests = Requests();
  ASSERT_FALSE(requests.empty());
  // The first and the last request are pinned, whatever lies between them: authorize starts the
  // login, and reading the account ends it.
  EXPECT_EQ(requests.front(), "POST /authorize");
  EXPECT_EQ(requests.back(), "GET /users/me");
  const Json::Value first = OnlineService::Get().AuthLog()[0];
  // The body is form-encoded, so the colon of "facebook:fb1" arrives as %3A.
  EXPECT_NE(first["body"].asString().find("username=facebook%3Afb1"), std::string::npos) << first["body"].asString();

  // Logged in with a network credential: Login answers at once, nothing is asked.
  const size_t before = Requests().size();
  player->Login(0);
  EXPECT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events.back().success, 1);
  // A few frames give a request that was wrongly queued the chance to show up before the count is
  // compared.
  Frames(3);
  EXPECT_EQ(Requests().size(), before);
}

// Without a login the link mode decides. Relink is refused with code -1, while the error mode
// succeeds and puts the network among the candidates for the next login. Both answers come inside
// the call, with no frame run.
TEST_F(MainPlayer, LinksWhileLoggedOutWithoutTheServer) {
  player->LinkCredential(gameCenter, UserMaravel::kLinkRelink);
  EXPECT_EQ(log.events, (std::vector<Received>{{4, 0, "gamecenter:gc1", -1, 0, false, {}}})) << "at once";
  EXPECT_EQ(player->GetPendingLink(), nullptr);
  player->LinkCredential(gameCenter, UserMaravel::kLinkError);
  EXPECT_EQ(log.events.back(), (Received{4, 1, "gamecenter:gc1", 0, 0, false, {}}));
  EXPECT_EQ(player->GetCandidates(), std::vector<UserSNS*>{gameCenter});
  EXPECT_TRUE(Requests().empty());
}

// The account read at login already lists "gamecenter:gc1", so the link is confirmed from the
// player's own list, inside the call and without a request to either service.
TEST_F(MainPlayer, ALinkAlreadyInTheListAsksNothing) {
  Script({CredentialsAnswer({"facebook:fb1", "gamecenter:gc1"})});
  player->AddCandidate(facebook);
  player->Login(0);
  RunUntilEvents(1);
  log.events.clear();
  const size_t before = Requests().size();
  player->LinkCredential(gameCenter, UserMaravel::kLinkError);
  EXPECT_EQ(log.events, (std::vector<Received>{{4, 1, "gamecenter:gc1", 0, 0, false, {}}}));
  Frames(3);
  EXPECT_EQ(Requests().size(), before);
  EXPECT_TRUE(SocialRequests().empty());
}

// The server's 409 reaches the event as its code. The player keeps the network user among the
// linked ones and notes it in the refused links as well.
TEST_F(MainPlayer, ARefusedLinkKeepsTheAccount) {
  LogInWithFacebook();
  Script({R"({"path":"/users/me/credentials","status":409,"body":"exists"})"});
  player->LinkCredential(gameCenter, UserMaravel::kLinkError);
  RunUntilEvents(1);
  EXPECT_EQ(log.events, (std::vector<Received>{{4, 0, "gamecenter:gc1", 409, 0, false, {}}}));
  EXPECT_EQ(player->GetRefusedLinks(), std::vector<UserSNS*>{gameCenter});
  EXPECT_TRUE(player->IsLoggedInTo(kGameCenter)) << "kept in the linked users";
  // The link is the last request logged: after a refusal the account is not read again.
  const Json::Value link = OnlineService::Get().AuthLog()[OnlineService::Get().AuthLog().size() - 1];
  EXPECT_EQ(link["path"].asString(), "/users/me/credentials");
  EXPECT_NE(link["body"].asString().find("if_exists=error"), std::string::npos) << link["body"].asString();
}

// Each case logs in with the device, links Facebook and lets the two imports run. A 409 on the
// friends import means they are there already and does not count as a failure; a 500 does. The
// profile import succeeds in both cases.
TEST_F(MainPlayer, ALinkedFacebookAccountImportsItsProfileAndFriends) {
  struct Case {
    const char* why;
    int friendsStatus;
    bool friendsFailed;
  };
  for (const Case& c : {Case{"friends already imported", 409, false}, Case{"friends failed", 500, true}}) {
    // Both cases share one fixture, so logs and events of the first are cleared before the second
    // compares exact lists.
    OnlineService::Get().ClearAuth();
    OnlineService::Get().ClearServices();
    log.events.clear();
    // Logged in with the device, then Facebook linked with relink.
    Script({CredentialsAnswer({DeviceCredentialText()}), R"({"path":"/users/me/credentials","status":200,"body":"{}"})",
            CredentialsAnswer({DeviceCredentialText(), "facebook:fb1"})});
    OnlineService::Get().SetServiceAnswers("[{\"path\":\"/maravel/accounts/me/import/friends\",\"status\":" +
                                           std::to_string(c.friendsStatus) + ",\"body\":\"no\"}]");
    player->AddCandidate(device);
    player->Login(0);
    RunUntilEvents(1);
    ASSERT_EQ(player->GetLoginStatus(), User::LOGGED_IN) << c.why;
    player->LinkCredential(facebook, UserMaravel::kLinkRelink);
    RunUntilEvents(2);
    // The link's event does not wait for the imports, so their two counters are watched until both
    // are back at zero.
    RunUntil([&] { return player->GetFriendsImportsInProgress() == 0 && player->GetProfileImportsInProgress() == 0; });
    EXPECT_EQ(log.events.back(), (Received{4, 1, "facebook:fb1", 0, 0, false, {}})) << c.why;
    EXPECT_EQ(player->GetConfirmedLinks(), std::vector<UserSNS*>{facebook}) << c.why;
    EXPECT_FALSE(player->HasProfileImportFailed(kFacebook)) << c.why;
    EXPECT_EQ(player->HasFriendsImportFailed(kFacebook), c.friendsFailed) << c.why;
    EXPECT_FALSE(player->IsImportingFriends(kFacebook)) << c.why;
    EXPECT_EQ(SocialRequests(), (std::vector<std::string>{"POST /maravel/accounts/me/import/profile",
                                                          "POST /maravel/accounts/me/import/friends"}))
        << c.why;
    const Json::Value links = OnlineService::Get().AuthLog();
    bool relinkSent = false;
    // The whole log is searched, since the account is read again after the link and the link is
    // not the last record.
    for (const Json::Value& record : links) {
      relinkSent = relinkSent || record["body"].asString().find("if_exists=relink") != std::string::npos;
    }
    EXPECT_TRUE(relinkSent) << c.why;
    // Leaves the player logged out, so the next case can log in with the device again.
    player->Logout();
  }
}

// Logging out of the network the player logged in with takes that credential away: the player logs
// out, logs in with the remaining candidate, the device, and then reports the removal.
TEST_F(MainPlayer, RemovingTheLoginCredentialLogsInWithTheNext) {
  LogInWithFacebook();
  facebook->Logout();
  // Waits for the removal by its id and not by a count, because the logout and the new login
  // report first.
  RunUntil([&] {
    for (const Received& r : log.events) {
      if (r.event == User::EVENT_CREDENTIAL_REMOVED) return true;
    }
    return false;
  });
  EXPECT_EQ(log.Ids(),
            (std::vector<int32_t>{User::EVENT_LOGGED_OUT, User::EVENT_LOGGED_IN, User::EVENT_CREDENTIAL_REMOVED}));
  EXPECT_EQ(log.events.back().success, 1) << "the outcome of the new login";
  EXPECT_EQ(player->GetLoginUser(), device);
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGED_IN);
  EXPECT_EQ(facebook->GetLoginStatus(), User::LOGGED_OUT);
}

// A refusal at /authorize ends the login with status LOGGING_ERROR. The event names no credential,
// and the code 401 shows both there and in the login record.
TEST_F(MainPlayer, ARefusedLoginIsLoginCancelledWithTheCode) {
  Script({R"({"path":"/authorize","status":401,"body":"no"})"});
  player->AddCandidate(facebook);
  player->Login(0);
  RunUntilEvents(1);
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 0, "", 401, 3, false, {}}}));
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGING_ERROR);
  EXPECT_EQ(player->GetLoginRecord().errorText, UserMaravel::kLoginCancelled);
  EXPECT_EQ(player->GetLoginRecord().errorCode, 401);
  EXPECT_EQ(player->GetLoginUser(), facebook) << "kept for the next try";
}

TEST_F(MainPlayer, CancellingAHeldLoginLogsOutAndAnswersTheCancelledCall) {
  Script({R"({"path":"/authorize","hold":true})"});
  player->AddCandidate(facebook);
  player->Login(0);
  // The cancel has to hit a call under way, so the test waits until the request is in the
  // service's log; the held answer keeps it open.
  RunUntil([] { return !OnlineService::Get().AuthLog().empty(); });
  player->LoginCancel();
  // The status changes within LoginCancel, before another frame runs, while the cancelled call's
  // own answer is waited for below.
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGED_OUT);
  EXPECT_TRUE(player->IsLoginCancelled());
  RunUntilEvents(1);
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 0, "", 606, 3, false, {}}}));
  EXPECT_EQ(player->GetLoginRecord().errorText, UserMaravel::kLoginCancelled);
  EXPECT_EQ(player->GetLoginRecord().errorCode, 606);
}

TEST_F(MainPlayer, TheServerClockFollowsTheLocatorAndTheServer) {
  ServerClock& clock = Framework::GetServerClock();
  EXPECT_EQ(clock.GetLoadState(), Loadable::LOADED) << "the locator's last answer carried a Date";
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // Five seconds of tolerance cover the whole-second Date and the time the test takes; the same
  // now is used again after the reload.
  EXPECT_LE(std::llabs(static_cast<int64_t>(clock.Now()) - now), 5);
  // Always expired: a Load unloads it, and the next ready frame asks the server.
  EventLog clockLog;
  clockLog.Listen<Loadable::EVENT_LOADED>(clock);
  clock.Load();
  EXPECT_EQ(clock.GetLoadState(), Loadable::UNLOADED);
  // A single frame takes the clock from UNLOADED to LOADING, which shows that Load itself sent
  // nothing.
  Framework::Update(33);
  EXPECT_EQ(clock.GetLoadState(), Loadable::LOADING);
  RunUntil([&] { return !clockLog.events.empty(); });
  EXPECT_EQ(clockLog.events, (std::vector<Received>{{0, 1, "ServerTime", 0, 0, false, {}}}));
  EXPECT_EQ(clock.GetLoadState(), Loadable::LOADED);
  EXPECT_LE(std::llabs(static_cast<int64_t>(clock.Now()) - now), 5);
  clock.UnregisterListener(&clockLog);  // the clock outlives the test
}

TEST_F(MainPlayer, TheGamePortalIsTheLocatedBaseWithPlatformAndProduct) {
  // This client refuses a located base with a scheme of its own: a failed lookup.
  OnlineService::Get().SetLocate("game_portal", "http://portal.example/games/");
  EXPECT_EQ(Framework::GetGamePortalUrl(), "");
  OnlineService::Get().SetLocate("game_portal", "portal.example/games/");
  // The located base keeps its closing slash, and platform and product follow as folders:
  // "portal.example/games/" plus "ios/2519/".
  EXPECT_EQ(Framework::GetGamePortalUrl(), "portal.example/games/ios/2519/");
}

}  // namespace
}  // namespace socialframework
