#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/ostrum_request.h"
#include "libs/ostrum/source/tolvek.h"
#include "libs/zkwebtools/thread.h"

// The public authentication API of the online client: sign-in and sign-out per account type,
// access tokens per scope (kept by the token cache of the service object), accounts, credentials,
// aliases, approvals, transfer codes and the lookups of the service's user records. Every operation
// runs at once or is queued on the authentication worker; request-object forms store their result
// in the request.
namespace ostrum {

inline constexpr int32_t kErrorServiceNotLocated = -1;
inline constexpr int32_t kErrorMalformedRecord = -12;
inline constexpr int32_t kErrorNoServiceObject = -303;
inline constexpr int32_t kErrorRecordUnreadable = -233;
inline constexpr int32_t kErrorRecordMissing = -234;
inline constexpr int32_t kCredentialConflicts = -235;
inline constexpr int32_t kUserRecordItemType = 8;
// The longest "credentials" array of a user record that the lookups compare.
inline constexpr size_t kMaxRecordCredentials = 256;
inline constexpr char kNotInitializedText[] = "Ostrum not Initialized";
inline constexpr int kAuthIndex = 10;

using ResponseList = std::vector<BaseJsonServiceResponse>;

class Ostrum_Tolvek {
 public:
  int32_t InitTolvek();
  // The service object (null before InitTolvek succeeded), kept alive by the caller.
  std::shared_ptr<Tolvek> GetTolvek();
  int32_t ResolveRequestToken(OstrumRequest& request, const std::string& scope, std::string& token);
  int32_t AuthorizeScope(int32_t accountType, const std::string& scope);
  void Logout(int32_t accountType);
  int IsLoggedIn(int32_t accountType);

  int32_t Login(int32_t accountType, const std::string& userName, const std::string& password, bool async,
                Callback callback, void* userData);
  int32_t Login(int32_t accountType, const std::string& userName, const std::string& password,
                const std::string& scope, bool async, Callback callback, void* userData);
  int32_t Login(OstrumRequest& request);
  int32_t Authorize(const std::string& scope, int32_t accountType, const std::string& language,
                    const std::string& country, bool async, Callback callback, void* userData);
  int32_t Authorize(const std::string& scope, int32_t accountType, bool async, Callback callback, void* userData);
  int32_t Authorize(OstrumRequest& request);
  int32_t RequestAuthorization(std::string& out, const std::string& scope, int32_t accountType, bool async,
                               Callback callback, void* userData);
  int32_t RequestAuthorization(OstrumRequest& request);
  int32_t RequestAuthorizationForCredentials(std::string& out, const std::string& scope, int32_t credentialType,
                                             const std::string& userName, const std::string& password,
                                             const std::string& language, const std::string& country, bool async,
                                             Callback callback, void* userData);
  int32_t Authenticate(const std::string& userName, const std::string& password, int32_t credentialType, bool async,
                       Callback callback, void* userData);
  int32_t Authenticate(OstrumRequest& request);
  int32_t RegisterDevice(int32_t accountType, const std::string& model, const std::string& carrier,
                         const std::string& country, const std::string& language, bool async, Callback callback,
                         void* userData);
  int32_t RegisterDevice(OstrumRequest& request);
  int32_t CreateAccount(const std::string& userName, int32_t credentialType, const std::string& password,
                        const std::string& contactAddress, const std::string& language, bool async,
                        Callback callback, void* userData);
  int32_t CreateAccount(OstrumRequest& request);
  int32_t ResetPassword(const std::string& userName, int32_t accountType, bool async, Callback callback,
                        void* userData);
  int32_t ResetPassword(OstrumRequest& request);

  int32_t LinkCredential(const std::string& userName, const std::string& password, int32_t credentialType,
                         int32_t linkTo, const std::string& ifExists, bool async, Callback callback, void* userData);
  int32_t LinkCredential(OstrumRequest& request);
  int32_t LinkCredentialAndInvalidateToken(OstrumRequest& request);
  int32_t UnlinkCredential(int32_t accountType, int32_t credentialType, const std::string& userName, bool async,
                           Callback callback, void* userData);
  int32_t UnlinkCredential(OstrumRequest& request);
  int32_t RequestPermissions(const std::string& userName, int32_t credentialType, int32_t tokenType,
                             const std::string& scopes, bool async, Callback callback, void* userData);
  int32_t RequestPermissions(OstrumRequest& request);
  int32_t EncryptToken(const std::string& token, const std::string& nonce, char** data, int32_t* length, bool async,
                       Callback callback, void* userData);
  int32_t EncryptToken(OstrumRequest& request);
  int32_t RefreshToken(std::string& out, const std::string& grantType, const std::string& refreshToken,
                       const std::string& scope, bool async, Callback callback, void* userData);
  int32_t RefreshToken(OstrumRequest& request);
  int32_t CreateAlias(int32_t accountType, std::string& out, bool async, Callback callback, void* userData);
  int32_t CreateAlias(OstrumRequest& request);
  int32_t GetAlias(int32_t accountType, std::string& out, const std::string& alias, bool async, Callback callback,
                   void* userData);
  int32_t GetAlias(OstrumRequest& request);
  int32_t RevokeApproval(OstrumRequest& request);
  int32_t ChangePassword(OstrumRequest& request);
  int32_t CreateTransferCode(OstrumRequest& request);
  int32_t AuthorizeWithTransferCode(OstrumRequest& request);

  std::string GetTolvekToken(int32_t accountType);
  int32_t GetRefreshToken(int32_t accountType, std::string& out);
  int32_t GetAccessToken(int32_t accountType, std::string& out);
  int32_t CancelAllRequests(int32_t mode);

  int32_t GetUserInfo(int32_t accountType, const std::string& userName, const std::string& password,
                      ResponseList& out, bool async, Callback callback, void* userData);
  int32_t GetUserInfo(int32_t accountType, ResponseList& out, bool async, Callback callback, void* userData);
  int32_t ListDistinctUsers(ResponseList& out, bool async, Callback callback, void* userData);
  int32_t FindCredentialConflicts(int32_t firstType, int32_t secondType, const std::string& secondUserName,
                                  const std::string& secondPassword, ResponseList& out, bool async,
                                  Callback callback, void* userData);

 private:
  // The token of an account type for a scope: authorized, then read (404 when there is none).
  int32_t TokenFor(int32_t accountType, const std::string& scope, std::string& token);

  zkwebtools::Mutex creationLock_;
  zkwebtools::Mutex lock_;
};

}  // namespace ostrum
