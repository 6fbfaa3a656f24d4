#pragma once

// The clan classes of the menus. "Online.MA2" has the clan manager's: ClanManager, ClanInitParams,
// ClanModifyParams, Clan, ClanProfile, ClanMember, ClanInviteInitParams, ClanInvite with its
// ClanJoinRequest and ClanInviteRequest, and the weekly event's ClanEvent, ClanGift, ClanAward,
// ClanLeaderboard and ClanTournament. "Online.GameClanSpecific" has the game's: GameClanSpecificConst
// (nothing), GameClanListener (the event codes every "CallBackClan" call carries), and the game's
// records over their "Online.MA2" classes with the clan picture: GameClanInitParams,
// GameClanModifyParams, GameClan, GameClanProfile, GameClanMember, GameClanJoinRequest and
// GameClanInviteRequest, GameClanEvent and GameClanEventReward (one reward bracket).

#include <cstdint>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
class FunctionCall;
}  // namespace flinta

namespace kovo::online {
class Clan;
class ClanEvent;
class ClanInvite;
class ClanJoinRequest;
class ClanManager;
class ClanMember;
}  // namespace kovo::online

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

// The levels of the "Online.MA2" clan classes.
extern const NativeKind kClanManagerKind;
extern const NativeKind kClanKind;
extern const NativeKind kClanInitParamsKind;
extern const NativeKind kClanModifyParamsKind;
extern const NativeKind kClanProfileKind;
extern const NativeKind kClanMemberKind;
extern const NativeKind kClanInviteInitParamsKind;
extern const NativeKind kClanInviteKind;
extern const NativeKind kClanJoinRequestKind;
extern const NativeKind kClanInviteRequestKind;
extern const NativeKind kClanEventKind;

// The pointers of each level of a record's "Online.MA2" class, base-most first.
std::vector<void*> ClanRecordLevels(online::Clan* clan);
std::vector<void*> ClanRecordLevels(online::ClanMember* member);
std::vector<void*> ClanRecordLevels(online::ClanEvent* event);
std::vector<void*> ClanRecordLevels(online::ClanJoinRequest* request);
std::vector<void*> ClanRecordLevels(online::ClanInvite* invite);

// A new "ClanManager" object borrowing the manager (wrapping nothing without one).
void SetClanManagerResult(const flinta::FunctionCall& call, online::ClanManager* manager);

flinta::smart_ptr<flinta::ASClass> CreateClanManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanInitParamsClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanModifyParamsClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanProfileClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanMemberClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanInviteInitParamsClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanEventClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanGiftClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanAwardClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanLeaderboardClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateClanTournamentClass(flinta::Player* player);
// Adds "Online.MA2"'s clan classes in their order, the two request classes over ClanInvite.
void AddMA2ClanClasses(flinta::Player* player, flinta::ASPackage* package);

flinta::smart_ptr<flinta::ASClass> CreateGameClanSpecificConstClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanListenerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanInitParamsClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanModifyParamsClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanProfileClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanMemberClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanJoinRequestClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanInviteRequestClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanEventClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameClanEventRewardClass(flinta::Player* player);

}  // namespace kovo::online_bindings
