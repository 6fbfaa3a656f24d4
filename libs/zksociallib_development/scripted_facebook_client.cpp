/*
 * Plays back what a test has scripted: calls add a text to the log, take the next item from a
 * queue and post the caller's handler to the main queue. Sessions, prompts and dialogs go through
 * Open, Prompt and Dialog, while Graph and FQL calls share Answer, which can park a result until
 * ReleaseHeld. The blocks posted by Open and Prompt use the object itself, so it must outlive
 * them.
 */
#include "libs/zksociallib_development/scripted_facebook_client.h"

#include <memory>

#include "libs/zkwebtools/json.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

// The comma depends on whether the text so far is empty: {"a", "b"} gives "a,b", while {"", "b"}
// gives just "b".
std::string JoinList(const std::vector<std::string>& list) {
  std::string joined;
  for (const std::string& item : list) joined += (joined.empty() ? "" : ",") + item;
  return joined;
}

}  // namespace

// hasAnswer is set whatever the parse yields, so the handler gets a non-null answer.
ScriptedFacebookClient::GraphAnswer ScriptedFacebookClient::FromJson(const std::string& text, bool hold) {
  GraphAnswer answer;
  answer.hasAnswer = true;
  answer.hold = hold;
  zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &answer.answer, zkwebtools::JsonReader::kDefaultMaxNesting);
  return answer;
}

// hasAnswer stays false, so the handler gets a null answer together with this error.
ScriptedFacebookClient::GraphAnswer ScriptedFacebookClient::Error(const std::string& description) {
  GraphAnswer answer;
  answer.error = FacebookError{description, "", "", false, false};
  return answer;
}

// File values are shown by size to keep raw bytes out of the log: a 3-byte file under "source"
// reads "source=<3 bytes>".
std::string ScriptedFacebookClient::Joined(const FacebookParams& params) {
  std::string joined;
  for (const FacebookParam& param : params) {
    if (!joined.empty()) joined += "&";
    joined += param.key + "=" + (param.isFile ? "<" + std::to_string(param.value.size()) + " bytes>" : param.value);
  }
  return joined;
}

// The list is emptied before anything is posted, so an answer held later waits for the next
// release. Returns how many were posted.
size_t ScriptedFacebookClient::ReleaseHeld() {
  std::vector<std::function<void()>> held;
  held.swap(m_held);
  for (auto& answer : held) kovo::host::PostToMainThread(answer);
  return held.size();
}

// hasSession turns true at once, but open changes only when a scripted state is delivered. With no
// opening scripted, the handler hears nothing.
void ScriptedFacebookClient::Open(const std::string& what, StateHandler handler) {
  log.push_back(what);
  hasSession = true;
  // Kept after the opening because CloseAndClearToken reports the closed state to the same
  // handler.
  m_stateHandler = handler;
  if (openings.empty()) return;
  std::vector<StateChange> changes = openings.front();
  openings.pop_front();
  kovo::host::PostToMainThread([this, handler, changes] {
    for (const StateChange& change : changes) {
      // Updated before the handler runs, so IsOpen and Token already match the state being
      // reported. Any state but these two marks the session as not open.
      open = change.state == FacebookSessionState::kOpen || change.state == FacebookSessionState::kOpenTokenExtended;
      // A token the test has set is kept; the stand-by text fills only an empty one.
      if (open && token.empty()) token = "scripted-token";
      handler(change.state, change.error);
    }
  });
}

void ScriptedFacebookClient::OpenWithReadPermissions(const std::vector<std::string>& permissions, bool showSignIn,
                                                     StateHandler handler) {
  Open("OPEN-READ " + JoinList(permissions) + (showSignIn ? " show" : " silent"), std::move(handler));
}

void ScriptedFacebookClient::OpenWithPermissions(const std::vector<std::string>& permissions, StateHandler handler) {
  Open("OPEN-ALL " + JoinList(permissions), std::move(handler));
}

// An empty queue and a scripted entry without an error both grant.
void ScriptedFacebookClient::Prompt(const std::string& what, PermissionHandler handler) {
  log.push_back(what);
  FacebookErrorOpt error;
  if (!prompts.empty()) {
    error = prompts.front();
    prompts.pop_front();
  }
  kovo::host::PostToMainThread([this, handler, error] {
    // Runs before the handler, so a permission query the handler sends at once already finds the
    // changed answers.
    if (!error && onGranted) onGranted();
    handler(error);
  });
}

void ScriptedFacebookClient::RequestNewReadPermissions(const std::vector<std::string>& permissions,
                                                       PermissionHandler handler) {
  Prompt("ASK-READ " + JoinList(permissions), std::move(handler));
}

void ScriptedFacebookClient::RequestNewPublishPermissions(const std::vector<std::string>& permissions,
                                                          PermissionHandler handler) {
  Prompt("ASK-PUBLISH " + JoinList(permissions) + " friends", std::move(handler));
}

// Keeps hasSession and the token and tells the state handler nothing, unlike CloseAndClearToken.
void ScriptedFacebookClient::Close() {
  if (hasSession) log.push_back("CLOSE");
  open = false;
}

void ScriptedFacebookClient::CloseAndClearToken() {
  log.push_back("CLOSE-CLEAR");
  // Read before the flag is cleared: only a session that was open reports kClosed, so a second
  // call in a row adds a log entry but no report.
  const bool wasOpen = open;
  open = false;
  token.clear();
  if (wasOpen && m_stateHandler) {
    StateHandler handler = m_stateHandler;
    kovo::host::PostToMainThread([handler] { handler(FacebookSessionState::kClosed, std::nullopt); });
  }
}

bool ScriptedFacebookClient::HandleOpenUrl(const std::string& url) {
  log.push_back("OPEN-URL " + url);
  return url.rfind("fb", 0) == 0;
}

// A key with no queued answer delivers a null answer and no error. With A and B queued, three
// calls get A, B and B.
void ScriptedFacebookClient::Answer(const std::string& key, GraphHandler handler) {
  GraphAnswer answer;
  auto found = answers.find(key);
  if (found != answers.end() && !found->second.empty()) {
    answer = found->second.front();
    if (found->second.size() > 1) found->second.pop_front();  // the last answer repeats
  }
  // The answer is copied into the closure, so changing the script afterwards does not alter one
  // already posted or held.
  auto deliver = [handler, answer] { handler(answer.hasAnswer ? &answer.answer : nullptr, answer.error); };
  if (answer.hold) {
    m_held.push_back(deliver);
  } else {
    kovo::host::PostToMainThread(deliver);
  }
}

void ScriptedFacebookClient::Graph(const std::string& path, const FacebookParams& params, const std::string& method,
                                   GraphHandler handler) {
  // Parameters are not part of the key, so calls to one path with different parameters draw from
  // the same queue.
  const std::string key = method + " " + path;
  log.push_back(params.empty() ? key : key + " " + Joined(params));
  sentParams.push_back(params);
  Answer(key, std::move(handler));
}

void ScriptedFacebookClient::Fql(const std::optional<std::string>& query, GraphHandler handler) {
  log.push_back(query ? "FQL " + *query : "FQL");
  sentParams.push_back(query ? FacebookParams{{"q", *query}} : FacebookParams{});
  // One queue serves all queries, whatever their text.
  Answer("FQL", std::move(handler));
}

void ScriptedFacebookClient::Dialog(const std::string& what, DialogHandler handler) {
  log.push_back(what);
  DialogAnswer answer;
  // A DialogAnswer starts as completed, so this makes a dialog with nothing scripted end as not
  // completed.
  answer.completed = false;
  if (!dialogs.empty()) {
    answer = dialogs.front();
    dialogs.pop_front();
  }
  kovo::host::PostToMainThread([handler, answer] { handler(answer.completed, answer.url, answer.error); });
}

void ScriptedFacebookClient::FeedDialog(const FacebookParams& params, DialogHandler handler) {
  sentParams.push_back(params);
  Dialog("FEED " + Joined(params), std::move(handler));
}

void ScriptedFacebookClient::RequestsDialog(const std::string& message, const FacebookParams& params,
                                            DialogHandler handler) {
  sentParams.push_back(params);
  Dialog("REQUESTS " + message + " " + Joined(params), std::move(handler));
}

}  // namespace sociallib
