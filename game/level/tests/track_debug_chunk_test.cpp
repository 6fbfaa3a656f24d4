// Level scripts hand the sequencer preferred chunks by name or id through the level's own Lua
// state; with the debug setting on the race start places them first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/debug_settings.h"
#include "game/level/script_host.h"
#include "game/level/tests/track_fixture.h"
#include "game/missions/script_component.h"

namespace {

using namespace track_test;

// The debug flag of preferred chunks for the test's lifetime.
class PreferredChunksFlag {
 public:
  explicit PreferredChunksFlag(bool on) : was_((*DebugSettings::GetFlags())[kDebugUsePreferredChunks]) {
    (*DebugSettings::GetFlags())[kDebugUsePreferredChunks] = on;
  }
  ~PreferredChunksFlag() { (*DebugSettings::GetFlags())[kDebugUsePreferredChunks] = was_; }
  PreferredChunksFlag(const PreferredChunksFlag&) = delete;
  PreferredChunksFlag& operator=(const PreferredChunksFlag&) = delete;

 private:
  bool was_;
};

// Six chunks of the design and "extra", a chunk kept out of the picks; the level's Lua state, the
// one of the script host the game installs.
struct DebugChunkWorld {
  DebugChunkWorld() : world(Specs()) {
    loaded = world.Load();
    if (!loaded) return;
    world.world.level.SetScriptHost(&host);
    world.world.level.OnLevelLoaded();
    vm = GetLevelVM();
    world.track.numChunks = 3;
  }
  static std::vector<ChunkSpec> Specs() {
    std::vector<ChunkSpec> chunks = Chunks(6);
    ChunkSpec extra;
    extra.name = "extra";
    extra.used = false;
    chunks.push_back(extra);
    return chunks;
  }
  std::string IdOf(const std::string& name) { return std::to_string(world.Chunk(name)->GetId()); }

  LevelScriptHost host;  // outlives the level, which closes its state
  TierZero tier;
  TestMission mission;
  TestRace race;
  TrackWorld world;
  LuaVM* vm = nullptr;
  bool loaded = false;
};

TEST(TrackDebugChunkTest, ScriptsPreferChunksThatTheRaceStartPlacesFirst) {
  struct Case {
    const char* why;
    bool flag;
    std::string script;                   // run on the level's state; $extra, $c5 become ids
    std::vector<std::string> firstPicks;  // the ring's first chunks after Start
    bool extraHanded;                     // the script hands "extra" over
  };
  const std::vector<Case> cases = {
      {"by name, in the order given", true, "AddPreferredChunk('extra') AddPreferredChunk('c5')", {"extra", "c5"}, true},
      {"by id", true, "AddPreferredChunk($c5) AddPreferredChunk($extra)", {"c5", "extra"}, true},
      {"what names no chunk is ignored", true,
       "AddPreferredChunk('nothing') AddPreferredChunk('unused') AddPreferredChunk(-1) AddPreferredChunk(987654) "
       "AddPreferredChunk() AddPreferredChunk({}) AddPreferredChunk('c4')",
       {"c4"},
       false},
      {"the debug setting off: the design alone", false, "AddPreferredChunk('extra')", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PreferredChunksFlag flag(c.flag);
    DebugChunkWorld w;
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.vm, nullptr) << "the level made its Lua state";
    std::string script = c.script;
    for (const char* name : {"extra", "c5"}) {
      const std::string token = std::string("$") + name;
      for (size_t at = script.find(token); at != std::string::npos; at = script.find(token)) {
        script.replace(at, token.size(), w.IdOf(name));
      }
    }
    ASSERT_TRUE(w.vm->DoString(script.c_str())) << "no script error";
    // The design picks its first chunk at 0, the next at the script's values.
    TrackChunkSequencer::PickRandom().Script({0, 0, 0});
    ASSERT_TRUE(w.world.sequencer->Start(&w.world.track));
    const std::vector<std::string> ring = w.world.Ring();
    ASSERT_EQ(ring.size(), 3u);
    for (size_t i = 0; i < c.firstPicks.size(); ++i) EXPECT_EQ(ring[i], c.firstPicks[i]) << "pick " << i;
    if (c.firstPicks.empty()) {
      EXPECT_EQ(ring, (std::vector<std::string>{"c0", "c1", "c2"}));
    }
    // A chunk kept out of the picks is held when it is handed over, and stays unregistered.
    EXPECT_EQ(w.world.Chunk("extra")->IsHeld(), c.extraHanded);
    for (const TrackChunk* registered : TrackChunkSequencer::GetRegisteredChunks(0, 0)) {
      EXPECT_NE(registered, w.world.Chunk("extra"));
    }
  }
}

TEST(TrackDebugChunkTest, WithoutARunningRaceNothingIsPreferred) {
  PreferredChunksFlag flag(true);
  DebugChunkWorld w;
  ASSERT_TRUE(w.loaded);
  TrackChunkSequencer::SetActive(nullptr);
  ASSERT_TRUE(w.vm->DoString("AddPreferredChunk('c5')"));
  TrackChunkSequencer::SetActive(w.world.sequencer.get());
  TrackChunkSequencer::PickRandom().Script({0, 0, 0});
  ASSERT_TRUE(w.world.sequencer->Start(&w.world.track));
  EXPECT_EQ(w.world.Ring(), (std::vector<std::string>{"c0", "c1", "c2"}));
}

}  // namespace
