// The sound-pack description: tables and answers of small packs, event picks with a seeded random sequence
// and an injected clock, and registration with the engine through a recording engine and through
// the running engine the game installs.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "data/writers/soundpack_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_random.h"
#include "libs/wux1.1/src/wux_soundpack_xml.h"

namespace wux {
namespace {

using testing::SoundPackText;
using testing::TestDir;

// An engine that records what it is given and answers lookups from what it recorded.
class RecordingEngine : public WuxEngine {
 public:
  // One flat record for group and bank calls, so a test can compare their order in a single list.
  // Bank calls put maxPlaybacks in the gain field, and Add calls put -1 in the index because they
  // are given none.
  struct Call {
    std::string what;
    int32_t index;
    std::string name;
    int32_t parent;
    float gain;
  };
  // Compares without case and returns the first match. A null name matches nothing and gives -1.
  int32_t GetGroupIndex(const char* name) override {
    for (size_t i = 0; i < groups.size(); ++i) {
      if (name && strcasecmp(groups[i].c_str(), name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // Stores into slot 0 whatever the index, creating the slot if nothing is there yet. The index is
  // kept in the call record, where the tests check it.
  int32_t SetGroup(int32_t index, const GroupDescription& g) override {
    calls.push_back({"SetGroup", index, g.name, g.parent, g.gain});
    if (groups.empty()) groups.emplace_back();
    groups[0] = g.name;
    return 0;
  }
  int32_t AddGroup(const GroupDescription& g) override {
    calls.push_back({"AddGroup", -1, g.name, g.parent, g.gain});
    // The call is recorded before this check, so a refused group still counts among the calls.
    if (static_cast<int>(groups.size()) >= groupLimit) return -1;
    groups.push_back(g.name);  // copied: the pack's tables may be freed
    return static_cast<int32_t>(groups.size() - 1);
  }
  int32_t GetPriorityBankIndex(const char* label) override {
    for (size_t i = 0; i < banks.size(); ++i) {
      if (label && strcasecmp(banks[i].c_str(), label) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t SetPriorityBank(int32_t index, const PriorityBankDescription& b) override {
    calls.push_back({"SetPriorityBank", index, b.label, b.parent, static_cast<float>(b.maxPlaybacks)});
    // Creates slot 0 on first use, so the banks added after it are numbered from 1.
    if (banks.empty()) banks.emplace_back();
    banks[0] = b.label;
    return 0;
  }
  int32_t AddPriorityBank(const PriorityBankDescription& b) override {
    calls.push_back({"AddPriorityBank", -1, b.label, b.parent, static_cast<float>(b.maxPlaybacks)});
    banks.push_back(b.label);
    return static_cast<int32_t>(banks.size() - 1);
  }
  std::vector<Call> calls;
  std::vector<std::string> groups;
  std::vector<std::string> banks;
  // About a million, in effect no limit. A test lowers it to make AddGroup fail at a chosen group.
  int groupLimit = 1 << 20;
};

class WuxSoundPack : public ::testing::Test {
 protected:
  // The file system object is shared by the process, so it is removed after each test and the next
  // one starts afresh.
  void TearDown() override { DestroyFileSystem(); }
  bool Load(WuxSoundPackXML& pack, const SoundPackText& text) {
    // The helper returns a value, so a fatal assertion cannot be used here: a failed write is
    // reported and the load still runs. Each call overwrites the same pack.xml.
    EXPECT_TRUE(testing::WriteFile(dir / "pack.xml", testing::WriteSoundPack(text)));
    return pack.LoadXML((dir / "pack.xml").c_str());
  }
  TestDir dir;
};

// References differ in case from the names they point to, and one parent and some event members
// match nothing, so a single pack exercises both matching and fallback. The order fixes the
// indexes the tests use: engine 0, theme 1, near 2, plumless 3, buckeroo 4, nameless 5.
SoundPackText BasicPack() {
  SoundPackText text;
  text.groups.elements = {
      R"(<group name="Master" bus="MAIN" gain="-6" basepitch="1200"/>)",
      R"(<group name="sfx" parent="master" mode3d="yes" maxdistance="100" refdistance="2" fadeonstop="0.25"/>)",
      R"(<group name="music" parent="nothing" mode3d="relative" enable="no" killonresume="yes"/>)",
  };
  text.banks.elements = {
      R"(<bank label="default"/>)",
      R"(<bank label="engines" parent="DEFAULT" behaviour="steal quietest" maxplaybacks="3" threshold="5" priority="7"/>)",
  };
  text.sounds.elements = {
      R"(<sound label="engine" format="ogg" group="SFX" bank="Engines" priority="4" loop="Yes"/>)",
      R"(<sound label="theme" format="wxn" group="music" loadingflags="load to ram" customparam="a,b,,c"/>)",
      R"(<sound label="near" group="sfx" maxdistance="50" basegain="-6" maxpitchmod="100" mode3d="no" filename="x/near.wav"/>)",
      R"(<sound label="plumless" format="pcm"/>)",
      R"(<sound label="buckeroo" format="pcm" bus="AUX1"/>)",
      R"(<sound label="nameless"/>)",
  };
  text.events.elements = {
      R"(<event label="crash" type="random" value="engine, theme near unknown engine" params="1;90"/>)",
      R"(<event label="engine" type="playlist" value="theme"/>)",
  };
  return text;
}

TEST_F(WuxSoundPack, TablesOfABasicPack) {
  WuxSoundPackXML pack;
  ASSERT_TRUE(Load(pack, BasicPack()));
  const auto& t = *pack.GetTables();
  // BasicPack sets none of these header values. They come from the defaults of the text structure
  // and the writer.
  EXPECT_EQ(t.apiMajor, 1);
  EXPECT_EQ(t.apiMinor, 2);
  EXPECT_EQ(t.apiPatch, 3);
  EXPECT_EQ(t.gameName, "kovo");
  EXPECT_EQ(t.consoleName, "ios");
  EXPECT_EQ(t.descriptorVersion, "7");
  ASSERT_EQ(t.groups.size(), 3u);
  // Gains are written in decibels and kept as factors: 10^(-6 / 20) is about 0.5012.
  EXPECT_FLOAT_EQ(t.groups[0].gain, 0.5011872f);
  // Pitch is written in cents: 2^(1200 / 1200) = 2, one octave up.
  EXPECT_FLOAT_EQ(t.groups[0].basePitch, 2.0f);
  EXPECT_EQ(t.groups[1].parent, 0);
  // The text becomes a number: "no" is 0, "yes" is 1 and "relative" is 2.
  EXPECT_EQ(t.groups[1].mode3d, 1);
  EXPECT_EQ(t.groups[2].parent, 0);  // unmatched
  EXPECT_EQ(t.groups[2].mode3d, 2);
  EXPECT_FALSE(t.groups[2].enabled);
  EXPECT_TRUE(t.groups[2].killOnResume);
  // An absent maximum distance becomes the largest finite float, so it never limits anything and
  // yet stays finite.
  EXPECT_FLOAT_EQ(t.groups[0].maxDistance, 3.4028235e38f);
  ASSERT_EQ(t.banks.size(), 2u);
  // A bank with nothing but a label steals nothing and has the widest limits: the largest 32-bit
  // count and a threshold of -2147483647, one above the smallest 32-bit value.
  EXPECT_EQ(t.banks[0].behaviour, kStealNothing);
  EXPECT_EQ(t.banks[0].maxPlaybacks, 2147483647);
  EXPECT_EQ(t.banks[0].threshold, -2147483647);
  EXPECT_EQ(t.banks[1].behaviour, kStealQuietest);
  EXPECT_EQ(t.banks[1].parent, 0);
  // Kept beside the value, so a bank that gives a priority can be told from one that gives none.
  EXPECT_TRUE(t.banks[1].hasPriority);
  EXPECT_EQ(t.banks[1].priority, 7);

  // A sound takes what it leaves out from its group and keeps what it sets itself. Engine gets its
  // distance of 100 and 3D mode 1 from sfx, while near sets 50 and "no" and ends with 50 and 0.
  struct SoundCase {
    const char* label;
    const char* fileName;  // null: none
    int32_t format;
    int32_t group;
    int32_t bank;
    float maxDistance;
    int32_t mode3d;
    bool pitchVariation;
  };
  const SoundCase sounds[] = {
      {"engine", "engine.ogg", kFormatOgg, 1, 1, 100.0f, 1, false},
      {"theme", "theme.wxn", kFormatWxn, 2, 0, 3.4028235e38f, 2, false},
      {"near", "x/near.wav", kFormatNone, 1, 0, 50.0f, 0, true},
      {"nameless", nullptr, kFormatNone, 0, 0, 3.4028235e38f, 0, false},
  };
  for (const SoundCase& c : sounds) {
    SCOPED_TRACE(c.label);
    const int32_t index = pack.GetSoundIndex(c.label);
    ASSERT_GE(index, 0);
    SoundLoadParams load;
    ASSERT_TRUE(pack.GetSoundLoadInfo(index, &load));
    // Without a filename attribute the name is built from the label and the format, as in
    // engine.ogg. With neither a filename nor a format there is nothing to build, and the pointer
    // is null.
    if (c.fileName) {
      EXPECT_STREQ(load.streamParameter, c.fileName);
    } else {
      EXPECT_EQ(load.streamParameter, nullptr);
    }
    EXPECT_EQ(load.streamType, 1);
    EXPECT_EQ(load.decoderType, c.format);
    // The pack's own index travels with the load request, so loaded data can later be traced back
    // to its sound.
    EXPECT_EQ(load.soundIndex, index);
    EXPECT_EQ(load.groupIndex, c.group);
    const SoundPackSound& s = t.sounds[index];
    EXPECT_EQ(s.bank, c.bank);
    EXPECT_FLOAT_EQ(s.maxDistance, c.maxDistance);
    EXPECT_EQ(s.mode3d, c.mode3d);
    EXPECT_EQ(s.pitchVariation, c.pitchVariation);
  }
  const SoundPackSound& near = t.sounds[pack.GetSoundIndex("near")];
  EXPECT_FLOAT_EQ(near.referenceDistance, 2.0f);  // from its group
  EXPECT_FLOAT_EQ(near.fadeOnStop, 0.25f);
  EXPECT_FLOAT_EQ(near.baseGain, 0.5011872f);
  EXPECT_TRUE(t.sounds[pack.GetSoundIndex("engine")].loop);
  EXPECT_EQ(t.sounds[pack.GetSoundIndex("theme")].loadingMode, kLoadToMemory);
  EXPECT_EQ(t.sounds[pack.GetSoundIndex("theme")].bus, "");
  EXPECT_EQ(t.sounds[pack.GetSoundIndex("buckeroo")].bus, "AUX1");

  SoundLoadParams theme;
  ASSERT_TRUE(pack.GetSoundLoadInfo(pack.GetSoundIndex("theme"), &theme));
  // The text "a,b,,c" splits into four pieces: the empty one between two commas is kept, so later
  // parameters do not move down a place.
  ASSERT_EQ(theme.customParameterCount, 4);
  EXPECT_STREQ(theme.customParameters[0], "a");
  EXPECT_STREQ(theme.customParameters[2], "");
  EXPECT_STREQ(theme.customParameters[3], "c");

  const SoundPackEvent& crash = t.events[pack.GetEventIndex("crash")];
  EXPECT_EQ(crash.members, (std::vector<int32_t>{0, 1, 2, 0}));  // unknown skipped, engine twice
  // The params text "1;90" holds two numbers split by a semicolon: how many recent picks to avoid,
  // then the chance of playing in per cent.
  EXPECT_EQ(crash.noRepeat, 1);
  EXPECT_EQ(crash.probability, 90);
  EXPECT_EQ(pack.GetSoundCount(), 6);
  const char* name = nullptr;
  EXPECT_TRUE(pack.GetSoundName(0, &name));
  EXPECT_STREQ(name, "engine");
  // Valid indexes run from 0 to 5, so the count itself is already out of range, as is -1.
  EXPECT_FALSE(pack.GetSoundName(6, &name));
  EXPECT_FALSE(pack.GetSoundName(-1, &name));
}

TEST_F(WuxSoundPack, LabelLookups) {
  WuxSoundPackXML pack;
  ASSERT_TRUE(Load(pack, BasicPack()));
  struct Case {
    const char* why;
    const char* label;
    const char* found;  // null: -1
  };
  const Case cases[] = {
      {"any case", "Engine", "engine"},
      {"plumless keeps or gets a hash", "plumless", "plumless"},
      {"buckeroo shares plumless's CRC-32", "BUCKEROO", "buckeroo"},
      {"unknown", "horn", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int32_t index = pack.GetSoundIndex(c.label);
    if (!c.found) {
      EXPECT_EQ(index, -1);
    } else {
      ASSERT_GE(index, 0);
      // Compares the stored label and not just the index, because a lookup that trusted the hash
      // alone could return the other sound of the colliding pair.
      EXPECT_EQ(pack.GetTables()->sounds[index].label, c.found);
    }
  }
  EXPECT_EQ(pack.GetSoundIndex(nullptr), -1);

  // Only plumless in the pack: buckeroo shares its CRC-32 but is not a sound.
  SoundPackText single;
  single.sounds.elements = {R"(<sound label="plumless" format="pcm"/>)"};
  // Loads into the same object again. The lookup of buckeroo below then fails, which shows that
  // the first pack's labels do not linger.
  ASSERT_TRUE(Load(pack, single));
  EXPECT_EQ(pack.GetSoundIndex("plumless"), 0);
  EXPECT_EQ(pack.GetSoundIndex("buckeroo"), -1);
}

// Many labels of many lengths (so words of eight bytes and their last bytes both count), a label
// given twice in other case, and queries that differ from a label in one byte or in length.
TEST_F(WuxSoundPack, LabelLookupsOfAManyLabelPack) {
  SoundPackText text;
  std::vector<std::string> labels;
  // Label i starts with i modulo 23 letters k, so lengths run from 4 ("snd0") to 28. Label 24, for
  // example, is "ksnd24".
  for (int i = 0; i < 300; ++i) labels.push_back(std::string(static_cast<size_t>(i % 23), 'k') + "snd" + std::to_string(i));
  for (const std::string& label : labels) text.sounds.elements.push_back("<sound label=\"" + label + "\" format=\"pcm\"/>");
  // Becomes sound 300, a second holder of the label "kkksnd3" once case is ignored.
  text.sounds.elements.push_back(R"(<sound label="KKKsnd3" format="pcm"/>)");  // sound 3 again, in capitals
  text.events.elements = {R"(<event label="LongEventLabelOfManyWords" type="random" value="snd0"/>)"};
  WuxSoundPackXML pack;
  ASSERT_TRUE(Load(pack, text));
  for (int i = 0; i < 300; ++i) {
    std::string upper = labels[static_cast<size_t>(i)];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SCOPED_TRACE(upper);
    EXPECT_EQ(pack.GetSoundIndex(upper.c_str()), i);
    // One extra byte must miss, so the length has to take part in the match.
    EXPECT_EQ(pack.GetSoundIndex((labels[static_cast<size_t>(i)] + "x").c_str()), -1);
    std::string changed = labels[static_cast<size_t>(i)];
    // Changing the last digit moves the number by 1 or 9, never by a multiple of 23, so the count
    // of k no longer fits it. "ksnd1" becomes "ksnd2", while the real label 2 is "kksnd2".
    changed.back() = static_cast<char>(changed.back() == '9' ? '0' : changed.back() + 1);
    EXPECT_EQ(pack.GetSoundIndex(changed.c_str()), -1);  // no other label has this count of k and digits
  }
  EXPECT_EQ(pack.GetSoundIndex("kkksnd3"), 3);  // the first of the two keeps the label
  EXPECT_EQ(pack.GetEventIndex("longeventlabelofmanywords"), 0);
  EXPECT_EQ(pack.GetEventIndex("LongEventLabelOfManyWord"), -1);
  // Events and sounds have separate label tables, so an event's label finds no sound.
  EXPECT_EQ(pack.GetSoundIndex("LongEventLabelOfManyWords"), -1);
  // Letters alone change: the hyphen, the underscore and the digit stay as they are.
  EXPECT_STREQ(pack.GetLowerCaseHashLabel("MiXeD-Case_9"), "mixed-case_9");
}

TEST_F(WuxSoundPack, SmallPacksAndTheirFaults) {
  struct Case {
    const char* why;
    SoundPackText text;
    bool loads;
    size_t groups;
    size_t sounds;
  };
  // Each case starts from one group and one sound that load, then makes one change, so a different
  // result comes from that change.
  auto with = [](auto change) {
    SoundPackText text;
    text.groups.elements = {R"(<group name="master"/>)"};
    text.sounds.elements = {R"(<sound label="a"/>)"};
    change(text);
    return text;
  };
  const Case cases[] = {
      {"everything empty", SoundPackText{}, true, 0, 0},
      {"no events: earlier sections stay", with([](SoundPackText& t) { t.events.present = false; }), false, 1, 1},
      {"no groups", with([](SoundPackText& t) { t.groups.present = false; }), false, 0, 0},
      {"size 3, two groups: a default third",
       with([](SoundPackText& t) { t.groups.elements.push_back(R"(<group name="b"/>)"); t.groups.declaredSize = 3; }),
       true, 3, 1},
      {"more elements than size: ignored",
       with([](SoundPackText& t) { t.sounds.elements.push_back(R"(<sound label="b"/>)"); t.sounds.declaredSize = 1; }),
       true, 1, 1},
      {"a negative size", with([](SoundPackText& t) { t.sounds.declaredSize = -1000; t.sounds.elements.clear(); }), true, 1, 0},
      {"a size above the cap", with([](SoundPackText& t) { t.sounds.declaredSize = 70000; }), false, 1, 0},
      {"size 0 with an element: none kept", with([](SoundPackText& t) { t.groups.declaredSize = 0; }), true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WuxSoundPackXML pack;
    EXPECT_EQ(Load(pack, c.text), c.loads);
    // The table sizes are checked after a failed load too. Sections read before the fault stay and
    // later ones remain empty: with the sounds size above the cap, the group is there and no sound
    // is.
    EXPECT_EQ(pack.GetTables()->groups.size(), c.groups);
    EXPECT_EQ(pack.GetTables()->sounds.size(), c.sounds);
  }
}

TEST_F(WuxSoundPack, RefusedSizesAndFiles) {
  WuxSoundPackXML pack;
  // Written by hand, with every other section present and empty, so the groups size is the one
  // thing that differs between this file and the next.
  ASSERT_TRUE(testing::WriteFile(dir / "neg.xml", std::string(R"(<soundpack><config/><groups size="-1"/>)"
                                                              R"(<banks size="0"/><sounds size="0"/><events size="0"/></soundpack>)")));
  EXPECT_FALSE(pack.LoadXML((dir / "neg.xml").c_str()));
  ASSERT_TRUE(testing::WriteFile(dir / "big.xml", std::string(R"(<soundpack><config/><groups size="2147483647"/>)"
                                                              R"(<banks size="0"/><sounds size="0"/><events size="0"/></soundpack>)")));
  EXPECT_FALSE(pack.LoadXML((dir / "big.xml").c_str()));
  ASSERT_TRUE(testing::WriteFile(dir / "empty.xml", std::string()));
  EXPECT_FALSE(pack.LoadXML((dir / "empty.xml").c_str()));
  EXPECT_FALSE(pack.LoadXML((dir / "missing.xml").c_str()));
  EXPECT_FALSE(pack.LoadXML(nullptr));
  // Not well-formed: both elements are left open, so parsing itself must fail.
  ASSERT_TRUE(testing::WriteFile(dir / "broken.xml", std::string("<soundpack><config>")));
  EXPECT_FALSE(pack.LoadXML((dir / "broken.xml").c_str()));
  // A file above the cap is refused before anything is allocated for it.
  const std::string huge = dir / "huge.xml";
  const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Sets the length one byte past the cap without writing data, so the test needs neither the time
  // nor, on most file systems, the disk space of a real file that large.
  ASSERT_EQ(ftruncate(fd, WuxSoundPackXML::kMaxFileBytes + 1), 0);
  ::close(fd);
  EXPECT_FALSE(pack.LoadXML(huge.c_str()));
}

TEST_F(WuxSoundPack, NonFiniteValuesAreAbsent) {
  SoundPackText text;
  text.groups.elements = {R"(<group name="g" gain="1000" maxdistance="inf" rolloff="nan" basepitch="1e40" refdistance="1e39"/>)"};
  text.sounds.elements = {R"(<sound label="s" group="g" maxdistance="nan" basegain="900" fadeonstop="-inf" mingainmod="x"/>)"};
  WuxSoundPackXML pack;
  ASSERT_TRUE(Load(pack, text));
  const SoundPackGroup& g = pack.GetTables()->groups[0];
  // 1000 dB would be 10^50, far beyond a float, so the default factor 1 stands. The sound's 900 dB
  // gives 10^45 and ends the same way.
  EXPECT_FLOAT_EQ(g.gain, 1.0f);
  EXPECT_FLOAT_EQ(g.maxDistance, 3.4028235e38f);
  EXPECT_FLOAT_EQ(g.rolloff, 1.0f);
  EXPECT_FLOAT_EQ(g.basePitch, 1.0f);
  // 1e39 is an ordinary number in the text but above the float maximum of about 3.4e38, so it
  // counts as absent, just like the written "inf" and "nan".
  EXPECT_FLOAT_EQ(g.referenceDistance, 1.0f);
  const SoundPackSound& s = pack.GetTables()->sounds[0];
  EXPECT_FLOAT_EQ(s.maxDistance, 3.4028235e38f);
  EXPECT_FLOAT_EQ(s.baseGain, 1.0f);
  // With no usable value on the sound or its group, the fade falls back to 0.05.
  EXPECT_FLOAT_EQ(s.fadeOnStop, 0.05f);
  EXPECT_FLOAT_EQ(s.minGainModifier, 1.0f);  // unreadable reads as 0 dB
  for (float v : {s.baseGain, s.maxDistance, s.rolloff, s.referenceDistance, s.fadeOnStop}) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(WuxSoundPack, SoundsOfTheManyGroups) {
  SoundPackText text;
  for (int i = 0; i < 200; ++i) text.groups.elements.push_back("<group name=\"g" + std::to_string(i) + "\"/>");
  // Group 150 lies above 127, so an index squeezed into a signed byte anywhere on the way would
  // come out wrong.
  text.sounds.elements = {R"(<sound label="late" group="g150"/>)"};
  WuxSoundPackXML pack;
  RecordingEngine engine;
  WuxSoundPackXML registered(&engine);
  ASSERT_TRUE(Load(pack, text));
  ASSERT_TRUE(Load(registered, text));
  ASSERT_TRUE(registered.RegisterGroups());
  // The first check is on the index read from the file, the one below on the index passed to the
  // engine after registration. They agree because the recording engine starts empty and numbers
  // groups in the order they arrive.
  EXPECT_EQ(pack.GetTables()->sounds[0].group, 150);
  EmitterParams params;
  ASSERT_TRUE(registered.GetSoundInfo(0, &params));
  EXPECT_EQ(params.groupIndex, 150);
}

TEST_F(WuxSoundPack, RegistrationInOrder) {
  RecordingEngine engine;
  WuxSoundPackXML pack(&engine);
  ASSERT_TRUE(Load(pack, BasicPack()));
  ASSERT_TRUE(pack.RegisterGroups());
  ASSERT_TRUE(pack.RegisterBanks());
  // Group 0 and bank 0 go in with a Set call, since an engine already holds one of each, and the
  // rest are added in file order. The last number is the parent, which has to be registered before
  // its children can name it. A -1 there means no parent.
  const std::vector<std::string> expected = {"SetGroup:0:Master:-1", "AddGroup:-1:sfx:0", "AddGroup:-1:music:0",
                                             "SetPriorityBank:0:default:-1", "AddPriorityBank:-1:engines:0"};
  std::vector<std::string> seen;
  for (const auto& call : engine.calls) {
    seen.push_back(call.what + ":" + std::to_string(call.index) + ":" + call.name + ":" + std::to_string(call.parent));
  }
  EXPECT_EQ(seen, expected);
  EXPECT_FLOAT_EQ(engine.calls[0].gain, 0.5011872f);

  EmitterParams params;
  const int32_t engineSound = pack.GetSoundIndex("engine");
  ASSERT_TRUE(pack.GetSoundInfo(engineSound, &params));
  EXPECT_EQ(params.groupIndex, 1);
  EXPECT_EQ(params.priorityBankIndex, 1);
  EXPECT_EQ(params.priority, 4);
  EXPECT_EQ(params.loop, 1);
  // The single 3D mode splits into two switches here: mode 1 turns 3D on with the
  // listener-relative switch off, while theme, in mode 2, has that switch on.
  EXPECT_EQ(params.enable3D, 1);
  EXPECT_EQ(params.listenerRelative, 0);
  EXPECT_FLOAT_EQ(params.maxDistance, 100.0f);
  EXPECT_EQ(params.soundIndex, engineSound);
  ASSERT_TRUE(pack.GetSoundInfo(pack.GetSoundIndex("theme"), &params));
  EXPECT_EQ(params.listenerRelative, 1);
  EXPECT_EQ(params.customParameterCount, 4);

  // A refusal of AddGroup ends the registration with false.
  RecordingEngine full;
  // Room for Master and sfx, so music is the one refused.
  full.groupLimit = 2;
  WuxSoundPackXML refused(&full);
  ASSERT_TRUE(Load(refused, BasicPack()));
  EXPECT_FALSE(refused.RegisterGroups());
  // One SetGroup and two AddGroup calls: the refused one is recorded before the limit is tested.
  EXPECT_EQ(full.calls.size(), 3u);
  // Without an engine nothing registers, and empty tables register as true.
  WuxSoundPackXML alone;
  ASSERT_TRUE(Load(alone, BasicPack()));
  EXPECT_FALSE(alone.RegisterGroups());
  WuxSoundPackXML empty(&engine);
  ASSERT_TRUE(Load(empty, SoundPackText{}));
  // The engine still holds what the first pack registered. With no groups or banks of its own,
  // this pack has nothing to fail on.
  EXPECT_TRUE(empty.RegisterGroups());
  EXPECT_TRUE(empty.RegisterBanks());
}

// The pack registered with the running engine: its groups and banks become the engine's, and its
// sounds load and play there in the engine's group and bank of their names.
class WuxSoundPackOnTheEngine : public testing::EngineTest {
 protected:
  bool Load(WuxSoundPackXML& pack, const SoundPackText& text) {
    EXPECT_TRUE(testing::WriteFile(dir / "pack.xml", testing::WriteSoundPack(text)));
    return pack.LoadXML((dir / "pack.xml").c_str());
  }
};

TEST_F(WuxSoundPackOnTheEngine, GroupsBanksAndSoundsBecomeTheEngines) {
  const std::string ogg = dir / "engine.ogg";
  // Needs the sox program on the test machine. It makes 0.2 seconds of a mono 440 Hz tone, the
  // length checked further down.
  ASSERT_EQ(std::system(("sox -n -r 22050 -c 1 " + ogg + " synth 0.2 sine 440 >/dev/null 2>&1").c_str()), 0);
  SoundPackText text = BasicPack();
  // Three elements are written but four declared. The extra one takes the defaults: an empty name,
  // enabled, and group 0 as its parent.
  text.groups.declaredSize = 4;  // a fourth group of defaults, registered as well
  text.sounds.elements.push_back("<sound label=\"tone\" format=\"ogg\" group=\"music\" bank=\"engines\" filename=\"" + ogg +
                                 "\"/>");
  WuxSoundPackXML pack(engine);
  ASSERT_TRUE(Load(pack, text));
  // Banks go first here and groups first in the recording test: neither registration depends on
  // the other.
  ASSERT_TRUE(pack.RegisterBanks());
  ASSERT_TRUE(pack.RegisterGroups());

  WuxEngineInternal* internal = engine->Internal();
  ASSERT_EQ(internal->groups.size(), 4u);
  struct GroupCase {
    const char* name;
    int32_t index;
    int32_t parent;
    bool enabled;
  };
  const GroupCase groups[] = {{"master", 0, -1, true}, {"SFX", 1, 0, true}, {"music", 2, 0, false}, {"", 3, 0, true}};
  for (const GroupCase& c : groups) {
    SCOPED_TRACE(c.name);
    // Lookups ignore case, and the empty string finds the unnamed fourth group.
    ASSERT_EQ(engine->GetGroupIndex(c.name), c.index);
    EXPECT_EQ(internal->groups[c.index].parent, c.parent);
    EXPECT_EQ(internal->groups[c.index].enabled, c.enabled);
  }
  EXPECT_STREQ(internal->groups[0].name, "Master");  // the pack's group 0 replaces the master group
  EXPECT_FLOAT_EQ(internal->groups[0].gain, 0.5011872f);
  ASSERT_EQ(internal->banks.size(), 2u);
  EXPECT_EQ(engine->GetPriorityBankIndex("Default"), 0);
  ASSERT_EQ(engine->GetPriorityBankIndex("engines"), 1);
  const PriorityBank& engines = *internal->banks[1];
  // The engine links a bank to its parent by pointer, while groups above are linked by index.
  EXPECT_EQ(engines.parent, internal->banks[0]);
  EXPECT_EQ(engines.behaviour, kStealQuietest);
  EXPECT_EQ(engines.maxPlaybacks, 3);
  EXPECT_EQ(engines.threshold, 5);
  // The bank's priority attribute of 7 arrives as two values: a switch that says it applies, and
  // the number.
  EXPECT_TRUE(engines.overridePriority);
  EXPECT_EQ(engines.parentPriority, 7);

  const int32_t tone = pack.GetSoundIndex("tone");
  SoundLoadParams load;
  ASSERT_TRUE(pack.GetSoundLoadInfo(tone, &load));
  const DataHandle data = engine->LoadSound(load);
  ASSERT_TRUE(data.IsValid());
  // The engine hands back the sound index it was given with the load request. This is the way from
  // loaded data to the pack's entry, and it is used again below to fetch the emitter's parameters.
  EXPECT_EQ(engine->GetDataSourceGroup(data), tone);
  EXPECT_NEAR(engine->GetDuration(data), 0.2f, 0.01f);
  EmitterParams params;
  ASSERT_TRUE(pack.GetSoundInfo(engine->GetDataSourceGroup(data), &params));
  EXPECT_EQ(params.groupIndex, 2);
  EXPECT_EQ(params.priorityBankIndex, 1);
  const EmitterHandle voice = engine->CreateEmitterFor(data, params);
  // The music group is disabled, yet a voice can still be created in it.
  ASSERT_TRUE(voice.IsValid());
  EXPECT_EQ(engine->GetGroupOf(voice), 2);
}

// Time in seconds as the pack sees it. Tests set it by hand, so cooldowns are checked without
// waiting.
double g_now = 0.0;
double FakeNow() { return g_now; }

// Asks for the event's sound several times and collects the answers, where -1 means that nothing
// plays this time. The start value of -2 is neither that nor a sound index, so an answer that was
// never written shows up in the list.
std::vector<int32_t> Picks(WuxSoundPackXML& pack, const char* event, int requests, double step = 0.0) {
  std::vector<int32_t> picks;
  const int32_t index = pack.GetEventIndex(event);
  for (int i = 0; i < requests; ++i) {
    int32_t sound = -2;
    EXPECT_TRUE(pack.PickEventSound(index, &sound));
    picks.push_back(sound);
    g_now += step;
  }
  return picks;
}

TEST_F(WuxSoundPack, EventPicks) {
  SoundPackText text;
  text.sounds.elements = {R"(<sound label="a"/>)", R"(<sound label="b"/>)", R"(<sound label="c"/>)", R"(<sound label="d"/>)"};
  text.events.elements = {
      R"(<event label="plays3" type="playlist" value="a" cooldowntype="plays" cooldownvalue="3"/>)",
      R"(<event label="time2" type="playlist" value="a" cooldowntype="time" cooldownvalue="2"/>)",
      R"(<event label="norepeat" type="random" value="a b c d" params="2"/>)",
      R"(<event label="half" type="random" value="a b c d" params="0;50"/>)",
      R"(<event label="list" type="playlist" value="a,b,c"/>)",
      R"(<event label="untyped" value="a"/>)",
      R"(<event label="empty" type="random" value="nothing here"/>)",
  };
  WuxSoundPackXML pack;
  pack.SetClock(&FakeNow);
  // A fixed seed gives the same random sequence on each run, so the checks on random events below
  // do not pass or fail by chance.
  SeedRandom(12345);
  g_now = 100.0;
  ASSERT_TRUE(Load(pack, text));

  // A cooldown of 3 plays lets one request in three through: the first plays, the next two give
  // -1, and the fourth plays again.
  EXPECT_EQ(Picks(pack, "plays3", 7), (std::vector<int32_t>{0, -1, -1, 0, -1, -1, 0}));
  // A playlist goes through its members in order and starts again after the last.
  EXPECT_EQ(Picks(pack, "list", 4), (std::vector<int32_t>{0, 1, 2, 0}));
  // An event without a type is still a valid request: the call succeeds and picks nothing, unlike
  // the empty event at the end.
  EXPECT_EQ(Picks(pack, "untyped", 2), (std::vector<int32_t>{-1, -1}));

  // A play, then 1.5 s later nothing, then at 2.0 s a play.
  g_now = 100.0;
  EXPECT_EQ(Picks(pack, "time2", 1), (std::vector<int32_t>{0}));
  // The refused request must not restart the cooldown. If it did, the one at 102.0 would be 0.5
  // seconds later and refused too. That request also shows that exactly 2 seconds is enough.
  g_now = 101.5;
  EXPECT_EQ(Picks(pack, "time2", 1), (std::vector<int32_t>{-1}));
  g_now = 102.0;
  EXPECT_EQ(Picks(pack, "time2", 1), (std::vector<int32_t>{0}));

  const std::vector<int32_t> random = Picks(pack, "norepeat", 200);
  std::set<int32_t> seen(random.begin(), random.end());
  EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3}));
  // Avoiding the last two picks leaves two of the four members to choose from each time. The loop
  // starts at 2 because earlier picks lack two predecessors.
  for (size_t i = 2; i < random.size(); ++i) {
    EXPECT_NE(random[i], random[i - 1]);
    EXPECT_NE(random[i], random[i - 2]);
  }

  const std::vector<int32_t> half = Picks(pack, "half", 400);
  const auto played = std::count_if(half.begin(), half.end(), [](int32_t s) { return s >= 0; });
  // At 50 per cent, 400 requests should play about 200 times with a standard deviation of 10, so
  // limits of 140 and 260 stand six deviations away.
  EXPECT_GT(played, 140);
  EXPECT_LT(played, 260);
  EXPECT_EQ(std::set<int32_t>(half.begin(), half.end()), (std::set<int32_t>{-1, 0, 1, 2, 3}));

  int32_t sound = 0;
  // None of the words in this event's value is a sound, so there is no member to pick and the call
  // itself fails, as it does for indexes outside the table.
  EXPECT_FALSE(pack.PickEventSound(pack.GetEventIndex("empty"), &sound));
  EXPECT_FALSE(pack.PickEventSound(99, &sound));
  EXPECT_FALSE(pack.PickEventSound(-1, &sound));
}

TEST_F(WuxSoundPack, ResolveEvent) {
  RecordingEngine engine;
  WuxSoundPackXML pack(&engine);
  pack.SetClock(&FakeNow);
  ASSERT_TRUE(Load(pack, BasicPack()));
  EmitterParams params;
  // Sound labels are tried before event labels. Had the event won, the answer would have been
  // theme, the one member of the playlist called engine.
  ASSERT_TRUE(pack.ResolveEvent("ENGINE", &params));  // a sound and an event: the sound
  EXPECT_EQ(params.soundIndex, pack.GetSoundIndex("engine"));
  // A seed whose first draw passes the event's 90 per cent.
  SeedRandom(8);
  ASSERT_TRUE(pack.ResolveEvent("crash", &params));
  // The event succeeds even when its chance decides against playing, so the index is checked as
  // well, to show that a sound was really chosen.
  EXPECT_GE(params.soundIndex, 0);
  EXPECT_FALSE(pack.ResolveEvent("horn", &params));
}

}  // namespace
}  // namespace wux
