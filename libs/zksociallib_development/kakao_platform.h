#pragma once

// The Kakao client package as the Kakao side sees it: the shared authentication object, the
// local-user object (local user, friends, link messages) and the story view. The package exists on
// phones only; on Linux a scripted package plays it in tests and, when KOVO_KAKAO_SCRIPT names a
// JSON script, in game runs. Without either there is no package and every call finds its objects
// missing. Answers come as JSON texts in the package's own dictionary shape; completions run on the
// package's thread (the scripted one: its own worker thread, or at once when asked).
//
// The script (every member optional):
//   {"authenticated": false, "accessToken": "...", "refreshToken": "...",
//    "hasAuth": true, "hasLocalUser": true, "hasStoryView": true, "atOnce": false,
//    "loginError": "text" | true, "logoutError": "text" | true, "logoutSuccess": true,
//    "user": {"status": 0, "user_id": "...", "nickname": "...", "profile_image_url": "..."},
//    "friends": {"app_friends_info": [...], "friends_info": [...]}, "friendsError": "text" | true,
//    "linkError": "text" | true, "storyError": "text" | true, "storyCalls": 1}
// An error given as true has no text description.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libs/zksociallib_development/dynamic_memory_stream.h"

namespace sociallib {

inline constexpr char kKakaoScriptVariable[] = "KOVO_KAKAO_SCRIPT";

// A package error; its localised description may be missing or not a text.
struct KakaoError {
  std::optional<std::string> localizedDescription;
};
using KakaoMaybeError = std::optional<KakaoError>;
using KakaoMeta = std::map<std::string, std::string>;

class KakaoPlatform {
 public:
  virtual ~KakaoPlatform() = default;

  // The shared authentication object.
  virtual void createSharedAuth(const std::string& clientId, const std::string& clientSecret,
                                const std::string& redirectUrl, const std::string& accessToken,
                                const std::string& refreshToken) = 0;
  virtual bool hasSharedAuth() = 0;
  virtual bool isAuthenticated() = 0;
  virtual std::string accessToken() = 0;
  virtual std::string refreshToken() = 0;
  // Whether the URL was the authentication object's own.
  virtual bool handleOpenURL(const std::string& url) = 0;
  virtual void login(std::function<void(KakaoMaybeError)> done) = 0;
  // Called, on the package's thread, on every change of the authentication; null removes it.
  virtual void setAuthenticationObserver(std::function<void()> observer) = 0;

  // The local-user object.
  virtual bool hasLocalUser() = 0;
  virtual void logout(std::function<void(bool, KakaoMaybeError)> done) = 0;
  // The answer is a JSON text, missing when the package gives nothing.
  virtual void loadLocalUser(std::function<void(std::optional<std::string>)> done) = 0;
  virtual void loadFriends(std::function<void(std::optional<std::string>, KakaoMaybeError)> done) = 0;
  virtual void sendLinkMessage(const std::string& receiverId, const std::string& message,
                               std::function<void(bool, KakaoMaybeError)> done) = 0;

  // The story view; its completion may be called more than once.
  virtual bool hasStoryViewController() = 0;
  virtual void showStoryView(const CDynamicMemoryStream& image, const std::vector<KakaoMeta>& meta,
                             std::function<void(bool, KakaoMaybeError)> done) = 0;
};

// A scripted Kakao package. Thread-safe; answers on its own thread unless set to answer at once.
class ScriptedKakao : public KakaoPlatform {
 public:
  struct Script {
    bool hasAuth = true, hasLocalUser = true, hasStoryView = true;
    bool authenticated = false;
    std::string accessToken, refreshToken;  // what a sign-in grants
    KakaoMaybeError loginError, logoutError, friendsError, linkError, storyError;
    bool logoutSuccess = true;
    std::optional<std::string> user;     // the local-user answer, JSON
    std::optional<std::string> friends;  // the friends answer, JSON
    int storyCalls = 1;                  // how often the story completion is called
  };
  struct LinkMessage {
    std::string receiverId, message;
  };
  struct StoryShown {
    size_t imageBytes = 0;
    std::vector<KakaoMeta> meta;
  };

  explicit ScriptedKakao(Script script, bool answersAtOnce = false);
  ~ScriptedKakao() override;

  // The script from its JSON text; false with the reason when it cannot be read.
  static bool ParseScript(const std::string& text, Script* script, bool* answersAtOnce, std::string* error);

  // Blocks until every answer started so far has been given.
  void WaitIdle();
  // What the package was asked, by name, in order.
  std::vector<std::string> Calls();
  std::vector<LinkMessage> LinksSent();
  std::vector<StoryShown> StoriesShown();
  std::string RedirectUrl();
  std::vector<std::string> OpenedUrls();
  void SetScript(const Script& script);

  void createSharedAuth(const std::string& clientId, const std::string& clientSecret,
                        const std::string& redirectUrl, const std::string& accessToken,
                        const std::string& refreshToken) override;
  bool hasSharedAuth() override;
  bool isAuthenticated() override;
  std::string accessToken() override;
  std::string refreshToken() override;
  bool handleOpenURL(const std::string& url) override;
  void login(std::function<void(KakaoMaybeError)> done) override;
  void setAuthenticationObserver(std::function<void()> observer) override;
  bool hasLocalUser() override;
  void logout(std::function<void(bool, KakaoMaybeError)> done) override;
  void loadLocalUser(std::function<void(std::optional<std::string>)> done) override;
  void loadFriends(std::function<void(std::optional<std::string>, KakaoMaybeError)> done) override;
  void sendLinkMessage(const std::string& receiverId, const std::string& message,
                       std::function<void(bool, KakaoMaybeError)> done) override;
  bool hasStoryViewController() override;
  void showStoryView(const CDynamicMemoryStream& image, const std::vector<KakaoMeta>& meta,
                     std::function<void(bool, KakaoMaybeError)> done) override;

 private:
  void Record(const std::string& call);
  void Answer(std::function<void()> task);
  void Run();
  void SetAuthenticated(bool authenticated);

  std::mutex m_mutex;
  std::condition_variable m_wake, m_idle;
  Script m_script;
  bool m_answersAtOnce;
  std::string m_redirectUrl, m_token, m_refresh;
  bool m_created = false;
  std::function<void()> m_observer;
  std::vector<std::string> m_calls, m_openedUrls;
  std::vector<LinkMessage> m_links;
  std::vector<StoryShown> m_stories;
  std::deque<std::function<void()>> m_tasks;
  size_t m_busy = 0;
  bool m_stop = false;
  std::thread m_thread;
};

// The package the Kakao side uses: the installed one, else the one of the script the variable
// names (read once; a script that cannot be read leaves none, with a line on the error output),
// else none (null).
KakaoPlatform* GetKakaoPlatform();
void SetKakaoPlatform(KakaoPlatform* platform);
void ResetKakaoScriptForTests();

}  // namespace sociallib
