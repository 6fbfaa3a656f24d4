/*
 * Drives an InboxWatcher and an InboxGiftListener against a scripted inbox, so loads, saves,
 * stream events and the clock move at the test's word. The watcher asks for loads from Update, and
 * a load ends when the test calls Finish(secure, ok). Messages then pass the clan handler and the
 * listeners, and handled secure ones leave the box. The gift fixture puts a real profile and
 * granter behind the listener, so a gift can be followed from its JSON to the saved coins. The
 * last test leaves the watcher out and checks the stored reward dialogs.
 */
#include "game/online/inbox_watcher.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/online/crm_event_queue.h"
#include "game/online/inbox_gift_listener.h"
#include "game/online/pending_reward_info.h"
#include "game/online/tests/account_test_links.h"
#include "game/profile/tests/profile_fixture.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

// The payload goes into data["body"], while the message's own body field stays unset; the
// challenges further down use that field instead. Which box the message lands in is decided by the
// first argument of AddServerMessage, so this helper also serves the plain inbox.
InboxMessage Secure(const std::string& id, const std::string& body = R"({"message":"hi","gifts":[]})") {
  InboxMessage message;
  message.id = id;
  message.senderCredential = "zklive:support";
  message.data["body"] = body;
  return message;
}

// Both kinds of callback write to one list, so a single comparison checks the order across the two
// boxes as well.
class RecordingInboxListener : public InboxListener {
 public:
  void OnInboxLoaded() override { calls.push_back("inbox loaded"); }
  void OnSecureInboxLoaded() override { calls.push_back("secure loaded"); }
  void OnInboxMessage(const InboxMessage& message) override { calls.push_back("message " + message.id); }
  // True reports the message as dealt with. The test that expects an empty secure box depends on
  // this answer.
  bool OnSecureMessage(const InboxMessage& message) override {
    calls.push_back("secure " + message.id);
    return true;
  }
  std::vector<std::string> calls;
};

class InboxWatcherTest : public ::testing::Test {
 protected:
  // The lambdas read the fixture's members at each call, so assigning to idle or monotonic takes
  // effect at the next update. The clan handler and the applied check stay empty, and the watcher
  // has to work without them.
  InboxWatcher::Links Links() {
    InboxWatcher::Links links;
    links.inbox = &inbox;
    links.inIdleScreen = [this] { return idle; };
    links.monotonicSeconds = [this] { return monotonic; };
    return links;
  }
  // Starts the watcher and lets both boxes load.
  void StartAndLoad(InboxWatcher& watcher) {
    // The update must come before the Finish calls, since it asks for the loads they end. The
    // plain box ends first, which fixes the order of the listener calls expected below.
    watcher.Start();
    watcher.Update();
    inbox.Finish(false, true);
    inbox.Finish(true, true);
  }

  testing::ScriptedInbox inbox;
  bool idle = true;
  // Seconds; moves only when a test adds to it.
  int64_t monotonic = 1000;
};

TEST_F(InboxWatcherTest, NothingReloadsOutsideQuietScreensAndTheStreamIsRegisteredOnceBothLoaded) {
  InboxWatcher watcher(Links());
  idle = false;
  watcher.Start();
  watcher.Update();
  EXPECT_EQ(inbox.box(false).loads, 0);
  idle = true;
  watcher.Update();
  EXPECT_EQ(inbox.box(false).loads, 1);
  EXPECT_EQ(inbox.box(true).loads, 1);
  inbox.Finish(false, true);
  // One box of two loaded is not enough for the stream registration.
  inbox.Finish(true, false);
  EXPECT_FALSE(watcher.IsStreamRegistered()) << "the secure inbox failed";
  // One second past the 900 s limit. Two updates follow, so the reload may start in the update
  // that sees the time elapse or in the next one.
  monotonic += 901;
  watcher.Update();
  watcher.Update();
  // Only the secure box ends here, so the plain box's earlier success must still count.
  inbox.Finish(true, true);
  EXPECT_TRUE(watcher.IsStreamRegistered());
  monotonic += 901;
  watcher.Update();
  watcher.Update();
  inbox.Finish(true, true);
  // A further successful load must not register the stream a second time.
  EXPECT_EQ(inbox.streamRegistrations, 1);

  idle = false;
  inbox.streamListener(1, 0);
  inbox.streamListener(1, 1);
  inbox.streamListener(0, 0);  // status other than 1: ignored
  // Counted after the stream calls, so the two checks below measure only what Update starts.
  const int32_t loads = inbox.box(false).loads;
  watcher.Update();
  EXPECT_EQ(inbox.box(false).loads, loads) << "the flags wait for a quiet screen";
  idle = true;
  watcher.Update();
  EXPECT_EQ(inbox.box(false).loads, loads + 1);
}

// The inbox link outlives the watcher: at shutdown the watcher goes first, and a load that ends
// after it (the framework's shutdown fails the running ones) must find no listener of the watcher.
TEST_F(InboxWatcherTest, AFreedWatcherLeavesNoListenerOnTheInboxLink) {
  {
    // The inner block ends the watcher's life while the fixture's inbox lives on, so the checks
    // after it see what the destructor left.
    InboxWatcher watcher(Links());
    StartAndLoad(watcher);
    ASSERT_TRUE(watcher.IsStreamRegistered());
    inbox.Load(true);  // still running when the watcher goes
  }
  EXPECT_FALSE(inbox.box(false).listener);
  EXPECT_FALSE(inbox.box(true).listener);
  EXPECT_FALSE(inbox.streamListener);
  // Ends the load that was left running. A callback still bound to the destroyed watcher would be
  // called here.
  inbox.Finish(true, false);
  // A watcher that never started gives nothing back it did not give.
  inbox.box(false).listener = [](bool) {};
  { InboxWatcher idle(Links()); }
  // The listener set just above is not the watcher's own; a destructor that cleared the link
  // unconditionally would remove it.
  EXPECT_TRUE(inbox.box(false).listener);
}

TEST_F(InboxWatcherTest, SecureMessagesGoToTheClanManagerFirstAndAreRemoved) {
  InboxWatcher::Links links = Links();
  // Claims "b" alone. A claimed message reaches no listener, yet it leaves the box like the
  // others.
  links.clanHandleMessage = [](const InboxMessage& message) { return message.id == "b"; };
  InboxWatcher watcher(links);
  RecordingInboxListener listener;
  watcher.AddListener(&listener);
  EXPECT_EQ(listener.owner, &watcher);
  inbox.AddServerMessage(true, Secure("a"));
  inbox.AddServerMessage(true, Secure("b"));
  inbox.AddServerMessage(true, Secure("c"));
  inbox.AddServerMessage(false, Secure("i1"));
  StartAndLoad(watcher);
  // Within each box the messages come before the loaded call, and "b" is missing because the clan
  // handler took it.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"message i1", "inbox loaded", "secure a", "secure c", "secure loaded"}));
  EXPECT_TRUE(inbox.GetMessages(true).empty());
  EXPECT_EQ(inbox.GetMessages(false).size(), 1u) << "inbox messages stay";
  // Checked besides the local list, because a message removed only locally would return with the
  // next load.
  EXPECT_TRUE(inbox.box(true).server.empty()) << "saved";
}

TEST_F(InboxWatcherTest, OneSecureReloadPer15MinutesOnOneClock) {
  InboxWatcher watcher(Links());
  StartAndLoad(watcher);
  int32_t loads = inbox.box(true).loads;
  for (int minute = 1; minute <= 60; ++minute) {
    monotonic += 60;
    watcher.Update();
    watcher.Update();
    // Called at each step, also when no load runs, so that an unfinished load cannot hold back the
    // next reload.
    inbox.Finish(true, true);
  }
  // 900 s is not more than 900: a reload every 16 minutes at minute steps, three in the hour.
  EXPECT_EQ(inbox.box(true).loads - loads, 3);
}

class InboxGiftTest : public profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    profile->Load();
    GiftServices services;
    services.profile = profile.get();
    services.league = &league;
    services.outlet = &outlet;
    services.crm = &crm;
    // Returns a reference to the fixture's member, so a test may change config after the granter
    // is built.
    services.config = [this]() -> const Json::Value& { return config; };
    granter = std::make_unique<GiftGranter>(services);
    // The two null links are the optional and the mandatory restore; without them this listener
    // refuses restore commands.
    gifts = std::make_unique<InboxGiftListener>(InboxGiftListener::Links{granter.get(), nullptr, nullptr});
  }
  // Members are destroyed in reverse order: the listener goes before the granter it points to, and
  // the granter before the profile and the services.
  std::unique_ptr<profile::PlayerProfile> profile;
  Json::Value config{Json::objectValue};
  testing::CountingLeague league;
  testing::RecordingGiftOutlet outlet;
  CrmEventQueue crm;
  std::unique_ptr<GiftGranter> granter;
  std::unique_ptr<InboxGiftListener> gifts;
  testing::ScriptedInbox inbox;
};

TEST_F(InboxGiftTest, AGiftMessageIsGrantedOnceAcrossAFailedInboxSaveAndAReload) {
  InboxWatcher::Links links;
  links.inbox = &inbox;
  links.inIdleScreen = [] { return true; };
  int64_t monotonic = 0;
  links.monotonicSeconds = [&] { return monotonic; };
  // Lets the watcher find a message already on record before it offers it to the clan handler
  // again.
  links.isApplied = [this](const std::string& id) { return gifts->IsApplied(id); };
  int clanOffers = 0;
  links.clanHandleMessage = [&](const InboxMessage&) {
    ++clanOffers;
    return false;
  };
  InboxWatcher watcher(links);
  watcher.AddListener(gifts.get());
  const int32_t coins = profile->GetInventory().GetCoins();
  inbox.AddServerMessage(true, Secure("g1", R"({"message":"a gift","gifts":[{"name":"coins","value":"1000"},{"name":"cash","value":"50"}]})"));
  // Only the inbox save fails. The profile can still write, so the grant and the message's id are
  // kept while the message stays on the server.
  inbox.saveResult = -1;  // offline
  watcher.Start();
  watcher.Update();
  inbox.Finish(true, true);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 1000);
  EXPECT_EQ(inbox.box(true).server.size(), 1u) << "the save failed: the message comes back";
  inbox.saveResult = 0;
  monotonic += 901;
  watcher.Update();
  watcher.Update();
  inbox.Finish(true, true);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 1000) << "granted once";
  EXPECT_EQ(clanOffers, 1) << "a message on record is not offered again";
  EXPECT_TRUE(inbox.box(true).server.empty());
  // Matches the message's two gifts, coins and cash; a second grant would raise the count.
  EXPECT_EQ(outlet.tracked.size(), 2u);
  // A second profile read from the same files shows that the coins were saved and not just held in
  // memory.
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetInventory().GetCoins(), coins + 1000);
}

TEST_F(InboxGiftTest, AMessageWhoseGrantsCouldNotBeSavedStaysInTheInbox) {
  InboxWatcher::Links links;
  links.inbox = &inbox;
  links.inIdleScreen = [] { return true; };
  links.isApplied = [this](const std::string& id) { return gifts->IsApplied(id); };
  InboxWatcher watcher(links);
  watcher.AddListener(gifts.get());
  inbox.AddServerMessage(true, Secure("g2", R"({"gifts":[{"name":"coins","value":"5"}]})"));
  // Set after the profile has loaded, so the failure hits the saving of the grant. The id is then
  // not on record and the message stays for another try.
  files->failWrites = true;
  watcher.Start();
  watcher.Update();
  inbox.Finish(true, true);
  EXPECT_EQ(inbox.GetMessages(true).size(), 1u);
  EXPECT_FALSE(gifts->IsApplied("g2"));
}

TEST_F(InboxGiftTest, RestoreCommandsAndChallenges) {
  std::vector<std::string> restores;
  // The restore links are positional: optional first, then mandatory.
  InboxGiftListener listener({granter.get(),
                              [&](const std::string& id, const Json::Value& data) {
                                restores.push_back("optional " + id + " " + data["type"].asString());
                                return true;
                              },
                              [&](const std::string& id, const Json::Value& data) {
                                restores.push_back("mandatory " + id + " " + data["type"].asString());
                                return true;
                              }});
  // The body carries a coin gift on purpose, so the unchanged balance below shows that a restore
  // command skips the gifts.
  InboxMessage restore = Secure("r1", R"({"gifts":[{"name":"coins","value":"5"}]})");
  restore.secureType = "MandatoryRestoreSave";
  restore.data["type"] = "care";
  const int32_t coins = profile->GetInventory().GetCoins();
  EXPECT_TRUE(listener.OnSecureMessage(restore));
  restore.secureType = "OptionalRestoreSave";
  EXPECT_TRUE(listener.OnSecureMessage(restore));
  EXPECT_EQ(restores, (std::vector<std::string>{"mandatory r1 care", "optional r1 care"}));
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins) << "a restore grants nothing";
  ASSERT_EQ(outlet.tracked.size(), 2u);
  EXPECT_EQ(outlet.tracked[0].action, GiftGranter::kActionRestore);
  outlet.tracked.clear();
  // Without the profile's restores, or when none could start, a command stays in the secure
  // inbox, untracked.
  const auto refused = [](const std::string&, const Json::Value&) { return false; };
  InboxGiftListener refusing({granter.get(), refused, refused});
  for (const char* type : {"MandatoryRestoreSave", "OptionalRestoreSave"}) {
    SCOPED_TRACE(type);
    restore.secureType = type;
    // Two ways to be refused: gifts has no restore handlers, while refusing has handlers that
    // answer false.
    EXPECT_FALSE(gifts->OnSecureMessage(restore));
    EXPECT_FALSE(refusing.OnSecureMessage(restore));
  }
  EXPECT_TRUE(outlet.tracked.empty());

  InboxMessage challenge;
  challenge.id = "c1";
  challenge.body = R"({"type":"Challenge","challengerScore":1200})";
  InboxMessage gift;
  gift.id = "c2";
  gift.body = R"({"type":"gift"})";
  listener.OnInboxMessage(challenge);
  listener.OnInboxMessage(gift);
  // Two messages went in and one record comes out: the body's type decides, and "gift" leaves no
  // challenge.
  ASSERT_EQ(listener.GetChallengeRecords().size(), 1u);
  EXPECT_EQ(listener.GetChallengeRecords()[0]->GetChallengerScore(), 1200);
}

TEST_F(InboxGiftTest, PendingDialogsKeepTheirNineTextsInOrder) {
  {
    // The inner block destroys this storage before the file is read and before a second storage
    // opens the same path.
    StorageManager storage;
    ASSERT_TRUE(PendingRewardDialogs::Register(storage, Path("")));
    auto* first = static_cast<PendingRewardInfo*>(storage.CreateSerializer(PendingRewardInfo::kListName));
    first->text = "STR_TOURNAMENT_REWARD";
    first->Save();
    auto* second = static_cast<PendingRewardInfo*>(storage.CreateSerializer(PendingRewardInfo::kListName));
    second->text = "second";
    second->leaderboardScore = "1200";
    second->Save();
  }
  Json::Value file;
  {
    std::FILE* stream = std::fopen(Path("_uiPendingDialogs").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    std::fclose(stream);
    ASSERT_TRUE(zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &file, 8));
  }
  ASSERT_EQ(file["items"].size(), 2u);
  // JsonCpp lists members by name, hence the alphabetical order. All nine are written although
  // this dialog set only its text; the unset ones are stored as empty strings.
  EXPECT_EQ(file["items"][0].getMemberNames(),
            (std::vector<std::string>{"eventCategory", "eventDescription", "eventName", "leaderboardID",
                                      "leaderboardRank", "leaderboardScore", "text", "type", "value"}));
  EXPECT_EQ(file["items"][0]["value"].asString(), "");
  StorageManager storage;
  ASSERT_TRUE(PendingRewardDialogs::Register(storage, Path("")));
  const std::vector<StorageSerializer*> items = storage.GetItems(PendingRewardInfo::kListName);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(static_cast<PendingRewardInfo*>(items[0])->text, "STR_TOURNAMENT_REWARD");
  EXPECT_EQ(static_cast<PendingRewardInfo*>(items[1])->leaderboardScore, "1200");

  // Members absent from the stored object do not make FromJson fail; they stay empty.
  PendingRewardInfo lacking;
  Json::Value stored;
  stored["text"] = "t";
  ASSERT_TRUE(lacking.FromJson(stored));
  EXPECT_EQ(lacking.text, "t");
  EXPECT_EQ(lacking.leaderboardScore, "");

  std::vector<std::string> dialogs;
  ResultDialogListener result([&](const std::string& text, const std::string& a, const std::string& b) {
    dialogs.push_back(text + "/" + a + "/" + b);
  });
  result.OnFailure();
  result.OnSuccess();
  EXPECT_EQ(dialogs, (std::vector<std::string>{"Error/ok/Cancel", "OK/ok/Cancel"}));
}

}  // namespace
}  // namespace kovo::online
