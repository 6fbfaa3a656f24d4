// Fuzz target of the vehicle-sound package: the input is read as a package through the audio file
// system, its configuration "v8" loaded, then a few blocks are rendered from it.

#include <cstdint>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds_internal.h"
#include "libs/wux1.1/src/fuzz/memory_hooks.h"
#include "libs/wux1.1/src/wux_filesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  wux::fuzz::SetInput(data, size);
  wux::FileSystemInterface* fs = wux::WuxNewFileSystem();
  fs->SetFileHooks(wux::fuzz::kMemoryHooks);
  wux::vs::VehicleSounds::SetSharedThreadEnabled(false);
  wux::vs::VehicleSounds sounds;
  if (sounds.Init("fuzz.pak", "v8", nullptr, nullptr)) {
    sounds.Play(true);
    wux::vs::VehicleState state;
    std::vector<int32_t> stereo(2 * 256);
    for (int32_t rpm : {1000, 4000, 9000}) {
      state.rpm = rpm;
      state.gear = rpm / 1000;
      sounds.Update(&state);
      wux::vs::VehicleSounds::RunSharedPass();
      sounds.GetInternal()->GenerateWith(stereo.data(), 256, 22050, wux::MixGlobals{});
    }
  }
  return 0;
}
