#pragma once

// The page a network's sign-in shows: it loads the service's authorisation address and hands
// every navigation to the sign-in's catcher, which decides whether the page may load it and reads
// the service's answer from the redirect address. HostSignInPage (host_sign_in_page.h) is the
// page over the host's sign-in view.

#include <functional>
#include <string>
#include <vector>

namespace sociallib {

class SNSSignInPage {
 public:
  // What the page tells the sign-in that opened it. Any member may be empty.
  struct Catcher {
    // True to let the page load the address; body is the request's body.
    std::function<bool(const std::string& url, const std::string& body)> shouldStartLoad;
    std::function<void()> didStartLoad;
    std::function<void()> didFinishLoad;
    // The page could not be loaded and is gone.
    std::function<void(const std::string& description)> didFailLoad;
    // The player closed the page (or it waited too long for an answer).
    std::function<void()> closedByUser;
  };

  virtual ~SNSSignInPage() = default;
  // The address the service is to send its answer to in place of `redirect`, for a network that
  // registers it before the page opens (an OAuth 1.0 request token); the catcher still sees
  // navigations to `redirect` itself.
  virtual std::string RedirectFor(const std::string& redirect) = 0;
  // Opens the page; `redirect` is the address whose navigations carry the answer. False when no
  // page can be shown (nothing reaches the catcher then).
  virtual bool Open(const std::string& url, const std::string& redirect, Catcher catcher) = 0;
  // Closes the page; the catcher hears nothing more.
  virtual void Close() = 0;
  // Forgets the page's cookies of these hosts.
  virtual void ClearSession(const std::vector<std::string>& hosts) = 0;
};

}  // namespace sociallib
