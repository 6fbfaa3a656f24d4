// The reverb as the game installs it: handed to the real engine's SetBusDSP on "AUX1", configured
// and run by the real bus mixer of the output driver.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_minibus_system.h"

namespace wux::testing {
namespace {

// Runs the bus mixer once for `frames` frames and returns the interleaved stereo result, hence two
// samples per frame. Successive calls continue the same streams, so a tail can be followed from
// buffer to buffer.
std::vector<int32_t> RenderBuses(int frames) {
  std::vector<int32_t> master(static_cast<size_t>(frames) * 2u, 0);
  MiniBusManager::GetInstance()->_InitializeBusBuffers(master.data(), frames);
  return master;
}

TEST(HqReverbOnTheBus, TheEngineInstallsItOnAux1AndTheMixerRunsIt) {
  DriverRig rig;
  std::unique_ptr<WuxEngine> engine(MakeEngine());
  hq_reverb reverb;
  FunctionGenerator impulse([](int64_t frame) { return frame == 0 ? 1 << 20 : 0; });
  rig.Buses().AttachDataGeneratorToBus(kBusAux1, &impulse);
  ASSERT_TRUE(engine->SetBusDSP("AUX1", &reverb));
  // With the dry gain at 0 and the wet gain at 1, without a fade, the tail has to arrive by way of
  // the reverb's wet output.
  BusRoutingChange wetOnly;
  wetOnly.busName = "AUX1";
  wetOnly.kind = kRouteDryAndWet;
  wetOnly.dryGain = 0.0f;
  wetOnly.wetGain = 1.0f;
  wetOnly.fadeTime = 0.0f;
  rig.Driver().SetBusRouting(0, &wetOnly);

  bool tail = false;
  // At most 40 buffers of 1024 frames, about 0.93 s at 44100 Hz; the loop ends at the first buffer
  // that holds sound.
  for (int buffer = 0; buffer < 40 && !tail; ++buffer) {
    const std::vector<int32_t> out = RenderBuses(1024);
    if (buffer == 0) continue;  // the impulse's own buffer
    for (int32_t sample : out) tail = tail || sample != 0;
  }
  EXPECT_FLOAT_EQ(reverb.GetSampleRate(), 44100.0f) << "configured by the mixer at the output rate";
  EXPECT_TRUE(tail) << "the wet output of AUX1 carries the reverb's tail after the impulse";

  std::ostringstream text;
  JsonWriter writer(text);
  rig.Buses().GetDebugJson(writer);
  EXPECT_NE(text.str().find("hq_reverb"), std::string::npos) << "the bus dump holds the reverb's own";

  // The reverb and the generator are locals of this test while the bus manager is a singleton that
  // outlives them, so both are taken off the bus before they go out of scope.
  EXPECT_TRUE(engine->SetBusDSP("AUX1", nullptr));
  MiniBusManager::DetachDataGenerator(&impulse);
}

}  // namespace
}  // namespace wux::testing
