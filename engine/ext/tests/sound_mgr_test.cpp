/*
 * Drives SoundMgr and the SoundFile functions against a fake engine that records calls as lines of
 * text, so the tests compare returned ids, manager state and the exact calls that reached the
 * engine. The fixture mounts a temporary folder on the stream manager, and the sound packs, reverb
 * banks and data files a test needs are written there first. The fake engine has to be installed
 * before a manager is built, and the manager has to be gone before the engine is uninstalled.
 * Timing is driven by hand, through a settable clock for cool-downs and elapsed milliseconds
 * passed to the update calls.
 */
#include "engine/ext/sound_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/stream_mgr.h"
#include "libs/orlet/random.h"
#include "data/writers/fxb_writer.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"
#include "engine/core/tests/log_lines.h"

namespace kovo {
namespace {

using SoundLogCapture = kovo::testing::LogLines;


using math::Vec3;
using wux::testing::FakeEngine;
using wux::testing::FakeEngineLog;
using wux::testing::SoundPackText;

const char* const kVoiceSpeakers[] = {"getaway_girl", "cop", "dispatch"};
const char* const kVoiceUrgencies[] = {"high", "med", "low"};

// Builds the name a voice line has in the pack: speaker "cop" and urgency "low" give
// "ev_vo_cop_crash_low". The fixed middle part has to match the "crash" that the tests pass to
// PlayVoice, or no candidate would be found.
std::string VoiceName(const char* speaker, const char* urgency) {
  return std::string("ev_vo_") + speaker + "_crash_" + urgency;
}

// Groups master, music, sfx, voice; sounds "hit" and "hit2" (sfx), "theme" (music, looping),
// "broken" (its file fails to load), voice-over lines as named, an event "hits" with a 10 s
// cool-down and an event "dull" that only names "broken".
SoundPackText MakePack(const std::vector<std::string>& voiceLines) {
  SoundPackText pack;
  // The order counts: a group's position here becomes its index in the engine, so "voice" is
  // expected at 3.
  pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="music"/>)", R"(<group name="sfx"/>)",
                          R"(<group name="voice"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)"};
  // Positions matter here too. The call log names a sound by its index in the pack, so "hit" shows
  // up as "sound 0" and "theme" as "sound 2". Voice lines are appended behind these four and start
  // at index 4, so adding them leaves the expected log lines unchanged.
  pack.sounds.elements = {R"(<sound label="hit" group="sfx" filename="hit.ogg" format="ogg"/>)",
                          R"(<sound label="hit2" group="sfx" filename="hit2.ogg" format="ogg"/>)",
                          R"(<sound label="theme" group="music" loop="yes" filename="theme.ogg" format="ogg"/>)",
                          R"(<sound label="broken" group="sfx" filename="broken.ogg" format="ogg"/>)"};
  for (const std::string& line : voiceLines) {
    pack.sounds.elements.push_back("<sound label=\"" + line + "\" group=\"voice\" filename=\"" + line +
                                   ".ogg\" format=\"ogg\"/>");
  }
  pack.events.elements = {R"(<event label="hits" type="playlist" value="hit" cooldowntype="time" cooldownvalue="10"/>)",
                          R"(<event label="dull" type="playlist" value="broken"/>)"};
  return pack;
}

// Time in seconds for the pack's cool-downs. It is global because the pack takes a plain function
// as its clock, and SetUp puts it back to 100 so that one test's advances don't reach the next.
double g_now = 100.0;
double TestClock() { return g_now; }

// Records the calls the manager makes on it in order, so a test can tell which generators a group
// call reached and with what volume.
class TestGenerator : public SoundGenerator {
 public:
  // Leaves its buffer untouched; the tests need only an object that the engine can attach and
  // count.
  struct Dsp : wux::Generator {
    void Generate(int32_t*, int32_t, int32_t) override {}
  };
  void Stop() override { calls.push_back("Stop"); }
  void Pause() override { calls.push_back("Pause"); }
  void Resume() override { calls.push_back("Resume"); }
  // Three characters keep one decimal, cut and not rounded: 0.5 becomes "0.5", while 0.25 would
  // become "0.2". Volumes expected in these logs therefore need to have a single decimal.
  void SetVolume(float volume) override { calls.push_back("SetVolume " + std::to_string(volume).substr(0, 3)); }
  bool IsValid() override { return true; }
  const String GetTypeName() override { return "TestGenerator"; }
  wux::Generator* GetGenerator() override { return &dsp; }
  std::vector<std::string> calls;
  Dsp dsp;
};

// Owns the folder, the call log and the manager. engine_ is a borrowed pointer to the engine of
// the current manager: Start sets it again for each new one, and it must not be used once that
// manager is destroyed.
class SoundMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sound_mgr_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The stream manager is a singleton, so mounts from earlier tests are dropped first and names
    // resolve in this test's folder only.
    stream::StreamMgr::GetInstance().UnmountAll();
    stream::StreamMgr::GetInstance().Mount(String(folder_.c_str()), String());
    FakeEngine::Install(&log_);
    g_now = 100.0;
  }
  // The manager goes first because it still holds engine objects and releases them in its
  // destructor. The folder goes last, after the stream manager that has it mounted.
  void TearDown() override {
    mgr_.reset();
    FakeEngine::Uninstall();
    stream::StreamMgr::DestroyInstance();
    std::filesystem::remove_all(folder_);
  }
  void Write(const char* name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the rescan on the next line makes the file known to the stream manager.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    stream::StreamMgr::GetInstance().RescanAll();
  }
  // A manager over a fresh fake engine with the pack loaded.
  void Start(const SoundPackText& pack = MakePack({})) {
    Write("soundpack", wux::testing::WriteSoundPack(pack));
    mgr_.emplace();
    engine_ = FakeEngine::Current();
    ASSERT_NE(engine_, nullptr);
    engine_->failingFiles = {"broken.ogg"};
    mgr_->GetSoundPack().SetClock(&TestClock);
    mgr_->LoadSoundPack();
    ASSERT_EQ(mgr_->GetSoundPack().GetSoundCount(), static_cast<int32_t>(pack.sounds.elements.size()));
    // Drops the calls made by starting up and loading, so that a test's expected log begins with
    // its own first action.
    log_.calls.clear();
  }
  // Finds the sound behind an id by going from its emitter to the data it plays, then to that
  // data's index in the pack and the name stored there. It returns an empty string when the engine
  // has no voice for the id.
  std::string SoundNameOf(int32_t id) {
    const FakeEngine::Voice* voice = engine_->FindVoice(mgr_->GetEmitter(id));
    if (!voice) return "";
    const wux::DataHandle data = engine_->GetDataSourceOf(mgr_->GetEmitter(id));
    const char* name = nullptr;
    mgr_->GetSoundPack().GetSoundName(engine_->GetDataSourceGroup(data), &name);
    return name ? name : "";
  }
  // Some callers end the prefix with a space, as in "Stop ", to count stops of single sounds
  // without also matching "StopGroup".
  size_t Count(const std::string& prefix) const { return log_.With(prefix).size(); }

  std::filesystem::path folder_;
  FakeEngineLog log_;
  std::optional<SoundMgr> mgr_;
  FakeEngine* engine_ = nullptr;
};

// Builds the manager by hand because Start would clear the log, and the 3D parameters checked here
// are set while starting up.
TEST_F(SoundMgrTest, StartsTheEngineAndReadsThePackThroughTheStreamManager) {
  Write("soundpack", wux::testing::WriteSoundPack(MakePack({})));
  mgr_.emplace();
  engine_ = FakeEngine::Current();
  EXPECT_EQ(SoundMgr::GetInstance(), &*mgr_);
  mgr_->LoadSoundPack();
  EXPECT_TRUE(engine_->IsInitialized());
  EXPECT_EQ(log_.With("Set3D"), (std::vector<std::string>{"Set3DParameterInt 2 2", "Set3DParameterFloat 0 2",
                                                           "Set3DParameterFloat 1 1497", "Set3DParameterInt 3 1"}));
  EXPECT_EQ(mgr_->GetSoundPack().GetSoundCount(), 4);
  EXPECT_EQ(engine_->GetGroupIndex("voice"), 3);  // the pack's groups are the engine's
  mgr_.reset();
  EXPECT_EQ(SoundMgr::GetInstance(), nullptr);
}

// Without an engine core the facade is the silent stand-in: the pack reads, nothing loads.
// A sound pack the game cannot read (empty, cut short, no XML) is said in one line, however often
// the manager starts over it; no sound is in it.
TEST_F(SoundMgrTest, ASoundPackTheGameCannotReadIsSaidOnce) {
  const std::string whole = wux::testing::WriteSoundPack(MakePack({VoiceName("getaway_girl", "high")}));
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"no XML", std::string(64, '\x9c')},
  };
  for (const auto& c : cases) {
    // The memory of files already reported outlives a manager. It is cleared once for each case
    // and not between the two starts, so the single expected line shows that the second manager
    // stayed quiet about the same file.
    log::ForgetSaidDataFiles();
    SoundLogCapture lines;
    Write("soundpack", c.bytes);
    for (int start = 0; start < 2; ++start) {
      mgr_.emplace();
      mgr_->LoadSoundPack();
      EXPECT_EQ(mgr_->GetSoundPack().GetSoundCount(), 0) << c.why;
      mgr_.reset();
    }
    EXPECT_EQ(lines.text, "warning: data file soundpack is no sound pack the game can read (no sound plays); it is not used\n")
        << c.why;
  }
}

TEST_F(SoundMgrTest, OverTheSilentStandInEveryPlayAnswersMinusOne) {
  // Has to come before the manager is built, since that is when the manager gets its engine. The
  // pack is still parsed in full: the four fixed sounds and one voice line make the 5 expected
  // below.
  FakeEngine::Uninstall();
  Write("soundpack", wux::testing::WriteSoundPack(MakePack({VoiceName("getaway_girl", "high")})));
  mgr_.emplace();
  EXPECT_EQ(FakeEngine::Current(), nullptr);
  mgr_->LoadSoundPack();
  EXPECT_EQ(mgr_->GetSoundPack().GetSoundCount(), 5);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(mgr_->PlaySound("hit", Vec3(), 0), -1);
  EXPECT_EQ(mgr_->PlayVoice("crash", false, Vec3(), 0), -1);
  EXPECT_EQ(mgr_->PlayEventFromSegment("theme", "a", 0), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a sound of no engine is no file refused";
  mgr_->PreloadAll();
  mgr_->Update(300, Vec3(), Vec3(), Vec3());
  EXPECT_FALSE(mgr_->IsGroupPlaying("music"));
  // The reverb's own state does not depend on an engine, so the bank loads and entering the tunnel
  // switches the preset here as well.
  Write("reverbs.fxb", wux::testing::WriteGameFxb());
  mgr_->LoadReverbBank("reverbs.fxb");
  mgr_->EnterTunnel();
  EXPECT_TRUE(mgr_->IsInTunnel());
  EXPECT_STREQ(mgr_->GetReverb().GetPresetName(), "Tunnel");
  mgr_.reset();
}

// No soundpack file is written, so loading finds none. The engine then has no groups either,
// because they come from the pack, and "sfx" has no index.
TEST_F(SoundMgrTest, WithoutAPackNothingResolves) {
  mgr_.emplace();
  engine_ = FakeEngine::Current();
  mgr_->LoadSoundPack();
  EXPECT_EQ(mgr_->PlaySound("hit", Vec3(), 0), -1);
  EXPECT_EQ(engine_->GetGroupIndex("sfx"), -1);
}

TEST_F(SoundMgrTest, PlaysByNameWithIncreasingIdsAndCachedData) {
  Start();
  EXPECT_EQ(mgr_->PlaySound("hit", Vec3(1, 2, 3), 250), 0);
  // The engine numbers data and emitters from one sequence: the data of "hit" is 1 and its emitter
  // 2, then "theme" gets data 3 and emitter 4. The manager's ids count separately from 0. The 250
  // passed in milliseconds arrives as 0.25 seconds.
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"LoadSound hit.ogg", "CreateEmitterFor 1 sound 0",
                                                  "SetPosition 2 1 2 3", "Play 2 0 0.25", "SetPlayCursor 2 0"}));
  EXPECT_EQ(mgr_->PlaySound("theme", Vec3(), 0), 1);
  EXPECT_TRUE(log_.Has("Play 4 1 0"));  // the pack's loop flag
  EXPECT_EQ(mgr_->PlaySound("hit", Vec3(), 0), 2);
  EXPECT_EQ(Count("LoadSound hit.ogg"), 1u);
  EXPECT_EQ(SoundNameOf(2), "hit");
  EXPECT_TRUE(mgr_->IsSoundPlaying(2));
  EXPECT_FALSE(mgr_->IsSoundPlaying(7));
}

// The cases share one manager and one memory of reported files, so their order matters: "broken"
// is reported in the second case, and the two cases after it fail on the same file in silence.
TEST_F(SoundMgrTest, FailuresAnswerMinusOneAndDisabledAnswersZero) {
  Start();
  struct Case {
    const char* why;
    const char* name;
    int32_t result;
    const char* printed;
  };
  const Case cases[] = {
      {"a name the pack does not hold", "nothing", -1, ""},
      // The file is said once, at the default level, however often its sounds are asked for.
      {"data that fails to load, told once", "broken", -1,
       "warning: data file broken.ogg gives no sound the game can play (broken is one); it is not used\n"},
      {"an event whose only sound fails", "dull", -1, ""},
      {"the same again", "broken", -1, ""},
  };
  SoundLogCapture lines;
  log::ForgetSaidDataFiles();  // an earlier case may have asked for the broken sound
  for (const Case& c : cases) {
    lines.text.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mgr_->PlaySound(c.name, Vec3(), 0), c.result) << c.why;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.why;
    EXPECT_EQ(lines.text, c.printed) << c.why;
  }
  // The three attempts are the two direct plays of "broken" and the one made through the event
  // "dull".
  EXPECT_EQ(Count("LoadSound broken.ogg"), 3u);  // nothing cached for a failure: tried again
  mgr_->SetEnabled(false);
  EXPECT_EQ(mgr_->PlaySound("hit", Vec3(), 0), 0);
  EXPECT_EQ(mgr_->PlayVoice("crash", true, Vec3(), 0), 0);
  EXPECT_EQ(mgr_->PlayEventFromSegment("theme", "intro", 0), 0);
  // A disabled manager answers 0, which is also the first valid id, so the result alone can't show
  // that nothing was played. The missing emitter does.
  EXPECT_EQ(Count("CreateEmitterFor"), 0u);
}

// The event plays at 100 and then rests for 10 seconds. At 105 it is refused; at 111 it plays
// again. The second sound gets id 1, so a refused play uses up no id.
TEST_F(SoundMgrTest, AnEventInItsCoolDownPlaysNothingAndPrintsNothing) {
  Start();
  EXPECT_EQ(mgr_->PlaySound("hits", Vec3(), 0), 0);
  g_now += 5.0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(mgr_->PlaySound("hits", Vec3(), 0), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  g_now += 6.0;
  EXPECT_EQ(mgr_->PlaySound("hits", Vec3(), 0), 1);
}

TEST_F(SoundMgrTest, PlaysFromASegmentWithoutPositionOrCursor) {
  Start();
  EXPECT_EQ(mgr_->PlayEventFromSegment("theme", "chorus", 1000), 0);
  // Compared with PlaySound, neither SetPosition nor SetPlayCursor is called, as the segment
  // decides where playback begins. The 1000 milliseconds arrive as 1 second.
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"LoadSound theme.ogg", "CreateEmitterFor 1 sound 2",
                                                  "PlayFromSegment 2 chorus 1"}));
  EXPECT_EQ(mgr_->PlayEventFromSegment("nothing", "chorus", 0), -1);
}

// A seed whose two first draws, modulo 100, are the given ones.
uint32_t SeedDrawing(uint32_t first, uint32_t second) {
  // Searches by brute force. Each seed gets a fresh generator, so no state carries over, and a
  // given pair comes up about once in 10,000 seeds, far below the limit. If none is found, the
  // test is marked as failed and seed 1 lets it run on.
  for (uint32_t seed = 1; seed < 50000000u; ++seed) {
    orlet::Random random(seed);
    if (random.Next() % 100u == first && random.Next() % 100u == second) return seed;
  }
  ADD_FAILURE() << "no seed draws " << first << ", " << second;
  return 1;
}

// The first draw picks the speaker: up to 32 the cop, 33 to 65 dispatch, from 66 the girl, who is
// also used whenever police is off. The second picks the urgency: up to 19 low, 20 to 49 med, from
// 50 high. The first cases sit on those borders, and the later ones leave lines out of the pack to
// follow the fallback order.
TEST_F(SoundMgrTest, VoiceOverCandidatesForSeededDraws) {
  std::vector<std::string> every;
  for (const char* s : kVoiceSpeakers) {
    for (const char* u : kVoiceUrgencies) every.push_back(VoiceName(s, u));
  }
  struct Case {
    const char* why;
    uint32_t speakerDraw, urgencyDraw;
    bool withPolice;
    std::vector<std::string> lines;  // the voice lines the pack holds
    std::string played;              // "" for none (-1)
  };
  const Case cases[] = {
      {"police off keeps the girl", 10, 60, false, every, VoiceName("getaway_girl", "high")},
      {"32 is still the cop, 19 still low", 32, 19, true, every, VoiceName("cop", "low")},
      {"33 is dispatch, 20 is med", 33, 20, true, every, VoiceName("dispatch", "med")},
      {"65 is dispatch, 49 still med", 65, 49, true, every, VoiceName("dispatch", "med")},
      {"66 keeps the girl, 50 is high", 66, 50, true, every, VoiceName("getaway_girl", "high")},
      {"the drawn urgency missing: the speaker's high first", 0, 0, true,
       {VoiceName("cop", "high"), VoiceName("cop", "med")}, VoiceName("cop", "high")},
      {"the speaker missing: the table's speakers in order", 40, 0, true,
       {VoiceName("cop", "med"), VoiceName("getaway_girl", "low")}, VoiceName("getaway_girl", "low")},
      {"every police name missing falls back to the girl, high first", 0, 99, true,
       {VoiceName("getaway_girl", "med"), VoiceName("getaway_girl", "high")}, VoiceName("getaway_girl", "high")},
      {"police off never tries the police", 0, 0, false, {VoiceName("cop", "low"), VoiceName("dispatch", "low")}, ""},
      {"police on, the girl's low only", 10, 10, true, {VoiceName("getaway_girl", "low")},
       VoiceName("getaway_girl", "low")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    mgr_.reset();
    Start(MakePack(c.lines));
    // Seeding follows Start because Start builds a new manager, and the generator belongs to the
    // manager.
    mgr_->SeedRandom(SeedDrawing(c.speakerDraw, c.urgencyDraw));
    const int32_t id = mgr_->PlayVoice("crash", c.withPolice, Vec3(), 0);
    if (c.played.empty()) {
      EXPECT_EQ(id, -1);
    } else {
      ASSERT_EQ(id, 0);
      EXPECT_EQ(SoundNameOf(id), c.played);
    }
  }
}

TEST_F(SoundMgrTest, AVoicePlayingBlocksTheNextButBothNumbersAreDrawn) {
  Start(MakePack({VoiceName("getaway_girl", "high"), VoiceName("getaway_girl", "low")}));
  // A seed whose second and third urgency draws differ between "low" and the rest, so the line
  // played after the blocked one tells whether the blocked call drew its two numbers.
  auto urgencyDraws = [](uint32_t seed) {
    orlet::Random random(seed);
    std::vector<bool> low;
    for (int i = 0; i < 3; ++i) {
      random.Next();
      low.push_back(random.Next() % 100u <= 19);
    }
    return low;
  };
  uint32_t seed = 1;
  while (urgencyDraws(seed)[1] == urgencyDraws(seed)[2]) ++seed;
  mgr_->SeedRandom(seed);
  ASSERT_EQ(mgr_->PlayVoice("crash", false, Vec3(), 0), 0);
  EXPECT_EQ(mgr_->PlayVoice("crash", false, Vec3(), 0), -1);
  engine_->FinishAll();
  const int32_t id = mgr_->PlayVoice("crash", false, Vec3(), 0);
  ASSERT_EQ(id, 1);
  // Index 2 is the third call's urgency. Had the blocked call drawn nothing, the third call would
  // use index 1, which the seed search made different. A med draw also ends at "high", because the
  // pack has no med line and high is tried first.
  EXPECT_EQ(SoundNameOf(id), VoiceName("getaway_girl", urgencyDraws(seed)[2] ? "low" : "high"));
}

TEST_F(SoundMgrTest, PrunesFinishedSoundsEvery200Ms) {
  Start();
  const int32_t a = mgr_->PlaySound("hit", Vec3(), 0);
  const int32_t b = mgr_->PlaySound("hit2", Vec3(), 0);
  // With the countdown at 0, this frame prunes at once and sets it to 200. Both sounds are still
  // playing, so both stay; the steps below start from a full 200 ms.
  mgr_->Update(16, Vec3(1, 2, 3), Vec3(0, -1, 0), Vec3(0, 0, 1));  // the countdown starts at 0
  EXPECT_EQ(log_.With("SetListener"), (std::vector<std::string>{"SetListenerPosition 1 2 3",
                                                                "SetListenerOrientation 0 -1 0 0 0 1"}));
  EXPECT_EQ(mgr_->GetPlayingCount(), 2);
  engine_->SetState(mgr_->GetEmitter(a), FakeEngine::kStopped);
  struct Step {
    int32_t stateOfB;  // set before the frame
    uint32_t frameMs;
    int32_t listed;
    const char* why;
  };
  // The countdown goes 200, 50, then runs out at 60 ms and restarts at 200. The 500 ms frame runs
  // it out once more, and then 150 and 50 bring it to exactly 0, which already counts as run out.
  // The second sound has to stay listed up to the last step, as each step looks up its emitter.
  const Step steps[] = {
      {FakeEngine::kPlaying, 150, 2, "50 ms left"},
      {FakeEngine::kPlaying, 60, 1, "the countdown ran out: the finished one goes"},
      {FakeEngine::kPaused, 500, 1, "a long frame prunes once; a paused sound stays"},
      {FakeEngine::kStopped, 150, 1, "the countdown restarts at 200, not carrying the overshoot"},
      {FakeEngine::kStopped, 50, 0, "and runs out 200 ms after the long frame"},
  };
  for (const Step& s : steps) {
    engine_->SetState(mgr_->GetEmitter(b), s.stateOfB);
    mgr_->Update(s.frameMs, Vec3(), Vec3(), Vec3());
    EXPECT_EQ(mgr_->GetPlayingCount(), s.listed) << s.why;
  }
  EXPECT_FALSE(mgr_->IsListed(a));
  EXPECT_EQ(mgr_->PlaySound("hit", Vec3(), 0), 2);  // ids are never reused
}

TEST_F(SoundMgrTest, OperationsOnOneId) {
  Start();
  engine_->durations["theme.ogg"] = 2.5f;
  const int32_t id = mgr_->PlaySound("theme", Vec3(), 0);
  mgr_->SetSoundVolume(id, 3.0f);
  // Id 99 was never given out. Calls on such an id are ignored, which the single SetGain and Stop
  // entries expected below confirm.
  mgr_->SetSoundVolume(99, 0.5f);
  mgr_->SetSoundLoop(id, false);
  mgr_->SetSoundCursor(id, 1.5f);
  mgr_->SetSoundParameter(id, 0, 0.75f);
  // The engine gives durations in seconds and the manager answers in milliseconds, so 2.5 becomes
  // 2500. Fade times go the other way: the pause of 100 is logged as 0.1 and the stop of 2000 as
  // 2.
  EXPECT_EQ(mgr_->GetSoundDurationMs(id), 2500u);
  EXPECT_EQ(mgr_->GetSoundDurationMs(99), 0u);
  EXPECT_EQ(mgr_->GetEventDurationMs("theme"), 2500);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(mgr_->GetEventDurationMs("nothing"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not load sound #-1\n");
  mgr_->PauseSound(id, 100);
  EXPECT_FALSE(mgr_->IsSoundPlaying(id));
  mgr_->StopSound(id, 2000);
  mgr_->StopSound(99, 2000);
  EXPECT_EQ(log_.With("SetGain"), std::vector<std::string>{"SetGain 2 1 0"});  // clamped, listed ids only
  EXPECT_TRUE(log_.Has("SetLoop 2 0"));
  EXPECT_TRUE(log_.Has("SetPlayCursor 2 1.5")) << "the engine's cursor is in seconds";
  EXPECT_TRUE(log_.Has("SetEmitterParameter 2 0 0.75"));
  EXPECT_TRUE(log_.Has("Pause 2 0.1"));
  EXPECT_EQ(log_.With("Stop"), std::vector<std::string>{"Stop 2 2"});
}

TEST_F(SoundMgrTest, SoundsByNameAreNotEvents) {
  Start();
  mgr_->PlaySound("hit", Vec3(), 0);
  mgr_->PlaySound("hit", Vec3(), 0);
  mgr_->PlaySound("theme", Vec3(), 0);
  EXPECT_TRUE(mgr_->IsEventPlaying("hit"));
  EXPECT_FALSE(mgr_->IsEventPlaying("hits"));  // an event name finds nothing
  mgr_->StopEvent("hits", 0);
  EXPECT_EQ(Count("Stop "), 0u);
  mgr_->StopEvent("hit", 300);
  // Both plays of "hit" are stopped. Their emitters are 2 and 3, since the second play reuses the
  // cached data and takes just one new number.
  EXPECT_EQ(log_.With("Stop "), (std::vector<std::string>{"Stop 2 0.3", "Stop 3 0.3"}));
  EXPECT_FALSE(mgr_->IsEventPlaying("hit"));
  EXPECT_FALSE(mgr_->IsSoundPlaying(0));
  EXPECT_TRUE(mgr_->IsSoundPlaying(2));
}

TEST_F(SoundMgrTest, IsEventPlayingLooksAtTenVoicesAtMost) {
  Start();
  for (int i = 0; i < 11; ++i) mgr_->PlaySound("hit", Vec3(), 0);
  // Pauses ids 0 to 9, which leaves id 10 as the only one playing. Starting id 9 again afterwards
  // puts a playing sound in the tenth and last place looked at, so the two checks fix the limit at
  // exactly ten.
  for (int32_t id = 0; id < 10; ++id) engine_->SetState(mgr_->GetEmitter(id), FakeEngine::kPaused);
  EXPECT_FALSE(mgr_->IsEventPlaying("hit"));  // the eleventh plays but is not looked at
  engine_->SetState(mgr_->GetEmitter(9), FakeEngine::kPlaying);
  EXPECT_TRUE(mgr_->IsEventPlaying("hit"));
}

TEST_F(SoundMgrTest, GroupCallsReachTheGeneratorsOfThatGroupOrAllForTheMaster) {
  Start();
  TestGenerator music, sfx, unknown, master;
  mgr_->AttachGenerator(&music, "music");
  mgr_->AttachGenerator(&sfx, "SFX");
  // The engine has no group of this name. The generator is attached all the same, and the manager
  // matches it by the name stored with its entry.
  mgr_->AttachGenerator(&unknown, "engines");
  mgr_->AttachGenerator(&master, "master");
  EXPECT_EQ(engine_->Generators().size(), 4u);
  EXPECT_EQ(Count("AttachGeneratorToBus AUX1"), 4u);
  struct Case {
    const char* why;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*call)(SoundMgr&);
    const char* engineCall;
    const char* generatorCall;
    std::vector<TestGenerator*> reached;
  };
  const Case cases[] = {
      {"music volume is the music generator's only", [](SoundMgr& m) { m.SetGroupVolume("music", 0.5f, 100); },
       "SetGroupGain music 0.5 0.1", "SetVolume 0.5", {&music}},
      {"the voice group holds no generator", [](SoundMgr& m) { m.PauseGroup("voice", 0); }, "PauseGroup voice 0",
       "Pause", {}},
      {"names match ignoring case", [](SoundMgr& m) { m.ResumeGroup("sfx", 500); }, "ResumeGroup sfx 0.5", "Resume",
       {&sfx}},
      {"the master group reaches every generator", [](SoundMgr& m) { m.StopGroup("Master", 0); },
       "StopGroup Master 0", "Stop", {&music, &sfx, &unknown, &master}},
      {"a group the engine does not hold reaches its own name only", [](SoundMgr& m) { m.PauseGroup("engines", 0); },
       "PauseGroup engines 0", "Pause", {&unknown}},
  };
  for (const Case& c : cases) {
    for (TestGenerator* g : {&music, &sfx, &unknown, &master}) g->calls.clear();
    log_.calls.clear();
    c.call(*mgr_);
    // The whole log is compared, so each group call has to reach the engine exactly once, also
    // when no generator belongs to the group.
    EXPECT_EQ(log_.calls, std::vector<std::string>{c.engineCall}) << c.why;
    for (TestGenerator* g : {&music, &sfx, &unknown, &master}) {
      const bool reached = std::find(c.reached.begin(), c.reached.end(), g) != c.reached.end();
      EXPECT_EQ(g->calls, reached ? std::vector<std::string>{c.generatorCall} : std::vector<std::string>{}) << c.why;
    }
  }
}

TEST_F(SoundMgrTest, GroupStateAndTheAllOperations) {
  Start(MakePack({"line"}));
  TestGenerator car;
  mgr_->AttachGenerator(&car, "sfx");
  const int32_t voice = mgr_->PlaySound("line", Vec3(), 0);
  mgr_->PlaySound("theme", Vec3(), 0);
  EXPECT_TRUE(mgr_->IsGroupPlaying("voice"));
  EXPECT_FALSE(mgr_->IsGroupPlaying("sfx"));
  EXPECT_FALSE(mgr_->IsGroupPlaying("nothing"));
  mgr_->SetGroupVolume("music", 0.25f, 0);
  EXPECT_FLOAT_EQ(mgr_->GetGroupVolume("music"), 0.25f);
  mgr_->PauseGroup("voice", 500);
  EXPECT_FALSE(mgr_->IsGroupPlaying("voice"));
  mgr_->ResumeGroup("voice", 500);
  EXPECT_TRUE(mgr_->IsSoundPlaying(voice));
  car.calls.clear();
  mgr_->PauseAll(200);
  // The generator belongs to no engine voice, so PauseAll has to reach it directly: it is paused
  // and its volume is set to 0.
  EXPECT_EQ(car.calls, (std::vector<std::string>{"Pause", "SetVolume 0.0"}));
  // The trailing space keeps out the "PauseGroup" call made earlier, as the log is not cleared in
  // this test.
  EXPECT_EQ(log_.With("Pause "), (std::vector<std::string>{"Pause 2 0.2", "Pause 4 0.2"}));
  mgr_->StopAll(0);
  EXPECT_EQ(log_.With("Stop "), (std::vector<std::string>{"Stop 2 0", "Stop 4 0"}));
  EXPECT_EQ(car.calls.size(), 2u);  // StopAll leaves the generators alone
}

// The first fade-out stores 0.6. The second must not store the 0 it finds, or the group would come
// back silent. Setting 0.8 in between replaces the stored value without a call to the engine or
// the generator, so the fade-in goes to 0.8 and just three gain calls are logged.
TEST_F(SoundMgrTest, AGroupFadedOutComesBackToItsOwnVolume) {
  Start();
  TestGenerator music;
  mgr_->AttachGenerator(&music, "music");
  mgr_->SetGroupVolume("music", 0.6f, 0);
  music.calls.clear();
  log_.calls.clear();
  mgr_->FadeOutGroup("music", 500);
  mgr_->FadeOutGroup("music", 500);  // a second fade-out keeps the volume of the first
  EXPECT_FLOAT_EQ(mgr_->GetGroupVolume("music"), 0.0f);
  mgr_->SetGroupVolume("music", 0.8f, 0);  // the settings change while it is held silent
  EXPECT_FLOAT_EQ(mgr_->GetGroupVolume("music"), 0.0f) << "held silent";
  mgr_->FadeInGroup("music", 250);
  EXPECT_FLOAT_EQ(mgr_->GetGroupVolume("music"), 0.8f);
  EXPECT_EQ(log_.With("SetGroupGain"), (std::vector<std::string>{"SetGroupGain music 0 0.5", "SetGroupGain music 0 0.5",
                                                                  "SetGroupGain music 0.8 0.25"}));
  EXPECT_EQ(music.calls, (std::vector<std::string>{"SetVolume 0.0", "SetVolume 0.0", "SetVolume 0.8"}));
  // Only a group faded out comes back.
  log_.calls.clear();
  mgr_->FadeInGroup("music", 250);
  mgr_->FadeInGroup("voice", 250);
  EXPECT_TRUE(log_.With("SetGroupGain").empty());
  mgr_->SetGroupVolume("voice", 0.3f, 0);
  mgr_->FadeOutGroup("VOICE", 0);
  mgr_->FadeInGroup("voice", 0);
  EXPECT_FLOAT_EQ(mgr_->GetGroupVolume("voice"), 0.3f) << "names match ignoring case";
}

TEST_F(SoundMgrTest, AttachingTwiceMakesTwoEntriesAndDetachRemovesTheFirst) {
  Start();
  TestGenerator a, b;
  mgr_->AttachGenerator(&a, "music");
  mgr_->AttachGenerator(&b, "sfx");
  mgr_->AttachGenerator(&a, "voice");
  EXPECT_FALSE(mgr_->AttachGenerator(nullptr, "sfx"));
  // Entries are removed by generator, first match first: "music" goes, and the later entry of the
  // same generator under "voice" stays behind the one for "sfx".
  mgr_->DetachGenerator(&a);
  std::vector<std::string> groups;
  for (const SoundMgr::GeneratorEntry& e : mgr_->GetGenerators()) groups.emplace_back(e.group.c_str());
  EXPECT_EQ(groups, (std::vector<std::string>{"sfx", "voice"}));
  TestGenerator stranger;
  mgr_->DetachGenerator(&stranger);
  EXPECT_EQ(mgr_->GetGenerators().size(), 2u);
  EXPECT_EQ(engine_->Generators().size(), 2u);
}

TEST_F(SoundMgrTest, TunnelStatesOverTime) {
  Start();
  mgr_->LoadReverbBank("reverbs.fxb");  // no such bank
  EXPECT_FALSE(mgr_->IsReverbAvailable());
  // Without a reverb bank, entering is ignored and the update sends nothing to the engine, so the
  // manager doesn't count as inside the tunnel.
  mgr_->EnterTunnel();
  mgr_->UpdateEnvironment(16);
  EXPECT_FALSE(mgr_->IsInTunnel());
  EXPECT_TRUE(log_.calls.empty());

  Write("reverbs.fxb", wux::testing::WriteGameFxb());
  mgr_->LoadReverbBank("reverbs.fxb");
  ASSERT_TRUE(mgr_->IsReverbAvailable());
  EXPECT_STREQ(mgr_->GetReverb().GetPresetName(), "Exterior");
  EXPECT_EQ(engine_->BusEffectOf("AUX1"), &mgr_->GetReverb());
  struct Step {
    const char* action;  // "enter", "exit" or "" before the update
    int32_t elapsedMs;
    float wet;
    bool inTunnel, leaving;
    const char* preset;
    bool effectOnBus;
  };
  // A fade lasts 500 ms and follows 3t²-2t³. After 250 ms t is 0.5 and so is the wet level; 125 ms
  // later t is 0.75, giving 1.6875 - 0.84375 = 0.84375. Turning back halfway starts a new fade
  // from the current 0.5, so 250 ms later the level is 0.75. The steps build on each other and
  // can't be reordered.
  const Step steps[] = {
      {"", 100, 0.0f, false, false, "Exterior", true},      // idle outside: wet 0, set every call
      {"enter", 250, 0.5f, true, false, "Tunnel", true},    // smoothstep at half time
      {"", 125, 0.84375f, true, false, "Tunnel", true},
      {"", 500, 1.0f, true, false, "Tunnel", true},
      {"", 16, 1.0f, true, false, "Tunnel", true},          // steady inside: wet 1
      {"exit", 250, 0.5f, true, true, "Tunnel", true},      // leaving still counts as inside
      {"enter", 250, 0.75f, true, false, "Tunnel", true},   // back in: the fade-out is cancelled, 0.5 to 1
      {"", 500, 1.0f, true, false, "Tunnel", true},         // the fade-in's end keeps the reverb
      {"exit", 250, 0.5f, true, true, "Tunnel", true},
      {"", 250, 0.0f, false, false, "Exterior", false},     // the fade's end is seen: back outside
      {"", 16, 0.0f, false, false, "Exterior", false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.action) + " " + std::to_string(s.elapsedMs));
    if (std::string(s.action) == "enter") mgr_->EnterTunnel();
    if (std::string(s.action) == "exit") mgr_->ExitTunnel();
    // Cleared after entering or leaving, so the one routing call expected below has to come from
    // UpdateEnvironment itself.
    log_.calls.clear();
    mgr_->UpdateEnvironment(s.elapsedMs);
    const std::vector<std::string> routing = log_.With("SetRoutingVolumeFade");
    ASSERT_EQ(routing.size(), 1u);
    // Starts at a value no step expects, so a log line that fails to parse can't pass for a wet
    // level of 0.
    float wet = -1.0f;
    std::sscanf(routing[0].c_str(), "SetRoutingVolumeFade AUX1 MASTER 2 1 %f", &wet);
    EXPECT_NEAR(wet, s.wet, 1e-5f);
    EXPECT_EQ(mgr_->IsInTunnel(), s.inTunnel);
    EXPECT_EQ(mgr_->IsLeavingTunnel(), s.leaving);
    EXPECT_STREQ(mgr_->GetReverb().GetPresetName(), s.preset);
    EXPECT_EQ(engine_->BusEffectOf("AUX1") != nullptr, s.effectOnBus);
  }
}

// The manager drops every handle, the pack, the generators and the reverb before it releases the
// engine; a handle left for after would touch the engine's freed objects under AddressSanitizer.
TEST_F(SoundMgrTest, DestructionLeavesNothingForAfterTheEngine) {
  Start(MakePack({"line"}));
  Write("reverbs.fxb", wux::testing::WriteGameFxb());
  TestGenerator car;
  mgr_->AttachGenerator(&car, "sfx");
  mgr_->LoadReverbBank("reverbs.fxb");
  mgr_->EnterTunnel();
  mgr_->PlaySound("hit", Vec3(), 0);
  mgr_->PlaySound("theme", Vec3(), 0);
  EXPECT_EQ(engine_->HeldReferences(), 4);  // two data in the cache, two voices in the list
  {
    const wux::EmitterHandle copy = mgr_->GetEmitter(0);
    EXPECT_EQ(engine_->HeldReferences(), 5);
  }
  EXPECT_EQ(engine_->HeldReferences(), 4);
  log_.calls.clear();
  mgr_.reset();
  EXPECT_EQ(log_.enginesDestroyed, 1);
  // The order is the point: the generator and the bus effect are taken off while the engine still
  // exists, and by its destructor no reference is held. The log belongs to the fixture and can be
  // read after the engine is gone.
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"DetachGenerator", "ClearBusDSP AUX1", "~FakeEngine held 0"}));
  EXPECT_EQ(FakeEngine::Current(), nullptr);
}

// Adds a 100-byte file to the mounted folder. No manager is started, because the file functions
// work on the stream manager alone.
class SoundFileTest : public SoundMgrTest {
 protected:
  void SetUp() override {
    SoundMgrTest::SetUp();
    // Multiples of 7 modulo 256 don't repeat within 100 bytes, so a read from a wrong offset shows
    // up in the content. Byte 37, for example, is 259 - 256 = 3.
    for (int i = 0; i < 100; ++i) bytes_.push_back(static_cast<char>(i * 7));
    Write("data.bin", bytes_);
  }
  std::string bytes_;
};

// Runs the same operations on the engine's file functions and on a stdio file with the same
// content, then compares result, bytes and position after each. Positions carry over from one
// operation to the next, so the order of the table matters.
TEST_F(SoundFileTest, SeeksReadsAndTellsAsStdio) {
  struct Op {
    const char* why;
    char kind;  // 's' seek (a = offset, b = origin), 'r' read (a = item size, b = count)
    int a, b;
  };
  const Op ops[] = {
      {"the size, from the end", 's', 0, 2},
      {"a trailer 8 bytes before the end", 's', -8, 2},
      {"whole items of what is left", 'r', 3, 5},
      {"back to the start", 's', 0, 0},
      {"single bytes", 'r', 1, 10},
      {"forward from here", 's', 15, 1},
      {"items of 7", 'r', 7, 4},
      {"before the start from the end of a short file", 's', -200, 2},
      {"before the start from here", 's', -1000, 1},
      {"an unknown origin", 's', 0, 9},
      {"a zero item size", 'r', 0, 5},
      {"a zero count", 'r', 4, 0},
      {"near the end: a part item is read but not counted", 's', 95, 0},
      {"", 'r', 4, 2},
      {"at the end", 'r', 1, 1},
      {"size times count past 32 bits", 's', 10, 0},
      {"", 'r', 0x40000000, 8},
  };
  FILE* reference = std::fopen((folder_ / "data.bin").c_str(), "rb");
  ASSERT_NE(reference, nullptr);
  void* file = SoundFileOpen("data.bin", 0);
  ASSERT_NE(file, nullptr);
  for (const Op& op : ops) {
    SCOPED_TRACE(op.why);
    if (op.kind == 's') {
      EXPECT_EQ(SoundFileSeek(file, op.a, op.b), std::fseek(reference, op.a, op.b) == 0 ? 0 : -1);
    } else {
      // The buffers are larger than the file, so even the oversized request fits. The 'x' filling
      // makes the comparison cover bytes that should stay untouched as well as those of a part
      // item.
      std::vector<char> mine(128, 'x'), theirs(128, 'x');
      const int got = SoundFileRead(mine.data(), op.a, op.b, file);
      const size_t expected = std::fread(theirs.data(), static_cast<size_t>(op.a), static_cast<size_t>(op.b), reference);
      EXPECT_EQ(got, static_cast<int>(expected));
      EXPECT_EQ(mine, theirs);
    }
    // Checked after failed seeks as well, which must leave the position where it was.
    EXPECT_EQ(SoundFileTell(file), std::ftell(reference));
  }
  EXPECT_EQ(SoundFileWrite("a", 1, 1, file), -1);
  EXPECT_EQ(SoundFileClose(file), 0);
  std::fclose(reference);
}

TEST_F(SoundFileTest, OpenAnswersNullForWhatCannotBeRead) {
  EXPECT_EQ(SoundFileOpen("missing.bin", 0), nullptr);
  EXPECT_EQ(SoundFileOpen(nullptr, 0), nullptr);
  // Indexed by the folder, gone from the disk: the stream exists but does not open.
  std::filesystem::remove(folder_ / "data.bin");
  // The folder is not rescanned after the removal, so the name is still known and the failure
  // comes from opening the file, unlike the missing name above.
  EXPECT_EQ(SoundFileOpen("data.bin", 0), nullptr);
  EXPECT_EQ(SoundFileRead(nullptr, 1, 1, nullptr), -1);
  EXPECT_EQ(SoundFileSeek(nullptr, 0, 0), -1);
  EXPECT_EQ(SoundFileTell(nullptr), -1);
}

}  // namespace
}  // namespace kovo
