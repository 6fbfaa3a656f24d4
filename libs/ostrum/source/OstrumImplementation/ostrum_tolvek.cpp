#include "libs/ostrum/source/OstrumImplementation/ostrum_tolvek.h"

#include <cstdlib>
#include <initializer_list>
#include <map>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/ostrum_log.h"

namespace ostrum {
namespace {

constexpr char kAuthScope[] = "auth";
constexpr char kApprovalScope[] = "approval_grant";
constexpr char kChangePasswordScope[] = "auth_change_password";
constexpr char kRefreshGrant[] = "refresh_token";
constexpr int32_t kLocateAuthCode = 3006;

struct Param {
  const char* name;
  Json::ValueType type;
  bool mandatory;
};

Ostrum& Client() { return *Ostrum::GetInstance(); }
bool Initialized() { return Ostrum::IsInitialized() == 1; }

int32_t Store(OstrumRequest& request, int32_t result) {
  request.SetResponseCode(result);
  return result;
}

// The common start of a request-object form: client check, validation in order, queuing. True
// when the form is done (result to return), false when it goes on synchronously.
bool Prelude(OstrumRequest& request, int32_t operationCode, std::initializer_list<Param> params, int32_t& result) {
  if (!Initialized()) {
    result = Store(request, kErrorNotInitialized);
    return true;
  }
  for (const Param& param : params) {
    if (param.mandatory) {
      request.ValidateMandatoryParam(param.name, param.type);
    } else {
      request.ValidateOptionalParam(param.name, param.type);
    }
  }
  if (request.IsValid() == 0) {
    result = request.GetResponseCode();
    return true;
  }
  if (request.IsAsyncOperation() == 1) {
    request.SetOperationCode(operationCode);
    result = Client().AddAsyncRequest(request);
    return true;
  }
  return false;
}

std::string Text(const OstrumRequest& request, const char* name) {
  const Json::Value value = request.GetInputValue(name);
  return value.isString() ? value.asString() : std::string();
}

int32_t Int(const OstrumRequest& request, const char* name, int32_t absent = 0) {
  const Json::Value value = request.GetInputValue(name);
  return value.isInt() ? value.asInt() : absent;
}

bool Present(const OstrumRequest& request, const char* name) { return !request.GetInputValue(name).isNull(); }

int32_t Queue(int32_t operationCode, Json::Value params, Callback callback, void* userData, void* first = nullptr,
              void* second = nullptr, ResponseList* list = nullptr) {
  auto* call = new AsyncRequestImpl(operationCode, callback, userData);
  call->params = std::move(params);
  call->firstPointer = first;
  call->secondPointer = second;
  call->responseListOutput = list;
  return ServiceThreadPool::GetInstance()->AddAsyncRequest(call);
}

// The type part of a credential text: before its first colon, or all of it.
std::string TypePart(const std::string& credential) { return credential.substr(0, credential.find(':')); }

// The user record's "credentials" array, when the list's first item has one within the bound.
const Json::Value* CredentialsOf(const ResponseList& list) {
  if (list.empty() || !list.front().value.isObject()) return nullptr;
  const Json::Value& credentials = list.front().value["credentials"];
  if (!credentials.isArray() || credentials.size() > kMaxRecordCredentials) return nullptr;
  return &credentials;
}

}  // namespace

// ---- Common steps

int32_t Ostrum_Tolvek::InitTolvek() {
  if (!Initialized()) return kErrorNotInitialized;
  Ostrum& client = Client();
  // Not the slot's lock: the client's update takes that one on its way to the locator, which
  // answers the locate this waits for.
  zkwebtools::MutexLock creation(creationLock_);
  if (client.GetService(kAuthIndex) != nullptr) return 0;
  std::string url;
  const int32_t located = client.GetServiceUrl("auth", &url, 0, nullptr, nullptr);
  zkwebtools::MutexLock api(lock_);
  if (located == 0) {
    zkwebtools::MutexLock slot(client.GetIndexLock(kAuthIndex));
    client.SetService(kAuthIndex, new Tolvek(url, client.GetClientId()));
  }
  return client.GetService(kAuthIndex) != nullptr ? 0 : kErrorServiceNotLocated;
}

std::shared_ptr<Tolvek> Ostrum_Tolvek::GetTolvek() {
  return std::static_pointer_cast<Tolvek>(Client().GetService(kAuthIndex));
}

int32_t Ostrum_Tolvek::TokenFor(int32_t accountType, const std::string& scope, std::string& token) {
  const int32_t authorized = AuthorizeScope(accountType, scope);
  if (authorized != 0) return authorized;
  std::shared_ptr<Tolvek> tolvek = GetTolvek();
  if (tolvek == nullptr) return kErrorNoServiceObject;
  return tolvek->GetAccessToken(accountType, token);
}

int32_t Ostrum_Tolvek::ResolveRequestToken(OstrumRequest& request, const std::string& scope, std::string& token) {
  if (!Initialized()) return Store(request, kErrorNotInitialized);
  token = request.GetTolvekToken();
  if (!token.empty()) {
    const int32_t init = InitTolvek();
    return init != 0 ? Store(request, init) : 0;
  }
  if (request.ValidateMandatoryParam("accountType", Json::intValue) != 0 || request.IsValid() == 0) {
    return request.GetResponseCode();
  }
  const int32_t accountType = Int(request, "accountType");
  request["scope"] = scope;
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const int32_t authorized = Authorize(request);
  if (authorized != 0) return authorized;
  std::shared_ptr<Tolvek> tolvek = GetTolvek();
  const int32_t read = tolvek != nullptr ? tolvek->GetAccessToken(accountType, token) : kErrorNoServiceObject;
  return read != 0 ? Store(request, read) : 0;
}

int32_t Ostrum_Tolvek::AuthorizeScope(int32_t accountType, const std::string& scope) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  return Authorize(scope, accountType, false, nullptr, nullptr);
}

void Ostrum_Tolvek::Logout(int32_t accountType) {
  Client().RemoveCredential(accountType);
  if (std::shared_ptr<Tolvek> tolvek = GetTolvek()) tolvek->InvalidateToken(accountType);
}

int Ostrum_Tolvek::IsLoggedIn(int32_t accountType) { return Client().IsLoggedIn(accountType); }

// ---- Sign-in

int32_t Ostrum_Tolvek::Login(int32_t accountType, const std::string& userName, const std::string& password, bool async,
                             Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (IsLoggedIn(accountType) == 1) Logout(accountType);
  if (async) {
    Json::Value params;
    params["accountType"] = accountType;
    params["username"] = userName;
    params["password"] = password;
    return Queue(kOpLogin, params, callback, userData);
  }
  const int32_t result = Authenticate(userName, password, accountType, false, nullptr, nullptr);
  if (result == 0) Client().SetCredential(accountType, {accountType, userName, password});
  return result;
}

int32_t Ostrum_Tolvek::Login(int32_t accountType, const std::string& userName, const std::string& password,
                             const std::string& scope, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (IsLoggedIn(accountType) == 1) Logout(accountType);
  if (async) {
    Json::Value params;
    params["accountType"] = accountType;
    params["username"] = userName;
    params["password"] = password;
    params["scope"] = scope;
    return Queue(kOpLogin, params, callback, userData);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  Client().SetCredential(accountType, {accountType, userName, password});
  const int32_t result = Authorize(scope, accountType, false, nullptr, nullptr);
  if (result != 0) Logout(accountType);
  return result;
}

int32_t Ostrum_Tolvek::Login(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpLogin,
              {{"accountType", Json::intValue, true},
               {"username", Json::stringValue, true},
               {"password", Json::stringValue, true}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const int32_t accountType = Int(request, "accountType");
  const std::string userName = Text(request, "username");
  const std::string password = Text(request, "password");
  if (!Present(request, "scope")) {
    result = GetTolvek()->Authenticate(userName, password, accountType, &request);
    if (result == 0) Client().SetCredential(accountType, {accountType, userName, password});
    return Store(request, result);
  }
  Client().SetCredential(accountType, {accountType, userName, password});
  result = Authorize(Text(request, "scope"), accountType, false, nullptr, nullptr);
  if (result != 0) Logout(accountType);
  return Store(request, result);
}

// ---- Tokens

int32_t Ostrum_Tolvek::Authorize(const std::string& scope, int32_t accountType, const std::string& language,
                                 const std::string& country, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async) {
    Json::Value params;
    params["serviceName"] = scope;
    params["accountType"] = accountType;
    params["device_language"] = language;
    params["device_country"] = country;
    return Queue(kOpAuthorize, params, callback, userData);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  Ostrum& client = Client();
  Credential credential;
  const int32_t read = client.GetCredential(accountType, credential);
  if (read != 0) return read;
  return GetTolvek()->Authorize(credential.userName, credential.password, credential.accountType, scope,
                                client.GetDeviceIdentifier(), client.GetForUserName(),
                                client.GetForUserCredentialType(), language, country, nullptr);
}

int32_t Ostrum_Tolvek::Authorize(const std::string& scope, int32_t accountType, bool async, Callback callback,
                                 void* userData) {
  return Authorize(scope, accountType, "", "", async, callback, userData);
}

namespace {
constexpr std::initializer_list<Param> kAuthorizeParams = {
    {"accountType", Json::intValue, true},         {"scope", Json::stringValue, true},
    {"for_username", Json::stringValue, false},    {"for_credential_type", Json::intValue, false},
    {"device_language", Json::stringValue, false}, {"device_country", Json::stringValue, false}};
}

int32_t Ostrum_Tolvek::Authorize(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpAuthorize, kAuthorizeParams, result)) return result;
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const int32_t accountType = Int(request, "accountType");
  Ostrum& client = Client();
  const int32_t loggedIn = client.CheckLoggedIn(accountType);
  if (loggedIn != 0) return Store(request, loggedIn);
  Credential credential;
  const int32_t read = client.GetCredential(accountType, credential);
  if (read != 0) return Store(request, read);
  result = GetTolvek()->Authorize(credential.userName, credential.password, credential.accountType,
                                  Text(request, "scope"), client.GetDeviceIdentifier(), Text(request, "for_username"),
                                  Int(request, "for_credential_type", BaseServiceManager::kAnonymous),
                                  Text(request, "device_language"), Text(request, "device_country"), &request);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::RequestAuthorization(std::string& out, const std::string& scope, int32_t accountType,
                                            bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  Ostrum& client = Client();
  const int32_t loggedIn = client.CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async) {
    Json::Value params;
    params["scope"] = scope;
    params["accountType"] = accountType;
    return Queue(kOpRequestAuthorization, params, callback, userData, &out);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  out.clear();
  Credential credential;
  const int32_t read = client.GetCredential(accountType, credential);
  if (read != 0) return read;
  return GetTolvek()->RequestAuthorization(out, credential.userName, credential.password, credential.accountType,
                                           scope, client.GetDeviceIdentifier(), 1, client.GetForUserName(),
                                           client.GetForUserCredentialType(), "", "", nullptr);
}

int32_t Ostrum_Tolvek::RequestAuthorization(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRequestAuthorization, kAuthorizeParams, result)) return result;
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const int32_t accountType = Int(request, "accountType");
  Ostrum& client = Client();
  const int32_t loggedIn = client.CheckLoggedIn(accountType);
  if (loggedIn != 0) return Store(request, loggedIn);
  Credential credential;
  const int32_t read = client.GetCredential(accountType, credential);
  if (read != 0) return Store(request, read);
  std::string text;
  result = GetTolvek()->RequestAuthorization(
      text, credential.userName, credential.password, credential.accountType, Text(request, "scope"),
      client.GetDeviceIdentifier(), 1, Text(request, "for_username"),
      Int(request, "for_credential_type", BaseServiceManager::kAnonymous), Text(request, "device_language"),
      Text(request, "device_country"), &request);
  request.SetResponse(text);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::RequestAuthorizationForCredentials(std::string& out, const std::string& scope,
                                                          int32_t credentialType, const std::string& userName,
                                                          const std::string& password, const std::string& language,
                                                          const std::string& country, bool async, Callback callback,
                                                          void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (userName.empty() || password.empty() || scope.empty()) return kErrorInvalidParameter;
  if (async) {
    Json::Value params;
    params["scope"] = scope;
    params["accountType"] = credentialType;
    params["username"] = userName;
    params["password"] = password;
    params["device_language"] = language;
    params["device_country"] = country;
    return Queue(kOpRequestAuthorizationForCredentials, params, callback, userData, &out);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  out.clear();
  Ostrum& client = Client();
  return GetTolvek()->RequestAuthorization(out, userName, password, credentialType, scope,
                                           client.GetDeviceIdentifier(), 1, client.GetForUserName(),
                                           client.GetForUserCredentialType(), language, country, nullptr);
}

// ---- Accounts

int32_t Ostrum_Tolvek::Authenticate(const std::string& userName, const std::string& password, int32_t credentialType,
                                    bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["credentialType"] = credentialType;
    params["username"] = userName;
    params["password"] = password;
    return Queue(kOpAuthenticate, params, callback, userData);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  return GetTolvek()->Authenticate(userName, password, credentialType, nullptr);
}

int32_t Ostrum_Tolvek::Authenticate(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpAuthenticate,
              {{"username", Json::stringValue, true},
               {"password", Json::stringValue, true},
               {"credential_type", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  return Store(request, GetTolvek()->Authenticate(Text(request, "username"), Text(request, "password"),
                                                  Int(request, "credential_type"), &request));
}

int32_t Ostrum_Tolvek::RegisterDevice(int32_t accountType, const std::string& model, const std::string& carrier,
                                      const std::string& country, const std::string& language, bool async,
                                      Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["accountType"] = accountType;
    params["model"] = model;
    params["carrier"] = carrier;
    params["country"] = country;
    params["language"] = language;
    return Queue(kOpRegisterDevice, params, callback, userData);
  }
  std::string token;
  const int32_t resolved = TokenFor(accountType, kAuthScope, token);
  if (resolved != 0) return resolved;
  return GetTolvek()->RegisterDevice(token, model, carrier, country, language, nullptr);
}

int32_t Ostrum_Tolvek::RegisterDevice(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRegisterDevice,
              {{"model", Json::stringValue, false},
               {"carrier", Json::stringValue, false},
               {"country", Json::stringValue, false},
               {"language", Json::stringValue, false}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  return Store(request, GetTolvek()->RegisterDevice(token, Text(request, "model"), Text(request, "carrier"),
                                                    Text(request, "country"), Text(request, "language"), &request));
}

int32_t Ostrum_Tolvek::CreateAccount(const std::string& userName, int32_t credentialType, const std::string& password,
                                     const std::string& contactAddress, const std::string& language, bool async,
                                     Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["credentialType"] = credentialType;
    params["username"] = userName;
    params["password"] = password;
    params["contact_address"] = contactAddress;
    params["language"] = language;
    return Queue(kOpCreateAccount, params, callback, userData);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  return GetTolvek()->CreateAccount(userName, credentialType, password, contactAddress, language, nullptr);
}

int32_t Ostrum_Tolvek::CreateAccount(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpCreateAccount,
              {{"username", Json::stringValue, true},
               {"password", Json::stringValue, true},
               {"contact_address", Json::stringValue, true},
               {"language", Json::stringValue, true},
               {"credential_type", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  return Store(request, GetTolvek()->CreateAccount(Text(request, "username"), Int(request, "credential_type"),
                                                   Text(request, "password"), Text(request, "contact_address"),
                                                   Text(request, "language"), &request));
}

int32_t Ostrum_Tolvek::ResetPassword(const std::string& userName, int32_t accountType, bool async, Callback callback,
                                     void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["accountType"] = accountType;
    params["username"] = userName;
    return Queue(kOpResetPassword, params, callback, userData);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  return GetTolvek()->ResetPassword(userName, accountType, nullptr);
}

int32_t Ostrum_Tolvek::ResetPassword(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpResetPassword,
              {{"username", Json::stringValue, true}, {"accountType", Json::intValue, true}}, result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  return Store(request,
               GetTolvek()->ResetPassword(Text(request, "username"), Int(request, "accountType"), &request));
}

// ---- Credentials, permissions and tokens

int32_t Ostrum_Tolvek::LinkCredential(const std::string& userName, const std::string& password,
                                      int32_t credentialType, int32_t linkTo, const std::string& ifExists, bool async,
                                      Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(linkTo);
  if (loggedIn != 0) return loggedIn;
  if (async) {
    Json::Value params;
    params["credential_type"] = credentialType;
    params["username"] = userName;
    params["password"] = password;
    params["credentialsToLinkTo"] = linkTo;
    params["if_exists"] = ifExists;
    return Queue(kOpLinkCredential, params, callback, userData);
  }
  std::string token;
  const int32_t resolved = TokenFor(linkTo, kAuthScope, token);
  if (resolved != 0) return resolved;
  return GetTolvek()->LinkCredential(userName, password, credentialType, token, ifExists, nullptr);
}

namespace {
constexpr std::initializer_list<Param> kLinkParams = {{"username", Json::stringValue, true},
                                                      {"password", Json::stringValue, true},
                                                      {"credential_type", Json::intValue, true},
                                                      {"credentialsToLinkTo", Json::intValue, true},
                                                      {"if_exists", Json::stringValue, true}};
}

int32_t Ostrum_Tolvek::LinkCredential(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpLinkCredential, kLinkParams, result)) return result;
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  request["accountType"] = Int(request, "credentialsToLinkTo");
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  return Store(request, GetTolvek()->LinkCredential(Text(request, "username"), Text(request, "password"),
                                                    Int(request, "credential_type"), token,
                                                    Text(request, "if_exists"), &request));
}

int32_t Ostrum_Tolvek::LinkCredentialAndInvalidateToken(OstrumRequest& request) {
  if (!Initialized()) return Store(request, kErrorNotInitialized);
  for (const Param& param : kLinkParams) request.ValidateMandatoryParam(param.name, param.type);
  if (request.IsValid() == 0) return request.GetResponseCode();
  const int32_t loggedIn = Client().CheckLoggedIn(Int(request, "credentialsToLinkTo"));
  if (loggedIn != 0) return Store(request, loggedIn);
  if (request.IsAsyncOperation() == 1) {
    request.SetOperationCode(kOpLinkCredentialAndInvalidateToken);
    return Client().AddAsyncRequest(request);
  }
  const std::string userName = Text(request, "username");
  const std::string password = Text(request, "password");
  const int32_t credentialType = Int(request, "credential_type");
  request["accountType"] = Int(request, "credentialsToLinkTo");
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  std::shared_ptr<Tolvek> tolvek = GetTolvek();
  const int32_t result =
      tolvek->LinkCredential(userName, password, credentialType, token, Text(request, "if_exists"), &request);
  if (result == 0) tolvek->InvalidateToken(credentialType, userName, password);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::UnlinkCredential(int32_t accountType, int32_t credentialType, const std::string& userName,
                                        bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async) {
    Json::Value params;
    params["account_type"] = accountType;
    params["credential_type"] = credentialType;
    params["credential_username"] = userName;
    return Queue(kOpUnlinkCredential, params, callback, userData);
  }
  std::string token;
  const int32_t resolved = TokenFor(accountType, kAuthScope, token);
  if (resolved != 0) return resolved;
  return GetTolvek()->UnlinkCredential(credentialType, userName, token, nullptr);
}

int32_t Ostrum_Tolvek::UnlinkCredential(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpUnlinkCredential,
              {{"account_type", Json::intValue, true},
               {"credential_username", Json::stringValue, true},
               {"credential_type", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  request["accountType"] = Int(request, "account_type");
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  return Store(request, GetTolvek()->UnlinkCredential(Int(request, "credential_type"),
                                                      Text(request, "credential_username"), token, &request));
}

int32_t Ostrum_Tolvek::RequestPermissions(const std::string& userName, int32_t credentialType, int32_t tokenType,
                                          const std::string& scopes, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(credentialType);
  if (loggedIn != 0) return loggedIn;
  if (async) {
    Json::Value params;
    params["accountType"] = credentialType;
    params["username"] = userName;
    params["credentialsToLinkTo"] = tokenType;
    params["scopes"] = scopes;
    return Queue(kOpRequestPermissions, params, callback, userData);
  }
  std::string token;
  const int32_t resolved = TokenFor(tokenType, kAuthScope, token);
  if (resolved != 0) return resolved;
  return GetTolvek()->RequestPermissions(userName, credentialType, token, scopes, nullptr);
}

int32_t Ostrum_Tolvek::RequestPermissions(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRequestPermissions,
              {{"username", Json::stringValue, true},
               {"scope", Json::stringValue, true},
               {"credential_type", Json::intValue, true},
               {"credentialsToLinkTo", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const std::string scope = Text(request, "scope");
  request["accountType"] = Int(request, "credentialsToLinkTo");
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  return Store(request, GetTolvek()->RequestPermissions(Text(request, "username"), Int(request, "credential_type"),
                                                        token, scope, &request));
}

int32_t Ostrum_Tolvek::EncryptToken(const std::string& token, const std::string& nonce, char** data, int32_t* length,
                                    bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["token"] = token;
    params["nonce"] = nonce;
    return Queue(kOpEncryptToken, params, callback, userData, data, length);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  return GetTolvek()->EncryptToken(token, nonce, data, length, nullptr);
}

int32_t Ostrum_Tolvek::EncryptToken(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpEncryptToken,
              {{"access_token", Json::stringValue, true}, {"nonce", Json::stringValue, false}}, result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  char* data = nullptr;
  int32_t length = 0;
  result = GetTolvek()->EncryptToken(Text(request, "access_token"), Text(request, "nonce"), &data, &length, &request);
  request.SetResponse(data, &length);
  std::free(data);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::RefreshToken(std::string& out, const std::string& grantType, const std::string& refreshToken,
                                    const std::string& scope, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["grant_type"] = grantType;
    params["refresh_token"] = refreshToken;
    params["scope"] = scope;
    return Queue(kOpRefreshToken, params, callback, userData, &out);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  return GetTolvek()->RefreshToken(out, kRefreshGrant, refreshToken, scope, nullptr);
}

int32_t Ostrum_Tolvek::RefreshToken(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRefreshToken,
              {{"refresh_token", Json::stringValue, true}, {"scope", Json::stringValue, false}}, result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  std::string text;
  result = GetTolvek()->RefreshToken(text, kRefreshGrant, Text(request, "refresh_token"), Text(request, "scope"),
                                     &request);
  request.SetResponse(text);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::CreateAlias(int32_t accountType, std::string& out, bool async, Callback callback,
                                   void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["accountType"] = accountType;
    return Queue(kOpCreateAlias, params, callback, userData, &out);
  }
  std::string token;
  const int32_t resolved = TokenFor(accountType, kAuthScope, token);
  if (resolved != 0) return resolved;
  return GetTolvek()->CreateAlias(out, token, nullptr);
}

int32_t Ostrum_Tolvek::CreateAlias(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpCreateAlias,
              {{"accountType", Json::intValue, true}, {"alias", Json::stringValue, true}}, result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  std::string text = Text(request, "alias");
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  result = GetTolvek()->CreateAlias(text, token, &request);
  request.SetResponse(text);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::GetAlias(int32_t accountType, std::string& out, const std::string& alias, bool async,
                                Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["alias"] = alias;
    params["accountType"] = accountType;
    return Queue(kOpGetAlias, params, callback, userData, &out);
  }
  std::string token;
  const int32_t resolved = TokenFor(accountType, kAuthScope, token);
  if (resolved != 0) return resolved;
  return GetTolvek()->GetAlias(out, alias, token, nullptr);
}

int32_t Ostrum_Tolvek::GetAlias(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetAlias, {{"accountType", Json::intValue, true}, {"alias", Json::stringValue, true}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const std::string alias = Text(request, "alias");
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  std::string text;
  result = GetTolvek()->GetAlias(text, alias, token, &request);
  request.SetResponse(text);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::RevokeApproval(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRevokeApproval, {{"accountType", Json::intValue, true}, {"type", Json::stringValue, true}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const std::string approval = Text(request, "type");
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kApprovalScope, token);
  if (resolved != 0) return Store(request, resolved);
  return Store(request, GetTolvek()->RevokeApproval(token, approval, &request));
}

int32_t Ostrum_Tolvek::ChangePassword(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpChangePassword,
              {{"accountType", Json::intValue, true},
               {"username", Json::stringValue, true},
               {"old_password", Json::stringValue, true},
               {"new_password", Json::stringValue, true},
               {"gamespace", Json::stringValue, false}},
              result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  const int32_t accountType = Int(request, "accountType");
  const std::string userName = Text(request, "username");
  const std::string newPassword = Text(request, "new_password");
  std::string token;
  const int32_t authorized = RequestAuthorizationForCredentials(
      token, kChangePasswordScope, accountType, userName, Text(request, "old_password"), "", "", false, nullptr, nullptr);
  if (authorized != 0) return Store(request, authorized);
  result = GetTolvek()->ChangePassword(token, accountType, userName, newPassword, Text(request, "gamespace"),
                                       &request);
  // A type signed in under this user goes on with the new password; its token of the old one goes.
  if (result == 0 && Client().ReplacePassword(accountType, userName, newPassword)) {
    GetTolvek()->InvalidateToken(accountType);
  }
  return Store(request, result);
}

int32_t Ostrum_Tolvek::CreateTransferCode(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpCreateTransferCode, {}, result)) return result;
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  std::string token;
  const int32_t resolved = ResolveRequestToken(request, kAuthScope, token);
  if (resolved != 0) return Store(request, resolved);
  std::string text;
  result = GetTolvek()->CreateTransferCode(text, token, &request);
  request.SetResponse(text);
  return Store(request, result);
}

int32_t Ostrum_Tolvek::AuthorizeWithTransferCode(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpAuthorizeWithTransferCode, {{"transfer_code", Json::stringValue, true}}, result)) {
    return result;
  }
  const int32_t init = InitTolvek();
  if (init != 0) return Store(request, init);
  std::string text;
  result = GetTolvek()->AuthorizeWithTransferCode(text, Client().GetClientId(), Text(request, "transfer_code"),
                                                  &request);
  request.SetResponse(text);
  return Store(request, result);
}

// ---- Accessors and cancelling

std::string Ostrum_Tolvek::GetTolvekToken(int32_t accountType) {
  if (!Initialized()) return kNotInitializedText;
  zkwebtools::MutexLock api(lock_);
  std::shared_ptr<Tolvek> tolvek = GetTolvek();
  return tolvek != nullptr ? tolvek->GetToken(accountType) : std::string(kNoTokenText);
}

int32_t Ostrum_Tolvek::GetRefreshToken(int32_t accountType, std::string& out) {
  if (!Initialized()) return kErrorNotInitialized;
  zkwebtools::MutexLock api(lock_);
  std::shared_ptr<Tolvek> tolvek = GetTolvek();
  return tolvek != nullptr ? tolvek->GetRefreshToken(accountType, out) : kErrorNoServiceObject;
}

int32_t Ostrum_Tolvek::GetAccessToken(int32_t accountType, std::string& out) {
  if (!Initialized()) return kErrorNotInitialized;
  zkwebtools::MutexLock api(lock_);
  std::shared_ptr<Tolvek> tolvek = GetTolvek();
  return tolvek != nullptr ? tolvek->GetAccessToken(accountType, out) : kErrorNoServiceObject;
}

int32_t Ostrum_Tolvek::CancelAllRequests(int32_t mode) {
  if (!Initialized()) return kErrorNotInitialized;
  bool exists = false;
  {
    zkwebtools::MutexLock api(lock_);
    exists = GetTolvek() != nullptr;
  }
  // The dropped calls answer on this thread, outside the API lock: a callback may call in again
  // (read a token, start another call).
  if (exists && mode == 1) ServiceThreadPool::GetInstance()->CancelRequests(2500);
  zkwebtools::MutexLock api(lock_);
  std::shared_ptr<Tolvek> tolvek = GetTolvek();
  if (tolvek == nullptr) {
    if (std::shared_ptr<Tessary> locator = Client().GetTessary()) locator->CancelRequest(kLocateAuthCode);
    return 0;
  }
  return tolvek->CancelAllRequests(mode);
}

// ---- Account lookups

int32_t Ostrum_Tolvek::GetUserInfo(int32_t accountType, const std::string& userName, const std::string& password,
                                   ResponseList& out, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    Json::Value params;
    params["accountType"] = accountType;
    params["username"] = userName;
    params["password"] = password;
    return Queue(kOpGetUserInfo, params, callback, userData, nullptr, nullptr, &out);
  }
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  std::string signedIn;
  std::string token;
  int32_t result;
  if (Client().GetCredentialDetails(accountType, 0, signedIn) != 0 || signedIn != userName) {
    result = RequestAuthorizationForCredentials(token, kAuthScope, accountType, userName, password, "", "", false,
                                                nullptr, nullptr);
  } else {
    result = TokenFor(accountType, kAuthScope, token);
  }
  if (result != 0) return result;
  char* data = nullptr;
  int32_t length = 0;
  result = GetTolvek()->GetUserInfo(&data, &length, token, nullptr);
  if (result == 0) {
    result = BaseServiceManager::ParseJsonResponse(data, static_cast<uint32_t>(length), out, kUserRecordItemType);
  }
  std::free(data);
  return result;
}

int32_t Ostrum_Tolvek::GetUserInfo(int32_t accountType, ResponseList& out, bool async, Callback callback,
                                   void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  std::string userName;
  std::string password;
  Ostrum& client = Client();
  int32_t read = client.GetCredentialDetails(accountType, 0, userName);
  if (read == 0) read = client.GetCredentialDetails(accountType, 1, password);
  if (read != 0) return read;
  return GetUserInfo(accountType, userName, password, out, async, callback, userData);
}

int32_t Ostrum_Tolvek::ListDistinctUsers(ResponseList& out, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) return Queue(kOpListDistinctUsers, Json::Value(Json::objectValue), callback, userData, nullptr, nullptr, &out);
  const int32_t init = InitTolvek();
  if (init != 0) return init;
  Ostrum& client = Client();
  std::map<std::string, int32_t> pending;
  for (int32_t type = 0; type <= BaseServiceManager::kAnonymous; ++type) {
    std::string key;
    if (IsLoggedIn(type) == 1 && client.GetCredentialDetails(type, 2, key) == 0) pending[key] = type;
  }
  std::map<int32_t, std::string> named;
  if (pending.size() == 1) {
    named[pending.begin()->second] = pending.begin()->first;
    pending.clear();
  }
  while (!pending.empty()) {
    const auto [key, type] = *pending.begin();
    named[type] = key;
    pending.erase(pending.begin());
    std::string userName;
    std::string password;
    int32_t result = client.GetCredentialDetails(type, 0, userName);
    if (result == 0) result = client.GetCredentialDetails(type, 1, password);
    ResponseList record;
    if (result == 0) result = GetUserInfo(type, userName, password, record, false, nullptr, nullptr);
    if (result != 0) return result;
    const Json::Value* credentials = CredentialsOf(record);
    if (credentials == nullptr) return kErrorMalformedRecord;
    for (const Json::Value& credential : *credentials) {
      std::string linked;
      if (credential.isString()) {
        linked = credential.asString();
      } else if (credential.isObject()) {
        const Json::Value& typeName = credential["type"];
        const Json::Value& user = credential["username"];
        if (!typeName.isString() || !user.isString()) continue;
        linked = typeName.asString() + ":" + user.asString();
      } else {
        return kErrorMalformedRecord;
      }
      pending.erase(linked);
    }
  }
  Json::Value answer(Json::objectValue);
  for (const auto& [type, key] : named) answer[key] = type;
  out.emplace_back(answer, kUserRecordItemType);
  return 0;
}

int32_t Ostrum_Tolvek::FindCredentialConflicts(int32_t firstType, int32_t secondType,
                                               const std::string& secondUserName, const std::string& secondPassword,
                                               ResponseList& out, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (IsLoggedIn(firstType) == 0) return kErrorNotLoggedIn;
  if (async) {
    Json::Value params;
    params["accountType1"] = firstType;
    params["accountType2"] = secondType;
    params["username2"] = secondUserName;
    params["password2"] = secondPassword;
    return Queue(kOpFindCredentialConflicts, params, callback, userData, nullptr, nullptr, &out);
  }
  Ostrum& client = Client();
  std::string userName;
  std::string password;
  int32_t result = client.GetCredentialDetails(firstType, 0, userName);
  if (result == 0) result = client.GetCredentialDetails(firstType, 1, password);
  if (result != 0) return result;
  ResponseList first;
  ResponseList second;
  GetUserInfo(firstType, userName, password, first, false, nullptr, nullptr);
  result = GetUserInfo(secondType, secondUserName, secondPassword, second, false, nullptr, nullptr);
  const Json::Value* records[2] = {nullptr, nullptr};
  const ResponseList* lists[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    if (lists[i]->empty()) return kErrorRecordMissing;
    records[i] = CredentialsOf(*lists[i]);
    if (records[i] == nullptr) return kErrorRecordUnreadable;
  }
  for (const Json::Value& one : *records[0]) {
    if (!one.isString()) continue;
    for (const Json::Value& two : *records[1]) {
      if (!two.isString()) continue;
      const std::string type = TypePart(one.asString());
      if (type != TypePart(two.asString())) continue;
      Json::Value pair(Json::objectValue);
      pair["1"] = one;
      pair["2"] = two;
      Json::Value item(Json::objectValue);
      item[type] = pair;
      out.emplace_back(item, kUserRecordItemType);
      result = kCredentialConflicts;
    }
  }
  return result;
}

}  // namespace ostrum
