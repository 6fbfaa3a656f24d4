/*
 * Exposes the store's offer manager and its packs, billing methods and promotions to the Flash
 * player as four script classes that share one native object type, CrmObject. A script starts from
 * the object filled by SetIapManagerResult, gets pack and promotion objects from it, and a billing
 * method from a pack. Every native method first resolves its script object through one of the
 * This* helpers and leaves the call result untouched when there is nothing behind it. IsValid is
 * the exception: it answers false then, so scripts can test an object before using it.
 */
#include "game/online/bindings/crm_classes.h"

#include <memory>
#include <optional>
#include <string>

#include "game/online/account_managers.h"
#include "game/online/bindings/native_object.h"
#include "game/online/bindings/ma2_managers.h"
#include "game/online/crm_iap_manager.h"
#include "game/profile/server_timer.h"
#include "promo/language.h"

namespace kovo::online_bindings {
namespace {

// Looked up afresh on every call and not cached, because the result is compared with stored
// pointers to tell whether they still count. Null when there are no account managers.
online::CrmIapManager* CurrentOffers() {
  online::AccountManagers* accounts = online::AccountManagers::Process();
  return accounts != nullptr ? accounts->GetStoreGlue() : nullptr;
}

// The manager is borrowed and counts only while it is the running one. The manager replaces its
// records on every refresh of the offers, so a pack, billing method or promotion object holds a
// copy of its record as it was handed out: it stays readable after a refresh.
class CrmObject : public flinta::ASObject {
 public:
  // One id serves all four script classes, so a successful cast to CrmObject says nothing about
  // which of them the object is. That shows only in which of the members below is filled.
  static constexpr int kClassId = 0x4352;
  explicit CrmObject(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }

  // Compares addresses before handing the pointer out, so a stored manager that is no longer the
  // current one is never dereferenced. An object made while no manager was running holds null and
  // stays invalid, even if a manager starts later; the script has to ask for a new object.
  online::CrmIapManager* Manager() const {
    return manager != nullptr && manager == CurrentOffers() ? manager : nullptr;
  }

  // Not owned. Set on manager objects and on packs, which need it for GetMoreTag; billing method
  // and promotion objects leave it null.
  online::CrmIapManager* manager = nullptr;
  // The code here fills at most one of these three records per object, and none on a manager
  // object. An empty one is what makes the matching IsValid answer false.
  std::optional<online::CrmIapPack> pack;
  std::optional<online::CrmIapBillingMethod> billing;
  std::optional<online::CrmIapPromo> promo;
};

// The shared factory of all four classes. It always yields an empty object, which MakeObject's
// callers fill afterwards.
flinta::ASObject* NewCrmObject(flinta::Player* player) { return new CrmObject(player); }

// Creates an instance of the named script class and makes it the call result before the caller
// fills it. The returned pointer does not own the object, so use it at once and don't store it. On
// null the result has not been set here.
CrmObject* MakeObject(const flinta::FunctionCall& call, const char* className) {
  flinta::smart_ptr<flinta::ASObject> object = NewHeldInstanceOf(CallPlayer(call), kMA2Package, className);
  CrmObject* crm = ObjectAs<CrmObject>(object.get());
  if (crm == nullptr) return nullptr;
  call.result->setObject(object.get());
  return crm;
}

online::CrmIapManager* ThisManager(const flinta::FunctionCall& call) {
  CrmObject* object = ThisAs<CrmObject>(call);
  return object != nullptr ? object->Manager() : nullptr;
}
// Points into the script object's own copy, so the pointer must not outlive the native call that
// asked for it. The two helpers below work the same way.
const online::CrmIapPack* ThisPack(const flinta::FunctionCall& call) {
  CrmObject* object = ThisAs<CrmObject>(call);
  return object != nullptr && object->pack ? &*object->pack : nullptr;
}
const online::CrmIapBillingMethod* ThisBilling(const flinta::FunctionCall& call) {
  CrmObject* object = ThisAs<CrmObject>(call);
  return object != nullptr && object->billing ? &*object->billing : nullptr;
}
const online::CrmIapPromo* ThisPromo(const flinta::FunctionCall& call) {
  CrmObject* object = ThisAs<CrmObject>(call);
  return object != nullptr && object->promo ? &*object->promo : nullptr;
}

// The server time the menus count with (OnlineManager.GetCurrentServerTimeSeconds).
int64_t ServerSeconds() { return profile::ServerClock::Get().GetServerTimeNow(); }

// ---- CrmIapManager.

void ManagerIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisManager(call) != nullptr); }
void ManagerNumPacks(const flinta::FunctionCall& call) {
  if (online::CrmIapManager* manager = ThisManager(call)) call.result->setNumber(manager->NumPacks());
}
void ManagerGetPromo(const flinta::FunctionCall& call) {
  online::CrmIapManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  if (CrmObject* promo = MakeObject(call, "CrmIapPromo")) promo->promo = manager->GetPromo();
}
// An index outside the list gives an object that wraps nothing.
void ManagerGetPack(const flinta::FunctionCall& call) {
  // Without a running manager the script gets no pack object at all, unlike a bad index, which
  // still gives one.
  online::CrmIapManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  // A missing argument becomes -1 and takes the same path as a negative index: GetPack() makes the
  // object, skips the lookup, and its IsValid answers false. The upper bound is left to the
  // manager, whose null means no such pack.
  const int index = call.argCount > 0 ? call.arg(0).toInt() : -1;
  CrmObject* pack = MakeObject(call, "CrmIapPack");
  if (pack == nullptr) return;
  if (const online::CrmIapPack* record = index >= 0 ? manager->GetPack(index) : nullptr) {
    pack->pack = *record;
    pack->manager = manager;
  }
}
void ManagerBuyPack(const flinta::FunctionCall& call) {
  if (online::CrmIapManager* manager = ThisManager(call)) call.result->setBool(manager->BuyPack(ArgText(call, 0)));
}

// ---- CrmIapPack.

void PackIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisPack(call) != nullptr); }

// The field is a template argument, so each text getter becomes a plain function that fits the
// method tables below without a handwritten wrapper.
template <std::string online::CrmIapPack::*field>
void PackText(const flinta::FunctionCall& call) {
  if (const online::CrmIapPack* pack = ThisPack(call)) call.result->setString((pack->*field).c_str());
}
void PackGetQuantity(const flinta::FunctionCall& call) {
  if (const online::CrmIapPack* pack = ThisPack(call)) call.result->setNumber(pack->quantity);
}
void PackGetReplacedQuantity(const flinta::FunctionCall& call) {
  if (const online::CrmIapPack* pack = ThisPack(call)) call.result->setNumber(pack->replacedQuantity);
}
void PackIsHidden(const flinta::FunctionCall& call) {
  if (const online::CrmIapPack* pack = ThisPack(call)) call.result->setBool(pack->hidden);
}
// Copies from the pack's own record, not from the manager, so it still works after the manager has
// gone.
void PackGetBillingMethod(const flinta::FunctionCall& call) {
  const online::CrmIapPack* pack = ThisPack(call);
  if (pack == nullptr) return;
  if (CrmObject* billing = MakeObject(call, "CrmIapBillingMethod")) billing->billing = pack->billing;
}
// Compared with the running manager's offer; with its own pack alone once the manager has gone.
void PackGetMoreTag(const flinta::FunctionCall& call) {
  CrmObject* object = ThisAs<CrmObject>(call);
  const online::CrmIapPack* pack = ThisPack(call);
  if (pack == nullptr) return;
  // The object needs no null check here: ThisPack returns a record only when the same cast
  // succeeded.
  online::CrmIapManager* manager = object->Manager();
  // A list with this pack as its single entry, so GetMoreTag has something to compare with when no
  // manager is left. It is a named local so that it outlives the call that reads it.
  const std::vector<online::CrmIapPack> alone{*pack};
  const std::string tag = pack->GetMoreTag(manager != nullptr ? manager->GetPacks() : alone,
                                           promo::GetDeviceLanguageIndex());
  call.result->setString(tag.c_str());
}

// ---- CrmIapBillingMethod.

void BillingIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisBilling(call) != nullptr); }
template <std::string online::CrmIapBillingMethod::*field>
void BillingText(const flinta::FunctionCall& call) {
  if (const online::CrmIapBillingMethod* billing = ThisBilling(call)) {
    call.result->setString((billing->*field).c_str());
  }
}
void BillingGetPrice(const flinta::FunctionCall& call) {
  if (const online::CrmIapBillingMethod* billing = ThisBilling(call)) call.result->setNumber(billing->price);
}
void BillingGetReplacedPrice(const flinta::FunctionCall& call) {
  if (const online::CrmIapBillingMethod* billing = ThisBilling(call)) call.result->setNumber(billing->replacedPrice);
}
void BillingGetOffTag(const flinta::FunctionCall& call) {
  if (const online::CrmIapBillingMethod* billing = ThisBilling(call)) {
    // The returned string is a temporary that lives until the end of this statement, so its
    // characters are valid only during the setString call.
    call.result->setString(billing->GetOffTag(promo::GetDeviceLanguageIndex()).c_str());
  }
}

// ---- CrmIapPromo.

void PromoIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisPromo(call) != nullptr); }
void PromoGetDescription(const flinta::FunctionCall& call) {
  if (const online::CrmIapPromo* promo = ThisPromo(call)) call.result->setString(promo->description.c_str());
}
// The clock is read on each call while the record stays fixed, so the same promotion object can
// answer differently as time passes. The remaining time below uses the same clock.
void PromoIsActive(const flinta::FunctionCall& call) {
  if (const online::CrmIapPromo* promo = ThisPromo(call)) call.result->setBool(promo->IsActive(ServerSeconds()));
}
void PromoGetRemainingTime(const flinta::FunctionCall& call) {
  if (const online::CrmIapPromo* promo = ThisPromo(call)) {
    call.result->setNumber(promo->GetRemainingTime(ServerSeconds()));
  }
}

}  // namespace

// Hands out an object even when no manager is running; its IsValid then answers false, and scripts
// don't have to deal with a missing result.
void SetIapManagerResult(const flinta::FunctionCall& call) {
  if (CrmObject* manager = MakeObject(call, "CrmIapManager")) manager->manager = CurrentOffers();
}

// `new CrmIapManager()` wraps nothing; live objects come from OnlineManager.GetIapManager.
flinta::smart_ptr<flinta::ASClass> CreateCrmIapManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "CrmIapManager", nullptr, NewCrmObject, {},
                          {{"IsValid", ManagerIsValid},
                           {"NumPacks", ManagerNumPacks},
                           {"GetPromo", ManagerGetPromo},
                           {"GetPack", ManagerGetPack},
                           {"BuyPack", ManagerBuyPack}});
}

flinta::smart_ptr<flinta::ASClass> CreateCrmIapPackClass(flinta::Player* player) {
  using online::CrmIapPack;
  // The class name is also the one ManagerGetPack passes to MakeObject, so the two strings have to
  // change together. The same goes for the other classes here. Script names can differ from the
  // fields they read: GetResourceName returns item.
  return BuildNativeClass(player, "CrmIapPack", nullptr, NewCrmObject, {},
                          {{"IsValid", PackIsValid},
                           {"GetResourceName", PackText<&CrmIapPack::item>},
                           {"GetName", PackText<&CrmIapPack::name>},
                           {"GetQuantity", PackGetQuantity},
                           {"GetReplacedQuantity", PackGetReplacedQuantity},
                           {"GetDescription", PackText<&CrmIapPack::description>},
                           {"GetEntryId", PackText<&CrmIapPack::entryId>},
                           {"GetIconAssetName", PackText<&CrmIapPack::icon>},
                           {"GetLocale", PackText<&CrmIapPack::locale>},
                           {"IsHidden", PackIsHidden},
                           {"GetBillingMethod", PackGetBillingMethod},
                           {"GetMoreTag", PackGetMoreTag}});
}

flinta::smart_ptr<flinta::ASClass> CreateCrmIapBillingMethodClass(flinta::Player* player) {
  using online::CrmIapBillingMethod;
  return BuildNativeClass(player, "CrmIapBillingMethod", nullptr, NewCrmObject, {},
                          {{"IsValid", BillingIsValid},
                           {"GetContentId", BillingText<&CrmIapBillingMethod::contentId>},
                           {"GetReplacedContentId", BillingText<&CrmIapBillingMethod::replacedContentId>},
                           {"GetCurrency", BillingText<&CrmIapBillingMethod::currency>},
                           {"GetCurrencySymbol", BillingText<&CrmIapBillingMethod::currencySymbol>},
                           {"GetName", BillingText<&CrmIapBillingMethod::name>},
                           {"GetDisplayPrice", BillingText<&CrmIapBillingMethod::displayPrice>},
                           {"GetReplacedDisplayPrice", BillingText<&CrmIapBillingMethod::replacedDisplayPrice>},
                           {"GetPrice", BillingGetPrice},
                           {"GetReplacedPrice", BillingGetReplacedPrice},
                           {"GetType", BillingText<&CrmIapBillingMethod::type>},
                           {"GetOffTag", BillingGetOffTag}});
}

flinta::smart_ptr<flinta::ASClass> CreateCrmIapPromoClass(flinta::Player* player) {
  return BuildNativeClass(player, "CrmIapPromo", nullptr, NewCrmObject, {},
                          {{"IsValid", PromoIsValid},
                           {"GetDescription", PromoGetDescription},
                           {"IsActive", PromoIsActive},
                           {"GetRemainingTime", PromoGetRemainingTime}});
}

}  // namespace kovo::online_bindings
