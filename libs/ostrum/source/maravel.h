#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"

// The social service's HTTP layer: connections and imports, requests and account details, groups
// with their fields and members, events with tournaments and awards, walls, feeds and trophies, and
// whole-URL downloads. Every method makes one exchange and returns its status; bodies come from the
// C heap and belong to the caller. A value outside its text table gives -22 and sends nothing.
namespace ostrum {

inline constexpr int32_t kOpAddConnection = 4001;
inline constexpr int32_t kOpRemoveConnection = 4002;
inline constexpr int32_t kOpCheckConnection = 4003;
inline constexpr int32_t kOpImportConnections = 4004;
inline constexpr int32_t kOpImportAccount = 4005;
inline constexpr int32_t kOpGetConnections = 4006;
inline constexpr int32_t kOpGetRequests = 4007;
inline constexpr int32_t kOpGetSentRequests = 4008;
inline constexpr int32_t kOpCancelSentRequest = 4009;
inline constexpr int32_t kOpAcceptRequest = 4010;
inline constexpr int32_t kOpRejectRequest = 4011;
inline constexpr int32_t kOpIgnoreRequest = 4012;
inline constexpr int32_t kOpSetAccountInfo = 4013;
inline constexpr int32_t kOpGetAccountInfo = 4014;
inline constexpr int32_t kOpSetStatusLine = 4015;
inline constexpr int32_t kOpCreateGroup = 4016;
inline constexpr int32_t kOpUpdateGroup = 4017;
inline constexpr int32_t kOpDeleteGroup = 4018;
inline constexpr int32_t kOpGetGroup = 4019;
inline constexpr int32_t kOpListGroups = 4020;
inline constexpr int32_t kOpGetGroupMember = 4021;
// Adding a member and joining share a code, as do removing a member and leaving.
inline constexpr int32_t kOpAddGroupMember = 4022;
inline constexpr int32_t kOpRemoveGroupMember = 4023;
inline constexpr int32_t kOpUpdateGroupMember = 4024;
inline constexpr int32_t kOpGetGroupMembers = 4025;
inline constexpr int32_t kOpCreateEvent = 4026;
inline constexpr int32_t kOpUpdateEvent = 4027;
inline constexpr int32_t kOpDeleteEvent = 4028;
inline constexpr int32_t kOpGetEvent = 4029;
inline constexpr int32_t kOpGetEvents = 4030;
inline constexpr int32_t kOpSearchEvents = 4031;
inline constexpr int32_t kOpSetEventTournament = 4032;
inline constexpr int32_t kOpSetEventAwards = 4033;
inline constexpr int32_t kOpDeleteEventAwards = 4034;
inline constexpr int32_t kOpPostOnWall = 4035;
inline constexpr int32_t kOpGetWall = 4036;
inline constexpr int32_t kOpGetActivityFeed = 4037;
inline constexpr int32_t kOpAwardTrophy = 4038;
inline constexpr int32_t kOpGetTrophies = 4039;
inline constexpr int32_t kOpVoteOnWallActivity = 4040;
inline constexpr int32_t kOpDownloadUrl = 4041;
inline constexpr int32_t kOpSetGroupField = 4042;
inline constexpr int32_t kOpGetGroupField = 4043;
inline constexpr int32_t kOpModifyGroupField = 4044;
inline constexpr int32_t kOpClaimEventAward = 4045;
inline constexpr int32_t kOpClaimParticipantAward = 4046;

inline constexpr int32_t kConnectionItemType = 5;
inline constexpr int32_t kAccountItemType = 6;
inline constexpr int32_t kRequestItemType = 10;
inline constexpr int32_t kEventItemType = 11;
inline constexpr int32_t kGroupItemType = 12;
inline constexpr int32_t kWallItemType = 13;
inline constexpr int32_t kTrophyItemType = 14;
inline constexpr int32_t kAwardItemType = 15;
inline constexpr int32_t kAccountDetailsItemType = 26;
inline constexpr int kSocialIndex = 5;

using SocialParams = std::map<std::string, std::string>;

class Maravel : public BaseServiceManager {
 public:
  enum ConnectionType : int32_t { kFriend = 0, kNeighbor = 1 };
  enum RequestType : int32_t { kConnectionApproval = 0, kMembershipApproval = 1, kGroupInvitation = 2, kAnyRequest = 3 };
  enum Membership : int32_t { kOpen = 0, kOwnerApproved = 1, kPrivate = 2, kMemberApproved = 3 };
  enum GroupType : int32_t { kGroup = 0, kClan = 1 };
  enum FieldOperation : int32_t { kIncrease = 0, kDecrease = 1 };
  enum ObjectType : int32_t { kAccounts = 0, kGroups = 1, kEvents = 2, kGameObjects = 3 };
  enum DeliveryMethod : int32_t { kKesslin = 0, kOnDemand = 1 };

  // The texts sent for the enumerations, indexed by value; constant, shared by every thread.
  static constexpr const char* kConnectionTypeTexts[] = {"friend", "neighbor"};
  static constexpr const char* kRequestTypeTexts[] = {"connection_approval", "membership_approval",
                                                      "group_invitation", ""};
  static constexpr const char* kMembershipTexts[] = {"open", "owner_approved", "private", "member_approved"};
  static constexpr const char* kGroupTypeTexts[] = {"group", "clan"};
  static constexpr const char* kFieldOperationTexts[] = {"inc", "dec"};
  static constexpr const char* kObjectTypeTexts[] = {"accounts", "groups", "events", "game_objects"};
  static constexpr const char* kDeliveryMethodTexts[] = {"kesslin", "on_demand"};

  // Whether a value has a row in its table (a negative one or one past the end has none).
  template <size_t N>
  static constexpr bool InTable(const char* const (&)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N;
  }
  // Another account as the service names it: its type's name, ":" and its user name.
  static std::string TargetCredential(int32_t accountType, const std::string& userName);
  // An "https://" or "http://" URL with a host, and nothing that cannot stand in a URL.
  static bool IsDownloadableUrl(const std::string& url);

  Maravel(const std::string& serviceUrl, const std::string& clientId);
  ~Maravel() override;

  // Connections, imports and downloads.
  int32_t AddConnection(const std::string& token, int32_t connectionType, const std::string& targetCredential,
                        const std::string& requesterCredential, const std::string& requiredApproval,
                        const OstrumRequest* request);
  int32_t RemoveConnection(const std::string& token, int32_t connectionType, const std::string& targetCredential,
                           const OstrumRequest* request);
  int32_t CheckConnection(const std::string& token, int32_t connectionType, const std::string& targetCredential,
                          const OstrumRequest* request);
  int32_t ImportConnections(char** body, int32_t* size, const std::string& token, int32_t connectionType,
                            const std::string& sourceCredential, const std::string& secret,
                            const OstrumRequest* request);
  int32_t ImportAccount(char** body, int32_t* size, const std::string& token, const std::string& sourceCredential,
                        const std::string& secret, const std::string& importType, const OstrumRequest* request);
  int32_t GetConnections(char** body, int32_t* size, const std::string& token, int32_t connectionType, uint32_t limit,
                         uint32_t offset, const std::string& game, bool online, uint32_t secondsSinceLastLogin,
                         const OstrumRequest* request);
  int32_t DownloadUrl(const std::string& url, char** body, int32_t* size, const OstrumRequest* request);

  // Requests and the account.
  int32_t GetRequests(char** body, int32_t* size, const std::string& token, int32_t requestType, uint32_t limit,
                      uint32_t offset, const std::string& status, const OstrumRequest* request);
  int32_t GetSentRequests(char** body, int32_t* size, const std::string& token, int32_t requestType, uint32_t limit,
                          uint32_t offset, const OstrumRequest* request);
  int32_t CancelSentRequest(const std::string& token, const std::string& requestId, const OstrumRequest* request);
  int32_t AcceptRequest(const std::string& token, const std::string& requestId, const OstrumRequest* request);
  int32_t RejectRequest(const std::string& token, const std::string& requestId, const OstrumRequest* request);
  int32_t IgnoreRequest(const std::string& token, const std::string& requestId, const OstrumRequest* request);
  int32_t SetAccountInfo(const std::string& token, const std::string& userName, const std::string& language,
                         const std::string& country, const OstrumRequest* request);
  int32_t GetAccountInfo(char** body, int32_t* size, const std::string& token, const std::string& credential,
                         const OstrumRequest* request);
  int32_t SetStatusLine(const std::string& token, const std::string& statusLine, const OstrumRequest* request);

  // Groups and their fields.
  int32_t CreateGroup(char** body, int32_t* size, const std::string& token, int32_t groupType, const std::string& name,
                      const std::string& category, const std::string& description, uint32_t memberLimit,
                      const std::string& groupId, int32_t membership, const SocialParams* extra,
                      const OstrumRequest* request);
  int32_t UpdateGroup(char** body, int32_t* size, const std::string& token, const std::string& name,
                      const std::string& category, const std::string& description, uint32_t memberLimit,
                      const std::string& groupId, int32_t membership, const SocialParams* extra,
                      const OstrumRequest* request);
  int32_t DeleteGroup(const std::string& token, const std::string& groupId, const OstrumRequest* request);
  int32_t GetGroup(char** body, int32_t* size, const std::string& token, const std::string& groupId,
                   const OstrumRequest* request);
  int32_t ListGroups(char** body, int32_t* size, const std::string& token, const std::string& category, uint32_t limit,
                     uint32_t offset, const OstrumRequest* request);
  int32_t SetGroupField(std::string& answer, const std::string& token, const std::string& groupId,
                        const std::string& field, const std::string& value, const OstrumRequest* request);
  int32_t GetGroupField(std::string& answer, const std::string& token, const std::string& groupId,
                        const std::string& field, const OstrumRequest* request);
  int32_t ModifyGroupField(std::string& answer, const std::string& token, const std::string& groupId,
                           const std::string& field, const std::string& value, int32_t operation,
                           const OstrumRequest* request);

  // Members.
  int32_t GetGroupMember(char** body, int32_t* size, const std::string& token, const std::string& groupId,
                         const std::string& credential, const OstrumRequest* request);
  int32_t AddGroupMember(const std::string& token, const std::string& groupId, const std::string& credential,
                         const OstrumRequest* request);
  int32_t RemoveGroupMember(const std::string& token, const std::string& groupId, const std::string& credential,
                            const OstrumRequest* request);
  int32_t UpdateGroupMember(const std::string& token, const std::string& groupId, const std::string& credential,
                            const SocialParams* attributes, const OstrumRequest* request);
  int32_t GetGroupMembers(char** body, int32_t* size, const std::string& token, const std::string& groupId,
                          uint32_t limit, uint32_t offset, const OstrumRequest* request);

  // Events, tournaments and awards.
  int32_t CreateEvent(std::string& answer, const std::string& token, const std::string& name,
                      const std::string& description, const std::string& category, const std::string& startDate,
                      const std::string& endDate, const std::string& groupId, const std::string& tournament,
                      const SocialParams* extra, const OstrumRequest* request);
  int32_t UpdateEvent(std::string& answer, const std::string& token, const std::string& eventId,
                      const std::string& name, const std::string& description, const std::string& category,
                      const std::string& startDate, const std::string& endDate, const std::string& groupId,
                      const std::string& tournament, const SocialParams* extra, const OstrumRequest* request);
  int32_t DeleteEvent(const std::string& token, const std::string& eventId, const OstrumRequest* request);
  int32_t GetEvent(char** body, int32_t* size, const std::string& token, const std::string& eventId,
                   const OstrumRequest* request);
  int32_t GetEvents(std::string& answer, const std::string& token, const std::string& eventIds,
                    const OstrumRequest* request);
  int32_t SearchEvents(char** body, int32_t* size, const std::string& token, const std::string& category,
                       const std::string& status, const std::string& keywords, uint32_t limit, uint32_t offset,
                       const OstrumRequest* request);
  int32_t SetEventTournament(std::string& answer, const std::string& token, const std::string& eventId,
                             const std::string& type, const std::string& leaderboard, int32_t delivery,
                             const OstrumRequest* request);
  int32_t SetEventAwards(const std::string& token, const std::string& eventId, uint32_t startRank, uint32_t endRank,
                         const std::string& gifts, const std::string& percentile, const OstrumRequest* request);
  int32_t DeleteEventAwards(const std::string& token, const std::string& eventId, uint32_t startRank,
                            const OstrumRequest* request);
  int32_t ClaimEventAward(std::string& answer, const std::string& token, const std::string& eventId,
                          const OstrumRequest* request);
  int32_t ClaimParticipantAward(std::string& answer, const std::string& token, const std::string& eventId,
                                const std::string& participantId, const OstrumRequest* request);

  // Walls, feeds and trophies.
  int32_t PostOnWall(int32_t objectType, const std::string& objectId, const std::string& token,
                     const std::string& text, const std::string& language, const OstrumRequest* request);
  int32_t GetWall(char** body, int32_t* size, int32_t objectType, const std::string& objectId,
                  const std::string& token, const std::string& sortType, const std::string& language,
                  const OstrumRequest* request);
  int32_t VoteOnWallActivity(int32_t objectType, const std::string& objectId, const std::string& token,
                             const std::string& activityId, const std::string& activityType,
                             const OstrumRequest* request);
  int32_t GetActivityFeed(char** body, int32_t* size, const std::string& credential, const std::string& token,
                          const std::string& sortType, const std::string& language, int32_t connectionType,
                          const OstrumRequest* request);
  int32_t AwardTrophy(const std::string& credential, const std::string& token, const std::string& trophyId,
                      const OstrumRequest* request);
  int32_t GetTrophies(char** body, int32_t* size, const std::string& credential, const std::string& token,
                      const std::string& game, const OstrumRequest* request);

  // The parameter text of a group's creation (shared with the benchmark).
  static std::string GroupParameters(const std::string& token, const std::string& name, const std::string& category,
                                     const std::string& description, uint32_t memberLimit, const std::string& groupId,
                                     int32_t membership, const int32_t* groupType, const SocialParams* extra);
  // Each entry as "&", then its name, "=" and the encoded value; an empty value leaves the "&" alone.
  static void AppendExtraParameters(std::string& query, const SocialParams* extra);
};

}  // namespace ostrum
