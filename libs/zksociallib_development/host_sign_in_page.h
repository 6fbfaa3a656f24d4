#pragma once

// The sign-in page of Twitter, VK, Sina Weibo and Renren over the host's sign-in view (the system browser with its
// loopback listener in the running game, a scripted view in tests).

#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sign_in_page.h"
#include "host/sign_in_view.h"

namespace sociallib {

class HostSignInPage : public SNSSignInPage {
 public:
  explicit HostSignInPage(std::unique_ptr<kovo::host::SignInView> view);
  ~HostSignInPage() override;

  std::string RedirectFor(const std::string& redirect) override;
  bool Open(const std::string& url, const std::string& redirect, Catcher catcher) override;
  void Close() override;
  // The system browser keeps its own cookies, which the game cannot reach: nothing to forget.
  void ClearSession(const std::vector<std::string>& hosts) override;

  kovo::host::SignInView& View() { return *m_view; }
  bool IsOpen() const { return m_open; }

 private:
  std::unique_ptr<kovo::host::SignInView> m_view;
  Catcher m_catcher;
  bool m_open = false;
  // Each opened page's number: a report of a page closed since is dropped.
  uint64_t m_page = 0;
};

// The running game's page: a BrowserSignInView waiting KOVO_SIGN_IN_MS for its answer (default
// 5 minutes).
std::unique_ptr<SNSSignInPage> MakeGameSignInPage();

// Sets the Twitter, VK, Sina Weibo and Renren page factories to the game's page (before the networks are made).
void InstallGameSignInPages();
void RemoveGameSignInPages();

}  // namespace sociallib
