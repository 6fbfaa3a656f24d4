/*
 * Builds the "Online.GameClanSpecific" package: native classes that put the game's clan fields,
 * chiefly the picture, on top of the "Online.MA2" clan classes. A menu object holds one record
 * pointer per level of its NativeKind chain, and the getters and setters do nothing when their
 * level is empty. CastFromBase leads from an "Online.MA2" object to a game object: the new wrapper
 * shares the record and owns nothing, so a value set through one wrapper is read through the
 * other. "Online.MA2" has to be registered first, because the base classes are looked up while
 * this package is built.
 */
#include "game/online/bindings/clan_classes.h"

#include <string>
#include <type_traits>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "game/online/game_clan_records.h"
#include "game/online/bindings/online_packages.h"

namespace kovo::online_bindings {
namespace {

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

// No operation gives a listener object anything to wrap: the class is there for its constants.
const NativeKind kListenerKind{"GameClanListener", nullptr, nullptr};

// A NativeObject rather than a plain object, because ListenerIsValid looks for kListenerKind on
// the object it is called on.
flinta::ASObject* NewListenerObject(flinta::Player* player) { return new NativeObject(player, &kListenerKind); }

void ListenerIsValid(const flinta::FunctionCall& call) {
  NativeObject* native = ThisNative(call, &kListenerKind);
  call.result->setBool(native != nullptr && native->IsValid());
}

// The game's levels over the "Online.MA2" ones; a wrapper never releases the game's records (the
// clan manager's, or a parameter record its base wrapper owns).
const NativeKind kGameClanInitParamsKind{"GameClanInitParams", &kClanInitParamsKind, nullptr, true};
// The chain decides the pointer list a wrapper needs: GameClanModifyParams over ClanModifyParams
// is two levels, so CastFromBase passes two pointers, base first.
const NativeKind kGameClanModifyParamsKind{"GameClanModifyParams", &kClanModifyParamsKind, nullptr, true};
const NativeKind kGameClanKind{"GameClan", &kClanKind, nullptr, true};
const NativeKind kGameClanProfileKind{"GameClanProfile", &kClanProfileKind, nullptr};
const NativeKind kGameClanMemberKind{"GameClanMember", &kClanMemberKind, nullptr, true};
// The two request kinds have three levels, since their "Online.MA2" bases stand on kClanInviteKind
// themselves; CastRequest fills the three in that order.
const NativeKind kGameClanJoinRequestKind{"GameClanJoinRequest", &kClanJoinRequestKind, nullptr, true};
const NativeKind kGameClanInviteRequestKind{"GameClanInviteRequest", &kClanInviteRequestKind, nullptr, true};
const NativeKind kGameClanEventKind{"GameClanEvent", &kClanEventKind, nullptr, true};
// A bracket belongs to its event.
const NativeKind kGameClanEventRewardKind{"GameClanEventReward", nullptr, nullptr};

// The creation callback is given just the player, so the kind is a template argument and each
// class gets its own function. The new object has no record yet; one with a record comes from
// CastFromBase, which returns another object.
template <const NativeKind* kKind>
flinta::ASObject* NewGameWrapper(flinta::Player* player) {
  return new NativeObject(player, kKind);
}

// Writes a result in both cases: false for a call on an object of another kind, otherwise the
// wrapper's own answer. The getters below instead leave the result untouched when there is no
// record.
template <const NativeKind* kKind>
void GameIsValid(const flinta::FunctionCall& call) {
  NativeObject* native = ThisNative(call, kKind);
  call.result->setBool(native != nullptr && native->IsValid());
}

// A new object of the game's class around the record of the argument's base level (wrapping
// nothing for an argument of another kind). It borrows: a parameter record stays its base
// wrapper's, and a borrowed tracked level answers as empty once that wrapper has released it.
template <class Base, class Game, const NativeKind* kBase>
void CastFromBase(const flinta::FunctionCall& call, const char* className) {
  // ArgObject gives back an untyped pointer, so Base has to be the very type that was stored for
  // the kBase level. Null passes through the casts unchanged and gives a wrapper with two empty
  // levels.
  auto* base = static_cast<Base*>(ArgObject(call, 0, kBase));
  // The dynamic_cast decides whether the record really is the game's type. A plain ClanInitParams,
  // for example, gives {record, null}: the inherited methods work on the first level, while
  // GetScore finds nothing at the second.
  CreateNativeObject(call.result, CallPlayer(call), kGameClanPackage, className,
                     {static_cast<void*>(base), static_cast<void*>(dynamic_cast<Game*>(base))}, false);
}

// The field is a pointer to member fixed at compile time, so one template serves the four picture
// values. A 32-bit integer fits a double exactly, so nothing is rounded.
template <class Game, const NativeKind* kKind, int32_t online::ClanPicture::*kField>
void GetPicture(const flinta::FunctionCall& call) {
  if (auto* record = ThisObject<Game>(call, kKind))
    call.result->setNumber(static_cast<double>(record->picture.*kField));
}
// Writes straight into the shared record, so a picture set on the cast wrapper is already there
// when the "Online.MA2" wrapper is passed to the clan manager or the clan.
template <class Game, const NativeKind* kKind, int32_t online::ClanPicture::*kField>
void SetPicture(const flinta::FunctionCall& call) {
  if (auto* record = ThisObject<Game>(call, kKind)) record->picture.*kField = ArgInt(call, 0);
}

void InitGetScore(const flinta::FunctionCall& call) {
  if (auto* params = ThisObject<online::GameClanInitParams>(call, &kGameClanInitParamsKind)) {
    call.result->setNumber(static_cast<double>(params->score));
  }
}
void InitSetScore(const flinta::FunctionCall& call) {
  if (auto* params = ThisObject<online::GameClanInitParams>(call, &kGameClanInitParamsKind))
    params->score = ArgInt(call, 0);
}

// The argument's wrapper stays the owner of the parameter record, so a menu has to keep that
// object for as long as it uses the new one.
void CastInitParams(const flinta::FunctionCall& call) {
  CastFromBase<online::ClanInitParams, online::GameClanInitParams, &kClanInitParamsKind>(call, "GameClanInitParams");
}
void CastModifyParams(const flinta::FunctionCall& call) {
  CastFromBase<online::ClanModifyParams, online::GameClanModifyParams, &kClanModifyParamsKind>(call,
                                                                                               "GameClanModifyParams");
}
// Kind and C++ type have to match in pairs, here kClanKind with online::Clan. The pointers travel
// as void*, so the compiler cannot catch a wrong pair.
void CastClan(const flinta::FunctionCall& call) {
  CastFromBase<online::Clan, online::GameClan, &kClanKind>(call, "GameClan");
}
void CastMember(const flinta::FunctionCall& call) {
  CastFromBase<online::ClanMember, online::GameClanMember, &kClanMemberKind>(call, "GameClanMember");
}
// The record of the argument's own request level, at the ClanInvite level too.
template <class Request, class Game, const NativeKind* kLevel>
void CastRequest(const flinta::FunctionCall& call, const char* className) {
  auto* request = static_cast<Request*>(ArgObject(call, 0, kLevel));
  // Levels from the base up: for a join request kClanInviteKind gets the ClanRequest,
  // kClanJoinRequestKind the ClanJoinRequest and kGameClanJoinRequestKind the GameClanJoinRequest.
  // The conversion to ClanRequest has to come before the one to void*, since a base part may lie
  // at another address than the whole object. A null argument gives three null pointers.
  CreateNativeObject(call.result, CallPlayer(call), kGameClanPackage, className,
                     {static_cast<void*>(static_cast<online::ClanRequest*>(request)), static_cast<void*>(request),
                      static_cast<void*>(dynamic_cast<Game*>(request))},
                     false);
}
void CastJoinRequest(const flinta::FunctionCall& call) {
  CastRequest<online::ClanJoinRequest, online::GameClanJoinRequest, &kClanJoinRequestKind>(call, "GameClanJoinRequest");
}
// The record type behind "ClanInviteRequest" is online::ClanInvite, not to be confused with
// kClanInviteKind, the level both request classes share.
void CastInviteRequest(const flinta::FunctionCall& call) {
  CastRequest<online::ClanInvite, online::GameClanInviteRequest, &kClanInviteRequestKind>(call,
                                                                                          "GameClanInviteRequest");
}
// Asks about the shared ClanInvite level instead of the game's own. A request whose dynamic_cast
// failed has {request, request, null} and still answers true, since the inherited Accept, Reject
// and Cancel work on that first level.
template <const NativeKind* kKind>
void GameRequestIsValid(const flinta::FunctionCall& call) {
  NativeObject* native = ThisNative(call, kKind);
  call.result->setBool(native != nullptr && native->Get(&kClanInviteKind) != nullptr);
}

void CastEvent(const flinta::FunctionCall& call) {
  CastFromBase<online::ClanEvent, online::GameClanEvent, &kClanEventKind>(call, "GameClanEvent");
}
// A bracket of the event (0 to 2); an object wrapping nothing for another index.
void EventGetEventReward(const flinta::FunctionCall& call) {
  auto* event = ThisObject<online::GameClanEvent>(call, &kGameClanEventKind);
  if (event == nullptr) return;
  // The index is checked before the event is asked, so with brackets 0 to 2 the values -1 and 3
  // never reach GetEventReward.
  const int index = ArgInt(call, 0);
  void* bracket = index >= 0 && index < online::GameClanEvent::kBracketCount
                      ? const_cast<online::GameClanEventReward*>(&event->GetEventReward(index))
                      : nullptr;
  CreateNativeObject(call.result, CallPlayer(call), kGameClanPackage, "GameClanEventReward", bracket, false);
}
template <class Value, Value online::GameClanEventReward::*kField>
void RewardGet(const flinta::FunctionCall& call) {
  auto* reward = ThisObject<online::GameClanEventReward>(call, &kGameClanEventRewardKind);
  if (reward == nullptr) return;
  // Chosen at compile time because the other branch would not compile: an int32_t has no c_str and
  // a string has no conversion to double.
  if constexpr (std::is_same_v<Value, std::string>) {
    call.result->setString((reward->*kField).c_str());
  } else {
    call.result->setNumber(static_cast<double>(reward->*kField));
  }
}

void CastProfile(const flinta::FunctionCall& call) {
  CastFromBase<online::ClanProfile, online::GameClanProfile, &kClanProfileKind>(call, "GameClanProfile");
}

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreateGameClanSpecificConstClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameClanSpecificConst", nullptr, NewPlainObject, {}, {});
}

// Pairs the names ActionScript sees with the GameClanCode values, from -1 for SERVER_ERROR to 35
// for CLAN_NAME_IN_USE. A code added to the enum reaches the menus as a constant once it has a
// line here as well.
flinta::smart_ptr<flinta::ASClass> CreateGameClanListenerClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameClanListener", nullptr, NewListenerObject,
                          {{"SERVER_ERROR", kServerError},
                           {"CLAN", kClan},
                           {"LIST_CLAN", kListClan},
                           {"JOIN_CLAN_OK", kJoinClanOk},
                           {"JOIN_CLAN_FAIL", kJoinClanFail},
                           {"JOIN_ACCEPT_RESPONSE", kJoinAcceptResponse},
                           {"JOIN_REJECT_RESPONSE", kJoinRejectResponse},
                           {"JOIN_CANCEL_RESPONSE", kJoinCancelResponse},
                           {"JOIN_LIST", kJoinList},
                           {"INVITE_CLAN_OK", kInviteClanOk},
                           {"INVITE_CLAN_FAIL", kInviteClanFail},
                           {"INVITE_ACCEPT_RESPONSE", kInviteAcceptResponse},
                           {"INVITE_REJECT_RESPONSE", kInviteRejectResponse},
                           {"INVITE_CANCEL_RESPONSE", kInviteCancelResponse},
                           {"INVITE_LIST", kInviteList},
                           {"ADD_MEMBER", kAddMember},
                           {"DEL_MEMBER", kDelMember},
                           {"LEAVE_CLAN", kLeaveClan},
                           {"KICK_USER", kKickUser},
                           {"KICKED_FROM_CLAN", kKickedFromClan},
                           {"PROMOTE_ELITE", kPromoteElite},
                           {"DEMOTE_ELITE", kDemoteElite},
                           {"PROMOTE_ELITE_NOTIFY", kPromoteEliteNotify},
                           {"DEMOTE_ELITE_NOTIFY", kDemoteEliteNotify},
                           {"NEW_OWNER_NOTIFY", kNewOwnerNotify},
                           {"PUBLISH_WEEKLY_SCORE", kPublishWeeklyScore},
                           {"NEW_WEEKLY_EVENT", kNewWeeklyEvent},
                           {"MEMBERSHIP_NOTIFY", kMembershipNotify},
                           {"NEW_REQUEST", kNewRequest},
                           {"CLAN_MODIFY", kClanModify},
                           {"NEW_JOIN", kNewJoin},
                           {"JOIN_CANCELED", kJoinCanceled},
                           {"JOIN_REJECTED", kJoinRejected},
                           {"NEW_INVITE", kNewInvite},
                           {"INVITE_CANCELED", kInviteCanceled},
                           {"INVITE_REJECTED", kInviteRejected},
                           {"CLAN_NAME_IN_USE", kClanNameInUse}},
                          {{"IsValid", ListenerIsValid}});
}

namespace {

using online::ClanPicture;

// The methods of a class, then the picture's getters of its record, in the order of the picture's
// members, each followed by its setter for the records the menus fill in.
template <class Game, const NativeKind* kKind>
std::vector<NativeMethod> WithPicture(std::vector<NativeMethod> methods, bool withSetters) {
  struct Field {
    const char* getter;
    const char* setter;
    flinta::NativeCallback get;
    flinta::NativeCallback set;
  };
  // The table exists per record class, since the callbacks are instantiated for Game and kKind. It
  // names the setters for read-only classes too, so Game needs a writable picture even when
  // withSetters is false.
  static const Field kFields[] = {
      {"GetPanelId", "SetPanelId", GetPicture<Game, kKind, &ClanPicture::panelId>,
       SetPicture<Game, kKind, &ClanPicture::panelId>},
      {"GetFrameId", "SetFrameId", GetPicture<Game, kKind, &ClanPicture::frameId>,
       SetPicture<Game, kKind, &ClanPicture::frameId>},
      {"GetPaleteId", "SetPaleteId", GetPicture<Game, kKind, &ClanPicture::paleteId>,
       SetPicture<Game, kKind, &ClanPicture::paleteId>},
      {"GetPaleteId2", "SetPaleteId2", GetPicture<Game, kKind, &ClanPicture::paleteId2>,
       SetPicture<Game, kKind, &ClanPicture::paleteId2>},
  };
  // With setters, the four methods of GameClanInitParams grow by eight to twelve: GetPanelId,
  // SetPanelId, GetFrameId and so on. Without them the two of GameClan grow by four to six.
  for (const Field& field : kFields) {
    methods.push_back({field.getter, field.get});
    if (withSetters) methods.push_back({field.setter, field.set});
  }
  return methods;
}

// Base classes come from the player's "Online.MA2" as the package is built.
flinta::ASClass* Ma2Class(flinta::Player* player, const char* name) {
  // Gives null for a class the player does not have, and the caller then passes that null on as
  // the base class.
  return FindNativeClass(player, "Online.MA2", name);
}

}  // namespace

// A menu gets this record from ClanManager's CreateClanInitParams, casts it here to set picture
// and score, and sends it with RequestCreateClan. Hence the setters.
flinta::smart_ptr<flinta::ASClass> CreateGameClanInitParamsClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameClanInitParams", Ma2Class(player, "ClanInitParams"),
                          NewGameWrapper<&kGameClanInitParamsKind>, {},
                          WithPicture<online::GameClanInitParams, &kGameClanInitParamsKind>(
                              {{"IsValid", GameIsValid<&kGameClanInitParamsKind>},
                               {"CastFromBase", CastInitParams},
                               {"GetScore", InitGetScore},
                               {"SetScore", InitSetScore}},
                              true));
}

// Takes the same path as GameClanInitParams, with Clan's CreateClanModifyParams and
// RequestModifyClan at its ends, but has no score.
flinta::smart_ptr<flinta::ASClass> CreateGameClanModifyParamsClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameClanModifyParams", Ma2Class(player, "ClanModifyParams"),
                          NewGameWrapper<&kGameClanModifyParamsKind>, {},
                          WithPicture<online::GameClanModifyParams, &kGameClanModifyParamsKind>(
                              {{"IsValid", GameIsValid<&kGameClanModifyParamsKind>},
                               {"CastFromBase", CastModifyParams}},
                              true));
}

// Picture getters without setters: a new picture goes through GameClanModifyParams, not into the
// clan record.
flinta::smart_ptr<flinta::ASClass> CreateGameClanClass(flinta::Player* player) {
  return BuildNativeClass(
      player, "GameClan", Ma2Class(player, "Clan"), NewGameWrapper<&kGameClanKind>, {},
      WithPicture<online::GameClan, &kGameClanKind>(
          {{"IsValid", GameIsValid<&kGameClanKind>}, {"CastFromBase", CastClan}}, false));
}

flinta::smart_ptr<flinta::ASClass> CreateGameClanProfileClass(flinta::Player* player) {
  return BuildNativeClass(
      player, "GameClanProfile", Ma2Class(player, "ClanProfile"), NewGameWrapper<&kGameClanProfileKind>, {},
      WithPicture<online::GameClanProfile, &kGameClanProfileKind>(
          {{"IsValid", GameIsValid<&kGameClanProfileKind>}, {"CastFromBase", CastProfile}}, false));
}

flinta::smart_ptr<flinta::ASClass> CreateGameClanMemberClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameClanMember", Ma2Class(player, "ClanMember"),
                          NewGameWrapper<&kGameClanMemberKind>, {},
                          {{"IsValid", GameIsValid<&kGameClanMemberKind>}, {"CastFromBase", CastMember}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameClanJoinRequestClass(flinta::Player* player) {
  return BuildNativeClass(
      player, "GameClanJoinRequest", Ma2Class(player, "ClanJoinRequest"), NewGameWrapper<&kGameClanJoinRequestKind>, {},
      {{"IsValid", GameRequestIsValid<&kGameClanJoinRequestKind>}, {"CastFromBase", CastJoinRequest}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameClanInviteRequestClass(flinta::Player* player) {
  return BuildNativeClass(
      player, "GameClanInviteRequest", Ma2Class(player, "ClanInviteRequest"),
      NewGameWrapper<&kGameClanInviteRequestKind>, {},
      {{"IsValid", GameRequestIsValid<&kGameClanInviteRequestKind>}, {"CastFromBase", CastInviteRequest}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameClanEventClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameClanEvent", Ma2Class(player, "ClanEvent"), NewGameWrapper<&kGameClanEventKind>,
                          {},
                          {{"IsValid", GameIsValid<&kGameClanEventKind>},
                           {"CastFromBase", CastEvent},
                           {"GetEventReward", EventGetEventReward}});
}

// Has no "Online.MA2" counterpart, hence no base and no CastFromBase; filled objects come from
// GetEventReward.
flinta::smart_ptr<flinta::ASClass> CreateGameClanEventRewardClass(flinta::Player* player) {
  using R = online::GameClanEventReward;
  return BuildNativeClass(player, "GameClanEventReward", nullptr, NewGameWrapper<&kGameClanEventRewardKind>, {},
                          {{"IsValid", GameIsValid<&kGameClanEventRewardKind>},
                           {"GetRequiredAmount", RewardGet<int32_t, &R::requiredAmount>},
                           {"GetValue", RewardGet<std::string, &R::value>},
                           {"GetName", RewardGet<std::string, &R::name>}});
}

}  // namespace kovo::online_bindings

flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameClanSpecificPackage(flinta::Player* player) {
  namespace ob = kovo::online_bindings;
  // No class in the list has another one of the list as its base, so inheritance puts no demand on
  // their order.
  return BuildNativePackage(
      player, ob::kGameClanPackage,
      {ob::CreateGameClanSpecificConstClass, ob::CreateGameClanListenerClass, ob::CreateGameClanInitParamsClass,
       ob::CreateGameClanModifyParamsClass, ob::CreateGameClanClass, ob::CreateGameClanProfileClass,
       ob::CreateGameClanMemberClass, ob::CreateGameClanJoinRequestClass, ob::CreateGameClanInviteRequestClass,
       ob::CreateGameClanEventClass, ob::CreateGameClanEventRewardClass});
}
