/*
 * Checks that calls made outside a level reach its parts: debug items toggled through
 * DebugSettings change the level's scene manager and physics world, and a cache purge through the
 * game hooks collects garbage in the level's Lua state. DebugItems installs the debug hooks before
 * the level exists and removes them after it is gone, while the purge test calls its hooks object
 * directly.
 */
#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include "engine/ext/physics_world.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/painter.h"
#include "game/app/debug_settings.h"
#include "game/app/game.h"
#include "game/level/game_level.h"
#include "game/level/level_game_hooks.h"
#include "game/level/tests/test_level_hooks.h"
#include "game/missions/script_component.h"
#include "game/level/tests/level_test_support.h"

namespace {

using level_test::TestApplication;

// The debug items through the level's hooks, as the Game installs them.
struct DebugItems {
  // The painter is declared before the hooks, so it exists when they take its address and is
  // destroyed after them.
  DebugItems() : painter(5000, 100, 100), hooks(&painter) {
    DebugSettings::Reset();
    DebugSettings::SetHooks(&hooks);
  }
  ~DebugItems() {
    DebugSettings::SetHooks(nullptr);
    DebugSettings::Reset();
  }
  kovo::video::Painter painter;
  LevelDebugSettingsHooks hooks;
};

TEST(LevelWiring, DebugItemsReachTheLevel) {
  TestApplication app;
  // Declared before the level, so the hooks are still installed while the level is destroyed.
  DebugItems items;
  {
    // Without a level the items change nothing and nothing breaks.
    DebugSettings::ToggleItem(kovo::String("Enable Occlusion culling"));
    // The second toggle undoes the first, so the item is back at its starting value before the
    // level loads.
    DebugSettings::ToggleItem(kovo::String("Enable Occlusion culling"));
  }
  GameLevel level;
  level.OnLevelLoaded();
  ASSERT_TRUE(level.GetSceneMgr()->IsOcclusionCulling());
  DebugSettings::ToggleItem(kovo::String("Enable Occlusion culling"));
  EXPECT_FALSE(level.GetSceneMgr()->IsOcclusionCulling());
  DebugSettings::ToggleItem(kovo::String("Enable Occlusion culling"));
  EXPECT_TRUE(level.GetSceneMgr()->IsOcclusionCulling());

  DebugSettings::SetEnabled(true);
  DebugSettings::ToggleItem(kovo::String("Show Collisions"));
  EXPECT_TRUE(level.GetPhysicsWorld()->HasDebugSink()) << "the line view is attached";
  DebugSettings::ToggleItem(kovo::String("Show Collisions"));
  EXPECT_FALSE(level.GetPhysicsWorld()->HasDebugSink()) << "and removed";
  DebugSettings::ToggleItem(kovo::String("Show Collisions"));
  EXPECT_TRUE(level.GetPhysicsWorld()->HasDebugSink());
  // The level goes with its view attached: ASan checks that nothing reaches it afterwards.
}

TEST(LevelWiring, TheMemoryWarningPurgeCollectsTheLevelsLuaState) {
  TestApplication app;
  level_test::TestLevelGameHooks hooks;
  LevelScriptHost host;  // outlives the level, which closes its state
  GameLevel level;
  level.SetScriptHost(&host);
  level.OnLevelLoaded();
  lua_State* state = level.GetLuaVM()->GetState();
  ASSERT_NE(state, nullptr);
  lua_gc(state, LUA_GCSTOP, 0);  // only the purge collects
  ASSERT_TRUE(level.GetLuaVM()->DoString("local t = {} for i = 1, 20000 do t[i] = {i} end"));
  // The table was local to the finished chunk, so its 20000 inner tables are garbage but still
  // counted here.
  const int before = lua_gc(state, LUA_GCCOUNT, 0);
  hooks.PurgeCaches();
  const int after = lua_gc(state, LUA_GCCOUNT, 0);
  EXPECT_LT(after, before / 2) << "the garbage went in the purge (" << before << " KB to " << after << " KB)";
}

}  // namespace
