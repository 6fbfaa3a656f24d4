// Particles2D: the ring's emission, retirement and looping, the half-speed clock, the parameters,
// the vertex streams and the methods as a script calls them.

#include "game/ui/particles2d.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "game/app/game_hooks.h"
#include "game/app/game_state.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"

namespace {

// The answer NormalSpeed gives to the particles under test. It is a global because NormalSpeed is
// a free function with no fixture to read, so SetUp puts it back to true before each test.
bool g_normalSpeed = true;
bool NormalSpeed() { return g_normalSpeed; }

class Particles2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is kept so that TearDown shuts the library down only if this fixture's call
    // started it.
    started_ = flinta::initialize(&host_);
    player = new flinta::Player(flinta::playerContext());
    g_normalSpeed = true;
    Particles2D::SetNormalSpeedSource(NormalSpeed);
  }
  void TearDown() override {
    // The player's reference is dropped before shutdown, while the library it was made with is
    // still up. The speed source and the state stack are process-wide, so whatever a test left in
    // them is removed here too.
    Particles2D::SetNormalSpeedSource(nullptr);
    GameStateStack::Get().Clear();
    player = nullptr;
    if (started_) flinta::shutdown();
  }
  flinta::smart_ptr<Particles2D> Make() { return new Particles2D(player.get()); }
  // Frames of dt seconds with the clip at the screen's centre of 200 x 100 pixels.
  static void Run(Particles2D& particles, int frames, float dt) {
    // The real time passed is frames * dt. The effect's own clock can advance by half of that,
    // which is why the tables state the clock separately.
    for (int i = 0; i < frames; ++i) particles.Step(dt, 100.0f, 50.0f, 200.0f, 100.0f);
  }

  flinta::smart_ptr<flinta::Player> player;

 private:
  flinta::HostInterface host_;
  bool started_ = false;
};

// An empty state known by its name alone: having it on the stack is what restores full speed in
// the table below.
class PauseState : public EmptyGameState {
 public:
  const char* GetName() const override { return kStatePause; }
};

TEST_F(Particles2DTest, TheRingEmitsRetiresAndLoops) {
  struct Case {
    const char* why;
    std::function<void(Particles2D&)> setUp;
    int frames;
    float dt;
    // The two inputs to the clock's rate. Ten frames of 0.1 s give 1.0 at normal speed, 0.5 with
    // normalSpeed false, and 1.0 again when the pause state is on the stack as well.
    bool normalSpeed;
    bool paused;
    // spawned and oldestLive are running numbers, not slots in the ring: they go on past the
    // capacity when a loop restarts, and their difference is the number of live particles.
    uint32_t spawned, oldestLive, capacity;
    float clock;
  };
  const Case cases[] = {
      {"50 over (0, 2): 25 a second",
       [](Particles2D& p) {
         // One second of a two-second window emits half the count, 25 of 50. The life of 5 s
         // outlasts the run, so nothing retires and oldestLive stays 0.
         p.SetTimeToStart(0, 2);
         p.SetLifeTime(5, 5);
         p.PlayEffect("sparks", false, 50);
       },
       10, 0.1f, true, false, 25, 0, 50, 1.0f},
      {"an empty window spawns the whole count at once",
       [](Particles2D& p) { p.PlayEffect("burst", false, 30); }, 1, 0.1f, true, false, 30, 0, 30, 0.1f},
      {"a full ring of 10 spawns nothing until the oldest expire",
       [](Particles2D& p) {
         // The window closes at 0.5 s but the lives last 10 s, so in a run of 2 s the loop cannot
         // restart and the spawn count stays at 10.
         p.SetLifeTime(10, 10);
         p.SetTimeToStart(0, 0.5f);
         p.PlayEffect("ring", true, 10);
       },
       20, 0.1f, true, false, 10, 0, 10, 2.0f},
      {"a loop restarts once the window and the longest life are over",
       [](Particles2D& p) {
         // The window is empty, so ten particles are born in the first frame at 0.1 and expire at
         // 0.35. The fourth frame, at 0.4, retires them and spawns the next ten: 20 spawned, the
         // oldest live one being number 10.
         p.SetLifeTime(0.25f, 0.25f);
         p.PlayEffect("loop", true, 10);
       },
       4, 0.1f, true, false, 20, 10, 10, 0.4f},
      {"half speed in slow motion",
       [](Particles2D& p) { p.PlayEffect("slow", false, 4); }, 10, 0.1f, false, false, 4, 0, 4, 0.5f},
      {"full speed under the pause state",
       [](Particles2D& p) { p.PlayEffect("pause", false, 4); }, 10, 0.1f, false, true, 4, 0, 4, 1.0f},
      {"a count above 16384 is clamped",
       [](Particles2D& p) { p.PlayEffect("many", false, 100000); }, 1, 0.1f, true, false, 16384, 0, 16384, 0.1f},
      {"a count of 0 stops the effect",
       [](Particles2D& p) {
         // No frame runs between the two calls, so the first five are never spawned. The capacity
         // of 5 from the first call remains, and the clock goes on to 0.3 although the effect is
         // stopped.
         p.PlayEffect("some", false, 5);
         p.PlayEffect("none", false, 0);
       },
       3, 0.1f, true, false, 0, 0, 5, 0.3f},
      {"a negative count stops it too",
       [](Particles2D& p) { p.PlayEffect("negative", false, -3); }, 1, 0.1f, true, false, 0, 0, 1, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The stack outlives the loop's pass, so a pause state pushed by an earlier case would
    // otherwise speed up this one.
    GameStateStack::Get().Clear();
    if (c.paused) GameStateStack::Get().Push(std::make_shared<PauseState>());
    g_normalSpeed = c.normalSpeed;
    flinta::smart_ptr<Particles2D> particles = Make();
    c.setUp(*particles);
    Run(*particles, c.frames, c.dt);
    EXPECT_EQ(particles->GetSpawned(), c.spawned);
    EXPECT_EQ(particles->GetOldestLive(), c.oldestLive);
    EXPECT_EQ(particles->GetCapacity(), c.capacity);
    // The clock is a sum of float steps, so it is compared with a tolerance.
    EXPECT_NEAR(particles->GetClock(), c.clock, 1e-4f);
    // Four vertices per particle make the highest index capacity * 4 - 1. The clamped 16384
    // particles give 65535, the largest value a uint16_t holds.
    EXPECT_LE(particles->GetCapacity() * 4, 65536u) << "the indices stay 16-bit";
  }
}

TEST_F(Particles2DTest, LiveParticlesAreWrittenInRingOrderAtTheirSpawnPositions) {
  flinta::smart_ptr<Particles2D> particles = Make();
  // With zeros here the particles spawn exactly at the point given to Step, so the expected
  // positions follow from that point alone.
  particles->SetInitPosition(0, 0, 0, 0);
  // No window is set, so all three are born in the single step below.
  particles->PlayEffect("dots", false, 3);
  particles->Step(0.1f, 50.0f, 25.0f, 200.0f, 100.0f);
  ASSERT_EQ(particles->GetSpawned(), 3u);
  const std::vector<float>& positions = particles->GetPositions();
  // (50, 25) on 200 x 100: x = 50 / 200 * 2 - 1, y = (1 - 25 / 100) * 2 - 1.
  EXPECT_FLOAT_EQ(positions[0], -0.5f);
  EXPECT_FLOAT_EQ(positions[1], 0.5f);
  EXPECT_FLOAT_EQ(positions[2], 0.1f) << "the birth time";
  const std::vector<float>& corners = particles->GetCorners();
  // A corner is three floats, the particle's number and then the corner's two coordinates, and a
  // particle has four corners. Offset 3 * 3 is therefore particle 0's fourth corner, and (2 * 4) *
  // 3 is the start of particle 2's first.
  EXPECT_EQ(corners[3 * 3 + 0], 0.0f) << "particle 0's last corner";
  EXPECT_EQ(corners[3 * 3 + 1], 1.0f);
  EXPECT_EQ(corners[3 * 3 + 2], 1.0f);
  EXPECT_EQ(corners[(2 * 4) * 3], 2.0f);
  const std::vector<uint16_t>& indices = particles->GetIndices();
  // Two triangles for each of the three particles: 3 * 6 = 18.
  ASSERT_EQ(indices.size(), 18u);
  // Particle 1 owns vertices 4 to 7. Its triangles 4 5 6 and 6 5 7 share the edge between 5 and 6.
  EXPECT_EQ((std::array<uint16_t, 6>{indices[6], indices[7], indices[8], indices[9], indices[10], indices[11]}),
            (std::array<uint16_t, 6>{4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(particles->GetBoundsExtent(), 1000000.0f);
  particles->StopEffect();
  EXPECT_EQ(particles->GetBoundsExtent(), 0.0f) << "a stopped effect has an empty box";
  const std::array<float, 4>* timeIndex = particles->GetParameter("time_index");
  ASSERT_NE(timeIndex, nullptr);
  // The parameters can still be read after the stop. Element 0 is the clock after one step;
  // element 2 is 3, which here is both the spawned count and the capacity.
  EXPECT_FLOAT_EQ((*timeIndex)[0], 0.1f);
  EXPECT_FLOAT_EQ((*timeIndex)[2], 3.0f);
}

// A menu's stage is drawn scaled to the window: the particles spawn where the clip is seen.
TEST_F(Particles2DTest, TheSpawnPositionIsTheClipsPlaceOnTheScreen) {
  flinta::testing::TempFolder folder;
  flinta::testing::SwfMovie movie;  // a 480 x 320 stage
  // A short tag header holds the code in its upper ten bits and the length in the lower six, so
  // this is ShowFrame, code 1, with no body.
  movie.tags.u16(1 << 6);           // one shown frame
  folder.write("stage.swf", movie.build(false));
  flinta::smart_ptr<flinta::Root> root = player->createRoot((folder / "stage.swf").c_str());
  ASSERT_NE(root, nullptr);
  player->setRoot(root.get());
  flinta::smart_ptr<Particles2D> particles = Make();
  flinta::Matrix placed;
  // The third column is the translation: the clip stands at (100, 40) in stage units.
  placed.m[0][2] = 100.0f;
  placed.m[1][2] = 40.0f;
  particles->setMatrix(placed);

  struct Case {
    const char* why;
    int width, height;
    float x, y;
  };
  const Case cases[] = {
      {"a window the stage's size", 480, 320, 100.0f, 40.0f},
      {"a window twice the stage's size", 960, 640, 200.0f, 80.0f},
      {"a window of half the size", 240, 160, 50.0f, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Stretching scales each axis by window over stage: 960 / 480 = 2 takes x from 100 to 200, and
    // 640 / 320 = 2 takes y from 40 to 80.
    root->setDisplayViewport(0, 0, c.width, c.height, flinta::Root::kStretch);
    const flinta::Point screen = particles->GetScreenPosition();
    EXPECT_NEAR(screen.x, c.x, 1e-3f);
    EXPECT_NEAR(screen.y, c.y, 1e-3f);
  }
}

TEST_F(Particles2DTest, TheMethodsSetTheMaterialParametersAndTheBlend) {
  RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
  flinta::ASObject* object = player->as3Engine().createObject(flinta::String("QF.Utils"), flinta::String("Particles2D"));
  ASSERT_NE(object, nullptr);
  // Keeps a reference for the whole test; object and particles are plain pointers to the same
  // instance.
  flinta::smart_ptr<flinta::ASObject> held = object;
  auto* particles = dynamic_cast<Particles2D*>(object);
  ASSERT_NE(particles, nullptr);
  // Calls by name, as a script does, with a new environment and result each time. The result is
  // not looked at: the effect is read back through the C++ getters.
  auto call = [&](const char* name, std::vector<flinta::ASValue> arguments) {
    flinta::ASEnvironment env(player.get());
    flinta::ASValue result;
    flinta::callMethodByName(&result, &env, object, name, arguments.data(), static_cast<int>(arguments.size()));
  };
  using V = flinta::ASValue;
  // Colours come in as 0 to 255 and are stored as 0 to 1, so 51 becomes 0.2. The first argument of
  // SetAlpha fills the fourth component of color_start.
  call("SetInitColor", {V(255.0), V(0.0), V(51.0)});
  call("SetAlpha", {V(255.0), V(0.0)});
  call("SetLifeTime", {V(1.0), V(2.0)});
  // Angles come in as degrees and are stored as radians, sharing a parameter with the life times
  // or the start speeds.
  call("SetAngularSpeed", {V(180.0), V(90.0)});
  // Stored as the y of accel_rot multiplied by -10: 2 becomes -20.
  call("SetGravity", {V(2.0)});
  call("SetInitRotation", {V(0.0)});  // too few arguments: no effect
  call("SetStartAngle", {V(45.0), V(135.0)});
  call("SetStartSpeed", {V(10.0), V(30.0)});
  call("SetSize", {V(4.0), V(8.0)});
  call("SetScalePerSecond", {V(1.0), V(2.0)});
  struct Expected {
    const char* name;
    std::array<float, 4> value;
  };
  const float pi = 3.1415927f;
  const Expected expected[] = {
      {"color_start", {1.0f, 0.0f, 0.2f, 1.0f}},
      {"angularVel_lifeTime", {pi, pi / 2, 1.0f, 2.0f}},
      {"accel_rot", {0.0f, -20.0f, 0.0f, 0.0f}},
      {"speed_angle", {10.0f, 30.0f, pi / 4, pi * 3 / 4}},
      {"size", {4.0f, 8.0f, 1.0f, 2.0f}},
  };
  for (const Expected& e : expected) {
    const std::array<float, 4>* value = particles->GetParameter(e.name);
    ASSERT_NE(value, nullptr) << e.name;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*value)[i], e.value[i], 1e-5f) << e.name << " " << i;
  }
  struct Blend {
    std::vector<flinta::ASValue> arguments;
    Particles2D::Blend blend;
  };
  // The names are matched with their case, and an unknown or absent one selects alpha. The third
  // row runs after burn, so it also shows that the previous mode does not stay.
  const Blend blends[] = {
      {{V("spark"), V("ADDITIVE")}, Particles2D::kBlendAdditive},
      {{V("spark"), V("burn")}, Particles2D::kBlendBurn},
      {{V("spark")}, Particles2D::kBlendAlpha},
      {{V("spark"), V("BURN")}, Particles2D::kBlendAlpha},
  };
  for (const Blend& b : blends) {
    call("SetTexture", b.arguments);
    EXPECT_EQ(particles->GetBlend(), b.blend);
  }
  // The script's number arrives as a double and becomes the ring's capacity.
  call("PlayEffect", {V("fx"), V(true), V(12.0)});
  EXPECT_EQ(particles->GetCapacity(), 12u);
  EXPECT_TRUE(particles->IsLooping());
}

}  // namespace
