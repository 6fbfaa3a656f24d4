/*
 * Drives the Game Center part of the social layer with a scripted GameKit, a scripted keychain and
 * the main queue. GameKit answers on its own thread and the answers take effect when the main
 * queue is drained, so a test settles both before it looks at results. The usual path is to sign a
 * player in, run INIT, pop the finished requests, then push one request and read its fields. The
 * layer, the storage manager and the host outlive a single table row, so tables that repeat the
 * sign-in rebuild GameKit and the keychain and reset the layer for each row.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/watchdog.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/game_center_platform.h"
#include "libs/zksociallib_development/game_center_wrapper.h"
#include "libs/zksociallib_development/game_kit_script.h"
#include "libs/zksociallib_development/secure_storage_values.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "host/host_log.h"
#include "host/game_kit.h"
#include "host/keychain.h"
#include "host/main_queue.h"

namespace sociallib {
namespace {

using kovo::host::GameKitError;
using kovo::host::GameKitMatch;
using kovo::host::GameKitPlayer;
using kovo::host::ScriptedGameKit;

// Stands before the token in secure storage and in match data: the marker followed by tok1 gives
// the token tok1. Stored text without it is taken whole, while match data without it counts as
// foreign.
constexpr char kMarker[] = "VexmoorMatchSocial = ";

// Owns the scripted GameKit and keychain, while the host and the storage manager hold plain
// pointers to them. Whoever replaces one of the two must register the new object at once, as the
// table tests do.
class GameCenterTest : public testing::SnsHostFixture {
 public:
  void SetUp() override {
    SnsHostFixture::SetUp();
    // The test's own thread plays the main thread, because it is the one that drains the main
    // queue.
    kovo::host::SetMainThreadToCurrent();
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    // With version 6.0 tokens are written with SaveMatchData; the test of the write call sets
    // other versions over this.
    m_host->SetSocialServices(true, "6.0", false, false);
    FreshKeychain();
  }
  void TearDown() override {
    // Nothing may still be on its way from GameKit when the layer is reset and GameKit destroyed,
    // so everything outstanding is run first.
    Settle();
    ResetLayer();
    // Runs whatever is on the main queue after the reset, while GameKit still exists.
    kovo::host::DrainMainThreadQueue();
    m_gameKit.reset();
    m_host->SetGameKit(nullptr);
    // Detaches the storage manager from the keychain and the user defaults before the base fixture
    // tears down.
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    SnsHostFixture::TearDown();
  }

  // An empty secure storage.
  void FreshKeychain() {
    // The assignment frees the previous keychain, to which the storage manager may still point, so
    // the new one has to be attached directly afterwards.
    m_keychain = std::make_unique<kovo::host::ScriptedKeychain>();
    ostrum::SecureStorageManager::GetInstance()->Attach(m_keychain.get(), &m_host->GetScriptedUserDefaults());
  }

  // Lets GameKit's thread and the main queue run until neither has anything left.
  void Settle() {
    // Work from the main queue may ask GameKit for more, and that answer lands on the queue again,
    // so the loop ends only after a drain that ran nothing. An operation under Hold does not block
    // it: tests settle with LoadMatches held and then find the LOGIN still running.
    do {
      m_gameKit->WaitIdle();
    } while (kovo::host::DrainMainThreadQueue() > 0);
  }

  // The interface with Game Center initialised: INIT run and settled.
  ClientSNSInterface* Start() {
    ClientSNSInterface* sns = MakeInterface({"GameCenter"}, false);
    sns->initSNS(CLIENT_SNS_GAME_CENTER);
    sns->processRequests();
    // The authentication answer comes after INIT was started. Without settling, the LOGIN it
    // brings and the token would not be there yet.
    Settle();
    return sns;
  }

  // "TYPE:status" of every queued request, head first.
  static std::vector<std::string> Queue(ClientSNSInterface* sns) {
    std::vector<std::string> out;
    for (const SNSRequestState* r : sns->getRequests()) {
      // Cuts off the 17 characters of "SNS_REQUEST_TYPE_", so a finished login reads LOGIN:2. The
      // numbers met here are 1 for running, 2 for done and 4 for failed.
      out.push_back(std::string(GetRequestTypeName(r->m_requestType)).substr(17) + ":" + std::to_string(r->m_status));
    }
    return out;
  }
  // Pops from the head as long as a request was removed. An unfinished request at the head ends
  // the loop, even with finished ones behind it.
  static void PopAll(ClientSNSInterface* sns) {
    while (sns->popFinishedRequest() == 1) {
    }
  }
  // A request of the network pushed to the head and started, then settled.
  SNSRequestState* Run(ClientSNSInterface* sns, int32_t type, SNSRequestHandler handler,
                       const std::function<void(SNSRequestState*)>& write = nullptr, bool settle = true) {
    // The queue takes this request over: nothing here deletes it, and the callers read the
    // returned pointer before they pop it.
    auto* request = new SNSRequestState(CLIENT_SNS_GAME_CENTER, handler, type, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusQueued);
    // Parameters go in before the push, since processRequests below starts the handler that reads
    // them.
    if (write) write(request);
    sns->pushRequestToFront(request);
    sns->processRequests();
    // Without settling, the caller sees what the handler did by itself, before GameKit's answers
    // are let in.
    if (settle) Settle();
    return request;
  }
  // The player is signed in at GameKit before INIT runs, so INIT leads straight to a LOGIN. Both
  // have finished by the time they are popped, and the caller starts with an empty queue.
  ClientSNSInterface* SignedIn(const std::string& player = "p1") {
    m_gameKit->SignIn(player, "Ann");
    ClientSNSInterface* sns = Start();
    PopAll(sns);
    return sns;
  }

  std::unique_ptr<ScriptedGameKit> m_gameKit;
  std::unique_ptr<kovo::host::ScriptedKeychain> m_keychain;
};

// Each row plays one sign-in story from a clean layer, compares the queue it leaves, and then
// looks at the login state, the token or the cache where the queue alone does not tell enough.
TEST_F(GameCenterTest, SignIn) {
  struct Case {
    const char* why;
    // Sets the scene, plays it and returns the interface whose queue is compared.
    std::function<ClientSNSInterface*(GameCenterTest&)> act;
    std::vector<std::string> queue;
    // May be null. It runs after the queue comparison, so it is free to move the story on, as the
    // first row does by releasing the held answer.
    std::function<void(GameCenterTest&, ClientSNSInterface*)> check;
  } cases[] = {
      {"first sign-in without a screen: a running LOGIN behind INIT until the token is known",
       [](GameCenterTest& t) {
         t.m_gameKit->SignIn("p1", "Ann");
         // Held before Start, so that the LOGIN is caught running: its token is not known until
         // the matches have been listed.
         t.m_gameKit->Hold("LoadMatches");
         return t.Start();
       },
       {"INIT:2", "LOGIN:1"},
       [](GameCenterTest& t, ClientSNSInterface* sns) {
         t.m_gameKit->ReleaseHeld("LoadMatches");
         t.Settle();
         EXPECT_EQ(Queue(sns), (std::vector<std::string>{"INIT:2", "LOGIN:2"}));
         EXPECT_TRUE(sns->isLoggedIn(CLIENT_SNS_GAME_CENTER));
         // With nothing stored and no matches the token is made up, and a made token begins with
         // the player id and an underscore.
         EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_GAME_CENTER).rfind("p1_", 0), 0u);
       }},
      {"the player cancels: LOGIN failed, not previously logged in, cancelled",
       [](GameCenterTest& t) {
         // This authentication error has to be told apart as a cancellation by the player. INIT
         // still ends done; the LOGIN behind it carries the failure.
         t.m_gameKit->FailNext("Authenticate", GameKitError{"GKErrorDomain", 2, "Cancelled.", ""});
         return t.Start();
       },
       {"INIT:2", "LOGIN:4"},
       [](GameCenterTest&, ClientSNSInterface* sns) {
         // INIT is at the head, so the LOGIN is the second entry.
         const SNSRequestState* login = *std::next(sns->getRequests().begin());
         EXPECT_TRUE(login->m_cancelledByUser);
         const std::string ending = "You weren't previously logged in";
         EXPECT_EQ(login->m_text.substr(login->m_text.size() - ending.size()), ending);
         EXPECT_FALSE(sns->isLoggedIn(CLIENT_SNS_GAME_CENTER));
       }},
      {"a sign-out later: a finished LOGOUT at the head, cache and token cleared",
       [](GameCenterTest& t) {
         // One achievement gives the cache something to lose: the count must be 1 before the
         // sign-out, or the 0 afterwards would prove nothing.
         t.m_gameKit->SetAchievements({{"a1", 50.0}});
         ClientSNSInterface* sns = t.SignedIn();
         EXPECT_EQ(GameCenterZKSocialLib::getInstance()->getAchievementCount(), 1u);
         t.m_gameKit->SignOut();
         t.Settle();
         return sns;
       },
       {"LOGOUT:2"},
       [](GameCenterTest&, ClientSNSInterface* sns) {
         EXPECT_EQ(GameCenterZKSocialLib::getInstance()->getAchievementCount(), 0u);
         EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_GAME_CENTER), "");
         EXPECT_FALSE(GameCenterZKSocialLib::getInstance()->getUid().has_value());
       }},
      {"a sign-out with nobody signed in queues nothing",
       [](GameCenterTest& t) {
         ClientSNSInterface* sns = t.Start();
         PopAll(sns);
         // INIT has already run without a player, so this sign-out changes nothing and must not
         // produce a LOGOUT.
         t.m_gameKit->SignOut();
         t.Settle();
         return sns;
       },
       {}, nullptr},
      {"the same player again: nothing",
       [](GameCenterTest& t) {
         ClientSNSInterface* sns = t.SignedIn();
         t.m_gameKit->SignIn("p1", "Ann");
         t.Settle();
         return sns;
       },
       {}, nullptr},
      {"another player: a LOGIN at the head, the new uid",
       [](GameCenterTest& t) {
         ClientSNSInterface* sns = t.SignedIn();
         // Held after the first sign-in is complete, so p1 logs in normally and just the LOGIN of
         // p2 stays running.
         t.m_gameKit->Hold("LoadMatches");
         t.m_gameKit->SignIn("p2", "Bo");
         t.Settle();
         return sns;
       },
       {"LOGIN:1"},
       [](GameCenterTest&, ClientSNSInterface*) {
         // The uid already belongs to the new player while the LOGIN is still waiting for the
         // token.
         EXPECT_EQ(GameCenterZKSocialLib::getInstance()->getUid().value_or(""), "p2");
       }},
      {"a LOGIN while signed in finishes with the token",
       [](GameCenterTest& t) {
         ClientSNSInterface* sns = t.SignedIn();
         sns->login(CLIENT_SNS_GAME_CENTER);
         sns->processRequests();
         t.Settle();
         return sns;
       },
       {"LOGIN:2"}, nullptr},
      {"no local player: INIT and LOGIN end failed",
       [](GameCenterTest& t) {
         // Without a local player INIT itself fails and no LOGIN follows it; the explicit login
         // further down fails too.
         t.m_gameKit->SetLocalPlayer(false);
         ClientSNSInterface* sns = t.Start();
         EXPECT_EQ(Queue(sns), (std::vector<std::string>{"INIT:4"}));
         PopAll(sns);
         sns->login(CLIENT_SNS_GAME_CENTER);
         sns->processRequests();
         return sns;
       },
       {"LOGIN:4"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The old GameKit must be idle and the layer reset before the next line but one destroys it,
    // since late answers would otherwise arrive in the new row.
    Settle();
    ResetLayer();
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    FreshKeychain();
    ClientSNSInterface* sns = c.act(*this);
    EXPECT_EQ(Queue(sns), c.queue);
    if (c.check) c.check(*this, sns);
  }
}

// Follows the order in which a token is looked up: the player's stored text, then the match whose
// id is stored, then the first match with marked data, and at last a made token. Finding stored
// text makes the match list unnecessary.
TEST_F(GameCenterTest, AccessToken) {
  struct Case {
    const char* why;
    // Empty means nothing is stored. The marker with nothing behind it is not stripped to an empty
    // token but kept whole.
    std::string stored;   // under "GameCenterMatchData_p1"
    // A stored id does not bind: if no match has it, or its match holds foreign data, the first
    // marked match is used instead.
    std::string matchID;  // under "GameCenterMatch_p1"
    std::vector<GameKitMatch> matches;
    std::string token;  // empty: a made token "p1_<digits>"
    // Whether the sign-in has to list the matches, once, or must do without.
    bool loadsMatches;
  } cases[] = {
      {"stored text with the marker: the rest", std::string(kMarker) + "tok1", "", {}, "tok1", false},
      {"without the marker: all of it", "plain", "", {}, "plain", false},
      {"exactly the marker: all of it", kMarker, "", {}, kMarker, false},
      {"only the match id: that match", "", "m2",
       {{"m1", std::string(kMarker) + "first"}, {"m2", std::string(kMarker) + "second"}}, "second", true},
      {"unknown match id: the first marked match", "", "m9",
       {{"m0", "other"}, {"m1", std::string(kMarker) + "first"}}, "first", true},
      {"nothing stored, no marked match: a made token", "", "", {{"m0", "other"}}, "", true},
      {"a match by id with foreign data: the first marked match", "", "m1",
       {{"m1", "foreign"}, {"m2", std::string(kMarker) + "second"}}, "second", true},
      {"a match by id with foreign data and nothing marked: a made token", "", "m1", {{"m1", "foreign"}}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Settle();
    ResetLayer();
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    FreshKeychain();
    // Both values must be stored before SignedIn, because the lookup happens during the sign-in.
    if (!c.stored.empty()) SetSecureStorageValue("GameCenterMatchData_p1", c.stored);
    if (!c.matchID.empty()) SetSecureStorageValue("GameCenterMatch_p1", c.matchID);
    m_gameKit->SetMatches(c.matches);
    ClientSNSInterface* sns = SignedIn();
    const std::string token = sns->getAccessToken(CLIENT_SNS_GAME_CENTER);
    if (c.token.empty()) {
      // An assertion, since the next check relies on it: "p1_" takes three characters, so from
      // index 3 on there may be nothing but digits.
      ASSERT_EQ(token.rfind("p1_", 0), 0u);
      EXPECT_EQ(token.find_first_not_of("0123456789", 3), std::string::npos);
    } else {
      EXPECT_EQ(token, c.token);
    }
    const std::vector<std::string> calls = m_gameKit->GetCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadMatches"), c.loadsMatches ? 1 : 0);
    // Looking up a token must leave Game Center as it was: no match created, no data saved and the
    // existing data unchanged.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateMatch"), 0);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("SaveMatchData", 0) == 0; }),
              0);
    EXPECT_EQ(m_gameKit->GetMatches().size(), c.matches.size());
    // The second bound keeps the loop inside the list if the size check above has failed, since
    // that check does not end the test.
    for (size_t i = 0; i < c.matches.size() && i < m_gameKit->GetMatches().size(); ++i) {
      EXPECT_EQ(m_gameKit->GetMatches()[i].data, c.matches[i].data);
    }
  }
}

// Before system version 6 the match data is written by ending the turn, from 6.0 on by saving it.
// Each row demands one call of the right kind and none of the other.
TEST_F(GameCenterTest, TheSystemVersionChoosesTheWriteCall) {
  struct Case {
    const char* version;
    bool endsTurn;
  } cases[] = {{"4.3", true}, {"5.1.1", true}, {"6.0", false}, {"7.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Settle();
    ResetLayer();
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    // Replaces the version that SetUp chose, before the player signs in.
    m_host->SetSocialServices(true, c.version, false, false);
    FreshKeychain();
    ClientSNSInterface* sns = SignedIn();
    const std::string token = sns->getAccessToken(CLIENT_SNS_GAME_CENTER);
    // There is no match yet, so storing creates match-1, with p1 as the participant named in the
    // EndTurn call.
    SaveSocialTokenToGameCenterCloud();
    Settle();
    ASSERT_EQ(m_gameKit->GetMatches().size(), 1u);
    EXPECT_EQ(m_gameKit->GetMatches()[0].data, kMarker + token);
    const std::vector<std::string> calls = m_gameKit->GetCalls();
    const std::string call = c.endsTurn ? "EndTurn match-1 p1" : "SaveMatchData match-1";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 1) << ::testing::PrintToString(calls);
    // Looks for the call of the other version by its prefix, whatever match or player it names.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const std::string& made) { return made.rfind(c.endsTurn ? "SaveMatchData" : "EndTurn", 0) == 0; }),
              0);
  }
  // An empty match named by id gets new stored text by the same rule, the turn handed to its own
  // current participant.
  Settle();
  ResetLayer();
  m_gameKit = std::make_unique<ScriptedGameKit>(true);
  m_host->SetGameKit(m_gameKit.get());
  m_host->SetSocialServices(true, "5.0", false, false);
  FreshKeychain();
  SetSecureStorageValue("GameCenterMatch_p1", "m1");
  // The match exists under the stored id but holds no data, and its turn belongs to rival and not
  // to the local player p1.
  m_gameKit->SetMatches({{"m1", "", "rival"}});
  ClientSNSInterface* sns = SignedIn();
  // No save is asked for here: the sign-in itself makes a token and writes it into the empty
  // match, unlike for matches with foreign data.
  const std::string token = sns->getAccessToken(CLIENT_SNS_GAME_CENTER);
  Settle();
  const std::vector<std::string> calls = m_gameKit->GetCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndTurn m1 rival"), 1);
  EXPECT_EQ(m_gameKit->GetMatches()[0].data, kMarker + token);
}

// Storing a token takes three GameKit steps: list, create, save. Each one is made to fail in turn,
// and the log must name the step and the player but not the token.
TEST_F(GameCenterTest, AFailedStoreIsLoggedWithoutTheToken) {
  const char* steps[][2] = {{"LoadMatches", "listing the matches"},
                            {"CreateMatch", "creating a match"},
                            {"SaveMatchData", "saving the match data"}};
  for (const auto& [operation, step] : steps) {
    SCOPED_TRACE(operation);
    Settle();
    ResetLayer();
    m_gameKit = std::make_unique<ScriptedGameKit>(true);
    m_host->SetGameKit(m_gameKit.get());
    FreshKeychain();
    ClientSNSInterface* sns = SignedIn();
    const std::string token = sns->getAccessToken(CLIENT_SNS_GAME_CENTER);
    ASSERT_FALSE(token.empty());
    std::vector<std::string> lines;
    // The hook writes into a local of this loop pass, so the previous hook has to be back in place
    // before the pass ends.
    kovo::host::LogHook previous = kovo::host::SetLogHook([&lines](const char* line) { lines.push_back(line); });
    // Set after the sign-in, which lists the matches itself and would otherwise use up the
    // LoadMatches failure.
    m_gameKit->FailNext(operation, GameKitError{"GKErrorDomain", 3, "Network down.", ""});
    SaveSocialTokenToGameCenterCloud();
    Settle();
    kovo::host::SetLogHook(previous);
    const std::string expected = std::string("Game Center: ") + step + " failed while storing the token of player p1";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(expected) != std::string::npos; }),
              1);
    // Checks the lines of all sources logged during the store, not just the expected one.
    for (const std::string& line : lines) EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
}

TEST_F(GameCenterTest, SavingWritesStorageAndTheMatchOnce) {
  ClientSNSInterface* sns = SignedIn();
  const std::string token = sns->getAccessToken(CLIENT_SNS_GAME_CENTER);
  EXPECT_TRUE(m_gameKit->GetMatches().empty());  // no copy on Game Center until saved
  SaveSocialTokenToGameCenterCloud();
  Settle();
  EXPECT_EQ(GetSecureStorageValue("GameCenterMatchData_p1"), kMarker + token);
  ASSERT_EQ(m_gameKit->GetMatches().size(), 1u);
  EXPECT_EQ(m_gameKit->GetMatches()[0].data, kMarker + token);
  // The token has not changed since the first save, so this one must neither create a second match
  // nor write the data again.
  SaveSocialTokenToGameCenterCloud();
  Settle();
  const std::vector<std::string> calls = m_gameKit->GetCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateMatch"), 1);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("SaveMatchData", 0) == 0; }),
            1);
}

// A token of 600 characters can be read from storage, but saving it must write neither to the
// keychain nor to Game Center.
TEST_F(GameCenterTest, AnOverLongTokenIsRefused) {
  SetSecureStorageValue("GameCenterMatchData_p1", std::string(kMarker) + std::string(600, 't'));
  SignedIn();
  // Takes away the long value put in above, so that the empty reads below show that the save wrote
  // nothing.
  FreshKeychain();
  SaveSocialTokenToGameCenterCloud();
  Settle();
  EXPECT_EQ(GetSecureStorageValue("GameCenterMatchData_p1"), "");
  EXPECT_TRUE(m_gameKit->GetMatches().empty());
}

TEST_F(GameCenterTest, AMatchErrorClearsTheTokenAndFailsTheLogin) {
  // The last two fields come back joined by a space as the request's text, "Network down. retry".
  m_gameKit->FailNext("LoadMatches", GameKitError{"GKErrorDomain", 3, "Network down.", "retry"});
  m_gameKit->SignIn("p1", "Ann");
  ClientSNSInterface* sns = Start();
  // INIT is not affected by the match error; just the LOGIN that waits for the token fails.
  EXPECT_EQ(Queue(sns), (std::vector<std::string>{"INIT:2", "LOGIN:4"}));
  EXPECT_EQ((*std::next(sns->getRequests().begin()))->m_text, "Network down. retry");
  EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_GAME_CENTER), "");
}

TEST_F(GameCenterTest, MadeTokensAreDistinctAndNonNegative) {
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    const std::string token = GCEncoding::MakeToken("p");
    ASSERT_EQ(token.rfind("p_", 0), 0u);
    // Index 2 is the first character after "p_". A minus there would mean that the number was
    // printed as a negative one.
    ASSERT_NE(token[2], '-');
    seen.insert(token);
  }
  // The set drops duplicates, so a size of 10000 means that no two tokens were equal.
  EXPECT_EQ(seen.size(), 10000u);
}

TEST_F(GameCenterTest, NumberOfMatches) {
  // Matches are counted whatever they hold: m1 has no data and m2 foreign data, and the answer is
  // still 2.
  m_gameKit->SetMatches({{"m1", ""}, {"m2", "x"}});
  ClientSNSInterface* sns = SignedIn();
  SNSRequestState* request = Run(sns, SNS_REQUEST_TYPE_NUMBER_OF_MATCHES, &SNSWrapperBase::getNumberOfMatches);
  EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(request->m_intData, 2);
}

// Both kinds of refusal are pinned, because they differ in wording: some operations answer with
// the Game Center wrapper's own text, others with the general one that names the request type.
TEST_F(GameCenterTest, WrapperRefusesWhileSignedOut) {
  struct Case {
    const char* why;
    int32_t type;
    SNSRequestHandler handler;
    std::string text;
  } cases[] = {
      {"uid", SNS_REQUEST_TYPE_UID, &SNSWrapperBase::getUid, GameCenterSNSWrapper::kNotAuthenticated},
      {"name", SNS_REQUEST_TYPE_NAME, &SNSWrapperBase::getName, GameCenterSNSWrapper::kNotAuthenticated},
      {"leaderboards", SNS_REQUEST_TYPE_GET_LEADERBOARDS, &SNSWrapperBase::getLeaderboards,
       GameCenterSNSWrapper::kNotAuthenticated},
      {"show achievements", SNS_REQUEST_TYPE_SHOW_ACHIVEMENTS, &SNSWrapperBase::showAchievements,
       GameCenterSNSWrapper::kNotAuthenticated},
      {"increment: the base text", SNS_REQUEST_TYPE_INCREMENT_ACHIEVEMENT, &SNSWrapperBase::incrementAchievement,
       "ERROR: User is not logged into CLIENT_SNS_GAME_CENTER SNS so they can't make request : "
       "SNS_REQUEST_TYPE_INCREMENT_ACHIEVEMENT!\n"},
      {"reset: the base text", SNS_REQUEST_TYPE_RESET_ACHIEVEMENTS, &SNSWrapperBase::resetAchievements,
       "ERROR: User is not logged into CLIENT_SNS_GAME_CENTER SNS so they can't make request : "
       "SNS_REQUEST_TYPE_RESET_ACHIEVEMENTS!\n"},
  };
  // INIT runs without a player, so the layer is initialised but signed out when the requests come.
  ClientSNSInterface* sns = Start();
  PopAll(sns);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SNSRequestState* request = Run(sns, c.type, c.handler);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed);
    EXPECT_EQ(request->m_text, c.text);
    // The refused request is still at the head; popping it lets the next row start with an empty
    // queue.
    sns->popFinishedRequest();
  }
  EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_GAME_CENTER), "");
}

// One session runs through all of these requests, and their order matters: the avatar of f1 is
// refused before the user data request and granted after it.
TEST_F(GameCenterTest, RequestsWhileSignedIn) {
  // f2 has no alias, which makes the user data and the names request fail below. The flag at the
  // end comes back as the isFriend field.
  m_gameKit->SetPlayers({{"f1", "Fay", true}, {"f2", std::nullopt, false}, {"f3", "Cy", false}});
  m_gameKit->SetFriends({"f1", "f3"});
  // Given with its length of four bytes, which the avatar result must return unchanged in size.
  m_gameKit->SetPhoto("f1", std::string("\x89PNG", 4));
  // An empty photo is what makes the player's own avatar request fail further down.
  m_gameKit->SetPhoto("p1", std::string());
  m_gameKit->SetAchievements({{"a90", 90.0}});
  m_gameKit->SetLeaderboards({{"lb1", "Best", "g"}});
  ClientSNSInterface* sns = SignedIn();
  // Makes a writer for requests with a single list parameter. The list is captured by value
  // because the writer outlives the call.
  auto ids = [](std::vector<std::string> list) {
    return [list](SNSRequestState* r) {
      r->beginWriteParams(1);
      r->writeStringArrayParam(list);
    };
  };
  auto text = [](std::string value) {
    return [value](SNSRequestState* r) {
      r->beginWriteParams(1);
      r->writeStringParam(value);
    };
  };
  // Pops the finished request so that the next one finds an empty queue. It has to come after the
  // last read of the request's fields.
  auto done = [&](SNSRequestState* r) {
    sns->popFinishedRequest();
    return r;
  };

  // Asked too early on purpose: other players' avatars are refused until user data has been
  // requested.
  SNSRequestState* avatarFirst = Run(sns, SNS_REQUEST_TYPE_USER_AVATAR, &SNSWrapperBase::getUserAvatar, text("f1"));
  EXPECT_EQ(avatarFirst->m_text, GameCenterSNSWrapper::kUserDataFirst);
  done(avatarFirst);

  // The players are taken in order and f2 ends the walk, so f1 is in the result while f3, though
  // complete, is not.
  SNSRequestState* data = Run(sns, SNS_REQUEST_TYPE_USER_DATA, &SNSWrapperBase::getUserData, ids({"f1", "f2", "f3"}));
  EXPECT_EQ(data->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(data->m_text, "Error: A user has a null id or alias");
  EXPECT_EQ(data->m_resultUserData.size(), 1u);  // the first player's entry stays
  EXPECT_EQ(data->m_resultUserData["f1"].getField("isFriend"), "true");
  done(data);

  // Unlike the user data request, this one keeps no partial result: the name of f1 is not handed
  // out either.
  SNSRequestState* names = Run(sns, SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames, ids({"f1", "f2"}));
  EXPECT_EQ(names->m_text, "Error: no player connected");
  EXPECT_TRUE(names->m_resultNames.empty());
  done(names);

  // The same request as at the start. The user data request in between is enough to let it
  // through, even though that one ended failed.
  SNSRequestState* avatar = Run(sns, SNS_REQUEST_TYPE_USER_AVATAR, &SNSWrapperBase::getUserAvatar, text("f1"));
  EXPECT_EQ(avatar->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(avatar->m_resultData.size(), 4);
  done(avatar);

  SNSRequestState* own = Run(sns, SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar, [](SNSRequestState* r) {
    r->beginWriteParams(1);
    r->writeIntParam(0);
  });
  EXPECT_EQ(own->m_text, "Game Center error: UIImagePNGRepresentation returns null.");
  done(own);

  // The first parameter decides: 2 lists all friends, while 0, used in the next request, is turned
  // down as not supported.
  SNSRequestState* friends = Run(sns, SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, [](SNSRequestState* r) {
    r->beginWriteParams(2);
    r->writeIntParam(2);
    r->writeStringArrayParam({});
  });
  EXPECT_EQ(friends->m_resultStrings, (std::vector<std::string>{"f1", "f3"}));
  done(friends);
  SNSRequestState* filtered = Run(sns, SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends, [](SNSRequestState* r) {
    r->beginWriteParams(2);
    r->writeIntParam(0);
    r->writeStringArrayParam({});
  });
  EXPECT_EQ(filtered->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(filtered->m_text.rfind("ERROR: You didn't mark SNS CLIENT_SNS_GAME_CENTER", 0), 0u);
  done(filtered);

  SNSRequestState* increment =
      Run(sns, SNS_REQUEST_TYPE_INCREMENT_ACHIEVEMENT, &SNSWrapperBase::incrementAchievement, [](SNSRequestState* r) {
        // The step is added to the cached progress of 90 percent and not capped at 100, so 90 + 20
        // is reported as 110.
        r->beginWriteParams(2);
        r->writeStringParam("a90");
        r->writeIntParam(20);
      });
  EXPECT_EQ(increment->m_status, SNSRequestState::kStatusDone);
  ASSERT_FALSE(m_gameKit->GetReportedAchievements().empty());
  EXPECT_DOUBLE_EQ(m_gameKit->GetReportedAchievements().back().percentComplete, 110.0);
  done(increment);

  SNSRequestState* score =
      Run(sns, SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE, &SNSWrapperBase::postLeaderboardScore, [](SNSRequestState* r) {
        r->beginWriteParams(4);
        r->writeStringParam("lb1");
        r->writeIntParam(-1);  // 2^32 - 1 as the unsigned score
        r->writeBoolParam(true);
        r->writeIntParam(-1);
      });
  EXPECT_EQ(score->m_status, SNSRequestState::kStatusDone);
  ASSERT_FALSE(m_gameKit->GetReportedScores().empty());
  // The same -1 goes two ways: it is reported as the score value -1, but as the context 2^32 - 1,
  // which is 4294967295.
  EXPECT_EQ(m_gameKit->GetReportedScores().back().first.value, -1);
  EXPECT_EQ(m_gameKit->GetReportedScores().back().first.context, 4294967295u);
  EXPECT_TRUE(m_gameKit->GetReportedScores().back().second);
  done(score);

  SNSRequestState* boards = Run(sns, SNS_REQUEST_TYPE_GET_LEADERBOARDS, &SNSWrapperBase::getLeaderboards);
  ASSERT_EQ(boards->m_leaderboards.size(), 1u);
  EXPECT_EQ(boards->m_leaderboards[0].m_title, "Best");
  done(boards);

  // The fixture's own address serves as the view controller; the scripted GameKit just records the
  // screen as a text.
  SetGameCenterViewController(this);
  // Not settled, so the status read next was set by the handler and not by a later answer.
  SNSRequestState* screen = Run(sns, SNS_REQUEST_TYPE_SHOW_LEADEARBOARD_BY_ID, &SNSWrapperBase::showLeaderboardByID,
                                text("lb1"), false);
  EXPECT_EQ(screen->m_status, SNSRequestState::kStatusDone);  // done at once
  const std::vector<std::string> calls = m_gameKit->GetCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "PresentScreen 0 0 lb1"), calls.end());
  done(screen);

  SNSRequestState* reset = Run(sns, SNS_REQUEST_TYPE_RESET_ACHIEVEMENTS, &SNSWrapperBase::resetAchievements);
  EXPECT_EQ(reset->m_status, SNSRequestState::kStatusDone);
  // The sign-in had cached a90, so the reset has to empty the layer's cache as well as answer the
  // request.
  EXPECT_EQ(GameCenterZKSocialLib::getInstance()->getAchievementCount(), 0u);
}

// An answer must go to the request that asked for it. By the time the leaderboards arrive, a
// LOGOUT has taken the head of the queue, and writing to the head would damage that one.
TEST_F(GameCenterTest, ASignOutWhileALeaderboardListIsInFlightLeavesTheLogoutAsItWas) {
  m_gameKit->SetLeaderboards({{"lb1", "Best", "g"}});
  ClientSNSInterface* sns = SignedIn();
  m_gameKit->Hold("LoadLeaderboards");
  SNSRequestState* boards = Run(sns, SNS_REQUEST_TYPE_GET_LEADERBOARDS, &SNSWrapperBase::getLeaderboards);
  m_gameKit->SignOut();
  Settle();
  // The finished LOGOUT was put in front of the request that is still running.
  ASSERT_EQ(Queue(sns), (std::vector<std::string>{"LOGOUT:2", "GET_LEADERBOARDS:1"}));
  m_gameKit->ReleaseHeld("LoadLeaderboards");
  Settle();
  const SNSRequestState* logout = sns->getRequests().front();
  EXPECT_TRUE(logout->m_leaderboards.empty());
  EXPECT_EQ(logout->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(boards->m_leaderboards.size(), 1u);
}

// Covers the gap between GameKit losing its player and the layer hearing of it. There is
// deliberately no Settle after the sign-out, as it would close that gap.
TEST_F(GameCenterTest, UidAndNameWithoutAPlayerFailWithoutText) {
  ClientSNSInterface* sns = SignedIn();
  GameCenterZKSocialLib* platform = GameCenterZKSocialLib::getInstance();
  m_gameKit->SignOut();  // GameKit forgets the player; the login flag follows on the main queue
  // The platform is called directly, past wrapper and queue, so the request needs no handler and
  // can live on the stack.
  SNSRequestState uid(CLIENT_SNS_GAME_CENTER, nullptr, SNS_REQUEST_TYPE_UID, 0, SNSRequestState::kStatusRunning);
  platform->gameCenterZKSocialLib_getUid(&uid);
  EXPECT_EQ(uid.m_status, SNSRequestState::kStatusFailed);
  EXPECT_TRUE(uid.m_text.empty());
  SNSRequestState name(CLIENT_SNS_GAME_CENTER, nullptr, SNS_REQUEST_TYPE_NAME, 0, SNSRequestState::kStatusRunning);
  platform->gameCenterZKSocialLib_getName(&name);
  EXPECT_EQ(name.m_status, SNSRequestState::kStatusFailed);
  EXPECT_TRUE(name.m_text.empty());
  (void)sns;
}

TEST_F(GameCenterTest, TheSecureStorageFileIsPrivate) {
  // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
  // the X characters.
  char pattern[] = "/tmp/gc-secure-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/keychain";
  kovo::host::FileKeychain keychain(folder, "", "shared");
  // Moves the storage manager from the scripted keychain to one that writes real files, before the
  // sign-in and the save use it.
  ostrum::SecureStorageManager::GetInstance()->Attach(&keychain, &m_host->GetScriptedUserDefaults());
  SignedIn();
  SaveSocialTokenToGameCenterCloud();
  Settle();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    // Asks the system for the permission bits in octal. 600 means that the owner may read and
    // write and nobody else has access; fgets keeps the line break, hence the comparison with
    // "600\n".
    FILE* pipe = popen(("stat -c %a '" + entry.path().string() + "'").c_str(), "r");
    char mode[16] = {};
    ASSERT_NE(pipe, nullptr);
    ASSERT_NE(std::fgets(mode, sizeof mode, pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(std::string(mode), "600\n") << entry.path();
  }
  // Without a single file the loop would have checked nothing and the test would still pass.
  EXPECT_GT(files, 0);
  // The file keychain is a local of this test, so the storage manager must let go of it before the
  // function returns.
  FreshKeychain();
  std::filesystem::remove_all(pattern);
}

TEST_F(GameCenterTest, AScriptNamedByTheVariableIsTheGameKitOfGameRuns) {
  // Removes the host's GameKit and, on the next line, switches its social services off, so that
  // the script is the one remaining source.
  m_host->SetGameKit(nullptr);
  m_host->SetSocialServices(false, "", false, false);
  const std::string path = m_folder + "/gamecenter.json";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // A script with player p9 and one match whose data is the marker followed by a token, which the
  // sign-in is expected to find.
  const std::string script = std::string(R"({"player": {"id": "p9", "alias": "Nina"}, "matches": [{"id": "m1", "data": ")") +
                             kMarker + R"(secret-token-77"}]})";
  std::fwrite(script.data(), 1, script.size(), file);
  std::fclose(file);
  struct Case {
    const char* why;
    std::string variable;
    bool available;
  } cases[] = {{"no variable: no GameKit", "", false},
               {"an unreadable script: none", m_folder + "/absent.json", false},
               {"the script", path, true}};
  // The row with the valid script must stay the last one, because the rest of the test works with
  // the GameKit it leaves behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Forgets the outcome of the previous row, so that the variable is looked at afresh.
    ResetGameKitScriptForTests();
    if (c.variable.empty()) unsetenv(kGameCenterScriptVariable);
    else setenv(kGameCenterScriptVariable, c.variable.c_str(), 1);
    EXPECT_EQ(IsGameCenterAvailable(), c.available);
  }
  ::testing::internal::CaptureStdout();
  // From here to the end of the capture all printed output is collected, to show that neither the
  // lookup nor the save prints the token.
  ClientSNSInterface* sns = MakeInterface({"GameCenter"}, false);
  sns->initSNS(CLIENT_SNS_GAME_CENTER);
  sns->processRequests();
  // The cast relies on the last row: the GameKit in use is now the one built from the script.
  auto* scripted = static_cast<ScriptedGameKit*>(GetGameKit());
  // Settle cannot be used, as it waits for m_gameKit and not for this object. A fixed ten rounds
  // of waiting and draining take its place.
  for (int i = 0; i < 10; ++i) {
    scripted->WaitIdle();
    kovo::host::DrainMainThreadQueue();
  }
  EXPECT_EQ(Queue(sns), (std::vector<std::string>{"INIT:2", "LOGIN:2"}));
  EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_GAME_CENTER), "secret-token-77");
  SaveSocialTokenToGameCenterCloud();
  scripted->WaitIdle();
  kovo::host::DrainMainThreadQueue();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("secret-token-77"), std::string::npos) << printed;
  // The layer is reset while the script's GameKit still exists; then the variable and the loaded
  // script are dropped so that later tests do not meet them.
  ResetLayer();
  kovo::host::DrainMainThreadQueue();
  unsetenv(kGameCenterScriptVariable);
  ResetGameKitScriptForTests();
}

TEST_F(GameCenterTest, ChallengeablePlayersAndChallenges) {
  // The player p1 has 500 in lb1. Of the others, f1 with 400 is lower, f2 is equal, f3 is higher,
  // and f4 has a score in another leaderboard, so f1 alone remains.
  m_gameKit->SetScores({{"lb1", std::string("p1"), 500, 0},
                        {"lb1", std::string("f1"), 400, 0},
                        {"lb1", std::string("f2"), 500, 0},
                        {"lb1", std::string("f3"), 900, 0},
                        {"lb2", std::string("f4"), 1, 0}});
  ClientSNSInterface* sns = SignedIn();
  SNSRequestState* select = Run(sns, SNS_REQUEST_TYPE_SELECT_LEADERBOARD_CHALLENGEABLE_PLAYERS,
                                &SNSWrapperBase::selectLeaderboardChallengeablePlayers, [](SNSRequestState* r) {
                                  r->beginWriteParams(1);
                                  r->writeStringParam("lb1");
                                });
  EXPECT_EQ(select->m_status, SNSRequestState::kStatusDone);
  // Equal scores and the player's own are left out; only lower scores count.
  EXPECT_EQ(select->m_resultStrings, std::vector<std::string>{"f1"});
  sns->popFinishedRequest();

  // Nobody has a score in lb9, so the player's own score is missing and there is nothing to
  // compare with.
  SNSRequestState* noScore = Run(sns, SNS_REQUEST_TYPE_SELECT_LEADERBOARD_CHALLENGEABLE_PLAYERS,
                                 &SNSWrapperBase::selectLeaderboardChallengeablePlayers, [](SNSRequestState* r) {
                                   r->beginWriteParams(1);
                                   r->writeStringParam("lb9");
                                 });
  EXPECT_EQ(noScore->m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(noScore->m_text, "GameCenter error from loadScoresWithCompletionHandler: couldn't get the user's score");
  sns->popFinishedRequest();

  SNSRequestState* issue = Run(sns, SNS_REQUEST_TYPE_ISSUE_ACHIEVEMENT_CHALLENGE,
                               &SNSWrapperBase::issueAchievementChallenge, [](SNSRequestState* r) {
                                 r->beginWriteParams(3);
                                 r->writeStringParam("a1");
                                 r->writeStringArrayParam({});
                                 r->writeStringParam("beat me");
                               });
  EXPECT_EQ(issue->m_status, SNSRequestState::kStatusDone);
  const std::vector<std::string> calls = m_gameKit->GetCalls();
  // An empty list travels as the empty joined text, which splits into one empty identifier.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "IssueAchievementChallenge a1 [] beat me"), calls.end());
  sns->popFinishedRequest();

  SNSRequestState* got = Run(sns, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, &SNSWrapperBase::gotAchievement,
                             [](SNSRequestState* r) {
                               r->beginWriteParams(1);
                               r->writeStringParam("a2");
                             });
  EXPECT_EQ(got->m_status, SNSRequestState::kStatusDone);
  ASSERT_FALSE(m_gameKit->GetReportedAchievements().empty());
  // gotAchievement takes no percentage; it reports the achievement as fully reached.
  EXPECT_DOUBLE_EQ(m_gameKit->GetReportedAchievements().back().percentComplete, 100.0);
}

// GameKit answers from its own thread while the game thread runs the queue, asks whether the
// player is signed in and reads the token: every answer reaches request state on the game thread.
TEST_F(GameCenterTest, ConcurrentAnswersWhileTheGameThreadRunsTheQueue) {
  // Declared first so that it covers the whole test, including the join and the final emptying of
  // the queue.
  ostrum::testing::Watchdog watchdog("Game Center answers from GameKit's thread");
  m_gameKit->SetLeaderboards({{"lb1", "Best", "g"}});
  m_gameKit->SetFriends({"f1", "f2"});
  ClientSNSInterface* sns = SignedIn();
  std::atomic<bool> stop{false};
  // Even rounds sign in, odd ones sign out. With i % 3 the names run p0, p2, p1 and again from p0,
  // so each sign-in brings a different player than the one before.
  std::thread player([&] {
    for (int i = 0; i < 200 && !stop; ++i) {
      if (i % 2 == 0) m_gameKit->SignIn("p" + std::to_string(i % 3), "A");
      else m_gameKit->SignOut();
    }
  });
  size_t reads = 0;
  for (int frame = 0; frame < 2000; ++frame) {
    // Adds a request every tenth frame, 200 in all, so that sign-ins and sign-outs keep hitting
    // requests at different stages.
    if (frame % 10 == 0) sns->getFriends(CLIENT_SNS_GAME_CENTER, 2, {});
    if (sns->processRequests() == 1) sns->popFinishedRequest();
    // The sizes are added up so that the token's characters are really fetched; the sum ends up as
    // a test property and is not judged.
    if (sns->isLoggedIn(CLIENT_SNS_GAME_CENTER)) reads += sns->getAccessToken(CLIENT_SNS_GAME_CENTER).size();
    // The answers are let in here, on the game thread, between two runs of the queue.
    kovo::host::DrainMainThreadQueue();
  }
  stop = true;
  // Must come before the checks below, which need a GameKit state that no longer changes, and
  // before the thread object is destroyed.
  player.join();
  // Finishes what is left, with a bound on the frames so that a request that never ends shows up
  // as a failed check and not as an endless loop.
  for (int frame = 0; frame < 2000 && !sns->isRequestQueueEmpty(); ++frame) {
    Settle();
    if (sns->processRequests() == 1) sns->popFinishedRequest();
  }
  EXPECT_TRUE(sns->isRequestQueueEmpty()) << "every request ends";
  // Whichever call came last on the other thread, the layer must have arrived at the same login
  // state as GameKit.
  EXPECT_EQ(sns->isLoggedIn(CLIENT_SNS_GAME_CENTER), m_gameKit->IsAuthenticated());
  ::testing::Test::RecordProperty("token_bytes_read", int(reads));
}

}  // namespace
}  // namespace sociallib
