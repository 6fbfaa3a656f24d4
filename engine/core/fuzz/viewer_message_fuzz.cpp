// Fuzz target of the statistics viewer's messages: the input is what a viewer sends (framed
// messages back to back), delivered over a socket pair and handled as the per-frame service
// handles them. Any bytes must be handled or refused without crashing or hanging.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/application.h"
#include "engine/core/net.h"
#include "engine/core/stat_server.h"
#include "engine/core/stat_service.h"

namespace {

class FuzzApp : public kovo::Application {
 public:
  void SetupFileSystem(int) override {}
  void OnIdle() override {}
  // No native text field here.
  void CreateTextInput() override {}
  void DeleteTextInput() override {}
  void Update() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzApp* app = [] {
    auto* made = new FuzzApp();
    made->Init();
    static bool flag = false;
    kovo::StatServer::Create().AddOptionVariable("flag", &flag, kovo::StatServer::kGameOption);
    return made;
  }();
  if (size > (1u << 16)) return 0;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  const int bufferSize = 1 << 18;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize));
  if (size != 0 && ::send(pair[0], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
  }
  ::shutdown(pair[0], SHUT_WR);  // a message cut short ends at once instead of waiting
  kovo::StatServer& server = kovo::StatServer::Create();
  kovo::net::TcpConnection viewer(pair[1]);
  for (int handled = 0; handled < 256 && viewer.IsOpen(); ++handled) {
    kovo::net::MessageReader message(1u << 16);
    if (message.Read(viewer, 1.0f) < 0) break;
    if (!kovo::HandleViewerMessage(*app, server, message)) break;
  }
  kovo::DisconnectViewer(*app, true);
  server.GetConsoleText().Clear();
  server.GetPendingPairs().clear();
  ::close(pair[0]);
  return 0;
}
