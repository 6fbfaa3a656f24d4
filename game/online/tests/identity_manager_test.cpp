/*
 * Runs IdentityManager against scripted players, a scripted account service and a scripted friends
 * list, and follows what comes after a Facebook (network 4) or Game Center (network 5) sign-in:
 * the account check, a conflict or merge, and the relink at the next main login. The script
 * answers from plain fields and logs calls as text, while a listener writes the manager's events
 * back as their numeric codes; the tests compare both lists. Part of the work runs on a task pool,
 * so the tests pump the pool and the manager in turn until the expected codes have arrived.
 */
#include "game/online/identity_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "engine/stream/background_file_writer.h"
#include "game/online/friends_manager.h"
#include "game/online/tests/account_test_links.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"
#include "social_framework/user.h"

namespace kovo::online {
namespace {

// A player the scripted framework hands out; it never signs in.
class IdlePlayer : public socialframework::User {
 public:
  explicit IdlePlayer(bool isSNS) : User(isSNS) {}
  // Does nothing: the tests report sign-ins to the manager themselves, through OnFacebookLoggedIn
  // and its siblings.
  void Login(int32_t) override {}
  int32_t DoLogout() override { return 0; }
  int32_t LoginCancel() override { return 0; }
};

// The players and the account service as scripted answers; records every call.
class ScriptedIdentity : public IdentityLink {
 public:
  void Register(IdentityManager* m) override { manager = m; }
  bool IsMainProfileLoaded() override { return true; }
  int32_t GetMainLoginStatus() override { return mainStatus; }
  // Only noted. No login result follows by itself, so a test that needs one calls OnMainLoggedIn.
  void StartMainLogin() override { Record("main login"); }
  void LogoutMain() override { Record("main logout"); }
  std::vector<std::string> GetMainCredentials() override { return credentials; }
  // An added credential shows in later GetMainCredentials answers, so a test that checks a network
  // twice may have to put the list back in between.
  void AddMainCredential(const std::string& credential) override { credentials.push_back(credential); }
  int32_t GetMainAccountType() override { return 19; }
  bool IsDeviceUserLoggedIn() override { return true; }
  void LinkDeviceUserToMain() override { Record("link device"); }
  void LinkNetworkUserToMain(int32_t network) override { Record("link network " + std::to_string(network)); }
  // These ids decide what counts as linked: with "fb1" here, "facebook:fb1" in the main player's
  // list is the same account and "facebook:old" a different one.
  std::string GetNetworkUserId(int32_t network) override { return network == 4 ? "fb1" : "gc1"; }
  std::string GetNetworkSecret(int32_t) override { return "secret"; }
  // operator[] inserts a zero for a network that no test has set.
  int32_t GetNetworkLoginStatus(int32_t network) override { return networkStatus[network]; }
  void StartNetworkLogin(int32_t network) override { Record("network login " + std::to_string(network)); }
  void LogoutNetwork(int32_t network) override { Record("network logout " + std::to_string(network)); }
  bool IsNetworkProfileLoaded(int32_t) override { return true; }
  bool IsNetworkProfileUnloaded(int32_t) override { return false; }
  void LoadNetworkProfile(int32_t) override {}
  std::string GetNetworkProfileName(int32_t) override { return "Ann"; }
  socialframework::User* GetMainUser() override { return &main; }
  socialframework::User* GetNetworkUser(int32_t network) override {
    switch (network) {
      case 0: return &device;
      case 4: return &facebook;
      case 5: return &gameCenter;
      default: return nullptr;
    }
  }
  // Whom an event names.
  std::string Who(const socialframework::User* user) const {
    // Compares addresses, not contents. The four players are members of this object, so their
    // addresses stay valid as long as it lives; "other" would mean a player the script never
    // handed out.
    if (user == &main) return "main";
    if (user == &device) return "device";
    if (user == &facebook) return "facebook";
    if (user == &gameCenter) return "gamecenter";
    return user == nullptr ? "none" : "other";
  }
  void SetMainProfileFromNetwork(int32_t network) override { Record("main profile from " + std::to_string(network)); }
  void ReloadMainFriends() override { Record("reload friends"); }
  bool IsNetworkLoggedIn(int32_t network) override { return layerLoggedIn[network]; }
  void SaveSocialTokenToGameCenterCloud() override { Record("save gc token"); }
  std::string GetFrameworkScope() override { return "fw"; }
  void GetProfile(int32_t, const std::string& credential,
                  std::function<void(int32_t, const Json::Value&)> done) override {
    // The answer comes before GetProfile returns, so the manager's callback runs inside its own
    // request. The one-entry list is passed along with an error result too, which leaves the
    // result code alone to tell the cases apart.
    Record("get profile " + credential);
    Json::Value profiles(Json::arrayValue);
    Json::Value profile;
    profile["name"] = "Other";
    profiles.append(profile);
    done(profileResult, profiles);
  }
  void GetDeviceCredential(std::string& user, std::string& password) override {
    user = "dev";
    password = "pw";
  }
  int32_t LinkCredential(const std::string& user, const std::string&, int32_t credentialType, int32_t accountType,
                         const std::string& policy) override {
    Record("link " + user + " " + std::to_string(credentialType) + "->" + std::to_string(accountType) + " " + policy);
    // The two policies fail independently: relinkAllResult = -1 with relinkResult = 0 makes the
    // first attempt fail and the fallback succeed.
    return policy == "relink_all" ? relinkAllResult : relinkResult;
  }
  void ForgetToken(int32_t accountType) override { Record("forget " + std::to_string(accountType)); }
  int32_t Authorize(const std::string&, int32_t accountType) override {
    Record("authorize " + std::to_string(accountType));
    return 0;
  }
  int32_t Login(int32_t accountType, const std::string& user, const std::string&, const std::string&) override {
    Record("login " + std::to_string(accountType) + " " + user);
    // The same field answers AuthorizeWithCredentials, so a test cannot make just one of the two
    // fail.
    return loginResult;
  }
  int32_t AuthorizeWithCredentials(const std::string&, int32_t accountType, const std::string& user,
                                   const std::string&) override {
    Record("authorize with credentials " + std::to_string(accountType) + " " + user);
    return loginResult;
  }
  int32_t ImportAccount(int32_t, const std::string& from, const std::string&) override {
    Record("import " + from);
    return 0;
  }
  int32_t UpdateAccount(int32_t accountType, const std::string& user, const std::string& language,
                        const std::string&) override {
    Record("update account " + std::to_string(accountType) + " " + user + " " + language);
    return 0;
  }

  // Calls may come from a pool worker as well as from the test's thread, so the list grows under
  // the lock.
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
  // Returns a copy, so a caller can search it and keep iterators into it while a worker adds
  // further calls.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  // Matches whole entries: "login 0" does not find "login 0 fb1".
  bool Has(const std::string& call) {
    const std::vector<std::string> all = Calls();
    return std::find(all.begin(), all.end(), call) != all.end();
  }

  IdentityManager* manager = nullptr;
  IdlePlayer main{false};
  IdlePlayer device{true};
  IdlePlayer facebook{true};
  IdlePlayer gameCenter{true};
  int32_t mainStatus = kLoggedIn;
  std::vector<std::string> credentials{"iphone:dev"};
  std::map<int32_t, int32_t> networkStatus;
  std::map<int32_t, bool> layerLoggedIn;
  // As the tests use it, 0 means the credential has an account, 404 that it has none, and another
  // value such as 500 that the request failed.
  int32_t profileResult = 0;
  int32_t loginResult = 0;
  int32_t relinkAllResult = 0;
  int32_t relinkResult = 0;
  // Guards calls, and also the fixture's list of created connections.
  std::mutex mutex;
  std::vector<std::string> calls;
};

// Writes events back as numbers, in order of arrival, into a vector that belongs to the fixture,
// since the listener itself is handed over to the manager. Codes 2, 3, 7 and -1 have no override
// here and leave no trace in the list.
class CodeListener : public IdentityListener {
 public:
  CodeListener(std::vector<std::string>* codes, const ScriptedIdentity* players) : codes_(codes), players_(players) {}
  void OnPlayerLogin(bool s) override { codes_->push_back(s ? "0" : "1"); }
  void OnIdentityChecksEnabled() override { codes_->push_back("6"); }
  void OnFacebookLogin(bool s) override { codes_->push_back(s ? "4" : "5"); }
  void OnFacebookCredentialHandled() override { codes_->push_back("8"); }
  void OnGameCenterLogin(bool s) override { codes_->push_back(s ? "9" : "10"); }
  void OnOtherCredentialHandled() override { codes_->push_back("11"); }
  // Codes 12 and 13 name the network, the profile found and the two players they carry.
  void OnAccountConflict(socialframework::User* mainPlayer, int32_t n, socialframework::User* networkPlayer,
                         const Json::Value& p) override {
    // Gives for instance "12 4 Other main>facebook": the code, the network, the name from the
    // GetProfile answer, then the main and the network player.
    codes_->push_back("12 " + std::to_string(n) + " " + p["name"].asString() + " " + Players(mainPlayer, networkPlayer));
  }
  void OnLinkedAccountProfile(socialframework::User* mainPlayer, int32_t n, socialframework::User* networkPlayer,
                              const Json::Value& p) override {
    codes_->push_back("13 " + std::to_string(n) + " " + p["name"].asString() + " " + Players(mainPlayer, networkPlayer));
  }
  void OnMergedToCurrentProfile() override { codes_->push_back("14"); }
  void OnMergeFinished() override { codes_->push_back("15"); }
  void OnSwitchedToNetworkProfile() override { codes_->push_back("16"); }
  void OnMergedToNetworkProfile() override { codes_->push_back("17"); }
  void OnInboxConnectionMessage() override { codes_->push_back("18"); }

 private:
  std::string Players(const socialframework::User* mainPlayer, const socialframework::User* networkPlayer) const {
    return players_->Who(mainPlayer) + ">" + players_->Who(networkPlayer);
  }

  std::vector<std::string>* codes_;
  const ScriptedIdentity* players_;
};

// Wires a manager to the scripts, together with a real FriendsManager and a real task pool, and
// keeps what they produce: event codes, dialogs and created connections.
class IdentityManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FriendsManager::Links friendLinks;
    friendLinks.friends = &friendsList;
    friendLinks.pool = &pool;
    friendLinks.createConnection = [this](const Json::Value& request) {
      // Uses the script's mutex rather than one of its own, so a connection made on a worker
      // cannot collide with other recorded calls.
      std::lock_guard<std::mutex> lock(identity.mutex);
      created.push_back(request["requester_credential"].asString() + ">" + request["target_credential"].asString());
      return 0;
    };
    friendLinks.deleteConnection = [](const Json::Value&) { return 0; };
    friends = std::make_unique<FriendsManager>(friendLinks);
    IdentityManager::Links links;
    links.identity = &identity;
    links.friends = friends.get();
    links.pool = &pool;
    // Reads the member at each question, so a test can enter or leave the idle screen midway.
    links.inIdleScreen = [this] { return idle; };
    links.scope = [] { return std::string("config storage"); };
    links.showDialog = [this](const std::string& text, const std::string& yes, const std::string& no,
                              std::function<void()> onYes, std::function<void()> onNo) {
      // The dialog is only noted and its two handlers kept; the test answers in the player's place
      // by calling yes() or no().
      dialogs.push_back(text + "/" + yes + "/" + no);
      // this-> is needed because the parameters yes and no hide the members of the same names.
      this->yes = std::move(onYes);
      this->no = std::move(onNo);
    };
    manager = std::make_unique<IdentityManager>(links);
    manager->Init({"", "level"});
    manager->AddListener(std::make_unique<CodeListener>(&codes, &identity));
  }
  void TearDown() override {
    // The manager holds plain pointers to the friends manager and the pool, and the friends
    // manager one to the pool, so they go in this order.
    manager.reset();
    friends.reset();
    pool.Shutdown();
  }
  // Pumps the pool, updating the manager, until the condition holds (bounded).
  template <class Condition>
  bool Pump(Condition condition) {
    // Each round sleeps at least 1 ms, so the wait gives up after 20 seconds or more. At least one
    // update of pool and manager runs before the condition is first looked at.
    for (int i = 0; i < 20000; ++i) {
      pool.Update();
      manager->Update(16);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }
  bool Idle() {
    return Pump([this] { return !manager->IsBusy(); });
  }

  // Members are destroyed in reverse order, so the pool and the scripts outlive the two managers
  // declared below, which point to them.
  TaskThread pool;
  ScriptedIdentity identity;
  testing::ScriptedFriendsList friendsList;
  std::vector<std::string> created;
  std::unique_ptr<FriendsManager> friends;
  std::unique_ptr<IdentityManager> manager;
  std::vector<std::string> codes;
  std::vector<std::string> dialogs;
  std::function<void()> yes;
  std::function<void()> no;
  bool idle = true;
};

TEST_F(IdentityManagerTest, AFacebookLoginIsCheckedOnlyAfterEnableWhichSendsSixOnce) {
  manager->OnFacebookLoggedIn(true);
  identity.profileResult = 404;
  // Fifty rounds give a check the chance to start too early. Just the login's own "4" may appear,
  // and the network has to stay pending.
  for (int i = 0; i < 50; ++i) {
    pool.Update();
    manager->Update(16);
  }
  EXPECT_EQ(codes, std::vector<std::string>{"4"});
  EXPECT_EQ(manager->GetPendingNetworks().size(), 1u);
  manager->Enable();
  manager->Enable();
  // Five codes are due: "4" from the login, "6" from Enable, and "14", "15" and "8" from the merge
  // that the 404 leads to.
  ASSERT_TRUE(Pump([&] { return codes.size() >= 5; }));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "6"), 1);
}

// The social networks' sign-ins and sign-outs reach the game's tracking manager: a sign-in is
// reported as a connection once the network's player is loaded, a sign-out at once.
TEST_F(IdentityManagerTest, SignInsAndSignOutsAreTrackedAsSocialConnections) {
  constexpr int32_t kSocialConnectEvent = 51820;
  tracking::test::ProcessTracking& tracking = tracking::test::ProcessTracking::Install();
  tracking::GameTrackingManager& game = tracking::GameTrackingManager::GetInstance();
  // Its state file goes to a folder of the test's own.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kovo_identity_tracking_" + std::to_string(::getpid()));
  // The process id in the folder's name keeps test processes that run at the same time apart.
  std::filesystem::create_directories(folder);
  game.Configure(folder.string(), "");
  tracking.data.player.exists = tracking.data.player.loaded = true;
  tracking.data.frameworkReady = true;
  tracking.data.request.exists = true;
  tracking.data.users[4].loaded = tracking.data.users[5].loaded = true;
  tracking.data.users[5].id = "gc1";
  auto connections = [&] {
    std::vector<std::string> out;
    for (const tracking::test::Recorded& event : tracking.sink.Of(kSocialConnectEvent)) {
      // Field 0 holds the kind of change and field 3 the network, so an entry reads "i:52014
      // i:52009".
      out.push_back(event.at(0) + " " + event.at(3));
    }
    return out;
  };
  manager->OnFacebookLoggedIn(true);
  manager->OnGameCenterLoggedIn(true);
  EXPECT_TRUE(connections().empty()) << "sent by the next update";
  game.Update();
  manager->OnFacebookLoggedOut();
  manager->OnGameCenterLoggedOut();
  // A failed sign-in must add no event: the five calls give four entries.
  manager->OnFacebookLoggedIn(false);
  game.Update();
  // 52014 connected, 52015 disconnected; 52009 Facebook, 52010 Game Center.
  EXPECT_EQ(connections(), (std::vector<std::string>{"i:52014 i:52009", "i:52014 i:52010", "i:52015 i:52009",
                                                     "i:52015 i:52010"}));
  // The tracking fixture and manager are shared by the whole process, so their state is put back
  // for the tests that follow.
  tracking.data = tracking::test::FakeGameData();
  tracking::test::ProcessTracking::Install();
  game.Reset();
  game.Configure("", "");
  // The settings and tracking files are written behind the test: they land before the folder goes.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  std::filesystem::remove_all(folder);
}

TEST_F(IdentityManagerTest, EachPathOfTheAccountCheck) {
  struct Case {
    int32_t network;
    std::vector<std::string> credentials;
    int32_t profileResult;
    int32_t confirmed;
    bool facebookLoggedIn;
    std::vector<std::string> codes;
    const char* why;
  };
  // The outcome depends on the main player's credentials first. The network's own id there means
  // already linked; another id of the same network needs confirmation, which confirmed = 1
  // supplies without a dialog; no credential of that network leaves the decision to the profile
  // result. A Game Center check also ends without a code when the main player has a Facebook
  // credential or Facebook is signed in.
  const Case cases[] = {
      {4, {"iphone:dev"}, 404, 0, false, {"14", "15", "8"}, "no account uses it: merged into the current one"},
      {4, {"iphone:dev"}, 500, 0, false, {}, "another error: quietly ended"},
      {4, {"iphone:dev"}, 0, 0, false, {"12 4 Other main>facebook"}, "its own account: the conflict"},
      {4, {"iphone:dev", "facebook:fb1"}, 0, 0, false, {"8"}, "already linked: imported"},
      {5, {"iphone:dev", "gamecenter:gc1"}, 0, 0, false, {"11"}, "already linked Game Center"},
      {4, {"iphone:dev", "facebook:old"}, 0, 1, false, {"13 4 Other main>facebook"}, "confirmed Facebook: its profile"},
      {5, {"iphone:dev", "gamecenter:old", "facebook:x"}, 0, 1, false, {}, "Game Center loses to Facebook"},
      {5, {"iphone:dev", "gamecenter:old"}, 0, 1, true, {}, "Game Center loses to a Facebook login"},
      {5, {"iphone:dev", "gamecenter:old"}, 0, 1, false, {"13 5 Other main>gamecenter"}, "confirmed Game Center"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    codes.clear();
    identity.credentials = c.credentials;
    identity.profileResult = c.profileResult;
    // Set in each round, because the map keeps the status of the case before.
    identity.networkStatus[4] = c.facebookLoggedIn ? IdentityLink::kLoggedIn : IdentityLink::kLoggedOut;
    manager->CheckNetworkAccount(c.network, c.confirmed);
    // Where codes are expected, the wait also lasts until the manager is no longer busy, so an
    // extra code sent before then is noticed. A case without codes ends after one round. Pump's
    // result is not used; a missing code shows in the comparison below.
    Pump([&] { return codes.size() >= c.codes.size() && (c.codes.empty() || !manager->IsBusy()); });
    EXPECT_EQ(codes, c.codes);
    // The cases share one manager, so a conflict that this one left open is turned down before the
    // next begins.
    manager->DenyChangeUser();
  }
}

TEST_F(IdentityManagerTest, AnAnswerThatComesAtOnceDoesNotLeaveTheManagerBusy) {
  identity.profileResult = 500;  // the profile service fails inside the call
  manager->Enable();
  manager->OnFacebookLoggedIn(true);
  // A single update, without the pool, has to be enough. The failure arrives inside the request,
  // so marking the manager busy after the request returned would leave it busy for good.
  manager->Update(16);
  EXPECT_FALSE(manager->IsBusy());
  EXPECT_TRUE(manager->GetPendingNetworks().empty());
  identity.profileResult = 0;
  manager->OnGameCenterLoggedIn(true);
  // The failed Facebook check sends no code, so the fourth code is the conflict found for Game
  // Center.
  ASSERT_TRUE(Pump([&] { return codes.size() >= 4; }));
  EXPECT_EQ(codes, (std::vector<std::string>{"6", "4", "9", "12 5 Other main>gamecenter"})) << "the next network is checked";
}

TEST_F(IdentityManagerTest, ADifferentAccountAsksThePlayerAndNoLeavesItUnchanged) {
  identity.credentials = {"iphone:dev", "facebook:old"};
  EXPECT_EQ(manager->CheckNetworkAccount(4, 0), 0);
  // The name shown is "Ann" from GetNetworkProfileName, not "Other" from the account service.
  EXPECT_EQ(dialogs, std::vector<std::string>{"Is this you? Ann/Yes/No"});
  no();
  EXPECT_TRUE(identity.Has("network logout 4"));
  EXPECT_FALSE(manager->IsBusy());
  EXPECT_EQ(identity.credentials.size(), 2u);
  // The fixture still holds the dialog's first handler. Calling it continues the check as
  // confirmed, with the same code 13 that confirmed = 1 gives in the table above.
  yes();
  ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, std::vector<std::string>{"13 4 Other main>facebook"});
}

TEST_F(IdentityManagerTest, SwitchAndMergeToTheNetworkRelinkAfterTheNextLogin) {
  identity.networkStatus[4] = IdentityLink::kLoggedIn;
  manager->CheckNetworkAccount(4, 1);  // sets the current network
  Pump([&] { return !codes.empty(); });
  codes.clear();
  // The merge signs the main player out and links the network player, but the device's credential
  // is not moved yet: that relink stays pending until OnMainLoggedIn.
  manager->MergeToSNSProfile();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(codes, std::vector<std::string>{"17"});
  EXPECT_TRUE(identity.Has("main logout"));
  EXPECT_TRUE(identity.Has("link network 4"));
  EXPECT_TRUE(manager->IsRelinkPending());
  codes.clear();
  identity.relinkAllResult = -1;
  manager->OnMainLoggedIn(true);
  // "0" has to come last: the relink runs to its end and sends "8" before the listeners hear of
  // the main login.
  ASSERT_TRUE(Pump([&] { return !codes.empty() && codes.back() == "0"; }));
  EXPECT_EQ(codes, (std::vector<std::string>{"8", "0"}));
  const std::vector<std::string> calls = identity.Calls();
  const auto all = std::find(calls.begin(), calls.end(), "link dev 19->19 relink_all");
  ASSERT_NE(all, calls.end());
  EXPECT_EQ(*(all + 1), "link dev 19->19 relink") << "relink_all failed: relink";
  EXPECT_NE(std::find(calls.begin(), calls.end(), "forget 19"), calls.end());
  EXPECT_FALSE(manager->IsRelinkPending());
  EXPECT_FALSE(manager->IsRelinkAll());

  codes.clear();
  EXPECT_EQ(identity.Who(manager->GetRelinkUser()), "device") << "no relink waits";
  // A switch sends 16 where the merge sent 17, and the relink it leaves waiting is not of the
  // relink_all kind.
  manager->SwitchToSNSProfile();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(codes, std::vector<std::string>{"16"});
  EXPECT_FALSE(manager->IsRelinkAll());
  EXPECT_EQ(identity.Who(manager->GetRelinkUser()), "facebook") << "the relink moves the network player's credential";
}

TEST_F(IdentityManagerTest, AFailedMergeLinkRecreatesTheFriendsForTheCurrentAccount) {
  friendsList.ids = {"facebook:f1", "facebook:f2"};
  friendsList.status = FriendsListLink::kLoaded;
  identity.profileResult = 404;
  // The 404 leads to a merge, and this makes its link fail. The friends are then connected to the
  // account the player already has, so the requester is "iphone:dev".
  identity.relinkResult = -1;
  manager->CheckNetworkAccount(4, 0);
  ASSERT_TRUE(Pump([&] { return codes.size() >= 2; }));
  EXPECT_EQ(codes, (std::vector<std::string>{"15", "8"})) << "no 14: the merge failed";
  EXPECT_EQ(created, (std::vector<std::string>{"iphone:dev>facebook:f1", "iphone:dev>facebook:f2"}));

  codes.clear();
  created.clear();
  identity.relinkResult = 0;
  // Puts the list back to the device's credential alone, so the second check takes the merge path
  // again and not the one for an account already linked.
  identity.credentials = {"iphone:dev"};
  manager->CheckNetworkAccount(4, 0);
  ASSERT_TRUE(Pump([&] { return codes.size() >= 3; }));
  EXPECT_EQ(codes, (std::vector<std::string>{"14", "15", "8"}));
  // With the link in place, the requester is the network's credential, "facebook:fb1".
  EXPECT_EQ(created, (std::vector<std::string>{"facebook:fb1>facebook:f1", "facebook:fb1>facebook:f2"}));
}

TEST_F(IdentityManagerTest, GameCenterSessionCheckOncePerSecondInQuietScreens) {
  // The social layer reports a session that the manager has not been told of, the mismatch the
  // periodic check looks for.
  identity.layerLoggedIn[5] = true;
  idle = false;
  // 100 updates of 16 ms make 1.6 seconds, longer than the check's interval, so it is the screen
  // that holds the check back.
  for (int i = 0; i < 100; ++i) manager->Update(16);
  EXPECT_FALSE(identity.Has("network login 5"));
  idle = true;
  // 70 updates make 1.12 seconds: long enough for one check and too short for a second.
  for (int i = 0; i < 70; ++i) manager->Update(16);
  EXPECT_EQ(std::count(identity.calls.begin(), identity.calls.end(), "network login 5"), 1);
  manager->OnGameCenterLoggedIn(true);
  // The opposite mismatch: the manager counts Game Center as signed in while the layer no longer
  // does, which ends in a logout.
  identity.layerLoggedIn[5] = false;
  for (int i = 0; i < 70; ++i) manager->Update(16);
  EXPECT_TRUE(identity.Has("network logout 5"));
}

// The service answers only when the test lets it: the game thread never waits for it (a frame that
// did would hang at the closed gate, and the watchdog ends the run).
TEST_F(IdentityManagerTest, TheFrameNeverWaitsForTheService) {
  ostrum::testing::Watchdog watchdog("the frame waits for the service");
  class SlowIdentity : public ScriptedIdentity {
   public:
    int32_t Login(int32_t a, const std::string& u, const std::string& s, const std::string& sc) override {
      // The base class records the call after the gate, so while the gate is closed the entry is
      // missing even if a worker is already in here.
      answer.Wait();
      return ScriptedIdentity::Login(a, u, s, sc);
    }
    ostrum::testing::Gate answer;
  };
  // Declared before the manager that points to it, so it is destroyed after it.
  SlowIdentity slow;
  IdentityManager::Links links;
  links.identity = &slow;
  links.pool = &pool;
  IdentityManager other(links);
  slow.profileResult = 0;
  other.CheckNetworkAccount(4, 0);
  // Returned before the login ran: it runs on a worker.
  EXPECT_FALSE(slow.Has("login 0 fb1"));
  slow.answer.Open();
  // Pump would update the fixture's manager, not this one, so the loop drives the pool itself,
  // within the same bound of 20000 rounds.
  for (int i = 0; i < 20000 && !slow.Has("login 0 fb1"); ++i) {
    pool.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pool.Update();
  EXPECT_TRUE(slow.Has("login 0 fb1"));
}

}  // namespace
}  // namespace kovo::online
