/*
 * Turns a service URL text into a TrackingEndpoint by cutting it from both ends: scheme, one
 * trailing slash, port, and what remains must be a host. The result is built in a local copy and
 * handed over at the end, which is why every refusal leaves the caller's endpoint as it was.
 */
#include "libs/zkotv3/src/tracking_endpoint.h"

namespace zkotv3 {
namespace {

constexpr size_t kMaxHostLength = 253;

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool StartsWith(const std::string& text, const char* prefix, size_t length) {
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool ParseTrackingUrl(const std::string& text, TrackingEndpoint& endpoint) {
  TrackingEndpoint parsed;
  size_t position = 0;
  if (StartsWith(text, "https://", 8)) {
    parsed.scheme = "https";
    parsed.port = 443;
    position = 8;
  } else if (StartsWith(text, "http://", 7)) {
    position = 7;
  }
  std::string rest = text.substr(position);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string portText;
  // The first colon splits off the port, so "host:8443" gives 8443, while "host:" and "::1" are
  // refused.
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    portText = rest.substr(colon + 1);
    rest.resize(colon);
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range check.
    if (portText.empty() || portText.size() > 5) return false;
    uint32_t port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return false;
    parsed.port = static_cast<uint16_t>(port);
  }
  if (rest.empty() || rest.size() > kMaxHostLength || rest.front() == '.' || rest.front() == '-') return false;
  // This also refuses paths and user parts, since '/' and '@' are not host characters.
  for (char c : rest) {
    if (!IsHostCharacter(c)) return false;
  }
  parsed.host = rest;
  endpoint = parsed;
  return true;
}

}  // namespace zkotv3
