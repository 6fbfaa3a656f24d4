#pragma once

// The in-house interstitial: a full-screen page of the promotion server over the game in four
// kinds (interstitial ad, videos wall, direct video, cinema), laid out in landscape over the
// portrait screen and talking back through command links. One shared instance; main thread.
#include <memory>
#include <string>

#include "host/plain_view.h"
#include "host/web_view.h"

namespace promo {

// Receiver of the interstitial's reports; each operation is optional.
class VexmoorInterstitialDelegate {
 public:
  virtual ~VexmoorInterstitialDelegate() = default;
  virtual void VexmoorInterstitialDidFinishLoading(int) {}
  virtual void VexmoorInterstitialDidFailToLoad(int) {}
  virtual void VexmoorInterstitialEnded(int, bool) {}
};

class VexmoorInterstitial : public kovo::host::WebViewDelegate {
 public:
  static VexmoorInterstitial& sharedVexmoorInterstitial();

  void showOnView(int languageIndex, const std::string& gameCode, const std::string& gameVersion, int type);
  void quitInterstitial(bool shouldCheckReward);
  void orientationChanged();
  // Application state: the page's scripts while an interstitial is open.
  void appEnterBackgroundActive();
  void appEnterForegroundActive();
  void appEnterBackground();
  void appEnterForeground();
  void getInterstitialLink();

  VexmoorInterstitialDelegate* delegate() const { return m_delegate; }
  void setDelegate(VexmoorInterstitialDelegate* delegate) { m_delegate = delegate; }

  // The main screen's size in points, portrait (read once at creation from the host).
  void SetScreenSize(float width, float height) {
    m_screenWidth = width;
    m_screenHeight = height;
  }
  bool isInInterstitial() const { return m_isInInterstitial; }
  bool isOnScreen() const { return m_isOnScreen; }
  int type() const { return m_type; }
  const std::string& link() const { return m_urlAddressInterstitial; }
  const kovo::host::PlainView& container() const { return m_container; }
  kovo::host::WebView* webView() const { return m_webView.get(); }

  bool ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                       kovo::host::WebNavigationType type) override;
  void DidFinishLoad(kovo::host::WebView& view) override;
  void DidFailLoad(kovo::host::WebView& view, const std::string& domain, int code,
                   const std::string& description) override;

 private:
  VexmoorInterstitial();
  void RunScript(const char* script);

  kovo::host::PlainView m_container;
  std::unique_ptr<kovo::host::WebView> m_webView;
  float m_screenWidth = 0;
  float m_screenHeight = 0;
  int m_languageIndex = 0;
  int m_type = 0;
  std::string m_gameVersion;
  std::string m_gameCode;
  std::string m_urlAddressInterstitial;
  bool m_isInInterstitial = false;
  bool m_isOnScreen = false;
  VexmoorInterstitialDelegate* m_delegate = nullptr;
};

// The page's "goto:" text as the game command handler may get it: valid UTF-8 of at most 256
// bytes without control characters.
bool IsPassableGameCommand(const std::string& command);
// Hands a page's "goto:" text to the game command handler when it is passable; logs a refusal.
void PassGameCommand(const std::string& command);
// True when the address begins with one of the store's web prefixes (a setting).
bool IsStoreLink(const std::string& url);

}  // namespace promo
