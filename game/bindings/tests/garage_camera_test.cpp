// "QF.Cars"."Garage"'s cameras over the cars' garage level: its camera entities, the level's camera
// director and the main menu's garage camera movie as the showroom's host records them.

#include "engine/anim/animation.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "game/bindings/car_classes.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/garage_visual_builder.h"
#include "game/cars/tests/car_model_fixture.h"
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
    // An argument list may be shorter than the member takes: only the first row gives the second
    // number.
    std::vector<flinta::ASValue> arguments;
    kovo::CameraController* slot;  // null: the free camera
    // The key the host holds after the row, not one the row must set: -1 here means that nothing
    // has moved the movie yet.
    int32_t movieKey;
    bool moviePlaying;
  } rows[] = {
      {"a camera entity", {S("CameraGarageDealer"), N(200)}, dealer, -1, false},
      {"the main menu's camera plays the movie from its key", {S("CameraGarageDirect")}, direct, 35000, true},
      {"no such entity: the slot stays, the movie stops", {S("Nowhere")}, direct, 35000, false},
      {"an entity that is no camera", {S("Garage_Logos_Marker")}, direct, 35000, false},
      {"the free camera leaves the movie alone", {S("FreeCam")}, nullptr, 35000, false},
  };
  // Both start values differ from what the rows must bring about: the movie plays, so the first
  // row's false can only come from the call, and -1 stays until the main menu's camera sets 35000.
  world->host.movieKey = -1;
  world->host.moviePlaying = true;
  // The rows share one world and depend on their order: the two failing names expect the camera
  // and the key 35000 that the second row left behind.
  for (const auto& row : rows) {
    Call(Garage(), "SetCamera", row.arguments);
    if (row.slot != nullptr) {
      EXPECT_EQ(world->SlotCamera(), row.slot) << row.why;
    } else {
      // Without this check a missing free camera would compare equal to an empty slot and the row
      // would pass.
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
  // Switched on first, since the call without an argument could otherwise find the movie already
  // paused and prove nothing.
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
    // The member must be found before its value counts: a missing one would leave the value
    // undefined, which also reads as false.
    ASSERT_TRUE(entry.toObject()->getMember(flinta::StringI("Owned"), &owned));
    EXPECT_FALSE(owned.toBool());
  }
}

// One second (125 ticks of 8 ms) moving the car's body along y.
std::vector<uint8_t> DriveAnimation(float fromY, float toY) {
  kovo::anim::test::AnimDesc desc;
  // Two keys, at ticks 0 and 125, with x and z kept at 0. The drive-out goes from y 0 to 10 and
  // the drive-in from -10 to 0, so the incoming car ends at the model's own origin.
  desc.nodeTracks.push_back(kovo::scene::test::PositionTrack("Car", {0, 125}, {{0.0f, fromY, 0.0f}, {0.0f, toY, 0.0f}}));
  return kovo::anim::test::WriteAnimationFile(desc).bytes;
}

// The menus' choice of another car reaches the drawn cars the game installs: the shown car drives
// out and the chosen one drives in; a camera change before the next frame cancels the drive.
TEST_F(GarageCameraTest, SelectCarDrivesTheCarsUnlessACameraChangeCancelsIt) {
  namespace ct = kovo::cars::test;
  using kovo::cars::CarVisualEntity;
  // The fixture's level goes first, so that each level built below is the only one.
  world.reset();
  // The empty name stands for no camera change; the others cover a camera entity of the level and
  // the free camera.
  for (const char* camera : {"", "CameraGarageDealer", "FreeCam"}) {
    SCOPED_TRACE(*camera != '\0' ? camera : "no camera change");
    const bool drives = *camera == '\0';
    ct::CarModelFolder models;
    models.Add("starter.mdl", kovo::scene::test::WriteModelFile(ct::CarModelDesc()).bytes);
    models.Add("truck.mdl", kovo::scene::test::WriteModelFile(ct::CarModelDesc()).bytes);
    models.Add("garage_car_out.anim", DriveAnimation(0.0f, 10.0f));
    models.Add("garage_car_in.anim", DriveAnimation(-10.0f, 0.0f));
    // The level gets only a pointer to the builder. Declared before the level, the builder and the
    // model folder are destroyed after it.
    kovo::cars::CarVisualGarageBuilder builder;
    gt::GarageWorld cars({}, &builder);
    ASSERT_TRUE(cars.loaded);
    kovo::cars::Garage& garage = *cars.garage;
    garage.OnEnter();
    Call(Garage(), "SelectCar", {S("CarDef_Starter")});
    // Enough frames for the first car to be displayed; the checks that follow need it in place.
    cars.RunFrames(20);
    auto* starter = kovo::TypeCast<CarVisualEntity>(garage.GetDisplayedCar());
    ASSERT_NE(starter, nullptr);
    EXPECT_EQ(starter->GetModel()->GetAnimation(), nullptr) << "the first car comes without a drive";

    Call(Garage(), "SelectCar", {S("CarDef_Truck")});
    // Falls between the choice and the first update, the moment at which a camera change has to
    // cancel the drive.
    if (!drives) Call(Garage(), "SetCamera", {S(camera)});
    garage.Update(33);  // idle: the change is seen
    garage.Update(33);  // leave: the drive-out starts
    const kovo::anim::Animation* out = starter->GetModel()->GetAnimation();
    if (drives) {
      ASSERT_NE(out, nullptr) << "the shown car drives out";
      EXPECT_STREQ(out->GetName().c_str(), "garage_car_out.anim");
    } else {
      EXPECT_EQ(out, nullptr) << "no drive after the camera change";
    }
    bool droveIn = false;
    // At most 200 steps of 33 ms, 6.6 seconds, which leaves ample room for two drives of one
    // second; the limit ends the loop should the garage never become idle.
    for (int frame = 0; frame < 200 && garage.GetState() != kovo::cars::Garage::kIdle; ++frame) {
      garage.Update(33);
      auto* shown = kovo::TypeCast<CarVisualEntity>(garage.GetDisplayedCar());
      if (shown == nullptr || shown->GetModel()->GetAnimation() == nullptr) continue;
      // The animation moves on by the same 33 ms as the garage, so a drive of 1000 ms takes about
      // 31 steps.
      shown->GetModel()->Update(33);
      // The display car is built again for the new car: the same entity may drive in.
      droveIn = droveIn || shown->GetModel()->GetAnimation()->GetName() == kovo::String("garage_car_in.anim");
    }
    EXPECT_EQ(droveIn, drives);
    // The truck is displayed in all three runs: a camera change cancels the drive, not the change
    // of car.
    auto* truck = kovo::TypeCast<CarVisualEntity>(garage.GetDisplayedCar());
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->GetCarDef(), cars.Def("CarDef_Truck"));
    // The displayed car is removed while the level, the builder and the model files still exist.
    garage.ClearDisplay();
  }
}

// "ShowColor" puts the repainted drawn car back on the showroom's marker; a paint the car does not
// have changes nothing.
TEST_F(GarageCameraTest, ShowColorPutsTheRepaintedCarOnTheMarker) {
  namespace ct = kovo::cars::test;
  world.reset();
  ct::CarModelFolder models;
  models.Add("starter.mdl", kovo::scene::test::WriteModelFile(ct::CarModelDesc()).bytes);
  kovo::cars::CarVisualGarageBuilder builder;
  gt::GarageWorld cars({}, &builder);
  ASSERT_TRUE(cars.loaded);
  kovo::cars::Garage& garage = *cars.garage;
  garage.OnEnter();
  garage.SetSelectedCarName(kovo::String("CarDef_Starter"));
  cars.RunFrames(20);
  auto* car = kovo::TypeCast<kovo::cars::CarVisualEntity>(garage.GetDisplayedCar());
  ASSERT_NE(car, nullptr);
  const kovo::math::Vec3 marker =
      kovo::TypeCast<GameEntity>(cars.database.FindEntityByName(kovo::String("GarageCarMarker")))->GetPosition();
  // The car is moved off the marker by hand; if it stayed there, its return could not be told from
  // nothing happening.
  const kovo::math::Vec3 away = marker + kovo::math::Vec3{50.0f, 0.0f, 0.0f};
  car->SetPosition(away);
  // The unknown paint is tried while the car is still away, so a call that wrongly placed the car
  // would show.
  Call(Garage(), "ShowColor", {S("no_such_paint")});
  EXPECT_EQ(car->GetPosition(), away) << "no paint of that name";
  Call(Garage(), "ShowColor", {S("VISUAL_STARTER")});
  EXPECT_EQ(car->GetPosition(), marker) << "the paint, named in other letters";
  // The entity and its model's root node each report a position, so both are compared.
  EXPECT_EQ(car->GetModel()->GetNode(0)->GetPosition(), marker) << "and its model";
  garage.ClearDisplay();
}

}  // namespace
