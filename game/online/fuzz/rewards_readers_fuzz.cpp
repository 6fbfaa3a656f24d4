// The readers of the rewards' outside data; the first byte picks one, the rest is its input:
// 0 the offers document, 1 a gift value, 2 a game message body, 3 an award answer, 4 a pending
// dialog record, 5 the grant ledger.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/online/crm_iap_offers.h"
#include "game/online/game_message.h"
#include "game/online/gifts.h"
#include "game/online/pending_reward_info.h"
#include "game/online/tournament_reward.h"
#include "game/profile/grant_ledger.h"
#include "libs/zkwebtools/json.h"

// Taking the byte modulo 6 gives every first byte a reader, so 7 picks the gift value just as 1
// does. A broken rule calls __builtin_trap, which stops the run as a crash; results that no rule
// covers are dropped, and those calls are there only to be executed on the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      std::vector<kovo::online::CrmIapPack> packs;
      kovo::online::CrmIapPromo promo;
      if (kovo::online::CrmIapOffers::Parse(input, packs, promo)) {
        for (size_t i = 0; i < packs.size(); ++i) {
          const kovo::online::CrmIapPack& pack = packs[i];
          // An accepted document must yield packs in ascending order of quantity, with equal
          // neighbours allowed: 5, 5, 10 passes and 10, 5 traps.
          if (pack.quantity < 1 || pack.replacedQuantity < 0) __builtin_trap();
          if (i > 0 && packs[i - 1].quantity > pack.quantity) __builtin_trap();
          pack.GetMoreTag(packs, 0);
          pack.billing.GetOffTag(0);
          zkwebtools::CompactJson(pack.ToPurchaseJson());
        }
        promo.GetRemainingTime(1);
      } else if (!packs.empty()) {
        // A refused document must leave no packs behind, so a caller can't pick up half a list.
        __builtin_trap();
      }
      break;
    }
    case 1: {
      int32_t value = 0;
      // A refused gift value must leave the output at 0.
      if (!kovo::online::GiftGranter::ParseGiftValue(input, value) && value != 0) __builtin_trap();
      // INT32_MIN is barred even from an accepted value, since it is the one int32_t whose
      // negation overflows.
      if (value == INT32_MIN) __builtin_trap();
      break;
    }
    case 2: {
      kovo::online::InboxMessage message;
      message.body = input;
      // The record is given the address of the message, so the message is declared first and
      // outlives it.
      kovo::online::GameMessage record(&message);
      record.GetGifts();
      record.GetChallengerScore();
      record.ToMessageOut("x");
      break;
    }
    case 3: {
      kovo::online::TournamentRewardTask task(nullptr, "e", {}, nullptr, nullptr);
      task.ReadAnswer(input);
      break;
    }
    case 4: {
      Json::Value value;
      if (zkwebtools::ParseJsonText(input.data(), input.data() + input.size(), &value, 16)) {
        kovo::online::PendingRewardInfo record;
        record.FromJson(value);
        Json::Value out;
        // Writing back what was just read runs the writer on whatever values the reader let
        // through.
        record.ToJson(out);
      }
      break;
    }
    // Remainder 5 is the only one that lands here.
    default: {
      Json::Value value;
      if (zkwebtools::ParseJsonText(input.data(), input.data() + input.size(), &value, 16)) {
        kovo::profile::GrantLedger ledger;
        ledger.FromJson(value);
        for (size_t kind = 0; kind < kovo::profile::GrantLedger::kKindCount; ++kind) {
          // However many ids the document lists, each kind may hold at most kKeptIds after
          // loading.
          if (ledger.Count(static_cast<kovo::profile::GrantLedger::Kind>(kind)) > kovo::profile::GrantLedger::kKeptIds) {
            __builtin_trap();
          }
        }
      }
      break;
    }
  }
  return 0;
}
