/*
 * Script calls read the offline store here through small place records instead of item pointers.
 * The store object hands out a list view, which leads to item views, then billing method views,
 * then price views, each copying its parent's StoreRef and filling in one more field. The getters
 * of those views resolve the record again on each call through ListOf, ItemOf, BillingOf and
 * PricesOf, so a changed store revision ends them all at once. When a place no longer resolves,
 * IsValid answers false and the getters leave the call's result untouched.
 */
#include "game/online/bindings/offline_items_classes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "game/app/date_time.h"
#include "game/online/bindings/native_object.h"
#include "game/profile/server_timer.h"
#include "libs/oi/offline_store.h"

namespace kovo::online_bindings {
namespace {

using oi::OfflineStore;
using oi::StoreBillingMethod;
using oi::StoreOfflineItem;
using PriceList = std::vector<std::pair<std::string, float>>;

// What a view stands for, by place in the store's list: the store hands over new lists as a
// whole, so a view of an older list answers as one that wraps nothing instead of reading freed
// items. Each view owns its reference.
struct StoreRef {
  // Taken from the store when a view is made and copied unchanged into the views derived from it.
  // With 7 here and 8 in the store, nothing resolves any more.
  uint64_t revision = 0;
  // Place in the store's list; a list view leaves it at 0 and ListOf does not read it.
  size_t item = 0;
  // Place among that item's billing methods, read only for billing and price views.
  size_t method = 0;
  // Makes PricesOf pick replacedPrices instead of prices.
  bool regular = false;
};
// The wrapper keeps the record as a void pointer, so the cast back to StoreRef is what makes the
// delete valid.
void ReleaseRef(void* ref) { delete static_cast<StoreRef*>(ref); }

// The store itself lives for the whole run.
const NativeKind kOfflineStoreKind = {"OfflineStore", nullptr, nullptr};
// The four view kinds share one record type and one release, but stay distinct so that ThisRef
// gives null when a method is called on a view of another class. None is tracked: each wrapper
// owns its record, and a replaced list is noticed by the revision.
const NativeKind kItemArrayKind = {"StoreOfflineItemArray", nullptr, ReleaseRef};
const NativeKind kItemKind = {"StoreOfflineItem", nullptr, ReleaseRef};
const NativeKind kBillingKind = {"BillingMethod", nullptr, ReleaseRef};
const NativeKind kPricesKind = {"ItemPriceArray", nullptr, ReleaseRef};

// Null for a null ref, for a revision other than the store's, and while the store has no list. The
// list belongs to the store, so callers use the pointer within the call and keep only the
// StoreRef.
const std::vector<StoreOfflineItem>* ListOf(const StoreRef* ref) {
  const OfflineStore& store = OfflineStore::Get();
  return ref != nullptr && ref->revision == store.GetRevision() ? store.GetItems() : nullptr;
}
// ref is read only after ListOf has accepted it, which covers a null ref. In a list of 5 items,
// place 4 resolves, while 5 and SIZE_MAX do not.
const StoreOfflineItem* ItemOf(const StoreRef* ref) {
  const std::vector<StoreOfflineItem>* list = ListOf(ref);
  return list != nullptr && ref->item < list->size() ? &(*list)[ref->item] : nullptr;
}
const StoreBillingMethod* BillingOf(const StoreRef* ref) {
  const StoreOfflineItem* item = ItemOf(ref);
  return item != nullptr && ref->method < item->GetBillingMethods().size() ? &item->GetBillingMethods()[ref->method]
                                                                          : nullptr;
}
const PriceList* PricesOf(const StoreRef* ref) {
  const StoreBillingMethod* billing = BillingOf(ref);
  if (billing == nullptr) return nullptr;
  // Both lists are members of the billing method, so an empty one still gives a non-null pointer:
  // a valid view of size 0.
  return ref->regular ? &billing->replacedPrices : &billing->prices;
}

const StoreRef* ThisRef(const flinta::FunctionCall& call, const NativeKind* kind) {
  return ThisObject<const StoreRef>(call, kind);
}

// A new view of the class; invalid (wrapping nothing) when the place does not resolve.
void MakeView(const flinta::FunctionCall& call, const char* className, bool resolves, const StoreRef& ref) {
  // The heap copy is made only for a place that resolves, and it passes to the wrapper, which
  // frees it through ReleaseRef. The caller's ref can therefore be a local.
  CreateNativeObject(call.result, CallPlayer(call), kOfflineItemsPackage, className,
                     resolves ? new StoreRef(ref) : nullptr, true);
}
// A negative index from the script is no place.
size_t IndexArg(const flinta::FunctionCall& call) {
  // -1 becomes SIZE_MAX, which fails every "index < size()" test, so the callers need only the
  // upper bound check.
  const int index = ArgInt(call, 0);
  return index < 0 ? SIZE_MAX : static_cast<size_t>(index);
}

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }
flinta::ASObject* NewOfflineStore(flinta::Player* player) {
  // The store is borrowed: Set leaves owns false, which fits the kind's null release. An object of
  // this class is bound to the store from its creation, unlike the views.
  auto* object = new NativeObject(player, &kOfflineStoreKind);
  object->Set(&kOfflineStoreKind, OfflineStore::GetInstance());
  return object;
}
// The kind is a template argument because a creation function receives only the player. The
// wrapper starts without a StoreRef, so IsValid answers false until its pointer is set.
template <const NativeKind* kind>
flinta::ASObject* NewEmpty(flinta::Player* player) {
  return new NativeObject(player, kind);
}

void StoreIsValid(const flinta::FunctionCall& call) {
  call.result->setBool(ThisObject<OfflineStore>(call, &kOfflineStoreKind) != nullptr);
}
void GetPromotionName(const flinta::FunctionCall& call) {
  if (OfflineStore* store = ThisObject<OfflineStore>(call, &kOfflineStoreKind)) {
    call.result->setString(store->GetPromotionDescription().c_str());
  }
}
void GetEndDate(const flinta::FunctionCall& call) {
  if (OfflineStore* store = ThisObject<OfflineStore>(call, &kOfflineStoreKind)) {
    call.result->setString(store->GetPromotionEndDate().c_str());
  }
}
void GetOfflineItemList(const flinta::FunctionCall& call) {
  OfflineStore* store = ThisObject<OfflineStore>(call, &kOfflineStoreKind);
  if (store == nullptr) return;
  // A list view needs only the revision; the places keep their defaults.
  StoreRef ref;
  ref.revision = store->GetRevision();
  MakeView(call, "StoreOfflineItemArray", store->GetItems() != nullptr, ref);
}
// The end date less the server time; -1 when there is no end date or it does not read.
void GetRemainingPromotionTime(const flinta::FunctionCall& call) {
  OfflineStore* store = ThisObject<OfflineStore>(call, &kOfflineStoreKind);
  if (store == nullptr) return;
  const std::string& text = store->GetPromotionEndDate();
  // Empty text is not parsed; it takes the same path as a parsed value of 0 or below.
  const int64_t end = text.empty() ? -1 : DateTime::Parse(text.c_str()).GetValue();
  if (end <= 0) {
    call.result->setNumber(-1);
    return;
  }
  // The difference is not clamped: an end of 1000 at a server time of 1600 gives -600, so a
  // promotion that is over also shows as a negative number.
  call.result->setNumber(static_cast<double>(end - profile::ServerClock::Get().GetServerTimeNow()));
}

// One body serves the four view classes: kind selects the record behind this, and resolves decides
// how deep the place must lead. ThisRef may give null here, which the resolvers accept.
template <const NativeKind* kind, bool (*resolves)(const StoreRef*)>
void RefIsValid(const flinta::FunctionCall& call) {
  call.result->setBool(resolves(ThisRef(call, kind)));
}
bool ListResolves(const StoreRef* ref) { return ListOf(ref) != nullptr; }
bool ItemResolves(const StoreRef* ref) { return ItemOf(ref) != nullptr; }
bool BillingResolves(const StoreRef* ref) { return BillingOf(ref) != nullptr; }
bool PricesResolve(const StoreRef* ref) { return PricesOf(ref) != nullptr; }

// The replaced quantity must be the smaller one: 100 replaced by 150 counts, 150 replaced by 100
// does not. A replaced quantity of 0 never counts, so a true answer also means it can be divided
// by.
bool HasAmountPromotion(const StoreOfflineItem& item) {
  return item.GetReplacedQuantity() != 0 && item.GetReplacedQuantity() < item.GetQuantity();
}

void GetItemCount(const flinta::FunctionCall& call) {
  if (const auto* list = ListOf(ThisRef(call, &kItemArrayKind))) call.result->setNumber(static_cast<double>(list->size()));
}
void IsPromotionSet(const flinta::FunctionCall& call) {
  const auto* list = ListOf(ThisRef(call, &kItemArrayKind));
  if (list == nullptr) return;
  // Stays true after the first hit, and from then on neither the amount test nor the billing
  // method loop runs for later items. An empty list answers false.
  bool set = false;
  for (const StoreOfflineItem& item : *list) {
    set = set || HasAmountPromotion(item);
    for (size_t i = 0; !set && i < item.GetBillingMethods().size(); ++i) set = item.IsPriceDiscounted(i);
  }
  call.result->setBool(set);
}
void GetItemByIndex(const flinta::FunctionCall& call) {
  const StoreRef* self = ThisRef(call, &kItemArrayKind);
  const auto* list = ListOf(self);
  if (list == nullptr) return;
  // Copying self keeps the list's revision, so the item view expires together with the list view
  // it came from. self cannot be null here, since ListOf found a list for it.
  StoreRef ref = *self;
  ref.item = IndexArg(call);
  MakeView(call, "StoreOfflineItem", ref.item < list->size(), ref);
}
void GetItemByName(const flinta::FunctionCall& call) {
  const StoreRef* self = ThisRef(call, &kItemArrayKind);
  const auto* list = ListOf(self);
  if (list == nullptr) return;
  const std::string name = ArgText(call, 0);
  StoreRef ref = *self;
  // The list's size stands for "not found", and the loop runs only while it is unchanged, so the
  // first of several equal names wins: with matches at 2 and 4 in a list of 5, the place stays 2.
  ref.item = list->size();
  for (size_t i = 0; i < list->size() && ref.item == list->size(); ++i) {
    if ((*list)[i].GetName() == name) ref.item = i;
  }
  MakeView(call, "StoreOfflineItem", ref.item < list->size(), ref);
}

const StoreOfflineItem* ThisItem(const flinta::FunctionCall& call) { return ItemOf(ThisRef(call, &kItemKind)); }
void ItemGetName(const flinta::FunctionCall& call) {
  if (const StoreOfflineItem* item = ThisItem(call)) call.result->setString(item->GetName().c_str());
}
void GetAmount(const flinta::FunctionCall& call) {
  if (const StoreOfflineItem* item = ThisItem(call)) call.result->setNumber(item->GetQuantity());
}
void GetRegularAmount(const flinta::FunctionCall& call) {
  if (const StoreOfflineItem* item = ThisItem(call)) call.result->setNumber(item->GetReplacedQuantity());
}
void ItemHasAmountPromotion(const flinta::FunctionCall& call) {
  if (const StoreOfflineItem* item = ThisItem(call)) call.result->setBool(HasAmountPromotion(*item));
}
void GetAmountReductionPercent(const flinta::FunctionCall& call) {
  const StoreOfflineItem* item = ThisItem(call);
  if (item == nullptr) return;
  const double regular = item->GetReplacedQuantity();
  call.result->setNumber(HasAmountPromotion(*item) ? (regular - item->GetQuantity()) * 100.0 / regular : 0.0);
}
void GetCategoryCount(const flinta::FunctionCall& call) {
  const StoreOfflineItem* item = ThisItem(call);
  if (item == nullptr) return;
  call.result->setNumber(static_cast<double>(item->GetCategoryCount()));
}
// Past the end: the empty string.
void GetCategory(const flinta::FunctionCall& call) {
  // A negative index arrives as SIZE_MAX and so counts as past the end too.
  if (const StoreOfflineItem* item = ThisItem(call)) call.result->setString(item->GetCategory(IndexArg(call)).c_str());
}
void GetBillingMethodCount(const flinta::FunctionCall& call) {
  if (const StoreOfflineItem* item = ThisItem(call)) {
    call.result->setNumber(static_cast<double>(item->GetBillingMethods().size()));
  }
}
void GetBillingMethod(const flinta::FunctionCall& call) {
  const StoreRef* self = ThisRef(call, &kItemKind);
  const StoreOfflineItem* item = ItemOf(self);
  if (item == nullptr) return;
  StoreRef ref = *self;
  // The copy already holds the revision and the item, so the method completes the place. A bad
  // index still returns an object, one whose IsValid answers false.
  ref.method = IndexArg(call);
  MakeView(call, "BillingMethod", ref.method < item->GetBillingMethods().size(), ref);
}

const StoreBillingMethod* ThisBilling(const flinta::FunctionCall& call) { return BillingOf(ThisRef(call, &kBillingKind)); }
void BillingGetName(const flinta::FunctionCall& call) {
  if (const StoreBillingMethod* billing = ThisBilling(call)) call.result->setString(billing->name.c_str());
}
void BillingGetType(const flinta::FunctionCall& call) {
  if (const StoreBillingMethod* billing = ThisBilling(call)) call.result->setString(billing->type.c_str());
}
// Bound twice: false serves GetItemPrices and true serves GetItemRegularPrices.
template <bool regular>
void GetPrices(const flinta::FunctionCall& call) {
  const StoreRef* self = ThisRef(call, &kBillingKind);
  if (BillingOf(self) == nullptr) return;
  StoreRef ref = *self;
  ref.regular = regular;
  // No further check is needed, because PricesOf asks only for the billing method that has just
  // resolved.
  MakeView(call, "ItemPriceArray", true, ref);
}

const PriceList* ThisPrices(const flinta::FunctionCall& call) { return PricesOf(ThisRef(call, &kPricesKind)); }
void PricesSize(const flinta::FunctionCall& call) {
  if (const PriceList* prices = ThisPrices(call)) call.result->setNumber(static_cast<double>(prices->size()));
}
void GetPrice(const flinta::FunctionCall& call) {
  const PriceList* prices = ThisPrices(call);
  if (prices == nullptr) return;
  const size_t index = IndexArg(call);
  // Past the end reads as 0, just like a stored price of 0; Size tells them apart. The float is
  // widened to double, so 4.99 arrives as about 4.98999977.
  call.result->setNumber(index < prices->size() ? static_cast<double>((*prices)[index].second) : 0.0);
}
void GetCurrency(const flinta::FunctionCall& call) {
  const PriceList* prices = ThisPrices(call);
  if (prices == nullptr) return;
  const size_t index = IndexArg(call);
  // Currency and price are the two halves of one pair, so the same index given to GetPrice yields
  // the matching amount.
  call.result->setString(index < prices->size() ? (*prices)[index].first.c_str() : "");
}

flinta::smart_ptr<flinta::ASClass> OfflineItemsConstClass(flinta::Player* player) {
  // Objects of this class are plain ASObjects with no native pointer, and the class has neither
  // constants nor methods.
  return BuildNativeClass(player, "OfflineItemsConst", nullptr, NewPlainObject, {}, {});
}
flinta::smart_ptr<flinta::ASClass> OfflineStoreClass(flinta::Player* player) {
  return BuildNativeClass(player, "OfflineStore", nullptr, NewOfflineStore, {},
                          {{"IsValid", StoreIsValid},
                           {"GetPromotionName", GetPromotionName},
                           {"GetEndDate", GetEndDate},
                           {"GetOfflineItemList", GetOfflineItemList},
                           {"GetRemainingPromotionTime", GetRemainingPromotionTime}});
}
flinta::smart_ptr<flinta::ASClass> ItemArrayClass(flinta::Player* player) {
  // The class name must equal the one given to MakeView, which otherwise returns null for a
  // missing class. The kind in NewEmpty must be the one the methods ask for, or ThisRef finds no
  // record. The same holds for the other view classes.
  return BuildNativeClass(player, "StoreOfflineItemArray", nullptr, NewEmpty<&kItemArrayKind>, {},
                          {{"IsValid", RefIsValid<&kItemArrayKind, ListResolves>},
                           {"GetItemCount", GetItemCount},
                           {"isPromotionSet", IsPromotionSet},
                           {"GetItemByIndex", GetItemByIndex},
                           {"GetItemByName", GetItemByName}});
}
flinta::smart_ptr<flinta::ASClass> ItemClass(flinta::Player* player) {
  return BuildNativeClass(player, "StoreOfflineItem", nullptr, NewEmpty<&kItemKind>, {},
                          {{"IsValid", RefIsValid<&kItemKind, ItemResolves>},
                           {"GetName", ItemGetName},
                           {"GetAmount", GetAmount},
                           {"GetRegularAmount", GetRegularAmount},
                           {"HasAmountPromotion", ItemHasAmountPromotion},
                           {"GetAmountReductionPercent", GetAmountReductionPercent},
                           {"GetCategoryCount", GetCategoryCount},
                           {"GetCategory", GetCategory},
                           {"GetBillingMethodCount", GetBillingMethodCount},
                           {"GetBillingMethod", GetBillingMethod}});
}
flinta::smart_ptr<flinta::ASClass> BillingClass(flinta::Player* player) {
  return BuildNativeClass(player, "BillingMethod", nullptr, NewEmpty<&kBillingKind>, {},
                          {{"IsValid", RefIsValid<&kBillingKind, BillingResolves>},
                           {"GetName", BillingGetName},
                           {"GetType", BillingGetType},
                           {"GetItemPrices", GetPrices<false>},
                           {"GetItemRegularPrices", GetPrices<true>}});
}
flinta::smart_ptr<flinta::ASClass> PricesClass(flinta::Player* player) {
  return BuildNativeClass(player, "ItemPriceArray", nullptr, NewEmpty<&kPricesKind>, {},
                          {{"IsValid", RefIsValid<&kPricesKind, PricesResolve>},
                           {"Size", PricesSize},
                           {"GetPrice", GetPrice},
                           {"GetCurrency", GetCurrency}});
}

}  // namespace

void ReturnStoreOfflineItem(const flinta::FunctionCall& call, size_t index) {
  const OfflineStore& store = OfflineStore::Get();
  StoreRef ref;
  // The revision must be filled in before ItemOf compares it below; ItemOf then checks the list
  // and the index just as later calls on the view will.
  ref.revision = store.GetRevision();
  ref.item = index;
  MakeView(call, "StoreOfflineItem", ItemOf(&ref) != nullptr, ref);
}

const StoreOfflineItem* StoreOfflineItemOfArgument(const flinta::FunctionCall& call, int index) {
  // The pointer leads into the store's own list, so it must not be kept beyond the store's next
  // list.
  return ItemOf(static_cast<const StoreRef*>(ArgObject(call, index, &kItemKind)));
}

flinta::smart_ptr<flinta::ASPackage> BuildOfflineItemsPackage(flinta::Player* player) {
  // No class here names a base, so the makers do not rely on each other's order.
  return BuildNativePackage(player, kOfflineItemsPackage,
                            {OfflineItemsConstClass, OfflineStoreClass, ItemArrayClass, ItemClass, BillingClass,
                             PricesClass});
}

}  // namespace kovo::online_bindings
