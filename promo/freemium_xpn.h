#pragma once

// The maker's cross-promotion page laid over the game, and the promotion redirects of seven kinds
// whose answer is the final URL to open. The page talks back through its links: store links and
// "play:" leave for the system, "exit:" closes the page.
#include <memory>
#include <string>

#include "promo/promo_frame.h"
#include "host/web_view.h"

namespace promo {

class FreemiumXPN : public kovo::host::WebViewDelegate {
 public:
  using StateCallback = void (*)(int state);
  static constexpr int64_t kPageTimeoutMs = 15000;

  static FreemiumXPN& sharedFreemiumXPN();

  // Opens the page; ignored while it is up and when no link can be made (no link key).
  void showOnView(int languageIndex, const std::string& gameVersion);
  void quitXPNFreemium();
  void setFreemiumXPNStateCallback(StateCallback callback) { m_stateCallback = callback; }
  void reloadXPNWebview();
  void orientationChanged();
  bool isInFreemiumXPN() const { return m_isInFreemiumXPN; }
  // The page link; false without a link key.
  bool getFreemiumXPNLink(std::string* link) const;
  void openRedirectLinkWithType(int kind, int languageIndex, const std::string& gameVersion,
                                const std::string& ctgSource = std::string());

  // The page timer; run by the frame step.
  void Update();
  kovo::host::WebView* GetWebView() const { return m_webView.get(); }
  float GetContainerRotation() const { return m_containerRotation; }

  bool ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                       kovo::host::WebNavigationType type) override;
  void DidFinishLoad(kovo::host::WebView& view) override;
  void DidFailLoad(kovo::host::WebView& view, const std::string& domain, int code,
                   const std::string& description) override;

 private:
  FreemiumXPN() = default;
  bool IsStoreLink(const std::string& url) const;

  std::unique_ptr<kovo::host::WebView> m_webView;
  // A view closed from inside its own callback lives until the next frame.
  std::unique_ptr<kovo::host::WebView> m_retiredView;
  bool m_isInFreemiumXPN = false;
  int m_languageIndex = 0;
  std::string m_gameVersion;
  std::string m_urlAddressXPNFreemium;
  PageTimer m_timer;
  StateCallback m_stateCallback = nullptr;
  int m_redirectConnection = 0;
  float m_containerRotation = 0;
};

}  // namespace promo
