#pragma once

// The welcome screen: a page of the promotion server over the game, trusted only when it carries
// the validation value of the fresh token its link sent and the link key. Pages can be downloaded
// ahead by id into a cache with their entity tags and shown later from it; a cached page reports
// its quitting and the links followed to the campaign manager.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "promo/promo_frame.h"
#include "host/web_view.h"

namespace promo {

class WelcomeScreen : public kovo::host::WebViewDelegate {
 public:
  static constexpr int64_t kLoadTimeoutMs = 15000;
  static WelcomeScreen& sharedWelcomeScreen();

  void setView(const std::string& gameVersion) { m_gameVersion = gameVersion; }
  void setLangIndex(int languageIndex) { m_languageIndex = languageIndex; }
  void setIsPAU(bool isPAU) { m_isPAU = isPAU; }

  void showOnView(int languageIndex, const std::string& gameVersion, const std::string& id = std::string());
  void showLocalOnView(int languageIndex, const std::string& gameVersion, const std::string& id);
  void showLocalWSWithID(const std::string& id) { showLocalOnView(m_languageIndex, m_gameVersion, id); }
  // Ids of letters, digits, '_' and '-' (1 to 64 characters) separated by ","; others are refused.
  void downloadWSWithIdArrayString(const std::string& ids, int languageIndex, const std::string& gameVersion);
  bool isWSReadyForId(const std::string& id, int languageIndex) const;
  void deleteWSForId(const std::string& id);
  // Empty for an id that cannot name a file.
  std::string getFilePathForWSWithId(const std::string& id, int languageIndex) const;
  std::string getETagFilePathForWSWithId(const std::string& id, int languageIndex) const;
  void quitWelcomeScreen();
  // Lays the page out for the status-bar orientation; only while a welcome screen is open.
  void orientationChanged();
  float GetContainerRotation() const { return m_containerRotation; }

  bool isInWelcomeScreen() const { return m_isInWelcomeScreen; }
  bool isOnScreen() const { return m_isOnScreen; }
  bool IsDownloading() const { return m_isDownloadingWelcomeScreens; }
  kovo::host::WebView* GetWebView() const { return m_webView.get(); }

  static bool IsValidId(const std::string& id);
  static std::string MakeToken();
  static std::string ValidationValue(const std::string& token);
  // The value after "CntntVldtnIdntfr" in a page: empty when missing.
  static std::string ReceivedValidationValue(const std::string& page);

  // The load timer; run by the frame step.
  void Update();

  bool ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                       kovo::host::WebNavigationType type) override;
  void DidFinishLoad(kovo::host::WebView& view) override;
  void DidFailLoad(kovo::host::WebView& view, const std::string& domain, int code,
                   const std::string& description) override;

 private:
  struct Download {
    std::string id;
    std::string token;
    std::string etag;
    int connection = 0;
    bool open = true;
  };

  WelcomeScreen() = default;
  bool BuildLink(const std::string& id, const std::string& token, std::string* link) const;
  void Report(const std::string& action) const;
  void OnDownloadAnswer(size_t index, const struct PromoResponse& response);
  void EndDownloadEntry(size_t index);

  std::unique_ptr<kovo::host::WebView> m_webView;
  std::unique_ptr<kovo::host::WebView> m_retiredView;
  int m_languageIndex = 0;
  std::string m_gameVersion = "1.0.2a";
  std::string m_welcomeScreenID;
  std::string m_token;
  bool m_isInWelcomeScreen = false;
  bool m_isOnScreen = false;
  bool m_isDownloadingWelcomeScreens = false;
  bool m_isLocalWS = false;
  bool m_isPAU = false;
  int m_remainingWSToDownload = 0;
  int m_downloadLanguage = 0;
  std::vector<Download> m_downloads;
  PageTimer m_timer;
  float m_containerRotation = 0;
};

}  // namespace promo
