/*
 * Checks what the HUD sends to its movie and when, with a recording movie in place of a Flash
 * player. The usual path is a call on the HUD, which reads the fake services and calls a movie
 * function by name, and the test then compares the recorded text. The fixture's opener must exist
 * before the HUD, because the HUD opens and advances its movie while it is being built. The chase
 * tests add a running getaway, from which the HUD takes the danger level and the map state. The
 * remaining tests cover the overlay's geometry, clock and material, and the input reset of the
 * real services.
 */
#include "game/race/main_hud.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/video/material.h"
#include "engine/video/texture_loader.h"
#include "game/app/input_map.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/race/police_chase.h"
#include "game/race/race_services.h"
#include "game/race/tests/chase_fakes.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

// An object that tells when it is freed.
class WatchedObject : public flinta::ASObject {
 public:
  // The flag belongs to the test and must outlive the object, since the destructor writes through
  // the pointer.
  explicit WatchedObject(bool* freed) : flinta::ASObject(nullptr), freed_(freed) {}
  ~WatchedObject() override { *freed_ = true; }

 private:
  bool* freed_;
};

// The fields are the test's controls. The HUD asks the services anew when it needs a value, so a
// test can change a field between two calls and see the effect on the next one.
struct FakeServices : hud_test::NeutralHudServices {
  std::set<std::string> texts;  // the ids the text table has; each reads "T:" + id
  HudMission mission;
  bool hasMission = true;
  bool lowEnd = false;
  // False plays a movie that lacks the mission class: the mission is still there, but no object
  // can be made for it.
  bool missionClass = true;
  bool missionFreed = false;
  float comboFraction = 0.0f;
  bool comboPaused = false;
  std::vector<std::string> log;

  bool IsLowEnd() override { return lowEnd; }
  // A fixed frame time makes the overlay's clock countable: one drawn frame adds exactly 33 ms.
  float GetFrameTimeMs() override { return 33.0f; }
  bool HasText(const char* id) override { return texts.count(id) != 0; }
  std::string GetText(const char* id) override {
    // An id outside the table falls back to the neutral services, which put an exclamation mark
    // before it. The expected strings thus show whether a text was found ("T:") or only asked for
    // ("!").
    return texts.count(id) != 0 ? "T:" + std::string(id) : NeutralHudServices::GetText(id);
  }
  const HudMission* GetCurrentMission() override { return hasMission ? &mission : nullptr; }
  flinta::ASObject* MakeMissionObject(flinta::Vistelle*) override {
    if (!hasMission || !missionClass) return nullptr;
    // Cleared for each new object, so the flag speaks of the latest one and not of one freed
    // earlier.
    missionFreed = false;
    auto* object = new WatchedObject(&missionFreed);
    // The caller receives the object with one reference of its own and has to drop it.
    object->addRef();
    return object;
  }
  void ResetInputMap() override { log.push_back("reset input"); }
  void ShowMiniPausePopUp() override { log.push_back("mini pause"); }
  float GetComboTimeFraction() override { return comboFraction; }
  bool IsComboTimerPaused() override { return comboPaused; }
};

class MainHudTest : public ::testing::Test {
 protected:
  flinta_test::RecordingMovieOpener opener;
  FakeServices services;
  MainHud hud{"menus/MainHUD.swf", services};
  // The order of the members matters. The opener must be in place when the HUD is built, and its
  // last movie exists only after that, so this reference has to be bound after hud.
  flinta_test::RecordingMovie& movie = *opener.last;
};

TEST_F(MainHudTest, LoadsTheMovieAndAdvancesItFourTimes) {
  EXPECT_EQ(MainHud::Get(), &hud);
  // The folder of the path is kept and only the file name changes.
  EXPECT_EQ(opener.paths, (std::vector<std::string>{"menus/mainhud.fws"})) << "the menu's movie file";
  EXPECT_EQ(movie.advanced, 4);
  hud.Render();
  EXPECT_EQ(movie.rendered, 1);
  hud.SetVisible(false);
  hud.Render();
  // The count stays at 1, so a hidden HUD does not draw its movie.
  EXPECT_EQ(movie.rendered, 1);
}

TEST(MainHudLifetime, WithoutAMovieNothingIsSentAndTheGlobalGoesWithTheHud) {
  flinta_test::RecordingMovieOpener opener;
  // A refusing opener leaves the HUD without a movie, and the calls below must then do nothing
  // instead of reaching for one.
  opener.refuse = true;
  {
    hud_test::NeutralHudServices hudServices;
    MainHud hud("MainHUD.swf", hudServices);
    EXPECT_FALSE(hud.Call("ShowPause"));
    hud.OnResume();
    hud.OnSuspend();
    hud.Render();
  }
  // The HUD went out of scope with the block above, and its destructor must have cleared the
  // global pointer.
  EXPECT_EQ(MainHud::Get(), nullptr);
}

// Each row gives a HUD method and the exact text the movie must receive. The movie finds its
// functions by name, so the spelling in the strings counts. Negative values such as -3 coins of
// cash or a progress of -1 go through unclamped, and visibility is a code, with 1 to show and 2 to
// hide, not a bool.
TEST_F(MainHudTest, TypedCalls) {
  struct Case {
    std::function<void()> call;
    const char* sent;
  };
  const Case cases[] = {
      {[&] { hud.ShowPause(); }, "ShowPause()"},
      {[&] { hud.StartPreRaceCutScene(); }, "preRaceCutScene(true)"},
      {[&] { hud.EndPreRaceCutScene(); }, "preRaceCutScene(false)"},
      {[&] { hud.OnResume(); }, "OnResume()"},
      {[&] { hud.OnSuspend(); }, "OnSuspend()"},
      {[&] { hud.OnStartOutroTrails(); }, "onStartOutroTrails()"},
      {[&] { hud.UpdateOutroTrails(0.25f); }, "updateOutroTrails(0.25)"},
      {[&] { hud.AddCoins(12); }, "AddCoins(12)"},
      {[&] { hud.AddCash(-3); }, "AddCash(-3)"},
      {[&] { hud.StartMiniGame(0.5f); }, "StartMiniGame(0.5)"},
      {[&] { hud.UpdateMiniGame(-1.0f); }, "UpdateMiniGame(-1)"},
      {[&] { hud.HideMinigame(false); }, "HideMinigame(false)"},
      {[&] { hud.SetInvincibilityVisible(1); }, "ShowInvencibility()"},
      {[&] { hud.SetInvincibilityVisible(2); }, "HideInvencibility()"},
      {[&] { hud.SetRemainingInvincibilityTime(1.5f); }, "SetRemainingInvincibilityTime(1.5)"},
      {[&] { hud.ShowStuntPerfect(); }, "DisplayStuntPerformance(\"perfect_performance\", \"!STR_STUNTRATING_PERFECT\")"},
      {[&] { hud.ShowStuntLate(); }, "DisplayStuntPerformance(\"late_performance\", \"!STR_STUNTRATING_LATE\")"},
      {[&] { hud.StartQTE("rapid_0"); }, "StartQTE(\"rapid_0\")"},
      {[&] { hud.UpdateProgress(83); }, "UpdateProgress(83)"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(movie.Last(), c.sent);
  }
  hud.ShowMiniPausePopUp();
  // The pop-up goes to the services and not to the movie, so it is looked for in their log.
  EXPECT_EQ(services.log, (std::vector<std::string>{"mini pause"}));
}

// Call uses up its arguments: whether or not the movie has the function, the array comes back
// undefined and the references it held are dropped. A caller must not reuse the array for a second
// call.
TEST_F(MainHudTest, ArgumentsAreReleasedAfterEveryCall) {
  for (bool lacking : {false, true}) {
    // The name stays in the missing set, so the pass with the function present has to run first.
    if (lacking) movie.missing.insert("Show");
    bool freed = false;
    auto* object = new WatchedObject(&freed);
    flinta::ASValue arguments[3];
    arguments[0].setString("text");
    // The test takes no reference of its own, so the object lives only as long as this argument
    // does.
    arguments[1].setObject(object);
    arguments[2].setNumber(2.0);
    EXPECT_EQ(hud.Call("Show", arguments, 3), !lacking);
    EXPECT_TRUE(freed) << "the call's arguments held the only reference";
    for (const flinta::ASValue& argument : arguments) EXPECT_TRUE(argument.isUndefined());
  }
}

TEST_F(MainHudTest, AMissingFunctionHasNoEffect) {
  movie.missing.insert("AddCoins");
  EXPECT_FALSE(hud.Call("AddCoins", 3.0));
  // The refused call leaves no record, and the next line shows that other functions still get
  // through.
  EXPECT_TRUE(movie.calls.empty());
  EXPECT_TRUE(hud.Call("AddCash", 3.0));
}

// For each kind of move the HUD tries the key with the count, then lower ones down to 2, and falls
// back to 01. A count of 0 gives an empty text. The global text follows the sum of the three
// counts, is empty below 2 and falls back to 002. In the third row the sum is 3 + 3 + 0 = 6, so
// 006, 005 and 004 are missed before 003 is found, and aerial 3 settles for 02.
TEST_F(MainHudTest, ComboTexts) {
  struct Case {
    const char* why;
    std::set<std::string> texts;
    int32_t aerial, ability, destruction;
    const char* sent;
  };
  const Case cases[] = {
      {"one aerial: no global text, the aerial key with 1 even when missing", {}, 1, 0, 0,
       "DisplayCombo(1, \"!STR_COMBO_AERIAL_01\", 0, \"\", 0, \"\", 500, 2, \"\", true, 4)"},
      {"no destruction key down to 2: the key with 1", {"STR_COMBO_GLOBAL_004"}, 0, 0, 4,
       "DisplayCombo(0, \"\", 0, \"\", 4, \"!STR_COMBO_DESTRUCTION_01\", 500, 2, \"T:STR_COMBO_GLOBAL_004\", true, 4)"},
      {"the highest existing key at or below the count",
       {"STR_COMBO_AERIAL_02", "STR_COMBO_ABILITY_03", "STR_COMBO_GLOBAL_003"}, 3, 3, 0,
       "DisplayCombo(3, \"T:STR_COMBO_AERIAL_02\", 3, \"T:STR_COMBO_ABILITY_03\", 0, \"\", 500, 2, "
       "\"T:STR_COMBO_GLOBAL_003\", true, 4)"},
      {"a global text missing down to 2 takes the key with 2", {}, 1, 1, 1,
       "DisplayCombo(1, \"!STR_COMBO_AERIAL_01\", 1, \"!STR_COMBO_ABILITY_01\", 1, \"!STR_COMBO_DESTRUCTION_01\", 500, "
       "2, \"!STR_COMBO_GLOBAL_002\", true, 4)"},
  };
  for (const Case& c : cases) {
    services.texts = c.texts;
    hud.DisplayCombo(c.aerial, c.ability, c.destruction, 500, 2.0f, true, 4);
    EXPECT_EQ(movie.Last(), c.sent) << c.why;
  }
  // Emptied first, so that an empty list afterwards proves the tutorial call sent nothing.
  movie.calls.clear();
  services.mission.id = MainHud::kTutorialMission;
  hud.DisplayCombo(1, 0, 0, 500, 2.0f, true, 4);
  EXPECT_TRUE(movie.calls.empty()) << "the tutorial shows no combo";
}

TEST_F(MainHudTest, MessageRatings) {
  services.texts = {"STR_STUNTRATING_PERFECT", "STR_STUNTRATING_EARLY", "STR_STUNTRATING_LATE"};
  // The rating is the index into this table, so the order of the rows matters. Rating 0 means no
  // rating and sends two empty strings.
  const char* expected[] = {
      "DisplayMessage(\"stunt\", 2, \"jump\", \"+10\", \"x\", 7, \"\", \"\")",
      "DisplayMessage(\"stunt\", 2, \"jump\", \"+10\", \"x\", 7, \"perfect_performance\", \"T:STR_STUNTRATING_PERFECT\")",
      "DisplayMessage(\"stunt\", 2, \"jump\", \"+10\", \"x\", 7, \"early_performance\", \"T:STR_STUNTRATING_EARLY\")",
      "DisplayMessage(\"stunt\", 2, \"jump\", \"+10\", \"x\", 7, \"late_performance\", \"T:STR_STUNTRATING_LATE\")",
  };
  for (int32_t rating = 0; rating <= 3; ++rating) {
    hud.DisplayMessage("stunt", 2, "jump", "+10", "x", 7, rating);
    EXPECT_EQ(movie.Last(), expected[rating]) << rating;
  }
}

TEST_F(MainHudTest, MissionCallsReleaseTheirObject) {
  hud.OnSuccessMission();
  EXPECT_EQ(movie.Last(), "onSuccessMission(object)");
  // The maker hands over one reference and the argument takes another. A count of 1 during the
  // call shows that the HUD had already dropped its own, so the object goes when the argument is
  // released.
  EXPECT_EQ(movie.objectRefCounts, (std::vector<int32_t>{1})) << "only the argument holds it during the call";
  EXPECT_TRUE(services.missionFreed) << "released after the call";
  EXPECT_EQ(services.log, (std::vector<std::string>{"reset input"}));

  hud.OnEndTimeTournament("continue_item", 5, 10.5f, 1, 3);
  EXPECT_EQ(movie.Last(), "OnEndTimeTournament(object, \"continue_item\", 5, 10.5, 1, 3)");
  EXPECT_TRUE(services.missionFreed);

  // Without a mission, or without the movie's class, nothing is sent.
  movie.calls.clear();
  // The mission still exists here, but no object can be made for it. The lines after it take the
  // mission away as well.
  services.missionClass = false;
  hud.OnFailedMission();
  services.hasMission = false;
  hud.OnFinishEndless();
  hud.OnEndTimeTournament("x", 1, 1.0f, 0, 1);
  EXPECT_TRUE(movie.calls.empty());
}

// Runs the HUD beside a getaway in progress. The mission the HUD reads and the one the chase reads
// are separate records, so a test can give them different lose distances.
class HudChaseTest : public MainHudTest {
 protected:
  void SetUp() override {
    services.mission.hasObjectives = true;
    services.mission.firstObjectiveType = MainHud::kObjectiveGetaway;
    services.mission.qteLoseDistance = 50.0f;
    world.car = &car;
    car.speedKmh = 72.0f;
    chase_test::StartGetaway(chase, &world, missions);
    // The overlay's clock is static and outlives the HUD, so time left by an earlier test has to
    // be cleared.
    MainHud::ResetDangerTime();
  }
  chase_test::ScriptedCar car;
  chase_test::RecordingWorld world;
  chase_test::FixedMission missions;
  PoliceChase chase;
};

// The game's HUD services reset the input before the success, failure and endless calls: touches
// go and so does a lock that a sequence or a script set.
TEST(RaceHudServices, ResettingTheInputClearsItsLock) {
  InputMap input;
  input.SetInputLock(3);
  // Makes sure the lock really took some action away. Otherwise the full mask at the end would
  // prove nothing about the reset.
  ASSERT_NE(input.GetActionMask(), 0xFFFFFFFFu);
  RaceServices services;
  services.GetHudServices().ResetInputMap();
  EXPECT_EQ(input.GetActionMask(), 0xFFFFFFFFu);
}

TEST_F(HudChaseTest, ComboTimeAndMapPositions) {
  // The level sent is the mean of the samples: (0.5 + 0.3) / 2 = 0.4. It reads 0.400000006 below
  // because a float is printed with the digits of a double.
  chase.PushDangerSample(0.5f);
  chase.PushDangerSample(0.3f);
  hud.UpdateTimeCombo(20);
  // With a combo fraction of 0 only the map call is sent. Once the fraction is 0.25, the combo
  // call comes first.
  EXPECT_EQ(movie.Texts(), (std::vector<std::string>{"UpdateCarsMapPositions(0.400000006, 1, false, false)"}));
  services.comboFraction = 0.25f;
  services.comboPaused = true;
  movie.calls.clear();
  hud.UpdateTimeCombo(20);
  EXPECT_EQ(movie.calls.front().text, "UpdateTimeCombo(0.25, true)");

  // Scripted danger: the map shows the police once the level passes 0.8, whatever they do.
  hud.StartScriptedDanger();
  hud.SetScriptedDanger(true, 1000);  // towards 0.2
  hud.SetScriptedDanger(false, 0);    // r = 50 / 100: 0.55 at once
  EXPECT_FLOAT_EQ(hud.GetDangerLevel().current, 0.55f);
  hud.StartScriptedDanger();  // towards 0.99, over the 0 ms duration: at once
  hud.UpdateCarsMapPositions(20);
  // The level 0.99 is above 0.8, which gives map state 2, and the first bool tells the movie that
  // the danger is scripted. On a low-end device the state sent is 1 for the same level.
  EXPECT_EQ(movie.Last(), "UpdateCarsMapPositions(0.99000001, 2, true, false)");
  services.lowEnd = true;
  hud.UpdateCarsMapPositions(20);
  EXPECT_EQ(movie.Last(), "UpdateCarsMapPositions(0.99000001, 1, true, false)");

  hud.StopScriptedDanger();
  // Two samples were pushed above and the stop adds one, which makes three.
  EXPECT_EQ(chase.GetDangerSampleCount(), 3u) << "the scripted level joins the chase's ring";

  // Only for getaway missions.
  movie.calls.clear();
  services.mission.firstObjectiveType = 3;
  hud.UpdateCarsMapPositions(20);
  EXPECT_TRUE(movie.calls.empty());
}

// The ratio of the mission's lose distance to the chase's counts only with the flag off, an
// objective present and a chase distance above 0. In the other rows the target is 0.2, so a chase
// distance of 0 is never divided by.
TEST_F(HudChaseTest, ScriptedDangerRatio) {
  struct Case {
    const char* why;
    bool flag;
    bool objectives;
    float missionLose;
    float chaseLose;
    float target;
  };
  const Case cases[] = {
      {"flag", true, true, 50.0f, 100.0f, 0.2f},
      {"half the chase's distance", false, true, 50.0f, 100.0f, 0.55f},
      {"the chase has no distance yet", false, true, 50.0f, 0.0f, 0.2f},
      {"no objective", false, false, 50.0f, 100.0f, 0.2f},
  };
  for (const Case& c : cases) {
    services.mission.hasObjectives = c.objectives;
    services.mission.qteLoseDistance = c.missionLose;
    missions.mission.qteLoseDistance = c.chaseLose;
    // The chase is stopped and reset after its mission has changed, so each row starts afresh with
    // its own distance.
    chase.Stop();
    chase.Reset(false);
    hud.StartScriptedDanger();
    // A duration of 0 puts the level on its target at once, so it can be read without an update.
    hud.SetScriptedDanger(c.flag, 0);
    EXPECT_NEAR(hud.GetDangerLevel().current, c.target, 1e-5f) << c.why;
    hud.StopScriptedDanger();
  }
  hud.SetScriptedDanger(true, 0);  // not scripted: ignored
  EXPECT_NEAR(hud.GetDangerLevel().current, 0.2f, 1e-5f);
}

// The expected values fit u = (1 + cos(t / 150)) / 2: 1 at time 0, 0 at 150 pi and 0.5 at 75 pi.
// The first alpha is then 128 + 127u, cut to a whole number, so half way 191.5 becomes 191. The
// shift is w = 0.2u - 0.1, the quads start at w - 0.2 and w + 0.3, and both are 0.8 of the width
// wide.
TEST(MainHudOverlay, PulseAndQuads) {
  struct Case {
    const char* why;
    float timeMs;
    float x0, x1, x2, x3;  // quad 1 left, right; quad 2 left, right (fractions of the width)
    uint32_t alpha;
  };
  const float pi = 3.14159265f;
  const Case cases[] = {
      // u = 1: a = 255, s = 1, w = 0.1.
      {"peak", 0.0f, -0.1f, 0.7f, 0.4f, 1.2f, 255u},
      // u = 0: a = 128, s = 0, w = -0.1.
      {"trough", 150.0f * pi, -0.3f, 0.5f, 0.2f, 1.0f, 128u},
      // u = 0.5: a = 191, s = 0.5, w = 0.
      {"half way", 75.0f * pi, -0.2f, 0.6f, 0.3f, 1.1f, 191u},
  };
  for (const Case& c : cases) {
    // A screen of 100 by 50 turns the fractions into easy pixels: at the peak the first quad runs
    // from -10 to 70. Vertices 0 to 3 are the first quad and 4 to 7 the second.
    const auto v = MainHud::DangerQuads(c.timeMs, 100.0f, 50.0f);
    EXPECT_NEAR(v[0].x, 100.0f * c.x0, 1e-3f) << c.why;
    EXPECT_NEAR(v[1].x, 100.0f * c.x1, 1e-3f) << c.why;
    EXPECT_NEAR(v[4].x, 100.0f * c.x2, 1e-3f) << c.why;
    EXPECT_NEAR(v[5].x, 100.0f * c.x3, 1e-3f) << c.why;
    EXPECT_EQ(v[0].colour >> 24, c.alpha) << c.why;
    // The two alphas add up to 255, so one quad fades in as the other fades out.
    EXPECT_EQ(v[4].colour >> 24, 255u - c.alpha) << c.why;
    // The colour below the alpha byte is white, so the texture keeps its own colours.
    EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0xFFFFFFu);
    // Top-left, top-right, bottom-right, bottom-left over the screen's height.
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[2].y, 50.0f);
    EXPECT_EQ(v[3].x, v[0].x);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    // The texture coordinates stay the same at all three times: the first quad shows 0 to 0.4 of
    // the texture's width and the second 0.6 to 1. The pulse moves the quads but not the picture
    // on them.
    EXPECT_FLOAT_EQ(v[1].u, 0.4f);
    EXPECT_FLOAT_EQ(v[4].u, 0.6f);
    EXPECT_FLOAT_EQ(v[5].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
  }
}

// The conditions are added one at a time: a low-end device, then police on the map, then scripted
// danger. The clock moves by one frame time only where the first two hold and the third does not.
TEST_F(HudChaseTest, OverlayTimeRunsOnlyWhileItIsDrawn) {
  hud.Render();
  EXPECT_EQ(MainHud::GetDangerTimeMs(), 0.0f) << "not a low-end device";
  services.lowEnd = true;
  hud.Render();
  EXPECT_EQ(MainHud::GetDangerTimeMs(), 0.0f) << "the police are not shown";
  chase.SetDistanceAndSpeed(0.1f, 30.0f);
  chase.Update(20);
  // The fixture's getaway does not show the police yet. The short distance and one update bring
  // them onto the map.
  ASSERT_EQ(chase.GetMapState(), 3);
  hud.Render();
  EXPECT_EQ(MainHud::GetDangerTimeMs(), 33.0f);
  hud.StartScriptedDanger();
  hud.Render();
  // The clock stops at 33 and does not go back to 0.
  EXPECT_EQ(MainHud::GetDangerTimeMs(), 33.0f) << "not under scripted danger";
}

// The danger overlay's material as the game builds it from the technique and texture files.
TEST(HudDangerMaterialTest, TheTechniquesPassBlendsOverTheFrameWithTheScanlines) {
  static const char kTechnique[] =
      "<technique><pass name=\"main\"><uniforms></uniforms>"
      "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
      "<samplers><var name=\"s_texture\"/></samplers>"
      "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
      "<fshader><![CDATA[precision mediump float; uniform sampler2D s_texture;"
      " void main() { gl_FragColor = texture2D(s_texture, vec2(0.5)); }]]></fshader></shader></pass></technique>";
  kovo::cars::test::CarModelFolder files;
  // The size less one leaves out the terminating null, so the file holds the XML text alone.
  files.Add("_default2d.xml", std::vector<uint8_t>(kTechnique, kTechnique + sizeof(kTechnique) - 1));
  kovo::video::Material material;
  ASSERT_TRUE(BuildHudDangerMaterial(&material));
  // This must stop the test when it fails, because pass 0 is read right after it.
  ASSERT_GE(material.GetPassCount(), 1u);
  const kovo::video::MaterialPass& pass = material.GetPass(0);
  const kovo::video::RenderState& state = pass.renderState;
  EXPECT_NE(state.flags & kovo::video::RenderState::kBlending, 0) << "blending on";
  EXPECT_EQ(state.flags & kovo::video::RenderState::kDepthTest, 0) << "no depth test";
  const kovo::video::BlendFunc sourceAlphaOver{6, 6, 7, 7, 0};
  EXPECT_EQ(state.blendFunc, sourceAlphaOver);
  // The scanlines go on the first sampler (a texture resource needs the video driver, which this
  // test has not).
  ASSERT_EQ(pass.samplerCount, 1);
  // A null material is refused with false and is not written to.
  EXPECT_FALSE(BuildHudDangerMaterial(nullptr));
  // The loader is a singleton that building the material may have created, so it is destroyed here
  // to keep its state out of later tests.
  kovo::video::TextureLoader::DestroyInstance();
}

}  // namespace
