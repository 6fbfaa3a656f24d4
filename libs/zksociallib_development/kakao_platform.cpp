/*
 * Plays a Kakao package from a JSON script and picks the platform its callers get. ParseScript
 * turns the text into a Script; ScriptedKakao serves its queries from that script and its current
 * tokens, and records calls for inspection. Operations with a completion go through Answer, which
 * runs the task at once or queues it for the worker loop in Run. m_mutex guards the state shared
 * between threads and is not recursive, so it is released before a task, completion or observer is
 * called. GetKakaoPlatform builds the scripted package on first use unless one has been installed.
 */
#include "libs/zksociallib_development/kakao_platform.h"

#include <cstdio>
#include <cstdlib>

#include "libs/zkwebtools/json.h"

namespace sociallib {

namespace {

// 1 MiB, or 1048576 bytes; a script of exactly this size is still accepted.
constexpr size_t kMaxScriptBytes = 1u << 20;

// Absent, null and false all leave *out untouched without complaint; true gives an error with no
// description, and a text gives one that has it. Returns false only for a member of another type.
bool ReadError(const Json::Value& root, const char* name, KakaoMaybeError* out, std::string* error) {
  if (!root.isMember(name) || root[name].isNull()) return true;
  const Json::Value& value = root[name];
  if (value.isString()) {
    *out = KakaoError{value.asString()};
    return true;
  }
  if (value.isBool()) {
    if (value.asBool()) *out = KakaoError{};
    return true;
  }
  *error = std::string("\"") + name + "\" is neither a text nor a flag";
  return false;
}

// An absent member keeps the default already in *out. Unlike in ReadError, an explicit null is
// refused, since it is a member but not a bool.
bool ReadFlag(const Json::Value& root, const char* name, bool* out, std::string* error) {
  if (!root.isMember(name)) return true;
  if (!root[name].isBool()) {
    *error = std::string("\"") + name + "\" is not a flag";
    return false;
  }
  *out = root[name].asBool();
  return true;
}

bool ReadText(const Json::Value& root, const char* name, std::string* out, std::string* error) {
  if (!root.isMember(name)) return true;
  if (!root[name].isString()) {
    *error = std::string("\"") + name + "\" is not a text";
    return false;
  }
  *out = root[name].asString();
  return true;
}

// A member kept as compact JSON, whatever its shape.
void ReadAnswer(const Json::Value& root, const char* name, std::optional<std::string>* out) {
  // A null member counts as missing, so the completion later gets no answer.
  if (!root.isMember(name) || root[name].isNull()) return;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  *out = Json::writeString(builder, root[name]);
}

// Holds the scripted package built on demand; loaded records that the attempt was made, not that
// it succeeded.
struct ScriptState {
  std::mutex mutex;
  bool loaded = false;
  std::unique_ptr<ScriptedKakao> kakao;
};

ScriptState& State() {
  static ScriptState state;
  return state;
}

// Set by SetKakaoPlatform and not owned here: whoever installs it keeps the object alive while it
// is in use.
KakaoPlatform* g_installed = nullptr;

bool ReadFile(const char* path, std::string* text) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  size_t got = 0;
  // Reading stops once the limit is passed, so a huge file costs at most 4096 bytes beyond it.
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text->size() <= kMaxScriptBytes) {
    text->append(chunk, got);
  }
  std::fclose(file);
  return text->size() <= kMaxScriptBytes;
}

}  // namespace

ScriptedKakao::ScriptedKakao(Script script, bool answersAtOnce)
    : m_script(std::move(script)), m_answersAtOnce(answersAtOnce) {
  // Started in the body, after the members Run touches are built. With answers at once it just
  // sleeps until the destructor.
  m_thread = std::thread([this] { Run(); });
}

ScriptedKakao::~ScriptedKakao() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Run leaves only when the queue is empty, so answers already queued are still given before
    // join returns; their completions must stay callable until then.
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

bool ScriptedKakao::ParseScript(const std::string& text, Script* script, bool* answersAtOnce, std::string* error) {
  zkwebtools::JsonReader reader;
  if (reader.parse(text) != 0 || !reader.GetValue().isObject()) {
    *error = "the script is not a JSON object";
    return false;
  }
  const Json::Value& root = reader.GetValue();
  // Filled aside and moved out at the end, so a refused script leaves *script and *answersAtOnce
  // as they were.
  Script out;
  bool atOnce = false;
  if (!ReadFlag(root, "hasAuth", &out.hasAuth, error) || !ReadFlag(root, "hasLocalUser", &out.hasLocalUser, error) ||
      !ReadFlag(root, "hasStoryView", &out.hasStoryView, error) ||
      !ReadFlag(root, "authenticated", &out.authenticated, error) || !ReadFlag(root, "atOnce", &atOnce, error) ||
      !ReadFlag(root, "logoutSuccess", &out.logoutSuccess, error) ||
      !ReadText(root, "accessToken", &out.accessToken, error) ||
      !ReadText(root, "refreshToken", &out.refreshToken, error) ||
      !ReadError(root, "loginError", &out.loginError, error) ||
      !ReadError(root, "logoutError", &out.logoutError, error) ||
      !ReadError(root, "friendsError", &out.friendsError, error) ||
      !ReadError(root, "linkError", &out.linkError, error) || !ReadError(root, "storyError", &out.storyError, error)) {
    return false;
  }
  if (root.isMember("storyCalls")) {
    // The type is checked before asInt reads the value. 0 is allowed and means the story
    // completion is not called; 17 is refused.
    if (!root["storyCalls"].isInt() || root["storyCalls"].asInt() < 0 || root["storyCalls"].asInt() > 16) {
      *error = "\"storyCalls\" is not a count from 0 to 16";
      return false;
    }
    out.storyCalls = root["storyCalls"].asInt();
  }
  ReadAnswer(root, "user", &out.user);
  ReadAnswer(root, "friends", &out.friends);
  *script = std::move(out);
  *answersAtOnce = atOnce;
  return true;
}

void ScriptedKakao::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
    // An empty queue after the wait means m_stop was set, since the predicate lets nothing else
    // through.
    if (m_tasks.empty()) return;
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    // The task locks m_mutex itself and would deadlock if the lock were still held.
    lock.unlock();
    task();
    lock.lock();
    // Counted down after the task has run, not when it leaves the queue, so WaitIdle also waits
    // for the answer in progress.
    --m_busy;
    if (m_busy == 0) m_idle.notify_all();
  }
}

// Callers must not hold m_mutex: in at-once mode the task runs right here and locks it.
void ScriptedKakao::Answer(std::function<void()> task) {
  if (m_answersAtOnce) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
    ++m_busy;
  }
  m_wake.notify_one();
}

// Must not be called from a completion on the worker: the running task is itself still counted in
// m_busy, so the wait would not end. In at-once mode m_busy stays 0 and this returns immediately.
void ScriptedKakao::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_idle.wait(lock, [this] { return m_busy == 0; });
}

void ScriptedKakao::Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(call);
}

std::vector<std::string> ScriptedKakao::Calls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::vector<ScriptedKakao::LinkMessage> ScriptedKakao::LinksSent() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_links;
}

std::vector<ScriptedKakao::StoryShown> ScriptedKakao::StoriesShown() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stories;
}

std::string ScriptedKakao::RedirectUrl() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_redirectUrl;
}

std::vector<std::string> ScriptedKakao::OpenedUrls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_openedUrls;
}

// Tasks read the script when they run, so an answer already queued sees the new one. The current
// tokens and m_created keep their values.
void ScriptedKakao::SetScript(const Script& script) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script = script;
}

void ScriptedKakao::createSharedAuth(const std::string&, const std::string&, const std::string& redirectUrl,
                                     const std::string& accessToken, const std::string& refreshToken) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back("createSharedAuth");
  m_created = m_script.hasAuth;
  m_redirectUrl = redirectUrl;
  // A script that starts signed in grants its own tokens; otherwise the caller's are kept.
  m_token = m_script.authenticated ? m_script.accessToken : accessToken;
  m_refresh = m_script.authenticated ? m_script.refreshToken : refreshToken;
}

bool ScriptedKakao::hasSharedAuth() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_created;
}

bool ScriptedKakao::isAuthenticated() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_created && m_script.authenticated;
}

std::string ScriptedKakao::accessToken() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_token;
}

std::string ScriptedKakao::refreshToken() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_refresh;
}

bool ScriptedKakao::handleOpenURL(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back("handleOpenURL");
  m_openedUrls.push_back(url);
  const size_t scheme = m_redirectUrl.find("://");
  return scheme != std::string::npos && url.compare(0, scheme + 3, m_redirectUrl, 0, scheme + 3) == 0;
}

void ScriptedKakao::setAuthenticationObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_observer = std::move(observer);
}

void ScriptedKakao::SetAuthenticated(bool authenticated) {
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.authenticated = authenticated;
    m_token = authenticated ? m_script.accessToken : std::string();
    m_refresh = authenticated ? m_script.refreshToken : std::string();
    // Copied under the lock and called after it, because an observer may call back into
    // accessToken or refreshToken, which lock m_mutex.
    observer = m_observer;
  }
  if (observer) observer();
}

void ScriptedKakao::login(std::function<void(KakaoMaybeError)> done) {
  Record("login");
  Answer([this, done = std::move(done)] {
    KakaoMaybeError error;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      error = m_script.loginError;
    }
    // The observer runs before done, so the completion already finds the new tokens in place.
    if (!error) SetAuthenticated(true);
    done(error);
  });
}

bool ScriptedKakao::hasLocalUser() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_script.hasLocalUser;
}

void ScriptedKakao::logout(std::function<void(bool, KakaoMaybeError)> done) {
  Record("logout");
  Answer([this, done = std::move(done)] {
    KakaoMaybeError error;
    bool success = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      error = m_script.logoutError;
      success = m_script.logoutSuccess;
    }
    // The tokens go only on success without an error; logoutSuccess false leaves the user signed
    // in.
    if (!error && success) SetAuthenticated(false);
    done(success, error);
  });
}

void ScriptedKakao::loadLocalUser(std::function<void(std::optional<std::string>)> done) {
  Record("loadLocalUser");
  Answer([this, done = std::move(done)] {
    std::optional<std::string> answer;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      answer = m_script.user;
    }
    done(answer);
  });
}

void ScriptedKakao::loadFriends(std::function<void(std::optional<std::string>, KakaoMaybeError)> done) {
  Record("loadFriends");
  Answer([this, done = std::move(done)] {
    std::optional<std::string> answer;
    KakaoMaybeError error;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      answer = m_script.friends;
      error = m_script.friendsError;
    }
    done(answer, error);
  });
}

void ScriptedKakao::sendLinkMessage(const std::string& receiverId, const std::string& message,
                                    std::function<void(bool, KakaoMaybeError)> done) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back("sendLinkMessage");
    m_links.push_back({receiverId, message});
  }
  // The message was recorded before this, so LinksSent holds it even when linkError makes the send
  // fail.
  Answer([this, done = std::move(done)] {
    KakaoMaybeError error;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      error = m_script.linkError;
    }
    done(!error, error);
  });
}

bool ScriptedKakao::hasStoryViewController() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_script.hasStoryView;
}

void ScriptedKakao::showStoryView(const CDynamicMemoryStream& image, const std::vector<KakaoMeta>& meta,
                                  std::function<void(bool, KakaoMaybeError)> done) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back("showStoryView");
    m_stories.push_back({static_cast<size_t>(image.size()), meta});
  }
  Answer([this, done = std::move(done)] {
    KakaoMaybeError error;
    int calls = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      error = m_script.storyError;
      calls = m_script.storyCalls;
    }
    // With storyCalls 3, done is called three times with the same values.
    for (int i = 0; i < calls; ++i) done(!error, error);
  });
}

KakaoPlatform* GetKakaoPlatform() {
  if (g_installed != nullptr) return g_installed;
  ScriptState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.loaded) {
    // Set before anything can fail, so a missing or unreadable script is tried only once; later
    // calls return the null pointer in state.kakao.
    state.loaded = true;
    const char* path = std::getenv(kKakaoScriptVariable);
    if (path == nullptr || *path == '\0') return nullptr;
    std::string text;
    if (!ReadFile(path, &text)) {
      std::fprintf(stderr, "Kakao script %s cannot be read\n", path);
      return nullptr;
    }
    ScriptedKakao::Script script;
    bool atOnce = false;
    std::string error;
    if (!ScriptedKakao::ParseScript(text, &script, &atOnce, &error)) {
      std::fprintf(stderr, "Kakao script %s: %s\n", path, error.c_str());
      return nullptr;
    }
    state.kakao = std::make_unique<ScriptedKakao>(std::move(script), atOnce);
  }
  return state.kakao.get();
}

void SetKakaoPlatform(KakaoPlatform* platform) { g_installed = platform; }

void ResetKakaoScriptForTests() {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Deleting the package joins its worker, and pointers to it from GetKakaoPlatform are dead
  // afterwards. With loaded cleared, the next call reads the variable again.
  State().kakao.reset();
  State().loaded = false;
}

}  // namespace sociallib
