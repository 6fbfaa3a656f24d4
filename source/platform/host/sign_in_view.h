#pragma once

// A page a network's sign-in or dialog runs in. The caller opens an address and is asked about
// every navigation (address, method, body) whether to load it or to stop there: a network's
// redirect address is where its answer shows, and the caller stops there and reads it. The view
// reports when a page starts, finishes or fails, and when the user closed it. Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace kovo::host {

class SignInView {
 public:
  enum class Decision { kLoad, kStop };
  struct Navigation {
    std::string url;
    std::string method = "GET";
    std::string body;
  };
  struct Listener {
    std::function<Decision(const Navigation&)> decide;
    std::function<void(const std::string& url)> started;
    std::function<void(const std::string& url)> finished;
    std::function<void(const std::string& error)> failed;
    std::function<void()> closedByUser;
  };

  virtual ~SignInView() = default;
  // Opens the page; redirect is the address whose navigations end the page. False when it cannot
  // be shown (nothing is reported then).
  virtual bool Open(const std::string& url, const std::string& redirect, Listener listener) = 0;
  // Closes the page without any report.
  virtual void Close() = 0;
};

// A view that tests play: it keeps the pages opened and hands each played event to the listener
// of the page open now.
class ScriptedSignInView : public SignInView {
 public:
  bool Open(const std::string& url, const std::string& redirect, Listener listener) override;
  void Close() override { m_open = false; }

  bool IsOpen() const { return m_open; }
  const std::vector<std::string>& Opened() const { return m_opened; }
  // The decision of the open page's listener (kStop when no page is open).
  Decision Navigate(const std::string& url, const std::string& method = "GET", const std::string& body = "");
  void Finish(const std::string& url);
  void Fail(const std::string& error);
  void CloseByUser();

 private:
  bool m_open = false;
  Listener m_listener;
  std::vector<std::string> m_opened;
};

}  // namespace kovo::host
