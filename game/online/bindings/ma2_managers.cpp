/*
 * Gives scripts wrappers around the online, friends and identity managers, which the native online
 * layer owns. Each script method first turns its this object into a live manager through
 * ThisOnline, ThisFriends or ThisIdentity, and does its work only if that succeeds. Scripts start
 * from an OnlineManager object, whose getters return wrappers for the other managers through
 * ReturnManager. A wrapper stores a bare pointer and compares it with the layer's current manager
 * on each use, so one kept too long turns invalid instead of being followed.
 */
#include "game/online/bindings/ma2_managers.h"

#include "game/online/account_managers.h"
#include "game/online/bindings/native_object.h"
#include "game/online/bindings/clan_classes.h"
#include "game/online/bindings/crm_classes.h"
#include "game/online/bindings/storage_classes.h"
#include "game/online/online_manager.h"
#include "game/profile/server_timer.h"

namespace kovo::online_bindings {
namespace {

// A borrowed manager. The online layer can go (and its managers with it) while a movie keeps the
// object, so the pointer counts only while it is still the one the layer holds.
class ManagerObject : public flinta::ASObject {
 public:
  // Must differ from the ids of the other script object classes, since is() with this id is what
  // tells a ManagerObject from them.
  static constexpr int kClassId = 0x4d47;
  // The stored pointer is untyped, so the kind decides both which current manager it is compared
  // with and which type it may be cast to.
  enum class Kind { kOnline, kFriends, kIdentity };
  ManagerObject(flinta::Player* player, Kind kind) : ASObject(player), kind_(kind) {}
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }
  // Takes no ownership: the object never releases the manager it points to.
  void Set(void* manager) { manager_ = manager; }
  template <typename T>
  T* Get(Kind kind) const {
    // The pointer is only compared until all three tests have passed. Asking a friends wrapper for
    // the online kind gives null, as does a wrapper whose manager has been shut down or replaced
    // by one at another address.
    return kind == kind_ && manager_ != nullptr && manager_ == Current(kind) ? static_cast<T*>(manager_) : nullptr;
  }

 private:
  // Get casts the result back from void*, so each case must return a pointer to the very type its
  // callers name in Get, not to a base or derived type.
  static void* Current(Kind kind) {
    online::AccountManagers* accounts = online::AccountManagers::Process();
    switch (kind) {
      case Kind::kOnline:
        return online::OnlineManager::GetInstance();
      case Kind::kFriends:
        // Without the account managers the current pointer is null, and Get then fails for every
        // wrapper of this kind that holds a manager.
        return accounts != nullptr ? accounts->GetFriendsManager() : nullptr;
      case Kind::kIdentity:
        return accounts != nullptr ? accounts->GetIdentityManager() : nullptr;
    }
    // Reached only by a value outside the enum; the switch has no default, so that a compiler can
    // warn when a new kind is not handled.
    return nullptr;
  }

  Kind kind_;
  // Null until Set is called, and a null pointer makes Get fail even while the current manager is
  // null too.
  void* manager_ = nullptr;
};

// `new OnlineManager()` wraps the online manager that exists at that moment.
flinta::ASObject* NewOnlineObject(flinta::Player* player) {
  ManagerObject* object = new ManagerObject(player, ManagerObject::Kind::kOnline);
  // The pointer is taken just once. An object made before the online manager exists stays invalid
  // after the manager starts, and the script has to create a new one.
  object->Set(online::OnlineManager::GetInstance());
  return object;
}
// Leaves the pointer null, so a FriendsManager that a script creates itself stays invalid;
// ReturnManager is what fills it in.
flinta::ASObject* NewFriendsObject(flinta::Player* player) {
  return new ManagerObject(player, ManagerObject::Kind::kFriends);
}
// Invalid until ReturnManager sets its pointer, like the friends object.
flinta::ASObject* NewIdentityObject(flinta::Player* player) {
  return new ManagerObject(player, ManagerObject::Kind::kIdentity);
}

// Null when this is no ManagerObject, wraps another kind or points to a manager that is no longer
// current. Methods are also callable on the class object, which is no wrapper, and they end up
// with null here as well.
online::OnlineManager* ThisOnline(const flinta::FunctionCall& call) {
  ManagerObject* object = ThisAs<ManagerObject>(call);
  return object != nullptr ? object->Get<online::OnlineManager>(ManagerObject::Kind::kOnline) : nullptr;
}
online::FriendsManager* ThisFriends(const flinta::FunctionCall& call) {
  ManagerObject* object = ThisAs<ManagerObject>(call);
  return object != nullptr ? object->Get<online::FriendsManager>(ManagerObject::Kind::kFriends) : nullptr;
}
online::IdentityManager* ThisIdentity(const flinta::FunctionCall& call) {
  ManagerObject* object = ThisAs<ManagerObject>(call);
  return object != nullptr ? object->Get<online::IdentityManager>(ManagerObject::Kind::kIdentity) : nullptr;
}

// A new wrapper of the class around the manager (an invalid one when the manager is absent).
void ReturnManager(const flinta::FunctionCall& call, const char* className, void* manager) {
  // The held reference keeps the new object alive until the call's result has it.
  flinta::smart_ptr<flinta::ASObject> object = NewHeldInstanceOf(CallPlayer(call), kMA2Package, className);
  // With the class not registered for this player the result is left untouched, so the script sees
  // no object at all.
  if (object == nullptr) return;
  if (ManagerObject* wrapper = ObjectAs<ManagerObject>(object.get())) wrapper->Set(manager);
  call.result->setObject(object.get());
}

// ---- OnlineManager.

void OnlineIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisOnline(call) != nullptr); }

void OnlineSendPushNotification(const flinta::FunctionCall& call) {
  // Missing or non-string arguments arrive at the manager as empty texts.
  if (online::OnlineManager* online = ThisOnline(call)) online->SendPushNotification(ArgText(call, 0), ArgText(call, 1));
}

void OnlineGetFriendsManager(const flinta::FunctionCall& call) {
  if (ThisOnline(call) == nullptr) return;
  online::AccountManagers* accounts = online::AccountManagers::Process();
  // With a valid online manager but no friends manager, the script still gets an object, and its
  // IsValid answers false. It can therefore call IsValid on the result without testing for null
  // first.
  ReturnManager(call, "FriendsManager", accounts != nullptr ? accounts->GetFriendsManager() : nullptr);
}

// Behaves like the friends getter: an absent identity manager gives a wrapper that reports itself
// invalid.
void OnlineGetIdentityManager(const flinta::FunctionCall& call) {
  if (ThisOnline(call) == nullptr) return;
  online::AccountManagers* accounts = online::AccountManagers::Process();
  ReturnManager(call, "IdentityManager", accounts != nullptr ? accounts->GetIdentityManager() : nullptr);
}

void OnlineGetIapManager(const flinta::FunctionCall& call) {
  // The online manager is only a gate here; it is not passed on to the function that sets the
  // result.
  if (ThisOnline(call) != nullptr) SetIapManagerResult(call);
}
void OnlineGetClanManager(const flinta::FunctionCall& call) {
  if (online::OnlineManager* online = ThisOnline(call)) SetClanManagerResult(call, online->GetClanManager());
}

void OnlineGetStorageManager(const flinta::FunctionCall& call) {
  online::OnlineManager* online = ThisOnline(call);
  if (online == nullptr) return;
  SetStorageManagerResult(call.result, CallPlayer(call), online->GetStorageManager());
}

void OnlineIsInIdleScreen(const flinta::FunctionCall& call) {
  // An invalid wrapper leaves the result unset rather than false, so a script that must tell the
  // two apart has to ask IsValid.
  if (online::OnlineManager* online = ThisOnline(call)) call.result->setBool(online->IsInIdleScreen());
}
void OnlineGetCurrentHasInternetConnection(const flinta::FunctionCall& call) {
  if (online::OnlineManager* online = ThisOnline(call)) call.result->setBool(online->HasInternet());
}
// The server time the live-operation timers count with.
void OnlineGetCurrentServerTimeSeconds(const flinta::FunctionCall& call) {
  if (ThisOnline(call) != nullptr) {
    // The value comes from the server clock, not from the online manager, yet a script gets it
    // only through a valid wrapper.
    call.result->setNumber(static_cast<double>(profile::ServerClock::Get().GetServerTimeNow()));
  }
}

// ---- FriendsManager.

void FriendsIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisFriends(call) != nullptr); }
void FriendsGetFriendsIds(const flinta::FunctionCall& call) {
  if (online::FriendsManager* friends = ThisFriends(call)) call.result->setString(friends->GetFriendsIds().c_str());
}
void FriendsIsDeletingAFriend(const flinta::FunctionCall& call) {
  if (online::FriendsManager* friends = ThisFriends(call)) call.result->setBool(friends->IsDeletingAFriend());
}
void FriendsDeleteFriend(const flinta::FunctionCall& call) {
  // No check for an empty id is made here: a missing or non-string argument is passed on as an
  // empty text.
  if (online::FriendsManager* friends = ThisFriends(call)) friends->DeleteFriend(ArgText(call, 0));
}
void FriendsAddFriendRequestToCache(const flinta::FunctionCall& call) {
  if (online::FriendsManager* friends = ThisFriends(call)) friends->AddFriendRequestToCache(ArgText(call, 0));
}
void FriendsHasSentAFriendRequestThisSession(const flinta::FunctionCall& call) {
  if (online::FriendsManager* friends = ThisFriends(call)) {
    call.result->setBool(friends->HasSentAFriendRequestThisSession(ArgText(call, 0)));
  }
}

// ---- IdentityManager.

void IdentityIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisIdentity(call) != nullptr); }
// This and the three requests after it give the script no result, so it cannot see from the call
// whether a live manager received the request.
void IdentityMergeToCurrentProfile(const flinta::FunctionCall& call) {
  if (online::IdentityManager* identity = ThisIdentity(call)) identity->MergeToCurrentProfile();
}
void IdentitySwitchToSNSProfile(const flinta::FunctionCall& call) {
  if (online::IdentityManager* identity = ThisIdentity(call)) identity->SwitchToSNSProfile();
}
void IdentityMergeToSNSProfile(const flinta::FunctionCall& call) {
  if (online::IdentityManager* identity = ThisIdentity(call)) identity->MergeToSNSProfile();
}
void IdentityDenyChangeUser(const flinta::FunctionCall& call) {
  if (online::IdentityManager* identity = ThisIdentity(call)) identity->DenyChangeUser();
}

}  // namespace

// NewOnlineObject is the factory for `new OnlineManager()`, which makes this the one class here
// whose script-created objects can be valid.
flinta::smart_ptr<flinta::ASClass> CreateOnlineManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "OnlineManager", nullptr, NewOnlineObject, {},
                          {{"IsValid", OnlineIsValid},
                           {"SendPushNotification", OnlineSendPushNotification},
                           {"GetFriendsManager", OnlineGetFriendsManager},
                           {"GetIdentityManager", OnlineGetIdentityManager},
                           {"GetIapManager", OnlineGetIapManager},
                           {"GetClanManager", OnlineGetClanManager},
                           {"GetStorageManager", OnlineGetStorageManager},
                           {"IsInIdleScreen", OnlineIsInIdleScreen},
                           {"GetCurrentHasInternetConnection", OnlineGetCurrentHasInternetConnection},
                           {"GetCurrentServerTimeSeconds", OnlineGetCurrentServerTimeSeconds}});
}

// The name must match the one OnlineGetFriendsManager hands to ReturnManager, which finds the
// class by that text.
flinta::smart_ptr<flinta::ASClass> CreateFriendsManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "FriendsManager", nullptr, NewFriendsObject, {},
                          {{"IsValid", FriendsIsValid},
                           {"GetFriendsIds", FriendsGetFriendsIds},
                           {"IsDeletingAFriend", FriendsIsDeletingAFriend},
                           {"DeleteFriend", FriendsDeleteFriend},
                           {"AddFriendRequestToCache", FriendsAddFriendRequestToCache},
                           {"HasSentAFriendRequestThisSession", FriendsHasSentAFriendRequestThisSession}});
}

// OnlineGetIdentityManager looks this class up by name, so both texts have to change together.
flinta::smart_ptr<flinta::ASClass> CreateIdentityManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "IdentityManager", nullptr, NewIdentityObject, {},
                          {{"IsValid", IdentityIsValid},
                           {"MergeToCurrentProfile", IdentityMergeToCurrentProfile},
                           {"SwitchToSNSProfile", IdentitySwitchToSNSProfile},
                           {"MergeToSNSProfile", IdentityMergeToSNSProfile},
                           {"DenyChangeUser", IdentityDenyChangeUser}});
}

}  // namespace kovo::online_bindings
