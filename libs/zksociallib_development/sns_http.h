#pragma once

// One blocking HTTP exchange of the network clients over the HTTP task layer: TLS verified, no
// redirects followed, bounded body and time. The answer's body is returned whatever its status.

#include <cstdint>
#include <string>

namespace sociallib {

struct SnsHttpRequest {
  bool post = false;
  std::string url;
  std::string body;
  std::string contentType;   // for a POST
  bool binaryBody = false;   // the body holds raw bytes (a multipart file part): sent whole
  std::string caBundlePath;  // empty: the system's trusted certificates
  int32_t timeoutSeconds = 20;
};

struct SnsHttpResult {
  bool answered = false;  // false: no answer came (reason says why)
  int32_t status = 0;
  std::string body;
  std::string reason;
};

SnsHttpResult SnsHttpExchange(const SnsHttpRequest& request);

}  // namespace sociallib
