// The electric pulse: charge and blast timing, the second switch-on, a model without the node.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/cars/car_entity.h"
#include "game/cars/emp_effect.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars {
namespace {

using test::ChunkKind;
using test::FakeTrack;

TEST(EmpEffect, ChargesThenBlastsAtTheCarWithoutAPulseNode) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  struct Case {
    const char* why;
    float chargeSeconds;
    int framesBeforeBlast;  // 20 ms updates that pass without a blast
  } const cases[] = {
      {"a charge time of 0 blasts on the first update", 0.0f, 0},
      {"a 100 ms charge blasts on the fifth update", 0.1f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The link registers itself when built, so it has to exist before the car. Being declared
    // first, it is also destroyed after the car, and each row starts with an empty call list.
    test::RecordingRaceLink link;
    // 0.1 s is five updates of 20 ms: four pass in the loop below and the fifth, checked after it,
    // blasts.
    link.params["electricPulseCountTime"] = c.chargeSeconds;
    auto car = track.MakeCar(4);
    car->CreatePulseEffect();
    car->FireElectricPulse();
    EXPECT_TRUE(car->IsPulseActive());
    EXPECT_EQ(link.calls, std::vector<std::string>{"sound k_SND_SFX_EMP_Blast"});
    car->FireElectricPulse();
    EXPECT_EQ(link.calls.size(), 1u) << "a second switch-on changes nothing";
    EmpEffect& pulse = *car->GetPulseEffect();
    for (int i = 0; i < c.framesBeforeBlast; ++i) {
      pulse.Update(20);
      EXPECT_FALSE(pulse.HasBlasted());
    }
    link.calls.clear();
    // "stop 1" names the handle the link gave the first sound, the one started by the switch-on.
    // Clearing the calls does not restart the handle count.
    pulse.Update(20);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"shake 0.5 50 75 1500", "alert 1", "stop 1"}));
    EXPECT_FALSE(car->IsPulseActive()) << "without blast particles the pulse ends with the blast";
    EXPECT_EQ(pulse.GetBlastPoint().x, car->GetPosition().x) << "no pulse node: centred on the car";
    EXPECT_EQ(pulse.GetBlastPoint().y, car->GetPosition().y);
  }
}

}  // namespace
}  // namespace kovo::cars
