/*
 * Turns each storage operation into one HTTP request and sends it through the base class. A method
 * builds a path and a query that starts with the access token, NewRequest packs them into a
 * record, and the record goes to SendCompleteRequest, directly for writers and through SendReading
 * for calls that return a body. Values that could spoil the request are refused before a record
 * exists, so those early returns have nothing to release. The methods keep no state of their own
 * between calls.
 */
#include "libs/ostrum/source/pellis.h"

#include <cstdlib>

#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {
namespace {

// Used twice: stripped from the host in the constructor and set as the scheme of each record, so
// the two cannot drift apart.
constexpr char kHttpsScheme[] = "https://";
constexpr int32_t kInvalidArgument = -22;
// The order must follow the Visibility enum, which indexes this table: 2 is kPublicWrite and gives
// "public_write". A new value needs an entry here and a new upper bound in GetVisibilityText.
constexpr const char* kVisibilityTexts[] = {"private", "public", "public_write", "restricted", ""};

// "/data/" credential "/" key: the path of a data entry.
std::string DataPath(const std::string& credential, const std::string& key) {
  std::string path;
  BaseServiceManager::AppendEncodedParams(path, "/data/", credential);
  BaseServiceManager::AppendEncodedParams(path, "/", key);
  return path;
}

// The selector comes after the fixed "/myprofile" part, so reading and writing a profile address
// the same place for the same credential and selector.
std::string ProfilePath(const std::string& credential, const std::string& selector) {
  std::string path;
  BaseServiceManager::AppendEncodedParams(path, "/profiles/", credential);
  path += "/myprofile";
  BaseServiceManager::AppendEncodedParams(path, "/", selector);
  return path;
}

// The token is the first parameter and has no leading "&"; whatever is added after it must bring
// its own.
std::string TokenQuery(const std::string& token) {
  std::string query;
  BaseServiceManager::AppendEncodedParams(query, "access_token=", token);
  return query;
}

}  // namespace

Pellis::Pellis(const std::string& host, const std::string& clientId)
    : BaseServiceManager(kStorageServiceKey, clientId, GetConcurrencyLimit()) {
  // The locator may hand the host out with its scheme; requests add their own.
  std::string bare = host;
  // sizeof counts the closing NUL, so the prefix is 9 - 1 = 8 characters long. A host shorter than
  // that, or empty, simply fails the comparison and is kept whole. The comparison is
  // case-sensitive.
  if (bare.compare(0, sizeof kHttpsScheme - 1, kHttpsScheme) == 0) bare.erase(0, sizeof kHttpsScheme - 1);
  SetServerUrl(bare);
}

Pellis::~Pellis() = default;

bool Pellis::GetVisibilityText(int32_t visibility, std::string& out) {
  // Both ends are checked because callers pass a plain integer: -1 or 5 would read outside the
  // table. On false, out is left unchanged.
  if (visibility < kPrivate || visibility > kUnspecified) return false;
  out = kVisibilityTexts[visibility];
  return true;
}

// The explicit length 3 keeps the NUL in the searched set; built from the literal alone, the
// string would end before it and a tag holding NUL would pass.
bool Pellis::IsSafeEtag(const std::string& etag) { return etag.find_first_of(std::string("\r\n\0", 3)) == etag.npos; }

// Creates the record on the heap for a single send. The methods here hand it straight to
// SendCompleteRequest and neither delete it nor touch it afterwards, so headers must be added
// before sending.
ServiceRequest* Pellis::NewRequest(int32_t operationCode, int32_t method, std::string path, std::string query,
                                   const OstrumRequest* request) {
  auto* record = new ServiceRequest(request);
  record->operationCode = operationCode;
  record->method = method;
  record->scheme = kHttpsScheme;
  record->path = std::move(path);
  record->query = std::move(query);
  return record;
}

// Shared end of the calls that return a body. The body is handed over whatever the status, so a
// caller has to free it after a failure too.
int32_t Pellis::SendReading(ServiceRequest* record, char** data, int32_t* size) {
  char* body = nullptr;
  uint32_t length = 0;
  const int32_t result = SendCompleteRequest(record, &body, &length);
  if (data != nullptr) {
    *data = body;
  } else {
    // A caller that passes no data pointer could not free the body, so it is released here; free
    // accepts null. The size is still reported, which lets a caller learn the length alone.
    std::free(body);
  }
  if (size != nullptr) *size = static_cast<int32_t>(length);
  return result;
}

// An empty tag means no condition, so this overwrites whatever is stored under the key.
int32_t Pellis::SetData(const std::string& token, const std::string& key, const std::string& data,
                        const std::string& credential, int32_t visibility, const OstrumRequest* request) {
  return SetDataCheckEtag(token, key, std::string(), data, credential, visibility, request);
}

int32_t Pellis::SetDataCheckEtag(const std::string& token, const std::string& key, const std::string& etag,
                                 const std::string& data, const std::string& credential, int32_t visibility,
                                 const OstrumRequest* request) {
  std::string visibilityText;
  // Both checks run before anything is allocated or sent.
  if (!GetVisibilityText(visibility, visibilityText) || !IsSafeEtag(etag)) return kInvalidArgument;
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&data=", data);
  AppendEncodedParams(query, "&visibility=", visibilityText);
  ServiceRequest* record = NewRequest(kOpSetData, ServiceRequest::kPost, DataPath(credential, key), query, request);
  // With If-Match the server is to write only if the entry still has this tag, which keeps one
  // writer from overwriting another's change unseen.
  if (!etag.empty()) record->requestHeaders["If-Match"] = etag;
  return SendCompleteRequest(record);
}

int32_t Pellis::GetData(const std::string& token, const std::string& key, char** data, int32_t* size,
                        const std::string& credential, const OstrumRequest* request) {
  // Without a tag no If-None-Match is sent, so the body is requested unconditionally.
  return GetDataCheckEtag(token, key, std::string(), data, size, credential, request);
}

int32_t Pellis::GetDataCheckEtag(const std::string& token, const std::string& key, const std::string& etag,
                                 char** data, int32_t* size, const std::string& credential,
                                 const OstrumRequest* request) {
  if (!IsSafeEtag(etag)) {
    // This return bypasses SendReading, so the outputs are cleared here; otherwise a caller that
    // frees the body regardless of the status would free an uninitialised pointer.
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    return kInvalidArgument;
  }
  ServiceRequest* record =
      NewRequest(kOpGetData, ServiceRequest::kGet, DataPath(credential, key), TokenQuery(token), request);
  // If-None-Match asks for the body only if the tag has changed; for an unchanged entry HTTP
  // answers 304 without one.
  if (!etag.empty()) record->requestHeaders["If-None-Match"] = etag;
  return SendReading(record, data, size);
}

// Takes no credential: the path names "me", so only the token says whose entry goes. Key "save1"
// gives "/data/me/save1/delete", sent as a POST.
int32_t Pellis::DeleteData(const std::string& token, const std::string& key, const OstrumRequest* request) {
  std::string path = "/data/me";
  AppendEncodedParams(path, "/", key);
  path += "/delete";
  return SendCompleteRequest(NewRequest(kOpDeleteData, ServiceRequest::kPost, path, TokenQuery(token), request));
}

int32_t Pellis::SetProfile(const std::string& token, const std::string& object, int32_t visibility,
                           const std::string& credential, const std::string& selector, const std::string& operation,
                           const OstrumRequest* request) {
  std::string visibilityText;
  // An index outside the table ends the call here, before the query is built.
  if (!GetVisibilityText(visibility, visibilityText)) return kInvalidArgument;
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&visibility=", visibilityText);
  AppendEncodedParams(query, "&object=", object);
  AppendEncodedParams(query, "&operation=", operation);
  return SendCompleteRequest(
      NewRequest(kOpSetProfile, ServiceRequest::kPost, ProfilePath(credential, selector), query, request));
}

int32_t Pellis::GetProfile(const std::string& token, const std::string& credential, char** data, int32_t* size,
                           const std::string& selector, const std::string& includeFields,
                           const OstrumRequest* request) {
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&include_fields=", includeFields);
  return SendReading(NewRequest(kOpGetProfile, ServiceRequest::kGet, ProfilePath(credential, selector), query, request),
                     data, size);
}

int32_t Pellis::DeleteProfile(const std::string& token, const OstrumRequest* request) {
  return SendCompleteRequest(NewRequest(kOpDeleteProfile, ServiceRequest::kPost, "/profiles/me/myprofile/delete",
                                        TokenQuery(token), request));
}

// The visibility arrives as text and not as an index, so the table check and its -22 do not apply,
// and the text is passed on as given.
int32_t Pellis::SetProfileVisibility(const std::string& token, const std::string& visibility,
                                     const OstrumRequest* request) {
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&visibility=", visibility);
  return SendCompleteRequest(
      NewRequest(kOpSetProfileVisibility, ServiceRequest::kPost, "/profiles/me/myprofile/visibility", query, request));
}

// Shares its path with SetProfileVisibility; only the method, GET against POST, tells the two
// apart.
int32_t Pellis::GetProfileVisibility(const std::string& token, char** data, int32_t* size,
                                     const OstrumRequest* request) {
  return SendReading(NewRequest(kOpGetProfileVisibility, ServiceRequest::kGet, "/profiles/me/myprofile/visibility",
                                TokenQuery(token), request),
                     data, size);
}

int32_t Pellis::GetBatchProfiles(const std::string& token, char** data, int32_t* size, const std::string& credentials,
                                 const std::string& includeFields, const OstrumRequest* request) {
  std::string query = TokenQuery(token);
  // The credentials travel as one parameter value; the text is neither split nor checked here, so
  // the caller must already have joined the accounts as the service expects.
  AppendEncodedParams(query, "&credentials=", credentials);
  AppendEncodedParams(query, "&include_fields=", includeFields);
  return SendReading(NewRequest(kOpGetBatchProfiles, ServiceRequest::kGet, "/profiles", query, request), data, size);
}

// The name becomes part of the path and the condition a query parameter.
int32_t Pellis::CreateMatcher(const std::string& token, const std::string& name, const std::string& condition,
                              const OstrumRequest* request) {
  std::string path;
  AppendEncodedParams(path, "/profiles/matchers/", name);
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&condition=", condition);
  return SendCompleteRequest(NewRequest(kOpCreateMatcher, ServiceRequest::kPost, path, query, request));
}

int32_t Pellis::GetMatches(const std::string& token, const std::string& name, char** data, int32_t* size,
                           uint32_t limit, const std::string& includeFields,
                           const std::map<std::string, std::string>* extraParams, const OstrumRequest* request) {
  std::string path;
  AppendEncodedParams(path, "/profiles/matchers/", name);
  path += "/matches";
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&limit=", limit, false);
  AppendEncodedParams(query, "&include_fields=", includeFields);
  // A null map means no extra parameters. Names and values are appended by separate calls, so the
  // "&" and "=" between them stay separators: {a: 1, b: 2} adds "&a=1&b=2", in the map's key
  // order. A name already used above is not filtered out and would appear twice.
  if (extraParams != nullptr) {
    for (const auto& [key, value] : *extraParams) {
      AppendEncodedParams(query, "&", key);
      AppendEncodedParams(query, "=", value);
    }
  }
  return SendReading(NewRequest(kOpGetMatches, ServiceRequest::kGet, path, query, request), data, size);
}

int32_t Pellis::DeleteMatcher(const std::string& token, const std::string& name, const OstrumRequest* request) {
  std::string path;
  AppendEncodedParams(path, "/profiles/matcher/", name);
  path += "/delete";
  return SendCompleteRequest(NewRequest(kOpDeleteMatcher, ServiceRequest::kPost, path, TokenQuery(token), request));
}

int32_t Pellis::GetMatchers(const std::string& token, char** data, int32_t* size, const OstrumRequest* request) {
  return SendReading(
      NewRequest(kOpGetMatchers, ServiceRequest::kGet, "/profiles/matchers", TokenQuery(token), request), data, size);
}

}  // namespace ostrum
