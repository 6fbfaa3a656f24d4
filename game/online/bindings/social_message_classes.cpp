// Inbox, Message, MessageIn, MessageOut, Group, Request, RequestConnection, RequestGroup and
// RequestBox of "Online.SocialFramework". Received messages and requests live in their inbox or
// box, which frees them on a save or a reload: their wrappers are borrowed and checked for
// liveness. Messages to send are counted: a wrapper that owns one holds a count.

#include <string>
#include <vector>

#include "game/online/account_managers.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/friends_manager.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player_string.h"
#include "social_framework/gift.h"
#include "social_framework/group.h"
#include "social_framework/inbox.h"
#include "social_framework/message.h"
#include "social_framework/request_box.h"
#include "social_framework/user_maravel.h"

namespace {

using socialframework::Group;
using socialframework::Inbox;
using socialframework::Message;
using socialframework::MessageIn;
using socialframework::MessageOut;
using socialframework::Request;
using socialframework::RequestBox;

// Gives the class table a release function for T behind a void* signature. T has to be the exact
// type stored at that class's level, because a void* keeps no trace of what it pointed to and the
// cast cannot adjust for a base.
template <typename T>
void Delete(void* object) {
  delete static_cast<T*>(object);
}
// A received message belongs to its inbox; an owned one is a copy nobody else holds.
void DeleteMessage(void* object) { delete static_cast<Message*>(object); }
// Release lowers the count and returns what is left without freeing the message, so the last
// holder deletes it. With the wrapper and an inbox queue both holding it, the count goes from 2 to
// 1 and the message stays; with the wrapper alone it reaches 0 and is deleted.
void ReleaseMessageOut(void* object) {
  auto* message = static_cast<MessageOut*>(object);
  if (message->Release() == 0) delete message;
}

// As the text passes through a C string, anything after a zero character in it is dropped.
void SetText(const flinta::FunctionCall& call, const std::string& text) {
  call.result->setString(flinta::String(text.c_str()));
}

// T and className have to name the same level. The compiler cannot check the pair, because
// wrappers store untyped pointers, so a wrong name would reinterpret another type's object.
template <typename T>
T* This(const flinta::FunctionCall& call, const char* className) {
  return ThisObject<T>(call, SocialKind(className));
}

// Lists one pointer for each class level, base first: Message, then MessageIn. The base pointer is
// cast explicitly because its address may differ from that of the whole object once it is stored
// as void*. A message that was not found becomes a single null.
std::vector<void*> MessageInPointers(MessageIn* message) {
  if (message == nullptr) return {nullptr};
  return {static_cast<Message*>(message), message};
}

Inbox* ThisInbox(const flinta::FunctionCall& call) { return This<Inbox>(call, "Inbox"); }
void GetNumMessages(const flinta::FunctionCall& call) {
  if (Inbox* inbox = ThisInbox(call)) call.result->setNumber(inbox->GetNumMessages());
}
void GetMsg(const flinta::FunctionCall& call) {
  Inbox* inbox = ThisInbox(call);
  if (inbox == nullptr) return;
  const int index = ArgInt(call, 0);
  // The index is checked before the inbox is asked. With three messages, 0 to 2 reach GetMsg,
  // while -1 and 3 give null, which is returned through the same path as a found message.
  MessageIn* message = index >= 0 && index < inbox->GetNumMessages() ? inbox->GetMsg(index) : nullptr;
  ReturnSocial(call, "MessageIn", MessageInPointers(message));
}
// Takes the id as text. An id the inbox does not know gives a null message, which
// MessageInPointers accepts.
void FindMsgByMsgId(const flinta::FunctionCall& call) {
  if (Inbox* inbox = ThisInbox(call)) {
    ReturnSocial(call, "MessageIn", MessageInPointers(inbox->FindMsgByMsgId(ArgString(call, 0).c_str())));
  }
}
// A missing inbox or an argument that wraps no MessageOut ends the call with nothing sent and
// nothing reported. The wrapper keeps its own count, so the menu's object outlives the call.
void SendMsg(const flinta::FunctionCall& call) {
  Inbox* inbox = ThisInbox(call);
  auto* message = static_cast<MessageOut*>(ArgObject(call, 0, SocialKind("MessageOut")));
  // The inbox takes its own count of the message when it queues it.
  if (inbox != nullptr && message != nullptr) inbox->SendMsg(socialframework::MessageOutRef(message));
}
void RemoveMsg(const flinta::FunctionCall& call) {
  if (Inbox* inbox = ThisInbox(call)) inbox->RemoveMsg(ArgInt(call, 0));
}
// Despite the name, the argument is a MessageIn object, not an id: a menu that has just the id
// first calls FindMsgByMsgId.
void RemoveMsgByMsgId(const flinta::FunctionCall& call) {
  Inbox* inbox = ThisInbox(call);
  auto* message = static_cast<MessageIn*>(ArgObject(call, 0, SocialKind("MessageIn")));
  if (inbox != nullptr && message != nullptr) inbox->RemoveMsgByMsgId(message);
}

// Looks at the Message level, which received messages fill too through MessageInPointers, so the
// getters below serve objects of the derived classes as well.
Message* ThisMessage(const flinta::FunctionCall& call) { return This<Message>(call, "Message"); }
void GetBody(const flinta::FunctionCall& call) {
  if (Message* message = ThisMessage(call)) SetText(call, message->GetBody());
}
void GetBodySize(const flinta::FunctionCall& call) {
  if (Message* message = ThisMessage(call)) call.result->setNumber(message->GetBodySize());
}
void GetHeader(const flinta::FunctionCall& call) {
  if (Message* message = ThisMessage(call)) SetText(call, message->GetHeader());
}
void GetHeaderSize(const flinta::FunctionCall& call) {
  if (Message* message = ThisMessage(call)) call.result->setNumber(message->GetHeaderSize());
}
void IsInvite(const flinta::FunctionCall& call) {
  // The message answers with a number; any value other than zero counts as an invitation.
  if (Message* message = ThisMessage(call)) call.result->setBool(message->IsInvite() != 0);
}

// Gives null for a message that has no MessageIn level, such as one to send, so the getters below
// leave call.result alone for it.
MessageIn* ThisMessageIn(const flinta::FunctionCall& call) { return This<MessageIn>(call, "MessageIn"); }
void GetId(const flinta::FunctionCall& call) {
  if (MessageIn* message = ThisMessageIn(call)) SetText(call, message->GetId());
}
void GetUserId(const flinta::FunctionCall& call) {
  if (MessageIn* message = ThisMessageIn(call)) SetText(call, message->GetUserId());
}
void GetDate(const flinta::FunctionCall& call) {
  if (MessageIn* message = ThisMessageIn(call)) call.result->setNumber(message->GetDate());
}
void GetSecureType(const flinta::FunctionCall& call) {
  if (MessageIn* message = ThisMessageIn(call)) SetText(call, message->GetSecureType());
}
// New gifts each call, owned by their objects.
void GetSecureGifts(const flinta::FunctionCall& call) {
  MessageIn* message = ThisMessageIn(call);
  if (message == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> array = flinta::createArray(CallPlayer(call));
  // Without attached gifts the loop does not run and the menu gets an empty array, not null.
  for (const socialframework::Gift& gift : message->GetSecureGifts()) {
    flinta::ASValue element;
    // Each gift is copied to the heap and owned by its wrapper, so the array stays usable after
    // the inbox has freed the message.
    CreateNativeObject(&element, CallPlayer(call), kSocialPackage, "Gift", new socialframework::Gift(gift), true);
    array->push(element);
  }
  call.result->setObject(array.get());
}

void GetTo(const flinta::FunctionCall& call) {
  if (auto* message = This<MessageOut>(call, "MessageOut")) SetText(call, message->GetTo());
}

// Group sits on top of Storable, Loadable and the event dispatcher in the class list, so its
// wrapper needs a pointer for each of those levels, not one alone. The helper builds that list,
// also for the null group that GetGroup may pass.
std::vector<void*> GroupPointers(Group* group) { return SocialLoadablePointers("Group", group); }
Group* ThisGroup(const flinta::FunctionCall& call) { return This<Group>(call, "Group"); }
// Uses SetAll so that the inherited levels are filled too; setting the Group level alone would
// leave the methods of Storable and Loadable without an object. The wrapper owns this group, and
// Delete<Group> frees it.
void ConstructGroup(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, SocialKind("Group"));
  if (self != nullptr) self->SetAll(GroupPointers(new Group(ArgString(call, 0).c_str())), true);
}
// The set is part of the group, so it is returned as borrowed; the const_cast is there because
// wrappers store non-const pointers.
void GetMembers(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) {
    ReturnSocial(call, "UserSet", {const_cast<socialframework::UserSet*>(&group->GetMembers())});
  }
}
void GetGroupId(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) SetText(call, group->GetId());
}
// Sets the id without marking the group unsaved, unlike the setters that follow.
void SetGroupId(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) group->SetId(ArgString(call, 0).c_str());
}
// The texts a menu sets are the group's to save.
template <void (Group::*kSetter)(const std::string&)>
void SetGroupText(const flinta::FunctionCall& call) {
  // The setter is a template argument, so each text gets its own plain function that fits the
  // method table, which has no place for captured state.
  if (Group* group = ThisGroup(call)) {
    (group->*kSetter)(ArgString(call, 0).c_str());
    // The mark is set after the text and without comparing old and new: setting the name "A" on a
    // group already called "A" still marks it unsaved.
    group->MarkUnsaved();
  }
}
// The getter has to return a const reference to a string, as GetName, GetDescription and
// GetCategory do; one that returns by value would not match this template parameter.
template <const std::string& (Group::*kGetter)() const>
void GetGroupText(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) SetText(call, (group->*kGetter)());
}
// The owner is presented as a plain User, whereas a request's requester and connector are
// presented as UserMaravel.
void GetGroupOwner(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) ReturnSocial(call, "User", SocialUserPointers(group->GetGroupOwner()));
}
void GetMembership(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) call.result->setNumber(group->GetMembership());
}
// The number is passed to the group without a range check, and the group is marked unsaved as for
// the texts.
void SetMembership(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) {
    group->SetMembership(ArgInt(call, 0));
    group->MarkUnsaved();
  }
}
// Joining, leaving and deleting are handed to the group and return nothing to the menu.
void JoinGroup(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) group->JoinGroup();
}
void LeaveGroup(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) group->LeaveGroup();
}
// Published to menus as "Delete". It calls the group's own Delete method and does not free the C++
// object, which the wrapper still refers to afterwards.
void DeleteGroup(const flinta::FunctionCall& call) {
  if (Group* group = ThisGroup(call)) group->Delete();
}

// Serves RequestConnection and RequestGroup objects too, because ReturnRequests stores the base
// pointer at their first level.
Request* ThisRequest(const flinta::FunctionCall& call) { return This<Request>(call, "Request"); }
// The game's friends listeners hear of accepted and rejected requests.
void NotifyFriends(int32_t event, Request* request) {
  kovo::online::AccountManagers* accounts = kovo::online::AccountManagers::Process();
  // The managers may be absent, and then nobody is told; the answer to the request has already
  // been given by that time.
  kovo::online::FriendsManager* friends = accounts != nullptr ? accounts->GetFriendsManager() : nullptr;
  if (friends != nullptr) friends->NotifyListeners(event, request);
}
void Accept(const flinta::FunctionCall& call) {
  Request* request = ThisRequest(call);
  if (request == nullptr) return;
  // The request is accepted before the listeners are told, so that they see it in its new state.
  // Reject keeps the same order.
  request->Accept();
  NotifyFriends(kovo::online::FriendsListener::kRequestResolved, request);
}
void Reject(const flinta::FunctionCall& call) {
  Request* request = ThisRequest(call);
  if (request == nullptr) return;
  request->Reject();
  // A rejection is announced with a different event from an acceptance, so listeners can tell the
  // two apart without looking at the request.
  NotifyFriends(kovo::online::FriendsListener::kRequestResolvedOther, request);
}
// Ignore and Cancel change the request without telling the friends listeners, unlike Accept and
// Reject.
void Ignore(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) request->Ignore();
}
void Cancel(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) request->Cancel();
}
void GetRequestId(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) SetText(call, request->GetId());
}
void GetRequester(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) ReturnSocial(call, "UserMaravel", SocialUserPointers(request->GetRequester()));
}
void GetRequestType(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) call.result->setNumber(request->GetRequestType());
}
void GetRequestStatus(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) call.result->setNumber(request->GetRequestStatus());
}
void GetResponse(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) call.result->setNumber(request->GetResponse());
}
// Passed on as text, while the date of a received message is a number; a menu cannot treat the two
// alike.
void GetCreation(const flinta::FunctionCall& call) {
  if (Request* request = ThisRequest(call)) SetText(call, request->GetCreation());
}
// The script class is called RequestConnection and the C++ type ConnectionRequest; the lookup
// needs the script name. A request of another kind gives null here, and nothing is returned.
void GetConnectionType(const flinta::FunctionCall& call) {
  if (auto* request = This<socialframework::ConnectionRequest>(call, "RequestConnection")) {
    SetText(call, request->GetConnectionType());
  }
}
void GetConnector(const flinta::FunctionCall& call) {
  if (auto* request = This<socialframework::ConnectionRequest>(call, "RequestConnection")) {
    ReturnSocial(call, "UserMaravel", SocialUserPointers(request->GetConnector()));
  }
}
// The request names its group by id: the group registered under it.
void GetGroup(const flinta::FunctionCall& call) {
  auto* request = This<socialframework::GroupRequest>(call, "RequestGroup");
  if (request == nullptr) return;
  socialframework::GroupRegistry* registry = socialframework::GroupRegistry::GetInstance();
  // Without a registry, or with an id under which no group is registered, the group is null and
  // goes through GroupPointers like a found one. A found group is returned as borrowed, since the
  // registry's users still rely on it.
  Group* group = registry != nullptr ? registry->Find(request->GetGroupId()) : nullptr;
  ReturnSocial(call, "Group", GroupPointers(group));
}

RequestBox* ThisBox(const flinta::FunctionCall& call) { return This<RequestBox>(call, "RequestBox"); }
void SendFriendRequest(const flinta::FunctionCall& call) {
  RequestBox* box = ThisBox(call);
  // The untyped pointer is first cast to User, the type stored at that level, and then tested for
  // the derived type. A user of another kind, such as a UserSNS, comes out as null and no request
  // is sent.
  auto* user = dynamic_cast<socialframework::UserMaravel*>(
      static_cast<socialframework::User*>(ArgObject(call, 0, SocialKind("User"))));
  if (box != nullptr && user != nullptr) box->SendFriendRequest(user);
}
// One object per request, its class following the request's type.
void ReturnRequests(const flinta::FunctionCall& call, const std::vector<std::unique_ptr<Request>>& requests) {
  flinta::Player* player = CallPlayer(call);
  flinta::smart_ptr<flinta::ASArray> array = flinta::createArray(player);
  for (const std::unique_ptr<Request>& request : requests) {
    flinta::ASValue element;
    Request* base = request.get();
    // The tests look at the real type of the object. The two derived kinds pass two pointers, base
    // first, to match the levels Request and then RequestGroup or RequestConnection; another
    // request fills the Request level alone.
    if (auto* group = dynamic_cast<socialframework::GroupRequest*>(base)) {
      CreateNativeObject(&element, player, kSocialPackage, "RequestGroup", {base, group}, false);
    } else if (auto* connection = dynamic_cast<socialframework::ConnectionRequest*>(base)) {
      // The final false marks the wrapper as borrowing. The box holds its requests in unique_ptr,
      // so an owning wrapper would free the same object a second time.
      CreateNativeObject(&element, player, kSocialPackage, "RequestConnection", {base, connection}, false);
    } else {
      CreateNativeObject(&element, player, kSocialPackage, "Request", base, false);
    }
    array->push(element);
  }
  // An empty list gives an empty array. The local smart_ptr holds the array while it is being
  // filled and handed to the result.
  call.result->setObject(array.get());
}
// The array is a snapshot of the list: requests that arrive later are not in it, and a new call is
// needed to see them.
void GetReceivedRequests(const flinta::FunctionCall& call) {
  if (RequestBox* box = ThisBox(call)) ReturnRequests(call, box->GetReceivedRequests());
}
void GetSentRequests(const flinta::FunctionCall& call) {
  if (RequestBox* box = ThisBox(call)) ReturnRequests(call, box->GetSentRequests());
}

}  // namespace

// Messages and requests carry a liveness key because their inbox or box may free them while a menu
// still has the wrapper. Inbox, Group and RequestBox have nullptr there and a FromLoadable entry
// instead. The constants of Request form three runs that each start at 0, so 0 is
// CONNECTION_APPROVAL, SENT and NONE, and a number has meaning within its own run alone.
const std::vector<SocialClassDef>& SocialMessageClassDefs() {
  static const std::vector<SocialClassDef> defs = {
      {"Inbox",
       {},
       {{"GetNumMessages", GetNumMessages},
        {"GetMsg", GetMsg},
        {"FindMsgByMsgId", FindMsgByMsgId},
        {"SendMsg", SendMsg},
        {"RemoveMsg", RemoveMsg},
        {"RemoveMsgByMsgId", RemoveMsgByMsgId}},
       nullptr, Delete<Inbox>, nullptr, nullptr, FromLoadable<Inbox>},
      {"Message",
       {},
       {{"GetBody", GetBody},
        {"GetBodySize", GetBodySize},
        {"GetHeader", GetHeader},
        {"GetHeaderSize", GetHeaderSize},
        {"IsInvite", IsInvite}},
       nullptr, DeleteMessage, TrackedKey<Message>},
      {"MessageIn",
       {},
       {{"GetId", GetId},
        {"GetUserId", GetUserId},
        {"GetDate", GetDate},
        {"GetSecureType", GetSecureType},
        {"GetSecureGifts", GetSecureGifts}},
       nullptr, Delete<MessageIn>, TrackedKey<MessageIn>},
      {"MessageOut", {}, {{"GetTo", GetTo}}, nullptr, ReleaseMessageOut, TrackedKey<MessageOut>},
      {"Group",
       {},
       {{"GetMembers", GetMembers},
        {"GetId", GetGroupId},
        {"SetId", SetGroupId},
        {"GetName", GetGroupText<&Group::GetName>},
        {"SetName", SetGroupText<&Group::SetName>},
        {"GetDescription", GetGroupText<&Group::GetDescription>},
        {"SetDescription", SetGroupText<&Group::SetDescription>},
        {"GetCategory", GetGroupText<&Group::GetCategory>},
        {"SetCategory", SetGroupText<&Group::SetCategory>},
        {"GetGroupOwner", GetGroupOwner},
        {"GetMembership", GetMembership},
        {"SetMembership", SetMembership},
        {"JoinGroup", JoinGroup},
        {"LeaveGroup", LeaveGroup},
        {"Delete", DeleteGroup}},
       ConstructGroup, Delete<Group>, nullptr, nullptr, FromLoadable<Group>},
      {"Request",
       {{"CONNECTION_APPROVAL", 0},
        {"MEMBERSHIP_APPROVAL", 1},
        {"GROUP_INVITATION", 2},
        {"SENT", 0},
        {"RECEIVED", 1},
        {"TO_SEND", 2},
        {"NONE", 0},
        {"ACCEPTED", 1},
        {"IGNORED", 2},
        {"REJECTED", 3},
        {"CANCELLED", 4}},
       {{"Accept", Accept},
        {"Reject", Reject},
        {"Ignore", Ignore},
        {"Cancel", Cancel},
        {"GetId", GetRequestId},
        {"GetRequester", GetRequester},
        {"GetRequestType", GetRequestType},
        {"GetRequestStatus", GetRequestStatus},
        {"GetResponse", GetResponse},
        {"GetCreation", GetCreation}},
       nullptr, Delete<Request>, TrackedKey<Request>},
      {"RequestConnection",
       {},
       {{"GetConnectionType", GetConnectionType}, {"GetConnector", GetConnector}},
       nullptr, Delete<socialframework::ConnectionRequest>, TrackedKey<socialframework::ConnectionRequest>},
      {"RequestGroup",
       {},
       {{"GetGroup", GetGroup}},
       nullptr, Delete<socialframework::GroupRequest>, TrackedKey<socialframework::GroupRequest>},
      {"RequestBox",
       {},
       {{"SendFriendRequest", SendFriendRequest},
        {"GetReceivedRequests", GetReceivedRequests},
        {"GetSentRequests", GetSentRequests}},
       nullptr, Delete<RequestBox>, nullptr, nullptr, FromLoadable<RequestBox>},
  };
  return defs;
}
