/*
 * Runs sign-in pages in two ways: a scripted view replays navigations to its listener, and a
 * browser view hands the page to the system browser and waits for the redirect on a loopback
 * socket. There, Open starts or reuses the socket, rewrites the address and queues Poll, which
 * requeues itself on the main queue until an answer stops it, the deadline passes or Close drops
 * the socket. Serve turns one HTTP request into a navigation to the original redirect. A negative
 * m_socket means that nothing is listening.
 */
#include "host/sign_in_view.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "host/main_queue.h"
#include "host/system_url.h"

namespace kovo::host {

bool ScriptedSignInView::Open(const std::string& url, const std::string&, Listener listener) {
  m_opened.push_back(url);
  m_listener = std::move(listener);
  m_open = true;
  return true;
}

SignInView::Decision ScriptedSignInView::Navigate(const std::string& url, const std::string& method,
                                                  const std::string& body) {
  // With no page open or no decide callback the answer is kStop, and started is not called.
  if (!m_open || !m_listener.decide) return Decision::kStop;
  if (m_listener.started) m_listener.started(url);
  Listener listener = m_listener;  // the listener may open another page
  return listener.decide(Navigation{url, method, body});
}

void ScriptedSignInView::Finish(const std::string& url) {
  if (m_open && m_listener.finished) m_listener.finished(url);
}

void ScriptedSignInView::Fail(const std::string& error) {
  if (!m_open) return;
  // Cleared before the callback, so a page that the listener opens from inside it stays open. The
  // local copy keeps the running callback alive when Open replaces m_listener. CloseByUser follows
  // the same order.
  m_open = false;
  Listener listener = m_listener;
  if (listener.failed) listener.failed(error);
}

void ScriptedSignInView::CloseByUser() {
  if (!m_open) return;
  m_open = false;
  Listener listener = m_listener;
  if (listener.closedByUser) listener.closedByUser();
}

}  // namespace kovo::host

// ---- The desktop host's view

namespace kovo::host {

namespace {

constexpr size_t kMaxRequestBytes = 16 * 1024;

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Percent-encodes everything but letters, digits and "-._~", so "a:/b" becomes "a%3A%2Fb". The
// unsigned char keeps bytes from 0x80 up from becoming negative indexes into kHex.
std::string EncodeComponent(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // cannot loop forever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

void Answer(int connection, const char* status, const std::string& page) {
  const std::string reply = std::string("HTTP/1.1 ") + status +
                            "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
  size_t sent = 0;
  while (sent < reply.size()) {
    // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the browser into an error result instead of a SIGPIPE that would end the process.
    const ssize_t n = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

// The fragment moved into the query, so that the listener sees an implicit flow's answer.
constexpr char kFragmentPage[] =
    "<!doctype html><title>Signing in</title><script>"
    "if(location.hash.length>1){location.replace(location.pathname+'?'+location.hash.substring(1));}"
    "else{location.replace(location.pathname+'?kovo_no_fragment=1');}</script>";
constexpr char kDonePage[] = "<!doctype html><title>Done</title><p>You can return to the game now.</p>";

}  // namespace

BrowserSignInView::BrowserSignInView(int64_t timeLimitMs)
    : m_timeLimitMs(timeLimitMs), m_alive(std::make_shared<bool>(true)) {}

BrowserSignInView::~BrowserSignInView() {
  // Expires the weak pointer held by a queued poll, which then returns without touching this
  // object.
  m_alive.reset();
  Close();
}

bool BrowserSignInView::Listen(const std::string& redirect) {
  Close();
  // The redirect's path: after the scheme's "//" and the authority.
  const size_t scheme = redirect.find("://");
  if (scheme == std::string::npos) return false;
  const size_t slash = redirect.find('/', scheme + 3);
  m_path = slash == std::string::npos ? "/" : redirect.substr(slash);
  m_socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_socket < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_socket, 8) != 0 ||
      getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Close();
    return false;
  }
  m_loopback = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + m_path;
  m_redirect = redirect;
  m_reserved = false;
  return true;
}

std::string BrowserSignInView::ReserveRedirect(const std::string& redirect) {
  // If no listener can be started the caller gets its own redirect back unchanged.
  if (!Listen(redirect)) return redirect;
  m_reserved = true;
  return m_loopback;
}

bool BrowserSignInView::Open(const std::string& url, const std::string& redirect, Listener listener) {
  // A listener reserved for this redirect keeps its address; any other is replaced.
  const bool reserved = m_reserved && m_socket >= 0 && redirect == m_redirect;
  if (!reserved && !Listen(redirect)) return false;
  m_reserved = false;
  m_listener = std::move(listener);
  std::string page = url;
  // The redirect sits in the page's address as an encoded parameter, so the encoded form is
  // replaced. An address that already names the reserved loopback passes through unchanged.
  ReplaceAll(page, EncodeComponent(redirect), EncodeComponent(m_loopback));
  m_deadline = MonotonicMs() + static_cast<uint64_t>(m_timeLimitMs > 0 ? m_timeLimitMs : 0);
  if (!OpenSystemUrl(page)) {
    Close();
    return false;
  }
  SchedulePoll();
  return true;
}

void BrowserSignInView::Close() {
  if (m_socket >= 0) close(m_socket);
  m_socket = -1;
  m_reserved = false;
  m_loopback.clear();
}

void BrowserSignInView::SchedulePoll() {
  // Keeps at most one poll queued. The flag is cleared before Poll runs so that Poll can queue the
  // next one.
  if (m_pollQueued) return;
  m_pollQueued = true;
  std::weak_ptr<bool> alive = m_alive;
  PostToMainThread([this, alive] {
    if (!alive.lock()) return;
    m_pollQueued = false;
    Poll();
  });
}

void BrowserSignInView::Poll() {
  if (m_socket < 0) return;
  // At most eight connections per turn, so the main thread gets back to other work. The socket is
  // tested again each time because a callback in Serve may close it; accept4 fails at once when
  // nobody waits, as the socket is non-blocking.
  for (int accepted = 0; accepted < 8 && m_socket >= 0; ++accepted) {
    const int connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) break;
    Serve(connection);
    close(connection);
  }
  if (m_socket < 0) return;
  // Tested after serving, so an answer already waiting at the deadline still counts. The view is
  // closed before the callback, which may then open a new page.
  if (MonotonicMs() >= m_deadline) {
    Listener listener = m_listener;
    Close();
    if (listener.closedByUser) listener.closedByUser();
    return;
  }
  SchedulePoll();
}

void BrowserSignInView::Serve(int connection) {
  // The request head, read with a short wait: a browser sends it at once.
  std::string head;
  char buffer[2048];
  const uint64_t until = MonotonicMs() + 2000;
  // Ends at the blank line after the headers, at the size limit, after two seconds, or when the
  // browser hangs up.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes && MonotonicMs() < until) {
    pollfd ready{connection, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  const size_t lineEnd = head.find("\r\n");
  // For "GET /cb?code=7 HTTP/1.1" the spaces are at 3 and 14, so the target is "/cb?code=7", the
  // path "/cb" and the query "?code=7", which is appended to m_redirect.
  const size_t firstSpace = head.find(' ');
  const size_t secondSpace = firstSpace == std::string::npos ? std::string::npos : head.find(' ', firstSpace + 1);
  if (lineEnd == std::string::npos || secondSpace == std::string::npos || secondSpace > lineEnd) {
    Answer(connection, "400 Bad Request", "");
    return;
  }
  const std::string method = head.substr(0, firstSpace);
  const std::string target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  const size_t question = target.find('?');
  const std::string path = target.substr(0, question);
  // Only this sign-in's own path is served.
  if (method != "GET" || path != m_path) {
    Answer(connection, "404 Not Found", "");
    return;
  }
  // No query yet: the answer may be in the fragment, so the page sent back reloads with it as the
  // query. If there is none it adds kovo_no_fragment=1, which keeps this branch from repeating.
  if (question == std::string::npos || question + 1 == target.size()) {
    Answer(connection, "200 OK", kFragmentPage);
    return;
  }
  Answer(connection, "200 OK", kDonePage);
  Listener listener = m_listener;
  // The page came back without any answer in its fragment: the redirect alone.
  const std::string query = target.substr(question);
  const std::string reported = query == "?kovo_no_fragment=1" ? m_redirect : m_redirect + query;
  if (listener.started) listener.started(m_redirect);
  if (listener.decide && listener.decide(Navigation{reported, method, ""}) ==
                             Decision::kStop) {
    Close();
  }
}

}  // namespace kovo::host
