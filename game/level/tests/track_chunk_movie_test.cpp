// A chunk's movies, script and lane drawing: movie origins carried by the chunk's moves and turns,
// entity tracks pointed at the spawned copies and back, movies giving their entities back when
// the chunk is switched off, the "OnSpawn" script compiled at Start and run once per spawn, and
// the lanes drawn as line strips in world space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ext/spline_path.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/app/debug_settings.h"
#include "game/level/game_level.h"
#include "game/level/collectible.h"
#include "game/level/path_rail_cameras.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/track_fixture.h"
#include "libs/orlet/movie.h"

namespace {

using namespace track_test;
using orlet::test::ParamWriter;
namespace element = orlet::test::element;

// The reason is attached to each axis, so a failing component still tells which step went wrong.
void ExpectVec(const Vec3& got, const Vec3& want, const std::string& why) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << why;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << why;
  EXPECT_NEAR(got.z, want.z, 1e-3f) << why;
}

// Chunk c0 with a pickup "gem" among its entities, a movie "m" whose entity track moves the gem,
// an "OnSpawn" script and lanes 3 and 4.
struct MovieWorld {
  // Fills in the script host, the movie and the gem before loading, because the chunk resolves its
  // movies and compiles its script while the level starts. Anything added after Load would not be
  // seen.
  MovieWorld() {
    world.world.level.scriptHost = &scripts;
    // The track names its target "gem", which has to match the record below; its key also repeats
    // the gem's own position.
    world.world.movies.push_back(orlet::test::MovieWriter("m", 0, 100, 1)
                                     .Track(orlet::test::TrackWriter::Entity("gem").Key(0).Position(1, Vec3(0, -100, 0))));
    world.records.push_back(Record("CollectibleDef", "GemDef", {Int("Type", CollectibleDef::kNitro)}));
    Record gem("Collectible", "gem", {PathTo("Def", "GemDef")});
    gem.position = Vec3(0, -100, 0);
    gem.animation = "glint.anim";
    world.records.push_back(gem);
    loaded = world.Load();
    // Fatal assertions can't be used in a constructor, so the result is kept in a flag. After a
    // failed load the pointers stay null, and a test has to check the flag before it uses them.
    if (!loaded) return;
    chunk = world.Chunk("c0");
    gemEntity = world.Find<Collectible>("gem");
    // Null if the chunk took up no movie, which the tests that need one check for themselves.
    movie = chunk->GetMovies().empty() ? nullptr : chunk->GetMovies()[0];
  }
  // Static because it runs in the initialiser of the world member, before the constructor body and
  // before the later members are set.
  static std::vector<ChunkSpec> Specs() {
    ChunkSpec chunk;
    chunk.name = "c0";
    chunk.lanes = {3, 4};
    chunk.fields = {Paths("Entities", {"gem"}), Paths("Movies", {"m"}), solid_test::Text("OnSpawn", "spawned()")};
    ChunkSpec next;
    next.name = "c1";
    return {chunk, next};
  }
  // The copy spawned from the gem, or null.
  orlet::Entity* GemCopy() const {
    // Searches the pairs of source and copy. The result is null before a spawn and again after the
    // copies are destroyed, and the pointer must not be kept across a release.
    for (const auto& [source, copy] : chunk->GetSpawnedCopies()) {
      if (source == gemEntity) return copy;
    }
    return nullptr;
  }

  // Declared before the world: the entities' script sets record into it until they go.
  level_test::RecordingScriptHost scripts{{"OnSpawn"}};
  // The tier, race and mission come before the world as well, so they exist when it is built and
  // are destroyed after it.
  TierZero tier;
  TestRace race;
  TestMission mission;
  TrackWorld world{Specs()};
  TrackChunk* chunk = nullptr;
  Collectible* gemEntity = nullptr;
  orlet::Movie* movie = nullptr;
  bool loaded = false;
};

TEST(TrackChunkMovieTest, MovieOriginsFollowTheChunksMovesAndTurns) {
  MovieWorld w;
  ASSERT_TRUE(w.loaded);
  ASSERT_NE(w.movie, nullptr) << "\"Movies\" read at Start";
  const Vec3 start = w.chunk->GetPosition();
  // The origin is put 5 beside the chunk, so the test can tell being shifted by the chunk's change
  // from being set to the chunk's position. After the move by (0, -50, 2) the offset from the old
  // place is (5, -50, 2).
  w.movie->SetOrigin(start + Vec3(5, 0, 0), Quaternion());
  w.chunk->SetPosition(start + Vec3(0, -50, 2));
  ExpectVec(w.movie->GetOriginPosition(), start + Vec3(5, -50, 2), "moved by the chunk's change");
  // A quarter turn about Z around the chunk position.
  const Quaternion turn{0.0f, 0.0f, 0.70710677f, 0.70710677f};
  w.chunk->SetRotation(turn);
  const Vec3 centre = w.chunk->GetPosition();
  // The move carried the origin along, so its offset from the chunk is still (5, 0, 0) when the
  // turn is applied. Only that offset is rotated; the chunk position is the fixed point.
  ExpectVec(w.movie->GetOriginPosition(), centre + Quaternion::Rotate(turn, Vec3(5, 0, 0)), "turned about the chunk");
  // Components can be compared directly because the origin started without rotation, so the turn
  // alone is what remains.
  EXPECT_NEAR(w.movie->GetOriginRotation().z, turn.z, 1e-5f);
  EXPECT_NEAR(w.movie->GetOriginRotation().w, turn.w, 1e-5f);
}

// Follows one entity track through a life cycle: bound to the template after loading, to the copy
// once the spawn is complete, back to the template when the copy goes, and to a new copy after the
// next spawn. The rule behind the steps is that a track must be taken off a copy before the copy
// is destroyed, or the movie would keep a dangling pointer.
TEST(TrackChunkMovieTest, EntityTracksFollowTheSpawnedCopiesAndComeBack) {
  MovieWorld w;
  ASSERT_TRUE(w.loaded);
  ASSERT_NE(w.movie, nullptr);
  ASSERT_EQ(w.movie->GetEntityTrackEntity(0), w.gemEntity) << "bound to the template";
  // The chunk is given its index, held, shown and enabled before it is asked to spawn; the script
  // test below prepares its chunk in the same order.
  w.chunk->SetChunkIndex(1);
  w.chunk->SetHeld();
  w.chunk->SetVisible(true);
  w.chunk->SetEnabled(true);
  // Does the whole spawn in one call, so the copy can be looked up right after it.
  ASSERT_TRUE(w.chunk->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
  orlet::Entity* copy = w.GemCopy();
  ASSERT_NE(copy, nullptr) << "the pickup is spawned as a copy";
  EXPECT_EQ(w.movie->GetEntityTrackEntity(0), copy) << "the completed spawn points the track at the copy";
  // False selects the templates and true the copies. The copy stays alive in between, so the track
  // can return to the same one.
  w.chunk->RedirectMovieTracks(false);
  EXPECT_EQ(w.movie->GetEntityTrackEntity(0), w.gemEntity);
  w.chunk->RedirectMovieTracks(true);
  EXPECT_EQ(w.movie->GetEntityTrackEntity(0), copy);
  // Hiding points the track back at the template and destroys the copies.
  w.chunk->SetVisible(false);
  EXPECT_EQ(w.movie->GetEntityTrackEntity(0), w.gemEntity);
  EXPECT_EQ(w.chunk->GetSpawnedCopies().size(), 0u) << "a hidden chunk leaves no copy behind";
  w.chunk->SetVisible(true);
  // Asking for copies when there are none has to keep the template rather than set the track to
  // null.
  w.chunk->RedirectMovieTracks(true);
  EXPECT_EQ(w.movie->GetEntityTrackEntity(0), w.gemEntity) << "no copy to point at until the next spawn";
  // A new spawn points the track at its copy; releasing the spawn destroys it.
  w.chunk->ResetSpawnState();
  // The first spawn was already complete, so its state is reset before the second. The copy is
  // then looked up afresh, since the earlier pointer is no longer valid.
  ASSERT_TRUE(w.chunk->SpawnEntities(0.0f, 0, TrackChunkSequencer::kFullSpawn));
  ASSERT_NE(w.GemCopy(), nullptr);
  ASSERT_EQ(w.movie->GetEntityTrackEntity(0), w.GemCopy());
  // Unlike hiding, this destroys the copies while the chunk stays shown, and the track must be
  // handed back on this way too.
  w.chunk->ReleaseSpawned();
  EXPECT_EQ(w.chunk->GetSpawnedCopies().size(), 0u);
  EXPECT_EQ(w.movie->GetEntityTrackEntity(0), w.gemEntity) << "never left on a destroyed copy";
}

// Uses the gem's animation to see who is in control: it is active while the movie controls the gem
// and stops when the movie lets go. Control and playing are set separately, because the chunk acts
// only on movies that are playing. In the third case the movie controls the gem but is stopped,
// and switching the chunk off leaves the animation active.
TEST(TrackChunkMovieTest, SwitchingOffHandsTheMoviesEntitiesBack) {
  struct Case {
    const char* why;
    bool playing;
    bool hide;  // hidden instead of disabled
    bool stillControlled;
  };
  const Case cases[] = {
      {"a playing movie stops controlling when the chunk is switched off", true, false, false},
      {"and when it is hidden", true, true, false},
      {"a stopped movie is left as it is", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MovieWorld w;
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.movie, nullptr);
    w.chunk->SetVisible(true);
    w.chunk->SetEnabled(true);
    w.gemEntity->SetAnimationEnabled(true);
    w.movie->SetControlling(true);
    // Written straight to the clock, so no time has to pass for the movie to count as playing.
    w.movie->GetClock().playing = c.playing ? 1 : 0;
    // Makes sure the probe starts out active; otherwise the first two cases would pass without the
    // chunk doing anything.
    ASSERT_TRUE(w.gemEntity->IsAnimationActive());
    if (c.hide) {
      w.chunk->SetVisible(false);
    } else {
      w.chunk->SetEnabled(false);
    }
    EXPECT_EQ(w.gemEntity->IsAnimationActive(), c.stillControlled);
  }
}

TEST(TrackChunkMovieTest, OnSpawnIsCompiledAtStartAndRunsOncePerSpawn) {
  MovieWorld w;
  ASSERT_TRUE(w.loaded);
  ASSERT_NE(w.chunk->GetScriptComponent(), nullptr);
  // The log prefixes each call with the name of its owner, so this finds the compile call of c0
  // among whatever else was recorded while loading.
  EXPECT_NE(std::find(w.scripts.log.calls.begin(), w.scripts.log.calls.end(), "c0.Compile()"), w.scripts.log.calls.end());
  // Emptied so that the final comparison can ask for an exact list and not be upset by the compile
  // call.
  w.scripts.log.calls.clear();
  w.chunk->SetChunkIndex(1);
  w.chunk->SetHeld();
  w.chunk->SetVisible(true);
  w.chunk->SetEnabled(true);
  // Spawned a candidate a frame: the script runs in the call that completes the spawn.
  EXPECT_FALSE(w.chunk->SpawnEntities(0.0f, 0, 0));
  EXPECT_TRUE(w.scripts.log.calls.empty());
  EXPECT_TRUE(w.chunk->SpawnEntities(0.0f, 0, 1));
  // A finished spawn goes on returning true, so the result means that the spawn is complete, not
  // that this call completed it. The single entry in the log shows that the script did not run a
  // second time.
  EXPECT_TRUE(w.chunk->SpawnEntities(0.0f, 1, 2));
  EXPECT_EQ(w.scripts.log.calls, (std::vector<std::string>{"c0.OnSpawn()"}));
}

TEST(TrackChunkMovieTest, LanesAreDrawnAsLineStripsInWorldSpace) {
  // Declared first and so destroyed last, after the world and the painter.
  kovo::video::testing::RecordingDriver driver;
  MovieWorld w;
  ASSERT_TRUE(w.loaded);
  w.chunk->SetHeld();
  const ChunkLane* lane = w.chunk->GetUsableLane(3);
  ASSERT_NE(lane, nullptr);
  const size_t points = lane->GetPath()->GetPoints().size();
  ASSERT_GE(points, 2u);
  kovo::video::Painter painter{5000, 4, 4};
  w.chunk->DrawLanes(painter);
  // Both lanes end up in one batch, so their segments are counted together.
  ASSERT_EQ(painter.GetBatches().size(), 1u);
  EXPECT_EQ(painter.GetBatches()[0].kind, kovo::video::Painter::kKindLine);
  // A strip of n points has n - 1 segments; with 11 points in each lane the count would be 20.
  EXPECT_EQ(painter.GetBatches()[0].count, 2 * (points - 1)) << "two lanes, a segment between each two points";
  EXPECT_NE(TrackChunk::GetLaneColour(3), TrackChunk::GetLaneColour(4)) << "one colour a slot";
  // Slot 8 is one past the last lane slot and gets 0xFFFFFFFF instead of an entry read from beyond
  // the slots.
  EXPECT_EQ(TrackChunk::GetLaneColour(8), 0xFFFFFFFFu);
}


// The level's frame reaches the lanes through the chunk's DebugDraw while the debug settings and
// their "Track3d" item are on, and only for chunks the level draws.
TEST(TrackChunkMovieTest, TheLevelsFrameDrawsTheLanesOfDrawnChunksWhileTrack3dIsOn) {
  // Three conditions have to hold together for lines to appear. Each of the last three cases takes
  // away exactly one of them, so a failure points at the condition that was ignored.
  struct Case {
    const char* why;
    bool master;
    bool track3d;
    bool listed;
    bool drawn;
  };
  const Case cases[] = {
      {"both switches on, the chunk in the render list", true, true, true, true},
      {"the item off", true, false, true, false},
      {"the master switch off", false, true, true, false},
      {"a chunk the level does not draw", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kovo::video::testing::RecordingDriver driver;
    MovieWorld w;
    // The fatal checks come before the settings and the level are changed, so an early return
    // leaves no switch on for later tests.
    ASSERT_TRUE(w.loaded);
    w.chunk->SetHeld();
    const ChunkLane* lane = w.chunk->GetUsableLane(3);
    ASSERT_NE(lane, nullptr);
    const size_t points = lane->GetPath()->GetPoints().size();
    GameLevel& level = w.world.world.level;
    // The stand-in level keeps lists of its own; the frame draws from the level's.
    if (c.listed) level.GameLevel::SetEntityRenderListed(w.chunk, true);
    kovo::video::Painter painter{5000, 4, 4};
    level.SetDebugPainter(&painter);
    // The settings are shared by the whole program. They are reset before use, so that an earlier
    // test can't influence the case, and again at the end of the pass.
    DebugSettings::Reset();
    DebugSettings::SetEnabled(c.master);
    (*DebugSettings::GetFlags())[kDebugTrack3d] = c.track3d;
    level.Render();
    uint32_t lines = 0;
    for (const auto& job : driver.jobs) {
      // A line takes two vertices, so half the job's count is the number of segments. Jobs with
      // other names are not looked at.
      if (job.name == kovo::String("Painter Lines")) lines += job.count / 2;
    }
    EXPECT_EQ(lines, c.drawn ? 2 * (points - 1) : 0u) << "a segment between each two points of two lanes";
    EXPECT_EQ(GameEntity::GetDebugPainter(), nullptr) << "handed to the entities for the pass only";
    DebugSettings::Reset();
    level.SetDebugPainter(nullptr);
    // The qualified name calls the GameLevel function itself and skips an override, matching the
    // way the chunk was listed. It is taken off the list while it still exists.
    if (c.listed) level.GameLevel::SetEntityRenderListed(w.chunk, false);
  }
}

}  // namespace

namespace {

// Only the rail is listed on the chunk; its point markers and focus target are not. The rail
// camera's points must therefore be shifted through the rail entity, not by the markers moving.
TEST(TrackChunkMovieTest, CameraRailsOnAChunkCarryTheirPoints) {
  TierZero tier;
  TestRace race;
  TestMission mission;
  ChunkSpec spec;
  spec.name = "c0";
  spec.fields = {Paths("Entities", {"rail"})};
  TrackWorld world({spec});
  world.records.push_back(At(Record("marker", "railFocus"), Vec3(0, -60, 0)));
  world.records.push_back(At(Record("marker", "rp0"), Vec3(0, -50, 0)));
  world.records.push_back(At(Record("marker", "rp1"), Vec3(0, -150, 0)));
  world.records.push_back(At(Record("CameraRail", "rail",
                                    {Float("Fov", 50.0f), PathTo("FocusTarget", "railFocus"),
                                     solid_test::Vectors("FocusOffset", {{0, 0, 1}}), Int("RailMode", 2),
                                     Float("Distance", 8.0f), Float("RailWidth", 0.0f), Int("InterpType", 1),
                                     Paths("RailPoints", {"rp0", "rp1"})}),
                             Vec3(0, -100, 0)));
  ASSERT_TRUE(world.Load());
  auto* rail = world.Find<CameraRailEntity>("rail");
  ASSERT_NE(rail, nullptr);
  ASSERT_NE(rail->GetRailCamera(), nullptr) << "a complete rail record";
  // Copied by value on purpose: a reference could show the points after the move, and the
  // comparison would then prove nothing.
  const std::vector<Vec3> before = rail->GetRailCamera()->GetPoints();
  ASSERT_GE(before.size(), 2u);
  TrackChunk* chunk = world.Chunk("c0");
  chunk->SetPosition(chunk->GetPosition() + Vec3(3, -40, 0));
  // The chunk is moved by (3, -40, 0), which takes the rail from (0, -100, 0) to (3, -140, 0).
  ExpectVec(rail->GetPosition(), Vec3(3, -140, 0), "the rail entity moved with the chunk");
  const std::vector<Vec3>& after = rail->GetRailCamera()->GetPoints();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) ExpectVec(after[i], before[i] + Vec3(3, -40, 0), "its points with it");
}

TEST(TrackChunkMovieTest, CameraPathsOnAChunkCarryTheirSpline) {
  TierZero tier;
  TestRace race;
  TestMission mission;
  ChunkSpec spec;
  spec.name = "c0";
  spec.fields = {Paths("Entities", {"path"})};
  TrackWorld world({spec});
  world.records.push_back(At(Record("marker", "pp0"), Vec3(0, 10, 0)));
  world.records.push_back(At(Record("marker", "pp1"), Vec3(0, -40, 2)));
  world.records.push_back(At(Record("CameraPath", "path",
                                    {Float("Fov", 40.0f), Float("SpeedPerc", 50.0f), Float("PathWidth", 1.0f),
                                     Paths("PathPoints", {"pp0", "pp1"})}),
                             Vec3(0, -100, 0)));
  ASSERT_TRUE(world.Load());
  auto* path = world.Find<CameraPathEntity>("path");
  ASSERT_NE(path, nullptr);
  ASSERT_NE(path->GetPathCamera(), nullptr);
  ASSERT_NE(path->GetPathCamera()->GetPath(), nullptr) << "a path with points";
  const std::vector<Vec3> before = path->GetPathCamera()->GetPath()->GetPoints();
  ASSERT_GE(before.size(), 2u);
  // The path stands at (0, -100, 0) and its first point is written as (0, 10, 0), so the spline
  // starts at (0, -90, 0). The finished points are in world space, which is why they have to
  // follow when the entity moves.
  ExpectVec(before[0], Vec3(0, -90, 0), "points are offsets in the path's frame");
  TrackChunk* chunk = world.Chunk("c0");
  chunk->SetPosition(chunk->GetPosition() + Vec3(10, 0, 0));
  ExpectVec(path->GetPosition(), Vec3(10, -100, 0), "the path entity moved with the chunk");
  // The spline is fetched again instead of reusing an earlier pointer, so the test does not depend
  // on the same object surviving the move.
  ASSERT_NE(path->GetPathCamera()->GetPath(), nullptr);
  const std::vector<Vec3>& after = path->GetPathCamera()->GetPath()->GetPoints();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) ExpectVec(after[i], before[i] + Vec3(10, 0, 0), "the spline with it");
}

}  // namespace
