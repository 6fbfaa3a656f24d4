// What the tracking library's data layer costs over what it stands on, each pair in one benchmark,
// batch by batch, with its ratio ours / baseline (bench/common/paired.h): a 20-member event built
// and serialized through zkotv3::Event against a RapidJSON Writer over the same document; a batch
// of 100 events committed into a file of 1,000 (and 4,000) records against compress2 of the same
// texts plus one write and fsync; ReadNext over 10,000 records against uncompress of the same
// records (MB/s in the counters); and GenerateUUID against 16 bytes from getrandom alone. The file
// pairs are timed on the wall clock, the others on the thread's CPU clock.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/utils.h"

namespace {

using kovo::bench::WallNs;
using kovo::bench::WallTimed;

std::string Folder() {
  // The folder is made on the first call and kept in a static, so that all file benchmarks of one
  // run share it. mkdtemp writes the real name over the X's, which is why the pattern is a
  // writable array and not a literal.
  static const std::string folder = [] {
    char pattern[] = "/tmp/zkotv3_bench_XXXXXX";
    return std::string(::mkdtemp(pattern));
  }();
  return folder;
}

// The number goes into the count and into "gt", so events of one batch have different texts:
// number 5 gives a count of 5 and a "gt" of 100005.3.
zkotv3::EventPtr TypicalEvent(uint32_t number) {
  zkotv3::EventPtr event = zkotv3::NewEvent();
  event->SetType(51856);
  event->SetToken(77);
  event->SetCount(number);
  event->SetDataMember("ver", std::string("1.0.2a"));
  event->SetDataDouble("gt", 100000.3 + number);
  event->SetDataUint("ses_id", 12);
  return event;
}

void BM_EventBuildAndSerialize(benchmark::State& state) {
  std::vector<uint8_t> out;
  // Members m0 to m19, numbers at even indexes and strings at odd ones, ten of each. The baseline
  // below builds the same names and values, so a change to one loop must be made in the other too.
  const auto ours = kovo::bench::Timed([&] {
    zkotv3::Event event;
    for (int i = 0; i < 20; ++i) {
      std::string name = "m";
      name += std::to_string(i);
      if (i % 2 == 0) {
        event.SetDataUint(name.c_str(), static_cast<uint32_t>(i));
      } else {
        event.SetDataMember(name.c_str(), std::string("value"));
      }
    }
    event.Serialize(out);
    benchmark::DoNotOptimize(out.data());
  });
  const auto base = kovo::bench::Timed([&] {
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    rapidjson::Value data(rapidjson::kObjectType);
    for (int i = 0; i < 20; ++i) {
      std::string name = "m";
      name += std::to_string(i);
      // The key is copied into the document's allocator because name dies at the end of this pass
      // while the document still refers to the key.
      rapidjson::Value key(name.c_str(), allocator);
      if (i % 2 == 0) {
        data.AddMember(key, rapidjson::Value(static_cast<uint32_t>(i)), allocator);
      } else {
        data.AddMember(key, rapidjson::Value("value", allocator), allocator);
      }
    }
    // RapidJSON moves data into the document here and leaves it null, so all its members have to
    // be added before this line.
    document.AddMember("data", data, allocator);
    // The time and UUID members are constants, so the baseline pays only for their JSON and not
    // for making them.
    document.AddMember("ts", 1u, allocator);
    document.AddMember("ts_local", 1u, allocator);
    document.AddMember("uuid", rapidjson::Value("00000000-0000-4000-8000-000000000000", allocator), allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    out.assign(buffer.GetString(), buffer.GetString() + buffer.GetSize());
    benchmark::DoNotOptimize(out.data());
  });
  kovo::bench::RunPaired(state, 200, ours, base);
}
BENCHMARK(BM_EventBuildAndSerialize)->Iterations(30);

// Committing 100 events into a file that already holds state.range(0) records.
void BM_WriteBatch(benchmark::State& state) {
  const std::string path = Folder() + "/Stream.bin";
  const std::string basePath = Folder() + "/base.bin";
  const size_t existing = static_cast<size_t>(state.range(0));
  std::vector<zkotv3::EventPtr> batch;
  std::vector<std::vector<uint8_t>> texts;
  for (uint32_t i = 0; i < 100; ++i) {
    batch.push_back(TypicalEvent(i));
    texts.emplace_back();
    batch.back()->Serialize(texts.back());
  }
  // Rebuilds the file with exactly the asked number of records. Without it each timed batch would
  // find 100 records more than the last one, and the results would no longer belong to the size in
  // the benchmark's name.
  const auto reset = [&] {
    std::filesystem::remove(path);
    zkotv3::EventFileWriter writer(path);
    std::vector<zkotv3::EventPtr> filler;
    for (size_t i = 0; i < existing; ++i) filler.push_back(TypicalEvent(static_cast<uint32_t>(i)));
    writer.WriteBatch(filler);
  };
  reset();
  zkotv3::EventFileWriter writer(path);
  // Written out by hand instead of through WallTimed, because only WriteBatch may count:
  // rebuilding the file and opening it happen between the timed spans, and the spans are summed
  // over the calls.
  const auto ours = [&](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      reset();
      // reset has removed the file and written a new one through its own writer, so this writer is
      // pointed at the new file, before the clock starts.
      writer.Open(path);
      const uint64_t start = WallNs();
      writer.WriteBatch(batch);
      total += WallNs() - start;
    }
    return total;
  };
  const auto base = WallTimed([&] {
    std::vector<uint8_t> bytes;
    for (const auto& text : texts) {
      // compress2 takes the room from size and leaves the packed length in it, so only that many
      // bytes of packed are appended below.
      uLongf size = compressBound(text.size());
      std::vector<uint8_t> packed(size);
      compress2(packed.data(), &size, text.data(), text.size(), 9);
      bytes.insert(bytes.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    }
    const int file = ::open(basePath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (::write(file, bytes.data(), bytes.size()) < 0) std::abort();
    ::fsync(file);
    ::close(file);
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  // Read after RunPaired, which fills in ours_ns; 2,500,000 ns come out as 2.5 ms.
  state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
}
BENCHMARK(BM_WriteBatch)->Arg(1000)->Arg(4000)->Iterations(10)->UseRealTime();

void BM_ReadNext(benchmark::State& state) {
  const std::string path = Folder() + "/Read.bin";
  std::filesystem::remove(path);
  std::vector<zkotv3::EventPtr> events;
  for (uint32_t i = 0; i < 10000; ++i) events.push_back(TypicalEvent(i));
  // The writer is a temporary that is gone at the end of this statement, before a reader opens the
  // file.
  zkotv3::EventFileWriter(path).WriteBatch(events);
  events.clear();
  // The records for the baseline: their compressed bytes and inflated sizes.
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> text;
  size_t textBytes = 0;
  for (uint32_t i = 0; i < 10000; ++i) {
    // Built again from the same numbers as the events in the file; textBytes sums the plain sizes,
    // on which both MB/s figures rest.
    TypicalEvent(i)->Serialize(text);
    textBytes += text.size();
    uLongf size = compressBound(text.size());
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, text.data(), text.size(), 9);
    packed.resize(size);
    records.push_back(std::move(packed));
  }
  const auto ours = kovo::bench::Timed([&] {
    zkotv3::EventFileReader reader(path);
    // Each record is read into an event of its own, so making that event is part of our time. The
    // loop ends at the first false.
    while (reader.ReadNext(zkotv3::NewEvent())) {
    }
  });
  const auto base = kovo::bench::Timed([&] {
    std::vector<uint8_t> out(4096);
    for (const auto& record : records) {
      // Set anew for each record: uncompress replaces the room in size with the length it wrote,
      // and a short record would otherwise leave too little room for a longer one after it.
      uLongf size = out.size();
      uncompress(out.data(), &size, record.data(), record.size());
      benchmark::DoNotOptimize(out.data());
    }
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  // Plain bytes over seconds, in millions: 2,000,000 bytes in 10,000,000 ns are 0.01 s and so 200
  // MB/s. Both rates use plain bytes, not packed ones, which keeps them comparable.
  state.counters["ours_MBps"] = static_cast<double>(textBytes) / (state.counters["ours_ns"] / 1e9) / 1e6;
  state.counters["base_MBps"] = static_cast<double>(textBytes) / (state.counters["base_ns"] / 1e9) / 1e6;
}
BENCHMARK(BM_ReadNext)->Iterations(10);

void BM_GenerateUUID(benchmark::State& state) {
  // DoNotOptimize keeps the compiler from dropping a call whose result nobody reads.
  const auto ours = kovo::bench::Timed([] { benchmark::DoNotOptimize(zkotv3::Utils::GenerateUUID()); });
  const auto base = kovo::bench::Timed([] {
    uint8_t bytes[16];
    benchmark::DoNotOptimize(::getrandom(bytes, sizeof(bytes), 0));
  });
  kovo::bench::RunPaired(state, 1000, ours, base);
}
BENCHMARK(BM_GenerateUUID)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
