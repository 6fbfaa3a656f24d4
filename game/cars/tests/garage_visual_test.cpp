// The garage with the drawn car: display cars are CarVisualEntity objects set up in garage mode on
// a written car model, their front wheels steered, and their materials swapped for the garage
// techniques that exist.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/video/render_technique.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/garage_visual_builder.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/garage_fixture.h"

namespace kovo::cars {
namespace {

constexpr const char* kGarageTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_color\" type=\"vec4\" val=\"material.color\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
    "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }]]>"
    "</fshader></shader></pass></technique>";

TEST(GarageVisual, ShowsADrawnCarWithSteeredWheelsAndGarageMaterials) {
  test::CarModelFolder models;
  // Each file's name is the key the test relies on later: "starter.mdl" goes with the car name
  // "starter", and garage_exterior.xml is found as the technique "garage_exterior". The folder and
  // the builder are declared before the world, so the world, which holds the builder's address, is
  // destroyed first.
  models.Add("starter.mdl", scene::test::WriteModelFile(test::CarModelDesc()).bytes);
  // The strlen end leaves out the terminating NUL, so the written file holds only the XML text.
  models.Add("garage_exterior.xml", std::vector<uint8_t>(kGarageTechnique, kGarageTechnique + std::strlen(kGarageTechnique)));
  CarVisualGarageBuilder builder;
  garage_test::GarageWorld world({}, &builder);
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetSelectedCarName(String("starter"));
  world.RunFrames(20);

  // The cast result and the model are checked with ASSERT, not EXPECT, because the lines below
  // dereference them.
  auto* car = TypeCast<CarVisualEntity>(garage.GetDisplayedCar());
  ASSERT_NE(car, nullptr);
  EXPECT_TRUE(car->IsGarageMode());
  EXPECT_EQ(car->GetCarDef(), world.Def("CarDef_Starter"));
  EXPECT_TRUE(car->AreLightsEnabled());
  EXPECT_FALSE(car->IsDrivingActive());
  EXPECT_EQ(car->GetPosition().y, 2.0f) << "on the marker";
  EXPECT_EQ(world.level.GetFocusedCar(), car);
  scene::Model* model = car->GetModel();
  ASSERT_NE(model, nullptr);

  // A turn by an angle has sin and cos of half that angle in z and w. Here they are sin 15° and
  // cos 15°, so the front wheels must stand 30 degrees round the z axis.
  const math::Quaternion steered{0.0f, 0.0f, 0.25881904f, 0.9659258f};
  for (int16_t node : {test::kSteerFL, test::kSteerFR}) {
    EXPECT_TRUE(math::NearlyEqual(model->GetNode(node)->GetRotation(), steered)) << node;
  }
  EXPECT_TRUE(math::NearlyEqual(model->GetNode(test::kSteerBL)->GetRotation(), math::Quaternion{})) << "rear wheels straight";

  // The index is signed so that a missing material can show as a negative value. It has to be
  // checked before the cast to size_t, which would turn -1 into a huge index.
  const int32_t exterior = model->FindMaterialIndex(String("exterior"));
  const int32_t license = model->FindMaterialIndex(String("license"));
  ASSERT_GE(exterior, 0);
  ASSERT_GE(license, 0);
  const video::RenderTechniquePtr garageTechnique = video::RenderTechniqueMgr::GetInstance().Find(String("garage_exterior"));
  ASSERT_NE(garageTechnique, nullptr) << "the garage variant was loaded";
  EXPECT_EQ(model->GetMaterial(static_cast<size_t>(exterior)).GetTechnique(), garageTechnique.get());
  // Only the exterior variant was put in the folder, so this material covers the other branch:
  // without a garage technique to swap in, it must not pick up the one loaded for its neighbour.
  EXPECT_NE(model->GetMaterial(static_cast<size_t>(license)).GetTechnique(), garageTechnique.get())
      << "no garage file: the material stays";
  // Clearing the display must also drop the level's focus, which pointed at the displayed car.
  // Neither car nor model is used after this call.
  garage.ClearDisplay();
  EXPECT_EQ(world.level.GetFocusedCar(), nullptr);
}

// One second (125 ticks of 8 ms) moving the car's body along y.
std::vector<uint8_t> DriveAnimation(float fromY, float toY) {
  // The track has just two keys, at tick 0 and tick 125, so the distance covered is toY - fromY.
  // The "Car" node moves, not the entity, which is why the test below reads the node's position.
  anim::test::AnimDesc desc;
  desc.nodeTracks.push_back(scene::test::PositionTrack("Car", {0, 125}, {{0.0f, fromY, 0.0f}, {0.0f, toY, 0.0f}}));
  return anim::test::WriteAnimationFile(desc).bytes;
}

// A car change with the drive animations: the shown car drives out (the garage waits for the whole
// animation), the next one drives in (the garage waits until 40 frames are left), and the arrived
// car's model is left without animation.
TEST(GarageVisual, ACarChangeDrivesTheOldCarOutAndTheNewOneIn) {
  test::CarModelFolder models;
  models.Add("starter.mdl", scene::test::WriteModelFile(test::CarModelDesc()).bytes);
  models.Add("truck.mdl", scene::test::WriteModelFile(test::CarModelDesc()).bytes);
  models.Add("garage_car_out.anim", DriveAnimation(0.0f, 10.0f));
  // The drive-in ends at y 0, the same place the drive-out starts from, so a car whose animation
  // is removed on arrival is already at its resting place.
  models.Add("garage_car_in.anim", DriveAnimation(-10.0f, 0.0f));
  CarVisualGarageBuilder builder;
  garage_test::GarageWorld world({}, &builder);
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetSelectedCarName(String("starter"));
  world.RunFrames(20);
  auto* starter = TypeCast<CarVisualEntity>(garage.GetDisplayedCar());
  ASSERT_NE(starter, nullptr);
  // The heading is taken before the change starts, because the drive-out turns the entity and the
  // later check compares against the old rotation.
  const math::Quaternion heading = starter->GetRotation();

  // Animation is switched on only now, after the starter is on display, so the frames counted
  // below belong to the one change from starter to truck.
  garage.SetAnimateCars(true);
  garage.SetSelectedCarName(String("truck"));
  int lookUpFrames = 0, arriveFrames = 0;
  float farthestOut = 0.0f, farthestIn = 0.0f;
  // Before the first Update the garage may still be idle, so frame 0 is let through regardless.
  // The limit of 200 frames ends the loop if the change never finishes, and the kIdle check after
  // it then fails.
  for (int frame = 0; frame < 200 && (frame == 0 || garage.GetState() != Garage::kIdle); ++frame) {
    garage.Update(33);
    lookUpFrames += garage.GetState() == Garage::kLookUp ? 1 : 0;
    arriveFrames += garage.GetState() == Garage::kArrive ? 1 : 0;
    auto* shown = TypeCast<CarVisualEntity>(garage.GetDisplayedCar());
    if (shown == nullptr || shown->GetModel()->GetAnimation() == nullptr) continue;
    // The loop drives the garage alone, so the test advances the model itself. Without this step
    // the animation would stand still and the waits would not end through it. The node is read
    // afterwards, to see this frame's pose.
    shown->GetModel()->Update(33);
    const float y = shown->GetModel()->GetNode(test::kCar)->GetPosition().y;
    // The state tells the two cars apart: the maximum is kept while the old one leaves, the
    // minimum while the new one arrives. After 30 frames of 33 ms the drive-out has played 990 of
    // its 1000 ms, so y comes close to 9.9 and passes the limit of 9.
    if (garage.GetState() == Garage::kLookUp) farthestOut = std::max(farthestOut, y);
    if (garage.GetState() == Garage::kArrive) farthestIn = std::min(farthestIn, y);
    if (frame == 1) {
      ASSERT_NE(starter->GetModel()->GetAnimation(), nullptr) << "the drive-out plays";
      EXPECT_STREQ(starter->GetModel()->GetAnimation()->GetName().c_str(), "garage_car_out.anim");
      EXPECT_TRUE(math::NearlyEqual(starter->GetRotation(), math::Quaternion::Inverse(heading)))
          << "the entity turns round";
    }
  }
  EXPECT_EQ(garage.GetState(), Garage::kIdle);
  // 1000 ms at 33 ms a frame: about 30 frames waiting for the drive-out, about 29 for the drive-in.
  EXPECT_GE(lookUpFrames, 29);
  EXPECT_GE(arriveFrames, 27);
  EXPECT_GT(farthestOut, 9.0f) << "the old car drove away";
  EXPECT_LT(farthestIn, -5.0f) << "the new car came in from afar";
  auto* truck = TypeCast<CarVisualEntity>(garage.GetDisplayedCar());
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(truck->GetCarDef(), world.Def("CarDef_Truck"));
  EXPECT_EQ(truck->GetModel()->GetAnimation(), nullptr) << "cleared on arrival";
  EXPECT_EQ(truck->GetModel()->applyAtRender, 2u);
  // With the animation cleared, the builder has to report zero frames left for the arrived car.
  EXPECT_EQ(builder.GetAnimationFramesLeft(truck), 0);
}

}  // namespace
}  // namespace kovo::cars
