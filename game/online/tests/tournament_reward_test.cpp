#include "game/online/tournament_reward.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "game/online/crm_event_queue.h"
#include "game/online/tests/account_test_links.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::online {
namespace {

using profile::GrantLedger;

// Events of known fields, answered at once.
class KnownEvents : public EventLoaderLink {
 public:
  // Calls done before returning, so the event's fields are there without any pumping. Fields not
  // set here keep their defaults.
  void LoadEvent(const std::string& eventId, std::function<void(bool, const TournamentEventInfo&)> done) override {
    loads.push_back(eventId);
    TournamentEventInfo event;
    event.name = "Night League";
    event.category = "league";
    event.hasTournament = true;
    event.leaderboardId = "lb7";
    event.objective = "drift";
    done(true, event);
  }
  std::vector<std::string> loads;
};

class CountingListener : public TournamentRewardListener {
 public:
  // The claim takes ownership of the listener, so the count lives in the test and is reached
  // through a pointer that must outlive the claim.
  explicit CountingListener(int* done) : done_(done) {}
  void OnClaimDone(const std::string&, int32_t) override { ++*done_; }
  int* done_;
};

class TournamentRewardTest : public profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    // The override replaces the base version, so that one is called explicitly, before the profile
    // is made.
    ProfileFiles::SetUp();
    profile = MakeProfile();
    profile->Load();
    GiftServices services;
    services.profile = profile.get();
    services.league = &league;
    services.outlet = &outlet;
    services.crm = &crm;
    // The written return type makes the lambda hand out the fixture's own config; with a deduced
    // type it would return a copy.
    services.config = [this]() -> const Json::Value& { return config; };
    granter = std::make_unique<GiftGranter>(services);
    outlet.hasMainMenu = true;
  }

  std::unique_ptr<TournamentRewardClaims> MakeClaims(EventLoaderLink* events) {
    TournamentRewardClaims::Links links;
    links.granter = granter.get();
    links.events = events;
    links.pool = &pool;
    // Reads answer and awardResult when the request is made, so a test can change them between two
    // claims. The answer is filled in even when the result is a failure, so a test with -1 shows
    // that the result alone prevents the grant.
    links.awardRequest = [this](const std::string& eventId, std::string& out) {
      ++requests;
      out = answer;
      requestedIds.push_back(eventId);
      return awardResult;
    };
    // Joins the tracked values as id, score, leaderboard and soft currency, for example
    // "league1Event_US 4200 lb7 500", so one comparison checks them all and the number of calls.
    links.trackEventReward = [this](const std::string& id, const std::string&, const RewardTrackingInfo& reward,
                                    int32_t score) {
      tracked.push_back(id + " " + std::to_string(score) + " " + reward.leaderboardId + " " +
                        std::to_string(reward.softCurrencyEarned));
    };
    return std::make_unique<TournamentRewardClaims>(links);
  }

  // Pumps the pool until no claim of the id is in flight (bounded).
  void Drain(TournamentRewardClaims& claims, const std::string& id) {
    // Completions need Update, so the loop pumps the pool itself, up to 20000 times. The assertion
    // after it leaves just this helper on failure, not the calling test.
    for (int i = 0; i < 20000 && claims.IsInFlight(id); ++i) {
      pool.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(claims.IsInFlight(id));
  }

  TaskThread pool;
  std::unique_ptr<profile::PlayerProfile> profile;
  Json::Value config{Json::objectValue};
  testing::CountingLeague league;
  testing::RecordingGiftOutlet outlet;
  CrmEventQueue crm;
  std::unique_ptr<GiftGranter> granter;
  // One award with two gifts, 500 coins and 5 cash, which tests replace when they need another
  // shape.
  std::string answer = R"([{"score":4200,"rank":3,"award":{"gifts":[{"name":"coins","value":"500"},{"name":"cash","value":"5"}]}}])";
  int32_t awardResult = 0;
  int requests = 0;
  std::vector<std::string> requestedIds;
  std::vector<std::string> tracked;
};

TEST_F(TournamentRewardTest, AnAwardWithTwoGiftsShowsBothThenTracksOnceAndIsOnRecord) {
  KnownEvents events;
  auto claims = MakeClaims(&events);
  const int32_t coins = profile->GetInventory().GetCoins();
  ASSERT_TRUE(claims->Claim("league1Event_US"));
  // The open claim is counted by Claim itself, before anything has been pumped.
  EXPECT_EQ(profile->GetPendingAward("league1Event_US"), 1);
  EXPECT_FALSE(claims->Claim("league1Event_US")) << "one claim per event in flight";
  Drain(*claims, "league1Event_US");
  EXPECT_EQ(requests, 1);
  ASSERT_EQ(outlet.shown.size(), 2u);
  for (const ShowGiftArgs& shown : outlet.shown) {
    EXPECT_EQ(shown.message, "STR_TOURNAMENT_REWARD");
    EXPECT_EQ(shown.eventName, "Night League");
    EXPECT_EQ(shown.leaderboardID, "lb7");
    EXPECT_EQ(shown.leaderboardRank, 3);
    EXPECT_EQ(shown.leaderboardScore, 4200);
    EXPECT_EQ(shown.eventDescription, "drift");
  }
  // Two gifts produce a single tracking entry, and its 500 is the coins gift alone; the 5 cash is
  // not added.
  EXPECT_EQ(tracked, std::vector<std::string>{"league1Event_US 4200 lb7 500"});
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 500);
  EXPECT_EQ(league.refreshes, 1) << "a league event without listener reloads the league";

  // A second profile loaded from disk shows what was saved, not just what the first one holds in
  // memory.
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetPendingAward("league1Event_US"), 0) << "the open claim went in the grants' save";
  EXPECT_TRUE(reloaded->GetGrantLedger().Has(GrantLedger::Kind::kTournamentEvent, "league1Event_US"));

  // The open claim again (a restart before the removal reached the server side): nothing granted.
  profile->AddPendingAward("league1Event_US");
  // The ledger already has this event, so the claim is refused before any request: the count of
  // requests stays at 1, and the reopened entry is cleared.
  EXPECT_FALSE(claims->Claim("league1Event_US"));
  EXPECT_EQ(profile->GetPendingAward("league1Event_US"), 0);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 500);
}

TEST_F(TournamentRewardTest, NoGiftsShowsOneEmptyNotificationAndAFailedLoadClaimsWithEmptyFields) {
  testing::FailingEventLoader events;
  auto claims = MakeClaims(&events);
  // The award member is missing altogether, which still counts as a successful answer: one
  // notification with an empty name and value "0", and nothing tracked.
  answer = R"([{"score":10,"rank":99}])";
  int done = 0;
  ASSERT_TRUE(claims->Claim("tournament9", std::make_unique<CountingListener>(&done)));
  Drain(*claims, "tournament9");
  ASSERT_EQ(outlet.shown.size(), 1u);
  EXPECT_EQ(outlet.shown[0].giftName, "");
  EXPECT_EQ(outlet.shown[0].giftValue, "0");
  EXPECT_EQ(outlet.shown[0].eventName, "");
  EXPECT_EQ(outlet.shown[0].leaderboardRank, 99);
  EXPECT_TRUE(tracked.empty());
  // Exactly one call for the whole claim, although the event load failed on the way.
  EXPECT_EQ(done, 1);
  EXPECT_EQ(league.refreshes, 0);
}

TEST_F(TournamentRewardTest, AFailedRequestTurnsTheOpenCountNegativeAndGrantsNothing) {
  KnownEvents events;
  auto claims = MakeClaims(&events);
  awardResult = -1;
  const int32_t coins = profile->GetInventory().GetCoins();
  ASSERT_TRUE(claims->Claim("league2Event_ALL"));
  Drain(*claims, "league2Event_ALL");
  EXPECT_EQ(profile->GetPendingAward("league2Event_ALL"), -1);
  EXPECT_TRUE(outlet.shown.empty());
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins);
  awardResult = 0;
  claims->ClaimOpen();
  // The failed first attempt left -1; opening it again makes it positive and counts one more,
  // giving 2. The successful claim then settles it at 0.
  EXPECT_EQ(profile->GetPendingAward("league2Event_ALL"), 2);
  Drain(*claims, "league2Event_ALL");
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 500);
  EXPECT_EQ(profile->GetPendingAward("league2Event_ALL"), 0);
}

// A menu waiting on its claim hears of a failed one too, with the request's result.
TEST_F(TournamentRewardTest, AListenerHearsOfAFailedClaim) {
  struct ResultListener : TournamentRewardListener {
    explicit ResultListener(std::vector<int32_t>* results) : results_(results) {}
    void OnClaimDone(const std::string&, int32_t result) override { results_->push_back(result); }
    std::vector<int32_t>* results_;
  };
  KnownEvents events;
  auto claims = MakeClaims(&events);
  awardResult = -1;
  std::vector<int32_t> results;
  ASSERT_TRUE(claims->Claim("tournament9", std::make_unique<ResultListener>(&results)));
  Drain(*claims, "tournament9");
  EXPECT_EQ(results, std::vector<int32_t>{-1});
  // This -1 is the open count of one attempt turned negative, not the request's result, which
  // merely has the same value here.
  EXPECT_EQ(profile->GetPendingAward("tournament9"), -1);
  EXPECT_TRUE(outlet.shown.empty());
}

}  // namespace
}  // namespace kovo::online
