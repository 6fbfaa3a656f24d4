#pragma once

// A web page over the game: the operations the promotion pages use (load a request or a file,
// the should-start decision, finished, failed, scripts, stop, layout). Main thread only.
//
// This platform has no embedded view: no HTML engine draws into the game's surface, and the
// pages' links back to the game need every navigation, which only an embedded view sees. The
// platform's view therefore fails each load at once (domain "kovo", code -1) after its decision,
// and each page runs its failure path; tests use a scriptable view.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kovo::host {

enum class WebNavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

struct WebRequest {
  std::string url;
  bool post = false;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int timeoutSeconds = 15;
};

class WebView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool ShouldStartLoad(WebView& view, const WebRequest& request, WebNavigationType type) = 0;
  virtual void DidStartLoad(WebView&) {}
  virtual void DidFinishLoad(WebView& view) = 0;
  virtual void DidFailLoad(WebView& view, const std::string& domain, int code, const std::string& description) = 0;
};

// Where the view lies, in points, and how it is drawn.
struct WebViewLayout {
  float x = 0, y = 0, width = 0, height = 0;
  bool opaque = false;
  bool bounces = false;
  bool scrolls = true;
  bool inlineMedia = false;
};

class WebView {
 public:
  virtual ~WebView() = default;
  void SetDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }
  WebViewDelegate* GetDelegate() const { return m_delegate; }

  // Asks the delegate's decision (type Other) and loads when it answers yes.
  virtual void LoadRequest(const WebRequest& request) = 0;
  virtual void LoadFileUrl(const std::string& path) = 0;
  virtual void StopLoading() = 0;
  // The script's answer; empty when the view runs no scripts.
  virtual std::string EvaluateScript(const std::string& script) = 0;
  virtual bool CanGoBack() const { return false; }
  virtual bool CanGoForward() const { return false; }
  virtual void GoBack() {}
  virtual void GoForward() {}
  virtual void Reload() {}
  // Whether the view draws pages over the game and sees their navigations.
  virtual bool IsEmbedded() const { return true; }

  void SetLayout(const WebViewLayout& layout) { m_layout = layout; }
  const WebViewLayout& GetLayout() const { return m_layout; }

 protected:
  WebViewDelegate* m_delegate = nullptr;
  WebViewLayout m_layout;
};

inline constexpr char kWebViewErrorDomain[] = "kovo";

// The platform's view (see above).
std::unique_ptr<WebView> CreatePlatformWebView();

}  // namespace kovo::host
