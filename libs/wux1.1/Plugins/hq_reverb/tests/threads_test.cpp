#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "data/writers/fxb_writer.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"

namespace wux {
namespace {

// The game thread changes banks and presets while the audio thread configures and processes; run
// under ThreadSanitizer by the test command. Bounded by counts, not by time.
TEST(HqReverbThreads, PresetsAndBanksWhileProcessing) {
  testing::TestDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "reverbs.fxb", testing::WriteGameFxb()));
  const std::string bank = dir / "reverbs.fxb";
  for (int32_t vector : {0, 1}) {
    SCOPED_TRACE(vector);
    ForceVectorUnit(vector);
    hq_reverb reverb;
    ForceVectorUnit(-1);
    std::thread game([&] {
      for (int i = 0; i < 200; ++i) {
        if (i % 20 == 0) {
          EXPECT_EQ(reverb.LoadBank(bank.c_str()), 1);
        }
        reverb.SetPreset(i % 2 ? "Tunnel" : "Exterior", i % 3 ? 0.01f : 0.0f);
        EXPECT_STRNE(reverb.GetBankFileName(), "");
      }
    });
    std::vector<int32_t> buffer(2 * 256, 1000);
    for (int i = 0; i < 400; ++i) {
      if (i % 100 == 0) {
        EXPECT_EQ(reverb.Configure(i % 200 ? 48000.0f : 44100.0f, 2, 0), 1);
      }
      reverb.Activity(1);
      reverb.Process(buffer.data(), buffer.data(), 256);
      EXPECT_EQ(reverb.Activity(0), 1);
    }
    game.join();
  }
}

}  // namespace
}  // namespace wux
