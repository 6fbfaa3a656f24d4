// The tracking state files from outside: one input is written as "tracking.json" and as each
// snapshot file, then the manager's Init reads them all and replays what fits the schema. No input
// may end the process, and every replayed event must carry its schema's value count.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cmake/fuzz_folder.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/tracking_schema.h"

namespace {

class CountCheckingSink : public kovo::tracking::TrackingEventSink {
 public:
  void Send(const std::shared_ptr<zkotv3::EventParams>& event) override {
    if (static_cast<int32_t>(event->values.size()) != kovo::tracking::GetSchemaParameterCount(event->type)) {
      __builtin_trap();
    }
  }
  void OnLaunch(unsigned, const std::string&, const std::string&) override {}
  void OnResume() override {}
  void OnPause() override {}
  void Update() override {}
};

std::string Folder() {
  static const kovo::fuzz::RunFolder made("/tmp/kovo_tracking_fuzz_XXXXXX");
  static const std::string folder = made.Path() + "/";
  return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CountCheckingSink sink;
  kovo::tracking::GameTrackingManager& manager = kovo::tracking::GameTrackingManager::GetInstance();
  manager.Reset();
  manager.SetLinks(nullptr, &sink, nullptr);
  manager.Configure(Folder(), "");
  for (const char* name : {"tracking.json", "tracking_smp_hr.json", "tracking_ti.json"})
    Write(Folder() + name, data, size);
  manager.Init();
  Json::Value read;
  manager.LoadJsonData("tracking.json", read);
  return 0;
}
