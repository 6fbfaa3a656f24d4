// Reading and writing a record table of 10,000 keys in the binary and the XML form, against
// pugixml alone parsing (and walking) the same XML text.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/record_db.h"

namespace {

using orlet::RecordDB;
using Value = RecordDB::Value;

constexpr int kKeyCount = 10000;

// 10,000 keys of mixed types, a tenth of them in nested tables, like a settings or profile section.
void Fill(RecordDB& table) {
  const float triple[3] = {1.0f, 2.5f, -3.0f};
  for (int i = 0; i < kKeyCount; ++i) {
    // One key in ten goes into a group: i % 10 == 9 leaves only 9, 19 ... 99 for i % 100, so there
    // are ten groups of 100 keys each. For example, 19 and 119 become "group19/key19" and
    // "group19/key119". The trailing number keeps all keys distinct, so no Set replaces an earlier
    // value.
    const std::string key = (i % 10 == 9 ? "group" + std::to_string(i % 100) + "/key" : "key") + std::to_string(i);
    switch (i % 6) {
      case 0: table.Set(kovo::String(key.c_str()), Value::MakeInt(i)); break;
      case 1: table.Set(kovo::String(key.c_str()), Value::MakeFloat(i * 0.5f)); break;
      // Only even numbers reach this case, and i % 4 alternates between them: 2 gives false, 8
      // true, 14 false.
      case 2: table.Set(kovo::String(key.c_str()), Value::MakeBool(i % 4 == 0)); break;
      case 3: table.Set(kovo::String(key.c_str()), Value::MakeString("value text " + std::to_string(i))); break;
      case 4: table.Set(kovo::String(key.c_str()), Value::MakeBlob(triple, sizeof(triple))); break;
      // The widening has to come before the shift, because shifting a 32-bit int by 33 is
      // undefined. The smallest value here, 5 << 33 = 42949672960, already needs more than 32
      // bits.
      default: table.Set(kovo::String(key.c_str()), Value::MakeInt64(int64_t{i} << 33)); break;
    }
  }
}

// Builds the input of the reading benchmarks and of the pugixml ones, so both XML sides parse text
// made from the same table.
std::string Serialized(int32_t format) {
  RecordDB table;
  Fill(table);
  table.SetFormat(format);
  std::string bytes;
  table.Serialize(bytes);
  return bytes;
}

// The table is filled once, outside the timing. Each pass writes into a new stream, so nothing is
// appended to the output of the pass before and the stream's own growth is part of the cost.
void Write(benchmark::State& state, int32_t format) {
  RecordDB table;
  Fill(table);
  table.SetFormat(format);
  std::string bytes;
  for (auto _ : state) {
    kovo::stream::MemoryStream stream;
    table.Write(stream);
    benchmark::DoNotOptimize(stream.GetSize());
  }
  // Serialized once after the loop only to learn the size that the byte rate is computed from.
  table.Serialize(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void Read(benchmark::State& state, int32_t format) {
  std::string bytes = Serialized(format);
  for (auto _ : state) {
    // A new table for each pass makes every read start from an empty one; destroying it is timed
    // as well.
    RecordDB table;
    kovo::stream::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!table.Read(stream)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(table.GetCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_WriteBinary(benchmark::State& state) { Write(state, RecordDB::FormatBinary); }
void BM_WriteXml(benchmark::State& state) { Write(state, RecordDB::FormatXml); }
void BM_ReadBinary(benchmark::State& state) { Read(state, RecordDB::FormatBinary); }
void BM_ReadXml(benchmark::State& state) { Read(state, RecordDB::FormatXml); }

void BM_PugixmlParseOnly(benchmark::State& state) {
  const std::string text = Serialized(RecordDB::FormatXml);
  for (auto _ : state) {
    // The tree is built and freed inside the pass. load_buffer parses a private copy, so the
    // shared text stays unchanged for the next pass.
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Parsing plus touching every record's attributes: the floor under any XML-based reader.
void BM_PugixmlParseAndWalk(benchmark::State& state) {
  const std::string text = Serialized(RecordDB::FormatXml);
  for (auto _ : state) {
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    size_t total = 0;
    for (pugi::xml_node record : document.child("root").children("record")) {
      // Adding the parsed type and the id length to a total that is used later keeps the compiler
      // from dropping the walk. A missing attribute counts as 0 and as an empty string.
      total += record.attribute("type").as_uint() + std::char_traits<char>::length(record.attribute("id").value());
      // One inner level is enough, since Fill nests keys only one group deep.
      for (pugi::xml_node inner : record.children("record")) total += inner.attribute("type").as_uint();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParseAndWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
