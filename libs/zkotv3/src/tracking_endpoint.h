#pragma once

#include <cstdint>
#include <string>

namespace zkotv3 {

// Where the tracking server is reached: the scheme picks plain HTTP or TLS for the poster.
struct TrackingEndpoint {
  std::string scheme = "http";
  std::string host;
  uint16_t port = 80;

  bool operator==(const TrackingEndpoint&) const = default;
};

// Reads a service URL answer: an optional "http://" or "https://", a host name or address and an
// optional ":port", nothing else (a lone trailing "/" is allowed). False, endpoint unchanged, for
// anything else: a path, a user part, blanks, another scheme, an empty or over-long host.
bool ParseTrackingUrl(const std::string& text, TrackingEndpoint& endpoint);

}  // namespace zkotv3
