#include "libs/zksociallib_development/twitter_sign_in_view.h"

#include <cstdio>

#include "libs/zkwebtools/encoding.h"

namespace sociallib {

namespace {

// The value of a query parameter, percent-decoded; false when absent.
bool QueryValue(const std::string& url, const char* name, std::string* value) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return false;
  const std::string wanted = std::string(name) + "=";
  size_t begin = query + 1;
  while (begin <= url.size()) {
    size_t end = url.find_first_of("&#", begin);
    if (end == std::string::npos) end = url.size();
    if (url.compare(begin, wanted.size(), wanted) == 0 && begin + wanted.size() <= end) {
      value->clear();
      zkwebtools::UrlDecode(url.substr(begin + wanted.size(), end - begin - wanted.size()), *value);
      return true;
    }
    if (end >= url.size() || url[end] == '#') break;
    begin = end + 1;
  }
  return false;
}

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

TwitterSignInLayout LayOutTwitterSignIn(int screenWidth, int screenHeight, int orientation) {
  const int w = screenWidth;
  const int h = screenHeight;
  TwitterSignInLayout layout{};
  if (orientation == 3 || orientation == 4) {
    layout.view = {0, 0, h, w};
    layout.webView = {0, 32, h, w - 32};
    layout.navigationBar = {0, 0, h, 32};
  } else {
    layout.view = {0, 0, w, h};
    layout.webView = {0, 44, w, h - 44};
    layout.navigationBar = {0, 0, w, 44};
  }
  layout.spinnerX = h / 2;
  layout.spinnerY = w / 2;
  return layout;
}

bool TwitterSignInView::credentialEntryRequired(TwitterAuthEngine& engine) { return !engine.isAuthorized(); }

TwitterSignInView::TwitterSignInView(TwitterAuthEngine* engine, TwitterSignInViewDelegate* delegate, int orientation,
                                     SNSSignInPage* page)
    : m_engine(engine), m_delegate(delegate), m_orientation(orientation), m_page(page) {}

bool TwitterSignInView::Show() {
  const std::string url = m_engine->authorizeURL();
  if (url.empty() || m_page == nullptr) return false;
  SNSSignInPage::Catcher catcher;
  catcher.shouldStartLoad = [this](const std::string& address, const std::string& body) {
    return shouldStartLoadWithRequest(address, body);
  };
  catcher.didStartLoad = [this] { webViewDidStartLoad(); };
  catcher.didFinishLoad = [this] { webViewDidFinishLoad(); };
  // A page that is gone leaves no Cancel to press: the sign-in ends as failed.
  catcher.didFailLoad = [this](const std::string&) { denied(); };
  catcher.closedByUser = [this] { cancel(); };
  if (!m_page->Open(url, kTwitterCallbackUrl, std::move(catcher))) return false;
  m_showing = true;
  return true;
}

bool TwitterSignInView::shouldStartLoadWithRequest(const std::string& url, const std::string& body) {
  std::printf("shouldStartLoadWithRequest: %s\n", WithoutQuery(url).c_str());
  // While the verifier is traded for the token, nothing more is loaded: a second callback would
  // start a second exchange, a failed page would end the attempt twice.
  if (m_ended || m_waitingForToken) return false;
  if (url.rfind(kTwitterCallbackUrl, 0) == 0) {
    std::printf("VEXMOOR CALLBACK: %s\n", WithoutQuery(url).c_str());
    std::string token;
    std::string verifier;
    // Only the answer to this sign-in's request token counts.
    if (!QueryValue(url, "oauth_token", &token) || token != m_engine->requestToken().key ||
        !QueryValue(url, "oauth_verifier", &verifier) || verifier.empty()) {
      denied();
    } else {
      gotPin(verifier);
    }
    return false;
  }
  if (body.find("cancel=") != std::string::npos) {
    denied();
    return false;
  }
  return true;
}

void TwitterSignInView::gotPin(const std::string& verifier) {
  m_engine->setPin(verifier);
  m_waitingForToken = true;
  if (!m_engine->requestAccessToken()) accessTokenExchangeEnded(false);
}

void TwitterSignInView::accessTokenExchangeEnded(bool gotToken) {
  if (!m_waitingForToken) return;
  m_waitingForToken = false;
  m_ended = true;
  if (m_delegate != nullptr) {
    if (gotToken && m_engine->accessToken().HasKeyAndSecret()) {
      m_delegate->signInViewSucceeded(this, m_engine->username());
    } else {
      m_delegate->signInViewFailed(this);
    }
  }
  hide();
}

void TwitterSignInView::denied() {
  if (m_ended || m_waitingForToken) return;
  m_ended = true;
  if (m_delegate != nullptr) m_delegate->signInViewFailed(this);
  hide();
}

void TwitterSignInView::cancel() {
  if (m_ended) return;
  m_ended = true;
  m_waitingForToken = false;
  if (m_delegate != nullptr) m_delegate->signInViewCanceled(this);
  hide();
}

void TwitterSignInView::hide() {
  if (m_page != nullptr) m_page->Close();
  m_showing = false;
}

}  // namespace sociallib
