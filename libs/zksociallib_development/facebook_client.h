#pragma once

// The Facebook client: the active session (sign-in, permissions, token), Graph and FQL requests,
// the feed and requests web dialogs and the classification of its errors. The Facebook platform
// side talks only to this interface; the running game uses the web client over the Graph API,
// tests a scripted one. Every handler is called on the main thread, later than the call.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

namespace sociallib {

enum class FacebookSessionState { kCreated, kOpening, kOpen, kOpenTokenExtended, kClosedLoginFailed, kClosed };

// An error of the client, already classified.
struct FacebookError {
  std::string description;  // the error's own text
  std::string errorMsg;     // the service's "error_msg", when it sent one
  std::string userMessage;  // the text for the user, when there is one
  bool tellUser = false;    // the user should be shown userMessage
  bool cancelled = false;   // the user cancelled
};
using FacebookErrorOpt = std::optional<FacebookError>;

// One parameter of a Graph request: a text, or file bytes uploaded as a multipart part.
struct FacebookParam {
  FacebookParam(std::string key, std::string value, bool isFile = false, std::string contentType = std::string())
      : key(std::move(key)), value(std::move(value)), isFile(isFile), contentType(std::move(contentType)) {}
  std::string key;
  std::string value;
  bool isFile = false;
  std::string contentType;  // of a file part
};
using FacebookParams = std::vector<FacebookParam>;

class FacebookClient {
 public:
  // Called on every state change of a session opened with that handler, also after it opened.
  using StateHandler = std::function<void(FacebookSessionState, const FacebookErrorOpt&)>;
  using PermissionHandler = std::function<void(const FacebookErrorOpt&)>;
  // The parsed JSON answer (null when there is none) and the error.
  using GraphHandler = std::function<void(const Json::Value* answer, const FacebookErrorOpt&)>;
  // Whether the dialog completed, its result URL and the error.
  using DialogHandler = std::function<void(bool completed, const std::string& url, const FacebookErrorOpt&)>;

  virtual ~FacebookClient() = default;

  // The active session.
  virtual bool HasActiveSession() = 0;
  virtual void OpenWithReadPermissions(const std::vector<std::string>& permissions, bool showSignIn,
                                       StateHandler handler) = 0;
  // The combined list of read and publish permissions, always with the sign-in page.
  virtual void OpenWithPermissions(const std::vector<std::string>& permissions, StateHandler handler) = 0;
  virtual void RequestNewReadPermissions(const std::vector<std::string>& permissions, PermissionHandler handler) = 0;
  // Publish permissions with the audience "friends".
  virtual void RequestNewPublishPermissions(const std::vector<std::string>& permissions,
                                            PermissionHandler handler) = 0;
  virtual void Close() = 0;
  virtual void CloseAndClearToken() = 0;
  virtual bool HandleOpenUrl(const std::string& url) = 0;
  virtual void HandleDidBecomeActive() = 0;
  virtual bool IsOpen() = 0;
  // The session's token; empty without session or token.
  virtual std::string Token() = 0;
  virtual std::string AppId() = 0;

  // method: "GET", "POST" or "DELETE".
  virtual void Graph(const std::string& path, const FacebookParams& params, const std::string& method,
                     GraphHandler handler) = 0;
  // An FQL query; an absent query sends the request without any parameter.
  virtual void Fql(const std::optional<std::string>& query, GraphHandler handler) = 0;
  virtual void FeedDialog(const FacebookParams& params, DialogHandler handler) = 0;
  virtual void RequestsDialog(const std::string& message, const FacebookParams& params, DialogHandler handler) = 0;
  virtual bool CanPresentShareDialog() = 0;
  // The address a dialog's result URL starts with: scheme, host and path.
  virtual std::string DialogRedirect() = 0;
  // Tells the service that the application is active; failures are ignored.
  virtual void ActivateApp() = 0;
};

}  // namespace sociallib
