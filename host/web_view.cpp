/*
 * Ends every load inside the call that asked for it: the delegate decides first, and only its yes
 * is followed by a log line and DidFailLoad. DidStartLoad and DidFinishLoad are not called.
 */
#include "host/web_view.h"

#include "host/host_log.h"

namespace kovo::host {
namespace {

class UnavailableWebView : public WebView {
 public:
  void LoadRequest(const WebRequest& request) override { Fail(request); }
  void LoadFileUrl(const std::string& path) override {
    WebRequest request;
    request.url = "file://" + path;
    Fail(request);
  }
  void StopLoading() override {}
  std::string EvaluateScript(const std::string&) override { return std::string(); }
  bool IsEmbedded() const override { return false; }

 private:
  void Fail(const WebRequest& request) {
    // With no delegate the load ends silently, without even the log line.
    if (m_delegate == nullptr) return;
    if (!m_delegate->ShouldStartLoad(*this, request, WebNavigationType::Other)) return;
    LogLine("web view: this platform has no embedded view, the page fails");
    m_delegate->DidFailLoad(*this, kWebViewErrorDomain, -1, "no embedded web view on this platform");
  }
};

}  // namespace

std::unique_ptr<WebView> CreatePlatformWebView() { return std::make_unique<UnavailableWebView>(); }

}  // namespace kovo::host
