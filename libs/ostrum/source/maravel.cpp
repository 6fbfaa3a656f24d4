/*
 * Turns social-service operations (connections, requests, groups, events, walls, trophies) into
 * HTTP exchanges. A typical method checks any table index it was given, builds a path and a query
 * with the small helpers below, wraps both in a ServiceRequest through MakeServiceRequest and
 * hands that to SendCompleteRequest, for a status or a text answer, or to SendForBody, for a body
 * and size. The query starts with TokenParameter, and later parts bring their own '&', so the
 * token has to come first. DownloadUrl is the exception: it sends the caller's URL untouched. The
 * code here keeps no state of its own between calls.
 */
#include "libs/ostrum/source/maravel.h"

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/service_call.h"
#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/zkwebtools/encoding.h"

namespace ostrum {
namespace {

constexpr char kServiceKey[] = "maravel";
// ConnectionPath adds the connection type to this; the connection methods then append the
// credential or a fixed action.
constexpr char kConnectionsPath[] = "/accounts/me/connections";
// Shared by the received-request methods and by GetSentRequests. CancelSentRequest spells out the
// same prefix in its own literal, so a change here has to be repeated there.
constexpr char kRequestsPath[] = "/accounts/me/requests";

using Method = ServiceRequest::Method;

// The parameter rule: the fixed text and the encoded value, or nothing for an empty value (encoded
// in place, as BaseServiceManager::AppendEncodedParams does, without its temporaries).
void Piece(std::string& text, const char* fixed, const std::string& value) {
  // Leaving before the fixed text is written keeps a bare "&name=" or a trailing "/" out of the
  // result. With text "/groups" and fixed "/", the value "g1" gives "/groups/g1", while an empty
  // value leaves "/groups". The consequence for callers is that an empty value and an absent one
  // look the same to the service.
  if (value.empty()) return;
  text += fixed;
  zkwebtools::UrlEncode(value, text);
}

// A count only when it is not 0.
void Count(std::string& text, const char* fixed, uint32_t value) {
  // Zero stands for "not given", so an explicit 0 cannot be sent: offset 0 adds nothing, offset 20
  // adds "&offset=20". Digits need no URL encoding, which is why the number is appended directly.
  if (value == 0) return;
  text += fixed;
  text += std::to_string(value);
}

// Indexes the table without a bounds check, so each caller runs InTable on connectionType first.
// The type's text goes through Piece and is therefore encoded, and a type with an empty text would
// leave just the base path.
std::string ConnectionPath(int32_t connectionType) {
  std::string path = kConnectionsPath;
  Piece(path, "/", Maravel::kConnectionTypeTexts[connectionType]);
  return path;
}

// An empty groupId yields "/groups", the path that CreateGroup posts to and ListGroups reads, so
// methods aimed at one group depend on a non-empty id.
std::string GroupPath(const std::string& groupId) {
  std::string path = "/groups";
  Piece(path, "/", groupId);
  return path;
}

// The separators are part of the fixed texts, so each segment appears or vanishes as a whole:
// group "g1" and field "score" give "/groups/g1/fields/score", and an empty field leaves
// "/groups/g1".
std::string FieldPath(const std::string& groupId, const std::string& field) {
  std::string path;
  Piece(path, "/groups/", groupId);
  Piece(path, "/fields/", field);
  return path;
}

// Works as GroupPath does: "e1" gives "/events/e1", and an empty id gives "/events", which is also
// the path for creating, listing and searching events.
std::string EventPath(const std::string& eventId) {
  std::string path = "/events";
  Piece(path, "/", eventId);
  return path;
}

// Needs an objectType that has already passed InTable, since the table is indexed directly. The
// result is the type's text, the encoded object id and then "/wall"; VoteOnWallActivity continues
// from there with the activity id.
std::string WallPath(int32_t objectType, const std::string& objectId) {
  std::string path;
  Piece(path, "/", Maravel::kObjectTypeTexts[objectType]);
  Piece(path, "/", objectId);
  return path + "/wall";
}

// Shared by CreateEvent and UpdateEvent, so a parameter added here is sent by both. Empty strings
// are left out, which means an update mentions only the fields that were filled in and cannot
// blank one by passing "". The eight string arguments have the same type, so the compiler will not
// notice two of them swapped at a call.
std::string EventParameters(const std::string& token, const std::string& name, const std::string& description,
                            const std::string& category, const std::string& startDate, const std::string& endDate,
                            const std::string& groupId, const std::string& tournament, const SocialParams* extra) {
  std::string query = TokenParameter(token);
  Piece(query, "&name=", name);
  Piece(query, "&category=", category);
  Piece(query, "&description=", description);
  Piece(query, "&start_date=", startDate);
  Piece(query, "&end_date=", endDate);
  Piece(query, "&group_id=", groupId);
  Piece(query, "&tournament=", tournament);
  Maravel::AppendExtraParameters(query, extra);
  return query;
}

}  // namespace

// Joins the type name and the user name with ':' and leaves the result unencoded. Encoding happens
// once, when a method such as AddConnection passes the credential to Piece; encoding it here as
// well would do it twice.
std::string Maravel::TargetCredential(int32_t accountType, const std::string& userName) {
  return std::string(GetCredentialTypeName(accountType)) + ":" + userName;
}

bool Maravel::IsDownloadableUrl(const std::string& url) {
  size_t hostStart = 0;
  for (const char* scheme : {"https://", "http://"}) {
    const std::string prefix = scheme;
    if (url.compare(0, prefix.size(), prefix) == 0) hostStart = prefix.size();
  }
  if (hostStart == 0) return false;
  for (const char c : url) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative there and count as below 0x20. The loop covers the string's full length, so an
    // embedded NUL is refused along with CR, LF, spaces and DEL.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  // The authority ends at the first '/', '?' or '#', or at the end of the URL. Cutting it out
  // before looking for '@' keeps an '@' in the path or query from being taken for the end of user
  // information.
  const size_t hostEnd = url.find_first_of("/?#", hostStart);
  const std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // The host is what follows any user information; a port alone names no host.
  const size_t at = authority.rfind('@');
  const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host[0] != ':';
}

// The base class receives the service key, the client id and the concurrency limit; the server URL
// is not among its constructor arguments, so it is set in the body once the base exists.
Maravel::Maravel(const std::string& serviceUrl, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  SetServerUrl(serviceUrl);
}

Maravel::~Maravel() = default;

// Appends the caller's own parameters after the fixed ones; null means there are none. Only the
// value is encoded. The name is written as it stands, so it must already be fit for a query
// string: a name containing '&' or '=' would change how the query splits. Static and used from
// EventParameters as well as from the group methods.
void Maravel::AppendExtraParameters(std::string& query, const SocialParams* extra) {
  if (extra == nullptr) return;
  for (const auto& [name, value] : *extra) {
    query += '&';
    if (value.empty()) continue;
    query += name;
    query += '=';
    zkwebtools::UrlEncode(value, query);
  }
}

// Builds the query for both CreateGroup and UpdateGroup, with groupType telling them apart: a
// pointer means creation, null means update. Both membership and *groupType index their tables
// unchecked, so the callers validate them with InTable beforehand.
std::string Maravel::GroupParameters(const std::string& token, const std::string& name, const std::string& category,
                                     const std::string& description, uint32_t memberLimit, const std::string& groupId,
                                     int32_t membership, const int32_t* groupType, const SocialParams* extra) {
  std::string query = TokenParameter(token);
  // Makes room for a query of ordinary length in one step, so that the appends below seldom have
  // to reallocate; longer queries still grow as needed.
  query.reserve(256);
  Piece(query, "&name=", name);
  Piece(query, "&category=", category);
  Piece(query, "&description=", description);
  Count(query, "&member_limit=", memberLimit);
  // Only the creation names the group in its parameters and gives its type.
  if (groupType != nullptr) Piece(query, "&group_id=", groupId);
  Piece(query, "&membership=", kMembershipTexts[membership]);
  if (groupType != nullptr) Piece(query, "&type=", kGroupTypeTexts[*groupType]);
  AppendExtraParameters(query, extra);
  return query;
}

// ---- Connections, imports and downloads

int32_t Maravel::AddConnection(const std::string& token, int32_t connectionType, const std::string& targetCredential,
                               const std::string& requesterCredential, const std::string& requiredApproval,
                               const OstrumRequest* request) {
  // An out-of-range type has to be turned away before ConnectionPath reads the table with it.
  // Returning here means that no request is created or sent.
  if (!InTable(kConnectionTypeTexts, connectionType)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Piece(query, "&target_credential=", targetCredential);
  Piece(query, "&requester_credential=", requesterCredential);
  Piece(query, "&required_approval=", requiredApproval);
  return SendCompleteRequest(MakeServiceRequest(request, kOpAddConnection, Method::kPost,
                                                ConnectionPath(connectionType), std::move(query)));
}

// Removal is a POST to the connection's path with "/delete" after the credential, not an HTTP
// DELETE; the other removing methods here follow the same pattern.
int32_t Maravel::RemoveConnection(const std::string& token, int32_t connectionType,
                                  const std::string& targetCredential, const OstrumRequest* request) {
  if (!InTable(kConnectionTypeTexts, connectionType)) return kErrorInvalidParameter;
  std::string path = ConnectionPath(connectionType);
  Piece(path, "/", targetCredential);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpRemoveConnection, Method::kPost, path + "/delete", TokenParameter(token)));
}

// Reads the path that RemoveConnection builds, without its "/delete". No body is handed back, so
// the returned status is the whole answer. With an empty credential the path shrinks to the one
// GetConnections uses.
int32_t Maravel::CheckConnection(const std::string& token, int32_t connectionType,
                                 const std::string& targetCredential, const OstrumRequest* request) {
  if (!InTable(kConnectionTypeTexts, connectionType)) return kErrorInvalidParameter;
  std::string path = ConnectionPath(connectionType);
  Piece(path, "/", targetCredential);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpCheckConnection, Method::kGet, std::move(path), TokenParameter(token)));
}

int32_t Maravel::ImportConnections(char** body, int32_t* size, const std::string& token, int32_t connectionType,
                                   const std::string& sourceCredential, const std::string& secret,
                                   const OstrumRequest* request) {
  // A refused type returns before SendForBody is reached, so *body and *size keep whatever the
  // caller put there. Callers should initialise them or look at the status first.
  if (!InTable(kConnectionTypeTexts, connectionType)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Piece(query, "&from_credential=", sourceCredential);
  Piece(query, "&secret=", secret);
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpImportConnections, Method::kPost,
                                        ConnectionPath(connectionType) + "/import", std::move(query)),
                     body, size);
}

// Unlike ImportConnections, the kind of import is free text with no table behind it, so there is
// no index to check; an empty importType just drops the last path segment.
int32_t Maravel::ImportAccount(char** body, int32_t* size, const std::string& token,
                               const std::string& sourceCredential, const std::string& secret,
                               const std::string& importType, const OstrumRequest* request) {
  std::string path = "/accounts/me/import";
  Piece(path, "/", importType);
  std::string query = TokenParameter(token);
  Piece(query, "&from_credential=", sourceCredential);
  Piece(query, "&secret=", secret);
  return SendForBody(*this, MakeServiceRequest(request, kOpImportAccount, Method::kPost, std::move(path), std::move(query)),
                     body, size);
}

// The filters are optional and go out only when set: a 0 count, an empty game or online == false
// adds nothing. For offset 20, limit 10 and online true, the token is followed by
// "&offset=20&limit=10&online=1".
int32_t Maravel::GetConnections(char** body, int32_t* size, const std::string& token, int32_t connectionType,
                                uint32_t limit, uint32_t offset, const std::string& game, bool online,
                                uint32_t secondsSinceLastLogin, const OstrumRequest* request) {
  if (!InTable(kConnectionTypeTexts, connectionType)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Count(query, "&offset=", offset);
  Count(query, "&limit=", limit);
  Piece(query, "&game=", game);
  Count(query, "&seconds_since_last_login=", secondsSinceLastLogin);
  // There is no "online=0" form; false leaves the filter out altogether.
  if (online) query += "&online=1";
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpGetConnections, Method::kGet, ConnectionPath(connectionType),
                                        std::move(query)),
                     body, size);
}

int32_t Maravel::DownloadUrl(const std::string& url, char** body, int32_t* size, const OstrumRequest* request) {
  // The outputs are cleared before the URL is checked because a refused URL returns without
  // calling SendForBody, and the caller must not find stale values in them. Either pointer may be
  // null at this point.
  if (body != nullptr) *body = nullptr;
  if (size != nullptr) *size = 0;
  if (!IsDownloadableUrl(url)) return kErrorInvalidParameter;
  // The whole URL as given: no token, no parameters, and no operation code on the exchange.
  auto* record = new ServiceRequest(request);
  // The record is filled by hand because MakeServiceRequest takes a path and an operation code,
  // and this exchange has neither. Once passed to SendForBody it is not touched again here.
  record->method = Method::kGet;
  record->url = url;
  return SendForBody(*this, record, body, size);
}

// ---- Requests and the account

int32_t Maravel::GetRequests(char** body, int32_t* size, const std::string& token, int32_t requestType,
                             uint32_t limit, uint32_t offset, const std::string& status,
                             const OstrumRequest* request) {
  // The type selects a path segment here, whereas GetSentRequests sends the same table text as the
  // "request_type" parameter. Both index kRequestTypeTexts and so need this check.
  if (!InTable(kRequestTypeTexts, requestType)) return kErrorInvalidParameter;
  std::string path = kRequestsPath;
  Piece(path, "/", kRequestTypeTexts[requestType]);
  std::string query = TokenParameter(token);
  Count(query, "&offset=", offset);
  Count(query, "&limit=", limit);
  Piece(query, "&status=", status);
  return SendForBody(*this, MakeServiceRequest(request, kOpGetRequests, Method::kGet, std::move(path), std::move(query)),
                     body, size);
}

// Uses the fixed path "/accounts/me/requests/sent" and takes no status filter, unlike GetRequests.
// Paging follows the Count rule, so limit 0 or offset 0 is simply not mentioned.
int32_t Maravel::GetSentRequests(char** body, int32_t* size, const std::string& token, int32_t requestType,
                                 uint32_t limit, uint32_t offset, const OstrumRequest* request) {
  if (!InTable(kRequestTypeTexts, requestType)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Count(query, "&offset=", offset);
  Count(query, "&limit=", limit);
  Piece(query, "&request_type=", kRequestTypeTexts[requestType]);
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpGetSentRequests, Method::kGet, std::string(kRequestsPath) + "/sent",
                                        std::move(query)),
                     body, size);
}

namespace {
// A post on one request: its id, then the fixed action.
std::string RequestActionPath(const char* base, const std::string& requestId, const char* action) {
  // Only the id is encoded; base and action are fixed texts whose slashes must survive. Base
  // "/accounts/me/requests", id "7" and action "/accept" give "/accounts/me/requests/7/accept".
  std::string path = base;
  Piece(path, "/", requestId);
  return path + action;
}
}  // namespace

// Works on a request the account sent, hence the "/sent" in its base path; accepting, rejecting
// and ignoring use the path without it.
int32_t Maravel::CancelSentRequest(const std::string& token, const std::string& requestId,
                                   const OstrumRequest* request) {
  return SendCompleteRequest(MakeServiceRequest(request, kOpCancelSentRequest, Method::kPost,
                                                RequestActionPath("/accounts/me/requests/sent", requestId, "/cancel"),
                                                TokenParameter(token)));
}

int32_t Maravel::AcceptRequest(const std::string& token, const std::string& requestId, const OstrumRequest* request) {
  return SendCompleteRequest(MakeServiceRequest(request, kOpAcceptRequest, Method::kPost,
                                                RequestActionPath(kRequestsPath, requestId, "/accept"),
                                                TokenParameter(token)));
}

int32_t Maravel::RejectRequest(const std::string& token, const std::string& requestId, const OstrumRequest* request) {
  return SendCompleteRequest(MakeServiceRequest(request, kOpRejectRequest, Method::kPost,
                                                RequestActionPath(kRequestsPath, requestId, "/reject"),
                                                TokenParameter(token)));
}

int32_t Maravel::IgnoreRequest(const std::string& token, const std::string& requestId, const OstrumRequest* request) {
  return SendCompleteRequest(MakeServiceRequest(request, kOpIgnoreRequest, Method::kPost,
                                                RequestActionPath(kRequestsPath, requestId, "/ignore"),
                                                TokenParameter(token)));
}

// Sends only the fields that are not empty, so one of them can be changed alone. Passing "" for a
// field leaves it out of the request and does not send an empty value.
int32_t Maravel::SetAccountInfo(const std::string& token, const std::string& userName, const std::string& language,
                                const std::string& country, const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Piece(query, "&name=", userName);
  Piece(query, "&language=", language);
  Piece(query, "&country=", country);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpSetAccountInfo, Method::kPost, "/accounts/me", std::move(query)));
}

int32_t Maravel::GetAccountInfo(char** body, int32_t* size, const std::string& token, const std::string& credential,
                                const OstrumRequest* request) {
  // The credential follows "/accounts/" straight, with no separator of its own.
  std::string encoded;
  // The "=" is a filler that gives Piece a fixed text to write, and substr(1) takes it off again,
  // leaving the encoded credential: "abc" becomes "=abc", then "abc", and the path is
  // "/accounts/abc". The empty case is tested separately because substr(1) on an empty string
  // throws std::out_of_range; the path is then "/accounts/".
  Piece(encoded, "=", credential);
  std::string path = "/accounts/" + (encoded.empty() ? encoded : encoded.substr(1));
  return SendForBody(*this, MakeServiceRequest(request, kOpGetAccountInfo, Method::kGet, std::move(path),
                                               TokenParameter(token)),
                     body, size);
}

// An empty statusLine sends the request with the token alone, because Piece drops the parameter.
int32_t Maravel::SetStatusLine(const std::string& token, const std::string& statusLine,
                               const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Piece(query, "&status_line=", statusLine);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpSetStatusLine, Method::kPost, "/accounts/me/status_line", std::move(query)));
}

// ---- Groups and their fields

int32_t Maravel::CreateGroup(char** body, int32_t* size, const std::string& token, int32_t groupType,
                             const std::string& name, const std::string& category, const std::string& description,
                             uint32_t memberLimit, const std::string& groupId, int32_t membership,
                             const SocialParams* extra, const OstrumRequest* request) {
  // Both indexes are checked up front, since GroupParameters reads both tables. Passing the
  // address of the groupType argument is what marks the call as a creation; the pointer is used
  // only while the query is being built, so it does not outlive the argument.
  if (!InTable(kGroupTypeTexts, groupType) || !InTable(kMembershipTexts, membership)) return kErrorInvalidParameter;
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpCreateGroup, Method::kPost, "/groups",
                                        GroupParameters(token, name, category, description, memberLimit, groupId,
                                                        membership, &groupType, extra)),
                     body, size);
}

// The group is named in the path, and the null passed for groupType keeps "group_id" and "type"
// out of the query. A memberLimit of 0 or an empty text is not sent, so it cannot be used to reset
// a setting.
int32_t Maravel::UpdateGroup(char** body, int32_t* size, const std::string& token, const std::string& name,
                             const std::string& category, const std::string& description, uint32_t memberLimit,
                             const std::string& groupId, int32_t membership, const SocialParams* extra,
                             const OstrumRequest* request) {
  if (!InTable(kMembershipTexts, membership)) return kErrorInvalidParameter;
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpUpdateGroup, Method::kPost, GroupPath(groupId),
                                        GroupParameters(token, name, category, description, memberLimit, groupId,
                                                        membership, nullptr, extra)),
                     body, size);
}

int32_t Maravel::DeleteGroup(const std::string& token, const std::string& groupId, const OstrumRequest* request) {
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpDeleteGroup, Method::kPost, GroupPath(groupId) + "/delete", TokenParameter(token)));
}

int32_t Maravel::GetGroup(char** body, int32_t* size, const std::string& token, const std::string& groupId,
                          const OstrumRequest* request) {
  return SendForBody(
      *this, MakeServiceRequest(request, kOpGetGroup, Method::kGet, GroupPath(groupId), TokenParameter(token)), body,
      size);
}

// Reads the path that CreateGroup posts to; the HTTP method and the operation code tell the two
// apart.
int32_t Maravel::ListGroups(char** body, int32_t* size, const std::string& token, const std::string& category,
                            uint32_t limit, uint32_t offset, const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Piece(query, "&category=", category);
  Count(query, "&offset=", offset);
  Count(query, "&limit=", limit);
  return SendForBody(*this, MakeServiceRequest(request, kOpListGroups, Method::kGet, "/groups", std::move(query)),
                     body, size);
}

// The field's value travels as the "object" parameter. An empty value drops that parameter, so the
// service sees a post that names the field but carries no value. The reply is placed in answer, as
// with the other two field methods.
int32_t Maravel::SetGroupField(std::string& answer, const std::string& token, const std::string& groupId,
                               const std::string& field, const std::string& value, const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Piece(query, "&object=", value);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpSetGroupField, Method::kPost, FieldPath(groupId, field), std::move(query)), answer);
}

int32_t Maravel::GetGroupField(std::string& answer, const std::string& token, const std::string& groupId,
                               const std::string& field, const OstrumRequest* request) {
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpGetGroupField, Method::kGet, FieldPath(groupId, field), TokenParameter(token)),
      answer);
}

// Posts to the same path as SetGroupField; what sets it apart is the extra "operation" parameter,
// along with its own operation code. The operation comes from a table, hence the range check
// before anything is built.
int32_t Maravel::ModifyGroupField(std::string& answer, const std::string& token, const std::string& groupId,
                                  const std::string& field, const std::string& value, int32_t operation,
                                  const OstrumRequest* request) {
  if (!InTable(kFieldOperationTexts, operation)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Piece(query, "&object=", value);
  Piece(query, "&operation=", kFieldOperationTexts[operation]);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpModifyGroupField, Method::kPost, FieldPath(groupId, field), std::move(query)),
      answer);
}

// ---- Members

namespace {
// Gives "/groups/g1/members/c1" for group "g1" and credential "c1". With an empty credential the
// whole "/members/" segment disappears and the group's own path is left, so a member can be
// addressed only with a non-empty credential.
std::string MemberPath(const std::string& groupId, const std::string& credential) {
  std::string path = GroupPath(groupId);
  Piece(path, "/members/", credential);
  return path;
}
}  // namespace

int32_t Maravel::GetGroupMember(char** body, int32_t* size, const std::string& token, const std::string& groupId,
                                const std::string& credential, const OstrumRequest* request) {
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpGetGroupMember, Method::kGet, MemberPath(groupId, credential),
                                        TokenParameter(token)),
                     body, size);
}

// The new member is named in the query and the post goes to the group's member list; MemberPath
// serves the methods that address an existing member.
int32_t Maravel::AddGroupMember(const std::string& token, const std::string& groupId, const std::string& credential,
                                const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Piece(query, "&credential=", credential);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpAddGroupMember, Method::kPost, GroupPath(groupId) + "/members", std::move(query)));
}

int32_t Maravel::RemoveGroupMember(const std::string& token, const std::string& groupId,
                                   const std::string& credential, const OstrumRequest* request) {
  return SendCompleteRequest(MakeServiceRequest(request, kOpRemoveGroupMember, Method::kPost,
                                                MemberPath(groupId, credential) + "/delete", TokenParameter(token)));
}

// The attributes are the caller's own name and value pairs, written by AppendExtraParameters, so
// the names must already be fit for a query. Null attributes leave the token as the only
// parameter.
int32_t Maravel::UpdateGroupMember(const std::string& token, const std::string& groupId,
                                   const std::string& credential, const SocialParams* attributes,
                                   const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  AppendExtraParameters(query, attributes);
  return SendCompleteRequest(MakeServiceRequest(request, kOpUpdateGroupMember, Method::kPost,
                                                MemberPath(groupId, credential), std::move(query)));
}

// Pages through the group's "/members" list. A caller steps forward by raising offset by limit
// each time: with limit 50, the calls use offsets 0, 50 and 100, and the first of them sends no
// offset at all.
int32_t Maravel::GetGroupMembers(char** body, int32_t* size, const std::string& token, const std::string& groupId,
                                 uint32_t limit, uint32_t offset, const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Count(query, "&offset=", offset);
  Count(query, "&limit=", limit);
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpGetGroupMembers, Method::kGet, GroupPath(groupId) + "/members",
                                        std::move(query)),
                     body, size);
}

// ---- Events, tournaments and awards

int32_t Maravel::CreateEvent(std::string& answer, const std::string& token, const std::string& name,
                             const std::string& description, const std::string& category,
                             const std::string& startDate, const std::string& endDate, const std::string& groupId,
                             const std::string& tournament, const SocialParams* extra, const OstrumRequest* request) {
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpCreateEvent, Method::kPost, "/events",
                         EventParameters(token, name, description, category, startDate, endDate, groupId, tournament,
                                         extra)),
      answer);
}

// The parameters are the same as for creation; the event id appears only in the path. An empty
// eventId would leave "/events", the path CreateEvent posts to, so an update needs a real id.
int32_t Maravel::UpdateEvent(std::string& answer, const std::string& token, const std::string& eventId,
                             const std::string& name, const std::string& description, const std::string& category,
                             const std::string& startDate, const std::string& endDate, const std::string& groupId,
                             const std::string& tournament, const SocialParams* extra, const OstrumRequest* request) {
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpUpdateEvent, Method::kPost, EventPath(eventId),
                         EventParameters(token, name, description, category, startDate, endDate, groupId, tournament,
                                         extra)),
      answer);
}

int32_t Maravel::DeleteEvent(const std::string& token, const std::string& eventId, const OstrumRequest* request) {
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpDeleteEvent, Method::kPost, EventPath(eventId) + "/delete", TokenParameter(token)));
}

int32_t Maravel::GetEvent(char** body, int32_t* size, const std::string& token, const std::string& eventId,
                          const OstrumRequest* request) {
  return SendForBody(
      *this, MakeServiceRequest(request, kOpGetEvent, Method::kGet, EventPath(eventId), TokenParameter(token)), body,
      size);
}

// Reads several events in one exchange. The ids arrive as one ready-made string, which is encoded
// as a whole, so any separators inside it are encoded with the rest.
int32_t Maravel::GetEvents(std::string& answer, const std::string& token, const std::string& eventIds,
                           const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Piece(query, "&event_ids=", eventIds);
  return SendCompleteRequest(MakeServiceRequest(request, kOpGetEvents, Method::kGet, "/events", std::move(query)),
                             answer);
}

// Shares the path and HTTP method of GetEvents but has its own operation code and filters, and
// returns a body and size where GetEvents fills a string.
int32_t Maravel::SearchEvents(char** body, int32_t* size, const std::string& token, const std::string& category,
                              const std::string& status, const std::string& keywords, uint32_t limit, uint32_t offset,
                              const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Piece(query, "&category=", category);
  Piece(query, "&status=", status);
  Piece(query, "&keywords=", keywords);
  Count(query, "&offset=", offset);
  Count(query, "&limit=", limit);
  return SendForBody(*this, MakeServiceRequest(request, kOpSearchEvents, Method::kGet, "/events", std::move(query)),
                     body, size);
}

// Only the delivery method is looked up in a table and so range-checked; type and leaderboard are
// free text and are left out when empty.
int32_t Maravel::SetEventTournament(std::string& answer, const std::string& token, const std::string& eventId,
                                    const std::string& type, const std::string& leaderboard, int32_t delivery,
                                    const OstrumRequest* request) {
  if (!InTable(kDeliveryMethodTexts, delivery)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Piece(query, "&type=", type);
  Piece(query, "&leaderboard=", leaderboard);
  Piece(query, "&delivery=", kDeliveryMethodTexts[delivery]);
  return SendCompleteRequest(MakeServiceRequest(request, kOpSetEventTournament, Method::kPost,
                                                EventPath(eventId) + "/tournament", std::move(query)),
                             answer);
}

// Covers the ranks from startRank to endRank, which are passed on without comparing them. A rank
// of 0 is left out by Count, as are empty gifts and an empty percentile, so ranks and a percentile
// can be given separately.
int32_t Maravel::SetEventAwards(const std::string& token, const std::string& eventId, uint32_t startRank,
                                uint32_t endRank, const std::string& gifts, const std::string& percentile,
                                const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  Count(query, "&start_rank=", startRank);
  Count(query, "&end_rank=", endRank);
  Piece(query, "&gifts=", gifts);
  Piece(query, "&percentile=", percentile);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpSetEventAwards, Method::kPost, EventPath(eventId) + "/awards", std::move(query)));
}

int32_t Maravel::DeleteEventAwards(const std::string& token, const std::string& eventId, uint32_t startRank,
                                   const OstrumRequest* request) {
  std::string path = EventPath(eventId) + "/awards";
  Count(path, "&start_rank=", startRank);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpDeleteEventAwards, Method::kPost, path + "/delete", TokenParameter(token)));
}

// The "/events/" text sits inside the Piece call, so it appears only together with an id: "e1"
// gives "/events/e1/awards/me". EventPath would keep "/events" even for an empty id.
int32_t Maravel::ClaimEventAward(std::string& answer, const std::string& token, const std::string& eventId,
                                 const OstrumRequest* request) {
  std::string path;
  Piece(path, "/events/", eventId);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpClaimEventAward, Method::kPost, path + "/awards/me", TokenParameter(token)), answer);
}

// Names the participant in the path, as in "/events/e1/participants/p1/award". The last segment is
// the singular "award", unlike the "/awards/me" of ClaimEventAward.
int32_t Maravel::ClaimParticipantAward(std::string& answer, const std::string& token, const std::string& eventId,
                                       const std::string& participantId, const OstrumRequest* request) {
  std::string path;
  Piece(path, "/events/", eventId);
  Piece(path, "/participants/", participantId);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpClaimParticipantAward, Method::kPost, path + "/award", TokenParameter(token)),
      answer);
}

// ---- Walls, feeds and trophies

int32_t Maravel::PostOnWall(int32_t objectType, const std::string& objectId, const std::string& token,
                            const std::string& text, const std::string& language, const OstrumRequest* request) {
  // Must run before WallPath, which uses objectType as a table index without checking it.
  if (!InTable(kObjectTypeTexts, objectType)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Piece(query, "&text=", text);
  Piece(query, "&language=", language);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpPostOnWall, Method::kPost, WallPath(objectType, objectId), std::move(query)));
}

int32_t Maravel::GetWall(char** body, int32_t* size, int32_t objectType, const std::string& objectId,
                         const std::string& token, const std::string& sortType, const std::string& language,
                         const OstrumRequest* request) {
  if (!InTable(kObjectTypeTexts, objectType)) return kErrorInvalidParameter;
  std::string query = TokenParameter(token);
  Piece(query, "&sort_type=", sortType);
  Piece(query, "&language=", language);
  return SendForBody(
      *this, MakeServiceRequest(request, kOpGetWall, Method::kGet, WallPath(objectType, objectId), std::move(query)),
      body, size);
}

// Extends the wall's path with the activity and the action: the wall, then "/a1", then "/vote" for
// activity "a1". The kind of vote is not part of the path; it goes in the "activity_type"
// parameter.
int32_t Maravel::VoteOnWallActivity(int32_t objectType, const std::string& objectId, const std::string& token,
                                    const std::string& activityId, const std::string& activityType,
                                    const OstrumRequest* request) {
  if (!InTable(kObjectTypeTexts, objectType)) return kErrorInvalidParameter;
  std::string path = WallPath(objectType, objectId);
  Piece(path, "/", activityId);
  std::string query = TokenParameter(token);
  Piece(query, "&activity_type=", activityType);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpVoteOnWallActivity, Method::kPost, path + "/vote", std::move(query)));
}

int32_t Maravel::GetActivityFeed(char** body, int32_t* size, const std::string& credential, const std::string& token,
                                 const std::string& sortType, const std::string& language, int32_t connectionType,
                                 const OstrumRequest* request) {
  std::string path;
  Piece(path, "/accounts/", credential);
  std::string query = TokenParameter(token);
  Piece(query, "&sort_type=", sortType);
  Piece(query, "&language=", language);
  // The connection type is passed on as the integer itself, not as a text from
  // kConnectionTypeTexts. With no table lookup there is no index to guard, which is why this
  // method has no InTable check.
  BaseServiceManager::AppendEncodedParams(query, "&connection_type=", connectionType, false);
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpGetActivityFeed, Method::kGet, path + "/feed", std::move(query)),
                     body, size);
}

// Posts to the trophy list that GetTrophies reads, with the trophy named in the query. The account
// is the one given by credential; an empty credential leaves "/accounts/trophies".
int32_t Maravel::AwardTrophy(const std::string& credential, const std::string& token, const std::string& trophyId,
                             const OstrumRequest* request) {
  std::string path = "/accounts";
  Piece(path, "/", credential);
  std::string query = TokenParameter(token);
  Piece(query, "&trophy_id=", trophyId);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpAwardTrophy, Method::kPost, path + "/trophies", std::move(query)));
}

// The optional game narrows the list and is left out when empty. As in AwardTrophy, the credential
// is encoded as a single path segment, so a '/' within it does not split the path.
int32_t Maravel::GetTrophies(char** body, int32_t* size, const std::string& credential, const std::string& token,
                             const std::string& game, const OstrumRequest* request) {
  std::string path = "/accounts";
  Piece(path, "/", credential);
  std::string query = TokenParameter(token);
  Piece(query, "&game=", game);
  return SendForBody(
      *this, MakeServiceRequest(request, kOpGetTrophies, Method::kGet, path + "/trophies", std::move(query)), body,
      size);
}

}  // namespace ostrum
