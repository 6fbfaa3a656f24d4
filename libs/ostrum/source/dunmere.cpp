/*
 * Turns leaderboard calls into HTTP requests. A method builds a path from the order, the name and
 * sometimes an entry, starts its query with TokenParameter, adds parameters that bring their own
 * "&", and packs both into MakeServiceRequest with its operation code. Reads are GET requests sent
 * through SendForBody, which gets the caller's body and size pointers. Posts, deletes and clears
 * are POST requests sent through SendCompleteRequest and hand back just its result.
 */
#include "libs/ostrum/source/dunmere.h"

#include "libs/ostrum/source/service_call.h"
#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {
namespace {

constexpr char kServiceKey[] = "dunmere";

// Order and name go through AppendEncodedParams one at a time, which keeps the separating slashes
// out of the encoded values: "desc" and "weekly" give "/leaderboards/desc/weekly". Callers add
// further segments to the result.
std::string BoardPath(const std::string& order, const std::string& name) {
  std::string path;
  BaseServiceManager::AppendEncodedParams(path, "/leaderboards/", order);
  BaseServiceManager::AppendEncodedParams(path, "/", name);
  return path;
}

// The date wins over the duration; never both.
void AppendExpiration(std::string& query, const std::string& date, const std::string& duration) {
  if (!date.empty()) {
    BaseServiceManager::AppendEncodedParams(query, "&expiration_date=", date);
  } else {
    // Also reached when both values are empty; what an empty duration leaves in the query is then
    // up to AppendEncodedParams.
    BaseServiceManager::AppendEncodedParams(query, "&expiration_duration=", duration);
  }
}

// Carries the "=" in front of the encoded value, so that a caller can join the result straight to
// a key.
std::string Encoded(const std::string& value) {
  std::string out;
  BaseServiceManager::AppendEncodedParams(out, "=", value);
  return out;
}

}  // namespace

// The base takes the service key, the client id and the concurrency limit; the URL follows in the
// body, once the base is constructed.
Dunmere::Dunmere(const std::string& serviceUrl, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  SetServerUrl(serviceUrl);
}

Dunmere::~Dunmere() = default;

int32_t Dunmere::RetriveTopOfLeaderboard(char** body, int32_t* size, bool isAscendent, const std::string& name,
                                         const std::string& token, int32_t offset, int32_t limit,
                                         const OstrumRequest* request) {
  // The token has to open the query, because each piece added after it starts with "&".
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&offset=", offset, false);
  AppendEncodedParams(query, "&limit=", limit, false);
  // The query is moved, so it must not be read after this call. body and size are passed on
  // without being read or set here.
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpRetriveTopOfLeaderboard, ServiceRequest::kGet,
                                        BoardPath(OrderText(isAscendent), name), std::move(query)),
                     body, size);
}

// Asks for the board's path with "/me" added, so an ascending "weekly" gives
// "/leaderboards/asc/weekly/me". There is no offset to send, only a limit.
int32_t Dunmere::RetrieveLeaderboardAroundPlayer(char** body, int32_t* size, const std::string& name,
                                                 bool isAscendent, const std::string& token, int32_t limit,
                                                 const OstrumRequest* request) {
  std::string path = BoardPath(OrderText(isAscendent), name);
  AppendEncodedParams(path, "/", std::string("me"));
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&limit=", limit, false);
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpRetrieveLeaderboardAroundPlayer, ServiceRequest::kGet,
                                        std::move(path), std::move(query)),
                     body, size);
}

int32_t Dunmere::RetrieveFriendLeaderboard(char** body, int32_t* size, bool isAscendent, const std::string& name,
                                           const std::string& token, int32_t offset, int32_t limit,
                                           const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&offset=", offset, true);
  AppendEncodedParams(query, "&limit=", limit, false);
  // The "/me/friends" suffix is joined as plain text after the encoded parts, since its slashes
  // must remain separators.
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpRetrieveFriendLeaderboard, ServiceRequest::kGet,
                                        BoardPath(OrderText(isAscendent), name) + "/me/friends", std::move(query)),
                     body, size);
}

int32_t Dunmere::RetrieveLeaderboardAroundArbitraryEntry(char** body, int32_t* size, const std::string& name,
                                                         const std::string& entryName, const std::string& token,
                                                         bool isAscendent, int32_t limit,
                                                         const OstrumRequest* request) {
  std::string path = BoardPath(OrderText(isAscendent), name);
  // The entry name stands where RetrieveLeaderboardAroundPlayer puts "me"; apart from that and the
  // operation code the two requests are built alike.
  AppendEncodedParams(path, "/", entryName);
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&limit=", limit, false);
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpRetrieveLeaderboardAroundArbitraryEntry, ServiceRequest::kGet,
                                        std::move(path), std::move(query)),
                     body, size);
}

int32_t Dunmere::DeleteEntry(const std::string& token, const std::string& name, const std::string& order,
                             const OstrumRequest* request) {
  // The order arrives as text and enters the path as the caller gave it, without passing through
  // OrderText. The deletion is a POST to "/me/delete" under the board, not an HTTP DELETE.
  return SendCompleteRequest(MakeServiceRequest(request, kOpDeleteEntry, ServiceRequest::kPost,
                                                BoardPath(order, name) + "/me/delete", TokenParameter(token)));
}

// Posts to the same path that RetrieveLeaderboardAroundPlayer reads, so the HTTP method and the
// operation code are what tell the two requests apart.
int32_t Dunmere::PostEntry(bool isAscendent, const std::string& name, const std::string& token, int32_t score,
                           const std::string& displayName, const std::string& replaceScoreIf,
                           const std::string& expirationDate, const std::string& expirationDuration,
                           const ExtraFields* extraFields, const OstrumRequest* request) {
  std::string path = BoardPath(OrderText(isAscendent), name);
  AppendEncodedParams(path, "/", std::string("me"));
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&score=", score, true);
  AppendEncodedParams(query, "&display_name=", displayName);
  AppendEncodedParams(query, "&replace_score_if=", replaceScoreIf);
  AppendExpiration(query, expirationDate, expirationDuration);
  // A null pointer and an empty map both add nothing. The map is sorted, so fields follow in key
  // order: a="" and b="7" add "&&b=7".
  if (extraFields != nullptr) {
    // Every field leaves its "&", even one whose value is empty.
    for (const auto& [key, value] : *extraFields) {
      query += "&";
      if (!value.empty()) query += key + Encoded(value);
    }
  }
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpPostEntry, ServiceRequest::kPost, std::move(path), std::move(query)));
}

// Works like PostEntry, but with entryName in the path instead of "me" and with the credential in
// the query ahead of the score.
int32_t Dunmere::PostArbitraryEntry(const std::string& name, const std::string& entryName, const std::string& token,
                                    const std::string& credential, const std::string& displayName, int32_t score,
                                    const std::string& expirationDate, const std::string& expirationDuration,
                                    const ExtraFields* extraFields, bool isAscendent,
                                    const std::string& replaceScoreIf, const OstrumRequest* request) {
  std::string path = BoardPath(OrderText(isAscendent), name);
  AppendEncodedParams(path, "/", entryName);
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&credential=", credential);
  AppendEncodedParams(query, "&score=", score, true);
  AppendEncodedParams(query, "&display_name=", displayName);
  AppendEncodedParams(query, "&replace_score_if=", replaceScoreIf);
  AppendExpiration(query, expirationDate, expirationDuration);
  if (extraFields != nullptr) {
    for (const auto& [key, value] : *extraFields) {
      // Unlike in PostEntry, an empty value drops the whole field, its "&" included: a="" and
      // b="7" add just "&b=7".
      if (!value.empty()) query += "&" + key + Encoded(value);
    }
  }
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpPostArbitraryEntry, ServiceRequest::kPost, std::move(path), std::move(query)));
}

int32_t Dunmere::ClearLeaderboard(const std::string& name, const std::string& token, const OstrumRequest* request) {
  // The caller has no say in the order: the path is fixed to "desc", so "weekly" gives
  // "/leaderboards/desc/weekly/clear".
  std::string path = "/leaderboards/desc";
  AppendEncodedParams(path, "/", name);
  path += "/clear";
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpClearLeaderboard, ServiceRequest::kPost, std::move(path), TokenParameter(token)));
}

}  // namespace ostrum
