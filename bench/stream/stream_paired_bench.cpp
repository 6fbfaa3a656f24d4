// Files read through the engine's streams against the plain calls they stand on, paired (see
// bench/common/paired.h): folder files read, and locked with the locked bytes read in place;
// stored and deflated zip entries on their first read (CRC checked) and read again, and the same
// entries through minizip's unzip API.
// Data: the project's own source text and vertex-like binary data, 4 KiB, 64 KiB and 1 MiB, in
// a folder and in archives the zip tool made at -0 and -6.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/stream/crc32.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/zip_file_system.h"

namespace {

using kovo::bench::RunPaired;
using kovo::bench::ThreadCpuNs;
using kovo::bench::Timed;
using kovo::stream::IStream;
using kovo::stream::StreamMgr;
using kovo::stream::ZipFileSystem;
using Bytes = std::vector<uint8_t>;

enum Kind : int { kText = 0, kBinary = 1 };
const char* const kKindNames[] = {"t", "b"};
constexpr uint32_t kSizes[] = {4096, 65536, 1u << 20};

// Entries of one size and kind in each archive: enough for one batch of first reads.
int EntriesOf(uint32_t size) { return size <= 4096 ? 64 : size <= 65536 ? 16 : 4; }

std::string EntryName(int kind, uint32_t size, int n) {
  return std::string(kKindNames[kind]) + std::to_string(size) + "_" + std::to_string(n) + (kind == kText ? ".txt" : ".bin");
}

// The project's own sources, one after another.
Bytes SourceText() {
  Bytes text;
  for (const auto& item : std::filesystem::recursive_directory_iterator(KOVO_SOURCE_DIR "/engine")) {
    const std::string extension = item.path().extension().string();
    if (!item.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(item.path(), std::ios::binary);
    text.insert(text.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() > (8u << 20)) break;
  }
  return text;
}

// Vertex-like records: positions on a surface, normals and texture coordinates as floats.
Bytes VertexData(size_t size, uint32_t seed) {
  Bytes bytes(size);
  uint32_t state = seed * 2654435761u + 7;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    state = state * 1103515245u + 12345u;
    const float value = std::sin(static_cast<float>(i / 32) * 0.01f) * 100.0f + static_cast<float>(state >> 24) / 256.0f;
    std::memcpy(&bytes[i], &value, 4);
  }
  return bytes;
}

struct Fixture {
  std::string root;
  std::string folder;
  std::string stored;
  std::string deflated;

  Fixture() {
    char pattern[] = "/tmp/kovo-stream-paired-XXXXXX";
    root = mkdtemp(pattern);
    folder = root + "/files";
    std::filesystem::create_directories(folder);
    const Bytes text = SourceText();
    for (int kind : {kText, kBinary}) {
      for (uint32_t size : kSizes) {
        for (int n = 0; n < EntriesOf(size); ++n) {
          Bytes bytes;
          if (kind == kText) {
            const size_t start = (static_cast<size_t>(n) * 7919 * size / 3) % (text.size() - size);
            bytes.assign(text.begin() + static_cast<std::ptrdiff_t>(start),
                         text.begin() + static_cast<std::ptrdiff_t>(start + size));
          } else {
            bytes = VertexData(size, static_cast<uint32_t>(n + size));
          }
          std::ofstream(folder + "/" + EntryName(kind, size, n), std::ios::binary)
              .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
      }
    }
    stored = root + "/stored.zip";
    deflated = root + "/deflated.zip";
    std::system(("cd '" + folder + "' && zip -q -0 '" + stored + "' * && zip -q -6 '" + deflated + "' *").c_str());
    StreamMgr::GetInstance().Mount(kovo::String(folder.c_str()), "");
  }
  ~Fixture() { std::system(("rm -rf '" + root + "'").c_str()); }

  std::string Path(int kind, uint32_t size) const { return folder + "/" + EntryName(kind, size, 0); }
};

const Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// Where each entry's data starts in an archive and how it is stored, read with minizip.
struct EntryInfo {
  uint64_t dataOffset = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  unz_file_pos position{};
};

EntryInfo LocateEntry(unzFile zip, const std::string& name) {
  EntryInfo info;
  if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) return info;
  unz_file_info fileInfo;
  unzGetCurrentFileInfo(zip, &fileInfo, nullptr, 0, nullptr, 0, nullptr, 0);
  unzGetFilePos(zip, &info.position);
  unzOpenCurrentFile(zip);
  info.dataOffset = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);
  info.compressedSize = static_cast<uint32_t>(fileInfo.compressed_size);
  info.size = static_cast<uint32_t>(fileInfo.uncompressed_size);
  return info;
}

std::vector<EntryInfo> LocateEntries(const std::string& archive, int kind, uint32_t size) {
  std::vector<EntryInfo> entries;
  unzFile zip = unzOpen(archive.c_str());
  for (int n = 0; n < EntriesOf(size); ++n) entries.push_back(LocateEntry(zip, EntryName(kind, size, n)));
  unzClose(zip);
  return entries;
}

// Reads a whole stream into a fresh block, as a loader does.
void ReadStream(IStream* stream) {
  if (stream == nullptr) return;
  stream->Open();
  const uint32_t size = stream->GetSize();
  void* block = std::malloc(size);
  benchmark::DoNotOptimize(stream->Read(block, size));
  benchmark::ClobberMemory();
  std::free(block);
  stream->Close();
  delete stream;
}

void ReadFd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  ::fstat(fd, &info);
  void* block = std::malloc(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < static_cast<size_t>(info.st_size)) {
    const ssize_t got = ::read(fd, static_cast<uint8_t*>(block) + done, static_cast<size_t>(info.st_size) - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  benchmark::ClobberMemory();
  std::free(block);
  ::close(fd);
}

int Calls(uint32_t size) { return EntriesOf(size); }

void BM_FolderCopy(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const uint32_t size = static_cast<uint32_t>(state.range(1));
  const Fixture& data = Data();
  const kovo::String name(EntryName(kind, size, 0).c_str());
  const std::string path = data.Path(kind, size);
  RunPaired(state, Calls(size) * 4, Timed([&] { ReadStream(StreamMgr::GetInstance().Open(name)); }),
            Timed([&] { ReadFd(path); }));
}

// Reads every byte of a locked range in place, as a parser of locked bytes does. The reads are
// timed rather than a copy into a fresh block: where the allocator put that block relative to the
// bytes (16 bytes apart modulo 4 KiB for two heap blocks of 64 KiB in a row, so that every load
// waited on the store before it) decided such a copy's cost more than the stream did.
uint64_t SumWords(const void* bytes, size_t length) {
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  uint64_t sum = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, at + i, 8);
    sum += word;
  }
  for (; i < length; ++i) sum += at[i];
  return sum;
}

void BM_FolderLock(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const uint32_t size = static_cast<uint32_t>(state.range(1));
  const Fixture& data = Data();
  const kovo::String name(EntryName(kind, size, 0).c_str());
  const std::string path = data.Path(kind, size);
  auto ours = [&] {
    IStream* stream = StreamMgr::GetInstance().Open(name);
    stream->Open();
    const uint32_t length = stream->GetSize();
    const void* bytes = stream->Lock(length);
    benchmark::DoNotOptimize(SumWords(bytes, length));
    stream->Unlock();
    stream->Close();
    delete stream;
  };
  auto base = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    const size_t length = static_cast<size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    benchmark::DoNotOptimize(SumWords(mapped, length));
    ::munmap(mapped, length);
  };
  RunPaired(state, Calls(size) * 4, Timed(ours), Timed(base));
}

// Entries of the archive opened by name through the package, as the stream manager does.
std::vector<int32_t> IndicesOf(const ZipFileSystem& zip, int kind, uint32_t size) {
  std::vector<int32_t> indices;
  for (int n = 0; n < EntriesOf(size); ++n) indices.push_back(zip.FindPath(0, kovo::String(EntryName(kind, size, n).c_str())).index);
  return indices;
}

// Stored entries read again: the package stays open; against open + pread + close of the bytes.
void BM_ZipStoredAgain(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const uint32_t size = static_cast<uint32_t>(state.range(1));
  const Fixture& data = Data();
  ZipFileSystem zip{kovo::String(data.stored.c_str())};
  const int32_t index = IndicesOf(zip, kind, size)[0];
  const EntryInfo entry = LocateEntries(data.stored, kind, size)[0];
  RunPaired(state, Calls(size) * 4, Timed([&] { ReadStream(zip.OpenEntry(index)); }), Timed([&] {
              const int fd = ::open(data.stored.c_str(), O_RDONLY | O_CLOEXEC);
              void* block = std::malloc(entry.size);
              benchmark::DoNotOptimize(::pread(fd, block, entry.size, static_cast<off_t>(entry.dataOffset)));
              benchmark::ClobberMemory();
              std::free(block);
              ::close(fd);
            }));
}

// First reads: a fresh package for every batch (made before the clock starts), so that every
// entry's CRC is checked; against pread + crc32 (stored) or inflate + crc32 (deflated).
void ZipFirstRead(benchmark::State& state, bool deflated) {
  const int kind = static_cast<int>(state.range(0));
  const uint32_t size = static_cast<uint32_t>(state.range(1));
  const Fixture& data = Data();
  const std::string& archive = deflated ? data.deflated : data.stored;
  const std::vector<EntryInfo> entries = LocateEntries(archive, kind, size);
  std::vector<Bytes> compressed;
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  for (const EntryInfo& entry : entries) {
    Bytes bytes(entry.compressedSize);
    benchmark::DoNotOptimize(::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(entry.dataOffset)));
    compressed.push_back(std::move(bytes));
  }
  auto ours = [&](int calls) {
    ZipFileSystem zip{kovo::String(archive.c_str())};
    const std::vector<int32_t> indices = IndicesOf(zip, kind, size);
    const uint64_t start = ThreadCpuNs();
    for (int i = 0; i < calls; ++i) ReadStream(zip.OpenEntry(indices[static_cast<size_t>(i) % indices.size()]));
    return ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      const size_t n = static_cast<size_t>(i) % entries.size();
      uint8_t* block = static_cast<uint8_t*>(std::malloc(entries[n].size));
      if (deflated) {
        z_stream inflater{};
        inflateInit2(&inflater, -MAX_WBITS);
        inflater.next_in = compressed[n].data();
        inflater.avail_in = static_cast<uInt>(compressed[n].size());
        inflater.next_out = block;
        inflater.avail_out = entries[n].size;
        inflate(&inflater, Z_FINISH);
        inflateEnd(&inflater);
      } else {
        benchmark::DoNotOptimize(::pread(fd, block, entries[n].size, static_cast<off_t>(entries[n].dataOffset)));
      }
      benchmark::DoNotOptimize(crc32(0, block, entries[n].size));
      std::free(block);
    }
    return ThreadCpuNs() - start;
  };
  RunPaired(state, Calls(size), ours, base);
  ::close(fd);
}

void BM_ZipStoredFirst(benchmark::State& state) { ZipFirstRead(state, false); }

// The floor of a stored first read from a mapped package: the same entries through a fresh
// mapping of the archive (made before the clock starts), CRC over the mapped bytes (with the
// package's own CRC code), then a copy.
// What separates it from pread + crc32 is the page faults of touching a new mapping.
void BM_ZipStoredFirstMappedFloor(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const uint32_t size = static_cast<uint32_t>(state.range(1));
  const Fixture& data = Data();
  const std::vector<EntryInfo> entries = LocateEntries(data.stored, kind, size);
  auto ours = [&](int calls) {
    ZipFileSystem zip{kovo::String(data.stored.c_str())};
    const std::vector<int32_t> indices = IndicesOf(zip, kind, size);
    const uint64_t start = ThreadCpuNs();
    for (int i = 0; i < calls; ++i) ReadStream(zip.OpenEntry(indices[static_cast<size_t>(i) % indices.size()]));
    return ThreadCpuNs() - start;
  };
  auto floor = [&](int calls) {
    const int fd = ::open(data.stored.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    const size_t length = static_cast<size_t>(info.st_size);
    const uint8_t* mapped = static_cast<const uint8_t*>(::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0));
    ::close(fd);
    const uint64_t start = ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      const EntryInfo& entry = entries[static_cast<size_t>(i) % entries.size()];
      benchmark::DoNotOptimize(kovo::Crc32(mapped + entry.dataOffset, entry.size));
      void* block = std::malloc(entry.size);
      std::memcpy(block, mapped + entry.dataOffset, entry.size);
      benchmark::ClobberMemory();
      std::free(block);
    }
    const uint64_t spent = ThreadCpuNs() - start;
    ::munmap(const_cast<uint8_t*>(mapped), length);
    return spent;
  };
  RunPaired(state, Calls(size), ours, floor);
}
void BM_ZipDeflatedFirst(benchmark::State& state) { ZipFirstRead(state, true); }

// Our entries against minizip's unzip API on the same archive (opened once, each entry reached by
// its saved directory position): read once (a fresh package per batch: CRC checked) and again.
void ZipAgainstMinizip(benchmark::State& state, bool deflated, bool again) {
  const int kind = static_cast<int>(state.range(0));
  const uint32_t size = static_cast<uint32_t>(state.range(1));
  const Fixture& data = Data();
  const std::string& archive = deflated ? data.deflated : data.stored;
  const std::vector<EntryInfo> entries = LocateEntries(archive, kind, size);
  unzFile minizip = unzOpen(archive.c_str());
  ZipFileSystem kept{kovo::String(archive.c_str())};
  const std::vector<int32_t> keptIndices = IndicesOf(kept, kind, size);
  auto ours = [&](int calls) {
    std::unique_ptr<ZipFileSystem> fresh;
    ZipFileSystem* zip = &kept;
    std::vector<int32_t> indices = keptIndices;
    if (!again) {
      fresh = std::make_unique<ZipFileSystem>(kovo::String(archive.c_str()));
      zip = fresh.get();
      indices = IndicesOf(*zip, kind, size);
    }
    const uint64_t start = ThreadCpuNs();
    for (int i = 0; i < calls; ++i) ReadStream(zip->OpenEntry(indices[static_cast<size_t>(i) % indices.size()]));
    return ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      const EntryInfo& entry = entries[static_cast<size_t>(i) % entries.size()];
      unz_file_pos position = entry.position;
      unzGoToFilePos(minizip, &position);
      unzOpenCurrentFile(minizip);
      uint8_t* block = static_cast<uint8_t*>(std::malloc(entry.size));
      uint32_t done = 0;
      int got;
      while (done < entry.size && (got = unzReadCurrentFile(minizip, block + done, entry.size - done)) > 0) {
        done += static_cast<uint32_t>(got);
      }
      unzCloseCurrentFile(minizip);  // checks the CRC
      benchmark::ClobberMemory();
      std::free(block);
    }
    return ThreadCpuNs() - start;
  };
  RunPaired(state, Calls(size), ours, base);
  unzClose(minizip);
}

void BM_MinizipStoredOnce(benchmark::State& state) { ZipAgainstMinizip(state, false, false); }
void BM_MinizipStoredAgain(benchmark::State& state) { ZipAgainstMinizip(state, false, true); }
void BM_MinizipDeflatedOnce(benchmark::State& state) { ZipAgainstMinizip(state, true, false); }
void BM_MinizipDeflatedAgain(benchmark::State& state) { ZipAgainstMinizip(state, true, true); }

// The CRC every first read of a zip entry runs, against zlib's crc32 over the same bytes (in
// the cache): what the stored first reads gain over pread + crc32 comes from here.
void BM_Crc32(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const uint32_t size = static_cast<uint32_t>(state.range(1));
  const std::string path = Data().Path(kind, size);
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  RunPaired(state, Calls(size) * 4, Timed([&] { benchmark::DoNotOptimize(kovo::Crc32(bytes.data(), bytes.size())); }),
            Timed([&] { benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))); }));
}

void Shapes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"kind", "size"});
  for (int kind : {kText, kBinary}) {
    for (uint32_t size : kSizes) benchmark->Args({kind, static_cast<int64_t>(size)});
  }
  benchmark->Iterations(31);
}

BENCHMARK(BM_FolderCopy)->Apply(Shapes);
BENCHMARK(BM_FolderLock)->Apply(Shapes);
BENCHMARK(BM_ZipStoredAgain)->Apply(Shapes);
BENCHMARK(BM_ZipStoredFirst)->Apply(Shapes);
BENCHMARK(BM_ZipStoredFirstMappedFloor)->Apply(Shapes);
BENCHMARK(BM_ZipDeflatedFirst)->Apply(Shapes);
BENCHMARK(BM_MinizipStoredOnce)->Apply(Shapes);
BENCHMARK(BM_MinizipStoredAgain)->Apply(Shapes);
BENCHMARK(BM_MinizipDeflatedOnce)->Apply(Shapes);
BENCHMARK(BM_MinizipDeflatedAgain)->Apply(Shapes);
BENCHMARK(BM_Crc32)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
