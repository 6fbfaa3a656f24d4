/*
 * Checks movies from their easing curves up to whole tracks: the fixed-point clock, event tracks
 * that run Lua functions, and entity tracks that move, scale, turn and animate an entity between
 * keys. The fixture loads a level with the entities "actor" and "other" and a movie named "m",
 * then starts it. Tests drive the movie by Update, which advances the clock and may wrap or stop
 * it, or by ApplyFrames, which goes straight to a frame. What the events did is read from the Lua
 * global "calls", and what the tracks did from the actor.
 */
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cmath>
#include <string>

#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using namespace orlet;
using namespace orlet::test;
using kovo::math::Quaternion;
using kovo::math::Vec3;

// Type 0 holds the old value until t reaches 1, type 1 is linear and type 2 is smoothstep: at
// 0.25, 3 * 0.0625 - 2 * 0.015625 = 0.15625. Types without a curve, here 13 and 200, fall back to
// linear. The last two cases show that t is clamped to 0..1 first.
TEST(MovieEaseTest, CurvesAtAFewPoints) {
  struct Case {
    uint32_t type;
    float t;
    float expected;
  };
  const Case cases[] = {
      {0, 0.5f, 0.0f},      {0, 1.0f, 1.0f},      {1, 0.25f, 0.25f},      {2, 0.5f, 0.5f},
      {2, 0.25f, 0.15625f}, {3, 0.25f, 0.103516f}, {4, 0.5f, 0.25f},       {5, 0.5f, 0.75f},
      {6, 0.25f, 0.125f},   {6, 0.75f, 0.875f},   {7, 0.5f, 0.0625f},      {8, 0.5f, 0.9375f},
      {9, 0.25f, 0.03125f}, {10, 0.5f, 0.00390625f}, {11, 0.5f, 0.99609375f}, {12, 0.75f, 0.998046875f},
      {13, 0.3f, 0.3f},     {200, 0.3f, 0.3f},    {1, -2.0f, 0.0f},        {4, 7.0f, 1.0f},
  };
  // The tolerance also covers expected values that are rounded to six places, such as 0.103516.
  for (const Case& c : cases) EXPECT_NEAR(Movie::Ease(c.type, c.t), c.expected, 1e-5f) << "type " << c.type << " t " << c.t;
}

// Records every call of the Lua functions the events name, as "name@frame" joined by spaces.
class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lua = luaL_newstate();
    luaL_openlibs(lua);
    // The recording functions append to this string, so it must exist before an event fires;
    // appending to nil would raise a Lua error.
    ASSERT_EQ(luaL_dostring(lua, "calls = ''"), 0);
    database.SetScriptHost(lua);
    LibraryFileWriter lib;
    lib.AddClass("Thing", 0, {});
    ASSERT_TRUE(LoadLibraryBytes(database, lib.Bytes(), &factory));
  }
  // The database is a member and outlives TearDown, so it is cleared here, while the Lua state it
  // was given is still open.
  void TearDown() override {
    database.Clear();
    lua_close(lua);
  }
  // The folder is taken by value, so the caller's copy does not get the added entities and movie.
  // Init and start run after a successful load only; a damaged movie returns false before them.
  bool Load(const MovieWriter& movie, FolderWriter top = FolderWriter("T")) {
    top.AddEntity("Thing", EntityWriter("actor")).AddEntity("Thing", EntityWriter("other")).AddMovie(movie);
    bytes = DocumentWriter("L", top).Bytes();
    if (!LoadLevelBytes(database, bytes, &factory)) return false;
    InitAndStart(database);
    return true;
  }
  std::string Calls() {
    lua_getglobal(lua, "calls");
    // The text belongs to Lua and is sure to stay valid only while its value is on the stack, so
    // it is copied before the pop. The pop also keeps the stack level, which some tests check.
    std::string calls = lua_tostring(lua, -1) ? lua_tostring(lua, -1) : "";
    lua_pop(lua, 1);
    return calls;
  }
  // An event that defines a recording function named name.
  static std::string Recorder(const std::string& name, uint32_t frame) {
    // For "f96" and 96 this gives: function f96() calls = calls .. 'f96@96 ' end. The frame is
    // fixed in the text, so the log shows which key fired, not where the clock stood.
    return "function " + name + "() calls = calls .. '" + name + "@" + std::to_string(frame) + " ' end";
  }
  // Looked up by name on each call, so the result belongs to the level loaded last.
  RecordingEntity* Actor() { return kovo::TypeCast<RecordingEntity>(database.FindEntityByName("actor")); }
  Movie* TheMovie() { return database.FindMovieByName("m"); }

  lua_State* lua = nullptr;
  Database database;
  RecordingFactory factory;
  std::string bytes;
};

// Speed scales each step, and the part below a whole frame is kept in 16 bits. At half speed a
// step of 3 is 1.5 frames: current 1 and fraction 0x8000; a second step of 3 brings it to exactly
// 3. Past the end the range is taken off and the loop counted: 95 + 10 = 105 becomes 5.
TEST_F(MovieTest, ClockAdvancesInFixedPoint) {
  struct Case {
    const char* why;
    uint32_t speed;
    std::vector<uint32_t> steps;
    int32_t current;
    uint32_t fraction;
    int32_t loops;
  };
  const Case cases[] = {
      {"speed 1: 16 ms, 16 frames", MovieClock::kOne, {16}, 16, 0, 0},
      {"half speed carries the fraction", MovieClock::kOne / 2, {3, 3}, 3, 0, 0},
      {"half speed, odd step", MovieClock::kOne / 2, {3}, 1, 0x8000, 0},
      {"wraps past the end", MovieClock::kOne, {95, 10}, 5, 0, 1},
      {"wraps twice", MovieClock::kOne, {150, 100}, 50, 0, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(MovieWriter("m", 0, 100, 1))) << c.why;
    // Taken after the load, since each case works on the newly loaded movie's clock.
    MovieClock& clock = TheMovie()->GetClock();
    clock.speed = c.speed;
    clock.playing = 1;
    for (uint32_t step : c.steps) TheMovie()->Update(step);
    EXPECT_EQ(clock.current, c.current) << c.why;
    EXPECT_EQ(clock.fraction, c.fraction) << c.why;
    EXPECT_EQ(clock.loopCount, c.loops) << c.why;
  }
}

// On a wrap the events up to and including the end frame fire first, then those from the start
// frame on, the start frame included.
TEST_F(MovieTest, EventsFireInOrderAcrossAWrapFromTheStartFrame) {
  TrackWriter events = TrackWriter::Event();
  for (uint32_t frame : {2u, 10u, 11u, 96u, 100u}) events.Key(frame).Event("f" + std::to_string(frame), Recorder("f" + std::to_string(frame), frame));
  ASSERT_TRUE(Load(MovieWriter("m", 10, 100, 1).Track(events)));
  Movie* movie = TheMovie();
  MovieClock& clock = movie->GetClock();
  clock.current = 95;
  clock.playing = 1;
  movie->Update(10);  // 95 -> 105 -> wraps to 10 + 5 = 15
  EXPECT_EQ(clock.current, 15);
  EXPECT_EQ(clock.loopCount, 1);
  EXPECT_EQ(Calls(), "f96@96 f100@100 f10@10 f11@11 ") << "frame 2 lies before the start and is never played";
  // Calling the event functions must leave the Lua stack as it was, or it would grow with every
  // event.
  EXPECT_EQ(lua_gettop(lua), 0);

  luaL_dostring(lua, "calls = ''");
  // With false, the events passed on the way stay silent and those exactly on the target frame
  // fire. The jump back from 15 to 11 therefore logs f11 and not f10.
  movie->ApplyFrames(15, false);
  EXPECT_EQ(Calls(), "") << "the previous frame again does nothing";
  movie->ApplyFrames(11, false);
  EXPECT_EQ(Calls(), "f11@11 ") << "without firing only the target frame's events";
}

// The first three events fail in different ways: text that does not compile, text that runs but
// defines no function of the event's name, and a function that raises an error. The fourth must
// still be called.
TEST_F(MovieTest, MissingFunctionsAndScriptErrorsSkipOnlyTheirEvent) {
  TrackWriter events = TrackWriter::Event();
  events.Key(1).Event("broken", "this is not lua")
      .Key(2).Event("nilAtRuntime", "x = 1")
      .Key(3).Event("raises", "function raises() error('boom') end")
      .Key(4).Event("ok", Recorder("ok", 4));
  TrackWriter missing = TrackWriter::Entity("nobody").Key(0).Position(1, Vec3(1, 1, 1));
  TrackWriter moves = TrackWriter::Entity("actor").Key(0).Position(1, Vec3(0, 0, 0)).Key(10).Position(0, Vec3(10, 0, 0));
  ASSERT_TRUE(Load(MovieWriter("m", 0, 100, 1).Track(events).Track(missing).Track(moves)));
  // A track whose entity is not found keeps its place with null, so the actor's track has index 1.
  EXPECT_EQ(TheMovie()->GetEntityTrackEntity(0), nullptr) << "the missing entity";
  EXPECT_EQ(TheMovie()->GetEntityTrackEntity(1), Actor()) << "later tracks are still bound";
  EXPECT_EQ(lua_gettop(lua), 0);
  // With true, the events between the old frame 0 and frame 5 fire as well, which takes in the
  // keys at 1 to 4.
  TheMovie()->ApplyFrames(5, true);
  EXPECT_EQ(Calls(), "ok@4 ");
  EXPECT_EQ(lua_gettop(lua), 0) << "the error messages are gone";
  EXPECT_EQ(Actor()->GetPosition(), Vec3(5, 0, 0)) << "tracks after the failing events still apply";
}

TEST_F(MovieTest, KeyLookupAndEasing) {
  TrackWriter track = TrackWriter::Entity("actor");
  // The first argument of a value is the easing used from that key to the next one: smoothstep for
  // the position, hold for the scale.
  track.Key(10).Position(2, Vec3(0, 0, 0)).Scale(0, Vec3(1, 1, 1)).Key(110).Position(0, Vec3(100, 0, 0)).Scale(0, Vec3(3, 3, 3));
  track.Key(10).Rotation(1, Quaternion());
  track.Key(110).Rotation(0, Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.0f));
  ASSERT_TRUE(Load(MovieWriter("m", 0, 200, 1).Track(track)));
  struct Case {
    int32_t frame;
    float x;
    float scale;
    const char* why;
  };
  // Frame 35 lies (35 - 10) / (110 - 10) = 0.25 of the way; smoothstep makes that 0.15625, and
  // times 100 it is 15.625. The frames go back and forth, so the key lookup may not count on them
  // rising.
  const Case cases[] = {
      {60, 50.0f, 1.0f, "halfway: smoothstep of 0.5 is 0.5; scale easing 0 holds"},
      {35, 15.625f, 1.0f, "a quarter: smoothstep 0.15625"},
      {150, 100.0f, 3.0f, "past the last key"},
      {5, 0.0f, 1.0f, "before the first key the first key holds"},
  };
  for (const Case& c : cases) {
    TheMovie()->ApplyFrames(c.frame, false);
    EXPECT_NEAR(Actor()->GetPosition().x, c.x, 1e-3f) << c.why;
    EXPECT_NEAR(Actor()->GetScale().x, c.scale, 1e-5f) << c.why;
  }
  // The last case left the actor at frame 5, so the movie goes back to the midpoint, where linear
  // easing gives a slerp by one half.
  TheMovie()->ApplyFrames(60, false);
  const Quaternion half = Quaternion::Slerp(Quaternion(), Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.0f), 0.5f);
  EXPECT_NEAR(Actor()->GetRotation().z, half.z, 1e-5f);
}

// The origin turns a key's position first and then shifts it: (1, 0, 0) is rotated a quarter about
// z and then raised by 5. In the other order the shift would be turned as well.
TEST_F(MovieTest, OriginMovesTheTracks) {
  ASSERT_TRUE(Load(MovieWriter("m").Track(TrackWriter::Entity("actor").Key(0).Position(0, Vec3(1, 0, 0)))));
  const Quaternion quarter = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f);
  TheMovie()->SetOrigin(Vec3(0, 0, 5), quarter);
  TheMovie()->ApplyFrames(3, false);
  const Vec3 expected = Vec3(0, 0, 5) + Quaternion::Rotate(quarter, Vec3(1, 0, 0));
  EXPECT_NEAR(Actor()->GetPosition().x, expected.x, 1e-5f);
  EXPECT_NEAR(Actor()->GetPosition().y, expected.y, 1e-5f);
  EXPECT_NEAR(Actor()->GetPosition().z, 5.0f, 1e-5f);
}

TEST_F(MovieTest, AnimationKeys) {
  TrackWriter track = TrackWriter::Entity("actor");
  track.Key(10).Animation("Wave", 5, 20, 1).Key(100).Animation("Still", 7, 7, 1);
  ASSERT_TRUE(Load(MovieWriter("m", 0, 300, 1).Track(track)));
  struct Case {
    int32_t target;
    const char* name;
    uint32_t current;
    const char* why;
  };
  // The animation frame comes from the time since the key, raised to the start frame if it is
  // below it. At 12 that is 2, raised to 5. At 40 it is 30, and the length 20 - 5 = 15 wraps it to
  // 5 + 25 mod 15 = 15. "Still" starts and ends at 7, so its length is 0 and there is nothing to
  // take a remainder by.
  const Case cases[] = {
      {12, "Wave", 5, "2 raised to the start 5"},
      {40, "Wave", 15, "5 + (30 - 5) mod 15"},
      {150, "Still", 7, "a looping key without length plays as not looping"},
  };
  for (const Case& c : cases) {
    TheMovie()->ApplyFrames(c.target, false);
    EXPECT_EQ(Actor()->GetAnimationName(), c.name) << c.why;
    EXPECT_EQ(Actor()->GetAnimationParams().current, c.current) << c.why;
  }
}

// The second step would reach 30, so the clock is held at the end frame 20, and the track is
// applied there: the actor stands exactly on the last key. Control goes back in that same update,
// and a third update on the finished movie must not call the hook again.
TEST_F(MovieTest, NonLoopingMovieStopsAndHandsBackOnce) {
  ASSERT_TRUE(Load(MovieWriter("m", 0, 20, 0).Track(TrackWriter::Entity("actor").Key(0).Position(1, Vec3()).Key(20).Position(0, Vec3(2, 0, 0)))));
  Movie* movie = TheMovie();
  movie->SetControlling(true);
  EXPECT_EQ(Actor()->movieControlChanges, 1);
  movie->GetClock().playing = 1;
  movie->Update(15);
  movie->Update(15);
  EXPECT_EQ(movie->GetClock().current, 20);
  EXPECT_EQ(movie->GetClock().playing, 0);
  EXPECT_EQ(movie->GetClock().finished, 1);
  EXPECT_EQ(Actor()->movieControlChanges, 2) << "handed back once";
  movie->Update(15);
  EXPECT_EQ(Actor()->movieControlChanges, 2);
  EXPECT_EQ(Actor()->GetPosition(), Vec3(2, 0, 0));
}

// The track is bound, but the flag is looked at when frames are applied, so the actor stays where
// it was loaded.
TEST_F(MovieTest, EntityTracksSkipEntitiesThatAreNotAnimated) {
  ASSERT_TRUE(Load(MovieWriter("m").Track(TrackWriter::Entity("actor").Key(0).Position(0, Vec3(4, 4, 4)))));
  Actor()->SetAnimationEnabled(false);
  TheMovie()->ApplyFrames(1, false);
  EXPECT_EQ(Actor()->GetPosition(), Vec3());
}

// Indices here count entity tracks alone. "other" is the fourth track in the file but entity track
// 1, because the event track and the 's' track are left out. An index past the end reads as null.
TEST_F(MovieTest, EntityTracksAreCountedOnTheirOwn) {
  ASSERT_TRUE(Load(MovieWriter("m")
                       .Track(TrackWriter::Event())
                       .Track(TrackWriter::Entity("actor"))
                       .Track(TrackWriter::Other('s'))
                       .Track(TrackWriter::Entity("other"))));
  Movie* movie = TheMovie();
  EXPECT_EQ(movie->GetEntityTrackCount(), 2u);
  EXPECT_EQ(movie->GetEntityTrackEntity(1), database.FindEntityByName("other"));
  EXPECT_EQ(movie->GetEntityTrackEntity(2), nullptr);
  movie->SetEntityTrackEntity(0, nullptr);
  EXPECT_EQ(movie->GetEntityTrackEntity(0), nullptr);
  movie->SetEntityTrackEntity(5, Actor());  // out of range: nothing
}

// With the unknown tag 'q' the path and keys are still read and bound. The track behind it shows
// that reading stayed in step, and frame 50 of 100 puts the actor at x = 50.
TEST_F(MovieTest, ATrackOfAnUnknownTagIsReadAsAnEntityTrack) {
  ASSERT_TRUE(Load(MovieWriter("m")
                       .Track(TrackWriter::UnknownWithPath('q', "actor").Key(0).Position(1, Vec3()).Key(100).Position(0, Vec3(100, 0, 0)))
                       .Track(TrackWriter::Entity("other"))));
  Movie* movie = TheMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetEntityTrackCount(), 2u);
  EXPECT_EQ(movie->GetEntityTrackEntity(0), Actor());
  movie->ApplyFrames(50, false);
  EXPECT_NEAR(Actor()->GetPosition().x, 50.0f, 1e-4f);
}

// No call to the movie's own Update is needed: the database passes its step on, and the movie both
// moves its clock and applies its tracks.
TEST_F(MovieTest, DatabaseUpdateAdvancesEveryMovie) {
  ASSERT_TRUE(Load(MovieWriter("m").Track(TrackWriter::Entity("actor").Key(0).Position(1, Vec3()).Key(100).Position(0, Vec3(100, 0, 0)))));
  TheMovie()->GetClock().playing = 1;
  database.Update(30);
  EXPECT_EQ(TheMovie()->GetClock().current, 30);
  EXPECT_NEAR(Actor()->GetPosition().x, 30.0f, 1e-4f);
}

// A track that never ends and a count of 1,000,000 tracks with none behind it both fail the whole
// load, and the movie must not be found by name afterwards.
TEST_F(MovieTest, DamagedTracksFailTheLoad) {
  struct Case {
    const char* why;
    MovieWriter movie;
  };
  const Case cases[] = {
      {"track without its end", MovieWriter("m").Track(TrackWriter::Entity("actor").Key(3).Position(0, Vec3()).Unterminated())},
      {"track count beyond the bytes left", MovieWriter("m").TrackCount(1000000)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.movie)) << c.why;
    EXPECT_EQ(database.FindMovieByName("m"), nullptr) << c.why;
  }
}

}  // namespace
