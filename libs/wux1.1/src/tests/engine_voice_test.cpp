// One voice's requests tick by tick: the gain that reaches the output, the states the facade
// reports and the callback codes; random gain and pitch; the clamp of a tick's elapsed time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/wux_random.h"

namespace wux::testing {
namespace {

// Plays voices through the engine in ticks of 0.1 s and compares what reaches the output with
// tables or with the source data. Requests are made first and take effect in the next Tick, which
// appends its samples to rendered; tests clear rendered beforehand when they need that tick alone.
// Record collects callback codes in the fixture's codes, which outlives single voices and so is
// cleared before a new one is watched. Where several voices share a test, a stop with fade 0 and
// one more tick usually silence the old voice, so that it doesn't mix into the next one's output.
constexpr int16_t kLevel = 10000;
constexpr float kDt = 0.1f;
// 44100 Hz times 0.1 s. These are frames: a tick of stereo output has 2 * 4410 = 8820 values.
constexpr int32_t kFramesPerTick = 4410;

class WuxEmitter : public EngineTest {
 protected:
  // Static, so that its address fits the plain callback pointer; the fixture comes back through
  // self, which CreateWithCallback sets as userData. Codes are kept in order of arrival.
  static void Record(const EmitterHandle*, void* self, int32_t code) {
    static_cast<WuxEmitter*>(self)->codes.push_back(code);
  }
  EmitterHandle CreateWithCallback(const DataHandle& data, const EmitterParams& params = EmitterParams()) {
    EmitterOptions options;
    options.callback = &WuxEmitter::Record;
    options.userData = this;
    return Create(data, params, options);
  }
  // The left sample of the last frame rendered by the latest tick, as a gain of kLevel.
  float LastGain() const { return rendered.empty() ? 0.0f : rendered[rendered.size() - 2] / float{kLevel}; }
  std::vector<int32_t> codes;
};

TEST_F(WuxEmitter, RequestsTickByTick) {
  struct Row {
    const char* name;
    // Called before each tick with that tick's index, so a request made at tick n first shows in
    // gains[n] and states[n].
    std::function<void(WuxEngineCore*, int tick, const EmitterHandle&)> requests;
    // Its length sets how many ticks the row runs; states needs one letter for each of them.
    std::vector<float> gains;  // per tick
    std::string states;        // per tick: P playing, D done, - neither
    // The whole sequence over the row, in order. In these rows 1 goes with a start, 2 with a pause
    // and 4 with the end of a voice.
    std::vector<int32_t> codes;
  };
  const Row rows[] = {
      {"play with fade 0",
       [](WuxEngineCore* engine, int tick, const EmitterHandle& e) {
         if (tick == 0) engine->Play(e, false, 0.0f);
       },
       {1, 1}, "PP", {1}},
      {"play with a fade-in of 0.3 s",
       [](WuxEngineCore* engine, int tick, const EmitterHandle& e) {
         // One tick is 0.1 / 0.3 of the fade, so the first tick already ends at 1/3 and the third
         // at 1.
         if (tick == 0) engine->Play(e, false, 0.3f);
       },
       {1.0f / 3, 2.0f / 3, 1, 1}, "PPPP", {1}},
      {"stop over 0.5 s",
       [](WuxEngineCore* engine, int tick, const EmitterHandle& e) {
         if (tick == 0) engine->Play(e, false, 0.0f);
         // Each tick takes off 0.1 / 0.5 = 0.2, which reaches 0 in tick 6. That tick still reports
         // playing; done follows in tick 7.
         if (tick == 2) engine->Stop(e, 0.5f);
       },
       {1, 1, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0, 0}, "PPPPPPPDD", {1, 4}},
      {"pause and play after the fade-out",
       [](WuxEngineCore* engine, int tick, const EmitterHandle& e) {
         if (tick == 0) engine->Play(e, false, 0.0f);
         // Ticks 1 and 2 fade out, and from tick 3 the voice is neither playing nor done. The play
         // at tick 5 sends code 1 a second time.
         if (tick == 1) engine->Pause(e, 0.2f);
         if (tick == 5) engine->Play(e, false, 0.0f);
       },
       {1, 0.5f, 0, 0, 0, 1, 1}, "PPP--PP", {1, 2, 1}},
      {"user gain over 0.2 s",
       [](WuxEngineCore* engine, int tick, const EmitterHandle& e) {
         if (tick == 0) engine->Play(e, false, 0.0f);
         if (tick == 1) engine->SetGain(e, 0.5f, 0.2f);
       },
       {1, 0.75f, 0.5f, 0.5f}, "PPPP", {1}},
      {"a user gain changed during its fade goes on from where it is",
       [](WuxEngineCore* engine, int tick, const EmitterHandle& e) {
         if (tick == 0) engine->Play(e, false, 0.0f);
         if (tick == 1) engine->SetGain(e, 0.0f, 0.4f);
         // By now two of the four fade ticks have run and the gain is 0.5. The new fade covers 0.5
         // to 1 in two ticks, hence 0.75 and then 1, with no jump back to 0 or 1.
         if (tick == 3) engine->SetGain(e, 1.0f, 0.2f);
       },
       {1, 0.75f, 0.5f, 0.75f, 1, 1}, "PPPPPP", {1}},
      {"a stop before the first tick",
       [](WuxEngineCore* engine, int tick, const EmitterHandle& e) {
         if (tick == 0) {
           engine->Play(e, false, 0.0f);
           // Both requests reach the same tick. The voice is done without having sounded, and code
           // 4 arrives with no 1 before it.
           engine->Stop(e, 0.0f);
         }
       },
       {0, 0}, "DD", {4}},
  };
  // The longest row takes 9 ticks, 0.9 s. The data outlasts that, so a code 4 can't come from
  // running out of samples.
  const std::vector<int16_t> pcm = ConstantPcm(88200, 2, kLevel);
  DataHandle data = LoadMemory(pcm, 2, 44100);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    codes.clear();
    EmitterHandle voice = CreateWithCallback(data);
    ASSERT_TRUE(voice.IsValid());
    std::string states;
    for (size_t tick = 0; tick < row.gains.size(); ++tick) {
      row.requests(engine, static_cast<int>(tick), voice);
      // LastGain reads the end of rendered; without the clear, a tick that rendered nothing would
      // show the previous tick's gain instead of 0.
      rendered.clear();
      Tick(kDt);
      // One step of a 16-bit sample is 1 / 10000 = 1e-4 of kLevel, so this allows for two steps of
      // rounding.
      EXPECT_NEAR(LastGain(), row.gains[tick], 2e-4) << "tick " << tick;
      const bool playing = engine->IsPlaying(voice);
      const bool done = engine->IsDone(voice);
      states += playing && !done ? 'P' : done && !playing ? 'D' : '-';
    }
    EXPECT_EQ(states, row.states);
    EXPECT_EQ(codes, row.codes);
    engine->Stop(voice, 0.0f);
    Tick(kDt);
  }
}

// A pause heard to its end resumes at the same sample; a play during the fade-out starts again.
TEST_F(WuxEmitter, PlayAfterAPauseResumesOrRestarts) {
  // On a ramp a single sample tells the position in the data, which constant samples could not.
  const std::vector<int16_t> pcm = RampPcm(88200, 1);
  DataHandle data = LoadMemory(pcm, 1, 44100);
  for (bool afterFade : {true, false}) {
    SCOPED_TRACE(afterFade ? "after the fade-out" : "during the fade-out");
    EmitterHandle voice = Create(data);
    engine->Play(voice, false, 0.0f);
    rendered.clear();
    Tick(kDt);
    // A fade of 0.1 s ends within the next tick; one of 0.3 s is only a third through when the
    // second play arrives.
    engine->Pause(voice, afterFade ? 0.1f : 0.3f);
    rendered.clear();
    Tick(kDt);
    // The pause takes hold in the tick after the one in which the gain reached 0.
    if (afterFade) Tick(kDt);
    // One tick at full gain and one of fade-out: 8820 frames.
    const size_t heard = 2 * kFramesPerTick;  // frames the source consumed before it paused
    engine->Play(voice, false, 0.0f);
    rendered.clear();
    Tick(kDt);  // a restart first drops the queue
    Tick(kDt);
    const std::vector<int32_t> last(rendered.end() - 2 * kFramesPerTick, rendered.end());
    // The resumed voice continues the ramp; the restarted one is at its start.
    if (afterFade) {
      // The first tick after the play renders frames 8820 to 13229, so the last tick begins at
      // 13230.
      EXPECT_EQ(last[0], pcm[heard + kFramesPerTick]);
    } else {
      EXPECT_EQ(last[0], pcm[0]);  // the restart tick dropped the queue and rendered nothing
    }
    engine->Stop(voice, 0.0f);
    Tick(kDt);
  }
}

TEST_F(WuxEmitter, CursorsEndsBanksAndPositions) {
  const std::vector<int16_t> pcm = RampPcm(44100, 2);
  DataHandle data = LoadMemory(pcm, 2, 44100);
  {
    SCOPED_TRACE("seek to -3 s");
    EmitterHandle voice = Create(data);
    engine->SetPlayCursor(voice, -3.0f);
    engine->Play(voice, false, 0.0f);
    rendered.clear();
    Tick(kDt);
    EXPECT_EQ(SourceOf()->playPositions, std::vector<int64_t>{0});
    EXPECT_EQ(rendered[0], pcm[0]);
    engine->Stop(voice, 0.0f);
    Tick(kDt);
  }
  {
    SCOPED_TRACE("seek past the end: the end, or folded when looping");
    for (bool loop : {false, true}) {
      EmitterHandle voice = Create(data);
      engine->SetLoop(voice, loop);
      engine->SetPlayCursor(voice, 60000.0f);  // milliseconds passed as seconds
      engine->Play(voice, loop, 0.0f);
      Tick(kDt);
      // Seeking past the end gives frame 44100 without a loop. With one, the remainder is 0, the
      // start. The product 2646000000 doesn't fit 32 bits, hence the int64_t.
      const int64_t frames = loop ? (int64_t{60000} * 44100) % 44100 : 44100;
      // Positions are in bytes: 2 channels of 2 bytes make 4 per frame, so the end is 176400.
      EXPECT_EQ(driver.sources.back()->playPositions, std::vector<int64_t>{frames * 4});
      engine->Stop(voice, 0.0f);
      Tick(kDt);
    }
  }
  {
    SCOPED_TRACE("end of data");
    codes.clear();
    EmitterHandle voice = CreateWithCallback(data);
    engine->Play(voice, false, 0.0f);
    // The data lasts 10 ticks; the other three leave time for the end to be noticed and reported.
    for (int i = 0; i < 13; ++i) Tick(kDt);
    EXPECT_TRUE(engine->IsDone(voice));
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 4}));
  }
  {
    SCOPED_TRACE("refusal by a bank");
    PriorityBankDescription none;
    none.label = "none";
    // With no playbacks allowed, the bank turns down the first play already.
    none.maxPlaybacks = 0;
    none.parent = 0;
    const int32_t bank = engine->AddPriorityBank(none);
    ASSERT_GT(bank, 0);
    EmitterParams params;
    params.priorityBankIndex = bank;
    codes.clear();
    EmitterHandle voice = CreateWithCallback(data, params);
    engine->Play(voice, false, 0.0f);
    rendered.clear();
    Tick(kDt);
    EXPECT_TRUE(engine->IsDone(voice));
    EXPECT_FALSE(engine->IsPlaying(voice));
    // A refused play looks like one stopped before its first tick: code 4 alone, so a listener
    // waiting for the end still gets it.
    EXPECT_EQ(codes, std::vector<int32_t>{4});
    EXPECT_EQ(rendered[0], 0);
  }
  {
    SCOPED_TRACE("a stereo voice given a position");
    EmitterParams params;
    params.enable3D = 1;
    EmitterHandle voice = Create(data, params);
    engine->SetPosition(voice, 1, 2, 3);
    engine->Play(voice, false, 0.0f);
    Tick(kDt);
    // The data has two channels, so neither enable3D nor the position may lead to a 3D call on the
    // source.
    EXPECT_TRUE(driver.sources.back()->calls3D.empty());
  }
}

TEST_F(WuxEmitter, RandomGainAndPitchStayInTheirRanges) {
  SeedRandom(1234);
  const std::vector<int16_t> pcm = ConstantPcm(4410, 1, kLevel);
  DataHandle data = LoadMemory(pcm, 1, 44100);
  EmitterParams params;
  params.baseGain = 0.8f;
  params.gainVariation = 1;
  params.minGainModifier = 0.5f;
  params.maxGainModifier = 1.0f;
  params.basePitch = 1.2f;
  params.pitchVariation = 1;
  // In cents: 100 is a semitone, a factor of 2^(1/12), so pitches lie between about 1.133 and
  // 1.271.
  params.minPitchModifier = -100.0f;
  params.maxPitchModifier = 100.0f;
  EmitterHandle voice = Create(data, params);
  float lowestPitch = 10.0f;
  float highestPitch = 0.0f;
  for (int i = 0; i < 200; ++i) {
    engine->Play(voice, false, 0.0f);
    Tick(kDt);
    // Held while the raw emitter pointer is read, and given up at the end of each pass, before the
    // next Play and Tick.
    ReadGuardForTest guard(engine);
    EmitterObj* e = engine->Internal()->FindEmitter(voice);
    ASSERT_NE(e, nullptr);
    const float gain = e->userGain.Value();
    EXPECT_GE(gain, 0.5f * 0.8f - 1e-6f);
    EXPECT_LE(gain, 1.0f * 0.8f + 1e-6f);
    // Steps of a thousandth of the range.
    const float step = (gain / 0.8f - 0.5f) / 0.5f * 1000.0f;
    // A gain of 0.6 is 0.75 of the base, halfway through the range: step 500. A gain of 0.6002
    // would be step 500.5 and fail.
    EXPECT_NEAR(step, std::round(step), 1e-2);
    const float pitch = e->pitchFade.Value();
    EXPECT_GE(pitch, 1.2f * std::pow(2.0f, -1.0f / 12) - 1e-5f);
    EXPECT_LE(pitch, 1.2f * std::pow(2.0f, 1.0f / 12) + 1e-5f);
    lowestPitch = std::min(lowestPitch, pitch);
    highestPitch = std::max(highestPitch, pitch);
  }
  // Below 1.14 and above 1.26: 200 draws must reach both ends of the range, which a stuck
  // generator would not.
  EXPECT_LT(lowestPitch, 1.2f * 0.95f);
  EXPECT_GT(highestPitch, 1.2f * 1.05f);
}

// A sound starts when the game or the audio device's clock says (a loop that ended is played
// again): its draws must leave the C library's sequence, which the game's logic reads, as it was.
TEST_F(WuxEmitter, PlaysWithVariationLeaveTheCLibrarySequenceAlone) {
  const std::vector<int16_t> pcm = ConstantPcm(4410, 1, kLevel);
  DataHandle data = LoadMemory(pcm, 1, 44100);
  EmitterParams params;
  params.gainVariation = 1;
  params.minGainModifier = 0.5f;
  params.maxGainModifier = 1.0f;
  params.pitchVariation = 1;
  params.minPitchModifier = -100.0f;
  params.maxPitchModifier = 100.0f;
  EmitterHandle voice = Create(data, params);
  std::srand(99);
  std::vector<int> expected;
  for (int i = 0; i < 4; ++i) expected.push_back(std::rand());
  // The same seed again: the four numbers read after the plays match only if nothing in between
  // called rand.
  std::srand(99);
  std::vector<float> gains;
  for (int i = 0; i < 20; ++i) {
    engine->Play(voice, false, 0.0f);
    Tick(kDt);
    ReadGuardForTest guard(engine);
    EmitterObj* e = engine->Internal()->FindEmitter(voice);
    ASSERT_NE(e, nullptr);
    gains.push_back(e->userGain.Value());
  }
  std::vector<int> after;
  for (int i = 0; i < 4; ++i) after.push_back(std::rand());
  EXPECT_EQ(after, expected);
  // The plays still vary.
  EXPECT_GT(*std::max_element(gains.begin(), gains.end()), *std::min_element(gains.begin(), gains.end()));
}

TEST_F(WuxEmitter, TicksFiveSecondsApartAdvanceFadesByATenth) {
  const std::vector<int16_t> pcm = ConstantPcm(88200, 2, kLevel);
  EmitterHandle voice = Create(LoadMemory(pcm, 2, 44100));
  engine->UpdateSources();
  // The fade lasts 1 s, so a step that took in the full 5 s would finish it, while the clamped 0.1
  // s leaves it under way.
  engine->Play(voice, false, 1.0f);
  now += 5.0;
  engine->EmitterThreadStep();
  ReadGuardForTest guard(engine);
  EmitterObj* e = engine->Internal()->FindEmitter(voice);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->playFade.elapsed, 0.1f);
  now -= 1.0;  // a clock going back runs with 0
  // The guard above still holds this read lock. It is given up for the step and taken again, so
  // that the guard has a lock to release at the end of the scope.
  engine->Internal()->emitterLock.ReadUnlock();
  engine->EmitterThreadStep();
  engine->Internal()->emitterLock.ReadLock();
  EXPECT_FLOAT_EQ(e->playFade.elapsed, 0.1f);
}

}  // namespace
}  // namespace wux::testing
