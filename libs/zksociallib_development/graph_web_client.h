#pragma once

// The running game's Facebook client: the Graph web API over the HTTP task layer, sign-in and the
// feed and requests dialogs through a sign-in view. The session (token, expiry, granted
// permissions) is kept only in the protected item store under "FacebookSession" and reopened from
// there. A sign-in carries a random state that its answer must repeat. The token travels as
// "access_token" and is never logged.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/facebook_client.h"
#include "libs/zkwebtools/zkwebtools.h"
#include "host/sign_in_view.h"

namespace sociallib {

struct GraphWebSettings {
  std::string graphHost = "https://graph.facebook.com";  // scheme and host, with a port when needed
  std::string dialogHost = "https://www.facebook.com";
  std::string appId;
  // Where the sign-in and the dialogs end; the sign-in view stops there.
  std::string redirect = "https://www.facebook.com/connect/login_success.html";
  std::string caBundlePath;  // empty: the system's trusted certificates
  uint32_t maxBodyBytes = 8u << 20;
  int32_t timeoutSeconds = 30;
};

class GraphWebClient : public FacebookClient {
 public:
  static constexpr char kSessionItem[] = "FacebookSession";

  // The view is not owned.
  GraphWebClient(GraphWebSettings settings, kovo::host::SignInView& view);
  ~GraphWebClient() override;

  bool HasActiveSession() override { return m_hasSession; }
  void OpenWithReadPermissions(const std::vector<std::string>& permissions, bool showSignIn,
                               StateHandler handler) override;
  void OpenWithPermissions(const std::vector<std::string>& permissions, StateHandler handler) override;
  void RequestNewReadPermissions(const std::vector<std::string>& permissions, PermissionHandler handler) override;
  void RequestNewPublishPermissions(const std::vector<std::string>& permissions, PermissionHandler handler) override;
  void Close() override;
  void CloseAndClearToken() override;
  bool HandleOpenUrl(const std::string& url) override;
  void HandleDidBecomeActive() override {}
  bool IsOpen() override { return m_hasSession && m_open; }
  std::string Token() override { return IsOpen() ? m_token : std::string(); }
  std::string AppId() override { return m_settings.appId; }
  void Graph(const std::string& path, const FacebookParams& params, const std::string& method,
             GraphHandler handler) override;
  void Fql(const std::optional<std::string>& query, GraphHandler handler) override;
  void FeedDialog(const FacebookParams& params, DialogHandler handler) override;
  void RequestsDialog(const std::string& message, const FacebookParams& params, DialogHandler handler) override;
  bool CanPresentShareDialog() override { return false; }
  std::string DialogRedirect() override { return m_settings.redirect; }
  void ActivateApp() override;

  // Runs on the main queue while transfers are under way; answers each finished one.
  void Poll();
  size_t RunningTransfers() const { return m_transfers.size(); }

  // The parsed answer of a Graph body, or an error from its status and error object.
  static void ReadAnswer(int32_t status, const std::string& body, Json::Value& answer, bool& hasAnswer,
                         FacebookErrorOpt& error);
  // A query text: key=value pairs percent-encoded and joined with "&".
  static std::string Query(const FacebookParams& params);
  // A multipart/form-data body of the parameters with the boundary.
  static std::string Multipart(const FacebookParams& params, const std::string& boundary);

 private:
  struct Transfer;
  using SignInDone = std::function<void(const FacebookErrorOpt&)>;

  void Open(const std::vector<std::string>& permissions, bool showSignIn, StateHandler handler);
  void SignIn(const std::vector<std::string>& permissions, bool publish, SignInDone done);
  void Report(FacebookSessionState state, const FacebookErrorOpt& error);
  bool LoadSession();
  void StoreSession();
  void SchedulePoll();

  GraphWebSettings m_settings;
  kovo::host::SignInView& m_view;
  zkwebtools::ZkWebTools m_web;
  bool m_webReady = false;
  bool m_hasSession = false;
  bool m_open = false;
  std::string m_token;
  int64_t m_expiresAt = 0;  // seconds since 1970; 0: no expiry known
  std::vector<std::string> m_permissions;
  StateHandler m_stateHandler;
  std::list<std::unique_ptr<Transfer>> m_transfers;
  bool m_pollQueued = false;
  std::shared_ptr<bool> m_alive;
};

}  // namespace sociallib
