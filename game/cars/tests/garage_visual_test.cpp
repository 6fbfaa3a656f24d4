// The garage with the drawn car: display cars are CarVisualEntity objects set up in garage mode on
// a written car model, their front wheels steered, and their materials swapped for the garage
// techniques that exist.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/model.h"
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
  models.Add("starter.mdl", scene::test::WriteModelFile(test::CarModelDesc()).bytes);
  models.Add("garage_exterior.xml", std::vector<uint8_t>(kGarageTechnique, kGarageTechnique + std::strlen(kGarageTechnique)));
  CarVisualGarageBuilder builder;
  garage_test::GarageWorld world({}, &builder);
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetSelectedCarName(String("starter"));
  world.RunFrames(20);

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

  const math::Quaternion steered{0.0f, 0.0f, 0.25881904f, 0.9659258f};
  for (int16_t node : {test::kSteerFL, test::kSteerFR}) {
    EXPECT_TRUE(math::NearlyEqual(model->GetNode(node)->GetRotation(), steered)) << node;
  }
  EXPECT_TRUE(math::NearlyEqual(model->GetNode(test::kSteerBL)->GetRotation(), math::Quaternion{})) << "rear wheels straight";

  const int32_t exterior = model->FindMaterialIndex(String("exterior"));
  const int32_t license = model->FindMaterialIndex(String("license"));
  ASSERT_GE(exterior, 0);
  ASSERT_GE(license, 0);
  const video::RenderTechniquePtr garageTechnique = video::RenderTechniqueMgr::GetInstance().Find(String("garage_exterior"));
  ASSERT_NE(garageTechnique, nullptr) << "the garage variant was loaded";
  EXPECT_EQ(model->GetMaterial(static_cast<size_t>(exterior)).GetTechnique(), garageTechnique.get());
  EXPECT_NE(model->GetMaterial(static_cast<size_t>(license)).GetTechnique(), garageTechnique.get())
      << "no garage file: the material stays";
  garage.ClearDisplay();
  EXPECT_EQ(world.level.GetFocusedCar(), nullptr);
}

}  // namespace
}  // namespace kovo::cars
