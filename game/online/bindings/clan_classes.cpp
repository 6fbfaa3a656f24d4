#include "game/online/bindings/clan_classes.h"

#include "game/online/bindings/binding_helpers.h"
#include "game/online/bindings/native_object.h"
#include "game/online/online_packages.h"

namespace kovo::online_bindings {
namespace {

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

// No operation gives a listener object anything to wrap: the class is there for its constants.
const NativeKind kListenerKind{"GameClanListener", nullptr, nullptr};

flinta::ASObject* NewListenerObject(flinta::Player* player) { return new NativeObject(player, &kListenerKind); }

void ListenerIsValid(const flinta::FunctionCall& call) {
  NativeObject* native = ThisNative(call, &kListenerKind);
  call.result->setBool(native != nullptr && native->IsValid());
}

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreateGameClanSpecificConstClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameClanSpecificConst", nullptr, NewPlainObject, {}, {});
}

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

}  // namespace kovo::online_bindings

flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameClanSpecificPackage(flinta::Player* player) {
  namespace ob = kovo::online_bindings;
  return ob::BuildPackage(player, ob::kGameClanPackage,
                          {ob::CreateGameClanSpecificConstClass, ob::CreateGameClanListenerClass});
}
