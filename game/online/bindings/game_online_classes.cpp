/*
 * Builds five script classes and holds the native functions behind their methods. Each builder
 * gives a table of names and functions to BuildNativeClass; a script call lands in one of those
 * functions, which recovers the wrapped pointer through a "This..." helper, checks it, and writes
 * its answer into the call's result. Managers, listener and events are borrowed and checked again
 * at each call, while a game message owns its record. When the check fails, the IsValid functions
 * answer false and the other functions generally return with the result untouched. Further
 * objects, such as the friends listener or the events of a list, are wrapped on request.
 */
#include "game/online/bindings/game_online_classes.h"

#include <string>
#include <vector>

#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/ma2_managers.h"
#include "game/online/bindings/native_object.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/clan_manager.h"
#include "game/online/game_friends_listener.h"
#include "game/online/game_message.h"
#include "game/online/game_online_manager.h"
#include "game/online/online_manager.h"
#include "game/profile/daily_events.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player_string.h"
#include "social_framework/gift.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/message.h"
#include "social_framework/tournament.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::online_bindings {
namespace {

using online::GameFriendsListener;
using online::GameOnlineManager;
using profile::DailyEvent;
using profile::DailyEventMgr;

// The menus' game message: the record and the outgoing message it shares with the MessageOut
// objects it handed out (each holds its own count).
struct GameMessageHolder {
  // Held by value, so a pointer to it from ThisMessage is good for as long as the holder lives.
  online::GameMessage record;
  // Each ToMessageOut replaces this reference; an earlier message then lives on only through the
  // counts that others hold.
  socialframework::MessageOutRef lastOut;
};
// The kind passes its object as a void pointer, so the cast back to the exact type is what lets
// the destructors run and lastOut give up its count.
void DeleteHolder(void* object) { delete static_cast<GameMessageHolder*>(object); }

// The online manager, its friends listener, the daily event manager and the events in its lists
// are borrowed and can go while the menus hold them (the manager is replaced or shut down, the
// lists are rebuilt at every load): each call checks its object is still the current one.
const NativeKind kGameOnlineManagerKind = {"GameOnlineManager", nullptr, nullptr};
const NativeKind kGameFriendsListenerKind = {"GameFriendsListener", nullptr, nullptr};
// The one kind here with a delete function, because ConstructGameMessage sets its holder as owned.
// Set, ThisObject and ArgObject are given the address of a kind, so each class needs a kind object
// of its own.
const NativeKind kGameMessageKind = {"GameMessage", nullptr, DeleteHolder};
const NativeKind kDailyEventMgrKind = {"DailyEventMgr", nullptr, nullptr};
const NativeKind kDailyEventKind = {"DailyEvent", nullptr, nullptr};

constexpr const char* kPackage = "Online.GameSpecific";

// The running online layer when it is the game's.
GameOnlineManager* CurrentGameOnline() {
  // The cast gives null both when no layer runs and when the running layer is of another class, so
  // callers need a single null check.
  return dynamic_cast<GameOnlineManager*>(online::OnlineManager::GetInstance());
}
GameFriendsListener* CurrentFriendsListener() {
  // Looked up anew at each call and never cached, because the listener is reached through a
  // manager that can be replaced.
  GameOnlineManager* online = CurrentGameOnline();
  return online != nullptr ? online->GetFriendsListener() : nullptr;
}
// Compares addresses only and never reads through the event pointer, so it can be asked about an
// event that has already been destroyed.
bool IsListed(const DailyEventMgr& manager, const DailyEvent* event) {
  // The loop runs over pointers to the three lists because the lists hold unique_ptr elements and
  // cannot be copied into the braces.
  for (const auto* list : {&manager.GetActiveDailyEvents(), &manager.GetPurchasableDailyEvents(),
                           &manager.GetRestrictedDailyEvents()}) {
    for (const auto& listed : *list) {
      if (listed.get() == event) return true;
    }
  }
  return false;
}
// Turns a pointer kept by a script object into a usable event, or null when it is null, when there
// is no manager, or when none of the lists holds it. The result is meant for immediate use:
// keeping it across a reload of the lists would lose the guarantee.
DailyEvent* LiveEvent(void* pointer) {
  auto* event = static_cast<DailyEvent*>(pointer);
  DailyEventMgr* manager = DailyEventMgr::Get();
  return event != nullptr && manager != nullptr && IsListed(*manager, event) ? event : nullptr;
}

// Takes a const reference so that it serves both getters that return a new string and those that
// return a reference to a stored one.
void SetText(const flinta::FunctionCall& call, const std::string& text) { call.result->setString(text.c_str()); }

// Makes an object that wraps nothing yet; the pointer is set in a later step, for messages by
// ConstructGameMessage. The kind is a template argument because the class builder takes a plain
// function whose only parameter is the player.
template <const NativeKind* kind>
flinta::ASObject* NewWrapper(flinta::Player* player) {
  return new NativeObject(player, kind);
}
flinta::ASObject* NewGameOnlineManager(flinta::Player* player) {
  auto* object = new NativeObject(player, &kGameOnlineManagerKind);
  // The game's manager is made when no online layer runs yet; a layer of another kind is left
  // running and the object wraps nothing.
  GameOnlineManager* online = online::OnlineManager::GetInstance() == nullptr ? &GameOnlineManager::GetInstance()
                                                                              : CurrentGameOnline();
  // Set even when the pointer is null: ThisOnline then gives null, so IsValid answers false and
  // the other methods do nothing.
  object->Set(&kGameOnlineManagerKind, online);
  return object;
}
flinta::ASObject* NewDailyEventMgr(flinta::Player* player) {
  auto* object = new NativeObject(player, &kDailyEventMgrKind);
  // The manager is read once, when the object is made. An object made while there is none stays
  // invalid, even if a manager appears later.
  object->Set(&kDailyEventMgrKind, DailyEventMgr::Get());
  return object;
}

// ---- GameOnlineManager

GameOnlineManager* ThisOnline(const flinta::FunctionCall& call) {
  // The wrapped pointer is compared with the running manager before anything is called on it. If
  // the object wraps manager A and B has replaced it, A and B differ, the answer is null, and A is
  // never touched.
  auto* online = ThisObject<GameOnlineManager>(call, &kGameOnlineManagerKind);
  return online != nullptr && online == CurrentGameOnline() ? online : nullptr;
}
void OnlineIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisOnline(call) != nullptr); }
void GetUserLeaderboard(const flinta::FunctionCall& call) {
  if (GameOnlineManager* online = ThisOnline(call)) ReturnSocial(call, "Leaderboard", {online->GetUserLeaderboard()});
}
void AreSocialFeaturesActive(const flinta::FunctionCall& call) {
  // The native function is static and needs no manager, yet a live object is still required;
  // without one the result stays unset instead of becoming false.
  if (ThisOnline(call) != nullptr) call.result->setBool(GameOnlineManager::AreSocialFeaturesActive());
}
void DispatchConfig(const flinta::FunctionCall& call) {
  if (GameOnlineManager* online = ThisOnline(call)) call.result->setBool(online->DispatchConfig());
}
void OnRateDialogResponse(const flinta::FunctionCall& call) {
  if (GameOnlineManager* online = ThisOnline(call)) {
    // The script's number is passed on as it is; no range is checked here.
    online->OnRateDialogResponse(ArgInt(call, 0));
  }
}
void GetClanManager(const flinta::FunctionCall& call) {
  if (GameOnlineManager* online = ThisOnline(call)) {
    // The last argument, false, leaves the clan manager owned by the online layer, so releasing
    // the script object must not delete it. Its class is looked up in the MA2 package, not in this
    // file's.
    CreateNativeObject(call.result, CallPlayer(call), kMA2Package, "ClanManager", online->GetClanManager(), false);
  }
}
void GetFriendsListener(const flinta::FunctionCall& call) {
  if (GameOnlineManager* online = ThisOnline(call)) {
    CreateNativeObject(call.result, CallPlayer(call), kPackage, "GameFriendsListener", online->GetFriendsListener(),
                       false);
  }
}

// ---- GameFriendsListener

GameFriendsListener* ThisListener(const flinta::FunctionCall& call) {
  // The same rule as ThisOnline, one level down: when the running layer is gone or is not the
  // game's, the current listener is null and every listener object becomes invalid.
  auto* listener = ThisObject<GameFriendsListener>(call, &kGameFriendsListenerKind);
  return listener != nullptr && listener == CurrentFriendsListener() ? listener : nullptr;
}
void ListenerIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisListener(call) != nullptr); }
void GetFriendLeaguePoints(const flinta::FunctionCall& call) {
  if (GameFriendsListener* listener = ThisListener(call)) {
    call.result->setNumber(listener->GetFriendLeaguePoints(ArgText(call, 0)));
  }
}
void RequestRandomFriends(const flinta::FunctionCall& call) {
  if (GameFriendsListener* listener = ThisListener(call)) {
    listener->RequestRandomFriends(static_cast<uint32_t>(ArgInt(call, 0)));
  }
}
void IsRequestingRandomFriends(const flinta::FunctionCall& call) {
  if (GameFriendsListener* listener = ThisListener(call)) call.result->setBool(listener->IsRequestingRandomFriends());
}
// Answers from the online manager's listener whatever the object wraps.
void GetCurrentRandomFriends(const flinta::FunctionCall& call) {
  // Uses no ThisListener check, so even an object that wraps nothing gets an answer. Without a
  // current listener the loop is skipped and the array is built from no elements.
  GameFriendsListener* listener = CurrentFriendsListener();
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  std::vector<std::vector<void*>> elements;
  if (listener != nullptr) {
    for (const Json::Value& entry : listener->GetCurrentRandomFriends()) {
      // Indexing a JSON value that is neither an object nor null by key is an error in JsonCpp,
      // hence the isObject test first. An entry of another type, or one with no "credential", ends
      // up as a value that is not a string, and so as a null user.
      const Json::Value& credential = entry.isObject() ? entry["credential"] : Json::Value::nullSingleton();
      socialframework::User* user =
          users != nullptr && credential.isString() ? users->GetUserMaravel(credential.asString()) : nullptr;
      // Pushed for a null user too, which keeps positions in step with the listener's list: three
      // entries, the second without a credential, still give three elements.
      elements.push_back(SocialUserPointers(user));
    }
  }
  CreateNativeArray(call.result, CallPlayer(call), kSocialPackage, "UserMaravel", elements);
}

// ---- GameMessage

// The record made with the object; the argument a MessageIn whose body it reads.
void ConstructGameMessage(const flinta::FunctionCall& call) {
  // Asks for the wrapper itself and not for the object inside it, since at this point NewWrapper
  // has run and nothing has been set.
  NativeObject* self = ThisNative(call, &kGameMessageKind);
  if (self == nullptr) return;
  // Made before the argument is looked at, so a message constructed without a MessageIn is valid
  // as well and starts from a default record.
  auto* holder = new GameMessageHolder();
  if (auto* in = static_cast<socialframework::MessageIn*>(ArgObject(call, 0, SocialKind("MessageIn")))) {
    // Only the id, the body and the sender are carried over; the other fields of the inbox
    // message, if it has more, keep their defaults.
    online::InboxMessage message;
    message.id = in->GetId();
    message.body = in->GetBody();
    message.senderCredential = in->GetUserId();
    holder->record = online::GameMessage(&message);
  }
  // The final true gives the holder to the script object, and DeleteHolder frees it in the end.
  // Record and holder therefore need no check against a current object, unlike the borrowed kinds.
  self->Set(&kGameMessageKind, holder, true);
}
online::GameMessage* ThisMessage(const flinta::FunctionCall& call) {
  auto* holder = ThisObject<GameMessageHolder>(call, &kGameMessageKind);
  return holder != nullptr ? &holder->record : nullptr;
}
void MessageIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisMessage(call) != nullptr); }
// Builds the message twice: first as the online layer's own type, from the record, then as the
// social framework's type, which is what the script receives. The shared pointer "out" has to stay
// in scope until Create returns, because the body pointer points into its string.
void ToMessageOut(const flinta::FunctionCall& call) {
  auto* holder = ThisObject<GameMessageHolder>(call, &kGameMessageKind);
  if (holder == nullptr) return;
  const std::shared_ptr<online::MessageOut> out = holder->record.ToMessageOut(ArgText(call, 0));
  // The body goes with its terminating zero, as the record counts it.
  const auto* body = reinterpret_cast<const uint8_t*>(out->body.c_str());
  // The size, not a search for the zero, sets how many bytes go out: a body of 10 characters is
  // sent as 11. Assigning here also drops the holder's count on the message of the previous call.
  holder->lastOut =
      socialframework::MessageOut::Create(out->recipient, body, static_cast<int32_t>(out->size), nullptr, 0, 0, 0);
  socialframework::MessageOut* message = holder->lastOut.Get();
  // The object's own count, given back when it is released.
  message->AddRef();
  // The list holds the same message as its base and as its own type. Both conversions must happen
  // here, where the types are known, since the two addresses may differ. With true the script
  // object owns the count just added; without that AddRef, its release would take away the count
  // that lastOut relies on.
  ReturnSocial(call, "MessageOut", {static_cast<socialframework::Message*>(message), message}, true);
}
void GetType(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) SetText(call, record->GetType());
}
void SetType(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) record->SetType(ArgText(call, 0));
}
void GetEnumType(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) call.result->setNumber(record->GetEnumType());
}
void SetEnumType(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) record->SetEnumType(ArgInt(call, 0));
}
void GetMessage(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) SetText(call, record->GetMessage());
}
void SetMessage(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) record->SetMessage(ArgText(call, 0));
}
// Makes one plain function per getter, so that it fits the method table. The getter must match the
// signature exactly: const, and returning a string by value.
template <std::string (online::GameMessage::*getter)() const>
void TextGetter(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) SetText(call, (record->*getter)());
}
template <void (online::GameMessage::*setter)(const std::string&)>
void TextSetter(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) (record->*setter)(ArgText(call, 0));
}
template <int32_t (online::GameMessage::*getter)() const>
void NumberGetter(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) call.result->setNumber((record->*getter)());
}
// The number reaches the setter as the script gave it, with no limits applied here; on an object
// without a record nothing happens.
template <void (online::GameMessage::*setter)(int32_t)>
void NumberSetter(const flinta::FunctionCall& call) {
  if (online::GameMessage* record = ThisMessage(call)) (record->*setter)(ArgInt(call, 0));
}
void AddGift(const flinta::FunctionCall& call) {
  online::GameMessage* record = ThisMessage(call);
  auto* gift = static_cast<socialframework::Gift*>(ArgObject(call, 0, SocialKind("Gift")));
  // The record receives a new entry made from the gift's present name and value, not the script's
  // Gift object. Nothing is added unless both the record and a Gift argument are there, and
  // repeated gifts are not filtered here.
  if (record != nullptr && gift != nullptr) record->AddGift(online::Gift{gift->GetName(), gift->GetValue()});
}
// New gifts owned by their objects; an empty Array for an object of no record.
void GetGifts(const flinta::FunctionCall& call) {
  flinta::Player* player = CallPlayer(call);
  flinta::smart_ptr<flinta::ASArray> array = flinta::createArray(player);
  if (online::GameMessage* record = ThisMessage(call)) {
    for (const online::Gift& entry : record->GetGifts()) {
      // A fresh object for each entry at each call, so changing a returned gift leaves the record
      // as it was; a script has to use AddGift to put something into the record.
      auto* gift = new socialframework::Gift();
      gift->SetName(entry.name);
      gift->SetValue(entry.value);
      flinta::ASValue element;
      CreateNativeObject(&element, player, kSocialPackage, "Gift", gift, true);
      array->push(element);
    }
  }
  // The local smart pointer holds the array until the result has been set, so it cannot vanish
  // while it is being filled.
  call.result->setObject(array.get());
}

// ---- DailyEventMgr and DailyEvent

DailyEventMgr* ThisEventMgr(const flinta::FunctionCall& call) {
  // Compared with the present manager before use, as in ThisOnline, so an object that outlives its
  // manager answers as invalid.
  auto* manager = ThisObject<DailyEventMgr>(call, &kDailyEventMgrKind);
  return manager != nullptr && manager == DailyEventMgr::Get() ? manager : nullptr;
}
void EventMgrIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisEventMgr(call) != nullptr); }
void PurchaseEvent(const flinta::FunctionCall& call) {
  DailyEventMgr* manager = ThisEventMgr(call);
  if (manager == nullptr) return;
  // The argument is checked against the lists at the moment of the purchase, because the script
  // may have held the event since before a reload. An event that is gone gives false, while an
  // invalid manager object leaves the result unset.
  DailyEvent* event = LiveEvent(ArgObject(call, 0, &kDailyEventKind));
  call.result->setBool(event != nullptr && manager->PurchaseEvent(event));
}
// The elements carry bare addresses and the unique_ptr list remains the owner. Script objects made
// here can therefore outlast their events, which is why ThisEvent looks them up again.
void EventArray(const flinta::FunctionCall& call, const std::vector<std::unique_ptr<DailyEvent>>& list) {
  std::vector<std::vector<void*>> elements;
  for (const auto& event : list) elements.push_back({event.get()});
  CreateNativeArray(call.result, CallPlayer(call), kPackage, "DailyEvent", elements);
}
// One function for each of the manager's list getters. They return references, so a list is walked
// in place and not copied.
template <const std::vector<std::unique_ptr<DailyEvent>>& (DailyEventMgr::*list)() const>
void EventList(const flinta::FunctionCall& call) {
  if (DailyEventMgr* manager = ThisEventMgr(call)) EventArray(call, (manager->*list)());
}

// An event has no single current instance to compare with, so the check is membership in the
// lists. It goes by address and not by event id: after a reload, scripts should fetch the lists
// again rather than rely on old objects.
DailyEvent* ThisEvent(const flinta::FunctionCall& call) {
  return LiveEvent(ThisObject<DailyEvent>(call, &kDailyEventKind));
}
void EventIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisEvent(call) != nullptr); }
void GetDailyEventLeaderboard(const flinta::FunctionCall& call) {
  DailyEvent* event = ThisEvent(call);
  if (event == nullptr) return;
  const std::optional<std::string>& name = event->GetDailyEventLeaderboard();
  // The event's board is shared: one count is held for all the menus' objects of it.
  ReturnSocial(call, "Leaderboard", {name ? GameOnlineManager::SharedGlobalLeaderboard(*name) : nullptr});
}
// The profile keeps the event's tournament as its name: the object owns a tournament of that
// leaderboard.
void GetDailyEventTournament(const flinta::FunctionCall& call) {
  // Each call creates a new tournament, so two calls for the same event give two independent
  // objects.
  DailyEvent* event = ThisEvent(call);
  if (event == nullptr) return;
  const std::optional<std::string> name = event->GetDailyEventTournament();
  // Handled before the JSON is built, so that no tournament is ever created without a leaderboard
  // name.
  if (!name) {
    ReturnSocial(call, "Tournament", {nullptr});
    return;
  }
  // Assigning through the nested keys creates the inner object. For the name "weekly" the value
  // becomes {"leaderboard": {"name": "weekly", "order": "desc"}}, which is all the tournament is
  // given.
  Json::Value value(Json::objectValue);
  value["leaderboard"]["name"] = *name;
  value["leaderboard"]["order"] = "desc";
  auto* tournament = new socialframework::Tournament(nullptr, value);
  // True hands the new tournament to the script object; nothing else here keeps a pointer by which
  // it could be deleted.
  ReturnSocial(call, "Tournament", SocialLoadablePointers("Tournament", tournament), true);
}
template <int32_t (DailyEvent::*getter)() const>
void EventNumber(const flinta::FunctionCall& call) {
  if (DailyEvent* event = ThisEvent(call)) call.result->setNumber((event->*getter)());
}
template <std::string (DailyEvent::*getter)() const>
void EventText(const flinta::FunctionCall& call) {
  if (DailyEvent* event = ThisEvent(call)) SetText(call, (event->*getter)());
}
// Separate from EventText because a getter that returns a reference has a different member pointer
// type from one that returns by value, and neither converts to the other.
template <const std::string& (DailyEvent::*getter)() const>
void EventTextRef(const flinta::FunctionCall& call) {
  if (DailyEvent* event = ThisEvent(call)) SetText(call, (event->*getter)());
}
// The getter returns its value by copy, and that temporary lives until MakeJsonValue has returned.
template <Json::Value (DailyEvent::*getter)() const>
void EventJson(const flinta::FunctionCall& call) {
  if (DailyEvent* event = ThisEvent(call)) MakeJsonValue(call.result, CallPlayer(call), (event->*getter)());
}

}  // namespace

// The empty braces are the place for class constants, which GameMessage fills. The method names
// are the strings that scripts look up, so renaming one here breaks the menus that call it.
flinta::smart_ptr<flinta::ASClass> CreateGameOnlineManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameOnlineManager", nullptr, NewGameOnlineManager, {},
                          {{"IsValid", OnlineIsValid},
                           {"GetUserLeaderboard", GetUserLeaderboard},
                           {"AreSocialFeaturesActive", AreSocialFeaturesActive},
                           {"DispatchConfig", DispatchConfig},
                           {"OnRateDialogResponse", OnRateDialogResponse},
                           {"GetClanManager", GetClanManager},
                           {"GetFriendsListener", GetFriendsListener}});
}

// NewWrapper leaves the object empty, so a usable listener comes from GetFriendsListener of the
// online manager. GetCurrentRandomFriends is the exception that also answers on an empty object.
flinta::smart_ptr<flinta::ASClass> CreateGameFriendsListenerClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameFriendsListener", nullptr, NewWrapper<&kGameFriendsListenerKind>, {},
                          {{"IsValid", ListenerIsValid},
                           {"GetFriendLeaguePoints", GetFriendLeaguePoints},
                           {"RequestRandomFriends", RequestRandomFriends},
                           {"IsRequestingRandomFriends", IsRequestingRandomFriends},
                           {"GetCurrentRandomFriends", GetCurrentRandomFriends}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameMessageClass(flinta::Player* player) {
  using M = online::GameMessage;
  flinta::smart_ptr<flinta::ASClass> cls = BuildNativeClass(
      player, "GameMessage", nullptr, NewWrapper<&kGameMessageKind>,
      {{"GM_TYPE_UNKNOWN", M::GM_TYPE_UNKNOWN},
       {"GM_TYPE_GIFT", M::GM_TYPE_GIFT},
       {"GM_TYPE_CHALLENGE", M::GM_TYPE_CHALLENGE},
       {"GM_TYPE_CHALLENGERESPONSE", M::GM_TYPE_CHALLENGERESPONSE},
       {"GM_TYPE_COUNT", M::GM_TYPE_COUNT}},
      {{"IsValid", MessageIsValid},
       {"ToMessageOut", ToMessageOut},
       {"GetType", GetType},
       {"SetType", SetType},
       {"GetEnumType", GetEnumType},
       {"SetEnumType", SetEnumType},
       {"GetMessage", GetMessage},
       {"SetMessage", SetMessage},
       {"GetChallengerCar", TextGetter<&M::GetChallengerCar>},
       {"SetChallengerCar", TextSetter<&M::SetChallengerCar>},
       {"GetChallengerScore", NumberGetter<&M::GetChallengerScore>},
       {"SetChallengerScore", NumberSetter<&M::SetChallengerScore>},
       {"GetChallengeResponseCar", TextGetter<&M::GetChallengeResponseCar>},
       {"SetChallengeResponseCar", TextSetter<&M::SetChallengeResponseCar>},
       {"GetChallengeResponseScore", NumberGetter<&M::GetChallengeResponseScore>},
       {"SetChallengeResponseScore", NumberSetter<&M::SetChallengeResponseScore>},
       {"AddGift", AddGift},
       {"GetGifts", GetGifts}});
  // Set after the class is built, as the step that gives each new message its holder. Without it,
  // NewWrapper's object would wrap nothing and IsValid would answer false.
  cls->setConstructor(new flinta::ASCppFunction(player, ConstructGameMessage));
  return cls;
}

// PurchaseEvent takes an object from any of the three lists, since LiveEvent searches them all;
// whether the purchase goes through is the manager's decision.
flinta::smart_ptr<flinta::ASClass> CreateDailyEventMgrClass(flinta::Player* player) {
  return BuildNativeClass(player, "DailyEventMgr", nullptr, NewDailyEventMgr, {},
                          {{"IsValid", EventMgrIsValid},
                           {"PurchaseEvent", PurchaseEvent},
                           {"GetActiveDailyEvents", EventList<&DailyEventMgr::GetActiveDailyEvents>},
                           {"GetPurchasableDailyEvents", EventList<&DailyEventMgr::GetPurchasableDailyEvents>},
                           {"GetRestrictedDailyEvents", EventList<&DailyEventMgr::GetRestrictedDailyEvents>}});
}

// Usable objects of this class come from the manager's lists. Each method repeats the search of
// the lists, so an event can turn invalid between two calls, and a script should be ready for an
// unset result. The template chosen for a getter has to match its return type.
flinta::smart_ptr<flinta::ASClass> CreateDailyEventClass(flinta::Player* player) {
  return BuildNativeClass(player, "DailyEvent", nullptr, NewWrapper<&kDailyEventKind>, {},
                          {{"IsValid", EventIsValid},
                           {"GetDailyEventLeaderboard", GetDailyEventLeaderboard},
                           {"GetDailyEventTournament", GetDailyEventTournament},
                           {"GetDailyEventTimeLeft", EventNumber<&DailyEvent::GetDailyEventTimeLeft>},
                           {"GetDailyEventTimeTotal", EventNumber<&DailyEvent::GetDailyEventTimeTotal>},
                           {"GetChallengeName", EventText<&DailyEvent::GetChallengeName>},
                           {"GetChallengeDescription", EventText<&DailyEvent::GetChallengeDescription>},
                           {"GetChallengeLongDescription", EventText<&DailyEvent::GetChallengeLongDescription>},
                           {"GetDailyEventId", EventTextRef<&DailyEvent::GetDailyEventId>},
                           {"GetDailyEventCategory", EventTextRef<&DailyEvent::GetDailyEventCategory>},
                           {"GetCurrentChallengeScore", EventNumber<&DailyEvent::GetCurrentChallengeScore>},
                           {"GetRewards", EventJson<&DailyEvent::GetRewards>},
                           {"GetEntryFee", EventJson<&DailyEvent::GetEntryFee>},
                           {"GetFailedRestrictions", EventJson<&DailyEvent::GetFailedRestrictions>},
                           {"GetBannerImage", EventText<&DailyEvent::GetBannerImage>}});
}

}  // namespace kovo::online_bindings
