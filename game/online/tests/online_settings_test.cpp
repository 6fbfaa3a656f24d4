#include "game/online/online_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace kovo::online {
namespace {

// The locator setting: a host with an optional port; anything else leaves the settings as they were.
TEST(OnlineSettingsTest, LocatorTextReadsHostAndPortOrNothing) {
  struct Case {
    const char* text;
    bool accepted;
    const char* host;
    uint32_t port;
  };
  const Case cases[] = {
      {"127.0.0.1:20001", true, "127.0.0.1", 20001},
      {"locator.example-1.test", true, "locator.example-1.test", 7},
      {"host:1", true, "host", 1},
      {"host:65535", true, "host", 65535},
      {"host:0", false, "old", 7},
      {"host:65536", false, "old", 7},
      {"host:", false, "old", 7},
      {":80", false, "old", 7},
      {"host: 80", false, "old", 7},
      {"host:+80", false, "old", 7},
      {"host:8a", false, "old", 7},
      {"host:1/", false, "old", 7},
      {"host:080", true, "host", 80},
      {"host:123456", false, "old", 7},
      {"ho st:80", false, "old", 7},
      {"host/x:80", false, "old", 7},
      {"[::1]:80", false, "old", 7},
      {"", false, "old", 7},
  };
  for (const Case& c : cases) {
    OnlineSettings settings;
    settings.locatorHost = "old";
    settings.locatorPort = 7;
    EXPECT_EQ(ApplyLocatorText(c.text, settings), c.accepted) << c.text;
    EXPECT_EQ(settings.locatorHost, c.host) << c.text;
    EXPECT_EQ(settings.locatorPort, c.port) << c.text;
  }
  OnlineSettings settings;
  EXPECT_FALSE(ApplyLocatorText(std::string(254, 'a'), settings)) << "a host longer than 253 bytes";
  EXPECT_TRUE(ApplyLocatorText(std::string(253, 'a') + ":9", settings));
}

}  // namespace
}  // namespace kovo::online
