/*
 * Loads small sets of records into a simulated level and checks two kinds of entity: a set that
 * carries other entities along, and a billboard that turns to the camera and fades when something
 * blocks the view. Both fixtures write their model files first, build records with small helpers,
 * pass them to Load and then fetch the live entities by name. The set tests follow members through
 * moves, a second start and cloning. The billboard tests drive Render by hand, with a shared
 * camera and a static frame number that outlives a single test, so the tests that set it put it
 * back to 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ext/physics_world.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "game/level/billboard.h"
#include "game/level/breakable.h"
#include "game/level/collision_entity.h"
#include "game/level/entity_set.h"
#include "game/level/tests/solid_fixture.h"

namespace {

using solid_test::Bool;
using solid_test::BoxLayout;
using solid_test::Float;
using solid_test::Int;
using solid_test::ModelLayout;
using solid_test::PathTo;
using solid_test::Quaternion;
using solid_test::Record;
using solid_test::SolidWorld;
using solid_test::Text;
using solid_test::Vec3;
using solid_test::Vectors;

// --- Entity sets ---------------------------------------------------------------------------------

class EntitySetTest : public ::testing::Test {
 protected:
  // The records refer to these two files by name, so both are written before a test calls Load.
  void SetUp() override {
    world_.WriteFile("crate.pig", solid_test::WriteModel(ModelLayout({{"glow_ShowOnBreak", Vec3()}})));
    world_.WriteText("crate.def", solid_test::ShapeDefXml({{"Total_COL", Vec3(), Vec3(1, 1, 1)}}));
  }
  // Leaves the "entities" field out altogether when the list is empty, instead of writing an empty
  // list. SetWithoutEntitiesDisablesItself and the clone test build their sets this way.
  static Record Set(const char* name, const std::vector<std::string>& members) {
    orlet::test::ParamWriter list;
    for (const std::string& member : members) list.Element(orlet::test::element::Path(member));
    Record record{"EntitySet", name};
    if (!members.empty()) record.fields.push_back({"entities", orlet::test::kTPath, list});
    return record;
  }
  // Returns count + 1 records: the shared definition "D" comes first, then the crates that point
  // to it. Crate i stands at x = i, so after a set has moved by m the expected position is simply
  // i + m.
  std::vector<Record> Crates(int count) {
    std::vector<Record> records = {Record("BreakableDef", "D",
                                          {Text("Model", "crate.pig"), Text("ShapeDefName", "crate.def")})};
    for (int i = 0; i < count; ++i) {
      Record crate{"Breakable", "crate" + std::to_string(i), {PathTo("Def", "D")}};
      crate.position = Vec3(static_cast<float>(i), 0, 0);
      records.push_back(crate);
    }
    return records;
  }
  SolidWorld world_;
};

// The set applies the difference between its old and new position to its members. Ten moves from x
// = 1 to x = 10 therefore carry crate2 from 2 to 12. Adding the full position at each move would
// give crate0 1 + 2 + ... + 10 = 55 instead of 10.
TEST_F(EntitySetTest, MoveCarriesRestartsAndShowsEveryMember) {
  std::vector<Record> records = Crates(3);
  records.push_back(Set("set", {"crate0", "crate1", "crate2"}));
  ASSERT_TRUE(world_.Load(records));
  EntitySet* set = world_.Find<EntitySet>("set");
  ASSERT_EQ(set->GetMembers().size(), 3u);
  EXPECT_FALSE(set->HasFlag(orlet::DataEntity::FlagEnabled));
  for (GameEntity* member : set->GetMembers()) {
    EXPECT_FALSE(member->HasFlag(orlet::DataEntity::FlagEnabled));
    EXPECT_FALSE(member->HasFlag(orlet::DataEntity::FlagVisible));
    // Placed breakables are templates; a live set member is one that was made live.
    kovo::TypeCast<Breakable>(member)->SetTemplate(false);
  }
  // Ten moves restart every member ten times: each restart releases what the last one built.
  for (int move = 1; move <= 10; ++move) set->SetPosition(Vec3(static_cast<float>(move), 0, 0));
  // After the moves the members want rendering and own a whole body again, although they were
  // loaded disabled and hidden. That shows the restart ran on them and not just a change of
  // position.
  for (size_t i = 0; i < set->GetMembers().size(); ++i) {
    GameEntity* member = set->GetMembers()[i];
    EXPECT_FLOAT_EQ(member->GetPosition().x, static_cast<float>(i) + 10.0f);
    EXPECT_TRUE(member->WantsRender());
    EXPECT_NE(kovo::TypeCast<Breakable>(member)->GetWholeBody(), nullptr) << "restarted";
  }
}

// Start collects the members, so running it again must not append them a second time. With a
// doubled list the single move by 1 would reach crate0 twice and leave it at 2 instead of 1, and
// crate1 at 3 instead of 2.
TEST_F(EntitySetTest, ASecondStartKeepsEachMemberOnceSoAMoveMovesItOnce) {
  std::vector<Record> records = Crates(2);
  records.push_back(Set("set", {"crate0", "crate1"}));
  ASSERT_TRUE(world_.Load(records));
  EntitySet* set = world_.Find<EntitySet>("set");
  set->Start();
  ASSERT_EQ(set->GetMembers().size(), 2u);
  for (GameEntity* member : set->GetMembers()) kovo::TypeCast<Breakable>(member)->SetTemplate(false);
  set->SetPosition(Vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(set->GetMembers()[0]->GetPosition().x, 1.0f);
  EXPECT_FLOAT_EQ(set->GetMembers()[1]->GetPosition().x, 2.0f);
}

TEST_F(EntitySetTest, SetWithoutEntitiesDisablesItself) {
  ASSERT_TRUE(world_.Load({Set("empty", {}), Record("marker", "m")}));
  EntitySet* set = world_.Find<EntitySet>("empty");
  EXPECT_TRUE(set->GetMembers().empty());
  EXPECT_FALSE(set->HasFlag(orlet::DataEntity::FlagEnabled));
}

// One set of names collects the names of both rounds, so two sets and four clones must give six
// different names. The sets are built by hand from the record class of the loaded set "a", and the
// unique_ptr owns them, which lets the end of the loop body test the cleanup.
TEST_F(EntitySetTest, ClonesAreNamedOnceAndFreedWithTheSet) {
  std::vector<Record> records = Crates(2);
  records.push_back(Set("a", {}));
  ASSERT_TRUE(world_.Load(records));
  std::vector<GameEntity*> sources = {world_.Find<GameEntity>("crate0"), world_.Find<GameEntity>("crate1")};
  std::set<std::string> names;
  for (int i = 0; i < 2; ++i) {
    auto set = std::make_unique<EntitySet>(world_.Find<EntitySet>("a")->GetRecordClass());
    set->CloneFrom(sources);
    EXPECT_TRUE(names.insert(set->GetName().ToStdString()).second);
    ASSERT_EQ(set->GetMembers().size(), 2u);
    for (GameEntity* member : set->GetMembers()) {
      EXPECT_TRUE(names.insert(member->GetName().ToStdString()).second) << member->GetName().ToStdString();
      // rfind with start position 0 can match at the beginning only, so this is a prefix test: a
      // clone's name is its set's name, an underscore and something more.
      EXPECT_EQ(member->GetName().ToStdString().rfind(set->GetName().ToStdString() + "_", 0), 0u);
      EXPECT_FALSE(kovo::TypeCast<Breakable>(member)->IsTemplate());
      EXPECT_NE(kovo::TypeCast<Breakable>(member)->GetWholeBody(), nullptr) << "a live copy";
    }
    // The count is 2 in the second round as well, because the first set has already taken its two
    // clones out of the list.
    EXPECT_EQ(world_.level.autoList.size(), 2u);
    // The set goes and takes its clones with it (LeakSanitizer reports them otherwise).
  }
  EXPECT_TRUE(world_.level.autoList.empty());
  EXPECT_EQ(world_.NumCollisionObjects(), 0);
}

// --- Billboards -------------------------------------------------------------------------------------

class BillboardTest : public ::testing::Test {
 protected:
  // The two nodes sit at different offsets, so each needs its own angle when it turns towards the
  // camera's position. The camera is also turned by 0.4 about z, which keeps its view direction
  // apart from the direction to the billboard.
  void SetUp() override {
    world_.WriteFile("sprite.pig", solid_test::WriteModel(ModelLayout({{"a", Vec3(1, 0, 0)}, {"b", Vec3(0, 0, 2)}})));
    world_.WriteFile("bare.pig", solid_test::WriteModel(ModelLayout()));
    camera_.SetPosition(Vec3(0, -20, 3));
    camera_.SetRotation(Quaternion::FromAxisAngle(Vec3(0, 0, 1), 0.4f));
    camera_.Update();
    world_.level.camera = &camera_;
  }
  static Record Board(const char* name, std::vector<solid_test::Field> more) {
    Record record{"Billboard", name, more};
    record.fields.push_back(Text("Model", "sprite.pig"));
    return record;
  }
  // Returns null when loading fails, so callers assert on the result before they use it. The board
  // is made visible here, since the tests call Render directly.
  Billboard* LoadOne(std::vector<solid_test::Field> fields) {
    if (!world_.Load({Board("bb", std::move(fields))})) return nullptr;
    Billboard* board = world_.Find<Billboard>("bb");
    board->SetVisible(true);
    return board;
  }
  SolidWorld world_;
  kovo::scene::Camera camera_;
};

// The axis is given as (0, 0, 5) on purpose: its length must not reach the rotation, which is why
// the turned axis is compared with 1 and not with 5.
TEST_F(BillboardTest, AxialTurningFacesTheCameraAboutTheAxis) {
  Billboard* board = LoadOne({Bool("AxialBillboarding", true), Vectors("AlignedAxis", {{0, 0, 5}})});
  ASSERT_NE(board, nullptr);
  board->Render();
  kovo::scene::Node* root = board->GetModel()->GetNode(0);
  for (size_t i = 0; i < root->GetChildCount(); ++i) {
    kovo::scene::Node* node = root->GetChild(i);
    const Quaternion world = node->GetWorldRotation();
    const Vec3 facing = Quaternion::Rotate(world, Vec3(0, 1, 0));
    const Vec3 axis = Quaternion::Rotate(world, Vec3(0, 0, 1));
    Vec3 toCamera = camera_.GetPosition() - node->GetWorldPosition();
    // A turn about z cannot tilt a node up or down, so the height is dropped before comparing. For
    // a node at (1, 0, 0) and the camera at (0, -20, 3) the direction (-1, -20, 3) becomes (-1,
    // -20, 0), and is then scaled to length 1.
    toCamera.z = 0.0f;
    toCamera = toCamera * (1.0f / toCamera.Length());
    EXPECT_NEAR(kovo::math::Dot(facing, toCamera), 1.0f, 1e-4f) << "node " << i;
    EXPECT_NEAR(axis.z, 1.0f, 1e-4f) << "the aligned axis stays fixed";
  }
}

// Without an axis the nodes face against the camera's view direction, not towards its position.
// The expected dot product is therefore -1 for both nodes, whatever their offsets.
TEST_F(BillboardTest, FreeTurningFacesAgainstTheViewDirection) {
  Billboard* board = LoadOne({});
  ASSERT_NE(board, nullptr);
  board->Render();
  kovo::scene::Node* root = board->GetModel()->GetNode(0);
  for (size_t i = 0; i < root->GetChildCount(); ++i) {
    const Quaternion world = root->GetChild(i)->GetWorldRotation();
    const Vec3 facing = Quaternion::Rotate(world, Vec3(0, 1, 0));
    EXPECT_NEAR(kovo::math::Dot(facing, camera_.GetForward()), -1.0f, 1e-4f) << "node " << i;
  }
}

// No "AlignedAxis" is given, so the axis reads as the zero vector, which defines no turning plane.
// The node must keep its identity rotation rather than pick up a division by zero.
TEST_F(BillboardTest, ZeroAxisAndNoCameraKeepTheNodes) {
  Billboard* board = LoadOne({Bool("AxialBillboarding", true), Bool("CheckCollision", true)});
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->GetAlignedAxis(), Vec3());
  board->Render();
  kovo::scene::Node* node = board->GetModel()->GetNode(0)->GetChild(0);
  EXPECT_EQ(node->GetRotation(), Quaternion()) << "a zero axis keeps the rotation";
  world_.level.camera = nullptr;
  const uint32_t rays = board->GetRayCount();
  board->Render();
  EXPECT_EQ(board->GetRayCount(), rays) << "no camera, no ray";
}

// The ray test sets only the target of the fade, and Update moves the current value towards it.
// Frame 100 casts the first ray, 101 to 105 cast none, and 106 and 112 are six frames after the
// ray before them.
TEST_F(BillboardTest, OcclusionFadesEverySixthFrame) {
  struct Case {
    uint32_t fadeMs;
    const char* why;
  } cases[] = {{100, "fades over its time"}, {0, "switches at once"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SolidWorld world;
    world.WriteFile("sprite.pig", solid_test::WriteModel(ModelLayout({{"a", Vec3(1, 0, 0)}})));
    world.level.camera = &camera_;
    // One Update is worth 20 ms. With a fade time of 100 ms that is a fifth of the way from 1 to
    // 0, hence 0.8 below; with a fade time of 0 the same Update reaches 0.
    world.application.SetStepUs(20000);
    ASSERT_TRUE(world.Load({Board("bb", {Bool("CheckCollision", true), Int("FadeTime", static_cast<int32_t>(c.fadeMs))})}));
    Billboard* board = world.Find<Billboard>("bb");
    board->SetVisible(true);
    // A wall half way between the camera (0, -20, 3) and the billboard at the origin.
    kovo::physics::ShapeDef def;
    kovo::physics::ShapeDef::Box box;
    box.width = 10.0f;
    box.length = 1.0f;
    box.height = 10.0f;
    def.AddShape(box);
    kovo::physics::PhysicsShape* shape = world.level.physics.CreateShape(&def, -1);
    kovo::physics::PhysicsRigidBody* wall = world.level.physics.CreateRigidBody(shape);
    wall->SetTransform(Vec3(0, -10, 1.5f), Quaternion());
    Billboard::SetFallbackFrameNumber(100);
    board->Render();
    EXPECT_EQ(board->GetRayCount(), 1u);
    EXPECT_FLOAT_EQ(board->GetFade().to, 1.0f) << "nothing in the way yet";
    // Until this call the wall exists but is not in the world, so the ray of frame 100 had nothing
    // to meet.
    world.World()->AddObject(wall);
    for (uint32_t frame = 101; frame <= 105; ++frame) {
      Billboard::SetFallbackFrameNumber(frame);
      board->Render();
    }
    EXPECT_EQ(board->GetRayCount(), 1u) << "no test within five frames";
    Billboard::SetFallbackFrameNumber(106);
    board->Render();
    EXPECT_EQ(board->GetRayCount(), 2u);
    EXPECT_FLOAT_EQ(board->GetFade().to, 0.0f) << "Bullet's ray meets the wall";
    board->Update();
    if (c.fadeMs == 0) {
      EXPECT_FLOAT_EQ(board->GetFade().current, 0.0f);
    } else {
      EXPECT_NEAR(board->GetFade().current, 0.8f, 1e-4f) << "20 ms of 100";
    }
    world.World()->RemoveObject(wall);
    Billboard::SetFallbackFrameNumber(112);
    board->Render();
    EXPECT_FLOAT_EQ(board->GetFade().to, 1.0f) << "the way is clear again";
  }
  // The frame number is static and would carry over into the next test.
  Billboard::SetFallbackFrameNumber(0);
}

// Twenty frames are more than three of the six-frame intervals, so a ray would have shown up if
// the check were on. The three flags ask for material parameters that the sprite model does not
// have; the lists stay empty and the fade stays at 1.
TEST_F(BillboardTest, WithoutCheckCollisionNoRayAndMissingParametersChangeNothing) {
  Billboard* board = LoadOne({Bool("FadeAlpha", true), Bool("FadeColor", true), Bool("RotationIntensity", true)});
  ASSERT_NE(board, nullptr);
  for (uint32_t frame = 0; frame < 20; ++frame) {
    Billboard::SetFallbackFrameNumber(frame);
    board->Render();
  }
  EXPECT_EQ(board->GetRayCount(), 0u);
  EXPECT_FLOAT_EQ(board->GetFade().current, 1.0f);
  EXPECT_TRUE(board->GetAlphaParameters().empty());
  EXPECT_TRUE(board->GetColorParameters().empty());
  EXPECT_TRUE(board->GetIntensityParameters().empty());
  Billboard::SetFallbackFrameNumber(0);
}

}  // namespace
