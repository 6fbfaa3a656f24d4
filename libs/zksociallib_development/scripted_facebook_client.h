#pragma once

// A Facebook client that plays what a test scripts: session states for each opening, answers and
// errors for each Graph path, permission prompts and dialog results, in any order. Every answer
// comes on a later turn of the main queue; an answer marked held waits until ReleaseHeld. Each
// call is logged as one text ("GET me/permissions", "FQL <query>", "OPEN-READ email,user_birthday
// show", ...), parameters as "key=value" joined with "&".

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libs/zksociallib_development/facebook_client.h"

namespace sociallib {

class ScriptedFacebookClient : public FacebookClient {
 public:
  struct GraphAnswer {
    bool hasAnswer = false;
    Json::Value answer;
    FacebookErrorOpt error;
    bool hold = false;
  };
  struct DialogAnswer {
    bool completed = true;
    std::string url;
    FacebookErrorOpt error;
  };
  struct StateChange {
    FacebookSessionState state;
    FacebookErrorOpt error;
  };

  // An answer parsed from JSON text.
  static GraphAnswer FromJson(const std::string& text, bool hold = false);
  static GraphAnswer Error(const std::string& description);

  // Script.
  bool hasSession = false;
  bool open = false;
  std::string token;
  std::string appId = "4242";
  bool shareDialog = false;
  std::string redirect = "fbconnect://success";
  // Answers by "METHOD path" (FQL under "FQL"), taken in order; an empty queue answers nothing.
  std::map<std::string, std::deque<GraphAnswer>> answers;
  // The states each opening reports, in order of the openings.
  std::deque<std::vector<StateChange>> openings;
  // The answers of permission prompts, in order; a missing one grants.
  std::deque<FacebookErrorOpt> prompts;
  // Called after a granted prompt, for the test to change what "me/permissions" answers.
  std::function<void()> onGranted;
  std::deque<DialogAnswer> dialogs;

  // What happened.
  std::vector<std::string> log;
  std::vector<FacebookParams> sentParams;  // per Graph, FQL or dialog call, in log order

  size_t ReleaseHeld();

  bool HasActiveSession() override { return hasSession; }
  void OpenWithReadPermissions(const std::vector<std::string>& permissions, bool showSignIn,
                               StateHandler handler) override;
  void OpenWithPermissions(const std::vector<std::string>& permissions, StateHandler handler) override;
  void RequestNewReadPermissions(const std::vector<std::string>& permissions, PermissionHandler handler) override;
  void RequestNewPublishPermissions(const std::vector<std::string>& permissions, PermissionHandler handler) override;
  void Close() override;
  void CloseAndClearToken() override;
  bool HandleOpenUrl(const std::string& url) override;
  void HandleDidBecomeActive() override { log.push_back("BECAME-ACTIVE"); }
  bool IsOpen() override { return hasSession && open; }
  std::string Token() override { return hasSession ? token : std::string(); }
  std::string AppId() override { return appId; }
  void Graph(const std::string& path, const FacebookParams& params, const std::string& method,
             GraphHandler handler) override;
  void Fql(const std::optional<std::string>& query, GraphHandler handler) override;
  void FeedDialog(const FacebookParams& params, DialogHandler handler) override;
  void RequestsDialog(const std::string& message, const FacebookParams& params, DialogHandler handler) override;
  bool CanPresentShareDialog() override { return shareDialog; }
  std::string DialogRedirect() override { return redirect; }
  void ActivateApp() override { log.push_back("ACTIVATE-APP"); }

  static std::string Joined(const FacebookParams& params);

 private:
  void Open(const std::string& what, StateHandler handler);
  void Answer(const std::string& key, GraphHandler handler);
  void Prompt(const std::string& what, PermissionHandler handler);
  void Dialog(const std::string& what, DialogHandler handler);

  StateHandler m_stateHandler;
  std::vector<std::function<void()>> m_held;
};

}  // namespace sociallib
