/*
 * Declares the facade through which callers reach the Maravel social service. Nearly every
 * operation has two overloads: one reads its values from an OstrumRequest and stores the result
 * there, the other takes plain arguments and hands answers back through pointers. The steps common
 * to each kind sit in two private templates, RunForm and RunExplicit, so an operation mainly adds
 * its code, its scope and the callables that fill or send its values. ServiceFacade works through
 * the overrides: MakeService supplies the service object, while RunQueuedCall and RunRequest carry
 * out work handed over as a stored call or as a request.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/maravel.h"

// The public social API: connections and imports, requests and account details, groups with their
// fields and members, events with tournaments and awards, walls, feeds, votes and trophies, and
// whole-URL downloads. Each operation runs at once or queued on the social worker; explicit forms
// take the calling account's type first and append answers to the caller's list, which (with any
// text, map or buffer handed over) must live until a queued call's callback has run. A value
// outside its text table is refused with -22 before anything is queued or sent.
namespace ostrum {

using SocialList = std::vector<BaseJsonServiceResponse>;

// The request-object overloads bind a non-const reference, so they need a named OstrumRequest and
// cannot take a temporary. No parameter has a default, so even an immediate call must pass a
// callback and user data. async is a bool here, so a stray 2 converts to true and queues the call,
// whereas Ostrum_Pellis queues only on exactly 1.
class Ostrum_Maravel : public ServiceFacade {
 public:
  Ostrum_Maravel();

  // Connections, imports and downloads.
  int32_t AddConnection(OstrumRequest& request);
  // accountType is the caller's own account, while targetAccountType and targetUserName together
  // name the other side. Three integers stand in a row, so a swapped pair compiles without
  // complaint and only a table check can catch it.
  int32_t AddConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                        const std::string& targetUserName, const std::string& requesterCredential,
                        const std::string& requiredApproval, bool async, Callback callback, void* userData);
  int32_t RemoveConnection(OstrumRequest& request);
  int32_t RemoveConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                           const std::string& targetUserName, bool async, Callback callback, void* userData);
  int32_t CheckConnection(OstrumRequest& request);
  int32_t CheckConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                          const std::string& targetUserName, bool async, Callback callback, void* userData);
  int32_t ImportConnections(OstrumRequest& request);
  // The result list is the second argument here but the third in GetConnections, after the
  // connection type. The source account type, user name and secret belong together and are
  // separate from the calling account in accountType.
  int32_t ImportConnections(int32_t accountType, SocialList* out, int32_t connectionType, int32_t sourceAccountType,
                            const std::string& sourceUserName, const std::string& secret, bool async,
                            Callback callback, void* userData);
  int32_t ImportAccount(OstrumRequest& request);
  int32_t ImportAccount(int32_t accountType, SocialList* out, int32_t sourceAccountType,
                        const std::string& sourceUserName, const std::string& secret, const std::string& importType,
                        bool async, Callback callback, void* userData);
  int32_t GetConnections(OstrumRequest& request);
  // limit, offset and secondsSinceLastLogin are unsigned, so a negative int converts silently
  // instead of being refused: -1 arrives as 4294967295.
  int32_t GetConnections(int32_t accountType, int32_t connectionType, SocialList* out, uint32_t limit, uint32_t offset,
                         const std::string& game, bool online, uint32_t secondsSinceLastLogin, bool async,
                         Callback callback, void* userData);
  // Only an "https://" or "http://" URL with a host is fetched (-22 otherwise); no token is sent.
  int32_t DownloadUrl(OstrumRequest& request);
  int32_t DownloadUrl(const std::string& url, char** buffer, int32_t* length, bool async, Callback callback,
                      void* userData);

  // Requests and the account.
  int32_t GetRequests(OstrumRequest& request);
  // status is an additional text argument that GetSentRequests does not have; otherwise the two
  // calls take the same values in the same order.
  int32_t GetRequests(int32_t accountType, SocialList* out, int32_t requestType, uint32_t limit, uint32_t offset,
                      const std::string& status, bool async, Callback callback, void* userData);
  int32_t GetSentRequests(OstrumRequest& request);
  int32_t GetSentRequests(int32_t accountType, SocialList* out, int32_t requestType, uint32_t limit, uint32_t offset,
                          bool async, Callback callback, void* userData);
  int32_t CancelSentRequest(OstrumRequest& request);
  // Cancelling, accepting, rejecting and ignoring share one signature and return nothing but a
  // code. The method name alone selects the action, so the compiler cannot catch the wrong one
  // being called.
  int32_t CancelSentRequest(int32_t accountType, const std::string& requestId, bool async, Callback callback,
                            void* userData);
  int32_t AcceptRequest(OstrumRequest& request);
  int32_t AcceptRequest(int32_t accountType, const std::string& requestId, bool async, Callback callback,
                        void* userData);
  int32_t RejectRequest(OstrumRequest& request);
  int32_t RejectRequest(int32_t accountType, const std::string& requestId, bool async, Callback callback,
                        void* userData);
  int32_t IgnoreRequest(OstrumRequest& request);
  int32_t IgnoreRequest(int32_t accountType, const std::string& requestId, bool async, Callback callback,
                        void* userData);
  int32_t SetAccountInfo(OstrumRequest& request);
  // User name, language and country are three strings in a row, so exchanging two of them still
  // compiles. Keep this order when adding a call.
  int32_t SetAccountInfo(int32_t accountType, const std::string& userName, const std::string& language,
                         const std::string& country, bool async, Callback callback, void* userData);
  int32_t GetAccountInfo(OstrumRequest& request);
  // The list stands between the two account types: the first is the account that asks, the second,
  // with targetUserName, the account asked about.
  int32_t GetAccountInfo(int32_t accountType, SocialList* out, int32_t targetAccountType,
                         const std::string& targetUserName, bool async, Callback callback, void* userData);
  int32_t SetStatusLine(OstrumRequest& request);
  int32_t SetStatusLine(int32_t accountType, const std::string& statusLine, bool async, Callback callback,
                        void* userData);

  // Groups and their fields.
  int32_t CreateGroup(OstrumRequest& request);
  // groupType can be given only on creation, as the explicit UpdateGroup has no such argument.
  // extra is a pointer to const, so the call can read the caller's map but not alter it through
  // this parameter.
  int32_t CreateGroup(int32_t accountType, SocialList* out, int32_t groupType, const std::string& name,
                      const std::string& category, const std::string& description, uint32_t memberLimit,
                      const std::string& groupId, int32_t membership, const SocialParams* extra, bool async,
                      Callback callback, void* userData);
  int32_t UpdateGroup(OstrumRequest& request);
  // The group to change is named by groupId, which comes after the new texts and the member limit
  // rather than first, as it does in DeleteGroup. Passing it early puts the id into the name and
  // still compiles.
  int32_t UpdateGroup(int32_t accountType, SocialList* out, const std::string& name, const std::string& category,
                      const std::string& description, uint32_t memberLimit, const std::string& groupId,
                      int32_t membership, const SocialParams* extra, bool async, Callback callback, void* userData);
  int32_t DeleteGroup(OstrumRequest& request);
  int32_t DeleteGroup(int32_t accountType, const std::string& groupId, bool async, Callback callback, void* userData);
  int32_t GetGroup(OstrumRequest& request);
  int32_t GetGroup(int32_t accountType, SocialList* out, const std::string& groupId, bool async, Callback callback,
                   void* userData);
  int32_t ListGroups(OstrumRequest& request);
  int32_t ListGroups(int32_t accountType, SocialList* out, const std::string& category, uint32_t limit,
                     uint32_t offset, bool async, Callback callback, void* userData);
  int32_t SetGroupField(OstrumRequest& request);
  int32_t SetGroupField(int32_t accountType, SocialList* out, const std::string& groupId, const std::string& field,
                        const std::string& value, bool async, Callback callback, void* userData);
  int32_t GetGroupField(OstrumRequest& request);
  // The one group operation that answers with a single string instead of a list of responses, so
  // its output pointer has a different type from that of SetGroupField and ModifyGroupField.
  int32_t GetGroupField(int32_t accountType, std::string* answer, const std::string& groupId, const std::string& field,
                        bool async, Callback callback, void* userData);
  int32_t ModifyGroupField(OstrumRequest& request);
  // operation is a number chosen from a text table, so an unknown one is refused with -22 before
  // the field is touched. It precedes the group id, field and value, which are otherwise ordered
  // as in SetGroupField.
  int32_t ModifyGroupField(int32_t accountType, SocialList* out, int32_t operation, const std::string& groupId,
                           const std::string& field, const std::string& value, bool async, Callback callback,
                           void* userData);

  // Members. A queued call runs the variant that was called (joining or adding, leaving or
  // removing), whatever it carries.
  int32_t GetGroupMember(OstrumRequest& request);
  int32_t GetGroupMember(int32_t accountType, SocialList* out, const std::string& groupId, int32_t targetAccountType,
                         const std::string& targetUserName, bool async, Callback callback, void* userData);
  int32_t AddGroupMember(OstrumRequest& request);
  // Adding names another account through targetAccountType and targetUserName; JoinGroup has
  // neither, since the calling account is itself the new member. RemoveGroupMember and LeaveGroup
  // are split in the same way.
  int32_t AddGroupMember(int32_t accountType, const std::string& groupId, int32_t targetAccountType,
                         const std::string& targetUserName, bool async, Callback callback, void* userData);
  int32_t JoinGroup(OstrumRequest& request);
  int32_t JoinGroup(int32_t accountType, const std::string& groupId, bool async, Callback callback, void* userData);
  int32_t RemoveGroupMember(OstrumRequest& request);
  int32_t RemoveGroupMember(int32_t accountType, const std::string& groupId, int32_t targetAccountType,
                            const std::string& targetUserName, bool async, Callback callback, void* userData);
  int32_t LeaveGroup(OstrumRequest& request);
  int32_t LeaveGroup(int32_t accountType, const std::string& groupId, bool async, Callback callback, void* userData);
  int32_t UpdateGroupMember(OstrumRequest& request);
  // The argument order departs from the other member calls: the group id and the attribute map
  // come first, then the calling account's type, then the target's. The two account types are
  // adjacent integers, so take care not to exchange them.
  int32_t UpdateGroupMember(const std::string& groupId, const SocialParams* attributes, int32_t accountType,
                            int32_t targetAccountType, const std::string& targetUserName, bool async,
                            Callback callback, void* userData);
  int32_t GetGroupMembers(OstrumRequest& request);
  int32_t GetGroupMembers(int32_t accountType, SocialList* out, const std::string& groupId, uint32_t limit,
                          uint32_t offset, bool async, Callback callback, void* userData);

  // Events, tournaments and awards.
  int32_t CreateEvent(OstrumRequest& request);
  // Seven strings follow the list, and both dates are plain text, so the types give no protection
  // against a wrong order or a wrong date form.
  int32_t CreateEvent(int32_t accountType, SocialList* out, const std::string& name, const std::string& description,
                      const std::string& category, const std::string& startDate, const std::string& endDate,
                      const std::string& groupId, const std::string& tournament, const SocialParams* extra,
                      bool async, Callback callback, void* userData);
  int32_t UpdateEvent(OstrumRequest& request);
  // Takes the same values as CreateEvent in the same order, with the event id put in front of the
  // name. That makes eight strings instead of seven, so an argument list copied from CreateEvent
  // fails to compile until the id is added.
  int32_t UpdateEvent(int32_t accountType, SocialList* out, const std::string& eventId, const std::string& name,
                      const std::string& description, const std::string& category, const std::string& startDate,
                      const std::string& endDate, const std::string& groupId, const std::string& tournament,
                      const SocialParams* extra, bool async, Callback callback, void* userData);
  int32_t DeleteEvent(OstrumRequest& request);
  int32_t DeleteEvent(int32_t accountType, const std::string& eventId, bool async, Callback callback, void* userData);
  int32_t GetEvent(OstrumRequest& request);
  int32_t GetEvent(int32_t accountType, SocialList* out, const std::string& eventId, bool async, Callback callback,
                   void* userData);
  // Only a request-object form exists for this operation; callers who want plain arguments have
  // SearchEvents.
  int32_t GetEvents(OstrumRequest& request);
  int32_t SearchEvents(OstrumRequest& request);
  int32_t SearchEvents(int32_t accountType, SocialList* out, const std::string& category, const std::string& status,
                       const std::string& keywords, uint32_t limit, uint32_t offset, bool async, Callback callback,
                       void* userData);
  int32_t SetEventTournament(OstrumRequest& request);
  int32_t SetEventTournament(int32_t accountType, SocialList* out, const std::string& eventId, const std::string& type,
                             const std::string& leaderboard, int32_t delivery, bool async, Callback callback,
                             void* userData);
  int32_t SetEventAwards(OstrumRequest& request);
  // startRank and endRank describe the span of ranks that gets the gifts, in that order; both are
  // unsigned.
  int32_t SetEventAwards(int32_t accountType, const std::string& eventId, uint32_t startRank, uint32_t endRank,
                         const std::string& gifts, const std::string& percentile, bool async, Callback callback,
                         void* userData);
  int32_t DeleteEventAwards(OstrumRequest& request);
  // Only the first rank is passed, so an award set for ranks 1 to 10 is named here by 1, with no
  // place for the 10.
  int32_t DeleteEventAwards(int32_t accountType, const std::string& eventId, uint32_t startRank, bool async,
                            Callback callback, void* userData);
  int32_t ClaimEventAward(OstrumRequest& request);
  int32_t ClaimEventAward(int32_t accountType, SocialList* out, const std::string& eventId, bool async,
                          Callback callback, void* userData);
  int32_t ClaimParticipantAward(OstrumRequest& request);
  // Differs from ClaimEventAward by the participant id, which follows the event id; both are
  // strings and can be swapped unnoticed.
  int32_t ClaimParticipantAward(int32_t accountType, SocialList* out, const std::string& eventId,
                                const std::string& participantId, bool async, Callback callback, void* userData);

  // Walls, feeds and trophies.
  int32_t PostOnWall(OstrumRequest& request);
  // objectType and objectId together say whose wall is meant, here as in GetWall and
  // VoteOnWallActivity. The type must be in its text table, or the post is refused with -22.
  int32_t PostOnWall(int32_t accountType, int32_t objectType, const std::string& objectId, const std::string& text,
                     const std::string& language, bool async, Callback callback, void* userData);
  int32_t GetWall(OstrumRequest& request);
  int32_t GetWall(int32_t accountType, SocialList* out, int32_t objectType, const std::string& objectId,
                  const std::string& sortType, const std::string& language, bool async, Callback callback,
                  void* userData);
  int32_t VoteOnWallActivity(OstrumRequest& request);
  int32_t VoteOnWallActivity(int32_t accountType, int32_t objectType, const std::string& objectId,
                             const std::string& activityId, const std::string& activityType, bool async,
                             Callback callback, void* userData);
  int32_t GetActivityFeed(OstrumRequest& request);
  // Besides the calling account this takes a connection type and a target account. Language comes
  // before sort type here, the reverse of GetWall, and both are strings.
  int32_t GetActivityFeed(int32_t accountType, SocialList* out, int32_t connectionType, int32_t targetAccountType,
                          const std::string& targetUserName, const std::string& language, const std::string& sortType,
                          bool async, Callback callback, void* userData);
  int32_t AwardTrophy(OstrumRequest& request);
  int32_t AwardTrophy(int32_t accountType, const std::string& trophyId, bool async, Callback callback, void* userData);
  int32_t GetTrophies(OstrumRequest& request);
  int32_t GetTrophies(int32_t accountType, SocialList* out, int32_t targetAccountType,
                      const std::string& targetUserName, const std::string& game, bool async, Callback callback,
                      void* userData);

  // Receives a call stored by an explicit form, with its values and output addresses. An operation
  // that can be queued has to be covered here as well, or its stored call has nothing to carry it
  // out.
  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  // The counterpart for work held in an OstrumRequest, whose values and result live in the request
  // itself.
  int32_t RunRequest(OstrumRequest& request) override;

 protected:
  // Hands back a newly allocated Maravel on every call and keeps no pointer to it, so ownership
  // passes to the caller.
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Maravel(url, clientId);
  }

 private:
  // A request-object form: client check, validation, the table check, queueing; then the token
  // step for the scope and the exchange, whose result is stored in the request.
  template <class Exchange>
  int32_t RunForm(OstrumRequest& request, int32_t operationCode, const char* scope, std::initializer_list<facade::Param> params,
                  bool valuesInTables, Exchange exchange);
  // An explicit form: client, login and table checks; then queued with the values the filler
  // stores, or authorized for the scope and exchanged at once.
  template <class Fill, class Exchange>
  int32_t RunExplicit(int32_t operationCode, const char* scope, int32_t accountType, bool valuesInTables, bool async,
                      Callback callback, void* userData, Fill fill, Exchange exchange);
};

}  // namespace ostrum
