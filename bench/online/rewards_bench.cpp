// The rewards beside plain baselines: the offers document of 200 packs read by CrmIapOffers::Parse
// beside JsonCpp parsing the same text alone, and a message of 100 gifts granted in one batch with
// one save beside the same grants saved one by one (the save's document build and text included;
// the file write is left out).

#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <memory>
#include <string>

#include "game/online/crm_event_queue.h"
#include "game/online/crm_iap_offers.h"
#include "game/online/gifts.h"
#include "game/online/tests/account_test_links.h"
#include "game/profile/player_profile.h"
#include "game/profile/profile_save_files.h"

namespace {

using kovo::online::Gift;
using kovo::online::GiftGranter;

// Builds one synthetic offers document in memory and times two parsers on it, then times granting
// 100 gifts as a batch and singly. The grant benchmarks work on a Granting, which wires a real
// PlayerProfile to recording doubles and to MemoryFiles, so a save costs its text but no disk
// access. Text, gifts and services are prepared before the timed loops.
std::string OffersDocument(int packs) {
  std::string text = R"({"promotion":{"description":"sale","end_date":"2030-01-02 03:04:05"},"items":[)";
  for (int i = 0; i < packs; ++i) {
    text += (i > 0 ? "," : "");
    // Raw string pieces are joined around the numbers: for i = 3 the entry id is e3 and the
    // quantity is 100 + 111 = 211. The modulo keeps quantities between 100 and 1099.
    text += R"({"description":"pack","entry_id":"e)" + std::to_string(i) +
            R"(","hidden":false,"icon":"icon","item":"cash","locale":"en","name":"Pack","quantity":)" +
            std::to_string(100 + (i * 37) % 1000) +
            R"(,"replaced_quantity":null,"billing_methods":[{"content_id":"c","currency":"USD","currency_symbol":"$",)"
            R"("display_price":"$1.99","name":"apple","price":1.99,"type":"iap","replaced_price":2.99}]})";
  }
  return text + "]}";
}

void BM_CrmIapOffersParse200(benchmark::State& state) {
  const std::string text = OffersDocument(200);
  for (auto _ : state) {
    // New outputs for each pass, so no parse meets packs left by the one before; creating and
    // destroying them is part of the time.
    std::vector<kovo::online::CrmIapPack> packs;
    kovo::online::CrmIapPromo promo;
    benchmark::DoNotOptimize(kovo::online::CrmIapOffers::Parse(text, packs, promo));
  }
}
BENCHMARK(BM_CrmIapOffersParse200);

void BM_JsonCppParse200Alone(benchmark::State& state) {
  const std::string text = OffersDocument(200);
  Json::CharReaderBuilder builder;
  // The reader is built once outside the loop, so only parsing and the life of the value are
  // timed.
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value value;
    benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &value, nullptr));
  }
}
BENCHMARK(BM_JsonCppParse200Alone);

// Files that build every save's text but write nothing, over a new profile.
class MemoryFiles : public kovo::profile::ProfileSaveFiles {
 public:
  // Reports failure and leaves the value untouched, so Load gets no stored profile.
  int32_t Read(Json::Value*) override { return -1; }
  int32_t Write(bool, const std::string&, const std::string& text) override {
    // Adding up the sizes uses the finished text without storing it; the 0 returned below reports
    // the write as done.
    bytes += text.size();
    return 0;
  }
  size_t bytes = 0;
};

struct Granting {
  Granting() {
    // Set before Load, so that the profile already reads through MemoryFiles.
    profile.SetSaveFiles(&files);
    profile.Load();
    kovo::online::GiftServices services;
    // The services hold pointers to this object's members, and the config callback captures this,
    // so a Granting must not be copied or moved.
    services.profile = &profile;
    services.league = &league;
    services.outlet = &outlet;
    services.crm = &crm;
    services.config = [this]() -> const Json::Value& { return config; };
    granter = std::make_unique<GiftGranter>(services);
  }
  MemoryFiles files;
  kovo::profile::PlayerProfile profile;
  kovo::online::testing::CountingLeague league;
  kovo::online::testing::RecordingGiftOutlet outlet;
  kovo::online::CrmEventQueue crm;
  Json::Value config{Json::objectValue};
  // Declared last and so destroyed first, while the profile and the other services it points to
  // still exist.
  std::unique_ptr<GiftGranter> granter;
};

void BM_HundredGiftsOneBatch(benchmark::State& state) {
  Granting granting;
  const std::vector<Gift> gifts(100, Gift{"coins", "1"});
  int64_t id = 0;
  for (auto _ : state) {
    kovo::online::GiftContext context;
    // Each batch carries its own message id, m0, m1, m2 and so on, so no iteration hands in an id
    // this Granting has already seen.
    granting.granter->ApplyGifts(gifts, context, kovo::profile::GrantLedger::Kind::kSecureMessage,
                                 "m" + std::to_string(id++));
  }
  // A constant entered by hand, not a measured count: it has to be changed together with the way a
  // batch saves.
  state.counters["saves_per_message"] = 1;
}
BENCHMARK(BM_HundredGiftsOneBatch)->Unit(benchmark::kMillisecond);

void BM_HundredGiftsSavedOneByOne(benchmark::State& state) {
  Granting granting;
  for (auto _ : state) {
    kovo::online::GiftContext context;
    // The 100 grants share one context but are separate calls, which is what sets this loop apart
    // from the batch.
    for (int i = 0; i < 100; ++i) granting.granter->ApplyGift({"coins", "1"}, context);
  }
  state.counters["saves_per_message"] = 100;
}
BENCHMARK(BM_HundredGiftsSavedOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace
