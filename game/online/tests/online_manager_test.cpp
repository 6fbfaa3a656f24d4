/*
 * Drives an online manager through start-up, login, token checks, language changes, pause and
 * shutdown against scripted doubles, and compares the text lines those doubles record. A test
 * scripts the client, framework and promotion doubles, takes a manager from Make(), still without
 * Init, or from Started(), and advances it with Update(milliseconds). UpdateUntil repeats frames
 * for results that need not arrive in the calling frame, such as asset downloads, token checks and
 * sends. The login runs in the frame that first sees profileLoaded true on a started manager, so
 * tests keep that flag false until Started() has returned. The CRM event queue and the tracking
 * manager are shared by the whole process, so tests count from a noted size or reset them.
 */
#include "game/online/online_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/online/crm_event_queue.h"
#include "game/online/online_language.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"

namespace kovo::online {
namespace {

using testing::FileExists;
using testing::OnlineLayerService;
using testing::OnlineManagerTest;
using testing::ReadWholeFile;
using testing::TestOnlineManager;

// The fields after the identifier are the cached data center and the lower-case country. The same
// identifier, 2519:86042:1.0.2a:ios:appstore, has to reach the asset manager in the managers'
// calls too.
const char* const kClientLine = "initialize 2519:86042:1.0.2a:ios:appstore eu-west de";

// The second Init has to do nothing: postInits stays 1, and the whole-list comparisons of the
// client, manager and promotion calls would show a doubled entry.
TEST_F(OnlineManagerTest, InitBringsTheOnlineSideUpInOrderOnce) {
  CacheDataCenter("eu-west");
  client.deviceModel = "iPad3,4";
  TestOnlineManager& online = Make();
  online.Init(Params());
  online.Init(Params());
  EXPECT_EQ(online.postInits, 1);
  EXPECT_EQ(online.GetCountry(), "de");
  EXPECT_EQ(framework.started.promotionCode, "QXNI");
  // One comparison covers three fields: "2519" + "86042" + "1.0.2a" gives "2519860421.0.2a".
  EXPECT_EQ(framework.started.productId + framework.started.gameId + framework.started.version, "2519860421.0.2a");
  EXPECT_EQ(framework.started.scope, "config storage");
  EXPECT_EQ(client.Calls(), std::vector<std::string>{kClientLine}) << "the cached data center starts the client in Init";
  // The order is part of the expectation: the store glue comes first, then the asset manager, and
  // the account managers last.
  const std::vector<std::string> expected = {
      "create store glue",
      "create asset manager ./dlcs ios 1.0.2a standard 1 2519:86042:1.0.2a:ios:appstore 4000 2000 1800000 600000",
      "create managers [] [level,inventory.cash,inventory.coins] [randomFriends] [credential,level]"};
  EXPECT_EQ(managers.calls, expected);
  EXPECT_EQ(promotion.calls, std::vector<std::string>{"start promotion"});
  EXPECT_NE(online.GetStorageManager(), nullptr);
  EXPECT_NE(online.GetOwnedObjects(), nullptr);
}

TEST_F(OnlineManagerTest, DeviceCountriesAreKeptLowerCase) {
  struct Case {
    const char* device;
    const char* country;
    const char* region;
  };
  // The country and the region code are derived separately. "150" is translated to us for both,
  // while "nl" stays the country but has the region ALL. An empty device country stays empty and
  // also reads as ALL, so GetCountry() can return an empty text.
  const Case cases[] = {{"150", "us", "US"}, {"DE", "de", "DE"}, {"GB", "gb", "GB"}, {"nl", "nl", "ALL"}, {"", "", "ALL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    client.deviceCountry = c.device;
    CacheDataCenter("eu-west");
    TestOnlineManager& online = Make();
    online.Init(Params());
    EXPECT_EQ(online.GetCountry(), c.country);
    EXPECT_EQ(online.GetCountryCode(), c.region);
  }
}

TEST_F(OnlineManagerTest, UpdateRunsItsStepsInOrderBeforeAndAfterTheStart) {
  client.initializeResult = 5;  // the client never starts
  CacheDataCenter("eu-west");
  TestOnlineManager& online = Make();
  online.Init(Params());
  // Init has already recorded its create calls here; dropping them leaves only what the single
  // frame does. Even with the client down, a frame still updates the store glue and the managers,
  // but no asset manager update appears.
  managers.calls.clear();
  online.Update(33);
  EXPECT_EQ(framework.calls, (std::vector<std::string>{"framework update 33", "pump callbacks", "pump callbacks"}));
  EXPECT_EQ(managers.calls, (std::vector<std::string>{"update store glue", "update managers 33"}));
  EXPECT_FALSE(online.IsOnlineStarted());
  EXPECT_EQ(promotion.calls.back(), "status auth FAILED");
}

TEST_F(OnlineManagerTest, ProfileLoadRunsTheLoginStepsOnceAndAgainAfterAnUnload) {
  TestOnlineManager& online = Started();
  framework.profile["total_transactions"] = 5;
  // A started manager with no loaded profile must not log in, so this frame is the control for the
  // one that follows the flag's change.
  online.Update(33);
  EXPECT_FALSE(online.IsLoggedIn());
  managers.calls.clear();
  promotion.calls.clear();
  framework.profileLoaded = true;
  online.Update(33);
  ASSERT_TRUE(online.IsLoggedIn());
  EXPECT_EQ(online.bans, std::vector<std::string>{"3 not banned"});
  // "paying user" comes from the total of 5 set above. The ban verdict is reached in the same
  // frame, and a banned player gets none of the login steps.
  const std::vector<std::string> promotionSteps = {"status auth SUCCESS", "paying user", "start ad partners",
                                                   "refresh browser news", "free cash vexmoor"};
  EXPECT_EQ(promotion.calls, promotionSteps);
  const std::vector<std::string> managerSteps = {
      "update store glue", "update asset manager", "store glue login", "inbox watcher start",
      "friends start",     "update managers 33"};
  EXPECT_EQ(managers.calls, managerSteps);
  online.Update(33);
  EXPECT_EQ(online.bans.size(), 1u) << "the login runs once";
  // Unloading the profile ends the login in the next frame and arms it again. The second load
  // therefore repeats the ban check, which makes two entries in bans.
  framework.profileLoaded = false;
  online.Update(33);
  EXPECT_FALSE(online.IsLoggedIn());
  framework.profileLoaded = true;
  online.Update(33);
  EXPECT_EQ(online.bans.size(), 2u);
}

TEST_F(OnlineManagerTest, PayingUserFollowsTotalTransactions) {
  struct Case {
    const char* why;
    Json::Value transactions;
    const char* expected;
  };
  const Case cases[] = {{"none", Json::Value(0), "not paying user"},
                        {"missing", Json::Value(), "not paying user"},
                        {"five", Json::Value(5), "paying user"},
                        {"a text", Json::Value("5"), "not paying user"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    promotion.calls.clear();
    framework.profile = Json::Value(Json::objectValue);
    // A null value is not stored, so the "missing" case tests a profile without the member rather
    // than one with a null in it.
    if (!c.transactions.isNull()) framework.profile["total_transactions"] = c.transactions;
    framework.profileLoaded = false;
    TestOnlineManager& online = Started();
    framework.profileLoaded = true;
    online.Update(33);
    ASSERT_GE(promotion.calls.size(), 2u);
    // A login without a ban writes five promotion lines: status, paying, ad partners, browser
    // news, free cash. With five entries the index is 5 - 4 = 1, the paying line. Counting from
    // the end skips whatever Started() recorded before them, but a step added after the paying
    // line shifts this index.
    EXPECT_EQ(promotion.calls[promotion.calls.size() - 4], c.expected);
  }
}

// The login hands the game's tracking manager the profile's purchase count, and the CRM launch
// event asks it whether this is the installation's first session.
TEST_F(OnlineManagerTest, TheLoginTellsTheTrackingItsPurchasesAndAsksForTheFirstSession) {
  tracking::GameTrackingManager& tracking = tracking::GameTrackingManager::GetInstance();
  tracking::test::ProcessTracking::Install();
  tracking.Reset();
  tracking.Configure(folder.File("tracking"), "");
  std::filesystem::create_directories(folder.File("tracking"));
  // Collects the first_time flag of each launch event still in the queue, oldest first, so back()
  // is the latest login's.
  auto launches = [] {
    std::vector<bool> firstTimes;
    for (const CrmEventQueue::Event& event : CrmEventQueue::Get().GetEvents()) {
      if (event.name == "launch") firstTimes.push_back(event.parameters["first_time"].asBool());
    }
    return firstTimes;
  };
  const struct {
    const char* why;
    Json::Value transactions;
    int32_t purchases;
    bool firstSession;
  } kCases[] = {{"the installation's first session", Json::Value(5), 5, true},
                {"a later session", Json::Value(0), 0, false},
                {"a broken total", Json::Value("7"), 0, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each Init on the same tracking manager counts another session, so only the first case can be
    // a first session. The order of the cases matters for that reason.
    tracking.Init();  // one session more
    ASSERT_EQ(tracking.IsFirstSession(), c.firstSession);
    // The -1 is a marker that no case expects. Without it, an expected count of 0 could be left
    // over from earlier instead of written by the login.
    tracking.SetPurchaseCount(-1);
    framework.profile = Json::Value(Json::objectValue);
    framework.profile["total_transactions"] = c.transactions;
    framework.profileLoaded = false;
    TestOnlineManager& online = Started();
    // Taken after Started() and before the profile loads, so exactly one further launch event must
    // come from the login frame.
    const size_t before = launches().size();
    framework.profileLoaded = true;
    online.Update(33);
    ASSERT_TRUE(online.IsLoggedIn());
    EXPECT_EQ(tracking.GetPurchaseCount(), c.purchases);
    ASSERT_EQ(launches().size(), before + 1);
    EXPECT_EQ(launches().back(), c.firstSession);
  }
  // The tracking manager outlives this test, so its counts and its folder setting are cleared for
  // whichever test runs next in the process.
  tracking.Reset();
  tracking.Configure("", "");
  tracking::test::ProcessTracking::Install();
}

TEST_F(OnlineManagerTest, TheTokenKeeperStartsOneCheckAtATime) {
  TestOnlineManager& online = Started();
  // The check the start-up frames began ends first (frames of 0 ms start none).
  ASSERT_TRUE(UpdateUntil([&] { return !online.IsTokenCheckRunning(); }, 0));
  online.SetHasInternet(true);
  framework.profileLoaded = true;
  client.SetAccessToken(kTokenNotAvailable);
  client.refreshTokenResult = 0;
  client.refreshResult = 7;  // a failed refresh: authorised afresh
  framework.serverTime = 4242;
  ostrum::testing::Gate gate;
  // Holds the refresh until the gate opens. Update(5000) returns while the gate is still shut, so
  // the check cannot be running inside Update. The check also stays unfinished during the next two
  // long frames, which is when a second one could wrongly start.
  client.beforeRefresh = [&gate] { gate.Wait(); };
  online.Update(5000);
  EXPECT_TRUE(online.IsTokenCheckRunning());
  online.Update(5000);
  online.Update(5000);
  gate.Open();
  // Frames of 0 ms let the check finish without starting another, which would spoil the counts
  // below. The expected path is one read of the refresh token, one refresh that fails with 7, and
  // then one authorisation. The time of the check is the framework's server time, 4242.
  ASSERT_TRUE(UpdateUntil([&] { return !online.IsTokenCheckRunning(); }, 0));
  EXPECT_EQ(online.GetLastTokenCheck(), 4242);
  EXPECT_EQ(client.Count("get refresh token 19"), 1) << "one check however long the frames";
  EXPECT_EQ(client.Count("refresh refresh-1"), 1);
  EXPECT_EQ(client.Count("authorize 19"), 1);
}

// Each half removes one condition for a refresh: first the token is missing but there is no
// network, then the network is back but a token is present. The count stays 0 through both.
TEST_F(OnlineManagerTest, TheTokenKeeperLeavesAPresentTokenAndAnOfflineDeviceAlone) {
  TestOnlineManager& online = Started();
  ASSERT_TRUE(UpdateUntil([&] { return !online.IsTokenCheckRunning(); }, 0));
  framework.profileLoaded = true;
  client.SetAccessToken(kTokenNotAvailable);
  online.SetHasInternet(false);
  online.Update(2000);
  ASSERT_TRUE(UpdateUntil([&] { return !online.IsTokenCheckRunning(); }, 0));
  EXPECT_EQ(client.Count("get refresh token 19"), 0) << "no network";
  online.SetHasInternet(true);
  client.SetAccessToken("token-2");
  online.Update(2000);
  ASSERT_TRUE(UpdateUntil([&] { return !online.IsTokenCheckRunning(); }, 0));
  EXPECT_EQ(client.Count("get refresh token 19"), 0) << "the token is there";
}

TEST_F(OnlineManagerTest, VersionStatusDecidesTheStart) {
  const std::string messages = "{\"1.0.2a\":{\"en\":\"Update now\",\"de\":\"\"}}";
  struct Case {
    const char* status;
    bool started;
    const char* shown;
  };
  // "required" blocks the start and offers only OK. "optional" starts and still shows a dialog
  // that can be ignored. "Info Unavailable" starts without a message, so a failed version lookup
  // does not lock the player out.
  const Case cases[] = {{"required", false, "alert [Update now] OK"},
                        {"optional", true, "dialog [Update now] OK Ignore"},
                        {"Info Unavailable", true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    dialogs.shown.clear();
    client.versionStatus = c.status;
    client.assets["update_messages"] = messages;
    CacheDataCenter("eu-west");
    TestOnlineManager& online = Make();
    online.Init(Params());
    UpdateUntil([&] { return !dialogs.shown.empty() || online.IsOnlineStarted(); });
    // The first wait ends at a start or a dialog, whichever comes first. An optional update has
    // both, so this second wait gives its dialog time to appear; it ends at once for a case that
    // shows nothing.
    UpdateUntil([&] { return c.shown == nullptr || !dialogs.shown.empty(); }, 33, 500);
    EXPECT_EQ(online.IsOnlineStarted(), c.started);
    if (c.shown == nullptr) {
      EXPECT_TRUE(dialogs.shown.empty());
      continue;
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], c.shown);
    if (std::string(c.status) == "required") {
      dialogs.PressFirst();
      dialogs.PressFirst();
      // One alert from the start plus one after each of the two presses makes 3, while the app
      // store is opened once per press, 2 times.
      EXPECT_EQ(dialogs.shown.size(), 3u) << "the alert comes back after each press";
      EXPECT_EQ(std::count(promotion.calls.begin(), promotion.calls.end(), "app store"), 2);
      framework.profileLoaded = true;
      online.Update(33);
      EXPECT_FALSE(online.IsLoggedIn()) << "never started, never logged in";
      framework.profileLoaded = false;
    }
  }
}

// The choice is made in two steps: first the version's member or else "default", then the language
// or else "en" inside that member. The steps do not mix: with fr,
// {"1.0.2a":{"en":"Update"},"default":{"fr":"D"}} gives "Update", not "D". A text of the wrong
// type gives an empty string, and the built-in text is used only when neither member can be used.
TEST_F(OnlineManagerTest, UpdateMessageSelection) {
  struct Case {
    const char* why;
    const char* messages;
    const char* language;
    const char* expected;
  };
  const Case cases[] = {
      {"version member in the language", "{\"1.0.2a\":{\"fr\":\"Mettre a jour\",\"en\":\"Update\"}}", "fr",
       "Mettre a jour"},
      {"version member without the language", "{\"1.0.2a\":{\"en\":\"Update\"},\"default\":{\"fr\":\"D\"}}", "fr",
       "Update"},
      {"default only", "{\"default\":{\"fr\":\"Defaut\",\"en\":\"Default\"}}", "fr", "Defaut"},
      {"default without the language", "{\"default\":{\"en\":\"Default\"}}", "de", "Default"},
      {"neither", "{\"other\":{}}", "de", "built-in"},
      {"a version of the wrong type reads as missing", "{\"1.0.2a\":5,\"default\":{\"en\":\"Default\"}}", "de",
       "Default"},
      {"a text of the wrong type", "{\"1.0.2a\":{\"de\":7}}", "de", ""},
      {"not an object", "[1,2]", "en", "built-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value messages;
    ASSERT_TRUE(zkwebtools::ParseJsonText(c.messages, c.messages + std::strlen(c.messages), &messages, 8));
    EXPECT_EQ(SelectUpdateMessage(messages, c.language, "built-in"), c.expected);
  }
}

TEST_F(OnlineManagerTest, ABannedPlayerSeesTheAssetTextAfterItsDownload) {
  struct Case {
    const char* why;
    int32_t language;
    const char* asset;  // null: the asset is missing
    const char* expected;
  };
  // The cases keep raw pointers into this string, so it has to be a named variable that lives as
  // long as they do.
  const std::string builtIn = GetBuiltInBanNotice(0);
  // Language 2 reads "de" and language 0 reads "en". The built-in notice replaces only an asset
  // that is missing or does not parse. An asset that parses but has no usable text for the
  // language or for English gives an empty message.
  const Case cases[] = {
      {"the language's text", 2, "{\"cheat\":{\"de\":\"Gesperrt\",\"en\":\"Banned\"}}", "Gesperrt"},
      {"English when the language lacks it", 2, "{\"cheat\":{\"en\":\"Banned\"}}", "Banned"},
      {"neither: empty", 2, "{\"cheat\":{\"fr\":\"Banni\"}}", ""},
      {"asset missing: built-in", 0, nullptr, builtIn.c_str()},
      {"a number where a text belongs", 0, "{\"cheat\":{\"en\":12}}", ""},
      {"not JSON: built-in", 0, "{", builtIn.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    client.assets.clear();
    if (c.asset != nullptr) client.assets["ban_texts"] = c.asset;
    promotion.languageIndex = c.language;
    promotion.calls.clear();
    framework.profileLoaded = false;
    framework.profile = Json::Value(Json::objectValue);
    // The profile does not carry the text itself: asset_name says which asset to download and
    // text_id which member of it to read, here "cheat" in "ban_texts".
    framework.profile["banned_from"]["game"]["message"]["asset_name"] = "ban_texts";
    framework.profile["banned_from"]["game"]["message"]["text_id"] = "cheat";
    TestOnlineManager& online = Started();
    managers.calls.clear();
    framework.profileLoaded = true;
    // rfind with position 0 tests for a prefix. The loop is needed because the message is shown
    // only after the asset's download, which can take more than one frame.
    ASSERT_TRUE(UpdateUntil([&] { return !promotion.calls.empty() && promotion.calls.back().rfind("server message", 0) == 0; }));
    EXPECT_EQ(promotion.calls.back(), std::string("server message ") + c.expected);
    EXPECT_EQ(online.bans, std::vector<std::string>{"3 banned"});
    EXPECT_EQ(std::count(managers.calls.begin(), managers.calls.end(), "friends start"), 0) << "no login steps";
  }
}

TEST_F(OnlineManagerTest, ABanWithoutAMessageShowsTheBuiltInText) {
  // Ban information that is a plain true names no asset, so there is nothing to download and the
  // notice appears within the single frame below.
  framework.profile["banned_from"]["game"] = true;
  TestOnlineManager& online = Started();
  framework.profileLoaded = true;
  online.Update(33);
  EXPECT_EQ(promotion.calls.back(), std::string("server message ") + GetBuiltInBanNotice(0));
}

// The login takes the ban from the standard profile's rule: its two flags or its ban information.
TEST_F(OnlineManagerTest, TheLoginTakesTheStandardProfilesBan) {
  struct Case {
    const char* why;
    const char* profile;
    bool banned;
  };
  // The flags count by their truth value, not their type: the text "yes" bans, while false and 0
  // do not. For ban information, an object under "game" is enough whatever it holds, but null is
  // not, and an entry under "social" has no effect on this login.
  const Case cases[] = {
      {"the flag", R"({"banned_from_game": true})", true},
      {"the other flag, a text", R"({"_banned_from_game": "yes"})", true},
      {"ban information", R"({"banned_from": {"game": {"since": 1}}})", true},
      {"a null ban information", R"({"banned_from": {"game": null}})", false},
      {"flags that are false", R"({"banned_from_game": false, "_banned_from_game": 0})", false},
      {"a social ban only", R"({"banned_from": {"social": true}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    promotion.calls.clear();
    framework.profileLoaded = false;
    // Parsing replaces the whole profile, so no flag from the previous case carries over.
    ASSERT_TRUE(Json::Reader().parse(c.profile, framework.profile));
    TestOnlineManager& online = Started();
    framework.profileLoaded = true;
    online.Update(33);
    EXPECT_EQ(online.bans, std::vector<std::string>{c.banned ? "3 banned" : "3 not banned"});
    const bool shown = !promotion.calls.empty() && promotion.calls.back().rfind("server message", 0) == 0;
    EXPECT_EQ(shown, c.banned);
  }
}

// The login's "launch" event says whether this is the installation's first session, as the
// tracking manager counts the sessions.
TEST_F(OnlineManagerTest, TheLoginsLaunchTellsTheFirstSession) {
  tracking::test::ProcessTracking::Install();
  tracking::GameTrackingManager& tracker = tracking::GameTrackingManager::GetInstance();
  // Declared outside the loop on purpose. The second pass resets the manager but keeps the folder,
  // and that is what makes its Init count as a second session; a new folder for each pass would
  // give a first session twice.
  testing::TempFolder trackingFolder;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first session" : "second session");
    tracker.Reset();
    tracker.Configure(trackingFolder.Path(), "");
    tracker.Init();
    ASSERT_EQ(tracker.IsFirstSession(), first);
    framework.profileLoaded = false;
    TestOnlineManager& online = Started();
    framework.profileLoaded = true;
    online.Update(33);
    ASSERT_TRUE(online.IsLoggedIn());
    // A local copy, which keeps the iterators valid for the checks below. The search runs from the
    // newest event because the queue can still hold launches of earlier logins.
    const std::deque<CrmEventQueue::Event> events = CrmEventQueue::Get().GetEvents();
    const auto launch = std::find_if(events.rbegin(), events.rend(),
                                     [](const CrmEventQueue::Event& event) { return event.name == "launch"; });
    ASSERT_NE(launch, events.rend());
    EXPECT_EQ(launch->parameters["first_time"].asBool(), first);
    EXPECT_FALSE(launch->parameters["resumed"].asBool());
  }
  tracker.Reset();
}

TEST_F(OnlineManagerTest, LanguageChanges) {
  TestOnlineManager& early = Make();
  early.SetLanguage(3);
  EXPECT_EQ(client.Calls(), std::vector<std::string>{"secure language=it"}) << "before any token: stored only";
  EXPECT_EQ(promotion.calls, std::vector<std::string>{"welcome language 3"});

  TestOnlineManager& online = Started();
  framework.profileLoaded = true;
  online.Update(33);
  promotion.pushToken = "push-1";
  // Both values are refused without side effects: the single "forget token" and the single
  // plain-language authorisation counted below belong to the change to 7 alone.
  for (const int32_t ignored : {-1, 16}) online.SetLanguage(ignored);
  online.SetLanguage(7);
  // The endpoint registration is the last client step of a language change. Once it is recorded,
  // the token has been dropped and the new authorisation made, so the counts below need no wait of
  // their own. Language 7 is stored as "zn-Hans" but sent to the authorisation as "zh".
  ASSERT_TRUE(UpdateUntil([&] { return client.Count("register endpoint 19 push-1") == 1; }));
  const std::vector<std::string> calls = client.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "secure language=zn-Hans"), 1);
  EXPECT_EQ(client.Count("forget token 19"), 1);
  EXPECT_EQ(client.Count("authorize 19 language zh"), 1);
  EXPECT_EQ(std::count(managers.calls.begin(), managers.calls.end(), "refresh products"), 1);
  EXPECT_EQ(promotion.calls.back(), "welcome language 7");
}

TEST_F(OnlineManagerTest, PushNotifications) {
  // The newline at the end is part of the payload and turns up again in the recorded send lines.
  EXPECT_EQ(BuildPushPayload("Race me"), "{\"aps\":{\"alert\":\"Race me\"}}\n");
  TestOnlineManager& online = Make();
  // Results are used up in order. The first message takes the three aborted ones and gives up; the
  // second takes the 0 and is sent once, so the total is 3 + 1 = 4 calls. A fourth try of the
  // first message would take the 0 and make it 5.
  client.sendResults = {kAbortedTransfer, kAbortedTransfer, kAbortedTransfer, 0};
  online.SendPushNotification("Race me", "facebook:123");
  online.SendPushNotification("x", "bogus");
  ASSERT_TRUE(UpdateUntil([&] { return client.Calls().size() == 4; }));
  const std::string first = "send 19 1 123 0 {\"aps\":{\"alert\":\"Race me\"}}\n";
  EXPECT_EQ(client.Count(first), 3) << "an aborted transfer runs three times at most";
  // "facebook:123" splits at the colon into the id 123 and a network recorded as 0. "bogus" has no
  // such parts, so the id is empty and the network is recorded as 19, yet the message is still
  // sent.
  EXPECT_EQ(client.Count("send 19 1  19 {\"aps\":{\"alert\":\"x\"}}\n"), 1);
}

TEST_F(OnlineManagerTest, PauseAndResume) {
  TestOnlineManager& online = Started();
  // Changed after the start, so "us" can only come from the country being read again on resume.
  client.deviceCountry = "150";
  const size_t before = CrmEventQueue::Get().GetEvents().size();
  online.OnPause();
  online.OnResume();
  EXPECT_EQ(std::count(promotion.calls.begin(), promotion.calls.end(), "resume promotion"), 1);
  ASSERT_TRUE(UpdateUntil([&] { return online.GetCountry() == "us"; }));
  // Pause and resume add one pair of events, but the queue holds at most kMaxEvents and may be
  // nearly full from earlier tests. Starting at kMaxEvents - 1, the expected size is kMaxEvents,
  // not one more.
  EXPECT_EQ(CrmEventQueue::Get().GetEvents().size(), std::min(before + 2, CrmEventQueue::kMaxEvents));
}

TEST_F(OnlineManagerTest, ShutdownBeforeInitAndInitAfterShutdown) {
  TestOnlineManager& online = Make();
  // Shutdown is allowed on a manager that had no Init and must not ask for the managers to be
  // destroyed, since none were created.
  online.Shutdown();
  EXPECT_TRUE(managers.calls.empty());
  CacheDataCenter("eu-west");
  online.Init(Params());
  online.Shutdown();
  EXPECT_EQ(managers.calls.back(), "destroy managers");
  EXPECT_FALSE(online.IsInitialized());
  // The storage manager goes away with the shutdown, so callers must ask for it again after the
  // next Init instead of keeping the old pointer.
  EXPECT_EQ(online.GetStorageManager(), nullptr);
  online.Init(Params());
  EXPECT_TRUE(online.IsInitialized());
  EXPECT_EQ(online.postInits, 2);
}

TEST_F(OnlineManagerTest, InboxStreamLossIsRepairedWhileLoggedIn) {
  TestOnlineManager& online = Started();
  framework.profileLoaded = true;
  online.Update(33);
  // A status of 1 marks the stream as lost and 0 clears the mark before any frame runs, so that
  // first loss needs no repair. After the 2 a frame does run and reconnects, which is why the
  // total is one reconnect and not two.
  framework.inboxListener(1);
  EXPECT_TRUE(online.IsInboxStreamLost());
  framework.inboxListener(0);
  EXPECT_FALSE(online.IsInboxStreamLost());
  framework.inboxListener(2);
  online.Update(33);
  EXPECT_FALSE(online.IsInboxStreamLost());
  EXPECT_EQ(std::count(framework.calls.begin(), framework.calls.end(), "reconnect inbox"), 1);
}

}  // namespace
}  // namespace kovo::online

namespace kovo::online::testing {
namespace {

// A deferred block lives until the end of the next update; one deferred while the due blocks go
// waits for the update after (ASan: each freed once, none leaked).
TEST_F(OnlineManagerTest, DeferredBlocksGoAtTheEndOfTheNextUpdate) {
  TestOnlineManager& online = Make();
  struct Block {
    Block(std::vector<std::string>& log, std::string name, TestOnlineManager* chain)
        : log(log), name(std::move(name)), chain(chain) {}
    ~Block() {
      log.push_back(name);
      // Defers a new block from inside the release of an old one. The manager's list therefore
      // grows while it is being emptied, and the release has to cope with that without freeing the
      // new block in the same round.
      if (chain != nullptr) chain->DeferDelete(std::make_unique<Block>(log, name + " chained", nullptr));
    }
    std::vector<std::string>& log;
    std::string name;
    TestOnlineManager* chain;
  };
  std::vector<std::string> freed;
  online.DeferDelete(std::make_unique<Block>(freed, "a", &online));
  online.DeferDelete(std::make_unique<Block>(freed, "b", nullptr));
  // A block with a null pointer is dropped on entry, so the count stays at the two real ones.
  online.DeferFree(OnlineManager::DeferredBlock(nullptr, [](void*) {}));
  EXPECT_EQ(online.GetDeferredFreeCount(), 2u) << "no empty block";
  EXPECT_TRUE(freed.empty());
  online.Update(33);
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "b"}));
  // The one block left is "a chained", which the destructor of "a" deferred during the update.
  EXPECT_EQ(online.GetDeferredFreeCount(), 1u);
  online.Update(33);
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "b", "a chained"}));
  online.DeferDelete(std::make_unique<Block>(freed, "kept", nullptr));
  // The manager has to end here, inside the test: the remaining block writes its name into freed,
  // a local that would be gone by the time the fixture is torn down.
  manager.reset();
  EXPECT_EQ(freed.back(), "kept") << "the manager's end frees what is left";
}

}  // namespace
}  // namespace kovo::online::testing
