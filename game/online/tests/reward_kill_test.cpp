// A purchase, a gift message and a tournament award credited in a child killed at every file step
// of their save; after the reload each is delivered again, and in the end each is credited
// exactly once.

#include <functional>

#include "game/online/crm_event_queue.h"
#include "game/online/crm_iap_manager.h"
#include "game/online/inbox_gift_listener.h"
#include "game/online/inventory_purchase_credit.h"
#include "game/online/tournament_reward.h"
#include "game/online/tests/account_test_links.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/online/tests/scripted_store.h"

namespace kovo::online {
namespace {

using profile::GrantLedger;
using profile::PlayerProfile;

// Each test supplies a delivery that builds its own objects around a given profile. What prevents
// a second credit must therefore come from the saved profile, not from objects left over from the
// first attempt.
class RewardKill : public profile::testing::ProfileFiles {
 protected:
  struct Balances {
    int32_t coins, cash;
    // Both amounts must match, so a save holding the coins of a gift but not its cash equals
    // neither the old nor the whole balance.
    bool operator==(const Balances&) const = default;
  };
  // Loads a newly made profile, so the result shows what reached the files and not what another
  // profile object holds in memory.
  Balances Read() {
    auto profile = MakeProfile();
    profile->Load();
    return {profile->GetInventory().GetCoins(), profile->GetInventory().GetCash()};
  }

  // Delivers in a child killed at the step-th file step, then again after the reload, for every
  // step until the child runs through.
  void KillThenRedeliver(const std::function<void(PlayerProfile&)>& deliver, const Balances& delta,
                         GrantLedger::Kind kind, const std::string& id) {
    // The bound stops a save that never completes; the loop then ends in the failure below.
    for (int step = 1; step < 64; ++step) {
      SCOPED_TRACE(step);
      // Read again each round, because Reset keeps the earlier credits: with a delta of 25 cash, a
      // round starting at 50 must end at 75.
      const Balances before = Read();
      const bool ranThrough = RunKilledAtStep(step, deliver);
      const Balances afterKill = Read();
      const Balances whole{before.coins + delta.coins, before.cash + delta.cash};
      EXPECT_TRUE(afterKill == before || afterKill == whole);
      {
        auto profile = MakeProfile();
        profile->Load();
        // This delivery is not killed. From 10 coins and a delta of 100, the kill leaves 10 or
        // 110; the redelivery must bring the first to 110 and leave the second alone.
        deliver(*profile);
      }
      auto profile = MakeProfile();
      profile->Load();
      EXPECT_EQ(profile->GetInventory().GetCoins(), whole.coins);
      EXPECT_EQ(profile->GetInventory().GetCash(), whole.cash);
      EXPECT_TRUE(profile->GetGrantLedger().Has(kind, id));
      // Leaves only after the checks, so the completed run has also been delivered twice and
      // credited once.
      if (ranThrough) return;
      // Next round: a fresh id state for the same delivery.
      Reset(*profile, kind);
    }
    ADD_FAILURE() << "the save never ran through";
  }

  // Forgets the ledger of the kind so the next round delivers anew.
  void Reset(PlayerProfile& profile, GrantLedger::Kind kind) {
    Json::Value document;
    profile.BuildJson(document);
    // Only this kind's list is emptied; the rest of the document is written back as built. The
    // profile passed in is not changed, so the next round has to load the file.
    document["_grantLedger"][GrantLedger::KindName(kind)] = Json::Value(Json::arrayValue);
    WriteSave("save.enc", document);
  }

  testing::RecordingGiftOutlet outlet;
  testing::CountingLeague league;
  CrmEventQueue crm;
  Json::Value config{Json::objectValue};

  // The granter gets plain pointers to the profile and the fixture's members, so the profile must
  // outlive it.
  std::unique_ptr<GiftGranter> Granter(PlayerProfile& profile) {
    GiftServices services;
    services.profile = &profile;
    services.league = &league;
    services.outlet = &outlet;
    services.crm = &crm;
    // The written return type matters: without it the lambda would return a copy of config instead
    // of a reference to the member.
    services.config = [this]() -> const Json::Value& { return config; };
    return std::make_unique<GiftGranter>(services);
  }
};

TEST_F(RewardKill, APurchaseIsCreditedOnce) {
  {
    auto profile = MakeProfile();
    profile->Load();
    profile->GetInventory().AddCoins(10);
  }
  KillThenRedeliver(
      [](PlayerProfile& profile) {
        ScriptedStore store;
        store.productList = R"({"promotion":null,"items":[]})";
        CrmIapManager::Links links;
        // Authorization answers 0 inside the call itself, so the delivery does not wait for a
        // later callback.
        links.authorize = [](const std::string&, std::function<void(int32_t)> answer) { answer(0); };
        links.accessToken = [] { return std::string("tok"); };
        links.inIdleScreen = [] { return true; };
        CrmIapManager glue(store, links);
        InventoryPurchaseCredit credit(profile);
        // The credit listens before the transaction is added and the glue updated, so it is in
        // place when the purchase is handed out.
        glue.AddListener(&credit);
        glue.OnLogin();
        store.AddTransaction(
            R"({"id":"tx9","transaction_state":1,"payment_state":1,"error":0,"item":{"description":"d","entry_id":"p",)"
            R"("icon":"i","item":"cash","locale":"en","name":"n","quantity":25,"replaced_quantity":null,)"
            R"("billing_methods":[{"content_id":"c","currency":"USD","currency_symbol":"$","display_price":"$1",)"
            R"("name":"apple","price":1,"type":"iap"}]}})");
        glue.Update(16);
      },
      {0, 25}, GrantLedger::Kind::kTransaction, "tx9");
}

TEST_F(RewardKill, AGiftMessageIsGrantedOnce) {
  {
    auto profile = MakeProfile();
    profile->Load();
    profile->GetInventory().AddCoins(10);
  }
  KillThenRedeliver(
      [this](PlayerProfile& profile) {
        auto granter = Granter(profile);
        InboxGiftListener gifts({granter.get(), nullptr, nullptr});
        InboxMessage message;
        message.id = "msg4";
        // The body is JSON text inside a JSON string, and its amounts are strings too. The two
        // gifts make the expected {100, 3}, which must be saved together.
        message.data["body"] = R"({"message":"m","gifts":[{"name":"coins","value":"100"},{"name":"cash","value":"3"}]})";
        if (!gifts.IsApplied(message.id)) gifts.OnSecureMessage(message);
      },
      {100, 3}, GrantLedger::Kind::kSecureMessage, "msg4");
}

TEST_F(RewardKill, ATournamentAwardIsGrantedOnce) {
  {
    auto profile = MakeProfile();
    profile->Load();
    profile->GetInventory().AddCoins(10);
  }
  KillThenRedeliver(
      [this](PlayerProfile& profile) {
        auto granter = Granter(profile);
        TaskThread pool;
        TournamentRewardClaims::Links links;
        links.granter = granter.get();
        links.pool = &pool;
        TournamentRewardClaims claims(links);
        TournamentRewardTask task(&claims, "league3Event_US", {},
                                  [](const std::string&, std::string& answer) {
                                    answer = R"([{"score":1,"rank":1,"award":{"gifts":[{"name":"coins","value":"7"}]}}])";
                                    return 0;
                                  },
                                  nullptr);
        // The id asked about here is the one the task was given and the one looked up in the
        // ledger afterwards; all three must agree for the redelivery to be skipped.
        if (!granter->IsGranted(GrantLedger::Kind::kTournamentEvent, "league3Event_US")) {
          task.Run();
          // Finish follows Run directly on this thread, so the award is handled before the
          // delivery returns and the profile is reloaded.
          claims.Finish(task);
        }
      },
      {7, 0}, GrantLedger::Kind::kTournamentEvent, "league3Event_US");
}

}  // namespace
}  // namespace kovo::online
