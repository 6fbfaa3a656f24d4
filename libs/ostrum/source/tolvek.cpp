/*
 * Sends account and authorization requests over HTTPS and keeps the tokens it gets per account
 * type, with the scopes each was granted or denied. The plain request methods encode their
 * parameters, build a record with NewRequest and send it, without touching the cache. Authorize
 * answers from the cache when the state of every wanted scope is known, and otherwise sends a
 * request and merges the answer. Authorize and InvalidateToken take a numbered JSON snapshot of
 * the cache under cacheMutex_ and write it to secure storage after letting go of the lock. The
 * constructor reads that document back, including the salt the password digests depend on.
 */
#include "libs/ostrum/source/tolvek.h"

#include <sys/random.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "libs/ostrum/source/ostrum_log.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace ostrum {
namespace {

// Null means the system clock. Atomic, so a test can swap the clock while other threads read the
// time.
std::atomic<WallClock> wallClock{nullptr};
// Also bounds the kept token store, which goes through ParseObject too; the store nests only four
// levels: root, entries, entry, scope map.
constexpr int kMaxAnswerNesting = 16;
constexpr char kServiceKey[] = "tolvek";
constexpr char kHttpsScheme[] = "https://";
// Written as hex, so the salt text has 32 characters.
constexpr size_t kSaltBytes = 16;

// Signed, so that subtracting a larger age gives a negative number instead of wrapping around.
int64_t NowMonotonic() { return static_cast<int64_t>(GetMonotonicSeconds()); }

// Two clocks for two uses: the monotonic time decides expiry while the process runs, and the wall
// time is what the token store keeps across a restart.
Tolvek::ScopeTime Now() { return {static_cast<int32_t>(GetWallSeconds()), static_cast<uint64_t>(NowMonotonic())}; }

// For grants only; denials run out after kDenialLifetimeSeconds whatever the scope is called.
int32_t LifetimeOf(const std::string& scope) {
  return scope == kShortGrantScope ? kShortGrantLifetimeSeconds : kGrantLifetimeSeconds;
}

std::string Encode(const std::string& text) {
  std::string out;
  zkwebtools::UrlEncode(text, out);
  return out;
}

std::string TypeName(int32_t type) { return BaseServiceManager::GetCredentialTypeName(type); }

// "/" type ":" user, each part encoded, so that the colon stays literal; no colon without a user.
std::string SplitCredential(int32_t type, const std::string& userName) {
  // Used where the credential is the start of the path, as in "/type:user/authenticate". A colon
  // inside the user name is encoded, so it cannot be taken for the separator.
  std::string path = "/" + Encode(TypeName(type));
  if (!userName.empty()) path += ":" + Encode(userName);
  return path;
}

// Here type, colon and user are encoded as one text, so the separating colon is escaped as well.
// ChangePassword and UnlinkCredential need this form in the middle of their paths.
std::string JoinedCredential(int32_t type, const std::string& userName) {
  return Encode(TypeName(type) + ":" + userName);
}

// The names of a scope text cut at every single space, empty pieces included.
std::set<std::string> SplitScopes(const std::string& text) {
  // A set, so duplicates collapse: "a  b a" with two spaces gives "", "a" and "b". An empty text
  // gives one empty name, not an empty set.
  std::set<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t space = text.find(' ', start);
    names.insert(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
    // Tested after the insert, so the piece behind the last space is kept too.
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return names;
}

std::string RandomSalt() {
  uint8_t bytes[kSaltBytes];
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for, so each round continues at `filled`.
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string salt;
  for (size_t i = 0; i < sizeof bytes; ++i) {
    // High half first: the byte 0xa7 becomes "a7".
    salt.push_back(kHex[bytes[i] >> 4]);
    salt.push_back(kHex[bytes[i] & 15]);
  }
  return salt;
}

// Valid JSON that is not an object, such as an array or null, counts as a failure, so callers can
// look up members right away.
bool ParseObject(const std::string& text, Json::Value& value) {
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, kMaxAnswerNesting) &&
         value.isObject();
}

// A kept scope map: name -> wall time; expired ones go to `expired`.
bool ReadScopeTimes(const Json::Value& member, int64_t nowWall, int64_t nowMonotonic, bool denial,
                    std::map<std::string, Tolvek::ScopeTime>& out, std::map<std::string, int32_t>& expired) {
  // A missing map is an empty one, but a map of the wrong type or a time that is not an integer
  // fails the whole read.
  if (member.isNull()) return true;
  if (!member.isObject()) return false;
  for (auto it = member.begin(); it != member.end(); ++it) {
    if (!it->isInt()) return false;
    // Widened to 64 bits so that the subtraction for the age cannot overflow.
    const int64_t wall = it->asInt();
    const std::string name = it.name();
    const int64_t age = nowWall - wall;
    const int32_t lifetime = denial ? kDenialLifetimeSeconds : LifetimeOf(name);
    // Only wall times survive a restart: a clock that reads earlier than the time cannot say how
    // long ago it was, so the scope counts as run out.
    if (age < 0 || age >= lifetime) {
      // The name is remembered instead of dropped: Authorize adds expired names to its next
      // request.
      expired[name] = 0;
      continue;
    }
    // Moves the time onto this run's monotonic clock. With a wall time of 400, 1000 now and a
    // monotonic clock at 50, the age is 600 and the result is -550. The unsigned field stores that
    // wrapped, and ExpireScopes casts it back to signed before it calculates.
    out[name] = {static_cast<int32_t>(wall), static_cast<uint64_t>(nowMonotonic - age)};
  }
  return true;
}

// A missing member succeeds and leaves `out` as it was, which is empty in a fresh entry; a member
// of another type fails.
bool ReadText(const Json::Value& entry, const char* name, std::string& out) {
  const Json::Value& member = entry[name];
  if (member.isNull()) return true;
  if (!member.isString()) return false;
  out = member.asString();
  return true;
}

}  // namespace

// Passing null goes back to the system clock.
void SetWallClockForTesting(WallClock clock) { wallClock.store(clock); }

int64_t GetWallSeconds() {
  // Loaded once, so the pointer that was checked is the one called even if a test swaps it in
  // between.
  if (const WallClock clock = wallClock.load()) return clock();
  return static_cast<int64_t>(std::time(nullptr));
}

// ---- Token entries

void Tolvek::TokenEntry::ExpireScopes(uint64_t nowMonotonic) {
  // Signed, because times restored from the store can lie before zero on the monotonic clock.
  const int64_t now = static_cast<int64_t>(nowMonotonic);
  for (auto it = grantedScopes.begin(); it != grantedScopes.end();) {
    // A scope is gone at the very second its lifetime ends: with a time of 100 and a lifetime of
    // 60 it lasts through 159 and expires at 160. ReadScopeTimes draws the line at the same point.
    if (static_cast<int64_t>(it->second.monotonic) + LifetimeOf(it->first) <= now) {
      expiredScopes[it->first] = 0;
      it = grantedScopes.erase(it);
    } else {
      ++it;
    }
  }
  // An expired denial does not become a grant. It only stops blocking, so that the next Authorize
  // for the name asks the server again.
  for (auto it = deniedScopes.begin(); it != deniedScopes.end();) {
    if (static_cast<int64_t>(it->second.monotonic) + kDenialLifetimeSeconds <= now) {
      expiredScopes[it->first] = 0;
      it = deniedScopes.erase(it);
    } else {
      ++it;
    }
  }
  // A token without a live scope must not be handed out, and an empty text is how the getters
  // recognise that. The refresh token stays.
  if (grantedScopes.empty()) accessToken.clear();
}

// ---- Construction

Tolvek::Tolvek(const std::string& host, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  // The locator may hand the host out with its scheme; requests add their own.
  std::string bare = host;
  // The array size includes the closing zero, so one is taken off to compare and erase the 8
  // characters of the scheme. Left in place, the scheme would appear twice, since NewRequest sets
  // it on each record.
  if (bare.compare(0, sizeof kHttpsScheme - 1, kHttpsScheme) == 0) bare.erase(0, sizeof kHttpsScheme - 1);
  SetServerUrl(bare);
  const std::string kept = SecureStorageManager::GetInstance()->GetValue(kTokenStoreItem);
  // Both clocks are read here because the kept wall times have to be turned into monotonic times
  // of this run.
  if (!kept.empty() && !ReadTokenStore(kept, GetWallSeconds(), GetMonotonicSeconds(), salt_, cache_)) {
    Log(kLogMajor, "%s", "the kept token cache does not read; starting empty");
    cache_.clear();
    salt_.clear();
  }
  // The kept password digests match only under the salt they were made with, so a new one is drawn
  // only when none was read. It reaches storage with the next document written.
  if (salt_.empty()) salt_ = RandomSalt();
}

Tolvek::~Tolvek() = default;

std::string Tolvek::DigestPassword(const std::string& password) const {
  // Entries hold this digest instead of the password. Two digests can be compared only while salt_
  // stays the same.
  return zkwebtools::GetSHA256HexString(salt_ + password);
}

// ---- Requests

ServiceRequest* Tolvek::NewRequest(int32_t operationCode, int32_t method, std::string path, std::string query,
                                   const OstrumRequest* request) {
  // Callers hand the record straight to SendCompleteRequest and do not touch it afterwards. `path`
  // and `query` must arrive encoded, since they are stored as given.
  auto* record = new ServiceRequest(request);
  record->operationCode = operationCode;
  record->method = method;
  record->scheme = kHttpsScheme;
  record->path = std::move(path);
  record->query = std::move(query);
  return record;
}

// For answers returned as a buffer with a length. The body passes to the caller, who has to
// release it with free; with a null `data` it is freed here, and free accepts a null body.
// `length` may be null as well.
int32_t Tolvek::SendRaw(ServiceRequest* record, char** data, int32_t* length) {
  char* body = nullptr;
  uint32_t size = 0;
  const int32_t result = SendCompleteRequest(record, &body, &size);
  if (data != nullptr) {
    *data = body;
  } else {
    std::free(body);
  }
  // Set whatever the result is, so callers have to check the returned code and not the length.
  if (length != nullptr) *length = static_cast<int32_t>(size);
  return result;
}

// Shared by RequestAuthorization and Authorize, so that both send the same fields.
std::string Tolvek::AuthorizeParameters(const std::string& userName, const std::string& password,
                                        int32_t credentialType, const std::string& scope, const std::string& deviceId,
                                        bool accessTokenOnly, const std::string& forUserName,
                                        int32_t forCredentialType, const std::string& language,
                                        const std::string& country) const {
  std::string query;
  // The names carry their own "&" and "=", and the first one has no "&". A parameter put in front
  // of it would have to take over that form.
  AppendEncodedParams(query, "client_id=", GetClientId());
  AppendEncodedParams(query, "&username=", TypeName(credentialType) + ":" + userName);
  AppendEncodedParams(query, "&password=", password);
  AppendEncodedParams(query, "&grant_type=", "password");
  AppendEncodedParams(query, "&scope=", scope);
  AppendEncodedParams(query, "&device_id=", deviceId);
  // The two fields go together: without a user name to act for, the credential type is not sent
  // either.
  if (!forUserName.empty()) {
    AppendEncodedParams(query, "&for_username=", forUserName);
    AppendEncodedParams(query, "&for_credential_type=", TypeName(forCredentialType));
  }
  // Left out entirely unless asked for. Authorize passes false, since it stores the refresh token
  // of the answer as well.
  if (accessTokenOnly) query += "&access_token_only=1";
  AppendEncodedParams(query, "&device_language=", language);
  AppendEncodedParams(query, "&device_country=", country);
  return query;
}

// The answer comes back through SendRaw, so the caller owns the buffer.
int32_t Tolvek::GetUserInfo(char** data, int32_t* length, const std::string& accessToken,
                            const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  return SendRaw(NewRequest(kOpGetUserInfo, ServiceRequest::kGet, "/users/me", query, request), data, length);
}

// Posts the same form as Authorize but returns the answer text unparsed: nothing is looked up in
// the token cache or stored there.
int32_t Tolvek::RequestAuthorization(std::string& out, const std::string& userName, const std::string& password,
                                     int32_t credentialType, const std::string& scope, const std::string& deviceId,
                                     int32_t accessTokenOnly, const std::string& forUserName,
                                     int32_t forCredentialType, const std::string& language,
                                     const std::string& country, const OstrumRequest* request) {
  // Only exactly 1 asks for the access token alone; any other number counts as no.
  const std::string query = AuthorizeParameters(userName, password, credentialType, scope, deviceId,
                                                accessTokenOnly == 1, forUserName, forCredentialType, language, country);
  return SendCompleteRequest(NewRequest(kOpRequestAuthorization, ServiceRequest::kPost, "/authorize", query, request),
                             out);
}

int32_t Tolvek::GetAlias(std::string& out, const std::string& alias, const std::string& accessToken,
                         const OstrumRequest* request) {
  std::string path = "/games/mygame/alias";
  // Without an alias the path ends at "alias", with no slash behind it.
  if (!alias.empty()) path += "/" + Encode(alias);
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  return SendCompleteRequest(NewRequest(kOpGetAlias, ServiceRequest::kGet, path, query, request), out);
}

int32_t Tolvek::CreateAlias(std::string& out, const std::string& accessToken, const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  return SendCompleteRequest(NewRequest(kOpCreateAlias, ServiceRequest::kPost, "/games/mygame/alias", query, request),
                             out);
}

// The cached entry keeps the digest of the old password. The next Authorize with the new one
// therefore does not match it and sends a request, whose answer replaces the entry.
int32_t Tolvek::ChangePassword(const std::string& accessToken, int32_t credentialType, const std::string& userName,
                               const std::string& newPassword, const std::string& gameSpace,
                               const OstrumRequest* request) {
  const std::string path = "/users/me/" + JoinedCredential(credentialType, userName) + "/change_password";
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  AppendEncodedParams(query, "&password=", newPassword);
  AppendEncodedParams(query, "&gamespace=", gameSpace);
  return SendCompleteRequest(NewRequest(kOpChangePassword, ServiceRequest::kPost, path, query, request));
}

// Only the result code comes back; no token is fetched or cached. The user is named by the path
// and the password travels in the query.
int32_t Tolvek::Authenticate(const std::string& userName, const std::string& password, int32_t credentialType,
                             const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "password=", password);
  AppendEncodedParams(query, "&client_id=", GetClientId());
  return SendCompleteRequest(NewRequest(kOpAuthenticate, ServiceRequest::kGet,
                                        SplitCredential(credentialType, userName) + "/authenticate", query, request));
}

int32_t Tolvek::RegisterDevice(const std::string& accessToken, const std::string& model, const std::string& carrier,
                               const std::string& country, const std::string& language, const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  AppendEncodedParams(query, "&model=", model);
  AppendEncodedParams(query, "&carrier=", carrier);
  AppendEncodedParams(query, "&country=", country);
  AppendEncodedParams(query, "&language=", language);
  return SendCompleteRequest(NewRequest(kOpRegisterDevice, ServiceRequest::kPost, "/devices/mydevice", query, request));
}

// Posts to the credential's own path, without an access token.
int32_t Tolvek::CreateAccount(const std::string& userName, int32_t credentialType, const std::string& password,
                              const std::string& contactAddress, const std::string& language,
                              const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "password=", password);
  AppendEncodedParams(query, "&contact_address=", contactAddress);
  AppendEncodedParams(query, "&language=", language);
  return SendCompleteRequest(
      NewRequest(kOpCreateAccount, ServiceRequest::kPost, SplitCredential(credentialType, userName), query, request));
}

int32_t Tolvek::ResetPassword(const std::string& userName, int32_t credentialType, const OstrumRequest* request) {
  return SendCompleteRequest(NewRequest(kOpResetPassword, ServiceRequest::kPost,
                                        SplitCredential(credentialType, userName) + "/password", "", request));
}

// The credential to add is a parameter here, not part of the path; the account it is added to is
// given by the access token.
int32_t Tolvek::LinkCredential(const std::string& userName, const std::string& password, int32_t credentialType,
                               const std::string& accessToken, const std::string& ifExists,
                               const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "credential=", TypeName(credentialType) + ":" + userName);
  AppendEncodedParams(query, "&password=", password);
  AppendEncodedParams(query, "&access_token=", accessToken);
  AppendEncodedParams(query, "&if_exists=", ifExists);
  return SendCompleteRequest(
      NewRequest(kOpLinkCredential, ServiceRequest::kPost, "/users/me/credentials", query, request));
}

// Leaves the token cache alone, so a cached entry for the unlinked credential stays until
// InvalidateToken removes it or Authorize replaces it.
int32_t Tolvek::UnlinkCredential(int32_t credentialType, const std::string& userName, const std::string& accessToken,
                                 const OstrumRequest* request) {
  const std::string path = "/users/me/credentials/" + JoinedCredential(credentialType, userName) + "/unlink";
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  return SendCompleteRequest(NewRequest(kOpUnlinkCredential, ServiceRequest::kPost, path, query, request));
}

int32_t Tolvek::RequestPermissions(const std::string& userName, int32_t credentialType,
                                   const std::string& accessToken, const std::string& scope,
                                   const OstrumRequest* request) {
  std::string query;
  // The bare user name goes here, without the type in front; the type has a field of its own.
  AppendEncodedParams(query, "username=", userName);
  AppendEncodedParams(query, "&access_token=", accessToken);
  AppendEncodedParams(query, "&credential_type=", TypeName(credentialType));
  AppendEncodedParams(query, "&scope=", scope);
  return SendCompleteRequest(
      NewRequest(kOpRequestPermissions, ServiceRequest::kPost, "/me/permissions", query, request));
}

// Returns the answer as a buffer with its length, which the caller has to free.
int32_t Tolvek::EncryptToken(const std::string& accessToken, const std::string& nonce, char** data, int32_t* length,
                             const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  AppendEncodedParams(query, "&nonce=", nonce);
  return SendRaw(NewRequest(kOpEncryptToken, ServiceRequest::kPost, "/encrypt_token", query, request), data, length);
}

// The new tokens come back only in `out`. The cached entry keeps its old ones, and GetRefreshToken
// goes on returning the earlier refresh token.
int32_t Tolvek::RefreshToken(std::string& out, const std::string& grantType, const std::string& refreshToken,
                             const std::string& scope, const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "grant_type=", grantType);
  AppendEncodedParams(query, "&refresh_token=", refreshToken);
  AppendEncodedParams(query, "&scope=", scope);
  return SendCompleteRequest(NewRequest(kOpRefreshToken, ServiceRequest::kPost, "/authorize", query, request), out);
}

// Revoking means setting the approval's granted value to "False". The approval name is encoded
// because it forms one piece of the path.
int32_t Tolvek::RevokeApproval(const std::string& accessToken, const std::string& approval,
                               const OstrumRequest* request) {
  std::string path = "/users/me/approvals/";
  path += Encode(approval) + "/set";
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  AppendEncodedParams(query, "&granted=", "False");
  return SendCompleteRequest(NewRequest(kOpRevokeApproval, ServiceRequest::kGet, path, query, request));
}

int32_t Tolvek::CreateTransferCode(std::string& out, const std::string& accessToken, const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "access_token=", accessToken);
  return SendCompleteRequest(
      NewRequest(kOpCreateTransferCode, ServiceRequest::kPost, "/users/me/transfer_code", query, request), out);
}

// Takes the client id as an argument instead of using GetClientId, and asks for the fixed scope
// "auth". The answer is handed back and not cached.
int32_t Tolvek::AuthorizeWithTransferCode(std::string& out, const std::string& clientId,
                                          const std::string& transferCode, const OstrumRequest* request) {
  std::string query;
  AppendEncodedParams(query, "grant_type=", "transfer_code");
  AppendEncodedParams(query, "&scope=", "auth");
  AppendEncodedParams(query, "&client_id=", clientId);
  AppendEncodedParams(query, "&transfer_code=", transferCode);
  return SendCompleteRequest(
      NewRequest(kOpAuthorizeWithTransferCode, ServiceRequest::kPost, "/authorize", query, request), out);
}

// ---- The token cache

std::string Tolvek::JoinScopes(const std::map<std::string, int32_t>& names) {
  // The reverse of SplitScopes: names "a" and "b" give "a b". The map keeps them sorted, so the
  // same set gives the same text. The last space has to go, or splitting the text again would add
  // an empty name.
  std::string text;
  for (const auto& [name, unused] : names) text += name + " ";
  if (!text.empty()) text.pop_back();
  return text;
}

// Keeps three findings apart, because Authorize treats them differently: whether the text is an
// object, whether it names scopes, and whether it holds a token.
Tolvek::AuthorizeAnswer Tolvek::ParseAuthorizeAnswer(const std::string& text) {
  AuthorizeAnswer answer;
  Json::Value value;
  if (!ParseObject(text, value)) return answer;
  answer.isObject = true;
  const Json::Value& scope = value["scope"];
  if (scope.isString()) {
    answer.hasScope = true;
    answer.scope = scope.asString();
  }
  const Json::Value& access = value["access_token"];
  const Json::Value& type = value["token_type"];
  // A token counts only together with its type. The refresh token is optional and stays empty when
  // the answer has none.
  if (access.isString() && type.isString()) {
    answer.hasTokens = true;
    answer.accessToken = access.asString();
    const Json::Value& refresh = value["refresh_token"];
    if (refresh.isString()) answer.refreshToken = refresh.asString();
  }
  return answer;
}

int32_t Tolvek::Authorize(const std::string& userName, const std::string& password, int32_t credentialType,
                          const std::string& scopes, const std::string& deviceId, const std::string& forUserName,
                          int32_t forCredentialType, const std::string& language, const std::string& country,
                          const OstrumRequest* request) {
  // Held for the whole call, the request included, so authorizations run one after another and a
  // second caller can find the first one's scopes in the cache. cacheMutex_ is held only briefly
  // before and after the request, so the getters need not wait for the network.
  zkwebtools::MutexLock authorizeLock(authorizeMutex_);
  // Comes before the lookup, so that the scopes found there are live ones. It takes cacheMutex_
  // itself and therefore runs outside the block that holds it.
  ExpireAllScopes();
  std::map<std::string, int32_t> wanted;
  for (const std::string& name : SplitScopes(scopes)) wanted[name] = 0;
  const std::string digest = DigestPassword(password);

  // A private copy: the answer is merged into it without holding cacheMutex_, and it goes back
  // into the cache as a whole at the end.
  TokenEntry working;
  bool foundOwn = false;
  {
    zkwebtools::MutexLock cacheLock(cacheMutex_);
    auto found = cache_.find(credentialType);
    // An entry of another user (or of another password) counts as absent: the answer of the
    // request sent replaces it.
    foundOwn = found != cache_.end() && found->second.username == userName && found->second.password == digest;
    if (!foundOwn) {
      working.accountType = credentialType;
    } else {
      working = found->second;
      // With "a" granted and "b" denied, asking for both sends nothing and returns 0. With both
      // denied the result is kTokenAllDenied. One name that is neither is enough to send a
      // request.
      bool allDenied = true;
      bool requestNeeded = false;
      for (const auto& [name, unused] : wanted) {
        if (working.deniedScopes.count(name) != 0) continue;
        if (working.grantedScopes.count(name) != 0) {
          allDenied = false;
          continue;
        }
        requestNeeded = true;
        break;
      }
      if (requestNeeded) {
        // The new token replaces the old one, so the request also asks for the scopes held now and
        // those that ran out. Otherwise the entry would go on listing scopes the new token was
        // never asked to cover.
        for (const auto& [name, unused] : working.grantedScopes) wanted[name] = 0;
        for (const auto& [name, unused] : working.expiredScopes) wanted[name] = 0;
      } else {
        // Nothing changed, so nothing is stored; the caller fetches the token with GetAccessToken.
        return allDenied ? kTokenAllDenied : 0;
      }
    }
  }

  std::string text;
  const std::string query = AuthorizeParameters(userName, password, credentialType, JoinScopes(wanted), deviceId,
                                                false, forUserName, forCredentialType, language, country);
  int32_t result =
      SendCompleteRequest(NewRequest(kOpAuthorize, ServiceRequest::kPost, "/authorize", query, request), text);
  // A failed request skips the merge but not the storing step, which decides for itself what a
  // failure may replace.
  if (result == 0) {
    const AuthorizeAnswer answer = ParseAuthorizeAnswer(text);
    // An answer without a usable token stores nothing: callers would otherwise go on without one.
    if (!answer.isObject || !answer.hasTokens) {
      Log(kLogMajor, "authorize of account type %d: the answer holds no token", credentialType);
      return kTokenBadAnswer;
    }
    // One time for the whole answer, so its scopes of equal lifetime also expire together.
    const ScopeTime now = Now();
    if (answer.hasScope) {
      for (const std::string& granted : SplitScopes(answer.scope)) {
        working.grantedScopes[granted] = now;
        // What remains in `wanted` after the loop was refused: asking for "a b c" and getting "a
        // b" leaves "c".
        wanted.erase(granted);
      }
      for (const auto& [refused, unused] : wanted) {
        working.deniedScopes[refused] = now;
        // A refused name has to leave the other two maps: as granted it would keep the token
        // alive, and as expired it would be asked for again with each request.
        working.grantedScopes.erase(refused);
        working.expiredScopes.erase(refused);
      }
    } else {
      // An answer that names no scopes counts as granting all that were asked for.
      for (const auto& [name, unused] : wanted) working.grantedScopes[name] = now;
    }
    working.accessToken = answer.accessToken;
    working.username = userName;
    working.password = digest;
    // Overwritten even when the answer has no refresh token, so an earlier one does not survive
    // next to a newer access token.
    working.refreshToken = answer.refreshToken;
  }
  Log(kLogInfo, "authorize of account type %d: %d", credentialType, result);

  bool stored = false;
  uint64_t sequence = 0;
  std::string document;
  {
    zkwebtools::MutexLock cacheLock(cacheMutex_);
    auto found = cache_.find(credentialType);
    // Removed meanwhile (InvalidateToken on another thread): the answer is discarded. A failed
    // attempt of another user leaves the entry it found: nothing answered could replace it.
    const bool keepOther = result != 0 && !foundOwn && found != cache_.end();
    // An entry that was found and is gone now stays gone. With no entry before or now, the working
    // copy is stored even after a failure; its token is then empty, so the getters report that
    // there is none.
    if ((!foundOwn || found != cache_.end()) && !keepOther) {
      cache_[credentialType] = working;
      stored = true;
      // The document is made under the lock so that it matches the cache exactly, and written
      // after the lock is released so that slow storage does not hold up the getters.
      document = TakeDocumentLocked(&sequence);
    }
  }
  if (stored) WriteDocument(document, sequence);
  // 0 says that the request succeeded, not that each scope was granted; the denied ones are in the
  // entry that GetEntry returns.
  return result;
}

// Changes the cache in memory only and writes no document. The store needs none for this: it keeps
// the wall times, and ReadTokenStore works out again what has run out.
void Tolvek::ExpireAllScopes() {
  zkwebtools::MutexLock cacheLock(cacheMutex_);
  const uint64_t now = GetMonotonicSeconds();
  for (auto& [type, entry] : cache_) entry.ExpireScopes(now);
}

std::string Tolvek::GetToken(int32_t accountType) {
  ExpireAllScopes();
  zkwebtools::MutexLock cacheLock(cacheMutex_);
  auto found = cache_.find(accountType);
  // Gives kNoTokenText in place of an error code, both for a missing entry and for one whose
  // scopes have all run out.
  if (found == cache_.end() || found->second.accessToken.empty()) return kNoTokenText;
  return found->second.accessToken;
}

int32_t Tolvek::GetAccessToken(int32_t accountType, std::string& out) {
  ExpireAllScopes();
  zkwebtools::MutexLock cacheLock(cacheMutex_);
  auto found = cache_.find(accountType);
  if (found == cache_.end()) return kTokenNotFound;
  out = found->second.accessToken;
  // The token is returned as long as at least one scope is live; which one is not checked here.
  // `out` stays untouched when there is no entry but becomes empty when the entry has no token.
  return out.empty() ? kTokenNotFound : 0;
}

int32_t Tolvek::GetRefreshToken(int32_t accountType, std::string& out) {
  ExpireAllScopes();
  zkwebtools::MutexLock cacheLock(cacheMutex_);
  auto found = cache_.find(accountType);
  // Can succeed where GetAccessToken fails, because expiry clears only the access token.
  if (found == cache_.end() || found->second.refreshToken.empty()) return kTokenNotFound;
  out = found->second.refreshToken;
  return 0;
}

// Copies the entry out under the lock. Nothing is expired first, so scopes whose time is over can
// still be listed as granted.
bool Tolvek::GetEntry(int32_t accountType, TokenEntry& out) {
  zkwebtools::MutexLock cacheLock(cacheMutex_);
  auto found = cache_.find(accountType);
  if (found == cache_.end()) return false;
  out = found->second;
  return true;
}

void Tolvek::InvalidateToken(int32_t accountType, const std::string& userName, const std::string& password) {
  uint64_t sequence = 0;
  std::string document;
  {
    zkwebtools::MutexLock cacheLock(cacheMutex_);
    auto found = cache_.find(accountType);
    // Removes the entry only when both user and password match, so a caller cannot drop the token
    // of another user who has since taken over this account type. On a mismatch nothing is
    // written.
    if (found == cache_.end() || found->second.username != userName ||
        found->second.password != DigestPassword(password)) {
      return;
    }
    cache_.erase(found);
    document = TakeDocumentLocked(&sequence);
  }
  WriteDocument(document, sequence);
}

void Tolvek::InvalidateToken(int32_t accountType) {
  uint64_t sequence = 0;
  std::string document;
  {
    zkwebtools::MutexLock cacheLock(cacheMutex_);
    // Removes whatever entry the account type has. With none there the erase does nothing, but a
    // document is written all the same.
    cache_.erase(accountType);
    document = TakeDocumentLocked(&sequence);
  }
  WriteDocument(document, sequence);
}

// ---- The kept cache

std::string Tolvek::TakeDocumentLocked(uint64_t* sequence) {
  *sequence = ++documentsTaken_;
  // Called with cacheMutex_ held. Number and content come from the same locked moment, so a higher
  // number means a later state of the cache.
  return WriteTokenStore(salt_, cache_);
}

void Tolvek::WriteDocument(const std::string& document, uint64_t sequence) {
  // Lets one writer at a time compare numbers and store. If one thread takes document 1 and
  // another takes 2 and writes it first, document 1 then finds 2 already recorded and is dropped,
  // where it would otherwise overwrite the newer state.
  std::lock_guard<std::mutex> writer(writerMutex_);
  // A document taken later has been written already: this one is older and stays unwritten.
  if (sequence <= documentsWritten_) return;
  // Recorded before the write, so a document that fails to store is not tried again. The cache in
  // memory stays valid, and the next change writes the full state anew.
  documentsWritten_ = sequence;
  if (SecureStorageManager::GetInstance()->SetValue(kTokenStoreItem, document.c_str()) != 0) {
    Log(kLogMajor, "%s", "the token cache could not be kept");
  }
}


std::string Tolvek::WriteTokenStore(const std::string& salt, const TokenCache& cache) {
  Json::Value root(Json::objectValue);
  // Kept next to the entries because their password digests can be checked only with it.
  root["salt"] = salt;
  // The assignment returns the member itself, so what is appended to `entries` lands inside
  // `root`.
  Json::Value& entries = root["entries"] = Json::Value(Json::arrayValue);
  for (const auto& [type, entry] : cache) {
    Json::Value item(Json::objectValue);
    item["accountType"] = type;
    item["accessToken"] = entry.accessToken;
    item["refreshToken"] = entry.refreshToken;
    item["username"] = entry.username;
    item["password"] = entry.password;
    Json::Value& granted = item["granted"] = Json::Value(Json::objectValue);
    // Only the wall time is written; a monotonic time means nothing after a restart.
    for (const auto& [name, time] : entry.grantedScopes) granted[name] = time.wall;
    Json::Value& denied = item["denied"] = Json::Value(Json::objectValue);
    for (const auto& [name, time] : entry.deniedScopes) denied[name] = time.wall;
    // A plain list, since an expired name no longer has a time worth keeping.
    Json::Value& expired = item["expired"] = Json::Value(Json::arrayValue);
    for (const auto& [name, unused] : entry.expiredScopes) expired.append(name);
    // Comes last because append copies the item: `granted`, `denied` and `expired` point into it
    // and have to be filled by then.
    entries.append(item);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  // Texts are written byte for byte: escaping would rewrite bytes that are not UTF-8 (a salt or a
  // token as the server sent it), and the store would no longer read back what it kept.
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root);
}

bool Tolvek::ReadTokenStore(const std::string& document, int64_t nowWall, uint64_t nowMonotonic, std::string& salt,
                            TokenCache& out) {
  // All or nothing: on failure `out` is empty and `salt` unchanged. The entries collect in `read`
  // and move over at the end, so one malformed entry rejects the document without leaving half a
  // cache.
  out.clear();
  Json::Value root;
  if (!ParseObject(document, root) || !root["salt"].isString() || !root["entries"].isArray()) return false;
  TokenCache read;
  const int64_t monotonic = static_cast<int64_t>(nowMonotonic);
  for (const Json::Value& item : root["entries"]) {
    if (!item.isObject() || !item["accountType"].isInt()) return false;
    TokenEntry entry;
    entry.accountType = item["accountType"].asInt();
    if (!ReadText(item, "accessToken", entry.accessToken) || !ReadText(item, "refreshToken", entry.refreshToken) ||
        !ReadText(item, "username", entry.username) || !ReadText(item, "password", entry.password) ||
        !ReadScopeTimes(item["granted"], nowWall, monotonic, false, entry.grantedScopes, entry.expiredScopes) ||
        !ReadScopeTimes(item["denied"], nowWall, monotonic, true, entry.deniedScopes, entry.expiredScopes)) {
      return false;
    }
    // May be missing. The names join those that ReadScopeTimes has just found to be out of date.
    const Json::Value& expired = item["expired"];
    if (!expired.isNull()) {
      if (!expired.isArray()) return false;
      for (const Json::Value& name : expired) {
        if (!name.isString()) return false;
        entry.expiredScopes[name.asString()] = 0;
      }
    }
    // The same rule as in ExpireScopes: if the last granted scope ran out while the process was
    // not running, the token is not offered again.
    if (entry.grantedScopes.empty()) entry.accessToken.clear();
    // Keyed by account type, so if a type appears twice the later entry wins.
    read[entry.accountType] = std::move(entry);
  }
  salt = root["salt"].asString();
  out = std::move(read);
  return true;
}

}  // namespace ostrum
