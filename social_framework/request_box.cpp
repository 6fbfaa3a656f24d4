/*
 * Sends the player's answers and friend requests when the box is saved, one service call each, and
 * reads the received and then the sent requests when it is loaded. Every call goes through one
 * PendingCalls member and comes back to Answer, where the call's kind separates action results
 * from list results. Pending actions are raw pointers, so request objects move between the two
 * lists and a detached list, which owns them until neither a pending action nor a running save
 * needs them. A save counts its open calls and reports one result when the count reaches zero.
 */
#include "social_framework/request_box.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "social_framework/framework.h"
#include "social_framework/group.h"
#include "social_framework/json_fields.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

namespace {

// A load answered with this code ends as UNLOADED, not as LOAD_ERROR.
constexpr int32_t kCancelled = 606;
// This code and the next count as success for an action, just as 0 does, so such an action is not
// queued again.
constexpr int32_t kAccepted = 202;
constexpr int32_t kAlreadyThere = 409;
constexpr int32_t kAnyRequestType = 3;

// Without a user manager or a player the anonymous type is used, so callers need no null check.
int32_t PlayerAccountType() {
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  return player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
}

// Looks up the user by the credential inside the named object, for example
// item["requester"]["credential"]. Null without a user manager or a credential, so a request can
// have a null requester or connector.
UserMaravel* UserOf(const Json::Value& item, const char* object) {
  std::string credential;
  UserManager* users = UserManager::GetInstance();
  if (users == nullptr || !ReadNestedString(item, object, "credential", credential)) return nullptr;
  return users->GetUserMaravel(credential);
}

}  // namespace

Request::Request(const std::string& id, UserMaravel* requester, int32_t type, int32_t status,
                 const std::string& creation, RequestBox* box)
    : m_id(id), m_requester(requester), m_type(type), m_status(status), m_creation(creation), m_box(box) {}

// Sends nothing by itself: the box notes the answer and its next save makes the call. The three
// methods below work the same way, and a request without a box ignores them all.
void Request::Accept() {
  if (m_box != nullptr) m_box->Act(*this, ACCEPTED);
}
void Request::Reject() {
  if (m_box != nullptr) m_box->Act(*this, REJECTED);
}
void Request::Ignore() {
  if (m_box != nullptr) m_box->Act(*this, IGNORED);
}
void Request::Cancel() {
  if (m_box != nullptr) m_box->Act(*this, CANCELLED);
}

GroupRequest::GroupRequest(const std::string& id, UserMaravel* requester, int32_t type, int32_t status,
                           const std::string& creation, RequestBox* box, const std::string& groupId)
    : Request(id, requester, type, status, creation, box), m_groupId(groupId) {
  GroupRegistry* registry = GroupRegistry::GetInstance();
  if (registry != nullptr && !groupId.empty()) m_group = registry->FindOrMake(groupId);
}

std::unique_ptr<Request> ReadRequest(const Json::Value& item, int32_t status, RequestBox* box) {
  if (!item.isObject()) return nullptr;
  const std::string type = StringMember(item, "type");
  const std::string id = StringMember(item, "id");
  const std::string creation = StringMember(item, "creation");
  if (type == "connection_approval") {
    return std::make_unique<ConnectionRequest>(id, UserOf(item, "requester"), status, creation, box,
                                               StringMember(item, "connection_type"), UserOf(item, "connector"));
  }
  // Left unset here because the two known types set it and the last branch returns before it is
  // read.
  int32_t groupType;
  if (type == "membership_approval") {
    groupType = Request::MEMBERSHIP_APPROVAL;
  } else if (type == "group_invitation") {
    groupType = Request::GROUP_INVITATION;
  } else {
    return nullptr;
  }
  // The result of the read is not checked: with an empty id GroupRequest skips the registry and
  // its group stays null.
  std::string groupId;
  ReadNestedString(item, "group", "id", groupId);
  return std::make_unique<GroupRequest>(id, UserOf(item, "requester"), groupType, status, creation, box, groupId);
}

RequestBox::RequestBox(UserMaravel* owner) : Storable(owner, "requestbox"), m_calls(this, &RequestBox::Answer) {}

RequestBox::~RequestBox() = default;

// Compares addresses, not ids: a load builds new objects, so a request kept from before it is no
// longer on the list even if its id is.
bool RequestBox::Holds(const std::vector<std::unique_ptr<Request>>& list, const Request* request) {
  return std::any_of(list.begin(), list.end(), [&](const auto& held) { return held.get() == request; });
}

// Cancelling is for sent requests, the other responses for received ones. Accept on a sent
// request, or on one a save or load has already moved to the detached list, changes nothing.
void RequestBox::Act(Request& request, int32_t response) {
  const bool onList = response == Request::CANCELLED ? Holds(m_sent, &request) : Holds(m_received, &request);
  if (!onList) return;
  m_pending.push_back(&request);
  request.SetResponse(response);
  MarkUnsaved();
}

// The new request is on neither list, so the detached list owns it while pending points to it. Its
// id is empty; the TO_SEND status makes DoSave add a connection instead of answering an existing
// request.
void RequestBox::SendFriendRequest(UserMaravel* user) {
  UserManager* users = UserManager::GetInstance();
  auto request = std::make_unique<ConnectionRequest>("", users != nullptr ? users->GetPlayer() : nullptr,
                                                     Request::TO_SEND, "", this, "friend", user);
  m_pending.push_back(request.get());
  m_detached.push_back(std::move(request));
  MarkUnsaved();
}

void RequestBox::DoSave() {
  // The swap leaves m_pending empty, so actions taken while this save runs collect there for the
  // next one.
  std::vector<Request*> pending;
  pending.swap(m_pending);
  m_saveFailed = false;
  m_failedActions.clear();
  // One more than the calls while they are issued, so that an answer given at once cannot end
  // the save before the last call is made.
  m_outstanding = static_cast<int32_t>(pending.size()) + 1;
  const int32_t accountType = PlayerAccountType();
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  for (Request* request : pending) {
    // Taken off the received list (holders keep a valid object).
    for (auto it = m_received.begin(); it != m_received.end(); ++it) {
      if (it->get() == request) {
        // Moved out before the erase, since erasing the owning pointer would free the request this
        // loop still uses.
        m_detached.push_back(std::move(*it));
        m_received.erase(it);
        break;
      }
    }
    const int32_t status = request->GetRequestStatus();
    // Stays empty when there is nothing to send, which the check below the branches relies on.
    std::function<int32_t(ostrum::Callback, void*)> call;
    if (status == Request::SENT || status == Request::RECEIVED) {
      const std::string id = request->GetId();
      switch (request->GetResponse()) {
        case Request::ACCEPTED:
          call = [=](ostrum::Callback cb, void* ud) { return maravel->AcceptRequest(accountType, id, true, cb, ud); };
          break;
        case Request::IGNORED:
          call = [=](ostrum::Callback cb, void* ud) { return maravel->IgnoreRequest(accountType, id, true, cb, ud); };
          break;
        case Request::REJECTED:
          call = [=](ostrum::Callback cb, void* ud) { return maravel->RejectRequest(accountType, id, true, cb, ud); };
          break;
        case Request::CANCELLED:
          call = [=](ostrum::Callback cb, void* ud) {
            return maravel->CancelSentRequest(accountType, id, true, cb, ud);
          };
          break;
        // A response of NONE leaves the call empty, and the request is skipped.
        default:
          break;
      }
    } else if (status == Request::TO_SEND && request->GetRequestType() == Request::CONNECTION_APPROVAL) {
      auto* connection = static_cast<ConnectionRequest*>(request);
      UserMaravel* connector = connection->GetConnector();
      UserManager* users = UserManager::GetInstance();
      UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
      // "friend" gives 0 and every other connection type 1.
      const int32_t connectionType = connection->GetConnectionType() == "friend" ? 0 : 1;
      // A null connector is sent as an anonymous account with an empty name.
      const int32_t targetType = connector != nullptr ? connector->GetAccountType() : kAnonymousAccountType;
      const std::string targetName = connector != nullptr ? connector->GetUserName() : std::string();
      // The credential the player is logged in with asks, whatever the game chose to show.
      const std::string requester = player != nullptr ? player->GetCredential() : std::string();
      call = [=](ostrum::Callback cb, void* ud) {
        return maravel->AddConnection(accountType, connectionType, targetType, targetName, requester, "", true, cb, ud);
      };
    }
    // A skipped request only gives back its count. With two pending requests, one of them without
    // a call, the count starts at 3 and drops to 2 here; the one answer and the closing FinishSave
    // bring it to 0.
    if (!call) {
      --m_outstanding;
      continue;
    }
    // Without a client the action fails at once through the usual path, so it is kept for the next
    // save and the count still reaches zero.
    if (maravel == nullptr) {
      AnswerAction(request, ostrum::kErrorNotInitialized);
      continue;
    }
    // The request travels as the call's subject, from which Answer learns whose action was
    // answered.
    m_calls.Run(kCallAction, request, accountType,
                [&](ostrum::Callback callback, void* userData, auto&) { return call(callback, userData); });
  }
  // Gives back the extra one. The save ends here if all calls have answered already or none was
  // made.
  FinishSave();
}

// Notes a failure but does not end the save: the other actions still run, and only those that
// failed are repeated.
void RequestBox::AnswerAction(Request* request, int32_t result) {
  if (result != 0 && result != kAccepted && result != kAlreadyThere) {
    m_saveFailed = true;
    m_failedActions.push_back(request);
  }
  FinishSave();
}

void RequestBox::FinishSave() {
  if (--m_outstanding > 0) return;
  // What failed is saved again by the next save, before anything taken since.
  if (m_saveFailed) m_pending.insert(m_pending.begin(), m_failedActions.begin(), m_failedActions.end());
  m_failedActions.clear();
  // Must come after the failed actions are back on m_pending: FreeDetached frees what is not
  // pending, and would otherwise leave m_pending with pointers to freed requests.
  FreeDetached();
  SetSaveResult(!m_saveFailed, m_saveFailed ? kSaveFailed : "");
}

void RequestBox::FreeDetached() {
  // A running save still answers for the requests it took.
  if (m_outstanding > 0) return;
  const auto unneeded = [this](const std::unique_ptr<Request>& request) {
    return std::find(m_pending.begin(), m_pending.end(), request.get()) == m_pending.end();
  };
  m_detached.erase(std::remove_if(m_detached.begin(), m_detached.end(), unneeded), m_detached.end());
}

// Starts only the first of two reads. Answer asks for the sent requests once the received ones
// have arrived, so the load ends after the second answer.
void RequestBox::DoLoadStorable() {
  // Emptied without deleting: pending actions and holders keep their objects. The sent list is
  // read anew too, so that a second load does not list its requests twice.
  for (auto* list : {&m_received, &m_sent}) {
    for (auto& request : *list) m_detached.push_back(std::move(request));
    list->clear();
  }
  FreeDetached();
  const int32_t accountType = PlayerAccountType();
  m_calls.Run(kCallReceived, nullptr, accountType, [&](ostrum::Callback callback, void* userData, auto& responses) {
    ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
    return maravel != nullptr ? maravel->GetRequests(accountType, &responses, kAnyRequestType, 0, 0, "", true,
                                                     callback, userData)
                              : ostrum::kErrorNotInitialized;
  });
}

// Appends to the list, which DoLoadStorable has emptied before. Items that ReadRequest cannot read
// are dropped, so the list may be shorter than the answer.
void RequestBox::ReadList(const ostrum::SocialList& items, int32_t status,
                          std::vector<std::unique_ptr<Request>>& list) {
  for (const ostrum::BaseJsonServiceResponse& item : items) {
    if (std::unique_ptr<Request> request = ReadRequest(item.GetValue(), status, this)) list.push_back(std::move(request));
  }
}

void RequestBox::Answer(Calls::Call& call, int32_t result) {
  // Action results are split off first, as they belong to a save and must not touch the load
  // status.
  if (call.kind == kCallAction) {
    AnswerAction(static_cast<Request*>(call.subject), result);
    return;
  }
  if (result == kCancelled) {
    SetLoadStatus(UNLOADED, "");
    SendEvent(EVENT_LOADED, false);
    return;
  }
  if (result != 0) {
    SetLoadStatus(LOAD_ERROR, kLoadFailed, result);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  // The load stays open here: no status is set and no event sent until the sent requests are
  // answered. If that second read fails, the received requests already read stay on their list.
  if (call.kind == kCallReceived) {
    ReadList(call.responses, Request::RECEIVED, m_received);
    const int32_t accountType = PlayerAccountType();
    m_calls.Run(kCallSent, nullptr, accountType, [&](ostrum::Callback callback, void* userData, auto& responses) {
      ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
      return maravel != nullptr ? maravel->GetSentRequests(accountType, &responses, kAnyRequestType, 0, 0, true,
                                                           callback, userData)
                                : ostrum::kErrorNotInitialized;
    });
    return;
  }
  // Only the answer with the sent requests gets this far, so both lists are filled when the load
  // is reported.
  ReadList(call.responses, Request::SENT, m_sent);
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

void RequestBox::DoUnloadStorable() {
  // A request still waiting on pending stays alive for its save.
  for (auto* list : {&m_received, &m_sent}) {
    for (auto& request : *list) {
      if (std::find(m_pending.begin(), m_pending.end(), request.get()) != m_pending.end()) {
        m_detached.push_back(std::move(request));
      }
    }
    list->clear();
  }
  // Also frees requests left from earlier loads. While a save runs it frees nothing, and
  // FinishSave does so later.
  FreeDetached();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

void RequestBox::DoCancelLoadStorable() {
  if (ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel()) maravel->CancelAllRequests(1);
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_LOADED, false);
}

}  // namespace socialframework
