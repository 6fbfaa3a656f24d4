// The request record's bounded readers and counter, the wrapper base's answers slot by slot, the
// Test and Ldap networks and the GameAPI stub, each through the interface that creates them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libs/zksociallib_development/game_api_wrapper.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/test_networks_wrapper.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"

namespace sociallib {
namespace {

using testing::ParamBytes;

void Fill(SNSRequestState& request, const std::string& bytes) {
  request.m_params.write(bytes.data(), static_cast<int32_t>(bytes.size()));
  request.m_params.seek(0, 0);
}

// What a reader of the sequence count; int; list; text; bool sees.
struct ReadBack {
  int32_t count = 0;
  int32_t value = 0;
  std::vector<std::string> list;
  std::string text;
  bool flag = false;
};

ReadBack ReadSequence(SNSRequestState& request) {
  ReadBack out;
  out.count = request.beginReadParams();
  request.readIntParam();
  out.value = request.readIntParam();
  request.readIntParam();
  out.list = request.readStringArrayParam();
  request.readIntParam();
  out.text = request.readStringParam();
  request.readIntParam();
  out.flag = request.readBoolParam();
  return out;
}

TEST(RequestRecordTest, StreamsCutAtEveryByteReadOnlyWhatIsThere) {
  const std::string full = ParamBytes().Count(4).Int(-7).List({"ab", "c"}).Text("hello").Bool(true).bytes;
  // Byte offsets where each value is wholly present.
  const size_t countEnd = 4, valueEnd = 12, firstEnd = 24, secondEnd = 27, textEnd = 38, flagEnd = full.size();
  ASSERT_EQ(flagEnd, 43u);
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SNSRequestState request(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_FRIENDS, 0, 0);
    Fill(request, full.substr(0, cut));
    const ReadBack got = ReadSequence(request);
    const std::string why = "cut at " + std::to_string(cut);
    EXPECT_EQ(got.count, cut >= countEnd ? 4 : 0) << why;
    EXPECT_EQ(got.value, cut >= valueEnd ? -7 : 0) << why;
    std::vector<std::string> list;
    if (cut >= firstEnd) list.push_back("ab");
    if (cut >= secondEnd) list.push_back("c");
    EXPECT_EQ(got.list, list) << why;
    EXPECT_EQ(got.text, cut >= textEnd ? "hello" : "") << why;
    EXPECT_EQ(got.flag, cut >= flagEnd) << why;
    EXPECT_EQ(request.m_params.position(), static_cast<int32_t>(cut)) << why;
  }
}

TEST(RequestRecordTest, ClaimsOfTheStreamSizeNothing) {
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<std::string> list;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a list count of 2^31 - 1 with two texts present", ParamBytes().Raw32(0x7FFFFFFF).RawText("a").RawText("bc").bytes,
       {"a", "bc"}, ""},
      {"a list count of 2^32 - 1 with none present", ParamBytes().Raw32(0xFFFFFFFF).bytes, {}, ""},
      {"a list whose second text is longer than the stream",
       ParamBytes().Raw32(2).RawText("a").bytes + std::string("\xff\xff", 2) + "xyz", {"a"}, ""},
      {"an empty text inside a list", ParamBytes().Raw32(2).RawText("").RawText("z").bytes, {"", "z"}, ""},
  };
  for (const Case& c : cases) {
    SNSRequestState request(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_FRIENDS, 0, 0);
    Fill(request, c.bytes);
    EXPECT_EQ(request.readStringArrayParam(), c.list) << c.why;
    EXPECT_EQ(request.readStringParam(), c.text) << c.why;
  }
  // A text length past the end reads empty and leaves no filler bytes behind.
  SNSRequestState text(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_UID, 0, 0);
  Fill(text, std::string("\x10\x00", 2) + "short");
  EXPECT_EQ(text.readStringParam(), "");
  EXPECT_EQ(text.readIntParam(), 0);
}

TEST(RequestRecordTest, ReadsRepeatAndEmptyStreams) {
  SNSRequestState request(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_FRIENDS, 0, 0);
  request.beginWriteParams(4);
  request.writeIntParam(-7);
  request.writeStringArrayParam({"ab", "c"});
  request.writeStringParam("hello");
  request.writeBoolParam(true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.m_params.data()), request.m_params.size()),
            ParamBytes().Count(4).Int(-7).List({"ab", "c"}).Text("hello").Bool(true).bytes);
  for (int pass = 0; pass < 2; ++pass) {
    const ReadBack got = ReadSequence(request);
    EXPECT_EQ(got.count, 4);
    EXPECT_EQ(got.value, -7);
    EXPECT_EQ(got.list, (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(got.text, "hello");
    EXPECT_TRUE(got.flag);
  }
  SNSRequestState empty(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_UID, 1, 0);
  EXPECT_EQ(empty.m_params.size(), 0);
  const ReadBack none = ReadSequence(empty);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.list.empty());
  EXPECT_EQ(empty.readULongParam(), 0u);
}

TEST(RequestRecordTest, TheCounterWrapsInThirtyTwoBits) {
  const uint32_t saved = SNSRequestState::s_nextId;
  SNSRequestState::s_nextId = 0xFFFFFFFEu;
  SNSRequestState a(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_UID, 0, 0);
  SNSRequestState b(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_UID, 0, 0);
  SNSRequestState c(CLIENT_SNS_TEST, &SNSWrapperBase::doNothing, SNS_REQUEST_TYPE_UID, 0, 0);
  EXPECT_EQ(static_cast<uint32_t>(a.m_id), 0xFFFFFFFEu);
  EXPECT_EQ(static_cast<uint32_t>(b.m_id), 0xFFFFFFFFu);
  EXPECT_EQ(c.m_id, 0);
  EXPECT_EQ(SNSRequestState::s_nextId, 1u);
  SNSRequestState::s_nextId = saved;
}

// Every request slot of a wrapper that overrides nothing.
TEST(WrapperBaseTest, EverySlotGivesTheBaseAnswer) {
  struct Slot {
    const char* name;
    SNSRequestHandler handler;
    bool emptyText;  // done with an empty text rather than not supported
  };
  const std::vector<Slot> slots = {
      {"init", &SNSWrapperBase::init, false},
      {"getUid", &SNSWrapperBase::getUid, false},
      {"getUserLocale", &SNSWrapperBase::getUserLocale, false},
      {"getFriends", &SNSWrapperBase::getFriends, false},
      {"getFriendsData", &SNSWrapperBase::getFriendsData, false},
      {"getBilateralFriends", &SNSWrapperBase::getBilateralFriends, false},
      {"getBilateralFriendsData", &SNSWrapperBase::getBilateralFriendsData, false},
      {"checkPermission", &SNSWrapperBase::checkPermission, false},
      {"requestPermissions", &SNSWrapperBase::requestPermissions, false},
      {"getUserData", &SNSWrapperBase::getUserData, false},
      {"getUserNames", &SNSWrapperBase::getUserNames, false},
      {"getName", &SNSWrapperBase::getName, true},
      {"getCountry", &SNSWrapperBase::getCountry, true},
      {"getAvatar", &SNSWrapperBase::getAvatar, true},
      {"getUserAvatar", &SNSWrapperBase::getUserAvatar, true},
      {"getAppid", &SNSWrapperBase::getAppid, true},
      {"likeApplication", &SNSWrapperBase::likeApplication, false},
      {"likeObject", &SNSWrapperBase::likeObject, false},
      {"getUserLikes", &SNSWrapperBase::getUserLikes, false},
      {"postMessageToWall", &SNSWrapperBase::postMessageToWall, false},
      {"postMessageToWallWithoutDialog", &SNSWrapperBase::postMessageToWallWithoutDialog, false},
      {"postPhotoToWallWithoutDialog", &SNSWrapperBase::postPhotoToWallWithoutDialog, false},
      {"postMessageToFriendsWall", &SNSWrapperBase::postMessageToFriendsWall, false},
      {"postMessageToFriendsWallWithoutDialog", &SNSWrapperBase::postMessageToFriendsWallWithoutDialog, false},
      {"postPhotoToWall", &SNSWrapperBase::postPhotoToWall, false},
      {"uploadVideo", &SNSWrapperBase::uploadVideo, false},
      {"postOpenGraphAction", &SNSWrapperBase::postOpenGraphAction, false},
      {"sendGameRequestToFriends", &SNSWrapperBase::sendGameRequestToFriends, false},
      {"login", &SNSWrapperBase::login, false},
      {"logout", &SNSWrapperBase::logout, false},
      {"sendMessageTo", &SNSWrapperBase::sendMessageTo, false},
      {"issueAchievementChallenge", &SNSWrapperBase::issueAchievementChallenge, false},
      {"selectAchievementChallengeablePlayers", &SNSWrapperBase::selectAchievementChallengeablePlayers, false},
      {"gotAchievement", &SNSWrapperBase::gotAchievement, false},
      {"issueLeaderboardChallenge", &SNSWrapperBase::issueLeaderboardChallenge, false},
      {"selectLeaderboardChallengeablePlayers", &SNSWrapperBase::selectLeaderboardChallengeablePlayers, false},
      {"postLeaderboardScore", &SNSWrapperBase::postLeaderboardScore, false},
      {"getLeaderboards", &SNSWrapperBase::getLeaderboards, false},
      {"getApp", &SNSWrapperBase::getApp, false},
      {"getUserScore", &SNSWrapperBase::getUserScore, false},
      {"getAppScores", &SNSWrapperBase::getAppScores, false},
      {"updateUserScore", &SNSWrapperBase::updateUserScore, false},
      {"deleteUserScore", &SNSWrapperBase::deleteUserScore, false},
      {"getUserAchievements", &SNSWrapperBase::getUserAchievements, false},
      {"getNumberOfMatches", &SNSWrapperBase::getNumberOfMatches, false},
      {"showAchievements", &SNSWrapperBase::showAchievements, false},
      {"incrementAchievement", &SNSWrapperBase::incrementAchievement, false},
      {"resetAchievements", &SNSWrapperBase::resetAchievements, false},
      {"resetAchievement", &SNSWrapperBase::resetAchievement, false},
      {"showLeaderboardByID", &SNSWrapperBase::showLeaderboardByID, false},
  };
  SNSWrapperBase base;
  for (const Slot& slot : slots) {
    // A Facebook record of the name type, and a record outside both tables.
    SNSRequestState named(CLIENT_SNS_FACEBOOK, slot.handler, SNS_REQUEST_TYPE_NAME, 0, 1);
    named.m_text = "before";
    (base.*slot.handler)(&named);
    SNSRequestState outside(99, slot.handler, 70, 0, 1);
    (base.*slot.handler)(&outside);
    if (slot.emptyText) {
      EXPECT_EQ(named.m_status, SNSRequestState::kStatusDone) << slot.name;
      EXPECT_EQ(named.m_text, "") << slot.name;
      EXPECT_EQ(outside.m_status, SNSRequestState::kStatusDone) << slot.name;
    } else {
      EXPECT_EQ(named.m_status, SNSRequestState::kStatusFailed) << slot.name;
      EXPECT_EQ(named.m_resultType, SNSRequestState::kResultText) << slot.name;
      EXPECT_EQ(named.m_text,
                "ERROR: CLIENT_SNS_FACEBOOK does not support request or it hasn't been implemented yet: "
                "SNS_REQUEST_TYPE_NAME!\n")
          << slot.name;
      EXPECT_EQ(outside.m_text, "ERROR:  does not support request or it hasn't been implemented yet: !\n")
          << slot.name;
    }
  }
  EXPECT_FALSE(base.isLoggedIn());
  EXPECT_FALSE(base.handleOpenURL("fb://x"));
  EXPECT_EQ(base.getAccessToken(), "");
  EXPECT_EQ(base.getLoginSecret(), "");
}

TEST(WrapperBaseTest, FailureReportsNameTheNetworkAndType) {
  struct Case {
    int32_t network;
    int32_t type;
    void (*report)(SNSRequestState*);
    std::string text;
  };
  const std::vector<Case> cases = {
      {CLIENT_SNS_TEST, SNS_REQUEST_TYPE_UID, &SNSWrapperBase::reportNotImplemented,
       "ERROR:  does not support request or it hasn't been implemented yet: SNS_REQUEST_TYPE_UID!\n"},
      {CLIENT_SNS_TEST, SNS_REQUEST_TYPE_UID, &SNSWrapperBase::reportNotConfigured,
       "ERROR: You didn't mark SNS  in snsConfig.json as being supported or Device/OS Firmware doesn't currently "
       "support it!\n"},
      {CLIENT_SNS_TWITTER, SNS_REQUEST_TYPE_SEND_MESSAGE_TO, &SNSWrapperBase::reportHtmlNotSupported,
       "ERROR: CLIENT_SNS_TWITTER SNS doesn't support the isHtml flag for request: SNS_REQUEST_TYPE_SEND_MESSAGE_TO!\n"},
      {CLIENT_SNS_GAME_API, SNS_REQUEST_TYPE_LOGOUT, &SNSWrapperBase::reportNotLoggedIn,
       "ERROR: User is not logged into CLIENT_SNS_GAME_API SNS so they can't make request : "
       "SNS_REQUEST_TYPE_LOGOUT!\n"},
      {99, 70, &SNSWrapperBase::reportNotLoggedIn,
       "ERROR: User is not logged into  SNS so they can't make request : !\n"},
      {-1, -1, &SNSWrapperBase::reportHtmlNotSupported,
       "ERROR:  SNS doesn't support the isHtml flag for request: !\n"},
  };
  for (const Case& c : cases) {
    SNSRequestState request(c.network, &SNSWrapperBase::doNothing, c.type, 0, 1);
    c.report(&request);
    EXPECT_EQ(request.m_status, SNSRequestState::kStatusFailed) << c.text;
    EXPECT_EQ(request.m_resultType, SNSRequestState::kResultText) << c.text;
    EXPECT_EQ(request.m_text, c.text);
  }
}

class MockNetworksTest : public testing::SnsHostFixture {
 protected:
  // Runs the current request and hands it back, still queued, for reading.
  SNSRequestState* RunCurrent(ClientSNSInterface* sns) {
    EXPECT_EQ(sns->processRequests(), 0);
    EXPECT_EQ(sns->processRequests(), 1);
    return sns->getCurrentActiveRequestState();
  }
};

TEST_F(MockNetworksTest, TestAndLdapAnswerTheBasicFlows) {
  ClientSNSInterface* sns = MakeInterface({"Test", "Ldap"}, false);
  ASSERT_NE(dynamic_cast<TestSNSWrapper*>(sns->getWrapper(CLIENT_SNS_TEST)), nullptr);
  ASSERT_NE(dynamic_cast<LdapSNSWrapper*>(sns->getWrapper(CLIENT_SNS_LDAP)), nullptr);
  for (const int32_t network : {CLIENT_SNS_TEST, CLIENT_SNS_LDAP}) {
    sns->initSNS(network);
    SNSRequestState* init = RunCurrent(sns);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->m_status, SNSRequestState::kStatusDone);
    sns->popFinishedRequest();
    EXPECT_TRUE(sns->isSnsInitialized(network));
  }

  struct FriendsCase {
    int32_t network;
    int32_t filter;
    std::vector<std::string> ids;
  };
  const std::vector<std::string> playing = {"playing_a", "playing_b", "playing_c", "playing_d"};
  const std::vector<std::string> notPlaying = {"not_playing_a", "not_playing_b", "not_playing_c", "not_playing_d"};
  auto both = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto ldap = [](std::vector<std::string> ids) {
    for (std::string& id : ids) id = "ldap_" + id;
    return ids;
  };
  const std::vector<FriendsCase> friends = {
      {CLIENT_SNS_TEST, 0, playing},
      {CLIENT_SNS_TEST, 1, notPlaying},
      {CLIENT_SNS_TEST, 2, both(playing, notPlaying)},
      {CLIENT_SNS_TEST, 7, both(playing, notPlaying)},
      {CLIENT_SNS_LDAP, 0, ldap(playing)},
      {CLIENT_SNS_LDAP, 1, ldap(notPlaying)},
      {CLIENT_SNS_LDAP, 2, ldap(both(playing, notPlaying))},
  };
  for (const FriendsCase& c : friends) {
    sns->getFriends(c.network, c.filter, {"known"});
    SNSRequestState* request = RunCurrent(sns);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
    EXPECT_EQ(request->m_resultStrings, c.ids) << c.network << " filter " << c.filter;
    sns->popFinishedRequest();
  }

  for (const int32_t network : {CLIENT_SNS_TEST, CLIENT_SNS_LDAP}) {
    sns->getUserData(network, {"a", "a", "b"}, true);
    SNSRequestState* data = RunCurrent(sns);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_status, SNSRequestState::kStatusDone);
    ASSERT_EQ(data->m_resultUserData.size(), 2u);
    const SNSUserData& a = data->m_resultUserData.at("a");
    EXPECT_EQ(a.getField("id"), "a");
    EXPECT_EQ(a.getField("name"), "a_first_name");
    EXPECT_EQ(a.getField("birthday"), "a_birthday");
    EXPECT_EQ(a.getField("hometown"), "a_hometown");
    EXPECT_EQ(a.getField("picture"), "a_picture");
    EXPECT_FALSE(a.m_hasImageData);
    EXPECT_EQ(data->m_resultUserData.at("b").getField("name"), "b_first_name");
    sns->popFinishedRequest();

    sns->getUserData(network, {}, false);
    SNSRequestState* none = RunCurrent(sns);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_status, SNSRequestState::kStatusDone);
    EXPECT_TRUE(none->m_resultUserData.empty());
    sns->popFinishedRequest();
  }

  // Direct calls for what the interface does not request by itself.
  struct TextCase {
    int32_t network;
    SNSRequestHandler handler;
    int32_t type;
    std::string text;
  };
  const std::vector<TextCase> texts = {
      {CLIENT_SNS_TEST, &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, "TesterMan"},
      {CLIENT_SNS_LDAP, &SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, LdapAccountId},
      {CLIENT_SNS_TEST, &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, "TesterMan"},
      {CLIENT_SNS_LDAP, &SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, "<your name>"},
      {CLIENT_SNS_TEST, &SNSWrapperBase::getAvatar, SNS_REQUEST_TYPE_AVATAR, "TesterMan.png"},
      {CLIENT_SNS_LDAP, &SNSWrapperBase::getAvatar, SNS_REQUEST_TYPE_AVATAR, "TesterMan.png"},
      {CLIENT_SNS_TEST, &SNSWrapperBase::getAppid, SNS_REQUEST_TYPE_APP_ID, "TestAppID"},
      {CLIENT_SNS_LDAP, &SNSWrapperBase::getAppid, SNS_REQUEST_TYPE_APP_ID, "TestAppID"},
      {CLIENT_SNS_TEST, &SNSWrapperBase::likeApplication, SNS_REQUEST_TYPE_LIKE, ""},
      {CLIENT_SNS_LDAP, &SNSWrapperBase::postMessageToWall, SNS_REQUEST_TYPE_POST_TO_WALL, ""},
      {CLIENT_SNS_TEST, &SNSWrapperBase::getCountry, SNS_REQUEST_TYPE_GET_COUNTRY, ""},
  };
  for (const TextCase& c : texts) {
    SNSRequestState request(c.network, c.handler, c.type, 1, 1);
    (sns->getWrapper(c.network)->*c.handler)(&request);
    EXPECT_EQ(request.m_status, SNSRequestState::kStatusDone) << c.type;
    EXPECT_EQ(request.m_text, c.text) << c.type;
  }
  SNSRequestState names(CLIENT_SNS_LDAP, &SNSWrapperBase::getUserNames, SNS_REQUEST_TYPE_USER_NAMES, 0, 1);
  names.beginWriteParams(1);
  names.writeStringArrayParam({"a", "b", std::string(300, 'x')});
  sns->getWrapper(CLIENT_SNS_LDAP)->getUserNames(&names);
  EXPECT_EQ(names.m_resultNames, (std::map<std::string, std::string>{
                                     {"a", "name_a"}, {"b", "name_b"}, {std::string(300, 'x'), "name_" + std::string(300, 'x')}}));
  // A slot neither overrides keeps the base answer, with an empty network name.
  SNSRequestState locale(CLIENT_SNS_LDAP, &SNSWrapperBase::getUserLocale, SNS_REQUEST_TYPE_GET_USER_LOCALE, 1, 1);
  sns->getWrapper(CLIENT_SNS_LDAP)->getUserLocale(&locale);
  EXPECT_EQ(locale.m_text,
            "ERROR:  does not support request or it hasn't been implemented yet: SNS_REQUEST_TYPE_GET_USER_LOCALE!\n");
}

TEST_F(MockNetworksTest, LdapSignsInAndOutTestIsAlwaysIn) {
  ClientSNSInterface* sns = MakeInterface({"Test", "Ldap"});
  EXPECT_TRUE(sns->isLoggedIn(CLIENT_SNS_TEST));
  EXPECT_FALSE(sns->isLoggedIn(CLIENT_SNS_LDAP));
  const std::vector<std::pair<int32_t, bool>> steps = {{SNS_REQUEST_TYPE_LOGIN, true},
                                                       {SNS_REQUEST_TYPE_LOGOUT, false},
                                                       {SNS_REQUEST_TYPE_LOGIN, true}};
  for (const auto& [type, loggedIn] : steps) {
    for (const int32_t network : {CLIENT_SNS_TEST, CLIENT_SNS_LDAP}) {
      if (type == SNS_REQUEST_TYPE_LOGIN) sns->login(network);
      else sns->logout(network);
      SNSRequestState* request = RunCurrent(sns);
      ASSERT_NE(request, nullptr);
      EXPECT_EQ(request->m_status, SNSRequestState::kStatusDone);
      sns->popFinishedRequest();
    }
    EXPECT_EQ(sns->isLoggedIn(CLIENT_SNS_LDAP), loggedIn);
    EXPECT_TRUE(sns->isLoggedIn(CLIENT_SNS_TEST));
  }
  EXPECT_EQ(sns->getWrapper(CLIENT_SNS_TEST)->getLoginSecret(), "");
  EXPECT_EQ(sns->getWrapper(CLIENT_SNS_LDAP)->getLoginSecret(), LdapAccountPassword);
  EXPECT_EQ(LdapAccountPassword.size(), 18u);
}

TEST_F(MockNetworksTest, GameApiRefusesEverything) {
  // The stub is made only from an Android entry; it is put in place here as the interface would.
  ClientSNSInterface* sns = MakeInterface({"Facebook"});
  sns->replaceWrapperForTests(CLIENT_SNS_GAME_API, CreateSNSWrapper(CLIENT_SNS_GAME_API));
  SNSWrapperBase* stub = sns->getWrapper(CLIENT_SNS_GAME_API);
  ASSERT_NE(dynamic_cast<GameAPISNSWrapper*>(stub), nullptr);
  const std::string notSupported = "ERROR: CLIENT_SNS_GAME_API does not support request or it hasn't been implemented yet: ";
  const std::string notLoggedIn = "ERROR: User is not logged into CLIENT_SNS_GAME_API SNS so they can't make request : ";
  struct Case {
    SNSRequestHandler handler;
    int32_t type;
    std::string text;
  };
  const std::vector<Case> cases = {
      {&SNSWrapperBase::init, SNS_REQUEST_TYPE_INIT, notSupported + "SNS_REQUEST_TYPE_INIT!\n"},
      {&SNSWrapperBase::getUid, SNS_REQUEST_TYPE_UID, notSupported + "SNS_REQUEST_TYPE_UID!\n"},
      {&SNSWrapperBase::getName, SNS_REQUEST_TYPE_NAME, notSupported + "SNS_REQUEST_TYPE_NAME!\n"},
      {&SNSWrapperBase::getAvatar, SNS_REQUEST_TYPE_AVATAR, notSupported + "SNS_REQUEST_TYPE_AVATAR!\n"},
      {&SNSWrapperBase::getAppid, SNS_REQUEST_TYPE_APP_ID, notSupported + "SNS_REQUEST_TYPE_APP_ID!\n"},
      {&SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN, notSupported + "SNS_REQUEST_TYPE_LOGIN!\n"},
      {&SNSWrapperBase::getApp, SNS_REQUEST_TYPE_APP, notSupported + "SNS_REQUEST_TYPE_APP!\n"},
      {&SNSWrapperBase::gotAchievement, SNS_REQUEST_TYPE_GOT_ACHIEVEMENT,
       notLoggedIn + "SNS_REQUEST_TYPE_GOT_ACHIEVEMENT!\n"},
      {&SNSWrapperBase::postLeaderboardScore, SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE,
       notLoggedIn + "SNS_REQUEST_TYPE_POST_LEADERBOARD_SCORE!\n"},
      {&SNSWrapperBase::showAchievements, SNS_REQUEST_TYPE_SHOW_ACHIVEMENTS,
       notLoggedIn + "SNS_REQUEST_TYPE_SHOW_ACHIVEMENTS!\n"},
      {&SNSWrapperBase::showLeaderboardByID, SNS_REQUEST_TYPE_SHOW_LEADEARBOARD_BY_ID,
       notLoggedIn + "SNS_REQUEST_TYPE_SHOW_LEADEARBOARD_BY_ID!\n"},
  };
  for (const Case& c : cases) {
    SNSRequestState request(CLIENT_SNS_GAME_API, c.handler, c.type, 0, 1);
    request.beginWriteParams(1);
    request.writeStringParam("achievement");
    (stub->*c.handler)(&request);
    EXPECT_EQ(request.m_status, SNSRequestState::kStatusFailed) << c.text;
    EXPECT_EQ(request.m_resultType, SNSRequestState::kResultText) << c.text;
    EXPECT_EQ(request.m_text, c.text);
  }
  EXPECT_FALSE(stub->isLoggedIn());
  EXPECT_EQ(stub->getAccessToken(), "");
  EXPECT_EQ(stub->getLoginSecret(), "");
}

TEST_F(MockNetworksTest, GameApiFailsAFacebookSignInLeftUnfinished) {
  struct Case {
    const char* why;
    int32_t type;
    int32_t status;
    bool failed;
  };
  const std::vector<Case> cases = {
      {"queued sign-in", SNS_REQUEST_TYPE_LOGIN, SNSRequestState::kStatusQueued, true},
      {"running sign-in", SNS_REQUEST_TYPE_LOGIN, SNSRequestState::kStatusRunning, true},
      {"failed sign-in", SNS_REQUEST_TYPE_LOGIN, SNSRequestState::kStatusFailed, true},
      {"finished sign-in", SNS_REQUEST_TYPE_LOGIN, SNSRequestState::kStatusDone, false},
      {"sign-out", SNS_REQUEST_TYPE_LOGOUT, SNSRequestState::kStatusRunning, false},
  };
  for (const Case& c : cases) {
    ResetLayer();
    ClientSNSInterface* sns = MakeInterface({"Facebook"});
    sns->replaceWrapperForTests(CLIENT_SNS_GAME_API, CreateSNSWrapper(CLIENT_SNS_GAME_API));
    if (c.type == SNS_REQUEST_TYPE_LOGIN) sns->login(CLIENT_SNS_FACEBOOK);
    else sns->logout(CLIENT_SNS_FACEBOOK);
    SNSRequestState* request = sns->getCurrentActiveRequestState();
    ASSERT_NE(request, nullptr) << c.why;
    request->m_status = c.status;
    request->m_text = "kept";
    sns->getWrapper(CLIENT_SNS_GAME_API)->didBecomeActive();
    if (c.failed) {
      EXPECT_EQ(request->m_status, SNSRequestState::kStatusFailed) << c.why;
      EXPECT_EQ(request->m_resultType, SNSRequestState::kResultText) << c.why;
      EXPECT_EQ(request->m_text, "Facebook iOS SNS ERROR: User bypassed login with multi-tasking.\n") << c.why;
    } else {
      EXPECT_EQ(request->m_status, c.status) << c.why;
      EXPECT_EQ(request->m_text, "kept") << c.why;
    }
  }
}

}  // namespace
}  // namespace sociallib
