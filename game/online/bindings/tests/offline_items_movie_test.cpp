// A store menu compiled by Haxe walks "Online.OfflineItems" over a fixture store list: items by
// index and by name, amounts with their promotions, categories, billing methods with their prices
// and regular prices, the running promotion and its remaining time, places outside the lists, and
// views kept across a new list (they answer as wrapping nothing, never reading freed items).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/profile/server_timer.h"
#include "libs/oi/offline_store.h"

namespace {

using kovo::online_bindings::test::OnlineMovieTest;

constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.OfflineItems.OfflineStore") extern class OfflineStore {
  public function new();
  public function IsValid():Bool;
  public function GetPromotionName():Dynamic;
  public function GetEndDate():Dynamic;
  public function GetOfflineItemList():StoreOfflineItemArray;
  public function GetRemainingPromotionTime():Dynamic;
}
@:native("Online.OfflineItems.StoreOfflineItemArray") extern class StoreOfflineItemArray {
  public function new();
  public function IsValid():Bool;
  public function GetItemCount():Dynamic;
  public function isPromotionSet():Dynamic;
  public function GetItemByIndex(index:Dynamic):StoreOfflineItem;
  public function GetItemByName(name:Dynamic):StoreOfflineItem;
}
@:native("Online.OfflineItems.StoreOfflineItem") extern class StoreOfflineItem {
  public function new();
  public function IsValid():Bool;
  public function GetName():Dynamic;
  public function GetAmount():Dynamic;
  public function GetRegularAmount():Dynamic;
  public function HasAmountPromotion():Dynamic;
  public function GetAmountReductionPercent():Dynamic;
  public function GetCategoryCount():Dynamic;
  public function GetCategory(index:Dynamic):Dynamic;
  public function GetBillingMethodCount():Dynamic;
  public function GetBillingMethod(index:Dynamic):BillingMethod;
}
@:native("Online.OfflineItems.BillingMethod") extern class BillingMethod {
  public function new();
  public function IsValid():Bool;
  public function GetName():Dynamic;
  public function GetType():Dynamic;
  public function GetItemPrices():ItemPriceArray;
  public function GetItemRegularPrices():ItemPriceArray;
}
@:native("Online.OfflineItems.ItemPriceArray") extern class ItemPriceArray {
  public function new();
  public function IsValid():Bool;
  public function Size():Dynamic;
  public function GetPrice(index:Dynamic):Dynamic;
  public function GetCurrency(index:Dynamic):Dynamic;
}
@:native("Online.OfflineItems.OfflineItemsConst") extern class OfflineItemsConst {
  public function new();
}
class Main {
  static function item(i:StoreOfflineItem):String {
    return i.GetName() + " " + i.GetAmount() + " " + i.GetRegularAmount() + " " + i.HasAmountPromotion() + " " + i.GetAmountReductionPercent();
  }
  static function prices(p:ItemPriceArray):String {
    return p.IsValid() + " " + p.Size() + " [" + p.GetCurrency(0) + " " + p.GetPrice(0) + "] [" + p.GetCurrency(1) + " " + p.GetPrice(1) + "] [" + p.GetCurrency(-1) + " " + p.GetPrice(-1) + "]";
  }
  static function main() {
    var store = new OfflineStore();
    var list = store.GetOfflineItemList();
    Debug.trace("before", store.IsValid() + " " + list.IsValid() + " " + new StoreOfflineItem().IsValid() + " " + store.GetRemainingPromotionTime() + " [" + store.GetPromotionName() + "]", 1);
    flash.Lib.current.addEventListener("enterFrame", onFrame);
  }
  // The test names each step by the promotion it runs.
  static var step = "";
  static function onFrame(event:Dynamic) {
    var name:String = new OfflineStore().GetPromotionName();
    if (name == step) return;
    step = name;
    if (name == "Summer") shop();
    if (name == "Kept") kept();
    if (name == "Discount") discount();
  }
  public static function shop() {
    var store = new OfflineStore();
    var list = store.GetOfflineItemList();
    Debug.trace("list", list.IsValid() + " " + list.GetItemCount() + " " + list.isPromotionSet() + " " + store.GetPromotionName() + " " + store.GetEndDate() + " " + store.GetRemainingPromotionTime(), 2);
    Debug.trace("items", item(list.GetItemByIndex(0)) + " | " + item(list.GetItemByIndex(1)) + " | " + item(list.GetItemByIndex(2)), 3);
    Debug.trace("outside", list.GetItemByIndex(3).IsValid() + " " + list.GetItemByIndex(-1).IsValid() + " " + list.GetItemByName("COINPACK").IsValid() + " " + list.GetItemByName("cashPack").GetName(), 4);
    var coins = list.GetItemByName("coinPack");
    Debug.trace("categories", coins.GetCategoryCount() + " " + coins.GetCategory(0) + " " + coins.GetCategory(1) + " [" + coins.GetCategory(2) + "] " + coins.GetBillingMethodCount() + " " + coins.GetBillingMethod(1).IsValid(), 5);
    var billing = coins.GetBillingMethod(0);
    Debug.trace("billing", billing.GetName() + " " + billing.GetType() + " " + prices(billing.GetItemPrices()) + " / " + prices(billing.GetItemRegularPrices()), 6);
    keptItem = coins;
    keptPrices = billing.GetItemPrices();
  }
  public static var keptItem:StoreOfflineItem;
  public static var keptPrices:ItemPriceArray;
  public static function kept() {
    Debug.trace("kept", keptItem.IsValid() + " " + keptItem.GetName() + " " + keptPrices.IsValid() + " " + keptPrices.Size(), 7);
  }
  public static function discount() {
    Debug.trace("discount", new OfflineStore().GetOfflineItemList().isPromotionSet() + " " + new OfflineStore().GetRemainingPromotionTime(), 8);
  }
}
)";

// Stands still, so the remaining time is exact however long the movie takes: the promotion ends at
// 1893456000 and the clock reads 1893455910, which the movie traces as 90.
class FixedServerClock : public kovo::profile::OfflineServerClock {
 public:
  int64_t GetServerTimeNow() override { return 1893456000 - 90; }  // 90 s before 2030-01-01
};

oi::StoreBillingMethod Billing(std::string name, std::vector<std::pair<std::string, float>> prices,
                               std::vector<std::pair<std::string, float>> regular = {}) {
  oi::StoreBillingMethod billing;
  billing.prices = std::move(prices);
  billing.name = std::move(name);
  billing.type = "virtual";
  billing.replacedPrices = std::move(regular);
  return billing;
}

TEST_F(OnlineMovieTest, TheStoreFeedThroughTheOfflineItemsViews) {
  oi::OfflineStore& store = oi::OfflineStore::Get();
  // The store is one object shared by the process, so what another test left in it goes first. The
  // "before" line needs an empty list, and the empty promotion name has to match the movie's
  // initial step.
  store.ClearItems();
  store.SetPromotion("", "");
  FixedServerClock clock;
  kovo::profile::ServerClock::Set(&clock);

  auto menu = OpenMovie(kProgram);
  ASSERT_NE(menu, nullptr) << failure;

  // Raised from 100 to 150, which counts as a promotion. The reduction percent is then negative:
  // (100 - 150) / 100 gives -50.
  oi::StoreOfflineItem raised("coinPack", {"coins", "bundle"}, 150,
                              {Billing("coins_method", {{"cash", 1.5f}, {"coins", 20.0f}}, {{"cash", 1.5f}}),
                               });
  raised.SetReplacedQuantity(100);
  // Without a replaced quantity the regular amount reads 0, not the item's own 10.
  oi::StoreOfflineItem plain("cashPack", {"cash"}, 10, {Billing("cash_method", {{"cash", 3.0f}})});
  // An amount below the replaced one is no promotion: 100 against 120 traces false and 0 percent,
  // though the regular amount still reads 120. The empty lists also cover an item with no category
  // and no billing method.
  oi::StoreOfflineItem lowered("fuelPack", {}, 100, {});
  lowered.SetReplacedQuantity(120);
  store.SetItems({raised, plain, lowered});
  store.SetPromotion("Summer", "2030-01-01 00:00:00");
  // The movie looks at the store while a frame plays, so both the list and the promotion have to
  // be set before this call. The same holds for the two steps below.
  menu->Update(34);
  // Replaces the list while the movie still holds keptItem and keptPrices from the Summer step.
  // Both then answer false to IsValid and null to their getters.
  store.SetItems({plain});
  store.SetPromotion("Kept", "");
  menu->Update(34);
  // Same amount as before and no replaced quantity, so the regular price of 4 against 3 is the one
  // promotion here. It is enough for isPromotionSet to be true.
  oi::StoreOfflineItem discounted("cashPack", {"cash"}, 10, {Billing("cash_method", {{"cash", 3.0f}}, {{"cash", 4.0f}})});
  store.SetItems({discounted});
  // An end date that cannot be read gives a remaining time of -1, the same answer as the empty
  // date in the "before" line.
  store.SetPromotion("Discount", "no date");
  menu->Update(34);

  // A price outside its list reads as an empty currency and 0, which prints as "[ 0]". The regular
  // prices hold one entry, so index 1 prints that way too, while in the prices index 1 is coins
  // 20. "COINPACK" finds nothing because names are matched with their case.
  EXPECT_EQ(Traces(),
            "before, true false false -1 [], 1\n"
            "list, true 3 true Summer 2030-01-01 00:00:00 90, 2\n"
            "items, coinPack 150 100 true -50 | cashPack 10 0 false 0 | fuelPack 100 120 false 0, 3\n"
            "outside, false false false cashPack, 4\n"
            "categories, 2 coins bundle [] 1 false, 5\n"
            "billing, coins_method virtual true 2 [cash 1.5] [coins 20] [ 0] / true 1 [cash 1.5] [ 0] [ 0], 6\n"
            "kept, false null false null, 7\n"
            "discount, true -1, 8\n");
  // The movie's frame listener reads the store and its statics still hold views, so the menu goes
  // before the clock and the store are reset.
  menu.reset();
  kovo::profile::ServerClock::Set(nullptr);
  store.ClearItems();
  store.SetPromotion("", "");
}

}  // namespace
