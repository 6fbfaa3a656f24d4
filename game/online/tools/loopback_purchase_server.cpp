// The tests' loopback purchase server as a program, for the run path's checks of a purchase: it
// prints its address on its first line and the public key its answers are signed with on its
// second, answers every receipt check as valid until its standard input closes (at most ten
// minutes), then prints each form body it was sent, one to a line.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "libs/in_app_purchase/source/tests/loopback_purchase_server.h"

int main() {
  iap::testing::LoopbackPurchaseServer server;
  std::printf("%s\n%s\n", server.Url().c_str(), iap::testing::LoopbackPurchaseServer::PublicKey().c_str());
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  char buffer[256];
  while (std::chrono::steady_clock::now() < end) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 1000) <= 0) continue;
    if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) break;
  }
  for (const std::string& body : server.Bodies()) std::printf("%s\n", body.c_str());
  return 0;
}
