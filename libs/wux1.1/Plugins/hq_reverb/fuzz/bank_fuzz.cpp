// Fuzz target of the reverb's preset bank reader: the input is read as a bank file through the
// audio file system, then every preset is selected and a block is rendered with it.

#include <cstdint>
#include <vector>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "libs/wux1.1/src/fuzz/memory_hooks.h"
#include "libs/wux1.1/src/wux_filesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  wux::fuzz::SetInput(data, size);
  wux::FileSystemInterface* fs = wux::WuxNewFileSystem();
  fs->SetFileHooks(wux::fuzz::kMemoryHooks);
  wux::HqReverbBank bank;
  if (bank.Load("fuzz.pak")) {
    wux::HqReverbPortable reverb;
    reverb.Configure(8000.0f, 2, 0);
    std::vector<int32_t> buffer(2 * 64, 30000);
    for (int32_t i = 0; i < bank.GetPresetCount() && i < 16; ++i) {
      reverb.ApplyPreset(*bank.GetPreset(i), 0.0f);
      reverb.Process(buffer.data(), buffer.data(), 64);
    }
  }
  return 0;
}
