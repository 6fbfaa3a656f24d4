// The entity database at level scale: loading and unloading a level of 20,000 entities with 8
// parameters each (against reading the same bytes through the stream manager), name and path
// lookups over them (against a hash map of case-folded names), pooled single elements (against
// malloc and free) and a frame of 100 movies of 10 entity tracks with 100 keys each.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "engine/stream/stream_mgr.h"
#include "libs/orlet/database.h"
#include "libs/orlet/element_pool.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/movie.h"
#include "data/writers/orlet_file_writer.h"

namespace {

using namespace orlet;
using namespace orlet::test;

// Writes a synthetic library and level to a temporary folder once, then times loading, unloading
// and lookups on databases filled from them, each beside a plainer equivalent. TheFiles creates
// and mounts the folder on first use, and LoadedLevel calls it before opening anything by name.
// Lookup keys are prepared ahead of the timed loops, so only the searches count. The movie
// benchmark uses neither file: it builds its own level in memory and loads it through memory
// streams.
constexpr int kEntityCount = 20000;

class EntityFactoryOfEntities : public EntityFactory {
 public:
  // Makes a plain Entity for any record class and hands it over as a raw pointer, keeping no
  // reference to it.
  DataEntity* Create(const RecordClass* recordClass) override { return new Entity(recordClass); }
};

std::string LibraryBytes() {
  LibraryFileWriter lib;
  lib.AddType(ParamType::kNumber, "int32", ParamType::kInt32)
      .AddType(ParamType::kNumber, "float", ParamType::kFloat)
      .AddType(ParamType::kString, "string")
      .AddType(ParamType::kValueName, "choice", 0, {"a", "b"})
      .AddType(ParamType::kVec4, "vec4");
  // The second number of each pair is the position of a type in the AddType calls above: 1 is
  // float, 3 is choice, 4 is vec4. Reordering those calls changes the parameter types.
  lib.AddClass("Thing", 0,
               {{"i0", 0}, {"i1", 0}, {"f0", 1}, {"f1", 1}, {"s0", 2}, {"s1", 2}, {"c", 3}, {"v", 4}});
  return lib.Bytes();
}

std::string EntityName(int i) { return "Entity_" + std::to_string(i); }

// Even entities go to Top and odd ones to Sub, which BM_FindEntityByPath relies on.
std::string LevelBytes() {
  FolderWriter top("Top");
  FolderWriter sub("Sub");
  for (int i = 0; i < kEntityCount; ++i) {
    EntityWriter entity(EntityName(i));
    // The parameters follow the order in which the class Thing declares them. Entity_3 gets 3, -3,
    // 1.5, 1.0, mesh_3, sound, the choice b and a vector; the modulo limits the level to 100
    // different mesh names.
    entity.Position({float(i), 0, 0})
        .Param(ParamWriter().Int32(i))
        .Param(ParamWriter().Int32(-i))
        .Param(ParamWriter().Float(i * 0.5f))
        .Param(ParamWriter().Float(1.0f))
        .Param(ParamWriter().Str("mesh_" + std::to_string(i % 100)))
        .Param(ParamWriter().Str("sound"))
        .Param(ParamWriter().Element(element::ValueName(1, "b")))
        .Param(ParamWriter().Element(element::Floats({1, 2, 3})));
    (i % 2 == 0 ? top : sub).AddEntity("Thing", entity);
  }
  top.AddFolder(sub);
  return DocumentWriter("Level", top).Bytes();
}

// The level and library as files in a temporary folder mounted on the stream manager.
struct Files {
  Files() {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/orlet_bench_XXXXXX";
    folder = mkdtemp(pattern);
    level = LevelBytes();
    // The temporary stream is closed at the end of the statement, so the bytes are flushed before
    // anything opens the file.
    std::ofstream(folder + "/bench.borlet", std::ios::binary) << level;
    std::ofstream(folder + "/bench.bliborlet", std::ios::binary) << LibraryBytes();
    kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.c_str()), kovo::String("*"));
  }
  ~Files() { std::filesystem::remove_all(folder); }
  std::string folder;
  std::string level;
};

// Built on the first call and then shared, so all benchmarks use one folder and one mount.
Files& TheFiles() {
  static Files* files = new Files();
  return *files;
}

struct LoadedLevel {
  LoadedLevel() {
    // Called for its side effect: the two names below can only be opened once the folder is
    // mounted.
    TheFiles();
    database.LoadLibrariesFile("bench.bliborlet", &factory);
    database.LoadLevelFile("bench.borlet", &factory);
  }
  Database database;
  EntityFactoryOfEntities factory;
};

void BM_LoadLevel(benchmark::State& state) {
  LoadedLevel loaded;
  for (auto _ : state) {
    // The constructor has already loaded this level, so every timed call, the first included, runs
    // on a database that holds one.
    benchmark::DoNotOptimize(loaded.database.LoadLevelFile("bench.borlet", &loaded.factory));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * TheFiles().level.size());
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond);

// The I/O floor: the same file opened through the stream manager and read whole.
void BM_ReadLevelBytes(benchmark::State& state) {
  // Sized from the copy kept in memory and allocated once, so the loop times the stream and not
  // the allocation.
  std::vector<char> buffer(TheFiles().level.size());
  for (auto _ : state) {
    kovo::stream::IStream* stream = kovo::stream::StreamMgr::GetInstance().Open("bench.borlet");
    stream->Open();
    benchmark::DoNotOptimize(stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size())));
    stream->Close();
    delete stream;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * buffer.size());
}
BENCHMARK(BM_ReadLevelBytes)->Unit(benchmark::kMillisecond);

// Unloading the whole level; loading it again is not timed.
void BM_UnloadLevel(benchmark::State& state) {
  LoadedLevel loaded;
  for (auto _ : state) {
    state.PauseTiming();
    // Brings back what UnloadLevel removed; without it every pass after the first would time
    // unloading an empty database.
    loaded.database.LoadLevelFile("bench.borlet", &loaded.factory);
    state.ResumeTiming();
    loaded.database.UnloadLevel();
  }
}
BENCHMARK(BM_UnloadLevel)->Unit(benchmark::kMillisecond);

std::vector<kovo::String> LookupNames() {
  std::vector<kovo::String> names;
  // Every seventh entity gives 2858 names, from Entity_0 to Entity_19999. The odd step alternates
  // between even and odd numbers, so both folders are searched.
  for (int i = 0; i < kEntityCount; i += 7) names.emplace_back(EntityName(i).c_str());
  return names;
}

void BM_FindEntityByName(benchmark::State& state) {
  LoadedLevel loaded;
  const std::vector<kovo::String> names = LookupNames();
  for (auto _ : state) {
    for (const kovo::String& name : names) benchmark::DoNotOptimize(loaded.database.FindEntityByName(name));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * names.size());
}
BENCHMARK(BM_FindEntityByName);

void BM_FindEntityByPath(benchmark::State& state) {
  LoadedLevel loaded;
  std::vector<Path> paths;
  // Starts at 1 with an even step, so every number is odd (1, 15, 29) and the entity does lie in
  // Sub. An odd step would also produce paths to entities that were put in Top.
  for (int i = 1; i < kEntityCount; i += 14) paths.emplace_back(kovo::String(("/Level/Sub/" + EntityName(i)).c_str()));
  for (auto _ : state) {
    for (const Path& path : paths) benchmark::DoNotOptimize(loaded.database.FindEntityByPath(path));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * paths.size());
}
BENCHMARK(BM_FindEntityByPath);

// The baseline: a hash map of case-folded std::string names, looked up with folded names.
void BM_UnorderedMapLookup(benchmark::State& state) {
  auto fold = [](std::string text) {
    // The cast matters: tolower is undefined for negative values, which a plain char can have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::unordered_map<std::string, void*> map;
  // The address is just a non-null filler, as the lookups never read the mapped value.
  for (int i = 0; i < kEntityCount; ++i) map[fold(EntityName(i))] = &map;
  std::vector<std::string> names;
  // The same step as LookupNames, so both benchmarks search for the same entities. Folding happens
  // here, outside the timing.
  for (int i = 0; i < kEntityCount; i += 7) names.push_back(fold(EntityName(i)));
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(map.find(name));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * names.size());
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_PoolElements(benchmark::State& state) {
  ElementPool pool(8, 8);
  std::vector<void*> elements(4096);
  for (auto _ : state) {
    // All 4096 elements are taken before the first is released, so the pool has to keep that many
    // live at once and cannot just hand the same one back.
    for (void*& element : elements) element = pool.Allocate();
    for (void* element : elements) pool.Release(element);
  }
  // One item is an allocation together with its release.
  state.SetItemsProcessed(int64_t(state.iterations()) * elements.size());
}
BENCHMARK(BM_PoolElements);

void BM_MallocElements(benchmark::State& state) {
  std::vector<void*> elements(4096);
  for (auto _ : state) {
    // The same pattern as the pool benchmark, so the two item rates compare directly.
    for (void*& element : elements) element = std::malloc(8);
    for (void* element : elements) std::free(element);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * elements.size());
}
BENCHMARK(BM_MallocElements);

// One 33 ms frame of 100 playing movies, each of 10 entity tracks with 100 keys.
void BM_MovieUpdate(benchmark::State& state) {
  Database database;
  EntityFactoryOfEntities factory;
  LibraryFileWriter lib;
  lib.AddClass("Actor", 0, {});
  const std::string libraryBytes = lib.Bytes();
  // The stream takes a non-const pointer, hence the cast. It is given the address of the string's
  // bytes, so the string is a named local that outlives the load.
  kovo::stream::MemoryStream libraryStream(const_cast<char*>(libraryBytes.data()), uint32_t(libraryBytes.size()));
  database.LoadLibraries(&libraryStream, &factory);
  FolderWriter top("Top");
  for (int a = 0; a < 1000; ++a) top.AddEntity("Actor", EntityWriter("actor" + std::to_string(a)));
  for (int m = 0; m < 100; ++m) {
    MovieWriter movie("movie" + std::to_string(m), 0, 3000, 1);
    for (int t = 0; t < 10; ++t) {
      // Gives each track its own actor: movie 3, track 4 drives actor34. The 1000 actors cover 100
      // movies of 10 tracks, and no two movies move the same one.
      TrackWriter track = TrackWriter::Entity("actor" + std::to_string(m * 10 + t));
      for (uint32_t k = 0; k < 100; ++k) {
        // Keys lie 30 apart, from 0 to 2970, while a frame advances 33, so between the first and
        // last key each step reaches at least one new key.
        track.Key(k * 30).Position(2, {float(k), 0, 0}).Rotation(1, kovo::math::Quaternion::FromAxisAngle({0, 0, 1}, k * 0.1f));
      }
      movie.Track(track);
    }
    top.AddMovie(movie);
  }
  const std::string levelBytes = DocumentWriter("Level", top).Bytes();
  kovo::stream::MemoryStream levelStream(const_cast<char*>(levelBytes.data()), uint32_t(levelBytes.size()));
  database.LoadLevel(&levelStream, &factory);
  uint32_t cursor = 0;
  database.InitStep(cursor, 0);
  // Reset so that StartStep begins at 0 whatever InitStep left in the cursor.
  cursor = 0;
  database.StartStep(cursor, 0);
  for (uint32_t i = 0; i < database.GetMovieCount(); ++i) {
    Movie* movie = database.FindMovieByName(kovo::String(("movie" + std::to_string(i)).c_str()));
    // Sets the clock playing directly, on every movie, so that each Update below has all 100 to
    // evaluate.
    movie->GetClock().playing = 1;
    movie->SetControlling(true);
  }
  for (auto _ : state) database.Update(33);
}
BENCHMARK(BM_MovieUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
