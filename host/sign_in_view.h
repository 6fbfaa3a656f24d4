#pragma once

// A page a network's sign-in or dialog runs in. The caller opens an address and is asked about
// every navigation (address, method, body) whether to load it or to stop there: a network's
// redirect address is where its answer shows, and the caller stops there and reads it. The view
// reports when a page starts, finishes or fails, and when the user closed it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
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
  // The address a service is to send its answer to in place of redirect, for a sign-in that must
  // name it before its page opens; the next Open with the same redirect answers there.
  virtual std::string ReserveRedirect(const std::string& redirect) = 0;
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
  // The redirect itself: a scripted page sees every address.
  std::string ReserveRedirect(const std::string& redirect) override { return redirect; }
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

// The view of the desktop host: the system browser (OpenSystemUrl) shows the page, with the
// network's redirect address replaced by a loopback listener (127.0.0.1, a free port, the path
// kept). Each request the listener receives on that path is reported as a navigation to the
// original redirect address with the same query; a request without a query gets a small page that
// asks again with the fragment as its query (a fragment never reaches a server). No answer within
// the time limit counts as closed by the user. The listener is polled on the main queue.
class BrowserSignInView : public SignInView {
 public:
  static constexpr int64_t kDefaultTimeLimitMs = 5 * 60 * 1000;

  explicit BrowserSignInView(int64_t timeLimitMs = kDefaultTimeLimitMs);
  ~BrowserSignInView() override;

  // Starts the loopback listener for redirect now and answers its address.
  std::string ReserveRedirect(const std::string& redirect) override;
  bool Open(const std::string& url, const std::string& redirect, Listener listener) override;
  void Close() override;

  // The loopback address standing for the redirect while a page is open (empty otherwise).
  const std::string& LoopbackRedirect() const { return m_loopback; }
  // Serves waiting requests; the main queue runs it while a page is open.
  void Poll();

 private:
  bool Listen(const std::string& redirect);
  void Serve(int connection);
  void SchedulePoll();

  int64_t m_timeLimitMs;
  int m_socket = -1;
  uint64_t m_deadline = 0;
  std::string m_redirect;
  std::string m_path;
  std::string m_loopback;
  Listener m_listener;
  bool m_pollQueued = false;
  // The listener was started by ReserveRedirect and waits for its page.
  bool m_reserved = false;
  std::shared_ptr<bool> m_alive;
};

}  // namespace kovo::host
