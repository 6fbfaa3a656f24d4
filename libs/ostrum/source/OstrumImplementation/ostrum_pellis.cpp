/*
 * Stores and reads keyed data, user profiles and matchers through the Pellis storage service.
 * Request-object forms check their parameters, may queue the request, then obtain a token and the
 * service, run the exchange and store its result in the request. Explicit forms check
 * initialization, arguments and login themselves, then either queue a call with the values it
 * needs or prepare the token and exchange at once. In both, validation comes before queueing so
 * that refused values never reach the worker. Answer buffers are released here, except those that
 * the explicit data reads hand to the caller.
 */
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"

#include <cstdlib>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/user_profile.h"
#include "libs/zkwebtools/json.h"

namespace ostrum {

using namespace facade;

namespace {

// Stands for the token's own account wherever a credential text is expected.
constexpr char kMe[] = "me";
constexpr int32_t kStorageRange = 1000;

// Both ends are included, so kUnspecified is accepted as well as kPrivate. The test relies on
// these two being the lowest and highest visibility values; a new value outside them would be
// refused.
bool VisibilityInRange(int32_t visibility) { return visibility >= Pellis::kPrivate && visibility <= Pellis::kUnspecified; }

// A list answer of a request-object form: parsed when the call succeeded, stored in every case.
int32_t StoreListAnswer(OstrumRequest& request, int32_t result, char* body, int32_t size, int32_t itemType) {
  // Takes over the body and frees it on every path; a null body is fine because free ignores null.
  // When the exchange failed nothing is parsed, so the request receives an empty list along with
  // the error code. When parsing fails, its code replaces the 0 and is what gets stored.
  Ostrum_Pellis::ResponseList list;
  if (result == 0) result = BaseServiceManager::ParseJsonResponse(body, static_cast<uint32_t>(size), list, itemType);
  std::free(body);
  request.SetResponse(list);
  return Store(request, result);
}

// Lets an immediate read that fails later leave null and 0 instead of whatever the caller's
// variables held. Either pointer may be null and is then skipped.
void ClearOutput(char** data, int32_t* size) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
}

}  // namespace

// ---- Common steps

Ostrum_Pellis::Ostrum_Pellis() : ServiceFacade(kStorageIndex, kStorageScope, kStorageRange, kLocateStorageCode) {}

// Builds the owner text for data calls: the type's name, a colon and the user name, so user "ann"
// under a type named T gives "T:ann". An empty name or "me" gives plain "me", and the credential
// type is then ignored.
std::string Ostrum_Pellis::CredentialText(int32_t credentialType, const std::string& userName) {
  if (userName.empty() || userName == kMe) return kMe;
  return std::string(BaseServiceManager::GetCredentialTypeName(credentialType)) + ":" + userName;
}

// Only writing a private profile needs the restricted scope. Every other value, kUnspecified
// included, uses the ordinary storage scope, so a token is never asked for more than the write
// requires.
const char* Ostrum_Pellis::ProfileWriteScope(int32_t visibility) {
  return visibility == Pellis::kPrivate ? kStorageRestrictedScope : kStorageScope;
}

// Turns the complete answer into a single item, where ParseJsonResponse is used for answers read
// as lists. {"a":1} appends one item; null appends none and still returns 0. A missing or empty
// body, or text that does not parse, gives kErrorMalformedRecord and leaves the list as it was.
// Items are appended, so earlier content stays.
int32_t Ostrum_Pellis::ParseWholeAnswer(const char* data, int32_t size, ResponseList& out, int32_t itemType) {
  Json::Value value;
  if (data == nullptr || size <= 0 ||
      !zkwebtools::ParseJsonText(data, data + size, &value, zkwebtools::JsonReader::kDefaultMaxNesting)) {
    return kErrorMalformedRecord;
  }
  // A null answer holds no item, as in every list answer.
  if (!value.isNull()) out.emplace_back(value, itemType);
  return 0;
}

// Writes JSON as tab-indented text. The writer adds no final line break, so one is appended here:
// an empty object becomes "{}" followed by a newline, and a null value "null" followed by one.
std::string Ostrum_Pellis::StyledText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  return Json::writeString(builder, value) + "\n";
}

// ---- Data, request-object forms

int32_t Ostrum_Pellis::SetData(OstrumRequest& request) {
  int32_t result = 0;
  // CheckRequest returns true when the call has to stop here, with the code to return already in
  // result. All the request-object forms begin this way.
  if (CheckRequest(request,
                   {{"key", Json::stringValue, true},
                    {"data", Json::stringValue, true},
                    {"credential", Json::stringValue, true},
                    {"visibility", Json::intValue, true}},
                   result)) {
    return result;
  }
  // CheckRequest covers presence and type only, so the range needs its own test. It stands before
  // queueing so that a bad number is reported to the caller at once.
  if (!VisibilityInRange(Int(request, "visibility"))) return Store(request, kErrorInvalidParameter);
  // A true return ends this call with the code in result, so nothing below runs for a request that
  // was handed to the queue.
  if (QueueRequest(request, kOpSetData, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  // Supplies both the token and the service the exchange needs. On failure its code is returned
  // directly, without passing through Store.
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  // The credential goes out exactly as the request holds it. Callers of this form write the
  // finished text themselves, such as "me"; CredentialText is used only by the explicit forms.
  return Store(request, service->SetData(token, Text(request, "key"), Text(request, "data"),
                                         Text(request, "credential"), Int(request, "visibility"), &request));
}

int32_t Ostrum_Pellis::SetDataCheckEtag(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request,
                   {{"key", Json::stringValue, true},
                    {"data", Json::stringValue, true},
                    {"credential", Json::stringValue, true},
                    {"e-tag", Json::stringValue, true},
                    {"visibility", Json::intValue, true}},
                   result)) {
    return result;
  }
  // The e-tag is tested together with the visibility, before queueing, so a value that IsSafeEtag
  // rejects never gets as far as the service.
  if (!VisibilityInRange(Int(request, "visibility")) || !Pellis::IsSafeEtag(Text(request, "e-tag"))) {
    return Store(request, kErrorInvalidParameter);
  }
  if (QueueRequest(request, kOpSetDataCheckEtag, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  return Store(request, service->SetDataCheckEtag(token, Text(request, "key"), Text(request, "e-tag"),
                                                  Text(request, "data"), Text(request, "credential"),
                                                  Int(request, "visibility"), &request));
}

int32_t Ostrum_Pellis::GetData(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"key", Json::stringValue, true}, {"credential", Json::stringValue, true}}, result)) {
    return result;
  }
  if (QueueRequest(request, kOpGetData, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetData(token, Text(request, "key"), &body, &size, Text(request, "credential"), &request);
  // The body is turned into a string by its length, so zero bytes inside the data survive. No body
  // gives an empty string. The response is set even when the exchange failed, and the result code
  // stored afterwards tells the two cases apart.
  request.SetResponse(body != nullptr ? std::string(body, static_cast<size_t>(size)) : std::string());
  std::free(body);
  return Store(request, result);
}

int32_t Ostrum_Pellis::GetDataCheckEtag(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request,
                   {{"key", Json::stringValue, true},
                    {"credential", Json::stringValue, true},
                    {"e-tag", Json::stringValue, true}},
                   result)) {
    return result;
  }
  if (!Pellis::IsSafeEtag(Text(request, "e-tag"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpGetDataCheckEtag, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetDataCheckEtag(token, Text(request, "key"), Text(request, "e-tag"), &body, &size,
                                     Text(request, "credential"), &request);
  // Here the response is set from the raw buffer and its length, null included, unlike GetData,
  // which builds a string first. The buffer must be freed only after this line.
  request.SetResponse(body, &size);
  std::free(body);
  return Store(request, result);
}

int32_t Ostrum_Pellis::DeleteData(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"key", Json::stringValue, true}}, result)) return result;
  if (QueueRequest(request, kOpDeleteData, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  // Takes no credential, unlike the reads and writes above: only the token and the key say which
  // entry is deleted.
  return Store(request, service->DeleteData(token, Text(request, "key"), &request));
}

// ---- Profiles, request-object forms

int32_t Ostrum_Pellis::SetProfile(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request,
                   {{"object", Json::stringValue, true},
                    {"credential", Json::stringValue, true},
                    {"selector", Json::stringValue, false},
                    {"operation", Json::stringValue, false},
                    {"visibility", Json::intValue, false}},
                   result)) {
    return result;
  }
  // Visibility is optional for a profile, though required for data. When absent it becomes
  // kUnspecified, which passes the range check and selects the ordinary scope below.
  const int32_t visibility = Present(request, "visibility") ? Int(request, "visibility") : Pellis::kUnspecified;
  if (!VisibilityInRange(visibility)) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpSetProfile, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  // The scope depends on the visibility, so the default has to be settled before this step. A
  // private profile asks for the restricted scope.
  if ((result = PrepareRequest(request, ProfileWriteScope(visibility), token, service)) != 0) return result;
  // The object is already serialized text in this form. The explicit overload takes a JSON value
  // and runs it through StyledText first.
  return Store(request, service->SetProfile(token, Text(request, "object"), visibility, Text(request, "credential"),
                                            Text(request, "selector"), Text(request, "operation"), nullptr));
}

int32_t Ostrum_Pellis::GetProfile(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request,
                   {{"credential", Json::stringValue, true},
                    {"include_fields", Json::stringValue, true},
                    {"selector", Json::stringValue, false}},
                   result)) {
    return result;
  }
  if (QueueRequest(request, kOpGetProfile, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetProfile(token, Text(request, "credential"), &body, &size, Text(request, "selector"),
                               Text(request, "include_fields"), &request);
  // Ownership of the body passes to StoreListAnswer, so it must not be freed or used again here.
  return StoreListAnswer(request, result, body, size, kProfileItemType);
}

int32_t Ostrum_Pellis::DeleteProfile(OstrumRequest& request) {
  int32_t result = 0;
  // The empty list means the operation needs no parameters of its own, but the call still has to
  // be made because it performs the checks common to all requests.
  if (CheckRequest(request, {}, result)) return result;
  if (QueueRequest(request, kOpDeleteProfile, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  return Store(request, service->DeleteProfile(token, &request));
}

int32_t Ostrum_Pellis::SetProfileVisibility(OstrumRequest& request) {
  int32_t result = 0;
  // This visibility is a string passed on as text, not the integer that SetData and SetProfile use
  // under the same name, so VisibilityInRange does not apply.
  if (CheckRequest(request, {{"visibility", Json::stringValue, true}}, result)) return result;
  if (QueueRequest(request, kOpSetProfileVisibility, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  return Store(request, service->SetProfileVisibility(token, Text(request, "visibility"), &request));
}

int32_t Ostrum_Pellis::GetProfileVisibility(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {}, result)) return result;
  if (QueueRequest(request, kOpGetProfileVisibility, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetProfileVisibility(token, &body, &size, &request);
  // Uses the visibility item type where the profile reads use kProfileItemType, so the items are
  // marked as what they hold.
  return StoreListAnswer(request, result, body, size, kProfileVisibilityItemType);
}

int32_t Ostrum_Pellis::GetBatchProfiles(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request,
                   {{"credentials", Json::stringValue, true}, {"include_fields", Json::stringValue, true}}, result)) {
    return result;
  }
  if (QueueRequest(request, kOpGetBatchProfiles, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  // All the credentials travel in one string that is passed on unchanged; this code neither splits
  // nor checks it.
  result = service->GetBatchProfiles(token, &body, &size, Text(request, "credentials"),
                                     Text(request, "include_fields"), &request);
  return StoreListAnswer(request, result, body, size, kProfileItemType);
}

// ---- Matchers, request-object forms

int32_t Ostrum_Pellis::CreateMatcher(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"name", Json::stringValue, true}, {"condition", Json::stringValue, true}}, result)) {
    return result;
  }
  if (QueueRequest(request, kOpCreateMatcher, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  // Creating, deleting and listing matchers need the admin scope, while GetMatches, which only
  // runs one, gets by with the ordinary storage scope.
  if ((result = PrepareRequest(request, kStorageAdminScope, token, service)) != 0) return result;
  return Store(request, service->CreateMatcher(token, Text(request, "name"), Text(request, "condition"), &request));
}

int32_t Ostrum_Pellis::GetMatches(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request,
                   {{"name", Json::stringValue, true},
                    {"limit", Json::uintValue, true},
                    {"include_fields", Json::stringValue, true}},
                   result)) {
    return result;
  }
  if (QueueRequest(request, kOpGetMatches, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageScope, token, service)) != 0) return result;
  // Gathers the request's additional parameters into a local map. The service gets a pointer to
  // it, so the map has to stay in scope until the exchange below has returned.
  ParamMap extra;
  request.GetAdditionalParams(extra);
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetMatches(token, Text(request, "name"), &body, &size, request.GetInputValue("limit").asUInt(),
                               Text(request, "include_fields"), &extra, &request);
  return StoreListAnswer(request, result, body, size, kProfileItemType);
}

int32_t Ostrum_Pellis::DeleteMatcher(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"name", Json::stringValue, true}}, result)) return result;
  if (QueueRequest(request, kOpDeleteMatcher, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageAdminScope, token, service)) != 0) return result;
  return Store(request, service->DeleteMatcher(token, Text(request, "name"), &request));
}

int32_t Ostrum_Pellis::GetMatchers(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {}, result)) return result;
  if (QueueRequest(request, kOpGetMatchers, result)) return result;
  std::string token;
  std::shared_ptr<Pellis> service;
  if ((result = PrepareRequest(request, kStorageAdminScope, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetMatchers(token, &body, &size, &request);
  // Matchers are stored with the profile item type too, so a reader of the list cannot tell them
  // from profiles by type.
  return StoreListAnswer(request, result, body, size, kProfileItemType);
}

// ---- Data, explicit forms

int32_t Ostrum_Pellis::SetData(const std::string& key, const std::string& data, int32_t accountType,
                               int32_t credentialType, const std::string& userName, int32_t visibility, int async,
                               Callback callback, void* userData) {
  // Comes first in the explicit forms because the later steps use the client, which requires an
  // initialized library.
  if (!Initialized()) return kErrorNotInitialized;
  // Arguments are checked before the login, so a bad call gets the same code whether or not the
  // account is logged in.
  if (key.empty() || data.empty() || !VisibilityInRange(visibility)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  // Only the value 1 queues. Any other number, 2 or -1 included, runs the exchange on the calling
  // thread and never touches the callback.
  if (async == 1) {
    // The key names written below are the contract with the code that carries out kOpSetData;
    // renaming one here alone would lose its value. Credential type and user name are stored
    // separately, not yet joined by CredentialText.
    AsyncRequestImpl* call = NewCall(kOpSetData, callback, userData);
    call->params["key"] = key;
    call->params["data"] = data;
    call->params["accountType"] = accountType;
    call->params["forCredentials"] = credentialType;
    call->params["forUsername"] = userName;
    call->params["visibility"] = visibility;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  // Token and service are fetched only on the immediate path, so a queued call leaves this step
  // undone here.
  const int32_t prepared = PrepareExplicit(accountType, kStorageScope, token, service);
  if (prepared != 0) return prepared;
  // The last argument is null because an explicit call has no request object to pass along.
  return service->SetData(token, key, data, CredentialText(credentialType, userName), visibility, nullptr);
}

int32_t Ostrum_Pellis::SetDataCheckEtag(const std::string& key, const std::string& etag, const std::string& data,
                                        int32_t accountType, int32_t credentialType, const std::string& userName,
                                        int32_t visibility, int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  // Adds the e-tag test to the checks of SetData; any single failure gives the same
  // kErrorInvalidParameter, so the code does not say which argument was at fault.
  if (key.empty() || data.empty() || !VisibilityInRange(visibility) || !Pellis::IsSafeEtag(etag)) {
    return kErrorInvalidParameter;
  }
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpSetDataCheckEtag, callback, userData);
    call->params["key"] = key;
    call->params["accountType"] = accountType;
    call->params["forUsername"] = userName;
    call->params["forCredentials"] = credentialType;
    call->params["visibility"] = visibility;
    call->params["Etag"] = etag;
    call->params["data"] = data;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageScope, token, service);
  if (prepared != 0) return prepared;
  return service->SetDataCheckEtag(token, key, etag, data, CredentialText(credentialType, userName), visibility,
                                   nullptr);
}

int32_t Ostrum_Pellis::GetData(const std::string& key, char** data, int32_t* size, int32_t accountType,
                               int32_t credentialType, const std::string& userName, int async, Callback callback,
                               void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (key.empty()) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    // Queued under its own code, kOpGetDataExplicit, because kOpGetData is used by the
    // request-object form and by GetDataWithToken, whose stored values differ: here an account and
    // credential, there a ready token.
    AsyncRequestImpl* call = NewCall(kOpGetDataExplicit, callback, userData);
    call->params["key"] = key;
    call->params["accountType"] = accountType;
    call->params["forUsername"] = userName;
    call->params["forCredentials"] = credentialType;
    // Only the addresses are stored, so the caller's two variables must still exist when the
    // queued call writes its answer to them.
    call->firstPointer = data;
    call->secondPointer = size;
    return Queue(call);
  }
  // Clearing happens after the queue branch, so a queued call leaves the outputs untouched at this
  // point, as do the early error returns above.
  ClearOutput(data, size);
  std::string token;
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageScope, token, service);
  if (prepared != 0) return prepared;
  // The service allocates the buffer and the caller receives it. The request-object form releases
  // the same kind of buffer with std::free, and callers of this form have to do likewise.
  return service->GetData(token, key, data, size, CredentialText(credentialType, userName), nullptr);
}

int32_t Ostrum_Pellis::GetDataCheckEtag(const std::string& key, const std::string& etag, char** data, int32_t* size,
                                        int32_t accountType, int32_t credentialType, const std::string& userName,
                                        int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (!Pellis::IsSafeEtag(etag)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    // Unlike GetData, the request-object and explicit forms share one operation code here.
    AsyncRequestImpl* call = NewCall(kOpGetDataCheckEtag, callback, userData);
    call->params["key"] = key;
    call->params["accountType"] = accountType;
    call->params["forUsername"] = userName;
    call->params["forCredentials"] = credentialType;
    call->params["Etag"] = etag;
    call->firstPointer = data;
    call->secondPointer = size;
    return Queue(call);
  }
  ClearOutput(data, size);
  std::string token;
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageScope, token, service);
  if (prepared != 0) return prepared;
  // The buffer is handed to the caller under the same ownership as in GetData; it was cleared
  // above, so after a failed preparation the caller finds null and 0.
  return service->GetDataCheckEtag(token, key, etag, data, size, CredentialText(credentialType, userName), nullptr);
}

// Reads with a token the caller already has, so there is no account type, no login check and no
// authorization step. The credential is fixed to "me", which means the data read is that of the
// token's own account.
int32_t Ostrum_Pellis::GetDataWithToken(const std::string& key, const std::string& token, char** data, int32_t* size,
                                        int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (key.empty()) return kErrorInvalidParameter;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpGetData, callback, userData);
    call->params["key"] = key;
    // The token itself is stored with the call, since no account is recorded from which another
    // could be obtained.
    call->params["tolvekToken"] = token;
    call->firstPointer = data;
    call->secondPointer = size;
    return Queue(call);
  }
  ClearOutput(data, size);
  // PrepareExplicit is not used because it would fetch a token for an account. Its other half is
  // therefore done by hand: start the service, then take the shared pointer, which keeps the
  // service alive during the exchange. A null pointer is reported as kErrorServiceNotLocated.
  const int32_t started = StartService();
  if (started != 0) return started;
  std::shared_ptr<Pellis> service = GetPellis();
  if (service == nullptr) return kErrorServiceNotLocated;
  return service->GetData(token, key, data, size, kMe, nullptr);
}

int32_t Ostrum_Pellis::DeleteData(const std::string& key, int32_t accountType, int async, Callback callback,
                                  void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (key.empty()) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpDeleteData, callback, userData);
    // An account and a key are all that is stored; as in the request-object form, there is no
    // credential to choose another owner.
    call->params["accountType"] = accountType;
    call->params["key"] = key;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageScope, token, service);
  if (prepared != 0) return prepared;
  return service->DeleteData(token, key, nullptr);
}

// ---- Profiles, explicit forms

int32_t Ostrum_Pellis::SetProfile(int32_t accountType, const Json::Value& profile, int32_t visibility,
                                  const std::string& credential, const std::string& selector,
                                  const std::string& operation, int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  // Callers of this form always pass a visibility, with kUnspecified as the way to leave it open;
  // the request-object form fills that value in itself.
  if (!VisibilityInRange(visibility)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpSetProfile, callback, userData);
    // The profile is stored as a JSON value; the conversion to text belongs to the immediate path
    // at the end of this method.
    call->params["profile"] = profile;
    call->params["accountType"] = accountType;
    call->params["visibility"] = visibility;
    // This is a finished credential text, unlike the type and user name pair that the data calls
    // store, and its key is accordingly the singular forCredential.
    call->params["forCredential"] = credential;
    call->params["selector"] = selector;
    call->params["operation"] = operation;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  // Picks the scope by visibility exactly as the request-object form does; both go through
  // ProfileWriteScope so that the rule stays in one place.
  const int32_t prepared = PrepareExplicit(accountType, ProfileWriteScope(visibility), token, service);
  if (prepared != 0) return prepared;
  return service->SetProfile(token, StyledText(profile), visibility, credential, selector, operation, nullptr);
}

int32_t Ostrum_Pellis::GetProfile(int32_t accountType, ResponseList& out, const std::string& credential,
                                  const std::string& includeFields, const std::string& selector, int async,
                                  Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpGetProfile, callback, userData);
    call->params["accountType"] = accountType;
    call->params["selector"] = selector;
    call->params["include_fields"] = includeFields;
    call->params["forCredential"] = credential;
    // The address of the caller's list is stored, so the list must outlive the queued call.
    call->responseListOutput = &out;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  int32_t result = PrepareExplicit(accountType, kStorageScope, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetProfile(token, credential, &body, &size, selector, includeFields, nullptr);
  // Parsing runs only after a successful exchange, so a failed one adds nothing to the caller's
  // list and keeps its own error code. The answer becomes one item, not one per element.
  if (result == 0) result = ParseWholeAnswer(body, size, out, kProfileItemType);
  // Reached after success and failure alike, which is why the parse result is kept in a variable
  // and not returned directly.
  std::free(body);
  return result;
}

int32_t Ostrum_Pellis::DeleteProfile(int32_t accountType, int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpDeleteProfile, callback, userData);
    call->params["accountType"] = accountType;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageScope, token, service);
  if (prepared != 0) return prepared;
  return service->DeleteProfile(token, nullptr);
}

// Visibility is a JSON value here, sent as text by StyledText, and not one of the integer levels
// checked by VisibilityInRange.
int32_t Ostrum_Pellis::SetProfileVisibility(int32_t accountType, const Json::Value& visibility, int async,
                                            Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpSetProfileVisibility, callback, userData);
    call->params["accountType"] = accountType;
    call->params["visibility"] = visibility;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageScope, token, service);
  if (prepared != 0) return prepared;
  return service->SetProfileVisibility(token, StyledText(visibility), nullptr);
}

int32_t Ostrum_Pellis::GetProfileVisibility(int32_t accountType, ResponseList& out, int async, Callback callback,
                                            void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpGetProfileVisibility, callback, userData);
    call->params["accountType"] = accountType;
    call->responseListOutput = &out;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  int32_t result = PrepareExplicit(accountType, kStorageScope, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetProfileVisibility(token, &body, &size, nullptr);
  // As in GetProfile, the whole answer becomes a single item, here of the visibility type; a null
  // answer succeeds and leaves the list unchanged.
  if (result == 0) result = ParseWholeAnswer(body, size, out, kProfileVisibilityItemType);
  std::free(body);
  return result;
}

int32_t Ostrum_Pellis::GetBatchProfiles(int32_t accountType, ResponseList& out, const std::string& credentials,
                                        const std::string& includeFields, int async, Callback callback,
                                        void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpGetBatchProfiles, callback, userData);
    call->params["accountType"] = accountType;
    call->params["credentials"] = credentials;
    call->params["include_fields"] = includeFields;
    call->responseListOutput = &out;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  int32_t result = PrepareExplicit(accountType, kStorageScope, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetBatchProfiles(token, &body, &size, credentials, includeFields, nullptr);
  // A batch is read by the list parser and not by ParseWholeAnswer, which would pack all the
  // profiles into one item.
  if (result == 0) result = BaseServiceManager::ParseJsonResponse(body, static_cast<uint32_t>(size), out, kProfileItemType);
  std::free(body);
  return result;
}

// ---- Matchers, explicit forms

int32_t Ostrum_Pellis::CreateMatcher(int32_t accountType, const std::string& name, const std::string& condition,
                                     int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  // Only the name is tested here; the condition is passed on as given, for the service to judge.
  if (name.empty()) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpCreateMatcher, callback, userData);
    call->params["accountType"] = accountType;
    // The name is stored as matcherName, whereas the request-object form reads it as name. The two
    // sets of keys are separate and must not be mixed.
    call->params["matcherName"] = name;
    call->params["condition"] = condition;
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageAdminScope, token, service);
  if (prepared != 0) return prepared;
  return service->CreateMatcher(token, name, condition, nullptr);
}

int32_t Ostrum_Pellis::GetMatches(int32_t accountType, ResponseList& out, const std::string& name,
                                  const std::string& includeFields, uint32_t limit, const ParamMap* extraParams,
                                  int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpGetMatches, callback, userData);
    call->params["accountType"] = accountType;
    call->params["matcherName"] = name;
    call->params["include_fields"] = includeFields;
    call->params["limit"] = limit;
    call->responseListOutput = &out;
    // The cast is needed because the call's field is a pointer to non-const, while this method
    // promises not to change the map. Only the address is stored, so the map must live until the
    // queued call has run.
    call->additionalParamsInput = const_cast<ParamMap*>(extraParams);
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Pellis> service;
  int32_t result = PrepareExplicit(accountType, kStorageScope, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  // extraParams is passed through as received, null included, while the request-object form always
  // passes the address of a map, possibly an empty one.
  result = service->GetMatches(token, name, &body, &size, limit, includeFields, extraParams, nullptr);
  if (result == 0) result = BaseServiceManager::ParseJsonResponse(body, static_cast<uint32_t>(size), out, kProfileItemType);
  std::free(body);
  return result;
}

int32_t Ostrum_Pellis::DeleteMatcher(int32_t accountType, const std::string& name, int async, Callback callback,
                                     void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (name.empty()) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpDeleteMatcher, callback, userData);
    call->params["accountType"] = accountType;
    call->params["matcherName"] = name;
    return Queue(call);
  }
  std::string token;
  // Needs the admin scope like CreateMatcher; a token for the ordinary storage scope is not
  // requested at any point.
  std::shared_ptr<Pellis> service;
  const int32_t prepared = PrepareExplicit(accountType, kStorageAdminScope, token, service);
  if (prepared != 0) return prepared;
  return service->DeleteMatcher(token, name, nullptr);
}

int32_t Ostrum_Pellis::GetMatchers(int32_t accountType, ResponseList& out, int async, Callback callback,
                                   void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  // Unlike the other explicit forms, this one builds a request and delegates, so parameter checks,
  // queueing and the admin scope all come from the request-object form and are not repeated here.
  OstrumRequest request;
  request["accountType"] = accountType;
  request.SetResponseListOutput(&out);
  // The callback is attached only for an async value of exactly 1; otherwise callback and userData
  // are ignored.
  if (async == 1) request.SetCallback(callback, userData);
  return GetMatchers(request);
}

// ---- The cached profile and cancelling

UserProfile* Ostrum_Pellis::GetUserProfile() { return UserProfile::GetInstance(); }

// Returns 1 in every case, so the result must not be tested like the codes above, where 0 means
// success.
int32_t Ostrum_Pellis::ReleaseUserProfile() {
  UserProfile::Destroy();
  return 1;
}

}  // namespace ostrum
