// The account managers' links over the social framework and the online client, against the
// client's loopback services: the tournament claims' events and award request, and the inbox
// watcher's boxes.

// The framework's fixture finds the client's services beside the client's own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "social_framework/tests/online/main_player_fixture.h"

#include "game/online/framework_event_links.h"
#include "game/online/framework_inbox_link.h"
#include "game/online/inbox_gift_listener.h"
#include "game/online/tests/account_test_links.h"
#include "game/online/tests/online_client_reset.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "social_framework/event.h"
#include "social_framework/inbox.h"
#include "social_framework/tournament.h"

#include <cstring>

namespace kovo::online {
namespace {

using socialframework::Event;
using ostrum::testing::OnlineService;
using socialframework::Storable;

class FrameworkEventLinks : public socialframework::MainPlayer {
 protected:
  void SetUp() override {
    // The main player starts the online client itself: none an earlier case left may be starting.
    testing::EndOnlineClient();
    MainPlayer::SetUp();
    if (HasFatalFailure()) return;
    LogInWithFacebook();
  }
  void TearDown() override {
    claims.reset();
    granter.reset();
    profile.reset();
    files.reset();
    saves.reset();
    pool.Shutdown();
    if (!documents.empty()) {
      kovo::platform::SetDocumentsPath(nullptr);
      std::error_code ignored;
      std::filesystem::remove_all(documents, ignored);
    }
    MainPlayer::TearDown();
  }
  // An event saved on the service with a tournament on a leaderboard; its id.
  std::string CreateEvent(const std::string& name) {
    Event created;
    created.name = name;
    created.category = "league";
    Json::Value tournament;
    tournament["type"] = "weekly";
    tournament["leaderboard"]["name"] = "lb_" + name;
    tournament["leaderboard"]["order"] = "desc";
    created.SetTournament(new socialframework::Tournament(nullptr, tournament));
    socialframework::testing::EventLog saved;
    saved.Listen<Storable::EVENT_SAVED>(created);
    created.MarkUnsaved();
    created.Save();
    RunUntil([&] { return !saved.events.empty(); });
    EXPECT_EQ(saved.events.size(), 1u);
    return created.GetId();
  }
  struct Answer {
    int count = 0;
    bool ok = false;
    TournamentEventInfo event;
  };
  std::function<void(bool, const TournamentEventInfo&)> Into(Answer& answer) {
    return [&answer](bool ok, const TournamentEventInfo& event) {
      ++answer.count;
      answer.ok = ok;
      answer.event = event;
    };
  }
  // The claims over the framework's loader and award request, granting into a profile of its own.
  void MakeClaims() {
    char folder[] = "/tmp/framework-events-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    documents = folder;
    kovo::platform::SetDocumentsPath(documents.c_str());
    saves = std::make_unique<savemanager::SaveManager>();
    files = std::make_unique<profile::testing::CountingFiles>(saves.get());
    profile = std::make_unique<profile::PlayerProfile>();
    profile->SetSaveFiles(files.get());
    profile->Load();
    GiftServices services;
    services.profile = profile.get();
    services.league = &league;
    services.outlet = &outlet;
    services.config = [this]() -> const Json::Value& { return config; };
    granter = std::make_unique<GiftGranter>(services);
    TournamentRewardClaims::Links links;
    links.granter = granter.get();
    links.events = &loader;
    links.pool = &pool;
    links.awardRequest = &RequestEventAward;
    claims = std::make_unique<TournamentRewardClaims>(links);
  }
  // Frames of the framework and the pool until no claim of the event is in flight (bounded).
  void Drain(const std::string& id) {
    RunUntil([&] {
      pool.Update();
      return !claims->IsInFlight(id);
    });
    ASSERT_FALSE(claims->IsInFlight(id));
  }

  FrameworkEventLoader loader;
  TaskThread pool;
  std::string documents;
  std::unique_ptr<savemanager::SaveManager> saves;
  std::unique_ptr<profile::testing::CountingFiles> files;
  std::unique_ptr<profile::PlayerProfile> profile;
  Json::Value config{Json::objectValue};
  testing::CountingLeague league;
  testing::RecordingGiftOutlet outlet;
  std::unique_ptr<GiftGranter> granter;
  std::unique_ptr<TournamentRewardClaims> claims;
};

// What a claim shows of an event: its tournament's leaderboard and its objective member when there.
TEST(ReadEventInfoTest, TakesTheTournamentsLeaderboardAndTheObjective) {
  struct Case {
    const char* json;
    bool hasTournament;
    const char* leaderboard;
    const char* objective;
  };
  const Case cases[] = {
      {R"({"id":"e1","name":"Cup","category":"league","tournament":{"leaderboard":{"name":"lb7"}},"objective":"drift"})",
       true, "lb7", "drift"},
      {R"({"id":"e2","name":"Cup","category":"league","tournament":"text","objective":7})", false, "", ""},
  };
  for (const Case& c : cases) {
    Json::Value value;
    ASSERT_TRUE(zkwebtools::ParseJsonText(c.json, c.json + std::strlen(c.json), &value, 16)) << c.json;
    const Event event(value);
    const TournamentEventInfo info = ReadEventInfo(event);
    EXPECT_EQ(info.name, "Cup") << c.json;
    EXPECT_EQ(info.category, "league") << c.json;
    EXPECT_EQ(info.hasTournament, c.hasTournament) << c.json;
    EXPECT_EQ(info.leaderboardId, c.leaderboard) << c.json;
    EXPECT_EQ(info.objective, c.objective) << c.json;
  }
}

// A saved event reads back with its name, category and tournament leaderboard; an unknown id and
// an empty one fail with the fields empty; a load outlived by its loader never answers.
TEST_F(FrameworkEventLinks, EventsLoadByIdAndFailuresAnswerEmpty) {
  const std::string id = CreateEvent("Night");
  ASSERT_FALSE(id.empty());
  Answer found;
  loader.LoadEvent(id, Into(found));
  RunUntil([&] { return found.count > 0; });
  ASSERT_EQ(found.count, 1);
  EXPECT_TRUE(found.ok);
  EXPECT_EQ(found.event.name, "Night");
  EXPECT_EQ(found.event.category, "league");
  EXPECT_EQ(loader.GetLoadingCount(), 0u);

  struct Case {
    std::string id;
  };
  for (const Case& c : std::vector<Case>{{"no-such-event"}, {""}}) {
    Answer failed;
    loader.LoadEvent(c.id, Into(failed));
    RunUntil([&] { return failed.count > 0; });
    EXPECT_EQ(failed.count, 1) << c.id;
    EXPECT_FALSE(failed.ok) << c.id;
    EXPECT_EQ(failed.event.name, "") << c.id;
    EXPECT_FALSE(failed.event.hasTournament) << c.id;
  }

  Answer orphan;
  {
    FrameworkEventLoader shortLived;
    shortLived.LoadEvent(id, Into(orphan));
    EXPECT_EQ(shortLived.GetLoadingCount(), 1u);
  }
  RunUntil([] { return socialframework::CallbackQueue::GetPendingCount() == 0; });
  EXPECT_EQ(orphan.count, 0) << "no answer after the loader went";
}

// The award request asks the social service for the player's award of the event and hands the
// award item's text, which the claim reads as score, rank and gifts.
TEST_F(FrameworkEventLinks, TheAwardRequestReachesTheServiceAndItsAnswerReads) {
  const std::string id = CreateEvent("Cup");
  std::string answer;
  ASSERT_EQ(RequestEventAward(id, answer), 0);
  bool asked = false;
  for (const std::string& request : SocialRequests()) asked = asked || request == "POST /maravel/events/" + id + "/awards/me";
  EXPECT_TRUE(asked);
  TournamentRewardTask task(nullptr, id, TournamentEventInfo(), nullptr, nullptr);
  ASSERT_TRUE(task.ReadAnswer(answer)) << answer;
  EXPECT_EQ(task.GetScore().asInt(), 10);
  EXPECT_EQ(task.GetRank().asInt(), 1);
  ASSERT_EQ(task.GetGifts().size(), 1u);
  EXPECT_EQ(task.GetGifts()[0].name, "coins");
  EXPECT_EQ(task.GetGifts()[0].value, "100") << "an integer value reads as its decimal text";
}

// A claim over the real links: the event loads, the award is asked on a worker, the coins are
// granted once with the event's fields shown and the claim on record, and the award reaches the
// tracking manager as the event's reward action.
TEST_F(FrameworkEventLinks, AClaimGrantsTheServicesAwardOnce) {
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  MakeClaims();
  ASSERT_NE(claims, nullptr);
  const std::string id = CreateEvent("Sprint");
  const int32_t coins = profile->GetInventory().GetCoins();
  outlet.hasMainMenu = true;
  ASSERT_TRUE(claims->Claim(id));
  Drain(id);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 100);
  ASSERT_EQ(outlet.shown.size(), 1u);
  EXPECT_EQ(outlet.shown[0].eventName, "Sprint");
  EXPECT_EQ(outlet.shown[0].eventCategory, "league");
  EXPECT_EQ(outlet.shown[0].leaderboardRank, 1);
  EXPECT_EQ(profile->GetPendingAward(id), 0);
  EXPECT_TRUE(profile->GetGrantLedger().Has(profile::GrantLedger::Kind::kTournamentEvent, id));
  constexpr int32_t kTimeLimitedEvent = 51928;
  int rewardActions = 0;
  for (const auto& event : sink.Of(kTimeLimitedEvent)) {
    ASSERT_GE(event.values.size(), 12u);
    if (event.values[10] != "i:" + std::to_string(TournamentRewardClaims::kTrackingAction)) continue;
    ++rewardActions;
    EXPECT_EQ(event.values[11], "s:" + id);
    EXPECT_EQ(event.values[9], "i:100") << "the coins the award granted";
  }
  EXPECT_EQ(rewardActions, 1);
  EXPECT_FALSE(claims->Claim(id)) << "granted before";
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 100);
}

// The inbox watcher over the main player's boxes.
class FrameworkInbox : public FrameworkEventLinks {
 protected:
  void SetUp() override {
    FrameworkEventLinks::SetUp();
    if (HasFatalFailure()) return;
    OnlineService& service = OnlineService::Get();
    service.SetLocate("message", service.Base());
    service.ClearStore();
    MakeClaims();
    gifts = std::make_unique<InboxGiftListener>(InboxGiftListener::Links{granter.get(), nullptr, nullptr});
    InboxWatcher::Links links;
    links.inbox = &link;
    links.inIdleScreen = [] { return true; };
    links.monotonicSeconds = [this] { return now; };
    links.isApplied = [this](const std::string& id) { return gifts->IsApplied(id); };
    watcher = std::make_unique<InboxWatcher>(links);
    watcher->AddListener(gifts.get());
    watcher->AddListener(&seen);
    watcher->Start();
  }
  void TearDown() override {
    watcher.reset();
    gifts.reset();
    FrameworkEventLinks::TearDown();
  }
  static std::string Answer(const std::string& path, int status, const std::string& body) {
    Json::Value answer;
    answer["path"] = path;
    answer["status"] = status;
    answer["body"] = body;
    std::string text = Json::FastWriter().write(answer);
    for (char& c : text) c = c == '\n' ? ' ' : c;
    return text;
  }
  // The boxes' next answers: the secure inbox holds one coins gift, the inbox one message.
  static void ScriptBoxes() {
    const std::string secure =
        R"([{"id":"s1","to_deliver_on":"2030-01-01 00:00:00Z","type":"gift","to":"me","body":"{\"gifts\":[{\"name\":\"coins\",\"value\":\"250\"}]}"}])";
    Json::Value item;
    item["id"] = "m1";
    item["to"] = "facebook:fb1";
    item["to_deliver_on"] = "2030-01-01 00:00:00Z";
    item["payload"] = socialframework::MakeInboxPayload("facebook:fb7", {'h', 'i'}, socialframework::Framework::GetProductId());
    Json::Value items(Json::arrayValue);
    items.append(item);
    OnlineService::Get().SetStoreAnswers("[" + Answer("/messages/secured/me", 200, secure) + "," +
                                         Answer("/messages/inbox/me", 200, Json::FastWriter().write(items)) + "]");
  }
  static size_t Deletes(const std::string& path) {
    size_t count = 0;
    for (const Json::Value& record : OnlineService::Get().StoreLog()) {
      count += record["method"].asString() == "DELETE" && record["path"].asString() == path;
    }
    return count;
  }
  struct Seen : InboxListener {
    void OnInboxMessage(const InboxMessage& message) override { inbox.push_back(message.id + ":" + message.body); }
    void OnSecureInboxLoaded() override { ++secureLoads; }
    std::vector<std::string> inbox;
    int secureLoads = 0;
  };

  FrameworkInboxLink link;
  std::unique_ptr<InboxGiftListener> gifts;
  std::unique_ptr<InboxWatcher> watcher;
  Seen seen;
  int64_t now = 1000;
};

// Both boxes load in a quiet frame: the inbox message reaches the listeners, the secure gift is
// granted and its removal reaches the messaging service. The service handing the same message
// again (its removal lost) grants nothing twice and removes it again.
TEST_F(FrameworkInbox, SecureGiftsAreGrantedOnceAndRemovedOnTheService) {
  ScriptBoxes();
  const int32_t coins = profile->GetInventory().GetCoins();
  watcher->Update();
  RunUntil([&] { return seen.secureLoads == 1 && Deletes("/messages/secured/me/s1") == 1; });
  EXPECT_EQ(seen.secureLoads, 1);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 250);
  EXPECT_EQ(seen.inbox, std::vector<std::string>{"m1:hi"});
  EXPECT_EQ(Deletes("/messages/secured/me/s1"), 1u);
  RunUntil([] { return socialframework::CallbackQueue::GetPendingCount() == 0; });

  // A quarter of an hour later the secure inbox reloads and the service hands the message again.
  ScriptBoxes();
  now += InboxWatcher::kSecureReloadSeconds + 1;
  watcher->Update();
  watcher->Update();
  RunUntil([&] { return seen.secureLoads == 2 && Deletes("/messages/secured/me/s1") == 2; });
  EXPECT_EQ(seen.secureLoads, 2);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 250) << "granted once";
  EXPECT_EQ(Deletes("/messages/secured/me/s1"), 2u) << "removed again";
}

// Without a main player's framework no box loads: the load fails at once and nothing is offered.
TEST(FrameworkInboxLinkTest, NoFrameworkFailsTheLoadAtOnce) {
  FrameworkInboxLink link;
  std::vector<bool> ends;
  link.SetLoadListener(true, [&](bool success) { ends.push_back(success); });
  link.Load(true);
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_FALSE(link.IsLoaded(true));
  EXPECT_TRUE(link.GetMessages(true).empty());
  EXPECT_EQ(link.SaveSecureInbox(), -1);
}

}  // namespace
}  // namespace kovo::online
