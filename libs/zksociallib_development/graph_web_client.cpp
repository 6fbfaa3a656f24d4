/*
 * Signs a user in through a web view, keeps the resulting token in secure storage and sends Graph
 * requests with it. Open first tries the stored session and falls back to SignIn, which reads the
 * token out of the redirect URL. Graph starts a transfer and queues Poll on the main queue, and
 * Poll requeues itself until no transfer is left, handing each finished body through ReadAnswer to
 * its handler. The dialogs use the same view and redirect test but need no transfer. Tasks posted
 * to the main queue hold a weak reference to m_alive and do nothing once the client is destroyed.
 */
#include "libs/zksociallib_development/graph_web_client.h"

#include <sys/random.h>
#include <time.h>

#include <utility>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zkwebtools/json.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

constexpr int32_t kHttpOk = 200;

// Percent-encodes each byte outside the unreserved set of letters, digits and "-._~". For example
// "a b&c" becomes "a%20b%26c", and a two-byte UTF-8 character becomes two escapes.
std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 127 held in a signed char would be negative, and c >>
  // 4 would index outside kHex.
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the percent sign, otherwise the sign is kept as it
    // stands. "%41" gives "A", while "a%2" and "%zz" come out unchanged.
    if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Joins with commas, so "email" and "user_friends" give "email,user_friends", the form the scope
// parameter takes.
std::string Join(const std::vector<std::string>& list) {
  std::string joined;
  for (const std::string& item : list) joined += (joined.empty() ? "" : ",") + item;
  return joined;
}

// The pairs of a query or fragment text.
std::map<std::string, std::string> Pairs(const std::string& text) {
  std::map<std::string, std::string> pairs;
  size_t start = 0;
  // The last piece sets end to text.size(), which moves start one past it and ends the loop. An
  // empty text makes one pass and yields no pair.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const size_t equals = piece.find('=');
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its value:
    // "a=1&b=x%26y" gives a "1" and b "x&y". The cut is at the first "=", a piece without one is
    // dropped, and a repeated key keeps its last value.
    if (equals != std::string::npos) pairs[Decode(piece.substr(0, equals))] = Decode(piece.substr(equals + 1));
    start = end + 1;
  }
  return pairs;
}

// The query and fragment of a URL that starts with the redirect (scheme, host and path equal).
bool RedirectAnswer(const std::string& url, const std::string& redirect, std::string& answer) {
  if (url.compare(0, redirect.size(), redirect) != 0) return false;
  if (url.size() == redirect.size()) {
    answer.clear();
    return true;
  }
  const char next = url[redirect.size()];
  // Without this test a longer path that merely begins with the redirect would match, such as
  // "login_success.html5" for "login_success.html".
  if (next != '?' && next != '#') return false;
  answer = url.substr(redirect.size() + 1);
  // Joins query and fragment into one list of pairs, since the token arrives in the fragment while
  // other answers may use the query: "?state=s#access_token=t" becomes "state=s&access_token=t".
  // An escaped "%23" inside a value is not affected.
  for (char& c : answer) {
    if (c == '#') c = '&';
  }
  return true;
}

// Gives 32 lowercase hex digits from 16 bytes. They need no escaping, so the text serves both as a
// sign-in state and as part of a multipart boundary.
std::string RandomState() {
  unsigned char bytes[16] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked, so the loop continues from where the last call
    // stopped.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

int64_t Now() { return static_cast<int64_t>(::time(nullptr)); }

FacebookError PlainError(const std::string& text, bool cancelled = false) {
  return FacebookError{text, "", "", false, cancelled};
}

}  // namespace

// One request under way. It is heap-allocated and owned by m_transfers, and its connection and
// request are released explicitly before the entry goes.
struct GraphWebClient::Transfer {
  zkwebtools::UrlConnection connection;
  zkwebtools::UrlRequest request;
  GraphHandler handler;
};

GraphWebClient::GraphWebClient(GraphWebSettings settings, kovo::host::SignInView& view)
    : m_settings(std::move(settings)), m_view(view), m_alive(std::make_shared<bool>(true)) {
  zkwebtools::ZkWebTools::CreationSettings tools;
  tools.updateIntervalMs = 5;
  // When this fails the client still works for sign-in and dialogs, but Graph answers each request
  // with an error.
  m_webReady = m_web.Initialize(tools) == zkwebtools::kResultOk;
}

GraphWebClient::~GraphWebClient() {
  // Goes first, so tasks already posted to the main queue find the weak pointer expired and never
  // touch the dead object. Handlers of transfers still running are dropped without a call.
  m_alive.reset();
  for (auto& transfer : m_transfers) {
    // Connections are cancelled and released before Terminate ends the m_web they were created
    // from.
    transfer->connection.CancelRequest();
    transfer->request.Release();
    transfer->connection.Release();
  }
  m_transfers.clear();
  if (m_webReady) m_web.Terminate();
}

// ---- Session

bool GraphWebClient::LoadSession() {
  const std::string text = ostrum::SecureStorageManager::GetInstance()->GetValue(kSessionItem);
  if (text.empty()) return false;
  Json::Value stored;
  // The nesting limit of 16 is ample for the flat object StoreSession writes. Members are assigned
  // only after the token and expiry checks, so a rejected item leaves the current session as it
  // was.
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &stored, 16) || !stored.isObject() ||
      !stored["token"].isString() || stored["token"].asString().empty()) {
    return false;
  }
  const int64_t expires = stored["expires"].isInt64() ? stored["expires"].asInt64() : 0;
  // Expiry is absolute, in seconds since 1970, and 0 means unknown, which counts as still valid. A
  // stored value equal to the current second is already expired.
  if (expires != 0 && expires <= Now()) return false;
  m_token = stored["token"].asString();
  m_expiresAt = expires;
  m_permissions.clear();
  for (const Json::Value& permission : stored["permissions"]) {
    if (permission.isString()) m_permissions.push_back(permission.asString());
  }
  return true;
}

void GraphWebClient::StoreSession() {
  Json::Value stored(Json::objectValue);
  stored["token"] = m_token;
  stored["expires"] = Json::Int64(m_expiresAt);
  stored["permissions"] = Json::Value(Json::arrayValue);
  for (const std::string& permission : m_permissions) stored["permissions"].append(permission);
  Json::StreamWriterBuilder writer;
  // An empty indentation makes the writer put the whole object on one line.
  writer["indentation"] = "";
  ostrum::SecureStorageManager::GetInstance()->SetValue(kSessionItem, Json::writeString(writer, stored).c_str());
}

void GraphWebClient::Report(FacebookSessionState state, const FacebookErrorOpt& error) {
  if (!m_stateHandler) return;
  // The handler is copied into the task, so a report already queued still goes to the handler that
  // was set when it was made, even if Open replaces m_stateHandler before it runs.
  StateHandler handler = m_stateHandler;
  std::weak_ptr<bool> alive = m_alive;
  kovo::host::PostToMainThread([alive, handler, state, error] {
    if (alive.lock()) handler(state, error);
  });
}

// A usable stored session opens at once without showing a page, and the permissions argument then
// plays no part; it matters only when SignIn is needed.
void GraphWebClient::Open(const std::vector<std::string>& permissions, bool showSignIn, StateHandler handler) {
  m_hasSession = true;
  m_stateHandler = std::move(handler);
  if (LoadSession()) {
    m_open = true;
    Report(FacebookSessionState::kOpen, std::nullopt);
    return;
  }
  // With no stored session and no leave to show a page, the call ends without a report:
  // HasActiveSession turns true while IsOpen does not.
  if (!showSignIn) return;
  Report(FacebookSessionState::kOpening, std::nullopt);
  // Capturing this is allowed because SignIn runs the callback only while m_alive still exists.
  SignIn(permissions, false, [this](const FacebookErrorOpt& error) {
    if (error) {
      m_open = false;
      Report(FacebookSessionState::kClosedLoginFailed, error);
      return;
    }
    m_open = true;
    Report(FacebookSessionState::kOpen, std::nullopt);
  });
}

void GraphWebClient::OpenWithReadPermissions(const std::vector<std::string>& permissions, bool showSignIn,
                                             StateHandler handler) {
  Open(permissions, showSignIn, std::move(handler));
}

void GraphWebClient::OpenWithPermissions(const std::vector<std::string>& permissions, StateHandler handler) {
  Open(permissions, true, std::move(handler));
}

// The OAuth dialog with an implicit grant; the answer must repeat the state it was sent.
void GraphWebClient::SignIn(const std::vector<std::string>& permissions, bool publish, SignInDone done) {
  // Fresh for each sign-in and captured by the listener below, so an answer left over from an
  // earlier attempt does not match.
  const std::string state = RandomState();
  std::string url = m_settings.dialogHost + "/dialog/oauth?client_id=" + Encode(m_settings.appId) +
                    "&redirect_uri=" + Encode(m_settings.redirect) + "&response_type=token&scope=" +
                    Encode(Join(permissions)) + "&state=" + state;
  if (publish) url += "&default_audience=friends";
  // Shared by the copies of finish in the three listener callbacks and the failed Open path:
  // whichever comes first reports the result, and later calls are ignored.
  auto finished = std::make_shared<bool>(false);
  std::weak_ptr<bool> alive = m_alive;
  auto finish = [alive, finished, done](const FacebookErrorOpt& error) {
    if (*finished || !alive.lock()) return;
    *finished = true;
    done(error);
  };
  kovo::host::SignInView::Listener listener;
  listener.decide = [this, state, permissions, finish](const kovo::host::SignInView::Navigation& navigation) {
    std::string answer;
    // Pages before the redirect, such as the login form, load normally. Only a URL that reaches
    // the redirect is read as an answer.
    if (!RedirectAnswer(navigation.url, m_settings.redirect, answer)) return kovo::host::SignInView::Decision::kLoad;
    const std::map<std::string, std::string> pairs = Pairs(answer);
    auto found = pairs.find("state");
    if (found == pairs.end() || found->second != state) {
      // Not the answer to this sign-in (another program reached the redirect): keep waiting.
      return kovo::host::SignInView::Decision::kLoad;
    }
    m_view.Close();
    if (pairs.count("access_token") == 0 || pairs.at("access_token").empty()) {
      const auto reason = pairs.find("error_description");
      // A refusal by the user arrives as error=access_denied and is marked cancelled, so callers
      // can tell it from a real failure. Other errors carry the service's description, or the
      // fixed text when there is none.
      const bool cancelled = pairs.count("error") != 0 && pairs.at("error") == "access_denied";
      finish(PlainError(reason != pairs.end() ? reason->second : "The sign-in gave no token", cancelled));
      return kovo::host::SignInView::Decision::kStop;
    }
    m_token = pairs.at("access_token");
    const auto expires = pairs.find("expires_in");
    // Cleared first, so an answer without a usable expiry does not keep the one that belonged to
    // the previous token.
    m_expiresAt = 0;
    // Digits only and at most 11 of them, so stoll can neither throw nor overflow. "3600" gives an
    // expiry one hour from now; "-5" or an empty value leaves 0, meaning unknown.
    if (expires != pairs.end() && !expires->second.empty() && expires->second.size() < 12 &&
        expires->second.find_first_not_of("0123456789") == std::string::npos) {
      m_expiresAt = Now() + std::stoll(expires->second);
    }
    // Adds to the list instead of replacing it, because a later request asks only for the extra
    // permissions. With "email" held, a request for "email" and "user_friends" leaves one of each.
    for (const std::string& permission : permissions) {
      bool known = false;
      for (const std::string& have : m_permissions) known = known || have == permission;
      if (!known) m_permissions.push_back(permission);
    }
    // Stored before finish, so the callback already sees the new token and permissions in place.
    StoreSession();
    finish(std::nullopt);
    return kovo::host::SignInView::Decision::kStop;
  };
  listener.failed = [finish](const std::string& error) { finish(PlainError(error)); };
  listener.closedByUser = [finish] { finish(PlainError("The user closed the sign-in", true)); };
  if (!m_view.Open(url, m_settings.redirect, listener)) finish(PlainError("The sign-in page cannot be shown"));
}

void GraphWebClient::RequestNewReadPermissions(const std::vector<std::string>& permissions,
                                               PermissionHandler handler) {
  // The new token replaces the old one inside SignIn. No session state is reported and m_open does
  // not change; only the permission handler hears the result.
  SignIn(permissions, false, [handler](const FacebookErrorOpt& error) { handler(error); });
}

void GraphWebClient::RequestNewPublishPermissions(const std::vector<std::string>& permissions,
                                                  PermissionHandler handler) {
  SignIn(permissions, true, [handler](const FacebookErrorOpt& error) { handler(error); });
}

// Keeps the token in memory and in secure storage, so a later Open can resume the session without
// a page. Token returns an empty string in the meantime.
void GraphWebClient::Close() { m_open = false; }

void GraphWebClient::CloseAndClearToken() {
  // Read before the flag is cleared, because kClosed is reported only for a session that was open.
  // Clearing an already closed session is silent.
  const bool wasOpen = m_open;
  m_open = false;
  m_token.clear();
  m_permissions.clear();
  m_expiresAt = 0;
  // Without this the next Open would load the old token again.
  ostrum::SecureStorageManager::GetInstance()->DeleteValue(kSessionItem);
  if (wasOpen) Report(FacebookSessionState::kClosed, std::nullopt);
}

// The sign-in answers through the sign-in view, never through an opened URL.
bool GraphWebClient::HandleOpenUrl(const std::string&) { return false; }

// ---- Graph requests

std::string GraphWebClient::Query(const FacebookParams& params) {
  // Parameters keep their order and both key and value are encoded: q "a b" and limit "5" give
  // "q=a%20b&limit=5". An empty list gives an empty text.
  std::string query;
  for (const FacebookParam& param : params) {
    if (!query.empty()) query += "&";
    query += Encode(param.key) + "=" + Encode(param.value);
  }
  return query;
}

std::string GraphWebClient::Multipart(const FacebookParams& params, const std::string& boundary) {
  std::string body;
  for (const FacebookParam& param : params) {
    // Each part is a boundary line, its headers, a blank line and the raw value. Only file parts
    // get a filename and a content type, and the filename repeats the key.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + param.key + "\"";
    if (param.isFile) {
      body += "; filename=\"" + param.key + "\"\r\nContent-Type: " +
              (param.contentType.empty() ? std::string("application/octet-stream") : param.contentType);
    }
    body += "\r\n\r\n" + param.value + "\r\n";
  }
  // The two dashes after the boundary mark the end of the body; without them a receiver would
  // expect another part.
  body += "--" + boundary + "--\r\n";
  return body;
}

void GraphWebClient::ReadAnswer(int32_t status, const std::string& body, Json::Value& answer, bool& hasAnswer,
                                FacebookErrorOpt& error) {
  hasAnswer = false;
  error.reset();
  // Bounded nesting: JsonCpp throws past its stack limit.
  const bool parsed = !body.empty() && zkwebtools::ParseJsonText(body.data(), body.data() + body.size(), &answer,
                                                                 zkwebtools::JsonReader::kDefaultMaxNesting);
  // Error bodies are examined before the status, since they explain more than the number does. A
  // 400 with an error object reports its message, and a 200 with one is still an error.
  if (parsed && answer.isObject() && answer["error"].isObject()) {
    const Json::Value& object = answer["error"];
    FacebookError graphError;
    graphError.description = object["message"].isString() ? object["message"].asString() : "Graph error";
    // Only a text the service wrote for users sets tellUser; the plain message stays in
    // description.
    if (object["error_user_msg"].isString()) {
      graphError.userMessage = object["error_user_msg"].asString();
      graphError.tellUser = true;
    }
    error = graphError;
    return;
  }
  if (parsed && answer.isObject() && answer.isMember("error_code")) {
    FacebookError restError;
    const Json::Value& code = answer["error_code"];
    // asString throws on an object or array, so only scalar codes are converted and any other kind
    // leaves the number out of the text.
    restError.description =
        "Facebook error " + (code.isString() || code.isNumeric() || code.isBool() ? code.asString() : std::string());
    if (answer["error_msg"].isString()) restError.errorMsg = answer["error_msg"].asString();
    error = restError;
    return;
  }
  if (status != kHttpOk) {
    error = PlainError("The service answered " + std::to_string(status));
    return;
  }
  if (parsed && (answer.isObject() || answer.isArray())) {
    hasAnswer = true;
    return;
  }
  // A bare value (the service answers writes with true): wrapped as the client always has.
  answer = Json::Value(Json::objectValue);
  // True only when the body is exactly "true". An empty or unparsable body with status 200 also
  // lands here and gives false, still as an answer and not as an error.
  answer["FACEBOOK_NON_JSON_RESULT"] = body == "true";
  hasAnswer = true;
}

void GraphWebClient::Graph(const std::string& path, const FacebookParams& params, const std::string& method,
                           GraphHandler handler) {
  FacebookParams all = params;
  bool hasToken = false;
  // A token passed by the caller wins over the session's. Otherwise the session token is added
  // only while the session is open.
  for (const FacebookParam& param : params) hasToken = hasToken || param.key == "access_token";
  if (!hasToken && !Token().empty()) all.emplace_back("access_token", Token());
  size_t start = 0;
  while (start < path.size() && path[start] == '/') ++start;
  std::string url = m_settings.graphHost + "/" + path.substr(start);

  auto transfer = std::make_unique<Transfer>();
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = m_settings.caBundlePath;
  settings.maxBodyBytes = m_settings.maxBodyBytes;
  settings.connectTimeoutSeconds = m_settings.timeoutSeconds;
  settings.stallLimit = m_settings.timeoutSeconds;
  // A redirect is not followed, so its status reaches ReadAnswer and, without an error object in
  // the body, is reported like any status other than 200.
  settings.followRedirects = false;
  if (m_webReady) {
    transfer->connection = m_web.CreateUrlConnection(settings);
    transfer->request = m_web.CreateUrlRequest();
  }
  zkwebtools::UrlRequest& request = transfer->request;
  bool ok = m_webReady && transfer->connection.IsHandleValid() && request.IsHandleValid();
  bool withFile = false;
  // One file parameter turns the whole POST into multipart; the other parameters then travel as
  // ordinary parts of the same body.
  for (const FacebookParam& param : all) withFile = withFile || param.isFile;
  if (ok && method == "POST") {
    std::string body;
    if (withFile) {
      const std::string boundary = "kovo" + RandomState();
      body = Multipart(all, boundary);
      request.AddHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    } else {
      body = Query(all);
      request.AddHeader("Content-Type", "application/x-www-form-urlencoded");
    }
    // A file part holds raw bytes (NUL included): a multipart body goes out whole.
    ok = request.SetMethod(zkwebtools::UrlRequest::kMethodPost) == 0 &&
         (withFile ? request.SetBinaryData(body) : request.SetData(body)) == 0 && request.SetUrl(url) == 0;
  } else if (ok) {
    const std::string query = Query(all);
    // The path may already carry a query: "me?fields=id" is extended with "&", while plain "me"
    // gets "?". A method other than POST or DELETE goes out as GET.
    if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    ok = request.SetMethod(method == "DELETE" ? zkwebtools::UrlRequest::kMethodDelete
                                              : zkwebtools::UrlRequest::kMethodGet) == 0 &&
         request.SetUrl(url) == 0;
  }
  ok = ok && transfer->connection.StartRequest(request) == 0;
  if (!ok) {
    transfer->request.Release();
    transfer->connection.Release();
    std::weak_ptr<bool> alive = m_alive;
    // The failure goes through the main queue like other answers, so handlers have one calling
    // pattern to expect. The handler is still intact here because it is moved into the transfer
    // only after a successful start.
    kovo::host::PostToMainThread([alive, handler] {
      if (alive.lock()) handler(nullptr, PlainError("The request could not be sent"));
    });
    return;
  }
  transfer->handler = std::move(handler);
  m_transfers.push_back(std::move(transfer));
  SchedulePoll();
}

void GraphWebClient::SchedulePoll() {
  // At most one poll is queued at a time, however many requests start before it runs.
  if (m_pollQueued) return;
  m_pollQueued = true;
  std::weak_ptr<bool> alive = m_alive;
  kovo::host::PostToMainThread([this, alive] {
    if (!alive.lock()) return;
    // Cleared before Poll, otherwise the SchedulePoll at the end of Poll would return early and
    // the remaining transfers would never be answered.
    m_pollQueued = false;
    Poll();
  });
}

void GraphWebClient::Poll() {
  for (auto it = m_transfers.begin(); it != m_transfers.end();) {
    Transfer& transfer = **it;
    if (transfer.connection.IsRunning()) {
      ++it;
      continue;
    }
    Json::Value answer;
    bool hasAnswer = false;
    FacebookErrorOpt error;
    // This branch is for a connection that gave no usable response. An HTTP error status is a
    // completed transfer and is judged by ReadAnswer.
    if (transfer.connection.HasFailed()) {
      error = PlainError("The connection failed (" + std::to_string(transfer.connection.GetLastError()) + ")");
    } else {
      zkwebtools::UrlResponse response = transfer.connection.GetUrlResponse();
      const void* data = nullptr;
      unsigned size = 0;
      std::string body;
      // Copied into a string, so the body no longer depends on the response or on the connection
      // released below.
      if (response.GetData(data, size) == 0 && data != nullptr) body.assign(static_cast<const char*>(data), size);
      ReadAnswer(response.GetResponseCode(), body, answer, hasAnswer, error);
    }
    // The handler is moved out and the entry erased before the call, because a handler may call
    // Graph and append to m_transfers. A std::list keeps the iterator valid through that, and
    // erase has already moved it to the next entry.
    GraphHandler handler = std::move(transfer.handler);
    transfer.request.Release();
    transfer.connection.Release();
    it = m_transfers.erase(it);
    // The answer is a local, so the pointer is good only during the call and a handler must copy
    // what it wants to keep.
    handler(hasAnswer ? &answer : nullptr, error);
  }
  if (!m_transfers.empty()) SchedulePoll();
}

void GraphWebClient::Fql(const std::optional<std::string>& query, GraphHandler handler) {
  FacebookParams params;
  // Without a query the request still goes out, just with no "q" parameter.
  if (query) params.emplace_back("q", *query);
  Graph("fql", params, "GET", std::move(handler));
}

// ---- Dialogs

void GraphWebClient::FeedDialog(const FacebookParams& params, DialogHandler handler) {
  FacebookParams all = params;
  all.emplace_back("redirect_uri", m_settings.redirect);
  const std::string url = m_settings.dialogHost + "/dialog/feed?" + Query(all);
  auto finished = std::make_shared<bool>(false);
  kovo::host::SignInView::Listener listener;
  std::weak_ptr<bool> alive = m_alive;
  auto finish = [alive, finished, handler](bool completed, const std::string& result, const FacebookErrorOpt& error) {
    if (*finished || !alive.lock()) return;
    *finished = true;
    handler(completed, result, error);
  };
  listener.decide = [this, finish](const kovo::host::SignInView::Navigation& navigation) {
    std::string answer;
    if (!RedirectAnswer(navigation.url, m_settings.redirect, answer)) return kovo::host::SignInView::Decision::kLoad;
    m_view.Close();
    // Reaching the redirect counts as completed, whatever the URL says. The whole URL is passed on
    // so the caller can read the outcome from its parameters.
    finish(true, navigation.url, std::nullopt);
    return kovo::host::SignInView::Decision::kStop;
  };
  listener.failed = [finish](const std::string& error) { finish(false, "", PlainError(error)); };
  // Closing the dialog gives completed false and no error, unlike SignIn, which reports a
  // cancelled error for the same act.
  listener.closedByUser = [finish] { finish(false, "", std::nullopt); };
  if (!m_view.Open(url, m_settings.redirect, listener)) finish(false, "", PlainError("The dialog cannot be shown"));
}

void GraphWebClient::RequestsDialog(const std::string& message, const FacebookParams& params, DialogHandler handler) {
  FacebookParams all = {{"app_id", m_settings.appId}, {"message", message}};
  // Caller parameters are appended after app_id and message and do not replace them, so a repeated
  // key is sent twice.
  all.insert(all.end(), params.begin(), params.end());
  all.emplace_back("redirect_uri", m_settings.redirect);
  const std::string url = m_settings.dialogHost + "/dialog/apprequests?" + Query(all);
  auto finished = std::make_shared<bool>(false);
  std::weak_ptr<bool> alive = m_alive;
  auto finish = [alive, finished, handler](bool completed, const std::string& result, const FacebookErrorOpt& error) {
    if (*finished || !alive.lock()) return;
    *finished = true;
    handler(completed, result, error);
  };
  kovo::host::SignInView::Listener listener;
  listener.decide = [this, finish](const kovo::host::SignInView::Navigation& navigation) {
    std::string answer;
    if (!RedirectAnswer(navigation.url, m_settings.redirect, answer)) return kovo::host::SignInView::Decision::kLoad;
    m_view.Close();
    finish(true, navigation.url, std::nullopt);
    return kovo::host::SignInView::Decision::kStop;
  };
  listener.failed = [finish](const std::string& error) { finish(false, "", PlainError(error)); };
  listener.closedByUser = [finish] { finish(false, "", std::nullopt); };
  if (!m_view.Open(url, m_settings.redirect, listener)) finish(false, "", PlainError("The dialog cannot be shown"));
}

void GraphWebClient::ActivateApp() {
  // An empty id would turn the path into "/activities" with no app in it, so nothing is sent.
  if (m_settings.appId.empty()) return;
  // The event list is JSON inside a form field, and Query encodes it on the way out. The
  // do-nothing handler is required, because Poll calls the handler without checking it and an
  // empty std::function would throw.
  Graph(Encode(m_settings.appId) + "/activities", {{"event", "CUSTOM_APP_EVENTS"},
                                           {"custom_events", R"([{"_eventName":"fb_mobile_activate_app"}])"}},
        "POST", [](const Json::Value*, const FacebookErrorOpt&) {});
}

}  // namespace sociallib
