/*
 * Runs one script twice on the same spawned pickup, first with no active sequencer and then with
 * one that holds the chunk, and compares the two printed ids with the record's and the spawned
 * copy's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/level/tests/spawn_world.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/lua_vm.h"

namespace {

using namespace track_test;

// An entity text names the instance a live chunk made from the record of that name before the
// record itself.
TEST(LuaApiConventions, AnInstanceInALiveChunkWinsOverTheRecordOfItsName) {
  FixedTier tier(0);
  SpawnWorld w({Paths("Entities", {"u"})}, {RandomPickup("u", 200.0f)});
  ASSERT_TRUE(w.loaded);
  // The entity's own roll, then the pickup's kind.
  TrackChunkSequencer::ScriptRolls({1, 10});
  ASSERT_TRUE(w.chunk0->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
  ASSERT_EQ(w.chunk0->GetSpawnedCopyCount(), 1u);
  const orlet::Entity* record = w.chunk0->GetSpawnedCopies()[0].first;
  const orlet::Entity* instance = w.chunk0->GetSpawnedCopies()[0].second;
  ASSERT_NE(record, instance);
  // Equal ids would let the final comparison pass whichever entity the script found.
  ASSERT_NE(record->GetId(), instance->GetId());
  GameLuaVM vm;
  std::vector<std::string> log;
  vm.SetDebugOutput([&](std::string_view line) { log.emplace_back(line); });
  LuaGameApi::Register(&vm);
  const std::string script = "print(GetEntityId('u'))";
  vm.DoString(script.c_str());
  {
    TrackChunkSequencer sequencer;
    sequencer.AppendChunk(w.chunk0);
    TrackChunkSequencer::SetActive(&sequencer);
    vm.DoString(script.c_str());
    // The active sequencer is a pointer to this block's local, so it is cleared before the local
    // is destroyed.
    TrackChunkSequencer::SetActive(nullptr);
  }
  // The log keeps both runs in order, the record's id first.
  const std::vector<std::string> ids = {std::to_string(record->GetId()), std::to_string(instance->GetId())};
  EXPECT_EQ(log, ids) << "without a live chunk the record, with one the instance";
}

}  // namespace
