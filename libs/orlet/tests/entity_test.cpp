/*
 * Builds entity records byte by byte, loads them, and checks the objects that come out: their
 * type, fields, animation binding, parameters and the paths that lead through those parameters.
 * Most tests go through a OneEntityLevel, which pairs a database with a class made from the given
 * parameter list; a few construct entities directly with a null class. Several checks rest on
 * position in the byte stream: a parameter is written after the fields under test, so its value
 * comes out right if the reader consumed the right number of bytes before it.
 */
#include <gtest/gtest.h>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using namespace orlet;
using namespace orlet::test;
using kovo::math::Quaternion;
using kovo::math::Vec3;

// IsKindOf walks up the base classes and not down: an Entity is also a DataEntity, but not the
// reverse. TypeCast follows the same rule and gives null for the plain data entity.
TEST(EntityTest, TypeIdentityAndFlags) {
  // Declared first, so the database is destroyed after the two entities.
  Database database;
  DataEntity data(nullptr);
  Entity entity(nullptr);
  EXPECT_TRUE(data.IsKindOf(DataEntity::GetStaticTypeId()));
  EXPECT_FALSE(data.IsKindOf(Entity::GetStaticTypeId()));
  EXPECT_TRUE(entity.IsKindOf(DataEntity::GetStaticTypeId()));
  EXPECT_EQ(kovo::TypeCast<Entity>(static_cast<DataEntity*>(&data)), nullptr);
  EXPECT_EQ(kovo::TypeCast<Entity>(static_cast<DataEntity*>(&entity)), &entity);
  EXPECT_STREQ(data.GetTypeName(), "DataEntity");
  EXPECT_STREQ(entity.GetTypeName(), "Entity");
  EXPECT_EQ(data.GetFlags(), DataEntity::FlagRegistered);
  // 0x1C is 0x04, 0x08 and 0x10 together, one bit for each of the three states the message names.
  EXPECT_EQ(entity.GetFlags(), 0x1C) << "enabled, visible, animated; not registered";
  // Ids are handed out in order of construction, so swapping the two declarations above would
  // break these checks.
  EXPECT_EQ(data.GetId(), 1);
  EXPECT_EQ(entity.GetId(), 2);
}

// The same record is loaded with three animation names. Whether playback bytes follow the name
// depends on the name, so a wrong choice shifts the rest of the record, and the 99 written behind
// it would not come back as 99.
TEST(EntityTest, RecordFieldsAndAnimationBinding) {
  struct Case {
    const char* why;
    const char* animation;
    bool bound;
  };
  // The second name is written in lower case, so the match with "- None -" has to ignore case.
  const Case cases[] = {
      {"a named animation is bound", "Run", true},
      {"\"- None -\" binds nothing but consumes the playback bytes", "- none -", false},
      {"an empty name has no playback bytes", "", false},
  };
  for (const Case& c : cases) {
    // A new level for each case keeps the hook count below from adding up over the cases.
    OneEntityLevel level({{"n", kTInt32}});
    auto* entity = kovo::TypeCast<RecordingEntity>(level.Load(EntityWriter("Box")
                                                                   .Position({1, 2, 3})
                                                                   .Rotation({0, 0, 1, 0})
                                                                   .Scale({2, 2, 2})
                                                                   .Animation(c.animation, 4, 20, 1)
                                                                   .Param(ParamWriter().Int32(99))));
    ASSERT_NE(entity, nullptr) << c.why;
    EXPECT_EQ(entity->GetPosition(), Vec3(1, 2, 3)) << c.why;
    EXPECT_EQ(entity->GetRotation(), Quaternion(0, 0, 1, 0)) << c.why;
    EXPECT_EQ(entity->GetScale(), Vec3(2, 2, 2)) << c.why;
    int32_t n = 0;
    EXPECT_TRUE(entity->GetParamInt("n", n)) << c.why;
    EXPECT_EQ(n, 99) << c.why << ": the parameters read in step";
    EXPECT_EQ(entity->GetAnimationName().IsEmpty(), !c.bound) << c.why;
    const AnimationPlayback playback = entity->GetAnimationParams();
    EXPECT_EQ(playback.start, c.bound ? 4u : 0u) << c.why;
    // A fresh binding begins at its start frame, 4, not at 0. An entity without a binding keeps
    // the defaults, with -1 as its end.
    EXPECT_EQ(playback.current, c.bound ? 4u : 0u) << c.why;
    EXPECT_EQ(playback.end, c.bound ? 20 : -1) << c.why;
    InitAndStart(level.database);
    EXPECT_EQ(entity->animationChanges, c.bound ? 1 : 0) << c.why << ": Start announces a bound animation";
  }
}

// The hook counts real changes. The first call counts 1, "WALK" with equal data adds nothing
// because names compare without case, and moving the current frame to 3 makes it 2 although the
// name is the same.
TEST(EntityTest, SetAnimationCallsTheHookOnlyOnAChange) {
  Database database;
  RecordingEntity entity(nullptr);
  EXPECT_FALSE(entity.IsAnimationActive());
  entity.SetAnimationPlaying(true);  // no binding: nothing
  AnimationPlayback playback;
  playback.end = 30;
  entity.SetAnimation("Walk", playback);
  entity.SetAnimation("WALK", playback);
  EXPECT_EQ(entity.animationChanges, 1) << "same interned name and data";
  playback.current = 3;
  entity.SetAnimation("Walk", playback);
  EXPECT_EQ(entity.animationChanges, 2);
  entity.SetAnimationPlaying(true);
  EXPECT_TRUE(entity.IsAnimationActive());
  // Active needs a bound animation, the playing state and the enabled flag together; taking away
  // the flag is enough to end it while the animation is still playing.
  entity.SetAnimationEnabled(false);
  EXPECT_FALSE(entity.IsAnimationActive());
}

// The count is checked both ways: one parameter for a class of two, then two for a class of one.
// The parameter list is given when the level is built, so the second direction needs its own
// level.
TEST(EntityTest, RecordWhoseParameterCountDiffersFromItsClassIsRejected) {
  OneEntityLevel level({{"a", kTInt32}, {"b", kTInt32}});
  EXPECT_EQ(level.Load(EntityWriter("e").Param(ParamWriter().Int32(1))), nullptr);
  EXPECT_FALSE(level.loaded);
  OneEntityLevel more({{"a", kTInt32}});
  EXPECT_EQ(more.Load(EntityWriter("e").Param(ParamWriter().Int32(1)).Param(ParamWriter().Int32(2))), nullptr);
}

// The announced size decides where the next record begins. Reading less than that is accepted and
// the rest is skipped; reading more fails the whole level.
TEST(EntityTest, RecordReadingFewerBytesThanAnnouncedContinuesAfterIt) {
  OneEntityLevel level({});
  // Seven filler bytes inside the announced size. A loader that went on from where the entity
  // stopped reading would take 0x55 for the next child and never reach "second".
  const std::string record = EntityWriter("first").Bytes() + std::string(7, '\x55');
  const std::string bytes = DocumentWriter("L", FolderWriter("T")
                                                    .AddEntityRecord("Thing", record)
                                                    .AddEntity("Thing", EntityWriter("second")))
                                .Bytes();
  ASSERT_TRUE(LoadLevelBytes(level.database, bytes, &level.factory));
  EXPECT_NE(level.database.FindEntityByName("second"), nullptr);
  OneEntityLevel overrun({});
  // The last argument announces 10 bytes in place of the record's real length.
  const std::string shortSize = DocumentWriter("L", FolderWriter("T").AddEntityRecord(
                                                        "Thing", EntityWriter("x").Bytes(), 10))
                                    .Bytes();
  EXPECT_FALSE(LoadLevelBytes(overrun.database, shortSize, &overrun.factory)) << "the record runs past its size";
}

// An instance takes over the template's class, position and parameters, and gets a name of its own
// from the template's name and its own id, such as "Lamp_7" for id 7.
TEST(EntityTest, TemplateInstanceSharesParameters) {
  OneEntityLevel level({{"n", kTInt32}});
  auto* lamp = kovo::TypeCast<Entity>(level.Load(EntityWriter("Lamp").Position({5, 0, 0}).Param(ParamWriter().Int32(3))));
  ASSERT_NE(lamp, nullptr);
  // Declared after the level, so the instance goes away before the template whose parameter array
  // it shares.
  RecordingEntity instance(nullptr);
  instance.InitFromTemplate(*lamp);
  EXPECT_EQ(instance.GetName(), kovo::String::Format("Lamp_%d", instance.GetId()));
  EXPECT_EQ(instance.GetPosition(), Vec3(5, 0, 0));
  EXPECT_EQ(instance.GetParamAt(0), lamp->GetParamAt(0)) << "one shared array";
  EXPECT_EQ(instance.GetClass(), lamp->GetClass());
  // This test never calls InitAndStart, so an instance has its flags without a separate start
  // pass.
  EXPECT_TRUE(instance.HasFlag(DataEntity::FlagInitialised | DataEntity::FlagStarted));
}

// A path is read in pairs: a parameter name, then an element of its list, given as a bracketed
// index or a label. Labels match without case. "[7]" is tried as an index first and, with three
// elements, is then looked up as a label, which finds element 1.
TEST(EntityTest, PathsThroughEntityParameters) {
  OneEntityLevel level({});
  const std::string leaf = EntityWriter("leaf").Bytes();
  // The inner entity is a Holder too, so its own "items" list lets a path go one pair deeper:
  // "items/third" reaches it and "items/deep" goes on to its leaf.
  const std::string inner =
      EntityWriter("inner").Param(ParamWriter().Labelled("deep", element::Entity("Thing", leaf))).Bytes();
  DataEntity* holder = level.Load(EntityWriter("holder").Param(ParamWriter()
                                                                   .Labelled("first", element::Entity("Thing", leaf))
                                                                   .Labelled("[7]", element::Entity("Thing", leaf))
                                                                   .Labelled("third", element::Entity("Holder", inner))),
                                  "Holder");
  ASSERT_NE(holder, nullptr);
  const Param* items = holder->FindParam("items");
  struct Case {
    const char* why;
    const char* path;
    DataEntity* expected;
  };
  const Case cases[] = {
      {"bracketed index", "items/[2]", items->GetEntity(2)},
      {"label", "items/FIRST", items->GetEntity(0)},
      {"index 7 of 3 falls back to the label", "items/[7]", items->GetEntity(1)},
      {"one name is too few", "items", nullptr},
      {"unknown parameter", "other/[0]", nullptr},
      {"no such label", "items/fourth", nullptr},
      {"into the element's parameters", "items/third/items/deep",
       items->GetEntity(2)->FindParam("items") ? items->GetEntity(2)->FindParam("items")->GetEntity(0) : nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holder->FindEntityInParams(Path(kovo::String(c.path))), c.expected) << c.why;
  }
  // Through the database: a relative path starts with a registered entity's name.
  EXPECT_EQ(level.database.FindEntityByPath(Path(kovo::String("holder/items/first"))), items->GetEntity(0));
}

// The lookup has to check the parameter's type before it takes an element: an integer such as
// 0x1234 or a string is not an entity list and must not be read as one.
TEST(EntityTest, PathThroughANonEntityParameterFindsNothing) {
  OneEntityLevel level({{"n", kTInt32}, {"s", kTString}});
  DataEntity* entity = level.Load(EntityWriter("e").Param(ParamWriter().Int32(0x1234)).Param(ParamWriter().Str("x")));
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->FindEntityInParams(Path(kovo::String("n/[0]"))), nullptr);
  EXPECT_EQ(entity->FindEntityInParams(Path(kovo::String("s/[0]"))), nullptr);
}

// A class of kind 1 gives a plain DataEntity, which has no place for a position, an animation or a
// parent. Those bytes are in the record all the same and must be consumed, or the parameter behind
// them would not read as 8.
TEST(EntityTest, DataEntityKeepsOnlyNameAndParameters) {
  Database database;
  LibraryFileWriter lib;
  StandardTypes(lib).AddClass("Plain", 1, {{"n", kTInt32}});
  RecordingFactory factory;
  // The library goes in before the level, because the level's records refer to classes by name.
  ASSERT_TRUE(LoadLibraryBytes(database, lib.Bytes(), &factory));
  const std::string bytes =
      DocumentWriter("L", FolderWriter("T").AddEntity(
                              "Plain", EntityWriter("d").Position({1, 1, 1}).Animation("A").Parent("p", "node", 3).Param(
                                           ParamWriter().Int32(8))))
          .Bytes();
  ASSERT_TRUE(LoadLevelBytes(database, bytes, &factory));
  DataEntity* data = database.FindEntityByName("d");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(kovo::TypeCast<Entity>(data), nullptr);
  int32_t n = 0;
  EXPECT_TRUE(data->GetParamInt("n", n));
  EXPECT_EQ(n, 8);
}

}  // namespace
