#pragma once

// The page a network's sign-in shows: it loads the service's authorisation address and hands
// every navigation to the sign-in's catcher (which decides whether the page may load it). The
// host's sign-in view implements it; until that view exists on this machine,
// SNSSignInPageUntilSignInView stands in and opens nothing, so a sign-in ends at once as failed.

#include <string>
#include <vector>

namespace sociallib {

class SNSSignInPage {
 public:
  virtual ~SNSSignInPage() = default;
  // False when no page can be shown.
  virtual bool Open(const std::string& url) = 0;
  virtual void Close() = 0;
  // Forgets the page's cookies of these hosts.
  virtual void ClearSession(const std::vector<std::string>& hosts) = 0;
};

class SNSSignInPageUntilSignInView : public SNSSignInPage {
 public:
  bool Open(const std::string&) override { return false; }
  void Close() override {}
  void ClearSession(const std::vector<std::string>&) override {}
};

}  // namespace sociallib
