// The bus graph: dry and wet gains and their fades, attachments, effects and routing changes, and
// the driver's JSON dump read back by python3's json module.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_json_writer.h"

namespace wux {
namespace {

using testing::AllocFailer;
using testing::ConstantGenerator;
using testing::DriverRig;

// A NaN compares false with every number, so a limit written as plain comparisons can let it
// through. The gain case below feeds one in and expects the level to stay where it was.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An effect that copies its input, counting its calls.
class PassThrough : public DSP {
 public:
  // The accept value is what Setup answers, so 0 makes an effect that refuses its set-up. The text
  // pointer is kept as given, so the string has to outlive the effect; the literals used here do.
  explicit PassThrough(int accept = 1, const char* text = nullptr) : accept_(accept), text_(text) {}
  void Process(const int32_t* in, int32_t* out, int frames, int format) override {
    EXPECT_EQ(format, kBusFormatStereoInt32);
    // Samples are interleaved stereo, so the loop covers two per frame: 1024 frames copy 2048
    // values. An exact copy makes the wet path's share of a level easy to work out.
    for (int i = 0; i < frames * 2; ++i) out[i] = in[i];
    ++processed;
  }
  int Setup(float rate, int channels, int flag) override {
    ++setups;
    DSP::Setup(rate, channels, flag);
    return accept_;
  }
  void Release() override { ++releases; }
  int WriteDescription(std::ostream& out) override {
    // A null text reports failure with -1, while an empty text succeeds and writes nothing. The
    // dump test uses the second form to check that no key appears for it.
    if (!text_) return -1;
    out << text_;
    return 0;
  }
  int processed = 0, setups = 0, releases = 0;

 private:
  int accept_;
  const char* text_;
};

// Both gains are filled in whatever the kind, but the kind decides which take effect. With
// kRouteWet, dry 0 and wet 1, a bus fed 1000 gives 2000, so the dry gain stayed at 1. A fade time
// of 0 takes hold in the next buffer.
BusRoutingChange Change(const char* bus, int32_t kind, float dry, float wet, float seconds) {
  BusRoutingChange change;
  change.busName = bus;
  change.kind = kind;
  change.dryGain = dry;
  change.wetGain = wet;
  change.fadeTime = seconds;
  return change;
}

// One buffer of the graph straight into a master buffer, so sums above 16 bits show.
std::vector<int32_t> RenderGraph(int frames = 1024) {
  std::vector<int32_t> master(static_cast<size_t>(frames) * 2u, 0);
  // GetInstance makes the graph when there is none, so this helper works without a driver. The
  // buffer holds two int32 values per frame, and sums stay unsaturated, which the nine-voice case
  // relies on.
  MiniBusManager::GetInstance()->_InitializeBusBuffers(master.data(), frames);
  return master;
}

// Each case attaches constant generators, changes gains or effects, and reads single samples of
// the rendered graph. Gains are fixed point with 16384 for 1, so a level is (sample × gain) >> 14.
// Generators and effects are locals of a case and die before its rig, so a case takes them off the
// graph before it returns.
TEST(WuxBuses, GraphMixesTheseLevels) {
  struct Case {
    const char* name;
    std::function<void(DriverRig&)> run;
  };
  const std::vector<Case> cases = {
      {"a fresh bus: dry 1, wet 0, the effect output unused",
       [](DriverRig& rig) {
         ConstantGenerator g(1000);
         PassThrough effect;
         rig.Buses().AttachDataGeneratorToBus(kBusAux1, &g);
         // Lower case here and upper case in other cases: bus names are matched in either case.
         EXPECT_EQ(rig.Buses().SetBusDSP("aux1", &effect), 1);
         EXPECT_EQ(RenderGraph()[7], 1000);
         // The effect runs even though its wet gain is 0. The level of 1000 shows that its output
         // is not added.
         EXPECT_EQ(effect.processed, 1);
         MiniBusManager::DetachDataGenerator(&g);
         rig.Buses().SetBusDSP("AUX1", nullptr);
       }},
      {"kind 2 to 0.5 and 0.25 over 1 s reaches them on the 44th buffer",
       [](DriverRig& rig) {
         ConstantGenerator g(16000);
         PassThrough effect;
         rig.Buses().AttachDataGeneratorToBus(kBusAux1, &g);
         rig.Buses().SetBusDSP("AUX1", &effect);
         const BusRoutingChange change = Change("AUX1", kRouteDryAndWet, 0.5f, 0.25f, 1.0f);
         rig.Driver().SetBusRouting(0, &change);
         // Dry and wet are scaled and shifted separately, then added: 8000 + 4000 = 12000. The sum
         // starts at 16000 and falls, so levels before the target is reached are above it.
         const int32_t target = ((8192 * 16000) >> 14) + ((4096 * 16000) >> 14);
         for (int buffer = 1; buffer <= 45; ++buffer) {
           const int32_t level = RenderGraph()[0];
           // One second is 44100 frames, or 43.07 buffers of 1024. After 43 buffers 44032 frames
           // have passed, just short; the 44th brings 45056 and the gains land exactly on their
           // targets. Buffer 45 checks that they stay there.
           if (buffer < 44) {
             ASSERT_GT(level, target) << buffer;
           } else {
             ASSERT_EQ(level, target) << buffer;
           }
         }
         MiniBusManager::DetachDataGenerator(&g);
         rig.Buses().SetBusDSP("AUX1", nullptr);
       }},
      {"a fade restarted midway starts from where it stood",
       [](DriverRig& rig) {
         // With a sample of 16384, the level read back equals the gain in fixed point.
         ConstantGenerator g(16384);
         rig.Buses().AttachDataGeneratorToBus(kBusAux2, &g);
         // The fade time is written as ten buffers of 1024 frames, so each render moves the gain
         // by a tenth of the way.
         rig.Buses().ApplyRoutingChange(Change("AUX2", kRouteDry, 0.0f, 0.0f, 1024.0f / 44100.0f * 10));
         for (int i = 0; i < 4; ++i) RenderGraph();
         // This is the fifth render, and its first sample already has the gain of 5 tenths: a
         // buffer's time is counted before its level is applied.
         const int32_t before = RenderGraph()[0];  // half way: elapsed 5 of 10 buffers
         rig.Buses().ApplyRoutingChange(Change("AUX2", kRouteDry, 1.0f, 0.0f, 1024.0f / 44100.0f * 10));
         const int32_t after = RenderGraph()[0];
         EXPECT_NEAR(before, 8192, 2);
         // The new fade runs from 8192 to 16384 over ten buffers, so its first step adds 819 and
         // gives about 9011. Starting from 0 would give 1638 and starting from 1 would give 16384,
         // so the tolerance of 2 tells them apart.
         EXPECT_NEAR(after, 8192 + 16384 / 2 / 10, 2);
         MiniBusManager::DetachDataGenerator(&g);
       }},
      {"one generator attached twice: rendered once, on the last bus",
       [](DriverRig& rig) {
         ConstantGenerator g(1000);
         rig.Buses().AttachDataGeneratorToBus(kBusAux1, &g);
         rig.Buses().AttachDataGeneratorToBus(kBusAux2, &g);
         // AUX1 is silenced, so the 1000 read next can come only through AUX2, the bus attached
         // last.
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteDry, 0.0f, 0.0f, 0.0f));
         EXPECT_EQ(RenderGraph()[0], 1000);
         EXPECT_EQ(g.calls, 1);
         MiniBusManager::DetachDataGenerator(&g);
         EXPECT_EQ(RenderGraph()[0], 0);
       }},
      {"the master bypasses both buses",
       [](DriverRig& rig) {
         ConstantGenerator g(1000);
         rig.Buses().AttachDataGeneratorToBus(kBusMaster, &g);
         // With both dry gains at 0, anything routed through AUX1 or AUX2 would be lost; the full
         // 1000 shows that the master's generators pass neither.
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteDry, 0.0f, 0.0f, 0.0f));
         rig.Buses().ApplyRoutingChange(Change("AUX2", kRouteDry, 0.0f, 0.0f, 0.0f));
         EXPECT_EQ(RenderGraph()[0], 1000);
         MiniBusManager::DetachDataGenerator(&g);
       }},
      {"AUX1's effect is refused on AUX2; unknown buses too",
       [](DriverRig& rig) {
         PassThrough effect;
         EXPECT_EQ(rig.Buses().SetBusDSP("AUX1", &effect), 1);
         // The effect still sits on AUX1 at this point. SetBusDSP answers 0 when it does not take
         // an effect, and a null bus name gets the same answer.
         EXPECT_EQ(rig.Buses().SetBusDSP("AUX2", &effect), 0);
         EXPECT_EQ(rig.Buses().SetBusDSP("MASTER", &effect), 0);
         EXPECT_EQ(rig.Buses().SetBusDSP(nullptr, &effect), 0);
         rig.Buses().SetBusDSP("AUX1", nullptr);
       }},
      {"the same effect twice: set up once, not released, still running",
       [](DriverRig& rig) {
         ConstantGenerator g(1000);
         PassThrough effect;
         rig.Buses().AttachDataGeneratorToBus(kBusAux1, &g);
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteWet, 0.0f, 1.0f, 0.0f));
         EXPECT_EQ(rig.Buses().SetBusDSP("AUX1", &effect), 1);
         // Setting the installed effect again reports success but must leave it alone: a second
         // Setup or a Release here would disturb an effect that is running.
         EXPECT_EQ(rig.Buses().SetBusDSP("AUX1", &effect), 1);
         EXPECT_EQ(effect.setups, 1);
         EXPECT_EQ(effect.releases, 0);
         // Dry 1000 plus wet 1000. Once the effect is removed the wet gain is still 1, but there
         // is no effect output to scale, so the level drops back to 1000.
         EXPECT_EQ(RenderGraph()[0], 2000);
         EXPECT_EQ(rig.Buses().SetBusDSP("AUX1", nullptr), 1);
         EXPECT_EQ(effect.releases, 1);
         EXPECT_EQ(RenderGraph()[0], 1000);
         MiniBusManager::DetachDataGenerator(&g);
       }},
      {"an effect whose set-up refuses is not installed",
       [](DriverRig& rig) {
         ConstantGenerator g(1000);
         PassThrough refusing(0);
         rig.Buses().AttachDataGeneratorToBus(kBusAux1, &g);
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteWet, 0.0f, 1.0f, 0.0f));
         // The answer is 1 although Setup returned 0, so the return value does not tell whether
         // the effect was installed. The untouched level and the call count of 0 show that it was
         // not.
         EXPECT_EQ(rig.Buses().SetBusDSP("AUX1", &refusing), 1);
         EXPECT_EQ(RenderGraph()[0], 1000);
         EXPECT_EQ(refusing.processed, 0);
         MiniBusManager::DetachDataGenerator(&g);
       }},
      {"nine full-scale voices at 0.5 on AUX1",
       [](DriverRig& rig) {
         // The graph is handed pointers to the elements, so the vector must not grow or move while
         // they are attached.
         std::vector<ConstantGenerator> voices(9, ConstantGenerator(32767));
         for (ConstantGenerator& v : voices) rig.Buses().AttachDataGeneratorToBus(kBusAux1, &v);
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteDry, 0.5f, 0.0f, 0.0f));
         // 8192 × 9 × 32767 is 2415845376, above the int32 limit, hence the 64-bit product. The
         // result is 147451; scaling each voice by itself would give 9 × 16383 = 147447, so the
         // match also shows that voices are summed before the gain.
         const int64_t reference = (int64_t{8192} * 9 * 32767) >> 14;
         EXPECT_EQ(RenderGraph()[0], reference);
         for (ConstantGenerator& v : voices) MiniBusManager::DetachDataGenerator(&v);
       }},
      {"NaN gains are ignored, large ones clamped to 8",
       [](DriverRig& rig) {
         ConstantGenerator g(1000);
         rig.Buses().AttachDataGeneratorToBus(kBusAux1, &g);
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteDry, kNaN, 0.0f, 0.0f));
         EXPECT_EQ(RenderGraph()[0], 1000);
         // The limit of 8 turns 1000 into 8000, and the negative gain below is raised to 0 rather
         // than inverting the signal.
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteDry, 1e6f, 0.0f, 0.0f));
         EXPECT_EQ(RenderGraph()[0], 8000);
         rig.Buses().ApplyRoutingChange(Change("AUX1", kRouteDry, -3.0f, 0.0f, 0.0f));
         EXPECT_EQ(RenderGraph()[0], 0);
         MiniBusManager::DetachDataGenerator(&g);
       }},
      {"a failed wet buffer silences the bus for that buffer",
       [](DriverRig& rig) {
         ConstantGenerator aux(1000);
         ConstantGenerator master(10);
         rig.Buses().AttachDataGeneratorToBus(kBusAux1, &aux);
         rig.Buses().AttachDataGeneratorToBus(kBusMaster, &master);
         {
           AllocFailer failer("_InitializeWetBuffer", 1);
           // Only the master's 10 is left: the dry part of AUX1 is lost too, even with no effect
           // installed. Outside this block the next render is whole again, 1000 + 10.
           EXPECT_EQ(RenderGraph()[0], 10);
         }
         EXPECT_EQ(RenderGraph()[0], 1010);
         MiniBusManager::DetachDataGenerator(&aux);
         MiniBusManager::DetachDataGenerator(&master);
       }},
      {"voices reach their bus by name",
       [](DriverRig& rig) {
         // The voice is not destroyed in this case, so it lasts until the rig goes, after the
         // lambda has returned. Being static keeps the samples alive that long. The 2048 values
         // are 1024 stereo frames, or 4096 bytes.
         static const std::vector<int16_t> data(2048, 16384);
         DriverCallbackSource* v = rig.NewVoice(2, 44100, 2, "aux2");
         v->QueueBuffer(data.data(), 4096);
         v->Play();
         rig.Buses().ApplyRoutingChange(Change("AUX2", kRouteDry, 0.5f, 0.0f, 0.0f));
         EXPECT_EQ(RenderGraph(16)[0], 8192);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig per case keeps gains, fades and voices of one case from reaching the next.
    DriverRig rig;
    c.run(rig);
  }
}

TEST(WuxBuses, MadeOnFirstUseBeforeAnyDriver) {
  // Clears any graph an earlier test may have left, so the next call has to make one.
  MiniBusManager::Destroy();
  MiniBusManager* buses = MiniBusManager::GetInstance();
  ASSERT_NE(buses, nullptr) << "no driver has started; the first use makes the graph";
  EXPECT_EQ(MiniBusManager::GetInstance(), buses);
  PassThrough effect;
  EXPECT_EQ(buses->SetBusDSP("AUX2", &effect), 1);
  EXPECT_EQ(effect.setups, 1);
  ConstantGenerator g(1000);
  buses->AttachDataGeneratorToBus(2, &g);
  EXPECT_EQ(RenderGraph(4)[0], 1000);
  buses->SetBusDSP("AUX2", nullptr);
  // The graph goes before the generator, which is still attached and is a local of this test.
  MiniBusManager::Destroy();
}

TEST(WuxBuses, NoManagerAfterDestroy) {
  {
    DriverRig rig;
    DriverCallbackSource* voice = rig.NewVoice(1);
    // The rig and its voice are still alive here, so their teardown has to cope with a graph that
    // is gone.
    MiniBusManager::Destroy();
    rig.DestroyVoice(voice);  // after the graph: detaching does nothing
    EXPECT_EQ(MiniBusManager::GetExisting(), nullptr);
    ConstantGenerator g(1);
    // Detaching must not go through the call that makes a graph on first use; GetExisting, which
    // makes none, confirms that it did not.
    MiniBusManager::DetachDataGenerator(&g);
    EXPECT_EQ(MiniBusManager::GetExisting(), nullptr);
  }
  // Checked again after the rig's own teardown, which must not bring the graph back either.
  EXPECT_EQ(MiniBusManager::GetExisting(), nullptr);
}

// python3 reads the dump; it prints every key path in document order, one a line.
std::string PythonKeys(const std::string& json) {
  testing::TestDir dir;
  if (!testing::WriteFile(dir / "dump.json", json)) return "<unwritten>";
  // The pairs hook keeps an object's members in document order and keeps duplicate keys, which a
  // dict would merge. Objects are tagged 'obj' to tell them from arrays. An array index becomes
  // part of the path but gets no line of its own, so the first bus shows up as /buses/0/name.
  const char* script =
      "import json,sys\n"
      "def pairs(p): return ('obj', p)\n"
      "def show(v, path):\n"
      "  if isinstance(v, tuple) and v[0] == 'obj':\n"
      "    for k, e in v[1]:\n"
      "      print(path + '/' + k); show(e, path + '/' + k)\n"
      "  elif isinstance(v, list):\n"
      "    for i, e in enumerate(v): show(e, path + '/' + str(i))\n"
      "show(json.load(open(sys.argv[1]), object_pairs_hook=pairs), '')\n";
  if (!testing::WriteFile(dir / "keys.py", script)) return "<unwritten>";
  // Error output joins the pipe, so a parse failure shows python's own message in the test result.
  const std::string command = "python3 " + (dir / "keys.py") + " " + (dir / "dump.json") + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<no python>";
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
  // A non-zero exit puts a marker in front, so a dump that does not parse cannot equal a list of
  // expected paths.
  return pclose(pipe) == 0 ? out : "<invalid> " + out;
}

TEST(WuxBuses, DriverDumpParsesWithItsKeysInOrder) {
  DriverRig rig;
  const int32_t on = 1;
  rig.Driver().Set3DParameter(kDriverEnhanced3D, &on);
  // The effect's text goes into the dump as JSON, not as a quoted string. Its keys show up under
  // dps, and the array of plain numbers adds just the line for mix.
  PassThrough reverb(1, "{\"preset\":\"hall\",\"mix\":[1,2]}");
  rig.Buses().SetBusDSP("AUX1", &reverb);
  PassThrough quiet(1, "");  // writes nothing: no key
  rig.Buses().SetBusDSP("AUX2", &quiet);
  std::ostringstream text;
  JsonWriter writer(text);
  // All flag bits are set, which asks for every section; the last test passes 0 and gets the
  // active count alone.
  ASSERT_EQ(rig.Driver().GetDebugJson(writer, ~uint64_t{0}), 0);
  std::string expected =
      "/active\n/I3DL1\n/I3DL1/doppler_factor\n/I3DL1/speed_of_sound\n/I3DL1/distance_model\n"
      "/I3DL1/listener_position\n/I3DL1/listener_velocity\n/I3DL1/listener_up\n/I3DL1/listener_lookat\n"
      "/enhanced_3d\n";
  for (const char* key : kEnhanced3DParamKeys) expected += std::string("/enhanced_3d/") + key + "\n";
  expected += "/buses\n";
  for (const char* bus : {"0", "1"}) {
    for (const char* key : {"name", "route_to", "route_dry_gain", "route_wet_gain", "dsp_set"}) {
      expected += std::string("/buses/") + bus + "/" + key + "\n";
    }
    // Only the first bus has an effect that describes itself, so only it gets a dps key, after
    // dsp_set.
    if (bus[0] == '0') expected += "/buses/0/dps\n/buses/0/dps/preset\n/buses/0/dps/mix\n";
  }
  EXPECT_EQ(PythonKeys(text.str()), expected) << text.str();
  // The key paths carry no values, so values are looked up in the raw text.
  EXPECT_NE(text.str().find("\"distance_model\":\"Inverse Distance Clamped\""), std::string::npos);
  EXPECT_NE(text.str().find("\"listener_lookat\":[0,0,-1]"), std::string::npos);

  DriverCallbackSource* voice = rig.NewVoice(1);
  std::ostringstream voiceText;
  JsonWriter voiceWriter(voiceText);
  voice->GetDebugJson(voiceWriter, ~uint64_t{0});
  // Keys are compared letter for letter and in order, so the strings here must stay exactly as the
  // dump spells them.
  EXPECT_EQ(PythonKeys(voiceText.str()),
            "/gain\n/pitch_user\n/gain_left\n/gain_rigth\n/pitch_doppler\n/I3DL1\n/I3DL1/position\n"
            "/I3DL1/velocity\n/I3DL1/direction\n/I3DL1/relative\n/I3DL1/max_distance\n"
            "/I3DL1/reference_distance\n/I3DL1/rolloff_factor\n/I3DL1/enhanced\n/I3DL1/inner_cone_angle\n"
            "/I3DL1/outer_cone_angle\n/I3DL1/outer_cone_gain\n")
      << voiceText.str();
  // Both effects were declared after the rig and die before it, so they come off the buses first.
  rig.Buses().SetBusDSP("AUX1", nullptr);
  rig.Buses().SetBusDSP("AUX2", nullptr);
}

TEST(WuxJsonWriter, KeyedScopesTriplesAndRawText) {
  std::ostringstream text;
  JsonWriter writer(text);
  const float triple[3] = {1.5f, -2.0f, std::numeric_limits<float>::infinity()};
  // A keyed value needs an open object. These three calls answer -1 and leave nothing in the text,
  // as the final comparison shows.
  EXPECT_EQ(writer.WriteFloatTriple("t", triple), -1);  // no scope yet
  EXPECT_EQ(writer.WriteRaw("r", "{}"), -1);
  EXPECT_EQ(writer.BeginObject("o"), -1);
  writer.BeginObject();
  writer.WriteFloatTriple("t", triple);
  writer.BeginObject("o");
  // Raw text goes in unchanged, whereas the key and string on the next line have their quotes
  // escaped.
  writer.WriteRaw("r", "[1,{\"a\":2}]");
  writer.WriteStringValue("q\"k", "v\"w");
  // End closes the innermost open scope. This one closes the object o; the three further down
  // close the empty object, the array and the outer object, in that order.
  writer.End();
  writer.BeginArray("a");
  writer.BeginObject();
  writer.End();
  writer.End();
  writer.End();
  // The infinity in the triple comes out as null, since JSON has no number for it, and -2.0 is
  // written as -2.
  EXPECT_EQ(text.str(), "{\"t\":[1.5,-2,null],\"o\":{\"r\":[1,{\"a\":2}],\"q\\\"k\":\"v\\\"w\"},\"a\":[{}]}");
  EXPECT_NE(PythonKeys(text.str()).find("/o/r"), std::string::npos);
  std::ostringstream failed;
  JsonWriter broken(failed);
  broken.BeginObject();
  // Null raw text has no error code checked here; it shows as a failed stream, which a caller can
  // test after the whole dump.
  broken.WriteRaw("r", nullptr);
  EXPECT_TRUE(failed.fail());
}

TEST(WuxBuses, DumpWithoutFlagsHoldsOnlyActive) {
  DriverRig rig;
  std::ostringstream text;
  JsonWriter writer(text);
  rig.Driver().GetDebugJson(writer, 0);
  EXPECT_EQ(text.str(), "{\"active\":1}");
}

}  // namespace
}  // namespace wux
