/*
 * Runs page loads for tests. A request first passes the delegate's ShouldStartLoad; Fetch then
 * drops a running connection, records the request and starts a new one, whose callback stores the
 * body and reports the finish or the failure. A file URL takes the same gate but is read at once,
 * so its outcome is reported before the call returns. The stored page text is what EvaluateScript
 * searches when no answer was set for a script.
 */
#include "promo/scripted_web_view.h"

#include <fstream>
#include <sstream>

#include "promo/promo_connection.h"

namespace promo {

// The fetch callback captures this, so a running connection is cancelled before the view goes.
ScriptedWebView::~ScriptedWebView() { StopLoading(); }

void ScriptedWebView::LoadRequest(const kovo::host::WebRequest& request) {
  if (m_delegate != nullptr && !m_delegate->ShouldStartLoad(*this, request, kovo::host::WebNavigationType::Other)) {
    return;
  }
  Fetch(request);
}

void ScriptedWebView::Reload() {
  if (m_loads.empty()) return;
  const kovo::host::WebRequest request = m_loads.back();
  if (m_delegate != nullptr && !m_delegate->ShouldStartLoad(*this, request, kovo::host::WebNavigationType::Reload)) {
    return;
  }
  Fetch(request);
}

bool ScriptedWebView::RaiseNavigation(const std::string& url, kovo::host::WebNavigationType type) {
  kovo::host::WebRequest request;
  request.url = url;
  if (m_delegate != nullptr && !m_delegate->ShouldStartLoad(*this, request, type)) return false;
  Fetch(request);
  return true;
}

void ScriptedWebView::Fetch(const kovo::host::WebRequest& request) {
  StopLoading();
  m_loads.push_back(request);
  if (m_delegate != nullptr) m_delegate->DidStartLoad(*this);
  PromoRequest fetch;
  fetch.url = request.url;
  fetch.post = request.post;
  fetch.body = request.body;
  fetch.headers = request.headers;
  fetch.timeoutSeconds = request.timeoutSeconds;
  fetch.maxBytes = kMaxPageBytes;
  m_connection = PromoConnection::Start(fetch, [this](const PromoResponse& response) {
    // Cleared before the delegate is told, so a delegate that starts another load from its
    // callback does not cancel a connection that has already ended.
    m_connection = 0;
    if (m_delegate == nullptr) return;
    if (response.failed) {
      m_delegate->DidFailLoad(*this, "NSURLErrorDomain", -1001, "the page could not be loaded");
      return;
    }
    m_page = response.data;
    m_delegate->DidFinishLoad(*this);
  });
}

void ScriptedWebView::LoadFileUrl(const std::string& path) {
  kovo::host::WebRequest request;
  request.url = "file://" + path;
  if (m_delegate != nullptr && !m_delegate->ShouldStartLoad(*this, request, kovo::host::WebNavigationType::Other)) {
    return;
  }
  m_loads.push_back(request);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (m_delegate != nullptr) m_delegate->DidFailLoad(*this, "NSURLErrorDomain", -1100, "no such file");
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  m_page = text.str();
  if (m_delegate != nullptr) m_delegate->DidFinishLoad(*this);
}

void ScriptedWebView::StopLoading() {
  if (m_connection != 0) {
    PromoConnection::Cancel(m_connection);
    m_connection = 0;
  }
}

std::string ScriptedWebView::EvaluateScript(const std::string& script) {
  m_scripts.push_back(script);
  auto found = m_answers.find(script);
  if (found != m_answers.end()) return found->second;
  // A bare variable name reads the page's `var name = "value";`.
  const std::string declaration = "var " + script + " = \"";
  // The text must match with its blanks: for the script adName, a page with var adName = "x1";
  // gives x1. A missing declaration or closing quote gives an empty string.
  size_t start = m_page.find(declaration);
  if (start == std::string::npos) return std::string();
  start += declaration.size();
  size_t end = m_page.find('"', start);
  return end == std::string::npos ? std::string() : m_page.substr(start, end - start);
}

}  // namespace promo
