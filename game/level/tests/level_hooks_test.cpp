/*
 * Checks the hooks that join a level to the running game: which class the factory makes for a type
 * key in a level file, how entity sounds reach the sound manager, and which hooks are installed
 * when the shell creates a game. Installed hooks are reached through Game's static functions and
 * the sound link through its own, so both are shared between tests. A test that installs local
 * hooks therefore clears them before it ends.
 */
#include "game/level/level_game_hooks.h"
#include "game/level/tests/test_level_hooks.h"

#include <gtest/gtest.h>

#include "engine/ext/sound_mgr.h"
#include "engine/core/engine.h"
#include "game/app/game.h"
#include "game/level/deco.h"
#include "game/level/physics_material.h"
#include "game/level/timer_entity.h"
#include "game/level/trigger_base.h"
#include "game/level/visibility_zone.h"
#include "game/level/world_entities.h"
#include "game/level/tests/level_test_support.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using orlet::test::EntityWriter;
using orlet::test::FolderWriter;
using orlet::test::LibraryFileWriter;

TEST(LevelGameHooks, TheGamesFactoryMakesTheClassOfEachTypeKey) {
  level_test::TestLevelGameHooks hooks;
  Game::SetHooks(&hooks);
  orlet::EntityFactory* factory = Game::GetHooks().GetEntityFactory();
  ASSERT_EQ(factory, &hooks.GetLevelFactory());

  level_test::TestLevel level;
  orlet::Database database;
  struct Key {
    const char* key;
    const char* typeName;
    kovo::TypeId type;
  };
  // The reported type name alone is too weak a check: triggerBase and trigger both report
  // "TriggerEntity", so the type id is compared as well. A null name marks the key for which no
  // entity may appear.
  const Key keys[] = {
      {"deco", "Deco", Deco::GetStaticTypeId()},
      {"DecoInstance", "DecoInstance", DecoInstance::GetStaticTypeId()},
      {"triggerBase", "TriggerEntity", TriggerBase::GetStaticTypeId()},
      {"trigger", "TriggerEntity", TriggerEntity::GetStaticTypeId()},
      {"SnapshotTrigger", "SnapshotTrigger", SnapshotTrigger::GetStaticTypeId()},
      {"visibilityzone", "VisibilityZone", VisibilityZone::GetStaticTypeId()},
      {"AmbientSound", "AmbientSoundEntity", AmbientSoundEntity::GetStaticTypeId()},
      {"marker", "Marker", Marker::GetStaticTypeId()},
      {"SnapshotDeco", "SnapshotDeco", SnapshotDeco::GetStaticTypeId()},
      {"PhysicsMaterialDef", "GameEntity", GameEntity::GetStaticTypeId()},
      {"timer", "GameEntity", GameEntity::GetStaticTypeId()},
      {"somethingElse", nullptr, GameEntity::GetStaticTypeId()},
  };
  LibraryFileWriter library;
  orlet::test::StandardTypes(library);
  FolderWriter top("Top");
  for (const Key& key : keys) {
    // The unknown key gets a class and an entity in the files too, so its absence after loading is
    // the factory's decision and not a gap in the data.
    library.AddClass(key.key, 0, {});
    top.AddEntity(key.key, EntityWriter(std::string("e_") + key.key));
  }
  ASSERT_TRUE(orlet::test::LoadLibraryBytes(database, library.Bytes(), factory));
  const std::string bytes = orlet::test::DocumentWriter("Level", top).Bytes();
  ASSERT_TRUE(orlet::test::LoadLevelBytes(database, bytes, factory));
  for (const Key& key : keys) {
    SCOPED_TRACE(key.key);
    orlet::DataEntity* entity = database.FindEntityByName(kovo::String((std::string("e_") + key.key).c_str()));
    if (key.typeName == nullptr) {
      EXPECT_EQ(entity, nullptr) << "a key the factory does not know makes nothing";
      continue;
    }
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(entity->GetTypeName(), key.typeName);
    EXPECT_TRUE(entity->IsKindOf(key.type));
  }
  // The hooks are a local object, so the shared pointer is cleared before they go. GetHooks still
  // returns a usable object afterwards, one without an entity factory.
  Game::SetHooks(nullptr);
  EXPECT_EQ(Game::GetHooks().GetEntityFactory(), nullptr);
}

TEST(LevelGameHooks, EntitySoundsGoThroughTheSoundManager) {
  level_test::TestApplication app;
  level_test::TestLevel level;
  // Held by pointer so the test can destroy them before its end and see the sound link disappear
  // with them.
  auto hooks = std::make_unique<level_test::TestLevelGameHooks>();
  ASSERT_NE(EntitySoundLink::Get(), nullptr);
  kovo::SoundMgr sounds;  // over the silent stand-in: nothing resolves, nothing is listed
  AmbientSoundEntity ambient(nullptr);
  GameEntity camera(nullptr);
  ambient.OnEnter(&camera);
  EXPECT_EQ(ambient.GetSoundId(), -1) << "an event that cannot play stores the failed id";
  ambient.OnExit(&camera);
  GameEntity carrier(nullptr);
  carrier.AttachSound(5, 1000000);
  carrier.Update();
  EXPECT_TRUE(carrier.GetAttachedSounds().empty()) << "a sound the manager does not list is dropped";
  hooks.reset();
  EXPECT_EQ(EntitySoundLink::Get(), nullptr);
}

TEST(LevelGameHooks, TheShellInstallsTheExecutablesHooksWithTheGame) {
  level_test::TestLevelGameHooks hooks;
  {
    GameShellServices services;
    services.SetGameHooks(&hooks);
    Game* game = static_cast<Game*>(services.CreateGame(ShellContext{}));
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(&Game::GetHooks(), &hooks);
    EXPECT_EQ(Game::GetHooks().GetEntityFactory(), &hooks.GetLevelFactory());
    // Unset before the delete, so the engine no longer has an application while the game is being
    // destroyed.
    kovo::SetApplication("", nullptr, "");
    delete game;
  }
  {
    GameShellServices services;
    Game* game = static_cast<Game*>(services.CreateGame(ShellContext{}));
    ASSERT_NE(game, nullptr);
    EXPECT_NE(&Game::GetHooks(), &hooks) << "without hooks of its own the running game's are installed";
    EXPECT_EQ(Game::GetHooks().GetEntityFactory(), nullptr);
    kovo::SetApplication("", nullptr, "");
    delete game;
  }
  Game::SetHooks(nullptr);
}

}  // namespace
