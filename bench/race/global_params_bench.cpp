// Loading the global tuning record: Init over a record that carries every key, beside the same
// number of typed reads with their keys interned beforehand. The difference is what building
// and releasing a key string per read costs a level load.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/paired.h"
#include "game/level/tests/record_fixture.h"
#include "game/race/global_params.h"
#include "game/race/race_entity_keys.h"

namespace {

using Kind = GlobalParams::KeyKind;
using level_test::ParamWriter;
namespace element = level_test::element;

// Builds a class definition and one record from the key list that GlobalParams reports, loads the
// record through the test fixture, and times Init against a loop of direct reads. TypeOf and
// ValueOf have to agree for each kind, one giving the declared type and the other a value written
// in that form, while Read picks the getter to match. A new kind therefore has to be handled in
// all three, but a new key of a known kind joins both timed sides through ListKeys.
uint32_t TypeOf(Kind kind) {
  switch (kind) {
    case Kind::kFloat:
      return orlet::test::kTFloat;
    case Kind::kInt:
    case Kind::kUInt:
      return orlet::test::kTInt32;
    case Kind::kBool:
      return orlet::test::kTInt8;
    case Kind::kString:
      return orlet::test::kTString;
    case Kind::kPath:
      return orlet::test::kTPath;
    // Curves and vectors both leave the switch for the shared return below, so they are declared
    // with the same type, kTVec4.
    case Kind::kCurve:
    case Kind::kVec3:
      break;
  }
  return orlet::test::kTVec4;
}

ParamWriter ValueOf(Kind kind) {
  switch (kind) {
    case Kind::kFloat:
      return ParamWriter().Float(12.5f);
    case Kind::kInt:
    case Kind::kUInt:
      return ParamWriter().Int32(40);
    case Kind::kBool:
      return ParamWriter().Int8(1);
    case Kind::kString:
      return ParamWriter().Str("fx_name");
    case Kind::kPath:
      return ParamWriter().Element(element::Path("Fx/post"));
    case Kind::kCurve:
      // Two elements of two floats each, where a vector is one element of three. With one declared
      // type for both, only the written value tells them apart.
      return ParamWriter().Element(element::Floats({0, 1})).Element(element::Floats({100, 2}));
    case Kind::kVec3:
      break;
  }
  return ParamWriter().Element(element::Floats({1, 2, 3}));
}

// The typed read a key of that kind takes.
void Read(const GlobalParams& record, const kovo::String& key, Kind kind) {
  switch (kind) {
    case Kind::kFloat: {
      float value = 0.0f;
      benchmark::DoNotOptimize(record.GetParamFloat(key, value));
      break;
    }
    case Kind::kInt: {
      int32_t value = 0;
      benchmark::DoNotOptimize(record.GetParamInt(key, value));
      break;
    }
    case Kind::kUInt: {
      uint32_t value = 0;
      benchmark::DoNotOptimize(record.GetParamUInt(key, value));
      break;
    }
    case Kind::kBool: {
      bool value = false;
      benchmark::DoNotOptimize(record.GetParamBool(key, value));
      break;
    }
    case Kind::kString: {
      kovo::String value;
      benchmark::DoNotOptimize(record.GetParamString(key, value));
      break;
    }
    case Kind::kPath: {
      orlet::Path value;
      benchmark::DoNotOptimize(record.GetParamPath(key, value));
      break;
    }
    case Kind::kCurve: {
      kovo::math::Curve value;
      // Curves are read through a GameEntity helper, not a getter of the record, and the filled
      // curve is the value kept from being optimised away.
      GameEntity::ReadCurveParam(record, key, value);
      benchmark::DoNotOptimize(value);
      break;
    }
    case Kind::kVec3: {
      kovo::math::Vec3 value;
      benchmark::DoNotOptimize(record.GetParamVec3(key, value));
      break;
    }
  }
}

void BM_GlobalParamsInit(benchmark::State& state) {
  // Kept to the end of the benchmark: the definitions take their names from it, and the read loop
  // takes the kinds by index.
  const std::vector<GlobalParams::KeyInfo> keys = GlobalParams::ListKeys();
  level_test::RecordFixture fixture;
  std::vector<orlet::test::LibraryFileWriter::Def> defs;
  level_test::EntityWriter entity("tuning");
  for (const GlobalParams::KeyInfo& key : keys) {
    // Definition and value are added in the same pass, so the value at position i belongs to the
    // definition at position i. A kFloat key gets kTFloat with 12.5, a kUInt key kTInt32 with 40.
    defs.push_back({key.name, TypeOf(key.kind)});
    entity.Param(ValueOf(key.kind));
  }
  fixture.library.AddClass("GlobalParams", 0, defs);
  AddRaceEntityKeys(fixture.factory);
  level_test::FolderWriter top("Top");
  top.AddEntity("GlobalParams", entity);
  // FindAs runs only if Load succeeded. A failed load and a record that is not found both end as
  // null, and the return below keeps the timed lambdas from dereferencing it.
  GlobalParams* params = fixture.Load(top) ? fixture.FindAs<GlobalParams>("tuning") : nullptr;
  if (params == nullptr) {
    state.SkipWithError("the tuning record did not load");
    return;
  }
  // Filled in the order of keys, so interned[i] and keys[i] describe the same key and the timed
  // read loop builds no key strings.
  std::vector<kovo::String> interned;
  for (const GlobalParams::KeyInfo& key : keys) interned.emplace_back(key.name);
  state.counters["keys"] = static_cast<double>(keys.size());
  kovo::bench::RunPaired(state, 20, kovo::bench::Timed([params] { params->Init(); }),
                         kovo::bench::Timed([&] {
                           for (size_t i = 0; i < keys.size(); ++i) Read(*params, interned[i], keys[i].kind);
                         }));
}
BENCHMARK(BM_GlobalParamsInit);

}  // namespace
BENCHMARK_MAIN();
