#include "game/online/online_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"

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

// The key that keys the configuration cache after the setting: a record written now reads back
// under that key only.
ostrum::ConfigRecordKey KeyInUse() {
  std::vector<unsigned char> bytes;
  EXPECT_EQ(ostrum::Ostrum_Brisel::EncryptConfig("{\"k\":1}", bytes), 0) << "the cache is keyed";
  for (const ostrum::ConfigRecordKey& candidate :
       {ostrum::kDefaultConfigRecordKey, ostrum::ConfigRecordKey{0x54, 0x65, 0x73, 0x74, 0x52, 0x65, 0x63, 0x6f, 0x72,
                                                                 0x64, 0x4b, 0x65, 0x79, 0x2d, 0x30, 0x31}}) {
    ostrum::SetConfigRecordKey(candidate);
    std::string text;
    if (ostrum::Ostrum_Brisel::DecryptConfig(bytes, text) == 0 && text == "{\"k\":1}") return candidate;
  }
  return {};
}

// Without the setting the built-in key keys the cache (the configuration is kept for offline
// starts); a setting replaces it; a setting that does not read is refused and the built-in key used.
TEST(OnlineSettingsTest, ConfigRecordKeyDefaultsToTheBuiltInKey) {
  const ostrum::ConfigRecordKey testKey = {0x54, 0x65, 0x73, 0x74, 0x52, 0x65, 0x63, 0x6f,
                                           0x72, 0x64, 0x4b, 0x65, 0x79, 0x2d, 0x30, 0x31};
  struct Case {
    const char* why;
    const char* setting;
    bool accepted;
    ostrum::ConfigRecordKey used;
  };
  const Case cases[] = {
      {"no setting", "", true, ostrum::kDefaultConfigRecordKey},
      {"a setting of its own", "546573745265636f72644b65792d3031", true, testKey},
      {"not hexadecimal", "546573745265636f72644b65792d30zz", false, ostrum::kDefaultConfigRecordKey},
      {"too short", "5465", false, ostrum::kDefaultConfigRecordKey},
  };
  for (const Case& c : cases) {
    ostrum::ClearConfigRecordKey();
    EXPECT_EQ(ApplyConfigRecordKeySetting(c.setting), c.accepted) << c.why;
    ASSERT_TRUE(ostrum::HasConfigRecordKey()) << c.why;
    EXPECT_EQ(KeyInUse(), c.used) << c.why;
  }
  // The built-in key is the text "KovoConfigRecord".
  EXPECT_EQ(std::string(ostrum::kDefaultConfigRecordKey.begin(), ostrum::kDefaultConfigRecordKey.end()),
            "KovoConfigRecord");
}

}  // namespace
}  // namespace kovo::online
