#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

// What the locator reads from outside: the configuration endpoint's settings, the URLs it is
// told (refused unless they keep every later request on a verified TLS connection to a plain
// host) and the server's HTTP date.
//
// Settings (environment, read on each use):
//   KOVO_ONLINE_CONFIG_SCHEME  scheme of the configuration endpoint (default "https")
//   KOVO_ONLINE_CONFIG_HOST    its host name (no default: the services are outside the system)
//   KOVO_ONLINE_CONFIG_PORT    its port (default 20001)
namespace ostrum {

inline constexpr char kConfigSchemeVariable[] = "KOVO_ONLINE_CONFIG_SCHEME";
inline constexpr char kConfigHostVariable[] = "KOVO_ONLINE_CONFIG_HOST";
inline constexpr char kConfigPortVariable[] = "KOVO_ONLINE_CONFIG_PORT";
inline constexpr uint32_t kDefaultConfigPort = 20001;

struct ConfigEndpoint {
  std::string scheme = "https";
  std::string host;
  uint32_t port = kDefaultConfigPort;
  // "host:port", as the configuration URLs carry it.
  std::string Authority() const { return host + ":" + std::to_string(port); }
};

ConfigEndpoint GetConfigEndpoint();
// scheme "://" host ":" port "/config/" and the URL-encoded client id; the data-center form adds
// "/datacenters/", the percent-encoded name and "/urls".
std::string MakeConfigUrl(const ConfigEndpoint& endpoint, const std::string& clientId);
std::string MakeDataCenterConfigUrl(const ConfigEndpoint& endpoint, const std::string& clientId,
                                    const std::string& dataCenter);

// The locator's own base URL from a configuration document: "https://" and a host, without user
// information, blanks or control bytes.
bool IsAcceptableLocatorUrl(const std::string& url);
// A located base URL (the services put their scheme before it): a host name, an optional ":" and
// port digits, an optional path of URL characters; no scheme, "@", blank or control byte.
bool IsAcceptableServiceBase(const std::string& base);

// A configuration document: one JSON object read by the layer's bounded reader; false otherwise.
bool ReadConfigDocument(const std::string& text, Json::Value& document);

// "Sun, 06 Nov 1994 08:49:37 GMT" as seconds since the epoch (UTC, whatever the device's zone),
// saturated to 32 bits; -1 for empty text or text that does not parse.
int32_t HttpDateToSeconds(const std::string& date);

}  // namespace ostrum
