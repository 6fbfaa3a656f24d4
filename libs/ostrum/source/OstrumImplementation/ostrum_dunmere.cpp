#include "libs/ostrum/source/OstrumImplementation/ostrum_dunmere.h"

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

using namespace facade;

constexpr char kScopeWrite[] = "leaderboard";
constexpr char kScopeRead[] = "leaderboard_ro";
constexpr char kScopeOverride[] = "leaderboard_override";
constexpr char kScopeClear[] = "leaderboard_clear";
constexpr char kScopeSocial[] = "social";
constexpr int32_t kLocateLeaderboardCode = 3010;
constexpr int32_t kLeaderboardRange = 2000;

// The request's additional parameters as the extra fields of a post.
ExtraFields AdditionalOf(const OstrumRequest& request) {
  ExtraFields fields;
  request.GetAdditionalParams(fields);
  return fields;
}

}  // namespace

Ostrum_Dunmere::Ostrum_Dunmere()
    : ServiceFacade(kLeaderboardIndex, "leaderboard", kLeaderboardRange, kLocateLeaderboardCode) {}

template <class Exchange>
int32_t Ostrum_Dunmere::Read(OstrumRequest& request, Exchange exchange) {
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return Store(request, kErrorNoServiceObject);
  char* body = nullptr;
  int32_t size = 0;
  const int32_t status = exchange(*dunmere, &body, &size);
  return Store(request, StoreList(request, status, body, size, kLeaderboardItemType));
}

template <class Exchange>
int32_t Ostrum_Dunmere::Read(int32_t accountType, EntryList* out, AsyncRequestImpl* queued, Exchange exchange) {
  if (queued != nullptr) {
    queued->params["accountType"] = accountType;
    queued->responseListOutput = out;
    return Queue(queued);
  }
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return kErrorNoServiceObject;
  char* body = nullptr;
  int32_t size = 0;
  const int32_t status = exchange(*dunmere, &body, &size);
  return AppendList(out, status, body, size, kLeaderboardItemType, true);
}

// ---- Reads, request forms

int32_t Ostrum_Dunmere::RetriveTopOfLeaderboard(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRetriveTopOfLeaderboard,
              {{"sort", Json::booleanValue, true},
               {"name", Json::stringValue, true},
               {"limit", Json::intValue, true},
               {"offset", Json::intValue, false}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeRead}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  return Read(request, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetriveTopOfLeaderboard(body, size, Bool(request, "sort"), Text(request, "name"), token,
                                           Int(request, "offset"), Int(request, "limit"), &request);
  });
}

int32_t Ostrum_Dunmere::RetrieveLeaderboardAroundArbitraryEntry(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRetrieveLeaderboardAroundArbitraryEntry,
              {{"name", Json::stringValue, true},
               {"entry_name", Json::stringValue, true},
               {"sort", Json::booleanValue, true},
               {"limit", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeRead}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  return Read(request, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetrieveLeaderboardAroundArbitraryEntry(body, size, Text(request, "name"),
                                                           Text(request, "entry_name"), token, Bool(request, "sort"),
                                                           Int(request, "limit"), &request);
  });
}

int32_t Ostrum_Dunmere::RetrieveLeaderboardAroundPlayer(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRetrieveLeaderboardAroundPlayer,
              {{"sort", Json::booleanValue, true}, {"name", Json::stringValue, true}, {"limit", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeRead}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  return Read(request, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetrieveLeaderboardAroundPlayer(body, size, Text(request, "name"), Bool(request, "sort"), token,
                                                   Int(request, "limit"), &request);
  });
}

int32_t Ostrum_Dunmere::RetrieveFriendLeaderboard(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpRetrieveFriendLeaderboard,
              {{"sort", Json::booleanValue, true},
               {"name", Json::stringValue, true},
               {"limit", Json::intValue, true},
               {"offset", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeRead, kScopeSocial}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  return Read(request, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetrieveFriendLeaderboard(body, size, Bool(request, "sort"), Text(request, "name"), token,
                                             Int(request, "offset"), Int(request, "limit"), &request);
  });
}

// ---- Reads, explicit forms

namespace {
// The explicit read's shared start: client and account checks; a null list is refused.
int32_t CheckRead(int32_t accountType, const EntryList* out) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  return out == nullptr ? kErrorInvalidParameter : 0;
}
}  // namespace

int32_t Ostrum_Dunmere::RetriveTopOfLeaderboard(int32_t accountType, const std::string& name, EntryList* out,
                                                bool isAscendent, int32_t offset, int32_t limit, bool async,
                                                Callback callback, void* userData) {
  if (const int32_t checked = CheckRead(accountType, out)) return checked;
  AsyncRequestImpl* queued = nullptr;
  std::string token;
  if (async) {
    queued = NewCall(kOpRetriveTopOfLeaderboard, callback, userData);
    queued->params["leaderboard_name"] = name;
    queued->params["isAscendent"] = isAscendent;
    queued->params["offset"] = offset;
    queued->params["limit"] = limit;
  } else if (const int32_t authorized = AuthorizeScopes(accountType, {kScopeRead}, token)) {
    return authorized;
  }
  return Read(accountType, out, queued, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetriveTopOfLeaderboard(body, size, isAscendent, name, token, offset, limit, nullptr);
  });
}

int32_t Ostrum_Dunmere::RetrieveLeaderboardAroundArbitraryEntry(int32_t accountType, const std::string& name,
                                                                EntryList* out, const std::string& entryName,
                                                                bool isAscendent, int32_t limit, bool async,
                                                                Callback callback, void* userData) {
  if (const int32_t checked = CheckRead(accountType, out)) return checked;
  AsyncRequestImpl* queued = nullptr;
  std::string token;
  if (async) {
    queued = NewCall(kOpRetrieveLeaderboardAroundArbitraryEntry, callback, userData);
    queued->params["leaderboard_name"] = name;
    queued->params["entry_name"] = entryName;
    queued->params["isAscendent"] = isAscendent;
    queued->params["limit"] = limit;
  } else if (const int32_t authorized = AuthorizeScopes(accountType, {kScopeRead}, token)) {
    return authorized;
  }
  return Read(accountType, out, queued, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetrieveLeaderboardAroundArbitraryEntry(body, size, name, entryName, token, isAscendent, limit,
                                                           nullptr);
  });
}

int32_t Ostrum_Dunmere::RetrieveLeaderboardAroundPlayer(int32_t accountType, const std::string& name, EntryList* out,
                                                        bool isAscendent, int32_t limit, bool async,
                                                        Callback callback, void* userData) {
  if (const int32_t checked = CheckRead(accountType, out)) return checked;
  AsyncRequestImpl* queued = nullptr;
  std::string token;
  if (async) {
    queued = NewCall(kOpRetrieveLeaderboardAroundPlayer, callback, userData);
    queued->params["leaderboard_name"] = name;
    queued->params["isAscendent"] = isAscendent;
    queued->params["limit"] = limit;
  } else if (const int32_t authorized = AuthorizeScopes(accountType, {kScopeRead}, token)) {
    return authorized;
  }
  return Read(accountType, out, queued, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetrieveLeaderboardAroundPlayer(body, size, name, isAscendent, token, limit, nullptr);
  });
}

int32_t Ostrum_Dunmere::RetrieveFriendLeaderboard(int32_t accountType, const std::string& name, EntryList* out,
                                                  bool isAscendent, int32_t limit, int32_t offset, bool async,
                                                  Callback callback, void* userData) {
  if (const int32_t checked = CheckRead(accountType, out)) return checked;
  AsyncRequestImpl* queued = nullptr;
  std::string token;
  if (async) {
    queued = NewCall(kOpRetrieveFriendLeaderboard, callback, userData);
    queued->params["leaderboard_name"] = name;
    queued->params["isAscendent"] = isAscendent;
    queued->params["limit"] = limit;
    queued->params["offset"] = offset;
  } else if (const int32_t authorized = AuthorizeScopes(accountType, {kScopeRead, kScopeSocial}, token)) {
    return authorized;
  }
  return Read(accountType, out, queued, [&](Dunmere& service, char** body, int32_t* size) {
    return service.RetrieveFriendLeaderboard(body, size, isAscendent, name, token, offset, limit, nullptr);
  });
}

// ---- Posts, deletion and clearing

int32_t Ostrum_Dunmere::ClearLeaderboard(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpClearLeaderboard, {{"name", Json::stringValue, true}}, result)) return result;
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeClear}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return Store(request, kErrorNoServiceObject);
  return Store(request, dunmere->ClearLeaderboard(Text(request, "name"), token, &request));
}

int32_t Ostrum_Dunmere::ClearLeaderboard(int32_t accountType, const std::string& name, bool async, Callback callback,
                                         void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (const int32_t loggedIn = Client().CheckLoggedIn(accountType)) return loggedIn;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpClearLeaderboard, callback, userData);
    call->params["accountType"] = accountType;
    call->params["leaderboard_name"] = name;
    return Queue(call);
  }
  std::string token;
  if (const int32_t authorized = AuthorizeScopes(accountType, {kScopeClear}, token)) return authorized;
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return kErrorNoServiceObject;
  return dunmere->ClearLeaderboard(name, token, nullptr);
}

int32_t Ostrum_Dunmere::PostArbitraryEntry(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpPostArbitraryEntry,
              {{"sort", Json::booleanValue, true},
               {"name", Json::stringValue, true},
               {"display_name", Json::stringValue, true},
               {"entry_name", Json::stringValue, true},
               {"credential", Json::stringValue, true},
               {"score", Json::intValue, true},
               {"replace_score_if", Json::stringValue, false},
               {"expiration_date", Json::stringValue, false},
               {"expiration_duration", Json::stringValue, false}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeOverride, kScopeWrite}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return Store(request, kErrorNoServiceObject);
  const ExtraFields extra = AdditionalOf(request);
  return Store(request, dunmere->PostArbitraryEntry(
                            Text(request, "name"), Text(request, "entry_name"), token, Text(request, "credential"),
                            Text(request, "display_name"), Int(request, "score"), Text(request, "expiration_date"),
                            Text(request, "expiration_duration"), &extra, Bool(request, "sort"),
                            Text(request, "replace_score_if"), &request));
}

int32_t Ostrum_Dunmere::PostArbitraryEntry(int32_t accountType, const std::string& name,
                                           const std::string& credential, const std::string& entryName,
                                           const std::string& displayName, int32_t score, bool isAscendent,
                                           const std::string& replaceScoreIf, const std::string& expirationDate,
                                           const std::string& expirationDuration, const ExtraFields* extraFields,
                                           bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (const int32_t loggedIn = Client().CheckLoggedIn(accountType)) return loggedIn;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpPostArbitraryEntry, callback, userData);
    call->params["accountType"] = accountType;
    call->params["leaderboard_name"] = name;
    call->params["for_credential"] = credential;
    call->params["entry_name"] = entryName;
    call->params["display_name"] = displayName;
    call->params["score"] = score;
    call->params["isAscendent"] = isAscendent;
    call->params["replaceScoreIf"] = replaceScoreIf;
    call->params["expiration_date"] = expirationDate;
    call->params["expiration_duration"] = expirationDuration;
    call->additionalParamsInput = const_cast<ExtraFields*>(extraFields);
    return Queue(call);
  }
  std::string token;
  if (const int32_t authorized = AuthorizeScopes(accountType, {kScopeOverride, kScopeWrite}, token)) return authorized;
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return kErrorNoServiceObject;
  return dunmere->PostArbitraryEntry(name, entryName, token, credential, displayName, score, expirationDate,
                                     expirationDuration, extraFields, isAscendent, replaceScoreIf, nullptr);
}

int32_t Ostrum_Dunmere::PostEntry(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpPostEntry,
              {{"sort", Json::stringValue, true},
               {"name", Json::stringValue, true},
               {"score", Json::intValue, true},
               {"display_name", Json::stringValue, true},
               {"replace_score_if", Json::stringValue, false},
               {"expiration_date", Json::stringValue, false},
               {"expiration_duration", Json::stringValue, false}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeWrite}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return Store(request, kErrorNoServiceObject);
  const ExtraFields extra = AdditionalOf(request);
  return Store(request, dunmere->PostEntry(Text(request, "sort") == "asc", Text(request, "name"), token,
                                           Int(request, "score"), Text(request, "display_name"),
                                           Text(request, "replace_score_if"), Text(request, "expiration_date"),
                                           Text(request, "expiration_duration"), &extra, &request));
}

int32_t Ostrum_Dunmere::PostEntry(int32_t accountType, const std::string& name, const std::string& displayName,
                                  int32_t score, bool isAscendent, const std::string& replaceScoreIf,
                                  const std::string& expirationDate, const std::string& expirationDuration,
                                  const ExtraFields* extraFields, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (const int32_t loggedIn = Client().CheckLoggedIn(accountType)) return loggedIn;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpPostEntry, callback, userData);
    call->params["accountType"] = accountType;
    call->params["leaderboard_name"] = name;
    call->params["display_name"] = displayName;
    call->params["score"] = score;
    call->params["isAscendent"] = isAscendent;
    call->params["replaceScoreIf"] = replaceScoreIf;
    call->params["expiration_date"] = expirationDate;
    call->params["expiration_duration"] = expirationDuration;
    call->additionalParamsInput = const_cast<ExtraFields*>(extraFields);
    return Queue(call);
  }
  std::string token;
  if (const int32_t authorized = AuthorizeScopes(accountType, {kScopeWrite}, token)) return authorized;
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return kErrorNoServiceObject;
  return dunmere->PostEntry(isAscendent, name, token, score, displayName, replaceScoreIf, expirationDate,
                            expirationDuration, extraFields, nullptr);
}

int32_t Ostrum_Dunmere::DeleteEntry(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpDeleteEntry, {{"name", Json::stringValue, true}, {"sort", Json::booleanValue, true}},
              result)) {
    return result;
  }
  // The token step starts the service.
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, {kScopeWrite}, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  std::shared_ptr<Dunmere> dunmere = Service<Dunmere>();
  if (dunmere == nullptr) return Store(request, kErrorNoServiceObject);
  return Store(request, dunmere->DeleteEntry(token, Text(request, "name"), Dunmere::OrderText(Bool(request, "sort")),
                                             &request));
}

// ---- The dispatchers' cases

int32_t Ostrum_Dunmere::RunQueuedCall(AsyncRequestImpl& call) {
  const int32_t account = QueuedInt(call, "accountType");
  const std::string name = QueuedText(call, "leaderboard_name");
  const bool ascending = QueuedBool(call, "isAscendent");
  EntryList* list = call.responseListOutput;
  switch (call.operationCode) {
    case kOpRetriveTopOfLeaderboard:
      return RetriveTopOfLeaderboard(account, name, list, ascending, QueuedInt(call, "offset"),
                                     QueuedInt(call, "limit"), false, nullptr, nullptr);
    case kOpRetrieveLeaderboardAroundArbitraryEntry:
      return RetrieveLeaderboardAroundArbitraryEntry(account, name, list, QueuedText(call, "entry_name"), ascending,
                                                     QueuedInt(call, "limit"), false, nullptr, nullptr);
    case kOpRetrieveLeaderboardAroundPlayer:
      return RetrieveLeaderboardAroundPlayer(account, name, list, ascending, QueuedInt(call, "limit"), false, nullptr,
                                             nullptr);
    case kOpClearLeaderboard:
      return ClearLeaderboard(account, name, false, nullptr, nullptr);
    case kOpRetrieveFriendLeaderboard:
      return RetrieveFriendLeaderboard(account, name, list, ascending, QueuedInt(call, "limit"),
                                       QueuedInt(call, "offset"), false, nullptr, nullptr);
    case kOpPostArbitraryEntry:
      return PostArbitraryEntry(account, name, QueuedText(call, "for_credential"), QueuedText(call, "entry_name"),
                                QueuedText(call, "display_name"), QueuedInt(call, "score"), ascending,
                                QueuedText(call, "replaceScoreIf"), QueuedText(call, "expiration_date"),
                                QueuedText(call, "expiration_duration"), call.additionalParamsInput, false, nullptr,
                                nullptr);
    case kOpPostEntry:
      return PostEntry(account, name, QueuedText(call, "display_name"), QueuedInt(call, "score"), ascending,
                       QueuedText(call, "replaceScoreIf"), QueuedText(call, "expiration_date"),
                       QueuedText(call, "expiration_duration"), call.additionalParamsInput, false, nullptr, nullptr);
    default:
      return kResultNoOperation;
  }
}

int32_t Ostrum_Dunmere::RunRequest(OstrumRequest& request) {
  switch (request.GetOperationCode()) {
    case kOpRetriveTopOfLeaderboard: return RetriveTopOfLeaderboard(request);
    case kOpRetrieveLeaderboardAroundArbitraryEntry: return RetrieveLeaderboardAroundArbitraryEntry(request);
    case kOpRetrieveLeaderboardAroundPlayer: return RetrieveLeaderboardAroundPlayer(request);
    case kOpClearLeaderboard: return ClearLeaderboard(request);
    case kOpRetrieveFriendLeaderboard: return RetrieveFriendLeaderboard(request);
    case kOpPostArbitraryEntry: return PostArbitraryEntry(request);
    case kOpPostEntry: return PostEntry(request);
    case kOpDeleteEntry: return DeleteEntry(request);
    default: return kResultNoOperation;
  }
}

}  // namespace ostrum
