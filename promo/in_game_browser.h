#pragma once

// A small browser over the game: customer care, the page of banned players, news, the forum and
// any link the game gives. It also asks the promotion server how many news items are unread and
// reports the last one read, kept per country and language in the caches folder.
#include <memory>
#include <string>
#include <vector>

#include "promo/links.h"
#include "promo/promo_frame.h"
#include "host/plain_view.h"
#include "host/web_view.h"

namespace promo {

class InGameBrowser : public kovo::host::WebViewDelegate {
 public:
  using UnreadNewsChangedCallback = void (*)(int unread);
  static constexpr int64_t kPageTimeoutMs = 30000;

  static InGameBrowser& sharedInGameBrowser();

  void showCustomerCare();
  void showNews();
  void showCustomerCareWithBANType(int banType);
  void show();
  void showForum();
  // A plain GET of the link. Without an embedded view the link opens in the system browser.
  void openCustomLink(const std::string& link);
  void quitIGB();
  void reload();
  void goBack();
  void goForward();
  void checkNavigationStatus();
  void orientationChanged();

  void refreshUnreadNewsNumber();
  void refreshUnreadNewsNumberInternal();
  int getLastNewsIndex() const;
  void saveLastNewsIndex(int64_t index) const;
  std::string LastNewsIndexFile() const;
  // The field ("unread" or "current-id") of a news answer whose "success" is true: an integer of 0
  // or more within 32 bits; false (logged) otherwise.
  static bool ParseNewsAnswer(const std::string& data, const char* field, int64_t* value);

  // The POST body "data=...&enc=2" of the category pages; false without a link key.
  bool getIGBLink(std::string* body) const;
  bool getForumLink(std::string* link) const;

  void setUnreadNewsChangedCallback(UnreadNewsChangedCallback callback) { m_unreadNewsChangedCallback = callback; }
  int GetUnreadNewsNumber() const { return m_unreadNewsNumber; }
  bool isInIGBrowser() const { return m_isInIGBrowser; }
  bool IsNewsCheckRunning() const { return m_checkConnection != 0; }
  bool IsNewsReportRunning() const { return m_saveConnection != 0; }
  bool IsBackEnabled() const { return m_backEnabled; }
  bool IsForwardEnabled() const { return m_forwardEnabled; }
  kovo::host::WebView* GetWebView() const { return m_webView.get(); }

  // The toolbar's items, left to right: back, a fixed space of 40 points, forward, a flexible
  // space, then reload, or the loading indicator while a page loads.
  enum class ToolbarItem { kBack, kFixedSpace, kForward, kFlexibleSpace, kReload, kLoading };
  static constexpr float kToolbarHeight = 44.0f;
  std::vector<ToolbarItem> GetToolbarItems() const;
  // The plain views laid over the game while the browser is open: the container (rotated for the
  // status-bar orientation), and within it the navigation bar with its close item and the toolbar.
  const kovo::host::PlainView& GetContainer() const { return m_container; }
  const kovo::host::PlainView& GetNavigationBar() const { return m_navigationBar; }
  const kovo::host::PlainView& GetToolbar() const { return m_toolbar; }

  // Properties the game sets.
  std::string gameVersion = "1.0.2a";
  BrowserAccounts accounts;
  std::string category;
  std::string baseLink;
  int languageIndex = 0;

  // The page timer; run by the frame step.
  void Update();

  bool ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                       kovo::host::WebNavigationType type) override;
  void DidStartLoad(kovo::host::WebView& view) override;
  void DidFinishLoad(kovo::host::WebView& view) override;
  void DidFailLoad(kovo::host::WebView& view, const std::string& domain, int code,
                   const std::string& description) override;

 private:
  InGameBrowser() = default;
  void Open(const kovo::host::WebRequest& request);
  // Where a POST page for the system browser is written (the caches folder), and the hand-over:
  // false when the form could not be written or opened.
  std::string PostFormFile() const;
  bool OpenPostInSystemBrowser(const kovo::host::WebRequest& request) const;
  void StartNewsRequest(bool save);

  std::unique_ptr<kovo::host::WebView> m_webView;
  std::unique_ptr<kovo::host::WebView> m_retiredView;
  bool m_isInIGBrowser = false;
  int m_banType = -1;
  int m_unreadNewsNumber = -1;
  int64_t m_lastUnreadNewsIndex = -1;
  int m_checkConnection = 0;
  int m_saveConnection = 0;
  bool m_backEnabled = false;
  bool m_forwardEnabled = false;
  bool m_loading = false;
  kovo::host::PlainView m_container;
  kovo::host::PlainView m_navigationBar;
  kovo::host::PlainView m_toolbar;
  PageTimer m_timer;
  UnreadNewsChangedCallback m_unreadNewsChangedCallback = nullptr;
};

}  // namespace promo
