// "QF.Cars"."Garage"'s cameras over the cars' garage level: its camera entities, the level's camera
// director and the main menu's garage camera movie as the showroom's host records them.

#include "game/bindings/car_classes.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "game/cars/tests/garage_fixture.h"

namespace {

using bindings_test::N;
using bindings_test::S;
namespace gt = kovo::cars::garage_test;

class GarageCameraTest : public bindings_test::BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    world = std::make_unique<gt::GarageWorld>();
    ASSERT_TRUE(world->loaded);
  }
  void TearDown() override {
    world.reset();
    BindingsTest::TearDown();
  }
  flinta::ASClass* Garage() { return player->as3Engine().getClass(flinta::String("QF.Cars"), flinta::String("Garage"), true); }

  std::unique_ptr<gt::GarageWorld> world;
};

TEST_F(GarageCameraTest, SetCameraPutsTheNamedCameraInTheMenuSlotAndRunsTheMenuMovie) {
  kovo::CameraController* dealer = world->Camera("CameraGarageDealer")->GetController();
  kovo::CameraController* direct = world->Camera("CameraGarageDirect")->GetController();
  const struct {
    const char* why;
    std::vector<flinta::ASValue> arguments;
    kovo::CameraController* slot;  // null: the free camera
    int32_t movieKey;
    bool moviePlaying;
  } rows[] = {
      {"a camera entity", {S("CameraGarageDealer"), N(200)}, dealer, -1, false},
      {"the main menu's camera plays the movie from its key", {S("CameraGarageDirect")}, direct, 35000, true},
      {"no such entity: the slot stays, the movie stops", {S("Nowhere")}, direct, 35000, false},
      {"an entity that is no camera", {S("Garage_Logos_Marker")}, direct, 35000, false},
      {"the free camera leaves the movie alone", {S("FreeCam")}, nullptr, 35000, false},
  };
  world->host.movieKey = -1;
  world->host.moviePlaying = true;
  for (const auto& row : rows) {
    Call(Garage(), "SetCamera", row.arguments);
    if (row.slot != nullptr) {
      EXPECT_EQ(world->SlotCamera(), row.slot) << row.why;
    } else {
      ASSERT_NE(world->garage->GetFreeCamera(), nullptr) << row.why;
      EXPECT_EQ(world->SlotCamera(), world->garage->GetFreeCamera()) << row.why;
    }
    EXPECT_EQ(world->host.movieKey, row.movieKey) << row.why;
    EXPECT_EQ(world->host.moviePlaying, row.moviePlaying) << row.why;
  }
}

TEST_F(GarageCameraTest, ThePlayingSwitchOfTheMenuMovie) {
  Call(Garage(), "SetPlayingCameraGarage", {flinta::ASValue(true)});
  EXPECT_TRUE(world->host.moviePlaying);
  Call(Garage(), "SetPlayingCameraGarage", {flinta::ASValue(false)});
  EXPECT_FALSE(world->host.moviePlaying);
  Call(Garage(), "SetPlayingCameraGarage", {flinta::ASValue(true)});
  Call(Garage(), "SetPlayingCameraGarage");
  EXPECT_FALSE(world->host.moviePlaying) << "no argument pauses";
  Call(Garage(), "SetUIFullScreenMode", {flinta::ASValue(true)});
  EXPECT_TRUE(world->host.uiFullScreen);
  Call(Garage(), "SetUIFullScreenMode");
  EXPECT_FALSE(world->host.uiFullScreen) << "no argument leaves the mode";
}

TEST_F(GarageCameraTest, PaintsNeedADrawnCar) {
  // The showroom's stand-in cars are no drawn cars: the paint members change nothing and every
  // colour entry reads as not shown.
  world->garage->SetCurrentCarDef(world->Def("CarDef_Starter"));
  Call(Garage(), "ShowColor", {S("RED")});
  Call(Garage(), "ResetColor");
  const flinta::ASValue colors = CallValue(Garage(), "GetCarColors");
  auto* array = static_cast<flinta::ASArray*>(colors.toObject());
  ASSERT_NE(array, nullptr);
  for (int i = 0; i < array->size(); ++i) {
    flinta::ASValue entry, owned;
    array->getAt(i, &entry);
    ASSERT_TRUE(entry.toObject()->getMember(flinta::StringI("Owned"), &owned));
    EXPECT_FALSE(owned.toBool());
  }
}

}  // namespace
