#pragma once

// Deployment settings of the online layer: the hosts it talks to and its limits. One record for
// the process; tests point the hosts at their loopback services.

#include <cstdint>
#include <string>

namespace kovo::online {

struct OnlineSettings {
  // The service locator's configuration host, asked over plain HTTP for the data-center list;
  // empty until a deployment names it (KOVO_ONLINE_LOCATOR): then there is no locator to ask.
  std::string locatorHost;
  uint32_t locatorPort = 20001;
  uint32_t dataCenterLookupLimitMs = 15000;
  // The game portal's host; "{datacenter}" stands for the current data center's name.
  std::string portalHostPattern = "gameportal-{datacenter}.ostrum.net";
  // 0: the HTTPS default port.
  uint32_t portalPort = 0;
  // The promotion server of the maker's other games, asked over HTTPS.
  std::string promotionHost = "promo.vexmoor.com";
  uint32_t promotionPort = 0;
  // The least time between the starts of two cross-promotion requests.
  uint32_t crossPromotionIntervalMs = 2000;
  // How long one cross-promotion request may take, and the largest body it reads.
  uint32_t crossPromotionLimitMs = 15000;
  uint32_t crossPromotionBodyLimit = 256u << 10;
  // How long the task pool's shutdown waits for running jobs.
  uint32_t taskShutdownDeadlineMs = 5000;
  // The largest storage file a load reads.
  uint32_t storageFileLimit = 1u << 20;
  // The largest clan server reply or clan notice payload read.
  uint32_t clanReplyLimit = 1u << 20;
  // The largest configuration file LoadConfigFile reads.
  uint32_t configFileLimit = 1u << 20;
};

OnlineSettings& GetOnlineSettings();

// The settings a deployment gives through the environment: KOVO_ONLINE_LOCATOR ("host:port", the
// service locator asked for the data centers). A value that does not read leaves the setting as it
// was and says so; false then.
bool ApplyOnlineEnvironment(OnlineSettings& settings);

// The locator's "host" or "host:port" (a host of letters, digits, '.' and '-', at most 253 bytes; a
// port of 1 to 65535 in decimal digits); false, the settings unchanged, for any other text.
bool ApplyLocatorText(const std::string& text, OnlineSettings& settings);

// The configuration cache's record key from the application setting "config_record_key" (32
// hexadecimal digits, the key's bytes in order). Without the setting the client's built-in key
// (ostrum::kDefaultConfigRecordKey) keys the cache. A value that does not read is refused and said,
// the built-in key is used, and the result is false.
bool ApplyConfigRecordKeySetting(const std::string& hex);

}  // namespace kovo::online
