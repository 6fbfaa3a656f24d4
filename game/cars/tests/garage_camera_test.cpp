// The garage's free camera driven by touch scripts, its orbit from an eye position, the idle spin,
// and the garage material names.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ext/orbit_cameras.h"
#include "game/cars/garage.h"
#include "game/cars/tests/garage_fixture.h"

namespace kovo::cars {
namespace {

using garage_test::FakeTouch;
using garage_test::GarageWorld;
using Touches = std::vector<GarageTouch>;

// A garage in its free camera state over the shown starter car.
struct FreeCameraWorld : GarageWorld {
  FreeCameraWorld() {
    garage->OnEnter();
    garage->SetSelectedCarName(String("starter"));
    RunFrames(20);
    garage->EnterFreeCameraGarage();
    garage->Update(33);
    host.calls.clear();
  }
};

TEST(GarageFreeCamera, TouchScripts) {
  struct Case {
    const char* why;
    uint32_t frameMicros;
    std::vector<Touches> events;
    bool exits;
    std::vector<float> velocities;  // velX after each of the events that follow the script (no touches)
  } cases[] = {
      {"a tap of 400 ms within 2.5 mm exits", 33333,
       {{FakeTouch(7, 1, 100, 100, 100, 100)}, {FakeTouch(7, 4, 110, 100, 100, 100, 400)}}, true, {0.0f}},
      {"the same touch held 600 ms does not", 33333,
       {{FakeTouch(7, 1, 100, 100, 100, 100)}, {FakeTouch(7, 4, 110, 100, 100, 100, 600)}}, false, {0.0f}},
      {"a swipe of 60 pixels per event goes on at 45 and slows by 0.9", 33333,
       {{FakeTouch(7, 1, 100, 100, 100, 100)},
        {FakeTouch(7, 2, 160, 100, 100, 100)},
        {FakeTouch(7, 2, 220, 100, 100, 100)},
        {FakeTouch(7, 4, 220, 100, 100, 100, 100)}},
       false,
       {45.0f, 40.5f, 36.45f}},
      {"a slow drag keeps no inertia", 33333,
       {{FakeTouch(7, 1, 100, 100, 100, 100)},
        {FakeTouch(7, 2, 103, 100, 100, 100)},
        {FakeTouch(7, 4, 103, 130, 100, 100, 900)}},
       false,
       {0.0f}},
      {"a release in the touch's first frame (no touch time) keeps no inertia", 0,
       {{FakeTouch(7, 1, 100, 100, 100, 100)},
        {FakeTouch(7, 2, 200, 100, 100, 100)},
        {FakeTouch(7, 4, 200, 100, 100, 100, 10)}},
       false,
       {0.0f}},
  };
  for (const Case& c : cases) {
    FreeCameraWorld world;
    Garage& garage = *world.garage;
    world.host.frameMicros = c.frameMicros;
    for (const Touches& event : c.events) EXPECT_TRUE(garage.OnInput(event)) << c.why;
    const bool exited = !world.host.calls.empty() && world.host.calls.back() == "MainMenu:Main/root ExitFreeCamera";
    EXPECT_EQ(exited, c.exits) << c.why;
    for (float expected : c.velocities) {
      garage.OnInput({});
      EXPECT_NEAR(garage.GetVelocityX(), expected, 1e-4f) << c.why;
    }
    EXPECT_TRUE(std::isfinite(garage.GetYaw()) && std::isfinite(garage.GetPitch())) << c.why;
    EXPECT_GE(garage.GetYaw(), 0.0f) << c.why;
    EXPECT_LT(garage.GetYaw(), 2.0f * math::kPi) << c.why;
  }
}

// A fast drag past either end of the pitch range stops the camera at that end.
TEST(GarageFreeCamera, ADragPastThePitchRangeStopsAtItsEnd) {
  struct Case {
    const char* why;
    float toY;  // the drag from y = 500 in one event
    float pitch;
  } const cases[] = {
      {"down past the lowest pitch", 0.0f, 0.12f},
      {"up past the highest pitch", 1000.0f, 0.7f},
  };
  for (const Case& c : cases) {
    FreeCameraWorld world;
    Garage& garage = *world.garage;
    garage.OnInput({FakeTouch(1, 1, 100, 500, 100, 500)});
    garage.OnInput({FakeTouch(1, 2, 100, c.toY, 100, 500)});
    garage.Update(33);
    EXPECT_FLOAT_EQ(garage.GetPitch(), c.pitch) << c.why;
  }
}

TEST(GarageFreeCamera, PinchZoomsByTheChangeOfDistance) {
  FreeCameraWorld world;
  Garage& garage = *world.garage;
  const float before = garage.GetFov();
  garage.OnInput({FakeTouch(1, 1, 100, 100, 100, 100)});
  garage.OnInput({FakeTouch(1, 2, 100, 100, 100, 100), FakeTouch(2, 1, 200, 100, 200, 100)});
  garage.OnInput({FakeTouch(1, 2, 110, 100, 100, 100), FakeTouch(2, 2, 190, 100, 200, 100)});
  EXPECT_NEAR(garage.GetFov(), before + (100.0f - 80.0f) * 0.001f, 1e-5f);
}

TEST(GarageFreeCamera, IdleSpinTurnsInTheLastSwipesDirectionAfter300Ms) {
  for (float direction : {1.0f, -1.0f}) {
    FreeCameraWorld world;
    Garage& garage = *world.garage;
    const float x = 100.0f + direction * 60.0f;
    garage.OnInput({FakeTouch(1, 1, 100, 100, 100, 100)});
    garage.OnInput({FakeTouch(1, 2, x, 100, 100, 100)});
    garage.OnInput({FakeTouch(1, 4, x, 100, 100, 100, 200)});
    for (int i = 0; i < 40; ++i) garage.OnInput({});  // the inertia dies out
    garage.Update(100);
    garage.Update(100);
    const float yaw = garage.GetYaw();
    garage.Update(100);  // idle for 300 ms: still
    EXPECT_FLOAT_EQ(garage.GetYaw(), yaw);
    garage.Update(240);
    const float turned = std::remainder(garage.GetYaw() - yaw, 2.0f * math::kPi);
    EXPECT_NEAR(turned, direction * 240.0f / 24000.0f, 1e-5f) << direction;
  }
}

TEST(GarageFreeCamera, AnEyeAtTheCarKeepsTheStoredOrbit) {
  FreeCameraWorld world;
  Garage& garage = *world.garage;
  RacerEntity* car = garage.GetDisplayedCar();
  ASSERT_NE(car, nullptr);
  const float yaw = garage.GetYaw(), pitch = garage.GetPitch();
  garage.SetCamera(1000, car, car->GetPosition());
  EXPECT_FLOAT_EQ(garage.GetYaw(), yaw);
  EXPECT_FLOAT_EQ(garage.GetPitch(), pitch);
  ASSERT_NE(garage.GetFreeCamera(), nullptr);
  garage.Update(33);
  EXPECT_TRUE(std::isfinite(garage.GetFreeCamera()->GetPosition().x));
  // An eye behind and above: the pitch is the elevation angle, the yaw wrapped.
  garage.SetCamera(0, car, car->GetPosition() + math::Vec3{0.0f, -3.0f, 3.0f});
  EXPECT_NEAR(garage.GetPitch(), math::kPi / 4.0f, 1e-5f);
  EXPECT_NEAR(garage.GetYaw(), math::kPi, 1e-5f);
}

TEST(GarageMaterials, GarageNames) {
  struct Case {
    const char* name;
    bool toGarage;
    const char* swapped;
  } cases[] = {
      {"paint", true, "garage_paint"},
      {"garage_paint", true, ""},  // already the garage material
      {"garage_paint", false, "paint"},
      {"paint", false, ""},
      {"paint_garage_x", true, ""},   // holds the word: not swapped to the garage
      {"paint_garage_x", false, ""},  // only a leading "garage_" is taken off
      {"GARAGE_Paint", false, "Paint"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Garage::GarageMaterialName(String(c.name), c.toGarage).ToStdString(), c.swapped)
        << c.name << " " << c.toGarage;
  }
}

}  // namespace
}  // namespace kovo::cars
