/*
 * Drives ProfileSNS and SNSProfileBatcher against a scripted network wrapper. A load begun with
 * StartOwnLoad becomes a user-data call on the SNSManager, RunFrames delivers the answer, and the
 * tests read the end of the load from the profile's state and from the EVENT_LOADED entries in an
 * EventLog. The profiles share one bridge with other callers, so several tests put a foreign
 * answer in front and check that it does not end the wrong load. When a batcher exists, loads are
 * queued in it and go out with its Update.
 */
#include "social_framework/profile_sns.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "social_framework/request_batcher.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

using sociallib::SNSRequestState;
using sociallib::SNSUserData;
using testing::EventLog;

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kUserData = sociallib::SNS_REQUEST_TYPE_USER_DATA;

using Fields = std::map<std::string, std::string>;
SNSUserData Record(const Fields& fields) { return SNSUserData(fields); }

// Sets up one logged-in Facebook wrapper, the bridge, and a profile whose owner is the user fb7.
class ProfileSNSTest : public sociallib::testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    m_host->SetSocialServices(true, "6.0", false, false);
    sns = MakeInterface({"Facebook"});
    wrapper = sociallib::testing::InstallScriptedWrapper(sns, kFacebook);
    wrapper->m_loggedIn = true;
    bridge = std::make_unique<SNSManager>();
    owner = std::make_unique<UserSNS>(kFacebook, "fb7");
    profile = std::make_unique<ProfileSNS>(owner.get(), kFacebook);
    log.Listen<Loadable::EVENT_LOADED>(*profile);
  }
  void TearDown() override {
    // The profile holds a raw pointer to its owner, so it goes first. The bridge goes before the
    // base class takes down the host it was set up on.
    profile.reset();
    owner.reset();
    bridge.reset();
    SnsHostFixture::TearDown();
  }
  void RunFrames() {
    // Ends as soon as no request is pending. The limit of 50 frames keeps a request that never
    // finishes from hanging the test.
    for (int i = 0; i < 50 && bridge->IsRequestPending(); ++i) bridge->Update();
  }
  void Answer(const std::map<std::string, SNSUserData>& users, bool failed = false) {
    wrapper->answers[kUserData].users = users;
    // The status is set to failed here but not set back, so a test that reuses the wrapper clears
    // the answers before the next script.
    if (failed) wrapper->answers[kUserData].status = SNSRequestState::kStatusFailed;
  }

  sociallib::ClientSNSInterface* sns = nullptr;
  sociallib::testing::ScriptedWrapper* wrapper = nullptr;
  std::unique_ptr<SNSManager> bridge;
  std::unique_ptr<UserSNS> owner;
  std::unique_ptr<ProfileSNS> profile;
  EventLog log;
};

TEST_F(ProfileSNSTest, TheOwnAnswerEndsTheLoadByTheOwnersRecord) {
  struct Case {
    const char* name;
    std::map<std::string, SNSUserData> users;
    bool failed;
    bool loaded;
    std::string message;
    std::string expectedName;
    std::string expectedPicture;
  };
  // The name decides the outcome: a record without a picture still loads, while a picture without
  // a name ends in kNoName and the picture is not taken over either. An answer without fb7 counts
  // as a failed load because it is the profile's own.
  const Case cases[] = {
      {"name and picture", {{"fb7", Record(Fields{{"name", "Dee"}, {"picture", "https://p/dee"}})}}, false, true, "",
       "Dee", "https://p/dee"},
      {"name and no picture", {{"fb7", Record(Fields{{"name", "Dee"}})}}, false, true, "", "Dee", ""},
      {"picture and no name", {{"fb7", Record(Fields{{"picture", "https://p/dee"}})}}, false, false,
       ProfileSNS::kNoName, "", ""},
      {"owner missing from the own answer", {{"other", Record(Fields{{"name", "Oz"}})}}, false, false,
       ProfileSNS::kLoadFailed, "", ""},
      {"failed answer", {}, true, false, ProfileSNS::kLoadFailed, "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new bridge starts without stored user data, so the record of fb7 from one row cannot
    // satisfy a later row.
    bridge = std::make_unique<SNSManager>();
    profile = std::make_unique<ProfileSNS>(owner.get(), kFacebook);
    log.events.clear();
    // The listener from SetUp belonged to the profile just replaced, so the new one needs its own.
    log.Listen<Loadable::EVENT_LOADED>(*profile);
    wrapper->answers.clear();
    Answer(test.users, test.failed);
    profile->StartOwnLoad();
    RunFrames();
    // Success and failure alike raise exactly one event with the message "profile"; just the
    // success value differs.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].success, test.loaded ? 1 : 0);
    EXPECT_EQ(log.events[0].message, "profile");
    EXPECT_EQ(profile->GetLoadState(), test.loaded ? Loadable::LOADED : Loadable::LOAD_ERROR);
    if (!test.loaded) {
      EXPECT_EQ(profile->GetLoadStatus().errorText, test.message);
    }
    EXPECT_EQ(profile->GetName(), test.expectedName);
    EXPECT_EQ(profile->GetAvatarUrl(), test.expectedPicture);
  }
}

TEST_F(ProfileSNSTest, AnotherCallersAnswerWithoutTheOwnerIsSkipped) {
  // The scripted network names every asked id "user <id>".
  bridge->GetUserData(kFacebook, {"someone"}, 0);
  // Started second, so the answer for "someone" arrives while fb7 is still waiting. A single event
  // with success 1 shows that this answer neither failed nor finished the load.
  profile->StartOwnLoad();
  RunFrames();
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].success, 1);
  EXPECT_EQ(profile->GetName(), "user fb7");
}

TEST_F(ProfileSNSTest, AProfileGoneBeforeTheAnswerIsNotReached) {
  profile->StartOwnLoad();
  // Destroyed while its request is still queued, so the frames below bring an answer whose
  // receiver no longer exists.
  profile.reset();
  RunFrames();
  EXPECT_TRUE(log.events.empty());
}

TEST_F(ProfileSNSTest, BatchedResultsAndThePictureBytes) {
  // Works without a load having been started: the state goes straight to loaded.
  profile->SetFromNetworkData(true, "Eve", "https://p/eve");
  EXPECT_TRUE(profile->IsLoaded());
  EXPECT_EQ(profile->GetName(), "Eve");
  EXPECT_EQ(profile->GetAvatarUrl(), "https://p/eve");
  // The texts that come with a failed result are ignored. The state turns to an error, but the
  // name stays "Eve" and does not become "x".
  profile->SetFromNetworkData(false, "x", "y");
  EXPECT_EQ(profile->GetLoadStatus().errorText, ProfileSNS::kLoadFailed);
  EXPECT_EQ(profile->GetName(), "Eve");
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[1].success, 0);

  // Starts at 99 so that the 0 below proves the call writes the length even when it returns null.
  size_t length = 99;
  EXPECT_EQ(profile->GetPictureData(&length), nullptr);
  EXPECT_EQ(length, 0u);
  const uint8_t bytes[] = {1, 2, 3};
  // The picture is looked up in the bridge's network data under the owner's id, so merging bytes
  // for fb7 is enough for the same profile to find them.
  bridge->GetNetworkData(kFacebook)->MergeUserData(
      {{"fb7", SNSUserData(Fields{{"name", "Eve"}}, sociallib::CDynamicMemoryStream(bytes, 3))}});
  const uint8_t* picture = profile->GetPictureData(&length);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(picture[2], 3);
}

}  // namespace
}  // namespace socialframework

namespace socialframework {
namespace {

TEST_F(ProfileSNSTest, ANetworkUserCarriesItsProfile) {
  // The user makes this profile itself. It is a different object from the fixture's profile, which
  // is why it gets a log of its own.
  ProfileSNS* own = owner->GetProfileSNS();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(owner->GetProfile(), own);
  EXPECT_EQ(own->GetNetwork(), kFacebook);
  EventLog ownLog;
  ownLog.Listen<Loadable::EVENT_LOADED>(*own);
  own->StartOwnLoad();
  RunFrames();
  ASSERT_EQ(ownLog.events.size(), 1u);
  EXPECT_EQ(own->GetName(), "user fb7");
}

}  // namespace
}  // namespace socialframework

namespace socialframework {
namespace {

// Profiles of one network loaded together: one user-data call per batch, each profile then
// finished from the answer.
class SNSProfileBatcherTest : public ProfileSNSTest {
 protected:
  // Listens before the load starts, so an event raised during the start is not missed. The profile
  // keeps a pointer to the user, so callers declare the user and the log before the returned
  // profile and they are destroyed after it.
  std::unique_ptr<ProfileSNS> Loading(UserSNS& user, EventLog& events, int32_t network = kFacebook) {
    auto made = std::make_unique<ProfileSNS>(&user, network);
    events.Listen<Loadable::EVENT_LOADED>(*made);
    made->StartOwnLoad();
    return made;
  }
};

TEST_F(SNSProfileBatcherTest, OneCallPerBatchAndEveryProfileFinishedOnce) {
  // Must exist before the loads start, because that is what makes them queue up in a batch. Being
  // declared first, it also outlives the profiles.
  SNSProfileBatcher batcher;
  UserSNS named(kFacebook, "fb1");
  UserSNS pictureOnly(kFacebook, "fb2");
  UserSNS absent(kFacebook, "fb3");
  EventLog events[3];
  auto first = Loading(named, events[0]);
  auto second = Loading(pictureOnly, events[1]);
  auto third = Loading(absent, events[2]);
  EXPECT_EQ(batcher.GetQueuedLoadBatchCount(), 1u) << "one network, one batch";
  // One answer gives three outcomes: fb1 is complete, fb2 has no name and fb3 is missing.
  Answer({{"fb1", Record(Fields{{"name", "Ann"}, {"picture", "https://p/ann"}})},
          {"fb2", Record(Fields{{"picture", "https://p/b"}})}});
  // Another caller's answer comes first and lacks fb3: skipped, nobody finished by it.
  bridge->GetUserData(kFacebook, {"fb1"}, 0);
  // Sends the queued batch. The batcher then stays busy until the answer to that very call
  // arrives.
  batcher.Update();
  EXPECT_TRUE(batcher.IsBusy());
  const size_t callsBefore = wrapper->started.size();
  batcher.Update();
  EXPECT_EQ(wrapper->started.size(), callsBefore) << "nothing more while a batch is in flight";
  RunFrames();
  EXPECT_FALSE(batcher.IsBusy()) << "the batch's own answer ends it";
  struct Case {
    const char* why;
    ProfileSNS* profile;
    int32_t state;
    std::string message;
    std::string name;
  };
  // In a batch a missing name is reported as kLoadFailed, whereas a profile that loads on its own
  // reports kNoName for it.
  const Case cases[] = {
      {"a name and a picture", first.get(), Loadable::LOADED, "", "Ann"},
      {"a picture and no name", second.get(), Loadable::LOAD_ERROR, ProfileSNS::kLoadFailed, ""},
      {"missing from the batch's own answer", third.get(), Loadable::LOAD_ERROR, ProfileSNS::kLoadFailed, ""},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].why);
    EXPECT_EQ(cases[i].profile->GetLoadState(), cases[i].state);
    EXPECT_EQ(cases[i].profile->GetLoadStatus().errorText, cases[i].message);
    EXPECT_EQ(cases[i].profile->GetName(), cases[i].name);
    EXPECT_EQ(events[i].events.size(), 1u) << "finished exactly once";
  }
}

// One call asks one network: profiles of another network wait in a batch of their own.
TEST_F(SNSProfileBatcherTest, EachNetworkHasItsOwnBatch) {
  SNSProfileBatcher batcher;
  UserSNS facebookFriend(kFacebook, "fb1");
  UserSNS gameCenterFriend(sociallib::CLIENT_SNS_GAME_CENTER, "gc1");
  UserSNS otherFacebookFriend(kFacebook, "fb2");
  EventLog events[3];
  auto first = Loading(facebookFriend, events[0]);
  auto second = Loading(gameCenterFriend, events[1], sociallib::CLIENT_SNS_GAME_CENTER);
  auto third = Loading(otherFacebookFriend, events[2]);
  // The Game Center load came between the two Facebook ones, so a count of 2 shows that fb2 joined
  // the Facebook batch already open instead of starting a third.
  EXPECT_EQ(batcher.GetQueuedLoadBatchCount(), 2u);
}

TEST_F(SNSProfileBatcherTest, AForeignAnswerLackingAUserFinishesNobody) {
  SNSProfileBatcher batcher;
  UserSNS early(kFacebook, "fb1");
  UserSNS late(kFacebook, "fb3");
  EventLog events[2];
  auto first = Loading(early, events[0]);
  auto second = Loading(late, events[1]);
  // Another caller's call, held, whose answer lacks fb3.
  wrapper->answers[kUserData].users = {{"fb1", Record(Fields{{"name", "Early"}})}};
  // Holds the foreign call without an answer until FinishHeld, so that the batch can be sent while
  // that call is still pending.
  wrapper->answers[kUserData].later = true;
  bridge->GetUserData(kFacebook, {"fb1"}, 0);
  RunFrames();
  // The batch's own call answers with both.
  wrapper->answers[kUserData].later = false;
  // The two scripts name fb1 differently, "Early" and "Ann", so the final name tells which answer
  // finished the profile.
  wrapper->answers[kUserData].users = {{"fb1", Record(Fields{{"name", "Ann"}})},
                                       {"fb3", Record(Fields{{"name", "Cy"}})}};
  batcher.Update();
  // Releases the foreign answer ahead of the batch's own. It contains fb1 but lacks fb3, and
  // neither profile may be finished by it.
  wrapper->FinishHeld();
  RunFrames();
  EXPECT_EQ(first->GetName(), "Ann") << "finished by the batch's own answer, not the foreign one";
  EXPECT_EQ(second->GetLoadState(), Loadable::LOADED);
  EXPECT_EQ(second->GetName(), "Cy");
  EXPECT_EQ(events[0].events.size(), 1u);
  EXPECT_EQ(events[1].events.size(), 1u);
  EXPECT_FALSE(batcher.IsBusy());
}

TEST_F(SNSProfileBatcherTest, AProfileGoneWhileQueuedLeavesItsBatch) {
  SNSProfileBatcher batcher;
  UserSNS user(kFacebook, "fb1");
  EventLog events;
  auto queued = Loading(user, events);
  // Destroying the only queued profile removes the batch as well, so the Update below has nothing
  // to send and the batcher does not become busy.
  queued.reset();
  EXPECT_EQ(batcher.GetQueuedLoadBatchCount(), 0u);
  batcher.Update();
  EXPECT_FALSE(batcher.IsBusy());
}

}  // namespace
}  // namespace socialframework
