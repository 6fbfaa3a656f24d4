/*
 * Runs the social operations: connections and requests between accounts, groups and their members,
 * events and awards, walls and trophies. Most operations have two forms, one that reads its
 * arguments from an OstrumRequest and stores the answer there, and one that takes plain arguments
 * and fills the caller's outputs. RunForm and RunExplicit hold the steps around the exchange with
 * the Maravel service. A queued explicit call keeps its arguments under string keys; RunQueuedCall
 * reads them back and calls the same method without queuing, and RunRequest picks the method for a
 * request by operation code. A key renamed on one side must be renamed on the other.
 */
#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"

#include <cstdlib>

#include "libs/ostrum/source/ostrum.h"
#include "libs/zkwebtools/json.h"

namespace ostrum {
namespace {

using namespace facade;

// The scope a method passes decides which token it asks for, and the choice is made per operation:
// creating or updating a group uses kScopeGroup, deleting one uses kScopeSocial. The two forms of
// an operation name their scope separately, so a change has to be made in both.
constexpr char kScopeSocial[] = "social";
// Two scopes in one string, separated by a space. It is handed over whole, as a single list
// element in RunExplicit and as a single std::string in RunForm. AddConnection picks it when an
// approval value is given.
constexpr char kScopeConnectionOverride[] = "social social_connection_override";
constexpr char kScopeGroup[] = "social_group";
// Used by both forms of ModifyGroupField. SetGroupField, which writes a field without an operation
// code, asks for kScopeSocial instead.
constexpr char kScopeClan[] = "social_clan";
constexpr char kScopeEvent[] = "social_event";
constexpr char kScopeTrophies[] = "social_trophies";
// This number and the next reach the rest of the code through the constructor, which passes them
// to ServiceFacade.
constexpr int32_t kSocialRange = 4000;
constexpr int32_t kLocateSocialCode = 3011;
// Sent as the credential where an operation acts on the signed-in player: joining or leaving a
// group, receiving a trophy, reading one's own feed. It takes the place of a credential built by
// TargetCredential.
constexpr char kSelf[] = "me";
// Which of the two operations sharing a code a queued call was made by.
constexpr char kCalled[] = "called_operation";
// The dispatchers compare the recorded name with kCalledJoin and kCalledLeave alone. Another
// non-empty name selects the variant with a target, so the add and remove names matter by being
// present and different from these two.
constexpr char kCalledJoin[] = "JoinGroup";
constexpr char kCalledAdd[] = "AddGroupMember";
constexpr char kCalledLeave[] = "LeaveGroup";
constexpr char kCalledRemove[] = "RemoveGroupMember";

// The JSON types used in the parameter lists below, where an entry gives a name, a type and
// whether the request must carry it. Limits, offsets and ranks are declared unsigned; the codes
// checked against text tables are signed, except the group type.
constexpr Json::ValueType kString = Json::stringValue;
constexpr Json::ValueType kInt = Json::intValue;
constexpr Json::ValueType kUint = Json::uintValue;

using M = Maravel;

// Returned by value so that the calling lambda owns the map. The create and update methods pass
// its address to the service, so the local has to live until the exchange has returned.
SocialParams AdditionalOf(const OstrumRequest& request) {
  SocialParams params;
  request.GetAdditionalParams(params);
  return params;
}

// A text answer read strictly into the request's list: the parser's result after a good exchange.
int32_t StoreTextList(OstrumRequest& request, int32_t exchange, const std::string& text, int32_t itemType) {
  // The answer is parsed into a local list first, so the request receives either the complete
  // answer or an empty list.
  SocialList items;
  // An exchange error is kept as the result and the text is then not parsed, so the caller sees
  // the cause and not a parse error that follows from it.
  int32_t result = exchange;
  if (exchange == 0) {
    result = BaseServiceManager::ParseJsonResponse(text.data(), static_cast<uint32_t>(text.size()), items, itemType, true);
    // A parse that fails part of the way may have added items already. Clearing them keeps a
    // partial list out of the response.
    if (result != 0) items.clear();
  }
  // Runs after a failure too, so the response is then an empty list and the returned code alone
  // tells why.
  request.SetResponse(items);
  return result;
}

// A text answer read strictly into the caller's list: the parser's result after a good exchange.
int32_t AppendTextList(SocialList* out, int32_t exchange, const std::string& text, int32_t itemType) {
  // Returning here leaves the caller's list as it was and keeps the exchange's own error code.
  if (exchange != 0) return exchange;
  SocialList items;
  const int32_t parsed =
      BaseServiceManager::ParseJsonResponse(text.data(), static_cast<uint32_t>(text.size()), items, itemType, true);
  // Items are added behind those the caller already has: a list of 2 and an answer of 3 give 5,
  // while a malformed answer leaves the 2. A null out still gets the answer parsed and the parse
  // result returned.
  if (parsed == 0 && out != nullptr) out->insert(out->end(), items.begin(), items.end());
  return parsed;
}

// One record read leniently (comments, any root): the whole document as exactly one item, or -12.
int32_t AppendWhole(SocialList* out, int32_t exchange, char* body, int32_t size, int32_t itemType) {
  // An exchange error takes precedence: the body of a failed exchange is not parsed, just freed
  // below.
  int32_t result = exchange;
  if (exchange == 0) {
    Json::Value value;
    // The null and size tests come first, so the end pointer is formed for a real buffer only. An
    // empty body after a good exchange counts as malformed, not as an empty result: status 0 with
    // size 0 gives kErrorMalformedRecord and adds nothing.
    const bool parsed = body != nullptr && size > 0 &&
                        zkwebtools::ParseJsonText(body, body + size, &value, zkwebtools::JsonReader::kDefaultMaxNesting);
    result = parsed ? 0 : kErrorMalformedRecord;
    // The root is not unpacked: an answer of [1, 2] adds one item holding that array, not two
    // items. When out is null the record has still been checked, so the result means the same.
    if (parsed && out != nullptr) out->emplace_back(value, itemType);
  }
  // Reached on all paths, failures included, so the buffer must come from the C heap and may not
  // be used by the sender afterwards. Freeing null does nothing.
  std::free(body);
  return result;
}

}  // namespace

// The name given to the base is spelled like kScopeSocial but is a separate literal: changing the
// scope constant does not change the service name.
Ostrum_Maravel::Ostrum_Maravel() : ServiceFacade(kSocialIndex, "social", kSocialRange, kLocateSocialCode) {}

// The steps behind each operation that takes an OstrumRequest. params is what Prelude checks the
// request against, and a null scope marks an operation that needs no token. The exchange receives
// the service and the token, puts any data into the request itself and returns the status. Errors
// found here go through Store, so that the request carries them as well as the return value.
template <class Exchange>
int32_t Ostrum_Maravel::RunForm(OstrumRequest& request, int32_t operationCode, const char* scope,
                                std::initializer_list<Param> params, bool valuesInTables, Exchange exchange) {
  // The table check counts only once the library is initialized; before that Prelude runs first,
  // whatever the values are. After initialization a value outside its table is refused ahead of
  // Prelude, and so before the parameter list is looked at.
  if (Initialized() && !valuesInTables) return Store(request, kErrorInvalidParameter);
  int32_t result = 0;
  // True means the call goes no further here, and result then holds the code to hand back. That
  // code is returned as it stands, without a second pass through Store.
  if (Prelude(request, operationCode, params, result)) return result;
  std::string token;
  // Both branches give 0 on success. With a null scope the service is still started but the token
  // stays empty, so such an exchange must not use it. The null test also protects the std::string
  // construction, which may not be given a null pointer.
  const int32_t ready = scope != nullptr ? GetAccessToken(request, std::string(scope), token) : StartService();
  if (ready != 0) return Store(request, ready);
  // Fetched after the service has been authorized or started. Holding the shared pointer in a
  // local keeps the object alive until the exchange returns, even if the facade lets go of its own
  // reference meanwhile.
  std::shared_ptr<Maravel> maravel = Service<Maravel>();
  if (maravel == nullptr) return Store(request, kErrorServiceNotLocated);
  // The exchange runs first and fills in the response; its status is then stored beside the data.
  return Store(request, exchange(*maravel, token));
}

// The steps behind the explicit forms. Once the checks pass, just one of the two lambdas runs:
// fill when the call is queued, exchange when it is made at once. Both capture the caller's
// arguments by reference, which works because neither is kept after this function returns. Output
// and extra-parameter pointers do outlive it, as fill stores them in the call.
template <class Fill, class Exchange>
int32_t Ostrum_Maravel::RunExplicit(int32_t operationCode, const char* scope, int32_t accountType, bool valuesInTables,
                                    bool async, Callback callback, void* userData, Fill fill, Exchange exchange) {
  if (!Initialized()) return kErrorNotInitialized;
  // Checked when the call is queued and again when RunQueuedCall enters the method, so an account
  // that logs out in between makes the queued call end with this error.
  if (const int32_t loggedIn = Client().CheckLoggedIn(accountType)) return loggedIn;
  // The order of errors differs from RunForm: the login comes before the tables here, so a call
  // that fails both reports the login error.
  if (!valuesInTables) return kErrorInvalidParameter;
  if (async) {
    // callback and userData are used on this path alone. A synchronous call reports through its
    // return value and its outputs.
    AsyncRequestImpl* call = NewCall(operationCode, callback, userData);
    // Stored here for all operations, so the fill lambdas leave it out. RunQueuedCall reads the
    // same key before its switch.
    call->params["accountType"] = accountType;
    fill(*call);
    // The value returned is Queue's. It says nothing about the exchange, whose result belongs to
    // the later call made by RunQueuedCall.
    return Queue(call);
  }
  std::string token;
  // scope may not be null here, unlike in RunForm. DownloadUrl, the one operation without a scope,
  // spells out its own steps instead of coming through this function.
  if (const int32_t authorized = AuthorizeScopes(accountType, {scope}, token)) return authorized;
  std::shared_ptr<Maravel> maravel = Service<Maravel>();
  if (maravel == nullptr) return kErrorServiceNotLocated;
  // The exchange's status is returned directly. There is no request to store it in, which is why
  // the explicit forms also pass null as the service's last argument.
  return exchange(*maravel, token);
}

namespace {
// The shapes of an exchange's answer, for both forms.
template <class Send>
int32_t BodyList(OstrumRequest& request, int32_t itemType, Send send) {
  // The pointers start at null and 0, so a send that fails without writing them still hands on
  // defined values. StoreList receives the body whatever the status is, and it is not touched here
  // afterwards.
  char* body = nullptr;
  int32_t size = 0;
  const int32_t status = send(&body, &size);
  return StoreList(request, status, body, size, itemType);
}
// reportParse goes on to AppendList unchanged. CreateGroup is the one caller that passes true; the
// methods that read pages, imports, walls and feeds pass false.
template <class Send>
int32_t BodyAppend(SocialList* out, int32_t itemType, bool reportParse, Send send) {
  char* body = nullptr;
  int32_t size = 0;
  const int32_t status = send(&body, &size);
  return AppendList(out, status, body, size, itemType, reportParse);
}
// For answers that are a single record: an account, a group, a member or an event. One item is
// added on success and none on failure, and the body is freed by AppendWhole.
template <class Send>
int32_t BodyWhole(SocialList* out, int32_t itemType, Send send) {
  char* body = nullptr;
  int32_t size = 0;
  const int32_t status = send(&body, &size);
  return AppendWhole(out, status, body, size, itemType);
}
// For service methods that fill a std::string instead of a C buffer, so nothing has to be freed.
// The writes of events and group fields and the award claims use this shape in their request
// forms.
template <class Send>
int32_t TextList(OstrumRequest& request, int32_t itemType, Send send) {
  std::string text;
  const int32_t status = send(text);
  return StoreTextList(request, status, text, itemType);
}
// The counterpart of TextList for a caller's own list. A failure adds nothing, so the caller can
// keep one list across several calls.
template <class Send>
int32_t TextAppend(SocialList* out, int32_t itemType, Send send) {
  std::string text;
  const int32_t status = send(text);
  return AppendTextList(out, status, text, itemType);
}
}  // namespace

// ---- Connections, imports and downloads

int32_t Ostrum_Maravel::AddConnection(OstrumRequest& request) {
  // Read ahead of RunForm because the value is used twice: it picks the scope and it is sent. A
  // request that comes back through RunRequest passes here again, so the scope is then chosen from
  // the request's own entry once more.
  const std::string approval = Text(request, "required_approval");
  return RunForm(request, kOpAddConnection, approval.empty() ? kScopeSocial : kScopeConnectionOverride,
                 {{"connection_type", kInt, true},
                  {"target_credential", kString, true},
                  {"requester_credential", kString, false},
                  {"required_approval", kString, false}},
                 M::InTable(M::kConnectionTypeTexts, Int(request, "connection_type")),
                 [&](Maravel& service, const std::string& token) {
                   return service.AddConnection(token, Int(request, "connection_type"),
                                                Text(request, "target_credential"),
                                                Text(request, "requester_credential"), approval, &request);
                 });
}

// accountType is the signed-in account whose token is used, while targetAccountType and
// targetUserName name the other party. Both types are plain int32_t, so exchanging them compiles
// without a warning.
int32_t Ostrum_Maravel::AddConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                                      const std::string& targetUserName, const std::string& requesterCredential,
                                      const std::string& requiredApproval, bool async, Callback callback,
                                      void* userData) {
  // Built before any check, but just the synchronous path uses it. The queued path stores type and
  // name separately, and the later call builds the credential again from them.
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpAddConnection, requiredApproval.empty() ? kScopeSocial : kScopeConnectionOverride, accountType,
      M::InTable(M::kConnectionTypeTexts, connectionType), async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // This key and the next are common to the operations that name another account.
        // RunQueuedCall reads them once, ahead of its switch, into target and user.
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
        call.params["connection_type"] = connectionType;
        call.params["requester_credential"] = requesterCredential;
        // The later call needs this for more than sending it: the scope is picked from it again,
        // so it has to travel with the other arguments.
        call.params["required_approval"] = requiredApproval;
      },
      [&](Maravel& service, const std::string& token) {
        // The last argument is the request the exchange belongs to. An explicit call has none.
        return service.AddConnection(token, connectionType, target, requesterCredential, requiredApproval, nullptr);
      });
}

// kScopeSocial is enough for removal whatever was given when the connection was added: the
// approval value, and with it the wider scope, concerns AddConnection alone.
int32_t Ostrum_Maravel::RemoveConnection(OstrumRequest& request) {
  return RunForm(request, kOpRemoveConnection, kScopeSocial,
                 {{"target_credential", kString, true}, {"connection_type", kInt, true}},
                 M::InTable(M::kConnectionTypeTexts, Int(request, "connection_type")),
                 [&](Maravel& service, const std::string& token) {
                   return service.RemoveConnection(token, Int(request, "connection_type"),
                                                   Text(request, "target_credential"), &request);
                 });
}

int32_t Ostrum_Maravel::RemoveConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                                         const std::string& targetUserName, bool async, Callback callback,
                                         void* userData) {
  // The service takes one credential string, so type and name are joined here, while the request
  // form expects a complete target_credential.
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpRemoveConnection, kScopeSocial, accountType, M::InTable(M::kConnectionTypeTexts, connectionType), async,
      callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
        call.params["connection_type"] = connectionType;
      },
      [&](Maravel& service, const std::string& token) {
        return service.RemoveConnection(token, connectionType, target, nullptr);
      });
}

// The answer is the status code alone. There is no response data, so the code returned by the
// service's CheckConnection is what the caller has to look at.
int32_t Ostrum_Maravel::CheckConnection(OstrumRequest& request) {
  return RunForm(request, kOpCheckConnection, kScopeSocial,
                 {{"connection_type", kInt, true}, {"target_credential", kString, true}},
                 M::InTable(M::kConnectionTypeTexts, Int(request, "connection_type")),
                 [&](Maravel& service, const std::string& token) {
                   return service.CheckConnection(token, Int(request, "connection_type"),
                                                  Text(request, "target_credential"), &request);
                 });
}

// Stores the same keys as RemoveConnection; in the queue the operation code is what keeps the two
// apart.
int32_t Ostrum_Maravel::CheckConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                                        const std::string& targetUserName, bool async, Callback callback,
                                        void* userData) {
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpCheckConnection, kScopeSocial, accountType, M::InTable(M::kConnectionTypeTexts, connectionType), async,
      callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
        call.params["connection_type"] = connectionType;
      },
      [&](Maravel& service, const std::string& token) {
        return service.CheckConnection(token, connectionType, target, nullptr);
      });
}

// from_credential is a complete credential in this form, while the explicit form builds it from an
// account type and a user name. The connection type says how the imported accounts are to be
// connected and must be in its table.
int32_t Ostrum_Maravel::ImportConnections(OstrumRequest& request) {
  return RunForm(request, kOpImportConnections, kScopeSocial,
                 {{"from_credential", kString, true}, {"secret", kString, true}, {"connection_type", kInt, true}},
                 M::InTable(M::kConnectionTypeTexts, Int(request, "connection_type")),
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kAccountItemType, [&](char** body, int32_t* size) {
                     return service.ImportConnections(body, size, token, Int(request, "connection_type"),
                                                      Text(request, "from_credential"), Text(request, "secret"),
                                                      &request);
                   });
                 });
}

// The list must stay valid until a queued call has run, since the call keeps its address and not
// its contents. It may be null as far as this method is concerned, which passes it on untested.
int32_t Ostrum_Maravel::ImportConnections(int32_t accountType, SocialList* out, int32_t connectionType,
                                          int32_t sourceAccountType, const std::string& sourceUserName,
                                          const std::string& secret, bool async, Callback callback, void* userData) {
  const std::string source = M::TargetCredential(sourceAccountType, sourceUserName);
  return RunExplicit(
      kOpImportConnections, kScopeSocial, accountType, M::InTable(M::kConnectionTypeTexts, connectionType), async,
      callback, userData,
      [&](AsyncRequestImpl& call) {
        // The source account travels under the target keys because those are what RunQueuedCall
        // reads into target and user. Its case for this operation passes them back as the source.
        call.params["targetAccountType"] = sourceAccountType;
        call.params["targetUsername"] = sourceUserName;
        call.params["connection_type"] = connectionType;
        call.params["secret"] = secret;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kAccountItemType, false, [&](char** body, int32_t* size) {
          return service.ImportConnections(body, size, token, connectionType, source, secret, nullptr);
        });
      });
}

// import_type is text and has no table to be checked against, so true is passed for the table
// check and the string goes to the service as given.
int32_t Ostrum_Maravel::ImportAccount(OstrumRequest& request) {
  return RunForm(request, kOpImportAccount, kScopeSocial,
                 {{"from_credential", kString, true}, {"secret", kString, true}, {"import_type", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kAccountItemType, [&](char** body, int32_t* size) {
                     return service.ImportAccount(body, size, token, Text(request, "from_credential"),
                                                  Text(request, "secret"), Text(request, "import_type"), &request);
                   });
                 });
}

// The argument order shifts between layers: here the list comes second and the import type last,
// while the service takes source, secret and type in a row after the token. All three are strings,
// so the compiler does not notice an exchange.
int32_t Ostrum_Maravel::ImportAccount(int32_t accountType, SocialList* out, int32_t sourceAccountType,
                                      const std::string& sourceUserName, const std::string& secret,
                                      const std::string& importType, bool async, Callback callback, void* userData) {
  const std::string source = M::TargetCredential(sourceAccountType, sourceUserName);
  return RunExplicit(
      kOpImportAccount, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["targetAccountType"] = sourceAccountType;
        call.params["targetUsername"] = sourceUserName;
        call.params["secret"] = secret;
        call.params["import_type"] = importType;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kAccountItemType, false, [&](char** body, int32_t* size) {
          return service.ImportAccount(body, size, token, source, secret, importType, nullptr);
        });
      });
}

// limit, offset and the login age are optional, and the fallback of Uint is sent when they are
// missing. online is read as well, though it is not in the list given to Prelude.
int32_t Ostrum_Maravel::GetConnections(OstrumRequest& request) {
  return RunForm(request, kOpGetConnections, kScopeSocial,
                 {{"connection_type", kInt, true},
                  {"game", kString, true},
                  {"limit", kUint, false},
                  {"offset", kUint, false},
                  {"seconds_since_last_login", kUint, false}},
                 M::InTable(M::kConnectionTypeTexts, Int(request, "connection_type")),
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kConnectionItemType, [&](char** body, int32_t* size) {
                     return service.GetConnections(body, size, token, Int(request, "connection_type"),
                                                   Uint(request, "limit"), Uint(request, "offset"),
                                                   Text(request, "game"), Bool(request, "online"),
                                                   Uint(request, "seconds_since_last_login"), &request);
                   });
                 });
}

// The connection type comes before the list here, the reverse of ImportConnections. RunQueuedCall
// follows each method's own order.
int32_t Ostrum_Maravel::GetConnections(int32_t accountType, int32_t connectionType, SocialList* out, uint32_t limit,
                                       uint32_t offset, const std::string& game, bool online,
                                       uint32_t secondsSinceLastLogin, bool async, Callback callback,
                                       void* userData) {
  return RunExplicit(
      kOpGetConnections, kScopeSocial, accountType, M::InTable(M::kConnectionTypeTexts, connectionType), async,
      callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["connection_type"] = connectionType;
        call.params["limit"] = limit;
        call.params["offset"] = offset;
        call.params["seconds_since_last_login"] = secondsSinceLastLogin;
        // Stored as game_name, while the request form calls the same value game. RunQueuedCall
        // looks for game_name.
        call.params["game_name"] = game;
        // The one boolean among the queued arguments. It is read back with QueuedBool, not with
        // the text and number helpers that the other arguments use.
        call.params["online"] = online;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kConnectionItemType, false, [&](char** body, int32_t* size) {
          return service.GetConnections(body, size, token, connectionType, limit, offset, game, online,
                                        secondsSinceLastLogin, nullptr);
        });
      });
}

// No scope, so no token is fetched and the lambda leaves that parameter unnamed. A URL entry that
// is not a string passes the check here, which leaves its type to the parameter list; a string is
// refused here when IsDownloadableUrl rejects it.
int32_t Ostrum_Maravel::DownloadUrl(OstrumRequest& request) {
  return RunForm(request, kOpDownloadUrl, nullptr, {{"URL", kString, true}},
                 !request.GetInputValue("URL").isString() || M::IsDownloadableUrl(Text(request, "URL")),
                 [&](Maravel& service, const std::string&) {
                   char* body = nullptr;
                   int32_t size = 0;
                   const int32_t status = service.DownloadUrl(Text(request, "URL"), &body, &size, &request);
                   // Stored whatever the status is. If the service wrote nothing, the request is
                   // given null and size 0.
                   StoreRaw(request, body, size);
                   return status;
                 });
}

// Follows the steps of RunExplicit without the login and the token, neither of which a plain
// download needs. The URL is checked before queuing, so a bad one is reported to the caller at
// once and not through the callback.
int32_t Ostrum_Maravel::DownloadUrl(const std::string& url, char** buffer, int32_t* length, bool async,
                                    Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (!M::IsDownloadableUrl(url)) return kErrorInvalidParameter;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpDownloadUrl, callback, userData);
    call->params["URL"] = url;
    // The two addresses are kept in untyped fields, and RunQueuedCall casts them back to char**
    // and int32_t*. Those casts must match the types used here, and the caller's variables have to
    // exist until the queued call has run.
    call->firstPointer = buffer;
    call->secondPointer = length;
    return Queue(call);
  }
  // No token is requested, so nothing else would start the service. This has to come before it is
  // fetched.
  if (const int32_t started = StartService()) return started;
  std::shared_ptr<Maravel> maravel = Service<Maravel>();
  if (maravel == nullptr) return kErrorServiceNotLocated;
  // The service writes straight into the caller's buffer and length, with no list or copy in
  // between, so what they hold after a failure is decided there.
  return maravel->DownloadUrl(url, buffer, length, nullptr);
}

// ---- Requests and the account

int32_t Ostrum_Maravel::GetRequests(OstrumRequest& request) {
  // A missing request_type becomes kAnyRequest before the table check, so leaving it out asks for
  // all types instead of failing. This relies on the table having an entry for kAnyRequest. The
  // same local is both checked and sent.
  const int32_t type = Int(request, "request_type", M::kAnyRequest);
  return RunForm(request, kOpGetRequests, kScopeSocial,
                 {{"request_type", kInt, false}, {"limit", kUint, false}, {"status", kString, false},
                  {"offset", kUint, false}},
                 M::InTable(M::kRequestTypeTexts, type), [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kRequestItemType, [&](char** body, int32_t* size) {
                     return service.GetRequests(body, size, token, type, Uint(request, "limit"),
                                                Uint(request, "offset"), Text(request, "status"), &request);
                   });
                 });
}

// requestType is checked as it was passed, without the replacement that the request form makes for
// a missing entry. Limit, offset and status go on unchecked.
int32_t Ostrum_Maravel::GetRequests(int32_t accountType, SocialList* out, int32_t requestType, uint32_t limit,
                                    uint32_t offset, const std::string& status, bool async, Callback callback,
                                    void* userData) {
  return RunExplicit(
      kOpGetRequests, kScopeSocial, accountType, M::InTable(M::kRequestTypeTexts, requestType), async, callback,
      userData,
      [&](AsyncRequestImpl& call) {
        call.params["request_type"] = requestType;
        call.params["limit"] = limit;
        call.params["offset"] = offset;
        // The status filter belongs to this operation alone: GetSentRequests has neither the entry
        // nor the argument.
        call.params["status"] = status;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kRequestItemType, false, [&](char** body, int32_t* size) {
          return service.GetRequests(body, size, token, requestType, limit, offset, status, nullptr);
        });
      });
}

// Uses the same type table, default and item type as GetRequests, so the two lists can be handled
// alike. What differs is the operation code, the service method and the missing status filter.
int32_t Ostrum_Maravel::GetSentRequests(OstrumRequest& request) {
  const int32_t type = Int(request, "request_type", M::kAnyRequest);
  return RunForm(request, kOpGetSentRequests, kScopeSocial,
                 {{"request_type", kInt, false}, {"limit", kUint, false}, {"offset", kUint, false}},
                 M::InTable(M::kRequestTypeTexts, type), [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kRequestItemType, [&](char** body, int32_t* size) {
                     return service.GetSentRequests(body, size, token, type, Uint(request, "limit"),
                                                    Uint(request, "offset"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetSentRequests(int32_t accountType, SocialList* out, int32_t requestType, uint32_t limit,
                                        uint32_t offset, bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpGetSentRequests, kScopeSocial, accountType, M::InTable(M::kRequestTypeTexts, requestType), async, callback,
      userData,
      [&](AsyncRequestImpl& call) {
        // The type is stored even when it is kAnyRequest, so the queued call checks and sends the
        // very value that the caller passed.
        call.params["request_type"] = requestType;
        call.params["limit"] = limit;
        call.params["offset"] = offset;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kRequestItemType, false, [&](char** body, int32_t* size) {
          return service.GetSentRequests(body, size, token, requestType, limit, offset, nullptr);
        });
      });
}

// Writes both forms of an operation whose one argument is a request id and whose answer is the
// status alone. Name is pasted into the operation code and is also the service method, so a new
// action needs kOp followed by its name, a Maravel method taking token, id and request, and a case
// in each dispatcher. The key request_id is the same in both forms.
#define OSTRUM_MARAVEL_REQUEST_ACTION(Name)                                                                      \
  int32_t Ostrum_Maravel::Name(OstrumRequest& request) {                                                         \
    return RunForm(request, kOp##Name, kScopeSocial, {{"request_id", kString, true}}, true,                      \
                   [&](Maravel& service, const std::string& token) {                                            \
                     return service.Name(token, Text(request, "request_id"), &request);                         \
                   });                                                                                           \
  }                                                                                                              \
  int32_t Ostrum_Maravel::Name(int32_t accountType, const std::string& requestId, bool async, Callback callback, \
                               void* userData) {                                                                 \
    return RunExplicit(                                                                                          \
        kOp##Name, kScopeSocial, accountType, true, async, callback, userData,                                  \
        [&](AsyncRequestImpl& call) { call.params["request_id"] = requestId; },                                  \
        [&](Maravel& service, const std::string& token) { return service.Name(token, requestId, nullptr); });    \
  }

// The four share everything but their name, so a change to the macro reaches all of them. The
// macro is undefined right after them, since it would expand to nothing useful elsewhere.
OSTRUM_MARAVEL_REQUEST_ACTION(CancelSentRequest)
OSTRUM_MARAVEL_REQUEST_ACTION(AcceptRequest)
OSTRUM_MARAVEL_REQUEST_ACTION(RejectRequest)
OSTRUM_MARAVEL_REQUEST_ACTION(IgnoreRequest)
#undef OSTRUM_MARAVEL_REQUEST_ACTION

int32_t Ostrum_Maravel::SetAccountInfo(OstrumRequest& request) {
  // All three entries are optional, so a request may carry just some of them. The service receives
  // whatever Text returns for a missing one, and it is not told here that the entry was absent.
  return RunForm(request, kOpSetAccountInfo, kScopeSocial,
                 {{"username", kString, false}, {"language", kString, false}, {"country", kString, false}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return service.SetAccountInfo(token, Text(request, "username"), Text(request, "language"),
                                                 Text(request, "country"), &request);
                 });
}

int32_t Ostrum_Maravel::SetAccountInfo(int32_t accountType, const std::string& userName, const std::string& language,
                                       const std::string& country, bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpSetAccountInfo, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["username"] = userName;
        // Stored as lang, while the request form reads language. RunQueuedCall looks for lang, so
        // the shorter key has to stay as long as the dispatcher uses it.
        call.params["lang"] = language;
        call.params["country"] = country;
      },
      [&](Maravel& service, const std::string& token) {
        return service.SetAccountInfo(token, userName, language, country, nullptr);
      });
}

int32_t Ostrum_Maravel::GetAccountInfo(OstrumRequest& request) {
  return RunForm(request, kOpGetAccountInfo, kScopeSocial, {{"credential", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   // Items are labelled kAccountDetailsItemType in this form, while the explicit
                   // form labels them kAccountItemType. Code that handles both results has to
                   // expect either type.
                   return BodyList(request, kAccountDetailsItemType, [&](char** body, int32_t* size) {
                     return service.GetAccountInfo(body, size, token, Text(request, "credential"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetAccountInfo(int32_t accountType, SocialList* out, int32_t targetAccountType,
                                       const std::string& targetUserName, bool async, Callback callback,
                                       void* userData) {
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpGetAccountInfo, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        // The answer is one account, so the document becomes a single item. If it does not parse,
        // the result is kErrorMalformedRecord and the caller's list stays as it was.
        return BodyWhole(out, kAccountItemType, [&](char** body, int32_t* size) {
          return service.GetAccountInfo(body, size, token, target, nullptr);
        });
      });
}

int32_t Ostrum_Maravel::SetStatusLine(OstrumRequest& request) {
  return RunForm(request, kOpSetStatusLine, kScopeSocial, {{"status_line", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return service.SetStatusLine(token, Text(request, "status_line"), &request);
                 });
}

// The string is sent as passed, an empty one included. In the request form the status_line entry
// is marked as required, so there it cannot simply be left out.
int32_t Ostrum_Maravel::SetStatusLine(int32_t accountType, const std::string& statusLine, bool async,
                                      Callback callback, void* userData) {
  return RunExplicit(
      kOpSetStatusLine, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) { call.params["statusLine"] = statusLine; },
      [&](Maravel& service, const std::string& token) { return service.SetStatusLine(token, statusLine, nullptr); });
}

// ---- Groups and their fields

int32_t Ostrum_Maravel::CreateGroup(OstrumRequest& request) {
  // Optional, yet checked: whatever Int returns for a missing entry also has to be in the
  // membership table, or the request is refused.
  const int32_t membership = Int(request, "membership");
  // Read as unsigned because the entry is declared so, then converted for the service, which takes
  // a signed type as the explicit form does.
  const int32_t groupType = static_cast<int32_t>(Uint(request, "type"));
  // The range is tested on the unsigned value, so a large number cannot pass by turning negative
  // in the conversion: 1 passes, 2 and 4294967295 are refused. A missing or differently typed
  // entry passes here, which leaves it to the parameter list.
  const bool typeInTable = !request.GetInputValue("type").isUInt() ||
                           (request.GetInputValue("type").asUInt() < 2u);
  return RunForm(request, kOpCreateGroup, kScopeGroup,
                 {{"name", kString, true},
                  {"category", kString, true},
                  {"description", kString, false},
                  {"member_limit", kUint, false},
                  {"group_id", kString, false},
                  {"membership", kInt, false},
                  {"type", kUint, false}},
                 M::InTable(M::kMembershipTexts, membership) && typeInTable,
                 [&](Maravel& service, const std::string& token) {
                   // The map is a local of this lambda and outlives the inner one, so its address
                   // stays good for the whole send.
                   const SocialParams extra = AdditionalOf(request);
                   return BodyList(request, kGroupItemType, [&](char** body, int32_t* size) {
                     return service.CreateGroup(body, size, token, groupType, Text(request, "name"),
                                                Text(request, "category"), Text(request, "description"),
                                                Uint(request, "member_limit"), Text(request, "group_id"), membership,
                                                &extra, &request);
                   });
                 });
}

// Here the group type is checked against its text table, as membership is, and not against a fixed
// bound. extra may be used by a later queued call and must then outlive it.
int32_t Ostrum_Maravel::CreateGroup(int32_t accountType, SocialList* out, int32_t groupType, const std::string& name,
                                    const std::string& category, const std::string& description, uint32_t memberLimit,
                                    const std::string& groupId, int32_t membership, const SocialParams* extra,
                                    bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpCreateGroup, kScopeGroup, accountType,
      M::InTable(M::kGroupTypeTexts, groupType) && M::InTable(M::kMembershipTexts, membership), async, callback,
      userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_name"] = name;
        call.params["group_category"] = category;
        call.params["group_description"] = description;
        call.params["member_limit"] = memberLimit;
        call.params["group_id"] = groupId;
        call.params["membership"] = membership;
        call.params["group_type"] = groupType;
        // Only the pointer is stored. The cast is needed because the field is not const;
        // RunQueuedCall gives it back to a parameter that is const again, so nothing in this class
        // writes through it.
        call.additionalParamsInput = const_cast<SocialParams*>(extra);
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        // true asks AppendList for its parse reporting. The other operations that read through
        // BodyAppend leave it off.
        return BodyAppend(out, kGroupItemType, true, [&](char** body, int32_t* size) {
          return service.CreateGroup(body, size, token, groupType, name, category, description, memberLimit, groupId,
                                     membership, extra, nullptr);
        });
      });
}

// Takes the fields of CreateGroup without the group type, which is not sent on an update. Name and
// category are required here as well, so a request has to repeat them even when it changes just
// the description.
int32_t Ostrum_Maravel::UpdateGroup(OstrumRequest& request) {
  const int32_t membership = Int(request, "membership");
  return RunForm(request, kOpUpdateGroup, kScopeGroup,
                 {{"name", kString, true},
                  {"category", kString, true},
                  {"description", kString, false},
                  {"member_limit", kUint, false},
                  {"group_id", kString, false},
                  {"membership", kInt, false}},
                 M::InTable(M::kMembershipTexts, membership), [&](Maravel& service, const std::string& token) {
                   const SocialParams extra = AdditionalOf(request);
                   return BodyList(request, kGroupItemType, [&](char** body, int32_t* size) {
                     return service.UpdateGroup(body, size, token, Text(request, "name"), Text(request, "category"),
                                                Text(request, "description"), Uint(request, "member_limit"),
                                                Text(request, "group_id"), membership, &extra, &request);
                   });
                 });
}

int32_t Ostrum_Maravel::UpdateGroup(int32_t accountType, SocialList* out, const std::string& name,
                                    const std::string& category, const std::string& description, uint32_t memberLimit,
                                    const std::string& groupId, int32_t membership, const SocialParams* extra,
                                    bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpUpdateGroup, kScopeGroup, accountType, M::InTable(M::kMembershipTexts, membership), async, callback,
      userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_name"] = name;
        call.params["group_category"] = category;
        call.params["group_description"] = description;
        call.params["member_limit"] = memberLimit;
        call.params["group_id"] = groupId;
        call.params["membership"] = membership;
        call.additionalParamsInput = const_cast<SocialParams*>(extra);
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        // Read as a single record, while CreateGroup goes through BodyAppend. An empty or
        // unreadable answer therefore ends in kErrorMalformedRecord.
        return BodyWhole(out, kGroupItemType, [&](char** body, int32_t* size) {
          return service.UpdateGroup(body, size, token, name, category, description, memberLimit, groupId, membership,
                                     extra, nullptr);
        });
      });
}

// Deleting asks for kScopeSocial, not for the group scope that creating and updating use.
int32_t Ostrum_Maravel::DeleteGroup(OstrumRequest& request) {
  return RunForm(request, kOpDeleteGroup, kScopeSocial, {{"group_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return service.DeleteGroup(token, Text(request, "group_id"), &request);
                 });
}

// There is no output besides the status, so a queued deletion holds no pointer into the caller's
// data other than userData.
int32_t Ostrum_Maravel::DeleteGroup(int32_t accountType, const std::string& groupId, bool async, Callback callback,
                                    void* userData) {
  return RunExplicit(
      kOpDeleteGroup, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) { call.params["group_id"] = groupId; },
      [&](Maravel& service, const std::string& token) { return service.DeleteGroup(token, groupId, nullptr); });
}

int32_t Ostrum_Maravel::GetGroup(OstrumRequest& request) {
  return RunForm(request, kOpGetGroup, kScopeSocial, {{"group_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   // Read through StoreList, while the explicit form takes the answer as one whole
                   // document. Both label the result as a group.
                   return BodyList(request, kGroupItemType, [&](char** body, int32_t* size) {
                     return service.GetGroup(body, size, token, Text(request, "group_id"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetGroup(int32_t accountType, SocialList* out, const std::string& groupId, bool async,
                                 Callback callback, void* userData) {
  return RunExplicit(
      kOpGetGroup, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_id"] = groupId;
        // The address of the caller's list, not a copy. RunQueuedCall passes it back in, and the
        // later synchronous call appends the group there.
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyWhole(out, kGroupItemType, [&](char** body, int32_t* size) {
          return service.GetGroup(body, size, token, groupId, nullptr);
        });
      });
}

// None of the entries is required, so an empty request is valid and lists groups with the fallback
// values of Text and Uint. No bound is put on limit or offset at this point.
int32_t Ostrum_Maravel::ListGroups(OstrumRequest& request) {
  return RunForm(request, kOpListGroups, kScopeSocial,
                 {{"category", kString, false}, {"limit", kUint, false}, {"offset", kUint, false}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kGroupItemType, [&](char** body, int32_t* size) {
                     return service.ListGroups(body, size, token, Text(request, "category"), Uint(request, "limit"),
                                               Uint(request, "offset"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::ListGroups(int32_t accountType, SocialList* out, const std::string& category, uint32_t limit,
                                   uint32_t offset, bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpListGroups, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // Stored as group_category, the key that CreateGroup and UpdateGroup also use when queued.
        // The request form names the same value category.
        call.params["group_category"] = category;
        call.params["limit"] = limit;
        call.params["offset"] = offset;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kGroupItemType, false, [&](char** body, int32_t* size) {
          return service.ListGroups(body, size, token, category, limit, offset, nullptr);
        });
      });
}

// The entry object holds the new value; the explicit form calls it value and stores it as
// group_field_value. The answer arrives as text and is read as group items, so the caller gets
// group data back and not just a status.
int32_t Ostrum_Maravel::SetGroupField(OstrumRequest& request) {
  return RunForm(request, kOpSetGroupField, kScopeSocial,
                 {{"group_id", kString, true}, {"field", kString, true}, {"object", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return TextList(request, kGroupItemType, [&](std::string& text) {
                     return service.SetGroupField(text, token, Text(request, "group_id"), Text(request, "field"),
                                                  Text(request, "object"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::SetGroupField(int32_t accountType, SocialList* out, const std::string& groupId,
                                      const std::string& field, const std::string& value, bool async,
                                      Callback callback, void* userData) {
  return RunExplicit(
      kOpSetGroupField, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_id"] = groupId;
        // The field's name and value have longer keys here than in ModifyGroupField, which stores
        // the same kind of arguments as field and object. Each case in RunQueuedCall follows its
        // own method.
        call.params["group_field_name"] = field;
        call.params["group_field_value"] = value;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return TextAppend(out, kGroupItemType, [&](std::string& text) {
          return service.SetGroupField(text, token, groupId, field, value, nullptr);
        });
      });
}

// The one group operation that keeps its answer as plain text: the string is not parsed, so the
// caller receives the field as the service returned it.
int32_t Ostrum_Maravel::GetGroupField(OstrumRequest& request) {
  return RunForm(request, kOpGetGroupField, kScopeSocial, {{"group_id", kString, true}, {"field", kString, true}},
                 true, [&](Maravel& service, const std::string& token) {
                   std::string text;
                   const int32_t status =
                       service.GetGroupField(text, token, Text(request, "group_id"), Text(request, "field"), &request);
                   // Runs on failure too, so the response is whatever text the service left. The
                   // status has to be looked at before the text is used.
                   request.SetResponse(text);
                   return status;
                 });
}

int32_t Ostrum_Maravel::GetGroupField(int32_t accountType, std::string* answer, const std::string& groupId,
                                      const std::string& field, bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpGetGroupField, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_id"] = groupId;
        call.params["group_field_name"] = field;
        // The address of the caller's string, kept in an untyped field. RunQueuedCall casts it
        // back to std::string*, which must remain the type stored here.
        call.firstPointer = answer;
      },
      [&](Maravel& service, const std::string& token) {
        std::string text;
        const int32_t status = service.GetGroupField(text, token, groupId, field, nullptr);
        // The caller's string is replaced, not appended to, and this happens even when the
        // exchange fails. An error found before the exchange, such as a missing login, leaves it
        // alone.
        if (answer != nullptr) *answer = text;
        return status;
      });
}

// The operation is required and must be in its table. Unlike SetGroupField this asks for the clan
// scope, so the two are not interchangeable for an account even where the effect would be the
// same.
int32_t Ostrum_Maravel::ModifyGroupField(OstrumRequest& request) {
  const int32_t operation = Int(request, "operation");
  return RunForm(request, kOpModifyGroupField, kScopeClan,
                 {{"group_id", kString, true}, {"field", kString, true}, {"object", kString, true},
                  {"operation", kInt, true}},
                 M::InTable(M::kFieldOperationTexts, operation), [&](Maravel& service, const std::string& token) {
                   return TextList(request, kGroupItemType, [&](std::string& text) {
                     return service.ModifyGroupField(text, token, Text(request, "group_id"), Text(request, "field"),
                                                     Text(request, "object"), operation, &request);
                   });
                 });
}

int32_t Ostrum_Maravel::ModifyGroupField(int32_t accountType, SocialList* out, int32_t operation,
                                         const std::string& groupId, const std::string& field, const std::string& value,
                                         bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpModifyGroupField, kScopeClan, accountType, M::InTable(M::kFieldOperationTexts, operation), async, callback,
      userData,
      [&](AsyncRequestImpl& call) {
        // The operation is stored as type and the group as groupID, names that no other queued
        // operation here uses. RunQueuedCall reads exactly these spellings.
        call.params["type"] = operation;
        call.params["groupID"] = groupId;
        call.params["field"] = field;
        call.params["object"] = value;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return TextAppend(out, kGroupItemType, [&](std::string& text) {
          // The service takes the operation last, after the value, while this method has it ahead
          // of the group id. The strings in between keep their order.
          return service.ModifyGroupField(text, token, groupId, field, value, operation, nullptr);
        });
      });
}

// ---- Members

int32_t Ostrum_Maravel::GetGroupMember(OstrumRequest& request) {
  // The member is named by a complete credential, and the answer is stored as account items, the
  // same type that the member list of GetGroupMembers gives.
  return RunForm(request, kOpGetGroupMember, kScopeSocial, {{"group_id", kString, true}, {"credential", kString, true}},
                 true, [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kAccountItemType, [&](char** body, int32_t* size) {
                     return service.GetGroupMember(body, size, token, Text(request, "group_id"),
                                                   Text(request, "credential"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetGroupMember(int32_t accountType, SocialList* out, const std::string& groupId,
                                       int32_t targetAccountType, const std::string& targetUserName, bool async,
                                       Callback callback, void* userData) {
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpGetGroupMember, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_id"] = groupId;
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        // One member is one document, so at most one item is added. A null list still leaves the
        // answer checked and the result meaningful.
        return BodyWhole(out, kAccountItemType, [&](char** body, int32_t* size) {
          return service.GetGroupMember(body, size, token, groupId, target, nullptr);
        });
      });
}

int32_t Ostrum_Maravel::AddGroupMember(OstrumRequest& request) {
  // Adding and joining share one operation code, so the variant is written into the request for
  // RunRequest to find. This has to happen before RunForm, where an asynchronous request may leave
  // for the queue. The entry is overwritten each time, so a request used earlier for a join does
  // not keep the old name.
  if (request.IsAsyncOperation() == 1) request[kCalled] = kCalledAdd;
  return RunForm(request, kOpAddGroupMember, kScopeSocial, {{"group_id", kString, true}, {"credential", kString, true}},
                 true, [&](Maravel& service, const std::string& token) {
                   return service.AddGroupMember(token, Text(request, "group_id"), Text(request, "credential"),
                                                 &request);
                 });
}

int32_t Ostrum_Maravel::AddGroupMember(int32_t accountType, const std::string& groupId, int32_t targetAccountType,
                                       const std::string& targetUserName, bool async, Callback callback,
                                       void* userData) {
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpAddGroupMember, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // Decides the case where the user name is empty: with this name recorded the queued call
        // stays an add with an empty target, and without it RunQueuedCall would take it for a
        // join.
        call.params[kCalled] = kCalledAdd;
        call.params["group_id"] = groupId;
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
      },
      [&](Maravel& service, const std::string& token) {
        return service.AddGroupMember(token, groupId, target, nullptr);
      });
}

int32_t Ostrum_Maravel::JoinGroup(OstrumRequest& request) {
  // With this name recorded, a request that still holds a credential entry from earlier use runs
  // as a join. Going by the entry alone, RunRequest would choose AddGroupMember.
  if (request.IsAsyncOperation() == 1) request[kCalled] = kCalledJoin;
  return RunForm(request, kOpAddGroupMember, kScopeSocial, {{"group_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   // The credential is the fixed word for the player, so a credential entry in the
                   // request has no effect on a join.
                   return service.AddGroupMember(token, Text(request, "group_id"), kSelf, &request);
                 });
}

int32_t Ostrum_Maravel::JoinGroup(int32_t accountType, const std::string& groupId, bool async, Callback callback,
                                  void* userData) {
  return RunExplicit(
      kOpAddGroupMember, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // No target keys are stored, since a join has no target. The recorded name is what leads
        // back to JoinGroup.
        call.params[kCalled] = kCalledJoin;
        call.params["group_id"] = groupId;
      },
      [&](Maravel& service, const std::string& token) { return service.AddGroupMember(token, groupId, kSelf, nullptr); });
}

int32_t Ostrum_Maravel::RemoveGroupMember(OstrumRequest& request) {
  // Removing and leaving share a code as adding and joining do. The name is recorded for
  // asynchronous requests only; a synchronous call goes on in this very method and needs no hint.
  if (request.IsAsyncOperation() == 1) request[kCalled] = kCalledRemove;
  return RunForm(request, kOpRemoveGroupMember, kScopeSocial,
                 {{"group_id", kString, true}, {"credential", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return service.RemoveGroupMember(token, Text(request, "group_id"), Text(request, "credential"),
                                                    &request);
                 });
}

int32_t Ostrum_Maravel::RemoveGroupMember(int32_t accountType, const std::string& groupId, int32_t targetAccountType,
                                          const std::string& targetUserName, bool async, Callback callback,
                                          void* userData) {
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpRemoveGroupMember, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // Keeps a removal apart from a leave when the target name is empty. Otherwise a removal
        // with a missing name could turn into the player leaving the group.
        call.params[kCalled] = kCalledRemove;
        call.params["group_id"] = groupId;
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
      },
      [&](Maravel& service, const std::string& token) {
        return service.RemoveGroupMember(token, groupId, target, nullptr);
      });
}

int32_t Ostrum_Maravel::LeaveGroup(OstrumRequest& request) {
  // If the request is asynchronous and this runs again from RunRequest, it writes the same name
  // once more, because that name is what selected LeaveGroup.
  if (request.IsAsyncOperation() == 1) request[kCalled] = kCalledLeave;
  return RunForm(request, kOpRemoveGroupMember, kScopeSocial, {{"group_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   // The service has no separate call for leaving: it is a removal of the player's
                   // own membership.
                   return service.RemoveGroupMember(token, Text(request, "group_id"), kSelf, &request);
                 });
}

int32_t Ostrum_Maravel::LeaveGroup(int32_t accountType, const std::string& groupId, bool async, Callback callback,
                                   void* userData) {
  return RunExplicit(
      kOpRemoveGroupMember, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params[kCalled] = kCalledLeave;
        // The group id is all that a leave has to carry besides the account and the recorded name.
        call.params["group_id"] = groupId;
      },
      [&](Maravel& service, const std::string& token) {
        return service.RemoveGroupMember(token, groupId, kSelf, nullptr);
      });
}

// The attributes do not appear in the parameter list. They come from the additional parameters of
// the request, and the service receives them as one map.
int32_t Ostrum_Maravel::UpdateGroupMember(OstrumRequest& request) {
  return RunForm(request, kOpUpdateGroupMember, kScopeSocial,
                 {{"group_id", kString, true}, {"credential", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   // Kept in a local because the service takes a pointer. The temporary returned
                   // by AdditionalOf would end too early if its address were kept across
                   // statements.
                   const SocialParams attributes = AdditionalOf(request);
                   return service.UpdateGroupMember(token, Text(request, "group_id"), Text(request, "credential"),
                                                    &attributes, &request);
                 });
}

// The argument order is unlike that of the other methods: the group and the attributes come first
// and the account third. RunQueuedCall has to follow it.
int32_t Ostrum_Maravel::UpdateGroupMember(const std::string& groupId, const SocialParams* attributes,
                                          int32_t accountType, int32_t targetAccountType,
                                          const std::string& targetUserName, bool async, Callback callback,
                                          void* userData) {
  const std::string target = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpUpdateGroupMember, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_id"] = groupId;
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
        // The map itself stays with the caller, who must keep it unchanged and alive until a
        // queued update has run. A null pointer is stored and passed on as null.
        call.additionalParamsInput = const_cast<SocialParams*>(attributes);
      },
      [&](Maravel& service, const std::string& token) {
        return service.UpdateGroupMember(token, groupId, target, attributes, nullptr);
      });
}

// limit and offset are optional and select a part of the member list. The items have the same type
// as the single one from GetGroupMember.
int32_t Ostrum_Maravel::GetGroupMembers(OstrumRequest& request) {
  return RunForm(request, kOpGetGroupMembers, kScopeSocial,
                 {{"group_id", kString, true}, {"limit", kUint, false}, {"offset", kUint, false}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kAccountItemType, [&](char** body, int32_t* size) {
                     return service.GetGroupMembers(body, size, token, Text(request, "group_id"),
                                                    Uint(request, "limit"), Uint(request, "offset"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetGroupMembers(int32_t accountType, SocialList* out, const std::string& groupId,
                                        uint32_t limit, uint32_t offset, bool async, Callback callback,
                                        void* userData) {
  return RunExplicit(
      kOpGetGroupMembers, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["group_id"] = groupId;
        call.params["limit"] = limit;
        call.params["offset"] = offset;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        // Several items may arrive and are appended, so successive pages can be collected in one
        // list by raising the offset, for instance limit 20 with offsets 0, 20 and 40.
        return BodyAppend(out, kAccountItemType, false, [&](char** body, int32_t* size) {
          return service.GetGroupMembers(body, size, token, groupId, limit, offset, nullptr);
        });
      });
}

// ---- Events, tournaments and awards

int32_t Ostrum_Maravel::CreateEvent(OstrumRequest& request) {
  // tournament is required when an event is created and optional when it is updated. Dates are
  // taken as text; they are neither parsed nor compared here, so a malformed date reaches the
  // service.
  return RunForm(request, kOpCreateEvent, kScopeEvent,
                 {{"name", kString, true},
                  {"description", kString, true},
                  {"category", kString, true},
                  {"start_date", kString, true},
                  {"end_date", kString, true},
                  {"tournament", kString, true},
                  {"group_id", kString, false}},
                 true, [&](Maravel& service, const std::string& token) {
                   // Further event fields come from the additional parameters and sit beside the
                   // fixed ones. The local lives until TextList has returned.
                   const SocialParams extra = AdditionalOf(request);
                   return TextList(request, kEventItemType, [&](std::string& text) {
                     return service.CreateEvent(text, token, Text(request, "name"), Text(request, "description"),
                                                Text(request, "category"), Text(request, "start_date"),
                                                Text(request, "end_date"), Text(request, "group_id"),
                                                Text(request, "tournament"), &extra, &request);
                   });
                 });
}

int32_t Ostrum_Maravel::CreateEvent(int32_t accountType, SocialList* out, const std::string& name,
                                    const std::string& description, const std::string& category,
                                    const std::string& startDate, const std::string& endDate,
                                    const std::string& groupId, const std::string& tournament,
                                    const SocialParams* extra, bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpCreateEvent, kScopeEvent, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // The queued keys have an event_ prefix for name, description and category, and differ
        // from the request's entries for dates and tournament as well. UpdateEvent stores the same
        // set plus the event id, and both cases in RunQueuedCall rely on it.
        call.params["event_name"] = name;
        call.params["event_description"] = description;
        call.params["event_category"] = category;
        call.params["startDate"] = startDate;
        call.params["endDate"] = endDate;
        call.params["group_id"] = groupId;
        call.params["tournamentObj"] = tournament;
        call.additionalParamsInput = const_cast<SocialParams*>(extra);
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return TextAppend(out, kEventItemType, [&](std::string& text) {
          // Eight strings in a row go to the service, with the group id ahead of the tournament. A
          // wrong order compiles, so a new argument has to be placed with care in the method, the
          // service call and the dispatcher alike.
          return service.CreateEvent(text, token, name, description, category, startDate, endDate, groupId,
                                     tournament, extra, nullptr);
        });
      });
}

// Requires the fields that CreateEvent requires, apart from the tournament, and the event id as
// well. An update therefore has to repeat name, description, category and both dates even when one
// of them changes.
int32_t Ostrum_Maravel::UpdateEvent(OstrumRequest& request) {
  return RunForm(request, kOpUpdateEvent, kScopeEvent,
                 {{"event_id", kString, true},
                  {"name", kString, true},
                  {"description", kString, true},
                  {"category", kString, true},
                  {"start_date", kString, true},
                  {"end_date", kString, true},
                  {"group_id", kString, false},
                  {"tournament", kString, false}},
                 true, [&](Maravel& service, const std::string& token) {
                   const SocialParams extra = AdditionalOf(request);
                   return TextList(request, kEventItemType, [&](std::string& text) {
                     return service.UpdateEvent(text, token, Text(request, "event_id"), Text(request, "name"),
                                                Text(request, "description"), Text(request, "category"),
                                                Text(request, "start_date"), Text(request, "end_date"),
                                                Text(request, "group_id"), Text(request, "tournament"), &extra,
                                                &request);
                   });
                 });
}

int32_t Ostrum_Maravel::UpdateEvent(int32_t accountType, SocialList* out, const std::string& eventId,
                                    const std::string& name, const std::string& description,
                                    const std::string& category, const std::string& startDate,
                                    const std::string& endDate, const std::string& groupId,
                                    const std::string& tournament, const SocialParams* extra, bool async,
                                    Callback callback, void* userData) {
  return RunExplicit(
      kOpUpdateEvent, kScopeEvent, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // Stored as eventId, while the request form of this operation reads event_id. The explicit
        // event and award operations all queue the id under this spelling.
        call.params["eventId"] = eventId;
        call.params["event_name"] = name;
        call.params["event_description"] = description;
        call.params["event_category"] = category;
        call.params["startDate"] = startDate;
        call.params["endDate"] = endDate;
        call.params["group_id"] = groupId;
        call.params["tournamentObj"] = tournament;
        call.additionalParamsInput = const_cast<SocialParams*>(extra);
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return TextAppend(out, kEventItemType, [&](std::string& text) {
          return service.UpdateEvent(text, token, eventId, name, description, category, startDate, endDate, groupId,
                                     tournament, extra, nullptr);
        });
      });
}

// Asks for kScopeSocial, although creating and updating an event use the event scope.
int32_t Ostrum_Maravel::DeleteEvent(OstrumRequest& request) {
  return RunForm(request, kOpDeleteEvent, kScopeSocial, {{"event_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return service.DeleteEvent(token, Text(request, "event_id"), &request);
                 });
}

int32_t Ostrum_Maravel::DeleteEvent(int32_t accountType, const std::string& eventId, bool async, Callback callback,
                                    void* userData) {
  return RunExplicit(
      kOpDeleteEvent, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) { call.params["eventId"] = eventId; },
      [&](Maravel& service, const std::string& token) { return service.DeleteEvent(token, eventId, nullptr); });
}

// The entry is named eventId in this request, where DeleteEvent and UpdateEvent expect event_id. A
// request built for one of those has to have the id added under the other name.
int32_t Ostrum_Maravel::GetEvent(OstrumRequest& request) {
  return RunForm(request, kOpGetEvent, kScopeSocial, {{"eventId", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kEventItemType, [&](char** body, int32_t* size) {
                     return service.GetEvent(body, size, token, Text(request, "eventId"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetEvent(int32_t accountType, SocialList* out, const std::string& eventId, bool async,
                                 Callback callback, void* userData) {
  return RunExplicit(
      kOpGetEvent, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["eventId"] = eventId;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        // A single event, read as one whole document. The lists from SearchEvents go through
        // BodyAppend instead.
        return BodyWhole(out, kEventItemType, [&](char** body, int32_t* size) {
          return service.GetEvent(body, size, token, eventId, nullptr);
        });
      });
}

// All ids arrive in one string that is passed on without being split or counted. This operation is
// defined for requests alone, which is why RunQueuedCall has no case for its code.
int32_t Ostrum_Maravel::GetEvents(OstrumRequest& request) {
  return RunForm(request, kOpGetEvents, kScopeSocial, {{"event_ids", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return TextList(request, kEventItemType, [&](std::string& text) {
                     return service.GetEvents(text, token, Text(request, "event_ids"), &request);
                   });
                 });
}

// limit is required here, while the other lists treat it as optional, so a request has to say how
// many events it wants. The status, keywords and offset may be left out.
int32_t Ostrum_Maravel::SearchEvents(OstrumRequest& request) {
  return RunForm(request, kOpSearchEvents, kScopeSocial,
                 {{"category", kString, true},
                  {"limit", kUint, true},
                  {"status", kString, false},
                  {"keywords", kString, false},
                  {"offset", kUint, false}},
                 true, [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kEventItemType, [&](char** body, int32_t* size) {
                     return service.SearchEvents(body, size, token, Text(request, "category"), Text(request, "status"),
                                                 Text(request, "keywords"), Uint(request, "limit"),
                                                 Uint(request, "offset"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::SearchEvents(int32_t accountType, SocialList* out, const std::string& category,
                                     const std::string& status, const std::string& keywords, uint32_t limit,
                                     uint32_t offset, bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpSearchEvents, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        // Stored under event_category, shared with the event writes; the request's own entry is
        // category.
        call.params["event_category"] = category;
        call.params["status"] = status;
        call.params["keywords"] = keywords;
        call.params["limit"] = limit;
        call.params["offset"] = offset;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kEventItemType, false, [&](char** body, int32_t* size) {
          return service.SearchEvents(body, size, token, category, status, keywords, limit, offset, nullptr);
        });
      });
}

int32_t Ostrum_Maravel::SetEventTournament(OstrumRequest& request) {
  // A missing delivery becomes kKesslin before the table check, so the entry can be left out. The
  // default is handled in this form alone; the explicit one checks the value it is given.
  const int32_t delivery = Int(request, "delivery", M::kKesslin);
  return RunForm(request, kOpSetEventTournament, kScopeSocial,
                 {{"eventId", kString, true},
                  {"event_type", kString, true},
                  {"leaderboard", kString, true},
                  {"delivery", kInt, false}},
                 M::InTable(M::kDeliveryMethodTexts, delivery), [&](Maravel& service, const std::string& token) {
                   return TextList(request, kEventItemType, [&](std::string& text) {
                     return service.SetEventTournament(text, token, Text(request, "eventId"),
                                                       Text(request, "event_type"), Text(request, "leaderboard"),
                                                       delivery, &request);
                   });
                 });
}

int32_t Ostrum_Maravel::SetEventTournament(int32_t accountType, SocialList* out, const std::string& eventId,
                                           const std::string& type, const std::string& leaderboard, int32_t delivery,
                                           bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpSetEventTournament, kScopeSocial, accountType, M::InTable(M::kDeliveryMethodTexts, delivery), async,
      callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["eventId"] = eventId;
        call.params["event_type"] = type;
        call.params["leaderboard"] = leaderboard;
        // Stored as deliveryType, not as delivery. It is a signed code, so RunQueuedCall reads it
        // with its number helper.
        call.params["deliveryType"] = delivery;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return TextAppend(out, kEventItemType, [&](std::string& text) {
          return service.SetEventTournament(text, token, eventId, type, leaderboard, delivery, nullptr);
        });
      });
}

// Both ranks are required and passed on as given: no check that the start lies before the end is
// made at this level. gifts is text for the service and is not parsed here.
int32_t Ostrum_Maravel::SetEventAwards(OstrumRequest& request) {
  return RunForm(request, kOpSetEventAwards, kScopeSocial,
                 {{"event_id", kString, true},
                  {"gifts", kString, true},
                  {"start_rank", kUint, true},
                  {"end_rank", kUint, true},
                  {"percentile", kString, false}},
                 true, [&](Maravel& service, const std::string& token) {
                   return service.SetEventAwards(token, Text(request, "event_id"), Uint(request, "start_rank"),
                                                 Uint(request, "end_rank"), Text(request, "gifts"),
                                                 Text(request, "percentile"), &request);
                 });
}

// The explicit form takes the ranks before the gifts, which is also the service's order. A
// first-place award would have both ranks equal.
int32_t Ostrum_Maravel::SetEventAwards(int32_t accountType, const std::string& eventId, uint32_t startRank,
                                       uint32_t endRank, const std::string& gifts, const std::string& percentile,
                                       bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpSetEventAwards, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["eventId"] = eventId;
        call.params["start_rank"] = startRank;
        call.params["end_rank"] = endRank;
        // The key is gift here and gifts in the request form. RunQueuedCall reads gift.
        call.params["gift"] = gifts;
        call.params["percentile"] = percentile;
      },
      [&](Maravel& service, const std::string& token) {
        return service.SetEventAwards(token, eventId, startRank, endRank, gifts, percentile, nullptr);
      });
}

// An award range is named by its event and its start rank; the end rank is not needed to remove
// it.
int32_t Ostrum_Maravel::DeleteEventAwards(OstrumRequest& request) {
  return RunForm(request, kOpDeleteEventAwards, kScopeSocial,
                 {{"event_id", kString, true}, {"start_rank", kUint, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return service.DeleteEventAwards(token, Text(request, "event_id"), Uint(request, "start_rank"),
                                                    &request);
                 });
}

int32_t Ostrum_Maravel::DeleteEventAwards(int32_t accountType, const std::string& eventId, uint32_t startRank,
                                          bool async, Callback callback, void* userData) {
  return RunExplicit(
      kOpDeleteEventAwards, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["eventId"] = eventId;
        // Unsigned, so it is read back with the count helper, which keeps ranks above the signed
        // range intact if they occur.
        call.params["start_rank"] = startRank;
      },
      [&](Maravel& service, const std::string& token) {
        return service.DeleteEventAwards(token, eventId, startRank, nullptr);
      });
}

// Names just the event: no participant is passed, so the token is what tells the service who is
// claiming. ClaimParticipantAward is the variant with a participant.
int32_t Ostrum_Maravel::ClaimEventAward(OstrumRequest& request) {
  return RunForm(request, kOpClaimEventAward, kScopeSocial, {{"event_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return TextList(request, kAwardItemType, [&](std::string& text) {
                     return service.ClaimEventAward(text, token, Text(request, "event_id"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::ClaimEventAward(int32_t accountType, SocialList* out, const std::string& eventId, bool async,
                                        Callback callback, void* userData) {
  return RunExplicit(
      kOpClaimEventAward, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["eventId"] = eventId;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        // A claim changes something on the service, so note that a failure to parse the answer is
        // reported like any other error even though the exchange itself succeeded. The list then
        // gets nothing.
        return TextAppend(out, kAwardItemType,
                          [&](std::string& text) { return service.ClaimEventAward(text, token, eventId, nullptr); });
      });
}

// Both ids are required, and the answer has the same award item type as ClaimEventAward, so the
// results of the two can be read alike.
int32_t Ostrum_Maravel::ClaimParticipantAward(OstrumRequest& request) {
  return RunForm(request, kOpClaimParticipantAward, kScopeSocial,
                 {{"event_id", kString, true}, {"participant_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return TextList(request, kAwardItemType, [&](std::string& text) {
                     return service.ClaimParticipantAward(text, token, Text(request, "event_id"),
                                                          Text(request, "participant_id"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::ClaimParticipantAward(int32_t accountType, SocialList* out, const std::string& eventId,
                                              const std::string& participantId, bool async, Callback callback,
                                              void* userData) {
  return RunExplicit(
      kOpClaimParticipantAward, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["eventId"] = eventId;
        // The key is participantId here and participant_id in the request form, the same split as
        // for the event id.
        call.params["participantId"] = participantId;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return TextAppend(out, kAwardItemType, [&](std::string& text) {
          return service.ClaimParticipantAward(text, token, eventId, participantId, nullptr);
        });
      });
}

// ---- Walls, feeds and trophies

int32_t Ostrum_Maravel::PostOnWall(OstrumRequest& request) {
  // The object type picks what kind of wall is meant and the object id which one, so the type has
  // to be in its table before anything is sent. All four entries are required, the language
  // included.
  return RunForm(request, kOpPostOnWall, kScopeSocial,
                 {{"object_type", kInt, true}, {"object_id", kString, true}, {"text", kString, true},
                  {"language", kString, true}},
                 M::InTable(M::kObjectTypeTexts, Int(request, "object_type")),
                 [&](Maravel& service, const std::string& token) {
                   return service.PostOnWall(Int(request, "object_type"), Text(request, "object_id"), token,
                                             Text(request, "text"), Text(request, "language"), &request);
                 });
}

int32_t Ostrum_Maravel::PostOnWall(int32_t accountType, int32_t objectType, const std::string& objectId,
                                   const std::string& text, const std::string& language, bool async, Callback callback,
                                   void* userData) {
  return RunExplicit(
      kOpPostOnWall, kScopeSocial, accountType, M::InTable(M::kObjectTypeTexts, objectType), async, callback,
      userData,
      [&](AsyncRequestImpl& call) {
        call.params["object_type"] = objectType;
        call.params["object_id"] = objectId;
        call.params["text"] = text;
        call.params["language"] = language;
      },
      [&](Maravel& service, const std::string& token) {
        // The token stands third here, after the object, not first as in the calls for groups and
        // connections. It is a string like its neighbours, so a wrong position compiles.
        return service.PostOnWall(objectType, objectId, token, text, language, nullptr);
      });
}

// Sorting and language are optional for reading, while PostOnWall requires the language. The
// object is named in the same way in both.
int32_t Ostrum_Maravel::GetWall(OstrumRequest& request) {
  return RunForm(request, kOpGetWall, kScopeSocial,
                 {{"object_type", kInt, true}, {"object_id", kString, true}, {"sort_type", kString, false},
                  {"language", kString, false}},
                 M::InTable(M::kObjectTypeTexts, Int(request, "object_type")),
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kWallItemType, [&](char** body, int32_t* size) {
                     return service.GetWall(body, size, Int(request, "object_type"), Text(request, "object_id"), token,
                                            Text(request, "sort_type"), Text(request, "language"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetWall(int32_t accountType, SocialList* out, int32_t objectType, const std::string& objectId,
                                const std::string& sortType, const std::string& language, bool async,
                                Callback callback, void* userData) {
  return RunExplicit(
      kOpGetWall, kScopeSocial, accountType, M::InTable(M::kObjectTypeTexts, objectType), async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["object_type"] = objectType;
        call.params["object_id"] = objectId;
        // The queued keys equal the request's entries in the wall operations, so one set of names
        // serves both forms here.
        call.params["sort_type"] = sortType;
        call.params["language"] = language;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kWallItemType, false, [&](char** body, int32_t* size) {
          return service.GetWall(body, size, objectType, objectId, token, sortType, language, nullptr);
        });
      });
}

// An entry on a wall is named by three values: object type, object id and activity id. The
// activity type is optional and goes to the service without a table check.
int32_t Ostrum_Maravel::VoteOnWallActivity(OstrumRequest& request) {
  return RunForm(request, kOpVoteOnWallActivity, kScopeSocial,
                 {{"object_id", kString, true}, {"activity_id", kString, true}, {"object_type", kInt, true},
                  {"activity_type", kString, false}},
                 M::InTable(M::kObjectTypeTexts, Int(request, "object_type")),
                 [&](Maravel& service, const std::string& token) {
                   return service.VoteOnWallActivity(Int(request, "object_type"), Text(request, "object_id"), token,
                                                     Text(request, "activity_id"), Text(request, "activity_type"),
                                                     &request);
                 });
}

int32_t Ostrum_Maravel::VoteOnWallActivity(int32_t accountType, int32_t objectType, const std::string& objectId,
                                           const std::string& activityId, const std::string& activityType, bool async,
                                           Callback callback, void* userData) {
  return RunExplicit(
      kOpVoteOnWallActivity, kScopeSocial, accountType, M::InTable(M::kObjectTypeTexts, objectType), async, callback,
      userData,
      [&](AsyncRequestImpl& call) {
        call.params["object_type"] = objectType;
        call.params["object_id"] = objectId;
        call.params["activity_id"] = activityId;
        call.params["activity_type"] = activityType;
      },
      [&](Maravel& service, const std::string& token) {
        // objectId, token, activityId and activityType are four strings in a row in this order.
        // The explicit signature has no token, so the positions do not line up one to one.
        return service.VoteOnWallActivity(objectType, objectId, token, activityId, activityType, nullptr);
      });
}

// The connection type is optional and, unlike in the connection operations, not checked against
// its table, in this form or in the explicit one. The items have the same type as those of a wall.
int32_t Ostrum_Maravel::GetActivityFeed(OstrumRequest& request) {
  return RunForm(request, kOpGetActivityFeed, kScopeSocial,
                 {{"credential", kString, true}, {"sort_type", kString, false}, {"language", kString, false},
                  {"connection_type", kInt, false}},
                 true, [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kWallItemType, [&](char** body, int32_t* size) {
                     return service.GetActivityFeed(body, size, Text(request, "credential"), token,
                                                    Text(request, "sort_type"), Text(request, "language"),
                                                    Int(request, "connection_type"), &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetActivityFeed(int32_t accountType, SocialList* out, int32_t connectionType,
                                        int32_t targetAccountType, const std::string& targetUserName,
                                        const std::string& language, const std::string& sortType, bool async,
                                        Callback callback, void* userData) {
  // An empty name or the word for the player itself both give that word, and the account type is
  // then ignored; another name goes through TargetCredential. So "" and "me" read the player's own
  // feed.
  const std::string credential = targetUserName.empty() || targetUserName == kSelf
                                     ? std::string(kSelf)
                                     : M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpGetActivityFeed, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["connection_type"] = connectionType;
        call.params["targetAccountType"] = targetAccountType;
        // The name is stored as it was passed, before the replacement above. The queued call
        // repeats that step and arrives at the same credential.
        call.params["targetUsername"] = targetUserName;
        call.params["language"] = language;
        call.params["sort_type"] = sortType;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kWallItemType, false, [&](char** body, int32_t* size) {
          // The service takes the sort type before the language, while this method and its case in
          // RunQueuedCall have the language first. Both are strings, so an exchange would go
          // unnoticed by the compiler.
          return service.GetActivityFeed(body, size, credential, token, sortType, language, connectionType, nullptr);
        });
      });
}

// A trophy goes to the player who is signed in: the credential is fixed and the request names the
// trophy alone. It is also the one operation that asks for the trophy scope.
int32_t Ostrum_Maravel::AwardTrophy(OstrumRequest& request) {
  return RunForm(request, kOpAwardTrophy, kScopeTrophies, {{"trophy_id", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return service.AwardTrophy(kSelf, token, Text(request, "trophy_id"), &request);
                 });
}

int32_t Ostrum_Maravel::AwardTrophy(int32_t accountType, const std::string& trophyId, bool async, Callback callback,
                                    void* userData) {
  return RunExplicit(
      kOpAwardTrophy, kScopeTrophies, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) { call.params["trophy_id"] = trophyId; },
      [&](Maravel& service, const std::string& token) { return service.AwardTrophy(kSelf, token, trophyId, nullptr); });
}

// Reading needs just kScopeSocial and can name another account, in contrast to AwardTrophy. The
// game is required here.
int32_t Ostrum_Maravel::GetTrophies(OstrumRequest& request) {
  return RunForm(request, kOpGetTrophies, kScopeSocial, {{"credential", kString, true}, {"game", kString, true}}, true,
                 [&](Maravel& service, const std::string& token) {
                   return BodyList(request, kTrophyItemType, [&](char** body, int32_t* size) {
                     return service.GetTrophies(body, size, Text(request, "credential"), token, Text(request, "game"),
                                                &request);
                   });
                 });
}

int32_t Ostrum_Maravel::GetTrophies(int32_t accountType, SocialList* out, int32_t targetAccountType,
                                    const std::string& targetUserName, const std::string& game, bool async,
                                    Callback callback, void* userData) {
  // There is no special case for an empty name as in GetActivityFeed; whatever TargetCredential
  // makes of the name is sent.
  const std::string credential = M::TargetCredential(targetAccountType, targetUserName);
  return RunExplicit(
      kOpGetTrophies, kScopeSocial, accountType, true, async, callback, userData,
      [&](AsyncRequestImpl& call) {
        call.params["targetAccountType"] = targetAccountType;
        call.params["targetUsername"] = targetUserName;
        // Stored as game, whereas GetConnections queues its game under game_name. The two cases in
        // RunQueuedCall differ accordingly.
        call.params["game"] = game;
        call.responseListOutput = out;
      },
      [&](Maravel& service, const std::string& token) {
        return BodyAppend(out, kTrophyItemType, false, [&](char** body, int32_t* size) {
          return service.GetTrophies(body, size, credential, token, game, nullptr);
        });
      });
}

// ---- The dispatchers' cases

int32_t Ostrum_Maravel::RunQueuedCall(AsyncRequestImpl& call) {
  // Short names for reading the stored arguments. Each must match the type used when the call was
  // filled: number for int32_t, count for uint32_t, text for strings. They refer to call and are
  // not used beyond this function.
  auto text = [&call](const char* name) { return QueuedText(call, name); };
  auto number = [&call](const char* name) { return QueuedInt(call, name); };
  auto count = [&call](const char* name) { return QueuedUint(call, name); };
  // Read before the switch because nearly all cases need them. DownloadUrl stores no account, and
  // many operations store no target; their cases do not use these values.
  const int32_t account = number("accountType");
  const int32_t target = number("targetAccountType");
  const std::string user = text("targetUsername");
  const std::string called = text(kCalled);
  // Both pointers still belong to the code that made the call and may be null. They are passed on
  // as they are, so the methods below write into the original caller's list.
  SocialList* list = call.responseListOutput;
  SocialParams* extra = call.additionalParamsInput;
  // The cases call the explicit methods with async false and no callback, so the exchange happens
  // here; with true the call would just be queued again. The checks for login and tables run a
  // second time on the way.
  switch (call.operationCode) {
    case kOpAddConnection:
      return AddConnection(account, number("connection_type"), target, user, text("requester_credential"),
                           text("required_approval"), false, nullptr, nullptr);
    case kOpRemoveConnection:
      return RemoveConnection(account, number("connection_type"), target, user, false, nullptr, nullptr);
    case kOpCheckConnection:
      return CheckConnection(account, number("connection_type"), target, user, false, nullptr, nullptr);
    case kOpImportConnections:
      return ImportConnections(account, list, number("connection_type"), target, user, text("secret"), false, nullptr,
                               nullptr);
    case kOpImportAccount:
      return ImportAccount(account, list, target, user, text("secret"), text("import_type"), false, nullptr, nullptr);
    case kOpGetConnections:
      return GetConnections(account, number("connection_type"), list, count("limit"), count("offset"),
                            text("game_name"), QueuedBool(call, "online"), count("seconds_since_last_login"), false,
                            nullptr, nullptr);
    case kOpDownloadUrl:
      // The casts undo the storing in DownloadUrl, where a char** and an int32_t* were put into
      // untyped fields. No account is passed, as the operation has none.
      return DownloadUrl(text("URL"), static_cast<char**>(call.firstPointer), static_cast<int32_t*>(call.secondPointer),
                         false, nullptr, nullptr);
    case kOpGetRequests:
      return GetRequests(account, list, number("request_type"), count("limit"), count("offset"), text("status"), false,
                         nullptr, nullptr);
    case kOpGetSentRequests:
      return GetSentRequests(account, list, number("request_type"), count("limit"), count("offset"), false, nullptr,
                             nullptr);
    case kOpCancelSentRequest: return CancelSentRequest(account, text("request_id"), false, nullptr, nullptr);
    case kOpAcceptRequest: return AcceptRequest(account, text("request_id"), false, nullptr, nullptr);
    case kOpRejectRequest: return RejectRequest(account, text("request_id"), false, nullptr, nullptr);
    case kOpIgnoreRequest: return IgnoreRequest(account, text("request_id"), false, nullptr, nullptr);
    case kOpSetAccountInfo:
      return SetAccountInfo(account, text("username"), text("lang"), text("country"), false, nullptr, nullptr);
    case kOpGetAccountInfo: return GetAccountInfo(account, list, target, user, false, nullptr, nullptr);
    case kOpSetStatusLine: return SetStatusLine(account, text("statusLine"), false, nullptr, nullptr);
    case kOpCreateGroup:
      // The dispatcher follows the method's order, not the order in which the keys were stored:
      // the group type was stored last but comes right after the list.
      return CreateGroup(account, list, number("group_type"), text("group_name"), text("group_category"),
                         text("group_description"), count("member_limit"), text("group_id"), number("membership"),
                         extra, false, nullptr, nullptr);
    case kOpUpdateGroup:
      return UpdateGroup(account, list, text("group_name"), text("group_category"), text("group_description"),
                         count("member_limit"), text("group_id"), number("membership"), extra, false, nullptr,
                         nullptr);
    case kOpDeleteGroup: return DeleteGroup(account, text("group_id"), false, nullptr, nullptr);
    case kOpGetGroup: return GetGroup(account, list, text("group_id"), false, nullptr, nullptr);
    case kOpListGroups:
      return ListGroups(account, list, text("group_category"), count("limit"), count("offset"), false, nullptr,
                        nullptr);
    case kOpSetGroupField:
      return SetGroupField(account, list, text("group_id"), text("group_field_name"), text("group_field_value"), false,
                           nullptr, nullptr);
    case kOpGetGroupField:
      // The first pointer is a std::string* for this operation and a char** for DownloadUrl, so
      // the operation code is what gives the field its type.
      return GetGroupField(account, static_cast<std::string*>(call.firstPointer), text("group_id"),
                           text("group_field_name"), false, nullptr, nullptr);
    case kOpModifyGroupField:
      return ModifyGroupField(account, list, number("type"), text("groupID"), text("field"), text("object"), false,
                              nullptr, nullptr);
    case kOpGetGroupMember:
      return GetGroupMember(account, list, text("group_id"), target, user, false, nullptr, nullptr);
    case kOpAddGroupMember: {
      // The variant called, when recorded; otherwise the stored target decides.
      const bool self = called.empty() ? user.empty() : called == kCalledJoin;
      // Example: an add recorded by name with an empty user stays AddGroupMember, while the same
      // call without a recorded name would become JoinGroup.
      return self ? JoinGroup(account, text("group_id"), false, nullptr, nullptr)
                  : AddGroupMember(account, text("group_id"), target, user, false, nullptr, nullptr);
    }
    case kOpRemoveGroupMember: {
      // The same rule as for joining: a recorded name decides, and any name but that of LeaveGroup
      // means a removal. Without one, an empty user name means the player leaves.
      const bool self = called.empty() ? user.empty() : called == kCalledLeave;
      return self ? LeaveGroup(account, text("group_id"), false, nullptr, nullptr)
                  : RemoveGroupMember(account, text("group_id"), target, user, false, nullptr, nullptr);
    }
    case kOpUpdateGroupMember:
      // Group and attributes first, then the account, as the signature of UpdateGroupMember has
      // it.
      return UpdateGroupMember(text("group_id"), extra, account, target, user, false, nullptr, nullptr);
    case kOpGetGroupMembers:
      return GetGroupMembers(account, list, text("group_id"), count("limit"), count("offset"), false, nullptr, nullptr);
    case kOpCreateEvent:
      return CreateEvent(account, list, text("event_name"), text("event_description"), text("event_category"),
                         text("startDate"), text("endDate"), text("group_id"), text("tournamentObj"), extra, false,
                         nullptr, nullptr);
    case kOpUpdateEvent:
      return UpdateEvent(account, list, text("eventId"), text("event_name"), text("event_description"),
                         text("event_category"), text("startDate"), text("endDate"), text("group_id"),
                         text("tournamentObj"), extra, false, nullptr, nullptr);
    case kOpDeleteEvent: return DeleteEvent(account, text("eventId"), false, nullptr, nullptr);
    case kOpGetEvent: return GetEvent(account, list, text("eventId"), false, nullptr, nullptr);
    case kOpSearchEvents:
      return SearchEvents(account, list, text("event_category"), text("status"), text("keywords"), count("limit"),
                          count("offset"), false, nullptr, nullptr);
    case kOpSetEventTournament:
      return SetEventTournament(account, list, text("eventId"), text("event_type"), text("leaderboard"),
                                number("deliveryType"), false, nullptr, nullptr);
    case kOpSetEventAwards:
      // The two ranks are unsigned and adjacent, so their order here has to be start, then end, as
      // in the method.
      return SetEventAwards(account, text("eventId"), count("start_rank"), count("end_rank"), text("gift"),
                            text("percentile"), false, nullptr, nullptr);
    case kOpDeleteEventAwards:
      return DeleteEventAwards(account, text("eventId"), count("start_rank"), false, nullptr, nullptr);
    case kOpClaimEventAward: return ClaimEventAward(account, list, text("eventId"), false, nullptr, nullptr);
    case kOpClaimParticipantAward:
      return ClaimParticipantAward(account, list, text("eventId"), text("participantId"), false, nullptr, nullptr);
    case kOpPostOnWall:
      return PostOnWall(account, number("object_type"), text("object_id"), text("text"), text("language"), false,
                        nullptr, nullptr);
    case kOpGetWall:
      return GetWall(account, list, number("object_type"), text("object_id"), text("sort_type"), text("language"),
                     false, nullptr, nullptr);
    case kOpVoteOnWallActivity:
      return VoteOnWallActivity(account, number("object_type"), text("object_id"), text("activity_id"),
                                text("activity_type"), false, nullptr, nullptr);
    case kOpGetActivityFeed:
      return GetActivityFeed(account, list, number("connection_type"), target, user, text("language"),
                             text("sort_type"), false, nullptr, nullptr);
    case kOpAwardTrophy: return AwardTrophy(account, text("trophy_id"), false, nullptr, nullptr);
    case kOpGetTrophies: return GetTrophies(account, list, target, user, text("game"), false, nullptr, nullptr);
    // Reached for codes that no explicit method here queues. Nothing is sent in that case, and the
    // caller's outputs are not written.
    default: return kResultNoOperation;
  }
}

// Chooses the request form by operation code. The request itself carries the arguments, so unlike
// in RunQueuedCall nothing has to be unpacked except what tells the shared codes apart.
int32_t Ostrum_Maravel::RunRequest(OstrumRequest& request) {
  // Filled by the add, join, remove and leave methods when the request is asynchronous, and empty
  // for a request that did not pass through one of them.
  const std::string called = Text(request, kCalled);
  // Tests for a missing entry, not for an empty one: a credential that is present but empty still
  // selects the variant with a target.
  const bool noCredential = request.GetInputValue("credential").isNull();
  switch (request.GetOperationCode()) {
    case kOpAddConnection: return AddConnection(request);
    case kOpRemoveConnection: return RemoveConnection(request);
    case kOpCheckConnection: return CheckConnection(request);
    case kOpImportConnections: return ImportConnections(request);
    case kOpImportAccount: return ImportAccount(request);
    case kOpGetConnections: return GetConnections(request);
    case kOpDownloadUrl: return DownloadUrl(request);
    case kOpGetRequests: return GetRequests(request);
    case kOpGetSentRequests: return GetSentRequests(request);
    case kOpCancelSentRequest: return CancelSentRequest(request);
    case kOpAcceptRequest: return AcceptRequest(request);
    case kOpRejectRequest: return RejectRequest(request);
    case kOpIgnoreRequest: return IgnoreRequest(request);
    case kOpSetAccountInfo: return SetAccountInfo(request);
    case kOpGetAccountInfo: return GetAccountInfo(request);
    case kOpSetStatusLine: return SetStatusLine(request);
    case kOpCreateGroup: return CreateGroup(request);
    case kOpUpdateGroup: return UpdateGroup(request);
    case kOpDeleteGroup: return DeleteGroup(request);
    case kOpGetGroup: return GetGroup(request);
    case kOpListGroups: return ListGroups(request);
    case kOpSetGroupField: return SetGroupField(request);
    case kOpGetGroupField: return GetGroupField(request);
    case kOpModifyGroupField: return ModifyGroupField(request);
    case kOpGetGroupMember: return GetGroupMember(request);
    case kOpAddGroupMember:
      // The variant called, when recorded; otherwise an absent credential means the player.
      return (called.empty() ? noCredential : called == kCalledJoin) ? JoinGroup(request) : AddGroupMember(request);
    case kOpRemoveGroupMember:
      // A request recorded as a removal stays one even without a credential, and is then held to
      // the parameter list of RemoveGroupMember, where the credential is required. It does not
      // turn into a leave.
      return (called.empty() ? noCredential : called == kCalledLeave) ? LeaveGroup(request)
                                                                       : RemoveGroupMember(request);
    case kOpUpdateGroupMember: return UpdateGroupMember(request);
    case kOpGetGroupMembers: return GetGroupMembers(request);
    case kOpCreateEvent: return CreateEvent(request);
    case kOpUpdateEvent: return UpdateEvent(request);
    case kOpDeleteEvent: return DeleteEvent(request);
    case kOpGetEvent: return GetEvent(request);
    // Has a case here but none in RunQueuedCall, as the operation is reached through a request
    // only.
    case kOpGetEvents: return GetEvents(request);
    case kOpSearchEvents: return SearchEvents(request);
    case kOpSetEventTournament: return SetEventTournament(request);
    case kOpSetEventAwards: return SetEventAwards(request);
    case kOpDeleteEventAwards: return DeleteEventAwards(request);
    case kOpClaimEventAward: return ClaimEventAward(request);
    case kOpClaimParticipantAward: return ClaimParticipantAward(request);
    case kOpPostOnWall: return PostOnWall(request);
    case kOpGetWall: return GetWall(request);
    case kOpVoteOnWallActivity: return VoteOnWallActivity(request);
    case kOpGetActivityFeed: return GetActivityFeed(request);
    case kOpAwardTrophy: return AwardTrophy(request);
    case kOpGetTrophies: return GetTrophies(request);
    // The request is left without a stored result in this case; the code is just returned.
    default: return kResultNoOperation;
  }
}

}  // namespace ostrum
