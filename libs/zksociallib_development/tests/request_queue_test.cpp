/*
 * Steps the client's request queue frame by frame and checks what calls leave in it: whether a
 * request is queued or refused, where it is placed, which parameter bytes it carries and when its
 * end is reported. Most tests make an interface for a list of supported networks, install a
 * scripted wrapper where the answer or its timing matters, and then alternate processRequests,
 * which starts requests and reports a finished head, with popFinishedRequest, which removes that
 * head. A refusal is itself a request in the queue, already failed and holding its error text. The
 * last two tests work on requests and the base wrapper directly, with no queue.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "libs/zksociallib_development/zkwt_manager.h"

namespace sociallib {
namespace {

// Gives two lower-case digits per byte, high half first, so the byte 0xfe becomes "fe". The result
// is twice as long as the input, and empty input gives an empty text.
std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The bytes have to be unsigned here: with a signed char, 0xfe would be negative and the shift
  // would give a negative index into the digit table.
  for (const unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

using testing::ParamBytes;

// Turns queue contents into plain values, so that a mismatch is printed as type numbers or bytes
// and not as pointers.
class RequestQueueTest : public testing::SnsHostFixture {
 protected:
  // Lists the head first. Finished and failed requests that were not popped are included, because
  // they stay in the queue.
  std::vector<int32_t> QueueTypes(ClientSNSInterface* sns) {
    std::vector<int32_t> types;
    for (const SNSRequestState* request : sns->getRequests()) types.push_back(request->m_requestType);
    return types;
  }
  // Takes the length from the buffer because the stream holds zero bytes: the count 2 is stored as
  // 02 00 00 00, and reading up to the first zero would keep a single byte.
  std::string Params(const SNSRequestState* request) {
    return std::string(reinterpret_cast<const char*>(request->m_params.data()),
                       static_cast<size_t>(request->m_params.size()));
  }
};

TEST_F(RequestQueueTest, AdmissionQueuesOrRefusesWithTheExactText) {
  // A network without a name leaves a gap in the text. The value 40 gives "SNS  in" with two
  // spaces, and the duplicate text for CLIENT_SNS_TEST ends in a space, so the spacing in the
  // expected texts matters.
  struct Case {
    const char* why;
    int32_t network;
    std::vector<int32_t> queuedBefore;  // UID or FRIENDS requests already waiting
    int32_t type;
    std::string expectedError;  // empty: queued
  } cases[] = {
      {"admitted", CLIENT_SNS_FACEBOOK, {}, SNS_REQUEST_TYPE_UID, ""},
      {"not supported", CLIENT_SNS_TWITTER, {}, SNS_REQUEST_TYPE_UID,
       "ERROR: You didn't mark SNS CLIENT_SNS_TWITTER in snsconfig.json as being supported!\n"},
      {"outside the table", 40, {}, SNS_REQUEST_TYPE_UID,
       "ERROR: You didn't mark SNS  in snsconfig.json as being supported!\n"},
      {"never initialised", CLIENT_SNS_GAME_CENTER, {}, SNS_REQUEST_TYPE_UID,
       "ERROR: SNS CLIENT_SNS_GAME_CENTER was never initialized using initSNS() or initialization failed function!\n"},
      {"duplicate", CLIENT_SNS_FACEBOOK, {SNS_REQUEST_TYPE_UID}, SNS_REQUEST_TYPE_UID,
       "ERROR: Duplicate request SNS_REQUEST_TYPE_UID for SNS CLIENT_SNS_FACEBOOK"},
      {"duplicate without a network name", CLIENT_SNS_TEST, {SNS_REQUEST_TYPE_UID}, SNS_REQUEST_TYPE_UID,
       "ERROR: Duplicate request SNS_REQUEST_TYPE_UID for SNS "},
      {"friends may repeat", CLIENT_SNS_FACEBOOK, {SNS_REQUEST_TYPE_FRIENDS}, SNS_REQUEST_TYPE_FRIENDS, ""},
      {"another network's request is no duplicate", CLIENT_SNS_FACEBOOK, {}, SNS_REQUEST_TYPE_FRIENDS, ""},
  };
  for (const Case& c : cases) {
    // Starts from an empty queue, so that a UID request left by one case can't turn the next
    // case's UID request into a duplicate.
    ResetLayer();
    m_host->SetSocialServices(true, "6.0", false, false);
    ClientSNSInterface* sns = MakeInterface({"Facebook", "Test", "GameCenter"});
    // GameCenter is in the supported list above, so clearing its flag gives a network that passes
    // the support check and then fails the check for initialisation.
    ClientSNSInterface::s_initializedNetworks[CLIENT_SNS_GAME_CENTER] = false;
    sns->getUid(CLIENT_SNS_LDAP);  // not supported: a failed request of another network
    sns->popFinishedRequest();
    // These requests go to the case's own network. Types other than UID and FRIENDS would be
    // passed over without a message, so a new case with another type needs a branch here and
    // below.
    for (const int32_t type : c.queuedBefore) {
      if (type == SNS_REQUEST_TYPE_UID) sns->getUid(c.network);
      if (type == SNS_REQUEST_TYPE_FRIENDS) sns->getFriends(c.network, 0, {});
    }
    // Counted after the set-up, so that the check below covers the call under test alone: it adds
    // one request whether it is admitted or refused.
    const size_t before = sns->getRequests().size();
    if (c.type == SNS_REQUEST_TYPE_UID) sns->getUid(c.network);
    if (c.type == SNS_REQUEST_TYPE_FRIENDS) sns->getFriends(c.network, 0, {});
    ASSERT_EQ(sns->getRequests().size(), before + 1) << c.why;
    // The new request is the last one because UID and FRIENDS both have priority 0 and so don't
    // move ahead of what is waiting.
    const SNSRequestState* last = sns->getRequests().back();
    EXPECT_EQ(last->m_requestType, c.type) << c.why;
    if (c.expectedError.empty()) {
      EXPECT_EQ(last->m_status, SNSRequestState::kStatusQueued) << c.why;
    } else {
      EXPECT_EQ(last->m_status, SNSRequestState::kStatusFailed) << c.why;
      EXPECT_EQ(last->m_resultType, SNSRequestState::kResultText) << c.why;
      EXPECT_EQ(last->m_text, c.expectedError) << c.why;
    }
  }
}

// A request blocks others of its type and network for as long as it is in the queue, whatever its
// status. Here the first getName call is admitted, the second and third are refused, and the
// fourth is admitted after three pops have emptied the queue.
TEST_F(RequestQueueTest, DuplicatesCountFinishedRequestsUntilTheyAreRemoved) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  testing::InstallScriptedWrapper(sns, CLIENT_SNS_FACEBOOK);
  sns->getName(CLIENT_SNS_FACEBOOK);
  // The first frame starts the request, which the scripted wrapper ends at once; the second frame
  // finds the finished head and returns 1.
  sns->processRequests();
  EXPECT_EQ(sns->processRequests(), 1);  // done, not removed
  sns->getName(CLIENT_SNS_FACEBOOK);
  EXPECT_EQ(sns->getRequests().back()->m_status, SNSRequestState::kStatusFailed);
  // The refusal itself waits in the queue and refuses the next one too.
  EXPECT_EQ(sns->popFinishedRequest(), 1);
  sns->getName(CLIENT_SNS_FACEBOOK);
  // The done request was popped, so these two are the refusal from the second call, now at the
  // head, and the refusal just added.
  ASSERT_EQ(sns->getRequests().size(), 2u);
  EXPECT_EQ(sns->getRequests().back()->m_text, "ERROR: Duplicate request SNS_REQUEST_TYPE_NAME for SNS CLIENT_SNS_FACEBOOK");
  // A refusal counts as finished from the start, so both can be popped with no frame in between.
  EXPECT_EQ(sns->popFinishedRequest(), 1);
  EXPECT_EQ(sns->popFinishedRequest(), 1);
  sns->getName(CLIENT_SNS_FACEBOOK);
  EXPECT_EQ(sns->getRequests().back()->m_status, SNSRequestState::kStatusQueued);
}

TEST_F(RequestQueueTest, ExemptTypesAreNeverDuplicates) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  // The second round repeats the calls with the same arguments while the first round's requests
  // still wait, so a type that was checked for duplicates would show up as failed.
  for (int round = 0; round < 2; ++round) {
    sns->getFriends(CLIENT_SNS_FACEBOOK, 1, {});
    sns->getUserData(CLIENT_SNS_FACEBOOK, {"1"}, false);
    sns->postMessageToWall(CLIENT_SNS_FACEBOOK, "m", "", "", "", "", "", "");
    sns->postMessageToFriendsWall(CLIENT_SNS_FACEBOOK, "f", "m", "", "", "", "", "");
    sns->sendMessageTo(CLIENT_SNS_FACEBOOK, "m", {"a"}, "s", false, 0);
    sns->gotAchievement(CLIENT_SNS_FACEBOOK, "7");
    sns->sendGameRequestToFriends(CLIENT_SNS_FACEBOOK, {"a"}, "m", "");
  }
  for (const SNSRequestState* request : sns->getRequests()) {
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusQueued) << request->m_requestType;
  }
  // Seven calls in two rounds. A refusal would add a request as well, so the size alone doesn't
  // prove admission; the statuses checked above do.
  EXPECT_EQ(sns->getRequests().size(), 14u);
}

// initSNS can't ask for an initialised network, since it is the call that leads to that state. The
// checks for support and for duplicates still apply to it.
TEST_F(RequestQueueTest, InitHasItsOwnChecks) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"}, false);
  sns->initSNS(CLIENT_SNS_FACEBOOK);  // never initialised, still accepted
  sns->initSNS(CLIENT_SNS_FACEBOOK);
  sns->initSNS(CLIENT_SNS_TWITTER);
  ASSERT_EQ(sns->getRequests().size(), 3u);
  // The queue keeps the call order, refusals included. The checks below each advance the iterator
  // before reading, so they depend on their order.
  auto it = sns->getRequests().begin();
  EXPECT_EQ((*it)->m_status, SNSRequestState::kStatusQueued);
  EXPECT_EQ((*++it)->m_text, "ERROR: Duplicate request SNS_REQUEST_TYPE_INIT for SNS CLIENT_SNS_FACEBOOK");
  EXPECT_EQ((*++it)->m_text, "ERROR: You didn't mark SNS CLIENT_SNS_TWITTER in snsconfig.json as being supported!\n");
  // The stand-in wrapper marks the network initialised.
  sns->processRequests();
  // One frame is enough: starting the queued request sets the flag, although the end of the
  // request would not be reported before the next frame.
  EXPECT_TRUE(sns->isSnsInitialized(CLIENT_SNS_FACEBOOK));
}

// The limit is inclusive: 100 ids are queued, and 101 are refused as a whole, not cut down to 100.
// The ids are all equal, so it is the length of the list that counts and not the number of
// different ids.
TEST_F(RequestQueueTest, UserDataIsCappedAtAHundredIds) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  sns->getUserData(CLIENT_SNS_FACEBOOK, std::vector<std::string>(100, "id"), true);
  sns->getUserData(CLIENT_SNS_FACEBOOK, std::vector<std::string>(101, "id"), true);
  // User data requests are exempt from the duplicate check, so the second call gets as far as the
  // cap although the first still waits. Both have priority 0, which leaves the accepted one in
  // front.
  const SNSRequestState* accepted = sns->getRequests().front();
  const SNSRequestState* capped = sns->getRequests().back();
  EXPECT_EQ(accepted->m_status, SNSRequestState::kStatusQueued);
  // The flag is kept in a field because it is not among the parameter bytes, which hold nothing
  // but the id list.
  EXPECT_TRUE(accepted->m_withAvatarData);
  EXPECT_EQ(capped->m_status, SNSRequestState::kStatusFailed);
  // An admitted getUserData request has result type 3, as the table of operations below shows. The
  // refusal carries the text type instead, to go with the message in m_text.
  EXPECT_EQ(capped->m_resultType, SNSRequestState::kResultText);
  EXPECT_EQ(capped->m_text,
            "ClientSNSInterface ERROR: Because getUserData returns raw image data it is currently capped to 100 "
            "requests at a time, consider splitting the number of friends data you load at a time into smaller "
            "sizes! If you only want Usernames then use getUserNames instead which isn't capped.");
}

// A new request goes behind whatever runs or has ended, then behind waiting requests of the same
// or a higher priority, and ahead of lower ones. Login and logout have 2, messages and game
// requests 1, the others used here 0. So LOGOUT, added last, lands behind LOGIN but ahead of
// SEND_MESSAGE_TO, and requests of equal priority keep their call order.
TEST_F(RequestQueueTest, PrioritiesNeverOvertakeRunningOrFinishedRequests) {
  ClientSNSInterface* sns = MakeInterface({"Facebook", "Test"});
  testing::ScriptedWrapper* facebook = testing::InstallScriptedWrapper(sns, CLIENT_SNS_FACEBOOK);
  // Holds the answer back, so that UID is still running while the others are added. Without this
  // it would be done by the end of its first frame.
  facebook->answers[SNS_REQUEST_TYPE_UID].later = true;
  sns->getUid(CLIENT_SNS_FACEBOOK);
  sns->processRequests();  // UID runs
  sns->getFriends(CLIENT_SNS_FACEBOOK, 0, {});
  sns->getUserData(CLIENT_SNS_FACEBOOK, {"1"}, false);
  sns->getName(CLIENT_SNS_FACEBOOK);
  sns->login(CLIENT_SNS_FACEBOOK);
  sns->sendMessageTo(CLIENT_SNS_FACEBOOK, "m", {}, "s", false, 0);
  sns->sendGameRequestToFriends(CLIENT_SNS_FACEBOOK, {}, "m", "");
  sns->logout(CLIENT_SNS_FACEBOOK);
  EXPECT_EQ(QueueTypes(sns), (std::vector<int32_t>{SNS_REQUEST_TYPE_UID, SNS_REQUEST_TYPE_LOGIN,
                                                   SNS_REQUEST_TYPE_LOGOUT, SNS_REQUEST_TYPE_SEND_MESSAGE_TO,
                                                   SNS_REQUEST_TYPE_GAME_REQUEST, SNS_REQUEST_TYPE_FRIENDS,
                                                   SNS_REQUEST_TYPE_USER_DATA, SNS_REQUEST_TYPE_NAME}));

  // A finished request and a failed one at the head keep their places too.
  ResetLayer();
  // The interface is made anew after the reset, and the old pointer must not be used any more.
  sns = MakeInterface({"Facebook"});
  sns->getUid(CLIENT_SNS_TWITTER);  // failed at once
  sns->login(CLIENT_SNS_FACEBOOK);
  // UID has priority 0 and LOGIN has 2, so it is the failed status alone that keeps UID in front.
  EXPECT_EQ(QueueTypes(sns), (std::vector<int32_t>{SNS_REQUEST_TYPE_UID, SNS_REQUEST_TYPE_LOGIN}));
}

// processRequests returns 1 when the head had already ended as the call began. A request that ends
// during the call is reported by the next one, and a finished head is reported again in each frame
// until it is popped.
TEST_F(RequestQueueTest, ProcessRequestsReportsTheHeadOnTheNextFrame) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  testing::ScriptedWrapper* facebook = testing::InstallScriptedWrapper(sns, CLIENT_SNS_FACEBOOK);
  EXPECT_EQ(sns->processRequests(), 0);  // empty
  sns->getUid(CLIENT_SNS_TWITTER);
  EXPECT_EQ(sns->processRequests(), 1);  // failed head
  EXPECT_EQ(sns->processRequests(), 1);  // until popped
  EXPECT_EQ(sns->getErrorMessage(),
            "ERROR: You didn't mark SNS CLIENT_SNS_TWITTER in snsconfig.json as being supported!\n");
  EXPECT_EQ(sns->popFinishedRequest(), 1);
  // With nothing left in the queue the pop returns 0 and does nothing else.
  EXPECT_EQ(sns->popFinishedRequest(), 0);

  // Set before the request starts, because the scripted wrapper answers in the same frame.
  facebook->answers[SNS_REQUEST_TYPE_UID].text = "uid-1";
  sns->getUid(CLIENT_SNS_FACEBOOK);
  EXPECT_EQ(sns->processRequests(), 0);  // started and finished at once, reported next frame
  // The 0 above therefore doesn't mean that the request is still running; the status tells the two
  // apart.
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(sns->processRequests(), 1);
  // The result is read while the finished request is still the head, before the pop takes it out.
  EXPECT_EQ(sns->getUidResult(), "uid-1");
  EXPECT_TRUE(sns->isCurrentRequest(CLIENT_SNS_FACEBOOK, SNS_REQUEST_TYPE_UID));
  EXPECT_EQ(sns->popFinishedRequest(), 1);
  EXPECT_TRUE(sns->isRequestQueueEmpty());
}

// Marking a request as discarded doesn't remove it; the next frame does, unless it is running. The
// queue here is UID, which runs, then NAME and FRIENDS, which wait. UID and NAME get marked, NAME
// goes in the next frame, and UID goes in the first frame after its answer.
TEST_F(RequestQueueTest, DiscardedRequestsAreDeletedUnlessRunning) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  testing::ScriptedWrapper* facebook = testing::InstallScriptedWrapper(sns, CLIENT_SNS_FACEBOOK);
  facebook->answers[SNS_REQUEST_TYPE_UID].later = true;
  sns->getUid(CLIENT_SNS_FACEBOOK);
  sns->processRequests();
  sns->getName(CLIENT_SNS_FACEBOOK);
  sns->getFriends(CLIENT_SNS_FACEBOOK, 0, {});
  auto it = sns->getRequests().begin();
  (*it)->m_discarded = true;    // running: kept
  (*++it)->m_discarded = true;  // queued: deleted
  // The lookup passes over discarded requests at once, before a frame has removed any: UID and
  // NAME are both still in the queue here.
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_requestType, SNS_REQUEST_TYPE_FRIENDS);
  sns->processRequests();
  EXPECT_EQ(QueueTypes(sns), (std::vector<int32_t>{SNS_REQUEST_TYPE_UID, SNS_REQUEST_TYPE_FRIENDS}));
  // A discarded request that still runs doesn't hold up the queue: FRIENDS starts while UID is
  // unanswered. NAME is not in the list, so it was deleted without being started.
  EXPECT_EQ(facebook->started, (std::vector<int32_t>{SNS_REQUEST_TYPE_UID, SNS_REQUEST_TYPE_FRIENDS}));
  // The wrapper still refers to the running request in order to end it here, which is why UID has
  // to outlive its discarding.
  facebook->FinishHeld();
  sns->processRequests();
  EXPECT_EQ(QueueTypes(sns), (std::vector<int32_t>{SNS_REQUEST_TYPE_FRIENDS}));
}

// Takes the runner's answer and ignores it: sendRequest is given a component to report to, but the
// test looks only at the busy state.
class SilentComponent : public VKWebComponent {
 public:
  void OnUpdateResponse(int32_t, const std::string&, bool) override {}
};

TEST_F(RequestQueueTest, QueuedRequestsWaitWhileTheRunnerIsBusy) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  testing::InstallScriptedWrapper(sns, CLIENT_SNS_FACEBOOK);
  // Static because the runner calls it after the test body has ended, when a local object would
  // already be destroyed.
  static SilentComponent component;  // hears "606" when the runner goes in TearDown
  // A request to a port nobody listens on keeps the runner busy for a few frames at least.
  ZKWTManager::getInstance()->sendRequest(1, &component, "http://127.0.0.1:9/", "", true);
  // The request is admitted as usual; a busy runner delays the start of a request, not its entry
  // into the queue.
  sns->getUid(CLIENT_SNS_FACEBOOK);
  EXPECT_EQ(sns->processRequests(), 0);
  // Checked after the frame, to show that the runner was still busy while processRequests ran. Had
  // the transfer ended sooner, the test would prove nothing.
  EXPECT_TRUE(ZKWTManager::getInstance()->m_busy);
  // The return value 0 is not enough here, since a frame that starts a request returns 0 too. The
  // queued status shows that nothing was started.
  EXPECT_EQ(sns->getCurrentActiveRequestState()->m_status, SNSRequestState::kStatusQueued);
}

TEST_F(RequestQueueTest, AccessorsAndQueueLinks) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  // On an empty queue the accessors give null, an empty text, false or an empty list, so they can
  // be called without asking first whether there is a head.
  EXPECT_EQ(sns->getCurrentActiveRequestState(), nullptr);
  EXPECT_EQ(sns->getErrorMessage(), "");
  EXPECT_FALSE(sns->getPermissionResult());
  EXPECT_TRUE(sns->getUserDataResult().empty());
  sns->getUid(CLIENT_SNS_FACEBOOK);
  sns->login(CLIENT_SNS_FACEBOOK);
  // LOGIN was added after UID but has the higher priority, so it is the front one.
  EXPECT_EQ(sns->findLoginRequestState(CLIENT_SNS_FACEBOOK), sns->getRequests().front());
  EXPECT_EQ(sns->findLoginRequestState(CLIENT_SNS_TEST), nullptr);
  // Made by hand to reach the two insertion calls directly. The test hands both requests over to
  // the queue and doesn't delete them.
  auto* front = new SNSRequestState(CLIENT_SNS_FACEBOOK, &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, 1, 0);
  auto* behind = new SNSRequestState(CLIENT_SNS_FACEBOOK, &SNSWrapperBase::logout, SNS_REQUEST_TYPE_LOGOUT, 0, 0);
  // Both calls place by position. From LOGIN, UID the first gives NAME, LOGIN, UID, and the second
  // puts LOGOUT right behind the head: NAME, LOGOUT, LOGIN, UID.
  sns->pushRequestToFront(front);
  sns->insertRequestBehindCurrent(behind);
  EXPECT_EQ(QueueTypes(sns), (std::vector<int32_t>{SNS_REQUEST_TYPE_NAME, SNS_REQUEST_TYPE_LOGOUT,
                                                   SNS_REQUEST_TYPE_LOGIN, SNS_REQUEST_TYPE_UID}));
  // A type number outside the table, too high or negative, adds nothing, not even a failed
  // request, so the size stays at four.
  sns->addErrorRequest(CLIENT_SNS_FACEBOOK, 67, "no such type");
  sns->addErrorRequest(CLIENT_SNS_FACEBOOK, -1, "no such type");
  EXPECT_EQ(sns->getRequests().size(), 4u);
}

// Each request operation's parameter bytes, written out by hand from the tag table.
TEST_F(RequestQueueTest, ParameterBytesOfEveryOperation) {
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  // The expected bytes exist twice, built by ParamBytes and as hand-written hex. If the helper and
  // the request's own writers shared a mistake, the hex would still differ.
  struct Case {
    const char* name;
    // The calls capture sns by reference because the loop below gives it a new interface for each
    // case. A copied pointer would still name the one that ResetLayer ended.
    std::function<void()> issue;
    // An operation without parameters writes no bytes at all, not even a zero count. The avatar
    // flag of getUserData and the picture bytes of the photo post are not part of the stream
    // either.
    std::string expected;
    int32_t type, resultType, priority;
  } cases[] = {
      {"init", [&] { sns->initSNS(CLIENT_SNS_FACEBOOK); }, "", SNS_REQUEST_TYPE_INIT, 0, 0},
      {"uid", [&] { sns->getUid(CLIENT_SNS_FACEBOOK); }, "", SNS_REQUEST_TYPE_UID, 1, 0},
      {"friends", [&] { sns->getFriends(CLIENT_SNS_FACEBOOK, 1, {"a", "bc"}); },
       ParamBytes().Count(2).Int(1).List({"a", "bc"}).bytes, SNS_REQUEST_TYPE_FRIENDS, 2, 0},
      {"permissions", [&] { sns->requestPermissions(CLIENT_SNS_FACEBOOK, "email,publish", 1); },
       ParamBytes().Count(2).Text("email,publish").Int(1).bytes, SNS_REQUEST_TYPE_REQUEST_PERMISSIONS, 0, 0},
      {"user_data", [&] { sns->getUserData(CLIENT_SNS_FACEBOOK, {"1", "22"}, true); },
       ParamBytes().Count(1).List({"1", "22"}).bytes, SNS_REQUEST_TYPE_USER_DATA, 3, 0},
      {"name", [&] { sns->getName(CLIENT_SNS_FACEBOOK); }, "", SNS_REQUEST_TYPE_NAME, 1, 0},
      {"wall", [&] { sns->postMessageToWall(CLIENT_SNS_FACEBOOK, "m", "l", "n", "p", "d", "a", "c"); },
       ParamBytes().Count(7).Text("m").Text("l").Text("n").Text("p").Text("d").Text("a").Text("c").bytes,
       SNS_REQUEST_TYPE_POST_TO_WALL, 0, 0},
      {"photo", [&] { sns->postPhotoToWallWithoutDialog(CLIENT_SNS_FACEBOOK, "PNG", "look"); },
       ParamBytes().Count(1).Text("look").bytes, SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, 0, 0},
      {"friends_wall", [&] { sns->postMessageToFriendsWall(CLIENT_SNS_FACEBOOK, "f", "m", "l", "n", "p", "d", ""); },
       ParamBytes().Count(7).Text("f").Text("m").Text("l").Text("n").Text("p").Text("d").Text("").bytes,
       SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL, 0, 0},
      {"game_request", [&] { sns->sendGameRequestToFriends(CLIENT_SNS_FACEBOOK, {"x"}, "come", ""); },
       ParamBytes().Count(3).List({"x"}).Text("come").Text("").bytes, SNS_REQUEST_TYPE_GAME_REQUEST, 0, 1},
      {"login", [&] { sns->login(CLIENT_SNS_FACEBOOK); }, "", SNS_REQUEST_TYPE_LOGIN, 0, 2},
      {"logout", [&] { sns->logout(CLIENT_SNS_FACEBOOK); }, "", SNS_REQUEST_TYPE_LOGOUT, 0, 2},
      {"message", [&] { sns->sendMessageTo(CLIENT_SNS_FACEBOOK, "hi", {"a", "b"}, "s", true, -2); },
       ParamBytes().Count(5).Text("hi").List({"a", "b"}).Text("s").Bool(true).Int(-2).bytes,
       SNS_REQUEST_TYPE_SEND_MESSAGE_TO, 0, 1},
      {"achievement", [&] { sns->gotAchievement(CLIENT_SNS_FACEBOOK, "42"); }, ParamBytes().Count(1).Text("42").bytes,
       SNS_REQUEST_TYPE_GOT_ACHIEVEMENT, 0, 0},
  };
  // The same bytes written out by hand (little-endian: count, then each tag and its value; a text
  // is a 16-bit length and its bytes, a list a 32-bit count and its texts, a bool one byte).
  const std::map<std::string, std::string> byHand = {
      {"init", ""},
      {"uid", ""},
      {"friends", "02000000" "03000000" "01000000" "02000000" "02000000" "0100" "61" "0200" "6263"},
      {"permissions", "02000000" "01000000" "0d00" "656d61696c2c7075626c697368" "03000000" "01000000"},
      {"user_data", "01000000" "02000000" "02000000" "0100" "31" "0200" "3232"},
      {"name", ""},
      {"wall", "07000000" "01000000" "0100" "6d" "01000000" "0100" "6c" "01000000" "0100" "6e" "01000000" "0100" "70" "01000000" "0100" "64" "01000000" "0100" "61" "01000000" "0100" "63"},
      {"photo", "01000000" "01000000" "0400" "6c6f6f6b"},
      {"friends_wall", "07000000" "01000000" "0100" "66" "01000000" "0100" "6d" "01000000" "0100" "6c" "01000000" "0100" "6e" "01000000" "0100" "70" "01000000" "0100" "64" "01000000" "0000"},
      {"game_request", "03000000" "02000000" "01000000" "0100" "78" "01000000" "0400" "636f6d65" "01000000" "0000"},
      {"login", ""},
      {"logout", ""},
      {"message", "05000000" "01000000" "0200" "6869" "02000000" "02000000" "0100" "61" "0100" "62" "01000000" "0100" "73" "06000000" "01" "03000000" "feffffff"},
      {"achievement", "01000000" "01000000" "0200" "3432"},
  };
  // Each stream also goes to a file that the outside decoder reads back (params_outside_check.sh).
  const char* outFolder = std::getenv("ZKSOCIALLIB_PARAMS_OUT");
  for (const Case& c : cases) {
    ResetLayer();
    sns = MakeInterface({"Facebook"});
    c.issue();
    // After the reset the case's own call is the only one made, so front() below is sure to be its
    // request.
    ASSERT_EQ(sns->getRequests().size(), 1u) << c.name;
    const SNSRequestState* request = sns->getRequests().front();
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusQueued) << c.name;
    EXPECT_EQ(request->m_requestType, c.type) << c.name;
    EXPECT_EQ(request->m_resultType, c.resultType) << c.name;
    EXPECT_EQ(request->m_priority, c.priority) << c.name;
    EXPECT_EQ(Params(request), c.expected) << c.name;
    // Checked first because at() throws for a missing key; this way a case without a hex entry
    // fails with its name.
    ASSERT_EQ(byHand.count(c.name), 1u) << c.name;
    // In "message", 05000000 announces five parameters, and the last one is tag 03000000 followed
    // by feffffff, which is -2 in two's complement. In "permissions", 0d00 is the length 13 of
    // "email,publish".
    EXPECT_EQ(HexOf(Params(request)), byHand.at(c.name)) << c.name;
    if (outFolder != nullptr) {
      // Opened in binary mode so that the bytes arrive unchanged. fopen doesn't create folders, so
      // the folder has to exist already. A case without parameters leaves an empty file.
      FILE* file = std::fopen((std::string(outFolder) + "/" + c.name + ".bin").c_str(), "wb");
      ASSERT_NE(file, nullptr);
      const std::string bytes = Params(request);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  EXPECT_EQ(sns->getRequests().front()->m_text, "");
}

// Reading takes two steps per parameter: readIntParam takes the tag, then the reader that fits the
// tag takes the value. If a tag were skipped, the next reader would take its four bytes for data.
TEST_F(RequestQueueTest, ReadersGiveBackWhatTheWritersWrote) {
  SNSRequestState request(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_SEND_MESSAGE_TO, 0, 0);
  // The count is written ahead of the parameters, so it has to match the five writes that follow.
  request.beginWriteParams(5);
  request.writeStringParam("hi");
  request.writeStringArrayParam({"a", "b"});
  request.writeIntParam(-7);
  request.writeBoolParam(true);
  request.writeIntParam(9);
  // Goes back to the start of the stream and returns the stored count, which leaves the first tag
  // as the next thing to read.
  EXPECT_EQ(request.beginReadParams(), 5);
  EXPECT_EQ(request.readIntParam(), SNSRequestState::kTagText);
  EXPECT_EQ(request.readStringParam(), "hi");
  EXPECT_EQ(request.readIntParam(), SNSRequestState::kTagTextList);
  EXPECT_EQ(request.readStringArrayParam(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(request.readIntParam(), SNSRequestState::kTagInteger);
  EXPECT_EQ(request.readInt32Param(), -7);
  EXPECT_EQ(request.readIntParam(), SNSRequestState::kTagBool);
  EXPECT_TRUE(request.readBoolParam());
  EXPECT_EQ(request.readIntParam(), SNSRequestState::kTagInteger);
  // Signed and unsigned readers share the integer tag, so the caller has to know which of them a
  // parameter needs.
  EXPECT_EQ(request.readUIntParam(), 9u);
  // Past the end: zeros and empty texts.
  EXPECT_EQ(request.readIntParam(), 0);
  EXPECT_EQ(request.readStringParam(), "");
  EXPECT_FALSE(request.readBoolParam());
  // A list count larger than the stream holds gives only the texts there are.
  SNSRequestState lying(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_FRIENDS, 0, 0);
  // One parameter with the text list tag 2, a claimed count of 2147483647 and a single text. The
  // reader has to stop at the end of the stream and not go by the count.
  const std::string bytes = ParamBytes().Count(1).Raw32(2).Raw32(0x7FFFFFFF).RawText("only").bytes;
  // Written straight into the buffer, because writeStringArrayParam would store the true count.
  lying.m_params.write(bytes.data(), static_cast<int32_t>(bytes.size()));
  lying.beginReadParams();
  // Takes the tag, so that the list reader starts at the false count.
  lying.readIntParam();
  EXPECT_EQ(lying.readStringArrayParam(), (std::vector<std::string>{"only"}));
}

// These are the answers for a wrapper that overrides nothing. getUid fails with a text that names
// the request type, while getName ends as done with an empty text, so a network without names
// causes no error.
TEST_F(RequestQueueTest, BaseWrapperAnswers) {
  SNSWrapperBase base;
  SNSRequestState uid(CLIENT_SNS_TEST, &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, 1, 1);
  base.getUid(&uid);
  EXPECT_EQ(uid.m_status, SNSRequestState::kStatusFailed);
  EXPECT_EQ(uid.m_text, "ERROR:  does not support request or it hasn't been implemented yet: SNS_REQUEST_TYPE_UID!\n");
  SNSRequestState logout(CLIENT_SNS_TWITTER, &SNSWrapperBase::logout, SNS_REQUEST_TYPE_LOGOUT, 0, 1);
  // Needs no wrapper object: the network's name and the request type in the text both come from
  // the request.
  SNSWrapperBase::reportNotLoggedIn(&logout);
  EXPECT_EQ(logout.m_text,
            "ERROR: User is not logged into CLIENT_SNS_TWITTER SNS so they can't make request : "
            "SNS_REQUEST_TYPE_LOGOUT!\n");
  SNSRequestState name(CLIENT_SNS_TEST, &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, 1, 1);
  // Set beforehand to show that getName clears the text, and not just that it was empty from the
  // start.
  name.m_text = "x";
  base.getName(&name);
  EXPECT_EQ(name.m_status, SNSRequestState::kStatusDone);
  EXPECT_EQ(name.m_text, "");
  EXPECT_FALSE(base.isLoggedIn());
  EXPECT_FALSE(base.handleOpenURL("x"));
  EXPECT_EQ(base.getAccessToken(), "");
}

}  // namespace
}  // namespace sociallib
