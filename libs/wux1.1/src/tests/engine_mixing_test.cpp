// Priority banks and their voice stealing, the group tree's gains and pitches, the 3D values the
// offline driver receives, and the engine's description of all of it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/tests/json_check.h"
#include "libs/wux1.1/src/wux_json_writer.h"

namespace wux::testing {
namespace {

// Drives the engine by hand: each test sets up banks, groups or 3D values, calls Tick, and then
// reads either the engine's internal records or what the offline driver received. Some requests
// show at once, such as a play, a stop or a bank's eviction, which change an emitter's requested
// state during the call. Others, such as group gains, pauses and driver parameters, need one or
// more ticks first. The tick length is fixed here so that the fades are predictable.
constexpr float kDt = 0.1f;

class WuxEngineMixing : public EngineTest {
 protected:
  // The read lock covers only the lookup, so the pointer is good only while the test keeps the
  // handle. No update thread runs in this fixture, so nothing changes the emitter between ticks.
  EmitterObj* Obj(const EmitterHandle& handle) {
    ReadGuardForTest guard(engine);
    return engine->Internal()->FindEmitter(handle);
  }
  // Takes the map's lock first and then the emitter's mutex. The requested state is what Play,
  // Stop or a bank's refusal asked for; the current state follows in a later tick.
  int32_t Requested(const EmitterHandle& handle) {
    ReadGuardForTest guard(engine);
    EmitterObj* e = engine->Internal()->FindEmitter(handle);
    MutexLock lock(e->mutex);
    return e->requested;
  }
  // One second of mono sound, kept in the fixture so that it outlives the sources that point at
  // it.
  std::vector<int16_t> mono_ = ConstantPcm(44100, 1, 1000);
};

TEST_F(WuxEngineMixing, BanksAdmitStealOrRefuse) {
  struct Entry {
    int32_t priority;
    float distance;
    bool inParent;  // played straight into the parent bank
  };
  struct Row {
    const char* name;
    int32_t behaviour;
    int32_t maximum;
    int32_t threshold;
    bool hasParent;
    int32_t parentMaximum;
    int32_t parentThreshold;
    std::vector<Entry> entries;
    Entry newcomer;
    // The value -2 also stands for entry 0, in the row where the parent bank does the stealing.
    int32_t evicted;  // index into entries, -1 for none
    bool admitted;
  };
  // Each row gives the bank's behaviour, maximum and threshold, then its parent's, the playing
  // entries and the newcomer. With priorities 5, 3, 3 and a newcomer of 3, the strict rule steals
  // nothing, while the lowest-then-oldest rule takes index 1, the first of the equals. For the
  // quietest rule, distances 1, 10, 10 and a newcomer at 2 evict index 1 without a parent and
  // index 2 with one. A refusal by the parent must leave the child's entries untouched.
  const Row rows[] = {
      {"oldest goes", kStealOldest, 2, 0, false, 0, 0, {{0, 0, false}, {0, 0, false}}, {0, 0, false}, 0, true},
      {"lowest below the newcomer: none", kStealLowestPriority, 3, 0, false, 0, 0,
       {{5, 0, false}, {3, 0, false}, {3, 0, false}}, {3, 0, false}, -1, false},
      {"lowest below the newcomer", kStealLowestPriority, 3, 0, false, 0, 0,
       {{5, 0, false}, {3, 0, false}, {3, 0, false}}, {4, 0, false}, 1, true},
      {"lowest at most the newcomer", kStealLowestPriorityThenOldest, 3, 0, false, 0, 0,
       {{5, 0, false}, {3, 0, false}, {3, 0, false}}, {3, 0, false}, 1, true},
      {"below the threshold with room", kStealOldest, 4, 10, false, 0, 0, {}, {9, 0, false}, -1, false},
      {"nothing is stolen", kStealNothing, 1, 0, false, 0, 0, {{0, 0, false}}, {9, 0, false}, -1, false},
      {"room in the child, a full parent that steals nothing", kStealOldest, 4, 0, true, 1, 0,
       {{0, 0, true}}, {0, 0, false}, -1, false},
      {"room in the child, the parent steals its oldest", kStealOldest, 4, 0, true, 1, 0, {{0, 0, true}},
       {0, 0, false}, -2, true},
      {"a parent's threshold refuses: nothing evicted", kStealOldest, 1, 0, true, 4, 5, {{7, 0, false}},
       {3, 0, false}, -1, false},
      {"a parent of maximum 0 refuses: nothing evicted", kStealOldest, 1, 0, true, 0, 0, {}, {3, 0, false}, -1,
       false},
      {"quietest, strictly without a parent", kStealQuietest, 3, 0, false, 0, 0,
       {{0, 1, false}, {0, 10, false}, {0, 10, false}}, {0, 2, false}, 1, true},
      {"quietest: the newcomer is quieter still", kStealQuietest, 3, 0, false, 0, 0,
       {{0, 1, false}, {0, 5, false}, {0, 10, false}}, {0, 20, false}, -1, false},
      {"quietest with a parent: the last of equals", kStealQuietest, 3, 0, true, 8, 0,
       {{0, 1, false}, {0, 10, false}, {0, 10, false}}, {0, 2, false}, 2, true},
  };
  DataHandle data = LoadMemory(mono_, 1, 44100);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t parent = 0;
    if (row.hasParent) {
      PriorityBankDescription p;
      p.label = "parent";
      p.maxPlaybacks = row.parentMaximum;
      p.threshold = row.parentThreshold;
      // The sixth row's parent steals its oldest; the others' steal nothing.
      p.behaviour = std::string(row.name).find("steals its oldest") != std::string::npos ? kStealOldest : kStealNothing;
      p.parent = 0;
      parent = engine->AddPriorityBank(p);
      ASSERT_GT(parent, 0);
    }
    PriorityBankDescription d;
    d.label = "bank";
    d.maxPlaybacks = row.maximum;
    d.threshold = row.threshold;
    d.behaviour = row.behaviour;
    d.parent = row.hasParent ? parent : -1;  // an index naming no bank: no parent
    const int32_t bank = engine->AddPriorityBank(d);
    // Captures the bank and parent of this row. The distance becomes the x coordinate of a voice
    // that is not listener-relative, which is how the quietest rule gets its different loudnesses.
    auto make = [&](const Entry& entry) {
      EmitterParams params;
      params.priority = entry.priority;
      params.priorityBankIndex = entry.inParent ? parent : bank;
      params.enable3D = 1;
      params.listenerRelative = 0;
      EmitterHandle voice = Create(data, params);
      engine->SetPosition(voice, entry.distance, 0, 0);
      return voice;
    };
    std::vector<EmitterHandle> entries;
    for (const Entry& entry : row.entries) {
      entries.push_back(make(entry));
      engine->Play(entries.back(), true, 0.0f);
    }
    Tick(kDt);  // the entries play: an eviction fades them out
    EmitterHandle newcomer = make(row.newcomer);
    engine->Play(newcomer, true, 0.0f);
    for (size_t i = 0; i < entries.size(); ++i) {
      const bool evicted = static_cast<int32_t>(i) == row.evicted || (row.evicted == -2 && i == 0);
      EXPECT_EQ(Requested(entries[i]), evicted ? kStateStopped : kStatePlaying) << "entry " << i;
      if (evicted) {
        EmitterObj* e = Obj(entries[i]);
        // An evicted voice is faded out over 0.05 s, not cut, although the newcomer's own play
        // asked for no fade.
        EXPECT_FLOAT_EQ(e->playFade.duration, 0.05f);
      }
    }
    EXPECT_EQ(Requested(newcomer), row.admitted ? kStatePlaying : kStateStopped);
    // The parent banks hang under bank 0, which all rows share, so this row's voices must give up
    // their slots before the next row starts.
    for (EmitterHandle& voice : entries) engine->Stop(voice, 0.0f);
    engine->Stop(newcomer, 0.0f);
    Tick(kDt);
  }
}

TEST_F(WuxEngineMixing, TheDefaultBankTakes32AndTheSweepFreesSlots) {
  DataHandle data = LoadMemory(mono_, 1, 44100);
  std::vector<EmitterHandle> voices;
  // One more voice than the default bank's 32 slots. The last is refused and the earlier ones play
  // on, since this bank steals nothing.
  for (int i = 0; i < 33; ++i) {
    voices.push_back(Create(data));
    engine->Play(voices.back(), true, 0.0f);
  }
  EXPECT_EQ(Requested(voices[31]), kStatePlaying);
  EXPECT_EQ(Requested(voices[32]), kStateStopped);
  EXPECT_EQ(engine->Internal()->banks[0]->entries.size(), 32u);
  engine->Pause(voices[0], 0.0f);
  engine->Stop(voices[1], 0.0f);
  Tick(kDt);
  Tick(kDt);
  // The paused voice keeps its slot, the stopped one gave it up at once.
  EXPECT_EQ(engine->Internal()->banks[0]->entries.size(), 31u);
  // A refused voice isn't spoiled: the same handle plays once a slot is free, bringing the bank
  // from 31 back to 32.
  engine->Play(voices[32], true, 0.0f);
  EXPECT_EQ(Requested(voices[32]), kStatePlaying);

  PriorityBankDescription redefine;
  redefine.label = "DEFAULT";
  redefine.maxPlaybacks = 40;
  redefine.parent = 0;
  // The call reports 1, yet bank 0 keeps its maximum of 32 and stays without a parent. It is the
  // root of the bank tree, so a parent of 0 would make it its own parent.
  EXPECT_EQ(engine->SetPriorityBank(0, redefine), 1);
  EXPECT_EQ(engine->Internal()->banks[0]->maxPlaybacks, 32);
  EXPECT_EQ(engine->Internal()->banks[0]->parent, nullptr);
  EXPECT_EQ(engine->GetPriorityBankIndex("Default"), 0);
  EXPECT_EQ(engine->GetPriorityBankIndex("nothing"), -1);
}

TEST_F(WuxEngineMixing, DistanceGainsGuardTheirModels) {
  // The largest finite float, not a true infinity, so it stands for "no maximum" and still works
  // in arithmetic.
  const float inf = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    int32_t model;
    float distance, reference, maximum, rolloff;
    float gain;
  };
  // Inverse at distance 4 gives 1 / (1 + 1 * (4 - 1)) = 0.25, and with a maximum of 2 the distance
  // 10 counts as 2, giving 0.5. Linear gives 1 - (5 - 1) / (9 - 1) = 0.5, and exponential gives 4
  // to the power -2, or 1/16. Parameters that make no sense for the model, such as a negative
  // rolloff or a linear maximum equal to the reference, which would divide by zero, give full
  // gain.
  const Case cases[] = {
      {"inverse", 1, 4, 1, inf, 1, 0.25f},
      {"inverse inside the reference", 1, 0.5f, 1, inf, 1, 1},
      {"inverse clamped at the maximum", 1, 10, 1, 2, 1, 0.5f},
      {"inverse, negative rolloff", 1, 4, 1, inf, -1, 1},
      {"inverse, reference 0", 1, 4, 0, inf, 1, 1},
      {"inverse, maximum below the reference", 1, 4, 2, 1, 3, 1},
      {"linear", 2, 5, 1, 9, 1, 0.5f},
      {"linear, maximum at the reference", 2, 5, 1, 1, 1, 1},
      {"exponential", 3, 4, 1, inf, 2, 1.0f / 16},
      {"exponential, negative rolloff", 3, 4, 1, inf, -2, 1},
      {"exponential, maximum 0", 3, 4, 1, 0, 2, 1},
      {"no model", 0, 4, 1, inf, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float gain = DistanceGain(c.model, c.distance, c.reference, c.maximum, c.rolloff);
    EXPECT_TRUE(std::isfinite(gain));
    EXPECT_NEAR(gain, c.gain, 1e-6);
  }
}

TEST_F(WuxEngineMixing, GroupsClampChainAndRefuse) {
  auto add = [&](const char* name, int32_t parent, float gain) {
    GroupDescription g;
    g.name = name;
    g.parent = parent;
    g.gain = gain;
    return engine->AddGroup(g);
  };
  // The lambda returns a copy of the record, so it must be called again after each change to see
  // the new values.
  auto record = [&](int32_t index) { return engine->Internal()->groups[index]; };
  const int32_t music = add("music", 0, 1.5f);
  EXPECT_EQ(music, 1);
  EXPECT_FLOAT_EQ(record(music).gain, 1.5f);
  // A description's gain may go up to 2.0, so 1.5 above is kept and 3.0 is cut.
  const int32_t loud = add("loud", 0, 3.0f);
  EXPECT_FLOAT_EQ(record(loud).gain, 2.0f);
  EXPECT_EQ(add("orphan", -1, 1.0f), -1);
  EXPECT_EQ(add(nullptr, 0, 1.0f), -1);
  EXPECT_EQ(engine->GetGroupIndex("MUSIC"), music);
  EXPECT_EQ(engine->GetGroupIndex("nothing"), -1);
  // The setter has a lower ceiling than the description: the same 1.5 that AddGroup kept becomes
  // 1.0 here.
  engine->SetGroupGain("music", 1.5f, 0.0f);
  EXPECT_FLOAT_EQ(engine->GetGroupGain("music"), 1.0f);
  engine->SetMasterGain(-1.0f, 0.0f);
  EXPECT_FLOAT_EQ(engine->GetMasterGain(), 0.0f);
  engine->SetMasterGain(1.0f, 0.0f);

  // The chain: sfx (0.8) under master (0.5) gives 0.4; both at 2.0 give the cap.
  const int32_t sfx = add("sfx", 0, 0.8f);
  DataHandle data = LoadMemory(mono_, 1, 44100);
  EmitterParams params;
  params.groupIndex = sfx;
  EmitterHandle voice = Create(data, params);
  engine->Play(voice, true, 0.0f);
  engine->SetMasterGain(0.5f, 0.0f);
  Tick(kDt);
  // The emitter's copy of the chained gain is worked out in the tick, so it is read only after
  // one: 0.8 * 0.5 = 0.4. Below, 2.0 * 2.0 would be 4.0 and is held at 2.0.
  EXPECT_FLOAT_EQ(Obj(voice)->groupGain, 0.4f);
  GroupDescription master{"master", -1, 2.0f, 1.0f, 1};
  EXPECT_EQ(engine->SetGroup(0, master), 1);
  GroupDescription twice{"sfx", 0, 2.0f, 1.0f, 1};
  EXPECT_EQ(engine->SetGroup(sfx, twice), 1);
  Tick(kDt);
  EXPECT_FLOAT_EQ(Obj(voice)->groupGain, 2.0f);

  // A disabled group fades to silence and keeps its gain.
  GroupDescription off{"sfx", 0, 0.8f, 1.0f, 0};
  EXPECT_EQ(engine->SetGroup(sfx, off), 1);
  // The getter returns the target at once, although the fade takes 0.5 s. The group is still
  // disabled, so the voice's gain goes to 0 whatever the stored value is.
  engine->SetGroupGain("sfx", 0.6f, 0.5f);
  EXPECT_FLOAT_EQ(engine->GetGroupGain("sfx"), 0.6f);
  Tick(kDt);
  EXPECT_FLOAT_EQ(Obj(voice)->groupGain, 0.0f);

  // A cycle is refused, the other changes stay.
  const int32_t child = add("child", sfx, 1.0f);
  const int32_t grandchild = add("grandchild", child, 1.0f);
  // The path from grandchild runs through child up to sfx, so this parent would close a loop and
  // any walk up the tree would never end. Only the parent is refused: the new name and the gain of
  // 0.25 are applied although the call returns 0.
  GroupDescription cycle{"renamed", grandchild, 0.25f, 1.0f, 1};
  EXPECT_EQ(engine->SetGroup(sfx, cycle), 0);
  EXPECT_EQ(record(sfx).parent, 0);
  EXPECT_FLOAT_EQ(record(sfx).gain, 0.25f);
  EXPECT_EQ(engine->GetGroupIndex("renamed"), sfx);
  GroupDescription self{"child", child, 1.0f, 1.0f, 1};
  EXPECT_EQ(engine->SetGroup(child, self), 0);  // its own parent
  self.parent = sfx;
  EXPECT_EQ(engine->SetGroup(child, self), 1);  // its present parent: no change
  self.parent = 0;
  EXPECT_EQ(engine->SetGroup(child, self), 1);
  EXPECT_EQ(record(child).parent, 0);

  // At most 501 groups.
  int32_t last = 0;
  while (last >= 0 && last < 500) last = add("filler", 0, 1.0f);
  // Indices run from 0, the master group, to 500. The loop above also stops on -1, so a refusal
  // that comes too early fails here and doesn't hang the test.
  EXPECT_EQ(last, 500);
  EXPECT_EQ(add("one too many", 0, 1.0f), -1);
}

TEST_F(WuxEngineMixing, GroupRequestsReachTheirDescendants) {
  auto add = [&](const char* name, int32_t parent) {
    GroupDescription g;
    g.name = name;
    g.parent = parent;
    return engine->AddGroup(g);
  };
  const int32_t music = add("music", 0);
  const int32_t radio = add("m_radio", music);
  const int32_t sfx = add("sfx", 0);
  DataHandle data = LoadMemory(mono_, 1, 44100);
  auto make = [&](int32_t group) {
    EmitterParams params;
    params.groupIndex = group;
    EmitterHandle voice = Create(data, params);
    engine->Play(voice, true, 0.0f);
    return voice;
  };
  EmitterHandle song = make(music);
  EmitterHandle station = make(radio);
  EmitterHandle bang = make(sfx);
  EmitterParams unknown;
  unknown.groupIndex = -5;  // an unknown group becomes the data source's
  EmitterHandle stray = Create(data, unknown);
  EXPECT_EQ(engine->GetGroupOf(stray), 0);
  Tick(kDt);
  // Names the parent group only, yet the station in its child group must pause too, while the
  // voice in the sibling group plays on. The second tick gives the pause time to become the
  // current state.
  engine->PauseGroup("music", 0.0f);
  Tick(kDt);
  Tick(kDt);
  EXPECT_EQ(Obj(station)->current, kStatePaused);
  EXPECT_EQ(Obj(bang)->current, kStatePlaying);
  engine->ResumeGroup("MUSIC", 0.0f);
  Tick(kDt);
  EXPECT_EQ(Obj(song)->current, kStatePlaying);
  engine->StopGroup("music", 0.0f);
  // Checked without a tick in between: stopping a group changes the requested state of its voices
  // during the call, unlike the pause above, which is read from the current state.
  EXPECT_EQ(Requested(station), kStateStopped);
  EXPECT_EQ(Requested(bang), kStatePlaying);
  engine->StopGroup("master", 0.0f);
  EXPECT_EQ(Requested(bang), kStateStopped);
}

TEST_F(WuxEngineMixing, ThreeDValuesAreSentOnceWithTheLastValue) {
  // Two writes to one parameter before a tick leave only the last to be sent. Together with the
  // integer parameter and the listener position that makes three driver calls, and the float and
  // integer writes of the wrong type add none.
  engine->Set3DParameterFloat(0, 2.0f);
  engine->Set3DParameterFloat(0, 3.0f);
  engine->Set3DParameterFloat(2, 9.0f);  // the distance model is an integer
  engine->Set3DParameterInt(2, 3);
  engine->Set3DParameterInt(7, 1);       // not an integer parameter
  engine->SetListenerPosition(1, 2, 3);
  Tick(kDt);
  ASSERT_EQ(driver.calls3D.size(), 3u);
  EXPECT_EQ(driver.calls3D[0].number, 0);
  EXPECT_FLOAT_EQ(driver.calls3D[0].values[0], 3.0f);
  EXPECT_EQ(driver.calls3D[1].number, 2);
  EXPECT_FLOAT_EQ(driver.calls3D[1].values[0], 3.0f);
  EXPECT_EQ(driver.calls3D[2].number, 4);
  EXPECT_FLOAT_EQ(driver.calls3D[2].values[2], 3.0f);
  // Nothing changed since the last tick, so nothing is sent again.
  Tick(kDt);
  EXPECT_EQ(driver.calls3D.size(), 3u);

  DataHandle data = LoadMemory(mono_, 1, 44100);
  // Puts positions and relative flags in one list so that their order can be compared. A flag
  // becomes a single number, -100 for 0 and -101 for 1, which can't be mistaken for a three-value
  // position.
  auto positions = [](OfflineSource* source) {
    std::vector<std::vector<float>> sent;
    for (const OfflineSource::Call3D& call : source->calls3D) {
      if (call.number == kSourcePosition) sent.push_back({call.values[0], call.values[1], call.values[2]});
      if (call.number == kSourceRelative) sent.push_back({-100 - call.values[0]});
    }
    return sent;
  };
  using Sent = std::vector<std::vector<float>>;
  {
    SCOPED_TRACE("a positioned mono voice");
    EmitterParams params;
    params.enable3D = 1;
    params.listenerRelative = 0;
    EmitterHandle voice = Create(data, params);
    engine->SetPosition(voice, 1, 1, 1);
    engine->SetPosition(voice, 4, 5, 6);
    engine->Play(voice, true, 0.0f);
    Tick(kDt);
    EXPECT_EQ(positions(SourceOf(0)), (Sent{{-100.0f}, {4, 5, 6}}));
    Tick(kDt);
    EXPECT_EQ(positions(SourceOf(0)).size(), 2u);
    // The value -1 turns the positioned voice into a listener-relative one: the driver gets the
    // flag 1 and then the origin, the same pair a 2D voice starts with.
    engine->SetEmitterParameter(voice, 0, -1.0f);
    Tick(kDt);
    EXPECT_EQ(positions(SourceOf(0)), (Sent{{-100.0f}, {4, 5, 6}, {-101.0f}, {0, 0, 0}}));
  }
  {
    SCOPED_TRACE("a 2D mono voice: listener-relative at the origin");
    EmitterParams params;
    params.enable3D = 0;
    EmitterHandle voice = Create(data, params);
    // This position must not reach the driver, because a voice with 3D off is pinned to the
    // listener.
    engine->SetPosition(voice, 7, 8, 9);
    engine->Play(voice, true, 0.0f);
    Tick(kDt);
    EXPECT_EQ(positions(SourceOf(1)), (Sent{{-101.0f}, {0, 0, 0}}));
  }
}

TEST_F(WuxEngineMixing, RoutingChangesReachTheDriverOldestFirst) {
  // The zero fade reaches the driver as 0.05 s, so a routing change is never an instant jump here.
  engine->SetRoutingVolumeFade("AUX1", "MASTER", 0, 0.5f, 0.0f);
  engine->SetRoutingVolume("AUX2", "MASTER", 2, 0.25f, 0.75f, 1.0f);
  // A change without a bus name is dropped, so only two of the three requests arrive.
  engine->SetRoutingVolume(nullptr, "MASTER", 2, 0.25f, 0.75f, 1.0f);
  Tick(kDt);
  ASSERT_EQ(driver.routingBuses, (std::vector<std::string>{"AUX1", "AUX2"}));
  EXPECT_FLOAT_EQ(driver.routing[0].fadeTime, 0.05f);
  EXPECT_EQ(driver.routing[1].kind, 2);
  EXPECT_FLOAT_EQ(driver.routing[1].wetGain, 0.75f);
  Tick(kDt);
  EXPECT_EQ(driver.routing.size(), 2u);
  // Before the driver renders a buffer the bus mixer is made on first use: effects are accepted.
  MiniBusManager::Destroy();
  EXPECT_TRUE(engine->SetBusDSP("AUX1", nullptr));
  EXPECT_NE(MiniBusManager::GetInstance(), nullptr);
  EXPECT_FALSE(engine->AttachGeneratorToBus(nullptr, "AUX1"));
  // The manager is shared by the whole process, so the one made on demand here is removed before
  // the next test.
  MiniBusManager::Destroy();
}

}  // namespace
}  // namespace wux::testing

namespace wux::testing {
namespace {

TEST_F(WuxEngineMixing, TheDescriptionParsesAndKeepsItsNames) {
  // Holds the characters JSON must escape, quotes and a backslash; the bank's label adds a control
  // character. The raw strings below spell the escapes as they stand in the JSON text, not as C++
  // would read them.
  GroupDescription quoted{"say \"hi\"\\now", 0, 1.0f, 1.0f, 1};
  ASSERT_EQ(engine->AddGroup(quoted), 1);
  PriorityBankDescription bank;
  bank.label = "tab\there";
  bank.parent = -1;
  ASSERT_EQ(engine->AddPriorityBank(bank), 1);
  // JSON has no way to write NaN, so the writer has to put null or the whole text would fail to
  // parse.
  engine->Set3DParameterFloat(0, std::nanf(""));
  DataHandle data = LoadMemory(mono_, 1, 44100);
  EmitterHandle voice = Create(data);
  engine->Play(voice, true, 0.0f);
  Tick(kDt);
  std::ostringstream text;
  JsonWriter writer(text);
  ASSERT_EQ(engine->GetDebugInfo(writer), 0);
  // Parses the text with an outside JSON reader and gives it back in one canonical layout, so the
  // searches below don't depend on the writer's spacing. Text that doesn't parse comes back as
  // "<invalid>".
  const std::string canonical = PythonJson(text.str());
  ASSERT_NE(canonical, "<invalid>") << text.str();
  EXPECT_NE(canonical.find(R"("name":"say \"hi\"\\now")"), std::string::npos) << canonical;
  EXPECT_NE(canonical.find(R"("label":"tab\there")"), std::string::npos) << canonical;
  EXPECT_NE(canonical.find(R"("key":"doppler_factor","kind":"3d_parameter","value":null)"), std::string::npos)
      << canonical;
  EXPECT_NE(canonical.find(R"("kind":"emitter")"), std::string::npos);
  EXPECT_NE(canonical.find(R"("behaviour":"Do Nothing")"), std::string::npos);
}

}  // namespace
}  // namespace wux::testing
