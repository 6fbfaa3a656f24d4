// Runs the framework's application shell on the SDL host in display-link mode with an
// application that clears the screen to one colour. After five frames it writes the file named
// by its first argument; it ends when the file named by the second exists (or after 3000 frames).

#include <GLES2/gl2.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "libs/zkf/app_delegate.h"
#include "host/host_loop.h"

namespace {

std::string g_readyFile;
std::string g_stopFile;

class ClearApp : public zkf::App {
 public:
  bool OnInit(const zkf::CreationSettings&) override { return true; }
  void OnFrame() override {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);  // magenta
    glClear(GL_COLOR_BUFFER_BIT);
    zkf::AppDelegate::GetShared()->Present(0);
    if (++frames_ == 5) std::fclose(std::fopen(g_readyFile.c_str(), "w"));
    if (std::filesystem::exists(g_stopFile)) Stop();
  }

 private:
  int frames_ = 0;
};

// The SDL host sends no activation at start; the loop stops when the application does.
class Runner : public zkf::AppDelegate {
 public:
  using AppDelegate::AppDelegate;
  void OnDisplayLink() override {
    AppDelegate::OnDisplayLink();
    if (GetApp() != nullptr && !GetApp()->IsRunning()) done = true;
  }
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s READY_FILE STOP_FILE\n", argv[0]);
    return 2;
  }
  g_readyFile = argv[1];
  g_stopFile = argv[2];
  zkf::SetCreateAppHook([]() -> zkf::App* { return new ClearApp; });
  kovo::host::HostSettings settings;
  settings.windowWidth = 320;
  settings.windowHeight = 480;
  std::string error;
  std::unique_ptr<kovo::host::Host> host = kovo::host::CreateSdlHost(settings, &error);
  if (host == nullptr) {
    std::fprintf(stderr, "no SDL host: %s\n", error.c_str());
    return 1;
  }
  zkf::CreationSettings creation;
  creation.updateMode = zkf::AppDelegate::kDisplayLink;
  Runner delegate(*host, creation);
  if (!delegate.LaunchFinished()) return 1;
  kovo::host::Event active;
  active.type = kovo::host::EventType::BecomeActive;
  delegate.OnEvent(active);
  kovo::host::LoopOptions options;
  int64_t frames = 0;
  while (!delegate.done && frames < 3000) {
    options.maxFrames = 1;
    frames += kovo::host::RunHostLoop(*host, delegate, options);
  }
  std::printf("shell ran %lld frames\n", static_cast<long long>(frames));
  return 0;
}
