#pragma once

// "Online.GameClanSpecific": the game's clan classes for the menus. GameClanSpecificConst holds
// nothing; GameClanListener holds the event codes that every "CallBackClan" call carries. The
// package's record classes (GameClan, GameClanMember, the two request classes, the event and its
// reward brackets, the parameter and profile classes) derive from the clan classes of
// "Online.MA2", which are not built yet: until then the package has its first two classes only.

#include <cstdint>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kGameClanPackage = "Online.GameClanSpecific";

// The codes of "CallBackClan", as the menus compare them.
enum GameClanCode : int32_t {
  kServerError = -1,
  kClan = 0,
  kListClan = 1,
  kJoinClanOk = 2,
  kJoinClanFail = 3,
  kJoinAcceptResponse = 4,
  kJoinRejectResponse = 5,
  kJoinCancelResponse = 6,
  kJoinList = 7,
  kInviteClanOk = 8,
  kInviteClanFail = 9,
  kInviteAcceptResponse = 10,
  kInviteRejectResponse = 11,
  kInviteCancelResponse = 12,
  kInviteList = 13,
  kAddMember = 14,
  kDelMember = 15,
  kLeaveClan = 16,
  kKickUser = 17,
  kKickedFromClan = 18,
  kPromoteElite = 19,
  kDemoteElite = 20,
  kPromoteEliteNotify = 21,
  kDemoteEliteNotify = 22,
  kNewOwnerNotify = 23,
  kPublishWeeklyScore = 24,
  kNewWeeklyEvent = 25,
  kMembershipNotify = 26,
  kNewRequest = 27,
  kClanModify = 28,
  kNewJoin = 29,
  kJoinCanceled = 30,
  kJoinRejected = 31,
  kNewInvite = 32,
  kInviteCanceled = 33,
  kInviteRejected = 34,
  kClanNameInUse = 35,
};

flinta::smart_ptr<flinta::ASClass> CreateGameClanSpecificConstClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanListenerClass(flinta::Player* player);

}  // namespace kovo::online_bindings
