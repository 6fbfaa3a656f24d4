/*
 * Runs a sign-in page on top of a host SignInView and hands the view's reports to the caller's
 * catcher. Open numbers the page, wraps the catcher in listener callbacks and starts the view.
 * Each callback first asks whether its own page is still the open one, so m_open and m_page
 * together decide if a report counts. Close, a failure and a close by the user all end the page.
 * The free functions at the end build such pages and set or clear them as the networks' factories.
 */
#include "libs/zksociallib_development/host_sign_in_page.h"

#include <cstdlib>

#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/twitter_client.h"
#include "libs/zksociallib_development/vk_sign_in.h"
#include "host/host_log.h"

namespace sociallib {

HostSignInPage::HostSignInPage(std::unique_ptr<kovo::host::SignInView> view) : m_view(std::move(view)) {}

// The listener callbacks hold a raw this, so an open page is closed before its members go.
HostSignInPage::~HostSignInPage() { Close(); }

std::string HostSignInPage::RedirectFor(const std::string& redirect) {
  return m_view != nullptr ? m_view->ReserveRedirect(redirect) : redirect;
}

bool HostSignInPage::Open(const std::string& url, const std::string& redirect, Catcher catcher) {
  if (m_view == nullptr) return false;
  // After page 1 is closed and page 2 opened, a late report for page 1 finds m_page == 2 and is
  // dropped.
  const uint64_t page = ++m_page;
  // Every report goes through the page's current catcher, and only while this page is open.
  auto current = [this, page]() -> const Catcher* { return m_open && m_page == page ? &m_catcher : nullptr; };
  kovo::host::SignInView::Listener listener;
  listener.decide = [current](const kovo::host::SignInView::Navigation& navigation) {
    const Catcher* catcher = current();
    if (catcher == nullptr || !catcher->shouldStartLoad) return kovo::host::SignInView::Decision::kStop;
    const auto decide = catcher->shouldStartLoad;  // the catcher may close the page
    return decide(navigation.url, navigation.body) ? kovo::host::SignInView::Decision::kLoad
                                                   : kovo::host::SignInView::Decision::kStop;
  };
  listener.started = [current](const std::string&) {
    const Catcher* catcher = current();
    if (catcher != nullptr && catcher->didStartLoad) {
      // Called through a copy, since the callback may reopen the page and so replace m_catcher
      // while it runs.
      const auto started = catcher->didStartLoad;
      started();
    }
  };
  listener.finished = [current](const std::string&) {
    const Catcher* catcher = current();
    if (catcher != nullptr && catcher->didFinishLoad) {
      const auto finished = catcher->didFinishLoad;
      finished();
    }
  };
  // The view is gone after these two: the page is closed before the catcher hears it.
  listener.failed = [this, current](const std::string& error) {
    const Catcher* catcher = current();
    if (catcher == nullptr) return;
    const auto failed = catcher->didFailLoad;
    m_open = false;
    if (failed) failed(error);
  };
  listener.closedByUser = [this, current] {
    const Catcher* catcher = current();
    if (catcher == nullptr) return;
    const auto closed = catcher->closedByUser;
    m_open = false;
    if (closed) closed();
  };
  m_catcher = std::move(catcher);
  m_open = true;
  // The catcher and m_open are set before this call, so a report made from inside it is delivered;
  // a refusal undoes both.
  if (!m_view->Open(url, redirect, std::move(listener))) {
    m_open = false;
    m_catcher = Catcher();
    return false;
  }
  return true;
}

void HostSignInPage::Close() {
  if (!m_open) return;
  // Cleared before the view closes, so anything the view reports while closing is dropped.
  m_open = false;
  if (m_view != nullptr) m_view->Close();
}

void HostSignInPage::ClearSession(const std::vector<std::string>&) {}

std::unique_ptr<SNSSignInPage> MakeGameSignInPage() {
  // Unset or empty means the default; 90000 gives a limit of 90 seconds.
  const char* limit = std::getenv("KOVO_SIGN_IN_MS");
  const int64_t limitMs = limit != nullptr && *limit != '\0' ? std::strtoll(limit, nullptr, 10)
                                                             : kovo::host::BrowserSignInView::kDefaultTimeLimitMs;
  return std::make_unique<HostSignInPage>(std::make_unique<kovo::host::BrowserSignInView>(limitMs));
}

void InstallGameSignInPages() {
  TwitteriOSZKSocialLib::SetSignInPageFactory(MakeGameSignInPage);
  SetVKSignInPageFactory(MakeGameSignInPage);
  SetRedirectSignInPageFactory(MakeGameSignInPage);
  kovo::host::LogDebug("sign-in pages: Twitter, VK, Sina Weibo and Renren sign in through the system browser");
}

void RemoveGameSignInPages() {
  TwitteriOSZKSocialLib::SetSignInPageFactory(nullptr);
  SetVKSignInPageFactory(nullptr);
  SetRedirectSignInPageFactory(nullptr);
}

}  // namespace sociallib
