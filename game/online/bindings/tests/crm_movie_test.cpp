// A menu movie compiled by Haxe reads the CRM in-app offers through "Online.MA2" as the store
// screens do: the packs of the running store glue with their billing methods, the discount and
// bonus tags in the languages whose formats differ (English, and Turkish and Italian, which put
// the sign first, and Vietnamese, which has none), the promotion, a pack index outside the list and an unknown entry to buy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/profile/server_timer.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "host/system_info.h"

namespace {

using kovo::online_bindings::test::OnlineMovieTest;

// One offer item: quantity, replaced quantity (negative: none), price and replaced price.
std::string Item(const std::string& entry, int quantity, int replacedQuantity, const char* price,
                 const char* replacedPrice) {
  return R"({"item":"cash","entry_id":")" + entry + R"(","description":"d )" + entry +
         R"(","icon":"icon_)" + entry + R"(","locale":"en","name":"Pack )" + entry +
         R"(","quantity":)" + std::to_string(quantity) +
         R"(,"replaced_quantity":)" + (replacedQuantity < 0 ? std::string("null") : std::to_string(replacedQuantity)) +
         R"(,"billing_methods":[{"content_id":"c)" + entry +
         R"(","currency":"USD","currency_symbol":"$","display_price":"$)" + price + R"(","name":"apple","price":)" +
         price + R"(,"type":"iap","replaced_content_id":"r)" + entry + R"(","replaced_display_price":"$)" +
         replacedPrice + R"(","replaced_price":)" + replacedPrice + "}]}";
}
std::string Offers(const std::vector<std::string>& items, const std::string& promotion) {
  std::string text = R"({"promotion":)" + promotion + R"(,"items":[)";
  for (size_t i = 0; i < items.size(); ++i) text += (i > 0 ? "," : "") + items[i];
  return text + "]}";
}

constexpr const char kExterns[] = R"(import zkuic.extensions.Debug;
@:native("Online.MA2.OnlineManager") extern class OnlineManager {
  public function new();
  public function GetIapManager():Dynamic;
}
@:native("Online.MA2.CrmIapManager") extern class CrmIapManager {
  public function new();
}
class Main {
  static function kind(value:Dynamic):String { return untyped __typeof__(value); }
)";

// The three packs: 1.99 against 3.99 (a discount of 50); 150 against 100 and 3.99 against 4.05
// (quotient 1, a discount of 1: both tags fall back or vanish); 250 against 100 (a bonus of 100).
// The lowest quantity per price is the second pack's, so its bonus tag is empty; the first pack's
// is 100 / 1.99 against 150 / 3.99, 34.
constexpr const char kTags[] = R"(  static function main() {
    var iap:Dynamic = new OnlineManager().GetIapManager();
    var out = [];
    for (i in 0...iap.NumPacks()) {
      var pack:Dynamic = iap.GetPack(i);
      var billing:Dynamic = pack.GetBillingMethod();
      out.push(pack.GetEntryId() + "[" + billing.GetOffTag() + "|" + pack.GetMoreTag() + "]");
    }
    Debug.trace("tags", out.join(" "), 1);
  }
}
)";

TEST_F(OnlineMovieTest, TheOfferTagsInEachLanguageFormat) {
  struct Case {
    const char* language;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "tags, a[50% OFF!|34% MORE!] b[|] c[|100% MORE!], 1\n"},
      {"tr", "tags, a[%50 İNDİRİM!|%34 DAHA FAZLA!] b[|] c[|%100 DAHA FAZLA!], 1\n"},
      {"it", "tags, a[-50%|+34%] b[|] c[|+100%], 1\n"},
      {"vi", "tags, a[|] b[|] c[|], 1\n"},
  };
  store.productList = Offers({Item("a", 100, -1, "1.99", "3.99"), Item("b", 150, 100, "3.99", "4.05"),
                              Item("c", 250, 100, "4.99", "4.99")},
                             "null");
  kovo::online::CrmIapManager* glue = accounts.GetStoreGlue();
  ASSERT_NE(glue, nullptr);
  glue->OnAuthorized(0);
  glue->Update(16);
  ASSERT_EQ(glue->NumPacks(), 3);
  for (const Case& test : cases) {
    host.lines.clear();
    ostrum::SecureStorageManager::GetInstance()->DeleteValue("language");
    kovo::platform::SetLanguage(test.language);
    EXPECT_EQ(RunMovie(std::string(kExterns) + kTags), test.expected) << test.language;
  }
  kovo::platform::SetLanguage("en");
}

// A fixed server time for the promotion's clock.
class FixedServerClock : public kovo::profile::OfflineServerClock {
 public:
  bool IsServerTimeKnown() override { return true; }
  int64_t GetServerTimeNow() override { return 1767225600; }  // 2026-01-01 00:00:00
};

constexpr const char kReading[] = R"(  static function main() {
    var iap:Dynamic = new OnlineManager().GetIapManager();
    var promo:Dynamic = iap.GetPromo();
    Debug.trace("promo", iap.IsValid() + " " + promo.IsValid() + " " + promo.GetDescription() + " " + promo.IsActive() + " " + promo.GetRemainingTime(), 1);
    var pack:Dynamic = iap.GetPack(0);
    var billing:Dynamic = pack.GetBillingMethod();
    Debug.trace("pack", iap.NumPacks() + " " + pack.GetResourceName() + " " + pack.GetName() + " " + pack.GetQuantity() + " " + pack.GetReplacedQuantity() + " " + pack.GetDescription() + " " + pack.GetIconAssetName() + " " + pack.GetLocale() + " " + pack.IsHidden(), 2);
    Debug.trace("billing", billing.GetContentId() + " " + billing.GetReplacedContentId() + " " + billing.GetCurrency() + " " + billing.GetCurrencySymbol() + " " + billing.GetName() + " " + billing.GetDisplayPrice() + " " + billing.GetReplacedDisplayPrice() + " " + Math.round(billing.GetPrice() * 100) + " " + Math.round(billing.GetReplacedPrice() * 100) + " " + billing.GetType(), 3);
    var outside:Dynamic = iap.GetPack(iap.NumPacks());
    var negative:Dynamic = iap.GetPack(-1);
    Debug.trace("GetPack", outside.IsValid() + " " + kind(outside.GetName()) + " " + negative.IsValid(), 4);
    Debug.trace("BuyPack", iap.BuyPack("nope"), 5);
    var empty:Dynamic = new CrmIapManager();
    Debug.trace("new CrmIapManager", empty.IsValid() + " " + kind(empty.NumPacks()) + " " + kind(empty.GetPromo()), 6);
  }
}
)";

TEST_F(OnlineMovieTest, TheOfferPromotionPacksAndRefusals) {
  FixedServerClock clock;
  kovo::profile::ServerClock::Set(&clock);
  struct Case {
    const char* promotion;
    const char* expected;
  };
  const char* const kRest =
      "pack, 1 cash Pack a 100 100 d a icon_a en false, 2\n"
      "billing, ca ra USD $ apple $1.99 $3.99 199 399 iap, 3\n"
      "GetPack, false undefined false, 4\n"
      "BuyPack, false, 5\n"
      "new CrmIapManager, false undefined undefined, 6\n";
  const Case cases[] = {
      {"null", "promo, true true null false -1, 1\n"},
      {R"({"description":"Sale","end_date":"2025-12-31 23:00:00"})", "promo, true true Sale false -1, 1\n"},
      {R"({"description":"Sale","end_date":"2026-01-01 01:00:00"})", "promo, true true Sale true 3600, 1\n"},
  };
  kovo::online::CrmIapManager* glue = accounts.GetStoreGlue();
  ASSERT_NE(glue, nullptr);
  glue->OnAuthorized(0);
  for (const Case& test : cases) {
    host.lines.clear();
    store.productList = Offers({Item("a", 100, -1, "1.99", "3.99")}, test.promotion);
    glue->RefreshProducts();
    glue->Update(16);
    ASSERT_EQ(glue->NumPacks(), 1) << test.promotion;
    EXPECT_EQ(RunMovie(std::string(kExterns) + kReading), std::string(test.expected) + kRest) << test.promotion;
  }
  kovo::profile::ServerClock::Set(nullptr);
}

}  // namespace
