// Fuzz target of the file host's replies: the first byte picks the catalogue reader (even) or the
// files reader (odd), the rest is the reply's payload, delivered over a socket pair as the link
// delivers it. Any bytes must be read or refused without crashing, hanging or writing outside the
// scratch mirror folder.

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "cmake/fuzz_folder.h"
#include "engine/core/net.h"
#include "engine/stream/remote_file_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kovo::fuzz::RunFolder folder = [] {
    const char* base = std::getenv("TMPDIR");
    return kovo::fuzz::RunFolder(std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kovo-remote-fuzz-XXXXXX");
  }();
  static const std::string mirror = (folder.IsMade() ? folder.Path() : std::string(".")) + "/mirror";
  if (size == 0 || size > (1u << 16)) return 0;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  const uint32_t type = (data[0] & 1) != 0 ? kovo::stream::kRemoteFilesMessage : kovo::stream::kRemoteCatalogueMessage;
  std::vector<uint8_t> message(8);
  for (int i = 0; i < 4; ++i) {
    message[i] = static_cast<uint8_t>(length >> (8 * i));
    message[4 + i] = static_cast<uint8_t>(type >> (8 * i));
  }
  message.insert(message.end(), data + 1, data + size);
  // A whole message fits the socket pair's buffer; the reader never waits for more.
  const int bufferSize = 1 << 18;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize));
  if (::send(pair[0], message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
  }
  kovo::net::TcpConnection connection(pair[1]);
  kovo::net::MessageReader reply(1u << 17);
  if (reply.Read(connection, 1.0f) >= 0) {
    if (type == kovo::stream::kRemoteCatalogueMessage) {
      std::vector<kovo::stream::RemoteFileCache::CatalogueFolder> catalogue;
      kovo::stream::ReadCatalogue(reply, &catalogue);
    } else {
      std::unordered_set<std::string> asked = {"a", "d/b.txt", "../x", std::string("n\0z", 3)};
      uint32_t fileCount = 0;
      kovo::stream::WriteFilesReply(reply, kovo::String(mirror), &asked, 1u << 16, &fileCount);
    }
  }
  ::close(pair[0]);
  return 0;
}
