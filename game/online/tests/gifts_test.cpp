/*
 * Applies gifts to a real player profile and checks the balances, reward codes, CRM events,
 * tracking, display and saved files that result. The fixture connects a GiftGranter to that
 * profile and to recording services, so effects are read back from those objects after each call.
 * Single gifts go through ApplyGift(), while batches go through ApplyGifts() with a ledger kind
 * and an id that stop a second grant. Some tests replace the recording outlet or league with the
 * game's own, by editing the granter's services or by building a second granter from a copy of
 * them.
 */
#include "game/online/gifts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "game/online/crm_event_queue.h"
#include "game/online/game_gift_outlet.h"
#include "game/online/tests/account_test_links.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/profile/tests/tournament_fixture.h"
#include "libs/flinta/tests/recording_movie.h"

namespace kovo::online {
namespace {

using profile::Boost;
using profile::GrantLedger;
using profile::PlayerInventory;

class GiftsTest : public profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    profile->Load();
    // An empty object is enough to make a car known; the car gifts below depend only on the key
    // being there, and "NoSuchCar" has none.
    config["cars"]["Ferrum"] = Json::Value(Json::objectValue);
    config["cars"]["Vanta"] = Json::Value(Json::objectValue);
    GiftServices services;
    services.profile = profile.get();
    services.league = &league;
    services.outlet = &outlet;
    services.crm = &crm;
    // The explicit return type matters: without it the lambda would return a copy of the whole
    // config. Returning the member itself lets a test add cars after SetUp().
    services.config = [this]() -> const Json::Value& { return config; };
    // Only records the name, so a test can see exactly what was passed on, unfiltered.
    services.setDataCenter = [this](const std::string& name) { dataCenters.push_back(name); };
    services.documentsFolder = Path("");
    services.resetProfile = [this] { ++profileResets; };
    granter = std::make_unique<GiftGranter>(services);
  }

  // Covers every event still in the queue. The fixture never empties it, so tests either count the
  // total or look at the last few entries.
  std::vector<std::string> CrmItems() const {
    std::vector<std::string> items;
    for (const CrmEventQueue::Event& event : crm.GetEvents()) items.push_back(event.parameters["item"].asString());
    return items;
  }

  std::unique_ptr<profile::PlayerProfile> profile;
  Json::Value config;
  testing::CountingLeague league;
  testing::RecordingGiftOutlet outlet;
  CrmEventQueue crm;
  std::vector<std::string> dataCenters;
  int profileResets = 0;
  // Declared last and therefore destroyed first, while the profile, league, outlet and queue that
  // its services point to still exist.
  std::unique_ptr<GiftGranter> granter;
};

TEST(GiftValueTest, DecimalIntegersWithinThirtyOneBits) {
  struct Case {
    const char* text;
    bool number;
    int32_t value;
  };
  // An optional sign followed by digits only. The range is symmetric: -2147483647 is accepted and
  // -2147483648 is refused, so negating an accepted value cannot overflow.
  const Case cases[] = {
      {"50", true, 50},          {"-30", true, -30},          {"+7", true, 7},
      {"2147483647", true, 2147483647}, {"-2147483647", true, -2147483647},
      {"-2147483648", false, 0}, {"99999999999", false, 0},   {"12abc", false, 0},
      {"", false, 0},            {"-", false, 0},             {" 5", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1, so the 0 expected in the refused rows shows that the parser writes 0 on
    // failure instead of leaving the variable alone.
    int32_t value = -1;
    EXPECT_EQ(GiftGranter::ParseGiftValue(c.text, value), c.number) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(GiftsTest, EachGiftGrantsReportsAndShows) {
  struct Case {
    Gift gift;
    int32_t cash, coins;  // balances before
    int32_t cashAfter, coinsAfter;
    // The amount that really moved, not the amount asked for: taking 30 from a balance of 20
    // reports -20. Coin gifts and resets leave it at 0.
    int32_t rewardCash;
    int32_t trackedAction;  // 0: no tracking event
    const char* why;
  };
  // A credit adds to the balance, whereas "ResetGift cash" replaces it: 20 with a value of 7 ends
  // at 7, not 27. Values that do not parse count as 0, so the balance stays, yet the gift is still
  // tracked and shown.
  const Case cases[] = {
      {{"cash", "50"}, 10, 0, 60, 0, 50, 121280, "cash credit"},
      {{"coins", "1000"}, 0, 5, 0, 1005, 0, 121280, "coins credit"},
      {{"cash", "-30"}, 20, 0, 0, 0, -20, 121280, "a take-back past the balance empties it"},
      {{"cash", "-5"}, 20, 0, 15, 0, -5, 121280, "a take-back within the balance"},
      {{"cash", "-2147483648"}, 20, 0, 20, 0, 0, 121280, "out of range: 0, nothing negated"},
      {{"cash", "99999999999"}, 20, 0, 20, 0, 0, 121280, "out of range: no wrap"},
      {{"cash", "12abc"}, 20, 0, 20, 0, 0, 121280, "not a number"},
      {{"cash", ""}, 20, 0, 20, 0, 0, 121280, "empty"},
      {{"ResetGift cash", "7"}, 20, 3, 7, 3, 0, 121279, "reset command"},
      {{"ResetGift coins", "-4"}, 20, 3, 20, 0, 0, 121279, "reset to at least 0"},
      {{"unknownThing", "5"}, 20, 3, 20, 3, 0, 0, "unknown name grants nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // All rows share one profile, so both balances are set anew for each; otherwise a row would
    // start from what the previous one left.
    profile->GetInventory().SetCash(c.cash);
    profile->GetInventory().SetCoins(c.coins);
    // Assigning a fresh value clears the records but keeps the object's address, which the
    // granter's services still point to.
    outlet = testing::RecordingGiftOutlet();
    // With a main menu the gift lands in shown; without one it would become an alert.
    outlet.hasMainMenu = true;
    RewardTrackingInfo reward;
    GiftContext context;
    context.message = "from support";
    context.notify = true;
    context.reward = &reward;
    context.sender = "zklive:support";
    granter->ApplyGift(c.gift, context);
    EXPECT_EQ(profile->GetInventory().GetCash(), c.cashAfter);
    EXPECT_EQ(profile->GetInventory().GetCoins(), c.coinsAfter);
    EXPECT_EQ(reward.hardCurrencyEarned, c.rewardCash);
    if (c.trackedAction == 0) {
      EXPECT_TRUE(outlet.tracked.empty());
    } else {
      ASSERT_EQ(outlet.tracked.size(), 1u);
      EXPECT_EQ(outlet.tracked[0].action, c.trackedAction);
      EXPECT_EQ(outlet.tracked[0].sender, "zklive:support");
      EXPECT_EQ(outlet.playerStatusEvents, 1);
    }
    ASSERT_EQ(outlet.shown.size(), 1u) << "shown, unknown names included";
    EXPECT_EQ(outlet.shown[0].giftName, c.gift.name);
    EXPECT_EQ(outlet.shown[0].message, "from support");
  }
  // The queue is not cleared between rows, so the total must equal the number of rows, including
  // those that granted nothing.
  EXPECT_EQ(CrmItems().size(), std::size(cases)) << "every gift logs an acquire";
}

TEST_F(GiftsTest, BoostsCarsAndCommands) {
  GiftContext quiet;  // no message, no notify: nothing shown or tracked
  RewardTrackingInfo reward;
  quiet.reward = &reward;
  // Two spellings of a boost gift: "item" takes the boost's name as its value and grants one,
  // while the boost's own name takes a count. Here 1 and then 3 make 4.
  granter->ApplyGift({"item", "fullNitro"}, quiet);
  EXPECT_EQ(profile->GetInventory().GetBoost(Boost::kFullNitro), 1);
  EXPECT_EQ(reward.itemCategoryCode, GiftGranter::kKindBoost);
  EXPECT_EQ(reward.itemNameCode, 123082);
  granter->ApplyGift({"fullNitro", "3"}, quiet);
  EXPECT_EQ(profile->GetInventory().GetBoost(Boost::kFullNitro), 4);
  EXPECT_EQ(reward.itemAmount, 3);
  granter->ApplyGift({"comboExtender", "2"}, quiet);
  EXPECT_EQ(reward.itemNameCode, 158257);
  granter->ApplyGift({"car", "Vanta"}, quiet);
  EXPECT_NE(profile->GetInventory().FindOwnedCar("Vanta"), nullptr);
  EXPECT_EQ(reward.itemCategoryCode, GiftGranter::kKindCar);
  granter->ApplyGift({"car", "NoSuchCar"}, quiet);
  EXPECT_EQ(profile->GetInventory().FindOwnedCar("NoSuchCar"), nullptr) << "an unknown car grants nothing";
  // A car's name can itself be the gift name, with the value left empty.
  granter->ApplyGift({"Ferrum", ""}, quiet);
  EXPECT_NE(profile->GetInventory().FindOwnedCar("Ferrum"), nullptr);
  const std::vector<std::string> items = CrmItems();
  // One car gift logs three items. Only the tail is compared because the earlier gifts have logged
  // theirs into the same queue.
  EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
            (std::vector<std::string>{"Ferrum", "Ferrum_fm", "Ferrum_pm"}));
  // An experience gift also makes the league check its event, which the counting league records.
  granter->ApplyGift({"xp", "40"}, quiet);
  EXPECT_EQ(profile->GetXp(), 40);
  EXPECT_EQ(league.checks, 1);
  // 40 minus 100 would be -60; the result stops at 0.
  granter->ApplyGift({"xp", "-100"}, quiet);
  EXPECT_EQ(profile->GetXp(), 0) << "without league points or event: not below 0";
  // The stored rank differs from the gift's value: 2 reads back as 3.
  granter->ApplyGift({"leagueRank", "2"}, quiet);
  EXPECT_EQ(profile->GetInventory().GetLeagueRank(), 3);
  granter->ApplyGift({"ResetProfile", ""}, quiet);
  EXPECT_EQ(profileResets, 1);
  // Holds for all the gifts above together, since the outlet has not been cleared in this test.
  EXPECT_TRUE(outlet.tracked.empty());
  EXPECT_TRUE(outlet.shown.empty());
  EXPECT_TRUE(outlet.alerts.empty());

  granter->ApplyGift({"SetDatacenter eu", ""}, quiet);
  granter->ApplyGift({"SetDatacenter ../x", ""}, quiet);
  EXPECT_EQ(dataCenters, (std::vector<std::string>{"eu", "../x"})) << "the online manager's rule decides";
  { std::ofstream(Path("datacenter")) << "us"; }
  // The file written just before is closed at the end of its statement, so it exists on disk when
  // the command removes it.
  granter->ApplyGift({"ResetDatacenter", ""}, quiet);
  EXPECT_FALSE(std::ifstream(Path("datacenter")).good());
}

// The inventory's reset command keeps the balances, takes the rest away and gives the starting
// car on its way, in one save that a reload reads back; then the profile's hook runs.
TEST_F(GiftsTest, TheInventoryResetGivesTheStartingCar) {
  // A delivery time above zero is what leaves the new car on its way after the reset.
  config["cars"]["Starter"]["timeOfDelivery"] = 5;
  // The profile reads the config through its own source, separate from the granter's; both lead to
  // the same object here.
  profile->SetConfigSource([this] { return &config; });
  PlayerInventory& inventory = profile->GetInventory();
  inventory.SetCoins(300);
  inventory.SetCash(9);
  inventory.AddBoost(Boost::kFullNitro, 2);
  inventory.AddCar("Vanta");
  // The two names differ on purpose: ownership is looked up by "Starter", while the current car is
  // reported as "starter_entity".
  profile->SetStarterCarSource([](std::string* entity, std::string* carName) {
    *entity = "starter_entity";
    *carName = "Starter";
    return true;
  });
  int given = 0;
  profile->SetStarterCarHook([&given] { ++given; });
  // Zeroed after the setup, so that the single write expected below can only come from the reset.
  files->writes = 0;
  GiftContext quiet;
  granter->ApplyGift({"resetInventory", ""}, quiet);
  EXPECT_EQ(given, 1);
  EXPECT_EQ(files->writes, 1);
  EXPECT_EQ(inventory.GetCoins(), 300);
  EXPECT_EQ(inventory.GetCash(), 9);
  EXPECT_EQ(inventory.GetFullNitro(), 0);
  EXPECT_EQ(inventory.FindOwnedCar("Vanta"), nullptr);
  ASSERT_NE(inventory.FindOwnedCar("Starter"), nullptr);
  EXPECT_GT(inventory.GetDeliveryTimeLeft("Starter"), 0) << "on its way, not delivered";
  EXPECT_EQ(inventory.GetCurrentCarName(), "starter_entity");

  // A second profile over the same files shows what was really saved, independent of the first
  // one's memory.
  auto reloaded = MakeProfile();
  ASSERT_EQ(reloaded->Load(), profile::PlayerProfile::LoadResult::kLoaded);
  // Exactly one car: Vanta is gone from the saved data too, not just from memory.
  EXPECT_EQ(reloaded->GetInventory().GetCarCount(), 1);
  EXPECT_NE(reloaded->GetInventory().FindOwnedCar("Starter"), nullptr);
  EXPECT_EQ(reloaded->GetInventory().GetCoins(), 300);
}

// The context sets a message but not notify, so the message alone is enough to have the gift
// displayed.
TEST_F(GiftsTest, WithoutTheMainMenuTheGiftShowsAsAnAlert) {
  GiftContext context;
  context.message = "hello";
  granter->ApplyGift({"coins", "1"}, context);
  EXPECT_EQ(outlet.alerts, std::vector<std::string>{"hello/OK"});
}

// The outlet the game installs: each gift of a message shows in the main menu movie through
// "ShowGift" with its nine arguments; the event fields come from the context.
TEST_F(GiftsTest, TheGamesOutletShowsEachGiftInTheMainMenuMovie) {
  flinta_test::RecordingMovie menu;
  GameGiftOutlet gameOutlet;
  bool menuPlays = true;
  // The outlet gets a function rather than a pointer, so flipping menuPlays later takes the movie
  // away without installing anything again.
  gameOutlet.SetMainMenuMovie([&]() -> flinta::Vistelle* { return menuPlays ? &menu : nullptr; });
  // Changes the granter's own services in place; the gifts that follow go to this outlet instead
  // of the recording one.
  granter->Services().outlet = &gameOutlet;
  profile->GetInventory().SetCash(0);
  profile->GetInventory().SetCoins(0);
  GiftContext context;
  context.message = "from support";
  context.eventName = "week 3";
  context.leaderboardRank = 2;
  context.eventCategory = "gangEvent";
  context.leaderboardID = "lb";
  context.leaderboardScore = 900;
  context.eventDescription = "d";
  granter->ApplyGifts({{"cash", "50"}, {"coins", "1000"}}, context, GrantLedger::Kind::kSecureMessage, "m1");
  EXPECT_EQ(profile->GetInventory().GetCash(), 50);
  EXPECT_EQ(profile->GetInventory().GetCoins(), 1000);
  // Rank and score arrive as bare numbers, but the gift's value stays a quoted string. Both calls
  // carry the same context; only name and value differ.
  EXPECT_EQ(menu.Texts(), (std::vector<std::string>{
                              R"(ShowGift("from support", "cash", "50", "week 3", 2, "gangEvent", "lb", 900, "d"))",
                              R"(ShowGift("from support", "coins", "1000", "week 3", 2, "gangEvent", "lb", 900, "d"))"}));
  // Without the main menu the gift is still granted; the movie hears nothing.
  menuPlays = false;
  // Called directly to see the false that reports a missing movie; the gift applied next must be
  // granted despite it.
  EXPECT_FALSE(gameOutlet.ShowGift(ShowGiftArgs()));
  granter->ApplyGift({"cash", "5"}, context);
  EXPECT_EQ(profile->GetInventory().GetCash(), 55);
  EXPECT_EQ(menu.calls.size(), 2u);
}

TEST_F(GiftsTest, ABatchGrantsOnceWithOneSaveAndAtMostAHundredGifts) {
  // Fifty gifts more than the limit. Each is worth one coin, so the rise in the balance equals the
  // number of gifts applied.
  std::vector<Gift> gifts(150, Gift{"coins", "1"});
  const int32_t before = profile->GetInventory().GetCoins();
  const int writesBefore = files->writes;
  GiftContext context;
  EXPECT_EQ(granter->ApplyGifts(gifts, context, GrantLedger::Kind::kSecureMessage, "m1"),
            GiftGranter::BatchResult::kGranted);
  EXPECT_EQ(profile->GetInventory().GetCoins(), before + 100);
  EXPECT_EQ(files->writes, writesBefore + 1);
  // The same kind and id again: nothing is added, so the balance stays at before + 100.
  EXPECT_EQ(granter->ApplyGifts(gifts, context, GrantLedger::Kind::kSecureMessage, "m1"),
            GiftGranter::BatchResult::kAlreadyGranted);
  EXPECT_EQ(profile->GetInventory().GetCoins(), before + 100);
  // The same id under another kind counts as new and adds a second hundred, which is why the
  // reloaded profile below has before + 200.
  EXPECT_EQ(granter->ApplyGifts(gifts, context, GrantLedger::Kind::kTournamentEvent, "m1"),
            GiftGranter::BatchResult::kGranted)
      << "each kind keeps its own ids";

  // With writes failing, the batch must answer kNotSaved rather than kGranted, and its id must not
  // turn up after a reload.
  files->failWrites = true;
  EXPECT_EQ(granter->ApplyGifts({{"cash", "5"}}, context, GrantLedger::Kind::kSecureMessage, "m2"),
            GiftGranter::BatchResult::kNotSaved);
  files->failWrites = false;
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_TRUE(reloaded->GetGrantLedger().Has(GrantLedger::Kind::kSecureMessage, "m1"));
  EXPECT_FALSE(reloaded->GetGrantLedger().Has(GrantLedger::Kind::kSecureMessage, "m2")) << "neither on disk";
  EXPECT_EQ(reloaded->GetInventory().GetCoins(), before + 200);
}

// The game's league link is the profile's league manager: no league event before its search; an
// experience grant re-checks the current event, and a refresh searches the started events again.
TEST_F(GiftsTest, TheProfilesLeagueAnswersTheGranter) {
  ProfileLeague profileLeague(profile.get());
  // With no event found the id is an empty string, and an index of -1 gives the same instead of
  // reading out of range.
  EXPECT_EQ(profileLeague.GetEventId(0), "");
  EXPECT_EQ(profileLeague.GetEventId(-1), "");
  EXPECT_EQ(profileLeague.GetCurrentLeaguePoints(), profile->GetLeague().GetCurrentLeaguePoints());
  // Works on a copy of the services, so the fixture's granter keeps its counting league.
  GiftServices services = granter->Services();
  services.league = &profileLeague;
  GiftGranter overLeague(services);
  GiftContext context;
  ASSERT_EQ(profile->GetLeague().GetState(), profile::LeagueMgr::kStart);
  overLeague.ApplyGift({"xp", "40"}, context);
  // Without a running event the gained experience has nothing to score.
  EXPECT_EQ(profile->GetLeague().GetState(), profile::LeagueMgr::kStart);
  EXPECT_EQ(profile->GetXp(), 40);
}

// Experience gained from a gift scores in the running league event at once, as a race's would:
// the points are posted and the brackets they cross are granted.
TEST_F(GiftsTest, GiftedExperienceScoresInTheRunningLeagueEvent) {
  profile::testing::RecordingLiveOps links;
  profile::testing::RecordingTournaments tournaments;
  // From here the fixture's granter still points to the destroyed profile. It is only used below
  // as a source of services, whose profile pointer is replaced before any gift is applied.
  profile.reset();
  profile = MakeProfile();
  profile->SetLiveOpsLinks(&links);
  profile->SetTournamentLinks(&tournaments);
  profile->Load();
  // Set before the event runs, so that the total of 1000 can be told apart from the points gained
  // during it.
  profile->SetXp(1000);
  profile::LiveEvent event = profile::testing::RunningEvent(
      "L1", {{"_ChallengeObjective", "nearmiss"}, {"_RewardBracket1", R"({"coins": 1, "requiredAmount": 40})"}});
  event.category = "league1Event_DE";
  event.hasTournament = true;
  event.tournamentName = "league_L1";
  links.searchResults = {event};
  // One update is enough to take the search result and bring the league to kRunning; the gift must
  // come after that to score.
  profile->GetLeague().Update(16);
  ASSERT_EQ(profile->GetLeague().GetState(), profile::LeagueMgr::kRunning);

  ProfileLeague profileLeague(profile.get());
  GiftServices services = granter->Services();
  services.profile = profile.get();
  services.league = &profileLeague;
  GiftGranter overLeague(services);
  GiftContext context;
  overLeague.ApplyGift({"xp", "50"}, context);
  EXPECT_EQ(profile->GetXp(), 1050);
  // Only the gain is posted: 50 points, not the new total of 1050. As 50 is past the bracket's
  // required 40, that bracket pays out.
  EXPECT_EQ(links.posts, std::vector<std::string>{"league_L1=50/0"});
  EXPECT_EQ(links.gifts.size(), 1u) << "the bracket of 40 points crossed";
  EXPECT_EQ(profile->GetLeague().GetState(), profile::LeagueMgr::kRunning);
  // The profile belongs to the fixture and would outlive links and tournaments, which are locals
  // it points to, so it is destroyed before they are.
  profile.reset();
}

}  // namespace
}  // namespace kovo::online
