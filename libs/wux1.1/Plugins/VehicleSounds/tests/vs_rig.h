#pragma once

// A vehicle-sound instance under test: packages written into a private folder, the injected
// clock, the shared thread's passes run by the test, blocks rendered at a rate the test sets.

#include <memory>
#include <string>
#include <vector>

#include "data/writers/vs_package_writer.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds_internal.h"
#include "libs/wux1.1/src/tests/test_dir.h"

namespace vs_test {

class VsRig {
 public:
  VsRig() {
    wux::vs::VehicleSounds::SetSharedThreadEnabled(false);
    wux::vs::VehicleSounds::SetClock(&Clock, this);
  }
  ~VsRig() {
    wux::vs::VehicleSounds::SetClock(nullptr, nullptr);
    wux::vs::VehicleSounds::SetSharedThreadEnabled(true);
  }

  std::string Write(const Package& package, const std::string& name = "car.wxvs") {
    const std::string path = dir / name;
    WriteFile(path, WritePackage(package));
    return path;
  }

  // An instance with the package loaded (null when Init fails). Each instance reads a file of its
  // own: rewriting a package another live instance has mapped would cut the file under its reads.
  std::unique_ptr<wux::vs::VehicleSounds> Make(const Package& package, const char* configuration = "v8",
                                               const wux::vs::BufferOptions* options = nullptr) {
    auto sounds = std::make_unique<wux::vs::VehicleSounds>();
    const std::string name = made_ == 0 ? "car.wxvs" : "car" + std::to_string(made_) + ".wxvs";
    ++made_;
    if (!sounds->Init(Write(package, name).c_str(), configuration, nullptr, options)) return nullptr;
    return sounds;
  }

  // A state at this RPM and gear, everything at the origin.
  static wux::vs::VehicleState State(int32_t rpm, int32_t gear = 1) {
    wux::vs::VehicleState state;
    state.rpm = rpm;
    state.gear = gear;
    return state;
  }

  // One pass of the shared thread, then one block; the mono block (the stereo one in *stereo).
  std::vector<int32_t> Block(wux::vs::VehicleSounds& sounds, int32_t frames, int32_t rate = 44100,
                             std::vector<int32_t>* stereo = nullptr, const wux::MixGlobals& globals = {}) {
    wux::vs::VehicleSounds::RunSharedPass();
    std::vector<int32_t> out(static_cast<size_t>(frames) * 2, 0);
    sounds.GetInternal()->GenerateWith(out.data(), frames, rate, globals);
    now += static_cast<double>(frames) / rate;
    if (stereo) *stereo = out;
    std::vector<int32_t> mono = sounds.GetInternal()->GetLastMono();
    mono.resize(static_cast<size_t>(frames));
    return mono;
  }

  // `blocks` blocks of `frames`, the mono output joined.
  std::vector<int32_t> Render(wux::vs::VehicleSounds& sounds, int32_t blocks, int32_t frames, int32_t rate = 44100) {
    std::vector<int32_t> all;
    for (int32_t b = 0; b < blocks; ++b) {
      const std::vector<int32_t> mono = Block(sounds, frames, rate);
      all.insert(all.end(), mono.begin(), mono.end());
    }
    return all;
  }

  wux::testing::TestDir dir;
  double now = 100.0;

 private:
  static double Clock(void* context) { return static_cast<VsRig*>(context)->now; }
  int made_ = 0;
};

}  // namespace vs_test
