/*
 * Drives the cached user profile through the storage client and compares three things: return
 * codes, the cached JSON and the requests that reached the service. The usual path is Initialize,
 * then PutProfile to change what the service holds, then RefreshProfile to bring that into the
 * cache, then the call under test. StoreLogSize taken before and after a call shows whether it
 * sent anything. Listener and release tests also use the queued form of the refresh, which runs on
 * another thread, so what they share with it is atomic. The last test checks the template filter
 * and the decoder as static functions, without a service.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "libs/ostrum/source/tests/storage_client_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"
#include "libs/ostrum/source/user_profile.h"

namespace ostrum::testing {
namespace {

// TearDown expects ReleaseUserProfile to return 1, so a test that releases the profile midway has
// to take it again with GetUserProfile before it ends.
class CachedProfile : public StorageClient {
 protected:
  void SetUp() override {
    // The base goes first because `storage` comes from it; TearDown runs in the opposite order for
    // the same reason.
    StorageClient::SetUp();
    profile = storage->GetUserProfile();
  }
  void TearDown() override {
    EXPECT_EQ(storage->ReleaseUserProfile(), 1);
    StorageClient::TearDown();
  }
  // The device account's user name as the services know it.
  std::string DeviceName() {
    std::string name;
    client->GetCredentialDetails(kDevice, 2, name);
    return name;
  }
  // `json` is spliced in as it stands, so it must be a complete JSON value. This changes only what
  // the service holds; a RefreshProfile has to follow before the cache shows it.
  void PutProfile(const std::string& json) {
    OnlineService::Get().StorePut("{\"user\":\"" + DeviceName() + "\",\"profile\":" + json + "}");
  }
  Json::Value Cached() {
    Json::Value out;
    EXPECT_EQ(profile->GetProfile(out), 0);
    return out;
  }
  // The object the last write sent, decoded as the service decodes it.
  static Json::Value SentObject() {
    const std::string text = FormValue(LastStore()["body"].asString(), "object");
    Json::Value value;
    zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 16);
    return value;
  }

  // Borrowed from `storage` and not deleted here. After a release the pointer must be replaced by
  // a new GetUserProfile.
  UserProfile* profile = nullptr;
};

// The first Initialize leaves a first profile in the cache: total_playtime is there with 0, while
// xp is reported as kErrorNoSuchMember and not as a null value. The second Initialize succeeds
// without a request, which the unchanged log size shows.
TEST_F(CachedProfile, InitializeTwiceAndTheFirstProfile) {
  EXPECT_EQ(profile->Initialize(kDevice, 0, nullptr, nullptr), 0);
  Json::Value playtime;
  EXPECT_EQ(profile->GetProfileField("total_playtime", playtime), 0);
  EXPECT_EQ(playtime, Json::Value(0));
  Json::Value missing;
  EXPECT_EQ(profile->GetProfileField("xp", missing), kErrorNoSuchMember);
  const size_t sent = StoreLogSize();
  EXPECT_EQ(profile->Initialize(kDevice, 0, nullptr, nullptr), 0);
  EXPECT_EQ(StoreLogSize(), sent);
}

// One row of the write table. Service and cache start with xp 5 and level 2, one operation writes
// `input`, and the result, the request and the cached xp are then compared.
struct FilterCase {
  const char* why;
  const char* input;
  // 0 SetProfile, 1 MergeProfile, 2 SetProfileField.
  int operation;
  int32_t result;
  // The cached "xp" afterwards (JSON), and what the write sent (JSON; "<nothing>" when nothing).
  const char* cachedXp;
  // Compared as parsed JSON, so the order of members does not matter. A "<nothing>" row ends after
  // the log size check.
  const char* sent;
  // Last and defaulted, so that only the SetProfileField rows that send something need to name
  // their own path.
  const char* path = "/profiles/me/myprofile";
};

TEST_F(CachedProfile, WritesPassTheTemplate) {
  // The same input shows how the operations differ. With {"xp":"15"} the text does not pass the
  // template, so SetProfile sends the whole profile with the cached 5 in place, while MergeProfile
  // sends only what passed, here {}. SetProfileField sends the bare value, such as 7, to a path
  // that ends in the field's name, and refuses a value that does not fit instead of dropping it.
  const FilterCase cases[] = {
      {"a member the template lacks is not written", R"({"nickname":"x"})", 0, 0, "5",
       R"({"credential":"me","xp":5,"level":2})"},
      {"xp as text keeps the cached value", R"({"xp":"15"})", 0, 0, "5", R"({"credential":"me","xp":5,"level":2})"},
      {"xp as 12.0 replaces it", R"({"xp":12.0})", 0, 0, "12.0", R"({"credential":"me","xp":12.0,"level":2})"},
      {"xp as true replaces it", R"({"xp":true})", 0, 0, "true", R"({"credential":"me","xp":true,"level":2})"},
      {"merge of xp as text sends no xp", R"({"xp":"15"})", 1, 0, "5", R"({})"},
      {"merge of xp as 12.0 sends it", R"({"xp":12.0,"bogus":1})", 1, 0, "12.0", R"({"xp":12.0})"},
      {"merge of xp as true sends it", R"({"xp":true})", 1, 0, "true", R"({"xp":true})"},
      {"an underscore member is written at its selector", R"({"_flag":1,"xp":3})", 2, 0, "5", "1",
       "/profiles/me/myprofile/_flag"},
      {"a field of the template", R"({"level":7})", 2, 0, "5", "7", "/profiles/me/myprofile/level"},
      {"level as text is refused", R"({"level":"7"})", 2, kErrorFieldNotAllowed, "5", "<nothing>"},
      {"an empty field object", R"({})", 2, kErrorEmptyField, "5", "<nothing>"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row starts from an empty store and a profile taken anew, which is not initialized;
    // otherwise the writes of one row would reach the next.
    OnlineService::Get().ClearStore();
    EXPECT_EQ(storage->ReleaseUserProfile(), 1);
    profile = storage->GetUserProfile();
    // The services' storage was cleared: the account's token is taken afresh.
    ForgetTokens();
    ASSERT_EQ(profile->Initialize(kDevice, 0, nullptr, nullptr), 0);
    // Put only after Initialize, which leaves a first profile of its own; the refresh then
    // replaces the cached one with the row's starting values.
    PutProfile(R"({"credential":"me","xp":5,"level":2})");
    ASSERT_EQ(profile->RefreshProfile(0, nullptr, nullptr), 0);
    Json::Value input;
    ASSERT_TRUE(zkwebtools::ParseJsonText(c.input, c.input + std::strlen(c.input), &input, 16));
    // Counted after the setup requests, so that this number is also the log index of the first
    // request the operation sends.
    const size_t before = StoreLogSize();
    int32_t result = 0;
    if (c.operation == 0) result = profile->SetProfile(input, 4, "", 0, nullptr, nullptr);
    if (c.operation == 1) result = profile->MergeProfile(input, 4, "", 0, nullptr, nullptr);
    if (c.operation == 2) result = profile->SetProfileField(input, 4, 0, nullptr, nullptr);
    EXPECT_EQ(result, c.result);
    if (std::string(c.sent) == "<nothing>") {
      EXPECT_EQ(StoreLogSize(), before);
      continue;
    }
    // The write is followed by the read back; the write is the first request after `before`.
    const Json::Value log = OnlineService::Get().StoreLog();
    // Fatal on purpose: the next line indexes the log at `before`, which needs at least one newer
    // request.
    ASSERT_GT(log.size(), before);
    const Json::Value& write = log[static_cast<Json::ArrayIndex>(before)];
    EXPECT_EQ(write["path"].asString(), c.path);
    const std::string object = FormValue(write["body"].asString(), "object");
    Json::Value sent;
    Json::Value expected;
    ASSERT_TRUE(zkwebtools::ParseJsonText(object.data(), object.data() + object.size(), &sent, 16)) << object;
    ASSERT_TRUE(zkwebtools::ParseJsonText(c.sent, c.sent + std::strlen(c.sent), &expected, 16));
    EXPECT_EQ(sent, expected) << object;
    // Only a merge carries an operation field in its form; for the other two FormValue answers
    // "<absent>".
    EXPECT_EQ(FormValue(write["body"].asString(), "operation"), c.operation == 1 ? "merge" : "<absent>");
    Json::Value xp;
    Json::Value expectedXp;
    ASSERT_EQ(profile->GetProfileField("xp", xp), 0);
    ASSERT_TRUE(zkwebtools::ParseJsonText(c.cachedXp, c.cachedXp + std::strlen(c.cachedXp), &expectedXp, 16));
    // JsonCpp compares the type as well as the value, so a cached true would not pass for 1.
    EXPECT_EQ(xp, expectedXp);
  }
}

// GetPublicProfile leaves out _account_conflicted in its copy while the cached profile keeps it.
// The second half covers a profile that the service no longer has.
TEST_F(CachedProfile, PublicProfileAndAProfileThatWentMissing) {
  ASSERT_EQ(profile->Initialize(kDevice, 0, nullptr, nullptr), 0);
  PutProfile(R"({"credential":"me","xp":5,"_account_conflicted":true})");
  ASSERT_EQ(profile->RefreshProfile(0, nullptr, nullptr), 0);
  Json::Value publicProfile;
  ASSERT_EQ(profile->GetPublicProfile(publicProfile), 0);
  EXPECT_FALSE(publicProfile.isMember("_account_conflicted"));
  EXPECT_EQ(publicProfile["xp"].asInt(), 5);
  EXPECT_TRUE(Cached().isMember("_account_conflicted"));

  // Makes the service answer the profile request with null, which the refresh reports as
  // kErrorNoProfileItem.
  OnlineService::Get().SetStoreAnswers(R"([{"path":"/profiles","body":"null"}])");
  EXPECT_EQ(profile->RefreshProfile(0, nullptr, nullptr), kErrorNoProfileItem);
  const size_t before = StoreLogSize();
  Json::Value out;
  Json::Value update;
  update["xp"] = 9;
  Json::Value field;
  field["xp"] = 9;
  // The failed refresh makes the cache unreadable; the earlier xp of 5 is not served any longer.
  EXPECT_EQ(profile->GetProfile(out), kErrorProfileUnreadable);
  EXPECT_EQ(profile->GetProfileField("xp", out), kErrorProfileUnreadable);
  EXPECT_EQ(profile->GetPublicProfile(out), kErrorProfileUnreadable);
  EXPECT_EQ(profile->RewriteProfile(0, nullptr, nullptr), kErrorProfileUnreadable);
  // Nothing is written unfiltered while the cached profile cannot be read.
  EXPECT_EQ(profile->SetProfile(update, 4, "", 0, nullptr, nullptr), kErrorProfileUnreadable);
  EXPECT_EQ(StoreLogSize(), before);
  // A refresh that finds the profile again ends it.
  EXPECT_EQ(profile->RefreshProfile(0, nullptr, nullptr), 0);
  EXPECT_EQ(profile->GetProfile(out), 0);
}

// RewriteProfile drops _account_conflicted from the profile and keeps the other data, here xp 5.
// After the delete the cache shows the first profile: no xp, and total_playtime at 0.
TEST_F(CachedProfile, RewriteAndDeleteReadBack) {
  ASSERT_EQ(profile->Initialize(kDevice, 0, nullptr, nullptr), 0);
  PutProfile(R"({"credential":"me","xp":5,"_account_conflicted":true})");
  ASSERT_EQ(profile->RefreshProfile(0, nullptr, nullptr), 0);
  ASSERT_EQ(profile->RewriteProfile(0, nullptr, nullptr), 0);
  EXPECT_FALSE(Cached().isMember("_account_conflicted"));
  EXPECT_EQ(Cached()["xp"].asInt(), 5);
  // After a delete the refresh finds no profile and writes the first one again.
  ASSERT_EQ(profile->DeleteProfile(0, nullptr, nullptr), 0);
  EXPECT_FALSE(Cached().isMember("xp"));
  EXPECT_EQ(Cached()["total_playtime"].asInt(), 0);
}

// Calls that are refused before Initialize report it through their return value alone: even the
// queued forms leave `done` without a completion.
TEST_F(CachedProfile, EverythingButInitializeAndRefreshWaitsForInitialize) {
  Json::Value value(Json::objectValue);
  Completions done;
  const std::function<int32_t()> calls[] = {
      [&] { return profile->GetProfile(value); },
      [&] { return profile->GetProfileField("xp", value); },
      [&] { return profile->SetProfile(value, 4, "", 1, &Completions::Record, &done); },
      [&] { return profile->MergeProfile(value, 4, "", 1, &Completions::Record, &done); },
      [&] { return profile->SetProfileField(value, 4, 1, &Completions::Record, &done); },
      [&] { return profile->RewriteProfile(1, &Completions::Record, &done); },
      [&] { return profile->DeleteProfile(0, nullptr, nullptr); },
  };
  for (const auto& call : calls) EXPECT_EQ(call(), kErrorProfileNotInitialized);
  EXPECT_EQ(done.Count(), 0u);
}

// Atomic because a queued refresh calls the listeners from the storage worker while the test
// thread reads. The starting values differ from those the tests expect, so a listener that never
// ran is noticed.
struct Heard {
  std::atomic<int> events{0};
  std::atomic<int> lastXp{-1};
  std::atomic<int32_t> readResult{1};
  static int Listener(void* data, int success, const Json::Value& value) {
    auto* self = static_cast<Heard*>(data);
    EXPECT_EQ(success, 1);
    // Stored before the count goes up, so whoever sees the new count also sees its xp. A profile
    // without xp gives 0, the integer value of a JSON null.
    self->lastXp = value["xp"].asInt();
    self->events++;
    return 0;
  }
  // Reads the profile from the refreshing thread, as the game's listeners do.
  static int Reader(void* data, int, const Json::Value&) {
    Json::Value out;
    // Goes through the singleton and not the fixture's pointer, since that is the path a release
    // could block.
    static_cast<Heard*>(data)->readResult = UserProfile::GetInstance()->GetProfile(out);
    return 0;
  }
};

TEST_F(CachedProfile, ListenersHearEachRefreshOnce) {
  Heard heard;
  // The same function and data are registered twice, yet Initialize raises the count to 1 and not
  // 2.
  profile->RegisterEventListener(kProfileRefreshedEvent, &Heard::Listener, &heard);
  profile->RegisterEventListener(kProfileRefreshedEvent, &Heard::Listener, &heard);
  ASSERT_EQ(profile->Initialize(kDevice, 0, nullptr, nullptr), 0);
  EXPECT_EQ(heard.events.load(), 1);
  PutProfile(R"({"xp":8})");
  ASSERT_EQ(profile->RefreshProfile(0, nullptr, nullptr), 0);
  EXPECT_EQ(heard.events.load(), 2);
  EXPECT_EQ(heard.lastXp.load(), 8);
  // A queued refresh runs on the storage worker.
  Completions done;
  ASSERT_EQ(profile->RefreshProfile(1, &Completions::Record, &done), 0);
  EXPECT_EQ(done.WaitFor(1), std::make_pair(int32_t{kOpUserProfileRefresh}, int32_t{0}));
  // Read after the completion arrived: 1 from Initialize, 2 from the direct refresh, 3 from the
  // queued one.
  EXPECT_EQ(heard.events.load(), 3);
}

// The release waits for a running refresh without the singleton mutex: the refresh's listener
// reads the profile meanwhile and gets -28 instead of a deadlock.
TEST_F(CachedProfile, ReleaseDuringARefreshWhoseListenerReadsTheProfile) {
  Watchdog watchdog("release during a refresh");
  Heard heard;
  ASSERT_EQ(profile->Initialize(kDevice, 0, nullptr, nullptr), 0);
  profile->RegisterEventListener(kProfileRefreshedEvent, &Heard::Reader, &heard);
  // The held answer keeps the refresh running until OnlineService::Release, which gives the
  // release something to wait for.
  OnlineService::Get().SetStoreAnswers(R"([{"path":"/profiles","hold":true,"body":"{\"xp\":1}"}])");
  const size_t before = StoreLogSize();
  Completions done;
  // The loop after this waits until the request is logged, so the refresh is certainly under way
  // when the release starts.
  ASSERT_EQ(profile->RefreshProfile(1, &Completions::Record, &done), 0);
  while (StoreLogSize() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    storage->ReleaseUserProfile();
    released = true;
  });
  while (!profile->IsClosing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The profile is already closing but the release has not returned, which shows that it waits for
  // the refresh.
  EXPECT_FALSE(released.load());
  // Has to come before the join: the releaser waits for the refresh, and the refresh waits for
  // this answer.
  OnlineService::Get().Release();
  releaser.join();
  // The release does not cancel the refresh, which still completes with 0; only the listener's
  // read is turned away.
  EXPECT_EQ(done.WaitFor(1).second, 0);
  EXPECT_EQ(heard.readResult.load(), kErrorProfileNotInitialized);
  // Taken again so that TearDown has a profile to release; the new one starts uninitialized.
  profile = storage->GetUserProfile();
  EXPECT_FALSE(profile->IsInitialized());
}

TEST(ProfileTemplate, FilterTable) {
  const Json::Value templateValue = UserProfile::BuildTemplate();
  struct Case {
    const char* name;
    Json::Value value;
    bool admitted;
  };
  // A number field takes 3, 12.0 and true but not the text "3"; devices needs an array. A leading
  // underscore admits a name the template lacks, while other unknown names and the empty name are
  // refused.
  const Case cases[] = {
      {"xp", Json::Value(3), true},          {"xp", Json::Value("3"), false},   {"xp", Json::Value(12.0), true},
      {"xp", Json::Value(true), true},       {"devices", Json::Value(Json::arrayValue), true},
      {"devices", Json::Value(1), false},    {"inventory", Json::Value(Json::objectValue), true},
      {"_anything", Json::Value("x"), true}, {"nickname", Json::Value("x"), false},
      {"", Json::Value(1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(UserProfile::Admits(templateValue, c.name, c.value), c.admitted) << c.name;
  // An empty text is unreadable. 100 nested arrays still decode, so the depth of 16 used for
  // parsing in these tests is not the decoder's limit; 100000 opening brackets are refused.
  Json::Value out;
  EXPECT_EQ(UserProfile::DecodeProfile("", out), kErrorProfileUnreadable);
  EXPECT_EQ(UserProfile::DecodeProfile(std::string(100, '[') + std::string(100, ']'), out), 0);
  EXPECT_EQ(UserProfile::DecodeProfile(std::string(100000, '['), out), kErrorProfileUnreadable);
}

}  // namespace
}  // namespace ostrum::testing
