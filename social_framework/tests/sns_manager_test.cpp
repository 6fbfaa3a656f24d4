/*
 * Runs SNSManager over scripted network wrappers and checks what it makes of finished requests. A
 * call on the manager or the interface queues requests, Update carries them through the wrapper
 * frame by frame, and each outcome is looked for in the stored SNSNetworkData and in events that
 * carry an id, a success value and a network. Wall posts and shares are also kept in a list of the
 * manager's own, where a post can wait for a login or for the player's name. The later tests check
 * that this waiting list keeps its order, survives failures of unrelated requests and ends up
 * empty.
 */
#include "social_framework/sns_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"

namespace socialframework {
namespace {

using sociallib::ClientSNSInterface;
using sociallib::testing::ScriptedAnswer;
using sociallib::SNSRequestState;
using sociallib::testing::ScriptedWrapper;
using Event = std::tuple<int32_t, int32_t, int32_t>;  // event, success, network

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;
constexpr int32_t kTest = sociallib::CLIENT_SNS_TEST;
constexpr int32_t kSina = sociallib::CLIENT_SNS_SINA_WEIBO;

// Gives each test a manager over four networks, each with a scripted wrapper that is already
// logged in. A test that needs a login step sets m_loggedIn back to false.
class SNSManagerTest : public sociallib::testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    m_host->SetSocialServices(true, "6.0", false, false);
    m_sns = MakeInterface({"Facebook", "GameCenter", "Test", "SinaWeibo"});
    for (const int32_t network : {kFacebook, kGameCenter, kTest, kSina}) {
      m_wrappers[network] = sociallib::testing::InstallScriptedWrapper(m_sns, network);
      m_wrappers[network]->m_loggedIn = true;
    }
    m_manager = std::make_unique<SNSManager>();
  }
  void TearDown() override {
    // The manager works on the interface, so it is destroyed before the base class takes the host
    // down.
    m_manager.reset();
    SnsHostFixture::TearDown();
  }

  // Runs frames until the interface's queue is empty; bounded.
  void RunFrames(int frames = 50) {
    for (int i = 0; i < frames && m_manager->IsRequestPending(); ++i) m_manager->Update();
  }

  // Uses at() so that a request that was never started fails the test by an exception instead of
  // reading past the end.
  std::string StartedParams(int32_t network, size_t index) { return m_wrappers[network]->startedParams.at(index); }

  ClientSNSInterface* m_sns = nullptr;
  std::map<int32_t, ScriptedWrapper*> m_wrappers;
  std::unique_ptr<SNSManager> m_manager;
};

// One callback per event id, so that the record names the event.
template <int32_t kEventId>
int32_t RecordEvent(void* userData, int32_t success, int32_t network) {
  // The callback is told the success and the network but not the event, so the id comes from the
  // template argument. userData is the vector given at registration and has to be alive whenever
  // an event is raised.
  static_cast<std::vector<Event>*>(userData)->emplace_back(kEventId, success, network);
  return 0;
}

// Registers one callback instance for each id in the sequence. A registration for network 0 hears
// the events of all networks, one for a given network hears just its own. AllEvents runs from 2 to
// 19 without 10, so an event with id 10 would go unnoticed here.
template <int32_t... kIds>
void RegisterAll(SNSManager& manager, int32_t network, std::vector<Event>* out,
                 std::integer_sequence<int32_t, kIds...>) {
  (manager.RegisterEventListener(kIds, network, &RecordEvent<kIds>, out), ...);
}

using AllEvents = std::integer_sequence<int32_t, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19>;

// Builds a request by hand, already in the queued state so that Update can start it. The caller
// passes the pointer on to pushRequestToFront and does not delete it.
SNSRequestState* ReadyRequest(int32_t network, sociallib::SNSRequestHandler handler, int32_t type) {
  return new SNSRequestState(network, handler, type, 0, SNSRequestState::kStatusQueued);
}

TEST_F(SNSManagerTest, FinishedRequestsBecomeEventsAndStoredResults) {
  struct Case {
    const char* why;
    int32_t network;
    // The request type whose answer is scripted; 0 leaves the wrapper without a script for the
    // row.
    int32_t answerType;
    ScriptedAnswer answer;
    std::function<void(SNSManager&, ClientSNSInterface*)> issue;
    std::vector<Event> expected;
    // May be null when the events alone are of interest.
    std::function<void(SNSNetworkData*)> check;
  };
  ScriptedAnswer failed;
  failed.status = SNSRequestState::kStatusFailed;
  failed.text = "no";
  ScriptedAnswer uid;
  uid.text = "uid-7";
  // Game Center serves both friend events with one request: filter 0 raises 7 and 8 on success but
  // just 7 on failure, and filter 1 sends nothing.
  ScriptedAnswer friends;
  friends.strings = {"a", "b"};
  // A cancelled login is a failed one with an extra mark, so its row expects success 0 as well as
  // the stored flag.
  ScriptedAnswer cancelled = failed;
  cancelled.cancelledByUser = true;
  ScriptedAnswer names;
  names.names = {{"1", "one"}, {"2", "two"}};
  ScriptedAnswer permission;
  permission.flag = true;
  // A failed request still raises its event, with success 0, but leaves no result: "uid failed"
  // expects {9, 0, kFacebook} and no text 3.
  const Case cases[] = {
      {"uid", kFacebook, 2, uid, [](SNSManager& m, auto) { m.RequestUid(kFacebook); }, {{9, 1, kFacebook}},
       [](SNSNetworkData* d) {
         std::string text;
         EXPECT_TRUE(d->GetText(3, text));
         EXPECT_EQ(text, "uid-7");
       }},
      {"uid failed", kFacebook, 2, failed, [](SNSManager& m, auto) { m.RequestUid(kFacebook); }, {{9, 0, kFacebook}},
       [](SNSNetworkData* d) { EXPECT_FALSE(d->HasText(3)); }},
      {"friends filter 0", kFacebook, 3, friends, [](SNSManager& m, auto) { m.GetFriends(kFacebook, 0); },
       {{7, 1, kFacebook}},
       [](SNSNetworkData* d) {
         // The filter selects both the event and the list: 0 raises 7 and fills list 1, while 1
         // raises 8 and fills list 2. Filter 2 raises 6.
         std::vector<std::string> ids;
         EXPECT_TRUE(d->GetIdList(1, ids));
         EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
       }},
      {"friends filter 1", kFacebook, 3, friends, [](SNSManager& m, auto) { m.GetFriends(kFacebook, 1); },
       {{8, 1, kFacebook}},
       [](SNSNetworkData* d) {
         std::vector<std::string> ids;
         EXPECT_TRUE(d->GetIdList(2, ids));
         // The result of filter 1 must not land in the list that belongs to filter 0.
         EXPECT_FALSE(d->GetIdList(1, ids));
       }},
      {"friends filter 2", kFacebook, 3, friends, [](SNSManager& m, auto) { m.GetFriends(kFacebook, 2); },
       {{6, 1, kFacebook}}, nullptr},
      {"friends filter 5 raises nothing", kFacebook, 3, friends, [](SNSManager& m, auto) { m.GetFriends(kFacebook, 5); },
       {}, [](SNSNetworkData* d) {
         // A filter without an event of its own still has its answer stored, in list 1 as for
         // filter 0.
         std::vector<std::string> ids;
         EXPECT_TRUE(d->GetIdList(1, ids));
       }},
      {"friends failed", kFacebook, 3, failed, [](SNSManager& m, auto) { m.GetFriends(kFacebook, 1); },
       {{8, 0, kFacebook}}, nullptr},
      {"refused friends keep their filter", sociallib::CLIENT_SNS_TWITTER, 0, ScriptedAnswer(),
       [](SNSManager& m, auto) { m.GetFriends(sociallib::CLIENT_SNS_TWITTER, 1); },
       {{8, 0, sociallib::CLIENT_SNS_TWITTER}}, nullptr},
      {"Game Center friends", kGameCenter, 3, friends, [](SNSManager& m, auto) { m.GetFriends(kGameCenter, 0); },
       {{7, 1, kGameCenter}, {8, 1, kGameCenter}}, nullptr},
      {"Game Center friends failed", kGameCenter, 3, failed, [](SNSManager& m, auto) { m.GetFriends(kGameCenter, 0); },
       {{7, 0, kGameCenter}}, nullptr},
      {"Game Center friends filter 1 sends nothing", kGameCenter, 3, friends,
       [](SNSManager& m, auto) { m.GetFriends(kGameCenter, 1); }, {}, nullptr},
      {"name", kFacebook, 9, uid, [](SNSManager&, ClientSNSInterface* s) { s->getName(kFacebook); },
       {{4, 1, kFacebook}},
       [](SNSNetworkData* d) {
         std::string text;
         EXPECT_TRUE(d->GetText(0, text));
         EXPECT_EQ(text, "uid-7");
       }},
      {"login cancelled", kFacebook, 18, cancelled,
       [](SNSManager&, ClientSNSInterface* s) { s->login(kFacebook); }, {{3, 0, kFacebook}},
       [](SNSNetworkData* d) {
         // Starts as false, so the true below must come from the stored flag.
         bool flag = false;
         EXPECT_TRUE(d->GetFlag(7, flag));
         EXPECT_TRUE(flag);
       }},
      {"logout", kFacebook, 19, ScriptedAnswer(),
       [](SNSManager& m, auto) {
         // Plants a uid that the logout has to remove.
         m.GetNetworkData(kFacebook)->SetText(3, "old");
         m.Logout(kFacebook);
       },
       {{2, 1, kFacebook}}, [](SNSNetworkData* d) { EXPECT_FALSE(d->HasText(3)); }},
      {"message", kFacebook, 29, ScriptedAnswer(), [](SNSManager& m, auto) { m.SendMsg(kFacebook, "m", {"x"}, "s", 0); },
       {{16, 1, kFacebook}}, nullptr},
      {"achievement", kTest, 33, failed, [](SNSManager& m, auto) { m.PostAchievement(kTest, 12); }, {{13, 0, kTest}},
       nullptr},
      {"score on another network", kFacebook, 0, ScriptedAnswer(),
       [](SNSManager& m, auto) { m.PostScore(kFacebook, 10, "best"); }, {{18, 0, kFacebook}}, nullptr},
      {"user names merge", kFacebook, 8, names,
       [](SNSManager& m, ClientSNSInterface* s) {
         // A name already stored wins over a new one: "1" stays "kept" although the answer says
         // "one", while "2" is added.
         m.GetNetworkData(kFacebook)->MergeNames(4, {{"1", "kept"}});
         s->pushRequestToFront(ReadyRequest(kFacebook, &sociallib::SNSWrapperBase::getUserNames, 8));
       },
       {{12, 1, kFacebook}},
       [](SNSNetworkData* d) {
         EXPECT_EQ(*d->GetNames(4), (std::map<std::string, std::string>{{"1", "kept"}, {"2", "two"}}));
       }},
      {"permission", kFacebook, 20, permission,
       [](SNSManager&, ClientSNSInterface* s) {
         s->pushRequestToFront(ReadyRequest(kFacebook, &sociallib::SNSWrapperBase::checkPermission, 20));
       },
       {{19, 1, kFacebook}},
       [](SNSNetworkData* d) {
         bool flag = false;
         EXPECT_TRUE(d->GetFlag(6, flag));
         EXPECT_TRUE(flag);
       }},
      {"achievements", kFacebook, 54, ScriptedAnswer(),
       [](SNSManager&, ClientSNSInterface* s) {
         SNSRequestState* request = ReadyRequest(kFacebook, &sociallib::SNSWrapperBase::getUserAchievements, 54);
         // The results are put on the request itself, since the scripted answer of this row is
         // empty. The title on the second entry shows that the list is stored complete and in
         // order.
         request->m_achievements.resize(2);
         request->m_achievements[1].m_title = "won";
         s->pushRequestToFront(request);
       },
       {{14, 1, kFacebook}},
       [](SNSNetworkData* d) {
         ASSERT_NE(d->GetAchievements(5), nullptr);
         EXPECT_EQ(d->GetAchievements(5)->at(1).m_title, "won");
       }},
      {"avatar failed", kFacebook, 10, failed,
       [](SNSManager&, ClientSNSInterface* s) {
         s->pushRequestToFront(ReadyRequest(kFacebook, &sociallib::SNSWrapperBase::getAvatar, 10));
       },
       {{17, 0, kFacebook}}, nullptr},
  };
  std::vector<Event> heard;
  std::vector<Event> facebookHeard;
  for (const Case& c : cases) {
    heard.clear();
    facebookHeard.clear();
    // Stored results and listeners belong to the manager, so each row gets a new one and registers
    // again.
    m_manager = std::make_unique<SNSManager>();
    RegisterAll(*m_manager, 0, &heard, AllEvents());
    RegisterAll(*m_manager, kFacebook, &facebookHeard, AllEvents());
    // The wrappers outlive the rows, so a script from an earlier row has to be removed by hand.
    for (auto& [network, wrapper] : m_wrappers) wrapper->answers.clear();
    if (c.answerType != 0) m_wrappers[c.network]->answers[c.answerType] = c.answer;
    c.issue(*m_manager, m_sns);
    RunFrames();
    EXPECT_EQ(heard, c.expected) << c.why;
    std::vector<Event> expectedFacebook;
    // Listeners for one network must hear exactly the events of that network: the Game Center rows
    // expect an empty Facebook list, the others the same list as network 0.
    for (const Event& event : c.expected) {
      if (std::get<2>(event) == kFacebook) expectedFacebook.push_back(event);
    }
    EXPECT_EQ(facebookHeard, expectedFacebook) << c.why;
    // An empty std::function throws when called, so rows with a null check are skipped.
    if (c.check) c.check(m_manager->GetNetworkData(c.network));
  }
}

TEST_F(SNSManagerTest, InitAnnouncesAtOnceWhenAlreadyInitialised) {
  std::vector<Event> heard;
  RegisterAll(*m_manager, 0, &heard, AllEvents());
  // The network is initialised already, so the event is raised inside this call and no request is
  // queued.
  m_manager->InitSNS(kFacebook);
  EXPECT_EQ(heard, (std::vector<Event>{{15, 1, kFacebook}}));
  EXPECT_FALSE(m_manager->IsRequestPending());
  // Clearing the static flag makes the next InitSNS send a real request, whose success sets the
  // flag again.
  ClientSNSInterface::s_initializedNetworks[kTest] = false;
  m_manager->InitSNS(kTest);
  RunFrames();
  EXPECT_EQ(heard, (std::vector<Event>{{15, 1, kFacebook}, {15, 1, kTest}}));
  EXPECT_TRUE(m_manager->IsInitialized(kTest));
}

TEST_F(SNSManagerTest, KnownUidIsAnnouncedWithoutARequest) {
  std::vector<Event> heard;
  RegisterAll(*m_manager, 0, &heard, AllEvents());
  // With the uid stored, RequestUid raises its event at once and does not ask the network.
  m_manager->GetNetworkData(kFacebook)->SetText(3, "known");
  m_manager->RequestUid(kFacebook);
  EXPECT_EQ(heard, (std::vector<Event>{{9, 1, kFacebook}}));
  EXPECT_FALSE(m_manager->IsRequestPending());
  m_manager->RequestUid(sociallib::CLIENT_SNS_TWITTER);  // not supported: nothing
  EXPECT_FALSE(m_manager->IsRequestPending());
  // Not logged in: a LOGIN goes first.
  m_wrappers[kTest]->m_loggedIn = false;
  m_manager->RequestUid(kTest);
  RunFrames();
  EXPECT_EQ(m_wrappers[kTest]->started,
            (std::vector<int32_t>{sociallib::SNS_REQUEST_TYPE_LOGIN, sociallib::SNS_REQUEST_TYPE_UID}));
}

TEST_F(SNSManagerTest, UserDataComesInBatchesAndCompletesOnce) {
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) ids.push_back(std::to_string(i));
  // Each network has its own limit of ids per request: 120 ids make batches of 50, 50 and 20 on
  // Facebook, 120 batches of one id on Sina and 40 batches of three on the test network.
  struct Case {
    int32_t network;
    int expectedBatches;
    size_t firstBatch;
  } cases[] = {{kFacebook, 3, 50}, {kSina, 120, 1}, {kTest, 40, 3}};
  std::vector<Event> heard;
  for (const Case& c : cases) {
    heard.clear();
    m_manager = std::make_unique<SNSManager>();
    RegisterAll(*m_manager, 0, &heard, AllEvents());
    // The return value is the number of requests queued, not the number of ids.
    EXPECT_EQ(m_manager->GetUserData(c.network, ids, 1), c.expectedBatches) << c.network;
    EXPECT_EQ(m_sns->getRequests().size(), static_cast<size_t>(c.expectedBatches));
    const SNSRequestState* first = m_sns->getRequests().front();
    EXPECT_TRUE(first->m_withAvatarData);
    // Reading moves a position inside the request, while the queue hands out const pointers; hence
    // the casts. The integer comes before the id list and must be read first.
    const_cast<SNSRequestState*>(first)->beginReadParams();
    const_cast<SNSRequestState*>(first)->readIntParam();
    EXPECT_EQ(const_cast<SNSRequestState*>(first)->readStringArrayParam().size(), c.firstBatch);
    // One of the rows has 120 requests to finish, so the usual limit of 50 frames might be too
    // small.
    RunFrames(1000);
    // However many batches there were, the completion event comes once, after all 120 users have
    // been stored.
    EXPECT_EQ(heard, (std::vector<Event>{{11, 1, c.network}})) << c.network;
    EXPECT_EQ(m_manager->GetNetworkData(c.network)->GetUserDataMap().size(), 120u);
    EXPECT_EQ(m_manager->GetNetworkData(c.network)->GetUserDataMap().at("7").getField("name"), "user 7");
  }
  // Facebook: 50, 50 and 20 ids.
  m_wrappers[kFacebook]->startedParams.clear();
  m_manager->GetUserData(kFacebook, ids, 0);
  RunFrames();
  ASSERT_EQ(m_wrappers[kFacebook]->startedParams.size(), 3u);
}

// Records which call each completion belongs to. The event does not carry the call number, so the
// callback has to ask the manager for it while the event is being raised; afterwards the manager
// answers 0.
struct CallProbe {
  SNSManager* manager;
  std::vector<std::pair<int32_t, int32_t>> completed;  // call, success
};

int32_t RecordCompletion(void* userData, int32_t success, int32_t) {
  CallProbe* probe = static_cast<CallProbe*>(userData);
  probe->completed.emplace_back(probe->manager->GetCompletingUserDataCall(), success);
  return 0;
}

TEST_F(SNSManagerTest, AnEmptyIdListCompletesAtOnceAndConsumesNoLaterAnswer) {
  CallProbe probe{m_manager.get(), {}};
  m_manager->RegisterEventListener(SNS_GET_USER_DATA_ALL, kFacebook, &RecordCompletion, &probe);
  // With no ids there is no batch, so the call returns 0 and completes with success before
  // returning. It still receives a call number of its own.
  EXPECT_EQ(m_manager->GetUserData(kFacebook, {}, 0), 0);
  const int32_t emptyCall = m_manager->GetLastUserDataCall(kFacebook);
  EXPECT_FALSE(m_manager->IsRequestPending());
  EXPECT_EQ(m_manager->GetUserData(kFacebook, {"1", "2"}, 0), 1);
  const int32_t realCall = m_manager->GetLastUserDataCall(kFacebook);
  EXPECT_NE(emptyCall, realCall);
  RunFrames();
  // The empty call comes first and each number appears once, so the answer to the second call was
  // not counted for the empty one.
  EXPECT_EQ(probe.completed, (std::vector<std::pair<int32_t, int32_t>>{{emptyCall, 1}, {realCall, 1}}));
  EXPECT_EQ(m_manager->GetCompletingUserDataCall(), 0);
}

// A name that has been filled in is not searched again. With the name "x{player}", the text "hi
// {player}!" becomes "hi x{player}!" and the replacing stops there.
TEST_F(SNSManagerTest, PlaceholdersAreFilledOnceEach) {
  struct Case {
    const char* why;
    std::string message;
    std::string name;
    std::string expected;
  } cases[] = {
      {"two adjacent placeholders", "{player}{player} won", "Al", "AlAl won"},
      {"a name that holds the placeholder", "hi {player}!", "x{player}", "hi x{player}!"},
      {"no placeholder", "plain", "Al", "plain"},
  };
  for (const Case& c : cases) {
    m_wrappers[kFacebook]->startedParams.clear();
    // With the name stored, the post does not have to wait for a NAME request and is the one
    // request started.
    m_manager->GetNetworkData(kFacebook)->SetText(0, c.name);
    m_manager->PostToWall(kFacebook, c.message, "link", "{player}", "desc", "pic", "act", "cap", "", 2);
    RunFrames();
    ASSERT_EQ(m_wrappers[kFacebook]->startedParams.size(), 1u) << c.why;
    // The request holds seven texts in an order of its own: the picture goes before the
    // description, although PostToWall takes them the other way round. The link title "{player}"
    // is filled in like the message.
    EXPECT_EQ(StartedParams(kFacebook, 0),
              sociallib::testing::ParamBytes()
                  .Count(7).Text(c.expected).Text("link").Text(c.name).Text("pic").Text("desc").Text("act").Text("cap")
                  .bytes)
        << c.why;
  }
  // Each of the three letters is replaced once, giving six, although the replacement contains the
  // letter searched for. An empty search text leaves the input as it is.
  EXPECT_EQ(SNSManager::ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(SNSManager::ReplaceAll("abc", "", "x"), "abc");
}

TEST_F(SNSManagerTest, APostWaitsForTheNameThenGoes) {
  std::vector<Event> heard;
  RegisterAll(*m_manager, 0, &heard, AllEvents());
  m_wrappers[kFacebook]->answers[9].text = "Bo";
  // The message needs the player's name, which is not stored yet, so the manager asks for the name
  // first. Event 5 with success 0 says here that the post is held, not that it has ended; its
  // success follows as a second event 5.
  m_manager->PostToWall(kFacebook, "{player} scored", "", "", "", "", "", "", "friend-1", 2);
  EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}}));  // held for the name
  RunFrames();
  EXPECT_EQ(m_wrappers[kFacebook]->started,
            (std::vector<int32_t>{sociallib::SNS_REQUEST_TYPE_NAME, sociallib::SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL}));
  // A post to a friend still has seven texts, with the friend's id in first place.
  EXPECT_EQ(StartedParams(kFacebook, 1), sociallib::testing::ParamBytes()
                                             .Count(7).Text("friend-1").Text("Bo scored").Text("").Text("").Text("")
                                             .Text("").Text("").bytes);
  EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}, {4, 1, kFacebook}, {5, 1, 1}}));
  EXPECT_TRUE(m_manager->GetPosts().empty());
}

TEST_F(SNSManagerTest, APostBehindAQueuedLoginGoesAfterIt) {
  std::vector<Event> heard;
  RegisterAll(*m_manager, 0, &heard, AllEvents());
  m_wrappers[kFacebook]->m_loggedIn = false;
  m_manager->Login(kFacebook);  // LOGIN and NAME
  // The text has no placeholder, so this share waits for the login alone. It is then sent ahead of
  // the NAME request that Login had queued before it.
  m_manager->Share(kFacebook, "", "", "", "come", "", {"f1", "f2"}, 1);
  RunFrames();
  EXPECT_EQ(m_wrappers[kFacebook]->started,
            (std::vector<int32_t>{sociallib::SNS_REQUEST_TYPE_LOGIN, sociallib::SNS_REQUEST_TYPE_GAME_REQUEST,
                                  sociallib::SNS_REQUEST_TYPE_NAME}));
  EXPECT_EQ(StartedParams(kFacebook, 1),
            sociallib::testing::ParamBytes().Count(3).List({"f1", "f2"}).Text("come").Text("").bytes);
  EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}, {3, 1, kFacebook}, {5, 1, 1}, {4, 1, kFacebook}}));
}

TEST_F(SNSManagerTest, FailuresEndOnlyThePostTheyConcern) {
  std::vector<Event> heard;
  RegisterAll(*m_manager, 0, &heard, AllEvents());
  // Facebook's NAME request fails too, which is the one the post below depends on.
  m_wrappers[kFacebook]->answers[9].status = SNSRequestState::kStatusFailed;
  m_wrappers[kTest]->answers[2].status = SNSRequestState::kStatusFailed;
  m_wrappers[kTest]->answers[9].status = SNSRequestState::kStatusFailed;
  // A failed UID, and a failed NAME of another network, leave the waiting post alone.
  m_manager->RequestUid(kTest);
  m_sns->getName(kTest);
  m_manager->PostToWall(kFacebook, "{player}", "", "", "", "", "", "", "", 2);
  for (int i = 0; i < 6; ++i) m_manager->Update();
  // The first event 5 reports the post as held and the last one ends it. The failures on the test
  // network in between leave it waiting; the failed Facebook name, directly before the end, is
  // what concerns it.
  EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}, {9, 0, kTest}, {4, 0, kTest}, {4, 0, kFacebook}, {5, 0, 1}}));
  EXPECT_TRUE(m_manager->GetPosts().empty());

  // A failed post ends one post, the next one starts.
  heard.clear();
  m_wrappers[kFacebook]->answers[17].status = SNSRequestState::kStatusFailed;
  m_manager->PostToWall(kFacebook, "one", "", "", "", "", "", "", "", 2);
  m_manager->PostToWall(kFacebook, "two", "", "", "", "", "", "", "", 2);
  RunFrames();
  EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}}));
  std::vector<std::string> sent;
  for (const std::string& params : m_wrappers[kFacebook]->startedParams) {
    // The message begins after the first ten bytes, so three characters from there give "one" or
    // "two". Shorter parameters hold no message and are left out, which also keeps substr within
    // the string.
    if (params.size() > 10) sent.push_back(params.substr(10, 3));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"one", "two"}));  // each once, in order
  // With no post waiting, a failed request raises no post event.
  heard.clear();
  // The same failure as before, now with an empty post list: event 9 is raised without an event 5.
  m_manager->RequestUid(kTest);
  RunFrames();
  EXPECT_EQ(heard, (std::vector<Event>{{9, 0, kTest}}));
}

TEST_F(SNSManagerTest, UnsupportedPostsAndMessagesWithoutAStoredId) {
  std::vector<Event> heard;
  RegisterAll(*m_manager, 0, &heard, AllEvents());
  // Refused inside the call, without a request. The event has 1 in the network place although the
  // post was for Twitter, so a listener cannot tell the network from it.
  m_manager->PostToWall(sociallib::CLIENT_SNS_TWITTER, "m", "", "", "", "", "", "", "", 2);
  EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}}));
  // Messages use the mark %player%. With nothing stored for the player it is replaced by empty
  // text, giving "from " and " says", and the message is sent without waiting, unlike a post with
  // {player}.
  m_manager->SendMsg(kFacebook, "from %player%", {"r"}, "%player% says", 3);
  RunFrames();
  EXPECT_EQ(StartedParams(kFacebook, 0),
            sociallib::testing::ParamBytes().Count(5).Text("from ").List({"r"}).Text(" says").Bool(false).Int(3).bytes);
  EXPECT_EQ(m_manager->GetAccessToken(kFacebook), "token");
  EXPECT_EQ(m_manager->GetAccessToken(sociallib::CLIENT_SNS_TWITTER), "");
  EXPECT_EQ(m_manager->IsLoggedIn(0), 1);
}

TEST_F(SNSManagerTest, APostOfAnUnknownKindIsRefusedAndBlocksNoLaterPost) {
  std::vector<Event> heard;
  RegisterAll(*m_manager, 0, &heard, AllEvents());
  // Kinds 1 and 2 are the ones the other tests send. Any of these three is refused within the
  // call, with one event 5 and no entry in the post list, so no frames are needed before the
  // checks.
  for (const int32_t kind : {0, 3, -1}) {
    SCOPED_TRACE(kind);
    heard.clear();
    m_manager->PostToWall(kFacebook, "odd", "", "", "", "", "", "", "", kind);
    EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}}));
    m_manager->Share(kFacebook, "odd", "", "", "", "", {"f1"}, kind);
    EXPECT_EQ(heard, (std::vector<Event>{{5, 0, 1}, {5, 0, 1}}));
    EXPECT_TRUE(m_manager->GetPosts().empty());
  }
  // The wall post after them is sent and ends with its success.
  heard.clear();
  m_manager->PostToWall(kFacebook, "next", "", "", "", "", "", "", "", 2);
  RunFrames();
  // This post needs neither a login nor a name and finds the list empty, so there is no event for
  // a held post, just the success.
  EXPECT_EQ(heard, (std::vector<Event>{{5, 1, 1}}));
  EXPECT_TRUE(m_manager->GetPosts().empty());
  ASSERT_EQ(m_wrappers[kFacebook]->startedParams.size(), 1u);
}

// userData is the fixture's own unique_ptr, so the manager is destroyed while it is still raising
// the event.
int32_t DeleteManager(void* userData, int32_t, int32_t) {
  static_cast<std::unique_ptr<SNSManager>*>(userData)->reset();
  return 0;
}

TEST_F(SNSManagerTest, AListenerMayDestroyTheBridge) {
  m_manager->RegisterEventListener(SNS_GET_UID, 0, &DeleteManager, &m_manager);
  m_manager->RequestUid(kFacebook);
  // The pointer is checked before each Update because the listener empties it during one of them.
  for (int i = 0; i < 3 && m_manager != nullptr; ++i) m_manager->Update();
  EXPECT_EQ(m_manager, nullptr);
  // Destroying the manager also clears the instance pointer, so nobody can reach it that way.
  EXPECT_EQ(SNSManager::GetInstance(), nullptr);
  EXPECT_TRUE(m_sns->isRequestQueueEmpty());  // the finished request was still removed
}

}  // namespace
}  // namespace socialframework
