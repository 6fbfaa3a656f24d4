// The tracking transport's readers of what comes from outside: a server's reply (status line,
// header end, verdict) and a backup's events text composed into a package. Nothing may end the
// process or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/zkotv3/src/event_list.h"
#include "libs/zkotv3/src/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = text.find("\r\n");
  uint32_t code = 0;
  if (lineEnd != std::string::npos) zkotv3::AsyncHTTPClient::ParseStatusLine(text.substr(0, lineEnd), code);
  const size_t headerEnd = text.find("\r\n\r\n");
  std::string verdict;
  uint32_t number = 0;
  const bool numeric =
      zkotv3::AsyncHTTPClient::ReadVerdict(headerEnd == std::string::npos ? text : text.substr(headerEnd + 4),
                                           verdict, number);
  if (verdict.size() > 3 || (!numeric && number != 500)) __builtin_trap();
  static zkotv3::EventList package(zkotv3::PackageIdentifiers::Defaults(1, "v"));
  std::string body;
  package.ComposeBody(text, std::string(), body);
  return 0;
}
