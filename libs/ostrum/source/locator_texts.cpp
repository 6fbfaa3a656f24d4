#include "libs/ostrum/source/locator_texts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace ostrum {
namespace {

std::string Setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value == nullptr || value[0] == '\0' ? std::string(fallback) : std::string(value);
}

bool IsHostCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

bool IsPathCharacter(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::strchr("-._~%/!$&'()*+,;=:", c) != nullptr && c != '\0';
}

// host [":" digits] then nothing or "/" and path characters, from position begin.
bool IsHostPortPath(const std::string& text, size_t begin) {
  size_t i = begin;
  while (i < text.size() && IsHostCharacter(text[i])) ++i;
  if (i == begin) return false;
  if (i < text.size() && text[i] == ':') {
    const size_t digits = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == digits || i - digits > 5) return false;
  }
  if (i == text.size()) return true;
  if (text[i] != '/') return false;
  for (; i < text.size(); ++i) {
    if (!IsPathCharacter(text[i])) return false;
  }
  return true;
}

}  // namespace

ConfigEndpoint GetConfigEndpoint() {
  ConfigEndpoint endpoint;
  endpoint.scheme = Setting(kConfigSchemeVariable, "https");
  endpoint.host = Setting(kConfigHostVariable, "");
  const std::string port = Setting(kConfigPortVariable, "");
  if (!port.empty()) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(port.c_str(), &end, 10);
    if (end != nullptr && *end == '\0' && value > 0 && value < 65536) endpoint.port = static_cast<uint32_t>(value);
  }
  return endpoint;
}

std::string MakeConfigUrl(const ConfigEndpoint& endpoint, const std::string& clientId) {
  std::string encoded;
  zkwebtools::UrlEncode(clientId, encoded);
  return endpoint.scheme + "://" + endpoint.Authority() + "/config/" + encoded;
}

std::string MakeDataCenterConfigUrl(const ConfigEndpoint& endpoint, const std::string& clientId,
                                    const std::string& dataCenter) {
  std::string encoded;
  zkwebtools::UrlEncode(dataCenter, encoded);
  return MakeConfigUrl(endpoint, clientId) + "/datacenters/" + encoded + "/urls";
}

bool IsAcceptableLocatorUrl(const std::string& url) {
  static constexpr char kPrefix[] = "https://";
  if (url.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  return IsHostPortPath(url, sizeof kPrefix - 1);
}

bool IsAcceptableServiceBase(const std::string& base) { return IsHostPortPath(base, 0); }

bool ReadConfigDocument(const std::string& text, Json::Value& document) {
  zkwebtools::JsonReader reader;
  if (reader.parse(text) != 0 || !reader.GetValue().isObject()) return false;
  document = reader.GetValue();
  return true;
}

int32_t HttpDateToSeconds(const std::string& date) {
  if (date.empty()) return -1;
  std::tm fields{};
  const char* end = ::strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S", &fields);
  if (end == nullptr) return -1;
  // The zone is "GMT" in every RFC 1123 date; the fields are read as UTC.
  while (*end == ' ') ++end;
  if (*end != '\0' && std::strcmp(end, "GMT") != 0 && std::strcmp(end, "UTC") != 0) return -1;
  const int64_t seconds = static_cast<int64_t>(::timegm(&fields));
  if (seconds > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (seconds < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(seconds);
}

}  // namespace ostrum
