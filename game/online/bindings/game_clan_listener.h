#pragma once

// The game's listener of the clan manager: each outcome becomes one call of "CallBackClan" on the
// root of the main menu movie (an event code of GameClanListener's and an object or an array of
// the manager's records), and the clan actions that matter go to tracking as "Gang Interaction".
// An outcome that arrives while the main menu is not the top state is lost for the menus.

#include <cstdint>
#include <functional>

#include "game/online/clan_listener.h"
#include "libs/flinta/as_value.h"

namespace flinta {
class Player;
class Vistelle;
}  // namespace flinta

namespace kovo::online_bindings {

class GameClanListener : public online::ClanListener {
 public:
  // Clan actions of "Gang Interaction".
  static constexpr int32_t kTrackJoined = 159922;
  static constexpr int32_t kTrackLeft = 159923;
  static constexpr int32_t kTrackLeftAsLast = 159924;
  static constexpr int32_t kTrackKicked = 159925;
  static constexpr int32_t kTrackKickedOut = 159926;
  static constexpr int32_t kTrackCreated = 159927;
  static constexpr int32_t kTrackPromoted = 159985;
  static constexpr int32_t kTrackDemoted = 159986;
  static constexpr int32_t kTrackModified = 159987;
  static constexpr int32_t kTrackOwnPromoted = 164573;
  static constexpr int32_t kTrackOwnDemoted = 164574;

  struct Links {
    // The main menu's movie when the main menu is the top game state and has it; else null.
    std::function<flinta::Vistelle*()> mainMenuMovie;
    // "Gang Interaction" for the clan, without cash or coins; null: the tracking manager's.
    std::function<void(int32_t action, const online::Clan& clan)> trackClanAction;
  };

  explicit GameClanListener(Links links);

  void OnServerError() override;
  void OnClanCreated() override;
  void OnClanLoaded() override;
  void OnAlreadyHaveClan() override;
  void OnAlreadyCreatingClan() override;
  void OnClanNameInUse() override;
  void OnClanList(const online::ClanList& clans) override;
  void OnJoinRequestSent(online::ClanJoinRequest* request) override;
  void OnJoinRequestFailed() override;
  void OnAcceptJoinResult(bool success) override;
  void OnRejectJoinResult(bool success) override;
  void OnCancelJoinResult(bool success) override;
  void OnJoinRequestList(const online::ClanJoinRequestList& requests) override;
  void OnNewRequest() override;
  void OnInviteSent(online::ClanInvite* invite) override;
  void OnInviteFailed() override;
  void OnAcceptInviteResult(bool success) override;
  void OnRejectInviteResult(bool success) override;
  void OnCancelInviteResult(bool success) override;
  void OnInviteList(const online::ClanInviteList& invites) override;
  void OnMemberAdded(online::ClanMember* member) override;
  void OnMemberRemoved(online::ClanMember* member) override;
  void OnClanLeft(bool alone, online::Clan* clan) override;
  void OnLeaveClan(bool success) override;
  void OnKickUser(bool success) override;
  void OnKickedFromClan(bool dropped) override;
  void OnPromoteElite(bool success) override;
  void OnDemoteElite(bool success) override;
  void OnMemberPromoted(online::ClanMember* member) override;
  void OnMemberDemoted(online::ClanMember* member) override;
  void OnNewOwner(online::ClanMember* member) override;
  void OnWeeklyEvent() override;
  void OnPublishWeeklyScore(bool success) override;
  void OnMembership(bool member) override;
  void OnClanModified(bool answered, bool applied) override;
  void OnAlreadyModifyingClan() override;
  void OnNewJoinRequest() override;
  void OnInviteCancelledByClan() override;
  void OnJoinRequestRejectedByClan() override;
  void OnNewInvite() override;
  void OnJoinRequestCancelledByUser() override;
  void OnInviteRejectedByUser() override;
  void OnJoinedClan() override;

 private:
  // Builds the payload for the movie's player into the value; false: nothing is delivered.
  using Payload = std::function<bool(flinta::Player* player, flinta::ASValue* payload)>;
  // The delivery rule: the main menu on top with its movie, the payload built, the tracking that
  // waits for the checks, then "CallBackClan".
  void Deliver(int32_t code, const Payload& payload, int32_t trackAction = 0);
  // An object with the flags (and the text) of a result.
  void DeliverResult(int32_t code, bool success, const char* message, int32_t trackAction = 0);
  void DeliverFlag(int32_t code, bool success, int32_t trackAction = 0);
  void DeliverEmpty(int32_t code);
  void DeliverMember(int32_t code, online::ClanMember* member, int32_t trackAction = 0);
  // For the clan, or the player's clan when none is given; nothing without one.
  void Track(int32_t action, const online::Clan* clan = nullptr);

  Links links_;
};

}  // namespace kovo::online_bindings
