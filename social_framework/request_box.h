#pragma once

// The main player's social requests on the social-graph service: friend connections asked of the
// player or by the player, group invitations and membership approvals. A load reads the received
// and the sent requests; the player's answers and new friend requests collect as pending actions
// until the next save sends them. Game thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
#include "social_framework/loadable.h"
#include "social_framework/object_liveness.h"
#include "social_framework/pending_calls.h"

namespace socialframework {

class RequestBox;
class UserMaravel;

class Request : public LivenessTracked {
 public:
  enum Type : int32_t { CONNECTION_APPROVAL = 0, MEMBERSHIP_APPROVAL = 1, GROUP_INVITATION = 2 };
  enum Status : int32_t { SENT = 0, RECEIVED = 1, TO_SEND = 2 };
  enum Response : int32_t { NONE = 0, ACCEPTED = 1, IGNORED = 2, REJECTED = 3, CANCELLED = 4 };

  Request(const std::string& id, UserMaravel* requester, int32_t type, int32_t status, const std::string& creation,
          RequestBox* box);
  virtual ~Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  bool IsValid() const { return true; }
  const std::string& GetId() const { return m_id; }
  UserMaravel* GetRequester() const { return m_requester; }
  int32_t GetRequestType() const { return m_type; }
  int32_t GetRequestStatus() const { return m_status; }
  int32_t GetResponse() const { return m_response; }
  void SetResponse(int32_t response) { m_response = response; }
  const std::string& GetCreation() const { return m_creation; }

  // Collected on the box until its next save; a request on neither of its lists is left alone.
  void Accept();
  void Reject();
  void Ignore();
  void Cancel();

 private:
  std::string m_id;
  UserMaravel* m_requester;
  int32_t m_type;
  int32_t m_status;
  std::string m_creation;
  RequestBox* m_box;
  int32_t m_response = NONE;
};

class ConnectionRequest : public Request {
 public:
  ConnectionRequest(const std::string& id, UserMaravel* requester, int32_t status, const std::string& creation,
                    RequestBox* box, const std::string& connectionType, UserMaravel* connector)
      : Request(id, requester, CONNECTION_APPROVAL, status, creation, box),
        m_connectionType(connectionType),
        m_connector(connector) {}
  const std::string& GetConnectionType() const { return m_connectionType; }
  UserMaravel* GetConnector() const { return m_connector; }

 private:
  std::string m_connectionType;
  UserMaravel* m_connector;
};

class Group;

// A membership approval or a group invitation, with its group from the framework's group
// registry (found or made there; null without a registry or a group id).
class GroupRequest : public Request {
 public:
  GroupRequest(const std::string& id, UserMaravel* requester, int32_t type, int32_t status,
               const std::string& creation, RequestBox* box, const std::string& groupId);
  const std::string& GetGroupId() const { return m_groupId; }
  // Not owned: the registry keeps its groups until the framework goes.
  Group* GetGroup() const { return m_group; }

 private:
  std::string m_groupId;
  Group* m_group = nullptr;
};

// One request of a received or sent list; null for an unknown type or an item that is not an
// object. The users are found or made in the user manager.
std::unique_ptr<Request> ReadRequest(const Json::Value& item, int32_t status, RequestBox* box);

class RequestBox : public Storable {
 public:
  static constexpr char kSaveFailed[] = "Error saving requests";
  static constexpr char kLoadFailed[] = "Could not load received Requests";

  explicit RequestBox(UserMaravel* owner);
  ~RequestBox() override;

  void SendFriendRequest(UserMaravel* user);
  const std::vector<std::unique_ptr<Request>>& GetReceivedRequests() const { return m_received; }
  const std::vector<std::unique_ptr<Request>>& GetSentRequests() const { return m_sent; }
  const std::vector<Request*>& GetPending() const { return m_pending; }

  // For the requests' actions: queues the request when it is on the list of that status.
  void Act(Request& request, int32_t response);

 protected:
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override;

 private:
  enum CallKind : int32_t { kCallAction, kCallReceived, kCallSent };
  using Calls = PendingCalls<RequestBox>;
  void Answer(Calls::Call& call, int32_t result);
  void AnswerAction(Request* request, int32_t result);
  void ReadList(const ostrum::SocialList& items, int32_t status, std::vector<std::unique_ptr<Request>>& list);
  void FinishSave();
  // Frees the detached requests no pending action needs (the menus' wrappers check liveness).
  void FreeDetached();
  static bool Holds(const std::vector<std::unique_ptr<Request>>& list, const Request* request);

  std::vector<std::unique_ptr<Request>> m_received;
  std::vector<std::unique_ptr<Request>> m_sent;
  std::vector<Request*> m_pending;
  // Requests taken off their lists by a save, a load or an unload, and local friend requests:
  // kept while a pending action or a running save needs them.
  std::vector<std::unique_ptr<Request>> m_detached;
  int32_t m_outstanding = 0;
  bool m_saveFailed = false;
  std::vector<Request*> m_failedActions;
  Calls m_calls;
};

}  // namespace socialframework
