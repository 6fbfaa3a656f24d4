#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/zkwebtools/thread.h"

// The authentication service's HTTP layer: one blocking method per call of the service, and the
// token cache per account type that Authorize answers from while the scopes last. The cache is kept
// in the secure-storage item "ostrum.tokens" (written atomically after every change), so tokens
// outlive a restart; it never holds a password, only a salted digest of it.
namespace ostrum {

enum TolvekOperation : int32_t {
  kOpLogin = 2501,
  kOpAuthorize = 2502,
  kOpRequestAuthorization = 2503,
  kOpRequestAuthorizationForCredentials = 2504,
  kOpListDistinctUsers = 2505,
  kOpFindCredentialConflicts = 2506,
  kOpGetUserInfo = 2507,
  kOpAuthenticate = 2508,
  kOpRegisterDevice = 2509,
  kOpCreateAccount = 2511,
  kOpResetPassword = 2512,
  kOpLinkCredential = 2513,
  kOpLinkCredentialAndInvalidateToken = 2514,
  kOpUnlinkCredential = 2515,
  kOpRequestPermissions = 2516,
  kOpEncryptToken = 2517,
  kOpRefreshToken = 2519,
  kOpCreateAlias = 2520,
  kOpGetAlias = 2521,
  kOpRevokeApproval = 2522,
  kOpChangePassword = 2524,
  kOpCreateTransferCode = 2525,
  kOpAuthorizeWithTransferCode = 2526,
};

inline constexpr int32_t kTokenAllDenied = 403;
inline constexpr int32_t kTokenBadAnswer = -34;
inline constexpr int32_t kTokenNotFound = 404;
inline constexpr char kNoTokenText[] = "Token NOT Available";
inline constexpr char kTokenStoreItem[] = "ostrum.tokens";
inline constexpr int32_t kGrantLifetimeSeconds = 7200;
inline constexpr int32_t kShortGrantLifetimeSeconds = 720;
inline constexpr int32_t kDenialLifetimeSeconds = 300;
inline constexpr char kShortGrantScope[] = "auth_credential";

// Wall-clock seconds since 1970 (tests set it back; null returns to the system's).
using WallClock = int64_t (*)();
void SetWallClockForTesting(WallClock clock);
int64_t GetWallSeconds();

class Tolvek : public BaseServiceManager {
 public:
  // When a scope was granted or refused: the wall time that is kept on disk, and the monotonic
  // time its age is measured on in the process.
  struct ScopeTime {
    int32_t wall = 0;
    uint64_t monotonic = 0;
  };
  struct TokenEntry {
    std::string accessToken;
    std::string refreshToken;
    int32_t accountType = 0;
    std::string username;
    // The salted digest of the password the token was obtained with.
    std::string password;
    std::map<std::string, ScopeTime> grantedScopes;
    std::map<std::string, int32_t> expiredScopes;
    std::map<std::string, ScopeTime> deniedScopes;

    // Moves the grants and refusals whose lifetime has run out (ages on the monotonic clock) to
    // the expired scopes; the access token goes with the last grant.
    void ExpireScopes(uint64_t nowMonotonic);
  };
  using TokenCache = std::map<int32_t, TokenEntry>;

  // What an "/authorize" answer says; `isObject` false for text that is not one JSON object.
  struct AuthorizeAnswer {
    bool isObject = false;
    bool hasScope = false;
    std::string scope;
    bool hasTokens = false;
    std::string accessToken;
    std::string refreshToken;
  };

  Tolvek(const std::string& host, const std::string& clientId);
  ~Tolvek() override;

  int32_t GetUserInfo(char** data, int32_t* length, const std::string& accessToken, const OstrumRequest* request);
  int32_t RequestAuthorization(std::string& out, const std::string& userName, const std::string& password,
                               int32_t credentialType, const std::string& scope, const std::string& deviceId,
                               int32_t accessTokenOnly, const std::string& forUserName, int32_t forCredentialType,
                               const std::string& language, const std::string& country, const OstrumRequest* request);
  // 0 (after 0 the token is in the cache), 403, -34 or the send result.
  int32_t Authorize(const std::string& userName, const std::string& password, int32_t credentialType,
                    const std::string& scopes, const std::string& deviceId, const std::string& forUserName,
                    int32_t forCredentialType, const std::string& language, const std::string& country,
                    const OstrumRequest* request);
  int32_t GetAlias(std::string& out, const std::string& alias, const std::string& accessToken,
                   const OstrumRequest* request);
  int32_t CreateAlias(std::string& out, const std::string& accessToken, const OstrumRequest* request);
  int32_t ChangePassword(const std::string& accessToken, int32_t credentialType, const std::string& userName,
                         const std::string& newPassword, const std::string& gameSpace, const OstrumRequest* request);
  int32_t Authenticate(const std::string& userName, const std::string& password, int32_t credentialType,
                       const OstrumRequest* request);
  int32_t RegisterDevice(const std::string& accessToken, const std::string& model, const std::string& carrier,
                         const std::string& country, const std::string& language, const OstrumRequest* request);
  int32_t CreateAccount(const std::string& userName, int32_t credentialType, const std::string& password,
                        const std::string& contactAddress, const std::string& language, const OstrumRequest* request);
  int32_t ResetPassword(const std::string& userName, int32_t credentialType, const OstrumRequest* request);
  int32_t LinkCredential(const std::string& userName, const std::string& password, int32_t credentialType,
                         const std::string& accessToken, const std::string& ifExists, const OstrumRequest* request);
  int32_t UnlinkCredential(int32_t credentialType, const std::string& userName, const std::string& accessToken,
                           const OstrumRequest* request);
  int32_t RequestPermissions(const std::string& userName, int32_t credentialType, const std::string& accessToken,
                             const std::string& scope, const OstrumRequest* request);
  int32_t EncryptToken(const std::string& accessToken, const std::string& nonce, char** data, int32_t* length,
                       const OstrumRequest* request);
  int32_t RefreshToken(std::string& out, const std::string& grantType, const std::string& refreshToken,
                       const std::string& scope, const OstrumRequest* request);
  int32_t RevokeApproval(const std::string& accessToken, const std::string& approval, const OstrumRequest* request);
  int32_t CreateTransferCode(std::string& out, const std::string& accessToken, const OstrumRequest* request);
  int32_t AuthorizeWithTransferCode(std::string& out, const std::string& clientId, const std::string& transferCode,
                                    const OstrumRequest* request);

  // The entry's token, or "Token NOT Available".
  std::string GetToken(int32_t accountType);
  // 0, or 404 when there is no token (out untouched without an entry).
  int32_t GetAccessToken(int32_t accountType, std::string& out);
  int32_t GetRefreshToken(int32_t accountType, std::string& out);
  // Removes the entry when it was obtained with this user name and password.
  void InvalidateToken(int32_t accountType, const std::string& userName, const std::string& password);
  void InvalidateToken(int32_t accountType);
  void ExpireAllScopes();
  // A copy of the entry for inspection; false when there is none.
  bool GetEntry(int32_t accountType, TokenEntry& out);

  // The salted digest a password is kept as (the salt is this store's).
  std::string DigestPassword(const std::string& password) const;

  // The readers of outside data, also run by the fuzz targets.
  static AuthorizeAnswer ParseAuthorizeAnswer(const std::string& text);
  // False (out empty) for a document that does not parse or an entry that does not fit. Scopes
  // whose wall time lies ahead of nowWall or whose age has reached their lifetime come back expired.
  static bool ReadTokenStore(const std::string& document, int64_t nowWall, uint64_t nowMonotonic, std::string& salt,
                             TokenCache& out);
  static std::string WriteTokenStore(const std::string& salt, const TokenCache& cache);
  // The scope text a request asks for: the names in order, separated by single spaces.
  static std::string JoinScopes(const std::map<std::string, int32_t>& names);

 private:
  ServiceRequest* NewRequest(int32_t operationCode, int32_t method, std::string path, std::string query,
                             const OstrumRequest* request);
  std::string AuthorizeParameters(const std::string& userName, const std::string& password, int32_t credentialType,
                                  const std::string& scope, const std::string& deviceId, bool accessTokenOnly,
                                  const std::string& forUserName, int32_t forCredentialType,
                                  const std::string& language, const std::string& country) const;
  int32_t SendRaw(ServiceRequest* record, char** data, int32_t* length);
  // Takes the document under the cache mutex and writes it outside it, in the order taken.
  std::string TakeDocumentLocked(uint64_t* sequence);
  void WriteDocument(const std::string& document, uint64_t sequence);

  zkwebtools::Mutex cacheMutex_;
  TokenCache cache_;
  zkwebtools::Mutex authorizeMutex_;
  std::string salt_;
  uint64_t documentsTaken_ = 0;
  std::mutex writerMutex_;
  uint64_t documentsWritten_ = 0;
};

}  // namespace ostrum
