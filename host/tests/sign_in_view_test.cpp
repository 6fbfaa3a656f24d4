// The desktop sign-in view's loopback listener: an address reserved before the page opens is the
// one the page's answer reaches, and only the redirect's own path is taken.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/sign_in_view.h"

namespace {

using kovo::host::BrowserSignInView;
using kovo::host::SignInView;

// Sends one GET of target to the loopback port and closes the writing side; the view serves it
// on its next Poll.
int Request(const std::string& loopback, const std::string& target) {
  const size_t colon = loopback.rfind(':');
  const int port = std::atoi(loopback.c_str() + colon + 1);
  const int connection = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(connection);
    return -1;
  }
  const std::string head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (send(connection, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) {
    close(connection);
    return -1;
  }
  return connection;
}

TEST(BrowserSignInView, AReservedListenerIsTheOneThePageAnswers) {
  setenv("KOVO_URL_OPENER", "-", 1);  // the page is only logged
  struct Case {
    const char* name;
    const char* reserved;  // the redirect reserved first
    const char* opened;    // the redirect of the page
    const char* path;      // the path its listener takes
    bool sameAddress;
  } cases[] = {
      {"same redirect", "zksociallibiOSTwitter://success", "zksociallibiOSTwitter://success", "/", true},
      {"another redirect", "https://game.test/old", "https://game.test/cb", "/cb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserSignInView view(60000);
    const std::string reserved = view.ReserveRedirect(c.reserved);
    ASSERT_EQ(reserved.rfind("http://127.0.0.1:", 0), 0u) << reserved;
    std::vector<std::string> seen;
    SignInView::Listener listener;
    listener.decide = [&](const SignInView::Navigation& navigation) {
      seen.push_back(navigation.url);
      return SignInView::Decision::kStop;
    };
    ASSERT_TRUE(view.Open("https://service.test/authorize?x=1", c.opened, listener));
    EXPECT_EQ(view.LoopbackRedirect() == reserved, c.sameAddress) << view.LoopbackRedirect();
    const std::string path = c.path;
    // Another path on the page's listener is not taken; its own path with a query is reported
    // as the redirect with that query.
    const int stray = Request(view.LoopbackRedirect(), "/other?code=9");
    ASSERT_GE(stray, 0);
    view.Poll();
    close(stray);
    EXPECT_TRUE(seen.empty());
    const int answer = Request(view.LoopbackRedirect(), path + "?code=1");
    ASSERT_GE(answer, 0);
    view.Poll();
    close(answer);
    EXPECT_EQ(seen, std::vector<std::string>{std::string(c.opened) + "?code=1"});
    EXPECT_EQ(view.LoopbackRedirect(), "") << "a stop closes the listener";
    view.Close();
  }
  unsetenv("KOVO_URL_OPENER");
}

}  // namespace
