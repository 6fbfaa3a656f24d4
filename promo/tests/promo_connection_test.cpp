// The promotion classes' connections against the test server: outcomes delivered by the main
// thread's queue alone, and TLS verified against the authority the settings name.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "promo/promo_connection.h"
#include "promo/promo_settings.h"
#include "promo/tests/promo_server.h"
#include "host/main_queue.h"

namespace {

using promo::PromoConnection;
using promo::PromoRequest;
using promo::PromoResponse;
using promo::testing::PromoServer;

// Drains the main thread's queue, as the host loop does before each display tick, until the
// request has been delivered; nothing else pumps the connections.
bool DrainUntilDelivered(const bool& delivered) {
  for (int tick = 0; tick < 20000 && !delivered; ++tick) {
    kovo::host::DrainMainThreadQueue();
    if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return delivered;
}

TEST(PromoConnectionTest, OutcomesArriveThroughTheMainThreadsQueue) {
  PromoServer server;
  ASSERT_TRUE(server.IsRunning());
  server.SetScript(R"({"/hello": [{"body": "hi", "headers": {"ETag": "\"e1\""}}]})");
  kovo::host::SetMainThreadToCurrent();
  promo::SetPromoSettings(server.Settings());
  bool delivered = false;
  PromoResponse answer;
  PromoRequest request;
  request.url = server.Base() + "/hello";
  PromoConnection::Start(request, [&](const PromoResponse& response) {
    answer = response;
    delivered = true;
  });
  EXPECT_FALSE(delivered) << "never within the call that starts it";
  ASSERT_TRUE(DrainUntilDelivered(delivered));
  EXPECT_FALSE(answer.failed);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.data, "hi");
  EXPECT_EQ(answer.etag, "\"e1\"");
  EXPECT_EQ(PromoConnection::GetPendingCount(), 0u);
  // Nothing is left to pump: the queue runs dry.
  kovo::host::DrainMainThreadQueue();
  EXPECT_EQ(kovo::host::DrainMainThreadQueue(), 0u);
  promo::SetPromoSettings({});
}

TEST(PromoConnectionTest, TlsIsVerifiedAgainstTheConfiguredAuthority) {
  PromoServer server(true);
  ASSERT_TRUE(server.IsRunning());
  ASSERT_FALSE(server.TlsBase().empty());
  server.SetScript(R"({"/secure": [{"body": "sealed"}]})");
  kovo::host::SetMainThreadToCurrent();
  const struct {
    const char* why;
    const char* authority;
    bool answered;
  } cases[] = {
      {"the test authority signed the server's certificate", "ca.pem", true},
      {"an unrelated authority: refused", "otherca.pem", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    promo::PromoSettings settings = server.Settings();
    settings.caFile = server.Folder() + "/pki/" + c.authority;
    promo::SetPromoSettings(settings);
    bool delivered = false;
    PromoResponse answer;
    PromoRequest request;
    request.url = server.TlsBase() + "/secure";
    PromoConnection::Start(request, [&](const PromoResponse& response) {
      answer = response;
      delivered = true;
    });
    ASSERT_TRUE(DrainUntilDelivered(delivered));
    EXPECT_EQ(!answer.failed, c.answered);
    EXPECT_EQ(answer.data, c.answered ? "sealed" : "");
  }
  // Only the verified request reached the server's handler.
  size_t served = 0;
  for (const Json::Value& logged : server.Requests()) served += logged["path"].asString() == "/secure" ? 1 : 0;
  EXPECT_EQ(served, 1u);
  promo::SetPromoSettings({});
}

}  // namespace

// Ending the connections drops what runs without a callback, and a later request starts them again.
TEST(PromoConnectionTest, ShutdownDropsRequestsAndALaterStartWorks) {
  PromoServer server;
  ASSERT_TRUE(server.IsRunning());
  server.SetScript(R"({"/again": [{"body": "back"}]})");
  kovo::host::SetMainThreadToCurrent();
  promo::SetPromoSettings(server.Settings());
  bool dropped = false;
  PromoRequest request;
  request.url = server.Base() + "/again";
  int id = PromoConnection::Start(request, [&](const PromoResponse&) { dropped = true; });
  PromoConnection::Shutdown();
  EXPECT_FALSE(PromoConnection::IsRunning(id));
  EXPECT_EQ(PromoConnection::GetPendingCount(), 0u);
  for (int tick = 0; tick < 50; ++tick) kovo::host::DrainMainThreadQueue();
  EXPECT_FALSE(dropped) << "a dropped request's callback ran";

  bool delivered = false;
  PromoResponse answer;
  PromoConnection::Start(request, [&](const PromoResponse& response) {
    answer = response;
    delivered = true;
  });
  ASSERT_TRUE(DrainUntilDelivered(delivered));
  EXPECT_EQ(answer.data, "back");
  PromoConnection::Shutdown();
  promo::SetPromoSettings({});
}
