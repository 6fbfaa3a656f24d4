/*
 * Builds sound packages in memory, writes them to a temporary file and checks what the parser
 * makes of them. Tests start from SimplePackage, change the description before it is serialised or
 * patch the finished bytes afterwards, and hand the result to Parse, which returns null when the
 * whole package is refused. Damage to lengths, chunks or directory entries refuses the package,
 * while a bad segment, voice or sound costs only that record. Patches must keep the remaining
 * lengths consistent, or a case fails for a reason other than its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/writers/vs_package_writer.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_configuration.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "data/writers/wav_writer.h"

namespace {

using namespace vs_test;
using wux::vs::VSConfiguration;

// Null means that the package was refused or has no such configuration. The temporary directory
// goes out of scope before the caller looks at the result, so the checks use only what parsing
// left in memory.
std::unique_ptr<VSConfiguration> Parse(const std::vector<uint8_t>& bytes, const char* configuration = "v8") {
  wux::testing::TestDir dir;
  const std::string path = dir / "p.wxvs";
  WriteFile(path, bytes);
  return wux::vs::ParseSoundPackage(path.c_str(), configuration, nullptr, wux::vs::VSTiming{}, 1);
}

// 4410 samples of 16 bits are 8820 bytes; the segment offset check below counts on that length.
std::vector<int16_t> Tone() { return Sine(440.0, 44100, 4410); }

// A property is a key, a flag telling whether a value follows, and the value. The variant count
// travels as a float under key 1, which is why the cases below try 2.95 and 3.0.
Sound GearShift(int32_t id, float variants, float depth = 0.0f) {
  Sound s;
  s.kind = 0;
  s.id = id;
  s.properties = {{1, true, variants}, {2, true, depth}};
  return s;
}

// Key 3 is repeated, once per threshold, with the values 0, 0.25, 0.5 and so on. Two variants with
// three thresholds are accepted and two with two are dropped, so there has to be one threshold
// more than there are variants.
Sound TurboDump(int32_t id, int32_t variants, int32_t thresholds, float minimumLevel = 0.2f) {
  Sound s;
  s.kind = 1;
  s.id = id;
  s.properties.push_back({1, true, static_cast<float>(variants)});
  s.properties.push_back({2, false, 0.0f});  // key 2 carries no value
  for (int32_t i = 0; i < thresholds; ++i) s.properties.push_back({3, true, 0.25f * static_cast<float>(i)});
  s.properties.push_back({4, true, minimumLevel});
  s.properties.push_back({5, true, 0.1f});
  s.properties.push_back({6, true, 7.0f});
  return s;
}

// The voices are tied to their sound by id and all use segment 1. They are stored apart from the
// sound records, so a test can give a sound too few of them.
void AddVoices(Configuration& c, int32_t soundId, int32_t count) {
  for (int32_t i = 0; i < count; ++i) c.soundVoices.push_back({"v" + std::to_string(i), soundId, 1, 0});
}

// Counts the voices of the layers only; voices that belong to sounds are not included.
int32_t CountRpmVoices(const VSConfiguration& c) {
  int32_t n = 0;
  for (const auto& layer : c.layers) n += static_cast<int32_t>(layer->voices.size());
  return n;
}

// The pointer belongs to the configuration and is valid only as long as that lives. Null is how
// the tests see that the parser dropped the sound.
const wux::vs::VSEventSound* FindSound(const VSConfiguration& c, int32_t id) {
  for (const auto& s : c.sounds) {
    if (s->GetId() == id) return s.get();
  }
  return nullptr;
}

TEST(VehicleSoundPackage, EveryVersionAndChunkOrderParses) {
  for (const char* version : {"0.0.1", "0.0.2", "0.0.3"}) {
    for (Order order : {Order::kSegmentsDirectoryConfigurations, Order::kUnknownChunksBetween,
                        Order::kExtraBeforeConfigurations}) {
      SCOPED_TRACE(std::string(version) + " order " + std::to_string(static_cast<int>(order)));
      Package p = SimplePackage(Tone());
      p.version = version;
      p.order = order;
      // A second configuration before ours, and a second RPM voice behind the first: a record
      // read at the wrong length would misplace it.
      Configuration other = p.configurations[0];
      // Differs from ours in id, name and RPM maximum, so taking the first configuration instead
      // of the one named "v8" shows up in the checks of id 1 and maximum 7000.
      other.id = 2;
      other.name = "i4";
      other.rpmMaximum = 5000;
      p.configurations.insert(p.configurations.begin(), other);
      RpmVoice second = p.configurations[1].rpmVoices[0];
      // The two curves differ on purpose: with equal ones, a version that ignores the stored
      // fade-out curve could not be told from one that reads it.
      second.fadeInCurve = 0;
      second.fadeOutCurve = 1;
      second.fadeOutStart = 4000;
      second.windowMaximum = 6000;
      p.configurations[1].rpmVoices.push_back(second);
      p.configurations[1].hasExtra = true;
      // Key 3 sets the initial volume, so hasInitialVolume tells whether the extra settings were
      // applied.
      p.configurations[1].extra = {{3, true, 0.25f}};
      auto c = Parse(WritePackage(p));
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->id, 1);
      EXPECT_EQ(c->rpmMaximum, 7000);
      EXPECT_EQ(CountRpmVoices(*c), 2);
      // In "0.0.1" the fade-out curve is the fade-in curve (linear), later versions read it.
      const float middle = c->layers[0]->voices[1]->WindowGain(5000, 1.0f);
      // 5000 RPM is the middle of the fade from 4000 to 6000. The linear curve gives 0.5 there and
      // the other one cos(π/4) = 0.707, far enough apart to show which was used.
      EXPECT_NEAR(middle, std::string(version) == "0.0.1" ? 0.5f : std::cos(3.14159265f / 4.0f), 1e-4);
      // The extra settings apply when they follow the configuration.
      EXPECT_EQ(c->hasInitialVolume, order != Order::kExtraBeforeConfigurations);
    }
  }
}

TEST(VehicleSoundPackage, ParserFacts) {
  struct Case {
    const char* why;
    // `edit` changes the description before it is written, `check` looks at the parsed result.
    std::function<void(Package&)> edit;
    std::function<void(const VSConfiguration&)> check;
  };
  // Returns an edit that adds envelopes to the first layer. The closure captures by copy because
  // it runs long after the arguments are gone.
  auto layerWith = [](std::vector<std::vector<float>> pitchEnvelopes, bool gainToo) {
    return [=](Package& p) {
      Layer& layer = p.configurations[0].layers[0];
      // The third field separates the two sorts of envelope: 0 for gain here, 1 for pitch below.
      if (gainToo) layer.envelopes.push_back({"g", 0, 0, {{0, 0.0f, 0.5f}, {0, 9000.0f, 1.0f}}});
      for (const auto& ys : pitchEnvelopes) {
        Envelope e{"p", 0, 1, {}};
        // Points lie 1000 apart on the x axis, so three values span 0 to 2000 with the peak at the
        // end.
        for (size_t i = 0; i < ys.size(); ++i) e.points.push_back({0, 1000.0f * static_cast<float>(i), ys[i]});
        layer.envelopes.push_back(e);
      }
    };
  };
  // The largest pitch factor is 1.04 times the peak of every pitch envelope multiplied together:
  // 1.352 for one that peaks at 1.3, 1.7576 for two. Gain envelopes leave it at 1.04.
  auto factor = [](float expected) {
    return [=](const VSConfiguration& c) { EXPECT_NEAR(c.layers[0]->maxPitchFactor, expected, 1e-5); };
  };
  const std::vector<Case> cases = {
      {"whole-float 2.95 gives 3",
       [](Package& p) {
         // Plain truncation would give 2 variants here; the three voices are enough for the
         // expected 3.
         p.configurations[0].sounds.push_back(GearShift(5, 2.95f));
         AddVoices(p.configurations[0], 5, 3);
       },
       [](const VSConfiguration& c) {
         // The cast gives null both for a dropped sound and for one of another type, so a single
         // assertion covers the two.
         auto* s = dynamic_cast<const wux::vs::VSVariantSound*>(FindSound(c, 5));
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->GetVariantCount(), 3);
       }},
      {"whole-float 3.0 gives 3",
       [](Package& p) {
         // The counterpart of 2.95: the correction that lifts 2.95 to 3 must not turn an exact 3.0
         // into 4.
         p.configurations[0].sounds.push_back(GearShift(5, 3.0f));
         AddVoices(p.configurations[0], 5, 3);
       },
       [](const VSConfiguration& c) {
         auto* s = dynamic_cast<const wux::vs::VSVariantSound*>(FindSound(c, 5));
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->GetVariantCount(), 3);
         EXPECT_TRUE(s->IsPlayable());
       }},
      {"one pitch envelope peaking at 1.3", layerWith({{1.0f, 1.1f, 1.3f}}, false), factor(1.04f * 1.3f)},
      {"two pitch envelopes", layerWith({{1.0f, 1.1f, 1.3f}, {1.0f, 1.1f, 1.3f}}, false), factor(1.04f * 1.3f * 1.3f)},
      {"gain envelopes only", layerWith({}, true), factor(1.04f)},
      {"key 2 of a turbo dump takes no value",
       [](Package& p) {
         // A parser that read a value for key 2 would be one word off for the rest of the record
         // and for the records behind it.
         p.configurations[0].sounds.push_back(TurboDump(6, 2, 3));
         AddVoices(p.configurations[0], 6, 3);
       },
       [](const VSConfiguration& c) {
         ASSERT_NE(FindSound(c, 6), nullptr);
         EXPECT_TRUE(c.hasTurboDump);
         EXPECT_EQ(c.layers[0]->id, 7);  // the records after it are in place
       }},
      {"segment offsets count from the description's end",
       [](Package& p) { p.segments.push_back(RawSegment(2, Tone())); },
       [](const VSConfiguration& c) {
         // The first segment starts right at the end of the description and the second follows its
         // 4410 samples, at byte 8820.
         ASSERT_EQ(c.segments.size(), 2u);
         EXPECT_EQ(c.segments[0].dataOffset, 0);
         EXPECT_EQ(c.segments[1].dataOffset, 2 * 4410);
       }},
      {"an engine start record's property count is not read",
       [](Package& p) {
         Sound start;
         start.kind = 2;
         start.id = 9;
         // A parser that believed this count would run off the end of the record; the sound has to
         // load regardless.
         start.startPropertyCount = std::numeric_limits<int32_t>::max();
         p.configurations[0].sounds.push_back(start);
         p.configurations[0].soundVoices.push_back({"start", 9, 1, 0});
       },
       [](const VSConfiguration& c) {
         ASSERT_NE(FindSound(c, 9), nullptr);
         EXPECT_TRUE(c.hasStartSound);
         EXPECT_EQ(c.layers[0]->id, 7);  // the records after it are in place
       }},
      {"load constants are clamped",
       [](Package& p) {
         p.configurations[0].loadSmoothing = 3.0f;
         p.configurations[0].loadSensitivity = 20.0f;
       },
       [](const VSConfiguration& c) {
         // Limited from both sides: a smoothing of 3 comes down to 1, and a sensitivity of 20 is
         // raised to 14000.
         EXPECT_FLOAT_EQ(c.loadSmoothing, 1.0f);
         EXPECT_FLOAT_EQ(c.loadSensitivity, 14000.0f);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    Package p = SimplePackage(Tone());
    k.edit(p);
    auto c = Parse(WritePackage(p));
    ASSERT_NE(c, nullptr);
    k.check(*c);
  }
}

// The last check parses the same package with its configuration listed, which shows that the first
// null comes from the missing listing and the second from the unknown name.
TEST(VehicleSoundPackage, UnlistedConfigurationFailsAtItsConf) {
  Package p = SimplePackage(Tone());
  p.listAll = false;
  EXPECT_EQ(Parse(WritePackage(p)), nullptr);
  p.listAll = true;
  EXPECT_EQ(Parse(WritePackage(p), "other"), nullptr);
  EXPECT_NE(Parse(WritePackage(p)), nullptr);
}

// Byte offsets in a package written by SimplePackage.
constexpr size_t kDescriptionLengthAt = 16;
// A chunk is a four-byte tag, a four-byte size and the payload. Hence + 4 reaches a chunk's size
// and + 8 its first payload byte in the patches below.
constexpr size_t kSegmChunkAt = 24;

// Little-endian, least significant byte first: -5 is stored as FB FF FF FF. The four bytes must
// already exist; this overwrites and does not grow the vector.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  const uint32_t word = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
}

// The inverse of PutInt. The word is put together unsigned so that shifting into the top bit is
// well defined.
int32_t GetInt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
  return static_cast<int32_t>(word);
}

// Returns the first match at any byte position, not only at chunk starts. Callers add to the
// result directly, so the tag has to be present. Writing the bound as i + 4 <= size keeps it from
// wrapping for inputs under four bytes.
size_t FindTag(const std::vector<uint8_t>& bytes, const char* tag) {
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (std::memcmp(bytes.data() + i, tag, 4) == 0) return i;
  }
  return std::string::npos;
}

TEST(VehicleSoundPackage, PoisonedPackagesFailOrDropTheRecord) {
  // kFails means a null result. With the others the package loads: the segment, RPM voice or sound
  // is missing from it, or the voice is there but has no decoder.
  enum Outcome { kFails, kSegmentDropped, kRpmVoiceDropped, kSoundDropped, kVoiceSilent };
  struct Case {
    const char* why;
    std::function<void(Package&)> edit;
    // Runs on the finished bytes, for damage that the writer's own lengths and offsets would
    // otherwise correct.
    std::function<void(std::vector<uint8_t>&)> patch;
    Outcome outcome;
  };
  const auto none = [](std::vector<uint8_t>&) {};
  const auto keep = [](Package&) {};
  // Wraps a change to the first segment as an edit of the package.
  auto segment = [](std::function<void(Segment&)> f) { return [=](Package& p) { f(p.segments[0]); }; };
  const std::vector<Case> cases = {
      {"description length 0", keep, [](std::vector<uint8_t>& b) { PutInt(b, kDescriptionLengthAt, 0); }, kFails},
      {"description length negative", keep, [](std::vector<uint8_t>& b) { PutInt(b, kDescriptionLengthAt, -5); }, kFails},
      {"description longer than the file", keep,
       [](std::vector<uint8_t>& b) { PutInt(b, kDescriptionLengthAt, static_cast<int32_t>(b.size()) + 1); }, kFails},
      {"description length 2^31-1", keep, [](std::vector<uint8_t>& b) { PutInt(b, kDescriptionLengthAt, INT32_MAX); }, kFails},
      {"negative chunk size", keep, [](std::vector<uint8_t>& b) { PutInt(b, kSegmChunkAt + 4, -8); }, kFails},
      {"chunk size past the description", keep,
       [](std::vector<uint8_t>& b) { PutInt(b, FindTag(b, "Cfgs") + 4, 1 << 30); }, kFails},
      {"directory offset at its own chunk", keep,
       [](std::vector<uint8_t>& b) {
         // The first directory entry's offset field lies 48 bytes behind the tag: 8 of chunk
         // header, two words and a 32-byte name.
         const size_t cfgs = FindTag(b, "Cfgs");
         PutInt(b, cfgs + 8 + 4 + 4 + 32, static_cast<int32_t>(cfgs));
       },
       kFails},
      {"directory offset before its chunk", keep,
       [](std::vector<uint8_t>& b) { PutInt(b, FindTag(b, "Cfgs") + 8 + 4 + 4 + 32, 0); }, kFails},
      {"directory offset not at a configuration", keep,
       [](std::vector<uint8_t>& b) {
         // Moves the entry one word beyond the place the writer recorded, so it is still inside
         // the package but no longer at the start of a configuration.
         const size_t cfgs = FindTag(b, "Cfgs");
         PutInt(b, cfgs + 8 + 4 + 4 + 32, GetInt(b, cfgs + 8 + 4 + 4 + 32) + 4);
       },
       kFails},
      {"package cut inside the configuration", keep,
       [](std::vector<uint8_t>& b) {
         const size_t conf = FindTag(b, "Conf");
         const int32_t size = GetInt(b, conf + 4);
         // Both lengths lose the same 6 bytes, so they still agree with each other. The parser has
         // to notice the end while it reads the configuration's fields, not from a mismatch of
         // sizes.
         PutInt(b, kDescriptionLengthAt, static_cast<int32_t>(conf) + 8 + size - 6);
         PutInt(b, conf + 4, size - 6);
       },
       kFails},
      {"sound count 2^31-1", keep,
       [](std::vector<uint8_t>& b) { PutInt(b, FindTag(b, "Conf") + 8 + 36, INT32_MAX); }, kFails},
      {"NaN layer gain", [](Package& p) { p.configurations[0].layers[0].gain = std::numeric_limits<float>::quiet_NaN(); },
       none, kFails},
      {"infinite load smoothing",
       [](Package& p) { p.configurations[0].loadSmoothing = std::numeric_limits<float>::infinity(); }, none, kFails},
      {"segment offset negative", segment([](Segment& s) { s.offsetOverride = -2; }), none, kSegmentDropped},
      {"segment past the file", segment([](Segment& s) { s.offsetOverride = 4; }), none, kSegmentDropped},
      {"segment size negative", segment([](Segment& s) { s.sizeOverride = -1; }), none, kSegmentDropped},
      {"segment offset + size overflowing", segment([](Segment& s) { s.offsetOverride = INT32_MAX; }), none,
       kSegmentDropped},
      {"segment rate 0", segment([](Segment& s) { s.sampleRate = 0; }), none, kSegmentDropped},
      {"segment rate 200000", segment([](Segment& s) { s.sampleRate = 200000; }), none, kSegmentDropped},
      {"segment too long for 32-bit output lengths", segment([](Segment& s) {
         // At an output rate of 44100 Hz this would last 350,000,000 × 44100, about 1.5e13 frames,
         // while a signed 32-bit length ends at 2,147,483,647.
         s.sampleRate = 1;
         s.sampleCount = 350000000;
       }),
       none, kSegmentDropped},
      {"start sound longer than 32-bit output lengths",
       [](Package& p) {
         // Ten million seconds at 44100 Hz are 4.41e11 frames. The voice is valid, so the duration
         // is the only reason to drop the sound.
         p.configurations[0].sounds.push_back({2, 5, "start", 1.0f, {}, 1.0e7f});
         AddVoices(p.configurations[0], 5, 1);
       },
       none, kSoundDropped},
      {"start sound of a negative duration",
       [](Package& p) {
         p.configurations[0].sounds.push_back({2, 5, "start", 1.0f, {}, -1.0f});
         AddVoices(p.configurations[0], 5, 1);
       },
       none, kSoundDropped},
      {"base RPM 0", [](Package& p) { p.configurations[0].rpmVoices[0].baseRpm = 0; }, none, kRpmVoiceDropped},
      {"gear shift without variants",
       [](Package& p) {
         p.configurations[0].sounds.push_back(GearShift(5, 0.0f));
         AddVoices(p.configurations[0], 5, 2);
       },
       none, kSoundDropped},
      {"gear shift with fewer voices than variants",
       [](Package& p) {
         p.configurations[0].sounds.push_back(GearShift(5, 3.0f));
         AddVoices(p.configurations[0], 5, 2);
       },
       none, kSoundDropped},
      {"gear shift with 2^31-1 variants",
       [](Package& p) {
         // As a float this is 2^31, one more than the largest int32_t, so the count must be
         // checked against a bound before it is converted.
         p.configurations[0].sounds.push_back(GearShift(5, 2147483647.0f));
         AddVoices(p.configurations[0], 5, 3);
       },
       none, kSoundDropped},
      {"turbo dump with n thresholds",
       [](Package& p) {
         // Same variants and voices as the accepted sound in ParserFacts, with one threshold less.
         p.configurations[0].sounds.push_back(TurboDump(5, 2, 2));
         AddVoices(p.configurations[0], 5, 3);
       },
       none, kSoundDropped},
      {"turbo dump with a minimum level of 1",
       [](Package& p) {
         // Three thresholds are right for two variants, so only the minimum level, 0.2 by default,
         // is at fault here.
         p.configurations[0].sounds.push_back(TurboDump(5, 2, 3, 1.0f));
         AddVoices(p.configurations[0], 5, 3);
       },
       none, kSoundDropped},
      {"stereo segment",
       [](Package& p) {
         // The package record itself is valid; the two channels show only in the WAV header. So
         // the voice is kept and ends up without a decoder.
         const std::string wav = wux::testing::WritePcm16Wav(2, 44100, std::vector<int16_t>(2000, 100));
         p.segments[0].codec = 1;
         p.segments[0].data.assign(wav.begin(), wav.end());
       },
       none, kVoiceSilent},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    Package p = SimplePackage(Tone());
    k.edit(p);
    std::vector<uint8_t> bytes = WritePackage(p);
    k.patch(bytes);
    auto c = Parse(bytes);
    // Refused packages are settled here; from the assertion below on, a null result is a failure.
    if (k.outcome == kFails) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_NE(c, nullptr);
    switch (k.outcome) {
      case kSegmentDropped:
        // Dropping the segment also removes the RPM voice that refers to it.
        EXPECT_TRUE(c->segments.empty());
        EXPECT_EQ(CountRpmVoices(*c), 0);
        break;
      case kRpmVoiceDropped: EXPECT_EQ(CountRpmVoices(*c), 0); break;
      // The sound cases all use id 5.
      case kSoundDropped: EXPECT_EQ(FindSound(*c, 5), nullptr); break;
      case kVoiceSilent:
        // Asserted, not expected, because the next line indexes into the voices.
        ASSERT_EQ(CountRpmVoices(*c), 1);
        EXPECT_FALSE(c->layers[0]->voices[0]->HasDecoder());
        break;
      default: break;
    }
  }
}

TEST(VehicleSoundPackage, ParsedChunksContinueAtTheirDeclaredEnd) {
  Package p = SimplePackage(Tone());
  p.configurations[0].hasExtra = true;
  p.configurations[0].extra = {{3, true, 0.5f}};
  // 0 is the control: the same steps without added words.
  for (int32_t extraWords : {0, 1, 3}) {
    SCOPED_TRACE(extraWords);
    std::vector<uint8_t> bytes = WritePackage(p);
    // Words the parser does not know at the end of the configuration chunk.
    const size_t conf = FindTag(bytes, "Conf");
    // Read before the insert, since it gives both the end of the payload, where the words go in,
    // and the base for the new size.
    const int32_t size = GetInt(bytes, conf + 4);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(conf + 8 + static_cast<size_t>(size)),
                 static_cast<size_t>(4 * extraWords), uint8_t{0x7F});
    PutInt(bytes, conf + 4, size + 4 * extraWords);
    // The description grows by the same amount, or its last words would be taken for segment data.
    // The directory needs no change because the configuration still starts at the same place.
    PutInt(bytes, kDescriptionLengthAt, GetInt(bytes, kDescriptionLengthAt) + 4 * extraWords);
    auto c = Parse(bytes);
    ASSERT_NE(c, nullptr);
    // The extra settings come after the configuration. A parser that went on from the last field
    // it knew, not from the declared end, would meet the 0x7F bytes and miss them.
    EXPECT_TRUE(c->hasInitialVolume);
    EXPECT_FLOAT_EQ(c->initialVolume, 0.5f);
    EXPECT_EQ(CountRpmVoices(*c), 1);
  }
}

TEST(VehicleSoundPackage, NamesWithoutTerminatorAreCutAt32Bytes) {
  Package p = SimplePackage(Tone());
  p.configurations[0].layers[0].name = std::string(40, 'n');  // the writer keeps 32 bytes, no NUL
  auto c = Parse(WritePackage(p));
  ASSERT_NE(c, nullptr);
  // Exactly 32 characters: the reader stops at the width of the field and does not search for a
  // terminator in the data behind it.
  EXPECT_EQ(c->layers[0]->name, std::string(32, 'n'));
}

}  // namespace
