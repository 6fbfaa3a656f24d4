/*
 * Drives the user classes against scripted network wrappers: credential texts, the user registry,
 * and the login and logout of network users and of the player. The fixture scripts a user id
 * answer for each of two networks and starts the framework; a test then calls Login, Logout or
 * GetPlayerSNS and pumps the bridge so that queued requests finish. Outcomes are read from the
 * login status, the login record and the events gathered by an EventLog. A status checked before
 * RunBridge is therefore the state in between, unless the call is answered at once.
 */
#include "social_framework/user.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/callback_queue.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

using testing::EventLog;
using testing::Received;

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;

// The numberings are separate and must not be mixed: 0 gives the prefix iphone in MakeCredential,
// is the credential type of the name android, and is the account type of a facebook credential.
// Unknown input falls back instead of failing: 9 gives the prefix none, and network 99 gives 19,
// the same value as a credential without a colon.
TEST(Credentials, TextsAndAccountTypes) {
  EXPECT_EQ(MakeCredential("123", 4), "facebook:123");
  EXPECT_EQ(MakeCredential("123", 9), "none:123");
  EXPECT_EQ(MakeCredential("x", 0), "iphone:x");
  EXPECT_EQ(CredentialTypeFromName("android"), 0);
  EXPECT_EQ(CredentialTypeFromName("twitter"), 1);
  EXPECT_EQ(CredentialTypeFromName("gamecenter"), 5);
  EXPECT_EQ(AccountTypeForNetwork(2), 19);
  EXPECT_EQ(AccountTypeForNetwork(5), 13);
  EXPECT_EQ(AccountTypeForNetwork(3), 11);
  EXPECT_EQ(AccountTypeForNetwork(99), 19);
  EXPECT_EQ(AccountTypeFromCredential("facebook:1"), 0);
  EXPECT_EQ(AccountTypeFromCredential("zklive:a:b"), 6) << "the first part names the type";
  EXPECT_EQ(AccountTypeFromCredential("facebook"), 19) << "no colon";
  EXPECT_EQ(GetCredentialUid("facebook:1:2"), "1:2") << "after the first colon";
  EXPECT_EQ(GetCredentialUid("facebook"), "facebook") << "no colon";
  EXPECT_EQ(CredentialTypeName(7), "none");
}

// Runs the framework over two scripted networks. Tests change a wrapper's flags or answers first
// and only then touch the user, because a request may start as soon as the user is fetched.
class Users : public testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    MakeNetworks({{"Facebook", kFacebook}, {"GameCenter", kGameCenter}});
    for (auto& [network, wrapper] : wrappers) {
      // The id carries the network number, which is where the "uid-4" expected for Facebook below
      // comes from.
      wrapper->answers[sociallib::SNS_REQUEST_TYPE_UID].text = "uid-" + std::to_string(network);
      sns->setSnsInitialized(network);
    }
    Framework::Initialize(Identity(), false, "");
    users = UserManager::GetInstance();
  }
  void TearDown() override {
    Framework::Shutdown();
    FrameworkHost::TearDown();
  }
  // Pumps a fixed number of frames instead of waiting for an empty queue, so the loop ends even
  // when an answer never arrives.
  static void RunBridge(int frames = 10) {
    for (int i = 0; i < frames; ++i) SNSManager::GetInstance()->Update();
  }
  // Returns a copy of the request types the wrapper has begun; a network without a wrapper makes
  // at() throw.
  std::vector<int32_t> Started(int32_t network) const { return wrappers.at(network)->started; }

  UserManager* users = nullptr;
};

TEST_F(Users, TheManagerFindsAndMakesUsers) {
  EXPECT_EQ(users->GetPlayerSNS(kFacebook), users->GetPlayerSNS(kFacebook));
  UserMaravel* exact = users->GetUserMaravelExact("facebook:77");
  EXPECT_EQ(users->GetUserMaravelExact("facebook:77"), exact) << "one user for a credential";
  EXPECT_EQ(users->GetUserMaravel("facebook:77"), exact);
  EXPECT_NE(exact, users->GetPlayer());
  EXPECT_FALSE(exact->IsPlayer());
  ASSERT_NE(exact->GetLoginUser(), nullptr);
  EXPECT_EQ(exact->GetLoginUser()->GetNetwork(), kFacebook);
  EXPECT_EQ(exact->GetLoginUser()->GetCredential(), "77");

  // A second registration under one credential replaces the first; destroying either removes it.
  auto* first = new UserMaravel("gamecenter:G");
  auto* second = new UserMaravel("gamecenter:G");
  EXPECT_EQ(users->GetUsers().at("gamecenter:G"), second);
  // The registry entry goes by credential and not by pointer, so deleting the replaced user also
  // drops the entry that pointed to the second one.
  delete first;
  EXPECT_EQ(users->GetUsers().count("gamecenter:G"), 0u);
  delete second;

  // Clear leaves the pointer exact dangling, so the check that follows looks the user up by
  // credential.
  users->Clear();
  EXPECT_EQ(users->GetUsers().count("facebook:77"), 0u) << "other users deleted";
  EXPECT_NE(users->GetPlayer(), nullptr) << "the players stay";
}

// Three Add calls leave one entry: the repeated credential and the null are both ignored, and
// neither takes a place in the Begin to End range.
TEST_F(Users, ASetHoldsACredentialOnce) {
  UserMaravel* a = users->GetUserMaravelExact("facebook:1");
  UserSet set;
  set.Add(a);
  set.Add(a);
  set.Add(nullptr);
  EXPECT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.End() - set.Begin(), 1);
  EXPECT_EQ(set.Find("facebook:1"), a);
  EXPECT_TRUE(set.Contains("facebook:1"));
  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);
}

TEST_F(Users, NetworkPlayersLogInThroughTheBridge) {
  // Logged in at the network already: only the user id is asked.
  wrappers[kFacebook]->m_loggedIn = true;
  // No Login call is needed: fetching the player of a network that reports itself logged in
  // already starts the id request, so the flag has to be set before this line.
  UserSNS* facebook = users->GetPlayerSNS(kFacebook);
  EXPECT_EQ(facebook->GetLoginStatus(), User::LOGGING_IN);
  RunBridge();
  EXPECT_EQ(facebook->GetLoginStatus(), User::LOGGED_IN);
  EXPECT_EQ(facebook->GetCredential(), "uid-4");
  EXPECT_EQ(facebook->GetCredentialText(), "facebook:uid-4");
  EXPECT_EQ(Started(kFacebook), std::vector<int32_t>{sociallib::SNS_REQUEST_TYPE_UID});
  EXPECT_EQ(facebook->GetAccountType(), 0);

  EventLog log;
  log.Listen<User::EVENT_LOGGED_IN>(*facebook);
  facebook->Login(0);
  // In these records the first number is 0 for login and 1 for logout, the second is 1 on success,
  // the text is the user's credential, and the flag marks a cancellation. No frame runs in
  // between, so Login itself sent the event.
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 1, "uid-4", 0, 0, false, {}}})) << "at once";
  EXPECT_EQ(Started(kFacebook).size(), 1u) << "nothing asked";

  // A second player object of the network finds the id stored: nothing is asked at all.
  UserSNS again(kFacebook);
  EXPECT_EQ(again.GetLoginStatus(), User::LOGGED_IN);
  EXPECT_EQ(Started(kFacebook).size(), 1u);

  // The device is always logged in: its credential is the client's device user name.
  UserSNS* device = users->GetPlayerSNS(sociallib::CLIENT_SNS_EMPTY);
  EXPECT_EQ(device->GetLoginStatus(), User::LOGGED_IN);
  std::string expected;
  // The expected name is asked from the client, so the test holds whatever name the device has.
  Framework::GetOstrum()->GetCredentialDetails(19, 0, expected);
  EXPECT_EQ(device->GetCredential(), expected);
}

// Both cases end with the same status and error text; only the flag in the event tells them apart.
TEST_F(Users, NetworkLoginFailuresTellACancellationApart) {
  struct Case {
    const char* why;
    bool cancelled;
  };
  for (const Case& c : {Case{"refused", false}, Case{"cancelled by the player", true}}) {
    sociallib::testing::ScriptedAnswer refused;
    refused.status = sociallib::SNSRequestState::kStatusFailed;
    refused.text = "no";
    refused.cancelledByUser = c.cancelled;
    wrappers[kGameCenter]->answers[sociallib::SNS_REQUEST_TYPE_LOGIN] = refused;
    UserSNS user(kGameCenter);
    // Declared after the user, so it is destroyed first, while the user it listens to still
    // exists.
    EventLog log;
    log.Listen<User::EVENT_LOGGED_IN>(user);
    user.Login(0);
    EXPECT_EQ(user.GetLoginStatus(), User::LOGGING_IN) << c.why;
    // A second Login during the first adds no event: the log below holds exactly one.
    user.Login(0);
    RunBridge();
    EXPECT_EQ(user.GetLoginStatus(), User::LOGGING_ERROR) << c.why;
    EXPECT_EQ(user.GetLoginRecord().errorText, UserSNS::kLoginFailed) << c.why;
    EXPECT_EQ(log.events, (std::vector<Received>{{0, 0, "", 0, 0, c.cancelled, {}}})) << c.why;
  }
}

TEST_F(Users, LogoutWhileLoggingInIsAnError) {
  UserSNS* gameCenter = users->GetPlayerSNS(kGameCenter);
  wrappers[kGameCenter]->answers[sociallib::SNS_REQUEST_TYPE_LOGIN].later = true;
  gameCenter->Login(0);
  EventLog log;
  log.Listen<User::EVENT_LOGGED_OUT>(*gameCenter);
  // No frame has run since Login, so the login is still open. Logout ends it at once with an error
  // and a failed logout event.
  gameCenter->Logout();
  EXPECT_EQ(gameCenter->GetLoginStatus(), User::LOGGING_ERROR);
  EXPECT_EQ(gameCenter->GetLoginRecord().errorText, User::kLogoutWhileLoggingIn);
  EXPECT_EQ(log.events, (std::vector<Received>{{1, 0, "", 0, 0, false, {}}}));
}

TEST_F(Users, OnlyPlayersLogIn) {
  UserMaravel* other = users->GetUserMaravelExact("facebook:9");
  // The network user and the framework user each refuse on their own, with separate error texts
  // and without a frame being run.
  other->GetLoginUser()->Login(0);
  EXPECT_EQ(other->GetLoginUser()->GetLoginRecord().errorText, UserSNS::kOnlyPlayer);
  EventLog log;
  log.Listen<User::EVENT_LOGGED_IN>(*other);
  other->Login(0);
  EXPECT_EQ(other->GetLoginStatus(), User::LOGGING_ERROR);
  EXPECT_EQ(other->GetLoginRecord().errorText, UserMaravel::kOnlyPlayer);
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 0, "facebook:9", -1, 3, false, {}}}));
}

TEST_F(Users, AUserDeletedDuringItsLoginHearsNothing) {
  auto* user = new UserSNS(kGameCenter);
  user->Login(0);
  delete user;
  // The request outlives its user, so the bridge must still consume it; the empty queue afterwards
  // shows that it did.
  RunBridge();  // ASan: the answer reaches nobody
  EXPECT_TRUE(sns->isRequestQueueEmpty());
}

TEST_F(Users, ANetworkLogoutRemovesTheCredentialFromThePlayer) {
  wrappers[kFacebook]->m_loggedIn = true;
  UserSNS* facebook = users->GetPlayerSNS(kFacebook);
  RunBridge();
  UserMaravel* player = users->GetPlayer();
  player->LinkCredential(facebook, UserMaravel::kLinkError);
  EXPECT_EQ(player->GetCandidates(), std::vector<UserSNS*>{facebook}) << "logged out: a candidate";
  // True although the player itself is logged out, because its candidate is logged in to that
  // network.
  EXPECT_TRUE(player->IsLoggedInTo(kFacebook));
  EventLog log;
  log.Listen<User::EVENT_LOGGED_OUT>(*facebook);
  facebook->Logout();
  EXPECT_EQ(facebook->GetLoginStatus(), User::LOGGING_OUT);
  RunBridge();
  EXPECT_EQ(facebook->GetLoginStatus(), User::LOGGED_OUT);
  // The event still carries the id, while the user's own credential is empty afterwards.
  EXPECT_EQ(log.events, (std::vector<Received>{{1, 1, "uid-4", 0, 0, false, {}}}));
  EXPECT_TRUE(player->GetCandidates().empty());
  EXPECT_FALSE(player->IsLoggedInTo(kFacebook));
  EXPECT_EQ(facebook->GetCredential(), "");
}

}  // namespace
}  // namespace socialframework

namespace socialframework {
namespace {

TEST_F(Users, ALoginTheClientRefusesAtOnceIsAnsweredAtOnce) {
  // The client exists but was never initialised: every call is refused with -21.
  UserMaravel* player = users->GetPlayer();
  wrappers[kFacebook]->m_loggedIn = true;
  UserSNS* facebook = users->GetPlayerSNS(kFacebook);
  RunBridge();
  // Gives the player something to log in with; the frames before it let the candidate obtain its
  // id first.
  player->AddCandidate(facebook);
  EventLog log;
  log.Listen<User::EVENT_LOGGED_IN>(*player);
  player->Login(0);
  EXPECT_EQ(player->GetLoginStatus(), User::LOGGING_ERROR);
  EXPECT_EQ(player->GetLoginRecord().errorText, UserMaravel::kLoginCancelled);
  EXPECT_EQ(log.events, (std::vector<Received>{{0, 0, "", -21, 3, false, {}}}));
  // A refused call must not leave its callback entry behind, since the failure was already
  // reported with the client's code -21.
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 0) << "nothing left pending";
  EXPECT_EQ(CallbackQueue::GetPendingArraySize(), 0);
}

}  // namespace
}  // namespace socialframework
